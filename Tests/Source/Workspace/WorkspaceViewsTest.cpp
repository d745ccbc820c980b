// The workspace's views come from the installed factory, answer for the
// panes and editors the workspace holds, and a factory that fails leaves no
// half-made workspace behind. Without the windows layer's views a workspace
// still fills and closes; what only windows do does nothing or is refused.
#include "Platform/Framework/LException.h"
#include "Platform/Framework/LHandleStream.h"
#include "Platform/PowerPlant/PP_Types.h"
#include "Platform/Toolbox/Files.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "Source/Data/Gates/FEventNumberGate.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/LayoutEditor/LayoutHosts.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutEditor.h"
#include "Source/UI/Tables/FTableEditor.h"
#include "Source/UI/Workspace/WorkspaceWindow/FWorkspaceViews.h"
#include "Source/UI/Workspace/Notebook/VavArerView.h"
#include "Source/UI/Workspace/TwistWidgets/FGroupTwistWidget.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Documents/Workspace/IWorkspaceViews.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Documents/Workspace/WorkspaceCommandTable.h"
#include "Tests/Support/ServiceDoubles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Counts the views made, handing the work to the default factory; or fails.
class CountingViewsFactory : public IWorkspaceViewsFactory {
public:
    // Only a reference is kept, so the factory passed in must outlive this one. The fixture passes
    // whichever factory the service held when the fixture was built.
    explicit CountingViewsFactory(IWorkspaceViewsFactory& real) : fReal(real) {}
    std::unique_ptr<IWorkspaceViews> MakeViews(FWorkspace& workspace) override
    {
        // The throw comes before the count, so a refused request leaves made unchanged and made
        // counts only the requests handed on to fReal.
        if (fail) throw std::runtime_error("no views");
        ++made;
        return fReal.MakeViews(workspace);
    }
    int made = 0;
    bool fail = false;

private:
    IWorkspaceViewsFactory& fReal;
};

// Each test runs with the counting factory installed and with preferences of its own. Both globals
// point into the fixture object while a test runs, so TearDown must put the former pointers back
// before the members are destroyed.
class WorkspaceViewsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallServiceDoubles();
        savedPrefs = gPrefsMgr;
        gPrefsMgr = &appPrefs;
        // Install returns the factory it replaces, which TearDown needs to undo this step.
        previous = WorkspaceViewsService::Install(&factory);
    }
    void TearDown() override
    {
        // This restores the former factory whatever the test left installed, including the null
        // one that the test without a windows layer sets.
        WorkspaceViewsService::Install(previous);
        gPrefsMgr = savedPrefs;
    }

    GenericPreferences appPrefs;
    GenericPreferences* savedPrefs = nullptr;
    // The initialiser runs while the fixture is constructed, before SetUp installs this factory,
    // so Get() still gives the former one. Read after the install, it would give this same object
    // and MakeViews would call itself without end.
    CountingViewsFactory factory{WorkspaceViewsService::Get()};
    IWorkspaceViewsFactory* previous = nullptr;
};

TEST_F(WorkspaceViewsTest, WorkspaceWorksThroughTheViewsOfTheInstalledFactory)
{
    FWorkspace workspace;
    // Constructing one workspace asks the factory exactly once.
    EXPECT_EQ(factory.made, 1);
    IWorkspaceViews& views = workspace.GetViews();
    ASSERT_NE(workspace.GetSampleWidget(), nullptr);
    ASSERT_NE(workspace.GetGroupWidget(), nullptr);
    // The casts bring both sides to the same base type, so the comparison asks whether they are
    // the same object even where a base sits at another address inside it.
    EXPECT_EQ(views.SamplesPane(), static_cast<TwistWidget*>(workspace.GetSampleWidget()));
    EXPECT_EQ(views.GroupsPane(), static_cast<TwistWidget*>(workspace.GetGroupWidget()));
    EXPECT_EQ(views.SampleRows(), workspace.GetSampleWidget()->GetListHead());
    EXPECT_EQ(views.GroupRows(), workspace.GetGroupWidget()->GetListHead());
    EXPECT_EQ(views.TableDocument(), static_cast<SRecListDocument*>(workspace.GetTableEditor()));
    EXPECT_EQ(views.LayoutDocument(), static_cast<SRecListDocument*>(workspace.GetLayoutEditor()));
    ASSERT_NE(workspace.GetLayoutEditor(), nullptr);
    EXPECT_EQ(views.LayoutHost(), static_cast<LayoutEditorHost*>(workspace.GetLayoutEditor()));
    EXPECT_EQ(WorkspaceLayoutEditor(&workspace), views.LayoutHost());
    EXPECT_EQ(WorkspaceLayoutEditor(nullptr), nullptr);
    EXPECT_EQ(views.NotebookView(), static_cast<INotebookView*>(workspace.GetVavArerView()));
    // Finishing again makes panes and editors anew with the same views.
    workspace.FinishCreateSelf(kUnknownAppFile, kNoUndoRedoAction);
    // The count stays at 1 because the second finish does not go back to the factory.
    EXPECT_EQ(factory.made, 1);
    // The reference was taken before the second finish. It must lead to the current pane's list,
    // so views that held on to the earlier head would fail here.
    EXPECT_EQ(views.SampleRows(), workspace.GetSampleWidget()->GetListHead());
}

