#include "Tests/SClass/SRecListWindow/RecListTestDocument.h"

#include "Platform/PowerPlant/StDialogHandler.h"
#include "Platform/PowerPlant/UMouseTracking.h"
#include "Platform/PowerPlant/UReanimator.h"
#include "Platform/PowerPlant/UScreens.h"
#include "SClass/FilesAndStreams/SHandleStream.h"
#include "SClass/Utilities/UPreferencesService.h"
#include "Source/UI/HighLevelAppObjects/RegisterClasses.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/ServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// The application's preferences, but with live window drags as the test
// says.
class RecListLiveDragPreference : public IPreferencesService {
public:
    explicit RecListLiveDragPreference(IPreferencesService* inner, bool live) : fInner(inner), fLive(live) {}
    GenericPreferences* AppPreferences() override { return fInner->AppPreferences(); }
    SInt16 SignificantFigures() override { return fInner->SignificantFigures(); }
    bool MemoryUtilization(float& share) override { return fInner->MemoryUtilization(share); }
    GenericPreferences* NewViewPreferences() override { return fInner->NewViewPreferences(); }
    void DeleteViewPreferences(GenericPreferences* p) override { fInner->DeleteViewPreferences(p); }
    bool PreferenceOn(GenericPreferences* source, const char* key) override
    {
        if (std::string(key) == "QY_NoLiveWindowResizing")
            return !fLive;
        return fInner->PreferenceOn(source, key);
    }
    bool TextTraits(GenericPreferences* source, const char* key, TextTraitsRecord& traits) override
    {
        return fInner->TextTraits(source, key, traits);
    }

private:
    IPreferencesService* fInner;
    bool fLive;
};

constexpr SInt16 kRecListLayout = 8200;

class RecListWindowTest : public QtWindowsTest {
protected:
    void SetUp() override
    {
        QtWindowsTest::SetUp();
        RegisterClasses();
        LCommander::SetDefaultCommander(nullptr);
        Pump().FixTicks(1000);
        mDoc = std::make_unique<RecListTestDocument>();
        mDoc->FinishCreateSelf(kRecListLayout, kRecListLayout, 2);
    }
    void TearDown() override
    {
        Pump().button = false;
        Pump().modifiers = 0;
        Pump().ReleaseTicks();
        mDoc.reset();
        QtWindowsTest::TearDown();
    }

    SRecListWindow* Editor() { return mDoc->GetEditorWindow(); }
    SEditListView* List() { return Editor()->GetEditListView(); }
    SEditField* NameField() { return List()->GetAlias(); }
    bool Enabled(PaneIDT id) { return Editor()->FindPaneByID(id)->IsEnabled(); }
    SInt16 ListWidth(SRecListWindow* w)
    {
        SDimension16 size;
        w->FindPaneByID('LVew')->GetFrameSize(size);
        return size.width;
    }
    // The editor shown on rows of the given names and kinds, none selected.
    void OpenWith(std::vector<std::pair<const char*, SInt16>> rows)
    {
        for (auto& [name, kind] : rows) mDoc->AddRow(name, kind);
        mDoc->ModelessEditor(false);
        Editor()->Show();
        mDoc->SelectNone();
        List()->HiliteListButtons();
    }
    void Click(SInt32 row, EventModifiers mods = 0)
    {
        EventRecord e{};
        e.what = mouseDown;
        e.modifiers = mods;
        e.message = 'NoMv';
        List()->SelectOrDragCell(row, e);
    }
    void Type(LCommander* target, const std::string& text)
    {
        for (char c : text) {
            EventRecord e{};
            e.what = keyDown;
            e.message = static_cast<UInt8>(c);
            target->HandleKeyPress(e);
        }
    }

    std::unique_ptr<RecListTestDocument> mDoc;
};

}  // namespace

