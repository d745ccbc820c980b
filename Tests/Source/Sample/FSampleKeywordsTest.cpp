#include "Source/Data/Sample/FSample.h"

#include "Platform/Toolbox/Files.h"
#include "Source/Data/Gates/UReferentialQYML.h"
#include "Source/Data/Sample/ParmKeywordMemo.h"
#include "Tests/Source/Sample/FSampleTestSupport.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace sampletest;

TEST(FSampleKeywordsTest, ReadingKeywords)
{
    SampleFixture f;
    f.Key("$CYT", "Analyser 9");
    f.Key("QY_Plate", "P1");
    f.Key("Formula", "QYML=Made on <Keyword $CYT>");
    f.Key("Missing", "QYML=<Keyword $NONE>");
    f.Key("QY_ParentDirectory", "stored value");
    struct Case {
        const char* name;
        bool raw;
        bool found;
        const char* value;
    } cases[] = {
        {"$CYT", false, true, "Analyser 9"},
        {"$cyt", false, true, "Analyser 9"},           // any case
        {"QY_Plate", false, true, "P1"},               // other QY_ names are stored keywords
        {"Formula", true, true, "QYML=Made on <Keyword $CYT>"},
        {"Formula", false, true, "Made on Analyser 9"},   // translated
        {"Missing", false, true, " "},                                // a missing keyword reads as a blank
        {"qy_ParentDirectory", false, true, "stored value"},   // lower-case prefix: stored
        {"$SYS", false, false, ""},
    };
    for (const Case& c : cases) {
        SString v("old");
        EXPECT_EQ(f.sample->GetKeywordValue(SString(c.name), v, c.raw), c.found) << c.name;
        EXPECT_EQ(Str(v), c.value) << c.name;
    }

    FSample bare;
    SString v("old");
    EXPECT_FALSE(bare.GetKeywordValue(SString("$CYT"), v, false));
    EXPECT_TRUE(v.IsEmpty());
    EXPECT_FALSE(bare.AnyKeywordHasValue(SString("x"), 0));
}

// Keyword formulas and CalculateQYML are translated by the evaluator the
// QYML language installs; without one nothing is translated.
TEST(FSampleKeywordsTest, FormulasGoThroughTheInstalledEvaluator)
{
    class Evaluator : public IReferentialQYML {
    public:
        bool Evaluate(FSample* sample, SString& text, SString& result, bool computeNow) override
        {
            calls.push_back(Str(text) + (computeNow ? " now" : " later") + (sample == expected ? "" : " other"));
            result.Assign(complete ? "translated" : "");
            return complete;
        }
        FSample* expected = nullptr;
        bool complete = true;
        std::vector<std::string> calls;
    };
    struct Case {
        const char* what;
        bool installed;
        bool complete;
        const char* keyword;  // the formula keyword as read
        bool calculated;
        const char* result;
        std::vector<std::string> calls;
    } cases[] = {
        {"evaluator completes", true, true, "translated", true, "translated",
         {"Made on <Keyword $CYT> later", "Source: <K $SRC> now"}},
        {"evaluator cannot finish yet", true, false, "Made on <Keyword $CYT>", false, "",
         {"Made on <Keyword $CYT> later", "Source: <K $SRC> now"}},
        {"headless", false, false, "Made on <Keyword $CYT>", false, "", {}},
    };
    for (const Case& c : cases) {
        SampleFixture f;
        f.Key("$CYT", "Analyser 9");
        f.Key("Formula", "QYML=Made on <Keyword $CYT>");
        Evaluator evaluator;
        evaluator.expected = f.sample;
        evaluator.complete = c.complete;
        ScopedService<ReferentialQYML> evaluatorSwap(c.installed ? &evaluator : nullptr);
        SString value;
        const bool found = f.sample->GetKeywordValue(SString("Formula"), value, false);
        SString text("Source: <K $SRC>"), result("x");
        const bool calculated = f.sample->CalculateQYML(text, result, -1, true);
        EXPECT_TRUE(found) << c.what;
        EXPECT_EQ(Str(value), c.keyword) << c.what;
        EXPECT_EQ(calculated, c.calculated) << c.what;
        EXPECT_EQ(Str(result), c.result) << c.what;
        EXPECT_EQ(evaluator.calls, c.calls) << c.what;
    }
}

