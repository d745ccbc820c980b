/*
 * Ties a group to the root node of its tree, building the node from a live group, a binary stream
 * or an XML element, and deletes the group together with the node that owns it. Access to the
 * group goes through Alias, so a copy, whose own fGroup starts out null, works on its master's
 * group. WriteSelf and ReadSelf mirror each other field by field and must change together. Of the
 * group itself, the XML methods here carry just the ID, so the group must already be in the group
 * manager when the element is read. RenameOrCreate writes to the group only after the person has
 * confirmed.
 */
#include "Source/Analysis/Workspace/Nodes/FGroupNode.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/Resources.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/HighLevelAppObjects/QyntelMessages.h"
#include "Source/Analysis/Workspace/Nodes/IAnalysisHost.h"
#include "Source/Analysis/Workspace/Nodes/TreeIterator.h"

#include <string>

const char* const XMLAttr_GN_GroupID = "groupID";

namespace {

// Streams from this version on carry the group's ID; streams above the
// other carry criteria instead of one short string.
constexpr SInt32 kFirstVersionWithGroupID = 90;
constexpr SInt32 kLastVersionWithoutCriteria = 20;
constexpr SInt16 kPlainStyle = 1;

// A negative version stands for the current format and passes every threshold. With first at 90,
// versions -1 and 90 give true and 89 gives false.
bool IsCurrentOrAtLeast(SInt32 version, SInt32 first) { return version < 0 || version >= first; }

// Without a screen nobody can answer: the dialogs are cancelled.
class HeadlessGroupNodeDialogs : public IGroupNodeDialogs {
public:
    // Null counts as a cancel: RenameOrCreate returns false on it before anything has changed.
    std::unique_ptr<IGroupNamingDialog> OpenGroupNamingDialog(FWorkspace*) override { return nullptr; }
    bool AskLimited(const SString&, SString&, const SStringArray&, const char*, bool) override { return false; }
    void ShowHelpPage(SInt16) override {}
};

bool IsPlainBlack(const RGBColor& color, SInt16 style)
{
    // The limit itself is included: 2999, 2999, 2999 in style 1 is plain black, while a single
    // component of 3000 or another style is not.
    return color.red <= kPlainBlackLimit && color.green <= kPlainBlackLimit && color.blue <= kPlainBlackLimit &&
           style == kPlainStyle;
}

}  // namespace

template <>
IGroupNodeDialogs& ServiceSlot<IGroupNodeDialogs>::Default()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static HeadlessGroupNodeDialogs dialogs;
    return dialogs;
}

// ---- construction -----------------------------------------------------------------------

FGroupNode::FGroupNode(FGroup* group, const SString& name, FWorkspace* workspace)
    : FGroupPopulationNode(name, 0, 0, static_cast<SInt16>(kGroupNode), workspace)
{
    AssertMsg_(group != nullptr, "fGroup");
    fGroup = group;
    group->SetNode(this);
    SetSource(group, false);
}

FGroupNode::FGroupNode(SCommonStreamIO& stream, FWorkspace* workspace)
    : FGroupPopulationNode(stream, static_cast<SInt16>(kGroupNode), workspace, nullptr, FAnalysisReadContext())
{
    try {
        ReadSelf(stream, true);
    } catch (...) {
        // The destructor does not run for a node whose construction failed.
        DiscardDetached(Child(0));
        // The base part is fully built, so its destructor still runs as the exception leaves; it
        // must not find a link to the discarded children.
        SetChild(nullptr);
        ReleaseGroup();
        throw;
    }
}

FGroupNode::FGroupNode(UInt32 type) : FGroupPopulationNode(type) {}

FGroupNode::FGroupNode(FGroupNode* source) : FGroupPopulationNode(source) {}

FGroupNode::~FGroupNode() { ReleaseGroup(); }

void FGroupNode::ReleaseGroup()
{
    FGroup* group = fGroup;
    if (group == nullptr) return;
    // Cleared first, so that a call coming back to this node during the release finds no group and
    // a second ReleaseGroup does nothing.
    fGroup = nullptr;
    if (group->GetNode() == this) group->SetNode(nullptr);
    // Nobody may reach the group once it is gone.
    if (IAnalysisHost* host = GetHost()) {
        if (FGroupMgr* manager = host->GroupManager()) manager->TakeOut(group);
        if (host->CurrentGroup() == group) host->ChangeCurrentGroup(nullptr);
    }
    delete group;
}

STreeNode* FGroupNode::CopyNode() { return new FGroupNode(this); }

// ---- the group ----------------------------------------------------------------------------

