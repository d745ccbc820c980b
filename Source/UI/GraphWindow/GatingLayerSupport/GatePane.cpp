/*
 * Turns drawn polygons into gates with a population below the shown node, plots the node's events
 * through a mask, and keeps the window's title, path and frequency texts in step. CollectGates
 * walks from the child populations through their mask bits to the gates' polygons and rebuilds
 * fObjects from them; FindChildPopulation leads back from a shape's name. A new shape passes from
 * CreateNewDrawObject through AddGate to CollectGates, so its population must exist before the
 * list is rebuilt. Plots and missing frequencies are computed in ExecuteTask, and fPlotMask holds
 * a real mask just while a plot runs.
 */
#include "Source/UI/GraphWindow/GatingLayerSupport/GatePane.h"

#include "Platform/Framework/LException.h"
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/ObjectDrawing/ObPolygon.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/FPolygonGate.h"
#include "Source/Data/Gates/GateNodeCreation.h"
#include "Source/UI/GraphWindow/GParentGraphWindow.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/UI/Workspace/WorkspaceAccess.h"
#include "Source/Analysis/Workspace/Nodes/FAnalysisNode.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"

#include <exception>
#include <stdexcept>
#include <string>

namespace {
constexpr UInt32 kGateFrequencyTask = 'GSta';
constexpr SInt16 kGateFrequencyTaskType = 55;
constexpr UInt32 kGateFrequencyPriority = 5000;
}  // namespace

GatePane::GatePane(LStream* stream) : GObjectPane(stream) {}

GatePane::GatePane(const SPaneInfo& pane, const SViewInfo& view) : GObjectPane(pane, view) {}

GatePane::~GatePane()
{
    ReleaseQuadStats();
    // The shapes belong to their gates.
    while (fObjects.Count() > 0) fObjects.RemoveItemsAt(1, 1);
    while (fSelection.Count() > 0) fSelection.RemoveItemsAt(1, 1);
}

void GatePane::ExecuteTask(TaskInput& input, TaskOutput& output)
{
    // The task carries no name, so it works on whatever shape is first in the selection when it
    // runs. The result is set before the early return, so a selection emptied in the meantime
    // still ends the task.
    if (input.code == kGateFrequencyTask) {
        output.result = kTaskDone;
        if (fSelection.Count() < 1) return;
        SString name;
        fSelection.At(1)->GetName(name);
        // The recalculation must come before UpdateGateFrequency, which reads the population's
        // frequency and blanks the caption while it is negative.
        if (FPopulationNode* population = FindChildPopulation(name)) population->RecalculateSelf(true);
        if (GetWindow() != nullptr) {
            UpdateGateFrequency(name);
            Refresh();
        }
        return;
    }
    if (input.code != kGraphPlotTask) return;
    output.result = kTaskDone;
    // Puts fPlotMask back to -1 on every way out, including the rethrow below, so GetMask never
    // returns the number of a mask that is gone.
    struct ResetPlotMask {
        SInt32& mask;
        ~ResetPlotMask() { mask = -1; }
    } reset{fPlotMask};
    try {
        CollectGates();
        // The mask object has to live until Plot returns, because fPlotMask is just its number.
        StGetFullMask mask(GetTwistNode());
        fPlotMask = mask.Get();
        Plot();
    } catch (...) {
        // The error graph stands in for a plot that failed.
        if (GetTwistNode() == nullptr) throw;
        SaveGraphSpec();
        GetGraphSpec()->SetType(kGraphTypeError);
        // The mask object was destroyed when the exception left the try block, but the guard
        // outside it has not run yet. Without this line the error graph would be plotted with a
        // stale mask number.
        fPlotMask = -1;
        Plot();
    }
}

void GatePane::TaskFinished(TaskOutput& output)
{
    // The caption was already written in ExecuteTask, so neither the base class nor the window
    // hears of this task.
    if (output.code == kGateFrequencyTask) return;
    GGraphPane::TaskFinished(output);
    if (output.code != kGraphPlotTask) return;
    if (auto* window = dynamic_cast<GParentGraphWindow*>(GetWindow()); window != nullptr && !window->WillBeDeleted())
        window->GraphReady();
}

