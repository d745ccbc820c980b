/*
 * Builds, runs and takes down a workspace document: its window and outline panes, the managers of
 * groups, samples and calibrations, the editors, the notebook and its own preferences. Construct
 * prepares what both constructors share, and FinishCreateSelf then makes the window and managers
 * and fills them from a file, from undo data or as a new document. Closing passes through
 * ReadyToGo, which may refuse, and ends in the destructor and Release. Views and window work are
 * reached through fViews and the window service, and a list shared by all workspaces names the
 * open ones.
 */
#include "Source/Documents/Workspace/FWorkspace.h"

#include "Platform/PowerPlant/LWindow.h"

#include "Platform/Toolbox/DateTimeUtils.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/PanesAndViews/SDragTask.h"
#include "SClass/Strings/SStringFormat.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "Source/Data/HighLevelAppObjects/FErrMgr.h"
#include "Source/Data/HighLevelAppObjects/QyntelMessages.h"
#include "Source/Data/Parameters/CalibrationStandard.h"
#include "Source/Data/Sample/FCalcDimMgr.h"
#include "Source/Data/Preferences/PreferenceLookup.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Data/Utilities/FFileStream.h"
#include "Source/Analysis/Workspace/Nodes/FGroupNode.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/TreeIterator.h"
#include "Source/Documents/Workspace/VavArer.h"
#include "Source/Documents/Workspace/IWorkspaceViews.h"
#include "Source/Documents/Workspace/WorkspaceSelection.h"
#include "Source/Analysis/Workspace/Nodes/TwistListRootNode.h"
#include "Source/Documents/Workspace/FSampleConcatenate.h"
#include "Source/Documents/Workspace/UWorkspaceWindowService.h"
#include "Source/Documents/Workspace/WorkspaceStore.h"

#include <algorithm>
#include <random>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// Distinct even for workspaces made within the same second.
std::atomic<UInt32> sLastCreationTime{0};

// Returns the present second, or one more than the last time given out when the clock has not
// moved past it. If the last time was 100 and it is still second 100, the result is 101. When
// another thread changes the stored time first, the exchange fails, reloads last, and next is
// worked out again.
UInt32 NewCreationTime()
{
    // Seconds since 1904, as the workspace files store it.
    UInt32 now = static_cast<UInt32>(std::time(nullptr)) + kQySecondsFrom1904To1970;
    UInt32 last = sLastCreationTime.load();
    UInt32 next;
    do {
        next = now > last ? now : last + 1;
    } while (!sLastCreationTime.compare_exchange_weak(last, next));
    return next;
}

// Random, so that a token seen once never names another workspace later;
// 0 is kept for "none".
UInt32 NewIdentityToken()
{
    static std::mt19937 generator{std::random_device{}()};
    UInt32 token = 0;
    while (token == 0)
        token = static_cast<UInt32>(generator());
    return token;
}

// Never destroyed: a workspace that outlives main still leaves it safely.
std::vector<FWorkspace*>& OpenWorkspaceList()
{
    static auto* sList = new std::vector<FWorkspace*>;
    return *sList;
}



// Usage counters (the application's usage report).
enum : SInt32 {
    kWorkspacesMadeUsage = 5,
    kSamplesUsage = 15,
    kGroupsUsage = 16,
    kSampleNodesUsage = 19,
    kGroupNodesUsage = 20,
    kNotebookEntriesUsage = 21,
};
const char* const kWorkspacesAnalyzedStatistic = "Workspaces analyzed";

// Entries of the general message table.
constexpr SInt16 kWorkspaceWordIndex = 1;
constexpr SInt16 kShortExtensionIndex = 17;

const char* const kWorkspaceOnlyPreferencesTitle = "These settings will only apply to the current workspace.";

// True while an important task is counted or a queued task has a priority above the blocking one.
// ReadyToGo uses this to refuse closing while such work is pending.
bool LongTaskQueued()
{
    if (StImportantTask::Count() > 0) return true;
    if (gTaskManager == nullptr) return false;
    for (const TaskItem* item : gTaskManager->QueuedTasks())
        if (item != nullptr && item->priority > kTaskBlockingPriority) return true;
    return false;
}

