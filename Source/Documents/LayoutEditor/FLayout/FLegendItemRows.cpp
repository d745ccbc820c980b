// Editing a graph's layers through its legend on the page: the colour box
// picks the layer's line colour, the line sample its pen, fill and dash, a
// drag reorders the layers, Option-click and the delete keys remove one and
// Control-click marks a control layer.
#include "Source/Documents/LayoutEditor/FLayout/FLegendItem.h"

#include "Platform/Framework/LArray.h"
#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/LMenu.h"
#include "Platform/PowerPlant/LPane.h"
#include "Platform/PowerPlant/UMouseTracking.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/ObjectDrawing/ObDrawView.h"
#include "SClass/PanesAndViews/SPaneUtilities.h"
#include "SClass/PanesAndViews/SPopUpPalette.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Documents/LayoutEditor/FLayout/FChartItem.h"
#include "Source/Documents/LayoutEditor/FLayout/FLegendStatSubTable.h"
#include "Source/Documents/LayoutEditor/LayoutHosts.h"
#include "Source/Data/Tasks/TaskManager.h"

#include <algorithm>

namespace {

// Resource ID of the line-style menu. EditRowStyle also needs it to take the menu out of the menu
// list again.
constexpr MenuID kLegendRowStyleMenu = 4313;
// ColorToIndex and TrackMouseDown must get the same rows and columns, otherwise the index found
// for the present colour would name a different palette cell.
constexpr short kLegendPaletteRows = 13;
constexpr short kLegendPaletteCols = 10;
constexpr short kLegendPaletteCell = 12;

// Results of GetDesiredCursor. The remove, control and drag values follow the modifier keys that
// ClickSelf reads, so the two methods have to change together.
enum : SInt16 {
    kLegendCursorNone = 0,
    kLegendCursorOutside = 2,
    kLegendCursorDrag = 7,
    kLegendCursorRemove = 8,
    kLegendCursorRemoveCmd = 9,
    kLegendCursorMarkControl = 10,
    kLegendCursorUnmarkControl = 11,
    kLegendCursorBody = 1204,
    kLegendCursorLineStyle = 1210,
    kLegendCursorColor = 1211,
};

// Pen widths of items 1 to 5 and dash lengths of items 10 to 13.
constexpr short kLegendRowPenWidths[] = {1, 2, 3, 4, 6};
constexpr short kLegendRowDashes[] = {0, 1, 3, 6};
constexpr long kLegendRowFilledItem = 7;
constexpr long kLegendRowFillOnlyItem = 8;
constexpr long kLegendRowFirstDashItem = 10;

// Rows count from 0 and the array from 1, so row 0 is item 1. Gives null for a missing array, a
// negative row or a row past the end, and callers test for that.
LegendSpec* LegendRowLayer(LArray* layers, SInt32 row)
{
    LegendSpec* spec = nullptr;
    if (layers == nullptr || row < 0 || !layers->FetchItemAt(row + 1, &spec)) return nullptr;
    return spec;
}

// The inset is taken before scaling, so the 3-unit border grows with the magnification. The result
// is in the scaled coordinates in which ClickSelf compares the mouse.
Rect LegendScaledInner(const Rect& bounds, float posMagnification)
{
    Rect inner = bounds;
    InsetRect(&inner, 3, 3);
    Rect scaled;
    ScaleRect(inner, posMagnification, scaled);
    return scaled;
}

Point LegendViewToGlobal(ObDrawView* view, Point p)
{
    view->LocalToPortPoint(p);
    view->PortToGlobalPoint(p);
    return p;
}

// The items of the line-style menu, separators as separators, after the
// menu's own.
void AppendLegendStyleItems(MenuRef ioMenu)
{
    MenuRef styles = GetMenu(kLegendRowStyleMenu);
    if (styles == nullptr) return;
    // A Pascal string: the length byte 1, then the dash that AppendMenu turns into a separator.
    static const UInt8 kSeparator[] = {1, '-'};
    for (UInt16 i = 1, n = CountMenuItems(styles); i <= n; ++i) {
        MenuItemAttributes attributes = 0;
        GetMenuItemAttributes(styles, i, &attributes);
        if ((attributes & kMenuItemAttrSeparator) != 0) {
            AppendMenu(ioMenu, kSeparator);
            continue;
        }
        Str255 text;
        GetMenuItemText(styles, i, text);
        // Unlike AppendMenu, this call takes the text literally, so characters such as a slash or
        // a semicolon in an item stay part of its name.
        AppendMenuItemText(ioMenu, text);
    }
    DisposeMenu(styles);
}

}  // namespace

