/*
 * Keeps a workspace's list of sample groups and the counter that numbers new ones, and carries
 * both to and from the binary and XML forms. A group that has a node is owned by that node, so it
 * is deleted through the node, while the list holds plain pointers. Number 0 marks All Samples and
 * 0xFFFFFFFF a group without a number; after groups are read the counter is raised above the
 * numbers in use. Changes to samples are passed on to the groups, and the host window and the
 * groups pane are told where the result shows. Loops that may lose groups on the way run over a
 * copy of the list.
 */
#include "Source/Analysis/Groups/FGroupMgr.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/UPopupMenuService.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SStringFormat.h"
#include "SClass/Strings/SStringTable.h"
#include "SClass/Strings/SXMLDamage.h"
#include "SClass/Strings/SXMLElement.h"
#include "SClass/Utilities/SAnimationCursor.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Analysis/Groups/IGroupsPane.h"
#include "Source/Analysis/Workspace/Nodes/IAnalysisHost.h"
#include "Source/Analysis/Workspace/Nodes/FGroupNode.h"
#include "Source/Analysis/Workspace/Nodes/TwistListRootNode.h"

#include <memory>
#include <string>
#include <vector>

const char* const kAllSamplesGroupName = "All Samples";

const char* const XMLElem_WS_GroupManager = "Groups";
const char* const XMLAttr_GM_NextID = "nextGroupID";
const char* const XMLAttr_GM_SortOrder = "sortOrder";
const char* const XMLElem_GM_GroupNode = "GroupNode";
const char* const XMLElem_GM_Group = "Group";
// StreamToXML indexes this table with the sort order, and kSortOrderNames below lists the same
// names in the same sequence for reading. A new order has to go into both at the same position.
const char* const XMLValue_GM_SO_Types[] = {"ByName", "ByTextStyle", "ByTubeNumber", nullptr};

namespace {

// The ID attribute of a "Group" element and the name attribute of a node.
const char* const XMLElem_GM_GroupIDAttribute = "groupID";
const char* const XMLAttr_GN_NodeName = "nodeName";
// The graph element written for a group that has no node.
const char* const XMLElem_GM_GraphInformation = "GraphInformation";
// The header of a membership report.
const char* const kReportGroupHeading = "Group name";
const char* const kReportIndexHeading = "Sample#";

// Streams above these versions carry the next group ID and the sort order.
constexpr SInt32 kLastVersionWithoutNextID = 88;
constexpr SInt32 kLastVersionWithoutSortOrder = 104;

const char* const XMLValue_GM_ByName = "ByName";
const char* const XMLValue_GM_ByTextStyle = "ByTextStyle";
const char* const XMLValue_GM_ByTubeNumber = "ByTubeNumber";
XMLNameList kSortOrderNames = {&XMLValue_GM_ByName, &XMLValue_GM_ByTextStyle, &XMLValue_GM_ByTubeNumber,
                               &XMLTerminator};

// An order that is not known becomes sorting by name, so a damaged number from a document neither
// reaches fSortOrder through the readers nor indexes past the names when writing.
SInt32 ValidSortOrder(SInt32 order)
{
    return order == kGroupSortByTextStyle || order == kGroupSortBySampleCount ? order : kGroupSortByName;
}

// The bytes are copied unchanged with their explicit length; no conversion of characters takes
// place here.
std::string MacRomanText(const SString& text)
{
    return std::string(text.Data(), static_cast<size_t>(text.Length()));
}

// Deletes a node made by a reader that could not finish, group included.
struct DiscardNode {
    void operator()(FAnalysisNode* node) const { FAnalysisNode::DiscardDetached(node); }
};

}  // namespace

FGroupMgr::FGroupMgr(FWorkspace* workspace, IGroupsPane* pane) : fWorkspace(workspace), fPane(pane) {}

