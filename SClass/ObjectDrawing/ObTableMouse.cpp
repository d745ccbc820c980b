// The mouse over a selected grid: cursors, cell selection, dragging the
// dividers (live, or as an exclusive-or line when the window draws slowly),
// double clicks and dragging members out of their cells.
#include "SClass/ObjectDrawing/ObTable.h"

#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/LPane.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UMouseTracking.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/ObjectDrawing/ObArrow.h"  // StColorPenState
#include "SClass/FunctionLibraries/SStdLib.h"
#include "SClass/ObjectDrawing/ObDrawList.h"
#include "SClass/ObjectDrawing/ObDrawView.h"
#include "SClass/ObjectDrawing/ObTextBox.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "SClass/Utilities/UPreferencesService.h"

#include <algorithm>
#include <vector>

namespace {

constexpr SInt16 kObTableColumnCursor = 6;
constexpr SInt16 kObTableRowCursor = 7;
constexpr SInt16 kObTableInsideCursor = 1204;
constexpr SInt16 kObTableHandleCursor = 2;
// A divider never comes closer than this to the one before it (a content
// size of 5 plus the insets).
constexpr SInt32 kObTableDividerGap = 9;

// The mouse in the view's local (magnified) coordinates.
Point ObTableMouseLocal(ObDrawView& view, MouseTrackingResult& result)
{
    Point pt{};
    UMouseTracking::TrackMouseDown(nullptr, pt, result);
    // The tracked point is in port coordinates, while the drag loops compare positions in the
    // view's local ones. The tracking result goes back through the reference, and the loops end on
    // it.
    view.PortToLocalPoint(pt);
    return pt;
}

// One exclusive-or divider line between two view-local points; drawn twice
// it is gone.
void ObTableXorDivider(ObDrawView& view, Point from, Point to)
{
    view.LocalToPortPoint(from);
    view.LocalToPortPoint(to);
    StColorPenState saved;
    // PenNormal resets the transfer mode, so it has to come before PenMode.
    PenNormal();
    PenMode(patXor);
    RGBForeColor(&kGray3);
    MoveTo(from.h, from.v);
    LineTo(to.h, to.v);
}

}  // namespace

// ---- cursor ---------------------------------------------------------------------------------

SInt16 ObTable::GetDesiredCursor(Point p, bool asSelected)
{
    const SInt16 h = PointToHandleIndex(p);
    // An enclosing object can pass asSelected to ask for the cursor the grid would show if
    // selected, as this method does with its own members below.
    if (!GetSelect() && !asSelected) return 0;
    if (h == -1) return 0;
    // Index -1 means the point missed the grid and 5 means it lies inside; the other values are
    // handles.
    if (h != 5) return kObTableHandleCursor;
    const Point tp = TablePoint(p);
    long index = 0;
    // Dividers are tested before cells, in the same order as in ClickSelf, so the cursor announces
    // what a press would do there.
    if (CursorOnColumnDivider(tp, index)) return kObTableColumnCursor;
    if (CursorOnRowDivider(tp, index)) return kObTableRowCursor;
    long row = 0, col = 0;
    if (!PointToCell(tp, row, col)) return kObTableInsideCursor;
    if (ObDraw* member = GetObjectInCell(row, col, &p))
        if (const SInt16 own = member->GetDesiredCursor(p, true)) return own;
    return kObTableInsideCursor;
}

// ---- clicks ---------------------------------------------------------------------------------

bool ObTable::ClickSelf(const SMouseDownEvent& event, bool selected)
{
    // A result of false leaves the press to the caller; true means the grid has dealt with it.
    if (!selected) return false;
    const float m = PosMagnification();
    // The point is brought back to unmagnified units, vertical first as Point orders them: a local
    // h of 300 at magnification 2 becomes 150.
    Point pt{static_cast<SInt16>(event.whereLocal.v / m), static_cast<SInt16>(event.whereLocal.h / m)};
    const Point tp = TablePoint(pt);
    long index = 0;
    if (CursorOnColumnDivider(tp, index)) {
        DragColumnDivider(pt, index);
        return true;
    }
    if (CursorOnRowDivider(tp, index)) {
        DragRowDivider(pt, index);
        return true;
    }
    long row = 0, col = 0;
    if (!PointToCell(tp, row, col)) return false;
    const EventModifiers mods = event.macEvent.modifiers;
    if (CellIsSelected(row, col)) {
        // Control on a selected cell takes it out of the selection, and the press is still
        // reported as not handled.
        if (mods & controlKey) {
            UnselectCell(row, col);
            return false;
        }
        // A member gets the click only when its cell is the sole selected one. With several
        // selected, the press can only start a drag of them all.
        if (SelectedCellCount() == 1)
            if (ObDraw* member = GetObjectInCell(row, col, &pt))
                if (member->ClickSelf(event, true)) {
                    // The click may have changed the member, so the items are fitted to their
                    // cells again.
                    RepositionCellItems();
                    return true;
                }
        WaitAndDrag(event);
        return true;
    }
    // A press that moves belongs to the view: it drags the whole grid.
    if (WaitMouseMoved(event.macEvent.where)) return false;
    if (mods & shiftKey) {
        SelectCellRange(row, col);
    } else {
        // Control keeps the other selected cells; a plain click replaces them.
        if (!(mods & controlKey)) UnselectAll();
        SelectCell(row, col);
    }
    return true;
}

