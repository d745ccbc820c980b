#include "Source/Documents/Workspace/FWorkspaceUndo.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/UEventPump.h"
#include "Platform/Geometry/QDGeometry.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/Toolbox/DateTimeUtils.h"
#include "Platform/Toolbox/MacMemory.h"
#include "Platform/Toolbox/Resources.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/Strings/SString.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Data/Utilities/FFileStream.h"
#include "Source/Documents/Workspace/IWorkspaceViews.h"
#include "Source/Analysis/Workspace/Nodes/UGraphWindowService.h"
#include "Source/Documents/Workspace/UWorkspaceFileService.h"
#include "Source/Documents/Workspace/UWorkspaceQuestions.h"
#include "Source/Documents/Workspace/WorkspaceFileHeader.h"
#include "Source/Documents/Workspace/WorkspaceStore.h"
#include "Source/Documents/Workspace/WorkspaceCommandTable.h"
#include "Source/Documents/Workspace/WorkspaceWindowsAgain.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

UInt8 gPreventAutoSave = 0;
UInt8 longUndoTimeWarned = 0;

namespace {

WorkspaceClock sClock = nullptr;

// Clicks and keys the person made before a question appeared were meant for
// what was in front then: taken from the window system without acting on
// them, and dropped.
void DiscardQueuedInput()
{
    {
        StEventPass take(kEventPassRestricted);
    }
    FlushEvents(mDownMask | mUpMask | keyDownMask | keyUpMask | autoKeyMask, 0);
}

// Every failure of a restore reaches the caller as this code.
constexpr SInt16 kSnapshotReadFailed = 201;

bool PreferenceOn(FWorkspace& ws, UInt32 id, bool PreferencesRecord::*field)
{
    Preferences* prefs = ws.WorkspacePreferences();
    if (prefs == nullptr) prefs = gPrefsMgr;
    if (prefs == nullptr) return PreferencesRecord{}.*field;
    return prefs->GetPreferenceSource(id)->*field;
}

bool GeneralUndoEnabled(FWorkspace& ws)
{
    return PreferenceOn(ws, QY_EnableGeneralUndo, &PreferencesRecord::QY_EnableGeneralUndo);
}

// Minutes between auto-save offers; 0 when auto-save is off.
SInt32 AutoSaveMinutes(FWorkspace& ws)
{
    if (!PreferenceOn(ws, WS_AutoSave, &PreferencesRecord::WS_AutoSave)) return 0;
    Preferences* prefs = ws.WorkspacePreferences();
    if (prefs == nullptr) prefs = gPrefsMgr;
    return prefs != nullptr ? prefs->GetPreferenceSource(WS_AutoSaveMinutes)->WS_AutoSaveMinutes
                            : PreferencesRecord{}.WS_AutoSaveMinutes;
}

// The localized menu text of an English key; the caller releases it.
CFStringRef CopyUndoString(const char* key)
{
    const std::string text = QyCopyLocalizedString(key, "UndoStrings");
    return CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8);
}

// The visible window of a record-list document, as its placement tells:
// the editor window while an edit state is set, else the list window.
bool EditorWindowVisible(SRecListDocument* doc)
{
    if (doc == nullptr) return false;
    SRecListPersistanceRec rec{};
    doc->GetSRecListPersistanceRec(rec);
    const UInt32 window = (rec.flags & SRecListDocument::kEditStateSet) ? SRecListDocument::kEditorWindowVisible
                                                                        : SRecListDocument::kListWindowVisible;
    return (rec.flags & window) != 0;
}

void ShowEditorWindow(SRecListDocument* doc)
{
    if (doc == nullptr) return;
    SRecListPersistanceRec rec{};
    doc->GetSRecListPersistanceRec(rec);
    rec.flags |= (rec.flags & SRecListDocument::kEditStateSet) ? SRecListDocument::kEditorWindowVisible
                                                               : SRecListDocument::kListWindowVisible;
    doc->SetSRecListPersistanceRec(rec, true);
}

void WriteEditorWindowState(SCommonStreamIO& stream, SRecListDocument* doc)
{
    stream << static_cast<UInt8>(EditorWindowVisible(doc) ? 1 : 0);
}

void ReadEditorWindowState(SCommonStreamIO& stream, SRecListDocument* doc)
{
    UInt8 visible = 0;
    stream >> visible;
    if (visible == 1) ShowEditorWindow(doc);
}

// Lends two new, empty de-duplication tables to a snapshot stream for its
// scope.
class StSnapshotCompressions {
public:
    explicit StSnapshotCompressions(SCommonStreamIO& stream) : fStream(stream)
    {
        fStream.SetGSCompression(&fGS);
        fStream.SetBGCompression(&fBG);
    }
    ~StSnapshotCompressions()
    {
        fStream.SetGSCompression(nullptr);
        fStream.SetBGCompression(nullptr);
    }
    StSnapshotCompressions(const StSnapshotCompressions&) = delete;
    StSnapshotCompressions& operator=(const StSnapshotCompressions&) = delete;

private:
    SCommonStreamIO& fStream;
    SStringArray fGS;
    SStringArray fBG;
};

