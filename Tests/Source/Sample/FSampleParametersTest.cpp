
/*
 * Small samples are built in memory and put through the operations on their parameter list:
 * lookup, ordering, naming, filtering and the exchange of values with the file's keywords. A test
 * typically adds parameters through the fixture, sets keywords with Key or preferences with Prefs,
 * calls the FSample method, and reads the outcome from the parameters, the header or the fixture's
 * recorders. The set-up has to come before the call, since the methods work from the state they
 * find. Positions in the list count from 0 but keyword numbers from 1, so $P2R belongs to the
 * parameter at index 1. Tables of cases build a fresh fixture per row where a call changes the
 * sample.
 */
#include "Platform/Framework/LException.h"
#include "SClass/Strings/SStringAVTable.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/GEvNumParameter.h"
#include "Tests/Source/Sample/FSampleTestSupport.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <vector>

using namespace sampletest;

namespace {

// Turns a null parameter into text, so a failed lookup shows up as a readable mismatch instead of
// a null dereference.
std::string NameOf(GParameter* p) { return p ? Str(p->Name()) : "(null)"; }

}  // namespace

// The exact pass has to cover the whole list before case is ignored: "fsc-a" must give the second
// parameter, although the first would already match without case.
TEST(FSampleParametersTest, FindByNamePrefersTheExactNameThenIgnoresCase)
{
    SampleFixture f;
    GParameter* upper = f.Add("FSC-A");
    GParameter* lower = f.Add("fsc-a");
    GParameter* ssc = f.Add("SSC-A");
    EXPECT_EQ(f.sample->FindParmByName(SString("fsc-a"), false), lower);
    EXPECT_EQ(f.sample->FindParmByName(SString("FSC-A"), false), upper);
    EXPECT_EQ(f.sample->FindParmByName(SString("ssc-a"), false), ssc);   // caseless pass
    EXPECT_EQ(f.sample->FindParmByName(SString("FL1-A"), false), nullptr);
    // The index lookup by name ignores case too, and reports a missing name as -1 rather than 0,
    // which is a valid index.
    EXPECT_EQ(f.sample->FindParmIndex(SString("Ssc-A")), 2);
    EXPECT_EQ(f.sample->FindParmIndex(SString("none")), -1);
    EXPECT_EQ(f.sample->FindParmIndex(ssc), 2);
    // Three parameters make 0 to 2 the valid indexes; one step outside at either end gives null.
    EXPECT_EQ(f.sample->GetParm(-1, false), nullptr);
    EXPECT_EQ(f.sample->GetParm(3, false), nullptr);
    EXPECT_EQ(f.sample->GetParmNoLoad(3), nullptr);
}

TEST(FSampleParametersTest, AskingForTheEventNumberAddsItLast)
{
    SampleFixture f;
    // The node records menu updates, so it must exist before the lookup that is expected to cause
    // one.
    f.MakeNode();
    f.Add("FSC-A");
    f.Add("SSC-A");
    // This lookup changes the sample: the name matches without case, the list grows from two to
    // three and the new parameter sits at index 2. Callers that loop over the list must allow for
    // that.
    GParameter* ev = f.sample->FindParmByName(SString("event #"), false);
    ASSERT_NE(ev, nullptr);
    EXPECT_EQ(ev, f.sample->GetEventNumParm());
    EXPECT_EQ(f.sample->GetNParms(), 3);
    EXPECT_EQ(f.sample->GetParmNoLoad(2), ev);
    EXPECT_EQ(f.sample->FindEventParmInList(), ev);
    EXPECT_EQ(f.node->menuUpdates, 1);
    // Asking again neither adds a second one nor touches the menus.
    EXPECT_EQ(f.sample->FindParmByName(SString("Event #"), false), ev);
    EXPECT_EQ(f.sample->GetNParms(), 3);
    EXPECT_EQ(f.node->menuUpdates, 1);
}

