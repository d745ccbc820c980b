#pragma once
// What the group manager asks of the pane that shows the group nodes as
// rows; the groups pane implements it.
class FAnalysisNode;
class TwistListRootNode;

class IGroupsPane {
public:
    virtual ~IGroupsPane() = default;
    // The invisible root whose children are the group nodes' rows.
    virtual TwistListRootNode* GroupRows() = 0;
    // Shows a group node as a top-level row: in the groups' order when
    // sorted, else first.
    virtual void InsertGroupRow(FAnalysisNode* node, bool sorted) = 0;
    virtual void RedrawGroupRows() = 0;
};
