/*
 * Keeps a statistics table on a layout page as a list of row records and a list of column records,
 * and turns each pair of row and column into one cell of the render table. Adding or deleting
 * records changes only the lists; FillStatTable rebuilds the cells from them, puts the old sizes
 * back and ends in FormatStatTable, which applies fStyle. FreezeDimensions measures the result and
 * fits the object's bounds to it. The batch methods rewrite the samples held in the row records.
 * One pointer shared by all tables tracks which of them has its dialog open.
 */
#include "Source/Documents/LayoutEditor/StatTables/FLEStatTable.h"

#include "Platform/Framework/LArray.h"
#include "Platform/Framework/LException.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/QuickDraw/Fonts.h"
#include "Platform/QuickDraw/QDTextBox.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/ObjectDrawing/ObDrawFoundry.h"
#include "SClass/ObjectDrawing/ObDrawView.h"
#include "SClass/ObjectDrawing/ObTextBox.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Documents/LayoutEditor/LayoutHosts.h"
#include "Source/Analysis/QYML/QYML.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Documents/Workspace/FWorkspace.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

namespace {

constexpr RGBColor kStatTableHeaderGrey{0xDDDD, 0xDDDD, 0xDDDD};
// Stands for "no gate" in row and column paths: StatTableCellPath leaves it out of the path it
// builds.
const char* const kStatTableUngated = "Ungated";
const char* const kStatTableSubsetTitle = "Subset";
// Text size below which no row is drawn smaller, on top of the margins.
constexpr SInt32 kStatTableMinColumnWidth = 12;

// Null when the view yields no layout page, so users of the workspace have to test for it.
FWorkspace* StatTableWorkspaceOf(ObDrawView* view)
{
    LayoutPageHost* layout = LayoutPageOf(view);
    return layout != nullptr ? layout->GetWorkspace() : nullptr;
}

// The one table whose dialog is open.
FLEStatTable*& StatTableEditing()
{
    // Set by StartEditing once a dialog exists, and cleared by StopEditing and EditorClosing, but
    // only by the table it points to.
    static FLEStatTable* editing = nullptr;
    return editing;
}

// A row's path followed by a column's subset path ("Ungated" is none).
SString StatTableCellPath(const FLEStatTableRow& row, const FLEStatTableColumn& column)
{
    // Row "A" with column "B" gives "A/B"; an "Ungated" row with column "B" gives "B"; two
    // "Ungated" parts give an empty path. A slash already at the end of the row path or the start
    // of the column path is not doubled.
    SString path;
    if (!row.path.IsEqual(SString(kStatTableUngated)))
        path = row.path;
    if (!column.path.IsEqual(SString(kStatTableUngated)) && !column.path.IsEmpty()) {
        // Population paths join their names with "/".
        if (!path.IsEmpty() && !path.EndsWith("/") && !column.path.StartsWith("/"))
            path.Append('/');
        path.Append(column.path);
    }
    return path;
}

// Any value other than 1 or 2, negative ones included, falls back to flush left.
SInt16 StatTableJustificationOf(SInt8 horizontal)
{
    if (horizontal == 1)
        return teCenter;
    if (horizontal == 2)
        return teFlushRight;
    return teFlushLeft;
}

// Answers one attribute for GetAttribute. The value must point to an initialised object of exactly
// type T, since it is read for the comparison before it is overwritten, even when compare is
// false.
template <class T>
SInt16 StatTableAnswer(T mine, void* value, bool compare)
{
    T* p = static_cast<T*>(value);
    bool same = false;
    if constexpr (std::is_same_v<T, SString>)
        same = p->IsEqual(mine);
    else
        same = *p == mine;
    // 2 reports a difference from the value passed in, 1 covers everything else. With compare set,
    // an incoming 12 against an own 10 answers 2 and leaves 10 in the caller's variable.
    const SInt16 answer = (compare && !same) ? 2 : 1;
    *p = mine;
    return answer;
}

// Stands in where there is no user interface. CreateDialog answers null, which makes StartEditing
// return before it records an editor or shows anything.
class HeadlessStatTableDialogs : public IStatTableDialogs {
public:
    FLEStatTableInfo* CreateDialog(FLEStatTable*, FWorkspace*) override { return nullptr; }
    void ShowAndSelect(FLEStatTableInfo*) override {}
    void CloseDialog(FLEStatTableInfo*) override {}
    void SetGateTable(FLEStatTableInfo*) override {}
};

}  // namespace

template <>
IStatTableDialogs& ServiceSlot<IStatTableDialogs>::Default()
{
    // A function static outlives the call, so a reference to it can be handed out.
    static HeadlessStatTableDialogs headless;
    return headless;
}

// ---- construction ----------------------------------------------------------------------------

