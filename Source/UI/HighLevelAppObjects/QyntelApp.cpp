/*
 * Runs the application object from start to quit: construction installs its services, Initialize
 * makes the global managers, and the rest serves the event loop, menus, documents and deferred
 * tasks. Each pass of ProcessNextEvent looks first at termination signals and forced quits, then
 * at forwarded open requests, queued tasks and one event. Closing a window, deleting an object or
 * quitting while tasks wait goes through the task queue and comes back in ExecuteTask. A quit that
 * succeeds sets mState to quitting, and the destructor then takes things down in an order that
 * matters.
 */
#include "Source/UI/HighLevelAppObjects/QyntelApp.h"

#include "Source/UI/GraphWindow/GatingLayerSupport/QuadStat.h"
#include "Source/UI/GraphWindow/PCController.h"
#include "Source/Data/Utilities/FPrinting.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/UNotificationService.h"
#include "Platform/PowerPlant/LAttachment.h"
#include "Platform/PowerPlant/LControl.h"
#include "Platform/PowerPlant/LMenu.h"
#include "Platform/PowerPlant/LMenuBar.h"
#include "Source/Documents/Workspace/UWorkspaceFileService.h"
#include "Platform/PowerPlant/LFileChooser.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "Platform/PowerPlant/UCommandFailure.h"
#include "Platform/PowerPlant/UMouseTracking.h"
#include "Platform/PowerPlant/UScreens.h"
#include "Platform/Toolbox/DateTimeUtils.h"
#include "Platform/Toolbox/MacMemory.h"
#include "Platform/Toolbox/ReportedException.h"
#include "Platform/Toolbox/TextUtils.h"
#include "SClass/FunctionLibraries/SAliasUtilities.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/ListsAndIterators/TSArray.h"
#include "SClass/PanesAndViews/RowTableView.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "Platform/PowerPlant/LEventDispatcher.h"
#include "Platform/PowerPlant/LStdControl.h"
#include "SClass/Strings/SStringFormat.h"
#include "SClass/Utilities/QYObjectChooser.h"
#include "SClass/Utilities/UPreferencesService.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/FCSAndRelated/FCSFileStream.h"
#include "Platform/Network/NetStreams.h"
#include "Source/Data/FTP/FURLProcessing.h"
#include "Source/Data/FTP/QyntelCache.h"
#include "Source/Data/FTP/URemoteFilesService.h"
#include "Source/Data/FTP/VersionChecker.h"
#include "Source/Data/GraphingAlgsAndObjs/Smoothing.h"
#include "Source/Data/HighLevelAppObjects/FErrMgr.h"
#include "Source/Data/HighLevelAppObjects/QYVersionLock.h"
#include "Source/Data/HighLevelAppObjects/QyntelMessages.h"
#include "Source/Data/HighLevelAppObjects/StatisticsKeeper.h"
#include "Source/Data/HighLevelAppObjects/UsageTracker.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/MultiProcessing/MPTaskController.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Documents/Workspace/FWorkspaceUndo.h"
#include "Source/Analysis/Workspace/Nodes/FAnalysisNode.h"
#include "Source/Documents/Workspace/WorkspaceFileHeader.h"

#include <algorithm>
#include <filesystem>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

QyntelApp* gApplication = nullptr;
bool gQuitting = false;
bool gExecuteFastQuit = false;
LWindow* gAboutBoxWin = nullptr;
bool gShowingStats = false;

namespace {

// The task queue's view of the application and the node tree's cleanup
// executor are the application while it lives.
class QyntelTaskApplication : public ITaskApplication {
public:
    explicit QyntelTaskApplication(QyntelApp& app) : fApp(app) {}
    // Names LApplication's version on purpose. A virtual call would enter
    // QyntelApp::ProcessNextEvent, which calls DoTasks, and the queue would be run again from
    // inside one of its own tasks.
    void ProcessNextEvent() override { fApp.LApplication::ProcessNextEvent(); }
    void UseIdleTime(const EventRecord& event) override { LEventDispatcher::UseIdleTime(event); }
    void DispatchEvent(const EventRecord& event) override { LEventDispatcher::DispatchEvent(event); }
    bool IsOnDuty() override { return fApp.IsOnDuty(); }
    void UpdateMenus() override { fApp.UpdateMenus(); }
    void IncrementStatistic(const char* name, double value) override
    {
        if (StatisticsKeeper* keeper = fApp.GetStatistics()) keeper->IncrementStatistic(SString(name), static_cast<float>(value));
    }
    void AddUsage(SInt32 counter, float value) override
    {
        if (gUsageTracker != nullptr) gUsageTracker->AddUsage(counter, value);
    }
    void KeepLowestUsage(SInt32 counter, float value) override
    {
        if (gUsageTracker != nullptr) gUsageTracker->KeepLowestUsage(counter, value);
    }

private:
    QyntelApp& fApp;
};

class QyntelCleanupExecutor : public INodeCleanupExecutor {
public:
    explicit QyntelCleanupExecutor(QyntelApp& app) : fApp(app) {}
    TaskExecutor* CleanupExecutor() override { return &fApp; }

private:
    QyntelApp& fApp;
};

// Every document quits as a document: modified ones ask, save or are
// discarded by the save option, then it closes.
bool QuitDocument(LDocument* doc, SInt32 inSaveOption)
{
    // The document is closed only after it agreed. A false answer leaves it open and makes DoQuit
    // stop there.
    if (!doc->AttemptQuitSelf(inSaveOption)) return false;
    doc->Close();
    return true;
}

// A workspace's name as one file name: never a path, never hidden.
std::string EmergencySaveFileName(const SString& macRomanName)
{
    std::string name = MacRomanToUTF8(std::string_view(macRomanName.Data(), static_cast<size_t>(macRomanName.Length())));
    // Slashes are replaced before the leading dots go: "../a/b" becomes ".._a_b" and then "_a_b".
    // A null byte is replaced too, since a path handed to the system would end at it.
    for (char& c : name)
        if (c == '/' || c == '\0') c = '_';
    while (!name.empty() && name.front() == '.') name.erase(name.begin());
    // A name made only of dots has nothing left by now and would otherwise name the folder itself.
    if (name.empty()) name = "Workspace";
    if (name.size() > 200) name.resize(200);
    return name;
}

// The installed emergency save is the application's.
class QyntelEmergencySave : public IEmergencySaveService {
public:
    SInt32 EmergencySave() override { return gApplication != nullptr ? gApplication->EmergencySave() : 0; }
};

// A local file's alias for the preferences' recent list; null when none
// can be made.
Handle RecentFileAlias(const FSSpec& file)
{
    AliasHandle alias = nullptr;
    if (file.path[0] == 0 || MakeNewAlias(&file, &alias) != noErr) return nullptr;
    return alias;
}

// The workspace's file requests: recent items go to the application's menu
// and to the preferences (which keep them for the next run), the rest is
// the standard service's.
class QyntelWorkspaceFiles : public IWorkspaceFileService {
public:
    // The service that was installed before, which does the rest.
    void SetFallback(IWorkspaceFileService* fallback)
    {
        // A service that had itself as fallback would call itself without end from Fallback().
        if (fallback != this) fFallback = fallback;
    }
    IWorkspaceFileService& Fallback() { return *fFallback; }
    IWorkspaceFileService* fFallback = nullptr;

