// The comparison node: defaults, the control population, switches and
// lists, copies, and both stored forms.
#include "Source/Analysis/Platforms/Comparison/FComparisonNode.h"

#include "Platform/Framework/LException.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Analysis/Workspace/Nodes/FGroupNode.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
// The control population is found through the program's own services.
#include "Source/UI/HighLevelAppObjects/ClassLibraryServices.h"
#include "Tests/Source/Gates/GateKindsTestSupport.h"
#include "Tests/Source/Platforms/FitNodeTestSupport.h"
#include "Tests/Source/Workspace/Nodes/GraphNodeRecords.h"
#include "Tests/Source/Workspace/WorkspaceSampleBuilders.h"
#include "Tests/Support/ServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

using gatekinds::BE32;
using gatekinds::Bytes;
using gatekinds::Cat;
using gatekinds::Contents;
using gatekinds::HandleOf;
using gatekinds::MemoryStream;
using gatekinds::Names;
using gatekinds::Text;

// Gives the four bytes a float takes in a record: its bit pattern, high byte first. For 0.5 the
// pattern is 0x3F000000, so the bytes are 3F 00 00 00. The copy through memcpy reads the bits
// without converting the value.
Bytes CompNodeFloat(float f)
{
    UInt32 bits = 0;
    std::memcpy(&bits, &f, 4);
    return BE32(bits);
}

// Puts the stored results into one line so that a test can compare them in a single check. The
// order is valid flag, bins, scale, D, lambda, P, chi-squared, T, maximum T, Overton and SED,
// followed by the long and the short confidence text. The %g format rounds to six digits, so the
// float nearest to 2821.4 prints as 2821.4.
std::string CompNodeResults(FComparisonNode& node)
{
    SInt32 bins = 0;
    float scale = 0, d = 0, lambda = 0, p = 0, chi = 0, t = 0, tMax = 0, overton = 0, sed = 0;
    SString text, shortText;
    node.GetStats(bins, scale, d, lambda, p, chi, t, tMax, overton, sed, text, &shortText);
    char out[256];
    std::snprintf(out, sizeof out, "v%d b%d %g %g %g %g %g %g %g %g %g [%s|%s]", node.IsValid(), int(bins),
                  double(scale), double(d), double(lambda), double(p), double(chi), double(t), double(tMax),
                  double(overton), double(sed), Str(text).c_str(), Str(shortText).c_str());
    return out;
}

// Sample A (number 12, eight parameters P1..P8) with Lymph, Lymph/CD4 and
// Mono; sample B (number 13, three parameters Q1..Q3) with Lymph.
class ComparisonNodeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The doubles go in first, before any sample or node is made.
        InstallServiceDoubles();
        a = NewSample("A", 12, 8, "P");
        b = NewSample("B", 13, 3, "Q");
        lymphA = Add(a->GetNode(), "Lymph");
        cd4A = Add(lymphA, "CD4");
        monoA = Add(a->GetNode(), "Mono");
        lymphB = Add(b->GetNode(), "Lymph");
    }
    // Parameters are named by prefix and a number from 1, so index 0 of sample A is P1 and index 7
    // is P8. The sample node is created here without being kept; the fixture reaches it afterwards
    // through GetNode.
    FSample* NewSample(const char* name, UInt32 number, int parameters, const char* prefix)
    {
        FSample* s = wssample::NewBareSample(workspace, name);
        // The number is the third part of the sample's identity. Number 12 with two zeros before
        // it is what the XML form writes as "0.0.12".
        s->SetSampleID(0, 0, SInt32(number));
        for (int i = 1; i <= parameters; ++i)
            s->AddParameter(new GParameter(SString((prefix + std::to_string(i)).c_str()), SString(), s), false);
        new FSampleNode(s, SString(name), &workspace);
        workspace.GetSampleMgr()->Add(s);
        return s;
    }
    static FPopulationNode* Add(FAnalysisNode* parent, const char* name)
    {
        auto* node = new FPopulationNode(SString(name));
        parent->InsertChild(node, false);
        return node;
    }
    // The default X parameter is chosen once the node hangs under its population: P3 for a node on
    // sample A, Q1 for one on sample B.
    static FComparisonNode* AddComparison(FPopulationNode* parent)
    {
        auto* node = fitnode::AddUnder<FComparisonNode>(parent);
        node->SetDefaultXParm();
        return node;
    }
    FComparisonNode* FromXML(const std::string& text, FPopulationNode* parent)
    {
        return fitnode::FromXML<FComparisonNode>(text, workspace, parent);
    }
    static std::string XName(FComparisonNode* node) { return Str(node->GetGraphSpec(1)->GetXAxisName()); }

    // Declared ahead of the workspace, and therefore destroyed after it and the nodes it holds.
    TaskManager manager;
    FWorkspace workspace;
    // Borrowed pointers into the workspace. The test that deletes monoA must not use it
    // afterwards.
    FSample *a = nullptr, *b = nullptr;
    FPopulationNode *lymphA = nullptr, *cd4A = nullptr, *monoA = nullptr, *lymphB = nullptr;
};

