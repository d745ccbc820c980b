// Undo and redo rebuild the workspace from a snapshot: the windows its nodes
// had open (a population's graph, the platforms' windows, an overlay) and
// those showing its nodes (back-gating, clusters, a comparison of many
// nodes) open again at their place on the nodes that still exist, the front
// one in front, without telling again a notice they told once. On a real
// file; skipped without the real test data.
#include "Platform/CoreFoundation/CFString.h"
#include "Platform/PowerPlant/LPane.h"
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/PanesAndViews/SPopUpPalette.h"
#include "Platform/Toolbox/Files.h"
#include "Source/Analysis/GraphWindow/GraphingPanes/GGraphWindowService.h"
#include "Source/Analysis/Platforms/Comparison/FComparisonNode.h"
#include "Source/Analysis/Platforms/DNACellCycle/FCCNode.h"
#include "Source/Analysis/Platforms/Kinetics/FKineticsNode.h"
#include "Source/Analysis/Platforms/Kinetics/UKineticsWindowService.h"
#include "Source/Analysis/Platforms/MultigraphOverlay/FOverlayNode.h"
#include "Source/Analysis/Platforms/Proliferation/FProlifNode.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Analysis/Workspace/Nodes/SNodeList.h"
#include "Source/Analysis/Workspace/Nodes/UGraphWindowService.h"
#include "Source/Data/Gates/FEventNumberGate.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Documents/Workspace/WorkspaceWindowsAgain.h"
#include "Source/UI/GraphWindow/FBackGateAnalysis.h"
#include "Source/UI/Platforms/Cluster/FCluster.h"
#include "Source/UI/Platforms/Comparison/FHistoButtonView.h"
#include "Source/UI/Platforms/Comparison/FMultiNodeComparison.h"
#include "Source/UI/Platforms/Kinetics/GKineticsWindow.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

LWindow* WindowOf(FAnalysisNode* node)
{
    if (node == nullptr) return nullptr;
    const std::vector<NodeWindowPlace> open = node->OpenWindowPlaces();
    return open.empty() ? nullptr : open.front().window;
}

// A window on a population, made by its own command: a window of a node's
// own (the population's or one made under it), or one that shows the
// population without a node.
struct WindowKind {
    const char* name;
    std::function<LWindow*(FPopulationNode*)> open;
    bool nodeOwned = true;
};

FMultiNodeComparison* NewComparison(FPopulationNode* p)
{
    auto* comparison = new FMultiNodeComparison(p->GetWorkspace());
    comparison->GetTable()->AddNode(p, true);
    comparison->GetTable()->RowTableView::RowsChanged();
    return comparison;
}

const WindowKind kKinds[] = {
    {"population graph", [](FPopulationNode* p) {
         p->Open();
         return WindowOf(p);
     }},
    {"cell cycle", [](FPopulationNode* p) { return WindowOf(FCCNode::OpenForPopulation(p)); }},
    {"proliferation", [](FPopulationNode* p) { return WindowOf(FProlifNode::OpenForPopulation(p)); }},
    {"comparison", [](FPopulationNode* p) { return WindowOf(FComparisonNode::OpenForPopulation(p)); }},
    {"kinetics", [](FPopulationNode* p) { return WindowOf(FKineticsNode::OpenForPopulation(p)); }},
    {"overlay", [](FPopulationNode* p) { return WindowOf(FOverlayNode::OpenNewOverlayNode(&p, 1, nullptr)); }},
    {"back-gating", [](FPopulationNode* p) -> LWindow* { return FBackGateAnalysis::CreateAnalysis(p); }, false},
    {"cluster", [](FPopulationNode* p) { return (new FCluster(p))->GetWindow(); }, false},
    {"many-node comparison", [](FPopulationNode* p) { return NewComparison(p)->GetWindow(); }, false},
};

const WindowKind& Kind(const std::string& name)
{
    for (const WindowKind& k : kKinds)
        if (name == k.name) return k;
    throw std::invalid_argument(name);
}

