/*
 * Lets drag records name workspaces, senders and nodes by number, and runs the drag that carries
 * them. Setters register an object and store its id; getters turn the id back into a pointer, or
 * null once the object has been forgotten. This holds only if objects call Forget before they die,
 * as drag items do in their destructor. The drag task has its item build a selection, add its
 * flavours and draw an outline, then dispose of the selection.
 */
#include "SClass/PanesAndViews/SDragTask.h"

#include "SClass/Utilities/SPicGraphics.h"

#include <cstring>
#include <unordered_map>

namespace {

struct LiveObjectEntry {
    const void* object;
    SLiveObjects::Kind kind;
};

// The two maps mirror each other: each id in byId has its object in byObject, so entries are added
// and removed in both together. Ids start at 1 because 0 means no object.
struct LiveObjectTables {
    std::unordered_map<UInt32, LiveObjectEntry> byId;
    std::unordered_map<const void*, UInt32> byObject;
    UInt32 next = 1;
};

LiveObjectTables& LiveObjectTable()
{
    static LiveObjectTables tables;
    return tables;
}

}  // namespace

void InitDragInfoRec(DragInfoRec& record)
{
    // Zeroed id words resolve to null, and a fully zeroed record can be compared bytewise.
    std::memset(&record, 0, sizeof record);
}

UInt32 SLiveObjects::IdOf(const void* object, Kind kind)
{
    if (object == nullptr)
        return 0;
    LiveObjectTables& t = LiveObjectTable();
    auto it = t.byObject.find(object);
    if (it != t.byObject.end()) {
        // The same address under another kind: a new object where an old
        // one lived, or one object in two roles; the latest role wins.
        LiveObjectEntry& entry = t.byId[it->second];
        if (entry.kind == kind)
            return it->second;
        // The id is read through the iterator, so byId must be erased first. If an object holds id
        // 5 as a sender and is asked for as a node, 5 stops resolving and the object gets the next
        // number.
        t.byId.erase(it->second);
        t.byObject.erase(it);
    }
    UInt32 id = t.next++;
    // After 4294967295 the counter wraps to 0, which is skipped.
    if (t.next == 0)
        t.next = 1;
    t.byId[id] = LiveObjectEntry{object, kind};
    t.byObject[object] = id;
    return id;
}

// The kind test is what makes the casts in the typed getters valid: a sender's id placed in the
// node word gives null, not a pointer of the wrong type.
void* SLiveObjects::Find(UInt32 id, Kind kind)
{
    LiveObjectTables& t = LiveObjectTable();
    auto it = t.byId.find(id);
    if (it == t.byId.end() || it->second.kind != kind)
        return nullptr;
    return const_cast<void*>(it->second.object);
}

void SLiveObjects::Forget(const void* object)
{
    LiveObjectTables& t = LiveObjectTable();
    auto it = t.byObject.find(object);
    if (it == t.byObject.end())
        return;
    t.byId.erase(it->second);
    t.byObject.erase(it);
}

size_t SLiveObjects::Count()
{
    return LiveObjectTable().byId.size();
}

void SetDragWorkspace(DragInfoRec& record, FWorkspace* workspace)
{
    record.fWorkspace = SLiveObjects::IdOf(workspace, SLiveObjects::kWorkspace);
}

FWorkspace* GetDragWorkspace(const DragInfoRec& record)
{
    return static_cast<FWorkspace*>(SLiveObjects::Find(record.fWorkspace, SLiveObjects::kWorkspace));
}

void SetDragSender(DragInfoRec& record, const void* sender)
{
    record.fSender = SLiveObjects::IdOf(sender, SLiveObjects::kSender);
}

// The result is untyped, so the caller must cast it to the same pointer type that was passed to
// SetDragSender.
void* GetDragSender(const DragInfoRec& record)
{
    return SLiveObjects::Find(record.fSender, SLiveObjects::kSender);
}

