// Graph items of real files through the editor's work: the dependents the
// editor makes for them, a batch into a new layout, a batch to printed pages,
// and layouts carried through the binary and XML workspace and opened again.
#include "Platform/Framework/LPeriodical.h"
#include "Platform/PowerPlant/LBevelButton.h"
#include "Platform/PowerPlant/LControl.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "Platform/PowerPlant/UPrinting.h"
#include "Source/UI/LayoutEditor/SLayout/SPicListWindow.h"
#include "Platform/QuickDraw/QDOffscreen.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/SRecListWindow/SRecListWindow.h"
#include "SClass/Utilities/Pic.h"
#include "Source/Documents/LayoutEditor/FLayout/FAnnotationItem.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutEditor.h"
#include "Source/Documents/LayoutEditor/FLayout/FLayoutItem.h"
#include "Source/Documents/LayoutEditor/FLayout/FLayoutStream.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutView.h"
#include "Source/Documents/LayoutEditor/FLayout/FLegendItem.h"
#include "Source/UI/LayoutEditor/SLayout/SPicListController.h"
#include "Source/UI/LayoutEditor/SLayout/SPicListWindow.h"
#include "Source/Documents/LayoutEditor/FLayout/FLEItemStatTable.h"
#include "Source/UI/Tasks/MultiTaskPlaceHolder.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FGraphNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Tests/Source/LayoutEditor/LayoutEditorWindowFixture.h"
#include "Tests/Support/ExternalTools.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/AnalysisServiceDoubles.h"
#include "Tests/Support/SharedSampleFile.h"
#include "Tests/Support/StringTableRenderProbe.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Files that share the plotted parameters (FSC-A, SSC-A).
const char* const kWorkflowFiles[] = {"B01_KC-A-W---91-US.fcs", "HTS_BD_LSR_II_Mixed_Specimen_001_D6_D06.fcs",
                                      "FCS_3.0_Fortessa_PBS_Specimen_001_A1_A01.fcs"};

