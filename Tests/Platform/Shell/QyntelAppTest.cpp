#include "App/AppDialogServices.h"
#include "App/AppWorkspaceWindows.h"
#include "Platform/PowerPlant/LControl.h"
#include "Platform/PowerPlant/LMenu.h"
#include "Platform/PowerPlant/LMenuBar.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UScreens.h"
#include "Platform/Toolbox/DateTimeUtils.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "SClass/Strings/SStringFormat.h"
#include "SClass/FunctionLibraries/SAliasUtilities.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/ObjectDrawing/ObDrawView.h"
#include "Source/Data/FTP/QyntelCache.h"
#include "Source/Data/HighLevelAppObjects/FErrMgr.h"
#include "Source/UI/HighLevelAppObjects/QyntelApp.h"
#include "Source/UI/HighLevelAppObjects/QyntelHelpers.h"
#include "SClass/PanesAndViews/SPaneUpdater.h"
#include "Platform/PowerPlant/LControl.h"
#include "Source/Data/HighLevelAppObjects/StatisticsKeeper.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Analysis/Workspace/Nodes/FAnalysisNode.h"
#include "Platform/PowerPlant/UPrinting.h"
#include "Source/Data/Utilities/FPrinting.h"
#include "Source/Documents/Workspace/FWorkspaceUndo.h"
#include "Source/Documents/Workspace/UWorkspaceFileService.h"
#include "Source/Documents/Workspace/UWorkspaceQuestions.h"

#include "Tests/Platform/Shell/QyntelAppFixture.h"
#include "Tests/SClass/FilesAndStreams/StreamTestFiles.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <algorithm>
#include <csignal>
#include <unistd.h>
#include <fstream>
#include <iterator>
#include <set>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// A folder of this process's own: test runs at the same time on one machine
// must not save over and remove each other's workspace files.
std::filesystem::path OwnTempDir()
{
    static const ScratchFolder folder;
    return folder.Path();
}

