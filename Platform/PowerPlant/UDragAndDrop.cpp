/*
 * Carries drags from a sender to the drop areas, within the program or from another process.
 * LDragTask fills a drag with items and flavours, and TrackDrag hands it to the tracker service.
 * DeliverDragOver and DeliverDrop turn mouse positions into enter, inside, leave and receive calls
 * on the area under the mouse, remembered in sCurrentArea. Drags are checked against a list of
 * live ones before use. CarryDrag and ReceiveCarriedDrag convert a drag to and from a form that
 * can travel outside, and the last part reads file paths from flavours and URI lists.
 */
#include "Platform/PowerPlant/UDragAndDrop.h"

#include "Platform/Framework/UEventPump.h"
#include "Platform/Geometry/QDGeometry.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UQtServices.h"
#include "Platform/Toolbox/MacErrors.h"
#include "Platform/Toolbox/TextUtils.h"
#include "Platform/QuickDraw/Quickdraw.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <unordered_map>

#include <unistd.h>

namespace {

// One form of an item's data. An item holds at most one flavour of a type, as AddDragItemFlavor
// refuses a second.
struct DragFlavor {
    FlavorType type;
    FlavorFlags flags;
    std::string data;
};

struct DragItem {
    ItemReference ref;
    Rect bounds = {0, 0, 0, 0};
    std::vector<DragFlavor> flavors;
};

}  // namespace

// What a DragRef points to, made by NewDrag and deleted by DisposeDrag. Items are appended and not
// removed, so the positions kept in itemAt stay right; code that removes or reorders items must
// rebuild that map.
struct OpaqueDragRef {
    UInt64 serial = 0;
    std::vector<DragItem> items;
    // Where each item stands in items: a drag of every sample of a large
    // workspace is looked up item by item.
    std::unordered_map<ItemReference, size_t> itemAt;
    DragAttributes attributes = 0;
    // The modifiers of the event that began the drag; TrackDrag sets them once.
    EventModifiers modifiers = 0;
    Point origin = {0, 0};
    Point mouse = {0, 0};
    LWindow* senderWindow = nullptr;
    Boolean foreign = false;  // made from another process's data
    Boolean hilited = false;
    std::vector<Rect> image;  // the outline being dragged, global
};

namespace {

// Identifies a drag when its carried form comes back to this process, where a pointer would not
// do.
UInt64 sNextDragSerial = 1;

std::vector<DragRef>& LiveDrags()
{
    static std::vector<DragRef> drags;
    return drags;
}

// Looks the pointer up without following it, so a drag already disposed of gives false instead of
// a read of freed memory.
bool IsLive(DragRef inDrag)
{
    auto& live = LiveDrags();
    return inDrag != nullptr && std::find(live.begin(), live.end(), inDrag) != live.end();
}

// The pointer holds only until the next new item, which may move the whole vector. Null means a
// dead drag or an unknown item; callers ask IsLive to tell which.
DragItem* FindItem(DragRef inDrag, ItemReference inItem)
{
    if (!IsLive(inDrag)) return nullptr;
    const auto at = inDrag->itemAt.find(inItem);
    return at != inDrag->itemAt.end() ? &inDrag->items[at->second] : nullptr;
}

// Null can mean a dead drag, an unknown item or a missing flavour. Callers test in that order to
// choose their error code.
DragFlavor* FindFlavor(DragRef inDrag, ItemReference inItem, FlavorType inType)
{
    DragItem* item = FindItem(inDrag, inItem);
    if (item == nullptr) return nullptr;
    for (DragFlavor& f : item->flavors)
        if (f.type == inType) return &f;
    return nullptr;
}

LWindow* WindowAt(Point inGlobal) { return LWindow::FindWindowAtGlobal(inGlobal); }

// The drop area under a global point: areas of the front-most window there.
LDropArea* AreaAt(Point inGlobal)
{
    LWindow* window = WindowAt(inGlobal);
    if (window == nullptr) return nullptr;
    // Where areas of one window overlap, the one registered first wins.
    for (LDropArea* area : LDropArea::DropAreas())
        if (LWindowOf(area->GetMacWindow()) == window && area->PointInDropArea(inGlobal)) return area;
    return nullptr;
}

// Records the mouse and whether it is over the window the drag began in. kDragHasLeftSenderWindow
// stays set once the mouse has been outside, even after it returns, while kDragInsideSenderWindow
// follows each move.
void UpdateAttributes(DragRef inDrag, Point inGlobal)
{
    inDrag->mouse = inGlobal;
    // A drag from another process has no sender window here, so its attributes stay 0.
    if (inDrag->foreign) return;
    LWindow* window = WindowAt(inGlobal);
    // The null test matters for a drag begun outside the program's windows: two nulls would
    // otherwise compare as being inside the sender.
    if (window == inDrag->senderWindow && window != nullptr) inDrag->attributes |= kDragInsideSenderWindow;
    else {
        inDrag->attributes &= ~kDragInsideSenderWindow;
        inDrag->attributes |= kDragHasLeftSenderWindow;
    }
}

// Not owned. An area that is destroyed clears it, so the next step does not call a deleted object.
LDropArea* sCurrentArea = nullptr;  // the area the drag is over

}  // namespace

