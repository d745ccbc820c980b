// The overlay node's window (FMGOView): opening it, handing the node's state
// to it and back, and what the node's commands ask of it.
#include "Source/Platforms/MultigraphOverlay/FOverlayNode.h"

#include "Source/Sample/FSample.h"
#include "Source/Tasks/TaskManager.h"
#include "Source/UI/Platforms/MultigraphOverlay/FMGOView.h"
#include "Source/UI/Platforms/MultigraphOverlay/FMultiGraphOverlay.h"
#include "Source/UI/Workspace/TwistWidgets/TwistWidget.h"
#include "Source/Workspace/Nodes/FPopulationNode.h"

namespace {
// The usage counter of overlays made from the outline's selection.
constexpr SInt32 kOverlayUsageCounter = 29;
}  // namespace

FOverlayNode::~FOverlayNode()
{
    // The window's close asks the node; the node is going, so it asks nobody.
    FMGOView* view = fView;
    fView = nullptr;
    delete view;
}

FOverlayNode* FOverlayNode::OpenForSelection(TwistWidget* pane)
{
    if (pane == nullptr) return nullptr;
    TSArray<FAnalysisNode*> selected;
    pane->GetSelectedNodes(selected);
    std::vector<FPopulationNode*> populations;
    for (SInt32 i = 0; i < selected.GetCount(); ++i)
        if (selected[i] != nullptr && selected[i]->IsPopulation())
            populations.push_back(static_cast<FPopulationNode*>(selected[i]));
    if (populations.empty()) return nullptr;
    FOverlayNode* node = OpenNewOverlayNode(populations.data(), long(populations.size()), nullptr);
    if (node != nullptr) TaskApplicationService::Get().AddUsage(kOverlayUsageCounter, 1);
    return node;
}

void FOverlayNode::Open()
{
    if (ParentSample() == nullptr) return;
    // One window per node: a second open brings it forward.
    if (fView != nullptr) {
        fView->BringToFront();
        return;
    }
    fView = new FMGOView(this, fWindowRect);
    ShowStateInView();
    if (fGraphList.GetNRows() == 0) fView->NewGraph();
}

void FOverlayNode::AddPopulation(FPopulationNode* population)
{
    if (population == nullptr) return;
    NodeModified();
    FPopulationNode* master = population->Alias(0);
    if (fView != nullptr) {
        fView->AddNode(master);
        return;
    }
    SString path;
    master->PopulationPath(path);
    fGatePaths.AddUnique(path);
}

void FOverlayNode::CreateXbyAll(const SString& xName, bool raw)
{
    if (fView != nullptr) fView->CreateXbyAll(xName, raw);
}

bool FOverlayNode::NewParmInvalidateDataSelf(GParameter**, SInt16)
{
    if (fView != nullptr && fView->GetMatrix() != nullptr) fView->GetMatrix()->RecreateGraphs();
    return true;
}

void FOverlayNode::SynchronizeView()
{
    if (fView == nullptr) return;
    fView->GetInfo(fGatePaths, fGraphList, fColors, fBackgroundColor, fPercentOfDots, fWindowRect, fGraphType);
    FSample* sample = ParentSample();
    if (sample == nullptr) return;
    for (SInt32 r = 0; r < fGraphList.GetNRows(); ++r) {
        SStringArray* row = fGraphList[r];
        for (SInt32 c = 0; c < 2 && c < row->GetCount(); ++c) {
            SString* name = (*row)[c];
            if (!name->IsEmpty()) sample->TranslateParameterName(*name);
        }
    }
}

void FOverlayNode::ShowStateInView()
{
    if (fView != nullptr)
        fView->SetGraphs(fGatePaths, fGraphList, fColors, fBackgroundColor, fPercentOfDots, fWindowRect, fGraphType);
}

void FOverlayNode::ShowNameInView()
{
    if (fView != nullptr) fView->UpdateTitle();
}
