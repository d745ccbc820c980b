/*
 * Builds the comparison window from its layout and turns messages and commands from its controls
 * into changes of the comparison node. The node is reached through the graph pane, so creation
 * finds the pane, gives it the node and only then fills the controls; if one of those steps
 * throws, the half-made window is deleted. One panel shows a single graph and the other a grid of
 * parameter buttons, and a new control population makes the results of both stale. Messages go to
 * the pane, the node or the window's own methods, and those not handled here go on to the parent
 * graph window. The higher and lower boxes are read from the controls themselves when a gate is
 * made.
 */
#include "Source/UI/Platforms/Comparison/GComparisonWindow.h"

#include "Platform/PowerPlant/LStdControl.h"
#include "Platform/PowerPlant/LTabsControl.h"
#include "Platform/PowerPlant/UWindowsUsher.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/PanesAndViews/SCaption.h"
#include "SClass/PanesAndViews/SDropBox.h"
#include "SClass/Utilities/SFieldUtilities.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/UI/GraphWindow/GraphingPanes/GAxisPopup.h"
#include "Source/Analysis/Platforms/Comparison/FComparisonNode.h"
#include "Source/UI/Platforms/Comparison/FHistoButtonView.h"
#include "Source/UI/Platforms/Comparison/GComparisonPane.h"
#include "Source/UI/Platforms/DNACellCycle/CCWindowSupport.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Tasks/TaskApplicationService.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

constexpr SInt32 kCompPrintCommand = 9;
constexpr SInt32 kCompCopyCommand = 13;

// A param that is given must point to an SInt32; a missing one counts as 0.
SInt32 CompMessageValue(void* param) { return param != nullptr ? *static_cast<SInt32*>(param) : 0; }

// A missing pane counts as off, so callers may pass the result of a lookup directly.
bool CompControlOn(LPane* pane) { return pane != nullptr && pane->GetValue() != 0; }

}  // namespace

// The order of the limits matters: INT32_MAX first, then the floor of 2, then the number of
// events. "500" with 300 events gives 300, and "abc" gives 0 and then 2. A sample with a single
// event gives 1, below the floor, because its limit is applied last. An events value of 0 or less
// sets no limit.
SInt32 ComparisonBinCountFromText(const SString& text, SInt32 events)
{
    errno = 0;
    const char* start = static_cast<const char*>(text);
    char* end = nullptr;
    // Reads the leading number only, so "50x" gives 50. A number too large for long long comes
    // back as the largest one and is cut to INT32_MAX below.
    long long n = std::strtoll(start, &end, 10);
    if (end == start) n = 0;
    if (n > INT32_MAX) n = INT32_MAX;
    if (n < 2) n = 2;
    if (events > 0 && events < n) n = events;
    return SInt32(n);
}

GComparisonWindow::GComparisonWindow(LStream* stream) : TFitWindow(stream) {}

// ---- creation ----------------------------------------------------------------------------

