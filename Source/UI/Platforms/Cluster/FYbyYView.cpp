/*
 * Lays out the triangle of parameter pairs as numbered picture items and draws the labels around
 * it. Items come in blocks of NGraphsPerPopulation: block 0 holds the cell backgrounds, block a
 * the graphs of population a in the same places. ForEachCell fixes the numbering inside a block;
 * PlaceCell turns a number into a position and queues the plot. Positions are fractions of
 * GetDrawingRect, so the graphs and DrawLabels stay aligned just as long as both use that
 * rectangle and CellSize.
 */
#include "Source/UI/Platforms/Cluster/FYbyYView.h"

#include "Platform/PowerPlant/UTextTraits.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/UI/Workspace/WorkspaceAccess.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"

#include <algorithm>
#include <memory>

namespace {
constexpr const char* kYbyYSource = "FYbyYView.cpp";
constexpr RGBColor kYbyYLabelColor = {0, 0, 65535};
constexpr RGBColor kYbyYBlack = {0, 0, 0};
constexpr RGBColor kYbyYWhite = {65535, 65535, 65535};
}  // namespace

// The graphs stand on white, so that every cluster colour shows.
FYbyYView::FYbyYView(LStream* inStream) : FMultiNodeMultiGraph(inStream) { SetBackgroundColor(kYbyYWhite); }

FYbyYView::FYbyYView(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo)
    : FMultiNodeMultiGraph(inPaneInfo, inViewInfo)
{
    SetBackgroundColor(kYbyYWhite);
}

FYbyYView::~FYbyYView() = default;

void FYbyYView::SetParameters(const SStringArray& names)
{
    // The list is emptied before copying, so names must not be the list that GetParameters
    // returns.
    fNames.Clear();
    for (SInt32 i = 0; i < names.GetCount(); ++i) *fNames[SStringArray::NextNewElement] = *names[i];
    RecreateGraphs();
}

void FYbyYView::SetShowHistograms(bool show)
{
    if (show == fShowHistograms) return;
    fShowHistograms = show;
    // The switch changes the cell count and so the item numbers: three parameters give six cells
    // with histograms, three without.
    RecreateGraphs();
}

Rect FYbyYView::GetDrawingRect()
{
    Rect r = GMultiPicView::GetDrawingRect();
    // The limit keeps a view lower than the band from getting an inverted rectangle: a height of 8
    // yields an empty one.
    r.top = SInt16(std::min<SInt32>(r.top + kLabelBand, r.bottom));
    return r;
}

SInt32 FYbyYView::CellsPerSide() const { return fShowHistograms ? CountParameters() : CountParameters() - 1; }

float FYbyYView::CellSize() const
{
    const SInt32 c = CellsPerSide();
    if (c <= 0) return 0.0f;
    // The gaps, one more than the cells, come off first: four cells leave (1 - 0.05) / 4 = 0.2375
    // each. A lone cell is cut from 0.98 to 0.784. No cells gives 0 and avoids the division.
    float d = (1.0f - kGap * float(c + 1)) / float(c);
    if (c == 1) d *= 0.8f;
    return d;
}

SInt32 FYbyYView::NGraphsPerPopulation()
{
    // Without a population there are not even backgrounds; a caller that divides by the count must
    // test for 0, as RecreatePicItem does.
    if (GetNPopulations() == 0) return 0;
    const SInt32 p = CountParameters();
    return p * (p - 1) / 2 + (fShowHistograms ? p : 0);
}

template <typename Visit>
void FYbyYView::ForEachCell(Visit visit) const
{
    const SInt32 p = CountParameters();
    // Without histograms the diagonal is skipped and the columns close up by one. For three
    // parameters, row 0 pairs x = 1, 2 in columns 0, 1 as items 1, 2, and row 1 has x = 2 in
    // column 1 as item 3.
    const SInt32 shift = fShowHistograms ? 0 : 1;
    SInt32 k = 0;
    for (SInt32 row = 0; row < p; ++row)
        for (SInt32 x = row + shift; x < p; ++x)
            if (!visit(++k, row, x - shift, x, row)) return;
}

void FYbyYView::PlaceCell(SInt32 a, SInt32 k, SInt32 row, SInt32 column, SInt32 x, SInt32 y)
{
    const SInt32 n = NGraphsPerPopulation();
    // With six cells, cell 3 of population 2 is item 2 * 6 + 3 = 15. Appending relies on lower
    // numbers being placed already.
    const SInt32 item = a * n + k;
    const float d = CellSize();
    const float h = float(column) * (d + kGap) + kGap;
    const float v = float(row) * (d + kGap) + kGap;
    PicItem* pic = a == 0 ? GetBackgroundPic(true) : nullptr;
    if (item > CountItems())
        AddPicItem(pic, h, v, d, d);
    else
        ReplacePicItem(item, pic, h, v, d, d);
    if (a == 0) return;
    const Rect r = GetDrawingRect();
    MultiGraphPlotRequest request;
    request.xName = *fNames[x];
    // On the diagonal the Y name stays unset, as a histogram has one parameter.
    if (x != y) request.yName = *fNames[y];
    request.color = a <= SInt32(fColorList.size()) ? fColorList[size_t(a - 1)] : kYbyYBlack;
    request.population = a;
    request.item = item;
    request.width = r.right - r.left;
    request.height = r.bottom - r.top;
    QueuePlotTask(request);
}

