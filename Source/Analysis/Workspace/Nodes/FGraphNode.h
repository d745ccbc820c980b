#pragma once
// The analysis-tree node that has graphs: it owns one graph specification per
// window position and knows which of its graph windows are open. It is the
// base of the population node; a plain graph node (type 4, "Graph") hangs
// under a population and shows that population's events.
//
// Window and specification indexes are 1-based; 0 means 1 and -1 the last
// entry. The specification at index i belongs to the window at index i, and
// the specification list is never shorter than the window list: closing a
// window keeps its specification (moved to the end) for the next opening.
// The windows themselves are reached through the graph-window service.
#include "Source/Data/GraphingAlgsAndObjs/PlottedGraph.h"
#include "Source/Data/Tasks/TaskReferences.h"
#include "Source/Analysis/Workspace/Nodes/FAnalysisNode.h"

#include <memory>
#include <typeinfo>
#include <vector>

class FSample;
class GenericPreferences;
class GHistogram;
class GParameter;
class GraphSpec;
class GVector;
class LPane;
class LWindow;
class Pic;
class PicItem;
class PicList;
struct PreferencesRecord;
struct SLayoutOptionRec;
template <class T> class StPtrTNoCheck;

// The node kind of a plain graph node.
constexpr UInt32 kGraphNodeType = kGraphNode;
// Broadcast by a population whose graph child's defining gate changed (the
// parameter is the graph node).
constexpr MessageT kDefiningGateChangedMessage = 9006;
// Told to a graph window with the address of the force flag: apply the
// node's specification of that window.
constexpr CommandT kGraphSpecChangedCommand = 'GSCg';
// Told to a graph window: plot again.
constexpr CommandT kReplotGraphCommand = 5502;
// Tasks of a graph node (pictures for layouts and movies).
constexpr UInt32 kMakeTimeFrameTask = 'TMuv';
constexpr UInt32 kMakeParmFrameTask = 'PMuv';
constexpr UInt32 kMakeLayoutFrameTask = 'LItm';
constexpr UInt32 kDrawAnnotationBoxTask = 'LAnn';
// Gate-population task of the analysis node; its end redraws gates too.
constexpr UInt32 kGatePopulationTask = 'GPAn';
// The usage counter raised by opening a multi-graph set.
constexpr SInt32 kMultiGraphSetUsageCounter = 31;
// How far a population's graph steps from its parent's (the windows'
// cascade step).
constexpr SInt16 kWindowStagger = 18;

// Lines of GetLayoutAnnotations.
constexpr UInt32 kAnnotateSampleName = 0x1;
constexpr UInt32 kAnnotateEventCount = 0x2;
constexpr UInt32 kAnnotateFrequency = 0x4;
constexpr UInt32 kAnnotateTrailing = 0x8;
constexpr UInt32 kAnnotateExtraText = 0x100;
constexpr UInt32 kAnnotateNodeName = 0x400;
constexpr UInt32 kAnnotateNodePath = 0x20000;
// Priority of the text pieces an annotation box parses.
constexpr UInt32 kAnnotationParsePriority = 1900;

// Draws the text box of a layout annotation into a new picture the caller
// owns (the layout editor's text boxes); the headless default draws none and
// the requester's item stays as it was.
class IAnnotationBoxService {
public:
    virtual ~IAnnotationBoxService() = default;
    virtual PicItem* DrawTextBoxPic(const SString& text, const Rect& box, const Rect& secondBox,
                                    const TextTraitsRecord& traits) = 0;
};
using AnnotationBoxService = ServiceSlot<IAnnotationBoxService>;

class FGraphNode : public FAnalysisNode, public IPlottedGraph {
public:
    // No workspace, no name.
    explicit FGraphNode(UInt32 type = kGraphNodeType);
    FGraphNode(const SString& name, UInt32 indent, UInt32 type, FWorkspace* workspace);
    // Linked after previous (when given).
    FGraphNode(FAnalysisNode* previous, const SString& name, UInt32 type, UInt32 indent,
               FWorkspace* workspace);
    // The outline record, then the specifications (ReadSelf).
    FGraphNode(SCommonStreamIO& stream, UInt32 type, FWorkspace* workspace);
    // A copy of the outline part and of every specification; no windows.
    explicit FGraphNode(FGraphNode* source);
    // A master tells a graph-node parent that its drawing changed, tells its
    // graph windows that it goes, then deletes its specifications.
    ~FGraphNode() override;

