/*
 * Runs the real failed-check dialog without a person, using answers queued in StDialogHandler
 * before a check fails. AssertionFailed reports to the installed service, the dialog takes one
 * prepared answer after another until one closes it, and the resulting choice either throws an
 * LException or ends the process. Answers given as functions run while the dialog is open, so they
 * can inspect its panes or fail another check. The queue and the installed service are shared by
 * the whole process, so the fixture resets both around each test.
 */
#include "Source/UI/HighLevelAppObjects/AssertionDialog.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/LEventDispatcher.h"
#include "Platform/PowerPlant/LStdControl.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "Platform/PowerPlant/URegistrar.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringFormat.h"
#include "Source/Data/HighLevelAppObjects/FErrMgr.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Tests/Support/FrameworkWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace {

std::string Text(LWindow& inDialog, PaneIDT inID)
{
    Str255 s;
    inDialog.FindPaneByID(inID)->GetDescriptor(s);
    // The first byte of a Str255 is its length and the text follows it without relying on a
    // terminator.
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

std::string Version()
{
    SString v = GetAppVersionString();
    return std::string(v.Data(), static_cast<size_t>(v.Length()));
}

// The real dialog over the Qt pump, answered by prepared answers.
class AssertionDialogTest : public QtWindowsTest {
protected:
    void SetUp() override
    {
        QtWindowsTest::SetUp();
        StDialogHandler::ClearPreparedAnswers();
        // Installing null returns the service that was active, which TearDown puts back. It has to
        // be taken before the dialog is installed, or the dialog itself would be remembered as the
        // old service.
        mOldService = FailedCheckService::Install(nullptr);
        dialog = &InstallAssertionDialog();
    }
    void TearDown() override
    {
        FailedCheckService::Install(mOldService);
        StDialogHandler::ClearPreparedAnswers();
        QtWindowsTest::TearDown();
    }
    IFailedCheckService* mOldService = nullptr;
    AssertionDialog* dialog = nullptr;
};

TEST_F(AssertionDialogTest, ShowsTheCheckAndContinueAbandonsTheWork)
{
    ASSERT_EQ(&FailedCheckService::Get(), dialog);
    bool sawActive = false;
    // Runs while the dialog is up, so the panes can be read here and not after the call. The
    // returned message acts as the button pressed.
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        sawActive = FErrMgr::AssertionDialog();
        EXPECT_TRUE(d.IsVisible());
        EXPECT_EQ(Text(d, 'Asrt'), "fString != nil");
        // Only the last part of the path is shown: "Source/High level App Objects/QyntelApp"
        // becomes "QyntelApp".
        EXPECT_EQ(Text(d, 'File'), "QyntelApp");
        EXPECT_EQ(Text(d, 'Line'), "1234");
        EXPECT_EQ(Text(d, 'Vers'), Version());
        return static_cast<MessageT>(AssertionDialog::msg_Continue);
    });
    SInt32 before = GetAssertionReportCount();
    try {
        AssertionFailed("fString != nil", "Source/High level App Objects/QyntelApp", 1234);
        // Continuing must not let the code behind the failed check go on, so a normal return is an
        // error.
        ADD_FAILURE() << "returned";
    } catch (const LException& e) {
        EXPECT_EQ(e.GetErrorCode(), 9932);
    }
    EXPECT_TRUE(sawActive);
    EXPECT_FALSE(FErrMgr::AssertionDialog());
    EXPECT_EQ(GetAssertionReportCount() - before, 1);
    EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0);
    EXPECT_TRUE(LWindow::WindowList().empty());  // the dialog went
}

TEST_F(AssertionDialogTest, ButtonsChooseContinueQuitOrSaveAndQuit)
{
    const struct {
        std::vector<MessageT> clicks;
        IFailedCheckService::Choice choice;
    } cases[] = {
        {{1}, IFailedCheckService::kContinue},
        {{2}, IFailedCheckService::kQuit},
        {{5}, IFailedCheckService::kSaveAndQuit},
        {{6}, IFailedCheckService::kSaveAndQuit},
        // Nothing, the bug report and unknown messages keep the dialog open.
        {{0, 3, 99, 2}, IFailedCheckService::kQuit},
    };
    for (const auto& c : cases) {
        // Queues all clicks of the case before the dialog opens. For {0, 3, 99, 2} the first three
        // leave it open and 2 closes it with kQuit; the empty queue afterwards shows that all four
        // were taken.
        for (MessageT m : c.clicks) StDialogHandler::PrepareAnswer(m);
        EXPECT_EQ(dialog->ReportFailedCheck("x", "f.cpp", 1), c.choice) << c.clicks.size();
        EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0);
    }
}