TEST(FSampleParametersTest, EventNumberStaysLastAndRemovalKeepsTheOrder)
{
    SampleFixture f;
    f.Add("FSC-A");
    f.Add("SSC-A");
    f.sample->AddEventNumParm(false);   // preference off, not forced: nothing
    EXPECT_EQ(f.sample->GetNParms(), 2);
    f.Prefs(QY_AddEventNumberParameter)->QY_AddEventNumberParameter = true;
    f.sample->AddEventNumParm(false);
    EXPECT_EQ(f.Names(), (std::vector<std::string>{"FSC-A", "SSC-A", "Event #"}));

    // keepEventNumberLast puts the new parameter before it.
    f.sample->AddParameter(new GParameter(SString("FL1-A"), SString(), f.sample), true);
    EXPECT_EQ(f.Names(), (std::vector<std::string>{"FSC-A", "SSC-A", "FL1-A", "Event #"}));
    // Without it the new one goes after it; removing it then keeps the rest in order.
    f.sample->AddParameter(new GParameter(SString("FL2-A"), SString(), f.sample), false);
    // The pointer is taken before the removal so that the checks below can tell the same object
    // from a newly made one.
    GEvNumParameter* ev = f.sample->GetEventNumParm();
    EXPECT_TRUE(f.sample->RemoveEventNumParm());
    EXPECT_EQ(f.Names(), (std::vector<std::string>{"FSC-A", "SSC-A", "FL1-A", "FL2-A"}));
    EXPECT_EQ(f.sample->GetEventNumParm(), ev);   // kept while out of the list
    // The result says whether something was taken out of the list, so a second removal gives false
    // even though the object still exists.
    EXPECT_FALSE(f.sample->RemoveEventNumParm());
    f.sample->AddEventNumParm(true);
    EXPECT_EQ(f.sample->GetParmNoLoad(4), ev);   // the same object comes back
}

TEST(FSampleParametersTest, DescriptorStainAndChannelReagentLookups)
{
    SampleFixture f;
    GParameter* fitc = f.Add("FITC-A", "CD3");
    GParameter* pe = f.Add("PE-A", "CD8");
    GParameter* colon = f.Add("A:B");
    // The flag split allows the text before a colon to be tried as a parameter name. "FITC-A:CD3"
    // is found that way, while "A:B" shows that a name containing a colon is still found whole.
    // Without a colon nothing is cut off, so "PE-A CD8" finds nothing.
    struct Case {
        const char* text;
        bool split;
        GParameter* want;
    } cases[] = {
        {"FITC-A:CD3", true, fitc},    // text before ":" names the parameter
        {"FITC-A: CD3", true, fitc},
        {"pe-a", false, pe},
        {"A:B", true, colon},          // the whole text is a name
        {"pe-a", true, pe},
        {"PE-A CD8", false, nullptr},
        {"XX:YY", true, nullptr},
    };
    for (const Case& c : cases) {
        // Only used in the failure message; it stays empty for rows that expect no match, because
        // there is no parameter to ask.
        SString d;
        if (c.want) {
            c.want->GetDescriptor(d);
        }
        EXPECT_EQ(f.sample->FindParmByDescriptor(SString(c.text), c.split, false), c.want)
            << c.text << " descriptor of want: " << Str(d);
    }
    SString fitcDescriptor;
    fitc->GetDescriptor(fitcDescriptor);
    EXPECT_EQ(f.sample->FindParmByChannelReagent(fitcDescriptor, false), fitc);

    // With channel and reagent given apart, an empty reagent places no condition on the stain,
    // whereas a reagent that differs from the stain rejects the channel.
    EXPECT_EQ(f.sample->FindParmByChannelReagent(SString("FITC-A"), SString("CD3"), false), fitc);
    EXPECT_EQ(f.sample->FindParmByChannelReagent(SString("FITC-A"), SString(""), false), fitc);
    EXPECT_EQ(f.sample->FindParmByChannelReagent(SString("FITC-A"), SString("CD4"), false), nullptr);

    // The array is flat, channel and reagent in turn, and the second argument counts pairs, not
    // strings. One pair stops at FITC-A with CD3 and matches; two pairs take in PE-A with CD4,
    // which fails because its stain is CD8. Zero pairs ask for nothing and hold.
    SStringArray pairs;
    pairs[0]->Assign("FITC-A");
    pairs[1]->Assign("CD3");
    pairs[2]->Assign("PE-A");
    pairs[3]->Assign("CD4");
    EXPECT_TRUE(f.sample->HasParmsAndReagents(pairs, 1));
    EXPECT_FALSE(f.sample->HasParmsAndReagents(pairs, 2));
    EXPECT_TRUE(f.sample->HasParmsAndReagents(pairs, 0));
    // The table form follows the same rule: an empty table holds, and one row without a matching
    // parameter makes the whole answer false.
    SStringAVTable table;
    EXPECT_TRUE(f.sample->HasParmsAndReagents(table));
    table.AddItem(SString("PE-A"), SString("CD8"));
    EXPECT_TRUE(f.sample->HasParmsAndReagents(table));
    table.AddItem(SString("APC-A"), SString(""));
    EXPECT_FALSE(f.sample->HasParmsAndReagents(table));

    // The translation works in place: a descriptor is replaced by the plain parameter name, and a
    // text that already is a plain name stays as it was.
    SString name(fitcDescriptor);
    f.sample->TranslateParameterName(name);
    EXPECT_EQ(Str(name), "FITC-A");
    name = "PE-A";
    f.sample->TranslateParameterName(name);
    EXPECT_EQ(Str(name), "PE-A");
}

