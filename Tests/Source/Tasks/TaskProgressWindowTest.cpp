/*
 * Drives the real progress window with a tick clock that stands still until a test moves it, and
 * checks its captions, show and hide delays, position, buttons and layout checks. The fixture
 * installs fresh preferences and creates the window, which registers itself as the progress
 * service; a task manager made after that picks it up from there. Tests either call the window
 * directly and give it idle passes, or run a ticking task through the manager so that requests,
 * events and clicks travel the whole path. Globals changed on the way are put back before the next
 * test.
 */
#include "Source/UI/Tasks/TaskProgressWindow.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/LPeriodical.h"
#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/LEventDispatcher.h"
#include "Platform/PowerPlant/LProgressBar.h"
#include "Platform/PowerPlant/LStdControl.h"
#include "Platform/PowerPlant/URegistrar.h"
#include "Platform/PowerPlant/UReanimator.h"
#include "Platform/PowerPlant/UScreens.h"
#include "Platform/QuickDraw/QDOffscreen.h"
#include "SClass/MemoryMgmt/SMemoryManager.h"
#include "SClass/Utilities/SAnimationCursor.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Tests/Support/FrameworkWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

// The descriptor is a Pascal string: s[0] holds the length and the characters start at s[1], so
// "Idle." is a 5 followed by five bytes. Passing the length explicitly avoids any need for a
// terminating zero.
std::string Text(const LPane* inPane)
{
    Str255 s;
    inPane->GetDescriptor(s);
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

// The pair 9999 and 10000 pins the point where the text switches to thousands. From there the
// remainder is cut off, not rounded: 12345 gives 12K and 999999 gives 999K.
TEST(TaskProgressTexts, CountsAndMemory)
{
    const struct {
        SInt32 tasks;
        const char* text;
    } counts[] = {{0, "0"}, {9999, "9999"}, {10000, "10K"}, {12345, "12K"}, {999999, "999K"}};
    for (const auto& c : counts) EXPECT_EQ(TaskCountText(c.tasks), c.text) << c.tasks;
    // Units are decimal and truncated: 999 bytes are 0 Kb, and 999999 is still 999 Kb, one byte
    // short of 1 Mb. The last value does not fit in 32 bits, so it also catches a byte count
    // narrowed on the way.
    const struct {
        UInt64 bytes;
        const char* text;
    } memory[] = {{0, "0 Kb"}, {999, "0 Kb"}, {999999, "999 Kb"}, {1000000, "1 Mb"},
                  {5432100000ull, "5432 Mb"}};
    for (const auto& m : memory) EXPECT_EQ(MemoryInUseText(m.bytes), m.text) << m.bytes;
}

// The real window over the Qt pump, with a clock the test moves.
class TaskProgressWindowTest : public QtWindowsTest {
protected:
    // The clock is fixed and the preferences are in place before the window is created, so
    // creation and the delays that follow start from a known tick, 6000, which is 100 seconds at
    // 60 ticks each.
    void SetUp() override
    {
        QtWindowsTest::SetUp();
        Pump().FixTicks(6000);
        // The double outlives a single test, so reports left by an earlier one would upset the
        // checks on their number and content.
        TheFailedCheckDouble().reports.clear();
        mPrefs = std::make_unique<GenericPreferences>();
        gPrefsMgr = mPrefs.get();
        window = CreateTaskProgressWindow(nullptr);
    }
    // Deleting a null manager does nothing, which covers tests that made none. The preferences
    // pointer is cleared only after the base class has torn down, so anything destroyed there can
    // still read it. The double goes back in last because creating the window had replaced it as
    // the service.
    void TearDown() override
    {
        delete manager;
        Pump().ReleaseTicks();
        QtWindowsTest::TearDown();
        gPrefsMgr = nullptr;
        TaskProgressWindowService::Install(&TheTaskProgressWindowDouble());
    }
    // Makes one idle pass after the whole jump, not one per second: 5 moves the clock 300 ticks
    // and calls SpendTime once. With 0 the clock stays put and the window just gets its idle pass,
    // which is enough to refresh the memory caption.
    void AdvanceSeconds(UInt32 s)
    {
        Pump().AdvanceTicks(s * 60);
        EventRecord e{};
        window->SpendTime(e);
    }
    // Gives null if the pane found is not an LStdButton, so the id has to name a button in the
    // layout.
    LStdButton* Button(PaneIDT id) { return dynamic_cast<LStdButton*>(window->FindPaneByID(id)); }

    std::unique_ptr<GenericPreferences> mPrefs;
    // Not deleted by this fixture's own TearDown. A test that deletes it must null or replace the
    // pointer, as AdvanceSeconds and Button go through it.
    TaskProgressWindow* window = nullptr;
    // Owned by the fixture and deleted in TearDown; stays null in tests that need no queue.
    TaskManager* manager = nullptr;
};

TEST_F(TaskProgressWindowTest, CreatedHiddenWithButtonsOffAndInstalledAsTheService)
{
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(&TaskProgressWindowService::Get(), window);
    EXPECT_FALSE(window->IsVisible());
    EXPECT_FALSE(window->AllowBeTarget());
    EXPECT_FALSE(Button('Stop')->IsEnabled());
    EXPECT_FALSE(Button('Paus')->IsEnabled());
    EXPECT_TRUE(window->IsIdling());
    // The task manager made afterwards reports to it; the window's death
    // leaves neither pointing at it.
    manager = new TaskManager;
    EXPECT_EQ(manager->GetProgressWindow(), window);
    delete window;
    window = nullptr;
    EXPECT_EQ(manager->GetProgressWindow(), nullptr);
    EXPECT_NE(&TaskProgressWindowService::Get(), static_cast<ITaskProgressWindow*>(nullptr));
}

TEST_F(TaskProgressWindowTest, ShowsOnlyAfterTheDelayAndHidesTwoSecondsAfterTheWork)
{
    // A run shorter than the delay never shows the window.
    window->ShowSoon(2);
    AdvanceSeconds(1);
    EXPECT_FALSE(window->IsVisible());
    // Drops the pending request as well: the next second brings the total to the two asked for,
    // and the window must still stay hidden.
    window->ResetAndHide();
    AdvanceSeconds(1);
    EXPECT_FALSE(window->IsVisible());
    EXPECT_FALSE(window->IsChangePending());
    EXPECT_EQ(Text(window->FindPaneByID('Titl')), "Idle.");

    // A longer one shows after two seconds...
    window->ShowSoon(2);
    AdvanceSeconds(1);
    EXPECT_FALSE(window->IsVisible());
    AdvanceSeconds(1);
    EXPECT_TRUE(window->IsVisible());
    // ...stays two seconds after the end, and a new task in that time
    // keeps it on screen.
    window->HideSoon();
    AdvanceSeconds(1);
    EXPECT_TRUE(window->IsVisible());
    // Cancels the hide under way. The five seconds that follow are well past its two-second limit,
    // so a hide left pending would show up here.
    window->ShowSoon(2);
    AdvanceSeconds(5);
    EXPECT_TRUE(window->IsVisible());
    window->HideSoon();
    AdvanceSeconds(1);
    EXPECT_TRUE(window->IsVisible());
    AdvanceSeconds(1);
    EXPECT_FALSE(window->IsVisible());

    // No delay: at once.
    window->ShowSoon(0);
    EXPECT_TRUE(window->IsVisible());
    EXPECT_FALSE(window->IsChangePending());
}

TEST_F(TaskProgressWindowTest, ShowingAndHidingLeavesTheDocumentInFrontAndTarget)
{
    // A document window made before the progress window lies behind it.
    delete window;
    auto* document = dynamic_cast<LWindow*>(UReanimator::ReadObjectsFromText("PPob 1\n'wind' title=\"Doc\""));
    ASSERT_NE(document, nullptr);
    document->Show();
    document->Select();
    window = CreateTaskProgressWindow(nullptr);
    // The window list and FrontWindow differ on purpose: the progress window heads the list, yet
    // FrontWindow must go on naming the document, even while the progress window is visible.
    ASSERT_EQ(LWindow::WindowList().front(), window);
    window->ShowSoon(0);
    EXPECT_EQ(LWindow::FrontWindow(), document);
    EXPECT_TRUE(document->IsTarget());
    window->HideSoon();
    AdvanceSeconds(2);
    EXPECT_FALSE(window->IsVisible());
    EXPECT_EQ(LWindow::FrontWindow(), document);
    EXPECT_TRUE(document->IsTarget());
    EXPECT_TRUE(document->IsActive());
}

TEST_F(TaskProgressWindowTest, CloseBoxHidesForLaterRunsUntilThePreferenceSwitchesBack)
{
    window->ShowSoon(0);
    ASSERT_TRUE(window->IsVisible());
    window->AttemptClose();
    EXPECT_FALSE(window->IsVisible());
    EXPECT_TRUE(gPrefsMgr->fDontShowTaskWindow);
    EXPECT_EQ(LWindow::WindowList().size(), 1u);  // hidden, not closed
    // Both kinds of request, immediate and delayed, must be ignored while the preference is set;
    // three seconds outlast the delay of the second.
    window->ShowSoon(0);
    window->ShowSoon(2);
    AdvanceSeconds(3);
    EXPECT_FALSE(window->IsVisible());

    manager = new TaskManager;
    // No ShowSoon follows, so switching the preference must by itself bring the window up.
    gPrefsMgr->SetShowTasks(true);
    EXPECT_FALSE(gPrefsMgr->fDontShowTaskWindow);
    EXPECT_TRUE(window->IsVisible());
}

TEST_F(TaskProgressWindowTest, BarTitleCountAndMemoryCaptions)
{
    auto* bar = dynamic_cast<LProgressBar*>(window->FindPaneByID('PBar'));
    // The bar takes a fraction and scales it to its range of 1000, so 0.4 becomes 400.
    window->SetBar(0.4f);
    EXPECT_EQ(bar->GetValue(), 400);
    window->SetBar(0);  // does not move the bar
    EXPECT_EQ(bar->GetValue(), 400);
    window->SetBar(1.0f);
    EXPECT_EQ(bar->GetValue(), 1000);

    window->SetBarberPole(true);
    EXPECT_TRUE(bar->IsIndeterminate());
    EXPECT_TRUE(window->IsBarberPole());
    window->ResetAndHide();  // with the pole on it only stops the pole
    EXPECT_FALSE(bar->IsIndeterminate());
    EXPECT_FALSE(window->IsBarberPole());

    window->SetTitle(std::string("Calculating \xC9"));
    EXPECT_EQ(window->GetTitle(), "Calculating \xC9");
    EXPECT_EQ(Text(window->FindPaneByID('Titl')), "Calculating \xC9");
    // Titles are limited to the 255 characters a Pascal string can hold, so 45 of the 300 are
    // lost. This title stays in place for the cursor check at the end.
    window->SetTitle(std::string(300, 'x'));
    EXPECT_EQ(window->GetTitle().size(), 255u);

    window->SetTasksRemaining(12345);
    EXPECT_EQ(Text(window->FindPaneByID('Tsk#')), "12K");
    window->SetTasksRemaining(1);
    window->IncrementTaskCounter();
    window->IncrementTaskCounter();
    window->DecrementTaskCounter();
    EXPECT_EQ(window->GetTasksRemaining(), 2);
    EXPECT_EQ(Text(window->FindPaneByID('Tsk#')), "2");
    // Fewer than none is an internal error.
    window->SetTasksRemaining(0);
    // The decrement would take the count from 0 to -1. The check throws before the caption
    // changes, which is why it still reads "0" further down.
    EXPECT_THROW(window->DecrementTaskCounter(), LException);
    ASSERT_FALSE(TheFailedCheckDouble().reports.empty());
    EXPECT_EQ(TheFailedCheckDouble().reports.back().expression, "inTasks >= 0");
    EXPECT_EQ(TheFailedCheckDouble().reports.back().line, 204);

    AdvanceSeconds(0);
    EXPECT_EQ(Text(window->FindPaneByID('FBig')), MemoryInUseText(SMemoryManager::GetAllocatedMemory()));

    // A nested reporter that forbids new cursors keeps title and count as shown.
    SAnimationCursor::sPreventNewCursors = true;
    window->SetTitle(std::string("Nested"));
    window->SetTasksRemaining(7);
    // The flag is static, so leaving it set would carry over into later tests.
    SAnimationCursor::sPreventNewCursors = false;
    // Title and count behave differently here. The new title is discarded, so the 255 x's remain,
    // while the count is stored as 7 and only its caption is held back.
    EXPECT_EQ(window->GetTitle(), std::string(255, 'x'));
    EXPECT_EQ(Text(window->FindPaneByID('Tsk#')), "0");
    EXPECT_EQ(window->GetTasksRemaining(), 7);
}

TEST_F(TaskProgressWindowTest, PositionFollowsThePreference)
{
    Rect b, off;
    window->GetGlobalBounds(b);
    window->GetStructureOffsets(off);
    Rect screen = (**FindDominantDevice(b)).gdRect;
    // Sizes of the screen and of the window's frame (content and borders).
    const SInt32 W = screen.right - screen.left, H = screen.bottom - screen.top, T = GetMBarHeight();
    // Bounds cover the content alone, so the border widths on both sides are added to get the
    // frame that is placed against the screen edges.
    const SInt32 w = b.right - b.left + off.left + off.right, h = b.bottom - b.top + off.top + off.bottom;
    // On a screen 1000 wide, a frame 200 wide goes to left 800 for values 1 and 2, and to 400 for
    // the centred value 4. Values 2 and 3 start at T to stay below the menu bar.
    const struct {
        SInt32 pref;
        SInt32 frameLeft, frameTop;  // on the screen
    } cases[] = {
        {0, 0, H - h},
        {1, W - w, H - h},
        {2, W - w, T},
        {3, 0, T},
        {4, (W - w) / 2, (H - h) / 2},
        {9, 0, H - h},  // unknown: bottom left
    };
    for (const auto& c : cases) {
        gPrefsMgr->GetPreferenceSource(QY_DefaultTaskWindowPosition)->QY_DefaultTaskWindowPosition = c.pref;
        window->SetPosition();
        window->GetGlobalBounds(b);
        // The expected place is that of the frame; adding the left border turns it into the
        // content edge that GetGlobalBounds reports.
        EXPECT_EQ(b.left, screen.left + c.frameLeft + off.left) << c.pref;
        EXPECT_EQ(b.top, screen.top + c.frameTop + off.top) << c.pref;
        EXPECT_EQ(b.right - b.left + off.left + off.right, w);
    }
}

TEST_F(TaskProgressWindowTest, LayoutWithoutAnEssentialPaneIsAnInternalError)
{
    // Each case leaves out one pane and expects the check on the matching field to fail. The first
    // failure throws, so exactly one report is expected.
    const struct {
        const char* missing;
        const char* expression;
        SInt32 line;
    } cases[] = {{"Titl", "fTaskTitle", 67}, {"FBig", "fBlockFree", 68}, {"PBar", "fBar", 71}};
    for (const auto& c : cases) {
        std::string text = "PPob 1\n'TskP' kind=floating {\n";
        for (const char* id : {"Titl", "FBig"})
            if (std::string(id) != c.missing) text += std::string("'capt' id='") + id + "'\n";
        if (std::string("PBar") != c.missing) text += "'pbar' id='PBar' max=1000\n";
        text += "}\n";
        TheFailedCheckDouble().reports.clear();
        try {
            // Reached in full only if reading wrongly succeeds; the delete then disposes of the
            // window before the failure is recorded.
            delete UReanimator::ReadObjectsFromText(text);
            ADD_FAILURE() << c.missing;
        } catch (const LException& e) {
            EXPECT_EQ(e.GetErrorCode(), 9932);
        }
        ASSERT_EQ(TheFailedCheckDouble().reports.size(), 1u) << c.missing;
        EXPECT_EQ(TheFailedCheckDouble().reports[0].expression, c.expression);
        EXPECT_EQ(TheFailedCheckDouble().reports[0].file, "TaskProgressWindow");
        EXPECT_EQ(TheFailedCheckDouble().reports[0].line, c.line);
    }
    // Without buttons or task count the window still works.
    auto* bare = dynamic_cast<TaskProgressWindow*>(UReanimator::ReadObjectsFromText(
        "PPob 1\n'TskP' kind=floating { 'capt' id='Titl' 'capt' id='FBig' 'pbar' id='PBar' max=1000 }"));
    ASSERT_NE(bare, nullptr);
    // These calls reach for the count caption and the buttons, which this layout lacks, so each
    // must cope with a pane that is not there.
    bare->SetTasksRemaining(3);
    bare->SetPauseMessage(true);
    bare->CheckButtons();
    delete bare;
}

// A task that runs long, ticking, until it is stopped.
struct LongTask : TaskExecutor, TaskScheduler {
    // Each round moves the clock 31 ticks, a little over half a second, then lets the test act,
    // and only then calls DoTick. A true result means stop, and the task returns at once. Without
    // a stop it ends after 200 rounds.
    void ExecuteTask(TaskInput&, TaskOutput&) override
    {
        for (int i = 1; i <= 200; ++i) {
            ++ticks;
            // The cast to a reference throws if another kind of pump is installed, so the task
            // runs only under the headless one.
            dynamic_cast<HeadlessEventPump&>(EventPumpService::Get()).AdvanceTicks(31);
            if (onTick) onTick(i);
            if (gTaskManager->DoTick(i / 200.0f, true, false)) return;
        }
    }
    void TaskFinished(TaskOutput& out) override { result = out.result; }
    std::function<void(int)> onTick;
    int ticks = 0;
    // Stays at -1 until TaskFinished stores the outcome.
    SInt32 result = -1;
};

TEST_F(TaskProgressWindowTest, AppearsDuringALongTaskAndItsStopButtonCancelsIt)
{
    manager = new TaskManager;
    // The application's loop gives the repeaters their time on each pass.
    TheTaskApplicationDouble().onProcessNextEvent = [] {
        EventRecord e;
        GetNextEvent(everyEvent, &e);
        LPeriodical::DevoteTimeToRepeaters(e);
    };
    LongTask task;
    auto* stop = Button('Stop');
    auto* pause = Button('Paus');
    int shownAt = 0;
    bool clicked = false;
    // Runs before DoTick, so a window shown during one tick is first noticed in the next. The
    // click is injected then and handled by the DoTick that follows, which is why the tick count
    // must equal shownAt. A click that fails to go in is tried again on the next tick.
    task.onTick = [&](int i) {
        if (shownAt == 0 && window->IsVisible()) shownAt = i;
        if (shownAt != 0 && !clicked) {
            EXPECT_TRUE(stop->IsEnabled());
            EXPECT_TRUE(pause->IsEnabled());
            clicked = InjectWidgetClick(stop);
        }
    };
    TaskInput in{'Long', nullptr};
    task.NewTask(57, 5000, &task, in, kThisScheduler, 0);
    manager->DoTasks(false);

    EXPECT_GT(shownAt, 1);        // not at once: after the delay
    EXPECT_LT(shownAt, 10);       // two seconds are about four ticks of 31
    EXPECT_TRUE(clicked);
    EXPECT_EQ(task.ticks, shownAt);  // stopped by the click, in the same tick
    EXPECT_EQ(task.result, kTaskCancelled);
    // After the run: idle again, hiding two seconds later, buttons off.
    EXPECT_EQ(Text(window->FindPaneByID('Titl')), "Idle.");
    EXPECT_TRUE(window->IsChangePending());
    EXPECT_FALSE(window->IsDesiredVisible());
    // The buttons follow the manager's state when checked, and with the run over there is nothing
    // left to stop.
    window->CheckButtons();
    EXPECT_FALSE(stop->IsEnabled());
    AdvanceSeconds(2);
    EXPECT_FALSE(window->IsVisible());
}

TEST_F(TaskProgressWindowTest, PauseButtonTogglesTheQueueAndItsText)
{
    manager = new TaskManager;
    // Stands in for a running task, so the buttons are enabled without one being queued. It is set
    // back to 0 before TearDown deletes the manager.
    manager->fBusy = 1;
    window->ShowSoon(0);
    auto* pause = Button('Paus');
    ASSERT_TRUE(pause->IsEnabled());
    pause->SimulateHotSpotClick(kControlButtonPart);
    EXPECT_TRUE(manager->IsPaused());
    EXPECT_EQ(Text(pause), "Continue");
    pause->SimulateHotSpotClick(kControlButtonPart);
    EXPECT_FALSE(manager->IsPaused());
    EXPECT_EQ(Text(pause), "Pause");
    // Stop while paused resumes first, and the button says so.
    pause->SimulateHotSpotClick(kControlButtonPart);
    Button('Stop')->SimulateHotSpotClick(kControlButtonPart);
    EXPECT_TRUE(manager->IsCancelled());
    EXPECT_FALSE(manager->IsPaused());
    EXPECT_EQ(Text(pause), "Pause");
    manager->fBusy = 0;
}

TEST_F(TaskProgressWindowTest, ScreenshotIsWritten)
{
    window->SetTitle(std::string("Reading sample data"));
    window->SetBar(0.62f);
    window->SetTasksRemaining(14);
    AdvanceSeconds(0);
    window->ShowSoon(0);
    EventPumpService::Get().Pump(kEventPassNoInput);
    auto dir = ScreenshotDir();
    auto file = dir / "task-progress-window.png";
    // With any earlier picture gone, the size check can only pass on a file written by this run.
    std::filesystem::remove(file);
    EXPECT_TRUE(window->WriteImagePNG(file.string().c_str()));
    EXPECT_GT(std::filesystem::file_size(file), 100u);
}

}  // namespace