// The list ends with a 0, so 0 itself can never be found as an id.
bool InList(const UInt32* list, UInt32 id)
{
    for (; *list != 0; ++list)
        if (*list == id) return true;
    return false;
}

SInt32 CountRows(FAnalysisNode* root)
{
    return root != nullptr ? root->CountDescendants() : 0;
}

// The workspace's faces for the tree and the samples.
class WorkspaceAsFaces : public IWorkspaceFaces {
public:
    IAnalysisHost* HostOf(FWorkspace* workspace) override { return workspace; }
    SampleWorkspaceRef SampleWorkspaceOf(FWorkspace* workspace) override { return workspace; }
};

}  // namespace

// ---- construction and destruction -------------------------------------------------------------

FWorkspace::FWorkspace() : LSingleDoc(nullptr)
{
    // Construct cleans up after itself when it throws, so it stands outside the try block. Only a
    // failure in FinishCreateSelf needs the Release below.
    Construct();
    try {
        FinishCreateSelf(nullptr, kUnknownAppFile, kNoUndoRedoAction);
    } catch (...) {
        // No destructor runs for a constructor that throws: nothing may stay
        // listed or allocated.
        Release();
        throw;
    }
}

// Leaves the workspace without window, panes and managers. They stay null until FinishCreateSelf
// is called, which is why many methods here test them first.
FWorkspace::FWorkspace(LCommander* inSuper) : LSingleDoc(inSuper)
{
    Construct();
}

void FWorkspace::Construct()
{
    // First, for both constructors: releasing a half-made workspace tells
    // the selection, and the store holds what reading and saving change.
    fStore = std::make_unique<WorkspaceStore>(*this);
    fSelection = std::make_unique<WorkspaceSelection>(*this);
    static WorkspaceAsFaces sFaces;
    WorkspaceFaces::Install(&sFaces);
    // The samples' work that needs a workspace, from the first one on.
    static const bool sInstalled = (InstallSampleConcatenation(), true);
    (void)sInstalled;
    // Listed before the steps that can fail, so the catch block below must take it off again,
    // which Release does.
    OpenWorkspaceList().push_back(this);
    try {
        fCreationTime = NewCreationTime();
        fIdentityToken = NewIdentityToken();
        fLastSaveTime = QyGetDateTime();
        fLastAutoSaveTime = fLastSaveTime;
        fCreationDate = fLastSaveTime;
        // Changes of the application's preferences reach the workspace ('PrfC').
        if (gPrefsMgr != nullptr) gPrefsMgr->AddListener(this);
        fKeywordList = new FKeywordList;
        // Release takes fViews as the sign that there may be panes, editors and managers to
        // delete, so it has to be set before any of those are made.
        fViews = WorkspaceViewsService::Get().MakeViews(*this);
        fAutoCompensation = fViews->MakeAutoCompensation();
        StartIdling();
        TaskApplicationService::Get().AddUsage(kWorkspacesMadeUsage, 1);
        fPreferences = new GenericPreferences;
        fPreferences->SetSource(gPrefsMgr);
        AdoptPreferences();
    } catch (...) {
        // The destructor will not run: the list must not keep a dead entry.
        Release();
        throw;
    }
}