FLEStatTable::FLEStatTable(GenericPreferences* prefs, ObDrawView* view)
    : ObDraw(view, kObStatTableType), FStatTable(prefs, StatTableWorkspaceOf(view))
{
    // InitTable comes first in each constructor: it creates the row and column lists and resets
    // fStyle, so records or styles set earlier would have nowhere to go or be lost.
    InitTable(prefs);
    FWorkspace* workspace = StatTableWorkspaceOf(view);
    // A new table opens its dialog at once, but only when the workspace has a sample to show
    // statistics for.
    if (workspace != nullptr && workspace->FirstSampleNode() != nullptr)
        DoInfoDlog(0);
}

// Takes over the records in rows and columns: the pointers move into this table's own lists and
// the caller's lists are emptied, so that each record has one owner.
FLEStatTable::FLEStatTable(GenericPreferences* prefs, ObDrawView* view, LArray& rows, LArray& columns,
                           const SStringArray& titles, Point topLeft)
    : ObDraw(view, kObStatTableType), FStatTable(prefs, StatTableWorkspaceOf(view))
{
    InitTable(prefs);
    for (SInt32 i = 0, n = SInt32(rows.GetCount()); i < n; ++i)
        AppendRow(StatTableRowAt(rows, i));
    for (SInt32 i = 0, n = SInt32(columns.GetCount()); i < n; ++i)
        AppendColumn(StatTableColumnAt(columns, i));
    rows.RemoveAllItemsAfter(0);
    columns.RemoveAllItemsAfter(0);
    fHeaderTitles = titles;
    fStyle.headerFillColor = kStatTableHeaderGrey;
    fStyle.rowsAreSamples = 1;
    fStyle.createdByTableEditor = 1;
    // An empty rectangle at topLeft is enough, because FreezeDimensions keeps the top left corner
    // and adds the measured size to it.
    SetBounds(Rect{topLeft.v, topLeft.h, topLeft.v, topLeft.h});
    FreezeDimensions(0, 0, true);
}

// The try block also covers the base class initialisers, so a read error in the ObDraw part is
// translated like one in ReadSelf. The base part is read from the stream first and the table's own
// data after it.
FLEStatTable::FLEStatTable(GenericPreferences* prefs, SHandleStream& stream, ObDrawView* view) try
    : ObDraw(stream), FStatTable(prefs, StatTableWorkspaceOf(view)) {
    InitTable(prefs);
    ObDraw::SetDrawView(view);
    ReadSelf(stream);
} catch (const LException& e) {
    ThrowLayoutDependentReadError(e);
}

void ThrowLayoutDependentReadError(const LException& e)
{
    // Only the plain read error is turned into bad stream data; other error codes go on to the
    // caller. Neither path returns.
    if (e.GetErrorCode() == readErr)
        Throw_(err_BadStreamData);
    throw e;
}

// Rows and columns are copied record by record, not by pointer, because each table deletes its own
// records in its destructor.
FLEStatTable::FLEStatTable(GenericPreferences* prefs, const FLEStatTable& other)
    : ObDraw(other), FStatTable(prefs, other)
{
    InitTable(prefs);
    FLEStatTable::SetDrawView(other.GetDrawView());
    fHeaderTitles = other.fHeaderTitles;
    for (SInt32 i = 0, n = other.CountRows(); i < n; ++i)
        AppendRow(new FLEStatTableRow(*other.RowAt(i)));
    for (SInt32 i = 0, n = other.CountColumns(); i < n; ++i)
        AppendColumn(new FLEStatTableColumn(*other.ColumnAt(i)));
    // The style has to be copied after InitTable, which resets it, and before the fill, which
    // formats the cells from it.
    fStyle = other.fStyle;
    FillStatTable(false);
    auto& source = const_cast<FLEStatTable&>(other);
    // Sizes are copied last because filling rebuilds the render table. The cast is needed only
    // because the size accessors are not const.
    SetSizeLists(source.RowHeights(), source.ColumnWidths());
}

FLEStatTable::~FLEStatTable()
{
    // The dialog is closed while the table is still whole. The records go before the lists, since
    // a list holds only pointers and deleting it would not free them.
    StopEditing();
    if (fRows != nullptr && fColumns != nullptr)
        DisposeStatTableLists(*fRows, *fColumns);
    delete fRows;
    delete fColumns;
}

