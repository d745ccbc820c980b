/*
 * Pins the functions and tables that turn statistic kinds into text and back, together with the
 * flag words that control drops and deletions. Display names and QYML commands are read into a
 * kind, a percentile and a parameter, and the kinds are then written out again as full names,
 * short names and XML attributes. Kinds are mostly compared as plain numbers, so renumbering one
 * shows up here as a failure. The tests share no state and need neither a sample nor a workspace,
 * so they can run in whatever order.
 */
#include "Source/Data/Parameters/StatisticTypes.h"

#include "SClass/Strings/SXMLElement.h"
#include "Source/Analysis/Workspace/Nodes/ControlFlags.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

TEST(StatisticKinds, NameLookup)
{
    // Leading digits become the percentile and are split off before the rest is looked up: "50th
    // %ile" gives 50 and kind 6. A known name such as "Freq. of Total" is found as itself, while
    // other text behind "Freq. of" is taken for an ancestor and gives 17.
    const struct {
        const char* name;
        int kind;
        SInt32 percentile;
    } cases[] = {
        {"Median", 1, 0},
        {"  mean\t", 2, 0},
        {"Frequency", 7, 0},
        {"frequency", 0, 0},           // only the exact word stands for kind 7
        {"FREQ. OF PARENT", 8, 0},
        {"freq. of parent", 8, 0},
        {"Freq. of Total", 7, 0},
        {"Freq. of Grandparent", 9, 0},
        {"Freq. of", 17, 0},
        {"Freq. of CD3+", 17, 0},
        {"50th %ile", 6, 50},
        {"5th %ile (Channel #)", 15, 5},
        {"100th %ile", 6, 100},
        {"SD (Channel #)", 19, 0},     // stored as "SD (channel #)"; lookups ignore case
        {"50%ile", 0, 50},             // digits and no blank: no name left
        {"42", 0, 42},
        {"", 0, 0},
        {"   ", 0, 0},
        {"Median Abs Dev (%)", 20, 0},
        {"Robust SD", 21, 0},
        {"nonsense", 0, 0},
    };
    for (const auto& c : cases) {
        // Starts at -1, so the 0 expected for names without digits has to be written by the
        // lookup.
        SInt32 percentile = -1;
        EXPECT_EQ(int(StatNameLookup(SString(c.name), percentile)), c.kind) << c.name;
        EXPECT_EQ(percentile, c.percentile) << c.name;
    }
    SInt32 percentile = 0;
    StatNameLookup(SString("99999999999999999999th %ile"), percentile);
    EXPECT_GT(percentile, 0);   // a long digit run does not wrap
}

TEST(StatisticKinds, QYMLDeconstruction)
{
    // The text is split at the colon into statistic and parameter, and without a colon the
    // parameter is empty. An ancestor's name stays with the statistic, so "Freq. of Lymphocytes:"
    // has no parameter either.
    const struct {
        const char* text;
        int kind;
        const char* statName;
        const char* parameter;
        SInt32 percentile;
    } cases[] = {
        {"Median:FL1-H", 1, "Median", "FL1-H", 0},
        {"Count", 10, "Count", "", 0},
        {"50th %ile:FSC-A", 6, "50th %ile", "FSC-A", 50},
        {"100th %ile:FSC-A", 6, "100th %ile", "FSC-A", 10},   // at most two digits here
        {"7th %ile (Channel #):X", 15, "7th %ile (Channel #)", "X", 7},
        {"Freq. of Lymphocytes:", 17, "Freq. of Lymphocytes", "", 0},
    };
    for (const auto& c : cases) {
        EStatType kind = kStat_None;
        SString statName, parameter;
        SInt32 percentile = -1;
        // The kind comes back both as the result and through the argument, and the two must agree.
        EXPECT_EQ(int(StatQYMLDeconstruction(SString(c.text), kind, statName, parameter, percentile)), c.kind)
            << c.text;
        EXPECT_EQ(int(kind), c.kind) << c.text;
        EXPECT_EQ(Str(statName), c.statName) << c.text;
        EXPECT_EQ(Str(parameter), c.parameter) << c.text;
        EXPECT_EQ(percentile, c.percentile) << c.text;
    }
}

TEST(StatisticKinds, ConstructedNames)
{
    // A stain of one blank counts as none. For kStat_FreqOf the parameter is the ancestor's name,
    // which goes behind the prefix, and the stain is dropped. kStat_None gives the bare prefix.
    const struct {
        EStatType kind;
        const char *prefix, *parameter, *stain, *value, *expected;
    } cases[] = {
        {kStat_Median, "Median", "FL1-H", "CD4", "", "(FL1-H) CD4: Median"},
        {kStat_Median, "Median", "FL1-H", " ", "", "(FL1-H): Median"},
        {kStat_Percentile, "50th %ile", "FSC-A", "", "12.5", "(FSC-A): 50th %ile = 12.5"},
        {kStat_FreqOf, "Freq. of", "Lymphocytes", "ignored", "", "Freq. of Lymphocytes"},
        {kStat_FreqOfParent, "Freq. of Parent", "FL1-H", "CD4", "42.1", "Freq. of Parent = 42.1"},
        {kStat_Count, "Count", "", "", "1000", "Count = 1000"},
        {kStat_None, "x", "p", "s", "", "x"},
    };
    for (const auto& c : cases) {
        SString out("stale");
        ConstructStatName(out, c.kind, SString(c.prefix), SString(c.parameter), SString(c.stain), SString(c.value));
        EXPECT_EQ(Str(out), c.expected) << c.expected;
    }
    EXPECT_EQ(Str(MakeAncestorStatName(SString("Freq. of"), SString("T cells"))), "Freq. of T cells");
    EXPECT_TRUE(TableParmIsNotParameter(SString("Freq. of")));
    // The match is exact: a different case or a trailing blank makes the text an ordinary
    // parameter name.
    EXPECT_FALSE(TableParmIsNotParameter(SString("freq. of")));
    EXPECT_FALSE(TableParmIsNotParameter(SString("Freq. of ")));
}

