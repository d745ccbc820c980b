// OK and Update of the statistic table window: the lists and the style
// panes go into the table; rows and columns that survive keep their sizes.
#include "Source/UI/LayoutEditor/StatTables/FLEStatTableInfo.h"

#include "Platform/Framework/LArray.h"
#include "Platform/PowerPlant/LEditField.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/ObjectDrawing/ObDrawInfoDialog.h"
#include "SClass/PanesAndViews/SPopUpPalette.h"
#include "SClass/Utilities/SClassUtils.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Documents/LayoutEditor/FLayout/FLEItemStatTable.h"
#include "Source/UI/LayoutEditor/StatTables/FLEStatListView.h"
#include "Source/Documents/LayoutEditor/StatTables/FLEStatTable.h"
#include "Source/Documents/LayoutEditor/StatTables/FLEStatTableSizes.h"
#include "Source/UI/LayoutEditor/StatTables/SNodeListView.h"
#include "Source/Documents/LayoutEditor/StatTables/StatTableListCells.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Analysis/QYML/QYML.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Analysis/Workspace/Nodes/FStatNode.h"
#include "Source/Data/Parameters/StatisticTypes.h"

#include <optional>
#include <vector>

namespace {

// Cell positions in a row of the column list, counted from 0; ApplyToTable reads the cells by
// these numbers, so they must follow the list's own column order.
enum : SInt32 { kApplyKind = 0, kApplyCommand = 1, kApplySubset = 2, kApplyTitle = 3 };
// Size entry meaning that no height or width is fixed; it is also the answer for an index that has
// no entry.
constexpr SInt32 kApplyAutomatic = -1;

// Callers count from 0 while LArray counts from 1, hence the + 1. A null list, a negative index or
// one past the end gives kApplyAutomatic.
SInt32 StatApplySizeAt(const LArray* list, SInt32 index)
{
    SInt32 value = kApplyAutomatic;
    if (list == nullptr || index < 0 || !list->FetchItemAt(ArrayIndexT(index + 1), &value))
        return kApplyAutomatic;
    return value;
}

// Only overwrites an existing entry and never lengthens the list, so StatApplyResetSizes must
// first have given the list its new length.
void StatApplySetSize(LArray* list, SInt32 index, SInt32 value)
{
    if (list != nullptr && index >= 0 && index < SInt32(list->GetCount()))
        list->SetItemAt(ArrayIndexT(index + 1), &value);
}

void StatApplyResetSizes(LArray* list, SInt32 count)
{
    if (list == nullptr)
        return;
    // Items count from 1, so removing everything after 0 empties the list.
    list->RemoveAllItemsAfter(0);
    const SInt32 automatic = kApplyAutomatic;
    for (SInt32 i = 0; i < count; ++i)
        list->AddItem(&automatic, sizeof automatic);
}

// A missing field keeps the old margin, which makes the margin difference passed to
// FreezeDimensions 0.
SInt32 StatApplyNumber(LEditField* field, SInt32 fallback) { return field != nullptr ? field->GetValue() : fallback; }

// The kind word's index among the four QYML words; 0 (text) for none.
UInt8 StatApplyPieceType(const SString& word)
{
    // The index itself becomes the piece type, so the order of QYMLNames has to match the
    // kStatTable values.
    for (SInt32 i = 0; i < 4; ++i)
        if (word.IsEqualCaseless(SString(QYMLNames[i])))
            return UInt8(i);
    return kStatTableText;
}

}  // namespace