GComparisonWindow* GComparisonWindow::CreateComparisonWindow(FComparisonNode* node, bool offscreen)
{
    FWorkspace* workspace = node != nullptr ? node->GetWorkspace() : nullptr;
    auto* window = ReadNodeWindow<GComparisonWindow>(kCompWindowLayoutID, workspace);
    if (window == nullptr) return nullptr;
    window->fOffscreen = offscreen;
    window->SetWorkspace(workspace);
    // From here on the node knows a window that is not finished yet, which is why the catch block
    // below has to take it back.
    if (node != nullptr) node->SetWindow(window, 1);
    window->SetContentColor(kGray2);
    window->SetUserCon(kCompWindowLayoutID);
    auto* tabs = dynamic_cast<LTabsControl*>(window->FindPaneByID(kCompPaneTabs));
    auto* panels = dynamic_cast<LMultiPanelView*>(window->FindPaneByID(kCompPanePanels));
    if (tabs == nullptr) AssertionFailed("controller", __FILE__, __LINE__);
    if (panels == nullptr) AssertionFailed("view", __FILE__, __LINE__);
    // Every panel is shown once, so that each is laid out.
    if (panels != nullptr)
        for (SInt16 i = panels->CountPanels(); i >= 1; --i) panels->SwitchToPanel(i);
    try {
        // The order matters: SetComparisonNode stores the node in the graph pane, and
        // FinishCreateSelf returns at once while the pane has no node.
        window->FindObjPane();
        window->SetComparisonNode(node);
        // The layout's panes are made; the window's own part waited for the node.
        window->FinishCreateSelf();
        window->Init(node);
        // False because the control is already in the node; the call only brings the drop box,
        // caption and results into line with it.
        if (node != nullptr && node->GetControlPopulation() != nullptr) window->SetControl(false);
    } catch (...) {
        // A half-made window is no window: the node forgets it.
        if (node != nullptr && node->GetWindow(1) == window) node->SetWindow(nullptr, 1);
        window->AllowDeletion();
        delete window;
        // The exception stops here, so the caller sees the same null as for a layout that could
        // not be read.
        return nullptr;
    }
    // A new window shows the one-parameter panel; Open then shows the node's mode.
    window->SetView(false);
    // Offscreen windows serve pictures only and are never shown or listed.
    if (!offscreen) UWindowsUsher::AddWindow(window);
    return window;
}

void GComparisonWindow::FinishCreateSelf()
{
    FComparisonNode* node = GetComparisonNode();
    // Reading the layout finishes the panes before the window has its node.
    if (node == nullptr) return;
    // Linked only once the node is known. From here on, a control changed without being silenced
    // sends its message back to this window.
    LinkListenerToBroadcastersDeep(this, this);
    FSample* sample = node->ParentSample();

    // The one-parameter panel.
    auto* xPopup = dynamic_cast<GAxisPopup*>(FindPaneByID(kCompPaneXPopup));
    if (xPopup == nullptr) {
        AssertionFailed("popup", __FILE__, __LINE__);
    } else if (sample != nullptr && xPopup->GetMenuUtility() != nullptr) {
        sample->AttachToPopup(xPopup->GetMenuUtility(), false, 0);
        xPopup->LoadValues();
    }
    if (FindPaneByID(kCompPaneKind) == nullptr) AssertionFailed("popup2", __FILE__, __LINE__);
    if (LPane* path = FindPaneByID(kCompPanePath)) {
        SString text;
        // The path shown is that of the parent population, the one being tested; without a parent
        // the text is emptied.
        if (FAnalysisNode* parent = node->Parent()) parent->Path(text);
        path->SetDescriptor(text.PStr());
    }
    const SString title = CCNodeWindowTitle(node, sample, kComparisonNodeName);
    SetDescriptor(title.PStr());
    if (auto* drop = dynamic_cast<SDropBox*>(FindPaneByID(kCompPaneDrop))) {
        drop->DontAllowSelection();
        // A control must come from the node's own workspace: sample numbers
        // are a workspace's own.
        drop->SetAcceptableWS(node->GetWorkspace());
    }
    if (auto* box = dynamic_cast<LControl*>(FindPaneByID(kCompPaneShowDifference))) {
        // Silenced because a broadcast would run SetShowDifference, which writes to the node and
        // invalidates the graph.
        box->StopBroadcasting();
        box->SetValue(node->GetShowDifference() ? 1 : 0);
        box->StartBroadcasting();
    }
    if (fObjPane == nullptr)
        AssertionFailed("pane", __FILE__, __LINE__);
    else
        fObjPane->GetSettingsFromNode();

    // The multi-parameter panel.
    if (FCompHistoButtonView* grid = GetMultiParmButtonView()) grid->SetUpButtons(node);
    // A missing pane is reported but does not stop the creation. AdjustGatingButtons and MakeGate
    // look up the panes they need again and make their own tests.
    for (PaneIDT id : {kCompPaneGate, kCompPaneAskBins, kCompPaneHigher, kCompPaneLower})
        if (FindPaneByID(id) == nullptr) AssertionFailed("pane", __FILE__, __LINE__);
    // Gives the gate button its first state, which depends on the node's control and parameters
    // and on the two boxes.
    AdjustGatingButtons();
    SetBinCountDisplay();
    GParentGraphWindow::FinishCreateSelf();
}