TEST(FSampleParametersTest, CompensatedUncompensatedAreaAndHeightEquivalents)
{
    SampleFixture f;
    GParameter* fl1 = f.Add("FL1-H");
    // The compensated partner carries the measured name in angle brackets and also has its own
    // kind. The two lookups run in opposite directions, and each gives null when handed the wrong
    // side of the pair.
    GParameter* comp = f.Add("<FL1-H>", "", kParmCompensated);
    GParameter* fscH = f.Add("FSC-H");
    GParameter* fscA = f.Add("FSC-A");
    GParameter* fsc = f.Add("FSC");
    GParameter* lone = f.Add("SSC-H");
    EXPECT_EQ(f.sample->CompensatedEquivalent(fl1), comp);
    EXPECT_EQ(f.sample->UncompensatedEquivalent(comp), fl1);
    EXPECT_EQ(f.sample->UncompensatedEquivalent(fl1), nullptr);   // measured
    EXPECT_EQ(f.sample->CompensatedEquivalent(comp), nullptr);     // not measured
    EXPECT_EQ(f.sample->CompensatedEquivalent(fscH), nullptr);
    EXPECT_EQ(f.sample->UncompensatedEquivalent(nullptr), nullptr);

    EXPECT_EQ(NameOf(f.sample->PulseAreaEquivalent(fscH)), "FSC-A");
    EXPECT_EQ(f.sample->PulseAreaEquivalent(fscA), fscA);
    // A name without a suffix counts as the height: bare FSC leads to FSC-A for the area but to
    // itself for the height, even though FSC-H exists. SSC-H has no area partner in the list and
    // gives null.
    EXPECT_EQ(NameOf(f.sample->PulseAreaEquivalent(fsc)), "FSC-A");
    EXPECT_EQ(f.sample->PulseAreaEquivalent(lone), nullptr);
    EXPECT_EQ(f.sample->PulseAreaEquivalent(comp), nullptr);
    EXPECT_EQ(f.sample->PulseHeightEquivalent(fsc), fsc);
    EXPECT_EQ(f.sample->PulseHeightEquivalent(fscA), fscH);
    EXPECT_EQ(f.sample->PulseHeightEquivalent(comp), nullptr);
}

