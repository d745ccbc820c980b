/*
 * Paints, hit-tests, selects and searches a list of drawing objects by walking LArray items
 * through At, which gives null for an index it cannot fetch. Painting builds a region from the
 * objects already passed and takes it out of the clip before the next object draws.
 * RegionInFrontOf gathers the same kind of region for a single object or for the whole list. The
 * list holds bare pointers, so copying, clearing or destroying it leaves the objects alone, and
 * whoever deletes an object must take it out of the lists first.
 */
#include "SClass/ObjectDrawing/ObDrawList.h"

#include "Platform/Geometry/QDGeometry.h"
#include "Platform/Geometry/QDRegion.h"
#include "Platform/PowerPlant/UDragAndDrop.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/ObjectDrawing/ObDraw.h"
#include "SClass/ObjectDrawing/ObPolygon.h"
#include "SClass/Strings/SString.h"

#include <algorithm>

namespace {

// Adds the object's region to the kept region.
void AddRegionOf(ObDraw* object, RgnHandle kept)
{
    // The region belongs to this function once made, so it is disposed of after the union. An
    // object that gives no region adds nothing.
    if (RgnHandle r = object->MakeRegion(true, true)) {
        ::UnionRgn(kept, r, kept);
        ::DisposeRgn(r);
    }
}

// Draws the object with the current clip minus the region in front of it.
void DrawClippedAway(ObDraw* object, RgnHandle front, RGBColor* color, SInt16 penSize)
{
    // The clip belongs to the current port and outlives this call, so it is put back on both the
    // normal and the throwing path. The front region stays the caller's to dispose of.
    RgnHandle saved = ::NewRgn();
    RgnHandle clip = ::NewRgn();
    ::GetClip(saved);
    ::DiffRgn(saved, front, clip);
    ::SetClip(clip);
    try {
        object->Draw(color, penSize, 0, 0);
    } catch (...) {
        ::SetClip(saved);
        ::DisposeRgn(clip);
        ::DisposeRgn(saved);
        throw;
    }
    ::SetClip(saved);
    ::DisposeRgn(clip);
    ::DisposeRgn(saved);
}

}  // namespace

ObDrawList::ObDrawList() : LArray(sizeof(ObDraw*)) {}

// Copies the pointers, so both lists refer to the same objects.
ObDrawList::ObDrawList(const ObDrawList& other) : LArray(other) {}

// At fetches an item into one ObDraw* variable, so itemSize must be the size of such a pointer.
ObDrawList::ObDrawList(SInt32 itemSize, Handle items)
    : LArray(static_cast<UInt32>(itemSize), items, nullptr, false, false)
{
}

ObDrawList::~ObDrawList() = default;

ObDraw* ObDrawList::At(ArrayIndexT i) const
{
    ObDraw* object = nullptr;
    return FetchItemAt(i, &object) ? object : nullptr;
}

Rect ObDrawList::EnclosingRect() const
{
    Rect r{0, 0, 0, 0};
    for (ArrayIndexT i = 1; i <= Count(); ++i) {
        const Rect d = At(i)->GetDrawBounds();
        // The first bounds are copied, not united, so the zero rectangle from the start takes no
        // part in the result.
        if (i == 1)
            r = d;
        else
            ::UnionRect(&d, &r, &r);
    }
    return r;
}

Rect ObDrawList::BoundingRect(bool withOrigin) const
{
    Rect r{0, 0, 0, 0};
    for (ArrayIndexT i = 1; i <= Count(); ++i) {
        const Rect d = At(i)->GetDrawBounds();
        // Bounds are replaced for as long as the result is empty, so it starts at the first object
        // with a real area.
        if (::EmptyRect(&r))
            r = d;
        else
            ::UnionRect(&d, &r, &r);
    }
    // Bounds of top 20, left 30, bottom 50, right 80 become 0, 0, 50, 80. Negative top or left
    // values are kept.
    if (withOrigin) {
        r.top = std::min<SInt16>(r.top, 0);
        r.left = std::min<SInt16>(r.left, 0);
    }
    return r;
}

void ObDrawList::Draw(bool selectedOnly)
{
    RgnHandle kept = ::NewRgn();
    try {
        for (ArrayIndexT i = Count(); i >= 1; --i) {
            ObDraw* object = At(i);
            if (!object)
                continue;
            // An unselected object is not drawn when selectedOnly is set, but its region still
            // joins kept and so masks the objects drawn after it.
            if (!selectedOnly || object->GetSelect())
                DrawClippedAway(object, kept, nullptr, 0);
            AddRegionOf(object, kept);
        }
    } catch (...) {
        ::DisposeRgn(kept);
        throw;
    }
    ::DisposeRgn(kept);
}

