// The layout record: its disk order, its texts and their checks, and the
// discriminator's keyword lists.
#include "Source/Data/CoreFoundationInterface/LayoutInfoRec.h"

#include "Platform/Framework/LException.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The raw bytes of the record, so that a comparison covers each field, the reserved areas and what
// lies behind the end of a text.
std::string LirBytes(const LayoutInfoRec& r) { return std::string(reinterpret_cast<const char*>(&r), sizeof r); }

// Copies the keywords into standard strings, which the test macros can compare and print as a
// list.
std::vector<std::string> LirKeywords(const SStringArray& a)
{
    std::vector<std::string> out;
    for (SInt32 i = 0; i < a.GetCount(); ++i) out.push_back(StdOfSString(*a[i]));
    return out;
}

SStringArray LirArray(const std::vector<std::string>& words)
{
    SStringArray a;
    // Indexing with NextNewElement appends an element and gives a pointer to it, so the words keep
    // their order.
    for (const std::string& w : words) *a[SStringArray::NextNewElement] = SString(w.c_str());
    return a;
}

}  // namespace

TEST(LayoutInfoRecTest, DiskOrderIsBigEndianFieldByFieldAndItsOwnInverse)
{
    LayoutInfoRec r{};
    QyntelPrefsObject::DefaultLayoutInfo(r);
    // Four different values, so that a swap of the whole rectangle instead of its single numbers
    // would show.
    r.windowPosition = Rect{10, 20, 300, 400};
    r.layoutFlags = 0x01020304;
    r.magnification = 75.0f;
    r.reportType = 'Html';
    // Rising values make any reordering inside the reserved bytes visible; equal bytes would hide
    // it.
    for (size_t i = 0; i < sizeof r.reservedA; ++i) r.reservedA[i] = static_cast<UInt8>(i + 1);
    for (size_t i = 0; i < sizeof r.reservedB; ++i) r.reservedB[i] = static_cast<UInt8>(0xF0 + i);
    r.SetLayoutName(SString("Page"));
    std::memset(r.layoutName + 5, 0x7A, sizeof r.layoutName - 5);   // bytes behind the text
    const LayoutInfoRec host = r;

    LayoutInfoRec disk = r;
    // The same function serves both directions: applied to a host record it gives the disk order,
    // because swapping the bytes of a number twice restores it.
    SwapLayoutBigToHost(disk);
    const std::string b = LirBytes(disk);
    EXPECT_EQ(b.substr(0, 4), "Info");
    EXPECT_EQ(b.substr(16, 4), std::string("\0\0\0\4", 4));                  // Center
    EXPECT_EQ(b.substr(124, 4), std::string("\1\2\3\4", 4));
    // The float is swapped as a four-byte number: 75.0 has the bits 42 96 00 00.
    EXPECT_EQ(b.substr(136, 4), std::string("\x42\x96\0\0", 4));               // 75.0f
    // Top, left, bottom and right stay in this order and each is swapped within its two bytes: 10
    // is 000A, 20 is 0014, 300 is 012C and 400 is 0190.
    EXPECT_EQ(b.substr(140, 8), std::string("\x00\x0A\x00\x14\x01\x2C\x01\x90", 8));
    EXPECT_EQ(b.substr(660, 4), std::string("\0\0\0\x7D", 4));                // 125
    EXPECT_EQ(b.substr(664, 4), "Html");
    // Byte data never moves.
    EXPECT_EQ(b.substr(32, 88), LirBytes(host).substr(32, 88));
    EXPECT_EQ(b.substr(148, 512), LirBytes(host).substr(148, 512));
    EXPECT_EQ(b.substr(668), LirBytes(host).substr(668));

    SwapLayoutBigToHost(disk);
    EXPECT_EQ(LirBytes(disk), LirBytes(host));
}

TEST(LayoutInfoRecTest, FactoryAndPreferenceDefaults)
{
    LayoutInfoRec r{};
    QyntelPrefsObject::DefaultLayoutInfo(r);
    EXPECT_EQ(r.recordTag, OSType('Info'));
    EXPECT_EQ(r.layoutFlags, 0x43u);
    EXPECT_EQ(r.pageBreaks, 2);
    EXPECT_FLOAT_EQ(r.magnification, 75.0f);
    EXPECT_EQ(r.batchPanelArrangement, 4);
    EXPECT_EQ(r.batchPanelJustification, 1);
    // Only a positive size is required of the page body; its exact measures are not fixed here.
    EXPECT_GT(r.singlePageBodyHeight, 0);
    EXPECT_GT(r.singlePageBodyWidth, 0);
    EXPECT_EQ(StdOfSString(r.GetIterator()), "*IterateByNth*");
    EXPECT_EQ(StdOfSString(r.GetDiscriminator()), "1");
    EXPECT_EQ(StdOfSString(r.GetIterationValue()), "Off");
    EXPECT_EQ(StdOfSString(r.GetLayoutName()), "");
    EXPECT_EQ(r.recordVersion, 125);
    EXPECT_EQ(r.reportType, 0u);
}

