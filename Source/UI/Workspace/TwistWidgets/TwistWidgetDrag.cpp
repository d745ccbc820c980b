// Drags of an outline pane's selected nodes, drops of nodes and files onto
// it, and the node clipboard. Drops are never carried out inside the drag:
// the receiving pane queues 40-byte records, carried out afterwards by the
// workspace (drags within one workspace) or by a short delay (all others).
// Records name panes, nodes and workspaces by live-object ids, so whatever
// died in between resolves to nothing and is left out.
#include "Source/UI/Workspace/TwistWidgets/TwistWidget.h"

#include "Platform/CoreFoundation/CFBase.h"
#include "Platform/CoreFoundation/CFString.h"
#include "Platform/Framework/LArray.h"
#include "Platform/Framework/LPeriodical.h"
#include "Platform/Framework/UEventPump.h"
#include "Platform/Framework/UScrap.h"
#include "Platform/PowerPlant/UMouseTracking.h"
#include "Platform/Toolbox/DateTimeUtils.h"
#include "Platform/Toolbox/Files.h"
#include "Platform/Toolbox/MacErrors.h"
#include "Platform/Toolbox/MacException.h"
#include "Platform/Toolbox/Resources.h"
#include "Platform/Toolbox/TextUtils.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Data/HIViewSources/XUndoStack.h"
#include "Source/Data/Preferences/Preferences.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"  // gPrefsMgr
#include "Source/Data/Tasks/TaskScopes.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/ControlFlags.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Analysis/Workspace/Nodes/SNodeList.h"
#include "Source/Analysis/Workspace/Nodes/TreeIterator.h"
#include "Source/Analysis/Workspace/Nodes/TwistListRootNode.h"

#include <algorithm>
#include <new>
#include <string>
#include <vector>

// One set of flags serves the whole process. BuildSelectionList and PasteFromScrap refill it
// through SetDefaultDropControlFlags, and CheckForDrops lends each HandleDrop a copy and stores
// back what it leaves there, so a choice made for one record also reaches the records after it.
UInt32 gDropControlFlags = kDefaultDropControlFlags;

namespace {

// A node flavor is 'Flv0' plus the node type, so the range '1' (0x31) to '=' (0x3D) covers types 1
// to 13. Type 0 would give 'Flv0', which IsNodeFlavor turns down.
constexpr FlavorType kFirstNodeFlavor = 'Flv1';
constexpr FlavorType kLastNodeFlavor = 'Flv=';
// Marks records queued by PasteFromScrap. It lies outside the node flavor range, so IsNodeFlavor
// is false for it and CheckForDrops has to test for it by itself.
constexpr FlavorType kPasteFlavor = 'CSTM';
constexpr ResType kNodeClipboardType = 'QYNL';
constexpr SInt16 kPasteOntoSeveralQuestion = 30;
constexpr SInt16 kDragEdgeZone = 6;
constexpr SInt32 kMaxDragIcons = 50;
// Acceptance is asked again at each step of a drag, so the work for a drag of many items is
// bounded.
constexpr UInt16 kMaxItemsAsked = 10;

bool IsNodeFlavor(FlavorType flavor) { return flavor >= kFirstNodeFlavor && flavor <= kLastNodeFlavor; }

UInt32 NodeTypeOf(TwistListNode* node)
{
    // Zero stands for no node, and a drop on empty space reports the same value as its row type,
    // so ItemTypeIsAcceptable must be ready for it.
    if (node == nullptr) return 0;
    SString name;
    UInt32 indent = 0, type = 0;
    node->GetInfo(name, indent, type);
    return type;
}

SInt32 HeldModifierBits()
{
    const EventModifiers held = GetCurrentKeyModifiers();
    return static_cast<SInt32>(held & (optionKey | shiftKey | controlKey));
}

// Asking for the size is the test for presence. When the flavor is missing, the caller's size
// keeps its old value, so it must not be read after a false result.
bool FlavorOffered(DragReference drag, ItemReference item, FlavorType flavor, Size* size = nullptr)
{
    Size bytes = 0;
    if (GetFlavorDataSize(drag, item, flavor, &bytes) != noErr) return false;
    if (size != nullptr) *size = bytes;
    return true;
}

bool GeneralUndoOn(FWorkspace* workspace)
{
    // The workspace's own preferences win, then the application's. With neither at hand, the
    // answer is the default of a freshly built PreferencesRecord.
    Preferences* prefs = workspace != nullptr ? workspace->WorkspacePreferences() : nullptr;
    if (prefs == nullptr) prefs = gPrefsMgr;
    if (prefs == nullptr) return PreferencesRecord{}.QY_EnableGeneralUndo;
    return prefs->GetPreferenceSource(QY_EnableGeneralUndo)->QY_EnableGeneralUndo;
}

// The suffix is joined on after the lookup, so a file name never becomes part of the localization
// key. The caller owns the returned string and must release it. It is null when the bytes are not
// valid UTF-8.
CFStringRef CopyDragUndoText(const std::string& key, const std::string& suffix)
{
    const std::string text = QyCopyLocalizedString(key.c_str(), "UndoStrings") + suffix;
    return CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8);
}

