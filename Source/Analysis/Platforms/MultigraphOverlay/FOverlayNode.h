#pragma once
// The analysis-tree node of one multigraph overlay: several populations of
// one sample drawn over each other in a common set of graphs, each in its
// own colour. While its window (FMGOView) is open the window holds the live
// state; the node holds it while the window is closed and carries it into
// the workspace file (binary record and the XML element "OverlayGraphs").
// The node reaches its window through IOverlayView and opens it through the
// fit-window service; what makes the window is in
// Source/UI/Platforms/MultigraphOverlay/FOverlayNodeView.cpp.
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SStringTable.h"
#include "Source/Analysis/Platforms/MultigraphOverlay/IOverlayView.h"
#include "Source/Analysis/Workspace/Nodes/FAnalysisNode.h"

#include <vector>

class FPopulationNode;
class FSampleNode;

// Graph types of an overlay.
enum : UInt32 {
    kOverlayDotplot = 1,
    kOverlayContour = 2,
    kOverlayContourOutliers = 3,
    kOverlayDensity = 4,
};

// XML names of the overlay element's items.
extern const char* const XMLElem_OV_GraphList;    // "graphList"
extern const char* const XMLElem_OV_SubsetList;   // "subsetList"
extern const char* const XMLAttr_OV_XParameter;   // "xParameter"
extern const char* const XMLAttr_OV_YParameter;   // "yParameter"
extern const char* const XMLAttr_OV_GatePath;     // "gatePath"
extern const char* const XMLAttr_OV_Color;        // "color"
extern const char* const XMLAttr_OV_Background;   // "backgroundColor"
extern const char* const XMLAttr_OV_PercentDots;  // "percentOfDots"
extern const char* const XMLAttr_OV_WindowRect;   // "windowRect"
extern const char* const XMLAttr_OV_GraphType;    // "graphType"

class FOverlayNode : public FAnalysisNode {
public:
    // An empty node for the XML reader.
    explicit FOverlayNode(UInt32 type);
    // A node named name for the sample of sampleNode, one indent deeper.
    FOverlayNode(const SString& name, FSampleNode* sampleNode);
    // The outline record, then the overlay's own record (ReadSelf).
    FOverlayNode(SCommonStreamIO& stream, UInt32 type, FWorkspace* workspace);
    // A copy of everything but the window (the source is synchronised first).
    explicit FOverlayNode(FOverlayNode* source);
    // Deletes the open window first.
    ~FOverlayNode() override;

    // Makes an "Overlay Graphs" node under parent (null: the sample node of
    // the first population), adds the populations and opens the window.
    // Null when count is below 1 or the first population has no sample node.
    static FOverlayNode* OpenNewOverlayNode(FPopulationNode** populations, long count, FPopulationNode* parent);

    FOverlayNode* Alias(SInt32) const override;
    using FAnalysisNode::Alias;

    STreeNode* CopyNode() override;
    TwistListNode* DupSelf(FGateOwner* gateOwner) override;
    void CopyContentSelf(TwistListNode* source) override;
    void StreamSelfFromXML(SXMLElement* element, FAnalysisReadContext& context) override;
    void StreamSelfToXML(SXMLElement* element) override;
    void GetDisplayColumn(const SVColumn& column, SString& out, SInt32 row = 0, bool forExport = false,
                          bool* errorShown = nullptr) override;
    bool UsesColumnType(UInt8 kind, SInt32 extra = 0) override;
    // Opens the window; an open window only comes to the front.
    void Open() override;
    // The window made and shown with the node's state (Open's side in the
    // windows' service).
    void OpenView();
    // The window shown, place being its global bounds.
    std::vector<NodeWindowPlace> OpenWindowPlaces() override;
    LWindow* OpenWindowAgain(const NodeWindowPlace& was) override;
    void WriteSelf(SCommonStreamIO& stream) override;
    using TwistListNode::ReadSelf;
    virtual void ReadSelf(SCommonStreamIO& stream);
    // An open window's title follows the name.
    bool SetName(const SString& name) override;
    bool NewParmInvalidateDataSelf(GParameter** parameters, SInt16 count) override;

    // Null is ignored. Open: the window lists it (again, if listed). Closed:
    // its path is kept once.
    virtual void AddPopulation(FPopulationNode* population);
    // Every population node of the subtree, root included, in walk order.
    virtual void AddPopulationTree(FPopulationNode* root);
    // The window's setup-menu item; 0 without a window.
    long SetViewSetup(long item);
    // The window shows xName against every other parameter; nothing
    // without a window.
    void CreateXbyAll(const SString& xName, bool raw);
    // The window's state into the members, names turned back into the
    // sample's parameter names.
    void SynchronizeView();
    // The window is going: its state is kept, the window forgotten.
    void ViewClosing();

    // The open window (null when none).
    IOverlayView* GetView() const { return fView; }
    const SStringTable& GetGraphList() const { return fGraphList; }
    const SStringArray& GetGatePaths() const { return fGatePaths; }
    const std::vector<RGBColor>& GetColors() const { return fColors; }
    const RGBColor& GetBackgroundColor() const { return fBackgroundColor; }
    SInt32 GetPercentOfDots() const { return fPercentOfDots; }
    const Rect& GetWindowRect() const { return fWindowRect; }
    UInt32 GetGraphType() const { return fGraphType; }

private:
    void Init();
    void CopyStateFrom(const FOverlayNode& other);
    // The open window takes the members' state, or the node's name, as its
    // title (nothing when none is open).
    void ShowStateInView();
    void ShowNameInView();

    IOverlayView* fView = nullptr;
    SStringTable fGraphList;
    SStringArray fGatePaths;
    std::vector<RGBColor> fColors;
    RGBColor fBackgroundColor = {0, 0, 0};
    SInt32 fPercentOfDots = 100;
    Rect fWindowRect = {0, 0, 0, 0};
    UInt32 fGraphType = kOverlayDotplot;
};
