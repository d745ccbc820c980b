// A chart item's picture goes Invalid -> Pending -> Valid (or
// InvalidInternal when the population is missing) through the task manager,
// a failed task switches the editor to placeholders, and its legend,
// annotation and statistic table attach, detach and unite with it.
#include "Tests/Source/LayoutEditor/LayoutItemTestSupport.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"

#include "Platform/Toolbox/Files.h"
#include "Source/Documents/LayoutEditor/FLayout/FAnnotationItem.h"
#include "Source/Documents/LayoutEditor/HTMLGeneration/SHtml.h"
#include "Source/Documents/LayoutEditor/SLayout/SLayoutStream.h"
#include "Source/Documents/LayoutEditor/FLayout/FLEItemStatTable.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using layoutitems::ItemTestLayer;

class ChartItemTest : public layoutitems::ItemTestWorkspace {
protected:
    void SetUp() override
    {
        ItemTestWorkspace::SetUp();
        s1 = &AddSample("one");
        s2 = &AddSample("two", false);  // no population C
    }
    // Draws the item as the view would, into a recorded picture.
    static void DrawChart(ObDraw* item)
    {
        // Drawing needs somewhere to go; an open picture records it, so no window is required.
        Pic picture("chart test");
        Rect frame{0, 0, 300, 300};
        picture.OpenPicture(frame);
        item->Draw(nullptr, 1, 0, 0);
        picture.Close();
    }
    layoutitems::ItemTestSample* s1 = nullptr;
    layoutitems::ItemTestSample* s2 = nullptr;
};

TEST_F(ChartItemTest, APictureIsAskedForDrawnOnceAndKept)
{
    auto* item = AddChart({ItemTestLayer(s1->b)});
    EXPECT_EQ(item->GetValidityByte(), kObContentNeeded);
    DrawChart(item);
    EXPECT_EQ(item->GetValidityByte(), kObContentComputing);
    ASSERT_EQ(manager.TaskCount(), 1);
    // The pointer belongs to the manager's queue, so it is read here, before the tasks are run.
    const TaskItem* task = manager.QueuedTasks().front();
    EXPECT_EQ(task->input.code, kLayoutPictureTask);
    EXPECT_EQ(task->priority, kLayoutPictureTaskPriority);

    DrawChart(item);  // while pending: the placeholder, no second task
    EXPECT_EQ(manager.TaskCount(), 1);
    manager.DoTasks(false);
    EXPECT_EQ(item->GetValidityByte(), kObContentReady);
    ASSERT_NE(item->GetPicture(), nullptr);
    EXPECT_EQ(item->GetPicture()->GetCount(), 2u) << "layer 0 and layer 1";
    DrawChart(item);
    EXPECT_EQ(manager.TaskCount(), 0);
    // The counter lives in the test chart. It stays at 1 over three draws, so neither the pending
    // nor the ready state asked again.
    EXPECT_EQ(item->requests, 1);

    // Memory pressure drops the picture; the next draw asks again.
    item->PurgeUnlocked();
    // Dropping the picture also has to reset the state, or the next draw would take the item for
    // ready and not ask for a new one.
    EXPECT_EQ(item->GetPicture(), nullptr);
    DrawChart(item);
    EXPECT_EQ(item->requests, 2);
}

TEST_F(ChartItemTest, APopulationMissingFromTheIterationSampleIsImpossible)
{
    auto* item = AddChart({ItemTestLayer(s1->c)});
    // The layer names population C of the first sample, but the iteration sample is the second,
    // which has none, so the lookup fails when the task runs.
    editor->iterationSample = s2->sample;
    DrawChart(item);
    manager.DoTasks(false);
    EXPECT_EQ(item->GetValidityByte(), kObContentImpossible);
    DrawChart(item);  // the two-line placeholder, nothing asked again
    EXPECT_EQ(manager.TaskCount(), 0);
    EXPECT_EQ(item->requests, 1);
    // A missing population is an ordinary result for one item. It does not switch the whole editor
    // to placeholders, as a failed task does.
    EXPECT_FALSE(editor->forced);
}

TEST_F(ChartItemTest, InvalidatingAPendingItemQueuesOneReplacingTask)
{
    auto* item = AddChart({ItemTestLayer(s1->b)});
    DrawChart(item);
    ASSERT_EQ(item->GetValidityByte(), kObContentComputing);
    // The queued task is still there while the state goes back to needed. The next draw therefore
    // asks again, and the count of 1 shows that the two requests did not pile up.
    item->InvalidatePicture();
    EXPECT_EQ(item->GetValidityByte(), kObContentNeeded);
    DrawChart(item);
    EXPECT_EQ(manager.TaskCount(), 1) << "the new task replaces the pending one";
    manager.DoTasks(false);
    EXPECT_EQ(item->GetValidityByte(), kObContentReady);
}

