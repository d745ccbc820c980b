// The simple formula language of Boolean gates: values, priorities, functions
// and error codes; the compiled code against the tree's own evaluation; block
// evaluation; one interpreter per thread.
#include "Source/Data/Parser/SimpleParser.h"

#include "Source/Data/Parser/NormRand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// Checks SimpleFunctionInterpreter through tables of formulas and through tests that drive it by
// hand. Build makes an interpreter from text, and RunSimple adds the variable values, evaluates
// twice and turns a thrown ParseErrorMsg into an Outcome that the value tables read. The
// interpreter holds its variable values between calls, so a test sets them first, by number in
// order of first appearance, and evaluates afterwards. Later tests compare the tree's results with
// those of the compiled code, of whole columns and of eight threads, with SameNumber deciding
// equality. The NORM test also depends on the thread's random generator and on a waiting spare
// value, so it resets both before each comparison.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The constructor parses the formula and also works out its constant parts, so "3+" and "1/0" both
// throw ParseErrorMsg from here. Callers that expect an error must have this call inside their try
// block.
std::unique_ptr<SimpleFunctionInterpreter> Build(const std::string& formula)
{
    SString text(formula.data(), static_cast<SInt32>(formula.size()));
    return std::make_unique<SimpleFunctionInterpreter>(text);
}

// error means something only when failed is true. value should be read only when failed is false,
// since an error raised while building leaves it at 0.
struct Outcome {
    bool failed = false;
    ParseErrorMsg error;
    double value = 0;
};

// Builds, sets the variables in order of first appearance, evaluates with the
// compiled code and checks that the tree's own evaluation agrees.
Outcome RunSimple(const std::string& formula, std::vector<double> values = {})
{
    Outcome out;
    try {
        auto interpreter = Build(formula);
        // The position in values is the variable's number. One value too many is refused by
        // SetVariableValue and fails the test.
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_TRUE(interpreter->SetVariableValue(values[i], static_cast<SInt32>(i))) << formula;
        out.value = interpreter->Evaluate();
        double tree = interpreter->EvaluateTree();
        // A value that is not a number compares unequal even to itself, so EXPECT_EQ would reject
        // two matching results here.
        if (std::isnan(out.value))
            EXPECT_TRUE(std::isnan(tree)) << formula;
        else
            EXPECT_EQ(out.value, tree) << formula;
    } catch (const ParseErrorMsg& e) {
        out.failed = true;
        out.error = e;
    }
    return out;
}

struct ValueCase {
    const char* formula;
    double expected;
};

