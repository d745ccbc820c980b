// The sample manager: numbering, registration in groups and the outline,
// the sample view, compensation across samples, and the list of samples in
// the binary stream (framing bytes pinned) and in XML.
#include "Source/Data/Sample/FSampleMgr.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/LHandleStream.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FCalcDimMgr.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleList.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Tests/Source/Workspace/WorkspaceSampleBuilders.h"
#include "Tests/Support/AnalysisServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A stream with the graph-specification dictionary a workspace stream has.
class GSHandleStream : public LHandleStream, public SCommonStreamIO {
public:
    GSHandleStream() { SetGSCompression(&fSpecs); }

private:
    SStringArray fSpecs;
};

using ByteString = std::string;

std::string Fil(FSample* s)
{
    SString v;
    if (s->GetFCSHeader() != nullptr) s->GetFCSHeader()->GetKeywordValue(SString("$FIL"), v);
    return Str(v);
}

// What a reader makes of the element's text.
std::unique_ptr<SXMLElement> Reparsed(SXMLElement* element)
{
    SString text;
    element->StreamTo(text);
    auto parsed = std::make_unique<SXMLElement>();
    EXPECT_TRUE(parsed->StreamFrom(text)) << Str(text);
    return parsed;
}


// A sample that records what the compensation calls asked of it.
class RecordingSample : public FSample {
public:
    explicit RecordingSample(FWorkspace* w) : FSample(w) {}
    bool AddCompensationParms(SInt32 matrix, SString& text, bool ask) override
    {
        added.push_back({matrix, Str(text), ask});
        return FSample::AddCompensationParms(matrix, text, ask);
    }
    struct Call {
        SInt32 matrix;
        std::string text;
        bool ask;
    };
    std::vector<Call> added;
};

// A sample node that records the invalidations it is told of.
class MgrRecordingNode : public FSampleNode {
public:
    MgrRecordingNode(FSample* sample, FWorkspace* w) : FSampleNode(sample, SString("R"), w) {}
    void NewParmInvalidateData(bool, GParameter** parameters, SInt16 count) override
    {
        told.emplace_back(parameters, parameters + count);
    }
    std::vector<std::vector<GParameter*>> told;
};

class RecordingGroup : public FGroup {
public:
    bool AddSampleByCriteria(FSample* s) override
    {
        offered.push_back(s);
        return false;
    }
    std::vector<FSample*> offered;
};

class FSampleMgrTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallServiceDoubles();
        FCalcDimMgr::RemoveAllMatrices();
    }
    void TearDown() override { FCalcDimMgr::RemoveAllMatrices(); }

    // A sample with a header and a node (the node goes with the workspace).
    RecordingSample* NewSample(FWorkspace& w, const char* name, UInt32 number = 0, bool node = true)
    {
        auto* s = wssample::NewBareSample<RecordingSample>(w, name, {}, wssample::kBareSampleFileName);
        s->SetSampleID(0, 0, static_cast<SInt32>(number));
        if (node) new FSampleNode(s, SString(name), &w);
        return s;
    }
    static std::vector<UInt32> Numbers(FSampleMgr* m)
    {
        std::vector<UInt32> out;
        for (SInt32 i = 1; i <= m->SampleCount(); ++i) out.push_back(m->GetSample(i)->GetSampleID().sampleID);
        return out;
    }
    static std::vector<std::string> Names(FSampleMgr* m)
    {
        std::vector<std::string> out;
        for (SInt32 i = 1; i <= m->SampleCount(); ++i) out.push_back(Str(m->GetSample(i)->GetInfo().name));
        return out;
    }
};

}  // namespace

