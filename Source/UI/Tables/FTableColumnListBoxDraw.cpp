// The column list's rows on screen: drawing, clicks, drags out and the
// insertion line of drags over it.
#include "Source/UI/Tables/FTableColumnListBox.h"

#include "Platform/PowerPlant/LWindow.h"
#include "SClass/PanesAndViews/SMouseHelpers.h"
#include "SClass/PanesAndViews/SPaneUtilities.h"
#include "SClass/PanesAndViews/STwistTriangle.h"
#include "SClass/Strings/SXMLElement.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/UI/Tables/FTableEditor.h"
#include "Source/UI/Workspace/WorkspaceAccess.h"

#include <algorithm>
#include <map>
#include <memory>

namespace {

// Paints the rows of the column list and turns presses and drags on them into selection, the row
// menu, renaming or a drop position. DrawRow lays out a row from fTabStops and sets fHighlighted
// while that row is drawn, which PlotRowIcon reads to pick its colours. ClickSelf uses the same
// stops to tell whether the name was pressed. During a drag over the list InsideDropArea keeps
// fInsertionRow and the owned fInsertionLine in step, and CleanInsertionLine drops both.
const RGBColor kColumnGridColor = {39000, 59535, 59535};
const RGBColor kColumnSelectionGrey = {50000, 50000, 50000};
const RGBColor kColumnBlack = {0, 0, 0};
// Ticks a press is held before the row menu opens, without a preference.
constexpr long kColumnDefaultMenuDelay = 20;
// The row icons are Resources/icns/<base + row kind>.txt.
constexpr SInt16 kColumnIconBase = 1520;

struct ColumnIconLook {
    RGBColor outline;
    RGBColor fill;
};

ColumnIconLook ColumnIconLookOf(SInt16 kind, bool highlighted)
{
    ColumnIconLook look;
    switch (kind) {
    case kTableRowFormula: look = {{0x5000, 0x1000, 0x5000}, {0xF000, 0xC800, 0xFFFF}}; break;
    case kTableRowStatistic: look = {{0x1000, 0x4000, 0x1000}, {0xB000, 0xE800, 0xB000}}; break;
    case kTableRowAttribute: look = {{0x5000, 0x3800, 0x0000}, {0xFFFF, 0xE000, 0x8000}}; break;
    default: look = {{0x2000, 0x2000, 0x6000}, {0xD000, 0xD800, 0xFFFF}}; break;
    }
    // Dividing first gives three quarters in whole steps: 0xF000 becomes 0x3C00 * 3 = 0xB400, and
    // 0xFFFF ends at 0xBFFD.
    if (highlighted) {
        // The selected form: darker, as on a selected row.
        for (UInt16* c : {&look.fill.red, &look.fill.green, &look.fill.blue}) *c = static_cast<UInt16>(*c / 4 * 3);
    }
    return look;
}

const STwistIconSuite* ColumnIconArt(SInt16 kind)
{
    // Art is loaded on the first request for a kind (kind 5 loads id 1525) and stays owned by the
    // map, so callers must not delete it. A failed load is kept as null and not tried again.
    static std::map<SInt16, std::unique_ptr<STwistIconSuite>> sLoaded;
    auto found = sLoaded.find(kind);
    if (found == sLoaded.end())
        found = sLoaded.emplace(kind, std::unique_ptr<STwistIconSuite>(
                                          SLoadTwistIconSuite(static_cast<ResIDT>(kColumnIconBase + kind))))
                    .first;
    return found->second.get();
}

// Pins to the 16-bit range of drawing coordinates, where a plain cast would wrap: 40000 becomes
// 32767, not -25536.
SInt16 ColumnClip16(SInt32 v) { return static_cast<SInt16>(std::clamp<SInt32>(v, -32768, 32767)); }

}  // namespace

// ---- drawing ------------------------------------------------------------------------------------

