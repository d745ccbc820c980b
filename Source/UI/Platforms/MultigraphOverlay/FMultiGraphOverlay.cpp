/*
 * Arranges one square plot per graph in a grid, overlays the populations' plots in its cells, and
 * answers clicks, cursor moves and pop-ups on it. The table of axis names drives the rest: the
 * layout is computed from its row count, the drawing rectangle and the label size, and cell
 * numbers follow from that count too. Rebuilding a cell sets its place and queues a plot task, and
 * a task whose cell has changed by the time it runs is discarded. Code that edits the table must
 * therefore rebuild the affected cells afterwards.
 */
#include "Source/UI/Platforms/MultigraphOverlay/FMultiGraphOverlay.h"

#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UCursor.h"
#include "Platform/PowerPlant/UTextTraits.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/UI/Workspace/WorkspaceAccess.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"

#include <algorithm>
#include <memory>

namespace {

constexpr PaneIDT kMGOMenuPaneID = 'TmpP';
constexpr ResIDT kMGOMenuID = 4405;
// The graphic pop-up's items.
enum : SInt32 { kMGOOpenGraphs = 1, kMGODeleteGraph = 2, kMGOMoveLast = 3, kMGOMoveFirst = 4 };
// The order must follow the enum above, because menu items count from 1 and GraphicPopup switches
// on the item number.
const char* const kMGOGraphicItems[] = {"Open graphs", "Delete this graph", "Move this graph last",
                                        "Move this graph first"};
constexpr ResIDT kMGOCursorRect = 1201;
constexpr ResIDT kMGOCursorPolygon = 1202;
constexpr ResIDT kMGOCursorLabel = 1203;
constexpr ResIDT kMGOCursorPlot = 1204;
constexpr ResIDT kMGOCursorEllipse = 1207;
constexpr ResIDT kMGOCursorRange = 1208;
constexpr RGBColor kMGOLabelBlue = {0, 0, 65535};

// Both the margin and the label drawing take their text size from here, so the space left around a
// plot fits the text put there.
TextTraitsRecord MGOAxesTraits(FWorkspace* workspace)
{
    GenericPreferences* prefs = WorkspacePrefsOf(workspace);
    return PreferenceOrFactory(prefs, GW_GraphAxesTextTraits).GW_GraphAxesTextTraits;
}

// One of the three keys is enough. Clicks and cursor changes share this test, so the cursor
// announces the tool a press would use.
bool MGOModifierHeld(EventModifiers modifiers) { return (modifiers & (cmdKey | optionKey | controlKey)) != 0; }

// A pop-up control at the click, built for one menu and gone with the scope.
class StMGOPopup {
public:
    StMGOPopup(FMultiGraphOverlay& view, const SMouseDownEvent& event) : fView(view)
    {
        SPaneInfo info;
        info.paneID = kMGOMenuPaneID;
        info.width = 0;
        info.height = 0;
        info.left = event.wherePort.h;
        info.top = event.wherePort.v;
        info.superView = view.GetWindow();
        fPopup = std::make_unique<SPopupMenu>(info, msg_Nothing, kMGOMenuID, 0, 0, 0);
        // Empties the menu, so that item numbers match the order of the Append calls that follow.
        fPopup->RemoveAll();
    }
    StMGOPopup(const StMGOPopup&) = delete;
    StMGOPopup& operator=(const StMGOPopup&) = delete;

    SPopupMenu* operator->() { return fPopup.get(); }
    void Append(const SString& text)
    {
        // A lone "-" is the separator the window puts before "no y".
        fPopup->AppendMenu(text, !text.IsEqual(SString("-")));
    }
    // The menu opens under the mouse with current checked; the item chosen,
    // 0 or less for none.
    SInt32 Show(const SMouseDownEvent& event, SInt32 current)
    {
        // The minimum of 0 leaves room for the "nothing chosen" value, below the first item.
        fPopup->SetMinValue(0);
        fPopup->SetMaxValue(fPopup->GetCount());
        fPopup->PokeValue(current);
        SMouseDownEvent down = event;
        fPopup->Click(down);
        const SInt32 chosen = fPopup->GetValue();
        fPopup->Hide();
        fView.Refresh();
        return chosen;
    }

private:
    FMultiGraphOverlay& fView;
    std::unique_ptr<SPopupMenu> fPopup;
};

}  // namespace

