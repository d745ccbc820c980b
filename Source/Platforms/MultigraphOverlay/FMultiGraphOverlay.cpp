/*
 * Draws a grid of graphs in which the populations are painted over one another, later ones on top.
 * A redraw first turns each population into a list of event indices through its gates, then hands
 * these lists to every graph, so gating runs once per population and not once per graph. Graph
 * rows hold only axis texts, which are matched to the sample's parameters at drawing time.
 * Population indices are 1-based in the calls and 0-based in the vector; graph and event indices
 * start at 0.
 */
#include "Source/Platforms/MultigraphOverlay/FMultiGraphOverlay.h"

#include "SClass/Utilities/SPicGraphics.h"
#include "Source/Gates/FGateMgr.h"
#include "Source/Sample/FSample.h"
#include "Source/Sample/GParameter.h"
#include "Source/Workspace/Nodes/FPopulationNode.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr SInt16 kOverlayCellGap = 6;
constexpr SInt16 kOverlayLabelRoom = 14;
// Dots drawn per population and graph at most; more only darken the cloud.
constexpr SInt32 kOverlayMaxDots = 20000;

// The parameter behind a graph's axis text: a descriptor as the window
// shows it, or a parameter name.
GParameter* OverlayAxisParameter(FSample* sample, const SString& text)
{
    if (sample == nullptr || text.IsEmpty()) return nullptr;
    if (GParameter* p = sample->FindParmByDescriptor(text, true, true)) return p;
    // Reached only when no descriptor matched, so a text that is one parameter's descriptor and
    // another's name gives the former.
    return sample->FindParmByName(text, true);
}

// Computed parameters (event number) have no channel array: they answer
// through GetShort.
double OverlayFraction(GParameter* p, double range, SInt32 event)
{
    // With a range of 1024 a value of 256 gives 0.25 and one of 2000 gives 1.0, so events beyond
    // the range gather on the plot's edge. The range must not be 0; DrawGraph passes at least 1.
    return std::clamp(double(p->GetShort(event)) / range, 0.0, 1.0);
}

void OverlayDrawLabel(const SString& text, SInt16 h, SInt16 v)
{
    sPicGraph.MoveTo(h, v);
    sPicGraph.DrawText(text.Data(), 0, SInt16(std::min<SInt32>(text.Length(), 60)));
}

}  // namespace

FMultiGraphOverlay::FMultiGraphOverlay(LStream* inStream) : LPane(inStream) {}

FMultiGraphOverlay::FMultiGraphOverlay(const SPaneInfo& inInfo) : LPane(inInfo) {}

void FMultiGraphOverlay::RemoveAllGraphs() { fGraphs.Clear(); }

void FMultiGraphOverlay::AddGraphic(const SString& x, const SString& y)
{
    // The index is one past the last row: appending relies on the table making that row on access.
    SStringArray* row = fGraphs[fGraphs.GetNRows()];
    *(*row)[0] = x;
    *(*row)[1] = y;
}

void FMultiGraphOverlay::InsertPopulation(SInt32 index, FAnalysisNode* node, const RGBColor& color)
{
    // With three populations, index 2 inserts at offset 1 and index 9 is held to offset 3, which
    // appends. An index of 0 or less goes to the front.
    const size_t at = size_t(std::clamp<SInt32>(index - 1, 0, CountPopulations()));
    fPopulations.insert(fPopulations.begin() + std::ptrdiff_t(at), Population{node, color});
}

RGBColor FMultiGraphOverlay::GetPopulationColor(SInt32 index) const
{
    if (index >= 1 && index <= CountPopulations()) return fPopulations[size_t(index - 1)].color;
    // The next default colour: the populations take these in turn.
    static const RGBColor kDefaults[] = {{65535, 0, 0},     {0, 65535, 0},     {0, 32768, 65535},
                                         {65535, 65535, 0}, {65535, 0, 65535}, {0, 65535, 65535},
                                         {65535, 32768, 0}, {63300, 65535, 65535}};
    constexpr SInt32 n = SInt32(sizeof(kDefaults) / sizeof(kDefaults[0]));
    // The colour follows from the number of populations, not from the index asked for: with none
    // it is entry 0, with nine it is 9 % 8 = 1, the second entry again.
    return kDefaults[CountPopulations() % n];
}

