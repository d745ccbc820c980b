// The interpreter's variable table, the two entry points and the random
// functions.
#include "Tests/Source/Parser/FormulaTestSupport.h"

#include "Source/Data/Parser/NormRand.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <thread>

namespace {

// Drops the text result and lets a ParseErrorMsg pass through to the test.
double Eval(FunctionInterpreter& f)
{
    SString text;
    bool isString = false;
    return f.Evaluate(text, isString);
}

}   // namespace

// Variables get their index in order of first appearance, and names differ by case: Xy is 0, xy is
// 1 and q is 2.
TEST(FormulaInterpreter, VariableTable)
{
    auto b = BuildFormula("Xy*2+xy+VAR(q,1)+q");
    ASSERT_FALSE(b->failed);
    FunctionInterpreter& f = *b->interpreter;
    ASSERT_EQ(f.GetNumberOfVariables(), 3);
    EXPECT_EQ(f.GetNumberOfUnassignedVariables(), 2);   // q is assigned while building

    // A walk from below -1 starts at the first; after the last it fails and
    // leaves index and name alone.
    SInt32 index = -5;
    SString name;
    ASSERT_TRUE(f.GetNextUnassignedVariable(index, name));
    EXPECT_EQ(index, 0);
    EXPECT_EQ(Str(name), "Xy");
    ASSERT_TRUE(f.GetNextUnassignedVariable(index, name));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(Str(name), "xy");
    EXPECT_FALSE(f.GetNextUnassignedVariable(index, name));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(Str(name), "xy");

    EXPECT_TRUE(f.SetVariableValue(3.0, 0));
    EXPECT_TRUE(f.SetVariableValue(4.0, 1));
    EXPECT_EQ(f.GetNumberOfUnassignedVariables(), 0);
    // VAR itself contributes 0 to the sum and only stores its value, so the final 1 comes from q.
    EXPECT_DOUBLE_EQ(Eval(f), 3 * 2 + 4 + 1);
    EXPECT_DOUBLE_EQ(f.GetVariableValue(SString("xy")), 4.0);
    // XY matches neither Xy nor xy, and an unknown name reads as 0.
    EXPECT_DOUBLE_EQ(f.GetVariableValue(SString("XY")), 0.0);

    // A text, then a number: a number with an empty text.
    SString hello("hello");
    EXPECT_TRUE(f.SetVariableStringValue(hello, 1));
    EXPECT_TRUE(f.VariableIsString(1));
    EXPECT_DOUBLE_EQ(f.GetVariableValue(1), 0.0);
    EXPECT_TRUE(f.SetVariableValue(5.0, 1));
    EXPECT_FALSE(f.VariableIsString(1));
    SString text("junk");
    f.GetVariableStringValue(1, text);
    EXPECT_TRUE(text.IsEmpty());

    // Out of range: refused quietly.
    for (SInt32 bad : {-1, 3, 100}) {
        EXPECT_FALSE(f.SetVariableValue(1.0, bad));
        EXPECT_FALSE(f.SetVariableStringValue(hello, bad));
        EXPECT_DOUBLE_EQ(f.GetVariableValue(bad), 0.0);
        EXPECT_FALSE(f.VariableIsString(bad));
        f.GetVariableStringValue(bad, text);
        EXPECT_TRUE(text.IsEmpty());
    }
}

// One interpreter serves many evaluations: building happens once, then each event sets the
// variables by index and evaluates again. For event 3, x is 1000 and y is 3, so the result is
// 3*10+3 = 33. The leading "=" is skipped.
TEST(FormulaInterpreter, PerEventProtocol)
{
    auto b = BuildFormula("=LOG(x)*10+y");
    ASSERT_FALSE(b->failed);
    FunctionInterpreter& f = *b->interpreter;
    for (int event = 1; event <= 5; ++event) {
        f.SetVariableValue(std::pow(10.0, event), 0);
        f.SetVariableValue(event, 1);
        EXPECT_DOUBLE_EQ(Eval(f), event * 10.0 + event);
    }
}

