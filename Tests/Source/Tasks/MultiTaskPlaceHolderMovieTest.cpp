// A movie job: it counts the frame tasks it queued, makes the movie once the
// last has finished (also when the list comes after the tasks), and makes
// none when a task fails, withdrawing the rest and deleting the list.
#include "Source/UI/Tasks/MultiTaskPlaceHolder.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/LPeriodical.h"
#include "Platform/PowerPlant/URegistrar.h"
#include "Platform/QuickTime/QTMovie.h"
#include "Platform/Toolbox/Files.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/SMovie/SMovie.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Tests/Source/Tasks/JobTestSupport.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

constexpr UInt32 kJobFrameTask = 'Frm ';
constexpr UInt32 kJobFailingTask = 'Fail';

// Runs the job's tasks: 'Fail' ends by an exception, the rest count.
class MovieJobExecutor : public TaskExecutor {
public:
    void ExecuteTask(TaskInput& input, TaskOutput&) override
    {
        // The failure leaves as an exception and not as a result code, so the job must hear of a
        // task that never filled its output. The count below is skipped, which keeps ran to tasks
        // that succeeded.
        if (input.code == kJobFailingTask) Throw_(memFullErr);
        ++ran;
    }
    int ran = 0;
};

PicList* MovieJobList(int frames, bool& gone) { return jobtest::FrameList(frames, gone, {kRed, kGreen, kBlue}); }

class MultiTaskPlaceHolderMovieTest : public jobtest::JobFolderFixture<::testing::Test> {
protected:
    void SetUp() override
    {
        // Has to come before any job is made, because CreateMTPH builds the window from the class
        // registered under the job's class_ID.
        URegistrar::RegisterFrameworkClasses();   // the job's window
        JobFolderFixture::SetUp();
    }
    MultiTaskPlaceHolder* NewJob()
    {
        MultiTaskPlaceHolder* job = MultiTaskPlaceHolder::CreateMTPH(nullptr, nullptr, 59, SString("Frames"));
        job->SetMovieFolder(mFolderID);
        job->SetShowMovie(false);
        return job;
    }
    void Queue(MultiTaskPlaceHolder* job, UInt32 code)
    {
        TaskInput input;
        input.code = code;
        job->AddTask(15, 1800, &mExecutor, input);
    }

    MovieJobExecutor mExecutor;
};

}  // namespace

TEST_F(MultiTaskPlaceHolderMovieTest, TheMovieIsMadeOnceTheLastTaskHasFinished)
{
    if (!QuickTimeIsPresent()) GTEST_SKIP() << "the movie layer has no codec";
    for (const bool listFirst : {true, false}) {
        SCOPED_TRACE(listFirst ? "list handed over before the tasks ran" : "list handed over after");
        MultiTaskPlaceHolder* job = NewJob();
        bool gone = false;
        for (int i = 0; i < 3; ++i) Queue(job, kJobFrameTask);
        EXPECT_EQ(job->PendingTasks(), 3);
        if (listFirst) {
            job->MakeMovie(MovieJobList(3, gone), Rect{0, 0, 40, 60});
            // With three tasks pending, MakeMovie merely takes the list over. The movie waits for
            // the last task.
            EXPECT_EQ(job->GetMovie(), nullptr);
            EXPECT_FALSE(job->IsFinished());
        }
        gTaskManager->DoTasks(false);
        EXPECT_EQ(job->PendingTasks(), 0);
        // Finished tasks alone do not end the job, since it has no frames to work on yet. Handing
        // the list over then makes the movie within the MakeMovie call itself.
        if (!listFirst) {
            EXPECT_FALSE(job->IsFinished());
            job->MakeMovie(MovieJobList(3, gone), Rect{0, 0, 40, 60});
        }
        EXPECT_TRUE(job->IsFinished());
        EXPECT_FALSE(job->HasFailed());
        EXPECT_TRUE(gone) << "the list outlived its movie";
        ASSERT_NE(job->GetMovie(), nullptr);
        const QTMovieFileInfo info = QTProbeMovieFile(FSSpecPath(job->GetMovie()->GetTempFile()));
        // One duration for each of the three frames. The size comes from the Rect given to
        // MakeMovie, whose order is top, left, bottom, right: 40 high and 60 wide.
        EXPECT_EQ(info.durations.size(), 3u);
        EXPECT_EQ(info.width, 60);
        EXPECT_EQ(info.height, 40);
        SString name;
        job->GetMovie()->GetDescriptor(name);
        EXPECT_EQ(std::string(name.Data(), size_t(name.Length())), "Frames");
        EXPECT_TRUE(TheNotificationDouble().notices.empty());
    }
}