    void AddToRecentItems(const FSSpec& file) override
    {
        if (file.path[0] == 0) return;
        if (gApplication != nullptr) gApplication->AddRecentItem(file.path);
        if (gPrefsMgr == nullptr) return;
        StHandleBlock alias(RecentFileAlias(file));
        if (alias.Get() != nullptr) gPrefsMgr->AddToRecentItems(static_cast<AliasHandle>(alias.Get()));
    }
    void AddToRecentItems(const SString& url) override
    {
        if (url.IsEmpty()) return;
        // Kept and shown without a user name or password.
        SString kept(url);
        StripURLCredentials(kept);
        if (gApplication != nullptr) gApplication->AddRecentItem(StdOfSString(kept));
        if (gPrefsMgr != nullptr) gPrefsMgr->AddToRecentItems(kept);
    }
    void ReplaceRecentItem(const FSSpec& oldFile, const FSSpec& newFile) override
    {
        if (newFile.path[0] == 0) return;
        if (gApplication != nullptr) gApplication->AddRecentItem(newFile.path);
        if (gPrefsMgr == nullptr) return;
        StHandleBlock oldAlias(RecentFileAlias(oldFile));
        StHandleBlock newAlias(RecentFileAlias(newFile));
        // Without an alias for the new file the stored list stays as it is. When only the old file
        // gives none, perhaps because it is gone, there is nothing to replace and the new one is
        // simply added.
        if (newAlias.Get() == nullptr) return;
        if (oldAlias.Get() != nullptr)
            gPrefsMgr->ReplaceRecentItems(oldAlias.Get(), newAlias.Get());
        else
            gPrefsMgr->AddToRecentItems(static_cast<AliasHandle>(newAlias.Get()));
    }
    bool MayInteract() override { return true; }
    OSErr UploadFile(const FSSpec& file, const SString& url, bool useSFTP) override
    {
        if (gURLs == nullptr) return Fallback().UploadFile(file, url, useSFTP);
        FSSpec spec = file;
        SString target(url);
        if (!useSFTP) return static_cast<OSErr>(gURLs->UploadFile(spec, target));
        // The SFTP target comes from the workspace's own remote address.
        gURLs->SetSFTPTarget(target);
        const long result = gURLs->SendFileUsingSFTP(spec);
        // The SFTP branch tells the person about a failure here; the result of the other upload
        // goes back to the caller as it is.
        if (result != 0) gURLs->ReportURLError(result);
        return static_cast<OSErr>(result);
    }
    OSErr CreateNewCacheEntry(FSSpec& outFile) override
    {
        if (qyCacheMgr == nullptr) return Fallback().CreateNewCacheEntry(outFile);
        // The cache answers fnfErr for a name that is free to be written.
        const OSErr err = qyCacheMgr->CreateNewCacheEntry(outFile);
        return err == fnfErr ? OSErr{noErr} : err;
    }
    void CloseWorkspace(FWorkspace* workspace) override { Fallback().CloseWorkspace(workspace); }
    FWorkspace* OpenWorkspaceFile(const FSSpec& file) override
    {
        if (gApplication == nullptr) return Fallback().OpenWorkspaceFile(file);
        // As File > Open opens it: a workspace of the application with its
        // window shown (the plain one had neither, and a reverted workspace
        // vanished from the screen).
        const std::vector<FWorkspace*> before = FWorkspace::OpenWorkspaces();
        FSSpec spec = file;
        gApplication->OpenDocument(&spec);
        // OpenDocument returns nothing, so the new workspace is found as the one that was not in
        // the list taken before. The answer is null when the open failed, and also when the file
        // was open already and its window only came forward.
        for (FWorkspace* ws : FWorkspace::OpenWorkspaces())
            if (std::find(before.begin(), before.end(), ws) == before.end()) return ws;
        return nullptr;
    }
    FWorkspace* OpenWorkspaceRemoteFile(const SString& url) override
    {
        if (gApplication == nullptr) return Fallback().OpenWorkspaceRemoteFile(url);
        // Stays null when the open fails. The -1 in the call says that no file size is known to
        // expect.
        FWorkspace* opened = nullptr;
        gApplication->OpenWorkspaceRemoteFile(url, false, -1, &opened);
        return opened;
    }
};

// Carries the signal from the handler to the event loop: the handler writes to end 1 and
// TakeTerminationRequest reads from end 0. The -1 values mean that the pipe has not been made yet.
int sTerminationPipe[2] = {-1, -1};
volatile sig_atomic_t sTerminationWatchdogArmed = 0;

// Async-signal-safe only: a byte into the pipe, and on the first signal an
// alarm whose default action ends a program whose main thread never takes
// the request.
void OnTerminationSignal(int)
{
    // The handler can interrupt code that is about to look at errno, and the calls below may
    // change it, so it is put back at the end.
    const int saved = errno;
    const char byte = 1;
    // The result is of no interest: the pipe does not block, and if it is full there are bytes
    // waiting in it already, which is all the reader needs to see.
    if (sTerminationPipe[1] >= 0) (void)!::write(sTerminationPipe[1], &byte, 1);
    // Only the first signal sets the alarm, so a later one cannot push the deadline further away.
    if (!sTerminationWatchdogArmed) {
        sTerminationWatchdogArmed = 1;
        ::alarm(QyntelApp::kTerminationGraceSeconds);
    }
    errno = saved;
}

// Stores the token in four bytes, highest first: 0x00000102 is kept as 0, 0, 1, 2. A task carries
// this number and not the window's address, so a window that has gone shows up as a token missing
// from fScheduledWindows.
void PutTaskPointerToken(TaskInput& input, UInt32 token)
{
    input.data = NewHandle(4);
    ThrowIfMemFail_(input.data);
    auto* p = reinterpret_cast<unsigned char*>(*input.data);
    p[0] = static_cast<unsigned char>(token >> 24);
    p[1] = static_cast<unsigned char>(token >> 16);
    p[2] = static_cast<unsigned char>(token >> 8);
    p[3] = static_cast<unsigned char>(token);
}

UInt32 GetTaskPointerToken(const TaskInput& input)
{
    // An input without a handle of at least four bytes reads as token 0 and is not dereferenced.
    // The byte order has to stay the one PutTaskPointerToken writes.
    if (input.data == nullptr || *input.data == nullptr || GetHandleSize(input.data) < 4) return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(*input.data);
    return (UInt32(p[0]) << 24) | (UInt32(p[1]) << 16) | (UInt32(p[2]) << 8) | UInt32(p[3]);
}

// A menu item's text from the table of state-dependent texts.
void SetAlternativeMenuText(Str255 outName, SInt16 inEntry)
{
    const char* text = kQyntelAlternativeMenuItems[inEntry];
    const size_t length = std::min<size_t>(std::strlen(text), 255);
    outName[0] = static_cast<unsigned char>(length);
    std::memcpy(outName + 1, text, length);
}

void SetSplashCaption(LWindow* splash, PaneIDT id, const SString& text)
{
    // Panes that are missing or are no captions are left alone.
    if (auto* caption = dynamic_cast<LCaption*>(splash->FindPaneByID(id))) caption->SetDescriptor(text.PStr());
}

}  // namespace

// Tells the application when a window waiting for its close goes by
// another way, so the close never reaches a dead window.
class QyntelAppWindowWatch : public LAttachment {
public:
    explicit QyntelAppWindowWatch(UInt32 token) : LAttachment(msg_AnyMessage), fToken(token) {}
    // The attachment belongs to the window and is destroyed with it, however the window goes. The
    // token then leaves fScheduledWindows and a close task still in the queue finds nothing to
    // close. gApplication is tested because a window may outlast the application object.
    ~QyntelAppWindowWatch() override
    {
        if (gApplication != nullptr && !fDetached) gApplication->ForgetScheduledWindow(fToken);
    }
    void Detach() { fDetached = true; }
    UInt32 Token() const { return fToken; }

private:
    UInt32 fToken;
    bool fDetached = false;
};

// ---- construction -------------------------------------------------------------------------------

// Held as their interfaces; each application object has its own.
struct QyntelApp::InstalledServices {
    std::unique_ptr<ITaskApplication> taskApp;
    std::unique_ptr<INodeCleanupExecutor> cleanup;
    std::unique_ptr<IEmergencySaveService> emergency;
    std::unique_ptr<IWorkspaceFileService> files;
    // What each slot held before this object took it. These are not owned; GiveBackServices puts
    // them back or passes them on to a newer application object.
    ITaskApplication* oldTaskApp = nullptr;
    INodeCleanupExecutor* oldCleanup = nullptr;
    IEmergencySaveService* oldEmergency = nullptr;
    IWorkspaceFileService* oldFiles = nullptr;
};

namespace {

// Application objects alive, oldest first: a newer one stands on the
// services of the one before it.
std::vector<QyntelApp*>& LiveQyntelApps()
{
    static std::vector<QyntelApp*> sLive;
    return sLive;
}

template <class Slot, class Interface>
void RestoreQyntelService(Interface* installed, Interface* previous)
{
    // A slot that someone else took since is theirs to give back.
    if (&Slot::Get() == installed) Slot::Install(previous);
}

}  // namespace

QyntelApp::QyntelApp() : fServices(std::make_unique<InstalledServices>())
{
    // Set before the services go in, since some of them reach the application through this global
    // when they are called.
    gApplication = this;
    LiveQyntelApps().push_back(this);
    fLaunchTime = QyGetDateTime();
    InstalledServices& s = *fServices;
    s.taskApp = std::make_unique<QyntelTaskApplication>(*this);
    s.cleanup = std::make_unique<QyntelCleanupExecutor>(*this);
    s.emergency = std::make_unique<QyntelEmergencySave>();
    auto files = std::make_unique<QyntelWorkspaceFiles>();
    // The slot is read before it is taken further down; read after that, it would answer with this
    // very object.
    files->SetFallback(&WorkspaceFileService::Get());
    s.files = std::move(files);
    // Install answers what the slot held until now, which has to be kept for GiveBackServices.
    s.oldTaskApp = TaskApplicationService::Install(s.taskApp.get());
    s.oldCleanup = NodeCleanupExecutorService::Install(s.cleanup.get());
    s.oldEmergency = EmergencySaveService::Install(s.emergency.get());
    s.oldFiles = WorkspaceFileService::Install(s.files.get());
}

void QyntelApp::GiveBackServices()
{
    InstalledServices& s = *fServices;
    std::vector<QyntelApp*>& live = LiveQyntelApps();
    auto self = std::find(live.begin(), live.end(), this);
    if (self == live.end()) return;
    // Application objects may go in another order than last in, first out. Say A was made before B
    // and A goes first: B still remembers A's services as the earlier ones, so they are exchanged
    // for what A had found. When B goes later it puts back objects that still exist.
    if (self + 1 != live.end()) {
        // A newer object replaced ours: it gives back what we found instead.
        InstalledServices& newer = *(*(self + 1))->fServices;
        if (newer.oldTaskApp == s.taskApp.get()) newer.oldTaskApp = s.oldTaskApp;
        if (newer.oldCleanup == s.cleanup.get()) newer.oldCleanup = s.oldCleanup;
        if (newer.oldEmergency == s.emergency.get()) newer.oldEmergency = s.oldEmergency;
        if (newer.oldFiles == s.files.get()) newer.oldFiles = s.oldFiles;
        // The file service also calls its fallback while it is in use, so that pointer is moved
        // past this object as well; otherwise the newer service would call into one that is
        // destroyed with this object.
        auto* newerFiles = static_cast<QyntelWorkspaceFiles*>(newer.files.get());
        if (newerFiles->fFallback == s.files.get())
            newerFiles->fFallback = static_cast<QyntelWorkspaceFiles*>(s.files.get())->fFallback;
    } else {
        RestoreQyntelService<TaskApplicationService>(s.taskApp.get(), s.oldTaskApp);
        RestoreQyntelService<NodeCleanupExecutorService>(s.cleanup.get(), s.oldCleanup);
        RestoreQyntelService<EmergencySaveService>(s.emergency.get(), s.oldEmergency);
        RestoreQyntelService<WorkspaceFileService>(s.files.get(), s.oldFiles);
    }
}

QyntelApp::~QyntelApp()
{
    // Later starts find nobody from here on and run on their own.
    fInstanceServer.reset();
    PCController::DeleteController();
    // Workspaces still open go first; each leaves the list as it goes.
    while (!FWorkspace::OpenWorkspaces().empty()) {
        FWorkspace* ws = FWorkspace::OpenWorkspaces().front();
        delete ws;
        auto& list = FWorkspace::OpenWorkspaces();
        if (!list.empty() && list.front() == ws) break;  // never spin on one that stays listed
    }
    delete fSplash;
    fSplash = nullptr;
    // A close task that ran after this would find no window for its token and count as cancelled.
    fScheduledWindows.clear();
    // Done while the object is still whole, because the task and cleanup adapters hold a reference
    // to it.
    GiveBackServices();
    delete gQuadStat;
    gQuadStat = nullptr;
    if (fStatistics) fStatistics->SaveStatistics();
    fStatistics.reset();
    // The global is cleared only when it points to this object's own cache. A cache that another
    // application object made is left in use.
    if (fCache && qyCacheMgr == fCache.get()) {
        // The preference is read at this point because the preferences themselves are taken down
        // further below.
        if (PreferenceOrFactory(nullptr, QY_EmptyCacheOnQuit).QY_EmptyCacheOnQuit) fCache->Reserve(-1);
        qyCacheMgr = nullptr;
    }
    fCache.reset();
    if (fURLs && gURLs == fURLs.get()) gURLs = nullptr;
    fURLs.reset();
    fUsageTracker.reset();
    fVersionChecker.reset();
    if (fPrinting && gPrinting == fPrinting.get()) gPrinting = nullptr;
    fPrinting.reset();
    // The preferences go after the cache and the printing object, as the cache step reads one of
    // them and printing was built on them. They are synchronized while they still stand as the
    // application-wide set.
    if (fAppPreferences) {
        fAppPreferences->Synchronize();
        Preferences::SetApplicationWidePreferences(nullptr);
        fAppPreferences.reset();
    }
    std::vector<QyntelApp*>& live = LiveQyntelApps();
    auto self = std::find(live.begin(), live.end(), this);
    if (self == live.end()) return;
    // An older object still alive is the application again.
    if (gApplication == this) gApplication = self != live.begin() ? *(self - 1) : nullptr;
    live.erase(self);
}

