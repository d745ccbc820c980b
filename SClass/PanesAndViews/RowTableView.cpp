/*
 * Shows a string table as a scrolling view, turning mouse and key input into row selection,
 * reordering, deletion and in-place cell editing. A click goes from local to image coordinates and
 * then to a row and column; the row code updates the selection and may start a drag, while the
 * editing code opens the one shared edit field over a cell. Owners take part through broadcast
 * messages, and several of these pass a pointer to a local value that the listener may change to
 * refuse or adjust the step. Editing keeps its state in fEditedRow, fEditedColumn, fEditing and
 * fBusy, and open text must be committed before rows change their index.
 */
#include "SClass/PanesAndViews/RowTableView.h"

#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UMouseTracking.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/TextClasses/SSmartEditField.h"
#include "SClass/Utilities/SPicGraphics.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// The local base moves in steps this large, so that the visible part of a
// tall image keeps 16-bit local coordinates.
constexpr SInt32 kRowTableLocalStep = 16384;
// Distance scrolled on each pass of the drag loop, so scrolling speed follows how often the loop
// runs.
constexpr SInt32 kRowDragScrollStep = 2;
// Upward scrolling works only this far above the frame; below the frame there is no such limit.
constexpr SInt32 kRowDragAboveSlop = 20;
// Ticks are sixtieths of a second, so a pause of more than one and a half seconds starts a new
// search text.
constexpr UInt32 kTypeAheadTicks = 90;

constexpr UInt8 kRTVKeyEnter = 3;
constexpr UInt8 kRTVKeyBackspace = 8;
constexpr UInt8 kRTVKeyTab = 9;
constexpr UInt8 kRTVKeyReturn = 13;
constexpr UInt8 kRTVKeyEscape = 27;
// The arrow codes must stay consecutive, because HandleKeyPress tests them as one range from left
// to down.
constexpr UInt8 kRTVKeyLeft = 28;
constexpr UInt8 kRTVKeyRight = 29;
constexpr UInt8 kRTVKeyUp = 30;
constexpr UInt8 kRTVKeyDown = 31;
constexpr UInt8 kRTVKeyDelete = 127;

// Saturates instead of wrapping: 40000 becomes 32767, so a far-off coordinate stays on its own
// side of the frame rather than reappearing at the opposite one.
SInt16 RowTableClip16(SInt32 v) { return static_cast<SInt16>(std::clamp<SInt32>(v, -32768, 32767)); }

// Folds a copy of the cell text so that it compares with the upper-cased type-ahead text; the cell
// itself is unchanged.
std::string RowTableUpper(const SString& s)
{
    std::string out(s.Data(), static_cast<size_t>(s.Length()));
    for (char& c : out) c = SString::ToUpper(c);
    return out;
}

}  // namespace

// ---- RowTableView --------------------------------------------------------------------------------

RowTableView::RowTableView(LStream* inStream) : LView(inStream) { mClassID = class_ID; }

RowTableView::RowTableView(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo) : LView(inPaneInfo, inViewInfo)
{
    mClassID = class_ID;
}

RowTableView::~RowTableView() = default;

void RowTableView::UpdateLocalBase()
{
    fLocalBaseV = (mScrollPosition.v / kRowTableLocalStep) * kRowTableLocalStep;
}

// The sum is formed in 32 bits and only the result is clipped, since the origin of a scrolled
// image can lie far outside 16 bits. With base 32768 and an image origin of -39990, local 7332
// gives port 110.
void RowTableView::LocalToPortPoint(Point& ioPoint) const
{
    SPoint32 origin;
    GetImageLocation(origin);
    ioPoint.h = RowTableClip16(ioPoint.h + origin.h);
    ioPoint.v = RowTableClip16(ioPoint.v + fLocalBaseV + origin.v);
}

// Exact inverse of LocalToPortPoint as long as neither direction had to clip, which is why both
// must use the same fLocalBaseV.
void RowTableView::PortToLocalPoint(Point& ioPoint) const
{
    SPoint32 origin;
    GetImageLocation(origin);
    ioPoint.h = RowTableClip16(ioPoint.h - origin.h);
    ioPoint.v = RowTableClip16(ioPoint.v - origin.v - fLocalBaseV);
}

// The bottom is exclusive: it is the first image line below the frame.
void RowTableView::GetVisibleImageRange(SInt32& outTop, SInt32& outBottom) const
{
    SDimension16 size;
    GetFrameSize(size);
    outTop = mScrollPosition.v;
    outBottom = mScrollPosition.v + size.height;
}

void RowTableView::ImagePointOf(const SMouseDownEvent& inMouseDown, SPoint32& outImage) const
{
    outImage = {inMouseDown.whereLocal.h, LocalToImageV(inMouseDown.whereLocal.v)};
}

