#include "Source/Data/Parameters/GParameter.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/MemoryMgmt/SMemoryManager.h"
#include "Source/Data/FCSAndRelated/FFCSHeader.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <memory>
#include <thread>
#include <vector>

namespace {

// A sample of n events in its own workspace.
struct Fixture {
    std::unique_ptr<FWorkspace> workspace = std::make_unique<FWorkspace>();
    std::unique_ptr<FSample> sample;
    explicit Fixture(SInt32 n = 1000) : sample(std::make_unique<FSample>(workspace.get()))
    {
        sample->SetNRows(n);
    }
    // A parameter owned by the sample.
    GParameter* Log(UInt32 range, float decades, double offset, const char* name = "FL1-A")
    {
        ParameterInfo info;
        info.bits = 16;
        info.range = static_cast<SInt32>(range);
        info.log = 1;
        info.logOffset = static_cast<float>(offset);
        info.decades = decades;
        SString(name).CopyTo(info.name);
        GParameter* p = new GParameter(info, sample.get());
        sample->AddParameter(p, false);
        return p;
    }
    GParameter* Linear(UInt32 range, float gain, const char* name = "FSC-A")
    {
        ParameterInfo info;
        info.bits = 16;
        info.range = static_cast<SInt32>(range);
        info.gain = gain;
        SString(name).CopyTo(info.name);
        GParameter* p = new GParameter(info, sample.get());
        sample->AddParameter(p, false);
        return p;
    }
};

TEST(GParameterTablesTest, PlainTablesAreMadeOnlyForPowerOfTwoLogRangesUpTo65536)
{
    Fixture f;
    struct Case {
        UInt32 range;
        bool table;
        SInt32 stride;
    } cases[] = {{1024, true, 1}, {4096, true, 1}, {65536, true, 16}, {8192, true, 2},
                 {262144, false, 0}, {1000, false, 0}};
    for (const Case& c : cases) {
        GParameter* p = f.Log(c.range, 4.0f, 1.0);
        p->CreatePCETable(nullptr, 1);
        ASSERT_EQ(p->HasPCETable(), c.table) << c.range;
        if (!c.table) continue;
        const PCEEntry& e = PCEEntryAt(p->GetPCEIndex());
        EXPECT_EQ(e.pceStride, c.stride) << c.range;
        EXPECT_LE(c.range / c.stride + 1, 4097u);
        EXPECT_DOUBLE_EQ(e.pceValues[0], 1.0);
        EXPECT_NEAR(e.pceValues[c.range / c.stride], 10000.0, 1e-9);
    }
    GParameter* lin = f.Linear(1024, 1.0f);
    lin->CreatePCETable(nullptr, 1);
    EXPECT_FALSE(lin->HasPCETable());
}

TEST(GParameterTablesTest, EqualScalingSharesOneTableAcrossSamplesUntilTheLastRelease)
{
    const SInt32 liveBefore = CountLivePCEEntries();
    Fixture a, b;
    GParameter* pa = a.Log(1024, 4.0f, 1.0);
    GParameter* pb = b.Log(1024, 4.0f, 1.0);
    pa->CreateDataArray(-1);
    pb->CreateDataArray(-1);
    ASSERT_TRUE(pa->HasPCETable());
    ASSERT_EQ(pa->GetPCEIndex(), pb->GetPCEIndex());
    const SInt16 index = pa->GetPCEIndex();
    EXPECT_EQ(PCEEntryAt(index).pceRefCount, 2);
    EXPECT_EQ(CountLivePCEEntries(), liveBefore + 1);
    // The table counts towards a parameter's size only while it is its own.
    EXPECT_EQ(pa->GetSize(), 2000);

    GParameter* other = a.Log(1024, 3.0f, 1.0);   // other decades: its own table
    other->CreatePCETable(nullptr, 1);
    EXPECT_NE(other->GetPCEIndex(), index);
    EXPECT_EQ(other->GetSize(), static_cast<SInt64>((1025 + 256) * sizeof(double)));
    other->DeletePCETable(false);

    pa->Purge();
    EXPECT_FALSE(pa->HasPCETable());
    EXPECT_EQ(PCEEntryAt(index).pceRefCount, 1);
    pb->Purge();
    EXPECT_EQ(PCEEntryAt(index).pceValues, nullptr);
    EXPECT_EQ(CountLivePCEEntries(), liveBefore);

    // The freed slot is the next table's.
    GParameter* next = a.Log(2048, 5.0f, 2.0);
    next->CreatePCETable(nullptr, 1);
    EXPECT_LE(next->GetPCEIndex(), index);
}

// Tables made again after their last release (as a sample read again makes
// them) hold what they held first, for scales that differ in one setting.
TEST(GParameterTablesTest, TablesMadeAgainEqualTheFirstOfTheirScale)
{
    Fixture f;
    struct Scale {
        UInt32 range;
        float decades;
        double offset;
    } scales[] = {{1024, 4.0f, 1.0}, {1024, 4.5f, 1.0}, {1024, 4.0f, 2.5}, {2048, 4.0f, 1.0}, {65536, 4.0f, 1.0}};
    auto make = [&](const Scale& s) {
        GParameter* p = f.Log(s.range, s.decades, s.offset);
        p->CreatePCETable(nullptr, 1);
        const PCEEntry& e = PCEEntryAt(p->GetPCEIndex());
        std::vector<double> values(e.pceValues, e.pceValues + s.range / UInt32(e.pceStride) + 1);
        values.insert(values.end(), e.pceDither, e.pceDither + gRandValues);
        p->DeletePCETable(false);
        return values;
    };
    std::vector<std::vector<double>> first;
    for (const Scale& s : scales) first.push_back(make(s));
    for (size_t i = 0; i < std::size(scales); ++i) {
        EXPECT_EQ(make(scales[i]), first[i]) << i;
        if (i > 0) {
            EXPECT_NE(first[i], first[0]) << i;
        }
    }
}

// A table made again reads the kept values in place: many other scales made
// and dropped meanwhile must not take them from a parameter still using them.
TEST(GParameterTablesTest, TableInUseSurvivesTheTurnoverOfKeptScales)
{
    Fixture f;
    const SInt32 liveBefore = CountLivePCEEntries();
    auto values = [](GParameter* p) {
        const PCEEntry& e = PCEEntryAt(p->GetPCEIndex());
        std::vector<double> v(e.pceValues, e.pceValues + e.pceRange / UInt32(e.pceStride) + 1);
        v.insert(v.end(), e.pceDither, e.pceDither + gRandValues);
        return v;
    };
    GParameter* first = f.Log(1024, 3.25f, 1.5);
    first->CreatePCETable(nullptr, 1);
    const std::vector<double> made = values(first);
    first->DeletePCETable(false);

    GParameter* kept = f.Log(1024, 3.25f, 1.5);
    kept->CreatePCETable(nullptr, 1);
    ASSERT_TRUE(kept->HasPCETable());
    for (int k = 0; k < 40; ++k) {
        GParameter* other = f.Log(2048, 1.0f + 0.125f * static_cast<float>(k), 1.0);
        other->CreatePCETable(nullptr, 1);
        other->DeletePCETable(false);
    }
    EXPECT_EQ(values(kept), made);
    EXPECT_EQ(CountLivePCEEntries(), liveBefore + 1);
    kept->DeletePCETable(false);
    EXPECT_EQ(CountLivePCEEntries(), liveBefore);

    // Given back, the values serve the next parameter of that scale again.
    GParameter* again = f.Log(1024, 3.25f, 1.5);
    again->CreatePCETable(nullptr, 1);
    EXPECT_EQ(values(again), made);
    again->DeletePCETable(false);
}

TEST(GParameterTablesTest, ChannelToScaleReadsTheTableAndExtrapolatesOutside)
{
    Fixture f;
    GParameter* p = f.Log(1024, 4.0f, 1.0);
    p->CreatePCETable(nullptr, 1);
    ASSERT_TRUE(p->HasPCETable());
    const double top = 10000.0;
    EXPECT_NEAR(p->ChannelToScale(1024, false, true), top, 1e-9);   // the range itself is valid
    EXPECT_NEAR(p->ChannelToScale(5000, false, true), top, 1e-9);   // pinned
    EXPECT_NEAR(p->ChannelToScale(256, false, true), 10.0, 1e-5);
    EXPECT_NEAR(p->ChannelToScale(-10, false, true), 1.0, 1e-12);
    EXPECT_NEAR(p->ChannelToScale(1100, false, false), top * std::pow(10.0, 76.0 * 4 / 1024), 1e-6);
    EXPECT_NEAR(p->ChannelToScale(-256, false, false), 0.1, 1e-9);
    // Between channels: linear between the two table values.
    const double a = p->ChannelToScale(100, false, false), b = p->ChannelToScale(101, false, false);
    EXPECT_NEAR(p->ChannelToScaleF(100.25f), a + (b - a) * 0.25, 1e-9);
}

TEST(GParameterTablesTest, ScaleToChannelOnTablesAndFormulas)
{
    Fixture f;
    GParameter* table = f.Log(1024, 4.0f, 1.0);
    table->CreatePCETable(nullptr, 1);
    GParameter* formula = f.Log(1000, 4.0f, 1.0);   // no table: not a power of two
    GParameter* offset = f.Log(1024, 3.0f, 10.0);
    offset->CreatePCETable(nullptr, 1);
    GParameter* linear = f.Linear(1024, 2.0f);
    struct Case {
        GParameter* parm;
        double scale;
        bool pin;
        SInt32 channel;
    } cases[] = {
        {table, 10.0, true, 256},     {table, 15.0, true, 301},     {table, 1.0001, true, 0},
        {table, 0.5, true, 0},        {table, 1e9, true, 1023},     {table, 1e5, false, 1280},
        {table, 0.1, false, -256},    {formula, 10.0, true, 250},   {formula, 0.0, true, 0},
        {formula, -3.0, false, 0},    {formula, 1e6, true, 999},    {offset, 100.0, true, 341},
        {offset, 10000.0, true, 1023}, {linear, 50.0, true, 100},   {linear, -1.0, true, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.parm->ScaleToChannel(c.scale, c.pin), c.channel)
            << c.scale << " on range " << c.parm->GetDataRange(false);
    // Round trip of every channel of the table.
    for (SInt32 ch = 1; ch < 1024; ch += 37)
        EXPECT_EQ(table->ScaleToChannel(table->ChannelToScale(ch, false, true), true), ch);
    EXPECT_NEAR(table->ScaleToDoubleChannel(std::pow(10.0, 1.5)), 384.0, 1e-6);
    EXPECT_EQ(formula->ScaleToFloatChannel(0.0), 0.0f);
}

TEST(GParameterTablesTest, DitherIsDeterministicPerEventOnTables)
{
    Fixture f;
    GParameter* p = f.Log(1024, 4.0f, 1.0);
    p->CreatePCETable(nullptr, 1);
    ASSERT_TRUE(p->GetDither());
    const double base = p->ChannelToScale(100, false, true);
    const double factor1 = std::pow(10.0, static_cast<double>((1.0f / 256.0f) * 4.0f / 1024.0f));
    EXPECT_NEAR(p->ChannelToScale(100, true, true, 257), base * factor1, 1e-12);
    EXPECT_EQ(p->ChannelToScale(100, true, true, 0), base);
    EXPECT_EQ(p->ChannelToScale(100, true, true, 300), p->ChannelToScale(100, true, true, 44));
    // Every dithered value stays below the next channel's.
    const double next = p->ChannelToScale(101, false, true);
    for (SInt32 k = 0; k < 256; ++k) EXPECT_LT(p->ChannelToScale(100, true, true, k), next);
    // The event index has no effect when dithering is off.
    p->SetDither(false);
    EXPECT_EQ(p->ChannelToScale(100, true, true, 257), base);

    GParameter* formula = f.Log(1000, 4.0f, 1.0);
    EXPECT_NEAR(formula->ChannelToScale(100, true, true, 128), std::pow(10.0, 100.5 * 4 / 1000), 1e-9);
}

// A workspace table given as (channel, value) pairs.
SInt32 AddTable(FWorkspace& ws, const char* name, std::vector<float> pairs)
{
    Handle h = NewHandle(static_cast<Size>(pairs.size() * sizeof(float)));
    std::memcpy(*h, pairs.data(), pairs.size() * sizeof(float));
    SInt32 index = ws.AddCalibrationTable(SString(name), reinterpret_cast<float**>(h));
    DisposeHandle(h);
    return index;
}

TEST(GParameterTablesTest, CustomTablesAreSharedWithinOneWorkspace)
{
    Fixture a, b;
    const SInt32 ta = AddTable(*a.workspace, "Biex", {0, -100, 1024, 10000});
    const SInt32 tb = AddTable(*b.workspace, "Biex", {0, -100, 1024, 10000});
    GParameter* p1 = a.Log(1024, 4.0f, 1.0);
    GParameter* p2 = a.Log(1024, 4.0f, 1.0, "FL2-A");
    GParameter* p3 = b.Log(1024, 4.0f, 1.0);
    p1->SetCalibrationTable(ta, 1.0f, 4.0f);
    p2->SetCalibrationTable(ta, 1.0f, 4.0f);
    p3->SetCalibrationTable(tb, 1.0f, 4.0f);
    ASSERT_TRUE(p1->HasPCETable());
    EXPECT_EQ(p1->GetPCEIndex(), p2->GetPCEIndex());
    EXPECT_EQ(PCEEntryAt(p1->GetPCEIndex()).pceRefCount, 2);
    EXPECT_NE(p3->GetPCEIndex(), p1->GetPCEIndex());
    EXPECT_TRUE(p1->HasCustomLookup());

    // A negative first value extrapolates to larger negative values.
    const double v0 = p1->ChannelToScale(0, false, true);
    EXPECT_NEAR(v0, -100.0, 1e-3);
    EXPECT_LT(p1->ChannelToScale(-10, false, false), v0);
    // Purging keeps a custom table; releasing for good leaves the values to
    // the workspace.
    p1->Purge();
    EXPECT_TRUE(p1->HasPCETable());
    const SInt16 index = p1->GetPCEIndex();
    p1->DeletePCETable(false);
    p2->DeletePCETable(false);
    EXPECT_EQ(PCEEntryAt(index).pceValues, nullptr);
    double* values = nullptr;
    SInt32 stride = 0;
    ASSERT_TRUE(a.workspace->GetLookupTable(1024, ta, values, stride));
    EXPECT_NEAR(values[1024], 10000.0, 1e-9);

    // A table the workspace no longer has falls back to a plain one.
    GParameter* lost = a.Log(1024, 4.0f, 1.0, "FL3-A");
    lost->SetCalibrationTable(99, 1.0f, 4.0f);
    EXPECT_EQ(lost->GetCalibrationTable(), 0);
    EXPECT_TRUE(lost->HasPCETable());
    EXPECT_FALSE(lost->HasCustomLookup());
}

// The serial of an entry stands for the values it reads (kept conversions
// are found by it): an entry made again on the same expansion at the same
// range has it again; one on other values or another range has another; a
// table replaced under its entries gives them a new one.
TEST(GParameterTablesTest, CustomEntrySerialsFollowTheValuesRead)
{
    Fixture f;
    const SInt32 t = AddTable(*f.workspace, "Biex", {0, -100, 1024, 10000});
    const SInt32 other = AddTable(*f.workspace, "Other", {0, 1, 1024, 5000});
    auto serialOf = [&f](SInt32 table, UInt32 range, const char* name) {
        GParameter* p = f.Log(range, 4.0f, 1.0, name);
        p->SetCalibrationTable(table, 1.0f, 4.0f);
        EXPECT_TRUE(p->HasCustomLookup());
        const UInt64 serial = PCEEntryAt(p->GetPCEIndex()).pceSerial;
        p->DeletePCETable(false);
        return serial;
    };
    const UInt64 first = serialOf(t, 1024, "FL1-A");
    EXPECT_NE(first, 0u);
    EXPECT_EQ(serialOf(t, 1024, "FL2-A"), first);
    EXPECT_NE(serialOf(other, 1024, "FL3-A"), first);
    // The expansion serves a smaller range with another stride.
    EXPECT_NE(serialOf(t, 512, "FL4-A"), first);

    GParameter* held = f.Log(1024, 4.0f, 1.0, "FL5-A");
    held->SetCalibrationTable(t, 1.0f, 4.0f);
    ASSERT_EQ(PCEEntryAt(held->GetPCEIndex()).pceSerial, first);
    const double before = held->ChannelToScale(1024, false, true);
    AddTable(*f.workspace, "Biex", {0, -100, 1024, 20000});
    EXPECT_NE(held->ChannelToScale(1024, false, true), before);
    const UInt64 replaced = PCEEntryAt(held->GetPCEIndex()).pceSerial;
    EXPECT_NE(replaced, first);
    EXPECT_NE(replaced, 0u);
    EXPECT_NE(serialOf(t, 1024, "FL6-A"), first);
}

TEST(GParameterTablesTest, RandomDitherOfCustomTablesIsPerThreadAndWithinTheChannel)
{
    Fixture f;
    const SInt32 t = AddTable(*f.workspace, "Cal", {0, 1, 1024, 5000});
    GParameter* p = f.Log(1024, 4.0f, 1.0);
    p->SetCalibrationTable(t, 1.0f, 4.0f);
    ASSERT_TRUE(p->HasCustomLookup());
    auto draw = [p](UInt32 seed) {
        SeedDitherGenerator(seed);
        std::vector<double> out;
        for (SInt32 i = 0; i < 200; ++i) out.push_back(p->ChannelToScale(300, true, true, i));
        return out;
    };
    const std::vector<double> first = draw(42);
    EXPECT_EQ(draw(42), first);
    EXPECT_NE(draw(43), first);
    const double lo = p->ChannelToScaleF(300.0f), hi = p->ChannelToScaleF(301.0f);
    for (double v : first) {
        EXPECT_GE(v, lo);
        EXPECT_LT(v, hi);
    }
    // Another thread's draws neither disturb this thread's sequence nor
    // depend on it.
    SeedDitherGenerator(42);
    std::vector<double> mainHalf;
    for (SInt32 i = 0; i < 100; ++i) mainHalf.push_back(p->ChannelToScale(300, true, true, i));
    std::vector<double> worker;
    std::thread([&] { worker = draw(42); }).join();
    EXPECT_EQ(worker, first);
    for (SInt32 i = 100; i < 200; ++i) mainHalf.push_back(p->ChannelToScale(300, true, true, i));
    EXPECT_EQ(mainHalf, first);
}

TEST(GParameterTablesTest, WorkersNeverChangeTables)
{
    Fixture f;
    GParameter* p = f.Log(1024, 4.0f, 1.0);
    std::thread([p] { p->CreatePCETable(nullptr, 1); }).join();
    EXPECT_FALSE(p->HasPCETable());
}

TEST(GParameterTablesTest, GridValuesOfLogLinearAndCustomAxes)
{
    Fixture f;
    GParameter* four = f.Log(1024, 4.0f, 1.0);
    four->CreatePCETable(nullptr, 1);
    float v[10];
    SInt32 n = 0;
    four->GetGridValues(v, 10, n);
    ASSERT_EQ(n, 4);
    const float expected4[] = {256.0f / 1024, 512.0f / 1024, 768.0f / 1024, 1023.0f / 1024};
    for (SInt32 i = 0; i < n; ++i) EXPECT_NEAR(v[i], expected4[i], 1.5f / 1024) << i;

    GParameter* twelve = f.Log(1200, 12.0f, 1.0);   // formula: 100 channels per decade
    twelve->GetGridValues(v, 10, n);
    ASSERT_EQ(n, 6);
    for (SInt32 i = 0; i < n; ++i) EXPECT_NEAR(v[i], (2.0f * (i + 1)) / 12.0f, 1.5f / 1200) << i;
    twelve->GetGridValues(v, 3, n);
    EXPECT_EQ(n, 3);

    GParameter* linear = f.Linear(100, 1.0f);
    linear->GetGridValues(v, 10, n);
    ASSERT_EQ(n, 4);
    for (SInt32 i = 0; i < n; ++i) EXPECT_FLOAT_EQ(v[i], 0.2f * (i + 1));

    const SInt32 t = AddTable(*f.workspace, "Biex", {0, -100, 1024, 10000});
    GParameter* custom = f.Log(1024, 4.0f, 1.0, "FL4-A");
    custom->SetCalibrationTable(t, 1.0f, 4.0f);
    custom->GetGridValues(v, 10, n);
    ASSERT_GE(n, 2);
    const float zero = static_cast<float>(custom->ScaleToChannel(0.0, true)) / 1024;
    EXPECT_FLOAT_EQ(v[0], zero);
    EXPECT_FLOAT_EQ(v[1], static_cast<float>(custom->ScaleToChannel(10000.0, true)) / 1024);
    for (SInt32 i = 2; i < n; ++i) EXPECT_LT(v[i], v[i - 1]);
}

TEST(GParameterTest, AmplifiersAndLogSettings)
{
    Fixture f;
    GParameter* p = f.Linear(1024, 1.0f);
    p->SetAmplifiers(SString("4,0"));
    EXPECT_TRUE(p->IsLog());
    EXPECT_EQ(p->GetDecades(), 4.0f);
    EXPECT_EQ(p->GetLogOffset(), 1.0);
    EXPECT_TRUE(p->HasPCETable());
    p->SetAmplifiers(SString("3"));   // no comma: only the table goes
    EXPECT_TRUE(p->IsLog());
    EXPECT_EQ(p->GetDecades(), 4.0f);
    EXPECT_FALSE(p->HasPCETable());
    p->SetAmplifiers(SString("0,0"));
    EXPECT_FALSE(p->IsLog());
    p->SetLogDecadesOffset(4.0f, 0.0, true);
    EXPECT_EQ(p->GetLogOffset(), 0.1);
}

TEST(GParameterTest, NameTests)
{
    struct Case {
        const char* name;
        bool fs, ss, area, fluor;
    } cases[] = {
        {"FSC-A", true, false, true, false},   {"SSC-A", false, true, true, false},
        {"SSC-W", false, false, false, true},  {"FL1-H", false, false, false, true},
        {"CD4-A", false, false, true, true},   {"CD4 AREA", false, false, true, true},
        {"Time", false, false, false, false},  {"PCA 1", false, false, false, false},
        {"forward", true, false, false, false}, {"-FSC", false, false, false, true},
        // Any case matches the names' lists; a name shorter than an entry does not.
        {"ssc-h", false, true, false, false},  {"90d side", false, true, false, false},
        {"tsne 2", false, false, false, false}, {"ldA-A", false, false, true, false},
        {"Pulse Width", false, false, false, false}, {"PC", false, false, false, true},
        // Area: the letter after the last "-", or a name ending in "area" in any case.
        {"fl1 area", false, false, true, true}, {"AREA", false, false, true, true},
        {"B-a-H", false, false, false, true},   {"FL1-", false, false, false, true},
    };
    for (const Case& c : cases) {
        SString name(c.name);
        EXPECT_EQ(GParameter::IsForwardScatter(name), c.fs) << c.name;
        EXPECT_EQ(GParameter::IsSideScatter(name, nullptr), c.ss) << c.name;
        EXPECT_EQ(GParameter::IsPulseArea(name), c.area) << c.name;
        EXPECT_EQ(GParameter::IsFluorescenceParameter(name, nullptr), c.fluor) << c.name;
    }
    Fixture f;
    GParameter* wide = f.Linear(4096, 1.0f, "SSC-W");
    EXPECT_TRUE(GParameter::IsSideScatter(SString("SSC-W"), wide));

    struct Family {
        const char* a;
        const char* b;
        bool same;
    } families[] = {{"FSC-A", "FSC-W", true},       {"FSC-A", "SSC-A", false},
                    {"FL1 AREA", "FL1 HEIGHT", true}, {"FL1-H", "FL1-HEIGHT", false},
                    {"FL1", "FL12", false},         {"fl1-a", "FL1-H", true}};
    for (const Family& c : families)
        EXPECT_EQ(GParameter::IsSameFamily(SString(c.a), SString(c.b)), c.same) << c.a << " " << c.b;
}

TEST(GParameterTest, DescriptorAndCopy)
{
    Fixture f;
    GParameter* p = f.Log(1024, 4.0f, 1.0);
    p->SetStain(SString("CD4 \t"));
    SString d;
    p->GetDescriptor(d);
    EXPECT_STREQ(static_cast<const char*>(d), "FL1-A: CD4");
    p->CreateDataArray(-1);

    Fixture other(500);
    GParameter copy(p, other.sample.get());
    EXPECT_FALSE(copy.IsLoaded());
    EXPECT_EQ(copy.GetNumEvents(), 1000);   // the description, not the new sample's rows
    EXPECT_EQ(copy.GetDecades(), 4.0f);
    EXPECT_EQ(copy.GetSample(), other.sample.get());
}

TEST(GParameterTest, AxisLabelFollowsThePreferencesThatHideNameAndStain)
{
    InstallServiceDoubles();
    Fixture f;
    GParameter* stained = f.Log(1024, 4.0f, 1.0, "FL1-A");
    stained->SetStain(SString("CD4"));
    GParameter* bare = f.Linear(1024, 1.0f, "FSC-A");
    struct Case {
        bool hideName, hideStain;
        const char* stained;
        const char* bare;
    } cases[] = {
        {false, false, "FL1-A: CD4", "FSC-A"},
        {true, false, "CD4", "FSC-A"},   // a name without a stain stays
        {false, true, "FL1-A", "FSC-A"},
        {true, true, "FL1-A", "FSC-A"},   // nothing would be left
    };
    GenericPreferences* prefs = f.workspace->WorkspacePreferences();
    ASSERT_NE(prefs, nullptr);
    GenericPreferences explicitPrefs;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.hideName) + std::to_string(c.hideStain));
        prefs->SetPreferenceSource(Gr_AxesHideParameterName)->Gr_AxesHideParameterName = c.hideName;
        prefs->SetPreferenceSource(Gr_AxesHideParameterStain)->Gr_AxesHideParameterStain = c.hideStain;
        SString label;
        // No preferences given: the sample's workspace decides.
        stained->GetAxisLabel(label, nullptr);
        EXPECT_STREQ(static_cast<const char*>(label), c.stained);
        bare->GetAxisLabel(label, nullptr);
        EXPECT_STREQ(static_cast<const char*>(label), c.bare);
        std::unique_ptr<SString> made(stained->GetAxisLabel(nullptr));
        EXPECT_STREQ(static_cast<const char*>(*made), c.stained);
        // Preferences given are used instead; these hide nothing.
        stained->GetAxisLabel(label, &explicitPrefs);
        EXPECT_STREQ(static_cast<const char*>(label), "FL1-A: CD4");
    }
}