void FLEStatTable::InitTable(GenericPreferences* prefs)
{
    SetPrefsSource(prefs);
    if (fRows == nullptr)
        fRows = new LArray(sizeof(FLEStatTableRow*));
    // Like the row list, this one stores pointers, so its item size is that of a pointer, not of a
    // record.
    if (fColumns == nullptr)
        fColumns = new LArray(sizeof(FLEStatTableColumn*));
    fStyle = Style{};
    const TextTraitsRecord traits = ObTextBox::DefaultTextTraits(prefs);
    fStyle.tableText = traits;
    fStyle.headerText = traits;
    fUseStaticTable = 0;
    fAllowPlaceholder = 1;
    SetLineColor(RGBColor{0, 0, 0});
    LineStyleT line = GetLineStyle();
    // The object's own line gets no thickness; the visible outer border comes from
    // fStyle.tableBorderWidth through the render table.
    line.width = 0;
    line.height = 0;
    SetLineStyle(line);
}

// ---- records ------------------------------------------------------------------------------------

SInt32 FLEStatTable::CountRows() const { return SInt32(fRows->GetCount()); }
SInt32 FLEStatTable::CountColumns() const { return SInt32(fColumns->GetCount()); }
FLEStatTableRow* FLEStatTable::RowAt(SInt32 index) const { return StatTableRowAt(*fRows, index); }
FLEStatTableColumn* FLEStatTable::ColumnAt(SInt32 index) const { return StatTableColumnAt(*fColumns, index); }
void FLEStatTable::AppendRow(FLEStatTableRow* row) { AppendStatTableRow(*fRows, row); }
void FLEStatTable::AppendColumn(FLEStatTableColumn* column) { AppendStatTableColumn(*fColumns, column); }

void FLEStatTable::InsertColumn(SInt32 index, FLEStatTableColumn* column)
{
    // An index outside the list is pulled to the nearer end. LArray counts from 1, hence the added
    // one: with 3 columns, index 7 becomes 3 and the column goes in at list position 4, after the
    // last.
    index = std::clamp<SInt32>(index, 0, CountColumns());
    fColumns->InsertItemsAt(1, index + 1, &column, sizeof column);
}

void FLEStatTable::DeleteAllRows()
{
    // The records are freed before the list forgets their pointers. Columns and header titles
    // stay, and the drawn cells change only at the next fill.
    for (SInt32 i = 0, n = CountRows(); i < n; ++i)
        delete RowAt(i);
    fRows->RemoveAllItemsAfter(0);
}

void FLEStatTable::ClearRowsAndColumns()
{
    // The titles have to go too: any title left would still count as a rendered row in
    // RenderedRowCount.
    fHeaderTitles.Clear();
    DisposeStatTableLists(*fRows, *fColumns);
}

// The header titles take one row of their own above the records, so 3 row records with titles make
// 4 rendered rows.
SInt32 FLEStatTable::RenderedRowCount() const { return (fHeaderTitles.GetCount() > 0 ? 1 : 0) + CountRows(); }

// Gives the render table's own list, not a copy: FreezeDimensions writes its sizes through this
// reference, and FillStatTable has to copy the values out before it empties the table.
SwappableSInt32Array& FLEStatTable::RowHeights()
{
    LArray* widths = nullptr;
    LArray* heights = nullptr;
    fRenderTable.GetTableDimensions(widths, heights, false);
    return *static_cast<SwappableSInt32Array*>(heights);
}

SwappableSInt32Array& FLEStatTable::ColumnWidths()
{
    LArray* widths = nullptr;
    LArray* heights = nullptr;
    fRenderTable.GetTableDimensions(widths, heights, false);
    return *static_cast<SwappableSInt32Array*>(widths);
}

void FLEStatTable::SetSizeLists(const LArray& heights, const LArray& widths)
{
    // LArray items count from 1 and table rows from 0, so item 1 sets row 0. The columns below
    // follow the same shift.
    for (UInt32 i = 1; i <= heights.GetCount(); ++i) {
        SInt32 v = 0;
        heights.FetchItemAt(ArrayIndexT(i), &v);
        fRenderTable.SetRowHeight(SInt32(i) - 1, v);
    }
    for (UInt32 i = 1; i <= widths.GetCount(); ++i) {
        SInt32 v = 0;
        widths.FetchItemAt(ArrayIndexT(i), &v);
        fRenderTable.SetColWidth(SInt32(i) - 1, v);
    }
}

// ---- filling ------------------------------------------------------------------------------------

