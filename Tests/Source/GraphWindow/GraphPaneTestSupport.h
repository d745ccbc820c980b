#pragma once
// Shared by the graph-pane tests: a concrete graph pane that runs its plot
// task as the gating panes do, a sample whose reloads can be made to fail,
// a window's pixels, and the fixture of the gating tests that open graph
// windows on a real file.
#include "Source/UI/GraphWindow/GraphingPanes/GGraphPane.h"

#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LEventDispatcher.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "Platform/PowerPlant/UDragAndDrop.h"
#include "Platform/PowerPlant/URegistrar.h"
#include "SClass/ObjectDrawing/ObDrawFoundry.h"
#include "SClass/ObjectDrawing/ObPolygon.h"
#include "Source/Data/Gates/FPolygonGate.h"
#include "Source/Data/Gates/GateMaskManager.h"
#include "Source/UI/GraphWindow/GatingLayerSupport/GatePane.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/UI/GraphWindow/GraphingPanes/GGraphWindow.h"
#include "Source/Analysis/GraphWindow/GraphingPanes/GGraphWindowService.h"
#include "Source/UI/GraphWindow/GatingLayerSupport/QuadStat.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Analysis/Workspace/Nodes/UGraphWindowService.h"
#include "Tests/Source/Gates/GateComputeTestSupport.h"
#include "Tests/Support/QtWindowsTest.h"
#include "SClass/Utilities/CMultiPlotBitMap.h"
#include "SClass/Utilities/Pic.h"
#include "Platform/Toolbox/Files.h"
#include "Source/Data/Gates/FEventNumberGate.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Tests/Support/AnalysisServiceDoubles.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace graphpanetest {

// Plots in its task over the population's full mask, as a concrete pane
// does (the plain pane leaves the task to its subclasses); failures leave
// by exception and the task manager reports them.
class PlotTestPane : public GGraphPane {
public:
    enum { class_ID = 'TGrf' };
    explicit PlotTestPane(LStream* stream) : GGraphPane(stream) {}
    PlotTestPane(const SPaneInfo& pane, const SViewInfo& view) : GGraphPane(pane, view) {}

    SInt32 GetMask() override { return fTestMask; }
    void ExecuteTask(TaskInput& input, TaskOutput&) override
    {
        if (input.code != kGraphPlotTask) return;
        ++plots;
        StGetFullMask mask(GetTwistNode());
        struct Reset {
            SInt32& mask;
            ~Reset() { mask = -1; }
        } reset{fTestMask};
        fTestMask = mask.Get();
        Plot();
    }
    // Gives up the chosen forms of the plot as the memory manager would.
    void DropForms(bool picture, bool bitmap)
    {
        if (picture) {
            delete fPlotPicture;
            fPlotPicture = nullptr;
        }
        if (bitmap) {
            delete fPlotBitmap;
            fPlotBitmap = nullptr;
        }
    }
    // Installs forms of the plot (the pane's afterwards).
    void SetForms(PicList* picture, CMultiPlotBitMap* bitmap)
    {
        DropForms(true, true);
        fPlotPicture = picture;
        fPlotBitmap = bitmap;
    }
    void SetPlotState(UInt8 state) { fPlotState = state; }
    // Called inside the plot, after the events were drawn.
    void AddOverlays() override
    {
        FSample* sample = GetSample();
        lockedWhilePlotting = sample != nullptr && static_cast<SPurgeableObject*>(sample)->IsLocked();
        if (onPlotting) onPlotting();
    }

    int plots = 0;
    bool lockedWhilePlotting = false;
    std::function<void()> onPlotting;   // run inside the plot

private:
    SInt32 fTestMask = -1;
};

// A sample of a real file whose reloads fail while asked to.
class SwitchableSample : public FSample {
public:
    using FSample::FSample;
    using FSample::Reload;
    SInt16 Reload(bool full) override { return failReload ? SInt16(fnfErr) : FSample::Reload(full); }
    bool failReload = false;
};

// A picture list of a given size.
class SizedPicList : public PicList {
public:
    SizedPicList(SInt32 size) : PicList(Rect{0, 0, 10, 10}, "sized", 'PLst'), fSize(size) {}
    SInt32 GetSize() override { return fSize; }

private:
    SInt32 fSize;
};

// A bitmap of a given size.
class SizedBitmap : public CMultiPlotBitMap {
public:
    SizedBitmap(SInt32 size) : CMultiPlotBitMap(32, 10, 10, RGBColor{0xFFFF, 0xFFFF, 0xFFFF}), fSize(size) {}
    SInt32 GetObjectSize() const override { return fSize; }

private:
    SInt32 fSize;
};