// ---- the line-style menu ---------------------------------------------------------------------

void FLegendItem::SetUpStyleMenu(MenuRef& ioMenu, short inPenWidth, bool inFilled, short inDashLength, long inBase)
{
    // The style items start after inBase, so item 7 of the style list is menu item 10 when inBase
    // is 3.
    if (ioMenu == nullptr || inBase < 0) return;
    // Appends only while the menu has nothing beyond the first inBase items, so a repeated call
    // changes the marks without adding the items twice. EditRowStyle passes base 0 with a loaded
    // menu and gets no additions.
    if (CountMenuItems(ioMenu) <= inBase) AppendLegendStyleItems(ioMenu);
    // This clears the marks of the leading inBase items too, so a caller that marks its own items
    // has to do it after this call.
    for (UInt16 i = 1, n = CountMenuItems(ioMenu); i <= n; ++i) CheckMenuItem(ioMenu, SInt16(i), false);
    auto check = [&](long item, bool on) {
        if (on) CheckMenuItem(ioMenu, SInt16(inBase + item), true);
    };
    // A width outside the table, such as 5, leaves all five width items unmarked.
    for (long i = 0; i < 5; ++i) check(i + 1, inPenWidth == kLegendRowPenWidths[i]);
    // Items 7 and 8 exclude each other through the pen width. Width 2, filled, dash 0 marks items
    // 2, 7 and 10; width 0, filled, dash 0 marks items 8 and 10.
    check(kLegendRowFilledItem, inFilled && inPenWidth != 0);
    check(kLegendRowFillOnlyItem, inFilled && inPenWidth == 0);
    for (long i = 0; i < 4; ++i) check(kLegendRowFirstDashItem + i, inDashLength == kLegendRowDashes[i]);
}

// Takes the item number without the menu's base and changes the values in place. Items that match
// no case, such as 0 for no choice or the separators 6 and 9, go straight to the dash rule at the
// end.
void FLegendItem::SetValuesFromStyleMenu(long inItem, short& ioPenWidth, bool& ioFilled, short& ioDashLength)
{
    if (inItem >= 1 && inItem <= 5) {
        ioPenWidth = kLegendRowPenWidths[inItem - 1];
    } else if (inItem == kLegendRowFilledItem) {
        // With a pen the item toggles the fill. Without one it turns line and fill on together, so
        // a fill-only layer gets pen width 1 and stays filled.
        if (ioPenWidth > 0) {
            ioFilled = !ioFilled;
        } else {
            if (ioPenWidth == 0) ioPenWidth = 1;
            ioFilled = true;
        }
        if (ioFilled) ioDashLength = 0;
    } else if (inItem == kLegendRowFillOnlyItem) {
        // With a pen this always switches to fill only; chosen again at width 0 it drops the fill
        // and restores pen 1, so the layer does not end up with neither line nor fill.
        ioFilled = ioPenWidth != 0 ? true : !ioFilled;
        if (ioFilled) {
            ioPenWidth = 0;
            ioDashLength = 0;
        } else {
            ioPenWidth = 1;
        }
    } else if (inItem >= kLegendRowFirstDashItem && inItem < kLegendRowFirstDashItem + 4) {
        ioDashLength = kLegendRowDashes[inItem - kLegendRowFirstDashItem];
    }
    // A dashed line needs a pen and is never filled.
    if (ioDashLength > 0) {
        // Example: a fill-only layer (pen 0, filled) given item 12 gets dash 3 here, so its pen
        // becomes 1 and its fill goes off.
        if (ioPenWidth == 0) ioPenWidth = 1;
        ioFilled = false;
    }
}

