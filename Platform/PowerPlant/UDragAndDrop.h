#pragma once
// The Drag Manager's calls over a drag record of our own, the framework's
// drag task (LDragTask) and drop areas (LDropArea, LDragAndDrop). A drag
// within the program carries its items as they are, addresses included;
// Qt carries it to other windows and programs. Flavours of a drag that
// arrives from another process are refused, except plain text ('TEXT').
#include "Platform/Framework/UServices.h"
#include "Platform/Geometry/QDRegion.h"
#include "Platform/PowerPlant/PP_Types.h"

#include <string>
#include <vector>

struct OpaqueDragRef;
typedef OpaqueDragRef* DragRef;
typedef DragRef DragReference;
typedef UInt32 ItemReference;
typedef OSType FlavorType;
typedef UInt32 FlavorFlags;
typedef UInt32 DragAttributes;
typedef struct OpaqueWindowPtr* WindowPtr;  // the window a drop area lives on (an LWindow)

enum : FlavorFlags {
    flavorSenderOnly = 0x0001,
    flavorSenderTranslated = 0x0002,
    flavorNotSaved = 0x0004,
    flavorSystemTranslated = 0x0100,
};

enum : DragAttributes {
    kDragHasLeftSenderWindow = 1u << 0,
    kDragInsideSenderApplication = 1u << 1,
    kDragInsideSenderWindow = 1u << 2,
};

enum : OSErr {
    badDragRefErr = -1850,
    badDragItemErr = -1851,
    badDragFlavorErr = -1852,
    duplicateFlavorErr = -1853,
    cantGetFlavorErr = -1854,
    duplicateHandlerErr = -1855,
    dragNotAcceptedErr = -1857,
};

WindowPtr WindowPtrOf(class LWindow* inWindow);
class LWindow* LWindowOf(WindowPtr inWindow);

OSErr NewDrag(DragRef* outDrag);
OSErr DisposeDrag(DragRef inDrag);
// Adds a flavour to an item (the item is made on its first flavour).
OSErr AddDragItemFlavor(DragRef inDrag, ItemReference inItem, FlavorType inType, const void* inData,
                        Size inDataSize, FlavorFlags inFlags);
OSErr SetDragItemFlavorData(DragRef inDrag, ItemReference inItem, FlavorType inType, const void* inData,
                            Size inDataSize, UInt32 inDataOffset);
OSErr CountDragItems(DragRef inDrag, UInt16* outCount);
// inIndex counts from 1.
OSErr GetDragItemReferenceNumber(DragRef inDrag, UInt16 inIndex, ItemReference* outItem);
OSErr CountDragItemFlavors(DragRef inDrag, ItemReference inItem, UInt16* outCount);
OSErr GetFlavorType(DragRef inDrag, ItemReference inItem, UInt16 inIndex, FlavorType* outType);
OSErr GetFlavorFlags(DragRef inDrag, ItemReference inItem, FlavorType inType, FlavorFlags* outFlags);
OSErr GetFlavorDataSize(DragRef inDrag, ItemReference inItem, FlavorType inType, Size* outSize);
// Copies at most *ioSize bytes from inOffset; *ioSize becomes the count copied.
OSErr GetFlavorData(DragRef inDrag, ItemReference inItem, FlavorType inType, void* outData, Size* ioSize,
                    UInt32 inOffset);
OSErr SetDragItemBounds(DragRef inDrag, ItemReference inItem, const Rect* inBounds);
OSErr GetDragItemBounds(DragRef inDrag, ItemReference inItem, Rect* outBounds);
OSErr GetDragAttributes(DragRef inDrag, DragAttributes* outFlags);
OSErr GetDragModifiers(DragRef inDrag, SInt16* outModifiers, SInt16* outMouseDownModifiers,
                       SInt16* outMouseUpModifiers);
