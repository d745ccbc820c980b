/*
 * Tests a gate that combines other gates through a logical expression, from typed text through its
 * stored forms to the column of members it produces. The expression names its operands G0, G1 and
 * so on, and the number is an index into a separate path list, so the two have to agree. The first
 * tests use the gate object alone. The fixture tests add an event matrix and a population double
 * that turns paths into bits of that matrix, and the last test repeats the computation on a real
 * data file with a task pool.
 */
#include "Source/Data/Gates/FBooleanGate.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacErrors.h"
#include "Source/Data/FCSAndRelated/FCSFileStream.h"
#include "Source/Data/Gates/ComputeTreeBackgroundBoolean.h"
#include "Source/Data/Gates/SMemberMgr.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Tests/Source/Gates/GateKindsTestSupport.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

using namespace gatekinds;

namespace {

// Assigning to the element at index GetCount() appends it, so the count is read again on every
// pass and the items keep their order.
SStringArray Array(std::initializer_list<const char*> items)
{
    SStringArray a;
    for (const char* s : items)
        *a[a.GetCount()] = s;
    return a;
}

// Converts to standard strings so that a whole path list can be compared, order included, in one
// expectation.
std::vector<std::string> Vec(const SStringArray& a)
{
    std::vector<std::string> v;
    for (SInt32 i = 0; i < a.GetCount(); ++i)
        v.push_back(Str(*a[i]));
    return v;
}

// Sets the expression and the paths independently and does not check that they match. A later test
// relies on this to build a gate that names two variables but holds one path.
std::unique_ptr<FBooleanGate> MakeGate(const char* spec, std::initializer_list<const char*> paths)
{
    auto g = std::make_unique<FBooleanGate>();
    g->SetSpecification(SString(spec));
    SStringArray p = Array(paths);
    g->SetPaths(p);
    return g;
}

}  // namespace

