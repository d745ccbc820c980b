/*
 * Connects the controls of the proliferation window with the node that owns the fit. A control
 * change arrives in ObeyGraphCommand, whose handlers read the panes and pass the values to the
 * node's setters; Calculate queues a task on the node instead of fitting here. Results come back
 * through FillTable, AssignDefaultFields, ModelValid and ModelFailed, and number fields are filled
 * with listening switched off so that they do not pass for user edits. The node is reached through
 * the graph pane, so the pane must be found and given its node before FinishCreate runs. The rest
 * builds text and pictures for copying.
 */
#include "Source/UI/Platforms/Proliferation/GProlifWindow.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/UScrap.h"
#include "Platform/PowerPlant/LControl.h"
#include "Platform/PowerPlant/UTextTraits.h"
#include "Platform/PowerPlant/UWindowsUsher.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/FunctionLibraries/SStdLib.h"
#include "SClass/PanesAndViews/SPaneUtilities.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SDecimalNumberField.h"
#include "SClass/Utilities/SFieldUtilities.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/UI/GraphWindow/GraphingPanes/GAxisPopup.h"
#include "Source/UI/Platforms/DNACellCycle/CCWindowSupport.h"
#include "Source/Analysis/Platforms/Proliferation/FProlifNode.h"
#include "Source/UI/Platforms/Proliferation/GProlifPane.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Tasks/TaskApplicationService.h"
#include "Source/UI/Workspace/WorkspaceAccess.h"
#include "Source/Analysis/Workspace/Nodes/IAnalysisHost.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr UInt32 kProlifGraphTypeHistogram = 5531;
// Lines are broken with carriage returns, the character InstallTable counts and splits on when it
// measures the table for a picture.
constexpr char kProlifInstructionText[] =
    "Click on \"Calculate\" to start a model fit... if desired, modify the model constraints first.  Remember to "
    "select at least as many peaks to fit as there are in the data.\r\rClick and drag over the undivided peak to "
    "force the fit to start there, if needed.";
constexpr char kProlifFailureText[] =
    "Computation of the model failed.  Try to adjust some of the fitting parameters before recalculating.";
// The results picture is this much wider than its widest line.
constexpr float kProlifTablePictureSlack = 1.2f;

// Sets a control without it telling the window.
void ProlifSetQuietly(GProlifWindow& window, LPane* pane, SInt32 value)
{
    if (pane == nullptr) return;
    // The earlier state is remembered because a caller may already have stopped the window's
    // listening; restarting it regardless would end that caller's quiet phase too early.
    const bool listening = window.IsListening();
    window.StopListening();
    pane->SetValue(value);
    if (listening) window.StartListening();
}

// The variant for number fields, which take a float. If the window heard this change,
// ObeyGraphCommand would treat it like typing and write the displayed number back to the node.
void ProlifSetFieldQuietly(GProlifWindow& window, SDecimalNumberField* field, float value)
{
    if (field == nullptr) return;
    const bool listening = window.IsListening();
    window.StopListening();
    field->SetValue(value);
    if (listening) window.StartListening();
}

void ProlifEnable(LPane* pane, bool on)
{
    // A missing pane is ignored, so callers can pass the result of a lookup straight on, as is
    // done for the optional fill box.
    if (pane != nullptr) on ? pane->Enable() : pane->Disable();
}

}  // namespace

// ---- the results text --------------------------------------------------------------------------

void GProlifResultsText::SetText(const SString& text)
{
    // Assigned directly and by length: a descriptor travels as a Pascal string, which holds at
    // most 255 characters, and a results table can be longer.
    mText.assign(static_cast<const char*>(text), size_t(text.Length()));
    Refresh();
}

SString GProlifResultsText::GetText() const
{
    SString text;
    GetDescriptor(text);
    return text;
}

// ---- creation -------------------------------------------------------------------------------

GProlifWindow::GProlifWindow(LStream* stream) : TFitWindow(stream) {}

