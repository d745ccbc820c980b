// The samples pane turning the shown samples and the selection into
// something else: groups from keyword values, exported event data, the
// database tables, and the parameter list the export dialog offers.
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"

#include "Platform/Framework/LException.h"
#include "Platform/PowerPlant/LControl.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "Platform/Toolbox/Files.h"
#include "SClass/FilesAndStreams/SFileStream.h"
#include "SClass/FilesAndStreams/SafeFileName.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/PanesAndViews/SCaption.h"
#include "SClass/Utilities/SAnimationCursor.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Analysis/Groups/DBTableFiles.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "Source/Data/Parameters/UNameQuestionService.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleList.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/UI/Workspace/TwistWidgets/FGroupTwistWidget.h"

#include <memory>
#include <string>

namespace {

constexpr const char* kSampleExportSource = "Source/Documents/Workspace/TwistWidgets/FSampleTwistWidgetExport";
constexpr ResIDT kKeywordGroupsDialogID = 138;
constexpr SInt16 kSamplePaneExportTitle = 2;
constexpr size_t kSamplePaneExportNameBytes = 255;
// Counts prefix and tail together but not the ".FCS" that MakeBatchFileName adds after them, so a
// fitted name is at most 28 + 4 = 32 characters.
constexpr SInt32 kSamplePaneBatchNameChars = 28;
const char kKeywordGroupsSeparator[] = " = ";

// Finds a dialog pane by ID and casts it to the class the caller expects. A null dialog, an
// unknown ID and a pane of another class all end the same way: the failure is reported under the
// name in what, and null is returned.
template <typename T>
T* KwGroupsPane(LWindow* dialog, PaneIDT id, const char* what)
{
    T* pane = dialog != nullptr ? dynamic_cast<T*>(dialog->FindPaneByID(id)) : nullptr;
    if (pane == nullptr) AssertionFailed(what, kSampleExportSource, __LINE__);
    return pane;
}

// The text passes through a Str255, whose length byte limits it to 255 characters.
SString KwGroupsPaneText(LPane* pane)
{
    Str255 text;
    pane->GetDescriptor(text);
    SString out;
    out.Assign(text);
    return out;
}

// A separator stays a separator; every other item is taken literally, so
// that a keyword value's characters are never read as menu marks.
void KwGroupsFillMenu(SPopupMenu* menu, const SStringArray& items)
{
    menu->RemoveAll();
    for (SInt32 i = 0; i < items.GetCount(); ++i) {
        const SString& item = *items[i];
        menu->AppendMenu(item, !item.IsEqual(SString("-")));
    }
}

// Without a workspace, a preferences object or a record the answer is false, so the keyword menu
// is then built with the show-all option off.
bool KwGroupsShowAllKeywords(FWorkspace* workspace)
{
    GenericPreferences* prefs = PrefObj(workspace != nullptr ? workspace->WorkspacePreferences() : nullptr);
    if (prefs == nullptr) return false;
    PreferencesRecord* record = prefs->GetPreferenceSource(QY_ShowAllKeywords);
    return record != nullptr && record->QY_ShowAllKeywords;
}

// The rows that hold events.
bool SamplePaneHoldsEvents(FAnalysisNode* node) { return dynamic_cast<FPopulationNode*>(node) != nullptr; }

// Listed in the same order as SamplePaneWriteTables passes the tables to a node; keep the two in
// step.
const char* const kSamplePaneTableNames[] = {"gating", "boundary", "statistics"};

// Both branches of BuildDBTables write through here, so a row gives the same kinds of records
// whether it is selected alone or with others.
void SamplePaneWriteTables(DBTableFiles& tables, TwistListNode* node)
{
    node->PutPopulationRecord(tables.Gating(), tables.Boundary(), tables.Statistics(), 0);
}

}  // namespace

// ---- groups from keyword values ---------------------------------------------------------------