// The caller disposes of the region. For the object at index 1 it is empty, so nothing is cut from
// that object's drawing.
RgnHandle ObDrawList::RegionInFrontOf(const ObDraw* stop) const
{
    RgnHandle front = ::NewRgn();
    for (ArrayIndexT i = 1; i <= Count(); ++i) {
        ObDraw* object = At(i);
        if (object == stop)
            break;
        AddRegionOf(object, front);
    }
    return front;
}

void ObDrawList::DrawUnobscuredPortion(ObDraw* object, RGBColor color)
{
    if (!object)
        return;
    // An object that is not in the list is clipped against the regions of the whole list.
    RgnHandle front = RegionInFrontOf(object);
    try {
        DrawClippedAway(object, front, &color, 1);
    } catch (...) {
        ::DisposeRgn(front);
        throw;
    }
    ::DisposeRgn(front);
}

void ObDrawList::DrawWithoutHandles(bool selectedOnly)
{
    for (ArrayIndexT i = Count(); i >= 1; --i) {
        ObDraw* object = At(i);
        if (!object || (selectedOnly && !object->GetSelect()))
            continue;
        // Draw is called with the object unselected so that its handles stay away. The old state
        // is put back even when Draw throws, or the user's selection would be lost.
        const bool selected = object->GetSelect();
        object->Unselect();
        try {
            object->Draw(nullptr, 0, 0, 0);
        } catch (...) {
            object->Select(selected);
            throw;
        }
        object->Select(selected);
    }
}

void ObDrawList::Frame(SInt16 dh, SInt16 dv, bool flag)
{
    for (ArrayIndexT i = Count(); i >= 1; --i)
        if (ObDraw* object = At(i))
            object->Frame(dh, dv, flag);
}

ObDraw* ObDrawList::FirstHit(Point p) const
{
    for (ArrayIndexT i = 1; i <= Count(); ++i)
        if (ObDraw* object = At(i); object && object->Hit(p))
            return object;
    return nullptr;
}

ObDraw* ObDrawList::LastHit(Point p) const
{
    for (ArrayIndexT i = Count(); i >= 1; --i)
        if (ObDraw* object = At(i); object && object->Hit(p))
            return object;
    return nullptr;
}

// Returns null when no other object lies under p, since k stops before it comes round to current.
// A null or unlisted current is caught by the index test before Hit is called on it.
ObDraw* ObDrawList::CycleHit(Point p, ObDraw* current, SInt32 step) const
{
    const ArrayIndexT count = Count();
    const ArrayIndexT at = current ? FetchIndexOf(&current) : index_Bad;
    if (at == index_Bad || !current->Hit(p))
        return nullptr;
    // The others in turn from the current one, wrapping around the ends.
    for (ArrayIndexT k = 1; k < count; ++k) {
        // Works on indexes from 0 and adds count because the remainder can be negative. With 4
        // objects, at = 1 and step -1, the first try is (-1 + 4) % 4 + 1 = 4, the back of the
        // list.
        const ArrayIndexT i = ((at - 1 + k * step) % count + count) % count + 1;
        if (ObDraw* object = At(i); object && object->Hit(p))
            return object;
    }
    return nullptr;
}

ObDraw* ObDrawList::NextHit(Point p, ObDraw* current) const
{
    return CycleHit(p, current, 1);
}

ObDraw* ObDrawList::PreviousHit(Point p, ObDraw* current) const
{
    return CycleHit(p, current, -1);
}

ObDraw* ObDrawList::First() const
{
    return Count() ? At(1) : nullptr;
}

ObDraw* ObDrawList::Last() const
{
    return Count() ? At(Count()) : nullptr;
}

void ObDrawList::DumpPolygonsIntoArray(TSArray<ObPolygon*>& out) const
{
    // Polygons are added behind what out already holds. A null item fails the cast and is skipped.
    for (ArrayIndexT i = 1; i <= Count(); ++i)
        if (ObPolygon* polygon = dynamic_cast<ObPolygon*>(At(i)))
            out.InsertItem(out.GetCount(), polygon);
}

bool ObDrawList::ExistsInList(const ObDraw* object) const
{
    // Compares pointers, not contents: two equal-looking objects count as different.
    return FetchIndexOf(&object) != index_Bad;
}

void ObDrawList::Add(ObDraw* object)
{
    // An object already listed keeps its place; Add does not bring it to the front.
    if (!ExistsInList(object))
        InsertItemsAt(1, index_First, &object);
}

void ObDrawList::Append(ObDraw* object)
{
    if (!ExistsInList(object))
        InsertItemsAt(1, index_Last, &object);
}

