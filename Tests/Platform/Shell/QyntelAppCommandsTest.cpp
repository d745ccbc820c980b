// The application's own commands: menu states and texts, the About box with
// its statistics, preference sets from the menu, the version lock and the
// task window.
#include "App/AppWorkspaceWindows.h"
#include "Platform/Framework/LListener.h"
#include "Platform/Framework/UAuthorizationService.h"
#include "Platform/PowerPlant/LControl.h"
#include "Platform/PowerPlant/LMenu.h"
#include "Platform/PowerPlant/LMenuBar.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "SClass/PanesAndViews/RowTableView.h"
#include "Platform/CoreFoundation/CFPreferences.h"
#include "Platform/Network/NetStreams.h"
#include "Tests/Support/LoopbackServers.h"
#include "Source/Data/CoreFoundationInterface/CFConversion.h"
#include "Source/Data/FTP/VersionChecker.h"
#include "Source/Data/HighLevelAppObjects/QYVersionLock.h"
#include "Source/UI/HighLevelAppObjects/QyntelApp.h"
#include "Source/Data/HighLevelAppObjects/StatisticsKeeper.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Tasks/TaskManager.h"

#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/ServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A started QyntelApp runs over temporary preference and lock folders; the tests send it commands
// through ObeyCommand and read menu states back through StatusOf. Dialogs are answered by steps
// queued beforehand, which look at the window, may change it and return the message of the button
// to press. The steps are used in the order they were prepared, and TearDown expects none to be
// left. Where a test asks what outlasts a session, it destroys the application and starts another
// over the same folders. Preferences, tasks, services and the environment are shared by the whole
// process, so the fixture sets them before the application starts and restores them after it is
// gone.
std::string CommandPStrText(const Str255 text) { return std::string(reinterpret_cast<const char*>(text + 1), text[0]); }

// A row past the end gives "<no row>" while a column past the end of its row gives an empty text,
// so a failed comparison tells a missing row from a short one.
std::string AboutCellText(RowTableView& table, SInt32 row, SInt32 column)
{
    if (row >= table.GetNRows()) return "<no row>";
    SStringArray& cells = *table[row];
    if (column >= cells.GetCount()) return "";
    const SString& cell = *cells[column];
    return std::string(cell.Data(), static_cast<size_t>(cell.Length()));
}

SInt16 AboutWindowHeight(LWindow& window)
{
    Rect bounds;
    window.GetGlobalBounds(bounds);
    return static_cast<SInt16>(bounds.bottom - bounds.top);
}

// Counts msg_PreferencesChanged alone, so other messages from the same broadcaster do not disturb
// the expected number.
class PrefSetChangeCounter : public LListener {
public:
    void ListenToMessage(MessageT inMessage, void*) override
    {
        if (inMessage == msg_PreferencesChanged) ++heard;
    }
    int heard = 0;
};

