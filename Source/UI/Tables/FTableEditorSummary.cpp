// The summary statistics dialog of a table definition (layout 4217), the
// group dialog it opens (layout 4218), and the texts its list shows for the
// groups of a summary row.
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LStdControl.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "SClass/Dialogs/FStDialogEditor.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/PanesAndViews/RowTableView.h"
#include "SClass/PanesAndViews/SCaption.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SXMLElement.h"
#include "SClass/Utilities/SFieldUtilities.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/UI/Tables/FTableColumnDialogs.h"
#include "Source/UI/Tables/FTableColumnListBox.h"
#include "Source/UI/Tables/FTableEditor.h"
#include "Source/UI/Workspace/WorkspaceAccess.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr const char* kSummarySource = "Source/Analysis/Tables/FTableEditor";
// Joins the groups of one row in both the titles cell and the definitions cell. Piece i of one
// cell belongs to piece i of the other, so the two texts must list the groups in the same order.
constexpr const char* kSummarySeparator = "; ";

// Cells of a row of the summary list.
enum : SInt32 { kSummaryTypeCell = 0, kSummaryTitleCell = 1, kSummaryGroupTitlesCell = 2, kSummaryGroupsCell = 3 };
// The fourth cell holds the groups as XML text. SummarySetWidths gives it no width, so the row
// carries its definitions without showing them.
constexpr SInt32 kSummaryCells = 4;
constexpr SInt32 kSummaryWideCell = 146;
constexpr SInt32 kSummaryTitlesWidth = 200;
constexpr ResIDT kSummaryTextTraits = 138;
constexpr SInt32 kSummaryRowHeight = 14;

// Items of the statistic pop-up: 1 the title, 2 ... 11 one-column summaries,
// 12 and 13 the two-group tests.
const char* const kSummaryStatItems[] = {"Mean", "StdDev", "CV", "Median", "Percentile", "Min",
                                         "Max", "Range", "IQR", "Count", "TTest", "WilcoxonRank"};
// Pop-up items count from 1 and item 1 is the title, so item n stands for kSummaryStatItems[n -
// 2]: item 6 is entry 4, "Percentile", and items 12 and 13 are entries 10 and 11, the tests. A
// change to the table must move these three constants with it.
constexpr SInt32 kSummaryPercentileItem = 6;
constexpr SInt32 kSummaryFirstTestItem = 12;
constexpr SInt32 kSummaryLastItem = 13;

// Also the most constraints that a group shows and gets back from the group dialog. The layout
// needs one column menu, one comparator menu and one value field for each row.
constexpr SInt32 kSummaryConstraintRows = 4;

template <class T>
T* SummaryPane(LWindow* dialog, PaneIDT id, const char* role)
{
    return TableDialogPane<T>(dialog, id, role, kSummarySource);
}

// The pieces of a text between separators; an empty text is one empty
// piece. With groupsOnly a separator counts only before the next group's
// tag: a constraint's value may itself hold "; ", never an unescaped "<".
std::vector<SString> SummarySplit(const SString& text, bool groupsOnly = false)
{
    std::vector<SString> pieces;
    const SInt32 width = SInt32(std::char_traits<char>::length(kSummarySeparator));
    // The start of the current piece and the place to search from are kept apart: a separator that
    // does not count moves only the search on, so its text stays inside the piece.
    SInt32 start = 0;
    SInt32 from = 0;
    for (;;) {
        SInt32 at = text.Find(kSummarySeparator, from);
        // In `<G V="a; b"/>; <G/>` the first "; " is followed by "b" and is passed over, while the
        // second is followed by "<" and ends the piece. A separator at the very end of the text
        // has nothing after it and is kept as text.
        if (at >= 0 && groupsOnly && (at + width >= text.Length() || text.Data()[at + width] != '<')) {
            from = at + width;
            continue;
        }
        SString piece;
        // The length -1 takes the rest of the text once no separator is left. That last piece is
        // pushed even when it is empty, so the result holds at least one piece; SummaryStatDialog
        // relies on this.
        text.Substring(piece, start, at < 0 ? -1 : at - start);
        pieces.push_back(piece);
        if (at < 0) return pieces;
        start = from = at + width;
    }
}