WindowPtr WindowPtrOf(LWindow* inWindow) { return reinterpret_cast<WindowPtr>(inWindow); }

// The pointer is trusted only when it is found in the window list, so a window already closed
// gives null.
LWindow* LWindowOf(WindowPtr inWindow)
{
    auto* window = reinterpret_cast<LWindow*>(inWindow);
    for (LWindow* w : LWindow::WindowList())
        if (w == window) return w;
    return nullptr;
}

// --- Drag Manager -----------------------------------------------------------------------

OSErr NewDrag(DragRef* outDrag)
{
    if (outDrag == nullptr) return paramErr;
    auto* drag = new OpaqueDragRef;
    // The caller owns the drag and ends it with DisposeDrag. It counts as the program's own until
    // ReceiveCarriedDrag marks it otherwise.
    drag->serial = sNextDragSerial++;
    drag->attributes = kDragInsideSenderApplication;
    LiveDrags().push_back(drag);
    *outDrag = drag;
    return noErr;
}

OSErr DisposeDrag(DragRef inDrag)
{
    if (!IsLive(inDrag)) return badDragRefErr;
    auto& live = LiveDrags();
    // Off the list before the delete, so later calls with this reference answer badDragRefErr.
    live.erase(std::remove(live.begin(), live.end(), inDrag), live.end());
    for (LDropArea* area : LDropArea::DropAreas())
        if (area == sCurrentArea) sCurrentArea = nullptr;
    delete inDrag;
    return noErr;
}

// Adds a flavour with a copy of the data, making the item when its reference is new. Items keep
// the order in which they first appeared, which is also their numbering. Empty data is allowed,
// even with a null pointer: the flavour then exists with size 0.
OSErr AddDragItemFlavor(DragRef inDrag, ItemReference inItem, FlavorType inType, const void* inData,
                        Size inDataSize, FlavorFlags inFlags)
{
    if (!IsLive(inDrag)) return badDragRefErr;
    if (inDataSize < 0 || (inDataSize > 0 && inData == nullptr)) return paramErr;
    if (FindFlavor(inDrag, inItem, inType) != nullptr) return duplicateFlavorErr;
    DragItem* item = FindItem(inDrag, inItem);
    if (item == nullptr) {
        // The size before the push is the index the new item will get: with three items present,
        // it is 3.
        inDrag->itemAt.emplace(inItem, inDrag->items.size());
        inDrag->items.push_back(DragItem{inItem, {0, 0, 0, 0}, {}});
        item = &inDrag->items.back();
    }
    DragFlavor f{inType, inFlags, std::string()};
    if (inDataSize > 0) f.data.assign(static_cast<const char*>(inData), static_cast<size_t>(inDataSize));
    item->flavors.push_back(std::move(f));
    return noErr;
}

// Overwrites part of an existing flavour, growing it as needed but not shrinking it. A new flavour
// must come from AddDragItemFlavor first.
OSErr SetDragItemFlavorData(DragRef inDrag, ItemReference inItem, FlavorType inType, const void* inData,
                            Size inDataSize, UInt32 inDataOffset)
{
    if (!IsLive(inDrag)) return badDragRefErr;
    DragFlavor* f = FindFlavor(inDrag, inItem, inType);
    if (f == nullptr) return FindItem(inDrag, inItem) ? badDragFlavorErr : badDragItemErr;
    if (inDataSize < 0 || (inDataSize > 0 && inData == nullptr)) return paramErr;
    // With 4 bytes held, 3 bytes written at offset 6 give an end of 9: the data grows to 9 and
    // bytes 4 and 5 are zero.
    size_t end = static_cast<size_t>(inDataOffset) + static_cast<size_t>(inDataSize);
    if (f->data.size() < end) f->data.resize(end);
    if (inDataSize > 0) std::memcpy(&f->data[inDataOffset], inData, static_cast<size_t>(inDataSize));
    return noErr;
}