// Tries column counts from 1 to graphs and keeps the largest plot. For 3 graphs in 300 by 200 with
// margin 10, one column gives 56, two give min(90, 140) = 90 and three give min(190, 90) = 90. Two
// columns win the tie, because only a strictly larger size replaces the best. The pitch is then
// min(200 / 2, 300 / 2) = 100.
OverlayAlignment ComputeOverlayAlignment(SInt32 graphs, SInt32 w, SInt32 h, SInt32 m, SInt32 columns)
{
    OverlayAlignment a;
    a.columns = columns;
    a.graphs = graphs;
    // Without graphs no column count is tried, and best would still be 0 in the divisions below.
    // The sizes keep their default of 1, so callers check graphs before they trust them.
    if (graphs <= 0) return a;
    SInt32 best = 0, bestSize = 0;
    for (SInt32 c = 1; c <= graphs; ++c) {
        // Division rounded up: 5 graphs in 2 columns need 4 / 2 + 1 = 3 rows.
        const SInt32 rows = (graphs - 1) / c + 1;
        const SInt32 s = std::min((h - rows * m) / rows, (w - c * m) / c);
        // The first candidate is taken even when its size is zero or negative, so best is at least
        // 1 from here on. Callers must test the plot size for room.
        if (best == 0 || s > bestSize) {
            best = c;
            bestSize = s;
        }
    }
    const SInt32 rows = (graphs - 1) / best + 1;
    a.columns = best;
    a.plotWidth = a.plotHeight = bestSize;
    // One pitch serves both directions, so slots are square. When there is room it equals the plot
    // size plus m, and that difference is the label margin.
    a.pitchH = a.pitchV = std::min(h / rows, w / best);
    return a;
}

FMultiGraphOverlay::FMultiGraphOverlay(LStream* inStream) : FMultiNodeMultiGraph(inStream) {}

FMultiGraphOverlay::FMultiGraphOverlay(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo)
    : FMultiNodeMultiGraph(inPaneInfo, inViewInfo)
{
}

FMultiGraphOverlay::~FMultiGraphOverlay() = default;

SString FMultiGraphOverlay::GraphX(SInt32 graph) const
{
    const SString* s = fGraphAxes.GetCell(graph - 1, 0);
    return s != nullptr ? *s : SString();
}

// An empty result means a histogram or a graph that does not exist, so check the graph number
// first where the difference matters.
SString FMultiGraphOverlay::GraphY(SInt32 graph) const
{
    const SString* s = fGraphAxes.GetCell(graph - 1, 1);
    return s != nullptr ? *s : SString();
}

// ---- graphs ---------------------------------------------------------------------------------

void FMultiGraphOverlay::AddGraphic(const SString& x, const SString& y)
{
    // The index is one past the last row, which adds the new row. The row count read below
    // therefore already includes it and is the new graph's 1-based number.
    SStringArray* row = fGraphAxes[fGraphAxes.GetNRows()];
    *(*row)[0] = x;
    *(*row)[1] = y;
    InsertGraph(fGraphAxes.GetNRows());
    // One more graph changes the layout and the item numbers of the populations' cells, so a
    // rebuild of the new graph alone would not do.
    RecreateGraphs();
}

void FMultiGraphOverlay::DeleteAllGraphs()
{
    // Each row goes before its column, as a single deletion does.
    for (SInt32 g = fGraphAxes.GetNRows(); g >= 1; --g) {
        fGraphAxes.DeleteRow(UInt32(g - 1));
        DeleteGraph(g);
    }
    fGraphAxes.Clear();
}

// ---- layout ---------------------------------------------------------------------------------

SInt32 FMultiGraphOverlay::GetPlotMargin() { return MGOAxesTraits(GetWorkspace()).size + 1; }