TEST_F(RecListWindowTest, CreationBindsBothWindows)
{
    ASSERT_NE(mDoc->GetListWindow(), nullptr);
    ASSERT_NE(Editor(), nullptr);
    EXPECT_EQ(mDoc->GetListWindow()->GetNViews(), 0);
    EXPECT_EQ(Editor()->GetNViews(), 2);
    EXPECT_EQ(Editor()->GetBaseType(), kRecListLayout);
    EXPECT_EQ(Editor()->GetCurType(), kRecListLayout + 1);
    EXPECT_EQ(mDoc->GetEditState(), SRecListDocument::kEditorChosen);
    EXPECT_FALSE(Editor()->IsEditMode());
    EXPECT_EQ(List()->GetDocument(), mDoc.get());
    // Nothing selected: only Add, and the content is disabled.
    EXPECT_TRUE(Enabled('Add '));
    for (PaneIDT id : {PaneIDT('Dupl'), PaneIDT('Remv')}) EXPECT_FALSE(Enabled(id));
    EXPECT_FALSE(Editor()->GetPlaceholder()->IsEnabled());
    // A layout that is not there ends the creation.
    RecListTestDocument other;
    EXPECT_NE(CodeOf([&] { other.FinishCreateSelf(8290, 8290, 1); }), 0);
}

// Adding takes the default name, numbered while taken (case ignored, case
// kept), selects the new row alone and puts its name in the field.
TEST_F(RecListWindowTest, AddAndDuplicateNameRecordsUniquely)
{
    mDoc->AddRow("UNTITLED");
    mDoc->ModelessEditor(true);
    mDoc->ObeyCommand('Add ', nullptr);
    mDoc->ObeyCommand('Add ', nullptr);
    EXPECT_EQ(mDoc->Names(), (std::vector<std::string>{"UNTITLED", "Untitled-1", "Untitled-2"}));
    EXPECT_EQ(mDoc->Selected(), (std::vector<SInt32>{2}));
    SString shown;
    NameField()->GetDescriptor(shown);
    EXPECT_EQ(Str(shown), "Untitled-2");
    EXPECT_TRUE(NameField()->IsTarget());
    EXPECT_TRUE(Enabled('Dupl'));
    EXPECT_TRUE(Editor()->GetPlaceholder()->IsEnabled());

    // A duplicate takes the editor's field values under the copy's name.
    mDoc->NoteField()->SetText("note");
    mDoc->ObeyCommand('Dupl', nullptr);
    EXPECT_EQ(mDoc->Names(), (std::vector<std::string>{"UNTITLED", "Untitled-1", "Untitled-2", "Untitled-2 copy"}));
    EXPECT_EQ(RecListTestDocument::PayloadText(*mDoc->RowAt(3)), "note");
    EXPECT_EQ(RecListTestDocument::PayloadText(*mDoc->RowAt(2)), "note");   // stored before
    mDoc->ObeyCommand('Dupl', nullptr);
    EXPECT_EQ(Str(mDoc->GetNthName(4)), "Untitled-2 copy-1");
}

// Typing renames the selected row at once, numbered when another row
// bears the text; the field keeps what was typed until it lets go.
TEST_F(RecListWindowTest, TypingRenamesTheSelectedRow)
{
    OpenWith({{"Alpha", kRecListLayout + 1}, {"Beta", kRecListLayout + 1}});
    Click(0);
    ASSERT_EQ(mDoc->Selected(), (std::vector<SInt32>{0}));
    LCommander::SwitchTarget(NameField());
    NameField()->SelectAll();
    Type(NameField(), "Beta");
    EXPECT_EQ(mDoc->Names(), (std::vector<std::string>{"Beta", "Beta-1"}));
    EXPECT_EQ(mDoc->Selected(), (std::vector<SInt32>{1}));
    EXPECT_EQ(NameField()->GetText(), "Beta");
    LCommander::SwitchTarget(Editor());
    EXPECT_EQ(NameField()->GetText(), "Beta-1");

    // The fields of the renamed record are stored into its own row, never
    // into the row that bears the typed name.
    mDoc->NoteField()->SetText("renamed note");
    Click(0);
    EXPECT_EQ(RecListTestDocument::PayloadText(*mDoc->RowAt(1)), "renamed note");
    EXPECT_EQ(RecListTestDocument::PayloadText(*mDoc->RowAt(0)), "");
    Click(1);

    // An emptied field names the row with a single space.
    LCommander::SwitchTarget(NameField());
    NameField()->SelectAll();
    EventRecord del{};
    del.what = keyDown;
    del.message = 8;
    NameField()->HandleKeyPress(del);
    EXPECT_EQ(mDoc->Names(), (std::vector<std::string>{" ", "Beta"}));
}

