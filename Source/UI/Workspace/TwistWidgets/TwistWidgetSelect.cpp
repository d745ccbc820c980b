// Outline panes: clicks, selection, the marquee, twist triangles and keys.
#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/LScrollBar.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UMouseTracking.h"
#include "Platform/Toolbox/DateTimeUtils.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/PanesAndViews/STwistTriangle.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "SClass/Utilities/UPreferencesService.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/TreeIterator.h"
#include "Source/Analysis/Workspace/Nodes/TwistListRootNode.h"
#include "Source/UI/Workspace/TwistWidgets/TwistWidget.h"

#include "Source/Analysis/Workspace/Nodes/SNodeList.h"

#include <algorithm>
#include <memory>

namespace {

constexpr UInt8 kTwistKeyHome = 1;
constexpr UInt8 kTwistKeyEnter = 3;
constexpr UInt8 kTwistKeyEnd = 4;
constexpr UInt8 kTwistKeyBackspace = 8;
constexpr UInt8 kTwistKeyTab = 9;
constexpr UInt8 kTwistKeyPageUp = 11;
constexpr UInt8 kTwistKeyPageDown = 12;
constexpr UInt8 kTwistKeyReturn = 13;
constexpr UInt8 kTwistKeyEscape = 27;
// The four arrow codes run without a gap from 28 to 31, which lets HandleKeyPress recognise an
// arrow with one range test. A change to any of them has to keep that run.
constexpr UInt8 kTwistKeyLeft = 28;
constexpr UInt8 kTwistKeyRight = 29;
constexpr UInt8 kTwistKeyUp = 30;
constexpr UInt8 kTwistKeyDown = 31;
constexpr UInt8 kTwistKeyDelete = 127;
// This is a key code, not a character code, since the function keys share one character. It is
// compared with the second byte of the event message, while the constants above are compared with
// the lowest byte.
constexpr UInt32 kTwistKeyCodeF5 = 0x60;
// Ticks the button must stay still on a selected row before its menu.
constexpr UInt32 kTwistDefaultMenuDelay = 20;

// The marquee drawn inverting on its own overlay pane.
class TwistMarqueeOverlay : public LPane {
public:
    explicit TwistMarqueeOverlay(const SPaneInfo& inInfo) : LPane(inInfo) {}

protected:
    // Frames whatever size the pane has at the moment, so MarqueSelection reshapes the band just
    // by resizing and moving the pane. PenNormal puts the pen back to its default state for the
    // next drawing.
    void DrawSelf() override
    {
        Rect r;
        CalcLocalFrameRect(r);
        sPicGraph.RGBForeColor(&kGray10);
        sPicGraph.FrameRect(&r);
        sPicGraph.PenNormal();
    }
};

// Gives the event pump one tick between two looks at the mouse, so that the tracking loops below
// don't spin at full speed while the button is held.
void TwistWaitTick() { EventPumpService::Get().Wait(UEventPump::CurrentLevel(), 1); }

}  // namespace

// ---- clicks ----------------------------------------------------------------------------------

SInt32 TwistWidget::ColumnAtH(SInt32 h)
{
    const std::vector<SVColumn>& columns = Columns();
    if (columns.empty()) return -1;
    if (h >= 0 && h <= columns.front().tabPosition) return 0;
    for (size_t k = 0; k < columns.size(); ++k)
        if (columns[k].tabPosition < h && h <= columns[k].tabPosition + columns[k].columnWidth)
            return static_cast<SInt32>(k + 1);
    return -1;
}

// Tells a click on a row's contents from one on the empty space beside them, which GetClickState
// needs to choose between selecting and the marquee. The right and bottom edges don't count as
// inside. A row without a node has nothing to hit.
bool TwistWidget::HitTextOrIcon(Point point, SInt32 row)
{
    TwistListNode* node = NodeAtRow(row);
    if (node == nullptr) return false;
    SString name;
    UInt32 level = 0, type = 0;
    node->GetInfo(name, level, type);
    Rect text, icon;
    GetTextRect(node, row, level, name, 20, text);
    // The icon is placed from the text rectangle, so GetTextRect has to come first.
    GetIconRect(text, icon);
    auto inside = [&](const Rect& r) {
        return point.h >= r.left && point.h < r.right && point.v >= r.top && point.v < r.bottom;
    };
    return inside(text) || inside(icon);
}