void FLEStatTable::FillStatTable(bool force)
{
    // Emptying the cells empties the render table, sizes included.
    SwappableSInt32Array heights, widths;
    // The values are copied one by one into local lists, since the lists behind these references
    // are emptied with the cells.
    for (auto [from, to] : {std::pair{&RowHeights(), &heights}, std::pair{&ColumnWidths(), &widths}})
        for (UInt32 i = 1; i <= from->GetCount(); ++i) {
            SInt32 v = 0;
            from->FetchItemAt(ArrayIndexT(i), &v);
            to->AddItem(&v, sizeof v);
        }

    const SInt32 rows = RenderedRowCount();
    const SInt32 columns = CountColumns();
    CreateEmptySize(rows, columns);

    SInt32 modelRow = 0;
    if (fHeaderTitles.GetCount() > 0) {
        // Surplus titles are dropped: 5 titles over 3 columns fill 3 header cells. With fewer
        // titles than columns the remaining header cells get no text.
        const SInt32 n = std::min<SInt32>(fHeaderTitles.GetCount(), columns);
        for (SInt32 i = 0; i < n; ++i) {
            SString title = *fHeaderTitles[i];
            // This title is a property key, so readers get a plain word in its place.
            if (title.IsEqual(SString(QYMLNodeProperty_IndentedName)))
                title = kStatTableSubsetTitle;
            // A header cell is plain text, tied to no sample and no population path.
            SampleIDT none{};
            AssignTo(0, i, kQYMLTextPiece, none, SString(), title, force);
        }
        // From here the rendered row runs one ahead of the record index: record 0 fills rendered
        // row 1.
        modelRow = 1;
    }

    LayoutPageHost* layout = LayoutPageOf(fView);
    for (SInt32 r = 0, n = CountRows(); r < n; ++r, ++modelRow) {
        const FLEStatTableRow& row = *RowAt(r);
        // A working copy: a sample found for the batch iteration replaces it for this cell and the
        // later cells of the row, while the record keeps its own sample.
        SampleIDT sample = row.sample;
        for (SInt32 c = 0; c < columns; ++c) {
            const FLEStatTableColumn& column = *ColumnAt(c);
            SString path = StatTableCellPath(row, column);
            // Static text is looked up by rendered row, header included, so both tables must
            // number their rows alike. A missing cell becomes an empty text.
            if (fUseStaticTable) {
                const SString* text = fStaticTable.GetCell(modelRow, c);
                SampleIDT id = row.sample;
                AssignTo(modelRow, c, kQYMLTextPiece, id, path, text != nullptr ? *text : SString(), force);
                continue;
            }
            // Piece types above the last known one are capped before the cast, so the result stays
            // within the range of the enumeration.
            const auto type = QYMLPieceType(std::min<UInt8>(column.pieceType, kQYMLPropertyPiece));
            if (layout != nullptr && type != kQYMLTextPiece) {
                // In a batch layout the view answers the current iteration's sample.
                SString command, name(column.command);
                QYML::ConstructCommand(command, type, row.sample, path, name, row.control);
                SampleIDT found{};
                layout->GetSampleFor(type, command, found);
                // A zero ID means the view named no sample; the current one is then kept.
                if (found.sampleID != 0)
                    sample = found;
            }
            AssignTo(modelRow, c, type, sample, path, column.command, force);
        }
    }

    fRenderTable.ExpandTo(rows, columns);
    // Empty on a first fill, when there is nothing to restore. Sizes return by position, so after
    // a column is inserted they belong to the place in the table, not to the column that had them.
    if (heights.GetCount() > 0)
        SetSizeLists(heights, widths);
    FormatStatTable();
}

