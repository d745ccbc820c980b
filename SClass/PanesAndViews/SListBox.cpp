/*
 * Shows the visible elements of a data list as rows of equal height and turns clicks, keys and
 * drags into selection changes and broadcasts. Selection is kept in the data list, while the box
 * holds the scroll position, the anchor row and the drag state. Set it up with InitListBox, then
 * the setters, then SetDataList, which measures the rows and sizes the image. Input handlers
 * change the data and call Refresh, and DrawSelf later paints from the current state.
 * SColumnListBox replaces the highlighted drop row with an insertion line between rows.
 */
#include "SClass/PanesAndViews/SListBox.h"

#include "Platform/Framework/LListener.h"
#include "Platform/Geometry/QDGeometry.h"
#include "Platform/PowerPlant/LScrollBar.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UMouseTracking.h"
#include "Platform/Toolbox/MacMemory.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/PanesAndViews/SFocusBox.h"
#include "SClass/PanesAndViews/STwistTriangle.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "SClass/Utilities/UFailedCheck.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

namespace {

// A name ending in this marker means that the row's text is in the element's payload handle.
const char kListPayloadMarker[] = "SListPayloadName";
const RGBColor kListSelectionGrey = {50000, 50000, 50000};
const RGBColor kListBlack = {0, 0, 0};
const RGBColor kListWhite = {0xFFFF, 0xFFFF, 0xFFFF};
const RGBColor kListIconRed = {0xCCCC, 0x2828, 0x2828};
const RGBColor kListIconGreen = {0x2828, 0x9696, 0x3C3C};
const RGBColor kListIconBlue = {0x2828, 0x5A5A, 0xC8C8};
const RGBColor kListIconYellow = {0xF0F0, 0xC8C8, 0x2828};

// Compares the end of a length-prefixed name with the marker, leaving out the marker's closing
// null. The marker has 16 characters, so for a name of 20 the comparison starts at name + 5.
bool ListNameIsPayloadName(const DataListElement& e)
{
    const size_t n = sizeof kListPayloadMarker - 1;
    return e.name[0] >= n && std::memcmp(e.name + 1 + e.name[0] - n, kListPayloadMarker, n) == 0;
}

// Pins a value to the 16-bit range of QuickDraw coordinates, so 40000 becomes 32767 instead of
// wrapping to a negative number.
SInt16 ListClip16(SInt32 v)
{
    return static_cast<SInt16>(std::clamp<SInt32>(v, -32768, 32767));
}

}  // namespace

// Saves the current port's font, size and face and sets plain text in the given font. The
// destructor writes the old values to whichever port is current then, so the port must be the same
// at both ends of the scope.
StListTextState::StListTextState(SInt16 font, SInt16 size)
{
    GrafPtr port = nullptr;
    GetPort(&port);
    fFont = GetPortTextFont(port);
    fSize = GetPortTextSize(port);
    fFace = GetPortTextFace(port);
    TextFont(font);
    TextSize(size);
    TextFace(0);
}

StListTextState::~StListTextState()
{
    TextFont(fFont);
    TextSize(fSize);
    TextFace(fFace);
}

// ---- construction ---------------------------------------------------------------------------

SListBox::SListBox(LStream* inStream) : LView(inStream), LDragAndDrop(nullptr, this)
{
    InitFields();
}

SListBox::SListBox(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo)
    : LView(inPaneInfo, inViewInfo), LDragAndDrop(nullptr, this)
{
    InitFields();
    AttachDropWindow();
}

SListBox::~SListBox()
{
    // The box clears fFocusBox from its own destructor. If the superview deleted it earlier, the
    // pointer is null here and the delete does nothing.
    delete fFocusBox;
}

// Common to both constructors. Font, cell height and the list of drop flavors are left to
// InitListBox.
void SListBox::InitFields()
{
    SetClassID(class_ID);
    fDragging = false;
    fDataList = nullptr;
    fDblClickMsg = 'DoIt';
    fDragRow = 0;
    fDropRow = 0;
    fDropFlavor = 0;
    fDragFlavor = 0;
    fAllowDrags = true;
    fNeverTarget = false;
    fRetainFirst = false;
    fFirstNavigableRow = 1;
    fHasPayloadNames = false;
    fWidestText = 0;
    fLastKeyTime = 0;
}

// The drop area belongs to the window the list lives in.
void SListBox::AttachDropWindow()
{
    mMacWindow = WindowPtrOf(GetWindow());
}

void SListBox::PutInside(LView* inView, Boolean inOrient)
{
    // The base call comes first, so the window is looked up with the list already in its new
    // place.
    LView::PutInside(inView, inOrient);
    AttachDropWindow();
}

void SListBox::FinishCreateSelf()
{
    LView::FinishCreateSelf();
    AttachDropWindow();
}

void SListBox::InitListBox(LListener* inListener)
{
    if (inListener != nullptr)
        AddListener(inListener);
    fTextFont = 1;
    fTextSize = 9;
    // Must be above zero before any row geometry is used, because GetVisibleRows, GetClickState
    // and GetDragRow divide by it.
    fCellHeight = 17;
    fAnchorRow = -1;
    fDropFlavorCount = 1;
    fDropFlavorList[0] = 'TEXT';
    // The ring goes around what encloses the list: its scroller when it
    // scrolls inside one, else the list itself.
    if ((GetUserCon() & 1) != 0 && fFocusBox == nullptr) {
        LView* super = GetSuperView();
        LPane* host = dynamic_cast<LScroller*>(super) != nullptr ? static_cast<LPane*>(super) : this;
        // The ring lives in the host's superview, so without one there is no ring. Its constructor
        // stores the pointer in fFocusBox, which is why the result of new is not kept here.
        if (host->GetSuperView() != nullptr)
            new SFocusBox(host, &fFocusBox);
    }
    AttachDropWindow();
}

void SListBox::SetDataList(SListData* inList)
{
    // The pointer is kept but not deleted by this class, so the data list must stay alive while it
    // is set. Null is allowed and gives a list of no rows.
    fDataList = inList;
    RecomputeSizes();
}