// Points the workspace at the snapshot being written or read for its scope.
class StUndoStream {
public:
    StUndoStream(WorkspaceStore& store, XUndoHandleStream* stream) : fStore(store) { store.SetUndoStream(stream); }
    ~StUndoStream() { fStore.SetUndoStream(nullptr); }
    StUndoStream(const StUndoStream&) = delete;
    StUndoStream& operator=(const StUndoStream&) = delete;

private:
    WorkspaceStore& fStore;
};

// The executor standing for the application in 'WSSv' tasks.
class AutoSaveExecutor : public TaskExecutor {
public:
    void ExecuteTask(TaskInput& input, TaskOutput& output) override
    {
        output.result = input.code == kAutoSaveTaskCode ? ExecuteAutoSaveTask(input) : kTaskDone;
    }
    SInt32 SampleLoaded(TaskInput&) override { return kTaskNeedsNoEvents; }
};

void PutBig32(unsigned char* p, UInt32 v)
{
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

UInt32 GetBig32(const unsigned char* p)
{
    return (UInt32(p[0]) << 24) | (UInt32(p[1]) << 16) | (UInt32(p[2]) << 8) | UInt32(p[3]);
}

// Undo and redo commands waiting for the next pass of the task queue.
constexpr UInt32 kUndoRedoTaskCode = 'WSUd';
constexpr SInt16 kUndoRedoTaskType = 57;
constexpr UInt32 kUndoRedoTaskPriority = 9980;

struct PendingUndoRedo {
    UInt32 workspace = 0;  // its creation time
    UndoRedoActionType action = kUndoAction;
    std::function<void(FWorkspace*)> then;
};

std::deque<PendingUndoRedo>& PendingUndoRedos()
{
    static auto* pending = new std::deque<PendingUndoRedo>;
    return *pending;
}

FWorkspace* RunUndoRedo(FWorkspace& ws, UndoRedoActionType action)
{
    return action == kRedoAction ? ws.RedoLastChange() : ws.UndoLastChange();
}

class UndoRedoExecutor : public TaskExecutor {
public:
    SInt32 SampleLoaded(TaskInput&) override { return kTaskNeedsNoEvents; }
    void ExecuteTask(TaskInput&, TaskOutput& output) override
    {
        output.result = kTaskDone;
        auto& pending = PendingUndoRedos();
        if (pending.empty()) return;
        const PendingUndoRedo request = pending.front();
        pending.pop_front();
        // A workspace closed meanwhile has nothing left to undo.
        FWorkspace* ws = FWorkspace::FindOpenWorkspace(request.workspace);
        if (ws == nullptr) return;
        FWorkspace* restored = RunUndoRedo(*ws, request.action);
        if (restored != nullptr && request.then) request.then(restored);
    }
};

// One step down the tree: the child of that type and name, the ordinal-th
// of its siblings alike.
struct NodeStep {
    UInt32 type = 0;
    SString name;
    SInt32 ordinal = 0;
    bool Matches(FAnalysisNode* node) const
    {
        SString held;
        node->GetName(held);
        return node->GetType() == type && held.IsEqual(name);
    }
};

// Where a node of a sample's tree stands: what finds the node that takes
// its place in the rebuilt workspace.
struct NodeAddress {
    SampleIDT sample{};
    std::vector<NodeStep> path;  // below the sample's node
};

// Empty for a node in no sample's tree (a group's).
std::optional<NodeAddress> AddressOf(FAnalysisNode* node)
{
    FSample* sample = node != nullptr ? node->ParentSample() : nullptr;
    FAnalysisNode* root = sample != nullptr ? sample->GetNode() : nullptr;
    if (root == nullptr) return std::nullopt;
    NodeAddress address;
    address.sample = sample->GetSampleID();
    for (; node != root; node = node->Parent()) {
        FAnalysisNode* parent = node != nullptr ? node->Parent() : nullptr;
        if (parent == nullptr) return std::nullopt;
        NodeStep step;
        step.type = node->GetType();
        node->GetName(step.name);
        for (FAnalysisNode* before = parent->Child(); before != node && before != nullptr; before = before->Next())
            if (step.Matches(before)) ++step.ordinal;
        address.path.insert(address.path.begin(), std::move(step));
    }
    return address;
}

FAnalysisNode* ChildAt(FAnalysisNode* node, const NodeStep& step)
{
    SInt32 ordinal = 0;
    for (FAnalysisNode* child = node != nullptr ? node->Child() : nullptr; child != nullptr; child = child->Next())
        if (step.Matches(child) && ordinal++ == step.ordinal) return child;
    return nullptr;
}

FAnalysisNode* NodeAt(FWorkspace& ws, const std::optional<NodeAddress>& address)
{
    if (!address) return nullptr;
    FSample* sample = ws.FindSampleByID(address->sample);
    FAnalysisNode* node = sample != nullptr ? sample->GetNode() : nullptr;
    for (const NodeStep& step : address->path) node = ChildAt(node, step);
    return node;
}

using OpenAgain = std::function<LWindow*(FWorkspace&, const std::vector<FAnalysisNode*>&)>;

// A window of the workspace (a node's own, or one showing nodes) to be open
// again on the nodes at the same places in the rebuilt workspace.
struct OpenWindow {
    LWindow* window = nullptr;  // gone with the old workspace
    std::vector<std::optional<NodeAddress>> nodes;
    OpenAgain open;
    bool front = false;
    size_t depth = 0;  // place from the front
};

void AddOpenWindow(LWindow* window, const std::vector<FAnalysisNode*>& nodes, OpenAgain open,
                   std::vector<OpenWindow>& out)
{
    // A window two nodes list opens again once.
    if (std::any_of(out.begin(), out.end(), [window](const OpenWindow& o) { return o.window == window; })) return;
    const std::vector<LWindow*>& order = LWindow::WindowList();
    OpenWindow entry;
    entry.window = window;
    for (FAnalysisNode* node : nodes) entry.nodes.push_back(AddressOf(node));
    entry.open = std::move(open);
    entry.front = LWindow::FrontWindow() == window;
    entry.depth = size_t(std::find(order.begin(), order.end(), window) - order.begin());
    out.push_back(std::move(entry));
}

void CollectNodeWindows(FAnalysisNode* node, std::vector<OpenWindow>& out)
{
    for (const NodeWindowPlace& place : node->OpenWindowPlaces())
        AddOpenWindow(place.window, {node}, [place](FWorkspace&, const std::vector<FAnalysisNode*>& nodes) {
            return nodes.front()->OpenWindowAgain(place);
        }, out);
    for (FAnalysisNode* child = node->Child(); child != nullptr; child = child->Next()) CollectNodeWindows(child, out);
}

// The open windows of the workspace's nodes, and those showing its nodes,
// back to front.
std::vector<OpenWindow> OpenWindows(FWorkspace& ws)
{
    std::vector<OpenWindow> windows;
    FSampleMgr* samples = ws.GetSampleMgr();
    for (SInt32 i = 1; samples != nullptr && i <= samples->SampleCount(); ++i) {
        FSample* sample = samples->GetSample(i);
        if (sample == nullptr || sample->WasDeleted() || sample->GetNode() == nullptr) continue;
        CollectNodeWindows(sample->GetNode(), windows);
    }
    for (IWorkspaceWindow* shown : IWorkspaceWindow::All()) {
        LWindow* window = shown->ShownWindow();
        if (window == nullptr || !window->IsVisible() || shown->ShownWorkspace() != &ws) continue;
        WindowAgain again = shown->Again();
        if (!again.open) continue;
        Rect place{};
        window->GetGlobalBounds(place);
        // A new window stands beside the workspace's: put back where it was.
        OpenAgain reopen = [place, open = std::move(again.open)](FWorkspace& rebuilt,
                                                                 const std::vector<FAnalysisNode*>& nodes) {
            LWindow* opened = open(rebuilt, nodes);
            if (opened != nullptr) opened->DoSetBounds(place);
            return opened;
        };
        AddOpenWindow(window, again.nodes, std::move(reopen), windows);
    }
    std::stable_sort(windows.begin(), windows.end(), [](const auto& a, const auto& b) { return a.depth > b.depth; });
    return windows;
}

// Opens them again, back to front, where they were, on the nodes that still
// exist; a window whose nodes are all gone stays closed. Answers the one
// that was in front.
LWindow* ReopenWindows(FWorkspace& ws, const std::vector<OpenWindow>& open)
{
    LWindow* front = nullptr;
    for (const OpenWindow& was : open) {
        std::vector<FAnalysisNode*> nodes;
        for (const std::optional<NodeAddress>& address : was.nodes) nodes.push_back(NodeAt(ws, address));
        if (!nodes.empty() && std::all_of(nodes.begin(), nodes.end(), [](FAnalysisNode* n) { return n == nullptr; }))
            continue;
        LWindow* window = nullptr;
        try {
            window = was.open(ws, nodes);
        } catch (...) {
            // The undo is done: a window that cannot open again leaves the
            // others and the restored workspace as they are.
            continue;
        }
        if (window != nullptr && was.front) front = window;
    }
    return front;
}

}  // namespace

