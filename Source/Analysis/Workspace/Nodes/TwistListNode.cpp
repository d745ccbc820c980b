/*
 * Keeps the rows of an outline as a tree of linked nodes and handles their names, order,
 * selection, visibility and storage. Much of a row's state lives in the master that TAlias()
 * returns, so copies of a node share it, while name and annotation are often taken from the node
 * itself. InsertChild makes a new child's name unique, finds its place by NodeCompare, links it
 * and then hands down indent and workspace. ReadChildren instead appends in stream order, so the
 * stored order stands. Selection and row counts run on TwistWidgetIterator, over all rows or just
 * the visible ones.
 */
#include "Source/Analysis/Workspace/Nodes/TwistListNode.h"

#include "SClass/MemoryMgmt/SSlabPool.h"

#include "Platform/Framework/LException.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/ListsAndIterators/SwappableArrays.h"
#include "SClass/PanesAndViews/SDragTask.h"
#include "SClass/Strings/SStringFormat.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Gates/UGateNameService.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Analysis/Workspace/Nodes/IAnalysisHost.h"
#include "Source/Analysis/Workspace/Nodes/SNodeList.h"
#include "Source/Analysis/Workspace/Nodes/TreeIterator.h"
#include "Source/Analysis/Workspace/Nodes/UAnalysisNodeQuestions.h"

#include <vector>

// While true, EnsureUniqueName accepts any name below a node of the outline root type.
bool gAllowDuplicateSampleNames = true;

namespace {

// Sibling priority by node type (entry 0 unused).
constexpr SInt16 sNodePriorities[kLastNodeType + 1] = {0, 100, 70, 10, 20, 30, 0, 0, 95, 40, 50, 60, 55, 80};

// Record flag bits.
constexpr UInt32 kRecordExpanded = 1;
constexpr UInt32 kRecordTwistDown = 2;
constexpr UInt32 kRecordSelected = 4;

// Stream versions: the annotation is stored from 30 on; version 119 alone
// carries two more words (the second followed by n mod 4 bytes).
constexpr SInt32 kLastVersionWithoutAnnotation = 29;
constexpr SInt32 kVersionWithExtraWords = 119;

// XML attributes of a node element.
constexpr const char* kAttrExpanded = "expanded";
// Read but not written here: its value is the fallback when kAttrExpanded is absent.
constexpr const char* kAttrShowSubsets = "ShowSubsets";
constexpr const char* kAttrHasTwistDown = "hasTwistDown";
constexpr const char* kAttrSelected = "Selected";
constexpr const char* kAttrNodeName = "nodeName";
// Tried before kAttrNodeName when reading; writing uses kAttrNodeName alone.
constexpr const char* kTwistListAttrName = "name";
constexpr const char* kAttrOwningGroup = "owningGroup";
// Gives the group name on reading when kAttrOwningGroup is absent.
constexpr const char* kAttrGroupSource = "groupSource";
constexpr const char* kAttrAnnotation = "annotation";

// Renaming: the confirmation for group-derived nodes.
constexpr SInt16 kConfirmGroupDerivedRename = 11;

// A group-derived node stores its group's name; reading finds the group by
// that name in the workspace.
void OwningGroupName(const FGroup* group, SString& out)
{
    if (group != nullptr)
        group->GetName(out);
    else
        out.Clear();
}

FGroup* GroupByName(IAnalysisHost* host, const SString& name)
{
    // Without a host or a group manager no name resolves, and the node ends up without a source
    // group.
    FGroupMgr* groups = host != nullptr ? host->GroupManager() : nullptr;
    return groups != nullptr ? groups->FindByName(name) : nullptr;
}

// Record keys of the group database tables come from the preferences'
// counter; without preferences a counter of this run stands in.
SInt32 NextDatabaseKey(IAnalysisHost* host)
{
    if (GenericPreferences* prefs = PrefObj(host != nullptr ? host->AnalysisPreferences() : nullptr))
        return prefs->GetSequentialKey();
    static SInt32 sKey = 0;
    return ++sKey;
}

void WriteShortString(SCommonStreamIO& stream, const SString& text) { stream.WritePString(text.PStr()); }

void ReadShortString(SCommonStreamIO& stream, SString& out)
{
    // A Pascal string is a length byte and at most 255 characters, so this buffer holds whatever
    // the stream can deliver.
    Str255 text;
    stream.ReadPString(text);
    out.Assign(text);
    out.Trim(3, " \t");
}

// An unchecked downcast: the caller must know that the node is a TwistListNode. Null stays null.
TwistListNode* AsRow(STreeNode* node) { return static_cast<TwistListNode*>(node); }

}  // namespace

SInt16 GetNodePriority(UInt32 type)
{
    // Answered ahead of the range check, so the root type needs no entry in the table.
    if (type == kOutlineRootNodeType) return 0;
    if (type < 1 || type > kLastNodeType)
        AssertionFailed("INRANGE(type, 1, kLastNodeType)", __FILE__, __LINE__);
    // A higher number places a node earlier among its siblings: type 1 with 100 comes before type
    // 2 with 70.
    return sNodePriorities[type];
}