std::string PaneText(LWindow& inWindow, PaneIDT inID)
{
    Str255 text;
    LPane* pane = inWindow.FindPaneByID(inID);
    if (pane == nullptr) return "<none>";
    pane->GetDescriptor(text);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// An executor whose tasks only count their runs, standing for analysis work.
class CountingExecutor : public TaskExecutor {
public:
    void ExecuteTask(TaskInput&, TaskOutput& output) override
    {
        ++runs;
        output.result = kTaskDone;
    }
    int runs = 0;
};

class QyntelAppTest : public QyntelAppFixture {
protected:
    // A new, modified workspace whose file was saved once and then removed,
    // so only a save during the quit can bring the file back.
    FWorkspace* ModifiedWorkspaceWithoutItsFile(const std::string& path)
    {
        FWorkspace* ws = mApp->NewWorkspace();
        if (ws == nullptr) return nullptr;
        std::filesystem::remove(path);
        FSSpec spec{};
        FSPathMakeFSSpec(path, &spec);
        ws->DoAESave(spec, '****');
        if (!std::filesystem::remove(path)) return nullptr;
        ws->SetModified(true);
        return ws;
    }
};

TEST_F(QyntelAppTest, SplashWaitsForTheUpdateCheckThenGivesWayToOneEmptyWorkspace)
{
    mPrefs.on.insert("QY_LaunchOpensNewWorkspace");
    mApp->ShowSplash();
    LWindow* splash = mApp->GetSplash();
    ASSERT_NE(splash, nullptr);
    const std::string version = PaneText(*splash, 'Vers');
    const SString v = GetAppVersionString();
    EXPECT_EQ(version, "Version " + std::string(v.Data(), static_cast<size_t>(v.Length())));
    const std::string memory = PaneText(*splash, 'Memy');
    ASSERT_GT(memory.size(), 11u);
    EXPECT_EQ(memory.rfind("Memory: ", 0), 0u);
    const std::string unit = memory.substr(memory.size() - 3);
    EXPECT_TRUE(unit == " Mb" || unit == " Kb") << memory;
    EXPECT_TRUE(splash->WriteImagePNG((ScreenshotDir() / "splash-131.png").string().c_str()));

    // Not before the update check has reported, unless forced.
    mApp->RemoveSplash(false);
    EXPECT_NE(mApp->GetSplash(), nullptr);
    EXPECT_EQ(mApp->GetOpenWSCount(), 0);
    mApp->VersionCheck();
    mApp->RemoveSplash(false);
    EXPECT_EQ(mApp->GetSplash(), nullptr);
    ASSERT_EQ(mApp->GetOpenWSCount(), 1);
    FWorkspace* ws = mApp->GetWorkspaceList().front();
    ASSERT_NE(ws->GetWindow(), nullptr);
    EXPECT_TRUE(ws->GetWindow()->IsVisible());
    EXPECT_EQ(ws->GetWindow()->GetUserCon(), kWorkspaceWindowConstant);
    EXPECT_EQ(mWindows.TopWorkspace(), ws);
    EXPECT_TRUE(ws->GetWindow()->WriteImagePNG((ScreenshotDir() / "empty-workspace-170.png").string().c_str()));
    // A second removal opens nothing more.
    mApp->RemoveSplash(true);
    EXPECT_EQ(mApp->GetOpenWSCount(), 1);
}

TEST_F(QyntelAppTest, SplashOfALaunchWithADocumentGoesAsSoonAsTheUpdateCheckReports)
{
    // Files named at launch open before the loop's first pass has reported
    // the update check.
    mApp->ShowSplash();
    FWorkspace* ws = OpenFiles({"Data001.fcs"});
    if (ws == nullptr) QY_FAIL_OR_SKIP_MISSING("Data001.fcs in " << RealDataDir());
    EXPECT_NE(mApp->GetSplash(), nullptr) << "the splash went before the update check reported";
    mApp->VersionCheck();
    EXPECT_EQ(mApp->GetSplash(), nullptr) << "the splash waits for its time-out over an open workspace";
}

TEST_F(QyntelAppTest, SplashOfALaunchWithoutADocumentWaitsForItsTimeOut)
{
    mApp->ShowSplash();
    mApp->VersionCheck();
    EXPECT_NE(mApp->GetSplash(), nullptr);
    mApp->RemoveSplash(false);
    EXPECT_EQ(mApp->GetSplash(), nullptr);
}

TEST_F(QyntelAppTest, NewWorkspaceWindowsStepAsideSoThatEveryTitleShows)
{
    std::vector<Rect> bounds;
    for (int i = 0; i < 3; ++i) {
        FWorkspace* ws = mApp->NewWorkspace();
        ASSERT_NE(ws, nullptr);
        ASSERT_NE(ws->GetWindow(), nullptr);
        ASSERT_TRUE(ws->GetWindow()->IsVisible());
        Rect b;
        ws->GetWindow()->GetGlobalBounds(b);
        bounds.push_back(b);
    }
    // Each stands apart from those before it, on the screen.
    const std::vector<Rect> screens = QyAvailableScreenRects();
    ASSERT_FALSE(screens.empty());
    EXPECT_EQ(bounds[1].top - bounds[0].top, LWindow::kCascadeStep);
    EXPECT_EQ(bounds[1].left - bounds[0].left, LWindow::kCascadeStep);
    for (size_t i = 0; i < bounds.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_LE(bounds[i].right, screens.front().right);
        EXPECT_LE(bounds[i].bottom, screens.front().bottom);
        EXPECT_EQ(RectWidth(bounds[i]), RectWidth(bounds[0]));
        EXPECT_EQ(RectHeight(bounds[i]), RectHeight(bounds[0]));
        for (size_t j = 0; j < i; ++j)
            EXPECT_TRUE(bounds[i].top != bounds[j].top || bounds[i].left != bounds[j].left)
                << "window " << i << " lies exactly on window " << j;
    }
}

TEST_F(QyntelAppTest, WithoutThePreferenceTheSplashGoesAlone)
{
    mApp->ShowSplash();
    mApp->RemoveSplash(true);
    EXPECT_EQ(mApp->GetSplash(), nullptr);
    EXPECT_EQ(mApp->GetOpenWSCount(), 0);
}

TEST_F(QyntelAppTest, StartUpReadsThePreferencesCountsTheSessionAndKeepsBothForTheNextLaunch)
{
    ScopedConfigHome config("qy-startup");
    ASSERT_FALSE(config.Root().empty());
    ASSERT_EQ(gPrefsMgr, nullptr);
    for (float launch : {1.0f, 2.0f}) {
        mApp = std::make_unique<QyntelApp>();
        mApp->Initialize();
        ASSERT_NE(gPrefsMgr, nullptr) << launch;
        ASSERT_NE(mApp->GetStatistics(), nullptr);
        EXPECT_FLOAT_EQ(mApp->GetStatistics()->IncrementStatistic(SString("Number of sessions"), 0.0f), launch);
        // What the first run set reaches the second through the store.
        EXPECT_EQ(gPrefsMgr->GetPreferenceSource(QY_MuteSounds)->QY_MuteSounds, launch == 2.0f);
        gPrefsMgr->SetPreferenceSource(QY_MuteSounds)->QY_MuteSounds = true;
        mApp.reset();
        EXPECT_EQ(gPrefsMgr, nullptr);
    }
    EXPECT_TRUE(std::filesystem::exists(config.Root() + "/Qyntel"));
    mApp = std::make_unique<QyntelApp>();
}

TEST_F(QyntelAppTest, StartUpMakesThePageModelThatPageSetupShowsAndWithoutASessionQuits)
{
    ScopedConfigHome config("qy-printing");
    ASSERT_FALSE(config.Root().empty());
    mApp.reset();
    mApp = std::make_unique<QyntelApp>();
    mApp->Initialize();
    ASSERT_NE(gPrinting, nullptr);
    EXPECT_GT(gPrinting->pageWidth, 0);
    EXPECT_FALSE(mApp->Quitting());
    int asked = 0;
    ThePrintDialogDouble().answers.Push([&](PMPageFormat, PMPrintSettings) {
        ++asked;
        return false;
    });
    EXPECT_TRUE(mApp->ObeyCommand(cmd_PageSetup, nullptr));
    EXPECT_EQ(asked, 1) << "File > Page Setup... shows the page model's dialog";
    mApp.reset();
    EXPECT_EQ(gPrinting, nullptr);

    // No printing session: the person is told and the program ends.
    const size_t before = TheNotificationDouble().notices.size();
    QySetSessionCreationError(kPMNoDefaultPrinter);
    mApp = std::make_unique<QyntelApp>();
    mApp->Initialize();
    QySetSessionCreationError(noErr);
    ASSERT_GT(TheNotificationDouble().notices.size(), before);
    EXPECT_NE(TheNotificationDouble().notices.back().message.find("Printer Selection"), std::string::npos);
    EXPECT_TRUE(mApp->Quitting());
}

TEST_F(QyntelAppTest, CommandLineDataFilesMakeOneWorkspaceAndUnreadableOnesAreReported)
{
    const std::string a = FCSFile("111.fcs");
    const std::string b = FCSFile("3FITC_4PE_004.fcs");
    if (!std::filesystem::exists(a) || !std::filesystem::exists(b)) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
    const std::string missing = testing::TempDir() + "/no-such-file.fcs";
    mApp->OpenOrPrintDocList({a, missing, b}, false);
    ASSERT_EQ(mApp->GetOpenWSCount(), 1);
    FWorkspace* ws = mApp->GetWorkspaceList().front();
    EXPECT_EQ(ws->GetSampleMgr()->SampleCount(), 2);
    EXPECT_EQ(TheNotificationDouble().notices.size(), 1u);
    // A second request makes a workspace of its own.
    mApp->OpenOrPrintDocList({a}, false);
    EXPECT_EQ(mApp->GetOpenWSCount(), 2);
}

// Bad files named on the command line: one notice each, naming the file and
// saying what is wrong with it; the good file still opens.
TEST_F(QyntelAppTest, CommandLineBadFilesAreEachNamedWithTheirReason)
{
    const std::string good = FCSFile("111.fcs");
    if (!std::filesystem::exists(good)) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
    const auto dir = OwnTempDir() / "bad-open";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::string half;
    {
        std::ifstream in(good, std::ios::binary);
        half.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    half.resize(half.size() / 2);
    std::ofstream(dir / "empty.fcs", std::ios::binary) << "";
    std::ofstream(dir / "notes.txt", std::ios::binary) << "not a data file";
    std::ofstream(dir / "half.fcs", std::ios::binary) << half;
    TheNotificationDouble().Reset();
    mApp->OpenOrPrintDocList({(dir / "empty.fcs").string(), (dir / "notes.txt").string(), (dir / "half.fcs").string(),
                              (dir / "gone.fcs").string(), good},
                             false);
    ASSERT_EQ(mApp->GetOpenWSCount(), 1);
    EXPECT_EQ(mApp->GetWorkspaceList().front()->GetSampleMgr()->SampleCount(), 1);
    const auto& notices = TheNotificationDouble().notices;
    ASSERT_EQ(notices.size(), 4u);
    struct Expected {
        const char* start;
        const char* reason;
    } expected[] = {
        {"This kind of document can't be read by Qyntel!  File \"empty.fcs\"", ": the file is empty."},
        {"This kind of document can't be read by Qyntel!  File \"notes.txt\"", ": it does not begin with \"FCS\""},
        {"This is not a legal FCS file.  File \"half.fcs\"", "; the file is truncated."},
        {"Qyntel cannot open the file \"gone.fcs\"", " (it does not exist)."},
    };
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(notices[i].message.rfind(expected[i].start, 0), 0u) << notices[i].message;
        EXPECT_NE(notices[i].message.find(expected[i].reason), std::string::npos) << notices[i].message;
    }
    std::filesystem::remove_all(dir);
}

TEST_F(QyntelAppTest, AWorkspaceFileAlreadyOpenIsNotOpenedTwice)
{
    const std::string a = FCSFile("111.fcs");
    if (!std::filesystem::exists(a)) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
    mApp->OpenOrPrintDocList({a}, false);
    ASSERT_EQ(mApp->GetOpenWSCount(), 1);
    FWorkspace* ws = mApp->GetWorkspaceList().front();
    const std::string saved = (OwnTempDir() / "qyntel-app-open-twice.qn").string();
    std::filesystem::remove(saved);
    FSSpec spec{};
    ASSERT_EQ(FSPathMakeFSSpec(saved, &spec), fnfErr);
    ws->DoAESave(spec, '****');
    ASSERT_TRUE(std::filesystem::exists(saved));
    mApp->OpenOrPrintDocList({saved}, false);
    EXPECT_EQ(mApp->GetOpenWSCount(), 1);
    ws->SetModified(false);
    ws->AttemptClose(false);
    ASSERT_EQ(mApp->GetOpenWSCount(), 0);
    mApp->OpenOrPrintDocList({saved, saved}, false);
    EXPECT_EQ(mApp->GetOpenWSCount(), 1);
    EXPECT_EQ(mApp->GetWorkspaceList().front()->GetSampleMgr()->SampleCount(), 1);
    std::filesystem::remove(saved);
}

TEST_F(QyntelAppTest, DeferredDeletionsRunOnceAndSkipObjectsAlreadyGone)
{
    auto* kept = new CountingExecutor;
    auto* gone = new CountingExecutor;
    const SInt32 before = gTaskManager->TaskCount();
    mApp->ScheduleDeleteObject(kept);
    mApp->ScheduleDeleteObject(kept);  // scheduled once only
    mApp->ScheduleDeleteObject(gone);
    EXPECT_EQ(gTaskManager->TaskCount(), before + 2);
    delete gone;  // went by another way before the loop came round
    gTaskManager->DoTasks(false);
    EXPECT_EQ(gTaskManager->TaskCount(), 0);
    // kept was destroyed by its task; scheduling a fresh object works again.
    auto* fresh = new CountingExecutor;
    mApp->ScheduleDeleteObject(fresh);
    EXPECT_EQ(gTaskManager->TaskCount(), 1);
    gTaskManager->DoTasks(false);
    EXPECT_EQ(gTaskManager->TaskCount(), 0);
}

TEST_F(QyntelAppTest, AScheduledWindowHidesAtOnceAndClosesFromTheLoop)
{
    struct Case {
        const char* name;
        bool deleteFirst;
    };
    for (const Case& c : {Case{"closed by the task", false}, Case{"deleted before the task", true}}) {
        SCOPED_TRACE(c.name);
        LWindow* window = BuildShownWindow("PPob 1 'wind' title=\"Doomed\" bounds=40,40,200,100 {}");
        ASSERT_NE(window, nullptr);
        const size_t windows = LWindow::WindowList().size();
        mApp->ScheduleCloseWindow(window);
        mApp->ScheduleCloseWindow(window);
        EXPECT_FALSE(window->IsVisible());
        EXPECT_EQ(gTaskManager->TaskCount(), 1);
        EXPECT_TRUE(mApp->IsCloseScheduled(window));
        if (c.deleteFirst) {
            delete window;
            EXPECT_FALSE(mApp->IsCloseScheduled(window));
        }
        gTaskManager->DoTasks(false);
        EXPECT_EQ(gTaskManager->TaskCount(), 0);
        EXPECT_EQ(LWindow::WindowList().size(), windows - 1);
    }
}

TEST_F(QyntelAppTest, QuitWaitsBehindQueuedTasksAndAForcedQuitDropsThem)
{
    CountingExecutor work;
    TaskInput input;
    input.code = 'Work';
    gTaskManager->AddTask(1, 10, &work, input, nullptr, 0);

    mApp->DoQuit(kSaveOptionAsk);
    EXPECT_NE(mApp->GetState(), programState_Quitting);
    EXPECT_EQ(gTaskManager->TaskCount(), 2);  // the work and the quit behind it
    gTaskManager->DoTasks(false);
    // Application tasks rank first: the quit ran and dropped the work.
    EXPECT_EQ(mApp->GetState(), programState_Quitting);
    EXPECT_EQ(work.runs, 0);
    EXPECT_EQ(gTaskManager->TaskCount(), 0);
}

TEST_F(QyntelAppTest, AForcedQuitDeletesQueuedTasksAndSavesModifiedWorkspaces)
{
    CountingExecutor work;
    TaskInput input;
    input.code = 'Work';
    gTaskManager->AddTask(1, 10, &work, input, nullptr, 0);
    const std::string path = (OwnTempDir() / "qyntel-forced-quit.qn").string();
    ASSERT_NE(ModifiedWorkspaceWithoutItsFile(path), nullptr);

    mApp->QuitNow();
    mApp->ProcessNextEvent();
    EXPECT_EQ(mApp->GetState(), programState_Quitting);
    EXPECT_EQ(work.runs, 0);
    EXPECT_EQ(gTaskManager->TaskCount(), 0);
    EXPECT_EQ(mApp->GetOpenWSCount(), 0);
    EXPECT_TRUE(std::filesystem::exists(path));
    std::filesystem::remove(path);
}

// Quitting with a modified workspace asks the save question in words, with
// its three buttons; each answer does what its button says.
TEST_F(QyntelAppTest, AnAskingQuitShowsTheSaveQuestionAndFollowsTheAnswer)
{
    struct AnswerCase {
        const char* name;
        PaneIDT button;
        bool quits;
        bool saved;
    };
    const AnswerCase cases[] = {
        {"save", 'Save', true, true},
        {"don't save", 'DSav', true, false},
        {"cancel", 'Canc', false, false},
    };
    for (const AnswerCase& c : cases) {
        FWorkspace* ws = mApp->NewWorkspace();
        ASSERT_NE(ws, nullptr) << c.name;
        const std::string path = (OwnTempDir() / "qyntel-ask-quit.qn").string();
        std::filesystem::remove(path);
        FSSpec spec{};
        FSPathMakeFSSpec(path, &spec);
        ws->DoAESave(spec, '****');
        ASSERT_TRUE(std::filesystem::remove(path)) << c.name;
        ws->SetModified(true);

        StDialogHandler::PrepareAnswer([&](LWindow& d) {
            EXPECT_EQ(PaneText(d, 'Mesg'), "Save changes to \"qyntel-ask-quit.qn\" before quitting?") << c.name;
            EXPECT_EQ(PaneText(d, 'Save'), "Save");
            EXPECT_EQ(PaneText(d, 'DSav'), "Don't Save");
            EXPECT_EQ(PaneText(d, 'Canc'), "Cancel");
            if (c.button == 'Save') {
                EXPECT_TRUE(d.WriteImagePNG((ScreenshotDir() / "save-changes-2013.png").string().c_str()));
            }
            return MessageT(c.button);
        });
        mApp->DoQuit(kSaveOptionAsk);
        EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0) << c.name;
        EXPECT_EQ(mApp->GetState() == programState_Quitting, c.quits) << c.name;
        EXPECT_EQ(mApp->GetOpenWSCount(), c.quits ? 0 : 1) << c.name;
        EXPECT_EQ(std::filesystem::exists(path), c.saved) << c.name;
        EXPECT_FALSE(gQuitting) << c.name;
        std::filesystem::remove(path);
        if (c.quits) {
            mApp.reset();
            mApp = std::make_unique<QyntelApp>();
        } else {
            mApp->DoQuit(kSaveOptionNo);
        }
    }
}

