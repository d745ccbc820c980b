// The statistics window follows the graph window in front: a graph window
// that becomes active makes its graph the target, and the target goes when
// that window deactivates or closes, so Add never reaches a graph whose
// window is gone. On a real file; skipped without the real test data.
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/Toolbox/Files.h"
#include "Source/Data/Gates/FEventNumberGate.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/UI/GraphWindow/GParentGraphWindow.h"
#include "Source/Analysis/GraphWindow/GraphingPanes/GGraphWindowService.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FGraphNode.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Analysis/Workspace/Nodes/FStatNode.h"
#include "Source/Analysis/Workspace/Nodes/SNodeList.h"
#include "Source/Analysis/Workspace/Nodes/UGraphWindowService.h"
#include "Source/UI/Workspace/Stats/FStatDialog.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

// Holds one real graph window and watches FStatDialog's target through static calls. That target
// is shared by the whole process, so it is cleared before and after each test, along with the
// queued tasks and the window service that was in place before.
class GraphStatsTargetTest : public AppWindowsTest {
protected:
    void SetUp() override
    {
        AppWindowsTest::SetUp();
        mOldService = GraphWindowService::Install(&GraphWindows());
        // A manager is made only when the process has none. The next line uses gTaskManager at
        // once, so constructing one has to set that global.
        if (gTaskManager == nullptr) mTasks = std::make_unique<TaskManager>();
        gTaskManager->DeleteAllTasks();
        FStatDialog::ClearTarget(mNoColumns);
    }
    void TearDown() override
    {
        // Order matters here. The statistics window and its target go first, then every listed
        // window, while the workspace whose nodes they show still exists. The loop takes the front
        // window each time, so it ends only because a deleted window leaves the list.
        FStatDialog::CloseStatsWindow();
        FStatDialog::ClearTarget(mNoColumns);
        while (!LWindow::WindowList().empty()) delete LWindow::WindowList().front();
        SNodeList::PurgeScrapNodeList();
        mWorkspace.reset();
        gTaskManager->DeleteAllTasks();
        // Empty when SetUp found a manager already running; that one is only cleared of its tasks,
        // not deleted.
        mTasks.reset();
        GraphWindowService::Install(mOldService);
        AppWindowsTest::TearDown();
    }
    // A graph window of a population of Data001.fcs, opened as the
    // workspace opens one; null without the real test data.
    GParentGraphWindow* OpenGraph()
    {
        const std::string path = RealDataDir() + "/fcs/Data001.fcs";
        // This return comes before mWorkspace is made. The caller relies on that: null with no
        // workspace means missing data, while null with a workspace means that a later step
        // failed.
        if (RealDataDir().empty() || !std::filesystem::exists(path)) return nullptr;
        mWorkspace = std::make_unique<FWorkspace>();
        FSSpec spec;
        FSPathMakeFSSpec(path, &spec);
        auto* sample = new FSample(spec, mWorkspace.get());
        auto* root = new FSampleNode(sample, SString("Data001.fcs"), mWorkspace.get());
        mWorkspace->GetSampleMgr()->Add(sample);
        if (sample->Reload(true) != 0) return nullptr;
        // The gate manager has to exist before GetGateMgr is used, and it is loaded before a gate
        // is added to it.
        sample->MakeGateMgr();
        if (sample->GetGateMgr()->Load() != noErr) return nullptr;
        FEventNumberGate* gate = sample->GetGateMgr()->MakeEventGate();
        // The bounds cover the first half of the rows: 10,000 rows give 0 to 4999.
        gate->SetGateBounds(0, sample->GetNRows() / 2 - 1);
        mPopulation = root->CreatePopulationNode(SString("Half"), root, gate->GetGateBit());
        root->AddPopulationNode(mPopulation, root);
        // The link runs both ways: the node was created with the gate's bit, and the gate is now
        // told its node.
        gate->SetPopulation(mPopulation);
        mPopulation->Open();
        // The cast gives null both when Open made no window and when the window is of another
        // class.
        return dynamic_cast<GParentGraphWindow*>(mPopulation->GetWindow(1));
    }

    IGraphWindowService* mOldService = nullptr;
    std::unique_ptr<TaskManager> mTasks;
    std::unique_ptr<FWorkspace> mWorkspace;
    FPopulationNode* mPopulation = nullptr;
    SStringArray mNoColumns;
};

TEST_F(GraphStatsTargetTest, TheActiveGraphWindowIsTheTargetUntilItDeactivatesOrCloses)
{
    GParentGraphWindow* window = OpenGraph();
    if (window == nullptr) {
        if (mWorkspace == nullptr) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
        FAIL() << "the population's Open made no graph window";
    }
    FGraphNode* graph = window->GetGraphNode();
    ASSERT_NE(graph, nullptr);
    // Selected explicitly, so the target checked below does not depend on whether Open already
    // activated the window.
    window->Select();
    EXPECT_EQ(FStatDialog::TargetNode(), graph);
    EXPECT_EQ(FStatDialog::TargetWorkspace(), mWorkspace.get());

    // The window shows the graph as its target; Add goes to the population.
    FStatDialog::ShowStatsWindow(mWorkspace.get(), true, false);
    FStatDialog* d = FStatDialog::GetStatsWindow();
    ASSERT_NE(d, nullptr);
    Str255 caption;
    d->GetWindow()->FindPaneByID('CurP')->GetDescriptor(caption);
    // The caption is a Pascal string: byte 0 holds the length and the text starts at byte 1.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(caption + 1), caption[0]),
              std::string(graph->OwnName().Data(), size_t(graph->OwnName().Length())));
    EXPECT_TRUE(window->IsActive()) << "the floating statistics window leaves the graph window active";
    d->SelectKinds({kStat_Count});
    d->AddStat();
    // Statistics belong to populations: a graph node's go to its parent.
    FAnalysisNode* home = graph->GetType() == kGraphNode ? graph->Parent() : graph;
    ASSERT_NE(home, nullptr);
    EXPECT_NE(home->HasStatNode(kStat_Count, SString(), 0), nullptr);

    // No other window takes over here, so the target node must be dropped by the deactivation
    // itself.
    window->Deactivate();
    EXPECT_EQ(FStatDialog::TargetNode(), nullptr);
    EXPECT_EQ(FStatDialog::TargetWorkspace(), mWorkspace.get()) << "the workspace stays the target";

    window->Select();
    // An assertion, because the check after the delete proves something only if the graph was the
    // target just before it.
    ASSERT_EQ(FStatDialog::TargetNode(), graph);
    delete window;
    EXPECT_EQ(FStatDialog::TargetNode(), nullptr) << "a closed graph window is no target";
}

}  // namespace