// The order matters: the usage counts need the managers and panes while they still exist,
// listeners are told while the workspace is whole, and dependent windows are closed before the
// parts they may use are deleted. Release comes last and frees what remains.
FWorkspace::~FWorkspace()
{
    SLiveObjects::Forget(static_cast<FWorkspace*>(this));
    if (PrefObj(fPreferences)->GetPreferenceSource(QY_UsageReport)->QY_UsageReport) {
        ITaskApplication& app = TaskApplicationService::Get();
        app.AddUsage(kSamplesUsage, fSampleMgr != nullptr ? fSampleMgr->SampleCount() : 0);
        app.AddUsage(kGroupsUsage, fGroupMgr != nullptr ? fGroupMgr->GetCount() : 0);
        app.AddUsage(kSampleNodesUsage, fSampleWidget != nullptr ? CountRows(fViews->SampleRows()) : 0);
        app.AddUsage(kGroupNodesUsage, fGroupWidget != nullptr ? CountRows(fViews->GroupRows()) : 0);
        app.AddUsage(kNotebookEntriesUsage, fVavArer != nullptr ? fVavArer->GetCount() : 0);
    }
    // Taken off the list before the broadcast, so a listener that goes through the open workspaces
    // no longer meets this one.
    auto& list = OpenWorkspaceList();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    BroadcastMessage(msg_WorkspaceClosing, nullptr);
    fViews->WorkspaceClosing();
    DetachDropsAndClipboard();
    StopIdling();
    fClosing = true;
    // The in-use mark is best effort.
    try {
        MarkAsNotOpen();
    } catch (...) {
    }

    IWorkspaceWindowService& windows = WorkspaceWindowService::Get();
    // Dependent windows may take themselves out of the list while closing.
    std::vector<LWindow*> dependents;
    dependents.swap(fDependentWindows);
    // RemoveDependentWindow may be called from within CloseWindow. It then changes the emptied
    // member and not the vector being walked here.
    for (LWindow* window : dependents) windows.CloseWindow(window);

    delete fFileStream;
    fFileStream = nullptr;
    if (mWindow != nullptr) windows.RemoveFromWindowMenu(mWindow);
    DeleteCalibrationTables();

    Release();
}

// Also serves a workspace whose construction stopped halfway, so it must cope with members that
// were never set. It relies on fSelection, which Construct makes before anything that can lead
// here.
void FWorkspace::Release()
{
    auto& list = OpenWorkspaceList();
    // Does nothing when the destructor has already removed the entry.
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    // Without views nothing was made that they would delete.
    if (fViews != nullptr) {
        fViews->Delete(fAutoCompensation);
        fAutoCompensation = nullptr;
        DeleteWindowAndManagers();
    }
    delete fKeywordList;
    fKeywordList = nullptr;
    delete fFileStream;
    fFileStream = nullptr;
    fCreationTime = 0;
    delete fPreferences;
    fPreferences = nullptr;
}

// The steps build on each other: the window may bring the panes, and the group manager is created
// on the groups pane. FinishCreateSelf must have deleted any earlier set first, because the
// members are simply overwritten here.
void FWorkspace::MakeWindowAndManagers(bool isNew)
{
    WorkspaceWindowParts parts = WorkspaceWindowService::Get().MakeWorkspaceWindow(this);
    mWindow = parts.window;
    // Without a window that brings its outline panes (no screen, or a
    // layout without them) the workspace makes its own; a window with some
    // must have all.
    const WorkspacePanes panes = mWindow != nullptr
                                     ? fViews->MakePanes(parts.samplePane, parts.groupPane, parts.columnManager)
                                     : fViews->MakePanes(nullptr, nullptr, nullptr);
    fSampleWidget = panes.samplePane;
    fGroupWidget = panes.groupPane;
    fColumnManager = panes.columnManager;
    // Remembered for DeleteWindowAndManagers, which has to tell the views whether the panes are
    // the workspace's own or came with the window.
    fOwnsPanes = panes.owned;

    fFileVersion = kCurrentWorkspaceVersion;
    fGroupMgr = new FGroupMgr(this, fViews->GroupRowsPane());
    fGroupMgr->FinishCreateSelf(fViews->GroupRowsPane(), isNew);
    fSampleMgr = new FSampleMgr(this);
    fCalcDimMgr = new FCalcDimMgr(this);
    fCalibrationMgr = new FCalibrationMgr(this);
    MakeTableEditor();
    MakeLayoutEditor();
    MakeVavArer();
}