void RowTableView::DrawSelf()
{
    Rect frame;
    CalcLocalFrameRect(frame);
    // A drawer replaces the whole drawing, including the erase, the frozen header and the
    // insertion line. It can call DrawSelfNatural to get the standard look.
    if (fDrawer != nullptr) fDrawer->DrawRTVTable(this, frame);
    else DrawSelfNatural(frame);
}

void RowTableView::DrawSelfNatural(Rect& inFrame)
{
    SInt32 top = 0, bottom = 0;
    GetVisibleImageRange(top, bottom);
    sPicGraph.EraseRect(&inFrame);
    // The table counts its rows from zero without the top margin, so the margin is taken off the
    // visible range; the base lets it convert back to local coordinates.
    DrawTableRows(inFrame, top - fTopMargin, bottom - fTopMargin, fLocalBaseV);
    // Drawn after the rows so that it covers whichever of them has scrolled under the header band.
    if (fFixedHeader && GetNRows() > 0) {
        Rect header = inFrame;
        header.bottom = RowTableClip16(header.top + RowBand(0));
        DrawRowAt(0, header);
    }
    if (fInsertionRow >= 0) {
        // The insertion row may equal the row count, meaning after the last row; RowTop then gives
        // the bottom of the table. The minimum also keeps a stale larger value at that place.
        const SInt32 y = fTopMargin + RowTop(std::min(fInsertionRow, GetNRows())) - fLocalBaseV;
        sPicGraph.PenNormal();
        sPicGraph.PenSize(1, 2);
        // The pen is two pixels high, so starting one pixel up makes the line straddle the
        // boundary between the two rows.
        sPicGraph.MoveTo(inFrame.left, RowTableClip16(y - 1));
        sPicGraph.LineTo(RowTableClip16(inFrame.right - 1), RowTableClip16(y - 1));
        sPicGraph.PenNormal();
    }
}

// Reports one double click in three forms so that a listener can take the one it needs. The first
// two point at locals that are gone once this returns, so a listener must copy what it keeps; the
// third carries the row number in the pointer value itself and must not be dereferenced.
void RowTableView::DoubleClick(SInt32 inRow, SInt32 inColumn)
{
    fLastDoubleClickRow = inRow;
    RTVDoubleClickRecord record{inRow, static_cast<SInt32>(GetPaneID()), inColumn};
    BroadcastMessage(msg_RTVDoubleClickRecord, &record);
    RTVCell cell{inRow, inColumn};
    BroadcastMessage(msg_RTVDoubleClickCell, &cell);
    BroadcastMessage(msg_RTVDoubleClickRow, reinterpret_cast<void*>(static_cast<intptr_t>(inRow)));
}

RowTableView* RowTableView::AllowMultipleSelect(bool inAllow)
{
    fAllowMultipleSelect = inAllow;
    return this;
}

void RowTableView::DimensionsChanged()
{
    if (!fResizeImage) return;
    // RowTop of the row count is the height of the whole table, so the image grows and shrinks
    // with the rows.
    ResizeImageTo(GetWidth(), 4 + RowTop(GetNRows()), false);
    Refresh();
}

void RowTableView::ScrollImageBy(SInt32 inLeftDelta, SInt32 inTopDelta, Boolean inRefresh)
{
    // A frozen header cannot be moved by copying bits: redraw it all.
    LView::ScrollImageBy(inLeftDelta, inTopDelta, fFixedHeader ? false : inRefresh);
    // The base follows mScrollPosition, which the inherited call has just changed, so this has to
    // come after it and before the redraw is requested.
    UpdateLocalBase();
    if (fFixedHeader || inRefresh) Refresh();
}

// A frozen header hides the rows scrolled beneath it, so a point in its band means row 0 whatever
// the scroll position. Elsewhere the table's own search answers, and false means that no row is
// there.
bool RowTableView::PixelToRow(SInt32 inY, SInt32& outRow) const
{
    if (fFixedHeader && GetNRows() > 0 && inY >= mScrollPosition.v && inY < mScrollPosition.v + RowBand(0)) {
        outRow = 0;
        return true;
    }
    return SStringTableByRow::PixelToRow(inY, outRow);
}

void RowTableView::RowsChanged()
{
    Refresh();
    BroadcastMessage(msg_RTVRowsChanged, nullptr);
}

void RowTableView::ScrollToRow(SInt32 inRow)
{
    const SInt32 top = inRow < 0 ? 0 : fTopMargin + RowTop(inRow);
    const SInt32 band = inRow < 0 ? 0 : RowBand(inRow);
    SInt32 visibleTop = 0, visibleBottom = 0;
    GetVisibleImageRange(visibleTop, visibleBottom);
    if (top >= visibleTop && top + band <= visibleBottom) return;
    ScrollPinnedImageTo(mScrollPosition.h, top - (visibleBottom - visibleTop) / 2, false);
}

