#pragma once
// A tree node that is also a row of a workspace outline pane: name,
// annotation, indent, selection, expansion and visibility, the owning group
// of a group-derived node and the workspace. Siblings are kept in type
// priority and natural-name order with unique names, and a subtree is
// written to and read from the binary workspace stream.
//
// The row state is read and written on the alias, so a copy kept in a node
// list shows and changes its master's state.
#include "SClass/Strings/SString.h"
#include "Source/Analysis/Workspace/Nodes/STreeNode.h"

// Node type codes.
enum : UInt32 {
    kAnalysisNodeType = 1,  // no node class
    kSampleNode = 2,
    kPopulationNode = 3,
    kGraphNode = 4,
    kStatisticNode = 5,
    kGroupNode = 8,
    kKineticsNode = 9,
    kCellCycleNode = 10,
    kComparisonNode = 11,
    kProliferationNode = 12,
    kOverlayNode = 13,
    kLastNodeType = 13,
};

class FGateOwner;
class FGroup;
class FWorkspace;
class IAnalysisHost;
class SCommonStreamIO;
class SFileStream;
struct SVColumn;

// Outline column kinds a plain row fills.
// The most characters of a node's name: the outline's name fields and the
// binary record hold this many.
constexpr SInt32 kMaxNodeNameLength = 255;
constexpr UInt8 kColumnKindName = 1;
constexpr UInt8 kColumnKindAnnotation = 10;

// Sibling priority of a node type (groups 95 first ... populations 10 last;
// the outline root 0). Any other type is a failed check.
SInt16 GetNodePriority(UInt32 type);

// Always set: the outline root does not number its rows' names.
extern bool gAllowDuplicateSampleNames;

class TwistListNode : public STreeNode {
public:
    // Linked after previous (when given) with the indent, type and name.
    TwistListNode(TwistListNode* previous, UInt32 indent, UInt32 type, const SString& name);
    explicit TwistListNode(UInt32 type);
    // A copy: type and flags of the source's alias; its name, annotation,
    // expansion, indent, row and visibility; not selected, no twist-down,
    // no adornment, no owning group.
    explicit TwistListNode(TwistListNode* source);
    // Reads the node's record (ReadSelf).
    TwistListNode(SCommonStreamIO& stream, UInt32 type, FWorkspace* workspace);
    // Clears the parent's twist-down when this is an only child, drops the
    // node-list copies of a master, and unlinks the node.
    ~TwistListNode() override;
    // Nodes come from slab pools: a workspace holds tens of thousands, made
    // and freed together when it opens and closes.
    static void* operator new(size_t size);
    static void operator delete(void* p, size_t size) noexcept;

    // ---- tree links as outline nodes (the argument is ignored) ----
    using STreeNode::Alias;
    using STreeNode::Child;
    using STreeNode::Next;
    using STreeNode::Parent;
    using STreeNode::Prev;
    using STreeNode::InsertChild;
    virtual TwistListNode* Alias(short) const { return static_cast<TwistListNode*>(fAlias); }
    virtual TwistListNode* Child(short) const { return static_cast<TwistListNode*>(fChild); }
    virtual TwistListNode* Next(short) const { return static_cast<TwistListNode*>(fNext); }
    virtual TwistListNode* Parent(short) const { return static_cast<TwistListNode*>(fParent); }
    virtual TwistListNode* Prev(short) const { return static_cast<TwistListNode*>(fPrev); }
    TwistListNode* AsTwistListNode() override { return this; }
    void TakeOut() override;
    // Also sets the twist-down to whether node exists.
    void SetChild(STreeNode* node) override;

    // ---- XML attributes of the node's element ----
    void StreamSelfFromXML(SXMLElement* element, FAnalysisReadContext& context) override;
    virtual void StreamSelfToXML(SXMLElement* element);

    // ---- duplication (the analysis node's) ----
    virtual TwistListNode* DeepDup(FGateOwner* gateOwner, TwistListNode* parent,
                                   bool withSiblings) = 0;
    virtual TwistListNode* DupSelf(FGateOwner* gateOwner) = 0;
    virtual void InitTwistListNode();

