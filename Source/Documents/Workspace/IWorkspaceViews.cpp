// The views of a workspace that has none: a program without the windows
// layer still builds, fills and closes workspaces. Nothing is shown or
// asked; the group nodes are kept as rows nobody sees; the binary sections
// that only the windows' objects know how to write and read are refused.
#include "Source/Documents/Workspace/HeadlessWorkspaceViews.h"

#include "Platform/Framework/LException.h"
#include "Source/Analysis/Groups/IGroupsPane.h"
#include "Source/Analysis/Workspace/Nodes/TwistListRootNode.h"

// The groups pane's rows without the pane: in the groups' order, and gone
// with it, taking their groups along.
class GroupRowsWithoutPane : public IGroupsPane {
public:
    GroupRowsWithoutPane() = default;
    GroupRowsWithoutPane(const GroupRowsWithoutPane&) = delete;
    GroupRowsWithoutPane& operator=(const GroupRowsWithoutPane&) = delete;
    ~GroupRowsWithoutPane() override
    {
        while (FAnalysisNode* node = fRoot.Child(0)) {
            node->TakeOut();
            node->Delete();
        }
    }

    TwistListRootNode* GroupRows() override { return &fRoot; }
    void InsertGroupRow(FAnalysisNode* node, bool sorted) override { Insert(node, nullptr, sorted); }
    void RedrawGroupRows() override {}

    void Insert(FAnalysisNode* node, FAnalysisNode* parent, bool sorted)
    {
        if (node == nullptr) return;
        FAnalysisNode* under = parent != nullptr ? parent : &fRoot;
        under->InsertChild(node, sorted);
    }

private:
    TwistListRootNode fRoot;
};

HeadlessWorkspaceViews::HeadlessWorkspaceViews() = default;
HeadlessWorkspaceViews::~HeadlessWorkspaceViews() = default;

WorkspacePanes HeadlessWorkspaceViews::MakePanes(FSampleTwistWidget*, FGroupTwistWidget*, FSplitViewCMgr*)
{
    fGroupRows = std::make_unique<GroupRowsWithoutPane>();
    return {};
}

void HeadlessWorkspaceViews::DeleteGroupPaneAndColumns(const WorkspacePanes&) { fGroupRows.reset(); }

IGroupsPane* HeadlessWorkspaceViews::GroupRowsPane() const { return fGroupRows.get(); }

TwistListRootNode* HeadlessWorkspaceViews::GroupRows() const
{
    return fGroupRows != nullptr ? fGroupRows->GroupRows() : nullptr;
}

void HeadlessWorkspaceViews::InsertNode(FAnalysisNode* node, FAnalysisNode* parent, bool toGroupsPane)
{
    if (toGroupsPane) {
        if (fGroupRows != nullptr) fGroupRows->Insert(node, parent, true);
    } else if (FAnalysisNode* under = parent != nullptr ? parent : SampleRows(); under != nullptr && node != nullptr) {
        under->InsertChild(node, false);
    }
}

void HeadlessWorkspaceViews::Refuse() { Throw_('nilP'); }

namespace {

class HeadlessViewsFactory : public IWorkspaceViewsFactory {
public:
    std::unique_ptr<IWorkspaceViews> MakeViews(FWorkspace&) override
    {
        return std::make_unique<HeadlessWorkspaceViews>();
    }
};

}  // namespace

template <>
IWorkspaceViewsFactory& ServiceSlot<IWorkspaceViewsFactory>::Default()
{
    static HeadlessViewsFactory sFactory;
    return sFactory;
}
