// What a population answers about statistics: values through its statistic
// children, the children's names, its default statistic command, medians and
// percentiles over its own events, and the populations and samples a
// referential gate makes it listen to.
#include "SClass/Strings/SStringArray.h"
#include "Source/Data/Gates/FEventNumberGate.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Analysis/QYML/QYML.h"
#include "Tests/Source/Gates/GateKindsTestSupport.h"
#include "Tests/Source/Workspace/Nodes/StatNodeTestSample.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Tests/Source/Workspace/Nodes/MemorySample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using stattree::StatTree;

using PopulationNodeStatsTest = StatTree;

TEST_F(PopulationNodeStatsTest, StatisticChildrenAnswerForThePopulation)
{
    FStatNode* mean = Stat(b, kStat_Mean, "FL1-H");
    SString out("stale");
    // Without computing, an uncomputed child gives no answer.
    EXPECT_FALSE(b->GetStatValue(kStat_Mean, SString("FL1-H:"), out, 0, true, false));
    EXPECT_TRUE(out.IsEmpty());
    // Computing recalculates the child, whose value then stays.
    EXPECT_TRUE(b->GetStatValue(kStat_Mean, SString("FL1-H"), out, 0, true, true));
    EXPECT_EQ(Str(out), "395");
    EXPECT_EQ(Value(mean), "395");
    EXPECT_TRUE(b->GetStatValue(SString("Mean"), SString("FL1-H"), out, false, false));
    EXPECT_EQ(Str(out), "395");

    // Without a child: only-existing answers true with nothing; otherwise
    // the population computes the statistic over its own events.
    EXPECT_TRUE(b->GetStatValue(kStat_SD, SString("FL1-H"), out, 0, true, true));
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_FALSE(b->GetStatValue(kStat_SD, SString("FL1-H"), out, 0, false, false));
    EXPECT_TRUE(a->GetStatValue(kStat_Mean, SString("FL1-H"), out, 0, false, true));
    EXPECT_EQ(Str(out), "295");
}

TEST_F(PopulationNodeStatsTest, TheChildrensStatisticsAreListedByFullName)
{
    SString out;
    b->GetChildrensStatsStr(out);
    EXPECT_TRUE(out.IsEmpty());
    Stat(b, kStat_Count);
    Stat(b, kStat_Mean, "FL1-H");
    Stat(b, kStat_FreqOfParent);
    b->Recalculate(false);
    b->GetChildrensStatsStr(out);
    // In the children's (sorted) order, separated by CRs, without a trailing one.
    std::vector<std::string> lines;
    std::string text = Str(out), line;
    for (char ch : text) {
        if (ch == '\r') {
            lines.push_back(line);
            line.clear();
        } else {
            line += ch;
        }
    }
    lines.push_back(line);
    std::vector<std::string> expected = {"(FL1-H) CD4: Mean = 395", "Count = 40", "Freq. of Parent = 66.7"};
    std::vector<std::string> sorted = lines;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, expected) << text;
}

TEST_F(PopulationNodeStatsTest, TheDefaultStatisticFollowsTheWorkspacePreferences)
{
    struct Case {
        SInt32 choice;
        bool ofParent;
        const char* statistic;
    };
    const Case cases[] = {
        {0, false, "Freq. of Parent"}, {1, true, "Freq. of Total"},  {2, true, "Count"},
        {3, true, "Freq. of Parent"},  {3, false, "Freq. of Total"},
    };
    GenericPreferences* preferences = workspace.WorkspacePreferences();
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.choice) + (k.ofParent ? " of parent" : " of total"));
        preferences->SetPreferenceSource(TE_DefaultStatistic)->TE_DefaultStatistic = k.choice;
        preferences->SetPreferenceSource(WS_ShowFrequencyOfParent)->WS_ShowFrequencyOfParent = k.ofParent;
        SStringArray commands;
        commands.InsertItemAt(0, SString("stale"));
        commands.InsertItemAt(1, SString("stale"));
        SString path;
        b->GetQYMLStatCommands(commands, path);
        EXPECT_EQ(Str(path), "A/B");
        ASSERT_EQ(commands.GetCount(), 1);
        EXPECT_EQ(Str(*commands[0]), k.statistic);
    }
}

// The value at rank ceil(p (n + 1) / 100) of the sorted values, within one
// step of 10 (where two neighbours could both be called the percentile).
double PlainPercentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const double rank = std::ceil(p * double(values.size() + 1) / 100.0);
    const size_t index = size_t(std::clamp(rank, 1.0, double(values.size()))) - 1;
    return values[index];
}