// The workspace's own editor over a page of its own, with real files loaded.
class LayoutGraphItemsWorkflowTest : public AnsweredDialogsTest {
protected:
    void SetUp() override
    {
        AnsweredDialogsTest::SetUp();
        if (gTaskManager == nullptr) fTasks = std::make_unique<TaskManager>();
        ThePrintDialogDouble().Reset();
        // Annotation texts drawn as the program draws them, not the recording double's empty box.
        InstallAnnotationBoxDrawing();
        editor = workspace.GetLayoutEditor();
    }
    // A page of the test's own, without the editor's windows.
    void UseOwnPage()
    {
        ownPage = std::make_unique<FLayoutView>();
        view = ownPage.get();
        editor->SetLayoutView(view);
        view->SetLayoutEditor(editor);
    }
    // The editor's window and its page, on a new empty layout.
    bool UseEditorWindow()
    {
        if (!editor->EnsureWindows()) return false;
        editor->Show();
        editor->ObeyCommand(SRecListDocument::cmd_AddRecord, nullptr);
        view = editor->GetLayoutView();
        return view != nullptr;
    }
    void TearDown() override
    {
        MultiTaskPlaceHolder::DeleteAllJobs();
        SPicListController::CloseAll();
        if (ownPage) {
            ownPage->DeleteAllDrawObjects();
            editor->SetLayoutView(nullptr);
        }
        ownPage.reset();
        workspaceOwner.reset();
        gTaskManager->DeleteAllTasks();
        fTasks.reset();
        ThePrintDialogDouble().Reset();
        AnsweredDialogsTest::TearDown();
    }
    // False when a file is absent.
    bool LoadFiles()
    {
        for (const char* file : kWorkflowFiles) {
            FSampleNode* node = nullptr;
            FSample* sample = LoadSharedSampleFile(file, workspace, node);
            if (sample == nullptr) return false;
            samples.push_back(sample);
            nodes.push_back(node);
        }
        return true;
    }
    // Pixels darker than mid-grey of a picture item drawn over its own
    // rectangle, counted inside part (page coordinates).
    static int WorkflowDarkPixels(PicItem& item, const Rect& frame, const Rect& part, SInt32 below = 0x8000)
    {
        Pic recorded("workflow probe");
        {
            Rect where = frame;
            StPicOpen open(&recorded, where);
            Rect place = frame;
            item.Draw(&place);
        }
        const RenderProbePixels pixels = RenderProbePixels::Of(recorded, frame, RGBColor{0xFFFF, 0xFFFF, 0xFFFF});
        int dark = 0;
        for (SInt32 v = std::max(part.top, frame.top); v < std::min(part.bottom, frame.bottom); ++v)
            for (SInt32 h = std::max(part.left, frame.left); h < std::min(part.right, frame.right); ++h) {
                const RGBColor c = pixels.At(SInt16(h - frame.left), SInt16(v - frame.top));
                if ((SInt32(c.red) + c.green + c.blue) / 3 < below) ++dark;
            }
        return dark;
    }
    // The panel's picture titled title.
    static PicItem* WorkflowPanelItem(PicList& panel, const char* title)
    {
        for (SInt32 i = 1; i <= SInt32(panel.GetCount()); ++i)
            if (PicItem* it = panel.GetItem(i); it != nullptr) {
                SString t;
                it->GetTitle(t);
                if (Str(t) == title) return it;
            }
        return nullptr;
    }
    // A graph item of the first file on the page, with its annotation.
    FLayoutItem* AddGraphItem(Rect bounds)
    {
        SString name("graph");
        auto* item = new FLayoutItem(view, name, bounds, nodes[0], false);
        view->AddDrawObject(item);
        if (item->GetAnnotationItem() == nullptr) item->CreateAnnotation();
        return item;
    }
    // The page stored as a record named name, selected.
    void StorePage(const char* name, LayoutInfoRec info)
    {
        info.SetLayoutName(SString(name));
        view->SetLayoutInfo(info);
        DataListElement e{};
        e.kind = 51;
        SString(name).CopyTo(e.name);
        e.payload = view->GetData(nullptr);
        ASSERT_NE(e.payload, nullptr);
        e.payloadLength = UInt32(GetHandleSize(e.payload));
        editor->InsertRecord(editor->GetNRecords(), e);
    }
    // The page stored as "Template", iterated over the samples; its record.
    DataListElement StoreSampleTemplate()
    {
        LayoutInfoRec info{};
        info.SetIterator(SString("Sample"));
        StorePage("Template", info);
        editor->SetIterationAttribute(SString("Sample"));
        DataListElement stored{};
        editor->GetRecord(0, stored);
        return stored;
    }
    static void Idle()
    {
        EventRecord e{};
        LPeriodical::DevoteTimeToIdlers(e);
    }
    bool OnPage(const ObDraw* object) const
    {
        for (ArrayIndexT i = 1; i <= view->Objects().Count(); ++i)
            if (view->Objects().At(i) == object) return true;
        return false;
    }
    std::vector<FLayoutItem*> GraphItemsOnPage()
    {
        std::vector<FLayoutItem*> items;
        for (ArrayIndexT i = 1; i <= view->Objects().Count(); ++i)
            if (auto* item = dynamic_cast<FLayoutItem*>(view->Objects().At(i))) items.push_back(item);
        return items;
    }

    std::unique_ptr<TaskManager> fTasks;
    // Goes before the windows it made are closed.
    std::unique_ptr<FWorkspace> workspaceOwner = std::make_unique<FWorkspace>();
    FWorkspace& workspace = *workspaceOwner;
    FLayoutEditor* editor = nullptr;
    std::unique_ptr<FLayoutView> ownPage;
    FLayoutView* view = nullptr;
    std::vector<FSample*> samples;
    std::vector<FSampleNode*> nodes;
};

}  // namespace

TEST_F(LayoutGraphItemsWorkflowTest, TheEditorMakesEachDependentOnTheItemsPageWithTheItemAsParent)
{
    if (!LoadFiles()) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
    UseOwnPage();
    FLayoutItem* item = AddGraphItem(Rect{20, 20, 220, 240});
    item->CreateLegend();
    item->CreateStatTable();
    const struct {
        const char* what;
        ObDraw* made;
        FChartItem* parent;
    } cases[] = {
        {"annotation", item->GetAnnotationItem(),
         item->GetAnnotationItem() ? item->GetAnnotationItem()->GetParentItem() : nullptr},
        {"legend", item->GetLegendItem(), item->GetLegendItem() ? item->GetLegendItem()->GetParentItem() : nullptr},
        {"statistic table", reinterpret_cast<ObDraw*>(item->GetStatTable()),
         item->GetStatTable() ? item->GetStatTable()->GetParentItem() : nullptr},
    };
    for (const auto& c : cases) {
        ASSERT_NE(c.made, nullptr) << c.what;
        EXPECT_EQ(c.parent, item) << c.what;
        EXPECT_EQ(c.made->GetDrawView(), view) << c.what;
        EXPECT_TRUE(OnPage(c.made)) << c.what;
        const Rect r = c.made->GetBounds();
        EXPECT_GT(r.right - r.left, 0) << c.what;
    }
    // The legend lists the item's layer.
    ASSERT_NE(item->GetLegendItem(), nullptr);
    EXPECT_EQ(item->GetLegendItem()->GetLegendData(), item->GetLegendData());
}