// Application objects may overlap (a test's, a restarted one): the older
// one going must leave the newer one's services and global in place, and
// the last one going gives back what was there before the first.
TEST_F(QyntelAppTest, AnOlderApplicationGoingLeavesTheNewerOnesServices)
{
    mApp.reset();
    ITaskApplication* taskBefore = &TaskApplicationService::Get();
    INodeCleanupExecutor* cleanupBefore = &NodeCleanupExecutorService::Get();
    IEmergencySaveService* emergencyBefore = &EmergencySaveService::Get();
    IWorkspaceFileService* filesBefore = &WorkspaceFileService::Get();

    auto older = std::make_unique<QyntelApp>();
    auto newer = std::make_unique<QyntelApp>();
    ITaskApplication* task = &TaskApplicationService::Get();
    INodeCleanupExecutor* cleanup = &NodeCleanupExecutorService::Get();
    IEmergencySaveService* emergency = &EmergencySaveService::Get();
    IWorkspaceFileService* files = &WorkspaceFileService::Get();
    EXPECT_EQ(cleanup->CleanupExecutor(), newer.get());

    older.reset();
    EXPECT_EQ(gApplication, newer.get());
    EXPECT_EQ(&TaskApplicationService::Get(), task);
    EXPECT_EQ(&NodeCleanupExecutorService::Get(), cleanup);
    EXPECT_EQ(&EmergencySaveService::Get(), emergency);
    EXPECT_EQ(&WorkspaceFileService::Get(), files);
    EXPECT_EQ(NodeCleanupExecutorService::Get().CleanupExecutor(), newer.get());

    newer.reset();
    EXPECT_EQ(gApplication, nullptr);
    EXPECT_EQ(&TaskApplicationService::Get(), taskBefore);
    EXPECT_EQ(&NodeCleanupExecutorService::Get(), cleanupBefore);
    EXPECT_EQ(&EmergencySaveService::Get(), emergencyBefore);
    EXPECT_EQ(&WorkspaceFileService::Get(), filesBefore);

    // In the other order the older one becomes the application again.
    older = std::make_unique<QyntelApp>();
    newer = std::make_unique<QyntelApp>();
    newer.reset();
    EXPECT_EQ(gApplication, older.get());
    EXPECT_EQ(NodeCleanupExecutorService::Get().CleanupExecutor(), older.get());
    older.reset();
    EXPECT_EQ(&WorkspaceFileService::Get(), filesBefore);
    mApp = std::make_unique<QyntelApp>();
}

