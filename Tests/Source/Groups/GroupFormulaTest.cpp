// Keyword criteria written as a criteria formula: the text written (the
// formula language's comparison bytes, quoting of values that are not
// numbers, doubled ">" in keyword names, dropped any-keyword criteria with
// their connectors) and, on samples with real keyword values, that the
// formula takes in exactly the samples the criteria take in.
#include "Source/Analysis/Groups/FGroupFormula.h"

#include "Tests/Source/Groups/GroupTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using group_test::GroupFixture;

// Four samples whose keyword values the criteria are tried on. CD4 and CD8 hold numbers; Tube
// holds text, including a quote in s1 and a backslash in s4, the two characters that need
// escaping.
class GroupFormulaTest : public GroupFixture {
protected:
    void SetUp() override
    {
        GroupFixture::SetUp();
        samples = {
            NewSample("s1", {{"CD4", "5"}, {"CD8", "12"}, {"Tube", "Ctrl \"A\""}}),
            NewSample("s2", {{"CD4", "5"}, {"CD8", "3"}, {"Tube", "Stim"}}),
            NewSample("s3", {{"CD4", "7"}, {"CD8", "20"}, {"Tube", "Ctrl B"}}),
            NewSample("s4", {{"CD4", "12"}, {"CD8", "9"}, {"Tube", "x\\y"}}),
        };
    }
    // Returns the formula written for the criteria, or "<cancelled:...>" around the untouched
    // output when the conversion reports false. `agree` is the answer to the question about
    // dropping criteria, and `asked`, if given, is raised by one each time that question comes.
    std::string Convert(const std::vector<ValCriteria>& criteria, bool agree = true, int* asked = nullptr)
    {
        GroupAttributes rules;
        SetCriteria(rules, criteria);
        // The output starts with four bytes of text because the conversion appends to it. On
        // success those four are cut off again, so a conversion that overwrote them would spoil
        // every expected text, and no criteria leave an empty one.
        SString out("kept");
        const bool done = ConvertCriteriaToFormula(rules, w.GetKeywordList(), out, [&] {
            if (asked != nullptr) ++*asked;
            return agree;
        });
        if (!done) return "<cancelled:" + std::string(out.Data(), size_t(out.Length())) + ">";
        return std::string(out.Data() + 4, size_t(out.Length() - 4));
    }
    std::vector<FSample*> samples;
};

constexpr UInt8 kAnd = kConnectorAnd, kOr = kConnectorOr, kAndNot = kConnectorAndNot;

