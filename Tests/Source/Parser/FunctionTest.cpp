// Numeric, statistical, text and control functions.
#include "Tests/Source/Parser/FormulaTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// An expected NAN stands for a result that must be NaN.
struct NumberCase {
    const char* formula;
    double expected;
};

struct TextCase {
    const char* formula;
    const char* expected;
};

// With whileBuilding set, BuildFormula itself must fail with the code. Otherwise the formula must
// build and raise the code only when evaluated.
struct ErrorCase {
    const char* formula;
    int code;
    bool whileBuilding;
};

// The tolerance is 1e-12 for expected values up to 1 in size and grows with them above that, so
// 1000 allows 1e-9.
void ExpectNumbers(const std::vector<NumberCase>& cases)
{
    for (const auto& c : cases) {
        FormulaOutcome r = RunFormula(c.formula);
        EXPECT_EQ(r.error, 0) << c.formula;
        EXPECT_FALSE(r.isString) << c.formula;
        // NaN needs its own branch, since a comparison with NaN fails even when both sides are
        // NaN.
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(r.value)) << c.formula;
        else
            EXPECT_NEAR(r.value, c.expected, 1e-12 * std::max(1.0, std::fabs(c.expected)))
                << c.formula;
    }
}

// RunFormula leaves the text empty when it returns with an error. The checks of error and isString
// therefore matter for cases that expect "", which could otherwise pass by failing.
void ExpectTexts(const std::vector<TextCase>& cases)
{
    for (const auto& c : cases) {
        FormulaOutcome r = RunFormula(c.formula);
        EXPECT_EQ(r.error, 0) << c.formula;
        EXPECT_TRUE(r.isString) << c.formula;
        EXPECT_EQ(r.text, c.expected) << c.formula;
    }
}

void ExpectErrors(const std::vector<ErrorCase>& cases)
{
    for (const auto& c : cases) {
        auto b = BuildFormula(c.formula);
        if (c.whileBuilding) {
            EXPECT_TRUE(b->failed) << c.formula;
            EXPECT_EQ(b->error.errorType, c.code) << c.formula;
            continue;
        }
        // A failed assertion leaves this helper at once, so the remaining cases of the table are
        // not run.
        ASSERT_FALSE(b->failed) << c.formula << " failed with " << int(b->error.errorType);
        // RunFormula builds the formula afresh, so its variables have no values set by a caller.
        // An unset x counts as 0 here, which is why LN(x) raises code 4.
        EXPECT_EQ(RunFormula(c.formula).error, c.code) << c.formula;
    }
}

const double kPi = 3.14159265358979323846;

}   // namespace

// Function names match in any case and may be followed by a blank. A quoted text is read as a
// number as far as it goes, so "-2x" counts as -2. LOG has base 10, LN is the natural logarithm.
TEST(FormulaFunctions, Numeric)
{
    ExpectNumbers({
        {"SIN(0)", 0},           {"COS(0)", 1},          {"TAN(0)", 0},          {"ASIN(1)", kPi / 2},
        {"ACOS(1)", 0},          {"ATAN(1)", kPi / 4},   {"SINH(0)", 0},         {"COSH(0)", 1},
        {"TANH(0)", 0},          {"EXP(1)", std::exp(1.0)}, {"LN(EXP(2))", 2},   {"LOG(1000)", 3},
        {"ABS(-2.5)", 2.5},      {"SQRT(16)", 4},        {"NEG(3)", -3},         {"sin((0))", 0},
        {"Sqrt (9)", 3},         {"SIN(\"0.5\")", std::sin(0.5)}, {"ABS(\"-2x\")", 2},
        {"ASIN(-1)", -kPi / 2},  {"ACOS(-1)", kPi},      {"SQRT(0)", 0},         {"TANH(1)", std::tanh(1.0)},
        {"-SQRT(4)", -2},        {"2*-ABS(-3)", -6},
    });
}

