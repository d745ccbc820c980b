// Groups: membership (a byte per sample number below 10,000 and the member
// list), the rules by which samples join, the criteria formula with keyword
// values from data files, and the saved forms of the group and its criteria
// (bytes pinned).
#include "Source/Analysis/Groups/FGroup.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/LHandleStream.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/Strings/SStringAVTable.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Data/Sample/FSampleList.h"
#include "Source/Analysis/Workspace/Nodes/ControlFlags.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Tests/Source/Groups/GroupTestSupport.h"
#include "Tests/Support/TestHelpers.h"

#include <memory>

using namespace group_test;

namespace {

// StreamTo writes the element into a local SString, and Str turns that into the std::string that
// the pinned literals are compared with.
std::string XMLText(SXMLElement* element)
{
    SString text;
    element->StreamTo(text);
    return Str(text);
}

// The arguments run from sample to reserved, the reverse of the assignments below. ID(9) and ID(9,
// 2) share a sample number but are different identities, which the membership tests rely on.
SampleIDT ID(UInt32 sample, UInt32 batch = 0, UInt32 reserved = 0)
{
    SampleIDT id;
    id.reservedID = reserved;
    id.batchID = batch;
    id.sampleID = sample;
    return id;
}

using GroupCriteria = GroupFixture;

}  // namespace

TEST_F(GroupCriteria, KeywordCriteriaFoldLeftToRightWithoutPrecedence)
{
    FSample* s = NewSample("S", {{"TUBE", "10"}, {"SITE", "Boston"}, {"DAY", "Monday"}});
    NewSample("numbers", {{"TUBE", "9"}});   // keeps TUBE numeric in the list
    const ValCriteria tubeGT9 = Criterion(kConnectorAnd, kCriterionGreater, "TUBE", "9");
    const ValCriteria siteIsParis = Criterion(kConnectorAnd, kCriterionEquals, "SITE", "paris");
    // Each row starts from true and applies its criteria in turn. "A or B" goes true and (SITE =
    // PARIS) = false, then false or (SITE = BOSTON) = true. In the connector 0 row the SITE test
    // would be false, so the result stays true because that criterion is left out. With
    // *AnyKeyword*, Lacks "onda" holds because Monday contains it, while Equals "onda" needs a
    // whole value and fails.
    struct Case {
        const char* what;
        std::vector<ValCriteria> criteria;
        bool expected;
    } cases[] = {
        {"numeric 10 > 9", {tubeGT9}, true},
        {"A and B, B false", {tubeGT9, siteIsParis}, false},
        {"A or B", {siteIsParis, Criterion(kConnectorOr, kCriterionEquals, "SITE", "BOSTON")}, true},
        {"A and not B, B true",
         {tubeGT9, Criterion(kConnectorAndNot, kCriterionContains, "SITE", "ost")}, false},
        {"A and not B, B false",
         {tubeGT9, Criterion(kConnectorAndNot, kCriterionContains, "SITE", "xyz")}, true},
        {"connector 0 is skipped", {tubeGT9, Criterion(0, kCriterionEquals, "SITE", "paris")}, true},
        // The fold starts from true: a first criterion joined by Or holds.
        {"first criterion with Or", {Criterion(kConnectorOr, kCriterionEquals, "SITE", "paris")}, true},
        // No precedence: (false or true) and false.
        {"strictly left to right",
         {siteIsParis, Criterion(kConnectorOr, kCriterionLacks, "DAY", "Fri"),
          Criterion(kConnectorAnd, kCriterionLess, "DAY", "Friday")},
         false},
        {"text order after upper-casing", {Criterion(kConnectorAnd, kCriterionLessOrEqual, "DAY", "monday")}, true},
        {"a missing keyword is an empty text", {Criterion(kConnectorAnd, kCriterionEquals, "NONE", "")}, true},
        {"any keyword equal, case ignored", {Criterion(kConnectorAnd, kCriterionEquals, "*AnyKeyword*", "BOSTON")}, true},
        {"any keyword with another comparator contains",
         {Criterion(kConnectorAnd, kCriterionLacks, "*AnyKeyword*", "onda")}, true},
        {"any keyword without a match", {Criterion(kConnectorAnd, kCriterionEquals, "*AnyKeyword*", "onda")}, false},
    };
    // One group serves the whole table, so SetCriteria has to replace the criteria of the row
    // before and not append to them.
    FGroup g(7, &w);
    for (const Case& c : cases) {
        SetCriteria(*g.GetAttributes(), c.criteria);
        // The flag passed is false, so a true result comes from the criteria themselves. That
        // matters for the row whose first criterion is joined by Or, where nothing but the
        // starting value of the fold makes it true.
        EXPECT_EQ(g.SampleMatchesCriteria(s, false), c.expected) << c.what;
    }
}

TEST_F(GroupCriteria, OnlyKeywordsMarkedNumericCompareAsNumbers)
{
    // TUBE takes only numbers; LOT once took a text, so it is a text keyword.
    FSample* s = NewSample("S", {{"TUBE", "10"}, {"LOT", "10"}});
    // The sample under test has 10 for both keywords. The value A7 of this other sample is what
    // makes LOT a text keyword, so numeric treatment depends on the whole list and not on the
    // value being compared.
    NewSample("T", {{"LOT", "A7"}});
    FGroup g(7, &w);
    // Both keywords hold the same text, so a difference between two rows comes from the way of
    // comparing. As numbers 10 equals 10.0, as texts they differ. Against "1A" the comparison
    // falls back to text, where "10" sorts before "1A" because '0' comes before 'A', so Greater is
    // false.
    struct Case {
        ValCriteria criterion;
        bool expected;
    } cases[] = {
        {Criterion(kConnectorAnd, kCriterionGreater, "TUBE", "9"), true},
        {Criterion(kConnectorAnd, kCriterionGreater, "LOT", "9"), false},   // "10" sorts before "9"
        {Criterion(kConnectorAnd, kCriterionEquals, "TUBE", "10.0"), true},
        {Criterion(kConnectorAnd, kCriterionEquals, "LOT", "10.0"), false},
        // A criterion value that is no number compares as text.
        {Criterion(kConnectorAnd, kCriterionGreater, "TUBE", "1A"), false},
        {Criterion(kConnectorAnd, kCriterionContains, "TUBE", "0"), true},
        {Criterion(kConnectorAnd, kCriterionNotEquals, "TUBE", "10"), false},
        {Criterion(kConnectorAnd, kCriterionGreaterOrEqual, "TUBE", "10"), true},
    };
    for (const Case& c : cases) {
        SetCriteria(*g.GetAttributes(), {c.criterion});
        // The keyword is a length-prefixed string: byte 0 holds the length and the text starts at
        // byte 1. It has no use as a C string, so the failure message is built from both parts.
        EXPECT_EQ(g.SampleMatchesCriteria(s, false), c.expected) << Str(SString(reinterpret_cast<const char*>(c.criterion.keyword + 1), c.criterion.keyword[0]));
    }
}

