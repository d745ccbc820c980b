// The legend of a graph item on a page: its rows show the texts of its
// sub-table (one row per layer, layer 1 at the bottom) under bold headings,
// it takes the width of its table, and in a batch its table is computed by
// tasks and drawn in place of a placeholder.
#include "Tests/Source/LayoutEditor/LayoutPageFixture.h"

#include "Platform/PowerPlant/PP_Types.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/Utilities/Pic.h"
#include "Source/Documents/LayoutEditor/FLayout/FLegendItem.h"
#include "Source/Documents/LayoutEditor/FLayout/FLegendStatSubTable.h"
#include "Source/Documents/LayoutEditor/LayoutHosts.h"
#include "Source/UI/Tasks/MultiTaskPlaceHolder.h"
#include "Source/Analysis/Workspace/Nodes/FStatNode.h"
#include "Tests/Source/Utilities/PicTestSupport.h"
#include "Tests/Support/ScopedService.h"
#include "Tests/Source/Sample/SampleGateSupport.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace layoutpage;

std::string LegText(const SString& s) { return std::string(s.Data(), size_t(s.Length())); }

// Every "DrawText" of a listing, in order.
std::vector<std::string> LegDrawnTexts(const std::string& listing)
{
    // Each hit is a line of the form "DrawText Gate", and the result keeps only what follows the
    // key, here "Gate". The order is that of drawing, so tests can index it. The search goes on
    // one character after each hit, so the loop ends at the last one.
    std::vector<std::string> out;
    const std::string key = "DrawText ";
    for (size_t at = listing.find(key); at != std::string::npos; at = listing.find(key, at + 1)) {
        const size_t end = listing.find_first_of("\r\n", at);
        // The length is the distance to the line end less the key's nine characters: a hit at 20
        // with its line end at 33 gives 33 - 20 - 9 = 4 characters. On a last line without a line
        // end, npos is passed on as the length and the rest of the listing is taken.
        out.push_back(listing.substr(at + key.size(), end == std::string::npos ? end : end - at - key.size()));
    }
    return out;
}

// Counts every place where the text starts, also inside longer words, so callers pass a drawing
// command that is not part of another one they expect.
size_t LegCount(const std::string& listing, const std::string& what)
{
    size_t n = 0;
    for (size_t at = listing.find(what); at != std::string::npos; at = listing.find(what, at + 1))
        ++n;
    return n;
}

// Records what the callback draws into a picture and gives the picture back as text, one command
// per line, so that tests can check the order and number of drawing calls instead of pixels. The
// world stands first because both the drawing and any text measuring in the callback need it.
std::string LegListing(const std::function<void()>& draw)
{
    pictest::World world(600, 500);
    Pic pic("legend");
    // A Rect is top, left, bottom, right: this one is 500 high and 600 wide, matching the world
    // above, which takes its width first.
    Rect frame{0, 0, 500, 600};
    {
        // The picture records only while this object lives. The inner block ends the recording
        // before RenderAsText reads it.
        StPicOpen open(&pic, frame);
        draw();
    }
    SString listing;
    pic.RenderAsText(frame, listing);
    return LegText(listing);
}

// The tests build items on the fixture's page and then run the queued tasks themselves with
// manager.DoTasks(false). Rows and columns exist as soon as the layers or columns are set, but the
// cells' texts may only be read after the tasks have run.
class LegendOnPageTest : public LayoutPageFixture {
protected:
    // A graph item of A with the layers B and C: the page's editor gives it
    // its legend with the second layer.
    FLayoutItem* GraphWithLayers()
    {
        SString name("A");
        Rect frame{40, 40, 300, 340};
        // The item goes to the view on the next line and the tests never delete it themselves. The
        // population given here becomes layer 1, so the two AddToLegend calls below make layers 2
        // and 3 and the legend has three rows.
        auto* graph = new FLayoutItem(mView, name, frame, a, false);
        mView->AddDrawObject(graph);
        graph->AddToLegend(b);
        graph->AddToLegend(c);
        return graph;
    }
    // The shown text of the sub-table's cell.
    static std::string Cell(FLegendItem& legend, SInt32 row, SInt32 column)
    {
        // A cell that does not exist gives null and is shown as an empty string. Tests that need a
        // text therefore also check that it is not empty.
        const SString* s = legend.GetSubTable()->GetCacheTable()->GetCell(row, column);
        return s != nullptr ? LegText(*s) : std::string();
    }
};