void RowTableView::DrawInsertionLine(SInt32 inRow)
{
    if (inRow < 0) return;
    // Calling with the current row switches the line off, so callers must pair their calls;
    // TrackDrag relies on this to remove its own line.
    fInsertionRow = fInsertionRow == inRow ? -1 : inRow;
    Refresh();
}

// Returns only 1 or 2. Because the series is reset, a quick third click counts as a first click
// and not as another double click.
SInt32 RowTableView::CountClick(const SMouseDownEvent& inMouseDown)
{
    if (fClicks.Count(inMouseDown.macEvent.when, inMouseDown.wherePort) < 2) return 1;
    // A double click ends the series: the next click starts anew.
    fClicks.Reset();
    return 2;
}

void RowTableView::ClickSelf(const SMouseDownEvent& inMouseDown)
{
    SPoint32 image;
    ImagePointOf(inMouseDown, image);
    SInt32 row = -1;
    if (!PixelToRow(image.v, row)) {
        ClearAllSelections(false);
        Refresh();
        return;
    }
    ClickOnRow(inMouseDown, row, image);
}

// Selection is settled before double clicks and drags are looked at, so both act on the new
// selection. A plain click on a selected row leaves the selection as it is, which lets the user
// drag several selected rows by pressing on one of them.
void RowTableView::ClickOnRow(const SMouseDownEvent& inMouseDown, SInt32 inRow, SPoint32 inImage)
{
    const EventModifiers mods = inMouseDown.macEvent.modifiers;
    if (fSelectOnClick) {
        // Without multiple selection, Command can only switch off a selected row; on an unselected
        // row the click falls through to the last case and replaces the selection.
        if ((mods & cmdKey) != 0 && (fAllowMultipleSelect || GetRowSelected(inRow))) {
            InvertRowSelection(inRow);
        } else if ((mods & shiftKey) != 0 && fAllowMultipleSelect) {
            SInt32 anchor = inRow;
            // The range extends from a selected row before the clicked one, or failing that from
            // one after it. With row 2 selected, a Shift-click on row 5 selects 2 to 5; with
            // nothing selected the range is the clicked row alone.
            if (!GetPreviousSelected(inRow, anchor) && !GetNextSelected(inRow, anchor)) anchor = inRow;
            bool changed = false;
            for (SInt32 r = std::min(anchor, inRow); r <= std::max(anchor, inRow); ++r)
                changed = SetRowSelected(r, true, true) || changed;
            if (changed) SelectionChanged();
        } else if (!GetRowSelected(inRow)) {
            ClearAllSelections(true);
            SetRowSelected(inRow, true, true);
            SelectionChanged();
        }
    }
    if (CountClick(inMouseDown) > 1) {
        SInt32 column = 0;
        if (!PixelToCol(inImage.h, column)) column = 0;
        DoubleClick(inRow, column);
    } else if (fAllowRowDrags) {
        SInt32 start = inRow;
        // A listener refuses the drag by setting the value below zero. Any other change has no
        // effect, since the drag still starts from inRow.
        BroadcastMessage(msg_RTVDragInitiate, &start);
        if (start >= 0) {
            Refresh();
            Point global = inMouseDown.wherePort;
            PortToGlobalPoint(global);
            if (WaitMouseMoved(global)) TrackDrag(inRow);
        }
    }
    Refresh();
}

