/*
 * Draws the five headings above a column list and keeps no widths of its own: at each drawing it
 * asks the list for the labels, the column widths and the sideways scroll position.
 * FinishCreateSelf finds the list among the panes of the superview, and without it nothing is
 * drawn. HeadingCell turns the list's widths into local rectangles and DrawSelf paints them, so
 * the list has to refresh the bar whenever its widths or scroll position change.
 */
#include "Source/UI/Tables/FTableColTitleBar.h"

#include "Platform/Geometry/QDRegion.h"
#include "Platform/PowerPlant/LView.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/UI/Tables/FTableColumnListBox.h"
#include "Source/UI/Tables/FTableViewTitles.h"

#include <algorithm>

namespace {

const RGBColor kTitleActiveText = {0, 0, 0};
const RGBColor kTitleInactiveText = {39321, 39321, 39321};
const RGBColor kTitleCellFill = {56797, 56797, 56797};
const RGBColor kTitleBlack = {0, 0, 0};

// Clips drawing to a rectangle for the scope, the clip before restored.
class StTitleClip {
public:
    explicit StTitleClip(const Rect& r) : fSaved(NewRgn())
    {
        GetClip(fSaved);
        ClipRect(&r);
    }
    ~StTitleClip()
    {
        SetClip(fSaved);
        DisposeRgn(fSaved);
    }
    StTitleClip(const StTitleClip&) = delete;
    StTitleClip& operator=(const StTitleClip&) = delete;

private:
    RgnHandle fSaved;
};

// Sums of widths and scroll offsets are made in 32 bits and held at the 16-bit limits here, so a
// far scrolled cell does not wrap round to the other side.
SInt16 TitleClip16(SInt32 v) { return static_cast<SInt16>(std::clamp<SInt32>(v, -32768, 32767)); }

}  // namespace

FTableColTitleBar::FTableColTitleBar(LStream* inStream) : LPane(inStream) { SetClassID(class_ID); }

FTableColTitleBar::FTableColTitleBar(const SPaneInfo& inPaneInfo) : LPane(inPaneInfo) { SetClassID(class_ID); }

void FTableColTitleBar::FinishCreateSelf()
{
    LView* super = GetSuperView();
    LPane* list = super != nullptr ? super->FindPaneByID(kColumnListPane) : nullptr;
    fListBox = dynamic_cast<FTableColumnListBox*>(list);
    if (fListBox == nullptr) {
        try {
            AssertionFailed("fListBox", "Source/Analysis/Tables/FTableColTitleBar", __LINE__);
        } catch (...) {
            // Reported; the bar then labels nothing.
        }
    }
}

// The heading colour depends on whether the window is active, so a change of state needs a redraw.
void FTableColTitleBar::ActivateSelf() { Refresh(); }

void FTableColTitleBar::DeactivateSelf() { Refresh(); }

// Adds up the widths from one pixel left of the frame, less the scroll. With the frame at 0, no
// scroll and widths of 70 and 100, cell 1 runs from -1 to 92 (70 plus the icon area's 23) and cell
// 2 from 92 to 192. An index below 1, or no list, gives an empty cell.
Rect FTableColTitleBar::HeadingCell(SInt16 i) const
{
    Rect frame;
    CalcLocalFrameRect(frame);
    Rect cell = frame;
    cell.left = cell.right = static_cast<SInt16>(frame.left - 1);
    if (fListBox != nullptr) {
        SPoint32 scroll;
        fListBox->GetScrollPosition(scroll);
        cell.left = cell.right = TitleClip16(cell.left - scroll.h);
        for (SInt16 k = 1; k <= i && k <= 5; ++k) {
            cell.left = cell.right;
            const SInt32 width = fListBox->GetColWidth(k) + (k == 1 ? kIconAreaWidth : 0);
            // The list's last column can have a negative width when the frame ends before it; that
            // counts as 0.
            cell.right = TitleClip16(cell.left + std::max<SInt32>(width, 0));
        }
    }
    return cell;
}

void FTableColTitleBar::DrawSelf()
{
    if (fListBox == nullptr) return;
    Rect frame;
    CalcLocalFrameRect(frame);
    LWindow* window = GetWindow();
    const bool active = window == nullptr || window->IsActive();
    const RGBColor& heading = active ? kTitleActiveText : kTitleInactiveText;

    StTitleClip clip(frame);
    sPicGraph.TextFont(0);
    sPicGraph.TextSize(10);
    for (SInt16 i = 1; i <= 5; ++i) {
        const Rect cell = HeadingCell(i);
        if (cell.right > cell.left) DrawBevelRect(cell, 1, kTitleCellFill, false);
        sPicGraph.TextFace(0);
        sPicGraph.TextMode(srcOr);
        sPicGraph.RGBForeColor(&heading);
        Rect text = cell;
        OffsetRect(&text, 0, 2);
        fListBox->GetColumnLabel(i).DrawTextQuartz(text, 0, 1);
        sPicGraph.PenNormal();
        sPicGraph.RGBForeColor(&kTitleBlack);
        sPicGraph.MoveTo(cell.right, frame.top);
        sPicGraph.LineTo(cell.right, frame.bottom);
    }
    sPicGraph.PenNormal();
    sPicGraph.TextMode(srcOr);
    sPicGraph.RGBForeColor(&kTitleBlack);
    sPicGraph.FrameRect(&frame);
}