OSErr CountDragItems(DragRef inDrag, UInt16* outCount)
{
    if (!IsLive(inDrag)) return badDragRefErr;
    // Items are numbered in 16 bits: a drag of more shows its first 65,535
    // rather than the count wrapped round.
    if (outCount) *outCount = static_cast<UInt16>(std::min<size_t>(inDrag->items.size(), 0xFFFF));
    return noErr;
}

OSErr GetDragItemReferenceNumber(DragRef inDrag, UInt16 inIndex, ItemReference* outItem)
{
    if (!IsLive(inDrag)) return badDragRefErr;
    // Indexes count from 1, so 0 is refused and the last valid index equals the number of items.
    if (inIndex < 1 || inIndex > inDrag->items.size()) return badDragItemErr;
    if (outItem) *outItem = inDrag->items[inIndex - 1u].ref;
    return noErr;
}

OSErr CountDragItemFlavors(DragRef inDrag, ItemReference inItem, UInt16* outCount)
{
    DragItem* item = FindItem(inDrag, inItem);
    // The search gives null for a dead drag as well as a missing item, so IsLive decides which
    // error to return.
    if (item == nullptr) return IsLive(inDrag) ? badDragItemErr : badDragRefErr;
    if (outCount) *outCount = static_cast<UInt16>(item->flavors.size());
    return noErr;
}

OSErr GetFlavorType(DragRef inDrag, ItemReference inItem, UInt16 inIndex, FlavorType* outType)
{
    DragItem* item = FindItem(inDrag, inItem);
    if (item == nullptr) return IsLive(inDrag) ? badDragItemErr : badDragRefErr;
    if (inIndex < 1 || inIndex > item->flavors.size()) return badDragFlavorErr;
    if (outType) *outType = item->flavors[inIndex - 1u].type;
    return noErr;
}

OSErr GetFlavorFlags(DragRef inDrag, ItemReference inItem, FlavorType inType, FlavorFlags* outFlags)
{
    DragFlavor* f = FindFlavor(inDrag, inItem, inType);
    if (f == nullptr) return !IsLive(inDrag) ? badDragRefErr : FindItem(inDrag, inItem) ? badDragFlavorErr : badDragItemErr;
    if (outFlags) *outFlags = f->flags;
    return noErr;
}

OSErr GetFlavorDataSize(DragRef inDrag, ItemReference inItem, FlavorType inType, Size* outSize)
{
    DragFlavor* f = FindFlavor(inDrag, inItem, inType);
    if (f == nullptr) return !IsLive(inDrag) ? badDragRefErr : FindItem(inDrag, inItem) ? badDragFlavorErr : badDragItemErr;
    if (outSize) *outSize = static_cast<Size>(f->data.size());
    return noErr;
}

// Copies part of a flavour. On entry ioSize is the room in outData; on success it is the number of
// bytes copied, which may be less. On an error it is left as it was.
OSErr GetFlavorData(DragRef inDrag, ItemReference inItem, FlavorType inType, void* outData, Size* ioSize,
                    UInt32 inOffset)
{
    DragFlavor* f = FindFlavor(inDrag, inItem, inType);
    if (f == nullptr) return !IsLive(inDrag) ? badDragRefErr : FindItem(inDrag, inItem) ? badDragFlavorErr : badDragItemErr;
    if (ioSize == nullptr || *ioSize < 0 || (*ioSize > 0 && outData == nullptr)) return paramErr;
    // An offset exactly at the end is allowed and gives 0 bytes.
    if (inOffset > f->data.size()) return cantGetFlavorErr;
    // With 10 bytes held, offset 8 and room for 5, min(5, 2) copies 2.
    size_t n = std::min<size_t>(static_cast<size_t>(*ioSize), f->data.size() - inOffset);
    if (n > 0) std::memcpy(outData, f->data.data() + inOffset, n);
    *ioSize = static_cast<Size>(n);
    return noErr;
}

OSErr SetDragItemBounds(DragRef inDrag, ItemReference inItem, const Rect* inBounds)
{
    DragItem* item = FindItem(inDrag, inItem);
    if (item == nullptr) return IsLive(inDrag) ? badDragItemErr : badDragRefErr;
    if (inBounds) item->bounds = *inBounds;
    return noErr;
}

OSErr GetDragItemBounds(DragRef inDrag, ItemReference inItem, Rect* outBounds)
{
    DragItem* item = FindItem(inDrag, inItem);
    if (item == nullptr) return IsLive(inDrag) ? badDragItemErr : badDragRefErr;
    if (outBounds) *outBounds = item->bounds;
    return noErr;
}

