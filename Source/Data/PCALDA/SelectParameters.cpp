/*
 * Lets a person pick parameters by name, either in a modal table or in a pop-up whose items carry
 * marks. A menu choice reaches Act from the control's broadcast or from ActOnChoice; Act updates
 * the selection list and the item marks, then shows item 1 again. Items are tied to parameters
 * only by their text, which NameOfItem turns back into a name. The table works on lists gathered
 * by ShowTable, which carries the answer back into marks and selection. Build empties the
 * selection, so Restore has to come after it.
 */
#include "Source/Data/PCALDA/SelectParameters.h"

#include "Platform/PowerPlant/LControl.h"
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/Dialogs/FStDialogEditor.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/MenuRelated/SMenuUtility.h"
#include "SClass/PanesAndViews/RowTableView.h"
#include "SClass/PanesAndViews/SPaneUtilities.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"

#include <utility>

namespace {

constexpr ResIDT kSPDialog = 4307;
constexpr ResIDT kSPListTraits = 138;
constexpr MessageT kSPDone = 'Done';
constexpr MessageT kSPCancel = 'Canc';
constexpr MessageT kSPCompensated = 'Comp';
constexpr SInt16 kSPMenuMark = 0xA5;    // Mac Roman bullet
// The same byte as kSPMenuMark, as a string. Marked compares the whole cell with it, so a mark
// cell holds exactly this or nothing.
const char kSPRowMark[] = "\xA5";
constexpr SInt32 kSPMarkColumn = 0, kSPNameColumn = 1, kSPStainColumn = 2;

SInt32 SPIndexOf(const SStringArray& names, const SString& name)
{
    for (SInt32 i = 0; i < names.GetCount(); ++i)
        if (names[i]->IsEqual(name))
            return i;
    return -1;
}

bool SPHolds(const SStringArray& names, const SString& name)
{
    return SPIndexOf(names, name) >= 0;
}

// The selection table's rows: mark, name, stain.
class SPTable {
public:
    explicit SPTable(ListTableView* list) : fList(list) {}

    // names sets the number of rows. stains may be shorter, in which case the rows past its end
    // get an empty stain cell.
    void Fill(SStringArray& names, SStringArray& stains, SStringArray& preselected)
    {
        fList->AllowMultipleSelect(true);
        fList->SetSpacing(1, 1, 2, 4);
        fList->SetGrid(1, 1, kGray2);
        fList->SetTableTextTraits(kSPListTraits);
        fList->SetTableRowHeight(14);
        fList->Clear();
        // The rows must exist before the loop below writes into their cells.
        fList->ExpandTo(names.GetCount(), 3);
        for (SInt32 r = 0; r < names.GetCount(); ++r) {
            SStringArray& row = *(*fList)[r];
            *row[kSPMarkColumn] = SString(SPHolds(preselected, *names[r]) ? kSPRowMark : "");
            *row[kSPNameColumn] = *names[r];
            *row[kSPStainColumn] = r < stains.GetCount() ? *stains[r] : SString();
        }
        fList->SizeWidthsToText(0);
        // Set after the sizing to text, so that the mark column keeps its fixed width whether or
        // not a row is marked.
        fList->SetColWidth(kSPMarkColumn, 15);
        fList->RowsChanged();
    }

    SInt32 Rows() const { return fList->GetNRows(); }
    bool Marked(SInt32 r) const
    {
        // A cell that cannot be had counts as unmarked.
        const SString* mark = fList->GetCell(r, kSPMarkColumn);
        return mark != nullptr && mark->IsEqual(SString(kSPRowMark));
    }
    void Mark(SInt32 r, bool on) { *(*(*fList)[r])[kSPMarkColumn] = SString(on ? kSPRowMark : ""); }
    SString Name(SInt32 r) const
    {
        const SString* name = fList->GetCell(r, kSPNameColumn);
        return name != nullptr ? *name : SString();
    }

    void ToggleFrom(SInt32 r) { ToggleRowMarksFrom(*fList, r, kSPMarkColumn, kSPRowMark); }

    // Replaces the marks instead of adding to them: with rows A, B, C, A marked and names holding
    // only B, just B is marked afterwards.
    void MarkExactly(const SStringArray& names)
    {
        for (SInt32 r = 0; r < Rows(); ++r)
            Mark(r, SPHolds(names, Name(r)));
        fList->Refresh();
    }