TEST_F(FSampleMgrTest, NumbersAndRegistersSamples)
{
    FWorkspace w;
    FSampleMgr* m = w.GetSampleMgr();
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->GetCounter().IsEmpty());
    FSample* a = NewSample(w, "A");
    FSample* b = NewSample(w, "B");
    FSample* c = NewSample(w, "C", 0, false);
    m->Add(a);
    m->Add(b);
    m->Add(c);
    EXPECT_EQ(Numbers(m), (std::vector<UInt32>{1, 2, 3}));

    // Live samples go into the all-samples group and the outline.
    FGroup* all = w.GetGroupMgr()->AllSamplesGroup();
    EXPECT_EQ(all->GetCount(), 2);
    EXPECT_EQ(all->GetIndexOf(b->GetSampleID()), 2);
    EXPECT_EQ(all->GetIndexOf(c->GetSampleID()), -1);
    FAnalysisNode* head = w.GetSampleWidget()->GetListHead();
    EXPECT_EQ(head->Child(0), a->GetNode());
    EXPECT_EQ(head->Child(0)->Next(0), b->GetNode());

    // A number already listed is not added again.
    FSample* twin = NewSample(w, "Twin", 2);
    m->Add(twin);
    EXPECT_EQ(m->SampleCount(), 3);
    EXPECT_EQ(m->GetSample(SampleIDT{0, 0, 2}), b);

    // The counter follows the highest number recorded.
    FSample* forty = NewSample(w, "Forty", 40);
    m->Add(forty);
    EXPECT_EQ(m->NewSampleID().sampleID, 41u);
    m->Record(SampleIDT{0, 0, 7});
    EXPECT_EQ(m->NewSampleID().sampleID, 42u);
    m->Record(SampleIDT{0, 0, 0xFFFFFFF0u});   // compared unsigned
    EXPECT_EQ(m->GetCounter().sampleID, 0xFFFFFFF0u);

    EXPECT_EQ(m->FindSampleNodeByID(SampleIDT{5, 5, 1}), a->GetNode());
    EXPECT_EQ(m->FindSampleNodeByID(SampleIDT{0, 0, 99}), nullptr);
    EXPECT_EQ(m->GetSample(0), nullptr);
    EXPECT_EQ(m->GetSample(99), nullptr);

    SampleIDTArray ids;
    ids.InsertItem(0, SampleIDT{0, 0, 77});
    m->GetList(ids);
    ASSERT_EQ(ids.GetCount(), 4);
    EXPECT_EQ(ids[3].sampleID, 40u);

    // The twin was never listed: its node and sample are the test's.
    delete twin->GetNode();
}

TEST_F(FSampleMgrTest, CountsAndFindsMoreSamplesThanSixteenBitsHold)
{
    // Past 32,767 and past what the binary stream holds.
    constexpr SInt32 kMany = kSampleMgrMaxStreamSamples + 1;
    FWorkspace w;
    FSampleMgr* m = w.GetSampleMgr();
    std::vector<FSample*> samples;
    {
        // As adding a folder of files does: the pane sizes itself once.
        TwistWidget::StDeferImageSize deferred(w.GetSampleWidget());
        for (SInt32 i = 0; i < kMany; ++i) {
            samples.push_back(NewSample(w, "S"));
            m->Add(samples.back());
        }
    }
    EXPECT_EQ(m->SampleCount(), kMany);
    FGroup* all = w.GetGroupMgr()->AllSamplesGroup();
    EXPECT_EQ(all->GetCount(), kMany);

    // Numbers past the lookup table and past 32,767, and the last one.
    for (SInt32 index : {9999, 10000, 32767, 32768, kMany - 1}) {
        FSample* s = samples[static_cast<size_t>(index)];
        const SampleIDT id = s->GetSampleID();
        EXPECT_EQ(id.sampleID, static_cast<UInt32>(index + 1));
        EXPECT_EQ(m->GetSample(id), s) << index;
        EXPECT_EQ(m->FindSampleNodeByID(id), s->GetNode()) << index;
        EXPECT_EQ(m->GetSample(index + 1), s) << index;
        EXPECT_TRUE(all->ContainsSample(id)) << index;
    }

    // A sample leaves the list and the look-ups with its node.
    FSample* gone = samples[32768];
    const SampleIDT goneID = gone->GetSampleID();
    delete gone->GetNode();
    EXPECT_EQ(m->SampleCount(), kMany - 1);
    EXPECT_EQ(m->GetSample(goneID), nullptr);
    EXPECT_EQ(m->GetSample(32769), samples[32769]);
    EXPECT_EQ(m->GetSample(samples[32769]->GetSampleID()), samples[32769]);

    // Exactly as many as a reader takes are written; one more is refused
    // before anything is written.
    SampleIDTArray none;
    GSHandleStream fits;
    fits.SetVersion(kCurrentVersion);
    m->Write(fits, false, none);
    EXPECT_EQ(StreamString(fits).substr(12, 4), Be32(kSampleMgrMaxStreamSamples));
    FSample* extra = NewSample(w, "Extra");
    m->Add(extra);
    GSHandleStream tooMany;
    tooMany.SetVersion(kCurrentVersion);
    EXPECT_THROW(m->Write(tooMany, false, none), LException);
    EXPECT_EQ(tooMany.GetLength(), 0);
}

