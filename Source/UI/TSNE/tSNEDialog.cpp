// The t-SNE window and its run loop: settings, validation, the run states,
// the set-up of the engine over the population's channels, one iteration a
// pass, and the layout written into two parameters of the sample.
#include "Source/UI/TSNE/tSNEDialog.h"
#include "Source/UI/TSNE/tSNEBatchHooks.h"
#include "Source/UI/TSNE/tSNEDisplayHooks.h"

#include "Platform/Framework/LException.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LStdControl.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/Toolbox/DateTimeUtils.h"
#include "SClass/Dialogs/FStDialogEditor.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/FunctionLibraries/SStdLib.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/PanesAndViews/SCaption.h"
#include "SClass/PanesAndViews/SPaneUtilities.h"
#include "SClass/PanesAndViews/SPicture.h"
#include "SClass/Utilities/SDecimalNumberField.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Gates/FGate.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/GateMaskManager.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutEditor.h"
#include "Source/Data/Platforms/DerivedParameters/ReductionSeriesNames.h"
#include "Source/Data/PCALDA/SelectParameters.h"
#include "Source/Data/Platforms/DerivedParameters/DerivedParameterManager.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/TSNE/TSNE.h"
#include "Source/Data/TSNE/tSNEBatch.h"
#include "Source/Data/TSNE/tSNEDisplay.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>
#include <memory>
#include <vector>

// These values last as long as the program runs. SetUpWindow puts them into the panes and
// RememberSettings writes them back when the window closes normally, so the next window opens with
// the last settings; the values here serve the first one.
SString tSNE_Save_parmBase("P");
long tSNE_Save_maxIter = 1000;
double tSNE_Save_theta = 0.5;
double tSNE_Save_perplexity = 40.0;
long tSNE_Save_randseed = 0;
float tSNE_Save_LieIter = 200.0f;
float tSNE_Save_LieFactor = 12.0f;
float tSNE_Save_momIter = 200.0f;
float tSNE_Save_momStart = 0.5f;
float tSNE_Save_momFinal = 0.8f;
float tSNE_Save_eta = 200.0f;
long tSNE_Save_iterUpdate = 5;
UInt8 tSNE_Save_RandUnstained = 0;
float tSNE_Save_RandThreshold = 100.0f;
// Item 2 of the menu made by BuildInitMenu is "Principal Components". The item numbers of
// parameter pairs depend on the sample, so a pair is remembered by its base name in the string
// below.
long tSNE_Save_initMenu = 2;
SString tSNE_Save_initMenu_PCAParm;
long tSNE_Save_graphType = 2;
UInt8 tSNE_Save_makeMovie = 1;
UInt8 tSNE_Save_annoMovie = 1;
UInt8 tSNE_Save_fullLegend = 0;
SStringArray tSNE_Save_parms;
SStringArray tSNE_Save_paths;

// Calls visit(event, m) for the events the mask selects, in event order, where m counts the visits
// from 0. If only events 1 and 3 are selected, the calls are (1, 0) and (3, 1). Input, start
// layout and output channels all go through here, and that is what makes point m the same event in
// each of them.
template <class Visit>
static void tSNEForEachPopulationEvent(FSample* sample, SInt32 mask, SInt32 N, Visit visit)
{
    FGateMgr* gates = sample->GetGateMgr();
    bool allEvents = MaskSelectsAll(mask) || gates == nullptr;
    bool noData = false;
    SInt32 slot = -1;
    std::unique_ptr<StLoopSetup> loop;
    if (!allEvents) {
        // The gate has to be computed before the loop is set up on its mask.
        gates->ComputeGate(mask);
        SMemberMgr::EnsureLoopingSlots();
        // The set-up object must live until the event loop ends, so it is held outside this block;
        // LoopingTest uses its slot.
        loop = std::make_unique<StLoopSetup>(gates, mask, allEvents, noData, slot);
        if (loop->Error() != noErr) Throw_(loop->Error());
    }
    const SInt32 rows = sample->GetNRows();
    SInt32 m = 0;
    // The callers' arrays are sized for N events, so the walk stops there even if the mask selects
    // more. With fewer, the remaining entries keep what the caller put in them.
    for (SInt32 event = 0; event < rows && m < N; ++event) {
        if (!allEvents && (noData || !gates->LoopingTest(event, slot))) continue;
        visit(event, m);
        ++m;
    }
}

// Builds a table of N rows by D columns, stored row by row: event m's value for parameter d is at
// m * D + d. Values are the 8-bit channels as floats, 0 to 255. X is left empty when there is no
// sample, event or parameter.
void tSNEGatherInput(FSample* sample, SInt32 mask, SInt32 N, const std::vector<GParameter*>& parms,
                     bool randUnstained, float threshold, TSArray<float>& X)
{
    const SInt32 D = static_cast<SInt32>(parms.size());
    X.Clear();
    if (sample == nullptr || N <= 0 || D <= 0) return;
    // The table is indexed by 32-bit numbers: a larger one cannot be had.
    if (static_cast<SInt64>(N) * D > std::numeric_limits<SInt32>::max()) Throw_(memFullErr);
    // Writing the last element makes the array its full size, so the pointer taken next stays
    // valid through the filling.
    X[N * D - 1] = 0.0f;
    float* x = X.GetData();
    std::fill(x, x + static_cast<size_t>(N) * D, 0.0f);
    // Unstained events spread evenly over the channels below the threshold;
    // a threshold at channel 0 leaves nothing to spread into.
    std::vector<UInt8> below(parms.size(), 0);
    // Each parameter has its own scale, so the same threshold can fall on a different channel in
    // each column. Without the option all entries stay 0 and no value is replaced.
    if (randUnstained)
        for (SInt32 d = 0; d < D; ++d) below[d] = parms[d]->ScaleToByte(threshold);
    tSNEForEachPopulationEvent(sample, mask, N, [&](SInt32 event, SInt32 m) {
        float* row = x + static_cast<size_t>(m) * D;
        for (SInt32 d = 0; d < D; ++d) {
            UInt8 value = parms[d]->GetByte(event);
            // The replacement depends on the event's number, so repeated runs see the same input.
            // With the threshold at channel 40, event 85 gets 85 % 40 = 5.
            if (below[d] > 0 && parms[d]->GetScaleValue(event, false) < threshold)
                value = static_cast<UInt8>(event % below[d]);
            row[d] = value;
        }
    });
}