// Each mention of a population takes its own variable, even a repeated one: "(cd4 or cd8) and not
// cd4" yields the three paths CD4, CD4, CD8. The numbers follow the resulting path list and not
// the order of the text, so "CD4 and CD4x" becomes G1 & G0 with CD4x in slot 0. Matching ignores
// case, and the returned path takes its spelling from the list of known paths.
TEST(FBooleanGateTest, TypedTextBecomesSpecificationAndPaths)
{
    const struct {
        // Relative paths start from here. One leading slash means a child of this path and two
        // mean one level up, so under Lymph/T the text //B stands for Lymph/B. The returned path
        // stays relative if it was typed that way.
        const char* parent;
        // The paths that exist. "CD4 and CD4x" parses when CD4x is listed and fails when it is
        // not, so a known name must not be accepted as the beginning of a longer unknown one.
        std::vector<const char*> all;
        const char* text;
        bool ok;
        const char* spec;
        std::vector<std::string> paths;
    } cases[] = {
        {"", {"CD4", "CD8"}, "cd4 AND Not cd8", true, "G0 & ! G1", {"CD4", "CD8"}},
        {"", {"CD4", "CD8"}, "CD4 and CD4", true, "G0 & G1", {"CD4", "CD4"}},
        {"", {"CD4", "CD4x"}, "CD4 and CD4x", true, "G1 & G0", {"CD4x", "CD4"}},
        {"", {"CD4", "CD8"}, "(cd4 or cd8) and not cd4", true, "(G0 | G2) & ! G1", {"CD4", "CD4", "CD8"}},
        {"", {"CD4", "CD8"}, "(CD4 and CD8", false, nullptr, {}},
        {"", {"CD4", "CD8"}, "CD4 with CD8", false, nullptr, {}},
        {"", {"CD4", "CD8"}, "CD4 and CD4x", false, nullptr, {}},
        {"", {"CD4", "CD8"}, "CD4 AND AND CD8", false, nullptr, {}},
        {"Lymph", {"Lymph", "Lymph/CD4", "Lymph/CD8", "Other"}, "/CD4 OR /CD8", true, "G0 | G1",
         {"/CD4", "/CD8"}},
        {"Lymph", {"Lymph", "Lymph/CD4", "Other"}, "//Other and /CD4", true, "G1 & G0", {"/CD4", "//Other"}},
        {"Lymph/T", {"Lymph/T", "Lymph/B", "Lymph/T/CD4"}, "//B or Lymph/T/CD4", true, "G1 | G0",
         {"Lymph/T/CD4", "//B"}},
        {"Lymph", {"Lymph"}, "Lymph", true, "G0", {"Lymph"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SStringArray all;
        for (const char* p : c.all)
            *all[all.GetCount()] = p;
        SString spec;
        SStringArray paths;
        EXPECT_EQ(FBooleanGate::TryParsingForBooleanGate(SString(c.parent), all, SString(c.text), spec, paths),
                  c.ok);
        // After a failed parse the two outputs are not examined, which is why those cases carry a
        // null specification.
        if (c.ok) {
            EXPECT_EQ(Str(spec), c.spec);
            EXPECT_EQ(Vec(paths), c.paths);
        }
    }
}

TEST(FBooleanGateTest, ParsingThroughTheParentNodeAsksForItsPath)
{
    FakePopulations tree;
    tree.parentPath = "Lymph";
    SStringArray all = Array({"Lymph/CD4"});
    SString text("/cd4"), spec;
    SStringArray paths;
    // The cast passes the double's address as an opaque node handle. No FAnalysisNode exists
    // behind it, so this works only as long as the pointer is handed to functions that treat it as
    // the double.
    ASSERT_TRUE(FBooleanGate::TryParsingForBooleanGate(reinterpret_cast<FAnalysisNode*>(&tree), all, text,
                                                       spec, paths));
    EXPECT_EQ(Str(spec), "G0");
    EXPECT_EQ(Vec(paths), std::vector<std::string>{"/CD4"});
}

// The readable form replaces each variable by the path at its index, so "G1&G0" over {"x/y", "/z"}
// reads "/z and x/y". Spacing comes out uniform whether or not the stored expression had blanks
// around its operators.
TEST(FBooleanGateTest, ReadableFormAndNegatedVariables)
{
    const struct {
        const char* spec;
        std::vector<const char*> paths;
        const char* readable;
    } cases[] = {
        {"G0 & ! G1", {"CD4", "CD8"}, "CD4 and not CD8"},
        {"(G0 | G1) & !G2", {"a", "b", "c"}, "(a or b) and not c"},
        {"G1&G0", {"x/y", "/z"}, "/z and x/y"},
    };
    for (const auto& c : cases) {
        FBooleanGate g;
        g.SetSpecification(SString(c.spec));
        SStringArray p;
        for (const char* s : c.paths)
            *p[p.GetCount()] = s;
        g.SetPaths(p);
        SString out;
        g.GetCoordinateString(out, nullptr);
        EXPECT_EQ(Str(out), c.readable);
    }
    // Parentheses alone are enough for a false result, even "(G0)" with a single operand. An
    // expression that passes is a plain chain of possibly negated operands.
    EXPECT_TRUE(FBooleanGate::IsWithoutAlternatives(SString("G0 & !G1")));
    EXPECT_FALSE(FBooleanGate::IsWithoutAlternatives(SString("G0 | G1")));
    EXPECT_FALSE(FBooleanGate::IsWithoutAlternatives(SString("(G0)")));
    // The variable has to match as a whole: in "G1 & !G10" the negation belongs to G10, and a
    // search for the bare prefix G1 would wrongly find it. Blanks between the exclamation mark and
    // the variable do not matter.
    EXPECT_FALSE(FBooleanGate::IsVariableNegated(SString("G1 & !G10"), SString("G1")));
    EXPECT_TRUE(FBooleanGate::IsVariableNegated(SString("G1 & ! G10"), SString("G10")));
    EXPECT_TRUE(FBooleanGate::IsVariableNegated(SString("!  G1 & G10"), SString("G1")));
}

// Without a path table the paths are written in full after the expression. The expected bytes are
// built by hand, so a change that alters writer and reader alike still fails here.
TEST(FBooleanGateTest, BinaryRecordWithoutPathTable)
{
    auto gp = MakeGate("G0 & !G1", {"CD4", "CD8"});
    FBooleanGate& g = *gp;
    const Bytes expected = Cat({PlainCommon('Bool'), Text("G0 & !G1"), Names({"CD4", "CD8"})});
    EXPECT_EQ(Written(g), expected);
    auto back = ReadBack<FBooleanGate>(expected);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->IsGateEquivalent(&g));
    // Before version 120 the common part has no flag byte (the pivot, window
    // and entries follow at once) and a path table is not consulted.
    const Bytes old = Cat({BE32('Bool'), BE32(0x3E800000), BE32(0), BE32(0x3F800000), BE32(0), BE32(0x3F800000),
                           BE32(0), BE32(0), Text("G0 & !G1"), Names({"CD4", "CD8"})});
    // The table goes in empty and must come back empty, which shows that the old layout took its
    // paths from the record itself.
    SStringArray table;
    auto fromOld = ReadBack<FBooleanGate>(old, 119, &table);
    ASSERT_NE(fromOld, nullptr);
    EXPECT_TRUE(fromOld->IsGateEquivalent(&g));
    EXPECT_EQ(table.GetCount(), 0);
}

// A positive number refers to an existing table entry, counted from 1, and a negative one
// announces a new entry whose text follows. The table starts with one entry, so the first gate's
// list goes to position 2 and is written as -2 plus the tab-joined paths. The second gate has the
// same list and writes just 2.
TEST(FBooleanGateTest, PathTableStoresEachPathListOnce)
{
    SStringArray table = Array({"A"});
    auto firstp = MakeGate("G0 | G1", {"CD4", "CD8"});
    FBooleanGate& first = *firstp;
    auto secondp = MakeGate("G1 & G0", {"CD4", "CD8"});
    FBooleanGate& second = *secondp;
    const Bytes a = Written(first, &table);
    const Bytes b = Written(second, &table);
    EXPECT_EQ(a, Cat({PlainCommon('Bool'), Text("G0 | G1"), BE32(UInt32(-2)), Text("CD4\tCD8")}));
    EXPECT_EQ(b, Cat({PlainCommon('Bool'), Text("G1 & G0"), BE32(2)}));
    EXPECT_EQ(Vec(table), (std::vector<std::string>{"A", "CD4\tCD8"}));

    // Reading has to start from the same table as writing and take the records in the same order:
    // the first adds entry 2, which the second then refers to.
    SStringArray readTable = Array({"A"});
    auto backA = ReadBack<FBooleanGate>(a, 125, &readTable);
    auto backB = ReadBack<FBooleanGate>(b, 125, &readTable);
    ASSERT_NE(backA, nullptr);
    ASSERT_NE(backB, nullptr);
    EXPECT_TRUE(backA->IsGateEquivalent(&first));
    EXPECT_TRUE(backB->IsGateEquivalent(&second));
    EXPECT_EQ(readTable.GetCount(), 2);
}

// The table holds one entry, so 1 is the one valid reference and -2 the one valid announcement. 3
// points past the end, -5 would leave a gap, and 0 is neither form. The most negative value is a
// case of its own because its negation does not fit in a signed 32-bit number.
TEST(FBooleanGateTest, PathTableReferencesOutsideTheTableAreRefused)
{
    const struct {
        const char* what;
        Bytes tail;
    } cases[] = {
        {"index past the table", BE32(3)},
        {"new entry not at the end", Cat({BE32(UInt32(-5)), Text("X")})},
        {"new entry before the end", Cat({BE32(0), Text("X")})},
        {"most negative", Cat({BE32(0x80000000u), Text("X")})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SStringArray table = Array({"A"});
        const Bytes bytes = Cat({PlainCommon('Bool'), Text("G0"), c.tail});
        try {
            ReadBack<FBooleanGate>(bytes, 125, &table);
            // Reached when the read did not throw. It records a failure without leaving the loop,
            // so the remaining cases still run.
            ADD_FAILURE() << "read";
        } catch (const LException& e) {
            EXPECT_EQ(e.GetErrorCode(), err_BadStreamData);
        }
    }
    // A new entry at the end of an empty table is -1.
    SStringArray empty;
    auto gate =
        ReadBack<FBooleanGate>(Cat({PlainCommon('Bool'), Text("G0"), BE32(UInt32(-1)), Text("P")}), 125, &empty);
    ASSERT_NE(gate, nullptr);
    SStringArray paths;
    gate->GetPaths(paths);
    EXPECT_EQ(Vec(paths), std::vector<std::string>{"P"});
}

// Comparing the gates shows that nothing was lost, and comparing the text written again shows that
// reading and writing settle on one form. The ampersand of the expression has to appear escaped in
// the attribute.
TEST(FBooleanGateTest, XMLFormRoundTrips)
{
    auto gp = MakeGate("G0 & !G1", {"CD4", "/CD8"});
    FBooleanGate& g = *gp;
    const std::string xml = XMLText(g);
    EXPECT_NE(xml.find("<BooleanGate specification=\"G0 &amp; !G1\">"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<GatePaths>"), std::string::npos) << xml;
    auto e = ParseXML(xml);
    ASSERT_NE(e, nullptr);
    FBooleanGate back;
    back.StreamSelfFromXML(e.get(), SXMLReadContext());
    EXPECT_TRUE(back.IsGateEquivalent(&g));
    EXPECT_EQ(XMLText(back), xml);
}

// SetCalculating returns the previous state, so the expectations below read the flag and clear it
// in one call. The source still reports true afterwards, so copying left its flag alone.
TEST(FBooleanGateTest, CopyKeepsExpressionAndPathsAndClearsTheFlags)
{
    auto gp = MakeGate("G0", {"CD4"});
    FBooleanGate& g = *gp;
    g.SetCalculating(true);
    FBooleanGate copy(g, 5, nullptr);
    EXPECT_EQ(copy.GetGateBit(), 5);
    EXPECT_TRUE(copy.IsGateEquivalent(&g));
    EXPECT_FALSE(copy.SetCalculating(false));
    EXPECT_FALSE(copy.MissingNode());
    EXPECT_TRUE(g.SetCalculating(false));
    // The same expression over another path is another gate, so equivalence has to look at the
    // paths too.
    auto otherp = MakeGate("G0", {"CD8"});
    FBooleanGate& other = *otherp;
    EXPECT_FALSE(other.IsGateEquivalent(&g));
}

// ---- computation ------------------------------------------------------------------

class BooleanComputeTest : public ::testing::Test {
protected:
    static constexpr SInt32 kEvents = 64;
    void SetUp() override
    {
        // With no controller installed there is no task pool to hand work to. The previous pointer
        // is kept and put back in TearDown because the variable is global.
        mSaved = gMPTaskController;
        gMPTaskController = nullptr;
        ASSERT_EQ(mMatrix.Load(), noErr);
        // Reserve returns the number of the bit it hands out. The loop stops once bit 5 is taken,
        // which leaves 1 to 4 for the operands and 5 for the result.
        while (mMatrix.Reserve() < 5) {
        }
        // A: events 0..31, B: every even event, C: events 16..47; bit 4 is
        // B's complement.
        for (SInt32 e = 0; e < kEvents; ++e) {
            mMatrix.Set(e, 1, A(e));
            mMatrix.Set(e, 2, B(e));
            mMatrix.Set(e, 3, C(e));
            mMatrix.Set(e, 4, !B(e));
        }
        // The first member lists the population's bits and the second is the bit of its
        // complement, or -1 if it has none. Only B has one, so B is the operand to negate when the
        // complement path is under test.
        mTree.Add("A", {{1}, -1});
        mTree.Add("B", {{2}, 4});
        mTree.Add("P/C", {{3}, -1});
        mTree.gatePath = "Sample/Bool";
    }
    void TearDown() override { gMPTaskController = mSaved; }

    static bool A(SInt32 e) { return e < 32; }
    static bool B(SInt32 e) { return e % 2 == 0; }
    static bool C(SInt32 e) { return e >= 16 && e < 48; }

    // Compares a whole result column with a rule evaluated event by event. The expectation inside
    // the loop is not fatal, so the mask is released even after a mismatch. A mask left behind
    // would show up in the test that scans the slots.
    template <class F>
    void ExpectColumn(SInt16 bit, F rule)
    {
        SInt32 mask = FakePopulations::MaskOf({bit});
        for (SInt32 e = 0; e < kEvents; ++e)
            EXPECT_EQ(mMatrix.Test(e, mask), rule(e)) << "event " << e;
        GMM_ReleaseMask(mask);
    }

    MPTaskController* mSaved = nullptr;
    SMemberMgr mMatrix{kEvents, 0};
    FakePopulations mTree;
};

// A chain of ands is computed from masks: one for the members of the plain operands and the
// complement for the negated one. That is why the double records one request for a complement and
// two ordinary ones. The result is the odd events from 17 to 31; event 33, for example, fails A.
TEST_F(BooleanComputeTest, AndFormCombinesFullAndNotMasks)
{
    auto gp = MakeGate("G0 & !G1 & G2", {"A", "B", "P/C"});
    FBooleanGate& g = *gp;
    g.SetGateBit(5);
    ASSERT_TRUE(ComputeBooleanGate(mMatrix, &g));
    EXPECT_TRUE(mMatrix.TestMemberValid(SInt16(5)));
    ExpectColumn(5, [](SInt32 e) { return A(e) && !B(e) && C(e); });
    EXPECT_EQ(mTree.notComputed.size(), 1u);
    EXPECT_EQ(mTree.computed.size(), 2u);
    EXPECT_FALSE(g.MissingNode());
    EXPECT_EQ(GMM_SlotCount() > 0, true);
}

// If the combined mask were cut to the width of the first operand, bit 12 would drop out and the
// result would be A alone, events 0 to 31. With both bits kept it is events 16 to 31.
TEST_F(BooleanComputeTest, AndFormKeepsTheBitsOfWiderOperands)
{
    // The first operand's mask is one byte; the second's bit lies beyond it.
    while (mMatrix.Reserve() < 12) {
    }
    for (SInt32 e = 0; e < kEvents; ++e)
        mMatrix.Set(e, 12, C(e));
    // The last member limits this operand's mask to one byte.
    mTree.Add("Short", {{1}, -1, -1, nullptr, 1});
    mTree.Add("Wide", {{12}, -1});
    auto gp = MakeGate("G0 & G1", {"Short", "Wide"});
    FBooleanGate& g = *gp;
    g.SetGateBit(5);
    ASSERT_TRUE(ComputeBooleanGate(mMatrix, &g));
    ExpectColumn(5, [](SInt32 e) { return A(e) && C(e); });
}

// With no variables the path list must be empty too. "1" keeps every event, while "0" and "!1"
// keep none, so the first character is enough to tell the expected outcome.
TEST_F(BooleanComputeTest, AndFormWithoutOperandsIsItsConstant)
{
    for (const char* spec : {"1", "0", "!1"}) {
        auto gp = MakeGate(spec, {});
        FBooleanGate& g = *gp;
        g.SetGateBit(5);
        ASSERT_TRUE(ComputeBooleanGate(mMatrix, &g));
        const bool all = spec[0] == '1';
        ExpectColumn(5, [all](SInt32) { return all; });
    }
}

// An event belongs to the gate when the formula gives anything but zero, negative values included.
// With operands as 0 or 1, G1 - G0 is 1 or -1 where they differ and 0 where they agree, hence the
// "not equal" rule. G0 / G1 is 1 only when both are 1, since 0 / 1 is 0 and a zero divisor is an
// error.
TEST_F(BooleanComputeTest, FormulaFormEvaluatesPerEvent)
{
    const struct {
        const char* spec;
        bool (*rule)(SInt32);
    } cases[] = {
        {"(G0 | G1)", [](SInt32 e) { return A(e) || B(e); }},
        {"(G0 | G1) & !G2", [](SInt32 e) { return (A(e) || B(e)) && !C(e); }},
        {"!(G1 & G0)", [](SInt32 e) { return !(A(e) && B(e)); }},
        {"G0 | G1 | G2", [](SInt32 e) { return A(e) || B(e) || C(e); }},
        // Formulas beyond the logical operators are evaluated event by event;
        // an evaluation error (here a division by 0) leaves the event out.
        {"MAX(G0, G1) & !G2", [](SInt32 e) { return (A(e) || B(e)) && !C(e); }},
        {"(G0 / G1)", [](SInt32 e) { return A(e) && B(e); }},
        {"(G1 - G0)", [](SInt32 e) { return A(e) != B(e); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spec);
        // The number of paths has to equal the number of variables, so the third path is supplied
        // only when the formula uses G2.
        auto gp = std::string(c.spec).find("G2") == std::string::npos ? MakeGate(c.spec, {"A", "B"})
                                                                       : MakeGate(c.spec, {"A", "B", "P/C"});
        FBooleanGate& g = *gp;
        g.SetGateBit(5);
        ASSERT_TRUE(ComputeBooleanGate(mMatrix, &g));
        ExpectColumn(5, c.rule);
        // Negation is worked out inside the formula, so no complement is requested here, not even
        // for !G2.
        EXPECT_TRUE(mTree.notComputed.empty());
    }
}

// A workspace just opened shows an operand gone before anything is computed;
// a gate no population holds yet has nothing to resolve against.
TEST_F(BooleanComputeTest, MissingOperandShowsBeforeTheGateIsComputed)
{
    struct Case {
        const char* second;
        // Whether the gate is attached to a population before it is asked, and the answer expected
        // from MissingNode.
        bool placed, missing;
    };
    const Case cases[] = {
        {"Gone", true, true},
        {"B", true, false},
        {"Gone", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.second) + (c.placed ? " placed" : " not placed"));
        auto gp = MakeGate("G0 & G1", {"A", c.second});
        if (c.placed) gp->SetPopulation(reinterpret_cast<FPopulationNode*>(&mTree));
        EXPECT_EQ(gp->MissingNode(), c.missing);
    }
}

// In the and form a missing operand empties the result even when it is negated. Treating "Gone" as
// an empty population would make !G1 true for every event and wrongly leave A.
TEST_F(BooleanComputeTest, MissingOperandEmptiesAndFormAndCountsAsZeroInFormulas)
{
    auto gp = MakeGate("G0 & !G1", {"A", "Gone"});
    FBooleanGate& g = *gp;
    g.SetGateBit(5);
    g.SetPopulation(reinterpret_cast<FPopulationNode*>(&mTree));
    ASSERT_TRUE(ComputeBooleanGate(mMatrix, &g));
    ExpectColumn(5, [](SInt32) { return false; });
    EXPECT_TRUE(g.MissingNode());
    // Checked before the second gate is computed, so the single notice belongs to the first. Its
    // message has to contain the gate's own path, which the double supplies.
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_NE(TheNotificationDouble().notices[0].message.find("Sample/Bool"), std::string::npos)
        << TheNotificationDouble().notices[0].message;

    auto fp = MakeGate("(G0 | G1)", {"A", "Gone"});
    FBooleanGate& f = *fp;
    f.SetGateBit(5);
    ASSERT_TRUE(ComputeBooleanGate(mMatrix, &f));
    // The missing operand counts as 0, so A or 0 leaves A. This gate writes to the same bit as the
    // one before, so the emptied column has to be overwritten.
    ExpectColumn(5, [](SInt32 e) { return A(e); });
    // Every mask handed out was released.
    for (SInt32 i = 0; i < GMM_SlotCount(); ++i) {
        // The masks that may still be valid are the two the matrix holds for itself.
        if (GMM_MaskValid(i)) {
            EXPECT_TRUE(i == mMatrix.GetReservedMask() || i == mMatrix.GetValidMaskIndex()) << i;
        }
    }
}

// No population was added under this path. The test looks at how the first lookup was made, and
// the double records the mode next to the path.
TEST_F(BooleanComputeTest, RelativePathsAreResolvedRelatively)
{
    auto gp = MakeGate("G0", {"/x"});
    FBooleanGate& g = *gp;
    g.SetGateBit(5);
    ASSERT_TRUE(ComputeBooleanGate(mMatrix, &g));
    ASSERT_FALSE(mTree.lookups.empty());
    EXPECT_EQ(mTree.lookups[0], "/x (relative)");
}

// The calculating flag guards against re-entry. While it is set, the computation returns false and
// the column is not marked valid; a successful run clears the flag again.
TEST_F(BooleanComputeTest, AGateBeingComputedIsNotComputedAgain)
{
    auto gp = MakeGate("G0", {"A"});
    FBooleanGate& g = *gp;
    g.SetGateBit(5);
    g.SetCalculating(true);
    EXPECT_FALSE(ComputeBooleanGate(mMatrix, &g));
    EXPECT_FALSE(mMatrix.TestMemberValid(SInt16(5)));
    g.SetCalculating(false);
    ASSERT_TRUE(ComputeBooleanGate(mMatrix, &g));
    EXPECT_FALSE(g.SetCalculating(false));
}

// "G0 &" cannot be parsed, and "G0 & G1" has two variables for one path. Both have to throw, leave
// the column invalid and clear the calculating flag, since a flag left set would make later
// attempts return false.
TEST_F(BooleanComputeTest, StoredSpecificationThatNoLongerFitsIsAnInternalError)
{
    TheFailedCheckDouble().reports.clear();
    const struct {
        const char* spec;
        // The text of the failed check as it stands in the source, so renaming a variable in that
        // condition changes the expected string.
        const char* check;
    } cases[] = {{"G0 &", "false"}, {"G0 & G1", "nValues == fPaths.GetCount()"}};
    for (const auto& c : cases) {
        auto gp = MakeGate(c.spec, {"A"});
        FBooleanGate& g = *gp;
        g.SetGateBit(5);
        EXPECT_THROW(ComputeBooleanGate(mMatrix, &g), LException);
        ASSERT_FALSE(TheFailedCheckDouble().reports.empty());
        EXPECT_EQ(TheFailedCheckDouble().reports.back().expression, c.check);
        EXPECT_FALSE(g.SetCalculating(false));  // cleared on the way out
        EXPECT_FALSE(mMatrix.TestMemberValid(SInt16(5)));
    }
    // The reports are held in a shared double, so they are emptied for whatever test runs next.
    TheFailedCheckDouble().reports.clear();
}

// Checks the gates against rules evaluated directly on decoded channel values, on several thousand
// events and with a pool installed, where the fixture tests use 64 events and none.
TEST(BooleanRealFileTest, GatesOnARealFileMatchAPlainComputation)
{
    const std::string dir = RealDataDir().empty() ? "" : RealDataDir() + "/fcs";
    const std::string path = dir + "/3FITC_4PE_004.fcs";
    if (dir.empty() || !std::filesystem::exists(path))
        QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
    MPTaskController* saved = gMPTaskController;
    MPTaskController pool(true);
    gMPTaskController = &pool;
    FWorkspace workspace;
    FSample sample(&workspace);
    FSSpec spec;
    FSPathMakeFSSpec(path, &spec);
    FCSFileStream s(spec, &sample);
    s.Open();
    ASSERT_EQ(s.Parse(true, 0, false), 0);
    const SInt32 n = s.GetNEvents();
    ASSERT_GT(n, 4999);
    ASSERT_GE(s.GetNParms(), 3);
    // The channels are copied out once, so the expected values do not depend on the matrix under
    // test.
    std::vector<std::vector<UInt16>> ch(3, std::vector<UInt16>(size_t(n)));
    for (SInt32 k = 0; k < 3; ++k)
        for (SInt32 e = 0; e < n; ++e)
            ch[size_t(k)][size_t(e)] = s.GetParm(k)->GetShort(e);

    // Three rectangle-like rules on the decoded channels give the operands.
    SMemberMgr m(UInt32(n), 0);
    ASSERT_EQ(m.Load(), noErr);
    while (m.Reserve() < 6) {
    }
    auto ruleA = [&](SInt32 e) { return ch[0][size_t(e)] >= 200; };
    auto ruleB = [&](SInt32 e) { return ch[1][size_t(e)] < 300; };
    auto ruleC = [&](SInt32 e) { return ch[2][size_t(e)] >= 100 && ch[0][size_t(e)] < 800; };
    for (SInt32 e = 0; e < n; ++e) {
        m.Set(e, 1, ruleA(e));
        m.Set(e, 2, ruleB(e));
        m.Set(e, 3, ruleC(e));
        // Bit 4 has to be the exact complement of bit 2, because the and forms take !G1 from it.
        m.Set(e, 4, !ruleB(e));
    }
    FakePopulations tree;
    tree.Add("A", {{1}, -1});
    tree.Add("B", {{2}, 4});
    tree.Add("C", {{3}, -1});

    const struct {
        const char* spec;
        std::function<bool(SInt32)> rule;
    } cases[] = {
        {"G0 & !G1 & G2", [&](SInt32 e) { return ruleA(e) && !ruleB(e) && ruleC(e); }},
        {"G0 & G1", [&](SInt32 e) { return ruleA(e) && ruleB(e); }},
        {"G0 & !G1", [&](SInt32 e) { return ruleA(e) && !ruleB(e); }},
        {"(G0 | G1) & !G2", [&](SInt32 e) { return (ruleA(e) || ruleB(e)) && !ruleC(e); }},
    };
    std::vector<SInt32> counts;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spec);
        auto gp = std::string(c.spec).find("G2") == std::string::npos ? MakeGate(c.spec, {"A", "B"})
                                                                       : MakeGate(c.spec, {"A", "B", "C"});
        FBooleanGate& g = *gp;
        g.SetGateBit(5);
        ASSERT_TRUE(ComputeBooleanGate(m, &g));
        SInt32 mask = FakePopulations::MaskOf({5});
        SInt32 expected = 0;
        for (SInt32 e = 0; e < n; ++e) {
            expected += c.rule(e);
            // Fatal on purpose in effect: the first wrong event ends the test, where a plain
            // expectation could print thousands of lines.
            ASSERT_EQ(m.Test(e, mask), c.rule(e)) << "event " << e;
        }
        EXPECT_EQ(m.Count(mask), expected);
        counts.push_back(expected);
        GMM_ReleaseMask(mask);
    }
    // A population and its outside within A make up A.
    SInt32 a = FakePopulations::MaskOf({1});
    // Depends on the order of the cases: index 1 is A and B, index 2 is A and not B. The two are
    // disjoint and together give A.
    EXPECT_EQ(counts[1] + counts[2], m.Count(a));
    GMM_ReleaseMask(a);
    // The global must stop pointing at the local pool before the pool is destroyed at the end of
    // the scope.
    gMPTaskController = saved;
}