TEST_F(GroupCriteria, AGroupWithoutRulesAnswersTheCallersFlag)
{
    FSample* s = NewSample("S", {});
    FGroup g(7, &w);
    // With no panels, criteria, formula or reference group there is nothing to decide by, so the
    // second argument comes back unchanged.
    EXPECT_FALSE(g.SampleMatchesCriteria(s, false));
    EXPECT_TRUE(g.SampleMatchesCriteria(s, true));
    // Panels alone: the reagent string must be one of them.
    g.GetAttributes()->matchPanels.InsertItemAt(0, SString("CD3,\tCD4"));
    // One panel is already a rule, so the flag true no longer answers. This sample has no keywords
    // and does not match CD3,CD4.
    EXPECT_FALSE(g.SampleMatchesCriteria(s, true));
    g.GetAttributes()->matchPanels.InsertItemAt(1, SString(""));
    // An empty panel text is a real entry that matches a sample without reagents. The result is
    // true against a false flag, so the panel decided it.
    EXPECT_TRUE(g.SampleMatchesCriteria(s, false));
}

TEST_F(GroupCriteria, ReferenceGroupAlsoOnlyAndForgottenWhenGone)
{
    FSample* in = NewSample("in", {});
    FSample* out = NewSample("out", {});
    // The reference group is created through the fixture and not as a local FGroup, because the
    // rule holds just its name and the group has to be found by that name.
    FGroup* ref = NewGroup("Ref");
    ref->Add(in->GetSampleID());
    FGroup* g = NewGroup("G");
    GroupAttributes& a = *g->GetAttributes();
    // The rule stores a name and no pointer. Renaming the other group therefore breaks the link,
    // as the end of this test shows.
    a.refGroupName = SString("Ref");

    a.refGroupOnly = 0;   // "also" with no other rule: everybody matches
    EXPECT_TRUE(g->SampleMatchesCriteria(in, false));
    EXPECT_TRUE(g->SampleMatchesCriteria(out, false));
    a.refGroupOnly = 1;   // "only": exactly the reference members
    EXPECT_TRUE(g->SampleMatchesCriteria(in, false));
    EXPECT_FALSE(g->SampleMatchesCriteria(out, false));
    // "only" and a criterion: both must hold.
    SetCriteria(a, {Criterion(kConnectorAnd, kCriterionEquals, "$FIL", "nope")});
    // The sample is still a member of the reference group, so it is the failing criterion that
    // turns the answer to false.
    EXPECT_FALSE(g->SampleMatchesCriteria(in, false));
    // The criteria are emptied again, so the next step sees the reference rule alone.
    SetCriteria(a, {});

    // The reference group is renamed away: the rule heals itself.
    ref->SetName(SString("Other"));
    // The check itself changes the attributes: when no group has the stored name, it clears the
    // name and the only flag. No rule is left then, so the caller's true is the answer. Code that
    // calls SampleMatchesCriteria must expect this side effect.
    EXPECT_TRUE(g->SampleMatchesCriteria(out, true));
    EXPECT_TRUE(a.refGroupName.IsEmpty());
    EXPECT_EQ(a.refGroupOnly, 0);
}

TEST_F(GroupCriteria, FormulaReceivesKeywordValuesQuotedUnlessNumbers)
{
    FSample* s = NewSample("S", {{"TUBE", "5"}, {"SITE", "Boston"}, {"Q", "say \"hi\"\\"}});
    // TUBE goes in as the bare number 5, so 5 + 1 = 6 is arithmetic. SITE goes in as the quoted
    // text "Boston". A keyword the sample lacks becomes "", so it can be compared without an
    // error, and a formula that fails, such as 1/0, counts as false.
    struct Case {
        const char* formula;
        bool expected;
    } cases[] = {
        {"<Keyword TUBE> = 5", true},
        {"<Keyword TUBE> + 1 = 6", true},
        {"<Keyword SITE> = \"Boston\"", true},
        {"<Keyword SITE> = \"Paris\"", false},
        // Quotes and backslashes of a value stay inside its text.
        {"<Keyword Q> = \"say \\\"hi\\\"\\\\\"", true},
        {"<Keyword NONE> = \"\"", true},
        {"1/0", false},
    };
    for (const Case& c : cases) {
        SString error;
        EXPECT_EQ(FGroup::ComputeCriterionFormula(SString(c.formula), s, &error), c.expected) << c.formula << " " << Str(error);
    }
}