void FTableColumnListBox::PlotRowIcon(SInt16 inIconID, const Rect& inSquare)
{
    const STwistIconSuite* art = ColumnIconArt(inIconID);
    if (art == nullptr) return;
    const ColumnIconLook look = ColumnIconLookOf(inIconID, fHighlighted);
    const SInt16 top = static_cast<SInt16>(inSquare.bottom - 16);
    for (SInt16 y = 0; y < 16; ++y) {
        const std::string& row = art->rows[size_t(y)];
        for (SInt16 x = 0; x < 16; ++x) {
            const char c = row[size_t(x)];
            if (c != 'X' && c != 'o') continue;
            const Rect cell = {SInt16(top + y), SInt16(inSquare.left + x), SInt16(top + y + 1),
                               SInt16(inSquare.left + x + 1)};
            sPicGraph.PaintRect(cell, c == 'X' ? look.outline : look.fill);
        }
    }
}

void FTableColumnListBox::DrawRow(SInt32 inRow, SInt16 inMode)
{
    if (fDataList == nullptr) return;
    DataListElement e;
    if (!fDataList->GetNthVisibleElement(inRow, e) || e.kind == 0) return;
    fHighlighted = inMode == 1 || (e.flags & kListSelected) != 0;
    Rect row;
    GetRowRect(inRow, row);
    Rect text = row;
    text.left = static_cast<SInt16>(row.left + fCellHeight + 4);

    sPicGraph.PenNormal();
    sPicGraph.RGBForeColor(&kColumnBlack);
    Rect work = row;
    InsetRect(&work, 1, 0);
    // Erase and grey fill come before icon and text. Text is drawn with srcOr, which adds to the
    // pixels below, so a later fill would cover it and unerased old text would show through.
    if (inMode == 2) sPicGraph.EraseRect(&work);
    work.top = static_cast<SInt16>(work.top + 1);
    if (fHighlighted) sPicGraph.PaintRect(work, kColumnSelectionGrey);
    if (inMode == 1) sPicGraph.FrameRect(&work);

    // The icon square ends 2 pixels left of the text, 16 high at most.
    Rect square = text;
    // Centres the icon in a taller row: for a row from 0 to 18 with left 0 and cell height 18,
    // bottom becomes 17 and top 1, text.left is 22 and the square spans 4 to 20.
    if (square.bottom - square.top > 16) {
        square.bottom = static_cast<SInt16>(square.bottom - (square.bottom - square.top - 16) / 2);
        square.top = static_cast<SInt16>(square.bottom - 16);
    }
    square.right = static_cast<SInt16>(text.left - 2);
    square.left = static_cast<SInt16>(square.right - 16);
    PlotRowIcon(e.kind, square);

    SXMLElement column;
    if (GetNthElementAsXML(inRow, column)) {
        SString texts[5];
        // The arguments are not in drawing order: the name lands in texts[4], the last text of the
        // row, and the discriminator before it in texts[3].
        ExtractIdentifiers(column, texts[0], texts[1], texts[2], texts[4], texts[3]);
        sPicGraph.TextFont(fTextFont);
        sPicGraph.TextSize(fTextSize);
        sPicGraph.TextFace(0);
        sPicGraph.TextMode(srcOr);
        sPicGraph.RGBForeColor(&kColumnBlack);
        const SInt32 x0 = text.left + 3;
        const SInt16 baseline = static_cast<SInt16>(row.bottom - 3);
        const SInt32 starts[5] = {0, fTabStops[0], fTabStops[1], fTabStops[2], fTabStops[3]};
        for (int k = 0; k < 5; ++k) {
            // Each text has the room up to the next stop. With stops 60, 120, 180, 180 the first
            // three are 60 wide, the discriminator has no room and is skipped, and the name starts
            // at 180.
            const SInt32 width = k < 4 ? (k == 0 ? fTabStops[0] : fTabStops[k] - fTabStops[k - 1])
                                       : text.right - fTabStops[3];
            if (k == 3 && fTabStops[3] <= fTabStops[2]) continue;
            if (width < 1 || texts[k].IsEmpty()) continue;
            texts[k].DrawText(ColumnClip16(x0 + starts[k]), baseline, ColumnClip16(width), 0);
        }
    }

    sPicGraph.PenNormal();
    sPicGraph.RGBForeColor(&kColumnGridColor);
    sPicGraph.MoveTo(row.left, row.bottom);
    sPicGraph.LineTo(row.right, row.bottom);
    for (int k = 0; k < 4; ++k) {
        // Each vertical line stands 3 pixels left of its stop and the text starts 3 pixels right
        // of it.
        const SInt16 h = ColumnClip16(text.left + fTabStops[k] - 3);
        sPicGraph.MoveTo(h, row.top);
        sPicGraph.LineTo(h, row.bottom);
    }
    sPicGraph.RGBForeColor(&kColumnBlack);
    fHighlighted = false;
}

