// Operators, priorities, constants and the errors of the parser.
#include "Tests/Source/Parser/FormulaTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct OperatorNumberCase {
    const char* formula;
    double expected;
};

struct OperatorTextCase {
    const char* formula;
    const char* expected;
};

struct OperatorErrorCase {
    const char* formula;
    int code;
};

// Has no branch for NaN, so a table row expecting NAN would always fail. The tolerance scales with
// the expected value once that exceeds 1.
void ExpectOperatorNumbers(const std::vector<OperatorNumberCase>& cases)
{
    for (const auto& c : cases) {
        FormulaOutcome r = RunFormula(c.formula);
        EXPECT_EQ(r.error, 0) << c.formula;
        EXPECT_FALSE(r.isString) << c.formula;
        EXPECT_NEAR(r.value, c.expected, 1e-12 * std::max(1.0, std::fabs(c.expected)))
            << c.formula;
    }
}

}   // namespace

// Operators of equal priority group from the left, including "^": 2^3^2 is 8^2 = 64. A sign binds
// tighter than "^", so -2^2 is 4. "%" cuts both operands to whole numbers and keeps the sign of
// the left one: 7.9%2.5 is 7%2 = 1, and -7%3 is -1. With a negative base the exponent is cut too,
// so (-8)^2.5 is (-8)^2 = 64 and -8^(1/3) is (-8)^0 = 1. A base of 0 gives 0 even for the
// exponents 0 and -1.
TEST(FormulaOperators, ArithmeticAndPriorities)
{
    ExpectOperatorNumbers({
        {"1+2", 3},           {"8-2-1", 5},         {"2*3+4", 10},       {"2+3*4", 14},
        {"7/2", 3.5},         {"2^3^2", 64},        {"2^3*2", 16},       {"-2^2", 4},
        {"2^-1", 0.5},        {"2*-3", -6},         {"-7%3", -1},        {"7%-3", 1},
        {"7.9%2.5", 1},       {"-8^(1/3)", 1},      {"(-8)^2.5", 64},    {"9^0.5", 3},
        {"0^0", 0},           {"0^-1", 0},          {"((1+2))*2", 6},    {"(1)+(2)", 3},
        {"1.5e-3*2", 0.003},  {"2E+2", 200},        {" 1 + 2 ", 3},      {"=1+2", 3},
        {"12/3/2", 2},        {"2-(3-4)", 3},       {"10%4*3", 6},       {"2*1e-5", 2e-5},
        {"1-.5e+1", -4},      {"(2e-1)", 0.2},
    });
}

// A prefix operator takes the nearest operand on its right before any binary operator acts: !0*3
// is (!0)*3 = 3, not !(0*3) = 1. Stacked ones work from the right inwards, so !-3 negates 3 first
// and then gives 0.
TEST(FormulaOperators, PrefixOperatorsStackAndApplyToTheirRight)
{
    ExpectOperatorNumbers({
        {"--3", 3},   {"!!1", 1},   {"!0", 1},    {"!5", 0},    {"+5", 5},   {"+-5", -5},
        {"-+5", -5},  {"---2", -2}, {"!-3", 0},   {"-!0", -1},  {"!!!0", 1}, {"!0*3", 3},
        {"!1+1", 1},  {"2*!0", 2},  {"3-!0", 2},  {"-(2+3)", -5},
    });
}

// "&" and "|" share one priority and group from the left, so 1|0&0 is (1|0)&0 = 0. Chained
// comparisons compare the earlier 0 or 1: 3>2>1 becomes 1>1, which is 0. NaN counts as equal to 3
// and as false in logic.
TEST(FormulaOperators, ComparisonsAndLogic)
{
    // The literals such as "1\xAD" "2" are split on purpose: in one piece, the digit after the
    // escape would be read as a further hex digit.
    ExpectOperatorNumbers({
        {"1<2", 1},        {"2<1", 0},         {"2>1", 1},          {"1>1", 0},
        {"1<=1", 1},       {"2<=1", 0},        {"1>=1", 1},         {"0>=1", 0},
        {"1=1", 1},        {"1=2", 0},         {"1<>2", 1},         {"1<>1", 0},
        {"1\xAD" "2", 1},  {"1\xB2" "1", 1},   {"2\xB2" "1", 0},    {"1\xB3" "2", 0},
        {"1<2=1", 1},      {"1=1&2=2", 1},     {"1+1=2", 1},        {"2*3>5", 1},
        {"1|0&0", 0},      {"0&1|1", 1},       {"1&0", 0},          {"1|0", 1},
        {"0|0", 0},        {"AVG()=3", 1},     {"AVG()<>3", 0},     {"AVG()&1", 0},
        {"AVG()|0", 0},    {"!AVG()", 1},      {"1<2<3", 1},        {"3>2>1", 0},
    });
}

