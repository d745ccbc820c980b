// GatePane: edits of gate shapes kept in step with their populations,
// related graphs, renaming, recalculation, deletion through the outline and
// the window's gate commands.
#include "Source/UI/GraphWindow/GatingLayerSupport/GatePane.h"

#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UMouseTracking.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/ObjectDrawing/ObPolygon.h"
#include "SClass/PanesAndViews/SPaneUtilities.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Gates/FGate.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Analysis/QYML/UQYMLGateWindow.h"
#include "Source/UI/Workspace/WorkspaceAccess.h"
#include "Source/Analysis/Workspace/Nodes/IAnalysisHost.h"
#include "Source/Analysis/Workspace/Nodes/FAnalysisNode.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"

#include <vector>

namespace {
constexpr UInt32 kGatePaneRecalculatePriority = 1800;
constexpr long kGatePaneCmdRecalculate = 2025;
constexpr long kGatePaneCmdRecalculateAll = 2029;
constexpr long kGatePaneCmdAddGraph = 6004;

// A null object gives an empty name, so callers need no check of their own.
SString GatePaneObjectName(ObDraw* object)
{
    SString name;
    if (object != nullptr) object->GetName(name);
    return name;
}
}  // namespace

// ---- a shape was edited ------------------------------------------------------------------------

void GatePane::DrawObjectChanged(ObDraw* object)
{
    // Stays in force until the function returns, covering the early returns as well.
    StGraphPaneBusy busy(*this);
    GObjectPane::DrawObjectChanged(object);
    auto* polygon = dynamic_cast<ObPolygon*>(object);
    // An object that is not a polygon gives null in the cast, and GetGate passes that on, so such
    // shapes end at the next line.
    FGate* gate = GetGate(polygon);
    if (gate == nullptr) return;
    // The user changed this gate itself, so its tethering is reset here, whereas
    // UpdatePolygonPosition has the gate follow its tethering.
    if (gate->IsTethered()) gate->ResetTethering();
    FPopulationNode* population = gate->GetPopulation();
    if (population == nullptr) {
        AssertionFailed("node", __FILE__, __LINE__);
        return;
    }
    // An edited gate no longer follows its group.
    population->SetSource(nullptr, false);
    // The population and everything below it (children, statistics) are
    // stale; their new values are computed by a task so that a run of
    // nudges costs one computation, not one per key.
    population->InvalidateData(false);
    population->DefiningGateChanged();
    population->NodeContentChanged();
    population->ScheduleTask(kRecalculateTreeTask, kGatePaneRecalculatePriority);
    // The caption describes one gate, so it is left alone when several are selected.
    if (fSelection.Count() == 1) {
        SString name = GatePaneObjectName(object);
        UpdateGateFrequency(name);
    }
    SetModified(true);
}

// Called for a shape whose place on the plot may have changed. A gate can be referential, tethered
// and magnetic at once, so each is tested separately and in this order.
void GatePane::UpdatePolygonPosition(ObDraw* object)
{
    auto* polygon = dynamic_cast<ObPolygon*>(object);
    FGate* gate = GetGate(polygon);
    if (gate == nullptr) return;
    StFocusState focus;
    if (gate->IsReferential()) gate->UpdateReferential();
    if (gate->IsTethered()) gate->UpdateTethering();
    if (gate->IsMagnetic()) {
        SInt16 h = 0, v = 0;
        polygon->GetRawComputationalOffset(h, v);
        // The magnetic gate's population is recomputed only when both offsets are zero. An offset
        // of h = 3, v = 0 leaves it as it is.
        if (h == 0 && v == 0)
            if (FPopulationNode* population = gate->GetPopulation()) {
                population->ComputePopulationGates();
                population->RefreshIfVisible();
            }
    }
}

void GatePane::DrawObjectAdded()
{
    if (GetTwistNode() != nullptr) CollectGates();
    // Calls ObDrawView directly, passing over GObjectPane. The list is rebuilt first, so the base
    // class sees the new shape among the gates.
    ObDrawView::DrawObjectAdded();
}

// ---- deleting through the outline ---------------------------------------------------------------

