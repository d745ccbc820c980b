/*
 * Keeps a matrix of plots in step with a list of populations and paints their pictures in tasks.
 * Item p * n + g is graph g of row p, where n is the graphs per row; items 1 to n form a leading
 * block that belongs to no population. The node list, the colour list and the items are edited
 * together. Queued tasks name items by number, so inserting, deleting or moving rows or graphs
 * withdraws them and then reschedules the invalid pictures. A request runs from QueuePlotTask
 * through ExecuteTask and RunPlotRequest to one of the plot methods, which end in GetGraphic; the
 * picture then replaces the item's old one.
 */
#include "Source/UI/Platforms/MultigraphOverlay/FMultiNodeMultiGraph.h"

#include "Platform/Framework/LHandleStream.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/PanesAndViews/SPopUpPalette.h"
#include "SClass/Utilities/Pic.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Data/GraphingAlgsAndObjs/FMultiPlot.h"
#include "Source/Data/GraphingAlgsAndObjs/SLayoutOptionRec.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/UI/Workspace/WorkspaceAccess.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Padding of the colour list when a colour is set beyond its end.
constexpr RGBColor kMultiGraphPadColor = {48059, 48059, 48059};
constexpr RGBColor kMultiGraphFrameColor = {0, 0, 65535};
// Palette entries 18 to 32, both included, are tried in turn for a row that has no colour in the
// list.
constexpr SInt32 kMultiGraphFirstColor = 18;
constexpr SInt32 kMultiGraphLastColor = 32;
constexpr SInt32 kMultiGraphContourSide = 1024;

bool MultiGraphSameColor(const RGBColor& a, const RGBColor& b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// Histogram, dot, density and contour plots differ only in these.
struct MultiGraphPlotKind {
    UInt32 graphType;
    UInt32 flags;
    // Passed on as the overlay option of the layout; set for histograms, clear for the other three
    // kinds.
    bool overlay;
};

// A match by parameter name wins; the channel and reagent form is tried after it. Null when
// neither matches.
GParameter* MultiGraphFindParameter(FSample* sample, const SString& name)
{
    if (GParameter* p = sample->FindParmByName(name, true)) return p;
    return sample->FindParmByChannelReagent(name, true);
}

}  // namespace

// ---- the task's data ------------------------------------------------------------------------

Handle MakeMultiGraphPlotData(const MultiGraphPlotRequest& request)
{
    // The order and types written here are the format that ReadMultiGraphPlotData reads back, so a
    // change to one needs the same change in the other. The detached handle belongs to the caller.
    LHandleStream stream;
    request.xName.StreamTo(stream);
    request.yName.StreamTo(stream);
    stream << request.color.red << request.color.green << request.color.blue;
    stream << request.population << request.item << request.width << request.height;
    return stream.DetachDataHandle();
}

bool ReadMultiGraphPlotData(Handle data, MultiGraphPlotRequest& out)
{
    // False means no usable request. When the stream fails partway, out may already hold some of
    // the fields, so callers must not use it then.
    if (data == nullptr) return false;
    // The stream takes the handle over; the caller keeps its own.
    Handle copy = data;
    // HandToHand puts a new handle in place of the one it is given, so from here copy is a
    // duplicate and data is left as it was.
    if (HandToHand(&copy) != noErr || copy == nullptr) return false;
    LHandleStream stream(copy);
    try {
        if (!out.xName.StreamFrom(stream) || !out.yName.StreamFrom(stream)) return false;
        stream >> out.color.red >> out.color.green >> out.color.blue;
        stream >> out.population >> out.item >> out.width >> out.height;
    } catch (...) {
        // A record that ends too soon or fails to read is turned into a plain false, so the
        // exception doesn't leave the task.
        return false;
    }
    return true;
}

// ---- construction ---------------------------------------------------------------------------

FMultiNodeMultiGraph::FMultiNodeMultiGraph(LStream* inStream) : GMultiPicView(inStream) {}