GProlifWindow* GProlifWindow::CreateProlifWindow(FSample* sample, FWorkspace* workspace, FProlifNode* node,
                                                 bool offscreen)
{
    auto* window = ReadNodeWindow<GProlifWindow>(kProlifWindowLayoutID, workspace);
    if (window == nullptr) return nullptr;
    window->SetWorkspace(workspace);
    // The pane comes first because the window stores no node pointer of its own: SetProlifNode
    // hands the node to fObjPane and does nothing while that is null.
    window->FindObjPane();
    window->SetProlifNode(node);
    // Registered before the window is finished, so the failure path below has to undo it; it does
    // so only if the node still names this window.
    if (node != nullptr) node->SetWindow(window, 1);
    try {
        // FinishCreateSelf reads the node for the title, the gating path and the field values,
        // which is why the node is set above and not in Init.
        window->FinishCreate();
        window->SetContentColor(kGray2);
        window->Init(sample);
        window->SetUserCon(kProlifWindowLayoutID);
    } catch (...) {
        // A half-made window is no window: the node forgets it.
        if (node != nullptr && node->GetWindow(1) == window) node->SetWindow(nullptr, 1);
        window->AllowDeletion();
        delete window;
        return nullptr;
    }
    // Offscreen windows serve pictures only and are never shown or listed.
    if (!offscreen) UWindowsUsher::AddWindow(window);
    return window;
}

void GProlifWindow::FinishCreateSelf()
{
    // Both the node and its sample may be null here; the popup is then left without parameters.
    FProlifNode* node = GetProlifNode();
    FSample* sample = node != nullptr ? node->ParentSample() : nullptr;
    auto* xPopup = dynamic_cast<GAxisPopup*>(FindPaneByID(kProlifPaneXPopup));
    if (xPopup == nullptr) {
        AssertionFailed("popup", __FILE__, __LINE__);
    } else {
        xPopup->AddListener(this);
        // The sample's parameters go into the menu first, and LoadValues follows so that the popup
        // works with the filled menu.
        if (sample != nullptr && xPopup->GetMenuUtility() != nullptr) {
            sample->AttachToPopup(xPopup->GetMenuUtility(), false, 0);
            xPopup->LoadValues();
        }
    }
    if (auto* gate = dynamic_cast<LControl*>(FindPaneByID(kProlifPaneGate)))
        gate->AddListener(this);
    else
        AssertionFailed("pane", __FILE__, __LINE__);

    const SString title = CCNodeWindowTitle(node, sample, "Proliferation");
    SetDescriptor(title.PStr());
    if (LPane* path = FindPaneByID(kProlifPanePath)) path->SetDescriptor(CCGatingPathText(node).PStr());

    // These pointers are cached before SetProlifFields, which writes through them; a pane still
    // null at that point would be skipped without its value.
    fTable = FindRequiredPane<GProlifResultsText>(this, kProlifPaneResults, "fTable");
    fFixRatio = FindRequiredPane<LPane>(this, kProlifPaneFixRatio, "fFixRatio");
    fFixCV = FindRequiredPane<LPane>(this, kProlifPaneFixCV, "fFixCV");
    fConstrained = FindRequiredPane<LPane>(this, kProlifPaneConstrained, "fConstrained");
    fFixBackground = FindRequiredPane<LPane>(this, kProlifPaneFixBackground, "fFixBackground");
    peakCount = FindRequiredPane<SDecimalNumberField>(this, kProlifPanePeaks, "peakCount");
    ratioVal = FindRequiredPane<SDecimalNumberField>(this, kProlifPaneRatio, "ratioVal");
    cvVal = FindRequiredPane<SDecimalNumberField>(this, kProlifPaneCV, "cvVal");
    bkVal = FindRequiredPane<SDecimalNumberField>(this, kProlifPaneBackground, "bkVal");
    fShowOverlay = FindRequiredPane<LPane>(this, kProlifPaneOverlay, "fShowOverlay");

    // The node's values are shown before the whole layout is linked to the window, so opening a
    // window changes no setting of the node.
    SetProlifFields();
    // Every control of the layout talks to the window.
    LinkListenerToBroadcastersDeep(this, this);
    GParentGraphWindow::FinishCreateSelf();
}