TEST(GParameterTest, ParameterInfoReportsTheTopValueWithTheFileGain)
{
    Fixture f;
    GParameter* p = f.Linear(1024, 2.0f);
    p->SetStain(SString("CD8"));
    p->SetFileGain(4.0f);
    ParameterInfo info;
    p->GetParmInfo(info);
    EXPECT_EQ(info.range, 1024);
    EXPECT_EQ(info.gain, 2.0f);
    EXPECT_EQ(info.topValue, 256.0f);
    EXPECT_EQ(p->GetGain(), 2.0f);   // restored
    EXPECT_EQ(SString(info.name).IsEqual(SString("FSC-A")), true);
    EXPECT_TRUE(info.stain.IsEqual(SString("CD8")));
}

TEST(GParameterTest, TakeOverMovesTheDataAndScaleTextsSetTheScale)
{
    Fixture f(10);
    GParameter* reader = f.Log(1024, 4.0f, 1.0, "FL5-A");
    reader->CreateDataArray(-1);
    reader->SetShort(3, 321);
    GParameter target(static_cast<FSample*>(nullptr));
    target.TakeOver(reader);
    EXPECT_FALSE(reader->IsLoaded());
    ASSERT_TRUE(target.IsLoaded());
    EXPECT_EQ(target.GetShort(3), 321);
    EXPECT_EQ(target.GetNumEvents(), 10);
    EXPECT_TRUE(target.Name().IsEqual(SString("FL5-A")));

    GParameter* lin = f.Linear(1024, 1.0f, "FSC-H");
    lin->SetScaleHi(SString("256"));
    EXPECT_EQ(lin->GetGain(), 4.0f);
    EXPECT_NEAR(lin->ChannelToScale(1024, false, true), 256.0, 1e-9);
    GParameter* log = f.Log(1024, 4.0f, 1.0, "FL6-A");
    log->SetScaleLo(SString("10"));
    log->SetScaleHi(SString("1e5"));
    EXPECT_NEAR(log->GetDecades(), 4.0f, 1e-6);
    EXPECT_NEAR(log->ChannelToScaleF(1024.0f), 1e5, 1e-2);
}