// Computed afresh at each call and not stored, so a result taken before a change to the table or
// the frame must not be used after it.
OverlayAlignment FMultiGraphOverlay::Alignment()
{
    const Rect d = GetDrawingRect();
    return ComputeOverlayAlignment(fGraphAxes.GetNRows(), d.right - d.left, d.bottom - d.top, GetPlotMargin());
}

// columns goes in as well as out: with no graphs the caller gets back the value it passed.
void FMultiGraphOverlay::ComputeAlignment(SInt32& columns, SInt32& graphs, SInt32& plotWidth, SInt32& plotHeight,
                                          SInt32& pitchH, SInt32& pitchV)
{
    const Rect d = GetDrawingRect();
    const OverlayAlignment a =
        ComputeOverlayAlignment(fGraphAxes.GetNRows(), d.right - d.left, d.bottom - d.top, GetPlotMargin(), columns);
    columns = a.columns;
    graphs = a.graphs;
    plotWidth = a.plotWidth;
    plotHeight = a.plotHeight;
    pitchH = a.pitchH;
    pitchV = a.pitchV;
}

// The plot sits at the top right of its slot, leaving the margin on the left for y and below for
// x. With pitch 100, plot size 90 and 2 columns, graph 3 has column 0 and row 1, so left is 100 -
// 90 = 10 and top is 100.
Rect FMultiGraphOverlay::PlotRect(const OverlayAlignment& a, SInt32 graph)
{
    // The column count may be whatever a caller passed in for an empty grid, so it is raised to 1
    // before dividing by it.
    const SInt32 columns = std::max<SInt32>(1, a.columns);
    const SInt32 col = (graph - 1) % columns, row = (graph - 1) / columns;
    const SInt32 left = a.pitchH * (col + 1) - a.plotWidth, top = a.pitchV * row;
    return Rect{SInt16(top), SInt16(left), SInt16(top + a.plotHeight), SInt16(left + a.plotWidth)};
}

// Finds the slot by dividing by the pitch, then compares the point with the plot inside that slot.
// Outside the plots and their label margins, graph comes back as 0.
void FMultiGraphOverlay::MouseToLocationType(Point local, MGOPosition& position, SInt32& graph)
{
    position = kMGOElsewhere;
    graph = 0;
    const OverlayAlignment a = Alignment();
    // A layout without room for a plot has no place to point at.
    if (a.graphs <= 0 || a.pitchH <= 0 || a.pitchV <= 0 || a.plotWidth <= 0 || a.plotHeight <= 0) return;
    const Rect d = GetDrawingRect();
    const SInt32 h = local.h - d.left, v = local.v - d.top;
    // Integer division rounds toward zero, so without this test a point just left of or above the
    // grid would land in the first column or row.
    if (h < 0 || v < 0) return;
    const SInt32 row = v / a.pitchV, col = h / a.pitchH;
    const SInt32 index = col + row * a.columns;
    // The column needs its own test. With 2 columns of pitch 100, h = 250 gives column 2 and index
    // 2, which would otherwise pass for graph 3 in the next row.
    if (col >= a.columns || index >= a.graphs) return;
    graph = index + 1;
    const Rect plot = PlotRect(a, graph);
    const bool aboveBottom = v <= plot.top + a.plotHeight;
    if (h < plot.left) {
        position = aboveBottom ? kMGOLeftOfPlot : kMGOElsewhere;
        // The corner below the y margin and left of the x margin belongs to neither label.
        if (position == kMGOElsewhere) graph = 0;
    } else {
        position = aboveBottom ? kMGOOnPlot : kMGOBelowPlot;
    }
}

// ---- rebuilding ------------------------------------------------------------------------------