// Runs both at the end of a workspace's life and when FinishCreateSelf rebuilds a finished one.
// For the second case every member must be left null, ready to be made again.
void FWorkspace::DeleteWindowAndManagers()
{
    // A lent editor stays its owner's.
    if (fOwnsLayoutEditor) fViews->Delete(fLayoutEditor);
    fLayoutEditor = nullptr;
    fOwnsLayoutEditor = false;
    fViews->Delete(fTableEditor);
    fTableEditor = nullptr;
    // Holds the pane pointers and their ownership through both deletions below, since the members
    // are set to null in between.
    const WorkspacePanes panes{fSampleWidget, fGroupWidget, fColumnManager, fOwnsPanes};
    // The rows of the sample pane belong to their samples: the pane goes
    // first, taking none with it.
    fViews->DeleteSamplePane(panes);
    fSampleWidget = nullptr;
    // The document must not delete the window a second time.
    if (LWindow* window = mWindow) {
        ReleaseWindow();
        WorkspaceWindowService::Get().DeleteWorkspaceWindow(this, window);
    }
    // The groups pane deletes the group nodes with their groups.
    fViews->DeleteGroupPaneAndColumns(panes);
    fGroupWidget = nullptr;
    fColumnManager = nullptr;
    // Told only after both panes are gone, and before the managers are deleted.
    fSelection->PanesDeleted();
    delete fGroupMgr;
    fGroupMgr = nullptr;
    delete fSampleMgr;
    fSampleMgr = nullptr;
    delete fCalcDimMgr;
    fCalcDimMgr = nullptr;
    delete fCalibrationMgr;
    fCalibrationMgr = nullptr;
    delete fVavArer;
    fVavArer = nullptr;
    // Only forgotten, not deleted, because the view belongs to the notebook deleted just above.
    fVavArerView = nullptr;
    fViews->Delete(fSampleValidity);
    fSampleValidity = nullptr;
}

// ---- finishing ------------------------------------------------------------------------------------

void FWorkspace::FinishCreateSelf(FSSpec* inSpec, EAppFileType inType, UndoRedoActionType inAction)
{
    // A finished workspace is being filled again, for instance from undo data. Its old window,
    // managers and stain names must go first, or the new ones would be added to them.
    if (IsFinished()) {
        DeleteWindowAndManagers();
        fStainChannelList.Clear();
    }
    delete fKeywordList;
    // Set to null before the allocation, so that Release does not delete the old list a second
    // time if new throws.
    fKeywordList = nullptr;
    fKeywordList = new FKeywordList;

    // False only for a workspace file or an undo or redo. A summary, URL list or XML file counts
    // as new: the workspace first gets a fresh name and columns, and the switch below then brings
    // in the file's content.
    const bool isNew = !((inSpec != nullptr && inType == kWorkspaceAppFile) || inAction != kNoUndoRedoAction);
    MakeWindowAndManagers(isNew);

    if (isNew) {
        NameNewDoc();
        ApplyColumnPreference();
    } else if (inAction != kNoUndoRedoAction) {
        ReadWorkspaceFromHandle(inAction);
    } else {
        // Reached only with a workspace file and no undo action, so inSpec is not null here.
        OpenFile(*inSpec);
    }

    TaskApplicationService::Get().IncrementStatistic(kWorkspacesAnalyzedStatistic, 1);
    if (mWindow != nullptr) WorkspaceWindowService::Get().AddToWindowMenu(mWindow);

    switch (inType) {
    case kDeskSummaryAppFile:
    case kSummaryAppFile:
        if (inSpec != nullptr) {
            FGroupNode* node = inType == kDeskSummaryAppFile ? ReadDeskSummaryFile(inSpec) : ReadSummaryFile(inSpec);
            if (node != nullptr) {
                fViews->InsertNode(node, nullptr, true);
                if (FGroup* group = node->GetGroup()) SetGroup(group->GetID(), true);
                SetModified(true);
            }
        }
        break;
    case kURLListAppFile:
        if (inSpec != nullptr) ConvertListFileAndLoad(inSpec);
        break;
    case kXMLWorkspaceAppFile:
        if (inSpec != nullptr) ReadXML(inSpec);
        break;
    default:
        break;
    }

    ReadCustomLookupTables();
    // Has to follow the reading, since it judges by the name and by whether any sample row exists.
    CheckTemplate();
    SetViewOptions();
    SetModified(false);
}