    STreeNode* CopyNode() override;
    TwistListNode* DupSelf(FGateOwner* gateOwner) override;
    using FAnalysisNode::Alias;

    // ---- fixed layout geometry and annotations (subclasses override) ----
    virtual void GetLayoutRect(Rect& r);
    virtual void GetContentRect(Rect& r);
    virtual void GetAdditionalAnnotations(SString& out, bool flag);
    virtual SString GetTrailingAnnotations(bool flag);
    virtual bool UseAltYAxis() { return false; }
    virtual void GetAltYInfo(double& min, double& max, SString& label) const;
    virtual bool PlaceItemsBehindGraph() { return false; }

    // ---- default graphs (undefined specifications become a first graph) ----
    // Specification i (fetched directly) gets default axes and type for the
    // parent sample; nothing without one.
    virtual void SetCurrentDefaultGraph(SInt32 index);
    // Default axes for every specification of the node.
    virtual void SetDefaultGraphCharacteristics();
    // Axes and saved two-parameter settings for the sample; nothing without
    // a sample. A sample without parameters is a failed check.
    static void SetDefaultGraphCharacteristics(FSample* sample, GraphSpec* spec);
    // kind: 1 a one-parameter graph, 2 a two-parameter graph, 0 as the
    // sample and the preferences say.
    static void SetDefaultGraphType(FSample* sample, GraphSpec* spec, SInt32 kind);
    // Opens one window per axis pair of the numbered set of the
    // preferences, tiled on the screen.
    virtual void OpenMultiGraphSet(SInt32 set);

    // ---- notifications ----
    // Broadcasts 9001 with the node.
    virtual void DrawObjectChanged();
    // The parent population broadcasts 9006 with this node and its graph
    // windows add the changed outline.
    virtual void DefiningGateChanged();
    virtual SInt32 Depth();
    virtual void InvalidateGraph();
    void InvalidateDataSelf() override;
    void CopyContentSelf(TwistListNode* source) override;
    void RecalculateSelf(bool force) override;
    void UpdateDimensionMenuSelf() override;
    void SetWorkspace(FWorkspace* workspace) override;
    void ListenToMessage(MessageT message, void* param) override;
    // Specifications whose parameters left the sample fall back to default
    // characteristics and their windows are asked to close.
    bool NewParmInvalidateDataSelf(GParameter** parameters, SInt16 count) override;

    // ---- gating and counts (a graph node measures its parent) ----
    SInt16 GetMaskBit() override;
    // A new mask with the bits of every ancestor below the sample node;
    // the caller releases it.
    virtual SInt32 GetFullMask();
    // The full mask of the dependent gate's population (what plots draw).
    SInt32 NewPlottedMask() override;
    virtual bool ComputePopulationGates();
    SInt32 Count(bool compute) override;
    virtual float Frequency(bool compute);
    // A 256-bucket histogram of the named parameter over the node's
    // events (the caller's); null without sample or parameter.
    virtual GHistogram* Histogram(const SString& name, bool everyOther);

    // ---- windows ----
    // Brings window 1 to the front, or makes (separate: another) window;
    // 1 when only brought forward, 0 when made, -1 when none could be made.
    virtual SInt16 OpenWindow(bool show, bool separate);
    // Shows spec in window 1 (or in a new window when separate or when
    // window 1 is not open); false when a nested call is running, when spec
    // does not fit the sample or when window 1 is going.
    virtual bool Open(GraphSpec* spec, bool force, bool noShow, bool separate);
    void Open() override;
    bool OpenSeparate() override;
    using FAnalysisNode::Open;
    // AttemptClose on each graph window.
    virtual void CloseWindow();
    // The window of pane is closing: its specification moves to the end.
    virtual void WindowClosing(LPane* pane);
    virtual bool ValidWindow(SInt32 index);
    // Every graph window's placement into its specification.
    virtual void SaveWindowPosition();
    // The activated window and its specification become entry 1.
    virtual void WindowActivated(LWindow* window);
    // Fills the placeholder entry 1 first; -1 (or an empty list) appends.
    virtual void SetWindow(LWindow* window, SInt32 index);
    virtual LWindow* GetWindow(SInt32 index);
    // GetWindow(index) when it is a graph window, else null.
    virtual LWindow* GetGraphWindow(SInt32 index);
    // The graph window after window (the first when window is not listed).
    virtual LWindow* NextGraphWindow(LWindow* window);
    // The index of pane's window; 1 when not listed.
    virtual SInt32 GetWindowIndex(LPane* pane);
    // Moves the window and the specification at from to position to.
    virtual void ChangeWindowOrder(SInt32 from, SInt32 to);
    virtual void ShowBackgateWindow();
    SInt32 CountWindows() const { return SInt32(fWindowList.size()); }
    // The graph windows shown, place being their top and left and their
    // graph's height and width.
    std::vector<NodeWindowPlace> OpenWindowPlaces() override;
    LWindow* OpenWindowAgain(const NodeWindowPlace& was) override;
    // True while a window opens again in place of one that already told
    // the notices the node tells once per opening of its window.
    bool OpeningNoticesCarried() const { return fOpeningNoticesCarried != 0; }