void FMultiGraphOverlay::RebuildItem(SInt32 population, SInt32 graph, const OverlayAlignment& a, const Rect& d)
{
    const float w = float(d.right - d.left), h = float(d.bottom - d.top);
    const Rect plot = PlotRect(a, graph);
    // Without room for a plot the cells stay empty and take no bitmap.
    const bool room = w > 0 && h > 0 && a.plotWidth > 0 && a.plotHeight > 0;
    float fh = 0, fv = 0, fHeight = 0, fWidth = 0;
    if (room) {
        // Cells are placed by fractions of the drawing rectangle, not pixels: a plot 90 wide in a
        // rectangle of 300 gets the width 0.3.
        fh = float(plot.left) / w;
        fv = float(plot.top) / h;
        fHeight = float(a.plotHeight) / h;
        fWidth = float(a.plotWidth) / w;
    }
    // Population 0 is the background and takes items 1 to graphs, followed by one block per
    // population. With 3 graphs, population 2 holds items 7 to 9.
    const SInt32 item = population * a.graphs + graph;
    // Only background cells get a picture at once. A population's cell is set to null here and
    // waits for its plot task.
    PicItem* pic = population == 0 && room ? GetBackgroundPic(true) : nullptr;
    // AddPicItem is given no item number, so new cells have to be added in item order to end up
    // under the right one.
    if (CountItems() < item)
        AddPicItem(pic, fh, fv, fHeight, fWidth);
    else
        ReplacePicItem(item, pic, fh, fv, fHeight, fWidth);
    FPopulationNode* node = population > 0 ? GetPopulationNode(population) : nullptr;
    // No plot where no task queue runs (the model used without the
    // application).
    if (node == nullptr || !room || gTaskManager == nullptr) return;
    // The request holds all that IsCurrent later compares with the cell. A new property that
    // changes the plot's look must be added here, in IsCurrent and in PlotQueued.
    MultiGraphPlotRequest request;
    request.xName = GraphX(graph);
    request.yName = GraphY(graph);
    request.color = GetPopulationColor(population);
    request.population = population;
    request.item = item;
    request.width = a.plotWidth;
    request.height = a.plotHeight;
    if (!PlotQueued(request)) QueuePlotTask(request);
}

void FMultiGraphOverlay::ExecuteTask(TaskInput& input, TaskOutput& output)
{
    MultiGraphPlotRequest request;
    // Tasks of another kind, and plot data that cannot be read, go on to the base class.
    if (input.code == kMultiGraphPlotTask && ReadMultiGraphPlotData(input.data, request) && !IsCurrent(request)) {
        // Queued before its graph, colour or size changed: a newer plot of
        // the cell is on its way, this one would cover it with the old one.
        DisposeHandle(input.data);
        // The handle is gone, so the pointer is cleared to keep later users of the input from
        // touching or disposing it again.
        input.data = nullptr;
        return;
    }
    FMultiNodeMultiGraph::ExecuteTask(input, output);
}

// Undoes the item numbering with the present graph count. With 3 graphs, item 7 is population 6 /
// 3 = 2. Once a fourth graph exists, 6 / 4 gives population 1, so the old request no longer
// matches and is dropped.
bool FMultiGraphOverlay::IsCurrent(const MultiGraphPlotRequest& request)
{
    const SInt32 graphs = fGraphAxes.GetNRows();
    if (graphs <= 0 || request.item < 1 || request.population < 1) return false;
    const SInt32 graph = (request.item - 1) % graphs + 1;
    if ((request.item - 1) / graphs != request.population || request.population > GetNPopulations()) return false;
    const OverlayAlignment a = Alignment();
    return request.xName.IsEqual(GraphX(graph)) && request.yName.IsEqual(GraphY(graph)) &&
           request.color == GetPopulationColor(request.population) && request.width == a.plotWidth &&
           request.height == a.plotHeight;
}

