// The formatting dialog of a table column (layout 4216): up to four
// conditional formats, hidden, control and significant figures, the column's
// name, and the way to its formula or keyword.
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LStdControl.h"
#include "Platform/PowerPlant/LView.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/PanesAndViews/SCaption.h"
#include "SClass/PanesAndViews/SPopUpPalette.h"
#include "SClass/Strings/SXMLElement.h"
#include "SClass/Utilities/SFieldUtilities.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSampleList.h"
#include "Source/UI/Sample/FSamplePickKeywordDialog.h"
#include "Source/UI/Tables/FTableColumnDialogs.h"
#include "Source/UI/Tables/FTableColumnListBox.h"
#include "Source/UI/Tables/FTableEditor.h"
#include "Source/Documents/Workspace/FWorkspace.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace {

// Runs the dialog that formats one column or all of them at once. EditAttributes copies the row's
// element into the panes, loops over the dialog's messages, and on Apply builds one Formatting
// element from the panes and writes it to the edited row or to all rows. FormatShowSpecification
// and FormatBuildFormatting are the two directions between a stored specification and a condition
// row, and must agree on item numbers and defaults. The keyword button rewrites the row while the
// dialog is still open, so the final write reads the rows afresh.
constexpr const char* kFormatSource = "Source/Analysis/Tables/FTableColumnListBox";
constexpr RGBColor kFormatBlack = {0, 0, 0};
// Comparator items: 1 no condition, 2 ... 9 the comparators in list order;
// the last two take a second value.
constexpr SInt32 kFormatNoCondition = 1;
// A menu item is the comparator's index plus 2, so index 6 is item 8, the first that needs a
// second value.
constexpr SInt32 kFormatFirstTwoValueItem = 8;
constexpr SInt32 kFormatTScoreItem = 2;

const char* const kFormatKeywordPrompt = "Choose one keyword from the list below and click on Include.";

template <class T>
T* FormatPane(LWindow* dialog, PaneIDT id, const char* role)
{
    return TableDialogPane<T>(dialog, id, role, kFormatSource);
}

// The panes of one condition row.
struct FormatConditionPanes {
    SPopupMenu* basis = nullptr;
    SPopupMenu* comparator = nullptr;
    LEditField* firstValue = nullptr;
    LEditField* secondValue = nullptr;
    LStdCheckBox* bold = nullptr;
    LStdCheckBox* italic = nullptr;
    SPopUpColorPalette* textColor = nullptr;
    SPopUpColorPalette* backColor = nullptr;
    LPane* andCaption = nullptr;
    bool twoValues = true;  // the state last laid out
};

// Pointers to panes of the dialog, not owned here; they are good only while the StDialogHandler
// lives. FormatFindPanes must run before they are used.
struct FormatDialogPanes {
    LPane* type = nullptr;
    LPane* value = nullptr;
    LPane* editFormula = nullptr;
    LPane* editKeyword = nullptr;
    LPane* formFields = nullptr;
    LEditField* name = nullptr;
    LStdCheckBox* saveToPrefs = nullptr;
    LStdCheckBox* hide = nullptr;
    LStdCheckBox* control = nullptr;
    LEditField* sigFigs = nullptr;
    std::array<FormatConditionPanes, kTableMaxFormatSpecifications> conditions;
};