void FWorkspace::ApplyColumnPreference()
{
    fViews->ApplyColumnPreference(
        PrefObj(fPreferences)->GetPreferenceSource(WS_ColumnInformation)->WS_ColumnInformation.Get());
}

void FWorkspace::CheckTemplate()
{
    // A workspace that already has samples is never treated as a template, whatever its name.
    if (fSampleWidget == nullptr || fViews->SampleRows()->Child(0) != nullptr) return;
    SString name = GetDescriptor();
    SInt32 at = name.Find(" template", 0, false);
    if (at < 0 && name.EndsWith(".qnt")) at = name.Length() - 4;
    if (at < 0) return;
    // The in-use mark is best effort: a read-only template still opens.
    try {
        MarkAsNotOpen();
    } catch (...) {
    }
    fFromTemplate = true;
    // Copied before mFileSpec is emptied below, as this is the only record kept of where the
    // template came from.
    fTemplateSpec = mFileSpec;
    // " template" or ".qnt": whatever of the nine characters is there.
    name.Delete(at, std::min<SInt32>(9, name.Length() - at));
    // Must be cleared before SetDescriptor, which ignores the name it is given as long as a remote
    // URL is set.
    fRemoteURL.Clear();
    SetDescriptor(name);
    SetFileStream(nullptr);
    mFileSpec = FSSpec{};
    // With no stream and no specified file, SaveBeforeClose takes the Save As path, so the
    // template is not written over at closing.
    SetSpecified(false);
    AllSamples();
}

void FWorkspace::ClearTemplate()
{
    fFromTemplate = false;
    fTemplateSpec = FSSpec{};
}

// ---- the open workspaces ----------------------------------------------------------------------

const std::vector<FWorkspace*>& FWorkspace::OpenWorkspaces() { return OpenWorkspaceList(); }

FWorkspace* FWorkspace::FindOpenWorkspace(UInt32 creationTime)
{
    // 0 is the time of a workspace that is not yet set up or already released, so it must not
    // match a listed one.
    if (creationTime == 0) return nullptr;
    for (FWorkspace* workspace : OpenWorkspaceList())
        if (workspace->fCreationTime == creationTime) return workspace;
    return nullptr;
}

FWorkspace* FWorkspace::GetTopWorkspace() { return WorkspaceWindowService::Get().TopWorkspace(); }

// ---- names ----------------------------------------------------------------------------------------

void FWorkspace::NameNewDoc()
{
    SString date;
    GetNumericDateStr(date);
    SString word(GetQyntelMessage(kQyntelGeneralStrings, kWorkspaceWordIndex).c_str());
    SString extension(GetQyntelMessage(kQyntelGeneralStrings, kShortExtensionIndex).c_str());
    IWorkspaceWindowService& windows = WorkspaceWindowService::Get();
    SString name;
    // Only the date part is changed after a clash, so the word and the extension stay as they are
    // at the end of each name tried.
    for (;;) {
        name.Assign(date);
        name.Append(' ').Append(word).Append(extension);
        if (!windows.WindowNameExists(name)) break;
        date.IncrementName();
    }
    SetDescriptor(name);
}

SString FWorkspace::GetDescriptor() const
{
    SString name;
    GetDescriptor(name);
    return name;
}

// A remote URL takes precedence over the stored name and is shown in its shortened form.
void FWorkspace::GetDescriptor(SString& outName) const
{
    if (fRemoteURL.IsBlank())
        outName.Assign(fDescriptor);
    else
        outName.Assign(URLToDescriptor());
}

StringPtr FWorkspace::GetDescriptor(Str255 outName) const
{
    GetDescriptor().CopyTo(outName, 0, 255);
    return outName;
}

// While a remote URL is set, inName is ignored and the shortened URL is stored. The window title
// shows the full name, but the views get it without its extension.
void FWorkspace::SetDescriptor(const SString& inName)
{
    fDescriptor.Assign(fRemoteURL.IsBlank() ? inName : URLToDescriptor());
    if (mWindow != nullptr) WorkspaceWindowService::Get().SetWindowTitle(mWindow, fDescriptor);
    SString unextended;
    GetUnextendedName(unextended, nullptr);
    fViews->SetWindowNames(unextended);
}