// The rows are checked twice: first in the table's cache once the tasks have run, then in a
// recorded drawing. This way an error in the computing can be told from one in the drawing.
TEST_F(LegendOnPageTest, RowsShowTheLayersUnderBoldHeadingsLayerOneAtTheBottom)
{
    FLayoutItem* graph = GraphWithLayers();
    FLegendItem* legend = graph->GetLegendItem();
    ASSERT_NE(legend, nullptr);
    ASSERT_EQ(legend->NRows(), 3);
    ASSERT_EQ(legend->GetSubTable()->CountRows(), 3);
    // One sample: a gate column and a frequency.
    ASSERT_EQ(legend->CountColumns(), 2);
    EXPECT_EQ(LegText(legend->ColumnAt(0).heading), "Gate");
    EXPECT_EQ(LegText(legend->ColumnAt(0).command), "GateName");
    // The counts above hold before this call. The texts and the ready state below need it.
    manager.DoTasks(false);
    EXPECT_EQ(legend->ValidityState(), kObContentReady);
    const char* gates[] = {"A", "B", "C"};
    for (SInt32 row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(Cell(*legend, row, 0), gates[row]);
        EXPECT_FALSE(Cell(*legend, row, 1).empty()) << "the frequency of every layer is shown";
    }

    // These bounds are only 30 high and 20 wide. Draw fits them to the table, so the size checks
    // further down must come after it; only the top of 100 is kept.
    legend->SetBounds(Rect{100, 400, 130, 420});
    const std::string listing = LegListing([&] { legend->Draw(nullptr, 1, 0, 0); });
    const std::vector<std::string> texts = LegDrawnTexts(listing);
    // Two headings and three rows of two cells make 2 + 3 * 2 = 8 texts. The cell of row r and
    // column k is found at 2 + 2 * r + k, so row 1 starts at index 4 and the frequency of row 0 is
    // at index 3.
    ASSERT_EQ(texts.size(), 8u) << listing;
    const std::string headings[] = {LegText(legend->ColumnAt(0).heading), LegText(legend->ColumnAt(1).heading)};
    EXPECT_EQ(texts[0], headings[0]);
    EXPECT_EQ(texts[1], headings[1]);
    // Rows in row order; row 0 (layer 1) is drawn lowest.
    EXPECT_EQ(texts[2], "A");
    EXPECT_EQ(texts[4], "B");
    EXPECT_EQ(texts[6], "C");
    EXPECT_EQ(texts[3], Cell(*legend, 0, 1));
    // Vertical coordinates grow downwards, so the larger top is the lower row.
    EXPECT_GT(legend->GetRowTextRect(0).top, legend->GetRowTextRect(2).top);
    // Both searches give the first place in the listing, so this holds only when the face is
    // switched to bold before the first heading is drawn.
    EXPECT_LT(listing.find("TextFace 1"), listing.find("DrawText " + headings[0])) << "headings are bold";
    // The legend takes the height of its rows and the width of its table.
    const Rect bounds = legend->GetBounds();
    // A margin of 3 above, one heading line plus three rows, and a margin of 3 below. With a row
    // height of 15 the bottom would be 100 + 3 + 60 + 3 = 166.
    EXPECT_EQ(bounds.bottom, 100 + 3 + legend->GetRowHeight() * 4 + 3);
    const Rect text = legend->GetRowTextRect(0);
    EXPECT_EQ(text.right - text.left, legend->GetSubTable()->GetTableDrawWidth());
    // A colour box per layer, painted in the layer's line colour.
    EXPECT_GE(LegCount(listing, "PaintRect"), 3u);
}

// The rows follow the graph's layers as they are removed.
TEST_F(LegendOnPageTest, RowsFollowRemovedLayers)
{
    FLayoutItem* graph = GraphWithLayers();
    FLegendItem* legend = graph->GetLegendItem();
    ASSERT_NE(legend, nullptr);
    // The index counts from 0 like the rows, so 1 takes out the middle layer B. C then moves down
    // from row 2 to row 1, as the last check expects.
    ASSERT_TRUE(graph->RemoveFromLegend(1));
    ASSERT_EQ(legend->NRows(), 2);
    // The sub-table has to shrink at once with the legend. Only the texts wait for the tasks.
    ASSERT_EQ(legend->GetSubTable()->CountRows(), 2);
    manager.DoTasks(false);
    EXPECT_EQ(Cell(*legend, 0, 0), "A");
    EXPECT_EQ(Cell(*legend, 1, 0), "C");
}

