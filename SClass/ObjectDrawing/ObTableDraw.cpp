/*
 * Draws a grid on screen and packs it into a list of pictures. DrawSelf paints the fill and
 * divider lines, frames the selected cells, then draws the members clipped to their cells and puts
 * the handles on top. MakePicture reuses DrawGrid with no offset and lets the members supply their
 * own pictures. Cell positions are in unmagnified units relative to the top left of fBounds, so
 * cell rectangles are shifted by fBounds before they are scaled.
 */
#include "Platform/Geometry/QDGeometry.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/ObjectDrawing/ObArrow.h"
#include "SClass/ObjectDrawing/ObDrawView.h"
#include "SClass/ObjectDrawing/ObTable.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"

#include <algorithm>

namespace {

const RGBColor kObTableSelectColor{0, 40000, 40000};

// The cast cuts off the fraction: 7 at 0.5 gives 3. DrawGridLines adds dh and dv after this call,
// so those offsets are not magnified.
SInt16 ObTableMagnified(SInt32 model, float m)
{
    return static_cast<SInt16>(static_cast<float>(model) * m);
}

}  // namespace

void ObTable::DrawSelf(RGBColor* color, SInt16 penSize, SInt16 dh, SInt16 dv)
{
    StPicGroup group(true);
    {
        // This block ends before the members are drawn, because each of them gets its own clip
        // below.
        StClipRgnState clip;
        if (fClipping) clip.ClipToIntersection(fClipRect);
        DrawGrid(dh, dv);
        DrawSelectedCells(dh, dv);
    }

    // Members report changes while drawn; they are counted and the view is
    // refreshed once afterwards.
    const SInt16 savedCount = fChangeCount;
    // The count starts at 1, so a value above 1 after the loop means that something reported a
    // change.
    fChangeCount = 1;
    const float m = PosMagnification();
    // The loop walks a copy, so a change to fTableCells while a member draws cannot invalidate the
    // iteration.
    for (const ObTableCell& cell : std::vector<ObTableCell>(fTableCells)) {
        if (cell.fObject == nullptr || cell.fRow < 0 || cell.fRow >= fNRows || cell.fCol < 0 ||
            cell.fCol >= fNCols)
            continue;
        Rect content = GetCellContentRect(cell.fRow, cell.fCol);
        ::OffsetRect(&content, fBounds.left, fBounds.top);
        Rect r;
        ScaleRect(content, m, r);
        // A member is held to its cell's content area and, when the grid itself is clipped, to the
        // part of it inside fClipRect.
        if (fClipping) ::SectRect(&r, &fClipRect, &r);
        StObjectClip memberClip(cell.fObject, r);
        cell.fObject->Draw(color, penSize, dh, dv);
    }
    if (GetSelect()) DrawHandles();
    const bool changed = fChangeCount > 1;
    // The earlier count goes back before Refresh, so the temporary counting does not outlast this
    // call.
    fChangeCount = savedCount;
    if (changed) Refresh();
}

void ObTable::DrawGrid(SInt16 dh, SInt16 dv)
{
    StColorPenState pen;
    sPicGraph.PenNormal();
    Rect r;
    ScaleRect(fBounds, PosMagnification(), r);
    ::OffsetRect(&r, dh, dv);
    // The fill comes before the lines, which it would otherwise paint over. The no-fill colour
    // also works for lines: it leaves them out, as a line width of 0 does.
    if (!(fFillColor == gColorOfNoFill)) {
        sPicGraph.RGBForeColor(&fFillColor);
        sPicGraph.PaintRect(&r);
    }
    if (fLineColor == gColorOfNoFill || LineWidth() == 0) return;
    sPicGraph.RGBForeColor(&fLineColor);
    DrawGridLines(dh, dv);
}

