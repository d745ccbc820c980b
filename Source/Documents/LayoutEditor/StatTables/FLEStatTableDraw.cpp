// A layout statistic table on the page and in pictures: drawing the grid,
// sizing rows and columns with the mouse, and the copy that draws a batch
// page's table once its statistics are computed.
#include "Source/Documents/LayoutEditor/StatTables/FLEStatTable.h"

#include "Platform/Framework/LBroadcaster.h"
#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/UMouseTracking.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/ObjectDrawing/ObArrow.h"   // StColorPenState
#include "SClass/ObjectDrawing/ObDrawView.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/UPreferencesService.h"
#include "Source/Documents/LayoutEditor/LayoutHosts.h"
#include "Source/Data/Tasks/MultiTaskProcessor.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr SInt16 kStatTableColumnCursor = 6;
constexpr SInt16 kStatTableRowCursor = 7;
constexpr SInt16 kStatTableHandleCursor = 2;
constexpr SInt16 kStatTableBodyHandle = 5;
// The mouse stays this far below the top of the row it sizes.
constexpr SInt32 kStatTableLineFloor = 6;
// Widths and heights never shrink below this when the frame is dragged.
constexpr SInt32 kStatTableResizeMinimum = 4;
const RGBColor kStatTableOutlineGrey{0xCCCC, 0xCCCC, 0xCCCC};

// The render table recorded at its measured size, drawn into where.
void StatTableDrawRecorded(SStringTableRender& render, Rect size, Rect where)
{
    // The grid is recorded once at its measured size and then played back into where, so
    // magnification scales the finished picture instead of changing row heights and column widths.
    Pic picture("LEStatTable");
    {
        StPicOpen open(&picture, size);
        render.Render(false);
    }
    picture.Draw(&where);
}

// The mouse in the view's local (magnified) coordinates.
Point StatTableMouseLocal(ObDrawView& view, MouseTrackingResult& result)
{
    Point pt{};
    UMouseTracking::TrackMouseDown(nullptr, pt, result);
    view.PortToLocalPoint(pt);
    return pt;
}

// An exclusive-or line across the table at position x along the axis.
void StatTableXorLine(ObDrawView& view, bool rows, SInt32 x, SInt32 from, SInt32 to)
{
    Point a = rows ? Point{SInt16(x), SInt16(from)} : Point{SInt16(from), SInt16(x)};
    Point b = rows ? Point{SInt16(x), SInt16(to)} : Point{SInt16(to), SInt16(x)};
    view.LocalToPortPoint(a);
    view.LocalToPortPoint(b);
    StColorPenState saved;
    PenNormal();
    // Exclusive-or drawing undoes itself: a second call with the same arguments restores the
    // pixels, so every line DragLine shows needs a matching call that removes it.
    PenMode(patXor);
    RGBForeColor(&kStatTableOutlineGrey);
    MoveTo(a.h, a.v);
    LineTo(b.h, b.v);
}

}  // namespace

// ---- drawing ----------------------------------------------------------------------------------------

bool FLEStatTable::ViewForcesPlaceholders() const
{
    LayoutPageHost* page = LayoutPageOf(fView);
    return page != nullptr && page->GetForcePlaceholders();
}

void FLEStatTable::DrawSelf(RGBColor*, SInt16, SInt16 dh, SInt16 dv)
{
    if (fView != nullptr && fAllowPlaceholder && ViewForcesPlaceholders()) {
        DrawPlaceholder(nullptr, nullptr);
        return;
    }
    Rect size{};
    fRenderTable.PrepareForRendering(&size);
    if (size.right <= 0 || size.bottom <= 0)
        return;
    const Rect b = GetBounds();
    // The bounds follow the content: when the measured size has changed, the bottom right corner
    // moves and the top left stays. This must precede ScaledBounds, or the picture would be
    // stretched into the old frame.
    if (b.right - b.left != size.right || b.bottom - b.top != size.bottom)
        SetBounds(Rect{b.top, b.left, SInt16(b.top + size.bottom), SInt16(b.left + size.right)});
    Rect where = ScaledBounds();
    OffsetRect(&where, dh, dv);
    StatTableDrawRecorded(fRenderTable, size, where);
    if (GetSelect())
        DrawHandles();
}