SInt32 ObTable::DoDoubleClick(Point p)
{
    bool result = false;
    long row = 0, col = 0;
    // A double click that misses the selected cells opens the grid's own information dialog. On a
    // selected cell it goes to the selection, to the member, or, with Option held over an empty
    // cell, to a new text box. An empty cell without Option does nothing and returns 0.
    if (PointToCell(TablePoint(p), row, col) && CellIsSelected(row, col)) {
        if (SelectedCellCount() > 1) {
            result = fView != nullptr && fView->DoMultiItemInfoDLog();
        } else if (ObDraw* member = GetObjectInCell(row, col, &p)) {
            result = member->DoDoubleClick(p) != 0;
        } else if (OptionKeyDown()) {
            auto* box = new ObTextBox(fView);
            box->SetWrapping(1);
            Rect content = GetCellContentRect(row, col);
            ::OffsetRect(&content, fBounds.left, fBounds.top);
            box->SetBounds(content);
            if (AssignItemToTable(box, row, col) != 0) {
                // No cell took the box, so it is deleted here.
                box->DeleteExec();
                AssertMsg_(false, "AssignItemToTable(newTextBox, row, col) == 0");
            }
            result = box->DoDoubleClick(p) != 0;
        }
    } else {
        result = DoInfoDlog(kObInfoDialogID) != 0;
    }
    if (result) RepositionCellItems();
    return result ? 1 : 0;
}

// ---- dragging members out ---------------------------------------------------------------------

void ObTable::WaitAndDrag(const SMouseDownEvent& event)
{
    // A press released without moving ends here and leaves the selection as it was.
    if (!WaitMouseMoved(event.macEvent.where)) return;
    if (fView == nullptr) return;
    // The cells are copied out first, because deselecting and removing members below can change
    // the lists that hold them.
    std::vector<ObTableCell> taken;
    for (const SelectedCell& s : fSelectedCells) {
        ObTableCell cell{};
        if (GetTableCell(s.row, s.col, cell)) taken.push_back(cell);
    }
    if (taken.empty()) return;
    const bool option = (event.macEvent.modifiers & optionKey) != 0;

    fView->UnselectAll();
    ObDrawList remembered;
    for (auto it = taken.rbegin(); it != taken.rend(); ++it) {
        ObDraw* member = it->fObject;
        member->Select(true);
        if (option) {
            remembered.Add(member);
        } else {
            ObTableCell cell = *it;
            // The member leaves its cell before the view takes it, so it is not held by both. From
            // then on the view drags it like any other of its objects.
            RemoveItem(cell);
            fView->AddDrawObject(member);
        }
    }
    fView->DrawWindowNow();
    if (option) {
        // Copies leave; the members stay in their cells, unselected.
        if (Handle copies = fView->CopyItemsInList(remembered)) {
            fView->InsertItems(copies, false);
            // The handle of copies belongs to this method and is released once the view has
            // inserted its items.
            DisposeHandle(copies);
        }
        for (ArrayIndexT i = 1; i <= remembered.Count(); ++i) remembered.At(i)->Select(false);
    }
    fView->Drag(event);
}

// ---- dividers -------------------------------------------------------------------------------------

namespace {

// One axis of a divider drag: horizontal for columns (h), vertical for rows.
struct ObTableDividerAxis {
    // True for a row divider: the drag then follows v and the line runs along h. False swaps the
    // two.
    bool rows;
    SInt16 Along(Point p) const { return rows ? p.v : p.h; }
    // A line across the grid at position x along the axis (view-local).
    void Line(ObDrawView& view, SInt32 x, SInt32 from, SInt32 to) const
    {
        if (rows)
            ObTableXorDivider(view, Point{SInt16(x), SInt16(from)}, Point{SInt16(x), SInt16(to)});
        else
            ObTableXorDivider(view, Point{SInt16(from), SInt16(x)}, Point{SInt16(to), SInt16(x)});
    }
};

}  // namespace

