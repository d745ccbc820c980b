// The batch job's window: it counts the job's tasks down as they finish,
// Stop withdraws what is still queued and ends the job without a movie, and
// the window goes when the job ends; the registry survives the window being
// deleted by someone else.
#include "Source/UI/Tasks/MultiTaskPlaceHolder.h"

#include "Platform/Framework/LException.h"
#include "Platform/PowerPlant/LProgressBar.h"
#include "Platform/PowerPlant/LStdControl.h"
#include "Platform/QuickTime/QTMovie.h"
#include "Platform/Toolbox/Files.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/SMovie/SMovie.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "Source/Data/HighLevelAppObjects/QyntelMessages.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Tests/Source/Tasks/JobTestSupport.h"
#include "Tests/Support/FrameworkWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr UInt32 kWindowJobFrame = 'Frm ';
constexpr SInt16 kWindowJobTitle = 59;

class CountingFrameExecutor : public TaskExecutor {
public:
    void ExecuteTask(TaskInput&, TaskOutput&) override
    {
        ++ran;
        // Runs inside the task, after it has been counted, so a test can act while a frame is
        // being drawn. An empty function is skipped.
        if (duringTask) duringTask();
    }
    int ran = 0;
    std::function<void()> duringTask;
};

PicList* FramesForWindowJob(int frames, bool& gone) { return jobtest::FrameList(frames, gone, {kBlue}); }

std::string JobWindowPaneText(LPane* pane)
{
    Str255 text;
    pane->GetDescriptor(text);
    // A Pascal string: byte 0 holds the length and the characters start at byte 1.
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

class MultiTaskPlaceHolderWindowTest : public jobtest::JobFolderFixture<QtWindowsTest> {
protected:
    // A shown job with n frame tasks queued.
    MultiTaskPlaceHolder* JobWithTasks(int n)
    {
        MultiTaskPlaceHolder* job =
            MultiTaskPlaceHolder::CreateMTPH(nullptr, nullptr, kWindowJobTitle, SString(" of 111.fcs"));
        // The folder must be set before the last task runs, since the movie is made as soon as
        // that one has finished.
        job->SetMovieFolder(mFolderID);
        job->SetShowMovie(false);
        for (int i = 0; i < n; ++i) {
            TaskInput input;
            input.code = kWindowJobFrame;
            job->AddTask(15, 1800, &mExecutor, input);
        }
        return job;
    }
    static LProgressBar* Bar(MultiTaskPlaceHolder* job)
    {
        // Gives null when the pane is absent or of another class, so tests assert it before the
        // first use.
        return dynamic_cast<LProgressBar*>(job->FindPaneByID('PBar'));
    }
    static void Idle()
    {
        EventRecord e{};
        LPeriodical::DevoteTimeToIdlers(e);
    }

    CountingFrameExecutor mExecutor;
};

}  // namespace

TEST_F(MultiTaskPlaceHolderWindowTest, CountAndBarFollowTheFinishedTasks)
{
    struct Case {
        int tasks, run;
        const char* left;
        SInt32 bar;
    };
    // left is tasks minus run, and bar is run * 1000 / tasks with the fraction dropped: 2 of 3
    // gives 666, 6 of 7 gives 857.
    const Case cases[] = {
        {3, 0, "3", 0}, {3, 1, "2", 333}, {3, 2, "1", 666}, {4, 1, "3", 250}, {7, 6, "1", 857},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.run) + " of " + std::to_string(c.tasks));
        MultiTaskPlaceHolder* job = JobWithTasks(c.tasks);
        for (int i = 0; i < c.run; ++i) gTaskManager->DoTasks(true);
        EXPECT_TRUE(job->IsVisible());
        EXPECT_EQ(JobWindowPaneText(job->FindPaneByID('Titl')),
                  GetQyntelMessage(kQyntelAnimationStrings, kWindowJobTitle) + " of 111.fcs");
        EXPECT_EQ(JobWindowPaneText(job->FindPaneByID('Itm#')), c.left);
        ASSERT_NE(Bar(job), nullptr);
        EXPECT_EQ(Bar(job)->GetValue(), c.bar);
        EXPECT_TRUE(job->FindPaneByID('Stop')->IsVisible());
        EXPECT_FALSE(job->FindPaneByID('HMsg')->IsVisible());
        // Each case starts without jobs and with an empty queue; a job left over would run its
        // tasks in the next case's calls.
        MultiTaskPlaceHolder::DeleteAllJobs();
        gTaskManager->DeleteAllTasks();
    }
}