TEST_F(QyntelAppTest, TerminationSignalBecomesAQuitOnTheMainLoop)
{
    for (int signo : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(signo);
        mApp.reset();
        mApp = std::make_unique<QyntelApp>();
        QyntelApp::InstallTerminationHandler();
        ASSERT_EQ(std::raise(signo), 0);
        // The handler's watchdog would end this test program later.
        ::alarm(0);
        EXPECT_NE(mApp->GetState(), programState_Quitting);  // nothing happens inside the handler
        mApp->ProcessNextEvent();
        // A fast quit: nothing was asked.
        EXPECT_EQ(mApp->GetState(), programState_Quitting);
        EXPECT_TRUE(gExecuteFastQuit);
        EXPECT_FALSE(QyntelApp::TakeTerminationRequest());
        EXPECT_TRUE(TheNotificationDouble().notices.empty());
        gExecuteFastQuit = false;
        std::signal(signo, SIG_DFL);
    }
}

TEST_F(QyntelAppTest, FileCommandsAreEnabledAndNewMakesAWorkspaceWhoseCloseBoxClosesIt)
{
    for (CommandT command : {cmd_New, cmd_Open, cmd_Quit}) {
        Boolean enabled = false, usesMark = false;
        UInt16 mark = 0;
        Str255 name = {0};
        mApp->FindCommandStatus(command, enabled, usesMark, mark, name);
        EXPECT_TRUE(enabled) << command;
    }
    ASSERT_TRUE(mApp->ObeyCommand(cmd_New, nullptr));
    ASSERT_EQ(mApp->GetOpenWSCount(), 1);
    LWindow* window = mApp->GetWorkspaceList().front()->GetWindow();
    ASSERT_NE(window, nullptr);
    window->AttemptClose();
    EXPECT_EQ(mApp->GetOpenWSCount(), 0);
}

}  // namespace

namespace {

// A commander that records the commands it is sent and handles 'Help'.
class HelpListener : public LCommander {
public:
    explicit HelpListener(LCommander* super) : LCommander(super) {}
    Boolean ObeyCommand(CommandT inCommand, void* ioParam) override
    {
        heard.push_back(inCommand);
        if (inCommand == 'Help') return true;
        return LCommander::ObeyCommand(inCommand, ioParam);
    }
    std::vector<CommandT> heard;
};

// The application's bar with the menus it is built from, brought up to
// date as when the person opens a menu.
class QyntelMenusTest : public QyntelAppTest {
protected:
    void SetUp() override
    {
        QyntelAppTest::SetUp();
        mApp->MakeMenuBarForTest();
        ASSERT_NE(mApp->GetMenuBar(), nullptr);
        mApp->UpdateMenus();
    }
    bool Enabled(ResIDT menu, CommandT command)
    {
        LMenu* m = mApp->GetMenuBar()->FetchMenu(menu);
        if (m == nullptr) return false;
        const SInt16 index = m->IndexFromCommand(command);
        return index > 0 && IsMenuItemEnabled(m->GetMacMenuH(), index);
    }
};

TEST_F(QyntelMenusTest, OneBarWithFileEditAndHelpAndTheirStates)
{
    struct Row {
        ResIDT menu;
        CommandT command;
        bool enabled;
    } rows[] = {
        {129, cmd_New, true},       {129, cmd_Open, true},         {129, cmd_RecoverWorkspace, true},
        {129, cmd_Quit, true},      {129, cmd_Close, false},       {130, cmd_Copy, false},
        {134, 'Help', true},        {134, 'Hlp2', true},           {134, 'Hlp5', true},
        {134, cmd_About, true},
    };
    for (const Row& r : rows) EXPECT_EQ(Enabled(r.menu, r.command), r.enabled) << r.menu << " " << r.command;
}

// The Window menu carries window fitting and the tinting switch, whose
// text tells what choosing it will do.
TEST_F(QyntelMenusTest, TheWindowMenuFitsWindowsAndSwitchesTinting)
{
    LMenuBar* bar = mApp->GetMenuBar();
    LMenu* windowMenu = bar->FetchMenu(132);
    ASSERT_NE(windowMenu, nullptr);
    auto itemText = [&](CommandT command) {
        Str255 text;
        GetMenuItemText(windowMenu->GetMacMenuH(), windowMenu->IndexFromCommand(command), text);
        return std::string(reinterpret_cast<char*>(text + 1), text[0]);
    };
    EXPECT_TRUE(Enabled(132, 'FitW'));
    EXPECT_EQ(itemText('FitW'), "Fit Windows to Screen");
    ASSERT_TRUE(Enabled(132, 'WSTn'));

    struct TintCase {
        bool allowedBefore;
        const char* shown;
    } cases[] = {{true, "Disable Tinting"}, {false, "Enable Tinting"}};
    for (const TintCase& c : cases) {
        mApp->SetAllowTinting(c.allowedBefore);
        mApp->UpdateMenus();
        EXPECT_EQ(itemText('WSTn'), c.shown);
        const SInt16 index = windowMenu->IndexFromCommand('WSTn');
        EXPECT_TRUE(mApp->ObeyCommand(bar->FindCommand(132, index), nullptr));
        EXPECT_EQ(mApp->AllowTinting(), !c.allowedBefore);
        // The application's own service, as the running program has it.
        ScopedService<PreferencesService> preferencesSwap(mOldPrefs);
        ObDrawView view;
        EXPECT_EQ(view.AllowTinting(), !c.allowedBefore) << "drawing views tint gates as the command says";
    }
}

TEST_F(QyntelMenusTest, PreferencesOpensTheDialogOnTheApplicationsPreferencesOnlyWhenTheyExist)
{
    GenericPreferences* saved = gPrefsMgr;
    gPrefsMgr = nullptr;
    mApp->UpdateMenus();
    EXPECT_FALSE(Enabled(130, cmd_Preferences));

    GenericPreferences app;
    app.AllPreferencesDefined();
    gPrefsMgr = &app;
    mApp->UpdateMenus();
    EXPECT_TRUE(Enabled(130, cmd_Preferences));

    // The dialog comes up on the menu command; a second command while it is up is refused.
    bool shown = false;
    bool enabledWhileUp = true;
    StDialogHandler::PrepareAnswer([&](LWindow&) {
        shown = true;
        Boolean enabled = true, usesMark = false;
        UInt16 mark = 0;
        Str255 name = {};
        mApp->FindCommandStatus(cmd_Preferences, enabled, usesMark, mark, name);
        enabledWhileUp = enabled;
        return MessageT('Cncl');
    });
    EXPECT_TRUE(mApp->ObeyCommand(cmd_Preferences, nullptr));
    EXPECT_TRUE(shown);
    EXPECT_FALSE(enabledWhileUp);
    mApp->UpdateMenus();
    EXPECT_TRUE(Enabled(130, cmd_Preferences));
    StDialogHandler::ClearPreparedAnswers();
    gPrefsMgr = saved;
}

TEST_F(QyntelMenusTest, AltShowsRecoverInPlaceOfOpen)
{
    LMenu* file = mApp->GetMenuBar()->FetchMenu(129);
    ASSERT_NE(file, nullptr);
    MenuRef h = file->GetMacMenuH();
    const SInt16 open = file->IndexFromCommand(cmd_Open);
    const SInt16 recover = file->IndexFromCommand(cmd_RecoverWorkspace);
    struct Row {
        EventModifiers held;
        bool openShown;
    } rows[] = {{0, true}, {optionKey, false}, {shiftKey, true}};
    for (const Row& r : rows) {
        EXPECT_EQ(LMenuBar::ItemIsVisible(h, open, r.held), r.openShown) << r.held;
        EXPECT_EQ(LMenuBar::ItemIsVisible(h, recover, r.held), !r.openShown) << r.held;
    }
}

TEST_F(QyntelMenusTest, HelpItemsOpenTheirPagesAndF1AsksTheTarget)
{
    TheURLOpenDouble().Reset();
    for (CommandT c : {CommandT('Help'), CommandT('Hlp2'), CommandT('Hlp3'), CommandT('Hlp4'), CommandT('Hlp5')})
        EXPECT_TRUE(mApp->ObeyCommand(c, nullptr));
    EXPECT_EQ(TheURLOpenDouble().opened.size(), 5u);

    HelpListener listener(mApp.get());
    LCommander::SwitchTarget(&listener);
    EventRecord key{};
    key.what = keyDown;
    key.message = kHelpCharCode;
    EXPECT_TRUE(mApp->HandleKeyPress(key));
    ASSERT_EQ(listener.heard.size(), 1u);
    EXPECT_EQ(listener.heard[0], CommandT('Help'));
    LCommander::SwitchTarget(mApp.get());
}

}  // namespace