// A row dragged past another keeps its population and texts when the
// layers come from two samples: the graph remembers each layer number's
// sample, which still names the old layer until the drag ends.
TEST_F(LegendOnPageTest, RowsSwappedByDraggingKeepTheirLayersAcrossSamples)
{
    // A second sample whose root is named "T", while the fixture's sample shows as "S". The sample
    // name in a row thus tells which sample its text was computed from.
    auto* other = new stattree::MemorySample(&workspace);
    FGateMgr* otherGates = sampletest::LoadEventsAndGates(*other, stattree::kEvents);
    // The graph's axis, so that the population is acceptable to it.
    auto* parameter = new GParameter(SString("FL1-H"), SString("CD4"), other);
    parameter->SetDataRange(1024);
    parameter->SetNumEvents(stattree::kEvents);
    other->AddParameter(parameter, false);
    auto* otherRoot = new FSampleNode(other, SString("T"), &workspace);
    FPopulationNode* d = stattree::AddEventPopulation(otherRoot, otherGates, otherRoot, "D", 0, 9);
    workspace.GetSampleMgr()->Add(other);
    {
        FLayoutItem* graph = GraphWithLayers();
        // The added population becomes layer 4 and so the top row, number 3.
        graph->AddToLegend(d);
        FLegendItem* legend = graph->GetLegendItem();
        ASSERT_NE(legend, nullptr);
        ASSERT_EQ(legend->NRows(), 4);
        // The columns are replaced by gate name and sample name. A row that kept its population
        // but asked the wrong sample would show, for example, "D" next to "S".
        legend->RemoveAllColumns();
        legend->AddColumnAt(0, FLegendColumn{kQYMLPropertyPiece, SString("GateName"), SString()});
        legend->AddColumnAt(1, FLegendColumn{kQYMLPropertyPiece, SString("SampleName"), SString()});
        // The columns were changed directly, so the sub-table is filled again from them before the
        // tasks compute its cells.
        legend->FillSubTable();
        manager.DoTasks(false);
        ASSERT_EQ(Cell(*legend, 3, 0), "D");
        ASSERT_EQ(Cell(*legend, 3, 1), "T");

        // Each call exchanges the given row with the one below it. From row 0 upwards A B C D
        // becomes A B D C, and the second call makes it A D B C, which is the order in the table
        // of wanted texts.
        legend->Swap2Lines(3, true);   // D below C
        legend->Swap2Lines(2, true);   // and below B
        // The tasks run only after both swaps, so the second swap works on rows whose texts have
        // not been computed again since the first.
        manager.DoTasks(false);
        const char* want[][2] = {{"A", "S"}, {"D", "T"}, {"B", "S"}, {"C", "S"}};
        for (SInt32 row = 0; row < 4; ++row) {
            SCOPED_TRACE(row);
            EXPECT_EQ(Cell(*legend, row, 0), want[row][0]);
            EXPECT_EQ(Cell(*legend, row, 1), want[row][1]);
        }
        // Layers are numbered from 1, so layer 2 is row 1, where D now stands. The name kept by
        // the graph must have moved with the row.
        EXPECT_EQ(LegText(graph->GetLayer(2)->name), LegText(PathOf(d)));
        // The page's items go first because their layers still refer to the second sample's
        // population. After that the sample manager is told, and the sample's tree is deleted
        // last.
        mView->DeleteAllDrawObjects();
    }
    workspace.GetSampleMgr()->SampleNodeDeleted(other);
    otherRoot->Delete();
}