TEST_F(FSampleMgrTest, TakeOutLeavesGroupsAndDeletingTheNodeLeavesTheList)
{
    FWorkspace w;
    FSampleMgr* m = w.GetSampleMgr();
    FSample* a = NewSample(w, "A");
    FSample* b = NewSample(w, "B");
    m->Add(a);
    m->Add(b);
    auto* extra = new FGroup;
    w.GetGroupMgr()->AddGroup(extra);
    w.GetGroupMgr()->AddSampleToGroup(a->GetSampleID(), 1);

    UInt32 flags = kGroupDeleteCancelled;   // cancelled: no group is visited
    m->TakeOut(a, flags);
    EXPECT_EQ(extra->GetCount(), 1);
    // Leaving All Samples deletes the sample: the person confirms once.
    flags = 0;
    TheAnalysisNodeQuestionsDouble().Reset();
    TheAnalysisNodeQuestionsDouble().confirms.Push(true);
    m->TakeOut(a, flags);
    EXPECT_EQ(TheAnalysisNodeQuestionsDouble().confirmed.size(), 1u);
    EXPECT_EQ(extra->GetCount(), 0);
    EXPECT_EQ(w.GetGroupMgr()->AllSamplesGroup()->GetIndexOf(a->GetSampleID()), -1);
    EXPECT_EQ(m->SampleCount(), 2);   // still listed
    EXPECT_TRUE(a->GetNode()->WasDeleted());

    delete b->GetNode();   // the node tells the manager; the sample goes with it
    EXPECT_EQ(Names(m), (std::vector<std::string>{"A"}));
    EXPECT_EQ(m->GetSample(SampleIDT{0, 0, 2}), nullptr);
    // Neither row is shown any more: a is marked deleted, b is gone.
    EXPECT_EQ(w.GetSampleWidget()->GetListHead()->Child(0), nullptr);
}

TEST_F(FSampleMgrTest, SampleViewAndGroupCriteria)
{
    FWorkspace w;
    FSampleMgr* m = w.GetSampleMgr();
    FSample* a = NewSample(w, "A");
    FSample* b = NewSample(w, "B");
    FSample* c = NewSample(w, "C");
    for (FSample* s : {a, b, c}) m->Add(s);
    c->GetNode()->SetDeleted(true);

    m->PutAllInSampleView(false);
    for (FSample* s : {a, b, c}) EXPECT_FALSE(s->GetNode()->IsVisible());
    m->PutAllInSampleView(true);
    EXPECT_TRUE(a->GetNode()->IsVisible());
    EXPECT_FALSE(c->GetNode()->IsVisible());   // deleted nodes stay as they are

    // Only b shown; a foreign sample ends the pass.
    FWorkspace other;
    FSample* stranger = NewSample(other, "S", 50);
    other.GetSampleMgr()->Add(stranger);   // freed with its own workspace
    FSampleList shown;
    shown.Add(b);
    shown.Add(stranger);
    shown.Add(a);
    m->PutInSampleView(&shown, true);
    EXPECT_FALSE(a->GetNode()->IsVisible());
    EXPECT_TRUE(b->GetNode()->IsVisible());

    a->GetNode()->SetSelected(true);
    b->GetNode()->SetSelected(true);
    m->UnselectInvisibleSamples();
    EXPECT_FALSE(a->GetNode()->IsSelected());
    EXPECT_TRUE(b->GetNode()->IsSelected());

    RecordingGroup group;
    m->NewGroupCriteria(&group);
    EXPECT_EQ(group.offered, (std::vector<FSample*>{a, b}));
}

