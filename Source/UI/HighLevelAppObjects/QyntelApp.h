#pragma once
// The application object: starts the program's managers, runs the main loop
// (queued analysis tasks first, then one event), opens and creates
// workspaces, carries out work deferred out of event handlers (deleting
// objects, closing windows, deleting busy nodes, auto-saving, quitting) and
// quits safely.
#include "Platform/PowerPlant/LDocApplication.h"
#include "Platform/PowerPlant/LDocument.h"
#include "Platform/PowerPlant/UInstanceChannel.h"
#include "SClass/Strings/SString.h"
#include "Source/Data/Tasks/TaskUtilities.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class FWorkspace;
class IWorkspaceFileService;
class LWindow;
class SString;

// Codes of the application's deferred tasks.
constexpr UInt32 kAppDeleteObjectTask = 'Dele';
constexpr UInt32 kAppCloseWindowTask = 'ClLW';
constexpr UInt32 kAppCloseGraphWindowTask = 'ClGW';
constexpr UInt32 kAppQuitTask = 'QUIT';
// Task type of the application's tasks ("Cleaning up...").
constexpr SInt16 kAppCleanupTaskType = 57;
// Their priorities.
constexpr UInt32 kDeleteObjectPriority = 9999;
constexpr UInt32 kCloseWindowPriority = 9995;
constexpr UInt32 kCloseGraphWindowPriority = 9990;
constexpr UInt32 kQuitPriority = 8500;
// Layouts of the splash and of a workspace window.
constexpr ResIDT kSplashWindowID = 131;
constexpr ResIDT kWorkspaceWindowID = 170;
constexpr ResIDT kAboutBoxDialogID = 129;
// The splash goes on the first pass this many seconds after launch.
constexpr UInt32 SecondsUntilSplashRemoved = 5;
// Commands of the application's menus.
constexpr CommandT cmd_RecoverWorkspace = 2013;
constexpr CommandT cmd_NewWorkspace = 2005;
constexpr CommandT cmd_HelpReference = 'Help';
constexpr CommandT cmd_HelpVersionHistory = 'Hlp2';
constexpr CommandT cmd_HelpTutorials = 'Hlp3';
constexpr CommandT cmd_HelpDownloads = 'Hlp4';
constexpr CommandT cmd_HelpSupport = 'Hlp5';
constexpr CommandT cmd_ToggleTinting = 'WSTn';
constexpr CommandT cmd_NoAction = 6500;
constexpr CommandT cmd_FitWindows = 'FitW';
constexpr CommandT cmd_OpenRemoteWorkspace = 'OpRm';
constexpr CommandT cmd_RecoverRemoteWorkspace = 'RcRm';
// Sent to the target before the menus show: a workspace rebuilds its
// compensation and derived-parameter menus.
constexpr CommandT cmd_BuildCompensationMenu = 2021;
constexpr CommandT cmd_BuildDerivedParameterMenu = 2046;
constexpr CommandT cmd_VersionLock = 'Lock';
constexpr CommandT cmd_MonitorTasks = 'TskW';
constexpr CommandT cmd_PreferenceSets = 'PfSt';
// The preference-set submenu; its items are commands 17500 + i.
constexpr ResIDT kPreferenceSetMenuID = 163;
// The preferences command's second number (the application's own).
constexpr CommandT cmd_PreferencesAlias = 2011;
// Notification: workspaces were saved to a new folder on the desktop.
constexpr SInt16 kEmergencySavedMessage = 61;
constexpr CommandT kFirstRecentFileCommand = 17100;
constexpr SInt32 kMaxRecentItems = 10;
constexpr ResIDT kOpenRecentMenuID = 172;
// Notification: this kind of document cannot be read.
constexpr SInt16 kUnknownDocumentMessage = 96;
// A remote download that is no binary workspace.
constexpr SInt16 kRemoteNotAWorkspace = 1201;
// Usage counter: remote workspaces opened.
constexpr SInt32 kRemoteWorkspaceUsage = 10;
// Notification: the file specification is no longer valid.
constexpr SInt16 kRecentItemGoneMessage = 167;
// Notification: a file could not be read.
constexpr SInt16 kUnreadableFileMessage = 23;
// Notification: all tasks must finish before you can quit.
constexpr SInt16 kTasksBlockQuitMessage = 132;
// The page model could not be made: the program cannot go on.
constexpr SInt16 kPrintingUnavailableMessage = 139;