// Follows the mouse until the button is released, then moves the selected rows as one block to the
// insertion line. The start row only marks where the line begins and lets a drop on the same place
// count as no move; what moves is the selection.
void RowTableView::TrackDrag(SInt32 inStartRow)
{
    if (inStartRow < 0 || inStartRow >= GetNRows()) return;
    SInt32 insertion = inStartRow;
    DrawInsertionLine(insertion);
    SDimension16 size;
    GetFrameSize(size);
    // The mouse is polled on each pass rather than awaited, so scrolling goes on while it is held
    // still outside the frame.
    while (StillDown()) {
        Point where = EventPumpService::Get().GlobalMouse();
        GlobalToPortPoint(where);
        SPoint32 image;
        PortToImagePoint(where, image);
        const SInt32 frameTop = mScrollPosition.v;
        const SInt32 frameBottom = frameTop + size.height;
        const bool insideH = image.h >= mScrollPosition.h && image.h < mScrollPosition.h + size.width;
        // Stays -1 while scrolling or beside the frame, which removes the line; releasing the
        // button there cancels the move.
        SInt32 next = -1;
        if (image.v < frameTop && image.v >= frameTop - kRowDragAboveSlop && insideH) {
            ScrollPinnedImageBy(0, -kRowDragScrollStep, true);
        } else if (image.v >= frameBottom) {
            ScrollPinnedImageBy(0, kRowDragScrollStep, true);
        } else if (insideH && image.v >= frameTop) {
            // The table's own search is called on purpose, without the header rule, so that a
            // point over a frozen header gives the row beneath it. Only the very top line of the
            // frame means row 0, and a point below the last row means the end of the table.
            if (image.v == frameTop) next = 0;
            else if (!SStringTableByRow::PixelToRow(image.v, next)) next = GetNRows();
            // A listener may change the row to steer the line elsewhere, or set it negative to
            // refuse a drop here.
            BroadcastMessage(msg_RTVDragOver, &next);
        }
        if (next != insertion) {
            if (insertion >= 0) DrawInsertionLine(insertion);  // removes it
            insertion = next;
            if (insertion >= 0) DrawInsertionLine(insertion);
        }
    }
    if (insertion >= 0) DrawInsertionLine(insertion);
    fInsertionRow = -1;
    if (insertion < 0 || insertion == inStartRow) return;

    // The indexes are gathered first because each move renumbers rows and changes the selection
    // that this loop reads.
    std::vector<SInt32> moving;
    for (SInt32 r = 0; r < GetNRows(); ++r)
        if (GetRowSelected(r)) moving.push_back(r);
    SInt32 at = insertion;
    for (size_t i = 0; i < moving.size(); ++i) {
        SInt32 from = moving[i];
        SetRowSelected(from, false, false);
        // Taking out a row above the target shifts the target up by one. With rows A B C D, A and
        // B selected and the line at 3, A goes from 0 to 2 and B is renumbered to 0; B then also
        // goes from 0 to 2, giving C A B D.
        const SInt32 to = from < at ? at - 1 : at;
        MoveRow(from, to);
        RTVRowMove move{from, to};
        BroadcastMessage(msg_RTVRowDragged, &move);
        // Rows still to move shift when one from above them left.
        for (size_t k = i + 1; k < moving.size(); ++k)
            if (from < moving[k] && moving[k] <= to) --moving[k];
            else if (to <= moving[k] && moving[k] < from) ++moving[k];
        // The next row goes directly after this one, which keeps the moved rows in their original
        // order.
        at = to + 1;
    }
    RowsChanged();
    // The block ends just before at, so its first row is found by counting back. In the example
    // above, at is 3 and rows 1 and 2 are selected again.
    const SInt32 first = at - static_cast<SInt32>(moving.size());
    for (SInt32 r = first; r < at; ++r) SetRowSelected(r, true, true);
    SelectionChanged();
}

// ---- StRTV_BlockImageResizes ------------------------------------------------------------------------

StRTV_BlockImageResizes::StRTV_BlockImageResizes(RowTableView* inView)
    : fView(inView), fWasResizing(inView->fResizeImage ? 1 : 0)
{
    // The earlier setting is kept so that blocks can nest: an inner one restores false, and its
    // resize then does nothing until the outermost block ends.
    fView->fResizeImage = false;
}

StRTV_BlockImageResizes::~StRTV_BlockImageResizes()
{
    fView->fResizeImage = fWasResizing != 0;
    // Runs after the setting is restored, as DimensionsChanged returns early while resizing is
    // off. The view must outlive this object.
    fView->DimensionsChanged();
}

// ---- EditRowTableView ---------------------------------------------------------------------------------

EditRowTableView::EditRowTableView(LStream* inStream) : RowTableView(inStream)
{
    mClassID = class_ID;
    // Clicks are meant for cells here, so row selection by click has to be turned on explicitly.
    fSelectOnClick = false;
}

EditRowTableView::EditRowTableView(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo)
    : RowTableView(inPaneInfo, inViewInfo)
{
    mClassID = class_ID;
    fSelectOnClick = false;
}

EditRowTableView::~EditRowTableView()
{
    // Detaches the field so that it does not keep a pointer to an editor that is being destroyed.
    if (fEditField != nullptr) fEditField->SetEditor(nullptr);
}

void EditRowTableView::FinishCreateSelf() { AttachEditField('Edit'); }

void EditRowTableView::AttachEditField(PaneIDT inFieldID)
{
    // Commits through the old field before fEditField is replaced; afterwards its text could no
    // longer be read.
    FinishEditing();
    AttachToSmartEditField(this, inFieldID);
    fEditField = GetAttachedField();
    if (fEditField != nullptr) {
        fEditField->SetSuperCommander(this);
        // The field stays hidden and disabled until StartEditing places it over a cell.
        fEditField->Hide();
        fEditField->Disable();
    }
}

