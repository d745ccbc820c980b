// The formula language and the simple language share their operator codes,
// the context rules of signs and prefix operators, and the priorities' shape:
// formulas on which the two agree, and the errors both raise at the same
// places.
#include "Source/Data/Parser/SimpleParser.h"

#include "Tests/Source/Parser/FormulaTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace twin_languages {

// Runs formulas through both interpreters and holds each result against one expected value or
// position from a table. The two sides report errors differently: the simple interpreter throws
// ParseErrorMsg, which RunSimpleFormula catches and stores, while the formula language leaves its
// error in the object that BuildFormula returns, from where FormulaError copies it. The first test
// compares values and the second compares error codes and places.
struct SimpleOutcome {
    bool failed = false;
    ParseErrorMsg error;
    double value = 0;
};

// Construction and evaluation share one try block, so the outcome does not tell which of them
// raised the error.
SimpleOutcome RunSimpleFormula(const std::string& formula)
{
    SimpleOutcome out;
    try {
        SString text(formula.data(), static_cast<SInt32>(formula.size()));
        SimpleFunctionInterpreter interpreter(text);
        out.value = interpreter.Evaluate();
    } catch (const ParseErrorMsg& e) {
        out.failed = true;
        out.error = e;
    }
    return out;
}

// Returns a copy, because the built formula is released when this function ends.
ParseErrorMsg FormulaError(const std::string& formula)
{
    auto built = BuildFormula(formula);
    return built->error;
}

}  // namespace twin_languages

TEST(TwinLanguages, SignsPrefixesAndOperatorCodesGiveTheSameValues)
{
    using namespace twin_languages;
    struct Case {
        const char* formula;
        double value;
    };
    // The minus in "2e-1<=1" belongs to the number, so the comparison is 0.2 <= 1, whereas in
    // "1-.5e1" it subtracts 5 from 1 and gives -4.
    const Case cases[] = {
        {"1+2*3", 7},       {"8-2-1", 5},        {"2^3^2", 64},      {"7/2", 3.5},       {"-7%3", -1},
        {"-3^2", 9},        {"2^-1", 0.5},       {"2*-3", -6},       {"+5", 5},          {"--3", 3},
        {"- -3", 3},        {"!0", 1},           {"!5", 0},          {"!!1", 1},         {"1.5e-3*2", 0.003},
        {"2E+2", 200},      {"(1.5e+1)", 15},    {"2*1e-5", 2e-5},   {"1<2", 1},         {"2>1", 1},
        {"1<=1", 1},        {"1>=2", 0},         {"1<>2", 1},        {"1=1", 1},         {"1\xAD" "2", 1},
        {"1\xB2" "1", 1},   {"1\xB3" "2", 0},    {"0|3", 1},         {"2&3", 1},         {"(1+2)*(3+4)", 21},
        {"SQRT(9)+1", 4},   {"MAX(1,5,3)", 5},   {"IF(0,2,3)", 3},   {"ABS(-3)*-1", -3}, {"NEG(2)^2", 4},
        {"1+2e-3", 1.002},  {"3*(2e+1)", 60},    {"1 - 2e-3", 0.998}, {"2e-1<=1", 1},    {"3<>3", 0},
        {"2>=1", 1},        {"1-.5e1", -4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        const FormulaOutcome formula = RunFormula(c.formula);
        ASSERT_EQ(formula.error, 0);
        EXPECT_DOUBLE_EQ(formula.value, c.value);
        const SimpleOutcome simple = RunSimpleFormula(c.formula);
        // The cast makes the code print as a number; a one-byte type would be streamed as a
        // character.
        ASSERT_FALSE(simple.failed) << int(simple.error.errorType);
        EXPECT_DOUBLE_EQ(simple.value, c.value);
    }
}

TEST(TwinLanguages, MisplacedOperatorsFailAtTheSamePlace)
{
    using namespace twin_languages;
    // Each language has its own code for a mistake, but there is only one start and end, which
    // both must report.
    struct Case {
        const char* formula;
        UInt8 formulaCode;
        UInt8 simpleCode;
        SInt16 start;
        SInt16 end;
    };
    // In "1< =2" the blank keeps "<" and "=" from joining into one operator, so the "=" at
    // position 3 stands where an operand is expected.
    const Case cases[] = {
        {"*3", kParseBadSyntax, kSimpleBadSyntax, 0, 0},
        {"2+*3", kParseBadSyntax, kSimpleBadSyntax, 2, 2},
        {"2*(/3)", kParseBadSyntax, kSimpleBadSyntax, 3, 3},
        {"1< =2", kParseBadSyntax, kSimpleBadSyntax, 3, 3},
        {"(1+2", kParseUnbalancedParentheses, kSimpleUnbalancedParentheses, 0, 0},
        {"1+2)", kParseUnbalancedParentheses, kSimpleUnbalancedParentheses, 3, 3},
        {"1 2", kParseMissingOperator, kSimpleMissingOperator, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        const ParseErrorMsg formula = FormulaError(c.formula);
        EXPECT_EQ(formula.errorType, c.formulaCode);
        EXPECT_EQ(formula.start, c.start);
        EXPECT_EQ(formula.end, c.end);
        const SimpleOutcome simple = RunSimpleFormula(c.formula);
        ASSERT_TRUE(simple.failed);
        EXPECT_EQ(simple.error.errorType, c.simpleCode);
        EXPECT_EQ(simple.error.start, c.start);
        EXPECT_EQ(simple.error.end, c.end);
    }
}
