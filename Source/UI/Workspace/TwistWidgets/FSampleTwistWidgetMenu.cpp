// The samples pane's context menu, the selection and scrolling helpers other
// windows use, and the node commands the workspace routes to the pane.
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"

#include "Platform/PowerPlant/LMenu.h"
#include "Platform/PowerPlant/UTextTraits.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/FunctionLibraries/SStdLib.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Gates/FGate.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "Source/Documents/Workspace/FSampleHistograms.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSampleList.h"
#include "Source/Data/Tasks/TaskApplicationService.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FGraphNode.h"
#include "Source/Analysis/Workspace/Nodes/FGroupNode.h"
#include "Source/Analysis/Workspace/Nodes/FGroupPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Analysis/Workspace/Nodes/SNodeList.h"
#include "Source/Analysis/Workspace/Nodes/TreeIterator.h"
#include "Source/UI/Workspace/Stats/FStatDialog.h"
#include "Source/UI/Workspace/TwistWidgets/FGroupTwistWidget.h"
#include "Source/Documents/Workspace/UWorkspaceCommandService.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr ResIDT kSamplePaneMenuID = 174;
constexpr SInt16 kSamplePaneUnifyConfirmation = 8;
constexpr SInt32 kSamplePaneUnifyUsageCounter = 51;
constexpr UInt32 kSamplePaneRecalculateTaskCode = 'RClc';
constexpr UInt32 kSamplePaneRecalculateTaskPriority = 1800;
// A selection of this many nodes without an equivalent in the current group
// is taken to have one further on: the menu is not held up by long walks.
constexpr SInt32 kSamplePaneEquivalentSearchLimit = 10;
// Multi-graph sets that the preferences may define, at most.
constexpr SInt32 kSamplePaneMultiGraphSetLimit = 1000;
constexpr CommandT kSamplePaneCmdCopy = 13;
constexpr CommandT kSamplePaneCmdPaste = 14;
constexpr CommandT kSamplePaneCmdSelectAll = 16;
constexpr CommandT kSamplePaneCmdRename = 2019;
constexpr CommandT kSamplePaneCmdCompute = 2025;
constexpr CommandT kSamplePaneCmdGetInfo = 2028;
constexpr CommandT kSamplePaneCmdClearRecompute = 2029;
constexpr CommandT kSamplePaneCmdUnify = 2030;
constexpr CommandT kSamplePaneCmdSelectEquivalent = 2032;
constexpr CommandT kSamplePaneCmdKinetics = 2041;
constexpr CommandT kSamplePaneCmdCellCycle = 2047;
constexpr CommandT kSamplePaneCmdComparison = 2048;
constexpr CommandT kSamplePaneCmdProliferation = 2049;
constexpr CommandT kSamplePaneCmdExport = 5509;
const char kSamplePaneEmptyPaneText[] = "Drag Samples Here";

// Inclusive range test that leans on the order of the node type constants. A type inserted between
// kKineticsNode and kOverlayNode would count as a platform too, and OpenNewGraphWindows would then
// pass it over in a selection.
bool SamplePaneIsPlatformType(UInt32 type) { return type >= kKineticsNode && type <= kOverlayNode; }

FGate* SampleMenuGateOf(FAnalysisNode* node)
{
    // dynamic_cast of a null pointer yields null, so an empty selection gives no gate just as a
    // node that is not a population does.
    auto* population = dynamic_cast<FPopulationNode*>(node);
    return population != nullptr ? population->GetGate() : nullptr;
}

// The sample row a node belongs to; the node itself for a sample row.
TwistListNode* SamplePaneSampleRowOf(TwistListNode* node)
{
    while (node != nullptr && node->GetType() != kSampleNode) node = node->Parent(0);
    // Null comes back for a null node and for one with no sample row above it. Callers test for
    // that or compare the pointers as they are.
    return node;
}