// Sorts a click into one of four states and, separately, says whether a drag from it should draw
// the marquee. For a point outside the frame it returns before setting row, column or marquee, so
// the caller's starting values stand.
SInt16 TwistWidget::GetClickState(const SMouseDownEvent& event, SInt32& row, bool& marquee, SInt32& column)
{
    const Point p = event.whereLocal;
    Rect frame;
    CalcLocalFrameRect(frame);
    if (p.h < frame.left || p.h >= frame.right || p.v < frame.top || p.v >= frame.bottom) return kTwistClickOutside;
    column = ColumnAtH(p.h);
    row = LocalPointToRow(p);
    Rect button;
    GetButtonRect(row, button);
    // The triangle answers in a zone moved right by half the button's width: a button from 10 to
    // 22 has half = 6 and takes clicks from 16 up to, but not including, 28. DoTwistDownClick
    // tracks the mouse in the same zone, so the two must change together.
    const SInt16 half = static_cast<SInt16>((button.right - button.left) / 2);
    const bool onTriangle = p.h >= button.left + half && p.h < button.right + half && p.v >= button.top &&
                            p.v < button.bottom;
    TwistListNode* node = NodeAtRow(row);
    // The order of these tests matters. A selected row never starts a marquee, wherever it is hit,
    // so that the selection can be dragged. Left of the button it is a marquee, on the triangle it
    // is not, and elsewhere it depends on whether text or icon was hit.
    if (node != nullptr && node->TestSelected()) marquee = false;
    else if (p.h < button.left) marquee = true;
    else if (onTriangle) marquee = false;
    else marquee = !HitTextOrIcon(p, row);
    const EventModifiers held = event.macEvent.modifiers;
    if (held & (cmdKey | shiftKey | optionKey | controlKey)) marquee = false;
    // The triangle is tested before the click count, so two quick clicks on it are two flips and
    // don't open the row. Modifiers don't matter here, because DoTwistDownClick gives them their
    // own meaning.
    if (onTriangle) return kTwistClickTriangle;
    const bool plain = (held & (cmdKey | shiftKey | optionKey | controlKey)) == 0;
    if (plain && ClickCountOf(event.macEvent, this) > 1) return kTwistClickDouble;
    return kTwistClickSingle;
}

// Entry point for every click in the pane. Nothing happens unless the pane is the target or can
// become it, since the keys that follow must reach the same pane. A secondary click goes its own
// way, and the rest is handed on according to GetClickState. FinishClick closes each path that
// gets past the target test.
void TwistWidget::ClickSelf(const SMouseDownEvent& inMouseDown)
{
    if (!IsTarget() && !SwitchTarget(this)) return;
    if (fWorkspace != nullptr) fWorkspace->SetLastSelectedWidget(this);
    if (IsSecondaryClick(inMouseDown.macEvent)) {
        FinishEditing();
        ContextClick(inMouseDown);
        FinishClick();
        return;
    }
    SInt32 row = 0, column = 0;
    bool marquee = false;
    const SInt16 state = GetClickState(inMouseDown, row, marquee, column);
    FinishEditing();
    // A double click on empty space also comes back with marquee set. The state check sends it to
    // the double-click branch, where it acts on the selection instead of starting a band that
    // would clear it.
    if (marquee && state != kTwistClickDouble) {
        MarqueSelection(row, inMouseDown);
    } else if (state == kTwistClickSingle) {
        SelectOrDragCell(row, inMouseDown);
    } else if (state == kTwistClickTriangle) {
        if (DoTwistDownClick(row) && fWorkspace != nullptr) fWorkspace->SetModified(true);
    } else if (state == kTwistClickDouble) {
        // A copy is taken, so the records used below stay the same whatever the calls in between
        // do to the pane's columns.
        const std::vector<SVColumn> columns = Columns();
        UInt8 kind = 0;
        if (column >= 1 && column <= static_cast<SInt32>(columns.size()))
            kind = columns[static_cast<size_t>(column - 1)].columnType;
        // Outside the sample pane, each column that isn't an annotation is judged as if it were
        // the name column. Only the test record gets this kind, and StartEditing receives the
        // column's real one.
        if (!IsSampleTwistWidget() && kind != kTwistColumnAnnotation) kind = kColumnKindName;
        TwistListNode* node = NodeAtRow(row);
        TwistListRootNode* tree = GetTree();
        bool edited = false;
        // Editing needs exactly one selected node and a real column. If any condition fails,
        // IsEditable included, the double click opens the selected elements instead.
        if (node != nullptr && tree != nullptr && tree->NodesSelected() == 1 && column >= 1 &&
            column <= static_cast<SInt32>(columns.size())) {
            SVColumn record = columns[static_cast<size_t>(column - 1)];
            record.columnType = kind;
            if (IsEditable(record, node)) {
                StartEditing(row, columns[static_cast<size_t>(column - 1)], column);
                edited = true;
            }
        }
        if (!edited)
            OpenSelectedElements((inMouseDown.macEvent.modifiers & optionKey) != 0,
                                 (inMouseDown.macEvent.modifiers & controlKey) != 0);
    }
    FinishClick();
}