// The list is emptied before the first deletion, so a lookup made while the groups go finds
// nothing instead of a group already deleted. Deleting a node takes its group with it; only a
// group without a node is deleted directly.
FGroupMgr::~FGroupMgr()
{
    fDestroying = true;
    std::vector<FGroup*> groups;
    for (SInt32 i = 0; i < fGroups.GetCount(); ++i) groups.push_back(fGroups[i]);
    fGroups.Clear();
    for (FGroup* group : groups) {
        if (FGroupNode* node = group->GetNode())
            node->Delete();
        else
            delete group;
    }
}

// ---- the list -------------------------------------------------------------------------------

SInt32 FGroupMgr::IndexOf(const FGroup* group) const
{
    for (SInt32 i = 0; i < fGroups.GetCount(); ++i)
        if (fGroups[i] == group) return i;
    return -1;
}

FGroup* FGroupMgr::GetGroup(SInt32 index) const
{
    return index >= 0 && index < fGroups.GetCount() ? fGroups[index] : nullptr;
}

void FGroupMgr::Add(FGroup* group)
{
    // A group is listed at most once. New ones go to the end, and RepairReadGroupIDs relies on
    // that sequence to decide who keeps a shared number.
    if (group == nullptr || IndexOf(group) >= 0) return;
    fGroups.InsertItem(fGroups.GetCount(), group);
}

void FGroupMgr::TakeOut(FGroup* group)
{
    // Only the list entry goes; the group itself stays alive, and deleting it is left to the
    // caller.
    const SInt32 index = IndexOf(group);
    if (index >= 0) fGroups.DeleteItem(index);
}

void FGroupMgr::AddGroup(FGroup* group)
{
    if (group == nullptr) return;
    if (group->GetWorkspace() == nullptr) group->SetWorkspace(fWorkspace);
    // A group without a number, or with one already listed, draws a new one. With 5 listed and the
    // counter at 9, an arriving 5 becomes 9 and the counter 10; an arriving 20 keeps its number
    // and the next line moves the counter to 21.
    if (group->GetID() == 0xFFFFFFFFu || FindByID(group->GetID()) != nullptr) group->SetID(NewGroupID());
    if (group->GetID() >= fNextGroupID) fNextGroupID = group->GetID() + 1;
    Add(group);
}

UInt32 FGroupMgr::NewGroupID() { return fNextGroupID++; }

// Serves XML group elements that carry no number. It must run before the group is added to the
// list, or FindByID would find the group itself and take its number for a duplicate.
void FGroupMgr::GiveFreshID(FGroup* group, SXMLElement* groupNode, UInt32 storedNext)
{
    // ID 0 stays All Samples'; no other listed group may share the ID.
    SString name;
    groupNode->GetAttributeValue(XMLAttr_GN_NodeName, name);
    if (name.IsEqual(SString(kAllSamplesGroupName)) && AllSamplesGroup() == nullptr) {
        group->SetID(kAllSamplesGroupID);
    } else if (group->GetID() == kAllSamplesGroupID || FindByID(group->GetID()) != nullptr) {
        // The search starts at the document's next number, or at 1 so that 0 is not handed out.
        // With a stored 4 and listed numbers 0, 2 and 6, fresh stays 4 until it meets 6 and ends
        // as 7.
        UInt32 fresh = storedNext > 0 ? storedNext : 1;
        for (SInt32 i = 0; i < fGroups.GetCount(); ++i)
            if (fGroups[i]->GetID() != 0xFFFFFFFFu && fGroups[i]->GetID() >= fresh) fresh = fGroups[i]->GetID() + 1;
        group->SetID(fresh);
    }
    // The node of the same element finds its group by this ID.
    SInt32 nodeID = 0;
    // A number the node element already has is left alone.
    if (!groupNode->Get(XMLAttr_GN_GroupID, nodeID)) groupNode->Add(XMLAttr_GN_GroupID, static_cast<SInt32>(group->GetID()));
}

void FGroupMgr::RaiseNextIDAboveListed()
{
    // 0xFFFFFFFF is passed over because adding 1 to it would wrap round to 0, the number of All
    // Samples.
    for (SInt32 i = 0; i < fGroups.GetCount(); ++i) {
        const UInt32 id = fGroups[i]->GetID();
        if (id != 0xFFFFFFFFu && id >= fNextGroupID) fNextGroupID = id + 1;
    }
}

