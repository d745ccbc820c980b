// The layout editor's window: opened by the workspace's Layout Editor
// command, showing the selected layout; the list's clicks and the add and
// remove buttons held back while the page computes.
#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/LBevelButton.h"
#include "Platform/PowerPlant/LEventDispatcher.h"
#include "Platform/PowerPlant/LMenuBar.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/ObjectDrawing/ObRect.h"
#include "SClass/SRecListWindow/SRecListWindow.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutEditor.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutListBox.h"
#include "Source/Documents/LayoutEditor/FLayout/FLayoutStream.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutView.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Tests/Source/LayoutEditor/LayoutEditorWindowFixture.h"
#include "Tests/Support/FrameworkWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using layouteditorwindow::UlClickRow;

class LayoutEditorWindowTest : public layouteditorwindow::LayoutEditorWorkspaceTest {
protected:
    void SetUp() override
    {
        LayoutEditorWorkspaceTest::SetUp();
        workspace->SetDescriptor(SString("Study 7.qn"));
        for (const char* name : {"Overview", "Details"}) AddLayout(name);
        editor->SetSelected(1);  // "Overview" (rows are sorted)
    }
};

TEST_F(LayoutEditorWindowTest, TheWorkspaceCommandOpensTheEditorWindow)
{
    EXPECT_EQ(editor->GetEditorWindow(), nullptr);
    ASSERT_TRUE(editor->EnsureWindows());
    ASSERT_TRUE(workspace->ObeyCommand(2027, nullptr));
    SRecListWindow* window = editor->GetEditorWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->IsVisible());
    Str255 title;
    window->GetDescriptor(title);
    EXPECT_EQ(PStr(title), "Study 7 - Layout Editor");
    ASSERT_NE(editor->GetLayoutView(), nullptr);
    EXPECT_NE(dynamic_cast<FLayoutListBox*>(window->FindPaneByID(1)), nullptr);
    // A layout read from XML without a magnification is shown at 100 %.
    auto* magnification = dynamic_cast<LBevelButton*>(window->FindPaneByID('PMag'));
    ASSERT_NE(magnification, nullptr);
    EXPECT_EQ(magnification->GetCurrentMenuItem(), 4);
    editor->ObeyCommand('smlr', nullptr);
    EXPECT_EQ(magnification->GetCurrentMenuItem(), 5);
    editor->ObeyCommand('bigr', nullptr);
    editor->ObeyCommand('bigr', nullptr);
    EXPECT_EQ(magnification->GetCurrentMenuItem(), 3);
    EXPECT_TRUE(window->WriteImagePNG((ScreenshotDir() / "layout-editor.png").string().c_str()));
}

// The magnification button reaches the editor by one way only: the window
// passes its choices on as commands, so the editor does not listen as well.
// One choice of an item, or one step bigger or smaller, changes the
// magnification once.
TEST_F(LayoutEditorWindowTest, OneMagnificationChoiceOrStepChangesItOnce)
{
    ASSERT_TRUE(workspace->ObeyCommand(2027, nullptr));
    SRecListWindow* window = editor->GetEditorWindow();
    ASSERT_NE(window, nullptr);
    auto* magnification = dynamic_cast<LBevelButton*>(window->FindPaneByID('PMag'));
    ASSERT_NE(magnification, nullptr);
    FLayoutView* view = editor->GetLayoutView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(int(magnification->HasListener(window)) + int(magnification->HasListener(editor)), 1);
    // The window built a second time keeps one way.
    ASSERT_TRUE(editor->EnsureWindows());
    EXPECT_EQ(int(magnification->HasListener(window)) + int(magnification->HasListener(editor)), 1);

    const float factors[] = {4.0f, 2.0f, 1.5f, 1.0f, 0.75f, 0.6667f, 0.5f, 0.3333f, 0.25f, 0.125f};
    const struct {
        SInt16 start;
        CommandT step;  // 0: the item is chosen on the button
        SInt16 item;
    } cases[] = {
        {4, 0, 2},      {2, 0, 9},      {9, 0, 10},     {4, 'bigr', 3},  {3, 'bigr', 2}, {2, 'bigr', 1},
        {1, 'bigr', 1}, {4, 'smlr', 5}, {5, 'smlr', 6}, {9, 'smlr', 10}, {10, 'smlr', 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " " << c.step << " " << c.item);
        magnification->SetCurrentMenuItem(c.start);
        ASSERT_EQ(magnification->GetCurrentMenuItem(), c.start);
        ASSERT_FLOAT_EQ(view->GetMagnification(), factors[c.start - 1]);
        if (c.step == 0) {
            // As a choice from the button's menu: the item becomes current and is broadcast.
            magnification->SetCurrentMenuItem(c.item);
        } else {
            editor->ObeyCommand(c.step, nullptr);
        }
        EXPECT_EQ(magnification->GetCurrentMenuItem(), c.item);
        EXPECT_FLOAT_EQ(view->GetMagnification(), factors[c.item - 1]);
    }
}

