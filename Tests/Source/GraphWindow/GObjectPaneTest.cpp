// The gating pane in a real (offscreen) window over a real file: a scripted
// hand draws each kind of shape with its tool, and the shape handed on for
// the gate lies at the data values under the hand; selected shapes are
// nudged, grown, reshaped, moved by a drop in their window and left alone
// by a drop from another window; the automatic gate tool outlines and gates
// the dense region under Control-Option. Pictures of the tools in use are
// left as <build>/screenshots/gating-pane-*.png. Skipped without the shared
// data.
#include "Source/GraphWindow/GatingLayerSupport/GObjectPane.h"

#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/URegistrar.h"
#include "Platform/PowerPlant/UReanimator.h"
#include "Platform/Toolbox/Files.h"
#include "SClass/ListsAndIterators/TSArray.h"
#include "SClass/ObjectDrawing/ObPolygon.h"
#include "SClass/ObjectDrawing/ObRangeMarker.h"
#include "Source/Gates/FEventNumberGate.h"
#include "Source/Gates/FGateMgr.h"
#include "Source/GraphWindow/GatingLayerSupport/FAutoGateMaker.h"
#include "Source/GraphWindow/GraphSpec.h"
#include "Source/Sample/FSample.h"
#include "Source/Tasks/TaskManager.h"
#include "Source/Workspace/FWorkspace.h"
#include "Source/Workspace/Nodes/FPopulationNode.h"
#include "Source/Workspace/Nodes/FSampleNode.h"
#include "Tests/Source/GraphWindow/GraphPaneTestSupport.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/ServiceDoubles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// A gating pane that plots in its task (as a gate pane does) and records
// what it hands on: each new shape, and each set of changed shapes. Names
// come from prepared answers (none left: the dialog is cancelled).
class RecordingGatingPane : public GObjectPane {
public:
    enum { class_ID = 'TGOb' };
    explicit RecordingGatingPane(LStream* stream) : GObjectPane(stream) {}

    SInt32 GetMask() override { return fTestMask; }
    void ExecuteTask(TaskInput& input, TaskOutput&) override
    {
        if (input.code != kGraphPlotTask) return;
        StGetFullMask mask(GetTwistNode());
        fTestMask = mask.Get();
        Plot();
        fTestMask = -1;
    }
    ObDraw* CreateNewDrawObject(Point* points, SInt32 n, SInt32 type, const SString& name) override
    {
        busyWhileCreating = InObjectChange();
        ObDraw* object = GObjectPane::CreateNewDrawObject(points, n, type, name);
        handed.push_back(object);
        return object;
    }
    bool GetGateName(SString& name, unsigned char& optionHeld, unsigned char& openAfter) override
    {
        asked.push_back(std::string(name.Data(), size_t(name.Length())));
        if (names.empty()) return false;
        name = SString(names.front().c_str());
        names.pop_front();
        optionHeld = 0;
        openAfter = 1;
        return true;
    }
    void DrawObjectsChanged(TSArray<ObPolygon*>& changed) override
    {
        changes.push_back(changed.GetCount());
        GObjectPane::DrawObjectsChanged(changed);
    }

    std::vector<ObDraw*> handed;
    std::vector<std::string> asked;
    std::deque<std::string> names;
    std::vector<SInt32> changes;
    bool busyWhileCreating = false;

private:
    SInt32 fTestMask = -1;
};

constexpr char kGatingWindowLayout[] =
    "PPob 1\n'wind' title=\"Graph\" bounds=100,60,340,330 {\n"
    "  'TGOb' id='Ctnt' frame=60,20,256,256\n"
    "  'SCVD' id='Cord' frame=10,306,200,16\n"
    "  'capt' id='PNam' frame=10,286,200,16 text=\"\"\n"
    "}\n";

