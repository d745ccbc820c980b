/*
 * Holds a legend's texts as a table, measures its columns and draws headings, rows and grid lines
 * at positions the caller supplies. Column edits go to the base table first and are then repeated
 * on two parallel arrays, the shown headings and the flags for explicit ones. Widths must be
 * computed before drawing, because each column starts where the widths before it end. The batched
 * copy draws for a job instead of the page: it receives its row records and target list, is set
 * ready, waits until its tasks are done, replaces a placeholder picture and then disposes of
 * itself.
 */
#include "Source/Documents/LayoutEditor/FLayout/FLegendStatSubTable.h"

#include "Platform/Framework/LArray.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/ObjectDrawing/ObArrow.h"
#include "SClass/ObjectDrawing/ObTextLayout.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "SClass/Utilities/StPicTextState.h"
#include "Source/Documents/LayoutEditor/FLayout/FLegendItem.h"
#include "Source/Documents/LayoutEditor/LayoutHosts.h"
#include "Source/Data/Tasks/MultiTaskProcessor.h"

#include <algorithm>
#include <memory>

namespace {

constexpr Style kLegendBoldFace = 1;
constexpr Style kLegendItalicFace = 2;

// QuickDraw coordinates are 16 bits, so a sum such as 40000 is held at 32767 and does not wrap to
// a negative position.
SInt16 LegendClampShort(SInt32 x) { return static_cast<SInt16>(std::clamp<SInt32>(x, -32768, 32767)); }

void LegendLine(SInt32 h1, SInt32 v1, SInt32 h2, SInt32 v2)
{
    sPicGraph.MoveTo(LegendClampShort(h1), LegendClampShort(v1));
    sPicGraph.LineTo(LegendClampShort(h2), LegendClampShort(v2));
}

}  // namespace

// ---- the legend's table ----

FLegendStatSubTable::FLegendStatSubTable(GenericPreferences* prefs, FLegendItem* legend)
    : FStatTableByNode(prefs, static_cast<FWorkspace*>(nullptr)), fLegend(legend)
{
}

// Starts with the same legend pointer as the source. The headings are not taken over here; the
// batched copy fetches them in its own constructor.
FLegendStatSubTable::FLegendStatSubTable(GenericPreferences* prefs, const FLegendStatSubTable& other)
    : FStatTableByNode(prefs, other), fLegend(other.fLegend)
{
}

FLegendStatSubTable::~FLegendStatSubTable() = default;

void FLegendStatSubTable::StreamTo(LStream& stream) { FStatTableByNode::StreamTo(stream); }

void FLegendStatSubTable::StreamFrom(LStream& stream) { FStatTableByNode::StreamFrom(stream); }

// The legend shows the table's texts, so a refresh is passed on to it; a table without a legend
// ignores the request.
void FLegendStatSubTable::RefreshTable()
{
    if (fLegend != nullptr)
        fLegend->Refresh();
}

void FLegendStatSubTable::ClearCachedTable() { fCacheTable.Clear(); }

// Keeps the headings in step with the base table's columns. With three columns, adding at 1 shifts
// headings 1 and 2 to 2 and 3, while adding at 3 extends the array to four and fills the last
// place.
void FLegendStatSubTable::AddQYMLAt(SInt32 column, QYMLPieceType type, const SString& command,
                                    const SString& heading)
{
    // Counted before the base call adds the column, as the test for an insertion compares with the
    // old count.
    const SInt32 before = CountColumns();
    FStatTableByNode::AddQYMLAt(column, type, command);
    // A blank heading shows the command in its place, but the flag stays 0 so that GetContents can
    // still report that no heading was given.
    const bool explicitHeading = !heading.IsBlank();
    const SString& shown = explicitHeading ? heading : command;
    const auto at = static_cast<size_t>(std::max<SInt32>(column, 0));
    // A column put between others shifts the headings after it; one at the
    // end (the legend's way) takes its index.
    if (column >= 0 && column < before && column < fHeadings.GetCount()) {
        fHeadings.InsertItemAt(column, shown);
        // The flags may be fewer than the headings; the limit keeps the insertion point inside the
        // vector.
        fHasHeading.insert(fHasHeading.begin() + std::min(at, fHasHeading.size()), explicitHeading ? 1 : 0);
        return;
    }
    if (fHeadings.GetCount() <= column)
        fHeadings.ExpandTo(column + 1);
    *fHeadings[column] = shown;
    if (fHasHeading.size() <= at)
        fHasHeading.resize(at + 1, 0);
    fHasHeading[at] = explicitHeading ? 1 : 0;
}