// ---- clicks -------------------------------------------------------------------------------------

void FTableColumnListBox::ClickSelf(const SMouseDownEvent& inMouseDown)
{
    // A rename is ended first, because the press may change the selection, start a drag or open
    // the menu.
    FinishEditing();
    SInt32 row = -1;
    const SInt16 state = GetClickState(inMouseDown, row);
    long delay = kColumnDefaultMenuDelay;
    FWorkspace* workspace = fParent != nullptr ? fParent->GetWorkspace() : nullptr;
    if (GenericPreferences* prefs = PrefObj(WorkspacePrefsOf(workspace)))
        if (PreferencesRecord* source = prefs->GetPreferenceSource(QY_ClickDelayToMenu))
            delay = std::max<long>(1, source->QY_ClickDelayToMenu);
    // A control-click opens the menu at once.
    if (SMouseMonitor::DelayClick(inMouseDown.macEvent, delay, true)) {
        DoContextualMenu(inMouseDown, row);
        return;
    }
    SListBox::ClickSelf(inMouseDown);
    // The name is the last text of a row, so the press must lie beyond the fourth stop. Renaming
    // starts only after the inherited click handling has returned.
    if (state == 4 && inMouseDown.whereLocal.h > fTabStops[3]) StartEditing(row);
}

// ---- drags out ----------------------------------------------------------------------------------

const void* FTableColumnListBox::DragSenderIdentity() const { return static_cast<const SAbstractDragItem*>(this); }

FTableColumnListBox* FTableColumnListBox::FromDragRecord(const DragInfoRec& record)
{
    // The sender is a bare pointer, so it must be cast to the very type DragSenderIdentity handed
    // out before going down to the list. dynamic_cast then gives null for a null sender or another
    // kind of drag item.
    auto* sender = static_cast<SAbstractDragItem*>(GetDragSender(record));
    return dynamic_cast<FTableColumnListBox*>(sender);
}

void FTableColumnListBox::AddSelectionToDrag(DragReference inDragRef)
{
    FWorkspace* workspace = fParent != nullptr ? fParent->GetWorkspace() : nullptr;
    // One drag item per selected row, with the row number both as item reference and in fIndex.
    for (SInt32 row = FirstSelectedRow(); row >= 0; row = NextSelectedRow(row)) {
        DragInfoRec record;
        InitDragInfoRec(record);
        record.fKind = kTableColumnDragFlavor;
        SetDragWorkspace(record, workspace);
        SetDragSender(record, DragSenderIdentity());
        record.fIndex = row;
        // Its ids mean nothing to another process: the flavour stays here.
        AddDragItemFlavor(inDragRef, static_cast<ItemReference>(row), kTableColumnDragFlavor, &record,
                          sizeof record, flavorSenderOnly);
    }
}

// ---- drops --------------------------------------------------------------------------------------

