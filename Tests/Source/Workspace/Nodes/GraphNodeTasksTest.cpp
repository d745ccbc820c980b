// Layout annotations of graph nodes and the picture tasks layouts and movies
// queue: the annotation text for each flag, recalculation requests for
// counts not yet known, the checked references the task data carry, and the
// frames that replace the requester's picture items.
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Analysis/Workspace/Nodes/FGraphNode.h"
#include "Tests/Source/GraphingAlgsAndObjs/MultiPlotTestSupport.h"
#include "Platform/Framework/LException.h"
#include "Platform/Framework/LHandleStream.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "Source/Data/GraphingAlgsAndObjs/SLayoutOptionRec.h"
#include "Source/Data/Tasks/LayoutMultiLayerProcessor.h"

#include <cstring>

namespace {

using namespace plottest;

// Sides go out as top, left, bottom, right, the same order in which Rect{1, 2, 3, 4} is built, so
// a reader that takes them in another order gets a turned frame without any error.
void PutFrame(SCommonStreamIO& out, Rect r) { out << r.top << r.left << r.bottom << r.right; }
// Writes the flag as a single byte, 1 or 0. A wider value here would shift the fields written
// after it.
void PutFlag(SCommonStreamIO& out, bool on)
{
    const UInt8 b = on ? 1 : 0;
    out.WriteBlock(&b, 1);
}

// Task data as a requester writes them.
class TaskData : public LHandleStream, public SCommonStreamIO {
public:
    // Hands out the SCommonStreamIO side of the object, so the writes below go through that base
    // and need not choose between the two bases.
    SCommonStreamIO& Out() { return *this; }
    // Passes the filled handle to the caller, so it outlives this stream object. The builders put
    // it into TaskInput::data, and ExecuteTask takes it from there.
    Handle Detach() { return DetachDataHandle(); }
};

class GraphNodeTasksTest : public MultiPlotTest {
protected:
    // Wraps GetLayoutAnnotations with the defaults most cases share: no recalculation may be
    // queued, nothing is counted on the spot, and both the template and the extra text are empty.
    std::string Annotations(FGraphNode* node, UInt32 flags, bool noRecalc = true, bool computeNow = false,
                            const char* annotation = "", const char* extra = "")
    {
        SString out, a(annotation), e(extra);
        node->GetLayoutAnnotations(out, noRecalc, flags, true, true, false, computeNow, a, e);
        return Str(out);
    }
    // A target list of one item and its registered reference.
    std::unique_ptr<PicList> Target(SInt32& reference)
    {
        // The list belongs to the returned pointer, and the registered reference does not keep it
        // alive. A test must withdraw the reference itself before the list goes.
        auto list = std::make_unique<PicList>(Rect{0, 0, 300, 300}, "Target");
        // The title "Old" is the marker: a test finds out whether a frame replaced the item by
        // reading the title again.
        list->AddPic(new Pic("Old"), Rect{0, 0, 10, 10}, 0x7FFFFFFF);
        reference = RegisterTaskReference(list.get());
        return list;
    }
    // Builds the input of one time frame. The order of the writes is the format: frame, first and
    // last event, a zero word, the graph specification, the target's reference, the item's index,
    // then the gates flag.
    TaskInput TimeFrameInput(SInt32 first, SInt32 last, SInt32 target, SInt32 index, bool gates)
    {
        TaskData data;
        SCommonStreamIO& out = data.Out();
        PutFrame(out, Rect{0, 0, 256, 256});
        out << first << last << SInt32(0);
        // CopyToHandle makes a handle that is the caller's to dispose. It can go as soon as its
        // contents are in the stream.
        Handle specData = spec.CopyToHandle();
        out.WriteHandle(specData);
        DisposeHandle(specData);
        out << target << index;
        PutFlag(out, gates);
        TaskInput input;
        input.code = kMakeTimeFrameTask;
        input.data = data.Detach();
        return input;
    }
    // A layout frame of the graph, 200 by 300, on default options; the
    // cookie comes back with the picture.
    TaskInput LayoutFrameInput(SInt32 cookie)
    {
        TaskData data;
        SCommonStreamIO& out = data.Out();
        Handle specData = spec.CopyToHandle();
        out.WriteHandle(specData);
        DisposeHandle(specData);
        PutFrame(out, Rect{0, 0, 200, 300});
        // The options travel as the raw bytes of the record, so the handle must have exactly the
        // size of SLayoutOptionRec.
        SLayoutOptionRec options;
        Handle optionData = NewHandle(sizeof(options));
        std::memcpy(*optionData, &options, sizeof(options));
        out.WriteHandle(optionData);
        DisposeHandle(optionData);
        out << cookie << SInt32(0);
        TaskInput input;
        input.code = kMakeLayoutFrameTask;
        input.data = data.Detach();
        return input;
    }
    // Counts the occupied gate bits from 1 to 63. Tests take the number before and after a task,
    // so a temporary gate left behind shows as one more.
    SInt32 LiveGates()
    {
        SInt32 n = 0;
        for (SInt16 bit = 1; bit < 64; ++bit)
            if (gates->GetGate(bit) != nullptr) ++n;
        return n;
    }
    // Made anew for each test, so the queue starts empty and a TaskCount of 0 or 1 speaks for that
    // test alone.
    TaskManager manager;
};

TEST_F(GraphNodeTasksTest, NameLinesFollowTheFlags)
{
    // No expected text below contains "note": with an empty template the node's own annotation
    // stays out, whatever the flags are.
    a->SetAnnotation(SString("note"));
    struct Case {
        FGraphNode* node;
        UInt32 flags;
        const char* extra;
        std::string expected;
    };
    const Case cases[] = {
        {a, kAnnotateNodeName, "", "A"},
        {a, kAnnotateNodeName | kAnnotateNodePath, "", "A"},
        {root, kAnnotateNodeName, "", "Ungated"},
        {a, kAnnotateSampleName, "", "S"},
        // The extra text as the last line ends without a carriage return.
        {a, kAnnotateNodeName | kAnnotateExtraText, "x<y", "A\rx<<y"},
        {a, kAnnotateExtraText, "", ""},
        {a, 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(Annotations(c.node, c.flags, true, false, "", c.extra), c.expected);
    }
}

// Just the first <Annotation> is replaced, and other bracketed words stay as they are. With the
// annotation "a<b", "<Annotation><Annotation>" becomes "a<<b<Annotation>". An empty template adds
// no line after the name.
TEST_F(GraphNodeTasksTest, AnnotationTemplateTakesTheNodesAnnotationWithItsBracketsDoubled)
{
    a->SetAnnotation(SString("a<b"));
    struct Case {
        const char* annotation;
        std::string expected;
    };
    const Case cases[] = {
        {"Note: <Annotation>!", "A\rNote: a<<b!"},
        {"no placeholder <Keyword>", "A\rno placeholder <Keyword>"},
        {"<Annotation><Annotation>", "A\ra<<b<Annotation>"},
        {"", "A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.annotation);
        EXPECT_EQ(Annotations(a, kAnnotateNodeName, true, false, c.annotation), c.expected);
    }
}

// Two flags ask for numbers that need the count, yet one "(n/a)" line appears and one task is
// queued, not one for each flag. With noRecalc set the text is the same and the queue stays empty.
TEST_F(GraphNodeTasksTest, UnknownCountsShowNotApplicableAndQueueOneRecalculation)
{
    EXPECT_EQ(Annotations(a, kAnnotateEventCount | kAnnotateFrequency, true), "Event Count: (n/a)");
    EXPECT_EQ(manager.TaskCount(), 0);

    EXPECT_EQ(Annotations(a, kAnnotateEventCount | kAnnotateFrequency, false), "Event Count: (n/a)");
    ASSERT_EQ(manager.TaskCount(), 1);
    const TaskItem* task = manager.QueuedTasks().front();
    EXPECT_EQ(task->input.code, kRecalculateSelfTask);
    EXPECT_EQ(task->priority, kRecalculatePriority);
    EXPECT_EQ(task->executor, static_cast<TaskExecutor*>(a));
}

TEST_F(GraphNodeTasksTest, ComputeNowCountsInsteadOfQueuing)
{
    // The global preferences point at the fixture's own set just for the counting call, and the
    // former pointer is put back before the checks.
    GenericPreferences* saved = gPrefsMgr;
    gPrefsMgr = &prefs;
    const std::string text = Annotations(a, kAnnotateEventCount | kAnnotateFrequency, false, true);
    gPrefsMgr = saved;
    EXPECT_EQ(manager.TaskCount(), 0);
    EXPECT_EQ(text, "Event Count: 500\rFrequency: 50");
    // The significant figures are restored afterwards.
    const SInt32 figures = SString::fFloatingPointSigFigs;
    Annotations(a, kAnnotateFrequency, true, true);
    EXPECT_EQ(SString::fFloatingPointSigFigs, figures);
}

// A reference is a number checked against the kind of object asked for, so a task that names a
// deleted or wrong object gets null instead of a bad pointer. Zero stands for no object in both
// directions.
TEST_F(GraphNodeTasksTest, ReferencesAnswerOnlyForTheirKindAndUntilWithdrawn)
{
    PicList list(Rect{0, 0, 10, 10}, "L");
    const SInt32 reference = RegisterTaskReference(&list);
    EXPECT_NE(reference, 0);
    EXPECT_EQ(ResolveTaskReference<PicList>(reference), &list);
    EXPECT_EQ(ResolveTaskReference<GParameter>(reference), nullptr);
    EXPECT_EQ(ResolveTaskReference<PicList>(0), nullptr);
    EXPECT_EQ(RegisterTaskReference<PicList>(nullptr), 0);
    // Registering the same object twice gives two independent numbers. Withdrawing the first
    // leaves the second working, so each registration needs its own withdrawal.
    const SInt32 other = RegisterTaskReference(&list);
    EXPECT_NE(other, reference);
    WithdrawTaskReference(reference);
    EXPECT_EQ(ResolveTaskReference<PicList>(reference), nullptr);
    EXPECT_EQ(ResolveTaskReference<PicList>(other), &list);
    WithdrawTaskReference(other);
}

TEST_F(GraphNodeTasksTest, TimeFrameReplacesTheTargetItemAndDeletesItsTemporaryGate)
{
    SInt32 reference = 0;
    auto target = Target(reference);
    const SInt32 gatesBefore = LiveGates();
    for (bool withGates : {false, true}) {
        SCOPED_TRACE(withGates);
        TaskInput input = TimeFrameInput(100, 199, reference, 1, withGates);
        TaskOutput output;
        // Set to failure beforehand, so kTaskDone below can only come from the call.
        output.result = kTaskFailed;
        a->ExecuteTask(input, output);
        EXPECT_EQ(input.data, nullptr);
        EXPECT_EQ(output.result, kTaskDone);
        EXPECT_EQ(LiveGates(), gatesBefore);
        // The count stays at one because the new picture takes the place of item 1 and is not
        // appended.
        ASSERT_EQ(target->GetCount(), 1u);
        EXPECT_NE(TitleOf(target->GetItem(1)), "Old");
    }
    WithdrawTaskReference(reference);
}

// The byte size of the picture stands in for how much was drawn: events 0 to 9 must give a smaller
// picture than 0 to 999. Asking for 0 to 9 again must give the first size, so nothing of the
// larger frame carries over.
TEST_F(GraphNodeTasksTest, TimeFramesDrawOnlyTheirSlice)
{
    SInt32 reference = 0;
    auto target = Target(reference);
    auto frameSize = [&](SInt32 first, SInt32 last) {
        TaskInput input = TimeFrameInput(first, last, reference, 1, false);
        TaskOutput output;
        a->ExecuteTask(input, output);
        return target->GetItem(1)->GetSize();
    };
    const SInt32 few = frameSize(0, 9);
    const SInt32 all = frameSize(0, 999);
    EXPECT_LT(few, all);
    EXPECT_EQ(frameSize(0, 9), few);
    WithdrawTaskReference(reference);
}

TEST_F(GraphNodeTasksTest, FrameForAGoneTargetOrAMissingItemIsDropped)
{
    SInt32 reference = 0;
    auto target = Target(reference);
    struct Case {
        SInt32 reference;
        SInt32 index;
    };
    // In turn: a number not registered, an index past the single item, index 0 although items
    // count from 1, and reference 0. In these cases the frame is dropped without touching item 1.
    const Case cases[] = {{reference + 1000, 1}, {reference, 2}, {reference, 0}, {0, 1}};
    for (const Case& c : cases) {
        TaskInput input = TimeFrameInput(0, 99, c.reference, c.index, false);
        TaskOutput output;
        a->ExecuteTask(input, output);
        EXPECT_EQ(TitleOf(target->GetItem(1)), "Old");
    }
    WithdrawTaskReference(reference);
}

TEST_F(GraphNodeTasksTest, ParameterRangeFrameGatesTheRangeOnlyWhileItRuns)
{
    SInt32 reference = 0;
    auto target = Target(reference);
    const SInt32 xReference = RegisterTaskReference(x);
    LoadedSample other(&workspace);
    // Has the same name "X" as the node's parameter but belongs to another sample, so a match by
    // name is not enough to be accepted.
    GParameter foreign(SString("X"), SString(), &other);
    const SInt32 foreignReference = RegisterTaskReference(&foreign);
    const SInt32 gatesBefore = LiveGates();
    struct Case {
        SInt32 parameter;
        bool replaced;
    };
    // The layout is that of a time frame, with low and high in place of the event numbers and the
    // parameter's reference added before the gates flag.
    auto run = [&](SInt32 parameter, SInt32 low, SInt32 high, bool withGates) {
        TaskData data;
        SCommonStreamIO& out = data.Out();
        PutFrame(out, Rect{0, 0, 256, 256});
        out << low << high << SInt32(0);
        Handle specData = spec.CopyToHandle();
        out.WriteHandle(specData);
        DisposeHandle(specData);
        out << reference << SInt32(1) << parameter;
        PutFlag(out, withGates);
        TaskInput input;
        input.code = kMakeParmFrameTask;
        input.data = data.Detach();
        TaskOutput output;
        a->ExecuteTask(input, output);
        EXPECT_EQ(input.data, nullptr);
        EXPECT_EQ(LiveGates(), gatesBefore);
    };
    // Unknown, wrong-kind and foreign parameters leave the item alone.
    const Case cases[] = {{0, false}, {reference, false}, {foreignReference, false}, {xReference, true}};
    // The accepted parameter has to be the last case: once it replaces the item, the title "Old"
    // is gone and a later refusal could not be seen.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameter);
        run(c.parameter, 20, 80, true);
        EXPECT_EQ(TitleOf(target->GetItem(1)) != "Old", c.replaced);
    }
    run(xReference, 20, 80, false);
    // The range 20 to 80 must give a smaller picture than 0 to 255, which shows that the range
    // really limits what is drawn.
    const SInt32 narrow = target->GetItem(1)->GetSize();
    run(xReference, 0, 255, false);
    EXPECT_LT(narrow, target->GetItem(1)->GetSize());
    WithdrawTaskReference(reference);
    WithdrawTaskReference(xReference);
    WithdrawTaskReference(foreignReference);
}

// The data end after the first event number, so reading the last one runs past the end and must
// throw. The handle is still taken from the input, so a caller must not dispose of it after the
// exception.
TEST_F(GraphNodeTasksTest, TruncatedTaskDataIsAnErrorNotGarbage)
{
    TaskData data;
    SCommonStreamIO& out = data.Out();
    PutFrame(out, Rect{0, 0, 256, 256});
    out << SInt32(0);
    TaskInput input;
    input.code = kMakeTimeFrameTask;
    input.data = data.Detach();
    TaskOutput output;
    EXPECT_THROW(a->ExecuteTask(input, output), LException);
    EXPECT_EQ(input.data, nullptr);
}

TEST_F(GraphNodeTasksTest, LayoutFrameReturnsARegisteredPictureAndTheCookie)
{
    TaskInput input = LayoutFrameInput(0x12345678);
    TaskOutput output;
    a->ExecuteTask(input, output);
    EXPECT_EQ(input.data, nullptr);
    ASSERT_NE(output.data, nullptr);
    ASSERT_EQ(GetHandleSize(output.data), 8);
    const auto* bytes = reinterpret_cast<const unsigned char*>(*output.data);
    // The result is eight bytes: the picture's reference, high byte first, then the cookie
    // unchanged. Putting the number together by shifts keeps the check independent of the
    // machine's byte order.
    const SInt32 reference = SInt32(UInt32(bytes[0]) << 24 | UInt32(bytes[1]) << 16 | UInt32(bytes[2]) << 8 | bytes[3]);
    EXPECT_EQ(std::vector<unsigned char>(bytes + 4, bytes + 8), (std::vector<unsigned char>{0x12, 0x34, 0x56, 0x78}));
    // The receiver owns the picture that the reference names. The reference is withdrawn further
    // down, before this pointer deletes the picture at the end of the test.
    std::unique_ptr<PicList> picture(ResolveTaskReference<PicList>(reference));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(TitleOf(picture.get()), "GraphNode GetPic");
    WithdrawTaskReference(reference);
    DisposeHandle(output.data);
}

TEST_F(GraphNodeTasksTest, AnnotationBoxDrawsTheParsedTextIntoItemOne)
{
    AnnotationBoxDouble& textBox = TheAnnotationBoxDouble();
    SInt32 reference = 0;
    auto target = Target(reference);
    TaskData data;
    SCommonStreamIO& out = data.Out();
    // The two frames use eight different numbers, so a swapped side or a swapped frame shows in
    // the checks on top, right and left. No item index is written, since the text goes to item 1.
    PutFrame(out, Rect{1, 2, 3, 4});
    out << reference << SInt32(kAnnotateNodeName | kAnnotateExtraText);
    PutFlag(out, true);
    TextTraitsRecord traits{};
    traits.size = 14;
    Handle traitsData = NewHandle(sizeof(traits));
    std::memcpy(*traitsData, &traits, sizeof(traits));
    out.WriteHandle(traitsData);
    DisposeHandle(traitsData);
    PutFrame(out, Rect{5, 6, 7, 8});
    PutFlag(out, false);
    out << SString("") << SString("1<2");
    TaskInput input;
    input.code = kDrawAnnotationBoxTask;
    input.data = data.Detach();
    TaskOutput output;
    a->ExecuteTask(input, output);
    WithdrawTaskReference(reference);

    EXPECT_EQ(input.data, nullptr);
    // A doubled bracket is no command: the text language passes it on.
    EXPECT_EQ(textBox.text, "A\r1<<2");
    EXPECT_EQ(textBox.box.top, 1);
    EXPECT_EQ(textBox.box.right, 4);
    EXPECT_EQ(textBox.secondBox.left, 6);
    EXPECT_EQ(textBox.traits.size, 14);
    EXPECT_EQ(textBox.calls, 1);
    EXPECT_EQ(TitleOf(target->GetItem(1)), "Text Box");
}

}  // namespace

TEST_F(GraphNodeTasksTest, LayoutFramesQueuedByALayerJobReplaceTheLayersTheirCookiesName)
{
    // A layer job counting in a parent that only counts.
    struct CountingParent : QYMLDrawerJob {
        void IncrementTasks() override { ++in; }
        void DecrementTasks(UInt8 cancelled) override { out.push_back(cancelled); }
        LBroadcaster& JobBroadcaster() override { return broadcaster; }
        // Holds how often the job reported work begun, while out keeps the cancelled value of each
        // report of work ended.
        int in = 0;
        std::vector<UInt8> out;
        LBroadcaster broadcaster;
    } parent;
    PicList layers(Rect{0, 0, 200, 300}, "item");
    for (int i = 0; i < 3; ++i) layers.AddPic(new Pic("Old"), Rect{0, 0, 200, 300}, 0x7FFFFFFF);
    LayoutMultiLayerProcessor* job = LayoutMultiLayerProcessor::New(&parent, false);
    const LayoutMultiLayerProcessor::Ref ref(job);
    job->SetPicList(&layers);
    // The cookie is the layer's index from 0, while GetItem counts from 1. Cookies 2 and 0
    // therefore replace items 3 and 1, and item 2 keeps "Old".
    for (const SInt32 layer : {2, 0}) {
        TaskInput input = LayoutFrameInput(layer);
        job->AddTask(54, 1700, a, input);
    }
    manager.DoTasks(false);
    // Two frames were queued, but the parent hears one ending with 0: the job reports for itself,
    // not for each frame.
    EXPECT_EQ(parent.out, std::vector<UInt8>{0});
    const char* expected[] = {"GraphNode GetPic", "Old", "GraphNode GetPic"};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(TitleOf(layers.GetItem(i + 1)), expected[i]) << "layer " << i;
    EventRecord idle{};
    LPeriodical::DevoteTimeToIdlers(idle);
    // Once the idlers have had their time the job is gone and Ref answers null, so the test holds
    // the job through Ref and does not delete it.
    EXPECT_EQ(ref.Get(), nullptr);
}