// With a holder the list is returned with a placeholder as item 1, which a batch copy replaces
// once its statistics are ready. Without one, the table is drawn now from the cells the render
// table holds. The caller owns the returned list either way.
PicList* FLEStatTable::MakePicture(Rect& frame, MultiTaskProcessor* holder, bool)
{
    frame = GetBounds();
    auto list = std::make_unique<PicList>(frame, "FLEStatTable makepic list", 'PLst');
    list->SetGrouped(true);
    if (holder != nullptr) {
        // The placeholder is in the list before the copy can replace it.
        list->AddPic(Pic::PlaceholderPict("Drawing FLEStatTable", frame), frame, 0x7FFFFFFF);
        GenericPreferences* prefs = LayoutPageOf(fView) != nullptr ? fView->GetPreferences() : GetPrefsSource();
        // The copy removes itself after delivering, so nothing here may use it once StartTasks has
        // been called. The list and job are set before that, since with no task pending the
        // delivery happens inside the call.
        auto* copy = new FBatchedLEStatTable(prefs, *this);
        copy->SetDrawIntoPict(list.get(), holder, frame);
        copy->StartTasks();   // may deliver and go at once
        return list.release();
    }
    auto* picture = new Pic("FLEStat Make pic now");
    Rect size{};
    fRenderTable.PrepareForRendering(&size);
    {
        StPicOpen open(picture, frame);
        if (size.right > 0 && size.bottom > 0)
            StatTableDrawRecorded(fRenderTable, size, frame);
    }
    list->AddPic(picture, frame, 0x7FFFFFFF);
    return list.release();
}

// ---- rows and columns under the mouse ----------------------------------------------------------------

SInt32 FLEStatTable::LineTolerance() const { return SInt32((1.0f / PosMagnification()) * 3); }

namespace {

// Line n (from 1) under point along one axis of the cell found there.
bool StatTableOnLine(SInt32 along, SInt32 index, SInt32 start, SInt32 end, SInt32 tolerance, SInt32& line)
{
    if (index < 0)
        return false;
    // The start edge sizes the previous row or column, so its line number equals this cell's
    // 0-based index. The first cell's start is the table's own edge, which sizes nothing.
    if (std::abs(along - start) < tolerance) {
        line = index;
        return index > 0;
    }
    if (std::abs(along - end) < tolerance) {
        line = index + 1;
        return true;
    }
    return false;
}

}  // namespace

bool FLEStatTable::CursorOnLine(Point point, bool rows, SInt32& line)
{
    // The cells start inside the outer border.
    const SInt16 border = std::max<SInt16>(fStyle.tableBorderWidth, 0);
    const Point inside{SInt16(point.v - border), SInt16(point.h - border)};
    // Both start at -1, which StatTableOnLine rejects, so a point for which no cell is filled in
    // lies on no line.
    SInt32 row = -1, col = -1;
    const Rect cell = fRenderTable.GetCellRectAt(inside, row, col);
    if (rows)
        return StatTableOnLine(inside.v, row, cell.top, cell.bottom, LineTolerance(), line);
    return StatTableOnLine(inside.h, col, cell.left, cell.right, LineTolerance(), line);
}

bool FLEStatTable::CursorOnRowLine(Point point, SInt32& line) { return CursorOnLine(point, true, line); }
bool FLEStatTable::CursorOnColumnLine(Point point, SInt32& line) { return CursorOnLine(point, false, line); }

SInt16 FLEStatTable::GetDesiredCursor(Point p, bool flag)
{
    if (!GetSelect() && !flag)
        return 0;
    const SInt16 handle = PointToHandleIndex(p);
    if (handle == -1)
        return 0;
    if (handle != kStatTableBodyHandle)
        return kStatTableHandleCursor;
    const Point inTable{SInt16(p.v - fBounds.top), SInt16(p.h - fBounds.left)};
    SInt32 line = 0;
    // Column lines are tried before row lines, as in ClickSelf, so where two lines cross the
    // cursor shows the drag that a click will start.
    if (CursorOnColumnLine(inTable, line))
        return kStatTableColumnCursor;
    if (CursorOnRowLine(inTable, line))
        return kStatTableRowCursor;
    return kObCursorBody;
}

bool FLEStatTable::ClickSelf(const SMouseDownEvent& event, bool selected)
{
    if (!selected)
        return false;
    // The click is in magnified view coordinates, while the line tests take unmagnified table
    // coordinates: at magnification 2, a click at h 250 on a table whose left is 100 becomes 25.
    const float m = PosMagnification();
    const Point inTable{SInt16(SInt32(event.whereLocal.v / m) - fBounds.top),
                        SInt16(SInt32(event.whereLocal.h / m) - fBounds.left)};
    SInt32 line = 0;
    if (CursorOnColumnLine(inTable, line)) {
        DragLine(inTable, line, false);
        return true;
    }
    if (CursorOnRowLine(inTable, line)) {
        DragLine(inTable, line, true);
        return true;
    }
    return ObDraw::ClickSelf(event, selected);
}