    // ---- graph specifications ----
    // Copies spec into specification index (unless equal and not forced) and
    // tells the window; nothing when spec does not fit the sample.
    virtual void SetGraphSpec(GraphSpec* spec, bool force, SInt32 index);
    virtual void SetGraphSpec(GraphSpec* spec, bool force, LPane* pane);
    // An undefined specification first gets a default graph when the node
    // has a parent.
    virtual GraphSpec* GetGraphSpec(SInt32 index = 1);
    virtual GraphSpec* GetGraphSpec(LPane* pane);
    SInt32 CountGraphSpecs() const { return SInt32(fGraphSpecs.size()) + (fDefaultSpec.pending ? 1 : 0); }
    GParameter* GetGraphParameter(SInt32 index, bool load, GraphSpec* spec) override;
    virtual GParameter* GetXParm(bool load, GraphSpec* spec);
    // Null for a one-parameter specification.
    virtual GParameter* GetYParm(bool load, GraphSpec* spec);
    virtual void GetGraphParms(bool load, GraphSpec* spec, TSArray<GParameter*>& out);
    void GetGraphParms(bool load, GraphSpec* spec, StPtrTNoCheck<GParameter*>& out) override;
    // The sample has the parameters spec names.
    virtual bool AcceptableGSpec(GraphSpec* spec);
    // Y-axis limits of one-parameter graphs over the dependent gate's events
    // or over mask.
    virtual void SetLimits(GraphSpec* spec);
    virtual void SetLimits(GraphSpec* spec, SInt32 mask);
    virtual void AddDefaultGraphSpec();

    // ---- pictures for layouts and exports (FGraphNodePictures.cpp) ----
    // Gate selectors: -1 no gates, -2 every child gate, else that mask bit.
    // The specification's graph flags, the plot renderer's kind of plot.
    virtual UInt32 GetPictureOptions(GraphSpec* spec);
    // The curve a time-series graph of this node plots (none by default);
    // asked after GetPictureOptions, which may make it.
    virtual const GVector* GetPlotSeries() { return nullptr; }
    // "Graph List": axes, plot and child gates of spec (flags 0x2 no axes,
    // 0x4 no plot, 0x8 plot as bitmap, 0x10 never a bitmap, 0x20 keep the
    // y limits, 0x200 no gates, 0x400 no gate names); outRect receives the
    // area covered. option may be null; excludeBit > 0 leaves that bit out
    // of the mask. The caller owns the list.
    virtual PicList* GetPicture(GraphSpec* spec, SInt16 gate, UInt32 flags, SLayoutOptionRec* option,
                                Rect& outRect, SInt16 excludeBit);
    // "GraphNode GetPic": the graph framed in bounds, with the gating history
    // when option's show flags ask for it (option required).
    virtual PicList* GetPicture(GraphSpec* spec, Rect bounds, SLayoutOptionRec* option, bool forceBitmap,
                                Rect& outRect, bool setLimits, SInt16 excludeBit);
    // "GraphNodeItems": the child gates and labels in the frame 0, 0, 255, 255.
    virtual Pic* DrawGraphItems(GraphSpec* spec, SInt16 gate, bool showFrequencies, bool showNames,
                                bool useSpecColour, SInt16 parentBit);
    // Draws the child gates into the picture being recorded; parentBit >= 0
    // draws them unselected, labelled with frequencies over mask + parentBit.
    virtual void DrawItems(GraphSpec* spec, SInt16 gate, Rect& frame, bool showFrequencies, bool showNames,
                           bool useSpecColour, SInt16 parentBit);
    // "GraphNode History": one picture per ancestor gate; cell receives the
    // place of the main graph in a grid.
    virtual PicList* GetHistory(bool horizontal, bool backGateColours, bool grid, Rect& cell, UInt32 graphFlags,
                                GenericPreferences* prefs);
    // The gate defining node drawn on this node's graph (null for a node
    // that is no population, a blank cell without a gate specification);
    // with backGateNode an overlay of its events. The caller owns it.
    virtual PicItem* DefiningGatePict(STreeNode* node, FPopulationNode* backGateNode, UInt32 graphFlags,
                                      RGBColor* ungatedColour, RGBColor* gatedColour, RGBColor* backColour,
                                      SInt32 ungatedType, SInt32 gatedType, bool* ungatedFlag, bool* gatedFlag);
    // Width and height scaled, the top-left kept.
    static void ScaleRect(Rect* r, float sx, float sy);
    // Every coordinate scaled (left/right by sx, top/bottom by sy).
    static void FullScaleRect(Rect* r, float sx, float sy);