FGroupNode* FGroupNode::Alias(SInt32) const
{
    // The cast gives null for a missing alias as well as for one of another type; in both cases
    // the node is its own master.
    auto* master = dynamic_cast<FGroupNode*>(fAlias);
    return master != nullptr ? master : const_cast<FGroupNode*>(this);
}

FGroup* FGroupNode::GetGroup() const { return Alias(0)->fGroup; }

UInt32 FGroupNode::GetGroupID() const
{
    FGroup* group = GetGroup();
    return group != nullptr ? group->GetID() : 0;
}

bool FGroupNode::AcceptAsChild(TwistListNode* node) { return node != nullptr && node->GetType() == kSampleNode; }

// ---- columns ------------------------------------------------------------------------------

void FGroupNode::GetDisplayColumn(const SVColumn& column, SString& out, SInt32 index, bool forExport,
                                  bool* errorShown)
{
    // Without a group the caller's text stays as it was.
    if (index == 2) {
        if (FGroup* group = GetGroup()) out.Assign(group->GetCount());
        return;
    }
    TwistListNode::GetDisplayColumn(column, out, index, forExport, errorShown);
}

bool FGroupNode::UsesColumnType(UInt8, SInt32 column) { return column <= 2; }

// ---- dialogs ------------------------------------------------------------------------------

void FGroupNode::Open()
{
    // Without workspace there is no group definition to edit.
    if (FGroup* group = GetGroup())
        if (IAnalysisHost* host = GetHost()) host->EditGroup(group);
}

// There is no return statement, so this relies on AssertionFailed not coming back. RenameOrCreate
// is the way to rename a group node.
bool FGroupNode::Rename() { AssertionFailed("false", __FILE__, __LINE__); }

bool FGroupNode::RenameOrCreate(bool create)
{
    FGroup* group = GetGroup();
    if (group == nullptr) return false;
    // The dialog never opens for this group, so its colour and style cannot be changed here
    // either.
    if (group->GetID() == kAllSamplesGroupID) {
        Notify(kCannotRenameAllSamplesNotice, "");
        return false;
    }
    const SString oldName(fName);
    SString suggested(Alias(0)->OwnName());
    if (suggested.IsEmpty()) {
        std::string text;
        // If the text cannot be fetched, the suggestion stays empty and the dialog is set up with
        // an empty name.
        if (QyGetIndString(kQyntelGeneralStrings, kNewGroupNameText, text))
            suggested.Assign(text.data(), static_cast<SInt32>(text.size()));
    }
    IGroupNodeDialogs& dialogs = GroupNodeDialogs::Get();
    std::unique_ptr<IGroupNamingDialog> dialog = dialogs.OpenGroupNamingDialog(GetWorkspace());
    if (dialog == nullptr) return false;
    dialog->Setup(create, suggested, group->GetColor(), group->GetStyle());
    FGroupMgr* manager = GetGroupMgr();
    bool warned = false;
    // Each pass reads the name field, sets the hint from it and runs the dialog once, so the hint
    // reflects the text as it stood before that run. Only a cancel or an accepted name ends the
    // loop.
    for (;;) {
        SString name;
        dialog->GetName(name);
        name.Replace('/', '-');
        // The slashes are already replaced, so "B/T" is tested as "B-T", the form SetName would
        // get. Without a manager every name passes here and only SetName can refuse it.
        const bool unique = manager == nullptr || manager->IsNameUnique(name, group);
        dialog->ShowHint(!unique);
        bool named = false;
        switch (dialog->RunOnce()) {
            case kGroupNameHelp: dialogs.ShowHelpPage(kGroupsHelpPage); break;
            case kGroupNameCancel: return false;
            case kGroupNameOkay: {
                // The field as it is when the button was hit.
                dialog->GetName(name);
                name.Replace('/', '-');
                // The default button is disabled while the name is taken.
                if (manager != nullptr && !manager->IsNameUnique(name, group)) break;
                // Keeping the name is no refusal.
                if (name.IsEqual(fName) || SetName(name))
                    named = true;
                else
                    Notify(kGroupNameTakenNotice, "");
                break;
            }
            default: break;
        }
        // This also runs on the pass that accepts the name. It only warns, at most once per
        // dialog, and the colour is still taken.
        if (!warned && IsPlainBlack(dialog->GetColor(), dialog->GetStyle())) {
            Notify(kPlainBlackGroupNotice, "");
            warned = true;
        }
        // A break inside the switch leaves only the switch, so a refused name comes here with
        // named still false and the dialog goes on.
        if (named) break;
    }
    // Reached only after a confirmed name. The group's name is touched only if it changed, while
    // colour and style are taken over in any case.
    if (!fName.IsEqual(oldName)) group->SetName(fName);
    group->SetColor(dialog->GetColor());
    group->SetStyle(dialog->GetStyle());
    return true;
}