// ---- making groups --------------------------------------------------------------------------

FGroup* FGroupMgr::CreateNewGroup(const SString& name, FWorkspace* workspace)
{
    // The unique_ptr frees the group if making the node throws; it lets go only once the node
    // exists. No row is inserted in the groups pane here, so the callers do that themselves.
    auto group = std::make_unique<FGroup>(NewGroupID(), workspace);
    FGroupNode* node = new FGroupNode(group.get(), name, workspace);
    // The node owns the group from here on.
    FGroup* made = group.release();
    made->SetNode(node);
    Add(made);
    return made;
}

void FGroupMgr::FinishCreateSelf(IGroupsPane* pane, bool makeAllSamples)
{
    if (pane != nullptr) fPane = pane;
    if (!makeAllSamples) return;
    FGroup* group = CreateNewGroup(SString(), fWorkspace);
    AssertMsg_(group != nullptr, "allSamplesGroup");
    if (pane == nullptr) {
        // Nowhere to show it: the group goes again with its node.
        TakeOut(group);
        group->GetNode()->Delete();
        AssertionFailed("inGroupWidget", __FILE__, __LINE__);
    }
    // The group was made with an ordinary number and an empty name. Both are replaced before the
    // row goes in, because CompareNodes and AllSamplesGroup recognise this group by its number
    // alone.
    group->SetID(kAllSamplesGroupID);
    group->SetName(SString(kAllSamplesGroupName));
    group->SetStyle(kAllSamplesGroupStyle);
    group->SetColor(RGBColor{0, 0, 0});
    pane->InsertGroupRow(group->GetNode(), false);
}

void FGroupMgr::DuplicateCurrentGroup()
{
    IAnalysisHost* host = AnalysisHostOf(fWorkspace);
    FGroup* current = host != nullptr ? host->CurrentGroup() : nullptr;
    if (current == nullptr) return;
    SString name;
    current->GetName(name);
    name.Append(" copy");
    FGroup* group = CreateNewGroup(name, fWorkspace);
    group->DuplicateFrom(current);
    if (fPane != nullptr) fPane->InsertGroupRow(group->GetNode(), true);
}

// ---- memberships ----------------------------------------------------------------------------

void FGroupMgr::NewSampleInWorkspace(FSample* sample)
{
    // Groups are asked in case-sensitive order of their names, not in list order. Each is looked
    // up again by name just before its turn, so one that has gone in the meantime is passed over.
    SStringArray names;
    GetGroupList(names, false);
    names.SetCaseSensitive(true);
    names.Sort(true);
    bool taken = false;
    for (SInt32 i = 0; i < names.GetCount(); ++i) {
        FGroup* group = FindByName(*names[i]);
        if (group != nullptr && group->AddSampleByCriteria(sample)) taken = true;
    }
    // The layouts are told once after the last group, and only if at least one group took the
    // sample.
    if (taken && fWorkspace != nullptr) AnalysisHostOf(fWorkspace)->GroupsChangedForLayouts();
}

void FGroupMgr::SampleAttributesModified(FSample* sample)
{
    // Groups that now match take the sample first; only then do those that no longer match give it
    // up.
    NewSampleInWorkspace(sample);
    IAnalysisHost* host = AnalysisHostOf(fWorkspace);
    FGroup* current = host != nullptr ? host->CurrentGroup() : nullptr;
    bool currentLostIt = false;
    std::vector<FGroup*> groups;
    // Taking a sample out may change the list, so the loop runs over a copy, and IndexOf skips a
    // group that is no longer listed before its pointer is used.
    for (SInt32 i = 0; i < fGroups.GetCount(); ++i) groups.push_back(fGroups[i]);
    for (FGroup* group : groups)
        if (IndexOf(group) >= 0 && group->RemoveSampleIfNonMatching(sample) && group == current)
            currentLostIt = true;
    // The flag can be set only when there is a current group, which came from the host, so host is
    // not null here.
    if (currentLostIt) {
        // The window shows the current group's new membership.
        host->ChangeCurrentGroup(current);
        host->RedrawWindow();
    }
}

