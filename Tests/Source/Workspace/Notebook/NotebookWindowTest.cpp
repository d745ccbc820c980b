/*
 * Tests the notebook's window: its list, the display beside it, and the commands, keys and button
 * messages that change the notebook through it. The fixture ties one view to one notebook; entries
 * added to the notebook appear in the list, the selection decides which entry is displayed, and
 * the tests send messages to the view and then read both sides back. Dialogs, confirmations and
 * file choices are answered from queues that have to be filled before the call that asks. Some
 * tests build a whole workspace instead, where the link between the view and the document matters.
 */
#include "Source/UI/Workspace/Notebook/VavArerView.h"
#include "Source/UI/LayoutEditor/SLayout/SPicListController.h"

#include "Platform/PowerPlant/LBevelButton.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LTextEditView.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "Platform/QuickDraw/QDPicture.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/PanesAndViews/RowTableView.h"
#include "SClass/PanesAndViews/SCaption.h"
#include "SClass/PanesAndViews/SPicture.h"
#include "SClass/Utilities/Pic.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Documents/Workspace/VavArer.h"
#include "Tests/Source/Utilities/PicTestSupport.h"
#include "Tests/Support/PictureFileKind.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// The view is made new for each test, but its window is not: that is built only when something
// first asks for it.
class NotebookWindowTest : public AppWindowsTest {
protected:
    void SetUp() override
    {
        AppWindowsTest::SetUp();
        StDialogHandler::ClearPreparedAnswers();
        StDialogHandler::SetRequireAnswers(true);
        VavArer::fVavArerOpenWhenDone = false;
        fView = new VavArerView(&fBook, nullptr);   // the notebook owns it
        fView->SetWindowName(SString("Run 7"));
    }
    void TearDown() override
    {
        // Catches a dialog that was expected and did not come. It has to run before the clearing
        // on the next line.
        EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0);
        StDialogHandler::ClearPreparedAnswers();
        StDialogHandler::SetRequireAnswers(false);
        AppWindowsTest::TearDown();
    }
    // Adds a text past the name dialog, with a fixed date and time so that the cells of the list
    // can be compared exactly.
    void AddText(const char* name, const std::string& text)
    {
        auto* e = new VavArerEntry(nullptr);
        e->SetType('Text');
        Handle h = NewHandle(static_cast<Size>(text.size()));
        std::memcpy(*h, text.data(), text.size());
        e->SetData(h);
        e->SetValue(SString(kSB_AttrName), SString(name));
        e->SetValue(SString(kSB_AttrDate), SString("1/2/26"));
        e->SetValue(SString(kSB_AttrTime), SString("10:11:12"));
        fBook.AddItem(e);
    }
    // A picture h by w, painted black in its top-left quarter.
    static PicHandle MakePicture(SInt16 h, SInt16 w)
    {
        // The world takes width first, the rectangles height first. It is needed only while the
        // picture is recorded; the picture is returned and outlives it, and belongs to the caller.
        pictest::World world(w, h);
        OpenCPicParams params{Rect{0, 0, h, w}, 0x00480000, 0x00480000, -2, 0, 0};
        PicHandle p = OpenCPicture(&params);
        Rect painted{0, 0, static_cast<SInt16>(h / 2), static_cast<SInt16>(w / 2)};
        PaintRect(&painted);
        ClosePicture();
        return p;
    }
    // For data that is ready-made, such as a picture or a tiled picture. The handle goes to the
    // entry, and callers do not dispose of it.
    void AddEntry(OSType type, Handle data, const char* name)
    {
        auto* e = new VavArerEntry(nullptr);
        e->SetType(type);
        e->SetData(data);
        e->SetValue(SString(kSB_AttrName), SString(name));
        fBook.AddItem(e);
    }
    // Goes through MakeWindow, so List and Pane build the window if there is none yet. A test that
    // wants to see the window missing must look before it calls either, or a helper such as
    // Selected that uses them.
    ListTableView& List() { return *dynamic_cast<ListTableView*>(fView->MakeWindow()->FindPaneByID('BLst')); }
    LPane& Pane(PaneIDT id) { return *fView->MakeWindow()->FindPaneByID(id); }
    std::vector<SInt32> Selected()
    {
        std::vector<SInt32> rows;
        for (SInt32 r = 0; r < List().GetNRows(); ++r)
            if (List().GetRowSelected(r)) rows.push_back(r);
        return rows;
    }
    // Replaces the selection. The rows are set one by one and SelectionChanged is called once at
    // the end, so the display is settled on the whole set; an empty list just clears it.
    void Select(std::initializer_list<SInt32> rows)
    {
        List().ClearAllSelections(false);
        for (SInt32 r : rows) List().SetRowSelected(r, true, true);
        List().SelectionChanged();
    }
    // Reads the notebook and not the list, so a test can check that the two agree after a move or
    // a deletion.
    std::string Names()
    {
        std::string out;
        VavArerEntry* e = nullptr;
        for (SInt32 i = 0; fBook.GetItem(i, e); ++i) {
            SString v;
            e->GetValue(SString(kSB_AttrName), v);
            out += Str(v);
        }
        return out;
    }
    std::string MagTitle()
    {
        Str255 t;
        Pane('Magn').GetDescriptor(t);
        return PStr(t);
    }
    SDimension32 ImageSize()
    {
        SDimension32 size{};
        // A cast to a reference throws if the pane is of another kind, where a cast to a pointer
        // would give null.
        dynamic_cast<SPicture&>(Pane('Rend')).GetImageSize(size);
        return size;
    }

    VavArer fBook;
    VavArerView* fView = nullptr;
};