    // Appends without emptying the list first; SelectParameters clears it before the dialog opens.
    void Chosen(SStringArray& chosen) const
    {
        for (SInt32 r = 0; r < Rows(); ++r)
            if (Marked(r))
                chosen.InsertItemAt(chosen.GetCount(), Name(r));
    }

private:
    ListTableView* fList;
};

// Sets the menu's value without the control telling its listeners.
void SPShowItem(SMenuUtility& menu, SInt32 item)
{
    // The earlier state is put back, not simply true, so a menu that the caller had already
    // silenced stays silent.
    const bool was = menu.SetBroadcasting(false);
    menu.SetValue(item);
    menu.SetBroadcasting(was);
}

}  // namespace

bool SelectParameters(SStringArray& names, SStringArray& stains, SStringArray& compensated,
                      SStringArray& preselected, SStringArray& chosen)
{
    chosen.Clear();
    FStDialogEditor dialog(kSPDialog, LCommander::GetTopCommander());
    LWindow* window = dialog.GetDialog();
    auto* comp = FindRequiredPane<LControl>(window, kSPCompensated, "chooseComp");
    auto* list = FindRequiredPane<ListTableView>(window, 'PLis', "list");
    if (compensated.GetCount() == 0)
        comp->Hide();
    else
        comp->Show();
    // Makes the list's double clicks come out of DoDialog as messages, like those of the buttons.
    list->AddListener(&dialog);
    SPTable table(list);
    table.Fill(names, stains, preselected);
    // What the panes broadcast while being filled is no choice of the person's.
    dialog.ClearQueue();

    for (;;) {
        const MessageT message = dialog.DoDialog();
        if (message == kSPCancel)
            return false;
        if (message == kSPDone) {
            table.Chosen(chosen);
            return true;
        }
        // Neither of these two messages ends the dialog; they only change marks, and the loop
        // waits for Done or Cancel.
        if (message == kSPCompensated) {
            table.MarkExactly(compensated);
        } else if (message == msg_RTVDoubleClickRow) {
            // The double click's parameter points to the row number; without one there is no row
            // to toggle.
            if (const auto* row = static_cast<const SInt32*>(dialog.GetParam()))
                table.ToggleFrom(*row);
        }
    }
}

// ---- the 'Parm' menu ----------------------------------------------------------------------------

bool IsCompensatedReductionParameter(FSample& sample, GParameter* parameter)
{
    // The null test must stay first, since the later terms use the parameter. In an uncompensated
    // sample both this and IsUncompensatedTwin answer false for each parameter, so "all" leaves
    // out no twins and "all compensated" selects nothing.
    return parameter != nullptr && sample.IsCompensated() &&
           GParameter::IsFluorescenceParameter(parameter->Name(), parameter) && parameter->IsCompensated();
}

bool IsUncompensatedTwin(FSample& sample, GParameter* parameter)
{
    return parameter != nullptr && sample.IsCompensated() &&
           GParameter::IsFluorescenceParameter(parameter->Name(), parameter) && !parameter->IsCompensated();
}

ReductionParameterMenu::ReductionParameterMenu(SMenuUtility& menu, FSample* sample, SStringArray& selection,
                                               EParmMenuTool tool)
    : fMenu(menu), fSample(sample), fSelection(selection), fTool(tool)
{
    if (LControl* control = fMenu.GetControl()) control->AddListener(this);
}

const char* ReductionParameterMenu::CompensatedItemText(EParmMenuTool tool)
{
    return tool == EParmMenuTool::kPCA ? "Select all compensated parameters" : "Select all compensated";
}

void ReductionParameterMenu::Build()
{
    // Silenced for the whole rebuild, so that setting the value is not announced to the listeners
    // as a choice.
    const bool was = fMenu.SetBroadcasting(false);
    fMenu.RemoveAllItemsAfter(0);
    // The order of these six calls must match EReductionParmItem, because Act picks by item number
    // and parameters are expected from item 7.
    fMenu.AppendMenu(SString("Choose..."), true);
    fMenu.AppendMenu(SString("Show table to select..."), true);
    fMenu.AppendMenu(SString(CompensatedItemText(fTool)), true);
    fMenu.AppendMenu(SString("Select all parameters"), true);
    fMenu.AppendMenu(SString("Deselect all"), true);
    fMenu.AppendMenu(SString("-"), false);
    // Without a sample the menu ends at item 6, and the loops that start at
    // kParmItemFirstParameter do nothing.
    if (fSample != nullptr)
        fSample->FillDimensionPopUp(&fMenu, false, kParmItemSeparator, false, true);
    fMenu.UncheckAll();
    fMenu.SetValue(kParmItemChoose);
    fMenu.SetBroadcasting(was);
    // The rebuilt items carry no marks, so the list is emptied to agree with them.
    fSelection.Clear();
}

