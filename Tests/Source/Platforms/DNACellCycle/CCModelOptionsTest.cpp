/*
 * Pins the 408-byte stream form of the model options and the two-way mapping between attribute
 * names and codes. The options tests share a sample record: it is written, compared byte by byte
 * with a hand-built string, then read back and written again. Damaged and short records exercise
 * the reader alone. The attribute tests look names up in both directions and list, for each model
 * kind, which codes it offers with the S phase whole or in quarters.
 */
#include "Source/Analysis/Platforms/DNACellCycle/CCModelOptions.h"

#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

// Stores a length byte followed by the characters, with no terminator, and cuts the text at 31 so
// that it fits the name field. Bytes after the text keep their old values.
void CCOSetName(FixValueOptions& slot, const char* text)
{
    const size_t n = std::min<size_t>(std::strlen(text), 31);
    slot.name[0] = static_cast<unsigned char>(n);
    std::memcpy(slot.name + 1, text, n);
}

// Sets four slots of different kinds and two show flags, leaving the others at their defaults, so
// that a shifted or swapped field changes the bytes.
CCModelsOptions CCOSampleOptions()
{
    CCModelsOptions o;
    o.slot[kCCSlotG1Mean].kind = WithinRange;
    CCOSetName(o.slot[kCCSlotG1Mean], "G1 range");
    o.slot[kCCSlotG2Mean].kind = BasedOnOther;
    o.slot[kCCSlotG2Mean].value = 1.95f;
    o.slot[kCCSlotSynchCV].kind = LessThanValue;
    o.slot[kCCSlotSynchCV].value = 8.5f;
    o.slot[kCCSlotSecondG2CV].kind = FixedToValue;
    // Minus zero equals plus zero in a comparison, so this value shows whether the stream keeps
    // the sign bit.
    o.slot[kCCSlotSecondG2CV].value = -0.0f;
    CCOSetName(o.slot[kCCSlotSecondG2CV], "0123456789012345678901234567890");
    o.show[kCCShowWatson] = 1;
    o.show[kCCShow2PopulationsDividing] = 1;
    return o;
}

// Takes the options by value because the writer needs a pointer, which a temporary could not
// supply directly.
std::string CCOBytes(CCModelsOptions o)
{
    CommonHandleStream out;
    PutModelOptions(&out, &o);
    return StreamString(out);
}

} // namespace

TEST(CCModelOptionsTest, StreamFormIsPinnedAndReadsBack)
{
    const std::string bytes = CCOBytes(CCOSampleOptions());
    // Ten slots of 40 bytes and eight bytes of show flags make 408. In a slot the kind is at 0,
    // the name's length byte at 1, its text from 2 and the big-endian value at 36; slot 2 thus
    // starts at 80 and its value at 116. Whatever is not put below must be written as zero.
    std::string want(408, '\0');
    auto put = [&want](size_t at, const std::string& s) { want.replace(at, s.size(), s); };
    put(0, std::string("\x01\x08G1 range", 10));
    put(36, BeFloat(0.0f));
    put(80, "\x02");
    put(116, BeFloat(1.95f));
    put(200, "\x04");
    put(236, BeFloat(8.5f));
    // The literal is split because the digits of the name would otherwise be read as part of the
    // hex escape.
    put(360, std::string("\x03\x1F") + "0123456789012345678901234567890");
    put(396, BeFloat(-0.0f));
    // The explicit length keeps the embedded zero bytes, at which a plain literal would end.
    put(400, std::string("\x01\x00\x00\x00\x01", 5));
    EXPECT_EQ(bytes, want);

    CommonHandleStream in;
    in.WriteBlock(bytes.data(), SInt32(bytes.size()));
    in.SetMarker(0, streamFrom_Start);
    CCModelsOptions back;
    back.show[kCCShowDeanJettFox] = 1;   // every field is replaced
    GetModelOptions(&in, &back);
    EXPECT_EQ(in.GetMarker(), 408);
    EXPECT_EQ(CCOBytes(back), bytes);
    EXPECT_TRUE(std::signbit(back.slot[kCCSlotSecondG2CV].value));
}

TEST(CCModelOptionsTest, WritingLogsItsMilestone)
{
    CommonHandleStream out;
    out.EnableMilestoneLogging();
    CCModelsOptions o;
    PutModelOptions(&out, &o);
    EXPECT_NE(Str(out.GetMilestones()).find("CC Models options."), std::string::npos);
}

