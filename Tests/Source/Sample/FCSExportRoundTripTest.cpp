// Exported FCS files against what the program held: each export of real
// files (all events, a gated population, compensated, derived, concatenated;
// real and integer data) read by a reader written from the file format's
// rules gives the sample's values, and opened again in the program shows
// what the source showed: the same parameters on the same scales, the same
// ranges and the same channels.
#include "Source/Data/FCSAndRelated/FCSDataDecoder.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/GateMaskManager.h"
#include "Source/Data/Platforms/DerivedParameters/DerivedParameterManager.h"
#include "Source/Data/Parameters/DerivedParameterRecords.h"
#include "Source/Data/Sample/ExportTaskRecord.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/ConcatenationRecord.h"
#include "Tests/SClass/FilesAndStreams/StreamTestFiles.h"
#include "Tests/Source/FCSAndRelated/FCSRealFileSupport.h"
#include "Tests/Source/FCSAndRelated/FCSTestFiles.h"
#include "Tests/Support/ExternalTools.h"
#include "Tests/Support/IndependentFCSReader.h"
#include "Tests/Support/ServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <numeric>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using fcsread::IndependentFCS;

constexpr const char* kEY31 = "EY_2013-07-19_PBS_FCS_3.1_Well_A1.001.fcs";
constexpr const char* kFC500 = "Beckman_Coulter_-_Cytomics_FC500.LMD";
constexpr const char* kAttune = "Applied_Biosystems_-_Attune.fcs";
constexpr const char* kFortessa = "FCS_3.0_Fortessa_PBS_Specimen_001_A1_A01.fcs";
constexpr const char* kLSRII22 = "111.fcs";
constexpr const char* kLSRII = "HTS_BD_LSR_II_Mixed_Specimen_001_D6_D06.fcs";
constexpr const char* kData001 = "Data001.fcs";                // 10-bit integers
constexpr const char* kAccuri = "B01_KC-A-W---91-US.fcs";      // 24-bit integers

enum class Kind { kAll, kGated, kSubsampled, kCompensated, kDerived };

const char* KindName(Kind k)
{
    switch (k) {
    case Kind::kAll: return "all events";
    case Kind::kGated: return "gated population";
    case Kind::kSubsampled: return "every third of a population";
    case Kind::kCompensated: return "compensated";
    case Kind::kDerived: return "with derived parameters";
    }
    return "?";
}

struct ExportCase {
    const char* file;
    Kind kind;
};

// Every file with each kind of export that it allows.
const ExportCase kCases[] = {
    {kEY31, Kind::kAll},           {kEY31, Kind::kGated},         {kEY31, Kind::kSubsampled},
    {kEY31, Kind::kDerived},       {kFC500, Kind::kAll},          {kFC500, Kind::kGated},
    {kFC500, Kind::kDerived},      {kAttune, Kind::kAll},         {kAttune, Kind::kGated},
    {kAttune, Kind::kDerived},     {kFortessa, Kind::kAll},       {kFortessa, Kind::kGated},
    {kFortessa, Kind::kCompensated}, {kFC500, Kind::kCompensated}, {kLSRII22, Kind::kAll},
    {kAccuri, Kind::kAll},           {kAccuri, Kind::kCompensated},
};

// Concatenations of a file with itself and of files of other instruments.
struct ConcatCase {
    const char* first;
    const char* second;
    bool daysApart;       // the parts were acquired on days far apart
    bool sameMatrix;      // a matrix describes both parts
    bool uncompensated;   // taken without their matrices (all parameters shared)
};
const ConcatCase kConcatCases[] = {
    {kEY31, kEY31, false, true, false},         {kFC500, kFC500, false, true, false},
    {kFortessa, kFortessa, false, true, false}, {kData001, kAccuri, true, true, true},
    {kAccuri, kData001, true, true, true},      {kFortessa, kLSRII, true, false, false},
};

// What one export wrote, with what the sample held for it.
struct Export {
    std::string path;
    FSample* source = nullptr;
    std::string sourcePath;             // the source's data file
    std::vector<GParameter*> written;   // the source's parameters, in file order
    std::vector<SInt32> events;         // the source's events, in file order
    bool real = false;
};

class FCSExportRoundTripTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallServiceDoubles();
        RegisterFCSWorkerFunctions();
        if (RealDataDir().empty()) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
    }

    // A data file opened as the program opens one: added to the workspace
    // (keywords, parameters, a matrix its keywords carry) and loaded.
    FSample* Open(const std::string& path)
    {
        FSSpec spec{};
        if (FSPathMakeFSSpec(path, &spec) != noErr) return nullptr;
        FSample* s = nullptr;
        if (workspace.AddFile(spec, s, nullptr) != 1 || s == nullptr) return nullptr;
        return s->Reload(true) == noErr ? s : nullptr;
    }
    FSample* OpenReal(const char* file) { return Open(RealDataDir() + "/fcs/" + file); }

    // A population of the source's events whose channel of parameter k is at
    // least its median: a gate on real values, about half the events.
    SInt16 GateUpperHalf(FSample* s, SInt16 k, std::vector<bool>& member)
    {
        if (s->GetGateMgr() == nullptr) s->MakeGateMgr();
        FGateMgr* gates = s->GetGateMgr();
        gates->SetNewRowCount(static_cast<UInt32>(s->GetNRows()));
        EXPECT_EQ(gates->Load(), noErr);
        const UInt16* ch = s->GetParm(k, true)->GetDataPtr();
        std::vector<UInt16> sorted(ch, ch + s->GetNRows());
        std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
        const UInt16 median = sorted[sorted.size() / 2];
        const SInt16 bit = gates->ReserveGateBit();
        for (SInt32 e = 0; e < s->GetNRows(); ++e) {
            member[size_t(e)] = ch[e] >= median;
            gates->Set(e, bit, member[size_t(e)] ? 1 : 0);
        }
        gates->SetMemberValid(bit, true);
        return bit;
    }

    // The first parameters of the sample that are neither time nor event number.
    static std::vector<GParameter*> Plain(FSample* s, size_t n)
    {
        std::vector<GParameter*> out;
        for (SInt16 i = 0; i < s->GetNParms() && out.size() < n; ++i)
            if (GParameter* p = s->GetParm(i, true); p->GetKind() == kParmMeasured && !p->IsTime() && !p->IsEventNumber())
                out.push_back(p);
        return out;
    }

    // A linear sum and a log ratio of the first two plain parameters.
    static void AddDerived(FSample* s)
    {
        const std::vector<GParameter*> two = Plain(s, 2);
        ASSERT_EQ(two.size(), 2u);
        DerivedParameterManager dp(*s);
        for (char* record : {dp.CreateSumParameterSpec(two[0], two[1]),
                             dp.CreateRatioParameterSpec(two[1], two[0], 1, 0, 0.0f, 3.0f)}) {
            ASSERT_NE(dp.AddNewDerivedParm(record), kDPNotAdded);
            DisposeDPRecord(record);
        }
    }

    // Exports the case's population of the source as an FCS file (or in
    // another of the export's formats), as the export task does, and notes
    // what it should hold.
    Export Write(FSample* s, Kind kind, const std::string& name, UInt8 format = kExportFCS)
    {
        Export x;
        x.source = s;
        x.sourcePath = s->GetFSSpec().path;
        x.path = folder.File(name);
        SString type;
        s->GetKeywordValue(SString("$DATATYPE"), type, true);
        type.ToUpper();
        x.real = type.StartsWith('F');

        ExportTaskRecord r;
        FSPathMakeFSSpec(x.path, &r.file);
        r.format = format;
        r.delimiter.Assign("\t");
        r.lineEnd.Assign("\r");
        r.keepUncompensated = kind != Kind::kCompensated;
        if (kind == Kind::kDerived) AddDerived(s);
        std::vector<bool> member(size_t(s->GetNRows()), true);
        SInt32 members = s->GetNRows();
        if (kind == Kind::kGated || kind == Kind::kSubsampled) {
            const SInt16 bit = GateUpperHalf(s, s->FindParmIndex(Plain(s, 1).at(0)), member);
            FGateMgr* gates = s->GetGateMgr();
            members = SInt32(std::count(member.begin(), member.end(), true));
            r.mask = GMM_NewMask(SInt16(0));
            GMM_ExpandMask(r.mask, SInt16(gates->GetMaskSize()));
            GMM_ModifyBit(r.mask, bit, 1);
            if (kind == Kind::kSubsampled) r.eventCount = members / 3;
        }
        // Events spread evenly over the population, from its first.
        const SInt32 n = r.eventCount < 1 ? members : std::min(r.eventCount, members);
        const double step = members > n ? double(members) / n : 1.0;
        SInt64 c = 0;
        for (SInt32 e = 0; e < s->GetNRows() && SInt32(x.events.size()) < n; ++e)
            if (member[size_t(e)] && double(++c) > double(x.events.size()) * step) x.events.push_back(e);

        // Every parameter, but an integer file has no event number, and a
        // compensated export leaves out the measured fluorescence.
        for (SInt16 i = 0; i < s->GetNParms(); ++i) {
            GParameter* p = s->GetParm(i, true);
            if (format == kExportFCS && !x.real && p->IsEventNumber()) continue;
            if (kind == Kind::kCompensated && p->GetKind() == kParmMeasured &&
                GParameter::IsFluorescenceParameter(p->Name(), p))
                continue;
            x.written.push_back(p);
        }
        // Channels on a table scale, which no standard keyword describes,
        // are written as reals.
        if (format == kExportFCS)
            for (GParameter* p : x.written) x.real = x.real || (!p->IsTime() && p->HasCustomLookup() && p->IsLog());
        s->WriteTheFile(r.ToHandle());
        return x;
    }

    // Concatenates the case's two files into name, as the concatenation
    // task does; the parts, first and second (the same sample for a file
    // with itself), or nulls when a file did not open.
    std::pair<FSample*, FSample*> Concatenate(const ConcatCase& c, const std::string& path)
    {
        FSample* a = OpenReal(c.first);
        FSample* b = std::strcmp(c.first, c.second) == 0 ? a : OpenReal(c.second);
        if (a == nullptr || b == nullptr) return {nullptr, nullptr};
        for (FSample* s : {a, b}) {
            if (!c.uncompensated || !s->IsCompensated()) continue;
            s->RemoveCompensationParms();
            s->SetCompensatorID(0);
        }
        ConcatenationJob job;
        FSPathMakeFSSpec(path, &job.file);
        for (FSample* s : {a, b}) job.populations.push_back({s->GetSampleID(), SString()});
        a->Concatenate(BuildConcatenationRecord(job));   // the task's record, the sample's now
        return {a, b};
    }

    ScratchFolder folder;
    FWorkspace workspace;
};

std::string Name(GParameter* p) { return Str(p->Name()); }

// Every keyword written is well-formed under FCS 3.1.
void ExpectWellFormed(const IndependentFCS& f)
{
    std::string breaks;
    for (const std::string& b : f.RuleBreaks()) breaks += b + "; ";
    EXPECT_EQ(breaks, "");
}

// The file read by the standard's rules holds the population's values. For
// integer data the 16-bit channels, which the keywords turn into the values
// the program holds. For real data what the source file measured, below a
// scale's first channel too, wherever that value reads as the channel the
// program holds (for a real source file, every measured value); otherwise
// the scale value to the float's precision (within the channel for
// dithered compensated values); time as ticks of $TIMESTEP.
void ExpectFileHoldsTheValues(const IndependentFCS& f, const Export& x)
{
    ASSERT_TRUE(f.Read()) << f.error;
    ExpectWellFormed(f);
    EXPECT_EQ(f.dataType, x.real ? 'F' : 'I');
    ASSERT_EQ(f.events, x.events.size());
    ASSERT_EQ(f.parameters, x.written.size());
    const IndependentFCS source = fcsread::ReadIndependentFCS(x.sourcePath, fcsread::Leniency::kInstrumentQuirks);
    const bool measuredReals = source.Read() && source.dataType == 'F';
    for (size_t k = 0; k < x.written.size(); ++k) {
        GParameter* p = x.written[k];
        SCOPED_TRACE(Name(p));
        ASSERT_EQ(f.names[k], Name(p));
        const UInt16* ch = p->GetDataPtr();
        const SInt32 fileIndex = x.source->FindParmIndex(p);
        const bool measured = measuredReals && p->GetKind() == kParmMeasured && !p->IsTime() && fileIndex >= 0 &&
                              size_t(fileIndex) < source.parameters;
        size_t wrong = 0;
        std::string first;
        for (size_t e = 0; e < f.events; ++e) {
            const SInt32 at = x.events[e];
            const double v = f.columns[k][e];
            bool right;
            if (!x.real) {
                const double held = p->GetScaleValue(at, false);
                right = v == ch[at] && v < f.ranges[k] &&
                        (p->IsTime() || std::fabs(f.ScaleValue(k, e) - held) <= 1e-4 * std::max(1e-3, std::fabs(held)));
            } else if (p->IsTime()) {
                const double seconds = p->GetScaleValue(at, false);
                right = std::fabs(f.ScaleValue(k, e) - seconds) <= 1e-5 * std::max(1.0, std::fabs(seconds));
            } else if (measured) {
                const double file = source.columns[size_t(fileIndex)][size_t(at)];
                // (A value on a channel's edge may round to the next one.)
                right = v == file && std::abs(p->ScaleToChannel(v, true) - SInt32(ch[at])) <= 1;
            } else if (p->IsCompensated()) {
                const double lo = p->ChannelToScale(ch[at], false, false), hi = p->ChannelToScale(ch[at] + 1, false, false);
                right = v >= std::min(lo, hi) - 1e-6 * std::fabs(lo) && v <= std::max(lo, hi) + 1e-6 * std::fabs(hi);
            } else {
                // The float of the scale value, or one raised into the
                // channel from its lower edge: the program's channel.
                const double want = float(p->GetScaleValue(at, false));
                right = v >= want && p->ScaleToChannel(v, true) == ch[at];
            }
            if (!right && wrong++ == 0)
                first = "event " + std::to_string(at) + ": " + std::to_string(v) + " for channel " + std::to_string(ch[at]);
        }
        EXPECT_EQ(wrong, 0u) << first;
    }
}