FAnalysisNode* FMultiGraphOverlay::GetPopulationNode(SInt32 index) const
{
    return index >= 1 && index <= CountPopulations() ? fPopulations[size_t(index - 1)].node : nullptr;
}

void FMultiGraphOverlay::ForgetNode(FAnalysisNode* node)
{
    // The entry stays with its colour and only loses its node, so the indices of the populations
    // behind it do not shift. PopulationEvents gives no events for such an entry.
    for (Population& p : fPopulations)
        if (p.node == node) p.node = nullptr;
}

Rect FMultiGraphOverlay::GraphCell(SInt32 i) const
{
    Rect frame;
    const_cast<FMultiGraphOverlay*>(this)->CalcLocalFrameRect(frame);
    const SInt32 n = std::max<SInt32>(1, CountGraphs());
    // Five graphs give ceil(2.24) = 3 columns and (5 + 2) / 3 = 2 rows, filled row by row, so
    // graph 4 sits in the second row's second column. The integer divisions leave spare pixels at
    // the right and bottom.
    const SInt32 columns = SInt32(std::ceil(std::sqrt(double(n))));
    const SInt32 rows = (n + columns - 1) / columns;
    const SInt32 width = (frame.right - frame.left) / columns;
    const SInt32 height = (frame.bottom - frame.top) / rows;
    Rect r;
    r.left = SInt16(frame.left + (i % columns) * width);
    r.top = SInt16(frame.top + (i / columns) * height);
    r.right = SInt16(r.left + width);
    r.bottom = SInt16(r.top + height);
    return r;
}

void FMultiGraphOverlay::PopulationEvents(SInt32 index, std::vector<SInt32>& out) const
{
    // Cleared first, so that each early return below leaves an empty list.
    out.clear();
    FAnalysisNode* member = GetPopulationNode(index);
    if (fSample == nullptr || member == nullptr) return;
    const SInt32 events = fSample->GetNRows();
    FGateMgr* gates = fSample->GetGateMgr();
    // The population's events through its gate bits; a sample node's are
    // all events.
    auto* node = dynamic_cast<FPopulationNode*>(member);
    // The gates have to be computed before the mask is taken and tested; when that fails the
    // population draws nothing.
    if (node != nullptr && gates != nullptr && !node->ComputePopulationGates()) return;
    StGetFullMask mask(gates != nullptr ? node : nullptr);
    // A negative mask means no gating: the loop setup is skipped and every event is taken.
    bool allEvents = mask < 0;
    bool noData = false;
    SInt32 slot = -1;
    // Declared outside the block so that the setup is still alive while LoopingTest uses its slot
    // in the loop below.
    std::unique_ptr<StLoopSetup> loop;
    if (!allEvents) {
        loop = std::make_unique<StLoopSetup>(gates, mask, allEvents, noData, slot);
        if (loop->Error() != noErr || noData) return;
    }
    out.reserve(size_t(std::max<SInt32>(0, events)));
    for (SInt32 e = 0; e < events; ++e)
        if (allEvents || gates->LoopingTest(e, slot)) out.push_back(e);
}

void FMultiGraphOverlay::DrawSelf()
{
    Rect frame;
    CalcLocalFrameRect(frame);
    const RGBColor white = {65535, 65535, 65535};
    sPicGraph.PaintRect(frame, white);
    // Parallel to fPopulations: members[p] belongs to fPopulations[p], and the p + 1 turns the
    // offset into the 1-based index.
    std::vector<std::vector<SInt32>> members(fPopulations.size());
    for (size_t p = 0; p < fPopulations.size(); ++p) PopulationEvents(SInt32(p + 1), members[p]);
    for (SInt32 i = 0; i < CountGraphs(); ++i) DrawGraph(i, GraphCell(i), members);
    sPicGraph.PenNormal();
}