// Closing a record-list window stores the record and only hides it.
TEST_F(RecListWindowTest, ClosingHidesAndStores)
{
    OpenWith({{"A", kRecListLayout + 1}});
    Click(0);
    Editor()->Show();
    mDoc->NoteField()->SetText("kept");
    Editor()->AttemptClose();
    ASSERT_NE(mDoc->GetEditorWindow(), nullptr);
    EXPECT_FALSE(Editor()->IsVisible());
    EXPECT_EQ(RecListTestDocument::PayloadText(*mDoc->RowAt(0)), "kept");
    EXPECT_TRUE(std::find(LWindow::WindowList().begin(), LWindow::WindowList().end(), Editor()) !=
                LWindow::WindowList().end());
}

// Clicks: a row of another kind switches the editor's content view before
// the record shows; Command-clicking the only selected row empties the
// editor; Shift extends from the anchor.
TEST_F(RecListWindowTest, ClicksLoadRecordsAndSwitchViews)
{
    mDoc->AddRow("A", kRecListLayout + 1, 0, "first");
    mDoc->AddRow("B", kRecListLayout + 2, 0, "second");
    mDoc->AddRow("C", kRecListLayout + 1, 0, "third");
    mDoc->ModelessEditor(false);
    mDoc->SelectNone();
    Click(0);
    EXPECT_EQ(mDoc->NoteField()->GetText(), "first");
    EXPECT_EQ(Editor()->GetCurView(), 1);
    Click(1);
    EXPECT_EQ(Editor()->GetCurType(), kRecListLayout + 2);
    EXPECT_EQ(Editor()->GetCurView(), 2);
    EXPECT_EQ(NameField()->GetPaneID(), 200);
    EXPECT_EQ(NameField()->GetText(), "B");
    EXPECT_EQ(mDoc->Selected(), (std::vector<SInt32>{1}));

    Click(1, cmdKey);
    EXPECT_TRUE(mDoc->Selected().empty());
    EXPECT_EQ(NameField()->GetText(), "");
    EXPECT_FALSE(Editor()->GetPlaceholder()->IsEnabled());
    EXPECT_FALSE(Enabled('Remv'));

    Click(0);
    Click(2, shiftKey);
    EXPECT_EQ(mDoc->Selected(), (std::vector<SInt32>{0, 1, 2}));
    Click(1, shiftKey);   // a selected row alone
    EXPECT_EQ(mDoc->Selected(), (std::vector<SInt32>{1}));
}

TEST_F(RecListWindowTest, RemovingEveryRecordLeavesOneNewSelected)
{
    OpenWith({{"A", 0}, {"B", 0}, {"C", 0}});
    mDoc->SelectAll();
    mDoc->ObeyCommand('Remv', nullptr);
    EXPECT_EQ(mDoc->Names(), (std::vector<std::string>{"Untitled"}));
    EXPECT_EQ(mDoc->Selected(), (std::vector<SInt32>{0}));

    // Removing a middle row selects the one above it.
    mDoc->AddRow("X");
    mDoc->AddRow("Y");
    mDoc->SelectNone();
    mDoc->SetSelected(2);
    mDoc->ObeyCommand('Remv', nullptr);
    EXPECT_EQ(mDoc->Names(), (std::vector<std::string>{"Untitled", "X"}));
    EXPECT_EQ(mDoc->Selected(), (std::vector<SInt32>{1}));
}

