/*
 * Draws the headings above the table grid and turns clicks in them into selecting, sorting and
 * resizing of columns. The view holds no widths of its own: it finds the grid through the
 * outermost view, remembers it in fTable and reads widths, labels and scroll position from there.
 * ClickSelf tells an edge from a heading; edges lead to DragGraySplitBar or ResizeColumn, headings
 * to ClickInColumnHead. New widths go to the grid first, and SetImageSize then brings this view's
 * image into line.
 */
#include "Source/UI/Tables/FTableViewTitles.h"

#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UCursor.h"
#include "Platform/PowerPlant/UMouseTracking.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/FunctionLibraries/SStdLib.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "SClass/Utilities/StPicTextState.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "SClass/Utilities/UPreferencesService.h"
#include "Source/UI/Tables/FTableView.h"

#include <algorithm>

namespace {

constexpr SInt16 kTitleFont = 0;   // the system font
constexpr SInt16 kTitleSize = 10;
constexpr ResIDT kColumnResizeCursor = 1027;
constexpr SInt16 kTitleMinColumnWidth = 15;
constexpr UInt16 kTitleOptionKey = 0x0800;


LView* TitleTopView(LPane* pane)
{
    LView* top = pane->GetSuperView();
    if (top == nullptr) return nullptr;
    while (top->GetSuperView() != nullptr) top = top->GetSuperView();
    return top;
}

}  // namespace

void DrawBevelRect(const Rect& rect, SInt16 kind, const RGBColor& fill, bool noEdges)
{
    if (kind != 1) return;
    StPicTextState saved;
    sPicGraph.PenNormal();
    Rect inside = rect;
    InsetRect(&inside, 1, 1);
    sPicGraph.PaintRect(inside, fill);
    const short left = rect.left, top = rect.top;
    const short right = static_cast<short>(rect.right - 1), bottom = static_cast<short>(rect.bottom - 1);
    sPicGraph.RGBForeColor(&kGray9);
    sPicGraph.MoveTo(left, bottom);
    sPicGraph.LineTo(left, top);
    sPicGraph.LineTo(right, top);
    sPicGraph.RGBForeColor(&kGrayA1);
    // The pen still stands at the top right corner from the line before, so these calls must keep
    // their order.
    sPicGraph.LineTo(right, bottom);
    sPicGraph.LineTo(left, bottom);
    if (noEdges) return;
    sPicGraph.RGBForeColor(&kWhite);
    sPicGraph.MoveTo(static_cast<short>(left + 1), static_cast<short>(bottom - 1));
    sPicGraph.LineTo(static_cast<short>(left + 1), static_cast<short>(top + 1));
    sPicGraph.LineTo(static_cast<short>(right - 1), static_cast<short>(top + 1));
    sPicGraph.RGBForeColor(&kGray7);
    // Starts at top + 2 and ends at left + 2, which leaves the end pixels of the white lines
    // uncovered at both corners.
    sPicGraph.MoveTo(static_cast<short>(right - 1), static_cast<short>(top + 2));
    sPicGraph.LineTo(static_cast<short>(right - 1), static_cast<short>(bottom - 1));
    sPicGraph.LineTo(static_cast<short>(left + 2), static_cast<short>(bottom - 1));
}

FTableViewTitles::FTableViewTitles(LStream* inStream) : LView(inStream)
{
    mClassID = class_ID;
    ScrollImageTo(0, 0, false);
}

FTableViewTitles::FTableViewTitles(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo)
    : LView(inPaneInfo, inViewInfo)
{
    mClassID = class_ID;
    ScrollImageTo(0, 0, false);
}

// Searches afresh on each call and sets fTable to null if the grid is missing. Callers that test
// fTable first skip the search once it has succeeded.
FTableView* FTableViewTitles::FindTable()
{
    LView* top = TitleTopView(this);
    fTable = top != nullptr ? dynamic_cast<FTableView*>(top->FindPaneByID('Tabl')) : nullptr;
    return fTable;
}

void FTableViewTitles::FinishCreateSelf()
{
    // Done here and not in the constructor, when the grid may not have been built yet.
    if (FindTable() == nullptr) AssertionFailed("fTable", __FILE__, __LINE__);
}