// ---- globals ----------------------------------------------------------------------------

StPreventAutoSave::StPreventAutoSave() : fSaved(gPreventAutoSave)
{
    gPreventAutoSave = 1;
}

StPreventAutoSave::~StPreventAutoSave()
{
    gPreventAutoSave = fSaved;
}

void SetWorkspaceClock(WorkspaceClock clock)
{
    sClock = clock;
}

UInt32 WorkspaceNow()
{
    return sClock != nullptr ? sClock() : QyGetDateTime();
}

// ---- the stack of one workspace -----------------------------------------------------------

XUndoHandleStream* WorkspaceUndoState::PeekSnapshot(UndoRedoActionType action) const
{
    const SInt32 count = fStack.GetCount();
    if (action == kUndoAction) {
        const SInt32 index = fStack.GetUndoIndex();
        return index >= 0 && index < count ? fStack[index] : nullptr;
    }
    if (action == kRedoAction) {
        const SInt32 index = fStack.GetRedoIndex();
        return index >= 0 && index + 1 < count ? fStack[index + 1] : nullptr;
    }
    return nullptr;
}

XUndoHandleStream* WorkspaceUndoState::TakeSnapshot(UndoRedoActionType action)
{
    XUndoHandleStream* snapshot = nullptr;
    if (action == kUndoAction)
        snapshot = fStack.GetPastUndoHandle();
    else if (action == kRedoAction)
        snapshot = fStack.GetRedoHandle();
    if (snapshot != nullptr && action == kRedoAction && snapshot->IsTopOfStack()) Forget(snapshot);
    return snapshot;
}