namespace {

// The seeds of random starts come from a generator of the tool's own, seeded
// once per run of the program.
TSNERandom& tSNESeedGenerator()
{
    // A static local is built on the first call only; later seeds continue the same sequence.
    static TSNERandom generator(static_cast<UInt64>(std::time(nullptr)) ^ (Microseconds() << 16));
    return generator;
}

SString tSNEFieldText(const LEditField* field)
{
    const std::string text = field->GetText();
    return SString(text.c_str(), static_cast<SInt32>(text.size()));
}

// Pass calls this on every turn, so the caption is set only when its text differs.
void tSNESetCaption(SCaption* caption, const SString& text)
{
    SString now;
    caption->GetDescriptor(now);
    if (!now.IsEqual(text)) caption->SetDescriptor(text);
}

void tSNEShow(LPane* pane, bool shown)
{
    if (shown && !pane->IsVisible())
        pane->Show();
    else if (!shown && pane->IsVisible())
        pane->Hide();
}

void tSNEEnable(LPane* pane, bool enabled)
{
    if (enabled && !pane->IsEnabled())
        pane->Enable();
    else if (!enabled && pane->IsEnabled())
        pane->Disable();
}

// A button the person could have pressed: messages of hidden or disabled
// buttons (still queued, or sent by a script) are ignored.
bool tSNELive(const LPane* pane) { return pane->IsVisible() && pane->IsEnabled(); }

// A start that is still pending counts as running: Close is disabled and Pause can already be
// pressed.
bool tSNEIsRunning(SInt32 state) { return state == ktSNEStarting || state == ktSNERunning; }

// The window and its loop over one population.
class tSNETool {
public:
    tSNETool(FPopulationNode* population, FSample* sample, StGetFullMask& fullMask, SInt32 count, bool downSample);
    ~tSNETool();
    tSNETool(const tSNETool&) = delete;
    tSNETool& operator=(const tSNETool&) = delete;

    void Run();

private:
    void FindPanes();
    void FindPairs();
    void SetUpWindow();
    void BuildInitMenu();
    void Pass();
    void ReadBase();
    void ReadFields();
    void ShowControls();
    void SetButtons(bool valid);
    void ShowCounter();
    void HandleMessage(MessageT message);
    void SetUpRun();
    void GatherInput(const std::vector<GParameter*>& parms, GParameter* pairX, GParameter* pairY,
                     TSArray<float>& X);
    void MakeOutputParameters();
    SInt32 ChooseSeed();
    void Iterate();
    void RefreshSample();
    void Close();
    void RememberSettings();