OSErr GetDragAttributes(DragRef inDrag, DragAttributes* outFlags)
{
    if (!IsLive(inDrag)) return badDragRefErr;
    if (outFlags) *outFlags = inDrag->attributes;
    return noErr;
}

OSErr GetDragModifiers(DragRef inDrag, SInt16* outModifiers, SInt16* outMouseDownModifiers,
                       SInt16* outMouseUpModifiers)
{
    if (!IsLive(inDrag)) return badDragRefErr;
    // Only the starting event's modifiers are kept, so all three results are the same.
    SInt16 mods = static_cast<SInt16>(inDrag->modifiers);
    if (outModifiers) *outModifiers = mods;
    if (outMouseDownModifiers) *outMouseDownModifiers = mods;
    if (outMouseUpModifiers) *outMouseUpModifiers = mods;
    return noErr;
}

OSErr GetDragMouse(DragRef inDrag, Point* outMouse, Point* outGlobalPinnedMouse)
{
    if (!IsLive(inDrag)) return badDragRefErr;
    if (outMouse) *outMouse = inDrag->mouse;
    // No pinning is done: both results are the plain mouse position.
    if (outGlobalPinnedMouse) *outGlobalPinnedMouse = inDrag->mouse;
    return noErr;
}

OSErr GetDragOrigin(DragRef inDrag, Point* outGlobalInitialMouse)
{
    if (!IsLive(inDrag)) return badDragRefErr;
    if (outGlobalInitialMouse) *outGlobalInitialMouse = inDrag->origin;
    return noErr;
}

// Only notes the state; the region is not used. Panes show their highlight through LDragAndDrop,
// which lists them and refreshes them.
OSErr ShowDragHilite(DragRef inDrag, RgnHandle, Boolean)
{
    if (!IsLive(inDrag)) return badDragRefErr;
    inDrag->hilited = true;
    return noErr;
}

OSErr HideDragHilite(DragRef inDrag)
{
    if (!IsLive(inDrag)) return badDragRefErr;
    inDrag->hilited = false;
    return noErr;
}

namespace {

// Without a window system a drag cannot be carried anywhere.
class HeadlessDragTracker : public IDragTracker {
public:
    // The sender sees the same result as when the person cancels, so it needs no separate case for
    // running without a screen.
    OSErr Track(DragRef, const EventRecord&) override { return userCanceledErr; }
};

}  // namespace

template <>
IDragTracker& ServiceSlot<IDragTracker>::Default()
{
    static HeadlessDragTracker sDefault;
    return sDefault;
}

// Records where and how the drag began, then runs the tracker, which returns when the drag is
// over. The flavours should be in the drag by then, since areas judge it by them.
OSErr TrackDrag(DragRef inDrag, const EventRecord* inEvent, RgnHandle inDragRgn)
{
    if (!IsLive(inDrag)) return badDragRefErr;
    if (inEvent == nullptr) return paramErr;
    inDrag->origin = inEvent->where;
    inDrag->mouse = inEvent->where;
    inDrag->modifiers = inEvent->modifiers;
    inDrag->senderWindow = WindowAt(inEvent->where);
    inDrag->image.clear();
    if (inDragRgn != nullptr)
        inDragRgn->rgn.ForEachRect([&](SInt32 left, SInt32 top, SInt32 right, SInt32 bottom) {
            // The region gives left, top, right, bottom, while Rect starts with top, so the pairs
            // are swapped here.
            inDrag->image.push_back(Rect{static_cast<SInt16>(top), static_cast<SInt16>(left),
                                         static_cast<SInt16>(bottom), static_cast<SInt16>(right)});
        });
    if (inDrag->senderWindow != nullptr) inDrag->attributes |= kDragInsideSenderWindow;
    OSErr err = DragTrackerService::Get().Track(inDrag, *inEvent);
    // A drag that ended over an area without a drop still has to leave it, or its highlight would
    // stay. After a drop DeliverDrop has already cleared sCurrentArea. The drag is checked again
    // because it may have been disposed of during tracking.
    if (sCurrentArea != nullptr && IsLive(inDrag)) {
        sCurrentArea->LeaveDropArea(inDrag);
        sCurrentArea = nullptr;
    }
    return err;
}

void GetDragImageRects(DragRef inDrag, std::vector<Rect>& outRects)
{
    outRects.clear();
    if (IsLive(inDrag)) outRects = inDrag->image;
}