// Compares the item's text with the descriptor of each parameter and falls back on the sample's
// own search. On false, name keeps its former content, so callers that reuse one string must test
// the answer first.
bool ReductionParameterMenu::NameOfItem(SInt32 item, SString& name) const
{
    if (fSample == nullptr || item < kParmItemFirstParameter || item > fMenu.GetCount())
        return false;
    SString text;
    fMenu.GetItemText(item, text);
    // An item shows the descriptor; a parameter with a stain is found by it,
    // since its name alone is only part of the text.
    GParameter* parameter = nullptr;
    // Stops at the first match: of two parameters with equal descriptors, the earlier one stands
    // for both items.
    for (SInt16 i = 0; i < fSample->GetNParms() && parameter == nullptr; ++i) {
        GParameter* p = fSample->GetParmNoLoad(i);
        SString descriptor;
        if (p != nullptr) {
            p->GetDescriptor(descriptor);
            if (descriptor.IsEqual(text))
                parameter = p;
        }
    }
    if (parameter == nullptr)
        parameter = fSample->FindParmByDescriptor(text, false, false);
    if (parameter == nullptr)
        return false;
    name.Assign(parameter->Name());
    return true;
}

// Runs NameOfItem for each parameter item until one fits, and each of those calls may walk all the
// parameters. Items count from 1, which leaves 0 free to mean none.
SInt32 ReductionParameterMenu::ItemOfName(const SString& name) const
{
    SString itemName;
    for (SInt32 item = kParmItemFirstParameter; item <= fMenu.GetCount(); ++item)
        if (NameOfItem(item, itemName) && itemName.IsEqual(name))
            return item;
    return 0;
}

void ReductionParameterMenu::ClearMarks()
{
    fMenu.UncheckAll();
}

bool ReductionParameterMenu::ActOnChoice()
{
    const SInt32 item = fMenu.GetValue();
    const bool acted = item > kParmItemChoose && Act(item);
    // The exchange stands on the left so that the flag is cleared even when acted is true. Say
    // item 9 was handled in ListenToMessage: the menu is back at 1, acted is false, and the flag
    // gives true once; the next call answers false.
    return std::exchange(fActedUnseen, false) || acted;
}

void ReductionParameterMenu::ListenToMessage(MessageT message, void*)
{
    LControl* control = fMenu.GetControl();
    if (control == nullptr || message != control->GetValueMessage()) return;
    const SInt32 item = fMenu.GetValue();
    // Act resets the menu without a broadcast, so this does not call itself again. The flag is
    // only set here, never cleared, so a later choice that does nothing cannot hide an earlier
    // one.
    if (item > kParmItemChoose && Act(item)) fActedUnseen = true;
}

bool ReductionParameterMenu::Act(SInt32 item)
{
    if (item <= kParmItemChoose || item > fMenu.GetCount())
        return false;
    switch (item) {
    case kParmItemShowTable: ShowTable(); break;
    case kParmItemCompensated: SelectAll(true); break;
    case kParmItemAll: SelectAll(false); break;
    case kParmItemNone:
        ClearMarks();
        fSelection.Clear();
        break;
    // Does nothing itself, but the menu still goes back to item 1 and the answer is true, as for
    // the other items in range.
    case kParmItemSeparator: break;
    default: Toggle(item); break;
    }
    // Back at item 1, the same item can be chosen twice in a row as two changes of value: 9
    // toggles on, 1 is shown, 9 toggles off.
    SPShowItem(fMenu, kParmItemChoose);
    return true;
}