    // The state shared with the batch and display hooks, which receive it by reference and may
    // change the run state, the settings and the selection.
    tSNERun fRun;
    // Declared before fParms and so destroyed after it, because fParms works on a menu in this
    // dialog's window.
    std::unique_ptr<FStDialogEditor> fDialog;
    UInt32 fIdleSleep = 0;  // the handler's own wait for events, used between runs
    std::unique_ptr<ReductionParameterMenu> fParms;
    bool fClose = false;
    // False until the first ReadBase. Without it an empty base field would equal the empty
    // lastBase and never be looked up.
    bool fBaseRead = false;
};

tSNETool::tSNETool(FPopulationNode* population, FSample* sample, StGetFullMask& fullMask, SInt32 count,
                   bool downSample)
{
    fRun.node = population;
    fRun.sample = sample;
    fRun.fullMask = &fullMask;
    // A copy of the mask's current value. tSNESwitchPopulation has to renew it whenever the full
    // mask moves to another node.
    fRun.mask = fullMask.Get();
    fRun.count = count;
    fRun.downSample = downSample;
    // The pairs must be known before SetUpWindow, which builds the start menu from them.
    FindPairs();
    fDialog = std::make_unique<FStDialogEditor>(ktSNEWindow, LCommander::GetTopCommander());
    // Pass sets the sleep time to 0 during runs, so the dialog's own value is kept here to be put
    // back.
    fIdleSleep = fDialog->GetSleepTime();
    fRun.dialog = fDialog.get();
    FindPanes();
    SetUpWindow();
}

tSNETool::~tSNETool()
{
    // After a normal end Close has already released all this and nothing is left to do. When an
    // exception leaves Run, Close is skipped and this is the only release.
    delete fRun.engine;
    fRun.engine = nullptr;
    tSNEDiscardMovie(fRun);
    tSNEDiscardBatch(fRun);
}

void tSNETool::FindPanes()
{
    LWindow* w = fDialog->GetDialog();
    tSNEPanes& ui = fRun.ui;
    // The methods of this class use the pane pointers without testing them, so each is fetched as
    // a required pane of the expected type.
    ui.seedUsed = FindRequiredPane<SCaption>(w, 'SdUs', "UI_seedUsed");
    ui.enterSeedCap = FindRequiredPane<SCaption>(w, 'sdCp', "UI_enterSeedCap");
    ui.errMsg = FindRequiredPane<SCaption>(w, 'ErrM', "UI_errMsg");
    ui.makeMovie = FindRequiredPane<LStdCheckBox>(w, 'Movi', "UI_makeMovie");
    ui.annoMovie = FindRequiredPane<LStdCheckBox>(w, 'Anno', "UI_annoMovie");
    ui.fullLegend = FindRequiredPane<LStdCheckBox>(w, 'WSet', "UI_fullLegend");
    ui.saveMovie = FindRequiredPane<LPushButton>(w, 'SMov', "UI_saveMovie");
    ui.deleteButton = FindRequiredPane<LPushButton>(w, 'Dele', "UI_deleteButton");
    ui.startButton = FindRequiredPane<LPushButton>(w, 'Star', "UI_startButton");
    ui.closeButton = FindRequiredPane<LPushButton>(w, 'Clos', "UI_closeButton");
    ui.pauseButton = FindRequiredPane<LPushButton>(w, 'Paus', "UI_pauseButton");
    ui.resetButton = FindRequiredPane<LPushButton>(w, 'Rese', "UI_resetButton");
    ui.continueButton = FindRequiredPane<LPushButton>(w, 'Cont', "UI_continueButton");
    ui.parmBase = FindRequiredPane<LEditField>(w, 'PNam', "UI_parmBase");
    ui.maxIter = FindRequiredPane<LEditField>(w, 'MaxI', "UI_maxIter");
    ui.theta = FindRequiredPane<SDecimalNumberField>(w, 'Thet', "UI_theta");
    ui.perplexity = FindRequiredPane<SDecimalNumberField>(w, 'Perp', "UI_perplexity");
    ui.randSeed = FindRequiredPane<LEditField>(w, 'RSee', "UI_randseed");
    ui.lieIter = FindRequiredPane<SDecimalNumberField>(w, 'LieI', "UI_LieIter");
    ui.lieFactor = FindRequiredPane<SDecimalNumberField>(w, 'LieF', "UI_LieFactor");
    ui.momIter = FindRequiredPane<SDecimalNumberField>(w, 'MomI', "UI_momIter");
    ui.momStart = FindRequiredPane<SDecimalNumberField>(w, 'MomS', "UI_momStart");
    ui.momFinal = FindRequiredPane<SDecimalNumberField>(w, 'MomF', "UI_momFinal");
    ui.eta = FindRequiredPane<SDecimalNumberField>(w, 'EtaV', "UI_eta");
    ui.iterUpdate = FindRequiredPane<SDecimalNumberField>(w, 'ItUp', "UI_iterUpdate");
    ui.randUnstained = FindRequiredPane<LStdCheckBox>(w, 'RndU', "UI_randUnstained");
    ui.randThreshold = FindRequiredPane<SDecimalNumberField>(w, 'RndV', "UI_randThreshold");
    ui.picture = FindRequiredPane<SPicture>(w, 'Disp', "UI_Picture");
    ui.legend = FindRequiredPane<SPicture>(w, 'Lege', "UI_Legend");
    ui.iterations = FindRequiredPane<SCaption>(w, 'ItNm', "UI_iterations");
    ui.initMenu = FindRequiredPane<SPopupMenu>(w, 'Init', "UI_initMenu");
    ui.parmsMenu = FindRequiredPane<SPopupMenu>(w, 'Parm', "UI_parmsMenu");
    ui.graphMenu = FindRequiredPane<SPopupMenu>(w, 'GTyp', "UI_graphMenu");
    ui.overlayMenu = FindRequiredPane<SPopupMenu>(w, 'Over', "UI_overlayMenu");
}

// Pairs of existing PCA or LDA parameters offer their first two members as a
// start layout: "PCA Base 1/5" with "PCA Base 2/5".
void tSNETool::FindPairs()
{
    FSample* sample = fRun.sample;
    for (SInt16 i = 0; i < sample->GetNParms(); ++i) {
        GParameter* p = sample->GetParm(i, false);
        if (p == nullptr) continue;
        const SString& name = p->Name();
        if (!name.StartsWith("PCA") && !name.StartsWith("LDA")) continue;
        // In "PCA Base 1/5" the last blank is at 8 and the last slash at 10, which gives base "PCA
        // Base" and tail "5". Names without both marks are not part of a series.
        const SInt32 blank = name.FindReverse(' ');
        const SInt32 slash = name.FindReverse('/');
        if (blank <= 0 || slash < 0) continue;
        SString base(name.Data(), blank);
        SString tail(name.Data() + slash + 1);
        // The second member of a series has the same base as the first, so each base is offered
        // once.
        if (fRun.pairBases.FindIndexOf(base) >= 0) continue;
        SString first(base), second(base);
        first.Append(" 1/");
        first.Append(tail);
        second.Append(" 2/");
        second.Append(tail);
        if (sample->FindParmByName(first, false) == nullptr || sample->FindParmByName(second, false) == nullptr)
            continue;
        // Both lists grow together: entry i of each belongs to menu item ktSNEInitFirstPair + i.
        fRun.pairBases[SStringArray::NextNewElement]->Assign(base);
        fRun.pairFirstNames[SStringArray::NextNewElement]->Assign(first);
    }
}

void tSNETool::BuildInitMenu()
{
    SPopupMenu* menu = fRun.ui.initMenu;
    menu->RemoveAll();
    // The order of these four texts must match the ktSNEInit constants, since the item number
    // itself is stored as the setting; the pairs follow after them.
    for (const char* text : {"Deterministic", "Principal Components", "Random seed", "Specified seed"})
        menu->AppendMenu(SString(text), true);
    for (SInt32 i = 0; i < fRun.pairBases.GetCount(); ++i) {
        const SString& base = *fRun.pairBases[i];
        SString text(base.StartsWith("PCA") ? "PCA " : "LDA ");
        text.Append("Parameters ");
        // Skips the four characters of "PCA " or "LDA ": base "PCA Base" becomes "PCA Parameters
        // Base 1 & 2".
        if (base.Length() > 4) text.Append(base.Data() + 4);
        text.Append(" 1 & 2");
        menu->AppendMenu(text, true);
    }
    SInt32 item = tSNE_Save_initMenu;
    // A remembered pair item says nothing about this sample's pairs, so it falls back to principal
    // components unless the loop below finds the remembered base name again.
    if (item >= ktSNEInitFirstPair || item < ktSNEInitDeterministic) item = ktSNEInitPrincipal;
    for (SInt32 i = 0; i < fRun.pairBases.GetCount(); ++i)
        if (fRun.pairBases[i]->IsEqual(tSNE_Save_initMenu_PCAParm)) item = ktSNEInitFirstPair + i;
    // The maximum comes first so that the chosen item lies within the control's range.
    menu->SetMaxValue(menu->GetCount());
    menu->SetValue(item);
}

void tSNETool::SetUpWindow()
{
    tSNEPanes& ui = fRun.ui;
    ui.seedUsed->SetDescriptor(SString());
    ui.errMsg->SetDescriptor(SString());
    ui.makeMovie->SetValue(tSNE_Save_makeMovie != 0);
    ui.annoMovie->SetValue(tSNE_Save_annoMovie != 0);
    ui.fullLegend->SetValue(tSNE_Save_fullLegend != 0);
    ui.parmBase->SetText(tSNE_Save_parmBase.Data() != nullptr ? tSNE_Save_parmBase.Data() : "");
    ui.maxIter->SetValue(static_cast<SInt32>(tSNE_Save_maxIter));
    ui.theta->SetValue(tSNE_Save_theta);
    ui.perplexity->SetValue(tSNE_Save_perplexity);
    ui.randSeed->SetValue(static_cast<SInt32>(tSNE_Save_randseed));
    ui.lieIter->SetValue(tSNE_Save_LieIter);
    ui.lieFactor->SetValue(tSNE_Save_LieFactor);
    ui.momIter->SetValue(tSNE_Save_momIter);
    ui.momStart->SetValue(tSNE_Save_momStart);
    ui.momFinal->SetValue(tSNE_Save_momFinal);
    ui.eta->SetValue(tSNE_Save_eta);
    ui.iterUpdate->SetValue(static_cast<SInt32>(tSNE_Save_iterUpdate));
    ui.randUnstained->SetValue(tSNE_Save_RandUnstained != 0);
    ui.randThreshold->SetValue(tSNE_Save_RandThreshold);
    ui.picture->CalcLocalFrameRect(fRun.dispFrame);
    ui.legend->CalcLocalFrameRect(fRun.legendFrame);
    BuildInitMenu();

    // The display menus are built from the graph type and the overlay paths, so both must be
    // restored before the call.
    fRun.graphType = tSNE_Save_graphType;
    fRun.overlayPaths = tSNE_Save_paths;
    tSNEBuildDisplayMenus(fRun);

    fParms = std::make_unique<ReductionParameterMenu>(*ui.parmsMenu->GetMenuUtility(), fRun.sample, fRun.selected,
                                                      EParmMenuTool::kTSNE);
    // The items have to be in the menu before the remembered parameters can be selected among
    // them.
    fParms->Build();
    fParms->Restore(tSNE_Save_parms);

    fRun.legendDirty = true;
    fRun.redraw = false;
    fRun.state = ktSNEIdle;
    fRun.counter = 0;
    fRun.lastShown = 0;
    // Setting the controls broadcast their values; none of it is the person's.
    fDialog->ClearQueue();
}

void tSNETool::Run()
{
    while (!fClose) Pass();
    // Reached only when the person closes the window; an exception goes straight to the destructor
    // and leaves the remembered settings alone.
    Close();
}

// One turn of the window. Settings are read from the panes and checked, the controls follow the
// state, then comes a set-up or a single iteration, then any drawing, and last one message. A
// state set by the message takes effect in the next turn, after the panes have been read again, so
// a run starts with what the fields show.
void tSNETool::Pass()
{
    if (gTaskManager != nullptr) gTaskManager->DoOneTask();
    ReadBase();
    ReadFields();
    ShowControls();
    SString message;
    const bool valid = tSNEValidateSettings(fRun.settings, fRun.selected.GetCount(), fRun.count, message);
    tSNESetCaption(fRun.ui.errMsg, message);
    SetButtons(valid);
    // Comes before the set-up so that "Starting" is put in the caption ahead of the slow work, and
    // so that the counter is no longer -1.
    ShowCounter();
    // This happens when the maximum is raised after a run: finished at 1000 with 1500 now in the
    // field, the run counts as paused and Continue goes on from 1000.
    if (fRun.state == ktSNEFinished && fRun.counter < fRun.settings.maxIter) fRun.state = ktSNEPaused;
    tSNEGraphTypeAndOverlays(fRun);
    // A choice in the parameter menu can change which series exist, so the Delete button's
    // condition is worked out again.
    if (fParms->ActOnChoice()) fRun.parmsExist = MenuHasReductionSeries(fParms->Menu(), EReductionKind::kTSNE, fRun.lastBase);
    if (fRun.state == ktSNEStarting)
        SetUpRun();
    else if (fRun.state == ktSNERunning)
        Iterate();
    if (fRun.state == ktSNEIdle) fRun.redraw = false;
    if (fRun.legendDirty) tSNEBuildLegend(fRun);
    if (fRun.redraw) {
        tSNERedraw(fRun);
        fRun.redraw = false;
    }
    // Must follow the redraw: the run's last picture has to be made before tSNEEndBatchRun takes
    // run.movie away.
    if (fRun.batch.active && fRun.state == ktSNEFinished) tSNEEndBatchRun(fRun);

    // While a run goes, a pass must not wait for events that never come:
    // the default wait would hold it to ten iterations a second.
    const bool busy = fRun.state == ktSNEStarting || fRun.state == ktSNERunning;
    fDialog->SetSleepTime(busy ? 0 : fIdleSleep);
    const MessageT msg = fDialog->DoDialog();
    HandleMessage(msg);
    // A pause passes the unfinished layout to the rest of the workspace too; a finished single run
    // asks for the same through fRun.refresh.
    if (fRun.refresh || msg == 'Paus') {
        RefreshSample();
        fRun.refresh = false;
    }
    if (!tSNEIsRunning(fRun.state) && gTaskManager != nullptr) gTaskManager->DoOneTask();
}

void tSNETool::ReadBase()
{
    const SString base = tSNEFieldText(fRun.ui.parmBase);
    // The menu is searched for the series only when the base has changed, not on every turn.
    if (fBaseRead && base.IsEqual(fRun.lastBase)) return;
    fBaseRead = true;
    fRun.lastBase = base;
    fRun.settings.parmBase = base;
    fRun.parmsExist = MenuHasReductionSeries(fParms->Menu(), EReductionKind::kTSNE, base);
}

void tSNETool::ReadFields()
{
    tSNEPanes& ui = fRun.ui;
    tSNESettings& s = fRun.settings;
    // The panes are the source of the settings. A value written only to fRun.settings lasts until
    // the next turn, so code that changes one must set its pane too.
    s.maxIter = ui.maxIter->GetValue();
    s.randSeed = ui.randSeed->GetValue();
    s.theta = ui.theta->GetFloatValue();
    s.perplexity = ui.perplexity->GetFloatValue();
    s.lieIter = ui.lieIter->GetFloatValue();
    s.lieFactor = ui.lieFactor->GetFloatValue();
    s.momIter = ui.momIter->GetFloatValue();
    s.momStart = ui.momStart->GetFloatValue();
    s.momFinal = ui.momFinal->GetFloatValue();
    s.eta = ui.eta->GetFloatValue();
    const float update = ui.iterUpdate->GetFloatValue();
    // Fractions are cut, 2.7 to 2, and anything up to 1 gives 1. Iterate takes the counter modulo
    // this number, so it must not be 0.
    s.iterUpdate = update > 1.0f ? static_cast<SInt32>(update) : 1;
    s.makeMovie = ui.makeMovie->GetValue() != 0;
    s.annoMovie = ui.annoMovie->GetValue() != 0;
    s.fullLegend = ui.fullLegend->GetValue() != 0;
    s.initItem = ui.initMenu->GetValue();
    s.randUnstained = ui.randUnstained->GetValue() != 0;
    s.randThreshold = ui.randThreshold->GetFloatValue();
}

void tSNETool::ShowControls()
{
    tSNEPanes& ui = fRun.ui;
    const tSNESettings& s = fRun.settings;
    const SInt32 state = fRun.state;
    tSNEShow(ui.enterSeedCap, s.initItem == ktSNEInitSpecified);
    tSNEShow(ui.randSeed, s.initItem == ktSNEInitSpecified);
    tSNEShow(ui.seedUsed, s.initItem == ktSNEInitRandom);
    tSNEShow(ui.saveMovie, s.makeMovie);
    // A movie can be saved only while no frames are being added to it.
    tSNEEnable(ui.saveMovie, fRun.movie != nullptr && (state == ktSNEPaused || state == ktSNEFinished));
    // The movie options are locked from the start of a run through its pauses, so they hold for
    // the whole run.
    const bool movieFree = state == ktSNEIdle || state == ktSNEFinished;
    tSNEEnable(ui.makeMovie, movieFree);
    tSNEEnable(ui.annoMovie, movieFree && s.makeMovie);
    tSNEEnable(ui.fullLegend, movieFree && s.makeMovie && s.annoMovie);
    tSNEEnable(ui.randThreshold, s.randUnstained);
}

// Each state sets its buttons without regard to the state before, so any change of state may come
// between two turns. Hidden or disabled buttons also block their messages, because HandleMessage
// tests them with tSNELive.
void tSNETool::SetButtons(bool valid)
{
    tSNEPanes& ui = fRun.ui;
    switch (fRun.state) {
        case ktSNEIdle:
            tSNEShow(ui.continueButton, false);
            tSNEShow(ui.pauseButton, true);
            tSNEEnable(ui.pauseButton, false);
            tSNEShow(ui.resetButton, false);
            tSNEShow(ui.startButton, true);
            tSNEEnable(ui.startButton, valid);
            tSNEShow(ui.deleteButton, fRun.parmsExist);
            break;
        case ktSNEStarting:
        case ktSNERunning:
            tSNEShow(ui.continueButton, false);
            tSNEShow(ui.pauseButton, true);
            tSNEEnable(ui.pauseButton, true);
            tSNEShow(ui.resetButton, false);
            tSNEShow(ui.startButton, true);
            tSNEEnable(ui.startButton, false);
            tSNEShow(ui.deleteButton, false);
            break;
        case ktSNEPaused:
            tSNEShow(ui.continueButton, true);
            tSNEEnable(ui.continueButton, true);
            tSNEShow(ui.pauseButton, false);
            tSNEShow(ui.resetButton, true);
            tSNEShow(ui.startButton, false);
            tSNEShow(ui.deleteButton, false);
            break;
        case ktSNEFinished:
            tSNEShow(ui.continueButton, true);
            // Raising the maximum above the counter enables Continue at once; later in the same
            // turn Pass makes the state paused, from which the message is accepted.
            tSNEEnable(ui.continueButton, fRun.counter < fRun.settings.maxIter);
            tSNEShow(ui.pauseButton, false);
            tSNEShow(ui.resetButton, false);
            tSNEShow(ui.startButton, true);
            tSNEEnable(ui.startButton, valid);
            tSNEShow(ui.deleteButton, fRun.parmsExist);
            break;
        default: break;
    }
    tSNEEnable(ui.closeButton, !tSNEIsRunning(fRun.state));
}

void tSNETool::ShowCounter()
{
    if (fRun.counter == fRun.lastShown) return;
    SString text;
    // -1 marks a start that is about to happen. Counter and lastShown both become 0, so "Starting"
    // stays in the caption until the first iteration makes the counter 1.
    if (fRun.counter == -1) {
        text.Assign("Starting");
        fRun.counter = fRun.lastShown = 0;
    } else {
        if (fRun.batch.active)
            tSNEBatchCounterText(fRun, text);
        else
            text.Assign(fRun.counter);
        fRun.lastShown = fRun.counter;
    }
    tSNESetCaption(fRun.ui.iterations, text);
}

void tSNETool::HandleMessage(MessageT message)
{
    tSNEPanes& ui = fRun.ui;
    switch (message) {
        case 'Star':
            if (!tSNELive(ui.startButton)) break;
            // Drops what was queued behind this click, so that a second press meant for the old
            // state does not act on the new one.
            fDialog->ClearQueue();
            if (OptionKeyDown()) {
                tSNEStartBatch(fRun);
                break;
            }
            // Only asks for the run. SetUpRun does the work in the next turn.
            fRun.state = ktSNEStarting;
            fRun.counter = -1;
            break;
        case 'Paus':
            if (!tSNELive(ui.pauseButton)) break;
            fDialog->ClearQueue();
            // A set-up the engine refused left nothing to pause.
            if (tSNEIsRunning(fRun.state)) fRun.state = ktSNEPaused;
            break;
        case 'Cont':
            if (!tSNELive(ui.continueButton)) break;
            fDialog->ClearQueue();
            // Resuming leaves engine, layout and counter as they are. Without an engine the state
            // does not change.
            if (fRun.state == ktSNERunning)
                fRun.state = ktSNEPaused;
            else if (fRun.state == ktSNEPaused && fRun.engine != nullptr)
                fRun.state = ktSNERunning;
            break;
        case 'Rese':
            if (!tSNELive(ui.resetButton)) break;
            fDialog->ClearQueue();
            // The engine stays allocated; the next set-up or the closing of the window deletes it.
            tSNEDiscardMovie(fRun);
            tSNEDiscardBatch(fRun);
            fRun.batch.active = false;
            fRun.state = ktSNEIdle;
            fRun.counter = 0;
            break;
        case 'Dele': {
            if (!tSNELive(ui.deleteButton)) break;
            SString question("*This will delete all tSNE parameters with \"");
            question.Append(fRun.lastBase);
            question.Append("\" in their ID.  You cannot undo this and will have to re-create them.");
            // The question and the deletion both use lastBase, so what the person agrees to is
            // what is deleted.
            if (ConfirmButtonNames(question.Data(), "Delete", "Cancel"))
                DeletetSNEParameters(fRun.lastBase, fRun.sample, ui.parmsMenu, fRun.selected, fRun.parmsExist,
                                     fRun.outParms);
            break;
        }
        case 'Help': LaunchUrl(ktSNEHelpLink); break;
        case 'SMov':
            if (tSNELive(ui.saveMovie)) tSNESaveMovie(fRun);
            break;
        case 'Clos':
            if (tSNELive(ui.closeButton)) fClose = true;
            break;
        default: break;
    }
}

// A run's set-up: input channels, start layout, output parameters, seed and
// the engine.
void tSNETool::SetUpRun()
{
    fRun.clockStartUs = Microseconds();
    // Set before the batch row is applied, because tSNEApplyBatchRow may change it to finished,
    // and that must not be overwritten.
    fRun.state = ktSNERunning;
    if (fRun.batch.active && !tSNEApplyBatchRow(fRun)) return;   // no row left to run
    // The previous engine is kept up to this point so that a finished run could still be
    // continued.
    delete fRun.engine;
    fRun.engine = nullptr;
    FSample* sample = fRun.sample;
    const tSNESettings& s = fRun.settings;

    std::vector<GParameter*> parms;
    for (SInt32 i = 0; i < fRun.selected.GetCount(); ++i) {
        // The selection holds names, so the parameters are looked up afresh for each run; a name
        // the sample lacks is a failed check.
        GParameter* p = sample->FindParmByName(*fRun.selected[i], true);
        if (p == nullptr) AssertionFailed("parms[i]", __FILE__, __LINE__);
        parms.push_back(p);
    }

    const SInt32 item = s.initItem;
    const bool random = item == ktSNEInitRandom || item == ktSNEInitSpecified;
    const bool principal = item == ktSNEInitPrincipal;
    const bool pair = item >= ktSNEInitFirstPair;
    if (item == ktSNEInitDeterministic) {
        // The rank start works on the first columns: widest spread first.
        FGateMgr* gates = sample->GetGateMgr();
        std::vector<double> sd(parms.size());
        for (size_t i = 0; i < parms.size(); ++i) {
            bool ok = true;
            sd[i] = parms[i]->SD(gates, fRun.mask, false, 0, -1, ok);
        }
        // Both arrays are exchanged together so that each deviation stays with its parameter.
        // Parameters A, B, C with deviations 3, 9, 5 become B, C, A with 9, 5, 3.
        for (size_t i = 0; i < parms.size(); ++i)
            for (size_t j = i + 1; j < parms.size(); ++j)
                if (sd[j] > sd[i]) {
                    std::swap(sd[i], sd[j]);
                    std::swap(parms[i], parms[j]);
                }
    }

    const SInt32 N = fRun.count;
    fRun.Y.Clear();
    if (N > 0) {
        // Y holds two coordinates per event, x at 2 * m and y at 2 * m + 1. Writing the last
        // element sizes the array, which must be done before GatherInput writes a start layout
        // into it.
        fRun.Y[2 * N - 1] = 0.0f;
        std::fill(fRun.Y.GetData(), fRun.Y.GetData() + 2 * N, 0.0f);
    }

    GParameter* pairX = nullptr;
    GParameter* pairY = nullptr;
    if (pair) {
        // The first pair item gives index 0. Only the first member's name is stored; "PCA Base
        // 1/5" yields "PCA Base 2/5" for the second.
        const SInt32 index = item - ktSNEInitFirstPair;
        if (index >= fRun.pairFirstNames.GetCount()) AssertionFailed("pairFirstNames", __FILE__, __LINE__);
        SString first(*fRun.pairFirstNames[index]);
        SString second(first);
        second.Replace("1/", "2/");
        pairX = sample->FindParmByName(first, true);
        pairY = sample->FindParmByName(second, true);
        if (pairX == nullptr || pairY == nullptr) AssertionFailed("pairParms", __FILE__, __LINE__);
    }

    TSArray<float> X;
    // X is local to the set-up: Initialize receives it once, and the later iterations are given
    // only Y.
    GatherInput(parms, pairX, pairY, X);
    MakeOutputParameters();
    const SInt32 seed = ChooseSeed();

    fRun.engine = new TSNE();
    const OSErr err = fRun.engine->Initialize(
        X, N, static_cast<long>(parms.size()), 2, static_cast<float>(s.theta), static_cast<float>(s.perplexity), seed,
        fRun.Y, s.maxIter, static_cast<long>(s.lieIter), static_cast<long>(s.momIter), s.momStart, s.momFinal,
        s.lieFactor, s.eta, random, principal, pair);
    if (err != noErr) {
        // Settings the engine cannot run (validation keeps them out).
        delete fRun.engine;
        fRun.engine = nullptr;
        fRun.state = ktSNEIdle;
        fRun.counter = 0;
        return;
    }
    // The earlier movie is dropped only now, after the engine has accepted the settings; a refused
    // set-up leaves it in place.
    tSNEDiscardMovie(fRun);
    const UInt64 now = Microseconds();
    // Microseconds to milliseconds: 2,500,000 becomes 2500. The clock then starts again, so the
    // iterations are timed without the set-up.
    fRun.startupMs = static_cast<SInt32>((now - fRun.clockStartUs) / 1000);
    fRun.clockStartUs = now;
    fRun.counter = 0;
    // Tells Close that the sample's parameters were touched and that the workspace must be
    // refreshed.
    fRun.runStarted = true;
}

void tSNETool::GatherInput(const std::vector<GParameter*>& parms, GParameter* pairX, GParameter* pairY,
                           TSArray<float>& X)
{
    const tSNESettings& s = fRun.settings;
    // The same mask and count are used here and for the pair below, so row m of X and point m of Y
    // belong to one event.
    tSNEGatherInput(fRun.sample, fRun.mask, fRun.count, parms, s.randUnstained, s.randThreshold, X);
    if (pairX == nullptr || pairY == nullptr) return;
    // The pair's channels, centred on 0, are the start layout.
    float* y = fRun.Y.GetData();
    tSNEForEachPopulationEvent(fRun.sample, fRun.mask, fRun.count, [&](SInt32 event, SInt32 m) {
        // Channel 0 becomes -0.5, 128 becomes 0 and 255 about 0.496.
        y[2 * m] = pairX->GetByte(event) * (1.0f / 256.0f) - 0.5f;
        y[2 * m + 1] = pairY->GetByte(event) * (1.0f / 256.0f) - 0.5f;
    });
}

void tSNETool::MakeOutputParameters()
{
    FSample* sample = fRun.sample;
    fRun.outParms.Clear();
    fRun.outNames.Clear();
    for (SInt32 k = 1; k <= 2; ++k) {
        const SString name = ReductionSeriesName(EReductionKind::kTSNE, fRun.settings.parmBase, k, 2);
        // A t-SNE parameter with this very name is used again, so a new run with the same base
        // overwrites the earlier layout instead of adding a second pair.
        GParameter* p = sample->FindParmByName(name, false);
        // The lookup also answers a name differing in case; only the exact one is ours.
        if (p != nullptr && (!p->Name().IsEqual(name) || p->GetKind() != kParmTSNE)) p = nullptr;
        if (p == nullptr) {
            p = new GParameter(name, SString(), sample);
            p->SetKind(kParmTSNE);
            // Eight bits and a range of 256 fit the channel bytes that tSNELayoutToChannels
            // writes.
            p->SetDataLength(8);
            p->SetDataRange(256);
            p->SetGain(1.0f);
            // The sample receives the parameter here, and the menu line after it keeps the
            // window's list in step.
            sample->AddParameter(p, true);
            fParms->AppendParameter(p);
        }
        // A fresh array holds whatever memory held: until the run writes,
        // the channels are those its blob keeps (none for a new parameter).
        p->BlobToSNEData();
        // Index 0 is the x axis and index 1 the y axis, in the order Iterate hands them on.
        fRun.outParms[k - 1] = p;
        fRun.outNames[k - 1]->Assign(name);
    }
    fRun.parmsExist = true;
}

SInt32 tSNETool::ChooseSeed()
{
    tSNEPanes& ui = fRun.ui;
    // The typed seed is used as it stands, and the "Used" caption is emptied.
    if (fRun.settings.initItem == ktSNEInitSpecified) {
        ui.seedUsed->SetDescriptor(SString());
        return fRun.settings.randSeed;
    }
    // Each other start gets a fresh seed, including those where the engine is not told to start at
    // random.
    const SInt32 r = tSNESeedGenerator().Next31();
    // The remainder is 0 to 89997, so seeds run from 10001 to 99998 and always have five digits.
    const SInt32 seed = std::abs(r) % 89998 + 10001;
    // The seed also goes into the field, so choosing "Specified seed" afterwards uses the same
    // number again.
    ui.randSeed->SetValue(seed);
    fRun.settings.randSeed = seed;
    SString used("(Used: ");
    used.Append(seed);
    used.Append(")");
    ui.seedUsed->SetDescriptor(used);
    return seed;
}

void tSNETool::Iterate()
{
    if (fRun.engine == nullptr) {
        fRun.state = ktSNEIdle;
        return;
    }
    // Does a single iteration, numbered from 0 by the counter, so that the window can answer the
    // person between iterations.
    fRun.engine->Iterate(fRun.Y, fRun.counter, 1);
    ++fRun.counter;
    const tSNESettings& s = fRun.settings;
    // The layout is written out at each multiple of iterUpdate and at the end: with an update of 5
    // and a maximum of 52, at 5, 10 and so on to 50, then at 52.
    if (fRun.counter % s.iterUpdate != 0 && fRun.counter < s.maxIter) return;
    GParameter* out[2] = {fRun.outParms[0], fRun.outParms[1]};
    tSNELayoutToChannels(fRun.Y.GetData(), fRun.count, fRun.sample, fRun.mask, out);
    // The blob takes both coordinates of each event, hence twice the count; it must follow the
    // channel writing so that both describe the same layout.
    for (GParameter* p : out) p->SNEDataToBlob(2 * fRun.count);
    if (fRun.counter >= s.maxIter) {
        fRun.state = ktSNEFinished;
        // Runs of a batch do not each refresh the workspace; at the latest Close does it, since
        // runStarted is set.
        if (!fRun.batch.active) fRun.refresh = true;
    }
    fRun.redraw = true;
}

void tSNETool::RefreshSample()
{
    FSample* sample = fRun.sample;
    const SInt16 count = static_cast<SInt16>(fRun.outParms.GetCount());
    // After a deletion outParms is empty, and the node gets a null list with a count of 0.
    if (FSampleNode* node = sample->GetNode())
        node->NewParmInvalidateData(false, count > 0 ? fRun.outParms.GetData() : nullptr, count);
    if (FWorkspace* workspace = sample->GetWorkspace())
        if (FLayoutEditor* layouts = workspace->GetLayoutEditor()) layouts->CompensationChanged(sample);
}

void tSNETool::Close()
{
    delete fRun.engine;
    fRun.engine = nullptr;
    // A window closed without a run has changed no channels, so the refresh is left out.
    if (fRun.runStarted) {
        RefreshSample();
        if (FSampleNode* node = fRun.sample->GetNode()) node->UpdateDimensionMenu();
    }
    tSNEDiscardMovie(fRun);
    tSNEDiscardBatch(fRun);
    // Must run while the dialog still exists, because the values are read from its panes.
    RememberSettings();
}

void tSNETool::RememberSettings()
{
    const tSNEPanes& ui = fRun.ui;
    tSNE_Save_parmBase = tSNEFieldText(ui.parmBase);
    tSNE_Save_maxIter = ui.maxIter->GetValue();
    tSNE_Save_theta = ui.theta->GetFloatValue();
    tSNE_Save_perplexity = ui.perplexity->GetFloatValue();
    tSNE_Save_randseed = ui.randSeed->GetValue();
    tSNE_Save_LieIter = ui.lieIter->GetFloatValue();
    tSNE_Save_LieFactor = ui.lieFactor->GetFloatValue();
    tSNE_Save_momIter = ui.momIter->GetFloatValue();
    tSNE_Save_momStart = ui.momStart->GetFloatValue();
    tSNE_Save_momFinal = ui.momFinal->GetFloatValue();
    tSNE_Save_eta = ui.eta->GetFloatValue();
    tSNE_Save_iterUpdate = static_cast<long>(ui.iterUpdate->GetFloatValue());
    tSNE_Save_graphType = fRun.graphType;
    tSNE_Save_parms = fRun.selected;
    tSNE_Save_paths = fRun.overlayPaths;
    tSNE_Save_makeMovie = ui.makeMovie->GetValue() != 0;
    tSNE_Save_annoMovie = ui.annoMovie->GetValue() != 0;
    tSNE_Save_fullLegend = ui.fullLegend->GetValue() != 0;
    tSNE_Save_initMenu = ui.initMenu->GetValue();
    tSNE_Save_RandUnstained = ui.randUnstained->GetValue() != 0;
    tSNE_Save_RandThreshold = ui.randThreshold->GetFloatValue();
    // Only an item beyond the fixed four has a base name to remember; for the others the name is
    // emptied so that BuildInitMenu does not return to an old pair.
    const SInt32 pairIndex = tSNE_Save_initMenu - ktSNEInitFirstPair;
    if (pairIndex >= 0 && pairIndex < fRun.pairBases.GetCount())
        tSNE_Save_initMenu_PCAParm = *fRun.pairBases[pairIndex];
    else
        tSNE_Save_initMenu_PCAParm = "";
}

}  // namespace

