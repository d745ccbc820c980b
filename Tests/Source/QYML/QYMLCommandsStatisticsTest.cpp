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

#include <string>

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

}  // namespace