void QyntelApp::Initialize()
{
    // The globals set up here are made only while they are null, so a second application object
    // works with those of the first. A manager held in a field of this object is one it made
    // itself and has to release.
    if (gQuadStat == nullptr) gQuadStat = new QuadStat;
    if (gTaskManager == nullptr) new TaskManager;
    // The workers that cut event loops (decoding, gates, histograms) into
    // slices; kept for the whole run, as the slices' callers expect them.
    if (gMPTaskController == nullptr) {
        gMPTaskController = new MPTaskController(true);
        CreateQyntelSemaphores();
    }
    if (gPrefsMgr == nullptr) {
        // Every preference defined, application-wide, then what the store holds.
        fAppPreferences = std::make_unique<GenericPreferences>();
        fAppPreferences->AllPreferencesDefined();
        Preferences::SetApplicationWidePreferences(fAppPreferences.get());
        QyntelPrefsObject::DefineApplicationPreferences();
        gPrefsMgr = fAppPreferences.get();
        fAppPreferences->SynchronizeToFile();
        // Called once more after the store was read, so that every preference stands as defined
        // whatever the store held.
        fAppPreferences->AllPreferencesDefined();
    }
    if (gPrinting == nullptr) {
        long err = noErr;
        fPrinting = std::make_unique<FPrinting>(err, gPrefsMgr);
        gPrinting = fPrinting.get();
        // A printing failure does not stop Initialize. It sets fQuitNow, and the first pass of the
        // event loop then quits.
        if (err != noErr) {
            Notify(kPrintingUnavailableMessage, "");
            fQuitNow = true;
        }
    }
    // The workspaces of earlier runs start the recent menu, newest on top.
    if (gPrefsMgr != nullptr) {
        // Goes from the highest index down, because AddRecentItem puts each path in front: item 0
        // is added last and so ends on top.
        for (SInt32 i = kMaxRecentItems - 1; i >= 0; --i) {
            Handle data = nullptr;
            UInt32 type = 0;
            // Items that are not files are passed over here, and an alias that no longer gives a
            // path adds nothing below.
            if (!gPrefsMgr->GetRecentItem(i, data, type) || type != QyntelAppPreferences::kRecentFileItem) continue;
            const std::string path = AliasPath(data);
            if (!path.empty()) AddRecentItem(path);
        }
    }
    BuildAllSmoothingMatrices();
    if (qyCacheMgr == nullptr) {
        // Its folder and index are loaded by the first use.
        fCache = std::make_unique<QyntelCache>();
        qyCacheMgr = fCache.get();
    }
    if (gURLs == nullptr) {
        fURLs = std::make_unique<FURLProcessing>();
        gURLs = fURLs.get();
    }
    if (!fVersionChecker) fVersionChecker = std::make_unique<VersionChecker>();
    // The administrator's version lock may end this run before it starts.
    if (!CheckLock()) fQuitNow = true;
    if (gUsageTracker == nullptr) {
        fUsageTracker = std::make_unique<UsageTracker>();
        gUsageTracker = fUsageTracker.get();
    }
    fStatistics = std::make_unique<StatisticsKeeper>();
    fStatistics->ReadStatistics();
    fStatistics->IncrementStatistic(SString("Number of sessions"), 1.0f);
    // The auto-save question is asked anew at each launch.
    if (fAppPreferences) fAppPreferences->ResetDialogAnswer(kQyntelConfirmStringsTable, kAutoSaveConfirmation);
}

void QyntelApp::SetupPage()
{
    if (gPrinting != nullptr) gPrinting->PageSetupDialog();
}

void QyntelApp::DoPreferences()
{
    // The flag keeps a second dialog from opening on top of the first, since commands can still
    // arrive while that one runs its own events. FindCommandStatus turns the menu items off by the
    // same flag.
    if (fPrefsDialogOpen || gPrefsMgr == nullptr) return;
    fPrefsDialogOpen = true;
    try {
        gPrefsMgr->ModifyPreferences(
            SString("These settings will apply to all workspaces that do not have custom preferences defined."),
            nullptr, 0);
    } catch (...) {
        // Without this an exception from the dialog would leave both preferences commands disabled
        // for the rest of the run.
        fPrefsDialogOpen = false;
        throw;
    }
    fPrefsDialogOpen = false;
}

// ---- the loop -----------------------------------------------------------------------------------

void QyntelApp::ProcessNextEvent()
{
    if (TakeTerminationRequest()) {
        // Nobody is there to answer: the work is kept and the run ends as a
        // fast quit does.
        KeepWorkOnTermination();
        gExecuteFastQuit = true;
        mState = programState_Quitting;
        SetBeingDeleted();
    }
    // Also catches the state set just above: a terminating run opens nothing more and touches
    // neither tasks nor events in this pass.
    if (mState == programState_Quitting) return;
    if (fQuitNow) {
        // A forced quit does not wait behind queued tasks: they go.
        if (gTaskManager != nullptr && !gTaskManager->IsExecuting()) gTaskManager->DeleteAllTasks();
        // The save option is yes, so nothing is asked. If DoQuit is held up, for instance by a
        // blocked workspace, fQuitNow stays set and the next pass tries again.
        DoQuit(kSaveOptionYes);
        return;
    }
    OpenForwardedRequests();
    if (QyGetDateTime() - fLaunchTime > SecondsUntilSplashRemoved) RemoveSplash(false);
    if (gTaskManager != nullptr) gTaskManager->DoTasks(false);
    VersionCheck();
    if (gUsageTracker != nullptr && !gTaskIdling) gUsageTracker->TimelyUpload();
    try {
        LApplication::ProcessNextEvent();
    } catch (...) {
        // One event's failure never ends the program; what the framework's
        // loop could not name is still told.
        ReportCommandFailure(LException(CaughtExceptionCode()), std::string());
    }
}

void QyntelApp::VersionCheck()
{
    if (fVersionReported) return;
    // Set before the report starts, so a failure or a nested event loop does not start a second
    // one. It also has to be set before RemoveSplash below, which would otherwise only put the
    // removal off again.
    fVersionReported = true;
    if (fVersionChecker) {
        fVersionCheckSucceeded = true;
        fVersionChecker->ReportVersionInfo();
    }
    // A document opened before the report keeps the splash no longer.
    if (fSplashRemovalPending) RemoveSplash(false);
}

std::string QyntelApp::VersionCheckText() const
{
    if (!fVersionChecker) return std::string();
    // The server's text on one line, as much as the caption holds.
    std::string text = StdOfSString(fVersionChecker->GetText());
    // Line ends and other control characters become blanks. The cast matters: bytes above 127 are
    // negative where char is signed and would be taken for control characters.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 32) c = ' ';
    if (text.size() > 200) text.resize(200);
    return text;
}

void QyntelApp::ShowSplash()
{
    if (fSplash != nullptr) return;
    fSplash = LWindow::CreateWindow(kSplashWindowID, this);
    if (fSplash == nullptr) return;
    const SString version = GetAppVersionString();
    SString text("Version ");
    text.Append(version);
    SetSplashCaption(fSplash, 'Vers', text);
    bool beta = false;
    bool alpha = false;
    const std::string v(version.Data(), static_cast<size_t>(version.Length()));
    // The first character is not looked at. An a, b or d after it marks a test version and shows
    // the 'Beta' pane, whose text is changed to Alpha further down when the version has an a.
    for (size_t i = 1; i < v.size(); ++i) {
        if (v[i] == 'a' || v[i] == 'd' || v[i] == 'b') beta = true;
        if (v[i] == 'a') alpha = true;
    }
    (void)alpha;
    long pages = ::sysconf(_SC_AVPHYS_PAGES);
    long pageSize = ::sysconf(_SC_PAGESIZE);
    const unsigned long long freeBytes =
        pages > 0 && pageSize > 0 ? static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(pageSize)
                                  : 0;
    SString memory("Memory: ");
    // sysconf answers -1 for a value it does not know, which leaves freeBytes at 0. Otherwise
    // 2000000 free pages of 4096 bytes make 8192000000 bytes, shown as "8192 Mb"; below ten
    // million bytes the smaller unit is used, so 9999999 is shown as "9999 Kb".
    if (freeBytes >= 10000000ull)
        memory.Append(std::to_string(freeBytes / 1000000ull).c_str()).Append(" Mb");
    else
        memory.Append(std::to_string(freeBytes / 1000ull).c_str()).Append(" Kb");
    SetSplashCaption(fSplash, 'Memy', memory);
    if (LPane* betaPane = fSplash->FindPaneByID('Beta')) {
        if (v.find('a') != std::string::npos) SetSplashCaption(fSplash, 'Beta', SString("Alpha"));
        if (beta)
            betaPane->Show();
        else
            betaPane->Hide();
    }
    fSplash->Show();
}

void QyntelApp::RemoveSplash(bool force)
{
    if (fSplash == nullptr) return;
    // Until the version report has been made, a removal that is not forced is only remembered.
    // VersionCheck carries it out once the report is done.
    if (!fVersionReported && !force) {
        fSplashRemovalPending = true;
        return;
    }
    fSplashRemovalPending = false;
    delete fSplash;
    // Has to be null before the lines below: NewWorkspace calls RemoveSplash itself, and that call
    // must find no splash left to delete. Taking the splash down can thus open a new workspace,
    // when the preference asks for it and none is open.
    fSplash = nullptr;
    if (PreferencesService::Get().PreferenceOn(nullptr, "QY_LaunchOpensNewWorkspace") &&
        FWorkspace::GetTopWorkspace() == nullptr && FWorkspace::OpenWorkspaces().empty())
        NewWorkspace();
}