// Takes a snapshot of the selection, so that callers can clear it, change it or alter the tree
// while they loop. The pointers are borrowed and go stale if a command deletes their nodes.
void SamplePaneSelectedRows(TwistListRootNode& root, std::vector<TwistListNode*>& out)
{
    out.clear();
    for (TwistListNode* node = root.FirstSelected(); node != nullptr; node = node->NextSelected(true))
        out.push_back(node);
}

// Whether node is still one of root's rows: commands that change the trees
// check the nodes they gathered before using them.
bool SamplePaneRowInTree(TwistListRootNode& root, TwistListNode* node)
{
    // Compares addresses and does not dereference node, so a pointer to a deleted node can be
    // passed in. Each call may walk the whole tree.
    TwistWidgetIterator walk(root.Child(0), true, false);
    for (TwistListNode* row = nullptr; walk.Next(row);)
        if (row == node) return true;
    return false;
}

}  // namespace

// ---- the context menu -------------------------------------------------------------------------

void FSampleTwistWidget::GetContextMenuItems(std::vector<ContextMenuItem>& out)
{
    // Builds the menu as an ordered list of text and command pairs, in which command 0 stands for
    // a separator. DoCommandClick turns a chosen menu position back into an index here, so the
    // order is part of the contract.
    out.clear();
    auto add = [&out](const char* text, CommandT command) { out.push_back({SString(text), command}); };
    auto* first = dynamic_cast<FAnalysisNode*>(fRoot.FirstSelected());
    TwistListNode* second = first != nullptr ? first->NextSelected(true) : nullptr;
    // If the walk hands back the first node again, the selection still counts as single.
    const bool several = second != nullptr && second != first;
    const bool analysis = AnyAnalysisSelected();
    const bool population = IsAnySelectedNodeAPopulation();
    const UInt32 type = first != nullptr ? first->GetType() : 0;
    const bool firstIsSample = type == kSampleNode;
    FGate* gate = SampleMenuGateOf(first);
    // Rename needs exactly one selected row that is neither a sample nor of a type from
    // kKineticsNode through kProliferationNode. This range has a different upper end from the one
    // in SamplePaneIsPlatformType.
    const bool renameAllowed = !several && first != nullptr && !firstIsSample &&
                               !(type >= kKineticsNode && type <= kProliferationNode);
    const bool clipboard = gScrapNodeList != nullptr && gScrapNodeList->GetCount() > 0;
    const bool hasChild = first != nullptr && first->Child(0) != nullptr;
    // True also for a row without any parent. It is false just when the row sits directly under a
    // sample, where there are no further ancestors to copy.
    const bool parentNotSample =
        first != nullptr && (first->Parent(0) == nullptr || first->Parent(0)->GetType() != kSampleNode);

    // The four tests are independent, so a gate that answers yes to two of them gets two edit
    // lines.
    if (!several && gate != nullptr) {
        if (gate->IsEventGate()) add("Edit Event Gate", 'EEdt');
        if (gate->IsBooleanGate()) add("Edit Boolean Gate", 'BEdt');
        if (gate->IsDownSampleGate()) add("Edit Downsample Gate", 'DSEd');
        if (gate->IsReferential()) add("Edit QYML Gate", 'QYgt');
    }
    if (AnySelectedIsNotStat()) {
        add("Open Graphic", 'OpnG');
        GenericPreferences* prefs = PrefObj(fWorkspace != nullptr ? fWorkspace->WorkspacePreferences() : nullptr);
        SString name;
        SStringArray parameters;
        // Sets are read from 0 upwards until the first number for which GetMultiGraphSet fails, so
        // a set after a gap in the numbering would not be listed.
        for (SInt32 n = 0; prefs != nullptr && n < kSamplePaneMultiGraphSetLimit && prefs->GetMultiGraphSet(n, name, parameters);
             ++n) {
            SString text("Open Graphs: ");
            text.Append(name);
            // The set number is carried in the command code itself: set 0 becomes 'Opn0' and set 3
            // becomes 'Opn3'. Beyond 9 the sum moves on through the character codes, so set 10 is
            // 'Opn:'. Subtracting 'Opn0' gives the number back.
            out.push_back({text, static_cast<CommandT>('Opn0' + n)});
        }
    }
    if (first != nullptr && first->IsPopulation() && !firstIsSample) add("Open Defining Gate", 'OpGt');
    // The separator is added when something stands above it, which keeps the menu from opening
    // with a line.
    if (!out.empty()) add("-", 0);
    if (analysis) add("Copy", kSamplePaneCmdCopy);
    // Paste is added here for several rows and further down for a single one. The two conditions
    // exclude each other, so it appears at most once.
    if (several && population && clipboard) add("Paste", kSamplePaneCmdPaste);
    if (!several && population) {
        if (hasChild) add("Copy With Children", 'CpyC');
        if (parentNotSample) add("Copy With Ancestors", 'CpyA');
        if (parentNotSample && hasChild) add("Copy Ancestors and Children", 'CpyF');
        if (clipboard) add("Paste", kSamplePaneCmdPaste);
    }
    // Delete is added whatever the selection, so the finished list is not empty even when nothing
    // is selected.
    add("Delete", 'Dele');
    add("-", 0);
    if (renameAllowed) add("Rename", kSamplePaneCmdRename);
    if (analysis) add("Recalculate", kSamplePaneCmdClearRecompute);
    if (population) add("Export", kSamplePaneCmdExport);
    // This test may search the group's tree for several selected nodes, which is why it stops
    // after kSamplePaneEquivalentSearchLimit of them.
    if (IsAnySelectedNodeInCurrentGroup()) add("Unify to Group's Analysis", kSamplePaneCmdUnify);
    // Both texts send the same command, so the state of the first node decides the wording and the
    // receiver has to work out the direction for itself.
    if (!several && population && first != nullptr && !firstIsSample)
        add(first->IsClone() ? "Unclone Gate" : "Clone Gate", 'CNod');
    if (analysis) add("Select Equivalent Analyses", kSamplePaneCmdSelectEquivalent);
    if (!several && firstIsSample) add("Get Sample Information", kSamplePaneCmdGetInfo);
    if (!several && population) {
        add("-", 0);
        add("Add Multigraph Overlay", 'OvLy');
        add("Add Cell Cycle Analysis", kSamplePaneCmdCellCycle);
        add("Add Proliferation Analysis", kSamplePaneCmdProliferation);
        add("Add Comparison Analysis", kSamplePaneCmdComparison);
        add("Cluster Analysis", 'Clus');
        add("Add Kinetics Analysis", kSamplePaneCmdKinetics);
        add("Bivariate Difference Gating", 'BivG');
        add("-", 0);
        add("Add Boolean Gate", 'BCre');
    }
}