TEST_F(ChartItemTest, AFailedTaskForcesPlaceholdersAndAsksAgainLater)
{
    struct ThrowingChart : layoutitems::ItemTestChart {
        using ItemTestChart::ItemTestChart;
        // Throws from inside the task, as running out of memory while making the picture would.
        PicItem* LayerPic(SInt32, Rect&, LayoutMultiLayerProcessor*) override { Throw_(memFullErr); }
    };
    // Built by hand because this chart type is local to the test; it still needs a layer and a
    // place in the view, like the other charts.
    auto* item = new ThrowingChart(view.get(), &workspace, 5521);
    item->AddLayer(ItemTestLayer(s1->b));
    view->AddDrawObject(item);
    DrawChart(item);
    manager.DoTasks(false);
    EXPECT_TRUE(editor->forced);
    // Needed rather than impossible, so the picture can be asked for again once placeholders are
    // no longer forced.
    EXPECT_EQ(item->GetValidityByte(), kObContentNeeded);
    // While the view forces placeholders nothing is asked for.
    view->forcePlaceholders = true;
    DrawChart(item);
    EXPECT_EQ(manager.TaskCount(), 0);
}

TEST_F(ChartItemTest, SeveralLayersOfATwoParameterPlotAreFlattened)
{
    struct Case {
        UInt32 type;
        // Counts layer 0 as well: two layers kept apart give 3 pictures, and two merged into one
        // give 2.
        UInt32 expected;
    } cases[] = {
        {5521, 2},  // dot plot: layers 1 and 2 become one bitmap after layer 0
        {5526, 2},
        {5531, 3},  // histogram overlays stay separate pictures
        {5520, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto* item = AddChart({ItemTestLayer(s1->a), ItemTestLayer(s1->b)}, c.type);
        // The caller owns the returned list, hence the unique_ptr.
        std::unique_ptr<PicList> list(item->AllLayerPic(nullptr));
        EXPECT_EQ(list->GetCount(), c.expected);
        EXPECT_TRUE(list->IsGrouped());
    }
    // One layer is never flattened.
    auto* single = AddChart({ItemTestLayer(s1->a)}, 5521);
    std::unique_ptr<PicList> list(single->AllLayerPic(nullptr));
    EXPECT_EQ(list->GetCount(), 2u);
}

TEST_F(ChartItemTest, OutputPicturesFillTheItemsBounds)
{
    struct Case {
        const char* what;
        bool present;
        const char* title;
    } cases[] = {{"population present", true, "LayoutItemAllLayerPic"}, {"population missing", false, "Layout Blank"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LegendSpec* layer = ItemTestLayer(s1->b);
        // Only the name is changed, so the layer keeps its valid sample and just the population
        // cannot be found.
        if (!c.present)
            layer->name = SString("A/absent");
        auto* item = AddChart({layer});
        Rect bounds{};
        std::unique_ptr<PicList> out(item->MakePicture(bounds, nullptr, false));
        // The rectangle went in empty, so a match shows that MakePicture filled it in.
        EXPECT_EQ(bounds, item->GetBounds());
        ASSERT_EQ(out->GetCount(), 1u);
        SString title;
        out->GetItem(1)->GetTitle(title);
        // The title tells a real picture from the blank one; both have to come back as a single
        // entry, so the output has something to place either way.
        EXPECT_EQ(layoutitems::ItemTestText(title), c.title);
        // The single picture covers the full bounds, without a margin or an offset.
        EXPECT_EQ(out->GetItemRect(1, &bounds), bounds);
    }
}

TEST_F(ChartItemTest, ItsMarkupIsOneTableCellAroundItsPicture)
{
    namespace fs = std::filesystem;
    // mkdtemp replaces the X characters in place, so the text has to be writable; the final folder
    // name is read from it afterwards.
    std::string folderText = (fs::temp_directory_path() / "qy-chartmarkup-XXXXXX").string();
    ASSERT_NE(::mkdtemp(folderText.data()), nullptr);
    const fs::path folder = folderText;
    FSSpec spec;
    // The page takes its target as a volume and a directory ID, so the path is first turned into a
    // file spec and the ID is then looked up from it.
    ASSERT_EQ(FSPathMakeFSSpec(folder.string(), &spec), noErr);
    SInt32 dirID = 0;
    Boolean isFolder = false;
    ASSERT_EQ(FSpGetDirectoryID(&spec, &dirID, &isFolder), noErr);

    auto* item = AddChart({ItemTestLayer(s1->b)});
    SHtml page;
    page.SetOutputFormat('PNGf');
    page.SetTargetDirectory(spec.vRefNum, dirID);
    // No page open: nothing is written, nothing breaks.
    item->GetMarkup(&page);
    item->GetMarkup(nullptr);
    ASSERT_EQ(page.StartPage("Cells", "Layout", "Work"), noErr);
    item->GetMarkup(&page);
    page.EndPage();
    // Read only after EndPage, when the page is complete, and in binary mode, so that the carriage
    // returns searched for below arrive unchanged.
    std::ifstream in(folder / "index.html", std::ios::binary);
    const std::string index((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t start = index.find(" <TD>\r<IMG");
    ASSERT_NE(start, std::string::npos) << index;
    const size_t end = index.find("\r</TD>\r", start);
    ASSERT_NE(end, std::string::npos) << index;
    // Everything of the picture stands inside the one cell.
    EXPECT_EQ(index.find("<IMG", end), std::string::npos) << index;
    EXPECT_EQ(index.find(" <TD>\r", end), std::string::npos) << index;
    // end is the position of the carriage return before the closing tag, so the tag itself starts
    // at end + 1. Finding the first one there proves that no cell closes earlier.
    EXPECT_EQ(index.find("</TD>", start), end + 1) << index;
    fs::remove_all(folder);
}

TEST_F(ChartItemTest, ShowFlagsStartFromThePreferences)
{
    struct Case {
        // Some preferences say the opposite of their flag: LE_DontShowAnnotation set to true
        // clears kShowAnnotation, and showing gate names clears kShowNoGateNames.
        UInt32 preference;
        bool value;
        UInt32 flag;
        bool flagSet;
    } cases[] = {
        {LE_DontShowAnnotation, true, kShowAnnotation, false},
        {LE_DontShowAnnotation, false, kShowAnnotation, true},
        {LE_ShowLegend, true, kShowLegend, true},
        {LE_Annotate_NoCount, true, kShowCount, false},
        {GW_ShowGateNamesOnGraphs, true, kShowNoGateNames, false},
        {GW_ShowGateNamesOnGraphs, false, kShowNoGateNames, true},
        {LE_3DOverlayOffset, true, kShow3DOverlayOffset, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preference);
        // The item reads the preference set of its view, the layout's.
        ASSERT_NE(view->GetPreferences(), nullptr);
        PreferencesRecord* record = view->GetPreferences()->SetPreferenceSource(c.preference);
        switch (c.preference) {
        case LE_DontShowAnnotation: record->LE_DontShowAnnotation = c.value; break;
        case LE_ShowLegend: record->LE_ShowLegend = c.value; break;
        case LE_Annotate_NoCount: record->LE_Annotate_NoCount = c.value; break;
        case GW_ShowGateNamesOnGraphs: record->GW_ShowGateNamesOnGraphs = c.value; break;
        case LE_3DOverlayOffset: record->LE_3DOverlayOffset = c.value; break;
        }
        // Made after the preference is written, because the flags are taken from the preferences
        // when the item is constructed; a later change would not show here.
        layoutitems::ItemTestChart item(view.get(), &workspace, 5521);
        EXPECT_EQ(item.TestShowFlagBits(c.flag), c.flagSet);
        EXPECT_TRUE(item.TestShowFlagBits(kShowDefaultStart));
    }
}

TEST_F(ChartItemTest, AllShowBitsMustBeSet)
{
    auto* item = AddChart({ItemTestLayer(s1->a)});
    item->SetShowFlags(kShowAnnotation);
    // kShowAnnotation is 0x20 alone. Asking for 0x21 also needs 0x1, so it fails until that bit is
    // set below; clearing 0x20 afterwards leaves exactly 0x1.
    EXPECT_TRUE(item->TestShowFlagBits(0x20));
    EXPECT_FALSE(item->TestShowFlagBits(0x21));
    item->SetShowFlagBits(0x1, 1);
    EXPECT_TRUE(item->TestShowFlagBits(0x21));
    item->SetShowFlagBits(0x20, 0);
    EXPECT_EQ(item->GetShowFlags(), 0x1u);
}

TEST_F(ChartItemTest, RemovingTheSecondLayerDropsTheLegendAndRecolours)
{
    auto* single = AddChart({ItemTestLayer(s1->a, RGBColor{1, 2, 3})});
    // The last remaining layer cannot be removed: the call returns false and the count stays at 1.
    EXPECT_FALSE(single->RemoveFromLegend(0));
    EXPECT_EQ(single->GetLegendCount(), 1);

    auto* item = AddChart({ItemTestLayer(s1->a, RGBColor{1, 2, 3}), ItemTestLayer(s1->b)});
    auto* legend = new FLegendItem(view.get());
    view->AddDrawObject(legend);
    item->AttachLegend(legend);
    ASSERT_EQ(item->GetLegendItem(), legend);
    // Going from two layers to one leaves nothing for a legend to tell apart, so the item gives up
    // its legend as part of the removal.
    EXPECT_TRUE(item->RemoveFromLegend(1));
    EXPECT_EQ(item->GetLegendCount(), 1);
    EXPECT_EQ(item->GetLegendItem(), nullptr);
    const RGBColor fore = item->GetGraphSpec()->GetForeColor();
    const RGBColor back = item->GetGraphSpec()->GetBackColor();
    // The layer that remains takes the graph's own fore and back colours in place of the 1, 2, 3
    // it was added with as an overlay.
    EXPECT_EQ(item->GetLayer(1)->lineColor, fore);
    EXPECT_EQ(item->GetLayer(1)->fillColor, back);
}

TEST_F(ChartItemTest, DependentsAttachClearAndDestroy)
{
    auto* item = AddChart({ItemTestLayer(s1->a)});
    // Starting from no flags at all, those found set below can only come from the attach calls.
    item->SetShowFlags(0);
    auto* legend = new FLegendItem(view.get());
    auto* annotation = new FAnnotationItem(view.get());
    auto* table = new FLEItemStatTable(nullptr, view.get(), Point{0, 0});
    for (ObDraw* d : std::initializer_list<ObDraw*>{legend, annotation, table})
        view->AddDrawObject(d);

    item->AttachLegend(legend);
    item->AttachAnnotation(annotation);
    item->AttachStatTable(table);
    EXPECT_EQ(legend->GetParentItem(), item);
    // The legend has the item's own legend data and not a copy, so both see the same layers.
    EXPECT_EQ(legend->GetLegendData(), item->GetLegendData());
    EXPECT_EQ(annotation->GetParentItem(), item);
    EXPECT_EQ(table->GetParentItem(), item);
    EXPECT_TRUE(item->TestShowFlagBits(kShowLegend | kShowAnnotation | kShowStatTable));

    // Another item taking the legend over leaves the first without one.
    auto* other = AddChart({ItemTestLayer(s1->b)});
    // Attaching has to detach the legend from its former item first, or two items would point to
    // one legend.
    other->AttachLegend(legend);
    EXPECT_EQ(item->GetLegendItem(), nullptr);
    EXPECT_FALSE(item->TestShowFlagBits(kShowLegend));
    EXPECT_EQ(legend->GetParentItem(), other);

    // Destroying keeps the show flag; the object leaves the view.
    item->DestroyAnnotation();
    EXPECT_EQ(item->GetAnnotationItem(), nullptr);
    EXPECT_TRUE(item->TestShowFlagBits(kShowAnnotation));
    // Unlike destroying, clearing also drops the show flag and leaves the object alive.
    item->ClearStatTable();
    EXPECT_FALSE(item->TestShowFlagBits(kShowStatTable));
    EXPECT_EQ(item->GetStatTable(), nullptr);
    // The cleared table is still on the page, so it is taken out of the view before being deleted;
    // otherwise the view would keep a pointer to a deleted object.
    view->RemoveDrawObject(table);
    delete table;
}

TEST_F(ChartItemTest, DependentsMadeByTheEditorJoinThePageOnce)
{
    auto* item = AddChart({ItemTestLayer(s1->a), ItemTestLayer(s1->b)}, 5531);
    // Replaces the flags from the preferences, so the three show flags checked later come from the
    // Create calls, and the table's layer gates setting comes from the item.
    item->SetShowFlags(kShowLayerGates);
    const SInt32 before = SInt32(view->Objects().Count());
    item->CreateLegend();
    item->CreateAnnotation();
    item->CreateStatTable();
    FLegendItem* legend = item->GetLegendItem();
    ASSERT_NE(legend, nullptr);
    ASSERT_NE(item->GetAnnotationItem(), nullptr);
    ASSERT_NE(item->GetStatTable(), nullptr);
    item->CreateLegend();
    EXPECT_EQ(item->GetLegendItem(), legend) << "an item has one legend";
    // Three more and not four: the second CreateLegend kept the existing legend and added nothing
    // to the page.
    EXPECT_EQ(SInt32(view->Objects().Count()), before + 3);
    EXPECT_TRUE(item->TestShowFlagBits(kShowLegend | kShowAnnotation | kShowStatTable));
    EXPECT_TRUE(legend->GetShowLineStyle()) << "a histogram's legend shows line styles";
    EXPECT_TRUE(item->GetStatTable()->GetShowLayerGates());
    EXPECT_EQ(item->GetAnnotationItem()->GetBounds(), item->GetAnnotationPosition());

    item->DeleteDependents();
    EXPECT_EQ(SInt32(view->Objects().Count()), before);
    EXPECT_EQ(item->GetLegendItem(), nullptr);
    EXPECT_EQ(item->GetAnnotationItem(), nullptr);
    EXPECT_EQ(item->GetStatTable(), nullptr);
    // The flags record what the user wants shown, apart from whether the objects exist, so
    // deleting the objects leaves them set.
    EXPECT_TRUE(item->TestShowFlagBits(kShowLegend | kShowAnnotation | kShowStatTable)) << "flags unchanged";
}

TEST_F(ChartItemTest, TakingAnItemOutOfAStreamTakesItsDependentsButKeepsThem)
{
    auto* item = AddChart({ItemTestLayer(s1->a), ItemTestLayer(s1->b)});
    item->CreateLegend();
    item->CreateAnnotation();
    auto* stranger = new ObRectangle(view.get());
    view->AddDrawObject(stranger);
    SLayoutStream stream;
    // The stranger stands between the dependents, so removing entries around it would show up if
    // the wrong one were taken.
    for (ObDraw* d : std::initializer_list<ObDraw*>{item, item->GetLegendItem(), stranger, item->GetAnnotationItem()})
        stream.AppendItem(d);
    item->RemoveWithDependentsFromStream(stream);
    std::vector<ObDraw*> left;
    // The stream counts from 1, so the last index equals the count.
    for (ArrayIndexT i = 1; i <= ArrayIndexT(stream.GetCount()); ++i) {
        ObDraw* d = nullptr;
        stream.FetchItemAt(i, &d);
        left.push_back(d);
    }
    EXPECT_EQ(std::count(left.begin(), left.end(), stranger), 1);
    // The dependents are looked up through the item again, which works because only their places
    // in the stream were removed.
    EXPECT_EQ(std::count(left.begin(), left.end(), item->GetLegendItem()), 0);
    EXPECT_EQ(std::count(left.begin(), left.end(), item->GetAnnotationItem()), 0);
    EXPECT_EQ(item->GetLegendItem()->GetParentItem(), item) << "still alive and attached";
    stream.RemoveAll(false);  // the view owns them
}

TEST_F(ChartItemTest, DrawBoundsUniteAssociatedDependentsOnly)
{
    auto* item = AddChart({ItemTestLayer(s1->a)});
    auto* legend = new FLegendItem(view.get());
    legend->SetBounds(Rect{10, 200, 60, 400});
    auto* annotation = new FAnnotationItem(view.get());
    annotation->SetBounds(Rect{112, 10, 162, 160});
    view->AddDrawObject(legend);
    view->AddDrawObject(annotation);
    item->AttachLegend(legend);
    item->AttachAnnotation(annotation);

    // The annotation's text box may draw beyond its bounds.
    const Rect own = item->GetDrawBounds();
    const Rect note = annotation->GetDrawBounds();
    Rect withNote;
    UnionRect(&own, &note, &withNote);
    Rect all = item->GetDrawBoundsWithDependents();
    // The legend gives the right edge of 400, the annotation the bottom; top and left are both 10.
    EXPECT_EQ(all, (Rect{10, 10, withNote.bottom, 400}));
    item->DisassociateLegend();
    all = item->GetDrawBoundsWithDependents();
    // Without the legend the right edge falls back to that of the item and the annotation
    // together, though the legend is still attached.
    EXPECT_EQ(all, withNote);
    item->DisassociateDependents();
    all = item->GetDrawBoundsWithDependents();
    EXPECT_EQ(all, item->GetDrawBounds());

    // The list holds pointers to objects, so its element size is that of a pointer.
    LArray list(sizeof(ObDraw*));
    // A selected dependent is left out, since the selection already handles it. Both dependents
    // were disassociated above, yet the annotation is listed, so association plays no part here.
    view->SelectObject(legend);
    item->AddUnselectedDependentsToList(&list);
    item->AddUnselectedDependentsToList(&list);
    EXPECT_EQ(list.GetCount(), 2u) << "the item and the unselected annotation, each once";
}

}  // namespace