TEST_F(LegendOnPageTest, PageWithGraphAndLegendIsWrittenAsPNG)
{
    FLayoutItem* graph = GraphWithLayers();
    FLegendItem* legend = graph->GetLegendItem();
    ASSERT_NE(legend, nullptr);
    // Turns on the line style column of the drawing so that the picture shows it as well.
    legend->SetShowLineStyle(true);
    manager.DoTasks(false);
    mView->Show();
    // The first update draws the page, the tasks then finish whatever that drawing has queued, and
    // the second update draws the finished texts into the image that is written.
    mWindow->UpdatePort();
    manager.DoTasks(false);
    mWindow->UpdatePort();
    // The link leads to the running test program, so the image lands in a folder beside it
    // whatever the working directory is. Creating a folder that is already there is no error.
    const auto dir = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "screenshots";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(mWindow->WriteImagePNG((dir / "layout-legend.png").string().c_str()));
    EXPECT_EQ(legend->ValidityState(), kObContentReady);
}

// A copy of the layout for a batch draws the table once its tasks are done.
TEST_F(LegendOnPageTest, BatchPictureDrawsTheTableWhenItsTasksAreDone)
{
    FLayoutItem* graph = GraphWithLayers();
    FLegendItem* legend = graph->GetLegendItem();
    ASSERT_NE(legend, nullptr);
    manager.DoTasks(false);
    legend->SetBounds(Rect{100, 400, 200, 560});
    // Drawing once fits the bounds to the table. The rectangle taken on the next line is therefore
    // the final one, and the batch picture has to report the same.
    legend->Draw(nullptr, 1, 0, 0);
    const Rect before = legend->GetBounds();
    const RGBColor frameColour = legend->GetLineColor();

    // The job counts the tables that still wait for their cells. It has to outlive the DoTasks
    // call below, because the finished table reports to it.
    MultiTaskPlaceHolder job(&workspace, nullptr, 0, SString("batch"));
    Rect out{};
    std::unique_ptr<PicList> list(legend->MakePicture(out, &job, true));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(out, before);
    EXPECT_EQ(legend->GetLineColor(), frameColour) << "the frame colour comes back";
    ASSERT_EQ(list->GetCount(), 2u);
    // The whole table counts as one pending task of the job, however many cells are queued in the
    // manager.
    EXPECT_EQ(job.PendingTasks(), 1);
    EXPECT_GT(manager.TaskCount(), 0) << "every cell is a task";

    manager.DoTasks(false);
    EXPECT_EQ(job.PendingTasks(), 0);
    ASSERT_EQ(list->GetCount(), 2u);
    // Items count from 1, and the table is the second. It is fetched only after the tasks, because
    // until then a placeholder stands at this place.
    auto* table = dynamic_cast<Pic*>(list->GetItem(2));
    ASSERT_NE(table, nullptr);
    const std::string record = pictest::RecordOf(*table);
    for (const char* gate : {"A", "B", "C"})
        EXPECT_NE(record.find(gate), std::string::npos) << gate;
    EXPECT_NE(record.find(LegText(legend->ColumnAt(1).heading)), std::string::npos);
    // The frame in the legend's frame colour around the batch's own texts:
    // here as wide as the legend drawn on the page.
    SString listing;
    Rect frame = out;
    table->RenderAsText(frame, listing);
    // The frame starts 4 below the legend's top and follows its other three edges: with a top of
    // 100 the text begins with "FrameRect {104,".
    const std::string expected = "FrameRect {" + std::to_string(out.top + 4) + "," + std::to_string(out.left) + "," +
                                 std::to_string(out.bottom) + "," + std::to_string(out.right) + "}";
    EXPECT_NE(LegText(listing).find(expected), std::string::npos) << expected << "\n" << LegText(listing);
}