// Needs a running task manager, which RebuildItem checks before it calls.
bool FMultiGraphOverlay::PlotQueued(const MultiGraphPlotRequest& request) const
{
    // A new population's cells are asked for twice (its block, then every
    // cell still waiting): the same plot is made once.
    for (TaskItem* task : gTaskManager->QueuedTasks()) {
        // The cast makes the comparison use the executor part of this object, and tasks of other
        // executors are passed over.
        if (task->executor != static_cast<const TaskExecutor*>(this) || task->input.code != kMultiGraphPlotTask)
            continue;
        MultiGraphPlotRequest queued;
        if (!ReadMultiGraphPlotData(task->input.data, queued)) continue;
        if (queued.item == request.item && queued.population == request.population &&
            queued.width == request.width && queued.height == request.height &&
            queued.xName.IsEqual(request.xName) && queued.yName.IsEqual(request.yName) &&
            queued.color == request.color)
            return true;
    }
    return false;
}

void FMultiGraphOverlay::RecreateGraph(SInt32 graph)
{
    AssertMsg_(graph > 0, "index > 0");
    AssertMsg_(graph <= fGraphAxes.GetNRows(), "index <= fGraphAxes.GetNRows()");
    const OverlayAlignment a = Alignment();
    const Rect d = GetDrawingRect();
    // Starts at 0 to include the background. The cells of one graph lie a.graphs items apart, so
    // each population contributes one.
    for (SInt32 p = 0; p <= GetNPopulations(); ++p) RebuildItem(p, graph, a, d);
    Refresh();
}

// Population 0 rebuilds the background row of cells, and a negative number is ignored.
void FMultiGraphOverlay::RecreateGraphForNode(SInt32 population)
{
    AssertMsg_(population <= GetNPopulations(), "idx <= fNodeList.GetCount()");
    if (population < 0) return;
    const OverlayAlignment a = Alignment();
    const Rect d = GetDrawingRect();
    for (SInt32 g = 1; g <= a.graphs; ++g) RebuildItem(population, g, a, d);
    Refresh();
}

// Turns an item number back into population and graph: with 3 graphs, item 5 is population 1,
// graph 2. Numbers outside the present grid are ignored.
void FMultiGraphOverlay::RecreatePicItem(SInt32 item)
{
    const SInt32 graphs = fGraphAxes.GetNRows();
    if (graphs <= 0 || item < 1) return;
    const SInt32 population = (item - 1) / graphs;
    if (population > GetNPopulations()) return;
    RebuildItem(population, (item - 1) % graphs + 1, Alignment(), GetDrawingRect());
    Refresh();
}

// The rebuild comes after the base class has adapted, because plot sizes and the requests queued
// for them depend on the drawing rectangle.
void FMultiGraphOverlay::AdaptToNewSurroundings()
{
    FMultiNodeMultiGraph::AdaptToNewSurroundings();
    RecreateGraphs();
}

void FMultiGraphOverlay::ResizeFrameBy(SInt16 inWidthDelta, SInt16 inHeightDelta, Boolean inRefresh)
{
    // The frame must change first, since the rebuild below measures it. A call with both deltas
    // zero queues no plots.
    FMultiNodeMultiGraph::ResizeFrameBy(inWidthDelta, inHeightDelta, inRefresh);
    // The framework here resizes without telling the pane of its new
    // surroundings; the plots follow the new size all the same.
    if (inWidthDelta != 0 || inHeightDelta != 0) AdaptToNewSurroundings();
}

// ---- labels and pictures -----------------------------------------------------------------------