TEST_F(GroupCriteria, KeywordValuesCannotSteerTheFormula)
{
    // The list calls TUBE numeric; this sample's value is formula text.
    w.AddKeyword(SString("TUBE"), SString("5"));
    // The value 2+3 must not reach the keyword list, because a text value there would make TUBE a
    // text keyword, as happens to LOT in the numeric test.
    FSample* s = NewSample("S", {{"TUBE", "2+3"}, {"NOTE", "x\" | \"1"}}, false);
    // If the value were pasted in bare, the formula would read 2+3 = 5 and hold. It is quoted
    // because the value itself is no number, whatever the list says about the keyword.
    EXPECT_FALSE(FGroup::ComputeCriterionFormula(SString("<Keyword TUBE> = 5"), s, nullptr));
    EXPECT_TRUE(FGroup::ComputeCriterionFormula(SString("<Keyword TUBE> = \"2+3\""), s, nullptr));
    // Without escaping, the quotes inside the value would close the text early and leave an |
    // between two texts. Escaped, the value is one text, which differs from "zzz".
    EXPECT_FALSE(FGroup::ComputeCriterionFormula(SString("<Keyword NOTE> = \"zzz\""), s, nullptr));
    // A value that is itself a keyword command is text, not another command
    // (and the expansion ends).
    FSample* t = NewSample("T", {{"SELF", "<Keyword SELF>"}});
    // The value is the 14 characters of the command text itself. A second round of expansion would
    // change that length or never end, so a length of 14 shows that inserted values are not
    // scanned again.
    EXPECT_TRUE(FGroup::ComputeCriterionFormula(SString("LEN(<Keyword SELF>) = 14"), t, nullptr));
}

TEST_F(GroupCriteria, FormulaErrorsAndSyntaxCheck)
{
    FSample* s = NewSample("S", {{"TUBE", "5"}});
    SString error;
    // A bare name is read as a variable of the formula and not as a keyword. Keywords are reached
    // through the <Keyword ...> form alone.
    EXPECT_FALSE(FGroup::ComputeCriterionFormula(SString("TUBE = 5"), s, &error));
    EXPECT_EQ(Str(error), "Unassigned variables are not allowed.");
    // The text is cleared so that the check below sees the message of the unbalanced parenthesis
    // and not the one before it.
    error.Clear();
    EXPECT_FALSE(FGroup::ComputeCriterionFormula(SString("(<Keyword TUBE> = 5"), s, &error));
    EXPECT_FALSE(error.IsEmpty());
    // Without a sample only the syntax is checked: no error, but false.
    error.Assign("old");
    // With a null sample there are no values to compute with, so the result is false even for a
    // correct formula. A caller checking syntax must look at the error text, which is emptied here
    // although it held "old".
    EXPECT_FALSE(FGroup::ComputeCriterionFormula(SString("<Keyword TUBE> = 5"), nullptr, &error));
    EXPECT_TRUE(error.IsEmpty());
    // ">>" is a ">" of the keyword's name.
    FSample* t = NewSample("T", {{"A>B", "7"}});
    // A single > ends the command, so a > in the name has to be doubled: A>>B asks for the keyword
    // A>B.
    EXPECT_TRUE(FGroup::ComputeCriterionFormula(SString("<Keyword A>>B> = 7"), t, nullptr));
    // The formula replaces the keyword criteria of a group.
    FGroup g(7, &w);
    g.GetAttributes()->criteriaFormula = SString("<Keyword TUBE> > 4");
    SetCriteria(*g.GetAttributes(), {Criterion(kConnectorAnd, kCriterionEquals, "TUBE", "1")});
    // The formula gives 5 > 4, which is true, while the criterion TUBE = 1 would be false. The
    // true result shows that the criteria are not looked at once a formula is set.
    EXPECT_TRUE(g.SampleMatchesCriteria(s, false));
}

TEST_F(GroupCriteria, TooManyCriteriaIsAFailedCheck)
{
    FSample* s = NewSample("S", {});
    FGroup g(7, &w);
    SetCriteria(*g.GetAttributes(), {Criterion(kConnectorAnd, kCriterionEquals, "A", "")});
    // The count is set by hand to one more than the limit. It must be tested before the fold walks
    // the criteria, as the walk would otherwise go beyond the permitted entries.
    g.GetAttributes()->nCriteria = kMaxCriteria + 1;
    EXPECT_THROW(g.SampleMatchesCriteria(s, false), LException);
    // The failure must be recorded by the reporting double as well as thrown.
    ASSERT_FALSE(TheFailedCheckDouble().reports.empty());
}

// ---- membership ----

using GroupMembership = GroupFixture;

TEST_F(GroupMembership, FlagsAndListAgreeOnAllThreeNumbers)
{
    // Adding, removing and asking for members works without a workspace, so null is enough here.
    FGroup g(7, nullptr);
    // Sample number 3 lies in the range of the byte table, while 12000 lies above 9,999 and must
    // be answered from the member list. Both have to behave alike.
    for (UInt32 n : {3u, 12000u}) {
        g.Add(ID(n));
        // If the second Add were stored too, the single TakeOut further down would leave one entry
        // behind, and both the membership check and the final count of 0 would fail.
        g.Add(ID(n));   // once only
        EXPECT_TRUE(g.ContainsSample(ID(n))) << n;
        // A set byte says no more than that some member has this sample number. The full identity,
        // batch included, must still be compared.
        EXPECT_FALSE(g.ContainsSample(ID(n, 4))) << n;
        UInt32 flags = 0;
        g.TakeOut(ID(n, 4), flags);   // another batch: not this member
        EXPECT_TRUE(g.ContainsSample(ID(n))) << n;
        g.TakeOut(ID(n), flags);
        EXPECT_FALSE(g.ContainsSample(ID(n))) << n;
    }
    EXPECT_EQ(g.GetCount(), 0);
    // Two identities with one sample number: the second keeps membership
    // when the first leaves.
    g.Add(ID(9));
    // Both members share the byte for number 9. Taking one out must not clear it while the other
    // is in the list, or the one that stays would no longer be found.
    g.Add(ID(9, 2));
    EXPECT_EQ(g.GetCount(), 2);
    UInt32 flags = 0;
    g.TakeOut(ID(9), flags);
    EXPECT_TRUE(g.ContainsSample(ID(9, 2)));
    EXPECT_FALSE(g.ContainsSample(ID(9)));
}