TEST(GParameterTest, FCSKeywordsOfAWrittenParameter)
{
    Fixture f;
    FFCSHeader header;
    header.SetKeywordValue(SString("P1DISPLAY"), SString("LOG"));
    header.SetKeywordValue(SString("P10DISPLAY"), SString("LIN"));
    header.SetKeywordValue(SString("P1+X"), SString("no"));
    header.SetKeywordValue(SString("P1NOTE"), SString("a\\b"));
    f.sample->SetFCSHeader(&header);
    GParameter* p = f.Log(1024, 4.0f, 1.0, "FL\\1");
    SString text;
    p->CreateFCSInfo('\\', 3, text, false, 16, false, f.sample.get());
    EXPECT_STREQ(static_cast<const char*>(text),
                 "$P3N\\FL\\\\1\\$P3B\\16\\$P3R\\1024\\$P3G\\1\\$P3E\\4, 1\\"
                 "P3DISPLAY\\LOG\\P3NOTE\\a\\\\b\\");
    f.sample->SetFCSHeader(nullptr);

    GParameter* lin = f.Linear(1024, 2.0f, "Time");
    text.Clear();
    lin->CreateFCSInfo('\\', 1, text, false, 32, true, nullptr);
    // Real output: time as its ticks (range 1024; $TIMESTEP, not the gain,
    // makes them seconds), and the display written. No stain, no $PnS.
    EXPECT_STREQ(static_cast<const char*>(text),
                 "$P1N\\Time\\$P1B\\32\\$P1R\\1024\\$P1G\\1\\$P1E\\0, 0\\"
                 "$P1D\\Linear,0,512\\");
}