// Three ways for a batched table to end other than by finished tasks: no cells at all, a job that
// is destroyed early, and no job. They use the same legend one after another, so each block leaves
// it usable for the next.
TEST_F(LegendOnPageTest, BatchedTablesWithoutTasksOrJobEndCleanly)
{
    FLayoutItem* graph = GraphWithLayers();
    FLegendItem* legend = graph->GetLegendItem();
    ASSERT_NE(legend, nullptr);
    // Empties the queue first, so that the task counts below come from MakePicture alone.
    manager.DoTasks(false);

    // Without columns no cell is queued: drawn at once, the job released.
    {
        legend->RemoveAllColumns();
        MultiTaskPlaceHolder job(&workspace, nullptr, 0, SString("batch"));
        Rect out{};
        std::unique_ptr<PicList> list(legend->MakePicture(out, &job, true));
        EXPECT_EQ(manager.TaskCount(), 0);
        // With no cell to wait for, nothing would ever report back later. The job must therefore
        // be free again by the time MakePicture returns.
        EXPECT_EQ(job.PendingTasks(), 0);
        auto* table = dynamic_cast<Pic*>(list->GetItem(2));
        ASSERT_NE(table, nullptr);
        EXPECT_NE(pictest::RecordOf(*table).size(), 0u);
        // Gives the legend columns again. Without them the next block would queue no tasks and its
        // first check would fail.
        legend->EnsureColumns();
    }
    // The job going first: the table goes without touching the list.
    {
        // Held by a pointer so that it can be destroyed while its tasks are still queued.
        auto job = std::make_unique<MultiTaskPlaceHolder>(&workspace, nullptr, 0, SString("batch"));
        Rect out{};
        std::unique_ptr<PicList> list(legend->MakePicture(out, job.get(), true));
        ASSERT_GT(manager.TaskCount(), 0);
        // Kept to compare addresses later: an unchanged second item shows that nothing was drawn
        // into the list after the job had gone.
        PicItem* placeholder = list->GetItem(2);
        job.reset();
        manager.DoTasks(false);
        EXPECT_EQ(list->GetItem(2), placeholder);
        EXPECT_EQ(manager.TaskCount(), 0);
    }
    // Without a job nothing would draw the texts later: the legend is drawn
    // whole now, boxes, texts and frame.
    Rect out{};
    std::unique_ptr<PicList> list(legend->MakePicture(out, nullptr, true));
    // The list has the same two items as with a job, so callers can treat both alike. Here the
    // second is already a finished picture.
    ASSERT_EQ(list->GetCount(), 2u);
    auto* now = dynamic_cast<Pic*>(list->GetItem(2));
    ASSERT_NE(now, nullptr);
    SString listing;
    Rect frame = out;
    now->RenderAsText(frame, listing);
    const std::vector<std::string> texts = LegDrawnTexts(LegText(listing));
    // Whole texts are compared, so "A" has to be drawn as a text of its own and is not found
    // inside a longer word.
    for (const char* gate : {"A", "B", "C"})
        EXPECT_NE(std::find(texts.begin(), texts.end(), gate), texts.end()) << gate << "\n" << LegText(listing);
    EXPECT_GE(LegCount(LegText(listing), "PaintRect"), 3u);
    EXPECT_EQ(legend->GetLineColor(), (RGBColor{0, 0, 0})) << "the frame colour stays";
}

// A copied page reads its legend back detached, attaches it to the graph
// item read with it, and rebuilds its rows from that item's layers.
TEST_F(LegendOnPageTest, ReadBackLegendFindsItsGraphAndRebuildsItsRows)
{
    FLayoutItem* graph = GraphWithLayers();
    FLegendItem* legend = graph->GetLegendItem();
    ASSERT_NE(legend, nullptr);
    // An unusual colour, so that the check after reading cannot be met by a default value.
    legend->SetGridColor(RGBColor{1, 2, 3});
    manager.DoTasks(false);
    ObDrawList list;
    list.Add(graph);
    list.Add(legend);
    Handle copy = mView->CopyItemsInList(list);
    ASSERT_NE(copy, nullptr);
    FLayoutStream stream(copy, mView, &workspace, 0, kLayoutCopyTrailerSize);
    FLayoutItem* readGraph = nullptr;
    FLegendItem* readLegend = nullptr;
    ObDraw* item = nullptr;
    stream.Reset();
    // The stream hands out one item at a time. The casts sort graph from legend, so the test does
    // not depend on the order in which they were written.
    while (stream.NextItem(item)) {
        if (auto* g = dynamic_cast<FLayoutItem*>(item))
            readGraph = g;
        if (auto* l = dynamic_cast<FLegendItem*>(item))
            readLegend = l;
    }
    ASSERT_NE(readGraph, nullptr);
    ASSERT_NE(readLegend, nullptr);
    // The link is checked from both sides, since the legend has to find its graph and the graph
    // its legend.
    EXPECT_EQ(readLegend->GetParentItem(), readGraph);
    EXPECT_EQ(readGraph->GetLegendItem(), readLegend);
    EXPECT_EQ(readLegend->GetGridColor(), (RGBColor{1, 2, 3}));
    ASSERT_EQ(readLegend->CountColumns(), legend->CountColumns());
    for (SInt32 i = 0; i < legend->CountColumns(); ++i) {
        EXPECT_EQ(LegText(readLegend->ColumnAt(i).command), LegText(legend->ColumnAt(i).command));
        EXPECT_EQ(LegText(readLegend->ColumnAt(i).heading), LegText(legend->ColumnAt(i).heading));
    }
    // The rows are there as soon as the items are read; their texts come with the tasks below.
    ASSERT_EQ(readLegend->GetSubTable()->CountRows(), 3);
    manager.DoTasks(false);
    for (SInt32 row = 0; row < 3; ++row)
        for (SInt32 column = 0; column < legend->CountColumns(); ++column)
            EXPECT_EQ(Cell(*readLegend, row, column), Cell(*legend, row, column)) << row << "," << column;
    // This comes last because the checks above still use the items read from the stream.
    stream.RemoveAll(true);
}

