/*
 * Plots a node's events through its gate mask as a task and shows which gates led to that node.
 * ExecuteTask draws, TaskFinished then tells the window the graph is ready, and SetGateSequence
 * rewrites the title and path text before it invalidates the graph.
 */
#include "Source/GraphWindow/GatingLayerSupport/GatePane.h"

#include "Platform/PowerPlant/LWindow.h"
#include "Source/GraphWindow/GParentGraphWindow.h"
#include "Source/GraphWindow/GraphSpec.h"
#include "Source/Sample/FSample.h"
#include "Source/Workspace/Nodes/FAnalysisNode.h"
#include "Source/Workspace/Nodes/FPopulationNode.h"
#include "Source/Workspace/Nodes/FSampleNode.h"

GatePane::GatePane(LStream* stream) : GGraphPane(stream) {}

GatePane::GatePane(const SPaneInfo& pane, const SViewInfo& view) : GGraphPane(pane, view) {}

GatePane::~GatePane() = default;

void GatePane::ExecuteTask(TaskInput& input, TaskOutput& output)
{
    if (input.code != kGraphPlotTask) return;
    output.result = kTaskDone;
    // Resets the mask on each way out, the rethrow included, so GetMask() answers -1 again once
    // the task ends.
    struct ResetPlotMask {
        SInt32& mask;
        ~ResetPlotMask() { mask = -1; }
    } reset{fPlotMask};
    try {
        StGetFullMask mask(GetTwistNode());
        fPlotMask = mask.Get();
        Plot();
    } catch (...) {
        // The error graph stands in for a plot that failed.
        if (GetTwistNode() == nullptr) throw;
        SaveGraphSpec();
        GetGraphSpec()->SetType(kGraphTypeError);
        // The mask object went out of scope with the try block, so the error graph must not plot
        // through its value.
        fPlotMask = -1;
        Plot();
    }
}

void GatePane::TaskFinished(TaskOutput& output)
{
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
    SString path;
    // Walks up the first parents and puts each name in front, stopping at the sample: B under A
    // gives "B", then "A + B". A sample node leaves the path empty and gets the ungated text.
    for (TwistListNode* at = node; at != nullptr && dynamic_cast<FSampleNode*>(at) == nullptr; at = at->Parent(0)) {
        SString name;
        at->GetName(name);
        if (!path.IsEmpty()) name.Append(" + ");
        name.Append(path);
        path = name;
    }
    if (path.IsEmpty()) path.Assign(kText_UngatedName);
    fPathText = path;
    if (window != nullptr)
        if (LPane* text = window->FindPaneByID('Path')) {
            text->SetDescriptor(path.PStr());
        }
    InvalidateGraph();
}