// What the program shows of a parameter opened again: the same scale (log
// or linear, decades, offset, lookup table, range, the values of its
// channels) and the population's channels; dithered real values may come
// back one channel off.
void ExpectShownAlike(GParameter* was, GParameter* now, const Export& x, bool real, bool sameRange = true)
{
    SCOPED_TRACE(Name(was));
    ASSERT_NE(now, nullptr);
    UInt8 logWas = 0, logNow = 0;
    double offsetWas = 0, offsetNow = 0;
    float decadesWas = 0, decadesNow = 0, rangeWas = 0, rangeNow = 0;
    was->GetAxisValues(logWas, offsetWas, decadesWas, rangeWas);
    now->GetAxisValues(logNow, offsetNow, decadesNow, rangeNow);
    ASSERT_EQ(logNow, logWas) << "log or linear";
    if (sameRange) {
        EXPECT_EQ(now->GetDataRange(true), was->GetDataRange(true));
    }
    EXPECT_EQ(now->HasCustomLookup(), was->HasCustomLookup());
    if (logWas) {
        EXPECT_NEAR(decadesNow, decadesWas, 1e-4);
        EXPECT_NEAR(offsetNow, offsetWas, 1e-4 * std::max(1.0, std::fabs(offsetWas)));
    }
    const SInt32 range = SInt32(std::min(was->GetDataRange(true), now->GetDataRange(true)));
    for (SInt32 c : {1, range / 4, range / 2, range - 1}) {
        const double a = was->ChannelToScale(c, false, true), b = now->ChannelToScale(c, false, true);
        EXPECT_NEAR(b, a, 1e-4 * std::max(1.0, std::fabs(a))) << "scale value of channel " << c;
    }
    const UInt16* before = was->GetDataPtr();
    const UInt16* after = now->GetDataPtr();
    const int slack = real && was->IsCompensated() ? 1 : 0;   // dithered within the channel
    size_t moved = 0;
    std::string first;
    for (size_t e = 0; e < x.events.size(); ++e) {
        const int d = std::abs(int(after[e]) - int(before[x.events[e]]));
        if (d > slack && moved++ == 0)
            first = "event " + std::to_string(x.events[e]) + ": " + std::to_string(before[x.events[e]]) + " -> " +
                    std::to_string(after[e]);
    }
    EXPECT_EQ(moved, 0u) << first;
}

// A parameter's values as 32-bit reals, big-endian.
std::string BigEndianFloats(const std::vector<float>& values)
{
    std::string out;
    for (float v : values) {
        uint32_t w;
        std::memcpy(&w, &v, 4);
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(char(w >> shift));
    }
    return out;
}

// What the program holds for one column of a written file: per part (the
// sample exported, or each sample concatenated), the parameter and its
// events in file order.
struct HeldColumn {
    std::string name;
    std::vector<std::pair<GParameter*, const std::vector<SInt32>*>> parts;
    bool ticks = false;   // real output of time: its ticks, the channels
};

// The values the program holds for an event in the file's units. Integer
// output, and the ticks of time, hold the channel itself. Real output holds
// a value of the channel's scale: the channel's, or (a value on a channel's
// edge reads as its neighbour) one within the next channel on either side;
// past the first and last channels the program pins whatever lies beyond,
// and the bound is open.
void HeldBounds(GParameter* p, UInt16 ch, bool channels, double& lo, double& hi)
{
    if (channels) {
        lo = hi = ch;
        return;
    }
    const SInt32 range = SInt32(p->GetDataRange(true));
    lo = ch >= 2 ? p->ChannelToScale(ch - 2, false, false) : -HUGE_VAL;
    hi = ch + 2 < range ? p->ChannelToScale(ch + 2, false, false) : HUGE_VAL;
    if (lo > hi) std::swap(lo, hi);
}

// The reference reader's statistics of column k lie where the events'
// bounds put them: each order statistic (minimum, maximum, median) between
// the same order statistic of the lower and of the upper bounds, the mean
// between their means.
void ExpectStatisticsWithin(const FCSRealFiles::Json& summary, size_t k, std::vector<double> lo, std::vector<double> hi)
{
    const size_t n = lo.size();
    ASSERT_GT(n, 0u);
    std::sort(lo.begin(), lo.end());
    std::sort(hi.begin(), hi.end());
    auto order = [n](const std::vector<double>& v, const char* what) {
        if (std::strcmp(what, "min") == 0) return v.front();
        if (std::strcmp(what, "max") == 0) return v.back();
        return n % 2 != 0 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
    };
    auto mean = [n](const std::vector<double>& v) {
        double sum = 0;
        for (double x : v) sum += x;
        return sum / double(n);
    };
    auto within = [](double x, double a, double b) {
        const double slack = 1e-9 * std::max({1.0, std::isfinite(a) ? std::fabs(a) : 0.0, std::isfinite(b) ? std::fabs(b) : 0.0});
        return x >= a - slack && x <= b + slack;
    };
    for (const char* what : {"min", "max", "median", "mean"}) {
        const FCSRealFiles::Json* values = summary.Find(what);
        ASSERT_NE(values, nullptr) << what;
        ASSERT_LT(k, values->items.size()) << what;
        const double x = values->items[k].number;
        const double a = std::strcmp(what, "mean") == 0 ? mean(lo) : order(lo, what);
        const double b = std::strcmp(what, "mean") == 0 ? mean(hi) : order(hi, what);
        EXPECT_TRUE(within(x, a, b)) << what << " " << x << " outside " << a << " .. " << b;
    }
}

// An export read by the shared reference reader (its JSON): one data set
// whose keywords are those the project's reader finds, all its events, no
// value that its range's mask would change, and each column's statistics
// where the values the program holds put them.
void ExpectReferenceReadsAsHeld(const std::string& jsonText, const IndependentFCS& f,
                                const std::vector<HeldColumn>& columns)
{
    FCSRealFiles::Json doc;
    ASSERT_TRUE(FCSRealFiles::JsonReader(jsonText).Read(doc)) << "no JSON";
    const FCSRealFiles::Json* sets = doc.Find("datasets");
    ASSERT_TRUE(sets != nullptr && sets->items.size() == 1u);
    const FCSRealFiles::Json& set = sets->items[0];
    EXPECT_EQ(set.Find("data_error"), nullptr) << set.Find("data_error")->text;
    // Both readers split the TEXT alike: escaped delimiters, blanks.
    const FCSRealFiles::Json* keywords = set.Find("keywords");
    ASSERT_NE(keywords, nullptr);
    std::map<std::string, std::string> theirs, ours;
    for (const auto& [k, v] : keywords->members) theirs[k] = v.text;
    for (const auto& [k, v] : f.pairs) ours[k] = v;
    EXPECT_EQ(theirs, ours);
    ASSERT_EQ(set.Find("events_read")->number, double(f.events));
    ASSERT_EQ(set.Find("par")->number, double(columns.size()));
    EXPECT_EQ(set.Find("masked"), nullptr) << "a value at or above its range";
    const FCSRealFiles::Json& parameters = *set.Find("parameters");
    const bool channels = f.dataType == 'I';
    for (size_t k = 0; k < columns.size(); ++k) {
        const HeldColumn& column = columns[k];
        SCOPED_TRACE(column.name);
        ASSERT_EQ(parameters.items.at(k).Find("N")->text, column.name);
        if (column.parts.empty()) continue;
        std::vector<double> lo, hi;
        for (const auto& [p, events] : column.parts) {
            const UInt16* held = p->GetDataPtr();
            for (SInt32 e : *events) {
                double a = 0, b = 0;
                HeldBounds(p, held[e], channels || column.ticks, a, b);
                lo.push_back(a);
                hi.push_back(b);
            }
        }
        ASSERT_EQ(lo.size(), f.events);
        ExpectStatisticsWithin(*set.Find("raw"), k, std::move(lo), std::move(hi));
    }
}

}  // namespace