// Works in a fixed order: remember the old sizes with the rows and columns they belong to, read
// the style panes, rebuild rows and columns from the two lists, then give sizes back to those that
// match. Statistic nodes and FreezeDimensions come last because they work on the rebuilt table.
void FLEStatTableInfo::ApplyToTable()
{
    if (fTable == nullptr || cols == nullptr || rws == nullptr)
        return;
    FLEStatTable& table = *fTable;
    FLEStatTable::Style& style = table.GetStyle();

    // The old sizes pair with the old rows by the table's header row as it
    // is now: without titles, height 0 is the first data row's.
    LArray* widths = nullptr;
    LArray* heights = nullptr;
    // Both lists are used again after the table is cleared, so ClearRowsAndColumns must leave the
    // list objects themselves in place. Either may be null.
    StatTableSizeLists(table, widths, heights);
    const bool hadHeader = table.HeaderTitles().GetCount() > 0;
    // Stays unset when there was no header height to carry over, which differs from a stored
    // automatic height.
    std::optional<SInt32> oldHeaderHeight;
    if (hadHeader && heights != nullptr && heights->GetCount() > 0)
        oldHeaderHeight = StatApplySizeAt(heights, 0);
    std::vector<FLEStatTableRowSize> oldRows;
    for (SInt32 i = 0, n = table.CountRows(); i < n; ++i) {
        // With a header, height 0 belongs to the titles: data row 2 then reads entry 3, and
        // without a header entry 2.
        const SInt32 entry = i + (hadHeader ? 1 : 0);
        if (heights == nullptr || entry >= SInt32(heights->GetCount()))
            break;
        FLEStatTableRowSize record;
        // The record keeps what the later comparison needs, since the table's rows are cleared
        // before the new ones are matched.
        record = *table.RowAt(i);
        record.height = StatApplySizeAt(heights, entry);
        oldRows.push_back(record);
    }
    std::vector<FLEStatTableColumnSize> oldColumns;
    // Widths have no extra entry for a header, so column j pairs directly with width j.
    for (SInt32 j = 0, n = table.CountColumns(); j < n; ++j) {
        if (widths == nullptr || j >= SInt32(widths->GetCount()))
            break;
        FLEStatTableColumnSize record;
        record = *table.ColumnAt(j);
        record.width = StatApplySizeAt(widths, j);
        oldColumns.push_back(record);
    }

    style.firstRowHeader = StatControlValueOf(firstRowIsHeader) != 0 ? 1 : 0;
    style.firstColHeader = StatControlValueOf(firstColIsHeader) != 0 ? 1 : 0;
    style.tableText = PreferenceOrFactory(nullptr, LE_TextboxTraits).LE_TextboxTraits;
    ExtractFontSpecs(this, style.tableText, 'TbF0');
    // The header text starts as a copy of the finished table text, so this must follow the 'TbF0'
    // panes and precede the 'HdF0' ones.
    style.headerText = style.tableText;
    ExtractFontSpecs(this, style.headerText, 'HdF0');
    if (tableFillColor != nullptr)
        style.stFillColor = tableFillColor->GetColor();
    if (tableOuterColor != nullptr)
        style.outerBorderColor = tableOuterColor->GetColor();
    if (gridColor != nullptr)
        style.stGridColor = gridColor->GetColor();
    if (headerBorderColor != nullptr)
        style.headerBorderColor = headerBorderColor->GetColor();
    if (headerFillColor != nullptr)
        style.headerFillColor = headerFillColor->GetColor();
    if (tableOuterWidth != nullptr)
        style.tableBorderWidth = PopupToWidth(tableOuterWidth->GetValue());
    if (gridWidth != nullptr)
        style.tableGridWidth = PopupToWidth(gridWidth->GetValue());
    if (headerWidth != nullptr)
        style.headerBorderWidth = PopupToWidth(headerWidth->GetValue());
    // Menu items count from 1 and the style from 0, so the first item is stored as 0.
    if (cellHorizontalJustification != nullptr)
        style.horizontalJustification = SInt8(cellHorizontalJustification->GetValue() - 1);
    if (cellVerticalJustification != nullptr)
        style.verticalJustification = SInt8(cellVerticalJustification->GetValue() - 1);
    // Kept before being overwritten, because the end of the method needs the change in each
    // margin.
    const SInt16 oldHMargin = style.horizontalMargin;
    const SInt16 oldVMargin = style.verticalMargin;
    style.horizontalMargin = SInt16(StatApplyNumber(hMargin, oldHMargin));
    style.verticalMargin = SInt16(StatApplyNumber(vMargin, oldVMargin));

    table.ClearRowsAndColumns();
    // The row list shows this word for a whole sample, while the table's rows store an empty path
    // for it.
    const SString ungated(kText_UngatedName);
    for (SInt32 j = 0, n = rws->GetNRows(); j < n; ++j) {
        auto* row = new FLEStatTableRow;
        row->path = StatListCell(*rws, j, rws->pathColumn);
        if (row->path.IsEqual(ungated))
            row->path = SString();
        // Italics in the row list are what marks a control row here.
        row->control = rws->IsItalicized(j);
        // Text that is no valid ID leaves a default ID; the row is still added.
        SString idText = StatListCell(*rws, j, rws->sampleColumn);
        if (!row->sample.ConvertFromString(idText))
            row->sample = SampleIDT{};
        table.AppendRow(row);
    }
    SStringArray& titles = table.HeaderTitles();
    for (SInt32 j = 0, n = cols->GetNRows(); j < n; ++j) {
        auto* column = new FLEStatTableColumn;
        column->pieceType = StatApplyPieceType(StatListCell(*cols, j, kApplyKind));
        column->command = StatListCell(*cols, j, kApplyCommand);
        column->path = StatListCell(*cols, j, kApplySubset);
        table.AppendColumn(column);
        SString title = StatListCell(*cols, j, kApplyTitle);
        // A blank title is built from the command and subset: "Median" on "Live" becomes
        // "Median\Live", and the replacement below turns that into two lines. Backslashes in a
        // typed title become line breaks too.
        if (title.IsEmpty()) {
            title = column->command;
            // Rows of samples list every column on "Ungated": only a real
            // population goes into the title, or each OK would add it again.
            if (!column->path.IsEmpty() && !column->path.IsEqual(ungated)) {
                title.Append("\\");
                title.Append(column->path);
            }
        }
        title.Replace('\\', '\r');
        *titles[j] = title;
    }
    // The mark lasts only while the first title still equals fFirstTitle; without titles an empty
    // string is compared.
    if (style.createdByTableEditor && !(titles.GetCount() > 0 ? *titles[0] : SString()).IsEqual(fFirstTitle))
        style.createdByTableEditor = 0;

    // Asked again because the rebuild may have changed it. If titles are new, the first data row's
    // height moves from entry 0 to entry 1.
    const bool hasHeader = titles.GetCount() > 0;
    const SInt32 headerRows = hasHeader ? 1 : 0;
    StatApplyResetSizes(heights, table.CountRows() + headerRows);
    StatApplyResetSizes(widths, table.CountColumns());
    // Leaves all sizes automatic for this one time, then clears the control so that the next
    // Update keeps sizes again.
    if (resize != nullptr && resize->GetValue() != 0) {
        resize->SetValue(0);
    } else {
        if (hasHeader && oldHeaderHeight)
            StatApplySetSize(heights, 0, *oldHeaderHeight);
        // Rows are matched by equality, not position. Old heights A 20 and B 30 with the new order
        // B, C, A give 30, -1, 20. Among equal old rows the first one's height wins.
        for (SInt32 r = 0, n = table.CountRows(); r < n; ++r) {
            FLEStatTableRowSize record;
            record = *table.RowAt(r);
            for (const FLEStatTableRowSize& old : oldRows)
                if (old == record) {
                    StatApplySetSize(heights, r + headerRows, old.height);
                    break;
                }
        }
        for (SInt32 c = 0, n = table.CountColumns(); c < n; ++c) {
            FLEStatTableColumnSize record;
            record = *table.ColumnAt(c);
            for (const FLEStatTableColumnSize& old : oldColumns)
                if (old == record) {
                    StatApplySetSize(widths, c, old.width);
                    break;
                }
        }
    }

    // The gates choice exists only on FLEItemStatTable, so a gate table of another class is
    // reported instead.
    if (fGateTable) {
        auto* itemTable = dynamic_cast<FLEItemStatTable*>(fTable);
        if (itemTable == nullptr) {
            AssertionFailed("table", __FILE__, __LINE__);
        } else {
            itemTable->SetShowLayerGates(StatControlValueOf(allLayerGates) != 0);
            itemTable->Recreate();
        }
    }

    // Static, so the choice outlives this window.
    lastSavedSubsetsValue = StatControlValueOf(addSubsets);
    if (lastSavedSubsetsValue != 0)
        MakeStatisticNodes();

    // A wider horizontal margin widens the columns, a taller vertical one heightens the rows.
    table.FreezeDimensions(style.verticalMargin - oldVMargin, style.horizontalMargin - oldHMargin, true);
}