// Operators of one priority group from the left: 2^3^2 is 8^2 = 64. A sign binds tighter than the
// power, so -2^2 is (-2)^2 = 4. The modulus cuts both sides to whole numbers: 7.9%3.2 is 7%3 = 1.
// SD divides by the count less one: 2,4,4,4,5,5,7,9 has mean 5 and squared deviations summing to
// 32, giving sqrt(32/7). Literals such as "1\xAD" "2" are split because a hex escape would
// otherwise take the following digit as part of itself.
const ValueCase kConstantCases[] = {
    // arithmetic and associativity
    {"1+2*3", 7}, {"8-2-1", 5}, {"2^3^2", 64}, {"7/2", 3.5}, {"(1+2)*(3+4)", 21},
    {"((1+2))*2", 6}, {"(1)+(2)", 3}, {"=1+1", 2}, {" 4 ", 4}, {"1.5e-3*2", 0.003},
    {"2E+2", 200}, {"2*1e-5", 2e-5}, {"(1.5e+1)", 15},
    // signs and prefix operators
    {"-2^2", 4}, {"-3^2", 9}, {"2^-1", 0.5}, {"2*-3", -6}, {"+5", 5}, {"--3", 3},
    {"- -3", 3}, {"!!1", 1}, {"!0", 1}, {"!5", 0}, {"-!0", -1}, {"!0*5", 5},
    {"!0^2", 1},
    // modulus and power
    {"-7%3", -1}, {"7%-3", 1}, {"7.9%3.2", 1}, {"-2147483648%-1", 0},
    {"-8^(1/3)", 1}, {"0^0", 0}, {"0^-1", 0}, {"4^0.5", 2},
    // comparisons, with the one-byte forms
    {"1<2", 1}, {"2<1", 0}, {"2>1", 1}, {"1<=1", 1}, {"2<=1", 0}, {"1>=2", 0}, {"2>=2", 1},
    {"1=1", 1}, {"1=2", 0}, {"1<>1", 0}, {"1<>2", 1},
    {"1\xAD" "2", 1}, {"1\xB2" "1", 1}, {"2\xB2" "1", 0}, {"2\xB3" "1", 1}, {"1\xB3" "2", 0},
    // priorities: "=" loosest, then comparisons, then "&" and "|", then sums
    {"1<2=1", 1}, {"0=0&0", 1}, {"1|0<1", 0}, {"2+1&1", 1}, {"1&0+1", 1}, {"2*3&0", 0},
    {"1=1&2=2", 0}, {"0|0", 0}, {"0|3", 1}, {"2&3", 1},
    // functions
    {"SIN(0)", 0}, {"COS(0)", 1}, {"TAN(0)", 0}, {"ASIN(1)", std::asin(1.0)},
    {"ACOS(1)", 0}, {"ATAN(1)", std::atan(1.0)}, {"SINH(0)", 0}, {"COSH(0)", 1},
    {"TANH(1)", 0.7615941559557649}, {"EXP(1)", std::exp(1.0)}, {"LN(1)", 0}, {"LOG(100)", 2},
    {"ABS(-3)", 3}, {"SQRT(9)", 3}, {"NEG(2)", -2}, {"sin((0))", 0}, {"sqrt(4)+1", 3},
    {"Sqrt (16)", 4},
    {"IF(1,2,3)", 2}, {"IF(0,2,3)", 3}, {"IF(2-2,1,1/1)", 1},
    {"MAX()", 0}, {"MIN()", 0}, {"MAX(1,5,3)", 5}, {"MIN(2,-1)", -1}, {"MAX(4)", 4},
    {"MAX(1,)", 1}, {"AVG(1,3)", 2}, {"AVG(1,2,3)", 2},
    {"SD(1,2,3)", 1}, {"CV(1,2,3)", 0.5}, {"SD(2,4,4,4,5,5,7,9)", std::sqrt(32.0 / 7.0)},
};

TEST(SimpleFormula, ConstantFormulasGiveTheirValues)
{
    for (const ValueCase& c : kConstantCases) {
        Outcome out = RunSimple(c.formula);
        // Stops at the first formula that raises, because its value would say nothing.
        ASSERT_FALSE(out.failed) << c.formula << " raised " << int(out.error.errorType);
        // Allows a few units in the last place, which decimal inputs such as 1.5e-3*2 may need.
        EXPECT_DOUBLE_EQ(out.value, c.expected) << c.formula;
    }
    // Kept out of the table because EXPECT_DOUBLE_EQ never accepts a value that is not a number.
    Outcome avg = RunSimple("AVG()");
    EXPECT_TRUE(std::isnan(avg.value));
}

// values[i] belongs to the i-th distinct name in the formula: in "MIN(x,y,7)" x is number 0 and y
// is number 1.
struct VariableCase {
    const char* formula;
    std::vector<double> values;
    double expected;
};