void ObTable::DrawGridLines(SInt16 dh, SInt16 dv)
{
    const float pos = PosMagnification();
    const float mag = fView != nullptr ? fView->GetMagnification() : 1.0f;
    // Thickness follows the view's general magnification while positions follow PosMagnification.
    // A line never gets thinner than one pixel: width 1 at 0.5 truncates to 0 and is raised to 1.
    const SInt32 wide = static_cast<SInt32>(static_cast<float>(LineWidth()) * mag);
    const SInt16 pen = static_cast<SInt16>(wide > 1 ? wide : 1);
    const SInt16 dash = static_cast<SInt16>(static_cast<float>(LinePattern()) * pos + 0.5f);
    const SInt32 top = fBounds.top, left = fBounds.left;
    const SInt16 t = static_cast<SInt16>(ObTableMagnified(top, pos) + dv);
    const SInt16 l = static_cast<SInt16>(ObTableMagnified(left, pos) + dh);
    const SInt16 b = static_cast<SInt16>(ObTableMagnified(fBounds.bottom, pos) + dv);
    const SInt16 rt = static_cast<SInt16>(ObTableMagnified(fBounds.right, pos) + dh);

    DrawSimpleDashedLine(pen, pen, Point{t, l}, Point{b, l}, 0, 0, nullptr);
    for (SInt32 c = 0; c < fNCols; ++c) {
        const bool last = c == fNCols - 1;
        // Each offset is the far edge of its column, so the near edge of the grid is drawn
        // separately above. The last line is pulled back by one unit to stay inside fBounds.
        const SInt32 at = left + fColumnOffsets[static_cast<size_t>(c)] - (last ? 1 : 0);
        const SInt16 h = static_cast<SInt16>(ObTableMagnified(at, pos) + dh);
        // The outer edge and the divider behind a header column get a dash of 0. With four columns
        // and a header, columns 0 and 3 get 0 while 1 and 2 get the pattern.
        const bool dashed = !last && c >= (fFirstColumnHeader ? 1 : 0);
        DrawSimpleDashedLine(pen, pen, Point{t, h}, Point{b, h}, dashed ? dash : 0, 0, nullptr);
    }
    DrawSimpleDashedLine(pen, pen, Point{t, l}, Point{t, rt}, 0, 0, nullptr);
    for (SInt32 r = 0; r < fNRows; ++r) {
        const bool last = r == fNRows - 1;
        const SInt32 at = top + fRowOffsets[static_cast<size_t>(r)] - (last ? 1 : 0);
        const SInt16 v = static_cast<SInt16>(ObTableMagnified(at, pos) + dv);
        const bool dashed = !last && r >= (fFirstRowHeader ? 1 : 0);
        DrawSimpleDashedLine(pen, pen, Point{v, l}, Point{v, rt}, dashed ? dash : 0, 0, nullptr);
    }
}

void ObTable::FrameCell(long row, long col, const RGBColor& color)
{
    Rect cell = GetCellRect(row, col);
    ::OffsetRect(&cell, fBounds.left, fBounds.top);
    // Only the top and left move inward, past the divider that the cell shares with its neighbour
    // before it.
    cell.top = static_cast<SInt16>(cell.top + PenWidth());
    cell.left = static_cast<SInt16>(cell.left + PenWidth());
    const float pos = PosMagnification();
    Rect r;
    ScaleRect(cell, pos, r);
    const SInt32 wide = static_cast<SInt32>(2.0f * pos);
    const SInt16 pen = static_cast<SInt16>(wide > 1 ? wide : 1);
    StColorPenState state;
    sPicGraph.PenNormal();
    sPicGraph.PenSize(pen, pen);
    sPicGraph.RGBForeColor(&color);
    sPicGraph.FrameRect(&r);
}

void ObTable::DrawSelectedCells(SInt16 /*dh*/, SInt16 /*dv*/)
{
    for (const SelectedCell& s : fSelectedCells)
        if (s.row >= 0 && s.row < fNRows && s.col >= 0 && s.col < fNCols)
            FrameCell(s.row, s.col, kObTableSelectColor);
}

PicList* ObTable::MakePicture(Rect& frame, MultiTaskProcessor* holder, bool flag)
{
    const bool wasSelected = GetSelect();
    // The grid is deselected while the pictures are made and selected again at the end.
    if (wasSelected) Select(false);
    frame = GetBounds();
    auto* list = new PicList(frame, "ObTable PicList", 'PLst');
    list->SetGrouped(true);
    auto* gridPic = new Pic("ObTable grid");
    {
        Rect r = frame;
        StPicOpen open(gridPic, r);
        StPicGroup group(true);
        DrawGrid(0, 0);
    }
    // The grid's picture goes in first and the members follow it, each at the position after the
    // current last one.
    list->AddPic(gridPic, frame, static_cast<SInt32>(list->GetCount()) + 1);
    for (const ObTableCell& cell : std::vector<ObTableCell>(fTableCells)) {
        if (cell.fObject == nullptr) continue;
        Rect memberRect;
        PicList* picture = cell.fObject->MakePicture(memberRect, holder, flag);
        list->AddPic(picture, memberRect, static_cast<SInt32>(list->GetCount()) + 1);
    }
    list->SetBoundingRect(false);
    if (wasSelected) Select(true);
    return list;
}