TEST_F(FSampleMgrTest, RecompensationFollowsMatrixNumbersAndHashes)
{
    FWorkspace w;
    FSampleMgr* m = w.GetSampleMgr();
    RecordingSample* same = NewSample(w, "Same");
    RecordingSample* other = NewSample(w, "Other");
    RecordingSample* workspaceMatrix = NewSample(w, "Workspace");
    for (FSample* s : {same, other, workspaceMatrix}) m->Add(s);
    same->GetFCSHeader()->SetKeywordValue(SString("$SPILLOVER"), SString("2,FL1,FL2,1,0.1,0.2,1"));
    other->GetFCSHeader()->SetKeywordValue(SString("$SPILLOVER"), SString("2,FL1,FL2,1,0.3,0.2,1"));
    same->SetCompensatorID(-1);
    other->SetCompensatorID(-1);
    UInt32 hash = 0;
    ASSERT_TRUE(same->GetMatrixHashValue(hash));

    EXPECT_FALSE(m->ForceRecompensation(-1, hash, false));
    ASSERT_EQ(same->added.size(), 1u);
    EXPECT_EQ(same->added[0].matrix, -1);
    EXPECT_EQ(same->added[0].text, "Acquisition-defined\r<\t>\rFL1\tFL2\r1\t0.1\r0.2\t1\r");
    EXPECT_TRUE(other->added.empty());   // its own matrix differs
    EXPECT_TRUE(workspaceMatrix->added.empty());

    // Analyses below a recompensated sample must be recomputed.
    auto* population = new FAnalysisNode;
    same->GetNode()->InsertChild(population, false);
    EXPECT_TRUE(m->ForceRecompensation(-1, 0, false));
    EXPECT_EQ(other->added.size(), 1u);   // no hash: every keyword matrix

    // A workspace matrix replaces keyword matrices of the given hash.
    const SInt32 number = FCalcDimMgr::ManagerFor(nullptr)->AddIfNotPresent(SString("Matrix one"));
    m->ReassignMatrix(number, hash, false);
    ASSERT_EQ(same->added.size(), 3u);
    EXPECT_EQ(same->added[2].matrix, number);
    EXPECT_EQ(same->added[2].text, "Matrix one");
    EXPECT_FALSE(same->added[2].ask);
    EXPECT_EQ(other->added.size(), 1u);
    // An unknown matrix changes nothing.
    m->ReassignMatrix(number + 1, hash, false);
    EXPECT_EQ(same->added.size(), 3u);

    // Preparing: a matrix without text removes the compensation.
    workspaceMatrix->SetCompensatorID(number + 5);
    m->PrepAllComps();
    EXPECT_EQ(workspaceMatrix->GetCompensatorID(), 0);
    EXPECT_TRUE(workspaceMatrix->added.empty());
}

TEST_F(FSampleMgrTest, CalibrationTableChangesReachTheParametersThatUseIt)
{
    FWorkspace w;
    FSampleMgr* m = w.GetSampleMgr();
    RecordingSample* s = NewSample(w, "S", 0, false);
    auto* node = new MgrRecordingNode(s, &w);
    RecordingSample* deleted = NewSample(w, "D", 0, false);
    auto* deletedNode = new MgrRecordingNode(deleted, &w);
    deletedNode->SetDeleted(true);
    std::vector<GParameter*> parms;
    for (FSample* owner : {static_cast<FSample*>(s), static_cast<FSample*>(deleted)}) {
        for (int i = 0; i < 3; ++i) {
            auto* p = new GParameter(SString(("P" + std::to_string(i)).c_str()), SString(), owner);
            owner->AddParameter(p, false);
            if (owner == s) parms.push_back(p);
        }
        owner->GetParm(1, false)->SetCalibrationTable(2, 0.0f, 4.0f);
        owner->GetParm(2, false)->SetCalibrationTable(2, 0.0f, 4.0f);
    }
    m->Add(s);
    m->Add(deleted);
    m->CalibrationTableChanged(5);
    EXPECT_TRUE(node->told.empty());
    m->CalibrationTableChanged(2);
    ASSERT_EQ(node->told.size(), 1u);
    EXPECT_EQ(node->told[0], (std::vector<GParameter*>{parms[1], parms[2]}));
    EXPECT_TRUE(deletedNode->told.empty());
}

