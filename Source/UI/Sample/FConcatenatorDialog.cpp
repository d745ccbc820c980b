/*
 * Runs the dialog that sets up a concatenation and hands the choices back in the caller's
 * settings. DlogLoop calls SetUp once, then repeats: UpdatePanes renews what depends on the
 * controls, DoDialog gives the next message, and the message is carried out, until Cancel or
 * Concatenate ends the loop and SaveSettings runs. The number of chosen nodes splits the work:
 * several nodes go into one file, a single node is batched over the samples of the current group.
 * SetUp and CountKeywordValues leave their counts in members, from which UpdatePanes makes its
 * message.
 */
#include "Source/UI/Sample/FConcatenatorDialog.h"

#include "Platform/Framework/UFileDialogService.h"
#include "Platform/PowerPlant/LCommander.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "Source/Data/FCSAndRelated/DataFileUnitConstants.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Analysis/Workspace/Nodes/ConcatenationRecord.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/UI/Sample/FSamplePickKeywordDialog.h"
#include "Source/UI/Workspace/WorkspaceAccess.h"
#include "Source/Analysis/Workspace/Nodes/IAnalysisHost.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

namespace {

constexpr SInt16 kConcatenationHelpPage = 76;
constexpr const char* kConcatenationKeywordPrompt =
    "Choose one or more keywords from the list below.  New parameters will be created from each keyword's values.";

void ConcatSetPaneText(LWindow* dialog, PaneIDT id, const std::string& text)
{
    LPane* pane = dialog != nullptr ? dialog->FindPaneByID(id) : nullptr;
    if (pane == nullptr) return;
    Str255 pascal;
    // A Pascal string has its length in byte 0, so at most 255 bytes fit: a text of 300 is cut to
    // its first 255.
    const size_t n = std::min<size_t>(text.size(), 255);
    pascal[0] = static_cast<UInt8>(n);
    std::memcpy(pascal + 1, text.data(), n);
    pane->SetDescriptor(pascal);
}

void ConcatShowPane(LWindow* dialog, PaneIDT id, bool show)
{
    if (LPane* pane = dialog->FindPaneByID(id)) {
        if (show) pane->Show();
        else pane->Hide();
    }
}

void ConcatEnablePane(LWindow* dialog, PaneIDT id, bool enable)
{
    if (LPane* pane = dialog->FindPaneByID(id)) {
        if (enable) pane->Enable();
        else pane->Disable();
    }
}

bool ConcatShowAllKeywords(FWorkspace* workspace)
{
    GenericPreferences* prefs = PrefObj(WorkspacePrefsOf(workspace));
    if (prefs == nullptr) return false;
    PreferencesRecord* record = prefs->GetPreferenceSource(QY_ShowAllKeywords);
    return record != nullptr && record->QY_ShowAllKeywords;
}

// The samples of the workspace's current group, in the group's order.
std::vector<FSample*> ConcatGroupSamples(FWorkspace* workspace)
{
    std::vector<FSample*> out;
    FGroup* group = workspace != nullptr ? AnalysisHostOf(workspace)->CurrentGroup() : nullptr;
    if (group == nullptr) return out;
    // Each member keeps its place even if SampleByID gives null, so the size of the result is the
    // member count of the group; code that uses the entries tests for null.
    for (SInt32 i = 0; i < group->GetCount(); ++i) out.push_back(AnalysisHostOf(workspace)->SampleByID(group->GetMember(i)));
    return out;
}

}  // namespace

FConcatenatorDialog::FConcatenatorDialog(FWorkspace* workspace, TSArray<FSample*>& samples,
                                         TSArray<FAnalysisNode*>& nodes)
    : FStDialogEditor(kConcatenationDialogLayout, LCommander::GetTopCommander()),
      fWorkspace(workspace),
      fSamples(samples),
      fNodes(nodes)
{
    LWindow* d = GetDialog();
    // A pane missing from the layout, or of another class, leaves its pointer null, and the
    // methods below test for that before use.
    fEventsField = dynamic_cast<LEditField*>(d->FindPaneByID('#Evt'));
    fBatchField = dynamic_cast<LEditField*>(d->FindPaneByID('Con#'));
    fPrefixField = dynamic_cast<LEditField*>(d->FindPaneByID('Pref'));
    fBatchKeywordMenu = dynamic_cast<SPopupMenu*>(d->FindPaneByID('KeyW'));
}

