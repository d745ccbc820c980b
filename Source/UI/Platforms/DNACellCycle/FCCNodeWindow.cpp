// The cell-cycle node's window: opening, finding and telling it.
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/GraphWindow/GraphSpec.h"
#include "Source/Platforms/DNACellCycle/FCCNode.h"
#include "Source/UI/Platforms/DNACellCycle/GCCWindow.h"
#include "Source/Sample/FSample.h"
#include "Source/Sample/GParameter.h"
#include "Source/Workspace/Nodes/FPopulationNode.h"
#include "Source/UI/Workspace/TwistWidgets/TwistWidget.h"

void FCCNode::Open() { Open(static_cast<Rect*>(nullptr)); }

bool FCCNode::Open(Rect* bounds)
{
    if (GCCWindow* window = GetCCWindow()) {
        RaiseGraphWindow(window, bounds);
        return true;
    }
    FSample* sample = ParentSample();
    if (sample == nullptr) return true;
    GParameter* parameter = GetXParameter(true);
    if (parameter == nullptr) {
        AssertionFailed("parm", __FILE__, __LINE__);
        return true;
    }
    GraphSpec* spec = GetGraphSpec(1);
    if (spec != nullptr) spec->SetXAxisName(parameter->Name());
    GCCWindow* window = GCCWindow::CreateCCWindow(sample, GetWorkspace(), Alias(SInt32(0)), false);
    if (window == nullptr) return true;
    PlaceNewWindow(window, bounds, [](const Rect& place) { return place.top != 0 && place.right != 0; });
    window->SetAxesPopups();
    window->Show();
    window->AdjustCellCycleFields();
    // A reopened node fits again at once.
    if (GetSavedCoefficients().GetCount() > 0) window->ObeyGraphCommand(kCCPaneCalc, nullptr, 0);
    return true;
}

GCCWindow* FCCNode::GetCCWindow() { return OwnWindow<GCCWindow>(); }

void FCCNode::UpdateDimensionMenuSelf()
{
    if (GCCWindow* window = GetCCWindow()) window->UpdateDimensionMenu();
}

FCCNode* FCCNode::CellCycle(TwistWidget* pane)
{
    if (pane == nullptr) return nullptr;
    TSArray<FAnalysisNode*> selected;
    pane->GetSelectedNodes(selected);
    if (selected.GetCount() < 1 || selected[0] == nullptr || !selected[0]->IsPopulation()) return nullptr;
    return CellCycle(static_cast<FPopulationNode*>(selected[0]), pane);
}

FCCNode* FCCNode::CellCycle(FPopulationNode* population, TwistWidget* pane)
{
    // A population keeps one cell-cycle node: a second request opens it.
    return OpenUnder(population, kCellCycleNodeName, true, [population, pane](FCCNode*) {
        population->ShowSublist(true);
        if (pane != nullptr) pane->AdjustImageSize();
    });
}