// ---- selection -------------------------------------------------------------------------------

void FLegendItem::InvertSelection()
{
    // The highlight belongs to the screen and is left out while a picture is being made. The upper
    // bound covers a selection whose row has gone since.
    if (fMakingPicture || fSelectedRow < 0 || fSelectedRow >= NRows()) return;
    const float m = ViewMagnification();
    Rect r = GetRowTextRect(fSelectedRow);
    // The casts cut off fractions: at magnification 1.5 the bottom grows by 4 and the left edge
    // moves out by 3.
    r.bottom = SInt16(r.bottom + SInt16(3 * m));
    r.left = SInt16(r.left - SInt16(2 * m));
    ::InvertRect(&r);
}

void FLegendItem::Draw2Lines(SInt16)
{
    // The page draws from its objects: the two rows show again, with the
    // selection, when the view redraws.
    if (fView != nullptr) fView->DrawWindowNow();
}

// Exchanges a layer with the one before or after it in the array. Nothing happens when either row
// is out of range, so the end rows need no check by the caller.
void FLegendItem::Swap2Lines(SInt32 row, bool withPrevious)
{
    const SInt32 neighbour = withPrevious ? row - 1 : row + 1;
    const SInt32 n = NRows();
    if (fLayers == nullptr || row < 0 || row >= n || neighbour < 0 || neighbour >= n) return;
    fLayers->SwapItems(ArrayIndexT(row + 1), ArrayIndexT(neighbour + 1));
    // The row takes its node and texts along: found again by layer number,
    // a layer would meet the sample the parent cached for its old place.
    if (fSubTable != nullptr) fSubTable->MoveRow(row, neighbour);
    // The selection follows the moved layer. ClickSelf relies on this, as it reads fSelectedRow
    // afresh on every pass of its drag loop.
    if (fSelectedRow == row) fSelectedRow = SInt16(neighbour);
    Draw2Lines(SInt16(std::min(row, neighbour)));
}

void FLegendItem::Select(bool on)
{
    // The row selection is dropped whether the legend is being selected or deselected; the refresh
    // removes its highlight.
    if (fSelectedRow >= 0) {
        fSelectedRow = -1;
        Refresh();
    }
    ObTextBox::Select(on);
}

// ---- clicks and keys -------------------------------------------------------------------------