void GatePane::DeleteSelectedDrawObjects()
{
    FGraphNode* node = GetTwistNode();
    if (node == nullptr) return;
    ClearUndoBuffer();
    FWorkspace* workspace = node->GetWorkspace();
    FSampleTwistWidget* outline = SampleWidgetOf(workspace);
    TwistListNode* head = outline != nullptr ? outline->GetListHead() : nullptr;
    // Deletion works through the outline's selection, so without an outline or its first node
    // nothing is touched.
    if (head == nullptr) return;
    // Populations and names are noted now because UnselectAll empties fSelection before they are
    // used.
    std::vector<FPopulationNode*> doomed;
    std::vector<SString> names;
    for (ArrayIndexT i = 1; i <= fSelection.Count(); ++i) {
        names.push_back(GatePaneObjectName(fSelection.At(i)));
        if (FPopulationNode* population = FindChildPopulation(names.back())) doomed.push_back(population);
    }
    if (doomed.empty()) return;
    // DeleteSelection takes what is selected in the outline, so older selections must go or they
    // would be deleted too.
    head->SelectNone();
    for (FPopulationNode* population : doomed) population->SetSelected(true);
    // The shapes belong to their gates, which go with their populations:
    // the pane lets go of them first.
    UnselectAll();
    while (fObjects.Count() > 0) fObjects.RemoveItemsAt(1, 1);
    FillVisibleList();
    // The doomed pointers may be dangling after this call. The code below therefore works with
    // names alone.
    outline->DeleteSelection(!OptionKeyIsDown());
    // Rebuilds the list from the populations that are left, which are all of them after a
    // cancelled confirmation.
    CollectGates();
    // What the user kept (a cancelled confirmation) stays selected.
    for (const SString& name : names)
        for (ArrayIndexT i = 1; i <= fVisibleObjects.Count(); ++i)
            if (GatePaneObjectName(fVisibleObjects.At(i)).IsEqual(name)) SelectObject(fVisibleObjects.At(i));
    SelectionChanged(true);
    Refresh();
}

// ---- tools and closing ---------------------------------------------------------------------------

void GatePane::ResetTool()
{
    if (GetTool() != kGraphToolArrow) SetTool(kGraphToolArrow);
}

void GatePane::AboutToClose()
{
    // Tells the node that this pane leaves it. ActivateParent and ActivateChildGate also call this
    // before they open the graph that takes the window's place.
    if (FGraphNode* node = GetTwistNode()) node->WindowClosing(this);
}

// ---- queries -------------------------------------------------------------------------------------

FPopulationNode* GatePane::GetSelectedNode()
{
    if (fSelection.Count() < 1) return nullptr;
    return FindChildPopulation(GatePaneObjectName(fSelection.At(1)));
}

// Compares the tool type, not the class, so a polygon object of another type is not counted.
SInt16 GatePane::SelectedPolygons()
{
    SInt16 n = 0;
    for (ArrayIndexT i = 1; i <= fSelection.Count(); ++i)
        if (fSelection.At(i) != nullptr && fSelection.At(i)->GetType() == SInt32(kGraphToolPolygon)) ++n;
    return n;
}

SInt32 GatePane::GetEventCount()
{
    FGraphNode* node = GetTwistNode();
    if (node == nullptr) return 0;
    const SInt32 count = node->Count(true);
    // A negative count is reported as 0.
    return count > 0 ? count : 0;
}

// ---- related graphs ------------------------------------------------------------------------------

void GatePane::ActivateParent()
{
    FGraphNode* node = GetTwistNode();
    if (node == nullptr) {
        AssertionFailed("fTwistNode", __FILE__, __LINE__);
        return;
    }
    auto* population = dynamic_cast<FPopulationNode*>(node);
    const bool isPopulation = population != nullptr && node->GetType() == kPopulationNode;
    const bool option = OptionKeyIsDown();
    auto* parent = dynamic_cast<FPopulationNode*>(node->Parent(0));
    // At the top of the populations there is nothing to open, and the window stays even with
    // Option down.
    if (parent == nullptr) return;
    if (option) {
        AboutToClose();
        // With Option the parent opens with this graph's settings in place of this window. The
        // node is told first and the window closed last.
        static_cast<FGraphNode*>(parent)->Open(GetGraphSpec(), true, false, true);
        if (LWindow* window = GetWindow()) window->AttemptClose();
    } else {
        parent->Open();
    }
    // Uses only locals, since the window and this pane may be gone after AttemptClose.
    if (isPopulation) parent->SelectSubpopulation(population);
}

void GatePane::ActivateChildGate(bool replace)
{
    FGraphNode* node = GetTwistNode();
    if (node == nullptr) {
        AssertionFailed("fTwistNode", __FILE__, __LINE__);
        return;
    }
    replace = replace || OptionKeyIsDown();
    if (replace) AboutToClose();
    // Gathered before the first window opens, so the opening loop does not depend on the selection
    // staying the same.
    std::vector<FGraphNode*> children;
    for (ArrayIndexT i = 1; i <= fSelection.Count(); ++i)
        if (FPopulationNode* child = FindChildPopulation(GatePaneObjectName(fSelection.At(i)))) children.push_back(child);
    const bool single = fSelection.Count() == 1;
    GraphSpec* spec = GetGraphSpec();
    for (FGraphNode* child : children) {
        // This graph's settings are handed on only for a single selected gate. With several
        // selected, each child opens in the ordinary way.
        if (replace && single)
            child->Open(spec, true, false, true);
        else
            child->Open();
    }
    if (replace)
        if (LWindow* window = GetWindow()) window->AttemptClose();
}