TEST(GParameterTest, WideValuesShiftIntoChannels)
{
    Fixture f;
    GParameter* p = f.Linear(1024, 1.0f);
    UInt16 ch = 0;
    p->Convert32BitValue(262143.0, ch);   // no shift yet: the low 16 bits
    EXPECT_EQ(ch, 0xFFFF);
    p->Convert32BitValue(-5.0, ch);
    EXPECT_EQ(ch, 0);
    p->Convert32BitValue(1e12, ch);   // clamped to the 32-bit top first
    EXPECT_EQ(ch, 0xFFFF);
}

// A wide (32-bit) parameter added to the sample.
GParameter* AddWide(Fixture& f, const char* name, const char* range)
{
    ParameterInfo info;
    info.bits = 32;
    info.range = static_cast<SInt32>(std::stod(range));
    info.gain = 1.0f;
    SString(name).CopyTo(info.name);
    GParameter* p = new GParameter(info, f.sample.get());
    f.sample->AddParameter(p, false);
    return p;
}

// A wide (32-bit) parameter described by the sample's keywords.
GParameter* Wide(Fixture& f, FFCSHeader& header, const char* name, const char* range)
{
    header.SetKeywordValue(SString("$P1R"), SString(range));
    f.sample->SetFCSHeader(&header);
    return AddWide(f, name, range);
}