// A started application over a fresh preferences folder and a lock folder
// of its own, with the bar built as when the person opens a menu.
class QyntelCommandsTest : public AppWindowsTest {
protected:
    // The order matters: environment, services, task manager and configuration folder must be in
    // place before QyntelApp is built and initialized, since start-up already reads from them. The
    // process id in the folder name keeps test processes running at the same time apart.
    void SetUp() override
    {
        AppWindowsTest::SetUp();
        TheNotificationDouble().Reset();
        StDialogHandler::ClearPreparedAnswers();
        StDialogHandler::SetRequireAnswers(true);
        mLockFolder = fs::temp_directory_path() / ("qy-appcmds-lock-" + std::to_string(::getpid()));
        fs::create_directories(mLockFolder);
        // The old value is copied into a string because the pointer from getenv may no longer hold
        // after setenv. mHadDirs tells a variable that was unset from one that was set but empty.
        if (const char* old = std::getenv("XDG_CONFIG_DIRS")) {
            mHadDirs = true;
            mOldDirs = old;
        }
        ::setenv("XDG_CONFIG_DIRS", mLockFolder.c_str(), 1);
        mOldAuth = AuthorizationService::Install(&mAuth);
        mOldWindows = WorkspaceWindowService::Install(&mWindows);
        // A task manager that already exists is used as it is; mTasks then stays empty and
        // TearDown does not destroy what the fixture does not own.
        if (gTaskManager == nullptr) mTasks = std::make_unique<TaskManager>();
        mConfig = std::make_unique<ScopedConfigHome>("qy-appcmds");
        mApp = std::make_unique<QyntelApp>();
        mApp->Initialize();
        mApp->MakeMenuBarForTest();
        mApp->UpdateMenus();
    }
    void TearDown() override
    {
        // The application goes first, while the configuration folder, the task manager and the
        // installed services it may still use are there.
        mApp.reset();
        mConfig.reset();
        if (gTaskManager != nullptr) gTaskManager->DeleteAllTasks();
        mTasks.reset();
        WorkspaceWindowService::Install(mOldWindows);
        AuthorizationService::Install(mOldAuth);
        if (mHadDirs)
            ::setenv("XDG_CONFIG_DIRS", mOldDirs.c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_DIRS");
        fs::remove_all(mLockFolder);
        EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0);
        StDialogHandler::ClearPreparedAnswers();
        StDialogHandler::SetRequireAnswers(false);
        // The flag is global and outlives the application; left true, it would make the next About
        // box start expanded.
        gShowingStats = false;
        AppWindowsTest::TearDown();
    }
    struct Status {
        bool enabled;
        bool usesMark;
        std::string text;
    };
    // The name and the mark flag go in with values the test can recognise: "menu text" still there
    // afterwards means the command set no text, and usesMark starts true so that false must have
    // been written. The name is a Pascal string, its length in byte 0, here 9.
    Status StatusOf(CommandT command)
    {
        Boolean enabled = false, usesMark = true;
        UInt16 mark = 0;
        Str255 name;
        const std::string initial = "menu text";
        name[0] = static_cast<UInt8>(initial.size());
        std::copy(initial.begin(), initial.end(), name + 1);
        mApp->FindCommandStatus(command, enabled, usesMark, mark, name);
        return {enabled != 0, usesMark != 0, CommandPStrText(name)};
    }
    static void Step(std::function<MessageT(LWindow&)> f) { StDialogHandler::PrepareAnswer(f); }
    // The length goes into a single byte and Str255 has room for 255 characters, so text must not
    // be longer than that. "Sesame" is stored as 6 followed by its six letters.
    static void Type(LWindow& d, PaneIDT id, const std::string& text)
    {
        Str255 p;
        p[0] = static_cast<UInt8>(text.size());
        std::copy(text.begin(), text.end(), p + 1);
        d.FindPaneByID(id)->SetDescriptor(p);
    }

    fs::path mLockFolder;
    bool mHadDirs = false;
    std::string mOldDirs;
    AdministratorDouble mAuth;
    IAuthorizationService* mOldAuth = nullptr;
    AppWorkspaceWindowService mWindows;
    IWorkspaceWindowService* mOldWindows = nullptr;
    std::unique_ptr<TaskManager> mTasks;
    std::unique_ptr<ScopedConfigHome> mConfig;
    std::unique_ptr<QyntelApp> mApp;
};

// Its result does not matter to the test, which only needs a task in the queue.
class QuitBlockingWork : public TaskExecutor {
public:
    void ExecuteTask(TaskInput&, TaskOutput& output) override { output.result = kTaskDone; }
};