    // ---- visible rows (this row, its subtree, its following siblings) ----
    virtual TwistListNode* GetNthVisibleElement(SInt32 n);
    virtual SInt32 CountVisibleElements();
    // Visible rows up to and including node's alias (all when not met).
    virtual SInt32 CountVisibleElements(TwistListNode* node);
    virtual SInt32 CountVisibleChildren();
    virtual SInt32 CountVisibleDescendants();

    // ---- names ----
    // The first of this node and its following siblings with the name.
    virtual TwistListNode* FindByName(const SString& name);
    virtual TwistListNode* FindAncestorByName(const SString& name);
    virtual bool IsNameEquivalent(const SString& name);
    // The node below this one whose name path equals node's path below its
    // sample or group; null when a step fails.
    virtual TwistListNode* FindEquivalentChild(TwistListNode* node);
    virtual void GetInfo(SString& name, UInt32& indent, UInt32& type, bool& hasTwistDown,
                         bool& showSublist, UInt32& adornment, SInt32& badge);
    virtual void GetInfo(SString& name, UInt32& indent, UInt32& type);

    // ---- outline columns ----
    virtual void GetDisplayColumn(const SVColumn& column, SString& out, SInt32 row = 0,
                                  bool forExport = false, bool* errorShown = nullptr);
    virtual bool UsesColumnType(UInt8 kind, SInt32 extra = 0);
    // The width the name may use over columns[0..count-1].
    virtual SInt32 GetNameColumnWidth(const SVColumn* columns, SInt32 count, SInt16 barOffset);

    // ---- placement ----
    // Sorted by NodeCompare after the nodes it ties with, name made unique.
    virtual void InsertChild(TwistListNode* node, bool flag);
    // Negative when a sorts after b.
    virtual SInt16 NodeCompare(TwistListNode* a, TwistListNode* b);
    // Detaches the children of this node and of its following siblings.
    virtual void AbandonChildren();
    // Sets the indent of the node (and its following siblings when asked)
    // with level + 1, + 2 ... on their descendants.
    void SetIndentLevel(UInt32 level, bool withSiblings);
    // True when the name was left unchanged; else it was numbered.
    bool EnsureUniqueName(SString& name);

    // ---- row state ----
    virtual void SetSelected(SInt32 row);
    // For callers that only switch the selection: row 0, or ClearSelected.
    void SetSelected(bool selected)
    {
        if (selected)
            SetSelected(SInt32(0));
        else
            ClearSelected();
    }
    virtual void InvertSelected(SInt32 row);
    virtual void ClearSelected();
    // The node's own selection byte.
    virtual bool TestSelected() const { return fSelected != 0; }
    virtual bool TestHasTwistDown() const;
    virtual void InvertShowSublist();
    virtual bool TestShowSublist() const;
    virtual void SetHasTwistDown(bool flag);
    virtual void ShowSublist(bool flag);
    virtual void SelectAll();
    virtual void SelectNone();
    virtual void AdornNone();
    virtual bool AnySelected();
    virtual bool SelectSibsUntil(TwistListNode* last, SInt32 row);
    virtual void DeselectChildren();
    virtual TwistListNode* FirstSelected();
    virtual SInt32 NodesSelected();
    virtual TwistListNode* LastSelected();
    virtual void DeleteSelection();
    virtual void SelectionRange(TwistListNode*& first, SInt32& firstRow, TwistListNode*& last,
                                SInt32& lastRow);
    virtual TwistListNode* NextSelected(bool afterThis);
    virtual void OpenSelectedElements(bool separate, bool inParent);
    virtual bool OpenSeparate() { return false; }
    virtual void Open() = 0;
    virtual bool Open(TwistListNode*) { return false; }

    // ---- analysis (the analysis node's) ----
    virtual void Recalculate(bool withSiblings) = 0;
    virtual void RecalculateSelf(bool force) = 0;
    virtual void InvalidateData(bool withSiblings) = 0;