void FSampleTwistWidget::GetAllKeywordValues(const SString& keyword, SStringArray& values)
{
    // The caller's array is replaced, not extended, and stays empty when there is no workspace or
    // sample manager.
    values.Clear();
    FSampleMgr* samples = fWorkspace != nullptr ? fWorkspace->GetSampleMgr() : nullptr;
    if (samples == nullptr) return;
    // The sample manager counts from 1, unlike the arrays here, so the loop includes SampleCount()
    // itself.
    for (SInt32 i = 1; i <= samples->SampleCount(); ++i) {
        FSample* sample = samples->GetSample(i);
        SString value;
        unsigned char numeric = 0;
        if (sample == nullptr || !FGroup::GetAttributeValue(sample, keyword, value, numeric)) continue;
        // Each distinct value is kept once: samples with A, B, A give A, B. A sample without the
        // keyword adds nothing, because the failed lookup above skips it.
        if (values.FindIndexOf(value) < 0) values.InsertItemAt(values.GetCount(), value);
    }
    values.Sort(true);
}

// Makes one group for each entry of values. With perValue set, name is only a prefix: "Tissue = "
// with the values Spleen and Liver makes "Tissue = Spleen" and "Tissue = Liver". Otherwise name is
// used as it stands.
void FSampleTwistWidget::MakeGroupsFromKeywordValues(const SString& keyword, const SStringArray& values,
                                                     const SString& name, bool perValue)
{
    if (fWorkspace == nullptr) return;
    for (SInt32 v = 0; v < values.GetCount(); ++v) {
        const SString& wanted = *values[v];
        FSampleList list;
        // The rows shown: the current group's samples.
        for (FAnalysisNode* row = fRoot.Child(0); row != nullptr; row = row->Next(0)) {
            if (!row->IsVisible()) continue;
            // A row that is not a sample row leaves sample null, and the next test passes over it.
            FSample* sample = dynamic_cast<FSampleNode*>(row) != nullptr ? row->ParentSample() : nullptr;
            SString value;
            if (sample == nullptr || !sample->GetKeywordValue(keyword, value, false)) continue;
            if (value.IsEqual(wanted)) list.Add(sample);
        }
        // A fresh copy for each value, so that every group name starts from the bare prefix and
        // does not collect the values before it.
        SString groupName(name);
        if (perValue) groupName.Append(wanted);
        fWorkspace->CreateGroupFromSampleList(list, groupName, false);
    }
}