void GatePane::SetGateSequence(FGraphNode* node)
{
    if (node == nullptr) node = GetTwistNode();
    if (node == nullptr) return;
    LWindow* window = GetWindow();
    FSampleNode* sampleNode = node->ParentSampleNode();
    if (window != nullptr && sampleNode != nullptr) {
        SString title;
        sampleNode->GetName(title);
        // A population adds its name to the sample's in the title; for other nodes the title is
        // the sample's name alone.
        if (node->GetType() == kPopulationNode) {
            SString name;
            node->GetName(name);
            if (!name.IsEmpty()) {
                title.Append("\xC9");
                title.Append(name);
            }
        }
        window->SetDescriptor(title.PStr());
    }
    // Up leads somewhere only from a population.
    if (window != nullptr)
        if (LPane* up = window->FindPaneByID('UpBn')) node->GetType() == kPopulationNode ? up->Enable() : up->Disable();
    SString path;
    // Walks upwards and puts each name in front of the path built so far, stopping before the
    // sample. For node B under A the path is first "B", then "A + B".
    for (TwistListNode* at = node; at != nullptr && dynamic_cast<FSampleNode*>(at) == nullptr; at = at->Parent(0)) {
        SString name;
        at->GetName(name);
        if (!path.IsEmpty()) name.Append(" + ");
        name.Append(path);
        path = name;
    }
    // Nothing was collected, as when the node is the sample itself.
    if (path.IsEmpty()) path.Assign(kText_UngatedName);
    fPathText = path;
    if (window != nullptr)
        if (LPane* text = window->FindPaneByID('Path')) {
            text->SetDescriptor(path.PStr());
        }
    InvalidateGraph();
}

// ---- gates and populations -----------------------------------------------------------------------

FGate* GatePane::GetGate(ObPolygon* polygon)
{
    // Mask bits of gates start at 1, so zero or less marks a shape that has no gate yet.
    if (polygon == nullptr || polygon->GetMaskBit() <= 0 || GetTwistNode() == nullptr) return nullptr;
    FSample* sample = GetSample();
    FGateMgr* manager = sample != nullptr ? sample->GetGateMgr() : nullptr;
    return manager != nullptr ? manager->GetGate(polygon->GetMaskBit()) : nullptr;
}

FGate* GatePane::GetSingleSelectedGate()
{
    if (fSelection.Count() != 1) return nullptr;
    return GetGate(dynamic_cast<ObPolygon*>(fSelection.At(1)));
}

// Looks at direct children only and returns the first match. Shapes find their populations by name
// here, so names must be unique among siblings; NameInUse serves that for default names.
FPopulationNode* GatePane::FindChildPopulation(const SString& name)
{
    FGraphNode* node = GetTwistNode();
    if (node == nullptr) return nullptr;
    for (STreeNode* child = node->Child(); child != nullptr; child = child->Next()) {
        auto* population = dynamic_cast<FPopulationNode*>(child);
        if (population == nullptr) continue;
        SString childName;
        population->GetName(childName);
        if (SString::Compare(childName.Data(), name.Data(), childName.Length(), name.Length()) == 0) return population;
    }
    return nullptr;
}

// Empties the pointer list without deleting shapes and refills it in child order. On the early
// returns the list stays empty.
void GatePane::CollectGates()
{
    while (fObjects.Count() > 0) fObjects.RemoveItemsAt(1, 1);
    FGraphNode* node = GetTwistNode();
    if (node == nullptr) {
        AssertionFailed("fTwistNode", __FILE__, __LINE__);
        return;
    }
    FSample* sample = GetSample();
    if (sample == nullptr) return;
    FGateMgr* manager = sample->GetGateMgr();
    // During a plot task this exception ends in the error graph of ExecuteTask.
    if (manager == nullptr) Throw_('nilP');
    for (STreeNode* child = node->Child(); child != nullptr; child = child->Next()) {
        auto* population = dynamic_cast<FPopulationNode*>(child);
        // The cast also accepts classes derived from FPopulationNode, so the type is compared as
        // well.
        if (population == nullptr || population->GetType() != kPopulationNode) continue;
        // A gate that is not an FPolygonGate gives null here and is left out of the list.
        auto* gate = dynamic_cast<FPolygonGate*>(manager->GetGate(population->GetMaskBit()));
        ObPolygon* polygon = gate != nullptr ? gate->GetPolygon() : nullptr;
        if (polygon == nullptr) continue;
        ObDraw* object = polygon;
        fObjects.InsertItemsAt(1, fObjects.Count() + 1, &object);
        polygon->SetDrawView(this);
    }
    FillVisibleList();
}