// Texts compare by the values of their bytes, taken as unsigned: "B" is below "a", and byte A5 is
// above "z", which signed characters would reverse. In logic a text is true when it isn't empty. A
// quoted number calculates as a number, while "x"*2 expects 8.624e-12, far enough from 0 that the
// tolerance of 1e-12 still tells them apart.
TEST(FormulaOperators, TextOperands)
{
    ExpectOperatorNumbers({
        {"\"B\"<\"a\"", 1},     {"\"abc\"=\"ABC\"", 0}, {"\"abc\"=\"abc\"", 1}, {"\"ab\"<\"abc\"", 1},
        {"\"b\">\"a\"", 1},     {"\"a\"<=\"a\"", 1},    {"\"b\"<=\"a\"", 0},    {"\"a\">=\"b\"", 0},
        {"\"a\"<>\"b\"", 1},    {"\"a\"&\"\"", 0},      {"\"a\"&\"b\"", 1},     {"\"a\"|\"\"", 1},
        {"\"\"|\"\"", 0},       {"!\"\"", 1},           {"!\"a\"", 0},          {"\"abc\"<5", 0},
        {"\"\xA5\">\"z\"", 1},  {"\"12\"+1", 13},       {"\"12\"*\"2\"", 24},   {"\"x\"*2", 2 * 4.312e-12},
    });
}

// A "+" with a text that is no number gives a text to which a number adds nothing, so "abc"+1
// stays "abc". Within quotes a backslash escapes a quote or another backslash; before any other
// character it stays in the text. Separators and operators in quotes are plain characters.
TEST(FormulaOperators, TextResults)
{
    const std::vector<OperatorTextCase> cases = {
        {"\"ab\"+\"cd\"", "abcd"},     {"\"abc\"+1", "abc"},         {"1+\"abc\"", "abc"},
        {"\"a\\\"b\"", "a\"b"},        {"\"a\\\\\"", "a\\"},         {"\"say \\\"hi\\\"\"", "say \"hi\""},
        {"\"a\\b\"", "a\\b"},          {"\"a;b:c\"", "a;b:c"},       {"\"\"+\"x\"", "x"},
        {"1;\"z\"", "z"},              {"\"a\"+\"b\"+\"c\"", "abc"}, {"(\"(a)\")", "(a)"},
    };
    for (const auto& c : cases) {
        FormulaOutcome r = RunFormula(c.formula);
        EXPECT_EQ(r.error, 0) << c.formula;
        EXPECT_TRUE(r.isString) << c.formula;
        EXPECT_EQ(r.text, c.expected) << c.formula;
    }
}

// RunFormula reports the code from either stage, so 5/0, which fails while building, and x:0;1/x,
// which fails on evaluation, stand side by side with code 1. 5%0.5 fails because the right operand
// is cut to 0, and operands as large as 1e10 are refused by "%". In the last case of code 18, the
// escaped quote doesn't close the text.
TEST(FormulaOperators, ErrorsWhileBuildingAndEvaluating)
{
    const std::vector<OperatorErrorCase> cases = {
        {"5/0", 1},          {"x:0;1/x", 1},      {"5/AVG()", 1},      {"5%0", 1},
        {"5%0.5", 1},        {"1e10%3", 1},       {"3%-1e10", 1},      {"x:0;7%x", 1},
        {"(a)(b)", 13},      {"a b", 13},         {"sin x(1)", 13},    {"3!2", 13},
        {"a!", 13},          {"sin(x)y", 14},     {"*3", 14},          {"a==b", 14},
        {"3*/4", 14},        {"!*3", 14},         {"(1+2", 15},        {"1+2)", 15},
        {"LEN(\"a)\")", 15}, {"foo(1)", 16},      {"\"abc", 18},       {"\"", 18},
        {"\"a\\\"", 18},     {"\"a\"b", 19},      {"\"a\" \"b\"", 19}, {"3+", 12},
        {"-", 12},           {"!", 12},           {"1+()", 12},        {"2*( )", 12},
        {";1", 14},          {"1;", 12},          {"x:", 12},          {"2^", 12},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RunFormula(c.formula).error, c.code) << c.formula;
}