void TwistWidget::OpenSelectedElements(bool separate, bool inParent)
{
    if (TwistListRootNode* tree = GetTree()) tree->OpenSelectedElements(separate, inParent);
    Refresh();
}

// Applies one click to the selection and then, while the button is still down, watches for a held
// menu or the start of a drag. HandleKeyPress also comes here for the arrow keys with an event
// that holds only modifiers. A row without a node leaves everything as it is.
void TwistWidget::SelectOrDragCell(SInt32 row, const SMouseDownEvent& event)
{
    TwistListNode* node = NodeAtRow(row);
    TwistListRootNode* tree = GetTree();
    if (node == nullptr || tree == nullptr) return;
    const EventModifiers held = event.macEvent.modifiers;
    const bool command = (held & cmdKey) != 0;
    const bool shift = (held & shiftKey) != 0;
    bool changed = false;
    bool holdCheck = false;
    if (command) {
        node->InvertSelected(row);
        changed = true;
        // Command may just have deselected the row, and a row that is no longer selected gets no
        // menu from holding the button.
        holdCheck = node->TestSelected();
    } else if (node->TestSelected()) {
        holdCheck = true;
    } else if (shift) {
        TwistListNode *first = nullptr, *last = nullptr;
        SInt32 firstRow = -1, lastRow = -1;
        tree->SelectionRange(first, firstRow, last, lastRow);
        if (first == nullptr) {
            node->SetSelected(row);
        } else {
            // Shift stretches the selection from its far end to the clicked row, always passing
            // the upper node first. With rows 3 to 5 selected, a click on row 8 selects from 3 to
            // 8, and a click on row 1 selects from 1 to 5.
            TwistListNode* from = row < firstRow ? node : first;
            TwistListNode* to = row < firstRow ? last : node;
            const SInt32 startRow = row < firstRow ? row : firstRow;
            // A range is selected only among nodes with the same parent. If the two ends have
            // different parents, just the clicked row is toggled.
            if (from->Parent(0) == to->Parent(0)) from->SelectSibsUntil(to, startRow);
            else node->InvertSelected(row);
        }
        changed = true;
        holdCheck = node->TestSelected();
    } else {
        // The visible rows are redrawn as deselected before the tree drops its selection, because
        // afterwards nothing would tell which rows had been highlighted. holdCheck stays false
        // here, so the first press on a row can start a drag but doesn't open the menu by waiting.
        ClearSelectVisiblesAndRedraw();
        tree->SelectNone();
        node->SetSelected(row);
        changed = true;
    }
    if (changed) {
        SelectionChanged();
        Refresh();
        // Draws the new selection at once. The loops below may keep control until the button is
        // released, and a mere Refresh would show nothing until then.
        if (LWindow* window = GetWindow(); window != nullptr && window->IsVisible()) UpdatePort();
    }
    if (holdCheck && StillDown()) {
        // Holding still on a selected row opens its menu.
        const UInt32 delay = ContextMenuDelay(held);
        Point startGlobal = event.macEvent.where;
        // The wait ends in one of three ways: the button is released, the mouse strays more than 2
        // pixels from the press in either direction, or the time runs out. Only the last, with the
        // button still down, opens the menu. A shift of exactly 2 pixels still counts as holding
        // still.
        const UInt32 until = TickCount() + delay;
        bool moved = false;
        while (StillDown() && TickCount() < until) {
            Point now;
            GetGlobalMouse(&now);
            if (std::abs(now.h - startGlobal.h) > 2 || std::abs(now.v - startGlobal.v) > 2) {
                moved = true;
                break;
            }
            TwistWaitTick();
        }
        if (!moved && StillDown()) {
            OpenContextMenu(event);
        }
    }
    // A receiver that took the last drag without carrying it out (a table
    // editor with no table chosen) leaves the node list behind; with no drop
    // waiting for it, it would only stop every later drag.
    if (fNodeList != nullptr && fNodeList->GetCount() > 0 && !AnyDropWaiting(nullptr)) ReleaseNodeList();
    // The drag check: the mouse moves with the button down (after a context
    // menu it is up).
    if ((fNodeList == nullptr || fNodeList->GetCount() == 0) && StillDown() && WaitMouseMoved(event.macEvent.where))
        CreateDragEvent(row, event.macEvent);
}