void FTableViewTitles::ActivateSelf()
{
    // DrawSelf picks the text colour by whether the window is active, so a change of state needs a
    // redraw.
    Refresh();
}

void FTableViewTitles::DeactivateSelf()
{
    Refresh();
}

void FTableViewTitles::SetImageSize()
{
    if (FindTable() == nullptr) {
        AssertionFailed("fTable", __FILE__, __LINE__);
        return;
    }
    SDimension16 frame;
    GetFrameSize(frame);
    // CumulativeWidth cuts 9999 down to the last column. The extra 30 equals the one in the grid's
    // AdjustImageSize; if they differed, so would the scrolling range of the two views.
    ResizeImageTo(fTable->CumulativeWidth(1, 9999) + 30, frame.height, true);
    Refresh();
}

SString FTableViewTitles::SmartAbbreviate(const SString& text, SInt32 width) const
{
    SString result(text);
    const SString frequency("Frequency");
    // Tests whether the word "Frequency" alone fits, not the whole text. It is measured in the
    // current font, so the caller must set that first.
    if (width < frequency.TextWidth()) result.Replace("Frequency", "Freq.");
    return result;
}

// Splits a label into the four heading lines. Single commas separate up to three pieces, a doubled
// comma stands for a real one, and the last slash divides the first piece. "A/B/C,Median,X" gives
// ancestry "A/B", subset "C", value type "Median" and for text "X".
void FTableViewTitles::BreakLabel(const SString& label, FTableTitleLines& lines)
{
    SString pieces[3];
    SInt32 piece = 0;
    const char* p = label.Data();
    const SInt32 n = label.Length();
    for (SInt32 i = 0; i < n; ++i) {
        if (p[i] == ',') {
            if (i + 1 < n && p[i + 1] == ',') {
                pieces[piece].Append(',');
                ++i;
                continue;
            }
            // Once the third piece is open, further single commas are plain text: "a,b,c,d" ends
            // with "c,d".
            if (piece < 2) {
                ++piece;
                continue;
            }
        }
        pieces[piece].Append(p[i]);
    }
    const SString& a = pieces[0];
    SInt32 slash = -1;
    for (SInt32 i = 0; i < a.Length(); ++i)
        if (a.Data()[i] == '/') slash = i;
    if (slash >= 0) {
        lines.ancestry.Assign(a.Data(), slash);
        lines.subset.Assign(a.Data() + slash + 1, a.Length() - slash - 1);
    } else {
        lines.ancestry.Clear();
        lines.subset = a;
    }
    lines.valueType = pieces[1];
    lines.forText = pieces[2];
}

// Measures the lines in the font DrawSelf uses. The value type is taken unabbreviated, so a column
// fitted to its heading has room for the full word.
SInt32 FTableViewTitles::GetLongestColumnHead(SInt32 column)
{
    if (fTable == nullptr && FindTable() == nullptr) return 8;
    SString label;
    fTable->GetColumnLabel(column, label);
    FTableTitleLines lines;
    BreakLabel(label, lines);
    StPicTextState saved;
    sPicGraph.TextFont(kTitleFont);
    sPicGraph.TextSize(kTitleSize);
    sPicGraph.TextFace(normal);
    const SInt32 widest = std::max({lines.ancestry.TextWidth(), lines.subset.TextWidth(),
                                    lines.valueType.TextWidth(), lines.forText.TextWidth()});
    return widest + 8;
}

void FTableViewTitles::ResizeColumn(SInt32 column)
{
    if (fTable == nullptr && FindTable() == nullptr) return;
    UInt32 rows = 0, cols = 0;
    fTable->GetTableSize(rows, cols);
    const SInt32 first = column == -1 ? 1 : column;
    const SInt32 last = column == -1 ? static_cast<SInt32>(cols) : column;
    for (SInt32 c = first; c <= last && c <= static_cast<SInt32>(cols); ++c) {
        if (c < 1) continue;
        SInt32 width = fTable->MaxColumnContentWidth(c);
        // Zero means hidden. Counting the heading here would bring the column back into view.
        if (width != 0) width = std::max(width, GetLongestColumnHead(c));
        fTable->SetColWidth(static_cast<UInt16>(std::clamp<SInt32>(width, 0, 32000)), static_cast<UInt32>(c),
                            static_cast<UInt32>(c));
    }
    fTable->AdjustImageSize(false);
    SetImageSize();
    Refresh();
    fTable->Refresh();
}