// A fixed list, if one was set, serves whatever column is asked for. Otherwise a listener fills
// outValues; the message does not carry the column.
void EditRowTableView::GetMenuStrings(long, SStringArray& outValues)
{
    if (fMenuStrings.GetCount() > 0) {
        outValues = fMenuStrings;
        return;
    }
    BroadcastMessage(msg_ERTVNeedStrings, &outValues);
}

bool EditRowTableView::GetNextUnselected(SInt32 inStart, SInt32& outRow)
{
    if (!RowTableView::GetNextUnselected(inStart, outRow)) return false;
    // The fixed first row is not offered, so the search is repeated from row 1.
    if (fFirstRowFixed && outRow == 0) return RowTableView::GetNextUnselected(1, outRow);
    return true;
}

// Like the other row operations below, this commits the open cell first. fEditedRow is an index,
// and once rows shift the text would be stored in a different row.
void EditRowTableView::DeleteRow(UInt32 row)
{
    FinishEditing();
    RowTableView::DeleteRow(row);
}

void EditRowTableView::InsertRow(UInt32 row)
{
    FinishEditing();
    RowTableView::InsertRow(row);
}

void EditRowTableView::CopyRow(UInt32 from, UInt32 to)
{
    FinishEditing();
    RowTableView::CopyRow(from, to);
}

void EditRowTableView::MoveRow(SInt32 from, SInt32 to)
{
    FinishEditing();
    RowTableView::MoveRow(from, to);
}

void EditRowTableView::Clear()
{
    FinishEditing();
    RowTableView::Clear();
}

void EditRowTableView::SelectionChanged() { BroadcastMessage(msg_ERTVSelectionChanged, nullptr); }

void EditRowTableView::DimensionsChanged()
{
    if (!fFollowDimensions) return;
    // Resizes the image first and then moves an open editor, since its cell may have a new place
    // or size. With fFollowDimensions off, both are skipped.
    RowTableView::DimensionsChanged();
    if (fEditing) PlaceEditor();
}

void EditRowTableView::PlaceEditor()
{
    if (fEditField == nullptr || fEditedRow < 0) return;
    SInt32 x = fLeftMargin;
    for (SInt32 c = 0; c < fEditedColumn && c < CountColWidths(); ++c)
        if (GetColWidth(c) != 0) x += GetColWidth(c) + static_cast<SInt32>(fColumnGap) + fColumnGridWidth;
    const SInt32 width = GetColWidth(fEditedColumn);
    SInt32 w = width != 0 ? width + static_cast<SInt32>(fColumnGap) + fColumnGridWidth : 0;
    if (fWidenLastColumn && fEditedColumn == GetNCols() - 1) {
        SDimension16 size;
        GetFrameSize(size);
        const SInt32 reach = mScrollPosition.h + size.width - 1 - x;
        // Stretches the last column's editor to the right edge of the frame but does not narrow
        // it. In a frame 300 wide, unscrolled, with x at 200 and w at 60, the reach is 99 and w
        // becomes 99.
        w = std::max(w, reach);
    }
    const SInt32 y = fTopMargin + RowTop(fEditedRow);
    const SInt32 h = RowBand(fEditedRow);
    const SInt32 e = fRowGridWidth + static_cast<SInt32>(fColumnGap / 2);
    fEditField->PlaceInSuperImageAt(x + e - 2, y + 1, false);
    fEditField->ResizeFrameTo(RowTableClip16(w - e), RowTableClip16(h), false);
}

// Opens the field on the cell already set in fEditedRow and fEditedColumn. fBusy makes nested
// calls of this and of FinishEditing return at once, because the broadcasts, the scrolling and the
// change of target can lead back here. It is cleared on every way out, including an exception.
void EditRowTableView::StartEditing()
{
    if (fEditField == nullptr || fBusy) return;
    fBusy = true;
    try {
        if (fEditedRow < 0) {
            fBusy = false;
            return;
        }
        fEditing = true;
        // Sent before the cell is read, so a listener can still change the stored text that the
        // field will show.
        BroadcastMessage(msg_ERTVNowPlacing, nullptr);
        const SString* cell = GetCell(fEditedRow, fEditedColumn);
        fEditField->SetDescriptor(cell != nullptr ? *cell : SString());
        PlaceEditor();
        fEditField->EnableShowCheck();

        SDimension16 size;
        GetFrameSize(size);
        const SInt32 top = fTopMargin + RowTop(fEditedRow);
        const SInt32 band = RowBand(fEditedRow);
        SInt32 scrollH = mScrollPosition.h, scrollV = mScrollPosition.v;
        // Scrolls only when the row is not wholly visible, and then puts its top in mid-frame.
        // Horizontally only the left edge of the cell counts: at 500 in a frame 300 wide, it
        // scrolls to 350.
        if (top < scrollV || top + band > scrollV + size.height) scrollV = top - size.height / 2;
        SInt32 left = fLeftMargin;
        for (SInt32 c = 0; c < fEditedColumn && c < CountColWidths(); ++c)
            if (GetColWidth(c) != 0) left += GetColWidth(c) + static_cast<SInt32>(fColumnGap) + fColumnGridWidth;
        if (left < scrollH || left >= scrollH + size.width) scrollH = left - size.width / 2;
        if (scrollH != mScrollPosition.h || scrollV != mScrollPosition.v) ScrollPinnedImageTo(scrollH, scrollV, false);

        BroadcastMessage(msg_ERTVFilled, nullptr);
        LCommander::SwitchTarget(fEditField);
        Refresh();
    } catch (...) {
        fBusy = false;
        throw;
    }
    fBusy = false;
}