// Rows are numbered from 0 among the visible elements. Every row number in this class is below
// this count, except a drop position, which may equal it.
SInt32 SListBox::RowCount() const
{
    return fDataList != nullptr ? fDataList->CountVisibleElements() : 0;
}

// ---- sizes ----------------------------------------------------------------------------------

bool SListBox::RowText(SInt32 inRow, SString& outText)
{
    const DataListElement* e = fDataList != nullptr ? fDataList->RowAt(inRow) : nullptr;
    if (e == nullptr)
        return false;
    // Meeting a payload name also sets fHasPayloadNames, which lets AdjustImageSize widen the
    // image. A payload name without a handle gives empty text but still counts as a row.
    if (ListNameIsPayloadName(*e)) {
        fHasPayloadNames = true;
        if (e->payload != nullptr)
            outText.Assign(*e->payload, static_cast<SInt32>(GetHandleSize(e->payload)));
        else
            outText.Clear();
    } else {
        outText.Assign(e->name);
    }
    return true;
}

void SListBox::RecomputeSizes()
{
    if (fDataList == nullptr)
        return;
    // The font has to be set before the loop, since GetTextRect measures with the current port's
    // font.
    StListTextState text(fTextFont, fTextSize);
    SString rowText;
    for (SInt32 row = 0, count = RowCount(); row < count; ++row) {
        if (!RowText(row, rowText))
            continue;
        Rect r;
        // Called for its side effect: it raises fWidestText to the widest row. The rectangle is
        // not used.
        GetTextRect(row, rowText, r);
    }
    AdjustImageSize();
}

void SListBox::AdjustImageSize()
{
    if (fDataList == nullptr)
        return;
    // The width starts from the present one, so it can grow but does not shrink here.
    SInt32 width = mImageSize.width;
    if (fHasPayloadNames)
        width = std::max(width, fWidestText);
    // Two spare rows are left below the last one: 10 rows of 17 pixels give a height of 12 * 17 =
    // 204.
    ResizeImageTo(width, static_cast<SInt32>(fCellHeight) * (RowCount() + 2), true);
}

// ---- geometry -------------------------------------------------------------------------------

SInt32 SListBox::LocalBase() const
{
    // Whole blocks of 16384 pixels: the frame's local top stays below that.
    return mScrollPosition.v - mScrollPosition.v % 16384;
}

// Adds the image's port position and the scroll base in 32 bits before clipping. With a scroll of
// 40000 the base is 32768; if the image's top is at port -39900, local 7232 becomes 7232 - 39900 +
// 32768 = 100.
void SListBox::LocalToPortPoint(Point& ioPoint) const
{
    SPoint32 image;
    GetImageLocation(image);
    ioPoint.h = ListClip16(ioPoint.h + image.h);
    ioPoint.v = ListClip16(ioPoint.v + image.v + LocalBase());
}

// The inverse of LocalToPortPoint. Both must use the same base, or drop positions would be off by
// a multiple of 16384 in a long list.
void SListBox::PortToLocalPoint(Point& ioPoint) const
{
    SPoint32 image;
    GetImageLocation(image);
    ioPoint.h = ListClip16(ioPoint.h - image.h);
    ioPoint.v = ListClip16(ioPoint.v - image.v - LocalBase());
}

SInt32 SListBox::FrameTopInImage() const
{
    return mScrollPosition.v;
}

// Measures from the frame's top: with a scroll of 40000, image position 40034 lies 34 pixels below
// it.
SInt32 SListBox::ImageToDrawV(SInt32 inImageV) const
{
    // The paint port's coordinates are the local ones (see LocalBase).
    Rect frame;
    CalcLocalFrameRect(frame);
    return frame.top + (inImageV - FrameTopInImage());
}

// In local coordinates (see LocalBase).
void SListBox::GetRowRect(SInt32 inRow, Rect& outRect) const
{
    const SInt32 base = LocalBase();
    // Rows touch without a gap: at a height of 17, row 3 runs from 51 to 68 when the base is 0.
    // Row 0 starts one pixel lower, at 1. The subtraction is done in 32 bits, since positions in a
    // long list do not fit in 16.
    SInt32 top = inRow * fCellHeight + (inRow == 0 ? 1 : 0) - base;
    SInt32 bottom = inRow * fCellHeight + fCellHeight - base;
    SInt32 right = std::max<SInt32>(mFrameSize.width, mImageSize.width) - 1;
    outRect = {ListClip16(top), 2, ListClip16(bottom), ListClip16(right)};
}

// Places the text to the right of a column reserved for the icon. At a cell height of 17 the left
// side is 2 + 17 + 4 = 23; text 50 pixels wide ends at 75, and fWidestText becomes at least 52.
// The caller must have set the list's font.
void SListBox::GetTextRect(SInt32 inRow, const SString& inText, Rect& outRect)
{
    GetRowRect(inRow, outRect);
    outRect.left = static_cast<SInt16>(outRect.left + fCellHeight + 4);
    SInt32 width = inText.IsEmpty() ? 0 : TextWidth(inText.Data(), 0, ListClip16(inText.Length()));
    outRect.right = ListClip16(outRect.left + width + 2);
    fWidestText = std::max<SInt32>(fWidestText, outRect.right - outRect.left);
}

// Leaves out rows that barely show at an edge. At a height of 17 and a scroll of 12, row 0 shows 5
// pixels and the first row is (12 + 5) / 17 = 1; at a scroll of 11 it is still 0. An empty list
// gives a last row of -1, so loops over the range do nothing.
void SListBox::GetVisibleRows(SInt32& outFirst, SInt32& outLast) const
{
    SInt32 top = FrameTopInImage();
    SInt32 bottom = top + mFrameSize.height;
    outFirst = (top + 5) / fCellHeight;
    outLast = std::min((bottom - 5) / fCellHeight, RowCount() - 1);
}