// ---- documents ----------------------------------------------------------------------------------

Boolean QyntelApp::ObeyCommand(CommandT inCommand, void* ioParam)
{
    switch (inCommand) {
    case cmd_Quit: {
        if (AnyBlockingTask()) {
            Notify(kTasksBlockQuitMessage, "");
            return true;
        }
        // Alt held: save what is modified and quit without the slow clean-up.
        const bool fast = (GetCurrentKeyModifiers() & optionKey) != 0;
        // While other work is queued the quit becomes a task too, and whether it is a fast one
        // travels in the task's input. With an empty queue the quit runs right here.
        if (TasksPending())
            QueueQuitTask(fast);
        else if (fast)
            SaveAndFastQuit(true);
        else
            DoQuit(kSaveOptionAsk);
        return true;
    }
    case cmd_Open:
        OpenWorkspace(false);
        return true;
    case cmd_Preferences:
    case cmd_PreferencesAlias:
        DoPreferences();
        return true;
    case cmd_RecoverWorkspace:
        OpenWorkspace(true);
        return true;
    case cmd_OpenRemoteWorkspace:
    case cmd_RecoverRemoteWorkspace:
        OpenWorkspaceRemote(inCommand == cmd_RecoverRemoteWorkspace);
        return true;
    case cmd_NewWorkspace:
        NewWorkspace();
        return true;
    case cmd_NoAction:
        return true;
    case cmd_About:
        ShowAboutBox();
        return true;
    case cmd_FitWindows:
        FitWindows();
        return true;
    case cmd_HelpReference:
        LaunchHelpUrl(SInt16(2));
        return true;
    // The link number is worked out from the command number, so these four commands have to stay
    // consecutive and in the order of the help table. The last one is three past the first and
    // gives 7 + 3 = 10.
    case cmd_HelpVersionHistory:
    case cmd_HelpTutorials:
    case cmd_HelpDownloads:
    case cmd_HelpSupport:
        // Web links 7 to 10 of the help table.
        LaunchHelpUrl(static_cast<SInt16>(7 + (inCommand - cmd_HelpVersionHistory)));
        return true;
    case cmd_ToggleTinting:
        SetAllowTinting(!fAllowTinting);
        return true;
    case cmd_VersionLock:
        if (fLockEngaged)
            DisengageLock(false);
        else
            EngageLock();
        return true;
    case cmd_MonitorTasks:
        // The flag that hides the window is the new "show" value: it turns over.
        if (gPrefsMgr != nullptr) gPrefsMgr->SetShowTasks(gPrefsMgr->fDontShowTaskWindow);
        return true;
    default:
        // These two ranges change with the number of preference sets and recent items, so they
        // cannot be case labels. They are tested before the inherited handler gets the command.
        if (IsPrefSetCommand(inCommand)) {
            SwitchPreferences(inCommand);
            return true;
        }
        if (IsRecentFileCmd(inCommand)) {
            OpenRecent(inCommand);
            return true;
        }
        return LDocApplication::ObeyCommand(inCommand, ioParam);
    }
}

void QyntelApp::FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                                  Str255 outName)
{
    outUsesMark = false;
    switch (inCommand) {
    case cmd_Open:
    case cmd_RecoverWorkspace:
    case cmd_OpenRemoteWorkspace:
    case cmd_RecoverRemoteWorkspace:
    case cmd_NewWorkspace:
    case cmd_HelpReference:
    case cmd_HelpVersionHistory:
    case cmd_HelpTutorials:
    case cmd_HelpDownloads:
    case cmd_HelpSupport:
    case cmd_About:
    case cmd_FitWindows:
    case cmd_NoAction:
    case 2001:
    case 2400:
        // 2001 and 2400 belong to windows that handle them; here they stay on.
        outEnabled = true;
        return;
    case cmd_Preferences:
        SetAlternativeMenuText(outName, 20);
        outEnabled = gPrefsMgr != nullptr && !fPrefsDialogOpen;
        return;
    case cmd_PreferencesAlias:
        outEnabled = gPrefsMgr != nullptr && !fPrefsDialogOpen;
        return;
    case cmd_Quit: {
        const bool busy = gTaskManager != nullptr && gTaskManager->AnyActivity();
        outEnabled = !busy;
        SetAlternativeMenuText(outName, busy ? 25 : 24);
        return;
    }
    case cmd_ToggleTinting:
        outEnabled = true;
        SetAlternativeMenuText(outName, fAllowTinting ? 26 : 27);
        return;
    case cmd_VersionLock:
        outEnabled = true;
        SetAlternativeMenuText(outName, fLockEngaged ? 31 : 30);
        return;
    case cmd_MonitorTasks: {
        const bool hidden = gPrefsMgr == nullptr || gPrefsMgr->fDontShowTaskWindow;
        outEnabled = true;
        SetAlternativeMenuText(outName, hidden ? 16 : 15);
        return;
    }
    case cmd_PreferenceSets:
        outEnabled = gPrefsMgr != nullptr && gPrefsMgr->GetPreferenceSource(QY_PreferenceSets)->QY_PreferenceSets.GetCount() > 0;
        return;
    default:
        if (IsPrefSetCommand(inCommand)) {
            outEnabled = true;
            return;
        }
        if (IsRecentFileCmd(inCommand)) {
            outEnabled = true;
            return;
        }
        LDocApplication::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
    }
}

void QyntelApp::AddRecentItem(const std::string& inPath)
{
    // The path is taken out wherever it stands and then put in front, so the list holds no
    // duplicates: adding c to a, b, c gives c, a, b.
    fRecentItems.erase(std::remove(fRecentItems.begin(), fRecentItems.end(), inPath), fRecentItems.end());
    fRecentItems.insert(fRecentItems.begin(), inPath);
    // Only the oldest entry can fall off here, as at most one was added.
    if (fRecentItems.size() > static_cast<size_t>(kMaxRecentItems)) fRecentItems.resize(kMaxRecentItems);
    // The menu is not touched yet; BuildRecentFileList fills it again at the next menu update or
    // click in the menu bar.
    fRecentMenuStale = true;
}

bool QyntelApp::IsRecentFileCmd(CommandT inCommand) const
{
    // The range is only as long as the list: with three entries the first command and the two
    // after it count, and the number after those goes on to other handlers.
    return inCommand >= kFirstRecentFileCommand &&
           inCommand < kFirstRecentFileCommand + static_cast<CommandT>(fRecentItems.size());
}

void QyntelApp::BuildRecentFileList()
{
    // Both early returns leave the stale flag set, so the menu is still built later, once there is
    // a menu bar holding it.
    if (!fRecentMenuStale || mMenuBar == nullptr) return;
    LMenu* menu = mMenuBar->FetchMenu(kOpenRecentMenuID);
    if (menu == nullptr) return;
    while (menu->CountItems() > 0) menu->RemoveItem(menu->CountItems());
    for (size_t i = 0; i < fRecentItems.size(); ++i) {
        const std::string leaf = std::filesystem::path(fRecentItems[i]).filename().string();
        std::string text = UTF8ToMacRoman(leaf);
        // Cut after the conversion: Mac Roman takes one byte for a character, and the length byte
        // of the item cannot say more than 255.
        if (text.size() > 255) text.resize(255);
        Str255 item;
        item[0] = static_cast<unsigned char>(text.size());
        std::memcpy(item + 1, text.data(), text.size());
        // Inserting after item i keeps the order of the list, and the command number, first plus
        // i, is what leads OpenRecent back to entry i.
        menu->InsertCommand(item, kFirstRecentFileCommand + static_cast<CommandT>(i), static_cast<SInt16>(i));
    }
    fRecentMenuStale = false;
}

void QyntelApp::OpenRecent(CommandT inCommand)
{
    if (!IsRecentFileCmd(inCommand)) return;
    const size_t index = static_cast<size_t>(inCommand - kFirstRecentFileCommand);
    // A copy, since opening a document can call AddRecentItem, which reorders the list and would
    // change the string behind a reference.
    const std::string entry = fRecentItems[index];
    if (entry.find("://") != std::string::npos) {
        const SString url = SStringOfStd(entry);
        const OSErr err = OpenWorkspaceRemoteFile(url, false, -1);
        if (err < 0) ReportRemoteOpenFailure(url, err);
        return;
    }
    std::error_code ec;
    // The form with an error code answers false instead of throwing, so a path that cannot be
    // examined is treated like one that is gone.
    if (!std::filesystem::exists(entry, ec)) {
        // Gone: the entry goes with it.
        fRecentItems.erase(fRecentItems.begin() + static_cast<std::ptrdiff_t>(index));
        fRecentMenuStale = true;
        Notify(kRecentItemGoneMessage, "");
        return;
    }
    OpenDocList({entry}, false);
}

// ---- preference sets -----------------------------------------------------------------------------

namespace {
const SStringArray* AppPreferenceSetNames()
{
    if (gPrefsMgr == nullptr) return nullptr;
    // The pointer leads into the preferences' own record. Callers use it at once and do not keep
    // it, as a change of the preferences may replace the list.
    return &gPrefsMgr->GetPreferenceSource(QY_PreferenceSets)->QY_PreferenceSets;
}
}  // namespace

void QyntelApp::BuildPreferenceSetMenu()
{
    // No stale flag is kept for this menu: it is emptied and filled again at every UpdateMenus.
    // When there are no sets it is left as it was.
    const SStringArray* names = AppPreferenceSetNames();
    if (names == nullptr || names->GetCount() == 0 || mMenuBar == nullptr) return;
    LMenu* menu = mMenuBar->FetchMenu(kPreferenceSetMenuID);
    if (menu == nullptr) return;
    while (menu->CountItems() > 0) menu->RemoveItem(menu->CountItems());
    const SInt32 count = names->GetCount();
    for (SInt32 i = 0; i < count; ++i) {
        const SString& name = *(*names)[i];
        Str255 item;
        const SInt32 length = std::min<SInt32>(name.Length(), 255);
        item[0] = static_cast<unsigned char>(length);
        std::memcpy(item + 1, name.Data(), static_cast<size_t>(length));
        menu->InsertCommand(item, QyntelAppPreferences::kFirstPreferenceSetCommand + i, static_cast<SInt16>(i));
    }
    fPrefSetMenuItems = count;
}