// Stores the field's text if it differs from the cell, then hides the field and sets fEditedRow to
// -1. Callers that need the row afterwards must copy it first; fEditedColumn is kept.
void EditRowTableView::FinishEditing()
{
    if (!fEditing || fBusy) return;
    fBusy = true;
    // Cleared before anything is stored, so that a size change caused by the new text does not
    // place the editor again.
    fEditing = false;
    try {
        if (fEditedRow >= 0) {
            SInt32 paneID = static_cast<SInt32>(GetPaneID());
            BroadcastMessage(msg_ERTVFinishing, &paneID);
            SString text;
            if (fEditField != nullptr) fEditField->GetText(text);
            const SString* cell = GetCell(fEditedRow, fEditedColumn);
            const SString stored = cell != nullptr ? *cell : SString();
            if (!text.IsEqual(stored)) {
                BroadcastMessage(msg_ERTVPreChange, &text);
                // Compared a second time because the listener may have rewritten the text. If the
                // cell holds 10, the user typed abc and the listener puts 10 back, nothing is
                // stored and no change is reported.
                if (!text.IsEqual(stored)) {
                    (*(*this)[fEditedRow])[fEditedColumn]->Assign(text);
                    if (!fKeepWidths) SizeWidthsToText(0);
                    RTVCell changed{fEditedRow, fEditedColumn};
                    BroadcastMessage(msg_ERTVCellChanged, &changed);
                }
            }
            if (fEditField != nullptr) {
                // Takes the keys back only if the field still has them, so a target chosen
                // elsewhere in the meantime is left alone.
                if (fEditField->IsTarget()) LCommander::SwitchTarget(this);
                fEditField->Hide();
                fEditField->Disable();
            }
            fEditedRow = -1;
        }
    } catch (...) {
        fBusy = false;
        throw;
    }
    fBusy = false;
    Refresh();
}

void EditRowTableView::TargetCell(SInt32 inRow, SInt32 inColumn)
{
    FinishEditing();
    fEditedRow = inRow;
    fEditedColumn = inColumn;
    StartEditing();
}

void EditRowTableView::SelectNextField(bool inForward, bool inByRow)
{
    // Copied now because FinishEditing resets the edited row.
    SInt32 row = fEditedRow;
    SInt32 column = fEditedColumn;
    FinishEditing();
    const SInt32 step = inForward ? 1 : -1;
    const SInt32 rows = GetNRows();
    const SInt32 columns = GetNCols();
    if (rows == 0) return;
    // A listener refusing every cell must not hold us forever.
    for (SInt32 tries = 0; tries <= rows * std::max<SInt32>(columns, 1) + 1; ++tries) {
        if (row < 0) {
            // With no cell being edited, the walk begins at the first row in the remembered column
            // instead of taking a step.
            row = 0;
        } else if (fSingleColumn || inByRow) {
            row += step;
        } else {
            column += step;
        }
        // Steps over the fixed row in the direction of travel. Going back from row 1 gives 0, then
        // -1, which wraps to the last row below.
        if (fFirstRowFixed && row == 0) row = step;
        if (fFirstColumnFixed && column == 0) column = step;
        if (column < 0) {
            column = columns - 1;
            --row;
        } else if (column >= columns) {
            // Running off the right end continues at the first editable column of the next row:
            // with three columns, the cell after row 1, column 2 is in row 2. Past the last row it
            // starts again at the top.
            column = FirstEditableColumn();
            ++row;
        }
        if (row < 0) row = rows - 1;
        else if (row >= rows) row = FirstEditableRow();
        RTVCell cell{row, column};
        BroadcastMessage(msg_ERTVAboutToEdit, &cell);
        // A listener refuses the cell by changing it. The walk then goes on from the cell that was
        // offered, not from the listener's value.
        if (cell.row == row && cell.column == column) {
            fEditedRow = row;
            fEditedColumn = column;
            StartEditing();
            return;
        }
    }
}

