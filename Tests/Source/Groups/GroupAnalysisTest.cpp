// A group's analysis in its member samples: copies made when samples join,
// tied to the group and released when they leave, kept in step with the
// group's nodes, removed again, and the commands on all members.
#include "Source/Analysis/Groups/FGroup.h"

#include "SClass/Strings/SStringArray.h"
#include "Source/Data/Platforms/DerivedParameters/DerivedParameterManager.h"
#include "Source/Data/Parameters/DerivedParameterRecords.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Tests/Source/Groups/GroupTestSupport.h"

#include <string>
#include <vector>

using namespace group_test;

namespace {

// Adds to the group fixture a way to let the group choose its samples by a rule, for the tests
// that don't add members by hand.
class GroupAnalysisTest : public GroupTreeFixture {
protected:
    // Marks the group live and gives it a single criterion, SITE equals Boston, which the samples
    // made with that keyword below meet.
    void MakeLive()
    {
        group->GetAttributes()->live = 1;
        SetCriteria(*group->GetAttributes(), {Criterion(kConnectorAnd, kCriterionEquals, "SITE", "Boston")});
    }
};

}  // namespace

TEST_F(GroupAnalysisTest, AJoiningSampleGetsTheAnalysisTiedToTheGroupUntilItLeaves)
{
    FGroupPopulationNode* lymph = AddPopulation(node, "Lymph");
    AddPopulation(lymph, "CD4", 2, 5);
    AddPopulation(node, "Singlets");
    MakeLive();
    FSample* s = GatedSample("S", {{"SITE", "Boston"}});
    ASSERT_TRUE(group->AddSampleByCriteria(s));

    FAnalysisNode* copy = ChildNamed(s->GetNode(), "Lymph");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Children(copy), std::vector<std::string>{"CD4"});
    ASSERT_NE(ChildNamed(s->GetNode(), "Singlets"), nullptr);
    // The nested CD4 is checked as well, since the tie must be set on each copied node and not
    // just on the top ones.
    for (FAnalysisNode* n : {copy, copy->Child(), ChildNamed(s->GetNode(), "Singlets")}) {
        EXPECT_EQ(n->GetSource(), group) << Str(n->OwnName());
        // The copies are ordinary population nodes of the sample, although they were made from
        // group population nodes.
        EXPECT_EQ(n->GetType(), UInt32(kPopulationNode));
    }
    EXPECT_EQ(TheProgressDouble().titles.front(), "Adding group nodes to samples");

    // Leaving the group: the copies stay, as the sample's own.
    UInt32 flags = 0;
    group->TakeOut(s->GetSampleID(), flags);
    // Comparing pointers shows that the node itself survived, not that an equal one was made in
    // its place.
    EXPECT_EQ(ChildNamed(s->GetNode(), "Lymph"), copy);
    EXPECT_EQ(copy->GetSource(), nullptr);
    EXPECT_EQ(copy->Child()->GetSource(), nullptr);
}

TEST_F(GroupAnalysisTest, AnEmptyGroupTreeCopiesNothingAndShowsNoProgress)
{
    MakeLive();
    FSample* s = GatedSample("S", {{"SITE", "Boston"}});
    ASSERT_TRUE(group->AddSampleByCriteria(s));
    EXPECT_EQ(s->GetNode()->Child(), nullptr);
    EXPECT_TRUE(TheProgressDouble().titles.empty());
}

TEST_F(GroupAnalysisTest, NodesTheUserMadeInTheSampleKeepTheirContent)
{
    AddPopulation(node, "Lymph", 0, 9);
    FSample* s = GatedSample("S", {{"SITE", "Boston"}});
    // A node of the same name made in the sample before it joins; it has no source, which marks it
    // as the sample's own.
    FPopulationNode* own = s->GetNode()->CreatePopulationNode(SString("Lymph"), s->GetNode(), 0);
    s->GetNode()->AddPopulationNode(own, s->GetNode());
    group->Add(s->GetSampleID());
    group->AddAnalysesToSample(s);
    // The group's Lymph is neither added beside the sample's node nor put in its place, and the
    // node doesn't become tied to the group by sharing a name.
    EXPECT_EQ(ChildNamed(s->GetNode(), "Lymph"), own);
    EXPECT_EQ(own->GetSource(), nullptr);
    EXPECT_EQ(Children(s->GetNode()), std::vector<std::string>{"Lymph"});
    // Nobody was asked about the namesake.
    EXPECT_EQ(TheAnalysisNodeQuestionsDouble().dupAsked, 0);
}