// The file's name less a final ".fcs", or else a final ".txt".
std::string DroppedFileUndoName(const std::string& path)
{
    // Without a slash, find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is
    // taken as the name. "/data/run.txt.fcs" becomes "run.txt": one ending is removed, and the
    // match is case sensitive, so "a.FCS" stays as it is.
    std::string name = path.substr(path.find_last_of('/') + 1);
    if (name.size() >= 4) {
        const std::string tail = name.substr(name.size() - 4);
        if (tail == ".fcs" || tail == ".txt") name.resize(name.size() - 4);
    }
    return name;
}

// Tells the person that carrying out a drop stopped at one item: what it
// was, why, and how many items after it were left out. A cancel and a failed
// internal check (whose dialog has been shown) say nothing more.
void ReportFailedDrop(const std::string& item, ExceptionCode code, const std::string& reason, SInt32 leftOut)
{
    if (code == userCanceledErr || code == kAssertionFailedException) return;
    std::string why = reason;
    // Text carried by the exception goes before the table, which merely fills in for an exception
    // that brought a code and no words.
    if (why.empty()) {
        switch (code) {
            case memFullErr: why = "there is not enough memory"; break;
            case fnfErr: why = "the file was not found"; break;
            case err_BadStreamData: why = "the dragged data are damaged or of an unknown kind"; break;
            default: why = "error " + std::to_string(code); break;
        }
    }
    std::string text = item.empty() ? std::string("An item could not be dropped: ")
                                     : "\"" + item + "\" could not be dropped: ";
    text += why + ".";
    if (leftOut == 1)
        text += " The item dropped after it was left out.";
    else if (leftOut > 1)
        text += " The " + std::to_string(leftOut) + " items dropped after it were left out.";
    NotifyPlainText(SString(text.c_str()));
}

// Carries out one pane's waiting drops a little later; while any waits, the
// pane's workspace window is not closed.
class TwistWidgetDelay : public LPeriodical, public StImportantTask {
public:
    // The delay must be made with new, because SpendTime deletes it. It enters itself in Delays(),
    // where CancelFor and AnyDropWaiting look. The later test is "greater than", so a delay of 1
    // made at tick 100 fires at tick 102 at the earliest.
    TwistWidgetDelay(TwistWidget* pane, UInt32 ticks) : fPane(pane), fFireTick(EventPumpService::Get().Ticks() + ticks)
    {
        Delays().push_back(this);
    }
    ~TwistWidgetDelay() override
    {
        auto& all = Delays();
        all.erase(std::remove(all.begin(), all.end(), this), all.end());
    }
    void SpendTime(const EventRecord&) override
    {
        // A delay already inside SpendTime ignores a nested call. The same flag tells CancelFor to
        // clear the pane instead of deleting an object whose method is still running.
        if (fBusy) return;
        fBusy = true;
        if (EventPumpService::Get().Ticks() > fFireTick) {
            // The pane is copied to a local because no member may be touched once the object has
            // deleted itself.
            TwistWidget* pane = fPane;
            delete this;  // first: a pane going away inside its drops finds no delay
            if (pane != nullptr) pane->CheckForDrops();
            return;
        }
        fBusy = false;
    }
    TwistWidget* Pane() const { return fPane; }

    // Being a static inside the function, the list is built on first use and does not depend on
    // the order in which globals are set up.
    static std::vector<TwistWidgetDelay*>& Delays()
    {
        static std::vector<TwistWidgetDelay*> delays;
        return delays;
    }
    static void CancelFor(TwistWidget* pane)
    {
        // The loop runs over a copy, since deleting a delay makes its destructor erase it from
        // Delays(), which would upset a walk over the list itself.
        const std::vector<TwistWidgetDelay*> all = Delays();
        for (TwistWidgetDelay* delay : all)
            if (delay->fPane == pane) {
                if (delay->fBusy) delay->fPane = nullptr;  // it deletes itself
                else delete delay;
            }
    }

private:
    bool fBusy = false;
    TwistWidget* fPane;
    UInt32 fFireTick;
};

}  // namespace

// A null workspace asks about all of them. A cancelled delay that has not yet deleted itself has
// no pane and is passed over. Drops queued without a delay, which wait for the end of a drag
// within one workspace, are not seen here.
bool TwistWidget::AnyDropWaiting(FWorkspace* workspace)
{
    for (TwistWidgetDelay* delay : TwistWidgetDelay::Delays())
        if (delay->Pane() != nullptr && (workspace == nullptr || delay->Pane()->GetPaneWorkspace() == workspace))
            return true;
    return false;
}

void TwistWidget::PutInside(LView* inView, Boolean inOrient)
{
    LView::PutInside(inView, inOrient);
    // The window is looked up after the inherited call, because the pane reaches its window
    // through the view it has just been put into.
    mMacWindow = WindowPtrOf(GetWindow());
}

// ---- the records ----------------------------------------------------------------------------