// Puts the stored text back but leaves the editor open; finishing without further typing then
// finds no difference and stores nothing.
void EditRowTableView::RestoreCurrentValue()
{
    if (fEditField == nullptr || fEditedRow < 0) return;
    const SString* cell = GetCell(fEditedRow, fEditedColumn);
    fEditField->SetDescriptor(cell != nullptr ? *cell : SString());
}

void EditRowTableView::GetCurrentEditValue(SString& outText) const
{
    outText.Clear();
    if (fEditing && fEditField != nullptr) fEditField->GetText(outText);
}

void EditRowTableView::SetCurrentEditValue(const SString& inText)
{
    if (fEditing && fEditField != nullptr) fEditField->SetDescriptor(inText);
}

Boolean EditRowTableView::HandleKeyPress(const EventRecord& inKeyEvent)
{
    const UInt8 key = static_cast<UInt8>(inKeyEvent.message & charCodeMask);
    const bool editing = fEditedRow >= 0;
    const bool shift = (inKeyEvent.modifiers & shiftKey) != 0;
    const bool option = (inKeyEvent.modifiers & optionKey) != 0;
    if (key == kRTVKeyTab && editing) {
        // Shift reverses the direction. Option swaps the axis: plain Tab follows fMoveByRow, and
        // Option-Tab goes the other way.
        SelectNextField(!shift, fMoveByRow ? !option : option);
        return true;
    }
    if (key == kRTVKeyEnter && editing) {
        if (fReturnAdvances) SelectNextField(true, fMoveByRow);
        else FinishEditing();
        return true;
    }
    if (key == kRTVKeyReturn) {
        if (!fReturnAdvances) FinishEditing();
        else if (editing) SelectNextField(true, fMoveByRow);
        else TargetCell(FirstEditableRow(), fEditedColumn);
        return true;
    }
    if (key == kRTVKeyEscape && editing) {
        RestoreCurrentValue();
        return true;
    }
    if (editing && fArrowsNavigate && key >= kRTVKeyLeft && key <= kRTVKeyDown) {
        // Arrows move by row only: left acts like up and right like down, which leaves the column
        // unchanged.
        SelectNextField(key == kRTVKeyRight || key == kRTVKeyDown, true);
        return true;
    }
    if (fDeleteRowsByKey && (key == kRTVKeyDelete || key == kRTVKeyBackspace)) {
        DeleteSelectedRows();
        return true;
    }
    if (fTypeAheadColumn >= 0 && !editing) {
        HandleNavigationKey(key);
        return true;
    }
    return LCommander::HandleKeyPress(inKeyEvent);
}

// Selects the row that best fits the letters typed in quick succession: the first that begins with
// them, otherwise the first that sorts at or after them, otherwise the last row. With ALPHA, BETA
// and DELTA, typing C selects DELTA, and so does Z.
void EditRowTableView::HandleNavigationKey(UInt8 inChar)
{
    ClearAllSelections(false);
    const UInt32 now = UEventPump::Ticks();
    // The unsigned difference stays right when the tick counter wraps round to zero.
    if (now - fLastKeyTime > kTypeAheadTicks) fTypeAhead.Clear();
    fLastKeyTime = now;
    fTypeAhead.Append(static_cast<char>(inChar));
    fTypeAhead.ToUpper();
    const std::string typed(fTypeAhead.Data(), static_cast<size_t>(fTypeAhead.Length()));
    const SInt32 rows = GetNRows();
    if (rows == 0) return;
    auto cellOf = [this](SInt32 r) {
        const SString* cell = GetCell(r, fTypeAheadColumn);
        return cell != nullptr ? RowTableUpper(*cell) : std::string();
    };
    SInt32 from = 0;
    for (SInt32 r = 0; r < rows; ++r)
        if (cellOf(r).compare(0, typed.size(), typed) == 0) {
            from = r;
            break;
        }
    SInt32 chosen = rows - 1;
    // If a prefix match was found, it satisfies this test at once and is chosen. Without one the
    // scan starts at row 0 and gives a sensible neighbour only if the column is sorted.
    for (SInt32 r = from; r < rows; ++r)
        if (cellOf(r) >= typed) {
            chosen = r;
            break;
        }
    SetRowSelected(chosen, true, false);
    ScrollToRow(chosen);
    Refresh();
}