TEST(FSampleParametersTest, ReagentStringListsFluorescenceStains)
{
    SampleFixture f;
    f.Add("FSC-A");
    f.Add("FL1-A", "CD3");
    f.Add("FL2-A");
    f.Add("Time");
    f.Add("FL3-A", "CD8");
    f.Add("<FL1-A>", "CD3", kParmCompensated);
    SString reagents;
    f.sample->ReagentString(reagents);
    // A fluorescence channel without a stain keeps its place as the single byte 0xC9, here for
    // FL2-A. Scatter, time and the compensated copy of FL1-A add nothing.
    EXPECT_EQ(Str(reagents), std::string("CD3,\t\xC9,\tCD8"));
    EXPECT_TRUE(f.sample->ReagentsMatch(SString("cd3,\t\xC9,\tcd8")));
    EXPECT_FALSE(f.sample->ReagentsMatch(SString("")));

    SInt32 all = 0, fluor = 0, area = 0;
    f.sample->ParameterCounts(all, fluor, area);
    EXPECT_EQ(all, 6);
    EXPECT_EQ(fluor, 3);
    // The area count covers fluorescence only: FSC-A also ends in -A but is not included.
    EXPECT_EQ(area, 3);

    f.sample->LoadStainNames(f.workspace.get());
    EXPECT_EQ(f.workspace->GetStainChannelNames().GetCount(), 3);

    SampleFixture empty;
    empty.Add("FSC-A");
    // The string still holds the reagents of the first sample, so this also shows that the method
    // replaces old text when there is nothing to list.
    empty.sample->ReagentString(reagents);
    EXPECT_TRUE(reagents.IsEmpty());
    EXPECT_TRUE(empty.sample->ReagentsMatch(SString("")));
}

TEST(FSampleParametersTest, ParameterListOptions)
{
    SampleFixture f;
    f.Add("FSC-A");
    f.Add("FL1-A", "CD3");
    f.Add("<FL1-A>", "CD3", kParmCompensated);
    f.Add("Ratio", "", kParmDerived);
    // Forced with true, because the preference for the event number is not set here.
    f.sample->AddEventNumParm(true);
    f.sample->SetCompensatorID(1);
    f.Key("QY_P4TYPE", "Keep");   // parameter 4 stays in every list
    // Reading the rows against each other gives the bits. 0x10 drops the measured FL1-A in favour
    // of its compensated copy, 0x20 with it drops the copy instead, and 0x2 brings both back. 0x40
    // with 0x200 drops the event number, 0x80 drops scatter and the event number, and 0x1
    // overrides the filters combined with it. Ratio survives in each row through its keyword.
    struct Case {
        UInt32 options;
        bool withStain;
        std::vector<std::string> want;
    } cases[] = {
        {0x0, false, {"FSC-A", "FL1-A", "<FL1-A>", "Ratio", "Event #"}},
        {0x1 | 0x10 | 0x40 | 0x80, false, {"FSC-A", "FL1-A", "<FL1-A>", "Ratio", "Event #"}},
        {0x10, false, {"FSC-A", "<FL1-A>", "Ratio", "Event #"}},
        {0x20 | 0x10, false, {"FSC-A", "FL1-A", "Ratio", "Event #"}},
        {0x2 | 0x20 | 0x10, false, {"FSC-A", "FL1-A", "<FL1-A>", "Ratio", "Event #"}},
        {0x40 | 0x200, false, {"FSC-A", "FL1-A", "<FL1-A>", "Ratio"}},
        {0x80, true, {"FL1-A: CD3", "<FL1-A>: CD3", "Ratio"}},
    };
    for (const Case& c : cases) {
        SStringArray out;
        // Null preferences leave the selection to the option bits and the keywords alone.
        f.sample->GetParameterList(out, c.withStain, nullptr, c.options);
        std::vector<std::string> got;
        for (SInt32 i = 0; i < out.GetCount(); ++i) got.push_back(Str(*static_cast<const SStringArray&>(out)[i]));
        EXPECT_EQ(got, c.want) << std::hex << c.options;
    }
}