// One step of a drag: finds the area under the mouse, changes areas if needed and returns whether
// the area would take the drop. Over no area, the one just left is told and the answer is false.
Boolean DeliverDragOver(DragRef inDrag, Point inGlobalWhere)
{
    if (!IsLive(inDrag)) return false;
    UpdateAttributes(inDrag, inGlobalWhere);
    LDropArea* area = AreaAt(inGlobalWhere);
    if (area != sCurrentArea) {
        // The old area is left before the new one is entered, so its highlight is gone before
        // another appears.
        if (sCurrentArea != nullptr) sCurrentArea->LeaveDropArea(inDrag);
        sCurrentArea = area;
        if (area != nullptr) {
            // Must be set before EnterDropArea, which highlights according to it.
            area->mCanAcceptCurrentDrag = area->DragIsAcceptable(inDrag);
            area->EnterDropArea(inDrag, (inDrag->attributes & kDragHasLeftSenderWindow) != 0);
        }
    } else if (area != nullptr) {
        // Asked at every step: what an area takes may depend on the row
        // under the mouse, which the drag has entered only now.
        const Boolean accepts = area->DragIsAcceptable(inDrag);
        if (accepts != area->mCanAcceptCurrentDrag) {
            area->mCanAcceptCurrentDrag = accepts;
            // The highlight changes only when the answer does, so a steady drag does not refresh
            // the pane at every step.
            if (accepts && !area->mIsHilited) area->HiliteDropArea(inDrag);
            else if (!accepts && area->mIsHilited) area->UnhiliteDropArea(inDrag);
        }
    }
    if (area == nullptr) return false;
    // Called at every step, the entering one included, and also for an area that refuses the drag.
    area->InsideDropArea(inDrag);
    return area->mCanAcceptCurrentDrag;
}

OSErr DeliverDrop(DragRef inDrag, Point inGlobalWhere)
{
    if (!IsLive(inDrag)) return badDragRefErr;
    // Runs a last step at the drop point, so the right area is asked even if no move to that point
    // came before.
    Boolean accepts = DeliverDragOver(inDrag, inGlobalWhere);
    LDropArea* area = sCurrentArea;
    if (area == nullptr) return dragNotAcceptedErr;
    // Leaving removes the highlight before the data is received. It also clears
    // mCanAcceptCurrentDrag, which is why the answer was copied to accepts first.
    area->LeaveDropArea(inDrag);
    sCurrentArea = nullptr;
    if (!accepts) return dragNotAcceptedErr;
    // Reports no result, so an accepted drop gives noErr whatever the area does with the items.
    area->DoDragReceive(inDrag);
    return noErr;
}

// --- the carried form ----------------------------------------------------------------------

void CarryDrag(DragRef inDrag, SCarriedDrag& outCarried)
{
    outCarried = SCarriedDrag{};
    if (!IsLive(inDrag)) return;
    // Mark and serial together let this process recognise its own drag when it returns.
    outCarried.originMark = QyProcessOriginMark();
    outCarried.dragSerial = inDrag->serial;
    for (const DragItem& item : inDrag->items) {
        for (const DragFlavor& f : item.flavors) {
            // Flavours meant for the sender alone stay out of the carried form. They are not lost
            // to this process, which finds the live drag again.
            if (f.flags & flavorSenderOnly) continue;
            outCarried.flavors.push_back(SCarriedFlavor{item.ref, f.type, f.flags, f.data});
            // The first non-empty text is also offered as UTF-8 for receivers that know only plain
            // text.
            if (f.type == 'TEXT' && outCarried.plainTextUTF8.empty())
                outCarried.plainTextUTF8 = MacRomanToUTF8(f.data);
        }
    }
}

DragRef ReceiveCarriedDrag(const SCarriedDrag& inCarried, Boolean& outIsNew)
{
    outIsNew = false;
    // The serial alone is not enough, because every process counts its drags from 1. If the drag
    // is no longer live, the carried data is read like a stranger's.
    if (!inCarried.originMark.empty() && inCarried.originMark == QyProcessOriginMark()) {
        for (DragRef drag : LiveDrags())
            if (drag->serial == inCarried.dragSerial) return drag;
    }
    // Another process's drag: its own flavours may carry its addresses, so
    // only what a stranger may give is kept.
    DragRef drag = nullptr;
    NewDrag(&drag);
    drag->foreign = true;
    drag->attributes = 0;
    for (const SCarriedFlavor& f : inCarried.flavors)
        if (FlavorAcceptedFromOutside(f.type))
            AddDragItemFlavor(drag, f.item, f.type, f.data.data(), static_cast<Size>(f.data.size()), 0);
    // Sources are tried in order: flavours first, then file paths, then plain text. A later one is
    // used only when those before it gave no item, so the same content does not arrive twice.
    if (drag->items.empty()) {
        ItemReference item = 1;
        for (const std::string& path : inCarried.localFilePaths) {
            if (path.empty()) continue;
            std::string data = MakeFileFlavorData(path);
            // A separate reference for each file is needed: under one shared reference the second
            // file would be refused as a duplicate flavour.
            AddDragItemFlavor(drag, item++, kFileFlavorType, data.data(), static_cast<Size>(data.size()), 0);
        }
    }
    if (drag->items.empty() && !inCarried.plainTextUTF8.empty()) {
        std::string text = UTF8ToMacRoman(inCarried.plainTextUTF8);
        AddDragItemFlavor(drag, 1, 'TEXT', text.data(), static_cast<Size>(text.size()), 0);
    }
    // Tells the caller that this drag was made here and stays live until DisposeDrag. With false,
    // the drag belongs to its sender and must not be disposed of by the receiver.
    outIsNew = true;
    return drag;
}