void FMultiGraphOverlay::DrawLabels(bool frame)
{
    const OverlayAlignment a = Alignment();
    if (a.graphs <= 0 || a.plotWidth <= 0 || a.plotHeight <= 0) return;
    TextTraitsRecord traits = MGOAxesTraits(GetWorkspace());
    traits.color = kMGOLabelBlue;
    // Has to precede GetFontInfo and TextWidth, which measure with the port's current font.
    UTextTraits::SetPortTextTraits(traits);
    sPicGraph.RGBForeColor(&kMGOLabelBlue);
    FontInfo info;
    GetFontInfo(&info);
    const Rect d = GetDrawingRect();
    for (SInt32 g = 1; g <= a.graphs; ++g) {
        Rect plot = PlotRect(a, g);
        OffsetRect(&plot, d.left, d.top);
        SString x = GraphX(g);
        const SInt16 xWidth = TextWidth(x.Data(), 0, SInt16(std::min<SInt32>(x.Length(), 255)));
        // Centred under the plot: for edges 10 and 100 and a text 30 wide, it starts at 55 - 15 =
        // 40. The ascent moves the baseline down so that the letters stay below the plot's bottom
        // edge.
        sPicGraph.MoveTo(SInt16((plot.left + plot.right) / 2 - xWidth / 2), SInt16(plot.bottom + info.ascent - 1));
        sPicGraph.DrawText(x.Data(), 0, SInt16(std::min<SInt32>(x.Length(), 255)));
        SString y = GraphY(g);
        // A histogram has no y name, so its left margin stays blank.
        if (!y.IsEmpty()) {
            const SInt16 yWidth = TextWidth(y.Data(), 0, SInt16(std::min<SInt32>(y.Length(), 255)));
            // The text is turned to run upward, so it starts half its width below the plot's
            // middle.
            sPicGraph.DrawRotatedText(plot.left, SInt16((plot.top + plot.bottom) / 2 + yWidth / 2), -90, 0, y,
                                      traits);
        }
        if (frame) sPicGraph.FrameRect(&plot);
    }
    sPicGraph.PenNormal();
}

void FMultiGraphOverlay::DrawSelf()
{
    // Labels and frames go down first, and what the base class draws comes over them.
    DrawLabels(true);
    FMultiNodeMultiGraph::DrawSelf();
}

Pic* FMultiGraphOverlay::GetPic()
{
    auto pic = std::make_unique<Pic>("FMGO picture");
    Rect d = GetDrawingRect();
    {
        // The inner scope ends the recording before the picture is handed out. Until release the
        // picture is owned here, so an early exit frees it.
        StPicOpen recording(pic.get(), d);
        DrawForPic();
        DrawLabels(false);
    }
    return pic.release();
}

// ---- interaction -------------------------------------------------------------------------------

void FMultiGraphOverlay::ClickSelf(const SMouseDownEvent& event)
{
    MGOPosition position = kMGOElsewhere;
    SInt32 graph = 0;
    MouseToLocationType(event.whereLocal, position, graph);
    switch (position) {
    case kMGOLeftOfPlot: ParameterPopup(true, graph, event); break;
    case kMGOBelowPlot: ParameterPopup(false, graph, event); break;
    case kMGOOnPlot:
        // A gate is tried only in gating mode or with a modifier key. If no tool applies, GateTool
        // returns false and the press opens the graphic pop-up instead.
        if ((fGatingMode || MGOModifierHeld(event.macEvent.modifiers)) && GateTool(graph, event)) return;
        GraphicPopup(graph, event);
        break;
    default: break;
    }
}

// Follows the same cases as ClickSelf, so the two should be changed together.
void FMultiGraphOverlay::AdjustMouseSelf(Point inPortPt, const EventRecord& inMacEvent, RgnHandle)
{
    Point local = inPortPt;
    // The hit test works in local coordinates, while the framework passes the mouse in port
    // coordinates.
    PortToLocalPoint(local);
    MGOPosition position = kMGOElsewhere;
    SInt32 graph = 0;
    MouseToLocationType(local, position, graph);
    switch (position) {
    case kMGOOnPlot:
        if (fGatingMode || MGOModifierHeld(inMacEvent.modifiers)) {
            switch (GateToolFor(graph)) {
            case kOverlayToolRect: UCursor::Set(kMGOCursorRect); return;
            case kOverlayToolPolygon: UCursor::Set(kMGOCursorPolygon); return;
            case kOverlayToolEllipse: UCursor::Set(kMGOCursorEllipse); return;
            case kOverlayToolRange: UCursor::Set(kMGOCursorRange); return;
            // No tool applies, so the plain plot cursor is shown, just as a press would open the
            // pop-up.
            default: break;
            }
        }
        UCursor::Set(kMGOCursorPlot);
        return;
    case kMGOBelowPlot:
    case kMGOLeftOfPlot: UCursor::Set(kMGOCursorLabel); return;
    default: UCursor::SetArrow(); return;
    }
}

