// The workspace's views come from the installed factory, answer for the
// panes and editors the workspace holds, and a factory that fails leaves no
// half-made workspace behind.
#include "Platform/Framework/LException.h"
#include "Source/LayoutEditor/LayoutHosts.h"
#include "Source/Preferences/QyntelAppPreferences.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutEditor.h"
#include "Source/UI/Tables/FTableEditor.h"
#include "Source/UI/Workspace/Notebook/VavArerView.h"
#include "Source/UI/Workspace/TwistWidgets/FGroupTwistWidget.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Source/Workspace/FWorkspace.h"
#include "Source/Workspace/IWorkspaceViews.h"
#include "Tests/Support/ServiceDoubles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace {

// Counts the views made, handing the work to the default factory; or fails.
class CountingViewsFactory : public IWorkspaceViewsFactory {
public:
    explicit CountingViewsFactory(IWorkspaceViewsFactory& real) : fReal(real) {}
    std::unique_ptr<IWorkspaceViews> MakeViews(FWorkspace& workspace) override
    {
        if (fail) throw std::runtime_error("no views");
        ++made;
        return fReal.MakeViews(workspace);
    }
    int made = 0;
    bool fail = false;

private:
    IWorkspaceViewsFactory& fReal;
};

class WorkspaceViewsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallServiceDoubles();
        savedPrefs = gPrefsMgr;
        gPrefsMgr = &appPrefs;
        previous = WorkspaceViewsService::Install(&factory);
    }
    void TearDown() override
    {
        WorkspaceViewsService::Install(previous);
        gPrefsMgr = savedPrefs;
    }

    GenericPreferences appPrefs;
    GenericPreferences* savedPrefs = nullptr;
    CountingViewsFactory factory{WorkspaceViewsService::Get()};
    IWorkspaceViewsFactory* previous = nullptr;
};

TEST_F(WorkspaceViewsTest, WorkspaceWorksThroughTheViewsOfTheInstalledFactory)
{
    FWorkspace workspace;
    EXPECT_EQ(factory.made, 1);
    IWorkspaceViews& views = workspace.GetViews();
    ASSERT_NE(workspace.GetSampleWidget(), nullptr);
    ASSERT_NE(workspace.GetGroupWidget(), nullptr);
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
    EXPECT_EQ(factory.made, 1);
    EXPECT_EQ(views.SampleRows(), workspace.GetSampleWidget()->GetListHead());
}

TEST_F(WorkspaceViewsTest, FailingFactoryLeavesNoOpenWorkspace)
{
    factory.fail = true;
    const size_t before = FWorkspace::OpenWorkspaces().size();
    EXPECT_THROW(FWorkspace workspace, std::runtime_error);
    EXPECT_EQ(FWorkspace::OpenWorkspaces().size(), before);
    factory.fail = false;
    FWorkspace workspace;
    EXPECT_EQ(FWorkspace::OpenWorkspaces().size(), before + 1);
}

}  // namespace
