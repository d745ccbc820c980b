/*
 * Checks the FCS keyword tables and the functions that classify a keyword by its text. Apart from
 * the first and last tests, each one walks a local table of keywords and expected answers, so a
 * new case is one more row. The checks are EXPECTs that print the keyword, so one failing row does
 * not hide the rows after it. The tests share no state and can run in any order.
 */
#include "Source/Data/FCSAndRelated/FCSKeywords.h"

#include "SClass/Strings/SString.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(FCSKeywordsTest, TablesEndWithAnEmptyString)
{
    EXPECT_STREQ(FCSKeywords[0], "$ZEROTH");
    EXPECT_STREQ(FCSKeywords[41], "$SPILLOVER");
    // The count leaves out the closing empty string, so each array holds one element more than its
    // count.
    EXPECT_STREQ(FCSKeywords[kFCSKeywordCount], "");
    EXPECT_STREQ(ExtraKeywords[6], "SAMPLE ID");
    EXPECT_STREQ(ExtraKeywords[kExtraKeywordCount], "");
}

TEST(FCSKeywordsTest, Lookups)
{
    struct Case {
        const char* keyword;
        // The expected index in the table, where 0 also means not found. "$ZEROTH" fills slot 0,
        // so finding it and missing it look the same.
        SInt16 standard;
        SInt16 extra;
    };
    const Case cases[] = {
        {"$btim", 17, 0},      {"$P1N", 0, 0},          {"$NEXTDATA", 5, 0},
        {"$DATATYPE", 1, 0},   {"spill", 40, 0},        {"$SPILLOVER", 41, 0},
        {"$ZEROTH", 0, 0},     {"$TOTAL", 0, 0},        {"", 0, 0},
        {"#title", 0, 1},      {"Sample ID", 0, 6},     {"ZEROTH", 0, 0},
        {"$BEGINDATA", 30, 0}, {"$TIMESTEP", 34, 0},
        // the longest name, one past it, and mixed case
        {"$beginAnalysis", 32, 0}, {"$BEGINANALYSISX", 0, 0}, {"#SmPiD", 0, 5},
        {"$BTIM ", 0, 0},
    };
    // Both lookups run on every row, which also shows that a keyword of one table is not found in
    // the other. Case is ignored but length counts: "$btim" gives 17, "$BTIM " with its trailing
    // space gives 0.
    for (const Case& c : cases) {
        EXPECT_EQ(FCSKeywordLookup(SString(c.keyword)), c.standard) << c.keyword;
        EXPECT_EQ(ExtraKeywordLookup(SString(c.keyword)), c.extra) << c.keyword;
    }
}

TEST(FCSKeywordsTest, EditableByUsers)
{
    struct Case {
        const char* keyword;
        bool editable;
        bool caution;
    };
    const Case cases[] = {
        {"", false, false},          {"$P3R", false, false},     {"$P3B", false, false},
        {"$P3N", true, true},        {"$P3E", true, true},       {"$p3g", true, true},
        {"$P3S", true, false},       {"$TOT", false, false},     {"$par", false, false},
        {"$BEGINDATA", true, false}, {"$DATE", true, false},     {"$COM", true, false},
        {"$FIL", true, true},        {"$GATING", true, true},    {"$VALMAXCHARS", true, true},
        {"$G1E", true, true},        {"$R2I", true, true},       {"bd$WELL ID", true, true},
        {"WELL ID", true, false},    {"$PK", true, false},       {"$ENCRYPT", false, false},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected answer, so the check passes only if the call
        // writes the flag, also for keywords that are not editable.
        bool caution = !c.caution;
        EXPECT_EQ(KeywordIsEditableByUsers(SString(c.keyword), &caution), c.editable) << c.keyword;
        EXPECT_EQ(caution, c.caution) << c.keyword;
        // The caution flag is optional: null must give the same answer.
        EXPECT_EQ(KeywordIsEditableByUsers(SString(c.keyword), nullptr), c.editable) << c.keyword;
    }
}

TEST(FCSKeywordsTest, ParameterKeywords)
{
    struct Case {
        const char* keyword;
        // The parameter's number, or 0 when the keyword is not of the form $P, number, suffix.
        // "$P12N" gives 12, "$P12" gives 0 for want of a suffix, and "$P0S" gives 0 too.
        SInt32 n;
    };
    const Case cases[] = {
        {"$PAR", 0},  {"$p7v", 7},   {"$P12N", 12}, {"$PX", 0},   {"$P12", 0},
        {"$P", 0},    {"P1N", 0},    {"$P0S", 0},   {"$PK", 0},   {"$P3DISPLAY", 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsParameterKeyword(SString(c.keyword)), c.n) << c.keyword;
}

TEST(FCSKeywordsTest, InterestingToUsers)
{
    struct Case {
        const char* keyword;
        // The expected answers with the second argument true and then false; among these rows only
        // "$P1N" changes with it.
        bool withNames;
        bool withoutNames;
    };
    const Case cases[] = {
        {"", false, false},          {"$P1S", true, true},        {"$P1V", true, true},
        {"$P1N", true, false},       {"$P1R", false, false},      {"$P1B", false, false},
        {"$TOT", true, true},        {"$COM", true, true},        {"$BYTEORD", false, false},
        {"$ENDTEXT", false, false},  {"$BEGINSTEXT", false, false}, {"$G1E", false, false},
        {"BD$WELL", false, false},   {"P1DISPLAY", false, false}, {"LASER2ASF", false, false},
        {"LASER-1", false, false},   {"LASERX", true, true},      {"QY_CXPCorrection", false, false},
        {"guid", false, false},      {"Well", true, true},        {"P", true, true},
        {"$PAR", true, true},        {"SPILL", true, true},       {"$TIMESTEP", true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeywordInterestingToUsers(SString(c.keyword), true), c.withNames) << c.keyword;
        EXPECT_EQ(KeywordInterestingToUsers(SString(c.keyword), false), c.withoutNames) << c.keyword;
    }
}

TEST(FCSKeywordsTest, MoreInterestingToUsers)
{
    for (const char* dull : {"SPILL", "apply compensation", "AUTOBS", "GUID", "Creator", "CYTNUM",
                             "EXPORT TIME", "EXPORT USER NAME", "FSC ASF", "THRESHOLD",
                             "WINDOW EXTENSION"})
        EXPECT_FALSE(KeywordMoreInterestingToUsers(SString(dull))) << dull;
    // Whole names are compared, so "THRESHOLDS" passes although "THRESHOLD" is dull. The empty
    // keyword passes here, while KeywordInterestingToUsers turns it down.
    for (const char* other : {"Well", "THRESHOLDS", "$TOT", ""})
        EXPECT_TRUE(KeywordMoreInterestingToUsers(SString(other))) << other;
}