TEST_F(NotebookWindowTest, TheSizeIsShownInWholeUnits)
{
    struct Case {
        // Needs 64 bits: 3,500,000,000 does not fit in a signed 32-bit number.
        SInt64 bytes;
        const char* shown;
    } cases[] = {{0, "0Kb"},          {999, "0Kb"},           {1000000, "1000Kb"},    {2500000, "2Mb"},
                 {1000000000, "1000Mb"}, {3500000000LL, "3Gb"}};
    // Units go by thousands and fractions are dropped, so 999 bytes show as 0Kb and 2,500,000 as
    // 2Mb. The larger unit does not start at the round number itself: 1,000,000 is still 1000Kb
    // and 1,000,000,000 still 1000Mb.
    for (const Case& c : cases) EXPECT_EQ(Str(VavArerView::SizeText(c.bytes)), c.shown) << c.bytes;
}

TEST_F(NotebookWindowTest, TheListFollowsTheNotebookAndTheDisplayNeedsOneRow)
{
    LWindow* w = fView->MakeWindow();
    ASSERT_NE(w, nullptr);
    Str255 title;
    EXPECT_EQ(PStr(w->GetDescriptor(title)), "Run 7 VavArer");
    EXPECT_EQ(List().GetNRows(), 0);
    EXPECT_FALSE(Pane('Ctrl').IsEnabled());   // "VavArer is empty."
    AddText("A", "alpha");
    AddText("B", "beta");
    ASSERT_EQ(List().GetNRows(), 2);
    // Column 0 holds the name and column 2 the time.
    EXPECT_EQ(Str(*List().GetCell(0, 0)), "A");
    EXPECT_EQ(Str(*List().GetCell(0, 2)), "10:11:12");
    EXPECT_EQ(Selected(), std::vector<SInt32>{1});   // the new entry is shown
    ASSERT_NE(fView->GetDisplayedEntry(), nullptr);
    EXPECT_TRUE(Pane('Ctrl').IsEnabled());
    // With two rows selected no single entry can be displayed, so the entry is null and the
    // controls go off. An empty selection below does the same and brings the size down to 0Kb.
    Select({0, 1});
    EXPECT_EQ(fView->GetDisplayedEntry(), nullptr);
    EXPECT_FALSE(Pane('Ctrl').IsEnabled());
    Select({});
    EXPECT_EQ(fView->GetDisplayedEntry(), nullptr);
    SString size;
    dynamic_cast<SCaption&>(Pane('Size')).GetDescriptor(size);
    EXPECT_EQ(Str(size), "0Kb");
}

