// Outline panes: editing cells in place, filling several cells from one
// pasted block, and the numbers of a field series.
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/Strings/SStringTable.h"
#include "SClass/TextClasses/SSmartEditField.h"
#include "Platform/PowerPlant/UTextTraits.h"
#include "Source/FCSAndRelated/FCSKeywords.h"
#include "Source/Sample/FSample.h"
#include "Source/Sample/GParameter.h"
#include "Source/Workspace/FWorkspace.h"
#include "Source/Workspace/Nodes/TreeIterator.h"
#include "Source/Workspace/Nodes/TwistListRootNode.h"
#include "Source/Workspace/TwistWidgets/TwistWidget.h"

#include <algorithm>
#include <string>

namespace {
// "Changing the value of this keyword may affect statistics..."
constexpr SInt16 kNoticeKeywordCaution = 153;

// The heading is a Pascal string: byte 0 holds the length and the characters start at byte 1, with
// no terminator to rely on.
SString TwistHeadingOf(const SVColumn& column)
{
    return SString(reinterpret_cast<const char*>(column.heading + 1), column.heading[0]);
}
}  // namespace

// A column editor ID of 0 means the pane has no edit field. The methods below therefore test
// GetEditField for null, and those that need the typed text then read fPendingEditText instead.
void TwistWidget::FinishCreateSelf()
{
    LView::FinishCreateSelf();
    if (const PaneIDT id = GetColumnEditorFieldID(); id != 0) AttachToSmartEditField(this, static_cast<long>(id));
    if (SSmartEditField* field = GetEditField()) {
        // Typing goes into the field; Return, Tab and arrows come back here.
        field->AllowDirectEdit(true);
        field->SetSuperCommander(this);
    }
}

SSmartEditField* TwistWidget::GetEditField() const { return GetAttachedField(); }

// Keyword and annotation cells pass as soon as the node uses the column. A stain cell also needs a
// sample with a parameter named like the heading. Whether users may change a particular keyword is
// not decided here: StartEditing and FinishEditing ask KeywordIsEditableByUsers for that.
bool TwistWidget::IsEditable(const SVColumn& column, TwistListNode* node)
{
    if (node == nullptr || !node->UsesColumnType(column.columnType, -1)) return false;
    if (column.columnType == kTwistColumnKeyword || column.columnType == kTwistColumnAnnotation) return true;
    if (column.columnType != kTwistColumnStainMatch) return false;
    auto* analysis = dynamic_cast<FAnalysisNode*>(node);
    FSample* sample = analysis != nullptr ? analysis->ParentSample() : nullptr;
    return sample != nullptr && sample->FindParmByName(TwistHeadingOf(column), false) != nullptr;
}

void TwistWidget::StartEditing(SInt32 row, const SVColumn& column, SInt32 columnIndex)
{
    // A row of -1 means that no cell is being edited. A caller has to end the previous edit first,
    // as MoveEditField does through FinishEditing.
    if (fCurEditRow != -1) AssertionFailed("fCurEditRow == -1", __FILE__, __LINE__);
    TwistListNode* node = NodeAtRow(row);
    if (node == nullptr || !node->UsesColumnType(column.columnType, -1)) return;
    if (column.columnType == kTwistColumnKeyword) {
        bool caution = false;
        if (!KeywordIsEditableByUsers(TwistHeadingOf(column), &caution)) return;
        if (caution) Notify(kNoticeKeywordCaution, nullptr);
    }
    // The column is stored as a copy, so the edit keeps its heading and type even if the pane's
    // column list changes meanwhile.
    fCurEditRow = row;
    fCurEditColumn = column;
    fCurEditColumnIndex = columnIndex;

    Rect rowRect;
    GetRowRect(row, rowRect);
    // The field sits inside the cell and leaves the first pixel free on the left and at the top.
    // With a tab position of 100 and a width of 80 it runs from 101 to 180, 79 wide; a row from 20
    // to 38 gives a height of 17.
    const SInt32 left = column.tabPosition + 1;
    const SInt32 right = column.tabPosition + column.columnWidth;
    const SInt32 top = LocalToImageV(rowRect.top + 1);
    const SInt32 height = rowRect.bottom - rowRect.top - 1;
    if (SSmartEditField* field = GetEditField()) {
        SString text;
        node->GetDisplayColumn(column, text, columnIndex, true);
        field->SetTextTraits(fTextTraits);
        field->SetDescriptor(text);
        field->ResizeFrameTo(static_cast<SInt16>(right - left), static_cast<SInt16>(height), false);
        field->PlaceInSuperImageAt(left, top, false);
        field->EnableShowCheck();
    }
    // The whole cell comes into view.
    SDimension16 frame;
    GetFrameSize(frame);
    SInt32 dh = 0, dv = 0;
    // Scrolls by just the amount that is hidden: at scroll position 0 with a frame 150 wide, a
    // right edge at 180 gives dh = 30. The left edge is tested first, so it wins when a cell is
    // cut off on both sides.
    if (left < mScrollPosition.h) dh = left - mScrollPosition.h;
    else if (right > mScrollPosition.h + frame.width) dh = right - (mScrollPosition.h + frame.width);
    if (top < mScrollPosition.v) dv = top - mScrollPosition.v;
    else if (top + height > mScrollPosition.v + frame.height) dv = top + height - (mScrollPosition.v + frame.height);
    if (dh != 0 || dv != 0) ScrollPinnedImageBy(dh, dv, false);
    if (SSmartEditField* field = GetEditField()) SwitchTarget(field);
    Refresh();
}