void GProlifWindow::Init(FSample* sample)
{
    // Offscreen windows pass through Init as well and are therefore counted too.
    TaskApplicationService::Get().AddUsage(kProlifUsageCounter, 1);
    GProlifPane* pane = FindObjPane();
    PrepareFrame('GPFW');
    if (pane != nullptr) pane->SetSample(sample);
    FProlifNode* node = GetProlifNode();
    // The spec is only asked for when there is a node. An X parameter that is missing gives an
    // empty axis name rather than leaving the previous one.
    if (GraphSpec* spec = node != nullptr ? GetGraphSpec() : nullptr) {
        spec->SetYAxisName(SString("Histogram"));
        GParameter* x = node->GetXParameter();
        spec->SetXAxisName(x != nullptr ? x->Name() : SString());
        spec->SetType(kProlifGraphTypeHistogram);
    }
    // The popup and the pane are updated after the spec has received its names and type, since
    // both are meant to show the new state.
    SetAxesPopups();
    if (pane != nullptr) {
        pane->GraphSpecChanged();
        pane->SetTargetable(false);
    }
    InvalidateGraph();
}

GProlifPane* GProlifWindow::FindObjPane() { return FindGraphPane("fObjPane"); }


// ---- accessors and the node's callbacks ---------------------------------------------------------

FProlifNode* GProlifWindow::GetProlifNode() { return fObjPane != nullptr ? fObjPane->GetProlifNode() : nullptr; }

void GProlifWindow::SetProlifNode(FProlifNode* node)
{
    // Without a pane the node is dropped, and GetProlifNode will answer null; the other methods
    // treat that as having nothing to fit.
    if (fObjPane != nullptr) fObjPane->SetProlifNode(node);
}

CellCycleGInfo GProlifWindow::GetGInfo()
{
    FProlifNode* node = GetProlifNode();
    // A missing node is reported as a failed check, yet the caller still receives a default record
    // it can read.
    if (node == nullptr) {
        AssertionFailed("node", __FILE__, __LINE__);
        return CellCycleGInfo{};
    }
    return node->GetGInfo();
}

void GProlifWindow::RangesChanged()
{
    if (fObjPane != nullptr) fObjPane->CollectRanges();
}

void GProlifWindow::FillTable(const SString& text)
{
    if (fTable == nullptr) return;
    fTable->SetText(text);
    // The length is kept next to the text because GetTableText cuts its result to it. Any new way
    // of filling the table has to set both.
    fTableLength = text.Length();
}

SString GProlifWindow::GetTableText() const
{
    if (fTable == nullptr) return SString();
    SString text = fTable->GetText();
    // The minimum keeps the cut within the text actually returned, should that be shorter than
    // what was filled in.
    text.Truncate(std::min(fTableLength, text.Length()));
    return text;
}

// Values the user has fixed stay as typed. With the ratio box checked at 2.0 and a call passing
// 1.9, the ratio field keeps 2.0 while unchecked CV and background fields take the passed numbers.
void GProlifWindow::AssignDefaultFields(float ratio, float cv, float background)
{
    if (!IsChecked(kProlifPaneFixRatio)) ProlifSetFieldQuietly(*this, ratioVal, ratio);
    if (!IsChecked(kProlifPaneFixCV)) ProlifSetFieldQuietly(*this, cvVal, cv);
    if (!IsChecked(kProlifPaneFixBackground)) ProlifSetFieldQuietly(*this, bkVal, background);
}

// A number can be edited only while its "fix" box is checked; otherwise the field just displays
// what AssignDefaultFields puts there.
void GProlifWindow::EnableFields()
{
    ProlifEnable(ratioVal, IsChecked(kProlifPaneFixRatio));
    ProlifEnable(cvVal, IsChecked(kProlifPaneFixCV));
    ProlifEnable(bkVal, IsChecked(kProlifPaneFixBackground));
}