void GComparisonWindow::Init(FComparisonNode* node)
{
    // Counted before the node is tested, so a window without a node counts as a use too.
    TaskApplicationService::Get().AddUsage(kCompUsageCounter, 1);
    if (node == nullptr) return;
    // The window ignores messages while the pane is being filled, so that setting it up does not
    // act on the node. Listening resumes only if it was on before.
    const bool listening = IsListening();
    StopListening();
    GComparisonPane* pane = FindObjPane();
    PrepareFrame('GCmp');
    if (pane != nullptr) {
        pane->SetSample(node->ParentSample());
        pane->SetTargetable(false);
    }
    // One pixel down and back lays the enclosure out again.
    if (LPane* enclosure = FindPaneByID(kCompPaneGraphEnclosure)) {
        enclosure->ResizeFrameBy(0, 1, false);
        // Only this second resize asks for a refresh, so the intermediate size need not be drawn.
        enclosure->ResizeFrameBy(0, -1, true);
    }
    if (listening) StartListening();
    InvalidateGraph();
}

GComparisonPane* GComparisonWindow::FindObjPane() { return FindGraphPane(nullptr); }

// ---- accessors ------------------------------------------------------------------------------

FComparisonNode* GComparisonWindow::GetComparisonNode()
{
    // Null while there is no graph pane or the pane has no comparison node, so callers must test
    // the result.
    return fObjPane != nullptr ? fObjPane->GetComparisonNode() : nullptr;
}

void GComparisonWindow::SetComparisonNode(FComparisonNode* node)
{
    // The pane holds the node on the window's behalf; without a pane the call has no effect.
    if (fObjPane != nullptr) fObjPane->SetComparisonNode(node);
}

FCompHistoButtonView* GComparisonWindow::GetMultiParmButtonView()
{
    auto* panels = dynamic_cast<LMultiPanelView*>(FindPaneByID(kCompPanePanels));
    if (panels == nullptr) {
        AssertionFailed("multiview", __FILE__, __LINE__);
        return nullptr;
    }
    // Panel 2 is the multi-parameter one, the same number SetView uses. The grid is looked up
    // inside that panel, so the search does not depend on which panel is showing.
    LView* panel = panels->GetPanel(2);
    return panel != nullptr ? dynamic_cast<FCompHistoButtonView*>(panel->FindPaneByID(kCompPaneGrid)) : nullptr;
}

void GComparisonWindow::RefreshStats()
{
    // Both panels are refreshed, whichever one is showing, so that switching tabs does not bring
    // up old figures.
    if (FCompHistoButtonView* grid = GetMultiParmButtonView()) grid->RefreshStats();
    if (fObjPane != nullptr) fObjPane->RefreshStats();
}

void GComparisonWindow::RescheduleStats()
{
    if (fObjPane != nullptr) fObjPane->RescheduleStats();
}

bool GComparisonWindow::AreAnyElementsExecuting()
{
    FCompHistoButtonView* grid = GetMultiParmButtonView();
    // The window counts as busy while the grid is working, even when the single graph is finished.
    return (grid != nullptr && grid->IsExecuting()) || GParentGraphWindow::AreAnyElementsExecuting();
}

void GComparisonWindow::AttemptClose()
{
    // The grid's queued picture tasks go with the window.
    if (FCompHistoButtonView* grid = GetMultiParmButtonView()) grid->SetBeingDeleted();
    GParentGraphWindow::AttemptClose();
}

// ---- messages and commands -------------------------------------------------------------------