// --- LDragTask -----------------------------------------------------------------------------

LDragTask::LDragTask(const EventRecord& inEventRecord) : mEventRecord(inEventRecord)
{
    NewDrag(&mDragRef);
    mDragRegion = NewRgn();
}

// Builds the drag of a single item and copies its data, so the caller's buffer is not needed
// afterwards. A class that uses the shorter constructor has no such item and supplies its own
// through AddFlavors and MakeDragRegion.
LDragTask::LDragTask(const EventRecord& inEventRecord, const Rect& inItemRect, ItemReference inItemRef,
                     FlavorType inFlavor, const void* inDataPtr, Size inDataSize, FlavorFlags inFlags)
    : LDragTask(inEventRecord)
{
    mItemRect = inItemRect;
    mItemRef = inItemRef;
    mFlavor = inFlavor;
    if (inDataPtr != nullptr && inDataSize > 0) mData.assign(static_cast<const char*>(inDataPtr), static_cast<size_t>(inDataSize));
    mFlags = inFlags;
    mHasOneItem = true;
}

LDragTask::~LDragTask()
{
    // The drag ends with the task, so a DragRef taken from it must not be kept longer.
    DisposeDrag(mDragRef);
    DisposeRgn(mDragRegion);
}

// The flavours must come first: they create the items, and SetDragItemBounds in the region step
// would fail with badDragItemErr for an item not yet there.
OSErr LDragTask::DoDrag()
{
    AddFlavors(mDragRef);
    MakeDragRegion(mDragRef, mDragRegion);
    return TrackDrag(mDragRef, &mEventRecord, mDragRegion);
}

void LDragTask::AddFlavors(DragReference inDragRef)
{
    if (!mHasOneItem) return;
    AddDragItemFlavor(inDragRef, mItemRef, mFlavor, mData.data(), static_cast<Size>(mData.size()), mFlags);
}

void LDragTask::MakeDragRegion(DragReference, RgnHandle)
{
    if (!mHasOneItem) return;
    // The item's rectangle is in the port of the window under the click.
    Rect global = mItemRect;
    if (LWindow* window = LWindow::FindWindowAtGlobal(mEventRecord.where)) {
        Point topLeft = {global.top, global.left};
        window->PortToGlobalPoint(topLeft);
        // Moves the rectangle by the distance its corner moved and keeps its size: a corner at h
        // 10, v 20 that becomes 110, 70 shifts it by 100 and 50. With no window under the click
        // the rectangle is used unchanged.
        OffsetRect(&global, static_cast<short>(topLeft.h - global.left), static_cast<short>(topLeft.v - global.top));
    }
    AddRectDragItem(mItemRef, global);
}

// Adds a frame one pixel thick to the drag region, made by taking the rectangle inset by 1 from
// the full one. The item's bounds stay the full rectangle. Call it once for each item to collect
// several outlines.
void LDragTask::AddRectDragItem(ItemReference inItemRef, const Rect& inItemRect)
{
    RgnHandle outer = NewRgn();
    RgnHandle inner = NewRgn();
    RectRgn(outer, &inItemRect);
    Rect in = inItemRect;
    InsetRect(&in, 1, 1);
    RectRgn(inner, &in);
    DiffRgn(outer, inner, outer);
    UnionRgn(mDragRegion, outer, mDragRegion);
    DisposeRgn(outer);
    DisposeRgn(inner);
    SetDragItemBounds(mDragRef, inItemRef, &inItemRect);
}

// --- drop areas ------------------------------------------------------------------------------

namespace {
// The areas that exist now, in order of construction. The list does not own them: constructors add
// and destructors remove.
std::vector<LDropArea*>& AreaList()
{
    static std::vector<LDropArea*> areas;
    return areas;
}
}  // namespace