// The delay is in ticks, sixtieths of a second. Control alone asks for the menu outright and gets
// 1 tick. Otherwise the preference decides, and without a preference record the default of 20
// ticks, a third of a second, applies.
UInt32 TwistWidget::ContextMenuDelay(EventModifiers held) const
{
    if ((held & (cmdKey | shiftKey | optionKey | controlKey)) == controlKey) return 1;
    GenericPreferences* prefs = PrefObj(fWorkspace != nullptr ? fWorkspace->WorkspacePreferences() : nullptr);
    PreferencesRecord* source = prefs != nullptr ? prefs->GetPreferenceSource(QY_ClickDelayToMenu) : nullptr;
    return source != nullptr ? static_cast<UInt32>(source->QY_ClickDelayToMenu) : kTwistDefaultMenuDelay;
}

void TwistWidget::OpenContextMenu(const SMouseDownEvent& event)
{
    if (fWorkspace != nullptr) fWorkspace->PreProcessMenuOptions();
    DoCommandClick(event);
}

// A secondary click on an unselected row first makes it the only selection, while one on a
// selected row keeps the others, so the menu acts on what the user sees highlighted. On empty
// space the existing selection is kept and gets the menu. With nothing selected no menu opens.
void TwistWidget::ContextClick(const SMouseDownEvent& event)
{
    TwistListRootNode* tree = GetTree();
    if (tree == nullptr) return;
    const SInt32 row = LocalPointToRow(event.whereLocal);
    TwistListNode* node = NodeAtRow(row);
    if (node != nullptr && !node->TestSelected()) {
        ClearSelectVisiblesAndRedraw();
        tree->SelectNone();
        node->SetSelected(row);
        SelectionChanged();
        Refresh();
        if (LWindow* window = GetWindow(); window != nullptr && window->IsVisible()) UpdatePort();
    }
    if (tree->AnySelected()) OpenContextMenu(event);
}

