#include "Source/Analysis/Platforms/Kinetics/OKineticsMarker.h"

#include "Platform/Framework/LArray.h"
#include "SClass/FilesAndStreams/SHandleStream.h"
#include "Source/Analysis/Platforms/Kinetics/FKineticsNode.h"
#include "Tests/Source/Platforms/Kinetics/KineticsTestSupport.h"
#include "Tests/Source/Workspace/Nodes/StatNodeTestSample.h"
#include "Tests/Source/Workspace/Nodes/MemorySample.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A slice whose node answers a given time maximum, counting the questions.
class FixedMaximumSlice : public OKineticsMarker {
public:
    using OKineticsMarker::OKineticsMarker;
    float maximum = 1000.0f;
    int asked = 0;

protected:
    float FetchTimeMaximum(bool) override
    {
        ++asked;
        return maximum;
    }
};

// Never dereferenced: the slices above answer for their node.
FKineticsNode* SliceNodeToken()
{
    static char token;
    return reinterpret_cast<FKineticsNode*>(&token);
}

Point SliceRaw(const OKineticsMarker& slice, SInt32 i)
{
    return const_cast<OKineticsMarker&>(slice).GetRawPoint(i);
}

}  // namespace

TEST(OKineticsMarkerTest, VerticesAndTimesConvertThroughTheTimeMaximum)
{
    // Drawn from raw h 64 to 128 with a time maximum of 1000: 250 to 500.
    FixedMaximumSlice drawn(SDimension16{256, 256}, false);
    EXPECT_EQ(drawn.GetType(), UInt32(kObKineticsType));
    EXPECT_FALSE(drawn.ShowAnnotation());
    const Point ends[2] = {Point{90, 64}, Point{90, 128}};
    drawn.SetRawPoints(ends, 2);
    drawn.SetKineticsNode(SliceNodeToken());  // times unknown: taken from the vertices
    float start = 0, end = 0;
    drawn.GetBoundingTimes(start, end);
    EXPECT_FLOAT_EQ(start, 250.0f);
    EXPECT_FLOAT_EQ(end, 500.0f);
    EXPECT_EQ(drawn.GetVerticalPosition(), 90);
    // Times back to vertices, given in either order.
    drawn.SetBoundingTimes(500.0f, 250.0f);
    EXPECT_EQ(SliceRaw(drawn, 0).h, 64);
    EXPECT_EQ(SliceRaw(drawn, 1).h, 128);
    EXPECT_EQ(SliceRaw(drawn, 0).v, 90);
    drawn.SetBoundingTimes(100.0f, 999.0f);
    EXPECT_EQ(SliceRaw(drawn, 0).h, 25);   // trunc(25.6)
    EXPECT_EQ(SliceRaw(drawn, 1).h, 255);  // trunc(255.7)
    EXPECT_EQ(drawn.asked, 1) << "the time maximum is fetched once";
    drawn.SetBoundingTimes(-1e9f, 1e9f);  // far off the axis: held at the coordinates' limits
    EXPECT_NEAR(SliceRaw(drawn, 0).h, -32767, 1);
    EXPECT_NEAR(SliceRaw(drawn, 1).h, 32767, 1);

    // Vertical slices run along v, their position along h.
    FixedMaximumSlice vertical(10.0f, 20.0f, 40, true);
    vertical.maximum = 256.0f;
    vertical.SetKineticsNode(SliceNodeToken());
    EXPECT_EQ(SliceRaw(vertical, 0).v, 10);
    EXPECT_EQ(SliceRaw(vertical, 1).v, 20);
    EXPECT_EQ(SliceRaw(vertical, 0).h, 40);
}

TEST(OKineticsMarkerTest, UnboundCopiedAndStreamedSlices)
{
    // Unbound: times kept, nothing placed, position 128.
    FixedMaximumSlice unbound(30.0f, 10.0f, 60, false);
    float start = 0, end = 0;
    unbound.GetBoundingTimes(start, end);
    EXPECT_EQ(start, 10.0f);
    EXPECT_EQ(end, 30.0f);
    EXPECT_EQ(unbound.asked, 0);
    OKineticsMarker copy(unbound);
    copy.GetBoundingTimes(start, end);
    EXPECT_EQ(start, 10.0f);
    EXPECT_EQ(end, 30.0f);
    EXPECT_EQ(copy.GetVerticalPosition(), OKineticsMarker::kDefaultVerticalPosition);
    EXPECT_EQ(copy.GetKineticsNode(), nullptr);
    EXPECT_TRUE(copy.IsEqual(static_cast<OKineticsMarker*>(&unbound)));
    copy.SetBoundingTimes(10.0f, 31.0f);
    EXPECT_FALSE(copy.IsEqual(static_cast<OKineticsMarker*>(&unbound)));
    EXPECT_FALSE(copy.IsEqual(static_cast<OKineticsMarker*>(nullptr)));

    // The old stream holds only the range marker: times come from its
    // vertices, its position from the first vertex, once bound.
    FixedMaximumSlice source(SDimension16{256, 256}, false);
    const Point ends[2] = {Point{70, 32}, Point{70, 64}};
    source.SetRawPoints(ends, 2);
    SHandleStream out;
    out.SetVersion(125);
    source.PutSelf(&out);
    Handle bytes = out.DetachDataHandle();
    SHandleStream in(bytes);
    in.SetVersion(125);
    FixedMaximumSlice read(in);
    EXPECT_EQ(read.GetType(), UInt32(kObKineticsType));
    read.GetBoundingTimes(start, end);
    EXPECT_EQ(start, -1.0f);
    EXPECT_EQ(read.GetVerticalPosition(), OKineticsMarker::kDefaultVerticalPosition);
    read.maximum = 512.0f;
    read.SetKineticsNode(SliceNodeToken());
    read.GetBoundingTimes(start, end);
    EXPECT_FLOAT_EQ(start, 64.0f);
    EXPECT_FLOAT_EQ(end, 128.0f);
    EXPECT_EQ(read.GetVerticalPosition(), 70);
}