MessageT FConcatenatorDialog::DoDialog()
{
    // Queued messages are delivered, front first, before the base class is asked for a new one.
    // The two fCurrent members then describe the parameter of the message returned.
    if (fQueue.empty()) return FStDialogEditor::DoDialog();
    SQueuedMessage front = std::move(fQueue.front());
    fQueue.pop_front();
    fCurrentHasParam = front.hasParam;
    fCurrentParam = std::move(front.param);
    return front.message;
}

bool FConcatenatorDialog::ControlOn(PaneIDT id) const
{
    LPane* pane = GetDialog()->FindPaneByID(id);
    return pane != nullptr && pane->GetValue() != 0;
}

SInt32 FConcatenatorDialog::BatchSize() const
{
    const SInt32 size = fBatchField != nullptr ? fBatchField->GetValue() : 1;
    // UpdatePanes divides by this, so 0, negative numbers and a missing field become 1, one sample
    // per file.
    return size >= 2 ? size : 1;
}

SString FConcatenatorDialog::ChosenBatchKeyword() const
{
    SString text;
    // Item 1 is the prompt and a value below 1 is no choice; neither is a keyword, and nor is the
    // separator tested for below.
    if (fBatchKeywordMenu == nullptr || fBatchKeywordMenu->GetValue() <= 1) return text;
    fBatchKeywordMenu->GetStringValue(text);
    if (text.IsEqual(SString("-"))) text.Clear();
    return text;
}

void FConcatenatorDialog::FillBatchKeywordMenu()
{
    if (fBatchKeywordMenu == nullptr) return;
    fBatchKeywordMenu->RemoveAll();
    fBatchKeywordMenu->AppendMenu(SString("Select..."), true);
    SStringArray names;
    FGroup::GetAllAttributeNames(fWorkspace, names, ConcatShowAllKeywords(fWorkspace), true);
    for (SInt32 i = 0; i < names.GetCount(); ++i) {
        const SString& name = *names[i];
        // "-" is the separator after the favourites; names are literal.
        fBatchKeywordMenu->AppendMenu(name, !name.IsEqual(SString("-")));
    }
    fBatchKeywordMenu->SetValue(1);
}

void FConcatenatorDialog::CountKeywordValues()
{
    fKeywordValueCount = 0;
    const SString keyword = ChosenBatchKeyword();
    if (keyword.IsEmpty()) return;
    // The set counts distinct values, one file for each. A null sample adds the empty value: A, B,
    // A and one null make 3.
    std::set<std::string> values;
    for (FSample* sample : ConcatGroupSamples(fWorkspace)) {
        SString value;
        if (sample != nullptr) sample->GetKeywordValue(keyword, value, false);
        values.insert(std::string(value.Data(), static_cast<size_t>(value.Length())));
    }
    fKeywordValueCount = static_cast<SInt32>(values.size());
}

