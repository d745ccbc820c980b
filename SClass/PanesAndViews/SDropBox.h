#pragma once
// A small framed pane that takes one dragged sample or population of one
// workspace, keeps its identity (sample and population path) and shows an
// icon while it holds something. What it needs of workspaces and their
// nodes it asks the drop-box node service, which the application installs.
#include "Platform/Framework/LBroadcaster.h"
#include "Platform/Framework/UServices.h"
#include "Platform/PowerPlant/LPane.h"
#include "SClass/PanesAndViews/SDragTask.h"
#include "SClass/Strings/SString.h"

class FWorkspace;
class LStream;
class LWindow;
class TwistListNode;

// The sample identity a box keeps, in the order of the application's
// sample identity (reserved, batch, sample).
struct SDropSampleID {
    UInt32 reservedID = 0;
    UInt32 batchID = 0;
    UInt32 sampleID = 0;
};

class IDropBoxNodeService {
public:
    virtual ~IDropBoxNodeService() = default;
    // The workspace of an analysis-tree node; null for anything else.
    virtual FWorkspace* WorkspaceOfNode(TwistListNode* node) = 0;
    // For a population node (samples are populations too): the node to keep
    // (its alias) and, for a sample or population, its path and its sample's
    // identity; false when the node is no population.
    virtual bool DescribePopulation(TwistListNode* node, TwistListNode*& outKept, bool& outNamed,
                                    SString& outPath, SDropSampleID& outSample) = 0;
    // The sample or population at that path under that sample, or null.
    virtual TwistListNode* FindPopulation(FWorkspace* workspace, const SDropSampleID& sample,
                                          const SString& path) = 0;
    // The drag is over: the workspace's panes may drop their node lists.
    virtual void ReleaseNodeLists(FWorkspace* workspace) = 0;
};
using DropBoxNodeService = ServiceSlot<IDropBoxNodeService>;

class SDropBox : public LPane, public LDragAndDrop, public LBroadcaster {
public:
    enum { class_ID = 'Drop' };
    enum : MessageT { msg_DropBoxDropped = 'Drop', msg_DropBoxClicked = 'Clik' };

    explicit SDropBox(LStream* inStream);
    SDropBox(LWindow* inWindow, const SPaneInfo& inPaneInfo, SInt16 inIconID);

    void DoDragReceive(DragReference inDragRef) override;
    Boolean ItemIsAcceptable(DragReference inDragRef, ItemReference inItemRef) override;
    virtual void SetSelect(bool inOn);
    virtual bool GetSelect() const { return fSelected; }
    virtual void SetContents(const SDropSampleID& inSample, const SString& inName);
    virtual void SetContents(const DragInfoRec& inRecord);
    // The record, its node looked up again in its workspace.
    virtual DragInfoRec GetContents();
    virtual void GetContentInfo(SDropSampleID& outSample, SString& outName) const;
    virtual SDropBox* SetIcon(SInt16 inIconID);
    virtual SInt16 GetIcon() const { return fIconID; }
    virtual SDropBox* DontAllowSelection();
    void UnhiliteDropArea(DragReference inDragRef) override;
    void HiliteDropArea(DragReference inDragRef) override;
    virtual SDropBox* SetAcceptableWS(FWorkspace* inWorkspace);

    bool HasContents() const { return fHasContents; }
    void PutInside(LView* inView, Boolean inOrient = true) override;
    // Where the icon is drawn: the frame when it is 16 by 16, else the 16 by
    // 16 square at the frame's centre.
    static Rect IconRect(const Rect& inFrame);

protected:
    void ClickSelf(const SMouseDownEvent& inMouseDown) override;
    void DrawSelf() override;
    // Plots the small icon of that ID (Resources/icns) in the square.
    virtual void PlotBoxIcon(SInt16 inIconID, const Rect& inRect);
    void BroadcastWithPaneID(MessageT inMessage);

    SInt16 fIconID = 0;
    bool fSelected = false;
    bool fHasContents = false;
    bool fHilited = false;
    DragInfoRec fContents{};
    SString fName;
    SDropSampleID fSample;
    bool fAllowSelection = true;
    FWorkspace* fAcceptableWS = nullptr;  // not owned; null refuses every drop
};
