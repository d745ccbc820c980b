// A layer job of a layout item: its 'LItm' results replace the item's
// layers, it counts as one task of its parent, flattens more than two
// items on request, and stops without touching anything of a parent that
// went first. It deletes itself at the idle time after it has ended.
#include "Source/Data/Tasks/LayoutMultiLayerProcessor.h"

#include "Platform/Framework/LBroadcaster.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Analysis/Workspace/Nodes/FGraphNode.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr UInt32 kLayerFrameTask = 'LItm';

// Counts what a layer job tells its parent.
class LayerParentDouble : public QYMLDrawerJob {
public:
    ~LayerParentDouble() override = default;
    // The job calls this once when it is made, however many tasks it queues later, so a job of
    // three layers still gives 1 here.
    void IncrementTasks() override { ++increments; }
    void DecrementTasks(UInt8 cancelled) override { decrements.push_back(cancelled); }
    LBroadcaster& JobBroadcaster() override { return *broadcaster; }
    int increments = 0;
    // One entry per report, so a test can check how often the job reported as well as whether it
    // was cancelled.
    std::vector<UInt8> decrements;
    // Held by pointer so that a test can destroy the broadcaster alone. To the job that is the
    // parent going, while the double itself stays readable for what it recorded.
    std::unique_ptr<LBroadcaster> broadcaster = std::make_unique<LBroadcaster>();
};

std::string LayerTitle(PicItem* item)
{
    SString title;
    if (item != nullptr) item->GetTitle(title);
    return std::string(title.Data(), size_t(title.Length()));
}

// Answers a frame task as a graph node does: a registered picture list
// titled "layer <index>" and the index (the task input's first byte).
class LayerFrameExecutor : public TaskExecutor {
public:
    // The picture is built under a unique_ptr, handed to the reference registry, and only its
    // reference number travels in the output. The job has to resolve that number to get at the
    // picture.
    void ExecuteTask(TaskInput& input, TaskOutput& output) override
    {
        // input.data is a handle, so the byte sits behind two dereferences. A task queued without
        // data counts as layer 0.
        const SInt32 index = input.data != nullptr ? SInt32(**input.data) : 0;
        ++ran;
        // A failing task does not return here: it still registers its picture and fills
        // output.data. The job therefore has a picture to free even for a failed result.
        if (index == failIndex) {
            output.result = kTaskFailed;
        }
        auto picture = std::make_unique<PicList>(Rect{0, 0, 30, 40}, ("layer " + std::to_string(index)).c_str());
        auto block = std::make_unique<Pic>("block");
        // Rect runs top, left, bottom, right. Index 1 gives 10, 10, 30, 30 and index 2 gives 20,
        // 20, 40, 40, so neighbouring blocks overlap and the two together span 10, 10, 40, 40.
        Rect r{SInt16(index * 10), SInt16(index * 10), SInt16(index * 10 + 20), SInt16(index * 10 + 20)};
        {
            StPicOpen open(block.get(), r);
            sPicGraph.PaintRect(&r);
        }
        picture->AddPic(block.release(), r, 0x7FFFFFFF);
        const SInt32 reference = RegisterTaskReference(picture.release());
        references.push_back(reference);
        output.data = NewHandle(8);
        const UInt32 fields[2] = {UInt32(reference), UInt32(index)};
        // Written most significant byte first, whatever the byte order of the host: the reference
        // goes to bytes 0 to 3 and the index to bytes 4 to 7. For index 2 the shifts 24, 16, 8 and
        // 0 leave 0, 0, 0, 2.
        for (int i = 0; i < 2; ++i)
            for (int b = 0; b < 4; ++b) (*output.data)[i * 4 + b] = char(fields[i] >> (24 - 8 * b));
    }
    int ran = 0;
    // The tests queue indexes from 0 up, so the default matches no layer and nothing fails.
    SInt32 failIndex = -1;
    std::vector<SInt32> references;
};

class LayoutMultiLayerProcessorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A manager is made only when none exists, and mTasks then owns it. One that is already
        // there is kept and merely emptied.
        if (gTaskManager == nullptr) mTasks = std::make_unique<TaskManager>();
        gTaskManager->DeleteAllTasks();
    }
    void TearDown() override
    {
        // With the queue emptied, the first idle round lets a waiting job end and the second lets
        // it delete itself. The manager goes last because jobs may still need it until then.
        gTaskManager->DeleteAllTasks();
        Idle();
        Idle();
        mTasks.reset();
    }
    // A layer list of n placeholders, 40 x 30 each.
    static std::unique_ptr<PicList> Layers(int n)
    {
        auto list = std::make_unique<PicList>(Rect{0, 0, 30, 40}, "item layers");
        for (int i = 0; i < n; ++i)
            list->AddPic(Pic::PlaceholderPict("layer", Rect{0, 0, 30, 40}), Rect{0, 0, 30, 40}, 0x7FFFFFFF);
        return list;
    }
    // The index travels in a one-byte handle, where ExecuteTask reads it back. The job adds the
    // task itself, which is how PendingTasks comes to count it.
    void Queue(LayoutMultiLayerProcessor* job, SInt32 index)
    {
        TaskInput input;
        input.code = kLayerFrameTask;
        input.data = NewHandle(1);
        **input.data = char(index);
        job->AddTask(54, 1700, &mExecutor, input);
    }
    static void Idle()
    {
        EventRecord e{};
        LPeriodical::DevoteTimeToIdlers(e);
    }
    // No picture a task made is left in the reference registry.
    void ExpectNoPictureLeft()
    {
        // A null answer tells that the registry has let go of the picture. It does not tell
        // whether the picture went into the layer list or was deleted.
        for (SInt32 reference : mExecutor.references)
            EXPECT_EQ(ResolveTaskReference<PicList>(reference), nullptr) << "a picture left behind";
    }

    std::unique_ptr<TaskManager> mTasks;
    LayerFrameExecutor mExecutor;
};

}  // namespace

