// The menu a press held on a column row opens: moves, deletion, the column
// dialogs, the counting statistics and the attribute columns.
#include "Source/UI/Tables/FTableColumnListBox.h"

#include "Platform/PowerPlant/LMenu.h"
#include "Source/UI/Tables/FTableEditor.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// DoContextualMenu recognises the choice by these texts, so each must differ from the others and
// from the statistic and attribute texts.
const char* const kColumnMenuMoveFirst = "Move to first";
const char* const kColumnMenuMoveLast = "Move to last";
const char* const kColumnMenuDelete = "Delete";
const char* const kColumnMenuRename = "Edit column name";
const char* const kColumnMenuFormula = "Edit formula";
const char* const kColumnMenuFormatting = "Edit custom output formatting";
const char* const kColumnMenuSeparator = "-";
constexpr MenuID kColumnMenuID = 4405;

// The counting statistics a count or frequency column may switch between.
const char* const kColumnCountingStatistics[] = {"Count", "Freq. of Total", "Freq. of Parent"};

// text is what the menu shows and what the choice is matched against; value is what the column
// stores. They may differ: "Gating Path" is stored as "Path".
struct ColumnAttributeItem {
    const char* text;
    const char* value;
};
const ColumnAttributeItem kColumnAttributeItems[] = {
    {"Sample Name", "SampleName"},
    {"Gate Name", "GateName"},
    {"Gating Path", "Path"},
    {"Gate Parameters", "GateParameters"},
    {"Gate Coordinates", "GateCoordinates"},
    {"Gate QYML", "GateQYML"},
    {"Comment", "Comment"},
    {"Compensation Matrix Name", "CompensationMatrixName"},
    {"Compensation Matrix", "CompensationMatrix"},
    {"Gate Center & Area", "GatePositionArea"},
    {"Magnetic Gate Offset", "GateOffsetVector"},
};

// Serves two ends: testing the statistic a column has stored, and recognising a chosen menu text
// as a statistic.
bool IsCountingStatistic(const SString& statistic)
{
    return std::any_of(std::begin(kColumnCountingStatistics), std::end(kColumnCountingStatistics),
                       [&](const char* s) { return statistic.IsEqual(SString(s)); });
}

// The chosen item's text, empty when nothing was chosen.
std::string ShowColumnMenu(const std::vector<std::string>& items, Point where)
{
    Str255 title = {0};
    MenuRef menu = NewMenu(kColumnMenuID, title);
    if (menu == nullptr) return std::string();
    for (const std::string& item : items) {
        // A separator takes a place in items as well as in the menu. The index computed from the
        // choice relies on both having the same entries.
        if (item == kColumnMenuSeparator) {
            Str255 separator = {1, '-'};
            AppendMenu(menu, separator);
            continue;
        }
        Str255 text;
        // Str255 keeps its length in byte 0 and has room for 255 characters, so longer text is
        // cut.
        const size_t n = std::min<size_t>(item.size(), 255);
        text[0] = static_cast<unsigned char>(n);
        std::copy_n(item.data(), n, reinterpret_cast<char*>(text + 1));
        AppendMenuItemText(menu, text);
    }
    // PopUpMenuSelect returns the menu ID in the high word and the item number, counted from 1, in
    // the low word, with 0 for no choice. Item 3 is therefore items[2].
    const SInt32 chosen = PopUpMenuSelect(menu, where.v, where.h, 0) & 0xFFFF;
    DisposeMenu(menu);
    if (chosen < 1 || chosen > static_cast<SInt32>(items.size())) return std::string();
    const std::string& text = items[size_t(chosen - 1)];
    return text == kColumnMenuSeparator ? std::string() : text;
}

}  // namespace