TEST(GParameterTest, WideLinearDataAreShiftedIntoDefaultChannels)
{
    struct Case {
        const char* name;
        const char* range;
        UInt32 finalRange;
        SInt16 shift;
    } cases[] = {
        {"FSC-A", "262144", 4096, 6},   // 2^18
        {"FSC-A", "300000", 4096, 7},   // rounded up to 2^19
        {"Time", "262144", 32768, 3},   // time keeps 15 bits
    };
    for (const Case& c : cases) {
        Fixture f;
        FFCSHeader header;
        GParameter* p = Wide(f, header, c.name, c.range);
        p->ReconfigureAttributes(false, true, 0);
        EXPECT_FALSE(p->IsLog()) << c.range;
        EXPECT_EQ(p->GetDataRange(false), c.finalRange) << c.range;
        EXPECT_EQ(p->Get32BitShift(), c.shift) << c.range;
        EXPECT_FLOAT_EQ(p->GetGain(), 1.0f / static_cast<float>(1 << c.shift)) << c.range;
        EXPECT_EQ(p->GetFileGain(), 1.0f);   // kept for writing
        UInt16 ch = 0;
        p->Convert32BitValue(static_cast<double>(100u << c.shift), ch);
        EXPECT_EQ(ch, 100);
        f.sample->SetFCSHeader(nullptr);
    }
}