void WorkspaceUndoState::SetTakenAfterSave(const XUndoHandleStream* snapshot, bool after)
{
    auto found = std::find(fTakenAfterSave.begin(), fTakenAfterSave.end(), snapshot);
    if (after && found == fTakenAfterSave.end()) fTakenAfterSave.push_back(snapshot);
    if (!after && found != fTakenAfterSave.end()) fTakenAfterSave.erase(found);
}

bool WorkspaceUndoState::IsTakenAfterSave(const XUndoHandleStream* snapshot) const
{
    return std::find(fTakenAfterSave.begin(), fTakenAfterSave.end(), snapshot) != fTakenAfterSave.end();
}

bool WorkspaceUndoState::SavedSince(const XUndoHandleStream* snapshot) const
{
    // A save clears the mark of the newest snapshot: any snapshot from this
    // one on without the mark was followed by a save.
    bool found = false;
    for (SInt32 i = 0; i < fStack.GetCount(); ++i) {
        found = found || fStack[i] == snapshot;
        if (found && !IsTakenAfterSave(fStack[i])) return true;
    }
    return false;
}

void WorkspaceUndoState::Forget(const XUndoHandleStream* snapshot)
{
    SetTakenAfterSave(snapshot, false);
}

void WorkspaceUndoState::TakeBackPresentState(XUndoHandleStream* snapshot)
{
    const SInt32 last = fStack.GetCount() - 1;
    if (snapshot == nullptr || last < 0 || fStack[last] != snapshot || !snapshot->IsTopOfStack()) return;
    Forget(snapshot);
    fStack.DeleteItem(last);
    delete snapshot;
}

// ---- the 'WSSv' task ---------------------------------------------------------------------

void MakeAutoSaveTaskInput(TaskInput& input, const FWorkspace& workspace)
{
    input.code = kAutoSaveTaskCode;
    input.data = NewHandle(8);
    ThrowIfMemFail_(input.data);
    auto* p = reinterpret_cast<unsigned char*>(*input.data);
    PutBig32(p, workspace.GetCreationTime());
    PutBig32(p + 4, workspace.GetCreationTime());
}

SInt32 ExecuteAutoSaveTask(const TaskInput& input)
{
    if (input.code != kAutoSaveTaskCode || input.data == nullptr || *input.data == nullptr ||
        GetHandleSize(input.data) < 8)
        return kTaskDone;
    const auto* p = reinterpret_cast<const unsigned char*>(*input.data);
    const UInt32 reference = GetBig32(p);
    const UInt32 creationTime = GetBig32(p + 4);
    FWorkspace* ws = FWorkspace::FindOpenWorkspace(reference);
    // A workspace closed meanwhile, or another made in its place, is never
    // saved.
    if (ws == nullptr || creationTime == 0 || ws->GetCreationTime() != creationTime) return kTaskDone;
    return ws->PerformAutoSave() ? kTaskDone : kTaskRetryLater;
}

TaskExecutor* AutoSaveTaskExecutor()
{
    // Lives as long as the program, like the application it stands for.
    static AutoSaveExecutor* sExecutor = new AutoSaveExecutor;
    return sExecutor;
}

// ---- FWorkspace: the stack ------------------------------------------------------------------

WorkspaceUndoState& WorkspaceStore::GetUndoState()
{
    if (!fUndoState) fUndoState = std::make_shared<WorkspaceUndoState>();
    return *fUndoState;
}

XUndoStack& WorkspaceStore::GetUndoStack()
{
    return GetUndoState().Stack();
}

bool WorkspaceStore::Undoable(SString& outName)
{
    XUndoStack& stack = GetUndoStack();
    if (!GeneralUndoEnabled(fWs) || !stack.IsUndoable()) {
        outName = "Undo";
        return false;
    }
    outName.Assign(stack.GetUndoName(), kCFStringEncodingMacRoman);
    return true;
}

