#pragma once
// A sample of 100 events held in memory, with one linear parameter
// "FL1-H" (stain "CD4") whose channel and scale value of event i are 10 i,
// and the tree
//   S (all events)
//   +- A  events 0..59
//   |  +- B  events 20..99 (so 20..59)
//   +- C  events 50..69
// Statistic nodes are added with Stat().
#include "SClass/Strings/SString.h"
#include "Source/Gates/FEventNumberGate.h"
#include "Source/Gates/FGateMgr.h"
#include "Source/Sample/FSample.h"
#include "Source/Sample/GParameter.h"
#include "Source/Tasks/TaskManager.h"
#include "Source/Workspace/FWorkspace.h"
#include "Source/Workspace/Nodes/FPopulationNode.h"
#include "Source/Workspace/Nodes/FSampleNode.h"
#include "Source/Workspace/Nodes/FStatNode.h"
#include "Tests/Source/Gates/GateKindsTestSupport.h"
#include "Tests/Source/Sample/SampleGateSupport.h"
#include "Tests/Support/AnalysisServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <string>

namespace stattree {

constexpr SInt32 kEvents = 100;

// A population of the events first..last (an event-number gate) under parent.
inline FPopulationNode* AddEventPopulation(FSampleNode* root, FGateMgr* gates, FAnalysisNode* parent,
                                           const char* name, SInt32 first, SInt32 last)
{
    FEventNumberGate* gate = gates->MakeEventGate();
    gate->SetGateBounds(first, last);
    FPopulationNode* node = root->CreatePopulationNode(SString(name), parent, gate->GetGateBit());
    root->AddPopulationNode(node, parent);
    gate->SetPopulation(node);
    return node;
}

// Events in memory; "loaded" can be switched off.
class MemorySample : public FSample {
public:
    explicit MemorySample(FWorkspace* workspace) : FSample(workspace) {}
    bool DataLoaded() const override { return loaded; }
    SInt16 Reload(bool) override { return 0; }
    bool loaded = true;
};

// node and its subtree written to a binary stream and read back as a new
// population whose gates go to sample; not inserted anywhere.
inline FPopulationNode* ThroughStream(FPopulationNode* node, FSample* sample, FWorkspace* workspace)
{
    // The graph specifications go through the stream's dictionary.
    SStringArray written, read;
    gatekinds::MemoryStream out;
    out.SetGSCompression(&written);
    node->WriteSelf(out);
    node->WriteChildren(out);
    FSample::SetCurrentSample(sample);
    gatekinds::MemoryStream in(gatekinds::HandleOf(gatekinds::Contents(out)));
    in.SetVersion(125);
    in.SetGSCompression(&read);
    auto* copy = new FPopulationNode(in, kPopulationNodeType, workspace, nullptr);
    copy->ReadChildren(in);
    FSample::SetCurrentSample(nullptr);
    EXPECT_EQ(in.GetMarker(), in.GetLength());
    return copy;
}

class StatTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallServiceDoubles();
        sample = new MemorySample(&workspace);
        gates = sampletest::LoadEventsAndGates(*sample, kEvents);
        parameter = new GParameter(SString("FL1-H"), SString("CD4"), sample);
        parameter->SetDataLength(16);
        parameter->SetDataRange(1024);
        parameter->SetGain(1.0f);
        parameter->SetNumEvents(kEvents);
        parameter->CreateDataArray(kEvents);
        for (SInt32 i = 0; i < kEvents; ++i) parameter->SetShort(i, UInt16(10 * i));
        sample->AddParameter(parameter, false);
        root = new FSampleNode(sample, SString("S"), &workspace);
        a = Add(root, "A", 0, 59);
        b = Add(a, "B", 20, 99);
        c = Add(root, "C", 50, 69);
    }
    void TearDown() override { root->Delete(); }

    FPopulationNode* Add(FAnalysisNode* parent, const char* name, SInt32 first, SInt32 last)
    {
        return AddEventPopulation(root, gates, parent, name, first, last);
    }
    // A statistic under parent, named as the statistics dialog names it.
    FStatNode* Stat(FAnalysisNode* parent, EStatType kind, const char* parm = "", SInt32 percentile = 0,
                    const char* prefix = nullptr)
    {
        SString name(prefix != nullptr ? prefix : kQyntelStatisticStrings[kind]);
        auto* node = new FStatNode(name, parent->GetIndent() + 1, kind, SString(parm), SString(), percentile,
                                   &workspace);
        parent->InsertChild(node, false);
        node->SetNewStainName();
        return node;
    }
    // Runs the recalculation of the whole tree through the task queue.
    void RecalculateAll()
    {
        root->ScheduleRecalculate(true);
        manager.DoTasks(false);
    }
    static std::string Value(FStatNode* node)
    {
        SString out;
        node->GetInfo(out);
        return Str(out);
    }

    TaskManager manager;
    FWorkspace workspace;
    MemorySample* sample = nullptr;
    FGateMgr* gates = nullptr;
    GParameter* parameter = nullptr;
    FSampleNode* root = nullptr;
    FPopulationNode* a = nullptr;
    FPopulationNode* b = nullptr;
    FPopulationNode* c = nullptr;
};

}  // namespace stattree
