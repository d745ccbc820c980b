// Population paths, path lookups and the name-based queries of analysis
// nodes.
#include "SClass/Strings/SStringArray.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FAnalysisNode.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Copies the array into standard strings, so that a whole list can be compared and printed at
// once. The array is indexed from 0 and yields pointers.
std::vector<std::string> Strings(const SStringArray& array)
{
    std::vector<std::string> out;
    for (SInt32 i = 0; i < array.GetCount(); ++i) out.push_back(Str(*array[i]));
    return out;
}

// A plain node of any type (graphs, statistics, platform nodes).
class KindNode : public FAnalysisNode {
public:
    // The type passed here decides how the node shows up in paths: a kKineticsNode adds its name,
    // while a kGraphNode or kStatisticNode answers with the path of the node above it.
    KindNode(UInt32 type, const char* name, FWorkspace* workspace)
        : FAnalysisNode(nullptr, 1, type, SString(name), workspace)
    {
    }
};

// A statistic with a fixed answer, so that the queries can match on kind, parameter and percentile
// without computing anything.
class MeanNode : public KindNode {
public:
    MeanNode(const char* parameter, FWorkspace* workspace)
        : KindNode(kStatisticNode, "Mean", workspace), fParameter(parameter)
    {
    }
    // Writes all four outputs, so nothing a caller had in them before is left over.
    void GetInfo(EStatType& kind, SInt32& percentile, SString& parameter, SString& stain) override
    {
        kind = kStat_Mean;
        percentile = 0;
        parameter.Assign(fParameter);
        stain.Clear();
    }
    using FAnalysisNode::GetInfo;

private:
    // Not owned: the text must outlive the node, as the string literals used here do.
    const char* fParameter;
};

// S: Count (statistic), Lymph (Kinetics, G (graph), CD4 (Mean), CD8), Mono.
class NodePathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallServiceDoubles();
        // Everything below hangs from this node, and TearDown deletes the tree through it.
        sample = new FSampleNode(new FSample(&workspace), SString("S"), &workspace);
        count = Add(sample, new KindNode(kStatisticNode, "Count", &workspace));
        lymph = Add(sample, new FPopulationNode(SString("Lymph")));
        mono = Add(sample, new FPopulationNode(SString("Mono")));
        kinetics = Add(lymph, new KindNode(kKineticsNode, "Kinetics", &workspace));
        graph = Add(lymph, new KindNode(kGraphNode, "G", &workspace));
        cd4 = Add(lymph, new FPopulationNode(SString("CD4")));
        cd8 = Add(lymph, new FPopulationNode(SString("CD8")));
        mean = Add(cd4, new MeanNode("FL1", &workspace));
        // Read back as the "Comment" property in the last test.
        cd4->SetAnnotation(SString("helper cells"));
    }
    void TearDown() override { sample->Delete(); }

    // The fixture's node of that member name; null for null.
    FAnalysisNode* N(const char* name)
    {
        // Lets a table say "no node" with a null name. A name that is not listed also gives null,
        // so the tables must spell the members exactly.
        if (name == nullptr) return nullptr;
        const std::string n(name);
        return n == "sample" ? sample : n == "count" ? count : n == "lymph" ? lymph : n == "mono" ? mono
             : n == "kinetics" ? kinetics : n == "graph" ? graph : n == "cd4" ? cd4 : n == "cd8" ? cd8
             : n == "mean" ? mean : nullptr;
    }
    FAnalysisNode* Add(FAnalysisNode* parent, FAnalysisNode* node)
    {
        // Populations keep the order in which they are added, and the expected path lists depend
        // on it.
        parent->InsertChild(node, false);
        return node;
    }

    // Declared before the workspace, so it is constructed first and destroyed last.
    TaskManager manager;
    FWorkspace workspace;
    FSampleNode* sample = nullptr;
    FAnalysisNode *count = nullptr, *lymph = nullptr, *mono = nullptr, *kinetics = nullptr, *graph = nullptr,
                  *cd4 = nullptr, *cd8 = nullptr, *mean = nullptr;
};