// Shows the list from GetContextMenuItems at the mouse position and sends the choice to the
// workspace, not to the pane directly. Every list entry must produce exactly one menu item,
// separators included, or the chosen position would point at the wrong command.
void FSampleTwistWidget::DoCommandClick(const SMouseDownEvent& event)
{
    std::vector<ContextMenuItem> items;
    GetContextMenuItems(items);
    if (items.empty() || fWorkspace == nullptr) return;
    Str255 title = {0};
    MenuRef menu = NewMenu(kSamplePaneMenuID, title);
    if (menu == nullptr) return;
    IWorkspaceCommandService& service = WorkspaceCommandService::Get();
    for (size_t i = 0; i < items.size(); ++i) {
        const ContextMenuItem& item = items[i];
        if (item.command == 0) {
            // A Pascal string: the length byte 1, then the dash that AppendMenu turns into a
            // dividing line.
            Str255 separator = {1, '-'};
            AppendMenu(menu, separator);
            continue;
        }
        // Unlike AppendMenu, this call takes the text literally, so a multi-graph set whose name
        // holds characters such as a semicolon or a parenthesis still makes one plain item.
        AppendMenuItemText(menu, item.text.PStr());
        // The work of a subsystem not here is shown but cannot be chosen.
        if (!service.IsAvailable(fWorkspace, item.command))
            DisableMenuItem(menu, static_cast<MenuItemIndex>(i + 1));
    }
    const SInt32 chosen = PopUpMenuSelect(menu, event.macEvent.where.v, event.macEvent.where.h, 0);
    DisposeMenu(menu);
    Refresh();
    // The menu ID is in the high word and the item number, counted from 1, in the low word. Menu
    // 174 with item 3 comes back as 11403267, the mask leaves 3, and items[2] is the choice. A
    // menu dismissed without a choice gives 0 and ends at the next test.
    const SInt32 index = chosen & 0xFFFF;
    if (index < 1 || index > static_cast<SInt32>(items.size())) return;
    const CommandT command = items[static_cast<size_t>(index - 1)].command;
    if (command != 0) fWorkspace->ObeyCommand(command, nullptr);
}