void FLegendStatSubTable::DeleteColumn(SInt32 column)
{
    FStatTableByNode::DeleteColumn(column);
    // The two arrays can differ in length, so each is checked against its own count.
    if (column >= 0 && column < fHeadings.GetCount())
        fHeadings.Delete(column);
    if (column >= 0 && size_t(column) < fHasHeading.size())
        fHasHeading.erase(fHasHeading.begin() + column);
}

// The target is the index after the removal: moving flag 0 of A, B, C to 2 leaves B, C and then
// gives B, C, A.
void FLegendStatSubTable::MoveColumn(SInt32 from, SInt32 to)
{
    FStatTableByNode::MoveColumn(from, to);
    const SInt32 n = std::min<SInt32>(fHeadings.GetCount(), SInt32(fHasHeading.size()));
    if (from < 0 || to < 0 || from >= n || to >= n || from == to)
        return;
    fHeadings.MoveItem(from, to);
    const UInt8 flag = fHasHeading[size_t(from)];
    fHasHeading.erase(fHasHeading.begin() + from);
    fHasHeading.insert(fHasHeading.begin() + to, flag);
}

// The heading comes back empty when the column merely shows its command, so a caller can tell an
// explicit heading from a substitute. GetHeader returns the shown texts in both cases.
void FLegendStatSubTable::GetContents(SInt32 column, QYMLPieceType& type, SString& command, SString& heading)
{
    FStatTableByNode::GetContents(column, type, command);
    heading.Clear();
    if (column >= 0 && size_t(column) < fHasHeading.size() && fHasHeading[size_t(column)] != 0 &&
        column < fHeadings.GetCount())
        heading = *fHeadings[column];
}

void FLegendStatSubTable::GetHeader(SStringArray& out) const { out.CopyArray(fHeadings); }

// Gives 0 for a column that has not been measured, so before ComputeColumnWidths all columns would
// start at the same place.
SInt32 FLegendStatSubTable::ColumnWidth(SInt32 column) const
{
    return column >= 0 && size_t(column) < fColumnWidths.size() ? fColumnWidths[size_t(column)] : 0;
}

// Measures with the current port's font, so the caller sets the text traits first. Each width is
// the widest cell or heading plus padding: a widest text of 40 at magnification 1.5 gives 49.
void FLegendStatSubTable::ComputeColumnWidths(float magnification)
{
    fColumnWidths.clear();
    const SInt32 columns = CountColumns();
    const SInt32 rows = fCacheTable.GetNRows();
    const Style face = GetPortTextFace(QyCurrentPort());
    for (SInt32 c = 0; c < columns; ++c) {
        SInt32 w = 0;
        for (SInt32 r = 0; r < rows; ++r)
            if (const SString* cell = fCacheTable.GetCell(r, c))
                w = std::max(w, cell->TextWidth());
        if (c < fHeadings.GetCount()) {
            // Headings are measured in bold, as the batched picture draws them. The port's face is
            // put back at once so that the next column's cells are not measured in bold.
            sPicGraph.TextFace(kLegendBoldFace);
            w = std::max(w, static_cast<const SStringArray&>(fHeadings)[c]->TextWidth());
            sPicGraph.TextFace(face);
        }
        fColumnWidths.push_back(w + SInt32(6 * magnification));
    }
}

SInt32 FLegendStatSubTable::GetTableDrawWidth() const
{
    SInt32 width = 0;
    for (SInt32 w : fColumnWidths)
        width += w;
    return width;
}

// Returns the x position after the last column, which DrawGrid takes as its right edge. Missing or
// empty texts still advance by the column width: from left 100 with widths 46 and 30, the second
// text starts at 146 and the result is 176.
SInt32 FLegendStatSubTable::DrawTexts(const SStringArray* texts, SInt32 left, SInt32 baseline)
{
    SInt32 x = left;
    for (SInt32 c = 0, n = CountColumns(); c < n; ++c) {
        const SString* text = texts != nullptr && c < texts->GetCount() ? (*texts)[c] : nullptr;
        if (text != nullptr && text->Length() > 0) {
            sPicGraph.MoveTo(LegendClampShort(x), LegendClampShort(baseline));
            sPicGraph.DrawText(text->Data(), 0, LegendClampShort(text->Length()));
        }
        x += ColumnWidth(c);
    }
    return x;
}