SString FWorkspace::URLToDescriptor() const
{
    std::vector<SString> pieces;
    SInt32 start = 0;
    for (;;) {
        SInt32 slash = fRemoteURL.Find('/', start);
        SString piece;
        fRemoteURL.Substring(piece, start, slash < 0 ? -1 : slash - start);
        pieces.push_back(piece);
        if (slash < 0) break;
        start = slash + 1;
    }
    // Up to six pieces are shown whole. A longer one keeps the first three and the last two, so
    // a/b/c/d/e/f/g becomes a/b/c, the ellipsis, then f/g. In a full URL the double slash yields
    // an empty piece, so the first three are the scheme, that empty piece and the host.
    if (pieces.size() <= 6) return fRemoteURL;
    const size_t n = pieces.size();
    SString shown;
    shown.Append(pieces[0]).Append('/').Append(pieces[1]).Append('/').Append(pieces[2]).Append('/');
    // The Mac Roman ellipsis stands for the folders left out.
    shown.Append(static_cast<char>(0xC9)).Append('/');
    shown.Append(pieces[n - 2]).Append('/').Append(pieces[n - 1]);
    return shown;
}

void FWorkspace::GetUnextendedName(SString& outName, SString* outExtension) const
{
    GetDescriptor(outName);
    if (outExtension != nullptr) outExtension->Clear();
    // Each extension is tried once, in this order, against what is left of the name. The
    // comparison ignores case, and outExtension receives the text as it was written in the name.
    for (const char* extension : {".qn", ".qyntel", ".ws"}) {
        const SInt32 n = static_cast<SInt32>(std::strlen(extension));
        if (outName.Length() < n) continue;
        const char* tail = outName.Data() + outName.Length() - n;
        if (SString::CaselessCompare(tail, extension, n, n) != 0) continue;
        // Must come before the deletion, because tail points into outName.
        if (outExtension != nullptr) outExtension->Assign(tail, n);
        outName.Delete(outName.Length() - n, n);
    }
}

void FWorkspace::SetFileStream(FFileStream* stream)
{
    // Setting the same stream again must not delete it. Any other stream passes into the
    // workspace's ownership, and null just drops the present one.
    if (stream == fFileStream) return;
    delete fFileStream;
    fFileStream = stream;
}

// ---- editors and notebook ------------------------------------------------------------------------

void FWorkspace::MakeTableEditor()
{
    SString name;
    GetUnextendedName(name, nullptr);
    fTableEditor = fViews->MakeTableEditor(name);
}

void FWorkspace::MakeLayoutEditor()
{
    SString name;
    GetUnextendedName(name, nullptr);
    fLayoutEditor = fViews->MakeLayoutEditor(name);
    fOwnsLayoutEditor = true;
}

// The editor passed in is only lent: the workspace uses it but does not delete it. The one it
// replaces is deleted only if MakeLayoutEditor made it.
void FWorkspace::SetLayoutEditor(FLayoutEditor* editor)
{
    if (editor == fLayoutEditor) return;
    if (fOwnsLayoutEditor) fViews->Delete(fLayoutEditor);
    fLayoutEditor = editor;
    fOwnsLayoutEditor = false;
}

void FWorkspace::MakeVavArer()
{
    if (fVavArer == nullptr) fVavArer = new VavArer;
    fVavArer->SetWorkspace(this);
    // The notebook owns its window controller.
    SString name;
    GetUnextendedName(name, nullptr);
    fVavArerView = fViews->MakeNotebookView(fVavArer, name);
}

// Made at the first request and then reused. DeleteWindowAndManagers deletes it, so a pointer to
// it must not be kept across a rebuild.
FSampleValidity* FWorkspace::MakeSampleValidity()
{
    if (fSampleValidity == nullptr) {
        SString name;
        GetUnextendedName(name);
        fSampleValidity = fViews->MakeSampleValidity(name);
    }
    return fSampleValidity;
}