bool WorkspaceStore::Redoable(SString& outName)
{
    XUndoStack& stack = GetUndoStack();
    if (!GeneralUndoEnabled(fWs) || !stack.IsRedoable()) {
        outName = "Redo";
        return false;
    }
    outName.Assign(stack.GetRedoName(), kCFStringEncodingMacRoman);
    return true;
}

void WorkspaceStore::ResetUndoable()
{
    WorkspaceUndoState& state = GetUndoState();
    const SInt32 count = state.Stack().GetCount();
    if (count > 0) state.SetTakenAfterSave(state.Stack()[count - 1], false);
}

// ---- FWorkspace: taking a snapshot ---------------------------------------------------------

void WorkspaceStore::SaveWorkspaceToHandle(bool inTemplate, bool, CFStringRef inUndoName,
                                           CFStringRef inRedoName, bool inTopOfStack)
{
    if (!GeneralUndoEnabled(fWs)) return;
    const UInt32 start = TickCount();

    // Written aside first: only a complete snapshot goes onto the stack, so
    // a failed one leaves the stack (and its redo chain) as it was.
    XUndoHandleStream scratch;
    try {
        StUndoStream current(*this, &scratch);
        StSnapshotCompressions compressions(scratch);
        scratch.SetVersion(kUndoSnapshotVersion);
        scratch.SetMarker(0, streamFrom_Start);
        fWs.GetViews().CommitEditorRecords();
        SampleIDTArray referenced;
        GetReferencedSamples(referenced);

        // A zeroed header holds the place until the length is known.
        WorkspaceFileHeader header{};
        scratch.WriteBlock(&header, sizeof header);
        FillWorkspaceFileHeader(header);
        header.version = kUndoSnapshotVersion;
        header.sampleID = SampleIDT{};
        header.inUseTime = 0;
        std::memset(header.inUseUser, 0, sizeof header.inUseUser);
        std::memset(header.minimumAppVersion, 0, sizeof header.minimumAppVersion);

        fWs.WriteHandleSpecificPrefixData(scratch);
        fWs.Write(&scratch);
        WriteManagerSections(scratch, inTemplate, referenced);
        fWs.WriteHandleSpecificSuffixData(scratch);

        const SInt32 length = scratch.GetMarker();
        header.fileLength = static_cast<UInt32>(length);
        scratch.SetMarker(0, streamFrom_Start);
        FWorkspace::WriteWorkspaceFileHeader(&scratch, header);
        // The chunked stream's length runs past the data: cut it there.
        scratch.LHandleStream::SetLength(length);
    } catch (...) {
        Notify(kSnapshotFailedNotification, nullptr);
        return;
    }

    WorkspaceUndoState& state = GetUndoState();
    XUndoHandleStream* snapshot = state.Stack().GetNewUndoHandle();
    snapshot->SetDataHandle(scratch.DetachDataHandle());
    snapshot->SetVersion(kUndoSnapshotVersion);
    snapshot->SetMarker(0, streamFrom_Start);
    if (inTopOfStack) state.Stack().SetTopOfStack();
    state.SetTakenAfterSave(snapshot, true);
    snapshot->SetUndoName(inUndoName);
    snapshot->SetRedoName(inRedoName);

    if (TickCount() - start > kSlowUndoTicks && !longUndoTimeWarned) {
        longUndoTimeWarned = 1;
        Notify(kSlowUndoNotification, nullptr);
    }
}

void WorkspaceStore::WriteHandleSpecificPrefixData(SCommonStreamIO& inStream)
{
    inStream << fWs.GetRemoteURL();
    FSRef ref{};
    const bool hasFile = fWs.GetFileStream() != nullptr && FSpMakeFSRef(&fWs.GetFSSpec(), &ref) == noErr;
    inStream << (hasFile ? kFileStreamValid : kFileStreamInValid);
    if (hasFile) inStream << ref;
    inStream << static_cast<UInt8>(fWs.IsSpecified() ? 1 : 0);
    inStream << static_cast<UInt8>(fWs.IsModified() ? 1 : 0);
}

void WorkspaceStore::WriteHandleSpecificSuffixData(SCommonStreamIO& inStream)
{
    WriteEditorWindowState(inStream, fWs.GetViews().LayoutDocument());
    WriteEditorWindowState(inStream, fWs.GetViews().TableDocument());
}

// ---- FWorkspace: restoring a snapshot -------------------------------------------------------