bool QyntelApp::IsPrefSetCommand(CommandT inCommand) const
{
    const SStringArray* names = AppPreferenceSetNames();
    return names != nullptr && inCommand >= QyntelAppPreferences::kFirstPreferenceSetCommand &&
           inCommand < QyntelAppPreferences::kFirstPreferenceSetCommand + names->GetCount();
}

void QyntelApp::SwitchPreferences(CommandT inCommand)
{
    // The set's values come in, the personal ones stay, the store is
    // written, and listeners hear of it once.
    if (gPrefsMgr != nullptr) gPrefsMgr->SwitchToPreferenceSet(inCommand);
}

// ---- the version lock ---------------------------------------------------------------------------

bool QyntelApp::CheckLock()
{
    QYVersionLock lock;
    const bool goOn = lock.CheckLock();
    // The state is read again after each lock operation and not derived from its result, because
    // the lock may stay as it was. The menu text and the choice between engaging and disengaging
    // follow this field.
    fLockEngaged = VersionLockEngaged();
    return goOn;
}

void QyntelApp::EngageLock()
{
    QYVersionLock lock;
    lock.EngageLock();
    fLockEngaged = VersionLockEngaged();
}

bool QyntelApp::DisengageLock(bool inAtLaunch)
{
    QYVersionLock lock;
    const bool removed = lock.DisengageLock(inAtLaunch);
    fLockEngaged = VersionLockEngaged();
    return removed;
}

void QyntelApp::UpdateMenus()
{
    // Both menus are filled before the inherited update, so that it already finds the new items
    // when it goes through the menus.
    BuildPreferenceSetMenu();
    BuildRecentFileList();
    LDocApplication::UpdateMenus();
}

void QyntelApp::ClickMenuBar(const EventRecord& inMacEvent)
{
    if (LCommander* target = LCommander::GetTarget()) {
        // The current target gets the chance to fill these two menus before the inherited call
        // below handles the click.
        target->ProcessCommand(cmd_BuildCompensationMenu, nullptr);
        target->ProcessCommand(cmd_BuildDerivedParameterMenu, nullptr);
    }
    BuildRecentFileList();
    LDocApplication::ClickMenuBar(inMacEvent);
    RemoveSplash(false);
}

Boolean QyntelApp::HandleKeyPress(const EventRecord& inKeyEvent)
{
    RemoveSplash(false);
    // The key event carries the key code in the same number, so the character is masked out before
    // it is compared. Keys other than help go on to the inherited handler.
    if ((inKeyEvent.message & charCodeMask) != kHelpCharCode) return LDocApplication::HandleKeyPress(inKeyEvent);
    // Help is looked for close by first: a control 'Help' in the front window is clicked as if by
    // hand. Only without one does the target get the general help command; with no target either,
    // the key counts as not handled.
    if (LWindow* front = LWindow::FrontWindow()) {
        if (auto* help = dynamic_cast<LControl*>(front->FindPaneByID('Help'))) {
            help->SimulateHotSpotClick(10);
            return true;
        }
    }
    LCommander* target = LCommander::GetTarget();
    if (target == nullptr) return false;
    return target->ProcessCommand(cmd_HelpReference, nullptr);
}

FWorkspace* QyntelApp::NewWorkspace()
{
    RemoveSplash(false);
    auto* ws = new FWorkspace(this);
    try {
        ws->FinishCreateSelf(nullptr, kUnknownAppFile, kNoUndoRedoAction);
        ws->SelectOneGroup();
    } catch (...) {
        // FinishCreateSelf does the part of the creation that can fail. Nobody else has been
        // handed the half-made workspace yet, so it is deleted here before the exception goes on.
        delete ws;
        throw;
    }
    // A new document comes to the front: its window is active and the target.
    if (LWindow* window = ws->GetWindow()) {
        window->Show();
        window->Select();
    }
    return ws;
}

LCommander* QyntelApp::MakeNewDocument() { return NewWorkspace(); }

FWorkspace* QyntelApp::WorkspaceAlreadyOpen(const FSSpec& inFileSpec)
{
    for (FWorkspace* ws : FWorkspace::OpenWorkspaces()) {
        const FSSpec& own = ws->GetFSSpec();
        // A workspace without a file yet has an empty path. It cannot be the one asked for, and
        // two empty paths must not count as equal.
        if (own.path[0] == 0 || inFileSpec.path[0] == 0) continue;
        if (std::strcmp(own.path, inFileSpec.path) == 0) return ws;
        // The same file by another path (a link, "..", another spelling).
        std::error_code ec;
        // Compares the files themselves where the spellings differ. With the error code a file
        // that cannot be reached gives false, and the search goes on with the next workspace.
        if (std::filesystem::equivalent(own.path, inFileSpec.path, ec) && !ec) return ws;
    }
    return nullptr;
}

SInt32 QyntelApp::GetOpenWSCount() const { return static_cast<SInt32>(FWorkspace::OpenWorkspaces().size()); }

std::vector<FWorkspace*> QyntelApp::GetWorkspaceList() const { return FWorkspace::OpenWorkspaces(); }

void QyntelApp::OpenDocument(FSSpec* inFileSpec)
{
    if (inFileSpec == nullptr) return;
    OpenOrPrintDocList({std::string(inFileSpec->path)}, false);
}

void QyntelApp::OpenOrPrintDocList(const std::vector<std::string>& inPaths, Boolean inPrint)
{
    // Printing a workspace needs its window: the files are opened first,
    // then each workspace they name (or made for data files) prints its
    // samples list.
    const std::vector<FWorkspace*> before = FWorkspace::OpenWorkspaces();
    OpenDocList(inPaths, false);
    if (!inPrint) return;
    std::vector<FWorkspace*> toPrint;
    for (FWorkspace* ws : FWorkspace::OpenWorkspaces()) {
        bool named = std::find(before.begin(), before.end(), ws) == before.end();
        for (const std::string& path : inPaths) {
            FSSpec spec{};
            if (!named && FSPathMakeFSSpec(path, &spec) == noErr && ws->UsesFileSpec(spec)) named = true;
        }
        if (named) toPrint.push_back(ws);
    }
    for (FWorkspace* ws : toPrint) {
        // A workspace may have closed meanwhile.
        const auto& open = FWorkspace::OpenWorkspaces();
        if (std::find(open.begin(), open.end(), ws) != open.end()) ws->DoPrint();
    }
}

namespace {
// Notification: an unknown error kept a workspace from opening.
constexpr SInt16 kUnreadableWorkspaceMessage = 17;

// An open that failed with nobody telling: the file's name and the code.
void TellOpenFailure(const SString& inName, bool inWorkspace, SInt32 inCode)
{
    SString reason;
    if (inWorkspace && inCode == kWSReadBadMagic) {
        reason.Assign("its header is not that of a workspace");
    } else {
        // For a code of -39 the notice ends with "reading it stopped with error -39".
        reason.Assign("reading it stopped with error ");
        reason.Append(inCode);
    }
    FWorkspace::NotifyAboutFile(inWorkspace ? kUnreadableWorkspaceMessage : kUnreadableFileMessage, inName, reason);
}
}  // namespace

void QyntelApp::OpenDocList(const std::vector<std::string>& inPaths, bool inRecover)
{
    if (fQuitNow) return;
    RemoveSplash(false);
    // Shared by the whole list: the first data file makes it and the later ones are added to it,
    // while each workspace file gets a workspace of its own.
    FWorkspace* dataWorkspace = nullptr;
    for (const std::string& path : inPaths) {
        FSSpec spec{};
        const OSErr err = FSPathMakeFSSpec(path, &spec);
        // A path that gave no usable file specification counts as unreadable and is not looked
        // into. The code in err is kept, since a missing file gets its own notice below.
        const SInt16 kind = err == noErr ? FCSFileStream::GetQyntelFileType(spec) : SInt16{kQyFileUnreadable};
        if (kind == kQyFileUnreadable || kind == kQyFileTooLarge) {
            // Every notice names the file and says what is wrong with it.
            const std::string leaf = UTF8ToMacRoman(std::filesystem::path(path).filename().string());
            const SString name(leaf.data(), static_cast<SInt32>(leaf.size()));
            if (err == fnfErr) {
                // Not a matter of permissions: the name is wrong.
                SString notice("Qyntel cannot open the file \"");
                notice.Append(name);
                notice.Append("\" (it does not exist).");
                NotifyPlainText(notice);
                continue;
            }
            FWorkspace::NotifyAboutFile(kUnreadableFileMessage, name,
                                        SString(kind == kQyFileTooLarge ? "it is bigger than 2 GBytes"
                                                                        : "it cannot be opened for reading"));
            continue;
        }
        // The last test goes by the order of the constants: a kind numbered above kQyFileURLList
        // is refused, so a new kind that can be opened needs a lower number or a change here.
        if (kind == kQyFileUnknown || kind == kQyFileCSData || kind > kQyFileURLList) {
            FWorkspace::NotifyAboutFile(kUnknownDocumentMessage, FWorkspace::FileDisplayName(spec),
                                        FWorkspace::ReasonNotADataFile(spec, kind));
            continue;
        }
        // Taken before the open to learn later whether somebody told of a failure: when the count
        // was 4 and is still 4 in the handler, nobody did and the notice is given there; at 5 the
        // person has already seen one.
        const UInt32 asked = MessageDialogsAsked();
        try {
            if (kind == kQyFileWorkspace || kind == kQyFileXML || kind == kQyFileSummary || kind == kQyFileURLList ||
                kind == kQyFileExport) {
                if (FWorkspace* open = WorkspaceAlreadyOpen(spec)) {
                    if (open->GetWindow() != nullptr) open->GetWindow()->Select();
                    continue;
                }
                const EAppFileType type = kind == kQyFileWorkspace ? kWorkspaceAppFile
                                          : kind == kQyFileXML     ? kXMLWorkspaceAppFile
                                          : kind == kQyFileSummary ? kSummaryAppFile
                                          : kind == kQyFileExport  ? kDeskSummaryAppFile
                                                                   : kURLListAppFile;
                auto* ws = new FWorkspace(this);
                // Has to come before FinishCreateSelf, which does the reading this setting is
                // meant for.
                ws->SetRecovering(inRecover);
                try {
                    ws->FinishCreateSelf(&spec, type, kNoUndoRedoAction);
                } catch (...) {
                    // The exception goes on to the handler at the end of the loop, which tells of
                    // it and takes the next file. One that is not an LException passes that
                    // handler too and ends the whole list.
                    delete ws;
                    throw;
                }
                if (LWindow* window = ws->GetWindow()) {
                    window->Show();
                    window->Select();
                }
                continue;
            }
            // Data files of one request make one workspace.
            if (dataWorkspace == nullptr) dataWorkspace = NewWorkspace();
            if (dataWorkspace == nullptr) continue;
            FSample* sample = nullptr;
            if (dataWorkspace->AddFile(spec, sample, nullptr) == kAddFileNothingAdded)
                dataWorkspace->NotifyFileNotAdded(spec);
        } catch (const LException& e) {
            // The other files still open. A failure nobody told about is
            // told here, never twice.
            if (MessageDialogsAsked() == asked)
                TellOpenFailure(FWorkspace::FileDisplayName(spec), kind == kQyFileWorkspace || kind == kQyFileXML,
                                e.GetErrorCode());
        }
    }
}