// ---- construction ----

TwistListNode::TwistListNode(TwistListNode* previous, UInt32 indent, UInt32 type, const SString& name)
    : STreeNode(type)
{
    // Has to run before the assignments below, since it resets indent and name.
    InitTwistListNode();
    fIndent = indent;
    fName.Assign(name);
    if (previous != nullptr) previous->SetNext(this);
}

TwistListNode::TwistListNode(UInt32 type) : STreeNode(type) { InitTwistListNode(); }

TwistListNode::TwistListNode(TwistListNode* source) : STreeNode(source)
{
    InitTwistListNode();
    // The copy starts from the master's values, not from those of the copy it may be made from.
    // Selection, adornment, source group and workspace are not taken over and keep their initial
    // values.
    const TwistListNode* master = source->TAlias();
    fName.Assign(master->fName);
    fAnnotation.Assign(master->fAnnotation);
    fShowSublist = master->fShowSublist;
    fIndent = master->fIndent;
    fRow = master->fRow;
    fVisible = master->fVisible;
}

TwistListNode::TwistListNode(SCommonStreamIO& stream, UInt32 type, FWorkspace* workspace) : STreeNode(type)
{
    InitTwistListNode();
    // Named with its class because no derived override can run while this constructor does.
    TwistListNode::ReadSelf(stream, workspace);
}

TwistListNode::~TwistListNode()
{
    // Drag records that still name this node resolve to nothing from now on.
    SLiveObjects::Forget(static_cast<TwistListNode*>(this));
    // First child and no next sibling means only child: the parent is about to have none left, so
    // its triangle goes.
    if (fParent != nullptr && fParent->Child() == this && fNext == nullptr)
        AsRow(fParent)->fHasTwistDown = 0;
    // A node that is its own alias is the original; the node lists hear of it while its links
    // still stand.
    if (fAlias == this) SNodeList::OriginalNodeDeleting(this);
    TwistListNode::TakeOut();
}

void TwistListNode::InitTwistListNode()
{
    // Each constructor runs this before it sets anything else. A new row is visible, collapsed,
    // unselected, at indent 1 and without group or workspace.
    fSelected = 0;
    fIndent = 1;
    fName.Clear();
    fAnnotation.Clear();
    fAdornment = 0;
    fRow = 0;
    fHasTwistDown = 0;
    fShowSublist = 0;
    fVisible = 1;
    fSource = nullptr;
    fWorkspace = nullptr;
}

// ---- links ----

void TwistListNode::TakeOut()
{
    // The node's own twist-down byte: a copy leaving its copied parent must
    // not clear the master's triangle.
    if (fParent != nullptr && fParent->Child() == this && fNext == nullptr)
        AsRow(fParent)->fHasTwistDown = 0;
    // Comes last because the test above needs the parent and sibling links.
    STreeNode::TakeOut();
}

void TwistListNode::SetChild(STreeNode* node)
{
    STreeNode::SetChild(node);
    // Follows the child link on the node's own byte, for the reason given in TakeOut;
    // TestHasTwistDown reads the master's.
    fHasTwistDown = node != nullptr ? 1 : 0;
}

// ---- XML ----

void TwistListNode::StreamSelfToXML(SXMLElement* element)
{
    // Expansion, triangle and group are written from the master; selection, name and annotation
    // are this node's own.
    const TwistListNode* master = TAlias();
    element->Add(kAttrExpanded, bool(master->fShowSublist != 0), false);
    // The default has to be the one that StreamSelfFromXML passes for this attribute.
    element->Add(kAttrHasTwistDown, bool(master->fHasTwistDown != 0), DefaultTwistDownValue());
    element->Add(kAttrSelected, bool(fSelected != 0), false);
    element->AddAttribute(kAttrNodeName, fName);
    SString group;
    OwningGroupName(master->fSource, group);
    element->AddAttribute(kAttrOwningGroup, group, "");
    element->AddAttribute(kAttrAnnotation, fAnnotation, "");
}

void TwistListNode::StreamSelfFromXML(SXMLElement* element, FAnalysisReadContext&)
{
    if (element == nullptr) return;
    TwistListNode* master = TAlias();
    bool flag = false;
    element->Get(kAttrHasTwistDown, flag, DefaultTwistDownValue());
    master->fHasTwistDown = flag ? 1 : 0;
    element->Get(kAttrSelected, flag, false);
    fSelected = flag ? 1 : 0;
    bool shown = false;
    // The first value is the default for the second: with ShowSubsets true the row opens if
    // "expanded" is absent, but stays closed if "expanded" is false.
    element->Get(kAttrShowSubsets, shown, false);
    element->Get(kAttrExpanded, shown, shown);
    master->fShowSublist = shown ? 1 : 0;

    // Group names are short: no heap block per node read.
    SString32 group;
    element->GetAttributeValue(kAttrGroupSource, group, "");
    SString32 owning;
    // An owning group that is present wins even when it is empty, and the node then has no source
    // group.
    if (element->GetAttributeValue(kAttrOwningGroup, owning)) group.Assign(owning);
    // Three steps: "name" if present, else "nodeName", else an empty name.
    if (!element->GetAttributeValue(kTwistListAttrName, fName)) element->GetAttributeValue(kAttrNodeName, fName, "");
    element->GetAttributeValue(kAttrAnnotation, fAnnotation, "");
    master->fSource = group.IsEmpty() ? nullptr : GroupByName(AnalysisHostOf(master->fWorkspace), group);
}