void GComparisonWindow::ListenToMessage(MessageT message, void* param)
{
    // Without a graph pane no message is handled, not even one that could do without it; the cases
    // below use fObjPane untested.
    if (fObjPane == nullptr) {
        AssertionFailed("pane", __FILE__, __LINE__);
        return;
    }
    switch (message) {
    case kCompPaneHigher:
    case kCompPaneLower:
    case kCompParametersChanged:
        // The gate button depends on both boxes and on the parameter list, so a change to any of
        // them ends up here.
        AdjustGatingButtons();
        return;
    case kCompPaneBins:
        fObjPane->SetChiSquaredBins();
        return;
    case kCompTabChanged:
        // Tab 1, the one-parameter panel, passes true and any other value false. A message without
        // a param also gives false, since it is read as 0.
        if (FComparisonNode* node = GetComparisonNode()) node->SetDimensionality(CompMessageValue(param) == 1);
        return;
    case kCompPaneChiBox:
        fObjPane->SetChiSquared();
        return;
    case kCompPaneDrop:
        // True because the drop box now holds a population that the node does not have yet.
        SetControl(true);
        return;
    case kCompPaneGate:
        MakeGate();
        return;
    case kCompPaneKSBox:
        fObjPane->SetKS();
        return;
    case kCompPaneAskBins:
        SetNewBinCount();
        return;
    case kCompPaneShowDifference:
        fObjPane->SetShowDifference();
        return;
    default:
        GParentGraphWindow::ListenToMessage(message, param);
    }
}

void GComparisonWindow::FindCommandStatus(CommandT command, Boolean& enabled, Boolean& usesMark, UInt16& mark,
                                          Str255 name)
{
    if (command == kCompCmdPreviousSample || command == kCompCmdNextSampleAlt) {
        enabled = true;
        usesMark = false;
        return;
    }
    if (command == kCompPrintCommand || command == kCompCopyCommand || command == 'Copy') {
        FComparisonNode* node = GetComparisonNode();
        // These commands are available only in one-parameter mode; without a node they are off.
        enabled = node != nullptr && !node->IsMultiDimensional();
        usesMark = false;
        return;
    }
    GParentGraphWindow::FindCommandStatus(command, enabled, usesMark, mark, name);
}

Boolean GComparisonWindow::ObeyGraphCommand(long command, void* param, short recursion)
{
    // Each path returns true, so the result does not tell a caller whether ChangeXAxis or the base
    // class did anything.
    switch (command) {
    case kGraphCmdClose:
        CloseFromCommand();
        return true;
    case kCompCmdChangeXAxis:
        ChangeXAxis();
        return true;
    case kCompPaneKind:
        ChangeYAxis();
        return true;
    case 'Help':
        LaunchHelpUrl(kCompHelpPage);
        return true;
    default:
        GParentGraphWindow::ObeyGraphCommand(command, param, recursion);
        return true;
    }
}

// ---- control population ----------------------------------------------------------------------

void GComparisonWindow::SetControl(bool fromDrop)
{
    auto* drop = dynamic_cast<SDropBox*>(FindPaneByID(kCompPaneDrop));
    if (drop == nullptr) {
        AssertionFailed("dropBox", __FILE__, __LINE__);
        return;
    }
    FComparisonNode* node = GetComparisonNode();
    if (node == nullptr) return;
    // With fromDrop the content of the box is looked up and stored in the node first. Without it
    // the node's own control is left alone, and both cases share the display and invalidation
    // below.
    if (fromDrop) {
        SDropSampleID id;
        SString path;
        drop->GetContentInfo(id, path);
        SampleIDT sample;
        sample.reservedID = id.reservedID;
        sample.batchID = id.batchID;
        sample.sampleID = id.sampleID;
        FWorkspace* workspace = node->GetWorkspace();
        // The drop box carries a sample ID and a path, not a node, so the population has to be
        // found in the workspace. If there is none, null is handed to the node as its control.
        FPopulationNode* control = workspace != nullptr ? workspace->FindPopulationByPath(sample, path) : nullptr;
        node->SetControlPopulation(control, true);
    }
    SString path;
    if (FPopulationNode* control = node->GetControlPopulation()) {
        control->Path(path);
        const SampleIDT id = node->GetControlSample();
        drop->SetContents(SDropSampleID{id.reservedID, id.batchID, id.sampleID}, path);
        drop->SetIcon(2);
    } else {
        // The path is still empty here, so the caption below is emptied along with the icon.
        drop->SetIcon(0);
    }
    if (LPane* caption = FindPaneByID(kCompPaneControlName)) caption->SetDescriptor(path.PStr());
    if (fObjPane != nullptr) fObjPane->InvalidateGraph();
    // Results in both panels were computed against the earlier control: the graph has just been
    // invalidated, the grid is sent its erase message directly, and the node's statistics follow.
    if (FCompHistoButtonView* grid = GetMultiParmButtonView()) grid->ListenToMessage(kHistoButtonsErase, nullptr);
    node->InvalidateStats();
    // Comes after the node has its control, because the gate button is enabled only when there is
    // one.
    AdjustGatingButtons();
}