// The window's content pixels (0xAARRGGBB), row by row.
class WindowPixels {
public:
    explicit WindowPixels(LWindow& window) { window.GrabPixels(fPixels, fWidth, fHeight); }
    UInt32 At(SInt32 h, SInt32 v) const
    {
        if (h < 0 || v < 0 || h >= fWidth || v >= fHeight) return 0xFFFFFFFFu;
        return fPixels[size_t(v) * size_t(fWidth) + size_t(h)];
    }
    template <class Test>
    int CountIn(const Rect& r, Test test) const
    {
        int n = 0;
        for (SInt32 v = r.top; v < r.bottom; ++v)
            for (SInt32 h = r.left; h < r.right; ++h) n += test(At(h, v)) ? 1 : 0;
        return n;
    }
    SInt32 Width() const { return fWidth; }
    SInt32 Height() const { return fHeight; }

private:
    std::vector<UInt32> fPixels;
    SInt32 fWidth = 0;
    SInt32 fHeight = 0;
};

// Drawn: darker than the window's light grey, or of a colour.
inline bool IsMarked(UInt32 pixel)
{
    const int r = int((pixel >> 16) & 0xFF), g = int((pixel >> 8) & 0xFF), b = int(pixel & 0xFF);
    const int hi = std::max(r, std::max(g, b)), lo = std::min(r, std::min(g, b));
    return hi < 0xD0 || hi - lo > 0x20;
}
// The colour of the waiting text.
inline bool IsPurple(UInt32 pixel) { return (pixel & 0xFFFFFFu) == 0x333399u; }

// A real file's events, loaded under a sample node of their own workspace;
// AddRows makes one population of the event rows first..last.
template <class SampleT = FSample>
class RealFilePopulation {
public:
    explicit RealFilePopulation(const char* file)
    {
        const std::string path = RealDataDir() + "/fcs/" + file;
        FSSpec spec;
        FSPathMakeFSSpec(path, &spec);
        sample = new SampleT(spec, &workspace);
        root = new FSampleNode(sample, SString(file), &workspace);
        ok = sample->Reload(true) == 0 && sample->GetNParms() >= 2;
        if (!ok) return;
        sample->MakeGateMgr();
        ok = sample->GetGateMgr()->Load() == noErr;
    }
    ~RealFilePopulation() { root->Delete(); }
    RealFilePopulation(const RealFilePopulation&) = delete;
    RealFilePopulation& operator=(const RealFilePopulation&) = delete;

    void AddRows(const char* name, SInt32 first, SInt32 last)
    {
        FEventNumberGate* gate = sample->GetGateMgr()->MakeEventGate();
        gate->SetGateBounds(first, last);
        population = root->CreatePopulationNode(SString(name), root, gate->GetGateBit());
        root->AddPopulationNode(population, root);
        gate->SetPopulation(population);
    }

    FWorkspace workspace;
    SampleT* sample = nullptr;
    FSampleNode* root = nullptr;
    FPopulationNode* population = nullptr;
    bool ok = false;
};

// ---- the gating tests' fixture ----------------------------------------------------------------

inline std::string Text(const SString& s) { return std::string(s.Data(), size_t(s.Length())); }

