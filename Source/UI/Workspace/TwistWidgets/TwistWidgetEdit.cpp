// Outline panes: editing cells in place, filling several cells from one
// pasted block, and the numbers of a field series.
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/Dialogs/FStDialogEditor.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/PanesAndViews/RowTableView.h"
#include "Source/Data/HighLevelAppObjects/UsageTracker.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "SClass/Strings/SStringTable.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "SClass/TextClasses/SSmartEditField.h"
#include "Platform/PowerPlant/UTextTraits.h"
#include "Source/Data/FCSAndRelated/FCSKeywords.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/TreeIterator.h"
#include "Source/Analysis/Workspace/Nodes/TwistListRootNode.h"
#include "Source/UI/Workspace/TwistWidgets/TwistWidget.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
// "Changing the value of this keyword may affect statistics..."
constexpr SInt16 kNoticeKeywordCaution = 153;

// The heading is a Pascal string: its first byte holds the length and the characters follow, so a
// length byte of 5 yields the five bytes after it.
SString TwistHeadingOf(const SVColumn& column)
{
    return SString(reinterpret_cast<const char*>(column.heading + 1), column.heading[0]);
}
}  // namespace

void TwistWidget::FinishCreateSelf()
{
    LView::FinishCreateSelf();
    mMacWindow = WindowPtrOf(GetWindow());
    // A column editor ID of 0 means no field is attached; GetEditField then has nothing to return,
    // which is why the editing methods below test its result before using it.
    if (const PaneIDT id = GetColumnEditorFieldID(); id != 0) AttachToSmartEditField(this, static_cast<long>(id));
    if (SSmartEditField* field = GetEditField()) {
        // Typing goes into the field; Return, Tab and arrows come back here.
        field->AllowDirectEdit(true);
        field->SetSuperCommander(this);
    }
}

SSmartEditField* TwistWidget::GetEditField() const { return GetAttachedField(); }

// Decides by column type whether a node's cell can take text. A keyword column passes here
// whatever its keyword is; StartEditing and FinishEditing ask KeywordIsEditableByUsers separately.
// A stain column needs an analysis node whose sample has a parameter named like the column
// heading.
bool TwistWidget::IsEditable(const SVColumn& column, TwistListNode* node)
{
    if (node == nullptr || !node->UsesColumnType(column.columnType, -1)) return false;
    if (column.columnType == kTwistColumnKeyword || column.columnType == kTwistColumnAnnotation) return true;
    if (column.columnType != kTwistColumnStainMatch) return false;
    auto* analysis = dynamic_cast<FAnalysisNode*>(node);
    FSample* sample = analysis != nullptr ? analysis->ParentSample() : nullptr;
    return sample != nullptr && sample->FindParmByName(TwistHeadingOf(column), false) != nullptr;
}