// 'Mode' alternates between the editor and the list window; the placement
// record says which is shown and that an editor was chosen.
TEST_F(RecListWindowTest, ModeAlternatesWindowsAndPlacementFollows)
{
    mDoc->ObeyCommand('Mode', nullptr);
    EXPECT_EQ(mDoc->GetEditState(), SRecListDocument::kEditing);
    EXPECT_TRUE(Editor()->IsVisible());
    EXPECT_FALSE(mDoc->GetListWindow()->IsVisible());
    EXPECT_EQ(mDoc->Names(), (std::vector<std::string>{"Untitled"}));   // an empty document gets one
    EXPECT_TRUE(Editor()->IsEditMode());
    EXPECT_EQ(mDoc->linked, 1);
    SRecListPersistanceRec rec{};
    mDoc->GetSRecListPersistanceRec(rec);
    EXPECT_EQ(rec.flags, UInt32(SRecListDocument::kEditorWindowVisible | SRecListDocument::kEditStateSet));

    mDoc->ObeyCommand('Mode', nullptr);
    EXPECT_EQ(mDoc->GetEditState(), SRecListDocument::kBrowsing);
    EXPECT_FALSE(Editor()->IsVisible());
    EXPECT_TRUE(mDoc->GetListWindow()->IsVisible());
    mDoc->GetSRecListPersistanceRec(rec);
    EXPECT_EQ(rec.flags, UInt32(SRecListDocument::kListWindowVisible));
    Rect listBounds;
    mDoc->GetListWindow()->GetGlobalBounds(listBounds);
    EXPECT_TRUE(rec.listWindow == listBounds);

    // Rectangles that overlap no screen leave the windows where they are;
    // without them the visibility comes back. (The first document's window,
    // hidden, leaves the place free: a window never opens on another.)
    mDoc->GetListWindow()->Hide();
    RecListTestDocument other;
    other.FinishCreateSelf(kRecListLayout, kRecListLayout, 2);
    Rect before;
    other.GetEditorWindow()->GetGlobalBounds(before);
    SRecListPersistanceRec far{{-9000, -9000, -8000, -8000}, {-9000, -9000, -8000, -8000},
                               SRecListDocument::kEditorWindowVisible};
    other.SetSRecListPersistanceRec(far, true);
    Rect after;
    other.GetEditorWindow()->GetGlobalBounds(after);
    EXPECT_TRUE(after == before);
    EXPECT_EQ(other.GetEditState(), SRecListDocument::kEditing);
    EXPECT_TRUE(other.GetEditorWindow()->IsVisible());
}

TEST_F(RecListWindowTest, ListWidthIsLimitedAndHidesNarrowButtons)
{
    struct Case {
        SInt16 asked, width;
        bool modeShown;
    };
    // The Mode button's right edge is at 176.
    for (const Case& c : {Case{10, 20, false}, Case{900, 700, true}, Case{175, 175, false}, Case{176, 176, true},
                          Case{300, 300, true}}) {
        Editor()->SetListWidth(c.asked);
        EXPECT_EQ(ListWidth(Editor()), c.width) << c.asked;
        EXPECT_EQ(Editor()->FindPaneByID('Mode')->GetVisibleState() != triState_Off, c.modeShown) << c.asked;
        SPoint32 sep, holder;
        Editor()->FindPaneByID('LSep')->GetFrameLocation(sep);
        Editor()->GetPlaceholder()->GetFrameLocation(holder);
        EXPECT_EQ(sep.h, c.width) << c.asked;
        EXPECT_EQ(holder.h, c.width + 6) << c.asked;
    }
}

// The divider follows the mouse between 40 and 400, the list 5 pixels
// short of it; without live drags Option at the release cancels.
TEST_F(RecListWindowTest, DraggingTheDivider)
{
    Editor()->Show();
    auto global = [&](SInt16 h) {
        Point p = {10, h};
        Editor()->PortToGlobalPoint(p);
        return p;
    };
    struct Case {
        bool live;
        SInt16 to;
        EventModifiers mods;
        SInt16 width;
    };
    for (const Case& c : {Case{true, 0, 0, 35}, Case{true, 600, 0, 395}, Case{false, 250, 0, 245},
                          Case{false, 100, optionKey, 245}}) {
        RecListLiveDragPreference pref(&PreferencesService::Get(), c.live);
        ScopedService<PreferencesService> preferencesSwap(&pref);
        // A hand on a pump of its own: it holds the button at the divider,
        // moves, and lets go.
        HeadlessEventPump hand;
        hand.FixTicks(1000);
        hand.mouse = global(183);
        hand.button = true;
        hand.modifiers = c.mods;
        hand.PlayHand({{global(150), true}, {global(c.to), true}, {global(c.to), false}});
        ScopedService<EventPumpService> eventPumpSwap(&hand);
        Editor()->DragResizer();
        EXPECT_EQ(ListWidth(Editor()), c.width) << c.live << " " << c.to;
    }
}