TEST(FSampleKeywordsTest, ParentDirectoryIsComputedFromTheDataFile)
{
    char folder[] = "/tmp/qy-sm-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string dir = std::string(folder) + "/Plate 7";
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    const std::string file = dir + "/a.fcs";
    FILE* fp = std::fopen(file.c_str(), "w");
    ASSERT_NE(fp, nullptr);
    std::fclose(fp);
    FSSpec spec;
    ASSERT_EQ(FSPathMakeFSSpec(file, &spec), noErr);

    SampleFixture f;
    f.sample->SetSpecAndAlias(spec);
    f.Key("QY_ParentDirectory", "stored value");
    for (const char* name : {"QY_ParentDirectory", "QY_PARENTDIRECTORY", "QY_parentdirectory"}) {
        SString v;
        EXPECT_TRUE(f.sample->GetKeywordValue(SString(name), v, false));
        EXPECT_EQ(Str(v), "Plate 7") << name;
    }
    std::remove(file.c_str());
    rmdir(dir.c_str());
    rmdir(folder);
}

TEST(FSampleKeywordsTest, SettingAKeywordStoresRecordsAndAnnounces)
{
    SampleFixture f;
    f.MakeNode();
    f.Key("$CYT", "A");
    EXPECT_FALSE(f.sample->SetKeywordValue(SString("$CYT"), SString("B"), false, false));   // replaced
    EXPECT_EQ(f.Value("$CYT"), "B");
    EXPECT_TRUE(f.workspace->IsModified());
    SString recorded("$CYT");
    EXPECT_TRUE(f.workspace->GetKeywordList().KeywordExists(recorded));
    ASSERT_EQ(f.listener.keywords.size(), 1u);
    EXPECT_EQ(f.listener.keywords[0], "$CYT");
    EXPECT_EQ(f.editor.statisticChanges, 1);   // StatisticChanged of the node

    EXPECT_TRUE(f.sample->SetKeywordValue(SString("NEW"), SString("1"), false, false));   // added
    EXPECT_EQ(f.Value("NEW"), "1");

    // The same value again: nothing happens at all.
    f.workspace->SetModified(false);
    f.listener.messages.clear();
    EXPECT_TRUE(f.sample->SetKeywordValue(SString("$CYT"), SString("B"), false, false));
    EXPECT_FALSE(f.workspace->IsModified());
    EXPECT_TRUE(f.listener.messages.empty());

    // Quiet: stored and recorded, not announced.
    EXPECT_FALSE(f.sample->SetKeywordValue(SString("$CYT"), SString("C"), true, false));
    EXPECT_TRUE(f.workspace->IsModified());
    EXPECT_TRUE(f.listener.messages.empty());

    // A deleted node is not announced either.
    f.node->SetDeleted(true);
    f.sample->SetKeywordValue(SString("$CYT"), SString("D"), false, false);
    EXPECT_TRUE(f.listener.messages.empty());
    EXPECT_EQ(f.Value("$CYT"), "D");

    EXPECT_TRUE(f.sample->SetKeywordValue(SString(""), SString("x"), false, false));
}