// An empty place counts as a 0 among the arguments: AVG(1,,3) is (1+0+3)/3. A text that is no
// number is also 0, so AVG("a",2) is 1. SD divides by n-1: the eight values from 2 to 9 have mean
// 5 and squared deviations summing to 32, hence the root of 32/7. CV is SD over the mean, here
// 1/2. A NaN argument is passed over by MAX but carried through by MIN when it comes first.
TEST(FormulaFunctions, Statistics)
{
    ExpectNumbers({
        {"AVG(1,2,3)", 2},               {"AVG()", NAN},              {"AVG(1,,3)", 4.0 / 3},
        {"AVG(\"4\",2)", 3},             {"AVG(\"a\",2)", 1},         {"SD(1,2,3)", 1},
        {"SD(2,4,4,4,5,5,7,9)", std::sqrt(32.0 / 7)},                 {"CV(1,2,3)", 0.5},
        {"SD(1,1)", 0},                  {"MAX(1,5,3)", 5},           {"MIN(2,-1)", -1},
        {"MAX()", 0},                    {"MIN()", 0},                {"MAX(1,)", 1},
        {"MAX(AVG(),1)", 1},             {"MIN(AVG(),1)", NAN},       {"x:2;MAX(x,5)+1", 6},
        {"MAX((1,5))", 5},               {"MIN(3,(1+1)*2,7)", 3},
    });
}

// Among texts a number takes part as an empty text, so it loses in MAX and wins in MIN:
// MIN("abc",5) is "".
TEST(FormulaFunctions, TextMinAndMax)
{
    ExpectTexts({
        {"MAX(\"b\",\"a\")", "b"}, {"MIN(\"b\",\"a\")", "a"}, {"MAX(\"abc\",5)", "abc"},
        {"MIN(\"abc\",5)", ""},    {"MAX(\"a\",\"a\",\"A\")", "a"},
    });
}

// Positions count from 1 and fractions are cut, so 2.9 means 2. A length of -1 reaches to the end
// in SUB and DEL, while SUB gives "" for -2. WORD clamps its index: 0 gives the first word and 9
// the last. A negative count in TRUN drops characters from the end, so -2 turns "abcdef" into
// "abcd".
TEST(FormulaFunctions, TextResults)
{
    // REPL respects case and goes through the text once from the left without rescanning:
    // replacing "aa" by "b" in "aaa" gives "ba". REP1 replaces just the first match and ignores
    // case, so searching "aAaA" for "A" changes its first letter.
    ExpectTexts({
        {"SUB(\"abcdef\",2,3)", "bcd"},         {"SUB(\"abcdef\",0,3)", ""},
        {"SUB(\"abcdef\",7,3)", ""},            {"SUB(\"abcdef\",2,-1)", "bcdef"},
        {"SUB(\"abcdef\",2,10)", "bcdef"},      {"SUB(\"abcdef\",2,0)", ""},
        {"SUB(\"abcdef\",2,-2)", ""},           {"SUB(\"abcdef\",2.9,2.9)", "bc"},
        {"CHAR(2.5)", "2.5"},                   {"CHAR(-3)", "-3"},
        {"WORD(\"one two three\",2,\" \")", "two"}, {"WORD(\"one two three\",0,\" \")", "one"},
        {"WORD(\"one two three\",9,\" \")", "three"}, {"WORD(\"a,b;c\",3,\",;\")", "c"},
        {"WORD(\"\",1,\" \")", ""},
        {"REPL(\"aAaA\",\"a\",\"x\")", "xAxA"}, {"REPL(\"aaa\",\"aa\",\"b\")", "ba"},
        {"REPL(\"abc\",\"\",\"x\")", "abc"},    {"REPL(\"abc\",\"b\",\"\")", "ac"},
        {"REP1(\"aAaA\",\"A\",\"x\")", "xAaA"}, {"REP1(\"abc\",\"z\",\"x\")", "abc"},
        {"REP1(\"abc\",\"\",\"x\")", "abc"},    {"REP1(\"abC\",\"c\",\"xy\")", "abxy"},
        {"DEL(\"abcdef\",2,2)", "adef"},        {"DEL(\"abcdef\",2,-1)", "a"},
        {"DEL(\"abcdef\",0,2)", "abcdef"},      {"DEL(\"abcdef\",7,2)", "abcdef"},
        {"DEL(\"abcdef\",2,0)", "abcdef"},      {"DEL(\"abcdef\",5,10)", "abcd"},
        {"INS(\"abc\",\"X\",2)", "aXbc"},       {"INS(\"abc\",\"X\",4)", "abcX"},
        {"INS(\"abc\",\"X\",9)", "abcX"},       {"INS(\"abc\",\"X\",0)", "abc"},
        {"INS(\"abc\",\"\",2)", "abc"},         {"INS(\"abc\",\"X\",1)", "Xabc"},
        {"UPPR(\"aBc1\")", "ABC1"},             {"LOWR(\"aBc1\")", "abc1"},
        {"TRUN(\"abcdef\",3)", "abc"},          {"TRUN(\"abcdef\",-2)", "abcd"},
        {"TRUN(\"abcdef\",10)", "abcdef"},      {"TRUN(\"abcdef\",-9)", ""},
        {"TRUN(\"abcdef\",0)", ""},             {"SUB(\"123\",1,2)+1", "12"},
        {"UPPR(SUB(\"abc\",2,1))", "B"},        {"SUB(\"a\\\"b\",2,1)", "\""},
    });
    // Text functions give 0 beside their text; a concatenation the marker.
    EXPECT_EQ(RunFormula("SUB(\"abc\",1,1)").value, 0.0);
    EXPECT_EQ(RunFormula("SUB(\"123\",1,2)+1").value, kUnsetOperandValue);
}