// Without a display keyword, the kind of name decides whether wide data go
// to a log scale: forward and side scatter by their own preferences, a
// narrow side-scatter width as fluorescence, time and the other kinds only
// when every non-scatter parameter does.
TEST(GParameterTest, WideDataGoToALogScaleByTheKindOfTheirName)
{
    enum : UInt32 { kFS = 1, kSS = 2, kFl = 4, kAll = 8 };
    struct Case {
        const char* name;
        UInt32 range;
        UInt32 flags;
        bool log;
    } cases[] = {
        {"fsc-h", 262144, kFS, true},        {"FSC-H", 262144, kSS | kFl, false},
        {"Forward Scatter", 262144, kFS, true}, {"SSC-A", 262144, kSS, true},
        {"ssc-a", 262144, kFS | kFl, false}, {"SSC-W", 1024, kFl, true},
        {"SSC-W", 262144, kFl, false},       {"SSC-W", 262144, kSS, true},
        {"FL1-A", 262144, kFl, true},        {"FL1-A", 262144, kFS | kSS, false},
        {"Time", 262144, kFl, false},        {"Time", 262144, kAll, true},
        {"PCA-1", 262144, kFl, false},       {"tsne 2", 262144, kAll, true},
    };
    for (const Case& c : cases) {
        FWorkspace ws;
        GenericPreferences* prefs = ws.WorkspacePreferences();
        prefs->SetPreferenceSource(DT_32BitConvertFSToLog)->DT_32BitConvertFSToLog = (c.flags & kFS) != 0;
        prefs->SetPreferenceSource(DT_32BitConvertSSToLog)->DT_32BitConvertSSToLog = (c.flags & kSS) != 0;
        prefs->SetPreferenceSource(DT_32BitConvertFlToLog)->DT_32BitConvertFlToLog = (c.flags & kFl) != 0;
        prefs->SetPreferenceSource(DT_32BitConvertAllNonScToLog)->DT_32BitConvertAllNonScToLog = (c.flags & kAll) != 0;
        FSample sample(&ws);
        ParameterInfo info;
        info.bits = 32;
        info.range = static_cast<SInt32>(c.range);
        info.gain = 1.0f;
        SString(c.name).CopyTo(info.name);
        GParameter* p = new GParameter(info, &sample);
        sample.AddParameter(p, false);
        EXPECT_EQ(p->ConvertFCSToLog(false), c.log) << c.name << " " << c.range << " " << c.flags;
    }
}

