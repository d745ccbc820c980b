// Pictures of graph nodes: which layers a composed graph holds for its flags,
// the bitmap that replaces a plot, gate layers, framing with and without a
// gating history, and the rectangle scaling the framing relies on.
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "Source/Data/Gates/FBackgroundGate.h"
#include "Source/Data/GraphingAlgsAndObjs/SLayoutOptionRec.h"
// The background-gate dialog draws its histogram in the windows layer.
#include "Source/UI/HighLevelAppObjects/ClassLibraryServices.h"
#include "Tests/Source/Gates/GateComputeTestSupport.h"
#include "Tests/Source/GraphingAlgsAndObjs/MultiPlotTestSupport.h"

namespace {

using namespace plottest;

// Takes its edges x first, as left, top, right, bottom, while the Rect aggregate is filled as top,
// left, bottom, right. Expected rectangles in the tests therefore read R(left, top, right,
// bottom); R(51, 6, 306, 261) starts at x 51, y 6.
Rect R(SInt16 left, SInt16 top, SInt16 right, SInt16 bottom) { return Rect{top, left, bottom, right}; }

bool Same(const Rect& a, const Rect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The recorded bytes of a picture.
std::string Recorded(Pic* pic)
{
    PicHandle h = pic->GetPicHandle();
    // A picture without a handle yields an empty string, so a text search in it finds nothing
    // instead of dereferencing null.
    if (h == nullptr) return {};
    // The length is passed explicitly because recorded picture data may contain zero bytes, at
    // which a plain C string would end.
    return std::string(reinterpret_cast<const char*>(*h), size_t(GetHandleSize(reinterpret_cast<Handle>(h))));
}

// Keeps the layer order of the list, so comparing the result with an expected vector checks the
// stacking order as well as the titles.
std::vector<std::string> Titles(PicList* list)
{
    std::vector<std::string> titles;
    // List items are numbered from 1, hence the inclusive upper bound; an empty list skips the
    // loop.
    for (SInt32 i = 1; i <= SInt32(list->GetCount()); ++i) titles.push_back(TitleOf(list->GetItem(i)));
    return titles;
}

class GraphNodePicturesTest : public MultiPlotTest {
protected:
    void SetUp() override
    {
        MultiPlotTest::SetUp();
        // Both channels cycle through 0 to 255. Since 7 and 256 share no factor, the second also
        // reaches each value once in 256 events but in another order: event 40 gets 40 on the
        // first and 280 % 256 = 24 on the second. The events thus spread over the plane instead of
        // lying on its diagonal.
        SetChannels([](SInt32 i) { return UInt16(i % 256); }, [](SInt32 i) { return UInt16((i * 7) % 256); });
    }
    // A rectangular gate child of A on the axes x and y.
    FPopulationNode* AddRectangle(const char* name, const char* xName, const char* yName)
    {
        // The axis names go on both the specification and the outline. They decide on which graphs
        // the gate can be displayed, which the selector test relies on with a gate on X and Z.
        GraphSpec gateSpec;
        gateSpec.SetXAxisName(SString(xName));
        gateSpec.SetYAxisName(SString(yName));
        ObPolygon* outline =
            gatecompute::Outline(kObRectangleType, {Point{10, 10}, Point{10, 100}, Point{100, 100}, Point{100, 10}});
        outline->SetXAxisName(SString(xName));
        outline->SetYAxisName(SString(yName));
        // The gate has to exist before its population, because the node is created from the gate's
        // bit. The node is then hung below A, and last the gate is pointed back at it.
        FPolygonGate* gate = gates->MakeGate(&gateSpec, outline, nullptr);
        FPopulationNode* node = root->CreatePopulationNode(SString(name), a, gate->GetGateBit());
        root->AddPopulationNode(node, a);
        gate->SetPopulation(node);
        return node;
    }
    // Calls the flag-driven GetPicture with the fixture's specification and takes ownership of the
    // returned list. The gate argument selects the outlines: -1 for none, -2 for those of the
    // displayable children, otherwise the mask bit of one child. The area covered comes back in
    // out.
    std::unique_ptr<PicList> Graph(FPopulationNode* node, SInt16 gate, UInt32 flags, SLayoutOptionRec* option,
                                   Rect& out)
    {
        return std::unique_ptr<PicList>(node->GetPicture(&spec, gate, flags, option, out, 0));
    }
};

TEST_F(GraphNodePicturesTest, FlagsChooseTheLayersOfTheComposedGraph)
{
    AddRectangle("B", "X", "Y");
    struct Case {
        UInt32 flags;
        std::vector<std::string> titles;
    };
    // Read together, the cases give the flag meanings: 0x2 leaves out the axes, 0x4 the plot and
    // 0x200 the gate layer, so 0x2 | 0x4 keeps the gates alone. 0x10 keeps the plot as vector
    // drawing and 0x8 asks for a bitmap.
    const Case cases[] = {
        {0x2 | 0x4 | 0x200, {}},
        {0x2 | 0x10 | 0x200, {"PlotGraph"}},
        // This specification refuses vector export: the plot becomes a bitmap.
        {0x2 | 0x200, {"GetPic Compressor"}},
        {0x4 | 0x200, {"Axes Pic"}},
        {0x2 | 0x4, {"GraphNodeItems"}},
        {0x2 | 0x8 | 0x200, {"GetPic Compressor"}},
    };
    for (const Case& c : cases) {
        Rect out{};
        auto list = Graph(a, -2, c.flags, nullptr, out);
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(TitleOf(list.get()), "Graph List");
        EXPECT_EQ(list->GetType(), OSType('PLst'));
        EXPECT_TRUE(list->IsGrouped());
        std::vector<std::string> titles = Titles(list.get());
        // "PlotGraph" is a marker in the table, not a title to match. The empty check must come
        // first, as the first case has no element 0.
        if (!c.titles.empty() && c.titles[0] == "PlotGraph") {
            // The renderer names its own list; only its presence matters here.
            ASSERT_EQ(titles.size(), 1u);
            EXPECT_NE(titles[0], "GetPic Compressor");
            continue;
        }
        EXPECT_EQ(titles, c.titles);
    }
}

TEST_F(GraphNodePicturesTest, WithoutAnyLayerTheListHasTheContentBoundsAndOutRectIsTheContent)
{
    Rect out{};
    auto list = Graph(a, -2, 0x2 | 0x4 | 0x200, nullptr, out);
    EXPECT_EQ(list->GetCount(), 0u);
    // Even without items the list carries a size: the content area, 255 by 255, inside the margins
    // that the axes would use.
    EXPECT_TRUE(Same(list->TileSize(), R(51, 6, 306, 261)));
    EXPECT_TRUE(Same(out, R(51, 6, 306, 261)));
}

TEST_F(GraphNodePicturesTest, AForcedBitmapIs256SquareAndKeepsItsPlaceAfterTheAxes)
{
    Rect out{};
    auto list = Graph(a, -1, 0x8 | 0x200, nullptr, out);
    ASSERT_EQ(Titles(list.get()), (std::vector<std::string>{"Axes Pic", "GetPic Compressor"}));
    auto* bitmap = dynamic_cast<PicBitmap*>(list->GetItem(2));
    ASSERT_NE(bitmap, nullptr);
    // The bitmap's own bounds are 256 by 256, one pixel for each channel value, but it is placed
    // in the 255 by 255 content rectangle checked next.
    EXPECT_TRUE(Same(bitmap->BoundingRect(false), R(0, 0, 256, 256)));
    EXPECT_TRUE(Same(bitmap->GetListRect(), R(51, 6, 306, 261)));
    // Flag 0x10 wins over a forced bitmap.
    auto vector = Graph(a, -1, 0x8 | 0x10 | 0x200, nullptr, out);
    // The count is asserted first so that item 2 exists; the failed cast then shows that the plot
    // is there but is no bitmap.
    ASSERT_EQ(vector->GetCount(), 2u);
    EXPECT_EQ(dynamic_cast<PicBitmap*>(vector->GetItem(2)), nullptr);
}

TEST_F(GraphNodePicturesTest, OnlyGatesDisplayableOnTheAxesAndMatchingTheSelectorAreDrawn)
{
    FPopulationNode* onAxes = AddRectangle("B", "X", "Y");
    // Z has to be added before a gate can be defined on it.
    AddParameter("Z");
    AddRectangle("C", "X", "Z");
    // Uses the recorded size as a measure of what was drawn. Names and frequencies are switched
    // off, so a difference between two selectors can come only from the outlines.
    auto size = [&](SInt16 selector) {
        std::unique_ptr<Pic> pic(a->DrawGraphItems(&spec, selector, false, false, false, -1));
        EXPECT_EQ(TitleOf(pic.get()), "GraphNodeItems");
        return pic->GetSize();
    };
    // The baseline: an empty gate layer still has a size of its own, so the other sizes are
    // compared with this one and not with zero.
    const SInt32 none = size(-1);
    const SInt32 all = size(-2);
    const SInt32 onlyB = size(onAxes->GetMaskBit());
    EXPECT_GT(all, none);
    // C's outline lies on other axes: every gate draws what B alone draws.
    EXPECT_EQ(all, onlyB);
    // A bit no child carries draws nothing.
    EXPECT_EQ(size(SInt16(onAxes->GetMaskBit() + 20)), none);
}

TEST_F(GraphNodePicturesTest, AgainstAParentTheLabelIsTheNameAndTheFrequencyOfTheParentsEvents)
{
    FPopulationNode* b = AddRectangle("Bgate", "X", "Y");
    const SInt16 parentBit = a->GetMaskBit();
    // The events of A and of A and B, counted on masks built here.
    SInt32 both = GMM_NewMask(SInt16(gates->GetMaskSize()));
    GMM_ModifyBit(both, parentBit, 1);
    gates->ComputeGate(both);
    const SInt32 inA = gates->Count(both);
    GMM_ModifyBit(both, b->GetMaskBit(), 1);
    gates->ComputeGate(both);
    const SInt32 inB = gates->Count(both);
    // Released before the assertions, because a failing ASSERT leaves the test at once and would
    // skip the release.
    GMM_ReleaseMask(both);
    ASSERT_EQ(inA, 500);
    // With no events in B the expected frequency would be 0 and say little about the division.
    ASSERT_GT(inB, 0);
    SString frequency;
    GenericPreferences* figures = PrefObj(spec.GetPrefsSource());
    // The text must match the label digit for digit, so it is formatted with the significant
    // figures of the specification's preferences, or 3 without them. The casts keep the division
    // from truncating: 50 of 500 events gives 10 percent, where integer division would give 0.
    frequency.Assign(double(inB) / double(inA) * 100.0, figures != nullptr ? figures->GetSigFigs() : 3);

    struct Case {
        bool frequencies, names;
        bool hasName, hasFrequency;
    };
    const Case cases[] = {
        {true, true, true, true},
        {true, false, false, true},
        {false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.frequencies) + std::to_string(c.names));
        // Passing the parent's bit as the last argument makes its events the base of the
        // percentage; the tests that want no such base pass -1.
        std::unique_ptr<Pic> pic(a->DrawGraphItems(&spec, -2, c.frequencies, c.names, false, parentBit));
        // Label text is stored readably in the recording, so searching the bytes shows whether a
        // name or number was drawn.
        const std::string bytes = Recorded(pic.get());
        EXPECT_EQ(bytes.find("Bgate") != std::string::npos, c.hasName);
        EXPECT_EQ(bytes.find(Str(frequency)) != std::string::npos, c.hasFrequency) << Str(frequency);
    }
}

TEST_F(GraphNodePicturesTest, OptionShowFlagsHideNamesAndFrequenciesOfLabels)
{
    AddRectangle("B", "X", "Y");
    // Gate names are switched on explicitly, since otherwise hiding them through the option would
    // leave the size unchanged and the first comparison below would fail.
    PrefObj(workspace.WorkspacePreferences())->SetPreferenceSource(GW_ShowGateNamesOnGraphs)->GW_ShowGateNamesOnGraphs = true;
    auto gateLayerSize = [&](UInt32 show) {
        SLayoutOptionRec option;
        option.showFlags = show;
        Rect out{};
        // 0x2 | 0x4 removes axes and plot, so the gate layer is the single item and its size can
        // be read from position 1.
        auto list = Graph(a, -2, 0x2 | 0x4, &option, out);
        EXPECT_EQ(list->GetCount(), 1u);
        return list->GetItem(1)->GetSize();
    };
    const SInt32 both = gateLayerSize(0);
    // 0x2000000 hides the names and 0x10000 the frequencies. Each step must make the recording
    // strictly smaller, which shows that the two flags act separately.
    const SInt32 noNames = gateLayerSize(0x2000000);
    const SInt32 nothing = gateLayerSize(0x2000000 | 0x10000);
    EXPECT_GT(both, noNames);
    EXPECT_GT(noNames, nothing);
}

TEST_F(GraphNodePicturesTest, FramingLayerZeroWithoutHistoryDrawsOnlyTheAxes)
{
    SLayoutOptionRec option;
    const Rect bounds = R(0, 0, 400, 400);
    Rect out{};
    // This overload frames the graph in given bounds. Its last argument, 0, is the layer, and the
    // default option lacks 0x40, so no history is added.
    std::unique_ptr<PicList> framed(a->GetPicture(&spec, bounds, &option, false, out, true, 0));
    EXPECT_EQ(TitleOf(framed.get()), "GraphNode GetPic");
    ASSERT_EQ(framed->GetCount(), 1u);
    // The framed result wraps the graph as a nested list, so the axes are found one level down and
    // not among the outer items.
    auto* graph = dynamic_cast<PicList*>(framed->GetItem(1));
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(Titles(graph), (std::vector<std::string>{"Axes Pic"}));
}

TEST_F(GraphNodePicturesTest, AFramedGraphWithAStripHistoryFillsTheRestOfTheBounds)
{
    const Rect bounds = R(0, 0, 400, 400);
    for (const bool horizontal : {true, false}) {
        SCOPED_TRACE(horizontal);
        SLayoutOptionRec option;
        // 0x40 asks for the gating history; 0x80 lays it out horizontally, and without it the
        // strip runs vertically.
        option.showFlags = 0x40 | (horizontal ? 0x80 : 0);
        Rect out{};
        std::unique_ptr<PicList> framed(a->GetPicture(&spec, bounds, &option, false, out, true, 0));
        ASSERT_EQ(Titles(framed.get()), (std::vector<std::string>{"GraphNode History", "Graph List"}));
        const Rect h = framed->GetItem(1)->GetListRect();
        const Rect g = framed->GetItem(2)->GetListRect();
        // The strip spans the bounds along its direction; the graph lies
        // beyond it, flush with the far edge, inside the bounds.
        if (horizontal) {
            EXPECT_EQ(h.left, 0);
            EXPECT_EQ(h.right, 400);
            EXPECT_GE(g.top, h.bottom);
            EXPECT_EQ(g.bottom, 400);
            EXPECT_LE(g.right, 400);
        } else {
            EXPECT_EQ(h.top, 0);
            EXPECT_EQ(h.bottom, 400);
            EXPECT_GE(g.left, h.right);
            EXPECT_EQ(g.right, 400);
            EXPECT_LE(g.bottom, 400);
        }
        // The area covered holds the history and the graph's content.
        EXPECT_LE(out.left, std::min(h.left, g.left));
        EXPECT_LE(out.top, std::min(h.top, g.top));
        EXPECT_GE(out.right, h.right);
        EXPECT_GE(out.bottom, h.bottom);
    }
}

TEST_F(GraphNodePicturesTest, AGridHistoryIsHalvedWhenItWouldNearlyFillTheBounds)
{
    SLayoutOptionRec option;
    // 0x8000000 turns the strip into a grid, in addition to the history and direction flags.
    option.showFlags = 0x40 | 0x80 | 0x8000000;
    // History 336 x 300 (one cell): bounds 95 % as large would scale it by 0.95.
    const Rect bounds = R(0, 0, 319, 285);
    Rect out{};
    std::unique_ptr<PicList> framed(a->GetPicture(&spec, bounds, &option, false, out, true, 0));
    ASSERT_EQ(framed->GetCount(), 2u);
    EXPECT_TRUE(Same(framed->GetItem(1)->GetListRect(), R(0, 0, 168, 150)));
    // The graph takes the next cell, halved too: right of the history.
    EXPECT_TRUE(Same(framed->GetItem(2)->GetListRect(), R(171, 0, 339, 150)));
}

TEST_F(GraphNodePicturesTest, AStripHistoryOfAFirstLevelNodeIsOneCellAndTwoBlanks)
{
    for (const bool horizontal : {true, false}) {
        SCOPED_TRACE(horizontal);
        Rect cell{};
        // The third argument selects the grid, so false gives the strip. The cell rectangle is an
        // output that matters for the grid and is not looked at here.
        std::unique_ptr<PicList> history(a->GetHistory(horizontal, false, false, cell, 0, nullptr));
        EXPECT_EQ(TitleOf(history.get()), "GraphNode History");
        ASSERT_EQ(history->GetCount(), 3u);
        EXPECT_EQ(TitleOf(history->GetItem(2)), "HistoryBackground");
        EXPECT_EQ(TitleOf(history->GetItem(3)), "HistoryBackground");
        // A's gate is no outline: its cell is a blank of the layout size.
        const Rect first = history->GetItem(1)->GetListRect();
        EXPECT_TRUE(Same(first, R(0, 0, 336, 300)));
        // The third cell shows the spacing, a gap of 6 along the strip: horizontally it starts at
        // 2 * 342 = 684, vertically at 2 * 306 = 612.
        const Rect third = history->GetItem(3)->GetListRect();
        if (horizontal)
            EXPECT_TRUE(Same(third, R(2 * 342, 0, 2 * 342 + 336, 300)));
        else
            EXPECT_TRUE(Same(third, R(0, 2 * 306, 336, 2 * 306 + 300)));
    }
}

TEST_F(GraphNodePicturesTest, AGridHistoryPutsTheGraphCellBesideTheHistory)
{
    for (const bool horizontal : {true, false}) {
        SCOPED_TRACE(horizontal);
        Rect cell{};
        std::unique_ptr<PicList> history(a->GetHistory(horizontal, false, true, cell, 0, nullptr));
        // Unlike the strip, the grid adds no blank cells. The slot for the graph is reported
        // through the cell argument instead: 342 to 678 across, or 306 to 606 down.
        ASSERT_EQ(history->GetCount(), 1u);
        // Two cells (history and graph) make rows of k = 2: the graph lies
        // right of the history (row-major) or below it (column-major).
        if (horizontal)
            EXPECT_TRUE(Same(cell, R(342, 0, 678, 300)));
        else
            EXPECT_TRUE(Same(cell, R(0, 306, 336, 606)));
    }
}

TEST_F(GraphNodePicturesTest, DefiningGatePictures)
{
    // B serves below first as the gate to be defined and then also as the back-gating node.
    FPopulationNode* b = AddRectangle("B", "X", "Y");
    // No population: nothing.
    EXPECT_EQ(a->DefiningGatePict(nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr), nullptr);
    // A gate with a specification: the parent's graph with only that gate.
    std::unique_ptr<PicItem> pic(a->DefiningGatePict(b, nullptr, 0, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr));
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(TitleOf(pic.get()), "Graph List");
    // With a back-gating node: the three layers flattened into one bitmap,
    // the defining gate's outline on top at the content rectangle.
    RGBColor ungated = kGray6, gated = kRed, back = kWhite;
    bool ungatedFlag = false, gatedFlag = true;
    std::unique_ptr<PicItem> overlay(a->DefiningGatePict(b, b, 0, &ungated, &gated, &back, 0, 0, &ungatedFlag,
                                                         &gatedFlag));
    auto* list = dynamic_cast<PicList*>(overlay.get());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(TitleOf(list), "overlay backgate");
    // The flattened layers count as one item, so only the bitmap and the outline remain, with the
    // outline last and therefore drawn on top.
    ASSERT_EQ(list->GetCount(), 2u);
    EXPECT_NE(dynamic_cast<PicBitmap*>(list->GetItem(1)), nullptr);
    // The bitmap covers the whole 336 by 300 layout, axes margins included, while the outline is
    // placed only over the content area inside it.
    EXPECT_TRUE(Same(list->GetItem(1)->GetListRect(), R(0, 0, 336, 300)));
    EXPECT_EQ(TitleOf(list->GetItem(2)), "Graph List");
    EXPECT_TRUE(Same(list->GetItem(2)->GetListRect(), R(51, 6, 306, 261)));
}

TEST_F(GraphNodePicturesTest, TheBackgroundGateDialogShowsAHistogramOfTheParameter)
{
    RGBColor unused{};
    // Either a missing node or a missing parameter is enough to get no plot.
    EXPECT_EQ(FBackgroundGate::GetHistogramPlot(a, nullptr, unused), nullptr);
    EXPECT_EQ(FBackgroundGate::GetHistogramPlot(nullptr, x, unused), nullptr);
    std::unique_ptr<PicList> plot(FBackgroundGate::GetHistogramPlot(a, x, unused));
    ASSERT_NE(plot, nullptr);
    EXPECT_EQ(TitleOf(plot.get()), "Graph List");
    // Axes, the plot and an empty gate layer (no gate is selected).
    ASSERT_EQ(plot->GetCount(), 3u);
    EXPECT_EQ(TitleOf(plot->GetItem(1)), "Axes Pic");
    // Only the size is checked, because the plot's title is chosen by the renderer.
    EXPECT_GT(plot->GetItem(2)->GetSize(), 0);
    // A reference picture without outlines. Equal sizes show that the dialog's gate layer is as
    // empty as this one.
    std::unique_ptr<Pic> noGates(a->DrawGraphItems(&spec, -1, false, false, false, -1));
    EXPECT_EQ(TitleOf(plot->GetItem(3)), "GraphNodeItems");
    EXPECT_EQ(plot->GetItem(3)->GetSize(), noGates->GetSize());
}

TEST_F(GraphNodePicturesTest, ScalingRectangles)
{
    struct Case {
        Rect in;
        float sx, sy;
        Rect scaled, fullScaled;
    };
    // ScaleRect keeps the top left corner and scales width and height; FullScaleRect scales the
    // four coordinates. For the first case, 100 * 0.5 and 200 * 0.25 both give 50, so the former
    // ends at 60, 70, while the latter moves the corner to 5, 5 and ends at 55, 55. Fractions
    // below one half drop: in the last case 1.2 becomes 1 and 2.4 becomes 2.
    const Case cases[] = {
        {R(10, 20, 110, 220), 0.5f, 0.25f, R(10, 20, 60, 70), R(5, 5, 55, 55)},
        {R(0, 0, 336, 300), 0.95f, 0.95f, R(0, 0, 319, 285), R(0, 0, 319, 285)},
        {R(-10, -10, 10, 10), 1.5f, 1.5f, R(-10, -10, 20, 20), R(-15, -15, 15, 15)},
        {R(3, 3, 6, 6), 0.4f, 0.4f, R(3, 3, 4, 4), R(1, 1, 2, 2)},
    };
    for (const Case& c : cases) {
        // Both functions change the rectangle in place, so each works on its own copy of the
        // input.
        Rect scaled = c.in, full = c.in;
        FGraphNode::ScaleRect(&scaled, c.sx, c.sy);
        FGraphNode::FullScaleRect(&full, c.sx, c.sy);
        EXPECT_TRUE(Same(scaled, c.scaled)) << scaled.left << "," << scaled.top << "," << scaled.right << ","
                                            << scaled.bottom;
        EXPECT_TRUE(Same(full, c.fullScaled)) << full.left << "," << full.top << "," << full.right << ","
                                              << full.bottom;
    }
}

}  // namespace
