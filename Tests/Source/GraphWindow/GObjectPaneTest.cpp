// The gating pane in a real (offscreen) window over a real file: a scripted
// hand draws each kind of shape with its tool, and the shape handed on for
// the gate lies at the data values under the hand; selected shapes are
// nudged, grown, reshaped, moved by a drop in their window and left alone
// by a drop from another window; the automatic gate tool outlines and gates
// the dense region under Control-Option. Pictures of the tools in use are
// left as <build>/screenshots/gating-pane-*.png. Skipped without the shared
// data.
#include "SClass/Utilities/AppGlobals.h"
#include "Source/UI/GraphWindow/GatingLayerSupport/GObjectPane.h"

#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "Platform/PowerPlant/URegistrar.h"
#include "Platform/PowerPlant/UCursor.h"
#include "Platform/PowerPlant/UReanimator.h"
#include "Platform/PowerPlant/UTrackingPort.h"
#include "Platform/Toolbox/EmbeddedResources.h"
#include "Platform/Toolbox/Files.h"
#include "SClass/ListsAndIterators/TSArray.h"
#include "SClass/ObjectDrawing/ObPolygon.h"
#include "SClass/PanesAndViews/SDragTask.h"
#include "SClass/ObjectDrawing/ObRangeMarker.h"
#include "Source/Data/Gates/FEventNumberGate.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/FPolygonGate.h"
#include "SClass/Utilities/UPreferencesService.h"
#include "Source/Analysis/GraphWindow/GatingLayerSupport/FAutoGateMaker.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Tests/Source/GraphWindow/GraphPaneTestSupport.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include "Tests/Support/TestHelpers.h"

namespace {

// A gating pane that plots in its task (as a gate pane does) and records
// what it hands on: each new shape, and each set of changed shapes. Names
// come from prepared answers (none left: the dialog is cancelled).
class RecordingGatingPane : public GObjectPane {
public:
    enum { class_ID = 'TGOb' };
    explicit RecordingGatingPane(LStream* stream) : GObjectPane(stream) {}

    // Outside a plotting task the mask is -1; ExecuteTask lends the population's real mask only
    // while Plot runs, so drawing that happens at other times does not find one.
    SInt32 GetMask() override { return fTestMask; }
    void ExecuteTask(TaskInput& input, TaskOutput&) override
    {
        // Tasks with another code are ignored and do not reach the base class.
        if (input.code != kGraphPlotTask) return;
        // The holder lives to the end of the function, so the mask number stays taken while Plot
        // uses it. Setting the field back to -1 keeps a later GetMask from handing out a number
        // whose holder is gone.
        StGetFullMask mask(GetTwistNode());
        fTestMask = mask.Get();
        Plot();
        fTestMask = -1;
    }
    ObDraw* CreateNewDrawObject(Point* points, SInt32 n, SInt32 type, const SString& name) override
    {
        // The flag is read before the base class runs, so it shows what the caller had set. Shapes
        // that AddPolygon makes pass through here too and are recorded in the same list; a
        // cancelled name is recorded as a null entry.
        busyWhileCreating = InObjectChange();
        ObDraw* object = GObjectPane::CreateNewDrawObject(points, n, type, name);
        handed.push_back(object);
        return object;
    }
    bool AskForDrawObjectName(SString& name, bool& option, bool& openAfter) override
    {
        // With the real dialog in use nothing is added to the asked list and the prepared names
        // stay untouched.
        if (realDialog) return GObjectPane::AskForDrawObjectName(name, option, openAfter);
        // The proposed name is recorded before the answer is looked up, so a cancelled request is
        // on the list as well. An empty queue returns false, which stands for Cancel.
        asked.push_back(std::string(name.Data(), size_t(name.Length())));
        if (names.empty()) return false;
        name = SString(names.front().c_str());
        names.pop_front();
        option = false;
        // Always true for a prepared name, so a test can look for it in GetOpenAfterCreation after
        // the shape is made.
        openAfter = true;
        return true;
    }
    void DrawObjectsChanged(TSArray<ObPolygon*>& changed) override
    {
        // The count is noted first, then the base class does its own work with the same list. An
        // entry of 0 therefore means that a change was reported with no shape in it.
        changes.push_back(changed.GetCount());
        GObjectPane::DrawObjectsChanged(changed);
    }

    std::vector<ObDraw*> handed;
    std::vector<std::string> asked;
    std::deque<std::string> names;
    std::vector<SInt32> changes;
    bool busyWhileCreating = false;
    bool realDialog = false;
    // A test may lower this to reach the limit with a single shape instead of filling the pane.
    SInt32 maxObjects = kGraphPaneMaxObjects;
    SInt32 MaximumObjectCount() override { return maxObjects; }

private:
    SInt32 fTestMask = -1;
};

// Frames are left, top, width and height, so the pane covers Rect{20, 60, 276, 316} in top, left,
// bottom, right order; the pixel counts below use that rectangle and must change with the frame.
// The 'TGOb' tag is found only after SetUp has registered RecordingGatingPane under it.
constexpr char kGatingWindowLayout[] =
    "PPob 1\n'wind' title=\"Graph\" bounds=100,60,340,330 {\n"
    "  'TGOb' id='Ctnt' frame=60,20,256,256\n"
    "  'SCVD' id='Cord' frame=10,306,200,16\n"
    "  'capt' id='PNam' frame=10,286,200,16 text=\"\"\n"
    "}\n";

// The file's events and its root population.
class GatingFile : public graphpanetest::RealFilePopulation<> {
public:
    explicit GatingFile(const char* file) : RealFilePopulation(file)
    {
        // The rows are given by first and last index: a file of 100 events gives 0 to 99.
        if (ok) AddRows("All", 0, sample->GetNRows() - 1);
    }
};

// One step of the hand: where the mouse is (pane-local), the button, a key
// posted and how far the clock moves on.
struct GHand {
    Point local;
    bool button;
    // Zero means that no key is posted in this step.
    UInt8 key = 0;
    // Added once when the step begins, not once for each pump. Sixty ticks make a second.
    UInt32 ticks = 0;
};

// A test opens a pane with Open, picks a tool, lets Play install a script on the event pump and
// then calls Press. The click is tracked inside Press: while the pane waits for the hand it pumps
// events, and each pump moves the script on. Play must therefore come before the Press it belongs
// to, and the results can be read as soon as Press returns. DragFromTo does both.
class GObjectPaneTest : public AppWindowsTest {
protected:
    void SetUp() override
    {
        AppWindowsTest::SetUp();
        TRegistrar<RecordingGatingPane>::Register(RecordingGatingPane::class_ID);
        // A manager is made only if there is none yet. The next line goes through gTaskManager, so
        // it counts on the constructor having set it.
        if (gTaskManager == nullptr) mTasks = std::make_unique<TaskManager>();
        gTaskManager->DeleteAllTasks();
        Pump().Reset();
        // The clock stands still from here on except for the ticks a script adds, so whether two
        // clicks make a double click does not depend on the speed of the machine.
        Pump().FixTicks(10000);
        mOldTracker = DragTrackerService::Install(&TheDragTrackerDouble());
        TheDragTrackerDouble().Reset();
    }
    // Tests also call this and SetUp between their cases to get a fresh window, so both have to
    // work any number of times within one test.
    void TearDown() override
    {
        // The script goes first, so that pumping done while the windows close does not play
        // leftover steps.
        Pump().onPump = nullptr;
        while (!LWindow::WindowList().empty()) {
            LWindow* w = LWindow::WindowList().front();
            // The shapes are deleted while their pane and the file are still there. A shape that a
            // gate owns must have been taken out of the pane before this point, or it would be
            // deleted here too.
            if (auto* pane = dynamic_cast<GObjectPane*>(w->FindPaneByID('Ctnt'))) pane->DeleteAllDrawObjects();
            // The loop ends because a deleted window leaves the window list.
            delete w;
        }
        // The file goes after the windows, since their panes hold its population as their node.
        // The task manager is emptied before it is released, because the call needs it.
        mFile.reset();
        gTaskManager->DeleteAllTasks();
        mTasks.reset();
        DragTrackerService::Install(mOldTracker);
        Pump().Reset();
        AppWindowsTest::TearDown();
    }