SInt16 ObDrawList::CursorTrack(Point p) const
{
    // Selected objects are asked first, from the front, so their handles win even where another
    // object covers them. The second loop asks the others from the back. A result of 5 stands for
    // the body, any other non-zero one for a handle.
    for (ArrayIndexT i = 1; i <= Count(); ++i) {
        ObDraw* object = At(i);
        if (!object || !object->GetSelect())
            continue;
        const SInt16 r = object->PtInDrawObjectHandle(p);
        if (r == 5)
            return 2;
        if (r != 0)
            return 1;
    }
    for (ArrayIndexT i = Count(); i >= 1; --i) {
        ObDraw* object = At(i);
        if (!object)
            continue;
        const SInt16 r = object->PtInDrawObjectHandle(p);
        if (r == 5)
            return 3;
        if (r != 0)
            return 4;
    }
    return 0;
}

ObDraw* ObDrawList::FirstSelected() const
{
    for (ArrayIndexT i = 1; i <= Count(); ++i)
        if (ObDraw* object = At(i); object && object->GetSelect())
            return object;
    return nullptr;
}

RgnHandle ObDrawList::UnionRegion() const
{
    return RegionInFrontOf(nullptr);
}

void ObDrawList::RemoveAll()
{
    // Only the pointers go; the objects live on.
    RemoveAllItemsAfter(0);
}

void ObDrawList::SelectAll()
{
    for (ArrayIndexT i = 1; i <= Count(); ++i)
        if (ObDraw* object = At(i))
            object->Select(true);
}

void ObDrawList::UnselectAll()
{
    for (ArrayIndexT i = 1; i <= Count(); ++i)
        if (ObDraw* object = At(i))
            object->Unselect();
}

void ObDrawList::MoveAll(SInt16 dh, SInt16 dv)
{
    for (ArrayIndexT i = 1; i <= Count(); ++i)
        if (ObDraw* object = At(i))
            object->Move(dh, dv);
}

void ObDrawList::AddToDrag(OpaqueDragRef* drag, SInt32 flavor, DragInfoRec record) const
{
    for (ArrayIndexT i = 1; i <= Count(); ++i) {
        ObDraw* object = At(i);
        if (!object)
            continue;
        // The record is this method's own copy, so its fNode can be rewritten for each object. The
        // same token serves as the drag item's reference and inside the record.
        record.fNode = object->GetDragToken();
        AddDragItemFlavor(drag, record.fNode, static_cast<FlavorType>(flavor), &record, sizeof record, 0);
    }
}

ObDrawList* ObDrawList::Clone() const
{
    // A list that never held an object has no block to copy: an empty list.
    if (Count() == 0 || !GetItemsHandle())
        return new ObDrawList();
    return new ObDrawList(*this);
}

bool ObDrawList::ContainsObjectOfType(UInt32 type) const
{
    for (ArrayIndexT i = 1; i <= Count(); ++i)
        if (ObDraw* object = At(i); object && object->GetType() == type)
            return true;
    return false;
}

void ObDrawList::SetObjectIDs(UInt32 first)
{
    for (ArrayIndexT i = 1; i <= Count(); ++i)
        if (ObDraw* object = At(i))
            object->SetObjectID(first + static_cast<UInt32>(i - 1));
}

ObDraw* ObDrawList::FindByObjectIDs(UInt32 id) const
{
    for (ArrayIndexT i = 1; i <= Count(); ++i)
        if (ObDraw* object = At(i))
            if (ObDraw* found = dynamic_cast<ObDraw*>(object->FindObjectByID(id)))
                return found;
    return nullptr;
}

ObDraw* ObDrawList::FindByName(const SString& name) const
{
    SStringSt n;
    for (ArrayIndexT i = 1; i <= Count(); ++i) {
        ObDraw* object = At(i);
        if (!object)
            continue;
        object->GetName(n);
        if (n.IsEqual(name))
            return object;
    }
    return nullptr;
}

// Counts listed objects by their own type code; it does not look inside an object for members.
SInt16 ObDrawList::GetCountOf(UInt32 type) const
{
    SInt16 n = 0;
    for (ArrayIndexT i = 1; i <= Count(); ++i)
        if (ObDraw* object = At(i); object && object->GetType() == type)
            ++n;
    return n;
}

void ObDrawList::MoldPolygons(TSArray<ObPolygon*>& changed)
{
    if (Count() < 2 || GetCountOf(kObPolygonType) < 2)
        return;
    for (ArrayIndexT i = 1; i <= Count(); ++i) {
        ObDraw* p = At(i);
        if (!p || p->GetType() != kObPolygonType)
            continue;
        // The earlier polygon is the model and the later one changes. With A, B and C, B is molded
        // to A, then C to A, then C to B as B now stands. If both moldings change C, it is in
        // changed twice.
        for (ArrayIndexT j = i + 1; j <= Count(); ++j) {
            ObDraw* q = At(j);
            if (!q || q->GetType() != kObPolygonType)
                continue;
            ObPolygon* qp = dynamic_cast<ObPolygon*>(q);
            ObPolygon* pp = dynamic_cast<ObPolygon*>(p);
            if (qp && pp && qp->MoldPolygonTo(pp))
                changed.InsertItem(changed.GetCount(), qp);
        }
    }
}