TEST_F(NotebookWindowTest, TextsShowAtTheirOwnSizeAndPicturesByMagnification)
{
    fView->Show();
    AddText("T", "a short text");
    EXPECT_FALSE(Pane('Magn').IsVisible());
    // These two match the outputs that a text entry refuses when DoOutput is called with 'Exec' or
    // 'Prin'.
    EXPECT_FALSE(Pane('Exec').IsEnabled());
    EXPECT_FALSE(Pane('Prin').IsEnabled());
    const Rect textRect = fView->GetDisplayedEntry()->GetEntryRect();
    EXPECT_GT(textRect.right, 0);
    // A text is not scaled, so the image is exactly as wide as the text was measured.
    EXPECT_EQ(ImageSize().width, textRect.right - textRect.left);

    // A picture twice as high as the display, fitted: half its size.
    SDimension16 display{};
    Pane('Rend').GetFrameSize(display);
    // The picture's height is taken from the display's, so fitting gives 50% whatever size the
    // window has.
    AddEntry('PICT', reinterpret_cast<Handle>(MakePicture(static_cast<SInt16>(display.height * 2), 40)), "P");
    EXPECT_TRUE(Pane('Magn').IsVisible());
    EXPECT_TRUE(Pane('Prin').IsEnabled());
    EXPECT_TRUE(Pane('Exec').IsEnabled());
    EXPECT_EQ(MagTitle(), "50%");
    EXPECT_EQ(ImageSize().height, display.height);
    // The message carries a pointer to the number of the menu item. Item 8 is 200%, so the picture
    // of two display heights becomes four, and its width of 40 becomes 80.
    SInt32 item = 8;
    fView->ListenToMessage('Magn', &item);
    EXPECT_EQ(MagTitle(), "200%");
    EXPECT_EQ(ImageSize().height, display.height * 4);
    EXPECT_EQ(ImageSize().width, 80);
    EXPECT_EQ(dynamic_cast<LBevelButton&>(Pane('Magn')).GetCurrentMenuItem(), 8);
}

TEST_F(NotebookWindowTest, DeletingAsksAndSelectsTheRowAfterTheLastDeleted)
{
    struct Case {
        std::initializer_list<SInt32> rows;
        std::string left;
        std::vector<SInt32> selected;
    } cases[] = {
        {{1, 3}, "ACE", {2}},   // the old row 4
        {{0, 4}, "BCD", {}},    // the final row was among them
        {{2}, "ABDE", {2}},
    };
    fView->Show();
    for (const Case& c : cases) {
        while (fBook.GetCount() > 0) fBook.DeleteItem(0);
        for (const char* n : {"A", "B", "C", "D", "E"}) AddText(n, n);
        Select(c.rows);
        // The question is asked inside HandleKeyPress, so its answer has to be waiting already.
        TheNotificationDouble().confirmAnswers.Push(kDialogConfirmMessage);
        EventRecord key{};
        key.message = 8;
        EXPECT_TRUE(fView->HandleKeyPress(key));
        EXPECT_EQ(Names(), c.left);
        EXPECT_EQ(List().GetNRows(), static_cast<SInt32>(c.left.size()));
        EXPECT_EQ(Selected(), c.selected);
    }
    // Cancelled: nothing goes.
    Select({0});
    TheNotificationDouble().confirmAnswers.Push(kDialogCancelMessage);
    EventRecord key{};
    key.message = 127;
    fView->HandleKeyPress(key);
    // The last case left A, B, D and E, so four entries must still be there after the cancel.
    EXPECT_EQ(fBook.GetCount(), 4);
}

TEST_F(NotebookWindowTest, ArrowsStepThroughTheListAndRowDragsReorderTheNotebook)
{
    fView->Show();
    for (const char* n : {"A", "B", "C"}) AddText(n, n);
    Select({0});
    EventRecord key{};
    key.message = 31;   // down
    // An arrow key moves the selection and still answers false, unlike the delete key, which
    // answers true.
    EXPECT_FALSE(fView->HandleKeyPress(key));
    EXPECT_EQ(Selected(), std::vector<SInt32>{1});
    key.message = 30;   // up, twice: stays on the first
    fView->HandleKeyPress(key);
    fView->HandleKeyPress(key);
    EXPECT_EQ(Selected(), std::vector<SInt32>{0});

    // The list moves its own row first, and the message then has the view move the entry in the
    // notebook. Both must name the same rows, or list and notebook would no longer agree. Taking A
    // from 0 to 2 turns ABC into BCA.
    List().MoveRow(0, 2);
    RTVRowMove move{0, 2};
    fView->ListenToMessage('RwDr', &move);
    EXPECT_EQ(Names(), "BCA");
    EXPECT_EQ(Str(*List().GetCell(2, 0)), "A");
}