// Tests one rule after another and reports the first that fails, so the order decides which
// message is seen. The floating-point rules are written as a negated range, which makes a NaN fail
// as well. Perplexity must exceed the number of selected parameters: with 12 selected, 12 is
// refused and 12.5 passes. Window and batch both use these rules.
bool tSNEValidateSettings(const tSNESettings& s, SInt32 selectedCount, SInt32 populationCount, SString& message)
{
    const char* problem = nullptr;
    if (selectedCount < 2)
        problem = "Select 2 or more parameters to visualize";
    else if (s.maxIter < 50 || s.maxIter > 999999)
        problem = "Minimum 50 iterations";
    else if (!(s.theta >= 0.0 && s.theta <= 1.0))
        problem = "Theta must be 0 - 1";
    else if (!(s.perplexity > selectedCount && s.perplexity < 200.0))
        problem = "Perplexity must be > # parameters and <200";
    else if (!(s.lieFactor >= 0.0f && s.lieFactor < 100.0f))
        problem = "P value factor must be 0-100";
    else if (!(s.lieIter >= 0.0f))
        problem = "P value lying iteration must be >=0";
    else if (!(s.momIter >= 0.0f))
        problem = "Momentum switch iteration must be >=0";
    else if (!(s.momStart >= 0.0f && s.momStart <= 1.0f))
        problem = "Initial momentum must be 0-1";
    else if (!(s.momFinal >= s.momStart && s.momFinal <= 1.0f))
        problem = "Final momentum must be >initial and <1";
    else if (!(s.eta >= 0.0f && s.eta <= 100000.0f))
        problem = "Eta must be 0 - 100,000";
    else if (!(s.iterUpdate > 0))
        problem = "Iteration update must be >1";
    // Each point needs more neighbours than the perplexity asks for.
    else if (populationCount <= TSNE::NeighbourCount(static_cast<float>(s.perplexity)))
        problem = "You need more events to compute.";
    // An acceptable set empties the message, which is how Pass clears the error caption.
    message.Assign(problem != nullptr ? problem : "");
    return problem == nullptr;
}