// FIND and CONT ignore case, STRT and END respect it. FIND counts its result from the start of the
// text even when the search begins later: looking for "c" in "abcabc" from 4 gives 6. An empty
// search text gives 0 in FIND and CONT, but 1 in STRT and END.
TEST(FormulaFunctions, TextFunctionsGivingNumbers)
{
    ExpectNumbers({
        {"FIND(\"Hello\",\"L\")", 3},        {"FIND(\"abcabc\",\"c\",4)", 6},
        {"FIND(\"abc\",\"x\")", 0},          {"FIND(\"abc\",\"\")", 0},
        {"FIND(\"ab\",\"abc\")", 0},         {"FIND(\"abc\",\"c\",0)", 3},
        {"FIND(\"abc\",\"a\",2)", 0},        {"FIND(\"abc\",\"c\",9)", 0},
        {"CONT(\"Hello\",\"ELL\")", 1},      {"CONT(\"Hello\",\"\")", 0},
        {"CONT(\"Hello\",\"x\")", 0},        {"STRT(\"Hello\",\"he\")", 0},
        {"STRT(\"Hello\",\"He\")", 1},       {"STRT(\"Hello\",\"\")", 1},
        {"STRT(\"He\",\"Hello\")", 0},       {"END(\"Hello\",\"lo\")", 1},
        {"END(\"Hello\",\"LO\")", 0},        {"END(\"Hello\",\"\")", 1},
        {"LEN(\"abc\")", 3},                 {"LEN(\"\")", 0},
        {"LEN(\"(a)\")", 3},                 {"NUM(\"12abc\")", 12},
        {"NUM(\"abc\")", 0},                 {"NUM(\" -2.5e1\")", -25},
        {"LEN(UPPR(\"ab\"))", 2},            {"NUM(CHAR(7))+1", 8},
        {"x:\"ab\";LEN(\"a\"+\"b\")", 2},
        {"CONT(\"x\\\\\",\"\\\\\")", 1},   {"LEN(\"a\\\\\")", 2},
        {"FIND(\"a,b\",\",\")", 2},
    });
}

// Range errors of constant arguments appear while building, because constant parts are evaluated
// there, while the same call with a variable builds. SUB(x,1,2) is refused while building, whereas
// LEN(x) fails only on evaluation. In MAX("a,1) the open quote takes in the closing parenthesis,
// so the error is 15, not 18.
TEST(FormulaFunctions, Errors)
{
    ExpectErrors({
        {"LN(0)", 4, true},         {"LOG(-1)", 3, true},        {"SQRT(-1)", 2, true},
        {"ASIN(2)", 6, true},       {"ACOS(-2)", 7, true},       {"ASIN(AVG())", 6, true},
        {"SD(5)", 10, true},        {"CV()", 10, true},          {"NORM(0)", 10, true},
        {"NORM(0,1,2)", 10, true},  {"IF(1,2)", 10, true},       {"FOR(1,2,3,4)", 10, true},
        {"VAR(x)", 10, true},       {"VAR(3,4)", 11, true},      {"VAR(,4)", 11, true},
        {"LEN(5)", 9, true},        {"UPPR(1)", 9, true},        {"NUM(2)", 9, true},
        {"SUB(x,1,2)", 9, true},    {"TRUN(\"abc\",\"2\")", 9, true},
        {"FIND(\"a\")", 10, true},  {"FIND(\"a\",\"b\",1,2)", 10, true},
        {"SUB(\"a\",1)", 10, true}, {"WORD(\"a\",1,2)", 9, true}, {"REPL(\"a\",1,\"b\")", 9, true},
        {"INS(\"a\",1,1)", 9, true}, {"STRT(1,\"a\")", 9, true}, {"CONT(\"a\")", 10, true},
        {"MAX(1,(2)", 15, true},    {"MAX(\"a,1)", 15, true},    {"SIN()", 12, true},
        {"MAX(1,())", 12, true},    {"FOO(1)", 16, true},
        {"LN(x)", 4, false},        {"LOG(x)", 3, false},        {"SQRT(x-1)", 2, false},
        {"ASIN(x+2)", 6, false},    {"ACOS(x-2)", 7, false},     {"LEN(x)", 9, false},
        {"UPPR(x)", 9, false},
    });
}

