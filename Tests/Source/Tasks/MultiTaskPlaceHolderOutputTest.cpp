// The outputs of a batch job once its last task has reported (a controller,
// an HTML page, a print-out), nothing when a task fails, and the job going
// by itself at the next idle time while callers keep checked references.
#include "Source/UI/Tasks/MultiTaskPlaceHolder.h"

#include "Platform/PowerPlant/LProgressBar.h"
#include "Platform/PowerPlant/UPrinting.h"
#include "Platform/Toolbox/Files.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/Strings/SStringAVTable.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "Source/Documents/LayoutEditor/HTMLGeneration/SHtml.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/UI/LayoutEditor/SLayout/SPicListController.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Tests/Support/ExternalTools.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr UInt32 kOutputJobTask = 'OJob';
constexpr UInt32 kOutputJobFailingTask = 'OJbF';

class OutputJobExecutor : public TaskExecutor {
public:
    void ExecuteTask(TaskInput& input, TaskOutput& output) override
    {
        ++ran;
        // This failure is a result code, not an exception. The task was counted before it failed,
        // so a batch whose first task fails leaves ran at 1.
        if (input.code == kOutputJobFailingTask) output.result = kTaskFailed;
    }
    int ran = 0;
};

// Raises the caller's flag when it is destroyed, which shows who deletes the pictures and when.
// The flag is held by reference, so the bool has to outlive the list.
class WatchedOutputList : public PicList {
public:
    explicit WatchedOutputList(bool& gone) : PicList(Rect{0, 0, 40, 60}, "batch", 'PLst'), fGone(gone) {}
    ~WatchedOutputList() override { fGone = true; }

private:
    bool& fGone;
};

// n pictures of 60 x 40, each titled title, each a black block.
PicList* OutputJobPictures(int n, bool& gone, const char* title = "CD4")
{
    // Owned here until it is complete, then returned as a raw pointer for SetPicList to take over.
    auto list = std::make_unique<WatchedOutputList>(gone);
    for (int i = 0; i < n; ++i) {
        Rect r{0, 0, 40, 60};
        auto pic = std::make_unique<Pic>(title);
        {
            StPicOpen open(pic.get(), r);
            // The top edge moves down by one with each picture: the first block is 32 high, the
            // third 30, so the pictures of a batch differ although they share a title.
            Rect block{SInt16(4 + i), 4, 36, 56};
            sPicGraph.PaintRect(&block);
        }
        list->AddPic(pic.release(), r, 0x7FFFFFFF);
    }
    return list.release();
}

