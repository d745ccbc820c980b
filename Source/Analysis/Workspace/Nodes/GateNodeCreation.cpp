#include "Source/Analysis/Workspace/Nodes/AnalysisServices.h"

#include "Source/Data/Gates/FGate.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Analysis/Workspace/Nodes/GraphSpecSubsets.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"

#include <memory>

FSample* TreeGateSampleOf(FAnalysisNode* node, FGateMgr*& mgr)
{
    mgr = nullptr;
    FSample* sample = node != nullptr ? node->ParentSample() : nullptr;
    if (sample == nullptr)
        return nullptr;
    sample->MakeGateMgr();
    mgr = sample->GetGateMgr();
    return sample;
}

FPopulationNode* TreeAddGatePopulation(FGate* gate, FAnalysisNode* parent, const SString& name)
{
    FSample* sample = parent != nullptr ? parent->ParentSample() : nullptr;
    FSampleNode* sampleNode = sample != nullptr ? sample->GetNode() : nullptr;
    if (gate == nullptr)
        return nullptr;
    if (sampleNode == nullptr) {
        // No tree to hold the population: give the gate's bit back.
        if (FGateMgr* mgr = sample != nullptr ? sample->GetGateMgr() : nullptr)
            mgr->DeleteGate(gate->GetGateBit());
        return nullptr;
    }
    std::unique_ptr<FPopulationNode> node(
        sampleNode->CreatePopulationNode(name, parent, gate->GetGateBit()));
    auto spec = std::make_unique<GraphSpec>(sample->SamplePreferences());
    CreateNewSubsetGSpec(*spec, parent);
    gate->SetPopulation(node.get());
    FPopulationNode* added = node.release();
    sampleNode->AddPopulationNode(added, parent);
    added->SetGraphSpec(spec.get(), true, 1);
    added->InvalidateData(false);
    // Nothing else counts a population made outside a graph window; the
    // outline shows a count only once it is known. Without a task manager
    // (a tool or a test) the caller counts.
    if (gTaskManager != nullptr) added->ScheduleRecalculate(true);
    return added;
}