// The reader the tests trust: small files built byte by byte.
TEST(IndependentFCSReaderTest, ReadsEachLayoutAndRefusesBrokenOnes)
{
    auto bytes = [](uint64_t v, size_t n, bool little) {
        std::string out(n, '\0');
        for (size_t i = 0; i < n; ++i) out[little ? i : n - 1 - i] = char(v >> (8 * i));
        return out;
    };
    auto real = [&](double x, bool isFloat, bool little) {
        uint64_t u = 0;
        if (isFloat) {
            const float f = float(x);
            uint32_t w;
            std::memcpy(&w, &f, 4);
            u = w;
        } else {
            std::memcpy(&u, &x, 8);
        }
        return bytes(u, isFloat ? 4 : 8, little);
    };
    struct Case {
        const char* what;
        FCSFixture file;
        std::string error;                    // empty: read
        std::vector<std::vector<double>> columns;
        std::string note;                     // the value of NOTE
    };
    auto fixture = [](char delimiter, const char* type, const char* order, int bits, const char* range,
                      std::string data) {
        FCSFixture f;
        f.delimiter = delimiter;
        f.keywords = {{"$DATATYPE", type}, {"$BYTEORD", order}, {"$MODE", "L"}, {"$PAR", "2"}, {"$TOT", "2"},
                      {"NOTE", std::string("a") + delimiter + "b"}};
        for (const char* n : {"1", "2"}) {
            f.keywords.push_back({std::string("$P") + n + "N", std::string("P") + n});
            f.keywords.push_back({std::string("$P") + n + "B", std::to_string(bits)});
            f.keywords.push_back({std::string("$P") + n + "R", range});
        }
        f.data = std::move(data);
        return f;
    };
    std::vector<Case> cases;
    // 16-bit little-endian integers under '|', the bits above $PnR 1000 cleared.
    cases.push_back({"integers", fixture('|', "I", "1,2", 16, "1000",
                                         bytes(1029, 2, true) + bytes(7, 2, true) + bytes(1023, 2, true) + bytes(0, 2, true)),
                     "", {{5, 1023}, {7, 0}}, "a|b"});
    cases.push_back({"big-endian floats", fixture('/', "F", "4,3,2,1", 32, "262144",
                                                  real(1.5, true, false) + real(-2, true, false) + real(1e5, true, false) +
                                                      real(0.25, true, false)),
                     "", {{1.5, 1e5}, {-2, 0.25}}, "a/b"});
    cases.push_back({"little-endian doubles", fixture('\\', "D", "1,2,3,4", 64, "1024",
                                                      real(0.1, false, true) + real(3, false, true) + real(4, false, true) +
                                                          real(5e-3, false, true)),
                     "", {{0.1, 4}, {3, 5e-3}}, "a\\b"});
    Case blank{"DATA offsets in the keywords", fixture('/', "I", "4,3,2,1", 16, "1024",
                                                          bytes(1, 2, false) + bytes(2, 2, false) + bytes(3, 2, false) + bytes(4, 2, false)),
               "", {{1, 3}, {2, 4}}, "a/b"};
    blank.file.dataKeywords = true;
    blank.file.dataBegin = blank.file.dataEnd = 0;
    cases.push_back(blank);
    cases.push_back({"DATA one event short", fixture('/', "I", "4,3,2,1", 16, "1024", bytes(1, 2, false) + bytes(2, 2, false)),
                     "DATA length is not $TOT events of $PAR values", {}, ""});
    cases.push_back({"no byte order", fixture('/', "I", "", 16, "1024", std::string(8, '\0')),
                     "$BYTEORD neither little- nor big-endian", {}, ""});
    cases.push_back({"bits that are not the type's", fixture('/', "F", "1,2,3,4", 16, "1024", std::string(8, '\0')),
                     "$PnB does not fit $DATATYPE", {}, ""});
    Case odd{"a keyword without a value", fixture('/', "I", "1,2", 16, "1024", std::string(8, '\0')), "TEXT has a keyword without a value", {}, ""};
    odd.file.rawText = "/$PAR/2/$TOT/";
    cases.push_back(odd);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const IndependentFCS f = fcsread::ParseIndependentFCS(BuildFCS(c.file));
        EXPECT_EQ(f.error, c.error);
        if (!c.error.empty()) {
            EXPECT_TRUE(f.columns.empty());
            continue;
        }
        EXPECT_EQ(f.columns, c.columns);
        EXPECT_EQ(f.KeywordOr("note", "?"), c.note);   // keys are caseless
        EXPECT_EQ(f.names, (std::vector<std::string>{"P1", "P2"}));
    }
}

TEST_F(FCSExportRoundTripTest, ExportsHoldThePopulationsValuesByTheStandard)
{
    int n = 0;
    for (const ExportCase& c : kCases) {
        SCOPED_TRACE(std::string(c.file) + ", " + KindName(c.kind));
        FSample* s = OpenReal(c.file);
        ASSERT_NE(s, nullptr);
        if (c.kind == Kind::kCompensated) {
            ASSERT_TRUE(s->IsCompensated()) << "the file's matrix was not applied";
        }
        const Export x = Write(s, c.kind, "x" + std::to_string(++n) + ".fcs");
        EXPECT_TRUE(TheNotificationDouble().notices.empty());
        ExpectFileHoldsTheValues(fcsread::ReadIndependentFCS(x.path), x);
    }
}

TEST_F(FCSExportRoundTripTest, ExportsOpenAgainAsTheSourceShowed)
{
    int n = 0;
    for (const ExportCase& c : kCases) {
        SCOPED_TRACE(std::string(c.file) + ", " + KindName(c.kind));
        FSample* s = OpenReal(c.file);
        ASSERT_NE(s, nullptr);
        const Export x = Write(s, c.kind, "x" + std::to_string(++n) + ".fcs");
        FSample* back = Open(x.path);
        ASSERT_NE(back, nullptr);
        ASSERT_EQ(back->GetNRows(), SInt32(x.events.size()));
        for (GParameter* p : x.written) {
            // Time is shown over the span of the events a file holds: a
            // population ending earlier may take a smaller range.
            ExpectShownAlike(p, back->FindParmByName(p->Name(), true), x, x.real, !p->IsTime() || c.kind == Kind::kAll);
        }
    }
}