TwistWidget* TwistWidget::GetDropReceiver(const DragInfoRec& record)
{
    // The id was issued for the pane's SAbstractDragItem part, so the found address must be cast
    // back to that same type before dynamic_cast may go on to TwistWidget. A direct cast could
    // give a wrong address. A pane that has died, or a sender of another kind, gives null.
    auto* item = static_cast<SAbstractDragItem*>(SLiveObjects::Find(record.fTargetID, SLiveObjects::kSender));
    return dynamic_cast<TwistWidget*>(item);
}

// The target's id travels in fReserved. The result is null when the target has died or is not an
// FAnalysisNode, and CheckForDrops passes that null on, so a HandleDrop must cope with it.
FAnalysisNode* TwistWidget::GetDropTarget(const DragInfoRec& record)
{
    auto* node = static_cast<TwistListNode*>(
        SLiveObjects::Find(static_cast<UInt32>(record.fReserved), SLiveObjects::kNode));
    return dynamic_cast<FAnalysisNode*>(node);
}

void TwistWidget::SetDropReceiver(DragInfoRec& record, TwistWidget* pane)
{
    record.fTargetID = SLiveObjects::IdOf(static_cast<SAbstractDragItem*>(pane), SLiveObjects::kSender);
}

void TwistWidget::SetDropTarget(DragInfoRec& record, TwistListNode* target)
{
    // The field is signed and the id is not. The cast here and the one in GetDropTarget undo each
    // other, so ids with the top bit set survive.
    record.fReserved = static_cast<SInt32>(SLiveObjects::IdOf(target, SLiveObjects::kNode));
}

std::string TwistWidget::GetDropFilePath(const DragInfoRec& record) const
{
    // In a file record fNode is no object id but a position in fDropFiles counted from 1: the
    // first file is stored as 1 and read from element 0. It holds good while the files are kept,
    // which is why the list and the files are cleared together.
    if (record.fKind != kFileFlavorType || record.fNode == 0 || record.fNode > fDropFiles.size()) return {};
    return fDropFiles[record.fNode - 1];
}

// The list is made with the first record, so a null fDropList means that nothing was queued.
// Records are copied in whole, and the caller's may be a local.
void TwistWidget::QueueDrop(const DragInfoRec& record)
{
    if (fDropList == nullptr) fDropList = new LArray(sizeof(DragInfoRec));
    fDropList->InsertItemsAt(1, arrayIndex_Last, &record);
}

void TwistWidget::ForgetDrops()
{
    // The delay goes first. Left running, it would fire later and carry out whatever had been
    // queued by then.
    TwistWidgetDelay::CancelFor(this);
    delete fDropList;
    fDropList = nullptr;
    fDropFiles.clear();
}

// ---- drag source ----------------------------------------------------------------------------

void TwistWidget::CreateDragEvent(SInt32, const EventRecord& macEvent)
{
    SDragTask task(macEvent, this);
    fDropHiliteRow = kTwistNoDropRow;
    if (fWorkspace != nullptr) fWorkspace->StartWorkspaceDrag();
    fBeenInside = true;
    // Records and delays left from an earlier drop must not be carried out together with this
    // drag's.
    ForgetDrops();
    OSErr result = noErr;
    try {
        // Receiving panes fill their queues while this call runs, so the drops can be carried out
        // after it returns and not before.
        result = task.DoDrag();
    } catch (...) {
        ReleaseNodeList();
        fDropHiliteRow = kTwistNoDropRow;
        throw;
    }
    // A drop on a file manager's trash has no counterpart here.
    if (result != noErr) ReleaseNodeList();
    else if (fWorkspace != nullptr) fWorkspace->CheckForDrops();
    else CheckForDrops();
    // Carrying out the drops may have released the list already, hence the test.
    if (fNodeList != nullptr) fNodeList->RecomputeRowNumbers();
    fDropHiliteRow = kTwistNoDropRow;
    Refresh();
}

void TwistWidget::BuildSelectionList()
{
    ReleaseNodeList();
    const EventModifiers held = GetCurrentKeyModifiers();
    // Option and control are read once, when the list is built, and stand for the same two choices
    // as in CopyToScrap. Changing the keys later in the drag does not alter the list.
    fNodeList = new SNodeList((held & optionKey) != 0, (held & controlKey) != 0, fWorkspace);
    if (TwistListRootNode* tree = GetTree())
        for (TwistListNode* node = tree->FirstSelected(); node != nullptr; node = node->NextSelected(true))
            fNodeList->AddNode(node);
    fNodeList->CleanUpList();
    SetDefaultDropControlFlags(gDropControlFlags, fWorkspace);
}

void TwistWidget::ReleaseNodeList()
{
    // The member is cleared before the delete, so code reached while the list is torn down finds
    // no half-destroyed list.
    SNodeList* list = fNodeList;
    fNodeList = nullptr;
    delete list;
}

void TwistWidget::AddSelectionToDrag(DragReference drag)
{
    // BuildSelectionList must have run before the drag is filled.
    if (fNodeList == nullptr) AssertionFailed("fNodeList", __FILE__, __LINE__);
    fNodeList->ClearDuplicateFlags();
    for (ArrayIndexT i = 1; i <= static_cast<ArrayIndexT>(fNodeList->GetCount()); ++i) {
        TwistListNode* node = fNodeList->GetNode(i);
        FlavorType flavor = 0;
        DragInfoRec record;
        GetCustomFlavor(drag, node, flavor, record);
        // The node's live-object id doubles as the drag item's reference number, which makes
        // different nodes different items. The flavor data is the record itself, and DoDragReceive
        // insists on exactly this size.
        AddDragItemFlavor(drag, SLiveObjects::IdOf(node, SLiveObjects::kNode), flavor, &record, sizeof record, 0);
    }
    fNodeList->ClearDuplicateFlags();
}