std::string OutputJobFileText(const fs::path& path)
{
    // Binary mode keeps the carriage returns and the PNG signature as they were written.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string OutputJobText(const SString& s) { return std::string(s.Data(), size_t(s.Length())); }

size_t OutputJobCount(const std::string& text, const std::string& what)
{
    size_t n = 0;
    // The search resumes one character after each hit, so overlapping matches count too: "aa" is
    // found twice in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class MultiTaskPlaceHolderOutputTest : public AppWindowsTest {
protected:
    void SetUp() override
    {
        AppWindowsTest::SetUp();
        if (gTaskManager == nullptr) mTasks = std::make_unique<TaskManager>();
        gTaskManager->DeleteAllTasks();
        ThePrintDialogDouble().Reset();
        std::string templ = (fs::temp_directory_path() / "qy-batchout-XXXXXX").string();
        // mkdtemp replaces the X's in the string it is given, so templ holds the real folder name
        // afterwards and is copied to mFolder only then.
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        mFolder = templ;
        FSSpec folder;
        ASSERT_EQ(FSPathMakeFSSpec(mFolder.string(), &folder), noErr);
        Boolean isFolder = false;
        // The HTML page takes its target as a volume and a directory ID, not as a path, so both
        // are looked up once here.
        ASSERT_EQ(FSpGetDirectoryID(&folder, &mFolderID, &isFolder), noErr);
        mVolume = folder.vRefNum;
    }
    void TearDown() override
    {
        // Jobs go first, while the task manager still exists, because a job that is deleted
        // withdraws its queued tasks from it. Controllers own the pictures handed to them and are
        // closed separately.
        MultiTaskPlaceHolder::DeleteAllJobs();
        SPicListController::CloseAll();
        gTaskManager->DeleteAllTasks();
        mTasks.reset();
        ThePrintDialogDouble().Reset();
        AppWindowsTest::TearDown();
        // With an error code passed in, a failed removal does not throw out of TearDown.
        std::error_code ec;
        fs::remove_all(mFolder, ec);
    }
    // With failFirst the failing task is at the head of the queue, so the tasks behind it show
    // whether the job withdraws them. A count of 0 gives a job that depends on drawers counting
    // themselves in.
    MultiTaskPlaceHolder* JobWithTasks(int n, bool failFirst = false)
    {
        MultiTaskPlaceHolder* job = MultiTaskPlaceHolder::CreateMTPH(nullptr, nullptr, 5, SString("Layout 3"));
        for (int i = 0; i < n; ++i) {
            TaskInput input;
            input.code = failFirst && i == 0 ? kOutputJobFailingTask : kOutputJobTask;
            job->AddTask(15, 1800, &mExecutor, input);
        }
        return job;
    }
    static void Idle()
    {
        EventRecord e{};
        LPeriodical::DevoteTimeToIdlers(e);
    }
    static LayoutInfoRec LayoutRecord(SInt32 panels, SInt32 columns, UInt32 flags)
    {
        // The braces set the whole record to zero, so fields not assigned below have a fixed
        // value.
        LayoutInfoRec info{};
        info.batchPanelsPerPage = panels;
        info.defaultColumns = columns;
        info.layoutFlags = flags;
        info.batchPanelArrangement = 4;
        return info;
    }

    std::unique_ptr<TaskManager> mTasks;
    OutputJobExecutor mExecutor;
    fs::path mFolder;
    SInt32 mFolderID = 0;
    SInt16 mVolume = 0;
};

}  // namespace

TEST_F(MultiTaskPlaceHolderOutputTest, TheJobCountsItsTasksAndDeletesItselfOnceItHasEnded)
{
    MultiTaskPlaceHolder* job = JobWithTasks(3);
    const MultiTaskJobRef ref(job);
    bool gone = false;
    job->MakePicListController(LayoutRecord(4, 2, 0), SString("Layout 3"), SString("Group A"));
    job->SetPicList(OutputJobPictures(3, gone));
    EXPECT_EQ(job->PendingTasks(), 3);
    EXPECT_EQ(job->TotalTasks(), 3);

    gTaskManager->DoTasks(true);
    // The full bar is 1000, so one task of three gives 1000 / 3, cut down to 333.
    EXPECT_EQ(job->PendingTasks(), 2);
    // Without an announced count the bar shows the share done.
    EXPECT_EQ(dynamic_cast<LProgressBar*>(job->FindPaneByID('PBar'))->GetValue(), 333);
    const fs::path shot = ScreenshotDir() / "batch-job-layout.png";
    EXPECT_TRUE(job->WriteImagePNG(shot.string().c_str()));
    Idle();   // tasks still queued: idle time changes nothing
    ASSERT_EQ(ref.Get(), job);
    EXPECT_FALSE(job->IsFinished());
    EXPECT_TRUE(SPicListController::OpenControllers().empty()) << "an output before the last task";

    // The last task makes the controller and hides the window within this call. Idle time is
    // needed only to delete the job.
    gTaskManager->DoTasks(false);
    EXPECT_EQ(mExecutor.ran, 3);
    EXPECT_TRUE(job->IsFinished());
    EXPECT_FALSE(job->IsVisible());
    ASSERT_EQ(SPicListController::OpenControllers().size(), 1u);
    // Fetched while the job still lives, because after the next idle round it can no longer be
    // asked.
    SPicListController* controller = job->GetController();
    ASSERT_EQ(controller, SPicListController::OpenControllers().front());

    // The caller's reference goes null when the job deletes itself; the
    // controller and its pictures outlive the job.
    Idle();
    EXPECT_EQ(ref.Get(), nullptr);
    EXPECT_FALSE(MultiTaskPlaceHolder::IsLiveJob(job));
    // The list has passed from the job to the controller, so the job's end leaves it alone and
    // closing the controller deletes it.
    EXPECT_FALSE(gone);
    ASSERT_NE(controller->GetPicList(), nullptr);
    EXPECT_EQ(controller->GetPicList()->GetCount(), 3u);
    EXPECT_EQ(OutputJobText(controller->GetName()), "Layout 3");
    EXPECT_EQ(OutputJobText(controller->GetGroup()), "Group A");
    EXPECT_EQ(controller->GetLayoutInfo().batchPanelsPerPage, 4);
    controller->Close();
    EXPECT_TRUE(gone);
}