// The real session: a graph without gates shows its statistic table, the
// user opens its window and presses OK; the table must not vanish with the
// window because its rows (the gates) are not there yet.
TEST_F(LayoutGraphItemsWorkflowTest, AGraphsStatisticTableWithoutGatesOutlivesItsWindow)
{
    if (!LoadFiles()) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
    UseOwnPage();
    FLayoutItem* item = AddGraphItem(Rect{20, 20, 220, 240});
    item->CreateStatTable();
    FLEItemStatTable* table = item->GetStatTable();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->CountRows(), 0) << "no gate drawn on the graph";
    ASSERT_GT(table->CountColumns(), 0);
    table->EditorClosing();
    EXPECT_TRUE(OnPage(table));
    EXPECT_EQ(item->GetStatTable(), table);
    // Without columns it shows nothing and goes, as a page's own table does.
    table->ClearRowsAndColumns();
    table->EditorClosing();
    EXPECT_FALSE(OnPage(table));
}

TEST_F(LayoutGraphItemsWorkflowTest, ABatchIntoANewLayoutPutsAGraphItemPerFileOnTheGrid)
{
    if (!LoadFiles()) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
    ASSERT_TRUE(UseEditorWindow());
    const Rect itemBounds{20, 20, 220, 240};
    AddGraphItem(itemBounds);
    editor->UpdateRecord(false);
    ASSERT_EQ(editor->CountVisibleElements(), 1);
    editor->SetIterationAttribute(SString("Sample"));
    const Rect page = view->GetBoundingRect();

    StDialogHandler::PrepareAnswer([](LWindow& d) {
        dynamic_cast<LControl*>(d.FindPaneByID('Layo'))->SetValue(1);
        dynamic_cast<LEditField*>(d.FindPaneByID('Name'))->SetText("Per file");
        dynamic_cast<LEditField*>(d.FindPaneByID('nCol'))->SetText("2");
        dynamic_cast<LControl*>(d.FindPaneByID('Cols'))->SetValue(1);
        return MessageT('DoIt');
    });
    editor->DoIt('Btch');

    ASSERT_EQ(editor->CountVisibleElements(), 2);
    SString current;
    editor->CurrentRecordName(current);
    EXPECT_EQ(Str(current), "Per file");
    const std::vector<FLayoutItem*> items = GraphItemsOnPage();
    ASSERT_EQ(items.size(), samples.size());
    // Two columns filled across: panel k at column k mod 2, row k div 2,
    // one page width and height apart, its item showing the k-th file.
    int w = 0, h = 0;
    for (FLayoutItem* item : items) {
        w = std::max(w, item->GetBounds().left - itemBounds.left);
        h = std::max(h, item->GetBounds().top - itemBounds.top);
    }
    EXPECT_GE(w, itemBounds.right - itemBounds.left);
    EXPECT_GE(h, itemBounds.bottom - itemBounds.top);
    EXPECT_LE(w, page.right + 8);
    EXPECT_LE(h, page.bottom + 8);
    ASSERT_TRUE(w > 0 && h > 0);
    std::vector<FSample*> shown(samples.size(), nullptr);
    for (FLayoutItem* item : items) {
        const Rect r = item->GetBounds();
        const int dh = r.left - itemBounds.left, dv = r.top - itemBounds.top;
        EXPECT_TRUE(dh == 0 || dh == w) << dh;
        EXPECT_TRUE(dv == 0 || dv == h) << dv;
        EXPECT_EQ(r.right - r.left, itemBounds.right - itemBounds.left);
        const size_t k = size_t(dv / h * 2 + dh / w);
        ASSERT_LT(k, shown.size());
        EXPECT_EQ(shown[k], nullptr) << "two items in panel " << k;
        FGraphNode* node = item->CurrentGraphNode(1);
        ASSERT_NE(node, nullptr);
        shown[k] = node->ParentSample();
    }
    EXPECT_EQ(shown, samples);
    EXPECT_FALSE(editor->IsGeneratingOutput());
    // The page draws its graphs once their pictures are made.
    for (int pass = 0; pass < 5; ++pass) {
        editor->GetEditorWindow()->Draw();
        for (int i = 0; i < 200 && gTaskManager->TaskCount() > 0; ++i) gTaskManager->DoOneTask();
    }
    EXPECT_TRUE(editor->GetEditorWindow()->WriteImagePNG(
        (ScreenshotDir() / "layout-batch-new-layout.png").string().c_str()));
}