SInt32 TwistWidget::GetCustomFlavor(DragReference, TwistListNode* node, FlavorType& flavor, DragInfoRec& record)
{
    InitDragInfoRec(record);
    // Type 3 gives 'Flv3' and type 13 gives 'Flv='. GetDragSourceFlavor and DoDragReceive subtract
    // 'Flv0' again to get the type back.
    flavor = 'Flv0' + NodeTypeOf(node);
    record.fKind = flavor;
    SetDragNode(record, node);
    SetDragSender(record, static_cast<SAbstractDragItem*>(this));
    // The node's own workspace goes first and the pane's is the fallback. The receiver compares
    // this value with its own workspace to decide whether a delay is needed.
    SetDragWorkspace(record, node != nullptr && node->GetWorkspace() != nullptr ? node->GetWorkspace() : fWorkspace);
    record.fModifiers = HeldModifierBits();
    return 0;
}

void TwistWidget::SetLocalFrame()
{
    Rect frame{};
    CalcLocalFrameRect(frame);
    // A Point holds v before h, so a corner is written top then left. Both corners go from local
    // to port to global coordinates, in that order, because each step takes the result of the one
    // before.
    Point topLeft{frame.top, frame.left}, bottomRight{frame.bottom, frame.right};
    LocalToPortPoint(topLeft);
    LocalToPortPoint(bottomRight);
    PortToGlobalPoint(topLeft);
    PortToGlobalPoint(bottomRight);
    fDragFrame = Rect{topLeft.v, topLeft.h, bottomRight.v, bottomRight.h};
}

namespace {

// The copied trees of a node list in display order, each master once.
template <typename Visit>
void WalkDraggedNodes(SNodeList* list, Visit visit)
{
    if (list == nullptr) return;
    // The flags sit on the nodes, not in the list, so marks left by another walk would make this
    // one skip nodes.
    list->ClearDuplicateFlags();
    for (ArrayIndexT i = 1; i <= static_cast<ArrayIndexT>(list->GetCount()); ++i) {
        TwistListNode* entry = list->GetNode(i);
        TwistWidgetIterator walk(entry, false, false);
        bool more = true;
        for (TwistListNode* node = nullptr; more && walk.NextVisible(node);) {
            // The mark is set on the master, so a node reached both directly and through an alias,
            // or from two entries of the list, is visited once.
            STreeNode* master = node->Alias() != nullptr ? node->Alias() : node;
            if (master->GetFlags() & kTreeNodeTakenFlag) continue;
            master->SetFlags(master->GetFlags() | kTreeNodeTakenFlag);
            more = visit(node, static_cast<TwistListNode*>(master));
        }
        // A visitor that returns false ends both loops, and the flags are still cleared below.
        if (!more) break;
    }
    list->ClearDuplicateFlags();
}

}  // namespace

void TwistWidget::DoQDInstructions()
{
    WalkDraggedNodes(fNodeList, [this](TwistListNode* node, TwistListNode* master) {
        SString name;
        UInt32 indent = 0, type = 0;
        master->GetInfo(name, indent, type);
        Rect text;
        // Name and position are taken from the master even when the walk reached it through an
        // alias, so the outline appears where the master is shown.
        GetTextRect(master, -1, indent, name, 20, text);
        Point topLeft = {text.top, text.left}, bottomRight = {text.bottom, text.right};
        LocalToPortPoint(topLeft);
        LocalToPortPoint(bottomRight);
        PortToGlobalPoint(topLeft);
        PortToGlobalPoint(bottomRight);
        Rect global = {topLeft.v, topLeft.h, bottomRight.v, bottomRight.h};
        sPicGraph.FrameRect(&global);
        (void)node;
        return true;
    });
}

bool TwistWidget::AddIconRgn(RgnHandle region)
{
    SInt32 icons = 0;
    SNodeList* list = fNodeList;
    if (list == nullptr) return false;
    list->ClearDuplicateFlags();
    // The limit is tested between entries of the list, not inside one: an entry begun at 49 icons
    // is still added with all its visible nodes.
    for (ArrayIndexT i = 1; i <= static_cast<ArrayIndexT>(list->GetCount()) && icons < kMaxDragIcons; ++i) {
        TwistWidgetIterator walk(list->GetNode(i), false, false);
        for (TwistListNode* node = nullptr; walk.NextVisible(node);) {
            auto* master = static_cast<TwistListNode*>(node->Alias() != nullptr ? node->Alias() : node);
            if (master->GetFlags() & kTreeNodeTakenFlag) continue;
            master->SetFlags(master->GetFlags() | kTreeNodeTakenFlag);
            SString name;
            UInt32 indent = 0, type = 0;
            master->GetInfo(name, indent, type);
            Rect text, icon;
            GetTextRect(master, -1, indent, name, 20, text);
            GetIconRect(text, icon);
            Point topLeft = {icon.top, icon.left}, bottomRight = {icon.bottom, icon.right};
            LocalToPortPoint(topLeft);
            LocalToPortPoint(bottomRight);
            PortToGlobalPoint(topLeft);
            PortToGlobalPoint(bottomRight);
            const Rect global = {topLeft.v, topLeft.h, bottomRight.v, bottomRight.h};
            RgnHandle one = NewRgn();
            RectRgn(one, &global);
            // The caller's region grows in place and stays the caller's. The small one is a
            // temporary and is disposed of each time round.
            UnionRgn(region, one, region);
            DisposeRgn(one);
            ++icons;
        }
    }
    list->ClearDuplicateFlags();
    return icons > 0;
}