class QyntelCache;
class StatisticsKeeper;
class UsageTracker;
class VersionChecker;
class FURLProcessing;
class GenericPreferences;

class FPrinting;

class QyntelApp : public LDocApplication, public TaskExecutor {
public:
    QyntelApp();
    ~QyntelApp() override;
    QyntelApp(const QyntelApp&) = delete;
    QyntelApp& operator=(const QyntelApp&) = delete;

    // ---- start-up and the loop ----
    void Initialize() override;
    void ProcessNextEvent() override;
    // The splash (layout 131) with its version, memory and test-version
    // captions filled; shown at once.
    void ShowSplash();
    LWindow* GetSplash() const { return fSplash; }
    // Removes the splash (unless the update check has not reported yet and
    // force is false); then, when the preference asks for it and no
    // workspace is open, opens a new empty one.
    void RemoveSplash(bool force);
    UInt32 GetLaunchTime() const { return fLaunchTime; }
    void SetLaunchTime(UInt32 seconds) { fLaunchTime = seconds; }
    // Reports the update check once (at once when there is none).
    void VersionCheck();
    bool VersionCheckSucceeded() const { return fVersionCheckSucceeded; }
    // The update check's word for the About box (Mac Roman); empty when none.
    std::string VersionCheckText() const;

    // ---- documents ----
    Boolean ObeyCommand(CommandT inCommand, void* ioParam) override;
    void FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                           Str255 outName) override;
    // One open request for several files: every workspace file opens its own
    // window, every data file joins one new workspace; an unreadable file is
    // reported and the others still open.
    void OpenOrPrintDocList(const std::vector<std::string>& inPaths, Boolean inPrint) override;
    // As above; recovering workspaces open without their layouts.
    void OpenDocList(const std::vector<std::string>& inPaths, bool inRecover);
    void OpenDocument(FSSpec* inFileSpec) override;
    LCommander* MakeNewDocument() override;
    // File > Page Setup...: the page model's dialog.
    void SetupPage() override;
    void ChooseDocument() override;
    // File > Open (recover: File > Recover, a workspace without its layouts).
    void OpenWorkspace(bool inRecover);
    // The help key asks the front window's help button or the target.
    Boolean HandleKeyPress(const EventRecord& inKeyEvent) override;
    // A new empty workspace with its window; null when it could not be made.
    FWorkspace* NewWorkspace();
    // The open workspace of that file, or null.
    FWorkspace* WorkspaceAlreadyOpen(const FSSpec& inFileSpec);
    // Remote workspaces: the address is asked for in the remote-file
    // browser, downloaded into the disk cache and opened from there, saving
    // back to the address. A workspace of that address already open (user
    // name and password aside, case ignored) comes forward and is not
    // downloaded or opened again.
    void OpenWorkspaceRemote(bool inRecover);
    // 0, kRemoteNotAWorkspace after notification 96, or the code of the
    // cache or the transfer. The new workspace (or the open one) in
    // outWorkspace when asked.
    OSErr OpenWorkspaceRemoteFile(const SString& inURL, bool inRecover, SInt32 inExpectedSize,
                                  FWorkspace** outWorkspace = nullptr);
    FWorkspace* RemoteWorkspaceAlreadyOpen(const SString& inURL) const;
    // Tells the person that the address could not be fetched.
    void ReportRemoteOpenFailure(const SString& inURL, OSErr inErr);
    SInt32 GetOpenWSCount() const;
    std::vector<FWorkspace*> GetWorkspaceList() const;

    // The About box (dialog 129), modal; a second request while it is open
    // only brings it forward.
    void ShowAboutBox();
    // The preferences dialog on the application's preferences; never twice at once.
    void DoPreferences();
    // ---- preference sets (menu 163) ----
    // Refills the submenu from the set names; an empty list leaves it as
    // it was last built.
    void BuildPreferenceSetMenu();
    bool IsPrefSetCommand(CommandT inCommand) const;
    // The application's preferences take set (command - 17500).
    void SwitchPreferences(CommandT inCommand);

    // ---- the administrator's version lock ----
    // At start-up: false when this run must end (another version is locked
    // and the person did not unlock it).
    bool CheckLock();
    void EngageLock();
    bool DisengageLock(bool inAtLaunch);
    bool LockEngaged() const { return fLockEngaged; }

    // The counters kept across launches; null before start-up.
    StatisticsKeeper* GetStatistics() const { return fStatistics.get(); }
    // Moves every window that reaches beyond its screen back onto it; one
    // larger than the screen is zoomed to its standard state.
    void FitWindows();

    // ---- Open Recent (menu 172; commands 17100 + i) ----
    // A file opened or saved moves to the top; the list keeps the newest ten.
    void AddRecentItem(const std::string& inPath);
    const std::vector<std::string>& GetRecentItems() const { return fRecentItems; }
    bool IsRecentFileCmd(CommandT inCommand) const;
    // Refills the submenu when the list changed.
    void BuildRecentFileList();
    // Opens entry (command - 17100) as File > Open would.
    void OpenRecent(CommandT inCommand);
    void UpdateMenus() override;
    // Before a menu of the bar shows: the target rebuilds its own submenus,
    // Open Recent is refilled, and the splash goes.
    void ClickMenuBar(const EventRecord& inMacEvent) override;

    // ---- deferred work ----
    void ExecuteTask(TaskInput& input, TaskOutput& output) override;
    SInt32 SampleLoaded(TaskInput&) override { return kTaskNeedsNoEvents; }
    void ExecutorSamples(TaskInput& input, TSArray<FSample*>& samples) override;
    // Destroys the object later, from the loop; an object already scheduled
    // is not queued again, and one destroyed meanwhile is left alone.
    void ScheduleDeleteObject(TaskExecutor* inObject);
    // Hides the window now and closes it from the loop (once).
    void ScheduleCloseWindow(LWindow* inWindow);
    bool IsCloseScheduled(const LWindow* inWindow) const;

    // ---- quitting ----
    // Defers behind queued tasks; otherwise asks every workspace with the
    // save option and quits when all agree.
    void DoQuit(SInt32 inSaveOption = kSaveOptionAsk) override;
    void QuitNow() { fQuitNow = true; }
    bool Quitting() const { return fQuitNow; }
    // Saves the modified workspaces and quits without the destructor's
    // slower steps; false when the person cancelled a save.
    bool SaveAndFastQuit(bool inDefer);
    void QueueQuitTask(bool inFast);
    // After an internal error: every open workspace is saved into the folder
    // "Qyntel Emergency Save" on the desktop (folderPath overrides it),
    // numbered past names taken; one failure does not stop the others. The
    // number saved.
    SInt32 EmergencySave(const std::string& folderPath = std::string());
    // The session ends (a termination signal): every modified workspace is
    // saved into the emergency folder without a question or a notice, and
    // the unmodified ones give back their files' in-use marks. The number
    // saved; outFolder receives the folder used.
    SInt32 KeepWorkOnTermination(const std::string& folderPath = std::string(), std::string* outFolder = nullptr);

    bool AllowTinting() const { return fAllowTinting; }
    void SetAllowTinting(bool on) { fAllowTinting = on; }

    // The bar of the running program, for tests that have no loop.
    void MakeMenuBarForTest() { MakeMenuBar(); }

    // ---- later starts of the program ----
    // Takes requests of later starts at the socket path; false when another
    // program answers there or listening fails (this one then runs alone).
    bool ListenForLaterStarts(const std::string& inSocketPath);
    // A later start's request, taken while its connection is served; opened
    // by the next pass of the loop. Refused while the program quits.
    bool TakeForwardedRequest(const InstanceRequest& inRequest);
    // Opens (or prints) the files of one request; no files bring the front
    // window forward. Ignored while the program quits.
    void DoAEOpenOrPrintDoc(const InstanceRequest& inRequest);
    // The requests taken and not yet opened.
    void OpenForwardedRequests();
    size_t ForwardedRequestCount() const { return fForwarded.size(); }

    // ---- the termination signal ----
    // SIGTERM, SIGHUP and SIGINT write one byte into a pipe (nothing else
    // happens inside the handler); the main thread keeps the work and ends.
    // A second signal of the same kind ends the program at once, and one
    // that finds the main thread stuck for kTerminationGraceSeconds too.
    static void InstallTerminationHandler();
    // The pipe's reading end, for a watch from every event loop (-1 before
    // the handler is installed).
    static int TerminationRequestDescriptor();
    // Whether a termination request waits (and takes it).
    static bool TakeTerminationRequest();
    static constexpr unsigned kTerminationGraceSeconds = 20;

