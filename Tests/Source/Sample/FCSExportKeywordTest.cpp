// What exported and concatenated FCS files say about themselves: every
// keyword that turns a stored value into a measured one ($PnG, $PnE,
// $TIMESTEP), the acquisition dates and times, the keywords that describe the
// file's own layout, $FIL, $PnS and the file's mode. Files are read back by
// a reader of the tests' own, written from the file format's rules; the
// program's own reader checks that it reads back what it showed.
#include "Platform/Toolbox/Files.h"
#include "Source/Data/FCSAndRelated/FCSDataDecoder.h"
#include "Source/Data/FCSAndRelated/FFCSHeader.h"
#include "Source/Data/Sample/ExportTaskRecord.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/ConcatenationRecord.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Tests/SClass/FilesAndStreams/StreamTestFiles.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/IndependentFCSReader.h"
#include "Tests/Support/SharedSampleFile.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

using fcsread::IndependentFCS;

constexpr const char* kFileFC500 = "Beckman_Coulter_-_Cytomics_FC500.LMD";
constexpr const char* kFileICyt = "iCyt_-_Eclipse.lmd";
constexpr const char* kFileCyan = "Beckman_Coulter_-_Cyan.fcs";
constexpr const char* kFileData001 = "Data001.fcs";
constexpr const char* kFileYeast = "Yeast_B1_B01.fcs";
constexpr const char* kFileEY31 = "EY_2013-07-19_PBS_FCS_3.1_Well_A1.001.fcs";
constexpr const char* kFileAccuri = "B01_KC-A-W---91-US.fcs";

class FCSExportKeywordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterFCSWorkerFunctions();
        if (RealDataDir().empty()) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
    }

    // A real file of the test data as a workspace loads it; null (and a
    // failure) when it does not read.
    FSample* Open(const char* file)
    {
        FSampleNode* node = nullptr;
        FSample* sample = LoadSharedSampleFile(file, workspace, node);
        EXPECT_NE(sample, nullptr) << file;
        return sample;
    }
    // Any file, as the program would open it.
    FSample* OpenPath(const std::string& path)
    {
        FSSpec spec;
        FSPathMakeFSSpec(path, &spec);
        auto* sample = new FSample(spec, &workspace);
        new FSampleNode(sample, SString("export"), &workspace);
        workspace.GetSampleMgr()->Add(sample);
        EXPECT_EQ(sample->Reload(true), 0) << path;
        return sample;
    }

    // Exports the whole sample (the parameters named, or all) as an FCS file.
    std::string Export(FSample* sample, const std::string& name, const std::vector<const char*>& names = {},
                       bool replace = false)
    {
        ExportTaskRecord r;
        r.replace = replace;
        FSPathMakeFSSpec(folder.File(name), &r.file);
        r.format = kExportFCS;
        r.delimiter.Assign("\t");
        r.lineEnd.Assign("\r");
        r.keepUncompensated = true;
        for (const char* n : names) r.parameters.InsertItemAt(r.parameters.GetCount(), SString(n));
        sample->WriteTheFile(r.ToHandle());
        return folder.File(name);
    }

    static std::string Keyword(FSample* sample, const char* key)
    {
        SString v;
        sample->GetKeywordValue(SString(key), v, false);
        return Str(v);
    }
    static void SetKeyword(FSample* sample, const char* key, const char* value)
    {
        sample->GetFCSHeader()->SetKeywordValue(SString(key), SString(value));
    }

    // Every written value, in the units its keywords give it, against the
    // value the program holds for that event: the same value, or for reals
    // one the program reads on the same channel (what the source measured,
    // which the program holds as its channel's value; on a channel's edge
    // the scale's formula may put it on the neighbour).
    static void ExpectValuesAsHeld(FSample* sample, const IndependentFCS& file, const std::string& parm,
                                   double tolerance)
    {
        GParameter* p = sample->FindParmByName(SString(parm.c_str()), true);
        ASSERT_NE(p, nullptr) << parm;
        const int k = file.Column(parm);
        ASSERT_GE(k, 0) << parm;
        ASSERT_EQ(SInt32(file.events), sample->GetNRows());
        int wrong = 0;
        for (size_t e = 0; e < file.events; ++e) {
            const double held = p->GetScaleValue(SInt32(e), false);
            const double read = file.ScaleValue(size_t(k), e);
            const bool onChannel =
                file.dataType == 'F' && !p->IsTime() && std::abs(p->ScaleToChannel(read, true) - SInt32(p->GetDataPtr()[e])) <= 1;
            if (!(std::abs(read - held) <= tolerance * std::max(1.0, std::abs(held))) && !onChannel && ++wrong <= 3)
                ADD_FAILURE() << parm << " event " << e << ": read " << read << ", held " << held;
        }
        EXPECT_EQ(wrong, 0) << parm;
    }

    FWorkspace workspace;
    ScratchFolder folder;
};

}  // namespace