void WorkspaceStore::ReadHandleSpecificPrefixData(SCommonStreamIO& inStream)
{
    SString url;
    inStream >> url;
    fWs.SetRemoteURL(url);
    UInt8 refState = kFileStreamInValid;
    inStream >> refState;
    if (refState == kFileStreamValid) {
        FSRef ref{};
        inStream >> ref;
        FSSpec spec{};
        // A file deleted since the snapshot leaves the workspace without one.
        if (FSRefIsValid(ref) && FSRefMakeFSSpec(&ref, &spec) == noErr) {
            fWs.SetFileStream(new FFileStream(spec));
            fWs.SetFSSpec(spec);
            fWs.SetDescriptor(SString(spec.name));
            fWs.SetSpecified(true);
            fWs.SetModified(false);
        }
    }
    UInt8 specified = 0;
    UInt8 modified = 0;
    inStream >> specified >> modified;
    fWs.SetSpecified(specified != 0 && fWs.GetFileStream() != nullptr);
    fWs.SetModified(modified != 0);
}

void WorkspaceStore::ReadFromHandle(SCommonStreamIO& inStream)
{
    ReadWorkspaceSection(inStream, true);
}

void WorkspaceStore::ReadHandleSpecificSuffixData(SCommonStreamIO& inStream)
{
    ReadEditorWindowState(inStream, fWs.GetViews().LayoutDocument());
    ReadEditorWindowState(inStream, fWs.GetViews().TableDocument());
}

void WorkspaceStore::ReadWorkspaceFromHandle(UndoRedoActionType inAction)
{
    WorkspaceUndoState& state = GetUndoState();
    XUndoHandleStream* snapshot = state.PeekSnapshot(inAction);
    if (snapshot == nullptr) return;

    FWorkspace::StReading reading(fWs);
    try {
        StUndoStream current(*this, snapshot);
        StSnapshotCompressions compressions(*snapshot);
        snapshot->SetVersion(kUndoSnapshotVersion);
        snapshot->SetMarker(0, streamFrom_Start);
        LCommander::SetDefaultCommander(&fWs);

        WorkspaceFileHeader header;
        FWorkspace::ReadWorkspaceFileHeader(snapshot, header);
        if (!header.HasValidMagic()) Throw_(kSnapshotReadFailed);
        const SInt32 length = static_cast<SInt32>(header.fileLength);
        if (length < kWorkspaceFileHeaderSize + 2 || length > snapshot->GetLength()) Throw_(kSnapshotReadFailed);
        fWs.SetFileVersion(static_cast<SInt32>(header.version));
        fWs.SetCreationDate(fWs.GetFileVersion() > 95 ? header.creationDate : 0);
        Rect onDesktop;
        const Rect desktop = GraphWindowService::Get().DesktopBounds();
        if (fWs.GetWindow() != nullptr && SectRect(&header.windowRect, &desktop, &onDesktop))
            fWs.GetWindow()->DoSetBounds(header.windowRect);

        snapshot->SetMarker(kWorkspaceFileHeaderSize, streamFrom_Start);

        fWs.ReadHandleSpecificPrefixData(*snapshot);
        // A save since the snapshot leaves the file unlike the state restored.
        fRestoredModified = fWs.IsModified() || state.SavedSince(snapshot);
        fWs.ReadFromHandle(*snapshot);
        ReadManagerSections(*snapshot);

        fWs.ReassignNodeListeners();
        // The group selected in the groups pane is the current one again.
        if (fWs.GetGroupWidget() != nullptr) fWs.SetCurrentGroup(fWs.GetViews().GroupsPaneGroup());
        fWs.GetViews().AdjustColumns();
        fWs.GetViews().RestoreEditorPlacements(header);
        // The suffix ends the snapshot; read from there, so that layouts
        // skipped or read only in part do not shift it.
        snapshot->SetMarker(length - 2, streamFrom_Start);
        fWs.ReadHandleSpecificSuffixData(*snapshot);
    } catch (...) {
        Throw_(kSnapshotReadFailed);
    }

    if (!fUndoCommitDeferred) {
        XUndoHandleStream* taken = state.TakeSnapshot(inAction);
        // A redone top-of-stack snapshot has left the stack.
        if (taken != nullptr && inAction == kRedoAction && taken->IsTopOfStack()) delete taken;
    }
}

// ---- FWorkspace: undo and redo ----------------------------------------------------------------