// Stretches each coordinate on its own to channels 1 to 255 and writes them to the two parameters.
// Channel 0 is kept for events outside the population, so the display can tell them apart. The
// scale follows the current extremes, so an event's channel can change between updates even if its
// point does not move.
void tSNELayoutToChannels(const float* Y, SInt32 N, FSample* sample, SInt32 mask, GParameter* const outParms[2])
{
    if (sample == nullptr || outParms[0] == nullptr || outParms[1] == nullptr) return;
    float lo[2] = {0.0f, 0.0f};
    float hi[2] = {0.0f, 0.0f};
    for (SInt32 d = 0; d < 2; ++d) {
        // The first point starts both extremes; starting from 0 would stretch the range of a
        // layout that lies wholly on one side of it.
        if (N > 0) lo[d] = hi[d] = Y[d];
        for (SInt32 n = 1; n < N; ++n) {
            lo[d] = std::min(lo[d], Y[2 * n + d]);
            hi[d] = std::max(hi[d], Y[2 * n + d]);
        }
        // A dimension collapsed to one value still reads channel 1.
        if (hi[d] == lo[d]) hi[d] += 1.0f;
    }
    // Every event is zeroed first, because the visits below reach only the population and an
    // earlier run may have written others.
    const SInt32 rows = sample->GetNRows();
    for (SInt32 d = 0; d < 2; ++d)
        for (SInt32 event = 0; event < rows; ++event) outParms[d]->SetByte(event, 0);
    tSNEForEachPopulationEvent(sample, mask, N, [&](SInt32 event, SInt32 m) {
        for (SInt32 d = 0; d < 2; ++d) {
            // With extremes -2 and 6, the value 0 gives 1 + 2 * 254 / 8 = 64.5, cut to channel 64;
            // -2 gives 1 and 6 gives 255.
            const SInt32 channel = static_cast<SInt32>(1 + (Y[2 * m + d] - lo[d]) * 254 / (hi[d] - lo[d]));
            outParms[d]->SetByte(event, static_cast<UInt8>(channel & 0xFF));
        }
    });
}