// ---- view options and preferences ----------------------------------------------------------------

void FWorkspace::SetViewOptions()
{
    GenericPreferences* prefs = PrefObj(fPreferences);
    WorkspaceWindowService::Get().ShowTimeSinceSave(this, prefs->GetPreferenceSource(WS_ShowTimeSinceSave)->WS_ShowTimeSinceSave);
    // The preferences say what to hide but the views are told what to draw, hence the negation.
    const bool rowLines = !prefs->GetPreferenceSource(WS_HideRowLines)->WS_HideRowLines;
    const bool columnLines = !prefs->GetPreferenceSource(WS_HideColumnLines)->WS_HideColumnLines;
    fViews->SetBorderAttributes(rowLines, columnLines);
    Refresh();
}

void FWorkspace::Refresh()
{
    if (mWindow != nullptr) WorkspaceWindowService::Get().RefreshWindow(mWindow);
}

void FWorkspace::AdoptPreferences()
{
    for (const UInt32* id = kWorkspaceAdoptedPreferences; *id != 0; ++id)
        fPreferences->AdoptPreference(*id, false);
    // Kept as the baseline from which FollowWideDataScale tells a change of the application's
    // setting.
    fAppWideScale = WideDataScaleOf(gPrefsMgr);
}

void FWorkspace::FollowWideDataScale()
{
    if (fPreferences == nullptr) return;
    if (gPrefsMgr != nullptr && fPreferences != gPrefsMgr) {
        const WideDataScale app = WideDataScaleOf(gPrefsMgr);
        if (!SameWideDataScale(app, fAppWideScale)) {
            // A setting the workspace holds as the application last had it
            // came from there; one that differs was set for the workspace.
            const WideDataScale own = WideDataScaleOf(fPreferences);
            const WideDataScale next = FollowedWideDataScale(own, fAppWideScale, app);
            if (!SameWideDataScale(next, own)) {
                SetWideDataScale(*fPreferences, next);
                SetModified(true);
            }
            // Updated even when the workspace keeps its own setting, so the next change is
            // measured from the latest application value.
            fAppWideScale = app;
        }
    }
    // Runs on each call, also when the application's scale did not change.
    if (fSampleMgr != nullptr) fSampleMgr->FollowWideDataScale();
}

// The dialog works on a copy, so cancelling leaves the workspace's preferences as they were. The
// copy first adopts every known preference that is not excluded, and the ids start at 1 because 0
// ends the id lists.
bool FWorkspace::EditWorkspacePreferences()
{
    Notify(kWorkspacePreferencesMessage, "");
    GenericPreferences copy(*fPreferences, true);
    for (UInt32 id = 1; id < kPID_NumberOfPreferences; ++id)
        if (FindPreferenceKey(id) != nullptr && !InList(kWorkspaceExcludedPreferences, id)) copy.AdoptPreference(id, false);
    SString title(kWorkspaceOnlyPreferencesTitle);
    if (!WorkspaceWindowService::Get().ModifyPreferences(title, copy, *fPreferences)) return false;
    fPreferences->CopyPreferencesFrom(copy, false);
    SetModified(true);
    return true;
}

// ---- closing --------------------------------------------------------------------------------------

bool FWorkspace::SaveBeforeClose()
{
    if (IsSpecified() && fFileStream != nullptr) {
        DoSave();
        // The modified flag tells whether the save worked. If it is still set, the result is false
        // and the workspace stays open.
        return !IsModified();
    }
    FSSpec spec{};
    return AskSaveAs(spec, false);
}