FMultiNodeMultiGraph::FMultiNodeMultiGraph(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo)
    : GMultiPicView(inPaneInfo, inViewInfo)
{
}

FMultiNodeMultiGraph::~FMultiNodeMultiGraph() = default;

// With no graphs per row, the loops that insert, delete, move or highlight a row's items do
// nothing. A subclass gives the real count.
SInt32 FMultiNodeMultiGraph::NGraphsPerPopulation() { return 0; }

// A hook for the subclass, called with a row number; RecreateGraphs also calls it with 0 for the
// leading block.
void FMultiNodeMultiGraph::RecreateGraphForNode(SInt32) {}

void FMultiNodeMultiGraph::RecreateGraph(SInt32) {}

// ---- populations ----------------------------------------------------------------------------

SInt32 FMultiNodeMultiGraph::GetIndexOfNode(FPopulationNode* node) const
{
    // Rows count from 1, and 0 means not found. A node in several rows gives the first of them,
    // and a null node finds the first row whose node is gone.
    const auto it = std::find(fNodeList.begin(), fNodeList.end(), node);
    return it == fNodeList.end() ? 0 : SInt32(it - fNodeList.begin()) + 1;
}

FPopulationNode* FMultiNodeMultiGraph::GetPopulationNode(SInt32 p) const
{
    // Null both for a row out of range and for a row whose node has died, so callers need a single
    // test.
    return p >= 1 && p <= GetNPopulations() ? fNodeList[size_t(p - 1)] : nullptr;
}

void FMultiNodeMultiGraph::InsertPopulation(FPopulationNode* node, const RGBColor& color, SInt32 p)
{
    WithdrawQueuedTasks();
    // A row number out of range goes to the nearest end: with 3 populations, 0 becomes 1 and 9
    // becomes 4, which appends.
    p = std::clamp<SInt32>(p, 1, GetNPopulations() + 1);
    fNodeList.insert(fNodeList.begin() + (p - 1), node);
    if (node != nullptr) node->AddListener(this);
    // The colour list may be shorter than the node list. With one colour and a new row 4, an
    // insertion would fall past the end, so SetPopulationColor pads rows 2 and 3 instead. It is
    // told to defer, as the row's items don't exist yet.
    if (size_t(p - 1) <= fColorList.size())
        fColorList.insert(fColorList.begin() + (p - 1), color);
    else
        SetPopulationColor(color, p, true);
    const SInt32 n = NGraphsPerPopulation();
    // Empty items hold the places for the subclass to fill. Going upwards puts each one straight
    // after the last: with 3 graphs, row 2 gets items 7, 8 and 9.
    for (SInt32 g = 1; g <= n; ++g) InsertPicItem(p * n + g, nullptr, 0.0f, 0.0f, 0.0f, 0.0f);
    RecreateGraphForNode(p);
    RescheduleInvalidPics();
}

void FMultiNodeMultiGraph::DeletePopulation(SInt32 p)
{
    if (p < 1 || p > GetNPopulations()) return;
    const SInt32 n = NGraphsPerPopulation();
    // From the last item back, so that a deletion doesn't shift the ones still to go. With 3
    // graphs, row 2 loses items 9, 8 and 7.
    for (SInt32 i = (p + 1) * n; i >= p * n + 1; --i) DeletePicItem(i);
    FPopulationNode* node = fNodeList[size_t(p - 1)];
    fNodeList.erase(fNodeList.begin() + (p - 1));
    // The same node may stand in another row too.
    if (node != nullptr && GetIndexOfNode(node) == 0) node->RemoveListener(this);
    // A row past the end of the colour list has no entry to remove.
    if (size_t(p) <= fColorList.size()) fColorList.erase(fColorList.begin() + (p - 1));
    WithdrawQueuedTasks();
    RescheduleInvalidPics();
}

void FMultiNodeMultiGraph::DeletePopulationsAfter(SInt32 count)
{
    // Deletes from the last row back, so the numbers of the rows still to go hold. A negative
    // count is taken as 0 and removes every row.
    for (SInt32 p = GetNPopulations(); p > std::max<SInt32>(count, 0); --p) DeletePopulation(p);
}