namespace {

// Fixed names: a death test's child process runs the test again from the
// start and must find the same folder as its parent.
std::filesystem::path FreshFolder(const char* name)
{
    auto dir = std::filesystem::path(testing::TempDir()) / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

TEST_F(QyntelAppTest, EmergencySaveKeepsEveryWorkspaceInsideItsFolderUnderFreeNames)
{
    const auto dir = FreshFolder("qyntel-emergency");
    const auto folder = dir / "Qyntel Emergency Save";
    std::filesystem::create_directories(folder);
    {
        std::ofstream taken(folder / "Study.qn");
        taken << "someone else's";
    }
    struct Case {
        const char* name;
        const char* expectedFile;
    } cases[] = {
        {"Study.qn", "Study.qn-1"},       // the name is taken: numbered
        {"../../escape", "_.._escape"},   // one name, never a path or hidden
        {"", "Workspace"},
    };
    for (const Case& c : cases) {
        FWorkspace* ws = mApp->NewWorkspace();
        ASSERT_NE(ws, nullptr);
        ws->SetDescriptor(SString(c.name));
        ws->SetModified(true);
    }
    TheNotificationDouble().Reset();
    EXPECT_EQ(mApp->EmergencySave(folder.string()), 3);
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) files.insert(entry.path().filename().string());
    EXPECT_EQ(files.size(), 4u);
    for (const Case& c : cases) {
        const bool found = std::any_of(files.begin(), files.end(), [&](const std::string& f) {
            return f.rfind(c.expectedFile, 0) == 0;
        });
        EXPECT_TRUE(found) << c.name;
    }
    // Nothing was written beside the folder, and the other file is intact.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
    std::ifstream kept(folder / "Study.qn");
    std::string text((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "someone else's");
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
}

TEST_F(QyntelAppTest, NothingOpenSavesNothingAndSaysNothing)
{
    const auto dir = FreshFolder("qyntel-emergency-empty");
    TheNotificationDouble().Reset();
    EXPECT_EQ(mApp->EmergencySave(dir.string()), 0);
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
}

// At a session's end only the modified workspaces are written, without a
// notice or a question; the installed message dialogs come back afterwards.
TEST_F(QyntelAppTest, TerminationKeepsOnlyModifiedWorkspacesAndSaysNothing)
{
    const auto dir = FreshFolder("qyntel-termination");
    const auto folder = dir / "Qyntel Emergency Save";
    FWorkspace* changed = mApp->NewWorkspace();
    FWorkspace* same = mApp->NewWorkspace();
    ASSERT_NE(changed, nullptr);
    ASSERT_NE(same, nullptr);
    changed->SetDescriptor(SString("Changed"));
    changed->SetModified(true);
    same->SetDescriptor(SString("Same"));
    same->SetModified(false);
    TheNotificationDouble().Reset();
    INotificationService* installed = &NotificationService::Get();
    std::string used;
    EXPECT_EQ(mApp->KeepWorkOnTermination(folder.string(), &used), 1);
    EXPECT_EQ(used, folder.string());
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path().filename().string());
    EXPECT_EQ(files, std::vector<std::string>{"Changed"});
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
    EXPECT_EQ(&NotificationService::Get(), installed);

    // Nothing modified: no folder is made.
    const auto untouched = dir / "untouched";
    changed->SetModified(false);
    EXPECT_EQ(mApp->KeepWorkOnTermination(untouched.string()), 0);
    EXPECT_FALSE(std::filesystem::exists(untouched));
}

using QyntelAppDeathTest = QyntelAppTest;

TEST_F(QyntelAppDeathTest, SaveAndQuitAfterAFailedCheckSavesOnTheDesktop)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto home = FreshFolder("qyntel-emergency-home");
    std::filesystem::create_directories(home / "Desktop");
    EXPECT_EXIT(
        {
            setenv("HOME", home.c_str(), 1);
            FWorkspace* ws = mApp->NewWorkspace();
            ws->SetDescriptor(SString("Unsaved work"));
            ws->SetModified(true);
            SetEmergencySaveHook(nullptr);
            TheFailedCheckDouble().answer = IFailedCheckService::kSaveAndQuit;
            try {
                AssertionFailed("forced", "a/b.cpp", 1);
            } catch (...) {
            }
            std::exit(0);  // must not be reached
        },
        ::testing::ExitedWithCode(EXIT_FAILURE), "");
    EXPECT_TRUE(std::filesystem::exists(home / "Desktop" / "Qyntel Emergency Save" / "Unsaved work"));
}

}  // namespace