// Some names look like numbers. "1,5+1" is the variable "1,5" plus 1, so the value 2 gives 3, and
// "x1e-5" is the variable "x1e" minus 5, so the value 1 gives -4. CV is SD over the mean: 1 and 3
// have SD sqrt(2) and mean 2.
const VariableCase kVariableCases[] = {
    {"a&b=1", {1, 0}, 0},   {"a=1&b=1", {1, 1}, 1}, {"a=1&b=1", {1, 0}, 0},
    {"!a|b", {0, 0}, 1},    {"!a|b", {1, 0}, 0},    {"a\xAD" "b", {1, 2}, 1},
    {"a\xAD" "b", {2, 2}, 0}, {"a\xB2" "b", {2, 2}, 1}, {"a\xB3" "b", {1, 2}, 0},
    {"(a+b)*(a-b)/2", {5, 3}, 8}, {"x/2", {3}, 1.5}, {"-x^2", {3}, 9},
    {"MAX(x,5)+1", {2}, 6}, {"MIN(x,y,7)", {9, 8}, 7}, {"IF(x>0,x,NEG(x))", {-4}, 4},
    {"SD(x,y)", {1, 3}, std::sqrt(2.0)}, {"CV(x,y)", {1, 3}, std::sqrt(2.0) / 2},
    // a value that is not a number: equal to everything, false for & | ! IF
    {"x=1", {kNaN}, 1}, {"x<>1", {kNaN}, 0}, {"x&1", {kNaN}, 0}, {"x|0", {kNaN}, 0},
    {"!x", {kNaN}, 1}, {"IF(x,2,3)", {kNaN}, 3}, {"x^2", {kNaN}, 0},
    // names: anything without an operator that is not a number
    {"\"G1\"&\"G2\"", {1, 1}, 1}, {"x:1", {7}, 7}, {"x;y", {8}, 8}, {"x1e-5", {1}, -4},
    {"1,5+1", {2}, 3}, {"SIN(1,2)", {0}, 0},
};

TEST(SimpleFormula, VariablesTakeTheirNumbers)
{
    for (const VariableCase& c : kVariableCases) {
        Outcome out = RunSimple(c.formula, c.values);
        ASSERT_FALSE(out.failed) << c.formula << " raised " << int(out.error.errorType);
        EXPECT_DOUBLE_EQ(out.value, c.expected) << c.formula;
    }
}

// start and end are zero-based and both inclusive: "sin(x)y" reports 5 to 6, the closing
// parenthesis and the y. An end one below start marks an empty place, as in "3+", where the
// missing operand would stand at 2 and the pair is 2 and 1.
struct ParserErrorCase {
    const char* formula;
    std::vector<double> values;  // empty: the error is raised while building
    int code;
    int start;
    int end;
};