void FMultiNodeMultiGraph::MovePopulation(SInt32 from, SInt32 to)
{
    WithdrawQueuedTasks();
    const SInt32 count = GetNPopulations();
    if (from < 1 || from > count || to < 1 || to > count || from == to) return;
    FPopulationNode* node = fNodeList[size_t(from - 1)];
    fNodeList.erase(fNodeList.begin() + (from - 1));
    // After the erase, index to - 1 is the final place in both directions: moving row 1 to 3 in A
    // B C leaves B C, and the insertion gives B C A.
    fNodeList.insert(fNodeList.begin() + (to - 1), node);
    // Both colour positions must exist before one is moved, so a short list is padded to one entry
    // per population first.
    if (fColorList.size() < size_t(count)) fColorList.resize(size_t(count), kMultiGraphPadColor);
    const RGBColor color = fColorList[size_t(from - 1)];
    fColorList.erase(fColorList.begin() + (from - 1));
    fColorList.insert(fColorList.begin() + (to - 1), color);
    // Item by item, in the order that keeps the block's own order.
    const SInt32 n = NGraphsPerPopulation();
    if (from <= to) {
        // Moving down, the last graph goes first. With 2 graphs and row 1 moved to 2, item 4 goes
        // to 6 and then item 3 to 5, so the pair arrives in order.
        for (SInt32 g = n; g >= 1; --g) ChangeOrder(from * n + g, to * n + g);
    } else {
        // Moving up, the first graph goes first: row 2 to 1 with 2 graphs moves item 5 to 3, then
        // 6 to 4.
        for (SInt32 g = 1; g <= n; ++g) ChangeOrder(from * n + g, to * n + g);
    }
    RescheduleInvalidPics();
    Refresh();
}

void FMultiNodeMultiGraph::ReassignPopulationNode(SInt32 p, FPopulationNode* node)
{
    if (p < 1 || p > GetNPopulations()) return;
    FPopulationNode* old = fNodeList[size_t(p - 1)];
    fNodeList[size_t(p - 1)] = node;
    // Tested after the new node is in place, so the old one keeps its listener if it stands in
    // another row or was assigned to itself.
    if (old != nullptr && GetIndexOfNode(old) == 0) old->RemoveListener(this);
    if (node != nullptr) node->AddListener(this);
    RecreateGraphForNode(p);
}

void FMultiNodeMultiGraph::SetPopulationHighlight(SInt32 p, bool highlighted)
{
    const SInt32 n = NGraphsPerPopulation();
    for (SInt32 g = 1; g <= n; ++g) SetHighlight(p * n + g, highlighted);
}

RGBColor FMultiNodeMultiGraph::GetPopulationColor(SInt32 p) const
{
    // Zero or less asks for the colour of the next population to be added.
    if (p <= 0) p = GetNPopulations() + 1;
    if (size_t(p) <= fColorList.size()) return fColorList[size_t(p - 1)];
    // Past the end of the list, the first palette colour that no entry uses is proposed. It isn't
    // stored, so asking again before it is set gives the same answer.
    for (SInt32 entry = kMultiGraphFirstColor; entry <= kMultiGraphLastColor; ++entry) {
        const RGBColor candidate = IndexToColor(entry, kMultiGraphPalette);
        if (!IsColorUsed(candidate)) return candidate;
    }
    // With all candidates taken, colours repeat every 16 rows within entries 17 to 32; row 20 gets
    // 17 + 4 = 21.
    return IndexToColor(17 + p % 16, kMultiGraphPalette);
}

void FMultiNodeMultiGraph::SetPopulationColor(const RGBColor& color, SInt32 p, bool defer)
{
    if (p < 1) return;
    // A colour may be set ahead of its row: the list grows to p and the gap is filled with the
    // padding colour. The row is redrawn when it exists and defer is false.
    if (fColorList.size() < size_t(p)) fColorList.resize(size_t(p), kMultiGraphPadColor);
    fColorList[size_t(p - 1)] = color;
    if (!defer && p <= GetNPopulations()) RecreateGraphForNode(p);
}