TEST_F(NodePathTest, PopulationPathsNameOnlyPopulationLikeNodes)
{
    // The population form leaves the sample out, and the full form starts with it. For "mean" the
    // statistic adds nothing, so the path is that of CD4: "Lymph/CD4" and "S/Lymph/CD4". For
    // "count" only the sample remains, which gives an empty string and "S".
    const struct {
        const char*node;
        const char* population;
        const char* full;
    } cases[] = {
        {"sample", "", "S"},
        {"count", "", "S"},
        {"lymph", "Lymph", "S/Lymph"},
        {"kinetics", "Lymph/Kinetics", "S/Lymph/Kinetics"},
        {"graph", "Lymph", "S/Lymph"},
        {"cd4", "Lymph/CD4", "S/Lymph/CD4"},
        {"mean", "Lymph/CD4", "S/Lymph/CD4"},
    };
    for (const auto& c : cases) {
        FAnalysisNode* node = N(c.node);
        SString path;
        node->PopulationPath(path);
        EXPECT_EQ(Str(path), c.population);
        // The same string is passed again: Path replaces what PopulationPath left in it rather
        // than appending.
        node->Path(path);
        EXPECT_EQ(Str(path), c.full);
    }
}

TEST_F(NodePathTest, HasPopulationWalksNamesCaselesslyFromTheNode)
{
    // Both the empty path and "Ungated" stand for the sample itself, and one leading slash makes
    // no difference. A walk that fails part way reports no node at all: "Lymph/Nope" does not hand
    // back Lymph.
    const struct {
        const char* path;
        bool found;
        const char*expected;   // null member: no node
    } cases[] = {
        {"", true, "sample"},
        {"Ungated", true, "sample"},
        {"Lymph/CD4", true, "cd4"},
        {"/Lymph/CD4", true, "cd4"},
        {"lymph/cd4", true, "cd4"},
        {"Lymph/", true, "lymph"},
        {"Lymph//CD8", true, "lymph"},   // an empty part ends the walk
        {"Lymph/Nope", false, nullptr},
        {"Mono/CD4", false, nullptr},                  // Mono has no children
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        FAnalysisNode* node = nullptr;
        EXPECT_EQ(sample->HasPopulation(SString(c.path), node), c.found);
        EXPECT_EQ(node, N(c.expected));
    }
    // The population form answers whether anything was found, and the node
    // only when it is a population.
    FPopulationNode* population = nullptr;
    // The graph G is found, so the answer is true, but it is no population and the pointer stays
    // null. Callers must check the pointer as well as the result.
    EXPECT_TRUE(sample->HasPopulation(SString("Lymph/G"), population));
    EXPECT_EQ(population, nullptr);
    EXPECT_TRUE(sample->HasPopulation(SString("Lymph/CD8"), population));
    EXPECT_EQ(population, cd8);
}