// Brings every control in line with the node and the pane, then puts the window in its "not
// calculated" state. The values are set quietly, so this can run again on a linked window without
// feeding them back to the node.
void GProlifWindow::SetProlifFields()
{
    ProlifEnable(FindPaneByID(kProlifPaneOverlay), false);
    FProlifNode* node = GetProlifNode();
    if (node != nullptr) {
        SInt32 generations = 0;
        bool fixedCV = false, fixedRatio = false, fixedBackground = false, constrained = false;
        float cv = 0, ratio = 0, background = 0;
        // The node fills all eight variables by reference; the initial values above merely keep
        // them defined.
        node->GetParameterValues(generations, fixedCV, cv, fixedRatio, ratio, fixedBackground, background,
                                 constrained);
        ProlifSetFieldQuietly(*this, peakCount, float(generations));
        ProlifSetQuietly(*this, fFixCV, fixedCV ? 1 : 0);
        ProlifSetFieldQuietly(*this, cvVal, cv);
        ProlifSetQuietly(*this, fFixRatio, fixedRatio ? 1 : 0);
        ProlifSetFieldQuietly(*this, ratioVal, ratio);
        ProlifSetQuietly(*this, fFixBackground, fixedBackground ? 1 : 0);
        ProlifSetFieldQuietly(*this, bkVal, background);
        ProlifSetQuietly(*this, fConstrained, constrained ? 1 : 0);
    }
    // HasListener prevents a second link on a repeated call, which would make each change arrive
    // twice. The cast yields null both for a missing pane and for one that does not broadcast.
    for (PaneIDT id : {kProlifPanePeaks, kProlifPaneFixCV, kProlifPaneCV, kProlifPaneFixRatio, kProlifPaneRatio,
                       kProlifPaneFixBackground, kProlifPaneBackground, kProlifPaneConstrained})
        if (auto* broadcaster = dynamic_cast<LBroadcaster*>(FindPaneByID(id)))
            if (!broadcaster->HasListener(this)) broadcaster->AddListener(this);
    EnableFields();

    LPane* components = FindRequiredPane<LPane>(this, kProlifPaneComponents, "comp");
    LPane* sum = FindRequiredPane<LPane>(this, kProlifPaneSum, "sum");
    LPane* labels = FindRequiredPane<LPane>(this, kProlifPaneLabels, "anno");
    // Looked up without the required-pane check, because a layout may lack the fill box; the
    // helpers and ApplyDrawOptions accept null for it.
    LPane* fill = FindPaneByID(kProlifPaneFill);
    bool drawComponents = false, drawSum = false, drawFill = false, drawLabels = false;
    if (fObjPane != nullptr) fObjPane->GetModelDrawOptions(drawComponents, drawSum, drawFill, drawLabels);
    ProlifSetQuietly(*this, components, drawComponents ? 1 : 0);
    ProlifSetQuietly(*this, sum, drawSum ? 1 : 0);
    ProlifSetQuietly(*this, labels, drawLabels ? 1 : 0);
    // Filling applies to the component curves, so the box appears unchecked and disabled while
    // these are not drawn, even if the pane still remembers the fill option.
    ProlifSetQuietly(*this, fill, drawComponents && drawFill ? 1 : 0);
    ProlifEnable(fill, drawComponents);
    // Ends with the instructions in the table, Calculate enabled and the gate button disabled, so
    // a table filled before this call is replaced.
    ModelValid(false);
}

void GProlifWindow::ModelValid(bool valid)
{
    // Only an invalid model replaces the text. With true the table is left alone, and results
    // filled in before the call remain visible.
    if (!valid) FillTable(SString(kProlifInstructionText));
    EnableRecalcButton(!valid);
    Refresh();
}

void GProlifWindow::ModelFailed()
{
    // The order matters: ModelValid(false) writes the instructions into the table, and the failure
    // message then has to overwrite them.
    ModelValid(false);
    FillTable(SString(kProlifFailureText));
}

// Calculate and the gate button are kept opposite: a pending calculation offers no gates, and a
// finished one needs no new run. The overlay button is only switched off here; it comes back on
// once gates have been created.
void GProlifWindow::EnableRecalcButton(bool on)
{
    auto* gate = FindRequiredPane<LControl>(this, kProlifPaneGate, "gateButton");
    auto* calc = FindRequiredPane<LControl>(this, kProlifPaneCalc, "recalcBtn");
    ProlifEnable(calc, on);
    ProlifEnable(gate, !on);
    if (on) ProlifEnable(fShowOverlay, false);
}

