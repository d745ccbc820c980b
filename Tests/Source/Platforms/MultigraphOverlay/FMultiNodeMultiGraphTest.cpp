// The population-by-graph matrix: the block layout kept through population
// and graph changes, colours, the messages of its nodes, the plot task's
// data, and plots rendered in each population's colour.
#include "Source/UI/Platforms/MultigraphOverlay/FMultiNodeMultiGraph.h"

#include "Platform/Toolbox/MacMemory.h"
#include "SClass/PanesAndViews/SPopUpPalette.h"
#include "Tests/Source/Platforms/MultigraphOverlay/MultiPicTestSupport.h"
#include "Tests/Source/Workspace/Nodes/StatNodeTestSample.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace stattree;

namespace {

constexpr RGBColor kMNMGRed = {65535, 0, 0};
constexpr RGBColor kMNMGGreen = {0, 65535, 0};
constexpr RGBColor kMNMGBlue = {0, 0, 65535};

// One row of graphs side by side, every population of a graph in the same
// cell, as the overlay lays them out. In tag mode a population's pictures
// are titled by its name and graph; in plot mode they are asked of the task.
class MNMGTestMatrix : public FMultiNodeMultiGraph {
public:
    MNMGTestMatrix(SInt16 w, SInt16 h, SInt32 graphs)
        : FMultiNodeMultiGraph(MultiPicPaneInfo(w, h), SViewInfo{}), graphs(graphs)
    {
    }
    using FMultiNodeMultiGraph::DrawSelf;

    SInt32 NGraphsPerPopulation() override { return graphs; }
    void RecreateGraphForNode(SInt32 p) override
    {
        rebuilt.push_back(p);
        const Rect d = GetDrawingRect();
        for (SInt32 g = 1; g <= graphs; ++g) {
            const SInt32 index = p * graphs + g;
            const float h = float(g - 1) / float(graphs);
            const float w = 1.0f / float(graphs);
            PicItem* pic = nullptr;
            if (p == 0) {
                pic = GetBackgroundPic(true);
            } else if (!plot) {
                FPopulationNode* node = GetPopulationNode(p);
                const std::string tag = (names.count(node) != 0 ? names[node] : std::string("-")) + std::to_string(g);
                pic = new Pic(tag.c_str());
            }
            if (index > CountItems())
                AddPicItem(pic, h, 0.0f, 1.0f, w);
            else
                ReplacePicItem(index, pic, h, 0.0f, 1.0f, w);
            if (plot && p > 0) {
                MultiGraphPlotRequest request;
                request.xName = SString(graphNames[size_t(g - 1)].first);
                request.yName = SString(graphNames[size_t(g - 1)].second);
                request.color = GetPopulationColor(p);
                request.population = p;
                request.item = index;
                request.width = SInt32((d.right - d.left) / graphs);
                request.height = d.bottom - d.top;
                QueuePlotTask(request);
            }
        }
    }

    std::vector<std::string> Titles() const
    {
        std::vector<std::string> out;
        for (SInt32 i = 1; i <= CountItems(); ++i) {
            SString title;
            if (const PicViewInfo* item = GetItem(i); item->pic != nullptr) item->pic->GetTitle(title);
            out.push_back(std::string(title.Data(), size_t(title.Length())));
        }
        return out;
    }

    SInt32 graphs;
    bool plot = false;
    std::vector<std::pair<const char*, const char*>> graphNames;
    std::map<FPopulationNode*, std::string> names;
    std::vector<SInt32> rebuilt;
};

struct MNMGRecorder : public LListener {
    std::vector<MessageT> messages;
    std::vector<SInt32> removed;
    void ListenToMessage(MessageT inMessage, void* ioParam) override
    {
        messages.push_back(inMessage);
        if (inMessage == kMultiGraphNodeRemoved) removed.push_back(*static_cast<SInt32*>(ioParam));
    }
};

class MultiNodeMultiGraphTest : public StatTree {
protected:
    std::unique_ptr<MNMGTestMatrix> Matrix(SInt32 graphs, SInt16 w = 200, SInt16 h = 100)
    {
        auto m = std::make_unique<MNMGTestMatrix>(w, h, graphs);
        m->SetWorkspace(&workspace);
        m->names = {{a, "A"}, {b, "B"}, {c, "C"}};
        return m;
    }
    static bool SameColor(const RGBColor& x, const RGBColor& y)
    {
        return x.red == y.red && x.green == y.green && x.blue == y.blue;
    }
};

using Titles = std::vector<std::string>;

}  // namespace