    // ---- layout annotations and picture tasks (FGraphNodeTasks.cpp) ----
    // The annotation text of the node for a layout, lines separated by
    // carriage returns (flags: the kAnnotate... bits). Counts not computed
    // yet show "(n/a)" and queue one recalculation unless noRecalc; with
    // computeNow the population gates are computed instead. Every "<" of the
    // node's own text is doubled for the layout's text language.
    virtual void GetLayoutAnnotations(SString& out, bool noRecalc, UInt32 flags, bool withSample,
                                      bool withStatistics, bool noTrailing, bool computeNow, SString& annotation,
                                      SString& extra);

    // ---- tasks ----
    void ExecuteTask(TaskInput& input, TaskOutput& output) override;
    void TaskFinished(TaskOutput& output) override;

    // ---- saved forms ----
    // The outline record, then an i32 count and every specification.
    void WriteSelf(SCommonStreamIO& stream) override;
    using FAnalysisNode::ReadSelf;
    virtual void ReadSelf(SCommonStreamIO& stream);
    void StreamSelfToXML(SXMLElement* element) override;
    void StreamSelfFromXML(SXMLElement* element, FAnalysisReadContext& context) override;

protected:
    // The record that defines preference id for the workspace (the
    // application's preferences without one; the factory values without any).
    static const PreferencesRecord& Preference(FWorkspace* workspace, UInt32 id);
    // GW_DefaultContourLevels, 20 when it is 0.
    static SInt32 DefaultContourLevels(FWorkspace* workspace);
    virtual void Init();
    // Pictures for movies and layouts; answered by the picture code.
    virtual void MakeTimeFrame(TaskInput& input, TaskOutput& output);
    virtual void MakeParmFrame(TaskInput& input, TaskOutput& output);
    virtual void MakeLayoutFrame(TaskInput& input, TaskOutput& output);
    virtual void DrawAnnotationBox(TaskInput& input, TaskOutput& output);
    // A movie frame: the plot of spec over mask, with the child gates
    // labelled relative to bit when asked. The caller owns it.
    virtual PicItem* PlotFrame(GraphSpec& spec, SInt32 plotKind, SInt32 mask, bool withGates, SInt16 bit);

    // Whether the node told its once-per-opening notices for the open
    // window 1; nodes that tell none have told them all.
    virtual bool OpeningNoticesTold() { return true; }

    UInt8 fOpeningWindow = 0;
    UInt8 fOpeningNoticesCarried = 0;
    std::vector<LWindow*> fWindowList;
    // Every use goes through MakePendingSpec first.
    mutable std::vector<std::unique_ptr<GraphSpec>> fGraphSpecs;
    // The first graph a node gets is made when it is first asked for: most
    // nodes (every sample's) never show a graph, and a default graph costs a
    // kilobyte. values: the set it takes its values
    // from (the node's at construction); source: the set it follows, once
    // the node was given a workspace.
    struct PendingSpec {
        bool pending = false;
        bool sourceSet = false;
        GenericPreferences* values = nullptr;
        GenericPreferences* source = nullptr;
    };
    mutable PendingSpec fDefaultSpec;
    // plain: a plain specification rather than a default graph.
    void MakePendingSpec(bool plain = false) const;

private:
    // Window placement of a new window without a saved rectangle.
    void PlaceNewWindow(LWindow* window, bool show);
    // The specification at index (0 means 1, -1 the last); null outside.
    GraphSpec* SpecAt(SInt32 index) const;
    // The specification at index, made (without a default graph) when missing.
    GraphSpec* SpecToDecompress(SInt32 index);
};