TEST_F(QyntelCommandsTest, MenuTextsAndEnablingFollowTheState)
{
    // Texts that depend on the state replace whatever the item showed; no item is marked.
    struct Row {
        CommandT command;
        bool enabled;
        const char* text;
    } idle[] = {
        {cmd_Quit, true, "Quit"},
        {cmd_Preferences, true, "Preferences..."},
        {cmd_ToggleTinting, true, "Disable Tinting"},
        {cmd_VersionLock, true, "Lock Qyntel Version..."},
        {cmd_MonitorTasks, true, "Stop Monitoring Tasks"},
        {cmd_PreferenceSets, false, "menu text"},
        {cmd_FitWindows, true, "menu text"},
        {cmd_NoAction, true, "menu text"},
        {2001, true, "menu text"},
        {2400, true, "menu text"},
        {QyntelAppPreferences::kFirstPreferenceSetCommand, false, "menu text"},
    };
    // Rows expecting "menu text" are commands that leave the item's text alone; the other texts
    // must have replaced it.
    for (const Row& r : idle) {
        const Status s = StatusOf(r.command);
        EXPECT_EQ(s.enabled, r.enabled) << r.command;
        EXPECT_FALSE(s.usesMark) << r.command;
        EXPECT_EQ(s.text, r.text) << r.command;
    }

    // A queued task holds the quit back and says why.
    QuitBlockingWork work;
    TaskInput input;
    gTaskManager->AddTask(1, 10, &work, input, nullptr, 0);
    EXPECT_EQ(StatusOf(cmd_Quit).text, "Can't Quit While Tasks Active");
    EXPECT_FALSE(StatusOf(cmd_Quit).enabled);
    // The queue was given the address of work, a local, so it is emptied before the test returns.
    // The same step shows that Quit comes back once no task is left.
    gTaskManager->DeleteAllTasks();
    EXPECT_TRUE(StatusOf(cmd_Quit).enabled);
}

TEST_F(QyntelCommandsTest, TintingAndTaskMonitoringTurnOverWithTheirItemTexts)
{
    struct Row {
        CommandT command;
        const char* before;
        const char* after;
    } rows[] = {
        {cmd_ToggleTinting, "Disable Tinting", "Enable Tinting"},
        {cmd_MonitorTasks, "Stop Monitoring Tasks", "Start Monitoring Tasks"},
    };
    // Each command is obeyed twice, which must bring the first text back; that proves a toggle and
    // leaves the state as it was for the next row.
    for (const Row& r : rows) {
        EXPECT_EQ(StatusOf(r.command).text, r.before);
        EXPECT_TRUE(mApp->ObeyCommand(r.command, nullptr));
        EXPECT_EQ(StatusOf(r.command).text, r.after);
        EXPECT_TRUE(mApp->ObeyCommand(r.command, nullptr));
        EXPECT_EQ(StatusOf(r.command).text, r.before);
    }
    // One more turn of each checks the settings behind the texts: tinting is off, and the flag
    // that hides the task window is on.
    mApp->ObeyCommand(cmd_ToggleTinting, nullptr);
    EXPECT_FALSE(mApp->AllowTinting());
    mApp->ObeyCommand(cmd_MonitorTasks, nullptr);
    EXPECT_TRUE(gPrefsMgr->fDontShowTaskWindow);
}

