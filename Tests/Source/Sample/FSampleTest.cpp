/*
 * Runs FSample through its public calls and checks the state left behind: defaults, identity,
 * naming, ownership of nodes, header and parameters, queued and dispatched tasks, batch positions
 * and size. Tests that need a header, listener and node together use SampleFixture; the others
 * create an FSample directly. Deletions are observed through gDeleted, which the counting
 * parameter classes raise from their destructors and which the ownership tests reset before
 * counting. The reports of the failed-check double are likewise cleared just before a call that
 * should throw, so what is found afterwards comes from that call.
 */
#include "Source/Data/Sample/FSample.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacMemory.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Data/Sample/GEvNumParameter.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Tests/Source/Sample/FSampleTestSupport.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Source/Analysis/Groups/SampleBatchPosition.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace sampletest;

namespace {

// Counts deletions of parameters.
int gDeleted = 0;
// The count goes up in the destructor, so a deletion through a GParameter pointer, which is how
// the sample holds it, is seen too.
class CountedParameter : public GParameter {
public:
    CountedParameter(const char* name, FSample* sample) : GParameter(SString(name), SString(), sample) {}
    ~CountedParameter() override { ++gDeleted; }
};
// Shares gDeleted with CountedParameter, so one total covers both the listed parameters and the
// event-number object.
class CountedEvNum : public GEvNumParameter {
public:
    explicit CountedEvNum(FSample* sample) : GEvNumParameter(sample) {}
    ~CountedEvNum() override { ++gDeleted; }
};

// A sample that can plant its event-number object, as a read would.
class PlantingSample : public FSample {
public:
    using FSample::FSample;
    // Sets the pointer without adding the object to the parameter list; AddEventNumParm does that
    // later. The sample deletes the object, so it must come from new and the test must not delete
    // it.
    void Plant(GEvNumParameter* p) { fEventNumParm = p; }
};

}  // namespace

TEST(FSampleTest, NewSampleHasTheDocumentedDefaults)
{
    // Declared before the sample, so it is destroyed after the sample that points to it.
    FWorkspace workspace;
    FSample sample(&workspace);
    EXPECT_EQ(sample.GetNRows(), 0);
    EXPECT_EQ(sample.GetNParms(), 0);
    EXPECT_TRUE(sample.GetSampleID().IsEmpty());
    EXPECT_EQ(sample.GetFileLocator(), kFileLocMacAlias);
    EXPECT_EQ(sample.GetCompensatorID(), 0);
    EXPECT_FALSE(sample.IsCompensated());
    EXPECT_EQ(sample.GetFCSHeader(), nullptr);
    EXPECT_EQ(sample.GetFCSVersion(), 0.0f);
    EXPECT_FALSE(sample.IsLoading());
    EXPECT_FALSE(sample.DataLoaded());
    EXPECT_FALSE(sample.HasBeenCompensated());
    EXPECT_FALSE(sample.EventCountSet());
    EXPECT_EQ(sample.ConsKinChecked(), Pending);
    EXPECT_EQ(sample.ConsTrendChecked(), Pending);
    EXPECT_EQ(sample.ConsERateChecked(), Pending);
    EXPECT_EQ(sample.GetNode(), nullptr);
    EXPECT_FALSE(sample.WasDeleted());
    EXPECT_TRUE(sample.IsSample());
    EXPECT_FALSE(sample.HasDerivedParameters());
    EXPECT_EQ(sample.GetWorkspace(), &workspace);
    EXPECT_EQ(sample.GetFSSpec().vRefNum, 0);
}