void FConcatenatorDialog::SetUp(const ConcatenationSettings& settings)
{
    LWindow* d = GetDialog();
    // Batching divides the group's samples, which has no meaning when the nodes themselves are the
    // input, so 'Btch' is enabled only when there are not several.
    const bool several = fNodes.GetCount() > 1;
    ConcatShowPane(d, 'BHt1', several);
    ConcatShowPane(d, 'FPrm', several);
    ConcatShowPane(d, 'BHt2', !several);
    ConcatShowPane(d, 'BPrm', !several);
    ConcatEnablePane(d, 'Btch', !several);
    FillBatchKeywordMenu();

    // The smallest known count, whatever the order and 0 included; counts
    // still unknown only add the note.
    bool anyKnown = false;
    fMinimumEvents = 0;
    fTotalEvents = 0;
    fSomeUncounted = false;
    for (SInt32 i = 0; i < fNodes.GetCount(); ++i) {
        auto* population = dynamic_cast<FPopulationNode*>(fNodes[i]);
        const SInt32 count = population != nullptr ? population->Count(false) : kCountNotCounted;
        if (count < 0) {
            fSomeUncounted = true;
            continue;
        }
        // The first known count is taken as it is; comparing it with the starting 0 would keep the
        // minimum at 0 for good. Counts of 500, unknown and 200 give a minimum of 200, a total of
        // 700 and the note.
        fMinimumEvents = anyKnown ? std::min(fMinimumEvents, count) : count;
        anyKnown = true;
        fTotalEvents += count;
    }
    if (fEventsField != nullptr) fEventsField->SetValue(fMinimumEvents);

    // One population: every sample of the current group should have it.
    fSomeWithoutGate = false;
    if (fNodes.GetCount() == 1) {
        ConcatenationPopulation chosen;
        // The node is turned into a path and looked up in each sample's tree; one sample without
        // it is enough for the note. An empty path names no gate to look for, so the test is left
        // out.
        if (IdentifyConcatenationPopulation(fNodes[0], chosen) && !chosen.path.IsEmpty()) {
            for (FSample* sample : ConcatGroupSamples(fWorkspace)) {
                if (sample == nullptr || sample->GetNode() == nullptr ||
                    FindConcatenationPopulation(sample->GetNode(), chosen.path) == nullptr) {
                    fSomeWithoutGate = true;
                    break;
                }
            }
        }
    }

    // Only choices that differ from all events and batching by number are set; otherwise these
    // controls stay as the layout made them.
    if (!settings.allEvents)
        if (LPane* p = d->FindPaneByID('EvCt')) p->SetValue(1);
    if (!settings.batchByNumber)
        if (LPane* p = d->FindPaneByID('BKey')) p->SetValue(1);
    if (LPane* p = d->FindPaneByID('Rand')) p->SetValue(settings.randomize ? 1 : 0);
    // A saved count replaces the minimum put in above; 0 or less leaves the minimum as the
    // proposal.
    if (settings.eventCount > 0 && fEventsField != nullptr) fEventsField->SetValue(settings.eventCount);
    if (fPrefixField != nullptr)
        fPrefixField->SetText(std::string(settings.prefix.Data(), static_cast<size_t>(settings.prefix.Length())));
    fKeywords = settings.keywords;
    SetKeyListInfo();
    if (fBatchField != nullptr) fBatchField->SetValue(settings.batchCount);
    if (!settings.batchKeyword.IsEmpty() && fBatchKeywordMenu != nullptr) {
        fBatchKeywordMenu->SetStringValue(settings.batchKeyword);
        // Counted directly here, because ClearQueue below drops any message from the menu that
        // would have caused it.
        CountKeywordValues();
    }
    // Setting the controls broadcast; none of it is the person's choice.
    ClearQueue();
}

void FConcatenatorDialog::UpdatePanes()
{
    LWindow* d = GetDialog();
    const bool someEvents = ControlOn('EvCt');
    const SInt32 perInput = fEventsField != nullptr ? fEventsField->GetValue() : 0;
    if (fNodes.GetCount() > 1) {
        // Three inputs at 1000 events each announce 3000; with all events it is the total SetUp
        // added up.
        const SInt32 events = someEvents ? fNodes.GetCount() * perInput : fTotalEvents;
        // The text is written only when the number changes, as this runs on every turn of the
        // loop.
        if (events != fShownValue) {
            std::string text = "Concatenated file will have " + std::to_string(events) + " events.";
            if (fSomeUncounted)
                text += "  [Note: since not all gates were computed, the actual count will be greater than this.]";
            ConcatSetPaneText(d, 'Info', text);
            fShownValue = events;
        }
    } else {
        const SInt32 samples = static_cast<SInt32>(ConcatGroupSamples(fWorkspace).size());
        SInt32 files = 0;
        // Rounded up: 10 samples in batches of 4 give 9 / 4 + 1 = 3 files. No samples is a case of
        // its own, since the formula would make 1 file of them in batches of 4.
        if (ControlOn('BNum')) files = samples > 0 ? (samples - 1) / BatchSize() + 1 : 0;
        else files = fKeywordValueCount;
        if (files != fShownValue) {
            std::string text = "This operation will create " + std::to_string(files) + " new data files.";
            if (fSomeWithoutGate)
                text += "  [Note: Not all samples have the selected gate; these will not be included in the "
                        "concatenation.]";
            ConcatSetPaneText(d, 'Info', text);
            fShownValue = files;
        }
    }
    ConcatEnablePane(d, 'Rand', fKeywords.GetCount() > 0);
    ConcatEnablePane(d, '#ofE', someEvents);
    ConcatEnablePane(d, '#Evt', someEvents);
    // An input cannot give more events than it holds: with a minimum of 200, asking for 500 brings
    // up the warning and 200 does not.
    ConcatShowPane(d, 'EWrn', someEvents && perInput > fMinimumEvents);
    ConcatEnablePane(d, 'Conc',
                     fNodes.GetCount() > 1 || ControlOn('BNum') || !ChosenBatchKeyword().IsEmpty());
}