TEST_F(QyntelCommandsTest, PreferenceSetMenuListsTheSetsAndASwitchKeepsThePersonalValues)
{
    ASSERT_NE(gPrefsMgr, nullptr);
    // Two sets: both mute sounds and carry a dialog time-out of their own.
    GenericPreferences work(*gPrefsMgr, false);
    work.AllPreferencesDefined();
    work.SetPreferenceSource(QY_MuteSounds)->QY_MuteSounds = true;
    work.SetPreferenceSource(QY_DialogTimeout)->QY_DialogTimeout = 99;
    gPrefsMgr->SavePreferenceSet(SString("Bench"), work);
    // Only the mute value changes between the two saves: "Bench" holds true, "Core facility" holds
    // false, and both hold a time-out of 99.
    work.SetPreferenceSource(QY_MuteSounds)->QY_MuteSounds = false;
    gPrefsMgr->SavePreferenceSet(SString("Core facility"), work);

    mApp->UpdateMenus();
    LMenu* menu = mApp->GetMenuBar()->FetchMenu(kPreferenceSetMenuID);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->CountItems(), 2);
    // Set commands count up from 17500 in menu order, so two sets take 17500 and 17501, and the
    // numbers on either side, 17499 and 17502, must not be taken for sets.
    EXPECT_EQ(menu->IndexFromCommand(17500), 1);
    EXPECT_EQ(menu->IndexFromCommand(17501), 2);
    Str255 text;
    GetMenuItemText(menu->GetMacMenuH(), 2, text);
    EXPECT_EQ(CommandPStrText(text), "Core facility");
    EXPECT_TRUE(StatusOf(cmd_PreferenceSets).enabled);
    EXPECT_TRUE(StatusOf(17501).enabled);
    EXPECT_FALSE(mApp->IsPrefSetCommand(17502));
    EXPECT_FALSE(mApp->IsPrefSetCommand(17499));

    // The switch takes the set's values, keeps the time-out, and says so once.
    gPrefsMgr->SetPreferenceSource(QY_MuteSounds)->QY_MuteSounds = false;
    // The personal values differ from those in "Bench" on purpose: after the switch mute must have
    // gone from false to true, while the time-out must still be 7 and not 99.
    gPrefsMgr->SetPreferenceSource(QY_DialogTimeout)->QY_DialogTimeout = 7;
    PrefSetChangeCounter listener;
    // The listener joins after the direct changes above, so what it hears can only come from the
    // switch.
    gPrefsMgr->AddListener(&listener);
    EXPECT_TRUE(mApp->ObeyCommand(17500, nullptr));
    EXPECT_EQ(listener.heard, 1);
    EXPECT_TRUE(gPrefsMgr->GetPreferenceSource(QY_MuteSounds)->QY_MuteSounds);
    EXPECT_EQ(gPrefsMgr->GetPreferenceSource(QY_DialogTimeout)->QY_DialogTimeout, 7);
    gPrefsMgr->RemoveListener(&listener);

    // The switched values are in the store: the next launch starts with them.
    mApp.reset();
    // The old application is reset on its own line first; assigning the new one directly would
    // build it while the old one was still alive.
    mApp = std::make_unique<QyntelApp>();
    mApp->Initialize();
    ASSERT_NE(gPrefsMgr, nullptr);
    EXPECT_TRUE(gPrefsMgr->GetPreferenceSource(QY_MuteSounds)->QY_MuteSounds);
    mApp->MakeMenuBarForTest();
    mApp->UpdateMenus();

    // Deleting sets leaves the menu as built last; its items stop being set commands.
    gPrefsMgr->DeletePreferenceSet(SString("Core facility"));
    gPrefsMgr->DeletePreferenceSet(SString("Bench"));
    mApp->UpdateMenus();
    // The menu is fetched again because the earlier pointer belonged to the bar of the application
    // destroyed above. Its two items remain although both sets are gone, so IsPrefSetCommand must
    // go by the stored sets and not by the menu.
    menu = mApp->GetMenuBar()->FetchMenu(kPreferenceSetMenuID);
    EXPECT_EQ(menu->CountItems(), 2);
    EXPECT_FALSE(mApp->IsPrefSetCommand(17500));
    EXPECT_FALSE(StatusOf(cmd_PreferenceSets).enabled);
}

TEST_F(QyntelCommandsTest, LockCommandEngagesForAnAdministratorAndOffersTheUnlockOnceEngaged)
{
    // Not root: refused with its notification, nothing stored.
    mAuth.administrator = false;
    // ObeyCommand returns true even for the refusal: the command counts as handled, and only the
    // notice and the missing lock file show that nothing was locked.
    EXPECT_TRUE(mApp->ObeyCommand(cmd_VersionLock, nullptr));
    EXPECT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_FALSE(mApp->LockEngaged());
    EXPECT_FALSE(fs::exists(VersionLockFilePath()));

    // Root locks; the item then offers the unlock.
    mAuth.administrator = true;
    StDialogHandler::PrepareAnswer([](LWindow& d) {
        Type(d, 'Pass', "Sesame");
        return MessageT('Lock');
    });
    EXPECT_TRUE(mApp->ObeyCommand(cmd_VersionLock, nullptr));
    EXPECT_TRUE(mApp->LockEngaged());
    EXPECT_EQ(StatusOf(cmd_VersionLock).text, "Unlock Qyntel Version...");

    // The unlock from the menu can be cancelled; the lock stays.
    std::string quitTitle;
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        Str255 t;
        // The button's title is copied out while the dialog is open, as the window is not
        // available to the checks after the command. The 'Quit' button carries "Cancel Unlock"
        // when the dialog comes from the menu.
        d.FindPaneByID('Quit')->GetDescriptor(t);
        quitTitle = CommandPStrText(t);
        return MessageT('Quit');
    });
    EXPECT_TRUE(mApp->ObeyCommand(cmd_VersionLock, nullptr));
    EXPECT_EQ(quitTitle, "Cancel Unlock");
    EXPECT_TRUE(mApp->LockEngaged());

    // The same version starting again runs on with the lock engaged.
    mApp.reset();
    mApp = std::make_unique<QyntelApp>();
    mApp->Initialize();
    EXPECT_FALSE(mApp->Quitting());
    EXPECT_TRUE(mApp->LockEngaged());

    // The right password removes it.
    StDialogHandler::PrepareAnswer([](LWindow& d) {
        // This is the password typed before the restart, so the new application must accept what
        // its predecessor was given.
        Type(d, 'Pass', "Sesame");
        return MessageT('ULck');
    });
    EXPECT_TRUE(mApp->ObeyCommand(cmd_VersionLock, nullptr));
    EXPECT_FALSE(mApp->LockEngaged());
    EXPECT_EQ(StatusOf(cmd_VersionLock).text, "Lock Qyntel Version...");
}