// Positions count from 0 at the start of the formula, and end is the last character meant, not the
// one after it. In 1+bar (2) the range 2 to 5 covers the name and the blank behind it; in "a b" it
// is the gap where the operator is missing. A calculation error such as 5/0 carries 0 and 0.
TEST(FormulaOperators, ErrorPositions)
{
    struct PositionCase {
        const char* formula;
        int code;
        int start;
        int end;
    };
    const std::vector<PositionCase> cases = {
        {"foo(1)", 16, 0, 2},   {"1+bar (2)", 16, 2, 5}, {"a b", 13, 1, 1},    {"a  \t b", 13, 1, 4},
        {"*3", 14, 0, 0},       {"a==b", 14, 2, 2},      {"(1+2", 15, 0, 0},   {"1+2)", 15, 3, 3},
        {"(a)(b)", 13, 2, 3},   {"sin(x)y", 14, 5, 6},   {"\"abc", 18, 0, 3},  {"\"", 18, 0, 1},
        {"\"a\"bc", 19, 3, 4},  {"3+", 12, 1, 1},        {"5/0", 1, 0, 0},     {"3!2", 13, 0, 1},
    };
    for (const auto& c : cases) {
        auto b = BuildFormula(c.formula);
        // BuildFormula fills the error only on failure, so the fields below mean nothing unless
        // this holds.
        ASSERT_TRUE(b->failed) << c.formula;
        EXPECT_EQ(b->error.errorType, c.code) << c.formula;
        EXPECT_EQ(b->error.start, c.start) << c.formula;
        EXPECT_EQ(b->error.end, c.end) << c.formula;
    }
}

// Codes without a text of their own, among them 11, which VAR raises for a first argument that is
// no variable, share the general message with unknown codes such as 255.
TEST(FormulaOperators, EveryErrorMessage)
{
    const std::vector<std::pair<int, const char*>> cases = {
        {0, "Unknown expression error."},
        {1, "Illegal math parameter."},
        {2, "Illegal math parameter."},
        {3, "Illegal math parameter."},
        {4, "Illegal math parameter."},
        {5, "Unknown expression error."},
        {6, "Illegal math parameter."},
        {7, "Illegal math parameter."},
        {8, "Numeric value required for function."},
        {9, "String value required for function."},
        {10, "Wrong number of arguments for function."},
        {11, "Unknown expression error."},
        {12, "Empty expression."},
        {13, "Missing operator in expression."},
        {14, "Bad syntax in expression."},
        {15, "Unbalanced open and close parentheses."},
        {16, "Unknown function."},
        {17, "Unknown operator."},
        {18, "Unbalanced quotes for string value."},
        {19, "Extra characters following string value."},
        {20, "Unknown expression error."},
        {255, "Unknown expression error."},
    };
    for (const auto& [code, message] : cases) {
        // The old content shows that the message replaces the text and isn't appended to it.
        SString text("junk");
        Parser::ConvertErrorToString(ParseErrorMsg(static_cast<UInt8>(code), 0, 0), text);
        EXPECT_EQ(std::string(text.Data(), text.Length()), message) << code;
    }
}

TEST(FormulaOperators, ConstantSubtreesAreFoldedButVariablesAreNot)
{
    // A constant error is found while building; the same with a variable
    // only when evaluated.
    auto constant = BuildFormula("1+LN(0)");
    EXPECT_TRUE(constant->failed);
    EXPECT_EQ(constant->error.errorType, 4);
    auto variable = BuildFormula("1+LN(x)");
    ASSERT_FALSE(variable->failed);
    // Index 0 is x. The same LN(0) that stopped the build above now arises only in Evaluate.
    variable->interpreter->SetVariableValue(0.0, 0);
    SString text;
    bool isString = false;
    try {
        variable->interpreter->Evaluate(text, isString);
        ADD_FAILURE() << "LN(0) evaluated";
    } catch (const ParseErrorMsg& e) {
        EXPECT_EQ(e.errorType, 4);
        // Errors raised during evaluation have no place in the formula text, so both positions are
        // 0.
        EXPECT_EQ(e.start, 0);
        EXPECT_EQ(e.end, 0);
    }
    // An evaluation that threw leaves the interpreter usable: with x = 1 it gives 1+LN(1) = 1.
    variable->interpreter->SetVariableValue(1.0, 0);
    EXPECT_DOUBLE_EQ(variable->interpreter->Evaluate(text, isString), 1.0);
}

