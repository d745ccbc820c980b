// Handle drags of lines, ellipses and ovals with a scripted hand: the mouse
// moves in port coordinates of a view placed away from the port's origin,
// so that every conversion between port, view and model shows.
#include "SClass/ObjectDrawing/ObEllipse.h"
#include "SClass/ObjectDrawing/ObLine.h"
#include "SClass/PanesAndViews/SPaneUpdater.h"

#include "Platform/Framework/UEventPump.h"
#include "SClass/ObjectDrawing/ObDrawView.h"
#include "Tests/SClass/ObjectDrawing/ObDrawTestShapes.h"
#include "Tests/Source/Utilities/PicTestSupport.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>


namespace {

// Pixels of the world that are not white inside r.
int InkIn(const pictest::World& world, const Rect& r)
{
    const std::vector<UInt16> px = world.Pixels();
    const Rect all = world.Bounds();
    const int width = all.right - all.left;
    int n = 0;
    for (int v = r.top; v < r.bottom; ++v)
        for (int h = r.left; h < r.right; ++h) {
            const size_t i = 3 * static_cast<size_t>(v * width + h);
            n += (px[i] != 0xFFFF || px[i + 1] != 0xFFFF || px[i + 2] != 0xFFFF) ? 1 : 0;
        }
    return n;
}

// The view's frame is 256 x 256 at (20, 30) of the port: view-local
// (h, v) is port (h + 20, v + 30).
constexpr SInt16 kDH = 20, kDV = 30;

Point Port(Point local)
{
    return P(static_cast<SInt16>(local.h + kDH), static_cast<SInt16>(local.v + kDV));
}

class ObTrack : public ::testing::Test {
protected:
    void SetUp() override
    {
        mPump = &TheEventPumpDouble();
        mOld = EventPumpService::Install(mPump);
        mPump->FixTicks(1000);
        mView.ResizeFrameTo(256, 256, false);
        mView.PlaceInSuperFrameAt(kDH, kDV, false);
    }
    void TearDown() override
    {
        EventPumpService::Install(mOld);
    }
    // The button is down at from (view-local) and the hand still there when
    // tracking starts; it moves through the port points and lets go at the
    // last one.
    void Drag(Point from, std::vector<Point> through, EventModifiers mods = 0)
    {
        std::vector<HeadlessEventPump::HandStep> steps{{Port(from), true}};
        for (const Point& p : through)
            steps.push_back({p, true});
        steps.push_back({through.back(), false});
        mPump->mouse = Port(from);
        mPump->button = true;
        mPump->modifiers = mods;
        mPump->PlayHand(steps);
    }
    int Pumps() const { return mPump->pumpCount[0] + mPump->pumpCount[1] + mPump->pumpCount[2]; }

