// Undo and redo rebuild the workspace from a snapshot: the windows its nodes
// had open (a population's graph, the platforms' windows, an overlay) open
// again at their place on the nodes that still exist, the front one in
// front, without telling again a notice they told once. On a real file;
// skipped without the real test data.
#include "Platform/CoreFoundation/CFString.h"
#include "Platform/PowerPlant/LWindow.h"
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
#include "Source/UI/Platforms/Kinetics/GKineticsWindow.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The window a node opens, made by the node's own command.
struct WindowKind {
    const char* name;
    std::function<FAnalysisNode*(FPopulationNode*)> open;
};

const WindowKind kKinds[] = {
    {"population graph", [](FPopulationNode* p) -> FAnalysisNode* {
         p->Open();
         return p;
     }},
    {"cell cycle", [](FPopulationNode* p) -> FAnalysisNode* { return FCCNode::OpenForPopulation(p); }},
    {"proliferation", [](FPopulationNode* p) -> FAnalysisNode* { return FProlifNode::OpenForPopulation(p); }},
    {"comparison", [](FPopulationNode* p) -> FAnalysisNode* { return FComparisonNode::OpenForPopulation(p); }},
    {"kinetics", [](FPopulationNode* p) -> FAnalysisNode* { return FKineticsNode::OpenForPopulation(p); }},
    {"overlay", [](FPopulationNode* p) -> FAnalysisNode* { return FOverlayNode::OpenNewOverlayNode(&p, 1, nullptr); }},
};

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

std::string Title(LWindow* w) { return w->GetTitleUTF8(); }

// Shown windows of that title.
size_t ShownTitled(const std::string& title)
{
    size_t n = 0;
    for (LWindow* w : LWindow::WindowList()) n += w->IsVisible() && Title(w) == title ? 1 : 0;
    return n;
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
    // of the events) under the sample.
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
        FEventNumberGate* gate = sample->GetGateMgr()->MakeEventGate();
        gate->SetGateBounds(0, sample->GetNRows() / 2 - 1);
        FSampleNode* root = sample->GetNode();
        FPopulationNode* half = root->CreatePopulationNode(SString("Half"), root, gate->GetGateBit());
        root->AddPopulationNode(half, root);
        gate->SetPopulation(half);
        ws->SetModified(false);
        return half;
    }

    FPopulationNode* Half() const
    {
        FSample* sample = ws->GetSampleMgr()->GetSample(1);
        for (FAnalysisNode* c = sample->GetNode()->Child(); c != nullptr; c = c->Next()) {
            SString name;
            c->GetName(name);
            if (Str(name) == "Half") return dynamic_cast<FPopulationNode*>(c);
        }
        return nullptr;
    }

    // The node that kind made (a population's graph is the population's
    // own); null when it is not in the tree.
    FAnalysisNode* NodeOf(const WindowKind& kind) const
    {
        FPopulationNode* half = Half();
        if (half == nullptr || std::string(kind.name) == "population graph") return half;
        FAnalysisNode* parent = std::string(kind.name) == "overlay" ? half->Parent() : half;
        for (FAnalysisNode* c = parent->Child(); c != nullptr; c = c->Next())
            if (c->GetType() != kPopulationNode && c->GetType() != kStatisticNode) return c;
        return nullptr;
    }

    static LWindow* WindowOf(FAnalysisNode* node)
    {
        if (node == nullptr) return nullptr;
        const std::vector<NodeWindowPlace> open = node->OpenWindowPlaces();
        return open.empty() ? nullptr : open.front().window;
    }

    void Snapshot()
    {
        ws->SaveWorkspaceToHandle(false, false, QYCFStringMakeConstantString("Undo Change"),
                                  QYCFStringMakeConstantString("Redo Change"), false);
    }

    // A change after the snapshot: a population added beside "Half".
    void Change()
    {
        FSampleNode* root = ws->GetSampleMgr()->GetSample(1)->GetNode();
        FEventNumberGate* gate = root->GetSample()->GetGateMgr()->MakeEventGate();
        gate->SetGateBounds(0, 99);
        FPopulationNode* other = root->CreatePopulationNode(SString("Other"), root, gate->GetGateBit());
        root->AddPopulationNode(other, root);
        gate->SetPopulation(other);
    }

    // Undo or redo; the workspace replaced is gone, ws is the new one.
    void Step(bool undo)
    {
        FWorkspace* next = undo ? ws->UndoLastChange() : ws->RedoLastChange();
        ASSERT_NE(next, nullptr);
        ws = next;
    }

    FWorkspace* ws = nullptr;
    TaskManager mManager;
    TaskManager* mSavedManager = nullptr;
    std::unique_ptr<GenericPreferences> mPrefs;
    GenericPreferences* mSavedPrefs = nullptr;
    IGraphWindowService* mOldGraphWindows = nullptr;
    IKineticsWindowService* mOldKinetics = nullptr;
};