// To be called after the selection has settled: the methods here that change it call this once at
// the end, not for each node.
void FSampleTwistWidget::SelectionChanged()
{
    if (fWorkspace != nullptr && fWorkspace->GetGroupWidget() != nullptr) fWorkspace->GetGroupWidget()->Refresh();
    // The statistics window adds to the selection.
    if (fWorkspace != nullptr) FStatDialog::StatTarget(fWorkspace);
}

void FSampleTwistWidget::DrawSelf()
{
    if (fRoot.Child(0) != nullptr) {
        TwistWidget::DrawSelf();
        return;
    }
    Rect frame;
    CalcLocalFrameRect(frame);
    const RGBColor white = {65535, 65535, 65535};
    sPicGraph.RGBBackColor(&white);
    sPicGraph.EraseRect(&frame);
    // The font must be set before TextWidth, which measures in the port's current font.
    UTextTraits::SetPortTextTraits(fTextTraits);
    const SInt16 width = ::TextWidth(kSamplePaneEmptyPaneText, 0, static_cast<SInt16>(std::strlen(kSamplePaneEmptyPaneText)));
    // Centres the text: a frame from 0 to 200 and a width of 120 give 40. In a frame of 0 to 100
    // the result is -10, and the max below holds the start at the left edge, so the text runs over
    // on the right.
    const SInt16 h = static_cast<SInt16>((frame.left + frame.right - width) / 2);
    ::MoveTo(std::max<SInt16>(frame.left, h), static_cast<SInt16>(frame.top + 30 + fTextTraits.size));
    ::DrawText(kSamplePaneEmptyPaneText, 0, static_cast<SInt16>(std::strlen(kSamplePaneEmptyPaneText)));
}

// ---- node commands ------------------------------------------------------------------------------

void FSampleTwistWidget::Recalculate(bool invalidate)
{
    std::vector<TwistListNode*> selected;
    SamplePaneSelectedRows(fRoot, selected);
    // All selected nodes are invalidated before the first task is scheduled, so no task is queued
    // while another selected node still holds old data. Without invalidate, the tasks are
    // scheduled and the data is left as it is.
    if (invalidate)
        for (TwistListNode* node : selected) node->InvalidateData(false);
    for (TwistListNode* node : selected)
        if (auto* analysis = dynamic_cast<FAnalysisNode*>(node))
            analysis->ScheduleTask(kSamplePaneRecalculateTaskCode, kSamplePaneRecalculateTaskPriority);
}