// The modulus works on whole numbers of 32 bits, so 5%0.5 has a divisor cut to 0 and 3e10%2 has an
// operand out of range; both give code 0. For an unclosed parenthesis the expected position is
// that of the formula's first "(": "1+(2*(3)" gives 2 and "MAX(1)+(" gives 3. A call with a wrong
// number of arguments is reported from its name to its closing parenthesis.
const ParserErrorCase kErrorCases[] = {
    // evaluation errors of constant parts are raised while the tree is built
    {"1/0", {}, 0, 0, 0},        {"1/(2-2)", {}, 0, 0, 0},     {"5%0", {}, 0, 0, 0},
    {"5%0.5", {}, 0, 0, 0},      {"3e10%2", {}, 0, 0, 0},      {"2%-3e10", {}, 0, 0, 0},
    {"SQRT(-1)", {}, 1, 0, 0},   {"LOG(0)", {}, 2, 0, 0},      {"LN(-1)", {}, 3, 0, 0},
    {"ASIN(2)", {}, 5, 0, 0},    {"ACOS(-1.5)", {}, 6, 0, 0},
    // syntax
    {"3+", {}, 7, 2, 1},         {"", {}, 7, 0, -1},           {"   ", {}, 7, 0, 2},
    {"=", {}, 7, 1, 0},          {"()", {}, 7, 0, 1},          {"SIN()", {}, 7, 3, 4},
    {"MAX(1,,2)", {}, 7, 6, 5},  {"-", {}, 7, 1, 0},           {"!", {}, 7, 1, 0},
    {"a b", {}, 8, 1, 1},        {"1  2", {}, 8, 1, 2},        {"(a)(b)", {}, 8, 2, 3},
    {"x!y", {}, 8, 0, 0},        {"2 !y", {}, 8, 0, 1},
    {"*3", {}, 9, 0, 0},         {"a==b", {}, 9, 2, 2},        {"3*/4", {}, 9, 2, 2},
    {"sin(x)y", {}, 9, 5, 6},    {"IF(1,2)", {}, 9, 0, 6},     {"IF(1,2,3,4)", {}, 9, 0, 10},
    {"NORM(0)", {}, 9, 0, 6},    {"SD(5)", {}, 9, 0, 4},       {"CV(1)", {}, 9, 0, 4},
    {"(1", {}, 10, 0, 0},        {"1)", {}, 10, 1, 1},         {"1+(2*(3)", {}, 10, 2, 2},
    {"MAX(1)+(", {}, 10, 3, 3},
    {"foo(1)", {}, 11, 0, 2},    {"2(3)", {}, 11, 0, 0},       {"SINUSOID(1)", {}, 11, 0, 7},
    // errors of the evaluation, positions 0 and 0
    {"x/y", {1, 0}, 0, 0, 0},    {"x/y", {1, kNaN}, 0, 0, 0},  {"x%y", {1, 0.5}, 0, 0, 0},
    {"x%y", {3e9, 2}, 0, 0, 0},  {"x%y", {1, -3e9}, 0, 0, 0},  {"x%y", {kNaN, 2}, 0, 0, 0},
    {"SQRT(x)", {-1}, 1, 0, 0},  {"LOG(x)", {0}, 2, 0, 0},     {"LN(x)", {0}, 3, 0, 0},
    {"ASIN(x)", {1.01}, 5, 0, 0}, {"ACOS(x)", {kNaN}, 6, 0, 0},
    {"IF(x,1,1/x)", {0}, 0, 0, 0},
};

TEST(SimpleFormula, ErrorsCarryTheirCodesAndPositions)
{
    for (const ParserErrorCase& c : kErrorCases) {
        Outcome out;
        // Records whether construction finished, which tells an error of the constructor from one
        // of Evaluate, as both arrive in the same handler.
        bool built = false;
        try {
            auto interpreter = Build(c.formula);
            built = true;
            for (size_t i = 0; i < c.values.size(); ++i)
                interpreter->SetVariableValue(c.values[i], static_cast<SInt32>(i));
            interpreter->Evaluate();
        } catch (const ParseErrorMsg& e) {
            out.failed = true;
            out.error = e;
        }
        ASSERT_TRUE(out.failed) << c.formula;
        // A case without values must fail in the constructor, and a case with values must get past
        // it and fail in Evaluate.
        EXPECT_EQ(built, !c.values.empty()) << c.formula;
        EXPECT_EQ(int(out.error.errorType), c.code) << c.formula;
        EXPECT_EQ(out.error.start, c.start) << c.formula;
        EXPECT_EQ(out.error.end, c.end) << c.formula;
    }
}

// With x = 0 and y = 2 the quotient is 0 and passes, so the error has to come from LN(0). Evaluate
// is not called, so the tree has to find the error by itself.
TEST(SimpleFormula, TreeEvaluationRaisesTheSameErrors)
{
    auto interpreter = Build("x/y+LN(x)");
    // The value comes first and the variable's number second, in this call and in the others like
    // it.
    interpreter->SetVariableValue(0, 0);
    interpreter->SetVariableValue(2, 1);
    try {
        interpreter->EvaluateTree();
        FAIL() << "no error";
    } catch (const ParseErrorMsg& e) {
        EXPECT_EQ(e.errorType, kSimpleLnOfNonPositive);
    }
}