FWorkspace* WorkspaceStore::DoUndoRedoWorkspace(UndoRedoActionType inAction)
{
    std::shared_ptr<WorkspaceUndoState> state = fUndoState;
    if (!state || state->PeekSnapshot(inAction) == nullptr) return nullptr;

    const bool hasFile = fWs.GetFileStream() != nullptr;
    FSSpec spec = fWs.GetFSSpec();
    LCommander* const defaultCommander = LCommander::GetDefaultCommander();

    auto restored = std::make_unique<FWorkspace>(fWs.GetSuperCommander());
    restored->Store().fUndoState = state;
    restored->Store().fUndoCommitDeferred = true;
    restored->SetRecovering(false);
    try {
        restored->FinishCreateSelf(hasFile ? &spec : nullptr, kWorkspaceAppFile, inAction);
    } catch (...) {
        restored.reset();
        // The restore made the failed workspace the default commander.
        LCommander::SetDefaultCommander(defaultCommander);
        // The failed workspace cleared the in-use mark of the file this one
        // still has open.
        if (hasFile) fWs.MarkAsOpen();
        throw;
    }
    restored->Store().fUndoCommitDeferred = false;
    // Finishing marks the workspace unmodified; it is as modified as the
    // state it was restored to.
    restored->SetModified(restored->Store().fRestoredModified);
    XUndoHandleStream* taken = state->TakeSnapshot(inAction);
    if (taken != nullptr && inAction == kRedoAction && taken->IsTopOfStack()) delete taken;

    // A workspace without a file keeps its name.
    if (restored->GetFileStream() == nullptr && restored->GetRemoteURL().IsEmpty())
        restored->SetDescriptor(fWs.GetDescriptor());

    // The rebuilt workspace goes on from the old one's save and offer times.
    restored->SetLastSaveTime(fWs.GetLastSaveTime());
    restored->SetLastAutoSaveTime(fWs.GetLastAutoSaveTime());

    FWorkspace* result = restored.release();
    // The rebuilt window takes the place of the one it replaces: shown, and
    // in front when that one was; the windows on its nodes open again with it.
    LWindow* oldWindow = fWs.GetWindow();
    const bool workspaceInFront = oldWindow != nullptr && LWindow::FrontWindow() == oldWindow;
    const std::vector<OpenWindow> windows = OpenWindows(fWs);
    if (LWindow* window = result->GetWindow(); window != nullptr && oldWindow != nullptr && oldWindow->IsVisible()) {
        oldWindow->Hide();
        window->Show();
    }
    if (LCommander::GetDefaultCommander() == &fWs) LCommander::SetDefaultCommander(result);
    WorkspaceFileService::Get().CloseWorkspace(&fWs);
    // Closing this workspace cleared the in-use mark of the shared file.
    if (result->GetFileStream() != nullptr) result->MarkAsOpen();
    LWindow* windowInFront = ReopenWindows(*result, windows);
    if (workspaceInFront && result->GetWindow() != nullptr)
        result->GetWindow()->Select();
    else if (windowInFront != nullptr)
        windowInFront->Select();
    return result;
}

void WorkspaceStore::SaveUndoStep(const char* inUndoKey, const char* inRedoKey)
{
    if (!GeneralUndoEnabled(fWs)) return;
    CFStringRef undoName = CopyUndoString(inUndoKey);
    CFStringRef redoName = CopyUndoString(inRedoKey);
    fWs.SaveWorkspaceToHandle(false, PreferenceOn(fWs, WS_FileVersioning, &PreferencesRecord::WS_FileVersioning),
                              undoName, redoName, false);
    if (undoName != nullptr) CFRelease(undoName);
    if (redoName != nullptr) CFRelease(redoName);
}

FWorkspace* WorkspaceStore::UndoLastChange()
{
    if (!GeneralUndoEnabled(fWs)) return nullptr;
    // Held here: this workspace is gone once the undo succeeded.
    GetUndoState();
    std::shared_ptr<WorkspaceUndoState> state = fUndoState;
    XUndoStack& stack = state->Stack();
    XUndoHandleStream* present = nullptr;
    if (stack.NeedToSaveCurrentState()) {
        const SInt32 before = stack.GetCount();
        CFStringRef undoName = CopyUndoString("Undo");
        CFStringRef redoName = CopyUndoString("Redo Last State");
        fWs.SaveWorkspaceToHandle(false,
                                  PreferenceOn(fWs, WS_FileVersioning, &PreferencesRecord::WS_FileVersioning),
                                  undoName, redoName, true);
        CFRelease(undoName);
        CFRelease(redoName);
        // Without the present state saved, redo could not come back to it.
        if (stack.GetCount() == before) return nullptr;
        present = stack[stack.GetCount() - 1];
    }
    // A failed undo leaves the present state out of the stack again: kept,
    // it would stand where the next change's snapshot belongs.
    FWorkspace* restored = nullptr;
    try {
        restored = fWs.DoUndoRedoWorkspace(kUndoAction);
    } catch (...) {
        state->TakeBackPresentState(present);
        throw;
    }
    if (restored == nullptr) state->TakeBackPresentState(present);
    return restored;
}

FWorkspace* WorkspaceStore::RedoLastChange()
{
    if (!GeneralUndoEnabled(fWs)) return nullptr;
    return fWs.DoUndoRedoWorkspace(kRedoAction);
}

void WorkspaceStore::ScheduleUndoRedo(UndoRedoActionType inAction, std::function<void(FWorkspace*)> then)
{
    if (inAction != kUndoAction && inAction != kRedoAction) return;
    if (gTaskManager == nullptr) {
        FWorkspace* restored = RunUndoRedo(fWs, inAction);
        if (restored != nullptr && then) then(restored);
        return;
    }
    static UndoRedoExecutor sExecutor;
    PendingUndoRedos().push_back(PendingUndoRedo{fWs.GetCreationTime(), inAction, std::move(then)});
    TaskInput input;
    input.code = kUndoRedoTaskCode;
    gTaskManager->AddTask(kUndoRedoTaskType, kUndoRedoTaskPriority, &sExecutor, input, nullptr, 0);
}