// Builds the items from the clicked row and the selection, shows them and carries out the choice.
// The three editing commands and the attribute items concern the clicked row alone and are left
// out of a multiple selection. Moves, deletion and counting statistics walk the selected rows. The
// editing commands return early; the other choices end in ItemChanged.
void FTableColumnListBox::DoContextualMenu(const SMouseDownEvent& event, long row)
{
    if (fDataList == nullptr) return;
    const SInt32 clicked = static_cast<SInt32>(row);
    SString valueType, statistic;
    GetAttributeForNthRow(clicked, XMLAttr_TE_CO_ValueType, valueType);
    const SString clickedType(valueType);
    const bool multiple = MultipleSelected();
    const SString formula(XMLValue_TE_CO_Formula);

    std::vector<std::string> items;
    if (!multiple) {
        items.emplace_back(kColumnMenuRename);
        items.emplace_back(kColumnMenuFormatting);
        if (clickedType.IsEqual(formula)) items.emplace_back(kColumnMenuFormula);
    }
    items.emplace_back(kColumnMenuDelete);
    items.emplace_back(kColumnMenuSeparator);
    // A single row already at the top or bottom is not offered the move to where it stands.
    if (clicked != 0 || multiple) items.emplace_back(kColumnMenuMoveFirst);
    if (clicked != RowCount() - 1 || multiple) items.emplace_back(kColumnMenuMoveLast);

    const SInt32 firstSelected = FirstSelectedRow();
    // The walk begins at the smaller row number: with rows 2 and 4 selected and a click on 4, it
    // begins at 2.
    const SInt32 start = clicked >= firstSelected ? firstSelected : clicked;
    bool countingOnly = true;
    for (SInt32 r = start; r >= 0; r = NextSelectedRow(r)) {
        GetAttributeForNthRow(r, XMLAttr_TE_CO_ValueType, valueType);
        GetAttributeForNthRow(r, XMLAttr_TE_CO_Statistic, statistic);
        // One row with another type or statistic withdraws the three items, because the choice is
        // written to the whole walk.
        if (!valueType.IsEqual(SString(XMLValue_TE_CO_Statistic)) || !IsCountingStatistic(statistic)) {
            countingOnly = false;
            break;
        }
    }
    if (countingOnly) {
        items.emplace_back(kColumnMenuSeparator);
        for (const char* s : kColumnCountingStatistics) items.emplace_back(s);
    }
    if (!multiple && !valueType.IsEqual(formula)) {
        items.emplace_back(kColumnMenuSeparator);
        for (const ColumnAttributeItem& item : kColumnAttributeItems) items.emplace_back(item.text);
    }

    const std::string choice = ShowColumnMenu(items, event.macEvent.where);
    Refresh();
    if (choice.empty()) return;

    if (choice == kColumnMenuRename) {
        StartEditing(clicked);
        return;
    }
    if (choice == kColumnMenuFormula) {
        InsertFormula(clicked);
        return;
    }
    if (choice == kColumnMenuFormatting) {
        EditAttributes(clicked);
        return;
    }
    if (choice == kColumnMenuMoveFirst) {
        SInt32 position = 0;
        // Moving a row up shifts only the rows above its old place, so later row numbers still
        // hold. With rows 2 and 4 selected, 2 goes to 0 and 4 goes to 1, which keeps their order.
        for (SInt32 r = start; r >= 0; r = NextSelectedRow(r)) MoveRow(r, position++);
    } else if (choice == kColumnMenuMoveLast) {
        // Moved rows stay selected at the end, so the walk is bounded by a count; otherwise it
        // would meet them again.
        const SInt32 times = std::max<SInt32>(1, fDataList->NSelected());
        SInt32 r = start;
        for (SInt32 k = 0; k < times && r >= 0; ++k) {
            MoveRow(r, RowCount());
            // The rows behind r have slid up by one, so the search resumes one row earlier. With
            // rows 1 and 3 of five selected, moving 1 brings the other to 2, and the search from 0
            // finds it there.
            r = NextSelectedRow(r - 1);
        }
    } else if (choice == kColumnMenuDelete) {
        // Unlike the Delete key, no question about formulas naming them.
        if (start >= 0) fDataList->DeleteRecord(start);
        // Row numbers change with each deletion, so the first selected row is looked up anew until
        // none is left.
        for (SInt32 r = FirstSelectedRow(); r >= 0; r = FirstSelectedRow()) fDataList->DeleteRecord(r);
        AdjustImageSize();
    } else if (IsCountingStatistic(SString(choice.c_str()))) {
        for (SInt32 r = start; r >= 0; r = NextSelectedRow(r))
            SetAttributeForNthRow(r, XMLAttr_TE_CO_Statistic, SString(choice.c_str()));
    } else {
        for (const ColumnAttributeItem& item : kColumnAttributeItems) {
            if (choice != item.text) continue;
            // Type and attribute name are set together, since the type alone would not say which
            // attribute the column shows.
            SetAttributeForNthRow(clicked, XMLAttr_TE_CO_ValueType, SString(XMLValue_TE_CO_Attribute));
            SetAttributeForNthRow(clicked, XMLAttr_TE_CO_AttributeName, SString(item.value));
            break;
        }
    }
    // The change is the table's: stored with the record, the workspace marked.
    Refresh();
    ItemChanged();
}
