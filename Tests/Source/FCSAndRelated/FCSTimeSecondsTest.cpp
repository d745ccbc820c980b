// The time of every real data file shows in the file's own seconds: each
// event's raw time value times $TIMESTEP, or, where the file gives no step,
// its ticks ("TimeTicks", milliseconds) or the acquisition's span from $BTIM
// to $ETIM over the span of the raw values; read whole or added to a
// workspace, in a text export of it, and in an FCS export of it, read by
// both readers. The raw values and keywords come from the independent
// reader, never from the program's.
#include "Source/Data/FCSAndRelated/FCSDataDecoder.h"
#include "Source/Data/Sample/ExportTaskRecord.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Tests/Source/FCSAndRelated/FCSRealFileSupport.h"
#include "Tests/SClass/FilesAndStreams/StreamTestFiles.h"
#include "Tests/Source/FCSAndRelated/FCSTestFiles.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/IndependentFCSReader.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// Named, so that its cases stay apart from those of the files batched with it.
namespace fcs_time_seconds {

namespace fs = std::filesystem;
using fcsread::IndependentFCS;
using fcsread::Leniency;

enum class Rule {
    kStep,      // raw x $TIMESTEP
    kTicks,     // raw x "TimeTicks" / 1000
    kElapsed,   // raw x ($ETIM - $BTIM) / (last raw - first raw)
};

struct Case {
    const char* file;
    const char* time;   // $PnN of the time parameter
    Rule rule;
    const char* why;    // what the file's time is like
};

const Case kCases[] = {
    {"Beckman_Coulter_-_Cyan.fcs", "TIME", Rule::kStep, "16 bits, range 65536"},
    {"Data001.fcs", "Time", Rule::kTicks, "16 bits, range 1024, 200 ms ticks"},
    {"data1.fcs", "Time", Rule::kTicks, "16 bits, 100 ms ticks"},
    {"0877408774.B08", "Time", Rule::kTicks, "16 bits, 50 ms ticks"},
    {"Partec_-_PAS.FCS", "Time", Rule::kElapsed, "16 bits, range 4096, no step"},
    {"Stratedigm_-_S1400.fcs", "Time", Rule::kStep, "32 bits, range 2923409 (no power of two)"},
    {"B01_KC-A-W---91-US.fcs", "Time", Rule::kStep, "32 bits, range 2^24, values below 2^12"},
    {"cyflow_cube_8.fcs", "TIME", Rule::kStep, "32 bits, range 2^31 - 1"},
    {"Beckman_Coulter_-_MoFlo_Astrios_-_log_settings.fcs", "TIME", Rule::kStep, "32 bits, range 2^32"},
    {"iCyt_-_Eclipse.lmd", "TIME", Rule::kStep, "32 bits, range 256"},
    {"variable_int_example.fcs", "Time", Rule::kElapsed, "32 bits, step not a number, 2 events"},
    {"Beckman_Coulter_-_Cytomics_FC500.LMD", "TIME", Rule::kElapsed, "second data set, 32 bits"},
    {"Applied_Biosystems_-_Attune.fcs", "Time", Rule::kStep, "reals 0 to 52, range 2^24"},
    {"G11.fcs", "Time", Rule::kStep, "reals, range 2^26"},
    {"EY_2013-07-19_PBS_FCS_3.1_Well_A1.001.fcs", "Time", Rule::kStep, "reals, range 25.6708"},
    {"FCS_3.0_Fortessa_PBS_Specimen_001_A1_A01.fcs", "Time", Rule::kStep, "reals, range 262144"},
    {"fake_large_fcs.fcs", "Time", Rule::kStep, "reals, range 262144"},
    {"HTS_BD_LSR_II_Mixed_Specimen_001_D6_D06.fcs", "Time", Rule::kStep, "reals, range 262144"},
    {"Yeast_B1_B01.fcs", "Time", Rule::kStep, "reals, range 262144"},
    {"111.fcs", "Time", Rule::kStep, "reals, range 262144"},
    {"index_sorted_example.fcs", "Time", Rule::kStep, "reals, range 262144, 384 events"},
    {"test_comp_example.fcs", "Time", Rule::kStep, "reals, range 262144"},
};

std::string ReadBytes(const fs::path& path) { return FCSRealFiles::ReadFile(path); }

// The data set the program reads: the one $NEXTDATA points at for the files
// of systems that write their full-resolution set second; its keywords
// replace the first set's, whose others stay.
IndependentFCS ReadAsTheProgramDoes(const fs::path& path)
{
    const std::string bytes = ReadBytes(path);
    IndependentFCS first = fcsread::ParseIndependentFCS(bytes, Leniency::kInstrumentQuirks);
    const std::string sys = first.KeywordOr("$SYS", "");
    double next = 0;
    try {
        next = std::stod(first.KeywordOr("$NEXTDATA", "0"));
    } catch (...) {
        next = 0;
    }
    if (!(sys.rfind("CXP", 0) == 0 || sys.rfind("BCI", 0) == 0) || !(next > 0 && next < double(bytes.size())))
        return first;
    IndependentFCS second = fcsread::ParseIndependentFCS(bytes.substr(size_t(next)), Leniency::kInstrumentQuirks);
    for (const auto& [key, value] : first.keywords) second.keywords.emplace(key, value);
    return second;
}

// Seconds of a day from "hh:mm:ss" with any fraction after it left out.
bool DaySeconds(const std::string& text, double& out)
{
    int h = 0, m = 0, s = 0;
    if (std::sscanf(text.c_str(), "%d:%d:%d", &h, &m, &s) != 3) return false;
    out = h * 3600.0 + m * 60.0 + s;
    return true;
}

double Number(const IndependentFCS& f, const char* key)
{
    try {
        return std::stod(f.KeywordOr(key, ""));
    } catch (...) {
        return 0;
    }
}

// How a file comes to be read: by a sample of its own, read whole; or
// added to a workspace as a person adds it, which reads its TEXT alone
// first and keeps the keywords of that read, then read whole.
enum class Load { kWhole, kAddedToWorkspace };

struct Loaded {
    Loaded(const fs::path& path, Load how)
    {
        FSSpec spec;
        if (FSPathMakeFSSpec(path.string(), &spec) != noErr) return;
        if (how == Load::kWhole) {
            owned = std::make_unique<FSample>(spec, &workspace);
            sample = owned.get();
        } else if (workspace.AddFile(spec, sample, nullptr) != 1 || sample == nullptr) {
            return;
        }
        result = sample->Reload(true);
    }
    FWorkspace workspace;
    std::unique_ptr<FSample> owned;
    FSample* sample = nullptr;
    SInt16 result = -1;
};

// Writes the sample's time parameter alone, in the format given, to the file
// of that name in the folder (lines end in LF); returns its path.
std::string ExportTimeAs(FSample* sample, GParameter* time, const ScratchFolder& folder, const char* name,
                         UInt8 format)
{
    const std::string path = folder.File(name);
    std::filesystem::remove(path);
    ExportTaskRecord r;
    FSPathMakeFSSpec(path, &r.file);
    r.format = format;
    r.delimiter.Assign("\t");
    r.lineEnd.Assign("\n");
    r.keepUncompensated = true;
    r.parameters.InsertItemAt(r.parameters.GetCount(), SString(time->Name()));
    sample->WriteTheFile(r.ToHandle());
    return path;
}

// Exports the sample's time parameter alone as an FCS file and reads it back
// by the file format's rules.
IndependentFCS ExportTime(FSample* sample, GParameter* time, const ScratchFolder& folder)
{
    return fcsread::ReadIndependentFCS(ExportTimeAs(sample, time, folder, "time.fcs", kExportFCS));
}

// The sample's time parameter alone exported as scale values in text, one
// event a line (no header row, no keywords).
std::vector<double> ExportTimeText(FSample* sample, GParameter* time, const ScratchFolder& folder)
{
    std::vector<double> values;
    std::istringstream lines(ReadBytes(ExportTimeAs(sample, time, folder, "time.txt", kExportScaleText)));
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) values.push_back(std::strtod(line.c_str(), nullptr));
    return values;
}