TEST_F(NotebookWindowTest, FramesOfATiledPictureWrapAround)
{
    fView->Show();
    PicList list(Rect{0, 0, 20, 20}, "tiles");
    for (int i = 0; i < 3; ++i) list.Add(MakePicture(20, 20), Rect{0, 0, 20, 20});
    AddEntry('TPic', list.ConvertToHandle(), "Tiles");
    VavArerEntry* e = nullptr;
    fBook.GetItem(0, e);
    // The entry was added and shown without these attributes, so row 0 is selected again once they
    // are set and the view reads them.
    e->SetValue(SString(kSB_AttrNFrames), SString("3"));
    e->SetValue(SString(kSB_AttrFrame), SString("0"));
    Select({0});
    EXPECT_TRUE(Pane('FrCt').IsVisible());
    EXPECT_TRUE(Pane('View').IsVisible());
    EXPECT_FALSE(Pane('Ctrl').IsVisible());
    auto frame = [&] {
        SString v;
        e->GetValue(SString(kSB_AttrFrame), v);
        return Str(v);
    };
    // The steps run on one entry, each starting from the frame the last one left: 0, 2, 0, 2, 1,
    // 0, 2. The entry counts frames from 0 and the field from 1, so typing 2 stores 1, and typing
    // 0 gives -1, which wraps to 2.
    struct Step {
        MessageT message;
        const char* typed;
        const char* expected;
    } steps[] = {
        {'PvFr', nullptr, "2"},   // back from the first: the last
        {'NxFr', nullptr, "0"},   // on from the last: the first
        {'StFr', "0", "2"},       // typing 0: the last
        {'StFr', "2", "1"},
        {'FrFr', nullptr, "0"},
        {'LsFr', nullptr, "2"},
    };
    for (const Step& s : steps) {
        auto* field = dynamic_cast<LBroadcasterEditField*>(&Pane('StFr'));
        if (s.typed != nullptr) field->SetText(s.typed);
        fView->ListenToMessage(s.message, field);
        EXPECT_EQ(frame(), s.expected) << std::string(reinterpret_cast<const char*>(&s.message), 4);
    }
    // The field has followed the last step: stored frame 2 is shown as 3.
    EXPECT_EQ(dynamic_cast<LEditField&>(Pane('StFr')).GetText(), "3");

    // The view button opens the batch in its own window.
    fView->ListenToMessage('View', nullptr);
    ASSERT_EQ(SPicListController::OpenControllers().size(), 1u);
    EXPECT_EQ(SPicListController::OpenControllers().front()->GetPicList()->GetCount(), 3);
    // The open controllers are kept in a shared list, and other tests count on finding exactly one
    // there.
    SPicListController::CloseAll();
}

TEST_F(NotebookWindowTest, PasteNewTextAndEditGoThroughTheNameDialog)
{
    fView->Show();
    TheClipboardDouble().Put('TEXT', "pasted", 6);
    Boolean enabled = false, usesMark = false;
    UInt16 mark = 0;
    Str255 name{};
    // With a text on the clipboard, command 14 must be enabled; ObeyCommand below then turns that
    // text into an entry.
    fView->FindCommandStatus(14, enabled, usesMark, mark, name);
    EXPECT_TRUE(enabled);
    std::string shown;
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        shown = dynamic_cast<LTextEditView*>(d.FindPaneByID('Text'))->GetText();
        EXPECT_EQ(dynamic_cast<LEditField*>(d.FindPaneByID('Name'))->GetText(), "Text");
        // The dialog serves for adding and for editing and shows one of two buttons: 'AddS' for a
        // new entry, 'Repl' for an existing one.
        EXPECT_TRUE(d.FindPaneByID('AddS')->IsVisible());
        EXPECT_FALSE(d.FindPaneByID('Repl')->IsVisible());
        return MessageT('AddS');
    });
    fView->ObeyCommand(14, nullptr);
    EXPECT_EQ(shown, "pasted");
    ASSERT_EQ(fBook.GetCount(), 1);
    EXPECT_EQ(Selected(), std::vector<SInt32>{0});

    // Editing the shown entry: its text, name and comments change.
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        EXPECT_TRUE(d.FindPaneByID('Repl')->IsVisible());
        EXPECT_FALSE(d.FindPaneByID('AddS')->IsVisible());
        dynamic_cast<LTextEditView*>(d.FindPaneByID('Text'))->SetText("edited");
        dynamic_cast<LEditField*>(d.FindPaneByID('Name'))->SetText("Renamed");
        dynamic_cast<LTextEditView*>(d.FindPaneByID('Comm'))->SetText("why");
        // The edit is accepted with the same message as an addition, although the button on show
        // is 'Repl'.
        return MessageT('AddS');
    });
    fView->ListenToMessage('PDCl', nullptr);
    VavArerEntry* e = nullptr;
    fBook.GetItem(0, e);
    // The handle is fetched anew from the entry, since the edit may have put another in its place.
    // The entry itself is still the same object.
    EXPECT_EQ(std::string(*e->GetData(), static_cast<size_t>(GetHandleSize(e->GetData()))), "edited");
    EXPECT_EQ(Names(), "Renamed");
    EXPECT_EQ(Str(*List().GetCell(0, 0)), "Renamed");
    EXPECT_EQ(dynamic_cast<LTextEditView&>(Pane('Comm')).GetText(), "why");

    // Comments typed in the window reach the entry with the next command.
    dynamic_cast<LTextEditView&>(Pane('Comm')).SetText("typed here");
    StDialogHandler::PrepareAnswer(MessageT('Cncl'));
    // The command first carries the typed comments over to the shown entry and then opens the
    // dialog for a new text. Cancelling that dialog adds no entry but does not take the comments
    // back.
    fView->ListenToMessage('NTxt', nullptr);
    SString comments;
    e->GetValue(SString(kSB_AttrComments), comments);
    EXPECT_EQ(Str(comments), "typed here");
    EXPECT_EQ(fBook.GetCount(), 1);
}