// ---- visible rows ----

TwistListNode* TwistListNode::GetNthVisibleElement(SInt32 n)
{
    TwistWidgetIterator walk(this, true, false);
    TwistListNode* row = nullptr;
    // n counts from 0, so 0 is the first visible row from here on. A negative n or one past the
    // end walks all rows and gives null.
    for (SInt32 i = 0; walk.NextVisible(row); ++i)
        if (i == n) return row;
    return nullptr;
}

SInt32 TwistListNode::CountVisibleElements()
{
    // The walk takes in this row, its following siblings and what they show below them, but
    // nothing above.
    TwistWidgetIterator walk(this, true, false);
    TwistListNode* row = nullptr;
    SInt32 n = 0;
    while (walk.NextVisible(row)) ++n;
    return n;
}

SInt32 TwistListNode::CountVisibleElements(TwistListNode* node)
{
    // Compared by alias, so any copy of the node marks the same row.
    const TwistListNode* target = node != nullptr ? node->Alias(0) : nullptr;
    TwistWidgetIterator walk(this, true, false);
    TwistListNode* row = nullptr;
    SInt32 n = 0;
    while (walk.NextVisible(row)) {
        ++n;
        // Leaves after counting the target, so the result is its position from 1: the first
        // visible row gives 1. A target that is not among the visible rows yields the count of
        // them all.
        if (row->Alias(0) == target) break;
    }
    return n;
}

SInt32 TwistListNode::CountVisibleChildren()
{
    SInt32 n = 0;
    // Looks at the direct children and their visible flag alone; whether this row is expanded
    // plays no part.
    for (TwistListNode* child = Child(0); child != nullptr; child = child->Next(0))
        if (child->IsVisible()) ++n;
    return n;
}

SInt32 TwistListNode::CountVisibleDescendants()
{
    // Starting at the first child covers its siblings too and leaves this row out. This row's own
    // expansion is not tested, so callers such as SelectSibsUntil ask TestShowSublist first.
    return Child(0) != nullptr ? Child(0)->CountVisibleElements() : 0;
}

// ---- names ----

TwistListNode* TwistListNode::FindByName(const SString& name)
{
    // Searches this node and its following siblings, not their children.
    for (TwistListNode* node = this; node != nullptr; node = node->Next(0))
        if (node->IsNameEquivalent(name)) return node;
    return nullptr;
}

TwistListNode* TwistListNode::FindAncestorByName(const SString& name)
{
    // The search begins with the node itself, so the result need not be a true ancestor.
    for (TwistListNode* node = Alias(0); node != nullptr; node = node->Parent(0))
        if (node->IsNameEquivalent(name)) return node;
    return nullptr;
}

bool TwistListNode::IsNameEquivalent(const SString& name) { return TAlias()->fName.IsEqualCaseless(name); }

TwistListNode* TwistListNode::FindEquivalentChild(TwistListNode* node)
{
    // Walks the path from the topmost ancestor below node's sample or group down to node, and
    // follows the same names below this one. For a path A, B it looks for a child A here and then
    // for a child B of that.
    TreeIterator walk(node, true, false);
    STreeNode* step = nullptr;
    if (!walk.Next(step)) AssertionFailed("iterTree.Next(node)", __FILE__, __LINE__);
    TwistListNode* candidate = this;
    do {
        SString name;
        AsRow(step)->GetName(name);
        TwistListNode* child = candidate->Child(0);
        while (child != nullptr && !child->OwnName().IsEqualCaseless(name)) child = child->Next(0);
        // One missing name ends the search. Just the first child of a given name is followed;
        // there is no going back to try a second.
        if (child == nullptr) return nullptr;
        candidate = child;
    } while (walk.Next(step));
    return candidate;
}

void TwistListNode::GetInfo(SString& name, UInt32& indent, UInt32& type, bool& hasTwistDown,
                            bool& showSublist, UInt32& adornment, SInt32& badge)
{
    GetInfo(name, indent, type);
    const TwistListNode* master = TAlias();
    hasTwistDown = master->fHasTwistDown != 0;
    showSublist = master->fShowSublist != 0;
    adornment = master->fAdornment;
    badge = 0;
}

void TwistListNode::GetInfo(SString& name, UInt32& indent, UInt32& type)
{
    // The name is this node's own, while indent and type come from the master.
    name.Assign(fName);
    indent = TAlias()->fIndent;
    type = TAlias()->GetType();
}