TEST_F(QyntelCommandsTest, AboutBoxTabulatesTheCountersGrowsWithThemAndResetsThem)
{
    StatisticsKeeper& stats = *mApp->GetStatistics();
    stats.IncrementStatistic(SString("Gates created"), 3.0f);
    SInt16 collapsed = 0;
    SPoint32 okayCollapsed{};
    // The first three steps all answer one ShowAboutBox call: open the triangle, reset the
    // counters, then OK. They write to locals by reference, which is sound because the call
    // returns before those locals go.
    Step([&](LWindow& box) {
        collapsed = AboutWindowHeight(box);
        box.FindPaneByID('Okay')->GetFrameLocation(okayCollapsed);
        auto* table = dynamic_cast<RowTableView*>(box.FindPaneByID('Stat'));
        EXPECT_NE(table, nullptr);
        // A fatal assertion cannot be used in a lambda that returns a value, so a missing table is
        // recorded above and the box is closed here before anything uses the pointer.
        if (table == nullptr) return MessageT('Okay');
        // Header, then the two names side by side (two column groups).
        EXPECT_EQ(AboutCellText(*table, 0, 0), "Since:");
        EXPECT_EQ(AboutCellText(*table, 1, 0), "Number of sessions");
        EXPECT_EQ(AboutCellText(*table, 1, 1), "1");
        // Each group has three columns: name, count since the reset, all-time count. The second
        // group therefore starts at column 3, and its all-time count is in column 5.
        EXPECT_EQ(AboutCellText(*table, 1, 3), "Gates created");
        EXPECT_EQ(AboutCellText(*table, 1, 5), "3");
        EXPECT_EQ(table->GetRowHeight(1), 16);
        EXPECT_FALSE(box.FindPaneByID('Box3')->IsVisible());
        // A prepared answer only returns a message, so the triangle's value is set by hand before
        // its message is sent, as a click would do both.
        dynamic_cast<LControl*>(box.FindPaneByID('Tri3'))->SetValue(1);
        return MessageT('Tri3');
    });
    Step([&](LWindow& box) {
        SDimension16 boxSize;
        box.FindPaneByID('Box3')->GetFrameSize(boxSize);
        // The window grows by the height of the box less 15; a box 115 high would make it 100
        // taller. The OK button must move down by the same amount.
        EXPECT_EQ(AboutWindowHeight(box), collapsed + boxSize.height - 15);
        EXPECT_TRUE(box.FindPaneByID('Box3')->IsVisible());
        EXPECT_FALSE(box.FindPaneByID('Cap3')->IsVisible());
        // The buttons follow the bottom edge.
        SPoint32 okay;
        box.FindPaneByID('Okay')->GetFrameLocation(okay);
        EXPECT_EQ(okay.v - okayCollapsed.v, boxSize.height - 15);
        EXPECT_TRUE(box.WriteImagePNG((ScreenshotDir() / "about-129-statistics.png").string().c_str()));
        return MessageT('Rese');
    });
    Step([&](LWindow& box) {
        auto& table = *dynamic_cast<RowTableView*>(box.FindPaneByID('Stat'));
        // Since the reset: nothing; all-time totals stay.
        EXPECT_EQ(AboutCellText(table, 1, 1), "0");
        EXPECT_EQ(AboutCellText(table, 1, 2), "1");
        EXPECT_EQ(AboutCellText(table, 1, 4), "0");
        EXPECT_EQ(AboutCellText(table, 1, 5), "3");
        return MessageT('Okay');
    });
    mApp->ShowAboutBox();
    EXPECT_TRUE(gShowingStats);
    // Index 1 is "Gates created": the reset clears its resettable value and keeps the 3 in its
    // all-time total.
    EXPECT_FLOAT_EQ(stats.GetResettableValue(1), 0.0f);
    EXPECT_FLOAT_EQ(stats.GetAllTimeValue(1), 3.0f);

    // The next opening starts expanded; closing the triangle shrinks it back.
    SInt16 expanded = 0;
    // The expanded state was kept from the previous box, so the triangle must already be at 1.
    // Setting it to 0 must give exactly the height measured before the first expansion.
    Step([&](LWindow& box) {
        expanded = AboutWindowHeight(box);
        EXPECT_EQ(dynamic_cast<LControl*>(box.FindPaneByID('Tri3'))->GetValue(), 1);
        dynamic_cast<LControl*>(box.FindPaneByID('Tri3'))->SetValue(0);
        return MessageT('Tri3');
    });
    Step([&](LWindow& box) {
        EXPECT_EQ(AboutWindowHeight(box), collapsed);
        return MessageT('Okay');
    });
    mApp->ShowAboutBox();
    EXPECT_GT(expanded, collapsed);
    EXPECT_FALSE(gShowingStats);
}