ObDraw* GatePane::CreateNewDrawObject(Point* points, SInt32 n, SInt32 type, const SString& name)
{
    FGraphNode* node = GetTwistNode();
    FWorkspace* workspace = node != nullptr ? node->GetWorkspace() : nullptr;
    // Holds the modified state for AddGate during this call and resets it to -1 on every return,
    // so a later direct call of AddGate reads the workspace itself.
    struct ModifiedBeforeShape {
        SInt8& state;
        ~ModifiedBeforeShape() { state = -1; }
    } before{fModifiedBeforeShape};
    fModifiedBeforeShape = SInt8(WorkspaceIsModified(workspace) ? 1 : 0);
    ObDraw* object = GObjectPane::CreateNewDrawObject(points, n, type, name);
    if (object == nullptr) return nullptr;
    auto* polygon = dynamic_cast<ObPolygon*>(object);
    // Shapes other than polygons stay plain drawing objects and get no gate.
    if (polygon == nullptr) return object;
    SString objectName;
    object->GetName(objectName);
    // AddGate deletes the polygon when it fails, so object must not be touched or returned after
    // that.
    if (!AddGate(objectName, polygon)) return nullptr;
    // AddGate may have changed the name. The shape must carry the final one, or
    // FindChildPopulation would not find its population.
    object->SetName(objectName);
    CollectGates();
    SelectDrawObject(object);
    if (fOpenAfterCreation) {
        // The flag is cleared before the window opens, so the request holds for one shape.
        fOpenAfterCreation = false;
        if (FPopulationNode* population = FindChildPopulation(objectName)) population->Open();
    }
    if (fOptionAtClose) {
        fOptionAtClose = false;
        if (LWindow* window = GetWindow()) window->ObeyCommand(8001, nullptr);
    }
    return object;
}

// Errors inside the try are thrown as exceptions and become the failure text, so all clean-up
// happens in one place after it. The name is changed in place and the caller must use the changed
// one.
bool GatePane::AddGate(SString& name, ObPolygon* polygon)
{
    // A name such as "CD4/CD8" becomes "CD4-CD8".
    name.Replace('/', '-');
    name.Trim(3);
    FGraphNode* node = GetTwistNode();
    FWorkspace* workspace = node != nullptr ? node->GetWorkspace() : nullptr;
    // Creating the shape may already have marked the workspace modified, so the state noted before
    // it takes precedence; -1 means none was noted.
    const bool wasModified =
        fModifiedBeforeShape >= 0 ? fModifiedBeforeShape != 0 : WorkspaceIsModified(workspace);
    FGateMgr* manager = nullptr;
    FPolygonGate* gate = nullptr;
    FPopulationNode* added = nullptr;
    std::string failure;
    try {
        auto* parent = dynamic_cast<FPopulationNode*>(node);
        if (parent == nullptr) throw std::runtime_error("the graph shows no population");
        FSample* sample = GateSampleOf(parent, manager);
        if (sample == nullptr || manager == nullptr) throw std::runtime_error("the sample has no gates");
        // The undo step is saved before the gate manager or the tree changes, so that it holds the
        // state without the gate.
        SaveWorkspaceUndoStep(workspace, "Undo Add Gate", "Redo Add Gate");
        gate = manager->MakeGate(GetGraphSpec(), polygon, parent);
        if (gate == nullptr) throw std::runtime_error("no gate is free");
        manager->SetMemberValid(gate->GetGateBit(), false);
        // The events are computed before the population is added, so a gate that cannot be
        // computed never reaches the tree.
        if (!manager->ComputeGateByIndex(gate->GetGateBit(), -1))
            throw std::runtime_error("its events could not be computed");
        added = AddGatePopulation(gate, parent, name);
        if (added == nullptr) {
            gate = nullptr;  // released with its bit
            throw std::runtime_error("the population could not be added");
        }
        if (LWindow* window = GetWindow()) window->Refresh();
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        failure = "unknown error";
    }
    if (failure.empty()) {
        SetModified(true);
        return true;
    }
    // Nothing of the half-made gate stays: the shape leaves the pane, the
    // population (which frees its gate and shape) or the gate goes.
    RemoveDrawObject(polygon);
    if (added != nullptr) {
        added->Delete();
    } else if (gate != nullptr) {
        manager->DeleteGate(gate->GetGateBit());
    } else {
        polygon->DeleteExec();
    }
    // Puts back the earlier state, so a failed attempt does not leave an unchanged workspace
    // marked for saving.
    if (workspace != nullptr) SetWorkspaceModified(*workspace, wasModified);
    Notify(("The gate \"" + std::string(name.Data(), size_t(name.Length())) + "\" could not be made: " + failure)
               .c_str());
    return false;
}