void FTableViewTitles::ClickInColumnHead(SInt32 column, bool doubleClick, UInt32 modifiers)
{
    if (fTable == nullptr && FindTable() == nullptr) return;
    if (doubleClick) {
        // A double click on the heading that is already sorted passes 0 and forgets it: repeated
        // on column 3, the calls go 3, 0, 3.
        const SInt32 index = column == fSortedColumn ? 0 : column;
        fSortedColumn = static_cast<SInt16>(index);
        fTable->SortClick(index, (modifiers & kTitleOptionKey) != 0);
        Refresh();
    } else {
        fTable->SelectColumn(column, modifiers);
    }
}

void FTableViewTitles::WidenColumns(SInt32 column, SInt32 delta, bool allColumns)
{
    UInt32 rows = 0, cols = 0;
    fTable->GetTableSize(rows, cols);
    // With allColumns the first column keeps its width, even when its own edge is the one dragged.
    const UInt32 from = allColumns ? 2 : static_cast<UInt32>(column);
    const UInt32 to = allColumns ? cols : static_cast<UInt32>(column);
    for (UInt32 c = from; c <= to; ++c) {
        const SInt32 width = fTable->GetColWidth(c);
        // A hidden column must stay at 0 and not be raised to the minimum. For the others, a width
        // of 40 with a delta of -30 ends at 15.
        if (width == 0) continue;
        fTable->SetColWidth(static_cast<UInt16>(std::max<SInt32>(width + delta, kTitleMinColumnWidth)), c, c);
    }
    fTable->AdjustImageSize(false);
}

// Follows the mouse while a column edge is dragged. With live dragging off, it moves a bar and
// returns the distance for the caller to apply. With live dragging on, it changes the widths as it
// goes and returns 0, so that the caller does not apply them twice.
SInt32 FTableViewTitles::DragGraySplitBar(SInt32 left, Point start, SInt32 column)
{
    if (fTable == nullptr && FindTable() == nullptr) return 0;
    SDimension16 frame;
    GetFrameSize(frame);
    SPoint32 scroll;
    fTable->GetScrollPosition(scroll);
    const SInt32 lowest = left + kTitleMinColumnWidth;
    const SInt32 highest = frame.width + scroll.h - 16;
    // The lower limit wins if the two conflict. With left at 100 and a start at 160, a drag to 105
    // stops at 115, and the bar branch returns -45.
    auto clampEdge = [&](SInt32 h) { return std::max(lowest, std::min(h, highest)); };
    const bool option = OptionKeyIsDown();

    if (!PreferencesService::Get().UseLiveWindowDrags()) {
        SInt32 edge = clampEdge(start.h);
        fDragBar = edge;
        Refresh();
        Point mouse = start;
        MouseTrackingResult result = kMouseTrackingMouseDragged;
        while (result != kMouseTrackingMouseUp) {
            UMouseTracking::TrackMouseDown(nullptr, mouse, result);
            const SInt32 moved = clampEdge(mouse.h);
            if (moved != edge) {
                edge = moved;
                fDragBar = edge;
                Pause(1);
                Refresh();
            }
        }
        // A negative value tells DrawSelf that there is no bar, so this refresh takes the last one
        // off the screen.
        fDragBar = -1;
        Refresh();
        return edge - start.h;
    }

    SInt32 last = start.h;
    Point mouse = start;
    MouseTrackingResult result = kMouseTrackingMouseDragged;
    while (result != kMouseTrackingMouseUp) {
        UMouseTracking::TrackMouseDown(nullptr, mouse, result);
        const SInt32 h = clampEdge(mouse.h);
        // The jump goes back to the loop test, so a release without movement still ends the drag.
        if (h == last) continue;
        // Passes the step since the last change, because earlier steps are already in the widths.
        // Going from 160 through 165 to 172 gives deltas of 5 and 7.
        WidenColumns(column, h - last, option);
        last = h;
        SetImageSize();
        if (LWindow* window = dynamic_cast<LWindow*>(TitleTopView(this))) window->Refresh();
    }
    return 0;
}