void FLegendStatSubTable::DrawGrid(SInt32 left, SInt32 right, SInt32 baseline, SInt16 rowHeight,
                                   const RGBColor& grid, bool boxes, bool horizontal)
{
    // The no-fill colour stands for a legend without grid lines.
    if (grid == gColorOfNoFill)
        return;
    StPicGroup group(true);
    StColorPenState pen;
    sPicGraph.RGBForeColor(&grid);
    // The line lies 4 below the baseline and, with boxes, reaches two row heights further left to
    // run under them. For left 100, right 176 and row height 16 it goes from 64 to 178.
    const SInt32 y = baseline + 4;
    if (horizontal)
        LegendLine(left - 4 - (boxes ? 2 * rowHeight : 0), y, right + 2, y);
    SInt32 x = left;
    for (SInt32 c = 0, n = CountColumns(); c < n; ++c) {
        // The first column gets a line on its left only when boxes stand before it. Each line
        // spans one row height, so rows set that far apart join into unbroken verticals.
        if (c > 0 || boxes)
            LegendLine(x - 4, y, x - 4, y - rowHeight);
        x += ColumnWidth(c);
    }
}

void FLegendStatSubTable::DrawHeader(SInt32 left, SInt32 baseline, SInt16 rowHeight, const RGBColor& grid,
                                     bool boxes)
{
    const SInt32 right = DrawTexts(&fHeadings, left, baseline);
    DrawGrid(left, right, baseline, rowHeight, grid, boxes, true);
}

// A row beyond the cached table draws no texts but still gets its grid, so the legend keeps its
// shape while results are missing.
void FLegendStatSubTable::DrawRow(SInt32 row, SInt32 left, SInt32 baseline, SInt16 rowHeight, const RGBColor& grid,
                                  bool boxes)
{
    const SInt32 right = DrawTexts(row >= 0 && row < fCacheTable.GetNRows() ? fCacheTable.GetRow(row) : nullptr,
                                   left, baseline);
    // The bottom row has no line under it.
    DrawGrid(left, right, baseline, rowHeight, grid, boxes, row > 0);
}

// ---- the batch's copy ----

FBatchedLegendSubTable::FBatchedLegendSubTable(GenericPreferences* prefs, const FLegendStatSubTable& other)
    : FLegendStatSubTable(prefs, other)
{
    // The shown headings are all that drawing needs, so the explicit flags are simply set to 0.
    other.GetHeader(fHeadings);
    fHasHeading.assign(size_t(fHeadings.GetCount()), 0);
    // Cut off from the page's legend, the copy neither refreshes it nor depends on its lifetime.
    fLegend = nullptr;
    SetForceTasks();
}

// The row records belong to this object from SetDrawIntoPict on.
FBatchedLegendSubTable::~FBatchedLegendSubTable() { delete fRowRecords; }

void FBatchedLegendSubTable::SetDrawIntoPict(LArray* rowRecords, TextTraitsRecord& traits, PicList* list,
                                             Rect& pictureRect, MultiTaskProcessor* job, RGBColor& frameColour,
                                             Rect& margins, SInt32 rowHeight, RGBColor& gridColour,
                                             bool colourLineShown)
{
    // Passing the same array again must not delete it, since it is kept in the next step.
    if (fRowRecords != rowRecords)
        delete fRowRecords;
    fRowRecords = rowRecords;
    fTraits = traits;
    fList = list;
    fPictureRect = pictureRect;
    fFrameColour = frameColour;
    fMargins = margins;
    fRowHeight = rowHeight;
    fGridColour = gridColour;
    fColourLineShown = colourLineShown ? 1 : 0;
    fJob = job;
    if (fJob != nullptr) {
        // The extra task keeps the job unfinished until the picture is in place; RefreshTable
        // takes it back with DecrementTasks, and the two must balance.
        fJob->IncrementTasks();
        fJob->JobBroadcaster().AddListener(this);
    }
}

void FBatchedLegendSubTable::SetReady()
{
    // Call this last, after SetDrawIntoPict and once the tasks are queued. The refresh may finish
    // and dispose of the object, so the caller must not use it afterwards.
    fReady = 1;
    // A table that queued no task hears no finished task: it draws now.
    RefreshTable();
}