// A valid one-parameter result set, as a computation leaves it.
const char* const kCompNodeValidXML =
    "<Comparison name=\"Population Comparison\" chiSquareBins=\"50\" controlSample=\"0.0.12\" "
    "withinSampleCompare=\"1\" multiParameter=\"0\" controlSubset=\"Mono\" valid=\"1\" computedBins=\"117\" "
    "computedScale=\"0.5\" computedMaxDif=\"0.25\" computedLambda=\"1.6514\" computedPValue=\"0.005\" "
    "computedChiSquared=\"0.125\" computedChiT=\"42\" computedMaxChiT=\"2821.4\" computedOverton=\"30\" "
    "computedENS=\"31.5\"/>";

// ---- records, control and switches ----------------------------------------------------

TEST_F(ComparisonNodeTest, ANewNodeTakesItsDefaultsAndTheThirdOrFirstParameter)
{
    FComparisonNode* onA = AddComparison(lymphA);
    FComparisonNode* onB = AddComparison(lymphB);
    SString name;
    onA->GetName(name);
    EXPECT_EQ(Str(name), "Population Comparison");
    EXPECT_EQ(onA->GetType(), UInt32(kComparisonNode));
    EXPECT_EQ(onA->GetIndent(), lymphA->GetIndent() + 1);
    // One word holds the chi-squared bin count in its top byte and the switches in the low bits.
    // The default count of 50 gives 50 << 24 = 0x32000000, and the difference curve starts
    // switched off.
    EXPECT_EQ(onA->GetFeatureFlags(), (50u << 24) | kCompFeatureKS | kCompFeatureChiSquared | kCompFeatureOverton);
    EXPECT_EQ(onA->GetGraphSpec(1)->GetType(), UInt32(kGraphTypeHistogram));
    // Sample A has eight parameters and starts on the third. Sample B has just three, which is not
    // enough for that choice, so it starts on the first.
    EXPECT_EQ(XName(onA), "P3");
    EXPECT_EQ(XName(onB), "Q1");
    EXPECT_EQ(onA->GetDesiredBinCount(), 300);
    EXPECT_FALSE(onA->IsValid());
    EXPECT_EQ(onA->GetControlPopulation(), nullptr);
    EXPECT_TRUE(onA->AllowInLayoutEditor());
    // The argument false turns the multi-parameter mode on, and such a node may not be placed in a
    // layout.
    onA->SetDimensionality(false);
    EXPECT_TRUE(onA->IsMultiDimensional());
    EXPECT_FALSE(onA->AllowInLayoutEditor());

    // The switches are always on for the reports but keep their bits.
    onA->SetKSActive(false);
    onA->SetOvertonActive(false);
    onA->SetChiSquaredActive(false);
    onA->SetShowDifference(true);
    onA->SetChiSquaredNBins(20);
    // Only the stored bits change: 20 << 24 plus the difference bit. The three getters still
    // return true, so a caller that needs the real state of a switch has to read the flags.
    EXPECT_EQ(onA->GetFeatureFlags(), (20u << 24) | kCompFeatureShowDifference);
    EXPECT_TRUE(onA->GetKSActive() && onA->GetOvertonActive() && onA->GetChiSquaredActive());
    // Copying the flags copies the bin count as well, since both live in the same word.
    onB->SetFeatureFlags(onA->GetFeatureFlags());
    EXPECT_TRUE(onB->GetShowDifference());
    EXPECT_EQ(onB->GetChiSquaredNBins(), 20);

    // The command opens the existing node rather than adding another.
    EXPECT_EQ(FComparisonNode::OpenForPopulation(lymphA), onA);
    // Mono has no comparison node yet, so one is created under it and gets its default X
    // parameter.
    FComparisonNode* made = FComparisonNode::OpenForPopulation(monoA);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Parent(), monoA);
    EXPECT_EQ(XName(made), "P3");
}