TEST_F(RecListWindowTest, ContentTypesAndViews)
{
    Editor()->SetContentType(kRecListLayout + 6);
    EXPECT_EQ(Editor()->GetCurView(), 1);
    Editor()->SetContentType(kRecListLayout + 2);
    EXPECT_EQ(Editor()->GetCurView(), 2);
    EXPECT_EQ(Editor()->CurContentView(), Editor()->GetContentView(2));
    EXPECT_EQ(Editor()->GetContentView(1)->GetSuperView(), nullptr);
    EXPECT_EQ(Editor()->GetContentView(2)->GetSuperView(), Editor()->GetPlaceholder());
    EXPECT_EQ(Editor()->GetLatentSub(), Editor()->GetTabGroup(2));
    // A list window holds no content views: nothing changes.
    SRecListWindow* list = mDoc->GetListWindow();
    list->ChangeRecordIdx(2);
    list->ChangeContentView(2);
    EXPECT_EQ(list->CurContentView(), nullptr);
}

TEST_F(RecListWindowTest, WheelScrollsTheDocumentsView)
{
    for (int i = 0; i < 40; ++i) mDoc->AddRow(("Row " + std::to_string(i)).c_str());
    mDoc->scrollView = List();
    List()->ScrollImageTo(0, 170, false);
    SPoint32 pos;
    EXPECT_FALSE(Editor()->HandleMouseWheel(1, 3));
    List()->GetScrollPosition(pos);
    EXPECT_EQ(pos.v, 152);
    Editor()->HandleMouseWheel(1, -3);
    Editor()->HandleMouseWheel(1, -3);
    List()->GetScrollPosition(pos);
    EXPECT_EQ(pos.v, 188);
    Editor()->HandleMouseWheel(2, 3);
    List()->GetScrollPosition(pos);
    EXPECT_EQ(pos.v, 188);

    // A real wheel turned over the shown window.
    Editor()->Show();
    ASSERT_TRUE(InjectWheel(Editor(), 1, 2));
    EventPumpService::Get().Pump(kEventPassFull);
    List()->GetScrollPosition(pos);
    EXPECT_EQ(pos.v, 170);
}

TEST_F(RecListWindowTest, DragsCarryTheSelectedRowsInOrder)
{
    OpenWith({{"A", 0}, {"B", 0}, {"C", 0}, {"D", 0}});
    List()->AddSelectionToDrag(nullptr);
    EXPECT_TRUE(mDoc->dragged.empty());
    mDoc->SetSelected(3);
    mDoc->SetSelected(1);
    List()->AddSelectionToDrag(nullptr);
    EXPECT_EQ(mDoc->dragged, (std::vector<std::pair<SInt32, ItemReference>>{{1, 1}, {3, 2}}));
}

// Dropped text is appended after ", " while all of it fits; the field's
// string form is a length byte and the characters.
TEST_F(RecListWindowTest, EditFieldTakesDropsAndStreams)
{
    auto* window = dynamic_cast<LWindow*>(UReanimator::ReadObjectsFromText(
        "PPob 1\n'wind' title=\"Drop\" bounds=100,80,220,60 { 'Edit' id='Drop' frame=4,4,200,22 maxchars=10 }\n"));
    ASSERT_NE(window, nullptr);
    auto* field = dynamic_cast<SEditField*>(window->FindPaneByID('Drop'));
    ASSERT_NE(field, nullptr);
    struct Case {
        const char* before;
        const char* dropped;
        const char* after;
    };
    for (const Case& c : {Case{"", "ab", "ab"}, Case{"ab", "cd", "ab, cd"}, Case{"ab, cd", "efghi", "ab, cd"},
                          Case{"ab, cd", "ef", "ab, cd, ef"}, Case{"", "0123456789", "0123456789"},
                          Case{"", "0123456789X", ""}, Case{"x", "1234567", "x, 1234567"},
                          Case{"x", "12345678", "x"}}) {
        field->SetText(c.before);
        field->AppendDropText(c.dropped, static_cast<SInt32>(std::strlen(c.dropped)));
        EXPECT_EQ(field->GetText(), c.after) << c.before << " + " << c.dropped;
    }

    // Shown, the field is a drop area of its window; hidden, it is none.
    window->Show();
    EXPECT_TRUE(field->IsDropRegistered());
    field->Hide();
    EXPECT_FALSE(field->IsDropRegistered());
    field->Show();

    field->SetText("Name");
    SHandleStream out;
    field->Put(out);
    Handle h = out.DetachDataHandle();
    EXPECT_EQ(std::string(*h, static_cast<size_t>(GetHandleSize(h))), std::string("\4Name"));
    field->SetText("");
    char* cursor = *h;
    field->Get(cursor);
    EXPECT_EQ(field->GetText(), "Name");
    EXPECT_EQ(cursor - *h, 5);
    DisposeHandle(h);
}