// ---- control changes -------------------------------------------------------------------------

bool GProlifWindow::IsChecked(PaneIDT id)
{
    LPane* box = FindPaneByID(id);
    // A box missing from the layout counts as unchecked.
    return box != nullptr && box->GetValue() != 0;
}

float GProlifWindow::FieldNumber(SDecimalNumberField* field) const
{
    return field != nullptr ? field->GetFloatValue() : 0.0f;
}

void GProlifWindow::ChangePeakCount()
{
    // The fraction is cut off, not rounded: 7.9 in the field gives 7 generations. A missing field
    // reads as 0.
    if (FProlifNode* node = GetProlifNode()) node->SetNGenerations(SInt32(std::trunc(FieldNumber(peakCount))));
}

void GProlifWindow::ChangeConstrained()
{
    if (FProlifNode* node = GetProlifNode()) node->SetConstrained(IsChecked(kProlifPaneConstrained));
}

void GProlifWindow::ChangeRatio()
{
    // The flag and the number go to the node together, because either control may have triggered
    // the call. The number is passed even when the box is unchecked.
    if (FProlifNode* node = GetProlifNode()) node->SetFixedRatio(IsChecked(kProlifPaneFixRatio), FieldNumber(ratioVal));
    // Needed when the box was the control that changed, since the number field's enabled state
    // follows it. ChangeCV and ChangeBackground work the same way.
    EnableFields();
}

void GProlifWindow::ChangeCV()
{
    if (FProlifNode* node = GetProlifNode()) node->SetFixedCV(IsChecked(kProlifPaneFixCV), FieldNumber(cvVal));
    EnableFields();
}

void GProlifWindow::ChangeBackground()
{
    if (FProlifNode* node = GetProlifNode())
        node->SetFixedBackground(IsChecked(kProlifPaneFixBackground), FieldNumber(bkVal));
    EnableFields();
}

// Changes how the curves are drawn and leaves the fit itself valid: neither the node's settings
// nor the Calculate button are touched.
void GProlifWindow::ApplyDrawOptions()
{
    LPane* components = FindRequiredPane<LPane>(this, kProlifPaneComponents, "comp");
    LPane* sum = FindRequiredPane<LPane>(this, kProlifPaneSum, "sum");
    LPane* labels = FindRequiredPane<LPane>(this, kProlifPaneLabels, "anno");
    LPane* fill = FindPaneByID(kProlifPaneFill);
    const bool drawComponents = components != nullptr && components->GetValue() != 0;
    ProlifEnable(fill, drawComponents);
    if (fObjPane != nullptr)
        fObjPane->SetModelDrawOptions(drawComponents, sum != nullptr && sum->GetValue() != 0,
                                      fill != nullptr && fill->GetValue() != 0,
                                      labels != nullptr && labels->GetValue() != 0);
    // The drawing options count as a change to the workspace, although no fit parameter is
    // involved.
    if (IAnalysisHost* host = AnalysisHostOf(GetWorkspace())) host->MarkModified();
}

// ---- commands --------------------------------------------------------------------------------