TEST_F(MultiTaskPlaceHolderMovieTest, AFailedTaskEndsTheJobWithoutAMovie)
{
    // Neither finished nor failed, this job shows at the end that DeleteFinishedJobs leaves open
    // jobs alone.
    MultiTaskPlaceHolder* running = NewJob();   // never handed a list
    MultiTaskPlaceHolder* job = NewJob();
    bool gone = false;
    Queue(job, kJobFailingTask);
    Queue(job, kJobFrameTask);
    Queue(job, kJobFrameTask);
    job->MakeMovie(MovieJobList(3, gone), Rect{0, 0, 40, 60});
    // Running a single task proves that the failure itself withdraws the other two; a full pass
    // could have drained them by running them.
    gTaskManager->DoTasks(true);   // the failing task alone
    EXPECT_TRUE(job->HasFailed());
    EXPECT_TRUE(job->IsFinished());
    EXPECT_TRUE(gone);
    EXPECT_EQ(gTaskManager->TaskCount(), 0) << "the job's other tasks stayed queued";
    gTaskManager->DoTasks(false);
    // The failing task threw before it was counted, and neither of the others ran, hence 0.
    EXPECT_EQ(mExecutor.ran, 0);
    EXPECT_EQ(job->GetMovie(), nullptr);

    // Finished jobs go; unfinished ones stay.
    EXPECT_TRUE(MultiTaskPlaceHolder::IsLiveJob(job));
    MultiTaskPlaceHolder::DeleteFinishedJobs();
    // The job has been deleted by now, so IsLiveJob may compare the pointer with its registry but
    // must not follow it.
    EXPECT_FALSE(MultiTaskPlaceHolder::IsLiveJob(job));
    EXPECT_TRUE(MultiTaskPlaceHolder::IsLiveJob(running));
}

TEST_F(MultiTaskPlaceHolderMovieTest, AnExecutorThatGoesEndsTheJobWithoutAMovie)
{
    MultiTaskPlaceHolder* job = NewJob();
    bool gone = false;
    // Separate from the fixture's executor so that it can be destroyed while both of its tasks are
    // queued.
    auto executor = std::make_unique<MovieJobExecutor>();
    for (int i = 0; i < 2; ++i) {
        TaskInput input;
        input.code = kJobFrameTask;
        job->AddTask(15, 1800, executor.get(), input);
    }
    job->MakeMovie(MovieJobList(2, gone), Rect{0, 0, 40, 60});
    EXPECT_FALSE(job->IsFinished());
    // Idle time with the tasks still queued changes nothing.
    EventRecord idle{};
    LPeriodical::DevoteTimeToIdlers(idle);
    EXPECT_FALSE(job->IsFinished());
    executor.reset();   // the graph node went with its frames still queued
    // The job is not told directly that its tasks are gone. It finds out at idle time, when it
    // still waits for tasks and none is queued, and ends as failed. Without that check it would
    // stay open for good.
    LPeriodical::DevoteTimeToIdlers(idle);
    EXPECT_TRUE(job->IsFinished()) << "a job waiting for tasks that cannot come";
    EXPECT_TRUE(job->HasFailed());
    EXPECT_TRUE(gone);
    EXPECT_EQ(gTaskManager->TaskCount(), 0);
    EXPECT_EQ(job->GetMovie(), nullptr);
}