bool FMultiNodeMultiGraph::IsColorUsed(const RGBColor& color) const
{
    // Looks at the whole list, including padding and colours set for rows that don't exist yet.
    return std::any_of(fColorList.begin(), fColorList.end(),
                       [&](const RGBColor& c) { return MultiGraphSameColor(c, color); });
}

// ---- graphs ---------------------------------------------------------------------------------

void FMultiNodeMultiGraph::InsertGraph(SInt32 g)
{
    WithdrawQueuedTasks();
    const SInt32 blocks = GetNPopulations() + 1;
    const SInt32 n = NGraphsPerPopulation();
    // Only a layout that holds every block gets its new column.
    if (n >= 1 && g >= 1 && g <= n && CountItems() == blocks * (n - 1)) {
        // Expects the subclass to have counted the new graph already, so n is the new width. Going
        // up through the blocks, each earlier insertion is already in place: with 2 blocks growing
        // from 2 graphs to 3 and g = 2, the items go in at 2 and 5.
        for (SInt32 p = 0; p < blocks; ++p) InsertPicItem(p * n + g, nullptr, 0.0f, 0.0f, 0.0f, 0.0f);
    }
    RescheduleInvalidPics();
}

void FMultiNodeMultiGraph::DeleteGraph(SInt32 g)
{
    WithdrawQueuedTasks();
    // The column count of the items, whether or not the subclass has
    // counted the graph out already.
    const SInt32 blocks = GetNPopulations() + 1;
    const SInt32 n = CountItems() / blocks;
    if (n >= 1 && g >= 1 && g <= n && CountItems() == blocks * n) {
        // From the last block back, so earlier positions stay valid: 6 items in 2 blocks with g =
        // 2 lose item 5, then item 2.
        for (SInt32 p = blocks - 1; p >= 0; --p) DeletePicItem(p * n + g);
    }
    RescheduleInvalidPics();
}

void FMultiNodeMultiGraph::RecreateGraphs()
{
    // The former state is put back on both ways out, so a caller that had already suspended
    // drawing keeps it suspended.
    const bool wasSuspended = IsDrawingSuspended();
    SetDrawingSuspended(true);
    try {
        WithdrawQueuedTasks();
        RemoveAll();
        Refresh();
        // Starts at 0 because RemoveAll took the leading block away too. Rows are rebuilt in
        // ascending order, which is also the order of their items.
        for (SInt32 p = 0; p <= GetNPopulations(); ++p) RecreateGraphForNode(p);
    } catch (...) {
        SetDrawingSuspended(wasSuspended);
        throw;
    }
    SetDrawingSuspended(wasSuspended);
}

void FMultiNodeMultiGraph::SetGraphType(UInt32 type)
{
    // Set before the rebuild, because RunPlotRequest reads the type when a task runs; the request
    // doesn't carry it.
    fGraphType = type;
    RecreateGraphs();
}

// ---- messages -------------------------------------------------------------------------------

void FMultiNodeMultiGraph::ListenToMessage(MessageT inMessage, void* ioParam)
{
    if (inMessage == kNodeDataInvalidatedMessage) {
        for (SInt32 p = 1; p <= GetNPopulations(); ++p) {
            FPopulationNode* node = fNodeList[size_t(p - 1)];
            // The parameter is an untyped pointer, so the node is cast to FAnalysisNode first:
            // with several bases, the address of a base can differ from that of the node. The loop
            // goes on after a match, as a node may stand in more than one row.
            if (node != nullptr && static_cast<void*>(static_cast<FAnalysisNode*>(node)) == ioParam)
                RecreateGraphForNode(p);
        }
    } else if (inMessage == FPopulationNode::kNodeRenamedMessage) {
        BroadcastMessage(inMessage, ioParam);
    } else if (inMessage == msg_BroadcasterDied) {
        for (SInt32 p = 1; p <= GetNPopulations(); ++p) {
            FPopulationNode* node = fNodeList[size_t(p - 1)];
            if (node == nullptr || static_cast<LBroadcaster*>(node) != ioParam) continue;
            // Cleared before the row is recreated, so that nothing reaches the dead node through
            // the list. The row itself stays, and listeners are told its number.
            fNodeList[size_t(p - 1)] = nullptr;
            RecreateGraphForNode(p);
            SInt32 removed = p;
            BroadcastMessage(kMultiGraphNodeRemoved, &removed);
        }
    }
}