TEST_F(NotebookWindowTest, ClosingHidesAndShowingBringsTheSameList)
{
    // These entries come before there is a window, so the list has to be filled from the notebook
    // when the window is built.
    for (const char* n : {"A", "B"}) AddText(n, n);
    EXPECT_EQ(fView->GetWindow(), nullptr);   // built when first needed
    fView->Show();
    LWindow* w = fView->GetWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->IsVisible());
    EXPECT_EQ(Selected(), std::vector<SInt32>{1});
    // Closing only hides the window: the pointer stays the same, and the list and selection are
    // still there when it is shown again.
    w->AttemptClose();
    ASSERT_EQ(fView->GetWindow(), w);
    EXPECT_FALSE(w->IsVisible());
    fView->Show();
    EXPECT_TRUE(w->IsVisible());
    EXPECT_EQ(List().GetNRows(), 2);
    EXPECT_EQ(Selected(), std::vector<SInt32>{1});
}

TEST_F(NotebookWindowTest, AnyCommandWhileAnEntryIsShownMarksTheWorkspace)
{
    // The workspace brings its own notebook and view, so the fixture's pair plays no part in this
    // test.
    FWorkspace ws;
    VavArerView* view = ws.GetVavArerView();
    ASSERT_NE(view, nullptr);
    auto* e = new VavArerEntry(&ws);
    e->SetType('Text');
    e->SetData(NewHandle(0));
    ws.GetVavArer()->AddItem(e);
    view->Show();
    ASSERT_EQ(view->GetDisplayedEntry(), e);
    // Cleared after the entry is added and the window shown, so only the command that follows can
    // have set it.
    ws.SetModified(false);
    view->ObeyCommand('SelD', nullptr);
    EXPECT_TRUE(ws.IsModified());
    // The command chain goes on to the workspace.
    EXPECT_EQ(view->GetSuperCommander(), static_cast<LCommander*>(&ws));
}

TEST_F(NotebookWindowTest, ABlankPictureNameProposesTheWorkspacesNameCut)
{
    struct Case {
        const char* workspace;
        const char* entryName;
        const char* proposed;
    } cases[] = {
        {"Run.qn", "", "Run.qn-VavArerItem"},
        {"Run.qn", "   ", "Run.qn-VavArerItem"},
        {"A long experiment name.qn", "", "A long experiment name.qn-VavA"},
        {"Run.qn", "An entry name longer than thirty", "An entry name longer than thir.pic"},
    };
    for (const Case& c : cases) {
        FWorkspace ws;
        ws.SetDescriptor(SString(c.workspace));
        VavArerEntry e(&ws);
        e.SetType('PICT');
        e.SetData(reinterpret_cast<Handle>(MakePicture(10, 10)));
        e.SetValue(SString(kSB_AttrName), SString(c.entryName));
        // The double is shared and keeps every name it was asked with, so it is emptied for each
        // case before the count of one below.
        TheFileDialogDouble().asked.clear();
        TheFileDialogDouble().answerPaths.Push(std::string());   // cancelled
        EXPECT_FALSE(e.DoOutput('Save'));
        ASSERT_EQ(TheFileDialogDouble().asked.size(), 1u);
        EXPECT_EQ(TheFileDialogDouble().asked[0], c.proposed);
    }
}