TEST(FSampleTest, IdentityCountsAndCompensationNumber)
{
    FSample sample;
    // The second argument is the batch and the third the sample number; the other overload, used
    // below, takes a whole SampleIDT.
    sample.SetSampleID(0, 3, 42);
    EXPECT_EQ(sample.GetSampleID().batchID, 3u);
    EXPECT_EQ(sample.GetSampleID().sampleID, 42u);
    SampleIDT id;
    id.sampleID = 7;
    sample.SetSampleID(id);
    EXPECT_EQ(sample.GetSampleID().sampleID, 7u);

    // The gate manager exists before the row count is set, because its own row count must then
    // agree with the sample's.
    sample.MakeGateMgr();
    sample.SetNRows(12345);
    EXPECT_EQ(sample.GetNRows(), 12345);
    EXPECT_TRUE(sample.EventCountSet());
    EXPECT_EQ(static_cast<SInt32>(sample.GetGateMgr()->GetRowCount()), 12345);

    // A new sample has ID 0 and is not compensated, while a negative ID is, so a check for values
    // above zero would be wrong.
    sample.SetCompensatorID(-1);   // the keyword-defined matrix
    EXPECT_TRUE(sample.IsCompensated());
    sample.SetFileLocator(kFileLocURL);
    EXPECT_EQ(sample.GetFileLocator(), kFileLocURL);
}

TEST(FSampleTest, SampleInfoIsResetAndCopiedWhole)
{
    SampleInfo a;
    // The values differ from one another and from what InitSampleInfo sets, so a skipped or
    // swapped field shows.
    a.eventCount = 10;
    a.parameterCount = 3;
    a.sampleID.sampleID = 9;
    a.url = "http://host/a.fcs";
    a.name = "n";
    a.sampleNumber = "s";
    a.locationKind = kFileLocURL;
    a.compensationID = 2;
    SampleInfo b;
    FSample::CopySampleInfo(a, b);
    EXPECT_EQ(b.eventCount, 10);
    EXPECT_EQ(b.parameterCount, 3);
    EXPECT_EQ(b.sampleID.sampleID, 9u);
    EXPECT_EQ(Str(b.url), "http://host/a.fcs");
    EXPECT_EQ(Str(b.name), "n");
    EXPECT_EQ(Str(b.sampleNumber), "s");
    EXPECT_EQ(b.locationKind, kFileLocURL);
    EXPECT_EQ(b.compensationID, 2);

    // The reset runs on the filled copy, so the fields checked below had something to lose.
    FSample::InitSampleInfo(b);
    EXPECT_EQ(b.eventCount, 0);
    EXPECT_EQ(b.parameterCount, 0);
    EXPECT_TRUE(b.sampleID.IsEmpty());
    EXPECT_TRUE(b.name.IsEmpty());
    EXPECT_TRUE(b.sampleNumber.IsEmpty());
    EXPECT_EQ(b.locationKind, kFileLocNone);
    EXPECT_EQ(b.compensationID, 0);
    EXPECT_EQ(Str(b.url), "http://host/a.fcs");   // the reset leaves the URL
}

TEST(FSampleTest, SummaryConstructorsAdoptParametersAndFillNames)
{
    // The desk flag picks both the constructor and the location kind. With sample ID 17, an empty
    // number becomes "17", and an empty name then takes the number: row two gives the name "5",
    // not "17". Row three fills the number alone, because a name was given.
    struct Case {
        bool desk;
        const char* number;
        const char* name;
        const char* wantNumber;
        const char* wantName;
    } cases[] = {
        {true, "", "", "17", "17"},
        {true, "5", "", "5", "5"},
        {true, "", "Tube A", "17", "Tube A"},
        {false, "", "", "", ""},   // remote summaries keep what they gave
    };
    for (const Case& c : cases) {
        SampleInfo info;
        info.eventCount = 100;
        info.parameterCount = 2;
        info.sampleID.sampleID = 17;
        info.sampleNumber = c.number;
        info.name = c.name;
        info.locationKind = c.desk ? kFileLocElectricDesk : kFileLocURL;
        // The parameters start without a sample, since it does not exist yet; the constructor sets
        // it, as the GetSample check shows. The array is local, and just the parameters in it pass
        // to the sample.
        GParameter* parms[2] = {new GParameter(SString("FSC-A"), SString(), nullptr),
                                new GParameter(SString("SSC-A"), SString(), nullptr)};
        // The two constructors differ in where the parameter array goes: second argument for the
        // desk summary, third for the remote one.
        std::unique_ptr<FSample> s(c.desk ? new FSample(&info, parms, nullptr) : new FSample(&info, nullptr, parms));
        EXPECT_EQ(Str(s->GetInfo().sampleNumber), c.wantNumber);
        EXPECT_EQ(Str(s->GetInfo().name), c.wantName);
        EXPECT_EQ(s->GetFileLocator(), info.locationKind);
        EXPECT_EQ(s->GetNRows(), 100);
        ASSERT_EQ(s->GetNParms(), 2);
        // Comparing pointers shows that the parameter was adopted and not copied.
        EXPECT_EQ(s->GetParm(1, false), parms[1]);
        EXPECT_EQ(parms[0]->GetSample(), s.get());
        EXPECT_NE(s->GetGateMgr(), nullptr);
    }
}