// Splits the text into lines at returns and into fields at tabs, then writes it as a block with
// the edited cell as its top left corner. Fields go to the columns on the right, lines to the
// visible siblings below. With "a\tb\rc\td" typed in column 2, the edited row gets a and b in
// columns 2 and 3, and the next visible sibling gets c and d.
void TwistWidget::FinishEditing()
{
    if (!IsEditing()) return;
    SString text;
    if (SSmartEditField* field = GetEditField()) field->GetText(text);
    else text.Assign(fPendingEditText);
    SStringTable lines;
    lines.ParseTextToTable(text, "\r", "\t");
    // Empty text must still count as one line, otherwise the loops would not run and a cell could
    // not be cleared.
    if (lines.GetNRows() == 0) lines.ExpandTo(1, 1);

    TwistListNode* edited = NodeAtRow(fCurEditRow);
    const SVColumn savedColumn = fCurEditColumn;
    const SInt32 savedIndex = fCurEditColumnIndex;
    // The loop works on a copy of the columns, so its references stay valid whatever the writes do
    // to the pane.
    const std::vector<SVColumn> columns = Columns();
    bool cautionShown = false;
    SInt32 fields = 0;
    for (SInt32 j = 0; j < lines.GetNRows(); ++j)
        if (const SStringArray* line = lines.GetRow(j)) fields = std::max(fields, line->GetCount());
    // At least one field is needed for the same reason: the edited column is written even when no
    // line has a field.
    if (fields == 0) fields = 1;

    SInt32 columnIndex = fCurEditColumnIndex;
    for (SInt32 k = 0; k < fields && edited != nullptr; ++k, ++columnIndex) {
        // Column indexes count from 1. Fields that would fall beyond the last column are dropped.
        if (columnIndex < 1 || columnIndex > static_cast<SInt32>(columns.size())) break;
        const SVColumn& column = columns[static_cast<size_t>(columnIndex - 1)];
        // The first field goes to the edited column itself.
        fCurEditColumn = k == 0 ? savedColumn : column;
        // The edited column was already accepted by StartEditing. For the further columns only the
        // edited row is asked, not each sibling that receives a line.
        bool editable = k == 0 || IsEditable(column, edited);
        if (editable && k > 0 && column.columnType == kTwistColumnKeyword) {
            bool caution = false;
            editable = KeywordIsEditableByUsers(TwistHeadingOf(column), &caution);
            // The caution appears at most once for a pasted block, however many of its further
            // keyword columns call for it.
            if (editable && caution && !cautionShown) {
                cautionShown = true;
                Notify(kNoticeKeywordCaution, nullptr);
            }
        }
        // A column that cannot be edited still uses up its field, so the later fields stay in line
        // with their columns.
        if (!editable) continue;
        TwistListNode* node = edited;
        for (SInt32 j = 0; j < lines.GetNRows() && node != nullptr; ++j) {
            const SStringArray* line = lines.GetRow(j);
            SString value;
            if (line != nullptr && k < line->GetCount()) value.Assign(*(*line)[k]);
            // In a block of several lines, a line too short for this column leaves its cell alone:
            // "a\tb\rc" does not touch the second row's next column. A single line is written even
            // without a field, as an empty value.
            if (line == nullptr || k < line->GetCount() || lines.GetNRows() == 1) SetCurEditValue(node, value);
            // The next visible sibling takes the next line.
            do {
                // Hidden siblings are passed over without using up a line.
                node = node->Next(0);
            } while (node != nullptr && !node->IsVisible());
        }
    }
    // The loop has moved fCurEditColumn along the block. CopyEditFieldToSibs writes again after
    // this call and relies on getting the edited column back.
    fCurEditColumn = savedColumn;
    fCurEditColumnIndex = savedIndex;
    if (SSmartEditField* field = GetEditField()) {
        field->Disable();
        field->Hide();
    }
    fPendingEditText.Clear();
    // The row is reset after the writes; until then it still marks the edit as open.
    fCurEditRow = -1;
    Refresh();
}