// A blocked workspace or a pending long task refuses even when nothing has changed or the caller
// asked not to save. Only after that do the save option and, if needed, the user's answer decide.
bool FWorkspace::ReadyToGo(SInt32 inSaveOption, bool inQuitting)
{
    if (IsBlocked()) return false;
    if (LongTaskQueued()) {
        Notify(kWaitForTasksBeforeCloseMessage, "");
        return false;
    }
    if (!IsModified() || inSaveOption == kSaveOptionNo) return true;
    if (inSaveOption == kSaveOptionYes) return SaveBeforeClose();
    switch (WorkspaceWindowService::Get().AskSaveChanges(this, inQuitting)) {
    case IWorkspaceWindowService::kSaveChanges:
        return SaveBeforeClose();
    case IWorkspaceWindowService::kDiscardChanges:
        return true;
    case IWorkspaceWindowService::kCancelClose:
        break;
    }
    return false;
}

Boolean FWorkspace::AttemptClose(Boolean inQuitting)
{
    if (!ReadyToGo(kSaveOptionAsk, inQuitting)) return false;
    // No member may be used after this call, since closing can destroy the workspace.
    Close();
    return true;
}

// Asks and saves as needed but closes nothing itself.
Boolean FWorkspace::AttemptQuitSelf(SInt32 inSaveOption) { return ReadyToGo(inSaveOption, true); }

Boolean FWorkspace::UsesFileSpec(const FSSpec& inFileSpec) const
{
    // A workspace without a file stands for none.
    return mFileSpec.path[0] != 0 && std::strcmp(mFileSpec.path, inFileSpec.path) == 0;
}

Boolean FWorkspace::AllowSubRemoval(LCommander* inSub)
{
    if (mWindow == nullptr || inSub != static_cast<LCommander*>(mWindow)) return LSingleDoc::AllowSubRemoval(inSub);
    AttemptClose(false);
    // The answer is no whether or not the close went ahead: the window goes with its document, so
    // the caller must not remove it on its own. It is a constant because the workspace may be gone
    // by now.
    return false;
}

// A window is listed at most once, however often it is added, so the destructor asks for its
// closing only once.
void FWorkspace::AddDependentWindow(LWindow* window)
{
    if (window != nullptr && std::find(fDependentWindows.begin(), fDependentWindows.end(), window) == fDependentWindows.end())
        fDependentWindows.push_back(window);
}

void FWorkspace::RemoveDependentWindow(LWindow* window)
{
    fDependentWindows.erase(std::remove(fDependentWindows.begin(), fDependentWindows.end(), window),
                            fDependentWindows.end());
}

// ---- framework ------------------------------------------------------------------------------------

void FWorkspace::SpendTime(const EventRecord&) { AutoSave(); }

void FWorkspace::CalibrationTableChanged(SInt32 index)
{
    if (fSampleMgr != nullptr) fSampleMgr->CalibrationTableChanged(index);
}

// ---- what samples tell their workspace ------------------------------------------------------------

void FWorkspace::AddNodeElement(FAnalysisNode* node, FAnalysisNode* parent, bool toGroupsPane)
{
    fViews->InsertNode(node, parent, toGroupsPane);
    // Reading a file builds its outline: that is no change.
    if (!fReading) SetModified(true);
    NodesAddedToWS();
}

void FWorkspace::ReassignNodeListeners()
{
    if (fSampleWidget == nullptr) return;
    // The populations are gathered first and handled afterwards, so the tree is not being walked
    // while listeners are reassigned.
    std::vector<FPopulationNode*> populations;
    TreeIterator walk(fViews->SampleRows(), false, true);
    STreeNode* at = nullptr;
    while (walk.Next(at))
        if (auto* population = at->AsPopulationNode()) populations.push_back(population);
    for (FPopulationNode* population : populations) population->AssignNodeListeners(false);
}

void FWorkspace::AddStainChannelName(const SString& name)
{
    if (name.IsBlank()) return;
    // Called for each fluorescence parameter of every sample: sort only on a change.
    if (fStainChannelList.AddUnique(name, false)) fStainChannelList.Sort(true);
}

void FWorkspace::SampleAttributesModified(FSample* sample)
{
    if (fGroupMgr != nullptr) fGroupMgr->SampleAttributesModified(sample);
}

// The header goes to the present keyword list. FinishCreateSelf starts a new list, so headers
// added before it are not carried over.
void FWorkspace::AddFCSHeader(FFCSHeader* header) { fKeywordList->AddHeader(header); }