TEST_F(LayoutEditorWindowTest, MagnificationLevelsAreChosenByPercent)
{
    ASSERT_TRUE(workspace->ObeyCommand(2027, nullptr));
    auto* magnification = dynamic_cast<LBevelButton*>(editor->GetEditorWindow()->FindPaneByID('PMag'));
    ASSERT_NE(magnification, nullptr);
    const struct {
        SInt32 percent;
        SInt16 item;
    } cases[] = {{400, 1}, {1000, 1}, {100, 4}, {101, 3}, {99, 4}, {67, 6}, {50, 7}, {13, 10}, {1, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.percent);
        SInt32 percent = c.percent;
        editor->ChangeMagnification('SetM', &percent);
        EXPECT_EQ(magnification->GetCurrentMenuItem(), c.item);
    }
}

// Dragging a page corner reads the page back before anything stores it: the
// row shown must hold the new page, not handles given back already.
TEST_F(LayoutEditorWindowTest, AResizedPageIsHeldByItsRowBeforeAndAfterSwitching)
{
    ASSERT_TRUE(workspace->ObeyCommand(2027, nullptr));
    FLayoutView* view = editor->GetLayoutView();
    ASSERT_NE(view, nullptr);
    const SInt32 row = editor->FirstSelectedRow();
    ASSERT_GE(row, 0);
    float width = 0, height = 0;
    view->GetScaledPageSize(width, height);
    view->SetScaledPageSize(width / 2, height / 2);
    LayoutInfoRec shown{};
    view->GetLayoutInfo(shown);
    const auto storedSize = [&]() {
        DataListElement stored{};
        editor->GetRecord(row, stored);
        LayoutInfoRec info{};
        FLayoutStream::LayoutInfoPeek(stored.payload, info);
        return std::make_pair(info.singlePageBodyWidth, info.singlePageBodyHeight);
    };
    const auto expected = std::make_pair(shown.singlePageBodyWidth, shown.singlePageBodyHeight);
    EXPECT_EQ(storedSize(), expected);
    UlClickRow(editor, 1 - row);
    EXPECT_EQ(storedSize(), expected);
    UlClickRow(editor, row);
    view->GetLayoutInfo(shown);
    EXPECT_EQ(std::make_pair(shown.singlePageBodyWidth, shown.singlePageBodyHeight), expected);
}

TEST_F(LayoutEditorWindowTest, NewAndDuplicateButtonsAddLayouts)
{
    ASSERT_TRUE(editor->EnsureWindows());
    editor->Show();
    editor->ObeyCommand(SRecListDocument::cmd_AddRecord, nullptr);
    EXPECT_EQ(editor->CountVisibleElements(), 3);
    editor->ObeyCommand(SRecListDocument::cmd_DuplicateRecord, nullptr);
    EXPECT_EQ(editor->CountVisibleElements(), 4);
    EXPECT_TRUE(workspace->IsModified());
    // Removing asks first; "Cancel" keeps the layout.
    TheNotificationDouble().confirmAnswers.Push('Canc');
    editor->ObeyCommand(SRecListDocument::cmd_RemoveRecords, nullptr);
    EXPECT_EQ(editor->CountVisibleElements(), 4);
}