TEST_F(LayoutGraphItemsWorkflowTest, ABatchToTheOutputWindowTilesAPanelPerFileWithItsLegendAndAnnotation)
{
    if (!LoadFiles()) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
    ASSERT_TRUE(UseEditorWindow());
    FLayoutItem* item = AddGraphItem(Rect{20, 20, 220, 240});
    item->CreateLegend();
    editor->UpdateRecord(false);
    editor->SetIterationAttribute(SString("Sample"));

    StDialogHandler::PrepareAnswer([](LWindow& d) {
        dynamic_cast<LControl*>(d.FindPaneByID('Tile'))->SetValue(1);
        dynamic_cast<LEditField*>(d.FindPaneByID('Name'))->SetText("Tiled files");
        dynamic_cast<LEditField*>(d.FindPaneByID('nCol'))->SetText("2");
        dynamic_cast<LControl*>(d.FindPaneByID('Cols'))->SetValue(1);
        return MessageT('DoIt');
    });
    editor->DoIt('Btch');
    // The job collects the panels while the graph, legend and annotation tasks run.
    for (int pass = 0; pass < 400 && SPicListController::OpenControllers().empty(); ++pass) {
        if (gTaskManager->TaskCount() > 0) gTaskManager->DoOneTask();
        EventRecord e{};
        LPeriodical::DevoteTimeToIdlers(e);
    }
    ASSERT_EQ(SPicListController::OpenControllers().size(), 1u);
    SPicListController* controller = SPicListController::OpenControllers()[0];
    EXPECT_FALSE(controller->ShowsMovie());
    ASSERT_NE(controller->GetPicList(), nullptr);
    ASSERT_EQ(size_t(controller->GetPicList()->GetCount()), samples.size());
    for (SInt32 k = 1; k <= SInt32(controller->GetPicList()->GetCount()); ++k) {
        SString title;
        controller->GetPicList()->GetItem(k)->GetTitle(title);
        EXPECT_EQ(Str(title), kWorkflowFiles[k - 1]) << k;
        // The graph item, its annotation and its legend: a picture each.
        auto* panel = dynamic_cast<PicList*>(controller->GetPicList()->GetItem(k));
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->GetCount(), 3) << k;
    }
    // The legend as on the page: a colour box, the header above the row, both with text.
    FLegendItem* legend = item->GetLegendItem();
    ASSERT_NE(legend, nullptr);
    ASSERT_GT(legend->GetRowHeight(), 0);
    auto* firstPanel = dynamic_cast<PicList*>(controller->GetPicList()->GetItem(1));
    PicItem* legendPicture = WorkflowPanelItem(*firstPanel, "LegendItem makepic list");
    ASSERT_NE(legendPicture, nullptr);
    const Rect legendBounds = legendPicture->GetListRect();
    const Rect pageBounds = legend->GetBounds();
    // The page's legend has grown to its own table's width since; its rows stay put.
    ASSERT_EQ(legendBounds.top, pageBounds.top);
    ASSERT_EQ(legendBounds.left, pageBounds.left);
    ASSERT_EQ(legendBounds.bottom, pageBounds.bottom);
    // Geometry at 100 %, whatever the editor window shows: rows of rh under
    // a header band, inset 3; the colour box a square at the row's left.
    const SInt16 rh = legend->GetRowHeight();
    const SInt16 top = SInt16(legendBounds.top + 3), left = SInt16(legendBounds.left + 3);
    const Rect header{top, SInt16(left + 2 * rh + 4), SInt16(top + rh - 3), SInt16(legendBounds.right - 3)};
    const Rect row{SInt16(top + rh), SInt16(left + 2 * rh + 4), SInt16(top + 2 * rh), SInt16(legendBounds.right - 3)};
    const SInt16 boxV = SInt16(top + 2 * rh - rh / 2), boxH = SInt16(left + 4 + rh / 2 - 2);
    EXPECT_EQ(WorkflowDarkPixels(*legendPicture, legendBounds, Rect{boxV, boxH, SInt16(boxV + 1), SInt16(boxH + 1)},
                                 0xFFFF),
              1)
        << "colour box";
    EXPECT_GT(WorkflowDarkPixels(*legendPicture, legendBounds, header), 10) << "header";
    EXPECT_GT(WorkflowDarkPixels(*legendPicture, legendBounds, row), 10) << "row";
    // The annotation holds its text.
    FAnnotationItem* annotation = item->GetAnnotationItem();
    ASSERT_NE(annotation, nullptr);
    PicItem* annotationPicture = WorkflowPanelItem(*firstPanel, "Anno ParentPict");
    ASSERT_NE(annotationPicture, nullptr);
    const Rect textBounds = annotationPicture->GetListRect();
    EXPECT_GT(WorkflowDarkPixels(*annotationPicture, textBounds, textBounds), 20) << "annotation text";
    // Tiles keep the page's scale: the page's margin above and left of its
    // items (at 20, 20) stays empty in the first tile, and the graph's frame
    // is where the page has it.
    ASSERT_NE(controller->GetTiledPic(), nullptr);
    const Rect tiled = controller->GetTiledPic()->BoundingRect(false);
    const Rect firstTile = controller->GetPicList()->TileSize();
    const Rect topMargin{0, 0, 18, firstTile.right};
    const Rect leftMargin{0, 0, firstTile.bottom, 18};
    EXPECT_EQ(WorkflowDarkPixels(*controller->GetTiledPic(), tiled, topMargin), 0);
    EXPECT_EQ(WorkflowDarkPixels(*controller->GetTiledPic(), tiled, leftMargin), 0);
    // ...and the first tile shows the first panel as drawn at its own frame.
    const Rect panelFrame = firstPanel->TileSize();
    Pic alone("workflow panel");
    {
        Rect where = panelFrame;
        StPicOpen open(&alone, where);
        Rect place = panelFrame;
        firstPanel->Draw(&place);
    }
    const RenderProbePixels own = RenderProbePixels::Of(alone, panelFrame, RGBColor{0xFFFF, 0xFFFF, 0xFFFF});
    const RenderProbePixels inTile = RenderProbePixels::Of(*controller->GetTiledPic(), tiled, RGBColor{0xFFFF, 0xFFFF, 0xFFFF});
    size_t same = 0;
    for (SInt16 v = 0; v < own.height; ++v)
        for (SInt16 h = 0; h < own.width; ++h)
            if (RenderProbeSame(own.At(h, v), inTile.At(SInt16(h + panelFrame.left), SInt16(v + panelFrame.top)))) ++same;
    EXPECT_GT(same, own.pixels.size() * 99 / 100);
    EXPECT_TRUE(controller->GetWindow()->WriteImagePNG(
        (ScreenshotDir() / "batch-output-window-graphs.png").string().c_str()));
    // The job is gone once the window is open; the window still saves with its preferences.
    MultiTaskPlaceHolder::DeleteFinishedJobs();
    const std::filesystem::path saved = exttools::OutputDir("batch-output") / "tiled-files.pict";
    std::filesystem::remove(saved);
    TheFileDialogDouble().answerPaths.Push(saved.string());
    EXPECT_TRUE(controller->SaveAs(false));
    ASSERT_TRUE(std::filesystem::exists(saved));
    EXPECT_GT(std::filesystem::file_size(saved), 1000u);
}

