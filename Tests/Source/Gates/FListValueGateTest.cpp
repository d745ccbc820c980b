/*
 * Checks the gate that holds a list of whole numbers, together with the table that translates
 * sample information texts into such numbers. The list is followed through its binary record and
 * its XML element, with damaged counts in both: the record is refused, while the element yields
 * what it can. The table is parsed once from text with mixed line ends and then asked for the
 * values that belong to a column's text. A last test shows which header keyword marks a parameter
 * as sample information.
 */
#include "Source/Data/Gates/FListValueGate.h"

#include "Source/Data/FCSAndRelated/FFCSHeader.h"
#include "Tests/Source/Gates/GateKindsTestSupport.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

using namespace gatekinds;

namespace {

// Copied into a vector so that a failed comparison prints the numbers.
std::vector<SInt32> Values(const TSArray<SInt32>& a)
{
    std::vector<SInt32> v;
    for (SInt32 i = 0; i < a.GetCount(); ++i)
        v.push_back(a[i]);
    return v;
}

std::vector<SInt32> Values(FListValueGate& g)
{
    TSArray<SInt32>* list = nullptr;
    g.GetListValues(list);
    return Values(*list);
}

void SetValues(FListValueGate& g, std::initializer_list<SInt32> values)
{
    TSArray<SInt32> a;
    for (SInt32 v : values)
        a[a.GetCount()] = v;
    g.SetListValues(a);
}

}  // namespace

TEST(FListValueGateTest, RecordIsCountThenValues)
{
    FListValueGate g;
    EXPECT_EQ(g.GetGateType(), UInt32('LisV'));
    SetValues(g, {3, 1, -2});
    // After the common part come the count and that many four-byte values, 16 bytes for three; -2
    // is stored in two's complement.
    const Bytes expected = Cat({PlainCommon('LisV'), BE32(3), BE32(3), BE32(1), BE32(UInt32(-2))});
    EXPECT_EQ(Written(g), expected);
    EXPECT_EQ(expected.size() - PlainCommon('LisV').size(), 4u + 4u * 3u);
    auto back = ReadBack<FListValueGate>(expected);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Values(*back), (std::vector<SInt32>{3, 1, -2}));
    EXPECT_TRUE(back->IsGateEquivalent(&g));

    // A negative count, a count of 2 with one value, and a count whose size in bytes does not fit
    // 32 bits: 0x7FFFFFFF times 4 would wrap to -4 and could slip past a comparison with the bytes
    // left.
    for (const Bytes& bad : {Cat({PlainCommon('LisV'), BE32(UInt32(-1))}),
                             Cat({PlainCommon('LisV'), BE32(2), BE32(1)}),
                             Cat({PlainCommon('LisV'), BE32(0x7FFFFFFF), BE32(1)})}) {
        try {
            ReadBack<FListValueGate>(bad);
            ADD_FAILURE() << "read";
        } catch (const LException& e) {
            EXPECT_TRUE(e.GetErrorCode() == err_BadStreamData || e.GetErrorCode() < 0) << e.GetErrorCode();
        }
    }
    FListValueGate copy(g, 4, nullptr);
    EXPECT_TRUE(copy.IsGateEquivalent(&g));
    // The same count with other values, then a shorter list: both order and length take part in
    // the comparison.
    SetValues(copy, {3, 2, 1});
    EXPECT_FALSE(copy.IsGateEquivalent(&g));
    SetValues(copy, {3, 1});
    EXPECT_FALSE(copy.IsGateEquivalent(&g));
}