// The shown window, of those no node owns, that shows the node.
LWindow* WindowShowing(FAnalysisNode* node)
{
    for (IWorkspaceWindow* shown : IWorkspaceWindow::All()) {
        LWindow* window = shown->ShownWindow();
        const std::vector<FAnalysisNode*> nodes = shown->Again().nodes;
        if (node != nullptr && window != nullptr && window->IsVisible() &&
            std::find(nodes.begin(), nodes.end(), node) != nodes.end())
            return window;
    }
    return nullptr;
}

bool Shown(LWindow* w)
{
    const auto& list = LWindow::WindowList();
    return w != nullptr && std::find(list.begin(), list.end(), w) != list.end() && w->IsVisible();
}

Rect Bounds(LWindow* w)
{
    Rect r{};
    w->GetGlobalBounds(r);
    return r;
}

// Moves the window by (dh, dv) and makes it wider and taller; where it then
// stands.
Rect MoveAndSize(LWindow* w, SInt16 dh, SInt16 dv, SInt16 wider, SInt16 taller)
{
    Rect r = Bounds(w);
    OffsetRect(&r, dh, dv);
    r.right = SInt16(r.right + wider);
    r.bottom = SInt16(r.bottom + taller);
    w->DoSetBounds(r);
    return Bounds(w);
}

void ExpectAt(LWindow* w, const Rect& was)
{
    const Rect now = Bounds(w);
    EXPECT_EQ(now.top, was.top);
    EXPECT_EQ(now.left, was.left);
    EXPECT_EQ(now.bottom - now.top, was.bottom - was.top);
    EXPECT_EQ(now.right - now.left, was.right - was.left);
}

std::string Title(LWindow* w) { return w->GetTitleUTF8(); }

// Shown windows of that title.
size_t ShownTitled(const std::string& title)
{
    size_t n = 0;
    for (LWindow* w : LWindow::WindowList()) n += w->IsVisible() && Title(w) == title ? 1 : 0;
    return n;
}

// The shown window of that class among those no node owns.
template <class T>
T* ShownWindowOfClass()
{
    for (IWorkspaceWindow* w : IWorkspaceWindow::All())
        if (auto* found = dynamic_cast<T*>(w); found != nullptr && Shown(w->ShownWindow())) return found;
    return nullptr;
}

// A control, field or box of the window; the tests ask only for those the
// window's layout has.
LPane* ControlOf(LWindow* window, PaneIDT id) { return window->FindPaneByID(id); }