// The sources are added from the weakest to the strongest while the earlier ones stay in place, so
// each change of the descriptor proves precedence and not mere presence.
TEST(FSampleTest, DescriptorComesFromNodeThenNameThenFile)
{
    SampleFixture f;
    FSSpec spec;
    std::memset(&spec, 0, sizeof(spec));
    // The name is a Pascal string: byte 0 holds the length, 5 for "a.fcs", and the characters
    // start at byte 1 with no terminator needed.
    spec.name[0] = 5;
    std::memcpy(spec.name + 1, "a.fcs", 5);
    f.sample->SetSpecAndAlias(spec);
    SString d;
    f.sample->GetDescriptor(d);
    EXPECT_EQ(Str(d), "a.fcs");
    f.sample->GetInfo().name = "Own name";
    f.sample->GetDescriptor(d);
    EXPECT_EQ(Str(d), "Own name");
    f.MakeNode("Node name");
    f.sample->GetDescriptor(d);
    EXPECT_EQ(Str(d), "Node name");
}

TEST(FSampleTest, SecondNodeDoesNotReplaceTheFirstAndTheLastReferenceDeletesTheSample)
{
    gDeleted = 0;
    // Allocated with new and never deleted here, because the last node to go deletes it.
    auto* sample = new FSample;
    sample->AddParameter(new CountedParameter("FSC-A", sample), false);
    auto first = std::make_unique<RecordingNode>(sample, "first");
    auto second = std::make_unique<RecordingNode>(sample, "second");
    EXPECT_EQ(sample->GetNode(), first.get());
    EXPECT_EQ(sample->GetOwnerNode(), first.get());
    EXPECT_EQ(sample->GetNodeReferenceCount(), 2);
    EXPECT_FALSE(sample->WasDeleted());
    // The sample has no deleted mark set on it directly; WasDeleted follows its first node.
    first->SetDeleted(true);
    EXPECT_TRUE(sample->WasDeleted());
    // The node that is not the owner goes first: the count drops from 2 to 1 and the sample must
    // survive.
    second.reset();
    EXPECT_EQ(gDeleted, 0);   // one reference left
    first.reset();
    EXPECT_EQ(gDeleted, 1);   // the sample went with its last node
}

TEST(FSampleTest, SettingTheHeaderTwiceIsAnInternalError)
{
    FSample sample;
    auto* h1 = new FFCSHeader;
    sample.SetFCSHeader(h1);
    // This header can live on the stack because the sample must refuse it; a sample that adopted
    // it would later release an object that did not come from new.
    FFCSHeader h2;
    TheFailedCheckDouble().reports.clear();
    EXPECT_THROW(sample.SetFCSHeader(&h2), LException);
    ASSERT_FALSE(TheFailedCheckDouble().reports.empty());
    // The report holds the source text of the check, so renaming the field or rewording the
    // condition in FSample breaks this comparison.
    EXPECT_EQ(TheFailedCheckDouble().reports.back().expression, "!fFCSHeader");
    EXPECT_EQ(sample.GetFCSHeader(), h1);   // the sample releases h1 when it goes
}