// ---- drop receiver --------------------------------------------------------------------------

Boolean TwistWidget::DragIsAcceptable(DragReference drag)
{
    UInt16 count = 0;
    // A drag whose items cannot be counted, or that has none, is accepted here, but DoDragReceive
    // then returns without queuing anything.
    if (CountDragItems(drag, &count) != noErr || count == 0) return true;
    const UInt16 asked = std::min(count, kMaxItemsAsked);
    for (UInt16 i = 1; i <= asked; ++i) {
        ItemReference item = 0;
        // One suitable item is enough, so a mixed drag may come in with items this pane does not
        // take. DoDragReceive therefore tests each node again.
        if (GetDragItemReferenceNumber(drag, i, &item) == noErr && ItemIsAcceptable(drag, item)) return true;
    }
    return false;
}

Boolean TwistWidget::ItemIsAcceptable(DragReference drag, ItemReference item)
{
    // This comes first because it also does the edge scrolling. While the pane has just scrolled,
    // the row under the mouse is changing and the drop is refused.
    if (InScrollArea(drag)) return false;
    const UInt32 kind = GetDragSourceFlavor(drag, item);
    if (kind == 0) return false;
    // Files are taken over any row without asking ItemTypeIsAcceptable, which decides about nodes
    // alone.
    if (kind == kFileFlavorType) return true;
    return ItemTypeIsAcceptable(kind, GetRowTypeFromDragReference(drag));
}

UInt32 TwistWidget::GetDragSourceFlavor(DragReference drag, ItemReference item)
{
    // Node records name objects of this process only.
    if (DragIsFromThisApplication(drag))
        for (FlavorType flavor = kFirstNodeFlavor; flavor <= kLastNodeFlavor; ++flavor)
            if (FlavorOffered(drag, item, flavor)) return flavor - 'Flv0';
    if (FlavorOffered(drag, item, kFileFlavorType)) return kFileFlavorType;
    return 0;
}

UInt32 TwistWidget::GetRowTypeFromDragReference(DragReference drag)
{
    const SInt32 row = GetDragRow(drag);
    // Above and below the pane, GetDragRow is negative, and the row type is then 0, as for no
    // node.
    return row >= 0 ? NodeTypeOf(NodeAtRow(row)) : 0;
}

SInt32 TwistWidget::GetDragRow(DragReference drag)
{
    Point mouse = {0, 0}, pinned = {0, 0};
    GetDragMouse(drag, &mouse, &pinned);
    GlobalToPortPoint(mouse);
    PortToLocalPoint(mouse);
    // The mouse arrives in global coordinates and must pass through port and local before it can
    // become an image position, which counts from the top of the scrolled contents.
    const SInt32 v = LocalToImageV(mouse.v);
    SDimension16 frame;
    GetFrameSize(frame);
    const SInt32 top = mScrollPosition.v;
    // Scrolled to 100 with a frame 300 high, an image position of 90 gives -1 (above), 401 gives
    // -2 (below), and 250 is turned into a row. InsideDropArea tells the two negative values
    // apart.
    if (v < top) return -1;
    if (v > top + frame.height) return -2;
    return ImagePointToRow(SPoint32{mouse.h, v});
}

bool TwistWidget::InScrollArea(DragReference drag)
{
    Rect frame;
    if (!CalcLocalFrameRect(frame)) return false;
    Point mouse = {0, 0}, pinned = {0, 0};
    GetDragMouse(drag, &mouse, &pinned);
    const Point globalMouse = mouse;
    GlobalToPortPoint(mouse);
    PortToLocalPoint(mouse);
    const SInt32 v = mouse.v;
    if (v < frame.top || v > frame.bottom) return false;
    // With a frame from 0 to 200, positions 7 to 193 are the middle, and the six-pixel zones plus
    // their border lie outside it. Reaching the middle is what arms the edge scrolling.
    if (v > frame.top + kDragEdgeZone && v < frame.bottom - kDragEdgeZone) {
        SetBeenInside(true);
        return false;
    }
    // A drag that is merely crossing the edge on its way in must not scroll the pane.
    if (!HasBeenInside()) return false;
    // Where the mouse rests is compared on the screen: scrolling moves the
    // pane's local coordinates.
    const Point rest = globalMouse;
    const bool moved = rest.h != fScrollRestMouse.h || rest.v != fScrollRestMouse.v;
    fScrollRestMouse = rest;
    // The first call at a new place just notes the position; scrolling starts with a later call
    // that finds the mouse still there.
    if (moved) return false;
    // One step per tracking call while the mouse rests: the platform
    // delivers the next call itself, so no waiting loop holds the drag.
    const SInt32 step = (v <= frame.top + kDragEdgeZone ? -1 : 1) * (fRowHeight / 4);
    SPoint32 before;
    GetScrollPosition(before);
    ScrollPinnedImageBy(0, step, true);
    SPoint32 after;
    GetScrollPosition(after);
    // True means the pane really moved. At the end of the contents the pinned scroll changes
    // nothing, so the result is false and the rows lying in the edge zone can take the drop.
    return after.v != before.v;
}