Boolean GProlifWindow::ObeyGraphCommand(long command, void* param, short recursion)
{
    // A number field reports each edit with its pane ID: typing applies at once.
    if (command == long(msg_DecimalFieldChanged) && param != nullptr) command = long(*static_cast<PaneIDT*>(param));
    FProlifNode* node = GetProlifNode();
    // Pane IDs double as command numbers, so messages from controls and commands from menus meet
    // in this one switch. True means handled; the default case leaves the rest to the base class.
    switch (command) {
    case kGraphCmdClose:
        CloseFromCommand();
        return true;
    case kProlifCmdChangeXAxis:
        ChangeXAxis();
        return true;
    case kProlifPanePeaks:
        ChangePeakCount();
        return true;
    case kProlifPaneRatio:
    case kProlifPaneFixRatio:
        ChangeRatio();
        return true;
    case kProlifPaneCV:
    case kProlifPaneFixCV:
        ChangeCV();
        return true;
    case kProlifPaneBackground:
    case kProlifPaneFixBackground:
        ChangeBackground();
        return true;
    case kProlifPaneConstrained:
        ChangeConstrained();
        return true;
    case kProlifPaneComponents:
    case kProlifPaneSum:
    case kProlifPaneFill:
    case kProlifPaneLabels:
        ApplyDrawOptions();
        return true;
    case kProlifPaneCalc: {
        if (node == nullptr) return true;
        // Disabled before the task is queued, so that a second click does not queue the same fit
        // again.
        EnableRecalcButton(false);
        TaskInput input;
        // TaskFinished recognises the fit by this code and keeps it from the base class.
        input.code = kProlifCalcTask;
        NewTask(kProlifCalcTaskType, kProlifCalcPriority, node, input, kThisScheduler, 0);
        return true;
    }
    case kProlifPaneCopy:
        UScrap::ClearData();
        CopyTable();
        return true;
    case kProlifPaneGate:
        if (node == nullptr) return true;
        node->CreateGates();
        // The overlay is offered only if the node really has gates after the call.
        if (node->CurGateListNum() > 0) ProlifEnable(fShowOverlay, true);
        return true;
    case kProlifPaneOverlay:
        if (node != nullptr) node->ShowOverlay();
        return true;
    case kProlifPaneHelp:
        LaunchHelpUrl(kProlifHelpPage);
        return true;
    default:
        return GParentGraphWindow::ObeyGraphCommand(command, param, recursion);
    }
}

void GProlifWindow::FindCommandStatus(CommandT command, Boolean& enabled, Boolean& usesMark, UInt16& mark,
                                      Str255 name)
{
    // Copy is reported as enabled without looking at the node or the table; other commands get
    // their status from the base class.
    if (command == kProlifPaneCopy) {
        enabled = true;
        usesMark = false;
        return;
    }
    GParentGraphWindow::FindCommandStatus(command, enabled, usesMark, mark, name);
}

void GProlifWindow::TaskFinished(TaskOutput& output)
{
    // The node reports its fit itself.
    if (output.code == kProlifCalcTask) return;
    GParentGraphWindow::TaskFinished(output);
}

// ---- samples and the X parameter ----------------------------------------------------------------

void GProlifWindow::NextSample(bool forward, void*)
{
    FProlifNode* own = GetProlifNode();
    FSampleTwistWidget* samples = SampleWidgetOf(GetWorkspace());
    if (own == nullptr || samples == nullptr) return;
    auto* other = dynamic_cast<FProlifNode*>(samples->FindAdjacentEquivNode(own, forward, true));
    // When the search finds nothing, or comes back to this node, the window stays as it is.
    if (other == nullptr || other == own) return;
    own->SaveWindowPosition();
    GraphSpec* spec = GetGraphSpec();
    // The next sample's window opens with the graph sizes of this one, taken from the spec if
    // there is one and from the window otherwise.
    Rect sizes = spec != nullptr ? spec->GetGraphSizesInfo() : GetGraphInfoRect();
    other->Open(&sizes);
    // Closing comes last because the steps above still need this window and its node.
    ObeyGraphCommand(kGraphCmdClose, nullptr, 0);
}

void GProlifWindow::SetAxesPopups()
{
    CCShowXAxisInPopup(*this, kProlifPaneXPopup, fObjPane != nullptr ? fObjPane->GetSample() : nullptr);
}

bool GProlifWindow::ChangeXAxis()
{
    FProlifNode* node = GetProlifNode();
    if (node == nullptr) return false;
    GParameter* parm =
        CCTakeXAxisFromPopup(*this, kProlifPaneXPopup, fObjPane != nullptr ? fObjPane->GetSample() : nullptr);
    // Null means that the popup gave no usable parameter; the node and the graph then stay
    // unchanged.
    if (parm == nullptr) return false;
    node->SetXParameter(parm);
    GraphSpecChanged(false);
    return true;
}

// ---- copying and pictures ----------------------------------------------------------------------

void GProlifWindow::CopyTable()
{
    FProlifNode* node = GetProlifNode();
    if (node == nullptr) return;
    SString text;
    // The statistics are taken from the node as tab-delimited text, not from the displayed table,
    // so the instruction or failure text is not what gets copied.
    node->StatsIntoTabDelimitedText(text);
    UScrap::ClearData();
    text.PutOnClipboard('TEXT', true);
    if (!CCWorkspaceFlag(GetWorkspace(), QY_MuteSounds)) PlaySound(true, kProlifCopySound);
}

