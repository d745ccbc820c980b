// Wide (more than 16-bit) data brought to 16-bit channels: the values a
// sample shows for a parameter must be the file's values, within the
// resolution of the parameter's scale, wherever they lie in the range the
// file states.
#include "Source/Data/Preferences/Preferences.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Tests/Source/FCSAndRelated/FCSRealFileSupport.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string DataFile(const std::string& folderAndName)
{
    const std::string dir = RealDataDir();
    return dir.empty() ? std::string() : dir + "/" + folderAndName;
}

// A file read whole into a sample of its own new workspace, the workspace's
// preferences set by `prefs` first.
struct LoadedSample {
    explicit LoadedSample(const std::string& path, const std::function<void(GenericPreferences*)>& prefs = nullptr)
    {
        if (prefs) prefs(workspace.WorkspacePreferences());
        FSSpec spec;
        if (FSPathMakeFSSpec(path, &spec) != noErr) return;
        sample = std::make_unique<FSample>(spec, &workspace);
        result = sample->Reload(true);
    }
    GParameter* Parm(const char* name) { return sample ? sample->FindParmByName(SString(name), false) : nullptr; }
    double Value(GParameter* p, SInt32 event) { return p->ChannelToScale(p->GetDataPtr()[event], false, true); }

    FWorkspace workspace;
    std::unique_ptr<FSample> sample;
    SInt16 result = -1;
};

// The DNA files of a 10-bit instrument hold each event twice: 10-bit values
// in an FCS 2.0 data set, and 20-bit values (1024 times as fine) in an FCS
// 3.0 set after it, which is the one read. The DNA stain's 20-bit parameter
// goes on a log scale and is shown divided by 1024: what the sample shows of
// it must be the 2.0 set's value of the same event (the 20-bit value cut to
// 10 bits), to within one channel of its scale, across the whole range:
// most events lie above the top of a 5-decade scale that starts at 3.
TEST(FSampleWideDataTest, TwentyBitDnaValuesShowAsTheTenBitSetsValues)
{
    struct Case {
        const char* file;
        SInt32 events;
    };
    const Case kCases[] = {{"188-15.LMD", 11369}, {"222.LMD", 10356}, {"248+S.LMD", 16152}, {"734.LMD", 8980}};
    if (RealDataDir().empty() || !std::filesystem::is_directory(DataFile("dna")))
        QY_FAIL_OR_SKIP_MISSING("Tests/Data/dna");
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.file);
        const std::string path = DataFile(std::string("dna/") + c.file);
        LoadedSample wide(path);
        LoadedSample narrow(path, [](GenericPreferences* p) {
            p->SetPreferenceSource(DT_IgnoreCXPFCS3)->DT_IgnoreCXPFCS3 = true;
        });
        ASSERT_EQ(wide.result, 0);
        ASSERT_EQ(narrow.result, 0);
        GParameter* dna = wide.Parm("FL3-A");
        GParameter* dna10 = narrow.Parm("FL3 INT LIN");
        ASSERT_NE(dna, nullptr);
        ASSERT_NE(dna10, nullptr);
        ASSERT_EQ(dna->GetDataLength(), 32);
        ASSERT_EQ(dna10->GetDataLength(), 16);
        ASSERT_EQ(wide.sample->GetNRows(), c.events);
        ASSERT_EQ(narrow.sample->GetNRows(), c.events);
        ASSERT_TRUE(dna->IsLog());

        // One channel of the log scale is this factor wide.
        const double step = std::pow(10.0, dna->GetDecades() / double(dna->GetDataRange(false)));
        const UInt16 top = static_cast<UInt16>(dna->GetDataRange(false) - 1);
        SInt32 wrong = 0, atTop = 0, highest10 = 0;
        for (SInt32 e = 0; e < c.events; ++e) {
            const double shown = wide.Value(dna, e);
            const double tenBit = narrow.Value(dna10, e);   // the 10-bit channel itself: gain 1
            // The 20-bit value v lies in [1024 b, 1024 (b + 1)); the channel's
            // value is v / 1024 rounded down to the channel.
            const bool ok = shown < tenBit + 1 + 1e-9 && shown * step > tenBit - 1e-9;
            if (!ok && ++wrong <= 5) ADD_FAILURE() << "event " << e << " shows " << shown << ", 10-bit " << tenBit;
            atTop += dna->GetDataPtr()[e] == top;
            highest10 += tenBit + 1 > 1024.0 / step;
        }
        EXPECT_EQ(wrong, 0);
        // Only events within the top channel of the 10-bit set's own top reach it.
        EXPECT_LE(atTop, highest10);
        // The scale reaches the whole 20-bit range, shown as 10-bit values.
        EXPECT_NEAR(dna->ChannelToScale(dna->GetDataRange(false), false, true), 1024.0, 1024.0 * (step - 1));
    }
}

