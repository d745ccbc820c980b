// What a population row shows in the sample outline's columns and the
// column definitions it hands to the table editor.
#include "SClass/ListsAndIterators/SwappableArrays.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Data/Gates/FBooleanGate.h"
#include "Source/Data/Gates/FEventNumberGate.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Tests/Source/Gates/GateComputeTestSupport.h"
#include "Tests/Source/Sample/SampleGateSupport.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// Builds one sample of 100 events with a small tree of gated populations, then compares the text
// each row gives for a column, and the XML it gives for table columns, with expected strings.
// SetUp makes a fresh tree for every test, and tests that need further gates add them to it. Row
// text is read through Text, which calls GetDisplayColumn. Drawing never counts, so a test that
// expects numbers must call ComputePopulationGates first.
SVColumn PopulationColumn(UInt8 kind, const char* heading = "")
{
    return ColumnOfType(kind, heading);
}

// Expected values are formatted by SString itself, with the same 3 throughout, so the cases depend
// on the number and not on a hand-written rounding of it.
std::string Percent(float value)
{
    SString text;
    text.Assign(value, 3);
    return Str(text);
}

// Given events that count as loaded.
class ColumnsSample : public gatecompute::GivenSample {
public:
    bool DataLoaded() const override { return true; }
};

// A Boolean gate one of whose operands is missing.
class BrokenBooleanGate : public FBooleanGate {
public:
    // Reports a missing operand at once, so the test needs no paths or specification on the gate.
    bool MissingNode() const override { return true; }
};

// S (100 events on X and Y): A = events 0..59, B = 20..99 below A, Z = no
// events, Y0 below Z; polygon and range gates are added by the tests.
class PopulationColumnsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallServiceDoubles();
        std::vector<UInt16> x(100), y(100);
        for (UInt16 i = 0; i < 100; ++i) {
            x[i] = i;
            // X runs 0..99 and Y 100..199, so an event's number is also its X value.
            y[i] = UInt16(100 + i);
        }
        gatekinds::AddChannels(*sample, "X", x, 1024);
        gatekinds::AddChannels(*sample, "Y", y, 1024);
        // Must be set before the AddEvents calls, which make their gates through this manager.
        gates = sampletest::LoadEventsAndGates(*sample, 100);
        root = new FSampleNode(sample, SString("S"), &workspace);
        a = AddEvents(root, "A", 0, 59);
        // B's own bounds are 20..99, but it lies below A (0..59), so it counts only 20..59: 40
        // events.
        b = AddEvents(a, "B", 20, 99);
        // The bounds are reversed on purpose: no event is both at least 50 and at most 40, so Z
        // and everything below it count 0.
        z = AddEvents(root, "Z", 50, 40);
        zChild = AddEvents(z, "Y0", 0, 10);
        prefs = workspace.WorkspacePreferences();
    }
    void TearDown() override { root->Delete(); }

    FPopulationNode* AddEvents(FAnalysisNode* parent, const char* name, SInt32 first, SInt32 last)
    {
        FEventNumberGate* gate = gates->MakeEventGate();
        gate->SetGateBounds(first, last);
        return Add(parent, name, gate);
    }
    // Links node and gate both ways: the node finds its gate by the gate bit, and the gate is told
    // its population. The gate must already belong to the manager, as the bit is read when the
    // node is created.
    FPopulationNode* Add(FAnalysisNode* parent, const char* name, FGate* gate)
    {
        FPopulationNode* node = root->CreatePopulationNode(SString(name), parent, gate->GetGateBit());
        root->AddPopulationNode(node, parent);
        gate->SetPopulation(node);
        return node;
    }
    // A range gate lies on X alone, so its graph becomes a histogram and Y is named on neither the
    // graph nor the outline. Other types name both axes on both.
    FPopulationNode* AddPolygon(const char* name, UInt32 type, const std::vector<Point>& raw)
    {
        GraphSpec spec;
        spec.SetXAxisName(SString("X"));
        ObPolygon* outline = gatecompute::Outline(type, raw);
        outline->SetXAxisName(SString("X"));
        if (type == kObRangeType) {
            spec.SetType(kGraphTypeHistogram);
        } else {
            spec.SetYAxisName(SString("Y"));
            outline->SetYAxisName(SString("Y"));
        }
        return Add(root, name, gates->MakeGate(&spec, outline, nullptr));
    }
    std::string Text(FPopulationNode* node, const SVColumn& column, bool* errorShown = nullptr)
    {
        // Starts with leftover text, so a case that expects an empty string proves the call
        // cleared it.
        SString out("stale");
        node->GetDisplayColumn(column, out, 0, false, errorShown);
        return Str(out);
    }
    // Sets both preferences on every call, so no case inherits a setting from the one before.
    void Show(bool frequencies, bool ofParent)
    {
        prefs->SetPreferenceSource(WS_ShowGateFrequencies)->WS_ShowGateFrequencies = frequencies;
        prefs->SetPreferenceSource(WS_ShowFrequencyOfParent)->WS_ShowFrequencyOfParent = ofParent;
    }

    FWorkspace workspace;
    ColumnsSample* sample = new ColumnsSample;
    FGateMgr* gates = nullptr;
    GenericPreferences* prefs = nullptr;
    FSampleNode* root = nullptr;
    FPopulationNode *a = nullptr, *b = nullptr, *z = nullptr, *zChild = nullptr;
};