// Uniform overlays give every selected overlay's legend the columns of the
// top-left one.
TEST_F(LegendOnPageTest, UniformOverlaysCopyTheTopLeftLegendsColumns)
{
    FLayoutItem* first = GraphWithLayers();
    FLayoutItem* second = GraphWithLayers();
    // Both graphs were made at the same place. The second is moved down to a top of 320, which
    // leaves the first, at 40, as the top-left one.
    second->SetBounds(Rect{320, 40, 580, 340});
    FLegendItem* reference = first->GetLegendItem();
    FLegendItem* other = second->GetLegendItem();
    ASSERT_NE(reference, nullptr);
    ASSERT_NE(other, nullptr);
    // The reference gets columns unlike those a new legend starts with, one with a heading and one
    // without, so a copy can be told from columns that were never touched.
    reference->RemoveAllColumns();
    reference->AddColumnAt(0, FLegendColumn{kQYMLPropertyPiece, SString("SampleName"), SString("Sample")});
    reference->AddColumnAt(1, FLegendColumn{kQYMLStatisticPiece, SString("Count"), SString()});
    mView->SelectObject(first);
    mView->SelectObject(second);
    mView->UniformOverlays();
    ASSERT_EQ(other->CountColumns(), 2);
    EXPECT_EQ(LegText(other->ColumnAt(0).heading), "Sample");
    EXPECT_EQ(LegText(other->ColumnAt(1).command), "Count");
    // A missing heading has to be copied as missing, not replaced by the command that is shown in
    // its place.
    EXPECT_TRUE(other->ColumnAt(1).heading.IsEmpty());
    manager.DoTasks(false);
    EXPECT_EQ(Cell(*other, 0, 0), "S");
    EXPECT_EQ(Cell(*other, 2, 1), Cell(*reference, 2, 1));
    // Guards the comparison above, which two empty texts would also pass.
    EXPECT_FALSE(Cell(*other, 2, 1).empty());
}

// Statistic columns get their statistic under every layer's population,
// once, with the parameter's stain; other columns add nothing.
TEST_F(LegendOnPageTest, StatisticColumnsAddTheirStatisticsToTheLayers)
{
    FLayoutItem* graph = GraphWithLayers();
    FLegendItem* legend = graph->GetLegendItem();
    ASSERT_NE(legend, nullptr);
    legend->RemoveAllColumns();
    legend->AddColumnAt(0, FLegendColumn{kQYMLPropertyPiece, SString("GateName"), SString()});
    // The command names the statistic and its parameter, separated by a colon. The gate name
    // column beside it is there to show that it adds no node.
    legend->AddColumnAt(1, FLegendColumn{kQYMLStatisticPiece, SString("Median:FL1-H"), SString()});
    // Counts the direct children only, by walking from the first child along its siblings.
    auto children = [](FAnalysisNode* node) {
        SInt32 n = 0;
        for (TwistListNode* child = node->Child(0); child != nullptr; child = child->Next(0))
            ++n;
        return n;
    };
    const SInt32 before[] = {children(a), children(b), children(c)};
    // Called twice on purpose: the second call has to find the statistic made by the first and add
    // nothing.
    legend->AddStatsToSubsets();
    legend->AddStatsToSubsets();
    FPopulationNode* nodes[] = {a, b, c};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        auto* stat = dynamic_cast<FStatNode*>(nodes[i]->HasStatNode(kStat_Median, SString("FL1-H"), 0));
        ASSERT_NE(stat, nullptr);
        EXPECT_EQ(LegText(stat->GetStain()), "CD4");
        // One more child than before: the median adds one, while the gate name column and the
        // second call add none.
        EXPECT_EQ(children(nodes[i]), before[i] + 1) << "added once";
    }
}