// Opens the edit field over one cell. No other edit may be open, so a caller moving from cell to
// cell runs FinishEditing first. columnIndex counts from 1, as FinishEditing and ColumnsResized
// subtract 1 to index the column list.
void TwistWidget::StartEditing(SInt32 row, const SVColumn& column, SInt32 columnIndex)
{
    if (fCurEditRow != -1) AssertionFailed("fCurEditRow == -1", __FILE__, __LINE__);
    TwistListNode* node = NodeAtRow(row);
    if (node == nullptr || !node->UsesColumnType(column.columnType, -1)) return;
    if (column.columnType == kTwistColumnKeyword) {
        bool caution = false;
        // Leaving here, before the fCurEdit members are set, means a keyword that users may not
        // change never enters the editing state.
        if (!KeywordIsEditableByUsers(TwistHeadingOf(column), &caution)) return;
        if (caution) Notify(kNoticeKeywordCaution, nullptr);
    }
    // From here on the edit counts as open, because -1 in fCurEditRow stands for no edit.
    // FinishEditing, SetCurEditValue and GetMenuStrings all work from these members.
    fCurEditRow = row;
    fCurEditColumn = column;
    fCurEditColumnIndex = columnIndex;

    Rect rowRect;
    GetRowRect(row, rowRect);
    // The field sits one unit inside the cell's left and top edges. With tabPosition 100 and
    // columnWidth 80, left is 101 and right is 180, so the field is 79 wide; a row from 20 to 36
    // gives a height of 15.
    const SInt32 left = column.tabPosition + 1;
    const SInt32 right = column.tabPosition + column.columnWidth;
    // The row rectangle is in local coordinates, while the field's placement and the scroll tests
    // below work in image coordinates, hence the conversion.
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
    // Scrolls by just the amount that is hidden. With a scroll position of 0, a frame 200 wide and
    // a right edge at 260, dh becomes 60; a cell already in view leaves both offsets at 0 and
    // nothing scrolls.
    if (left < mScrollPosition.h) dh = left - mScrollPosition.h;
    else if (right > mScrollPosition.h + frame.width) dh = right - (mScrollPosition.h + frame.width);
    if (top < mScrollPosition.v) dv = top - mScrollPosition.v;
    else if (top + height > mScrollPosition.v + frame.height) dv = top + height - (mScrollPosition.v + frame.height);
    if (dh != 0 || dv != 0) ScrollPinnedImageBy(dh, dv, false);
    if (SSmartEditField* field = GetEditField()) SwitchTarget(field);
    Refresh();
}

// Commits the text and closes the edit. Returns split the text into lines and tabs split lines
// into fields: lines go down the visible siblings, fields go across the columns. For "a\tb\rc\td",
// the edited node gets a and its next visible sibling c, then the following column gets b and d in
// the same two nodes.
void TwistWidget::FinishEditing()
{
    if (!IsEditing()) return;
    SString text;
    // The field's text wins when there is a field; otherwise fPendingEditText supplies the value.
    if (SSmartEditField* field = GetEditField()) field->GetText(text);
    else text.Assign(fPendingEditText);
    SStringTable lines;
    lines.ParseTextToTable(text, "\r", "\t");
    // Empty text still has to be written, or clearing a cell would have no effect. One blank row
    // makes the loops below run once with an empty value.
    if (lines.GetNRows() == 0) lines.ExpandTo(1, 1);

    TwistListNode* edited = NodeAtRow(fCurEditRow);
    // The fill loop points fCurEditColumn at each column in turn, because SetCurEditValue takes
    // its target from that member. The saved copy is put back after the loop.
    const SVColumn savedColumn = fCurEditColumn;
    const SInt32 savedIndex = fCurEditColumnIndex;
    // A local copy, so the column references used in the loop do not depend on the widget's own
    // list while values are written and messages are broadcast.
    const std::vector<SVColumn> columns = Columns();
    bool cautionShown = false;
    SInt32 fields = 0;
    // The longest line sets how many columns are visited, so lines of unequal length are all
    // covered.
    for (SInt32 j = 0; j < lines.GetNRows(); ++j)
        if (const SStringArray* line = lines.GetRow(j)) fields = std::max(fields, line->GetCount());
    if (fields == 0) fields = 1;

    SInt32 columnIndex = fCurEditColumnIndex;
    for (SInt32 k = 0; k < fields && edited != nullptr; ++k, ++columnIndex) {
        // Fields that would land beyond the last column are dropped.
        if (columnIndex < 1 || columnIndex > static_cast<SInt32>(columns.size())) break;
        const SVColumn& column = columns[static_cast<size_t>(columnIndex - 1)];
        // The first field goes to the edited column itself.
        fCurEditColumn = k == 0 ? savedColumn : column;
        // The first field needs no new check, since StartEditing already accepted that column.
        // Later columns must pass IsEditable and, for keywords, the user-editable test. A column
        // that fails still uses up its field, which keeps the remaining fields lined up with their
        // columns.
        bool editable = k == 0 || IsEditable(column, edited);
        if (editable && k > 0 && column.columnType == kTwistColumnKeyword) {
            bool caution = false;
            editable = KeywordIsEditableByUsers(TwistHeadingOf(column), &caution);
            // One caution is enough for a whole pasted block, however many sensitive keyword
            // columns it covers.
            if (editable && caution && !cautionShown) {
                cautionShown = true;
                Notify(kNoticeKeywordCaution, nullptr);
            }
        }
        if (!editable) continue;
        TwistListNode* node = edited;
        for (SInt32 j = 0; j < lines.GetNRows() && node != nullptr; ++j) {
            const SStringArray* line = lines.GetRow(j);
            SString value;
            if (line != nullptr && k < line->GetCount()) value.Assign(*(*line)[k]);
            // In a block of several lines, a line too short to have this field leaves its cell as
            // it was: "a\tb\rc" writes b in the second column of the first node and does not touch
            // that column in the second node. A missing line writes an empty value.
            if (line == nullptr || k < line->GetCount() || lines.GetNRows() == 1) SetCurEditValue(node, value);
            // The next visible sibling takes the next line.
            do {
                // Only siblings are followed, not children, and hidden ones use up no line. Lines
                // left over after the last sibling are ignored.
                node = node->Next(0);
            } while (node != nullptr && !node->IsVisible());
        }
    }
    // Callers such as CopyEditFieldToSibs keep calling SetCurEditValue after the edit has closed,
    // so the original column must be back in place by then.
    fCurEditColumn = savedColumn;
    fCurEditColumnIndex = savedIndex;
    if (SSmartEditField* field = GetEditField()) {
        field->Disable();
        field->Hide();
    }
    fPendingEditText.Clear();
    // Clearing the row lets the next StartEditing get past its assertion. It also means that a
    // caller needing the edited node must look it up before calling this method.
    fCurEditRow = -1;
    Refresh();
}

