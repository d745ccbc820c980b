#pragma once
// An ordered list of drawing-object pointers; index 1 is the front. New
// objects go to the front, hit tests start there, and views paint from the
// last index to the first so that index 1 ends on top. The list never owns
// or deletes its objects.
#include "Platform/Framework/LArray.h"
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/ListsAndIterators/TSArray.h"

class ObDraw;
class ObPolygon;
struct DragInfoRec;
struct OpaqueDragRef;
class SString;
struct OpaqueRgnHandle;
typedef OpaqueRgnHandle* RgnHandle;

class ObDrawList : public LArray {
public:
    ObDrawList();
    ObDrawList(const ObDrawList& other);
    // Adopts a handle of items of the given size.
    ObDrawList(SInt32 itemSize, Handle items);
    ObDrawList& operator=(const ObDrawList& other) = default;
    ~ObDrawList() override;

    ArrayIndexT Count() const { return static_cast<ArrayIndexT>(GetCount()); }
    // The object at index i (1-based); null for a bad index.
    ObDraw* At(ArrayIndexT i) const;

    // Union of the draw bounds; (0, 0, 0, 0) when empty.
    Rect EnclosingRect() const;
    // Draws from the last to the first, each clipped away from the objects
    // drawn before it; selectedOnly draws only the selected ones.
    void Draw(bool selectedOnly);
    // Draws the object where no object in front of it lies.
    void DrawUnobscuredPortion(ObDraw* object, RGBColor color);
    // Draws without handles and without clipping, last to first.
    void DrawWithoutHandles(bool selectedOnly);
    void Frame(SInt16 dh, SInt16 dv, bool flag);
    // First hit from the front; LastHit from the back.
    ObDraw* FirstHit(Point p) const;
    ObDraw* LastHit(Point p) const;
    // Cycles through the objects under p from current, towards the front
    // (PreviousHit) or the back (NextHit); null when current is not hit.
    ObDraw* PreviousHit(Point p, ObDraw* current) const;
    ObDraw* NextHit(Point p, ObDraw* current) const;
    ObDraw* First() const;
    ObDraw* Last() const;
    // Appends every listed ObPolygon (or subclass), in list order.
    void DumpPolygonsIntoArray(TSArray<ObPolygon*>& out) const;
    bool ExistsInList(const ObDraw* object) const;
    // Inserts at the front / the back unless already listed.
    void Add(ObDraw* object);
    void Append(ObDraw* object);
    // 1 a selected object's handle, 2 a selected object's body, 4 and 3 the
    // same for any object (last-listed first), 0 nothing.
    SInt16 CursorTrack(Point p) const;
    ObDraw* FirstSelected() const;
    // Union of the draw bounds, empty ones at the start skipped; withOrigin
    // stretches it to reach (0, 0).
    Rect BoundingRect(bool withOrigin) const;
    // A new region (caller owns): the union of the objects' regions.
    RgnHandle UnionRegion() const;
    void RemoveAll();
    void SelectAll();
    void UnselectAll();
    void MoveAll(SInt16 dh, SInt16 dv);
    // Each object becomes a drag item of its own, carrying the record with
    // the object's drag token (never its address) as the dragged item.
    void AddToDrag(OpaqueDragRef* drag, SInt32 flavor, DragInfoRec record) const;
    // A new list (caller owns) with the same pointers in the same order.
    ObDrawList* Clone() const;
    bool ContainsObjectOfType(UInt32 type) const;
    // Object IDs first, first + 1, ... from index 1.
    void SetObjectIDs(UInt32 first);
    // The first object (or member of one) with the ID; null when none.
    ObDraw* FindByObjectIDs(UInt32 id) const;
    ObDraw* FindByName(const SString& name) const;
    SInt16 GetCountOf(UInt32 type) const;
    // Molds each later polygon ('Tpol') against each earlier one; appends
    // every polygon that changed, once per molding.
    void MoldPolygons(TSArray<ObPolygon*>& changed);

    // Alignment and grid placement (ObAlign.cpp, flags in ObAlign.h).
    // The command's flags with the Option key's state now.
    void Align(SInt32 command);
    void Align(UInt32 flags, bool option);
    // packed != 0 packs the grid, 0 spreads it over the objects' area.
    void AlignToGrid(UInt32 packed, bool option);
    // Fills cells (ObGridCell items, list order) and the grid's size.
    void AssignToOptimalGrid(LArray& cells, SInt32& rows, SInt32& columns);
    static void RemoveEmptyRowsAndColumns(LArray& cells, SInt32& rows, SInt32& columns);

private:
    // The region that obscures drawing: objects from index 1 up to (not
    // including) stop; all of them when stop is not listed.
    RgnHandle RegionInFrontOf(const ObDraw* stop) const;
    // The next object hit by p after current, stepping by step (1 or -1).
    ObDraw* CycleHit(Point p, ObDraw* current, SInt32 step) const;
};