TEST(FormulaOperators, NamesAndExponents)
{
    // Anything that is not a number and holds no operator is a variable name.
    struct NameCase {
        const char* formula;
        std::vector<const char*> names;
    };
    // A segment that is a number only in part is a name as a whole, such as 3abc. SIN takes a
    // single argument, so the comma doesn't divide its contents and "1,2" becomes one name.
    const std::vector<NameCase> cases = {
        {"x1e-5", {"x1e"}},      {"$P1N+3abc", {"$P1N", "3abc"}}, {"sin(1,2)", {"1,2"}},
        {"Xy+xy", {"Xy", "xy"}}, {"b*a+b", {"b", "a"}},           {"x:y:3", {"x", "y"}},
    };
    for (const auto& c : cases) {
        auto b = BuildFormula(c.formula);
        ASSERT_FALSE(b->failed) << c.formula;
        // The count rules out extra variables and the loop below rules out missing ones, so
        // together they prove the exact set of names.
        ASSERT_EQ(b->interpreter->GetNumberOfVariables(), static_cast<SInt32>(c.names.size()))
            << c.formula;
        for (size_t i = 0; i < c.names.size(); ++i)
            EXPECT_GE(b->interpreter->FindVariable(c.names[i], static_cast<SInt32>(strlen(c.names[i]))),
                      0)
                << c.formula << " " << c.names[i];
    }
    // x1e-5 is the variable x1e minus 5.
    auto b = BuildFormula("x1e-5");
    b->interpreter->SetVariableValue(7.0, 0);
    SString text;
    bool isString = false;
    // 7-5 = 2 shows that the minus was taken as an operator and not as the sign of an exponent.
    EXPECT_DOUBLE_EQ(b->interpreter->Evaluate(text, isString), 2.0);
}

// ":" binds looser than arithmetic but tighter than ";", so x:3+4;x*2 stores 7 and then gives 14.
// An assignment has the stored value as its result, and with no variable on the left, as in 3:4,
// the right side is still the result.
TEST(FormulaOperators, Assignments)
{
    ExpectOperatorNumbers({
        {"x:3+4;x*2", 14}, {"x:\"5\";x+1", 6}, {"3:4", 4}, {"a:1;b:2;a+b", 3},
        {"x:-3;x", -3},    {"x:2;x:x*x;x", 4}, {"x:y:3", 3},
    });
    // x:y:3 marks x assigned while building; y stays unassigned.
    auto b = BuildFormula("x:y:3");
    ASSERT_FALSE(b->failed);
    EXPECT_EQ(b->interpreter->GetNumberOfUnassignedVariables(), 1);
    SInt32 index = -1;
    SString name;
    ASSERT_TRUE(b->interpreter->GetNextUnassignedVariable(index, name));
    EXPECT_EQ(std::string(name.Data(), name.Length()), "y");
    // A text that is not a number is stored as a text; a variable never counts
    // as a text for the static tests, so x+1 adds and x+"c" concatenates only
    // because "c" is a text.
    FormulaOutcome sum = RunFormula("x:\"ab\";x+1");
    EXPECT_FALSE(sum.isString);
    // The stored text "ab" counts as 0 in the addition, which leaves 1.
    EXPECT_DOUBLE_EQ(sum.value, 1.0);
    FormulaOutcome joined = RunFormula("x:\"ab\";x+\"c\"");
    EXPECT_TRUE(joined.isString);
    EXPECT_EQ(joined.text, "abc");
    // ";" flags its result by the right operand's static kind.
    FormulaOutcome glued = RunFormula("x:\"ab\";x");
    EXPECT_FALSE(glued.isString);
    EXPECT_EQ(glued.text, "ab");
}

