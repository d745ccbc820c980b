#pragma once
// The root of a group's analysis tree, shown in the groups pane. It owns its
// group (deleting the node deletes the group), carries the group's identity,
// criteria, colour and style in the saved forms, and offers the group's
// naming dialog. A copy owns no group: it reaches the group of the node it
// was copied from.
#include "Platform/Framework/UServices.h"
#include "SClass/Strings/SString.h"
#include "Source/Analysis/Workspace/Nodes/FGroupPopulationNode.h"

#include <memory>

class FGroup;
class SCommonStreamIO;
class SStringArray;
class SXMLElement;

// The group's ID attribute of a group node element.
extern const char* const XMLAttr_GN_GroupID;   // "groupID"

// The group naming dialog (136) and its messages.
constexpr SInt16 kGroupNamingDialog = 136;
constexpr MessageT kGroupNameOkay = 'Okay';
constexpr MessageT kGroupNameCancel = 'Cncl';
constexpr MessageT kGroupNameHelp = 'Help';
constexpr SInt16 kGroupsHelpPage = 10;
// Notices of the naming dialog.
constexpr SInt16 kCannotRenameAllSamplesNotice = 5;
constexpr SInt16 kGroupNameTakenNotice = 63;
constexpr SInt16 kPlainBlackGroupNotice = 13;
// General text 7: the name proposed for a new group.
constexpr SInt16 kNewGroupNameText = 7;
// Colour components at most this count as black for notice 13.
constexpr UInt16 kPlainBlackLimit = 2999;

// One open group naming dialog: the name field, the colour swatch, the
// style pop-up, the hint and the default button ('Okay' when renaming,
// 'Cre8' when creating).
class IGroupNamingDialog {
public:
    virtual ~IGroupNamingDialog() = default;
    // Fills the controls; the name is selected and becomes the target.
    virtual void Setup(bool creating, const SString& name, const RGBColor& color, SInt16 style) = 0;
    virtual void GetName(SString& out) = 0;
    virtual RGBColor GetColor() = 0;
    virtual SInt16 GetStyle() = 0;
    // Shows or hides the name-taken hint; the default button is enabled
    // exactly when the hint is hidden.
    virtual void ShowHint(bool shown) = 0;
    // Runs the dialog once: the message of the control hit ('Okay', 'Cncl',
    // 'Help'), else 0.
    virtual MessageT RunOnce() = 0;
};

// Dialogs of the group tree. The headless default cancels both.
class IGroupNodeDialogs {
public:
    virtual ~IGroupNodeDialogs() = default;
    // Opens dialog 136 for the workspace; null when it cannot be opened.
    virtual std::unique_ptr<IGroupNamingDialog> OpenGroupNamingDialog(FWorkspace* workspace) = 0;
    // Asks for a text starting as answer: while the text equals one of taken
    // (caseless) the message shows and OK is disabled; an empty text only
    // when allowEmpty. False on cancel.
    virtual bool AskLimited(const SString& prompt, SString& answer, const SStringArray& taken,
                            const char* message, bool allowEmpty) = 0;
    // Opens a help page.
    virtual void ShowHelpPage(SInt16 page) = 0;
};
using GroupNodeDialogs = ServiceSlot<IGroupNodeDialogs>;

class FGroupNode : public FGroupPopulationNode {
public:
    // The root node of group (type 8, indent 0, mask bit 0); the group's
    // node becomes this one and the node's source the group. A null group
    // is a failed check.
    FGroupNode(FGroup* group, const SString& name, FWorkspace* workspace);
    // Reads the group population part as type 8, then ReadSelf(stream, true)
    // makes the group.
    FGroupNode(SCommonStreamIO& stream, FWorkspace* workspace);
    // An empty node for the XML reader; the group comes with the element.
    explicit FGroupNode(UInt32 type);
    // A copy: no group of its own.
    explicit FGroupNode(FGroupNode* source);
    // Takes its own group out of the workspace's group manager and deletes
    // it.
    ~FGroupNode() override;

    STreeNode* CopyNode() override;

    // ---- the group ----
    using FGroupPopulationNode::Alias;
    // The node copied from, or this node.
    FGroupNode* Alias(SInt32) const override;
    // The alias's group.
    FGroup* GetGroup() const;
    // The ID of the alias's group (0 without a group).
    UInt32 GetGroupID() const;
    // A group tree has no sample.
    FSample* ParentSample() override { return nullptr; }
    // Sample nodes only.
    bool AcceptAsChild(TwistListNode* node) override;
    // The group becomes the source of this node and of its whole tree, so
    // that the tree shows in the group's style and colour.
    void TieTreeToGroup();

    // ---- columns: column 2 is the number of samples ----
    void GetDisplayColumn(const SVColumn& column, SString& out, SInt32 index = 0,
                          bool forExport = false, bool* errorShown = nullptr) override;
    bool UsesColumnType(UInt8 kind, SInt32 column = 0) override;

    // ---- dialogs ----
    // The group's definition dialog on this node's group.
    void Open() override;
    // Not used for group nodes: a failed check.
    bool Rename() override;
    // The naming dialog for a new group (create) or a renamed one; true when
    // the person confirmed.
    virtual bool RenameOrCreate(bool create);

    // ---- saved forms ----
    // The group population record, the group's ID, criteria, colour and
    // style, then the children.
    void WriteSelf(SCommonStreamIO& stream) override;
    using FGroupPopulationNode::ReadSelf;
    // The group part after the group population part: makes the group (a
    // false makeNewGroup is a failed check), reads its criteria, colour,
    // style and the tree below.
    virtual void ReadSelf(SCommonStreamIO& stream, bool makeNewGroup);
    // "groupID", then the group population's attributes and elements.
    void StreamSelfToXML(SXMLElement* element) override;
    // Finds the group of "groupID" in the workspace's group manager and
    // makes it the current stream group; a node whose ID names no group
    // keeps no group.
    void StreamSelfFromXML(SXMLElement* element, FAnalysisReadContext& context) override;

private:
    // Deletes the group this node owns.
    void ReleaseGroup();

    FGroup* fGroup = nullptr;
};