// Carries fStyle over to the render table, from the general to the particular: settings for the
// whole table, then the first row and column, then the corner cell and the indented columns.
void FLEStatTable::FormatStatTable()
{
    const SInt16 hMargin = fStyle.horizontalMargin;
    const SInt16 vMargin = fStyle.verticalMargin;
    // The order is top, left, bottom, right, with one extra unit on top. A vertical margin of 2
    // and a horizontal one of 4 give 3, 4, 2, 4.
    STCF_4ValueF margins{{float(vMargin + 1), float(hMargin), float(vMargin), float(hMargin)}};
    fRenderTable.SetTableTextMargins(margins);

    // horizontalJustification is the source here: the justification of both text styles is derived
    // from it again at each formatting.
    const SInt16 justification = StatTableJustificationOf(fStyle.horizontalJustification);
    fStyle.tableText.justification = justification;
    fStyle.headerText.justification = justification;

    fRenderTable.SetTableTextTraits(fStyle.tableText);
    // A damaged file may hold a negative width: the renderer would measure
    // the table smaller than nothing.
    fRenderTable.SetTableOuterBorderWidth(float(std::max<SInt16>(fStyle.tableBorderWidth, 0)));
    fRenderTable.SetTableOuterBorderColor(fStyle.outerBorderColor);
    fRenderTable.SetTableBackgroundColor(fStyle.stFillColor);
    fRenderTable.SetTableBorderColor(fStyle.stGridColor);
    fRenderTable.SetTableBorderPenWidth(float(fStyle.tableGridWidth));
    fRenderTable.SetTableJustificationHorizontal(fStyle.horizontalJustification);
    fRenderTable.SetTableJustificationVertical(fStyle.verticalJustification);
    // The least row height is the text size plus both vertical margins and the extra top unit:
    // size 12 with margin 2 gives 12 + 2 + 1 + 2 = 17.
    fRenderTable.SetMinimumSizes(fStyle.tableText.size + vMargin + 1 + vMargin, kStatTableMinColumnWidth);

    const SInt32 rows = fRenderTable.GetNRows();
    const SInt32 columns = CountColumns();
    // Everything below addresses row 0 or column 0, which an empty table does not have.
    if (rows == 0 || columns == 0)
        return;
    // Clears the formats of an earlier pass, so that a header which has been switched off loses
    // its look.
    fRenderTable.SetRowFormatDefault(0);
    fRenderTable.SetColFormatDefault(0);
    if (fStyle.firstRowHeader) {
        // Only the bottom side, between header and body, gets the header border width; the other
        // three are passed as -1. For the header column below it is the right side.
        STCF_4ValueF widths{{-1, -1, float(fStyle.headerBorderWidth), -1}};
        fRenderTable.SetRowBorderPenWidth(0, widths);
        fRenderTable.SetRowBorderColor(0, SStringTableRender::kSideBottom, &fStyle.headerBorderColor);
        fRenderTable.SetRowTextTraits(0, &fStyle.headerText);
        fRenderTable.SetRowBackgroundColor(0, &fStyle.headerFillColor);
    }
    if (fStyle.firstColHeader) {
        STCF_4ValueF widths{{-1, -1, -1, float(fStyle.headerBorderWidth)}};
        fRenderTable.SetColBorderPenWidth(0, widths);
        fRenderTable.SetColBorderColor(0, SStringTableRender::kSideRight, &fStyle.headerBorderColor);
        fRenderTable.SetColTextTraits(0, &fStyle.headerText);
        fRenderTable.SetColBackgroundColor(0, &fStyle.headerFillColor);
    }
    if (fStyle.createdByTableEditor) {
        TextTraitsRecord corner;
        // Read after the header formats are set, so the corner keeps the font and colour it has by
        // then and only gains italics and right justification.
        fRenderTable.GetTraitsForCell(0, 0, corner);
        corner.style |= italic;
        corner.justification = teFlushRight;
        fRenderTable.SetCellTextTraits(0, 0, &corner);
    }
    TextTraitsRecord indented = fStyle.tableText;
    // Names in this column show their depth by indentation, which reads properly only from a
    // common left edge, whatever justification the table uses.
    indented.justification = teFlushLeft;
    for (SInt32 c = 0; c < columns; ++c) {
        const FLEStatTableColumn& column = *ColumnAt(c);
        if (column.pieceType == kStatTableProperty && column.command.IsEqual(SString(QYMLNodeProperty_IndentedName)))
            fRenderTable.SetColTextTraits(c, &indented);
    }
}

// Measures the table, turns the measured sizes into fixed ones, enlarged by the deltas, then
// measures again so that the bounds match the fixed sizes. Pass refill as false when the cells
// already hold text that a refill would replace.
void FLEStatTable::FreezeDimensions(SInt32 rowDelta, SInt32 columnDelta, bool refill)
{
    if (refill)
        FillStatTable(true);
    Rect size{};
    fRenderTable.PrepareForRendering(&size);
    auto fix = [](SwappableSInt32Array& list, SInt32 delta) {
        for (UInt32 i = 1; i <= list.GetCount(); ++i) {
            SInt32 v = 0;
            list.FetchItemAt(ArrayIndexT(i), &v);
            // -1 marks an entry without a size and stays as it is; complementing it would fix the
            // row or column at 0.
            if (v == -1)
                continue;
            // Values below -1 hold a size in complemented form: -81 becomes 80, and with a delta
            // of 5 ends as 85. A size that is already positive only gets the delta.
            if (v < -1)
                v = ~v;
            // Deltas only enlarge; zero or a negative delta leaves the size alone.
            if (delta > 0)
                v += delta;
            list.SetItemAt(ArrayIndexT(i), &v, sizeof v);
        }
    };
    fix(RowHeights(), rowDelta);
    fix(ColumnWidths(), columnDelta);
    fRenderTable.PrepareForRendering(&size);
    const Rect b = GetBounds();
    SetBounds(Rect{b.top, b.left, SInt16(b.top + size.bottom), SInt16(b.left + size.right)});
}

void FLEStatTable::UseStaticTable(const SStringTable& table)
{
    fUseStaticTable = 1;
    fStaticTable = table;
    // Starts at row 1, so the header row keeps its titles. The text is written straight into
    // existing cells, so the table must already have been filled with at least as many rows and
    // columns.
    for (SInt32 r = 1, n = table.GetNRows(); r < n; ++r)
        if (const SStringArray* row = table.GetRow(r))
            for (SInt32 c = 0, m = row->GetCount(); c < m; ++c)
                if (const SString* text = table.GetCell(r, c))
                    *(*fRenderTable[r])[c] = *text;
    // Drops the fixed width of the first column, so that it is measured anew for the new text.
    fRenderTable.SetColWidth(0, -1);
    FreezeDimensions(0, 0, false);
}