// With preferences the list is filtered and ordered as the person prefers;
// the option bits keep every parameter (0x1) or the sample's order (0x100).
TEST(FSampleParametersTest, ParameterListFollowsTheParameterListPreferences)
{
    // The parameters are added in a deliberately mixed order, so a list that was sorted can be
    // told from one that was left alone.
    SampleFixture f;
    f.Add("FL2-A", "CD8");
    f.Add("Time");
    f.Add("FL1-H", "CD3");
    f.Add("SSC-A");
    f.Add("FL1-A", "CD3");
    f.Add("FSC-A");
    // The bits act on different steps: 0x1 switches off the hiding, so FL1-H comes back, while
    // 0x100 only switches off the sorting and "-H" still hides FL1-H.
    struct Case {
        const char* what;
        bool sortList;
        bool sortStain;
        const char* hide;
        UInt32 options;
        bool withStain;
        std::vector<std::string> want;
    } cases[] = {
        {"no preference applies", false, false, "", 0x0, false, {"FL2-A", "Time", "FL1-H", "SSC-A", "FL1-A", "FSC-A"}},
        {"hidden by a name fragment", false, false, "-H", 0x0, false, {"FL2-A", "Time", "SSC-A", "FL1-A", "FSC-A"}},
        {"all kept", false, false, "-H", 0x1, false, {"FL2-A", "Time", "FL1-H", "SSC-A", "FL1-A", "FSC-A"}},
        {"sorted: scatter first, time last", true, false, "", 0x0, false,
         {"FSC-A", "SSC-A", "FL1-A", "FL1-H", "FL2-A", "Time"}},
        {"sorted by stain, labels shown", true, true, "-H", 0x0, true,
         {"FSC-A", "SSC-A", "FL1-A: CD3", "FL2-A: CD8", "Time"}},
        {"sorted, but the order kept", true, false, "-H", 0x100, false, {"FL2-A", "Time", "SSC-A", "FL1-A", "FSC-A"}},
    };
    for (const Case& c : cases) {
        GenericPreferences prefs;
        // The list preferences this test depends on are then set one by one, so the expected lists
        // do not rest on default values.
        prefs.AllPreferencesDefined();
        PreferencesRecord& r = prefs.OwnRecord();
        r.QY_ParmList_SortList = c.sortList;
        r.QY_ParmList_SortStain = c.sortStain;
        r.QY_ParmList_OnlyFluorArea = false;
        r.QY_ParmList_HideStrings.Clear();
        r.QY_ParmList_KeepStrings.Clear();
        // An empty fragment is not stored at all; the hide list then simply stays empty.
        if (*c.hide != 0) *r.QY_ParmList_HideStrings[0] = SString(c.hide);
        SStringArray out;
        f.sample->GetParameterList(out, c.withStain, &prefs, c.options);
        std::vector<std::string> got;
        for (SInt32 i = 0; i < out.GetCount(); ++i) got.push_back(Str(*static_cast<const SStringArray&>(out)[i]));
        EXPECT_EQ(got, c.want) << c.what;
    }
}

TEST(FSampleParametersTest, TimeRangeIsRescaledToThePowerOfTwoAboveTheLargestValue)
{
    // Time rising evenly to `last`, or (peak above 0) rising to `peak` at
    // the middle event and falling back to `last`.
    struct Case {
        // The new range lies strictly above the largest value: 1023 gives 1024, but 1024 already
        // needs 2048. The row with peak 3000 and last 500 gives 4096 instead of 512, so the
        // largest value has to come from all events and not from the last one.
        UInt16 last;
        UInt16 peak;
        UInt32 wantRange;
    } cases[] = {{901, 0, 1024}, {1025, 0, 2048}, {1024, 0, 2048}, {1023, 0, 1024},
                 {4, 0, 8}, {500, 3000, 4096}, {1000, 1000, 1024}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "last " << c.last << " peak " << c.peak);
        SampleFixture f;
        const SInt32 n = 101;
        f.sample->SetNRows(n);
        f.Add("FSC-A");
        GParameter* t = f.Add("Time");
        t->SetDataRange(65536);
        // The data array must exist before SetShort can fill it below.
        t->CreateDataArray(n);
        std::vector<UInt16> values(n);
        for (SInt32 i = 0; i < n; ++i) {
            // The product is formed as an int and narrowed only after the division: 1025 * 100 is
            // 102500, too large for 16 bits, but divided by 100 it is 1025 again. The last event
            // therefore gets exactly c.last.
            values[i] = static_cast<UInt16>(c.last * i / (n - 1));
            // Only the middle event, index 50, is replaced; its neighbours stay on the even slope.
            if (c.peak > 0 && i == n / 2) values[i] = c.peak;
            t->SetShort(i, values[i]);
        }
        f.Key("$P2R", "65536");
        f.sample->RescaleTimeParameter();
        EXPECT_EQ(t->GetDataRange(false), c.wantRange);
        // No time value turns into another one.
        for (SInt32 i = 0; i < n; ++i) ASSERT_EQ(t->GetShort(i), values[i]) << i;
        // The keyword has to follow the parameter's range, or header and data would disagree on
        // the scale.
        EXPECT_EQ(f.Value("$P2R"), std::to_string(c.wantRange));
        EXPECT_EQ(f.Value("QY_$P2R"), "65536");   // the file's own range is kept
        // A second rescale keeps the first recorded range.
        f.Key("$P2R", "4096");
        t->SetDataRange(4096);
        f.sample->RescaleTimeParameter();
        EXPECT_EQ(f.Value("QY_$P2R"), "65536");
    }
}