TEST_F(MultiTaskPlaceHolderOutputTest, DrawersSeeTheJobsPreferencesThroughTheCountingJob)
{
    GenericPreferences preferences;
    // Built directly and not by CreateMTPH, these two have no window. They hand out the very
    // pointer they were given, or null when there was none.
    MultiTaskPlaceHolder plain(nullptr, &preferences, 0, SString("batch"));
    MultiTaskPlaceHolder bare(nullptr, nullptr, 0, SString("bare"));
    EXPECT_EQ(static_cast<MultiTaskProcessor&>(plain).GetPreferences(), &preferences);
    EXPECT_EQ(static_cast<MultiTaskProcessor&>(bare).GetPreferences(), nullptr);
    // A job with a window draws with its own copy, taken when it was made.
    const MultiTaskProcessor* windowed = MultiTaskPlaceHolder::CreateMTPH(nullptr, &preferences, 5, SString("Out"));
    // A different, non-null pointer proves the copy: what the caller later does to its own
    // preferences does not reach the job.
    EXPECT_NE(windowed->GetPreferences(), nullptr);
    EXPECT_NE(windowed->GetPreferences(), &preferences);
}

TEST_F(MultiTaskPlaceHolderOutputTest, AFailedTaskOrAStopProducesNoOutputAndTheJobStillGoes)
{
    enum class End { failedTask, stop, cancelledDrawer };
    for (const End end : {End::failedTask, End::stop, End::cancelledDrawer}) {
        SCOPED_TRACE(int(end));
        // The executor is shared by the three rounds, so its count starts again for each.
        mExecutor.ran = 0;
        MultiTaskPlaceHolder* job = JobWithTasks(2, end == End::failedTask);
        const MultiTaskJobRef ref(job);
        bool gone = false;
        job->MakePicListController(LayoutRecord(1, 1, 0), SString("L"), SString());
        job->SetPicList(OutputJobPictures(2, gone));
        if (end == End::stop) job->ListenToMessage('Stop', nullptr);
        if (end == End::cancelledDrawer) {
            job->IncrementTasks();   // a drawer counts itself in, then is cancelled
            job->DecrementTasks(1);
        }
        gTaskManager->DoTasks(false);
        // The failing task counts itself, which gives 1. In the other two rounds the job has
        // withdrawn both tasks before the queue is run, which gives 0.
        EXPECT_EQ(mExecutor.ran, end == End::failedTask ? 1 : 0) << "the job's other task ran";
        // A stopped job ends at idle time; the others have ended already
        // and go at the idle time after.
        if (end == End::stop) Idle();
        // However it ended, the job must still exist here, so that its state can be read before
        // the next idle round deletes it.
        ASSERT_EQ(ref.Get(), job);
        EXPECT_TRUE(job->HasFailed());
        EXPECT_TRUE(job->IsFinished());
        EXPECT_TRUE(gone) << "the pictures of a cancelled batch stayed";
        EXPECT_TRUE(SPicListController::OpenControllers().empty());
        EXPECT_EQ(gTaskManager->TaskCount(), 0);
        Idle();
        EXPECT_EQ(ref.Get(), nullptr);
    }
}