// The square ends 2 pixels left of the text and is at most 16 on a side. In a row 20 high it is
// centred, starting 2 pixels down; in a lower row it shrinks to the row's height.
Rect SListBox::IconSquare(const Rect& inText)
{
    SInt16 side = static_cast<SInt16>(inText.bottom - inText.top);
    Rect square;
    square.right = static_cast<SInt16>(inText.left - 2);
    square.left = static_cast<SInt16>(square.right - std::min<SInt16>(side, 16));
    if (side > 16) {
        square.top = static_cast<SInt16>(inText.top + (side - 16) / 2);
        square.bottom = static_cast<SInt16>(square.top + 16);
    } else {
        square.top = inText.top;
        square.bottom = inText.bottom;
    }
    return square;
}

void SListBox::PlotRowIcon(SInt16 inIconID, const Rect& inSquare)
{
    // The cache is shared by the lists and lives as long as the program. A null result is stored
    // as well, so an icon that could not be loaded is not looked for again on each draw.
    static std::map<SInt16, std::unique_ptr<STwistIconSuite>> sRowIcons;
    auto found = sRowIcons.find(inIconID);
    if (found == sRowIcons.end())
        found = sRowIcons.emplace(inIconID, std::unique_ptr<STwistIconSuite>(SLoadTwistIconSuite(inIconID))).first;
    const STwistIconSuite* icon = found->second.get();
    if (icon == nullptr)
        return;
    // Centres the 16 icon rows on the square. In a square 10 high the offset is -3, so the icon
    // loses 3 rows at the top and 3 at the bottom, while its left edge stays in place and the
    // right side is cut.
    const SInt16 top = static_cast<SInt16>(inSquare.top + (inSquare.bottom - inSquare.top - 16) / 2);
    for (SInt16 y = 0; y < 16; ++y) {
        const std::string& row = icon->rows[static_cast<size_t>(y)];
        for (SInt16 x = 0; x < 16; ++x) {
            const RGBColor* color = nullptr;
            switch (row[static_cast<size_t>(x)]) {
            case 'X': color = &kListBlack; break;
            case 'o': color = &kListWhite; break;
            case 'r': color = &kListIconRed; break;
            case 'g': color = &kListIconGreen; break;
            case 'b': color = &kListIconBlue; break;
            case 'y': color = &kListIconYellow; break;
            // Any other character is transparent and leaves the background as it is.
            default: continue;
            }
            Rect dot = {static_cast<SInt16>(top + y), static_cast<SInt16>(inSquare.left + x),
                        static_cast<SInt16>(top + y + 1), static_cast<SInt16>(inSquare.left + x + 1)};
            // A square smaller than the icon cuts it.
            if (dot.top < inSquare.top || dot.bottom > inSquare.bottom || dot.right > inSquare.right)
                continue;
            sPicGraph.PaintRect(dot, *color);
        }
    }
}

// ---- drawing --------------------------------------------------------------------------------

void SListBox::DrawRow(SInt32 inRow, SInt16 inMode)
{
    if (fDataList == nullptr)
        return;
    DataListElement e;
    if (!fDataList->GetNthVisibleElement(inRow, e))
        return;
    // Mode 1 marks the drop row, with the selection's grey and a frame around it, whether or not
    // it is selected. Mode 2 erases the row first, and mode 0 draws it as it stands.
    bool selected = inMode == 1 || (e.flags & kListSelected) != 0;
    SString text;
    RowText(inRow, text);
    StListTextState state(fTextFont, fTextSize);
    Rect textRect;
    GetTextRect(inRow, text, textRect);

    Rect row;
    GetRowRect(inRow, row);

    sPicGraph.PenNormal();
    sPicGraph.RGBForeColor(&kListBlack);
    sPicGraph.TextMode(srcCopy);
    Rect work = row;
    InsetRect(&work, 1, 0);
    if (inMode == 2)
        sPicGraph.EraseRect(&work);
    if (selected)
        sPicGraph.PaintRect(work, kListSelectionGrey);
    if (inMode == 1)
        sPicGraph.FrameRect(&work);
    if (e.kind != 0)
        PlotRowIcon(e.kind, IconSquare(textRect));
    if (!text.IsEmpty()) {
        // The text goes on last and in srcOr mode, so it lies over the grey fill.
        sPicGraph.TextMode(srcOr);
        sPicGraph.MoveTo(textRect.left, static_cast<short>(row.bottom - 3));
        text.DrawTextQuartz(textRect, -1, 0);
    }
}

void SListBox::DrawSelf()
{
    if (GetWindow() == nullptr)
        return;
    Rect frame;
    CalcLocalFrameRect(frame);
    RGBBackColor(&kListWhite);
    sPicGraph.PaintRect(frame, kListWhite);
    if (fDataList == nullptr)
        return;
    SInt32 first = 0, last = -1;
    GetVisibleRows(first, last);
    // Rows cut by the frame's edges are drawn too; the port clips them.
    first = std::max<SInt32>(0, FrameTopInImage() / fCellHeight);
    // Counts partly shown rows, unlike GetVisibleRows: a scroll of 12, a frame 100 high and rows
    // of 17 give rows 0 to 112 / 17 = 6, if the list has that many. An empty list gives -1 and no
    // row is drawn.
    last = std::min(RowCount() - 1, (FrameTopInImage() + mFrameSize.height) / fCellHeight);
    for (SInt32 row = first; row <= last; ++row)
        DrawRow(row, row == fDropRow && fDropRowHilited ? 1 : 0);
}

void SListBox::DrawFromRow(SInt32 inRow)
{
    if (RowCount() == 0)
        return;
    // The framework paints panes on its own schedule: the rows from inRow
    // down are asked for again.
    (void)inRow;
    Refresh();
}

// Does not change the selection. It checks that each row in view can be fetched and asks for a
// repaint, and its callers then change the selection before that repaint takes place.
void SListBox::EraseSelectedRows()
{
    if (fDataList == nullptr)
        return;
    SInt32 first = 0, last = -1;
    GetVisibleRows(first, last);
    for (SInt32 row = first; row <= last; ++row) {
        DataListElement e;
        bool legal = fDataList->GetNthVisibleElement(row, e);
        if (!legal)
            AssertionFailed("legal", "SClass/Panes and Views/SListBox", 678);
    }
    Refresh();
}

// ---- selection ------------------------------------------------------------------------------