TEST(SimpleFormula, VariableTable)
{
    // The second "a" reuses the first one's entry, while "A" gets its own because names are
    // case-sensitive. That makes three variables, numbered 0 to 2.
    auto interpreter = Build("a&b&a|A");
    EXPECT_EQ(interpreter->GetNumberOfVariables(), 3);
    SString name;
    ASSERT_TRUE(interpreter->GetVariableName(0, name));
    EXPECT_TRUE(name.IsEqual(SString("a")));
    ASSERT_TRUE(interpreter->GetVariableName(1, name));
    EXPECT_TRUE(name.IsEqual(SString("b")));
    ASSERT_TRUE(interpreter->GetVariableName(2, name));
    EXPECT_TRUE(name.IsEqual(SString("A")));
    EXPECT_FALSE(interpreter->GetVariableName(3, name));
    EXPECT_FALSE(interpreter->GetVariableName(-1, name));
    // This offers the value 1 to variable number 3, which does not exist, so it is refused.
    // Reading that number gives 0 and raises nothing.
    EXPECT_FALSE(interpreter->SetVariableValue(1, 3));
    EXPECT_EQ(interpreter->GetVariableValue(3), 0);
    EXPECT_TRUE(interpreter->SetVariableValue(2.5, 1));
    EXPECT_EQ(interpreter->GetVariableValue(1), 2.5);

    auto two = Build("a&b&a");
    EXPECT_EQ(two->GetNumberOfVariables(), 2);
    EXPECT_FALSE(two->GetVariableName(2, name));

    // ":" and ";" are ordinary characters of a name; a double quote too
    for (const char* text : {"x:1", "x;y"}) {
        auto one = Build(text);
        ASSERT_EQ(one->GetNumberOfVariables(), 1) << text;
        one->GetVariableName(0, name);
        EXPECT_TRUE(name.IsEqual(SString(text))) << text;
    }
    auto quoted = Build("\"G1\"");
    quoted->GetVariableName(0, name);
    EXPECT_TRUE(name.IsEqual(SString("\"G1\"")));

    // a constant formula has no variables and no code
    auto constant = Build("2*3");
    // With no variable and no random function the whole formula folds to one number, which
    // Evaluate then returns.
    EXPECT_TRUE(constant->IsConstant());
    EXPECT_EQ(constant->Evaluate(), 6);
}

TEST(SimpleFormula, RandIsNeverFoldedAndStaysInRange)
{
    auto unit = Build("RAND()");
    auto ten = Build("RAND(10)");
    auto bound = Build("RAND(x)");
    // RAND() has no variables, yet it must not count as constant: folding it would make each
    // evaluation return the same number.
    EXPECT_FALSE(unit->IsConstant());
    // A negative argument turns the range round, so the results lie between -2 and 0.
    bound->SetVariableValue(-2, 0);
    bool varied = false;
    double first = unit->Evaluate();
    for (int i = 0; i < 200; ++i) {
        double u = unit->Evaluate();
        double t = ten->Evaluate();
        double b = bound->Evaluate();
        EXPECT_TRUE(u >= 0 && u <= 1);
        EXPECT_TRUE(t >= 0 && t <= 10);
        EXPECT_TRUE(b <= 0 && b >= -2);
        // One result among 200 that differs from the first is enough; single repeats are allowed.
        varied |= u != first;
    }
    EXPECT_TRUE(varied);
}