bool FLegendItem::ClickSelf(const SMouseDownEvent& event, bool flag)
{
    // Returns true only when the click was used up by the palette, the style menu or a row drag.
    // The remove and control clicks return false although they act.
    if (!flag || fView == nullptr || fView->GetForcePlaceholders()) return false;
    SFocus::FocusView(fView);
    ::PenNormal();
    const Rect inner = LegendScaledInner(GetBounds(), PosMagnification());
    const Point where = event.whereLocal;
    if (!::PtInRect(where, &inner)) return false;
    const SInt32 n = NRows();
    const SInt32 row = Point2Row(where);
    if (row < 0 || row >= n) return false;

    Rect box = GetColorBoxRect(row);
    // The colour box and the line sample are tested before the modifier keys, so an Option-click
    // on a colour box opens the palette and removes nothing.
    if (::PtInRect(where, &box)) {
        EditRowColor(SInt16(row), where);
        return true;
    }
    box = GetLineBoxRect(row);
    if (GetShowLineStyle() && ::PtInRect(where, &box)) {
        EditRowStyle(SInt16(row));
        return true;
    }
    const EventModifiers mods = event.macEvent.modifiers;
    if ((mods & optionKey) != 0) {
        // The parent may delete the legend with its second-last layer.
        fSelectedRow = -1;
        // The function returns right after this call and touches no member, because the legend may
        // no longer exist.
        if (fParent != nullptr) fParent->RemoveFromLegend(UInt32(row));
        return false;
    }
    if ((mods & controlKey) != 0) {
        if (fParent != nullptr) {
            fParent->ToggleControlFlag(UInt32(row));
            Refresh();
        }
        return false;
    }

    // Shows the highlight before the tracking loop starts, so a plain click selects the row even
    // if the mouse never moves.
    if (row != fSelectedRow) {
        fSelectedRow = SInt16(row);
        Draw2Lines(SInt16(row));
    }
    bool moved = false;
    MouseTrackingResult result = kMouseTrackingMouseDown;
    while (result != kMouseTrackingMouseUp && result != kMouseTrackingUserCancelled) {
        Point pt;
        UMouseTracking::TrackMouseDown(nullptr, pt, result);
        // The point from the tracking call is replaced by the global mouse position, which is then
        // brought into the view's local coordinates like the click itself.
        GetGlobalMouse(&pt);
        fView->GlobalToPortPoint(pt);
        fView->PortToLocalPoint(pt);
        // PtInRect leaves out the right and bottom edges, hence the minus 1. Pinning lets a drag
        // beyond the legend go on moving the row towards that end.
        pt.h = std::clamp(pt.h, inner.left, SInt16(inner.right - 1));
        pt.v = std::clamp(pt.v, inner.top, SInt16(inner.bottom - 1));
        SInt32 target = Point2Row(pt);
        const SInt32 selected = fSelectedRow;
        if (target < 0 || target >= NRows() || selected < 0 || target == selected) continue;
        // One place at a time, following the mouse.
        target = std::clamp(target, selected - 1, selected + 1);
        // With row 1 selected and the mouse over row 4, this pass swaps 1 with 2 and the next
        // passes go on from 2, so the layers passed over keep their order.
        Swap2Lines(selected, target < selected);
        moved = true;
    }
    // Invalidated once after the drag, not at each swap. A cancelled drag keeps the swaps already
    // made, so it comes through here as well.
    if (moved && fParent != nullptr) fParent->InvalidatePicture();
    return true;
}

bool FLegendItem::HandleKeyPress(const EventRecord& event)
{
    // The low byte of the message is the character code: 8 is backspace and 127 forward delete.
    // Without a selected row the key is left unhandled.
    const UInt8 key = UInt8(event.message & charCodeMask);
    if (fSelectedRow < 0 || (key != 8 && key != 127)) return false;
    const SInt16 row = fSelectedRow;
    // Cleared first: removing the second-last layer deletes the legend.
    fSelectedRow = -1;
    if (fParent != nullptr) fParent->RemoveFromLegend(UInt32(row));
    return true;
}

SInt16 FLegendItem::GetDesiredCursor(Point p, bool flag)
{
    if (fView != nullptr && fView->GetForcePlaceholders()) return kLegendCursorBody;
    if (!GetSelect() && !flag) return kLegendCursorNone;
    Rect inner = GetBounds();
    InsetRect(&inner, 3, 3);
    if (!::PtInRect(p, &inner)) {
        const SInt16 handle = PointToHandleIndex(p);
        const bool onHandle = handle == 2 || handle == 4 || handle == 5 || handle == 6 || handle == 8;
        return onHandle ? kLegendCursorBody : kLegendCursorOutside;
    }
    const float pm = PosMagnification();
    // The row and box rectangles are in scaled coordinates, while p was just tested against the
    // unscaled bounds. At magnification 2 the point (10, 20) becomes (20, 40).
    const Point scaled{SInt16(p.v * pm), SInt16(p.h * pm)};
    const SInt32 row = Point2Row(scaled);
    if (row < 0 || row >= NRows()) return kLegendCursorBody;
    Rect box = GetColorBoxRect(row);
    if (::PtInRect(scaled, &box)) return kLegendCursorColor;
    box = GetLineBoxRect(row);
    if (GetShowLineStyle() && ::PtInRect(scaled, &box)) return kLegendCursorLineStyle;
    const EventModifiers mods = GetCurrentKeyModifiers();
    const bool option = (mods & optionKey) != 0, command = (mods & cmdKey) != 0, control = (mods & controlKey) != 0;
    // Option is tested before Control, the same precedence as in ClickSelf, so the cursor
    // announces what the click will do.
    if (option && command) return kLegendCursorRemoveCmd;
    if (option) return kLegendCursorRemove;
    if (!control) return kLegendCursorDrag;
    const LegendSpec* layer = LegendRowLayer(fLayers, row);
    return layer != nullptr && layer->IsControl() ? kLegendCursorUnmarkControl : kLegendCursorMarkControl;
}