TEST_F(WorkspaceViewsTest, FailingFactoryLeavesNoOpenWorkspace)
{
    factory.fail = true;
    // The count is compared with its value beforehand, so the test does not depend on the list
    // being empty at the start.
    const size_t before = FWorkspace::OpenWorkspaces().size();
    // An object whose constructor throws never has its own destructor run, so an entry made in the
    // open list during construction has to be withdrawn on the way out.
    EXPECT_THROW(FWorkspace workspace, std::runtime_error);
    EXPECT_EQ(FWorkspace::OpenWorkspaces().size(), before);
    factory.fail = false;
    FWorkspace workspace;
    EXPECT_EQ(FWorkspace::OpenWorkspaces().size(), before + 1);
}

TEST_F(WorkspaceViewsTest, InstallingTheWindowsAgainRegistersNoCommandTwice)
{
    // This is a copy, so the second install cannot change it. Comparing the whole list also
    // catches a command that was replaced or moved, which the check for duplicates would miss.
    const std::vector<CommandT> before = WorkspaceCommandTable::Get().Commands();
    InstallWorkspaceWindows();
    EXPECT_TRUE(WorkspaceCommandTable::Get().Duplicates().empty());
    EXPECT_EQ(WorkspaceCommandTable::Get().Commands(), before);
    // The panes' own commands are served: they came with the windows layer.
    EXPECT_NE(WorkspaceCommandTable::Get().Find('CCsm'), nullptr);
    EXPECT_NE(WorkspaceCommandTable::Get().Find('CWiz'), nullptr);
}

// Joins the handle stream and the common stream calls in one object that WriteWorkspaceFile
// accepts.
class ByteStream : public LHandleStream, public SCommonStreamIO {};

TEST_F(WorkspaceViewsTest, WithoutTheWindowsLayerAWorkspaceFillsButWritesNoPartialFile)
{
    // Declared before the workspace, so it is destroyed after it.
    TaskManager tasks;
    WorkspaceViewsService::Install(nullptr);
    FWorkspace workspace;
    // Zero shows that the workspace was built with no factory at all, not through the counting
    // one.
    EXPECT_EQ(factory.made, 0);
    EXPECT_EQ(workspace.GetSampleWidget(), nullptr);
    EXPECT_EQ(workspace.GetGroupWidget(), nullptr);
    EXPECT_EQ(workspace.GetColumnManager(), nullptr);
    EXPECT_EQ(workspace.GetTableEditor(), nullptr);
    EXPECT_EQ(workspace.GetLayoutEditor(), nullptr);
    EXPECT_EQ(workspace.GetVavArerView(), nullptr);

    const std::string file = RealDataDir() + "/fcs/111.fcs";
    FSSpec spec{};
    // The null checks above need no data file; everything from here on does.
    if (FSPathMakeFSSpec(file, &spec) != noErr) QY_FAIL_OR_SKIP_MISSING(file);
    FSample* sample = workspace.AddFSSpec(true, spec, nullptr);
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(workspace.GetSampleMgr()->SampleCount(), 1);

    // A population shown under its sample joins it, though no pane shows it.
    FSampleNode* sampleNode = sample->GetNode();
    ASSERT_NE(sampleNode, nullptr);
    ASSERT_NE(sample->GetGateMgr(), nullptr);
    FEventNumberGate* gate = sample->GetGateMgr()->MakeEventGate();
    // The gate bit ties the new node to the event gate made just before, so the gate has to exist
    // first.
    FPopulationNode* population = sampleNode->CreatePopulationNode(SString("First"), sampleNode, gate->GetGateBit());
    sampleNode->AddPopulationNode(population, sampleNode);
    EXPECT_EQ(population->Parent(), sampleNode);
    EXPECT_EQ(population->ParentSample(), sample);

    // The window's commands have no pane, editor or clipboard to work on.
    const bool showing = workspace.IsShowingStats();
    workspace.ShowStatistics();
    // ShowStatistics toggles the flag, so the test compares it with the earlier value: false must
    // become true, or true false.
    EXPECT_NE(workspace.IsShowingStats(), showing);
    EXPECT_FALSE(workspace.DoPrint());
    for (CommandT command : {CommandT(cmd_Copy), CommandT('CpyC'), CommandT(cmd_Paste)}) {
        EXPECT_FALSE(workspace.ObeyNodeClipboardCommand(command)) << command;
    }
    // These calls return nothing to check. They pass by coming back without a crash or an
    // exception when there is no pane or editor.
    workspace.Rename();
    workspace.Clone();
    workspace.Export();
    workspace.CopySamplesAsList();
    workspace.StartWorkspaceDrag();
    workspace.CheckForDrops();
    workspace.ReleaseNodeLists();
    workspace.NodesAddedToWS();
    // The count is still 1, so none of the calls above, Clone among them, added or removed a
    // sample.
    EXPECT_EQ(workspace.GetSampleMgr()->SampleCount(), 1);

    // Without the column bar and editors a binary file would lack their
    // sections: writing one is refused rather than made short.
    ByteStream stream;
    EXPECT_THROW(workspace.WriteWorkspaceFile(stream, false), LException);
}

}  // namespace