TEST(FSampleKeywordsTest, ParameterKeywordsChangeTheirParameter)
{
    SampleFixture f;
    f.MakeNode();
    GParameter* fl1 = f.Add("FL1-A");
    GParameter* comp = f.Add("<FL1-A>", "", kParmCompensated);
    GParameter* fl2 = f.Add("FL2-A");
    f.Key("$P1N", "FL1-A");
    f.Key("$P2N", "<FL1-A>");
    f.Key("$P3N", "FL2-A");

    // $PnS sets the stain and that of the compensated equivalent.
    f.sample->SetKeywordValue(SString("$P1S"), SString("CD3"), true, false);
    EXPECT_EQ(Str(fl1->Stain()), "CD3");
    EXPECT_EQ(Str(comp->Stain()), "CD3");
    ASSERT_EQ(f.node->invalidations.size(), 2u);
    EXPECT_EQ(f.node->invalidations[0], fl1);
    EXPECT_EQ(f.node->invalidations[1], nullptr);
    EXPECT_EQ(f.node->menuUpdates, 1);

    // $PnG: the gain, or 1 when the workspace ignores $PnG.
    f.node->invalidations.clear();
    f.sample->SetKeywordValue(SString("$P3G"), SString("4"), true, true);   // keep node data
    EXPECT_FLOAT_EQ(fl2->GetGain(), 4.0f);
    EXPECT_TRUE(f.node->invalidations.empty());
    EXPECT_EQ(f.node->menuUpdates, 1);   // not for E and G
    f.Prefs(QY_IgnorePnGKeyword)->QY_IgnorePnGKeyword = true;
    f.sample->SetKeywordValue(SString("$P3G"), SString("8"), true, true);
    EXPECT_FLOAT_EQ(fl2->GetGain(), 1.0f);
    EXPECT_EQ(f.Value("$P3G"), "8");

    // $PnN renames only a measured parameter without equivalents.
    f.sample->SetKeywordValue(SString("$P1N"), SString("FL1-Renamed"), true, true);
    EXPECT_EQ(Str(fl1->Name()), "FL1-A");
    EXPECT_EQ(f.Value("$P1N"), "FL1-Renamed");
    f.sample->SetKeywordValue(SString("$P3N"), SString("PE-A"), true, true);
    EXPECT_EQ(Str(fl2->Name()), "PE-A");
    EXPECT_GE(f.workspace->GetStainChannelNames().FindIndexOf(SString("PE-A")), 0);

    // A keyword whose $PnN names no parameter still stores.
    f.sample->SetKeywordValue(SString("$P9S"), SString("X"), true, false);
    EXPECT_EQ(f.Value("$P9S"), "X");
    // $PAR is no parameter keyword.
    f.node->invalidations.clear();
    f.sample->SetKeywordValue(SString("$PAR"), SString("3"), true, false);
    EXPECT_TRUE(f.node->invalidations.empty());
}

