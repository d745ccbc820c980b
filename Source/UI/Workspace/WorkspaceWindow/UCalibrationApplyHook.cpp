/*
 * Lets the calibration manager apply a standard to an outline pane. The manager calls the
 * installed thunk, which restores the pointer types and passes everything on. A samples pane does
 * the work itself; otherwise the nodes lead to their samples, and each gets the parameter through
 * a manager of its own derived parameters. The workspace is marked modified only if there was
 * something to work on.
 */
#include "Source/UI/Workspace/WorkspaceWindow/UCalibrationApplyHook.h"

#include "Source/Data/Parameters/CalibrationStandard.h"
#include "Source/Data/Platforms/DerivedParameters/DerivedParameterManager.h"
#include "Source/Analysis/Workspace/Nodes/IAnalysisHost.h"
#include "Source/Analysis/Workspace/Nodes/FAnalysisNode.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"

#include <vector>

namespace {

// A void pointer carries no type, so the caller must have passed exactly a TwistWidget* and an
// FAnalysisNode*.
void CalibrationHookThunk(FCalibrationMgr& manager, SInt32 standardIndex, void* widget, void* node)
{
    ApplyCalibrationStandardToOutline(manager, standardIndex, static_cast<TwistWidget*>(widget),
                                      static_cast<FAnalysisNode*>(node));
}

}  // namespace

void InstallWorkspaceCalibrationHook() { FCalibrationMgr::SetApplyHook(&CalibrationHookThunk); }

void ApplyCalibrationStandardToOutline(FCalibrationMgr& manager, SInt32 standardIndex, TwistWidget* widget,
                                       FAnalysisNode* node)
{
    // The samples pane also brings the samples' menus, group analyses and
    // rows up to date.
    if (auto* samples = dynamic_cast<FSampleTwistWidget*>(widget)) {
        TSArray<FAnalysisNode*> selected;
        if (node == nullptr) samples->GetSelectedNodes(selected);
        // With neither a node nor a selection, this leaves before the workspace is marked
        // modified.
        if (node == nullptr && selected.GetCount() == 0) return;
        samples->AddCalibratedParameter(standardIndex, node);
        if (IAnalysisHost* host = AnalysisHostOf(manager.GetWorkspace())) host->MarkModified();
        return;
    }
    std::vector<FAnalysisNode*> nodes;
    if (node != nullptr) {
        nodes.push_back(node);
    } else if (widget != nullptr) {
        TSArray<FAnalysisNode*> selected;
        widget->GetSelectedNodes(selected);
        for (SInt32 i = 0; i < selected.GetCount(); ++i) nodes.push_back(selected[i]);
    }
    FSample* previous = nullptr;
    bool visited = false;
    for (FAnalysisNode* n : nodes) {
        FSample* sample = n != nullptr ? n->ParentSample() : nullptr;
        // Nodes without a sample are passed over, and a run of rows of one sample counts once:
        // rows of samples A, A, B give two visits.
        if (sample == nullptr || sample == previous) continue;
        previous = sample;
        DerivedParameterManager(*sample).AddCalibratedParameter(standardIndex);
        visited = true;
    }
    if (IAnalysisHost* host = visited ? AnalysisHostOf(manager.GetWorkspace()) : nullptr) host->MarkModified();
}