void FGroupMgr::AddSampleToGroup(SampleIDT id, UInt32 groupID)
{
    FGroup* group = FindByID(groupID);
    if (group == nullptr) return;
    // The membership is recorded by the sample's number even when no such sample can be found yet.
    // The analyses follow only when the document is not being read and the host knows the sample.
    group->Add(id);
    IAnalysisHost* host = AnalysisHostOf(fWorkspace);
    if (host == nullptr || host->IsBeingRead()) return;
    if (FSample* sample = host->SampleByID(id)) group->AddAnalysesToSample(sample);
}

void FGroupMgr::RemoveSampleFromAllGroups(SampleIDT id, UInt32& flags)
{
    std::vector<FGroup*> groups;
    for (SInt32 i = 0; i < fGroups.GetCount(); ++i) groups.push_back(fGroups[i]);
    for (FGroup* group : groups) {
        // TakeOut gets flags by reference and can set the cancel bit, which spares the remaining
        // groups. Those handled before it are not put back, and a bit already set on entry means
        // that nothing is done.
        if (flags & kGroupDeleteCancelled) break;
        if (IndexOf(group) >= 0) group->TakeOut(id, flags);
    }
}

void FGroupMgr::ReAddAllGroupAnalyses(FSample* sample, FGroup* skip)
{
    if (sample == nullptr) return;
    const SampleIDT id = sample->GetSampleID();
    for (SInt32 i = 0; i < fGroups.GetCount(); ++i) {
        FGroup* group = fGroups[i];
        // The membership test uses the number, so groups without the sample stay untouched. A null
        // skip matches no listed group and leaves none out.
        if (group != skip && group->ContainsSample(id)) group->AddAnalysesToSample(sample);
    }
}

void FGroupMgr::GroupMembershipChanged(FGroup* changed, FSample* sample)
{
    // The changed group is not told of its own change. The window is redrawn once, after the other
    // groups have had their say.
    for (SInt32 i = 0; i < fGroups.GetCount(); ++i)
        if (fGroups[i] != changed) fGroups[i]->GroupMembershipChanged(changed, sample);
    if (IAnalysisHost* host = AnalysisHostOf(fWorkspace)) host->RedrawWindow();
}

void FGroupMgr::SamplesSorted()
{
    for (SInt32 i = 0; i < fGroups.GetCount(); ++i) fGroups[i]->InvalidateList();
}

// ---- finding --------------------------------------------------------------------------------

FGroup* FGroupMgr::FindByID(UInt32 id) const
{
    // The first match in list order wins, which matters while groups are being read: two may share
    // a number until RepairReadGroupIDs has run.
    for (SInt32 i = 0; i < fGroups.GetCount(); ++i)
        if (fGroups[i]->GetID() == id) return fGroups[i];
    return nullptr;
}

FGroup* FGroupMgr::FindByName(const SString& name) const
{
    // A blank name finds nothing, even if a group with a blank name is listed.
    if (name.IsBlank()) return nullptr;
    SString own;
    for (SInt32 i = 0; i < fGroups.GetCount(); ++i) {
        fGroups[i]->GetName(own);
        if (own.IsEqual(name)) return fGroups[i];
    }
    return nullptr;
}

FGroup* FGroupMgr::AllSamplesGroup() const { return FindByID(kAllSamplesGroupID); }

bool FGroupMgr::IsNameUnique(const SString& name, FGroup* group) const
{
    // The given group is left out of the comparison, so a group may keep its own name; with null,
    // every listed group is compared.
    SString own;
    for (SInt32 i = 0; i < fGroups.GetCount(); ++i) {
        if (fGroups[i] == group) continue;
        fGroups[i]->GetName(own);
        if (own.IsEqual(name)) return false;
    }
    return true;
}