OSErr GetDragMouse(DragRef inDrag, Point* outMouse, Point* outGlobalPinnedMouse);
OSErr GetDragOrigin(DragRef inDrag, Point* outGlobalInitialMouse);
// The drop area's hilite (the region in the window's port coordinates).
OSErr ShowDragHilite(DragRef inDrag, RgnHandle inHiliteFrame, Boolean inInside);
OSErr HideDragHilite(DragRef inDrag);
// Runs the drag from the mouse-down event; the outline is in global
// coordinates. userCanceledErr when nothing accepted it.
OSErr TrackDrag(DragRef inDrag, const EventRecord* inEvent, RgnHandle inDragRgn);

// The rectangles of the drag's outline while it is tracked (global; the
// image the person sees).
void GetDragImageRects(DragRef inDrag, std::vector<Rect>& outRects);

// How a drag is carried: the Qt drag (in the program and to others), or in
// tests a double that drops at a point it chooses (through DeliverDrop).
class IDragTracker {
public:
    virtual ~IDragTracker() = default;
    virtual OSErr Track(DragRef inDrag, const EventRecord& inEvent) = 0;
};
using DragTrackerService = ServiceSlot<IDragTracker>;

// The drop areas' protocol at a global point, as the tracker calls it: the
// area under the point (of the front-most window there) is entered, shown
// the drag, and receives it when it accepts. noErr when received,
// dragNotAcceptedErr otherwise.
OSErr DeliverDrop(DragRef inDrag, Point inGlobalWhere);
// A drag over an area without a drop (enter, inside, leave), for the
// hilite; answers whether the area there accepts it.
Boolean DeliverDragOver(DragRef inDrag, Point inGlobalWhere);

// The carried form of a drag: what leaves this process through Qt. Each
// flavour of each item becomes one entry; the origin mark names the process
// that made it, so that the receiver can tell its own drags from others'.
struct SCarriedFlavor {
    ItemReference item;
    FlavorType type;
    FlavorFlags flags;
    std::string data;
};
struct SCarriedDrag {
    std::string originMark;  // empty when it came from a program of another kind
    UInt64 dragSerial = 0;   // the live drag it stands for, in its own process
    std::vector<SCarriedFlavor> flavors;
    std::string plainTextUTF8;  // the text other programs see
    std::vector<std::string> localFilePaths;  // a file manager's local file: URLs, as paths
};

// The file flavour 'hfs ': the file type (4 bytes), the creator (4), the
// Finder flags (2), then the file's UTF-8 path.
constexpr FlavorType kFileFlavorType = 'hfs ';
std::string MakeFileFlavorData(const std::string& inUTF8Path);
// The path of file flavour data; false when they hold none.
Boolean ReadFileFlavorPath(const std::string& inData, std::string& outUTF8Path);
// The local paths of a text/uri-list ("file:" URLs of this host only,
// percent-escapes decoded; comments, other schemes and remote hosts left out).
std::vector<std::string> LocalPathsOfURIList(const std::string& inURIList);
// Flattens a live drag (flavours flagged sender-only stay behind).
void CarryDrag(DragRef inDrag, SCarriedDrag& outCarried);
// The drag a carried form stands for: this process's own live drag when the
// mark is ours, else a new drag holding only what a stranger may give: one
// file item ('hfs ') per local file path, else plain text; the caller
// disposes of a new one (outIsNew).
DragRef ReceiveCarriedDrag(const SCarriedDrag& inCarried, Boolean& outIsNew);

// --- the framework's classes -------------------------------------------------------------

// A drag started from a mouse-down: subclasses add their items and the
// outline, then DoDrag tracks it.
class LDragTask {
public:
    explicit LDragTask(const EventRecord& inEventRecord);
    // One item with one flavour over inItemRect (local to the port).
    LDragTask(const EventRecord& inEventRecord, const Rect& inItemRect, ItemReference inItemRef,
              FlavorType inFlavor, const void* inDataPtr, Size inDataSize, FlavorFlags inFlags);
    virtual ~LDragTask();
    LDragTask(const LDragTask&) = delete;
    LDragTask& operator=(const LDragTask&) = delete;