TEST_F(MultiNodeMultiGraphTest, PopulationChangesKeepTheBlocksInOrder)
{
    auto m = Matrix(2);
    m->RecreateGraphs();
    m->InsertPopulation(a, kMNMGRed, 1);
    m->InsertPopulation(b, kMNMGGreen, 2);
    m->InsertPopulation(c, kMNMGBlue, 3);
    EXPECT_EQ(m->Titles(), (Titles{"Background", "Background", "A1", "A2", "B1", "B2", "C1", "C2"}));
    EXPECT_EQ(m->rebuilt, (std::vector<SInt32>{0, 1, 2, 3}));
    EXPECT_EQ(m->GetIndexOfNode(c), 3);
    EXPECT_EQ(m->GetIndexOfNode(nullptr), 0);

    // The pictures already made move with their blocks, not remade.
    m->rebuilt.clear();
    m->DeletePopulation(1);
    EXPECT_EQ(m->Titles(), (Titles{"Background", "Background", "B1", "B2", "C1", "C2"}));
    EXPECT_TRUE(m->rebuilt.empty());
    EXPECT_TRUE(SameColor(m->GetPopulationColor(1), kMNMGGreen));

    m->InsertPopulation(a, kMNMGRed, 2);
    EXPECT_EQ(m->Titles(), (Titles{"Background", "Background", "B1", "B2", "A1", "A2", "C1", "C2"}));
    m->MovePopulation(3, 1);
    EXPECT_EQ(m->Titles(), (Titles{"Background", "Background", "C1", "C2", "B1", "B2", "A1", "A2"}));
    EXPECT_TRUE(SameColor(m->GetPopulationColor(1), kMNMGBlue));
    EXPECT_EQ(m->GetPopulationNode(1), c);
    m->MovePopulation(1, 3);
    EXPECT_EQ(m->Titles(), (Titles{"Background", "Background", "B1", "B2", "A1", "A2", "C1", "C2"}));
    EXPECT_TRUE(SameColor(m->GetPopulationColor(3), kMNMGBlue));

    // Highlight reaches the whole block and nothing else.
    m->SetPopulationHighlight(2, true);
    for (SInt32 i = 1; i <= m->CountItems(); ++i) EXPECT_EQ(m->GetItem(i)->highlighted, i == 5 || i == 6) << i;

    m->DeletePopulationsAfter(1);
    EXPECT_EQ(m->Titles(), (Titles{"Background", "Background", "B1", "B2"}));
    EXPECT_EQ(m->GetNPopulations(), 1);
}

TEST_F(MultiNodeMultiGraphTest, GraphColumnsComeAndGoInEveryBlock)
{
    auto m = Matrix(2);
    m->RecreateGraphs();
    m->InsertPopulation(a, kMNMGRed, 1);
    m->InsertPopulation(c, kMNMGBlue, 2);
    // The last column goes from every block, the background's included.
    m->graphs = 1;
    m->DeleteGraph(2);
    EXPECT_EQ(m->Titles(), (Titles{"Background", "A1", "C1"}));
    // A new first column: an empty item at the head of every block.
    m->graphs = 2;
    m->InsertGraph(1);
    EXPECT_EQ(m->Titles(), (Titles{"", "Background", "", "A1", "", "C1"}));

    // Without graphs populations come and go without items.
    auto none = Matrix(0);
    none->RecreateGraphs();
    none->InsertPopulation(a, kMNMGRed, 1);
    none->InsertPopulation(b, kMNMGGreen, 1);
    none->DeletePopulation(2);
    EXPECT_EQ(none->CountItems(), 0);
    EXPECT_EQ(none->GetPopulationNode(1), b);
}

