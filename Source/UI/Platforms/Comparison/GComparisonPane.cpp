/*
 * Draws a comparison node's graph and passes settings between the node and the controls around the
 * graph. Setting the node fetches a gate mask from its parent population, and the mask is given
 * back when the node changes or the pane is destroyed. A draw that finds a plot pending queues the
 * statistics task; when that runs, the node recalculates and its texts go into the captions. A
 * changed setting is written to the node, which then has its statistics invalidated or its graph
 * redrawn. Controls are looked up by pane ID at each use, so a missing one has to be handled
 * there.
 */
#include "Source/UI/Platforms/Comparison/GComparisonPane.h"

#include "Platform/PowerPlant/LStdControl.h"
#include "Platform/PowerPlant/LStdPopupMenu.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/PanesAndViews/SDropBox.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Gates/GateMaskManager.h"
#include "Source/UI/GraphWindow/GParentGraphWindow.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/UI/GraphWindow/GraphingPanes/GAxisPopup.h"
#include "Source/Analysis/Platforms/Comparison/FComparisonNode.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/UI/Workspace/WorkspaceAccess.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"

// Entry 0 is a placeholder, as menu items count from 1. The counts must rise, because
// ComparisonBinItemForCount takes the first one that is large enough, and UInt8 allows none above
// 255.
const UInt8 kCompBinMenuCounts[kCompBinItems + 1] = {0, 10, 20, 25, 50, 100};

SInt32 ComparisonBinItemForCount(SInt32 count)
{
    if (count <= 0) return 0;
    // A count between two items goes to the larger: 30 passes over 10, 20 and 25 and gives item 4,
    // which stands for 50. A count of 100 gives item 5, and 101 falls through to 0.
    for (SInt32 i = 1; i <= kCompBinItems; ++i)
        if (kCompBinMenuCounts[i] >= count) return i;
    return 0;
}

namespace {

// Sets a control's value without its broadcast: showing the node's state is
// no change of it.
void CompSetQuietly(LControl* control, SInt32 value)
{
    if (control == nullptr) return;
    // The earlier state is remembered, so a control that was already silent stays silent
    // afterwards.
    const bool was = control->IsBroadcasting();
    control->StopBroadcasting();
    control->SetValue(value);
    if (was) control->StartBroadcasting();
}

}  // namespace

GComparisonPane::GComparisonPane(LStream* stream) : GGraphPane(stream) {}

GComparisonPane::~GComparisonPane() { ReleaseMask(); }

// ---- node ------------------------------------------------------------------------------

FComparisonNode* GComparisonPane::GetComparisonNode() { return dynamic_cast<FComparisonNode*>(GetTwistNode()); }

void GComparisonPane::SetComparisonNode(FComparisonNode* node)
{
    SetTwistNode(node);
    // The mask is held while the pane shows this node and given back after.
    ReleaseMask();
    // With no node, or a parent that is no population, fMask stays at the -1 that ReleaseMask
    // left.
    if (node == nullptr) return;
    if (auto* parent = dynamic_cast<FPopulationNode*>(node->Parent())) fMask = parent->GetFullMask();
}

void GComparisonPane::ReleaseMask()
{
    // Mask 0 counts as a real mask and -1 as none, so a second call in a row releases nothing.
    if (fMask >= 0) GMM_ReleaseMask(fMask);
    fMask = -1;
}

// Answers -1 when the pane has no comparison node, whatever fMask holds.
SInt32 GComparisonPane::GetMask() { return GetComparisonNode() != nullptr ? fMask : -1; }

FPopulationNode* GComparisonPane::GetControlPopulation()
{
    FComparisonNode* node = GetComparisonNode();
    return node != nullptr ? node->GetControlPopulation() : nullptr;
}

void GComparisonPane::SetModified(bool modified)
{
    FComparisonNode* node = GetComparisonNode();
    if (node == nullptr) return;
    FWorkspace* workspace = node->GetWorkspace();
    // A node without a workspace is a failed check, while a pane without a node is quietly
    // ignored.
    if (workspace == nullptr) {
        AssertionFailed("workspace", __FILE__, __LINE__);
        return;
    }
    SetWorkspaceModified(*workspace, modified);
}

LPane* GComparisonPane::FindPanelPane(PaneIDT id)
{
    // The pane sits in an enclosure and the enclosure in the panel, hence the two steps up. The
    // result is null if either view or the control is missing, so callers must test it.
    LView* enclosure = GetSuperView();
    LView* panel = enclosure != nullptr ? enclosure->GetSuperView() : nullptr;
    return panel != nullptr ? panel->FindPaneByID(id) : nullptr;
}

// ---- mouse and drawing -----------------------------------------------------------------

void GComparisonPane::ClickSelf(const SMouseDownEvent&) {}

