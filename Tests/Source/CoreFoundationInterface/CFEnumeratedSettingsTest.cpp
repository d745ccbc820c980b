/*
 * Checks that enumerated settings, graph flags and the layout record turn into Core Foundation
 * values and back without changing the stored names or numbers. The setting tests run tables of
 * cases through one list of writer and reader pairs, so that all the settings meet the same rules
 * for range, letter case and wrong types. The layout tests start from a fully filled record, turn
 * it into a dictionary, sometimes swap or drop one key, and read it into a second record with
 * known starting values. Those starting values show which fields a read has set and which it left
 * alone. The last test fixes the exact notebook text of a layout.
 */
#include "Source/Data/CoreFoundationInterface/CFEnumeratedSettings.h"

#include "Source/Data/CoreFoundationInterface/CFConversion.h"
#include "Source/Data/CoreFoundationInterface/CFTextForm.h"
#include "Source/Data/GraphWindow/GraphTypes.h"
#include "Tests/Source/CoreFoundationInterface/CFTestSupport.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace cftest;

namespace {

// One enumerated setting seen through 32-bit values.
struct Setting {
    const char* name;
    // The callers below hand the result to an Owned, which holds the reference while the text is
    // compared.
    std::function<CFStringRef(SInt32)> write;
    // Returns false and leaves the value as it was for anything but a string. An unknown string
    // still returns true and gives the setting's default, so the result says nothing about whether
    // the name was known.
    std::function<bool(CFTypeRef, SInt32&)> read;
};

// Entries are found by name, so their order is free. A setting added here is picked up by the test
// that refuses other types, but its names and values need rows of their own in the other tests.
const Setting kSettings[] = {
    {"TEStat", TEStatToCFType, CFTypeToTEStat},
    {"GWSize", GWSizeToCFType, CFTypeToGWSize},
    {"Justification", JustificationToCFType, CFTypeToJustification},
    {"Position", PositionToCFType, CFTypeToPosition},
    {"TaskWindowPos", TaskWindowPosToCFType, CFTypeToTaskWindowPos},
    {"CompressionQuality",
     [](SInt32 v) { return CompressionQualityToCFType(static_cast<SInt16>(v)); },
     [](CFTypeRef cf, SInt32& v) {
         // This converter works on 16 bits. The local starts from the caller's value, so that
         // after a refused read the copy back below leaves the caller with the same number, such
         // as the 77 used later.
         SInt16 q = static_cast<SInt16>(v);
         bool ok = CFTypeToCompressionQuality(cf, q);
         v = q;
         return ok;
     }},
    {"BatchOutput", BatchOutputToCFType, CFTypeToBatchOutput},
    {"SubsetGraphType", SubsetGraphTypeToCFType, CFTypeToSubsetGraphType},
    {"LegendPosition", LegendPositionToCFType, CFTypeToLegendPosition},
    {"GraphType", GraphTypeToCFType, CFTypeToGraphType},
};

const Setting& SettingNamed(const std::string& name)
{
    for (const Setting& s : kSettings)
        if (name == s.name) return s;
    // A mistyped setting name in a case table ends the test with that name as the message instead
    // of running the wrong converter.
    throw std::logic_error(name);
}

std::string Written(const std::string& setting, SInt32 value)
{
    // The text is copied into a std::string while the Core Foundation string is still held, so the
    // result can be used after this function returns.
    Owned s(SettingNamed(setting).write(value));
    return StringOf(s);
}

// Gives the fields values that differ from those of Defaults wherever a test has to see that a
// read took place, for example page breaks 3 against 2. Several tests rely on these exact numbers.
LayoutInfoRec FilledRecord()
{
    LayoutInfoRec r;
    std::memset(&r, 0, sizeof r);
    // The tag, like the group name and version below, is set to something other than zero so that
    // the round trip can show that it is not carried over.
    r.recordTag = 'Info';
    r.batchPanelsPerPage = 6;
    r.batchBodyHeight = 700;
    r.batchBodyWidth = 540;
    r.batchPanelArrangement = 7;
    r.batchPanelJustification = 3;
    r.singlePageBodyHeight = 720;
    r.singlePageBodyWidth = 560;
    r.singlePageHideHeader = 1;
    r.singlePageHideFooter = 0;
    r.printColumns = 3;
    // Sizing by columns is left out, so the dictionary says "Rows", and a read into Defaults has
    // to clear a bit as well as set some.
    r.layoutFlags = kLayoutTileAcross | kLayoutAskForSettings | kLayoutBatchable |
                    kLayoutBatchHideFooter | kLayoutPrintDown;
    r.defaultColumns = 4;
    r.pageBreaks = 3;
    // A fraction is used so that the round trip also tests that the text keeps enough digits to
    // give back the same float.
    r.magnification = 75.3f;
    // The order is top, left, bottom, right, so the right edge is 800 and the bottom 600.
    r.windowPosition = {40, 20, 600, 800};
    // Writes a length byte followed by the characters, without a closing zero. The text has to fit
    // the field together with its length byte; nothing here checks that.
    auto setText = [](unsigned char* field, const char* text) {
        field[0] = static_cast<unsigned char>(std::strlen(text));
        std::memcpy(field + 1, text, field[0]);
    };
    setText(r.iterator, "*IterateByNth*");
    setText(r.layoutName, "Layout <one> & two");
    setText(r.discriminator, "1");
    setText(r.iterationValue, "Off");
    setText(r.groupName, "not written");
    r.recordVersion = 125;
    r.reportType = 'Prin';
    return r;
}

// The record that reads start from. The flags and page breaks are not zero, so a test can tell a
// value that was kept from one that was cleared.
LayoutInfoRec Defaults()
{
    LayoutInfoRec r;
    // Clearing the whole record first lets tests compare two of these byte by byte.
    std::memset(&r, 0, sizeof r);
    r.layoutFlags = 0x43;
    r.pageBreaks = 2;
    return r;
}

// The layout dictionary of a record with one key replaced or removed.
Owned LayoutWith(const LayoutInfoRec& r, const char* key, CFTypeRef value)
{
    Owned made(MakeCFType(r));
    // The change is made on a mutable copy, because the dictionary that comes from the record is
    // not created here and need not be mutable.
    CFMutableDictionaryRef copy = CFDictionaryCreateMutableCopy(nullptr, 0, made.dict());
    // A null value means that the key is to be removed, which is how the tests for missing keys
    // use it.
    if (value)
        CFDictionarySetValue(copy, CFKey(key), value);
    else
        CFDictionaryRemoveValue(copy, CFKey(key));
    return Owned(copy);
}

}  // namespace