// ---- the keywords that turn stored values into measured ones -------------------------------

TEST_F(FCSExportKeywordTest, EveryParameterReadsBackAsTheProgramHoldsIt)
{
    // Integer sources are written as their channels (the gain, log scale and
    // time step must make them the values shown); real ones as the values.
    struct Case {
        const char* file;
        const char* dataType;
        std::vector<const char*> checked;   // the parameters the fault was seen on first
    };
    const Case cases[] = {
        {kFileFC500, "I", {"FS", "SS", "FL1", "TIME"}},          // read from its wide data: gain 4
        {kFileICyt, "I", {"FS-Lin", "SS-Lin", "FL1", "TIME"}},   // gain 2^-15, $TIMESTEP 1
        {kFileCyan, "I", {"TIME", "FS Lin", "FL 1 Log"}},        // $TIMESTEP 0.00006
        {kFileData001, "I", {"FSC-H", "FL1-H", "Time"}},         // no $TIMESTEP
        {kFileYeast, "F", {"FSC-A", "FSC-W", "Time"}},           // $TIMESTEP 0.01
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        FSample* sample = Open(c.file);
        if (sample == nullptr) continue;
        const IndependentFCS out = fcsread::ReadIndependentFCS(Export(sample, std::string(c.file) + ".fcs"));
        ASSERT_TRUE(out.Read()) << out.error;
        EXPECT_EQ(out.KeywordOr("$DATATYPE", ""), c.dataType);
        std::set<std::string> checked(c.checked.begin(), c.checked.end());
        for (const std::string& name : out.names) {
            SCOPED_TRACE(name);
            // A log parameter shows the values of its table's steps, which
            // lie within a step (under 1 %) of its formula.
            GParameter* p = sample->FindParmByName(SString(name.c_str()), false);
            ExpectValuesAsHeld(sample, out, name, p != nullptr && p->IsLog() ? 1e-2 : 1e-5);
            checked.erase(name);
        }
        EXPECT_TRUE(checked.empty()) << "not written: " << *checked.begin();
        // Only a time parameter has a step; its gain is not applied twice.
        for (size_t p = 0; p < out.parameters; ++p) {
            if (!SParameter::IsTime(SString(out.names[p].c_str()))) continue;
            EXPECT_EQ(out.KeywordOr(IndependentFCS::ParmKey(p, "G"), "1"), "1") << out.names[p];
        }
    }
}