TEST_F(NodePathTest, FindByPathResolvesAbsoluteAndRelativePaths)
{
    // An absolute path starts at the sample whichever node is asked. In a relative one each
    // leading slash climbs one level: from CD4, "/CD8" goes up to Lymph and down to CD8, and
    // "//Mono" goes up to S and down to Mono. Without a slash the search starts below the node
    // itself, so "CD8" from CD4 finds nothing.
    const struct {
        const char*from;
        const char* path;
        bool relative;
        const char*expected;
    } cases[] = {
        {"mean", "Lymph/CD8", false, "cd8"},
        {"mono", "Ungated", false, "sample"},
        {"cd4", "/CD8", true, "cd8"},
        {"cd4", "//Mono", true, "mono"},
        {"lymph", "/Mono", true, "mono"},
        {"lymph", "//Mono", true, nullptr},   // would leave the sample
        {"cd4", "CD8", true, nullptr},
        {"cd4", "", true, "cd4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ((N(c.from))->FindByPath(SString(c.path), c.relative), N(c.expected));
    }
    // This node has no sample above it, so an absolute path has nowhere to start and the answer is
    // null.
    KindNode loose(kPopulationNode, "Loose", &workspace);
    EXPECT_EQ(loose.FindByPath(SString("Lymph"), false), nullptr);
}

TEST_F(NodePathTest, AllPathsInDisplayOrderOrByDepth)
{
    SStringArray all, populations, byDepth;
    // Asked of CD8, yet the result covers the whole sample. There is one entry for each of the
    // eight nodes below it, so paths repeat: the empty one is Count, the second "Lymph" is G and
    // the second "Lymph/CD4" is Mean.
    cd8->GetAllPaths(all, false, false);
    EXPECT_EQ(Strings(all), (std::vector<std::string>{"", "Lymph", "Lymph/Kinetics", "Lymph", "Lymph/CD4",
                                                      "Lymph/CD4", "Lymph/CD8", "Mono"}));
    // Populations only, which drops Kinetics as well, although that node has a path of its own.
    cd8->GetAllPaths(populations, true, false);
    EXPECT_EQ(Strings(populations), (std::vector<std::string>{"Lymph", "Lymph/CD4", "Lymph/CD8", "Mono"}));
    // By depth, Mono moves ahead of CD4 because it lies directly below the sample.
    cd8->GetAllPaths(byDepth, true, true);
    EXPECT_EQ(Strings(byDepth), (std::vector<std::string>{"Lymph", "Mono", "Lymph/CD4", "Lymph/CD8"}));
}

TEST_F(NodePathTest, OtherPathsRelativeToTheNodesParent)
{
    // A (B (C (F), E), D) in a second sample.
    auto* other = new FSampleNode(new FSample(&workspace), SString("T"), &workspace);
    FAnalysisNode* a = Add(other, new FPopulationNode(SString("A")));
    FAnalysisNode* b = Add(a, new FPopulationNode(SString("B")));
    Add(a, new FPopulationNode(SString("D")));
    FAnalysisNode* c = Add(b, new FPopulationNode(SString("C")));
    Add(b, new FPopulationNode(SString("E")));
    Add(c, new FPopulationNode(SString("F")));
    // Added after F, but listed ahead of it in the last check below.
    Add(c, new KindNode(kGraphNode, "Plot", &workspace));

    SStringArray absolute, relative, fromHere;
    // C itself and the populations above it, A and B, are left out; only the others remain.
    c->GetAllOtherPaths(absolute, false, true, false);
    EXPECT_EQ(Strings(absolute), (std::vector<std::string>{"A/B/C/F", "A/B/E", "A/D"}));
    c->GetAllOtherPaths(relative, true, true, false);
    // Each resolves from C's parent B: F through C itself, E beside C, D one up.
    EXPECT_EQ(Strings(relative), (std::vector<std::string>{"C/F", "E", "/D"}));
    for (SInt32 i = 0; i < relative.GetCount(); ++i)
        EXPECT_NE(b->FindByPath(*relative[i], true), nullptr) << Str(*relative[i]);
    // With the last argument true only nodes below C are listed. The plot answers with the path of
    // its population, hence "A/B/C".
    c->GetAllOtherPaths(fromHere, false, false, true);
    EXPECT_EQ(Strings(fromHere), (std::vector<std::string>{"A/B/C", "A/B/C/F"}));   // the graph, then F
    // TearDown knows only the first sample, so this one is deleted here.
    other->Delete();
}

TEST_F(NodePathTest, StatisticQueries)
{
    // Kind and parameter must both match; the next two lines each change one of them and get null.
    EXPECT_EQ(cd4->HasStatNode(kStat_Mean, SString("FL1"), 0), mean);
    EXPECT_EQ(cd4->HasStatNode(kStat_Mean, SString("FL2"), 0), nullptr);
    EXPECT_EQ(cd4->HasStatNode(kStat_Median, SString("FL1"), 0), nullptr);
    EXPECT_EQ(cd4->GetNodeWithStatValue(SString("Mean"), SString("FL1")), mean);
    // Unlike HasStatNode, a miss returns the node that was asked, not null.
    EXPECT_EQ(cd4->GetNodeWithStatValue(SString("Mean"), SString("FL2")), cd4);
    EXPECT_EQ(cd4->GetNodeWithStatValue(SString("No such statistic"), SString("FL1")), cd4);
    SString value;
    // True does not mean that there is a number: the text can still be "(n/a)".
    EXPECT_TRUE(lymph->GetStatValue(SString("Mean"), SString("FL1"), value));
    EXPECT_EQ(Str(value), "(n/a)");
}

TEST_F(NodePathTest, QYMLPropertiesOfNodes)
{
    // The sample's "Path" is "Ungated" here, where PopulationPath gives an empty string;
    // HasPopulation accepts either form.
    const struct {
        const char*node;
        const char* property;
        const char* value;
    } cases[] = {
        {"cd4", "Comment", "helper cells"},
        {"cd4", "GateName", "CD4"},
        {"kinetics", "GateName", "Lymph"},   // a platform node answers for its parent
        {"sample", "GateName", "S"},
        {"cd4", "IndentedGateName", "            CD4"},
        {"mean", "SampleName", "S"},
        {"sample", "Path", "Ungated"},
        {"mean", "Path", "Lymph/CD4"},
        {"cd4", "CompMatrixValue_1", ""},
        {"cd4", "NoSuchProperty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.property);
        // Starts with old text, to show that an unknown property empties the string instead of
        // leaving it alone.
        SString out("stale");
        (N(c.node))->GetQYMLProperty(SString(c.property), out);
        EXPECT_EQ(Str(out), c.value);
    }
    // Without a sample above the node there is no sample name, and the old text is cleared as
    // well.
    KindNode loose(kPopulationNode, "Loose", &workspace);
    SString out("stale");
    loose.GetQYMLProperty(SString("SampleName"), out);
    EXPECT_TRUE(out.IsEmpty());
}

}  // namespace