// One file's time, as the sample shows it and as an export of it says, against
// the file's raw values.
void ExpectTimeInFileSeconds(const Case& c, Loaded& loaded, Load how, const IndependentFCS& f,
                             const ScratchFolder& folder)
{
    ASSERT_TRUE(f.Read()) << f.error;
    const int column = f.Column(c.time);
    ASSERT_GE(column, 0);
    GParameter* time = loaded.sample->FindTimeParameter();
    ASSERT_NE(time, nullptr);
    ASSERT_EQ(Str(time->Name()), c.time);
    const SInt32 events = loaded.sample->GetNRows();
    ASSERT_EQ(size_t(events), f.events);
    const std::vector<double>& raw = f.columns[size_t(column)];

    double perTick = 0, elapsed = 0;
    switch (c.rule) {
        case Rule::kStep:
            perTick = Number(f, "$TIMESTEP");
            break;
        case Rule::kTicks:
            perTick = Number(f, "TimeTicks") / 1000.0;
            break;
        case Rule::kElapsed: {
            double begin = 0, end = 0;
            ASSERT_TRUE(DaySeconds(f.KeywordOr("$BTIM", ""), begin) && DaySeconds(f.KeywordOr("$ETIM", ""), end));
            elapsed = end - begin;
            perTick = elapsed / (raw.back() - raw.front());
            break;
        }
    }
    ASSERT_GT(perTick, 0.0);
    auto want = [&](SInt32 e) { return std::max(raw[size_t(e)], 0.0) * perTick; };
    // A channel no wider than a sixteenth of the run: time keeps its spread.
    const double channel = time->ChannelToScale(1, false, false) - time->ChannelToScale(0, false, false);
    EXPECT_GT(channel, 0.0);
    EXPECT_LE(channel, std::max(want(events - 1) - want(0), 0.0) / 16.0);

    // A channel holds the seconds from its own value up to the next
    // channel's; the span of the elapsed rule is known to the second.
    auto expectSeconds = [&](const char* what, const std::function<double(SInt32)>& seconds) {
        SCOPED_TRACE(std::string(what) + ": first " + std::to_string(seconds(0)) + " s for " +
                     std::to_string(want(0)) + ", last " + std::to_string(seconds(events - 1)) + " s for " +
                     std::to_string(want(events - 1)));
        size_t wrong = 0;
        std::string firstWrong;
        for (SInt32 e = 0; e < events; ++e) {
            const double w = want(e), shown = seconds(e);
            const double slack = 1e-6 * std::max(1.0, w);
            const bool right = c.rule == Rule::kElapsed ? std::fabs(shown - w) <= channel + w / elapsed + slack
                                                        : shown <= w + slack && w < shown + channel + slack;
            if (!right && wrong++ == 0)
                firstWrong = "event " + std::to_string(e) + ": " + std::to_string(shown) + " s for " +
                             std::to_string(w) + " s";
        }
        EXPECT_EQ(wrong, 0u) << firstWrong;
    };
    expectSeconds("shown", [&](SInt32 e) { return time->GetScaleValue(e, false); });

    // Statistics of the time parameter are of those seconds, to within a
    // hundredth of the run: they come from a histogram of the population.
    {
        std::vector<double> wanted;
        for (SInt32 e = 0; e < events; ++e) wanted.push_back(want(e));
        double mean = 0;
        for (double w : wanted) mean += w / double(events);
        std::sort(wanted.begin(), wanted.end());
        const double tolerance = channel + (wanted.back() - wanted.front()) / 100.0 +
                                 (c.rule == Rule::kElapsed ? wanted.back() / elapsed : 0.0);
        bool valid = false;
        EXPECT_NEAR(time->Mean(loaded.sample->GetGateMgr(), -1, true, 0, events, valid), mean, tolerance);
        EXPECT_TRUE(valid);
        // Between the two middle values (one when the count is odd).
        const double median = time->Median(loaded.sample->GetGateMgr(), -1, true, 0, events, valid);
        EXPECT_TRUE(valid);
        EXPECT_GE(median, wanted[(wanted.size() - 1) / 2] - tolerance);
        EXPECT_LE(median, wanted[wanted.size() / 2] + tolerance);
    }

    const IndependentFCS out = ExportTime(loaded.sample, time, folder);
    ASSERT_TRUE(out.Read()) << out.error;
    ASSERT_EQ(out.events, f.events);
    const int exported = out.Column(c.time);
    ASSERT_GE(exported, 0);
    expectSeconds("exported", [&](SInt32 e) { return out.ScaleValue(size_t(exported), size_t(e)); });

    // Text of scale values gives the time in seconds.
    const std::vector<double> text = ExportTimeText(loaded.sample, time, folder);
    ASSERT_EQ(text.size(), size_t(events));
    expectSeconds("exported as text", [&](SInt32 e) { return text[size_t(e)]; });

    // The export read back by the program, as the file it came from was.
    Loaded back(folder.File("time.fcs"), how);
    ASSERT_EQ(back.result, 0);
    GParameter* backTime = back.sample->FindTimeParameter();
    ASSERT_NE(backTime, nullptr);
    ASSERT_EQ(back.sample->GetNRows(), events);
    expectSeconds("exported, read back", [&](SInt32 e) { return backTime->GetScaleValue(e, false); });
}