// NORM on a fresh thread: its own generator and no spare waiting.
TEST(SimpleFormula, NormTakesOnePairForTwoEvaluationsAndScalesTheSpareByTheCurrentArguments)
{
    std::thread worker([] {
        // The test first works out the expected numbers by hand from this seed, then seeds again
        // so that NORM draws the same sequence.
        SeedFormulaRandom(1234);
        double u, v, s;
        // This is the polar method: pairs are drawn until the point (u, v) lies within the unit
        // circle, so the number of draws depends on the seed.
        do {
            u = FormulaRandom() * 9.313225750491594e-10 - 1;
            v = FormulaRandom() * 9.313225750491594e-10 - 1;
            s = u * u + v * v;
        } while (s > 1);
        // One factor turns the pair into two normal values, u * f and v * f. With u = v = 0.5, s
        // is 0.5, f is about 1.665 and both values are about 0.833.
        double f = std::sqrt(-2 * std::log(s) / s);
        // Keeps the number that follows the accepted pair, to show later how many draws NORM has
        // made.
        int next = FormulaRandom();

        SeedFormulaRandom(1234);
        // Without this a spare left from an earlier evaluation would be used first, and no new
        // pair would be drawn.
        ClearSimpleNormSpare();
        auto norm = Build("NORM(m,sd)");
        norm->SetVariableValue(10, 0);
        norm->SetVariableValue(2, 1);
        EXPECT_DOUBLE_EQ(norm->Evaluate(), 10 + 2 * u * f);
        // The arguments change while v * f is waiting. The spare is therefore kept unscaled: had
        // it been scaled when drawn, the next result would be 10 + 2 * v * f.
        norm->SetVariableValue(100, 0);
        norm->SetVariableValue(3, 1);
        EXPECT_DOUBLE_EQ(norm->Evaluate(), 100 + 3 * v * f);
        EXPECT_EQ(FormulaRandom(), next);  // the pair was the only draw

        // the tree's own evaluation follows the same rule
        SeedFormulaRandom(1234);
        ClearSimpleNormSpare();
        norm->SetVariableValue(0, 0);
        norm->SetVariableValue(1, 1);
        EXPECT_DOUBLE_EQ(norm->EvaluateTree(), u * f);
        norm->SetVariableValue(-5, 0);
        EXPECT_DOUBLE_EQ(norm->EvaluateTree(), -5 + v * f);
    });
    // The thread must be joined before its object is destroyed, otherwise the program terminates.
    worker.join();
}

// Inputs with zeros, negatives and values that are not numbers.
std::vector<double> TestColumn(unsigned seed, SInt32 n)
{
    // A fixed seed gives the same column on each run, so a failing event can be found again.
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> dist(-4, 4);
    std::vector<double> v(static_cast<size_t>(n));
    for (SInt32 i = 0; i < n; ++i) {
        // Rounds to quarters, for example 1.37 to 1.25. This makes zeros and equal pairs common,
        // and quarters are exact in float too, so float columns can be compared without a
        // tolerance.
        double x = std::round(dist(gen) * 4) / 4;
        // Rows 13, 110, 207 and so on are not numbers. The rule does not use the seed, so two
        // columns have them in the same rows.
        if (i % 97 == 13)
            x = kNaN;
        v[static_cast<size_t>(i)] = x;
    }
    return v;
}