TEST_F(PopulationNodeStatsTest, MediansAndPercentilesCoverThePopulationsOwnEvents)
{
    FPopulationNode* odd = Add(root, "Odd", 10, 50);  // 41 events, 100..500
    ASSERT_TRUE(b->ComputePopulationGates());
    ASSERT_TRUE(odd->ComputePopulationGates());
    struct Case {
        FPopulationNode* node;
        SInt32 first, last;
    };
    for (const Case& k : {Case{odd, 10, 50}, Case{b, 20, 59}, Case{root, 0, 99}}) {
        SString name;
        k.node->GetName(name);
        SCOPED_TRACE(Str(name));
        std::vector<double> values;
        for (SInt32 i = k.first; i <= k.last; ++i) values.push_back(10.0 * i);
        bool enough = false;
        EXPECT_NEAR(k.node->Median(SString("FL1-H"), enough), PlainPercentile(values, 50), 10.0);
        EXPECT_TRUE(enough);
        EXPECT_NEAR(k.node->Median(parameter, enough), PlainPercentile(values, 50), 10.0);
        for (float p : {5.0f, 25.0f, 90.0f}) {
            EXPECT_NEAR(k.node->Percentile(SString("FL1-H"), p, enough), PlainPercentile(values, p), 10.0) << p;
        }
    }
    EXPECT_TRUE(b->SampleHasParm(SString("FL1-H")));
    EXPECT_FALSE(b->SampleHasParm(SString("FL2-H")));

    // Without a sample there is nothing to measure.
    FPopulationNode loose(SString("Loose"));
    bool enough = true;
    EXPECT_EQ(loose.Median(SString("FL1-H"), enough), 0.0);
    EXPECT_FALSE(enough);
}

TEST_F(PopulationNodeStatsTest, APopulationIsNeverReadWithoutItsMaster)
{
    gatekinds::MemoryStream in;
    try {
        b->ReadSelf(static_cast<SCommonStreamIO&>(in));
        ADD_FAILURE() << "no failed check";
    } catch (const LException& e) {
        EXPECT_EQ(e.GetErrorCode(), 9932);
    }
}

// An event gate whose vertices are QYML.
class ReferentialGate : public FEventNumberGate {
public:
    bool IsReferential() override { return true; }
    void GetReferentialQYML(SString& text) override { text.Assign(qyml); }
    SString qyml;
};

TEST_F(PopulationNodeStatsTest, AReferentialGateListensToTheNodesAndKeywordsItsTextNames)
{
    auto* gate = new ReferentialGate;
    gates->AddGate(gate);
    ASSERT_GT(gate->GetGateBit(), 0);
    gate->SetGateBounds(0, 99);
    SString statistic, keyword, path("A"), count("Count"), none, name("$Vol");
    QYML::ConstructStatCommand(statistic, path, count, none, nullptr, false);
    QYML::ConstructKeyCommand(keyword, name, nullptr, false);
    gate->qyml.Assign(statistic);
    gate->qyml.Append(" and ");
    gate->qyml.Append(keyword);
    FPopulationNode* ref = root->CreatePopulationNode(SString("Ref"), c, gate->GetGateBit());
    root->AddPopulationNode(ref, c);
    gate->SetPopulation(ref);

    ref->AssignNodeListeners(true);
    EXPECT_TRUE(a->HasListener(ref));
    EXPECT_TRUE(sample->HasListener(ref));
    EXPECT_FALSE(b->HasListener(ref));

    // A keyword change that the text names, in any letter case, reaches it;
    // another keyword or an empty name does not.
    struct Case {
        const char* keyword;
        bool invalidates;
    };
    for (const Case& k : {Case{"$VOL", true}, Case{"$vol", true}, Case{"$TOT", false}, Case{"", false}}) {
        SCOPED_TRACE(k.keyword);
        ASSERT_TRUE(ref->ComputePopulationGates());
        ASSERT_GE(ref->Count(false), 0);
        SString changed(k.keyword);
        const void* record[2] = {nullptr, &changed};
        ref->ListenToMessage(kKeywordChangedMessage, record);
        EXPECT_EQ(ref->Count(false) < 0, k.invalidates);
    }

    // A moved gate of a population it depends on invalidates it too.
    ASSERT_TRUE(ref->ComputePopulationGates());
    ref->ListenToMessage(kPopulationGateMovedMessage, a);
    EXPECT_LT(ref->Count(false), 0);

    // While the workspace closes, a dependency's invalidation is ignored.
    ASSERT_TRUE(ref->ComputePopulationGates());
    workspace.SetClosing(true);
    ref->ListenToMessage(kNodeDataInvalidatedMessage, a);
    workspace.SetClosing(false);
    EXPECT_GE(ref->Count(false), 0);
    ref->ListenToMessage(kNodeDataInvalidatedMessage, a);
    EXPECT_LT(ref->Count(false), 0);
}

}  // namespace
