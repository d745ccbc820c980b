// The coefficient specification of PCA and LDA parameters: its text form,
// the scale of a flat projection, and the values recomputed from it over a
// sample's events, with damaged specifications leaving 0 everywhere and
// telling the person once per sample.
#include "Source/UI/PCALDA/PCADialog.h"

#include "Source/Data/Platforms/DerivedParameters/DerivedParameterManager.h"
#include "Source/Data/Parameters/DerivedParameterRecords.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// With 3000 events, FL1 at (i * 7) % 1024 reaches all of its 1024 channels, because 7 and 1024
// share no factor, and FL2 repeats after 1000 events and stays between 24 and 1023.
constexpr SInt32 kPSEvents = 3000;

std::string PSText(const SString& s) { return std::string(s.Data(), size_t(s.Length())); }

SStringArray PSNames(std::initializer_list<const char*> names)
{
    SStringArray out;
    // Indexing with NextNewElement appends an element and yields the slot the name is assigned to,
    // so the names keep the order of the list.
    for (const char* n : names) *out[SStringArray::NextNewElement] = SString(n);
    return out;
}

// A sample of its own with three measured parameters: FL1 and FL2 over 1024
// channels (read at 4096 resolution four times larger) and FL3 over 4096.
class PCASpecSampleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The doubles go in before the sample is built, and the tests below count the notices that
        // TheNotificationDouble() collects.
        InstallServiceDoubles();
        sample = std::make_unique<FSample>();
        sample->SetNRows(kPSEvents);
        fl1 = Filled("FL1", 1024, [](SInt32 i) { return (i * 7) % 1024; });
        fl2 = Filled("FL2", 1024, [](SInt32 i) { return 1023 - (i * 3) % 1000; });
        fl3 = Filled("FL3", 4096, [](SInt32 i) { return (i * 13) % 4096; });
    }
    void TearDown() override { sample.reset(); }

    // Builds one 16-bit parameter and fills it event by event from the channel function. The
    // parameter is added to the sample before its data array is created, and the fixture keeps
    // only the plain pointer and never deletes it. Channel functions must stay below the given
    // range; the largest value here, 4095, fits easily in the UInt16 cast.
    GParameter* Filled(const char* name, UInt32 range, SInt32 (*channel)(SInt32))
    {
        auto* p = new GParameter(SString(name), SString(), sample.get());
        p->SetDataLength(16);
        p->SetDataRange(range);
        sample->AddParameter(p, true);
        p->SetNumEvents(kPSEvents);
        p->CreateDataArray(kPSEvents);
        for (SInt32 i = 0; i < kPSEvents; ++i) p->SetShort(i, UInt16(channel(i)));
        return p;
    }
    // A PCA parameter of the sample made from the text; its values computed.
    GParameter* AddSpec(const char* name, const std::string& spec)
    {
        // Goes the way of a derived parameter record: the text becomes a record, the manager adds
        // the parameter from it, and the record is disposed of at once, so the lookup by name must
        // not depend on it. A failed add is only an EXPECT, since a fatal assertion cannot be used
        // in a function that returns a value; callers therefore check the returned pointer
        // themselves.
        DerivedParameterManager dp(*sample);
        SString text(spec.c_str()), n(name), label;
        char* record = dp.CreatePCAParameterSpec(text, n, label, false, 4096, 0.0, 0.0f, 1.0f);
        EXPECT_NE(dp.AddNewDerivedParm(record), kDPNotAdded) << name;
        DisposeDPRecord(record);
        return sample->FindParmByName(SString(name), true);
    }

    std::unique_ptr<FSample> sample;
    GParameter* fl1 = nullptr;
    GParameter* fl2 = nullptr;
    GParameter* fl3 = nullptr;
};

}  // namespace