// The flag needs three things at once: the caller asked for it, the control lies in the node's own
// sample, and the control is not the node's own parent. Whatever the flag, the sample and path are
// recorded and the node listens to the control.
TEST_F(ComparisonNodeTest, TheOwnSampleFlagFollowsWhereTheControlLies)
{
    struct Case {
        const char* what;
        FPopulationNode* control;
        bool ownRequest;
        UInt32 sample;
        // The path runs from the sample down to the population with slashes between the names, and
        // leaves out the sample's own name.
        const char* path;
        bool own;
    };
    const Case cases[] = {
        {"its own parent", lymphA, true, 12, "Lymph", false},
        {"a population of its own sample", monoA, true, 12, "Mono", true},
        {"a deeper population of its own sample", cd4A, true, 12, "Lymph/CD4", true},
        {"its own sample, not asked", monoA, false, 12, "Mono", false},
        {"another sample", lymphB, true, 13, "Lymph", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The node sits under Lymph of sample A in each case, so that is what the labels are
        // relative to.
        FComparisonNode* node = AddComparison(lymphA);
        FPopulationNode* control = c.control;
        node->SetControlPopulation(control, c.ownRequest);
        EXPECT_EQ(node->GetControlSample().sampleID, c.sample);
        EXPECT_EQ(Str(node->GetControlName()), c.path);
        EXPECT_EQ(node->UsesOwnSampleAsControl(), c.own);
        EXPECT_EQ(node->GetControlPopulation(), control);
        EXPECT_TRUE(control->HasListener(node));
        node->Delete();
    }
    // Clearing the control forgets the path and stops listening; the sample stays.
    FComparisonNode* node = AddComparison(lymphA);
    node->SetControlPopulation(lymphB, true);
    // A null control clears the path, and without a path the lookup finds nothing, although the
    // sample number 13 is still stored.
    node->SetControlPopulation(nullptr, true);
    EXPECT_EQ(Str(node->GetControlName()), "");
    EXPECT_EQ(node->GetControlSample().sampleID, 13u);
    EXPECT_FALSE(lymphB->HasListener(node));
    EXPECT_EQ(node->GetControlPopulation(), nullptr);
}

// Covers three ways of losing results: assigning a control, a message that the control's data
// changed, and the deletion of the control. Each starts from a node read with valid results.
TEST_F(ComparisonNodeTest, TheControlsInvalidationOrEndInvalidatesTheResults)
{
    FComparisonNode* node = FromXML(kCompNodeValidXML, lymphA);
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(node->IsValid());
    // Read nodes listen once they are given their control.
    EXPECT_EQ(node->GetControlPopulation(), monoA);
    // Assigning the control drops the results even though it is the population the node already
    // resolved to.
    node->SetControlPopulation(monoA, true);
    EXPECT_FALSE(node->IsValid());

    FComparisonNode* other = FromXML(kCompNodeValidXML, cd4A);
    ASSERT_NE(other, nullptr);
    // A node that was just read is not yet a listener, so the test registers it by hand. Going
    // through SetControlPopulation would invalidate the node before the message is sent.
    monoA->AddListener(other);
    monoA->BroadcastMessage(kNodeDataInvalidatedMessage, monoA);
    EXPECT_FALSE(other->IsValid()) << "message 9001";

    FComparisonNode* third = FromXML(kCompNodeValidXML, cd4A);
    monoA->AddListener(third);
    // Deleting the population notifies its listeners. Afterwards monoA must not be used, the
    // stored path resolves to null, and the results and both texts are cleared.
    monoA->Delete();
    EXPECT_FALSE(third->IsValid()) << "message 202";
    EXPECT_EQ(third->GetControlPopulation(), nullptr);
    EXPECT_EQ(CompNodeResults(*third), "v0 b0 0 0 0 0 0 0 0 0 0 [|]");
}

TEST_F(ComparisonNodeTest, BinCountsAndTheParameterListKeepTheirRules)
{
    FComparisonNode* node = FromXML(kCompNodeValidXML, lymphA);
    ASSERT_NE(node, nullptr);
    // The element names no bin count, so the node already holds the default of 300.
    node->SetDesiredBinCount(300);
    EXPECT_TRUE(node->IsValid()) << "the same count changes nothing";
    struct Case {
        SInt32 asked;
        SInt32 kept;
    };
    // Counts are held between 2 and 1000000. Zero and negative requests therefore become 2, and no
    // later division by the count can meet a zero.
    for (const Case& c : {Case{500, 500}, Case{1, 2}, Case{0, 2}, Case{-7, 2}, Case{5000000, 1000000}}) {
        node->SetDesiredBinCount(c.asked);
        EXPECT_EQ(node->GetDesiredBinCount(), c.kept) << c.asked;
    }
    EXPECT_FALSE(node->IsValid());

    // Indices count from 0 in the sample, so 4, 1 and 6 are P5, P2 and P7. The second 1 is ignored
    // as a duplicate and 99 because the sample has eight parameters. The list ends up in sample
    // order, not in the order of the calls.
    for (UInt32 index : {4u, 1u, 6u, 1u, 99u}) node->IncludeParameter(index, true);
    auto list = [node] {
        std::string out;
        for (SInt32 i = 0; i < node->GetParameterList().GetCount(); ++i)
            out += Str(*node->GetParameterList()[i]) + " ";
        return out;
    };
    EXPECT_EQ(list(), "P2 P5 P7 ");
    node->IncludeParameter(4, false);
    EXPECT_EQ(list(), "P2 P7 ");
    // Switching to multi-parameter mode keeps a list that is already there. Switching back to one
    // parameter clears it.
    node->SetDimensionality(false);
    EXPECT_EQ(list(), "P2 P7 ");
    node->SetDimensionality(true);
    EXPECT_EQ(list(), "");
}

// An own-sample control is stored as a path that moves along with the node. A control fixed in
// another sample keeps its sample number when the node is copied inside the workspace.
TEST_F(ComparisonNodeTest, CopiesForAnotherSampleTakeTheirOwnSampleAsControlWhenAsked)
{
    FComparisonNode* source = AddComparison(lymphA);
    source->SetControlPopulation(monoA, true);
    source->SetDimensionality(false);
    source->IncludeParameter(3, true);
    source->SetDesiredBinCount(120);
    source->SetShowDifference(true);
    source->GetGraphSpec(1)->SetType(kGraphTypeCDF);

    // The copy takes the number of its new sample, 13, and keeps the path "Mono", although sample
    // B has no such population. The path is copied without being resolved. The copy has not been
    // inserted in a tree, so the test owns it.
    std::unique_ptr<FComparisonNode> own(static_cast<FComparisonNode*>(source->DupSelf(b)));
    EXPECT_EQ(own->GetControlSample().sampleID, 13u);
    EXPECT_EQ(Str(own->GetControlName()), "Mono");
    EXPECT_TRUE(own->UsesOwnSampleAsControl());
    EXPECT_EQ(own->GetFeatureFlags(), source->GetFeatureFlags());
    EXPECT_EQ(own->GetDesiredBinCount(), 120);
    EXPECT_EQ(own->GetParameterList().GetCount(), 1);
    EXPECT_EQ(own->GetGraphSpec(1)->GetType(), UInt32(kGraphTypeCDF));

    // Lymph of sample B lies outside the node's own sample, so the request for an own-sample
    // control has no effect. Hence the copy made for sample A still points to 13.
    source->SetControlPopulation(lymphB, true);
    std::unique_ptr<FComparisonNode> fixed(static_cast<FComparisonNode*>(source->DupSelf(a)));
    EXPECT_EQ(fixed->GetControlSample().sampleID, 13u);
    EXPECT_FALSE(fixed->UsesOwnSampleAsControl());
    // Into another workspace only the path survives.
    FWorkspace elsewhere;
    FSample* foreign = wssample::NewBareSample(elsewhere, "F");
    // Declared after the workspace, so this sample is deleted before the workspace it refers to.
    std::unique_ptr<FSample> ownedForeign(foreign);
    std::unique_ptr<FComparisonNode> away(static_cast<FComparisonNode*>(source->DupSelf(foreign)));
    // Sample numbers mean something only within their workspace. Keeping 13 here could point to an
    // unrelated sample.
    EXPECT_TRUE(away->GetControlSample().IsEmpty());
    EXPECT_EQ(Str(away->GetControlName()), "Lymph");

    // Content copied onto a node of sample B, from an own-sample source.
    source->SetControlPopulation(monoA, true);
    FComparisonNode* target = AddComparison(lymphB);
    // Copying content onto an existing node follows the same rule as DupSelf: the target lies in
    // sample B, so the control becomes 13 and "Mono".
    target->CopyContentSelf(source);
    EXPECT_EQ(target->GetControlSample().sampleID, 13u);
    EXPECT_EQ(Str(target->GetControlName()), "Mono");
    EXPECT_EQ(target->GetDesiredBinCount(), 120);
    EXPECT_TRUE(target->IsMultiDimensional());

    // The double collects failed checks across calls, so it is emptied first to make the count
    // below exact, and again afterwards so that nothing is left for other tests.
    TheFailedCheckDouble().reports.clear();
    auto* population = Add(b->GetNode(), "Other");
    // A plain population is not a comparison node. The copy reports the failed check and throws
    // instead of reading settings from the wrong type.
    EXPECT_THROW(target->CopyContentSelf(population), LException);
    ASSERT_EQ(TheFailedCheckDouble().reports.size(), 1u);
    EXPECT_EQ(TheFailedCheckDouble().reports[0].expression, "srcComparison");
    TheFailedCheckDouble().reports.clear();
}

// A node made from a group stays tied to it while the settings that matter agree with those of the
// group's own node. The cases change one thing at a time and look at whether the source is still
// the group.
TEST_F(ComparisonNodeTest, AGroupsCopyLeavesTheGroupOnlyForTheSettingsThatMatterToIt)
{
    ASSERT_NE(workspace.GetGroupMgr(), nullptr);
    FGroup& group = *workspace.GetGroupMgr()->CreateNewGroup(SString("G"), &workspace);
    ASSERT_NE(group.GetNode(), nullptr);
    // The cast selects the constructor that takes a parent population, which a bare nullptr would
    // leave unclear. The node gets its place in the tree through InsertChild on the next line.
    auto* model = new FComparisonNode(static_cast<FPopulationNode*>(nullptr));
    group.GetNode()->InsertChild(model, false);
    // P3 is also what SetDefaultXParm picks on sample A, so the model and the nodes below agree on
    // X.
    model->GetGraphSpec(1)->SetXAxisName(SString("P3"));
    model->SetControlName(SString("Mono"));
    model->SetControlSampleID(SampleIDT{0, 0, 12});
    model->SetDesiredBinCount(100);
    struct Case {
        const char* what;
        // A plain function pointer is enough, because the lambdas capture nothing.
        void (*change)(FComparisonNode*);
        bool staysInGroup;
    };
    const Case cases[] = {
        {"the chi-squared bins", [](FComparisonNode* n) { n->SetChiSquaredNBins(20); }, true},
        {"the switches", [](FComparisonNode* n) { n->SetKSActive(false); n->SetShowDifference(true); }, true},
        {"the bin count of a one-parameter node", [](FComparisonNode* n) { n->SetDesiredBinCount(64); }, true},
        {"another batch of the same sample",
         [](FComparisonNode* n) {
             // The first two parts of the identity differ from the model but the sample number is
             // still 12, so the node stays in the group.
             n->SetControlSampleID(SampleIDT{4, 5, 12});
             n->SetChiSquaredNBins(20);
         },
         true},
        {"another control sample",
         [](FComparisonNode* n) {
             // This change and the next two are followed by a new chi-squared bin count. The first
             // case shows that such a count alone does not take a node out, so leaving the group
             // must be due to the other setting.
             n->SetControlSampleID(SampleIDT{0, 0, 13});
             n->SetChiSquaredNBins(20);
         },
         false},
        {"another control path",
         [](FComparisonNode* n) {
             n->SetControlName(SString("Lymph"));
             n->SetChiSquaredNBins(20);
         },
         false},
        {"the multi-parameter flag",
         [](FComparisonNode* n) {
             n->SetDimensionality(false);
             n->SetChiSquaredNBins(20);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* node = new FComparisonNode(static_cast<FPopulationNode*>(a->GetNode()));
        a->GetNode()->InsertChild(node, false);
        node->SetDefaultXParm();
        // These values have to match the model's exactly: same control path, same sample number,
        // same bin count. Otherwise the node would already differ before the change under test.
        node->SetControlName(SString("Mono"));
        node->SetControlSampleID(SampleIDT{0, 0, 12});
        node->SetDesiredBinCount(100);
        // The source is set after the settings, so that none of the calls above can detach the
        // node.
        node->SetSource(&group, false);
        c.change(node);
        EXPECT_EQ(node->GetSource() == &group, c.staysInGroup);
        node->Delete();
    }
    // In multi-parameter mode the bin count matters too.
    model->SetDimensionality(false);
    auto* node = new FComparisonNode(static_cast<FPopulationNode*>(a->GetNode()));
    a->GetNode()->InsertChild(node, false);
    node->SetDefaultXParm();
    node->SetControlName(SString("Mono"));
    node->SetControlSampleID(SampleIDT{0, 0, 12});
    // Both sides are now in multi-parameter mode with 100 bins. The chi-squared count still does
    // not matter, but going from 100 to 64 bins detaches the node, whereas the same change was
    // harmless in one-parameter mode.
    node->SetDimensionality(false);
    node->SetDesiredBinCount(100);
    node->SetSource(&group, false);
    node->SetChiSquaredNBins(20);
    EXPECT_EQ(node->GetSource(), &group);
    node->SetDesiredBinCount(64);
    EXPECT_EQ(node->GetSource(), nullptr);
}

// The return value tells the caller whether the node deleted itself. After true, the pointer may
// no longer be used.
TEST_F(ComparisonNodeTest, ParameterChangesDropMissingNamesAndAMissingXDeletesTheNode)
{
    FComparisonNode* node = FromXML("<Comparison multiParameter=\"1\"><ParameterList><StringArray>"
                                    "<String>Gone</String><String>Q2</String><String>Zed</String>"
                                    "</StringArray></ParameterList></Comparison>",
                                    lymphB);
    ASSERT_NE(node, nullptr);
    node->GetGraphSpec(1)->SetXAxisName(SString("Q1"));
    // Reading keeps all three names although sample B has only Q1 to Q3. Names are checked against
    // the sample when the parameters change, not on reading.
    ASSERT_EQ(node->GetParameterList().GetCount(), 3);
    EXPECT_FALSE(node->NewParmInvalidateDataSelf(nullptr, 0));
    ASSERT_EQ(node->GetParameterList().GetCount(), 1);
    EXPECT_EQ(Str(*node->GetParameterList()[0]), "Q2");
    // With an X parameter that the sample lacks the node has nothing to show. It removes itself,
    // and the population is left without a child.
    node->GetGraphSpec(1)->SetXAxisName(SString("Gone"));
    EXPECT_TRUE(node->NewParmInvalidateDataSelf(nullptr, 0));
    EXPECT_EQ(lymphB->Child(), nullptr);
}

// ---- the binary form ------------------------------------------------------------------

// The record kCompNodeValidXML reads to, after the graph part.
Bytes CompNodeExpectedRecord()
{
    // The fields in order: the flags, with 0x32 = 50 bins on top and the four switches below, the
    // three parts of the sample identity, the own-sample and multi-parameter flags, an empty list,
    // the path, the desired bin count of 300, the valid flag, the bins, nine floats and the
    // confidence text. Any change of order or width breaks documents already stored.
    return Cat({BE32(0x3200000F), BE32(0), BE32(0), BE32(12), {1}, {0}, Names({}), Text("Mono"), BE32(300), {1},
                BE32(117), CompNodeFloat(0.5f), CompNodeFloat(0.25f), CompNodeFloat(1.6514f), CompNodeFloat(0.005f),
                CompNodeFloat(0.125f), CompNodeFloat(42), CompNodeFloat(2821.4f), CompNodeFloat(30),
                CompNodeFloat(31.5f), Text("between 99% and 99.5%")});
}

TEST_F(ComparisonNodeTest, TheRecordIsPinnedAndReadsBackTheSame)
{
    FComparisonNode* node = FromXML(kCompNodeValidXML, lymphA);
    ASSERT_NE(node, nullptr);
    // The element carries no confidence text, so it is derived from the lambda of 1.6514. In this
    // band the long and the short form are the same.
    EXPECT_EQ(CompNodeResults(*node),
              "v1 b117 0.5 0.25 1.6514 0.005 0.125 42 2821.4 30 31.5 [between 99% and 99.5%|between 99% and 99.5%]");
    EXPECT_EQ(graphnoderec::OwnRecord(*node), CompNodeExpectedRecord());

    // Gives the record a filled list, the other mode and another graph kind, so that the round
    // trip covers more than the defaults.
    node->SetDimensionality(false);
    node->IncludeParameter(0, true);
    node->IncludeParameter(7, true);
    node->GetGraphSpec(1)->SetType(kGraphTypeCDF);
    const Bytes record = fitnode::Written(*node);
    const auto back = fitnode::ReadBack<FComparisonNode>(record, kComparisonNode, workspace);
    EXPECT_EQ(back->GetGraphSpec(1)->GetType(), UInt32(kGraphTypeCDF)) << "the graph kind survives";
    EXPECT_EQ(back->GetParameterList().GetCount(), 2);
    EXPECT_TRUE(back->IsMultiDimensional());
    // Writing what was read must give the same bytes again, which also covers fields that have no
    // check of their own here.
    EXPECT_EQ(fitnode::Written(*back), record);
}

// Each version is read by its own layout, and a field that a version does not hold keeps its
// default. The records are built by hand, because writing produces just the current layout.
TEST(ComparisonNodeStream, OlderRecordsReadAsTheirVersionsHoldThem)
{
    InstallServiceDoubles();
    // The top byte 0x14 is 20 in decimal.
    const Bytes features = BE32(0x1400000A);   // difference and Overton, 20 bins
    const Bytes control = Cat({BE32(0), BE32(3), BE32(12)});
    const Bytes list = Names({"FL1-H", "FL2-H"});
    // Holds the desired bin count of 77, the valid flag, 9 bins and eight floats, the last of
    // which is Overton. The SED value is a ninth float that first appears in version 53.
    const Bytes results = Cat({BE32(77), {1}, BE32(9), CompNodeFloat(1), CompNodeFloat(0.5f), CompNodeFloat(1.2f),
                               CompNodeFloat(0.1f), CompNodeFloat(0.3f), CompNodeFloat(4), CompNodeFloat(9),
                               CompNodeFloat(12)});
    struct Case {
        SInt32 version;
        Bytes record;
        bool own, multi;
        SInt32 listCount, desired;
        const char* results;
    };
    // Version 42 adds the own-sample flag after the control, 45 the multi-parameter flag and the
    // list, 46 the results with their text, and 53 the SED value just ahead of the text. Records
    // before 46 give 300 desired bins and no results. Testing 41 against 42, 44 against 45 and 52
    // against 53 pins the exact version of those changes.
    const Case cases[] = {
        {41, Cat({features, control, Text("Mono")}), false, false, 0, 300, "v0 b0 0 0 0 0 0 0 0 0 0 [|]"},
        {42, Cat({features, control, {1}, Text("Mono")}), true, false, 0, 300, "v0 b0 0 0 0 0 0 0 0 0 0 [|]"},
        {44, Cat({features, control, {1}, Text("Mono")}), true, false, 0, 300, "v0 b0 0 0 0 0 0 0 0 0 0 [|]"},
        {45, Cat({features, control, {1}, {1}, list, Text("Mono")}), true, true, 2, 300,
         "v0 b0 0 0 0 0 0 0 0 0 0 [|]"},
        {46, Cat({features, control, {0}, {0}, Names({}), Text("Mono"), results, Text("between 90% and 95%")}), false,
         false, 0, 77, "v1 b9 1 0.5 1.2 0.1 0.3 4 9 12 0 [between 90% and 95%|between 90% and 95%]"},
        {52, Cat({features, control, {0}, {0}, Names({}), Text("Mono"), results, Text("less than 80%")}), false, false,
         0, 77, "v1 b9 1 0.5 1.2 0.1 0.3 4 9 12 0 [less than 80%|<80%]"},
        {53, Cat({features, control, {0}, {0}, Names({}), Text("Mono"), results, CompNodeFloat(28),
                  Text("greater than 99.9%")}),
         false, false, 0, 77, "v1 b9 1 0.5 1.2 0.1 0.3 4 9 12 28 [greater than 99.9%|>99.9%]"},
        // A damaged bin count is brought back within its bounds.
        {53, Cat({features, control, {0}, {0}, Names({}), Text("Mono"), BE32(0), {0}, BE32(0), Bytes(36, 0),
                  Text("")}),
         false, false, 0, 2, "v0 b0 0 0 0 0 0 0 0 0 0 [|]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        FComparisonNode node(kComparisonNode);
        MemoryStream in(HandleOf(c.record));
        // The version has to be set before reading, since it decides which fields are expected.
        in.SetVersion(c.version);
        node.ReadSelf(in);
        // The read must end exactly at the end of the record. Stopping short or running on would
        // put whatever follows in a document out of step.
        EXPECT_EQ(in.GetMarker(), in.GetLength());
        EXPECT_EQ(node.GetFeatureFlags(), 0x1400000Au);
        EXPECT_EQ(node.GetChiSquaredNBins(), 20);
        EXPECT_TRUE(node.GetShowDifference());
        EXPECT_EQ(node.GetControlSample().batchID, 3u);
        EXPECT_EQ(node.GetControlSample().sampleID, 12u);
        EXPECT_EQ(Str(node.GetControlName()), "Mono");
        EXPECT_EQ(node.UsesOwnSampleAsControl(), c.own);
        EXPECT_EQ(node.IsMultiDimensional(), c.multi);
        EXPECT_EQ(node.GetParameterList().GetCount(), c.listCount);
        EXPECT_EQ(node.GetDesiredBinCount(), c.desired);
        EXPECT_EQ(CompNodeResults(node), c.results);
    }
}

TEST(ComparisonNodeStream, DamagedOrCutRecordsAreRefused)
{
    InstallServiceDoubles();
    // A complete record in the current layout. The 36 zero bytes are the nine floats of four bytes
    // each.
    const Bytes good = Cat({BE32(0x3200000D), BE32(0), BE32(0), BE32(12), {1}, {1}, Names({"FL1-H"}), Text("Mono"),
                            BE32(300), {0}, BE32(0), Bytes(36, 0), Text("x")});
    // Cuts the record at each length from 0 to one byte short of complete, so a cut inside any
    // field is tried. None of them may be taken as a shorter but valid record.
    for (size_t n = 0; n < good.size(); ++n) {
        FComparisonNode node(kComparisonNode);
        MemoryStream in(HandleOf(Bytes(good.begin(), good.begin() + std::ptrdiff_t(n))));
        // This version is later than 53, so all fields are expected to be there.
        in.SetVersion(125);
        EXPECT_THROW(node.ReadSelf(in), LException) << n;
    }
    // These records end directly after a count or a length. The number itself has to be refused,
    // since no data follows that could satisfy it, and a negative length must not pass as a small
    // one.
    struct Case {
        const char* what;
        Bytes record;
    };
    const Case cases[] = {
        {"a parameter count beyond the record", Cat({BE32(0), BE32(0), BE32(0), BE32(12), {0}, {1}, BE32(5000)})},
        {"a path longer than the record", Cat({BE32(0), BE32(0), BE32(0), BE32(12), {0}, {0}, BE32(0), BE32(90)})},
        {"a negative path length", Cat({BE32(0), BE32(0), BE32(0), BE32(12), {0}, {0}, BE32(0), BE32(UInt32(-3))})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FComparisonNode node(kComparisonNode);
        MemoryStream in(HandleOf(c.record));
        in.SetVersion(125);
        EXPECT_THROW(node.ReadSelf(in), LException);
    }
}

// ---- the XML form ---------------------------------------------------------------------

TEST_F(ComparisonNodeTest, TheElementOmitsDefaultsAndReadsBackTheSame)
{
    FComparisonNode* node = AddComparison(lymphA);
    std::unique_ptr<SXMLElement> e(node->StreamToXML(nullptr));
    const std::string text = graphnoderec::XMLText(e.get());
    // These attributes are written even with default values. The difference switch appears because
    // it is off, while a reader takes its absence to mean on.
    for (const char* present : {"<Comparison", "showDifference=\"0\"", "chiSquareBins=\"50\"",
                                "controlSample=\"0.0.0\"", "withinSampleCompare=\"0\"", "multiParameter=\"0\"",
                                "controlSubset=\"\""})
        EXPECT_NE(text.find(present), std::string::npos) << present << "\n" << text;
    // Left out are the three statistics switches, the parameter list in one-parameter mode, the
    // default bin count of 300, and the results of a node that is not valid.
    for (const char* absent : {"ksStatistic", "overtonActive", "chiSquaredActive", "ParameterList", "targetMCBins",
                               "valid", "computed"})
        EXPECT_EQ(text.find(absent), std::string::npos) << absent << "\n" << text;

    node->SetControlPopulation(monoA, true);
    node->SetDimensionality(false);
    // The temporary pointer lives until the end of the full expression, long enough for XMLText to
    // build its own string.
    const std::string emptyList = graphnoderec::XMLText(std::unique_ptr<SXMLElement>(node->StreamToXML(nullptr)).get());
    EXPECT_NE(emptyList.find("<StringArray />"), std::string::npos) << "an empty list still writes its array";
    EXPECT_LT(emptyList.find("<ParameterList>"), emptyList.find("<StringArray />")) << emptyList;
    // Indices 5 and 1 are P6 and P2.
    node->IncludeParameter(5, true);
    node->IncludeParameter(1, true);
    // Any count other than the default has to be written, or it would come back as 300.
    node->SetDesiredBinCount(64);
    node->SetShowDifference(true);
    std::unique_ptr<SXMLElement> full(node->StreamToXML(nullptr));
    const std::string fullText = graphnoderec::XMLText(full.get());
    for (const char* present : {"controlSample=\"0.0.12\"", "withinSampleCompare=\"1\"", "multiParameter=\"1\"",
                                "controlSubset=\"Mono\"", "targetMCBins=\"64\"", "<String>P2</String>",
                                "<String>P6</String>"})
        EXPECT_NE(fullText.find(present), std::string::npos) << present << "\n" << fullText;
    for (const char* absent : {"showDifference", "ksStatistic"})
        EXPECT_EQ(fullText.find(absent), std::string::npos) << absent << "\n" << fullText;
    // Reads the text under a different population than the one it came from. The record still
    // matches, because it holds the node's own settings and not its place in the tree.
    FComparisonNode* back = FromXML(fullText, cd4A);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(graphnoderec::OwnRecord(*back), graphnoderec::OwnRecord(*node));
    std::unique_ptr<SXMLElement> again(back->StreamToXML(nullptr));
    EXPECT_EQ(graphnoderec::XMLText(again.get()), fullText);
    // The element has no way to carry a cleared statistics bit: it comes back set.
    node->SetKSActive(false);
    FComparisonNode* reset =
        FromXML(graphnoderec::XMLText(std::unique_ptr<SXMLElement>(node->StreamToXML(nullptr)).get()), cd4A);
    ASSERT_NE(reset, nullptr);
    // The flags come back as they were except for the K/S bit, which reading switches on.
    EXPECT_EQ(reset->GetFeatureFlags(), node->GetFeatureFlags() | kCompFeatureKS);

    // Valid results travel as 16-digit numbers; the text follows from lambda.
    FComparisonNode* valid = FromXML(kCompNodeValidXML, monoA);
    ASSERT_NE(valid, nullptr);
    // Sixteen digits are enough to restore a float exactly. The stored value nearest to 1.6514 is
    // written as 1.651399970054626, so another reading gives the same bits.
    const std::string validText = graphnoderec::XMLText(std::unique_ptr<SXMLElement>(valid->StreamToXML(nullptr)).get());
    for (const char* present : {"valid=\"1\"", "computedBins=\"117\"", "computedLambda=\"1.651399970054626\"",
                                "computedENS=\"31.5\"", "computedMaxChiT=\"2821.39990234375\""})
        EXPECT_NE(validText.find(present), std::string::npos) << present << "\n" << validText;
}

// The cases give an attribute that is absent, out of bounds or malformed, and check what the node
// makes of it. Absent attributes do not give the defaults of a new node throughout: the
// chi-squared bin count reads as 0, not 50, and the difference curve as on, not off.
TEST_F(ComparisonNodeTest, TheElementsValuesReadAsTheFormDefines)
{
    struct Case {
        const char* what;
        const char* attributes;
        // The count has one byte in the flags word, so 300 comes back as 300 - 256 = 44.
        SInt32 chiBins;
        UInt32 sample;
        // The desired count is held to at least 2 here too, so 0 becomes 2, while an element
        // without the attribute gives 300.
        SInt32 desired;
        // Results are taken over only if the element says it is valid. The confidence text then
        // follows from lambda: 0 gives "0%", and 0.5 gives "less than 80%".
        const char* results;
    };
    const Case cases[] = {
        {"nothing", "", 0, 0, 300, "v0 b0 0 0 0 0 0 0 0 0 0 [|]"},
        {"300 chi-squared bins keep their low byte", "chiSquareBins=\"300\"", 44, 0, 300,
         "v0 b0 0 0 0 0 0 0 0 0 0 [|]"},
        {"a malformed sample", "controlSample=\"12\"", 0, 0, 300, "v0 b0 0 0 0 0 0 0 0 0 0 [|]"},
        {"a sample", "controlSample=\"0.0.13\"", 0, 13, 300, "v0 b0 0 0 0 0 0 0 0 0 0 [|]"},
        {"no bins", "targetMCBins=\"0\"", 0, 0, 2, "v0 b0 0 0 0 0 0 0 0 0 0 [|]"},
        {"results of a node not valid", "valid=\"0\" computedBins=\"4\" computedLambda=\"3\"", 0, 0, 300,
         "v0 b0 0 0 0 0 0 0 0 0 0 [|]"},
        {"valid without values", "valid=\"1\"", 0, 0, 300, "v1 b0 0 0 0 0 0 0 0 0 0 [0%|0%]"},
        {"a lambda below the table", "valid=\"1\" computedLambda=\"0.5\"", 0, 0, 300,
         "v1 b0 0 0 0.5 0 0 0 0 0 0 [less than 80%|<80%]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FComparisonNode* node = FromXML(std::string("<Comparison ") + c.attributes + "/>", lymphA);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->GetChiSquaredNBins(), c.chiBins);
        EXPECT_EQ(node->GetControlSample().sampleID, c.sample);
        EXPECT_EQ(node->GetDesiredBinCount(), c.desired);
        EXPECT_TRUE(node->GetShowDifference());
        EXPECT_EQ(CompNodeResults(*node), c.results);
        // Each case reads a new node under the same population, so the old one is removed first.
        node->Delete();
    }
}

// Checks the node as part of its parent: the population has to write its child and bring it back,
// in the stream as well as in the XML.
TEST_F(ComparisonNodeTest, APopulationCarriesItsComparisonNodeThroughBothForms)
{
    FComparisonNode* node = FromXML(kCompNodeValidXML, lymphA);
    ASSERT_NE(node, nullptr);
    {
        // The scope ends the life of the copied population, and of the node inside it, before the
        // XML half begins.
        const auto carried = fitnode::ThroughStream<FComparisonNode>(lymphA, nullptr, workspace);
        ASSERT_NE(carried.node, nullptr);
        EXPECT_EQ(carried.node, carried.copy->Child()) << "the node is the population's first child";
        EXPECT_EQ(graphnoderec::OwnRecord(*carried.node), CompNodeExpectedRecord());
    }

    std::unique_ptr<SXMLElement> e(lymphA->StreamToXML(nullptr));
    // The found element belongs to the population's element, so it is valid only as long as that
    // one is.
    SXMLElement* element = e->GetFirstElement("Comparison");
    ASSERT_NE(element, nullptr);
    // The node is read under Mono, which is also the control it names. The record is the same even
    // so, because reading stores the path and flags as written.
    FComparisonNode* fromXML = FromXML(graphnoderec::XMLText(element), monoA);
    ASSERT_NE(fromXML, nullptr);
    EXPECT_EQ(graphnoderec::OwnRecord(*fromXML), CompNodeExpectedRecord());
}

}  // namespace