// ---- pictures -------------------------------------------------------------------------------

Pic* FMultiNodeMultiGraph::GetBackgroundPic(bool fill)
{
    Rect r = GetDrawingRect();
    auto pic = std::make_unique<Pic>("Background");
    {
        // The inner scope ends the recording before the picture is released to the caller, who
        // then owns it. The frame is drawn even when there is no fill.
        StPicOpen open(pic.get(), r);
        sPicGraph.PenNormal();
        if (fill && !MultiGraphSameColor(fBackground, gColorOfNoFill)) sPicGraph.PaintRect(r, fBackground);
        sPicGraph.RGBForeColor(&kMultiGraphFrameColor);
        sPicGraph.FrameRect(&r);
    }
    return pic.release();
}

SInt32 FMultiNodeMultiGraph::ContourLevels(SInt64 events)
{
    if (events <= 0) return 0;
    // Four levels for each tenfold of events above 10, cut to a whole number. 5000 events give 4 *
    // log10(500) = 10.8, so 10 levels; 17 or fewer give 0.
    return SInt32(std::trunc(std::max(4.0 * std::log10(0.1 * double(events)), 0.0)));
}

namespace {

PicItem* MultiGraphPlot(FMultiNodeMultiGraph& matrix, SInt32 p, FPopulationNode* node, GParameter* x, GParameter* y,
                        const RGBColor& color, SInt32 width, SInt32 height, const MultiGraphPlotKind& kind,
                        SInt32 levels)
{
    // A null y is allowed here and gives an empty second name, which is how a histogram is
    // specified. The plots of two parameters turn a null y away before they call.
    if (node == nullptr || x == nullptr) return nullptr;
    FWorkspace* workspace = node->GetWorkspace();
    GraphSpec spec(WorkspacePrefsOf(workspace));
    spec.SetGraphSpec(x->Name(), y != nullptr ? y->Name() : SString(), kind.graphType, kind.flags, levels);
    spec.SetForeColor(color);
    spec.SetBackColor(matrix.GetBackgroundColor());
    SLayoutOptionRec options;
    options.overlay = kind.overlay ? 1 : 0;
    options.layer = p;
    options.layerCount = 1;
    options.lineColor = color;
    options.fillColor = RGBColor{65535, 65535, 65535};
    options.showFlags = 0;
    options.angle = 0.0f;
    options.xOffset = 0.0f;
    options.yOffset = 0.0f;
    options.scale = 1.0f;
    return matrix.GetGraphic(node, &spec, &options, width, height);
}

}  // namespace

PicItem* FMultiNodeMultiGraph::GetHistogramPlot(SInt32 p, FPopulationNode* node, GParameter* x, const RGBColor& color,
                                                SInt32 width, SInt32 height)
{
    return MultiGraphPlot(*this, p, node, x, nullptr, color, width, height,
                          {kGraphTypeHistogram, kGraphFlagSmoothing, true}, 0);
}

PicItem* FMultiNodeMultiGraph::GetDotPlot(SInt32 p, FPopulationNode* node, GParameter* x, GParameter* y,
                                          const RGBColor& color, SInt32 width, SInt32 height)
{
    if (y == nullptr) return nullptr;
    return MultiGraphPlot(*this, p, node, x, y, color, width, height, {kGraphTypeDotPlot, kGraphFlagSmoothing, false},
                          0);
}