    // A window with the pane on the file's population, plotted.
    RecordingGatingPane* OpenPane(const char* x, const char* y, UInt32 type, LWindow** windowOut = nullptr)
    {
        // The result is null if the text makes no window, and below if the pane with that ID is
        // not a RecordingGatingPane.
        auto* window = dynamic_cast<LWindow*>(UReanimator::ReadObjectsFromText(kGatingWindowLayout));
        if (window == nullptr) return nullptr;
        auto* pane = dynamic_cast<RecordingGatingPane*>(window->FindPaneByID('Ctnt'));
        if (pane == nullptr) return nullptr;
        // Population and axes are set before the window is shown, so the first drawing already has
        // something to plot.
        pane->SetTwistNode(mFile->population);
        pane->GetGraphSpec()->SetGraphSpec(SString(x), SString(y), type, 0, 20);
        window->Show();
        Grab(window);
        // The first Grab draws the window before any task has run, and DoTasks then does the
        // plotting. The state is noted before and after it so that a failure message tells a plot
        // that was never queued from one that was queued but did not finish.
        const int queued = pane->GetPlotState();
        gTaskManager->DoTasks(false);
        const int ran = pane->GetPlotState();
        Grab(window);
        EXPECT_EQ(pane->GetPlotState(), kGraphPlotted) << queued << " " << ran << " tasks " << gTaskManager->TaskCount();
        if (windowOut) *windowOut = window;
        return pane;
    }
    bool Open(const char* x, const char* y, UInt32 type)
    {
        // Missing data is no failure here; the caller decides between skipping and failing through
        // GOBJ_OPEN_OR_SKIP.
        if (RealDataDir().empty() || !std::filesystem::exists(RealDataDir() + "/fcs/Data001.fcs")) return false;
        mFile = std::make_unique<GatingFile>("Data001.fcs");
        if (!mFile->ok) return false;
        mPane = OpenPane(x, y, type, &mWindow);
        EXPECT_NE(mPane, nullptr) << "no pane";
        // A null pane passes this check, as the line above has reported it already and its state
        // cannot be asked for.
        EXPECT_TRUE(mPane == nullptr || mPane->GetPlotState() == kGraphPlotted) << "not plotted";
        return mPane != nullptr;
    }

    // The window's pixels as drawn now.
    graphpanetest::WindowPixels Grab(LWindow* window = nullptr)
    {
        if (window == nullptr) window = mWindow;
        // Pending updates are drawn first; otherwise the pixels would show the window as it was
        // before the last change.
        window->UpdatePort();
        return graphpanetest::WindowPixels(*window);
    }
    Point Global(Point local, GObjectPane* pane = nullptr)
    {
        if (pane == nullptr) pane = mPane;
        // The point goes from pane to port to screen coordinates, in that order. It was passed by
        // value, so the caller keeps the local one.
        pane->LocalToPortPoint(local);
        pane->PortToGlobalPoint(local);
        return local;
    }
    // The hand's steps, each held for a few pumps.
    void Play(std::vector<GHand> steps, EventModifiers mods = 0)
    {
        // The hook goes on running after Play has returned, so the script, the counter and the
        // points are held by shared pointers inside it and not by references to locals.
        auto script = std::make_shared<std::vector<GHand>>(std::move(steps));
        auto pumps = std::make_shared<size_t>(0);
        std::vector<Point> global;
        // The points are converted now and always with mPane. A press in another pane has to set
        // its own starting mouse position after Play.
        for (const GHand& s : *script) global.push_back(Global(s.local));
        auto where = std::make_shared<std::vector<Point>>(std::move(global));
        // The button is down and the mouse in place before the first pump, so code that looks at
        // them straight after the press sees a held button.
        Pump().button = true;
        Pump().modifiers = mods;
        Pump().mouse = where->front();
        Pump().onPump = [script, pumps, where](HeadlessEventPump& p) {
            constexpr size_t kHold = 6;
            // Each step lasts six pumps: pumps 0 to 5 play step 0, pumps 6 to 11 step 1, and a
            // script of four steps is used up at pump 24.
            const size_t i = (*pumps)++ / kHold;
            // After the last step the button is up and an Escape is posted whenever the queue is
            // empty. A tool that still waits for the hand then gets a way to end, so a wrong
            // script shows as a failed check and does not hang the test.
            if (i >= script->size()) {
                p.button = false;
                if (p.queue.empty()) p.PostKey(27);
                return;
            }
            const GHand& s = (*script)[i];
            p.mouse = (*where)[i];
            p.button = s.button;
            // The counter has already gone up, hence the minus one: this holds on the first pump
            // of a step only. Without it a step of 60 ticks would move the clock by 360 and post
            // its key six times.
            if ((*pumps - 1) % kHold == 0) {
                if (s.key) p.PostKey(s.key);
                p.AdvanceTicks(s.ticks);
            }
        };
    }
    // A press at the pane-local point, as the window delivers it.
    void Press(Point local, EventModifiers mods = 0, GObjectPane* pane = nullptr, LWindow* window = nullptr)
    {
        if (window == nullptr) window = mWindow;
        // Each press comes a second after the one before, so two presses in a row are not taken
        // for a double click.
        mWhen += 60;
        EventRecord e{};
        e.what = mouseDown;
        e.modifiers = mods;
        e.when = mWhen;
        e.where = Global(local, pane);
        // The modifiers are put both in the event and in the pump, so code that asks for the
        // current keys while tracking sees the same ones as code that reads the event.
        Pump().modifiers = mods;
        window->ClickInContent(e);
        // The tracking is over when ClickInContent returns. Steps not yet played are dropped, so
        // they cannot leak into the next press.
        Pump().onPump = nullptr;
        Pump().button = false;
    }
    // A drag of the hand from one pane-local point to another.
    void DragFromTo(Point from, Point to, EventModifiers mods = 0)
    {
        // The hand passes through the quarter points before it lets go. From h 40 to 210 the steps
        // are 40, 82, 125, 167 and 210; the last one is exact because the product is divided after
        // multiplying by 4.
        std::vector<GHand> steps{{from, true}};
        for (int k = 1; k <= 4; ++k)
            steps.push_back({Point{SInt16(from.v + (to.v - from.v) * k / 4), SInt16(from.h + (to.h - from.h) * k / 4)}, true});
        steps.push_back({to, false});
        Play(steps, mods);
        Press(from, mods);
    }
    // The scale values under a pane-local point.
    FloatPoint ScaleAt(Point local)
    {
        float x = 0, y = 0;
        mPane->FrameToScale(local, x, y);
        return FloatPoint{x, y};
    }
    // One pixel of the pane in scale units (the larger of the two axes).
    float PixelTolerance()
    {
        // A Point is written v first, so b lies one pixel to the right of a and one pixel above
        // it. The result is one and a half of the larger step, which leaves room for rounding. It
        // is taken at the pane's centre and used for both axes.
        const FloatPoint a = ScaleAt(Point{128, 128}), b = ScaleAt(Point{127, 129});
        return 1.5f * std::max(std::fabs(b.x - a.x), std::fabs(b.y - a.y));
    }
    void Shoot(const char* name) { EXPECT_TRUE(mWindow->WriteImagePNG((ScreenshotDir() / name).string().c_str())); }
    // A named polygon through the pane's hook (no dialog), vertices local.
    ObPolygon* AddPolygon(std::vector<Point> local, const char* name = "P", GObjectPane* pane = nullptr)
    {
        if (pane == nullptr) pane = mPane;
        // Local points become port points, the form the pane's hook takes. The vector is the
        // function's own copy, so the caller's points are not changed.
        for (Point& p : local) pane->LocalToPortPoint(p);
        // The call goes through the recording hook, so the new polygon is also added to the handed
        // list. Tests that count what a tool made have to clear the list first or allow for it.
        return dynamic_cast<ObPolygon*>(pane->CreateNewDrawObject(local.data(), SInt32(local.size()), 'Tpol', SString(name)));
    }
    static std::vector<Point> MacPoints(ObPolygon* polygon)
    {
        std::vector<Point> out;
        for (SInt32 i = 0; i < polygon->GetNVertices(); ++i) out.push_back(polygon->GetMacPoint(i));
        return out;
    }
    void Key(UInt8 c, EventModifiers mods = 0)
    {
        EventRecord e{};
        e.what = keyDown;
        e.message = c;
        e.modifiers = mods;
        // The key must be one that the pane handles; for a key that should pass on, call
        // HandleKeyPress directly.
        EXPECT_TRUE(mPane->HandleKeyPress(e)) << int(c);
    }
    std::vector<FloatPoint> ScalePoints(ObDraw* object)
    {
        std::vector<FloatPoint> out;
        auto* polygon = dynamic_cast<ObPolygon*>(object);
        // Null and shapes that are no polygons give an empty list, which the size checks of the
        // callers then catch.
        if (polygon == nullptr) return out;
        for (SInt32 i = 0; i < polygon->GetNVertices(); ++i) out.push_back(polygon->GetScalePoint(i));
        return out;
    }