// A pane's text (a caption's), as UTF-8.
inline std::string Descriptor(LPane* pane)
{
    Str255 text;
    pane->GetDescriptor(text);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// The raw (256-grid) bounds of a shape: low inclusive, high exclusive.
struct GridBounds {
    SInt32 loH = 1 << 20, hiH = -(1 << 20), loV = 1 << 20, hiV = -(1 << 20);
    bool In(SInt32 bx, SInt32 by) const { return bx >= loH && bx < hiH && by >= loV && by < hiV; }
};
inline GridBounds GridBoundsOf(ObPolygon* shape)
{
    GridBounds b;
    for (SInt32 i = 0; i < shape->GetNVertices(); ++i) {
        const Point p = shape->GetRawPoint(i);
        b.loH = std::min<SInt32>(b.loH, p.h), b.hiH = std::max<SInt32>(b.hiH, p.h);
        b.loV = std::min<SInt32>(b.loV, p.v), b.hiV = std::max<SInt32>(b.hiV, p.v);
    }
    return b;
}

// Whether channels (on the 256 grid) lie in the shape, by the plain rule of
// its kind; a range looks at x alone.
inline bool PlainInside(ObPolygon* shape, SInt32 bx, SInt32 by)
{
    const GridBounds b = GridBoundsOf(shape);
    bool inside = false;
    switch (shape->GetType()) {
    case kObRangeType: inside = bx >= b.loH && bx < b.hiH; break;
    case kObPoly4Type:
    case kObRectangleType: inside = b.In(bx, by); break;
    case kObEllipseType: {
        // The oval inscribed in the bounds, by pixel centres.
        const SInt64 W = b.hiH - b.loH, H = b.hiV - b.loV, dx = 2 * bx + 1 - (b.loH + b.hiH),
                     dy = 2 * by + 1 - (b.loV + b.hiV);
        inside = dx * dx * H * H + dy * dy * W * W <= W * W * H * H;
        break;
    }
    default: {
        std::vector<Point> raw;
        for (SInt32 i = 0; i < shape->GetNVertices(); ++i) raw.push_back(shape->GetRawPoint(i));
        inside = gatecompute::PlainInside(raw, bx, by);
        break;
    }
    }
    return inside != shape->GetNegation();
}

// Draws the window and runs the queued tasks, at least `least` and at most
// `most` times, stopping once the pane has plotted; whether it has.
inline bool DrawUntilPlotted(LWindow& window, GGraphPane& pane, int most, int least = 0)
{
    for (int i = 0; i < most; ++i) {
        if (i >= least && pane.GetPlotState() == kGraphPlotted) break;
        window.UpdatePort();
        WindowPixels drawn(window);
        gTaskManager->DoTasks(false);
    }
    return pane.GetPlotState() == kGraphPlotted;
}

// The pane's graph: x against y as dots, or x alone as a histogram when y
// is empty.
inline void ShowAxes(GGraphPane& pane, const SString& x, const SString& y)
{
    if (y.IsBlank())
        pane.GetGraphSpec()->SetGraphSpec(x, SString(), kGraphTypeHistogram, 0, 20);
    else
        pane.GetGraphSpec()->SetGraphSpec(x, y, kGraphTypeDotPlot, 0, 20);
}

// The path of a real test data file; empty when the data is not here.
inline std::string SharedFcsPath(const std::string& file)
{
    if (RealDataDir().empty()) return {};
    const std::string path = RealDataDir() + "/fcs/" + file;
    return std::filesystem::exists(path) ? path : std::string();
}

// A pane-local point at (h, v).
inline Point PaneLocal(SInt16 h, SInt16 v) { return Point{v, h}; }

// One step of a scripted hand: pane-local mouse, button, clock advance.
struct HandStep {
    Point local;
    bool button;
    UInt32 ticks = 0;
};

// Graph windows with the graph-window service and a task manager of the
// test's own. At the end the windows close first, then ReleaseDocuments
// lets go of what they showed while its tasks may still be queued, the
// tasks go, and RestoreServices puts back what the test replaced.
class GraphWindowFixture : public AppWindowsTest {
public:
    void SetUp() override
    {
        AppWindowsTest::SetUp();
        mOldGraphWindows = GraphWindowService::Install(&GraphWindows());
        if (gTaskManager == nullptr) mTasks = std::make_unique<TaskManager>();
        gTaskManager->DeleteAllTasks();
    }
    void TearDown() override
    {
        CloseWindows();
        ReleaseDocuments();
        gTaskManager->DeleteAllTasks();
        mTasks.reset();
        GraphWindowService::Install(mOldGraphWindows);
        RestoreServices();
        AppWindowsTest::TearDown();
    }
    virtual void ReleaseDocuments() {}
    virtual void RestoreServices() {}
    static void CloseWindows()
    {
        while (!LWindow::WindowList().empty()) delete LWindow::WindowList().front();
    }

    std::unique_ptr<TaskManager> mTasks;

private:
    IGraphWindowService* mOldGraphWindows = nullptr;
};

// Graph windows opened the way the workspace opens them, their gate panes
// of class PaneT (registered for the gate pane's class), their windows of
// class WindowT; a workspace, the event pump and the drag tracker of the
// test's own.
template <class PaneT = GatePane, class WindowT = GGraphWindow>
class GatePaneFixture : public GraphWindowFixture {
public:
    void SetUp() override
    {
        GraphWindowFixture::SetUp();
        TRegistrar<PaneT>::Register(GatePane::class_ID);
        if constexpr (!std::is_same_v<WindowT, GGraphWindow>) TRegistrar<WindowT>::Register(GGraphWindow::class_ID);
        Pump().Reset();
        Pump().FixTicks(10000);
        mOldDragTracker = DragTrackerService::Install(&TheDragTrackerDouble());
        TheDragTrackerDouble().Reset();
        TheNotificationDouble().Reset();
        StDialogHandler::ClearPreparedAnswers();
    }
    void TearDown() override
    {
        Pump().onPump = nullptr;
        GraphWindowFixture::TearDown();
    }
    void ReleaseDocuments() override
    {
        mWindow = nullptr;
        mPane = nullptr;
        if (mQuadStatInstalled) gQuadStat = mOldQuadStat;
        mQuadStatInstalled = false;
        if (mOwnsRoot && mRoot != nullptr) mRoot->Delete();
        mOwnsRoot = false;
        mRoot = nullptr;
        mSample = nullptr;
        mWorkspace.reset();
    }
    void RestoreServices() override
    {
        DragTrackerService::Install(mOldDragTracker);
        StDialogHandler::ClearPreparedAnswers();
        TheNotificationDouble().Reset();
        Pump().Reset();
    }
    // The process's quadrant calculator, as the application makes it.
    void InstallQuadStat()
    {
        mOldQuadStat = gQuadStat;
        gQuadStat = &mQuadStat;
        mQuadStatInstalled = true;
    }

    // The shared file in a new workspace under a sample node the fixture
    // deletes, read and its gates loaded; false without the data.
    template <class SampleT = FSample>
    bool LoadOwnSample(const std::string& file)
    {
        const std::string path = SharedFcsPath(file);
        if (path.empty()) return false;
        mWorkspace = std::make_unique<FWorkspace>();
        FSSpec spec;
        FSPathMakeFSSpec(path, &spec);
        mSample = new SampleT(spec, mWorkspace.get());
        mRoot = new FSampleNode(mSample, SString(file.c_str()), mWorkspace.get());
        mOwnsRoot = true;
        mWorkspace->GetSampleMgr()->Add(mSample);
        if (mSample->Reload(true) != 0 || mSample->GetNParms() < 2) return false;
        mSample->MakeGateMgr();
        return mSample->GetGateMgr()->Load() == noErr;
    }
    // The shared file added to a new workspace as the user adds it (the
    // workspace owns its node); false without the data.
    bool AddSampleFile(const std::string& file)
    {
        const std::string path = SharedFcsPath(file);
        if (path.empty()) return false;
        mWorkspace = std::make_unique<FWorkspace>();
        FSSpec spec;
        FSPathMakeFSSpec(path, &spec);
        mSample = nullptr;
        return mWorkspace->AddFile(spec, mSample, nullptr) == kAddFileSampleAdded && mSample != nullptr;
    }

    // The shared file added as the user adds it, its events read and the
    // graph window of its sample node showing x against y plotted; false
    // without the data.
    bool OpenSampleGraph(const std::string& file, const SString& x, const SString& y)
    {
        if (!AddSampleFile(file)) return false;
        if (mSample->GetGateMgr() == nullptr) mSample->MakeGateMgr();
        if (mSample->Reload(true) != 0) return false;
        mRoot = mSample->GetNode();
        if (!OpenGraphWindow(mRoot, x, y)) return false;
        graphpanetest::DrawUntilPlotted(*mWindow, *mPane, 8, 8);
        return mPane->GetPlotState() == kGraphPlotted;
    }
    // The node's graph window (mWindow, mPane) showing x against y (y
    // empty: a histogram), not yet plotted; false when none opens.
    bool OpenGraphWindow(FGraphNode* node, const SString& x, const SString& y)
    {
        node->Open();
        mWindow = dynamic_cast<WindowT*>(node->GetWindow(1));
        mPane = mWindow != nullptr ? dynamic_cast<PaneT*>(mWindow->GetGraphPane()) : nullptr;
        if (mPane == nullptr) return false;
        ShowAxes(*mPane, x, y);
        mPane->InvalidateGraph();
        return true;
    }
    bool DrawUntilPlotted(int most = 4, int least = 0)
    {
        return graphpanetest::DrawUntilPlotted(*mWindow, *mPane, most, least);
    }
    // The graph asked for again, drawn and plotted.
    bool Replot()
    {
        mPane->InvalidateGraph();
        return DrawUntilPlotted();
    }

    Point Global(Point local)
    {
        mPane->LocalToPortPoint(local);
        mPane->PortToGlobalPoint(local);
        return local;
    }
    // The hand's steps from the press on, each held for a few pumps.
    void Play(std::vector<HandStep> steps)
    {
        auto script = std::make_shared<std::vector<HandStep>>(std::move(steps));
        auto pumps = std::make_shared<size_t>(0);
        auto where = std::make_shared<std::vector<Point>>();
        for (const HandStep& s : *script) where->push_back(Global(s.local));
        Pump().button = true;
        Pump().mouse = where->front();
        Pump().onPump = [script, pumps, where](HeadlessEventPump& p) {
            constexpr size_t kHold = 6;
            const size_t i = (*pumps)++ / kHold;
            if (i >= script->size()) {
                p.button = false;
                return;
            }
            p.mouse = (*where)[i];
            p.button = (*script)[i].button;
            if ((*pumps - 1) % kHold == 0) p.AdvanceTicks((*script)[i].ticks);
        };
    }
    // A press at a pane-local point with the keys held; the button is up
    // again afterwards unless a script holds it.
    void Press(Point local, EventModifiers keys = 0, UInt32 message = 0)
    {
        mWhen += 60;
        EventRecord e{};
        e.what = mouseDown;
        e.when = mWhen;
        e.where = Global(local);
        e.modifiers = keys;
        e.message = message;
        Pump().mouse = e.where;
        mWindow->ClickInContent(e);
        Pump().onPump = nullptr;
        Pump().button = false;
    }
    // A drag in four steps, the button let go at the end.
    void DragFromTo(Point from, Point to)
    {
        std::vector<HandStep> steps{{from, true}};
        for (int k = 1; k <= 4; ++k)
            steps.push_back(
                {Point{SInt16(from.v + (to.v - from.v) * k / 4), SInt16(from.h + (to.h - from.h) * k / 4)}, true});
        steps.push_back({to, false});
        Play(steps);
        Press(from);
    }
    // The gate-name dialog's answer: the text typed, then OK.
    static void AnswerName(const char* typed)
    {
        StDialogHandler::PrepareAnswer([typed](LWindow& d) {
            auto* field = dynamic_cast<LEditField*>(d.FindPaneByID('EBox'));
            EXPECT_NE(field, nullptr) << "the name dialog has no name field";
            if (field != nullptr) field->SetText(typed);
            return msg_Nothing;
        });
        StDialogHandler::PrepareAnswer([](LWindow& d) {
            EXPECT_TRUE(InjectWidgetClick(d.FindPaneByID('Okay')));
            EventPumpService::Get().Pump(kEventPassFull);
            return msg_Nothing;
        });
    }

    static FPopulationNode* ChildNamed(FAnalysisNode* parent, const std::string& name)
    {
        for (STreeNode* c = parent->Child(); c != nullptr; c = c->Next()) {
            auto* p = dynamic_cast<FPopulationNode*>(c);
            SString n;
            if (p != nullptr) p->GetName(n);
            if (p != nullptr && Text(n) == name) return p;
        }
        return nullptr;
    }
    static SInt32 ChildCount(FAnalysisNode* parent)
    {
        SInt32 n = 0;
        for (STreeNode* c = parent->Child(); c != nullptr; c = c->Next()) ++n;
        return n;
    }
    ObPolygon* ShapeOf(FPopulationNode* population)
    {
        auto* gate = dynamic_cast<FPolygonGate*>(mSample->GetGateMgr()->GetGate(population->GetMaskBit()));
        return gate != nullptr ? gate->GetPolygon() : nullptr;
    }
    // Events in every gate of the bits.
    SInt32 CountInBits(std::vector<SInt16> bits)
    {
        FGateMgr* mgr = mSample->GetGateMgr();
        const SInt32 m = GMM_NewMask(mgr->GetMaskSize());
        for (SInt16 b : bits) GMM_ModifyBit(m, b, 1);
        const SInt32 n = mgr->Count(m);
        GMM_ReleaseMask(m);
        return n;
    }

    std::unique_ptr<FWorkspace> mWorkspace;
    FSample* mSample = nullptr;
    FSampleNode* mRoot = nullptr;
    WindowT* mWindow = nullptr;
    PaneT* mPane = nullptr;
    UInt32 mWhen = 1000;

private:
    IDragTracker* mOldDragTracker = nullptr;
    QuadStat mQuadStat;
    QuadStat* mOldQuadStat = nullptr;
    bool mQuadStatInstalled = false;
    bool mOwnsRoot = false;
};

}  // namespace graphpanetest