// EvaluateFormula returns true on failure and puts a message into the result. Its wording tells
// the stage: 1/0 is constant and fails while building, x:0;1/x only on evaluation. Unassigned
// variables are reported before evaluation, so LEN(x) gets that message and not a type error. An
// empty, blank or lone "=" formula succeeds with an empty text.
TEST(FormulaInterpreter, EvaluateFormula)
{
    struct Case {
        const char* formula;
        SInt32 sigFigs;
        const char* result;
        bool failed;
    };
    const std::vector<Case> cases = {
        {"=1+2", 4, "3", false},
        {"1/3", 3, "0.333", false},
        {"x+1", 4, "No unassigned variables allowed!", true},
        {"x:2;x*3", 4, "6", false},
        {"1/0", 4, "Interpreter Error.", true},
        {"x:0;1/x", 4, "Evaluation error.", true},
        {"(1+2", 4, "Interpreter Error.", true},
        {"\"hello\"", 4, "hello", false},
        {"", 4, "", false},
        {"   ", 4, "", false},
        {"=", 4, "", false},
        {"x:\"ab\";x", 4, "ab", false},
        {"LEN(x)", 4, "No unassigned variables allowed!", true},
        {"x:1;LEN(x)", 4, "Evaluation error.", true},
    };
    for (const auto& c : cases) {
        SString formula(c.formula);
        // The old content proves that the result is replaced even when the formula is empty.
        SString result("old");
        EXPECT_EQ(Parser::EvaluateFormula(formula, result, c.sigFigs), c.failed) << c.formula;
        EXPECT_EQ(Str(result), c.result) << c.formula;
    }
}

// A formula that fails leaves its message in its place and the rest of the text is still
// processed, but the whole call reports failure. An opening mark without a closing one is copied
// as it stands up to the end and also counts as failure, whereas a lone closing mark is ordinary
// text.
TEST(FormulaInterpreter, CompositeEvaluate)
{
    struct Case {
        const char* text;
        const char* out;
        bool failed;
    };
    const std::vector<Case> cases = {
        {"a {{1+2}} b {{x}} c", "a 3 b No unassigned variables allowed! c", true},
        {"a {{1+2", "a {{1+2", true},
        {"a {{1}} b {{2", "a 1 b {{2", true},
        {"plain text", "plain text", false},
        {"{{2*3}}", "6", false},
        {"{{}}x", "x", false},
        {"{{\"a\"+\"b\"}}{{1/0}}", "abInterpreter Error.", true},
        {"", "", false},
        {"}} {{1}}", "}} 1", false},
    };
    SString open("{{"), close("}}");
    for (const auto& c : cases) {
        SString text(c.text), out("old");
        EXPECT_EQ(Parser::CompositeEvaluate(text, open, close, 4, out), c.failed) << c.text;
        EXPECT_EQ(Str(out), c.out) << c.text;
    }
}

TEST(FormulaInterpreter, SplicedTextsReadBackUnchanged)
{
    // A caller splices outside text as a quoted text; no value can end its
    // quotes early, whatever backslashes and quotes it holds.
    for (const char* value : {"plain", "a\"b", "ends with \\", "\\\"", "\"\"", "\\\\", "x\\\"+1"}) {
        // Gives LEN("value")+0;"value". The value is quoted twice, so a quote that ended early
        // would break the first part, and the result is the right operand of ";", the value
        // itself.
        SString formula("LEN(");
        Parser::AppendQuotedText(formula, SString(value));
        formula.Append(")+0;");
        Parser::AppendQuotedText(formula, SString(value));
        SString result;
        EXPECT_FALSE(Parser::EvaluateFormula(formula, result, 4)) << value;
        if (*value) {
            EXPECT_EQ(Str(result), value) << Str(formula);
        }
        auto b = BuildFormula(std::string(formula.Data(), formula.Length()));
        ASSERT_FALSE(b->failed) << Str(formula);
    }
    SString quoted;
    Parser::AppendQuotedText(quoted, SString("a\\\"b"));
    // The backslash and the quote each gain a backslash, so four characters become eight with the
    // outer quotes.
    EXPECT_EQ(Str(quoted), "\"a\\\\\\\"b\"");
}

TEST(FormulaRandom, RandStaysInRangeAndIsNeverFolded)
{
    SeedFormulaRandom(1234);
    auto unit = BuildFormula("RAND()");
    auto ten = BuildFormula("RAND(10)");
    auto bound = BuildFormula("RAND(\"3\")");
    ASSERT_FALSE(unit->failed);
    double previous = -1;
    bool changed = false;
    for (int i = 0; i < 200; ++i) {
        double u = Eval(*unit->interpreter);
        EXPECT_GE(u, 0.0);
        EXPECT_LE(u, 1.0);
        // If RAND() were folded to a constant while building, all 200 values would be equal. The
        // first pass is left out because previous still holds its start value of -1.
        if (previous >= 0 && u != previous)
            changed = true;
        previous = u;
        double t = Eval(*ten->interpreter);
        EXPECT_GE(t, 0.0);
        EXPECT_LE(t, 10.0);
        double b = Eval(*bound->interpreter);
        EXPECT_LE(b, 3.0);
    }
    EXPECT_TRUE(changed);
    // The bound scales the generator's value.
    SeedFormulaRandom(99);
    // On the main thread the formulas draw from std::rand, so seeding twice with the same number
    // reveals the value that the next evaluation will use.
    const int r = std::rand();
    SeedFormulaRandom(99);
    EXPECT_DOUBLE_EQ(Eval(*ten->interpreter), 10.0 * r * 4.656612875245797e-10);
}