TEST(FSampleTest, DestructionDeletesEveryParameterOnceEvenTheEventNumberOutOfTheList)
{
    // The inner blocks end the sample's life before the count is read. In the first, two listed
    // parameters and the unlisted event number make 3. In the second, the event number can be
    // reached both through the list and through fEventNumParm, and a count of 1 shows that it is
    // not deleted twice.
    gDeleted = 0;
    {
        PlantingSample sample;
        sample.AddParameter(new CountedParameter("FSC-A", &sample), false);
        sample.Plant(new CountedEvNum(&sample));
        sample.AddEventNumParm(true);   // in the list
        sample.AddParameter(new CountedParameter("SSC-A", &sample), false);
        EXPECT_TRUE(sample.RemoveEventNumParm());   // out of the list, still owned
        // Three entries were listed and the event number was taken out, which leaves FSC-A and
        // SSC-A.
        EXPECT_EQ(sample.GetNParms(), 2);
    }
    EXPECT_EQ(gDeleted, 3);
    gDeleted = 0;
    {
        PlantingSample sample;
        sample.Plant(new CountedEvNum(&sample));
        sample.AddEventNumParm(true);   // in the list when the sample goes
    }
    EXPECT_EQ(gDeleted, 1);
}

TEST(FSampleTest, ValidityFlagsAndTheQueuedCheck)
{
    // The sample is never handed this manager, yet its tasks arrive here, so the manager must
    // exist before VerifyValidity is called.
    TaskManager manager;
    FSample sample;
    sample.SetConsKinChecked(Valid);
    sample.SetConsTrendChecked(Invalid);
    sample.SetConsERateChecked(InvalidInternal);
    EXPECT_EQ(sample.ConsKinChecked(), Valid);
    EXPECT_EQ(sample.ConsTrendChecked(), Invalid);
    EXPECT_EQ(sample.ConsERateChecked(), InvalidInternal);

    // With false the earlier results stand; with true the three flags go back to Pending.
    sample.VerifyValidity(false);
    EXPECT_EQ(sample.ConsKinChecked(), Valid);
    sample.VerifyValidity(true);
    EXPECT_EQ(sample.ConsKinChecked(), Pending);
    EXPECT_EQ(sample.ConsTrendChecked(), Pending);
    EXPECT_EQ(sample.ConsERateChecked(), Pending);
    // An ASSERT, because back() below needs a queue that is not empty.
    ASSERT_EQ(manager.TaskCount(), 2);
    const TaskItem* item = manager.QueuedTasks().back();
    // A four-character literal has type int, so it is cast to match the unsigned code.
    EXPECT_EQ(item->input.code, static_cast<UInt32>('SmpV'));
    EXPECT_EQ(item->input.data, nullptr);
    EXPECT_EQ(item->priority, 1400u);
    EXPECT_EQ(item->executor, &sample);
    EXPECT_EQ(item->scheduler, nullptr);
    // The tasks are dropped without being run, while the sample they name as executor still
    // exists.
    manager.DeleteAllTasks();
}

TEST(FSampleTest, TaskDispatchByCode)
{
    SampleFixture f;
    f.MakeNode();
    struct Case {
        UInt32 code;
        bool withData;
        MessageT broadcast;   // 0: none
    } cases[] = {
        {'NdDl', false, 'NdDl'},
        {'SmpV', false, 0},
        {'XPrt', true, 0},
        {'ConC', true, 0},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so the message count below belongs to this dispatch alone.
        f.listener.messages.clear();
        TaskInput in;
        in.code = c.code;
        if (c.withData) in.data = NewHandle(16);
        TaskOutput out;
        f.sample->ExecuteTask(in, out);
        EXPECT_EQ(in.data, nullptr) << c.code;   // the sample took the handle over
        if (c.broadcast != 0) {
            // Stops the test before messages[0] is read from an empty vector.
            ASSERT_EQ(f.listener.messages.size(), 1u);
            EXPECT_EQ(f.listener.messages[0], c.broadcast);
        } else {
            EXPECT_TRUE(f.listener.messages.empty());
        }
    }
    TheFailedCheckDouble().reports.clear();
    TaskInput unknown;
    unknown.code = 'Wxyz';
    TaskOutput out;
    EXPECT_THROW(f.sample->ExecuteTask(unknown, out), LException);
    EXPECT_FALSE(TheFailedCheckDouble().reports.empty());

    TSArray<FSample*> samples;
    samples.InsertItem(0, static_cast<FSample*>(nullptr));
    samples.InsertItem(1, static_cast<FSample*>(nullptr));
    // The list goes in with two null entries and comes out with the sample as its one entry, so
    // ExecutorSamples replaces the contents and does not append.
    f.sample->ExecutorSamples(unknown, samples);
    ASSERT_EQ(samples.GetCount(), 1);
    EXPECT_EQ(samples[0], f.sample);
    EXPECT_EQ(f.sample->SampleLoaded(unknown), 0);   // events not loaded
}