TEST_F(MultiTaskPlaceHolderOutputTest, ADrawerThatFinishesAfterStopMakesNoOutput)
{
    // The drawer's own task is not the job's, so Stop cannot withdraw it.
    MultiTaskPlaceHolder* job = JobWithTasks(0);
    const MultiTaskJobRef ref(job);
    bool gone = false;
    // The drawer counts itself in without queuing a task, so the job has one report outstanding
    // and an empty queue.
    job->IncrementTasks();
    job->MakePicListController(LayoutRecord(1, 1, 0), SString("L"), SString());
    job->SetPicList(OutputJobPictures(1, gone));
    job->ListenToMessage('Stop', nullptr);
    // The drawer reports success, yet the earlier Stop decides: the job ends as failed inside this
    // call and deletes its pictures.
    job->DecrementTasks(0);
    ASSERT_EQ(ref.Get(), job);
    EXPECT_TRUE(job->IsFinished());
    EXPECT_TRUE(job->HasFailed());
    EXPECT_TRUE(SPicListController::OpenControllers().empty()) << "a stopped batch made its output";
    EXPECT_TRUE(gone);
    Idle();
    EXPECT_EQ(ref.Get(), nullptr);
}

TEST_F(MultiTaskPlaceHolderOutputTest, AJobThatEndsWhileItsListIsBeingMadeIsReachedOnlyThroughItsReference)
{
    // The maker lays out the batch under progress events; Stop ends the job there.
    MultiTaskPlaceHolder* job = JobWithTasks(1);
    const MultiTaskJobRef ref(job);
    // Stop withdraws the job's only task. The first idle round below ends the job and the second
    // deletes it.
    job->ListenToMessage('Stop', nullptr);
    Idle();
    Idle();
    EXPECT_EQ(ref.Get(), nullptr);
    // A job made later is not mistaken for the one that went, even at the same address.
    MultiTaskPlaceHolder* next = JobWithTasks(1);
    const MultiTaskJobRef nextRef(next);
    // The same question as before, asked again because the new job may now occupy the old address.
    // Comparing addresses alone would bring the old reference back to life.
    EXPECT_EQ(ref.Get(), nullptr);
    EXPECT_EQ(nextRef.Get(), next);
    // A job without a window is its maker's and passes as it is.
    MultiTaskPlaceHolder own(nullptr, nullptr, 59, SString());
    EXPECT_EQ(MultiTaskJobRef(&own).Get(), &own);
    // A reference made from nothing answers null, so callers can declare one before they have a
    // job.
    EXPECT_EQ(MultiTaskJobRef().Get(), nullptr);
}

TEST_F(MultiTaskPlaceHolderOutputTest, AnHtmlBatchWritesEveryPictureAndItsTagBetweenHeadAndFoot)
{
    auto page = std::make_unique<SHtml>();
    page->SetOutputFormat('PNGf');
    page->SetTargetDirectory(mVolume, mFolderID);
    // The title is passed in raw. Escaping it is the page's work, checked below on the written
    // file.
    ASSERT_EQ(page->StartPage("Layout <3> & more", "Layout 3", "Work"), noErr);
    auto attributes = std::make_unique<SAttribValueSet>();
    attributes->AddAttribute("date", "today");   // no "version": its tag stays

    MultiTaskPlaceHolder* job = JobWithTasks(2);
    bool gone = false;
    // Both objects are released to the job, which needs them until its last task has reported.
    job->SetHtmlObject(page.release(), attributes.release());
    job->SetPicList(OutputJobPictures(2, gone));
    EXPECT_FALSE(fs::exists(mFolder / "CD41.png"));
    gTaskManager->DoTasks(false);
    EXPECT_TRUE(job->IsFinished());
    EXPECT_TRUE(gone);

    // The file name is the picture's title followed by its position counted from 1. Both pictures
    // are titled CD4, and without the number the second would overwrite the first.
    ASSERT_TRUE(fs::exists(mFolder / "CD41.png"));
    ASSERT_TRUE(fs::exists(mFolder / "CD42.png"));
    for (const char* name : {"CD41.png", "CD42.png"}) {
        const std::string bytes = OutputJobFileText(mFolder / name);
        ASSERT_GT(bytes.size(), 8u);
        EXPECT_EQ(bytes.substr(1, 3), "PNG") << name;
    }
    const std::string index = OutputJobFileText(mFolder / "index.html");
    // Searching backwards from position 0 can match only at the very start, so this tests that the
    // file begins with the head. The <, > and & of the title arrive escaped.
    EXPECT_EQ(index.rfind("<html><title>Layout &lt;3&gt; &amp; more</title>\r", 0), 0u) << index;
    const size_t first = index.find("<IMG src = \"CD41.png\"");
    const size_t second = index.find("<IMG src = \"CD42.png\"");
    ASSERT_NE(first, std::string::npos) << index;
    ASSERT_NE(second, std::string::npos) << index;
    EXPECT_LT(first, second);
    EXPECT_EQ(OutputJobCount(index, "<IMG"), 2u);
    // The set has no value for version, so its tag stays in the text as it was. The date, which
    // has one, is replaced in the next check.
    EXPECT_NE(index.find("ver. <@version><BR>"), std::string::npos);
    EXPECT_NE(index.find("         today\r"), std::string::npos);
    EXPECT_GT(index.find("</html>\r"), second);
}