// ---- names, modification, activation -------------------------------------------------------------

void GatePane::GetDefaultObjectName(SString& name)
{
    GObjectPane::GetDefaultObjectName(name);
    name.Append(" subset");
    // Counts the name up until no child has it; the limit keeps the loop finite.
    for (int tries = 0; tries < 10000 && NameInUse(name); ++tries) name.IncrementName();
}

bool GatePane::NameInUse(SString& name)
{
    FGraphNode* node = GetTwistNode();
    return node != nullptr && node->NameExistsInChildren(name);
}

// The argument is ignored: each call marks the node modified. Clearing the state goes through
// SetWorkspaceModified, as in AddGate.
void GatePane::SetModified(bool)
{
    if (FGraphNode* node = GetTwistNode()) node->NodeModified();
}

void GatePane::ActivateSelf()
{
    GObjectPane::ActivateSelf();
    // Collecting again makes this pane the draw view of the gates' polygons. Before the plot is
    // done this is left to the plot task, which collects them itself.
    if (GetTwistNode() != nullptr && GetPlotState() == kGraphPlotted) CollectGates();
}

// ---- the frequency caption -----------------------------------------------------------------------

void GatePane::UpdatePolygonInfo(SString& name)
{
    GObjectPane::UpdatePolygonInfo(name);
    UpdateGateFrequency(name);
}

void GatePane::UpdateGateFrequency(SString& name)
{
    LWindow* window = GetWindow();
    LPane* caption = window != nullptr ? window->FindPaneByID('GFrq') : nullptr;
    FGraphNode* node = GetTwistNode();
    FSample* sample = node != nullptr ? GetSample() : nullptr;
    // Without loaded data the caption keeps the text it has.
    if (caption == nullptr || sample == nullptr || !sample->DataLoaded()) return;
    SString text;
    auto show = [caption](const SString& shown) {
        caption->SetDescriptor(shown.PStr());
        caption->Refresh();
    };
    if (name.IsBlank()) return show(text);
    if (node->Child() == nullptr) return;  // keeps its text
    FPopulationNode* population = FindChildPopulation(name);
    auto* parent = dynamic_cast<FPopulationNode*>(node);
    if (population == nullptr || parent == nullptr) return show(text);
    float parentFrequency = parent->Frequency(true);
    const float frequency = population->Frequency(true);
    // A negative frequency means not yet computed. The caption is blanked and the task computes
    // the value, then comes back here through ExecuteTask.
    if (parentFrequency < 0 || frequency < 0) {
        if (gTaskManager != nullptr) {
            TaskInput input;
            input.code = kGateFrequencyTask;
            gTaskManager->AddTask(kGateFrequencyTaskType, kGateFrequencyPriority, this, input, this, 0);
        }
        return show(text);
    }
    // Avoids a division by zero; an empty parent then shows the child's own frequency in percent.
    if (parentFrequency == 0) parentFrequency = 1;
    FWorkspace* workspace = node->GetWorkspace();
    auto* prefs = dynamic_cast<QyntelAppPreferences*>(WorkspacePrefsOf(workspace));
    // The count decides how many digits the percentage gets, with 3 when there are no preferences.
    const SInt32 count = population->Count(false);
    const SInt32 figures = prefs != nullptr ? prefs->GetSigFigs(float(count)) : 3;
    // A child frequency of 0.2 under a parent frequency of 0.5 gives 40%.
    text.Assign(frequency / parentFrequency * 100.0f, figures);
    text.Append("%");
    show(text);
}