TEST_F(MultiTaskPlaceHolderWindowTest, StopWithdrawsTheQueuedTasksAndEndsWithoutAMovie)
{
    for (const bool byClose : {false, true}) {
        SCOPED_TRACE(byClose ? "the window closed" : "Stop clicked");
        mExecutor.ran = 0;
        MultiTaskPlaceHolder* job = JobWithTasks(4);
        bool gone = false;
        job->MakeMovie(FramesForWindowJob(4, gone), Rect{0, 0, 40, 60});
        gTaskManager->DoTasks(true);
        ASSERT_EQ(mExecutor.ran, 1);
        // Closing the window counts as Stop: it hides the window and withdraws the tasks but does
        // not delete the job on the spot.
        if (byClose) job->AttemptClose();
        else dynamic_cast<LControl*>(job->FindPaneByID('Stop'))->SimulateHotSpotClick(1);

        EXPECT_FALSE(job->IsVisible()) << "the window stayed after Stop";
        EXPECT_TRUE(job->WasStopped());
        // One of the four frames has run, and the other three left the queue during the click
        // itself, before any idle time.
        EXPECT_EQ(gTaskManager->TaskCount(), 0) << "the job's frames stayed queued";
        gTaskManager->DoTasks(false);
        EXPECT_EQ(mExecutor.ran, 1);

        // The job ends at the next idle time, cancelled.
        Idle();
        EXPECT_TRUE(job->IsFinished());
        EXPECT_TRUE(job->HasFailed());
        EXPECT_TRUE(gone) << "the frames outlived the stopped job";
        EXPECT_EQ(job->GetMovie(), nullptr);
        EXPECT_FALSE(job->IsVisible());
        MultiTaskPlaceHolder::DeleteFinishedJobs();
        EXPECT_FALSE(MultiTaskPlaceHolder::IsLiveJob(job));
    }
    // Stopping is the user's own choice, so it raises no notice.
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
}

TEST_F(MultiTaskPlaceHolderWindowTest, StopClickedWhileAFrameIsDrawnEndsTheJobAtTheNextIdleTime)
{
    MultiTaskPlaceHolder* job = JobWithTasks(3);
    bool gone = false;
    job->MakeMovie(FramesForWindowJob(3, gone), Rect{0, 0, 40, 60});
    // The event pump hands the click to the window in the middle of a frame.
    mExecutor.duringTask = [job] { dynamic_cast<LControl*>(job->FindPaneByID('Stop'))->SimulateHotSpotClick(1); };
    gTaskManager->DoTasks(false);
    // The click comes during the first of three frames, so the job withdraws the other two while
    // DoTasks is still working through the queue.
    EXPECT_EQ(mExecutor.ran, 1) << "frames ran after Stop";
    EXPECT_FALSE(job->IsVisible());
    // Stop must not delete the list at once, because the task in progress may still be drawing
    // from it. The deletion waits for idle time, when no task is running.
    EXPECT_FALSE(gone) << "the frames went while one was being drawn";
    Idle();
    EXPECT_TRUE(job->IsFinished());
    EXPECT_TRUE(job->HasFailed());
    EXPECT_TRUE(gone);
    EXPECT_EQ(job->GetMovie(), nullptr);
}

TEST_F(MultiTaskPlaceHolderWindowTest, AJobWhoseTasksAllFinishMakesItsMovieAndClosesItsWindow)
{
    if (!QuickTimeIsPresent()) GTEST_SKIP() << "the movie layer has no codec";
    MultiTaskPlaceHolder* job = JobWithTasks(3);
    bool gone = false;
    job->MakeMovie(FramesForWindowJob(3, gone), Rect{0, 0, 40, 60});
    EXPECT_TRUE(job->IsVisible());
    gTaskManager->DoTasks(false);
    EXPECT_EQ(mExecutor.ran, 3);
    // The job finishes inside DoTasks, with no idle round in between.
    EXPECT_TRUE(job->IsFinished());
    EXPECT_FALSE(job->HasFailed());
    EXPECT_FALSE(job->IsVisible()) << "the window outlived its job";
    EXPECT_FALSE(job->FindPaneByID('Stop')->IsEnabled());
    ASSERT_NE(job->GetMovie(), nullptr);
    EXPECT_EQ(QTProbeMovieFile(FSSpecPath(job->GetMovie()->GetTempFile())).durations.size(), 3u);
    // A Stop that comes late changes nothing.
    job->ListenToMessage('Stop', nullptr);
    // The job keeps its result: once it has finished, Stop cannot turn it into a failed one.
    EXPECT_FALSE(job->HasFailed());
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
}

TEST_F(MultiTaskPlaceHolderWindowTest, AnAnnouncedCountDrivesTheBarAndReplacesStopByTheMessage)
{
    MultiTaskPlaceHolder* job = JobWithTasks(2);
    // Announcing a count switches the bar from finished tasks to the progress reported through
    // SetAccrualBar, and hides and disables Stop for as long as that lasts.
    job->SetAccruing(8);
    EXPECT_EQ(job->ExpectedCount(), 8);
    EXPECT_TRUE(job->FindPaneByID('HMsg')->IsVisible());
    EXPECT_FALSE(job->FindPaneByID('Stop')->IsVisible());
    EXPECT_FALSE(job->FindPaneByID('Stop')->IsEnabled());
    EXPECT_EQ(Bar(job)->GetValue(), 0);
    job->SetAccrualBar(3);
    // 3 of the announced 8 gives 3 * 1000 / 8 = 375.
    EXPECT_EQ(Bar(job)->GetValue(), 375);
    // Finished tasks move the count, not the announced bar.
    gTaskManager->DoTasks(true);
    EXPECT_EQ(JobWindowPaneText(job->FindPaneByID('Itm#')), "1");
    // One of two tasks is done, which would give 500 if the bar still followed the tasks.
    EXPECT_EQ(Bar(job)->GetValue(), 375);
    job->SetAccrualBar(20);   // more than announced stays a full bar
    // 20 of 8 would come to 2500, so the value is held at the full 1000.
    EXPECT_EQ(Bar(job)->GetValue(), 1000);

    // No count: Stop is back and the bar follows the tasks again.
    job->SetAccruing(0);
    // Zero is not kept as a count: it is turned into -1, which marks that none is announced.
    EXPECT_EQ(job->ExpectedCount(), -1);
    EXPECT_FALSE(job->FindPaneByID('HMsg')->IsVisible());
    EXPECT_TRUE(job->FindPaneByID('Stop')->IsVisible());
    EXPECT_TRUE(job->FindPaneByID('Stop')->IsEnabled());
    job->UpdateTaskCount();
    // The bar is worked out from the tasks again: one of two finished gives 500.
    EXPECT_EQ(Bar(job)->GetValue(), 500);
}