std::string TextOf(LPane* pane)
{
    Str255 text;
    pane->GetDescriptor(text);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

class WorkspaceUndoWindowsTest : public AnsweredDialogsTest {
protected:
    void SetUp() override
    {
        AnsweredDialogsTest::SetUp();
        if (RealDataDir().empty() || !std::filesystem::exists(RealDataDir() + "/fcs/Data001.fcs"))
            QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs/Data001.fcs");
        mOldGraphWindows = GraphWindowService::Install(&GraphWindows());
        mOldKinetics = KineticsWindowService::Install(nullptr);
        InstallKineticsWindowService();
        mSavedPrefs = gPrefsMgr;
        mPrefs = std::make_unique<GenericPreferences>();
        gPrefsMgr = mPrefs.get();
        gPrefsMgr->SetPreferenceSource(QY_EnableGeneralUndo)->QY_EnableGeneralUndo = true;
        mSavedManager = gTaskManager;
        gTaskManager = &mManager;
        TheNotificationDouble().Reset();
    }
    void TearDown() override
    {
        delete ws;
        ws = nullptr;
        while (!LWindow::WindowList().empty()) delete LWindow::WindowList().front();
        SNodeList::PurgeScrapNodeList();
        mManager.DeleteAllTasks();
        gTaskManager = mSavedManager;
        if (mSavedPrefs != nullptr || mPrefs) gPrefsMgr = mSavedPrefs;
        if (mOldGraphWindows != nullptr) {
            KineticsWindowService::Install(mOldKinetics);
            GraphWindowService::Install(mOldGraphWindows);
        }
        TheNotificationDouble().Reset();
        AnsweredDialogsTest::TearDown();
    }

    // A workspace of Data001.fcs with the population "Half" (the first half
    // of the events) under the sample and "Inner" (the first quarter) under
    // it.
    FPopulationNode* NewWorkspace()
    {
        ws = new FWorkspace;
        FSSpec spec;
        if (FSPathMakeFSSpec(RealDataDir() + "/fcs/Data001.fcs", &spec) != noErr) return nullptr;
        FSample* sample = nullptr;
        if (ws->AddFile(spec, sample, nullptr) != 1 || sample == nullptr) return nullptr;
        if (sample->Reload(true) != noErr) return nullptr;
        if (sample->GetGateMgr() == nullptr) sample->MakeGateMgr();
        if (sample->GetGateMgr()->Load() != noErr) return nullptr;
        FPopulationNode* half = AddPopulation(sample->GetNode(), "Half", sample->GetNRows() / 2 - 1);
        AddPopulation(half, "Inner", sample->GetNRows() / 4 - 1);
        ws->SetModified(false);
        return half;
    }

    // A population of the events 0 to last under parent.
    FPopulationNode* AddPopulation(FAnalysisNode* parent, const char* name, SInt32 last)
    {
        FSampleNode* root = ws->GetSampleMgr()->GetSample(1)->GetNode();
        FEventNumberGate* gate = root->GetSample()->GetGateMgr()->MakeEventGate();
        gate->SetGateBounds(0, last);
        FPopulationNode* population = root->CreatePopulationNode(SString(name), parent, gate->GetGateBit());
        root->AddPopulationNode(population, parent);
        gate->SetPopulation(population);
        return population;
    }

    static FPopulationNode* Child(FAnalysisNode* parent, const char* named)
    {
        for (FAnalysisNode* c = parent != nullptr ? parent->Child() : nullptr; c != nullptr; c = c->Next()) {
            SString name;
            c->GetName(name);
            if (Str(name) == named) return dynamic_cast<FPopulationNode*>(c);
        }
        return nullptr;
    }
    FPopulationNode* Half() const { return Child(ws->GetSampleMgr()->GetSample(1)->GetNode(), "Half"); }
    FPopulationNode* Inner() const { return Child(Half(), "Inner"); }

    // The node that kind made on population (a population's graph is the
    // population's own); null when it is not in the tree.
    static FAnalysisNode* NodeOf(const WindowKind& kind, FPopulationNode* population)
    {
        if (population == nullptr || std::string(kind.name) == "population graph") return population;
        // An overlay stands under the sample.
        FAnalysisNode* parent = std::string(kind.name) == "overlay" ? population->ParentSampleNode() : population;
        for (FAnalysisNode* c = parent->Child(); c != nullptr; c = c->Next())
            if (c->GetType() != kPopulationNode && c->GetType() != kStatisticNode) return c;
        return nullptr;
    }
    FAnalysisNode* NodeOf(const WindowKind& kind) const { return NodeOf(kind, Half()); }

    // The shown window of that kind on population.
    static LWindow* WindowOn(const WindowKind& kind, FPopulationNode* population)
    {
        LWindow* window = kind.nodeOwned ? WindowOf(NodeOf(kind, population)) : WindowShowing(population);
        return Shown(window) ? window : nullptr;
    }

    void Snapshot()
    {
        ws->SaveWorkspaceToHandle(false, false, QYCFStringMakeConstantString("Undo Change"),
                                  QYCFStringMakeConstantString("Redo Change"), false);
    }

    // A change after the snapshot: a population added beside "Half".
    void Change() { AddPopulation(ws->GetSampleMgr()->GetSample(1)->GetNode(), "Other", 99); }

    // Undo or redo; the workspace replaced is gone, ws is the new one.
    void Step(bool undo)
    {
        FWorkspace* next = undo ? ws->UndoLastChange() : ws->RedoLastChange();
        ASSERT_NE(next, nullptr);
        ws = next;
    }

    // The workspace, its windows and their tasks gone, for the next case.
    void CloseAll()
    {
        mManager.DeleteAllTasks();
        delete ws;
        ws = nullptr;
        while (!LWindow::WindowList().empty()) delete LWindow::WindowList().front();
    }

    // Undo, then redo, each followed by the tasks they queued and check.
    void UndoThenRedo(const std::function<void()>& check)
    {
        for (bool undo : {true, false}) {
            SCOPED_TRACE(undo ? "undo" : "redo");
            ASSERT_NO_FATAL_FAILURE(Step(undo));
            mManager.DoTasks(false);
            check();
        }
    }

    FWorkspace* ws = nullptr;
    TaskManager mManager;
    TaskManager* mSavedManager = nullptr;
    std::unique_ptr<GenericPreferences> mPrefs;
    GenericPreferences* mSavedPrefs = nullptr;
    IGraphWindowService* mOldGraphWindows = nullptr;
    IKineticsWindowService* mOldKinetics = nullptr;
};

// Each kind of window on a population, moved away from where it opened:
// undo and redo give it back open at that place and size, one of it, on the
// population of the rebuilt workspace, telling nothing.
TEST_F(WorkspaceUndoWindowsTest, UndoAndRedoOpenEachWindowOnANodeAgainWhereItWas)
{
    auto check = [this](const WindowKind& kind) {
        ASSERT_NE(NewWorkspace(), nullptr);
        LWindow* window = kind.open(Inner());
        ASSERT_TRUE(Shown(window)) << "the window did not open";
        ASSERT_EQ(WindowOn(kind, Inner()), window);
        // Its first picture sizes it; then the person moves and widens it.
        mManager.DoTasks(false);
        const Rect was = MoveAndSize(window, 37, 23, 19, 0);
        const std::string title = Title(window);
        TheNotificationDouble().Reset();

        Snapshot();
        Change();
        UndoThenRedo([&]() {
            EXPECT_TRUE(TheNotificationDouble().notices.empty()) << "a notice was told again";
            LWindow* again = WindowOn(kind, Inner());
            ASSERT_TRUE(Shown(again)) << "the window did not open again";
            // Its pictures, made by tasks, did not size it again.
            ExpectAt(again, was);
            EXPECT_EQ(ShownTitled(title), 1u);
            EXPECT_EQ(LWindow::FrontWindow(), again);
        });
    };
    for (const WindowKind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        check(kind);
        CloseAll();
    }
}

// Each kind of window on a population the undo removes stays closed,
// without a notice; the redo brings the population back, not the window.
TEST_F(WorkspaceUndoWindowsTest, AWindowOnANodeTheUndoRemovesStaysClosed)
{
    auto check = [this](const WindowKind& kind) {
        ASSERT_NE(NewWorkspace(), nullptr);
        Snapshot();
        FPopulationNode* later = AddPopulation(Half(), "Later", 999);
        LWindow* window = kind.open(later);
        ASSERT_TRUE(Shown(window)) << "the window did not open";
        const std::string title = Title(window);
        TheNotificationDouble().Reset();

        ASSERT_NO_FATAL_FAILURE(Step(true));
        mManager.DoTasks(false);
        ASSERT_EQ(Child(Half(), "Later"), nullptr);
        EXPECT_EQ(ShownTitled(title), 0u) << "the window of a node the undo removed came back";
        EXPECT_TRUE(TheNotificationDouble().notices.empty());
    };
    for (const WindowKind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        check(kind);
        CloseAll();
    }
}

// A node made after the snapshot is gone after the undo: its window stays
// closed, and the one window of a node that stayed is back in front.
TEST_F(WorkspaceUndoWindowsTest, WindowsOfNodesTheUndoRemovesStayClosed)
{
    ASSERT_NE(NewWorkspace(), nullptr);
    Half()->Open();
    LWindow* graph = WindowOf(Half());
    ASSERT_TRUE(Shown(graph));
    const std::string graphTitle = Title(graph);
    Snapshot();
    FCCNode* cc = FCCNode::OpenForPopulation(Half());
    ASSERT_NE(cc, nullptr);
    LWindow* ccWindow = WindowOf(cc);
    ASSERT_TRUE(Shown(ccWindow));
    const std::string ccTitle = Title(ccWindow);
    graph->Select();

    ASSERT_NO_FATAL_FAILURE(Step(true));
    EXPECT_EQ(ShownTitled(ccTitle), 0u) << "the window of a node the undo removed came back";
    LWindow* again = WindowOf(Half());
    ASSERT_TRUE(Shown(again));
    EXPECT_EQ(Title(again), graphTitle);
    EXPECT_EQ(LWindow::FrontWindow(), again);
}

// Windows of several kinds, a node's own and not, open again in the order
// they stood, the one in front (not the last opened) in front.
TEST_F(WorkspaceUndoWindowsTest, TheWindowsComeBackInTheirOrderFrontToBack)
{
    ASSERT_NE(NewWorkspace(), nullptr);
    std::vector<LWindow*> opened;
    for (const char* name : {"population graph", "cell cycle", "overlay", "kinetics"}) {
        opened.push_back(Kind(name).open(Half()));
        ASSERT_TRUE(Shown(opened.back())) << name;
    }
    for (const char* name : {"back-gating", "cluster", "many-node comparison"}) {
        opened.push_back(Kind(name).open(Inner()));
        ASSERT_TRUE(Shown(opened.back())) << name;
    }
    // Front to back: the cell cycle's, the comparison's, the graph, the
    // back-gating, the kinetics', the cluster's, the overlay's.
    for (size_t i : {2u, 5u, 3u, 4u, 0u, 6u, 1u}) opened[i]->Select();
    auto order = []() {
        std::vector<std::string> titles;
        for (LWindow* w : LWindow::WindowList())
            if (w->IsVisible()) titles.push_back(Title(w));
        return titles;
    };
    const std::vector<std::string> before = order();
    ASSERT_EQ(before.size(), 7u);
    ASSERT_EQ(before.front(), Title(opened[1]));
    Snapshot();
    Change();
    UndoThenRedo([&]() {
        EXPECT_EQ(order(), before);
    });
}

// The cell-cycle window tells its notice about a logarithmic parameter once
// per opening: the window an undo or a redo opens again in its place does
// not tell it again, a window opened anew afterwards does.
TEST_F(WorkspaceUndoWindowsTest, ACellCycleWindowOpenedAgainDoesNotRepeatItsNotice)
{
    ASSERT_NE(NewWorkspace(), nullptr);
    FSample* sample = ws->GetSampleMgr()->GetSample(1);
    GParameter* logarithmic = nullptr;
    for (SInt16 i = 0; i < sample->GetNParms() && logarithmic == nullptr; ++i) {
        GParameter* p = sample->GetParm(i, true);
        UInt8 log = 0;
        double offset = 0;
        float decades = 0, range = 0;
        p->GetAxisValues(log, offset, decades, range);
        if (log != 0) logarithmic = p;
    }
    ASSERT_NE(logarithmic, nullptr) << "Data001.fcs has no parameter on a logarithmic scale";
    FCCNode* cc = FCCNode::OpenForPopulation(Half());
    ASSERT_NE(cc, nullptr);
    cc->SetXParameter(logarithmic);
    auto logNotices = []() {
        size_t n = 0;
        for (const RecordedNotice& notice : TheNotificationDouble().notices)
            n += notice.message.find("LOG scale") != std::string::npos ? 1 : 0;
        return n;
    };
    auto fitNow = [this]() {
        auto* node = dynamic_cast<FCCNode*>(NodeOf(kKinds[1]));
        ASSERT_NE(node, nullptr);
        node->InvalidateModels(false);
        node->CalcModels();
    };
    ASSERT_NO_FATAL_FAILURE(fitNow());
    ASSERT_EQ(logNotices(), 1u);
    Snapshot();
    Change();

    for (bool undo : {true, false}) {
        SCOPED_TRACE(undo ? "undo" : "redo");
        ASSERT_NO_FATAL_FAILURE(Step(undo));
        ASSERT_TRUE(Shown(WindowOf(NodeOf(kKinds[1]))));
        ASSERT_NO_FATAL_FAILURE(fitNow());
        EXPECT_EQ(logNotices(), 1u) << "the notice was told again";
    }

    // Closed and opened anew: a new opening tells it again.
    LWindow* window = WindowOf(NodeOf(kKinds[1]));
    GraphWindowService::Get().AttemptClose(window);
    ASSERT_EQ(WindowOf(NodeOf(kKinds[1])), nullptr);
    NodeOf(kKinds[1])->Open();
    ASSERT_NO_FATAL_FAILURE(fitNow());
    EXPECT_EQ(logNotices(), 2u);
}

// The back-gating window comes back with the person's graph types,
// colours, overlay, column count and magnification, and its picture keeps
// the size the person gave the window.
TEST_F(WorkspaceUndoWindowsTest, TheBackGatingWindowComesBackWithItsChoices)
{
    ASSERT_NE(NewWorkspace(), nullptr);
    FBackGateAnalysis* window = FBackGateAnalysis::CreateAnalysis(Inner());
    ASSERT_NE(window, nullptr);
    const RGBColor green{0, 0xFFFF, 0};
    ControlOf(window, 'NCol')->SetValue(1);
    ControlOf(window, 'FTyp')->SetValue(3);
    ControlOf(window, 'GBak')->SetValue(ControlOf(window, 'GBak')->GetValue() != 0 ? 0 : 1);
    dynamic_cast<SPopUpColorPalette*>(window->FindPaneByID('FClr'))->SetColor(green);
    ControlOf(window, 'PMag')->SetValue(4);
    mManager.DoTasks(false);
    ASSERT_EQ(window->GetColumns(), 1);
    const Rect was = MoveAndSize(window, 25, 31, 0, 40);
    const SInt32 fullyGated = ControlOf(window, 'GBak')->GetValue();

    Snapshot();
    Change();
    UndoThenRedo([&]() {
        auto* again = ShownWindowOfClass<FBackGateAnalysis>();
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->GetPopulation(), Inner());
        EXPECT_EQ(again->GetColumns(), 1) << "the picture was not drawn in one column";
        EXPECT_EQ(ControlOf(again, 'FTyp')->GetValue(), 3);
        EXPECT_EQ(ControlOf(again, 'GBak')->GetValue(), fullyGated);
        EXPECT_EQ(ControlOf(again, 'PMag')->GetValue(), 4);
        const RGBColor gated = dynamic_cast<SPopUpColorPalette*>(again->FindPaneByID('FClr'))->GetColor();
        EXPECT_TRUE(gated.red == green.red && gated.green == green.green && gated.blue == green.blue);
        ExpectAt(again, was);
    });
}