void TwistWidget::HiliteDropArea(DragReference drag)
{
    Rect frame;
    if (!CalcLocalFrameRect(frame)) return;
    RgnHandle rgn = NewRgn();
    Point topLeft = {frame.top, frame.left}, bottomRight = {frame.bottom, frame.right};
    LocalToPortPoint(topLeft);
    LocalToPortPoint(bottomRight);
    // ShowDragHilite expects the region in the port's coordinates, so the conversion stops there
    // and does not go on to global.
    const Rect port = {topLeft.v, topLeft.h, bottomRight.v, bottomRight.h};
    RectRgn(rgn, &port);
    ShowDragHilite(drag, rgn, true);
    DisposeRgn(rgn);
    LDragAndDrop::HiliteDropArea(drag);
}

void TwistWidget::InsideDropArea(DragReference drag)
{
    // Scrolling at the edges happens where the platform asks for acceptance,
    // at every step.
    const SInt32 row = GetDragRow(drag);
    // The pane is redrawn when the row changes, not at each tracking call. Above the frame the
    // whole pane is hilited; below it nothing changes.
    if (row >= 0 && row != fDropHiliteRow) {
        fDropHiliteRow = row;
        Refresh();
    } else if (row == -1) {
        HiliteDropArea(drag);
    }
}

void TwistWidget::LeaveDropArea(DragReference drag)
{
    LDragAndDrop::LeaveDropArea(drag);
    if (fDropHiliteRow != kTwistNoDropRow) Refresh();
    fDropHiliteRow = kTwistNoDropRow;
}

void TwistWidget::DoDragReceive(DragReference drag)
{
    UInt16 count = 0;
    if (CountDragItems(drag, &count) != noErr || count == 0) return;
    // The row is found once, so all items of the drop share one target. On empty space the target
    // is null and the row type 0.
    const SInt32 row = GetDragRow(drag);
    TwistListNode* target = row >= 0 ? NodeAtRow(row) : nullptr;
    const UInt32 rowType = NodeTypeOf(target);
    bool queued = false;
    bool fromOtherWorkspace = false;
    for (UInt32 i = 1; i <= count; ++i) {
        ItemReference item = 0;
        if (GetDragItemReferenceNumber(drag, i, &item) != noErr) continue;
        Size size = 0;
        // The file flavor is tried first, and the continue below applies even if its data could
        // not be read, so an item offering both kinds is never taken as a node.
        if (FlavorOffered(drag, item, kFileFlavorType, &size)) {
            std::string data(static_cast<size_t>(std::max<Size>(size, 0)), '\0');
            Size read = size;
            std::string path;
            if (size > 0 && GetFlavorData(drag, item, kFileFlavorType, data.data(), &read, 0) == noErr &&
                read == size && ReadFileFlavorPath(data, path)) {
                DragInfoRec record;
                InitDragInfoRec(record);
                record.fKind = kFileFlavorType;
                // The path is stored before the size is read, so fNode becomes the position
                // counted from 1 that GetDropFilePath expects.
                fDropFiles.push_back(path);
                record.fNode = static_cast<UInt32>(fDropFiles.size());
                SetDropReceiver(record, this);
                SetDropTarget(record, target);
                QueueDrop(record);
                queued = true;
            }
            continue;
        }
        if (!DragIsFromThisApplication(drag)) continue;
        for (FlavorType flavor = kFirstNodeFlavor; flavor <= kLastNodeFlavor; ++flavor) {
            // A flavor of the wrong size is passed over and the search goes on. Once a flavor of
            // the right size is found, each way out is a break, so an item yields one record at
            // most.
            if (!FlavorOffered(drag, item, flavor, &size) || size != static_cast<Size>(sizeof(DragInfoRec)))
                continue;
            DragInfoRec record;
            Size read = size;
            if (GetFlavorData(drag, item, flavor, &record, &read, 0) != noErr || read != size) break;
            // The node must still be alive.
            if (GetDragNode(record) == nullptr) break;
            // Acceptance of the drag proved just one item suitable, so each node is held against
            // the row it was really dropped on.
            if (!ItemTypeIsAcceptable(flavor - 'Flv0', rowType)) break;
            record.fKind = flavor;
            SetDropReceiver(record, this);
            SetDropTarget(record, target);
            QueueDrop(record);
            queued = true;
            fromOtherWorkspace = GetDragWorkspace(record) != fWorkspace;
            break;
        }
    }
    // Drags within this workspace run when the dragging pane's drag ends;
    // files and other workspaces' nodes a moment later.
    if (queued && (fromOtherWorkspace || !DragIsFromThisApplication(drag) || CountNodeRecords() == 0)) {
        auto* delay = new TwistWidgetDelay(this, 1);
        delay->StartRepeating();
    }
}

