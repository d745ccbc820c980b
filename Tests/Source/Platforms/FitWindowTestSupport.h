#pragma once
// What the window tests of the cell-cycle, proliferation and kinetics nodes
// share: a sample of events in memory with their gates, a population of
// every event holding the node, the node's window made by the test and all
// of it taken down again; and the parameters those samples carry.
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Tests/Source/Platforms/FitNodeTestSupport.h"
#include "Tests/Source/Workspace/Nodes/StatNodeTestSample.h"
#include "Tests/Source/Sample/SampleGateSupport.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Tests/Source/Workspace/Nodes/MemorySample.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"

namespace fitnode {

// A 1024-channel parameter of sample holding value(i) for each of its
// events, added to the sample.
template <class Value>
GParameter* AddChannelParameter(FSample* sample, const char* name, const char* label, SInt32 events, Value value,
                                SInt16 dataLength = 16)
{
    auto* p = new GParameter(SString(name), SString(label), sample);
    p->SetDataLength(dataLength);
    p->SetDataRange(1024);
    p->SetGain(1.0f);
    p->SetNumEvents(events);
    p->CreateDataArray(events);
    for (SInt32 i = 0; i < events; ++i) p->SetShort(i, value(i));
    sample->AddParameter(p, false);
    return p;
}

template <class Node, class Window>
class WindowTest : public AppWindowsTest {
protected:
    // The sample with events events and their gates; parameters follow.
    void MakeSample(SInt32 events)
    {
        sample = new stattree::MemorySample(&workspace);
        gates = sampletest::LoadEventsAndGates(*sample, events);
    }
    // The sample's root, the population named population of every event
    // and the node under it.
    void MakeTree(const char* population, SInt32 events)
    {
        root = new FSampleNode(sample, SString("S"), &workspace);
        cells = stattree::AddEventPopulation(root, gates, root, population, 0, events - 1);
        node = AddUnder<Node>(cells);
    }
    // The window (when made) and the tree go.
    void TakeDown()
    {
        if (window != nullptr) {
            window->AllowDeletion();
            delete window;
            window = nullptr;
        }
        root->Delete();
    }
    void TearDown() override
    {
        TakeDown();
        AppWindowsTest::TearDown();
    }
    LPane* Pane(PaneIDT id) const { return window != nullptr ? window->FindPaneByID(id) : nullptr; }
    static bool Shown(LPane* p) { return p != nullptr && p->GetVisibleState() != triState_Off; }
    static bool Enabled(LPane* p) { return p != nullptr && p->GetEnabledState() != triState_Off; }

    TaskManager manager;
    FWorkspace workspace;
    stattree::MemorySample* sample = nullptr;
    FGateMgr* gates = nullptr;
    FSampleNode* root = nullptr;
    FPopulationNode* cells = nullptr;
    Node* node = nullptr;
    Window* window = nullptr;
};

}  // namespace fitnode
