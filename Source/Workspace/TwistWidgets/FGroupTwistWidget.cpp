/*
 * Keeps the group nodes as children of an invisible root and reads them from the workspace XML.
 * Reading builds each node detached, ties it to its group and only then hands it to the root,
 * which holds it until the widget is destroyed. Selection lives in the nodes themselves, so the
 * current group is found by walking the tree each time.
 */
#include "Source/Workspace/TwistWidgets/FGroupTwistWidget.h"

#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Groups/FGroup.h"
#include "Source/Groups/FGroupMgr.h"
#include "Source/HighLevelAppObjects/FErrMgr.h"
#include "Source/Workspace/FWorkspace.h"
#include "Source/Workspace/Nodes/FGroupNode.h"

#include <memory>

const char* const kText_GroupNodeWithoutGroup =
    "Some group analyses name a group that the workspace does not hold; they were left out.";

namespace {

void CollectSelectedInGroup(FAnalysisNode* node, TSArray<FAnalysisNode*>& out)
{
    // Adds a node before going down into its children, which gives outline order: a selected group
    // comes ahead of the selected analyses beneath it.
    for (FAnalysisNode* c = node->Child(0); c != nullptr; c = c->Next(0)) {
        if (c->IsSelected()) out.InsertItem(out.GetCount(), c);
        CollectSelectedInGroup(c, out);
    }
}

// Resets the current stream group however the reading ends.
class StCurrentStreamGroupReset {
public:
    StCurrentStreamGroupReset() = default;
    ~StCurrentStreamGroupReset() { FGroup::SetCurrentStreamGroup(nullptr); }
    StCurrentStreamGroupReset(const StCurrentStreamGroupReset&) = delete;
    StCurrentStreamGroupReset& operator=(const StCurrentStreamGroupReset&) = delete;
};

}  // namespace

FGroupTwistWidget::FGroupTwistWidget(FWorkspace* workspace)
{
    fWorkspace = workspace;
    SetTextTraits();
}

FGroupTwistWidget::FGroupTwistWidget(LStream* inStream) : TwistWidget(inStream) { mClassID = class_ID; }

FGroupTwistWidget::~FGroupTwistWidget()
{
    // Each pass has to unlink the first row, since the loop ends only when Child(0) runs out.
    while (FAnalysisNode* node = fRoot.Child(0)) {
        node->TakeOut();
        node->Delete();
    }
}

void FGroupTwistWidget::InsertNodeElement(FAnalysisNode* node, FAnalysisNode* parent, bool sorted)
{
    if (node == nullptr) return;
    if (parent != nullptr) {
        parent->InsertChild(node, sorted);
        return;
    }
    if (sorted) {
        fRoot.InsertChild(node, true);
        return;
    }
    // Unsorted rows go first.
    node->SetNextAndPrevious(nullptr, nullptr);
    // Old sibling links are cleared first; then the former first row must become the new node's
    // next before SetChild replaces it as the head, or the other rows would be lost from the
    // chain.
    if (FAnalysisNode* first = fRoot.Child(0)) node->SetNext(first);
    fRoot.SetChild(node);
    node->SetParent(&fRoot);
    node->SetIndentLevel(fRoot.GetIndent() + 1, false);
}

void FGroupTwistWidget::GetSelectedNodes(TSArray<FAnalysisNode*>& out)
{
    out.Clear();
    CollectSelectedInGroup(&fRoot, out);
}

FGroup* FGroupTwistWidget::GetCurrentGroup()
{
    // Looks at the root's own children only, so a selected analysis inside a group does not make
    // that group current.
    for (FAnalysisNode* node = fRoot.Child(0); node != nullptr; node = node->Next(0))
        if (node->IsSelected())
            if (auto* groupNode = dynamic_cast<FGroupNode*>(node)) return groupNode->GetGroup();
    return nullptr;
}

SInt32 FGroupTwistWidget::StreamFromXML(SXMLElement* groups)
{
    // Stands before the null check so that even the early return clears the current stream group.
    StCurrentStreamGroupReset reset;
    if (groups == nullptr) return 0;
    SInt32 made = 0;
    bool reported = false;
    SXMLElement* element = nullptr;
    while (groups->GetNextUnreadElement(XMLElem_GM_GroupNode, element) != nullptr) {
        struct Discard {
            void operator()(FAnalysisNode* n) const { FAnalysisNode::DiscardDetached(n); }
        };
        // Owns the node until release() below, so a node skipped by continue is discarded with its
        // tree.
        std::unique_ptr<FAnalysisNode, Discard> node(FAnalysisNode::StreamFromXML(element, fWorkspace));
        // Cleared after each element too, so that no group stays current into the reading of the
        // next one.
        FGroup::SetCurrentStreamGroup(nullptr);
        auto* groupNode = dynamic_cast<FGroupNode*>(node.get());
        if (groupNode == nullptr || groupNode->GetGroup() == nullptr) {
            if (!reported) Notify(kText_GroupNodeWithoutGroup);
            reported = true;
            continue;
        }
        groupNode->TieTreeToGroup();
        InsertNodeElement(node.release(), nullptr, true);
        ++made;
    }
    AdjustImageSize();
    Refresh();
    return made;
}

void FGroupTwistWidget::EnsureSelected(FGroup* group)
{
    FGroup* current = GetCurrentGroup();
    // A null group must not return here: GetCurrentGroup is also null when only analyses are
    // selected, and those still have to be deselected.
    if (current == group && group != nullptr) return;
    fRoot.SelectNone();
    if (group != nullptr && group->GetNode() != nullptr) group->GetNode()->SetSelected(SInt32(0));
}

void FGroupTwistWidget::RemoveSampleFromActiveGroups(SampleIDT id, UInt32& flags)
{
    FGroup* group = fWorkspace != nullptr ? fWorkspace->GetCurrentGroup() : nullptr;
    AssertMsg_(group != nullptr, "group");
    group->TakeOut(id, flags);
    // The flag is a single bit, 8: flags of 12 skip the reshow, flags of 4 do not.
    if ((flags & kGroupDeleteNoReshow) == 0) fWorkspace->SetGroup(group->GetID(), true);
}