// Ends the current edit and opens the next editable cell in the given direction, wrapping at the
// edges of the table.
void TwistWidget::MoveEditField(SInt32 dColumn, SInt32 dRow)
{
    if (!IsEditing()) return;
    // The position is read first because FinishEditing resets the row to -1. The row and column
    // counts are read after it, since the writes may have changed them.
    const SInt32 startRow = fCurEditRow;
    const SInt32 startColumn = fCurEditColumnIndex;
    SVColumn column = fCurEditColumn;
    FinishEditing();
    const std::vector<SVColumn> columns = Columns();
    const SInt32 count = static_cast<SInt32>(columns.size());
    const SInt32 rows = CountRows();
    if (count == 0 || rows == 0) return;
    SInt32 row = startRow, index = startColumn;
    // The bound ends the search when no cell is editable: 3 rows of 4 columns allow 16 steps, more
    // than the 12 cells.
    for (SInt32 guard = 0; guard <= rows * (count + 1); ++guard) {
        index += dColumn;
        row += dRow;
        // Leaving a row sideways continues in the neighbouring one. With 4 columns, a step right
        // from column 4 of row 2 goes to column 1 of row 3, and from the last row to row 0.
        if (index < 1) {
            index = count;
            --row;
        } else if (index > count) {
            index = 1;
            ++row;
        }
        if (row >= rows) row = 0;
        if (row < 0) row = rows - 1;
        // A purely vertical move keeps the column that was being edited.
        if (dColumn != 0) column = columns[static_cast<size_t>(index - 1)];
        // Coming round to the start means nothing else on the way was editable, and the edit stays
        // closed.
        if (row == startRow && index == startColumn) return;
        if (IsEditable(column, NodeAtRow(row))) {
            StartEditing(row, column, index);
            return;
        }
    }
}

// Writes text into one node, in the column named by fCurEditColumn. Callers must set that member
// first, and it need not be the cell under the edit field.
void TwistWidget::SetCurEditValue(TwistListNode* node, const SString& text)
{
    if (node == nullptr) return;
    const SString heading = TwistHeadingOf(fCurEditColumn);
    switch (fCurEditColumn.columnType) {
    case kTwistColumnAnnotation: {
        node->SetAnnotation(text);
        // The array points to the local heading, so a listener may use it only while the broadcast
        // runs.
        const void* parameter[2] = {node, &heading};
        BroadcastMessage(msg_TwistAnnotationChanged, parameter);
        break;
    }
    case kTwistColumnKeyword: {
        auto* analysis = dynamic_cast<FAnalysisNode*>(node);
        if (analysis == nullptr) AssertionFailed("analNode", __FILE__, __LINE__);
        if (FSample* sample = analysis->ParentSample()) sample->SetKeywordValue(heading, text, false, false);
        break;
    }
    case kTwistColumnStainMatch: {
        auto* analysis = dynamic_cast<FAnalysisNode*>(node);
        if (analysis == nullptr) AssertionFailed("analNode", __FILE__, __LINE__);
        FSample* sample = analysis->ParentSample();
        if (sample == nullptr || sample->FindParmByName(heading, false) == nullptr) break;
        // The heading is a parameter name, and the stain belongs to the parameter's number. If
        // $P3N equals the heading, the text goes to $P3S. The loop runs on after a match, so each
        // parameter with that name gets the stain.
        for (SInt32 n = 1; n <= sample->GetNParms(); ++n) {
            SString name;
            const std::string number = std::to_string(n);
            sample->GetKeywordValue(SString(("$P" + number + "N").c_str()), name, false);
            if (name.IsEqual(heading)) sample->SetKeywordValue(SString(("$P" + number + "S").c_str()), text, false, false);
        }
        break;
    }
    default:
        break;
    }
}