    // AddFlavors, MakeDragRegion, then tracking; the tracker's result.
    virtual OSErr DoDrag();
    DragReference GetDragReference() const { return mDragRef; }
    RgnHandle GetDragRegion() const { return mDragRegion; }
    const EventRecord& GetEventRecord() const { return mEventRecord; }
    // Whether the drop landed in the trash (never on this platform).
    Boolean DropLocationIsFinderTrash() const { return false; }

protected:
    virtual void AddFlavors(DragReference inDragRef);
    virtual void MakeDragRegion(DragReference inDragRef, RgnHandle inDragRegion);
    // Adds the outline of inItemRect (global) to the drag region and sets the
    // item's bounds.
    virtual void AddRectDragItem(ItemReference inItemRef, const Rect& inItemRect);

    EventRecord mEventRecord;
    DragReference mDragRef = nullptr;
    RgnHandle mDragRegion = nullptr;

private:
    Rect mItemRect = {0, 0, 0, 0};
    ItemReference mItemRef = 0;
    FlavorType mFlavor = 0;
    std::string mData;
    FlavorFlags mFlags = 0;
    Boolean mHasOneItem = false;
};

// A drop area on a window. The defaults accept a drag whose every item is
// acceptable, hilite the area's frame and receive each item in turn.
class LDropArea {
public:
    explicit LDropArea(WindowPtr inMacWindow);
    virtual ~LDropArea();
    LDropArea(const LDropArea&) = delete;
    LDropArea& operator=(const LDropArea&) = delete;

    WindowPtr GetMacWindow() const { return mMacWindow; }
    virtual Boolean PointInDropArea(Point inGlobalPt) = 0;
    virtual Boolean DragIsAcceptable(DragReference inDragRef);
    virtual Boolean ItemIsAcceptable(DragReference inDragRef, ItemReference inItemRef);
    virtual void EnterDropArea(DragReference inDragRef, Boolean inDragHasLeftSender);
    virtual void LeaveDropArea(DragReference inDragRef);
    virtual void InsideDropArea(DragReference inDragRef);
    virtual void HiliteDropArea(DragReference inDragRef);
    virtual void UnhiliteDropArea(DragReference inDragRef);
    virtual void DoDragReceive(DragReference inDragRef);
    virtual void ReceiveDragItem(DragReference inDragRef, DragAttributes inDragAttrs,
                                 ItemReference inItemRef, Rect& inItemBounds);
    Boolean IsHilited() const { return mIsHilited; }
    Boolean CanAcceptCurrentDrag() const { return mCanAcceptCurrentDrag; }

    // Every live drop area, for the tracker.
    static const std::vector<LDropArea*>& DropAreas();

protected:
    WindowPtr mMacWindow;
    Boolean mCanAcceptCurrentDrag = false;
    Boolean mIsHilited = false;

    friend OSErr DeliverDrop(DragRef, Point);
    friend Boolean DeliverDragOver(DragRef, Point);
};

// A drop area that is a pane: the pane's frame is the area and its hilite.
class LDragAndDrop : public LDropArea {
public:
    LDragAndDrop(WindowPtr inMacWindow, class LPane* inPane);
    ~LDragAndDrop() override;
    class LPane* GetDropPane() const { return mPane; }
    Boolean PointInDropArea(Point inGlobalPt) override;
    // The pane draws its drag hilite (a frame inside it) until unhilited.
    void HiliteDropArea(DragReference inDragRef) override;
    void UnhiliteDropArea(DragReference inDragRef) override;

protected:
    class LPane* mPane;
};

// Whether a drop area's pane shows the drag hilite now (its drawing adds it).
Boolean PaneShowsDragHilite(const class LPane* inPane);

// Whether the drag is inside the window it started from.
Boolean CheckIfViewIsAlsoSender(DragReference inDragRef);