TEST(OKineticsMarkerTest, ATimeMaximumOfZeroConvertsNothing)
{
    FixedMaximumSlice slice(40.0f, 80.0f, 50, false);
    slice.maximum = 0.0f;
    slice.SetKineticsNode(SliceNodeToken());
    EXPECT_EQ(SliceRaw(slice, 0).h, 0);
    EXPECT_EQ(SliceRaw(slice, 1).h, 0);
    const Point ends[2] = {Point{50, 10}, Point{50, 200}};
    slice.SetRawPoints(ends, 2);
    slice.ConvertVerticesToTime();
    float start = 0, end = 0;
    slice.GetBoundingTimes(start, end);
    EXPECT_EQ(start, 40.0f);
    EXPECT_EQ(end, 80.0f);
}

TEST(OKineticsMarkerTest, ComparatorOrdersByTruncatedStartDifference)
{
    OKineticsMarker a(10.2f, 20.0f, 128, false), b(10.9f, 11.0f, 128, false), c(12.0f, 13.0f, 128, false),
        d(10.5f, 11.0f, 128, false), huge(3e9f, 3e9f, 128, false), tiny(-3e9f, 0.0f, 128, false);
    struct Case {
        const OKineticsMarker* one;
        const OKineticsMarker* two;
        SInt32 result;
    } cases[] = {{&a, &b, 0}, {&b, &a, 0}, {&c, &d, 1}, {&d, &c, -1}, {nullptr, &a, 1}, {&a, nullptr, 1},
                 {&huge, &tiny, 2147483647}, {&tiny, &huge, -2147483647}};
    for (const Case& k : cases) EXPECT_EQ(FTimeSliceComparator::CompareSlices(k.one, k.two), k.result);
    // Through the framework's array, which owns the clone it is given.
    OKineticsMarker e(50.0f, 60.0f, 128, false);
    LArray sorted(sizeof(OKineticsMarker*), sTimeComparator->Clone(), true);
    for (OKineticsMarker* s : {&e, &c, &a}) sorted.AddItem(&s, sizeof(s));
    const OKineticsMarker* order[] = {&a, &c, &e};
    for (UInt32 i = 0; i < 3; ++i) {
        OKineticsMarker* got = nullptr;
        sorted.FetchItemAt(ArrayIndexT(i + 1), &got);
        EXPECT_EQ(got, order[i]) << i;
    }
}

// A kinetics node under population A (events 0..59) of a sample whose
// event i lies at time 3 i.
class KineticsSliceNodeTest : public stattree::StatTree {
protected:
    void SetUp() override
    {
        StatTree::SetUp();
        time = kinetictest::AddTimeParameter(sample, stattree::kEvents, 3);
    }
    GParameter* time = nullptr;
};

TEST_F(KineticsSliceNodeTest, TheTimeMaximumIsThePopulationsLastTime)
{
    auto* node = new FKineticsNode(c);  // C: events 50..69
    c->InsertChild(node, false);
    OKineticsMarker slice(0.0f, 103.5f, 128, false);
    slice.SetKineticsNode(node);
    EXPECT_FLOAT_EQ(slice.GetTimeMaximum(), 207.0f);
    EXPECT_EQ(SliceRaw(slice, 1).h, 128);  // 103.5 of 207 is half of 256

    // Plainly over all events and through a mask.
    EXPECT_FLOAT_EQ(OKineticsMarker::TimeMaximumOf(time, gates, -1), 297.0f);
    StGetFullMask maskA(a);
    EXPECT_FLOAT_EQ(OKineticsMarker::TimeMaximumOf(time, gates, maskA.Get()), 177.0f);
    EXPECT_EQ(OKineticsMarker::TimeMaximumOf(nullptr, gates, -1), 0.0f);
}