TEST_F(LayoutGraphItemsWorkflowTest, ABatchToPrintPutsTheGraphPanelsOnTheChosenNumberOfPages)
{
    if (!LoadFiles()) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
    UseOwnPage();
    AddGraphItem(Rect{20, 20, 220, 240});
    const DataListElement stored = StoreSampleTemplate();
    const struct {
        SInt32 panels;
        int pages;
    } cases[] = {{1, 3}, {2, 2}, {4, 1}};
    for (const auto& c : cases) {
        Handle copy = stored.payload;
        ASSERT_EQ(HandToHand(&copy), noErr);
        FLayoutStream stream(copy, view, &workspace, 0, 0);
        ASSERT_GE(stream.GetCount(), 1u);
        const std::filesystem::path file =
            exttools::OutputDir("print-test") / ("layout-graphs-" + std::to_string(c.panels) + ".pdf");
        std::filesystem::remove(file);
        ThePrintDialogDouble().answers.Push([file](PMPageFormat, PMPrintSettings settings) {
            QySetPrintSettingsFile(settings, file.string());
            return true;
        });
        LayoutInfoRec record{};
        record.SetIterator(SString("Sample"));
        record.batchPanelsPerPage = c.panels;
        record.defaultColumns = 1;
        record.layoutFlags = kLayoutBatchHideHeader | kLayoutBatchHideFooter;
        editor->OutputToPrint(stream, SString("Template"), SString("Printed"), record);
        for (int i = 0; i < 200 && !std::filesystem::exists(file); ++i) {
            Idle();
            while (gTaskManager->TaskCount() > 0) gTaskManager->DoOneTask();
        }
        ASSERT_TRUE(std::filesystem::exists(file)) << c.panels;
        if (!exttools::HasTool("pdfinfo")) continue;
        std::string text;
        ASSERT_EQ(exttools::RunTool({"pdfinfo", file.string()}, text), 0);
        EXPECT_EQ(exttools::InfoField(text, "Pages:"), std::to_string(c.pages)) << c.panels << " a page";
    }
}