// ---- outline columns ----

void TwistListNode::GetDisplayColumn(const SVColumn& column, SString& out, SInt32, bool, bool*)
{
    if (column.columnType == kColumnKindName)
        out.Assign(fName);
    else if (column.columnType == kColumnKindAnnotation)
        out.Assign(fAnnotation);
    else
        out.Clear();
}

bool TwistListNode::UsesColumnType(UInt8 kind, SInt32)
{
    // Has to name the same kinds that GetDisplayColumn fills, because GetNameColumnWidth lets the
    // name run over columns not claimed here.
    return kind == kColumnKindName || kind == kColumnKindAnnotation;
}

SInt32 TwistListNode::GetNameColumnWidth(const SVColumn* columns, SInt32 count, SInt16 barOffset)
{
    if (columns == nullptr || count <= 0) return 0;
    SInt32 width = columns[0].columnWidth;
    // With one column the name has all of it.
    if (count < 2) return width;
    // The name spreads over the unused columns after it, up to but without the last. With widths
    // 100, 50, 40 and a barOffset of 4, it gets 100 if the second column is in use, else 100 + 50
    // - 8 = 142.
    for (SInt32 i = 1; i < count - 1; ++i) {
        if (UsesColumnType(columns[i].columnType)) return width;
        width += columns[i].columnWidth;
    }
    return width - 2 * barOffset;
}

// ---- placement ----

SInt16 TwistListNode::NodeCompare(TwistListNode* a, TwistListNode* b)
{
    // A positive result puts a before b, a negative one after it; 0 leaves their order as it is.
    // Types 1 and 2 give 100 - 70 = 30, so the type 1 node goes first.
    const UInt32 typeA = a->GetType();
    const UInt32 typeB = b->GetType();
    if (typeA != typeB) return static_cast<SInt16>(GetNodePriority(typeA) - GetNodePriority(typeB));
    // Samples keep their order until the workspace offers its sort columns.
    if (typeA == kSampleNode) return 0;
    if (typeA == kGroupNode) {
        // The sign is turned round: what CompareNodes sorts first has to come out positive here.
        const SInt32 order = FGroupMgr::CompareNodes(a, b);
        return static_cast<SInt16>(order < 0 ? 1 : order > 0 ? -1 : 0);
    }
    const SString& nameA = a->OwnName();
    const SString& nameB = b->OwnName();
    // b is compared with a, not a with b, so that the name earlier in the alphabet gives the
    // positive result.
    return static_cast<SInt16>(
        CompareComponents(nameB.Data(), nameB.Length(), nameA.Data(), nameA.Length(), false));
}

bool TwistListNode::EnsureUniqueName(SString& name)
{
    // The result tells whether the name was left as it was; on false the caller has to store the
    // changed one.
    if ((gAllowDuplicateSampleNames && GetType() == kOutlineRootNodeType) || Child(0) == nullptr)
        return true;
    bool unchanged = true;
    // Compared in capitals byte by byte, without a capitalised copy of every
    // sibling's name for every row added.
    for (TwistListNode* child = Child(0); child != nullptr;) {
        const SString& other = child->OwnName();
        if (SString::CaselessEqual(other.Data(), name.Data(), other.Length(), name.Length())) {
            name.IncrementName();
            unchanged = false;
            // Back to the first child, because the new name may match a sibling that was already
            // passed.
            child = Child(0);
        } else {
            child = child->Next(0);
        }
    }
    return unchanged;
}

void TwistListNode::InsertChild(TwistListNode* node, bool)
{
    NodeModified();
    if (node == nullptr) return;
    SString32 name;
    UInt32 indent = 0, type = 0;
    node->GetInfo(name, indent, type);
    // The final name has to stand before the search below, which orders by name.
    if (!EnsureUniqueName(name)) node->SetName(name);

    TwistListNode* after = nullptr;
    if (Child(0) != nullptr)
        for (TwistListNode* c = AsRow(LastChild()); c != nullptr; c = c->Prev(0))
            if (NodeCompare(c, node) >= 0) {
                after = c;
                break;
            }
    // Links left from a former place would otherwise come along into this chain.
    node->SetNextAndPrevious(nullptr, nullptr);
    if (after != nullptr) {
        // The node takes over the rest of the chain before the link to that rest is overwritten;
        // the other branch keeps the same order.
        if (TwistListNode* next = after->Next(0)) node->SetNext(next);
        after->SetNext(node);
    } else {
        if (TwistListNode* first = Child(0)) node->SetNext(first);
        SetChild(node);
    }
    node->SetParent(this);
    // Remembered only if the node is now the last child, which spares LastChild a walk along all
    // siblings at the next insertion.
    if (node->Next(0) == nullptr) fLastChildHint = TaskExecutorRef(node);
    // Just this node and its descendants move to the new level; its siblings have theirs already.
    node->SetIndentLevel(GetIndent() + 1, false);

    // A parent without workspace (a list root not yet given one) must not
    // take the inserted nodes' workspace away.
    FWorkspace* workspace = GetWorkspace();
    if (workspace == nullptr) return;
    TreeIterator walk(node, false, true);
    STreeNode* inserted = nullptr;
    while (walk.Next(inserted))
        if (TwistListNode* row = inserted->AsTwistListNode()) row->SetWorkspace(workspace);
}