TEST(FCSTimeSecondsTest, EveryRealFileShowsAndExportsItsTimeInTheFilesSeconds)
{
    const fs::path dir = fs::path(RealDataDir()) / "fcs";
    if (RealDataDir().empty() || !fs::is_directory(dir)) QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs");
    RegisterFCSWorkerFunctions();
    ScratchFolder folder;
    for (const Case& c : kCases)
        for (const Load how : {Load::kWhole, Load::kAddedToWorkspace}) {
            SCOPED_TRACE(std::string(c.file) + " (" + c.why + ")" +
                         (how == Load::kWhole ? ", read whole" : ", added to a workspace"));
            const IndependentFCS f = ReadAsTheProgramDoes(dir / c.file);
            Loaded loaded(dir / c.file, how);
            ASSERT_EQ(loaded.result, 0);
            ExpectTimeInFileSeconds(c, loaded, how, f, folder);
            // Read again after a purge: the same seconds.
            loaded.sample->Purge(0);
            ASSERT_EQ(loaded.sample->Reload(true), 0);
            ExpectTimeInFileSeconds(c, loaded, how, f, folder);
        }
}

// The reader's leniency for instruments' files: each slip of a real file's
// writer is refused by the strict reading and read through by the lenient
// one, with the values as written; DATA too short for $TOT stays refused.
TEST(FCSTimeSecondsTest, TheLenientReaderReadsTheSlipsOfInstrumentFiles)
{
    // Two 16-bit big-endian parameters, three events: 1 2, 3 4, 5 6.
    auto base = [] {
        FCSFixture f;
        f.keywords = ListModeKeywords(2, 3);
        for (int v = 1; v <= 6; ++v) f.data += std::string{char(0), char(v)};
        return f;
    };
    struct LenientCase {
        const char* what;
        std::function<std::string()> file;
        bool read;              // by the lenient reading
        const char* emptyKey;   // a key whose value is read as empty
    };
    const LenientCase cases[] = {
        {"an empty value as a doubled delimiter",
         [&] {
             FCSFixture f = base();
             f.keywords.insert(f.keywords.begin(), {"$COM", ""});
             return BuildFCS(f);
         },
         true, "$COM"},
        {"the last value empty, TEXT ending in a doubled delimiter",
         [&] {
             FCSFixture f = base();
             f.keywords.push_back({"$SRC", ""});
             return BuildFCS(f);
         },
         true, "$SRC"},
        {"a NUL after the last delimiter",
         [&] {
             FCSFixture f = base();
             f.rawText = BuildFCSText(f, 0, 0) + std::string(1, '\0');
             return BuildFCS(f);
         },
         true, nullptr},
        {"DATA ending one byte past the file",
         [&] {
             FCSFixture f = base();
             f.dataEnd = 58 + long(BuildFCSText(f, 0, 0).size() + f.data.size());
             return BuildFCS(f);
         },
         true, nullptr},
        {"DATA ending one byte past the last event",
         [&] {
             FCSFixture f = base();
             f.data += "x";
             return BuildFCS(f);
         },
         true, nullptr},
        {"DATA shorter than $TOT events",
         [&] {
             FCSFixture f = base();
             f.data.resize(10);
             return BuildFCS(f);
         },
         false, nullptr},
    };
    for (const LenientCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = c.file();
        EXPECT_FALSE(fcsread::ParseIndependentFCS(bytes).Read());
        const IndependentFCS f = fcsread::ParseIndependentFCS(bytes, Leniency::kInstrumentQuirks);
        ASSERT_EQ(f.Read(), c.read) << f.error;
        if (!c.read) continue;
        EXPECT_EQ(f.KeywordOr("$PAR", ""), "2");
        EXPECT_EQ(f.KeywordOr("$P2N", ""), "FL2");
        if (c.emptyKey != nullptr) {
            EXPECT_EQ(f.KeywordOr(c.emptyKey, "absent"), "");
        }
        ASSERT_EQ(f.events, 3u);
        EXPECT_EQ(f.columns[0], (std::vector<double>{1, 3, 5}));
        EXPECT_EQ(f.columns[1], (std::vector<double>{2, 4, 6}));
    }
}

// No file of the folder with a time parameter is left out of the table.
TEST(FCSTimeSecondsTest, TheTableHoldsEveryFileWithATimeParameter)
{
    const fs::path dir = fs::path(RealDataDir()) / "fcs";
    if (RealDataDir().empty() || !fs::is_directory(dir)) QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs");
    std::set<std::string> listed;
    for (const Case& c : kCases) listed.insert(c.file);
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || ext == ".md" || ext == ".json" || ext == ".py") continue;
        const std::string name = fs::relative(entry.path(), dir).string();
        if (listed.count(name) != 0) continue;
        const IndependentFCS f = ReadAsTheProgramDoes(entry.path());
        bool hasTime = false;
        for (std::string n : f.names) {
            std::transform(n.begin(), n.end(), n.begin(), [](unsigned char ch) { return char(std::toupper(ch)); });
            hasTime = hasTime || n == "TIME" || n == "DSP(TIME)";
        }
        if (!hasTime) continue;
        Loaded loaded(entry.path(), Load::kWhole);
        EXPECT_TRUE(loaded.result != 0 || loaded.sample->FindTimeParameter() == nullptr) << name;
    }
}

}  // namespace fcs_time_seconds
