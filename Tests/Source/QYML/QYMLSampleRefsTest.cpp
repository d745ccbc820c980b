// Gathering and rewriting the sample identities that the commands of a
// broken text name; plain text is copied as it is.
#include "Platform/Framework/LArray.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Analysis/QYML/QYML.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/SampleIDT.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The parts go in the order in which the text form prints them, so Id(0, 7, 11) reads back as
// "0.7.11".
SampleIDT Id(UInt32 reserved, UInt32 batch, UInt32 sample)
{
    SampleIDT id;
    id.reservedID = reserved;
    id.batchID = batch;
    id.sampleID = sample;
    return id;
}

std::string IdText(const SampleIDT& id)
{
    SString s;
    return Str(id.ConvertToString(s));
}

class QYMLSampleRefsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallServiceDoubles();
        sample.SetSampleID(0, 1, 4);
    }
    // A translator holding text broken, every piece given pieceSample.
    void Break(QYML& translator, const char* text, FSample* pieceSample)
    {
        // The sample is set before the break because the break makes the pieces that are to carry
        // it.
        translator.SetUniversalSample(pieceSample);
        char* broken = nullptr;
        LArray* pieces = nullptr;
        // Both outputs are dropped here, since the calls under test work from the pieces the
        // translator itself holds. The length leaves out the terminating zero.
        translator.BreakText(text, SInt32(std::string(text).size()), broken, pieces);
    }

    // Declared before the sample, which takes its address on construction; members are destroyed
    // in reverse, so the workspace also outlives the sample.
    FWorkspace workspace;
    FSample sample{&workspace};
};

TEST_F(QYMLSampleRefsTest, ReferencedSamplesAreGatheredOncePerSampleID)
{
    QYML translator;
    // Each command shows one rule: 0.2.9 is named twice but gathered once, the star of *1.5.6 is
    // dropped, the unreadable batch in 0.x.8 counts as 0, and abc or a missing identity adds
    // nothing. 0.4.12 stands in plain text and is not looked at.
    Break(translator,
          "<Keyword 0.2.9:$FIL> <Statistic *0.2.9/Live:Count> <Property /Live:GateName> "
          "<Keyword *1.5.6:$X> <Keyword 0.x.8:$X> <Keyword abc:$X> <Statistic 0.3.11/A:Count> plain 0.4.12",
          &sample);
    SampleIDTArray ids;
    // Matching goes by sample ID alone: 0.3.11 differs from this entry in its batch, yet it is not
    // added and the entry stays as it is.
    ids.InsertItem(0, Id(0, 7, 11));  // already known by its sample ID 11
    translator.AddReferencedSamples(ids);
    std::vector<std::string> got;
    for (SInt32 i = 0; i < ids.GetCount(); ++i) got.push_back(IdText(ids[i]));
    EXPECT_EQ(got, (std::vector<std::string>{"0.7.11", "0.2.9", "1.5.6", "0.0.8"}));
}

TEST_F(QYMLSampleRefsTest, ReplacingTheSampleNamesThePiecesSampleExceptInBatchCommands)
{
    // Commands are written out anew rather than patched, so the short <k 0.3.3:$FIL> comes back as
    // <Keyword 0.1.4:$FIL>. A starred command keeps its own identity, a piece without a sample
    // gets 0.0.0, and stray or unclosed brackets pass through unchanged.
    struct Case {
        const char* text;
        bool withSample;
        const char* result;
    } cases[] = {
        {"<Statistic /Live:Count>", true, "<Statistic 0.1.4/Live:Count>"},
        {"<Statistic *0.2.9/Live:Count>", true, "<Statistic *0.2.9/Live:Count>"},
        {"<Keyword $FIL>", true, "<Keyword 0.1.4:$FIL>"},
        {"<k 0.3.3:$FIL>", true, "<Keyword 0.1.4:$FIL>"},
        {"<Property Live/CD4:GateName>", true, "<Property 0.1.4/Live/CD4:GateName>"},
        {"<Statistic /a::b:Median:FL1-H>", true, "<Statistic 0.1.4/a::b:Median:FL1-H>"},
        {"<Statistic /A:B>>C:Median>", true, "<Statistic 0.1.4/A:B>>C:Median>"},
        {"a > b >> <Keyword $X> <c", true, "a > b >> <Keyword 0.1.4:$X> <c"},
        {"<Statistic /Live:Count>", false, "<Statistic 0.0.0/Live:Count>"},
        {"", true, ""},
    };
    for (const Case& c : cases) {
        QYML translator;
        Break(translator, c.text, c.withSample ? &sample : nullptr);
        // The old content makes the empty text a real case: the output has to be cleared, not just
        // left alone.
        SString out("old");
        translator.ReplaceSample(out, c.text);
        EXPECT_EQ(Str(out), c.result) << c.text;
    }
}