void FYbyYView::RecreateGraphForNode(SInt32 a)
{
    if (a > GetNPopulations()) {
        AssertionFailed("idx <= fNodeList.GetCount()", kYbyYSource, __LINE__);
        return;
    }
    // Passes over the backgrounds, a = 0, while the list has no population.
    if (GetNPopulations() < std::max<SInt32>(a, 1)) return;
    ForEachCell([&](SInt32 k, SInt32 row, SInt32 column, SInt32 x, SInt32 y) {
        PlaceCell(a, k, row, column, x, y);
        return true;
    });
    Refresh();
}

void FYbyYView::RecreatePicItem(SInt32 item)
{
    const SInt32 n = NGraphsPerPopulation();
    if (n <= 0 || item < 1) return;
    // Reverses PlaceCell's numbering: with six cells, item 12 gives 11 / 6 = 1, so it is cell 6 of
    // population 1. Without the - 1 it would fall into block 2.
    const SInt32 a = (item - 1) / n;
    if (GetNPopulations() < std::max<SInt32>(a, 1)) return;
    ForEachCell([&](SInt32 k, SInt32 row, SInt32 column, SInt32 x, SInt32 y) {
        if (a * n + k > item) return false;
        if (a * n + k == item) PlaceCell(a, k, row, column, x, y);
        return true;
    });
}

void FYbyYView::DrawLabels()
{
    FPopulationNode* first = GetPopulationNode(1);
    FSample* sample = first != nullptr ? first->ParentSample() : nullptr;
    if (sample == nullptr) return;
    FWorkspace* workspace = GetWorkspace() != nullptr ? GetWorkspace() : first->GetWorkspace();
    GenericPreferences* prefs = WorkspacePrefsOf(workspace);
    TextTraitsRecord traits = prefs != nullptr
                                  ? prefs->GetPreferenceSource(GW_GraphAxesTextTraits)->GW_GraphAxesTextTraits
                                  : StandardGraphTextTraits();
    traits.color = kYbyYLabelColor;
    UTextTraits::SetPortTextTraits(traits);
    sPicGraph.RGBForeColor(&kYbyYLabelColor);

    const Rect r = GetDrawingRect();
    const SInt32 width = r.right - r.left;
    const SInt32 height = r.bottom - r.top;
    const float d = CellSize();
    const SInt32 start = fShowHistograms ? 0 : 1;
    const SInt32 cellW = SInt32(float(width) * d);
    const SInt32 cellH = SInt32(float(height) * d);
    for (SInt32 i = start; i < CountParameters(); ++i) {
        const SInt32 k = i - start;
        GParameter* parm = sample->FindParmByName(*fNames[i], false);
        if (parm == nullptr) continue;
        SString label = parm->Stain().IsEmpty() ? parm->Name() : parm->Stain();
        const SInt16 textWidth = TextWidth(label.Data(), 0, SInt16(std::min<SInt32>(label.Length(), 255)));
        const SInt32 x = r.left + SInt32((float(k) * (d + kGap) + kGap) * float(width));
        const SInt32 y = r.top + SInt32((float(i) * (d + kGap) + kGap) * float(height));
        if (i > 0 || fShowHistograms) {
            sPicGraph.MoveTo(SInt16(x + cellW / 2 - textWidth / 2), kLabelBand);
            sPicGraph.DrawText(label.Data(), 0, SInt16(label.Length()));
        }
        // With histograms row 0 starts at the left edge and has no room for a label; without them
        // the last parameter has no row.
        const bool rowLabel = fShowHistograms ? i >= 1 : i <= CountParameters() - 2;
        if (rowLabel) {
            // Without histograms x belongs to column i - 1 but row i starts at column i, so one
            // cell step is added to end the label just left of the row's first graph.
            const SInt32 right = (x - 2) + SInt32(float(width) * float(start) * (d + kGap));
            sPicGraph.MoveTo(SInt16(right - textWidth), SInt16(y + cellH / 2 - 5));
            sPicGraph.DrawText(label.Data(), 0, SInt16(label.Length()));
        }
    }
}

void FYbyYView::DrawSelf()
{
    // White in the bitmaps is transparent: the view's own ground shows there.
    Rect frame;
    CalcLocalFrameRect(frame);
    sPicGraph.PaintRect(frame, GetBackgroundColor());
    DrawLabels();
    FMultiNodeMultiGraph::DrawSelf();
}

Pic* FYbyYView::GetPic()
{
    Rect r = GetDrawingRect();
    auto outer = std::make_unique<Pic>("FYbyY picture");
    auto inner = std::make_unique<Pic>("FYbY graphs");
    {
        StPicOpen open(inner.get(), r);
        DrawForPic();
    }
    Rect all = r;
    // The outer picture reaches up by the band, since the inner one covers the graphs alone and
    // would cut off the column labels.
    all.top = SInt16(r.top - kLabelBand);
    {
        StPicOpen open(outer.get(), all);
        sPicGraph.DrawPicture(inner.get(), r);
        DrawLabels();
    }
    return outer.release();
}