TEST_F(GroupMembership, SamplesJoinByCriteriaOnlyWhenLive)
{
    FSample* a = NewSample("A", {{"SITE", "Boston"}});
    FSample* b = NewSample("B", {{"SITE", "Paris"}});
    FGroup* g = NewGroup("Boston");
    SetCriteria(*g->GetAttributes(), {Criterion(kConnectorAnd, kCriterionEquals, "SITE", "boston")});
    // The sample matches the criterion, yet a group that is not live takes nobody in by itself.
    // The return value tells whether the sample joined, so it is also false for a member that is
    // already in.
    EXPECT_FALSE(g->AddSampleByCriteria(a));   // not live
    g->GetAttributes()->live = 1;
    EXPECT_FALSE(g->AddSampleByCriteria(b));
    EXPECT_TRUE(g->AddSampleByCriteria(a));
    EXPECT_FALSE(g->AddSampleByCriteria(a));   // already a member
    EXPECT_TRUE(g->ContainsSample(a));
    EXPECT_FALSE(g->ContainsSample(b));

    // A sample that stops matching leaves; the all-samples group keeps all.
    a->GetFCSHeader()->SetKeywordValue(SString("SITE"), SString("Paris"));
    // Members are tested again against the current rules, so it is the new SITE value that puts
    // this sample out.
    g->RemoveNonMatchingSamples();
    EXPECT_FALSE(g->ContainsSample(a));
    // The return value tells whether the sample was removed. The all-samples group answers false
    // and keeps its member.
    EXPECT_FALSE(w.GetGroupMgr()->AllSamplesGroup()->RemoveSampleIfNonMatching(a));
    EXPECT_TRUE(w.GetGroupMgr()->AllSamplesGroup()->ContainsSample(a));
}

TEST_F(GroupMembership, NewCriteriaGatherMatchingSamplesOnceLiveOrNot)
{
    FSample* a = NewSample("A", {{"SITE", "Boston"}});
    FSample* b = NewSample("B", {{"SITE", "Paris"}});
    FGroup* g = NewGroup("G");
    GroupAttributes edited;
    // The defaults are filled in first, so the criterion set below is the one rule that differs
    // from a fresh group.
    FGroup::InitAttributes(edited);
    SetCriteria(edited, {Criterion(kConnectorAnd, kCriterionEquals, "SITE", "Paris")});
    edited.live = 0;
    // The modified mark is cleared just before the copy, so finding it set afterwards proves that
    // CopyAttributes set it.
    w.SetModified(false);
    // Taking over new rules gathers the matching samples of the workspace straight away, even with
    // live at 0. The live setting governs later arrivals, not this one pass.
    g->CopyAttributes(&edited);
    EXPECT_FALSE(g->ContainsSample(a));
    EXPECT_TRUE(g->ContainsSample(b));
    EXPECT_FALSE(g->IsLive());
    EXPECT_TRUE(w.IsModified());
    EXPECT_EQ(FGroup::CompareAttributes(edited, *g->GetAttributes()), 0);
}

TEST_F(GroupMembership, ReferringGroupsTakeNewMembersOfTheirReference)
{
    FSample* a = NewSample("A", {});
    FGroup* ref = NewGroup("Ref");
    FGroup* g = NewGroup("G");
    // The fields are set directly and not through CopyAttributes, so no gathering takes place
    // here. The sample can reach this group just by the Add on the reference below.
    g->GetAttributes()->refGroupName = SString("Ref");
    g->GetAttributes()->live = 1;
    // Adding to a group also offers the sample to live groups that name it as their reference, so
    // the sample joins the second group without a call on it.
    ref->Add(a->GetSampleID());
    EXPECT_TRUE(g->ContainsSample(a));
    // Leaving the reference does not take it out of the referring group.
    UInt32 flags = 0;
    ref->TakeOut(a->GetSampleID(), flags);
    EXPECT_TRUE(g->ContainsSample(a));
}

TEST_F(GroupMembership, PositionsFollowTheSamplesPane)
{
    FSample* a = NewSample("A", {});
    FSample* b = NewSample("B", {});
    FSample* c = NewSample("C", {});
    FGroup* g = NewGroup("G");
    // The samples join in the opposite order to the pane, so joining order and pane order give
    // different positions.
    g->Add(c->GetSampleID());
    g->Add(a->GetSampleID());
    EXPECT_EQ(g->GetIndexOf(a), 1);   // pane order, not joining order
    EXPECT_EQ(g->GetIndexOf(c->GetSampleID()), 2);
    // Positions of members count from 1, and -1 stands for a sample that is not in the group.
    EXPECT_EQ(g->GetIndexOf(b->GetSampleID()), -1);
    EXPECT_EQ(g->GetNthSample(SString("2")), c);
    EXPECT_EQ(g->GetNthSample(SString("0")), a);   // raised to 1
    // A number beyond the two members gives a null pointer, so callers must test the result. Too
    // low a number is raised, but too high a one is not lowered.
    EXPECT_EQ(g->GetNthSample(SString("3")), nullptr);
    SString nameA;
    a->HasAttribute(SString("Sample"), nameA);
    // The overload that takes a text answers 0 for the sample that the overload taking a sample
    // places at 1. The two results must not be mixed.
    EXPECT_EQ(g->GetIndexOf(nameA), 0);
    // The cached list follows membership changes.
    g->Add(b->GetSampleID());
    EXPECT_EQ(g->GetSampleList()->GetCount(), 3u);
    // The new member stands between the two others in the pane, so the last one moves from 2 to 3.
    // A list kept from before the Add would still give 2.
    EXPECT_EQ(g->GetIndexOf(c), 3);
}