// The workspace's QC preference gives every sample its QC parameter, once
// however often asked; without it no sample gets one.
TEST_F(FSampleMgrTest, QCParameterGoesToEverySampleOnceWhenThePreferencesAsk)
{
    for (bool wanted : {false, true}) {
        FWorkspace w;
        w.WorkspacePreferences()->SetPreferenceSource(DV_AddQCParameter)->DV_AddQCParameter = wanted;
        FSampleMgr* m = w.GetSampleMgr();
        std::vector<FSample*> samples;
        for (const char* name : {"A", "B"}) {
            RecordingSample* s = NewSample(w, name);
            for (const char* parameter : {"FL1", "FL2"})
                s->AddParameter(new GParameter(SString(parameter), SString(), s), false);
            m->Add(s);
            samples.push_back(s);
        }
        m->AddQCParmtoAllSamples();
        m->AddQCParmtoAllSamples();
        for (FSample* s : samples) {
            int qc = 0;
            for (SInt16 i = 0; i < s->GetNParms(); ++i)
                if (s->GetParmNoLoad(i)->Name().IsEqual(sQCParmName)) ++qc;
            EXPECT_EQ(qc, wanted ? 1 : 0) << "wanted " << wanted << ", sample " << Str(s->GetInfo().name);
        }
    }
}

TEST_F(FSampleMgrTest, BinaryListRoundTripWithPinnedFraming)
{
    FWorkspace w;
    FSampleMgr* m = w.GetSampleMgr();
    FSample* a = NewSample(w, "A");
    FSample* b = NewSample(w, "Bee");
    FSample* gone = NewSample(w, "Gone");
    for (FSample* s : {a, b, gone}) m->Add(s);
    gone->GetNode()->SetDeleted(true);
    gone->GetNode()->TakeOut();   // no longer in the outline

    GSHandleStream out;
    out.SetVersion(kCurrentVersion);
    SampleIDTArray none;
    m->Write(out, false, none);
    const ByteString bytes = StreamString(out);
    // Counter 0.0.3, two records, the first node's own fields: type 2, no
    // flags, name "A", no group, no annotation, one graph specification.
    const ByteString framing = Be32(0) + Be32(0) + Be32(3) + Be32(2) + Be32(2) + Be32(0) + ByteString("\x01" "A", 2) +
                          ByteString(1, '\0') + Be32(0) + Be32(1);
    ASSERT_GE(bytes.size(), framing.size());
    EXPECT_EQ(bytes.substr(0, framing.size()), framing);
    // After the specification: the count (the sample's events), no gate,
    // not deleted, then the sample's record.
    EXPECT_NE(bytes.find(Be32(UInt32(a->GetNRows())) + Be32(0) + ByteString(1, '\0'), framing.size()), ByteString::npos);
    // The last record ends with no children and then the header's text.
    SString text;
    b->GetFCSHeader()->GetHeader(text);
    const ByteString tail = Be32(0) + Be32(static_cast<UInt32>(text.Length())) + Str(text);
    ASSERT_GE(bytes.size(), tail.size());
    EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);

    FWorkspace w2;
    GSHandleStream in;
    in.SetVersion(kCurrentVersion);
    in.WriteBlock(bytes.data(), static_cast<SInt32>(bytes.size()));
    in.SetMarker(0, streamFrom_Start);
    w2.GetSampleMgr()->Read(in);
    EXPECT_EQ(in.GetMarker(), static_cast<SInt32>(bytes.size()));
    FSampleMgr* m2 = w2.GetSampleMgr();
    EXPECT_EQ(Names(m2), (std::vector<std::string>{"A", "Bee"}));
    EXPECT_EQ(Numbers(m2), (std::vector<UInt32>{1, 2}));
    EXPECT_EQ(m2->GetCounter().sampleID, 3u);
    SString fil;
    ASSERT_NE(m2->GetSample(2)->GetFCSHeader(), nullptr);
    EXPECT_TRUE(m2->GetSample(2)->GetFCSHeader()->GetKeywordValue(SString("$FIL"), fil));
    EXPECT_EQ(Str(fil), "Bee");
    EXPECT_FALSE(m2->GetSample(1)->WasDeleted());

    // A deleted sample is written when it is referenced.
    SampleIDTArray referenced;
    referenced.InsertItem(0, gone->GetSampleID());
    GSHandleStream withGone;
    withGone.SetVersion(kCurrentVersion);
    m->Write(withGone, false, referenced);
    EXPECT_EQ(StreamString(withGone).substr(12, 4), Be32(3));
}