TEST(FSampleKeywordsTest, KeywordValueSearchAndAttributes)
{
    SampleFixture f;
    f.sample->GetInfo().name = "Tube 4";
    f.Key("$SRC", "Patient Blood");
    struct Case {
        const char* text;
        unsigned char exact;
        bool want;
    } cases[] = {
        {"blood", 0, true}, {"blood", 1, false}, {"patient blood", 1, true}, {"urine", 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(f.sample->AnyKeywordHasValue(SString(c.text), c.exact), c.want) << c.text;

    SString v("untouched");
    EXPECT_TRUE(f.sample->HasAttribute(SString(""), v));
    EXPECT_EQ(Str(v), "untouched");
    EXPECT_TRUE(f.sample->HasAttribute(SString("SAMPLE"), v));
    EXPECT_EQ(Str(v), "Tube 4");
    EXPECT_TRUE(f.sample->HasAttribute(SString("$src"), v));
    EXPECT_EQ(Str(v), "Patient Blood");
    EXPECT_FALSE(f.sample->HasAttribute(SString("$FIL"), v));
    f.sample->GetAttributeValue(SString("$FIL"), v);
    EXPECT_TRUE(v.IsEmpty());
    EXPECT_TRUE(f.sample->AttributeValueMatch(SString("Sample"), SString("tube 4")));
    EXPECT_TRUE(f.sample->AttributeValueMatch(SString("$SRC"), SString("PATIENT BLOOD")));
    EXPECT_FALSE(f.sample->AttributeValueMatch(SString("$SRC"), SString("Patient")));

    SString result("x");
    SString text("Source: <K $SRC>");
    EXPECT_TRUE(f.sample->CalculateQYML(text, result, -1, true));
    EXPECT_EQ(Str(result), "Source: Patient Blood");
}

TEST(FSampleKeywordsTest, TenBitDataOfSomeInstrumentsBecomeSixteenBit)
{
    struct Case {
        const char* key;
        const char* value;
        bool corrected;
    } cases[] = {
        {"$CYT", "Cytomics FC 500", true},
        {"$SYS", "EXPO V2 build", true},
        {"$SYS", "BCI", true},
        {"$CYT", "CXP", true},
        {"$CYT", "cytomics", false},   // case counts
        {"$CYT", "Other", false},
    };
    for (const Case& c : cases) {
        SampleFixture f;
        f.Prefs(DT_DXPScalingFactor)->DT_DXPScalingFactor = 1.0f;
        GParameter* p = f.Add("FL1-A");
        GParameter* q = f.Add("FL2-A");
        p->SetDataLength(10);
        q->SetDataLength(16);
        f.Key(c.key, c.value);
        f.Key("$P1B", "10");
        f.sample->FixKeywords();
        EXPECT_EQ(p->GetDataLength(), c.corrected ? 16 : 10) << c.value;
        EXPECT_EQ(f.Value("$P1B"), c.corrected ? "16" : "10") << c.value;
        EXPECT_EQ(f.Value("QY_CXPScaleCorrection"), "");   // F = 1: no scale correction
    }
}

TEST(FSampleKeywordsTest, ScaleCorrectionOfWideDataRunsOnceAndNotOnFilesThisSystemWrote)
{
    struct Case {
        const char* sys;
        const char* marker;   // "QY_CXPScaleCorrection" already in the file
        float factor;
        float wantGain;
        double wantOffset;
    } cases[] = {
        {"CXP 2.2", nullptr, 1024.0f, 2.0f * 1024.0f, 1.0},
        {"Gallios", nullptr, 1024.0f, 2.0f, 1.0},   // gain factor only for CXP
        {"Navios", nullptr, 512.0f, 2.0f, 2.0},
        {"CXP 2.2", "Yes", 1024.0f, 2.0f, 1024.0},   // written by this system: spared
        {"CXP 2.2", "No", 1024.0f, 2.0f * 1024.0f, 1.0},
        {"CXP 2.2", nullptr, 1.0f, 2.0f, 1024.0},   // factor 1: nothing
        {"Other", nullptr, 1024.0f, 2.0f, 1024.0},
    };
    for (const Case& c : cases) {
        SampleFixture f;
        f.MakeNode();
        f.Prefs(DT_DXPScalingFactor)->DT_DXPScalingFactor = c.factor;
        GParameter* wide = f.Add("FL1-A");
        GParameter* narrow = f.Add("FL2-A");
        wide->SetDataLength(20);
        narrow->SetDataLength(16);
        for (GParameter* p : {wide, narrow}) {
            p->SetGain(2.0f);
            p->SetLogDecadesOffset(4.0f, 1024.0, false);
        }
        f.Key("$SYS", c.sys);
        if (c.marker) f.Key("QY_CXPScaleCorrection", c.marker);
        f.sample->FixKeywords();
        EXPECT_FLOAT_EQ(wide->GetGain(), c.wantGain) << c.sys << " " << (c.marker ? c.marker : "-");
        EXPECT_DOUBLE_EQ(wide->GetLogOffset(), c.wantOffset) << c.sys;
        EXPECT_FLOAT_EQ(wide->GetDecades(), 4.0f);
        EXPECT_FLOAT_EQ(narrow->GetGain(), 2.0f);
        EXPECT_DOUBLE_EQ(narrow->GetLogOffset(), 1024.0);
        const bool ran = c.wantOffset != 1024.0;
        if (ran) {
            EXPECT_EQ(f.Value("QY_CXPScaleCorrection"), "Yes");
            ASSERT_FALSE(f.listener.keywords.empty());   // the marker is announced
            EXPECT_EQ(f.listener.keywords.back(), "QY_CXPScaleCorrection");
            // A second pass over the same keywords changes nothing.
            f.sample->FixKeywords();
            EXPECT_FLOAT_EQ(wide->GetGain(), c.wantGain);
            EXPECT_DOUBLE_EQ(wide->GetLogOffset(), c.wantOffset);
        }
    }
}

// The range keyword reads as a number would, whatever its spelling: spaces
// before it, a fraction, an exponent, a sign, hexadecimal, more digits than
// a double holds exactly; text that is no number leaves the default shift.
TEST(FSampleKeywordsTest, WideDataRangeReadsAsANumber)
{
    struct Case {
        const char* range;
        SInt16 shift;
        bool roundedUp;
    } cases[] = {
        {"1024", 10, false},  {"0001024", 10, false}, {" 1024", 10, false}, {"1024.7", 10, false},
        {"1e3", 10, true},    {"0x400", 10, false},   {"+2048", 11, false}, {"abc", 18, false},
        {"", 18, false},      {"0", 18, false},       {"1", 0, false},      {"999999999999999", 32, false},
        {"4000000000", 32, true}, {"4000000001", 32, false}, {"12345678901234567", 32, false},
    };
    for (const Case& c : cases) {
        SampleFixture f;
        f.Add("FL1-A");
        f.Key("$P1R", c.range);
        float gain = 0, area = 0, other = 0;
        SInt16 shift = 0;
        bool roundedUp = !c.roundedUp;
        f.sample->Get32BitConversionFactors(SString("FL1-A"), gain, area, other, shift, nullptr, roundedUp);
        EXPECT_EQ(shift, c.shift) << "'" << c.range << "'";
        EXPECT_EQ(roundedUp, c.roundedUp) << "'" << c.range << "'";
    }
}

// The log scale of wide data starts at the first channel (3) and spans the
// decades asked for (5 for areas, 4 for others) unless that ends below the
// range the file states: then its decades reach up to the range, so that no
// value of the range is pinned to the top channel. Anchored at the top by
// preference, it keeps its decades. Without a stated range nothing is known
// to be cut.
TEST(FSampleKeywordsTest, WideDataLogScaleReachesTheStatedRange)
{
    struct Case {
        const char* name;
        const char* range;   // nullptr: no $P1R
        bool topEnd;
        float wantGain, wantDecades;   // the decades of the parameter's kind
    } cases[] = {
        {"FL1-A", "262144", false, 3.0f, 5.0f},                                 // 3e5 covers 2^18
        {"FL1-H", "262144", false, 3.0f, float(std::log10(262144.0 / 3))},       // 3e4 does not
        {"FL3-A", "1048576", false, 3.0f, float(std::log10(1048576.0 / 3))},     // 20-bit
        {"FL3-A", "4294967296", false, 3.0f, float(std::log10(4294967296.0 / 3))},
        {"FL3-A", "100000", false, 3.0f, 5.0f},                                  // 2^17 < 3e5
        {"FL1-H", "1024", false, 3.0f, 4.0f},
        {"FL1-H", nullptr, false, 3.0f, 4.0f},
        {"FL1-H", "0", false, 3.0f, 4.0f},
        {"FL3-A", "1048576", true, float(1048576 * 1e-5), 5.0f},
        {"FL1-H", "262144", true, float(262144 * 1e-4), 4.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + (c.range ? c.range : "-") + (c.topEnd ? " top end" : ""));
        // The sample takes the preferences when it is made.
        FWorkspace workspace;
        workspace.WorkspacePreferences()->SetPreferenceSource(DT_32BitLogScaleTopEnd)->DT_32BitLogScaleTopEnd = c.topEnd;
        FSample sample(&workspace);
        auto* header = new FFCSHeader;
        sample.SetFCSHeader(header);
        sample.AddParameter(new GParameter(SString(c.name), SString(""), &sample), false);
        if (c.range) header->SetKeywordValue(SString("$P1R"), SString(c.range));
        float gain = 0, area = 0, other = 0;
        SInt16 shift = 0;
        bool roundedUp = false;
        sample.Get32BitConversionFactors(SString(c.name), gain, area, other, shift, nullptr, roundedUp);
        const bool isArea = GParameter::IsPulseArea(SString(c.name));
        EXPECT_FLOAT_EQ(gain, c.wantGain);
        EXPECT_FLOAT_EQ(isArea ? area : other, c.wantDecades);
        EXPECT_FLOAT_EQ(isArea ? other : area, isArea ? 4.0f : 5.0f);   // the other kind's is left alone
    }
}

// The wide-data shift comes from the range keyword of the parameter found by
// name: exact name first, then ignoring case; a time parameter's own range
// keyword wins over $PnR.
TEST(FSampleKeywordsTest, WideDataShiftFromTheNamedParametersRange)
{
    struct Case {
        const char* name;
        SInt16 wantShift;
        bool wantRoundedUp;
    } cases[] = {
        {"FL1-A", 10, true},     // 1000 rounds up to 2^10
        {"fl2-a", 18, false},    // matched ignoring case: $P2R
        {"fl1-h", 20, false},    // the exact "fl1-h" ($P4R), not "FL1-H" ($P3R)
        {"Time", 12, false},     // QY_$P5R over $P5R
        {"SSC-H", 18, false},    // no such parameter: the default
        {"FL3-A", 32, false},    // beyond 32 bits
    };
    SampleFixture f;
    for (const char* name : {"FL1-A", "FL2-A", "FL1-H", "fl1-h", "Time", "FL3-A"}) f.Add(name);
    f.Key("$P1R", "1000");
    f.Key("$P2R", "262144");
    f.Key("$P3R", "1024");
    f.Key("$P4R", "1048576");
    f.Key("$P5R", "1024");
    f.Key("QY_$P5R", "4096");
    f.Key("$P6R", "5000000000");
    for (const Case& c : cases) {
        float gain = 0, area = 0, other = 0;
        SInt16 shift = 0;
        bool manual = true, roundedUp = !c.wantRoundedUp;
        f.sample->Get32BitConversionFactors(SString(c.name), gain, area, other, shift, &manual, roundedUp);
        EXPECT_EQ(shift, c.wantShift) << c.name;
        EXPECT_EQ(roundedUp, c.wantRoundedUp) << c.name;
        EXPECT_FALSE(manual) << c.name;
    }
}

// While one parameter's keywords are kept for a pass over its attributes,
// every look-up still answers what the sample holds now: a keyword set
// through the sample is seen, a formula is evaluated on each look-up, and
// another parameter's keyword is looked up rather than answered from the
// kept one.
TEST(FSampleKeywordsTest, KeptParameterKeywordsAnswerWhatTheSampleHolds)
{
    class Counter : public IReferentialQYML {
    public:
        bool Evaluate(FSample*, SString&, SString& result, bool) override
        {
            result.Assign(std::to_string(1024 << ++calls).c_str());
            return true;
        }
        int calls = 0;
    };
    SampleFixture f;
    f.Add("FL1-A");
    f.Add("FL2-A");
    f.Key("$P1R", "1024");
    f.Key("$P2R", "4096");
    f.Key("$P2D", "QYML=<Keyword $P2R>");
    Counter evaluator;
    ScopedService<ReferentialQYML> evaluatorSwap(&evaluator);
    ParmKeywordMemo memo(f.sample, f.sample->GetParmNoLoad(0));
    SString value;
    auto get = [&](SInt32 n, ParmKeywordMemo::Which which) {
        return ParmKeywordMemo::Get(*f.sample, &memo, n, which, value) ? Str(value) : std::string("absent");
    };
    EXPECT_EQ(get(1, ParmKeywordMemo::kRange), "1024");
    EXPECT_EQ(get(2, ParmKeywordMemo::kRange), "4096");
    f.sample->SetKeywordValue(SString("$P1R"), SString("2048"), true, false);
    EXPECT_EQ(get(1, ParmKeywordMemo::kRange), "2048");
    EXPECT_EQ(get(1, ParmKeywordMemo::kDisplayBare), "absent");
    f.sample->SetKeywordValue(SString("P1DISPLAY"), SString("Manual(3,1)"), true, false);
    EXPECT_EQ(get(1, ParmKeywordMemo::kDisplayBare), "Manual(3,1)");
    // The factors read through the kept keywords: the range just set, the
    // manual scale asked for by the bare spelling.
    float gain = 0, area = 0, other = 0;
    SInt16 shift = 0;
    bool manual = false, roundedUp = true;
    f.sample->Get32BitConversionFactors(SString("FL1-A"), gain, area, other, shift, &manual, roundedUp);
    EXPECT_EQ(shift, 11);
    EXPECT_TRUE(manual);
    EXPECT_FALSE(roundedUp);
    // A formula is not kept.
    EXPECT_EQ(get(2, ParmKeywordMemo::kDisplay), "2048");
    EXPECT_EQ(get(2, ParmKeywordMemo::kDisplay), "4096");
    EXPECT_EQ(evaluator.calls, 2);
}