SInt32 SListBox::FirstSelectedRow() const
{
    // A negative row means that nothing is selected, which is also the answer without a data list.
    return fDataList != nullptr ? fDataList->FirstSelectedRow() : -1;
}

SInt32 SListBox::NextSelectedRow(SInt32 inRow) const
{
    return fDataList != nullptr ? fDataList->NextSelectedRow(inRow) : -1;
}

SInt32 SListBox::LastSelectedRow() const
{
    return fDataList != nullptr ? fDataList->LastSelectedRow() : -1;
}

SInt32 SListBox::GetFirstSelection(DataListElement& outElement) const
{
    return fDataList != nullptr ? fDataList->GetFirstSelection(outElement) : -1;
}

bool SListBox::AnySelected() const
{
    return fDataList != nullptr && fDataList->AnySelected();
}

bool SListBox::MultipleSelected() const
{
    return AnySelected() && FirstSelectedRow() != LastSelectedRow();
}

void SListBox::UnselectAll()
{
    if (fDataList != nullptr)
        fDataList->SelectNone();
    Refresh();
}

void SListBox::SetSelectedName(const SString& inName)
{
    if (fDataList != nullptr)
        fDataList->SetSelectedName(inName);
    Refresh();
}

bool SListBox::GetListItemString(SString& outText) const
{
    // Uses the row on which the drag began, as set by CreateDragEvent, not the first selected row.
    const DataListElement* e = fDataList != nullptr ? fDataList->RowAt(fDragRow) : nullptr;
    if (e == nullptr)
        return false;
    outText.Assign(e->name);
    return true;
}

// Needs a data list. SelectOrDragCell checks for one, and DoTypeSelection leaves early when there
// are no rows, which covers a null list too.
void SListBox::SelectOnly(SInt32 inRow)
{
    EraseSelectedRows();
    fDataList->SelectNone();
    fDataList->SetSelected(inRow);
}

void SListBox::MoveRow(SInt32 inFrom, SInt32 inTo)
{
    if (fDataList == nullptr)
        return;
    DataListElement e;
    if (!fDataList->GetNthVisibleElement(inFrom, e))
        return;
    // inTo is the row the moved one goes before, counted before the move.
    SInt32 target = inTo > inFrom ? inTo - 1 : inTo;
    // Moving row 2 before row 5 gives 4, because taking row 2 out shifts the later rows up by one.
    // Moving row 5 before row 2 gives 2. An inTo equal to the row count means the end of the list.
    target = std::clamp<SInt32>(target, 0, RowCount() - 1);
    // MoveItem is given positions counted from 1, whereas ClearSelected takes a row counted from
    // 0. The moved row ends up unselected.
    fDataList->MoveItem(inFrom + 1, target + 1);
    fDataList->ClearSelected(target);
    Refresh();
}

// ---- commander ------------------------------------------------------------------------------

void SListBox::BeTarget()
{
    if (fFocusBox != nullptr)
        fFocusBox->Show();
    Refresh();
}

void SListBox::DontBeTarget()
{
    if (fFocusBox != nullptr)
        fFocusBox->Hide();
    Refresh();
}

Boolean SListBox::ObeyCommand(CommandT inCommand, void* ioParam)
{
    if (inCommand == 201) {  // the framework's tab selection
        // The answer, whether the list is enabled, goes back through ioParam, which must point to
        // a Boolean unless it is null.
        if (ioParam != nullptr)
            *static_cast<Boolean*>(ioParam) = IsEnabled();
        return true;
    }
    return LCommander::ObeyCommand(inCommand, ioParam);
}

void SListBox::ResizeFrameBy(SInt16 inWidthDelta, SInt16 inHeightDelta, Boolean inRefresh)
{
    // The ring is not bound to stretch with its host, so it has to be given the same change of
    // size here, or it would no longer fit around it.
    if (fFocusBox != nullptr)
        fFocusBox->ResizeFrameBy(inWidthDelta, inHeightDelta, inRefresh);
    LView::ResizeFrameBy(inWidthDelta, inHeightDelta, inRefresh);
}

void SListBox::ActivateSelf()
{
    // With nothing selected there is no highlight to show differently, so the repaint is skipped.
    if (AnySelected())
        Refresh();
}

void SListBox::DeactivateSelf()
{
    if (AnySelected())
        Refresh();
}

// ---- settings -------------------------------------------------------------------------------

SListBox* SListBox::SetDontBeTarget(bool inNever)
{
    // Also turns off the list's own handling of keys, see HandleKeyPress. Like the other setters,
    // it returns the list so that calls can be chained.
    fNeverTarget = inNever;
    return this;
}

SListBox* SListBox::SetFirstNavigatableRow(SInt32 inRow)
{
    // Affects type selection; the arrow keys do not look at it.
    fFirstNavigableRow = inRow;
    return this;
}

SListBox* SListBox::SetDropFlavor(FlavorType inFlavor)
{
    fDropFlavor = inFlavor;
    return this;
}

SListBox* SListBox::SetDropFlavorS(FlavorType f1, FlavorType f2, FlavorType f3, FlavorType f4)
{
    fDropFlavorList[0] = f1;
    fDropFlavorList[1] = f2;
    fDropFlavorList[2] = f3;
    fDropFlavorList[3] = f4;
    // The count reaches to the last nonzero flavor, so a zero between two flavors stays in the
    // list and keeps the later ones at their positions.
    fDropFlavorCount = f4 != 0 ? 4 : f3 != 0 ? 3 : f2 != 0 ? 2 : 1;
    return this;
}

SListBox* SListBox::SetDragFlavor(FlavorType inFlavor)
{
    fDragFlavor = inFlavor;
    return this;
}

SListBox* SListBox::SetAllowDrags(bool inAllow)
{
    fAllowDrags = inAllow;
    return this;
}

SListBox* SListBox::SetDblClickMsg(MessageT inMessage)
{
    fDblClickMsg = inMessage;
    return this;
}

SListBox* SListBox::RetainFirst(bool inRetain)
{
    fRetainFirst = inRetain;
    return this;
}