TEST_F(QyntelCommandsTest, StartUpFetchesTheUpdateFileAndTheFirstPassReportsItOnce)
{
    // The update file on a real https server on loopback.
    const std::filesystem::path root =
        std::filesystem::path(testing::TempDir()) / ("qy-app-update-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root);
    // The stream is a temporary, so the file is written and closed by the end of this statement,
    // before the server starts.
    std::ofstream(root / "qy.txt", std::ios::binary) << "Critical\tMaintenance tonight\t\nSTOP\n";
    loopback::Options options;
    options.root = root;
    loopback::Server server;
    QY_START_SERVER_OR_SKIP(server, loopback::Kind::kHTTPS, options);
    NetSetTestCAFile(server.caFile().string());
    // The address and the certificate file must be set before the new application starts, because
    // the fetch happens inside Initialize.
    VersionChecker::OverrideUpdateAddress((server.base() + "/qy.txt").c_str());

    mApp.reset();
    mApp = std::make_unique<QyntelApp>();
    mApp->Initialize();
    ASSERT_EQ(server.log().size(), 2u);
    // rfind with position 0 can match only at the very start, so a result of 0 means that the
    // second logged request begins with this path.
    EXPECT_EQ(server.log()[1].rfind("GET /qy.txt", 0), 0u);
    std::string notice;
    Step([&](LWindow& d) {
        Str255 t;
        d.FindPaneByID('Info')->GetDescriptor(t);
        notice = CommandPStrText(t);
        return MessageT('Done');
    });
    // Initialize only fetches; the notice appears on this first pass, which uses up the one
    // prepared step.
    mApp->VersionCheck();
    EXPECT_EQ(notice, "Maintenance tonight");
    mApp->VersionCheck();  // once only: nothing prepared, nothing asked
    EXPECT_TRUE(mApp->VersionCheckSucceeded());

    // The About box shows the server's word after the version, on one line.
    std::string shown;
    Step([&](LWindow& box) {
        Str255 t;
        box.FindPaneByID('LVer')->GetDescriptor(t);
        shown = CommandPStrText(t);
        return MessageT('Okay');
    });
    mApp->ShowAboutBox();
    EXPECT_NE(shown.find("; Critical Maintenance tonight"), std::string::npos) << shown;
    EXPECT_EQ(shown.find('\n'), std::string::npos);

    // The override is not tied to the application object, so it is taken back here, or later tests
    // would look for a server that has gone.
    VersionChecker::OverrideUpdateAddress(nullptr);
    NetSetTestCAFile("");
    std::filesystem::remove_all(root);
}

}  // namespace
