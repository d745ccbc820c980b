#pragma once
// A sample of 100 events held in memory, with one linear parameter
// "FL1-H" (stain "CD4") whose channel and scale value of event i are 10 i,
// and the tree
//   S (all events)
//   +- A  events 0..59
//   |  +- B  events 20..99 (so 20..59)
//   +- C  events 50..69
// Statistic nodes are added with Stat().
// Its out-of-line part builds a workspace and lives in the documents layer's
// test support: the workspace doubles' header puts its users there or above.
#include "SClass/Strings/SString.h"
#include "Source/Data/Parameters/StatisticTypes.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Tests/Support/TestHelpers.h"
#include "Tests/Support/WorkspaceServiceDoubles.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

class FAnalysisNode;
class FGateMgr;
class FPopulationNode;
class FSample;
class FSampleNode;
class FStatNode;
class FWorkspace;
class GParameter;

namespace stattree {

constexpr SInt32 kEvents = 100;

class MemorySample;

// A population of the events first..last (an event-number gate) under parent.
FPopulationNode* AddEventPopulation(FSampleNode* root, FGateMgr* gates, FAnalysisNode* parent, const char* name,
                                    SInt32 first, SInt32 last);

// node and its subtree written to a binary stream and read back as a new
// population whose gates go to sample; not inserted anywhere.
FPopulationNode* ThroughStream(FPopulationNode* node, FSample* sample, FWorkspace* workspace);

class StatTree : public ::testing::Test {
protected:
    StatTree();
    ~StatTree() override;
    void SetUp() override;
    void TearDown() override;

    FPopulationNode* Add(FAnalysisNode* parent, const char* name, SInt32 first, SInt32 last);
    // A statistic under parent, named as the statistics dialog names it.
    FStatNode* Stat(FAnalysisNode* parent, EStatType kind, const char* parm = "", SInt32 percentile = 0,
                    const char* prefix = nullptr);
    // Runs the recalculation of the whole tree through the task queue.
    void RecalculateAll();
    static std::string Value(FStatNode* node);

    TaskManager manager;
    // Held out of line so that includers need not see the workspace.
    std::unique_ptr<FWorkspace> ownedWorkspace;
    FWorkspace& workspace;
    MemorySample* sample = nullptr;
    FGateMgr* gates = nullptr;
    GParameter* parameter = nullptr;
    FSampleNode* root = nullptr;
    FPopulationNode* a = nullptr;
    FPopulationNode* b = nullptr;
    FPopulationNode* c = nullptr;
};

}  // namespace stattree