SListBox* SListBox::SetCellHeight(SInt16 inHeight)
{
    // A height of at least 1 keeps the row divisions valid. The image is not resized here, so set
    // the height after InitListBox, which resets it, and before SetDataList.
    fCellHeight = std::max<SInt16>(inHeight, 1);
    return this;
}

// ---- clicks ---------------------------------------------------------------------------------

SInt16 SListBox::GetClickState(const SMouseDownEvent& inMouseDown, SInt32& outRow)
{
    // Returns 0 for a click on no row, 4 for a single click, 5 for a double click and 1 for any
    // other count. outRow stays -1 when the result is 0.
    outRow = -1;
    Rect port;
    CalcPortFrameRect(port);
    Point where = inMouseDown.wherePort;
    if (!PtInRect(where, &port))
        return 0;
    SPoint32 image;
    GetImageLocation(image);
    SInt32 v = where.v - image.v;
    SInt32 row = v / fCellHeight;
    // The sign of v is tested as well as the row, because division rounds toward zero: -5 / 17
    // would pass for row 0. With the image's top at port -30, a click at 40 gives 70 / 17 = row 4.
    if (v < 0 || row >= RowCount())
        return 0;
    outRow = row;
    SInt16 clicks = ClickCountOf(inMouseDown.macEvent, this);
    return clicks == 1 ? 4 : clicks == 2 ? 5 : 1;
}

void SListBox::ClickSelf(const SMouseDownEvent& inMouseDown)
{
    // Remembered so that a click which turns into a drag can hand the target back; a plain click
    // leaves it with this list.
    LCommander* before = LCommander::GetTarget();
    if (!fNeverTarget && !IsTarget() && !LCommander::SwitchTarget(this))
        return;
    SInt32 row = -1;
    switch (GetClickState(inMouseDown, row)) {
    case 4:
        if (SelectOrDragCell(row, inMouseDown.macEvent) && before != nullptr && before != this)
            LCommander::SwitchTarget(before);
        break;
    case 5:
        if (fDblClickMsg != msg_Nothing)  // a column list has none
            BroadcastMessage(fDblClickMsg, this);
        break;
    case 0: {
        SInt32 none = -1;
        // Listeners get a pointer to a local variable, so they must read the row during the
        // broadcast. A click off the rows sends -1 and leaves the selection alone.
        BroadcastMessage(msg_ListSelectionChanged, &none);
        break;
    }
    default:
        break;
    }
}

bool SListBox::SelectOrDragCell(SInt32 inRow, const EventRecord& inEvent)
{
    // Returns true just when a drag was started. A retained first row can be neither selected nor
    // dragged with the mouse.
    if (fDataList == nullptr || (inRow == 0 && fRetainFirst))
        return false;
    const bool command = (inEvent.modifiers & cmdKey) != 0;
    const bool shift = (inEvent.modifiers & shiftKey) != 0;
    const bool option = (inEvent.modifiers & optionKey) != 0;
    if (command) {
        // A row being switched on becomes the anchor for a later Shift-click; switching one off
        // drops the anchor.
        fAnchorRow = fDataList->TestSelected(inRow) ? -1 : inRow;
        fDataList->InvertSelected(inRow);
        if (!fDataList->AnySelected()) {
            SInt32 none = 255;
            BroadcastMessage(msg_ListSelectionChanged, &none);
        }
    } else if (shift) {
        // The anchor is the end of the selection away from the click. With rows 2 to 4 selected, a
        // click on 7 anchors at 2 and selects 2 to 7, and a click on 1 anchors at 4 and selects 1
        // to 4. With no selection the range starts at row 0.
        SInt32 first = fDataList->FirstSelectedRow();
        SInt32 last = fDataList->LastSelectedRow();
        if (first < 0) {
            fAnchorRow = 0;
        } else if (inRow > last) {
            fAnchorRow = first;
        } else if (inRow < first) {
            fAnchorRow = last;
        } else if (fAnchorRow < 0) {
            fAnchorRow = inRow;
        }
        // A Shift-click on a row that is already selected reduces the selection to that row.
        if (fDataList->TestSelected(inRow)) {
            fDataList->SelectNone();
            fDataList->SetSelected(inRow);
        } else {
            fDataList->SelectNone();
            fDataList->SelectRange(fAnchorRow, inRow, true);
        }
    } else if (!option) {
        // A click on a selected row leaves the selection as it is, so several rows can be dragged
        // together. With Option held the selection is not touched either, but a drag may still
        // start.
        if (!fDataList->TestSelected(inRow)) {
            SelectOnly(inRow);
            fAnchorRow = inRow;
            SInt32 row = inRow;
            BroadcastMessage(msg_ListSelectionChanged, &row);
        }
    }
    bool dragged = false;
    // The wait for mouse movement comes after the selection change, so the drag carries the row
    // just clicked.
    if (fAllowDrags && WaitMouseMoved(inEvent.where))
        dragged = CreateDragEvent(inRow, inEvent);
    Refresh();
    return dragged;
}

// ---- keys -----------------------------------------------------------------------------------

Boolean SListBox::HandleKeyPress(const EventRecord& inKeyEvent)
{
    const UInt8 c = static_cast<UInt8>(inKeyEvent.message & charCodeMask);
    // Keys with Command held, and every key of a list that is not to be the target, go on to the
    // commander.
    if (!fNeverTarget && (inKeyEvent.modifiers & cmdKey) == 0) {
        switch (c) {
        case kListHomeKey: case kListEndKey: case kListPageUpKey: case kListPageDownKey:
        case kListLeftArrowKey: case kListRightArrowKey: case kListUpArrowKey: case kListDownArrowKey:
            DoNavigationKey(inKeyEvent);
            return true;
        default:
            // Takes printable characters, those above 0x7F included, which is why the code is held
            // unsigned. Control characters and delete are passed on.
            if (c >= 0x20 && c != 0x7F) {
                DoTypeSelection(inKeyEvent);
                return true;
            }
        }
    }
    return LCommander::HandleKeyPress(inKeyEvent);
}