// A real export of an export: the keywords that set the scale stay as they
// were written (no range creeping from one generation to the next), and the
// second generation still shows the source's channels.
TEST_F(FCSExportRoundTripTest, AnExportOfAnExportKeepsItsScale)
{
    for (const char* file : {kEY31, kAttune, kFortessa}) {
        SCOPED_TRACE(file);
        FSample* source = OpenReal(file);
        ASSERT_NE(source, nullptr);
        const Export first = Write(source, Kind::kAll, std::string("a-") + file);
        FSample* again = Open(first.path);
        ASSERT_NE(again, nullptr);
        const Export second = Write(again, Kind::kAll, std::string("b-") + file);
        const IndependentFCS a = fcsread::ReadIndependentFCS(first.path), b = fcsread::ReadIndependentFCS(second.path);
        ASSERT_TRUE(a.Read() && b.Read()) << a.error << b.error;
        ASSERT_EQ(a.parameters, b.parameters);
        // The ranges are those the instrument's file stated (no 16777216
        // becoming the 16741755 of a table's top value).
        // (Its keywords: some instruments end DATA a byte late.)
        const IndependentFCS original = fcsread::ReadIndependentFCS(RealDataDir() + "/fcs/" + file);
        ASSERT_EQ(original.names.size(), original.parameters) << original.error;
        for (size_t k = 0; k < a.parameters; ++k) {
            const int o = original.Column(a.names[k]);
            if (o < 0 || SParameter::IsTime(SString(a.names[k].c_str()))) continue;
            EXPECT_EQ(std::stod(a.KeywordOr(IndependentFCS::ParmKey(k, "R"), "0")),
                      std::stod(original.KeywordOr(IndependentFCS::ParmKey(size_t(o), "R"), "-1")))
                << a.names[k];
        }
        for (size_t k = 0; k < a.parameters; ++k)
            for (const char* suffix : {"N", "R", "D", "E", "G"})
                EXPECT_EQ(b.KeywordOr(IndependentFCS::ParmKey(k, suffix), "(none)"),
                          a.KeywordOr(IndependentFCS::ParmKey(k, suffix), "(none)"))
                    << IndependentFCS::ParmKey(k, suffix);
        FSample* third = Open(second.path);
        ASSERT_NE(third, nullptr);
        for (GParameter* p : first.written) ExpectShownAlike(p, third->FindParmByName(p->Name(), true), first, true);
    }
}

// Concatenations of a file with itself and of files of other instruments
// (10-bit and 24-bit integers, real files with other matrices, acquired years
// apart): every part reads back by the standard's rules as the values the
// program holds for it, whatever scale the receiving file states; each part
// keeps its time resolution; the keywords describe the parts together; a
// file concatenated with itself opens on the scales the sample showed.
TEST_F(FCSExportRoundTripTest, ConcatenatedPartsHoldTheirValuesAndOpenAlike)
{
    int n = 0;
    for (const ConcatCase& c : kConcatCases) {
        SCOPED_TRACE(std::string(c.first) + " + " + c.second);
        const std::string path = folder.File("cat" + std::to_string(++n) + ".fcs");
        const auto [a, b] = Concatenate(c, path);
        ASSERT_TRUE(a != nullptr && b != nullptr);
        EXPECT_TRUE(TheNotificationDouble().notices.empty());

        const IndependentFCS f = fcsread::ReadIndependentFCS(path);
        ASSERT_TRUE(f.Read()) << f.error;
        ExpectWellFormed(f);
        const SInt32 rowsA = a->GetNRows(), rowsB = b->GetNRows();
        ASSERT_EQ(f.events, size_t(rowsA + rowsB));
        // The span of days is told by the date-time pair, not by an $ETIM
        // that would put the end on the first day.
        if (c.daysApart) {
            EXPECT_EQ(f.Keyword("$ETIM"), nullptr);
            EXPECT_LT(f.KeywordOr("$BEGINDATETIME", "~"), f.KeywordOr("$ENDDATETIME", ""));
        }
        for (const char* spill : {"$SPILLOVER", "SPILL", "$SPILL", "$COMP"})
            if (!c.sameMatrix || std::strcmp(spill, "$SPILLOVER") != 0) {
                EXPECT_EQ(f.Keyword(spill), nullptr) << spill;
            }
        if (c.sameMatrix && a->IsCompensated()) {
            EXPECT_NE(f.Keyword("$SPILLOVER"), nullptr);
        }

        for (size_t k = 0; k < f.parameters; ++k) {
            SCOPED_TRACE(f.names[k]);
            for (auto [s, first, rows] : {std::tuple{a, SInt32(0), rowsA}, std::tuple{b, rowsA, rowsB}}) {
                GParameter* p = s->FindParmByName(SString(f.names[k].c_str()), true);
                ASSERT_NE(p, nullptr);
                const IndependentFCS source = fcsread::ReadIndependentFCS(s->GetFSSpec().path, fcsread::Leniency::kInstrumentQuirks);
                const SInt32 fileIndex = s->FindParmIndex(p);
                const bool measured = f.dataType == 'F' && source.Read() && source.dataType == 'F' &&
                                      p->GetKind() == kParmMeasured && fileIndex >= 0 && size_t(fileIndex) < source.parameters;
                size_t wrong = 0;
                std::string firstWrong;
                std::set<double> times;
                std::set<UInt16> channels;
                double shift = 0;
                for (SInt32 e = 0; e < rows; ++e) {
                    const size_t at = size_t(first + e);
                    const double v = f.columns[k][at];
                    const UInt16 held = p->GetDataPtr()[e];
                    bool right;
                    if (p->IsTime()) {
                        // Its own times, all shifted alike.
                        const double d = f.ScaleValue(k, at) - p->GetScaleValue(e, false);
                        if (e == 0) shift = d;
                        right = std::fabs(d - shift) <= 1e-6 * std::max(1.0, std::fabs(shift));
                        times.insert(v);
                        channels.insert(held);
                    } else if (measured) {
                        right = v == source.columns[size_t(fileIndex)][size_t(e)];
                    } else if (f.dataType == 'F') {
                        right = p->ScaleToChannel(v, true) == held;
                    } else {
                        const double want = p->GetScaleValue(e, false);
                        right = v == held && std::fabs(f.ScaleValue(k, at) - want) <= 1e-4 * std::max(1e-3, std::fabs(want));
                    }
                    if (!right && wrong++ == 0)
                        firstWrong = "event " + std::to_string(e) + ": " + std::to_string(v) + " for channel " + std::to_string(held);
                }
                EXPECT_EQ(wrong, 0u) << firstWrong;
                EXPECT_EQ(times.size(), channels.size()) << "distinct times";
            }
        }
        if (a != b) continue;
        FSample* back = Open(path);
        ASSERT_NE(back, nullptr);
        Export x;
        for (SInt32 e = 0; e < a->GetNRows(); ++e) x.events.push_back(e);
        for (size_t k = 0; k < f.parameters; ++k) {
            GParameter* p = a->FindParmByName(SString(f.names[k].c_str()), true);
            // Time is rebased on the earliest sample's start when written.
            if (!p->IsTime()) ExpectShownAlike(p, back->FindParmByName(p->Name(), true), x, f.dataType == 'F');
        }
    }
}