TEST_F(FCSExportKeywordTest, TheProgramReadsTheGainsItWroteAsItShowedThem)
{
    // Linear parameters whose channels are not their values: the program
    // itself read them back 4x too large and 32,768x too small.
    struct Case {
        const char* file;
        std::vector<const char*> names;
    };
    const Case cases[] = {
        {kFileFC500, {"FS", "SS", "TIME"}},
        {kFileICyt, {"FS-Lin", "SS-Lin", "FS-Peak-Lin"}},
        {kFileData001, {"FSC-H", "Time"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        FSample* source = Open(c.file);
        if (source == nullptr) continue;
        FSample* back = OpenPath(Export(source, std::string(c.file) + ".fcs", c.names));
        ASSERT_EQ(back->GetNRows(), source->GetNRows());
        for (const char* name : c.names) {
            SCOPED_TRACE(name);
            GParameter* was = source->FindParmByName(SString(name), true);
            GParameter* now = back->FindParmByName(SString(name), true);
            ASSERT_NE(was, nullptr);
            ASSERT_NE(now, nullptr);
            ASSERT_FALSE(now->IsLog());
            for (SInt32 e : {0, 1, 2, 100, source->GetNRows() - 1}) {
                const double held = was->GetScaleValue(e, false);
                EXPECT_NEAR(now->GetScaleValue(e, false), held, 1e-5 * std::max(1.0, held)) << "event " << e;
            }
        }
    }
}

// ---- keywords of the source file -------------------------------------------------------------

TEST_F(FCSExportKeywordTest, KeywordsDescribeTheNewFileNotTheSource)
{
    struct Case {
        const char* file;
        std::vector<const char*> names;   // exported parameters; none: all
    };
    const Case cases[] = {
        {kFileEY31, {}},                     // $BEGINSTEXT 2722: in the export, inside DATA
        {kFileAccuri, {"SSC-A", "FL1-A"}},   // "#Pn" keywords of parameters 2 and 3
        {kFileCyan, {}},                     // zero-padded $BEGINSTEXT, $TIMESTEP
        {kFileData001, {}},                  // no $PnS but for Time
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        FSample* sample = Open(c.file);
        if (sample == nullptr) continue;
        SetKeyword(sample, "$ORIGINALITY", "Original");
        const IndependentFCS out = fcsread::ReadIndependentFCS(Export(sample, std::string(c.file) + ".fcs", c.names));
        ASSERT_TRUE(out.Read()) << out.error;
        EXPECT_TRUE(out.repeatedKeys.empty()) << out.repeatedKeys.front();
        EXPECT_EQ(out.KeywordOr("$ORIGINALITY", ""), "DataModified");
        for (const char* gone : {"$BEGINSTEXT", "$ENDSTEXT", "QY_$TIMESTEP"})
            EXPECT_EQ(out.KeywordOr(gone, "(none)"), "(none)") << gone;
        EXPECT_EQ(out.KeywordOr("$NEXTDATA", ""), "0");
        EXPECT_EQ(out.KeywordOr("$BYTEORD", ""), "4,3,2,1");
        // Every parameter keyword names a parameter of this file, and says
        // what the source said of the parameter of that name.
        for (const auto& [key, value] : out.pairs) {
            std::string upper = key;
            std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
            const size_t lead = upper.rfind("#P", 0) == 0 ? 2 : upper.rfind("P", 0) == 0 ? 1 : 0;
            if (lead == 0 || lead >= upper.size() || !std::isdigit(static_cast<unsigned char>(upper[lead]))) continue;
            size_t end = lead;
            while (end < upper.size() && std::isdigit(static_cast<unsigned char>(upper[end]))) ++end;
            const size_t n = std::stoul(upper.substr(lead, end - lead));
            ASSERT_TRUE(n >= 1 && n <= out.parameters) << key;
            const SInt32 source = sample->FindParmIndex(sample->FindParmByName(SString(out.names[n - 1].c_str()), false));
            ASSERT_GE(source, 0) << key;
            const std::string sourceKey = key.substr(0, lead) + std::to_string(source + 1) + key.substr(end);
            EXPECT_EQ(Keyword(sample, sourceKey.c_str()), value) << key << " as " << sourceKey;
        }
        // A stain where the parameter has one, no $PnS where it has none.
        for (size_t p = 0; p < out.parameters; ++p) {
            const std::string stain = Str(sample->FindParmByName(SString(out.names[p].c_str()), false)->Stain());
            const std::string* written = out.Keyword(IndependentFCS::ParmKey(p, "S"));
            const bool blank = stain.find_first_not_of(" \t") == std::string::npos;
            EXPECT_TRUE(blank ? written == nullptr : written != nullptr && *written == stain) << out.names[p];
        }
    }
}

TEST_F(FCSExportKeywordTest, FileNameIsWrittenAsUTF8AndTheFileAsADocument)
{
    FSample* sample = Open(kFileData001);
    if (sample == nullptr) return;
    struct Case {
        const char* name;
        mode_t umask;
        mode_t replaced;   // the mode of the file the person chose to replace; 0: a new file
        mode_t mode;
    };
    const Case cases[] = {
        {"\xC3\xBCn\xC3\xAF c\xC3\xB6" "d\xC3\xA9.fcs", 022, 0, 0644},   // "ünï cödé.fcs"
        {"plain.fcs", 027, 0, 0640},
        {"replaced.fcs", 022, 0600, 0600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.replaced != 0) {
            WriteFileBytes(folder.File(c.name), BytesOf("old"));
            ::chmod(folder.File(c.name).c_str(), c.replaced);
        }
        const mode_t saved = ::umask(c.umask);
        const std::string path = Export(sample, c.name, {}, c.replaced != 0);
        ::umask(saved);
        const IndependentFCS out = fcsread::ReadIndependentFCS(path);
        ASSERT_TRUE(out.Read()) << out.error;
        EXPECT_EQ(out.KeywordOr("$FIL", ""), c.name);
        struct stat st;
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, c.mode);
    }
}

// ---- concatenation --------------------------------------------------------------------------

TEST_F(FCSExportKeywordTest, ConcatenatedTimesAndDatesDescribeTheSpanOfTheFiles)
{
    // Two acquisitions of the same file, the later one given first: by
    // calendar it began 2 days, 10 h and 10 s after the earlier one, which
    // ran past midnight. The clock alone put the later one 13 h before.
    struct Case {
        const char* file;
        const char* dataType;
    };
    const Case cases[] = {{kFileData001, "I"}, {kFileYeast, "F"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        FSample* early = Open(c.file);
        FSample* late = Open(c.file);
        if (early == nullptr || late == nullptr) continue;
        SetKeyword(early, "$DATE", "01-Jan-2020");
        SetKeyword(early, "$BTIM", "23:59:50");
        SetKeyword(early, "$ETIM", "00:20:00");
        SetKeyword(late, "$DATE", "04-JAN-2020");
        SetKeyword(late, "$BTIM", "10:00:00");
        SetKeyword(late, "$ETIM", "10:30:00");
        ConcatenationJob job;
        FSPathMakeFSSpec(folder.File(std::string("cct ") + c.file), &job.file);
        for (FSample* s : {late, early}) job.populations.push_back({s->GetSampleID(), SString()});
        const mode_t saved = ::umask(022);
        late->Concatenate(BuildConcatenationRecord(job));
        ::umask(saved);
        struct stat st;
        ASSERT_EQ(::stat(folder.File(std::string("cct ") + c.file).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0644u);

        const IndependentFCS out = fcsread::ReadIndependentFCS(folder.File(std::string("cct ") + c.file));
        ASSERT_TRUE(out.Read()) << out.error;
        EXPECT_EQ(out.KeywordOr("$DATATYPE", ""), c.dataType);
        EXPECT_EQ(out.KeywordOr("$FIL", ""), std::string("cct ") + c.file);
        EXPECT_EQ(out.KeywordOr("$DATE", ""), "01-Jan-2020");
        EXPECT_EQ(out.KeywordOr("$BTIM", ""), "23:59:50");
        // More than a day: $ETIM alone cannot say on which day it ended,
        // and would put the end before the start on the first day.
        EXPECT_EQ(out.KeywordOr("$ETIM", "(none)"), "(none)");
        EXPECT_EQ(out.KeywordOr("$BEGINDATETIME", ""), "2020-01-01T23:59:50");
        EXPECT_EQ(out.KeywordOr("$ENDDATETIME", ""), "2020-01-04T10:30:00");
        EXPECT_EQ(out.KeywordOr("$BEGINSTEXT", "(none)"), "(none)");

        const size_t rows = size_t(late->GetNRows());
        ASSERT_EQ(out.events, 2 * rows);
        const int t = out.Column("Time");
        ASSERT_GE(t, 0);
        double step = 0;
        ASSERT_NO_THROW(step = std::stod(out.KeywordOr("$TIMESTEP", "")));
        GParameter* time = late->FindParmByName(SString("Time"), true);
        ASSERT_NE(time, nullptr);
        // Days apart, the parts' times at their own resolution would not fit
        // the time range counted from the earlier start: each part keeps its
        // own times, shifted alike, and they follow one another in the order
        // of acquisition (the later file second, though the job gave it
        // first).
        EXPECT_LE(step, 1.0 / time->GetGain() * (1 + 1e-6));
        double lateShift = 0, earlyShift = 0, earlyLast = 0, lateFirst = HUGE_VAL;
        std::set<double> lateTimes, earlyTimes;
        std::set<UInt16> heldTimes;
        int wrong = 0;
        for (size_t e = 0; e < rows; ++e) {
            const double held = time->GetScaleValue(SInt32(e), false);
            const double asLate = out.ScaleValue(size_t(t), e), asEarly = out.ScaleValue(size_t(t), rows + e);
            if (e == 0) {
                lateShift = asLate - held;
                earlyShift = asEarly - held;
            }
            if ((std::abs(asLate - held - lateShift) > 1e-6 * lateShift + 1e-9 ||
                 std::abs(asEarly - held - earlyShift) > 1e-6 * earlyShift + 1e-9) && ++wrong <= 3)
                ADD_FAILURE() << "event " << e << ": " << asLate << " and " << asEarly << " for " << held;
            earlyLast = std::max(earlyLast, asEarly);
            lateFirst = std::min(lateFirst, asLate);
            lateTimes.insert(asLate);
            earlyTimes.insert(asEarly);
            heldTimes.insert(time->GetDataPtr()[e]);
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(lateFirst, earlyLast);
        EXPECT_EQ(lateTimes.size(), heldTimes.size());
        EXPECT_EQ(earlyTimes.size(), heldTimes.size());
        // Within the stated range, never below the start.
        for (size_t e = 0; e < out.events; ++e) {
            ASSERT_GE(out.columns[size_t(t)][e], 0.0);
            ASSERT_LT(out.columns[size_t(t)][e], out.ranges[size_t(t)]);
        }
        // The other parameters as they were held: on the same channel.
        const std::string first = out.names[0];
        GParameter* p = late->FindParmByName(SString(first.c_str()), true);
        for (size_t e : {size_t(0), rows / 2, rows - 1})
            EXPECT_EQ(p->ScaleToChannel(out.ScaleValue(0, rows + e), true), p->GetDataPtr()[e]) << first;
    }
}

TEST_F(FCSExportKeywordTest, ConcatenationWithinADayKeepsToTheClassicKeywords)
{
    FSample* a = Open(kFileData001);
    FSample* b = Open(kFileData001);
    if (a == nullptr || b == nullptr) return;
    struct Case {
        const char* aDate;
        const char* aBegin;
        const char* aEnd;
        const char* bDate;
        const char* bBegin;
        const char* bEnd;
        const char* date;
        const char* begin;
        const char* end;
    };
    const Case cases[] = {
        // b ends later on the same day.
        {"19-May-15", "16:50:29", "16:51:46", "19-May-15", "17:00:00", "17:10:00", "19-May-15", "16:50:29", "17:10:00"},
        // a runs past midnight and ends last.
        {"19-May-15", "23:00:00", "01:00:00", "19-May-15", "23:30:00", "23:40:00", "19-May-15", "23:00:00", "01:00:00"},
        // The date written with blanks still places b first.
        {"20-May-2015", "08:00:00", "08:10:00", "19 May 2015", "09:00:00", "09:05:00", "19 May 2015", "09:00:00",
         "08:10:00"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.begin);
        SetKeyword(a, "$DATE", c.aDate);
        SetKeyword(a, "$BTIM", c.aBegin);
        SetKeyword(a, "$ETIM", c.aEnd);
        SetKeyword(b, "$DATE", c.bDate);
        SetKeyword(b, "$BTIM", c.bBegin);
        SetKeyword(b, "$ETIM", c.bEnd);
        const std::string name = "day" + std::to_string(++n) + ".fcs";
        ConcatenationJob job;
        FSPathMakeFSSpec(folder.File(name), &job.file);
        for (FSample* s : {a, b}) job.populations.push_back({s->GetSampleID(), SString()});
        a->Concatenate(BuildConcatenationRecord(job));
        const IndependentFCS out = fcsread::ReadIndependentFCS(folder.File(name));
        ASSERT_TRUE(out.Read()) << out.error;
        EXPECT_EQ(out.KeywordOr("$DATE", ""), c.date);
        EXPECT_EQ(out.KeywordOr("$BTIM", ""), c.begin);
        EXPECT_EQ(out.KeywordOr("$ETIM", ""), c.end);
        EXPECT_EQ(out.KeywordOr("$BEGINDATETIME", "(none)"), "(none)");
        EXPECT_EQ(out.KeywordOr("$ENDDATETIME", "(none)"), "(none)");
    }
}

TEST_F(FCSExportKeywordTest, ConcatenatedPartsOnOtherScalesAreWrittenAsReals)
{
    // The same parameter scaled otherwise in the second sample: its channels
    // are not the receiving sample's, whose $PnG and $PnE an integer file
    // would state for both. The file holds each part's values.
    struct Case {
        const char* parm;
        void (*rescale)(GParameter*);
    };
    const Case cases[] = {
        {"FSC-H", [](GParameter* p) { p->SetGain(2.0f); }},
        {"FL1-H", [](GParameter* p) { p->SetLogDecadesOffset(3.0f, 10.0f, false); }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parm);
        FSample* receiver = Open(kFileData001);
        FSample* other = Open(kFileData001);
        if (receiver == nullptr || other == nullptr) continue;
        GParameter* stated = receiver->FindParmByName(SString(c.parm), true);
        GParameter* own = other->FindParmByName(SString(c.parm), true);
        c.rescale(own);
        const std::string name = "scales" + std::to_string(++n) + ".fcs";
        ConcatenationJob job;
        FSPathMakeFSSpec(folder.File(name), &job.file);
        for (FSample* s : {receiver, other}) job.populations.push_back({s->GetSampleID(), SString()});
        receiver->Concatenate(BuildConcatenationRecord(job));
        const IndependentFCS out = fcsread::ReadIndependentFCS(folder.File(name));
        ASSERT_TRUE(out.Read()) << out.error;
        ASSERT_EQ(out.KeywordOr("$DATATYPE", ""), "F");
        const int k = out.Column(c.parm);
        ASSERT_GE(k, 0);
        const size_t rows = size_t(receiver->GetNRows());
        ASSERT_EQ(out.events, 2 * rows);
        int wrong = 0;
        for (size_t e = 0; e < rows; ++e) {
            // Each part's value, on the channel its sample holds.
            for (auto [p, at] : {std::pair{stated, e}, std::pair{own, rows + e}}) {
                const double v = out.ScaleValue(size_t(k), at);
                if (p->ScaleToChannel(v, true) != p->GetDataPtr()[e] && ++wrong <= 3)
                    ADD_FAILURE() << "event " << e << ": read " << v << ", held " << p->GetScaleValue(SInt32(e), false);
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}