TEST_F(RecListWindowTest, Screenshot)
{
    mDoc->AddRow("Compensation beads", kRecListLayout + 1, 0, "bright");
    mDoc->AddRow("Gate template 2", kRecListLayout + 1, 0, "lymphocytes");
    mDoc->AddRow("Gate template 10", kRecListLayout + 2, 0, "");
    mDoc->ModelessEditor(false);
    mDoc->SelectNone();
    Click(0);
    Editor()->Show();
    EventPumpService::Get().Pump(kEventPassNoInput);
    auto file = ScreenshotDir() / "record-list-window.png";
    std::filesystem::remove(file);
    ASSERT_TRUE(Editor()->WriteImagePNG(file.string().c_str()));
    EXPECT_TRUE(std::filesystem::exists(file));
}

namespace {

// A document whose modal record dialog ends with OK.
class RecListModalDocument : public RecListTestDocument {
public:
    Boolean ObeyCommand(CommandT command, void* param) override
    {
        seen.push_back(command);
        if (command == 'Okay' && param != nullptr) {
            *static_cast<bool*>(param) = true;
            return true;
        }
        return RecListTestDocument::ObeyCommand(command, param);
    }
    std::vector<CommandT> seen;
};

}  // namespace

// Command 8203 runs the modal record dialog of that number: every message
// goes to the document until one of its commands says done.
TEST_F(RecListWindowTest, ModalRecordDialogRunsUntilDone)
{
    mDoc.reset();
    auto doc = std::make_unique<RecListModalDocument>();
    doc->FinishCreateSelf(kRecListLayout, kRecListLayout, 2);
    const size_t windows = LWindow::WindowList().size();
    bool hadNote = false;
    StDialogHandler::PrepareAnswer([&](LWindow& dialog) {
        hadNote = dialog.FindPaneByID('Note') != nullptr && dynamic_cast<SRecListWindow*>(&dialog) != nullptr;
        return MessageT('Cncl');
    });
    StDialogHandler::PrepareAnswer(MessageT('Okay'));
    EXPECT_TRUE(doc->GetEditorWindow()->ObeyCommand(SRecListWindow::cmd_ModalRecordDialog, nullptr));
    EXPECT_TRUE(hadNote);
    EXPECT_EQ(doc->seen, (std::vector<CommandT>{'Cncl', 'Okay'}));
    EXPECT_EQ(LWindow::WindowList().size(), windows);
    EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0);
}

// A drag from the record list carries the pressed row alone; afterwards
// only the last visible row of the earlier selection is selected again.
TEST_F(RecListWindowTest, RowDragsCarryThePressedRowAlone)
{
    OpenWith({{"A", 0}, {"B", 0}, {"C", 0}, {"D", 0}, {"E", 0}});
    struct Case {
        std::vector<SInt32> before;
        SInt32 pressed;
        std::vector<SInt32> after;
    };
    for (const Case& c : {Case{{1, 2, 3}, 4, {3}}, Case{{}, 2, {}}, Case{{0}, 0, {0}}}) {
        mDoc->SelectNone();
        for (SInt32 r : c.before) mDoc->SetSelected(r);
        mDoc->dragged.clear();
        EventRecord e{};
        e.what = mouseDown;
        e.where = {200, 200};
        Pump().button = true;
        Pump().mouse = {230, 200};
        TheDragTrackerDouble().drops.Push(std::nullopt);
        EXPECT_TRUE(List()->SelectOrDragCell(c.pressed, e));
        Pump().button = false;
        EXPECT_EQ(mDoc->dragged, (std::vector<std::pair<SInt32, ItemReference>>{{c.pressed, 1}})) << c.pressed;
        EXPECT_EQ(mDoc->Selected(), c.after) << c.pressed;
    }
}