// The scales no standard keyword can carry: a compensated parameter on a
// biexponential table in an export of an integer file, and a linear sum
// whose channels are half units in a real one (no range of its file). The
// table's values go as reals, which every reader reads as the program's
// values; the program's own display keyword carries the sum's channels, so
// that the program opens the export, and an export of that, as the source
// showed.
TEST_F(FCSExportRoundTripTest, ScalesNoStandardKeywordCarriesOpenAlike)
{
    int n = 0;
    for (const ExportCase& c : {ExportCase{kFC500, Kind::kCompensated}, ExportCase{kEY31, Kind::kDerived}}) {
        SCOPED_TRACE(std::string(c.file) + ", " + KindName(c.kind));
        FSample* s = OpenReal(c.file);
        ASSERT_NE(s, nullptr);
        const Export x = Write(s, c.kind, "n" + std::to_string(++n) + ".fcs");
        const IndependentFCS f = fcsread::ReadIndependentFCS(x.path);
        ASSERT_TRUE(f.Read()) << f.error;
        int shown = 0;
        for (size_t k = 0; k < x.written.size(); ++k) {
            GParameter* p = x.written[k];
            const bool table = p->HasCustomLookup() && p->IsCompensated();
            const bool fine = x.real && p->GetKind() == kParmDerived && !p->IsLog() && p->GetGain() > 1.0f;
            if (!table && !fine) continue;
            ++shown;
            SCOPED_TRACE(Name(p));
            if (table) {
                // Reals, on the channel the program holds.
                ASSERT_EQ(f.dataType, 'F');
                for (size_t e = 0; e < f.events; e += 101)
                    ASSERT_EQ(p->ScaleToChannel(f.ScaleValue(k, e), true), p->GetDataPtr()[x.events[e]])
                        << "event " << x.events[e];
            }
        }
        EXPECT_GT(shown, 0) << "the case no longer has such a parameter";

        FSample* back = Open(x.path);
        ASSERT_NE(back, nullptr);
        for (GParameter* p : x.written) ExpectShownAlike(p, back->FindParmByName(p->Name(), true), x, x.real);
        // Read again once purged, as the program reads a sample it knows.
        back->Purge(0);
        ASSERT_EQ(back->Reload(true), noErr);
        for (GParameter* p : x.written) ExpectShownAlike(p, back->FindParmByName(p->Name(), true), x, x.real);
        // Written again from what was read: the same scales once more.
        Export again = Write(back, Kind::kAll, "m" + std::to_string(n) + ".fcs");
        FSample* third = Open(again.path);
        ASSERT_NE(third, nullptr);
        for (GParameter* p : x.written) ExpectShownAlike(p, third->FindParmByName(p->Name(), true), x, x.real);
    }
}

// The program's own scale keywords as its reader takes them: a whole table
// or top value sets the scale; anything else is ignored, the parameter read
// as it would be without the keyword. Tables are shared by equal scales and
// never taken over by another.
TEST_F(FCSExportRoundTripTest, WrittenScaleKeywordsAreTakenOnlyWhole)
{
    // Four 16-bit channels 0 .. 3 of one parameter "P" over range 4.
    auto integerFile = [&](const std::string& name, const char* display) {
        FCSFixture f;
        f.keywords = {{"$DATATYPE", "I"}, {"$BYTEORD", "4,3,2,1"}, {"$MODE", "L"}, {"$PAR", "1"},
                      {"$TOT", "4"},      {"$P1N", "P"},           {"$P1B", "16"},  {"$P1R", "4"},
                      {"$P1E", "0, 0"},   {"$P1G", "1"}};
        if (display != nullptr) f.keywords.push_back({"P1DISPLAY", display});
        f.data = std::string("\0\0\0\1\0\2\0\3", 8);
        const std::string path = folder.File(name);
        const std::string bytes = BuildFCS(f);
        WriteFileBytes(path, Bytes(bytes.begin(), bytes.end()));
        return Open(path);
    };
    FSample* plain = integerFile("plain.fcs", nullptr);
    ASSERT_NE(plain, nullptr);
    GParameter* reference = plain->FindParmByName(SString("P"), true);
    ASSERT_FALSE(reference->HasCustomLookup());

    const SInt32 tablesBefore = workspace.LookupTables()->GetCalTableCount();
    FSample* good = integerFile("table.fcs", "TABLE=(2,1,1;-1,0,1,10,100)");
    ASSERT_NE(good, nullptr);
    GParameter* t = good->FindParmByName(SString("P"), true);
    EXPECT_TRUE(t->HasCustomLookup());
    EXPECT_TRUE(t->IsLog());
    for (auto [channel, value] : {std::pair{0, -1.0}, {1, 0.0}, {3, 10.0}, {4, 100.0}})
        EXPECT_NEAR(t->ChannelToScale(channel, false, false), value, 1e-6) << "channel " << channel;
    EXPECT_EQ(t->GetDataPtr()[3], 3);
    EXPECT_EQ(workspace.LookupTables()->GetCalTableCount(), tablesBefore + 1);
    // The same scale again takes the same table; another one gets its own.
    FSample* same = integerFile("same.fcs", "TABLE=(2,1,1;-1,0,1,10,100)");
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->FindParmByName(SString("P"), true)->GetCalibrationTable(), t->GetCalibrationTable());
    FSample* other = integerFile("other.fcs", "TABLE=(1,1,2;0,5,20)");
    ASSERT_NE(other, nullptr);
    GParameter* o = other->FindParmByName(SString("P"), true);
    EXPECT_NE(o->GetCalibrationTable(), t->GetCalibrationTable());
    EXPECT_NEAR(o->ChannelToScale(2, false, false), 5.0, 1e-6);
    EXPECT_NEAR(t->ChannelToScale(3, false, false), 10.0, 1e-6) << "the first file's scale was taken over";

    const char* const kBroken[] = {
        "TABLE=(2,1,1;-1,0,1,10)",            // a value short
        "TABLE=(2,1,1;-1,0,1,10,100,1000)",   // a value over
        "TABLE=(2,1,1;-1,0,10,1,100)",        // falling
        "TABLE=(2,1,1;-1,0,1,nan,100)",       // not a number
        "TABLE=(2,1,0;-1,100)",               // no step
        "TABLE=(2,1,1;-1,0,1,10,100",         // unclosed
        "TABLE=(2,1;-1,0,1,10,100)",          // no step given
        "TABLE=(2,1,1;-1,0,1,10,1e999)",      // out of range
        "TABLE=(0,1,1;-1,0,1,10,100)",        // no log scale for it to serve
    };
    int i = 0;
    for (const char* broken : kBroken) {
        SCOPED_TRACE(broken);
        FSample* b = integerFile("broken" + std::to_string(++i) + ".fcs", broken);
        ASSERT_NE(b, nullptr);
        GParameter* p = b->FindParmByName(SString("P"), true);
        EXPECT_FALSE(p->HasCustomLookup());
        EXPECT_EQ(p->IsLog(), reference->IsLog());
        for (SInt32 channel : {1, 3}) EXPECT_EQ(p->ChannelToScale(channel, false, false), reference->ChannelToScale(channel, false, false));
    }

    // Real values 0.5, 1.5, 3.75 of one parameter "Sum".
    auto realFile = [&](const std::string& name, const char* display, const char* range = "8") {
        FCSFixture f;
        f.keywords = {{"$DATATYPE", "F"}, {"$BYTEORD", "4,3,2,1"}, {"$MODE", "L"}, {"$PAR", "1"},
                      {"$TOT", "3"},      {"$P1N", "Sum"},         {"$P1B", "32"},  {"$P1R", range},
                      {"$P1E", "0, 0"},   {"$P1G", "1"}};
        if (display != nullptr) f.keywords.push_back({"P1DISPLAY", display});
        f.data = BigEndianFloats({0.5f, 1.5f, 3.75f});
        const std::string path = folder.File(name);
        const std::string bytes = BuildFCS(f);
        WriteFileBytes(path, Bytes(bytes.begin(), bytes.end()));
        FSample* s = Open(path);
        return s != nullptr ? s->FindParmByName(SString("Sum"), true) : nullptr;
    };
    // A manual value it cannot use is a manual scale like any other.
    GParameter* manual = realFile("manual.fcs", "MANUAL");
    ASSERT_NE(manual, nullptr);
    // Eight channels of half a unit: over the range, or as many as given
    // whatever the range (which a range that is no power of two rounds up).
    for (auto [display, range] : {std::pair{"MANUAL_LINEAR=(0,4)", "8"}, {"MANUAL_LINEAR=(0,4,8)", "4"},
                                  {"MANUAL_LINEAR=(0,4,8)", "100"}}) {
        SCOPED_TRACE(std::string(display) + ", $P1R " + range);
        GParameter* halves = realFile("halves" + std::to_string(++i) + ".fcs", display, range);
        ASSERT_NE(halves, nullptr);
        EXPECT_FALSE(halves->IsLog());
        EXPECT_EQ(halves->GetDataRange(true), 8u);
        EXPECT_NEAR(halves->ChannelToScale(1, false, false), 0.5, 1e-6);
        EXPECT_EQ((std::vector<UInt16>(halves->GetDataPtr(), halves->GetDataPtr() + 3)), (std::vector<UInt16>{1, 3, 7}));
    }
    for (const char* broken : {"MANUAL_LINEAR=(0,0)", "MANUAL_LINEAR=(0,-4)", "MANUAL_LINEAR=(0,x)", "MANUAL_LINEAR=(0)",
                               "MANUAL_LINEAR=(0,4,2.5)", "MANUAL_LINEAR=(0,4,0)", "MANUAL_LINEAR=(0,4,8,9)"}) {
        SCOPED_TRACE(broken);
        GParameter* p = realFile("broken" + std::to_string(++i) + ".fcs", broken);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->IsLog(), manual->IsLog());
        EXPECT_EQ(p->GetDataRange(true), manual->GetDataRange(true));
        for (SInt32 e = 0; e < 3; ++e) EXPECT_EQ(p->GetDataPtr()[e], manual->GetDataPtr()[e]) << "event " << e;
        EXPECT_EQ(p->ChannelToScale(1, false, false), manual->ChannelToScale(1, false, false));
    }
}