// Commits the current cell, then walks in steps of dColumn and dRow until it meets an editable
// cell, and opens that one. Running off the end of a row continues on the next: with 3 columns,
// one step right from column 3 of row 4 gives column 1 of row 5. Rows wrap from last to first and
// back.
void TwistWidget::MoveEditField(SInt32 dColumn, SInt32 dRow)
{
    if (!IsEditing()) return;
    // The position is copied first because FinishEditing resets fCurEditRow to -1.
    const SInt32 startRow = fCurEditRow;
    const SInt32 startColumn = fCurEditColumnIndex;
    SVColumn column = fCurEditColumn;
    FinishEditing();
    const std::vector<SVColumn> columns = Columns();
    const SInt32 count = static_cast<SInt32>(columns.size());
    const SInt32 rows = CountRows();
    if (count == 0 || rows == 0) return;
    SInt32 row = startRow, index = startColumn;
    // The bound ends the walk even if the starting cell is not met again, as when committing the
    // edit has left fewer rows than startRow.
    for (SInt32 guard = 0; guard <= rows * (count + 1); ++guard) {
        index += dColumn;
        row += dRow;
        if (index < 1) {
            index = count;
            --row;
        } else if (index > count) {
            index = 1;
            ++row;
        }
        if (row >= rows) row = 0;
        if (row < 0) row = rows - 1;
        // A purely vertical move keeps the column it started with; a sideways step has to load the
        // new one.
        if (dColumn != 0) column = columns[static_cast<size_t>(index - 1)];
        // Back at the start, no other cell was found to edit. The edit has been committed by now
        // and stays closed.
        if (row == startRow && index == startColumn) return;
        if (IsEditable(column, NodeAtRow(row))) {
            StartEditing(row, column, index);
            return;
        }
    }
}