TEST_F(GroupMembership, RemovingFromAllSamplesAsksOnceAndCancelStops)
{
    FSample* a = NewSample("A", {});
    FSample* b = NewSample("B", {});
    FGroup* all = w.GetGroupMgr()->AllSamplesGroup();
    ASSERT_NE(all, nullptr);
    ASSERT_EQ(all->GetID(), 0u);
    // The answer is queued before the call: the question about removing from the workspace will be
    // answered with cancel.
    TheAnalysisNodeQuestionsDouble().confirms.Push(false);
    UInt32 flags = 0;
    all->TakeOut(a->GetSampleID(), flags);
    // The flags go in and come back. They remember that the user was asked and said no, so passing
    // the same variable on to further removals can spare a second question and stop them.
    EXPECT_EQ(flags, UInt32(kDeleteQuestionAsked | kDeleteCancelled));
    EXPECT_TRUE(all->ContainsSample(a));
    EXPECT_EQ(TheAnalysisNodeQuestionsDouble().confirmed, std::vector<SInt16>{1});

    // Asked already: no question, the sample leaves the workspace.
    flags = kDeleteQuestionAsked;
    all->TakeOut(b->GetSampleID(), flags);
    EXPECT_FALSE(all->ContainsSample(b));
    // The count of questions is still the one from the cancelled removal.
    EXPECT_EQ(TheAnalysisNodeQuestionsDouble().confirmed.size(), 1u);
    // Leaving the all-samples group is more than losing a membership: the node of the sample is
    // marked as deleted too.
    EXPECT_TRUE(b->GetNode()->WasDeleted());
}

TEST(GroupStatics, StyleValuesAndFavorites)
{
    // Value 1 is plain and has no bits. From 2 to 8 the result is 1 shifted left by value - 2, so
    // 5 gives 1 << 3 = 8. Values outside 1 to 8 give 0, the same as plain.
    const std::pair<SInt16, UInt8> styles[] = {{1, 0}, {2, 1}, {3, 2}, {4, 4}, {5, 8},
                                               {6, 16}, {7, 32}, {8, 64}, {0, 0}, {9, 0}};
    for (auto [value, bits] : styles) EXPECT_EQ(FGroup::StyleValueToStyle(value), bits) << value;

    // The favourites are static and outlive a test, so other tests may have added names. That is
    // why the checks below use a minimum count and relative positions, not an exact list.
    FGroup::AddToGlobalAttributeFavorites(SString("ZED"));
    FGroup::AddToGlobalAttributeFavorites(SString("ALPHA"));
    FGroup::AddToGlobalAttributeFavorites(SString("ZED"));
    const SStringArray& favorites = FGroup::GetGlobalAttributeFavorites();
    ASSERT_GE(favorites.GetCount(), 2);
    EXPECT_EQ(favorites.MembershipCount(SString("ZED")), 1);
    // ZED was added first but must stand after ALPHA, so the list is kept in order of name and not
    // of arrival. The cast is needed because FindIndexOf is not a const method.
    EXPECT_LT(const_cast<SStringArray&>(favorites).FindIndexOf(SString("ALPHA")),
              const_cast<SStringArray&>(favorites).FindIndexOf(SString("ZED")));
}

TEST(GroupStatics, CompareAttributesLooksAtTheRulesOnly)
{
    GroupAttributes a, b;
    FGroup::InitAttributes(a);
    FGroup::InitAttributes(b);
    EXPECT_EQ(FGroup::CompareAttributes(a, b), 0);
    b.live = 1;
    b.synchronized = 1;
    b.refGroupName = SString("X");   // compared only with the only flag
    EXPECT_EQ(FGroup::CompareAttributes(a, b), 0);
    // Now the only flag itself differs, and from here on the reference name counts as well.
    b.refGroupOnly = 1;
    EXPECT_NE(FGroup::CompareAttributes(a, b), 0);
    // The defaults are restored before the next change, so each inequality below has a single
    // cause.
    FGroup::InitAttributes(b);
    b.criteriaFormula = SString("1");
    EXPECT_NE(FGroup::CompareAttributes(a, b), 0);
    FGroup::InitAttributes(b);
    b.matchPanels.InsertItemAt(0, SString("CD3"));
    EXPECT_NE(FGroup::CompareAttributes(a, b), 0);
}

// ---- saved forms ----

using GroupForms = GroupFixture;

TEST_F(GroupForms, XMLFormPinnedAndReadBack)
{
    FGroup g(4, nullptr);
    g.Add(ID(2));
    g.Add(ID(12000, 3));
    g.SetStyle(3);
    g.SetColor(RGBColor{65535, 0, 0});
    GroupAttributes& a = *g.GetAttributes();
    a.live = 1;
    a.synchronized = 0;
    a.stainMismatch = 1;
    a.matchPanels.InsertItemAt(0, SString("CD3,\tCD4"));
    a.criteriaFormula = SString("<Keyword TUBE> > 1");
    a.refGroupName = SString("Ref");
    a.refGroupOnly = 1;
    SetCriteria(a, {Criterion(kConnectorAnd, kCriterionGreater, "TUBE", "9"),
                    Criterion(kConnectorAndNot, kCriterionContains, "*AnyKeyword*", "x<y")});
    std::unique_ptr<SXMLElement> element(g.StreamToXML());
    // A batch number is written just for the member that has one, so sample 2 has no batchID. The
    // style and colour are written by name. Characters with a meaning in XML are escaped, in the
    // formula as well as in connector and comparator names such as "& Not".
    EXPECT_EQ(XMLText(element.get()),
              "<Group groupID=\"4\" TextStyle=\"Italic\" foreground=\"Red\" live=\"1\" synchronized=\"0\" stainMisMatch=\"1\">\r"
              " <CloneGateList>\r  <StringArray />\r </CloneGateList>\r"
              " <SampleRefs>\r  <SampleRef sampleID=\"2\" />\r  <SampleRef sampleID=\"12000\" batchID=\"3\" />\r </SampleRefs>\r"
              " <MatchPanel>CD3,\tCD4</MatchPanel>\r"
              " <CriteriaFormula>&lt;Keyword TUBE&gt; &gt; 1</CriteriaFormula>\r"
              " <Criteria refGroupName=\"Ref\" refGroupFunction=\"only\">\r"
              "  <Criterion keyword=\"TUBE\" value=\"9\" connector=\"And\" function=\"Is &gt; than\" />\r"
              "  <Criterion keyword=\"*AnyKeyword*\" value=\"x&lt;y\" connector=\"&amp; Not\" function=\"Contains\" />\r"
              " </Criteria>\r"
              "</Group>\r");

    FGroup read(nullptr);
    std::unique_ptr<SXMLElement> parsed(new SXMLElement);
    SString text;
    element->StreamTo(text);
    // The element is written to text and parsed again, so the escaping and the separators take
    // part in the round trip. Reading the tree directly would skip them.
    ASSERT_TRUE(parsed->StreamFrom(text));
    ASSERT_TRUE(read.StreamFromXML(parsed.get()));
    EXPECT_EQ(read.GetID(), 4u);
    EXPECT_EQ(read.GetStyle(), 3);
    EXPECT_EQ(read.GetColor().red, 65535);
    EXPECT_EQ(read.GetCount(), 2);
    EXPECT_TRUE(read.ContainsSample(ID(12000, 3)));
    // This needs its own check, because CompareAttributes ignores the live setting.
    EXPECT_EQ(read.GetAttributes()->live, 1);
    EXPECT_EQ(FGroup::CompareAttributes(*read.GetAttributes(), a), 0);
}