TEST(FormulaFunctions, ErrorsOnEvaluationWithVariables)
{
    // With x = 0 the range errors above arise during evaluation.
    for (const char* formula : {"LN(x)", "LOG(x)", "SQRT(x-1)", "ASIN(x+2)", "ACOS(x-2)", "LEN(x)"}) {
        auto b = BuildFormula(formula);
        ASSERT_FALSE(b->failed) << formula;
        // Index 0 is x, the only variable in each formula. Setting it by hand shows that an
        // assigned 0 fails just as an unset variable does.
        b->interpreter->SetVariableValue(0.0, 0);
        SString text;
        bool isString = false;
        EXPECT_THROW(b->interpreter->Evaluate(text, isString), ParseErrorMsg) << formula;
    }
}

// IF evaluates both branches whatever the condition, so IF(1,x:5,x:7);x gives 7. A NaN or a plain
// quoted text is false, but a concatenation is true because of its nonzero marker value. FOR runs
// start, test, body, step, and finally its result: summing i while i<3 adds 0, 1 and 2, which is
// 3. It stops after 1000 passes unless MaxLoops sets another limit; 0 keeps the 1000 and -1 allows
// none.
TEST(FormulaFunctions, Control)
{
    ExpectNumbers({
        {"IF(1,2,3)", 2},                              {"IF(0,2,3)", 3},
        {"IF(AVG(),2,3)", 3},                          {"IF(\"a\",2,3)", 3},
        {"IF(\"a\"+\"b\",2,3)", 2},                    {"IF(-1,2,3)", 2},
        {"IF(1,x:5,x:7);x", 7},                        {"s:0;FOR(i:0,i<3,i:i+1,s:s+i,s)", 3},
        {"s:0;FOR(i:0,i<0,i:i+1,s:s+i,s)", 0},         {"FOR(i:0,1,i:i+1,0,i)", 1000},
        {"MaxLoops:10;FOR(i:0,1,i:i+1,0,i)", 10},      {"MaxLoops:-1;FOR(i:0,1,i:i+1,0,i)", 0},
        {"MaxLoops:0;FOR(i:0,1,i:i+1,0,i)", 1000},     {"FOR(i:0,i<4,i:i+1,,i)", 4},
        {"f:1;FOR(i:1,i<=5,i:i+1,f:f*i,f)", 120},      {"VAR(x,3);x*2", 6},
        {"VAR(x,3)", 0},                               {"FOR(,0,,,7)", 7},
        {"x:1;IF(x>0,IF(x>2,3,2),1)", 2},
    });
    ExpectTexts({
        {"IF(1,\"a\",\"b\")", "a"}, {"IF(0,\"a\",\"b\")+\"c\"", "bc"},
    });
    // VAR stores a quoted number as a text (":" would store the number).
    FormulaOutcome v = RunFormula("VAR(x,\"12\");x");
    auto b = BuildFormula("VAR(x,\"12\")");
    ASSERT_FALSE(b->failed);
    SString text;
    bool isString = false;
    b->interpreter->Evaluate(text, isString);
    EXPECT_TRUE(b->interpreter->VariableIsString(0));
    // The table is asked directly, because the kind under which a value is stored belongs to the
    // variable and not to the formula's result.
    b->interpreter->GetVariableStringValue(0, text);
    EXPECT_EQ(std::string(text.Data(), text.Length()), "12");
    auto a = BuildFormula("x:\"12\"");
    a->interpreter->Evaluate(text, isString);
    EXPECT_FALSE(a->interpreter->VariableIsString(0));
    EXPECT_DOUBLE_EQ(a->interpreter->GetVariableValue(0), 12.0);
    EXPECT_EQ(v.text, "12");
}