TEST_F(MultiNodeMultiGraphTest, NewPopulationsTakeUnusedPaletteColours)
{
    auto m = Matrix(1);
    auto palette = [](SInt32 entry) { return IndexToColor(entry, kMultiGraphPalette); };
    EXPECT_TRUE(SameColor(m->GetPopulationColor(0), palette(18)));
    m->InsertPopulation(a, m->GetPopulationColor(0), 1);
    EXPECT_TRUE(SameColor(m->GetPopulationColor(0), palette(19)));
    // A colour already used by another population is skipped.
    m->SetPopulationColor(palette(19), 1, false);
    EXPECT_TRUE(SameColor(m->GetPopulationColor(-1), palette(18)));
    EXPECT_TRUE(m->IsColorUsed(palette(19)));
    EXPECT_FALSE(m->IsColorUsed(palette(18)));
    // Set beyond the list: grey fills the gap.
    m->SetPopulationColor(kMNMGRed, 4, true);
    EXPECT_TRUE(SameColor(m->GetPopulationColor(2), RGBColor{48059, 48059, 48059}));
    EXPECT_TRUE(SameColor(m->GetPopulationColor(4), kMNMGRed));
    // Every palette colour used: 17 + (p mod 16).
    for (SInt32 e = 18; e <= 32; ++e) m->SetPopulationColor(palette(e), e, true);
    EXPECT_TRUE(SameColor(m->GetPopulationColor(40), palette(17 + 40 % 16)));
    // Distinct palette entries make distinct defaults.
    for (SInt32 e = 18; e < 32; ++e) EXPECT_FALSE(SameColor(palette(e), palette(e + 1))) << e;
}

TEST_F(MultiNodeMultiGraphTest, NodeMessagesRebuildRenameAndRemove)
{
    auto m = Matrix(3);
    MNMGRecorder recorder;
    m->AddListener(&recorder);
    m->RecreateGraphs();
    m->InsertPopulation(a, kMNMGRed, 1);
    m->InsertPopulation(c, kMNMGBlue, 2);
    m->InsertPopulation(a, kMNMGGreen, 3);
    m->rebuilt.clear();

    // Data changed: every row of that node.
    a->BroadcastMessage(kNodeDataInvalidatedMessage, static_cast<FAnalysisNode*>(a));
    EXPECT_EQ(m->rebuilt, (std::vector<SInt32>{1, 3}));
    // A new name is passed on once, whatever the number of graphs.
    SString names[2] = {SString("A"), SString("A2")};
    c->BroadcastMessage(FPopulationNode::kNodeRenamedMessage, names);
    EXPECT_EQ(recorder.messages, (std::vector<MessageT>{FPopulationNode::kNodeRenamedMessage}));

    // A dying node leaves its row empty and tells the window.
    m->rebuilt.clear();
    m->ListenToMessage(msg_BroadcasterDied, static_cast<LBroadcaster*>(c));
    EXPECT_EQ(m->GetPopulationNode(2), nullptr);
    EXPECT_EQ(m->rebuilt, (std::vector<SInt32>{2}));
    EXPECT_EQ(recorder.removed, (std::vector<SInt32>{2}));
    EXPECT_EQ(m->GetNPopulations(), 3);
    m->ReassignPopulationNode(2, b);
    EXPECT_EQ(m->GetPopulationNode(2), b);
    m->ReassignPopulationNode(7, b);
    m->rebuilt.clear();
    b->BroadcastMessage(kNodeDataInvalidatedMessage, static_cast<FAnalysisNode*>(b));
    EXPECT_EQ(m->rebuilt, (std::vector<SInt32>{2}));
    // A node in two rows still heard after one of them goes.
    m->DeletePopulation(1);
    m->rebuilt.clear();
    a->BroadcastMessage(kNodeDataInvalidatedMessage, static_cast<FAnalysisNode*>(a));
    EXPECT_EQ(m->rebuilt, (std::vector<SInt32>{2}));
}

TEST_F(MultiNodeMultiGraphTest, ContourLevelsFollowTheEventCount)
{
    const std::pair<SInt64, SInt32> cases[] = {{0, 0}, {5, 0}, {10, 0}, {11, 0}, {100, 4},
                                               {1000, 8}, {100000, 16}, {1000000, 20}};
    for (const auto& [events, levels] : cases) EXPECT_EQ(FMultiNodeMultiGraph::ContourLevels(events), levels) << events;
}