void EditRowTableView::ClickSelf(const SMouseDownEvent& inMouseDown)
{
    LCommander::SwitchTarget(this);
    // Must come before the hit test: storing the text can resize the columns, and the click would
    // then be matched against old widths.
    FinishEditing();
    SPoint32 image;
    ImagePointOf(inMouseDown, image);
    SInt32 row = -1;
    if (!PixelToRow(image.v, row) || (row == 0 && fFirstRowFixed)) {
        ClearAllSelections(false);
        return;
    }
    SInt32 column = -1;
    const bool counts = PixelToCol(image.h, column) && !(column == 0 && fFirstColumnFixed);
    // The row is selected even if the click hit no editable column; only the editing below depends
    // on that.
    if (fSelectOnClick) ClickOnRow(inMouseDown, row, image);
    if (!counts) return;
    if (row == fEditedRow && column == fEditedColumn) return;
    // In single-column mode only clicks in the preset column open the editor.
    if (fSingleColumn && column != fEditedColumn) return;
    RTVCell cell{row, column};
    BroadcastMessage(msg_ERTVAboutToEdit, &cell);
    if (cell.row != row || cell.column != column) return;
    fEditedRow = row;
    if (!fSingleColumn) fEditedColumn = std::min(column, GetNCols() - 1);
    StartEditing();
}

void EditRowTableView::ActivateSelf()
{
    if (fEditOnActivate) StartEditing();
    RowTableView::ActivateSelf();
}

void EditRowTableView::DeactivateSelf()
{
    // Commits the open cell while the view is still active.
    if (fEditOnActivate) FinishEditing();
    RowTableView::DeactivateSelf();
}

// ---- ListTableView ------------------------------------------------------------------------------------

ListTableView::ListTableView(LStream* inStream) : RowTableView(inStream), LDragAndDrop(nullptr, this)
{
    mClassID = class_ID;
}

ListTableView::ListTableView(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo)
    : RowTableView(inPaneInfo, inViewInfo),
      LDragAndDrop(inPaneInfo.superView != nullptr && inPaneInfo.superView->GetWindow() != nullptr
                       ? WindowPtrOf(inPaneInfo.superView->GetWindow())
                       : nullptr,
                   this)
{
    mClassID = class_ID;
}

ListTableView::~ListTableView() = default;

void ListTableView::FinishCreateSelf()
{
    // A list built from a stream had no window at construction, so drag and drop gets it here; a
    // window already known is kept.
    if (mMacWindow == nullptr && GetWindow() != nullptr) mMacWindow = WindowPtrOf(GetWindow());
}

void ListTableView::ClickSelf(const SMouseDownEvent& inMouseDown)
{
    LCommander::SwitchTarget(this);
    RowTableView::ClickSelf(inMouseDown);
}

Boolean ListTableView::HandleKeyPress(const EventRecord& inKeyEvent)
{
    const UInt8 key = static_cast<UInt8>(inKeyEvent.message & charCodeMask);
    if (fAllowDeletion && (key == kRTVKeyBackspace || key == kRTVKeyDelete)) {
        DeleteSelectedRows();
        return true;
    }
    return LCommander::HandleKeyPress(inKeyEvent);
}

Boolean ListTableView::ItemIsAcceptable(DragReference inDragRef, ItemReference inItemRef)
{
    return LDragAndDrop::ItemIsAcceptable(inDragRef, inItemRef);
}

void ListTableView::DoDragReceive(DragReference inDragRef) { LDragAndDrop::DoDragReceive(inDragRef); }

void ListTableView::DeleteSelectedRows()
{
    // Goes from the bottom up so that a deletion does not shift rows still to be tested. With 1
    // and 3 selected, removing 3 leaves 1 in place, whereas the other order would turn 3 into 2.
    // Listeners hear of it once, after the last deletion.
    for (SInt32 r = GetNRows() - 1; r >= 0; --r)
        if (GetRowSelected(r)) SStringTableByRow::DeleteRow(static_cast<UInt32>(r));
    RowsChanged();
}

void ListTableView::SelectionChanged() { BroadcastMessage(msg_LTVSelectionChanged, nullptr); }

void ToggleRowMarksFrom(RowTableView& ioList, SInt32 inRow, SInt32 inMarkColumn, const char* inMark)
{
    if (inRow < 0 || inRow >= ioList.GetNRows())
        return;
    const SString* current = ioList.GetCell(inRow, inMarkColumn);
    // Decided once from the clicked row, so a mixed selection ends up uniform instead of having
    // each mark inverted.
    const SString mark(current == nullptr || current->IsBlank() ? inMark : "");
    // When some rows are selected, the clicked row changes only if it is one of them.
    if (ioList.SelectionCount() == 0) {
        *(*ioList[inRow])[inMarkColumn] = mark;
    } else {
        for (SInt32 r = 0; r < ioList.GetNRows(); ++r)
            if (ioList.IsSelected(r))
                *(*ioList[r])[inMarkColumn] = mark;
    }
    ioList.Refresh();
}
