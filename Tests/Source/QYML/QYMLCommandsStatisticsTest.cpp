// Statistic commands against a tree whose statistic nodes hold computed
// values: the text gives what the tree holds, a held value needs no task,
// and the command depends on the statistic node that holds it.
#include "Platform/Framework/LArray.h"
#include "Source/Analysis/QYML/QYML.h"
#include "Tests/Source/QYML/QYMLCommandsTestSupport.h"
#include "Tests/Source/Workspace/Nodes/StatNodeTestSample.h"
#include "Tests/Source/Workspace/Nodes/MemorySample.h"
#include "Source/Analysis/Workspace/Nodes/FStatNode.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

namespace {

using qymltest::Translate;
using qymltest::Translation;

class QYMLStatTreeTest : public stattree::StatTree {};

TEST_F(QYMLStatTreeTest, HeldStatisticsAreGivenAsTheTreeHoldsThemWithoutTasks)
{
    struct Case {
        FAnalysisNode* population;
        EStatType kind;
        const char* parameter;
        const char* command;
    } cases[] = {
        {a, kStat_Median, "FL1-H", "<Statistic /A:Median:FL1-H>"},
        {b, kStat_Mean, "FL1-H", "<Statistic /A/B:Mean:FL1-H>"},
        {root, kStat_Median, "FL1-H", "<Statistic :Median:FL1-H>"},
    };
    std::vector<FStatNode*> nodes;
    for (const Case& c : cases) nodes.push_back(Stat(c.population, c.kind, c.parameter));
    RecalculateAll();
    ASSERT_EQ(manager.TaskCount(), 0);

    for (size_t i = 0; i < nodes.size(); ++i) {
        const std::string held = Value(nodes[i]);
        ASSERT_FALSE(held.empty()) << cases[i].command;
        QYML translator;
        const Translation t = Translate(translator, cases[i].command, sample, kQYMLQueueTasks);
        EXPECT_EQ(t.text, held) << cases[i].command;
        EXPECT_TRUE(t.allResolved) << cases[i].command;
        EXPECT_EQ(manager.TaskCount(), 0) << cases[i].command;

        QYMLPieceInfo piece;
        ASSERT_TRUE(translator.Pieces()->FetchItemAt(1, &piece));
        EXPECT_EQ(translator.GetDependentNode(piece), nodes[i]) << cases[i].command;
    }
}

// A statistic no node of the population holds (a table column over a group
// whose other samples never had it added) is computed from the population's
// events, never given as an empty text; it is the value the statistic node
// gives once one is added.
TEST_F(QYMLStatTreeTest, StatisticsNoNodeHoldsAreComputedFromThePopulation)
{
    struct Case {
        FAnalysisNode* population;
        EStatType kind;
        const char* command;
    } cases[] = {
        {a, kStat_Median, "<Statistic /A:Median:FL1-H>"},
        {b, kStat_Mean, "<Statistic /A/B:Mean:FL1-H>"},
        {c, kStat_Median, "<Statistic /C:Median:FL1-H>"},
    };
    std::vector<std::string> computed;
    for (const Case& k : cases) {
        QYML translator;
        const Translation t = Translate(translator, k.command, sample, kQYMLComputeNow);
        EXPECT_TRUE(t.allResolved) << k.command;
        computed.push_back(t.text);
        // Looked up only, it waits for a task instead of answering blank.
        QYML lookup;
        EXPECT_FALSE(Translate(lookup, k.command, sample, kQYMLQueueTasks).allResolved) << k.command;
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        FStatNode* node = Stat(cases[i].population, cases[i].kind, "FL1-H");
        RecalculateAll();
        ASSERT_FALSE(Value(node).empty()) << cases[i].command;
        EXPECT_EQ(computed[i], Value(node)) << cases[i].command;
    }
}

}  // namespace