void SListBox::DoNavigationKey(const EventRecord& inKeyEvent)
{
    const UInt8 c = static_cast<UInt8>(inKeyEvent.message & charCodeMask);
    const bool extend = (inKeyEvent.modifiers & (shiftKey | cmdKey)) != 0;
    // One row less than the frame, so a row stays in sight as a landmark: 170 - 17 = 153 pixels.
    const SInt32 page = mFrameSize.height - fCellHeight;
    SInt32 moved = -1;
    switch (c) {
    case kListHomeKey: ScrollPinnedImageBy(0, -10000, true); break;
    case kListEndKey: ScrollPinnedImageBy(0, 10000, true); break;
    case kListPageUpKey: ScrollPinnedImageBy(0, -page, true); break;
    case kListPageDownKey: ScrollPinnedImageBy(0, page, true); break;
    case kListUpArrowKey: {
        if (fDataList == nullptr) break;
        // Up starts from the first selected row and Down from the last. With rows 3 to 5 selected,
        // Up leaves just row 2, while Shift-Up gives 2 to 5. With no selection neither key does
        // anything.
        SInt32 first = fDataList->FirstSelectedRow();
        if (first >= 1) {
            if (!extend) {
                EraseSelectedRows();
                fDataList->SelectNone();
            }
            fDataList->SetSelected(first - 1);
            moved = first - 1;
        }
        break;
    }
    case kListDownArrowKey: {
        if (fDataList == nullptr) break;
        SInt32 last = fDataList->LastSelectedRow();
        if (last >= 0 && last < RowCount() - 1) {
            if (!extend) {
                EraseSelectedRows();
                fDataList->SelectNone();
            }
            fDataList->SetSelected(last + 1);
            moved = last + 1;
        }
        break;
    }
    default:
        break;
    }
    if (moved >= 0) {
        MakeCellVisible(moved);
        Refresh();
    }
}

void SListBox::DoTypeSelection(const EventRecord& inKeyEvent)
{
    const SInt32 count = RowCount();
    if (count == 0)
        return;
    const UInt32 now = UEventPump::Ticks();
    // After a pause longer than kTypeAheadTicks the typed text starts afresh; until then keys add
    // up to a longer prefix.
    if (now - fLastKeyTime > kTypeAheadTicks)
        fTypeAhead.Clear();
    fLastKeyTime = now;
    fTypeAhead.Append(static_cast<char>(inKeyEvent.message & charCodeMask));
    fTypeAhead.ToUpper();

    // The last row is the answer when no name sorts at or after the typed text.
    SInt32 chosen = count - 1;
    if (fFirstNavigableRow <= count - 1) {
        const SInt32 start = std::max<SInt32>(fFirstNavigableRow, 0);
        const SInt32 n = fTypeAhead.Length();
        SInt32 from = start;
        // The first pass looks for a name that begins with the typed text. If there is none, the
        // second pass starts at the first navigable row.
        for (SInt32 row = start; row < count; ++row) {
            const unsigned char* name = fDataList->RowAt(row)->name;
            // The first byte of a name is its length; a name shorter than the typed text cannot
            // match.
            if (name[0] < n)
                continue;
            bool starts = true;
            for (SInt32 i = 0; i < n && starts; ++i)
                starts = SString::ToUpper(static_cast<char>(name[1 + i])) == fTypeAhead.Data()[i];
            if (starts) {
                from = row;
                break;
            }
        }
        chosen = count - 1;
        // The second pass takes the first name that does not sort before the typed text, which
        // supposes sorted rows. With Alpha, Beta and Delta, all navigable, "B" finds Beta by its
        // prefix, "C" falls through to Delta, and "Z" ends on the last row, Delta.
        for (SInt32 row = from; row < count; ++row) {
            const unsigned char* name = fDataList->RowAt(row)->name;
            if (SString::CaselessAsciiCompare(reinterpret_cast<const char*>(name + 1), fTypeAhead.Data(),
                                              name[0], n) >= 0) {
                chosen = row;
                break;
            }
        }
    }
    chosen = std::clamp<SInt32>(chosen, 0, count - 1);
    SelectOnly(chosen);
    MakeCellVisible(chosen);
    Refresh();
}

// Scrolls one row further than needed, so that a neighbour shows too. With rows 3 to 8 in view and
// a height of 17, row 10 scrolls by (10 - 8 + 1) * 17 = 51 and row 2 by -34. A row already in view
// causes no scrolling.
void SListBox::MakeCellVisible(SInt32 inRow)
{
    SInt32 first = 0, last = -1;
    GetVisibleRows(first, last);
    if (inRow < first)
        ScrollPinnedImageBy(0, -(first - inRow + 1) * fCellHeight, true);
    else if (inRow > last)
        ScrollPinnedImageBy(0, (inRow - last + 1) * fCellHeight, true);
}

Boolean SListBox::AutoScrollImage(Point inLocalPt)
{
    Rect frame;
    CalcLocalFrameRect(frame);
    Boolean scrolled = false;
    // Scrolling starts 4 pixels inside the top and bottom edges. The result tells whether the
    // image moved, which it may not at either end.
    if (inLocalPt.v < frame.top + 4)
        scrolled = ScrollPinnedImageBy(0, -mScrollUnit.v, true);
    else if (inLocalPt.v > frame.bottom - 4)
        scrolled = ScrollPinnedImageBy(0, mScrollUnit.v, true);
    return scrolled;
}

// ---- the drag item --------------------------------------------------------------------------

void SListBox::SetLocalFrame()
{
    // Despite the method's name, the result is in global coordinates. DoQDInstructions takes the
    // band's left and right from it, so this has to run first.
    Rect port;
    CalcPortFrameRect(port);
    Point tl = {port.top, port.left}, br = {port.bottom, port.right};
    PortToGlobalPoint(tl);
    PortToGlobalPoint(br);
    fGlobalFrame = {tl.v, tl.h, br.v, br.h};
}

// The band of the first selected row, across the frame, in global
// coordinates.
void SListBox::DoQDInstructions()
{
    SInt32 row = FirstSelectedRow();
    if (row < 0)
        return;
    SPoint32 image;
    GetImageLocation(image);
    // The global position of the port's origin serves as an offset, so the sums can be done in 32
    // bits and clipped once at the end.
    Point origin = {0, 0};
    PortToGlobalPoint(origin);
    SInt32 top = image.v + origin.v + row * fCellHeight + (row == 0 ? 1 : 0);
    Rect band = {ListClip16(top), fGlobalFrame.left, ListClip16(image.v + origin.v + (row + 1) * fCellHeight),
                 fGlobalFrame.right};
    sPicGraph.FrameRect(&band);
}