void FormatFindPanes(LWindow* dialog, FormatDialogPanes& p)
{
    p.type = FormatPane<SCaption>(dialog, 'Type', "colType");
    p.value = FormatPane<SCaption>(dialog, 'Valu', "colValue");
    p.editFormula = FormatPane<LStdButton>(dialog, 'NFrm', "editFormula");
    p.editKeyword = FormatPane<LStdButton>(dialog, 'NKey', "editKeyword");
    p.formFields = FormatPane<LView>(dialog, 'Form', "formFields");
    p.name = FormatPane<LEditField>(dialog, 'CNam', "nameField");
    p.saveToPrefs = FormatPane<LStdCheckBox>(dialog, 'Pref', "saveToPrefs");
    p.hide = FormatPane<LStdCheckBox>(dialog, 'Hide', "hideCol");
    p.control = FormatPane<LStdCheckBox>(dialog, 'Ctrl', "control");
    p.sigFigs = FormatPane<LEditField>(dialog, 'SgFg', "sigFigFld");
    for (SInt32 i = 0; i < kTableMaxFormatSpecifications; ++i) {
        FormatConditionPanes& c = p.conditions[size_t(i)];
        // Adding i to a four-character id steps its last character: for i = 2, 'VTp1' becomes
        // 'VTp3' and 'VL21' becomes 'VL23'. The layout has to number the panes of its condition
        // rows this way.
        c.basis = FormatPane<SPopupMenu>(dialog, 'VTp1' + i, "valueTypes[i]");
        c.comparator = FormatPane<SPopupMenu>(dialog, 'VCm1' + i, "comparators[i]");
        c.firstValue = FormatPane<LEditField>(dialog, 'VL11' + i, "firstValue[i]");
        c.secondValue = FormatPane<LEditField>(dialog, 'VL21' + i, "secondValue[i]");
        c.bold = FormatPane<LStdCheckBox>(dialog, 'Bld1' + i, "boldBox[i]");
        c.italic = FormatPane<LStdCheckBox>(dialog, 'Ita1' + i, "italicBox[i]");
        c.textColor = FormatPane<SPopUpColorPalette>(dialog, 'TCl1' + i, "textColor[i]");
        c.backColor = FormatPane<SPopUpColorPalette>(dialog, 'BCl1' + i, "backColor[i]");
        c.andCaption = FormatPane<LCaption>(dialog, 'And1' + i, "andCaption[i]");
    }
}

void FormatEnable(LPane* pane, bool enabled)
{
    if (enabled)
        pane->Enable();
    else
        pane->Disable();
}

// The position of the comparator in the list, without regard to case; 0
// ("Equal") for a missing or unknown one.
SInt32 FormatComparatorIndex(const SString& text)
{
    for (SInt32 i = 0; i < kTableFormatComparatorCount; ++i)
        if (text.IsEqualCaseless(SString(XMLValue_TE_CF_Comparators[i]))) return i;
    return 0;
}

std::string FormatNumberText(double value)
{
    // The value is narrowed to float for display, and Apply reads the fields back, so the number
    // as shown is the number that gets stored.
    SString text;
    text.Assign(float(value), 6);
    return StdOfSString(text);
}

void FormatShowSpecification(FormatConditionPanes& c, SXMLElement* spec)
{
    SString basis;
    spec->GetAttributeValue(XMLAttr_TE_CF_BasisType, basis);
    // Any basis other than the T score selects item 1, which FormatBuildFormatting writes back as
    // "BasisValue".
    c.basis->SetValue(basis.IsEqualCaseless(SString(XMLValue_TE_CF_BasisTScore)) ? kFormatTScoreItem : 1);
    SString comparator;
    spec->GetAttributeValue(XMLAttr_TE_CF_Comparator, comparator);
    // Index 0 becomes item 2, because item 1 means no condition. A specification with an unknown
    // comparator therefore shows as "Equal" and still counts as a condition.
    c.comparator->SetValue(2 + FormatComparatorIndex(comparator));
    double first = -1.0;
    double second = 1.0;
    // An absent attribute takes the default passed here: -1 and 1 for the values, then neither
    // bold nor italic, black text and no fill.
    spec->Get(XMLAttr_TE_CF_FirstValue, first, -1.0);
    spec->Get(XMLAttr_TE_CF_SecondValue, second, 1.0);
    c.firstValue->SetText(FormatNumberText(first));
    c.secondValue->SetText(FormatNumberText(second));
    bool bold = false;
    bool italic = false;
    spec->Get(XMLAttr_TE_CF_Bold, bold, false);
    spec->Get(XMLAttr_TE_CF_Italic, italic, false);
    c.bold->SetValue(bold ? 1 : 0);
    c.italic->SetValue(italic ? 1 : 0);
    RGBColor text = kFormatBlack;
    RGBColor back = gColorOfNoFill;
    spec->Get(XMLAttr_TE_CF_TextColor, text, kFormatBlack);
    spec->Get(XMLAttr_TE_CF_CellColor, back, gColorOfNoFill);
    c.textColor->SetColor(text);
    c.backColor->SetColor(back);
}