// ---- the sub-table by itself ----

// Records which item asked for its dialog and answers as told.
class ItemDialogsDouble : public ILayoutItemDialogs {
public:
    SInt32 RunGraphItemInfo(FLayoutItem& item) override
    {
        // Items are kept by their common base type, so graphs and legends can be compared in one
        // list. The two menu methods below only record, as they have no answer to give.
        asked.push_back(&item);
        return answer;
    }
    SInt32 RunLegendOptions(FLegendItem& legend) override
    {
        asked.push_back(&legend);
        return answer;
    }
    void RunGraphMenu(FLayoutItem& item, const SMouseDownEvent&) override { asked.push_back(&item); }
    void RunAxisMenu(FLayoutItem& item, const SMouseDownEvent&, bool) override { asked.push_back(&item); }
    std::vector<ObDraw*> asked;
    SInt32 answer = 0;
};

TEST_F(LegendOnPageTest, GraphAndLegendRunTheirOwnDialogsAndMenusThroughTheInstalledOnesAndNoneWithout)
{
    FLayoutItem* graph = GraphWithLayers();
    FLegendItem* legend = graph->GetLegendItem();
    ASSERT_NE(legend, nullptr);
    ItemDialogsDouble dialogs;
    // The double is declared before this object and so destroyed after it, which keeps it alive
    // for as long as it may be installed.
    ScopedService<LayoutItemDialogs> layoutItemDialogsSwap(&dialogs);
    struct Case {
        ObDraw* item;
        SInt32 answer;
    };
    // The answers 1 and 0 must both come back unchanged, and the item asked for must be the one
    // whose method was called.
    for (const Case& c : {Case{graph, 1}, Case{legend, 1}, Case{legend, 0}}) {
        dialogs.asked.clear();
        dialogs.answer = c.answer;
        EXPECT_EQ(c.item->DoInfoDlog(0), c.answer);
        EXPECT_EQ(dialogs.asked, std::vector<ObDraw*>{c.item});
    }
    // Clicks on the plot and on an axis pop up the graph's menus.
    const SMouseDownEvent click{};
    dialogs.asked.clear();
    graph->DoGraphMenu(click);
    graph->DoAxisMenu(click, true);
    // The graph appears twice, once for each of the two menus.
    EXPECT_EQ(dialogs.asked, (std::vector<ObDraw*>{graph, graph}));
    // Without the windows no dialog comes up and nothing is changed.
    LayoutItemDialogs::Install(nullptr);
    dialogs.asked.clear();
    // With no dialogs installed the result is 0, the same as for a dialog that changed nothing, so
    // callers need no special case.
    EXPECT_EQ(graph->DoInfoDlog(0), 0);
    EXPECT_EQ(legend->DoInfoDlog(0), 0);
    graph->DoGraphMenu(click);
    EXPECT_TRUE(dialogs.asked.empty());
}

class LegendSubTableTest : public ::testing::Test {
protected:
    // The table is a member of the fixture and already constructed when this runs.
    void SetUp() override { InstallServiceDoubles(); }
    // Puts text into the table's cache at (row, column).
    void Put(SInt32 row, SInt32 column, const char* text)
    {
        SStringTable& cache = *table.GetCacheTable();
        // ExpandTo takes counts, not indexes, hence the + 1: for row 1 and column 0 the cache must
        // have two rows and one column.
        cache.ExpandTo(row + 1, column + 1);
        *(*cache[row])[column] = text;
    }
    // The table has no legend behind it. The cast gives the null pointer a type so that the
    // constructor taking a legend is chosen.
    FLegendStatSubTable table{nullptr, static_cast<FLegendItem*>(nullptr)};
};