TEST_F(LayoutEditorWindowTest, ANewLayoutFollowsTheWorkspaceAndADuplicateKeepsItsPagesOwnSettings)
{
    const struct {
        const char* name;
        CommandT command;
        bool ownSettingKept;
    } cases[] = {
        {"new", SRecListDocument::cmd_AddRecord, false},
        {"duplicate", SRecListDocument::cmd_DuplicateRecord, true},
    };
    ASSERT_TRUE(editor->EnsureWindows());
    editor->Show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FLayoutView* view = editor->GetLayoutView();
        ASSERT_NE(view, nullptr);
        GenericPreferences* prefs = view->GetPreferences();
        ASSERT_NE(prefs, nullptr);
        // The page shown has a setting of its own.
        prefs->SetPreferenceSource(LE_DontShowAnnotation)->LE_DontShowAnnotation = true;
        const SInt32 before = editor->CountVisibleElements();
        editor->ObeyCommand(c.command, nullptr);
        ASSERT_EQ(editor->CountVisibleElements(), before + 1);
        EXPECT_EQ(prefs->DefinesPreference(LE_DontShowAnnotation), c.ownSettingKept);
    }
}

TEST_F(LayoutEditorWindowTest, AHeldBackClickSelectsItsRowWhenTheTaskRuns)
{
    ASSERT_TRUE(editor->EnsureWindows());
    editor->Show();
    auto* list = dynamic_cast<FLayoutListBox*>(editor->GetEditorWindow()->FindPaneByID(1));
    ASSERT_NE(list, nullptr);
    editor->SelectNone();
    editor->SetSelected(1);
    // What the list does while the page computes: placeholders forced, the
    // click queued for later.
    editor->ForcePlaceHolders(true);
    const LayoutListClick click{0, 1, 0};
    Handle data = NewHandle(sizeof click);
    std::memcpy(*data, &click, sizeof click);
    editor->PostEditorTask(kLayoutTaskViewClick, data);
    EXPECT_TRUE(editor->TestSelected(1)) << "unchanged until the task runs";
    gTaskManager->DoTasks(false);
    EXPECT_TRUE(editor->TestSelected(0));
    EXPECT_FALSE(editor->TestSelected(1));
    EXPECT_FALSE(editor->GetForcePlaceholders());
}

TEST_F(LayoutEditorWindowTest, ToolButtonsChooseTheToolAndExactlyOneStaysOn)
{
    ASSERT_TRUE(editor->EnsureWindows());
    editor->Show();
    FLayoutView* view = editor->GetLayoutView();
    ASSERT_NE(view, nullptr);
    LWindow* window = editor->GetEditorWindow();
    const PaneIDT tools[] = {'Tarw', 'Trct', 'Tlin', 'Ttxt', 'TTbl'};
    auto button = [&](PaneIDT id) { return dynamic_cast<LBevelButton*>(window->FindPaneByID(id)); };
    for (PaneIDT id : tools) ASSERT_NE(button(id), nullptr);
    auto onCount = [&] {
        int n = 0;
        for (PaneIDT id : tools) n += button(id)->GetValue() != 0 ? 1 : 0;
        return n;
    };
    // Clicking a button flips it on; the others go off.
    for (PaneIDT id : {PaneIDT('Trct'), PaneIDT('Ttxt'), PaneIDT('Tarw')}) {
        button(id)->SetValue(1);
        EXPECT_EQ(view->GetTool(), UInt32(id));
        EXPECT_EQ(onCount(), 1);
        EXPECT_EQ(button(id)->GetValue(), 1);
    }
    // Clicking the button already on leaves its tool chosen and shown.
    button('Tarw')->SetValue(0);
    EXPECT_EQ(view->GetTool(), UInt32('Tarw'));
    EXPECT_EQ(button('Tarw')->GetValue(), 1);
    // A tool set by the page (after drawing a shape) shows in the buttons.
    view->SetTool('Tlin');
    EXPECT_EQ(button('Tlin')->GetValue(), 1);
    EXPECT_EQ(onCount(), 1);
    // The page-break and page-setup menus are there for the page's commands.
    EXPECT_NE(button('PBrk'), nullptr);
    EXPECT_NE(button('PgSt'), nullptr);
}