bool SListBox::AddIconRgn(RgnHandle)
{
    return false;
}

void SListBox::FillListItemData(ListItemData&) {}

void SListBox::AddSelectionToDrag(DragReference inDragRef)
{
    // The drag carries one item holding a row number, the first selected one. A retained first row
    // is passed over in favour of the next selected row.
    SInt32 row = FirstSelectedRow();
    if (row == 0 && fRetainFirst)
        row = NextSelectedRow(row);
    AddDragItemFlavor(inDragRef, 1, fDragFlavor, &row, sizeof row, 0);
}

// The flavor is the kind of the row where the drag began, or 0 if there is no such row.
FlavorType SListBox::GetCustomFlavor()
{
    const DataListElement* e = fDataList != nullptr ? fDataList->RowAt(fDragRow) : nullptr;
    return e != nullptr ? static_cast<FlavorType>(e->kind) : 0;
}

FlavorType SListBox::GetCustomFlavor(DragReference)
{
    return GetCustomFlavor();
}

FlavorType SListBox::GetCustomFlavor(DragReference, FlavorType& outFlavor, DragInfoRec& outInfo)
{
    outFlavor = GetCustomFlavor();
    outInfo.fWorkspace = 0;
    outInfo.fNode = 0;
    // With several base classes the address of this base can differ from that of the list, so the
    // cast is made before the pointer is handed over.
    SetDragSender(outInfo, static_cast<SAbstractDragItem*>(this));
    return 0;
}

SInt16 SListBox::GetRowTypeFromDragReference(DragReference inDragRef)
{
    // GetDragRow may answer a negative row or one past the end, so this relies on RowAt giving
    // null for those.
    const DataListElement* e = fDataList != nullptr ? fDataList->RowAt(GetDragRow(inDragRef)) : nullptr;
    return e != nullptr ? e->kind : 0;
}

bool SListBox::CreateDragEvent(SInt32 inRow, const EventRecord& inEvent)
{
    SDragTask task(inEvent, this);
    // Keeps the list from being outlined when its own drag begins inside it. LeaveDropArea turns
    // the outline back on.
    fShowDropHilite = false;
    const bool saved = fDragging;
    fDragging = true;
    fDropRow = inRow;
    fDragRow = inRow;
    try {
        task.DoDrag();
    } catch (...) {
        // The flag is put back before the exception goes on, or the list would keep counting as
        // being dragged from.
        fDragging = saved;
        throw;
    }
    fDragging = saved;
    // True means that the drag ran, not that something accepted it.
    return true;
}

// ---- the drop area --------------------------------------------------------------------------

Boolean SListBox::ItemIsAcceptable(DragReference inDragRef, ItemReference inItemRef)
{
    // 0xFFFF accepts every item and 0 none. Otherwise the item needs the drop flavor or, if one is
    // set, the list's own drag flavor.
    if (fDropFlavor == 0xFFFF)
        return true;
    if (fDropFlavor == 0)
        return false;
    FlavorFlags flags = 0;
    if (GetFlavorFlags(inDragRef, inItemRef, fDropFlavor, &flags) == noErr)
        return true;
    return fDragFlavor != 0 && GetFlavorFlags(inDragRef, inItemRef, fDragFlavor, &flags) == noErr;
}

SInt16 SListBox::GetDragSourceFlavor(DragReference inDragRef)
{
    // Answers the position, counted from 1, of the first listed flavor the item offers, so the
    // order given to SetDropFlavorS sets the preference. A drag of several items gives 0.
    UInt16 items = 0;
    if (CountDragItems(inDragRef, &items) != noErr || items != 1)
        return 0;
    ItemReference item = 0;
    GetDragItemReferenceNumber(inDragRef, 1, &item);
    for (SInt16 i = 0; i < fDropFlavorCount; ++i) {
        FlavorFlags flags = 0;
        if (GetFlavorFlags(inDragRef, item, fDropFlavorList[i], &flags) == noErr)
            return static_cast<SInt16>(i + 1);
    }
    return 0;
}

SInt32 SListBox::GetDragRow(DragReference inDragRef)
{
    // Answers -1 above the frame and -2 below it. Otherwise the row is capped at the row count,
    // which means after the last row: with 10 rows of 17 pixels, 200 / 17 = 11 becomes 10.
    Point mouse = {0, 0}, pinned = {0, 0};
    GetDragMouse(inDragRef, &mouse, &pinned);
    GlobalToPortPoint(mouse);
    Rect port;
    CalcPortFrameRect(port);
    if (mouse.v < port.top)
        return -1;
    if (mouse.v > port.bottom)
        return -2;
    SPoint32 image;
    GetImageLocation(image);
    SInt32 v = mouse.v - image.v;
    return std::min(v / fCellHeight, RowCount());
}

void SListBox::HiliteDropArea(DragReference inDragRef)
{
    if (fShowDropHilite)
        LDragAndDrop::HiliteDropArea(inDragRef);
}

void SListBox::InsideDropArea(DragReference inDragRef)
{
    LDragAndDrop::InsideDropArea(inDragRef);
    SInt32 row = GetDragRow(inDragRef);
    // Repaints when the row changes or the highlight was off, not on each pass of the mouse.
    if (row >= 0 && (row != fDropRow || !fDropRowHilited)) {
        fDropRow = row;
        fDropRowHilited = true;
        Refresh();
    } else if (row < 0) {
        Point mouse = {0, 0}, pinned = {0, 0};
        GetDragMouse(inDragRef, &mouse, &pinned);
        GlobalToPortPoint(mouse);
        // AutoScrollImage compares with the local frame, so the global mouse position goes through
        // port to local coordinates.
        PortToLocalPoint(mouse);
        AutoScrollImage(mouse);
    }
}