TEST_F(LegendSubTableTest, HeadingsFollowTheirColumns)
{
    table.AddQYMLAt(0, kQYMLPropertyPiece, SString("GateName"), SString("Gate"));
    table.AddQYMLAt(1, kQYMLStatisticPiece, SString("Count"), SString(" \t "));
    table.AddQYMLAt(2, kQYMLKeywordPiece, SString("$FIL"), SString());
    SStringArray shown;
    table.GetHeader(shown);
    ASSERT_EQ(shown.GetCount(), 3);
    EXPECT_EQ(LegText(*shown[0]), "Gate");
    EXPECT_EQ(LegText(*shown[1]), "Count") << "a blank heading shows the command";
    EXPECT_EQ(LegText(*shown[2]), "$FIL");
    // Starts as a type that none of the columns has, so the check below passes only if GetContents
    // writes it.
    QYMLPieceType type = kQYMLTextPiece;
    SString command, heading;
    // The stored heading comes back empty although blanks were given, while GetHeader shows the
    // command for the same column. The fallback is therefore made for display and not stored.
    table.GetContents(1, type, command, heading);
    EXPECT_EQ(type, kQYMLStatisticPiece);
    EXPECT_EQ(LegText(command), "Count");
    EXPECT_TRUE(heading.IsEmpty());

    // Removing a column takes its heading with it.
    table.DeleteColumn(0);
    // The old column 1 is now column 0. Had the removed heading stayed behind, "Gate" would appear
    // here.
    table.GetContents(0, type, command, heading);
    EXPECT_EQ(LegText(command), "Count");
    EXPECT_TRUE(heading.IsEmpty());
    table.GetHeader(shown);
    ASSERT_EQ(shown.GetCount(), 2);
    EXPECT_EQ(LegText(*shown[1]), "$FIL");
}

TEST_F(LegendSubTableTest, ColumnWidthIsTheWidestTextOrBoldHeadingPlusMargin)
{
    pictest::World world(200, 100);
    table.AddQYMLAt(0, kQYMLTextPiece, SString("x"), SString("Count"));
    Put(0, 0, "12.5");
    Put(1, 0, "7");
    // The expected widths are measured in the font and size that the port also has when the table
    // measures its own.
    TextFont(0);
    TextSize(12);
    TextFace(0);
    const SInt32 plain = std::max(SString("12.5").TextWidth(), SString("7").TextWidth());
    TextFace(1);
    const SInt32 bold = SString("Count").TextWidth();
    TextFace(0);
    for (const float m : {1.0f, 2.0f}) {
        table.ComputeColumnWidths(m);
        // Only the margin grows with the factor. With a widest text of 35 the width is 35 + 6 = 41
        // for 1 and 35 + 12 = 47 for 2.
        EXPECT_EQ(table.GetTableDrawWidth(), std::max(plain, bold) + SInt32(6 * m)) << m;
    }
    EXPECT_EQ(GetPortTextFace(QyCurrentPort()), 0) << "the face comes back";
}

TEST_F(LegendSubTableTest, GridLinesFollowColourBoxesAndRow)
{
    table.AddQYMLAt(0, kQYMLTextPiece, SString("a"), SString("A"));
    table.AddQYMLAt(1, kQYMLTextPiece, SString("b"), SString("B"));
    table.AddQYMLAt(2, kQYMLTextPiece, SString("c"), SString("C"));
    // The expected numbers add one line underneath to the lines between columns. Three columns
    // have two lines between them, and the colour boxes bring one more: 1 + 3 = 4 for a header
    // with boxes. The bottom row lacks the line underneath, which leaves 3, and without a grid
    // colour nothing is drawn.
    struct Case {
        const char* what;
        RGBColor grid;
        bool boxes;
        SInt32 row;  // -1: the header
        size_t lines;
    } cases[] = {
        {"header with boxes", kGray2, true, -1, 1 + 3},
        {"header without boxes", kGray2, false, -1, 1 + 2},
        {"upper row", kGray2, false, 2, 1 + 2},
        {"bottom row has no line under it", kGray2, true, 0, 3},
        {"no grid", gColorOfNoFill, true, -1, 0},
        {"no grid in a row", gColorOfNoFill, true, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string listing = LegListing([&] {
            // The widths are computed inside the callback because measuring text needs the drawing
            // world that LegListing sets up around it.
            table.ComputeColumnWidths(1.0f);
            if (c.row < 0)
                table.DrawHeader(10, 20, 12, c.grid, c.boxes);
            else
                table.DrawRow(c.row, 10, 20, 12, c.grid, c.boxes);
        });
        EXPECT_EQ(LegCount(listing, "LineTo "), c.lines) << listing;
    }
}

}  // namespace