TEST_F(GroupForms, AllSamplesWritesNoRulesAndReadsNoMembers)
{
    // ID 0 marks the all-samples group. Its form has no live, synchronized or mismatch attributes
    // and no criteria part, but it still lists its members.
    FGroup all(0, nullptr);
    all.Add(ID(1));
    std::unique_ptr<SXMLElement> element(all.StreamToXML());
    EXPECT_EQ(XMLText(element.get()),
              "<Group groupID=\"0\" TextStyle=\"Plain\" foreground=\"Black\">\r"
              " <CloneGateList>\r  <StringArray />\r </CloneGateList>\r"
              " <SampleRefs>\r  <SampleRef sampleID=\"1\" />\r </SampleRefs>\r"
              "</Group>\r");
    FGroup read(nullptr);
    ASSERT_TRUE(read.StreamFromXML(element.get()));
    EXPECT_EQ(read.GetID(), 0u);
    EXPECT_EQ(read.GetCount(), 0);   // filled from the sample manager
}

TEST_F(GroupForms, ReadingCriteriaVariants)
{
    // The columns are the return value, the only flag, the number of criteria and the number of
    // notices. An attribute also="1" sets the only flag. The unknown function "both" gives one
    // notice, a false result and no criteria, although a valid criterion follows it. An element
    // without Criteria also gives false, but without a notice.
    struct Case {
        const char* xml;
        bool result;
        UInt8 only;
        SInt16 criteria;
        size_t notices;
    } cases[] = {
        {"<Group groupID=\"3\">\r<Criteria refGroupName=\"R\" refGroupFunction=\"only\" />\r</Group>\r", true, 1, 0, 0},
        {"<Group groupID=\"3\">\r<Criteria refGroupName=\"R\" refGroupFunction=\"also\" />\r</Group>\r", true, 0, 0, 0},
        {"<Group groupID=\"3\">\r<Criteria also=\"1\" />\r</Group>\r", true, 1, 0, 0},
        {"<Group groupID=\"3\">\r<Criteria refGroupFunction=\"both\"><Criterion keyword=\"A\" "
         "value=\"1\" connector=\"And\" function=\"Equals\" /></Criteria>\r</Group>\r",
         false, 0, 0, 1},
        {"<Group groupID=\"3\" />\r", false, 0, 0, 0},
        {"<Group groupID=\"3\">\r<Criteria><Criterion keyword=\"A\" value=\"1\" connector=\"Or\" "
         "function=\"Lacks\" /><Criterion keyword=\"B\" value=\"2\" connector=\"&amp; Not\" "
         "function=\"Is &lt; or = to\" /></Criteria>\r</Group>\r",
         true, 0, 2, 0},
    };
    for (const Case& c : cases) {
        // The double keeps its notices between rows, so they are cleared to make the count belong
        // to this row.
        TheNotificationDouble().notices.clear();
        std::unique_ptr<SXMLElement> element(new SXMLElement);
        SString text(c.xml);
        ASSERT_TRUE(element->StreamFrom(text)) << c.xml;
        FGroup g(nullptr);
        EXPECT_EQ(g.StreamFromXML(element.get()), c.result) << c.xml;
        EXPECT_EQ(g.GetAttributes()->refGroupOnly, c.only) << c.xml;
        EXPECT_EQ(g.GetAttributes()->nCriteria, c.criteria) << c.xml;
        EXPECT_EQ(TheNotificationDouble().notices.size(), c.notices) << c.xml;
    }
}

TEST_F(GroupForms, GroupsWithoutIDsAreNumberedPerDocument)
{
    // Each call reads into a new group without a workspace, so the numbering can be carried on
    // between calls by static state alone.
    auto read = [](const char* xml) {
        std::unique_ptr<SXMLElement> element(new SXMLElement);
        SString text(xml);
        EXPECT_TRUE(element->StreamFrom(text));
        auto g = std::make_unique<FGroup>(nullptr);
        g->StreamFromXML(element.get());
        return g->GetID();
    };
    // Groups read by earlier tests may have advanced the shared counter. Without the reset the
    // expected numbers would depend on test order, and a new document must start again from 0.
    FGroup::ResetDefaultGroupIDs();
    EXPECT_EQ(read("<Group />\r"), 0u);
    EXPECT_EQ(read("<Group>\r<Criteria />\r</Group>\r"), 1u);
    EXPECT_EQ(read("<Group groupID=\"7\">\r<Criteria />\r</Group>\r"), 7u);
    // The explicit 7 moved the counter on, so the next free number is 8 and not 2.
    EXPECT_EQ(read("<Group>\r<Criteria />\r</Group>\r"), 8u);   // never one already read
    FGroup::ResetDefaultGroupIDs();
    EXPECT_EQ(read("<Group />\r"), 0u);
}