void FLEStatTable::BecomeLive()
{
    // The static text stays in the cells until the next FillStatTable evaluates the columns again.
    fUseStaticTable = 0;
    fStaticTable = SStringTable();
}

void FLEStatTable::RefreshTable() { Refresh(); }

// ---- model and listeners -------------------------------------------------------------------------

void FLEStatTable::ListenToMessage(MessageT message, void* parameter)
{
    // Both base classes act on messages, so each has to be given the message.
    ObDrawContainer::ListenToMessage(message, parameter);
    FQYMLTable::ListenToMessage(message, parameter);
}

void FLEStatTable::DeleteExec() { TaskExecutor::DeleteExec(); }

void FLEStatTable::RequestCancel() { TaskExecutor::RequestCancel(); }

void FLEStatTable::ListenerMaintenance(Boolean on)
{
    // The cells are brought up to date before listening starts, as changes made while it was off
    // were not reported.
    if (on)
        FillStatTable(true);
    // The table is a listener through two bases, each switched separately; the inner casts choose
    // which one is meant.
    for (LListener* part : {static_cast<LListener*>(static_cast<ObDrawContainer*>(this)),
                            static_cast<LListener*>(static_cast<FQYMLTable*>(this))}) {
        if (on)
            part->StartListening();
        else
            part->StopListening();
    }
}

bool FLEStatTable::InvalidateText(FAnalysisNode* node)
{
    // Only a null node, meaning no particular one, causes a refill. For a given node nothing is
    // done and the answer is false.
    if (node != nullptr)
        return false;
    FillStatTable(true);
    return true;
}

void FLEStatTable::SetDrawView(ObDrawView* view)
{
    ObDraw::SetDrawView(view);
    // Without a layout page the table keeps the workspace it had.
    if (LayoutPageHost* layout = LayoutPageOf(view))
        fWorkspace = layout->GetWorkspace();
}

// ---- info dialog -----------------------------------------------------------------------------------

void FLEStatTable::StartEditing()
{
    IStatTableDialogs& dialogs = StatTableDialogService::Get();
    // A table whose dialog is already open skips creation and just has it brought forward.
    if (fInfoDialog == nullptr) {
        // Only one statistic table dialog at a time.
        FLEStatTable*& editing = StatTableEditing();
        if (editing != nullptr && editing != this)
            editing->StopEditing();
        FWorkspace* workspace = StatTableWorkspaceOf(fView);
        fInfoDialog = dialogs.CreateDialog(this, workspace);
        // The shared pointer is set only after this test, so it never names a table without a
        // dialog. Another table's dialog has been closed by then in either case.
        if (fInfoDialog == nullptr)
            return;
        editing = this;
    }
    dialogs.ShowAndSelect(fInfoDialog);
}

void FLEStatTable::StopEditing()
{
    if (fInfoDialog == nullptr)
        return;
    FLEStatTableInfo* dialog = fInfoDialog;
    // The pointers are cleared before the dialog is closed: should closing it call back into
    // StopEditing, that call finds no dialog and returns.
    fInfoDialog = nullptr;
    if (StatTableEditing() == this)
        StatTableEditing() = nullptr;
    StatTableDialogService::Get().CloseDialog(dialog);
}

// Handles a dialog that is closing by itself: the table only forgets it and does not call
// CloseDialog. A table left with nothing to show is then taken off the page.
void FLEStatTable::EditorClosing()
{
    fInfoDialog = nullptr;
    if (StatTableEditing() == this)
        StatTableEditing() = nullptr;
    // A table without columns never stays. One with 2 columns and no rows stays only if
    // KeepsWithoutRows says so.
    if (CountColumns() > 0 && (CountRows() > 0 || KeepsWithoutRows()))
        return;
    if (ObDrawView* view = GetDrawView()) {
        // The view lets go of the table before DeleteExec, which has to come last because the
        // object may not be used after it.
        view->RemoveDrawObject(this);
        DeleteExec();
    }
}

SInt32 FLEStatTable::DoInfoDlog(SInt32)
{
    StartEditing();
    // The answer is 1 even when no dialog could be created.
    return 1;
}

SInt32 FLEStatTable::DoDoubleClick(Point) { return DoInfoDlog(0); }
void FLEStatTable::MagnificationChanged() { StopEditing(); }

void FLEStatTable::EnableInfoPanes(LWindow* window)
{
    ObDraw::EnableInfoPanes(window);
    // Not every window has this pane, so a missing one is passed over.
    if (window != nullptr)
        if (LPane* frame = window->FindPaneByID('TSty'))
            frame->Enable();
}

