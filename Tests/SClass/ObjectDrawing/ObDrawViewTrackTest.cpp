// Mouse tracking of the drawing view, driven by a scripted hand on the
// headless pump. The view's frame sits away from the port's origin so that
// every conversion between port, view and model shows; the port is an
// offscreen world, so whatever exclusive-or feedback a loop leaves behind
// shows as ink.
#include "SClass/ObjectDrawing/ObDrawView.h"

#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/LView.h"
#include "Platform/PowerPlant/UCursor.h"
#include "Platform/PowerPlant/UMouseTracking.h"
#include "SClass/ObjectDrawing/ObAlign.h"
#include "SClass/ObjectDrawing/ObDrawList.h"
#include "SClass/ObjectDrawing/ObEllipse.h"
#include "SClass/ObjectDrawing/ObLine.h"
#include "SClass/ObjectDrawing/ObPoly4.h"
#include "SClass/ObjectDrawing/ObPolygon.h"
#include "SClass/ObjectDrawing/ObRect.h"
#include "SClass/PanesAndViews/SPaneUpdater.h"
#include "SClass/Utilities/UPreferencesService.h"
#include "Tests/SClass/ObjectDrawing/ObDrawTestShapes.h"
#include "Tests/Source/Utilities/PicTestSupport.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using obtest::R;

// The view's frame is 256 x 256 at (20, 30) of the port.
constexpr SInt16 kTrkDH = 20, kTrkDV = 30;

Point TrkPort(SInt16 h, SInt16 v)
{
    return Point{static_cast<SInt16>(v + kTrkDV), static_cast<SInt16>(h + kTrkDH)};
}

Point TrkPt(SInt16 h, SInt16 v)
{
    return Point{v, h};
}

std::string TrkStr(const Rect& r)
{
    return "(" + std::to_string(r.top) + "," + std::to_string(r.left) + "," + std::to_string(r.bottom) + "," +
           std::to_string(r.right) + ")";
}

// Selected shapes, front first.
std::vector<ObDraw*> Selected(ObDrawView& view)
{
    std::vector<ObDraw*> out;
    ObDrawList list = view.Selection();
    for (ArrayIndexT i = 1; i <= list.Count(); ++i)
        out.push_back(list.At(i));
    return out;
}

// A shape that counts what the view asks of it on clicks.
class CountingRect : public ObRectangle {
public:
    SInt32 DoDoubleClick(Point) override
    {
        ++doubleClicks;
        return 0;
    }
    int doubleClicks = 0;
};

// A rectangle that counts the starts and ends of typing into it.
class EditingRect : public ObRectangle {
public:
    void StartEditing() override { ++starts; }
    void StopEditing() override { ++stops; }
    int starts = 0, stops = 0;
};

// A caption that counts its updates.
class CountingDisplayer : public SCaptionValueDisplayer {
public:
    CountingDisplayer() : SCaptionValueDisplayer(SPaneInfo{}, 0) {}
    void ForceUpdate() override { ++updates; }
    int updates = 0;
};

// A view whose every draw of the window takes drawTicks of the test clock.
// Text boxes are made elsewhere: a rectangle stands in for one here, so
// that the text tool's placement shows.
class SlowView : public ObDrawView {
public:
    HeadlessEventPump* pump = nullptr;
    UInt32 drawTicks = 0;
    int draws = 0;
    int duplicates = 0;
    int feedback = 0;
    EditingRect* lastText = nullptr;

    void TrackingFeedback() override { ++feedback; }

    void DuplicateSelectionForDrag() override
    {
        ++duplicates;
        ObDrawView::DuplicateSelectionForDrag();
    }

    ObDraw* InstantiateDrawObject(SInt32 type) override
    {
        if (type == SInt32('Ttxt'))
            return lastText = new EditingRect;
        return ObDrawView::InstantiateDrawObject(type);
    }

protected:
    void DrawSelf() override
    {
        ++draws;
        if (pump)
            pump->AdvanceTicks(drawTicks);
    }
};

class ObDrawViewTrack : public ::testing::Test {
protected:
    void SetUp() override
    {
        mPump = &TheEventPumpDouble();
        mPump->Reset();
        mOld = EventPumpService::Install(mPump);
        mOldPrefs = PreferencesService::Install(&mPrefs);
        mPump->FixTicks(1000);
        mView.pump = mPump;
        mView.ResizeFrameTo(256, 256, false);
        mView.PlaceInSuperFrameAt(kTrkDH, kTrkDV, false);
        mView.Show();
    }
    void TearDown() override
    {
        mView.DeleteAllDrawObjects();
        PreferencesService::Install(mOldPrefs);
        EventPumpService::Install(mOld);
        mPump->Reset();
    }
    // The button goes down at the view-local point from, the hand moves
    // through the port points and lets go at the last one.
    void Drag(Point fromLocal, std::vector<Point> through, EventModifiers mods = 0)
    {
        std::vector<HeadlessEventPump::HandStep> steps{{PortOf(fromLocal), true}};
        for (const Point& p : through)
            steps.push_back({p, true});
        steps.push_back({through.back(), false});
        mPump->mouse = PortOf(fromLocal);
        mPump->button = true;
        mPump->modifiers = mods;
        mPump->PlayHand(steps);
    }
    Point PortOf(Point local)
    {
        mView.LocalToPortPoint(local);
        return local;
    }
    // A click of the view at the view-local point, as the framework gives it.
    // Clicks are a second apart unless told when: no double clicks by chance.
    SMouseDownEvent Click(Point local, EventModifiers mods = 0, UInt32 when = 0)
    {
        mWhen += 60;
        if (when == 0)
            when = mWhen;
        SMouseDownEvent e{};
        e.macEvent.what = mouseDown;
        e.macEvent.modifiers = mods;
        e.macEvent.when = when;
        e.wherePort = PortOf(local);
        e.macEvent.where = e.wherePort;
        e.whereLocal = local;
        return e;
    }
    ObRectangle* AddRect(Rect r)
    {
        auto* o = new ObRectangle;
        o->SetBounds(r);
        mView.AddDrawObject(o);
        return o;
    }
    int Ink(const pictest::World& world)
    {
        const std::vector<UInt16> px = world.Pixels();
        int n = 0;
        for (size_t i = 0; i + 2 < px.size(); i += 3)
            n += (px[i] != 0xFFFF || px[i + 1] != 0xFFFF || px[i + 2] != 0xFFFF) ? 1 : 0;
        return n;
    }