// Undoes SummarySplit: "A" and "B" give "A; B". Empty pieces keep their separators, so two empty
// titles give "; " and split into two again; no pieces at all give an empty text.
SString SummaryJoin(const std::vector<SString>& pieces)
{
    SString out;
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) out.Append(kSummarySeparator);
        out.Append(pieces[i]);
    }
    return out;
}

// Looks at the whole type cell, without regard to case, since the type may come from stored text.
// The two names must stay those of the last two entries in kSummaryStatItems.
bool SummaryIsTwoGroupTest(const SString& type)
{
    return type.IsEqualCaseless(SString("TTest")) || type.IsEqualCaseless(SString("WilcoxonRank"));
}

// Hands back a copy, and an empty text where the list has no such cell, so callers need no null
// test and can go on to change the list.
SString SummaryCell(EditRowTableView* list, SInt32 row, SInt32 column)
{
    const SString* cell = list->GetCell(row, column);
    return cell != nullptr ? *cell : SString();
}

// Writes to the row's own string array and leaves the redraw to the caller. A row that does not
// exist is ignored; one with too few cells is lengthened first, because the assignment needs the
// cell to be there.
void SummarySetCell(EditRowTableView* list, SInt32 row, SInt32 column, const SString& text)
{
    SStringArray* cells = list->GetRow(row);
    if (cells == nullptr) return;
    if (cells->GetCount() <= column) cells->ExpandTo(column + 1);
    (*cells)[column]->Assign(text);
}

// A new last row of the four cells.
void SummaryAppendRow(EditRowTableView* list, const SString& type, const SString& title, const SString& titles,
                      const SString& definitions)
{
    // The count before the expansion is the index of the row that the expansion adds.
    const SInt32 row = list->GetNRows();
    list->ExpandTo(row + 1, kSummaryCells);
    SummarySetCell(list, row, kSummaryTypeCell, type);
    SummarySetCell(list, row, kSummaryTitleCell, title);
    SummarySetCell(list, row, kSummaryGroupTitlesCell, titles);
    SummarySetCell(list, row, kSummaryGroupsCell, definitions);
}

// The type cell: "Percentile: value" for percentiles, else the type.
SString SummaryTypeCell(SXMLElement* statistic)
{
    // The Done branch of SummaryStatDialog takes this text apart again at ": ", so "Percentile"
    // with the value 25 becomes "Percentile: 25" here and two attributes there. Both places must
    // keep the same form.
    SString type;
    statistic->GetAttributeValue(XMLAttr_TE_SS_StatType, type);
    if (type.IsEqualCaseless(SString("Percentile"))) {
        SString value;
        statistic->GetAttributeValue(XMLAttr_TE_SS_StatValue, value);
        type.Append(": ").Append(value);
    }
    return type;
}

void SummarySetWidths(EditRowTableView* list)
{
    list->SetColWidth(kSummaryTypeCell, kSummaryWideCell);
    list->SetColWidth(kSummaryTitleCell, kSummaryWideCell);
    list->SetColWidth(kSummaryGroupTitlesCell, kSummaryTitlesWidth);
    list->SetColWidth(kSummaryGroupsCell, 0);
}

// The group button acts on a selection of rows that agree on being
// two-group tests or not.
bool SummaryGroupsEditable(EditRowTableView* list)
{
    // Without a selection there is nothing to define, so the answer is false. Otherwise the first
    // selected row sets the standard that the other selected rows are compared with.
    SInt32 row = -1;
    if (!list->GetNextSelected(0, row)) return false;
    const bool firstIsTest = SummaryIsTwoGroupTest(SummaryCell(list, row, kSummaryTypeCell));
    for (SInt32 r = 0; r < list->GetNRows(); ++r)
        if (list->GetRowSelected(r) && SummaryIsTwoGroupTest(SummaryCell(list, r, kSummaryTypeCell)) != firstIsTest)
            return false;
    return true;
}