void SetDragNode(DragInfoRec& record, TwistListNode* node)
{
    record.fNode = SLiveObjects::IdOf(node, SLiveObjects::kNode);
}

TwistListNode* GetDragNode(const DragInfoRec& record)
{
    return static_cast<TwistListNode*>(SLiveObjects::Find(record.fNode, SLiveObjects::kNode));
}

Boolean DragIsFromThisApplication(DragReference inDragRef)
{
    DragAttributes attributes = 0;
    return GetDragAttributes(inDragRef, &attributes) == noErr &&
           (attributes & kDragInsideSenderApplication) != 0;
}

// The size is tested before the read and again after it, since GetFlavorData writes back the
// actual count. On false, outRecord may already have been written to.
bool ReadNodeDragRecord(DragReference inDragRef, ItemReference inItem, DragInfoRec& outRecord)
{
    for (FlavorType flavor : {FlavorType('Flv3'), FlavorType('Flv2')}) {
        Size size = 0;
        if (GetFlavorDataSize(inDragRef, inItem, flavor, &size) != noErr || size != Size(sizeof outRecord)) continue;
        size = sizeof outRecord;
        if (GetFlavorData(inDragRef, inItem, flavor, &outRecord, &size, 0) == noErr && size == Size(sizeof outRecord))
            return true;
    }
    return false;
}

// ---- drag items and the drag task ---------------------------------------------------------

SAbstractDragItem::~SAbstractDragItem()
{
    // Entries are keyed by address, so a sender must be registered through its SAbstractDragItem
    // pointer; in a class with several bases another base's pointer can differ. An item that was
    // never registered is simply not found.
    SLiveObjects::Forget(this);
}

SDragTask::SDragTask(const EventRecord& inEvent, SAbstractDragItem* inItem)
    : LDragTask(inEvent), fItem(inItem)
{
}

void SDragTask::AddFlavors(DragReference inDragRef)
{
    if (fItem == nullptr)
        return;
    fItem->BuildSelectionList();
    fItem->AddSelectionToDrag(inDragRef);
}

// The item draws its outline into a region; the drag shows that region's
// 1-pixel edge (and the icon region's, when the item has one).
void SDragTask::MakeDragRegion(DragReference inDragRef, RgnHandle inDragRegion)
{
    UInt16 items = 0;
    if (fItem == nullptr || CountDragItems(inDragRef, &items) != noErr || items == 0)
        return;
    RgnHandle outline = NewRgn();
    // Between OpenRgn and CloseRgn the item's drawing is collected into the region instead of
    // being painted.
    sPicGraph.OpenRgn();
    fItem->SetLocalFrame();
    fItem->DoQDInstructions();
    sPicGraph.CloseRgn(outline);

    // Subtracts a copy shrunk by one pixel on each side: a 10 by 10 square loses its inner 8 by 8
    // and leaves a ring of 36 pixels.
    auto edgeOf = [](RgnHandle rgn) {
        RgnHandle inner = NewRgn();
        CopyRgn(rgn, inner);
        InsetRgn(inner, 1, 1);
        DiffRgn(rgn, inner, rgn);
        DisposeRgn(inner);
    };
    edgeOf(outline);
    RgnHandle icon = NewRgn();
    // The icon's edge is taken before the union, so its outline stays whole where it overlaps the
    // item's.
    if (fItem->AddIconRgn(icon)) {
        edgeOf(icon);
        UnionRgn(outline, icon, outline);
    }
    DisposeRgn(icon);
    UnionRgn(inDragRegion, outline, inDragRegion);
    Rect bounds;
    GetRegionBounds(outline, &bounds);
    // Drag items are numbered from 1; the first one gets the bounds of the complete outline.
    ItemReference first = 0;
    if (GetDragItemReferenceNumber(inDragRef, 1, &first) == noErr)
        SetDragItemBounds(inDragRef, first, &bounds);
    DisposeRgn(outline);
    fItem->DisposeSelectionList();
}