LDropArea::LDropArea(WindowPtr inMacWindow) : mMacWindow(inMacWindow) { AreaList().push_back(this); }

LDropArea::~LDropArea()
{
    auto& areas = AreaList();
    areas.erase(std::remove(areas.begin(), areas.end(), this), areas.end());
    if (sCurrentArea == this) sCurrentArea = nullptr;
}

const std::vector<LDropArea*>& LDropArea::DropAreas() { return AreaList(); }

// Takes a drag only when every item is acceptable; one refusal refuses the whole, and so does a
// drag without items.
Boolean LDropArea::DragIsAcceptable(DragReference inDragRef)
{
    UInt16 count = 0;
    if (CountDragItems(inDragRef, &count) != noErr || count == 0) return false;
    // A 32-bit counter, because with 65,535 items a 16-bit one would wrap to 0 and the loop would
    // not end.
    for (UInt32 i = 1; i <= count; ++i) {
        ItemReference item = 0;
        GetDragItemReferenceNumber(inDragRef, i, &item);
        if (!ItemIsAcceptable(inDragRef, item)) return false;
    }
    return true;
}

// Refuses by default, so an area takes nothing until its class overrides this.
Boolean LDropArea::ItemIsAcceptable(DragReference, ItemReference) { return false; }

void LDropArea::EnterDropArea(DragReference inDragRef, Boolean)
{
    if (mCanAcceptCurrentDrag) HiliteDropArea(inDragRef);
}

// Returns the area to rest, so no answer from this drag carries over to the next. It runs on a
// drop as well as when the mouse moves away.
void LDropArea::LeaveDropArea(DragReference inDragRef)
{
    if (mIsHilited) UnhiliteDropArea(inDragRef);
    mCanAcceptCurrentDrag = false;
}

void LDropArea::InsideDropArea(DragReference) {}

void LDropArea::HiliteDropArea(DragReference inDragRef)
{
    ShowDragHilite(inDragRef, nullptr, true);
    mIsHilited = true;
}

void LDropArea::UnhiliteDropArea(DragReference inDragRef)
{
    HideDragHilite(inDragRef);
    mIsHilited = false;
}

// Hands over the items one by one in their order. DeliverDrop has already left the area by now, so
// overrides find no highlight and no current area.
void LDropArea::DoDragReceive(DragReference inDragRef)
{
    DragAttributes attrs = 0;
    GetDragAttributes(inDragRef, &attrs);
    UInt16 count = 0;
    CountDragItems(inDragRef, &count);
    for (UInt32 i = 1; i <= count; ++i) {
        ItemReference item = 0;
        GetDragItemReferenceNumber(inDragRef, i, &item);
        // A fresh copy for each item, so a receiver that changes it does not alter the drag.
        Rect bounds = {0, 0, 0, 0};
        GetDragItemBounds(inDragRef, item, &bounds);
        ReceiveDragItem(inDragRef, attrs, item, bounds);
    }
}

void LDropArea::ReceiveDragItem(DragReference, DragAttributes, ItemReference, Rect&) {}

namespace {
// Panes now showing a highlight, for drawing code to ask about through PaneShowsDragHilite. The
// pointers are not owned, and are compared but not followed through this list.
std::vector<const LPane*>& HilitedPanes()
{
    static std::vector<const LPane*> panes;
    return panes;
}
void ForgetHilitedPane(const LPane* inPane)
{
    auto& panes = HilitedPanes();
    panes.erase(std::remove(panes.begin(), panes.end(), inPane), panes.end());
}
}  // namespace

Boolean PaneShowsDragHilite(const LPane* inPane)
{
    const auto& panes = HilitedPanes();
    return inPane != nullptr && std::find(panes.begin(), panes.end(), inPane) != panes.end();
}

LDragAndDrop::LDragAndDrop(WindowPtr inMacWindow, LPane* inPane) : LDropArea(inMacWindow), mPane(inPane) {}

// Keeps a later pane at the same address from appearing highlighted.
LDragAndDrop::~LDragAndDrop() { ForgetHilitedPane(mPane); }

Boolean LDragAndDrop::PointInDropArea(Point inGlobalPt)
{
    // A hidden pane takes no drag, even where its frame would lie under the mouse.
    if (mPane == nullptr || !mPane->IsVisible()) return false;
    Point port = inGlobalPt;
    mPane->GlobalToPortPoint(port);
    return mPane->PointIsInFrame(port.h, port.v);
}