// Each kind of window a node opens, moved away from where it opened: undo
// and redo give it back open at that place and size, one of it, on the node
// of the rebuilt workspace.
TEST_F(WorkspaceUndoWindowsTest, UndoAndRedoOpenEachNodesWindowAgainWhereItWas)
{
    auto check = [this](const WindowKind& kind) {
        ASSERT_NE(NewWorkspace(), nullptr);
        FAnalysisNode* node = kind.open(Half());
        ASSERT_NE(node, nullptr);
        LWindow* window = WindowOf(node);
        ASSERT_TRUE(Shown(window)) << "the window did not open";
        Rect was = Bounds(window);
        OffsetRect(&was, 37, 23);
        window->DoSetBounds(was);
        was = Bounds(window);
        const std::string title = Title(window);

        Snapshot();
        Change();
        for (bool undo : {true, false}) {
            SCOPED_TRACE(undo ? "undo" : "redo");
            ASSERT_NO_FATAL_FAILURE(Step(undo));
            LWindow* again = WindowOf(NodeOf(kind));
            ASSERT_TRUE(Shown(again)) << "the window did not open again";
            const Rect now = Bounds(again);
            EXPECT_EQ(now.top, was.top);
            EXPECT_EQ(now.left, was.left);
            EXPECT_EQ(now.bottom - now.top, was.bottom - was.top);
            EXPECT_EQ(now.right - now.left, was.right - was.left);
            EXPECT_EQ(ShownTitled(title), 1u);
            EXPECT_EQ(LWindow::FrontWindow(), again);
        }
    };
    for (const WindowKind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        check(kind);
        delete ws;
        ws = nullptr;
        while (!LWindow::WindowList().empty()) delete LWindow::WindowList().front();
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

// Windows of several kinds open again in the order they stood, the one in
// front (not the last opened) in front.
TEST_F(WorkspaceUndoWindowsTest, TheNodesWindowsComeBackInTheirOrderFrontToBack)
{
    ASSERT_NE(NewWorkspace(), nullptr);
    std::vector<LWindow*> opened;
    for (const char* name : {"population graph", "cell cycle", "overlay", "kinetics"}) {
        const WindowKind* kind = nullptr;
        for (const WindowKind& k : kKinds) kind = std::string(k.name) == name ? &k : kind;
        opened.push_back(WindowOf(kind->open(Half())));
        ASSERT_TRUE(Shown(opened.back())) << name;
    }
    // Front to back: the cell cycle's, the graph, the kinetics', the overlay's.
    for (size_t i : {2u, 3u, 0u, 1u}) opened[i]->Select();
    auto order = []() {
        std::vector<std::string> titles;
        for (LWindow* w : LWindow::WindowList())
            if (w->IsVisible()) titles.push_back(Title(w));
        return titles;
    };
    const std::vector<std::string> before = order();
    ASSERT_EQ(before.size(), 4u);
    ASSERT_EQ(before.front(), Title(opened[1]));
    Snapshot();
    Change();
    for (bool undo : {true, false}) {
        SCOPED_TRACE(undo ? "undo" : "redo");
        ASSERT_NO_FATAL_FAILURE(Step(undo));
        EXPECT_EQ(order(), before);
    }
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

}  // namespace