private:
    friend class QyntelAppWindowWatch;
    void ForgetScheduledWindow(UInt32 inToken);
    void GiveBackServices();
    bool AnyBlockingTask() const;
    bool TasksPending() const;

    UInt32 fLaunchTime = 0;
    bool fQuitNow = false;
    bool fAllowTinting = true;
    bool fPrefsDialogOpen = false;
    bool fLockEngaged = false;
    // Sets in menu 163 at its last build.
    SInt32 fPrefSetMenuItems = 0;
    // The application's preferences, read from the store at start-up.
    std::unique_ptr<GenericPreferences> fAppPreferences;
    // The usage reporter and the counters kept across launches (start-up on).
    std::unique_ptr<UsageTracker> fUsageTracker;
    std::unique_ptr<StatisticsKeeper> fStatistics;
    bool fVersionReported = false;
    bool fVersionCheckSucceeded = false;
    // The update check, made at start-up (its fetch waits for the server).
    std::unique_ptr<VersionChecker> fVersionChecker;
    std::unique_ptr<FURLProcessing> fURLs;
    LWindow* fSplash = nullptr;
    // A removal asked for before the update check reported; done once it has.
    bool fSplashRemovalPending = false;
    // Windows waiting for their deferred close, by token.
    std::map<UInt32, LWindow*> fScheduledWindows;
    UInt32 fNextWindowToken = 1;
    std::vector<std::string> fRecentItems;  // newest first
    // The services this object installed, with the ones they replaced.
    struct InstalledServices;
    std::unique_ptr<InstalledServices> fServices;
    bool fRecentMenuStale = true;
    std::unique_ptr<LInstanceServer> fInstanceServer;
    // The disk cache of remote files (start-up on, when none is installed).
    std::unique_ptr<QyntelCache> fCache;
    // The page model made at start-up (gPrinting), when no other was there.
    std::unique_ptr<FPrinting> fPrinting;
    std::vector<InstanceRequest> fForwarded;
    // Objects waiting for their deferred deletion (live serials).
    std::vector<UInt64> fScheduledObjects;
};

// The one application object (null before and after).
extern QyntelApp* gApplication;
// Set while a quit is carried out; a fast quit skips the destructor.
extern bool gQuitting;
extern bool gExecuteFastQuit;
// The open About box, and whether its statistics are expanded.
extern LWindow* gAboutBoxWin;
extern bool gShowingStats;