// The titles the groups of a definition cell show, one per group.
std::vector<SString> SummaryGroupTitles(const SString& definitionCell)
{
    // A blank or unreadable piece still gets a title, numbered by its place: an unnamed second
    // group becomes "Group #2". The result therefore has as many titles as SummarySplit has
    // pieces, which the dialog needs to pair them by index.
    std::vector<SString> titles;
    for (SString& piece : SummarySplit(definitionCell, true)) {
        SXMLElement group;
        SString name;
        if (!piece.IsBlank() && group.StreamFrom(piece)) group.GetAttributeValue(XMLAttr_TE_SS_GroupName, name);
        if (name.IsBlank()) {
            name.Assign("Group #");
            name.Append(SInt32(titles.size() + 1));
        }
        titles.push_back(name);
    }
    return titles;
}

// The summary dialog hears the list and its controls; it queues only what
// it answers, so that selection and layout news of the list, and the
// pop-up's return to its first item, cost no turn of the dialog.
class SummaryDialogHandler : public FStDialogEditor {
public:
    using FStDialogEditor::FStDialogEditor;
    void ListenToMessage(MessageT message, void* param) override
    {
        // A message that the loop in SummaryStatDialog is to answer must be listed here as well,
        // or it is dropped before DoDialog can return it.
        switch (message) {
        case 'Stat':
            if (param != nullptr && *static_cast<SInt32*>(param) <= 1) return;
            [[fallthrough]];
        case 'Cncl':
        case 'Done':
        case 'Grup':
        case msg_ERTVCellChanged:
        case msg_RTVDoubleClickCell:
            FStDialogEditor::ListenToMessage(message, param);
            return;
        default:
            return;
        }
    }
};

}  // namespace

// Builds the two group cells of a summary row in one pass, which keeps titles and definitions in
// the same order. Both outputs are cleared first, so a null statistic gives two empty cells.
void FTableEditor::ConvertGroupInfoToString(SXMLElement* statistic, SString& titles, SString& definitions)
{
    definitions.Clear();
    titles.Clear();
    if (statistic == nullptr) return;
    SInt32 number = 0;
    for (SInt32 i = 0; i < statistic->GetElementCount(); ++i) {
        SXMLElement* group = statistic->GetElementAt(i);
        // Elements that are not groups are passed over before the number goes up, so "Group #2"
        // means the second group and not the second child element.
        if (group == nullptr || !group->GetName().IsEqual(SString(XMLElem_TE_SS_Group))) continue;
        ++number;
        if (number > 1) {
            definitions.Append(kSummarySeparator);
            titles.Append(kSummarySeparator);
        }
        SString text;
        group->StreamTo(text);
        definitions.Append(text);
        SString name;
        group->GetAttributeValue(XMLAttr_TE_SS_GroupName, name);
        if (name.IsBlank()) {
            name.Assign("Group #");
            name.Append(number);
        }
        titles.Append(name);
    }
    // Done once over the joined text, so that no carriage return from the streamed XML stays in
    // the definitions cell.
    definitions.Replace('\r', '\t');
}

// The way back from a definitions cell: each readable piece becomes a child element of the
// statistic. Blank definitions add no groups, which is the normal case for one-column summaries.
void FTableEditor::ConvertGroupInfoToXML(SString& definitions, SXMLElement* statistic)
{
    if (statistic == nullptr || definitions.IsBlank()) return;
    for (SString& piece : SummarySplit(definitions, true)) {
        if (piece.IsBlank()) continue;
        // The element belongs to the unique_ptr until it has been read. A piece that cannot be
        // read is deleted and skipped; a good one passes to the statistic with release().
        auto group = std::make_unique<SXMLElement>();
        if (!group->StreamFrom(piece)) continue;
        // The name is set whatever tag the piece had, because ConvertGroupInfoToString finds
        // groups by this name when the dialog opens again.
        group->SetName(SString(XMLElem_TE_SS_Group));
        statistic->AddElement(group.release());
    }
}