TEST(FSampleParametersTest, TimeGainConvertsChannelsToSeconds)
{
    // Samples in a row whose step or range repeat the one before or not.
    struct Case {
        // Each keyword leads to the gain in its own way. $TIMESTEP is inverted, 1 / 0.01 = 100;
        // TimeTicks divides 1000, 1000 / 50 = 20; Time divides the channel range, 2048 / 1024 = 2.
        // Repeated and returning rows make sure that no result carries over from the sample
        // before.
        const char* key;
        const char* value;
        const char* range;
        float wantGain;
    } cases[] = {
        {"$TIMESTEP", "0.01", "1024", 100.0f},
        {"$TIMESTEP", "0.01", "1024", 100.0f},
        {"$TIMESTEP", "0.02", "1024", 50.0f},
        {"TimeTicks", "50", "1024", 20.0f},
        {"Time", "1024", "1024", 1.0f},
        {"Time", "1024", "2048", 2.0f},
        {"Time", "1024", "1024", 1.0f},
    };
    for (const Case& c : cases) {
        SampleFixture f;
        f.Add("FSC-A");
        GParameter* t = f.Add("Time");
        // The parameter's own range stays at 1024 throughout, so the row with gain 2 can only come
        // from the range in $P2R.
        t->SetDataRange(1024);
        f.Key("$P2N", "Time");
        f.Key("$P2R", c.range);
        f.Key(c.key, c.value);
        f.sample->AdjustTimeParameterGain();
        EXPECT_FLOAT_EQ(t->GetGain(), c.wantGain) << c.key << " " << c.value << " " << c.range;
    }
    // Without any time keyword and without dates nothing changes.
    SampleFixture f;
    GParameter* t = f.Add("Time");
    t->SetDataRange(1024);
    // A starting gain other than 1 makes an untouched value distinguishable from one reset to a
    // default.
    t->SetGain(3.0f);
    f.sample->AdjustTimeParameterGain();
    EXPECT_FLOAT_EQ(t->GetGain(), 3.0f);
}

TEST(FSampleParametersTest, DisplayPreferenceFromTheFirstDisplayKeyword)
{
    struct Case {
        // The result is 1 for linear, 2 for logarithmic and 0 when no usable keyword is found.
        // Case does not matter, and what follows the first comma in "Linear,0,1024" does not
        // affect the answer.
        const char* key;
        const char* value;
        SInt16 want;
    } cases[] = {
        {"$P1D", "Linear,0,1024", 1},
        {"$P1DISPLAY", "log", 2},
        {"P1DISPLAY", "LOG", 2},
        {"$P1D", "Other", 0},
        {"$P2D", "LOG", 0},   // another parameter's keyword
    };
    for (const Case& c : cases) {
        SampleFixture f;
        GParameter* p = f.Add("FL1-A");
        f.Add("FL2-A");
        f.Key(c.key, c.value);
        EXPECT_EQ(f.sample->DisplayPreference(p), c.want) << c.key << "=" << c.value;
    }
    SampleFixture f;
    GParameter* p = f.Add("FL1-A");
    GParameter* comp = f.Add("<FL1-A>", "", kParmCompensated);
    f.Key("$P1D", "LOG");
    EXPECT_EQ(f.sample->DisplayPreference(comp), 2);   // through its measured parameter
    f.Prefs(DT_IgnoreFileScaling)->DT_IgnoreFileScaling = true;
    // The LOG keyword is still in the header, so 0 here means the preference wins over the file.
    EXPECT_EQ(f.sample->DisplayPreference(p), 0);
}