// The file's events and its root population.
class GatingFile {
public:
    explicit GatingFile(const char* file)
    {
        const std::string path = SharedDataDir() + "/fcs/" + file;
        FSSpec spec;
        FSPathMakeFSSpec(path, &spec);
        sample = new FSample(spec, &workspace);
        root = new FSampleNode(sample, SString(file), &workspace);
        ok = sample->Reload(true) == 0 && sample->GetNParms() >= 2;
        if (!ok) return;
        sample->MakeGateMgr();
        ok = sample->GetGateMgr()->Load() == noErr;
        FEventNumberGate* gate = sample->GetGateMgr()->MakeEventGate();
        gate->SetGateBounds(0, sample->GetNRows() - 1);
        population = root->CreatePopulationNode(SString("All"), root, gate->GetGateBit());
        root->AddPopulationNode(population, root);
        gate->SetPopulation(population);
    }
    ~GatingFile() { root->Delete(); }
    GatingFile(const GatingFile&) = delete;
    GatingFile& operator=(const GatingFile&) = delete;

    FWorkspace workspace;
    FSample* sample = nullptr;
    FSampleNode* root = nullptr;
    FPopulationNode* population = nullptr;
    bool ok = false;
};

// One step of the hand: where the mouse is (pane-local), the button, a key
// posted and how far the clock moves on.
struct GHand {
    Point local;
    bool button;
    UInt8 key = 0;
    UInt32 ticks = 0;
};

class GObjectPaneTest : public AppWindowsTest {
protected:
    void SetUp() override
    {
        AppWindowsTest::SetUp();
        TRegistrar<RecordingGatingPane>::Register(RecordingGatingPane::class_ID);
        if (gTaskManager == nullptr) mTasks = std::make_unique<TaskManager>();
        gTaskManager->DeleteAllTasks();
        Pump().Reset();
        Pump().FixTicks(10000);
        mOldTracker = DragTrackerService::Install(&TheDragTrackerDouble());
        TheDragTrackerDouble().Reset();
    }
    void TearDown() override
    {
        Pump().onPump = nullptr;
        while (!LWindow::WindowList().empty()) {
            LWindow* w = LWindow::WindowList().front();
            if (auto* pane = dynamic_cast<GObjectPane*>(w->FindPaneByID('Ctnt'))) pane->DeleteAllDrawObjects();
            delete w;
        }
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
        auto* window = dynamic_cast<LWindow*>(UReanimator::ReadObjectsFromText(kGatingWindowLayout));
        if (window == nullptr) return nullptr;
        auto* pane = dynamic_cast<RecordingGatingPane*>(window->FindPaneByID('Ctnt'));
        if (pane == nullptr) return nullptr;
        pane->SetTwistNode(mFile->population);
        pane->GetGraphSpec()->SetGraphSpec(SString(x), SString(y), type, 0, 20);
        window->Show();
        Grab(window);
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
        if (SharedDataDir().empty() || !std::filesystem::exists(SharedDataDir() + "/fcs/Data001.fcs")) return false;
        mFile = std::make_unique<GatingFile>("Data001.fcs");
        if (!mFile->ok) return false;
        mPane = OpenPane(x, y, type, &mWindow);
        EXPECT_NE(mPane, nullptr) << "no pane";
        EXPECT_TRUE(mPane == nullptr || mPane->GetPlotState() == kGraphPlotted) << "not plotted";
        return mPane != nullptr;
    }