// ---- panels, bins and gates ------------------------------------------------------------------

void GComparisonWindow::SetView(bool multiParameter)
{
    // Tabs and panels share their numbers, 1 for one parameter and 2 for several, so one value
    // serves both.
    const SInt16 panel = multiParameter ? 2 : 1;
    auto* tabs = dynamic_cast<LControl*>(FindPaneByID(kCompPaneTabs));
    if (tabs == nullptr) {
        AssertionFailed("controller", __FILE__, __LINE__);
        return;
    }
    // Showing the node's mode is no change of it.
    tabs->StopBroadcasting();
    tabs->SetValue(panel);
    tabs->StartBroadcasting();
    auto* panels = dynamic_cast<LMultiPanelView*>(FindPaneByID(kCompPanePanels));
    if (panels == nullptr) {
        AssertionFailed("view", __FILE__, __LINE__);
        return;
    }
    // The tab was changed silently and so announces nothing; the panel has to be switched
    // directly.
    panels->SwitchToPanel(panel);
}

void GComparisonWindow::SetNewBinCount()
{
    FComparisonNode* node = GetComparisonNode();
    if (node == nullptr) return;
    SString answer;
    // When the question is not answered, the node keeps the count it has.
    if (!Ask(SString("Enter desired number of bins:"), answer)) return;
    FSample* sample = node->ParentSample();
    // The sample's row count is the upper limit, so there are never more bins asked for than
    // events. Without a sample 0 is passed, which sets no such limit.
    node->SetDesiredBinCount(ComparisonBinCountFromText(answer, sample != nullptr ? sample->GetNRows() : 0));
}

void GComparisonWindow::SetBinCountDisplay()
{
    FComparisonNode* node = GetComparisonNode();
    auto* caption = dynamic_cast<SCaption*>(FindPaneByID(kCompPaneBinCount));
    if (node == nullptr || caption == nullptr) return;
    SString text("Desired # bins: ");
    text.Append(SInt32(node->GetDesiredBinCount()));
    caption->SetDescriptor(text.PStr());
}

void GComparisonWindow::AdjustGatingButtons()
{
    LPane* higher = FindPaneByID(kCompPaneHigher);
    LPane* lower = FindPaneByID(kCompPaneLower);
    LPane* gate = FindPaneByID(kCompPaneGate);
    if (higher == nullptr) return AssertionFailed("bigger", __FILE__, __LINE__);
    if (lower == nullptr) return AssertionFailed("smaller", __FILE__, __LINE__);
    if (gate == nullptr) return AssertionFailed("gate", __FILE__, __LINE__);
    FComparisonNode* node = GetComparisonNode();
    // A gate needs a control to compare with, at least one of the two boxes ticked and at least
    // one parameter. The node is tested first because the later conditions use it.
    const bool enable = node != nullptr && node->GetControlPopulation() != nullptr &&
                        (CompControlOn(higher) || CompControlOn(lower)) && node->GetParameterList().GetCount() > 0;
    enable ? gate->Enable() : gate->Disable();
}