void FLEStatTable::MeasuredSizes(bool rows, std::vector<SInt32>& out)
{
    fRenderTable.PrepareForRendering(nullptr);
    SwappableSInt32Array& list = rows ? RowHeights() : ColumnWidths();
    out.assign(list.GetCount(), 0);
    for (UInt32 i = 1; i <= list.GetCount(); ++i) {
        SInt32 v = 0;
        list.FetchItemAt(ArrayIndexT(i), &v);
        // An automatic size is stored as the complement of its measure: -21 yields 20, and -1,
        // which carries no measure, yields 0. Fixed sizes pass unchanged.
        out[i - 1] = v < 0 ? ~v : v;
    }
}

void FLEStatTable::SetDraggedSize(bool row, SInt32 index, SInt32 size)
{
    // Negative entries mean automatic, so a size below 0 is raised to 0 to remain a fixed size.
    size = std::max<SInt32>(size, 0);
    if (row)
        fRenderTable.SetRowHeight(index, size);
    else
        fRenderTable.SetColWidth(index, size);
    Refresh();
}

// Sizes the row above or the column left of the line until the mouse is released: live if the
// preference allows it, and by outline otherwise or once a redraw took too long. Both loops share
// result and shown, so the outline starts where live dragging stopped.
void FLEStatTable::DragLine(Point point, SInt32 line, bool rows)
{
    std::vector<SInt32> sizes;
    MeasuredSizes(rows, sizes);
    const SInt32 index = line - 1;
    if (index < 0 || size_t(index) >= sizes.size() || fView == nullptr)
        return;
    const SInt32 original = sizes[size_t(index)];
    const float m = PosMagnification();
    const Rect scaled = ScaledBounds();
    auto along = [rows](Point p) -> SInt32 { return rows ? p.v : p.h; };
    // The mouse starts on the line and stays below the sized row's top.
    const SInt32 start = SInt32(along(point) * m) + (rows ? scaled.top : scaled.left);
    // With original 40, magnification 2 and start 200, lowest is 126, where sizeAt gives 40 - 37 =
    // 3 table units, the 6 pixel floor unmagnified.
    const SInt32 lowest = start + kStatTableLineFloor - SInt32(original * m);
    // Whatever mix of live and outline dragging: the original size plus the
    // whole way the mouse went, unmagnified.
    auto sizeAt = [&](SInt32 x) { return original + SInt32((x - start) / m); };

    MouseTrackingResult result = kMouseTrackingMouseDown;
    SInt32 shown = start;
    if (PreferencesService::Get().UseLiveWindowDrags()) {
        bool slow = false;
        while (result != kMouseTrackingMouseUp && !slow) {
            const SInt32 x = std::max<SInt32>(along(StatTableMouseLocal(*fView, result)), lowest);
            if (x == shown)
                continue;
            shown = x;
            SetDraggedSize(rows, index, sizeAt(x));
            const UInt32 t0 = UEventPump::Ticks();
            fView->DrawWindowNow();
            slow = UEventPump::Ticks() - t0 > ObDrawView::kLiveDragTicks;
        }
        // The last live step has already set the final size, so a release here leaves nothing to
        // do.
        if (result == kMouseTrackingMouseUp)
            return;
    }
    // Outline: a line across the table follows the mouse.
    const SInt32 from = rows ? scaled.left : scaled.top;
    const SInt32 to = rows ? scaled.right : scaled.bottom;
    StatTableXorLine(*fView, rows, shown, from, to);
    while (result != kMouseTrackingMouseUp) {
        const SInt32 x = std::max<SInt32>(along(StatTableMouseLocal(*fView, result)), lowest);
        if (x == shown)
            continue;
        // The old line is erased while shown still holds its position; after the assignment it
        // could no longer be found and would stay on the page.
        StatTableXorLine(*fView, rows, shown, from, to);
        shown = x;
        StatTableXorLine(*fView, rows, shown, from, to);
    }
    StatTableXorLine(*fView, rows, shown, from, to);
    SetDraggedSize(rows, index, sizeAt(shown));
}