// ---- enumerated settings ----------------------------------------------------------------

TEST(CFEnumeratedSettings, WritersNameTheValueAndClampWhatIsOutOfRange)
{
    struct Case { const char* setting; SInt32 value; const char* name; };
    // Settings with consecutive values take the nearest name: Position ends at 8, so 9 gives
    // "Bottom Right", and SubsetGraphType starts at 1, so 0 gives "Parent". Settings with codes
    // use a fixed name instead: BatchOutput 'Xxxx' gives "New Layout" and GraphType 42 gives
    // "Undefined". INT_MIN and INT_MAX check that the range test itself does not overflow.
    const Case cases[] = {
        {"TEStat", 7, "Same as Workspace"},       {"TEStat", -2, "% of Parent"},
        {"TEStat", 2, "# of Events"},             {"GWSize", 5, "Large"},
        {"Justification", -1, "None"},            {"Justification", 4, "Fill Page"},
        {"Position", 9, "Bottom Right"},          {"Position", 3, "Center Left"},
        {"TaskWindowPos", 2, "Top Right"},        {"CompressionQuality", 6, "Lossless"},
        {"CompressionQuality", -1, "Minimum"},    {"BatchOutput", 0, "New Layout"},
        {"BatchOutput", 'Layo', "New Layout"},    {"BatchOutput", 'Tile', "Tiled"},
        {"BatchOutput", 'HTML', "HTML"},          {"BatchOutput", 'Prin', "Print"},
        {"BatchOutput", 'Xxxx', "New Layout"},    {"SubsetGraphType", 3, "Blank"},
        {"SubsetGraphType", 0, "Parent"},         {"SubsetGraphType", INT_MIN, "Parent"},
        {"SubsetGraphType", INT_MAX, "Blank"},    {"LegendPosition", 2, "Bottom Left Above Annotation"},
        {"LegendPosition", 40, "Top Left"},       {"GraphType", 5531, "Histogram"},
        {"GraphType", 42, "Undefined"},           {"GraphType", 5526, "ParameterColorized"},
        {"GraphType", 5518, "Error"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Written(c.setting, c.value), c.name) << c.setting << " " << c.value;
}

TEST(CFEnumeratedSettings, ReadersMatchWithoutRegardToCaseAndFallBackToTheDefault)
{
    struct Case { const char* setting; const char* name; SInt32 value; };
    // The read default is separate from the name used when writing. BatchOutput writes an unknown
    // code as "New Layout" but reads an unknown name as 'Tile', and it reads "Preference" as 0
    // although 0 is written as "New Layout". An empty string counts as an unknown name, so
    // Justification gives 1.
    const Case cases[] = {
        {"TaskWindowPos", "top left", 3},      {"TaskWindowPos", "Middle", 0},
        {"TEStat", "% OF SAMPLE", 1},          {"TEStat", "whatever", 3},
        {"GWSize", "medium", 1},               {"GWSize", "Huge", 0},
        {"Justification", "fill page", 4},    {"Justification", "", 1},
        {"Position", "Bottom Right", 8},       {"Position", "Nowhere", 4},
        {"CompressionQuality", "LOW", 1},      {"CompressionQuality", "Best", 3},
        {"BatchOutput", "Preference", 0},      {"BatchOutput", "movie", 'Moov'},
        {"BatchOutput", "Nothing", 'Tile'},    {"SubsetGraphType", "Blank", 3},
        {"SubsetGraphType", "Parent", 1},      {"SubsetGraphType", "preferences", 2},
        {"SubsetGraphType", "Other", 1},       {"LegendPosition", "right of annotation", 3},
        {"LegendPosition", "?", 0},            {"GraphType", "dot plot", 5521},
        {"GraphType", "Polychromatic", 5520},  {"GraphType", "CDF", 5532},
    };
    for (const Case& c : cases) {
        // No case expects -99, so a reader that returned true without setting the value would be
        // noticed.
        SInt32 v = -99;
        EXPECT_TRUE(SettingNamed(c.setting).read(Text(c.name), v)) << c.setting << " " << c.name;
        EXPECT_EQ(v, c.value) << c.setting << " " << c.name;
    }
}

TEST(CFEnumeratedSettings, ReadersRefuseAnythingButAString)
{
    for (const Setting& s : kSettings) {
        // The number, the null and the boolean share one variable, so the check at the end covers
        // all three refusals.
        SInt32 v = 77;
        EXPECT_FALSE(s.read(Int(1), v)) << s.name;
        EXPECT_FALSE(s.read(nullptr, v)) << s.name;
        EXPECT_FALSE(s.read(kCFBooleanTrue, v)) << s.name;
        EXPECT_EQ(v, 77) << s.name;
    }
}

TEST(CFEnumeratedSettings, EveryValueInRangeWritesItsStoredNameAndComesBackFromIt)
{
    struct Named { SInt32 value; const char* name; };
    struct Range { const char* setting; std::vector<Named> values; };
    // These are the values that survive a round trip. GraphType has a gap between 5526 and 5531,
    // and BatchOutput is listed by its codes, so neither can be tested by counting up from a first
    // value.
    const Range ranges[] = {
        {"TEStat", {{0, "% of Parent"}, {1, "% of Sample"}, {2, "# of Events"}, {3, "Same as Workspace"}}},
        {"GWSize", {{0, "Normal"}, {1, "Medium"}, {2, "Large"}}},
        {"Justification",
         {{0, "None"}, {1, "Best"}, {2, "Fill Vertical"}, {3, "Fill Horizontal"}, {4, "Fill Page"}}},
        {"Position",
         {{0, "Top Left"}, {1, "Top Center"}, {2, "Top Right"}, {3, "Center Left"}, {4, "Center"},
          {5, "Center Right"}, {6, "Bottom Left"}, {7, "Bottom Center"}, {8, "Bottom Right"}}},
        {"TaskWindowPos",
         {{0, "Bottom Left"}, {1, "Bottom Right"}, {2, "Top Right"}, {3, "Top Left"}, {4, "Center"}}},
        {"CompressionQuality",
         {{0, "Minimum"}, {1, "Low"}, {2, "Normal"}, {3, "High"}, {4, "Maximum"}, {5, "Lossless"}}},
        {"BatchOutput",
         {{'Layo', "New Layout"}, {'Tile', "Tiled"}, {'HTML', "HTML"}, {'Moov', "Movie"}, {'Prin', "Print"}}},
        {"SubsetGraphType", {{1, "Parent"}, {2, "Preferences"}, {3, "Blank"}}},
        {"LegendPosition",
         {{0, "Above Right"}, {1, "Bottom Left"}, {2, "Bottom Left Above Annotation"}, {3, "Right of Annotation"},
          {4, "Top Left"}}},
        {"GraphType",
         {{5518, "Error"}, {5519, "Blank"}, {5520, "Undefined"}, {5521, "Dot Plot"}, {5522, "Density"},
          {5523, "Contour"}, {5524, "Pseudocolor"}, {5525, "Zebra"}, {5526, "ParameterColorized"},
          {5531, "Histogram"}, {5532, "CDF"}}},
    };
    for (const Range& r : ranges) {
        const Setting& s = SettingNamed(r.setting);
        for (const Named& n : r.values) {
            Owned name(s.write(n.value));
            EXPECT_EQ(StringOf(name), n.name) << r.setting << " " << n.value;
            // Reading from the string just written, not from the expected literal, ties both
            // directions together. No listed value is -1, so a value left unset would fail.
            SInt32 back = -1;
            EXPECT_TRUE(s.read(name, back));
            EXPECT_EQ(back, n.value) << r.setting << " " << StringOf(name);
        }
    }
}

// The stored names are tied to the graph types' own numbers, which this
// folder cannot include: a renumbered type must not change its name.
TEST(CFEnumeratedSettings, GraphTypeNamesFollowTheGraphTypes)
{
    // The type constants come from the graph window's header, while the names are literals, so a
    // change on either side makes this test fail.
    const struct { UInt32 type; const char* name; } types[] = {
        {kGraphTypeUndefined, "Undefined"},   {kGraphTypeBlank, "Blank"},
        {kGraphTypeError, "Error"},           {kGraphTypeHistogram, "Histogram"},
        {kGraphTypeCDF, "CDF"},               {kGraphTypeDotPlot, "Dot Plot"},
        {kGraphTypeDensity, "Density"},       {kGraphTypeContour, "Contour"},
        {kGraphTypePseudocolor, "Pseudocolor"}, {kGraphTypeZebra, "Zebra"},
        {kGraphTypeParameterColorized, "ParameterColorized"},
    };
    // A graph type added to the converter has to get a row here too, or this count stops the test.
    ASSERT_EQ(std::size(types), static_cast<size_t>(kCFNGraphTypes));
    for (const auto& t : types) {
        EXPECT_EQ(Written("GraphType", static_cast<SInt32>(t.type)), t.name) << t.type;
        SInt32 back = -1;
        EXPECT_TRUE(CFTypeToGraphType(Text(t.name), back));
        EXPECT_EQ(back, static_cast<SInt32>(t.type)) << t.name;
    }
}

// The one converter behind every setting: codes or consecutive values, a
// fixed or the nearest name for a value without one, and the read default.
TEST(CFEnumTable, NamesAndValuesInBothDirections)
{
    static const char* const kNames[] = {"Low", "Mid", "High"};
    // The numbers after the names are the count, the entry used for unknown names when reading,
    // the choice for values without a name, and the first value. Here entry i stands for 10 + i,
    // so 10 to 12 have names and an unknown name reads as 10 + 1 = 11.
    const CFEnumTable consecutive = {kNames, 3, 1, kCFNearestName, 10};
    // Without a first value the entries count from 0. The default entry -1 lies before the list
    // and reads as -1, which lets a caller recognise an unknown name; values without a name are
    // written as entry 0, "Low".
    const CFEnumTable fixed = {kNames, 3, -1, 0};
    // The function turns an entry into its code: 0, 1 and 2 give 100, 200 and 300. An unknown name
    // reads as entry 2, so 300, and an unknown code is written as entry 1, "Mid".
    const CFEnumTable coded = {kNames, 3, 2, 1, 0, [](SInt32 i) -> SInt64 { return 100 * (i + 1); }};
    struct Case { const char* what; const CFEnumTable& table; SInt64 value; const char* name; };
    // With the first value 10, the value 13 is one past the last entry and gives "High". INT64_MIN
    // has to be compared before the first value is subtracted, since INT64_MIN - 10 does not fit
    // in 64 bits. The code 150 lies between two codes but takes the fixed entry, not the nearest.
    const Case writes[] = {
        {"consecutive from 10", consecutive, 11, "Mid"},   {"below the first", consecutive, 9, "Low"},
        {"above the last", consecutive, 13, "High"},       {"far below", consecutive, INT64_MIN, "Low"},
        {"fixed fallback", fixed, 7, "Low"},               {"fixed, in range", fixed, 2, "High"},
        {"code", coded, 300, "High"},                      {"unknown code", coded, 150, "Mid"},
    };
    for (const Case& c : writes) {
        EXPECT_STREQ(CFEnumNameOf(c.table, c.value), c.name) << c.what;
        Owned made(EnumToCFType(c.table, c.value));
        EXPECT_EQ(StringOf(made), c.name) << c.what;
    }
    // The same case type is used the other way round: the name is the input and the value is what
    // the read should give.
    const Case reads[] = {
        {"consecutive", consecutive, 12, "high"},          {"unknown reads the default entry", consecutive, 11, "?"},
        {"no default entry", fixed, -1, "Top"},            {"code", coded, 100, "LOW"},
        {"unknown code", coded, 300, ""},
    };
    for (const Case& c : reads) {
        SInt64 value = 0;
        EXPECT_TRUE(CFTypeToEnumValue(Text(c.name), c.table, value)) << c.what;
        EXPECT_EQ(value, c.value) << c.what;
    }
    SInt64 untouched = 5;
    EXPECT_FALSE(CFTypeToEnumValue(Int(1), coded, untouched));
    EXPECT_EQ(untouched, 5);
}

// ---- graph flags ----------------------------------------------------------------------

TEST(CFEnumeratedSettings, GraphFlagsAreSixteenBooleans)
{
    // With all 32 bits set, a bit that has no key must not add an entry.
    Owned all(GraphFlagsToCFType(0xFFFFFFFFu));
    ASSERT_EQ(CFDictionaryGetCount(all.dict()), 16);
    // Core Foundation has one object each for true and false, so comparing pointers is enough here
    // and below.
    for (const CFGraphFlagTag& tag : kCFGraphFlagTags)
        EXPECT_EQ(CFDictionaryGetValue(all.dict(), CFKey(tag.name)), kCFBooleanTrue) << tag.name;
    UInt32 flags = 0;
    EXPECT_TRUE(CFTypeToGraphFlags(all, flags));
    // Bits 0 to 2 and 4 to 16 make 3 + 13 = 16 flags, which matches the number of keys.
    EXPECT_EQ(flags, 0x1FFF7u);   // bit 3 and bits 17 up have no key

    // 0x8102 has bits 1, 8 and 15 set, which are the three keys checked as true below.
    Owned some(GraphFlagsToCFType(0x8102));
    EXPECT_EQ(CFDictionaryGetValue(some.dict(), CFKey("Smoothing")), kCFBooleanTrue);
    EXPECT_EQ(CFDictionaryGetValue(some.dict(), CFKey("HideXTicks")), kCFBooleanTrue);
    EXPECT_EQ(CFDictionaryGetValue(some.dict(), CFKey("DrawGrid")), kCFBooleanTrue);
    EXPECT_EQ(CFDictionaryGetValue(some.dict(), CFKey("Outliers")), kCFBooleanFalse);
    EXPECT_TRUE(CFTypeToGraphFlags(some, flags));
    EXPECT_EQ(flags, 0x8102u);

    // Read from zero: missing keys and keys of another kind leave their bit 0.
    Owned one = Int(1);
    Owned partial = Dict({{"Smoothing", kCFBooleanTrue}, {"Outliers", one}, {"Grayscale", kCFBooleanFalse}});
    // All the low bits are set beforehand to show that the reader replaces the flags and does not
    // merge into them. Only "Smoothing", bit 1, is a true boolean in the dictionary, so 0x2
    // remains.
    flags = 0xFFFF;
    EXPECT_TRUE(CFTypeToGraphFlags(partial, flags));
    EXPECT_EQ(flags, 0x2u);
    EXPECT_TRUE(CFTypeToGraphFlags(Dict({}), flags));
    EXPECT_EQ(flags, 0u);

    // An empty dictionary is accepted and gives 0, but a value that is no dictionary is refused
    // and the 5 stays.
    flags = 5;
    EXPECT_FALSE(CFTypeToGraphFlags(Text("Smoothing"), flags));
    EXPECT_FALSE(CFTypeToGraphFlags(nullptr, flags));
    EXPECT_EQ(flags, 5u);
}

// ---- layout record ----------------------------------------------------------------------

TEST(CFLayoutRecord, WritesAllKeysInTheirForms)
{
    LayoutInfoRec r = FilledRecord();
    Owned d(MakeCFType(r));
    // The count catches a key that is missing or extra, including those that are not looked up by
    // name below.
    ASSERT_EQ(CFDictionaryGetCount(d.dict()), kCFNLayoutInfoTags);
    auto text = [&](const char* key) { return StringOf(CFDictionaryGetValue(d.dict(), CFKey(key))); };
    // A missing key gives null and so counts as not set.
    auto flag = [&](const char* key) { return CFDictionaryGetValue(d.dict(), CFKey(key)) == kCFBooleanTrue; };
    EXPECT_EQ(text("Tiling Direction"), "Across");
    EXPECT_EQ(text("Size constraint"), "Rows");
    EXPECT_EQ(text("Page Breaks"), "Avoid Cutoff");
    EXPECT_EQ(text("Layout Name"), "Layout <one> & two");
    EXPECT_EQ(text("Report Type"), "Print");
    EXPECT_EQ(text("Batch Panel Arrangement"), "Bottom Center");
    EXPECT_EQ(text("Batch Panel Justification"), "Fill Horizontal");
    EXPECT_EQ(text("Print Direction"), "Down");
    EXPECT_TRUE(flag("Batchable"));
    EXPECT_TRUE(flag("Ask For Settings"));
    EXPECT_FALSE(flag("Save Settings"));
    EXPECT_TRUE(flag("Vew Page Hide Header"));
    EXPECT_FALSE(flag("View Page Hide Footer"));
    EXPECT_FALSE(flag("Batch Hide Header"));
    EXPECT_TRUE(flag("Batch Hide Footer"));
    SInt32 n = 0;
    EXPECT_TRUE(ConvertCFValue(CFDictionaryGetValue(d.dict(), CFKey("Print Columns")), n));
    EXPECT_EQ(n, 3);
    Rect where{};
    EXPECT_TRUE(ConvertCFValue(CFDictionaryGetValue(d.dict(), CFKey("Window Position")), where));
    EXPECT_EQ(where.right, 800);

    // Values without a name: arrangement "Center", justification "Best",
    // page breaks "None", an unknown report code "Preference".
    r.batchPanelArrangement = 12;
    // The record has its own fallbacks: the separate Justification writer turns -1 into "None" and
    // the Position writer turns 12 into "Bottom Right", while the layout gives "Best" and
    // "Center".
    r.batchPanelJustification = -1;
    r.pageBreaks = 9;
    r.reportType = 'Xyz ';
    Owned odd(MakeCFType(r));
    auto oddText = [&](const char* key) { return StringOf(CFDictionaryGetValue(odd.dict(), CFKey(key))); };
    EXPECT_EQ(oddText("Batch Panel Arrangement"), "Center");
    EXPECT_EQ(oddText("Batch Panel Justification"), "Best");
    EXPECT_EQ(oddText("Page Breaks"), "None");
    EXPECT_EQ(oddText("Report Type"), "Preference");
}

TEST(CFLayoutRecord, RoundTripsThroughTheNotebookTextForm)
{
    const LayoutInfoRec r = FilledRecord();
    Owned d(MakeCFType(r));
    SString text;
    ConvertToString(d, text);
    Owned back(ConvertToCFType(text));

    // Starting from Defaults means that the flags and page breaks have to be overwritten by the
    // text, and that fields outside the form keep their zeros.
    LayoutInfoRec out = Defaults();
    ASSERT_TRUE(ConvertCFValue(back, out));
    EXPECT_EQ(out.batchPanelsPerPage, r.batchPanelsPerPage);
    EXPECT_EQ(out.batchBodyHeight, r.batchBodyHeight);
    EXPECT_EQ(out.batchBodyWidth, r.batchBodyWidth);
    EXPECT_EQ(out.batchPanelArrangement, r.batchPanelArrangement);
    EXPECT_EQ(out.batchPanelJustification, r.batchPanelJustification);
    EXPECT_EQ(out.singlePageBodyHeight, r.singlePageBodyHeight);
    EXPECT_EQ(out.singlePageBodyWidth, r.singlePageBodyWidth);
    EXPECT_EQ(out.singlePageHideHeader, 1);
    EXPECT_EQ(out.singlePageHideFooter, 0);
    EXPECT_EQ(out.printColumns, r.printColumns);
    EXPECT_EQ(out.layoutFlags, r.layoutFlags);
    EXPECT_EQ(out.defaultColumns, r.defaultColumns);
    EXPECT_EQ(out.pageBreaks, r.pageBreaks);
    EXPECT_EQ(out.magnification, r.magnification);
    EXPECT_EQ(std::memcmp(&out.windowPosition, &r.windowPosition, sizeof r.windowPosition), 0);
    EXPECT_EQ(PStr(out.iterator), "*IterateByNth*");
    EXPECT_EQ(PStr(out.layoutName), "Layout <one> & two");
    EXPECT_EQ(PStr(out.discriminator), "1");
    EXPECT_EQ(PStr(out.iterationValue), "Off");
    EXPECT_EQ(out.reportType, static_cast<OSType>('Prin'));
    // Tag, group, version and the reserved bytes are not part of the form.
    EXPECT_EQ(out.recordTag, 0u);
    EXPECT_EQ(out.groupName[0], 0);
    EXPECT_EQ(out.recordVersion, 0);
}

TEST(CFLayoutRecord, ReportTypesRoundTripWithTheLayoutsOwnHTMLCode)
{
    struct Case { OSType code; const char* name; OSType readBack; };
    // Layouts use 'Html' where the BatchOutput setting uses 'HTML'. Both codes are written as
    // "HTML" and read back as 'Html', so 'HTML' is the one code here that changes on a round trip.
    for (Case c : {Case{0, "Preference", 0}, Case{'Layo', "New Layout", 'Layo'},
                   Case{'Tile', "Tiled", 'Tile'}, Case{'Html', "HTML", 'Html'},
                   Case{'HTML', "HTML", 'Html'}, Case{'Moov', "Movie", 'Moov'}}) {
        LayoutInfoRec r = FilledRecord();
        r.reportType = c.code;
        Owned d(MakeCFType(r));
        EXPECT_EQ(StringOf(CFDictionaryGetValue(d.dict(), CFKey("Report Type"))), c.name);
        LayoutInfoRec out = Defaults();
        EXPECT_TRUE(ConvertCFValue(d, out));
        EXPECT_EQ(out.reportType, c.readBack) << c.name;
    }
    // An unknown name reads as tiled, although an unknown code is written as "Preference", which
    // reads back as 0.
    Owned unknown = Text("Fax");
    LayoutInfoRec out = Defaults();
    EXPECT_TRUE(ConvertCFValue(LayoutWith(FilledRecord(), "Report Type", unknown), out));
    EXPECT_EQ(out.reportType, static_cast<OSType>('Tile'));
}

TEST(CFLayoutRecord, NamesSetAndClearTheDirectionBits)
{
    // The cases below hold plain references to these strings, so the strings have to outlive the
    // loop.
    Owned down = Text("Down"), across = Text("ACROSS"), sideways = Text("Sideways"), columns = Text("columns");
    struct Case { const char* key; CFTypeRef name; UInt32 bit; bool set; };
    // An unknown name acts like the default direction. For tiling and size that clears the bit,
    // meaning down and rows, but for printing it sets the bit, because there the bit itself means
    // down.
    for (Case c : {Case{"Tiling Direction", down, kLayoutTileAcross, false},
                   Case{"Tiling Direction", across, kLayoutTileAcross, true},
                   Case{"Tiling Direction", sideways, kLayoutTileAcross, false},
                   Case{"Size constraint", columns, kLayoutSizeByColumns, true},
                   Case{"Size constraint", sideways, kLayoutSizeByColumns, false},
                   Case{"Print Direction", sideways, kLayoutPrintDown, true},
                   Case{"Print Direction", across, kLayoutPrintDown, false},
                   Case{"Print Direction", down, kLayoutPrintDown, true}}) {
        // Starting once with no bits and once with all of them shows that the name alone decides
        // the bit, so a reader that only sets or only clears would fail.
        for (UInt32 start : {0u, 0xFFFFFFFFu}) {
            LayoutInfoRec r = FilledRecord();
            Owned d = LayoutWith(r, c.key, c.name);
            LayoutInfoRec out = Defaults();
            out.layoutFlags = start;
            ASSERT_TRUE(ConvertCFValue(d, out)) << c.key;
            EXPECT_EQ((out.layoutFlags & c.bit) != 0, c.set) << c.key << " " << StringOf(c.name);
        }
    }
}

TEST(CFLayoutRecord, MissingKeysStopTheReadExceptPrintColumns)
{
    const LayoutInfoRec r = FilledRecord();

    LayoutInfoRec out = Defaults();
    out.printColumns = 9;
    EXPECT_TRUE(ConvertCFValue(LayoutWith(r, "Print Columns", nullptr), out));
    EXPECT_EQ(out.printColumns, 0);
    // The text "3" is not converted to a number; a value of the wrong type counts as missing and
    // gives 0 as well.
    out.printColumns = 9;
    EXPECT_TRUE(ConvertCFValue(LayoutWith(r, "Print Columns", Text("3")), out));
    EXPECT_EQ(out.printColumns, 0);

    // "Size" is read after the panels and both directions, before anything else.
    LayoutInfoRec partial = Defaults();
    // This bit is set on purpose, because the source record says "Rows" and the read has to clear
    // it before it stops.
    partial.layoutFlags = kLayoutSizeByColumns;
    EXPECT_FALSE(ConvertCFValue(LayoutWith(r, "Size", nullptr), partial));
    EXPECT_EQ(partial.batchPanelsPerPage, 6);
    // The whole flag word is compared, so this also shows that later flags, such as print down and
    // batchable, were not yet applied although the source has them.
    EXPECT_EQ(partial.layoutFlags, kLayoutTileAcross);   // across set, rows cleared
    EXPECT_EQ(partial.defaultColumns, 0);
    EXPECT_EQ(partial.pageBreaks, 2);

    // A key of the wrong form stops it as well.
    LayoutInfoRec wrong = Defaults();
    // The number 1 is not taken as true. The page height comes before this key and the width after
    // it, so a false result leaves the record partly filled and a caller that needs the old values
    // has to keep a copy.
    EXPECT_FALSE(ConvertCFValue(LayoutWith(r, "Batchable", Int(1)), wrong));
    EXPECT_EQ(wrong.batchBodyHeight, 700);
    EXPECT_EQ(wrong.batchBodyWidth, 0);

    LayoutInfoRec untouched = Defaults();
    EXPECT_FALSE(ConvertCFValue(Text("Dict"), untouched));
    EXPECT_FALSE(ConvertCFValue(nullptr, untouched));
    const LayoutInfoRec defaults = Defaults();
    EXPECT_EQ(std::memcmp(&untouched, &defaults, sizeof defaults), 0);
}

TEST(CFLayoutRecord, UnknownNamesGiveTheDefaultsAndTextsNeverOverflow)
{
    const LayoutInfoRec r = FilledRecord();
    Owned nowhere = Text("Nowhere");
    struct Case { const char* key; SInt32 LayoutInfoRec::*field; SInt32 value; };
    // The expected numbers are the entries "Center", "Best" and "None". They differ from the 0, 0
    // and 2 in Defaults, so a field left untouched would fail.
    for (Case c : {Case{"Batch Panel Arrangement", &LayoutInfoRec::batchPanelArrangement, 4},
                   Case{"Batch Panel Justification", &LayoutInfoRec::batchPanelJustification, 1},
                   Case{"Page Breaks", &LayoutInfoRec::pageBreaks, 1}}) {
        LayoutInfoRec out = Defaults();
        EXPECT_TRUE(ConvertCFValue(LayoutWith(r, c.key, nowhere), out)) << c.key;
        EXPECT_EQ(out.*c.field, c.value) << c.key;
    }

    std::string longName(100, 'n');
    LayoutInfoRec out = Defaults();
    out.discriminator[0] = 0;
    std::memset(out.iterationValue, 0x5A, sizeof out.iterationValue);
    EXPECT_TRUE(ConvertCFValue(LayoutWith(r, "Layout Name", Text(longName.c_str())), out));
    // The length byte and 63 characters fill the field, so the other 37 of the 100 are dropped.
    EXPECT_EQ(PStr(out.layoutName), std::string(63, 'n'));
    // The copy of a long name must not run on into this text.
    EXPECT_EQ(PStr(out.discriminator), "1");

    // A length byte beyond its field is cut to the field when written.
    LayoutInfoRec corrupt = r;
    // The length byte claims 200 characters, but the field holds 63 after it. Filling all of them
    // with 'c' makes it visible if the writer takes too few or reads past the end.
    corrupt.layoutName[0] = 200;
    std::memset(corrupt.layoutName + 1, 'c', sizeof corrupt.layoutName - 1);
    Owned d(MakeCFType(corrupt));
    EXPECT_EQ(StringOf(CFDictionaryGetValue(d.dict(), CFKey("Layout Name"))), std::string(63, 'c'));
}

TEST(CFLayoutRecord, NotebookTextIsPinned)
{
    LayoutInfoRec r;
    std::memset(&r, 0, sizeof r);
    r.batchPanelsPerPage = 6;
    // These bits appear in the text below as "Across", "Columns" and a true "Batchable"; the other
    // flags are false and the print direction is "Across".
    r.layoutFlags = 0x43;
    r.magnification = 75.0f;
    r.pageBreaks = 2;
    r.batchPanelArrangement = 4;
    r.batchPanelJustification = 1;
    r.windowPosition = {40, 20, 600, 800};
    r.iterator[0] = 1;
    r.iterator[1] = 'A';
    r.reportType = 'Tile';
    // Key order, spelling and number format all belong to the stored form, so existing notebooks
    // depend on this text. The 27 is the number of keys. Inside the nested window dictionary each
    // closing bracket is doubled, so "<Numb 600>" becomes "<Numb 600>>" and one more bracket ends
    // the dictionary. An empty text keeps its space, as in "<Strg >".
    const std::string expected =
        "Dict 27 <Strg Batch Panels Per Page><Numb 6><Strg Tiling Direction><Strg Across>"
        "<Strg Size constraint><Strg Columns><Strg Size><Numb 0><Strg Page Breaks><Strg Show>"
        "<Strg Magnification><Numb 75><Strg Window Position><Dict 4 <Strg Top>><Numb 40>>"
        "<Strg Left>><Numb 20>><Strg Right>><Numb 800>><Strg Bottom>><Numb 600>>>"
        "<Strg Iteration Attribute><Strg A><Strg Iteration Value><Strg >"
        "<Strg Discrimination Attribute><Strg ><Strg Layout Name><Strg ><Strg Print Columns>"
        "<Numb 0><Strg Report Type><Strg Tiled><Strg Batch Page Height><Numb 0>"
        "<Strg Batchable><Bool T><Strg Ask For Settings><Bool F><Strg Save Settings><Bool F>"
        "<Strg Batch Page Width><Numb 0><Strg Batch Panel Arrangement><Strg Center>"
        "<Strg Batch Panel Justification><Strg Best><Strg View Page Width><Numb 0>"
        "<Strg View Page Height><Numb 0><Strg View Page Hide Footer><Bool F>"
        "<Strg Vew Page Hide Header><Bool F><Strg Batch Hide Header><Bool F>"
        "<Strg Batch Hide Footer><Bool F><Strg Print Direction><Strg Across>";
    Owned d(MakeCFType(r));
    SString text;
    ConvertToString(d, text);
    EXPECT_EQ(Str(text), expected);

    LayoutInfoRec back = Defaults();
    // Parsing starts from the literal, not from the text just made, so reading older notebooks is
    // tested even if the writer changes.
    Owned parsed(ConvertToCFType(SString(expected.c_str())));
    ASSERT_TRUE(ConvertCFValue(parsed, back));
    EXPECT_EQ(back.batchPanelsPerPage, 6);
    EXPECT_EQ(back.layoutFlags, 0x43u);
    EXPECT_EQ(back.windowPosition.bottom, 600);
    EXPECT_EQ(back.reportType, static_cast<OSType>('Tile'));
}