    std::unique_ptr<TaskManager> mTasks;
    std::unique_ptr<GatingFile> mFile;
    // These two pointers are good from Open until the next TearDown, which deletes the window
    // without clearing them.
    LWindow* mWindow = nullptr;
    RecordingGatingPane* mPane = nullptr;
    IDragTracker* mOldTracker = nullptr;
    UInt32 mWhen = 1000;
};

#define GOBJ_OPEN_OR_SKIP(...)                                          \
    do {                                                                \
        if (!Open(__VA_ARGS__)) QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs/Data001.fcs"); \
    } while (0)

// Takes h before v, while a Point is stored v first: L(40, 50) is 40 across and 50 down.
Point L(SInt16 h, SInt16 v) { return Point{v, h}; }

// Slow clicks (a second apart) at pane-local points.
std::vector<GHand> SlowClicks(std::vector<Point> at)
{
    std::vector<GHand> out;
    for (const Point& p : at) {
        // The button is up at the new place first, which ends the click before it, and a second
        // passes. Then the button goes down. The list thus ends with the button held, and the
        // caller must add the final release.
        out.push_back({p, false, 0, 60});
        out.push_back({p, true});
    }
    return out;
}

TEST_F(GObjectPaneTest, EachToolHandsOnItsShapeAtTheDataValuesUnderTheHand)
{
    struct Case {
        const char* what;
        UInt32 tool;
        bool histogram;
        // Empty for shapes made by a plain drag; the test then drags from the first vertex to the
        // last one.
        std::vector<GHand> hand;          // from the press on
        UInt32 type;                      // of the shape handed on
        std::vector<Point> vertices;      // pane-local; the shape's vertices lie at their data values
        bool boundsOnly;                  // only the shape's bounds are compared
        const char* shot;
    };
    const Point a = L(40, 50), b = L(200, 60), c = L(210, 190), d = L(60, 200);
    const Case cases[] = {
        {"polygon by clicks and a double click", 'Tpol', false,
         [&] {
             // The press itself is sent by Press, so the script begins with its release at the
             // first corner and a second's wait. After the slow clicks the hand lets go at the
             // last corner and presses again one pixel away with no tick added. That makes a
             // double click, which closes the polygon and adds no fifth vertex.
             std::vector<GHand> s{{a, false, 0, 60}};
             auto more = SlowClicks({b, c, d});
             s.insert(s.end(), more.begin(), more.end());
             s.push_back({d, false});
             s.push_back({L(61, 201), true});
             s.push_back({L(61, 201), false});
             return s;
         }(),
         'Tpol', {a, b, c, d}, false, "gating-pane-polygon.png"},
        {"four-point rectangle by a drag", 'Tpy4', false, {}, 'Tpy4', {a, c}, true, "gating-pane-rectangle.png"},
        {"ellipse by a drag", 'Telp', false, {}, 'Telp', {a, c}, true, "gating-pane-ellipse.png"},
        {"rotatable ellipse by a drag from its centre", 'Ttel', false, {}, 'Ttel', {L(128, 128), L(200, 128)}, false,
         "gating-pane-true-ellipse.png"},
        {"range on a histogram", 'Trng', true, {}, 'Trng', {L(40, 128), L(180, 128)}, false, "gating-pane-range.png"},
        {"range dragged leftwards comes in order", 'Trng', true, {}, 'Trng', {L(180, 128), L(40, 128)}, false, nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Every case starts on a new window and file, so the handed and asked lists hold only what
        // this case has made.
        TearDown();
        SetUp();
        if (k.histogram) {
            GOBJ_OPEN_OR_SKIP("FL1-H", "", kGraphTypeHistogram);
        } else {
            GOBJ_OPEN_OR_SKIP("FSC-H", "SSC-H", kGraphTypeDotPlot);
        }
        mPane->names.push_back(k.what);
        mPane->SetTool(k.tool);
        ASSERT_EQ(mPane->GetEGTool(), k.tool);
        if (k.hand.empty()) {
            DragFromTo(k.vertices.front(), k.vertices.back());
        } else {
            Play(k.hand);
            // The first click is the real event; the script takes over from there.
            Press(k.vertices.front());
        }
        EXPECT_EQ(StTrackingPort::LastInkCount(), 0) << "feedback left on the overlay";
        ASSERT_EQ(mPane->handed.size(), 1u);
        ObDraw* shape = mPane->handed[0];
        ASSERT_NE(shape, nullptr);
        EXPECT_EQ(shape->GetType(), k.type);
        // The recorder noted the flag on entry to CreateNewDrawObject; now that the click is over
        // the flag has to be down again, or the pane would remain busy.
        EXPECT_TRUE(mPane->busyWhileCreating) << "the click holds the busy flag";
        EXPECT_FALSE(mPane->InObjectChange()) << "and lets it go";
        EXPECT_EQ(mPane->asked, std::vector<std::string>{kUnnamedGateName});
        SString name;
        shape->GetName(name);
        EXPECT_EQ(std::string(name.Data(), size_t(name.Length())), k.what);
        EXPECT_TRUE(mPane->GetOpenAfterCreation());
        // A tool serves for one shape, after which the pane is back at the arrow.
        EXPECT_EQ(mPane->GetEGTool(), UInt32(kGraphToolArrow));
        EXPECT_TRUE(shape->GetSelect());

        const std::vector<FloatPoint> got = ScalePoints(shape);
        const float tol = PixelTolerance();
        std::vector<Point> want = k.vertices;
        // The expected ends are put in order as well: a drag from h 180 to 40 should give a range
        // whose first vertex lies at 40.
        if (k.type == 'Trng') NormalizePointOrder(want.front(), want.back(), false);
        // Only the extent is compared for these shapes, so the check does not depend on how many
        // vertices they have or on where their order begins.
        if (k.boundsOnly) {
            ASSERT_GE(got.size(), 2u);
            FloatPoint lo = got[0], hi = got[0];
            for (const FloatPoint& p : got) {
                lo = FloatPoint{std::min(lo.x, p.x), std::min(lo.y, p.y)};
                hi = FloatPoint{std::max(hi.x, p.x), std::max(hi.y, p.y)};
            }
            // The corner where the drag began need not have the smaller value on both axes, as
            // screen rows count downward. Smallest and largest are therefore taken for each axis.
            const FloatPoint w0 = ScaleAt(want[0]), w1 = ScaleAt(want[1]);
            EXPECT_NEAR(lo.x, std::min(w0.x, w1.x), tol);
            EXPECT_NEAR(hi.x, std::max(w0.x, w1.x), tol);
            EXPECT_NEAR(lo.y, std::min(w0.y, w1.y), tol);
            EXPECT_NEAR(hi.y, std::max(w0.y, w1.y), tol);
        } else {
            ASSERT_GE(got.size(), want.size());
            if (k.type == 'Ttel') {
                // Four vertices on the two axes; the drag's ends among them.
                EXPECT_EQ(got.size(), 4u);
                for (const Point& p : want) {
                    const FloatPoint w = ScaleAt(p);
                    bool found = false;
                    for (const FloatPoint& g : got) found = found || (std::fabs(g.x - w.x) <= tol && std::fabs(g.y - w.y) <= tol);
                    EXPECT_TRUE(found) << "(" << p.h << ", " << p.v << ")";
                }
            } else {
                EXPECT_EQ(got.size(), want.size());
            }
            for (size_t i = 0; k.type != 'Ttel' && i < want.size(); ++i) {
                const FloatPoint w = ScaleAt(want[i]);
                EXPECT_NEAR(got[i].x, w.x, tol) << "vertex " << i;
                // A range has no Y value of its own.
                if (k.type != 'Trng') {
                    EXPECT_NEAR(got[i].y, w.y, tol) << "vertex " << i;
                }
            }
        }
        if (k.shot) {
            // Grab brings the window up to date before the picture is written, so the file shows
            // the finished shape.
            graphpanetest::WindowPixels px = Grab();
            Shoot(k.shot);
            // The shape shows over the plot, inside the pane.
            EXPECT_GT(px.CountIn(Rect{20, 60, 276, 316}, graphpanetest::IsMarked), 200);
        }
    }
}

TEST_F(GObjectPaneTest, ACancelledNameDeletesTheShape)
{
    GOBJ_OPEN_OR_SKIP("FSC-H", "SSC-H", kGraphTypeDotPlot);
    mPane->SetTool('Tpy4');
    // No name has been prepared, so the recording pane answers the name request with Cancel. The
    // hook still returns, and its null result is the one entry expected below.
    DragFromTo(L(40, 40), L(120, 120));
    ASSERT_EQ(mPane->handed.size(), 1u);
    EXPECT_EQ(mPane->handed[0], nullptr);
    EXPECT_EQ(mPane->Objects().Count(), 0);
    EXPECT_EQ(mPane->GetEGTool(), UInt32(kGraphToolArrow));
}

TEST_F(GObjectPaneTest, ShortRangesMakeNothing)
{
    GOBJ_OPEN_OR_SKIP("FL1-H", "", kGraphTypeHistogram);
    struct Case {
        SInt16 to;
        UInt32 toolAfter;
    } cases[] = {
        {101, kGraphToolArrow},   // a plain click resets the tool
        {103, 'Trng'},            // 2 to 6 pixels: nothing, the tool stays
        {106, 'Trng'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        // Set for each case, since the first one leaves the pane at the arrow. The three drags are
        // 1, 3 and 6 pixels wide.
        mPane->SetTool('Trng');
        DragFromTo(L(100, 128), L(c.to, 128));
        EXPECT_TRUE(mPane->handed.empty());
        EXPECT_EQ(mPane->GetEGTool(), c.toolAfter);
    }
}


TEST_F(GObjectPaneTest, ControlOptionHoverOutlinesTheDenseRegionAndAClickGatesIt)
{
    GOBJ_OPEN_OR_SKIP("FSC-H", "SSC-H", kGraphTypeDotPlot);
    // The densest bin of the graph, as the pane's own maker sees it.
    FAutoGateMaker probe(mFile->population, mPane->GetGraphSpec());
    SInt32 col = 0, row = 0;
    probe.FindModeInCurrentRegion(col, row);
    // Grid rows count from the bottom and pane rows from the top: row 0 is v 255 and row 255 is v
    // 0.
    const Point mode = L(SInt16(col), SInt16(256 - row - 1));
    // Down its slope to a fifth of its height: the region around it is the blob.
    const float top = probe.GridAt(col, row);
    // The search goes right along the mode's own row and stops at the first bin with no more than
    // a fifth of the top, or at column 255. With a top of 50 it stops at the first bin of 10 or
    // less.
    SInt32 slope = col;
    while (slope < 255 && probe.GridAt(slope, row) > 0.2f * top) ++slope;
    const Point peak = L(SInt16(slope), SInt16(256 - row - 1));

    // Hovering is a null event with the keys held. The pane gets the place twice, as a port point
    // in the argument and as a screen point in the event, and both must mean the same pixel.
    EventRecord hover{};
    hover.what = nullEvent;
    hover.where = Global(peak);
    hover.modifiers = controlKey | optionKey;
    Point port = peak;
    mPane->LocalToPortPoint(port);
    mPane->AdjustMouseSelf(port, hover, nullptr);
    ASSERT_NE(mPane->GetAutoGateMaker(), nullptr);
    ASSERT_NE(mPane->GetAutoPolygon(), nullptr);
    EXPECT_EQ(mPane->GetEGTool(), UInt32(kGraphToolArrow)) << "the keys switch only while held";
    // The box is copied because the outline is thrown away by the hover without keys, while its
    // edges are still needed to compare with the finished polygon.
    const Rect outline = (*mPane->GetAutoPolygon())->polyBBox;
    EXPECT_TRUE(PtInRect(mode, &outline)) << "the blob's densest point lies inside";
    EXPECT_GT(outline.right - outline.left, 10);
    graphpanetest::WindowPixels px = Grab();
    Shoot("gating-pane-autogate-hover.png");
    // The outline shows in the gate colour around the peak.
    SInt16 width = 1;
    const RGBColor gateColor = mPane->GetGraphSpec()->GetDefaultPolygonStyle(width);
    // The colour's parts have 16 bits each; the upper 8 of each are packed as red, green and blue
    // below an opaque alpha. The pixels get the same alpha before they are compared, so only the
    // colour counts.
    const UInt32 want = 0xFF000000u | (UInt32(gateColor.red >> 8) << 16) | (UInt32(gateColor.green >> 8) << 8) | UInt32(gateColor.blue >> 8);
    EXPECT_GT(px.CountIn(Rect{20, 60, 276, 316}, [want](UInt32 p) { return (p | 0xFF000000u) == want; }), 20);

    // Without the keys, the outline goes.
    hover.modifiers = 0;
    mPane->AdjustMouseSelf(port, hover, nullptr);
    EXPECT_EQ(mPane->GetAutoGateMaker(), nullptr);
    EXPECT_EQ(mPane->GetAutoPolygon(), nullptr);

    // Hover again and click without moving: the outline becomes a polygon.
    hover.modifiers = controlKey | optionKey;
    mPane->AdjustMouseSelf(port, hover, nullptr);
    // Counted before the click, because the click uses up the outline and the maker is gone
    // afterwards.
    const SInt32 outlinePoints = GetPolyPointCount(mPane->GetAutoPolygon());
    mPane->names.push_back("Auto");
    // Press and release are at the same point, so the click takes over the outline shown and does
    // not change it by a drag.
    Play({{peak, true}, {peak, false}}, controlKey | optionKey);
    Press(peak, controlKey | optionKey);
    ASSERT_EQ(mPane->handed.size(), 1u);
    auto* polygon = dynamic_cast<ObPolygon*>(mPane->handed[0]);
    ASSERT_NE(polygon, nullptr);
    EXPECT_EQ(polygon->GetType(), UInt32('Tpol'));
    // The outline's closing point is not a vertex of its own.
    EXPECT_GE(polygon->GetNVertices(), outlinePoints - 1);
    EXPECT_LE(polygon->GetNVertices(), outlinePoints);
    const Rect bounds = polygon->GetBounds();
    EXPECT_TRUE(PtInRect(mode, &bounds));
    // One pixel is allowed on each side for the way from pane pixels to the polygon's own
    // coordinates and back.
    EXPECT_LE(std::abs(bounds.left - outline.left), 1);
    EXPECT_LE(std::abs(bounds.right - outline.right), 1);
    EXPECT_LE(std::abs(bounds.top - outline.top), 1);
    EXPECT_LE(std::abs(bounds.bottom - outline.bottom), 1);
    EXPECT_EQ(mPane->GetEGTool(), UInt32(kGraphToolArrow));
    EXPECT_EQ(mPane->GetAutoGateMaker(), nullptr);
}

TEST_F(GObjectPaneTest, ModifierToolsNeedTheirGraph)
{
    // Control-Option over a one-parameter graph is no automatic gate.
    GOBJ_OPEN_OR_SKIP("FL1-H", "", kGraphTypeHistogram);
    EXPECT_EQ(mPane->EffectiveTool(controlKey | optionKey), UInt32(kGraphToolArrow));
    TearDown();
    SetUp();
    GOBJ_OPEN_OR_SKIP("FSC-H", "SSC-H", kGraphTypeDotPlot);
    // EffectiveTool works out what the held keys would give and leaves the chosen tool alone, so
    // one pane can be asked several times.
    EXPECT_EQ(mPane->EffectiveTool(controlKey | optionKey), UInt32(kGraphToolAutoGate));
    EXPECT_EQ(mPane->EffectiveTool(controlKey | optionKey | cmdKey), UInt32(kGraphToolArrow));
    // Control-Shift on a graph without gates is no add-vertex.
    EXPECT_EQ(mPane->EffectiveTool(controlKey | shiftKey), UInt32(kGraphToolArrow));
    // A single shape in the pane is enough for Control-Shift to mean adding a vertex.
    AddPolygon({L(40, 40), L(100, 40), L(100, 100)});
    EXPECT_EQ(mPane->EffectiveTool(controlKey | shiftKey), UInt32(kGraphToolAddVertex));
}

TEST_F(GObjectPaneTest, ArrowKeysNudgeAndOptionArrowsGrowTheSelection)
{
    GOBJ_OPEN_OR_SKIP("FSC-H", "SSC-H", kGraphTypeDotPlot);
    ObPolygon* polygon = AddPolygon({L(60, 60), L(160, 60), L(160, 160), L(60, 160)});
    ASSERT_NE(polygon, nullptr);
    // A new shape comes selected, and the keys below act on the selection.
    ASSERT_TRUE(polygon->GetSelect());
    struct Case {
        UInt8 key;
        EventModifiers mods;
        SInt16 dh, dv;   // raw units, up positive; 0, 0 for a growth
        SInt16 grow;
    } cases[] = {
        {28, 0, -1, 0, 0}, {29, 0, 1, 0, 0}, {30, 0, 0, 1, 0}, {31, 0, 0, -1, 0},
        {28, optionKey, 0, 0, -1}, {29, optionKey, 0, 0, 1}, {30, optionKey, 0, 0, 1}, {31, optionKey, 0, 0, -1},
    };
    for (const Case& c : cases) {
        // The key's code with a last digit for the modifier: 281 is key 28 with Option.
        SCOPED_TRACE(int(c.key) * 10 + (c.mods ? 1 : 0));
        std::vector<Point> before;
        // The vertices are read again for each case, so what earlier keys did to the shape does
        // not matter. Raw points are used because there a nudge is exactly one unit.
        for (SInt32 i = 0; i < polygon->GetNVertices(); ++i) before.push_back(polygon->GetRawPoint(i));
        const size_t changes = mPane->changes.size();
        Key(c.key, c.mods);
        // One key gives one report with one shape in it.
        ASSERT_EQ(mPane->changes.size(), changes + 1);
        EXPECT_EQ(mPane->changes.back(), 1);
        std::vector<Point> after;
        for (SInt32 i = 0; i < polygon->GetNVertices(); ++i) after.push_back(polygon->GetRawPoint(i));
        ASSERT_EQ(after.size(), before.size());
        if (c.grow == 0) {
            for (size_t i = 0; i < after.size(); ++i) {
                EXPECT_EQ(after[i].h - before[i].h, c.dh) << i;
                EXPECT_EQ(after[i].v - before[i].v, c.dv) << i;
            }
        } else {
            // Every vertex moves away from the centre when growing, towards it when shrinking.
            auto spread = [](const std::vector<Point>& v) { return (v[1].h - v[0].h) + (v[0].v - v[3].v); };
            // The spread is the width of the top edge plus the height of the left one. Raw v grows
            // upward, so the first vertex minus the fourth is positive, and growing makes the sum
            // larger.
            EXPECT_EQ(spread(after) > spread(before), c.grow > 0) << spread(before) << " -> " << spread(after);
        }
    }
    EXPECT_FALSE(mPane->InObjectChange());
    // Other keys go on along the chain; Delete takes the selection away.
    EventRecord e{};
    e.what = keyDown;
    e.message = 'a';
    EXPECT_FALSE(mPane->HandleKeyPress(e));
    Key(127);
    EXPECT_EQ(mPane->Objects().Count(), 0);
}

TEST_F(GObjectPaneTest, AVertexOfTheSelectedShapeIsDraggedAndOthersStay)
{
    GOBJ_OPEN_OR_SKIP("FSC-H", "SSC-H", kGraphTypeDotPlot);
    ObPolygon* polygon = AddPolygon({L(60, 60), L(160, 60), L(160, 160), L(60, 160)});
    ASSERT_NE(polygon, nullptr);
    const std::vector<Point> before = MacPoints(polygon);
    // Cleared so that only the report of the drag is counted below.
    mPane->changes.clear();
    // The drag begins at the vertex as the polygon itself reports it, so the press falls on the
    // handle even if rounding moved it from the point asked for.
    DragFromTo(before[1], L(200, 40));
    const std::vector<Point> after = MacPoints(polygon);
    ASSERT_EQ(after.size(), 4u);
    const float tol = PixelTolerance();
    const FloatPoint moved = polygon->GetScalePoint(1), want = ScaleAt(L(200, 40));
    EXPECT_NEAR(moved.x, want.x, tol);
    EXPECT_NEAR(moved.y, want.y, tol);
    for (size_t i : {size_t(0), size_t(2), size_t(3)}) EXPECT_EQ(after[i], before[i]) << i;
    EXPECT_EQ(mPane->changes, std::vector<SInt32>{1});
    EXPECT_TRUE(polygon->GetSelect());
    EXPECT_EQ(StTrackingPort::LastInkCount(), 0);
    Grab();
    Shoot("gating-pane-reshape.png");

    // A vertex of an unselected shape while another is selected only selects it.
    ObPolygon* other = AddPolygon({L(20, 200), L(80, 200), L(80, 240)}, "Q");
    ASSERT_NE(other, nullptr);
    // The second polygon became selected when it was made, so the first one has to be selected
    // again to set up the case.
    mPane->SelectDrawObject(polygon);
    const std::vector<Point> otherBefore = MacPoints(other);
    // Just inside the shape at its second vertex's handle.
    DragFromTo(L(78, 202), L(30, 180));
    EXPECT_EQ(MacPoints(other), otherBefore);
    EXPECT_TRUE(other->GetSelect());
    EXPECT_FALSE(polygon->GetSelect());
}

TEST_F(GObjectPaneTest, AShapeDroppedInItsWindowMovesAndOneFromAnotherWindowIsRefused)
{
    GOBJ_OPEN_OR_SKIP("FSC-H", "SSC-H", kGraphTypeDotPlot);
    ObPolygon* polygon = AddPolygon({L(60, 60), L(160, 60), L(160, 160), L(60, 160)});
    ASSERT_NE(polygon, nullptr);
    const std::vector<Point> before = MacPoints(polygon);

    // Dragged from inside it 30 right and 20 down, in its own window.
    TheDragTrackerDouble().drops.Push(Global(L(130, 120)));
    mPane->changes.clear();
    // The tracker double takes the place of the drop from its queue. The hand's movement is what
    // starts the drag, so the script and the queued point have to be given together and end at the
    // same place.
    DragFromTo(L(100, 100), L(130, 120));
    std::vector<Point> after = MacPoints(polygon);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].h - before[i].h, 30) << i;
        EXPECT_EQ(after[i].v - before[i].v, 20) << i;
    }
    EXPECT_EQ(mPane->changes, std::vector<SInt32>{1});

    // Dropped where it started: nothing is reported changed.
    mPane->changes.clear();
    TheDragTrackerDouble().drops.Push(Global(L(110, 110)));
    // The hand goes 20 pixels away and comes back, so a drag really starts although its drop is at
    // the starting point. A press without movement would not test this.
    Play({{L(110, 110), true}, {L(130, 130), true}, {L(110, 110), true}, {L(110, 110), false}});
    Press(L(110, 110));
    EXPECT_EQ(MacPoints(polygon), after);
    // Either no report at all or one with no shapes in it will do.
    for (SInt32 n : mPane->changes) EXPECT_EQ(n, 0);
    EXPECT_EQ(TheDragTrackerDouble().drops.Unused(), 0u) << "the drag reached the pane";

    // Another window's shape dropped on this pane moves nothing.
    LWindow* otherWindow = nullptr;
    // The second window shows the same population, so only the window sets the two panes apart.
    // mPane and mWindow go on meaning the first one.
    RecordingGatingPane* otherPane = OpenPane("FSC-H", "SSC-H", kGraphTypeDotPlot, &otherWindow);
    ASSERT_NE(otherPane, nullptr);
    // Moved aside so that a screen point in one pane does not lie in the other as well.
    otherWindow->DoSetBounds(Rect{100, 420, 340, 690});
    ObPolygon* foreign = AddPolygon({L(60, 60), L(160, 60), L(160, 160)}, "F", otherPane);
    ASSERT_NE(foreign, nullptr);
    const std::vector<Point> foreignBefore = MacPoints(foreign);
    mPane->changes.clear();
    otherPane->changes.clear();
    TheDragTrackerDouble().drops.Push(Global(L(120, 120)));
    mWhen += 60;
    Play({{L(100, 100), true}, {L(110, 110), true}, {L(120, 120), true}, {L(120, 120), false}});
    // Play has put the mouse at the first point in mPane; the drag is to start in the other pane,
    // so the position is set again. The later steps lead into mPane, where the drop is queued.
    Pump().mouse = Global(L(100, 100), otherPane);
    Press(L(100, 100), 0, otherPane, otherWindow);
    EXPECT_EQ(MacPoints(polygon), after);
    EXPECT_EQ(MacPoints(foreign), foreignBefore);
    EXPECT_EQ(TheDragTrackerDouble().drops.Unused(), 0u) << "the other window's drag was made";
    // The receiving pane may say nothing or report an empty set, but not a changed shape.
    EXPECT_TRUE(mPane->changes.empty() || mPane->changes == std::vector<SInt32>{0});
    EXPECT_EQ(mPane->Objects().Count(), 1);
}

// The drags are put together by hand instead of by a click in the pane. Each case gets one thing
// wrong, the sender, the token or the length, and leaves the other two right, so each of the
// pane's checks is tried by itself.
TEST_F(GObjectPaneTest, AForgedDropRecordReachesNoObject)
{
    GOBJ_OPEN_OR_SKIP("FSC-H", "SSC-H", kGraphTypeDotPlot);
    ObPolygon* polygon = AddPolygon({L(60, 60), L(160, 60), L(160, 160)});
    ASSERT_NE(polygon, nullptr);
    const std::vector<Point> before = MacPoints(polygon);
    struct Case {
        const char* what;
        bool sender;       // names this pane as the sender
        bool token;        // names the shape by its token
        Size size;
    } cases[] = {
        {"another sender", false, true, 40},
        {"an unknown token", true, false, 40},
        {"a short record", true, true, 36},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DragRef drag = nullptr;
        ASSERT_EQ(NewDrag(&drag), noErr);
        DragInfoRec record;
        InitDragInfoRec(record);
        record.fKind = kGateDragFlavor;
        // The sender is known by its address; that of the local record belongs to no pane.
        SetDragSender(record, c.sender ? static_cast<const void*>(mPane) : static_cast<const void*>(&record));
        record.fNode = c.token ? polygon->GetDragToken() : 0x7FFFFFF0u;
        // The size given is the number of bytes the drag carries, so the short case hands over a
        // record cut off 4 bytes before the others.
        AddDragItemFlavor(drag, 1, kGateDragFlavor, &record, c.size, 0);
        // Started in this window, dropped elsewhere in it.
        EventRecord down{};
        down.what = mouseDown;
        down.where = Global(L(100, 100));
        // The drop is 40 right and 30 down from the start, so a record that was accepted would
        // show as a moved polygon.
        TheDragTrackerDouble().drops.Push(Global(L(140, 130)));
        TrackDrag(drag, &down, nullptr);
        DisposeDrag(drag);
        EXPECT_EQ(MacPoints(polygon), before);
    }
}

TEST_F(GObjectPaneTest, TheNameDialogNamesTheNewShape)
{
    GOBJ_OPEN_OR_SKIP("FSC-H", "SSC-H", kGraphTypeDotPlot);
    // Answers left by an earlier test would be used up by the first dialog here and shift all the
    // others.
    StDialogHandler::ClearPreparedAnswers();
    mPane->realDialog = true;
    struct Case {
        const char* typed;
        PaneIDT button;
        bool made;
        bool openAfter;
    } cases[] = {
        {"Lymphs", 'Okay', true, false},
        {"Monos", 'Slct', true, true},
        {"Gone", 'Cncl', false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        std::string proposal;
        // Two answers are prepared for one dialog and run in turn. The first reads the proposal
        // and types the name, and returns msg_Nothing so that the dialog stays open; the second
        // presses the button.
        StDialogHandler::PrepareAnswer([&proposal, &c](LWindow& d) {
            auto* field = dynamic_cast<LEditField*>(d.FindPaneByID('EBox'));
            EXPECT_NE(field, nullptr);
            if (field != nullptr) {
                proposal = field->GetText();
                field->SetText(c.typed);
            }
            return msg_Nothing;
        });
        StDialogHandler::PrepareAnswer([&c](LWindow& d) {
            EXPECT_TRUE(InjectWidgetClick(d.FindPaneByID(c.button)));
            // The injected click only waits in the queue, so the pump has to run for the button to
            // get it.
            EventPumpService::Get().Pump(kEventPassFull);
            return msg_Nothing;
        });
        // The shapes of earlier cases stay in the pane, so the count is compared with the one
        // before the drag: 0 to 1, 1 to 2, and 2 again after Cancel.
        const SInt32 before = mPane->Objects().Count();
        mPane->SetTool('Tpy4');
        DragFromTo(L(40, 40), L(120, 120));
        // The graph's axes are the proposal.
        EXPECT_EQ(proposal, "FSC-H, SSC-H");
        ASSERT_FALSE(mPane->handed.empty());
        ObDraw* shape = mPane->handed.back();
        EXPECT_EQ(shape != nullptr, c.made);
        EXPECT_EQ(mPane->Objects().Count(), before + (c.made ? 1 : 0));
        if (shape != nullptr) {
            SString name;
            shape->GetName(name);
            EXPECT_EQ(std::string(name.Data(), size_t(name.Length())), c.typed);
            EXPECT_EQ(mPane->GetOpenAfterCreation(), c.openAfter);
        }
        // Both answers have been used. One left over would mean that the dialog closed early, and
        // it would spoil the next case.
        EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0);
    }
}

TEST_F(GObjectPaneTest, TheArrowChoosesAGateToolForADragFromEmptySpace)
{
    GenericPreferences prefs;
    GenericPreferences* saved = gPrefsMgr;
    gPrefsMgr = &prefs;
    // Puts the global pointer back when the test ends, also when a failed assertion returns early.
    // It is declared after the local preferences, so it runs before they are destroyed.
    struct Restore {
        GenericPreferences* saved;
        ~Restore() { gPrefsMgr = saved; }
    } restore{saved};
    struct Case {
        const char* what;
        bool histogram;
        bool rectanglePref;
        EventModifiers mods;
        UInt32 type;
    } cases[] = {
        {"range on a histogram", true, false, 0, 'Trng'},
        {"polygon by default", false, false, 0, 'Tpol'},
        {"rectangle when preferred", false, true, 0, 'Tpy4'},
        {"option gives the other one", false, true, optionKey, 'Tpol'},
        {"option gives the other one, too", false, false, optionKey, 'Tpy4'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        prefs.OwnRecord().GW_AutoselectRectangleGate = c.rectanglePref;
        if (c.histogram) {
            GOBJ_OPEN_OR_SKIP("FL1-H", "", kGraphTypeHistogram);
        } else {
            GOBJ_OPEN_OR_SKIP("FSC-H", "SSC-H", kGraphTypeDotPlot);
        }
        mWindow->Select();
        mPane->names.push_back("chosen");
        // A polygon needs clicks at its corners and a double click to close it, while the range
        // and the rectangle are finished by one drag.
        if (c.type == 'Tpol') {
            const Point a = L(40, 40), b = L(150, 50), d = L(120, 160);
            std::vector<GHand> s{{a, false, 0, 60}};
            auto more = SlowClicks({b, d});
            s.insert(s.end(), more.begin(), more.end());
            s.push_back({d, false});
            // Pressed again at the last corner with no tick added, so it counts as a double click.
            s.push_back({d, true});
            s.push_back({d, false});
            Play(s, c.mods);
            Press(a, c.mods);
        } else {
            DragFromTo(L(40, 60), L(160, 140), c.mods);
        }
        ASSERT_EQ(mPane->handed.size(), 1u);
        ASSERT_NE(mPane->handed[0], nullptr);
        EXPECT_EQ(mPane->handed[0]->GetType(), c.type);
        EXPECT_EQ(mPane->GetEGTool(), UInt32(kGraphToolArrow));
    }

    // With a shape selected a click on empty space only deselects it.
    mPane->handed.clear();
    // This goes on with the window of the last case, whose new shape is still selected.
    ASSERT_EQ(mPane->NSelected(), 1);
    DragFromTo(L(200, 200), L(240, 240));
    EXPECT_EQ(mPane->NSelected(), 0);
    EXPECT_TRUE(mPane->handed.empty());

    // The preference that turns the choice off.
    prefs.OwnRecord().GW_DontAutoselectGateTools = true;
    // Nothing is selected any more, so without this preference the drag would choose a gate tool
    // as in the cases above.
    DragFromTo(L(200, 200), L(240, 240));
    EXPECT_TRUE(mPane->handed.empty());
}

TEST_F(GObjectPaneTest, AnInvalidPlotMakesThePaneReadOnly)
{
    GOBJ_OPEN_OR_SKIP("FSC-H", "SSC-H", kGraphTypeDotPlot);
    ObPolygon* polygon = AddPolygon({L(60, 60), L(160, 60), L(160, 160)});
    ASSERT_NE(polygon, nullptr);
    mPane->InvalidateGraph();
    ASSERT_TRUE(mPane->GetReadOnly());
    mPane->SetTool('Tpol');
    EXPECT_EQ(mPane->GetEGTool(), UInt32(kGraphToolArrow));
    // A name is kept ready so that an unwanted shape would be made and counted, and not be hidden
    // by a cancelled name.
    mPane->names.push_back("never");
    Play({{L(20, 20), true}, {L(100, 100), true}, {L(100, 100), false}});
    Press(L(20, 20));
    EXPECT_EQ(mPane->Objects().Count(), 1);
    EXPECT_FALSE(mPane->InObjectChange());
    EXPECT_TRUE(mPane->handed.size() == 1u);   // the one added above
}

TEST_F(GObjectPaneTest, TheCursorFollowsTheToolAndWhatLiesUnderTheMouse)
{
    GOBJ_OPEN_OR_SKIP("FSC-H", "SSC-H", kGraphTypeDotPlot);
    ObPolygon* polygon = AddPolygon({L(60, 60), L(160, 60), L(160, 160), L(60, 160)});
    ASSERT_NE(polygon, nullptr);
    struct Case {
        UInt32 tool;
        Point where;
        EventModifiers mods;
        ResIDT cursor;
    } cases[] = {
        {'Tpol', L(20, 20), 0, 1202}, {'Tpy4', L(20, 20), 0, 1201}, {'Telp', L(20, 20), 0, 1207},
        {'Ttel', L(20, 20), 0, 1207}, {'TBsc', L(20, 20), 0, 1209},
        {'Tarw', L(160, 60), 0, 1206},          // a handle of the selected shape
        {'Tarw', L(160, 60), optionKey, 13},
        {'Tarw', L(100, 100), 0, 1204},         // inside the selected shape
        {'Tarw', L(80, 80), controlKey | shiftKey, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.tool) + " " + std::to_string(c.mods));
        // Arrow cases need no call, as the tool is put back to the arrow after each of the others.
        if (c.tool != kGraphToolArrow) mPane->SetTool(c.tool);
        EventRecord e{};
        e.modifiers = c.mods;
        Point port = c.where;
        mPane->LocalToPortPoint(port);
        mPane->AdjustMouseSelf(port, e, nullptr);
        EXPECT_EQ(UCursor::GetCurrentCursorID(), c.cursor);
        if (c.tool != kGraphToolArrow) mPane->SetTool(kGraphToolArrow);
        // The arrow cases depend on the polygon being selected, so the selection is made afresh
        // after each case.
        mPane->SelectDrawObject(polygon);
    }
}

// A pre-release build checks the preference source of the one selected
// gate whenever the arrow's cursor is set, and says so once per run.
TEST_F(GObjectPaneTest, APreReleaseBuildTellsOnceOfAGateWithAStrayPreferenceSource)
{
    GOBJ_OPEN_OR_SKIP("FSC-H", "SSC-H", kGraphTypeDotPlot);
    ObPolygon* polygon = AddPolygon({L(60, 60), L(160, 60), L(160, 160), L(60, 160)});
    ASSERT_NE(polygon, nullptr);
    mPane->SelectDrawObject(polygon);
    const bool wasBeta = betaTestVersion;
    GenericPreferences application, stray;
    GenericPreferences* const wasApplication = gPrefsMgr;
    gPrefsMgr = &application;
    // The mouse is over empty space with the arrow in use, so the cursor is set without any shape
    // under it; the check is about the selected gate only.
    auto hover = [&] {
        EventRecord e{};
        Point port = L(20, 20);
        mPane->LocalToPortPoint(port);
        mPane->AdjustMouseSelf(port, e, nullptr);
    };
    TheNotificationDouble().Reset();
    // First a stray source in a release build, then the application's own (null) in a pre-release
    // build, then the stray one in a pre-release build. Only the last may give a notice, and two
    // hovers show that it comes once.
    betaTestVersion = false;
    polygon->SetPrefsSource(&stray);
    hover();
    EXPECT_TRUE(TheNotificationDouble().notices.empty()) << "a release build checks nothing";
    betaTestVersion = true;
    polygon->SetPrefsSource(nullptr);
    hover();
    EXPECT_TRUE(TheNotificationDouble().notices.empty()) << "the application's preferences are right";
    polygon->SetPrefsSource(&stray);
    hover();
    hover();
    // The polygon outlives the local preferences, so its pointer is cleared, and both globals are
    // put back, before the assertion that may leave the test early.
    polygon->SetPrefsSource(nullptr);
    betaTestVersion = wasBeta;
    gPrefsMgr = wasApplication;
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_EQ(TheNotificationDouble().notices[0].message, "Bad prefs source!");
}

TEST_F(GObjectPaneTest, TheSelectedGatesAnnotationIsDraggedWithinItsLimit)
{
    GOBJ_OPEN_OR_SKIP("FSC-H", "SSC-H", kGraphTypeDotPlot);
    SwitchPreferencesDouble prefs;
    prefs.on.insert("GW_ShowGateNamesOnGraphs");
    ScopedService<PreferencesService> restore(&prefs);

    // A shape made a gate of a population below the graphed one.
    ObPolygon* polygon = AddPolygon({L(60, 60), L(160, 60), L(160, 160), L(60, 160)}, "Gated");
    ASSERT_NE(polygon, nullptr);
    FGateMgr* manager = mFile->sample->GetGateMgr();
    // The shape is turned into a gate, the gate into a child population by its gate bit, and the
    // links from shape to gate and from gate to population are then set by hand.
    FPolygonGate* gate = manager->MakeGate(mPane->GetGraphSpec(), polygon, mFile->population);
    ASSERT_NE(gate, nullptr);
    polygon->SetGate(gate);
    FPopulationNode* child = mFile->root->CreatePopulationNode(SString("Gated"), mFile->population, gate->GetGateBit());
    mFile->root->AddPopulationNode(child, mFile->population);
    gate->SetPopulation(child);
    // The gate owns its shape now.
    struct Release {
        GObjectPane* pane;
        ObPolygon* polygon;
        // Takes the polygon out of the pane without deleting it. This runs when the test body
        // ends, before TearDown deletes the shapes the pane still holds, so the gate's shape is
        // not deleted twice.
        ~Release() { pane->RemoveDrawObject(polygon); }
    } release{mPane, polygon};

    polygon->SetAnnotatable(true);
    polygon->SetTempAnnoSize(60, 14);
    mPane->SelectDrawObject(polygon);
    Rect box{};
    Point probe{0, 0};
    // The point is of no interest in this call and its result is ignored; it only fills in the
    // box, whose middle is then checked to be inside the annotation.
    polygon->PointInAnnotation(mPane->GetFrameSize(), probe, box);
    const Point inside = L(SInt16((box.left + box.right) / 2), SInt16((box.top + box.bottom) / 2));
    ASSERT_TRUE(polygon->PointInAnnotation(mPane->GetFrameSize(), inside, box));

    struct Case {
        const char* what;
        Point to;           // pane-local end of the drag
        EventModifiers mods;
        bool moves;
    } cases[] = {
        {"dragged 20 right and 10 down", L(SInt16(inside.h + 20), SInt16(inside.v + 10)), 0, true},
        {"let go beyond the limit", L(SInt16(inside.h + 40), SInt16(-200)), 0, false},
        {"option puts it back", L(SInt16(inside.h + 25), SInt16(inside.v + 15)), optionKey, true},
    };
    Point offset = polygon->GetStoredAnnotationOffset();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Pressed in the middle of the annotation where it is now.
        polygon->PointInAnnotation(mPane->GetFrameSize(), probe, box);
        // The first case moves the annotation, so the place to press is worked out again for each
        // case.
        const Point start = L(SInt16((box.left + box.right) / 2), SInt16((box.top + box.bottom) / 2));
        const size_t shapes = mPane->handed.size();
        Play({{start, true}, {c.to, true}, {c.to, false}}, c.mods);
        Press(start, c.mods);
        EXPECT_EQ(mPane->handed.size(), shapes) << "no new shape";
        EXPECT_EQ(StTrackingPort::LastInkCount(), 0);
        const Point now = polygon->GetStoredAnnotationOffset();
        if (!c.moves) {
            EXPECT_EQ(now, offset);
        } else if (c.mods == optionKey) {
            // Option sets the stored offset to zero wherever the hand lets go.
            EXPECT_EQ(now, (Point{0, 0}));
        } else {
            // Only the direction is checked, right and down, not the exact distance.
            EXPECT_GT(now.h, offset.h);
            EXPECT_GT(now.v, offset.v);
        }
        // The second case must leave the offset as the first one set it, so the comparison is
        // always with the latest value.
        offset = now;
    }
}