TEST_F(FSampleMgrTest, SelectedOnlyWritesTheListedSamplesMarkedDeleted)
{
    FWorkspace w;
    FSampleMgr* m = w.GetSampleMgr();
    FSample* a = NewSample(w, "A");
    FSample* b = NewSample(w, "B");
    m->Add(a);
    m->Add(b);
    SampleIDTArray ids;
    ids.InsertItem(0, b->GetSampleID());
    GSHandleStream out;
    out.SetVersion(kCurrentVersion);
    m->Write(out, true, ids);
    const ByteString bytes = StreamString(out);
    const ByteString framing = Be32(0) + Be32(0) + Be32(2) + Be32(1) + Be32(2) + Be32(0) + ByteString("\x01" "B", 2) +
                          ByteString(1, '\0') + Be32(0) + Be32(1);
    ASSERT_GE(bytes.size(), framing.size());
    EXPECT_EQ(bytes.substr(0, framing.size()), framing);
    // Marked deleted after the graph specification, the count and the missing gate.
    EXPECT_NE(bytes.find(Be32(UInt32(b->GetNRows())) + Be32(0) + ByteString(1, '\x01'), framing.size()), ByteString::npos);
    EXPECT_FALSE(b->GetNode()->WasDeleted());   // the mark was the stream's only

    FWorkspace w2;
    GSHandleStream in;
    in.SetVersion(kCurrentVersion);
    in.WriteBlock(bytes.data(), static_cast<SInt32>(bytes.size()));
    in.SetMarker(0, streamFrom_Start);
    w2.GetSampleMgr()->Read(in);
    ASSERT_EQ(w2.GetSampleMgr()->SampleCount(), 1);
    EXPECT_TRUE(w2.GetSampleMgr()->GetSample(1)->WasDeleted());
    // A deleted sample is listed but neither grouped nor shown.
    EXPECT_EQ(w2.GetGroupMgr()->AllSamplesGroup()->GetCount(), 0);
    EXPECT_EQ(w2.GetSampleWidget()->GetListHead()->Child(0), nullptr);
}

TEST_F(FSampleMgrTest, ReadingRefusesAnImpossibleCountAndOldStreamsHaveNoCounter)
{
    FWorkspace w;
    struct Case {
        SInt32 version;
        ByteString bytes;
        OSErr error;
    } cases[] = {
        {kCurrentVersion, Be32(0) + Be32(0) + Be32(9) + Be32(100001), kSampleMgrBadStreamData},
        {kCurrentVersion, Be32(0) + Be32(0) + Be32(9) + Be32(0xFFFFFFFFu), kSampleMgrBadStreamData},
        {kCurrentVersion, Be32(0) + Be32(0), readErr},   // short counter
        {88, Be32(100001), kSampleMgrBadStreamData},
    };
    for (const Case& c : cases) {
        GSHandleStream in;
        in.SetVersion(c.version);
        in.WriteBlock(c.bytes.data(), static_cast<SInt32>(c.bytes.size()));
        in.SetMarker(0, streamFrom_Start);
        try {
            w.GetSampleMgr()->Read(in);
            ADD_FAILURE() << "no error for version " << c.version;
        } catch (const LException& e) {
            EXPECT_EQ(e.GetErrorCode(), c.error);
        }
        EXPECT_EQ(w.GetSampleMgr()->SampleCount(), 0);
    }
    // An empty list of an old stream: no counter, the count alone.
    GSHandleStream old;
    old.SetVersion(88);
    const ByteString empty = Be32(0);
    old.WriteBlock(empty.data(), 4);
    old.SetMarker(0, streamFrom_Start);
    w.GetSampleMgr()->Read(old);
    EXPECT_EQ(old.GetMarker(), 4);
}