void SListBox::LeaveDropArea(DragReference inDragRef)
{
    if (fDropRowHilited) {
        fDropRowHilited = false;
        Refresh();
    }
    LDragAndDrop::LeaveDropArea(inDragRef);
    // Once a drag has left, the outline is allowed again, so a drag that began here is outlined
    // when it returns.
    fShowDropHilite = true;
}

void SListBox::DoDragReceive(DragReference inDragRef)
{
    UInt16 items = 0;
    if (CountDragItems(inDragRef, &items) != noErr || items == 0)
        return;
    ItemReference item = 0;
    GetDragItemReferenceNumber(inDragRef, 1, &item);
    Rect bounds = {0, 0, 0, 0};
    GetDragItemBounds(inDragRef, item, &bounds);
    // The rectangle is converted corner by corner, from global through port to local coordinates.
    Point tl = {bounds.top, bounds.left}, br = {bounds.bottom, bounds.right};
    GlobalToPortPoint(tl);
    GlobalToPortPoint(br);
    PortToLocalPoint(tl);
    PortToLocalPoint(br);
    Rect local = {tl.v, tl.h, br.v, br.h};
    DragAttributes attributes = 0;
    GetDragAttributes(inDragRef, &attributes);
    ReceiveDragItem(inDragRef, attributes, item, local);
}

void SListBox::ReceiveDragItem(DragReference inDragRef, DragAttributes, ItemReference, Rect&)
{
    UInt16 items = 0;
    CountDragItems(inDragRef, &items);
    // Stops after the first acceptable item, so a drop gives one broadcast however many items it
    // has.
    for (UInt32 i = 1; i <= items; ++i) {
        ItemReference item = 0;
        GetDragItemReferenceNumber(inDragRef, i, &item);
        if (!ItemIsAcceptable(inDragRef, item))
            continue;
        SInt16 modifiers = 0, down = 0, up = 0;
        GetDragModifiers(inDragRef, &modifiers, &down, &up);
        DropRowInfoRec info{};
        info.drag = inDragRef;
        info.item = item;
        info.dropRow = GetDragRow(inDragRef);
        info.optionDown = (UEventPump::Modifiers() & optionKey) != 0;
        // info is a local variable, so listeners must use it during the broadcast. dropRow can
        // equal the row count for a drop below the last row.
        BroadcastMessage(msg_ListDragReceived, &info);
        return;
    }
}

// ---- SColumnListBox -------------------------------------------------------------------------

SColumnListBox::SColumnListBox(LStream* inStream) : SListBox(inStream)
{
    // The base constructor has already run InitFields, so the class ID and double-click message it
    // set are replaced here.
    SetClassID(class_ID);
    fDblClickMsg = 0;
    fDropRow = 0;
    fRetainFirst = false;
}

SColumnListBox::SColumnListBox(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo)
    : SListBox(inPaneInfo, inViewInfo)
{
    SetClassID(class_ID);
    fDblClickMsg = 0;
    fDropRow = 0;
    fRetainFirst = false;
}

void SColumnListBox::InsideDropArea(DragReference inDragRef)
{
    if (fDropFlavor == 0)
        return;
    LDragAndDrop::InsideDropArea(inDragRef);
    // Here the number is a gap between rows: 0 lies before the first row, and the row count lies
    // after the last.
    const SInt32 position = std::clamp<SInt32>(GetDragRow(inDragRef), 0, RowCount());
    // With a retained first row nothing may go before it, so position 0 is refused and the line
    // stays where it was.
    const SInt32 firstAllowed = fRetainFirst ? 1 : 0;
    if (position >= firstAllowed && position != fInsertionRow) {
        fInsertionRow = position;
        Refresh();
    }
    // Near an edge the list scrolls one row per pass.
    Point mouse = {0, 0}, pinned = {0, 0};
    GetDragMouse(inDragRef, &mouse, &pinned);
    GlobalToPortPoint(mouse);
    Rect port;
    CalcPortFrameRect(port);
    const SInt32 imageBottom = FrameTopInImage() + mFrameSize.height;
    // Scrolls just while there is more image in that direction. The line is taken away first, and
    // a later pass sets it again for the rows then under the mouse.
    if (mouse.v > port.bottom - 8 && mImageSize.height > imageBottom) {
        fInsertionRow = -1;
        ScrollPinnedImageBy(0, fCellHeight, true);
    } else if (mouse.v < port.top + 8 && FrameTopInImage() > 0) {
        fInsertionRow = -1;
        ScrollPinnedImageBy(0, -fCellHeight, true);
    }
}

void SColumnListBox::UnhiliteDropArea(DragReference inDragRef)
{
    // -1 means that no line is shown; the test saves a repaint when there is none to remove.
    if (fInsertionRow != -1) {
        fInsertionRow = -1;
        Refresh();
    }
    LDragAndDrop::UnhiliteDropArea(inDragRef);
}

void SColumnListBox::LeaveDropArea(DragReference inDragRef)
{
    if (fInsertionRow != -1) {
        fInsertionRow = -1;
        Refresh();
    }
    SListBox::LeaveDropArea(inDragRef);
}

void SColumnListBox::DrawSelf()
{
    // The rows are painted first, or they would cover the line.
    SListBox::DrawSelf();
    if (fInsertionRow < 0 || GetWindow() == nullptr)
        return;
    Rect frame;
    CalcLocalFrameRect(frame);
    // The line lies on the top edge of the row it precedes: before row 3 at a height of 17 it is
    // at image position 51, which is 31 below the frame's top at a scroll of 20. Row 0 gets the
    // same extra pixel as in GetRowRect.
    SInt32 v = ImageToDrawV(static_cast<SInt32>(fInsertionRow) * fCellHeight + (fInsertionRow == 0 ? 1 : 0));
    // While the drop outline may be shown, both ends of the line are drawn in by 2 more pixels.
    SInt16 inset = fShowDropHilite ? 2 : 0;
    Rect line = {ListClip16(v), static_cast<SInt16>(frame.left + 2 + inset), ListClip16(v + 1),
                 static_cast<SInt16>(frame.right - 1 - inset)};
    sPicGraph.PaintRect(line, kListBlack);
}