TEST(PCASpecText, WritesEveryFieldFollowedByATabAndReadsItBack)
{
    const SStringArray names = PSNames({"FSC-A", "B515-A"});
    SString text;
    // The fields are version 1, the number of pairs, offset and scale, then a name and a
    // coefficient for each pair. The coefficient must be written with enough digits to come back
    // as the same double, which the exact comparisons below rely on.
    WritePCAParameterSpec(names, {0.7071067811865476, -0.25}, -1234.5, 0.5f, text);
    EXPECT_EQ(PSText(text), "1\t2\t-1234.5\t0.5\tFSC-A\t0.7071067811865476\tB515-A\t-0.25\t");

    PCAParameterSpec spec;
    ASSERT_TRUE(ReadPCAParameterSpec(text, spec));
    EXPECT_EQ(spec.offset, -1234.5);
    EXPECT_EQ(spec.scale, 0.5f);
    ASSERT_EQ(spec.names.size(), 2u);
    EXPECT_EQ(PSText(spec.names[1]), "B515-A");
    EXPECT_EQ(spec.coefficients[0], 0.7071067811865476);
    EXPECT_EQ(PSText(spec.coefficientTexts[0]), "0.7071067811865476");
    // Without the last tab, as earlier writers left it.
    ASSERT_TRUE(ReadPCAParameterSpec(SString("1\t1\t0\t2\tFL1\t-3"), spec));
    // The same spec object held two pairs from the first read, so finding -3 at index 0 also shows
    // that a read replaces the old pairs instead of appending to them.
    EXPECT_EQ(spec.coefficients[0], -3.0);
}

// The scale is 4096 / (highest - lowest): the range -2048 to 6144 is 8192 wide and gives 0.5, and
// 10 to 11 gives 4096. A width of zero or less falls back to 1.
TEST(PCASpecText, ScaleSpreadsTheRangeOverTheChannelsAndAFlatRangeGivesOne)
{
    const struct {
        double lowest, highest;
        float scale;
    } cases[] = {
        {0, 4096, 1.0f}, {-2048, 6144, 0.5f}, {10, 11, 4096.0f}, {5, 5, 1.0f}, {-0.0, 0.0, 1.0f},
        {7, 3, 1.0f},   // never a negative scale
    };
    for (const auto& c : cases) EXPECT_EQ(PCASpecScale(c.lowest, c.highest), c.scale) << c.lowest << " " << c.highest;
}

TEST_F(PCASpecSampleTest, ChannelsAreTheClampedProjectionOfThe4096Channels)
{
    // FL1 and FL2 count four times at 4096 resolution.
    const struct {
        const char* name;
        const char* spec;
        // These columns repeat the coefficients, offset and scale of the text beside them, with 0
        // for a parameter the text does not name. Both must be changed together.
        double c1, c2, c3, offset, scale;
    } cases[] = {
        {"PCA A 1/2", "1\t2\t-100\t0.5\tFL1\t0.25\tFL3\t0.5\t", 0.25, 0, 0.5, -100, 0.5},
        {"PCA A 2/2", "1\t3\t2000\t1.25\tFL1\t1\tFL2\t-1\tFL3\t0.125\t", 1, -1, 0.125, 2000, 1.25},
        {"LDA B 1/1", "1\t1\t0\t1\tFL2\t1", 0, 1, 0, 0, 1},
    };
    for (const auto& c : cases) {
        GParameter* d = AddSpec(c.name, c.spec);
        ASSERT_NE(d, nullptr) << c.name;
        SInt32 low = 0, high = 0;
        for (SInt32 i = 0; i < kPSEvents; ++i) {
            const double v = c.c1 * fl1->Get4096(i) + c.c2 * fl2->Get4096(i) + c.c3 * fl3->Get4096(i);
            // Worked for the first case at event 1: FL1 holds 7 and reads 28, FL3 reads 13, so v =
            // 7 + 6.5 = 13.5; taking off the offset of -100 gives 113.5, and the scale of 0.5
            // gives 56.75, stored as 56. The clamp comes before the cast, so the fraction is cut
            // only from values within 0 to 4095.
            const SInt32 want = SInt32(std::clamp((v - c.offset) * float(c.scale), 0.0, 4095.0));
            ASSERT_EQ(d->GetShort(i), want) << c.name << " event " << i;
            low += want == 0;
            high += want == 4095;
        }
        // Events at either limit would agree even with wrong coefficients, so at least one event
        // must land strictly between them.
        EXPECT_LT(low + high, kPSEvents) << c.name << ": the case must not clamp everything";
    }
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
}