void FTableViewTitles::DrawFirstColumn(const Rect& rect)
{
    SString label;
    if (fTable != nullptr) fTable->GetColumnLabel(1, label);
    const short width = static_cast<short>(rect.right - rect.left - 4);
    if (fPrintMode) {
        label.DrawText(static_cast<short>(rect.left + 2), static_cast<short>(rect.top + 48), width, 0);
    } else {
        Rect box = rect;
        OffsetRect(&box, 0, 48);
        box.bottom = static_cast<short>(box.top + 14);
        label.DrawTextQuartz(box, 0, 1);
    }
    if (fEditor == nullptr) {
        SString id("ID");
        id.DrawText(static_cast<short>(rect.left + 2), static_cast<short>(rect.top + 24), width, 0);
        return;
    }
    static const char* const captions[4] = {"Ancestry", "Subset", "Value Type", "For"};
    sPicGraph.TextFace(italic);
    // The captions step down by 12, the spacing DrawSelf uses, so that each stands level with the
    // heading line it names.
    for (SInt32 line = 0; line < 4; ++line) {
        SString caption(captions[line]);
        if (fPrintMode) {
            caption.DrawTextRight(static_cast<short>(rect.right - 4), static_cast<short>(rect.top + 12 + 12 * line),
                                  static_cast<short>(rect.right - rect.left), 0);
        } else {
            Rect box = {static_cast<short>(rect.top + 2 + 12 * line), static_cast<short>(rect.left + 2),
                        static_cast<short>(rect.top + 14 + 12 * line), static_cast<short>(rect.right - 4)};
            caption.DrawTextQuartz(box, 0, -1);
        }
    }
    // DrawSelf sets the face once before its loop, so without this reset the later headings would
    // be italic.
    sPicGraph.TextFace(normal);
}

void FTableViewTitles::DrawSelf()
{
    if (!fActive) return;
    if (fTable == nullptr && FindTable() == nullptr) return;
    StPicTextState saved;
    LWindow* window = dynamic_cast<LWindow*>(TitleTopView(this));
    const RGBColor textColor = (window == nullptr || window->IsActive()) ? kBlack : kGray6;
    sPicGraph.RGBForeColor(&textColor);
    sPicGraph.TextFont(kTitleFont);
    sPicGraph.TextSize(kTitleSize);
    sPicGraph.TextFace(normal);
    sPicGraph.TextMode(srcOr);

    Rect frame;
    CalcLocalFrameRect(frame);
    if (!fPrintMode) sPicGraph.EraseRect(&frame);
    Rect clip = frame;
    if (fPrintMode) clip.right = static_cast<short>(std::min<SInt32>(clip.right, frame.left + 2 + fTable->CumulativeWidth(1, 10000)));

    SPoint32 gridScroll;
    fTable->GetScrollPosition(gridScroll);
    UInt32 rows = 0, cols = 0;
    fTable->GetTableSize(rows, cols);
    const SInt32 sorted = fTable->GetSortIndex();
    // The headings follow the grid's scrolling.
    SInt32 right = frame.left - gridScroll.h + 1;
    for (UInt32 c = 1; c <= cols; ++c) {
        const SInt32 width = fTable->GetColWidth(c);
        // Neighbours overlap by one pixel and so share a border line: from a frame left of 0 with
        // no scrolling, widths of 50 and 60 give headings from 0 to 51 and 50 to 111. A hidden
        // column leaves right as it was.
        const SInt32 left = right - 1;
        right = left + width + 1;
        if (width == 0) continue;
        if (right < clip.left || left > clip.right) continue;
        Rect heading = {frame.top, static_cast<short>(left), frame.bottom, static_cast<short>(std::min<SInt32>(right, 32767))};
        if (fPrintMode) {
            sPicGraph.FrameRect(&heading);
        } else {
            DrawBevelRect(heading, 1, static_cast<SInt32>(c) == sorted ? kGray5 : kGray2, false);
            sPicGraph.RGBForeColor(&textColor);
        }
        if (c == 1) {
            DrawFirstColumn(heading);
            continue;
        }
        SString label;
        fTable->GetColumnLabel(static_cast<SInt32>(c), label);
        FTableTitleLines lines;
        BreakLabel(label, lines);
        const SString shown[4] = {lines.ancestry, lines.subset,
                                  SmartAbbreviate(lines.valueType, width - 4), lines.forText};
        for (SInt32 line = 0; line < 4; ++line) {
            const short where = line == 0 ? 0x4000 : 0;
            if (fPrintMode) {
                shown[line].DrawTextCentered(static_cast<short>((heading.left + heading.right) / 2),
                                             static_cast<short>(heading.top + 12 * (line + 1)),
                                             static_cast<short>(width - 4), where);
            } else {
                Rect box = {static_cast<short>(heading.top + 2 + 12 * line), static_cast<short>(heading.left + 2),
                            static_cast<short>(heading.top + 14 + 12 * line), static_cast<short>(heading.right - 2)};
                shown[line].DrawTextQuartz(box, where, 1);
            }
        }
    }
    // Painted last, so that the bar lies over the headings.
    if (fDragBar >= 0) {
        sPicGraph.RGBForeColor(&kGray6);
        Rect bar = {frame.top, static_cast<short>(fDragBar - 1), frame.bottom, static_cast<short>(fDragBar + 1)};
        sPicGraph.PaintRect(&bar);
    }
}