void ReductionParameterMenu::ShowTable()
{
    if (fSample == nullptr)
        return;
    SStringArray names, stains, compensated, preselected, chosen;
    const bool sampleCompensated = fSample->IsCompensated();
    // Collects the rows in menu order. names and stains grow together, so a parameter without a
    // stain still gets an empty entry and the two stay parallel.
    for (SInt32 item = kParmItemFirstParameter; item <= fMenu.GetCount(); ++item) {
        SString name;
        if (!NameOfItem(item, name))
            continue;
        GParameter* p = fSample->FindParmByName(name, false);
        SString stain;
        if (p != nullptr)
            p->GetStain(stain);
        names.InsertItemAt(names.GetCount(), name);
        stains.InsertItemAt(stains.GetCount(), stain);
        if (SPHolds(fSelection, name))
            preselected.InsertItemAt(preselected.GetCount(), name);
        if (sampleCompensated && IsCompensatedReductionParameter(*fSample, p))
            compensated.InsertItemAt(compensated.GetCount(), name);
    }
    // The tools refill the selection only on Done; after Cancel it stays
    // empty while the marks stay as they were.
    fSelection.Clear();
    if (!SelectParameters(names, stains, compensated, preselected, chosen))
        return;
    ClearMarks();
    SString name;
    for (SInt32 item = kParmItemFirstParameter; item <= fMenu.GetCount(); ++item) {
        // Walking the menu instead of chosen gives the selection menu order. The test against
        // fSelection keeps a name that two items resolve to from being added twice; only the first
        // item is marked.
        if (NameOfItem(item, name) && SPHolds(chosen, name) && !SPHolds(fSelection, name)) {
            fMenu.SetItemMark(static_cast<short>(item), kSPMenuMark);
            fSelection.InsertItemAt(fSelection.GetCount(), name);
        }
    }
}

// Of a non-fluorescence parameter, a raw fluorescence one and its compensated twin in a
// compensated sample, false selects the first and the last, true only the last.
void ReductionParameterMenu::SelectAll(bool compensatedOnly)
{
    ClearMarks();
    fSelection.Clear();
    if (fSample == nullptr)
        return;
    SString name;
    for (SInt32 item = kParmItemFirstParameter; item <= fMenu.GetCount(); ++item) {
        if (!NameOfItem(item, name))
            continue;
        GParameter* p = fSample->FindParmByName(name, false);
        // Applies to both modes, so "all" does not take the same fluorescence in twice, raw and
        // compensated.
        if (p == nullptr || IsUncompensatedTwin(*fSample, p))
            continue;
        if (compensatedOnly && !IsCompensatedReductionParameter(*fSample, p))
            continue;
        if (SPHolds(fSelection, name))
            continue;
        fMenu.SetItemMark(static_cast<short>(item), kSPMenuMark);
        fSelection.InsertItemAt(fSelection.GetCount(), name);
    }
}

void ReductionParameterMenu::Toggle(SInt32 item)
{
    SString name;
    if (!NameOfItem(item, name))
        return;
    // The list, not the item's mark, decides which way to toggle. A name taken out and put back
    // moves to the end: A, B, C becomes B, C, A.
    const SInt32 at = SPIndexOf(fSelection, name);
    if (at < 0) {
        fSelection.InsertItemAt(fSelection.GetCount(), name);
        fMenu.SetItemMark(static_cast<short>(item), kSPMenuMark);
    } else {
        fSelection.Delete(at);
        fMenu.SetItemMark(static_cast<short>(item), 0);
    }
}

void ReductionParameterMenu::Restore(const SStringArray& names)
{
    for (SInt32 i = 0; i < names.GetCount(); ++i) {
        const SString& name = *names[i];
        if (fSample == nullptr || fSample->FindParmByName(name, false) == nullptr || SPHolds(fSelection, name))
            continue;
        const SInt32 item = ItemOfName(name);
        // A name without an item is left out; selected, it would show no mark and could not be
        // toggled off in the menu.
        if (item == 0)
            continue;
        fSelection.InsertItemAt(fSelection.GetCount(), name);
        fMenu.SetItemMark(static_cast<short>(item), kSPMenuMark);
    }
}

void ReductionParameterMenu::AppendParameter(GParameter* parameter)
{
    if (parameter == nullptr)
        return;
    SString descriptor;
    parameter->GetDescriptor(descriptor);
    const bool was = fMenu.SetBroadcasting(false);
    // Added at the end, so the numbers of the existing items do not change. The text is the
    // descriptor, since NameOfItem finds the parameter by it.
    fMenu.AppendMenu(descriptor, true);
    fMenu.SetBroadcasting(was);
}

void ReductionParameterMenu::RemoveSeries(EReductionKind kind, const SString& base)
{
    const bool was = fMenu.SetBroadcasting(false);
    // The menu and the list are trimmed by the same kind and base; a name left in the list alone
    // would stay selected with no item to show it.
    RemoveReductionSeriesFromMenu(fMenu, kind, base);
    fMenu.SetBroadcasting(was);
    RemoveReductionSeriesFromList(fSelection, kind, base);
}