namespace {

TEST_F(QyntelAppTest, AboutBoxShowsTheVersionAndTogglesItsStatistics)
{
    const SString v = GetAppVersionString();
    const std::string version(v.Data(), static_cast<size_t>(v.Length()));
    bool sawExpanded = false;
    StDialogHandler::PrepareAnswer([&](LWindow& box) {
        EXPECT_EQ(gAboutBoxWin, &box);
        EXPECT_EQ(PaneText(box, 'Vers'), "Ver. " + version);
        EXPECT_EQ(PaneText(box, 'LVer'), version);
        EXPECT_FALSE(box.FindPaneByID('Box3')->IsVisible());
        EXPECT_TRUE(box.FindPaneByID('Cap3')->IsVisible());
        EXPECT_TRUE(box.WriteImagePNG((ScreenshotDir() / "about-129.png").string().c_str()));
        // The person opens the triangle.
        dynamic_cast<LControl*>(box.FindPaneByID('Tri3'))->SetValue(1);
        return MessageT('Tri3');
    });
    StDialogHandler::PrepareAnswer([&](LWindow& box) {
        sawExpanded = box.FindPaneByID('Box3')->IsVisible() && !box.FindPaneByID('Cap3')->IsVisible();
        return MessageT('Okay');
    });
    gShowingStats = false;
    mApp->ShowAboutBox();
    EXPECT_TRUE(sawExpanded);
    EXPECT_TRUE(gShowingStats);  // kept for the next opening
    EXPECT_EQ(gAboutBoxWin, nullptr);
    gShowingStats = false;

    // Credits open their help page and close the box.
    TheURLOpenDouble().Reset();
    StDialogHandler::PrepareAnswer(MessageT('Cred'));
    mApp->ShowAboutBox();
    EXPECT_EQ(TheURLOpenDouble().opened.size(), 1u);
    EXPECT_EQ(gAboutBoxWin, nullptr);
}

TEST_F(QyntelAppTest, FitWindowsBringsWindowsBackOntoTheScreen)
{
    GDHandle main = GetMainDevice();
    ASSERT_NE(main, nullptr);
    Rect area = (*main)->gdRect;
    area.top = static_cast<SInt16>(area.top + GetMBarHeight());
    const SInt16 width = static_cast<SInt16>(area.right - area.left);
    const SInt16 height = static_cast<SInt16>(area.bottom - area.top);
    struct Case {
        const char* name;
        SInt16 left, top, w, h;
        bool moves;
    } cases[] = {
        {"inside", static_cast<SInt16>(area.left + 60), static_cast<SInt16>(area.top + 60), 200, 100, false},
        {"off to the left and above", static_cast<SInt16>(area.left - 150), static_cast<SInt16>(area.top - 80), 200, 100,
         true},
        {"beyond the right and bottom", static_cast<SInt16>(area.right - 50), static_cast<SInt16>(area.bottom - 30), 200,
         100, true},
        {"larger than the screen", static_cast<SInt16>(area.left + 10), static_cast<SInt16>(area.top + 10),
         static_cast<SInt16>(width + 200), static_cast<SInt16>(height + 200), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LWindow* window = BuildShownWindow("PPob 1 'wind' title=\"Fit\" bounds=40,40,200,100 {}");
        ASSERT_NE(window, nullptr);
        const Rect placed = {c.top, c.left, static_cast<SInt16>(c.top + c.h), static_cast<SInt16>(c.left + c.w)};
        window->DoSetBounds(placed);
        mApp->FitWindows();
        Rect after;
        window->GetGlobalBounds(after);
        Rect border;
        window->GetStructureOffsets(border);
        if (!c.moves) {
            EXPECT_EQ(after.left, placed.left);
            EXPECT_EQ(after.top, placed.top);
        }
        EXPECT_GE(after.left - border.left, area.left);
        EXPECT_GE(after.top - border.top, area.top);
        EXPECT_LE(after.right + border.right, area.right);
        EXPECT_LE(after.bottom + border.bottom, area.bottom);
        delete window;
    }
}

}  // namespace

namespace {

TEST_F(QyntelMenusTest, AnEmptyWorkspaceWindowCarriesTheBar)
{
    FWorkspace* ws = mApp->NewWorkspace();
    ASSERT_NE(ws, nullptr);
    LWindow* window = ws->GetWindow();
    ASSERT_NE(window, nullptr);
    window->Select();
    LEventDispatcher::ProcessNextEvent(0);  // the loop gives the window the bar
    Rect offsets;
    window->GetStructureOffsets(offsets);
    EXPECT_GT(offsets.top, 0);
    mApp->UpdateMenus();
    // Close now reaches the workspace through its window.
    EXPECT_TRUE(Enabled(129, cmd_Close));
    const auto png = ScreenshotDir() / "empty-workspace-with-menus.png";
    ASSERT_TRUE(window->WriteImagePNG(png.string().c_str()));
    window->ProcessCommand(cmd_Close);
    EXPECT_EQ(mApp->GetOpenWSCount(), 0);
}

}  // namespace

namespace {

TEST_F(QyntelMenusTest, OpenRecentListsOpenedWorkspacesNewestFirstAndReopensThem)
{
    const std::string data = FCSFile("111.fcs");
    if (!std::filesystem::exists(data)) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
    // Two workspace files made from one data file.
    std::vector<std::string> saved;
    for (const char* name : {"recent-a.qn", "recent-b.qn"}) {
        mApp->OpenOrPrintDocList({data}, false);
        FWorkspace* ws = mApp->GetWorkspaceList().back();
        const std::string path = (OwnTempDir() / name).lexically_normal().string();
        std::filesystem::remove(path);
        FSSpec spec{};
        FSPathMakeFSSpec(path, &spec);
        ws->DoAESave(spec, '****');
        ws->SetModified(false);
        ws->AttemptClose(false);
        saved.push_back(path);
    }
    ASSERT_EQ(mApp->GetOpenWSCount(), 0);
    mApp->OpenOrPrintDocList({saved[0]}, false);
    mApp->OpenOrPrintDocList({saved[1]}, false);
    mApp->OpenOrPrintDocList({saved[0]}, false);  // already open: comes forward, listed once
    ASSERT_EQ(mApp->GetRecentItems().size(), 2u);
    EXPECT_EQ(mApp->GetRecentItems()[0], saved[1]);

    mApp->UpdateMenus();
    LMenu* recent = mApp->GetMenuBar()->FetchMenu(kOpenRecentMenuID);
    ASSERT_NE(recent, nullptr);
    ASSERT_EQ(recent->CountItems(), 2);
    Str255 text;
    GetMenuItemText(recent->GetMacMenuH(), 1, text);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "recent-b.qn");
    EXPECT_TRUE(Enabled(kOpenRecentMenuID, kFirstRecentFileCommand + 1));
    EXPECT_FALSE(mApp->IsRecentFileCmd(kFirstRecentFileCommand + 2));