TEST_F(LayoutGraphItemsWorkflowTest, EachButtonOfTheEditorWindowActsOnce)
{
    if (!LoadFiles()) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
    ASSERT_TRUE(UseEditorWindow());
    AddGraphItem(Rect{20, 20, 220, 240});
    editor->UpdateRecord(false);
    SRecListWindow* window = editor->GetEditorWindow();
    const auto click = [&](PaneIDT id) {
        auto* control = dynamic_cast<LControl*>(window->FindPaneByID(id));
        ASSERT_NE(control, nullptr);
        control->SimulateHotSpotClick(1);
    };
    // The batch options are asked once: the second answer stays.
    StDialogHandler::PrepareAnswer([](LWindow&) { return MessageT('Canc'); });
    StDialogHandler::PrepareAnswer([](LWindow&) { return MessageT('Canc'); });
    click('Btch');
    EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 1);
    StDialogHandler::ClearPreparedAnswers();
    EXPECT_EQ(editor->CountVisibleElements(), 1);
    // One step to a smaller magnification goes from 75 % to 66.67 %.
    auto* magnification = dynamic_cast<LBevelButton*>(window->FindPaneByID('PMag'));
    ASSERT_NE(magnification, nullptr);
    const SInt16 before = magnification->GetCurrentMenuItem();
    editor->ObeyCommand('smlr', nullptr);
    EXPECT_EQ(magnification->GetCurrentMenuItem(), before + 1);
}

// Opening the editor on a saved workspace and going from layout to layout
// only shows what is stored: the graph items' annotations made again for
// the page shown are no edit. A change to the page still counts.
TEST_F(LayoutGraphItemsWorkflowTest, LookingThroughStoredLayoutsLeavesTheWorkspaceUnchangedAndAnEditMarksIt)
{
    if (!LoadFiles()) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
    ASSERT_TRUE(UseEditorWindow());
    AddGraphItem(Rect{20, 20, 220, 240});
    editor->ObeyCommand(SRecListDocument::cmd_AddRecord, nullptr);
    gTaskManager->DoTasks(false);  // held back while the first page computes
    ASSERT_EQ(editor->CountVisibleElements(), 2);
    AddGraphItem(Rect{40, 40, 240, 260});
    editor->UpdateRecord(false);
    editor->Hide();
    workspace.SetModified(false);  // as after saving

    ASSERT_TRUE(workspace.ObeyCommand(2027, nullptr));
    ASSERT_TRUE(editor->GetEditorWindow()->IsVisible());
    EXPECT_FALSE(workspace.IsModified()) << "opening the editor";
    for (const SInt32 row : {0, 1, 0, 1}) {
        layouteditorwindow::UlClickRow(editor, row);
        ASSERT_TRUE(editor->TestSelected(row));
        EXPECT_FALSE(workspace.IsModified()) << "showing layout " << row;
    }

    float width = 0, height = 0;
    view->GetScaledPageSize(width, height);
    view->SetScaledPageSize(width / 2, height / 2);
    EXPECT_TRUE(workspace.IsModified()) << "a smaller page";
}