// keepAll outweighs keepFirst; with keepFirst alone, the copy in the first member, A, stays and
// those in B and C go.
TEST_F(GroupAnalysisTest, DeleteNodesKeepsCopiesOnlyWhereAsked)
{
    FGroupPopulationNode* lymph = AddPopulation(node, "Lymph");
    std::vector<FSample*> members = {Member("A"), Member("B"), Member("C")};
    struct Case {
        bool keepAll, keepFirst;
        std::vector<bool> kept;
    } cases[] = {
        {false, true, {true, false, false}},
        {true, false, {true, true, true}},
        {false, false, {false, false, false}},
    };
    for (const Case& c : cases) {
        for (FSample* s : members) {
            // A copy kept by the previous case has lost its tie and would count as the sample's
            // own node, so no fresh tied copy would be made. It has to go before the analyses are
            // added again.
            if (FAnalysisNode* old = ChildNamed(s->GetNode(), "Lymph")) old->Delete();
            group->AddAnalysesToSample(s);
        }
        // Works on the members' copies; lymph itself stays in the group's tree and is used again
        // by the next case.
        group->DeleteNodes(lymph, c.keepAll, c.keepFirst);
        for (size_t i = 0; i < members.size(); ++i) {
            FAnalysisNode* copy = ChildNamed(members[i]->GetNode(), "Lymph");
            EXPECT_EQ(copy != nullptr, c.kept[i]) << c.keepAll << c.keepFirst << i;
            if (copy != nullptr) {
                EXPECT_EQ(copy->GetSource(), nullptr);
            }
        }
    }
}

TEST_F(GroupAnalysisTest, DeassigningReleasesOnlyTheEquivalentNode)
{
    FGroupPopulationNode* lymph = AddPopulation(node, "Lymph");
    AddPopulation(lymph, "CD4");
    // The sample is made after the group's tree, because nothing later in this test copies nodes
    // into it.
    FSample* s = Member("S");
    group->DeassignSampleNodeOwnership(lymph);
    FAnalysisNode* copy = ChildNamed(s->GetNode(), "Lymph");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetSource(), nullptr);
    // The release doesn't go down the tree: CD4 below the released copy still belongs to the
    // group. This differs from a sample leaving the group, which releases the children too.
    EXPECT_EQ(copy->Child()->GetSource(), group);
}

TEST_F(GroupAnalysisTest, UnifyingReplacesTheContentOfEveryMembersCopy)
{
    FGroupPopulationNode* lymph = AddPopulation(node, "Lymph", 0, 9);
    std::vector<FSample*> members = {Member("A"), Member("B")};
    // The group's gate changes; the members follow when unified.
    auto* gate = dynamic_cast<FEventNumberGate*>(lymph->GetGate());
    ASSERT_NE(gate, nullptr);
    // Changes the group's gate only; the members were given gates of their own with bounds 0 to 9.
    gate->SetGateBounds(3, 7);
    group->UnifyAnalyses(lymph);
    for (FSample* s : members) {
        // Looked up again by name after unifying, so the check holds whether the copy was altered
        // in place or replaced.
        auto* copy = dynamic_cast<FPopulationNode*>(ChildNamed(s->GetNode(), "Lymph"));
        ASSERT_NE(copy, nullptr);
        auto* copied = dynamic_cast<FEventNumberGate*>(copy->GetGate());
        ASSERT_NE(copied, nullptr);
        SInt32 first = 0, last = 0;
        copied->GetGateBounds(first, last);
        EXPECT_EQ(first, 3);
        EXPECT_EQ(last, 7);
        // New content must not cost the copy its tie, or later changes to the group's node would
        // pass it by.
        EXPECT_EQ(copy->GetSource(), group);
    }
}

TEST_F(GroupAnalysisTest, ConfirmationsEndCommandsBeforeAnythingChanges)
{
    FGroupPopulationNode* lymph = AddPopulation(node, "Lymph");
    FSample* s = GatedSample("S", {});
    group->Add(s->GetSampleID());
    // Two refusals, one for each of the two commands that follow, used up in that order.
    TheAnalysisNodeQuestionsDouble().confirms.Push(false, false);
    group->OpenGroupPlots(nullptr, lymph, false);
    group->CopyDerivedParameters(s, kDPPCA);
    // OpenGroupPlots asks question 10 and CopyDerivedParameters question 64; after a refusal no
    // progress is shown, so the work never began.
    EXPECT_EQ(TheAnalysisNodeQuestionsDouble().confirmed, (std::vector<SInt16>{10, 64}));
    EXPECT_TRUE(TheProgressDouble().titles.empty());
    // No member has derived parameters: nothing is asked.
    group->DeleteDerivedParms(kDPAll);
    // Still the two questions from before, as DeleteDerivedParms looks for something to delete
    // before it asks.
    EXPECT_EQ(TheAnalysisNodeQuestionsDouble().confirmed.size(), 2u);
}