// The "Formatting" element the conditions describe; conditions without a
// comparator are left out, so the rest close up.
SXMLElement* FormatBuildFormatting(FormatDialogPanes& p)
{
    auto* formatting = new SXMLElement(SString(XMLElem_TE_CO_Formatting), 0);
    for (FormatConditionPanes& c : p.conditions) {
        const SInt32 item = c.comparator->GetValue();
        // Also keeps item - 2 inside the comparator table: with eight comparators, items 2 to 9
        // pass and give indexes 0 to 7.
        if (item <= kFormatNoCondition || item > kTableFormatComparatorCount + 1) continue;
        auto* spec = new SXMLElement(SString(XMLElem_TE_CF_Specification), 0);
        spec->AddAttribute(XMLAttr_TE_CF_BasisType,
                           SString(c.basis->GetValue() == 1 ? "BasisValue" : XMLValue_TE_CF_BasisTScore));
        spec->AddAttribute(XMLAttr_TE_CF_Comparator, SString(XMLValue_TE_CF_Comparators[item - 2]));
        // Both values are stored whatever the comparator; when it takes one value, the second is
        // what the hidden field holds.
        const double first = GetFloatingValue(c.firstValue);
        const double second = GetFloatingValue(c.secondValue);
        spec->Add(XMLAttr_TE_CF_FirstValue, first);
        spec->Add(XMLAttr_TE_CF_SecondValue, second);
        // Written only when on, since FormatShowSpecification reads a missing attribute as false.
        if (c.bold->GetValue() != 0) spec->Add(XMLAttr_TE_CF_Bold, true);
        if (c.italic->GetValue() != 0) spec->Add(XMLAttr_TE_CF_Italic, true);
        spec->Add(XMLAttr_TE_CF_TextColor, c.textColor->GetColor(), kFormatBlack);
        spec->Add(XMLAttr_TE_CF_CellColor, c.backColor->GetColor(), gColorOfNoFill);
        formatting->AddElement(spec);
    }
    return formatting;
}

}  // namespace

void TableKeywordSamples(FWorkspace* workspace, TSArray<FSample*>& samples)
{
    if (workspace == nullptr) return;
    // The current group comes first; the group of all samples serves when that one is missing, has
    // no sample list or yields no samples. If neither helps, nothing is reported, so the caller
    // has to check the count.
    for (FGroup* group : {workspace->GetCurrentGroup(), workspace->GetAllSamplesGroup()}) {
        if (group == nullptr || group->GetSampleList() == nullptr) continue;
        group->GetSampleList()->Convert(samples);
        if (samples.GetCount() > 0) return;
    }
}