PicItem* FMultiNodeMultiGraph::GetDensityPlot(SInt32 p, FPopulationNode* node, GParameter* x, GParameter* y,
                                              const RGBColor& color, SInt32 width, SInt32 height)
{
    if (y == nullptr) return nullptr;
    return MultiGraphPlot(*this, p, node, x, y, color, width, height, {kGraphTypeDensity, 0, false}, 0);
}

PicItem* FMultiNodeMultiGraph::GetContourPlot(SInt32 p, FPopulationNode* node, GParameter* x, GParameter* y,
                                              const RGBColor& color, SInt32, SInt32)
{
    // The node is tested here as well as in MultiGraphPlot, because its event count is needed for
    // the levels before that call.
    if (y == nullptr || node == nullptr) return nullptr;
    UInt32 flags = kGraphFlagSmoothing | kGraphFlagHighResolution;
    if (fGraphType == kMultiGraphContoursOutliers) flags |= kGraphFlagOutliers;
    // Recorded large whatever the cell; the bitmap scales it down.
    return MultiGraphPlot(*this, p, node, x, y, color, kMultiGraphContourSide, kMultiGraphContourSide,
                          {kGraphTypeContour, flags, false}, ContourLevels(node->Count(true)));
}

PicItem* FMultiNodeMultiGraph::GetGraphic(FPopulationNode* node, GraphSpec* spec, SLayoutOptionRec* options,
                                          SInt32 width, SInt32 height)
{
    if (node == nullptr || spec == nullptr || width <= 0 || height <= 0) return nullptr;
    // Holds the parent sample locked until the return, so through the gate computation, the count
    // and the plotting.
    StObjectLocker locker(node->ParentSample());
    if (!node->ComputePopulationGates()) return nullptr;
    FMultiPlot plot(spec->GetPrefsSource());
    // Rect sides are 16 bits, so larger sizes are cut to 32767 rather than wrapping to negative
    // ones.
    const Rect r = {0, 0, SInt16(std::min<SInt32>(height, 0x7FFF)), SInt16(std::min<SInt32>(width, 0x7FFF))};
    // The renderer takes a negative count as a percentage of the sample's
    // events; the percentage here is of the population's, so it is turned
    // into a count of them.
    SInt32 events = -fPercentOfDots;
    const SInt64 members = node->Count(true);
    // 25 percent of 2000 members becomes a count of 500, and 1 percent of 50 is raised from 0 to 1
    // so that something is drawn. At 100 percent, or with no members, the negative percentage
    // stands. The product is taken in 64 bits.
    if (fPercentOfDots > 0 && fPercentOfDots < 100 && members > 0)
        events = SInt32(std::max<SInt64>(1, members * fPercentOfDots / 100));
    return plot.PlotGraph(node, spec, spec->GetFlags(), options, -1, &r, &events);
}

// ---- tasks ----------------------------------------------------------------------------------

void FMultiNodeMultiGraph::QueuePlotTask(const MultiGraphPlotRequest& request)
{
    TaskInput input;
    input.code = kMultiGraphPlotTask;
    // The request travels as names and numbers, not pointers, so the node and parameters are
    // looked up afresh when the task runs.
    input.data = MakeMultiGraphPlotData(request);
    NewTask(kMultiPicTaskType, kMultiGraphPlotPriority, this, input, kThisScheduler, 0);
}

void FMultiNodeMultiGraph::ExecuteTask(TaskInput& input, TaskOutput& output)
{
    if (input.code != kMultiGraphPlotTask) {
        GMultiPicView::ExecuteTask(input, output);
        return;
    }
    Handle data = input.data;
    // The handle is taken out of the input, so this method alone disposes of it. Reading works on
    // a copy, which is why it must be disposed of even when the read fails.
    input.data = nullptr;
    MultiGraphPlotRequest request;
    const bool read = ReadMultiGraphPlotData(data, request);
    if (data != nullptr) DisposeHandle(data);
    if (read) RunPlotRequest(request);
}