void TwistWidget::MarqueSelection(SInt32 row, const SMouseDownEvent& event)
{
    TwistListRootNode* tree = GetTree();
    if (tree == nullptr) return;
    const SInt32 rows = CountRows();
    // A press below the last row is anchored to that last row. In an empty list the anchor is -1,
    // and the now >= 0 test in the loop then keeps any row from being selected.
    const SInt32 anchor = std::min(row, rows - 1);
    const bool shift = (event.macEvent.modifiers & shiftKey) != 0;
    if (!shift) {
        ClearSelectVisiblesAndRedraw();
        tree->SelectNone();
    }
    if (TwistListNode* node = NodeAtRow(anchor)) {
        if (shift) node->InvertSelected(anchor);
        else node->SetSelected(anchor);
        DrawRow(anchor, kTwistRowEraseText, node);
    }
    // The band on its own overlay over the pane, in the pane's image.
    const Point start = event.whereLocal;
    SPaneInfo info;
    info.superView = this;
    info.left = start.h;
    info.top = LocalToImageV(start.v);
    info.width = 1;
    info.height = 1;
    // Without a window there is no band to draw, but the loop still tracks the mouse and selects
    // rows. The pointer owns the overlay, so it goes away on any way out of this method.
    std::unique_ptr<TwistMarqueeOverlay> band(GetWindow() != nullptr ? new TwistMarqueeOverlay(info) : nullptr);
    SInt32 lastRow = anchor;
    Rect marquee = {start.v, start.h, start.v, start.h};
    // Each pass reads the button, then the mouse; where the button was let
    // go counts too.
    for (bool down = StillDown();; down = StillDown()) {
        Point mouse;
        GetGlobalMouse(&mouse);
        GlobalToPortPoint(mouse);
        PortToLocalPoint(mouse);
        // Scrolling happens only while the button is down. The last pass, after the release, just
        // takes in the final position.
        if (down && AutoScrollImage(mouse)) TwistWaitTick();
        marquee = {std::min(start.v, mouse.v), std::min(start.h, mouse.h), std::max(start.v, mouse.v),
                   std::max(start.h, mouse.h)};
        if (band) {
            // A frame is kept at least 1 pixel wide and high, even when the mouse is exactly at
            // the start. The resize doesn't redraw, since the placement on the next line does it
            // for both.
            band->ResizeFrameTo(static_cast<SInt16>(std::max(1, marquee.right - marquee.left)),
                                static_cast<SInt16>(std::max(1, marquee.bottom - marquee.top)), false);
            band->PlaceInSuperImageAt(marquee.left, LocalToImageV(marquee.top), true);
        }
        const SInt32 now = std::min(LocalPointToRow(mouse), rows - 1);
        if (now >= 0 && now != lastRow && NodeAtRow(now) != nullptr) {
            // The band grows when the mouse row gets further from the anchor than the last row
            // was. With anchor 3 and last row 5, moving to row 7 is growing and passes rows 6 to
            // 7. Moving back from 7 to 4 is shrinking and passes rows 4 to 7, of which RowSelector
            // keeps 4, the row under the mouse.
            const bool growing = std::abs(now - anchor) > std::abs(lastRow - anchor);
            const bool upward = now < lastRow;
            SInt32 first = 0, last = 0;
            if (growing) {
                // The rows newly inside the band.
                first = upward ? now : lastRow + 1;
                last = upward ? lastRow - 1 : now;
            } else {
                first = upward ? now : lastRow;
                last = upward ? lastRow : now;
            }
            RowSelector(first, last, marquee, growing, upward, false);
            lastRow = now;
        }
        if (!down) break;
        TwistWaitTick();
    }
    EventRecord up;
    // Takes the release that ended the loop out of the event queue, so it isn't dispatched later
    // as an event of its own.
    EventPumpService::Get().FindEvent(mUpMask, up, true);
    band.reset();
    // Listeners hear of the selection once, after the drag, and not for each row the band passes.
    SelectionChanged();
    Refresh();
}

// Applies one step of the marquee to a run of rows and redraws each at once. The row under the
// mouse is at the top of the run when moving up and at the bottom when moving down. It is still
// inside the band, so a shrinking step without Shift doesn't clear it.
void TwistWidget::RowSelector(SInt32 first, SInt32 last, const Rect&, bool growing, bool upward, bool)
{
    if (first > last) return;
    const bool shift = ShiftKeyIsDown();
    const SInt32 mouseRow = upward ? first : last;
    for (SInt32 r = first; r <= last; ++r) {
        TwistListNode* node = NodeAtRow(r);
        if (node == nullptr) continue;
        if (shift) node->InvertSelected(r);
        else if (growing) node->SetSelected(r);
        else if (r != mouseRow) node->ClearSelected();
        DrawRow(r, kTwistRowEraseText, node);
    }
    Refresh();
}