STreeNode* TwistListNode::LastChild() const
{
    STreeNode* first = Child(0);
    if (first == nullptr) return nullptr;
    // The hint holds while it is alive, still a child here and still last.
    auto* hint = static_cast<STreeNode*>(fLastChildHint.Get());
    // The parent and an empty next link are not enough, since a node out of the chain could still
    // show both; the neighbour before it must point to it as well.
    if (hint != nullptr && hint->Parent() == this && hint->Next() == nullptr &&
        (hint == first || (hint->Prev() != nullptr && hint->Prev()->Next() == hint)))
        return hint;
    // Links made without InsertChild, as in ReadChildren, leave the hint behind, and the chain is
    // walked instead.
    return first->LastSibling();
}

void TwistListNode::AbandonChildren()
{
    // Covers this node and its following siblings. Children are cut loose but not deleted, and
    // their parent links go first, while the child link still leads to them.
    for (TwistListNode* node = this; node != nullptr; node = node->Next(0)) {
        for (STreeNode* child = node->Child(); child != nullptr; child = child->Next())
            child->SetParent(nullptr);
        node->SetChild(nullptr);
    }
}

void TwistListNode::SetIndentLevel(UInt32 level, bool withSiblings)
{
    // withSiblings holds for the top level only; below it whole chains are set. Level 2 gives this
    // node 2, its children 3 and theirs 4.
    for (TwistListNode* node = this; node != nullptr; node = withSiblings ? node->Next(0) : nullptr) {
        node->TAlias()->fIndent = level;
        if (node->Child(0) != nullptr) node->Child(0)->SetIndentLevel(level + 1, true);
    }
}

// ---- row state ----

void TwistListNode::SetSelected(SInt32 row)
{
    // Flag and row number go to the master together, and ClearSelected resets both.
    TAlias()->fSelected = 1;
    TAlias()->fRow = static_cast<UInt32>(row);
}

void TwistListNode::InvertSelected(SInt32 row)
{
    if (fSelected)
        ClearSelected();
    else
        SetSelected(row);
}

void TwistListNode::ClearSelected()
{
    TAlias()->fSelected = 0;
    TAlias()->fRow = 0;
}

bool TwistListNode::TestHasTwistDown() const { return TAlias()->fHasTwistDown != 0; }
void TwistListNode::InvertShowSublist() { TAlias()->fShowSublist = !TAlias()->fShowSublist; }
bool TwistListNode::TestShowSublist() const { return TAlias()->fShowSublist != 0; }
void TwistListNode::SetHasTwistDown(bool flag) { TAlias()->fHasTwistDown = flag ? 1 : 0; }
void TwistListNode::ShowSublist(bool flag) { TAlias()->fShowSublist = flag ? 1 : 0; }

void TwistListNode::SelectAll()
{
    TwistWidgetIterator walk(this, true, false);
    // Reaches rows inside collapsed parents too, and sets just the flag: row numbers stay as they
    // were.
    for (TwistListNode* row = nullptr; walk.Next(row);) row->fSelected = 1;
}

void TwistListNode::SelectNone()
{
    TwistWidgetIterator walk(this, true, false);
    for (TwistListNode* row = nullptr; walk.Next(row);) row->fSelected = 0;
}

void TwistListNode::AdornNone()
{
    TwistWidgetIterator walk(this, true, false);
    for (TwistListNode* row = nullptr; walk.Next(row);) row->SetAdornment(0);
}

bool TwistListNode::AnySelected() { return FirstSelected() != nullptr; }

void TwistListNode::DeselectChildren()
{
    // Called on the first child, it clears all children and their descendants, while this row
    // keeps its own state.
    if (Child(0) != nullptr) Child(0)->SelectNone();
}

TwistListNode* TwistListNode::FirstSelected()
{
    TwistWidgetIterator walk(this, true, false);
    for (TwistListNode* row = nullptr; walk.Next(row);)
        if (row->fSelected) return row;
    return nullptr;
}

TwistListNode* TwistListNode::LastSelected()
{
    // The walk has to run to its end, as each later hit replaces the one before.
    TwistListNode* last = nullptr;
    TwistWidgetIterator walk(this, true, false);
    for (TwistListNode* row = nullptr; walk.Next(row);)
        if (row->fSelected) last = row;
    return last;
}

SInt32 TwistListNode::NodesSelected()
{
    SInt32 n = 0;
    // NextSelected climbs, so the count goes on past this chain to the rows that follow further
    // up.
    for (TwistListNode* row = FirstSelected(); row != nullptr; row = row->NextSelected(true)) ++n;
    return n;
}