// Runs the dialog as a loop. Each round first brings the menus, name field, captions and button
// into agreement with the current choices, then waits in DoDialog. Cancel leaves without a change,
// an accepted create makes the groups and leaves, and every other message only starts another
// round.
void FSampleTwistWidget::MakeGroupFromKeywordValue()
{
    if (fWorkspace == nullptr) return;
    StDialogHandler handler(kKeywordGroupsDialogID, fWorkspace);
    LWindow* dialog = handler.GetDialog();
    auto* keywords = KwGroupsPane<SPopupMenu>(dialog, 'KeyW', "keyword");
    auto* values = KwGroupsPane<SPopupMenu>(dialog, 'Valu', "values");
    auto* groupName = KwGroupsPane<LEditField>(dialog, 'GrNm', "groupName");
    auto* nameText = KwGroupsPane<SCaption>(dialog, 'Name', "nameText");
    auto* prefixText = KwGroupsPane<SCaption>(dialog, 'Prfx', "prefixText");
    auto* hintText = KwGroupsPane<SCaption>(dialog, 'Hint', "hintText");
    auto* create = KwGroupsPane<LControl>(dialog, 'Cre8', "creButton");

    SStringArray names;
    // The prompt takes menu item 1, since menu items count from 1. That is why k > 1 below means
    // that a real keyword is chosen.
    names.InsertItemAt(0, SString("Choose keyword"));
    FGroup::GetAllAttributeNames(fWorkspace, names, KwGroupsShowAllKeywords(fWorkspace), true);
    KwGroupsFillMenu(keywords, names);
    keywords->SetValue(1);
    values->Disable();
    dialog->Show();

    FGroupMgr* groups = fWorkspace->GetGroupMgr();
    // Zero is no menu item, so the first round sees a changed keyword and fills the value menu.
    SInt32 lastKeyword = 0;
    SInt32 lastValue = 0;
    SString keyword;
    for (;;) {
        const SInt32 k = keywords->GetValue();
        if (k > 1)
            values->Enable();
        else
            values->Disable();
        // The value menu is rebuilt only when the keyword changes. Rebuilding it each round would
        // put the person's chosen value back to item 1 every time.
        if (k != lastKeyword) {
            lastKeyword = k;
            SStringArray items;
            // These two entries fix the layout the rest of the method counts on: item 1 means a
            // group for each value, item 2 is the separator, and the found values start at item 3.
            // Two found values therefore become items 3 and 4.
            items.InsertItemAt(0, SString("New group for each value"));
            items.InsertItemAt(1, SString("-"));
            keyword.Clear();
            if (k > 1) {
                keywords->GetMenuItemText(static_cast<short>(k), keyword);
                SStringArray found;
                GetAllKeywordValues(keyword, found);
                items.Append(found);
            }
            KwGroupsFillMenu(values, items);
            values->SetValue(1);
            lastValue = 1;
            if (k > 1) {
                SString proposed(keyword);
                proposed.Append(kKeywordGroupsSeparator);
                groupName->SetDescriptor(proposed.PStr());
            }
        }
        // The separator is no choice; landing on it falls back to a group for each value.
        if (values->GetValue() == 2) values->SetValue(1);
        const SInt32 v = values->GetValue();
        // A chosen value proposes its name once; what the person types
        // afterwards stays.
        if (v >= 3 && v != lastValue) {
            SString value, proposed(keyword);
            values->GetMenuItemText(static_cast<short>(v), value);
            proposed.Append(kKeywordGroupsSeparator).Append(value);
            groupName->SetDescriptor(proposed.PStr());
        }
        // Stored every round, so going back to item 1 and choosing the same value again proposes
        // its name afresh.
        lastValue = v;
        const bool perValue = k > 1 && v == 1;
        // Read after the proposals above, so the checks below judge the text the field now shows.
        const SString name = KwGroupsPaneText(groupName);
        // Without a group manager there is nothing to compare with, and the name counts as unique.
        const bool unique = groups == nullptr || groups->IsNameUnique(name, nullptr);
        if (!name.IsEmpty() && !unique && !perValue)
            hintText->Show();
        else
            hintText->Hide();
        // With a group for each value the field holds only a prefix, so it may be empty or match
        // an existing group. A single group needs a name that is neither. Without a chosen keyword
        // the button stays disabled in both cases.
        if (k > 1 && ((!name.IsEmpty() && unique) || perValue))
            create->Enable();
        else
            create->Disable();
        if (v == 1) {
            prefixText->Show();
            nameText->Hide();
        } else {
            prefixText->Hide();
            nameText->Show();
        }

        const MessageT message = handler.DoDialog();
        if (message == 'Cncl' || message == 'Canc') return;
        // The create message counts only while the button is enabled, so the conditions above hold
        // however the message was sent.
        if (message != 'Cre8' || !create->IsEnabled()) continue;
        FGroup::AddToGlobalAttributeFavorites(keyword);
        SStringArray chosen;
        if (perValue) {
            // Starts at 3 to pass over the two fixed entries and includes the last item, since
            // menu items count from 1.
            for (SInt32 i = 3; i <= values->GetCount(); ++i) {
                SString value;
                values->GetMenuItemText(static_cast<short>(i), value);
                chosen.InsertItemAt(chosen.GetCount(), value);
            }
        } else {
            SString value;
            values->GetMenuItemText(static_cast<short>(v), value);
            chosen.InsertItemAt(0, value);
        }
        // The field is read again because name was taken before DoDialog, and the person may have
        // typed since.
        MakeGroupsFromKeywordValues(keyword, chosen, KwGroupsPaneText(groupName), perValue);
        // The groups pane grows by the new rows.
        if (FGroupTwistWidget* groupPane = fWorkspace->GetGroupWidget()) groupPane->AdjustImageSize();
        fWorkspace->Refresh();
        return;
    }
}