void FGroupMgr::GetGroupList(SStringArray& out, bool skipAllSamples) const
{
    out.Clear();
    SString name;
    for (SInt32 i = 0; i < fGroups.GetCount(); ++i) {
        if (skipAllSamples && fGroups[i]->GetID() == kAllSamplesGroupID) continue;
        fGroups[i]->GetName(name);
        out[SStringArray::NextNewElement]->Assign(name);
    }
}

void FGroupMgr::FillPopup(SPopupMenu* menu, const SString* first, FGroup** excluded, const SInt32* count)
{
    IPopupMenuService& menus = PopupMenuService::Get();
    menus.RemoveAllItems(menu);
    SStringArray names;
    if (first != nullptr) names[SStringArray::NextNewElement]->Assign(*first);
    // The exclusions count only when both the array and a positive count are given; otherwise
    // every group is offered.
    const SInt32 nExcluded = excluded != nullptr && count != nullptr && *count > 0 ? *count : 0;
    SString name;
    for (SInt32 i = 0; i < fGroups.GetCount(); ++i) {
        bool left = false;
        for (SInt32 k = 0; k < nExcluded && !left; ++k) left = excluded[k] == fGroups[i];
        if (left) continue;
        fGroups[i]->GetName(name);
        names[SStringArray::NextNewElement]->Assign(name);
    }
    names.SetCaseSensitive(false);
    names.SortComponents(true);
    for (SInt32 i = 0; i < names.GetCount(); ++i) menus.AppendItem(menu, MacRomanText(*names[i]));
}

void FGroupMgr::ReportSampleMembership(SStringTable& out, FSample* sample)
{
    out.Clear();
    out.ExpandTo(1, 2);
    (*out[0])[0]->Assign(kReportGroupHeading);
    (*out[0])[1]->Assign(kReportIndexHeading);
    SInt32 allSamplesRow = -1;
    SString name;
    for (SInt32 i = 0; i < fGroups.GetCount(); ++i) {
        FGroup* group = fGroups[i];
        const SInt32 index = group->GetIndexOf(sample);
        // An index of 0 or less means that the group does not hold the sample, so it gets no row.
        if (index <= 0) continue;
        const SInt32 row = out.GetNRows();
        group->GetName(name);
        (*out[row])[0]->Assign(name);
        (*out[row])[1]->Assign(index);
        // The row is only remembered here and moved after the loop, so the rows still to come can
        // be appended by row count. If All Samples lands in row 3, it moves to row 1, just below
        // the headings.
        if (group->GetID() == kAllSamplesGroupID) allSamplesRow = row;
    }
    // All Samples stands first among the groups.
    if (allSamplesRow > 1) out.MoveRow(allSamplesRow, 1);
}

// ---- order in the groups pane ---------------------------------------------------------------

void FGroupMgr::SetSortOrder(SInt32 order)
{
    // CompareNodes reads the order back through the manager, so it has to be stored before the
    // rows are inserted again.
    fSortOrder = order;
    Sort();
}

void FGroupMgr::Sort()
{
    if (fPane == nullptr) return;
    FAnalysisNode* root = fPane->GroupRows();
    // The nodes are collected before the first is taken out, since taking one out during the walk
    // would break the chain that Next() follows.
    std::vector<FGroupNode*> nodes;
    for (FAnalysisNode* node = root->Child(); node != nullptr; node = node->Next()) {
        auto* groupNode = dynamic_cast<FGroupNode*>(node);
        AssertMsg_(groupNode != nullptr, "groupNodes[ct]");
        nodes.push_back(groupNode);
    }
    if (nodes.empty()) return;
    // Every row comes out before the first goes back, so no row is inserted among others that
    // still stand in the old order.
    for (FGroupNode* node : nodes) node->TakeOut();
    for (FGroupNode* node : nodes) fPane->InsertGroupRow(node, true);
}