// ---- twist triangles -----------------------------------------------------------------------------

bool TwistWidget::DoTwistDownClick(SInt32 row)
{
    if (GetTree() == nullptr) AssertionFailed("fTree", __FILE__, __LINE__);
    TwistListNode* node = NodeAtRow(row);
    if (node == nullptr || !node->TestHasTwistDown()) return false;
    Rect hit;
    GetButtonRect(row, hit);
    const SInt16 half = static_cast<SInt16>((hit.right - hit.left) / 2);
    hit.left = static_cast<SInt16>(hit.left + half);
    hit.right = static_cast<SInt16>(hit.right + half);
    // The state before the click is kept for the whole tracking, because the sublist doesn't
    // change until the release.
    const UInt8 state = node->TestShowSublist() ? kTriangleExpanded : kTriangleCondensed;
    auto onTriangle = [&] {
        Point mouse;
        GetGlobalMouse(&mouse);
        GlobalToPortPoint(mouse);
        PortToLocalPoint(mouse);
        return mouse.h >= hit.left && mouse.h < hit.right && mouse.v >= hit.top && mouse.v < hit.bottom;
    };
    bool inside = true;
    DrawButton(row, state, true);
    while (StillDown()) {
        const bool now = onTriangle();
        // Redraws only when the mouse crosses the edge of the zone, not on every tick.
        if (now != inside) {
            inside = now;
            DrawButton(row, state, inside);
            Refresh();
        }
        TwistWaitTick();
    }
    // Where the button was let go decides.
    inside = onTriangle();
    if (!inside) {
        DrawButton(row, state, false);
        Refresh();
        return false;
    }
    DrawButton(row, kTriangleBeingFlipped, true);
    // The modifiers are read at the release, not at the press. Option includes all descendants and
    // Command all siblings, and mode 0 lets the clicked node's own state choose the direction.
    const EventModifiers held = GetCurrentKeyModifiers();
    ExpandOrCollapse(row, (held & optionKey) != 0, (held & cmdKey) != 0, 0);
    return true;
}

// Mode 0 flips the node, 1 forces it open and 2 forces it closed. The recursive calls use 1 or 2,
// so the whole subtree ends up the same way whatever state each node was in, and only the
// outermost call resizes the image and redraws.
void TwistWidget::ExpandOrCollapse(SInt32 row, bool allDescendants, bool allSiblings, SInt16 mode)
{
    if (GetTree() == nullptr) AssertionFailed("fTree", __FILE__, __LINE__);
    TwistListNode* node = NodeAtRow(row);
    if (node == nullptr) return;
    const bool wanted = mode == 1 ? true : mode == 2 ? false : !node->TestShowSublist();
    SInt32 at = row;
    TwistListNode* start = node;
    if (allSiblings && node->Parent(0) != nullptr && node->Parent(0)->Child(0) != nullptr) {
        start = node->Parent(0)->Child(0);
        // Steps back from the clicked row to the row of the first sibling. The count includes the
        // clicked node: if it is at row 7 and rows 4 to 7 make a count of 4, at becomes 7 - 4 + 1
        // = 4.
        at = row - start->CountVisibleElements(node) + 1;
    }
    TwistListNode* previous = nullptr;
    for (TwistListNode* n = start; n != nullptr; n = allSiblings ? n->Next(0) : nullptr) {
        if (!n->IsVisible()) continue;
        // Every shown sibling takes rows, also one without a triangle.
        if (previous != nullptr) at += 1 + (previous->TestShowSublist() ? previous->CountVisibleDescendants() : 0);
        previous = n;
        if (!n->TestHasTwistDown()) continue;
        const bool expanded = n->TestShowSublist();
        // Row at + 1 is n's first child only when n has a shown child.
        const bool descend = allDescendants && n->CountVisibleChildren() > 0;
        // Children about to be hidden are deselected first, since otherwise rows that can't be
        // seen would stay selected and be hit by later commands.
        if (expanded && !wanted) {
            n->DeselectChildren();
            AfterDeselection(n);
        }
        // The recursion finds its node by row number, so the children must be showing when it
        // runs. An open node is therefore handled before it closes, and a closed one only after
        // ShowSublist has opened it.
        if (descend && expanded) ExpandOrCollapse(at + 1, true, true, wanted ? 1 : 2);
        if (expanded != wanted) {
            n->ShowSublist(wanted);
            // Counts the rows that this one change shows or hides. Deeper levels have already
            // corrected the numbers for their own rows, or will do so in their own call.
            const SInt32 shown = n->Child(0) != nullptr ? n->Child(0)->CountVisibleElements() : 0;
            AdjustSelectedRowNumbers(at, wanted ? shown : -shown);
        }
        if (descend && !expanded && wanted) ExpandOrCollapse(at + 1, true, true, 1);
        if (!allSiblings) break;
    }
    if (mode == 0) {
        AdjustImageSize();
        DrawFromRow(row);
        Refresh();
    }
}

