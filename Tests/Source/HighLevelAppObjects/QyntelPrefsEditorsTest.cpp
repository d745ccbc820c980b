/*
 * Runs the preferences dialog and the editors it opens from scripted steps, then compares the
 * stored record with expected values. A step is a function that gets the window in front, may read
 * or change its panes, and returns the message the dialog acts on next. Steps are queued before
 * the dialog starts and are used up in order, so a nested editor takes its steps from the same
 * queue and each needs its own closing message. File choosers, URL opening, notices and the top
 * workspace window are doubles that the tests fill or inspect. Two helpers, for placing and for
 * reading pictures, are also called directly.
 */
#include "Source/UI/HighLevelAppObjects/QyntelPrefsDlog.h"

#include "Platform/PowerPlant/LControl.h"
#include "Platform/PowerPlant/LPicture.h"
#include "Platform/PowerPlant/LTextEditView.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/MenuRelated/SMenuUtility.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/PanesAndViews/RowTableView.h"
#include "SClass/PanesAndViews/SPopUpPalette.h"
#include "SClass/Strings/SString.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "Source/Data/Preferences/StatisticAttributeNames.h"
#include "Source/Data/Utilities/FPrinting.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/UI/Workspace/TwistWidgets/FSplitViewCMgr.h"
#include "Tests/Source/HighLevelAppObjects/PrefsDialogTestSupport.h"
#include "Tests/Source/Workspace/WorkspaceSampleBuilders.h"
#include "Tests/Support/FrameworkWindowsTest.h"
#include "Tests/Support/ServiceDoubles.h"

#include <cstring>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using EdStep = std::function<MessageT(LWindow&)>;

// A missing pane is recorded as a failure but does not stop the test, so the result can be null
// and callers have to check it. The failure message shows the four bytes of the id as characters.
LPane* EdPane(LWindow& d, PaneIDT id)
{
    LPane* pane = d.FindPaneByID(id);
    EXPECT_NE(pane, nullptr) << std::string(reinterpret_cast<const char*>(&id), 4);
    return pane;
}

// The text view is tried first because it hands back its text as a std::string. Other panes go
// through a Str255, whose first byte is the length, so they yield at most 255 characters. A
// missing pane gives an empty string after EdPane has recorded the failure.
std::string EdText(LWindow& d, PaneIDT id)
{
    LPane* pane = EdPane(d, id);
    if (pane == nullptr) return std::string();
    if (auto* view = dynamic_cast<LTextEditView*>(pane)) return view->GetText();
    Str255 text;
    pane->GetDescriptor(text);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// Mirrors EdText: text views take the string as it is, carriage returns included, and other panes
// take it as a Pascal string.
void EdSetText(LWindow& d, PaneIDT id, const std::string& s)
{
    LPane* pane = EdPane(d, id);
    if (pane == nullptr) return;
    if (auto* view = dynamic_cast<LTextEditView*>(pane)) {
        view->SetText(s);
        return;
    }
    Str255 text;
    // The length has to fit in one byte and the buffer has room for 255 characters after it, so
    // text for such a pane must be no longer than that.
    text[0] = static_cast<UInt8>(s.size());
    std::copy(s.begin(), s.end(), text + 1);
    pane->SetDescriptor(text);
}

// Order, duplicates and empty entries survive the copy, so a comparison with an expected list
// checks all three, including a trailing empty entry.
std::vector<std::string> EdList(const SStringArray& a)
{
    std::vector<std::string> out;
    for (SInt32 i = 0; i < a.GetCount(); ++i) out.push_back(StdOfSString(*a[i]));
    return out;
}

// Null comes back both for a missing pane and for a pane that is not an SPopupMenu. The histogram
// style pop-up is reached through LStdPopupMenu instead.
SMenuUtility* EdMenu(LWindow& d, PaneIDT id)
{
    auto* popup = dynamic_cast<SPopupMenu*>(EdPane(d, id));
    return popup != nullptr ? popup->GetMenuUtility() : nullptr;
}

// The texts of a menu's marked items.
std::vector<std::string> MarkedItems(SMenuUtility& m)
{
    std::vector<std::string> out;
    // Menu items count from 1, so the loop runs up to and including GetCount. The result is in
    // menu order, which need not be the order in which the items were chosen.
    for (SInt32 i = 1; i <= m.GetCount(); ++i) {
        CharParameter mark = 0;
        GetItemMark(m.GetMenu(), static_cast<SInt16>(i), &mark);
        // Only this one mark character counts; an item carrying another mark is left out.
        if (mark == 0xA5) {
            SString text;
            m.GetItemText(i, text);
            out.push_back(StdOfSString(text));
        }
    }
    return out;
}

// Reads column 0 from row 0 down. A row without a cell gives an empty string, so positions in the
// result still match row numbers.
std::vector<std::string> TableColumn(RowTableView& t)
{
    std::vector<std::string> out;
    for (SInt32 row = 0; row < t.GetNRows(); ++row) {
        const SString* cell = t.GetCell(row, 0);
        out.push_back(cell != nullptr ? StdOfSString(*cell) : std::string());
    }
    return out;
}

// A PICT file: the 512-byte file header, then a picture of a filled rectangle.
void WritePictFile(const std::filesystem::path& inPath, SInt16 inWidth, SInt16 inHeight)
{
    Pic pic("fixture");
    // Rect fields run top, left, bottom, right, so height comes before width here although the
    // parameters are the other way round.
    Rect r{0, 0, inHeight, inWidth};
    {
        // Recording lasts as long as this object. The inner block ends it before the handle is
        // fetched, so that the picture is complete when its size is read.
        StPicOpen recording(&pic, r);
        sPicGraph.PaintRect(&r);
    }
    PicHandle h = pic.GetPicHandle();
    // A fatal assertion needs a function returning void and leaves only this helper; the calling
    // test goes on.
    ASSERT_NE(h, nullptr);
    std::ofstream out(inPath, std::ios::binary);
    out << std::string(512, '\0');
    out.write(reinterpret_cast<const char*>(*h), GetHandleSize(reinterpret_cast<Handle>(h)));
}

// Gives each test a scratch folder and freshly reset doubles, and supplies the factories from
// which dialog scripts are put together. mApp comes from the base fixture and holds the record
// that most tests inspect.
class PrefsEditorsTest : public PrefsDialogFixture {
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so the application object exists
        // for as long as this class needs it.
        PrefsDialogFixture::SetUp();
        TheFileDialogDouble().Reset();
        TheURLOpenDouble().opened.clear();
        // The most recent panel is set through the class rather than through a dialog object, so
        // it would otherwise carry over from an earlier test.
        QyntelPrefsDlog::SetMostRecentPanel(1);
        // The process id in the name keeps test programs running at the same time out of each
        // other's files.
        mFolder = std::filesystem::temp_directory_path() / ("qy-prefeds-" + std::to_string(::getpid()));
        std::filesystem::create_directories(mFolder);
        const char* old = std::getenv("XDG_CONFIG_HOME");
        // A null pointer must not be assigned to a std::string, hence the test. The flag beside it
        // tells an unset variable from one set to an empty string, which the string alone could
        // not.
        mOldConfig = old != nullptr ? old : "";
        mHadConfig = old != nullptr;
        ::setenv("XDG_CONFIG_HOME", (mFolder / "config").c_str(), 1);
    }
    void TearDown() override
    {
        TheFileDialogDouble().Reset();
        // The environment belongs to the whole process, so the earlier state is put back exactly:
        // a variable that was not set before is removed, not left empty.
        if (mHadConfig) ::setenv("XDG_CONFIG_HOME", mOldConfig.c_str(), 1); else ::unsetenv("XDG_CONFIG_HOME");
        // With an error code, remove_all reports trouble here instead of throwing, so a failed
        // cleanup does not stop the base TearDown from running.
        std::error_code ignored;
        std::filesystem::remove_all(mFolder, ignored);
        PrefsDialogFixture::TearDown();
    }
    // The preferences dialog on the application's object through the steps.
    bool Run(const std::vector<EdStep>& inSteps, SInt32 inPanel = 1)
    {
        // The whole script has to be queued before DlogLoop starts, since the loop asks for its
        // answers while it runs. The result is true when the dialog was closed with OK. The dialog
        // works on a copy, and mApp's own record takes the changes only on that OK.
        for (const EdStep& s : inSteps) StDialogHandler::PrepareAnswer(s);
        QyntelPrefsDlog dialog(mApp, false, SString("Title"), inPanel);
        return dialog.DlogLoop();
    }
    // By default no message follows, so whatever happens next comes from the value change itself.
    // That is enough for Set('EdSt', 2), for example, to open the graph-set editor. Values are
    // captured by copy because the step runs long after this function has returned.
    static EdStep Set(PaneIDT id, SInt32 value, MessageT then = msg_Nothing)
    {
        return [=](LWindow& d) {
            if (LPane* p = EdPane(d, id)) p->SetValue(value);
            return then;
        };
    }
    // Opens a pop-up filled on demand (its items built), then chooses an item.
    static EdStep Choose(PaneIDT id, SInt32 item)
    {
        return [=](LWindow& d) {
            if (SMenuUtility* m = EdMenu(d, id)) m->LoadMenuItems();
            if (LPane* p = EdPane(d, id)) p->SetValue(item);
            // The pane's id is returned as the message, so the dialog handles it as a choice from
            // that pop-up. Set, by contrast, returns msg_Nothing unless told otherwise.
            return id;
        };
    }
    // For inspecting or changing panes without giving the dialog a command. Functions passed in
    // often capture the test's locals by reference, so those locals must live until the dialog has
    // finished. A fatal assertion inside ends only that function, and the script continues.
    static EdStep Look(std::function<void(LWindow&)> f)
    {
        return [f](LWindow& d) {
            f(d);
            return msg_Nothing;
        };
    }
    // Stands for pressing a button: the message is returned and no pane is touched.
    static EdStep Say(MessageT m)
    {
        return [m](LWindow&) { return m; };
    }
    // Replaces the whole text of the pane; nothing is appended to what was there.
    static EdStep Text(PaneIDT id, std::string s)
    {
        return [=](LWindow& d) {
            EdSetText(d, id, s);
            return msg_Nothing;
        };
    }

    std::filesystem::path mFolder;
    std::string mOldConfig;
    // Needed beside mOldConfig because an empty string there could mean either unset or set to
    // nothing.
    bool mHadConfig = false;
};