// ---- FWorkspace: auto-save ----------------------------------------------------------------

void WorkspaceStore::AutoSave()
{
    if (!WorkspaceFileService::Get().MayInteract()) {
        fWs.SetLastAutoSaveTime(WorkspaceNow());
        return;
    }
    if (gPreventAutoSave) return;
    OfferAutoSave();
}

bool WorkspaceStore::AutoSaveDue(UInt32 now)
{
    const SInt32 minutes = AutoSaveMinutes(fWs);
    if (minutes <= 0) return false;
    const UInt32 last = std::max(fWs.GetLastSaveTime(), fWs.GetLastAutoSaveTime());
    if (now < last || now - last < static_cast<UInt32>(minutes) * 60) return false;
    return fWs.IsModified() && !fWs.IsReading();
}

void WorkspaceStore::OfferAutoSave()
{
    StPreventAutoSave working;
    const UInt32 now = WorkspaceNow();
    // One question for every workspace due: several asked back to back
    // would take each other's answers.
    std::vector<UInt32> due;
    SString names;
    for (FWorkspace* ws : FWorkspace::OpenWorkspaces()) {
        if (!ws->Store().AutoSaveDue(now)) continue;
        due.push_back(ws->GetCreationTime());
        if (names.Length() > 0) names.Append("\", \"");
        names.Append(ws->GetDescriptor());
    }
    if (due.empty()) return;
    // In the middle of a gesture, a text entry or a dialog the question
    // would take the clicks and keys meant for it: it comes once that ends.
    if (!WorkspaceQuestions::Get().MayAskUnprompted()) return;
    DiscardQueuedInput();

    // Only a save may be remembered: a remembered Cancel would end auto-save
    // without a word.
    const std::optional<bool> answer =
        WorkspaceQuestions::Get().ConfirmUnprompted(kAutoSaveConfirmation, names, "Save", "Cancel", 'Canc');
    // Taken away for files handed over: asked again once they are open.
    if (!answer) return;
    const bool save = *answer;
    // A workspace closed while the question was up is not looked for.
    for (UInt32 creation : due) {
        FWorkspace* ws = FWorkspace::FindOpenWorkspace(creation);
        if (ws == nullptr) continue;
        if (save && gTaskManager != nullptr) {
            TaskInput input;
            MakeAutoSaveTaskInput(input, *ws);
            gTaskManager->AddTask(kAutoSaveTaskType, kAutoSaveTaskPriority, AutoSaveTaskExecutor(), input, nullptr, 1);
        }
        ws->SetLastAutoSaveTime(WorkspaceNow());
    }
}

bool WorkspaceStore::PerformAutoSave()
{
    // A save while the workspace is read or written waits for its end.
    if (gPreventAutoSave || fWs.IsReading()) return false;
    if (fWs.IsModified()) {
        StEventInterceptor restricted(kQYEventsRestricted);
        if (fWs.GetFileStream() != nullptr) {
            fWs.DoSave();
        } else {
            FSSpec spec{};
            fWs.AskSaveAs(spec, false);
        }
    }
    return true;
}

// ---- the undo commands ----------------------------------------------------------------------------

void RegisterWorkspaceUndoCommands(WorkspaceCommandTable& table)
{
    using Status = WorkspaceCommandStatus;
    using Call = WorkspaceCommandCall;
    constexpr CommandT kRedo = 28;
    // Without general undo the framework answers them.
    constexpr WorkspaceStatusRule undoable = [](Status& c) {
        if (!WorkspaceGeneralUndoOn(c.workspace)) return false;
        SString text;
        c.enabled = c.command == cmd_Undo ? c.workspace.Undoable(text) : c.workspace.Redoable(text);
        c.SetName(text);
        return true;
    };
    table.Add(cmd_Undo, undoable, [](Call& c) {
        if (!WorkspaceGeneralUndoOn(c.workspace)) return false;
        // This workspace is replaced by the restored one, after the command.
        c.workspace.ScheduleUndoRedo(kUndoAction, nullptr);
        return true;
    });
    table.Add(kRedo, undoable, [](Call& c) {
        if (!WorkspaceGeneralUndoOn(c.workspace)) return false;
        c.workspace.ScheduleUndoRedo(kRedoAction, nullptr);
        return true;
    });
    table.Add('WSUn', [](Status& c) {
        c.SetName(WorkspaceAltText(WorkspaceGeneralUndoOn(c.workspace) ? 37 : 36));
        return c.Enable(true);
    }, [](Call& c) {
        if (GenericPreferences* prefs = PrefObj(c.workspace.WorkspacePreferences())) prefs->EnDisableGeneralUndo();
        return true;
    });
}