TEST(GParameterTest, WideDataOnALogScaleByTheFileDisplayKeyword)
{
    Fixture f;
    FFCSHeader header;
    header.SetKeywordValue(SString("$P1DISPLAY"), SString("log"));
    GParameter* p = Wide(f, header, "FL1-A", "262144");
    p->ReconfigureAttributes(false, true, 0);
    EXPECT_EQ(p->GetLogConversion(), 1);
    EXPECT_EQ(p->GetPulseKind(), 1);
    EXPECT_TRUE(p->IsLog());
    EXPECT_EQ(p->GetDataRange(false), 4096u);
    EXPECT_EQ(p->GetDecades(), 5.0f);    // area decades
    EXPECT_EQ(p->GetLogOffset(), 3.0);   // first channel
    EXPECT_TRUE(p->HasPCETable());
    UInt16 ch = 1;
    p->Convert32BitValue(3.0, ch);
    EXPECT_EQ(ch, 0);
    p->Convert32BitValue(3.0e5, ch);
    EXPECT_EQ(ch, 4095);
    p->Convert32BitValue(3.0e9, ch);   // far above the scale: pinned
    EXPECT_EQ(ch, 4095);
    f.sample->SetFCSHeader(nullptr);
}

// Wide data on a log scale take the workspace's default biexponential
// transform when the custom-transform flag is set: area parameters only,
// unless every parameter is to be transformed.
TEST(GParameterTest, WideDataTakeTheDefaultBiexponentialTransform)
{
    struct Case {
        const char* name;
        bool custom;
        bool table;
    } cases[] = {
        {"FSC-A", true, true},
        {"FSC-H", true, false},    // not an area parameter
        {"FSC-A", false, false},   // plain log scale
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.custom ? " custom" : " plain"));
        Fixture f;
        auto* header = new FFCSHeader;   // the sample's own
        header->SetKeywordValue(SString("$P1DISPLAY"), SString("log"));
        GParameter* p = Wide(f, *header, c.name, "262144");
        p->ReconfigureAttributes(c.custom, true, 0);
        EXPECT_TRUE(p->IsLog());
        EXPECT_EQ(p->GetDataRange(false), 4096u);
        const SInt32 index =
            f.workspace->GetCalibrationTableIndex(SString("InputParameterTransform_Gain1_Offset1262144"));
        if (!c.table) {
            EXPECT_EQ(p->GetCalibrationTable(), 0);
            EXPECT_FALSE(p->HasCustomLookup());
            EXPECT_LE(index, 0);
            continue;
        }
        ASSERT_GT(index, 0);
        EXPECT_EQ(p->GetCalibrationTable(), index);
        EXPECT_TRUE(p->HasCustomLookup());
        // The table's top channel lies just below the file's range (the
        // biexponential is shifted to pass through zero); values at and
        // below zero have channels of their own.
        const double topValue = p->ChannelToScale(4096, false, false);
        EXPECT_NEAR(topValue, 262144.0, 1000.0);
        UInt16 zero = 0, negative = 0, top = 0;
        p->Convert32BitValue(0.0, zero);
        p->Convert32BitValue(-100.0, negative);
        p->Convert32BitValue(262144.0, top);
        EXPECT_GT(zero, 0);
        EXPECT_LT(negative, zero);
        EXPECT_GE(top, 4095);
        // Measured parameters on the standard transform are no custom
        // transformation of the sample.
        EXPECT_FALSE(f.sample->HasCustomTransformation());

        // A second parameter of the same range shares the table, and a
        // reconfiguration with a plain log table already built still ends on
        // the custom table.
        header->SetKeywordValue(SString("$P2R"), SString("262144"));
        header->SetKeywordValue(SString("$P2DISPLAY"), SString("log"));
        GParameter* q = AddWide(f, c.name, "262144");
        q->SetAxisValues(1, 1.0, 4.0f, 2048);
        q->CreatePCETable(nullptr, 1);
        ASSERT_TRUE(q->HasPCETable());
        q->ReconfigureAttributes(true, true, 0);
        EXPECT_EQ(q->GetCalibrationTable(), index);
        EXPECT_DOUBLE_EQ(q->ChannelToScale(4096, false, false), topValue);

        // Taking over the read parameter keeps the table its channels were
        // made through.
        GParameter taker(f.sample.get());
        taker.TakeOver(p);
        EXPECT_EQ(taker.GetCalibrationTable(), index);
        EXPECT_DOUBLE_EQ(taker.ChannelToScale(4096, false, false), topValue);
        EXPECT_DOUBLE_EQ(taker.ChannelToScale(zero, false, false), p->ChannelToScale(zero, false, false));
    }
}