// Runs the dialog for one group, where index counts from 0 and count serves the heading. Apply
// rewrites group and title and returns true. Cancel, or a table without columns, returns false and
// leaves both as they were, so callers can stop a series of groups without undoing anything.
bool FTableEditor::DefineSubgroup(SInt32 index, SInt32 count, SString& group, SString& title)
{
    // The titles of the selected table's columns, as the groups name them
    // (the summary dialog stored the edited record first).
    std::unique_ptr<SXMLElement> table;
    // Without a selected table the pointer stays null, the title list stays empty and the method
    // returns before it opens a dialog.
    if (const SInt32 selected = FirstSelectedRow(); selected >= 0) table.reset(GetRecordAsXML(selected, true, false));
    SStringArray titles;
    if (table != nullptr) {
        TSArray<SXMLElement*> columns;
        GetPointersToColumns(table.get(), columns);
        for (SInt32 i = 0; i < columns.GetCount(); ++i) {
            SString columnTitle;
            bool named = false;
            GetColumnName(columns[i], columnTitle, named);
            titles.InsertItemAt(titles.GetCount(), columnTitle);
        }
    }
    // A constraint names a column by its title, so with no titles there would be nothing to
    // choose.
    if (titles.GetCount() == 0) return false;

    StDialogHandler handler(kTableSummaryGroupDialogLayout, this);
    LWindow* dialog = handler.GetDialog();
    auto* nameField = SummaryPane<LEditField>(dialog, 'GNam', "nameField");
    LPane* caption = SummaryPane<SCaption>(dialog, 'GrID', "groupID");
    SPopupMenu* columnMenus[kSummaryConstraintRows];
    SPopupMenu* comparatorMenus[kSummaryConstraintRows];
    LEditField* valueFields[kSummaryConstraintRows];
    // Adding k changes the last character of the pane ID: the column menus are 'VTp1' to 'VTp4',
    // the value fields 'VL11' to 'VL14'.
    for (SInt32 k = 0; k < kSummaryConstraintRows; ++k) {
        columnMenus[k] = SummaryPane<SPopupMenu>(dialog, 'VTp1' + k, "colNames[i]");
        comparatorMenus[k] = SummaryPane<SPopupMenu>(dialog, 'VCm1' + k, "comparators[i]");
        valueFields[k] = SummaryPane<LEditField>(dialog, 'VL11' + k, "values[i]");
        // The first item stays and marks an unused row. The titles follow it, so title t is item t
        // + 2; the filling code below counts on that offset.
        columnMenus[k]->RemoveAllItemsAfter(1);
        for (SInt32 t = 0; t < titles.GetCount(); ++t) columnMenus[k]->Append(*titles[t]);
        columnMenus[k]->SetValue(1);
    }

    // The default goes into a copy, so a cancelled dialog does not leave "Group 1" behind in the
    // caller's empty title.
    SString shownTitle(title);
    if (shownTitle.IsBlank()) {
        shownTitle.Assign("Group ");
        shownTitle.Append(SInt32(index + 1));
    }
    nameField->SetText(StdOfSString(shownTitle));
    SString heading("Define group ");
    heading.Append(SInt32(index + 1)).Append(" of ").Append(count);
    SetTableDialogCaption(caption, heading);

    // The constraints whose column still exists fill the rows in order.
    if (!group.IsBlank()) {
        SXMLElement element;
        SString text(group);
        element.StreamFrom(text);
        // Counts the rows in use and not the constraints read, so a constraint whose column is
        // gone leaves no gap between the rows.
        SInt32 filled = 0;
        for (SInt32 i = 0; i < element.GetElementCount() && filled < kSummaryConstraintRows; ++i) {
            SXMLElement* constraint = element.GetElementAt(i);
            if (constraint == nullptr || !constraint->GetName().IsEqual(SString(XMLElem_TE_Gr_Constraint))) continue;
            SString columnName, comparator, value;
            constraint->GetAttributeValue(XMLAttr_TE_GC_ColumnName, columnName);
            constraint->GetAttributeValue(XMLAttr_TE_GC_Comparator, comparator);
            constraint->GetAttributeValue(XMLAttr_TE_GC_Value, value);
            // Column titles must match exactly, case included, and the first match wins when two
            // columns share a title.
            SInt32 titleIndex = -1;
            for (SInt32 t = 0; t < titles.GetCount() && titleIndex < 0; ++t)
                if (titles[t]->IsEqual(columnName)) titleIndex = t;
            if (titleIndex < 0) continue;
            // A comparator that is not in the table falls back to the first one, so the constraint
            // still fills a row.
            SInt32 comparatorIndex = 0;
            for (SInt32 c = 0; c < kTableGroupComparatorCount; ++c)
                if (comparator.IsEqualCaseless(SString(XMLValue_TE_GC_Comparators[c]))) comparatorIndex = c;
            columnMenus[filled]->SetValue(titleIndex + 2);
            comparatorMenus[filled]->SetValue(comparatorIndex + 2);
            valueFields[filled]->SetText(StdOfSString(value));
            ++filled;
        }
    }

    dialog->Show();
    // Just 'Canc' and 'Appl' end the loop; other messages start another turn. The summary dialog
    // uses 'Cncl' for its own cancel.
    for (;;) {
        const MessageT message = handler.DoDialog();
        if (message == 'Canc') return false;
        if (message == 'Appl') break;
    }
    title = SStringOfStd(nameField->GetText());
    // The group is built anew from the panes, so nothing of the old definition carries over except
    // what the rows took from it.
    SXMLElement element(SString(XMLElem_TE_SS_Group), 0);
    element.AddAttribute(XMLAttr_TE_SS_GroupName, title);
    for (SInt32 k = 0; k < kSummaryConstraintRows; ++k) {
        const SInt32 columnItem = columnMenus[k]->GetValue();
        const SInt32 comparatorItem = comparatorMenus[k]->GetValue();
        // A row counts when both menus are past their first item. The upper bound keeps
        // comparatorItem - 2 inside the comparator table: the last valid item, the count plus 1,
        // gives the last entry.
        if (columnItem <= 1 || comparatorItem <= 1 || comparatorItem > kTableGroupComparatorCount + 1) continue;
        SString columnName;
        columnMenus[k]->GetStringValue(columnName);
        auto* constraint = new SXMLElement(SString(XMLElem_TE_Gr_Constraint), 0);
        constraint->AddAttribute(XMLAttr_TE_GC_ColumnName, columnName);
        constraint->AddAttribute(XMLAttr_TE_GC_Comparator, SString(XMLValue_TE_GC_Comparators[comparatorItem - 2]));
        constraint->AddAttribute(XMLAttr_TE_GC_Value, SStringOfStd(valueFields[k]->GetText()));
        // The group element takes over the constraint here, so it is not deleted in this method.
        element.AddElement(constraint);
    }
    element.StreamTo(group);
    return true;
}