// A higher number binds tighter, and a segment is split at its loosest operator: 1+2*3 splits at
// "+" with 4 and not at "*" with 5. ";" is the loosest of the binary operators. The character "a",
// which is no operator, still gets a priority, 7.
TEST(FormulaOperators, PriorityTable)
{
    struct PriorityCase {
        const char* op;
        OperatorUsage usage;
        int priority;
    };
    const std::vector<PriorityCase> cases = {
        {"+", kOperatorBinary, 4},   {"-", kOperatorBinary, 4},   {"*", kOperatorBinary, 5},
        {"/", kOperatorBinary, 5},   {"%", kOperatorBinary, 5},   {"^", kOperatorBinary, 6},
        {">", kOperatorBinary, 3},   {"<", kOperatorBinary, 3},   {">=", kOperatorBinary, 3},
        {"<=", kOperatorBinary, 3},  {"\xB3", kOperatorBinary, 3}, {"\xB2", kOperatorBinary, 3},
        {"=", kOperatorBinary, 2},   {"<>", kOperatorBinary, 2},  {"\xAD", kOperatorBinary, 2},
        {"&", kOperatorBinary, 1},   {"|", kOperatorBinary, 1},   {"!", kOperatorBinary, 8},
        {";", kOperatorBinary, -1},  {":", kOperatorBinary, 0},   {"a", kOperatorBinary, 7},
        {"+", kOperatorUnarySign, 999}, {"-", kOperatorExponentSign, -999},
    };
    // The formula itself doesn't matter; it only supplies an interpreter on which Priority can be
    // called.
    auto b = BuildFormula("0");
    for (const auto& c : cases)
        EXPECT_EQ(b->interpreter->Priority(c.op, c.usage), c.priority) << c.op;
}

// Among equal binary operators the last one wins, which makes them group from the left: 8-2-1
// splits at 3 into 8-2 and 1. Among stacked prefix operators the first one wins, so --3 splits at
// 0. Operators in parentheses, in quotes or in a number's exponent are passed over, and for "<="
// the position is that of its first character.
TEST(FormulaOperators, SplitPoints)
{
    // The operator at which a segment splits (-1: none) and its usage.
    struct SplitCase {
        const char* segment;
        int at;
        OperatorUsage usage;
    };
    const std::vector<SplitCase> cases = {
        {"1+2*3", 1, kOperatorBinary},    {"1*2+3", 3, kOperatorBinary},
        {"a:1;b", 3, kOperatorBinary},    {"8-2-1", 3, kOperatorBinary},
        {"-3", 0, kOperatorUnarySign},    {"--3", 0, kOperatorUnarySign},
        {"!!1", 0, kOperatorBinary},      {"-!1", 0, kOperatorUnarySign},
        {"2^-1", 1, kOperatorBinary},     {"1.5e-3", -1, kOperatorBinary},
        {"x1e-5", 3, kOperatorBinary},    {"(1+2)", -1, kOperatorBinary},
        {"\"a+b\"", -1, kOperatorBinary}, {"\"a\\\"+b\"", -1, kOperatorBinary},
        {"\"a\\\\\"+b", 5, kOperatorBinary}, {"1<=2", 1, kOperatorBinary},
        {"a<>b", 1, kOperatorBinary},     {"1 - 2", 2, kOperatorBinary},
        {"1*(2+3)", 1, kOperatorBinary},  {"x:3+4", 1, kOperatorBinary},
    };
    auto b = BuildFormula("0");
    for (const auto& c : cases) {
        const char* p = c.segment;
        ParseInfo info;
        info.formulaStart = p;
        info.segmentStart = p;
        // segmentEnd points at the last character itself, not one past it, as in BuildFormula.
        info.segmentEnd = p + strlen(p) - 1;
        info.interpreter = b->interpreter.get();
        OperatorUsage usage = kOperatorBinary;
        const char* op = b->interpreter->FindOperator(&info, &usage);
        EXPECT_EQ(op ? static_cast<int>(op - p) : -1, c.at) << c.segment;
        // FindOperator returns null when the segment has no operator to split at, so the usage
        // listed in rows with -1 is not compared.
        if (op) {
            EXPECT_EQ(usage, c.usage) << c.segment;
        }
    }
}

// Calls CreateNewOperator with a pointer to "a" instead of the "+" behind it. It must throw rather
// than return a node, and the error points at the offset of the refused character, 0.
TEST(FormulaOperators, OperatorNodeForAnotherCharacterIsRefused)
{
    auto b = BuildFormula("0");
    const char* p = "a+1";
    ParseInfo info;
    info.formulaStart = p;
    info.segmentStart = p;
    info.segmentEnd = p + 2;
    info.interpreter = b->interpreter.get();
    Parser* node = nullptr;
    try {
        b->interpreter->CreateNewOperator(&info, p, kOperatorBinary, &node);
        ADD_FAILURE() << "no error";
    } catch (const ParseErrorMsg& e) {
        EXPECT_EQ(e.errorType, kParseUnknownOperator);
        EXPECT_EQ(e.start, 0);
    }
    // The output pointer stays null after the throw, so the caller has no node to release.
    EXPECT_EQ(node, nullptr);
}