void FTableColumnListBox::EditAttributes(long row)
{
    // A negative row asks for the first selected one; with no selection it stays negative and the
    // next test returns.
    if (row < 0) row = FirstSelectedRow();
    if (row < 0 || row >= CountRows()) return;
    // Has to come before the element is read, so that the dialog does not start from a row whose
    // name is still being edited.
    FinishEditing();

    std::unique_ptr<SXMLElement> column = ColumnElementAt(SInt32(row));
    if (column == nullptr) return;
    // The defaults go into this local element only, so cancelling leaves the row as it was.
    if (column->GetFirstElement(XMLElem_TE_CO_Formatting) == nullptr)
        FTableEditor::AddDefaultColumnFormatting(column.get(), fParent);
    // These point into the tree owned by column and dangle after column.reset(), so the panes must
    // be filled before that.
    std::vector<SXMLElement*> specifications;
    if (SXMLElement* formatting = column->GetFirstElement(XMLElem_TE_CO_Formatting)) {
        for (SInt32 i = 0; i < formatting->GetElementCount(); ++i) {
            SXMLElement* child = formatting->GetElementAt(i);
            if (child != nullptr && child->GetName().IsEqual(SString(XMLElem_TE_CF_Specification)))
                specifications.push_back(child);
        }
    }

    LCommander* super = fParent != nullptr ? static_cast<LCommander*>(fParent) : LCommander::GetTopCommander();
    StDialogHandler handler(kTableFormattingDialogLayout, super);
    LWindow* dialog = handler.GetDialog();
    FormatDialogPanes p;
    FormatFindPanes(dialog, p);

    // What the column is and holds.
    SString valueType;
    column->GetAttributeValue(XMLAttr_TE_CO_ValueType, valueType);
    SetTableDialogCaption(p.type, valueType);
    SString text1, text2, text3, name, discriminator;
    ExtractIdentifiers(*column, text1, text2, text3, name, discriminator);
    SString shown(text1);
    if (!text2.IsEmpty()) shown.Append(": ").Append(text2);
    if (!text3.IsEmpty()) shown.Append(" ").Append(text3);
    SetTableDialogCaption(p.value, shown);
    if (!valueType.IsEmpty()) p.name->SetText(StdOfSString(name));

    p.editKeyword->SetVisible(valueType.IsEqual(SString(XMLValue_TE_CO_Keyword)));
    bool hidden = false;
    column->Get(XMLAttr_TE_CO_Hidden, hidden, false);
    p.hide->SetValue(hidden ? 1 : 0);
    SInt32 sigFigs = 0;
    column->Get(XMLAttr_TE_CO_SigFigs, sigFigs, 0);
    p.sigFigs->SetText(std::to_string(sigFigs));
    // The control box is offered only for columns that are not formulas; for a formula it is
    // disabled and its value is left alone.
    if (!valueType.IsEqual(SString(XMLValue_TE_CO_Formula))) {
        p.editFormula->Hide();
        bool control = false;
        column->Get(XMLAttr_TE_CO_Control, control, false);
        p.control->SetValue(control ? 1 : 0);
        p.control->Enable();
    } else {
        p.editFormula->Show();
        p.control->Disable();
    }
    // A swatch made from a layout starts at black; cells start unfilled.
    for (FormatConditionPanes& c : p.conditions) c.backColor->SetValue(0);
    const SInt32 shownSpecs = std::min<SInt32>(kTableMaxFormatSpecifications, SInt32(specifications.size()));
    for (SInt32 j = 0; j < shownSpecs; ++j) FormatShowSpecification(p.conditions[size_t(j)], specifications[size_t(j)]);
    // The row can change while the dialog is open, so this copy is dropped and later steps fetch
    // the element again.
    column.reset();

    // One value stretches the first field to the right edge of the second.
    SDimension16 firstSize, secondSize;
    SPoint32 firstAt, secondAt;
    p.conditions[0].firstValue->GetFrameSize(firstSize);
    p.conditions[0].firstValue->GetFrameLocation(firstAt);
    p.conditions[0].secondValue->GetFrameSize(secondSize);
    p.conditions[0].secondValue->GetFrameLocation(secondAt);
    // Measured once, before the loop resizes a field, and used for all conditions, so their rows
    // must share one geometry. With the first field at 100, the second at 200 and both 60 wide,
    // the wide form is 60 + 100 = 160 and ends at 260, like the second field.
    const SInt16 narrowWidth = firstSize.width;
    const SInt16 wideWidth = SInt16(secondSize.width + (secondAt.h - firstAt.h));

    dialog->Show();
    bool apply = false;
    bool applyAll = false;
    for (;;) {
        // Repeated before each wait for a message, so the form fields follow the hide box as soon
        // as it is clicked.
        FormatEnable(p.formFields, p.hide->GetValue() == 0);
        for (FormatConditionPanes& c : p.conditions) {
            // twoValues starts as true, so the first pass hides the second field and stretches the
            // first wherever the comparator takes one value. Later passes touch only the rows
            // whose state has changed.
            const bool two = c.comparator->GetValue() >= kFormatFirstTwoValueItem;
            if (two == c.twoValues) continue;
            c.andCaption->SetVisible(two);
            c.secondValue->SetVisible(two);
            SDimension16 size;
            c.firstValue->GetFrameSize(size);
            c.firstValue->ResizeFrameTo(two ? narrowWidth : wideWidth, size.height, true);
            c.twoValues = two;
        }

        const MessageT message = handler.DoDialog();
        if (message == 'Canc') break;
        if (message == 'Appl' || message == 'AppA') {
            apply = true;
            applyAll = message == 'AppA';
            break;
        }
        if (message == 'Help') {
            LaunchHelpUrl(kTableFormattingHelpPage);
        } else if (message == 'NFrm') {
            SString expression, formulaName;
            // The name and caption follow only when the formula dialog returns true; otherwise
            // both stay as they are.
            if (EditTableColumnFormula(this, row, &expression, &formulaName)) {
                p.name->SetText(StdOfSString(formulaName));
                SetTableDialogCaption(p.value, expression);
            }
        } else if (message == 'NKey') {
            TSArray<FSample*> samples;
            TableKeywordSamples(fParent != nullptr ? fParent->GetWorkspace() : nullptr, samples);
            if (samples.GetCount() == 0) return;
            SStringArray chosen;
            FSamplePickKeywordDialog picker(samples, chosen, SString(kFormatKeywordPrompt), true);
            picker.DlogLoop();
            if (chosen.GetCount() == 0) continue;
            const SString keyword(*chosen[0]);
            // Fetched now, so the keyword is added to the row's present state. The result goes
            // into the row and is announced at once, not on Apply, so a later Cancel does not take
            // it back.
            std::unique_ptr<SXMLElement> edited = ColumnElementAt(SInt32(row));
            if (edited == nullptr) continue;
            edited->AddAttribute(XMLAttr_TE_CO_KeywordName, keyword);
            SetColumnSample(*edited, samples[0]);
            SetNthElementFromXML(SInt32(row), edited.get());
            ItemChanged();
            Refresh();
            SetTableDialogCaption(p.value, keyword);
            // Apply stores this field as the column's name, so it has to follow the new keyword.
            p.name->SetText(StdOfSString(keyword));
        }
    }
    if (!apply) return;

    SString formattingText;
    {
        // Kept as text so that each target column can parse an element of its own and none is
        // shared between rows.
        std::unique_ptr<SXMLElement> formatting(FormatBuildFormatting(p));
        formatting->StreamTo(formattingText);
    }
    // With six rows, applying to all covers rows 0 to 5; otherwise the range is the edited row
    // alone.
    const SInt32 first = applyAll ? 0 : SInt32(row);
    const SInt32 last = applyAll ? CountRows() - 1 : SInt32(row);
    for (SInt32 target = first; target <= last; ++target) {
        std::unique_ptr<SXMLElement> targetColumn = ColumnElementAt(target);
        if (targetColumn == nullptr) continue;
        auto* fresh = new SXMLElement();
        // StreamFrom works on a copy made for this round, so formattingText stays whole for the
        // next column and for the preferences.
        SString text(formattingText);
        fresh->StreamFrom(text);
        fresh->SetName(SString(XMLElem_TE_CO_Formatting));
        targetColumn->ReplaceElement(fresh);
        // Name, hidden, control and significant figures go to the edited column alone, even when
        // the formatting goes to all.
        if (target == row) {
            const SString newName = SStringOfStd(p.name->GetText());
            // An emptied name field keeps the old name.
            if (!newName.IsEmpty()) targetColumn->AddAttribute(XMLAttr_TE_CO_Name, newName);
            targetColumn->Add(XMLAttr_TE_CO_Hidden, p.hide->GetValue() != 0, false);
            targetColumn->Add(XMLAttr_TE_CO_Control, p.control->GetValue() != 0, false);
            // The cast drops any fraction: 3.7 becomes 3.
            const SInt32 figures = SInt32(GetFloatingValue(p.sigFigs));
            targetColumn->Add(XMLAttr_TE_CO_SigFigs, figures, SInt32(0));
        }
        SetNthElementFromXML(target, targetColumn.get());
    }
    if (p.saveToPrefs->GetValue() != 0) {
        GenericPreferences* prefs =
            PrefObj(fParent != nullptr && fParent->GetWorkspace() != nullptr
                        ? fParent->GetWorkspace()->WorkspacePreferences()
                        : nullptr);
        // The preferences get the same formatting text as the columns, without the name, hidden,
        // control or figures settings.
        if (prefs != nullptr) prefs->SetTableColumnFormatting(formattingText);
    }
    // The rows were rewritten: the definition must be stored and the
    // workspace saved, as after any other change of the columns.
    ItemChanged();
    Refresh();
}