TEST_F(LayoutEditorWindowTest, PasteKeyOutsideThePagePutsWhatWasCopiedOntoThePage)
{
    ASSERT_TRUE(editor->EnsureWindows());
    editor->Show();
    LMenuBar bar(128);
    FLayoutView* view = editor->GetLayoutView();
    SRecListWindow* window = editor->GetEditorWindow();
    ASSERT_TRUE(view != nullptr && window != nullptr);
    auto* rect = new ObRectangle();
    rect->SetBounds(Rect{10, 20, 50, 80});
    view->AddDrawObject(rect);
    view->UnselectAll();
    view->SelectObject(rect);
    view->CopyToScrap();
    view->UnselectAll();
    const ArrayIndexT before = view->Objects().Count();

    // The layout list has the keys, as after a click on a layout's name.
    window->Select();
    auto* list = dynamic_cast<LCommander*>(window->FindPaneByID(1));
    ASSERT_NE(list, nullptr);
    LCommander::SwitchTarget(list);
    ASSERT_EQ(LCommander::GetTarget(), list);
    TheNotificationDouble().Reset();
    // The key as the loop gets it from the window.
    EventRecord key{};
    key.what = keyDown;
    key.message = 'v';
    key.modifiers = cmdKey;
    EventPumpService::Get().Post(key);
    LEventDispatcher::ProcessNextEvent(0);
    EXPECT_EQ(view->Objects().Count(), before + 1) << "nothing arrived on the page";
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
}

// ---- a layout whose page cannot be read ---------------------------------------------------------

std::string UlBig32(UInt32 v)
{
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
}

// One packed layout record (type 51, no flags, no log).
std::string UlRecord(const std::string& name, const std::string& page)
{
    std::string body("\0\x33\0\0", 4);
    body += name + '\t' + UlBig32(static_cast<UInt32>(page.size())) + page + UlBig32(0xFFFFFFFF);
    return UlBig32(static_cast<UInt32>(body.size())) + body;
}

std::string UlTakeBytes(Handle h)
{
    std::string s(*h, static_cast<size_t>(GetHandleSize(h)));
    DisposeHandle(h);
    return s;
}


// The page bytes of each record of a packed list, by name.
std::vector<std::pair<std::string, std::string>> UlPages(const std::string& list)
{
    auto big32 = [&](size_t at) {
        return static_cast<UInt32>(static_cast<UInt8>(list[at]) << 24 | static_cast<UInt8>(list[at + 1]) << 16 |
                                   static_cast<UInt8>(list[at + 2]) << 8 | static_cast<UInt8>(list[at + 3]));
    };
    std::vector<std::pair<std::string, std::string>> pages;
    for (size_t at = 4; at + 8 <= list.size();) {
        const size_t end = at + 4 + big32(at);
        const size_t tab = list.find('\t', at + 8);
        if (end > list.size() || tab == std::string::npos || tab + 5 > end) break;
        const UInt32 size = big32(tab + 1);
        pages.emplace_back(list.substr(at + 8, tab - at - 8),
                           size == 0xFFFFFFFF ? std::string() : list.substr(tab + 5, size));
        at = end;
    }
    return pages;
}