// Shifts the stored row numbers of selected nodes below a row that opened or closed. If row 4
// opens 3 rows, a selected node at row 6 moves to 9, and closing it again brings it back to 6. The
// row itself and those above keep their numbers.
void TwistWidget::AdjustSelectedRowNumbers(SInt32 fromRow, SInt32 delta)
{
    TwistListRootNode* tree = GetTree();
    if (tree == nullptr || delta == 0) return;
    for (TwistListNode* n = tree->FirstSelected(); n != nullptr; n = n->NextSelected(true))
        if (static_cast<SInt32>(n->GetRow()) > fromRow) n->SetRowNumber(static_cast<UInt32>(static_cast<SInt32>(n->GetRow()) + delta));
}

// Works out the selected nodes' row numbers afresh by counting visible rows from 0. Unlike
// AdjustSelectedRowNumbers, it doesn't depend on the old numbers being right.
void TwistWidget::SetSelectedRowNumbers()
{
    TwistListRootNode* tree = GetTree();
    if (tree == nullptr || tree->Child(0) == nullptr) return;
    TwistWidgetIterator walk(tree->Child(0), true, false);
    TwistListNode* row = nullptr;
    for (SInt32 r = 0; walk.NextVisible(row); ++r)
        if (row->TestSelected()) row->SetRowNumber(static_cast<UInt32>(r));
}

// ---- keys and the wheel ----------------------------------------------------------------------------

void TwistWidget::ScrollRowsBy(SInt32 dv)
{
    ScrollPinnedImageBy(0, dv, true);
    if (auto* scroller = dynamic_cast<LScroller*>(GetSuperView())) scroller->AdjustScrollBars();
}

void TwistWidget::WheelScroll(SInt32 notches)
{
    if (notches == 0) return;
    // Positive notches move towards the top, so the sign is turned: 3 notches with rows 18 high
    // scroll by -54.
    ScrollRowsBy(-notches * fRowHeight);
}