// A file whose display keywords of one parameter disagree, one asking for a
// manual scale and another not: the export, and an export of that, open on
// the scale the source showed, whichever keyword the reader went by.
TEST_F(FCSExportRoundTripTest, DisagreeingDisplayKeywordsKeepTheScaleShown)
{
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    const Pairs kDisagreeing[] = {
        {{"$P1D", "Logarithmic,4,1"}, {"P1DISPLAY", "MANUAL_LOG=(3,10)"}},
        {{"$P1D", "MANUAL_LOG=(3,10)"}, {"P1DISPLAY", "LOG"}},
        {{"$P1D", "Linear,0,1000"}, {"$P1DISPLAY", "MANUAL_LOG=(3,10)"}},
        {{"$P1D", "Linear,0,1000"}, {"P1DISPLAY", "MANUAL_LINEAR=(0,500)"}},
        {{"$P1DISPLAY", "MANUAL_LOG=(3,10)"}, {"P1DISPLAY", "LIN"}},
    };
    int i = 0;
    for (const Pairs& display : kDisagreeing) {
        ++i;
        SCOPED_TRACE(display[0].first + " " + display[0].second + ", " + display[1].first + " " + display[1].second);
        FCSFixture f;
        f.keywords = {{"$DATATYPE", "F"}, {"$BYTEORD", "4,3,2,1"}, {"$MODE", "L"}, {"$PAR", "1"},
                      {"$TOT", "5"},      {"$P1N", "FL1-A"},       {"$P1B", "32"},  {"$P1R", "262144"},
                      {"$P1E", "0, 0"},   {"$P1G", "1"}};
        f.keywords.insert(f.keywords.end(), display.begin(), display.end());
        f.data = BigEndianFloats({5.f, 50.f, 500.f, 5000.f, 200000.f});
        const std::string path = folder.File("disagree" + std::to_string(i) + ".fcs");
        const std::string bytes = BuildFCS(f);
        WriteFileBytes(path, Bytes(bytes.begin(), bytes.end()));
        FSample* source = Open(path);
        ASSERT_NE(source, nullptr);
        const Export first = Write(source, Kind::kAll, "disagree-a" + std::to_string(i) + ".fcs");
        FSample* back = Open(first.path);
        ASSERT_NE(back, nullptr);
        GParameter* shown = source->FindParmByName(SString("FL1-A"), true);
        ExpectShownAlike(shown, back->FindParmByName(SString("FL1-A"), true), first, true);
        const Export second = Write(back, Kind::kAll, "disagree-b" + std::to_string(i) + ".fcs");
        FSample* third = Open(second.path);
        ASSERT_NE(third, nullptr);
        ExpectShownAlike(shown, third->FindParmByName(SString("FL1-A"), true), first, true);
    }
}