TEST_F(GroupAnalysisTest, CopyingDerivedParametersTakesOnlyTheConfirmedKind)
{
    std::vector<FSample*> members;
    // Both samples get a parameter FL1 because the formula FL1*2 below refers to it; a sample
    // receiving the derived parameters needs it as well.
    for (const char* name : {"Source", "B"}) {
        FSample* s = NewSample(name, {});
        auto* p = new GParameter(SString("FL1"), SString(""), s);
        p->SetDataLength(16);
        p->SetDataRange(1024);
        s->AddParameter(p, true);
        group->Add(s->GetSampleID());
        members.push_back(s);
    }
    DerivedParameterManager source(*members[0]);
    // All three records are made the same way with the same formula, so the name is all that can
    // tell a PCA or tSNE parameter from the rest.
    for (const char* name : {"PCA x", "Ratio", "tSNE 1"}) {
        SString formula("FL1*2"), n(name), label;
        char* record = source.CreateAlgebraicParameterSpec(formula, n, label, false, 1024, 0.0, 0.0f, 1.0f);
        ASSERT_EQ(source.AddNewDerivedParm(record), kDPAddedParameter) << name;
        // The record still belongs to the caller after it has been added, and is freed here each
        // time round.
        DisposeDPRecord(record);
    }
    auto names = [](FSample* s) {
        std::vector<std::string> out;
        for (SInt16 i = 0; i < s->GetNParms(); ++i) out.push_back(Str(s->GetParm(i, false)->Name()));
        return out;
    };
    struct Case {
        DPType type;
        SInt16 question;
        std::vector<std::string> expected;
    } cases[] = {
        {kDPPCA, 64, {"FL1", "PCA x"}},
        {kDPtSNE, 66, {"FL1", "tSNE 1"}},
        {kDPAll, 27, {"FL1", "PCA x", "Ratio", "tSNE 1"}},
    };
    // Each kind has its own question: 64 for PCA, 66 for tSNE and 27 for all. Ratio is neither PCA
    // nor tSNE, so it is copied only with kDPAll.
    for (const Case& c : cases) {
        // Clears what the previous case copied into B; otherwise PCA x would still be there when
        // only tSNE 1 is expected.
        DerivedParameterManager(*members[1]).DeleteDerivedParms(kDPAll);
        TheAnalysisNodeQuestionsDouble().Reset();
        TheAnalysisNodeQuestionsDouble().confirms.Push(true);
        group->CopyDerivedParameters(members[0], c.type);
        EXPECT_EQ(TheAnalysisNodeQuestionsDouble().confirmed, std::vector<SInt16>{c.question});
        EXPECT_EQ(names(members[1]), c.expected) << c.question;
        EXPECT_EQ(names(members[0]).size(), 4u);   // the source is not changed
    }

    // Removal asks once, before the first member that has any.
    TheAnalysisNodeQuestionsDouble().Reset();
    TheAnalysisNodeQuestionsDouble().confirms.Push(true);
    // The last case left derived parameters in both members, yet a single question, 29, covers
    // them all.
    group->DeleteDerivedParms(kDPAll);
    EXPECT_EQ(TheAnalysisNodeQuestionsDouble().confirmed, std::vector<SInt16>{29});
    EXPECT_EQ(names(members[0]), std::vector<std::string>{"FL1"});
    EXPECT_EQ(names(members[1]), std::vector<std::string>{"FL1"});
}

TEST_F(GroupAnalysisTest, DuplicatingCopiesRulesLookAndAnalysis)
{
    AddPopulation(node, "Lymph");
    FSample* s = GatedSample("S", {{"SITE", "Boston"}});
    MakeLive();
    group->SetStyle(3);
    group->SetColor(RGBColor{0, 65535, 0});
    FGroup* copy = NewGroup("G copy");
    copy->DuplicateFrom(group);
    // A result of 0 means the attributes are equal, here including the live mark and the SITE
    // criterion.
    EXPECT_EQ(FGroup::CompareAttributes(*copy->GetAttributes(), *group->GetAttributes()), 0);
    EXPECT_EQ(copy->GetStyle(), 3);
    EXPECT_EQ(copy->GetColor().green, 65535);
    EXPECT_TRUE(copy->ContainsSample(s));   // new rules gather the samples
    // The copy receives the group's tree itself, not only the rules that pick samples.
    EXPECT_EQ(Children(copy->GetNode()), std::vector<std::string>{"Lymph"});
}

TEST_F(GroupAnalysisTest, SelectionReachesTheMembersOnly)
{
    FGroupPopulationNode* lymph = AddPopulation(node, "Lymph");
    FGroupPopulationNode* cd4 = AddPopulation(lymph, "CD4");
    FSample* a = Member("A");
    FSample* outsider = GatedSample("Out", {});
    group->AddAnalysesToSample(outsider);   // a copy, but not a member
    group->SelectGroupSamples();
    EXPECT_TRUE(a->GetNode()->TestSelected());
    EXPECT_FALSE(outsider->GetNode()->TestSelected());

    // Closed first, so that finding it open afterwards proves that SelectEquivalentNodes opened
    // it.
    a->GetNode()->ShowSublist(false);
    group->SelectEquivalentNodes(cd4);
    FAnalysisNode* copy = ChildNamed(ChildNamed(a->GetNode(), "Lymph"), "CD4");
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->TestSelected());
    EXPECT_TRUE(a->GetNode()->TestShowSublist());
    // Each level above the selected node is opened, the sample and then Lymph; a closed one would
    // hide the selection.
    EXPECT_TRUE(copy->Parent()->TestShowSublist());
    // The outsider has a CD4 at the same place in its tree, so it is membership that decides, not
    // the presence of a matching node.
    EXPECT_FALSE(ChildNamed(ChildNamed(outsider->GetNode(), "Lymph"), "CD4")->TestSelected());
}