UInt32 FMultiGraphOverlay::GateToolFor(SInt32 graph)
{
    if (GraphY(graph).IsEmpty()) return kOverlayToolRange;
    // Stays 0, meaning no tool, if no listener writes an answer.
    UInt32 tool = 0;
    BroadcastMessage(msg_OverlayGateTool, &tool);
    return tool;
}

// Asks the window for names, shows them with the present one checked, and writes the choice into
// the graph's row. An empty list opens no menu.
void FMultiGraphOverlay::ParameterPopup(bool yAxis, SInt32 graph, const SMouseDownEvent& event)
{
    if (graph < 1 || graph > fGraphAxes.GetNRows() || GetWindow() == nullptr) return;
    SStringArray names;
    BroadcastMessage(yAxis ? msg_OverlayYParameters : msg_OverlayXParameters, &names);
    if (names.GetCount() <= 0) return;
    const SString old = yAxis ? GraphY(graph) : GraphX(graph);
    SInt32 current = 0;
    StMGOPopup menu(*this, event);
    for (SInt32 i = 0; i < names.GetCount(); ++i) {
        const SString& name = *names[i];
        menu.Append(name);
        // The first match is checked. An empty old name stands for a histogram and is looked up by
        // that word.
        if (current == 0 && (old.IsEmpty() ? name.IsEqual(SString("Histogram")) : name.IsEqual(old)))
            current = i + 1;
    }
    const SInt32 count = names.GetCount();
    const SInt32 chosen = menu.Show(event, current);
    if (chosen <= 0 || chosen > count) return;
    SString name;
    // The y list ends with a separator and the "no y" item. With two parameters count is 4: item 3
    // is the separator and does nothing, and item 4 leaves name empty, which makes the graph a
    // histogram.
    if (yAxis && chosen == count - 1) return;  // the separator
    if (!(yAxis && chosen == count)) name = *names[chosen - 1];
    SStringArray* row = fGraphAxes[graph - 1];
    SString* cell = (*row)[yAxis ? 1 : 0];
    // Choosing the present name again costs no replot.
    if (cell->IsEqual(name)) return;
    *cell = name;
    // The layout depends on the number of graphs and not on their names, so the other graphs keep
    // their cells.
    RecreateGraph(graph);
}