void QyntelApp::ChooseDocument() { OpenWorkspace(false); }

// ---- remote workspaces -------------------------------------------------------------------------

FWorkspace* QyntelApp::RemoteWorkspaceAlreadyOpen(const SString& inURL) const
{
    SString wanted(inURL);
    // Both sides are compared without user name and password, and without regard to case, so one
    // workspace reached under two logins counts as the same.
    StripURLCredentials(wanted);
    if (wanted.IsEmpty()) return nullptr;
    for (FWorkspace* ws : FWorkspace::OpenWorkspaces()) {
        SString own(ws->GetRemoteURL());
        StripURLCredentials(own);
        if (!own.IsEmpty() &&
            SString::CaselessCompare(own.Data(), wanted.Data(), own.Length(), wanted.Length()) == 0)
            return ws;
    }
    return nullptr;
}

void QyntelApp::OpenWorkspaceRemote(bool inRecover)
{
    StPreventAutoSave noAutoSave;
    SStringArray chosen;
    if (!RemoteFilesService::Get().NavView(chosen, kRemoteBrowseOpen) || chosen.GetCount() < 2) return;
    // The browser answers two or three strings: the first two joined make the address, and the
    // third, when there is one, is the expected size. Without it -1 stands for an unknown size.
    SString url(*chosen[0]);
    url.Append(*chosen[1]);
    const SInt32 expected = chosen.GetCount() > 2 ? static_cast<SInt32>(std::atol(StdOfSString(*chosen[2]).c_str())) : -1;
    const OSErr err = OpenWorkspaceRemoteFile(url, inRecover, expected);
    if (err < 0) ReportRemoteOpenFailure(url, err);
    RemoveSplash(false);
}

void QyntelApp::ReportRemoteOpenFailure(const SString& inURL, OSErr inErr)
{
    // The address is shown without a user name or password.
    SString shown(inURL);
    StripURLCredentials(shown);
    std::string text = "The workspace could not be downloaded from " + StdOfSString(shown) + " (error " +
                       std::to_string(inErr) + ").";
    Notify(text.c_str());
}

OSErr QyntelApp::OpenWorkspaceRemoteFile(const SString& inURL, bool inRecover, SInt32 inExpectedSize,
                                         FWorkspace** outWorkspace)
{
    // Cleared before anything can return, so a caller that gets an error or an exception finds
    // null here and no old pointer.
    if (outWorkspace != nullptr) *outWorkspace = nullptr;
    // The copy already open comes forward; a second copy would save over it.
    if (FWorkspace* open = RemoteWorkspaceAlreadyOpen(inURL)) {
        if (open->GetWindow() != nullptr) open->GetWindow()->Select();
        if (outWorkspace != nullptr) *outWorkspace = open;
        return noErr;
    }
    if (qyCacheMgr == nullptr) return fnfErr;
    FSSpec cacheFile{};
    OSErr err = qyCacheMgr->CreateNewCacheEntry(cacheFile);
    // In this call fnfErr is the good answer: the name is free and the download may write it. Only
    // then does the transfer start.
    if (err != fnfErr) return err;
    SString url(inURL);
    err = gURLs == nullptr ? OSErr{kNetBadRequest}
                           : static_cast<OSErr>(gURLs->TransferRemoteFileDirectly(url, cacheFile, inExpectedSize, -1));
    if (err != noErr) {
        // The name was reserved for this download, so a failed transfer gives the entry back
        // before the error is returned. The same is done below for a file that turns out to be no
        // workspace.
        qyCacheMgr->RemoveFileFromCache(SString(cacheFile.name));
        return err;
    }
    if (gUsageTracker != nullptr) gUsageTracker->AddUsage(kRemoteWorkspaceUsage, 1.0f);
    if (FCSFileStream::GetQyntelFileType(cacheFile) != kQyFileWorkspace) {
        Notify(kUnknownDocumentMessage, "");
        qyCacheMgr->RemoveFileFromCache(SString(cacheFile.name));
        return kRemoteNotAWorkspace;
    }
    auto* ws = new FWorkspace(this);
    ws->SetRecovering(inRecover);
    // Set before the file is read, so that during the read the workspace already knows its address
    // and is not taken for one that lives in the cache folder.
    ws->SetRemoteURL(inURL);
    const UInt32 asked = MessageDialogsAsked();
    try {
        ws->FinishCreateSelf(&cacheFile, kWorkspaceAppFile, kNoUndoRedoAction);
    } catch (const LException& e) {
        delete ws;
        if (MessageDialogsAsked() == asked) {
            // The address is shown without a user name or password.
            SString shown(inURL);
            StripURLCredentials(shown);
            TellOpenFailure(shown, true, e.GetErrorCode());
        }
        throw;
    } catch (...) {
        delete ws;
        throw;
    }
    if (ws->GetWindow() != nullptr) ws->GetWindow()->Show();
    if (outWorkspace != nullptr) *outWorkspace = ws;
    return noErr;
}

// ---- later starts ------------------------------------------------------------------------------

bool QyntelApp::ListenForLaterStarts(const std::string& inSocketPath)
{
    if (inSocketPath.empty()) return false;
    // The function holds this object's address and can be called as long as the server lives. That
    // is why the destructor ends the server before anything else.
    auto server = std::make_unique<LInstanceServer>([this](const InstanceRequest& r) { return TakeForwardedRequest(r); });
    if (!server->Listen(inSocketPath)) return false;
    // Kept only once it is listening; a server that could not listen is destroyed at the return
    // above, and the field stays as it was.
    fInstanceServer = std::move(server);
    return true;
}

bool QyntelApp::TakeForwardedRequest(const InstanceRequest& inRequest)
{
    // Opening runs from the loop, not inside the pass that serves the socket.
    if (fQuitNow || mState == programState_Quitting) return false;
    fForwarded.push_back(inRequest);
    return true;
}

void QyntelApp::OpenForwardedRequests()
{
    std::vector<InstanceRequest> requests;
    // Emptied by the swap before the first document opens. Opening can run events that take new
    // requests; those land in fForwarded for the next pass and do not disturb the list being
    // walked.
    requests.swap(fForwarded);
    for (const InstanceRequest& request : requests) {
        try {
            DoAEOpenOrPrintDoc(request);
        } catch (const LException& e) {
            // Told unless told already; the next request still opens.
            ReportCommandFailure(e, std::string());
        }
    }
}

void QyntelApp::DoAEOpenOrPrintDoc(const InstanceRequest& inRequest)
{
    if (fQuitNow) return;
    if (!inRequest.paths.empty()) {
        OpenOrPrintDocList(inRequest.paths, inRequest.print);
        return;
    }
    // No files: the program comes forward with its front window.
    RemoveSplash(false);
    LWindow* front = nullptr;
    // Takes the first window that is visible and does not float. The splash has to be left out by
    // name, since RemoveSplash only puts its removal off while the version report is still to
    // come.
    for (LWindow* window : LWindow::WindowList())
        if (window->IsVisible() && window != fSplash && !window->HasAttribute(windAttr_Floating)) {
            front = window;
            break;
        }
    if (front != nullptr) front->Select();
}

void QyntelApp::OpenWorkspace(bool inRecover)
{
    StPreventAutoSave noAutoSave;
    // Recovering reads a damaged workspace itself, never a summary of one.
    LFileTypeList types('FWks');
    if (!inRecover) types.AddType('WSum');
    types.AddType('TEXT');
    QYObjectChooser chooser;
    FSSpec spec{};
    try {
        if (chooser.AskChooseOneFile(types, spec, SString("Qyntel"), SString("Open Workspace"),
                                     SString("Choose a workspace file to open.")))
            OpenDocList({std::string(spec.path)}, inRecover);
    } catch (...) {
        RemoveSplash(false);
        throw;
    }
    RemoveSplash(false);
}

// ---- the About box and window fitting ------------------------------------------------------------

namespace {
// The statistics box and its caption take turns; the window grows by the
// box's height less 15 when the box shows. outExpanded says which state the
// window is in now (the layout starts expanded).
void ApplyAboutStatsState(LWindow& box, bool& ioExpanded)
{
    LPane* stats = box.FindPaneByID('Box3');
    LPane* caption = box.FindPaneByID('Cap3');
    if (stats != nullptr) gShowingStats ? stats->Show() : stats->Hide();
    if (caption != nullptr) gShowingStats ? caption->Hide() : caption->Show();
    if (auto* triangle = dynamic_cast<LControl*>(box.FindPaneByID('Tri3')))
        if ((triangle->GetValue() != 0) != gShowingStats) triangle->SetValue(gShowingStats ? 1 : 0);
    // The size changes only when the state really turns over; a second call with the same state
    // would otherwise make the window grow or shrink again.
    if (stats == nullptr || ioExpanded == gShowingStats) return;
    SDimension16 size;
    stats->GetFrameSize(size);
    // With a statistics box 135 high the step is 120: a window whose bottom is at 400 goes to 520
    // when the box is shown, and from 520 back to 400 when it is hidden.
    const SInt16 delta = static_cast<SInt16>(size.height - 15);
    Rect bounds;
    box.GetGlobalBounds(bounds);
    bounds.bottom = static_cast<SInt16>(bounds.bottom + (gShowingStats ? delta : -delta));
    box.DoSetBounds(bounds);
    ioExpanded = gShowingStats;
}

// The counters in two column groups, in the About box's own table style.
void FillAboutStatistics(RowTableView& table, StatisticsKeeper& keeper)
{
    StRTV_BlockImageResizes oneResize(&table);
    table.SetTableRowHeight(16);
    table.SetGrid(1, 1, kGray3);
    table.SetSpacing(1, 1, 5, 1);
    table.SetTableTextTraits(ResIDT(128));
    keeper.ReportStatistics(table, false);
    // Comes after the report has filled the table, because the column widths are taken from the
    // text.
    table.SizeWidthsToText(0);
    table.RowsChanged();
    table.Refresh();
}
}  // namespace