// Writes one value into the node for the column held in fCurEditColumn, so that member must be
// right before the call, even when no edit is open. It does not redraw; the callers refresh once
// after their last write.
void TwistWidget::SetCurEditValue(TwistListNode* node, const SString& text)
{
    if (node == nullptr) return;
    const SString heading = TwistHeadingOf(fCurEditColumn);
    switch (fCurEditColumn.columnType) {
    case kTwistColumnAnnotation: {
        node->SetAnnotation(text);
        // Listeners receive the node and the address of a local heading string, so the second
        // pointer is good only until this method returns.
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
        // Parameters are numbered from 1. The column heading is matched against each $PnN name,
        // and the text goes into the $PnS keyword with the same number: if $P3N equals the
        // heading, $P3S is set. The loop does not stop at a match, so parameters sharing a name
        // all get the text.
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

// Gives every visible child of the edited node's parent the same text, including siblings above
// the edited one. Text and node are both fetched before FinishEditing, which clears the pending
// text and the row; the column survives it, so SetCurEditValue still writes to the right place.
void TwistWidget::CopyEditFieldToSibs()
{
    if (!IsEditing()) return;
    SString text;
    if (SSmartEditField* field = GetEditField()) field->GetText(text);
    else text.Assign(fPendingEditText);
    TwistListNode* edited = NodeAtRow(fCurEditRow);
    FinishEditing();
    if (edited == nullptr || edited->Parent(0) == nullptr) return;
    for (TwistListNode* n = edited->Parent(0)->Child(0); n != nullptr; n = n->Next(0))
        if (n->IsVisible()) SetCurEditValue(n, text);
    Refresh();
}

// Offers the different values already present in the edited column, gathered by walking the tree.
// The list stays empty when no edit is open or the tree has no nodes. Values made up of just
// spaces and tabs are left out.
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
        if (!blank) outValues.AddUnique(text, true);
    }
}

// Fits an open edit field to the new width of its column, keeping its height. The width is read
// afresh from the column list, because fCurEditColumn is a copy made when editing began.
void TwistWidget::ColumnsResized()
{
    if (!IsEditing()) return;
    SSmartEditField* field = GetEditField();
    if (field == nullptr) return;
    SVColumn column{};
    const std::vector<SVColumn>& columns = Columns();
    if (fCurEditColumnIndex < 1 || fCurEditColumnIndex > static_cast<SInt32>(columns.size())) return;
    column = columns[static_cast<size_t>(fCurEditColumnIndex - 1)];
    SDimension16 size;
    field->GetFrameSize(size);
    field->ResizeFrameTo(column.columnWidth, size.height, true);
}

// ---- field series ---------------------------------------------------------------------------------

TwistFieldSeriesSettings& TwistWidget::FieldSeriesSettings()
{
    // One settings object serves all widgets and lasts as long as the program, so the series
    // dialog starts from the values used before, whichever pane opens it.
    static TwistFieldSeriesSettings sSettings;
    return sSettings;
}

// Fills out with count numbers. Each value appears replication times, then the increment is added
// before multiplying: first 1, increment 1, multiplier 2 gives 1, 4, 10. A repeatUnit above 0
// restarts the series after that many items: first 1, increment 0, multiplier 2, replication 2 and
// repeatUnit 5 give 1, 1, 2, 2, 4, 1, 1.
void TwistWidget::MakeFieldSeries(const TwistFieldSeriesSettings& settings, SInt32 repeatUnit, SInt32 count,
                                  std::vector<float>& out)
{
    out.clear();
    const SInt32 replication = std::max<SInt32>(1, settings.replication);
    float v = settings.first;
    SInt32 repeats = 0;
    for (SInt32 i = 0; i < count; ++i) {
        if (repeatUnit > 0 && i > 0 && i % repeatUnit == 0) {
            v = settings.first;
            // The replication count restarts too; otherwise a group cut short by the restart would
            // shorten the first group of the next round.
            repeats = 0;
        }
        out.push_back(v);
        if (++repeats >= replication) {
            v = (v + settings.increment) * settings.multiplier;
            repeats = 0;
        }
    }
}

// Turns a number into the text to store, using the replacement table. Column 0 holds numbers as
// text and column 1 their replacements; row 0 supplies the replacement for numbers whose own is
// blank. A number not listed in the table, or with both replacements blank, stays a plain number.
void TwistWidget::EditRepTranslate(float value, const SStringTable& table, SString& text)
{
    const SString formatted(value);
    text.Assign(formatted);
    SInt32 match = -1;
    for (SInt32 r = 0; r < table.GetNRows() && match < 0; ++r) {
        const SString* cell = table.GetCell(r, 0);
        // The comparison is between texts, so the table must have been filled with the same number
        // of significant figures as is in force now.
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
    const SString* fallback = table.GetCell(0, 1);
    if (blankText(replacement) && blankText(fallback)) return;
    // A missing cell counts as blank and the case of two blanks has already returned, so the
    // chosen pointer cannot be null.
    const SString* chosen = blankText(replacement) ? fallback : replacement;
    std::string in(chosen->Data(), static_cast<size_t>(chosen->Length()));
    const std::string number(formatted.Data(), static_cast<size_t>(formatted.Length()));
    std::string result;
    bool replaced = false;
    for (size_t i = 0; i < in.size(); ++i) {
        // A backslash before # gives a literal # and does not use up the one number substitution.
        if (in[i] == '\\' && i + 1 < in.size() && in[i + 1] == '#') {
            result += '#';
            ++i;
            continue;
        }
        // The first run of # marks takes the number, padded with zeros to the length of the run: 5
        // in "A###" becomes "A005". A longer number is not cut, so 12 in "A#" becomes "A12". Later
        // # marks are copied as they are.
        if (in[i] == '#' && !replaced) {
            size_t run = 0;
            while (i + run < in.size() && in[i + run] == '#') ++run;
            if (number.size() < run) result += std::string(run - number.size(), '0');
            result += number;
            // The loop's own increment steps over the last mark of the run, hence one less here.
            i += run - 1;
            replaced = true;
            continue;
        }
        result += in[i];
    }
    text.Assign(result.c_str());
}

namespace {

constexpr ResIDT kFieldSeriesDialog = 564;
constexpr SInt16 kUsageFieldSeries = 50;

std::string TwistPaneText(LPane* pane)
{
    if (pane == nullptr) return std::string();
    Str255 text;
    pane->GetDescriptor(text);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

void TwistSetPaneText(LPane* pane, const std::string& text)
{
    if (pane == nullptr) return;
    Str255 p;
    // A Pascal string keeps its length in one byte, so longer text, such as a long example list,
    // is cut at 255 bytes.
    const size_t n = std::min<size_t>(text.size(), 255);
    p[0] = static_cast<UInt8>(n);
    std::memcpy(p + 1, text.data(), n);
    pane->SetDescriptor(p);
}

std::string TwistNumberText(float value)
{
    const SString s(value);
    return std::string(s.Data(), static_cast<size_t>(s.Length()));
}

LPane* TwistRequiredPane(LWindow* dialog, PaneIDT id, const char* name)
{
    LPane* pane = dialog != nullptr ? dialog->FindPaneByID(id) : nullptr;
    if (pane == nullptr) AssertionFailed(name, __FILE__, __LINE__);
    return pane;
}

// Restores the significant figures of numbers shown as text.
class StTwistSigFigs {
public:
    explicit StTwistSigFigs(SInt32 figures) : fSaved(SString::fFloatingPointSigFigs)
    {
        SString::fFloatingPointSigFigs = figures;
    }
    ~StTwistSigFigs() { SString::fFloatingPointSigFigs = fSaved; }
    // A copy would write the saved figure count back a second time, possibly while another
    // object's setting is in force.
    StTwistSigFigs(const StTwistSigFigs&) = delete;
    StTwistSigFigs& operator=(const StTwistSigFigs&) = delete;

private:
    SInt32 fSaved;
};

}  // namespace

// Runs the series dialog for the edited cell and writes the result into it and the visible
// siblings after it. Each pass of the loop reads the panes, rebuilds the series, updates the table
// and preview, then waits for a message; any message other than cancel or accept leads to another
// pass.
void TwistWidget::CreateFieldSeries()
{
    if (gUsageTracker != nullptr) gUsageTracker->AddUsage(kUsageFieldSeries, 1.0f);
    if (!IsEditing()) return;
    TwistListNode* edited = NodeAtRow(fCurEditRow);
    if (edited == nullptr) return;
    SInt32 visible = 0;
    for (TwistListNode* n = edited; n != nullptr; n = n->Next(0))
        if (n->IsVisible()) ++visible;

    TwistFieldSeriesSettings& settings = FieldSeriesSettings();
    GenericPreferences* prefs = PrefObj(fWorkspace != nullptr ? fWorkspace->WorkspacePreferences() : nullptr);
    // Stays in force until the method returns, so the table, the preview and the final write all
    // format numbers alike. EditRepTranslate finds its rows by comparing that text.
    StTwistSigFigs figures(prefs != nullptr ? prefs->GetSigFigs() : SString::fFloatingPointSigFigs);
    LCommander* super = fWorkspace != nullptr ? static_cast<LCommander*>(fWorkspace) : static_cast<LCommander*>(this);
    FStDialogEditor dialog(kFieldSeriesDialog, super);
    LWindow* d = dialog.GetDialog();
    LPane* mult = TwistRequiredPane(d, 'Mult', "mult");
    LPane* incr = TwistRequiredPane(d, 'Incr', "incr");
    LPane* strt = TwistRequiredPane(d, 'Strt', "strt");
    LPane* rptu = TwistRequiredPane(d, 'RptU', "rptu");
    LPane* rptc = TwistRequiredPane(d, 'RptC', "rptc");
    LPane* nval = TwistRequiredPane(d, 'NVal', "nval");
    auto* table = dynamic_cast<EditRowTableView*>(TwistRequiredPane(d, 'CTab', "pRepTable"));
    if (table == nullptr) AssertionFailed("pRepTable", __FILE__, __LINE__);
    LPane* summary = TwistRequiredPane(d, 'Totl', "summary");
    LPane* example = TwistRequiredPane(d, 'CurV', "example");

    TwistSetPaneText(mult, TwistNumberText(settings.multiplier));
    TwistSetPaneText(incr, TwistNumberText(settings.increment));
    TwistSetPaneText(strt, TwistNumberText(settings.first));
    TwistSetPaneText(rptu, settings.repeatUnit < 1 ? std::string() : std::to_string(settings.repeatUnit));
    TwistSetPaneText(rptc, std::to_string(settings.replication));
    // Offers the stored number of values, capped by the visible nodes from the edited one on;
    // without a stored number it offers them all.
    const SInt32 offered = settings.nValues < 1 ? visible : std::min(visible, settings.nValues);
    TwistSetPaneText(nval, std::to_string(offered));
    table->SetColWidth(0, 60);
    table->SetTableTextTraits(100);
    table->SetGrid(1, 1, kGray5);
    table->AddListener(this);

    SInt32 repeatUnit = 0, count = offered;
    std::vector<float> series;
    for (;;) {
        settings.multiplier = static_cast<float>(std::strtod(TwistPaneText(mult).c_str(), nullptr));
        settings.increment = static_cast<float>(std::strtod(TwistPaneText(incr).c_str(), nullptr));
        settings.first = static_cast<float>(std::strtod(TwistPaneText(strt).c_str(), nullptr));
        repeatUnit = static_cast<SInt32>(std::strtol(TwistPaneText(rptu).c_str(), nullptr, 10));
        settings.replication = std::max<SInt32>(1, static_cast<SInt32>(std::strtol(TwistPaneText(rptc).c_str(), nullptr, 10)));
        // Blank or non-numeric text reads as 0 and is raised to 1; a large number is cut to the
        // visible nodes.
        count = std::clamp<SInt32>(static_cast<SInt32>(std::strtol(TwistPaneText(nval).c_str(), nullptr, 10)), 1,
                                   std::max<SInt32>(1, visible));
        // A blank repeat unit means no restart. visible + 1 achieves that, since the index in the
        // series stays below it.
        MakeFieldSeries(settings, repeatUnit < 1 ? visible + 1 : repeatUnit, count, series);

        // The table lists "(Any Value)" and the distinct values in order.
        std::vector<std::string> distinct;
        for (float v : series) {
            const std::string text = TwistNumberText(v);
            // Values are compared as shown, so two floats that round to the same text share one
            // table row.
            if (std::find(distinct.begin(), distinct.end(), text) == distinct.end()) distinct.push_back(text);
        }
        const SInt32 wanted = static_cast<SInt32>(distinct.size()) + 1;
        for (SInt32 r = 0; r < std::max(wanted, table->GetNRows()); ++r) {
            SStringArray& cells = *(*table)[r];
            cells.ExpandTo(2);
            cells[0]->Assign(r == 0 ? "(Any Value)" : r < wanted ? distinct[static_cast<size_t>(r - 1)].c_str() : "");
        }
        // Rows beyond the present values have lost their number above, but a row that still holds
        // replacement text is kept. Trimming stops at the first such row from the end, so typed
        // text is not lost when the series gets shorter for a moment.
        while (table->GetNRows() > wanted) {
            const SStringArray* last = table->GetRow(table->GetNRows() - 1);
            const bool empty = last == nullptr || last->GetCount() < 2 ||
                               ((*last)[0]->Length() == 0 && (*last)[1]->Length() == 0);
            if (!empty) break;
            table->DeleteRow(static_cast<UInt32>(table->GetNRows() - 1));
        }
        std::string shown;
        for (size_t i = 0; i < series.size(); ++i) {
            SString text;
            // The preview uses the same translation as ApplyFieldSeriesFrom, so it shows the texts
            // that will be stored.
            EditRepTranslate(series[i], *table, text);
            if (i > 0) shown += ", ";
            shown.append(text.Data(), static_cast<size_t>(text.Length()));
        }
        TwistSetPaneText(example, shown);
        TwistSetPaneText(summary, series.empty() ? std::string() : TwistNumberText(series.back()));
        table->Refresh();

        MessageT message = msg_Nothing;
        while ((message = dialog.DoDialog()) == msg_Nothing) {
        }
        // Cancelling leaves the cell's edit open, because FinishEditing has not run yet.
        if (message == 'Cncl') return;
        if (message == 'Okay' || message == 1) break;
    }
    FinishEditingKeepingRow(edited);
    // An untouched offer is not stored. With nValues at 0 and 8 visible nodes, accepting 8 leaves
    // it at 0, so a later list of 12 is offered 12 rather than 8.
    if (count != offered) settings.nValues = count;
    settings.repeatUnit = repeatUnit;
    // The table is a pane of the dialog, so this must run while the dialog object is still in
    // scope.
    ApplyFieldSeriesFrom(edited, series, *table);
}

// Closes the edit while keeping fCurEditColumn, which SetCurEditValue needs for the series values
// that follow. The row itself is reset by FinishEditing.
void TwistWidget::FinishEditingKeepingRow(TwistListNode*)
{
    const SVColumn column = fCurEditColumn;
    FinishEditing();
    fCurEditColumn = column;
}

void TwistWidget::ApplyFieldSeriesFrom(TwistListNode* edited, const std::vector<float>& series,
                                       const SStringTable& table)
{
    size_t next = 0;
    // Ends at whichever runs out first, the siblings or the series. Hidden siblings use up no
    // value, which matches the way CreateFieldSeries counts the visible ones.
    for (TwistListNode* n = edited; n != nullptr && next < series.size(); n = n->Next(0)) {
        if (!n->IsVisible()) continue;
        SString text;
        EditRepTranslate(series[next++], table, text);
        SetCurEditValue(n, text);
    }
    Refresh();
}

void TwistWidget::ApplyFieldSeries(const std::vector<float>& series, const SStringTable& table)
{
    if (!IsEditing()) return;
    // Looked up before the edit closes, since the row number is gone afterwards. If no node is
    // found, nothing is written and the pane is just redrawn.
    TwistListNode* edited = NodeAtRow(fCurEditRow);
    FinishEditingKeepingRow(edited);
    ApplyFieldSeriesFrom(edited, series, table);
}