void DeletetSNEParameters(SString& base, FSample* sample, SPopupMenu* parmMenu, SStringArray& selected, bool& exists,
                          TSArray<GParameter*>& outParms)
{
    bool deleted = false;
    // Exactly this base's pair: an empty base field must not take every t-SNE series.
    if (sample != nullptr) deleted = DerivedParameterManager(*sample).DeleteReductionSeries(EReductionKind::kTSNE, base);
    // The pointers may refer to parameters just deleted, so none is kept.
    outParms.Clear();
    if (deleted && sample != nullptr)
        if (FWorkspace* workspace = sample->GetWorkspace())
            if (FLayoutEditor* layouts = workspace->GetLayoutEditor()) layouts->CompensationChanged(sample);
    // Without a menu the series counts as gone; with one, the menu is asked again after the
    // removal.
    exists = false;
    if (parmMenu != nullptr) {
        SMenuUtility& menu = *parmMenu->GetMenuUtility();
        RemoveReductionSeriesFromMenu(menu, EReductionKind::kTSNE, base);
        exists = MenuHasReductionSeries(menu, EReductionKind::kTSNE, base);
    }
    // A deleted name left in the selection would fail the lookup in the next set-up.
    RemoveReductionSeriesFromList(selected, EReductionKind::kTSNE, base);
}