void FBatchedLegendSubTable::ListenToMessage(MessageT message, void* parameter)
{
    // The job went away first: there is no count left to give back and no picture to deliver, so
    // the pointer is dropped and the object ends. Comparing the parameter keeps the death of
    // another broadcaster from being taken for the job's.
    if (message == msg_BroadcasterDied && fJob != nullptr && parameter == &fJob->JobBroadcaster()) {
        fJob = nullptr;
        fDone = 1;
        DeleteExec();
        return;
    }
    FStatTableByNode::ListenToMessage(message, parameter);
}

void FBatchedLegendSubTable::RefreshTable()
{
    // Draws once only, after SetReady and when no task is left. Earlier refreshes from finishing
    // tasks end here.
    if (fReady == 0 || fDone != 0 || GetTaskCount() >= 1)
        return;
    // Set before drawing, so a refresh raised meanwhile returns at the test above.
    fDone = 1;
    if (fJob != nullptr)
        DrawPicture();
    // The picture is already in the list when the count drops, as that may complete the job. The
    // pointer is cleared and the listener removed first, so the job's end does not come back to
    // this object.
    if (MultiTaskProcessor* job = fJob) {
        fJob = nullptr;
        job->JobBroadcaster().RemoveListener(this);
        job->DecrementTasks(false);
    }
    DeleteExec();
}

void FBatchedLegendSubTable::DrawPicture()
{
    auto picture = std::make_unique<Pic>("FLeg batched table");
    {
        Rect where = fPictureRect;
        StPicOpen open(picture.get(), where);
        StPicGroup group(true);
        StColorPenState pen;
        StPicTextState text;
        SetTextMode(fTraits, nullptr);
        // Has to follow SetTextMode, because the widths are measured in the font set there.
        ComputeColumnWidths(1.0f);

        // The records hold the rows from the bottom up and the header last. Of four records, 1 to
        // 3 are rows 0 to 2 and 4 is the header.
        const SInt32 records = fRowRecords != nullptr ? SInt32(fRowRecords->GetCount()) : 0;
        LegendRowRecord record;
        const SInt16 rh = LegendClampShort(fRowHeight);
        if (records > 0 && fRowRecords->FetchItemAt(records, &record)) {
            sPicGraph.RGBForeColor(&fTraits.color);
            SetTextMode(fTraits.fontNumber, fTraits.size, Style(fTraits.style | kLegendBoldFace), nullptr);
            // The header record's flag says whether boxes are shown; in a row record the flag
            // selects italics.
            DrawHeader(record.left, record.baseline, rh, fGridColour, record.flag != 0);
        }
        Rect frame = fPictureRect;
        // With a header alone there are no rows to enclose, and the frame stays the whole picture
        // rectangle.
        if (records > 1) {
            LegendRowRecord first;
            LegendRowRecord last;
            fRowRecords->FetchItemAt(1, &first);
            fRowRecords->FetchItemAt(records - 1, &last);
            for (SInt32 r = 0; r + 1 < records; ++r) {
                if (!fRowRecords->FetchItemAt(r + 1, &record))
                    continue;
                sPicGraph.RGBForeColor(&fTraits.color);
                SetTextMode(fTraits.fontNumber, fTraits.size, fTraits.style, nullptr);
                sPicGraph.TextFace(record.flag != 0 ? kLegendItalicFace : 0);
                DrawRow(r, record.left, record.baseline, rh, fGridColour, fColourLineShown != 0);
            }
            // The frame encloses the rows and leaves the header above it. With the top row's
            // baseline at 40, row height 16 and a top margin of 0, its top is 28, exactly on the
            // line under the header.
            const SInt32 top = last.baseline - fRowHeight;
            frame = Rect{LegendClampShort(top + fMargins.top + 4), LegendClampShort(first.left + fMargins.left),
                         LegendClampShort(first.baseline + fMargins.bottom),
                         LegendClampShort(first.left + GetTableDrawWidth() + fMargins.right)};
        }
        if (!(fFrameColour == gColorOfNoFill)) {
            sPicGraph.PenNormal();
            sPicGraph.RGBForeColor(&fFrameColour);
            sPicGraph.FrameRect(&frame);
        }
    }
    // Item 2 is the placeholder. In a shorter list nothing is replaced, and the unique_ptr frees
    // the picture; otherwise release hands it to the list.
    if (fList != nullptr && fList->GetCount() >= 2)
        fList->Replace(2, picture.release(), false);
}