TEST(FSampleTest, BatchIterationStoresThePositionModuloN)
{
    FGroup group;
    // The group gets the IDs 101 to 106 in order, so ID 105 stands at position 5, counted from 1.
    // For n = 3 that gives 5 % 3 = 2, and 106 gives 6 % 3 = 0. The row with n = 0 expects 0, so
    // that value must not reach the division.
    for (UInt32 i = 1; i <= 6; ++i) {
        SampleIDT id;
        id.sampleID = 100 + i;
        group.AddSample(id);
    }
    struct Case {
        UInt32 sample;
        SInt32 n;
        UInt32 batch;
    } cases[] = {
        {105, 3, 2}, {106, 3, 0}, {105, 1, 0}, {104, 0, 0}, {101, 2, 1},
    };
    FSample sample;
    for (const Case& c : cases) {
        SampleIDT id;
        id.sampleID = c.sample;
        // A stale batch number that no case expects, so a result of 0 must really have been
        // written.
        id.batchID = 99;
        ModifySampleIDForBatchIteration(sample, &group, c.n, id);
        EXPECT_EQ(id.batchID, c.batch) << c.sample << " " << c.n;
    }
    // ID 1 is not in the group. The result is -1 and not 0, which already stands for a position
    // divisible by n; batchID is unsigned, hence the cast back.
    SampleIDT absent;
    absent.sampleID = 1;
    ModifySampleIDForBatchIteration(sample, &group, 3, absent);
    EXPECT_EQ(static_cast<SInt32>(absent.batchID), -1);   // the remainder keeps the sign

    // Without a group the workspace's current group gives the position.
    InstallServiceDoubles();
    FWorkspace workspace;
    workspace.SetCurrentGroup(&group);
    FSample member(&workspace);
    SampleIDT fifth;
    fifth.sampleID = 105;
    ModifySampleIDForBatchIteration(member, nullptr, 3, fifth);
    EXPECT_EQ(fifth.batchID, 2u);
    // The group is a local object, so the workspace lets go of it before either is destroyed.
    workspace.SetCurrentGroup(nullptr);
}

TEST(FSampleTest, FileSampleKeepsItsSpecificationAndPurgeableSizeSumsTheParameters)
{
    FSSpec spec;
    std::memset(&spec, 0, sizeof(spec));
    // Not zero, so it can be told from the vRefNum of a new sample.
    spec.vRefNum = -1;
    spec.name[0] = 5;
    std::memcpy(spec.name + 1, "b.fcs", 5);
    FSample sample(spec, nullptr);
    EXPECT_EQ(sample.GetFileLocator(), kFileLocMacAlias);
    EXPECT_EQ(sample.GetFSSpec().vRefNum, -1);
    SString d;
    sample.GetDescriptor(d);
    EXPECT_EQ(Str(d), "b.fcs");

    sample.SetNRows(100);
    auto* a = new GParameter(SString("FSC-A"), SString(), &sample);
    auto* b = new GParameter(SString("SSC-A"), SString(), &sample);
    sample.AddParameter(a, false);
    sample.AddParameter(b, false);
    // Two parameters and 100 rows still count as nothing: the size comes from data arrays, and
    // none has been created yet.
    EXPECT_EQ(sample.GetSize(), 0);
    a->CreateDataArray(100);
    b->CreateDataArray(100);
    // Checked apart from the sum, which would also hold if both sides were zero.
    EXPECT_GT(sample.GetSize(), 0);
    EXPECT_EQ(sample.GetSize(), a->GetSize() + b->GetSize());
}