void QyntelApp::ShowAboutBox()
{
    RemoveSplash(false);
    if (gAboutBoxWin != nullptr) {
        gAboutBoxWin->Select();
        return;
    }
    StPreventAutoSave noAutoSave;
    StDialogHandler handler(kAboutBoxDialogID, this);
    LWindow* box = handler.GetDialog();
    if (box == nullptr) return;
    gAboutBoxWin = box;
    // Clears the global on every way out, a failed assertion or an exception from the dialog
    // included. It is declared after the handler and so destroyed before it, which means the
    // global is null by the time the window goes.
    struct ClearAboutBox {
        ~ClearAboutBox() { gAboutBoxWin = nullptr; }
    } clearOnExit;
    auto* versCaption = dynamic_cast<LCaption*>(box->FindPaneByID('Vers'));
    auto* versionText = dynamic_cast<LCaption*>(box->FindPaneByID('LVer'));
    auto* statsTable = dynamic_cast<RowTableView*>(box->FindPaneByID('Stat'));
    // A layout without its panes is a fault of the program, not the person's.
    Assert_(versCaption != nullptr);
    Assert_(versionText != nullptr);
    Assert_(statsTable != nullptr);
    const SString version = GetAppVersionString();
    SString vers("Ver. ");
    vers.Append(version);
    versCaption->SetDescriptor(vers.PStr());
    SString longVersion(version);
    const std::string checkText = VersionCheckText();
    if (!checkText.empty()) longVersion.Append("; ").Append(checkText.c_str());
    versionText->SetDescriptor(longVersion.PStr());
    if (LPane* beta = box->FindPaneByID('Beta')) {
        bool isTest = false;
        const std::string v(version.Data(), static_cast<size_t>(version.Length()));
        for (size_t i = 1; i < v.size(); ++i)
            if (v[i] == 'a' || v[i] == 'd' || v[i] == 'b') isTest = true;
        isTest ? beta->Show() : beta->Hide();
    }
    StatisticsKeeper fallbackStatistics;
    // Before Initialize has run there is no keeper, so a local one reads the stored counts and the
    // box can still show them.
    StatisticsKeeper& keeper = fStatistics ? *fStatistics : fallbackStatistics;
    if (!fStatistics) keeper.ReadStatistics();
    FillAboutStatistics(*statsTable, keeper);
    // The layout starts with the box open, so true describes the window as loaded. When the
    // statistics are not to be shown, the call below makes it smaller before it appears.
    bool expanded = true;
    ApplyAboutStatsState(*box, expanded);
    box->Show();
    for (;;) {
        const MessageT message = handler.DoDialog();
        if (message == 'Okay') break;
        if (message == 'Cred') {
            LaunchHelpUrl(SInt16(15));
            break;
        }
        if (message == 'Rese') {
            keeper.ResetStatistics();
            FillAboutStatistics(*statsTable, keeper);
        }
        if (message == 'Tri3') {
            auto* triangle = dynamic_cast<LControl*>(box->FindPaneByID('Tri3'));
            // The control's own value says what the person wants. Without the triangle the message
            // simply turns the state over.
            const bool open = triangle != nullptr ? triangle->GetValue() != 0 : !gShowingStats;
            if (open != gShowingStats) {
                gShowingStats = open;
                ApplyAboutStatsState(*box, expanded);
            }
        }
    }
}

void QyntelApp::FitWindows()
{
    // Walks a copy, so the loop does not depend on the window list staying as it is while windows
    // are given new bounds.
    for (LWindow* window : std::vector<LWindow*>(LWindow::WindowList())) {
        if (!window->IsVisible()) continue;
        Rect content;
        window->GetGlobalBounds(content);
        Rect border;
        window->GetStructureOffsets(border);
        // The part that has to fit is the content with its title bar and borders: a content top of
        // 40 under a title of 22 puts the frame's top at 18.
        const Rect frame = {static_cast<SInt16>(content.top - border.top), static_cast<SInt16>(content.left - border.left),
                            static_cast<SInt16>(content.bottom + border.bottom),
                            static_cast<SInt16>(content.right + border.right)};
        GDHandle device = FindDominantDevice(frame);
        if (device == nullptr || *device == nullptr) continue;
        Rect area = (*device)->gdRect;
        // Only the main screen carries the menu bar, so only there does the usable area start
        // below it.
        if (device == GetMainDevice()) area.top = static_cast<SInt16>(area.top + GetMBarHeight());
        if (frame.left >= area.left && frame.top >= area.top && frame.right <= area.right &&
            frame.bottom <= area.bottom)
            continue;
        // One side being too long is enough: the window then takes the full width and height, with
        // the borders taken off again because DoSetBounds is given content bounds.
        if (frame.right - frame.left > area.right - area.left || frame.bottom - frame.top > area.bottom - area.top) {
            // Larger than the screen: it takes the whole usable area.
            const Rect fitted = {static_cast<SInt16>(area.top + border.top), static_cast<SInt16>(area.left + border.left),
                                 static_cast<SInt16>(area.bottom - border.bottom),
                                 static_cast<SInt16>(area.right - border.right)};
            window->DoSetBounds(fitted);
            continue;
        }
        // The right and bottom tests count in the shift already made. On a screen from 0 to 1000 a
        // frame from 900 to 1100 gets dh = -100 and ends at 800 to 1000. The frame is no larger
        // than the area here, so pulling it back from the far edge does not push it over the near
        // one.
        SInt32 dv = 0, dh = 0;
        if (frame.top < area.top) dv += area.top - frame.top;
        if (frame.left < area.left) dh += area.left - frame.left;
        if (frame.right + dh > area.right) dh -= frame.right + dh - area.right;
        if (frame.bottom + dv > area.bottom) dv -= frame.bottom + dv - area.bottom;
        Rect moved = content;
        OffsetRect(&moved, static_cast<SInt16>(dh), static_cast<SInt16>(dv));
        window->DoSetBounds(moved);
    }
}

// ---- deferred work ------------------------------------------------------------------------------

void QyntelApp::ExecutorSamples(TaskInput&, TSArray<FSample*>& samples) { samples.Clear(); }

void QyntelApp::ScheduleDeleteObject(TaskExecutor* inObject)
{
    if (inObject == nullptr || gTaskManager == nullptr) return;
    // The serial identifies the object where an address could not: a new object at the address of
    // a deleted one would be taken for one already scheduled. The same object is queued only once.
    const UInt64 serial = inObject->LiveSerial();
    if (std::find(fScheduledObjects.begin(), fScheduledObjects.end(), serial) != fScheduledObjects.end()) return;
    TaskInput input;
    input.code = kAppDeleteObjectTask;
    SetTaskInputObject(input, inObject);
    fScheduledObjects.push_back(serial);
    gTaskManager->AddTask(kAppCleanupTaskType, kDeleteObjectPriority, this, input, nullptr, 1);
}

void QyntelApp::ScheduleCloseWindow(LWindow* inWindow)
{
    if (inWindow == nullptr || gTaskManager == nullptr || IsCloseScheduled(inWindow)) return;
    // The window disappears at once, while the closing itself waits for the task. This lets a
    // window ask for its own close from inside one of its methods.
    inWindow->Hide();
    const UInt32 token = fNextWindowToken++;
    // The map entry, the attachment and the task share this token. The map leads the task to the
    // window, and the attachment takes the entry out when the window goes first.
    fScheduledWindows[token] = inWindow;
    inWindow->AddAttachment(new QyntelAppWindowWatch(token));
    TaskInput input;
    input.code = kAppCloseWindowTask;
    PutTaskPointerToken(input, token);
    gTaskManager->AddTask(kAppCleanupTaskType, kCloseWindowPriority, this, input, nullptr, 1);
}

bool QyntelApp::IsCloseScheduled(const LWindow* inWindow) const
{
    for (const auto& [token, window] : fScheduledWindows)
        if (window == inWindow) return true;
    return false;
}

void QyntelApp::ForgetScheduledWindow(UInt32 inToken) { fScheduledWindows.erase(inToken); }

void QyntelApp::ExecuteTask(TaskInput& input, TaskOutput& output)
{
    output.result = kTaskDone;
    switch (input.code) {
    case kAppDeleteObjectTask: {
        TaskExecutor* object = GetTaskInputObject(input);
        UInt64 serial = object != nullptr ? object->LiveSerial() : 0;
        fScheduledObjects.erase(std::remove(fScheduledObjects.begin(), fScheduledObjects.end(), serial),
                                fScheduledObjects.end());
        if (object == nullptr) {
            output.result = kTaskCancelled;  // gone meanwhile
            return;
        }
        object->DeleteExec();
        return;
    }
    case kAppCloseWindowTask:
    case kAppCloseGraphWindowTask: {
        auto found = fScheduledWindows.find(GetTaskPointerToken(input));
        if (found == fScheduledWindows.end()) {
            output.result = kTaskCancelled;
            return;
        }
        LWindow* window = found->second;
        // Taken out before the close, because closing can destroy the window, whose attachment
        // then erases the same token and would leave this iterator invalid. A window that refuses
        // to close can also be scheduled again.
        fScheduledWindows.erase(found);
        window->AttemptClose();
        return;
    }
    case kDeleteNodeTask:
        ExecuteDeleteNodeTask(input);
        return;
    case kAutoSaveTaskCode:
        output.result = ExecuteAutoSaveTask(input);
        return;
    case kAppQuitTask: {
        const bool fast = input.data != nullptr && *input.data != nullptr && GetHandleSize(input.data) >= 1 &&
                          (*input.data)[0] != 0;
        // The queue is emptied before the quit goes on. DoQuit and SaveAndFastQuit look at
        // TasksPending, and with other tasks left DoQuit would only queue one more quit.
        if (gTaskManager != nullptr) gTaskManager->DeleteAllTasks();
        if (fast)
            SaveAndFastQuit(false);
        else
            DoQuit(fQuitNow ? kSaveOptionYes : kSaveOptionAsk);
        return;
    }
    default:
        output.result = kTaskFailed;
        return;
    }
}

// ---- quitting -----------------------------------------------------------------------------------