TEST(LayoutInfoRecTest, TextsFitTheirFieldOrFailTheCheckLeavingTheRecord)
{
    using Setter = void (LayoutInfoRec::*)(const SString&);
    using Getter = SString (LayoutInfoRec::*)() const;
    // The setters and getters are held as member pointers, so one loop puts the five texts through
    // the same steps.
    struct Case {
        const char* what;
        Setter set;
        Getter get;
        // The longest text that fits is one byte shorter than the limit in the check: 127 for "len
        // < 128", 63 for "len < 64".
        SInt32 capacity;
        const char* check;
    } cases[] = {
        {"iterator", &LayoutInfoRec::SetIterator, &LayoutInfoRec::GetIterator, 127, "len < 128"},
        {"layout name", &LayoutInfoRec::SetLayoutName, &LayoutInfoRec::GetLayoutName, 63, "len < 64"},
        {"discriminator", &LayoutInfoRec::SetDiscriminator, &LayoutInfoRec::GetDiscriminator, 63, "len < 64"},
        {"iteration value", &LayoutInfoRec::SetIterationValue, &LayoutInfoRec::GetIterationValue, 127, "len < 128"},
        {"group", &LayoutInfoRec::SetGroupName, &LayoutInfoRec::GetGroupName, 127, "len < 128"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LayoutInfoRec r{};
        QyntelPrefsObject::DefaultLayoutInfo(r);
        // The longest allowed text is made of bytes above 127, so it also shows that such
        // characters come back unchanged.
        const std::string full(static_cast<size_t>(c.capacity), '\xA5');   // a Mac Roman bullet
        (r.*c.set)(SString(full.c_str()));
        EXPECT_EQ(StdOfSString((r.*c.get)()), full);
        const LayoutInfoRec before = r;

        TheFailedCheckDouble().Reset();
        // One byte more than fits, for example 128 where the check wants less than 128.
        const std::string over(static_cast<size_t>(c.capacity + 1), 'x');
        try {
            (r.*c.set)(SString(over.c_str()));
            ADD_FAILURE() << "an over-long text was stored";
        } catch (const LException& e) {
            EXPECT_EQ(e.GetErrorCode(), kAssertionFailedException);
        }
        // The check must fail exactly once and before anything is copied, since the record is
        // compared byte for byte with its earlier state below.
        ASSERT_EQ(TheFailedCheckDouble().reports.size(), 1u);
        EXPECT_EQ(TheFailedCheckDouble().reports[0].expression, c.check);
        EXPECT_EQ(LirBytes(r), LirBytes(before));
    }
    // The double is shared, so its last report is cleared rather than left for another test.
    TheFailedCheckDouble().Reset();
}

TEST(LayoutInfoRecTest, DiscriminatorJoinsAndSplitsKeywords)
{
    // The joined text holds at most 62 bytes. Two keywords of 30 with a plus make 61, and "+X"
    // would make 63, so X is left out. A keyword of 30 and one of 33 would need 64. A literal plus
    // is written twice, so 32 + 1 + 31 is 64 as well.
    const std::string long30(30, 'k');
    struct Case {
        const char* what;
        std::vector<std::string> keywords;
        std::string joined;
        std::vector<std::string> splitBack;
    } cases[] = {
        {"three keywords", {"$CYT", "TUBE", "$DATE"}, "$CYT+TUBE+$DATE", {"$CYT", "TUBE", "$DATE"}},
        {"empty list", {}, "", {}},
        {"a plus inside a keyword", {"A+B", "C"}, "A++B+C", {"A+B", "C"}},
        {"only leading keywords that fit", {long30, long30, "X"}, long30 + "+" + long30, {long30, long30}},
        {"a keyword that would not fit is left out, not cut", {long30, std::string(33, 'y')}, long30, {long30}},
        {"the doubled plus counts twice", {std::string(30, 'a') + "+", std::string(31, 'b')},
         std::string(30, 'a') + "++", {std::string(30, 'a') + "+"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SStringArray words = LirArray(c.keywords);
        // The text and the array below start with old content, which both conversions must replace
        // and not extend.
        SString text("junk");
        LayoutInfoRec::ConvertArrayToDiscriminator(words, text);
        EXPECT_EQ(StdOfSString(text), c.joined);
        EXPECT_LE(text.Length(), 62);
        SStringArray back = LirArray({"stale"});
        LayoutInfoRec::ConvertDiscriminatorToArray(text, back);
        EXPECT_EQ(LirKeywords(back), c.splitBack);
    }
}

TEST(LayoutInfoRecTest, SplittingDropsEmptyPieces)
{
    // Pluses are read in pairs from the left: two make a literal plus and a single one separates.
    // In "A+++B" the first two belong to the keyword "A+" and the third ends it.
    struct Case {
        const char* text;
        std::vector<std::string> words;
    } cases[] = {
        {"", {}},
        {"+A", {"A"}},
        {"A+", {"A"}},
        {"A+++B", {"A+", "B"}},
        {"A++", {"A+"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SStringArray out;
        LayoutInfoRec::ConvertDiscriminatorToArray(SString(c.text), out);
        EXPECT_EQ(LirKeywords(out), c.words);
    }
}