void FTableViewTitles::AdjustMouseSelf(Point inPortPt, const EventRecord&, RgnHandle)
{
    if (!fActive || (fTable == nullptr && FindTable() == nullptr)) return;
    Point local = inPortPt;
    PortToLocalPoint(local);
    UInt32 rows = 0, cols = 0;
    fTable->GetTableSize(rows, cols);
    SInt32 x = 2;
    for (UInt32 c = 1; c <= cols; ++c) {
        x += fTable->GetColWidth(c);
        // The first edge within reach wins, so a column of zero width gives way to the one on its
        // left.
        if (std::abs(local.h - x) <= 3) {
            UCursor::Set(kColumnResizeCursor);
            return;
        }
    }
    UCursor::Set(0);
}

void FTableViewTitles::ClickSelf(const SMouseDownEvent& inMouseDown)
{
    if (!fActive || (fTable == nullptr && FindTable() == nullptr)) return;
    const Point point = inMouseDown.whereLocal;
    const SInt16 clicks = ClickCountOf(inMouseDown.macEvent, this);
    const UInt16 modifiers = inMouseDown.macEvent.modifiers;
    UInt32 rows = 0, cols = 0;
    fTable->GetTableSize(rows, cols);
    if (cols == 0) return;
    SInt32 x = 0;
    UInt32 c = 1;
    bool nearEdge = false;
    // Stops at the first column whose right edge is near the click or beyond it. With widths 50
    // and 60, a click at 48 is on the edge of column 1, and one at 80 is in column 2. A click well
    // past the last column ends with x short of it and does nothing.
    for (;; ++c) {
        x += fTable->GetColWidth(c);
        if (std::abs(point.h - x) < 4) {
            nearEdge = true;
            break;
        }
        if (x + 2 > point.h || c >= cols) break;
    }
    if (nearEdge) {
        const bool option = (modifiers & kTitleOptionKey) != 0;
        if (clicks > 1) {
            // With the option key this fits every column, column 1 included, whereas an option
            // drag starts from column 2.
            ResizeColumn(option ? -1 : static_cast<SInt32>(c));
            return;
        }
        const SInt32 width = fTable->GetColWidth(c);
        const SInt32 delta = DragGraySplitBar(x - width, point, static_cast<SInt32>(c));
        // Delta is 0 after a live drag, whose widths are already set, and after a bar that came
        // back to its start.
        if (delta != 0) WidenColumns(static_cast<SInt32>(c), delta, option);
        if (LWindow* window = dynamic_cast<LWindow*>(TitleTopView(this))) window->Refresh();
        SetImageSize();
        return;
    }
    if (point.h < x) ClickInColumnHead(static_cast<SInt32>(c), clicks > 1, modifiers);
}