TwistListNode* TwistListNode::NextSelected(bool afterThis)
{
    TwistListNode* start = this;
    if (!afterThis) {
        // Skips this row's whole subtree: the search starts at its next sibling or, failing that,
        // at the next sibling of the nearest ancestor that has one. Null if there is none.
        TwistListNode* node = this;
        while (node != nullptr && node->Next(0) == nullptr) node = node->Parent(0);
        if (node == nullptr) return nullptr;
        start = node->Next(0);
    }
    // From the start row on, siblings and the levels above are included, so the search runs to the
    // end of the outline.
    TwistWidgetIterator walk(start, true, true);
    TwistListNode* row = nullptr;
    if (afterThis) walk.Next(row);   // this row itself
    while (walk.Next(row))
        if (row->fSelected) return row;
    return nullptr;
}

void TwistListNode::SelectionRange(TwistListNode*& first, SInt32& firstRow, TwistListNode*& last,
                                   SInt32& lastRow)
{
    first = FirstSelected();
    last = LastSelected();
    if (first == nullptr) {
        first = last = nullptr;
        // Without a selection both rows are -1, which no real row has.
        firstRow = lastRow = -1;
        return;
    }
    // CountVisibleElements counts from 1, row numbers from 0.
    firstRow = CountVisibleElements(first) - 1;
    // Counted from this row like firstRow: counting from first would miss a
    // last row outside first's own sibling chain.
    lastRow = CountVisibleElements(last) - 1;
}

bool TwistListNode::SelectSibsUntil(TwistListNode* last, SInt32 row)
{
    const TwistListNode* target = last != nullptr ? last->Alias(0) : nullptr;
    for (TwistListNode* node = this; node != nullptr; node = node->Next(0)) {
        if (node->IsVisible()) {
            // A hidden sibling takes no number, and an expanded one makes room for its shown rows,
            // which are not selected themselves. At row 5 with 3 rows shown below, the next
            // visible sibling gets 5 + 1 + 3 = 9.
            node->SetSelected(row++);
            if (node->TestShowSublist()) row += node->CountVisibleDescendants();
        }
        // Tested after selecting, so the last row is part of the range.
        if (node->Alias(0) == target) break;
    }
    return last == nullptr;
}

void TwistListNode::OpenSelectedElements(bool separate, bool inParent)
{
    // Opening may change the tree: decide on the rows first.
    std::vector<TaskExecutorRef> selected;
    TwistWidgetIterator walk(this, true, false);
    for (TwistListNode* row = nullptr; walk.Next(row);)
        if (row->fSelected) selected.emplace_back(row);
    for (const TaskExecutorRef& ref : selected) {
        auto* row = static_cast<TwistListNode*>(ref.Get());
        if (row == nullptr) continue;
        // inParent goes before separate, but not for samples, which are opened themselves. A row
        // that has no parent is not opened on this path.
        if (inParent && row->GetType() != kSampleNode) {
            if (row->Parent(0) != nullptr) row->Parent(0)->Open(row);
        } else if (separate) {
            row->OpenSeparate();
        } else {
            row->Open();
        }
    }
}

void TwistListNode::DeleteSelection()
{
    // The children of every row of the chain first, then the selected rows
    // of the chain from its end back to this row; a row that a deletion
    // took along is skipped.
    std::vector<TaskExecutorRef> chain;
    // Noted down before anything is deleted, since a deletion may break the chain this loop
    // follows.
    for (TwistListNode* node = this; node != nullptr; node = node->Next(0)) chain.emplace_back(node);
    for (const TaskExecutorRef& ref : chain)
        if (auto* node = static_cast<TwistListNode*>(ref.Get()); node != nullptr && node->Child(0) != nullptr)
            node->Child(0)->DeleteSelection();
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        if (auto* node = static_cast<TwistListNode*>(it->Get()); node != nullptr && node->TestSelected())
            node->Delete();
}

// ---- binary stream form ----

void TwistListNode::WriteSelf(SCommonStreamIO& stream)
{
    // The bits add up: an expanded and selected row without a triangle is stored as 1 + 4 = 5.
    UInt32 flags = 0;
    if (fShowSublist) flags |= kRecordExpanded;
    if (fHasTwistDown) flags |= kRecordTwistDown;
    if (fSelected) flags |= kRecordSelected;
    // Type, flags, name, group, annotation: ReadSelf takes them in this same order.
    stream << GetType() << flags;
    WriteShortString(stream, fName);
    SString group;
    OwningGroupName(TAlias()->fSource, group);
    WriteShortString(stream, group);
    stream << fAnnotation;
}