void GComparisonPane::DrawSelf()
{
    // Every replot brings fresh statistics.
    if (GetPlotState() == kGraphPlotNeeded && GetComparisonNode() != nullptr) RescheduleStats();
    GGraphPane::DrawSelf();
    DrawOtherPaneItems(-1);
}

// Nothing is drawn over the graph here; the node's extra items join the plot picture in
// AddOverlays.
void GComparisonPane::DrawOtherPaneItems(short) {}

void GComparisonPane::AddOverlays()
{
    FComparisonNode* node = GetComparisonNode();
    // The node's items are merged into an existing plot picture, so without one there is nothing
    // to add them to. When the node returns no items, the plot stays as it is.
    if (node == nullptr || fPlotPicture == nullptr) return;
    if (Pic* items = node->DrawGraphItems(GetGraphSpec(), -2, false, false, false, -1))
        fPlotPicture->AddPic(items, items->BoundingRect(false), 0x7FFFFFFF);
}

// ---- tasks -----------------------------------------------------------------------------

void GComparisonPane::RescheduleStats()
{
    TaskInput input;
    // ExecuteTask tells this task from a graph plot by this code alone.
    input.code = kCompStatsTask;
    NewTask(kCompStatsTaskTitle, kCompStatsTaskPriority, this, input, kThisScheduler, 1);
}

void GComparisonPane::ExecuteTask(TaskInput& input, TaskOutput& output)
{
    if (input.code == kCompStatsTask) {
        // Set before the work, so the task counts as done even when the pane has no node.
        output.result = kTaskDone;
        if (FComparisonNode* node = GetComparisonNode()) {
            // The first false asks for statistics without gates; GComparisonWindow::MakeGate
            // passes true there.
            node->RecalcStats(false, false, false);
            // Must follow the recalculation, since it reads the texts from the node.
            RefreshStats();
        }
        return;
    }
    if (input.code != kGraphPlotTask) return;
    output.result = kTaskDone;
    try {
        Plot();
    } catch (...) {
        // The error graph stands in for a plot that failed.
        PlotErrorGraph();
    }
}

void GComparisonPane::TaskFinished(TaskOutput& output)
{
    // The statistics task filled the captions while it ran, so nothing is left to do for it. Only
    // a finished plot tells the window that its graph is ready.
    if (output.code == kCompStatsTask) return;
    GGraphPane::TaskFinished(output);
    if (output.code != kGraphPlotTask) return;
    if (auto* window = dynamic_cast<GParentGraphWindow*>(GetWindow()); window != nullptr && !window->WillBeDeleted())
        window->GraphReady();
}

void GComparisonPane::RefreshStats()
{
    FComparisonNode* node = GetComparisonNode();
    if (node == nullptr) {
        AssertionFailed("twistNode", __FILE__, __LINE__);
        return;
    }
    SString chi, ks, overton, sed;
    node->GetStatsText(chi, ks, overton, sed);
    // Pairs each text with its caption's pane ID; a caption the panel lacks is skipped.
    const std::pair<PaneIDT, const SString*> texts[] = {
        {kCompPaneKSText, &ks}, {kCompPaneChiText, &chi}, {kCompPaneOvertonText, &overton}, {kCompPaneSEDText, &sed}};
    for (const auto& [id, text] : texts)
        if (auto* caption = dynamic_cast<LCaption*>(FindPanelPane(id))) caption->SetDescriptor(text->PStr());
}

// ---- the node's settings and the controls ----------------------------------------------

void GComparisonPane::SetSample(FSample* sample)
{
    auto* xPopup = dynamic_cast<SPopupMenu*>(FindPanelPane(kCompPaneXPopup));
    auto* kind = dynamic_cast<SPopupMenu*>(FindPanelPane(kCompPaneKind));
    // These checks come before any change, so an early return leaves both pop-ups broadcasting as
    // they were.
    if (xPopup == nullptr) return AssertionFailed("xPop", __FILE__, __LINE__);
    if (kind == nullptr) return AssertionFailed("yPop", __FILE__, __LINE__);
    FComparisonNode* node = GetComparisonNode();
    if (node == nullptr) return AssertionFailed("node", __FILE__, __LINE__);
    GraphSpec* spec = node->GetGraphSpec(static_cast<LPane*>(this));
    if (spec == nullptr) return AssertionFailed("graphSpec", __FILE__, __LINE__);
    if (sample == nullptr) return;
    // Filling the pop-ups must not look like a user's choice, so both are silenced and their
    // earlier states restored at the end. A return added below this line would leave them silent.
    const bool xWas = xPopup->IsBroadcasting(), kindWas = kind->IsBroadcasting();
    xPopup->StopBroadcasting();
    kind->StopBroadcasting();
    if (xPopup->GetMenuUtility() != nullptr) {
        sample->AttachToPopup(xPopup->GetMenuUtility(), false, 0);
        xPopup->LoadValues();
    }
    SString text;
    if (GParameter* p = sample->FindParmByName(spec->GetXAxisName(), false)) p->GetDescriptor(text);
    // An axis parameter that the menu does not offer is appended, so that the pop-up can still
    // show it. If the sample has no such parameter, text is empty and nothing is appended.
    if (!text.IsEmpty() && xPopup->Find(text) <= 0) xPopup->Append(text);
    xPopup->SetStringValue(text);
    kind->SetMaxValue(2);
    // Item 1 is the histogram and any other graph type shows as item 2, matching the choice
    // GComparisonWindow::ChangeYAxis reads back.
    kind->SetValue(spec->GetType() == kGraphTypeHistogram ? 1 : 2);
    if (xWas) xPopup->StartBroadcasting();
    if (kindWas) kind->StartBroadcasting();
}