SInt32 FGroupMgr::CompareNodes(TwistListNode* a, TwistListNode* b)
{
    auto* nodeA = dynamic_cast<FGroupNode*>(a);
    auto* nodeB = dynamic_cast<FGroupNode*>(b);
    FGroup* g1 = nodeA != nullptr ? nodeA->GetGroup() : nullptr;
    FGroup* g2 = nodeB != nullptr ? nodeB->GetGroup() : nullptr;
    AssertMsg_(g1 != nullptr && g2 != nullptr, "g1 and g2");
    // A negative result puts a first. All Samples is settled before the sort order is even looked
    // up, so it leads under each of them.
    if (g1->GetID() == kAllSamplesGroupID) return -1;
    if (g2->GetID() == kAllSamplesGroupID) return 1;
    IAnalysisHost* host = g1->GetHost();
    const FGroupMgr* manager = host != nullptr ? host->GroupManager() : nullptr;
    const SInt32 order = manager != nullptr ? manager->GetSortOrder() : kGroupSortByName;
    // The greater style comes first, then the greater red, green and blue in turn. With equal
    // styles, a red of 65535 goes before a red of 0 whatever the other two are. Rows equal in all
    // of these fall through to the names.
    if (order == kGroupSortByTextStyle) {
        if (g1->GetStyle() != g2->GetStyle()) return g1->GetStyle() > g2->GetStyle() ? -1 : 1;
        const RGBColor c1 = g1->GetColor();
        const RGBColor c2 = g2->GetColor();
        if (c1.red != c2.red) return c1.red > c2.red ? -1 : 1;
        if (c1.green != c2.green) return c1.green > c2.green ? -1 : 1;
        if (c1.blue != c2.blue) return c1.blue > c2.blue ? -1 : 1;
    } else if (order == kGroupSortBySampleCount) {
        // Larger groups come first, 12 samples before 5; equal counts are ordered by name.
        if (g1->GetCount() != g2->GetCount()) return g1->GetCount() > g2->GetCount() ? -1 : 1;
    }
    SString nameA, nameB;
    a->GetName(nameA);
    b->GetName(nameB);
    return CompareComponents(nameA.Data(), nameA.Length(), nameB.Data(), nameB.Length(), false);
}

// ---- binary form ----------------------------------------------------------------------------

void FGroupMgr::Write(SCommonStreamIO& stream, bool asTemplate)
{
    if (stream.IsLoggingMilestones()) stream.LogMilestone(SString("Group manager."), SString());
    const SInt32 count = fGroups.GetCount();
    // Read takes these fields in the same sequence, so a change here needs its counterpart there,
    // guarded by the stream version. Each group then follows as its node, its member count, its
    // members and its own data.
    stream << static_cast<UInt32>(count) << fNextGroupID << static_cast<UInt32>(fSortOrder);
    // An empty manager ends after the header, before the demand for an All Samples group that it
    // could not meet.
    if (count == 0) return;
    FGroup* all = AllSamplesGroup();
    AssertMsg_(all != nullptr && all->GetNode() != nullptr, "allSamplesGroup");
    // All Samples goes first wherever it stands in the list. RepairReadGroupIDs leans on this when
    // that group's number is damaged.
    all->GetNode()->WriteSelf(stream);
    // A member count of 0 keeps the layout the same as for the other groups; the members of All
    // Samples are not stored.
    stream << UInt32(0);
    all->WriteSelf(stream);
    for (SInt32 i = 0; i < count; ++i) {
        FGroup* group = fGroups[i];
        if (group->GetID() == kAllSamplesGroupID) continue;
        AssertMsg_(group->GetNode() != nullptr, "group->GetNode()");
        group->GetNode()->WriteSelf(stream);
        // A template stores its groups without samples, yet the count is still written because the
        // reader expects it.
        const SInt32 members = asTemplate ? 0 : group->GetCount();
        stream << static_cast<UInt32>(members);
        for (SInt32 k = 0; k < members; ++k) group->GetMember(k).PutSelf(&stream);
        group->WriteSelf(stream);
    }
}