// ---- the parameters of the selection ----------------------------------------------------------

void FSampleTwistWidget::GetDimensionList(SStringArray& names, SStringArray& labels)
{
    // Merges the parameters of the selected rows' samples into names and labels, which run in
    // parallel: labels[i] belongs to names[i]. Neither is cleared here, so entries the caller
    // already has take part in the merge.
    TSArray<FAnalysisNode*> selected;
    GetSelectedNodes(selected);
    GenericPreferences* prefs = fWorkspace != nullptr ? fWorkspace->WorkspacePreferences() : nullptr;
    FSample* previous = nullptr;
    for (SInt32 i = 0; i < selected.GetCount(); ++i) {
        FSample* sample = selected[i]->ParentSample();
        // Skips neighbouring rows of one sample. A sample that turns up again later is read again,
        // which does no harm, as its names are found in the list already.
        if (sample == nullptr || sample == previous) continue;
        previous = sample;
        SStringArray sampleNames, sampleLabels;
        // The two calls differ only in their second argument, so that entry k of one list belongs
        // to entry k of the other. Should a label be lacking, the name stands in for it.
        sample->GetParameterList(sampleNames, false, prefs, 2);
        sample->GetParameterList(sampleLabels, true, prefs, 2);
        for (SInt32 k = 0; k < sampleNames.GetCount(); ++k) {
            const SString& name = *sampleNames[k];
            const SString& label = k < sampleLabels.GetCount() ? *sampleLabels[k] : name;
            const SInt32 at = names.FindIndexOf(name);
            if (at < 0) {
                names.InsertItemAt(names.GetCount(), name);
                labels.InsertItemAt(labels.GetCount(), label);
            } else if (at < labels.GetCount() && !labels[at]->IsEqual(label)) {
                // Samples that label one parameter differently share a neutral label: FL1 labelled
                // CD4 in one and CD8 in another becomes "FL1 : *". A third sample's label differs
                // from that too and only writes the same text again.
                SString mixed(name);
                mixed.Append(" : *");
                *labels[at] = mixed;
            }
        }
    }
}

// ---- exported events ----------------------------------------------------------------------------

void FSampleTwistWidget::ExportData(SStringArray& parameters, bool headerRow, bool keywords, char* delimiter,
                                    char* lineEnd, unsigned char format, SInt32 eventCount,
                                    bool keepUncompensated, SStringArray& extra)
{
    // One selected row goes straight to its sample's own export. Several rows ask for a folder
    // first and then get one file each, and declining the name or failing to make the folder ends
    // the export before anything is written.
    TSArray<FAnalysisNode*> selected;
    GetSelectedNodes(selected);
    if (selected.GetCount() == 0) return;
    if (selected.GetCount() == 1) {
        FSample* sample = selected[0]->ParentSample();
        AssertMsg_(sample != nullptr, "sample");
        // Here lineEnd comes before delimiter, while WriteTheFile below takes them the other way
        // round. Both are char*, so the compiler will not notice a swap.
        sample->ExportSingleNode(parameters, headerRow, keywords, lineEnd, delimiter, eventCount,
                                 dynamic_cast<FPopulationNode*>(selected[0]), format, keepUncompensated, extra);
        return;
    }

    SString folderName;
    if (!NameQuestionService::Get().Ask(SString("Enter the name of new folder"), SString("Exported Data"),
                                        folderName))
        return;
    FSSpec folder;
    if (FSample::MakeExportFolder(folderName, folder) == 0) return;
    const std::string folderPath = FSSpecPath(folder);

    SAnimationCursor cursor(128, 95, 10, kSamplePaneExportTitle, false);
    // A float, so that the progress fractions are not cut to zero by integer division. It cannot
    // be zero, because an empty selection has already returned.
    const float n = float(selected.GetCount());
    for (SInt32 i = 0; i < selected.GetCount(); ++i) {
        FAnalysisNode* node = selected[i];
        if (!SamplePaneHoldsEvents(node) || node->ParentSample() == nullptr) continue;
        // Progress goes by position in the selection, skipped rows included: the third of four
        // rows reports 0.5 with a step of 0.25. A cancel ends the loop and leaves the files
        // already written.
        if (cursor.DoTick(float(i) / n, 1.0f / n)) break;
        FSample* sample = node->ParentSample();
        auto* population = dynamic_cast<FPopulationNode*>(node);
        // Held until the end of this round, because WriteTheFile uses the mask it hands out.
        StGetFullMask mask(node);
        SString name;
        sample->MakeExportFilename(name, population, format, extra);
        // Sample and population names come from outside: one safe name in
        // the new folder; the export task creates it without overwriting.
        std::string safe;
        // A name that fails either check costs only its own row; the loop goes on with the next.
        if (!MakeSafeFileNameMacRoman(name, safe, kSamplePaneExportNameBytes) ||
            !SafeNameStaysInFolder(folderPath, safe))
            continue;
        FSSpec file;
        FSPathMakeFSSpec(folderPath + "/" + safe, &file);
        sample->WriteTheFile(file, parameters, headerRow, keywords, delimiter, lineEnd, eventCount, mask.Get(),
                             format, keepUncompensated);
    }
}