// ---- colour and style of a row ----------------------------------------------------------------

void FLegendItem::EditRowColor(SInt16 row, Point where)
{
    // Queued work keeps moving while the palette is up.
    if (gTaskManager != nullptr) gTaskManager->DoTick(-1, false, false);
    // Fetched only after the tick, so no layer pointer is held while queued tasks run.
    LegendSpec* layer = LegendRowLayer(fLayers, row);
    if (layer == nullptr || fParent == nullptr || fView == nullptr) return;
    const long current = ColorToIndex(layer->lineColor, kLegendPaletteRows, kLegendPaletteCols, kSwatchPaletteID);
    const Point global = LegendViewToGlobal(fView, where);
    SFocus::FocusView(fView);
    const long chosen = TrackMouseDown(global, current, kLegendPaletteCell, kLegendPaletteRows, kLegendPaletteCols);
    if (chosen == current) return;
    layer->lineColor = IndexToColor(chosen, kSwatchPaletteID);
    // The graph's own fore colour follows the line colour of the first layer, which is row 0.
    if (row == 0)
        if (GraphSpec* spec = fParent->GetGraphSpec()) spec->SetForeColor(layer->lineColor);
    fParent->InvalidatePicture();
}

void FLegendItem::EditRowStyle(SInt16 row)
{
    LegendSpec* layer = LegendRowLayer(fLayers, row);
    if (layer == nullptr || row >= NRows() || fParent == nullptr || fView == nullptr) return;
    MenuRef menu = GetMenu(kLegendRowStyleMenu);
    if (menu == nullptr) return;
    // hierMenu puts the menu in the menu list without showing it in the menu bar; PopUpMenuSelect
    // needs it there.
    InsertMenu(menu, hierMenu);
    short penWidth = layer->penWidth, dash = layer->dashLength;
    bool filled = layer->filled != 0;
    SetUpStyleMenu(menu, penWidth, filled, dash, 0);
    const Rect r = GetRowRect(row);
    const Point global = LegendViewToGlobal(fView, Point{SInt16((r.top + r.bottom) / 2), SInt16(r.left + 18)});
    // The result holds the menu ID in the high word and the item in the low word, so the mask
    // leaves the item, or 0 when nothing was chosen.
    const long item = PopUpMenuSelect(menu, global.v, global.h, 1) & 0xFFFF;
    if (item != 0) fParent->InvalidatePicture();
    SetValuesFromStyleMenu(item, penWidth, filled, dash);
    layer->penWidth = penWidth;
    layer->dashLength = dash;
    layer->filled = filled ? 1 : 0;
    // The menu has to leave the menu list before it is disposed of, or the list would keep a dead
    // handle.
    DeleteMenu(kLegendRowStyleMenu);
    DisposeMenu(menu);
}

SInt32 FLegendItem::DoInfoDlog(SInt32) { return LayoutItemDialogs::Get().RunLegendOptions(*this); }