UInt32 FGroupMgr::Read(SCommonStreamIO& stream, IGroupsPane* pane)
{
    if (pane != nullptr) fPane = pane;
    const SInt32 version = stream.GetVersion();
    UInt32 count = 0;
    stream >> count;
    // Streams too old to hold the counter keep the manager's present value, which the groups read
    // below can still raise.
    UInt32 next = fNextGroupID;
    if (version > kLastVersionWithoutNextID) stream >> next;
    SInt32 order = kGroupSortByName;
    if (version > kLastVersionWithoutSortOrder) stream >> order;
    fSortOrder = ValidSortOrder(order);
    IAnalysisHost* host = AnalysisHostOf(fWorkspace);
    std::vector<FGroup*> read;
    for (UInt32 i = 0; i < count; ++i) {
        if (host != nullptr) host->NoteReadingPlace("group", static_cast<SInt32>(i + 1));
        // Until release() below, the unique_ptr holds the node. If the members or the group's own
        // data cannot be read, node and group are discarded together, before the group has entered
        // the list.
        std::unique_ptr<FGroupNode, DiscardNode> node(new FGroupNode(stream, fWorkspace));
        FGroup* group = node->GetGroup();
        if (host != nullptr) host->NoteReadingDetail("its members");
        if (group->GetID() != 0xFFFFFFFFu && group->GetID() + 1 > next) next = group->GetID() + 1;
        UInt32 members = 0;
        stream >> members;
        for (UInt32 k = 0; k < members; ++k) {
            SampleIDT id;
            id.GetSelf(&stream);
            group->Add(id);
        }
        group->ReadSelf(stream);
        Add(group);
        read.push_back(group);
        FGroupNode* kept = node.release();
        if (fPane != nullptr) fPane->InsertGroupRow(kept, true);
    }
    RepairReadGroupIDs(read);
    // The repair may have given out numbers beyond the counter. With 0, 5 and 5 read, next is 6,
    // the second 5 becomes 6, and this pass lifts next to 7.
    for (FGroup* group : read)
        if (group->GetID() != 0xFFFFFFFFu && group->GetID() + 1 > next) next = group->GetID() + 1;
    if (fPane != nullptr) fPane->RedrawGroupRows();
    // The counter is stored only now, so a read that throws leaves the old one in place.
    fNextGroupID = next;
    return next;
}

void FGroupMgr::RepairReadGroupIDs(const std::vector<FGroup*>& read)
{
    auto tell = [](FGroup* group, const char* what) {
        SString text("Group \"");
        text.Append(group->GetName());
        text.Append("\" ");
        text.Append(what);
        StXMLDroppedParts::Record(text, SString());
    };
    // Later code demands an All Samples group, so one is appointed if none was read. The first
    // group bearing that name is taken, or else the first one read, which is where Write puts All
    // Samples.
    if (!read.empty() && AllSamplesGroup() == nullptr) {
        FGroup* all = read.front();
        for (FGroup* group : read)
            if (group->GetName().IsEqual(SString(kAllSamplesGroupName))) {
                all = group;
                break;
            }
        all->SetID(kAllSamplesGroupID);
        tell(all, "had a damaged number and is All Samples again");
    }
    // This comes after All Samples has been settled, so its number takes part in the comparison.
    // The search covers the whole list, and a group that was listed before this read also keeps
    // its number against a newcomer.
    for (FGroup* group : read) {
        FGroup* holder = nullptr;
        for (SInt32 i = 0; i < fGroups.GetCount() && holder == nullptr; ++i)
            if (fGroups[i] != group && fGroups[i]->GetID() == group->GetID()) holder = fGroups[i];
        // The group listed first keeps the number.
        if (holder == nullptr || IndexOf(holder) > IndexOf(group)) continue;
        // The new number is one above the highest listed and at least 1. With 0, 3, 3 and 7
        // listed, the second 3 becomes 8. The counter is not used here; Read raises it afterwards.
        UInt32 fresh = 1;
        for (SInt32 i = 0; i < fGroups.GetCount(); ++i)
            if (fGroups[i]->GetID() != 0xFFFFFFFFu && fGroups[i]->GetID() >= fresh) fresh = fGroups[i]->GetID() + 1;
        group->SetID(fresh);
        tell(group, "had the number of another group and was given a new one");
    }
}