Boolean TwistWidget::HandleKeyPress(const EventRecord& inKeyEvent)
{
    const UInt8 key = static_cast<UInt8>(inKeyEvent.message & charCodeMask);
    const UInt32 code = (inKeyEvent.message & keyCodeMask) >> 8;
    const EventModifiers held = inKeyEvent.modifiers;
    const bool arrow = key >= kTwistKeyLeft && key <= kTwistKeyDown;
    // Command keys go to the commander chain so that menu shortcuts work. Arrows are the exception
    // while a field is being edited, because there Command moves the edit field.
    if ((held & cmdKey) && !(IsEditing() && arrow)) return LCommander::HandleKeyPress(inKeyEvent);
    // Tested before the editing branch, so the key works during an edit too.
    if (code == kTwistKeyCodeF5) {
        if (fWorkspace != nullptr) fWorkspace->ObeyCommand('RClc', nullptr);
        FinishClick();
        return true;
    }
    if (IsEditing()) {
        const Boolean handled = HandleKeyWhileEditing(inKeyEvent);
        FinishClick();
        return handled;
    }
    SDimension16 frame;
    GetFrameSize(frame);
    // The unit is at least 1, which keeps the division below from failing. A page leaves one unit
    // of overlap: a frame 200 high with a unit of 16 scrolls (12 - 1) * 16 = 176. A very low frame
    // still moves by one unit.
    const SInt32 u = std::max<SInt32>(1, mScrollUnit.v);
    const SInt32 page = std::max<SInt32>(u, (frame.height / u - 1) * u);
    Boolean handled = true;
    switch (key) {
    case kTwistKeyHome:
        ScrollImageTo(0, 0, true);
        break;
    case kTwistKeyEnd:
        // An image shorter than the frame gives a negative difference, and the limit of 0 then
        // keeps it at the top.
        ScrollImageTo(0, std::max<SInt32>(0, mImageSize.height - frame.height), true);
        break;
    case kTwistKeyPageUp:
        ScrollRowsBy(-page);
        break;
    case kTwistKeyPageDown:
        ScrollRowsBy(page);
        break;
    case kTwistKeyBackspace:
    case kTwistKeyDelete:
        DeleteSelection((held & optionKey) == 0);
        break;
    case kTwistKeyLeft:
    case kTwistKeyUp:
    case kTwistKeyRight:
    case kTwistKeyDown: {
        TwistListRootNode* tree = GetTree();
        if (tree == nullptr) break;
        TwistListNode *first = nullptr, *last = nullptr;
        SInt32 firstRow = -1, lastRow = -1;
        tree->SelectionRange(first, firstRow, last, lastRow);
        if (first == nullptr) break;
        const bool back = key == kTwistKeyLeft || key == kTwistKeyUp;
        // Left works as up and right as down. With rows 3 to 5 selected, up goes to row 2 and down
        // to row 6. Shift reaches SelectOrDragCell through the modifiers and extends the
        // selection. With nothing selected the key counts as handled but does nothing.
        const SInt32 target = back ? firstRow - 1 : lastRow + 1;
        SMouseDownEvent click{};
        click.macEvent.modifiers = held;
        if (target >= 0) SelectOrDragCell(target, click);
        break;
    }
    default:
        handled = LCommander::HandleKeyPress(inKeyEvent);
        break;
    }
    FinishClick();
    return handled;
}

// The first argument of MoveEditField goes across the columns and the second along the rows. Tab
// moves across and Return down, Shift turns either round, and Command swaps the two directions.
Boolean TwistWidget::HandleKeyWhileEditing(const EventRecord& inKeyEvent)
{
    const UInt8 key = static_cast<UInt8>(inKeyEvent.message & charCodeMask);
    const bool command = (inKeyEvent.modifiers & cmdKey) != 0;
    const SInt32 next = (inKeyEvent.modifiers & shiftKey) ? -1 : 1;
    switch (key) {
    case kTwistKeyReturn:
    case kTwistKeyEnter:
        if (command) MoveEditField(next, 0);
        else MoveEditField(0, next);
        return true;
    case kTwistKeyTab:
        if (command) MoveEditField(0, next);
        else MoveEditField(next, 0);
        return true;
    case kTwistKeyEscape:
        FinishEditing();
        return true;
    case kTwistKeyLeft:
    case kTwistKeyRight:
        if (command) MoveEditField(key == kTwistKeyLeft ? -1 : 1, 0);
        // An arrow without Command is reported as handled though nothing moves, so it doesn't
        // travel on to the commander chain.
        return true;
    case kTwistKeyUp:
    case kTwistKeyDown:
        if (command) MoveEditField(0, key == kTwistKeyUp ? -1 : 1);
        return true;
    default:
        return LCommander::HandleKeyPress(inKeyEvent);
    }
}