// ---- database tables -------------------------------------------------------------------------

void FSampleTwistWidget::BuildDBTables()
{
    TSArray<FAnalysisNode*> selected;
    GetSelectedNodes(selected);
    if (selected.GetCount() == 0) return;
    SString folderName;
    if (!NameQuestionService::Get().Ask(SString("Enter the name of the folder to contain the tables:"),
                                        SString("Zedezuro Tables"), folderName))
        return;
    FSSpec folder;
    if (FSample::MakeExportFolder(folderName, folder) == 0) return;

    // A function of its own so that the table files object is destroyed before the handler below
    // deletes the folder, which FSpDelete can do only when the folder is empty.
    auto writeTables = [&] {
        DBTableFiles tables(folder, kSamplePaneTableNames);
        if (selected.GetCount() == 1) {
            AssertMsg_(selected[0]->ParentSample() != nullptr, "sample");
            // A row selected alone is written whatever its kind; in a larger selection only
            // population rows are.
            SamplePaneWriteTables(tables, selected[0]);
        } else {
            SAnimationCursor cursor(128, 95, 10, kSamplePaneExportTitle, false);
            const float n = float(selected.GetCount());
            // A cancel stops the walk; the rows written so far are kept.
            for (SInt32 i = 0; i < selected.GetCount(); ++i) {
                auto* population = dynamic_cast<FPopulationNode*>(selected[i]);
                if (population == nullptr || population->ParentSample() == nullptr) continue;
                if (cursor.DoTick(float(i) / n, 1.0f / n)) break;
                StGetFullMask mask(population);
                // Runs before the row is written, with the mask above still held, and only for
                // rows that passed the checks.
                population->ComputePopulationGates();
                SamplePaneWriteTables(tables, population);
            }
        }
        // Reached after a cancel too, since the break leaves only the loop. An exception passes it
        // by, so a failed run is never committed.
        tables.Commit();
    };
    try {
        writeTables();
    } catch (...) {
        // The folder made for the tables is empty again: it goes too.
        FSpDelete(&folder);
        // The handler only cleans up; the caller still learns of the failure.
        throw;
    }
}

// ---- batch names ------------------------------------------------------------------------------

void FSampleTwistWidget::MakeBatchFileName(const SString& prefix, const SString& tail, SString& out)
{
    out.Assign(prefix);
    // Only the prefix gives way, so the tail that tells the files apart stays whole. A tail of 4
    // leaves room for 24, and a prefix of 30 is cut to those 24.
    const SInt32 room = kSamplePaneBatchNameChars - tail.Length();
    // A tail longer than 28 makes room negative. The prefix is then dropped entirely and the tail
    // still goes in uncut, so a tail of 30 gives a name of 34 with the extension.
    if (out.Length() > room) out.SetLength(room > 0 ? room : 0);
    out.Append(tail);
    out.Append(".FCS");
}