// One data set of a list-mode file of unsigned little-endian integers read
// from its bytes: each parameter's name, range and values.
struct DataSetColumns {
    std::vector<std::string> names;
    std::vector<UInt32> ranges;
    std::vector<std::vector<UInt32>> values;
    size_t next = 0;   // where the next data set starts, 0 when none
};

DataSetColumns ReadDataSet(const std::string& bytes, size_t start)
{
    DataSetColumns set;
    auto field = [&](size_t at) { return std::stoul(bytes.substr(start + at, 8)); };
    const size_t textBegin = field(10), textEnd = field(18), dataBegin = field(26);
    const std::string text = bytes.substr(start + textBegin, textEnd - textBegin + 1);
    std::map<std::string, std::string> keywords;
    std::vector<std::string> words;
    size_t from = 1;
    for (size_t at = text.find(text[0], from); at != std::string::npos; at = text.find(text[0], from)) {
        words.push_back(text.substr(from, at - from));
        from = at + 1;
    }
    for (size_t i = 0; i + 1 < words.size(); i += 2) keywords[words[i]] = words[i + 1];
    const size_t n = std::stoul(keywords["$PAR"]), events = std::stoul(keywords["$TOT"]);
    std::vector<size_t> bytesOf;
    size_t width = 0;
    for (size_t p = 1; p <= n; ++p) {
        const std::string key = "$P" + std::to_string(p);
        set.names.push_back(keywords[key + "N"]);
        set.ranges.push_back(UInt32(std::stoul(keywords[key + "R"])));
        bytesOf.push_back(std::stoul(keywords[key + "B"]) / 8);
        width += bytesOf.back();
    }
    set.values.assign(n, {});
    for (size_t e = 0; e < events; ++e) {
        size_t at = start + dataBegin + e * width;
        for (size_t p = 0; p < n; ++p) {
            UInt32 v = 0;
            for (size_t b = 0; b < bytesOf[p]; ++b) v |= UInt32(UInt8(bytes[at + b])) << (8 * b);
            set.values[p].push_back(v);
            at += bytesOf[p];
        }
    }
    const auto next = keywords.find("$NEXTDATA");
    if (next != keywords.end() && std::stoul(next->second) > 0) set.next = start + std::stoul(next->second);
    return set;
}