TEST_F(PopulationColumnsTest, StatisticAndCountColumnsShowWhatIsCountedNeverComputing)
{
    // Nothing is counted yet: drawing the row computes nothing.
    Show(true, false);
    // Frequencies are switched on here, so the empty text comes from the missing count and not
    // from the preference.
    EXPECT_EQ(Text(b, PopulationColumn(2)), "");
    EXPECT_EQ(Text(b, PopulationColumn(3)), "");
    // Count(false) only reports, so this shows that drawing the two columns left B uncounted.
    EXPECT_EQ(b->Count(false), kCountNotCounted);

    // Computing a population also counts those on its path, which is how A and Z get their counts
    // without calls of their own.
    ASSERT_TRUE(b->ComputePopulationGates());
    ASSERT_TRUE(zChild->ComputePopulationGates());
    ASSERT_EQ(z->Count(false), 0);
    // B has 40 of 100 events, so 40 of the total, and 40 of A's 60, about 66.7, of its parent. A's
    // parent is the sample, so A gives 60 either way. Y0 has 0 of 100, shown as zero, but of its
    // parent it would be 0 of 0, which has no value and stays empty.
    struct Case {
        bool frequencies, ofParent;
        FPopulationNode* node;
        std::string statistic;
    } cases[] = {
        {false, false, b, ""},
        {false, true, b, ""},
        {true, false, a, Percent(60.0f)},
        {true, false, b, Percent(40.0f)},
        {true, true, a, Percent(60.0f)},          // of the sample: of all events
        {true, true, b, Percent(40.0f / 0.6f)},   // of A
        {true, true, zChild, ""},                 // the parent counts nothing
        {true, false, zChild, Percent(0.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Str(c.node->OwnName()) + (c.frequencies ? " shown" : "") + (c.ofParent ? " of parent" : ""));
        Show(c.frequencies, c.ofParent);
        EXPECT_EQ(Text(c.node, PopulationColumn(2)), c.statistic);
    }
    EXPECT_EQ(Text(b, PopulationColumn(3, "#Cells")), "40");
    // A counted zero is shown as "0"; only an uncounted population leaves this column empty.
    EXPECT_EQ(Text(zChild, PopulationColumn(3)), "0");
    // Name and annotation come from the row itself.
    b->SetAnnotation(SString("gated"));
    EXPECT_EQ(Text(b, PopulationColumn(1)), "B");
    EXPECT_EQ(Text(b, PopulationColumn(10)), "gated");
}

TEST_F(PopulationColumnsTest, ABooleanGateWithAMissingReferenceShowsRefErrorOnce)
{
    auto* broken = new BrokenBooleanGate;
    gates->AddGate(broken);
    FPopulationNode* node = Add(root, "Bool", broken);
    bool shown = false;
    // The flag goes in false and comes back true, and is then handed on to the next column of the
    // same row, which must not repeat the error.
    EXPECT_EQ(Text(node, PopulationColumn(2), &shown), "RefError");
    EXPECT_TRUE(shown);
    EXPECT_EQ(Text(node, PopulationColumn(3), &shown), "");
    // With no flag passed the count column is still blank, so its silence does not depend on the
    // flag.
    EXPECT_EQ(Text(node, PopulationColumn(3)), "");
    EXPECT_EQ(Text(node, PopulationColumn(1)), "Bool");
}

TEST_F(PopulationColumnsTest, GateColumnsDescribeTheGate)
{
    // Only X gets a stain, so the polygon's text shows both ways of naming a parameter.
    sample->FindParmByName(SString("X"), false)->SetStain(SString("CD4"));
    FPopulationNode* poly = AddPolygon("Poly", kObPolygonType, {{64, 64}, {64, 128}, {192, 128}});
    FPopulationNode* range = AddPolygon("Range", kObRangeType, {{0, 10}, {0, 60}});
    FGate* polyGate = poly->GetGate();
    ASSERT_NE(polyGate, nullptr);

    // y first, a parameter without stain by name alone.
    EXPECT_EQ(Text(poly, PopulationColumn(11)), "Y vs. X:CD4");
    EXPECT_EQ(Text(range, PopulationColumn(11)), "X:CD4");
    EXPECT_EQ(Text(a, PopulationColumn(11)), "");   // an event-number gate has no parameters
    EXPECT_TRUE(poly->UsesColumnType(11));
    // False here does not mean the column is blank: column 12 gives the gate's coordinates just
    // below.
    EXPECT_FALSE(poly->UsesColumnType(12));

    SString text;
    // The expected text is taken from the gate, so these checks pin which gate string each column
    // relays, not how it is written.
    polyGate->GetCoordinateString(text);
    EXPECT_EQ(Text(poly, PopulationColumn(12)), Str(text));
    polyGate->GetVertexQYMLString(text);
    EXPECT_EQ(Text(poly, PopulationColumn(19)), Str(text));
    polyGate->GetOffsetVectorString(text);
    EXPECT_EQ(Text(poly, PopulationColumn(13)), Str(text));

    // Centre and area: "{x,y: area}", the y part only when not 0.
    float x = 0, y = 0, area = 0;
    polyGate->GetInfo(x, y, area, false);
    // The comma looked for below appears only when y is not 0, so this is settled first.
    ASSERT_NE(y, 0.0f);
    const std::string centre = Text(poly, PopulationColumn(18));
    EXPECT_EQ(centre.front(), '{');
    EXPECT_NE(centre.find(','), std::string::npos);
    EXPECT_NE(centre.find(": "), std::string::npos);
    EXPECT_EQ(centre.back(), '}');
    range->GetGate()->GetInfo(x, y, area, false);
    SString rangeCentre("{");
    rangeCentre.Append(x, 3);
    // The range gate's y is not assumed, so the expected text follows the same rule as the column.
    if (y != 0) {
        rangeCentre.Append(',');
        rangeCentre.Append(y, 3);
    }
    rangeCentre.Append(": ");
    rangeCentre.Append(area, 3);
    rangeCentre.Append('}');
    EXPECT_EQ(Text(range, PopulationColumn(18)), Str(rangeCentre));
    // A gate without a centre gives "n/a" here, while the parameter column leaves the same row
    // empty.
    EXPECT_EQ(Text(a, PopulationColumn(18)), "n/a");

    // Vertex property columns: "GateVertex_<n>_<parameter>", "Q" for -1.
    for (auto [heading, index, isX] : {std::tuple{"GateVertex_2_x", 1, true}, std::tuple{"GateVertex_1_Y", 0, false},
                                       std::tuple{"GateVertex_q_X", -1, true}}) {
        SCOPED_TRACE(heading);
        // Headings count vertices from 1 and the gate from 0, so "GateVertex_2_x" asks for index
        // 1. Letter case does not matter: "x" finds X, and "q" works as "Q".
        polyGate->GetCoordinate(index, isX, text);
        EXPECT_EQ(Text(poly, PopulationColumn(255, heading)), Str(text));
    }
    // Three ways to stay blank: a parameter the gate does not use, a heading of another form, and
    // a gate without vertices.
    EXPECT_EQ(Text(poly, PopulationColumn(255, "GateVertex_1_Z")), "");
    EXPECT_EQ(Text(poly, PopulationColumn(255, "Comment")), "");
    EXPECT_EQ(Text(a, PopulationColumn(255, "GateVertex_1_X")), "");
}

// Joins the child elements only and leaves out the enclosing one, so an element without columns
// gives an empty string.
std::string ColumnsText(SXMLElement* element)
{
    std::string out;
    for (SInt32 i = 0; i < element->GetElementCount(); ++i) {
        SString text;
        element->GetElementAt(i)->StreamTo(text);
        out += Str(text);
    }
    return out;
}

TEST_F(PopulationColumnsTest, TableColumnsNameTheStatisticOrAttributeOfThePopulation)
{
    const std::string id = "SampleID=\"0.0.0\"";
    // These kinds are numbered apart from the outline's column types: the count is 1 here but 3
    // there. The sample has no parent, so its kind 3 becomes "Freq. of Total". No gate is
    // computed, since a definition names a statistic without needing its value.
    struct Case {
        FPopulationNode* node;
        SInt32 kind;
        std::string columns;
    } cases[] = {
        {b, 1, "<Column valueType=\"Statistic\" statistic=\"Count\" subset=\"A/B\" " + id + " />\r"},
        {b, 2, "<Column valueType=\"Statistic\" statistic=\"Freq. of Total\" subset=\"A/B\" " + id + " />\r"},
        {b, 3, "<Column valueType=\"Statistic\" statistic=\"Freq. of Parent\" subset=\"A/B\" " + id + " />\r"},
        {root, 3, "<Column valueType=\"Statistic\" statistic=\"Freq. of Total\" subset=\"Ungated\" " + id + " />\r"},
        {a, 5, "<Column valueType=\"Attribute\" attribute=\"Comment\" subset=\"A\" " + id + " />\r"},
        {a, 17, "<Column valueType=\"Attribute\" attribute=\"GatePositionArea\" subset=\"A\" " + id + " />\r"},
        {a, 18, "<Column valueType=\"Attribute\" attribute=\"GateOffsetVector\" subset=\"A\" " + id + " />\r"},
        {a, 4, ""},
        {a, 12, ""},   // no matrix of more than two fluorochromes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // The caller owns the returned element.
        std::unique_ptr<SXMLElement> element(c.node->GetTableColumnsXML(nullptr, 0, c.kind));
        // A kind that yields no column still returns an element, just one without children.
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(ColumnsText(element.get()), c.columns);
    }
}

}  // namespace
