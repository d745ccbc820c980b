#pragma once
// The groups pane of a workspace. Minimal form: the invisible root whose
// children are the group nodes, their selection and the reading of the
// group nodes from the workspace XML; the pane itself comes with the
// workspace window. The pane owns its rows: a group node still in it when
// the pane goes is deleted with its group.
#include "SClass/ListsAndIterators/TSArray.h"
#include "Source/Sample/SampleIDT.h"
#include "Source/Workspace/Nodes/FAnalysisNode.h"
#include "Source/Workspace/Nodes/TwistListRootNode.h"
#include "Source/Workspace/TwistWidgets/TwistWidget.h"

class FGroupNode;
class FWorkspace;
class SXMLElement;

// Notice shown once per reading when group nodes name no group.
extern const char* const kText_GroupNodeWithoutGroup;
// Delete-control flag: the samples pane is not reset after a removal.
constexpr UInt32 kGroupDeleteNoReshow = 8;

class FGroupTwistWidget : public TwistWidget {
public:
    enum { class_ID = 'Grup' };
    explicit FGroupTwistWidget(FWorkspace* workspace);
    // The groups pane of the workspace window.
    explicit FGroupTwistWidget(LStream* inStream);
    ~FGroupTwistWidget() override;
    FGroupTwistWidget(const FGroupTwistWidget&) = delete;
    FGroupTwistWidget& operator=(const FGroupTwistWidget&) = delete;

    // The root; its Child(0) is the first group node.
    TwistListRootNode* GetListHead() { return &fRoot; }
    PaneIDT GetColumnEditorFieldID() const override { return 'GrEd'; }
    TwistListRootNode* GetTree() const override { return const_cast<TwistListRootNode*>(&fRoot); }
    // Inserts node under parent (the root when null): sorted by the group
    // order, or as the first row when not sorted.
    void InsertNodeElement(FAnalysisNode* node, FAnalysisNode* parent, bool sorted);
    // The selected nodes, in outline order.
    void GetSelectedNodes(TSArray<FAnalysisNode*>& out) override;
    // The group of the first selected group node; null when none.
    FGroup* GetCurrentGroup() override;
    // Builds the group nodes from the "GroupNode" children of a "Groups"
    // element (the groups are read first); a node whose "groupID" names no
    // group is left out with its tree and reported once. Clears the current
    // stream group. The number of nodes made.
    SInt32 StreamFromXML(SXMLElement* groups);

    // ---- the current group, for the workspace's group commands ----
    // Unless group is current already: clears the selection and selects
    // group's node (a null group: nothing stays selected).
    virtual void EnsureSelected(FGroup* group);
    // The workspace's current group takes the sample out; unless flags
    // hold kGroupDeleteNoReshow the workspace shows that group again.
    virtual void RemoveSampleFromActiveGroups(SampleIDT id, UInt32& flags);

private:
    TwistListRootNode fRoot;
};