void FMultiGraphOverlay::DrawGraph(SInt32 i, const Rect& cell, const std::vector<std::vector<SInt32>>& members)
{
    Rect plot = cell;
    plot.left = SInt16(plot.left + kOverlayCellGap);
    // A cell of 100 by 100 leaves a plot from 6 to 94 across and 20 to 80 down, with room for the
    // y label above and the x label below.
    plot.top = SInt16(plot.top + kOverlayCellGap + kOverlayLabelRoom);
    plot.right = SInt16(plot.right - kOverlayCellGap);
    plot.bottom = SInt16(plot.bottom - kOverlayCellGap - kOverlayLabelRoom);
    if (plot.right - plot.left < 8 || plot.bottom - plot.top < 8) return;
    sPicGraph.PaintRect(plot, fBackground);
    const RGBColor black = {0, 0, 0};
    sPicGraph.RGBForeColor(&black);
    sPicGraph.FrameRect(&plot);

    const SString* xText = fGraphs.GetCell(i, 0);
    const SString* yText = fGraphs.GetCell(i, 1);
    sPicGraph.TextSize(9);
    if (xText != nullptr) OverlayDrawLabel(*xText, plot.left, SInt16(plot.bottom + 11));
    if (yText != nullptr && !yText->IsEmpty())
        OverlayDrawLabel(*yText, plot.left, SInt16(plot.top - 4));

    GParameter* x = xText != nullptr ? OverlayAxisParameter(fSample, *xText) : nullptr;
    GParameter* y = yText != nullptr ? OverlayAxisParameter(fSample, *yText) : nullptr;
    // The frame and labels are drawn by now, so a graph without usable data still shows its axes'
    // names.
    if (fSample == nullptr || x == nullptr || !x->IsLoaded()) return;
    if (y != nullptr && !y->IsLoaded()) return;
    const double xRange = std::max<UInt32>(1, x->GetDataRange(false));
    const double yRange = y != nullptr ? std::max<UInt32>(1, y->GetDataRange(false)) : 1.0;
    // Two pixels less, so that the data stay inside the frame's lines.
    const double w = plot.right - plot.left - 2;
    const double h = plot.bottom - plot.top - 2;

    for (size_t p = 0; p < fPopulations.size() && p < members.size(); ++p) {
        const std::vector<SInt32>& events = members[p];
        if (events.empty()) continue;
        const SInt32 n = SInt32(events.size());
        const SInt32 wanted = std::max<SInt32>(1, SInt32(double(n) * std::clamp(fPercentOfDots, 1, 100) / 100.0));
        // Takes evenly spaced events instead of the first ones: 100000 events at 10 percent want
        // 10000 dots, so every tenth is drawn.
        const SInt32 stride = std::max<SInt32>(1, n / std::min(wanted, kOverlayMaxDots));
        sPicGraph.RGBForeColor(&fPopulations[p].color);
        if (y == nullptr) {
            // A histogram: the counts of 128 bins, scaled to the tallest.
            std::vector<SInt32> bins(128, 0);
            // Histograms count all events, whatever the percentage of dots. A fraction of 0.5
            // falls in bin 64; 1.0 would give 128 and is held to the last bin, 127.
            for (SInt32 e : events) bins[std::min<size_t>(127, size_t(OverlayFraction(x, xRange, e) * 128.0))]++;
            const SInt32 top = std::max<SInt32>(1, *std::max_element(bins.begin(), bins.end()));
            sPicGraph.MoveTo(SInt16(plot.left + 1), SInt16(plot.bottom - 1));
            for (size_t b = 0; b < bins.size(); ++b)
                sPicGraph.LineTo(SInt16(plot.left + 1 + w * double(b) / 127.0),
                                 SInt16(plot.bottom - 1 - h * double(bins[b]) / double(top)));
            continue;
        }
        for (SInt32 k = 0; k < n; k += stride) {
            const SInt32 e = events[size_t(k)];
            const SInt16 ph = SInt16(plot.left + 1 + OverlayFraction(x, xRange, e) * w);
            const SInt16 pv = SInt16(plot.bottom - 1 - OverlayFraction(y, yRange, e) * h);
            // A Rect lists top, left, bottom, right, so the vertical position comes first.
            const Rect dot = {pv, ph, SInt16(pv + 1), SInt16(ph + 1)};
            sPicGraph.PaintRect(&dot);
        }
    }
}