    for (FWorkspace* ws : mApp->GetWorkspaceList()) ws->AttemptClose(false);
    ASSERT_EQ(mApp->GetOpenWSCount(), 0);
    EXPECT_TRUE(mApp->ObeyCommand(kFirstRecentFileCommand + 1, nullptr));
    ASSERT_EQ(mApp->GetOpenWSCount(), 1);
    EXPECT_EQ(std::string(mApp->GetWorkspaceList().front()->GetFSSpec().path), saved[0]);
    for (const std::string& path : saved) std::filesystem::remove(path);
}

}  // namespace

namespace {

TEST_F(QyntelAppTest, AFastQuitQueuedBehindTasksSavesModifiedWorkspacesAndSkipsTheCleanUp)
{
    CountingExecutor work;
    TaskInput input;
    input.code = 'Work';
    gTaskManager->AddTask(1, 10, &work, input, nullptr, 0);
    const std::string path = (OwnTempDir() / "qyntel-fast-quit.qn").string();
    FWorkspace* ws = ModifiedWorkspaceWithoutItsFile(path);
    ASSERT_NE(ws, nullptr);

    gExecuteFastQuit = false;
    EXPECT_TRUE(mApp->SaveAndFastQuit(true));  // deferred: tasks are queued
    EXPECT_NE(mApp->GetState(), programState_Quitting);
    EXPECT_FALSE(std::filesystem::exists(path));
    gTaskManager->DoTasks(false);
    EXPECT_EQ(mApp->GetState(), programState_Quitting);
    EXPECT_EQ(work.runs, 0);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_FALSE(ws->IsModified());
    EXPECT_TRUE(gExecuteFastQuit);
    EXPECT_TRUE(mApp->IsBeingDeleted());
    EXPECT_EQ(mApp->GetOpenWSCount(), 1);  // left for the process's end
    gExecuteFastQuit = false;
    std::filesystem::remove(path);
}

}  // namespace

namespace {

// The preferences' recent item at index: its path for a file, its text for
// an address; "" when there is none.
std::string StoredRecentItem(SInt32 index, UInt32* outType = nullptr)
{
    Handle data = nullptr;
    UInt32 type = 0;
    if (gPrefsMgr == nullptr || !gPrefsMgr->GetRecentItem(index, data, type)) return "";
    if (outType != nullptr) *outType = type;
    if (type == QyntelAppPreferences::kRecentFileItem) return AliasPath(data);
    return std::string(*data, static_cast<size_t>(GetHandleSize(data)));
}

// Workspaces saved and opened in one run are the preferences' recent items,
// newest first, and the next run starts its Open Recent menu with them.
TEST_F(QyntelAppTest, SavedAndOpenedWorkspacesAreRecentItemsOfTheNextLaunchToo)
{
    ScopedConfigHome config("qy-recent");
    ASSERT_FALSE(config.Root().empty());
    // The old application goes first: its end takes its services back.
    mApp.reset();
    const std::string a = config.Root() + "/recent a.qn";
    const std::string b = config.Root() + "/recent b.qn";
    mApp = std::make_unique<QyntelApp>();
    mApp->Initialize();
    ASSERT_NE(gPrefsMgr, nullptr);
    for (const std::string& path : {a, b}) {
        FWorkspace* ws = mApp->NewWorkspace();
        TheFileDialogDouble().answerPaths.Push(path);
        FSSpec chosen{};
        ASSERT_TRUE(ws->AskSaveAs(chosen, false));
        ASSERT_TRUE(std::filesystem::exists(path));
        ws->AttemptClose(false);
    }
    EXPECT_EQ(StoredRecentItem(0), b);
    EXPECT_EQ(StoredRecentItem(1), a);
    // Opening the older one moves it up; listed once.
    mApp->OpenOrPrintDocList({a}, false);
    ASSERT_EQ(mApp->GetOpenWSCount(), 1);
    UInt32 type = 0;
    EXPECT_EQ(StoredRecentItem(0, &type), a);
    EXPECT_EQ(type, QyntelAppPreferences::kRecentFileItem);
    EXPECT_EQ(StoredRecentItem(1), b);
    EXPECT_EQ(StoredRecentItem(2), "");
    // A remote workspace is kept by its address, without the user's name and
    // password.
    WorkspaceFileService::Get().AddToRecentItems(SString("https://ann:secret@example.org/ws/x.qn"));
    EXPECT_EQ(StoredRecentItem(0, &type), "https://example.org/ws/x.qn");
    EXPECT_EQ(type, QyntelAppPreferences::kRecentRemoteItem);

    mApp.reset();
    ASSERT_EQ(gPrefsMgr, nullptr);
    mApp = std::make_unique<QyntelApp>();
    mApp->Initialize();
    EXPECT_EQ(StoredRecentItem(0), "https://example.org/ws/x.qn");
    EXPECT_EQ(StoredRecentItem(1), a);
    EXPECT_EQ(StoredRecentItem(2), b);
    // The menu lists the files, newest first.
    EXPECT_EQ(mApp->GetRecentItems(), (std::vector<std::string>{a, b}));
    mApp.reset();
}

// The run's cache lives in the user's caches folder and hands out the
// scratch copies of remote workspaces. At quit, with the preference, every
// listed file and the index go; without it the list stays for the next run.
// Either way cache files nobody lists are deleted, and nothing else.
TEST_F(QyntelAppTest, QuitEmptiesTheCacheOnlyWhenAskedAndDeletesNothingButCacheFiles)
{
    ScopedConfigHome config("qy-quit-cache");
    mApp.reset();
    for (bool empty : {false, true}) {
        SCOPED_TRACE(empty);
        ScopedConfigHome cacheHome("qy-cache-home", nullptr, "XDG_CACHE_HOME");
        const std::string folder = cacheHome.Root() + "/Qyntel/Qyntel Cache Folder";
        mApp = std::make_unique<QyntelApp>();
        mApp->Initialize();
        ASSERT_NE(qyCacheMgr, nullptr);
        FSSpec scratch{};
        ASSERT_EQ(WorkspaceFileService::Get().CreateNewCacheEntry(scratch), noErr);
        ASSERT_EQ(FSSpecPath(scratch), folder + "/cache1");
        for (const char* name : {"cache1", "cache900", "notes.txt"}) std::ofstream(folder + "/" + name) << "x";
        ASSERT_EQ(qyCacheMgr->AddFile(SString("http://host/a.fcs"), SString("cache1"), 1), noErr);
        gPrefsMgr->SetPreferenceSource(QY_EmptyCacheOnQuit)->QY_EmptyCacheOnQuit = empty;
        mApp.reset();
        EXPECT_EQ(qyCacheMgr, nullptr);
        EXPECT_EQ(std::filesystem::exists(folder + "/cache1"), !empty);
        EXPECT_EQ(std::filesystem::exists(folder + "/\xE2\x80\xA2" "CacheInfo.Txt"), !empty);
        EXPECT_FALSE(std::filesystem::exists(folder + "/cache900"));
        EXPECT_TRUE(std::filesystem::exists(folder + "/notes.txt"));
    }
    mApp = std::make_unique<QyntelApp>();
}

// Answers remembered in one run come back in the next through the
// application's preferences, except the auto-save offer, which is asked
// anew at each launch; within a run it is not asked again.
TEST_F(QyntelAppTest, RememberedAnswersOutliveTheApplicationButTheAutoSaveOfferIsAskedPerLaunch)
{
    ScopedConfigHome config("qy-answers");
    ASSERT_FALSE(config.Root().empty());
    mApp.reset();
    // The dialogs' answer store is the application's preferences.
    PreferencesService::Install(mOldPrefs);
    MessageWorkspaceQuestions questions;
    ScopedService<WorkspaceQuestions> workspaceQuestionsSwap(&questions);
    NotificationDouble& dialogs = TheNotificationDouble();
    constexpr SInt16 kCompensationChange = 3;
    mApp = std::make_unique<QyntelApp>();
    mApp->Initialize();
    ASSERT_NE(gPrefsMgr, nullptr);
    gPrefsMgr->SetPreferenceSource(WS_AutoSave)->WS_AutoSave = true;
    gPrefsMgr->SetPreferenceSource(WS_AutoSaveMinutes)->WS_AutoSaveMinutes = 1;

    FWorkspace* ws = mApp->NewWorkspace();
    auto offerAutoSave = [&] {
        ws->SetModified(true);
        ws->SetLastSaveTime(QyGetDateTime() - 600);
        ws->SetLastAutoSaveTime(QyGetDateTime() - 600);
        ws->AutoSave();
    };
    dialogs.confirmAnswers.Push(kDialogConfirmMessage);
    dialogs.rememberAnswers.Push(true);
    offerAutoSave();
    ASSERT_EQ(dialogs.confirmations.size(), 1u);
    EXPECT_TRUE(dialogs.confirmations[0].mayRemember);
    EXPECT_EQ(gTaskManager->QueuedTasks().size(), 1u);
    gTaskManager->DeleteAllTasks();
    SInt32 answer = 0;
    EXPECT_TRUE(gPrefsMgr->GetPreviousDialogAnswer(kQyntelConfirmStringsTable, kAutoSaveConfirmation, answer));
    // The second offer queues the save without asking.
    offerAutoSave();
    EXPECT_EQ(dialogs.confirmations.size(), 1u);
    EXPECT_EQ(gTaskManager->QueuedTasks().size(), 1u);
    gTaskManager->DeleteAllTasks();

    dialogs.confirmAnswers.Push(kDialogConfirmMessage);
    dialogs.rememberAnswers.Push(true);
    EXPECT_TRUE(ConfirmButtonNames(kCompensationChange, "OK", "Cancel", kDialogCancelMessage));
    ws->SetModified(false);
    mApp.reset();

    mApp = std::make_unique<QyntelApp>();
    mApp->Initialize();
    answer = 0;
    EXPECT_TRUE(gPrefsMgr->GetPreviousDialogAnswer(kQyntelConfirmStringsTable, kCompensationChange, answer));
    EXPECT_EQ(static_cast<UInt32>(answer), kDialogConfirmMessage);
    EXPECT_FALSE(gPrefsMgr->GetPreviousDialogAnswer(kQyntelConfirmStringsTable, kAutoSaveConfirmation, answer));
    // Remembered: not asked.
    const size_t asked = dialogs.confirmations.size();
    EXPECT_TRUE(ConfirmButtonNames(kCompensationChange, "OK", "Cancel", kDialogCancelMessage));
    EXPECT_EQ(dialogs.confirmations.size(), asked);
    mApp.reset();
}

}  // namespace