// A batch page is read from its stream and never drawn before its legend
// makes its picture: the legend's rows must still stand inside its frame,
// not stacked on its top edge with the header above the frame.
TEST_F(LayoutGraphItemsWorkflowTest, ABatchedLegendDrawsItsRowsInsideItsFrame)
{
    if (!LoadFiles()) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
    UseOwnPage();
    FLayoutItem* item = AddGraphItem(Rect{20, 20, 220, 240});
    item->CreateLegend();
    ASSERT_NE(item->GetLegendItem(), nullptr);
    const DataListElement stored = StoreSampleTemplate();
    Handle copy = stored.payload;
    ASSERT_EQ(HandToHand(&copy), noErr);
    auto stream = std::make_unique<FLayoutStream>(copy, view, &workspace, 0, 0);
    LayoutInfoRec record{};
    record.SetIterator(SString("Sample"));
    record.batchPanelsPerPage = 1;
    record.defaultColumns = 3;
    editor->OutputToView(*stream, SString("Template"), SString("Out"), record);
    stream.reset();
    for (int i = 0; i < 200 && SPicListController::OpenControllers().empty(); ++i) {
        Idle();
        while (gTaskManager->TaskCount() > 0) gTaskManager->DoOneTask();
    }
    ASSERT_EQ(SPicListController::OpenControllers().size(), 1u);
    auto* panel = dynamic_cast<PicList*>(SPicListController::OpenControllers()[0]->GetPicList()->GetItem(1));
    ASSERT_NE(panel, nullptr);
    // The legend's list: its fill, then the table drawn by the batch.
    PicList* legend = nullptr;
    for (SInt32 i = 1; i <= SInt32(panel->GetCount()) && legend == nullptr; ++i)
        if (auto* list = dynamic_cast<PicList*>(panel->GetItem(i)); list != nullptr && list->GetCount() == 2)
            legend = list;
    ASSERT_NE(legend, nullptr);
    PicItem* table = legend->GetItem(2);
    Rect frame = table->BoundingRect(false);
    ASSERT_FALSE(EmptyRect(&frame));

    CGrafPtr savedPort = nullptr;
    GDHandle savedDevice = nullptr;
    GetGWorld(&savedPort, &savedDevice);
    GWorldPtr world = nullptr;
    ASSERT_EQ(NewGWorld(&world, 32, &frame, nullptr, nullptr, 0), noErr);
    SetGWorld(world, nullptr);
    EraseRect(&frame);
    table->Draw(&frame);
    QySaveGWorldPNG(world, (exttools::OutputDir("screenshots") / "layout-batched-legend.png").string().c_str());
    const SInt16 width = SInt16(frame.right - frame.left);
    auto inkAt = [](SInt16 h, SInt16 v) {
        RGBColor pixel{};
        GetCPixel(h, v, &pixel);
        return (pixel.red >> 8) + (pixel.green >> 8) + (pixel.blue >> 8) < 3 * 160;
    };
    // The frame's top edge: the first row dark over half the width.
    SInt16 edge = -1;
    for (SInt16 v = frame.top; v < frame.bottom && edge < 0; ++v) {
        int run = 0;
        for (SInt16 h = frame.left; h < frame.right; ++h) run += inkAt(h, v) ? 1 : 0;
        if (run > width / 2) edge = v;
    }
    int above = 0, inside = 0;
    for (SInt16 v = frame.top; v < frame.bottom; ++v)
        for (SInt16 h = frame.left; h < frame.right; ++h)
            if (inkAt(h, v)) (edge >= 0 && v < edge ? above : inside) += 1;
    SetGWorld(savedPort, savedDevice);
    DisposeGWorld(world);
    ASSERT_GE(edge, 0) << "a frame";
    EXPECT_EQ(above, 0) << "ink above the frame's top edge at " << edge;
    EXPECT_GT(inside, 2 * width) << "the header and row texts inside the frame";
}