// A data file read outside any run, as for a file named at start-up: its
// header queues a task, the reading shows the window, and the header's
// stream, gone after the reading, takes its queued task with it.
TEST_F(TaskProgressWindowTest, AReadingWhoseQueuedTaskLeavesUnrunStillHidesTheWindow)
{
    manager = new TaskManager;
    TaskManagerProgressService progress;
    // Routes progress reports to the task manager for this test, so the cursor below reaches the
    // window. Declared after the service it points to, it is undone before that service is
    // destroyed.
    ScopedService<ProgressService> progressSwap(&progress);
    // Held by pointer so that the test can destroy it midway, while its task is still queued.
    auto header = std::make_unique<LongTask>();
    {
        // The inner block is the reading: the window is shown while this cursor lives, and the
        // closing brace ends the report.
        SAnimationCursor reading(0, 0, 0, 1, false);
        TaskInput in{'Sort', nullptr};
        header->NewTask(71, 10, header.get(), in, kThisScheduler, 1);
        AdvanceSeconds(3);
        EXPECT_TRUE(window->IsVisible());
    }
    // A task still waits: the window stays while it does.
    AdvanceSeconds(3);
    EXPECT_TRUE(window->IsVisible());
    // Destroying the header takes its task out of the queue unrun. No DoTasks call ends here to
    // start the hiding, so the emptied queue has to lead to it, with the usual two seconds.
    header.reset();
    EXPECT_EQ(manager->TaskCount(), 0);
    AdvanceSeconds(2);
    EXPECT_FALSE(window->IsVisible()) << "the window stays up, idle, with nothing to run";
}