TEST(FListValueGateTest, XMLValuesAreCappedByWhatIsPresent)
{
    FListValueGate g;
    SetValues(g, {3, 1, 2});
    const std::string xml = XMLText(g);
    EXPECT_EQ(xml.rfind("<ListValue nValues=\"3\">", 0), 0u) << xml;
    EXPECT_NE(xml.find("<values>3,1,2</values>"), std::string::npos) << xml;
    FListValueGate back;
    back.StreamSelfFromXML(ParseXML(xml).get(), SXMLReadContext());
    EXPECT_EQ(Values(back), (std::vector<SInt32>{3, 1, 2}));

    // The result is as long as the smaller of nValues and the values present, and a missing or
    // negative nValues counts as 0. A text that is no number or does not fit becomes 0 and keeps
    // its place, so -4 stays third after the "x" and the oversized number: 1, 0, 0 would be cut at
    // 4 only after it.
    const struct {
        const char* xml;
        std::vector<SInt32> values;
    } cases[] = {
        {"<ListValue nValues=\"2\"><values>5,6,7</values></ListValue>", {5, 6}},
        {"<ListValue nValues=\"5\"><values>5,6</values></ListValue>", {5, 6}},
        {"<ListValue><values>5,6</values></ListValue>", {}},
        {"<ListValue nValues=\"2\" />", {}},
        {"<ListValue nValues=\"-3\"><values>5</values></ListValue>", {}},
        {"<ListValue nValues=\"4\"><values>1,99999999999,x,-4</values></ListValue>", {1, 0, -4}},
        {"<ListValue nValues=\"2000000000\"><values>8</values></ListValue>", {8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        FListValueGate r;
        r.StreamSelfFromXML(ParseXML(c.xml).get(), SXMLReadContext());
        EXPECT_EQ(Values(r), c.values);
    }
}

TEST(FListValueGateTest, SampleInformationTableAndGateValues)
{
    SampleInfoTable table;
    // A line may end in \r, \n or both, and blank lines are skipped. Quotes around a value are
    // dropped, "4x" reads as 4, and the cell "Extra" has no heading to belong to.
    FListValueGate::ParseSampleInfoTable(SString("Value\tTreatment\n\"1\"\tA\r\n\n2\tB\r3\tA\r  \r4x\tC\tExtra\r"), table);
    // The heading of the value column is not counted, so column 0 is "Treatment".
    ASSERT_EQ(table.columnNames.GetCount(), 1);
    EXPECT_EQ(Str(*table.columnNames[0]), "Treatment");
    EXPECT_EQ(table.values, (std::vector<SInt32>{1, 2, 3, 4}));
    ASSERT_EQ(table.texts.size(), 4u);
    EXPECT_EQ(Str(*table.texts[2][0]), "A");

    // Column -1 means that the text is itself the value: "42 wells" gives 42 and "none" gives 0. A
    // column outside the table matches nothing.
    const struct {
        SInt32 column;
        const char* text;
        std::vector<SInt32> values;
    } cases[] = {
        {0, "A", {1, 3}}, {0, "B", {2}}, {0, "Z", {}}, {-1, "42 wells", {42}}, {-1, "none", {0}}, {3, "A", {}},
    };
    for (const auto& c : cases) {
        TSArray<SInt32> values;
        FListValueGate::ValuesForText(table, c.column, SString(c.text), values);
        EXPECT_EQ(Values(values), c.values) << c.column << " " << c.text;
    }
}

TEST(FListValueGateTest, SampleInformationParametersAreMarkedByKeyword)
{
    FSample sample;
    auto* header = new FFCSHeader;
    // The number inside the keyword is the parameter's number, and the text must be "Keyed":
    // parameter 3 has another text and parameter 1 has no keyword.
    header->SetKeywordValue(SString("QY_P2TYPE"), SString("Keyed"));
    header->SetKeywordValue(SString("QY_P3TYPE"), SString("Value"));
    sample.SetFCSHeader(header);
    EXPECT_FALSE(FListValueGate::IsSampleInformationParameter(&sample, 1));
    EXPECT_TRUE(FListValueGate::IsSampleInformationParameter(&sample, 2));
    EXPECT_FALSE(FListValueGate::IsSampleInformationParameter(&sample, 3));
    EXPECT_FALSE(FListValueGate::IsSampleInformationParameter(nullptr, 2));
}