TEST(StatisticKinds, ClassesOfKinds)
{
    std::vector<int> needs, byPopulation, percentile, channel;
    for (int k = 0; k <= kLastStatType; ++k) {
        const auto kind = static_cast<EStatType>(k);
        if (NeedsParameter(kind)) needs.push_back(k);
        if (StatStoredByPopNode(kind)) byPopulation.push_back(k);
        if (IsPercentileStat(kind)) percentile.push_back(k);
        if (IsChannelStat(kind)) channel.push_back(k);
    }
    // Kind 17 is in this list and in the next one: it is stored by the population, yet it needs a
    // parameter, the name of the ancestor.
    EXPECT_EQ(needs, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21}));
    EXPECT_EQ(byPopulation, (std::vector<int>{7, 8, 9, 10, 17}));
    EXPECT_EQ(percentile, (std::vector<int>{6, 15}));
    EXPECT_EQ(channel, (std::vector<int>{12, 13, 14, 15, 16, 19}));
}

TEST(StatisticKinds, TablesAreIndexedByKind)
{
    EXPECT_STREQ(kQyntelStatisticStrings[0], "");
    EXPECT_STREQ(kQyntelStatisticStrings[22], "");
    EXPECT_STREQ(kQyntelStatisticShortStrings[0], "");
    EXPECT_STREQ(kQyntelStatisticShortStrings[22], "");
    EXPECT_STREQ(kQyntelStatisticStrings[19], "SD (channel #)");
    EXPECT_STREQ(kQyntelStatisticShortStrings[15], "C%le");
    EXPECT_STREQ(kInvalidStatString, "\xA5");

    // The dialog order: every kind once, no kind in byte 0, channel kinds last.
    EXPECT_EQ(kDialogStatList[0], 0);
    std::vector<int> order(kDialogStatList + 1, kDialogStatList + 22);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 5, 18, 4, 21, 20, 6, 7, 8, 9, 17, 10, 11, 13, 12, 14, 19, 15, 16}));

    const struct {
        XMLNameListPtr list;
        const char *first, *seventeenth, *last;
    } lists[] = {
        {XMLValue_AN_ST_Types_v3, "statNode_Median", "statNode_FrequencyOfAncestor", "statNode_RobustSD"},
        {XMLValue_AN_ST_Types, "Median", "FrequencyOfAncestor", "RobustSD"},
    };
    // These lists start at kind 1, unlike the string tables above. Kind k sits at index k - 1, so
    // 17 is at 16 and 21 at 20, with the end mark behind it.
    for (const auto& l : lists) {
        EXPECT_STREQ(*l.list[0], l.first);
        EXPECT_STREQ(*l.list[16], l.seventeenth);
        EXPECT_STREQ(*l.list[20], l.last);
        EXPECT_STREQ(*l.list[21], "");   // ended by the empty value
    }

    // A table's column turns a display name into its short name exactly.
    const struct {
        const char *name, *expected;
    } shorts[] = {{"Geom. Mean", "GMn"}, {"Freq. of", "%"}, {"geom. mean", "geom. mean"}, {"Other", "Other"}};
    for (const auto& s : shorts) {
        SString out;
        StatShortName(SString(s.name), out);
        EXPECT_EQ(Str(out), s.expected) << s.name;
    }
    SString inPlace("Median");
    // Input and output are the same string here, so the name has to be looked up before the output
    // is changed.
    StatShortName(inPlace, inPlace);
    EXPECT_EQ(Str(inPlace), "Md");
}

TEST(StatisticKinds, XMLAttributeText)
{
    const SString text = MakeXMLString(kStat_Median, SString("FL1-H"), SString("CD4"), SString("ch"),
                                       SString("1.5"), SString("Median"));
    EXPECT_EQ(Str(text),
              "statType=\"Median\" parameter=\"FL1-H\" stain=\"CD4\" channel=\"ch\" value=\"1.5\" prefix=\"Median\"");
}

TEST(ControlFlags, BitsAndDefaults)
{
    // TestBits wants the whole mask present. 130 is 128 + 2, so 131 fails for the missing 1, and
    // an empty mask passes.
    const struct {
        UInt32 flags, bits;
        bool expected;
    } tests[] = {{130, 0, true}, {130, 2, true}, {130, 128, true}, {130, 130, true}, {130, 131, false}, {0, 1, false}};
    for (const auto& t : tests) EXPECT_EQ(TestBits(t.flags, t.bits), t.expected) << t.flags << " " << t.bits;

    // Starting with all bits set shows that the defaults replace the word instead of being added
    // to it.
    UInt32 flags = 0xFFFFFFFF;
    SetDefaultDropControlFlags(flags, nullptr);
    EXPECT_EQ(flags, 130u);
    SetBits(flags, kDropSameNameAsked | kDropGroupApplication);
    // Clearing takes away the 2 of the default 130, while 128 and the newly set 16 and 256 stay.
    ClearBits(flags, kDropSameNameRename | kDropSameNameRetain | kDropApplyStainGates);
    EXPECT_EQ(flags, 128u + 16u + 256u);
    SetDefaultDeleteControlFlags(flags);
    EXPECT_EQ(flags, 0u);
}

}  // namespace