void LDragAndDrop::HiliteDropArea(DragReference inDragRef)
{
    LDropArea::HiliteDropArea(inDragRef);
    // A pane already listed is not added or refreshed again.
    if (mPane == nullptr || PaneShowsDragHilite(mPane)) return;
    HilitedPanes().push_back(mPane);
    mPane->Refresh();
}

void LDragAndDrop::UnhiliteDropArea(DragReference inDragRef)
{
    LDropArea::UnhiliteDropArea(inDragRef);
    if (mPane == nullptr || !PaneShowsDragHilite(mPane)) return;
    // Off the list before the refresh, so the redraw finds the pane without its highlight.
    ForgetHilitedPane(mPane);
    mPane->Refresh();
}

// A dead drag counts as not sent from here, as its attributes cannot be read.
Boolean CheckIfViewIsAlsoSender(DragReference inDragRef)
{
    DragAttributes attrs = 0;
    return GetDragAttributes(inDragRef, &attrs) == noErr && (attrs & kDragInsideSenderWindow) != 0;
}

// --- the file flavour ----------------------------------------------------------------------

std::string MakeFileFlavorData(const std::string& inUTF8Path)
{
    // Type, creator and Finder flags are unknown for a file from outside.
    std::string data(10, '\0');
    // The path follows the 10 zero bytes directly, without a length or ending zero: "/tmp/a" makes
    // 16 bytes with the path at offset 10.
    data += inUTF8Path;
    return data;
}

// Reads what MakeFileFlavorData writes. The 10 leading bytes are skipped unread, and the path must
// be non-empty, absolute and without zero bytes. On false, outUTF8Path is empty.
Boolean ReadFileFlavorPath(const std::string& inData, std::string& outUTF8Path)
{
    outUTF8Path.clear();
    if (inData.size() <= 10) return false;
    std::string path = inData.substr(10);
    if (path.find('\0') != std::string::npos || path[0] != '/') return false;
    outUTF8Path = std::move(path);
    return true;
}

namespace {

// Gives 0 to 15, or -1 for a character that is no hex digit: 'b' gives 11.
int URIHexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string ThisHostName()
{
    char name[256] = {0};
    // One byte less than the buffer is offered, so the zeroed last byte ends the name even when it
    // fills the rest.
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

// The path of one "file:" URL of this host; empty for anything else.
std::string LocalPathOfFileURL(const std::string& url)
{
    const std::string scheme = "file:";
    if (url.size() <= scheme.size()) return {};
    for (size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return {};
    std::string rest = url.substr(scheme.size());
    if (rest.compare(0, 2, "//") == 0) {
        rest.erase(0, 2);
        const size_t slash = rest.find('/');
        if (slash == std::string::npos) return {};
        const std::string host = rest.substr(0, slash);
        if (!host.empty() && host != "localhost" && host != ThisHostName()) return {};
        rest.erase(0, slash);
    }
    if (rest.empty() || rest[0] != '/') return {};
    // Cut before the escapes are decoded, so a name with an escaped "?" or "#" (%3F, %23) stays
    // whole.
    if (const size_t cut = rest.find_first_of("?#"); cut != std::string::npos) rest.erase(cut);
    std::string path;
    for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '%') {
            // Two characters must follow the percent sign; a shortened escape such as "/a%4"
            // rejects the whole URL.
            if (i + 2 >= rest.size()) return {};
            const int hi = URIHexDigit(rest[i + 1]), lo = URIHexDigit(rest[i + 2]);
            if (hi < 0 || lo < 0) return {};
            // "%41" gives 4 * 16 + 1 = 65, the letter A.
            const char c = static_cast<char>(hi * 16 + lo);
            // A zero byte would make a path that ReadFileFlavorPath refuses.
            if (c == '\0') return {};
            path += c;
            i += 2;
        } else {
            path += rest[i];
        }
    }
    return path;
}

}  // namespace

// Takes one URL a line, with lines ended by LF or CR LF. Blank lines, comment lines starting with
// "#" and URLs that are not local files are skipped, so the result can be shorter than the list,
// or empty.
std::vector<std::string> LocalPathsOfURIList(const std::string& inURIList)
{
    std::vector<std::string> paths;
    size_t start = 0;
    while (start <= inURIList.size()) {
        size_t end = inURIList.find('\n', start);
        if (end == std::string::npos) end = inURIList.size();
        std::string line = inURIList.substr(start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (!line.empty() && line[0] != '#') {
            std::string path = LocalPathOfFileURL(line);
            if (!path.empty()) paths.push_back(std::move(path));
        }
        // After the last line end is the text's size, so start passes it and the loop stops.
        start = end + 1;
    }
    return paths;
}