FlavorType FTableColumnListBox::FindGoodNodeFlavor(DragReference drag, ItemReference item)
{
    // The order is the preference: an item that offers several flavours is taken as a column row
    // first. Asking for the flags tests for a flavour without fetching its data.
    static constexpr FlavorType kFlavors[] = {kTableColumnDragFlavor, 'Flv0', 'Flv1', 'Flv2', 'Flv3',
                                              'Flv4', 'Flv5', 'Flv6', 'Flv9', 'Flv:', 'Flv;', 'Flv<'};
    for (FlavorType flavor : kFlavors) {
        FlavorFlags flags = 0;
        if (GetFlavorFlags(drag, item, flavor, &flags) == noErr) return flavor;
    }
    return 0;
}

Boolean FTableColumnListBox::ItemIsAcceptable(DragReference inDragRef, ItemReference inItemRef)
{
    // The records name objects of this process only.
    return DragIsFromThisApplication(inDragRef) && FindGoodNodeFlavor(inDragRef, inItemRef) != 0;
}

void FTableColumnListBox::CleanInsertionLine()
{
    // Deleting null does nothing, so this can be called with no line shown. A null line and row -1
    // make the next InsideDropArea build the line again.
    delete fInsertionLine;
    fInsertionLine = nullptr;
    fInsertionRow = -1;
}

void FTableColumnListBox::InsideDropArea(DragReference inDragRef)
{
    LDragAndDrop::InsideDropArea(inDragRef);
    // RowCount() itself means after the last row: five rows give positions 0 to 5.
    const SInt32 drop = std::clamp<SInt32>(GetDragRow(inDragRef), 0, RowCount());
    if (drop != fInsertionRow || fInsertionLine == nullptr) {
        CleanInsertionLine();
        fInsertionRow = static_cast<SInt16>(std::min<SInt32>(drop, 32767));
        if (GetWindow() != nullptr) {
            // Shorter at both ends once the drag has left or came from elsewhere.
            const SInt16 inset = fShowDropHilite ? 2 : 0;
            Rect row;
            GetRowRect(drop, row);
            SPaneInfo info;
            info.superView = this;
            info.left = row.left + inset;
            // With a cell height of 18, position 3 puts the line at 54; position 0 is moved down
            // one pixel to 1.
            info.top = static_cast<SInt32>(drop) * fCellHeight + (drop == 0 ? 1 : 0);
            info.width = static_cast<SInt16>(std::max(1, row.right - row.left - 2 * inset));
            info.height = 1;
            fInsertionLine = new SDragGhost(info, false);
        }
    }
    Point mouse = {0, 0}, pinned = {0, 0};
    GetDragMouse(inDragRef, &mouse, &pinned);
    GlobalToPortPoint(mouse);
    Rect port;
    CalcPortFrameRect(port);
    SPoint32 scroll;
    GetScrollPosition(scroll);
    // Scrolling stops at the ends: with an image of 400 and a frame of 200, a scroll of 150 still
    // allows moving down, 200 does not.
    const bool moreBelow = mImageSize.height > scroll.v + mFrameSize.height;
    const bool moreAbove = scroll.v > 0;
    SInt32 delta = 0;
    if (mouse.v > port.bottom - 8 && moreBelow) delta = fCellHeight;
    else if (mouse.v < port.top + 8 && moreAbove) delta = -fCellHeight;
    if (delta != 0) {
        // The line goes before the image moves; the next call finds none and builds it for the row
        // then under the mouse.
        CleanInsertionLine();
        ScrollPinnedImageBy(0, delta, true);
    }
}

void FTableColumnListBox::LeaveDropArea(DragReference inDragRef)
{
    CleanInsertionLine();
    SListBox::LeaveDropArea(inDragRef);
}

void FTableColumnListBox::UnhiliteDropArea(DragReference inDragRef)
{
    // This also resets fInsertionRow to -1, so code that needs the drop position must read it
    // before the hilite is removed.
    CleanInsertionLine();
    SListBox::UnhiliteDropArea(inDragRef);
}
