/*
 * Runs the pane that shows groups and their analyses as a tree of rows hanging from fRoot, where
 * the selected row decides which group is current. Rows come in through the insert methods, one at
 * a time or from XML, and belong to the tree until the destructor takes them out. Clicks change
 * the selection flags, then SelectionChanged hands the group to the workspace through SetGroup,
 * which can come back to this pane to have that group selected. Mouse handling relies on some row
 * being selected, so several paths put a group row back when the selection runs empty. The
 * workspace pointer is shared and may be null, and the methods test it.
 */
#include "Source/UI/Workspace/TwistWidgets/FGroupTwistWidget.h"

#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UMouseTracking.h"
#include "Platform/Toolbox/DateTimeUtils.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "Source/Data/HighLevelAppObjects/FErrMgr.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Analysis/Workspace/Nodes/FGroupNode.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

const char* const kText_GroupNodeWithoutGroup =
    "Some group analyses name a group that the workspace does not hold; they were left out.";

// The nearest group node at or above node; null outside any group.
FGroupNode* GroupPaneGroupNodeOf(TwistListNode* node)
{
    // The walk starts at the node itself, so a group row answers with itself and an analysis three
    // levels down climbs to the group above it.
    for (TwistListNode* n = node; n != nullptr; n = n->Parent(0))
        if (n->GetType() == kGroupNode) return dynamic_cast<FGroupNode*>(n);
    return nullptr;
}

namespace {

// Walks depth first, parents ahead of their descendants, so the result follows tree order. It
// descends into unselected nodes too, and the starting node itself is not tested.
void CollectSelectedInGroup(FAnalysisNode* node, TSArray<FAnalysisNode*>& out)
{
    for (FAnalysisNode* c = node->Child(0); c != nullptr; c = c->Next(0)) {
        if (c->IsSelected()) out.InsertItem(out.GetCount(), c);
        CollectSelectedInGroup(c, out);
    }
}

}  // namespace

FGroupTwistWidget::FGroupTwistWidget(FWorkspace* workspace)
{
    fWorkspace = workspace;
    SetTextTraits();
}

FGroupTwistWidget::FGroupTwistWidget(LStream* inStream) : TwistWidget(inStream) { mClassID = class_ID; }

FGroupTwistWidget::~FGroupTwistWidget()
{
    // TakeOut has to unlink the node before Delete: the loop asks for the first child again each
    // time and ends when the root has none.
    while (FAnalysisNode* node = fRoot.Child(0)) {
        node->TakeOut();
        node->Delete();
    }
}

void FGroupTwistWidget::InsertNodeElement(FAnalysisNode* node, FAnalysisNode* parent, bool sorted)
{
    if (node == nullptr) return;
    InsertGroupRow(node, parent, sorted);
    // The new row is drawn and reachable by scrolling.
    AdjustImageSize();
}