    HeadlessEventPump* mPump = nullptr;
    IEventPump* mOld = nullptr;
    ObDrawView mView;
};

// ---- lines ------------------------------------------------------------------------------

std::unique_ptr<ObLine> Line(ObDrawView* view)
{
    auto line = std::make_unique<ObLine>(view);
    line->SetStartPoint(P(10, 20));
    line->SetEndPoint(P(50, 40));
    return line;
}

TEST_F(ObTrack, DraggingALineEndMovesThatEndOnly)
{
    struct Case {
        const char* what;
        float magnification;
        Point click;                  // model
        std::vector<Point> through;   // port
        EventModifiers mods;
        Point start, end;             // model
    } cases[] = {
        {"end", 1.0f, P(50, 40), {Port(P(60, 45)), Port(P(70, 45))}, 0, P(10, 20), P(70, 45)},
        {"start", 1.0f, P(11, 21), {Port(P(0, 5))}, 0, P(0, 5), P(50, 40)},
        // Shift: 60 right and 23 down of the start is horizontal; 50 right
        // and 23 down the diagonal that keeps the vertical distance.
        {"shift horizontal", 1.0f, P(50, 40), {Port(P(70, 43))}, shiftKey, P(10, 20), P(70, 20)},
        {"shift diagonal", 1.0f, P(50, 40), {Port(P(60, 43))}, shiftKey, P(10, 20), P(33, 43)},
        // Beyond the frame the end stays on its edge.
        {"pinned", 1.0f, P(50, 40), {Port(P(400, 40))}, 0, P(10, 20), P(255, 40)},
        // At magnification 2 the hand moves in magnified pixels.
        {"magnified", 2.0f, P(50, 40), {Port(P(140, 80))}, 0, P(10, 20), P(70, 40)},
        // Pressed and let go without moving: nothing changes.
        {"still", 2.0f, P(50, 40), {Port(P(100, 80))}, 0, P(10, 20), P(50, 40)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mView.PokeMagnification(c.magnification);
        auto line = Line(&mView);
        Drag(c.click, c.through, c.mods);
        line->Track(c.click, &mView, nullptr, nullptr);
        EXPECT_EQ(line->GetStartPoint(), c.start) << Str(line->GetStartPoint());
        EXPECT_EQ(line->GetEndPoint(), c.end) << Str(line->GetEndPoint());
        Rect spanned;
        Pt2Rect(c.start, c.end, &spanned);
        EXPECT_EQ(line->ObDraw::GetBounds(), spanned);
    }
}

// A caption beside the line (a graph pane's values) follows every step of
// the hand; a hand that stays put tells it nothing.
TEST_F(ObTrack, ALineEndDragTellsItsCaptionAtEachStep)
{
    struct CountingCaption : SCaptionValueDisplayer {
        CountingCaption() : SCaptionValueDisplayer(SPaneInfo{}, 0) {}
        void ForceUpdate() override { ++updates; }
        int updates = 0;
    };
    struct Case {
        const char* what;
        std::vector<Point> through;   // port
        int updates;
    } cases[] = {
        {"two places", {Port(P(60, 45)), Port(P(60, 45)), Port(P(60, 45)), Port(P(70, 45)), Port(P(70, 45))}, 2},
        {"still", {Port(P(50, 40))}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto line = Line(&mView);
        CountingCaption caption;
        Drag(P(50, 40), c.through);
        line->Track(P(50, 40), &mView, &caption, nullptr);
        EXPECT_EQ(caption.updates, c.updates);
    }
}

TEST_F(ObTrack, ALineIsNotDraggedByItsBodyOrFromOffIt)
{
    auto line = Line(&mView);
    const Rect before = line->ObDraw::GetBounds();
    for (const Point click : {P(30, 30), P(200, 200)}) {
        Drag(click, {Port(P(100, 100))});
        line->Track(click, &mView, nullptr, nullptr);
        EXPECT_EQ(line->GetStartPoint(), P(10, 20));
        EXPECT_EQ(line->GetEndPoint(), P(50, 40));
        EXPECT_EQ(line->ObDraw::GetBounds(), before);
        EXPECT_EQ(Pumps(), 0) << "the hand was followed";
    }
}

// ---- true ellipses ------------------------------------------------------------------------

// The 100 x 50 ellipse about (150, 100), major axis horizontal.
std::unique_ptr<ObTrueEllipse> Flat()
{
    auto e = std::make_unique<ObTrueEllipse>();
    Point pts[] = {P(100, 100), P(200, 100), P(150, 125), P(150, 75)};
    e->SetMacPoints(pts, 4);
    return e;
}

TEST_F(ObTrack, DraggingAnEllipseHandleEndsWhereTheAxesSay)
{
    struct Case {
        const char* what;
        Point click;                 // Mac point
        std::vector<Point> through;  // port
        Point expected[4];
    } cases[] = {
        // A major end 20 from the centre: the former minor axis becomes the
        // major one; the path the hand took does not count.
        {"major end inward", P(100, 100), {Port(P(60, 140)), Port(P(130, 100))},
         {P(150, 125), P(150, 75), P(130, 100), P(170, 100)}},
        {"minor end outward", P(150, 125), {Port(P(150, 40))},
         {P(150, 40), P(150, 160), P(200, 100), P(100, 100)}},
        {"major end turned", P(200, 100), {Port(P(150, 50))},
         {P(150, 50), P(150, 150), P(175, 100), P(125, 100)}},
        // Pinned into the frame: (150, -60) becomes (150, 0).
        {"pinned", P(150, 75), {Port(P(150, -60))}, {P(150, 0), P(150, 200), P(200, 100), P(100, 100)}},
        // Let go where it was pressed: the ellipse stays as it was.
        {"still", P(100, 100), {Port(P(100, 100))}, {P(100, 100), P(200, 100), P(150, 125), P(150, 75)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto e = Flat();
        // A drag in progress, its handles a pixel off: cleared by the track.
        e->SetRawComputationalOffset(1, 1);
        Drag(c.click, c.through);
        e->Track(c.click, &mView, nullptr, nullptr);
        for (SInt32 i = 0; i < 4; ++i)
            EXPECT_EQ(e->GetMacPoint(i), c.expected[i]) << i << " " << Str(e->GetMacPoint(i));
        SInt16 oh = -1, ov = -1;
        e->GetRawComputationalOffset(oh, ov);
        EXPECT_EQ(oh, 0);
        EXPECT_EQ(ov, 0);
        EXPECT_EQ(e->ObDraw::GetBounds(), e->GetBounds());
    }

    // Minor ends that coincide are stored a pixel apart, even by a press
    // that never moves.
    ObTrueEllipse thin;
    Point pts[] = {P(100, 100), P(200, 100), P(150, 100), P(150, 100)};
    thin.SetMacPoints(pts, 4);
    Drag(P(100, 100), {Port(P(100, 100))});
    thin.Track(P(100, 100), &mView, nullptr, nullptr);
    EXPECT_EQ(thin.GetMacPoint(2), P(150, 99));
    EXPECT_EQ(thin.GetMacPoint(3), P(150, 101));
}

TEST_F(ObTrack, AClickOffTheEllipseHandlesChangesNothing)
{
    auto e = Flat();
    e->SetRawComputationalOffset(3, 4);
    Drag(P(150, 100), {Port(P(10, 10))});
    e->Track(P(150, 100), &mView, nullptr, nullptr);
    EXPECT_EQ(e->GetMacPoint(0), P(100, 100));
    SInt16 oh = 0, ov = 0;
    e->GetRawComputationalOffset(oh, ov);
    EXPECT_EQ(oh, 3);
    EXPECT_EQ(Pumps(), 0);
}

// ---- ovals --------------------------------------------------------------------------------

std::unique_ptr<ObEllipse> Oval()
{
    auto o = std::make_unique<ObEllipse>();
    Point pts[] = {P(50, 50), P(150, 100)};
    o->SetMacPoints(pts, 2);
    return o;
}

TEST_F(ObTrack, DraggingAnOvalCornerSpansItAndTheOppositeCorner)
{
    struct Case {
        const char* what;
        Point click;                 // Mac point
        std::vector<Point> through;  // port
        Point v0, v1;                // bottom-left, top-right
    } cases[] = {
        {"first corner", P(50, 50), {Port(P(70, 60)), Port(P(30, 20))}, P(30, 100), P(150, 20)},
        {"second corner past the first", P(150, 100), {Port(P(10, 120))}, P(10, 120), P(50, 50)},
        // Released 2 pixels wide: stored 4 wide from its bottom-left corner.
        {"narrow", P(150, 100), {Port(P(52, 70))}, P(50, 70), P(54, 50)},
        {"pinned", P(150, 100), {Port(P(300, 300))}, P(50, 255), P(255, 50)},
        {"still", P(150, 100), {Port(P(150, 100))}, P(50, 100), P(150, 50)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto o = Oval();
        Drag(c.click, c.through);
        o->Track(c.click, &mView, nullptr, nullptr);
        EXPECT_EQ(o->GetMacPoint(0), c.v0) << Str(o->GetMacPoint(0));
        EXPECT_EQ(o->GetMacPoint(1), c.v1) << Str(o->GetMacPoint(1));
    }

    auto o = Oval();
    mPump->pumpCount[0] = mPump->pumpCount[1] = mPump->pumpCount[2] = 0;
    Drag(P(100, 75), {Port(P(10, 10))});
    o->Track(P(100, 75), &mView, nullptr, nullptr);
    EXPECT_EQ(o->GetMacPoint(0), P(50, 50));
    EXPECT_EQ(Pumps(), 0);
}

// ---- rubber bands ------------------------------------------------------------------------------

// Each kind is dragged through a far corner of the frame and let go near
// where it started: every exclusive-or band it drew has to be gone (the
// view's refresh shows the result), and the port's pen is as it was.
TEST_F(ObTrack, RubberBandsEraseWhatTheyDrew)
{
    const Rect farCorner = Rect{static_cast<SInt16>(kDV + 200), static_cast<SInt16>(kDH + 200),
                                static_cast<SInt16>(kDV + 256), static_cast<SInt16>(kDH + 256)};
    const Point far = Port(P(250, 250));
    struct Case {
        const char* what;
        std::function<void()> drag;
    } cases[] = {
        {"line",
         [&] {
             auto line = Line(&mView);
             Drag(P(50, 40), {far, Port(P(55, 45))});
             line->Track(P(50, 40), &mView, nullptr, nullptr);
         }},
        {"ellipse",
         [&] {
             auto e = Flat();
             Drag(P(200, 100), {far, Port(P(190, 100))});
             e->Track(P(200, 100), &mView, nullptr, nullptr);
         }},
        {"oval",
         [&] {
             auto o = Oval();
             Drag(P(150, 100), {far, Port(P(140, 90))});
             o->Track(P(150, 100), &mView, nullptr, nullptr);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pictest::World canvas(320, 320);
        PenState before;
        GetPenState(&before);
        c.drag();
        EXPECT_EQ(InkIn(canvas, farCorner), 0);
        EXPECT_EQ(canvas.CountMarked(), 0) << "band left on screen";
        PenState after;
        GetPenState(&after);
        EXPECT_EQ(after.pnMode, before.pnMode);
        EXPECT_EQ(after.pnSize, before.pnSize);
    }
}

}  // namespace