TEST_F(MultiTaskPlaceHolderWindowTest, TheRegistryLetsGoOfAJobWindowDeletedElsewhere)
{
    // The application deletes its windows when it goes: the registry must
    // not delete the job a second time.
    MultiTaskPlaceHolder* job = JobWithTasks(2);
    MultiTaskPlaceHolder* other = JobWithTasks(1);
    // Bypasses the registry's own deletion, so the destructor has to take the job out of the
    // registry and withdraw its two queued tasks.
    delete job;
    EXPECT_FALSE(MultiTaskPlaceHolder::IsLiveJob(job));
    EXPECT_TRUE(MultiTaskPlaceHolder::IsLiveJob(other));
    EXPECT_EQ(gTaskManager->TaskCount(), 1) << "the deleted job's tasks stayed queued";
    // If the deleted job were still registered, this would delete it a second time.
    MultiTaskPlaceHolder::DeleteAllJobs();
    EXPECT_FALSE(MultiTaskPlaceHolder::IsLiveJob(other));
    EXPECT_EQ(gTaskManager->TaskCount(), 0);
}

TEST_F(MultiTaskPlaceHolderWindowTest, ALayoutOfAnotherClassThrowsNilPAndLeavesNoWindow)
{
    // Puts a plain window class under the job's ID, so the layout yields a window that is not a
    // job and CreateMTPH has to refuse it.
    TRegistrar<LWindow>::Register(MultiTaskPlaceHolder::class_ID);
    const size_t windows = LWindow::WindowList().size();
    ExceptionCode code = 0;
    try {
        MultiTaskPlaceHolder::CreateMTPH(nullptr, nullptr, kWindowJobTitle, SString());
    } catch (const LException& e) {
        code = e.GetErrorCode();
    }
    // The registration outlasts this test. Without putting the job's class back, later tests could
    // not make a job window.
    TRegistrar<MultiTaskPlaceHolder>::Register(MultiTaskPlaceHolder::class_ID);
    EXPECT_EQ(code, ExceptionCode('nilP'));
    // An unchanged count shows that the window of the wrong class was deleted before the exception
    // left.
    EXPECT_EQ(LWindow::WindowList().size(), windows);
}

TEST_F(MultiTaskPlaceHolderWindowTest, TheWindowDrawsItsProgress)
{
    MultiTaskPlaceHolder* job = JobWithTasks(3);
    std::vector<UInt32> before, after;
    SInt32 w = 0, h = 0;
    ASSERT_TRUE(job->GrabPixels(before, w, h));
    gTaskManager->DoTasks(true);
    gTaskManager->DoTasks(true);
    ASSERT_TRUE(job->GrabPixels(after, w, h));
    // The loop below indexes both images with the size from the second grab, so they must be
    // equally large.
    ASSERT_EQ(before.size(), after.size());
    // The bar's stretch changed, and so did the count beside "Tasks:".
    Rect bar;
    Bar(job)->CalcPortFrameRect(bar);
    int barChanged = 0, elsewhere = 0;
    for (SInt32 v = 0; v < h; ++v)
        for (SInt32 x = 0; x < w; ++x) {
            // Pixels are stored row by row, so row v, column x is at v * w + x. Equal pixels are
            // passed over.
            if (before[size_t(v * w + x)] == after[size_t(v * w + x)]) continue;
            const bool inBar = v >= bar.top && v < bar.bottom && x >= bar.left && x < bar.right;
            // The conditional picks one of the two counters itself, and the increment acts on that
            // one.
            ++(inBar ? barChanged : elsewhere);
        }
    // Two of three tasks are done, so the bar went from 0 to about two thirds of its width, far
    // more than a few stray pixels.
    EXPECT_GT(barChanged, 50) << "the bar did not move";
    EXPECT_GT(elsewhere, 0) << "the count did not change";
    const auto png = ScreenshotDir() / "batch-job-window.png";
    EXPECT_TRUE(job->WriteImagePNG(png.string().c_str()));
    EXPECT_GT(std::filesystem::file_size(png), 0u);
}
