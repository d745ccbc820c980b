#pragma once
// A matrix of pictures: every population gets one picture per graph, made
// by a task from its events and drawn in the population's colour over a
// shared background. The items of the view form P + 1 blocks of n items
// (n = NGraphsPerPopulation()): block 0 the background of each graph, block
// p population p's picture of each graph, so graph g of population p is
// item p·n + g. Where each picture goes and how many graphs there are is the
// subclasses' business.
#include "Platform/Framework/LBroadcaster.h"
#include "Platform/Framework/LListener.h"
#include "SClass/Strings/SString.h"
#include "Source/UI/Platforms/MultigraphOverlay/GMultiPicView.h"

#include <vector>

class FPopulationNode;
class FWorkspace;
class GParameter;
class GraphSpec;
class Pic;
struct SLayoutOptionRec;

// The plot task of one picture, queued by the subclasses with task type
// kMultiPicTaskType.
constexpr UInt32 kMultiGraphPlotTask = 'YbyY';
constexpr UInt32 kMultiGraphPlotPriority = 1200;
// Broadcast with a pointer to the SInt32 population index whose node died.
constexpr MessageT kMultiGraphNodeRemoved = 'RemN';
// New populations take colours 18..32 of this palette.
constexpr short kMultiGraphPalette = 128;

// Graph types of the matrix (other values draw contours).
enum : UInt32 {
    kMultiGraphDots = 1,
    kMultiGraphContours = 2,
    kMultiGraphContoursOutliers = 3,
    kMultiGraphDensity = 4,
};

// What a 'YbyY' task's data holds, all big-endian: X and Y names as stream
// strings (Y empty: a histogram), the colour, the 1-based population, the
// view item that receives the picture and the plot size.
struct MultiGraphPlotRequest {
    SString xName;
    SString yName;
    RGBColor color = {0, 0, 0};
    SInt32 population = 0;
    SInt32 item = 0;
    SInt32 width = 0;
    SInt32 height = 0;
};
// A new handle (the caller's, or the queued task's once queued).
Handle MakeMultiGraphPlotData(const MultiGraphPlotRequest& request);
// False for a missing or damaged handle.
bool ReadMultiGraphPlotData(Handle data, MultiGraphPlotRequest& out);

class FMultiNodeMultiGraph : public GMultiPicView, public LListener, public LBroadcaster {
public:
    explicit FMultiNodeMultiGraph(LStream* inStream);
    FMultiNodeMultiGraph(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo);
    ~FMultiNodeMultiGraph() override;

    void ListenToMessage(MessageT inMessage, void* ioParam) override;
    // The background over the whole drawing rectangle, framed in blue; the
    // caller owns it.
    virtual Pic* GetBackgroundPic(bool fill);
    // Defined by the subclasses.
    virtual SInt32 NGraphsPerPopulation();
    // Rebuild the block of one population (0: the background block).
    virtual void RecreateGraphForNode(SInt32 population);
    // Rebuild the column of one graph.
    virtual void RecreateGraph(SInt32 graph);

    // ---- populations (1-based) ----
    SInt32 GetNPopulations() const { return SInt32(fNodeList.size()); }
    SInt32 GetIndexOfNode(FPopulationNode* node) const;
    // Null for a dead entry or an index out of range.
    FPopulationNode* GetPopulationNode(SInt32 p) const;
    void InsertPopulation(FPopulationNode* node, const RGBColor& color, SInt32 p);
    void DeletePopulation(SInt32 p);
    void DeletePopulationsAfter(SInt32 count);
    void MovePopulation(SInt32 from, SInt32 to);
    void ReassignPopulationNode(SInt32 p, FPopulationNode* node);
    void SetPopulationHighlight(SInt32 p, bool highlighted);
    // p <= 0 stands for the next population.
    RGBColor GetPopulationColor(SInt32 p) const;
    void SetPopulationColor(const RGBColor& color, SInt32 p, bool defer);
    bool IsColorUsed(const RGBColor& color) const;

    // ---- graphs and settings ----
    // Called after the subclass counted the new graph.
    void InsertGraph(SInt32 g);
    void DeleteGraph(SInt32 g);
    void RecreateGraphs();
    void SetGraphType(UInt32 type);
    UInt32 GetGraphType() const { return fGraphType; }
    const RGBColor& GetBackgroundColor() const { return fBackground; }
    void SetBackgroundColor(const RGBColor& color) { fBackground = color; }
    SInt32 GetPercentOfDots() const { return fPercentOfDots; }
    void SetPercentOfDots(SInt32 percent) { fPercentOfDots = percent; }
    FWorkspace* GetWorkspace() const { return fWorkspace; }
    void SetWorkspace(FWorkspace* workspace) { fWorkspace = workspace; }

    // ---- plots (each picture is the caller's; null when none is made) ----
    PicItem* GetHistogramPlot(SInt32 p, FPopulationNode* node, GParameter* x, const RGBColor& color, SInt32 width,
                              SInt32 height);
    PicItem* GetDotPlot(SInt32 p, FPopulationNode* node, GParameter* x, GParameter* y, const RGBColor& color,
                        SInt32 width, SInt32 height);
    PicItem* GetDensityPlot(SInt32 p, FPopulationNode* node, GParameter* x, GParameter* y, const RGBColor& color,
                            SInt32 width, SInt32 height);
    PicItem* GetContourPlot(SInt32 p, FPopulationNode* node, GParameter* x, GParameter* y, const RGBColor& color,
                            SInt32 width, SInt32 height);
    PicItem* GetGraphic(FPopulationNode* node, GraphSpec* spec, SLayoutOptionRec* options, SInt32 width,
                        SInt32 height);
    // Contour levels for a population of that many events.
    static SInt32 ContourLevels(SInt64 events);

    // Queues the plot of one picture (type 84, priority 1200).
    void QueuePlotTask(const MultiGraphPlotRequest& request);

    void DrawForPic() override;
    void ExecuteTask(TaskInput& input, TaskOutput& output) override;
    void DrawMPic(PicViewInfo& item, SInt16 dh, SInt16 dv) override;

protected:
    // Runs one 'YbyY' request: the picture lands in its item.
    void RunPlotRequest(const MultiGraphPlotRequest& request);

    std::vector<FPopulationNode*> fNodeList;
    std::vector<RGBColor> fColorList;  // parallel to fNodeList; may be longer
    RGBColor fBackground = {0, 0, 0};
    SInt32 fPercentOfDots = 100;
    UInt32 fGraphType = kMultiGraphDots;
    FWorkspace* fWorkspace = nullptr;
};