// ---- saved forms --------------------------------------------------------------------------

void FGroupNode::WriteSelf(SCommonStreamIO& stream)
{
    FGroupPopulationNode::WriteSelf(stream);
    if (stream.IsLoggingMilestones()) stream.LogMilestone(SString("Group node specifics."), SString());
    FGroup* group = GetGroup();
    // A node whose XML ID matched no group has nothing to write and fails this check.
    AssertMsg_(group != nullptr, "group");
    // ReadSelf expects this order: ID, criteria, red, green, blue, style, children.
    stream << group->GetID();
    group->WriteCriteria(stream);
    const RGBColor color = group->GetColor();
    stream << color.red << color.green << color.blue;
    stream << group->GetStyle();
    WriteChildren(stream);
}

void FGroupNode::ReadSelf(SCommonStreamIO& stream, bool makeNewGroup)
{
    AssertMsg_(makeNewGroup, "makeNewGroup");
    const SInt32 version = stream.GetVersion();
    UInt32 id = 0;
    // Version 90 takes the ID from the stream, while version 89 has none and gets a new one from
    // the manager. Without a manager the ID stays 0.
    if (IsCurrentOrAtLeast(version, kFirstVersionWithGroupID)) {
        stream >> id;
    } else if (FGroupMgr* manager = GetGroupMgr()) {
        id = manager->NewGroupID();
    }
    // Lets go of a group from an earlier read, which the assignment below would otherwise lose.
    ReleaseGroup();
    fGroup = new FGroup(id, GetWorkspace());
    fGroup->SetNode(this);
    // Version 21 holds criteria. Version 20 holds one Pascal string in their place, which is read
    // only to move the stream on to the colour.
    if (IsCurrentOrAtLeast(version, kLastVersionWithoutCriteria + 1)) {
        fGroup->ReadCriteria(stream);
    } else {
        Str255 dropped;
        stream.ReadPString(dropped);
    }
    UInt16 red = 0, green = 0, blue = 0;
    SInt16 style = 0;
    stream >> red >> green >> blue >> style;
    fGroup->SetColor(RGBColor{red, green, blue});
    fGroup->SetStyle(style);

    if (IAnalysisHost* host = GetHost()) {
        host->NoteReadingName(fGroup->GetName());
        host->NoteReadingDetail("its analysis tree");
    }
    // The populations below are this group's.
    FAnalysisReadContext context;
    context.group = fGroup;
    ReadChildren(stream, context);

    // Has to follow ReadChildren, since the rows to be tied exist only from then on.
    TieTreeToGroup();
}

void FGroupNode::TieTreeToGroup()
{
    FGroup* group = GetGroup();
    TreeIterator walk(this, false, true);
    // Next puts the following node into node and returns false at the end; nodes that are not rows
    // are passed over.
    for (STreeNode* node = nullptr; walk.Next(node);)
        if (auto* row = dynamic_cast<TwistListNode*>(node)) row->SetSource(group, false);
}

void FGroupNode::StreamSelfToXML(SXMLElement* element)
{
    // The unsigned ID is stored as a signed number: 4294967295 is written as -1, and the cast in
    // StreamSelfFromXML turns it back.
    element->Add(XMLAttr_GN_GroupID, static_cast<SInt32>(GetGroupID()));
    FGroupPopulationNode::StreamSelfToXML(element);
}

void FGroupNode::StreamSelfFromXML(SXMLElement* element, FAnalysisReadContext& context)
{
    SInt32 id = 0;
    element->Get(XMLAttr_GN_GroupID, id, SInt32(0));
    FGroupMgr* manager = GetGroupMgr();
    // A missing manager and an unknown ID end alike, with a null group.
    FGroup* group = manager != nullptr ? manager->FindByID(static_cast<UInt32>(id)) : nullptr;
    // A group already shown by another node cannot have a second owner.
    if (group != nullptr && group->GetNode() != nullptr && group->GetNode() != this) group = nullptr;
    ReleaseGroup();
    fGroup = group;
    // The populations below are this group's.
    context.group = group;
    if (group != nullptr) {
        group->SetNode(this);
        SetSource(group, false);
    }
    // Comes last because the base reader is handed the context and needs its group already set.
    FGroupPopulationNode::StreamSelfFromXML(element, context);
}