// Gives the edited text to all visible siblings, those above the edited row included. Unlike
// FinishEditing, it writes the whole text to each node without splitting it at tabs and returns.
void TwistWidget::CopyEditFieldToSibs()
{
    if (!IsEditing()) return;
    SString text;
    if (SSmartEditField* field = GetEditField()) field->GetText(text);
    else text.Assign(fPendingEditText);
    // The text and the node must be fetched before FinishEditing, which clears the pending text
    // and resets the row.
    TwistListNode* edited = NodeAtRow(fCurEditRow);
    FinishEditing();
    if (edited == nullptr || edited->Parent(0) == nullptr) return;
    for (TwistListNode* n = edited->Parent(0)->Child(0); n != nullptr; n = n->Next(0))
        if (n->IsVisible()) SetCurEditValue(n, text);
    Refresh();
}

// Collects the different values the tree already shows in the edited column, as choices for the
// cell. The list comes back empty when no cell is being edited.
void TwistWidget::GetMenuStrings(long, SStringArray& outValues)
{
    outValues.Clear();
    TwistListRootNode* tree = GetTree();
    if (!IsEditing() || tree == nullptr || tree->Child(0) == nullptr) return;
    TwistWidgetIterator walk(tree->Child(0), true, false);
    TwistListNode* node = nullptr;
    while (walk.Next(node)) {
        SString text;
        node->GetDisplayColumn(fCurEditColumn, text, 0, true);
        bool blank = true;
        for (SInt32 i = 0; i < text.Length() && blank; ++i)
            if (text.Data()[i] != ' ' && text.Data()[i] != '\t') blank = false;
        // Values made up of spaces and tabs only are not offered.
        if (!blank) outValues.AddUnique(text, true);
    }
}

void TwistWidget::ColumnsResized()
{
    if (!IsEditing()) return;
    SSmartEditField* field = GetEditField();
    if (field == nullptr) return;
    SVColumn column{};
    const std::vector<SVColumn>& columns = Columns();
    if (fCurEditColumnIndex < 1 || fCurEditColumnIndex > static_cast<SInt32>(columns.size())) return;
    // fCurEditColumn is a copy from the start of the edit, so the new width has to come from the
    // pane's list. The field keeps its height.
    column = columns[static_cast<size_t>(fCurEditColumnIndex - 1)];
    SDimension16 size;
    field->GetFrameSize(size);
    field->ResizeFrameTo(column.columnWidth, size.height, true);
}

// ---- field series ---------------------------------------------------------------------------------

TwistFieldSeriesSettings& TwistWidget::FieldSeriesSettings()
{
    static TwistFieldSeriesSettings sSettings;
    return sSettings;
}

// Each value is repeated replication times, then the increment is added and the sum multiplied.
// First 1, increment 1, multiplier 2 and replication 2 give 1, 1, 4, 4, 10, 10 for a count of 6.
// With a repeatUnit of 4 the same call gives 1, 1, 4, 4, 1, 1.
void TwistWidget::MakeFieldSeries(const TwistFieldSeriesSettings& settings, SInt32 repeatUnit, SInt32 count,
                                  std::vector<float>& out)
{
    out.clear();
    // A replication below 1 counts as 1.
    const SInt32 replication = std::max<SInt32>(1, settings.replication);
    float v = settings.first;
    SInt32 repeats = 0;
    for (SInt32 i = 0; i < count; ++i) {
        if (repeatUnit > 0 && i > 0 && i % repeatUnit == 0) {
            v = settings.first;
            // The repeat count restarts as well, so a group cut short by the unit does not shorten
            // the first group of the next one.
            repeats = 0;
        }
        out.push_back(v);
        if (++repeats >= replication) {
            v = (v + settings.increment) * settings.multiplier;
            repeats = 0;
        }
    }
}

