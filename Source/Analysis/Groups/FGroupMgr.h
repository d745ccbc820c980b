#pragma once
// The groups of a workspace, in creation (or stream) order: the built-in
// group "All Samples" (ID 0) and the groups made by the person. The manager
// hands out group IDs, creates, duplicates and finds groups, keeps the
// memberships current when samples are added, edited, re-sorted or removed,
// orders the group nodes of the groups pane, reports a sample's groups,
// fills menus with group names, and reads and writes all groups in the
// binary workspace stream and as XML.
//
// The list does not own its groups: each group belongs to its group node.
#include "SClass/ListsAndIterators/TSArray.h"
#include "Source/Data/Parameters/SampleIDT.h"

#include <vector>

class FGroup;
class FSample;
class FWorkspace;
class IGroupsPane;
class SCommonStreamIO;
class SPopupMenu;
class SString;
class SStringArray;
class SStringTable;
class SXMLElement;
class TwistListNode;

// Bits of the delete-control flags of a removal from all groups: the
// person was asked (1), the person declined (2: stops the removal).
constexpr UInt32 kGroupDeleteAsked = 1;
constexpr UInt32 kGroupDeleteCancelled = 2;

// How the groups pane orders its group nodes.
enum : SInt32 {
    kGroupSortByName = 0,
    kGroupSortByTextStyle = 1,
    kGroupSortBySampleCount = 2,
};

// The name and the style value of the built-in group.
extern const char* const kAllSamplesGroupName;   // "All Samples"
constexpr SInt16 kAllSamplesGroupStyle = 2;
constexpr UInt32 kAllSamplesGroupID = 0;

// XML names of the group list.
extern const char* const XMLElem_WS_GroupManager;   // "Groups"
extern const char* const XMLAttr_GM_NextID;         // "nextGroupID"
extern const char* const XMLAttr_GM_SortOrder;      // "sortOrder"
extern const char* const XMLElem_GM_GroupNode;      // "GroupNode"
extern const char* const XMLElem_GM_Group;          // "Group"
// "ByName", "ByTextStyle", "ByTubeNumber", then a null terminator.
extern const char* const XMLValue_GM_SO_Types[];

// Progress titles of the XML forms.
constexpr SInt16 kWritingGroupsTitle = 96;   // "XML: Writing Groups"
constexpr SInt16 kReadingGroupsTitle = 98;   // "XML: Reading Groups"

class FGroupMgr {
public:
    // An empty list; next group ID 0, sort order by name. The pane may be
    // given later (FinishCreateSelf, Read).
    explicit FGroupMgr(FWorkspace* workspace, IGroupsPane* pane = nullptr);
    // Deletes the groups still listed with their nodes.
    virtual ~FGroupMgr();
    FGroupMgr(const FGroupMgr&) = delete;
    FGroupMgr& operator=(const FGroupMgr&) = delete;

    // ---- the saved forms ----
    // Reads the groups of a "Groups" element (the pane builds their nodes
    // from the same element afterwards); false for a null element.
    virtual bool StreamFromXML(SXMLElement* groups);
    // A new "Groups" element (the caller owns it).
    virtual SXMLElement* StreamToXML();
    // All groups; a template keeps no sample lists.
    virtual void Write(SCommonStreamIO& stream, bool asTemplate);
    // Reads the binary form, puts the nodes into pane (sorted) and returns
    // the next group ID.
    virtual UInt32 Read(SCommonStreamIO& stream, IGroupsPane* pane);

    // ---- making groups ----
    // A new group with the next ID and a group node of that name, appended
    // to the list; the node is not put into the pane.
    virtual FGroup* CreateNewGroup(const SString& name, FWorkspace* workspace);
    // Copies the workspace's current group into a new group "<name> copy".
    virtual void DuplicateCurrentGroup();
    // With makeAllSamples, creates "All Samples" and makes its node the
    // first row of pane.
    virtual void FinishCreateSelf(IGroupsPane* pane, bool makeAllSamples);
    // Appends the group / removes it from the list (the group stays).
    virtual void Add(FGroup* group);
    virtual void TakeOut(FGroup* group);
    // The next ID, then counts on.
    virtual UInt32 NewGroupID();
    // Appends a group made elsewhere; one without an ID (or with an ID
    // already listed) gets the next ID. The manager deletes it when it has
    // no node at the end.
    void AddGroup(FGroup* group);