void FMultiGraphOverlay::GraphicPopup(SInt32 graph, const SMouseDownEvent& event)
{
    const SInt32 graphs = fGraphAxes.GetNRows();
    if (graph < 1 || graph > graphs || GetWindow() == nullptr) return;
    // Holds at least one byte even without populations, so that listeners get a valid pointer.
    // Population p is at index p - 1.
    std::vector<UInt8> openable(size_t(std::max<SInt32>(1, GetNPopulations())), 0);
    BroadcastMessage(msg_OverlayOpenable, openable.data());
    bool anyOpenable = false;
    for (SInt32 p = 1; p <= GetNPopulations(); ++p)
        if (openable[size_t(p - 1)] != 0 && GetPopulationNode(p) != nullptr) anyOpenable = true;

    StMGOPopup menu(*this, event);
    for (const char* text : kMGOGraphicItems) menu.Append(SString(text));
    if (!anyOpenable) menu->DisableItem(kMGOOpenGraphs);
    // The last remaining graph can be neither deleted nor moved. The cases below test this again
    // and do not rely on the disabled items.
    if (graphs <= 1) {
        menu->DisableItem(kMGODeleteGraph);
        menu->DisableItem(kMGOMoveLast);
        menu->DisableItem(kMGOMoveFirst);
    }
    if (graph == graphs) menu->DisableItem(kMGOMoveLast);
    if (graph == 1) menu->DisableItem(kMGOMoveFirst);
    const SInt32 chosen = menu.Show(event, 0);
    switch (chosen) {
    case kMGOOpenGraphs: {
        if (!anyOpenable) return;
        for (SInt32 p = 1; p <= GetNPopulations(); ++p) {
            FPopulationNode* node = GetPopulationNode(p);
            if (openable[size_t(p - 1)] == 0 || node == nullptr) continue;
            FWorkspace* ws = node->GetWorkspace();
            GraphSpec spec(WorkspacePrefsOf(ws));
            // Fresh copies for each population, because the sample's translation changes the names
            // in place and one sample's names must not carry over to the next.
            SString x = GraphX(graph), y = GraphY(graph);
            if (FSample* sample = node->ParentSample()) {
                sample->TranslateParameterName(x);
                // An empty y is left alone, since it selects the histogram below.
                if (!y.IsEmpty()) sample->TranslateParameterName(y);
            }
            if (y.IsEmpty())
                spec.SetGraphSpec(x, y, kGraphTypeHistogram, kGraphFlagSmoothing, 0);
            else
                spec.SetGraphSpec(x, y, kGraphTypePseudocolor, 0, 0);
            node->Open(&spec, true, false, false);
        }
        return;
    }
    case kMGODeleteGraph: {
        if (graphs <= 1) return;
        // Taken before the row goes, to compare with the layout afterwards.
        const OverlayAlignment before = Alignment();
        fGraphAxes.DeleteRow(UInt32(graph - 1));
        // The row is already gone, so NGraphsPerPopulation returns the reduced count during this
        // call.
        DeleteGraph(graph);
        const OverlayAlignment after = Alignment();
        // The other cells keep their pictures only when they keep their
        // size and place.
        bool samePlaces = before.plotWidth == after.plotWidth;
        for (SInt32 g = 1; samePlaces && g < graphs; ++g) samePlaces = PlotRect(before, g) == PlotRect(after, g);
        // Deleting any but the last graph shifts those behind it to other cells. In 300 by 200
        // with margin 10, four and three graphs both give two columns of 90-pixel plots, so
        // deleting the fourth keeps the other pictures.
        if (graph != graphs || !samePlaces) RecreateGraphs();
        Refresh();
        return;
    }
    case kMGOMoveLast:
        if (graphs <= 1 || graph == graphs) return;
        // Rows count from 0, so the last is graphs - 1. The graphs behind the moved one each step
        // forward, which is why the whole grid is rebuilt.
        fGraphAxes.MoveRow(graph - 1, graphs - 1);
        RecreateGraphs();
        return;
    case kMGOMoveFirst:
        if (graphs <= 1 || graph == 1) return;
        fGraphAxes.MoveRow(graph - 1, 0);
        RecreateGraphs();
        return;
    default: return;
    }
}

// ---- what earlier callers read -----------------------------------------------------------------

void FMultiGraphOverlay::PopulationEvents(SInt32 population, std::vector<SInt32>& out)
{
    // Cleared first, so each early return leaves an empty list and not the previous contents.
    out.clear();
    FPopulationNode* node = GetPopulationNode(population);
    FSample* sample = node != nullptr ? node->ParentSample() : nullptr;
    if (sample == nullptr) return;
    const SInt32 events = sample->GetNRows();
    FGateMgr* gates = sample->GetGateMgr();
    // The population's gates must be computed before the mask and the loop below use them. A
    // failure yields no events.
    if (gates != nullptr && !node->ComputePopulationGates()) return;
    StGetFullMask mask(gates != nullptr ? node : nullptr);
    // A negative mask means that no gate has to be tested, so the loop setup is skipped and all
    // rows are taken.
    bool allEvents = mask < 0;
    bool noData = false;
    SInt32 slot = -1;
    // Declared outside the block so that the setup lasts while LoopingTest runs on the events.
    std::unique_ptr<StLoopSetup> loop;
    if (!allEvents) {
        loop = std::make_unique<StLoopSetup>(gates, mask, allEvents, noData, slot);
        if (loop->Error() != noErr || noData) return;
    }
    // The row count is the upper limit. A negative count is raised to 0, since the cast would turn
    // it into a huge size.
    out.reserve(size_t(std::max<SInt32>(0, events)));
    for (SInt32 e = 0; e < events; ++e)
        if (allEvents || gates->LoopingTest(e, slot)) out.push_back(e);
}
