// The cell-cycle node's window: opening, finding and telling it.
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Analysis/Platforms/DNACellCycle/FCCNode.h"
#include "Source/UI/Platforms/DNACellCycle/GCCWindow.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/UI/Platforms/FitNodeWindows.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/UI/Workspace/TwistWidgets/TwistWidget.h"

GCCWindow* CCWindowOf(FCCNode* node) { return FitNodeWindowOf<GCCWindow>(node); }

// The result is true on each path, also when no sample, parameter or window was to be had, so it
// does not tell whether a window is open.
bool OpenCCNodeWindow(FCCNode& node, Rect* bounds)
{
    // A node has one window at most through here: an open one is raised instead of making a
    // second.
    if (GCCWindow* window = CCWindowOf(&node)) {
        RaiseFitNodeWindow(node, window, bounds);
        return true;
    }
    FSample* sample = node.ParentSample();
    if (sample == nullptr) return true;
    GParameter* parameter = node.GetXParameter(true);
    if (parameter == nullptr) {
        AssertionFailed("parm", __FILE__, __LINE__);
        return true;
    }
    GraphSpec* spec = node.GetGraphSpec(1);
    // The axis is set before the window is created, so the window starts out on it.
    if (spec != nullptr) spec->SetXAxisName(parameter->Name());
    GCCWindow* window = GCCWindow::CreateCCWindow(sample, node.GetWorkspace(), node.Alias(SInt32(0)), false);
    if (window == nullptr) return true;
    // The test turns down a place whose top or right is 0, such as an all-zero rectangle.
    PlaceNewFitNodeWindow(node, window, bounds, [](const Rect& place) { return place.top != 0 && place.right != 0; });
    window->SetAxesPopups();
    window->Show();
    // The new window in front is the one the menus speak to.
    window->Select();
    window->AdjustCellCycleFields();
    // A reopened node fits again at once.
    if (node.GetSavedCoefficients().GetCount() > 0) window->ObeyGraphCommand(kCCPaneCalc, nullptr, 0);
    return true;
}

FCCNode* OpenCellCycle(TwistWidget* pane)
{
    if (pane == nullptr) return nullptr;
    TSArray<FAnalysisNode*> selected;
    pane->GetSelectedNodes(selected);
    // Only the first selected node counts. The IsPopulation test is what the static_cast below
    // relies on.
    if (selected.GetCount() < 1 || selected[0] == nullptr || !selected[0]->IsPopulation()) return nullptr;
    return FCCNode::OpenForPopulation(static_cast<FPopulationNode*>(selected[0]));
}

void TellCCNodeWindow(FCCNode& node, FitWindowNews news)
{
    GCCWindow* window = CCWindowOf(&node);
    // News for a node without an open window is dropped.
    if (window == nullptr) return;
    switch (news) {
        case FitWindowNews::kModelValid: window->ModelValid(true); break;
        case FitWindowNews::kModelInvalid: window->ModelValid(false); break;
        case FitWindowNews::kRangesChanged: window->RangesChanged(); break;
        case FitWindowNews::kStatChanged:
            // The name is handed over before the fields are adjusted, so that they are brought up
            // to date with the new statistic.
            window->SetStatName(node.GetPresentableStat());
            window->AdjustCellCycleFields();
            break;
        case FitWindowNews::kStatistics: CCStatisticsIntoWindow(node, *window); break;
        case FitWindowNews::kDimensionMenu: window->UpdateDimensionMenu(); break;
        default: break;
    }
}
