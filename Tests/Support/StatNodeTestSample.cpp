/*
 * Builds a small in-memory sample with a tree of event-number populations, on which tests hang
 * statistic nodes. SetUp makes sample, gates, parameter and root in that order, since each later
 * step uses the earlier ones. A test then adds nodes with Stat, runs RecalculateAll and reads the
 * text through Value.
 */
#include "Tests/Source/Workspace/Nodes/StatNodeTestSample.h"

#include "Source/Data/Gates/FEventNumberGate.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Analysis/Workspace/Nodes/FStatNode.h"
#include "Tests/Source/Gates/GateKindsTestSupport.h"
#include "Tests/Source/Sample/SampleGateSupport.h"
#include "Tests/Source/Workspace/Nodes/MemorySample.h"

namespace stattree {

FPopulationNode* AddEventPopulation(FSampleNode* root, FGateMgr* gates, FAnalysisNode* parent, const char* name,
                                    SInt32 first, SInt32 last)
{
    // The gate comes first because the node is created with its gate bit; the gate is pointed back
    // at the node last.
    FEventNumberGate* gate = gates->MakeEventGate();
    gate->SetGateBounds(first, last);
    FPopulationNode* node = root->CreatePopulationNode(SString(name), parent, gate->GetGateBit());
    root->AddPopulationNode(node, parent);
    gate->SetPopulation(node);
    return node;
}

FPopulationNode* ThroughStream(FPopulationNode* node, FSample* sample, FWorkspace* workspace)
{
    // The graph specifications go through the stream's dictionary.
    SStringArray written, read;
    gatekinds::MemoryStream out;
    out.SetGSCompression(&written);
    node->WriteSelf(out);
    node->WriteChildren(out);
    FAnalysisReadContext context;
    context.sample = sample;
    gatekinds::MemoryStream in(gatekinds::HandleOf(gatekinds::Contents(out)));
    in.SetVersion(125);
    // The reader gets its own empty dictionary, so nothing is shared with the writer's.
    in.SetGSCompression(&read);
    auto* copy = new FPopulationNode(in, kPopulationNodeType, workspace, nullptr, context);
    copy->ReadChildren(in, context);
    // Bytes left over would mean that writing and reading disagree about the layout.
    EXPECT_EQ(in.GetMarker(), in.GetLength());
    return copy;
}

MemorySample::MemorySample(FWorkspace* workspace) : FSample(workspace) {}

// The reference binds to the owned workspace, so that member has to be declared before it.
StatTree::StatTree() : ownedWorkspace(std::make_unique<FWorkspace>()), workspace(*ownedWorkspace) {}

StatTree::~StatTree() = default;

void StatTree::SetUp()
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
    // Event i holds 10 * i: event 20 holds 200 and event 59 holds 590, so expected statistics
    // follow from event numbers.
    for (SInt32 i = 0; i < kEvents; ++i) parameter->SetShort(i, UInt16(10 * i));
    sample->AddParameter(parameter, false);
    root = new FSampleNode(sample, SString("S"), &workspace);
    a = Add(root, "A", 0, 59);
    // B's bounds run past those of its parent A; the two ranges share 20 to 59.
    b = Add(a, "B", 20, 99);
    c = Add(root, "C", 50, 69);
}

// Runs before the fixture's destructor, so the workspace still exists while the tree is deleted.
void StatTree::TearDown() { root->Delete(); }

FPopulationNode* StatTree::Add(FAnalysisNode* parent, const char* name, SInt32 first, SInt32 last)
{
    return AddEventPopulation(root, gates, parent, name, first, last);
}

FStatNode* StatTree::Stat(FAnalysisNode* parent, EStatType kind, const char* parm, SInt32 percentile,
                          const char* prefix)
{
    // Without a prefix the name comes from the statistic strings, indexed by kind.
    SString name(prefix != nullptr ? prefix : kQyntelStatisticStrings[kind]);
    auto* node = new FStatNode(name, parent->GetIndent() + 1, kind, SString(parm), SString(), percentile,
                               &workspace);
    parent->InsertChild(node, false);
    node->SetNewStainName();
    return node;
}

void StatTree::RecalculateAll()
{
    root->ScheduleRecalculate(true);
    manager.DoTasks(false);
}

std::string StatTree::Value(FStatNode* node)
{
    SString out;
    node->GetInfo(out);
    return Str(out);
}

}  // namespace stattree