TEST_F(AssertionDialogTest, BugReportButtonAssemblesTheReportOnceThenDisablesItself)
{
    bool disabledAfter = false;
    // A real click on the button, then continue.
    StDialogHandler::PrepareAnswer([](LWindow& d) {
        // Clicks the control itself and returns msg_Nothing, so the dialog stays open and the
        // second answer can see the button's new state.
        dynamic_cast<LControl*>(d.FindPaneByID('Rprt'))->SimulateHotSpotClick(kControlButtonPart);
        return msg_Nothing;
    });
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        disabledAfter = !d.FindPaneByID('Rprt')->IsEnabled();
        return static_cast<MessageT>(1);
    });
    EXPECT_THROW(AssertionFailed("count > 0", "Source/Data/Sample/FSample.cpp", 77), LException);
    EXPECT_TRUE(disabledAfter);
    // The full source path, six lines ended by CR.
    const std::string& report = dialog->LastBugReport();
    // Unlike the dialog's file pane, the report carries the whole path. The head ends inside the
    // fifth line because what follows "Mac: " depends on the machine; with the System line that
    // makes six CRs.
    std::string head = "Version: " + Version() + "\rAssertion: count > 0\rFile: Source/Data/Sample/FSample.cpp\rLine: 77\rMac: ";
    EXPECT_EQ(report.substr(0, head.size()), head);
    EXPECT_EQ(std::count(report.begin(), report.end(), '\r'), 6);
    EXPECT_NE(report.find("\rSystem: "), std::string::npos);
    EXPECT_EQ(report.back(), '\r');
    // The path is kept only while the check is being handled and must be gone afterwards.
    EXPECT_TRUE(FErrMgr::CurrentSourcePath().empty());
}

TEST_F(AssertionDialogTest, FailureWhileTheDialogShowsIsCountedWithoutASecondDialog)
{
    ExceptionCode inner = 0;
    size_t windowsDuring = 0;
    StDialogHandler::PrepareAnswer([&](LWindow&) {
        try {
            // The inner check still throws, so its own work is abandoned as usual. It must be
            // caught here, or it would unwind through the open dialog.
            AssertionFailed("inner", "a/Inner.cpp", 2);
        } catch (const LException& e) {
            inner = e.GetErrorCode();
        }
        windowsDuring = LWindow::WindowList().size();
        return static_cast<MessageT>(1);
    });
    SInt32 before = GetAssertionReportCount();
    EXPECT_THROW(AssertionFailed("outer", "a/Outer.cpp", 1), LException);
    EXPECT_EQ(inner, 9932);
    EXPECT_EQ(windowsDuring, 1u);
    // Both checks are counted although only the outer one got a window.
    EXPECT_EQ(GetAssertionReportCount() - before, 2);
}

// Two queued tasks; the first fails a check.
struct CheckedTasks : TaskExecutor, TaskScheduler {
    void ExecuteTask(TaskInput& in, TaskOutput&) override
    {
        // Noted before the check, so the failing task also appears in the list of tasks that ran.
        ran.push_back(in.code);
        Assert_(in.code != 'Bad ');
    }
    void TaskFinished(TaskOutput& out) override { results.push_back(out.result); }
    std::vector<UInt32> ran;
    std::vector<SInt32> results;
};

TEST_F(AssertionDialogTest, ContinueInATaskAbandonsOnlyThatTask)
{
    TaskManager manager;
    CheckedTasks tasks;
    for (UInt32 code : {static_cast<UInt32>('Bad '), static_cast<UInt32>('Good')}) {
        TaskInput in{code, nullptr};
        tasks.NewTask(57, 5000, &tasks, in, kThisScheduler, 0);
    }
    StDialogHandler::PrepareAnswer(AssertionDialog::msg_Continue);
    // One prepared answer is enough for both tasks, since only the first fails. The exception must
    // stop inside the manager: the first task finishes as kTaskFailed and the second still runs to
    // kTaskDone.
    manager.DoTasks(false);
    EXPECT_EQ(tasks.ran, (std::vector<UInt32>{'Bad ', 'Good'}));
    EXPECT_EQ(tasks.results, (std::vector<SInt32>{kTaskFailed, kTaskDone}));
    EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0);
}

TEST_F(AssertionDialogTest, ScreenshotIsWritten)
{
    auto dir = ScreenshotDir();
    auto file = dir / "assertion-dialog.png";
    // A picture left by an earlier run would otherwise satisfy the size check.
    std::filesystem::remove(file);
    bool written = false;
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        // Lets pending window events be handled, without taking input, before the picture is made.
        EventPumpService::Get().Pump(kEventPassNoInput);
        written = d.WriteImagePNG(file.string().c_str());
        return static_cast<MessageT>(1);
    });
    dialog->ReportFailedCheck("fTaskTitle", "TaskProgressWindow", 67);
    EXPECT_TRUE(written);
    EXPECT_GT(std::filesystem::file_size(file), 100u);
}

using AssertionDialogDeathTest = AssertionDialogTest;

TEST_F(AssertionDialogDeathTest, SaveAndQuitSavesEveryWorkspaceThenEnds)
{
    // The threadsafe style runs the test program anew for the child process, so the fixture is set
    // up there again and the statement doesn't start from a fork of a process with running
    // threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Everything in the block happens in the child, so the double and the prepared answer must be
    // set up inside it. The expected text is matched against the child's error output and carries
    // the double's count of 2.
    EXPECT_EXIT(
        {
            TheEmergencySaveDouble().saved = 2;
            EmergencySaveService::Install(&TheEmergencySaveDouble());
            StDialogHandler::PrepareAnswer(AssertionDialog::msg_SaveAndQuit);
            try {
                AssertionFailed("!err", "a/b.cpp", 1);
            } catch (...) {
                // Leaves with a different exit code than the expected EXIT_FAILURE, so an
                // exception in place of the quit fails the test.
                std::exit(0);  // must not be reached
            }
        },
        ::testing::ExitedWithCode(EXIT_FAILURE), "emergency save: 2");
}

}  // namespace