TEST_F(LayoutMultiLayerProcessorTest, ResultsReplaceTheLayersAndTheParentCountsTheJobAsOneTask)
{
    struct Case {
        const char* name;
        int layers;
        bool compress;
        // Flattening keeps the first layer and merges the rest into one bitmap, so three layers
        // leave 2 items. With two layers there would be nothing to merge.
        size_t itemsAfter;
    } cases[] = {
        {"three layers flattened", 3, true, 2},
        {"two layers are never flattened", 2, true, 2},
        {"three layers kept", 3, false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayerParentDouble parent;
        auto list = Layers(c.layers);
        LayoutMultiLayerProcessor* job = LayoutMultiLayerProcessor::New(&parent, c.compress);
        // Goes null when the job deletes itself, while the raw pointer would be left dangling.
        const LayoutMultiLayerProcessor::Ref ref(job);
        EXPECT_EQ(parent.increments, 1);
        job->SetPicList(list.get());
        for (int i = 0; i < c.layers; ++i) Queue(job, i);
        EXPECT_EQ(job->PendingTasks(), c.layers);
        // False runs the queue until it is empty; true, used in other tests, runs a single task.
        gTaskManager->DoTasks(false);
        // The braces make a vector with one element of value 0: exactly one report, not cancelled.
        EXPECT_EQ(parent.decrements, std::vector<UInt8>{0});
        ASSERT_EQ(list->GetCount(), c.itemsAfter);
        if (c.compress && c.layers > 2) {
            EXPECT_EQ(LayerTitle(list->GetItem(1)), "layer 0");
            EXPECT_EQ(list->GetItem(2)->GetType(), OSType('BMap'));
            EXPECT_EQ(LayerTitle(list->GetItem(2)), "LMLP compressor");
            // The bitmap spans layers 2 and 3 (blocks at 10 and 20, 20 wide).
            EXPECT_EQ(list->GetItem(2)->GetListRect(), (Rect{10, 10, 40, 40}));
        } else {
            for (int i = 0; i < c.layers; ++i)
                EXPECT_EQ(LayerTitle(list->GetItem(i + 1)), "layer " + std::to_string(i));
        }
        ExpectNoPictureLeft();
        // The job has reported but must still exist, as it is deleted at idle time and not from
        // within its last task.
        ASSERT_EQ(ref.Get(), job);
        Idle();
        EXPECT_EQ(ref.Get(), nullptr) << "the job did not delete itself";
        // The executor serves all the cases, so its references are dropped to let the next case
        // check its own pictures alone.
        mExecutor.references.clear();
    }
}

TEST_F(LayoutMultiLayerProcessorTest, AFailedLayerEndsTheJobCancelledAndFreesEveryPicture)
{
    LayerParentDouble parent;
    auto list = Layers(3);
    mExecutor.failIndex = 0;
    LayoutMultiLayerProcessor* job = LayoutMultiLayerProcessor::New(&parent, true);
    job->SetPicList(list.get());
    for (int i = 0; i < 3; ++i) Queue(job, i);
    gTaskManager->DoTasks(false);
    // Tasks run in the order they were queued, so layer 0 fails first and the other two are
    // withdrawn before they can run.
    EXPECT_EQ(mExecutor.ran, 1) << "the other layers ran after a failure";
    EXPECT_EQ(gTaskManager->TaskCount(), 0);
    EXPECT_EQ(parent.decrements, std::vector<UInt8>{1});
    // "layer" is the title of the placeholder; "layer 0" would mean that the failed result had
    // been put in place.
    EXPECT_EQ(LayerTitle(list->GetItem(1)), "layer");
    EXPECT_EQ(list->GetCount(), 3u);
    ExpectNoPictureLeft();
}

TEST_F(LayoutMultiLayerProcessorTest, AParentThatGoesFirstStopsTheJobWhichNoLongerReports)
{
    auto parent = std::make_unique<LayerParentDouble>();
    auto list = Layers(2);
    LayoutMultiLayerProcessor* job = LayoutMultiLayerProcessor::New(parent.get(), false);
    const LayoutMultiLayerProcessor::Ref ref(job);
    job->SetPicList(list.get());
    Queue(job, 0);
    Queue(job, 1);
    gTaskManager->DoTasks(true);
    // A result goes into the list as soon as its task finishes. After one of two tasks the first
    // item is already replaced.
    EXPECT_EQ(LayerTitle(list->GetItem(1)), "layer 0");
    parent->broadcaster.reset();   // the parent job is destroyed: 202
    EXPECT_TRUE(job->HasFailed());
    EXPECT_EQ(job->GetParent(), nullptr);
    EXPECT_EQ(gTaskManager->TaskCount(), 0) << "the layer job's tasks stayed queued";
    // The job outlives the list here. Both the task pass and the idle rounds below would touch
    // freed layers if the job still held on to it.
    list.reset();   // went with the parent
    gTaskManager->DoTasks(false);
    EXPECT_EQ(mExecutor.ran, 1);
    Idle();
    Idle();
    EXPECT_EQ(ref.Get(), nullptr);
    EXPECT_TRUE(parent->decrements.empty()) << "reported to a parent that had gone";
}

TEST_F(LayoutMultiLayerProcessorTest, AJobWhoseTasksCannotComeEndsCancelledAtIdleTime)
{
    for (const bool anyTask : {false, true}) {
        SCOPED_TRACE(anyTask ? "its executor went" : "no task at all");
        LayerParentDouble parent;
        auto list = Layers(2);
        // An executor of its own, and not the fixture's, because this one has to be destroyed
        // while its task is queued.
        auto executor = std::make_unique<LayerFrameExecutor>();
        LayoutMultiLayerProcessor* job = LayoutMultiLayerProcessor::New(&parent, false);
        const LayoutMultiLayerProcessor::Ref ref(job);
        job->SetPicList(list.get());
        if (anyTask) {
            TaskInput input;
            input.code = kLayerFrameTask;
            job->AddTask(54, 1700, executor.get(), input);
            Idle();
            EXPECT_TRUE(parent.decrements.empty()) << "ended while its task was queued";
            executor.reset();
        }
        // Nothing is queued and nobody has counted itself in, so this round ends the job as
        // cancelled. Deleting it takes the next round.
        Idle();
        EXPECT_EQ(parent.decrements, std::vector<UInt8>{1});
        Idle();
        EXPECT_EQ(ref.Get(), nullptr);
    }
}

TEST_F(LayoutMultiLayerProcessorTest, DrawersThatCountThemselvesInAreWaitedForAndACancelledOneEndsTheJob)
{
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "the second drawer is cancelled" : "both drawers draw");
        LayerParentDouble parent;
        LayoutMultiLayerProcessor* job = LayoutMultiLayerProcessor::New(&parent, false);
        const LayoutMultiLayerProcessor::Ref ref(job);
        job->IncrementTasks();
        job->IncrementTasks();
        // Two drawers counted in and one reported back leaves one outstanding, which keeps the job
        // open.
        job->DecrementTasks(0);
        // The drawers' own tasks are not the job's: idle time must not end it.
        Idle();
        EXPECT_TRUE(parent.decrements.empty());
        // The last report ends the job at once, without idle time, and its cancelled flag is
        // passed on to the parent.
        job->DecrementTasks(cancel ? 1 : 0);
        EXPECT_EQ(parent.decrements, std::vector<UInt8>{UInt8(cancel ? 1 : 0)});
        // The job has ended but is not deleted before the next idle round, so this call still
        // reaches a live object.
        job->DecrementTasks(0);   // a late report changes nothing
        EXPECT_EQ(parent.decrements.size(), 1u);
        Idle();
        EXPECT_EQ(ref.Get(), nullptr);
    }
}