void GProlifWindow::CopyText()
{
    FProlifNode* node = GetProlifNode();
    CCCopyHistogramText(node != nullptr ? node->GetModelsInfo() : nullptr);
}

Pic* GProlifWindow::MakeGraphPicture(bool alternate)
{
    FProlifNode* node = GetProlifNode();
    if (node == nullptr || fObjPane == nullptr) return nullptr;
    // The inequality works as an exclusive or: the alternate flag or the Option key reverses the
    // preference. With the preference on, a plain copy includes gates and an Option copy omits
    // them. The flag and the key together still reverse it once.
    const bool withGates = CCWorkspaceFlag(GetWorkspace(), GW_IncludeGatesWhenCopy) != (alternate || OptionKeyIsDown());
    // The models are computed before the picture is taken, so that the curves can be part of it.
    node->CalcModels();
    return fObjPane->GetPicture(withGates ? -2 : -1);
}

void GProlifWindow::DoCopy(bool alternate)
{
    // The picture is owned here and released before the base class does its own copying, which
    // also runs when no picture could be made.
    std::unique_ptr<Pic> picture(MakeGraphPicture(alternate));
    if (picture != nullptr) picture->PutScrap(true);
    picture.reset();
    GParentGraphWindow::DoCopy(alternate);
}

void GProlifWindow::CopyToVavArer(bool alternate)
{
    std::unique_ptr<Pic> picture(MakeGraphPicture(alternate));
    // The notebook gets a borrowed pointer; ownership stays with this function, which frees the
    // picture right afterwards.
    CCAddToNotebook(GetWorkspace(), picture.get(), SString(GetTitleUTF8().c_str()));
    picture.reset();
    GParentGraphWindow::CopyToVavArer(alternate);
}

bool GProlifWindow::InstallTable(PicItem*& picture)
{
    picture = nullptr;
    if (fTable == nullptr) return false;
    const SString text = GetTableText();
    TextTraitsRecord traits{};
    UTextTraits::LoadTextTraits(fTable->GetTextTraitsID(), traits);
    // QuickDraw measures with the font of the current port, so the traits must be set before
    // GetFontInfo and TextWidth are used.
    UTextTraits::SetPortTextTraits(traits);
    FontInfo font{};
    GetFontInfo(&font);
    const SInt16 lineHeight = SInt16(font.ascent + font.descent);
    const char* chars = static_cast<const char*>(text);
    // Each return stands for one line of height: with three returns and a line height of 12 the
    // frame is 36 high.
    const SInt32 returns = SInt32(std::count(chars, chars + text.Length(), '\r'));
    SInt32 widest = 0;
    // The "<=" lets a last line without a return be measured as well. For "ab\rcde" the passes
    // cover 0 to 2 and 3 to 6, then start becomes 7 and the loop ends. An empty text takes one
    // pass of width 0.
    for (SInt32 start = 0; start <= text.Length();) {
        SInt32 end = start;
        while (end < text.Length() && chars[end] != '\r') ++end;
        widest = std::max(widest, text.TextWidth(start, end - start));
        start = end + 1;
    }
    // The slack widens the frame beyond the measured text: a widest line of 200 gives a width of
    // 240.
    Rect frame{0, 0, SInt16(returns * lineHeight), SInt16(float(widest) * kProlifTablePictureSlack)};
    auto* pic = new Pic("ProlifWin table");
    pic->OpenPicture(frame);
    // Set again after OpenPicture so that the font settings are recorded in the picture and not
    // just present in the port.
    UTextTraits::SetPortTextTraits(traits);
    sPicGraph.RGBForeColor(&kBlack);
    text.DrawMultiLineText(0, font.ascent, frame.right, lineHeight, 0, 0, 0, font.ascent, nullptr);
    pic->Close();
    // The caller receives the picture as a plain pointer and becomes responsible for it.
    picture = pic;
    return true;
}