TEST(FSampleParametersTest, UnusableNamesAreReplacedFromTheKeywords)
{
    struct Case {
        // A name is unusable when it has a single character, is longer than 50, or holds a byte
        // such as 0x8A or 0x1B. The rows with 50 and 51 letters mark the limit.
        std::string first;
        bool renamed;
    } cases[] = {
        {"X", true},
        {std::string(51, 'a'), true},
        {std::string(50, 'a'), false},
        {"FL\x8A-A", true},
        {"FL1\x1B", true},
        {"FSC-A", false},
    };
    for (const Case& c : cases) {
        SampleFixture f;
        f.Add(c.first.c_str());
        f.Add("SSC-A");
        f.Key("$P1N", "FSC-A");
        f.Key("$P1S", "Beads");
        f.Key("$P2N", "SSC-H");
        f.sample->FixParmNames();
        if (c.renamed) {
            // One bad name renews the whole list: SSC-A was usable, yet it becomes SSC-H from its
            // keyword, and the stain is taken over too.
            EXPECT_EQ(f.Names(), (std::vector<std::string>{"FSC-A", "SSC-H"})) << c.first;
            EXPECT_EQ(Str(f.sample->GetParmNoLoad(0)->Stain()), "Beads");
        } else {
            // With usable names the keywords are left unread for naming, so SSC-A stays although
            // $P2N says SSC-H.
            EXPECT_EQ(f.Names(), (std::vector<std::string>{c.first, "SSC-A"})) << c.first;
        }
    }
}

TEST(FSampleParametersTest, ResynchAppliesKeywordEditsAndMakesNamesUnique)
{
    SampleFixture f;
    f.Add("FL1-A");
    f.Add("FL2-A");
    f.Add("FL3-A");
    // Two edits ask for the same name. The first parameter gets it, the second becomes CD3-1, and
    // that name is written back to $P2N so header and list agree.
    f.Key("$P1N", "CD3");
    f.Key("$P2N", "CD3");
    // A value starting with a minus sign removes the keyword rather than renaming anything, so the
    // third parameter keeps its name FL3-A.
    f.Key("$P3N", "-gone");
    f.Key("$P2S", "Stain2");
    f.Key("$P1G", "2.5");
    f.sample->ResynchHeaderAndParmInfo(3);
    EXPECT_EQ(f.Names(), (std::vector<std::string>{"CD3", "CD3-1", "FL3-A"}));
    EXPECT_EQ(f.Value("$P2N"), "CD3-1");
    SString v;
    EXPECT_FALSE(f.header->GetKeywordValue(SString("$P3N"), v, false));   // deleted
    EXPECT_EQ(Str(f.sample->GetParmNoLoad(1)->Stain()), "Stain2");
    EXPECT_FLOAT_EQ(f.sample->GetParmNoLoad(0)->GetGain(), 2.5f);
}