TEST_F(GroupForms, CriteriaStreamPinnedAndReadByVersion)
{
    FGroup g(4, nullptr);
    GroupAttributes& a = *g.GetAttributes();
    a.live = 1;
    a.matchPanels.InsertItemAt(0, SString("P"));
    a.criteriaFormula = SString("F");
    a.refGroupName = SString("R");
    a.refGroupOnly = 1;
    a.synchronized = 1;
    a.stainMismatch = 0;
    SetCriteria(a, {Criterion(kConnectorOr, kCriterionLacks, "K", "V")});
    CommonHandleStream out;
    out.SetVersion(125);
    g.WriteCriteria(out);
    // Counts take two bytes and text lengths four, high byte first. The literals are split because
    // a hex escape takes in as many hex digits as follow: "\x01F" would be the one byte 0x1F and
    // not 1 followed by F.
    static const char pinned[] = "\x01" "\x00\x01" "\x00\x01"   // live, panels, criteria
                                 "\x00\x00\x00\x01" "\x00\x00\x00\x01" "P"   // the panel list
                                 "\x00\x02" "\x00\x08"                        // Or, Lacks
                                 "\x00\x00\x00\x01" "K" "\x00\x00\x00\x01" "V"
                                 "\x00\x00\x00\x01" "F" "\x00\x00\x00\x01" "R"
                                 "\x01\x01\x00";                              // only, synchronized, mismatch
    // The length is given explicitly because the bytes contain zeros, at which a C string would
    // end. The 1 taken off is the terminating zero that the compiler adds.
    EXPECT_EQ(StreamString(out), std::string(pinned, sizeof pinned - 1));

    CommonHandleStream in;
    in.SetVersion(125);
    const std::string bytes = StreamString(out);
    in.WriteBlock(bytes.data(), static_cast<SInt32>(bytes.size()));
    // Writing leaves the marker at the end, so it must go back to the start before reading.
    in.SetMarker(0, streamFrom_Start);
    FGroup r(nullptr);
    r.ReadCriteria(in);
    EXPECT_EQ(FGroup::CompareAttributes(*r.GetAttributes(), a), 0);
    EXPECT_EQ(r.GetAttributes()->live, 1);
    EXPECT_EQ(r.GetAttributes()->synchronized, 1);
    EXPECT_EQ(r.GetAttributes()->stainMismatch, 0);
    // The reader must use up exactly what was written. Any data after the criteria in a larger
    // stream would otherwise be read from the wrong place.
    EXPECT_EQ(in.GetMarker(), in.GetLength());
}

TEST_F(GroupForms, OlderCriteriaStreamsByVersion)
{
    // These older streams store a text as one length byte followed by its characters, where
    // version 125 uses four length bytes.
    auto p = [](const char* t) { return std::string(1, char(std::strlen(t))) + t; };
    // Live is 1, then one panel and one criterion. The explicit length of 5 keeps the zero bytes
    // in the string.
    const std::string head = std::string("\x01\x00\x01\x00\x01", 5);
    const std::string criterion = std::string("\x00\x01\x00\x07", 4) + p("K") + p("V");
    // The text "dropped" is read past and kept nowhere. Version 80 then has the reference name,
    // the only flag and synchronized. Version 60 ends after the only flag, so synchronized is 0.
    // Version 20 has none of these, so the name is empty and both flags are 0. The mismatch
    // setting is in none of the three streams and comes out as 1.
    struct Case {
        SInt32 version;
        std::string bytes;
        const char* ref;
        UInt8 only, synchronized, mismatch;
    } cases[] = {
        {80, head + p("P") + criterion + p("dropped") + p("R") + "\x01" + "\x01", "R", 1, 1, 1},
        {60, head + p("P") + criterion + p("dropped") + p("R") + "\x01", "R", 1, 0, 1},
        {20, head + p("P") + criterion + p("dropped"), "", 0, 0, 1},
    };
    for (const Case& c : cases) {
        CommonHandleStream in;
        in.SetVersion(c.version);
        in.WriteBlock(c.bytes.data(), static_cast<SInt32>(c.bytes.size()));
        in.SetMarker(0, streamFrom_Start);
        FGroup g(nullptr);
        g.ReadCriteria(in);
        const GroupAttributes& a = *g.GetAttributes();
        EXPECT_EQ(in.GetMarker(), in.GetLength()) << c.version;
        ASSERT_EQ(a.matchPanels.GetCount(), 1) << c.version;
        EXPECT_EQ(Str(*a.matchPanels[0]), "P");
        ASSERT_EQ(a.nCriteria, 1);
        EXPECT_EQ(a.criteria[0].comparator, kCriterionContains);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(a.criteria[0].value + 1), a.criteria[0].value[0]), "V");
        EXPECT_EQ(Str(a.refGroupName), c.ref) << c.version;
        EXPECT_EQ(a.refGroupOnly, c.only) << c.version;
        EXPECT_EQ(a.synchronized, c.synchronized) << c.version;
        EXPECT_EQ(a.stainMismatch, c.mismatch) << c.version;
    }
    // A count the dialog cannot hold is bad data, not a later failed check.
    CommonHandleStream bad;
    bad.SetVersion(125);
    // Live is 1, there are no panels, and the criteria count is 0x15, which is 21.
    const std::string bytes("\x01\x00\x00\x00\x15", 5);
    bad.WriteBlock(bytes.data(), 5);
    bad.SetMarker(0, streamFrom_Start);
    FGroup g(nullptr);
    EXPECT_THROW(g.ReadCriteria(bad), LException);
}

