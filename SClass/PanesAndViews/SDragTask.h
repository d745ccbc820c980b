#pragma once
// Drags between the application's own panes: the record each dragged item
// carries, the registry that names live objects in it, the interface of a
// pane that starts drags, and the drag task that asks it for its flavours
// and outline.
#include "Platform/PowerPlant/UDragAndDrop.h"
#include "Platform/QuickDraw/Quickdraw.h"

class FWorkspace;
class TwistListNode;

// The 40-byte record of every drag flavour of the application's own objects.
// The workspace, sender and node words are ids of live objects (see
// SLiveObjects), never addresses: an object that died since, or a record
// from another process, resolves to nothing.
struct DragInfoRec {
    UInt32 fKind;         // 0: the flavour it travels under
    UInt32 fWorkspace;    // 1: the workspace's id, 0 none
    UInt32 fSender;       // 2: the id of the pane, view or editor that started the drag
    UInt32 fNode;         // 3: the dragged node's id (a drawing object: its drag token)
    UInt32 fTargetID;     // 4-7: unused by the kinds the toolkit makes (a drawing
    SInt32 fReserved;     //   grid's receiver keeps its target, row and column here)
    SInt32 fRow;
    SInt32 fColumn;
    SInt32 fModifiers;    // 8: Control 4096, Option 2048, Shift 512, summed
    SInt32 fIndex;        // 9: the dragged record's row in the sender's list
};
static_assert(sizeof(DragInfoRec) == 40);
void InitDragInfoRec(DragInfoRec& record);

// Live objects by 32-bit id, for drag records (main thread only). An id is
// given on first use and never reused; an object forgets its id when it dies.
class SLiveObjects {
public:
    enum Kind : UInt32 { kWorkspace = 1, kSender = 2, kNode = 3 };
    // The object's id, registered under kind when new; 0 for null.
    static UInt32 IdOf(const void* object, Kind kind);
    // The object of that id and kind, or null (unknown, gone, other kind).
    static void* Find(UInt32 id, Kind kind);
    static void Forget(const void* object);
    static size_t Count();
};

void SetDragWorkspace(DragInfoRec& record, FWorkspace* workspace);
FWorkspace* GetDragWorkspace(const DragInfoRec& record);
void SetDragSender(DragInfoRec& record, const void* sender);
void* GetDragSender(const DragInfoRec& record);
void SetDragNode(DragInfoRec& record, TwistListNode* node);
TwistListNode* GetDragNode(const DragInfoRec& record);

// Whether the drag began in this process (records of another's are refused).
Boolean DragIsFromThisApplication(DragReference inDragRef);
// The node record of a dragged population ('Flv3') or sample ('Flv2'), in
// that order; false when the item offers neither at the record's size.
bool ReadNodeDragRecord(DragReference inDragRef, ItemReference inItem, DragInfoRec& outRecord);

// Not used by the panes that exist; kept for the interface's shape.
struct ListItemData {
    SInt32 fRow = -1;
};

// A pane that starts drags. It forgets its sender id when it dies.
class SAbstractDragItem {
public:
    SAbstractDragItem() = default;
    virtual ~SAbstractDragItem();
    SAbstractDragItem(const SAbstractDragItem&) = delete;
    SAbstractDragItem& operator=(const SAbstractDragItem&) = delete;

    virtual void SetLocalFrame() = 0;
    // Draws the drag outline into the region being recorded.
    virtual void DoQDInstructions() = 0;
    virtual bool AddIconRgn(RgnHandle iconRgn) = 0;
    virtual void FillListItemData(ListItemData& data) = 0;
    virtual FlavorType GetCustomFlavor() = 0;
    virtual void AddSelectionToDrag(DragReference drag) = 0;
    virtual void BuildSelectionList() {}
    virtual void DisposeSelectionList() {}
};

class SDragTask : public LDragTask {
public:
    SDragTask(const EventRecord& inEvent, SAbstractDragItem* inItem);
    SAbstractDragItem* GetItem() const { return fItem; }

protected:
    void AddFlavors(DragReference inDragRef) override;
    void MakeDragRegion(DragReference inDragRef, RgnHandle inDragRegion) override;

    SAbstractDragItem* fItem;  // not owned
};