void FSampleTwistWidget::UnifyAnalyses()
{
    // Cancelling leaves before the usage counter is raised, so confirmed runs alone are counted,
    // including those that then find no group.
    if (!ConfirmButtonNames(kSamplePaneUnifyConfirmation, "Replace", "Cancel", 'Canc')) return;
    TaskApplicationService::Get().AddUsage(kSamplePaneUnifyUsageCounter, 1);
    FGroup* group = nullptr;
    // The group shown in the groups pane comes first, and the workspace's own current group is
    // used when there is no such pane.
    if (fWorkspace != nullptr)
        group = fWorkspace->GetGroupWidget() != nullptr ? fWorkspace->GetGroupWidget()->GetCurrentGroup()
                                                        : fWorkspace->GetCurrentGroup();
    if (group == nullptr || group->GetNode() == nullptr) return;
    std::vector<TwistListNode*> selected;
    SamplePaneSelectedRows(fRoot, selected);
    // With a population and its child both selected, replacing the population can delete the
    // child, whose pointer is still in the list. The tree check therefore has to come before any
    // use of node. Rows without an equivalent in the group stay as they are.
    for (TwistListNode* node : selected) {
        // An earlier replacement may have taken this node with its parent.
        if (!SamplePaneRowInTree(fRoot, node)) continue;
        if (TwistListNode* equivalent = group->GetNode()->FindEquivalentChild(node))
            group->UnifyAnalysis(equivalent, node);
    }
    AdjustImageSize();
    if (fWorkspace != nullptr) fWorkspace->Refresh();
}

bool FSampleTwistWidget::IsAnySelectedNodeInCurrentGroup()
{
    FGroup* group = fWorkspace != nullptr ? fWorkspace->GetCurrentGroup() : nullptr;
    if (group == nullptr || group->GetNode() == nullptr) return false;
    SInt32 tried = 0;
    for (TwistListNode* node = fRoot.FirstSelected(); node != nullptr; node = node->NextSelected(true)) {
        // Ten selected nodes without an equivalent and no eleventh give false, while an eleventh
        // gives true without being looked up. The menu can thus offer the command when nothing
        // matches, and UnifyAnalyses then passes over each node.
        if (tried == kSamplePaneEquivalentSearchLimit) return true;
        if (group->GetNode()->FindEquivalentChild(node) != nullptr) return true;
        ++tried;
    }
    return false;
}

void FSampleTwistWidget::SelectEquivalentNodes()
{
    std::vector<TwistListNode*> gathered;
    SamplePaneSelectedRows(fRoot, gathered);
    // The old selection is cleared first, so what remains at the end is what the group selects.
    // With no current group the pane ends up with these nodes deselected.
    for (TwistListNode* node : gathered) node->ClearSelected();
    FGroup* group = fWorkspace != nullptr ? fWorkspace->GetCurrentGroup() : nullptr;
    bool samplesDone = false;
    for (TwistListNode* node : gathered) {
        if (group == nullptr) break;
        if (node->GetType() != kSampleNode) {
            group->SelectEquivalentNodes(node);
        } else if (!samplesDone) {
            // One selected sample row stands for all samples of the group, so further sample rows
            // would repeat the same work.
            group->SelectGroupSamples();
            samplesDone = true;
        }
    }
    AdjustImageSize();
    SetSelectedRowNumbers();
    SelectionChanged();
    if (fWorkspace != nullptr) fWorkspace->Refresh();
    Refresh();
}

void FSampleTwistWidget::SelectEveryNth(long n)
{
    // A typed 0 or less would divide by nothing: nothing is selected.
    if (n < 1) return;
    // The start has to be read before SelectNone wipes the selection. A selected population counts
    // as its sample, and with nothing selected counting begins at the first row.
    TwistListNode* start = SamplePaneSampleRowOf(fRoot.FirstSelected());
    if (start == nullptr) start = fRoot.Child(0);
    fRoot.SelectNone();
    long k = 0;
    for (TwistListNode* sample = start; sample != nullptr; sample = sample->Next(0)) {
        // Hidden samples do not use up a count. With n = 3 and seven visible samples from the
        // start, the first, fourth and seventh are selected; samples before the start are left
        // deselected.
        if (!sample->IsVisible()) continue;
        // The row number 0 is a placeholder that SetSelectedRowNumbers, called after the loop,
        // replaces for all the selected rows together.
        if (k % n == 0) sample->SetSelected(0);
        ++k;
    }
    SetSelectedRowNumbers();
    SelectionChanged();
    Refresh();
}

