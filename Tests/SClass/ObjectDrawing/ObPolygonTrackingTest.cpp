#include "SClass/ObjectDrawing/ObPolygon.h"

#include "SClass/ObjectDrawing/ObDrawView.h"
#include "Tests/SClass/ObjectDrawing/ObPolygonTestSupport.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace polygontest;

namespace {

// A 256 x 256 view and the headless pump playing a hand: at each pump the
// next position of the mouse and of the button.
class ObPolygonTracking : public ::testing::Test {
protected:
    struct Step {
        Point mouse;
        bool button;
    };
    void SetUp() override
    {
        mPump = &TheEventPumpDouble();
        mOld = EventPumpService::Install(mPump);
        mPump->FixTicks(1000);
        mView.ResizeFrameTo(256, 256, false);
    }
    void TearDown() override
    {
        EventPumpService::Install(mOld);
    }
    // Presses at from, drags through the points, lets go at the last one.
    void Drag(Point from, std::vector<Point> through, EventModifiers mods = 0)
    {
        mSteps.clear();
        for (const Point& p : through)
            mSteps.push_back({p, true});
        mSteps.push_back({through.empty() ? from : through.back(), false});
        mNext = 0;
        mPump->mouse = from;
        mPump->button = true;
        mPump->modifiers = mods;
        mPump->onPump = [this](HeadlessEventPump& p) {
            if (mNext >= mSteps.size())
                return;
            const Step& s = mSteps[mNext++];
            const bool released = p.button && !s.button;
            p.mouse = s.mouse;
            p.button = s.button;
            if (released)
                p.PostMouse(mouseUp, s.mouse);
        };
    }
    std::unique_ptr<ObPolygon> Shape(std::vector<Point> pts, UInt32 type = kObPolygonType)
    {
        auto p = std::make_unique<ObPolygon>(SInt32(type), SDimension16{256, 256});
        p->SetVertices(pts.data(), SInt32(pts.size()));
        return p;
    }

    HeadlessEventPump* mPump = nullptr;
    IEventPump* mOld = nullptr;
    std::vector<Step> mSteps;
    size_t mNext = 0;
    ObDrawView mView;
};

}  // namespace

TEST_F(ObPolygonTracking, DraggingAVertexMovesOnlyThatVertex)
{
    auto tri = Shape({P(50, 50), P(150, 50), P(100, 150)});
    Drag(P(151, 51), {P(160, 60), P(180, 70)});
    tri->Track(P(151, 51), &mView, nullptr, nullptr);   // no linked list: none
    EXPECT_TRUE(tri->GetMacPoint(0) == P(50, 50));
    EXPECT_TRUE(tri->GetMacPoint(1) == P(180, 70)) << Str(tri->GetMacPoint(1));
    EXPECT_TRUE(tri->GetMacPoint(2) == P(100, 150));
    EXPECT_EQ(tri->GetBounds().right, 180);

    // A drag beyond the frame is pinned to it.
    Drag(P(180, 70), {P(400, 70)});
    tri->Track(P(180, 70), &mView, nullptr, nullptr);
    EXPECT_TRUE(tri->GetMacPoint(1) == P(255, 70)) << Str(tri->GetMacPoint(1));

    // A click off every vertex changes nothing and leaves the hand alone.
    Drag(P(10, 200), {P(30, 220)});
    tri->Track(P(10, 200), &mView, nullptr, nullptr);
    EXPECT_TRUE(tri->GetMacPoint(1) == P(255, 70));
    EXPECT_EQ(mNext, 0u);
}

TEST_F(ObPolygonTracking, LinkedPolygonsShareTheDraggedVertex)
{
    auto a = Shape({P(50, 50), P(150, 50), P(100, 150)});
    auto b = Shape({P(150, 50), P(200, 150), P(100, 150)});
    auto far = Shape({P(10, 10), P(20, 10), P(20, 20)});
    TSArray<ObPolygon*> linked;
    linked.InsertItem(0, b.get());
    linked.InsertItem(1, far.get());   // no vertex at the point: left out
    Drag(P(150, 50), {P(170, 30)});
    a->Track(P(150, 50), &mView, nullptr, &linked);
    EXPECT_TRUE(a->GetMacPoint(1) == P(170, 30));
    EXPECT_TRUE(b->GetMacPoint(0) == P(170, 30));
    EXPECT_TRUE(far->GetMacPoint(0) == P(10, 10));
    EXPECT_TRUE(far->GetMacPoint(2) == P(20, 20));
    EXPECT_EQ(b->GetBounds().top, 30);

    // Unlinked, b keeps its copy of the shared vertex.
    Drag(P(100, 150), {P(95, 140)});
    a->Track(P(100, 150), &mView, nullptr, nullptr);   // b not linked this time
    EXPECT_TRUE(a->GetMacPoint(2) == P(95, 140));
    EXPECT_TRUE(b->GetMacPoint(2) == P(100, 150));
}