// A picture in the notebook (a graph copied there) leaves through the
// window's Save as the file its name says, not always as PICT.
TEST_F(NotebookWindowTest, SavingAPictureWritesTheFormatTheNameSays)
{
    // The process number in the name keeps two runs at the same time out of each other's folder.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("qy-notebook-save-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    AddEntry('PICT', reinterpret_cast<Handle>(MakePicture(30, 40)), "Graph");
    fView->Show();
    Select({0});
    // One entry is saved five times. The ending that was typed picks the format, and a name
    // without one gets ".pic" and is written as PICT.
    const struct {
        const char* typed;
        const char* written;
        const char* kind;
    } cases[] = {{"Graph.pdf", "Graph.pdf", "PDF"}, {"Graph.svg", "Graph.svg", "SVG"}, {"Graph.png", "Graph.png", "PNG"},
                 {"Graph.bmp", "Graph.bmp", "BMP"}, {"Graph", "Graph.pic", "PICT"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        TheFileDialogDouble().answerPaths.Push((dir / c.typed).string());
        EXPECT_TRUE(fView->ObeyCommand('Save', nullptr));
        EXPECT_EQ(picturefilekind::KindOfFile(dir / c.written), c.kind);
    }
    // The checks above are EXPECTs, so the folder is removed even when a format came out wrong.
    std::filesystem::remove_all(dir);
}

TEST_F(NotebookWindowTest, APastedPictureBecomesAPictureEntry)
{
    fView->Show();
    PicHandle p = MakePicture(30, 40);
    // The bytes are copied out before the picture is killed, as its handle can't be used
    // afterwards.
    const std::string bytes(*reinterpret_cast<Handle>(p), static_cast<size_t>(GetHandleSize(reinterpret_cast<Handle>(p))));
    KillPicture(p);
    TheClipboardDouble().Put('PICT', bytes.data(), static_cast<SInt32>(bytes.size()));
    StDialogHandler::PrepareAnswer([](LWindow& d) {
        EXPECT_EQ(dynamic_cast<LEditField*>(d.FindPaneByID('Name'))->GetText(), "Picture");
        return MessageT('AddS');
    });
    fView->ObeyCommand(14, nullptr);
    VavArerEntry* e = nullptr;
    ASSERT_TRUE(fBook.GetItem(0, e));
    EXPECT_EQ(e->GetType(), static_cast<OSType>('PICT'));
    EXPECT_EQ(std::string(*e->GetData(), static_cast<size_t>(GetHandleSize(e->GetData()))), bytes);
    EXPECT_EQ(fView->GetDisplayedEntry(), e);
    // At 30 by 40 the picture is smaller than the display. Fitting only shrinks, so it stays at
    // its own size.
    EXPECT_EQ(MagTitle(), "100%");   // fits: never enlarged
}

TEST_F(NotebookWindowTest, WindowPicture)
{
    pictest::World world(10, 10);
    for (const char* n : {"Gating notes", "Run summary"})
        AddText(n, "Tubes 1 to 12 were stained on Monday.\rThe second plate ran on the new cytometer.");
    PicHandle p = MakePicture(120, 160);
    AddEntry('PICT', reinterpret_cast<Handle>(p), "CD4 vs CD8");
    fView->Show();
    Select({0});
    // Typed after row 0 is selected, so that the comment stands beside that entry in the picture.
    dynamic_cast<LTextEditView&>(Pane('Comm')).SetText("Check the compensation of tube 3.");
    LWindow* w = fView->GetWindow();
    const auto path = ScreenshotDir() / "notebook-window.png";
    // The image is meant to be looked at; the test itself checks only that it was written.
    ASSERT_TRUE(w->WriteImagePNG(path.string().c_str()));
    EXPECT_TRUE(std::filesystem::exists(path));
}

}  // namespace