// Compares exactly, but takes two values that are not numbers as the same.
bool SameNumber(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

// No formula here may raise an error on the test columns, since the tests using the list do not
// catch one. Formulas may have fewer than two variables: in "+b" the name b is variable 0 and so
// takes the values of column a.
const char* const kEventFormulas[] = {
    "(a+b)*(a-b)/2", "a=1&b=1", "!a|b", "a^b", "(a>b)+(a<b)*2+(a<=b)*4+(a>=b)*8",
    "a\xAD" "b", "IF(a,b,-b)", "MAX(a,b,1)-MIN(a,b)", "AVG(a,b)*SD(a,b,1)", "ABS(a)-NEG(b)",
    "SIN(a)+COS(b)+ATAN(a*b)+TANH(a)+EXP(b/4)", "a", "-a", "+b", "3", "a*0+CV(a,b,3)",
    "MAX(a,b,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,-a)-MIN(b,0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16)",
};

// The three ways of evaluating agree event by event: the tree, the compiled
// code per event, and the block evaluation over columns.
TEST(SimpleFormula, CompiledAndBlockEvaluationMatchTheTree)
{
    const SInt32 n = 1000;
    std::vector<double> a = TestColumn(1, n), b = TestColumn(2, n);
    std::vector<float> af(a.begin(), a.end()), bf(b.begin(), b.end());
    for (const char* formula : kEventFormulas) {
        auto interpreter = Build(formula);
        std::vector<double> expected(static_cast<size_t>(n));
        for (SInt32 k = 0; k < n; ++k) {
            // For a formula without this variable the call is refused, and the result is ignored
            // on purpose so that one loop serves the whole list.
            interpreter->SetVariableValue(a[static_cast<size_t>(k)], 0);
            interpreter->SetVariableValue(b[static_cast<size_t>(k)], 1);
            expected[static_cast<size_t>(k)] = interpreter->EvaluateTree();
            ASSERT_TRUE(SameNumber(interpreter->Evaluate(), expected[static_cast<size_t>(k)]))
                << formula << " event " << k;
        }
        // The fill value makes an event that the block evaluation failed to write stand out in the
        // comparison below.
        std::vector<double> results(static_cast<size_t>(n), -99);
        // The position in this array is the variable's number, as for SetVariableValue.
        const double* columns[] = {a.data(), b.data()};
        interpreter->EvaluateEvents(columns, 2, n, results.data());
        const float* floatColumns[] = {af.data(), bf.data()};
        std::vector<double> floatResults(static_cast<size_t>(n), -99);
        interpreter->EvaluateEvents(floatColumns, 2, n, floatResults.data());
        for (SInt32 k = 0; k < n; ++k) {
            ASSERT_TRUE(SameNumber(results[static_cast<size_t>(k)], expected[static_cast<size_t>(k)]))
                << formula << " event " << k;
            ASSERT_TRUE(SameNumber(floatResults[static_cast<size_t>(k)], expected[static_cast<size_t>(k)]))
                << formula << " event " << k;
        }
        // After a block, variable 0 holds the last event's value, just as it does after setting
        // the events one by one. The float column gives the same number because quarters convert
        // exactly.
        if (interpreter->GetNumberOfVariables() > 0) {
            EXPECT_TRUE(SameNumber(interpreter->GetVariableValue(0), a.back())) << formula;
        }
    }
}

TEST(SimpleFormula, BlockEvaluationKeepsAVariableWithoutAColumn)
{
    auto interpreter = Build("a*k");
    // k is variable 1 and keeps this 3 in both calls below, first because its column is null and
    // then because only one column is passed. Both give 1*3, 2*3 and 3*3.
    interpreter->SetVariableValue(3, 1);
    std::vector<double> a = {1, 2, 3}, results(3);
    const double* columns[] = {a.data(), nullptr};
    interpreter->EvaluateEvents(columns, 2, 3, results.data());
    EXPECT_EQ(results, (std::vector<double>{3, 6, 9}));
    interpreter->EvaluateEvents(columns, 1, 3, results.data());
    EXPECT_EQ(results, (std::vector<double>{3, 6, 9}));
}

// The error of a block is the first failing event's, not the first failing
// operation's.
TEST(SimpleFormula, BlockEvaluationRaisesTheFirstFailingEventsError)
{
    std::vector<double> a(600, 1), b(600, 1), results(600);
    b[300] = 0;   // LN fails at event 300
    a[400] = -1;  // SQRT (computed first) fails only at event 400
    // Working through a whole block of SQRT before LN would meet event 400 first, yet event 300
    // must be the one reported, as in a loop over single events.
    auto interpreter = Build("SQRT(a)+LN(b)");
    const double* columns[] = {a.data(), b.data()};
    try {
        interpreter->EvaluateEvents(columns, 2, 600, results.data());
        FAIL() << "no error";
    } catch (const ParseErrorMsg& e) {
        EXPECT_EQ(e.errorType, kSimpleLnOfNonPositive);
        EXPECT_EQ(e.start, 0);
    }
    std::vector<double> c(600, 2);
    // Only the very last event divides by zero, so the error is missed if the end of the columns
    // is not checked.
    c[599] = 0;
    auto divide = Build("a/c");
    const double* divideColumns[] = {a.data(), c.data()};
    EXPECT_THROW(divide->EvaluateEvents(divideColumns, 2, 600, results.data()), ParseErrorMsg);
}

// Every thread evaluates its own interpreter; together they give what one
// thread gives.
TEST(SimpleFormula, InterpretersOnSeveralThreadsAgreeWithOneThread)
{
    const SInt32 n = 20000;
    std::vector<double> a = TestColumn(3, n), b = TestColumn(4, n);
    for (const char* formula : kEventFormulas) {
        auto single = Build(formula);
        std::vector<double> expected(static_cast<size_t>(n));
        for (SInt32 k = 0; k < n; ++k) {
            single->SetVariableValue(a[static_cast<size_t>(k)], 0);
            single->SetVariableValue(b[static_cast<size_t>(k)], 1);
            expected[static_cast<size_t>(k)] = single->Evaluate();
        }
        const int threads = 8;
        // An interpreter stores the values of its variables, so threads sharing one would
        // overwrite each other's. Each worker gets its own, built here before any thread starts.
        std::vector<std::unique_ptr<SimpleFunctionInterpreter>> interpreters;
        for (int t = 0; t < threads; ++t)
            interpreters.push_back(Build(formula));
        // The workers write to separate ranges of these vectors and therefore need no lock.
        std::vector<double> perEvent(static_cast<size_t>(n)), block(static_cast<size_t>(n));
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            // t is copied because the loop changes it while the threads run. The rest is captured
            // by reference and outlives the threads, which are joined below.
            workers.emplace_back([&, t] {
                SimpleFunctionInterpreter& in = *interpreters[static_cast<size_t>(t)];
                // Splits the events without gaps or overlaps: with 20000 events and 8 threads,
                // thread 3 takes 7500 up to but not including 10000.
                SInt32 first = n * t / threads, last = n * (t + 1) / threads;
                for (SInt32 k = first; k < last; ++k) {
                    in.SetVariableValue(a[static_cast<size_t>(k)], 0);
                    in.SetVariableValue(b[static_cast<size_t>(k)], 1);
                    perEvent[static_cast<size_t>(k)] = in.Evaluate();
                }
                // The pointers are moved to the worker's first event, because the block evaluation
                // counts its events from 0.
                const double* columns[] = {a.data() + first, b.data() + first};
                in.EvaluateEvents(columns, 2, last - first, block.data() + first);
            });
        }
        // The results may be read only after the last worker has finished.
        for (std::thread& w : workers)
            w.join();
        for (SInt32 k = 0; k < n; ++k) {
            ASSERT_TRUE(SameNumber(perEvent[static_cast<size_t>(k)], expected[static_cast<size_t>(k)]))
                << formula << " event " << k;
            ASSERT_TRUE(SameNumber(block[static_cast<size_t>(k)], expected[static_cast<size_t>(k)]))
                << formula << " event " << k;
        }
    }
}

TEST(SimpleFormula, TablesOfPrioritiesAndFunctions)
{
    // Comparing whole vectors fixes the number of entries and their order, so a swap of two
    // different priorities fails as well.
    EXPECT_EQ(std::vector<SInt16>(kSimplePriorityArray, kSimplePriorityArray + kSimplePriorityCount),
              (std::vector<SInt16>{7, 4, 4, 5, 5, 5, 6, 2, 2, 2, 2, 1, 1, 3, 3, 8, -1, -1}));
    EXPECT_STREQ(kSimpleFunctions[0], "");
    EXPECT_STREQ(kSimpleFunctions[1], "\x01");
    EXPECT_STREQ(kSimpleFunctions[2], "SIN");
    // Fixes positions and not only names: an entry inserted earlier in the table would move RAND
    // away from 17 and NORM away from 24.
    EXPECT_STREQ(kSimpleFunctions[17], "RAND");
    EXPECT_STREQ(kSimpleFunctions[24], "NORM");
}

} // namespace
