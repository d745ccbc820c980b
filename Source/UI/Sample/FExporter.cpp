/*
 * Runs the export dialog from opening to the final call of TwistWidget::ExportData. HandleDialog
 * finds a sample, fills fPanes from it, then loops: it adjusts the panes to the chosen format,
 * waits for a message and acts on it. fPanes holds the dialog's state in both directions, while
 * the static kChooseButtonUncomp carries the preselection over to the next dialog. OK leads to the
 * export; Cancel returns without one.
 */
#include "Source/UI/Sample/FExporter.h"

#include "Source/Data/Gates/FEventNumberGate.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Data/HighLevelAppObjects/FErrMgr.h"
#include "Source/Data/Sample/ExportTaskRecord.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/UI/Workspace/WorkspaceAccess.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/UI/Workspace/TwistWidgets/TwistWidget.h"

bool FExporter::kChooseButtonUncomp = true;

namespace {

constexpr SInt32 kChooseMessage = 'Chuz';
constexpr SInt32 kHelpMessage = 'Help';

// The title offers the opposite of the current preselection: while the flag is true the
// compensated parameters are selected, so the button reads "Select All Uncompensated".
const char* ChooseTitle(bool uncomp)
{
    return uncomp ? "Select All Uncompensated" : "Select All Compensated";
}

}  // namespace

// Item 1 and any unexpected number give a tab.
const char* FExporter::DelimiterOfItem(SInt16 item)
{
    switch (item) {
    case 2: return ",";
    case 3: return " ";
    default: return "\t";
    }
}

// Item 1 and any unexpected number give a lone carriage return.
const char* FExporter::LineEndOfItem(SInt16 item)
{
    switch (item) {
    case 2: return "\r\n";
    case 3: return "\n";
    default: return "\r";
    }
}

FExporter::FExporter(TwistWidget* widget, bool multipleNodes, bool groupMode)
{
    HandleDialog(widget, multipleNodes, groupMode);
}

// Changes just the flag and the title; the caller must run SetListSelections afterwards for the
// rows to follow.
void FExporter::SwitchChooseButton()
{
    kChooseButtonUncomp = !kChooseButtonUncomp;
    fPanes.chooseTitle.Assign(ChooseTitle(kChooseButtonUncomp));
}

// For a compensated sample with the flag true, a fluorescence parameter FL1 is deselected while
// its compensated form <FL1> stays selected; with the flag false it is the reverse.
// Non-fluorescence parameters stay selected either way. Earlier choices in the vector are
// overwritten.
void FExporter::SetListSelections(SStringArray& names, std::vector<bool>& selected)
{
    selected.assign(size_t(names.GetCount()), true);
    const bool compensated = fSample != nullptr && fSample->IsCompensated();
    for (SInt32 i = 0; i < names.GetCount(); ++i) {
        const SString& name = *names[i];
        if (SParameter::IsEventNumber(name)) {
            selected[size_t(i)] = false;
            continue;
        }
        if (!compensated) continue;
        GParameter* p = fSample->FindParmByName(name, false);
        if (!GParameter::IsFluorescenceParameter(name, p)) continue;
        // When the sample does not find the parameter, a leading '<' in the name marks it as
        // compensated.
        const bool isComp = p != nullptr ? p->IsCompensated() : name.StartsWith('<');
        if ((!isComp && kChooseButtonUncomp) || (isComp && !kChooseButtonUncomp))
            selected[size_t(i)] = false;
    }
}