void TwistListNode::ReadSelf(SCommonStreamIO& stream, FWorkspace* workspace)
{
    UInt32 type = 0, flags = 0;
    stream >> type >> flags;
    // A node kind the outline does not know comes from a damaged file.
    if (type < 1 || type > kLastNodeType) Throw_(err_BadStreamData);
    ReadShortString(stream, fName);
    // Group names are short: no heap block per node read.
    SString32 group;
    ReadShortString(stream, group);

    TwistListNode* master = TAlias();
    master->fType = type;
    master->fFlags = 0;
    master->fShowSublist = (flags & kRecordExpanded) ? 1 : 0;
    master->fHasTwistDown = (flags & kRecordTwistDown) ? 1 : 0;
    master->fSelected = (flags & kRecordSelected) ? 1 : 0;
    // The group name was read in any case to keep the stream in step; without a workspace it is
    // dropped and the source stays as it is.
    if (workspace != nullptr) master->fSource = GroupByName(AnalysisHostOf(workspace), group);

    const SInt32 version = stream.GetVersion();
    // Version 29 has no annotation and 30 has one; a negative version is read like the newer ones.
    if (version < 0 || version > kLastVersionWithoutAnnotation) stream >> fAnnotation;
    if (version == kVersionWithExtraWords) {
        UInt32 first = 0, n = 0;
        stream >> first >> n;
        UInt8 skipped[3];
        // The remainder is at most 3, which the buffer just holds: n = 7 skips 3 bytes, n = 8
        // none.
        if (n % 4 != 0) stream.ReadBlock(skipped, n % 4);
    }
}

void TwistListNode::WriteChildren(SCommonStreamIO& stream)
{
    // The count goes first, then each child's record with its own subtree right behind it;
    // ReadChildren depends on this nesting.
    stream << static_cast<UInt32>(CountChildren());
    for (TwistListNode* child = Child(0); child != nullptr; child = child->Next(0)) {
        child->WriteSelf(stream);
        child->WriteChildren(stream);
    }
}

void TwistListNode::ReadChildren(SCommonStreamIO& stream, const FAnalysisReadContext& context)
{
    SInt32 count = 0;
    stream >> count;
    // Children already here stay, and the ones read are added after them.
    TwistListNode* last = Child(0) != nullptr ? AsRow(Child(0)->LastSibling()) : nullptr;
    for (SInt32 i = 0; i < count; ++i) {
        TwistListNode* child = MakeNewNode(stream, this, context);
        ThrowIfNil_(child);
        // Indent and links are set before the child reads its own children, whose indent is taken
        // from it.
        child->SetIndentLevel(GetIndent() + 1, false);
        if (last == nullptr)
            SetChild(child);
        else
            last->SetNext(child);
        child->SetParent(this);
        TwistListNode* before = last;
        last = child;
        child->ReadChildren(stream, context);
        // If the child is not kept, the next one is linked after its predecessor; an override that
        // returns false must have taken the child out itself.
        if (!KeepReadChild(child, context)) last = before;
    }
}

bool TwistListNode::KeepReadChild(TwistListNode*, const FAnalysisReadContext&) { return true; }

// ---- group database rows and windows ----

void TwistListNode::PutPopulationRecord(SFileStream& gating, SFileStream& boundary,
                                        SFileStream& statistics, SInt32 parentKey)
{
    // Drawn before the children are visited, because they store it as their parent key.
    const SInt32 key = NextDatabaseKey(GetHost());
    PutPopulationRecordSelf(gating, boundary, statistics, parentKey, key);
    for (TwistListNode* child = Child(0); child != nullptr; child = child->Next(0))
        child->PutPopulationRecord(gating, boundary, statistics, key);
}

void TwistListNode::ReopenWindows(bool& reopen)
{
    for (TwistListNode* node = this; node != nullptr; node = node->Next(0)) {
        // A true result from the task manager clears the flag, but the walk goes on and hands the
        // cleared flag to the remaining nodes.
        if (gTaskManager != nullptr && gTaskManager->DoTick(0.0f, 0, false)) reopen = false;
        // The windows of the children come before the node's own.
        if (node->Child(0) != nullptr) node->Child(0)->ReopenWindows(reopen);
        node->ReopenWindowsSelf(reopen);
    }
}

// ---- state through the alias ----

UInt32 TwistListNode::GetAdornment() const { return TAlias()->fAdornment; }
void TwistListNode::SetAdornment(UInt32 adornment) { TAlias()->fAdornment = adornment; }
bool TwistListNode::IsVisible() const { return TAlias()->fVisible != 0; }
bool TwistListNode::IsSelected() const { return TAlias()->fSelected != 0; }

void TwistListNode::SetVisible(bool visible)
{
    TwistListNode* master = TAlias();
    // Marks the tree as modified on a real change only.
    if ((master->fVisible != 0) != visible) NodeModified();
    master->fVisible = visible ? 1 : 0;
    // A shown row needs shown ancestors, so this climbs to the top. Hiding a row leaves its
    // ancestors and children untouched.
    if (visible && Parent(0) != nullptr) Parent(0)->SetVisible(true);
}