// The cluster window comes back with the parameters chosen, a setting typed
// and its options shown, at the height that shows them.
TEST_F(WorkspaceUndoWindowsTest, TheClusterWindowComesBackWithItsChoices)
{
    ASSERT_NE(NewWorkspace(), nullptr);
    auto* cluster = new FCluster(Inner());
    LWindow* window = cluster->GetWindow();
    ASSERT_NE(window, nullptr);
    FHistoButtonView* buttons = cluster->GetHistoView();
    ASSERT_NE(buttons, nullptr);
    buttons->UnselectAll();
    ASSERT_NE(buttons->GetButton(2), nullptr);
    buttons->GetButton(0)->SetValue(1);
    buttons->GetButton(2)->SetValue(1);
    SStringArray chosen;
    cluster->GetParameters(chosen, nullptr);
    ASSERT_EQ(chosen.GetCount(), 2);
    window->FindPaneByID('MinC')->SetDescriptor(SString("7").PStr());
    ControlOf(window, 'Tri1')->SetValue(1);
    ASSERT_TRUE(window->FindPaneByID('Box1')->IsVisible());
    const Rect was = MoveAndSize(window, 29, 17, 0, 0);

    Snapshot();
    Change();
    UndoThenRedo([&]() {
        auto* again = ShownWindowOfClass<FCluster>();
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->GetPopulation(), Inner());
        SStringArray names;
        again->GetParameters(names, nullptr);
        ASSERT_EQ(names.GetCount(), 2);
        for (SInt32 i = 0; i < 2; ++i) EXPECT_EQ(Str(*names[i]), Str(*chosen[i]));
        EXPECT_EQ(TextOf(again->GetWindow()->FindPaneByID('MinC')), "7");
        EXPECT_TRUE(again->GetWindow()->FindPaneByID('Box1')->IsVisible());
        ExpectAt(again->GetWindow(), was);
    });
}