// Steps from sample to sample, starting beside the one that holds node, until a visible sample has
// a match. Null means none was found, the end was reached without wrap, or the walk came back to
// its start.
TwistListNode* FSampleTwistWidget::FindAdjacentEquivNode(TwistListNode* node, bool forward, bool wrap)
{
    TwistListNode* start = SamplePaneSampleRowOf(node);
    if (start == nullptr || fRoot.Child(0) == nullptr) return nullptr;
    TwistListNode* last = fRoot.Child(0);
    while (last->Next(0) != nullptr) last = last->Next(0);
    const bool fromSample = node->GetType() == kSampleNode;
    // Once round the samples at most, also when start is not one of them.
    SInt32 rows = 0;
    // The count bounds the loop below. If start belongs to another tree, the walk would not meet
    // it again and wrapping could go on for ever; with three samples it stops after four steps.
    for (TwistListNode* s = fRoot.Child(0); s != nullptr; s = s->Next(0)) ++rows;
    TwistListNode* at = start;
    for (SInt32 step = 0; step <= rows; ++step) {
        at = forward ? at->Next(0) : at->Prev(0);
        if (at == nullptr) {
            if (!wrap) return nullptr;
            at = forward ? fRoot.Child(0) : last;
        }
        // Tested after wrapping, so a lone sample that wraps onto itself gives null and not its
        // own node.
        if (at == start) return nullptr;
        if (!at->IsVisible()) continue;
        // From a sample row the neighbour is itself the answer. From any other node the neighbour
        // is searched for an equivalent, and samples without one are passed over.
        if (fromSample) return at;
        if (TwistListNode* equivalent = at->FindEquivalentChild(node)) return equivalent;
    }
    return nullptr;
}

// Makes node the sole selection and moves the view just far enough to show its row. Nothing
// changes if its sample is outside the current group.
void FSampleTwistWidget::ScrollToNode(FAnalysisNode* node)
{
    if (node == nullptr || fWorkspace == nullptr) return;
    FSample* sample = node->ParentSample();
    FGroup* group = fWorkspace->GetCurrentGroup();
    if (sample == nullptr || group == nullptr || !group->ContainsSample(sample)) return;
    // Visibility comes before the row lookup, because a negative row is taken to mean that the
    // node has no row to scroll to.
    node->SetVisible(true);
    const SInt32 row = RowOfNode(node);
    if (row < 0) return;
    fRoot.SelectNone();
    node->SetSelected(row);
    SDimension16 frame;
    GetFrameSize(frame);
    SPoint32 position;
    GetScrollPosition(position);
    // With rows 20 high, row 12 spans 240 to 260. A view at 100 that is 150 high ends at 250, so
    // dv is 10; a view at 300 gives -60. A row wholly in view gives 0 and the image stays put.
    const SInt32 top = row * fRowHeight;
    const SInt32 bottom = top + fRowHeight;
    SInt32 dv = 0;
    if (top < position.v) dv = top - position.v;
    else if (bottom > position.v + frame.height) dv = bottom - (position.v + frame.height);
    if (dv != 0) ScrollPinnedImageBy(0, dv, true);
    SelectionChanged();
    Refresh();
}

void FSampleTwistWidget::AdornOne(FAnalysisNode* node, short adornment)
{
    if (node == nullptr) {
        AssertionFailed("adorned", __FILE__, __LINE__);
        return;
    }
    // Old adornments are removed first so that one node at a time carries the mark. The mark stays
    // even if ScrollToNode then declines to move, and if it does move, the selection changes as
    // well.
    fRoot.AdornNone();
    node->SetAdornment(static_cast<UInt32>(adornment));
    ScrollToNode(node);
    if (fWorkspace != nullptr) fWorkspace->Refresh();
}

void FSampleTwistWidget::AdornNone()
{
    fRoot.AdornNone();
    if (fWorkspace != nullptr) fWorkspace->Refresh();
}

