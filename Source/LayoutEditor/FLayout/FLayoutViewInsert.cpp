// Content arriving on a layout page: dropped text, trees of nodes, where new
// content goes, copies of items in and out, pasting.
#include "Source/LayoutEditor/FLayout/FLayoutView.h"

// Hands a layout page's drag test to SLayoutView, and its paste, copy and coordinate mapping
// straight to ObDrawView. The calls that place content answer with fixed values: a zero point for
// positions and null for inserted items.
Boolean FLayoutView::ItemIsAcceptable(DragReference drag, ItemReference item)
{
    return SLayoutView::ItemIsAcceptable(drag, item);
}

bool FLayoutView::PasteableItems()
{
    return ObDrawView::PasteableItems();
}

void SLayoutView::ProcessTextItems(DragReference, UInt16) {}

void FLayoutView::ProcessTextItems(DragReference, UInt16) {}

void FLayoutView::InsertTreeAt(Point&, FAnalysisNode*, SString&) {}

Point FLayoutView::GetNewInsertionPosition()
{
    // The empty braces set both coordinates to 0; a plain local Point would hold undefined values.
    return Point{};
}

Point FLayoutView::CalcDropOffset(Point, Rect)
{
    return Point{};
}

SInt32 FLayoutView::MapCoordinateSpace(Point* points, SInt32 n)
{
    return ObDrawView::MapCoordinateSpace(points, n);
}

Handle FLayoutView::CopyItemsInList(ObDrawList& list)
{
    return ObDrawView::CopyItemsInList(list);
}

ObDraw* FLayoutView::InsertItems(char**, bool, SInt16, SInt16, bool, bool)
{
    // Null means that no object was inserted, so callers must test the result before using it.
    return nullptr;
}

ObDraw* FLayoutView::InsertItemsOffset(char**, SInt16, SInt16, bool)
{
    return nullptr;
}

void FLayoutView::ModifyListBounds(ObDrawList*, Rect&) {}

void FLayoutView::PasteFromScrap()
{
    ObDrawView::PasteFromScrap();
}