void GComparisonWindow::MakeGate()
{
    LPane* higher = FindPaneByID(kCompPaneHigher);
    LPane* lower = FindPaneByID(kCompPaneLower);
    if (higher == nullptr) return AssertionFailed("bigger", __FILE__, __LINE__);
    if (lower == nullptr) return AssertionFailed("smaller", __FILE__, __LINE__);
    // The true asks for gates along with the statistics, and the other two arguments say which
    // boxes are ticked. Whether a gate makes sense is not tested here; AdjustGatingButtons
    // disables the button while a condition is unmet.
    if (FComparisonNode* node = GetComparisonNode()) node->RecalcStats(true, CompControlOn(higher), CompControlOn(lower));
}

// ---- axes and samples ------------------------------------------------------------------------

void GComparisonWindow::SetAxesPopups()
{
    FSample* sample = fObjPane != nullptr ? fObjPane->GetSample() : nullptr;
    if (sample == nullptr) return;
    CCShowXAxisInPopup(*this, kCompPaneXPopup, sample);
}

bool GComparisonWindow::ChangeXAxis()
{
    FComparisonNode* node = GetComparisonNode();
    FSample* sample = fObjPane != nullptr ? fObjPane->GetSample() : nullptr;
    if (node == nullptr || sample == nullptr) return false;
    if (FindPaneByID(kCompPaneXPopup) == nullptr) {
        AssertionFailed("xPop", __FILE__, __LINE__);
        return false;
    }
    // Null means that no parameter was taken from the pop-up, and the graph and the node's data
    // are then left as they are.
    if (CCTakeXAxisFromPopup(*this, kCompPaneXPopup, sample) == nullptr) return false;
    GraphSpecChanged(false);
    // The node's data was computed on the earlier X parameter, so announcing the new graph
    // settings is not enough.
    node->InvalidateDataSelf();
    return true;
}

bool GComparisonWindow::ChangeYAxis()
{
    FComparisonNode* node = GetComparisonNode();
    LPane* kind = FindPaneByID(kCompPaneKind);
    GraphSpec* spec = node != nullptr ? GetGraphSpec() : nullptr;
    if (spec == nullptr || kind == nullptr) return true;
    if (kind->GetValue() == 1) {
        float low = 0, high = 0;
        // The limits are read before the type changes and written back after it, so the histogram
        // keeps the range whatever SetType does to the axis.
        spec->GetYAxisLimits(low, high);
        spec->SetType(kGraphTypeHistogram);
        spec->SetYAxisLimits(low, high, true);
    } else {
        spec->SetType(kGraphTypeCDF);
        // A cumulative curve runs in percent, so its axis is set to 0 to 100 and not taken from
        // the histogram.
        spec->SetYAxisLimits(0, 100, false);
    }
    GraphSpecChanged(false);
    node->InvalidateDataSelf();
    return true;
}

void GComparisonWindow::NextSample(bool forward, void*)
{
    FComparisonNode* own = GetComparisonNode();
    FSampleTwistWidget* samples = GetWorkspace() != nullptr ? GetWorkspace()->GetSampleWidget() : nullptr;
    if (own == nullptr || samples == nullptr) return;
    auto* other = dynamic_cast<FComparisonNode*>(samples->FindAdjacentEquivNode(own, forward, true));
    // No neighbour, a node of another kind and the node itself all end here, with this window
    // still open.
    if (other == nullptr || other == own) return;
    // Saved while this node's window still exists; it is closed at the end.
    own->SaveWindowPosition();
    // A local copy of the graph's size, which Open receives by address, so the other window can
    // take over this one's dimensions.
    Rect frame = GetGraphSpec() != nullptr ? GetGraphSpec()->GetGraphSizesInfo() : GetGraphInfoRect();
    other->Open(&frame);
    // Closing may end this window's life, so it comes after the other one is open and must remain
    // the last statement.
    ObeyGraphCommand(kGraphCmdClose, nullptr, 0);
}