void FSampleTwistWidget::SelectionStatus(bool& several, bool& severalSamples)
{
    several = false;
    severalSamples = false;
    TwistListNode* first = fRoot.FirstSelected();
    TwistListNode* second = first != nullptr ? first->NextSelected(true) : nullptr;
    if (second == nullptr) return;
    several = true;
    // Each further row is compared with the first one's sample, and one difference settles the
    // answer. Two populations of one sample set several alone, and so does a sample row together
    // with its own population.
    const TwistListNode* sample = SamplePaneSampleRowOf(first);
    for (TwistListNode* node = second; node != nullptr; node = node->NextSelected(true))
        if (SamplePaneSampleRowOf(node) != sample) {
            severalSamples = true;
            return;
        }
}

// Collects the pane's top-level rows in order into a newly allocated list, which is empty for an
// empty pane. No pointer to it is kept here, so releasing it falls to the caller.
FSampleList* FSampleTwistWidget::BuildSampleList()
{
    auto* list = new FSampleList;
    for (TwistListNode* node = fRoot.Child(0); node != nullptr; node = node->Next(0)) {
        auto* sampleNode = dynamic_cast<FSampleNode*>(node);
        if (sampleNode == nullptr || node->GetType() != kSampleNode) {
            AssertionFailed("tree->GetType() == kSample", __FILE__, __LINE__);
            continue;
        }
        list->Add(sampleNode->GetSample());
    }
    return list;
}

void FSampleTwistWidget::AssignNodeListeners(FSampleNode* sampleNode)
{
    // Without a given sample the walk starts at the pane's first row, and an empty pane leaves
    // nothing to do.
    TwistListNode* top = sampleNode != nullptr ? sampleNode : fRoot.Child(0);
    if (top == nullptr) return;
    TreeIterator walk(top, false, true);
    for (STreeNode* node = nullptr; walk.Next(node);)
        if (auto* population = dynamic_cast<FPopulationNode*>(node)) population->AssignNodeListeners(false);
}

// ---- graph windows ------------------------------------------------------------------------------

void FSampleTwistWidget::OpenGraphWindows()
{
    std::vector<TwistListNode*> selected;
    SamplePaneSelectedRows(fRoot, selected);
    for (TwistListNode* node : selected)
        if (auto* graph = dynamic_cast<FGraphNode*>(node)) graph->Open();
}

void FSampleTwistWidget::OpenMultiGraphSet(long n)
{
    std::vector<TwistListNode*> selected;
    SamplePaneSelectedRows(fRoot, selected);
    for (TwistListNode* node : selected)
        if (auto* graph = dynamic_cast<FGraphNode*>(node)) graph->OpenMultiGraphSet(static_cast<SInt32>(n));
}

void FSampleTwistWidget::OpenNewGraphWindows(TwistListNode* node)
{
    std::vector<TwistListNode*> nodes;
    if (node != nullptr) nodes.push_back(node);
    else SamplePaneSelectedRows(fRoot, nodes);
    // A node passed in explicitly is opened whatever its platform type, whereas rows taken from
    // the selection are skipped when SamplePaneIsPlatformType accepts them.
    for (TwistListNode* each : nodes)
        if (dynamic_cast<FGraphNode*>(each) != nullptr && (node != nullptr || !SamplePaneIsPlatformType(each->GetType())))
            each->OpenSeparate();
}

void FSampleTwistWidget::ShowDefiningGate(TwistListNode* node)
{
    std::vector<TwistListNode*> nodes;
    if (node != nullptr) nodes.push_back(node);
    else SamplePaneSelectedRows(fRoot, nodes);
    for (TwistListNode* each : nodes) {
        auto* population = dynamic_cast<FPopulationNode*>(each);
        // A gate is shown through the parent population, which selects the given one as its
        // subpopulation. Rows whose parent is not a population are passed over.
        auto* parent = population != nullptr ? dynamic_cast<FPopulationNode*>(each->Parent(0)) : nullptr;
        if (parent != nullptr && each->GetType() == kPopulationNode) parent->SelectSubpopulation(population);
    }
}