TEST_F(GObjectPaneTest, AFullPaneStartsNoShape)
{
    GOBJ_OPEN_OR_SKIP("FSC-H", "SSC-H", kGraphTypeDotPlot);
    mPane->maxObjects = 1;
    ASSERT_NE(AddPolygon({L(20, 20), L(60, 20), L(60, 60)}), nullptr);
    // The polygon that fills the pane was recorded too, so it is taken off the list before the
    // tool is tried.
    mPane->handed.clear();
    // With a name ready, an empty list can only mean that no shape was started, not that its name
    // was cancelled.
    mPane->names.push_back("too many");
    mPane->SetTool('Tpy4');
    DragFromTo(L(100, 100), L(200, 200));
    EXPECT_TRUE(mPane->handed.empty());
    EXPECT_EQ(mPane->GetEGTool(), UInt32(kGraphToolArrow));
    EXPECT_EQ(mPane->Objects().Count(), 1);
}

TEST_F(GObjectPaneTest, AGateShowsOnlyOnGraphsOfItsAxes)
{
    GOBJ_OPEN_OR_SKIP("FSC-H", "SSC-H", kGraphTypeDotPlot);
    ObPolygon* gated = AddPolygon({L(60, 60), L(160, 60), L(160, 160)}, "Gated");
    ObPolygon* loose = AddPolygon({L(20, 20), L(50, 20), L(50, 50)}, "Loose");
    ASSERT_NE(gated, nullptr);
    ASSERT_NE(loose, nullptr);
    FPolygonGate* gate = mFile->sample->GetGateMgr()->MakeGate(mPane->GetGraphSpec(), gated, mFile->population);
    ASSERT_NE(gate, nullptr);
    gated->SetGate(gate);
    struct Release {
        GObjectPane* pane;
        ObPolygon* polygon;
        // As the gate owns the shape, it is taken out of the pane before TearDown deletes what is
        // left there.
        ~Release() { pane->RemoveDrawObject(polygon); }
    } release{mPane, gated};
    mPane->SelectDrawObject(gated);

    auto visible = [this](ObDraw* o) {
        // The pane's lists count from 1 to Count().
        for (ArrayIndexT i = 1; i <= mPane->VisibleObjects().Count(); ++i)
            if (mPane->VisibleObjects().At(i) == o) return true;
        return false;
    };
    mPane->GetGraphSpec()->SetGraphSpec(SString("FL1-H"), SString("FL2-H"), kGraphTypeDotPlot, 0, 20);
    // Changing the spec alone is not enough for these checks; this call makes the pane sort out
    // again which shapes it shows.
    mPane->GraphSpecChanged();
    EXPECT_FALSE(visible(gated));
    EXPECT_TRUE(visible(loose)) << "a shape without a gate stays";
    // A hidden gate does not count as selected, but its selection is remembered for when its axes
    // come back.
    EXPECT_EQ(mPane->NSelected(), 0);
    mPane->GetGraphSpec()->SetGraphSpec(SString("FSC-H"), SString("SSC-H"), kGraphTypeDotPlot, 0, 20);
    mPane->GraphSpecChanged();
    EXPECT_TRUE(visible(gated));
    EXPECT_EQ(mPane->NSelected(), 1) << "its selection comes back with it";
}