// ---- header and footer ----

TEST_F(PrefsEditorsTest, FooterDialogLoadsAndStoresTheRecord)
{
    PreferencesRecord r;
    r.PR_FooterFields.Clear();
    for (const char* s : {"f1", "f2", "f3", "f4", "f5", "f6", "f7"}) r.PR_FooterFields.AddUnique(SString(s));
    r.PR_HeaderFields.Clear();
    // The dialog edits six fields a list. Both lists start with seven entries so that the test can
    // show what becomes of the extra one: the footer drops it and the header keeps it.
    for (const char* s : {"h1", "h2", "h3", "h4", "h5", "h6", "h7 kept"}) r.PR_HeaderFields.AddUnique(SString(s));
    r.PR_HeaderPictPosition = 2;
    // The checkbox stands for justification 4 when on and 0 when off. The body and footer start on
    // opposite sides to show both readings.
    r.PR_BodyPictJustification = 4;
    r.PR_FooterPictJustification = 0;
    r.PR_HideBodyPict = true;
    StDialogHandler::PrepareAnswer(Look([](LWindow& d) {
        EXPECT_EQ(EdText(d, 'Fld1'), "f1");
        EXPECT_EQ(EdText(d, 'Fld6'), "f6");
        EXPECT_EQ(EdText(d, 'Tfl3'), "h3");
        EXPECT_EQ(d.FindPaneByID('HPla')->GetValue(), 3);   // position + 1
        EXPECT_EQ(d.FindPaneByID('BFil')->GetValue(), 1);   // 4 shows on
        EXPECT_EQ(d.FindPaneByID('FFil')->GetValue(), 0);
        EXPECT_EQ(d.FindPaneByID('BHid')->GetValue(), 1);
        // No pictures: their controls are off.
        for (PaneIDT id : {'HPla', 'BHid', 'FFil'}) EXPECT_FALSE(d.FindPaneByID(id)->IsEnabled());
    }));
    StDialogHandler::PrepareAnswer(Text('Fld2', "#page"));
    StDialogHandler::PrepareAnswer(Text('Tfl1', "#file"));
    // Position items count from 1 and stored positions from 0, so item 9 is stored as 8. In the
    // other direction, the stored header position 2 was shown above as item 3.
    StDialogHandler::PrepareAnswer(Set('FPla', 9));
    StDialogHandler::PrepareAnswer(Set('HFil', 1));
    StDialogHandler::PrepareAnswer(Set('BHid', 0));
    StDialogHandler::PrepareAnswer(Set('FFil', 1));
    StDialogHandler::PrepareAnswer(Say('Okay'));
    // Called on a local record without the preferences dialog around it, so a single OK ends the
    // script.
    QyntelPrefsDlog::DoFooterDialog(r);
    // The footer list is emptied first; the header list keeps its seventh entry.
    EXPECT_EQ(EdList(r.PR_FooterFields), (std::vector<std::string>{"f1", "#page", "f3", "f4", "f5", "f6"}));
    EXPECT_EQ(EdList(r.PR_HeaderFields),
              (std::vector<std::string>{"#file", "h2", "h3", "h4", "h5", "h6", "h7 kept"}));
    // The header position was never touched and must come back as 2. That shows that taking one
    // off on the way out matches adding one on the way in.
    EXPECT_EQ(r.PR_HeaderPictPosition, 2);
    EXPECT_EQ(r.PR_FooterPictPosition, 8);
    EXPECT_EQ(r.PR_HeaderPictJustification, 4);
    EXPECT_EQ(r.PR_FooterPictJustification, 4);
    EXPECT_FALSE(r.PR_HideBodyPict);
}

