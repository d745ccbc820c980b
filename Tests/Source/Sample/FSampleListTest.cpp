#include "Source/Data/Sample/FSampleList.h"

#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

std::unique_ptr<FSample> MakeSample(UInt32 number, UInt32 batch = 0, const char* name = nullptr)
{
    auto s = std::make_unique<FSample>();
    s->SetSampleID(0, static_cast<SInt32>(batch), static_cast<SInt32>(number));
    if (name != nullptr) s->GetInfo().name.Assign(name);
    return s;
}

// The list's lookup invariant: every listed sample numbered below 10000 is
// found through its entry, and every entry points at a listed sample of its
// number.
void ExpectInvariant(FSampleList& list, const char* step)
{
    for (SInt32 i = 1; i <= static_cast<SInt32>(list.GetCount()); ++i) {
        FSample* s = list.Get(i);
        const UInt32 n = s->GetSampleID().sampleID;
        if (n >= kSampleListLookupLimit) continue;
        FSample* entry = list.GetLookupEntry(static_cast<SInt32>(n));
        ASSERT_NE(entry, nullptr) << step << ": no entry for " << n;
        EXPECT_EQ(entry->GetSampleID().sampleID, n) << step;
    }
    for (SInt32 n = 0; n < list.GetLookupCount(); ++n) {
        FSample* entry = list.GetLookupEntry(n);
        if (entry == nullptr) continue;
        EXPECT_GT(list.GetIndexOf(entry), 0) << step << ": entry " << n << " is not listed";
        EXPECT_EQ(entry->GetSampleID().sampleID, static_cast<UInt32>(n)) << step;
    }
}

}  // namespace

TEST(FSampleListTest, LookupInvariantHoldsThroughEveryOperation)
{
    InstallServiceDoubles();
    std::vector<std::unique_ptr<FSample>> samples;
    samples.push_back(MakeSample(3));       // 0
    samples.push_back(MakeSample(9999));    // 1: the highest number in the table
    samples.push_back(MakeSample(10000));   // 2: found by scanning
    samples.push_back(MakeSample(3));       // 3: a second sample numbered 3
    samples.push_back(MakeSample(7));       // 4

    enum Op { kAdd, kTakeOut, kRenumber };
    struct Step {
        Op op;
        int sample;
        UInt32 number;          // for kRenumber
        UInt32 probe;           // a number to look up afterwards
        int expected;           // the sample FindByID must give, -1 for null
    } steps[] = {
        {kAdd, 0, 0, 3, 0},
        {kAdd, 1, 0, 9999, 1},
        {kAdd, 2, 0, 10000, 2},
        {kAdd, 3, 0, 3, 3},            // the later sample of a number takes the entry
        {kTakeOut, 3, 0, 3, 0},        // the earlier one gets it back
        {kTakeOut, 0, 0, 3, -1},       // empty entry: null at once
        {kAdd, 4, 0, 7, 4},
        {kRenumber, 4, 12, 12, 4},     // the entry moves with the number
        {kRenumber, 4, 20000, 7, -1},
        {kRenumber, 4, 20000, 20000, 4},
        {kRenumber, 1, 5, 9999, -1},
        {kTakeOut, 2, 0, 10000, -1},
        {kTakeOut, 1, 0, 5, -1},
    };
    FSampleList list;
    int index = 0;
    for (const Step& s : steps) {
        FSample* sample = samples[static_cast<size_t>(s.sample)].get();
        switch (s.op) {
        case kAdd: list.Add(sample); break;
        case kTakeOut: list.TakeOut(sample); break;
        case kRenumber: list.Renumber(sample, SampleIDT{0, 0, s.number}); break;
        }
        const std::string name = "step " + std::to_string(index++);
        ExpectInvariant(list, name.c_str());
        FSample* want = s.expected < 0 ? nullptr : samples[static_cast<size_t>(s.expected)].get();
        EXPECT_EQ(list.FindByID(SampleIDT{0, 0, s.probe}), want) << name;
    }
    EXPECT_EQ(list.GetCount(), 1u);
}

TEST(FSampleListTest, LookupsCompareTheSampleNumberOnly)
{
    auto a = MakeSample(4, 0);
    auto big = MakeSample(12345, 0);
    FSampleList list;
    list.Add(a.get());
    list.Add(big.get());
    EXPECT_EQ(list.FindByID(SampleIDT{9, 2, 4}), a.get());
    EXPECT_EQ(list.FindByID(SampleIDT{1, 1, 12345}), big.get());
    EXPECT_EQ(list.FindByID(SampleIDT{0, 0, 12346}), nullptr);
    EXPECT_EQ(list.GetLookupEntry(12345), nullptr);
}

TEST(FSampleListTest, PositionsAndCopies)
{
    auto a = MakeSample(1, 0, "Alpha");
    auto b = MakeSample(2, 0, "beta");
    auto stranger = MakeSample(3);
    FSampleList list;
    EXPECT_EQ(list.GetFirst(), nullptr);
    EXPECT_EQ(list.Add(a.get()), 1);
    EXPECT_EQ(list.Get(1), a.get());
    EXPECT_EQ(list.Add(b.get()), 2);
    EXPECT_EQ(list.Add(a.get()), 3);   // duplicates are not refused
    EXPECT_EQ(list.GetIndexOf(b.get()), 2);
    EXPECT_EQ(list.GetIndexOf(stranger.get()), -1);
    EXPECT_EQ(list.Get(4), nullptr);
    EXPECT_EQ(list.Get(0), nullptr);

    // Taking out one of two occurrences keeps the sample findable.
    list.TakeOut(a.get());
    EXPECT_EQ(list.GetIndexOf(a.get()), 2);
    EXPECT_EQ(list.FindByID(SampleIDT{0, 0, 1}), a.get());

    // A copy has the order but no table: its searches scan.
    FSampleList copy(list);
    EXPECT_EQ(copy.GetLookupCount(), 0);
    EXPECT_EQ(copy.GetFirst(), b.get());
    EXPECT_EQ(copy.FindByID(SampleIDT{0, 0, 1}), a.get());

    TSArray<FSample*> out;
    out.InsertItem(0, stranger.get());
    list.Convert(out);
    ASSERT_EQ(out.GetCount(), 3);
    EXPECT_EQ(out[0], stranger.get());
    EXPECT_EQ(out[1], b.get());
    EXPECT_EQ(out[2], a.get());
}

TEST(FSampleListTest, FindsBySampleNameAndParameterName)
{
    auto a = MakeSample(1, 0, "Alpha");
    auto b = MakeSample(2, 0, "Beta");
    b->AddParameter(new GParameter(SString("FSC-A"), SString(), b.get()), false);
    FSampleList list;
    list.Add(a.get());
    list.Add(b.get());
    EXPECT_EQ(list.FindBySampleName(SString("BETA")), b.get());
    EXPECT_EQ(list.FindBySampleName(SString("Gamma")), nullptr);
    SString name("FSC-A"), missing("SSC-A");
    GParameter* p = list.FirstParameterOfName(name);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetSample(), b.get());
    EXPECT_EQ(list.FirstParameterOfName(missing), nullptr);
}