bool QyntelApp::AnyBlockingTask() const
{
    if (gTaskManager == nullptr) return false;
    // The application's own tasks, such as closing windows, deleting objects or quitting, do not
    // block a quit. Of the others only those above the blocking priority do.
    for (const TaskItem* item : gTaskManager->QueuedTasks())
        if (item->priority > kTaskBlockingPriority && item->executor != this) return true;
    return false;
}

bool QyntelApp::TasksPending() const
{
    if (gTaskManager == nullptr) return false;
    if (!gTaskManager->QueuedTasks().empty()) return true;
    const TaskItem* current = gTaskManager->CurrentTask();
    // A quit task that is running does not count as pending work. Otherwise a quit started from it
    // would find itself in the way and queue another one each time.
    return current != nullptr && current->input.code != kAppQuitTask;
}

void QyntelApp::QueueQuitTask(bool inFast)
{
    if (gTaskManager == nullptr) return;
    TaskInput input;
    input.code = kAppQuitTask;
    input.data = NewHandle(1);
    ThrowIfMemFail_(input.data);
    (*input.data)[0] = inFast ? 1 : 0;
    gTaskManager->AddTask(kAppCleanupTaskType, kQuitPriority, this, input, nullptr, 1);
}

void QyntelApp::DoQuit(SInt32 inSaveOption)
{
    // One blocked workspace stops the quit without a notice, and a forced quit as well; nothing
    // has been asked or closed by then.
    for (FWorkspace* ws : FWorkspace::OpenWorkspaces())
        if (ws->IsBlocked()) return;
    if (!fQuitNow && AnyBlockingTask()) {
        Notify(kTasksBlockQuitMessage, "");
        return;
    }
    if (TasksPending()) {
        if (fQuitNow) {
            // A forced quit ends the queued work instead of waiting for it.
            if (!gTaskManager->IsExecuting()) gTaskManager->DeleteAllTasks();
        } else {
            QueueQuitTask(false);
            return;
        }
    }
    StPreventAutoSave noAutoSave;
    // Stands while the documents are asked and closed, and is taken back below whether or not the
    // quit went through.
    gQuitting = true;
    bool agreed = true;
    // Newest first, so the front window goes first.
    std::vector<FWorkspace*> open = FWorkspace::OpenWorkspaces();
    for (auto it = open.rbegin(); it != open.rend() && agreed; ++it) {
        // The walk goes over a copy made before the first close. Closing one workspace can take
        // another with it, so each is looked up in the current list before its pointer is used.
        const auto& now = FWorkspace::OpenWorkspaces();
        if (std::find(now.begin(), now.end(), *it) == now.end()) continue;
        try {
            agreed = QuitDocument(*it, inSaveOption);
        } catch (const LException& e) {
            // The quit stops here; why is told unless it was already.
            ReportCommandFailure(e, std::string());
            agreed = false;
        }
    }
    // The framework is asked only after every document agreed. Setting the state is what ends the
    // loop; after a refusal the program runs on with the workspaces that are still open.
    if (agreed && AttemptQuit(inSaveOption)) mState = programState_Quitting;
    gQuitting = false;
}

bool QyntelApp::SaveAndFastQuit(bool inDefer)
{
    // The quit task calls with inDefer false, so it goes straight on to saving and is not put back
    // into the queue.
    if (inDefer && TasksPending()) {
        QueueQuitTask(true);
        return true;
    }
    StPreventAutoSave noAutoSave;
    gQuitting = true;
    std::vector<FWorkspace*> open = FWorkspace::OpenWorkspaces();
    for (auto it = open.rbegin(); it != open.rend(); ++it) {
        FWorkspace* ws = *it;
        if (!ws->IsModified()) continue;
        // A workspace that has a file is saved there without a question; one that has none needs a
        // name from the person.
        if (ws->IsSpecified()) {
            ws->DoSave();
        } else {
            FSSpec spec{};
            // Cancelling the question for a name calls off the whole quit. The workspaces saved
            // before it stay saved, and none has been closed.
            if (!ws->AskSaveAs(spec, false)) {
                gQuitting = false;
                return false;
            }
        }
    }
    // From here on no document is closed one by one. The same three steps end a run that was told
    // to terminate.
    gExecuteFastQuit = true;
    mState = programState_Quitting;
    SetBeingDeleted();
    return true;
}

namespace {

// The emergency folder (folderPath overrides it), made when missing; empty
// when there is none.
std::string EmergencyFolder(const std::string& folderPath)
{
    std::string folder = folderPath;
    if (folder.empty()) {
        FSSpec desktop{};
        if (FindFolderSpec(kDesktopFolderType, true, &desktop) != noErr) return std::string();
        folder = std::string(desktop.path) + "/Qyntel Emergency Save";
    }
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // Whether the folder is there in the end decides, not the result of making it: a folder that
    // existed before is as good as a new one, and a plain file of that name gives the empty
    // answer.
    return std::filesystem::is_directory(folder, ec) ? folder : std::string();
}

// Saves the open workspaces (only the modified ones with inModifiedOnly) into
// the folder, each under its name numbered past the names taken; one failure
// does not stop the others. The number saved.
SInt32 SaveWorkspacesIntoFolder(const std::string& folder, bool inModifiedOnly)
{
    std::error_code ec;
    SInt32 saved = 0;
    const std::vector<FWorkspace*> open = FWorkspace::OpenWorkspaces();
    for (FWorkspace* ws : open) {
        const auto& now = FWorkspace::OpenWorkspaces();
        // Saving can let other workspaces close, so the pointer is looked up in the current list
        // before it is used. The order of the tests matters, since IsClosing may only be called on
        // one that is still there.
        if (std::find(now.begin(), now.end(), ws) == now.end() || ws->IsClosing()) continue;
        if (inModifiedOnly && !ws->IsModified()) continue;
        SString name = ws->GetDescriptor();
        // Bounded: a folder full of numbered copies skips this workspace.
        std::string path;
        for (int attempt = 0; attempt < 1000; ++attempt) {
            // The folder's present content is tested for each candidate, so a file from an earlier
            // emergency save is passed over and not written over. The name is changed by
            // IncrementName between the tries.
            const std::string candidate = folder + "/" + EmergencySaveFileName(name);
            if (!std::filesystem::exists(candidate, ec)) {
                path = candidate;
                break;
            }
            name.IncrementName();
        }
        if (path.empty()) continue;
        try {
            FSSpec spec{};
            const OSErr err = FSPathMakeFSSpec(path, &spec);
            // fnfErr is the normal answer here, as the file is yet to be written; the
            // specification can be used all the same.
            if (err != noErr && err != fnfErr) continue;
            ws->DoAESave(spec, '****');
            // A workspace counts only when its file is really there afterwards, because the save
            // call gives no result to go by.
            if (std::filesystem::exists(path, ec)) ++saved;
        } catch (...) {
            // The next workspace is saved all the same.
        }
    }
    return saved;
}

}  // namespace

SInt32 QyntelApp::EmergencySave(const std::string& folderPath)
{
    const std::string folder = EmergencyFolder(folderPath);
    if (folder.empty()) return 0;
    // Saves every open workspace, modified or not, unlike KeepWorkOnTermination, which keeps only
    // those with changes.
    const SInt32 saved = SaveWorkspacesIntoFolder(folder, false);
    if (saved > 0) Notify(kEmergencySavedMessage, "");
    return saved;
}

SInt32 QyntelApp::KeepWorkOnTermination(const std::string& folderPath, std::string* outFolder)
{
    // Whatever the saving would tell or ask goes to the headless default:
    // written to stderr, questions answered with their cancel.
    INotificationService* shown = NotificationService::Install(nullptr);
    StPreventAutoSave noAutoSave;
    gQuitting = true;
    SInt32 saved = 0;
    bool anyModified = false;
    for (FWorkspace* ws : FWorkspace::OpenWorkspaces())
        if (ws->IsModified() && !ws->IsClosing()) anyModified = true;
    // Without modified workspaces no folder is asked for, so a run that ends with nothing to keep
    // leaves no empty folder behind.
    const std::string folder = anyModified ? EmergencyFolder(folderPath) : std::string();
    if (!folder.empty()) saved = SaveWorkspacesIntoFolder(folder, true);
    // The caller gets an empty string both when nothing was modified and when no folder could be
    // made.
    if (outFolder != nullptr) *outFolder = folder;
    // The files left as they were are not left marked as in use.
    for (FWorkspace* ws : FWorkspace::OpenWorkspaces()) {
        // Done for all workspaces, modified or not, because after this the run ends without
        // closing them and nobody else would take the mark off their files.
        if (!ws->HoldsInUseMark()) continue;
        try {
            ws->MarkAsNotOpen();
        } catch (...) {
            // Best effort: the next one all the same.
        }
    }
    if (anyModified) {
        if (saved > 0)
            std::fprintf(stderr, "qyntel: %d modified workspace(s) kept in \"%s\"\n", static_cast<int>(saved),
                         folder.c_str());
        else
            std::fprintf(stderr, "qyntel: the modified workspaces could not be kept%s%s\n",
                         folder.empty() ? "" : " in ", folder.c_str());
    }
    gQuitting = false;
    // Put back once the saving and the marks are done, so that nothing they would have asked
    // reached a dialog nobody is there to answer.
    NotificationService::Install(shown);
    return saved;
}

// ---- the termination signal ---------------------------------------------------------------------

void QyntelApp::InstallTerminationHandler()
{
    // The pipe is made once and kept. A later call only sets the handlers again, which is needed
    // after a signal, as each handler is given up when it has run.
    if (sTerminationPipe[0] < 0) {
        // Neither end may block: the handler must not hang on a full pipe, and the reading loop in
        // TakeTerminationRequest relies on the read failing when the pipe is empty. Without a pipe
        // no handler is installed and the signals keep the action they had.
        if (::pipe2(sTerminationPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    }
    // Lets the next signal count as the first again and set its own alarm.
    sTerminationWatchdogArmed = 0;
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    // A second signal of a kind finds the default action: it ends the run.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (int signo : {SIGTERM, SIGHUP, SIGINT}) ::sigaction(signo, &action, nullptr);
}

int QyntelApp::TerminationRequestDescriptor() { return sTerminationPipe[0]; }

bool QyntelApp::TakeTerminationRequest()
{
    if (sTerminationPipe[0] < 0) return false;
    // The pipe is read until it is empty, so several signals make one request and the next call
    // answers false unless another signal has come in between.
    char buffer[16];
    bool any = false;
    while (::read(sTerminationPipe[0], buffer, sizeof buffer) > 0) any = true;
    return any;
}