TEST_F(ObPolygonTracking, QuadrantCentreMovesAllFour)
{
    // Four quadrants meeting at the Mac point (128, 128), reaching past the
    // frame; the centre is each one's vertex 0.
    std::vector<std::unique_ptr<ObPolygon>> quads;
    quads.push_back(Shape({P(128, 128), P(128, 400), P(-100, 400), P(-100, 128)}));
    quads.push_back(Shape({P(128, 128), P(400, 128), P(400, 400), P(128, 400)}));
    quads.push_back(Shape({P(128, 128), P(128, -100), P(400, -100), P(400, 128)}));
    quads.push_back(Shape({P(128, 128), P(-100, 128), P(-100, -100), P(128, -100)}));
    TSArray<ObPolygon*> others;
    for (size_t i = 1; i < 4; ++i)
        others.InsertItem(others.GetCount(), quads[i].get());
    ASSERT_TRUE(quads[0]->PolysWithThisAreQuads(&others));

    Drag(P(128, 128), {P(110, 140), P(100, 150)});
    quads[0]->Track(P(128, 128), &mView, nullptr, &others);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(quads[i]->GetMacPoint(0) == P(100, 150)) << Str(quads[i]->GetMacPoint(0));
        // Still a quadrant: its centre's neighbours are back beyond the frame.
        EXPECT_TRUE(quads[0]->PossibleQuad(quads[i].get()));
        EXPECT_EQ(quads[i]->GetNVertices(), 4);
    }
    // The neighbours follow the lines from the new centre (raw (100, 106))
    // through where the old edges met the frame, (128, 0) and (0, 128).
    const Point n1 = quads[0]->GetRawPoint(1), n3 = quads[0]->GetRawPoint(3);
    EXPECT_TRUE(n1.h > 128 && n1.v < 0) << Str(n1);
    EXPECT_TRUE(n3.h < 0 && n3.v > 128) << Str(n3);
}

TEST_F(ObPolygonTracking, ShiftResizesARectangle)
{
    const std::vector<Point> square = {P(50, 50), P(150, 50), P(150, 150), P(50, 150)};
    struct Case {
        const char* what;
        std::vector<Point> path;
        Rect bounds;
    };
    const Case cases[] = {
        {"to a new corner", {P(170, 160), P(200, 180)}, Rect{50, 50, 180, 200}},
        {"not moved", {}, Rect{50, 50, 150, 150}},
        {"past the opposite corner", {P(20, 10)}, Rect{10, 20, 50, 50}},
        {"onto the opposite corner", {P(50, 50)}, Rect{50, 50, 52, 52}},
    };
    for (const Case& c : cases) {
        auto r = Shape(square);
        Drag(P(150, 150), c.path, shiftKey);
        r->Track(P(150, 150), &mView, nullptr, nullptr);
        const Rect b = r->GetBounds();
        EXPECT_TRUE(b == c.bounds) << c.what << ": " << b.left << "," << b.top << "," << b.right << "," << b.bottom;
        EXPECT_EQ(r->GetNVertices(), 4) << c.what;
        // Axis-parallel: every edge keeps h or v.
        for (SInt32 i = 0; i < 4; ++i) {
            const Point p = r->GetMacPoint(i), q = r->GetMacPoint((i + 1) % 4);
            EXPECT_TRUE(p.h == q.h || p.v == q.v) << c.what << " edge " << i;
        }
    }
    // The vertex order is kept: vertex 2 stays the dragged corner.
    auto r = Shape(square);
    Drag(P(150, 150), {P(200, 180)}, shiftKey);
    r->Track(P(150, 150), &mView, nullptr, nullptr);
    EXPECT_TRUE(r->GetMacPoint(2) == P(200, 180)) << Str(r->GetMacPoint(2));
    EXPECT_TRUE(r->GetMacPoint(0) == P(50, 50));

    // With Option as well, the corner is dragged as a plain vertex.
    auto free = Shape(square);
    Drag(P(150, 150), {P(200, 180)}, shiftKey | optionKey);
    free->Track(P(150, 150), &mView, nullptr, nullptr);
    EXPECT_TRUE(free->GetMacPoint(2) == P(200, 180));
    EXPECT_TRUE(free->GetMacPoint(1) == P(150, 50));
}