TEST_F(PrefsEditorsTest, FooterClearAllAndDefaults)
{
    const auto pict = mFolder / "logo.pict";
    WritePictFile(pict, 40, 20);
    struct Case {
        const char* name;
        std::vector<MessageT> buttons;
        std::vector<std::string> footer;
        bool pictureKept;
    };
    // The expected defaults are taken from the same initialiser the application uses, so the test
    // does not hold a second copy of the factory texts.
    PreferencesRecord factory;
    QyntelAppPreferences::InitDefaultPrintInfo(factory, false);
    const std::vector<std::string> factoryFooter = EdList(factory.PR_FooterFields);
    // Six fields are written back even when the record held fewer. The untouched case therefore
    // turns the single entry "a" into "a" followed by five empty strings, and Clear All leaves six
    // empty strings rather than an empty list.
    const Case cases[] = {
        {"clear all", {'ClrA'}, std::vector<std::string>(6), false},
        {"defaults", {'Dflt'}, factoryFooter, false},
        {"nothing", {}, {"a", "", "", "", "", ""}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PreferencesRecord r;
        r.PR_FooterFields.Clear();
        r.PR_FooterFields.AddUnique(SString("a"));
        r.PR_HeaderFields.Clear();
        r.PR_HeaderFields.AddUnique(SString("b"));
        TheFileDialogDouble().choices.Push(std::vector<std::string>{pict.string()});
        // A header picture is loaded before the button under test is pressed. Only then does a
        // null picture afterwards prove that the button removed it.
        StDialogHandler::PrepareAnswer(Say('HPic'));
        for (MessageT m : c.buttons) StDialogHandler::PrepareAnswer(Say(m));
        StDialogHandler::PrepareAnswer(Say('Okay'));
        QyntelPrefsDlog::DoFooterDialog(r);
        EXPECT_EQ(EdList(r.PR_FooterFields), c.footer);
        // The third case presses neither button, and its picture survives the OK. This rules out
        // that the picture was simply never loaded.
        EXPECT_EQ(r.PR_HeaderPict.Get() != nullptr, c.pictureKept);
        if (c.buttons.empty()) {
            EXPECT_EQ(StdOfSString(*r.PR_HeaderFields[0]), "b");
        } else if (c.buttons[0] == 'ClrA') {
            EXPECT_EQ(EdList(r.PR_HeaderFields), std::vector<std::string>(6));
            EXPECT_EQ(r.PR_BodyPict.Get(), nullptr);
            EXPECT_EQ(r.PR_FooterPict.Get(), nullptr);
        }
    }
}

TEST_F(PrefsEditorsTest, FooterPictureChosenAndCancelled)
{
    const auto pict = mFolder / "band.pict";
    WritePictFile(pict, 60, 30);
    const auto empty = mFolder / "empty.pict";
    // 600 zero bytes are the 512-byte file header and 88 more, so there is data after the header
    // but the frame read from it is empty.
    std::ofstream(empty, std::ios::binary) << std::string(600, '\0');
    PreferencesRecord r;
    FileDialogDouble& files = TheFileDialogDouble();
    // One answer for each press of 'FPic' below, in order: a real picture, a cancelled chooser
    // (the empty list), and a file without a usable picture.
    files.choices.Push(std::vector<std::string>{pict.string()}, std::vector<std::string>{},
                       std::vector<std::string>{empty.string()});
    std::string previewBefore, previewWithPicture;
    StDialogHandler::PrepareAnswer(Look([&](LWindow& d) {
        previewBefore = dynamic_cast<LPicture*>(d.FindPaneByID('Page'))->GetPictureData();
        EXPECT_FALSE(previewBefore.empty());   // the band lines at least
    }));
    StDialogHandler::PrepareAnswer(Say('FPic'));
    StDialogHandler::PrepareAnswer(Look([&](LWindow& d) {
        // A picture: its band's controls come on, the preview shows it.
        for (PaneIDT id : {'FPla', 'FHid', 'FFil'}) EXPECT_TRUE(d.FindPaneByID(id)->IsEnabled());
        // The footer's picture must switch on only its own band's controls; the header still has
        // none.
        EXPECT_FALSE(d.FindPaneByID('HPla')->IsEnabled());
        previewWithPicture = dynamic_cast<LPicture*>(d.FindPaneByID('Page'))->GetPictureData();
        EXPECT_NE(previewWithPicture, previewBefore);
        const auto path = ScreenshotDir() / "preferences-header-footer.png";
        EXPECT_TRUE(d.WriteImagePNG(path.string().c_str()));
    }));
    // Cancelled, then a file without a picture: the band keeps its picture.
    StDialogHandler::PrepareAnswer(Say('FPic'));
    StDialogHandler::PrepareAnswer(Say('FPic'));
    StDialogHandler::PrepareAnswer(Look([&](LWindow& d) {
        for (PaneIDT id : {'FPla', 'FHid', 'FFil'}) EXPECT_TRUE(d.FindPaneByID(id)->IsEnabled());
        // Comparing the drawn data, not just the control states, shows that neither the cancel nor
        // the unusable file disturbed the picture already loaded.
        EXPECT_EQ(dynamic_cast<LPicture*>(d.FindPaneByID('Page'))->GetPictureData(), previewWithPicture);
    }));
    // Hidden, the picture leaves the preview.
    StDialogHandler::PrepareAnswer(Set('FHid', 1));
    StDialogHandler::PrepareAnswer(Look([&](LWindow& d) {
        // Equality with the first preview means that hiding takes the picture out without trace.
        // The record still holds the picture, as the checks after the dialog show.
        EXPECT_EQ(dynamic_cast<LPicture*>(d.FindPaneByID('Page'))->GetPictureData(), previewBefore);
    }));
    StDialogHandler::PrepareAnswer(Say('Help'));
    StDialogHandler::PrepareAnswer(Say('Okay'));
    QyntelPrefsDlog::DoFooterDialog(r);
    EXPECT_NE(r.PR_FooterPict.Get(), nullptr);
    EXPECT_TRUE(r.PR_HideFooterPict);
    EXPECT_EQ(r.PR_HeaderPict.Get(), nullptr);
    ASSERT_EQ(TheURLOpenDouble().opened.size(), 1u);
    EXPECT_NE(TheURLOpenDouble().opened[0].find("html/footer.html"), std::string::npos);
}

TEST_F(PrefsEditorsTest, FooterFromThePreferencesDialogFollowsOKAndCancel)
{
    // The first 'Okay' closes the footer editor and `end` closes the preferences dialog around it.
    // Accepting the inner editor is not enough: with an outer Cancel the list stays at the 0
    // entries set here, and with OK it comes back with 6.
    for (MessageT end : {'Cncl', 'Okay'}) {
        SCOPED_TRACE(end == 'Okay' ? "OK" : "Cancel");
        mApp.OwnRecord().PR_FooterFields.Clear();
        Run({Say('Foos'), Text('Fld1', "from the dialog"), Say('Okay'), Say(end)}, 4);
        const SStringArray& footer = mApp.OwnRecord().PR_FooterFields;
        if (end == 'Okay') {
            ASSERT_EQ(footer.GetCount(), 6);
            EXPECT_EQ(StdOfSString(*footer[0]), "from the dialog");
        } else {
            EXPECT_EQ(footer.GetCount(), 0);
        }
    }
    // The application's object runs it on its own record.
    StDialogHandler::PrepareAnswer(Text('Tfl2', "own"));
    StDialogHandler::PrepareAnswer(Say('Okay'));
    mApp.EditFooter();
    EXPECT_EQ(StdOfSString(*mApp.OwnRecord().PR_HeaderFields[1]), "own");
}

TEST(LayoutPictPlacementTest, PositionsJustificationAndShrinking)
{
    // The preview places a band picture as the printed page does: not filled,
    // it is fitted to the band with its proportions (enlarged when small).
    const Rect band{0, 0, 30, 300};
    struct Case {
        const char* name;
        Rect frame;
        SInt32 justification, position;
        Rect expected;
    };
    // Rects read top, left, bottom, right, so the band is 30 high and 300 wide. A frame 10 high
    // and 20 wide grows threefold to 30 by 60; centred, its left edge is (300 - 60) / 2 = 120. The
    // frame 600 wide is halved to 5 by 300 and, at position 7, sits on the bottom edge with its
    // top at 30 - 5 = 25. Justification 4 ignores proportions and fills the band.
    const Case cases[] = {
        {"fill", {0, 0, 10, 10}, 4, 0, {0, 0, 30, 300}},
        {"top left", {0, 0, 10, 20}, 0, 0, {0, 0, 30, 60}},
        {"centre", {0, 0, 10, 20}, 0, 4, {0, 120, 30, 180}},
        {"bottom right", {0, 0, 10, 20}, 0, 8, {0, 240, 30, 300}},
        {"out of range reads as centre", {0, 0, 10, 20}, 0, 12, {0, 120, 30, 180}},
        {"too tall: shrunk, proportions kept", {0, 0, 60, 60}, 0, 0, {0, 0, 30, 30}},
        {"too wide", {0, 0, 10, 600}, 0, 7, {25, 0, 30, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Rect r = FPrint::LayoutPictRect(c.frame, c.justification, c.position, band);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.bottom, c.expected.bottom);
        EXPECT_EQ(r.right, c.expected.right);
    }
}

TEST_F(PrefsEditorsTest, PictureFilesThatHoldNoPictureGiveNone)
{
    const auto good = mFolder / "good.pict";
    WritePictFile(good, 30, 10);
    const auto shortFile = mFolder / "short.pict";
    std::ofstream(shortFile, std::ios::binary) << std::string(100, 'x');
    const auto emptyFrame = mFolder / "zeros.pict";
    std::ofstream(emptyFrame, std::ios::binary) << std::string(600, '\0');
    // `chosen` and `picture` are separate because ReadPictFromFile returns whether a file was
    // picked, not whether it held a picture. Two of the cases return true and still leave the
    // handle null.
    const struct {
        const char* name;
        std::vector<std::string> answer;
        bool chosen, picture;
    } cases[] = {
        {"a picture", {good.string()}, true, true},
        {"shorter than the file header", {shortFile.string()}, true, false},
        {"an empty frame", {emptyFrame.string()}, true, false},
        {"cancelled", {}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TheFileDialogDouble().choices.Push(c.answer);
        // A dummy handle stands in for an earlier picture. Since it is replaced or cleared even on
        // a cancel, a caller that wants to keep its picture must not pass its only handle.
        PicHandle picture = reinterpret_cast<PicHandle>(NewHandle(10));   // the old picture always goes
        EXPECT_EQ(ReadPictFromFile(picture), c.chosen);
        // The chooser asks for picture files (the dialog shows their suffixes).
        ASSERT_FALSE(TheFileDialogDouble().chooserRequests.empty());
        EXPECT_EQ(TheFileDialogDouble().chooserRequests.back().types, std::vector<OSType>{'PICT'});
        EXPECT_EQ(picture != nullptr, c.picture);
        if (picture != nullptr) {
            Rect frame{};
            QDGetPictureBounds(picture, &frame);
            // The width of 30 is the one given to WritePictFile, so the handle really holds the
            // picture from the file and not the old 10 bytes.
            EXPECT_EQ(frame.right - frame.left, 30);
            DisposeHandle(reinterpret_cast<Handle>(picture));
        }
    }
}

// ---- legend colours ----

TEST_F(PrefsEditorsTest, LegendColoursRoundTripAndCancel)
{
    // The record is held by reference, so the checks after each Run read what the dialog wrote
    // back. The three indexes used, 0, 9 and 35, belong to the panes 'CBP1', 'CBQ0' and 'CBS6'.
    PreferencesRecord& r = mApp.OwnRecord();
    r.LE_LegendColors[0] = RGBColor{0xFFFF, 0, 0};
    r.LE_LegendColors[35] = RGBColor{0, 0, 0xFFFF};
    r.LE_LegendColors[9] = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
    RGBColor chosen{};
    auto paint = [&](LWindow& d) {
        auto* first = dynamic_cast<SPopUpPalette*>(d.FindPaneByID('CBP1'));
        auto* last = dynamic_cast<SPopUpPalette*>(d.FindPaneByID('CBS6'));
        auto* tenth = dynamic_cast<SPopUpPalette*>(d.FindPaneByID('CBQ0'));
        ASSERT_NE(first, nullptr);
        ASSERT_NE(last, nullptr);
        ASSERT_NE(tenth, nullptr);
        // The components are compared with each other rather than with exact values, so a palette
        // that shows a near colour still passes.
        EXPECT_GT(first->GetColor().red, first->GetColor().blue);   // red shows red
        EXPECT_GT(last->GetColor().blue, last->GetColor().red);     // blue shows blue
        tenth->SetColor(RGBColor{0, 0x8000, 0});
        // Read back from the pane because the palette may settle on a colour other than the one
        // asked for. The record is later compared with this value, not with the requested 0x8000.
        chosen = tenth->GetColor();
    };
    // Here the colour editor is cancelled but the preferences dialog is accepted, so an unchanged
    // record shows that the editor's own Cancel threw the colour away.
    Run({Say('LgdP'), Look(paint), Say('Cncl'), Say('Okay')}, 5);
    EXPECT_EQ(r.LE_LegendColors[9].red, 0xFFFF);   // cancelled: unchanged
    Run({Say('LgdP'), Look(paint),
         Look([](LWindow& d) {
             EXPECT_TRUE(d.WriteImagePNG((ScreenshotDir() / "preferences-legend-colours.png").string().c_str()));
         }),
         Say('Okay'), Say('Okay')},
        5);
    EXPECT_EQ(r.LE_LegendColors[9].red, chosen.red);
    EXPECT_EQ(r.LE_LegendColors[9].green, chosen.green);
    EXPECT_EQ(r.LE_LegendColors[9].blue, chosen.blue);
    // Guards against an empty success: if SetColor had done nothing, `chosen` would still be white
    // and the comparisons above would hold anyway.
    EXPECT_LT(chosen.red, 0x8000);   // a green, not the white it was
}

// ---- floating-point data options ----

TEST_F(PrefsEditorsTest, FloatingPointOptionsAreAcceptedOnlyWhenValid)
{
    struct Case {
        const char* name;
        PaneIDT field;
        const char* text;
        bool valid;
    };
    // A field of 0 means that nothing is typed, which checks that the defaults are valid by
    // themselves. Several cases sit next to a limit: a first channel of 16777216 is accepted and
    // 16777217 refused. The custom width may be negative but not 0.
    const Case cases[] = {
        {"defaults", 0, "", true},
        {"custom width 0", 'Cwid', "0", false},
        {"custom width -1", 'Cwid', "-1", true},
        {"custom decades 7", 'Cndc', "7", false},
        {"custom decades 3", 'Cndc', "3", true},
        {"first channel 0", 'Frst', "0", false},
        {"first channel 16777216", 'Frst', "16777216", true},
        {"first channel 16777217", 'Frst', "16777217", false},
        {"top decade offset 9", 'TDec', "9", false},
        {"area decades 0.5", 'ADec', "0.5", false},
        {"other decades 8", 'ODec', "8", true},
        {"extra takes any value", 'Cavs', "-1000", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set anew for each case, since an accepted case writes to this shared record and would
        // spoil the check for 3 in a later refused one.
        mApp.OwnRecord().DT_32BitFirstChannel = 3;
        bool okayEnabled = false;
        std::vector<EdStep> steps = {Say('32Bt')};
        if (c.field != 0) steps.push_back(Text(c.field, c.text));
        // The state of the button is saved and compared after the run, next to the check of what
        // pressing it did.
        steps.push_back(Look([&](LWindow& d) { okayEnabled = d.FindPaneByID('Okay')->IsEnabled(); }));
        // A refused OK leaves the dialog up.
        steps.push_back(Say('Okay'));
        // A refused OK uses up its step and leaves the editor open, so one more step is needed to
        // close it. Without this the last 'Okay' would go to the editor and not to the preferences
        // dialog.
        if (!c.valid) steps.push_back(Say('Cncl'));
        steps.push_back(Say('Okay'));
        EXPECT_TRUE(Run(steps, 7));
        EXPECT_EQ(okayEnabled, c.valid);
        if (c.valid && c.field == 'Frst') {
            EXPECT_EQ(mApp.OwnRecord().DT_32BitFirstChannel, 16777216);
        }
        if (!c.valid) {
            EXPECT_EQ(mApp.OwnRecord().DT_32BitFirstChannel, 3);
        }
    }
}

TEST_F(PrefsEditorsTest, FloatingPointOptionsRoundTrip)
{
    PreferencesRecord& r = mApp.OwnRecord();
    r.DT_32BitKeepAsLinear.Clear();
    r.DT_32BitKeepAsLinear.AddUnique(SString("Time"));
    r.DT_32BitLogScaleTopEnd = true;
    r.DT_32BitConvertAllNonScToLog = true;
    r.DT_32BitConvertFlToLog = true;
    // The same script serves a cancelled and an accepted run. Its first look expects the starting
    // values, so the second run would also fail if the cancelled one had left something behind.
    const std::vector<EdStep> edits = {
        Say('32Bt'),
        Look([](LWindow& d) {
            EXPECT_EQ(EdText(d, 'Edit'), "Time\r");
            EXPECT_EQ(d.FindPaneByID('SLGh')->GetValue(), 1);
            EXPECT_EQ(d.FindPaneByID('SLGl')->GetValue(), 0);
            EXPECT_FALSE(d.FindPaneByID('FLlg')->IsEnabled());   // all non-scatter is on
            EXPECT_EQ(std::strtod(EdText(d, 'Frst').c_str(), nullptr), 3.0);
        }),
        Set('ALlg', 0),
        Look([](LWindow& d) { EXPECT_TRUE(d.FindPaneByID('FLlg')->IsEnabled()); }),
        Set('FLlg', 0), Set('SLGl', 1), Set('SLGh', 0), Text('Frst', "12.9"), Text('Cwid', "-2.5"),
        Text('CXPs', "512"), Set('PnDs', 1),
        Text('Edit', "Time\r  FSC-W \rTime\rSSC-A"),
    };
    std::vector<EdStep> cancelled = edits;
    cancelled.push_back(Say('Cncl'));
    cancelled.push_back(Say('Okay'));
    EXPECT_TRUE(Run(cancelled, 7));
    EXPECT_TRUE(r.DT_32BitLogScaleTopEnd);
    EXPECT_EQ(r.DT_32BitFirstChannel, 3);
    // The edited text held three different names, but after the cancel the list still has the
    // single one it began with.
    EXPECT_EQ(EdList(r.DT_32BitKeepAsLinear), (std::vector<std::string>{"Time"}));

    std::vector<EdStep> accepted = edits;
    accepted.push_back(Say('Okay'));
    accepted.push_back(Say('Okay'));
    EXPECT_TRUE(Run(accepted, 7));
    EXPECT_FALSE(r.DT_32BitLogScaleTopEnd);
    EXPECT_FALSE(r.DT_32BitConvertAllNonScToLog);
    EXPECT_FALSE(r.DT_32BitConvertFlToLog);
    EXPECT_TRUE(r.DT_IgnoreFileScaling);
    EXPECT_EQ(r.DT_32BitFirstChannel, 12);   // truncated
    EXPECT_FLOAT_EQ(r.DT_32BitCustomWidth, -2.5f);
    EXPECT_FLOAT_EQ(r.DT_DXPScalingFactor, 512.0f);
    // Lines are split at CR, blanks around a name are trimmed, and a repeated name is dropped. The
    // four lines typed in, with "Time" twice and "  FSC-W " padded, therefore give three entries.
    EXPECT_EQ(EdList(r.DT_32BitKeepAsLinear), (std::vector<std::string>{"Time", "FSC-W", "SSC-A"}));

    // As filled, the text ends with a CR: one empty entry comes back with it.
    Run({Say('32Bt'), Say('Okay'), Say('Okay')}, 7);
    EXPECT_EQ(EdList(r.DT_32BitKeepAsLinear), (std::vector<std::string>{"Time", "FSC-W", "SSC-A", ""}));
    Run({Say('32Bt'),
         Look([](LWindow& d) {
             EXPECT_TRUE(d.WriteImagePNG((ScreenshotDir() / "preferences-floating-point.png").string().c_str()));
         }),
         Say('Cncl'), Say('Cncl')},
        7);
}

// ---- statistic menus ----

TEST_F(PrefsEditorsTest, LayoutTableStatisticMenus)
{
    PreferencesRecord& r = mApp.OwnRecord();
    struct Case {
        const char* name;
        PaneIDT menu;
        std::vector<SInt32> items;
        std::vector<std::string> list;
    };
    const std::vector<std::string> basic = {"Model", "%G1", "%S", "%G2", "%<G1"};
    // Items 1 to 4 are the title, "Any Applicable", the basic set and a separator, so statistics
    // start at item 5 and item 34 is entry 34 - 5 = 29 counting from 0. Choosing the basic set
    // twice neither doubles nor removes it, while choosing a marked statistic takes it out: 5
    // after 3 drops "Model".
    const Case cases[] = {
        {"basic stats twice", 'CCLT', {3, 3}, basic},
        {"a marked statistic is removed", 'CCLT', {3, 5}, {"%G1", "%S", "%G2", "%<G1"}},
        {"entry 29 and the last cell-cycle name", 'CCLT', {2, 34, 41}, {"%p2nd S2", "2-G2 cv"}},
        {"any applicable empties", 'CCLT', {3, 2}, {}},
        {"title and separator do nothing", 'CCLT', {1, 4}, {}},
        {"proliferation basic", 'PrLT', {3}, {"%Divided", "Div. Index", "Prol. Index", "Exp. Index", "Rep. Index"}},
        {"proliferation first and last", 'PrLT', {5, 18}, {"Undiv. \xB5", "Rep. Index"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both lists are emptied, because the cell-cycle and proliferation cases share one record
        // and only one of the lists is read back.
        r.CC_LayoutTableStatistics.Clear();
        r.PP_LayoutTableStatistics.Clear();
        std::vector<EdStep> steps;
        for (SInt32 item : c.items) steps.push_back(Choose(c.menu, item));
        std::vector<std::string> marked;
        SInt32 count = 0;
        SInt32 shown = 0;
        steps.push_back(Look([&](LWindow& d) {
            SMenuUtility* m = EdMenu(d, c.menu);
            // The items are built again so that the marks show the list after the last choice, not
            // the state the menu had when it was last opened.
            m->LoadMenuItems();
            marked = MarkedItems(*m);
            count = m->GetCount();
            shown = m->GetValue();
        }));
        steps.push_back(Say('Okay'));
        EXPECT_TRUE(Run(steps, 6));
        const SStringArray& list = c.menu == 'CCLT' ? r.CC_LayoutTableStatistics : r.PP_LayoutTableStatistics;
        EXPECT_EQ(EdList(list), c.list);
        // Four leading items and the statistics: 4 + 37 for the cell cycle, 4 + 14 for
        // proliferation.
        EXPECT_EQ(count, c.menu == 'CCLT' ? 41 : 18);
        // The pop-up returns to its title after a choice; the selection shows only in the marks.
        EXPECT_EQ(shown, 1);
        std::vector<std::string> expectedMarks = c.list;
        if (expectedMarks.empty()) expectedMarks = {"Any Applicable"};
        // Marks are collected in menu order and the list is in the order of choosing, so both
        // sides are sorted before they are compared.
        std::sort(expectedMarks.begin(), expectedMarks.end());
        std::sort(marked.begin(), marked.end());
        EXPECT_EQ(marked, expectedMarks);
    }
}

TEST_F(PrefsEditorsTest, LegendColumnsMenu)
{
    PreferencesRecord& r = mApp.OwnRecord();
    struct Case {
        const char* name;
        std::vector<std::string> start;
        std::vector<SInt32> items;
        std::vector<std::string> list;
        std::vector<std::string> marked;
        SInt32 count;
    };
    // Eleven items are fixed. A keyword in the list adds a separator and its own item, making 13,
    // and removing that keyword by choosing item 13 takes both away again. Choosing item 11 twice
    // adds and then removes its column, leaving "Count" as it was.
    const Case cases[] = {
        {"empty marks Default", {}, {}, {}, {"Default"}, 11},
        {"count alone", {}, {9}, {"Count"}, {"Count"}, 11},
        {"freq. of total added and removed", {"Count"}, {11, 11}, {"Count"}, {"Count"}, 11},
        {"a keyword after a separator", {"GateName", "Keyword: $FIL"}, {}, {"GateName", "Keyword: $FIL"},
         {"GateName", "Keyword: $FIL"}, 13},
        {"choosing the keyword removes it", {"Keyword: $FIL", "Path"}, {13}, {"Path"}, {"Path"}, 11},
        {"default empties", {"Path", "Comment"}, {2}, {}, {"Default"}, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        r.LE_LegendColumns.Clear();
    r.QY_ShowAllKeywords = false;
        for (const std::string& s : c.start) r.LE_LegendColumns.AddUnique(SStringOfStd(s));
        std::vector<EdStep> steps;
        for (SInt32 item : c.items) steps.push_back(Choose('LgIt', item));
        std::vector<std::string> marked;
        SInt32 count = 0;
        steps.push_back(Look([&](LWindow& d) {
            SMenuUtility* m = EdMenu(d, 'LgIt');
            m->LoadMenuItems();
            marked = MarkedItems(*m);
            count = m->GetCount();
        }));
        steps.push_back(Say('Okay'));
        EXPECT_TRUE(Run(steps, 5));
        EXPECT_EQ(EdList(r.LE_LegendColumns), c.list);
        EXPECT_EQ(marked, c.marked);
        EXPECT_EQ(count, c.count);
    }
    // Keywords need a workspace with data files.
    Run({Choose('LgIt', 3), Say('Cncl')}, 5);
    // Exactly one notice also means that none of the cases above put one up. The size is asserted
    // fatally because the next line reads the first element.
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_NE(TheNotificationDouble().notices[0].message.find("workspace with data files"), std::string::npos);
}

// ---- gate annotation pieces ----

TEST_F(PrefsEditorsTest, GateAnnotationPiecesGoInAtTheInsertionPoint)
{
    // Items 1 and 5 insert nothing, and the remaining ones each add one tag. The record starts
    // with "A " in every case, so the expected text is that prefix followed by the tag.
    const struct {
        SInt32 item;
        const char* inserted;
    } cases[] = {
        {1, ""}, {2, "<Property :GateName>"}, {3, "<Statistic :Freq. of Parent>"}, {4, "<Statistic :Count>"},
        {5, ""}, {6, "<Property :Path>"}, {7, "<Property :Comment>"}, {8, "<Property :GateCoordinates>"},
        {9, "<Property :GateOffsetVector>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        mApp.OwnRecord().GW_GateAnnotationQYML = SString("A ");
        SInt32 shown = 0;
        Run({Set('GQYM', c.item), Look([&](LWindow& d) { shown = d.FindPaneByID('GQYM')->GetValue(); }), Say('Okay')},
            3);
        // The menu goes back to its first item after inserting, which lets the same piece be
        // chosen twice in a row.
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(StdOfSString(mApp.OwnRecord().GW_GateAnnotationQYML), std::string("A ") + c.inserted);
    }
}

// ---- default applications ----

TEST_F(PrefsEditorsTest, ChoosingAndCancellingTheDefaultApplication)
{
    const auto program = mFolder / "plotter";
    std::ofstream(program) << "#!/bin/sh\n";
    // Made executable so that it counts as a program; notes.txt further down gets neither this
    // permission nor a script line.
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    FileDialogDouble& files = TheFileDialogDouble();
    files.choices.Push(std::vector<std::string>{program.string()});
    PreferencesRecord& r = mApp.OwnRecord();
    r.LE_DefaultApplication = 0;
    std::string caption;
    Run({Say('LApp'), Look([&](LWindow& d) { caption = EdText(d, 'LNam'); }), Say('Okay')}, 5);
    // The code comes from the first four letters of the program's name: "plotter" gives 'plot'.
    EXPECT_EQ(r.LE_DefaultApplication, static_cast<OSType>('plot'));
    EXPECT_EQ(caption, "plotter");

    // The same program again keeps its code; a cancel, or a file that is no
    // program, changes nothing.
    const auto text = mFolder / "notes.txt";
    std::ofstream(text) << "not a program\n";
    // Used up in the order of the buttons below: 'TApp' gets the program, the first 'LApp' a
    // cancel, and the second 'LApp' the text file.
    files.choices.Push(std::vector<std::string>{program.string()}, std::vector<std::string>{},
                       std::vector<std::string>{text.string()});
    std::string before, after;
    Run({Look([&](LWindow& d) { before = EdText(d, 'LNam'); }), Say('TApp'), Say('LApp'), Say('LApp'),
         Look([&](LWindow& d) { after = EdText(d, 'LNam'); }), Say('Okay')},
        5);
    // The second field receives the same code as the first, so choosing a known program again does
    // not make up a new one.
    EXPECT_EQ(r.TE_DefaultApplication, static_cast<OSType>('plot'));
    EXPECT_EQ(r.LE_DefaultApplication, static_cast<OSType>('plot'));
    EXPECT_EQ(before, "plotter");
    EXPECT_EQ(after, "plotter");
}

// ---- graph sets ----

TEST_F(PrefsEditorsTest, GraphSetEditor)
{
    SStringTable& sets = mApp.OwnRecord().GW_GraphSetDefinition;
    // Indexing creates the row when it is not there yet: after Clear, the three calls below leave
    // a table of three rows.
    auto setRow = [&](SInt32 row, std::vector<std::string> cells) {
        SStringArray& a = *sets[row];
        a.Clear();
        a.ExpandTo(static_cast<SInt32>(cells.size()));
        for (size_t i = 0; i < cells.size(); ++i) *a[static_cast<SInt32>(i)] = SStringOfStd(cells[i]);
    };
    auto row = [&](SInt32 n) {
        std::vector<std::string> out;
        // GetRow is used for reading because it can report a missing row as null, where indexing
        // would add one. A missing row reads as an empty list.
        if (const SStringArray* a = sets.GetRow(n)) out = EdList(*a);
        return out;
    };
    sets.Clear();
    // A row holds the set's name first and then its parameters in pairs, X before Y. "Two" thus
    // has the pairs FL1/FL2 and FL3/FL4.
    setRow(0, {"Scatter", "FSC-A", "SSC-A"});
    setRow(1, {"Two", "FL1", "FL2", "FL3", "FL4"});
    setRow(2, {"Third", "A", "B"});
    std::vector<std::string> menu;
    std::string suggested;
    SInt32 tableRows = 0;
    // A new set: suggested name, cancel adds nothing.
    Run({Look([&](LWindow& d) {
             SMenuUtility* m = EdMenu(d, 'EdSt');
             for (SInt32 i = 1; i <= m->GetCount(); ++i) {
                 SString t;
                 m->GetItemText(i, t);
                 menu.push_back(StdOfSString(t));
             }
         }),
         Set('EdSt', 2),
         Look([&](LWindow& d) {
             suggested = EdText(d, 'GNam');
             EXPECT_FALSE(d.FindPaneByID('Dele')->IsVisible());
             tableRows = dynamic_cast<EditRowTableView*>(d.FindPaneByID('GSet'))->GetNRows();
             EXPECT_TRUE(d.WriteImagePNG((ScreenshotDir() / "preferences-graph-set.png").string().c_str()));
         }),
         Say('Canc'), Say('Okay')},
        2);
    // Three fixed items come before the sets, so the set in row n is menu item n + 4. Item 5 opens
    // "Two" in row 1, and item 4 opens whatever is in row 0.
    EXPECT_EQ(menu, (std::vector<std::string>{"Choose...", "Create New Set...", "-", "Scatter", "Two", "Third"}));
    // Three sets exist, so the proposed name takes the next number.
    EXPECT_EQ(suggested, "Set 4");
    EXPECT_EQ(tableRows, 2);   // the header and one empty row
    EXPECT_EQ(sets.GetNRows(), 3);

    // Saving a new set with no pairs stores a row with only its name.
    Run({Set('EdSt', 2), Say('Save'), Say('Okay')}, 2);
    ASSERT_EQ(sets.GetNRows(), 4);
    EXPECT_EQ(row(3), (std::vector<std::string>{"Set 4"}));

    // An existing set: its pairs are rows; a pair typed into the last row is
    // kept and a new empty row follows.
    SInt32 rowsAfterTyping = 0;
    // Header in row 0, the two pairs in rows 1 and 2, and the empty row in 3, where editing
    // begins. Cell (2, 1) is therefore the Y parameter of the second pair.
    Run({Set('EdSt', 5),
         Look([&](LWindow& d) {
             auto* table = dynamic_cast<EditRowTableView*>(d.FindPaneByID('GSet'));
             ASSERT_EQ(table->GetNRows(), 4);   // header, two pairs, one empty
             EXPECT_EQ(StdOfSString(*table->GetCell(2, 1)), "FL4");
             EXPECT_TRUE(d.FindPaneByID('Dele')->IsVisible());
             // Typed into the empty row's X cell, then the person moves on.
             EXPECT_EQ(table->GetEditedRow(), 3);
             table->SetCurrentEditValue(SString("FL5"));
             table->FinishEditing();
         }),
         Look([&](LWindow& d) { rowsAfterTyping = dynamic_cast<EditRowTableView*>(d.FindPaneByID('GSet'))->GetNRows(); }),
         Text('GNam', "Renamed"), Say('Save'), Say('Okay')},
        2);
    EXPECT_EQ(rowsAfterTyping, 5);
    // Only X was typed for the last pair, so its missing Y is stored as a single blank. That keeps
    // the cells after the name in pairs; the new empty row is not stored.
    EXPECT_EQ(row(1), (std::vector<std::string>{"Renamed", "FL1", "FL2", "FL3", "FL4", "FL5", " "}));

    // Delete removes the set; the menu follows.
    std::vector<std::string> after;
    // Item 4 is row 0, "Scatter". Once it is gone the later sets move up one row, which is why row
    // 0 now reads as the renamed set.
    Run({Set('EdSt', 4), Say('Dele'),
         Look([&](LWindow& d) {
             SMenuUtility* m = EdMenu(d, 'EdSt');
             for (SInt32 i = 4; i <= m->GetCount(); ++i) {
                 SString t;
                 m->GetItemText(i, t);
                 after.push_back(StdOfSString(t));
             }
             EXPECT_EQ(m->GetValue(), 1);
         }),
         Say('Okay')},
        2);
    EXPECT_EQ(after, (std::vector<std::string>{"Renamed", "Third", "Set 4"}));
    EXPECT_EQ(row(0), (std::vector<std::string>{"Renamed", "FL1", "FL2", "FL3", "FL4", "FL5", " "}));
}

// ---- sort, columns, histogram style ----

TEST_F(PrefsEditorsTest, SortMenuShowsAndSetsTheCriteria)
{
    PreferencesRecord& r = mApp.OwnRecord();
    // The value-initialised struct leaves the other fields at zero, so a case differs only in the
    // two that decide which menu item is shown.
    auto column = [](SInt16 tab, UInt8 type) {
        SVColumn c{};
        c.tabPosition = tab;
        c.columnType = type;
        return c;
    };
    struct Case {
        const char* name;
        std::vector<SVColumn> criteria;
        SInt32 shown;
    };
    // Items 1 and 2 each stand for a single column with tabPosition 0, of type 1 or type 9. Other
    // criteria, such as the same column with tabPosition 1 or two columns together, show as the
    // custom item 3.
    const Case cases[] = {
        {"name", {column(0, 1)}, 1},
        {"collection time", {column(0, 9)}, 2},
        {"decreasing name", {column(1, 1)}, 3},
        {"two columns", {column(0, 1), column(0, 9)}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        r.WS_SortCriteria.Clear();
        for (const SVColumn& k : c.criteria) r.WS_SortCriteria.InsertItem(r.WS_SortCriteria.GetCount(), k);
        SInt32 shown = 0;
        Run({Look([&](LWindow& d) { shown = d.FindPaneByID('SrtO')->GetValue(); }), Say('Okay')}, 4);
        EXPECT_EQ(shown, c.shown);
        // OK with the custom item keeps the criteria as they were.
        EXPECT_EQ(r.WS_SortCriteria.GetCount(), static_cast<SInt32>(c.criteria.size()));
    }
    for (SInt32 item : {1, 2}) {
        SCOPED_TRACE(item);
        Run({Set('SrtO', item), Say('Okay')}, 4);
        ASSERT_EQ(r.WS_SortCriteria.GetCount(), 1);
        const SVColumn& k = r.WS_SortCriteria[0];
        EXPECT_EQ(k.columnType, item == 1 ? 1 : 9);
        EXPECT_EQ(k.tabPosition, 0);
        EXPECT_EQ(k.columnWidth, 0);
        // The heading is a Pascal string: byte 0 holds its length and the characters start at byte
        // 1.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(k.heading + 1), k.heading[0]),
                  item == 1 ? "Name" : "Collection Time");
    }
    // The custom item only explains itself.
    Run({Set('SrtO', 3), Say('Cncl')}, 4);
    EXPECT_EQ(TheNotificationDouble().notices.size(), 1u);
}

TEST_F(PrefsEditorsTest, WorkspaceColumnsNeedAWorkspace)
{
    // No workspace is on top here, so the button that would copy from one is off and 'NoWS' is
    // shown in place of 'CpWS'. The test with an open workspace checks the opposite state.
    Run({Look([](LWindow& d) {
             EXPECT_FALSE(d.FindPaneByID('Dflt')->IsEnabled());
             EXPECT_FALSE(d.FindPaneByID('CpWS')->IsVisible());
             EXPECT_TRUE(d.FindPaneByID('NoWS')->IsVisible());
         }),
         Say('Cncl')},
        4);
}

// The overlay style is chosen from the legend's line-style menu under the
// pop-up's title: pen widths, fill and dashes, the current ones marked.
TEST_F(PrefsEditorsTest, HistogramStyleMenuIsTheLegendLineStyleMenu)
{
    PreferencesRecord& r = mApp.OwnRecord();
    r.LE_FillHistograms = false;
    r.LE_DefaultOverlayPenWidth = 2;
    r.LE_DefaultOverlayDashLength = 0;
    // Any mark counts here, unlike in MarkedItems, and the item numbers are collected instead of
    // the texts.
    auto marks = [](LWindow& d) {
        MenuRef menu = dynamic_cast<LStdPopupMenu*>(d.FindPaneByID('LnSt'))->GetMacMenuH();
        std::vector<int> items;
        for (SInt16 i = 1; i <= SInt16(CountMenuItems(menu)); ++i) {
            CharParameter mark = 0;
            GetItemMark(menu, i, &mark);
            if (mark != 0) items.push_back(i);
        }
        return items;
    };
    SInt32 count = 0;
    SInt32 shown = 0;
    std::vector<int> before, after;
    // Item 13 is the style menu's item 12: dashes of 3.
    Run({Look([&](LWindow& d) {
             count = dynamic_cast<LStdPopupMenu*>(d.FindPaneByID('LnSt'))->CountMenuItems();
             before = marks(d);
         }),
         Set('LnSt', 13),
         Look([&](LWindow& d) {
             shown = d.FindPaneByID('LnSt')->GetValue();
             after = marks(d);
         }),
         Say('Okay')},
        5);
    // One title item comes before the 13 of the style menu, so item n of that menu is n + 1 here.
    EXPECT_EQ(count, 1 + 13);
    EXPECT_EQ(before, (std::vector<int>{3, 11})) << "pen width 2, solid";
    EXPECT_EQ(shown, 1);
    // Only the dash mark moves, from item 11 to 13. Item 3 stays marked because the pen width is a
    // separate setting.
    EXPECT_EQ(after, (std::vector<int>{3, 13})) << "pen width 2, dashes of 3";
    EXPECT_EQ(r.LE_DefaultOverlayPenWidth, 2);
    EXPECT_EQ(r.LE_DefaultOverlayDashLength, 3);
    EXPECT_FALSE(r.LE_FillHistograms);
}

// ---- with an open workspace ----

TEST_F(PrefsEditorsTest, AnOpenWorkspaceLendsItsNamesColumnsAndSortOrder)
{
    FWorkspace workspace;
    // "FSC-A" occurs in both samples on purpose, to show that the offered names are merged and
    // each appears once: five names give four.
    const std::vector<std::vector<std::string>> parameters = {{"FSC-A", "SSC-A", "CD4"}, {"FSC-A", "CD8"}};
    for (size_t k = 0; k < parameters.size(); ++k) {
        // 'OPERATOR' exists only in the first sample and 'TUBE' only in the second, so the
        // picker's lists tell which sample is shown. $BYTEORD is in both and must not be listed.
        wssample::HeaderKeywords keywords = {{k == 0 ? "OPERATOR" : "TUBE", "x"}, {"$BYTEORD", "1,2,3,4"}};
        for (size_t p = 0; p < parameters[k].size(); ++p)
            keywords.emplace_back("$P" + std::to_string(p + 1) + "N", parameters[k][p]);
        FSample* sample = wssample::AddBareSample(workspace, ("S" + std::to_string(k)).c_str(), keywords);
        // Set by hand to agree with the number of $PnN keywords added above.
        sample->GetInfo().parameterCount = static_cast<SInt16>(parameters[k].size());
    }
    TSArray<SVColumn>* criteria = nullptr;
    // The pointer leads to the workspace's own criteria, so the changes below are what the dialog
    // copies when 'Dflt' is pressed.
    workspace.GetSampleComparisonCriteria(criteria, false);
    criteria->Clear();
    SVColumn time{};
    time.columnType = 9;
    criteria->InsertItem(0, time);
    TheWorkspaceWindowDouble().top = &workspace;

    PreferencesRecord& r = mApp.OwnRecord();
    r.WS_SortCriteria.Clear();
    // A block of 16 bytes serves as the old column data. The check for a larger size at the end
    // then proves that it was replaced.
    r.WS_ColumnInformation.Reset(NewHandle(16));
    r.LE_LegendColumns.Clear();
    std::vector<std::string> offered;
    std::vector<std::string> choices;
    std::vector<std::string> firstSampleKeys, secondSampleKeys;
    SInt32 sortShown = 0;
    const std::vector<EdStep> steps = {Look([](LWindow& d) {
             EXPECT_TRUE(d.FindPaneByID('Dflt')->IsEnabled());
             EXPECT_FALSE(d.FindPaneByID('NoWS')->IsVisible());
             EXPECT_TRUE(d.FindPaneByID('CpWS')->IsVisible());
         }),
         Say('Dflt'), Look([&](LWindow& d) { sortShown = d.FindPaneByID('SrtO')->GetValue(); }),
         // The floating-point options offer the names to keep linear...
         Say('32Bt'),
         Look([&](LWindow& d) {
             SMenuUtility* m = EdMenu(d, 'AddL');
             for (SInt32 i = 1; i <= m->GetCount(); ++i) {
                 SString t;
                 m->GetItemText(i, t);
                 offered.push_back(StdOfSString(t));
             }
             // Written without a closing CR, so that the insertion has to add one before the new
             // name as well as after it. Item 3 is the second name, the title being item 1, which
             // gives "Time", "SSC-A" and an empty last line.
             EdSetText(d, 'Edit', "Time");
         }),
         Set('AddL', 3),
         Look([](LWindow& d) {
             EXPECT_EQ(EdText(d, 'Edit'), "Time\rSSC-A\r");
             EXPECT_EQ(d.FindPaneByID('AddL')->GetValue(), 1);
         }),
         Say('Okay'),
         // ...and the graph-set table offers them as choices.
         Set('EdSt', 2),
         Look([&](LWindow& d) {
             choices = EdList(dynamic_cast<EditRowTableView*>(d.FindPaneByID('GSet'))->GetMenuStringsArray());
         }),
         Say('Canc'),
         // Keywords come from the picker: cancelled adds none; the second
         // sample's keyword chosen is added once.
         Choose('LgIt', 3), Say('Cncl'), Choose('LgIt', 3),
         Look([&](LWindow& d) {
             auto* keys = dynamic_cast<RowTableView*>(d.FindPaneByID('Keys'));
             ASSERT_NE(keys, nullptr);
             firstSampleKeys = TableColumn(*keys);
             EXPECT_FALSE(d.FindPaneByID('Okay')->IsEnabled());   // nothing chosen yet
             // Switching the sample refills the key table, so the new keys are read in the next
             // step.
             d.FindPaneByID('Samp')->SetValue(2);
         }),
         Look([&](LWindow& d) {
             auto* keys = dynamic_cast<RowTableView*>(d.FindPaneByID('Keys'));
             secondSampleKeys = TableColumn(*keys);
             for (SInt32 row = 0; row < keys->GetNRows(); ++row)
                 if (StdOfSString(*keys->GetCell(row, 0)) == "TUBE") keys->SetRowSelected(row, true, false);
             EXPECT_TRUE(d.WriteImagePNG((ScreenshotDir() / "keyword-picker.png").string().c_str()));
         }),
         Say('Okay'), Say('Okay')};
    for (const EdStep& step : steps) StDialogHandler::PrepareAnswer(step);
    // Built here rather than through Run because the dialog's working copy is examined after the
    // loop has ended. It opens on panel 4, yet the steps reach controls belonging to other panels
    // too.
    QyntelPrefsDlog dialog(mApp, false, SString("Title"), 4);
    EXPECT_TRUE(dialog.DlogLoop());

    EXPECT_EQ(offered, (std::vector<std::string>{"Add a Parameter Name", "FSC-A", "SSC-A", "CD4", "CD8"}));
    EXPECT_EQ(choices, (std::vector<std::string>{"FSC-A", "SSC-A", "CD4", "CD8"}));
    EXPECT_EQ(sortShown, 2);   // the workspace sorts by collection time
    ASSERT_EQ(r.WS_SortCriteria.GetCount(), 1);
    EXPECT_EQ(r.WS_SortCriteria[0].columnType, 9);
    // The old columns made way for the workspace's own column records.
    ASSERT_NE(workspace.GetColumnManager(), nullptr);
    // GetColumnInfo hands over a handle that this test has to dispose of, as is done below.
    // `taken` still belongs to the dialog's record and must not be disposed of here.
    Handle own = reinterpret_cast<Handle>(workspace.GetColumnManager()->GetColumnInfo());
    Handle taken = dialog.WorkingCopy().OwnRecord().WS_ColumnInformation.Get();
    ASSERT_NE(taken, nullptr);
    ASSERT_EQ(GetHandleSize(taken), GetHandleSize(own));
    EXPECT_EQ(GetHandleSize(taken) % static_cast<Size>(sizeof(SVColumn)), 0);
    EXPECT_GT(GetHandleSize(taken), 16);
    EXPECT_EQ(std::memcmp(*taken, *own, static_cast<size_t>(GetHandleSize(own))), 0);
    DisposeHandle(own);
    // The empty last entry comes from the CR that the inserted name left at the end of the text.
    EXPECT_EQ(EdList(r.DT_32BitKeepAsLinear), (std::vector<std::string>{"Time", "SSC-A", ""}));
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
    EXPECT_NE(std::find(firstSampleKeys.begin(), firstSampleKeys.end(), "OPERATOR"), firstSampleKeys.end());
    EXPECT_EQ(std::find(secondSampleKeys.begin(), secondSampleKeys.end(), "OPERATOR"), secondSampleKeys.end());
    EXPECT_EQ(std::find(firstSampleKeys.begin(), firstSampleKeys.end(), "$BYTEORD"), firstSampleKeys.end());
    // The list began empty and the first picker was cancelled, so a single entry shows that the
    // cancel added nothing and that the second pick was stored once, behind its "Keyword: "
    // prefix.
    EXPECT_EQ(EdList(r.LE_LegendColumns), (std::vector<std::string>{"Keyword: TUBE"}));
    // The double holds a plain pointer to the local workspace, so it is cleared before the
    // workspace goes out of scope.
    TheWorkspaceWindowDouble().top = nullptr;
}

}  // namespace