SInt32 TwistWidget::CountNodeRecords() const
{
    SInt32 n = 0;
    if (fDropList == nullptr) return 0;
    for (ArrayIndexT i = 1; i <= static_cast<ArrayIndexT>(fDropList->GetCount()); ++i) {
        DragInfoRec record;
        if (fDropList->FetchItemAt(i, &record) && IsNodeFlavor(record.fKind)) ++n;
    }
    return n;
}

// ---- what the panes decide ------------------------------------------------------------------

bool TwistWidget::ItemTypeIsAcceptable(UInt32, UInt32) { return false; }

void TwistWidget::HandleDrop(DragInfoRec&, FAnalysisNode*, unsigned long&)
{
    AssertionFailed("false", __FILE__, __LINE__);
}

void TwistWidget::DropNodeOntoNode(FAnalysisNode*, FAnalysisNode*, UInt32&)
{
    AssertionFailed("false", __FILE__, __LINE__);
}

// ---- carrying out ---------------------------------------------------------------------------

void TwistWidget::CheckForDrops()
{
    if (fDropList == nullptr) return;
    StEventInterceptor restrict(1);
    const SInt32 n = static_cast<SInt32>(fDropList->GetCount());
    FWorkspace* workspace = fWorkspace;
    // The undo state is saved before the first record changes anything, and once for the whole
    // list, so a drop of ten items is undone in one step.
    if (n > 0 && workspace != nullptr && GeneralUndoOn(workspace)) {
        DragInfoRec first;
        fDropList->FetchItemAt(1, &first);
        CFStringRef undo = nullptr, redo = nullptr;
        if (n > 1) {
            undo = CopyDragUndoText("Undo Drag Items", "");
            redo = CopyDragUndoText("Redo Drag Items", "");
        } else if (first.fKind == kFileFlavorType) {
            const std::string name = DroppedFileUndoName(GetDropFilePath(first));
            undo = CopyDragUndoText("Undo Add ", name);
            redo = CopyDragUndoText("Redo Add ", name);
        } else if (IsNodeFlavor(first.fKind)) {
            undo = GetDragFlavorUndoName(first.fKind - 'Flv0');
            redo = GetDragFlavorRedoName(first.fKind - 'Flv0');
        } else {
            // A single pasted node ends up here, since its flavor is neither a file nor in the
            // node range.
            undo = CopyDragUndoText("Undo Drag Item", "");
            redo = CopyDragUndoText("Redo Drag Item", "");
        }
        workspace->SaveWorkspaceToHandle(false, false, undo, redo, false);
        // Whichever branch made the names, they are released here, so GetDragFlavorUndoName and
        // GetDragFlavorRedoName must return references that the caller owns. CFRelease does not
        // accept null, hence the tests.
        if (undo != nullptr) CFRelease(undo);
        if (redo != nullptr) CFRelease(redo);
    }

    bool sampleNoted = false;
    UInt32 sourceWorkspaceID = 0;
    std::string carrying;  // what the record being carried out drops, for a failure notice
    SInt32 index = 0;
    try {
        for (SInt32 i = 1; i <= n; ++i) {
            // The position is kept outside the try so that the handlers can count what remains: a
            // failure at record 2 of 5 reports 3 left out.
            index = i;
            carrying.clear();
            // Code run for an earlier record may have called ForgetDrops, which takes the list
            // away. The loop then ends quietly.
            if (fDropList == nullptr) break;
            DragInfoRec record;
            if (!fDropList->FetchItemAt(i, &record)) break;
            if (record.fKind == kPasteFlavor || IsNodeFlavor(record.fKind)) {
                TwistListNode* node = GetDragNode(record);
                if (node != nullptr) {
                    SString name;
                    node->GetName(name);
                    carrying = StdOfSString(name);
                }
                TwistWidget* receiver = GetDropReceiver(record);
                // A node or pane that went away since the drop is left out.
                if (node != nullptr && receiver != nullptr) {
                    // HandleDrop takes an unsigned long by reference while the global is a UInt32,
                    // so a local goes between. If HandleDrop throws, the global keeps its former
                    // value.
                    unsigned long flags = gDropControlFlags;
                    receiver->HandleDrop(record, GetDropTarget(record), flags);
                    gDropControlFlags = static_cast<UInt32>(flags);
                    sourceWorkspaceID = record.fWorkspace;
                    if (NodeTypeOf(node) == kSampleNodeType) sampleNoted = true;
                }
            } else if (record.fKind == kFileFlavorType && workspace != nullptr) {
                const std::string path = GetDropFilePath(record);
                carrying = UTF8ToMacRoman(path.substr(path.find_last_of('/') + 1));
                // The target's group is set before the file is added. A drop on empty space, or on
                // a target that has died, leaves the workspace's group unchanged.
                if (FAnalysisNode* target = GetDropTarget(record))
                    if (FGroup* group = target->ParentGroup()) workspace->SetGroup(group->GetID(), true);
                FSSpec spec{};
                if (!path.empty() && FSPathMakeFSSpec(path, &spec) == noErr) {
                    workspace->AddFSSpec(true, spec, nullptr);
                    sampleNoted = true;
                }
            }
            if (workspace != nullptr) workspace->FinishDragReceipt();
        }
    } catch (const LException& e) {
        // The remaining records of this drop are left out; the person learns
        // which item stopped it and why.
        ReportFailedDrop(carrying, e.GetErrorCode(), e.GetErrorString(), n - index);
    } catch (const std::bad_alloc&) {
        ReportFailedDrop(carrying, memFullErr, std::string(), n - index);
    } catch (const std::exception& e) {
        ReportFailedDrop(carrying, 0, e.what(), n - index);
    } catch (...) {
        ReportFailedDrop(carrying, 0, "an unexpected error", n - index);
    }
    // This runs once after the loop, and also after a failure, because samples may have come in
    // before the record that stopped it.
    if (sampleNoted && workspace != nullptr) workspace->AutoComp();
    // The source workspace is looked up again by its id, through a scratch record, because it may
    // have gone away while the drops were carried out.
    if (sourceWorkspaceID != 0) {
        DragInfoRec source;
        InitDragInfoRec(source);
        source.fWorkspace = sourceWorkspaceID;
        if (FWorkspace* from = GetDragWorkspace(source)) from->ReleaseNodeLists();
    }
    delete fDropList;
    fDropList = nullptr;
    fDropFiles.clear();
}