// Turns a series value into the cell's text. Column 0 of the table is compared with the number as
// text, and the first matching row supplies its replacement from column 1. Without a match the
// plain number stays.
void TwistWidget::EditRepTranslate(float value, const SStringTable& table, SString& text)
{
    const SString formatted(value);
    text.Assign(formatted);
    SInt32 match = -1;
    for (SInt32 r = 0; r < table.GetNRows() && match < 0; ++r) {
        const SString* cell = table.GetCell(r, 0);
        if (cell != nullptr && cell->IsEqual(formatted)) match = r;
    }
    if (match < 0) return;
    auto blankText = [](const SString* s) {
        if (s == nullptr) return true;
        for (SInt32 i = 0; i < s->Length(); ++i)
            if (s->Data()[i] != ' ') return false;
        return true;
    };
    const SString* replacement = table.GetCell(match, 1);
    // Row 0 doubles as the default: its replacement is used when the matching row's own is blank.
    // If both are blank the number stays.
    const SString* fallback = table.GetCell(0, 1);
    if (blankText(replacement) && blankText(fallback)) return;
    const SString* chosen = blankText(replacement) ? fallback : replacement;
    std::string in(chosen->Data(), static_cast<size_t>(chosen->Length()));
    const std::string number(formatted.Data(), static_cast<size_t>(formatted.Length()));
    std::string result;
    bool replaced = false;
    for (size_t i = 0; i < in.size(); ++i) {
        // A backslash before # yields a literal # and does not count as the place for the number.
        if (in[i] == '\\' && i + 1 < in.size() && in[i + 1] == '#') {
            result += '#';
            ++i;
            continue;
        }
        // Only the first run of # takes the number, padded with zeros to the length of the run: 7
        // in "Tube ###" gives "Tube 007". A longer number is not cut, and later runs are copied as
        // they are, so "#-#" gives "7-#".
        if (in[i] == '#' && !replaced) {
            size_t run = 0;
            while (i + run < in.size() && in[i + run] == '#') ++run;
            if (number.size() < run) result += std::string(run - number.size(), '0');
            result += number;
            // The loop's own increment takes the last step past the run.
            i += run - 1;
            replaced = true;
            continue;
        }
        result += in[i];
    }
    text.Assign(result.c_str());
}

void TwistWidget::CreateFieldSeries()
{
    // The dialog of the series comes with the samples pane's commands; the
    // series is applied here from the kept settings.
    if (!IsEditing()) return;
    TwistListNode* edited = NodeAtRow(fCurEditRow);
    if (edited == nullptr) return;
    // Only the edited row and the visible siblings below it count, as these are the rows
    // ApplyFieldSeries fills.
    SInt32 visible = 0;
    for (TwistListNode* n = edited; n != nullptr; n = n->Next(0))
        if (n->IsVisible()) ++visible;
    const TwistFieldSeriesSettings& settings = FieldSeriesSettings();
    // A number of values below 1 means one for each visible row; a larger number than there are
    // rows is cut to fit.
    const SInt32 count = settings.nValues < 1 ? visible : std::min(visible, settings.nValues);
    std::vector<float> series;
    // Without a repeat unit, visible + 1 is passed. No index reaches it, so the series does not
    // restart.
    MakeFieldSeries(settings, settings.repeatUnit < 1 ? visible + 1 : settings.repeatUnit, count, series);
    SStringTable noReplacements;
    ApplyFieldSeries(series, noReplacements);
}

void TwistWidget::ApplyFieldSeries(const std::vector<float>& series, const SStringTable& table)
{
    if (!IsEditing()) return;
    TwistListNode* edited = NodeAtRow(fCurEditRow);
    const SVColumn column = fCurEditColumn;
    // Closing the edit writes the field's current text first; the series then overwrites it,
    // beginning with the edited row. Node and column are taken beforehand because FinishEditing
    // resets the edit.
    FinishEditing();
    fCurEditColumn = column;
    size_t next = 0;
    for (TwistListNode* n = edited; n != nullptr && next < series.size(); n = n->Next(0)) {
        // A hidden row uses up no value, so the visible rows show the series without gaps.
        if (!n->IsVisible()) continue;
        SString text;
        EditRepTranslate(series[next++], table, text);
        SetCurEditValue(n, text);
    }
    Refresh();
}