void TwistListNode::SetVisibleByType(UInt32 type, bool visible)
{
    TwistWidgetIterator walk(this, true, false);
    // The walk ignores visibility, or hidden rows could not be shown again. Showing a row also
    // shows its ancestors, whatever their type.
    for (TwistListNode* row = nullptr; walk.Next(row);)
        if (row->GetType() == type) row->SetVisible(visible);
}

UInt8 TwistListNode::GetStyle()
{
    const FGroup* group = GetSource();
    return group != nullptr ? FGroup::StyleValueToStyle(group->GetStyle()) : 0;
}

RGBColor TwistListNode::GetColor()
{
    const FGroup* group = GetSource();
    // Without a source group the row is black, and GetStyle gives it the plain style 0.
    return group != nullptr ? group->GetColor() : RGBColor{0, 0, 0};
}

void TwistListNode::GetName(SString& out) const { out.Assign(TAlias()->fName); }

bool TwistListNode::SetName(const SString& name)
{
    // A change of case alone skips the duplicate test and the reordering, neither of which it can
    // affect under a caseless comparison.
    if (name.IsEqualCaseless(fName)) {
        fName.Assign(name);
        return true;
    }
    if (DisallowDuplicateNames() && NameExistsInGeneration(name)) return false;
    NodeModified();
    fName.Assign(name);
    TwistListNode* previous = Prev(0);
    TwistListNode* next = Next(0);
    // The two neighbours are enough: in an ordered chain the new name is in place if it fits
    // between them.
    const bool outOfOrder =
        (previous != nullptr &&
         CompareComponents(previous->fName.Data(), previous->fName.Length(), fName.Data(), fName.Length(), true) > 0) ||
        (next != nullptr &&
         CompareComponents(next->fName.Data(), next->fName.Length(), fName.Data(), fName.Length(), true) < 0);
    TwistListNode* parent = Parent(0);
    if (outOfOrder && parent != nullptr) {
        // Has to leave the chain first, or EnsureUniqueName in InsertChild would meet this node's
        // own name and change it.
        TakeOut();
        parent->InsertChild(this, true);
    }
    return true;
}

bool TwistListNode::Rename()
{
    // A node with a source group is renamed only after confirmation; refusing gives false, while
    // leaving the name question without a new name still gives true.
    if (GetSource() != nullptr &&
        !AnalysisNodeQuestions::Get().ConfirmButtonNames(kConfirmGroupDerivedRename, "Duplicate & Rename", "Cancel"))
        return false;
    SString name(fName);
    unsigned char optionHeld = 0, openAfter = 0;
    if (GateNameService::Get().GetGateName(name, false, optionHeld, openAfter, this)) {
        // Stored directly, so SetName's duplicate test and reordering do not run here.
        fName.Assign(name);
        NodeModified();
    }
    return true;
}

bool TwistListNode::NameExistsInGeneration(const SString& name)
{
    // Looks both ways along the chain from this node and leaves the node itself out, so its
    // present name is no duplicate.
    for (TwistListNode* node = Prev(0); node != nullptr; node = node->Prev(0))
        if (node->IsNameEquivalent(name)) return true;
    for (TwistListNode* node = Next(0); node != nullptr; node = node->Next(0))
        if (node->IsNameEquivalent(name)) return true;
    return false;
}

bool TwistListNode::NameExistsInChildren(const SString& name)
{
    for (TwistListNode* child = Child(0); child != nullptr; child = child->Next(0))
        if (child->IsNameEquivalent(name)) return true;
    return false;
}

UInt32 TwistListNode::GetRow() const { return TAlias()->fRow; }
void TwistListNode::SetRowNumber(UInt32 row) { TAlias()->fRow = row; }
UInt32 TwistListNode::GetIndent() const { return TAlias()->fIndent; }

void TwistListNode::SetSource(FGroup* group, bool)
{
    TwistListNode* master = TAlias();
    // The same group again causes neither a modified mark nor a redraw.
    if (master->fSource == group) return;
    NodeModified();
    master->fSource = group;
    if (IAnalysisHost* host = AnalysisHostOf(master->fWorkspace)) host->RedrawWindow();
}

FGroup* TwistListNode::GetSource() const { return TAlias()->fSource; }
FWorkspace* TwistListNode::GetWorkspace() const { return TAlias()->fWorkspace; }

IAnalysisHost* TwistListNode::GetHost() const { return AnalysisHostOf(GetWorkspace()); }
void TwistListNode::SetWorkspace(FWorkspace* workspace) { TAlias()->fWorkspace = workspace; }
// Set on this node, not on the master, so a copy can carry an annotation of its own.
void TwistListNode::SetAnnotation(const SString& text) { fAnnotation.Assign(text); }
void TwistListNode::GetAnnotation(SString& out) const { out.Assign(fAnnotation); }

void* TwistListNode::operator new(size_t size)
{
    return SlabSizedTake(size);
}

void TwistListNode::operator delete(void* p, size_t size) noexcept
{
    // A block has to go back with the size it was taken with, which is why the sized form of
    // delete is used.
    SlabSizedGive(p, size);
}