void GComparisonPane::GraphSpecChanged()
{
    FComparisonNode* node = GetComparisonNode();
    if (node == nullptr) return AssertionFailed("twistNode", __FILE__, __LINE__);
    // The statistics were computed for the old graph settings, so they are dropped before the base
    // class reacts to the change.
    node->InvalidateStats();
    GGraphPane::GraphSpecChanged();
}

void GComparisonPane::AboutToClose()
{
    if (FComparisonNode* node = GetComparisonNode()) node->WindowClosing(this);
}

void GComparisonPane::SetKS()
{
    FComparisonNode* node = GetComparisonNode();
    if (node == nullptr) return AssertionFailed("twistNode", __FILE__, __LINE__);
    node->SetKSActive(true);
    node->InvalidateStats();
}

void GComparisonPane::SetChiSquared()
{
    FComparisonNode* node = GetComparisonNode();
    if (node == nullptr) return AssertionFailed("twistNode", __FILE__, __LINE__);
    node->SetChiSquaredActive(true);
    node->InvalidateStats();
}

void GComparisonPane::SetShowDifference()
{
    if (GetWindow() == nullptr) return;
    auto* box = dynamic_cast<LControl*>(FindPanelPane(kCompPaneShowDifference));
    if (box == nullptr) return;
    FComparisonNode* node = GetComparisonNode();
    if (node == nullptr) return AssertionFailed("twistNode", __FILE__, __LINE__);
    // This switch changes what is drawn and not what is computed, so the graph is invalidated and
    // the statistics are not.
    node->SetShowDifference(box->GetValue() == 1);
    InvalidateGraph();
}

void GComparisonPane::SetChiSquaredBins()
{
    FComparisonNode* node = GetComparisonNode();
    auto* popup = dynamic_cast<LControl*>(FindPanelPane(kCompPaneBins));
    if (node == nullptr || popup == nullptr) return;
    const SInt32 i = popup->GetValue();
    if (i <= 0 || i >= 8) return AssertionFailed("i > 0 and i < 8", __FILE__, __LINE__);
    // Only items 1 to 5 stand for a count; any other keeps the node's.
    if (i > kCompBinItems) return;
    // Item 3, for example, gives the node 25 bins. The checks above keep the index within the
    // table.
    node->SetChiSquaredNBins(kCompBinMenuCounts[i]);
    node->InvalidateStats();
}

void GComparisonPane::GetSettingsFromNode()
{
    FComparisonNode* node = GetComparisonNode();
    if (LWindow* window = GetWindow()) {
        auto* drop = dynamic_cast<SDropBox*>(window->FindPaneByID(kCompPaneDrop));
        if (drop == nullptr) return AssertionFailed("dropBox", __FILE__, __LINE__);
        // A control population is found only through a node, so node needs no test of its own
        // inside this block.
        if (FPopulationNode* control = GetControlPopulation()) {
            SString path;
            control->Path(path);
            const SampleIDT id = node->GetControlSample();
            drop->SetContents(SDropSampleID{id.reservedID, id.batchID, id.sampleID}, path);
            drop->SetIcon(2);
            if (auto* caption = dynamic_cast<LCaption*>(FindPaneByID(kCompPaneControlName)))
                caption->SetDescriptor(path.PStr());
        }
    }
    if (node == nullptr) return;
    if (auto* caption = dynamic_cast<LCaption*>(FindPanelPane(kCompPaneChiText))) caption->SetDescriptor(SString().PStr());
    if (auto* popup = dynamic_cast<LControl*>(FindPanelPane(kCompPaneBins))) {
        // A count no item stands for shows no item and stays as it is.
        const SInt32 item = ComparisonBinItemForCount(node->GetChiSquaredNBins());
        // A control keeps its value within its minimum and maximum, so the minimum must reach 0
        // before 0 can be set.
        if (item == 0) popup->SetMinValue(0);
        // A broadcast would come back through the window as SetChiSquaredBins and overwrite the
        // node's count: 30 shows as item 4 and would turn into 50.
        CompSetQuietly(popup, item);
    }
}