    HeadlessEventPump* mPump = nullptr;
    IEventPump* mOld = nullptr;
    SwitchPreferencesDouble mPrefs;
    IPreferencesService* mOldPrefs = nullptr;
    SlowView mView;
    UInt32 mWhen = 100000;
};

// ---- new shapes -----------------------------------------------------------------------------

TEST_F(ObDrawViewTrack, EachToolMakesItsShapeWithItsShiftRule)
{
    struct Case {
        const char* what;
        UInt32 tool;
        float magnification;
        Point from;                // view-local
        std::vector<Point> through;  // port
        EventModifiers mods;
        UInt32 type;               // 0: nothing made
        Rect bounds;               // model
    } cases[] = {
        {"rectangle", 'Trct', 1.0f, TrkPt(10, 20), {TrkPort(50, 40), TrkPort(70, 60)}, 0, 'Trct', R(20, 10, 60, 70)},
        {"drawn up and left", 'Trct', 1.0f, TrkPt(70, 60), {TrkPort(10, 20)}, 0, 'Trct', R(20, 10, 60, 70)},
        {"shift square", 'Trct', 1.0f, TrkPt(10, 20), {TrkPort(70, 40)}, shiftKey, 'Trct', R(20, 10, 80, 70)},
        {"shift square up", 'Trct', 1.0f, TrkPt(100, 100), {TrkPort(90, 60)}, shiftKey, 'Trct', R(60, 60, 100, 100)},
        {"oval", 'Telp', 1.0f, TrkPt(10, 20), {TrkPort(50, 40)}, 0, 'Telp', R(20, 10, 40, 50)},
        {"pinned to the frame", 'Trct', 1.0f, TrkPt(200, 200), {TrkPort(400, 500)}, 0, 'Trct',
         R(200, 200, 256, 256)},
        {"magnified", 'Trct', 2.0f, TrkPt(20, 40), {TrkPort(100, 120)}, 0, 'Trct', R(20, 10, 60, 50)},
        // Five pixels or less in either direction make nothing.
        {"too narrow", 'Trct', 1.0f, TrkPt(10, 20), {TrkPort(15, 80)}, 0, 0, {}},
        {"too flat", 'Telp', 1.0f, TrkPt(10, 20), {TrkPort(80, 25)}, 0, 0, {}},
        {"six pixels", 'Trct', 1.0f, TrkPt(10, 20), {TrkPort(16, 26)}, 0, 'Trct', R(20, 10, 26, 16)},
        {"line", 'Tlin', 1.0f, TrkPt(10, 20), {TrkPort(60, 45)}, 0, 'Tlin', R(20, 10, 45, 60)},
        {"shift line horizontal", 'Tlin', 1.0f, TrkPt(10, 20), {TrkPort(70, 23)}, shiftKey, 'Tlin',
         R(20, 10, 20, 70)},
        {"shift line diagonal", 'Tlin', 1.0f, TrkPt(10, 20), {TrkPort(50, 55)}, shiftKey, 'Tlin',
         R(20, 10, 55, 45)},
        // A line stays on the visible pixels; a rectangle reaches the edge.
        {"line pinned to the frame", 'Tlin', 1.0f, TrkPt(200, 200), {TrkPort(400, 500)}, 0, 'Tlin',
         R(200, 200, 255, 255)},
        // A click with the line tool makes a line of length 0.
        {"line click", 'Tlin', 1.0f, TrkPt(30, 30), {TrkPort(30, 30)}, 0, 'Tlin', R(30, 30, 30, 30)},
        // A click with the text tool makes a 300 x 60 box, cut at the frame.
        {"text click", 'Ttxt', 1.0f, TrkPt(10, 20), {TrkPort(12, 21)}, 0, 'Trct', R(20, 10, 80, 256)},
        {"text click low", 'Ttxt', 1.0f, TrkPt(10, 220), {TrkPort(10, 220)}, 0, 'Trct', R(220, 10, 256, 256)},
        {"text dragged", 'Ttxt', 1.0f, TrkPt(10, 20), {TrkPort(110, 70)}, 0, 'Trct', R(20, 10, 70, 110)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pictest::World canvas(320, 320);
        mView.DeleteAllDrawObjects();
        mView.PokeMagnification(c.magnification);
        mView.SetTool(c.tool);
        Drag(c.from, c.through, c.mods);
        PenState before;
        GetPenState(&before);
        mView.ClickSelf(Click(c.from, c.mods));
        EXPECT_EQ(Ink(canvas), 0) << "feedback left on screen";
        PenState after;
        GetPenState(&after);
        EXPECT_EQ(after.pnMode, before.pnMode);
        EXPECT_EQ(0, std::memcmp(&after.pnPat, &before.pnPat, sizeof(Pattern))) << "pen pattern restored";
        if (c.type == 0) {
            EXPECT_EQ(mView.Objects().Count(), 0);
            EXPECT_EQ(mView.GetTool(), c.tool) << "the tool stays for another try";
            continue;
        }
        ASSERT_EQ(mView.Objects().Count(), 1);
        ObDraw* made = mView.Objects().At(1);
        EXPECT_EQ(made->GetType(), c.type);
        Rect b = made->GetBounds();
        if (auto* line = dynamic_cast<ObLine*>(made))
            Pt2Rect(line->GetStartPoint(), line->GetEndPoint(), &b);
        EXPECT_EQ(b, c.bounds) << TrkStr(b);
        EXPECT_EQ(Selected(mView), std::vector<ObDraw*>{made}) << "the new shape alone is selected";
        EXPECT_EQ(mView.GetTool(), UInt32(kObToolArrow));
    }
}

TEST_F(ObDrawViewTrack, RotatedEllipseNeedsMoreThanThreePixels)
{
    struct Case {
        const char* what;
        std::vector<Point> through;
        bool made;
        Point end;   // view-local
    } cases[] = {
        {"city block 3", {TrkPort(52, 101)}, false, {}},
        {"city block 4", {TrkPort(52, 102)}, true, TrkPt(52, 102)},
        // The end is the last point drawn: coming back near the start does
        // not undo it.
        {"out and back", {TrkPort(120, 100), TrkPort(120, 100), TrkPort(120, 100), TrkPort(51, 101)}, true,
         TrkPt(120, 100)},
        {"horizontal", {TrkPort(150, 100)}, true, TrkPt(150, 100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pictest::World canvas(320, 320);
        mView.DeleteAllDrawObjects();
        mView.SetTool('Ttel');
        Drag(TrkPt(50, 100), c.through);
        mView.ClickSelf(Click(TrkPt(50, 100)));
        EXPECT_EQ(Ink(canvas), 0);
        ASSERT_EQ(mView.Objects().Count(), c.made ? 1 : 0);
        if (!c.made)
            continue;
        auto* e = dynamic_cast<ObTrueEllipse*>(mView.Objects().At(1));
        ASSERT_NE(e, nullptr);
        // The major axis runs from the press to the end, either way round.
        const Point m0 = e->GetMacPoint(0), m1 = e->GetMacPoint(1);
        EXPECT_TRUE((m0 == TrkPt(50, 100) && m1 == c.end) || (m1 == TrkPt(50, 100) && m0 == c.end));
        EXPECT_EQ(mView.GetTool(), UInt32(kObToolArrow));
    }
}

// A click with the text tool lets the user type into the new box at once,
// but only in a view that lies inside another (a window or a layout).
TEST_F(ObDrawViewTrack, TheTextToolStartsTypingInAViewInsideAnother)
{
    for (const bool inside : {false, true}) {
        SCOPED_TRACE(inside ? "inside a view" : "alone");
        LView parent;
        parent.ResizeFrameTo(320, 320, false);
        struct Detach {
            LPane& pane;
            ~Detach() { pane.PutInside(nullptr); }
        } detach{mView};
        if (inside) {
            mView.PutInside(&parent);
            mView.PlaceInSuperFrameAt(kTrkDH, kTrkDV, false);
        }
        mView.DeleteAllDrawObjects();
        mView.lastText = nullptr;
        mView.SetTool('Ttxt');
        Drag(TrkPt(10, 20), {TrkPort(11, 21)});
        mView.ClickSelf(Click(TrkPt(10, 20)));
        ASSERT_NE(mView.lastText, nullptr);
        EXPECT_EQ(mView.lastText->starts, inside ? 1 : 0);
    }
}

// A tool whose object cannot be made yet (a graph, before graph panes)
// makes nothing and still hands the view back to the arrow.
TEST_F(ObDrawViewTrack, AToolWithoutAnObjectGoesBackToTheArrow)
{
    pictest::World canvas(320, 320);
    mView.SetTool('TGrf');
    Drag(TrkPt(10, 20), {TrkPort(120, 140)});
    mView.ClickSelf(Click(TrkPt(10, 20)));
    EXPECT_EQ(mView.Objects().Count(), 0);
    EXPECT_EQ(mView.GetTool(), UInt32(kObToolArrow));
    EXPECT_EQ(Ink(canvas), 0);
}

// A new shape starts from a clean slate: the old selection goes, and the
// window is drawn at once so that its handles are gone before the band.
TEST_F(ObDrawViewTrack, ANewShapeFirstDropsTheSelectionAndItsHandles)
{
    ObRectangle* old = AddRect(R(150, 150, 200, 200));
    pictest::World canvas(320, 320);
    struct Case {
        const char* what;
        bool selected;
        int draws;
    } cases[] = {{"nothing selected", false, 0}, {"a selection", true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Choosing a tool drops the selection itself: select after it.
        mView.SetTool('Trct');
        mView.UnselectAll();
        if (c.selected)
            mView.SelectObject(old);
        mView.draws = 0;
        // Too small to make anything: only the start of the tracking counts.
        Drag(TrkPt(10, 20), {TrkPort(12, 22)});
        mView.ClickSelf(Click(TrkPt(10, 20)));
        EXPECT_FALSE(old->GetSelect());
        EXPECT_EQ(mView.draws, c.draws);
    }
}

// The view's feedback hook runs once before the band and once for every
// step the hand moves; an outline resize tells its caption at every step.
TEST_F(ObDrawViewTrack, FeedbackHookAndCaptionFollowTheHand)
{
    pictest::World canvas(320, 320);
    mView.feedback = 0;
    Drag(TrkPt(95, 95), {TrkPort(150, 150), TrkPort(150, 150), TrkPort(150, 150), TrkPort(160, 170),
                         TrkPort(160, 170), TrkPort(160, 170)});
    mView.ClickSelf(Click(TrkPt(95, 95)));
    // Before the band, then the two places the hand moved to.
    EXPECT_EQ(mView.feedback, 3);

    CountingDisplayer caption;
    Drag(TrkPt(100, 80), {TrkPort(150, 130), TrkPort(150, 130), TrkPort(160, 140)});
    mView.TrackRect(TrkPt(100, 80), TrkPt(40, 40), &caption, 0);
    EXPECT_EQ(caption.updates, 2) << "a hand that stays put changes nothing";
    EXPECT_EQ(Ink(canvas), 0);

    // A shape's own handle drag hands its caption on to the outline.
    mPrefs.on = {"QY_NoLiveWindowResizing"};
    ObRectangle* r = AddRect(R(40, 40, 80, 100));
    CountingDisplayer shapeCaption;
    Drag(TrkPt(100, 80), {TrkPort(150, 130), TrkPort(150, 130), TrkPort(150, 130)});
    r->Track(TrkPt(100, 80), &mView, &shapeCaption, nullptr);
    EXPECT_EQ(r->GetBounds(), R(40, 40, 130, 150));
    EXPECT_EQ(shapeCaption.updates, 1);
}

// The hand that edits one object in place and clicks another ends the
// editing; a click on the edited object itself keeps it.
TEST_F(ObDrawViewTrack, AClickElsewhereEndsTypingInPlace)
{
    auto* editing = new EditingRect;
    editing->SetBounds(R(20, 20, 60, 60));
    mView.AddDrawObject(editing);
    ObRectangle* other = AddRect(R(100, 100, 140, 140));
    struct Case {
        const char* what;
        Point at;
        int stops;
        bool stillEditing;
    } cases[] = {
        {"on itself", TrkPt(40, 40), 0, true},
        {"on another", TrkPt(120, 120), 1, false},
        {"on nothing", TrkPt(220, 220), 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        editing->stops = 0;
        mView.UnselectAll();
        mView.SetEditObject(editing);
        mPump->queue.clear();
        Drag(c.at, {PortOf(c.at)});
        mView.ClickSelf(Click(c.at));
        EXPECT_EQ(editing->stops, c.stops);
        EXPECT_EQ(mView.GetEditObject() == editing, c.stillEditing);
    }
    (void)other;
}

// ---- selection ------------------------------------------------------------------------------

TEST_F(ObDrawViewTrack, RubberBandSelectsWhatLiesWhollyInside)
{
    ObRectangle* a = AddRect(R(20, 20, 40, 40));
    ObRectangle* b = AddRect(R(50, 60, 70, 90));
    ObRectangle* crossed = AddRect(R(0, 50, 15, 70));
    pictest::World canvas(320, 320);
    // Dragged up-left from below-right, starting off every object.
    Drag(TrkPt(95, 95), {TrkPort(150, 150), TrkPort(10, 10)});
    mView.ClickSelf(Click(TrkPt(95, 95)));
    EXPECT_EQ(Ink(canvas), 0);
    EXPECT_EQ(Selected(mView).size(), 2u);
    EXPECT_TRUE(a->GetSelect());
    EXPECT_TRUE(b->GetSelect());
    EXPECT_FALSE(crossed->GetSelect());

    // At magnification 2 the band is halved into model coordinates.
    mView.UnselectAll();
    mView.PokeMagnification(2.0f);
    Drag(TrkPt(30, 30), {TrkPort(90, 90)});
    mView.ClickSelf(Click(TrkPt(30, 30)));
    EXPECT_EQ(Selected(mView), std::vector<ObDraw*>{a});
}

TEST_F(ObDrawViewTrack, ClickRulesOfTheArrow)
{
    // back covers front's place partly; front lies in front of it.
    ObRectangle* back = AddRect(R(10, 10, 100, 100));
    ObRectangle* front = AddRect(R(40, 40, 80, 80));
    ObRectangle* side = AddRect(R(150, 150, 200, 200));
    const Point inBoth = TrkPt(60, 60), inSide = TrkPt(170, 170), empty = TrkPt(230, 20);

    struct Case {
        const char* what;
        std::vector<ObDraw*> before;
        Point at;
        EventModifiers mods;
        std::vector<ObDraw*> after;   // the selection, front first
    } cases[] = {
        {"click picks the front one", {}, inBoth, 0, {front}},
        {"click on another replaces", {front}, inSide, 0, {side}},
        {"click in a selection keeps it", {front, side}, inSide, 0, {side, front}},
        {"shift adds", {front}, inSide, shiftKey, {side, front}},
        {"shift on a selected one removes it", {front, side}, inSide, shiftKey, {front}},
        {"command picks the one below", {front}, inBoth, cmdKey, {back}},
        {"click on nothing deselects", {front, side}, empty, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mView.UnselectAll();
        for (auto it = c.before.rbegin(); it != c.before.rend(); ++it)
            mView.SelectObject(*it);
        // The button is up at once: no drag, no band.
        Drag(c.at, {PortOf(c.at)}, c.mods);
        mView.ClickSelf(Click(c.at, c.mods));
        std::vector<ObDraw*> now = Selected(mView);
        EXPECT_EQ(now.size(), c.after.size());
        for (ObDraw* o : c.after)
            EXPECT_TRUE(o->GetSelect());
    }
}

TEST_F(ObDrawViewTrack, DoubleClickOpensTheObjectAndHandlesDragOnlyTheSelectedOne)
{
    auto* r = new CountingRect;
    r->SetBounds(R(40, 40, 80, 100));
    mView.AddDrawObject(r);
    // The first click selects; a second one soon after at the same place is
    // a double click.
    const Point at = TrkPt(70, 60);
    const Point corner = TrkPt(98, 78);   // 2 inside the bottom-right corner
    Drag(at, {PortOf(at)});
    mView.ClickSelf(Click(at, 0, 50000));
    EXPECT_TRUE(r->GetSelect());
    EXPECT_EQ(r->doubleClicks, 0);
    Drag(at, {PortOf(at)});
    mView.ClickSelf(Click(at, 0, 50005));
    EXPECT_EQ(r->doubleClicks, 1);

    // A press on a corner of an unselected object selects it and leaves its
    // size alone; the same press once it is the only selection resizes it.
    mView.UnselectAll();
    Drag(corner, {TrkPort(130, 120)});
    mView.ClickSelf(Click(corner));
    EXPECT_EQ(r->GetBounds(), R(40, 40, 80, 100));
    EXPECT_TRUE(r->GetSelect());
    // That press was watched for a drag until the release; its mouse-up
    // waits in the queue for the application's loop.
    mPump->queue.clear();
    Drag(corner, {TrkPort(130, 120)});
    mView.ClickSelf(Click(corner));
    EXPECT_EQ(r->GetBounds(), R(40, 40, 120, 130));
}

// A press on an object that then moves drags the selection; Option drags
// a copy; a press that stays put drags nothing. A handle drag records its
// resize for undo.
TEST_F(ObDrawViewTrack, PressAndMoveDragsTheSelectionAndHandlesRecordResize)
{
    ObRectangle* r = AddRect(R(40, 40, 80, 100));
    const Point at = TrkPt(70, 60);
    struct Case {
        const char* what;
        std::vector<Point> through;
        EventModifiers mods;
        int drags, duplicates;
    } cases[] = {
        {"still", {PortOf(at)}, 0, 0, 0},
        {"moved", {TrkPort(90, 90), TrkPort(95, 95)}, 0, 1, 0},
        {"moved with option", {TrkPort(90, 90), TrkPort(95, 95)}, optionKey, 1, 1},
        {"moved with option and command", {TrkPort(90, 90), TrkPort(95, 95)}, optionKey | cmdKey, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mView.SelectDrawObject(r);
        mView.duplicates = 0;
        TheDragTrackerDouble().Reset();
        if (c.drags)
            TheDragTrackerDouble().drops.Push(std::nullopt);  // let go where nobody takes it
        mPump->queue.clear();
        Drag(at, c.through, c.mods);
        mView.ClickSelf(Click(at, c.mods));
        EXPECT_EQ(TheDragTrackerDouble().tracked, c.drags);
        EXPECT_EQ(mView.duplicates, c.duplicates);
        EXPECT_EQ(r->GetBounds(), R(40, 40, 80, 100));
    }

    mPrefs.on = {"QY_NoLiveWindowResizing", "QY_EnableGeneralUndo"};
    mView.SelectDrawObject(r);
    mPump->queue.clear();
    Drag(TrkPt(100, 80), {TrkPort(130, 120)});
    mView.ClickSelf(Click(TrkPt(100, 80)));
    ASSERT_EQ(r->GetBounds(), R(40, 40, 120, 130));
    EXPECT_EQ(mView.GetUndoVerb(), ObDrawView::kUndoResize);
    mView.Undo();
    EXPECT_EQ(r->GetBounds(), R(40, 40, 80, 100));
}

// Every vertex of a selected polygon-like shape is a handle, the first and
// the sixth too (a rectangle's handle 5 is its body; a polygon's vertex 5 is
// not): a press on one reshapes the object, records a resize and undoes.
TEST_F(ObDrawViewTrack, EveryVertexOfASelectedPolygonIsDragged)
{
    struct Case {
        const char* what;
        UInt32 type;
        std::vector<Point> vertices;   // model
        SInt32 grabbed;
        Point to;                      // model
    } cases[] = {
        {"polygon, first vertex", 'Tpol',
         {TrkPt(40, 40), TrkPt(100, 40), TrkPt(140, 60), TrkPt(140, 120), TrkPt(100, 150), TrkPt(40, 150),
          TrkPt(20, 100)},
         0, TrkPt(30, 20)},
        {"polygon, sixth vertex", 'Tpol',
         {TrkPt(40, 40), TrkPt(100, 40), TrkPt(140, 60), TrkPt(140, 120), TrkPt(100, 150), TrkPt(40, 150),
          TrkPt(20, 100)},
         5, TrkPt(50, 170)},
        {"polygon, second vertex", 'Tpol', {TrkPt(40, 40), TrkPt(100, 40), TrkPt(100, 100)}, 1, TrkPt(120, 30)},
        {"oval, first corner", 'Telp', {TrkPt(40, 100), TrkPt(120, 40)}, 0, TrkPt(20, 130)},
        {"four-point polygon, first corner", 'Tpy4', {TrkPt(40, 40), TrkPt(120, 100)}, 0, TrkPt(0, 0)},
        {"rotated ellipse, first end", 'Ttel', {TrkPt(100, 100), TrkPt(200, 100), TrkPt(150, 125), TrkPt(150, 75)},
         0, TrkPt(80, 100)},
    };
    mPrefs.on = {"QY_EnableGeneralUndo"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mView.DeleteAllDrawObjects();
        mView.ClearUndoBuffer();
        TheDragTrackerDouble().Reset();
        // The view has no four-point tool of its own: graph panes make them.
        auto* poly = c.type == 'Tpy4' ? new ObPoly4(&mView)
                                      : dynamic_cast<ObPolygon*>(mView.InstantiateDrawObject(SInt32(c.type)));
        ASSERT_NE(poly, nullptr);
        std::vector<Point> pts = c.vertices;
        poly->SetVertices(pts.data(), SInt32(pts.size()));
        mView.AddDrawObject(poly);
        const SInt32 n = poly->GetNVertices();
        std::vector<Point> before;
        for (SInt32 i = 0; i < n; ++i)
            before.push_back(poly->GetMacPoint(i));
        const Point at = before[size_t(c.grabbed)];
        mView.SelectDrawObject(poly);
        pictest::World canvas(320, 320);
        mPump->queue.clear();
        Drag(at, {PortOf(c.to)});
        mView.ClickSelf(Click(at));
        EXPECT_EQ(Ink(canvas), 0) << "rubber band left on screen";
        ASSERT_EQ(poly->GetNVertices(), n);
        std::vector<Point> after;
        for (SInt32 i = 0; i < n; ++i)
            after.push_back(poly->GetMacPoint(i));
        EXPECT_NE(std::find(after.begin(), after.end(), c.to), after.end()) << "the vertex went where it was let go";
        if (c.type == 'Tpol' || c.type == 'Ttel') {
            EXPECT_EQ(after[size_t(c.grabbed)], c.to);
        }
        EXPECT_EQ(TheDragTrackerDouble().tracked, 0) << "a vertex press is no drag of the object";
        ASSERT_EQ(mView.GetUndoVerb(), ObDrawView::kUndoResize);
        mView.Undo();
        for (SInt32 i = 0; i < n; ++i)
            EXPECT_EQ(poly->GetMacPoint(i), before[size_t(i)]) << i;
    }
}

// A rotated ellipse keeps its bounds on the 256-step grid with v upwards
// (here v 131..181); a rubber band, drawn on the screen, must still take it
// by where it lies there, and leave it when the band cuts it.
TEST_F(ObDrawViewTrack, RubberBandAroundARotatedEllipse)
{
    // Major axis (100, 100)-(200, 100), minor half-axis 25: on screen it lies
    // within v 75..125, h 100..200.
    auto* e = new ObTrueEllipse;
    Point pts[] = {TrkPt(100, 100), TrkPt(200, 100), TrkPt(150, 125), TrkPt(150, 75)};
    e->SetMacPoints(pts, 4);
    e->UpdateBounds();   // as the ellipse tool leaves it
    mView.AddDrawObject(e);
    struct Case {
        const char* what;
        Point from, to;   // view-local
        bool selected;
    } cases[] = {
        {"around it", TrkPt(95, 70), TrkPt(205, 130), true},
        {"cutting its minor ends", TrkPt(95, 80), TrkPt(205, 120), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mView.UnselectAll();
        Drag(c.from, {PortOf(c.to)});
        mView.ClickSelf(Click(c.from));
        EXPECT_EQ(e->GetSelect(), c.selected) << TrkStr(e->ObDraw::GetBounds());
    }
}

// Aligning top edges moves the ellipse by its top on the screen (v 75), not
// by its grid "top" (its lower edge on screen, v 131), which would put it
// above the frame (its centre at v -21).
TEST_F(ObDrawViewTrack, TopEdgesAlignedWithARotatedEllipse)
{
    auto* e = new ObTrueEllipse(&mView);
    Point pts[] = {TrkPt(100, 100), TrkPt(200, 100), TrkPt(150, 125), TrkPt(150, 75)};
    e->SetVertices(pts, 4);
    mView.AddDrawObject(e);
    ObRectangle* r = AddRect(R(10, 20, 30, 40));
    ObDrawList list;
    list.Append(r);
    list.Append(e);
    list.Align(UInt32(AlignVert | TopFlag), false);
    EXPECT_EQ(r->GetBounds(), R(10, 20, 30, 40));
    EXPECT_EQ(e->GetMacPoint(0), TrkPt(100, 35));
    EXPECT_EQ(e->GetMacPoint(3), TrkPt(150, 10));
}

// ---- polygons -------------------------------------------------------------------------------

// A polygon hand: each step holds the mouse and the button (and posts its
// key once) for a few pumps, so that every poll of the edge loop sees it.
struct PolyStep {
    Point port;
    bool button;
    UInt8 key = 0;
    UInt32 ticks = 0;   // the clock moves on by this at the step
};

class ObDrawViewPolygon : public ObDrawViewTrack {
protected:
    void Play(std::vector<PolyStep> steps)
    {
        auto script = std::make_shared<std::vector<PolyStep>>(std::move(steps));
        auto pumps = std::make_shared<size_t>(0);
        mPump->button = true;
        mPump->modifiers = mMods;
        mPump->mouse = script->front().port;
        mPump->onPump = [script, pumps](HeadlessEventPump& p) {
            const size_t i = (*pumps)++ / kHold;
            if (i >= script->size()) {
                // A hand that ran out ends the tracking rather than hang.
                if (p.queue.empty())
                    p.PostKey(27);
                return;
            }
            const PolyStep& s = (*script)[i];
            p.mouse = s.port;
            p.button = s.button;
            if ((*pumps - 1) % kHold == 0) {
                if (s.key)
                    p.PostKey(s.key);
                p.AdvanceTicks(s.ticks);
            }
        };
    }
    // Slow clicks (a second apart) at the port points.
    static std::vector<PolyStep> Clicks(std::vector<Point> at)
    {
        std::vector<PolyStep> out;
        for (const Point& p : at) {
            out.push_back({p, false, 0, 60});
            out.push_back({p, true});
        }
        return out;
    }
    static void Then(std::vector<PolyStep>& steps, std::vector<PolyStep> more)
    {
        steps.insert(steps.end(), more.begin(), more.end());
    }
    static constexpr size_t kHold = 6;
    EventModifiers mMods = 0;
};

TEST_F(ObDrawViewPolygon, ClosingFinishingCancellingAndBackspace)
{
    const Point v0 = TrkPort(10, 10), v1 = TrkPort(100, 10), v2 = TrkPort(100, 100), v3 = TrkPort(10, 100);
    const PolyStep up0{v0, false, 0, 60};
    struct Case {
        const char* what;
        std::vector<PolyStep> steps;
        EventModifiers mods;
        std::vector<Point> vertices;   // view-local; empty: nothing made
        bool arrow = true;             // the tool is back to the arrow
    } cases[] = {
        {"closed within 3 pixels of the first vertex",
         [&] { auto s = Clicks({v1, v2, v3}); Then(s, Clicks({TrkPort(12, 13)})); return s; }(), 0,
         {TrkPt(10, 10), TrkPt(100, 10), TrkPt(100, 100), TrkPt(10, 100)}},
        {"a quick second click at the last vertex finishes",
         [&] { auto s = Clicks({v1, v2}); Then(s, {{v2, false}, {TrkPort(101, 101), true}}); return s; }(), 0,
         {TrkPt(10, 10), TrkPt(100, 10), TrkPt(100, 100)}},
        {"a slow second click there is another vertex",
         [&] { auto s = Clicks({v1, v2, TrkPort(101, 101)}); Then(s, {{v0, false, 13}}); return s; }(), 0,
         {TrkPt(10, 10), TrkPt(100, 10), TrkPt(100, 100), TrkPt(101, 101)}},
        {"another key finishes", [&] { auto s = Clicks({v1, v2}); Then(s, {{v3, false, 'x'}}); return s; }(), 0,
         {TrkPt(10, 10), TrkPt(100, 10), TrkPt(100, 100)}},
        {"another key with two vertices cancels",
         [&] { auto s = Clicks({v1}); Then(s, {{v3, false, 'x'}}); return s; }(), 0, {}},
        {"escape cancels", [&] { auto s = Clicks({v1, v2, v3}); Then(s, {{v3, false, 27}}); return s; }(), 0, {}},
        {"backspace takes the last vertex off",
         [&] {
             auto s = Clicks({v1, v2, v3});
             Then(s, {{v3, false, 8}});
             Then(s, Clicks({TrkPort(50, 150)}));
             Then(s, {{v0, false, 13}});
             return s;
         }(),
         0, {TrkPt(10, 10), TrkPt(100, 10), TrkPt(100, 100), TrkPt(50, 150)}},
        {"backspace back to the first vertex makes nothing",
         [&] { auto s = Clicks({v1}); Then(s, {{v1, false, 8}}); return s; }(), 0, {}, false},
        {"backspace on the lone first vertex is a click at the pointer",
         [&] {
             std::vector<PolyStep> s{up0, {v1, false, 8, 60}};
             Then(s, Clicks({v2}));
             Then(s, {{v2, false, 13}});
             return s;
         }(),
         0, {TrkPt(10, 10), TrkPt(100, 10), TrkPt(100, 100)}},
        {"shift keeps edges axis-parallel and a click finishes",
         [&] { auto s = Clicks({TrkPort(100, 14)}); Then(s, {{v0, false}}); return s; }(), shiftKey, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pictest::World canvas(320, 320);
        mView.DeleteAllDrawObjects();
        mView.SetTool('Tpol');
        mMods = c.mods;
        std::vector<PolyStep> steps{up0};
        Then(steps, c.steps);
        Play(steps);
        mView.TrackNewPolygon(TrkPt(10, 10));
        EXPECT_EQ(Ink(canvas), 0) << "edges left on screen";
        EXPECT_EQ(mView.GetTool(), c.arrow ? UInt32(kObToolArrow) : UInt32('Tpol'));
        EXPECT_TRUE(mPump->queue.empty()) << "the polygon's events were flushed";
        if (c.vertices.empty()) {
            EXPECT_EQ(mView.Objects().Count(), 0);
            continue;
        }
        ASSERT_EQ(mView.Objects().Count(), 1);
        auto* poly = dynamic_cast<ObPolygon*>(mView.Objects().At(1));
        ASSERT_NE(poly, nullptr);
        ASSERT_EQ(poly->GetNVertices(), SInt32(c.vertices.size()));
        for (size_t i = 0; i < c.vertices.size(); ++i)
            EXPECT_EQ(poly->GetMacPoint(SInt32(i)), c.vertices[i]) << i;
        EXPECT_TRUE(poly->GetSelect());
    }
}

TEST_F(ObDrawViewPolygon, ShiftPinsEdgesToTheAxes)
{
    pictest::World canvas(320, 320);
    mMods = shiftKey;
    Rect pin = R(0, 0, 320, 320);
    struct Case {
        const char* what;
        Point to;
        Point pinned;
    } cases[] = {
        {"horizontal", TrkPort(100, 14), TrkPort(100, 10)},
        {"vertical", TrkPort(16, 90), TrkPort(10, 90)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Play({{TrkPort(10, 10), false, 0, 60}, {c.to, false}, {c.to, true}});
        Point cur{0, 0};
        EXPECT_EQ(ObDrawView::TrackLine(TrkPort(10, 10), &cur, TrkPort(10, 10), pin), 0);
        EXPECT_EQ(cur, c.pinned);
    }
}

// Near the first vertex (2 pixels or less both ways) the edge's cursor
// becomes the closing one, and goes back further out.
TEST_F(ObDrawViewPolygon, TheCursorShowsWhereAClickWouldClose)
{
    pictest::World canvas(320, 320);
    CursorDisplayDouble log;
    ScopedService<CursorDisplayService> cursorDisplaySwap(&log);
    Play({{TrkPort(100, 100), false, 0, 60},
          {TrkPort(100, 10), false},
          {TrkPort(12, 12), false},
          {TrkPort(13, 10), false},
          {TrkPort(13, 10), true}});
    Point cur{0, 0};
    Rect pin = R(0, 0, 320, 320);
    EXPECT_EQ(ObDrawView::TrackLine(TrkPort(100, 100), &cur, TrkPort(10, 10), pin), 0);
    EXPECT_EQ(log.changes, (std::vector<ResIDT>{1206, 1202}));
    EXPECT_EQ(cur, TrkPort(13, 10));
}

TEST_F(ObDrawViewPolygon, TheTwentyNinthVertexEndsTheTracking)
{
    pictest::World canvas(320, 320);
    std::vector<Point> at;
    for (SInt16 i = 1; i < 40; ++i)
        at.push_back(TrkPort(static_cast<SInt16>(10 + 5 * i), static_cast<SInt16>(i % 2 ? 60 : 120)));
    std::vector<PolyStep> steps{{TrkPort(10, 10), false, 0, 60}};
    Then(steps, Clicks(at));
    Play(steps);
    mView.SetTool('Tpol');
    mView.TrackNewPolygon(TrkPt(10, 10));
    EXPECT_EQ(Ink(canvas), 0);
    ASSERT_EQ(mView.Objects().Count(), 1);
    auto* poly = dynamic_cast<ObPolygon*>(mView.Objects().At(1));
    ASSERT_NE(poly, nullptr);
    EXPECT_EQ(poly->GetNVertices(), 29);
    EXPECT_EQ(poly->GetMacPoint(28), TrkPt(150, 120));
}

// While an edge is drawn the cursor shows the line cursor, and the closing
// cursor while the pointer is within 2 pixels of the first vertex.
TEST_F(ObDrawViewPolygon, CursorShowsWhenAClickWouldClose)
{
    CursorDisplayDouble log;
    ScopedService<CursorDisplayService> cursorDisplaySwap(&log);
    pictest::World canvas(320, 320);
    std::vector<PolyStep> steps{{TrkPort(10, 10), false, 0, 60}};
    Then(steps, Clicks({TrkPort(100, 10), TrkPort(100, 100)}));
    Then(steps, {{TrkPort(40, 60), false}, {TrkPort(13, 12), false}, {TrkPort(12, 8), false},
                 {TrkPort(14, 10), false}, {TrkPort(60, 60), false, 27}});
    Play(steps);
    mView.SetTool('Tpol');
    mView.TrackNewPolygon(TrkPt(10, 10));
    // The first edge starts on the first vertex (closing cursor), leaves it;
    // (13, 12) is 3 pixels off: not near; (12, 8) is; (14, 10) is 4 off again.
    EXPECT_EQ(log.changes, (std::vector<ResIDT>{1206, 1202, 1206, 1202}));
}

// ---- resizing by a handle -------------------------------------------------------------------

TEST_F(ObDrawViewTrack, ResizingByAHandleLiveOrInOutline)
{
    struct Case {
        const char* what;
        bool live;
        UInt32 drawTicks;
        Point handle;               // model
        std::vector<Point> through;   // port
        EventModifiers mods;
        Rect bounds;
        bool windowDrawn;
    } cases[] = {
        {"outline, bottom-right", false, 0, TrkPt(100, 80), {TrkPort(150, 90), TrkPort(130, 120)}, 0,
         R(40, 40, 120, 130), false},
        {"outline, top-left past the anchor", false, 0, TrkPt(40, 40), {TrkPort(120, 100)}, 0,
         R(80, 100, 100, 120), false},
        {"outline keeps the proportions with shift", false, 0, TrkPt(100, 80), {TrkPort(150, 100)}, shiftKey,
         R(40, 40, 100, 130), false},
        {"live", true, 0, TrkPt(100, 80), {TrkPort(150, 90), TrkPort(130, 120)}, 0, R(40, 40, 120, 130), true},
        // A redraw of 20 ticks hands the rest of the drag to the outline.
        {"live falls back when slow", true, 20, TrkPt(100, 80), {TrkPort(150, 90), TrkPort(130, 120)}, 0,
         R(40, 40, 120, 130), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pictest::World canvas(320, 320);
        mView.DeleteAllDrawObjects();
        mPrefs.on.clear();
        if (!c.live)
            mPrefs.on.insert("QY_NoLiveWindowResizing");
        mView.drawTicks = c.drawTicks;
        mView.draws = 0;
        ObRectangle* r = AddRect(R(40, 40, 80, 100));
        mView.SelectDrawObject(r);
        Drag(c.handle, c.through, c.mods);
        mView.ClickSelf(Click(c.handle, c.mods));
        EXPECT_EQ(r->GetBounds(), c.bounds) << TrkStr(r->GetBounds());
        EXPECT_EQ(mView.draws > 0, c.windowDrawn);
        if (c.drawTicks > 0) {
            EXPECT_EQ(mView.draws, 1) << "one slow draw, then the outline";
        }
        if (c.windowDrawn)
            continue;   // the window's drawing is ink of its own
        EXPECT_EQ(Ink(canvas), 0) << "outline left on screen";
    }
}

TEST_F(ObDrawViewTrack, TrackRectConstraints)
{
    struct Case {
        const char* what;
        UInt16 constraints;
        Point to;   // port
        Rect result;
    } cases[] = {
        {"free", 0, TrkPort(150, 130), R(40, 40, 130, 150)},
        {"horizontal only", 1, TrkPort(150, 130), R(40, 40, 80, 150)},
        {"vertical only", 2, TrkPort(150, 130), R(40, 40, 130, 100)},
        {"proportional", 4, TrkPort(150, 130), R(40, 40, 130, 175)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pictest::World canvas(320, 320);
        Drag(TrkPt(100, 80), {c.to});
        const Rect got = mView.TrackRect(TrkPt(100, 80), TrkPt(40, 40), nullptr, c.constraints);
        EXPECT_EQ(got, c.result) << TrkStr(got);
        EXPECT_EQ(Ink(canvas), 0);
    }
}

TEST_F(ObDrawViewTrack, OneParameterRangeAnswersWhetherItHasNoWidth)
{
    struct Case {
        const char* what;
        bool vertical;
        Point to;   // port
        bool narrow;
        Point end;
    } cases[] = {
        {"a pixel right", false, TrkPort(51, 90), true, TrkPort(51, 90)},
        {"a pixel left", false, TrkPort(49, 10), true, TrkPort(49, 10)},
        {"two pixels", false, TrkPort(52, 90), false, TrkPort(52, 90)},
        {"wide, pinned to the frame", false, TrkPort(400, 90), false, TrkPort(255, 90)},
        {"turned", true, TrkPort(120, 80), false, TrkPort(120, 80)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pictest::World canvas(320, 320);
        Drag(TrkPt(50, 60), {c.to});
        Point end = TrkPort(50, 60);
        EXPECT_EQ(mView.Track1DRange(TrkPort(50, 60), end, c.vertical, false), c.narrow);
        EXPECT_EQ(end, c.end);
        EXPECT_EQ(Ink(canvas), 0) << "range figure left on screen";
    }
}

TEST_F(ObDrawViewTrack, PolygonsWithAHandleUnderThePoint)
{
    auto poly = [this](std::vector<Point> pts) {
        auto* p = new ObPolygon(SInt32(kObPolygonType), SDimension16{256, 256});
        p->SetVertices(pts.data(), SInt32(pts.size()));
        mView.AddDrawObject(p);
        return p;
    };
    ObPolygon* a = poly({TrkPt(50, 50), TrkPt(100, 50), TrkPt(100, 100)});
    ObPolygon* b = poly({TrkPt(50, 50), TrkPt(10, 90), TrkPt(10, 10)});
    ObPolygon* c = poly({TrkPt(150, 150), TrkPt(200, 150), TrkPt(200, 200)});
    AddRect(R(40, 40, 60, 60));
    TSArray<ObPolygon*> found;
    mView.PointToHitObjectList(TrkPt(50, 50), found, a);
    ASSERT_EQ(found.GetCount(), 1);
    EXPECT_EQ(found[0], b);
    EXPECT_TRUE(a->GetSelect());
    EXPECT_TRUE(b->GetSelect());
    EXPECT_FALSE(c->GetSelect());
    EXPECT_EQ(mView.NSelected(), 2);
}

}  // namespace