// A real parameter's $PnR is the range its real file stated, from which a
// reader builds the same scale again; without one, its top scale value as an
// integer, kept within what a 32-bit range holds. Its display goes with it.
TEST(GParameterTest, RealOutputRangeIsTheStatedRangeElseTheTopScaleValue)
{
    Fixture f;
    auto* header = new FFCSHeader;   // the sample's own
    header->SetKeywordValue(SString("$DATATYPE"), SString("F"));
    header->SetKeywordValue(SString("$P1DISPLAY"), SString("log"));
    GParameter* wide = Wide(f, *header, "FSC-A", "262144");
    wide->ReconfigureAttributes(true, true, 0);
    struct Case {
        GParameter* p;
        const char* range;
        const char* display;
    } cases[] = {
        {wide, "262144", "$P1D\\Logarithmic,"},   // as stated, not the table's top 261589
        {f.Log(4096, 4.5f, 1.0), "31622", "$P1D\\Logarithmic,4.5,1\\"},
        {f.Log(4096, 12.0f, 1.0), "2147483647", "$P1D\\Logarithmic,12,1\\"},   // 10^12 would overflow
        // 1024 channels of 4 units, which the range alone would not give back
        {f.Linear(1024, 0.25f), "4096", "P1DISPLAY\\MANUAL_LINEAR=(0,4096,1024)\\"},
    };
    for (const Case& c : cases) {
        SString text;
        c.p->CreateFCSInfo('\\', 1, text, false, 32, true, nullptr);
        const std::string t(text.Data(), size_t(text.Length()));
        const std::string want = std::string("$P1R\\") + c.range + "\\";
        EXPECT_NE(t.find(want), std::string::npos) << t;
        EXPECT_NE(t.find(c.display), std::string::npos) << t;
    }
}

TEST(GParameterTest, SparseTSNEValuesRoundTripThroughTheBlob)
{
    Fixture f(1000);
    GParameter* p = f.Linear(256, 1.0f, "tSNE1");
    p->CreateDataArray(-1);
    for (SInt32 i = 0; i < 1000; ++i) p->SetByte(i, 0);
    p->SetByte(3, 7);
    p->SetByte(500, 255);
    p->SetByte(999, 1);
    p->SNEDataToBlob(1);   // grows past the capacity given
    ASSERT_EQ(GetHandleSize(p->GetBlobHandle()), static_cast<Size>(3 * sizeof(SNEDataValue)));
    p->Purge();
    p->BlobToSNEData();
    ASSERT_TRUE(p->IsLoaded());
    for (SInt32 i = 0; i < 1000; ++i)
        EXPECT_EQ(p->GetByte(i), i == 3 ? 7 : i == 500 ? 255 : i == 999 ? 1 : 0) << i;

    // A stored blob naming events that do not exist writes nothing there.
    Handle bad = SMemoryManager::MyNewHandle(2 * sizeof(SNEDataValue));
    SNEDataValue values[2] = {{-5, 9}, {1000, 9}};
    std::memcpy(*bad, values, sizeof(values));
    p->SetBlobHandle(bad);
    p->BlobToSNEData();
    for (SInt32 i = 0; i < 1000; ++i) ASSERT_EQ(p->GetByte(i), 0);
}

}  // namespace