// A comparison of many nodes comes back with the rows whose nodes the undo
// kept, in their order and with their control flags, the ticked parameter,
// the bin count and the gate option. A row the undo took away stays away
// after the redo, as a window the undo closed stays closed.
TEST_F(WorkspaceUndoWindowsTest, AComparisonOfManyNodesKeepsTheRowsThatStayAndItsChoices)
{
    ASSERT_NE(NewWorkspace(), nullptr);
    FMultiNodeComparison* comparison = NewComparison(Inner());
    comparison->GetTable()->AddNode(Half(), false);
    comparison->GetTable()->RowTableView::RowsChanged();
    LWindow* window = comparison->GetWindow();
    ASSERT_NE(ControlOf(window, 'Prm1'), nullptr);
    ControlOf(window, 'Prm1')->SetValue(1);
    ControlOf(window, 'Bigr')->SetValue(1);
    TheNameQuestionDouble().answers.Push(std::string("500"));
    comparison->ListenToMessage('SBin', nullptr);
    ASSERT_EQ(comparison->GetBinCount(), 500);
    const std::string parameter = TextOf(window->FindPaneByID('Prm1'));

    Snapshot();
    FPopulationNode* later = AddPopulation(Half(), "Later", 999);
    comparison->GetTable()->AddNode(later, true);
    comparison->GetTable()->RowTableView::RowsChanged();
    ASSERT_EQ(comparison->GetTable()->CountNodes(), 3);

    UndoThenRedo([&]() {
        auto* again = ShownWindowOfClass<FMultiNodeComparison>();
        ASSERT_NE(again, nullptr);
        const std::vector<FPopulationNode*> rows = again->GetTable()->GetNodeListArray();
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0], Inner());
        EXPECT_EQ(rows[1], Half());
        EXPECT_TRUE(again->GetTable()->IsControl(0));
        EXPECT_FALSE(again->GetTable()->IsControl(1));
        LWindow* w = again->GetWindow();
        EXPECT_EQ(TextOf(w->FindPaneByID('Prm1')), parameter);
        EXPECT_NE(ControlOf(w, 'Prm1')->GetValue(), 0);
        EXPECT_EQ(ControlOf(w, 'Prm0')->GetValue(), 0);
        EXPECT_NE(ControlOf(w, 'Bigr')->GetValue(), 0);
        EXPECT_EQ(ControlOf(w, 'Smlr')->GetValue(), 0);
        EXPECT_EQ(again->GetBinCount(), 500);
        EXPECT_NE(ControlOf(w, 'Comp')->GetEnabledState(), triState_Off) << "a control row and a ticked parameter";
    });
}

}  // namespace