// The DNA files' second data set names each signal apart ("FL3-H", "FL3-A",
// "FL3-W"), the first as the instrument does ("FL3 PEAK LIN", "FL3 INT
// LIN", "FS TOF LIN"), in another order, and only the first gives gains. A
// parameter read from the second set carries as its stain the name of the
// first set's parameter that holds the same values (its wide values within
// their range, cut to 10 bits): the DNA stain "FL3 INT LIN" is the area,
// never the height. Shown on a linear scale, it shows that parameter's
// 10-bit values times 2 to the bits it has more: the values of its own set,
// on its own set's scale (the second set gives no gain), neither divided by
// its signal's gain in the first set nor by that of the first set's
// parameter of its number.
TEST(FSampleWideDataTest, EachWideParameterIsTheTenBitSignalItIsStainedWith)
{
    if (RealDataDir().empty() || !std::filesystem::is_directory(DataFile("dna")))
        QY_FAIL_OR_SKIP_MISSING("Tests/Data/dna");
    for (const char* file : {"188-15.LMD", "222.LMD", "248+S.LMD", "734.LMD"}) {
        SCOPED_TRACE(file);
        const std::string path = DataFile(std::string("dna/") + file);
        const std::string bytes = FCSRealFiles::ReadFile(path);
        const DataSetColumns tenBit = ReadDataSet(bytes, 0);
        ASSERT_GT(tenBit.next, 0u);
        const DataSetColumns wideSet = ReadDataSet(bytes, tenBit.next);
        LoadedSample wide(path, [](GenericPreferences* p) {
            p->SetPreferenceSource(DT_32BitConvertFlToLog)->DT_32BitConvertFlToLog = false;
        });
        LoadedSample narrow(path, [](GenericPreferences* p) {
            p->SetPreferenceSource(DT_IgnoreCXPFCS3)->DT_IgnoreCXPFCS3 = true;
        });
        ASSERT_EQ(wide.result, 0);
        ASSERT_EQ(narrow.result, 0);
        ASSERT_EQ(wide.sample->GetNParms(), SInt16(wideSet.names.size()));
        std::set<std::string> stains;
        for (size_t w = 0; w < wideSet.names.size(); ++w) {
            SCOPED_TRACE(wideSet.names[w]);
            std::string holds;
            int more = 0;   // bits
            for (size_t n = 0; n < tenBit.names.size() && holds.empty(); ++n) {
                more = std::countr_zero(wideSet.ranges[w]) - std::countr_zero(tenBit.ranges[n]);
                if (more < 0) continue;
                bool same = true;
                for (size_t e = 0; e < tenBit.values[n].size() && same; ++e)
                    same = ((wideSet.values[w][e] & (wideSet.ranges[w] - 1)) >> more) == tenBit.values[n][e];
                if (same) holds = tenBit.names[n];
            }
            ASSERT_FALSE(holds.empty()) << "no 10-bit parameter holds its values";
            GParameter* p = wide.Parm(wideSet.names[w].c_str());
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(Str(p->Stain()), holds);
            stains.insert(Str(p->Stain()));
            if (p->IsTime()) continue;   // time is shown in seconds
            GParameter* q = narrow.Parm(holds.c_str());
            ASSERT_NE(q, nullptr);
            ASSERT_FALSE(p->IsLog());
            const double factor = std::ldexp(1.0, more);
            SInt32 wrong = 0;
            for (SInt32 e = 0; e < narrow.sample->GetNRows(); ++e) {
                const double shown = wide.Value(p, e), channel10 = q->GetDataPtr()[e];
                const bool ok = shown > channel10 * factor - 1e-6 && shown < (channel10 + 1) * factor + 1e-6;
                if (!ok && ++wrong <= 3) ADD_FAILURE() << "event " << e << " shows " << shown << ", 10-bit " << channel10;
            }
            EXPECT_EQ(wrong, 0);
        }
        EXPECT_EQ(stains.size(), wideSet.names.size()) << "two parameters share a stain";
    }
}

// The 32-bit reals of a file, parameter by parameter, read from its bytes:
// DATA offsets from the HEADER, little-endian unless the $BYTEORD says 4,3,2,1.
std::vector<std::vector<float>> RealColumns(const std::string& path, SInt32 parameters, SInt32 events)
{
    const std::string bytes = FCSRealFiles::ReadFile(path);
    const size_t begin = std::stoul(bytes.substr(26, 8));
    const bool big = bytes.find("4,3,2,1") != std::string::npos;
    std::vector<std::vector<float>> out(static_cast<size_t>(parameters));
    for (SInt32 e = 0; e < events; ++e)
        for (SInt32 k = 0; k < parameters; ++k) {
            const auto* b = reinterpret_cast<const unsigned char*>(bytes.data()) + begin + (e * parameters + k) * 4;
            const UInt32 u = big ? UInt32(b[0]) << 24 | UInt32(b[1]) << 16 | UInt32(b[2]) << 8 | b[3]
                                 : UInt32(b[3]) << 24 | UInt32(b[2]) << 16 | UInt32(b[1]) << 8 | b[0];
            out[static_cast<size_t>(k)].push_back(std::bit_cast<float>(u));
        }
    return out;
}