// Each cursor the gating tools show is an image of the program's own.
TEST(GObjectPaneCursors, EveryGatingCursorHasAWellFormedImage)
{
    // These are the cursors expected in the cursor test above, and 1208 and 1240 besides.
    for (int id : {13, 14, 1201, 1202, 1204, 1206, 1207, 1208, 1209, 1240}) {
        SCOPED_TRACE(id);
        const std::string name = "CURS/" + std::to_string(id) + ".txt";
        const EmbeddedResource* res = FindEmbeddedResource(name.c_str());
        ASSERT_NE(res, nullptr);
        // The text is built with its size, so the resource need not end in a zero.
        std::istringstream in(std::string(reinterpret_cast<const char*>(res->data), res->size));
        std::string line;
        std::getline(in, line);
        int h = -1, v = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "hot=%d,%d", &h, &v), 2);
        // The hot spot must lie within the 16 by 16 image, so 0 to 15 on both axes.
        EXPECT_TRUE(h >= 0 && h < 16 && v >= 0 && v < 16);
        int rows = 0;
        while (std::getline(in, line)) {
            // Empty lines are passed over and not counted, so a blank last line does no harm.
            if (line.empty()) continue;
            ++rows;
            EXPECT_EQ(line.size(), 16u) << rows;
            // A row consists of the three characters '.', 'X' and 'o' and nothing else, which also
            // catches stray line-end characters.
            EXPECT_EQ(line.find_first_not_of(".Xo"), std::string::npos) << rows;
        }
        EXPECT_EQ(rows, 16);
    }
}

}  // namespace