// ---- XML form -------------------------------------------------------------------------------

SXMLElement* FGroupMgr::StreamToXML()
{
    SAnimationCursor cursor(0, 0, 0, kWritingGroupsTitle);
    auto element = std::make_unique<SXMLElement>(SString(XMLElem_WS_GroupManager), fGroups.GetCount());
    // The attribute is signed, so a counter above 2147483647 is written as a negative number;
    // StreamFromXML casts it back to the same value.
    element->Add(XMLAttr_GM_NextID, static_cast<SInt32>(fNextGroupID));
    element->AddAttribute(XMLAttr_GM_SortOrder, SString(XMLValue_GM_SO_Types[ValidSortOrder(fSortOrder)]));
    for (SInt32 i = 0; i < fGroups.GetCount(); ++i) {
        FGroup* group = fGroups[i];
        // The unique_ptr frees a half-built element if writing the group or its node throws;
        // release() hands the finished one to its parent.
        auto child = std::make_unique<SXMLElement>(SString(XMLElem_GM_GroupNode), 2);
        child->AddElement(group->StreamToXML());
        if (FGroupNode* node = group->GetNode())
            node->StreamToXML(child.get());
        else
            child->AddElement(new SXMLElement(SString(XMLElem_GM_GraphInformation), 0));
        element->AddElement(child.release());
    }
    return element.release();
}

bool FGroupMgr::StreamFromXML(SXMLElement* groups)
{
    if (groups == nullptr) return false;
    SAnimationCursor cursor(0, 0, 0, kReadingGroupsTitle);
    // The document brings its own All Samples group.
    FGroup* all = AllSamplesGroup();
    AssertMsg_(all != nullptr, "allSamplesGroup");
    // The group leaves the list before it is deleted, so no dangling pointer stays behind. It also
    // has to be gone before the loop, because GiveFreshID gives the number 0 by name only while no
    // All Samples group is listed.
    TakeOut(all);
    if (FGroupNode* node = all->GetNode())
        node->Delete();
    else
        delete all;

    FGroup::ResetDefaultGroupIDs();
    SInt32 next = 0;
    // A missing attribute gives 0, which RaiseNextIDAboveListed makes good at the end.
    groups->Get(XMLAttr_GM_NextID, next, SInt32(0));
    fSortOrder = ValidSortOrder(groups->MatchAttributeValueFromList(XMLAttr_GM_SortOrder, kSortOrderNames, 0));
    SXMLElement* groupNode = nullptr;
    while (groups->GetNextUnreadElement(XMLElem_GM_GroupNode, groupNode) != nullptr) {
        SXMLElement* groupElement = nullptr;
        // A node element without a group element is skipped and adds nothing to the list.
        if (groupNode->GetNextUnreadElement(XMLElem_GM_Group, groupElement) == nullptr) continue;
        SInt32 storedID = 0;
        groupElement->ConvertAttributes();
        groupNode->ConvertAttributes();
        const bool hasID = groupElement->Get(XMLElem_GM_GroupIDAttribute, storedID);
        auto group = std::make_unique<FGroup>(fWorkspace);
        group->StreamFromXML(groupElement);
        // The group has read its own element by now, so a number is given only where the document
        // had none, and it is chosen against the groups already listed.
        if (!hasID) GiveFreshID(group.get(), groupNode, static_cast<UInt32>(next));
        // Add is used instead of AddGroup, so stored numbers stay as they are and the counter is
        // put right once, after the loop.
        Add(group.release());
    }
    // The groups pane reads the same element for the group nodes.
    groups->SetAllUnRead(1, false, false);
    fNextGroupID = static_cast<UInt32>(next);
    // The stored counter may be missing or too low. From 0, with groups 0, 3 and 5 listed, it
    // climbs to 1, 4 and then 6.
    RaiseNextIDAboveListed();
    return true;
}