    // ---- memberships ----
    virtual void SampleAttributesModified(FSample* sample);
    // Adds the identity to the group of that ID (none: nothing); unless the
    // workspace is being read, the group's analyses go into the sample.
    virtual void AddSampleToGroup(SampleIDT id, UInt32 groupID);
    // Takes the sample out of every group in order, stopping as soon as
    // flags holds kGroupDeleteCancelled.
    virtual void RemoveSampleFromAllGroups(SampleIDT id, UInt32& flags);
    // Applies again the analyses of every group but skip that holds the
    // sample.
    virtual void ReAddAllGroupAnalyses(FSample* sample, FGroup* skip);
    // Offers a new sample to every group by its criteria, groups in
    // ascending name order.
    virtual void NewSampleInWorkspace(FSample* sample);
    // Tells every other group; refreshes the workspace.
    virtual void GroupMembershipChanged(FGroup* changed, FSample* sample);
    // Every group forgets its cached sample list.
    virtual void SamplesSorted();

    // ---- finding ----
    virtual FGroup* FindByID(UInt32 id) const;
    // Null for a blank name; else the first group of exactly that name.
    virtual FGroup* FindByName(const SString& name) const;
    virtual FGroup* AllSamplesGroup() const;
    // No group but group itself has the name.
    virtual bool IsNameUnique(const SString& name, FGroup* group) const;
    // The names in list order (without "All Samples" when asked).
    virtual void GetGroupList(SStringArray& out, bool skipAllSamples) const;
    // Fills the menu with the group names in natural order (first, when
    // given, sorted among them), leaving out the first count excluded
    // groups.
    virtual void FillPopup(SPopupMenu* menu, const SString* first, FGroup** excluded, const SInt32* count);
    // A table of the groups holding the sample: header row, "All Samples"
    // with the workspace columns, then the other groups.
    virtual void ReportSampleMembership(SStringTable& out, FSample* sample);

    // ---- order in the groups pane ----
    // Stores the order (0, 1 or 2) and sorts the pane.
    virtual void SetSortOrder(SInt32 order);
    virtual SInt32 GetSortOrder() const { return fSortOrder; }
    // Re-inserts every top-level group node of the pane in order.
    virtual void Sort();
    // Negative when a's group comes before b's: "All Samples" first, then
    // by the workspace's sort order, then by name (caseless, natural).
    static SInt32 CompareNodes(TwistListNode* a, TwistListNode* b);

    // ---- the list ----
    SInt32 GetCount() const { return fGroups.GetCount(); }
    SInt32 GetGroupCount() const { return fGroups.GetCount(); }
    // 0-based, in list order; null outside the list.
    FGroup* GetGroup(SInt32 index) const;
    UInt32 GetNextGroupID() const { return fNextGroupID; }
    FWorkspace* GetWorkspace() const { return fWorkspace; }
    IGroupsPane* GetGroupWidget() const { return fPane; }

private:
    SInt32 IndexOf(const FGroup* group) const;
    // Raises the next ID above every listed ID.
    void RaiseNextIDAboveListed();
    // A group read without an ID: "All Samples" takes 0, any other group an
    // ID no listed group has; the group node's element is given the ID.
    void GiveFreshID(FGroup* group, SXMLElement* groupNode, UInt32 storedNext);
    // After a binary read of the groups read: number 0 (All Samples, which
    // every save needs) when no group has it goes to the group named so,
    // else to the first read; a number another group has already is
    // replaced by a fresh one. Each change is recorded (StXMLDroppedParts).
    void RepairReadGroupIDs(const std::vector<FGroup*>& read);

    TSArray<FGroup*> fGroups;
    UInt32 fNextGroupID = 0;
    FWorkspace* fWorkspace;
    SInt32 fSortOrder = kGroupSortByName;
    IGroupsPane* fPane;
    bool fDestroying = false;
};