void FConcatenatorDialog::SetKeyListInfo()
{
    // Keywords are joined with a plus sign, so Donor and Tube read Donor+Tube.
    std::string text;
    for (SInt32 i = 0; i < fKeywords.GetCount(); ++i) {
        if (i > 0) text += "+";
        text.append(fKeywords[i]->Data(), static_cast<size_t>(fKeywords[i]->Length()));
    }
    if (text.empty()) text = "No keywords chosen";
    ConcatSetPaneText(GetDialog(), 'Keys', text);
}

void FConcatenatorDialog::GetKeywords()
{
    if (fSamples.GetCount() == 0) return;
    // The picker makes the sample it shows element 0 of its array: a copy
    // keeps the inputs as they are.
    TSArray<FSample*> shown;
    for (SInt32 i = 0; i < fSamples.GetCount(); ++i) shown.InsertItem(shown.GetCount(), fSamples[i]);
    SStringArray chosen;
    {
        FSamplePickKeywordDialog picker(shown, chosen, SString(kConcatenationKeywordPrompt), false);
        picker.DlogLoop();
    }
    // Nothing chosen is a cancel: the earlier choice stays.
    if (chosen.GetCount() > 0) fKeywords = chosen;
}

void FConcatenatorDialog::SaveSettings(ConcatenationSettings& settings) const
{
    settings.allEvents = !ControlOn('EvCt');
    settings.batchByNumber = !ControlOn('BKey');
    settings.randomize = ControlOn('Rand');
    settings.eventCount = fEventsField != nullptr ? fEventsField->GetValue() : 0;
    settings.minimumEvents = fMinimumEvents;
    if (fPrefixField != nullptr) {
        const std::string prefix = fPrefixField->GetText();
        settings.prefix = SString(prefix.data(), static_cast<SInt32>(prefix.size()));
    }
    settings.keywords = fKeywords;
    settings.batchCount = fBatchField != nullptr ? fBatchField->GetValue() : settings.batchCount;
    const SString keyword = ChosenBatchKeyword();
    // An empty choice does not overwrite the stored keyword, so it can be offered again next time.
    if (!keyword.IsEmpty()) settings.batchKeyword = keyword;
}

bool FConcatenatorDialog::DlogLoop(ConcatenationSettings& settings)
{
    SetUp(settings);
    bool confirmed = false;
    for (;;) {
        UpdatePanes();
        const MessageT message = DoDialog();
        if (message == 'Cncl') break;
        if (message == 'Conc') {
            // Reaches here only while enabled, unless injected.
            LPane* conc = GetDialog()->FindPaneByID('Conc');
            // A disabled button's message is ignored and the loop goes on; a layout without the
            // button counts as enabled.
            if (conc == nullptr || conc->IsEnabled()) {
                confirmed = true;
                break;
            }
        } else if (message == 'Help') {
            LaunchHelpUrl(kConcatenationHelpPage);
        } else if (message == 'KeyW') {
            // Here 'KeyW' is the batch menu and 'Keyw' below opens the keyword picker: they differ
            // only in the case of the last letter.
            CountKeywordValues();
        } else if (message == 'Keyw') {
            GetKeywords();
            SetKeyListInfo();
        }
    }
    // Saved on Cancel too; only the return value says whether to concatenate.
    SaveSettings(settings);
    return confirmed;
}

bool ConcatenationWindowService::RunConcatenationDialog(FWorkspace* workspace, TSArray<FSample*>& samples,
                                                        TSArray<FAnalysisNode*>& nodes,
                                                        ConcatenationSettings& settings)
{
    // SetUp and the loop treat anything but several nodes as one, so an empty list ends here,
    // before a window is made.
    if (nodes.GetCount() == 0) return false;
    FConcatenatorDialog dialog(workspace, samples, nodes);
    return dialog.DlogLoop(settings);
}

bool ConcatenationWindowService::ChooseFolder(FSSpec& folder)
{
    return FileDialogService::Get().AskChooseFolder("Concatenate", "Choose the folder for the new data files.",
                                                    folder);
}

void InstallConcatenationWindowService()
{
    // Static because the service is given its address, which has to stay valid after this returns.
    static ConcatenationWindowService sService;
    ConcatenationDialogService::Install(&sService);
}