TEST_F(FSampleMgrTest, AnOldStreamHasNoCounterAndAHeaderOfCountedBytes)
{
    // The sample's record as a stream of version 88 holds it: without the
    // FCS version in front, the consistency results after the url and the
    // gate owner's list of clone names (empty: a zero count) at the end.
    FWorkspace scratch;
    FSample* old = NewSample(scratch, "Old", 40, false);
    GSHandleStream record;
    record.SetVersion(kCurrentVersion);
    old->WriteSelf(record);
    ByteString sample = StreamString(record);
    sample.erase(0, 4);
    sample.erase(4 + 2 + 4 + 1 + 12 + 1, 12);
    ASSERT_EQ(sample.substr(sample.size() - 4), Be32(0));
    sample.erase(sample.size() - 4);
    delete old;

    const std::string header = "\\$FIL\\old.fcs\\";
    // The node's record: the outline fields, no graph specification, the
    // old colour and word, no count, no gate, not deleted.
    const ByteString stream = Be32(1) + Be32(2) + Be32(0) + ByteString("\x03Old", 4) + ByteString(1, '\0') + Be32(0) + Be32(0) +
                         ByteString(6, '\0') + Be32(0) + Be32(0xFFFFFFFFu) + Be32(0) + ByteString(1, '\0') + sample + Be32(0) +
                         Be32(UInt32(header.size())) + header;
    FWorkspace w;
    GSHandleStream in;
    in.SetVersion(88);
    in.WriteBlock(stream.data(), SInt32(stream.size()));
    in.SetMarker(0, streamFrom_Start);
    w.GetSampleMgr()->Read(in);
    EXPECT_EQ(in.GetMarker(), SInt32(stream.size()));
    ASSERT_EQ(w.GetSampleMgr()->SampleCount(), 1);
    EXPECT_EQ(w.GetSampleMgr()->GetCounter().sampleID, 40u);
    EXPECT_EQ(w.GetSampleMgr()->NewSampleID().sampleID, 41u);
    EXPECT_EQ(Fil(w.GetSampleMgr()->GetSample(1)), "old.fcs");

    // A header length beyond the stream is refused, not read.
    ByteString lying = stream;
    lying.replace(lying.size() - header.size() - 4, 4, Be32(100000));
    FWorkspace w2;
    GSHandleStream bad;
    bad.SetVersion(88);
    bad.WriteBlock(lying.data(), SInt32(lying.size()));
    bad.SetMarker(0, streamFrom_Start);
    try {
        w2.GetSampleMgr()->Read(bad);
        ADD_FAILURE() << "a header past the end was read";
    } catch (const LException& e) {
        EXPECT_EQ(e.GetErrorCode(), kSampleMgrBadStreamData);
    }
    EXPECT_EQ(w2.GetSampleMgr()->SampleCount(), 0);
}