TEST(CCModelOptionsTest, DamagedStreamsAreCutOrRefused)
{
    // A length byte past the field's 31 characters keeps 31 of them.
    std::string bytes(408, '\0');
    bytes[40] = 3;
    bytes[41] = char(200);
    // Slot 1 starts at byte 40, so its text field is bytes 42 to 72. The 34 letters run on through
    // byte 75, and a reader that trusted the length of 200 would return more than 31.
    for (int i = 0; i < 34; ++i) bytes[size_t(42 + i)] = char('a' + i % 26);
    CommonHandleStream in;
    in.WriteBlock(bytes.data(), SInt32(bytes.size()));
    in.SetMarker(0, streamFrom_Start);
    CCModelsOptions o;
    GetModelOptions(&in, &o);
    EXPECT_EQ(o.slot[1].kind, 3);
    EXPECT_EQ(PStr(o.slot[1].name), bytes.substr(42, 31));

    // A stream that ends early fails in the stream layer.
    CommonHandleStream shortStream;
    shortStream.WriteBlock(bytes.data(), 407);
    shortStream.SetMarker(0, streamFrom_Start);
    EXPECT_NE(CodeOf([&] { GetModelOptions(&shortStream, &o); }), 0);
}

TEST(CCAttributeNamesTest, NamesAndCodesFindEachOther)
{
    struct Case {
        const char* name;
        SInt16 code;
    };
    // Lookup is case-sensitive and tolerates a trailing carriage return but not a trailing space.
    // Generation n has the code ~n, so 12 gives -13; 99999 does not fit a 16-bit code and finds
    // nothing.
    const Case cases[] = {
        {"RMS", 1}, {"RMSD", 1}, {"rmsd", kCCNoAttribute}, {"Model", 0}, {"G1 \xB5", 10},
        {"%p2nd S1", 28}, {"%p2nd S2", 29}, {"Rep. Index", 50}, {"", kCCNoAttribute}, {"RMSD ", kCCNoAttribute},
        {"Generation #12", -13}, {"Generation #3\r", ~3}, {"Generation #0", ~0},
        {"Generation #99999", kCCNoAttribute},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindAttributeByName(SString(c.name)), c.code) << c.name;

    std::set<std::string> names;
    for (SInt16 code = 0; code < kCCAttributeCount; ++code) {
        SString name;
        GetAttributeName(code, name);
        names.insert(Str(name));
        EXPECT_EQ(FindAttributeByName(name), code) << Str(name);
    }
    // Two codes sharing a name would make the set smaller than the count.
    EXPECT_EQ(names.size(), size_t(kCCAttributeCount));
    for (SInt16 g = 1; g <= 12; ++g) {
        SString name;
        GetAttributeName(static_cast<SInt16>(~g), name);
        EXPECT_EQ(FindAttributeByName(name), ~g);
    }
    // The old text must be replaced, and for a code past the end it must be cleared.
    SString name("stale");
    GetAttributeName(~5, name);
    EXPECT_EQ(Str(name), "Generation #5");
    GetAttributeName(kCCAttributeCount, name);
    EXPECT_EQ(Str(name), "");
}

TEST(CCAttributeNamesTest, WhichModelOffersWhichCode)
{
    // Codes offered per model, whole S phase and split into quarters.
    struct Case {
        ECCModelKind model;
        std::set<SInt16> whole, split;
    };
    const std::set<SInt16> common = {0, 1, 3, 9, 10, 11, 12, 13, 14, 15};
    auto with = [&common](std::initializer_list<SInt16> more) {
        std::set<SInt16> s = common;
        s.insert(more);
        return s;
    };
    // Splitting replaces code 4 by 5 to 8, and for two dividing populations also 19 by 28 to 31;
    // the other codes stay.
    const Case cases[] = {
        {kCCModelWatson, with({2, 4}), with({2, 5, 6, 7, 8})},
        {kCCModelDJF, with({4}), with({5, 6, 7, 8})},
        {kCCModelDJFSynch, with({4, 16, 17}), with({5, 6, 7, 8, 16, 17})},
        {kCCModelTwoPops, with({4, 18, 33, 35}), with({5, 6, 7, 8, 18, 33, 35})},
        {kCCModelTwoDividing, with({4, 18, 33, 35, 19, 32, 34, 36}),
         with({5, 6, 7, 8, 18, 33, 35, 28, 29, 30, 31, 32, 34, 36})},
        {kCCModelProliferation, {}, {}},
        {kCCModelNone, {}, {}},
    };
    for (const Case& c : cases) {
        for (bool split : {false, true}) {
            std::set<SInt16> got;
            // Starts below zero and runs past the count, so codes out of range must be refused
            // too.
            for (SInt16 code = -3; code < kCCAttributeCount + 3; ++code)
                if (CCAttributeApplicable(c.model, code, split)) got.insert(code);
            EXPECT_EQ(got, split ? c.split : c.whole) << kQyntelCCModelNames[c.model] << (split ? " split" : " whole");
        }
    }
    for (SInt16 code = -2; code < kCCAttributeCount; ++code)
        EXPECT_EQ(AttributeByDefault(code), code >= 0 && code <= 2) << code;
}