TEST_F(GroupForms, EveryStyleValueSurvivesTheXMLForm)
{
    for (SInt16 style = 1; style <= 8; ++style) {
        FGroup g(4, nullptr);
        g.SetStyle(style);
        std::unique_ptr<SXMLElement> element(g.StreamToXML());
        FGroup read(nullptr);
        read.StreamFromXML(element.get());
        EXPECT_EQ(read.GetStyle(), style);
    }
    std::unique_ptr<SXMLElement> element(new SXMLElement);
    SString text("<Group groupID=\"4\" TextStyle=\"Sparkle\" />\r");
    ASSERT_TRUE(element->StreamFrom(text));
    FGroup read(nullptr);
    // A style other than plain is set first, so the 1 expected below shows that an unknown style
    // name resets the style and does not just leave it alone.
    read.SetStyle(5);
    read.StreamFromXML(element.get());
    EXPECT_EQ(read.GetStyle(), 1);
}

TEST_F(GroupMembership, MatchingSamplesForBatchIteration)
{
    FSample* a = NewSample("A", {{"SITE", "Boston"}});
    FSample* b = NewSample("B", {{"SITE", "Paris"}});
    FSample* c = NewSample("C", {{"SITE", "Boston"}});
    FGroup* g = NewGroup("G");
    // The joining order C, A, B differs from the pane order A, B, C, so the expected texts show
    // which of the two a result follows.
    for (FSample* s : {c, a, b}) g->Add(s->GetSampleID());
    auto names = [](const TSArray<FSample*>& samples) {
        std::string out;
        for (SInt32 i = 0; i < samples.GetCount(); ++i) out += Str(samples[i]->GetInfo().name);
        return out;
    };
    SStringAVTable none, boston, nth;
    boston.AddItem(SString("SITE"), SString("Boston"));
    nth.AddItem(SString(kText_IterateByNth), SString("2"));
    struct Case {
        const char* what;
        const char* path;
        SStringAVTable* iteration;
        SStringAVTable* keywords;
        SInt32 max;
        const char* expected;
    } cases[] = {
        {"all members in member order", "", &none, &none, 0, "CAB"},
        {"keyword rows must match exactly", "", &none, &boston, 0, "CA"},
        {"iteration rows too", "", &boston, &none, 0, "CA"},
        {"at most max", "", &none, &boston, 1, "C"},
        {"the n-th in pane order", "", &nth, &none, 0, "B"},
        {"a population nobody has", "Lymph", &none, &none, 0, ""},
    };
    for (const Case& x : cases) {
        TSArray<FSample*> out;
        // The result array starts with an entry in it. If it were not emptied first, the names
        // would show an extra A.
        out.InsertItem(0, a);   // emptied first
        SStringAVTable reagents;
        // Sample names are one letter long, so the length of the expected text is also the
        // expected count.
        EXPECT_EQ(g->GetMatchingSamples(SString(x.path), *x.iteration, *x.keywords, reagents, out, x.max),
                  static_cast<SInt32>(std::strlen(x.expected))) << x.what;
        EXPECT_EQ(names(out), x.expected) << x.what;
    }

    // From a model sample: its values of the listed keywords; a listed
    // parameter the model lacks gives nothing.
    SStringArray keywords, parameters;
    keywords.InsertItemAt(0, SString("SITE"));
    TSArray<FSample*> out;
    // The model's SITE is Paris, and of the three members it alone has that value.
    EXPECT_EQ(g->GetMatchingSamples(SString(), none, keywords, parameters, false, b, out, 0), 1);
    EXPECT_EQ(names(out), "B");
    // Without a model one sample comes back, although two members share its SITE value. The listed
    // keywords are not used for matching then.
    EXPECT_EQ(g->GetMatchingSamples(SString(), none, keywords, parameters, false, nullptr, out, 0), 1);
    EXPECT_EQ(names(out), "A");   // the first in pane order
    parameters.InsertItemAt(0, SString("FL1"));
    EXPECT_EQ(g->GetMatchingSamples(SString(), none, keywords, parameters, false, b, out, 0), 0);
}

TEST_F(GroupMembership, KeywordChoosersListFavoritesThenTheWorkspacesKeywords)
{
    NewSample("A", {{"TUBE", "1"}, {"$BYTEORD", "1,2"}});
    FGroup::AddToGlobalAttributeFavorites(SString("TUBE"));
    SStringArray all;
    FGroup::GetAllAttributeNames(&w, all, true, true);
    const SInt32 separator = all.FindIndexOf(SString("-"));
    // The separator must not come first, as at least the favourite added above stands before it.
    ASSERT_GT(separator, 0);
    EXPECT_LT(all.FindIndexOf(SString("TUBE")), separator);
    // FindIndexOf gives the first occurrence, so the check above finds the favourite. The count of
    // 2 shows that the second entry, the workspace's own keyword, is not dropped as a duplicate.
    EXPECT_EQ(all.MembershipCount(SString("TUBE")), 2);   // a favourite and a keyword
    EXPECT_GT(all.FindIndexOf(SString("$BYTEORD")), separator);

    SStringArray plain;
    FGroup::GetAllAttributeNames(&w, plain, true, false);
    EXPECT_EQ(plain.FindIndexOf(SString("-")), -1);
    // Without favourites the list is what follows the separator: with 10 entries and the separator
    // at index 3, 10 - 3 - 1 = 6 would remain.
    EXPECT_EQ(plain.GetCount(), all.GetCount() - separator - 1);
    SStringArray interesting;
    FGroup::GetAllAttributeNames(&w, interesting, false, false);
    EXPECT_GE(interesting.FindIndexOf(SString("TUBE")), 0);
    // With the third argument false, keywords such as $BYTEORD are left out, while TUBE stays in
    // the list.
    EXPECT_EQ(interesting.FindIndexOf(SString("$BYTEORD")), -1);
}