void FLEStatTable::CopyAdditionalInformationToScrap()
{
    // Tabs part the cells and returns the rows, a text form that spreadsheets paste as a grid.
    fRenderTable.PutOnClipboard(SString("\t"), SString("\r"));
}

// ---- batch samples -----------------------------------------------------------------------------------

bool FLEStatTable::RecordBatchSampleID()
{
    // Stores in each row the place of its sample in the current group, counted from 1: the third
    // sample gets batchID 3. The answer is false if a sample that still exists is not in the
    // group, or if there is no group; rows whose sample is gone do not affect it.
    FWorkspace* workspace = GetWorkspace();
    FGroup* group = workspace != nullptr ? workspace->GetCurrentGroup() : nullptr;
    bool all = true;
    for (SInt32 r = 0, n = CountRows(); r < n; ++r) {
        FLEStatTableRow& row = *RowAt(r);
        FSample* sample = workspace != nullptr ? workspace->FindSampleByID(row.sample) : nullptr;
        if (sample == nullptr)
            continue;   // a deleted sample keeps what it had
        const SInt32 index = group != nullptr ? group->GetIndexOf(sample) : 0;
        if (index <= 0) {
            row.sample.batchID = 0;
            all = false;
        } else {
            row.sample.batchID = UInt32(index);
        }
    }
    return all;
}

void FLEStatTable::RemapSampleIDs(SampleIDTArray& oldIDs, SampleIDTArray& newIDs)
{
    // The arrays are matched by index; entries beyond the shorter one are ignored.
    const SInt32 n = std::min<SInt32>(oldIDs.GetCount(), newIDs.GetCount());
    for (SInt32 r = 0, rows = CountRows(); r < rows; ++r) {
        FLEStatTableRow& row = *RowAt(r);
        for (SInt32 i = 0; i < n; ++i)
            if (row.sample.sampleID == oldIDs[i].sampleID) {
                row.sample = newIDs[i];
                // Stopping at the first match keeps a row from being mapped twice: with 1 to 2 and
                // 2 to 3, a row with 1 has to end as 2, not 3.
                break;
            }
    }
}

// Finds a new sample for each row, first by asking the layout editor and, if that gives none, by a
// vote of the columns through the page. A row for which both fail keeps its sample. The cells are
// refilled once, after all rows are settled.
bool FLEStatTable::ReplaceSample()
{
    FWorkspace* workspace = GetWorkspace();
    LayoutEditorHost* editor = WorkspaceLayoutEditor(workspace);
    LayoutPageHost* layout = LayoutPageOf(fView);
    for (SInt32 r = 0, n = CountRows(); r < n; ++r) {
        FLEStatTableRow& row = *RowAt(r);
        if (editor != nullptr) {
            SStringArray values;
            SampleArray samples;
            SString path(row.path);
            editor->GetBatchSamples(row.sample, row.control, path, values, samples, 1);
            // Only the first sample counts, and only with an ID other than zero; otherwise the row
            // goes on to the vote.
            if (samples.GetCount() > 0 && samples[0] != nullptr && samples[0]->GetSampleID().sampleID != 0) {
                row.sample = samples[0]->GetSampleID();
                continue;
            }
        }
        if (layout == nullptr)
            continue;
        // The columns vote: the sample named most often (first named on a tie).
        std::vector<std::pair<FSample*, SInt32>> votes;
        for (SInt32 c = 0, m = CountColumns(); c < m; ++c) {
            const FLEStatTableColumn& column = *ColumnAt(c);
            if (column.pieceType == kStatTableText)
                continue;   // plain text names no sample
            const auto type = QYMLPieceType(std::min<UInt8>(column.pieceType, kQYMLPropertyPiece));
            SString path = StatTableCellPath(row, column);
            SString command, name(column.command);
            QYML::ConstructCommand(command, type, row.sample, path, name, row.control);
            SampleArray samples;
            layout->GetSamplesFor(type, command, samples);
            // One column may name several samples, and each of them gets a vote.
            for (SInt32 i = 0; i < samples.GetCount(); ++i) {
                FSample* s = samples[i];
                if (s == nullptr)
                    continue;
                // A plain search in a vector keeps the samples in the order they were first named,
                // which the tie rule depends on.
                auto it = std::find_if(votes.begin(), votes.end(), [s](const auto& v) { return v.first == s; });
                if (it == votes.end())
                    votes.emplace_back(s, 1);
                else
                    ++it->second;
            }
        }
        const std::pair<FSample*, SInt32>* best = nullptr;
        // The strict comparison leaves the earlier entry in place on a tie: A and B with 2 votes
        // each give A, while 1 against 2 gives B.
        for (const auto& v : votes)
            if (best == nullptr || v.second > best->second)
                best = &v;
        if (best != nullptr)
            row.sample = best->first->GetSampleID();
    }
    FillStatTable(true);
    return true;
}