// Links the row without resizing the pane. With a parent the row goes among its children, and
// sorted is passed on; without one it becomes a top-level row, either in sorted place or ahead of
// the others.
void FGroupTwistWidget::InsertGroupRow(FAnalysisNode* node, FAnalysisNode* parent, bool sorted)
{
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
    // The old first row is read and chained behind the new one before SetChild replaces the head
    // of the list; the other way round the existing rows would be lost from the chain.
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

// Only reads the selection, unlike CurrentSelectedNode, which may select a row. A selected
// analysis counts for the group above it; with nothing selected the answer is the all-samples
// group, or null without a manager.
FGroup* FGroupTwistWidget::GetCurrentGroup()
{
    if (TwistListNode* first = fRoot.FirstSelected())
        if (FGroupNode* groupNode = GroupPaneGroupNodeOf(first)) return groupNode->GetGroup();
    FGroupMgr* manager = fWorkspace != nullptr ? fWorkspace->GetGroupMgr() : nullptr;
    return manager != nullptr ? manager->AllSamplesGroup() : nullptr;
}

// Answers how many group nodes were added. With three elements, one of them naming a missing
// group, it adds two, notifies once and returns 2. A null element returns 0.
SInt32 FGroupTwistWidget::StreamFromXML(SXMLElement* groups, FAnalysisReadContext& context)
{
    if (groups == nullptr) return 0;
    SInt32 made = 0;
    bool reported = false;
    SXMLElement* element = nullptr;
    while (groups->GetNextUnreadElement(XMLElem_GM_GroupNode, element) != nullptr) {
        struct Discard {
            void operator()(FAnalysisNode* n) const { FAnalysisNode::DiscardDetached(n); }
        };
        // The pointer owns the tree until release hands it to the pane, so a rejected node is
        // discarded by the continue below.
        std::unique_ptr<FAnalysisNode, Discard> node(FAnalysisNode::StreamFromXML(element, fWorkspace, context));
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

// A null group, or one without a node, leaves the pane with nothing selected. The early return
// also demands a selected row, because GetCurrentGroup names the all-samples group even when no
// row is selected.
void FGroupTwistWidget::EnsureSelected(FGroup* group)
{
    FGroupNode* node = group != nullptr ? group->GetNode() : nullptr;
    // Current already, and its node stands for it.
    if (group != nullptr && GetCurrentGroup() == group && fRoot.FirstSelected() != nullptr) return;
    ClearSelectVisiblesAndRedraw();
    fRoot.SelectNone();
    if (node != nullptr) node->SetSelected(RowOfNode(node));
    // The caller (the workspace showing the group) does what a change of
    // selection would: asking it again here would show the group twice.
}

// Works on the workspace's current group, which must exist, not on this pane's selection. The
// flags are tested after TakeOut has had them, so a change it makes there decides whether the
// group is shown again.
void FGroupTwistWidget::RemoveSampleFromActiveGroups(SampleIDT id, UInt32& flags)
{
    FGroup* group = fWorkspace != nullptr ? fWorkspace->GetCurrentGroup() : nullptr;
    AssertMsg_(group != nullptr, "group");
    group->TakeOut(id, flags);
    if ((flags & kGroupDeleteNoReshow) == 0) fWorkspace->SetGroup(group->GetID(), true);
}

// ---- the current group --------------------------------------------------------------------

void FGroupTwistWidget::SetCurrentGroup(UInt32 groupID)
{
    if (fWorkspace != nullptr) fWorkspace->SetGroup(groupID, true);
}

// Never a plain query when nothing is selected: it then selects the all-samples row, or failing
// that the first row, and marks the workspace modified. The tree must hold at least one row.
TwistListNode* FGroupTwistWidget::CurrentSelectedNode()
{
    if (TwistListNode* first = fRoot.FirstSelected()) return first;
    FGroupMgr* manager = fWorkspace != nullptr ? fWorkspace->GetGroupMgr() : nullptr;
    FGroup* all = manager != nullptr ? manager->FindByID(kAllSamplesGroupID) : nullptr;
    TwistListNode* node = all != nullptr ? all->GetNode() : nullptr;
    if (node == nullptr) node = fRoot.Child(0);
    AssertMsg_(node != nullptr, "twistTree");
    node->SetSelected(RowOfNode(node));
    if (fWorkspace != nullptr) {
        fWorkspace->SetModified(true);
        fWorkspace->Refresh();
    }
    return node;
}

// True only when the first selected row is the group's own; an analysis selected beneath it gives
// false.
bool FGroupTwistWidget::IsGroupSelected()
{
    TwistListNode* first = fRoot.FirstSelected();
    FGroup* current = GetCurrentGroup();
    return first != nullptr && current != nullptr && first == current->GetNode();
}

void FGroupTwistWidget::SelectGroupSamples()
{
    FSampleTwistWidget* samples = fWorkspace != nullptr ? fWorkspace->GetSampleWidget() : nullptr;
    FGroup* group = GetCurrentGroup();
    if (samples == nullptr || group == nullptr) return;
    // The old sample selection is cleared first, so the group's samples replace it, and the row
    // numbers are rebuilt only once the nodes carry their new state.
    samples->GetListHead()->SelectNone();
    group->SelectGroupSamples();
    samples->SetSelectedRowNumbers();
    samples->Refresh();
    fWorkspace->Refresh();
}

// ---- clicks and selection -----------------------------------------------------------------

void FGroupTwistWidget::SelectOrDragCell(SInt32 row, const SMouseDownEvent& event)
{
    // The state before the click is taken first, since the branches below compare the old group
    // with the clicked one.
    TwistListNode* node = NodeAtRow(row);
    if (node == nullptr) return;
    TwistListNode* before = CurrentSelectedNode();
    AssertMsg_(before != nullptr, "curSelect");
    const EventModifiers held = event.macEvent.modifiers;
    const bool command = (held & cmdKey) != 0;
    const bool shift = (held & shiftKey) != 0;
    FGroupNode* beforeGroup = GroupPaneGroupNodeOf(before);
    FGroupNode* nodeGroup = GroupPaneGroupNodeOf(node);
    const bool beforeIsGroup = before->GetType() == kGroupNode;
    // With nothing left selected, the group of the click keeps the selection.
    auto keepGroupSelected = [&] {
        if (fRoot.FirstSelected() == nullptr && beforeGroup != nullptr)
            beforeGroup->SetSelected(RowOfNode(beforeGroup));
    };

    // Multiple selection works only among analyses of one group. A group row at either end, or a
    // change of group, makes a single selection whatever keys are held, and the workspace is told
    // only if the group changed.
    if (beforeIsGroup || node->GetType() == kGroupNode || beforeGroup != nodeGroup) {
        ClearSelectVisiblesAndRedraw();
        fRoot.SelectNone();
        node->SetSelected(row);
        if (beforeGroup != nodeGroup) {
            FinishEditing();
            if (fWorkspace != nullptr && fWorkspace->GetSampleWidget() != nullptr)
                fWorkspace->GetSampleWidget()->FinishEditing();
            SelectionChanged();
        }
    } else if (command) {
        node->InvertSelected(row);
        keepGroupSelected();
        SelectionChanged();
    } else if (shift) {
        if (!node->TestSelected()) {
            TwistListNode *first = nullptr, *last = nullptr;
            SInt32 firstRow = -1, lastRow = -1;
            fRoot.SelectionRange(first, firstRow, last, lastRow);
            bool ranged = false;
            if (first != nullptr) {
                // The range runs downward from its upper end. With rows 3 to 5 selected, a click
                // on row 8 runs from row 5 to 8, and a click on row 1 runs from row 1 to 3.
                TwistListNode* from = row < firstRow ? node : last;
                TwistListNode* to = row < firstRow ? first : node;
                const SInt32 startRow = row < firstRow ? row : lastRow;
                // Only siblings can form a range; otherwise the clicked row alone is toggled.
                if (from->Parent(0) == to->Parent(0)) {
                    from->SelectSibsUntil(to, startRow);
                    ranged = true;
                }
            }
            if (!ranged) {
                node->InvertSelected(row);
                keepGroupSelected();
            }
            SelectionChanged();
        }
    } else if (!node->TestSelected()) {
        ClearSelectVisiblesAndRedraw();
        fRoot.SelectNone();
        node->SetSelected(row);
        SelectionChanged();
    }

    if (beforeIsGroup && StillDown()) {
        // Holding still on the group's row opens the pane's menu.
        UInt32 delay = 20;
        if (gPrefsMgr != nullptr)
            if (auto* source = gPrefsMgr->GetPreferenceSource(QY_ClickDelayToMenu))
                delay = static_cast<UInt32>(std::max<SInt32>(1, source->QY_ClickDelayToMenu));
        const Point start = event.macEvent.where;
        const UInt32 until = TickCount() + delay;
        bool moved = false;
        while (StillDown() && TickCount() < until) {
            Point now;
            GetGlobalMouse(&now);
            // Up to 2 pixels either way still counts as holding still: from 100, a move to 102
            // goes on waiting and 103 ends it.
            if (std::abs(now.h - start.h) > 2 || std::abs(now.v - start.v) > 2) {
                moved = true;
                break;
            }
            EventPumpService::Get().Wait(UEventPump::CurrentLevel(), 1);
        }
        // The loop also ends when the button is released, so the button is tested again before the
        // menu opens.
        if (!moved && StillDown()) {
            if (fWorkspace != nullptr) fWorkspace->PreProcessMenuOptions();
            DoCommandClick(event);
        }
    }
    Refresh();
    if (LWindow* window = GetWindow(); window != nullptr && window->IsVisible()) UpdatePort();
}

void FGroupTwistWidget::MarqueSelection(SInt32 row, const SMouseDownEvent& event)
{
    // The plain click settles the group first; the rows the marquee then adds from other groups
    // are deselected again below.
    SelectOrDragCell(row, event);
    TwistListNode* first = fRoot.FirstSelected();
    FGroupNode* kept = first != nullptr ? GroupPaneGroupNodeOf(first) : nullptr;
    TwistWidget::MarqueSelection(row, event);
    bool dropped = false;
    for (TwistListNode* n = fRoot.FirstSelected(); n != nullptr; n = n->NextSelected(true))
        if (GroupPaneGroupNodeOf(n) != kept) {
            n->ClearSelected();
            dropped = true;
        }
    if (dropped) {
        SetSelectedRowNumbers();
        SelectionChanged();
        Refresh();
    }
}

// Called for its side effect: a click that left nothing selected gets a row selected again.
void FGroupTwistWidget::FinishClick() { CurrentSelectedNode(); }

void FGroupTwistWidget::AfterDeselection(TwistListNode* node)
{
    if (node == nullptr || fRoot.FirstSelected() != nullptr) return;
    if (FGroupNode* groupNode = GroupPaneGroupNodeOf(node)) groupNode->SetSelected(RowOfNode(groupNode));
}

// CurrentSelectedNode guarantees a row to report. The group goes to the workspace only if this is
// the workspace's own group pane, while the sample pane is redrawn either way.
void FGroupTwistWidget::SelectionChanged()
{
    auto* groupNode = GroupPaneGroupNodeOf(CurrentSelectedNode());
    if (groupNode != nullptr && fWorkspace != nullptr && fWorkspace->GetGroupWidget() == this) {
        // SetGroup asks this pane to select the group: the selection made
        // here stays, as the group is current already.
        SetCurrentGroup(groupNode->GetGroupID());
    }
    if (fWorkspace != nullptr && fWorkspace->GetSampleWidget() != nullptr) fWorkspace->GetSampleWidget()->Refresh();
}

SInt32 FGroupTwistWidget::GetColumCount()
{
    const SInt32 columns = TwistWidget::GetColumCount();
    // Caps the inherited count: 5 becomes 2, and 1 stays 1.
    return columns < 2 ? columns : 2;
}
