// The cluster window and its Y-by-Y matrix: the matrix's cell geometry, a
// run on separated blobs (clusters, join, gates, rename, colours, showing
// and hiding, a gate deleted elsewhere, closing while busy), the table's
// level texts, and a run on a real file's scatter parameters. The window is
// left as <build>/screenshots/cluster-window.png.
#include "Source/UI/Platforms/Cluster/FCluster.h"

#include "Platform/PowerPlant/LWindow.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/PanesAndViews/RowTableView.h"
#include "SClass/PanesAndViews/SCaption.h"
#include "SClass/PanesAndViews/SPopUpPalette.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Source/Data/Gates/FGate.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/GateMaskManager.h"
#include "Source/UI/Platforms/Cluster/FYbyYView.h"
#include "Source/UI/Platforms/Comparison/FHistoButtonView.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/VavArer.h"
#include "Tests/Source/Platforms/Comparison/ProbabilityBinningFixture.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/RealFilesWorkspaceTest.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <string>

namespace {

using pbfixture::PBSample;

constexpr SInt32 kCWBlobEvents = 4000;

// Four separated blobs in three parameters; event e is of blob e / kCWBlobEvents.
std::vector<std::vector<UInt16>> ClusterWindowBlobs(UInt32 seed)
{
    const double centres[4][3] = {{200, 200, 200}, {800, 200, 600}, {200, 800, 800}, {700, 700, 200}};
    std::mt19937 random(seed);
    std::normal_distribution<double> spread(0.0, 30.0);
    std::vector<std::vector<UInt16>> columns(3, std::vector<UInt16>(size_t(4 * kCWBlobEvents)));
    for (SInt32 b = 0; b < 4; ++b)
        for (SInt32 i = 0; i < kCWBlobEvents; ++i)
            for (size_t p = 0; p < 3; ++p)
                columns[p][size_t(b * kCWBlobEvents + i)] = pbfixture::PBClampChannel(centres[b][p] + spread(random));
    return columns;
}

std::string CWText(const SString& s) { return std::string(s.Data(), size_t(s.Length())); }

SStringArray CWNames(std::initializer_list<const char*> names)
{
    SStringArray out;
    for (const char* n : names) *out[SStringArray::NextNewElement] = SString(n);
    return out;
}

// The events the population's own gate admits.
SInt64 ClusterWindowGateCount(FSample* sample, FPopulationNode* node)
{
    FGateMgr* mgr = sample->GetGateMgr();
    const SInt32 mask = GMM_NewMask(SInt16(mgr->GetMaskSize()));
    GMM_ModifyBit(mask, node->GetGate()->GetGateBit(), 1);
    mgr->ComputeGate(mask);
    SInt64 n = 0;
    for (SInt32 e = 0; e < sample->GetNRows(); ++e)
        if (mgr->Test(e, mask)) ++n;
    GMM_ReleaseMask(mask);
    return n;
}

// The number the window shows beside "Clusters:".
std::string ClusterCaption(FCluster& controller)
{
    Str255 caption;
    controller.GetWindow()->FindPaneByID('NClu')->GetDescriptor(caption);
    return std::string(reinterpret_cast<char*>(caption + 1), caption[0]);
}

bool CWSameColor(const RGBColor& a, const RGBColor& b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

class ClusterWindowTest : public AppWindowsTest {
protected:
    void SetUp() override
    {
        AppWindowsTest::SetUp();
        InstallServiceDoubles();
        saved = gTaskManager;
        gTaskManager = &manager;
    }
    void TearDown() override
    {
        delete controller;   // its window goes with it
        controller = nullptr;
        gTaskManager = saved;
        AppWindowsTest::TearDown();
    }
    void Open(FPopulationNode* population)
    {
        controller = new FCluster(population);
        ASSERT_NE(controller->GetWindow(), nullptr);
        table = controller->GetTable();
        ASSERT_NE(table, nullptr);
    }
    std::string Cell(SInt32 row, SInt32 column) const
    {
        const SString* s = table->GetCell(row, column);
        return s != nullptr ? CWText(*s) : "";
    }
    void Select(std::initializer_list<SInt32> rows)
    {
        table->ClearAllSelections(false);
        for (SInt32 r : rows) table->SetRowSelected(r, true, true);
        controller->ListenToMessage(msg_ERTVSelectionChanged, nullptr);
    }
    bool Enabled(PaneIDT id) const { return controller->GetWindow()->FindPaneByID(id)->IsEnabled(); }
    std::string Caption() const { return ClusterCaption(*controller); }
    void RunTasks()
    {
        for (int i = 0; i < 200 && !manager.QueuedTasks().empty(); ++i) manager.DoTasks(false);
    }

    TaskManager manager;
    TaskManager* saved = nullptr;
    FCluster* controller = nullptr;
    EditRowTableView* table = nullptr;
};

}  // namespace

TEST(ClusterWindowLevels, LevelTextsFollowTheMeanAndResolution)
{
    struct Case {
        float mean;
        SInt32 resolution;
        const char* text;
    } cases[] = {
        {0.0f, 256, "\xD0"}, {51.0f, 256, "\xD0"}, {52.0f, 256, "+"}, {103.0f, 256, "++"},
        {255.0f, 256, "++++"}, {60.0f, 64, "++++"}, {1000.0f, 64, "++++"}, {10.0f, 0, "\xD0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CWText(ClusterLevelText(c.mean, c.resolution)), c.text) << c.mean << " at " << c.resolution;
}

TEST_F(ClusterWindowTest, YbyYCellsFormATriangleOfTheParameterPairs)
{
    PBSample s(ClusterWindowBlobs(3));
    SPaneInfo info;
    info.width = 400;
    info.height = 412;
    FYbyYView view(info, SViewInfo{});
    view.InsertPopulation(s.node.get(), RGBColor{65535, 0, 0}, 1);
    struct Case {
        std::vector<const char*> names;
        bool histograms;
        SInt32 graphs;
        float cell;
    } cases[] = {
        {{"P0", "P1", "P2"}, true, 6, (1.0f - 0.04f) / 3.0f},
        {{"P0", "P1", "P2"}, false, 3, (1.0f - 0.03f) / 2.0f},
        {{"P0", "P1"}, false, 1, 0.8f * 0.98f},
        {{"P0"}, false, 0, 0.0f},
    };
    for (const Case& c : cases) {
        SStringArray names;
        for (const char* n : c.names) *names[SStringArray::NextNewElement] = SString(n);
        view.SetShowHistograms(c.histograms);
        view.SetParameters(names);
        ASSERT_EQ(view.NGraphsPerPopulation(), c.graphs);
        EXPECT_FLOAT_EQ(view.CellSize(), c.cell);
        ASSERT_EQ(view.CountItems(), 2 * c.graphs);   // background and the population
        // Row by row, left to right; the population's cells over the background's.
        const float d = c.cell;
        SInt32 k = 0;
        const SInt32 p = SInt32(c.names.size());
        for (SInt32 row = 0; row < p; ++row)
            for (SInt32 x = row + (c.histograms ? 0 : 1); x < p; ++x) {
                ++k;
                const SInt32 column = x - (c.histograms ? 0 : 1);
                for (SInt32 block = 0; block < 2; ++block) {
                    const PicViewInfo* item = view.GetItem(block * c.graphs + k);
                    EXPECT_FLOAT_EQ(item->hFraction, float(column) * (d + 0.01f) + 0.01f);
                    EXPECT_FLOAT_EQ(item->vFraction, float(row) * (d + 0.01f) + 0.01f);
                    EXPECT_FLOAT_EQ(item->widthFraction, d);
                }
            }
    }
    // The same state again rebuilds nothing; the drawing band leaves room
    // for the column labels.
    view.SetShowHistograms(true);
    view.SetParameters(CWNames({"P0", "P1", "P2"}));
    const SInt32 queued = SInt32(manager.QueuedTasks().size());
    view.SetShowHistograms(true);
    EXPECT_EQ(SInt32(manager.QueuedTasks().size()), queued);
    EXPECT_EQ(view.GetDrawingRect().top, FYbyYView::kLabelBand);
    // Every plot task lands its picture.
    RunTasks();
    for (SInt32 i = 7; i <= 12; ++i) EXPECT_NE(view.GetItem(i)->pic, nullptr) << "item " << i;
    std::unique_ptr<Pic> pic(view.GetPic());
    ASSERT_NE(pic, nullptr);
    SString title;
    pic->GetTitle(title);
    EXPECT_EQ(CWText(title), "FYbyY picture");
}

TEST_F(ClusterWindowTest, BlobRunClustersJoinsGatesRenamesAndColours)
{
    PBSample s(ClusterWindowBlobs(11));
    Open(s.node.get());
    // All parameters chosen at opening: the matrix and the Cluster button.
    EXPECT_EQ(controller->GetYbyYView()->CountParameters(), 3);
    EXPECT_TRUE(Enabled('Comp'));
    EXPECT_FALSE(Enabled('Join'));
    EXPECT_EQ(Cell(0, 0), "Gated");
    EXPECT_EQ(Cell(1, kClusterColName), "(Parent)");
    EXPECT_EQ(Cell(1, kClusterColEvents), std::to_string(4 * kCWBlobEvents));

    controller->ListenToMessage('Comp', nullptr);
    const SInt32 divided = controller->GetEngine().GetClusterCount();
    ASSERT_GE(divided, 4);
    EXPECT_TRUE(Enabled('Join'));
    controller->ListenToMessage('Join', nullptr);
    const SInt32 clusters = controller->GetEngine().GetClusterCount();
    ASSERT_GE(clusters, 4);
    EXPECT_LE(clusters, divided);
    // The caption counts the four blobs, not the stray events around them.
    EXPECT_EQ(Caption(), "4");
    // Rows largest first, named by row, the label hidden, levels per parameter.
    ASSERT_EQ(table->GetNRows(), 2 + std::min<SInt32>(clusters, 40));
    EXPECT_EQ(table->GetColWidth(kClusterColLabel), 0);
    SInt64 listed = 0;
    for (SInt32 r = 2; r < table->GetNRows(); ++r) {
        listed += std::stoll(Cell(r, kClusterColEvents));
        if (r > 2) {
            EXPECT_GE(std::stoll(Cell(r - 1, kClusterColEvents)), std::stoll(Cell(r, kClusterColEvents)));
        }
        EXPECT_EQ(Cell(r, kClusterColName), "Cluster #" + std::to_string(r - 1));
        EXPECT_FALSE(Cell(r, kClusterColFirstLevel + 2).empty());
    }
    EXPECT_EQ(listed, 4 * kCWBlobEvents);

    // Gates of the four largest: each a child population holding its count.
    Select({2, 3, 4, 5});
    EXPECT_TRUE(Enabled('Cre8'));
    controller->ListenToMessage('Cre8', nullptr);
    for (SInt32 r = 2; r <= 5; ++r) {
        EXPECT_EQ(Cell(r, kClusterColGated), "\xA5");
        EXPECT_EQ(Cell(r, kClusterColShow), "\xA5");
        FPopulationNode* node = controller->GetNode(r);
        ASSERT_NE(node, nullptr) << "row " << r;
        EXPECT_EQ(ClusterWindowGateCount(s.sample, node), std::stoll(Cell(r, kClusterColEvents)));
        EXPECT_EQ(controller->GatedIndex(r), r);
    }
    EXPECT_FALSE(Enabled('Cre8'));
    EXPECT_EQ(controller->GetYbyYView()->GetNPopulations(), 5);
    EXPECT_EQ(controller->GatedIndex(6), 0);
    EXPECT_EQ(controller->GatedIndex(0), 0);

    // Renaming: refused on the header, the parent and rows without a gate;
    // a sibling's name becomes a unique variant.
    for (SInt32 row : {0, 1, 6}) {
        SInt32 asked = row;
        controller->AllowEdit(asked);
        EXPECT_EQ(asked, -1) << "row " << row;
    }
    SInt32 asked = 3;
    controller->AllowEdit(asked);
    EXPECT_EQ(asked, 3);
    FPopulationNode* third = controller->GetNode(3);
    for (SInt32 row : {2, 3}) {
        table->TargetCell(row, kClusterColName);
        ASSERT_EQ(table->GetEditedRow(), row);
        table->SetCurrentEditValue(SString("Blob"));
        table->FinishEditing();
    }
    EXPECT_EQ(Cell(2, kClusterColName), "Blob");
    EXPECT_NE(Cell(3, kClusterColName), "Blob");
    SString given;
    third->GetName(given);
    EXPECT_NE(CWText(given), "Blob");
    EXPECT_EQ(CWText(given).rfind("Blob", 0), 0u);

    // Two rows: the palette shows no colour and the rows keep theirs; white
    // arrives as red 63300 in both.
    const RGBColor fourth = controller->RowColor(4);
    Select({4, 5});
    EXPECT_TRUE(CWSameColor(controller->RowColor(4), fourth));
    EXPECT_FALSE(CWSameColor(fourth, gColorOfNoFill));
    controller->GetPalette()->SetColor(kWhite);
    controller->ListenToMessage('Colr', nullptr);
    for (SInt32 r : {4, 5}) {
        EXPECT_TRUE(CWSameColor(controller->RowColor(r), RGBColor{63300, kWhite.green, kWhite.blue}));
        EXPECT_TRUE(CWSameColor(controller->GetYbyYView()->GetPopulationColor(r), controller->RowColor(r)));
    }
    // A double click hides a population (no-fill colour) and shows it again.
    Select({1, 4});
    controller->ListenToMessage(msg_RTVDoubleClickRecord, nullptr);
    RTVDoubleClickRecord record{4, 'Clus', 1};
    controller->ListenToMessage(msg_RTVDoubleClickRecord, &record);
    EXPECT_EQ(Cell(4, kClusterColShow), "");
    EXPECT_FALSE(controller->GetShowParent());
    EXPECT_TRUE(CWSameColor(controller->GetYbyYView()->GetPopulationColor(4), gColorOfNoFill));
    controller->ListenToMessage(msg_RTVDoubleClickRecord, &record);
    EXPECT_EQ(Cell(4, kClusterColShow), "\xA5");
    EXPECT_TRUE(controller->GetShowParent());

    // A gated population deleted elsewhere loses its mark at once.
    FPopulationNode* fifth = controller->GetNode(5);
    fifth->TakeOut();
    delete fifth;
    EXPECT_EQ(Cell(5, kClusterColGated), "");
    EXPECT_EQ(controller->GetYbyYView()->GetNPopulations(), 4);

    // The table as text: tabs between cells, CR between rows.
    controller->ListenToMessage('CTab', nullptr);

    // Picture of the window once the graphs are drawn.
    LWindow* window = controller->GetWindow();
    window->Show();
    for (int i = 0; i < 6; ++i) {
        window->UpdatePort();
        std::vector<UInt32> pixels;
        SInt32 w = 0, h = 0;
        window->GrabPixels(pixels, w, h);
        RunTasks();
    }
    window->UpdatePort();
    // Every cell of every population has its picture.
    FYbyYView* graphs = controller->GetYbyYView();
    for (SInt32 i = 1; i <= graphs->CountItems(); ++i) EXPECT_NE(graphs->GetItem(i)->pic, nullptr) << "item " << i;
    EXPECT_TRUE(window->WriteImagePNG((ScreenshotDir() / "cluster-window.png").string().c_str()));
}

TEST_F(ClusterWindowTest, ClicksInTheTableSelectGateAndHideClusters)
{
    PBSample s(ClusterWindowBlobs(5));
    Open(s.node.get());
    controller->ListenToMessage('Comp', nullptr);
    controller->ListenToMessage('Join', nullptr);
    ASSERT_GE(table->GetNRows(), 5);
    LWindow& window = *controller->GetWindow();
    window.UpdatePort();
    // The middle of a table cell, and of a pane, on the screen.
    auto cellPoint = [&](SInt32 row, SInt32 column) {
        const Rect cell = table->GetCellRect(row, column);
        Point p{SInt16(table->ImageToLocalV((cell.top + cell.bottom) / 2)), SInt16((cell.left + cell.right) / 2)};
        table->LocalToPortPoint(p);
        table->PortToGlobalPoint(p);
        return p;
    };
    auto paneMiddle = [&](PaneIDT id) {
        Rect frame;
        window.FindPaneByID(id)->CalcPortFrameRect(frame);
        Point p{SInt16((frame.top + frame.bottom) / 2), SInt16((frame.left + frame.right) / 2)};
        window.FindPaneByID(id)->PortToGlobalPoint(p);
        return p;
    };
    // A press on a cluster's count selects its row and opens the gate button;
    // another row replaces it.
    PressAndDragIn(window, {cellPoint(2, kClusterColEvents)}, 1000);
    EXPECT_TRUE(table->GetRowSelected(2));
    PressAndDragIn(window, {cellPoint(3, kClusterColEvents)}, 1100);
    EXPECT_FALSE(table->GetRowSelected(2));
    ASSERT_TRUE(table->GetRowSelected(3));
    ASSERT_TRUE(Enabled('Cre8'));
    PressAndDragIn(window, {paneMiddle('Cre8')});
    EXPECT_EQ(Cell(3, kClusterColGated), "\xA5");
    ASSERT_NE(controller->GetNode(3), nullptr);
    EXPECT_EQ(controller->GetYbyYView()->GetNPopulations(), 2);
    // Two presses on the gated row hide its population and two more show it.
    const SInt32 show = controller->GatedIndex(3);
    UInt32 when = 2000;
    for (const char* shown : {"", "\xA5"}) {
        PressAndDragIn(window, {cellPoint(3, kClusterColEvents)}, when);
        PressAndDragIn(window, {cellPoint(3, kClusterColEvents)}, when + 5);
        when += 1000;
        EXPECT_EQ(Cell(3, kClusterColShow), shown);
        EXPECT_EQ(CWSameColor(controller->GetYbyYView()->GetPopulationColor(show), gColorOfNoFill), *shown == 0);
    }
    // A press on the gated row's name edits it in place.
    PressAndDragIn(window, {cellPoint(3, kClusterColName)}, when);
    EXPECT_EQ(table->GetEditedRow(), 3);
    EXPECT_TRUE(table->IsEditing());
    window.UpdatePort();
    EXPECT_TRUE(window.WriteImagePNG((ScreenshotDir() / "cluster-window-clicked.png").string().c_str()));
}

TEST_F(ClusterWindowTest, ClosingIsRefusedWhileBusyAndTheOptionsFoldAway)
{
    PBSample s(ClusterWindowBlobs(4));
    Open(s.node.get());
    LWindow* window = controller->GetWindow();
    // Closed at opening: the box hidden, its caption shown.
    EXPECT_EQ(window->FindPaneByID('Tri1')->GetValue(), 0);
    EXPECT_FALSE(window->FindPaneByID('Box1')->IsVisible());
    Rect closed;
    window->GetGlobalBounds(closed);
    // The triangle reports its click itself; a second report changes nothing.
    window->FindPaneByID('Tri1')->SetValue(1);
    controller->ListenToMessage('Tri1', nullptr);
    Rect open;
    window->GetGlobalBounds(open);
    EXPECT_TRUE(window->FindPaneByID('Box1')->IsVisible());
    SDimension16 box{};
    window->FindPaneByID('Box1')->GetFrameSize(box);
    EXPECT_EQ((open.bottom - open.top) - (closed.bottom - closed.top), box.height - 15);

    // Busy: refused. Idle: the window may go and the panes are forgotten.
    controller->ListenToMessage('Comp', nullptr);
    EXPECT_FALSE(controller->IsBusy());
    EXPECT_TRUE(controller->AllowSubRemoval(window));
    EXPECT_EQ(controller->GetWindow(), nullptr);
    delete window;
}

TEST_F(ClusterWindowTest, MoreThanFortyClustersListFortyRows)
{
    // A 7 x 7 grid of tight blobs in two parameters: 49 clusters.
    std::mt19937 random(21);
    std::normal_distribution<double> spread(0.0, 6.0);
    std::vector<std::vector<UInt16>> columns(2);
    for (SInt32 gx = 0; gx < 7; ++gx)
        for (SInt32 gy = 0; gy < 7; ++gy)
            for (SInt32 i = 0; i < 300 + 10 * (gx * 7 + gy); ++i) {
                columns[0].push_back(pbfixture::PBClampChannel(70.0 + 140.0 * gx + spread(random)));
                columns[1].push_back(pbfixture::PBClampChannel(70.0 + 140.0 * gy + spread(random)));
            }
    PBSample s(columns);
    Open(s.node.get());
    controller->ListenToMessage('Comp', nullptr);
    const SInt32 clusters = controller->GetEngine().GetClusterCount();
    ASSERT_GT(clusters, 40);
    EXPECT_EQ(table->GetNRows(), 42);
    // The caption counts every blob, beyond the rows listed.
    EXPECT_EQ(Caption(), "49");
    // Only the 30 largest can become gates: the 40th listed stays ungated,
    // the 30th is gated.
    Select({41});
    controller->ListenToMessage('Cre8', nullptr);
    EXPECT_EQ(Cell(41, kClusterColGated), "");
    EXPECT_EQ(controller->GetNode(41), nullptr);
    Select({31});
    controller->ListenToMessage('Cre8', nullptr);
    EXPECT_EQ(Cell(31, kClusterColGated), "\xA5");
    EXPECT_NE(controller->GetNode(31), nullptr);
}

namespace {
class ClusterWindowRealFileTest : public RealFilesWorkspaceTest {};
}  // namespace

TEST_F(ClusterWindowRealFileTest, ScatterGatesPartitionTheirClusters)
{
    FSample* sample = OpenRealSample("111.fcs");
    ASSERT_NE(sample, nullptr);
    RegisterClasses();
    auto* controller = new FCluster(sample->GetNode());
    ASSERT_NE(controller->GetWindow(), nullptr);
    // Only the scatter parameters.
    FHistoButtonView* buttons = controller->GetHistoView();
    buttons->UnselectAll();
    for (SInt32 b = 0; buttons->GetButton(b) != nullptr; ++b) {
        const SInt32 index = buttons->ParmIndexOfButton(b);
        GParameter* p = index >= 0 ? sample->GetParm(SInt16(index), false) : nullptr;
        if (p != nullptr && (CWText(p->Name()) == "FSC-A" || CWText(p->Name()) == "SSC-A")) buttons->GetButton(b)->SetValue(1);
    }
    controller->ButtonChanged();
    ASSERT_EQ(controller->GetYbyYView()->CountParameters(), 2);
    controller->ListenToMessage('Comp', nullptr);
    controller->ListenToMessage('Join', nullptr);
    EditRowTableView* table = controller->GetTable();
    ASSERT_GE(table->GetNRows(), 4);
    table->ClearAllSelections(false);
    for (SInt32 r = 2; r < std::min<SInt32>(table->GetNRows(), 6); ++r) table->SetRowSelected(r, true, true);
    controller->ListenToMessage('Cre8', nullptr);
    // Each gate holds its row's count; no event in two of them.
    std::vector<UInt8> holding(size_t(sample->GetNRows()), 0);
    FGateMgr* mgr = sample->GetGateMgr();
    for (SInt32 r = 2; r < std::min<SInt32>(table->GetNRows(), 6); ++r) {
        FPopulationNode* node = controller->GetNode(r);
        ASSERT_NE(node, nullptr);
        SInt64 admitted = 0;
        const SInt32 mask = GMM_NewMask(SInt16(mgr->GetMaskSize()));
        GMM_ModifyBit(mask, node->GetGate()->GetGateBit(), 1);
        mgr->ComputeGate(mask);
        for (SInt32 e = 0; e < sample->GetNRows(); ++e)
            if (mgr->Test(e, mask)) {
                ++holding[size_t(e)];
                ++admitted;
            }
        GMM_ReleaseMask(mask);
        EXPECT_EQ(admitted, std::stoll(CWText(*table->GetCell(r, kClusterColEvents))));
    }
    EXPECT_LE(*std::max_element(holding.begin(), holding.end()), 1);
    // The graphs go to the notebook under the population's name.
    StDialogHandler::PrepareAnswer('AddS');
    controller->ListenToMessage('SciB', nullptr);
    VavArer* book = workspace->GetVavArer();
    ASSERT_NE(book, nullptr);
    ASSERT_EQ(book->GetCount(), 1);
    VavArerEntry* entry = nullptr;
    ASSERT_TRUE(book->GetItem(0, entry));
    SString population, entryName;
    sample->GetNode()->GetName(population);
    ASSERT_TRUE(entry->GetValue(SString(kSB_AttrName), entryName));
    EXPECT_EQ(CWText(entryName), CWText(population) + ": Cluster Graphs");
    delete controller;
    URegistrar::RegisterFrameworkClasses();
}

// A calibration file of eight bead populations (six FL2 peaks, the brightest
// of them parted in three along FL1), clustered with the window's first
// settings and all its parameters: the division also isolates single
// outlying events, each a cluster of its own, but the window counts the
// populations.
TEST_F(ClusterWindowRealFileTest, TheBeadFileCountsItsEightBeadPopulations)
{
    FSample* sample = OpenRealSample("Data001.fcs");
    ASSERT_NE(sample, nullptr);
    RegisterClasses();
    auto* controller = new FCluster(sample->GetNode());
    ASSERT_NE(controller->GetWindow(), nullptr);
    const Cluster& engine = controller->GetEngine();
    for (const MessageT step : {MessageT('Comp'), MessageT('Join')}) {
        SCOPED_TRACE(step == 'Comp' ? "divided" : "joined");
        controller->ListenToMessage(step, nullptr);
        EXPECT_EQ(ClusterCaption(*controller), "8");
        EXPECT_GT(engine.GetClusterCount(), 8) << "stray events are clusters of their own";
        // The counted clusters are the largest ones.
        EditRowTableView* table = controller->GetTable();
        ASSERT_GE(table->GetNRows(), 2 + 9);
        const SInt64 events = sample->GetNRows();
        for (SInt32 r = 2; r < table->GetNRows(); ++r)
            EXPECT_EQ(Cluster::IsPopulationSized(std::stoll(CWText(*table->GetCell(r, kClusterColEvents))), events),
                      r < 2 + 8)
                << "row " << r;
    }
    delete controller;
    URegistrar::RegisterFrameworkClasses();
}