void FSampleTwistWidget::ShowHistograms()
{
    // Looks at the first selected row alone: if that is not a graph node, later rows are not
    // tried.
    auto* graph = dynamic_cast<FGraphNode*>(fRoot.FirstSelected());
    if (graph == nullptr || graph->ParentSample() == nullptr) return;
    AllHistograms(graph);
}

void FSampleTwistWidget::DeleteWindows()
{
    TwistWidgetIterator walk(fRoot.Child(0), true, false);
    for (TwistListNode* row = nullptr; walk.Next(row);)
        if (auto* graph = dynamic_cast<FGraphNode*>(row)) graph->CloseWindow();
}

// ---- the workspace commands the pane carries out ------------------------------------------------

bool FSampleTwistWidget::CarriesOutCommand(FWorkspace* workspace, CommandT command, TwistWidget* onDuty)
{
    if (workspace == nullptr || workspace->GetSampleWidget() == nullptr) return false;
    // With nothing on duty this is false, so the commands go to the samples pane by default.
    const bool groupsOnDuty = onDuty != nullptr && onDuty == workspace->GetGroupWidget();
    switch (command) {
    // Select All is the one command accepted even when the groups pane is on duty; it needs a
    // current group instead.
    case kSamplePaneCmdSelectAll:
        return workspace->GetCurrentGroup() != nullptr;
    case 'Sel2':
    case 'Sel3':
    case 'Sel4':
    case 'Sel5':
    case 'Sel6':
    case 'Seln':
    case 'ValS':
    case 'CpKw':
        return !groupsOnDuty;
    // The groups pane's versions are its own.
    case kSamplePaneCmdCompute:
    case kSamplePaneCmdClearRecompute:
    case kSamplePaneCmdUnify:
    case kSamplePaneCmdSelectEquivalent:
        return !groupsOnDuty;
    default:
        return false;
    }
}

// Repeats the CarriesOutCommand test before acting, and the code below relies on it for a
// workspace, a pane and, for Select All, a current group. A new command needs a case in both
// switches: added here alone it is not reached, added there alone it is claimed but does nothing.
void FSampleTwistWidget::ObeyWorkspaceCommand(FWorkspace* workspace, CommandT command, TwistWidget* onDuty,
                                              void* param)
{
    if (!CarriesOutCommand(workspace, command, onDuty)) return;
    FSampleTwistWidget* pane = workspace->GetSampleWidget();
    switch (command) {
    case kSamplePaneCmdSelectAll:
        workspace->GetCurrentGroup()->SelectGroupSamples();
        pane->SetSelectedRowNumbers();
        pane->SelectionChanged();
        pane->Refresh();
        break;
    case 'Sel2':
    case 'Sel3':
    case 'Sel4':
    case 'Sel5':
    case 'Sel6':
    case 'Seln':
        // The step comes from param and not from the command code, so all six codes share this
        // path. param must point to an SInt32; without it the selection is left unchanged.
        if (param != nullptr) pane->SelectEveryNth(*static_cast<SInt32*>(param));
        break;
    case 'ValS':
        // CarriesOutCommand accepts this command without looking at the editing state, so outside
        // editing it is taken and has no effect.
        if (pane->IsEditing()) pane->CreateFieldSeries();
        break;
    case 'CpKw':
        if (pane->IsEditing()) pane->CopyEditFieldToSibs();
        break;
    case kSamplePaneCmdCompute:
        // Holding the Option key makes this the same as kSamplePaneCmdClearRecompute, which
        // invalidates the data first.
        pane->Recalculate(OptionKeyDown());
        break;
    case kSamplePaneCmdClearRecompute:
        pane->Recalculate(true);
        break;
    case kSamplePaneCmdUnify:
        pane->UnifyAnalyses();
        break;
    case kSamplePaneCmdSelectEquivalent:
        pane->SelectEquivalentNodes();
        break;
    default:
        break;
    }
}