    // The window's pixels as drawn now.
    graphpanetest::WindowPixels Grab(LWindow* window = nullptr)
    {
        if (window == nullptr) window = mWindow;
        window->UpdatePort();
        return graphpanetest::WindowPixels(*window);
    }
    Point Global(Point local, GObjectPane* pane = nullptr)
    {
        if (pane == nullptr) pane = mPane;
        pane->LocalToPortPoint(local);
        pane->PortToGlobalPoint(local);
        return local;
    }
    // The hand's steps, each held for a few pumps.
    void Play(std::vector<GHand> steps, EventModifiers mods = 0)
    {
        auto script = std::make_shared<std::vector<GHand>>(std::move(steps));
        auto pumps = std::make_shared<size_t>(0);
        std::vector<Point> global;
        for (const GHand& s : *script) global.push_back(Global(s.local));
        auto where = std::make_shared<std::vector<Point>>(std::move(global));
        Pump().button = true;
        Pump().modifiers = mods;
        Pump().mouse = where->front();
        Pump().onPump = [script, pumps, where](HeadlessEventPump& p) {
            constexpr size_t kHold = 6;
            const size_t i = (*pumps)++ / kHold;
            if (i >= script->size()) {
                p.button = false;
                if (p.queue.empty()) p.PostKey(27);
                return;
            }
            const GHand& s = (*script)[i];
            p.mouse = (*where)[i];
            p.button = s.button;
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
        mWhen += 60;
        EventRecord e{};
        e.what = mouseDown;
        e.modifiers = mods;
        e.when = mWhen;
        e.where = Global(local, pane);
        Pump().modifiers = mods;
        window->ClickInContent(e);
        Pump().onPump = nullptr;
        Pump().button = false;
    }
    // A drag of the hand from one pane-local point to another.
    void DragFromTo(Point from, Point to, EventModifiers mods = 0)
    {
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
        const FloatPoint a = ScaleAt(Point{128, 128}), b = ScaleAt(Point{127, 129});
        return 1.5f * std::max(std::fabs(b.x - a.x), std::fabs(b.y - a.y));
    }
    void Shoot(const char* name) { EXPECT_TRUE(mWindow->WriteImagePNG((ScreenshotDir() / name).string().c_str())); }
    std::vector<FloatPoint> ScalePoints(ObDraw* object)
    {
        std::vector<FloatPoint> out;
        auto* polygon = dynamic_cast<ObPolygon*>(object);
        if (polygon == nullptr) return out;
        for (SInt32 i = 0; i < polygon->GetNVertices(); ++i) out.push_back(polygon->GetScalePoint(i));
        return out;
    }

    std::unique_ptr<TaskManager> mTasks;
    std::unique_ptr<GatingFile> mFile;
    LWindow* mWindow = nullptr;
    RecordingGatingPane* mPane = nullptr;
    IDragTracker* mOldTracker = nullptr;
    UInt32 mWhen = 1000;
};

#define GOBJ_OPEN_OR_SKIP(...)                                          \
    do {                                                                \
        if (!Open(__VA_ARGS__)) GTEST_SKIP() << "no shared FCS data (Data001.fcs)"; \
    } while (0)

Point L(SInt16 h, SInt16 v) { return Point{v, h}; }

// Slow clicks (a second apart) at pane-local points.
std::vector<GHand> SlowClicks(std::vector<Point> at)
{
    std::vector<GHand> out;
    for (const Point& p : at) {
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
            Press(k.vertices.front());
        }
        ASSERT_EQ(mPane->handed.size(), 1u);
        ObDraw* shape = mPane->handed[0];
        ASSERT_NE(shape, nullptr);
        EXPECT_EQ(shape->GetType(), k.type);
        EXPECT_TRUE(mPane->busyWhileCreating) << "the click holds the busy flag";
        EXPECT_FALSE(mPane->InObjectChange()) << "and lets it go";
        EXPECT_EQ(mPane->asked, std::vector<std::string>{kUnnamedGateName});
        SString name;
        shape->GetName(name);
        EXPECT_EQ(std::string(name.Data(), size_t(name.Length())), k.what);
        EXPECT_TRUE(mPane->GetOpenAfterCreation());
        EXPECT_EQ(mPane->GetEGTool(), UInt32(kGraphToolArrow));
        EXPECT_TRUE(shape->GetSelect());

        const std::vector<FloatPoint> got = ScalePoints(shape);
        const float tol = PixelTolerance();
        std::vector<Point> want = k.vertices;
        if (k.type == 'Trng') NormalizePointOrder(want.front(), want.back(), false);
        if (k.boundsOnly) {
            ASSERT_GE(got.size(), 2u);
            FloatPoint lo = got[0], hi = got[0];
            for (const FloatPoint& p : got) {
                lo = FloatPoint{std::min(lo.x, p.x), std::min(lo.y, p.y)};
                hi = FloatPoint{std::max(hi.x, p.x), std::max(hi.y, p.y)};
            }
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
                if (k.type != 'Trng') EXPECT_NEAR(got[i].y, w.y, tol) << "vertex " << i;
            }
        }
        if (k.shot) {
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
        mPane->SetTool('Trng');
        DragFromTo(L(100, 128), L(c.to, 128));
        EXPECT_TRUE(mPane->handed.empty());
        EXPECT_EQ(mPane->GetEGTool(), c.toolAfter);
    }
}

}  // namespace