// A file that states a range of 2^24 for every parameter, reals, holds
// times of 0 to 52 s (a step of 1 s), widths of 4 to 88 and event numbers up
// to 22,188. Brought to 12 bits by the stated range they fell into 1 to 6
// channels (time's range became 1). Each linear parameter shows every
// event's value to within one of its channels, keeps as many distinct
// channels as its values allow, and keeps them through a purge and reload.
TEST(FSampleWideDataTest, LinearRealsFarBelowTheirStatedRangeKeepTheirSpread)
{
    const std::string path = DataFile("fcs/Applied_Biosystems_-_Attune.fcs");
    if (path.empty() || !std::filesystem::exists(path)) QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs");
    LoadedSample attune(path);
    ASSERT_EQ(attune.result, 0);
    const SInt32 events = attune.sample->GetNRows();
    ASSERT_EQ(events, 22188);
    const auto file = RealColumns(path, 26, events);

    struct Case {
        const char* name;
        SInt32 index;            // in the file
        SInt32 leastChannels;    // distinct channels at least
    };
    const Case kCases[] = {
        {"Event", 0, 2700},   // 22,188 values on 4096 channels: 8 to a channel
        {"Time", 1, 53},      // 0 .. 52 s
        {"FSC-W", 18, 52},    // every distinct value
        {"SSC-W", 19, 42},
        {"FSC-A", 2, 300},    // already spread: 2^12 to a channel
    };
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "first read" : "after a purge and reload");
        if (pass == 1) {
            attune.sample->Purge(0);
            ASSERT_EQ(attune.sample->Reload(true), 0);
        }
        for (const Case& c : kCases) {
            SCOPED_TRACE(c.name);
            GParameter* p = attune.Parm(c.name);
            ASSERT_NE(p, nullptr);
            ASSERT_FALSE(p->IsLog());
            const double channel = 1.0 / p->GetGain();   // scale units per channel
            std::set<UInt16> distinct;
            SInt32 wrong = 0;
            for (SInt32 e = 0; e < events; ++e) {
                const double x = std::max(0.0, double(file[size_t(c.index)][size_t(e)]));
                const double shown = attune.Value(p, e);
                if (!(shown <= x + 1e-6 && x < shown + channel + 1e-6) && ++wrong <= 3)
                    ADD_FAILURE() << "event " << e << " shows " << shown << " for " << x;
                distinct.insert(p->GetDataPtr()[e]);
            }
            EXPECT_EQ(wrong, 0);
            EXPECT_GE(SInt32(distinct.size()), c.leastChannels);
        }
        // Time is in seconds, on a range that holds its last second.
        GParameter* time = attune.Parm("Time");
        EXPECT_DOUBLE_EQ(time->GetGain(), 1.0);
        EXPECT_EQ(time->GetDataRange(false), 64u);
    }
}

// A file's log display keywords put forward and side scatter heights of 18
// bits on a log scale; from 3 over 4 decades it ended at 30,000 and pinned
// the larger heights there. Every value shows within one channel of the
// scale, up to the largest (226,353).
TEST(FSampleWideDataTest, ScatterHeightsOnALogScaleKeepTheirLargeValues)
{
    const std::string path = DataFile("fcs/FCS_3.0_Fortessa_PBS_Specimen_001_A1_A01.fcs");
    if (path.empty() || !std::filesystem::exists(path)) QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs");
    LoadedSample fortessa(path);
    ASSERT_EQ(fortessa.result, 0);
    const SInt32 events = fortessa.sample->GetNRows();
    const auto file = RealColumns(path, 11, events);
    for (const auto& [name, index] : {std::pair{"FSC-H", 1}, std::pair{"SSC-H", 4}}) {
        SCOPED_TRACE(name);
        GParameter* p = fortessa.Parm(name);
        ASSERT_NE(p, nullptr);
        ASSERT_TRUE(p->IsLog());
        const double step = std::pow(10.0, p->GetDecades() / double(p->GetDataRange(false)));
        const double bottom = p->ChannelToScale(1, false, true);
        SInt32 wrong = 0, above30000 = 0;
        for (SInt32 e = 0; e < events; ++e) {
            const double x = file[size_t(index)][size_t(e)];
            if (x < bottom) continue;
            above30000 += x > 30000;
            const double shown = fortessa.Value(p, e);
            if (!(shown <= x * (1 + 1e-6) && x < shown * step * (1 + 1e-6)) && ++wrong <= 3)
                ADD_FAILURE() << "event " << e << " shows " << shown << " for " << x;
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(above30000, 0);
    }
}

}  // namespace