TEST_F(MultiNodeMultiGraphTest, PlotTaskDataRoundTripsAndDamageIsRefused)
{
    MultiGraphPlotRequest request;
    request.xName = SString("FSC-A");
    request.yName = SString("SSC-A");
    request.color = RGBColor{1, 2, 65535};
    request.population = 3;
    request.item = 17;
    request.width = 120;
    request.height = 90;
    Handle h = MakeMultiGraphPlotData(request);
    ASSERT_NE(h, nullptr);
    MultiGraphPlotRequest read;
    ASSERT_TRUE(ReadMultiGraphPlotData(h, read));
    EXPECT_EQ(Str(read.xName), "FSC-A");
    EXPECT_EQ(Str(read.yName), "SSC-A");
    EXPECT_EQ((std::vector<int>{read.color.red, read.color.green, read.color.blue, read.population, read.item,
                                read.width, read.height}),
              (std::vector<int>{1, 2, 65535, 3, 17, 120, 90}));
    // The fixed tail: three u16 and four i32, big-endian.
    const SInt32 size = GetHandleSize(h);
    const auto* bytes = reinterpret_cast<const unsigned char*>(*h);
    EXPECT_EQ((std::vector<int>(bytes + size - 22, bytes + size)),
              (std::vector<int>{0, 1, 0, 2, 255, 255, 0, 0, 0, 3, 0, 0, 0, 17, 0, 0, 0, 120, 0, 0, 0, 90}));
    for (SInt32 cut : {0, 3, size - 1}) {
        SetHandleSize(h, cut);
        EXPECT_FALSE(ReadMultiGraphPlotData(h, read)) << cut;
    }
    DisposeHandle(h);
    EXPECT_FALSE(ReadMultiGraphPlotData(nullptr, read));
}

TEST_F(MultiNodeMultiGraphTest, PlotsAreDrawnInEachPopulationsColour)
{
    auto m = Matrix(2, 240, 120);
    m->plot = true;
    m->graphNames = {{"FL1-H", ""}, {"FL1-H", "FL1-H"}};
    m->SetBackgroundColor(RGBColor{65535, 65535, 65535});
    m->InsertPopulation(a, kMNMGRed, 1);
    m->InsertPopulation(c, kMNMGGreen, 2);
    m->InsertPopulation(b, gColorOfNoFill, 3);
    m->RecreateGraphs();
    manager.DoTasks(false);

    // The no-fill population gets no picture; the others one per graph.
    for (SInt32 g = 1; g <= 2; ++g) {
        EXPECT_NE(m->GetItem(1 * 2 + g)->pic, nullptr) << g;
        EXPECT_NE(m->GetItem(2 * 2 + g)->pic, nullptr) << g;
        EXPECT_EQ(m->GetItem(3 * 2 + g)->pic, nullptr) << g;
    }
    RenderedPicture screen = RenderMultiPicScreen(*m, [&] { m->DrawSelf(); });
    screen.WritePNG("population-matrix.png");
    // Count each colour in each graph's half.
    auto count = [&](const RGBColor& want, SInt32 left, SInt32 right) {
        SInt32 n = 0;
        for (SInt32 v = 0; v < screen.height; ++v)
            for (SInt32 x = left; x < right; ++x) n += MultiPicNearColor(screen.At(x, v), want) ? 1 : 0;
        return n;
    };
    for (SInt32 g = 0; g < 2; ++g) {
        EXPECT_GE(count(kMNMGRed, g * 120, g * 120 + 120), 20) << g;
        EXPECT_GE(count(kMNMGGreen, g * 120, g * 120 + 120), 15) << g;
    }
    // One dot per event in the dot plot: A's 60 less the 10 that C covers.
    const SInt32 allDots = count(kMNMGRed, 121, 240);
    EXPECT_GE(allDots, 45);

    // A picture of the matrix: one flattened bitmap per graph, the same
    // colours in the same places.
    Pic recorded("matrix");
    Rect frame{0, 0, 120, 240};
    {
        StPicOpen open(&recorded, frame);
        m->DrawForPic();
    }
    const RenderedPicture flat(&recorded, 240, 120);
    EXPECT_EQ(flat.pixels.size(), screen.pixels.size());
    SInt32 differing = 0;
    for (size_t i = 0; i < flat.pixels.size(); ++i)
        differing += MultiPicNearColor(flat.pixels[i], screen.pixels[i]) ? 0 : 1;
    EXPECT_EQ(differing, 0);

    // Half the dots of each population: C's 20 events (a fifth of the
    // sample) lose half their dots too, not only A's.
    const SInt32 allGreen = count(kMNMGGreen, 121, 240);
    m->SetPercentOfDots(50);
    m->RecreateGraphs();
    manager.DoTasks(false);
    screen = RenderMultiPicScreen(*m, [&] { m->DrawSelf(); });
    EXPECT_LT(count(kMNMGRed, 121, 240), allDots * 7 / 8);
    EXPECT_GE(count(kMNMGRed, 121, 240), allDots / 3);
    EXPECT_LE(count(kMNMGGreen, 121, 240), allGreen * 6 / 10);
    EXPECT_GE(count(kMNMGGreen, 121, 240), allGreen * 3 / 10);
}