namespace {

// The polar method's pair from the main thread's generator.
void ExpectedPair(double& first, double& second)
{
    double u, v, s;
    // Points outside the unit circle are drawn again, which keeps the logarithm from being
    // positive and the root real. For u = v = 0.5, s is 0.5, f about 1.665 and both results about
    // 0.833. u must be drawn before v, or the pair would not match the formula's.
    do {
        u = std::rand() * 9.313225750491594e-10 - 1.0;
        v = std::rand() * 9.313225750491594e-10 - 1.0;
        s = u * u + v * v;
    } while (s > 1.0);
    const double f = std::sqrt(-2.0 * std::log(s) / s);
    first = u * f;
    second = v * f;
}

}   // namespace

TEST(FormulaRandom, NormTakesOnePairForTwoEvaluationsAndScalesTheSpareByTheCurrentArguments)
{
    SeedFormulaRandom(42);
    double a, b, c, d;
    // Both pairs must be drawn one after the other from a single seeding, since the second
    // continues the sequence where the first stopped.
    ExpectedPair(a, b);
    ExpectedPair(c, d);

    SeedFormulaRandom(42);
    auto norm = BuildFormula("NORM(m,s)");
    ASSERT_FALSE(norm->failed);
    FunctionInterpreter& f = *norm->interpreter;
    f.SetVariableValue(100.0, 0);
    f.SetVariableValue(2.0, 1);
    EXPECT_DOUBLE_EQ(Eval(f), 100.0 + 2.0 * a);
    // The spare is scaled by this evaluation's mean and sd, not the last one's.
    f.SetVariableValue(0.0, 0);
    f.SetVariableValue(1.0, 1);
    EXPECT_DOUBLE_EQ(Eval(f), b);
    // The first pair is used up, so this evaluation draws the second one, returns c and leaves d
    // as the spare.
    EXPECT_DOUBLE_EQ(Eval(f), c);

    // NormRand always draws a new pair; its spare feeds the next NORM.
    SeedFormulaRandom(42);
    EXPECT_DOUBLE_EQ(NormRand(5.0, 2.0), 5.0 + 2.0 * a);
    // The spare b of the call before is dropped, because NormRand draws the pair c and d. The
    // following Eval then takes d, with the mean 0 and deviation 1 still set from above.
    EXPECT_DOUBLE_EQ(NormRand(0.0, 1.0), c);
    EXPECT_DOUBLE_EQ(Eval(f), d);
}

TEST(FormulaRandom, WorkerThreadsHaveTheirOwnState)
{
    SeedFormulaRandom(7);
    double a, b;
    ExpectedPair(a, b);
    SeedFormulaRandom(7);
    auto norm = BuildFormula("NORM(0,1)");
    ASSERT_FALSE(norm->failed);
    // Takes a and leaves b as the main thread's spare, which the last check reads after the worker
    // has run.
    EXPECT_DOUBLE_EQ(Eval(*norm->interpreter), a);

    // A worker evaluating its own formulas touches neither the main thread's
    // generator nor its spare deviate.
    double workerSum = 0.0;
    // workerSum is captured by reference and read only after join, so the two threads don't touch
    // it at the same time.
    std::thread worker([&] {
        auto own = BuildFormula("NORM(0,1)+RAND()");
        for (int i = 0; i < 1000; ++i)
            workerSum += Eval(*own->interpreter);
        SeedFormulaRandom(7);
        double x = NormRand(0.0, 1.0);
        SeedFormulaRandom(7);
        EXPECT_DOUBLE_EQ(NormRand(0.0, 1.0), x);   // seeding a worker repeats its draws
    });
    worker.join();
    EXPECT_TRUE(std::isfinite(workerSum));
    EXPECT_DOUBLE_EQ(Eval(*norm->interpreter), b);
}