TEST(FSampleParametersTest, ResynchSkipsNamesAlreadyTakenAndComparesWithCase)
{
    struct Case {
        // In the first row the second CD3 cannot become CD3-1, because the third parameter already
        // has that name further on, so it moves to CD3-2. Names that differ only in case, such as
        // CD3 and cd3, do not clash, and the numbering starts again at 1 for each repeated name.
        std::vector<const char*> names;
        std::vector<std::string> expected;
    };
    const Case kCases[] = {
        {{"CD3", "CD3", "CD3-1"}, {"CD3", "CD3-2", "CD3-1"}},
        {{"CD3", "cd3", "CD3", "CD3"}, {"CD3", "cd3", "CD3-1", "CD3-2"}},
        {{"A", "B", "A", "B"}, {"A", "B", "A-1", "B-1"}},
    };
    for (const Case& c : kCases) {
        SampleFixture f;
        // All parameters start out as "X", so the names checked below can only come from the
        // keywords.
        for (size_t i = 0; i < c.names.size(); ++i) {
            f.Add("X");
            f.Key(("$P" + std::to_string(i + 1) + "N").c_str(), c.names[i]);
        }
        f.sample->ResynchHeaderAndParmInfo(static_cast<SInt32>(c.names.size()));
        EXPECT_EQ(f.Names(), c.expected) << c.names.size();
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(f.Value(("$P" + std::to_string(i + 1) + "N").c_str()), c.expected[i]) << i;
    }
}

TEST(FSampleParametersTest, UncompensatedTransformNames)
{
    SampleFixture f;
    GParameter* fl1 = f.Add("FL1-A");
    GParameter* fsc = f.Add("FSC-A");
    f.Key("$P1R", "262144");
    // An index of -1 makes the method find the parameter's position itself. The name ends in
    // Offset1 followed directly by the range 262144 from $P1R; the scatter parameter gets the
    // plain name without a range.
    EXPECT_EQ(Str(f.sample->GetUncompTransformMatrix(fl1, -1)), "InputParameterTransform_Gain1_Offset1262144");
    EXPECT_EQ(Str(f.sample->GetUncompTransformMatrix(fsc, -1)), "InputParameterTransform_Gain1_Offset1");
    GParameter stranger(SString("X"), SString(), nullptr);
    // The stranger is not in the sample, but the index 0 passed with it is enough to reach the
    // range of the first parameter.
    EXPECT_EQ(Str(f.sample->GetUncompTransformMatrix(&stranger, 0)), "InputParameterTransform_Gain1_Offset1262144");
    // Old reports are cleared first, so the last one read below must come from this call. With
    // neither a listed parameter nor an index, the check fails and the method throws.
    TheFailedCheckDouble().reports.clear();
    EXPECT_THROW(f.sample->GetUncompTransformMatrix(&stranger, -1), LException);
    ASSERT_FALSE(TheFailedCheckDouble().reports.empty());
    EXPECT_EQ(TheFailedCheckDouble().reports.back().expression, "idx >= 0");
    // Turning the default off replaces the range in the fluorescence name by BigWidth; the scatter
    // name is the same either way.
    f.sample->SetDefaultUncompTransformMatrix(false);
    EXPECT_EQ(Str(f.sample->GetUncompTransformMatrix(fl1, -1)), "InputParameterTransform_Gain1_Offset1_BigWidth");
    EXPECT_EQ(Str(f.sample->GetUncompTransformMatrix(fsc, -1)), "InputParameterTransform_Gain1_Offset1");
}

TEST(FSampleParametersTest, CompensationChangeInvalidatesAndAnnounces)
{
    SampleFixture f;
    f.MakeNode();
    f.Add("FL1-A");
    GParameter* comp = f.Add("<FL1-A>", "", kParmCompensated);
    // Only the compensated parameter is invalidated, since the measured one does not depend on the
    // compensation. The editor is told once, and the listener is notified as well.
    f.sample->NewCompInvalidate();
    ASSERT_EQ(f.node->invalidations.size(), 1u);
    EXPECT_EQ(f.node->invalidations[0], comp);
    EXPECT_EQ(f.editor.compensationChanges, 1);
    ASSERT_FALSE(f.listener.keywords.empty());
    EXPECT_EQ(f.listener.keywords.back(), "");
    // Removal goes by the compensated parameters alone and leaves the measured one in the list.
    f.sample->RemoveCompensationParms();
    EXPECT_EQ(f.Names(), std::vector<std::string>{"FL1-A"});
}
