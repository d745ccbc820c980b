/*
 * A table view that keeps its border settings and its controller and leaves scrolling, image size,
 * cell rectangles, clicks and range drawing to LTableView. Questions about selection, columns and
 * widths get fixed answers that do not depend on the table's contents. Methods that return a bool
 * beside an output record use false to say that the record was not filled.
 */
#include "Source/Tables/FTableView.h"

// The ID is assigned in the body, after the LTableView constructor has run, so that the value of
// this class is the one that remains. The other constructor does the same.
FTableView::FTableView(LStream* inStream) : LTableView(inStream) { mClassID = class_ID; }
FTableView::FTableView(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo) : LTableView(inPaneInfo, inViewInfo)
{
    mClassID = class_ID;
}
// Only stores the two flags. No redraw is requested, so a caller that wants the change to show has
// to refresh the view.
void FTableView::SetBorders(bool horizontal, bool vertical)
{
    fHorizontalBorders = horizontal;
    fVerticalBorders = vertical;
}
void FTableView::GetBorders(bool& horizontal, bool& vertical) const
{
    horizontal = fHorizontalBorders;
    vertical = fVerticalBorders;
}
// The label is not assigned, so the caller sees whatever the string held before the call.
void FTableView::GetColumnLabel(SInt32, SString&) const {}
void FTableView::SetColumnLabel(SInt32, const SString&) {}
FTableViewTitles* FTableView::GetTitleBar() { return nullptr; }
void FTableView::InitializeColumns(const SString*) {}
// Replaces the earlier controller without deleting it; null is stored like any other value.
void FTableView::SetController(FTableViewer* controller) { fController = controller; }
bool FTableView::AnySelectedCells() const { return false; }
bool FTableView::SingleCellSelected() const { return false; }
void FTableView::SelectColumn(SInt32, UInt32) {}
void FTableView::SortClick(SInt32, bool) {}
SInt32 FTableView::GetSortIndex() const { return 1; }
void FTableView::CopySelection() {}
SInt32 FTableView::CumulativeWidth(SInt32, SInt32) const { return 0; }
// The answer is 8 for each column and is never 0, so a width taken from it cannot collapse to
// nothing.
SInt32 FTableView::MaxColumnContentWidth(SInt32) { return 8; }
void FTableView::SetColumnFormats(const TSArray<FTableColumnFormatSet>&, const TSArray<bool>&) {}
bool FTableView::IsHidden(SInt32) const { return false; }
SInt32 FTableView::NColumns() const { return 1; }
void FTableView::GetCellString(SInt32, SInt32, SString&) const {}
void FTableView::DrawCellBorders(const STableCell&, const Rect&) {}
void FTableView::GetCellFormat(const FTableViewCellData&, SInt32, SInt16&, bool&, RGBColor*, RGBColor*) const {}
void FTableView::ScrollImageBy(SInt32 dh, SInt32 dv, Boolean refresh) { LTableView::ScrollImageBy(dh, dv, refresh); }
void FTableView::AdjustImageSize(Boolean refresh) { LTableView::AdjustImageSize(refresh); }
Boolean FTableView::GetLocalCellRect(const STableCell& c, Rect& r) const { return LTableView::GetLocalCellRect(c, r); }
// False means that the record was left untouched, so the caller must not read it as the contents
// of the cell.
bool FTableView::GetCellRecord(const STableCell&, FTableViewCellData&) const { return false; }
void FTableView::SetCellRecord(const STableCell&, const FTableViewCellData&) {}
void FTableView::ClickSelf(const SMouseDownEvent& e) { LTableView::ClickSelf(e); }
void FTableView::ClickCell(const STableCell&, const SMouseDownEvent&) {}
void FTableView::DrawCellRange(const STableCell& a, const STableCell& b) { LTableView::DrawCellRange(a, b); }
void FTableView::DrawCell(const STableCell&, const Rect&) {}