void tSNESwitchPopulation(tSNERun& run, FPopulationNode* population)
{
    if (population == nullptr) return;
    // The gates must be up to date before the mask and the count are taken from the population.
    population->ComputePopulationGates();
    if (run.fullMask != nullptr) {
        run.fullMask->SwitchToNode(population);
        // Without the new mask the next run would still visit the old population's events, with
        // the new population's count.
        run.mask = run.fullMask->Get();
    }
    run.count = population->Count(true);
    SString oldName, newName;
    if (run.node != nullptr) run.node->GetName(oldName);
    population->GetName(newName);
    // Overlay paths that contain the old population's name are changed to the new name. An empty
    // old name gives nothing to search for.
    if (oldName.Length() > 0)
        for (SInt32 i = 0; i < run.overlayPaths.GetCount(); ++i)
            run.overlayPaths[i]->Replace(oldName.Data(), newName.Data());
    FGate* gate = population->GetGate();
    run.downSample = gate != nullptr && gate->IsDownSampleGate();
    // Comes last, because the old name above is read from the previous node.
    run.node = population;
}

void tSNEDialog(FAnalysisNode* node)
{
    auto* population = dynamic_cast<FPopulationNode*>(node);
    if (population == nullptr) return;
    TaskApplicationService::Get().AddUsage(ktSNEUsageCounter, 1);
    FSample* sample = population->ParentSample();
    if (sample == nullptr) return;
    sample->Reload(true);
    StObjectLocker lock(sample);
    // Declared before the tool and so destroyed after it; the tool keeps a pointer to this object
    // for the whole session.
    StGetFullMask fullMask(population);
    population->ComputePopulationGates();
    FGate* gate = population->GetGate();
    const bool downSample = gate != nullptr && gate->IsDownSampleGate();
    const SInt32 count = population->Count(true);
    // An empty population opens no window, so the tool can count on at least one event.
    if (count <= 0) return;
    // The first button is "Cancel", so a true answer means stop.
    if (count > ktSNEManyEvents && ConfirmButtonNames(ktSNEManyEventsMessage, "Cancel", "Do tSNE", 0)) return;
    // An exception inside ends the tool: the window and what it holds go
    // with the tool object; parameters made so far stay in the sample.
    try {
        // Leaving the try block by either way destroys the tool, so the window is already gone
        // when the message below is shown.
        tSNETool tool(population, sample, fullMask, count, downSample);
        tool.Run();
    } catch (const LException& e) {
        // Failed checks have told the person; the event loop would drop a
        // memory failure without a word and the window would just vanish.
        if (e.GetErrorCode() != memFullErr) throw;
        // One source of this error is tSNEGatherInput: 22 million events with 100 parameters need
        // 2.2 billion entries, more than the 2,147,483,647 a 32-bit index can reach.
        NotifyPlainText(SString("The tSNE window closed: there is not enough memory for this many events."));
    }
}