// Edits the summary statistics of the selected table. The stored XML is turned into list rows, the
// loop changes those rows, and Done turns them back into XML for SetSummaryStats. The rows are the
// working copy, so Cancel leaves the stored table's statistics as they were.
void FTableEditor::SummaryStatDialog()
{
    // Stores pending edits first: the summary text below and the column titles in DefineSubgroup
    // are both read from the stored record, not from the editor window.
    UpdateRecord(false);
    SString iterator, discriminator, groupName, summaryText;
    GetAdditionalTableInformation(iterator, discriminator, groupName, summaryText);
    // A table without statistics starts with the default set if the preference asks for it, else
    // with an empty list. The defaults reach the table when Done is pressed.
    if (summaryText.IsBlank()) {
        GenericPreferences* prefs = WorkspacePrefsOf(fWorkspace);
        if (PreferenceOrFactory(prefs, TE_ShowSummaryStatistics).TE_ShowSummaryStatistics)
            summaryText.Assign(kTableDefaultSummaryText);
    }
    SXMLElement summary;
    if (!summaryText.IsBlank()) summary.StreamFrom(summaryText);

    SummaryDialogHandler handler(kTableSummaryDialogLayout, this);
    // Declares the size of the record that comes with a double click. The loop goes by the
    // selected rows and does not read the cell itself.
    handler.DeclareParam(msg_RTVDoubleClickCell, FStDialogEditor::kParamRecord, sizeof(RTVCell));
    LWindow* dialog = handler.GetDialog();
    auto* percentileField = SummaryPane<LEditField>(dialog, '%tle', "percentile");
    auto* statMenu = SummaryPane<SPopupMenu>(dialog, 'Stat', "statMenu");
    auto* groupButton = SummaryPane<LStdButton>(dialog, 'Grup', "subGroup");
    auto* list = SummaryPane<EditRowTableView>(dialog, 'Stts', "statList");

    // A click selects rows (the group button acts on them); one in the
    // title cell also edits it.
    list->SetSelectOnClick(true);
    // Lets one group definition be applied to several rows in a single step.
    list->AllowMultipleSelect(true);
    list->SetSpacing(1, 1, 2, 4);
    list->SetGrid(1, 1, kGray2);
    list->SetTableTextTraits(kSummaryTextTraits);
    list->SetTableRowHeight(kSummaryRowHeight);
    list->fKeepWidths = true;
    list->fWidenLastColumn = false;
    for (SInt32 i = 0; i < summary.GetElementCount(); ++i) {
        SXMLElement* statistic = summary.GetElementAt(i);
        if (statistic == nullptr) continue;
        const SString type = SummaryTypeCell(statistic);
        SString title;
        statistic->GetAttributeValue(XMLAttr_TE_SS_StatName, title);
        // A statistic stored without a name shows its type cell as its title, such as "Percentile:
        // 25", and is saved under that name on Done.
        if (title.IsEmpty()) title = type;
        SString titles, definitions;
        ConvertGroupInfoToString(statistic, titles, definitions);
        SummaryAppendRow(list, type, title, titles, definitions);
    }
    SummarySetWidths(list);
    list->RowsChanged();
    // The handler starts to listen after the rows are in place, so news from filling the list is
    // not queued as if it were an edit.
    list->AddListener(&handler);
    dialog->Show();
    LCommander::SwitchTarget(list);

    for (;;) {
        const MessageT message = handler.DoDialog();
        if (SummaryGroupsEditable(list))
            groupButton->Enable();
        else
            groupButton->Disable();
        if (message == 'Cncl') return;
        if (message == 'Done') {
            // Closes an open title edit before the cells are read; otherwise the text still being
            // typed would not be in the row.
            list->FinishEditing();
            SXMLElement result(SString(XMLElem_TE_SS_SummaryStatistics), 0);
            for (SInt32 row = 0; row < list->GetNRows(); ++row) {
                SString type = SummaryCell(list, row, kSummaryTypeCell);
                auto* statistic = new SXMLElement(SString(XMLElem_TE_SS_Statistic), 0);
                // "Percentile: 25" is split into the value "25", from two characters after the
                // colon's place, and the type "Percentile". Other types are stored as the cell
                // holds them.
                if (type.StartsWith("Percentile")) {
                    const SInt32 separator = type.Find(": ");
                    if (separator >= 0) {
                        SString value;
                        type.Substring(value, separator + 2);
                        statistic->AddAttribute(XMLAttr_TE_SS_StatValue, value);
                    }
                    const SInt32 colon = type.Find(':');
                    if (colon >= 0) {
                        SString cut;
                        type.Substring(cut, 0, colon);
                        type = cut;
                    }
                }
                statistic->AddAttribute(XMLAttr_TE_SS_StatType, type);
                statistic->AddAttribute(XMLAttr_TE_SS_StatName, SummaryCell(list, row, kSummaryTitleCell));
                SString definitions = SummaryCell(list, row, kSummaryGroupsCell);
                ConvertGroupInfoToXML(definitions, statistic);
                result.AddElement(statistic);
            }
            SString text;
            result.StreamTo(text);
            // An empty list still streams to an element without statistics and not to a blank
            // text, which is different from a table that has no summary at all.
            SetSummaryStats(text);
            return;
        }
        if (message == msg_ERTVCellChanged) {
            SummarySetWidths(list);
            list->Refresh();
        } else if (message == 'Grup' || message == msg_RTVDoubleClickCell) {
            SInt32 row = -1;
            // The first selected row supplies the groups to edit, even when several rows are
            // selected.
            if (!list->GetNextSelected(0, row)) continue;
            const SString definitionCell = SummaryCell(list, row, kSummaryGroupsCell);
            std::vector<SString> definitions = SummarySplit(definitionCell, true);
            std::vector<SString> titles = SummarySplit(SummaryCell(list, row, kSummaryGroupTitlesCell));
            // A title holding "; " splits apart: then the groups' own names
            // stand for them, or the wrong group would take a title.
            if (titles.size() != definitions.size()) titles = SummaryGroupTitles(definitionCell);
            // At least 1, because an empty cell splits into one empty piece: a row without groups
            // thus gets its first one here.
            const SInt32 n = SInt32(definitions.size());
            bool applied = true;
            // The dialogs work on local copies. A cancel in one of them ends the series, and the
            // rows keep their old cells, including for groups that were already applied.
            for (SInt32 i = 0; i < n && applied; ++i)
                applied = DefineSubgroup(i, n, definitions[size_t(i)], titles[size_t(i)]);
            if (!applied) continue;
            const SString joinedDefinitions = SummaryJoin(definitions);
            const SString joinedTitles = SummaryJoin(titles);
            // The edited groups replace those of every selected row, not just the row they were
            // read from.
            for (SInt32 r = 0; r < list->GetNRows(); ++r) {
                if (!list->GetRowSelected(r)) continue;
                SummarySetCell(list, r, kSummaryGroupsCell, joinedDefinitions);
                SummarySetCell(list, r, kSummaryGroupTitlesCell, joinedTitles);
            }
            list->Refresh();
        } else if (message == 'Stat') {
            const SInt32 item = statMenu->GetValue();
            // Keeps item - 2 inside kSummaryStatItems: item 2 gives entry 0 and item 13 gives
            // entry 11.
            if (item <= 1 || item > kSummaryLastItem) continue;
            statMenu->SetValue(1);
            SString type(kSummaryStatItems[item - 2]);
            SString definitionCell, titleCell;
            bool add = true;
            if (item == kSummaryPercentileItem) {
                // The number is held between 0 and 100 and then cut to a whole one: 33.7 gives
                // "Percentile: 33" and 250 gives "Percentile: 100".
                const float percentile = std::clamp(GetFloatingValue(percentileField), 0.0f, 100.0f);
                type.Append(": ").Append(SInt32(percentile));
            } else if (item >= kSummaryFirstTestItem) {
                SString firstGroup, firstTitle, secondGroup, secondTitle;
                // A cancel in the first dialog keeps the second from opening. The joined texts
                // below are then built but not used, since add is false.
                add = DefineSubgroup(0, 2, firstGroup, firstTitle) && DefineSubgroup(1, 2, secondGroup, secondTitle);
                definitionCell = SummaryJoin({firstGroup, secondGroup});
                titleCell = SummaryJoin({firstTitle, secondTitle});
            }
            // Read before the append, so it is the new row's index. If a test was cancelled it
            // equals the row count, and the check below selects nothing.
            const SInt32 newRow = list->GetNRows();
            if (add) {
                SummaryAppendRow(list, type, type, titleCell, definitionCell);
                SummarySetWidths(list);
                list->RowsChanged();
            }
            list->ClearAllSelections(false);
            if (newRow < list->GetNRows()) list->SetRowSelected(newRow, true, false);
            list->Refresh();
        }
    }
}