TEST_F(FSampleMgrTest, XMLListRoundTripKeepsCounterAndOrder)
{
    FWorkspace w;
    FSampleMgr* m = w.GetSampleMgr();
    FSample* a = NewSample(w, "A");
    FSample* b = NewSample(w, "B");
    FSample* gone = NewSample(w, "Gone");
    for (FSample* s : {a, b, gone}) m->Add(s);
    gone->GetNode()->SetDeleted(true);
    m->Record(SampleIDT{0, 0, 9});

    SampleIDTArray none;
    std::unique_ptr<SXMLElement> element(m->StreamToXML(none));
    ASSERT_NE(element, nullptr);
    SString text;
    element->StreamTo(text);
    EXPECT_EQ(Str(text).rfind("<Samples nextSampleID=\"9\">", 0), 0u) << Str(text);
    EXPECT_EQ(element->CountElements("Sample"), 2);
    SXMLElement* first = element->GetElementAt(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->CountElements("SampleNode"), 1);

    FWorkspace w2;
    FSampleMgr* m2 = w2.GetSampleMgr();
    EXPECT_FALSE(m2->StreamFromXML(nullptr, nullptr));
    std::unique_ptr<SXMLElement> parsed = Reparsed(element.get());
    ASSERT_TRUE(m2->StreamFromXML(parsed.get(), nullptr));
    EXPECT_EQ(m2->GetCounter().sampleID, 9u);
    EXPECT_EQ(Numbers(m2), (std::vector<UInt32>{1, 2}));
    EXPECT_EQ(m2->GetSample(1)->GetNode(), nullptr);
    m2->RecreateDeletedNodesForXML();
    ASSERT_NE(m2->GetSample(2)->GetNode(), nullptr);
    EXPECT_TRUE(m2->GetSample(2)->GetNode()->WasDeleted());
    EXPECT_EQ(Fil(m2->GetSample(1)), "A");
    EXPECT_EQ(Fil(m2->GetSample(2)), "B");
    // The children are unread again for the next reader.
    SXMLElement* cursor = nullptr;
    EXPECT_NE(parsed->GetNextUnreadElement("Sample", cursor), nullptr);

    // The referenced deleted sample is written too.
    SampleIDTArray referenced;
    referenced.InsertItem(0, gone->GetSampleID());
    std::unique_ptr<SXMLElement> withGone(m->StreamToXML(referenced));
    EXPECT_EQ(withGone->CountElements("Sample"), 3);
}

TEST_F(FSampleMgrTest, AddXMLListTranslatesNumbers)
{
    FWorkspace source;
    FSampleMgr* ms = source.GetSampleMgr();
    FSample* five = NewSample(source, "Five", 5);
    FSample* six = NewSample(source, "Six", 6);
    ms->Add(five);
    ms->Add(six);
    SampleIDTArray wanted;
    wanted.InsertItem(0, SampleIDT{0, 0, 6});
    wanted.InsertItem(1, SampleIDT{0, 0, 99});   // unknown: skipped
    wanted.InsertItem(2, SampleIDT{0, 0, 5});
    std::unique_ptr<SXMLElement> list(ms->GetListAsXML(wanted));
    SString text;
    list->StreamTo(text);
    EXPECT_EQ(Str(text).rfind("<SampleList>", 0), 0u) << Str(text);
    EXPECT_EQ(list->CountElements("Sample"), 2);

    FWorkspace target;
    FSampleMgr* mt = target.GetSampleMgr();
    mt->Record(SampleIDT{0, 0, 10});
    SampleIDTArray oldIDs, newIDs;
    oldIDs.InsertItem(0, SampleIDT{0, 0, 1});
    mt->AddXMLList(Reparsed(list.get()).get(), oldIDs, newIDs);
    ASSERT_EQ(oldIDs.GetCount(), 2);
    ASSERT_EQ(newIDs.GetCount(), 2);
    EXPECT_EQ(oldIDs[0].sampleID, 6u);
    EXPECT_EQ(oldIDs[1].sampleID, 5u);
    EXPECT_EQ(newIDs[0].sampleID, 11u);
    EXPECT_EQ(newIDs[1].sampleID, 12u);
    ASSERT_NE(mt->GetSample(SampleIDT{0, 0, 12}), nullptr);
    EXPECT_TRUE(mt->GetSample(SampleIDT{0, 0, 12})->WasDeleted());
    EXPECT_EQ(Fil(mt->GetSample(SampleIDT{0, 0, 12})), "Five");

    mt->AddXMLList(nullptr, oldIDs, newIDs);   // nothing happens
    EXPECT_EQ(oldIDs.GetCount(), 2);
}