void ObTable::DragColumnDivider(Point p, long col)
{
    DragDivider(p, col, false);
}

void ObTable::DragRowDivider(Point p, long row)
{
    DragDivider(p, row, true);
}

// Drags one divider in two possible stages. With live dragging on, the offsets change and the
// window is redrawn at each move until the button is released or one redraw takes too long. After
// that, or with live dragging off, only an outline moves and the offsets change once on release.
// Without a view nothing moves.
void ObTable::DragDivider(Point p, long index, bool rows)
{
    std::vector<SInt32>& offsets = rows ? fRowOffsets : fColumnOffsets;
    if (index < 0 || static_cast<size_t>(index) >= offsets.size()) return;
    const size_t i = static_cast<size_t>(index);
    const ObTableDividerAxis axis{rows};
    const float mag = fView != nullptr ? fView->GetPosMagnification() : 1.0f;
    const SInt32 origin = rows ? fBounds.top : fBounds.left;
    const SInt32 acrossFrom = rows ? fBounds.left : fBounds.top;
    const SInt32 acrossTo = rows ? fBounds.right : fBounds.bottom;
    // The limit is measured from the previous divider, or from the grid's edge for the first one.
    // With the previous divider at 50 and a pen width of 1 it is 60.
    const SInt32 minimum = (i == 0 ? 0 : offsets[i - 1]) + PenWidth() + kObTableDividerGap;
    SInt32 lowest = static_cast<SInt32>((origin + minimum) * mag);
    // At about half size one pixel covers two units, so the pointer may go one pixel lower to
    // reach the limit despite rounding. moveBy still holds the limit itself.
    if (mag < 0.51f) --lowest;
    // Moves the divider and every later one by step, never below the minimum.
    auto moveBy = [&](SInt32 step) {
        // Moving all later offsets by the same step keeps the sizes of the cells behind the
        // divider. With offsets 50, 100, 150, index 1 and a minimum of 60, a step of -60 is cut to
        // -40 and gives 50, 60, 110.
        step = std::max(step, minimum - offsets[i]);
        for (size_t k = i; k < offsets.size(); ++k) offsets[k] += step;
        CellsResized();
        RepositionCellItems();
    };
    SInt32 previous = static_cast<SInt32>(axis.Along(p) * mag);
    MouseTrackingResult result = kMouseTrackingMouseDown;

    if (fView != nullptr && PreferencesService::Get().UseLiveWindowDrags()) {
        bool slow = false;
        while (result != kMouseTrackingMouseUp && !slow) {
            const SInt32 x = std::max<SInt32>(axis.Along(ObTableMouseLocal(*fView, result)), lowest);
            if (x == previous) continue;
            moveBy(static_cast<SInt32>((x - previous) / mag));
            previous = x;
            const UInt32 t0 = UEventPump::Ticks();
            fView->DrawWindowNow();
            slow = UEventPump::Ticks() - t0 > ObDrawView::kLiveDragTicks;
        }
        if (result == kMouseTrackingMouseUp) return;
        // The window draws too slowly: an outline takes over from here.
    }
    if (fView == nullptr) return;

    const SInt32 line = static_cast<SInt32>((origin + offsets[i]) * mag);
    const SInt32 from = static_cast<SInt32>(acrossFrom * mag), to = static_cast<SInt32>(acrossTo * mag);
    // The outline measures from the last position handled, so movement already applied live is not
    // counted twice.
    const SInt32 start = previous;
    SInt32 shown = previous;
    // This first line is drawn once and stays visible. Each move draws it again at the old place
    // to erase it, then at the new one, and the call after the loop erases the last.
    axis.Line(*fView, line, from, to);
    while (result != kMouseTrackingMouseUp) {
        const SInt32 x = std::max<SInt32>(axis.Along(ObTableMouseLocal(*fView, result)), lowest);
        if (x == shown) continue;
        axis.Line(*fView, line + (shown - start), from, to);
        shown = x;
        axis.Line(*fView, line + (shown - start), from, to);
    }
    axis.Line(*fView, line + (shown - start), from, to);
    // The pointer's travel is turned back into grid units: at magnification 2, a divider at 50
    // dragged 20 pixels onward ends at 60.
    const SInt32 target = std::max(offsets[i] + static_cast<SInt32>((shown - start) / mag), minimum);
    if (target != offsets[i]) moveBy(target - offsets[i]);
    else RepositionCellItems();
}