// ---- the clipboard --------------------------------------------------------------------------

void TwistWidget::CopyToScrap(bool withDescendants, bool withAncestors)
{
    UScrap::ClearData();
    const EventModifiers held = GetCurrentKeyModifiers();
    // Keys held during the command can add descendants or ancestors but never take away what the
    // caller asked for. The call must come before the loop, which fills the list it sets up in
    // gScrapNodeList.
    SNodeList::MakeNewScrapList(withDescendants || (held & optionKey) != 0,
                                withAncestors || (held & controlKey) != 0, fWorkspace);
    if (TwistListRootNode* tree = GetTree())
        for (TwistListNode* node = tree->FirstSelected(); node != nullptr; node = node->NextSelected(true))
            gScrapNodeList->AddNode(node);
    gScrapNodeList->CleanUpList();
    // Only a mark: the list never leaves this process.
    const UInt32 token = 1;
    UScrap::SetData(kNodeClipboardType, &token, sizeof token, true);
}

void TwistWidget::PasteFromScrap()
{
    if (gScrapNodeList == nullptr) return;
    SetDefaultDropControlFlags(gDropControlFlags, fWorkspace);
    // The bit is set after the defaults are filled in, which might otherwise overwrite it.
    SetBits(gDropControlFlags, kDropFromClipboard);
    ForgetDrops();

    std::vector<TwistListNode*> targets;
    if (TwistListRootNode* tree = GetTree())
        for (TwistListNode* node = tree->FirstSelected(); node != nullptr; node = node->NextSelected(true))
            targets.push_back(node);
    if (targets.empty()) return;
    // A single target is pasted onto without a question. A cancel leaves everything in the
    // workspace as it was.
    if (targets.size() > 1 && !ConfirmButtonNames(kPasteOntoSeveralQuestion, "Copy", "Cancel", 'Canc')) return;

    StEventInterceptor restrict(1);
    // Ids, not addresses: a drop may delete nodes the next target would use.
    std::vector<UInt32> targetIDs;
    for (TwistListNode* node : targets) targetIDs.push_back(SLiveObjects::IdOf(node, SLiveObjects::kNode));
    for (UInt32 id : targetIDs) {
        auto* target = static_cast<TwistListNode*>(SLiveObjects::Find(id, SLiveObjects::kNode));
        if (target == nullptr || gScrapNodeList == nullptr) continue;
        // Each target starts from an empty queue, so records meant for the previous one cannot be
        // carried out twice.
        ForgetDrops();
        for (ArrayIndexT i = 1; i <= static_cast<ArrayIndexT>(gScrapNodeList->GetCount()); ++i) {
            TwistListNode* node = gScrapNodeList->GetNode(i);
            // Each node is tested against each target, so one paste may give different nodes to
            // different targets.
            if (node == nullptr || !target->AcceptAsChild(node)) continue;
            DragInfoRec record;
            InitDragInfoRec(record);
            record.fKind = kPasteFlavor;
            SetDragWorkspace(record, gScrapNodeList->GetWorkspace());
            SetDragNode(record, node);
            SetDropReceiver(record, this);
            SetDropTarget(record, target);
            QueueDrop(record);
        }
        // The queue is carried out before the next target is looked up, so that lookup already
        // sees nodes deleted here. With general undo on, three targets that each accept something
        // save three undo states. A target that accepted nothing has no list, and the call returns
        // at once.
        CheckForDrops();
    }
}