// ---- geometry and attributes ------------------------------------------------------------------------

void FLEStatTable::SetVertices(Point* points, SInt32 n)
{
    if (points == nullptr || n < 2)
        return;
    Rect r;
    // The first two points are opposite corners in any order, as Pt2Rect sorts them. Further
    // points are ignored.
    Pt2Rect(points[0], points[1], &r);
    SetBounds(r);
}

void FLEStatTable::AdjustForGrid() { fRenderTable.PrepareForRendering(nullptr); }

// Answers 0 for a null value or an unknown attribute, otherwise 1 or 2 from StatTableAnswer. The
// caller's variable must have the type given in the matching case, which is also what SetAttribute
// reads.
SInt16 FLEStatTable::GetAttribute(ObAttribute attribute, void* value, bool compare)
{
    if (value == nullptr)
        return 0;
    // The cells' text style answers for the font: it is what SetAttribute changes.
    TextTraitsRecord& text = fStyle.tableText;
    switch (SInt32(attribute)) {
    case kObAttrLineWidth: return StatTableAnswer<UInt8>(UInt8(fStyle.tableBorderWidth), value, compare);
    case kObAttrLineColor: return StatTableAnswer<RGBColor>(fStyle.outerBorderColor, value, compare);
    case kObAttrFillColor: return StatTableAnswer<RGBColor>(fStyle.stFillColor, value, compare);
    case kObAttrFontName: {
        // fontName is a Pascal string: its first byte is the length and the text follows.
        const SString mine(reinterpret_cast<const char*>(text.fontName + 1), text.fontName[0]);
        return StatTableAnswer<SString>(mine, value, compare);
    }
    case kObAttrTextSize: return StatTableAnswer<SInt16>(text.size, value, compare);
    case kObAttrTextStyle: return StatTableAnswer<SInt16>(text.style, value, compare);
    case kObAttrJustification: return StatTableAnswer<SInt16>(text.justification, value, compare);
    case kObAttrTextColor: return StatTableAnswer<RGBColor>(text.color, value, compare);
    case kStatTableAttrFirstRowHeader: return StatTableAnswer<UInt8>(fStyle.firstRowHeader, value, compare);
    case kStatTableAttrFirstColHeader: return StatTableAnswer<UInt8>(fStyle.firstColHeader, value, compare);
    case kStatTableAttrHorizJustification:
        return StatTableAnswer<SInt8>(fStyle.horizontalJustification, value, compare);
    case kStatTableAttrVertJustification:
        return StatTableAnswer<SInt8>(fStyle.verticalJustification, value, compare);
    default: return 0;
    }
}

bool FLEStatTable::SetAttribute(ObAttribute attribute, void* value)
{
    if (value == nullptr)
        return false;
    TextTraitsRecord& text = fStyle.tableText;
    // Just the first byte of the value, used only by the cases whose attribute is one byte wide.
    const UInt8 byte = *static_cast<UInt8*>(value);
    switch (SInt32(attribute)) {
    case kObAttrLineWidth: fStyle.tableBorderWidth = byte; break;
    case kObAttrLineColor: fStyle.outerBorderColor = *static_cast<RGBColor*>(value); break;
    case kObAttrFillColor: fStyle.stFillColor = *static_cast<RGBColor*>(value); break;
    case kObAttrFontName: {
        const SString& name = *static_cast<SString*>(value);
        // The length has to fit in one byte, so a name of 300 characters is cut to its first 255.
        const SInt32 n = std::min<SInt32>(name.Length(), 255);
        text.fontName[0] = UInt8(n);
        std::memcpy(text.fontName + 1, name.Data(), size_t(n));
        // Looks up the font number for the new name, so that name and number do not drift apart.
        GetFNum(text.fontName, &text.fontNumber);
        break;
    }
    case kObAttrTextSize: text.size = *static_cast<SInt16*>(value); break;
    case kObAttrTextStyle: text.style = *static_cast<SInt16*>(value); break;
    case kObAttrJustification: text.justification = *static_cast<SInt16*>(value); break;
    case kObAttrTextColor: text.color = *static_cast<RGBColor*>(value); break;
    case kStatTableAttrFirstRowHeader: fStyle.firstRowHeader = byte; break;
    case kStatTableAttrFirstColHeader: fStyle.firstColHeader = byte; break;
    case kStatTableAttrHorizJustification: fStyle.horizontalJustification = SInt8(byte); break;
    case kStatTableAttrVertJustification: fStyle.verticalJustification = SInt8(byte); break;
    default: return false;
    }
    // Reached only for a known attribute. The refill also reformats the table, which is how the
    // new style gets to the cells.
    FillStatTable(true);
    return true;
}