void FLEStatTable::SetBoundsFromDragResize(Rect r, bool)
{
    std::vector<SInt32> heights, widths;
    MeasuredSizes(true, heights);
    MeasuredSizes(false, widths);
    // A table without rows or columns has nothing to spread the change over.
    if (heights.empty() || widths.empty())
        return;
    const Rect old = GetBounds();
    // The change is shared equally in whole units and the remainder is dropped: widening four
    // columns by 10 adds 2 to each, and by 3 adds nothing.
    const SInt32 dW = ((r.right - r.left) - (old.right - old.left)) / SInt32(widths.size());
    const SInt32 dH = ((r.bottom - r.top) - (old.bottom - old.top)) / SInt32(heights.size());
    bool changed = false;
    auto spread = [&](std::vector<SInt32>& sizes, SInt32 delta, bool rows) {
        if (delta == 0)
            return;
        for (size_t i = 0; i < sizes.size(); ++i) {
            // Rows and columns measured at 0 keep their entry instead of being raised to the
            // minimum of 4.
            if (sizes[i] <= 0)
                continue;
            const SInt32 v = std::max<SInt32>(kStatTableResizeMinimum, sizes[i] + delta);
            if (rows)
                fRenderTable.SetRowHeight(SInt32(i), v);
            else
                fRenderTable.SetColWidth(SInt32(i), v);
            changed = true;
        }
    };
    spread(widths, dW, false);
    spread(heights, dH, true);
    // Only the corner is taken from r. The old extent stays until DrawSelf measures the changed
    // table and sets the real one. If no size changed, the bounds are left alone.
    if (changed)
        SetBounds(Rect{r.top, r.left, SInt16(r.top + (old.bottom - old.top)), SInt16(r.left + (old.right - old.left))});
}

// ---- the batch copy ------------------------------------------------------------------------------------

FBatchedLEStatTable::FBatchedLEStatTable(GenericPreferences* prefs, const FLEStatTable& table)
    : FLEStatTable(prefs, table)
{
    SetForceTasks();
    fAllowPlaceholder = 0;
    fStarted = 0;
}

FBatchedLEStatTable::~FBatchedLEStatTable()
{
    // Going before it delivered: the job must not wait for it.
    if (MultiTaskProcessor* job = fJob) {
        // The job is still set here only if RefreshTable has not delivered and the job has not
        // died, since both clear fJob. That keeps the task from being counted down twice.
        fJob = nullptr;
        job->JobBroadcaster().RemoveListener(static_cast<ObDrawContainer*>(this));
        job->DecrementTasks(1);
    }
}

void FBatchedLEStatTable::SetDrawIntoPict(PicList* list, MultiTaskProcessor* job, Rect rect)
{
    fPicList = list;
    fJob = job;
    fRect = rect;
    if (fJob != nullptr) {
        fJob->IncrementTasks();
        fJob->JobBroadcaster().AddListener(static_cast<ObDrawContainer*>(this));
    }
}

void FBatchedLEStatTable::StartTasks()
{
    FillStatTable(true);
    // Set only after filling, so that a RefreshTable call arriving while the cells are being
    // filled cannot deliver an incomplete table. The explicit call below covers the case where no
    // task is pending.
    fStarted = 1;
    RefreshTable();
}

void FBatchedLEStatTable::RefreshTable()
{
    if (!fStarted || GetTaskCount() > 0)
        return;
    // Clearing fStarted and fJob before drawing limits delivery to one: a nested call returns at
    // the top, and the destructor finds no job to count down.
    fStarted = 0;
    MultiTaskProcessor* job = fJob;
    fJob = nullptr;
    if (job != nullptr) {
        auto* picture = new Pic("FBatchedLEStatTable");
        Rect size{};
        fRenderTable.PrepareForRendering(&size);
        {
            StPicOpen open(picture, fRect);
            StPicGroup group(true);
            if (size.right > 0 && size.bottom > 0)
                StatTableDrawRecorded(fRenderTable, size, fRect);
        }
        // Item 1 is the placeholder that MakePicture added. Without a list nobody takes the
        // picture, so it is deleted here.
        if (fPicList != nullptr)
            fPicList->Replace(1, picture, false);
        else
            delete picture;
        job->JobBroadcaster().RemoveListener(static_cast<ObDrawContainer*>(this));
        // The job is told last, so if this count completes it, the list already holds the drawn
        // table and not the placeholder.
        job->DecrementTasks(0);
    }
    DeleteExec();
}

void FBatchedLEStatTable::ListenToMessage(MessageT message, void* parameter)
{
    // fJob must be cleared before DeleteExec, or the destructor would call into a job that is
    // already gone.
    if (message == msg_BroadcasterDied && fJob != nullptr && parameter == &fJob->JobBroadcaster()) {
        // The job went first: nobody takes the picture.
        fJob = nullptr;
        fStarted = 0;
        DeleteExec();
        return;
    }
    FLEStatTable::ListenToMessage(message, parameter);
}