// Scale values as text (with or without each event's well): what a real
// file measured, as the file stores it, below a log scale's first channel
// too; anything else (integer files, compensated and derived parameters,
// time) the scale value of the channel the program holds, within the
// channel for dithered compensated values. Nine figures, but numbers below
// 0.01 or above 99999 go through scientific notation worked in single
// precision: they hold to a few units of a float's last place.
TEST_F(FCSExportRoundTripTest, ScaleTextHoldsWhatTheFileMeasured)
{
    constexpr const char* kEY20 = "EY_2013-07-19_PBS_FCS_2.0_Custom_Without_Add_Well_A1.001.fcs";
    struct Case {
        const char* file;
        Kind kind;
        UInt8 format;
    };
    const Case kTextCases[] = {
        {kEY20, Kind::kAll, kExportScaleText},         {kEY31, Kind::kGated, kExportIndexedText},
        {kEY31, Kind::kDerived, kExportScaleText},     {kFortessa, Kind::kCompensated, kExportScaleText},
        {kFC500, Kind::kAll, kExportIndexedText},
    };
    int n = 0;
    for (const Case& c : kTextCases) {
        SCOPED_TRACE(std::string(c.file) + ", " + KindName(c.kind) + ", format " + std::to_string(c.format));
        FSample* s = OpenReal(c.file);
        ASSERT_NE(s, nullptr);
        const Export x = Write(s, c.kind, "t" + std::to_string(++n) + ".txt", c.format);
        EXPECT_TRUE(TheNotificationDouble().notices.empty());
        // (Real files only: the reader takes no 10-bit values in 16-bit words.)
        const IndependentFCS source = fcsread::ReadIndependentFCS(x.sourcePath, fcsread::Leniency::kInstrumentQuirks);
        ASSERT_TRUE(source.Read() || !x.real) << source.error;

        // Lines end in "\r", values part at tabs.
        std::vector<std::vector<std::string>> lines;
        std::string text = FCSRealFiles::ReadFile(x.path), field;
        std::vector<std::string> line;
        for (char ch : text) {
            if (ch == '\t' || ch == '\r') {
                line.push_back(field);
                field.clear();
                if (ch == '\r') lines.push_back(std::exchange(line, {}));
            } else {
                field.push_back(ch);
            }
        }
        ASSERT_TRUE(field.empty() && line.empty()) << "a last line without its end";
        ASSERT_EQ(lines.size(), x.events.size());
        const size_t skip = c.format == kExportIndexedText ? 2 : 0;   // the well's row and column
        size_t measuredColumns = 0;
        for (size_t k = 0; k < x.written.size(); ++k) {
            GParameter* p = x.written[k];
            SCOPED_TRACE(Name(p));
            const SInt32 fileIndex = s->FindParmIndex(p);
            const bool measured = x.real && p->GetKind() == kParmMeasured && !p->IsTime() &&
                                  !p->IsCompensated() && fileIndex >= 0 && size_t(fileIndex) < source.parameters;
            measuredColumns += measured ? 1 : 0;
            const UInt16* ch = p->GetDataPtr();
            size_t wrong = 0;
            std::string first;
            for (size_t e = 0; e < lines.size(); ++e) {
                ASSERT_EQ(lines[e].size(), skip + x.written.size()) << "line " << e;
                const SInt32 at = x.events[e];
                const double v = std::stod(lines[e][skip + k]);
                auto near = [](double x, double want) { return std::fabs(x - want) <= std::ldexp(std::fabs(want), -21); };
                bool right;
                if (measured) {
                    right = near(v, source.columns[size_t(fileIndex)][size_t(at)]);
                } else if (p->IsCompensated()) {
                    const double lo = p->ChannelToScale(ch[at], false, false), hi = p->ChannelToScale(ch[at] + 1, false, false);
                    right = (v >= std::min(lo, hi) || near(v, std::min(lo, hi))) && (v <= std::max(lo, hi) || near(v, std::max(lo, hi)));
                } else {
                    right = near(v, p->GetScaleValue(at, false));
                }
                if (!right && wrong++ == 0)
                    first = "event " + std::to_string(at) + ": " + lines[e][skip + k] + " for channel " + std::to_string(ch[at]) +
                            (measured ? ", measured " + std::to_string(source.columns[size_t(fileIndex)][size_t(at)]) : std::string());
            }
            EXPECT_EQ(wrong, 0u) << first;
        }
        EXPECT_EQ(measuredColumns > 0, x.real);
    }
}

// Every export and concatenation of the shared real files (real and
// integer data, gated, subsampled, compensated, derived, files of other
// instruments together) read by the shared reference reader, which was
// written apart from this project from the format's standards: it finds
// the events and keywords written, and the statistics of each column
// agree with the values the program holds for it.
TEST_F(FCSExportRoundTripTest, TheReferenceReaderReadsEveryExportAsTheProgramHoldsIt)
{
    const std::string python = exttools::FindTool("python3");
    if (python.empty()) QY_FAIL_OR_SKIP_MISSING("python3");
    // The reader writes its JSON beside itself: a copy runs in the scratch folder.
    const std::string script = folder.File("compute_reference.py");
    std::filesystem::copy_file(RealDataDir() + "/fcs/reference/compute_reference.py", script);

    struct Written {
        std::string path, what;
        std::vector<HeldColumn> columns;
    };
    std::vector<Written> files;
    std::vector<std::vector<SInt32>> events;   // what the columns point at
    events.reserve(std::size(kCases) + 2 * std::size(kConcatCases));
    int n = 0;
    for (const ExportCase& c : kCases) {
        FSample* s = OpenReal(c.file);
        ASSERT_NE(s, nullptr) << c.file;
        const Export x = Write(s, c.kind, "ref" + std::to_string(++n) + ".fcs");
        events.push_back(x.events);
        Written w{x.path, std::string(c.file) + ", " + KindName(c.kind), {}};
        for (GParameter* p : x.written)
            w.columns.push_back({Name(p), {{p, &events.back()}}, x.real && p->IsTime()});
        files.push_back(std::move(w));
    }
    for (const ConcatCase& c : kConcatCases) {
        const std::string path = folder.File("refcat" + std::to_string(++n) + ".fcs");
        const auto [a, b] = Concatenate(c, path);
        ASSERT_TRUE(a != nullptr && b != nullptr) << c.first << " + " << c.second;
        const IndependentFCS f = fcsread::ReadIndependentFCS(path);
        ASSERT_TRUE(f.Read()) << f.error;
        Written w{path, std::string(c.first) + " + " + c.second, {}};
        std::vector<const std::vector<SInt32>*> rows;
        for (FSample* s : {a, b}) {
            events.emplace_back(size_t(s->GetNRows()));
            std::iota(events.back().begin(), events.back().end(), 0);
            rows.push_back(&events.back());
        }
        for (const std::string& name : f.names) {
            HeldColumn column{name, {}, false};
            for (size_t i = 0; i < 2; ++i)
                column.parts.push_back({(i == 0 ? a : b)->FindParmByName(SString(name.c_str()), true), rows[i]});
            // Time is rebased on the earliest part's start when written.
            if (column.parts[0].first == nullptr || column.parts[1].first == nullptr || column.parts[0].first->IsTime()) {
                EXPECT_TRUE(column.parts[0].first != nullptr && column.parts[0].first->IsTime()) << name;
                column.parts.clear();
            }
            w.columns.push_back(std::move(column));
        }
        files.push_back(std::move(w));
    }
    EXPECT_TRUE(TheNotificationDouble().notices.empty());

    std::vector<std::string> args{python, script};
    for (const Written& w : files) args.push_back(w.path);
    const exttools::ToolRun run = exttools::RunTool(args, exttools::ToolOutput::kStdoutAndStderr);
    ASSERT_EQ(run.exitCode, 0) << run.output;

    for (const Written& w : files) {
        SCOPED_TRACE(w.what);
        const IndependentFCS f = fcsread::ReadIndependentFCS(w.path);
        ASSERT_TRUE(f.Read()) << f.error;
        ExpectWellFormed(f);
        ExpectReferenceReadsAsHeld(FCSRealFiles::ReadFile(w.path + ".json"), f, w.columns);
    }
}