    // ---- binary stream form ----
    virtual void WriteSelf(SCommonStreamIO& stream);
    virtual void ReadSelf(SCommonStreamIO& stream, FWorkspace* workspace);
    virtual void WriteChildren(SCommonStreamIO& stream);
    // The children and their subtrees, read in context (the sample or group
    // whose tree is being read).
    virtual void ReadChildren(SCommonStreamIO& stream, const FAnalysisReadContext& context);
    // After child, the last child, was read with its subtree: false when it
    // was dropped as damaged (unlinked and freed).
    virtual bool KeepReadChild(TwistListNode* child, const FAnalysisReadContext& context);
    // Makes the next child of parent from the stream.
    virtual TwistListNode* MakeNewNode(SCommonStreamIO& stream, TwistListNode* parent,
                                       const FAnalysisReadContext& context) = 0;

    // ---- group database rows ----
    virtual void PutPopulationRecord(SFileStream& gating, SFileStream& boundary,
                                     SFileStream& statistics, SInt32 parentKey);
    virtual void PutPopulationRecordSelf(SFileStream&, SFileStream&, SFileStream&, SInt32,
                                         SInt32) {}

    // ---- windows ----
    virtual void ReopenWindows(bool& reopen);
    virtual void ReopenWindowsSelf(bool&) {}

    virtual void CopyContentSelf(TwistListNode*) {}
    virtual UInt32 GetAdornment() const;
    virtual void SetAdornment(UInt32 adornment);
    virtual bool IsVisible() const;
    virtual bool IsSelected() const;
    virtual void SetVisible(bool visible);
    virtual void SetVisibleByType(UInt32 type, bool visible);
    // From the owning group; plain and black without one.
    virtual UInt8 GetStyle();
    virtual RGBColor GetColor();
    // The alias's name.
    virtual void GetName(SString& out) const;
    // False (and no change) when a sibling has the name.
    virtual bool SetName(const SString& name);
    // Asks for the name (a group-derived node first asks whether to
    // duplicate and rename); false only when that was refused.
    virtual bool Rename();
    virtual bool NameExistsInGeneration(const SString& name);
    virtual bool NameExistsInChildren(const SString& name);
    virtual bool DisallowDuplicateNames() { return true; }
    virtual SInt32 CountSquareKids() { return 0; }
    virtual SInt16 GetMaskBit() { return 0; }
    virtual UInt32 GetRow() const;
    virtual void SetRowNumber(UInt32 row);
    virtual UInt32 GetIndent() const;
    virtual void SetSource(FGroup* group, bool flag);
    virtual FGroup* GetSource() const;
    virtual FWorkspace* GetWorkspace() const;
    virtual void SetWorkspace(FWorkspace* workspace);
    // The workspace as the analysis tree sees it (null without workspace).
    IAnalysisHost* GetHost() const;
    virtual bool AcceptAsChild(TwistListNode*) { return false; }
    virtual void SetAnnotation(const SString& text);
    virtual void GetAnnotation(SString& out) const;
    virtual FGateOwner* GetGateOwner() { return nullptr; }
    virtual bool DefaultTwistDownValue() { return false; }

    // The node's own name (not the alias's).
    const SString& OwnName() const { return fName; }

protected:
    TwistListNode* TAlias() const { return static_cast<TwistListNode*>(fAlias); }

    UInt8 fSelected = 0;
    UInt32 fIndent = 1;
    SString fName;
    SString fAnnotation;
    UInt32 fAdornment = 0;
    UInt32 fRow = 0;
    UInt8 fHasTwistDown = 0;
    UInt8 fShowSublist = 0;
    UInt8 fVisible = 1;
    FGroup* fSource = nullptr;
    FWorkspace* fWorkspace = nullptr;

private:
    // The last child, without walking the chain when the child last
    // appended still is (appending many rows would cost n squared).
    STreeNode* LastChild() const;
    TaskExecutorRef fLastChildHint;
};