TEST_F(GroupFormulaTest, WritesTheFormulaLanguagesTerms)
{
    struct Case {
        const char* what;
        std::vector<ValCriteria> criteria;
        std::string expected;
    };
    // The expected texts hold single bytes for three comparisons: \xAD for not equal, \xB3 for
    // greater or equal, \xB2 for less or equal. The space after each also ends the hex escape;
    // without it a digit that follows would be read as part of the escape. Quoting depends on the
    // keyword as well as the value: 5 stands bare for CD4, while 1 is quoted for A>B, a keyword
    // none of the samples has.
    const Case cases[] = {
        {"numeric values stand bare",
         {Criterion(kAnd, kCriterionEquals, "CD4", "5"), Criterion(kOr, kCriterionGreater, "CD8", "10")},
         "(<Keyword CD4> = 5) | (<Keyword CD8> > 10)"},
        {"text values are quoted with escapes",
         {Criterion(kAnd, kCriterionEquals, "Tube", "Ctrl \"A\"")},
         "(<Keyword Tube> = \"Ctrl \\\"A\\\"\")"},
        {"a backslash is escaped", {Criterion(kAnd, kCriterionNotEquals, "Tube", "x\\y")},
         "(<Keyword Tube> \xAD \"x\\\\y\")"},
        {"a numeric keyword with a text value is quoted", {Criterion(kAnd, kCriterionEquals, "CD4", "abc")},
         "(<Keyword CD4> = \"abc\")"},
        {"comparison bytes and And Not",
         {Criterion(kAnd, kCriterionGreaterOrEqual, "CD4", "5"), Criterion(kAndNot, kCriterionLessOrEqual, "CD8", "9"),
          Criterion(kAnd, kCriterionLess, "CD8", "15")},
         "(<Keyword CD4> \xB3 5) & !(<Keyword CD8> \xB2 9) & (<Keyword CD8> < 15)"},
        {"contains and lacks",
         {Criterion(kAnd, kCriterionContains, "Tube", "Ctrl"), Criterion(kOr, kCriterionLacks, "Tube", "t")},
         "(Find(<Keyword Tube>,\"Ctrl\") > 0) | (Find(<Keyword Tube>,\"t\") = 0)"},
        {"a > in a keyword name is doubled", {Criterion(kAnd, kCriterionEquals, "A>B", "1")},
         "(<Keyword A>>B> = \"1\")"},
        {"a dropped first criterion leaves the next without connector",
         {Criterion(kAnd, kCriterionEquals, kMatchAnyKeywordAttribute, "Ctrl"),
          Criterion(kOr, kCriterionLess, "CD8", "10")},
         "(<Keyword CD8> < 10)"},
        {"a dropped middle criterion takes its connector",
         {Criterion(kAnd, kCriterionEquals, "CD4", "5"), Criterion(kOr, kCriterionEquals, kMatchAnyKeywordAttribute, "x"),
          Criterion(kAndNot, kCriterionLessOrEqual, "CD8", "9")},
         "(<Keyword CD4> = 5) & !(<Keyword CD8> \xB2 9)"},
        {"no criteria", {}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Convert(c.criteria), c.expected) << c.what;
}

TEST_F(GroupFormulaTest, DroppingAnyKeywordCriteriaIsAskedOnceAndRefusalChangesNothing)
{
    // Any-keyword criteria stand on both sides of the CD4 one, so a question per dropped criterion
    // would be counted as two.
    const std::vector<ValCriteria> two = {Criterion(kAnd, kCriterionEquals, kMatchAnyKeywordAttribute, "a"),
                                          Criterion(kAnd, kCriterionEquals, "CD4", "5"),
                                          Criterion(kOr, kCriterionEquals, kMatchAnyKeywordAttribute, "b")};
    int asked = 0;
    // The criterion that remains has lost its neighbours and so carries no connector at either
    // end.
    EXPECT_EQ(Convert(two, true, &asked), "(<Keyword CD4> = 5)");
    EXPECT_EQ(asked, 1);
    // Convert only adds to the counter, so it must go back to 0 before the second run.
    asked = 0;
    EXPECT_EQ(Convert(two, false, &asked), "<cancelled:kept>");
    EXPECT_EQ(asked, 1);
}

TEST_F(GroupFormulaTest, TheFormulaTakesInTheSamplesTheCriteriaTakeIn)
{
    // The mixed rule shows why the order of folding matters. For s2 (CD4 5, CD8 3, Tube Stim),
    // left to right gives (true or false) and false, which is false; binding And first would give
    // true or (false and false), which is true. In the last rule s4 plays that part: (false and
    // false) or true takes it in, while false and (false or true) would not.
    const std::vector<std::vector<ValCriteria>> rules = {
        {Criterion(kAnd, kCriterionEquals, "CD4", "5"), Criterion(kOr, kCriterionGreater, "CD8", "10")},
        {Criterion(kAnd, kCriterionNotEquals, "CD4", "5")},
        {Criterion(kAnd, kCriterionGreaterOrEqual, "CD8", "9"), Criterion(kAndNot, kCriterionContains, "Tube", "Ctrl")},
        {Criterion(kAnd, kCriterionLessOrEqual, "CD8", "9")},
        {Criterion(kAnd, kCriterionEquals, "Tube", "Ctrl \"A\"")},
        {Criterion(kAnd, kCriterionEquals, "Tube", "x\\y")},
        {Criterion(kAnd, kCriterionLacks, "Tube", "Ctrl")},
        // Three criteria with mixed connectors fold left to right.
        {Criterion(kAnd, kCriterionEquals, "CD4", "5"), Criterion(kOr, kCriterionGreater, "CD8", "10"),
         Criterion(kAnd, kCriterionContains, "Tube", "Ctrl")},
        {Criterion(kAnd, kCriterionLess, "CD4", "6"), Criterion(kAnd, kCriterionLess, "CD8", "5"),
         Criterion(kOr, kCriterionGreater, "CD4", "10")},
    };
    FGroup* group = NewGroup("G");
    for (size_t r = 0; r < rules.size(); ++r) {
        const std::string formula = Convert(rules[r]);
        // The formula is first computed without a sample, just to see whether it yields an error
        // text. A formula that failed to parse could otherwise agree with the criteria by chance
        // on samples that do not match.
        SString error;
        (void)FGroup::ComputeCriterionFormula(SString(formula.c_str()), nullptr, &error);
        EXPECT_TRUE(error.IsEmpty()) << formula << ": " << std::string(error.Data(), size_t(error.Length()));
        GroupAttributes* a = group->GetAttributes();
        SetCriteria(*a, rules[r]);
        // The same group serves all the rules, so its criteria are replaced each time and its
        // stored formula is emptied, leaving the criteria alone to decide in
        // SampleMatchesCriteria.
        a->criteriaFormula.Clear();
        for (FSample* s : samples) {
            const bool byCriteria = group->SampleMatchesCriteria(s, false);
            const bool byFormula = FGroup::ComputeCriterionFormula(SString(formula.c_str()), s, nullptr);
            // The two results are compared with each other and not with a fixed list, so a new
            // rule needs no worked-out matches, but a mistake shared by both ways would not show
            // here.
            EXPECT_EQ(byFormula, byCriteria) << "rule " << r << " " << formula << " on " << std::string(s->GetInfo().name.Data(), size_t(s->GetInfo().name.Length()));
        }
    }
}

}  // namespace