TEST_F(QYMLSampleRefsTest, RemappingReplacesIdentitiesFoundBySampleIDAndKeepsTheBatchMark)
{
    // The two arrays run in parallel: the entry at one index of oldIDs is replaced by the entry at
    // the same index of newIDs.
    SampleIDTArray oldIDs, newIDs;
    oldIDs.InsertItem(0, Id(0, 0, 7));
    oldIDs.InsertItem(1, Id(0, 0, 8));
    newIDs.InsertItem(0, Id(0, 3, 12));
    newIDs.InsertItem(1, Id(0, 4, 13));
    // *0.5.8 finds 0.0.8 despite its other batch and becomes *0.4.13, while 0.0.9 is in no entry
    // and stays. A command without an identity is written as 0.0.0, even though its piece has the
    // sample 0.1.4.
    struct Case {
        const char* text;
        const char* result;
    } cases[] = {
        {"<Keyword 0.0.7:$FIL>", "<Keyword 0.3.12:$FIL>"},
        {"<Keyword $FIL>", "<Keyword 0.0.0:$FIL>"},
        {"<Statistic *0.5.8/Live:Count>", "<Statistic *0.4.13/Live:Count>"},
        {"<Property 0.0.9/Live:GateName>", "<Property 0.0.9/Live:GateName>"},
        {"x <Keyword 0.0.7:$A> y <Keyword 0.0.8:$B>", "x <Keyword 0.3.12:$A> y <Keyword 0.4.13:$B>"},
    };
    for (const Case& c : cases) {
        QYML translator;
        Break(translator, c.text, &sample);
        SString out;
        translator.RemapSampleIDs(oldIDs, newIDs, out, c.text);
        EXPECT_EQ(Str(out), c.result) << c.text;
    }
}

TEST_F(QYMLSampleRefsTest, RecordingTheBatchPutsTheGroupPositionIntoTheBatchNumber)
{
    FGroup group;  // members by identity, in the order they joined
    // Positions count from one, so the sample IDs 3, 5 and 7 stand for the batch numbers 1, 2 and
    // 3.
    for (UInt32 id : {3u, 5u, 7u}) group.AddSample(Id(0, 0, id));
    // The last case shows that one command without a place makes the answer false, although 0.0.5
    // before it was found and written as 0.2.5.
    struct Case {
        const char* text;
        bool placed;
        const char* result;
    } cases[] = {
        {"<Keyword *0.0.7:$FIL>", true, "<Keyword *0.3.7:$FIL>"},
        {"<Statistic 0.9.3/Live:Count>", true, "<Statistic 0.1.3/Live:Count>"},
        {"<Keyword *0.4.8:$FIL>", false, "<Keyword *0.0.8:$FIL>"},   // no member: batch 0
        {"a <Property 0.0.5/A:GateName> <Keyword $F>", false, "a <Property 0.2.5/A:GateName> <Keyword 0.0.0:$F>"},
    };
    for (const Case& c : cases) {
        QYML translator;
        Break(translator, c.text, &sample);
        SString out;
        // This call fills out, so it has to come before the comparison of the text; a false answer
        // still leaves a full text to compare.
        EXPECT_EQ(translator.RecordBatchSampleID(&group, out, c.text), c.placed) << c.text;
        EXPECT_EQ(Str(out), c.result) << c.text;
    }
}

}  // namespace