void GatePane::DoubleClickSelected(bool replace) { ActivateChildGate(replace); }

// ---- rename, recalculate, graph node, QYML ------------------------------------------------------

void GatePane::RenamePolygon()
{
    if (GetTwistNode() == nullptr) {
        AssertionFailed("fTwistNode", __FILE__, __LINE__);
        return;
    }
    FPopulationNode* population = GetSelectedNode();
    // Only a rename that reports success marks the workspace modified; a cancelled one leaves it
    // as it was.
    if (population != nullptr && population->Rename()) SetModified(true);
}

void GatePane::RecalculatePolygon(bool invalidate)
{
    FGraphNode* node = GetTwistNode();
    if (node == nullptr) {
        AssertionFailed("fTwistNode", __FILE__, __LINE__);
        return;
    }
    for (ArrayIndexT i = 1; i <= fSelection.Count(); ++i) {
        FPopulationNode* population = FindChildPopulation(GatePaneObjectName(fSelection.At(i)));
        if (population == nullptr) continue;
        // With invalidate false the old data stays valid and the task is scheduled all the same.
        if (invalidate) population->InvalidateData(false);
        population->ScheduleTask(kRecalculateTreeTask, kGatePaneRecalculatePriority);
    }
    if (IAnalysisHost* host = node->GetHost()) host->RedrawWindow();
}

void GatePane::AddGraphNode()
{
    FGraphNode* node = GetTwistNode();
    if (node == nullptr) {
        AssertionFailed("fTwistNode", __FILE__, __LINE__);
        return;
    }
    GraphSpec* spec = GetGraphSpec();
    SString descriptor;
    spec->GetDescriptor(descriptor, false, false);
    SString x, y;
    GetShortAxesLabels(x, y);
    // The proposed name joins the graph's descriptor and its axes: a descriptor D with the axes
    // FSC and SSC gives "D of FSC vs. SSC". Without a Y parameter a single label is used, y
    // standing in when x is empty.
    SString name(descriptor);
    name.Append(" of ");
    if (GetYParm() == nullptr) {
        name.Append(x.IsEmpty() ? y : x);
    } else {
        name.Append(x);
        name.Append(" vs. ");
        name.Append(y);
    }
    if (!Ask(SString("What is the name of this graph?"), name)) return;
    name.Trim(3);
    // Nothing has been allocated up to here, so a cancelled or blank name leaves no trace.
    if (name.IsBlank()) return;
    auto* graph = new FGraphNode(name, node->GetIndent() + 1, kGraphNode, node->GetWorkspace());
    // The new node gets its own copy of the settings, so changing one graph later does not change
    // the other.
    auto* copy = new GraphSpec(spec, WorkspacePrefsOf(graph->GetWorkspace()));
    graph->SetGraphSpec(copy, true, 1);
    // The node must be in the tree before it is opened, so that it has a parent to take its events
    // from.
    node->InsertChild(graph, false);
    if (IAnalysisHost* host = node->GetHost()) host->RedrawWindow();
    graph->Open();
    SetModified(true);
}

void GatePane::ManuallyEnterQYMLGate(ObPolygon* polygon)
{
    // Without a polygon the window makes a new gate on this pane.
    FGate* gate = polygon != nullptr ? GetGate(polygon) : nullptr;
    FPopulationNode* population = gate != nullptr ? gate->GetPopulation() : nullptr;
    // A polygon that has no population cannot be edited, and opening the window for it would be
    // taken for a new gate.
    if (polygon != nullptr && population == nullptr) return;
    QYMLGateWindow::Get().OpenForGatePane(this, polygon, population);
}

// ---- the window's gate commands ------------------------------------------------------------------

bool GatePane::ObeyGateCommand(long command)
{
    switch (command) {
    case cmd_RenameGate: RenamePolygon(); return true;
    case kGatePaneCmdRecalculate:
    case kGatePaneCmdRecalculateAll:
        // With a selection just those gates are recalculated; without one the whole node is
        // invalidated.
        if (fSelection.Count() > 0)
            RecalculatePolygon(true);
        else if (FGraphNode* node = GetTwistNode())
            node->InvalidateData(false);
        return true;
    case kGatePaneCmdAddGraph: AddGraphNode(); return true;
    case 'QYgt':
        // One selected gate is edited and none starts a new one. With several selected no window
        // opens, but the command still counts as handled.
        if (fSelection.Count() == 1) ManuallyEnterQYMLGate(dynamic_cast<ObPolygon*>(fSelection.At(1)));
        else if (fSelection.Count() == 0) ManuallyEnterQYMLGate(nullptr);
        return true;
    case 'UpBn': ActivateParent(); return true;
    // Passes false, yet ActivateChildGate still replaces the window when Option is down.
    case 'DnBn': ActivateChildGate(false); return true;
    default: return false;
    }
}