TEST_F(PCASpecSampleTest, ADamagedSpecificationLeavesZeroAndIsReportedOncePerSample)
{
    const struct {
        const char* why;
        const char* spec;
    } cases[] = {
        {"version 2", "2\t1\t0\t1\tFL1\t1\t"},
        {"version missing", ""},
        {"count above the pairs", "1\t3\t0\t1\tFL1\t1\tFL2\t1\t"},
        {"count below the pairs", "1\t1\t0\t1\tFL1\t1\tFL2\t1\t"},
        {"count zero", "1\t0\t0\t1\t"},
        {"count negative", "1\t-1\t0\t1\tFL1\t1\t"},
        {"count not whole", "1\t1.5\t0\t1\tFL1\t1\t"},
        {"unknown parameter", "1\t2\t0\t1\tFL1\t1\tFL9\t1\t"},
        {"empty name", "1\t1\t0\t1\t\t1\t"},
        {"coefficient not a number", "1\t1\t0\t1\tFL1\tx\t"},
        {"coefficient with trailing text", "1\t1\t0\t1\tFL1\t1x\t"},
        {"offset infinite", "1\t1\tinf\t1\tFL1\t1\t"},
        {"scale not a number", "1\t1\t0\tnan\tFL1\t1\t"},
        {"scale beyond float", "1\t1\t0\t1e300\tFL1\t1\t"},
        {"a parameter of itself", "1\t1\t0\t1\tPCA Self 1/1\t1\t"},
    };
    SInt32 k = 0;
    // The counter runs from 1, so the self-referring case must remain last in the table: only the
    // final entry gets the name its own text mentions. The others become "PCA Bad1 1/1", "PCA Bad2
    // 1/1" and so on.
    for (const auto& c : cases) {
        // The last case names the parameter it defines.
        const std::string name = ++k == SInt32(std::size(cases)) ? "PCA Self 1/1" : "PCA Bad" + std::to_string(k) + " 1/1";
        GParameter* d = AddSpec(name.c_str(), c.spec);
        // A damaged text does not stop the parameter from being added; it exists and its channels
        // read 0.
        ASSERT_NE(d, nullptr) << c.why;
        for (SInt32 i = 0; i < kPSEvents; ++i) ASSERT_EQ(d->GetShort(i), 0) << c.why << " event " << i;
        // Recomputing answers false again, and the values stay 0.
        SString text(c.spec);
        EXPECT_FALSE(PCADialog::ComputePCAParameter(d, text)) << c.why;
    }
    // Fifteen damaged texts, each computed again by the direct call, still add up to one notice,
    // and it names the first parameter that failed.
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u) << "one notice for the sample";
    EXPECT_NE(TheNotificationDouble().notices[0].message.find("PCA Bad1 1/1"), std::string::npos);

    // Another sample is told of its own.
    FSample other;
    // Built by hand because AddSpec and Filled work on the fixture's sample. FL8 is not among its
    // parameters, so this specification fails too and brings the total to two notices.
    other.SetNRows(10);
    auto* p = new GParameter(SString("FL1"), SString(), &other);
    p->SetDataLength(16);
    p->SetDataRange(1024);
    other.AddParameter(p, true);
    p->SetNumEvents(10);
    p->CreateDataArray(10);
    DerivedParameterManager dp(other);
    SString text("1\t1\t0\t1\tFL8\t1\t"), n("PCA X 1/1"), label;
    char* record = dp.CreatePCAParameterSpec(text, n, label, false, 4096, 0.0, 0.0f, 1.0f);
    dp.AddNewDerivedParm(record);
    DisposeDPRecord(record);
    ASSERT_NE(other.FindParmByName(n, true), nullptr);
    EXPECT_EQ(TheNotificationDouble().notices.size(), 2u);
}