void FMultiNodeMultiGraph::RunPlotRequest(const MultiGraphPlotRequest& request)
{
    if (MultiGraphSameColor(request.color, gColorOfNoFill)) return;
    FPopulationNode* node = GetPopulationNode(request.population);
    // The row may have lost its node since the request was queued; the task then ends and leaves
    // the item as it was.
    if (node == nullptr) return;
    FSample* sample = node->ParentSample();
    if (sample == nullptr) return;
    GParameter* x = MultiGraphFindParameter(sample, request.xName);
    if (x == nullptr) return;
    std::unique_ptr<PicItem> picture;
    // An empty y name marks a histogram, whatever the graph type. For two parameters, a type that
    // is neither dots nor density is drawn as contours.
    if (request.yName.IsEmpty()) {
        picture.reset(GetHistogramPlot(request.population, node, x, request.color, request.width, request.height));
    } else {
        GParameter* y = MultiGraphFindParameter(sample, request.yName);
        if (y == nullptr) return;
        if (fGraphType == kMultiGraphDots)
            picture.reset(GetDotPlot(request.population, node, x, y, request.color, request.width, request.height));
        else if (fGraphType == kMultiGraphDensity)
            picture.reset(
                GetDensityPlot(request.population, node, x, y, request.color, request.width, request.height));
        else
            picture.reset(
                GetContourPlot(request.population, node, x, y, request.color, request.width, request.height));
    }
    // Checked after the slow part: a cancelled plot is freed by its unique_ptr and the item keeps
    // its old picture.
    if (gTaskManager != nullptr && gTaskManager->CancelRequested()) return;
    // The picture goes in first, since the bitmap is made for the item by number. A null picture
    // from a plot method is passed on too.
    ReplacePicItem(picture.release(), request.item);
    MakeNewBitmap(request.item, true);
}

// ---- drawing --------------------------------------------------------------------------------

void FMultiNodeMultiGraph::DrawMPic(PicViewInfo& item, SInt16 dh, SInt16 dv) { GMultiPicView::DrawMPic(item, dh, dv); }

void FMultiNodeMultiGraph::DrawForPic()
{
    const SInt32 n = NGraphsPerPopulation();
    const Rect d = GetDrawingRect();
    // One pass per graph column. With 3 graphs, column 2 overlays items 2, 5, 8 and so on in one
    // bitmap, which takes its size from the cell in the leading block. The loop body needs n of at
    // least 1, or the step of n inside would not advance.
    for (SInt32 g = 1; g <= n && g <= CountItems(); ++g) {
        StPicGroup group(true);
        Rect cell = CellRect(*GetItem(g), d);
        Rect bounds = {0, 0, SInt16(cell.bottom - cell.top), SInt16(cell.right - cell.left)};
        if (bounds.bottom <= 0 || bounds.right <= 0) continue;
        PicBitmap flat(32, nullptr, nullptr, "MNMG");
        {
            StPicOpen open(&flat, bounds);
            // Each item at its own cell, moved to the bitmap's origin.
            auto drawAt = [&](bool highlighted) {
                for (SInt32 i = g; i <= CountItems(); i += n) {
                    // Works on a copy, so the shifted cell doesn't reach the stored item.
                    PicViewInfo item = *GetItem(i);
                    if (!item.visible || item.highlighted != highlighted) continue;
                    item.cellRect = CellRect(item, d);
                    OffsetRect(&item.cellRect, SInt16(-cell.left), SInt16(-cell.top));
                    if (highlighted)
                        DrawMPicBold(item);
                    else
                        DrawMPic(item, 0, 0);
                }
            };
            // Two passes, so highlighted items are drawn in bold on top of the others whatever
            // their row.
            drawAt(false);
            drawAt(true);
        }
        // Drawn after the inner scope has closed the recording, at the column's real cell.
        flat.Draw(&cell);
    }
}