namespace {

std::string CaptionText(LPane* pane)
{
    Str255 text;
    pane->GetDescriptor(text);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// The workspace window's bottom bar: the help caption names what the pane
// under the mouse does, the time since the last save and the free memory
// come from the workspace, and its Help button opens the help.
TEST_F(QyntelAppTest, TheWorkspaceWindowTellsWhatItsPanesDoAndHowLongSinceTheSave)
{
    FWorkspace* ws = mApp->NewWorkspace();
    LWindow* w = ws->GetWindow();
    ASSERT_NE(w, nullptr);
    auto* helper = dynamic_cast<QyntelHelper*>(w->FindPaneByID('Whlp'));
    ASSERT_NE(helper, nullptr);
    // A new workspace's window comes to the front, active: the helper
    // follows the mouse and File commands reach the workspace.
    EXPECT_TRUE(w->IsFront());
    ASSERT_TRUE(w->IsActive());
    ASSERT_TRUE(helper->IsActive());
    Boolean enabled = false, usesMark = false;
    UInt16 mark = 0;
    Str255 name{};
    ws->SetModified(true);
    LCommander::GetTarget()->ProcessCommandStatus(cmd_Revert, enabled, usesMark, mark, name);
    EXPECT_FALSE(enabled);   // no file to go back to
    LCommander::GetTarget()->ProcessCommandStatus(cmd_Save, enabled, usesMark, mark, name);
    EXPECT_TRUE(enabled);
    ws->SetModified(false);
    const struct {
        PaneIDT pane;
        int text;   // 0: none
    } hovered[] = {{'Help', 1}, {'SvTm', 10}, {'FrMm', 8}, {'FMTm', 7}, {'Body', 0}, {'Help', 1}};
    for (const auto& c : hovered) {
        LPane* p = w->FindPaneByID(c.pane);
        ASSERT_NE(p, nullptr) << c.pane;
        Rect r;
        p->CalcPortFrameRect(r);
        Point where = {static_cast<SInt16>(r.top + 3), static_cast<SInt16>(r.left + 3)};
        w->PortToGlobalPoint(where);
        EventRecord e{};
        e.what = nullEvent;
        e.where = where;
        helper->SpendTime(e);
        EXPECT_EQ(CaptionText(helper), kQyntelHelperStrings[c.text]) << c.pane;
    }

    auto* since = dynamic_cast<SCaptionValueDisplayer*>(w->FindPaneByID('SvTm'));
    ASSERT_NE(since, nullptr);
    EXPECT_EQ(since->GetProvider(), static_cast<SPaneValueProvider*>(ws));
    EXPECT_TRUE(since->IsVisible());
    ws->SetModified(true);
    ws->SetLastSaveTime(QyGetDateTime() - 3727);
    since->UpdateValue(Point{}, false);
    EXPECT_EQ(CaptionText(since), "1:02:05");

    auto* memory = dynamic_cast<SCaptionValueDisplayer*>(w->FindPaneByID('FrMm'));
    ASSERT_NE(memory, nullptr);
    memory->UpdateValue(Point{}, false);
    const std::string free = CaptionText(memory);
    ASSERT_GT(free.size(), 3u);
    const std::string unit = free.substr(free.size() - 3);
    EXPECT_TRUE(unit == " Mb" || unit == " Kb") << free;
    EXPECT_TRUE(w->WriteImagePNG((ScreenshotDir() / "workspace-170-bottom-bar.png").string().c_str()));
    mWindows.ShowTimeSinceSave(ws, false);
    EXPECT_FALSE(since->IsVisible());
    EXPECT_FALSE(since->IsAlwaysOn());
    mWindows.ShowTimeSinceSave(ws, true);
    EXPECT_TRUE(since->IsVisible());

    TheURLOpenDouble().Reset();
    auto* help = dynamic_cast<LControl*>(w->FindPaneByID('Help'));
    ASSERT_NE(help, nullptr);
    help->SimulateHotSpotClick(kControlButtonPart);
    EXPECT_EQ(TheURLOpenDouble().opened.size(), 1u);
    ws->SetModified(false);
}

}  // namespace