TEST_F(LayoutEditorWindowTest, AnUnreadablePageKeepsItsStoredBytesThroughSwitchingSavingDuplicatingAndDeleting)
{
    GenericPreferences prefs;
    LayoutInfoRec info{};
    QyntelPrefsObject::DefaultLayoutInfo(info);
    std::string readable;
    {
        FLayoutStream out(prefs, info, workspace.get());
        readable = UlTakeBytes(out.DetachDataHandle());
    }
    // An item of a kind nobody makes ends the page.
    const std::string broken = readable + "Zzz?" + std::string(40, '\x01');
    const std::string records = UlRecord("Broken", broken) + UlRecord("Good", readable);
    auto other = std::make_unique<FWorkspace>();
    FLayoutEditor* le = other->GetLayoutEditor();
    const std::string list = UlBig32(static_cast<UInt32>(records.size())) + records;
    Handle h = NewHandle(static_cast<Size>(list.size()));
    std::memcpy(*h, list.data(), list.size());
    le->SetData(h);
    DisposeHandle(h);
    ASSERT_EQ(le->CountVisibleElements(), 2);

    ASSERT_TRUE(le->EnsureWindows());
    le->Show();
    TheNotificationDouble().Reset();
    UlClickRow(le, 0);
    ASSERT_TRUE(le->TestSelected(0));
    ASSERT_NE(le->GetLayoutView(), nullptr);
    EXPECT_TRUE(le->GetLayoutView()->IsPageUnreadable());
    EXPECT_EQ(TheNotificationDouble().notices.size(), 1u);
    using Pages = std::vector<std::pair<std::string, std::string>>;
    const Pages both{{"Broken", broken}, {"Good", readable}};
    // Each step updates the record shown more than once.
    EXPECT_EQ(UlPages(UlTakeBytes(le->GetData())), both);
    EXPECT_EQ(UlPages(UlTakeBytes(le->GetData())), both);
    UlClickRow(le, 1);
    EXPECT_FALSE(le->GetLayoutView()->IsPageUnreadable());
    UlClickRow(le, 0);
    // The page shown in between is written anew; the unreadable one is not.
    const Pages after = UlPages(UlTakeBytes(le->GetData()));
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0], both[0]);
    CommonHandleStream saved;
    le->Write(saved);
    saved.SetMarker(0, streamFrom_Start);
    saved.SetVersion(125);
    FLayoutEditor reopened;
    reopened.Read(saved);
    EXPECT_EQ(UlPages(UlTakeBytes(reopened.GetData())), after);

    // A duplicate carries its own copy of the items (its record starts from
    // the defaults, as every new layout's does); removing the original leaves
    // the copy whole.
    le->ObeyCommand(SRecListDocument::cmd_DuplicateRecord, nullptr);
    ASSERT_EQ(le->CountVisibleElements(), 3);
    const Pages three = UlPages(UlTakeBytes(le->GetData()));
    ASSERT_EQ(three.size(), 3u);
    const size_t items = 8 + 692;
    for (const auto& [name, page] : three) {
        if (name == "Good") continue;
        ASSERT_EQ(page.size(), broken.size()) << name;
        EXPECT_EQ(page.substr(items), broken.substr(items)) << name;
    }
    UlClickRow(le, 0);
    ASSERT_TRUE(le->TestSelected(0));
    TheNotificationDouble().confirmAnswers.Push(UInt32('Conf'));
    le->ObeyCommand(SRecListDocument::cmd_RemoveRecords, nullptr);
    const Pages left = UlPages(UlTakeBytes(le->GetData()));
    ASSERT_EQ(left.size(), 2u);
    EXPECT_NE(left[0].first, "Broken");
    ASSERT_EQ(left[0].second.size(), broken.size());
    EXPECT_EQ(left[0].second.substr(items), broken.substr(items));
    EXPECT_EQ(left[1], after[1]);
    other.reset();
}

}  // namespace

namespace {

// Files and pictures dropped from other programs wait for their drag to end;
// until the wait is over the workspace may not close, so no drop is lost.
TEST_F(LayoutEditorWindowTest, AWaitingDropKeepsTheWorkspaceOpenUntilItIsBuilt)
{
    TheNotificationDouble().Reset();
    auto* later = new LayoutEditorDelay(editor, 1);
    auto* now = new LayoutEditorDelay(editor, 0);
    EXPECT_FALSE(workspace->AttemptQuitSelf(kSaveOptionNo));
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_EQ(TheNotificationDouble().notices[0].message,
              "You must wait until all tasks are finished before you can close a workspace window.");
    const EventRecord idle{};
    const SInt32 waiting = StImportantTask::Count();
    now->SpendTime(idle);  // due: builds the queue and goes
    EXPECT_EQ(StImportantTask::Count(), waiting - 1);
    later->SpendTime(idle);  // not yet due: stays
    EXPECT_EQ(StImportantTask::Count(), waiting - 1);
    EXPECT_FALSE(workspace->AttemptQuitSelf(kSaveOptionNo));
    delete later;
    EXPECT_TRUE(workspace->AttemptQuitSelf(kSaveOptionNo));
}

}  // namespace