TEST_F(MultiTaskPlaceHolderOutputTest, ACancelledHtmlBatchWritesNoPictures)
{
    auto page = std::make_unique<SHtml>();
    page->SetOutputFormat('PNGf');
    page->SetTargetDirectory(mVolume, mFolderID);
    MultiTaskPlaceHolder* job = JobWithTasks(2, true);
    bool gone = false;
    // Null attributes are accepted: a page does not need values for its tags.
    job->SetHtmlObject(page.release(), nullptr);
    job->SetPicList(OutputJobPictures(2, gone));
    gTaskManager->DoTasks(false);
    EXPECT_TRUE(job->HasFailed());
    EXPECT_TRUE(gone);
    // StartPage is not called in this test, so whatever turned up in the folder could only be
    // output of the cancelled batch.
    EXPECT_TRUE(fs::is_empty(mFolder));
}

TEST_F(MultiTaskPlaceHolderOutputTest, APrintBatchPrintsItsPicturesOnTheLayoutsPanels)
{
    struct Case {
        const char* name;
        SInt32 panels;
        int pictures;
        // Pictures divided by panels, rounded up: three pictures on two-panel pages fill one page
        // and start a second.
        int pages;
    } cases[] = {
        {"two panels a page, three pictures", 2, 3, 2},
        {"one panel a page", 1, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = exttools::OutputDir("print-test") / (std::string("batch-") + std::to_string(c.panels) + ".pdf");
        // Clears what an earlier run left, so that finding the file later proves that this job
        // printed it.
        fs::remove(file);
        // Stands in for the user's answer to the print dialog: print to this file, and go on. The
        // path is captured by value because the answer is called later, when the batch prints.
        ThePrintDialogDouble().answers.Push([file](PMPageFormat, PMPrintSettings settings) {
            QySetPrintSettingsFile(settings, file.string());
            return true;
        });
        MultiTaskPlaceHolder* job = JobWithTasks(1);
        bool gone = false;
        job->DestinationPrint(LayoutRecord(c.panels, 1, kLayoutBatchHideHeader), SString("Layout 3"), SString());
        job->SetPicList(OutputJobPictures(c.pictures, gone));
        EXPECT_FALSE(fs::exists(file)) << "printed before the last task";
        gTaskManager->DoTasks(false);
        EXPECT_TRUE(gone);
        ASSERT_TRUE(fs::exists(file));
        // Without the tool the page count cannot be read, and the case ends with the file's
        // existence checked.
        if (!exttools::HasTool("pdfinfo")) continue;
        std::string text;
        ASSERT_EQ(exttools::RunTool({"pdfinfo", file.string()}, text), 0);
        EXPECT_EQ(exttools::InfoField(text, "Pages:"), std::to_string(c.pages));
    }
}