// Pairs each row with each statistic column. It reads the table and not the lists, so it must run
// after the rebuild; pairs whose sample or population cannot be found are skipped.
void FLEStatTableInfo::MakeStatisticNodes()
{
    if (fTable == nullptr || fWorkspace == nullptr)
        return;
    for (SInt32 r = 0, rows = fTable->CountRows(); r < rows; ++r) {
        const FLEStatTableRow* row = fTable->RowAt(r);
        FSample* sample = fWorkspace->FindSampleByID(row->sample);
        FSampleNode* root = sample != nullptr ? sample->GetNode() : nullptr;
        if (root == nullptr)
            continue;
        for (SInt32 c = 0, columns = fTable->CountColumns(); c < columns; ++c) {
            const FLEStatTableColumn* column = fTable->ColumnAt(c);
            if (column->pieceType != kStatTableStatistic)
                continue;
            // An empty row path leaves the column's path alone, counted from the sample's root.
            SString path(row->path);
            path.Append(column->path);
            FPopulationNode* population = nullptr;
            if (!root->HasPopulation(path, population) || population == nullptr)
                continue;
            EStatType kind{};
            SString name, parameter;
            SInt32 percentile = 0;
            StatQYMLDeconstruction(column->command, kind, name, parameter, percentile);
            SString stain;
            // A parameter the sample lacks leaves the stain empty, and the node is still made.
            if (GParameter* parm = sample->FindParmByName(parameter, false))
                parm->GetStain(stain);
            // Keeps repeated Updates, or two columns with the same statistic, from adding a second
            // node.
            if (population->HasStatNode(kind, parameter, percentile) != nullptr)
                continue;
            FWorkspace* workspace = population->GetWorkspace();
            // One level deeper than its population, under which it is inserted below.
            auto* stat = new FStatNode(name, population->GetIndent() + 1, kind, parameter, stain, percentile, workspace);
            if (workspace != nullptr)
                stat->SetVisible(workspace->IsShowingStats());
            population->InsertChild(stat, true);
            population->ScheduleRecalculate(true);
        }
    }
}