void FExporter::HandleDialog(TwistWidget* widget, bool multipleNodes, bool groupMode)
{
    TSArray<FAnalysisNode*> nodes;
    FAnalysisNode* first = nullptr;
    if (groupMode) {
        FGroup* group = widget->GetCurrentGroup();
        // A group is represented by its first sample; with no group or no such sample the function
        // returns before any window opens.
        fSample = group != nullptr ? group->GetNthSample(SString("1")) : nullptr;
        if (fSample == nullptr) return;
    } else {
        widget->GetSelectedNodes(nodes);
        first = nodes.GetCount() > 0 ? nodes[0] : nullptr;
        fSample = first != nullptr ? first->ParentSample() : nullptr;
    }
    FSample* firstSample = fSample;
    Assert_(firstSample);

    IExportDialogService& dialog = ExportDialogService::Get();
    // Clears what an earlier run left, because HandleDialog can be called again on the same
    // object.
    fPanes = ExportDialogPanes();
    dialog.OpenExportDialog(fPanes);
    // Closes the dialog on every way out of the function, including the early return on Cancel.
    struct StClose {
        IExportDialogService& d;
        ~StClose() { d.CloseExportDialog(); }
    } closer{dialog};
    AssertMsg_(fPanes.hasWindow, "window");
    AssertMsg_(fPanes.hasList, "listBox");
    AssertMsg_(fPanes.hasChoose, "fChooseComp");
    AssertMsg_(fPanes.hasHeaderRow, "checkBox");
    AssertMsg_(fPanes.hasKeywords, "keyBox");
    AssertMsg_(fPanes.hasLineEnd, "rowMenu");
    AssertMsg_(fPanes.hasDelimiter, "colMenu");
    AssertMsg_(fPanes.hasFormat, "dtMenu");
    AssertMsg_(fPanes.hasTextGroup, "format");

    fPanes.chooseTitle.Assign(ChooseTitle(kChooseButtonUncomp));

    SStringArray names, labels;
    GenericPreferences* prefs =
        WorkspacePrefsOf(fSample->GetWorkspace());
    // The names identify parameters for the export and the labels are what the list shows.
    // Selections are matched by index, so both lists must keep the same order.
    fSample->GetParameterList(names, false, prefs, 2);
    fSample->GetParameterList(labels, true, prefs, 2);
    fPanes.labels = labels;
    bool anyCompensated = false;
    for (SInt32 i = 0; i < names.GetCount(); ++i) anyCompensated |= names[i]->StartsWith('<');
    // With no compensated parameter there is nothing to switch between, so the button is hidden
    // and disabled.
    if (!anyCompensated) {
        fPanes.chooseVisible = false;
        fPanes.chooseEnabled = false;
    }
    SetListSelections(names, fPanes.selected);

    if (fPanes.hasRows) {
        // One number cannot describe several nodes or a whole group, so the field starts at 0.
        if (multipleNodes || groupMode) {
            fPanes.rows = 0;
        } else if (auto* population = dynamic_cast<FPopulationNode*>(first)) {
            // The population is invalidated and recalculated before it is counted, so the number
            // shown is not a stale one.
            population->InvalidateData(false);
            population->RecalculateSelf(true);
            fPanes.rows = population->Count(true);
        } else {
            fPanes.rows = fSample->GetNRows();
        }
    }

    if (FEventNumberGate::SampleHasIndexedInfo(fSample))
        fPanes.formatItem = kExportIndexedText;
    else
        fPanes.formatItem4Enabled = false;

    // The format's rules are applied before every wait. A message not handled below, such as one
    // from a changed menu, simply comes round again and updates the panes.
    for (;;) {
        switch (fPanes.formatItem) {
        case kExportIndexedText:
            fPanes.textGroupEnabled = false;
            fPanes.keywords = false;
            fPanes.headerRow = true;
            fPanes.lineEndItem = 1;
            fPanes.delimiterItem = 1;
            fPanes.rows = 0;
            fPanes.rowsEnabled = false;
            break;
        case kExportFCS:
            fPanes.textGroupEnabled = false;
            fPanes.rowsEnabled = true;
            break;
        default:
            fPanes.textGroupEnabled = true;
            fPanes.rowsEnabled = true;
            break;
        }
        const SInt32 message = dialog.NextExportMessage(fPanes);
        // The switch above is already closed, so this break leaves the loop and goes on to the
        // export.
        if (message == kExportDialogOK) break;
        if (message == kExportDialogCancel) return;
        if (message == kChooseMessage) {
            SwitchChooseButton();
            SetListSelections(names, fPanes.selected);
        } else if (message == kHelpMessage) {
            dialog.ShowHelpPage(kExportHelpPage);
        }
    }

    // Collects the selected names in list order and keeps the first of any duplicates: A, B, A
    // gives A, B.
    SStringArray chosen;
    for (SInt32 i = 0; i < names.GetCount(); ++i) {
        if (size_t(i) >= fPanes.selected.size() || !fPanes.selected[size_t(i)]) continue;
        bool seen = false;
        for (SInt32 k = 0; k < chosen.GetCount() && !seen; ++k) seen = chosen[k]->IsEqual(*names[i]);
        if (!seen) chosen.InsertItemAt(chosen.GetCount(), *names[i]);
    }
    // Selecting nothing exports the full list, including the event-number parameter that the
    // preselection leaves out.
    if (chosen.GetCount() == 0) chosen = names;
    const bool headerRow = fPanes.headerRow;
    const bool keywords = fPanes.keywords;
    SString lineEnd(LineEndOfItem(fPanes.lineEndItem));
    SString delimiter(DelimiterOfItem(fPanes.delimiterItem));
    const unsigned char format = static_cast<unsigned char>(fPanes.formatItem);
    const SInt32 eventCount = fPanes.hasRows ? fPanes.rows : 0;
    fPanes.windowVisible = false;
    // True unless the checkbox exists and is ticked, so a layout without it keeps the
    // uncompensated parameters.
    const bool keepUncompensated = !(fPanes.hasComp && fPanes.compChecked);
    SStringArray extra;
    widget->ExportData(chosen, headerRow, keywords, static_cast<char*>(delimiter),
                       static_cast<char*>(lineEnd), format, eventCount, keepUncompensated, extra);
}
