// Layout pages of real files with every kind of graph-item dependent
// (annotation, legend with statistic columns, graph-attached statistic table)
// and a layout statistic table, stored and brought back: through the binary
// and the XML workspace, copied to another workspace, undone after a drop;
// a batch into a new layout with legends and tables; a tiled batch's notebook
// entry through both workspace forms. Skipped without the real test data.
#include "Platform/PowerPlant/LControl.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/Toolbox/MacMemory.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "SClass/PanesAndViews/SDragTask.h"
#include "SClass/SRecListWindow/SRecListWindow.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/UI/LayoutEditor/SLayout/SPicListController.h"
#include "Source/UI/LayoutEditor/SLayout/SPicListWindow.h"
#include "Source/Documents/Workspace/VavArer.h"
#include "SClass/Strings/SXMLElement.h"
#include "SClass/FilesAndStreams/SBufferedFileStream.h"
#include "Source/Documents/LayoutEditor/FLayout/FAnnotationItem.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutEditor.h"
#include "Source/Documents/LayoutEditor/FLayout/FLayoutItem.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutView.h"
#include "Source/Documents/LayoutEditor/FLayout/FLegendItem.h"
#include "Source/Documents/LayoutEditor/FLayout/FLegendStatSubTable.h"
#include "Source/Documents/LayoutEditor/FLayout/FLEItemStatTable.h"
#include "Source/Documents/LayoutEditor/StatTables/FLEStatTableLists.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FGraphNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Tests/Source/LayoutEditor/StatTables/StatTableTestSupport.h"
#include "Tests/SClass/FilesAndStreams/StreamTestFiles.h"
#include "Tests/Support/ExternalTools.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/ServiceDoubles.h"
#include "Tests/Support/SharedSampleFile.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The order counts: BuildPage gives the first file's graph the legend and the second file's graph
// the attached table, and the copy test loads the files backwards. The batch test takes its
// expected number of legends and tables from the length of this list.
const char* const kPgStoreFiles[] = {"B01_KC-A-W---91-US.fcs", "HTS_BD_LSR_II_Mixed_Specimen_001_D6_D06.fcs"};

// Each row goes on a line of its own, with a bar before, between and after its cells, such as
// "|Cytometer|Events|", so a test can search for a whole row. A null cell gives "-" and an empty
// one "||", which keeps the two apart. PgShape relies on the line break that precedes the first
// row.
std::string PgCellsText(const SStringTable& table)
{
    std::string text;
    for (SInt32 r = 0; r < table.GetNRows(); ++r) {
        text += "\n  |";
        for (SInt32 c = 0; c < table.GetNCols(); ++c) {
            const SString* cell = table.GetCell(r, c);
            text += (cell != nullptr ? Str(*cell) : std::string("-")) + "|";
        }
    }
    return text;
}

// Runs the tasks of the page's tables until none is left.
void PgRunTasks()
{
    // The limit of 2000 rounds ends the loop even when tasks keep adding others. Tasks left at
    // that point stay queued and the caller is not told, so a summary may then be read from tables
    // that are not finished.
    for (int i = 0; i < 2000 && gTaskManager->TaskCount() > 0; ++i) gTaskManager->DoOneTask();
}

// One text per object of the page: kind and bounds, the parent of a
// dependent, a legend's columns, every table's cells (filled afresh).
std::vector<std::string> PgPageSummary(FLayoutView& page)
{
    std::vector<ObDraw*> objects;
    // The page's list counts from 1, the copy from 0. The position in the copy is the number by
    // which dependents name their parent, so the order of the objects is part of what the tests
    // compare.
    for (ArrayIndexT i = 1; i <= page.Objects().Count(); ++i) objects.push_back(page.Objects().At(i));
    for (ObDraw* o : objects) {
        // Every legend and table is filled and the task queue run before the first line is
        // written. Reading cells in the same pass could catch a table whose tasks are still
        // waiting.
        if (auto* legend = dynamic_cast<FLegendItem*>(o)) legend->FillSubTable();
        if (auto* table = dynamic_cast<FLEStatTable*>(o)) table->FillStatTable(false);
    }
    PgRunTasks();
    // Gives the parent's position on this page as text, or "none" for a null parent and for one
    // that is not on the page. The tests search for " of none" to find detached dependents.
    // Positions are used because pointers differ after reopening.
    const auto indexOf = [&](const void* parent) {
        for (size_t i = 0; i < objects.size(); ++i)
            if (objects[i] == parent) return std::to_string(i);
        return std::string("none");
    };
    std::vector<std::string> lines;
    for (ObDraw* o : objects) {
        const Rect r = o->GetBounds();
        // The line holds the type number, the top and the left, for instance "20,320" for the
        // second graph of BuildPage. Right and bottom are not part of it, so equal summaries say
        // nothing about sizes.
        std::string line = std::to_string(o->GetType()) + " " + std::to_string(r.top) + "," + std::to_string(r.left);
        if (auto* item = dynamic_cast<FLayoutItem*>(o)) {
            FGraphNode* node = item->CurrentGraphNode(1);
            // The name stays empty when the item has no node or the node has no sample. The line
            // then ends in " graph of ", which differs from the line of an item whose file was
            // found.
            SString file;
            if (node != nullptr && node->ParentSample() != nullptr) node->ParentSample()->GetDescriptor(file);
            line += " graph of " + Str(file);
        } else if (auto* note = dynamic_cast<FAnnotationItem*>(o)) {
            line += " annotation of " + indexOf(note->GetParentItem());
        } else if (auto* legend = dynamic_cast<FLegendItem*>(o)) {
            line += " legend of " + indexOf(legend->GetParentItem()) + " rows=" + std::to_string(legend->NRows());
            for (SInt32 c = 0; c < legend->CountColumns(); ++c) {
                const FLegendColumn column = legend->ColumnAt(c);
                // A column reads as type number, command and heading, for example
                // "[2:Count:Events]". The columns and the row count stay on the first line of the
                // text, ahead of the cells, so PgShape keeps them when it drops the cells.
                line += " [" + std::to_string(column.type) + ":" + Str(column.command) + ":" + Str(column.heading) + "]";
            }
            // The attached table is tried before FLEStatTable, so an object that matches both
            // casts is written with its parent and not as a layout table.
            if (legend->GetSubTable() != nullptr) line += PgCellsText(*legend->GetSubTable()->GetCacheTable());
        } else if (auto* attached = dynamic_cast<FLEItemStatTable*>(o)) {
            line += " table of " + indexOf(attached->GetParentItem()) + PgCellsText(attached->GetRenderTable());
        } else if (auto* table = dynamic_cast<FLEStatTable*>(o)) {
            line += " layout table" + PgCellsText(table->GetRenderTable());
        }
        lines.push_back(line);
    }
    return lines;
}

// The summary without the files shown and the cells below the headings.
std::vector<std::string> PgShape(std::vector<std::string> lines)
{
    // The lines come in by value, so the caller's summary stays whole and can be shaped again in
    // the next round of a loop.
    for (std::string& line : lines) {
        // The search text has ten characters and nine are kept, so " graph of x.fcs" becomes "
        // graph of". The item's type and place before it remain.
        if (const size_t graph = line.find(" graph of "); graph != std::string::npos) line.erase(graph + 9);
        const size_t first = line.find('\n');
        // A legend is cut at its first line break, which removes all cells but leaves its columns
        // and row count to be compared.
        if (first != std::string::npos && line.find(" legend of ") != std::string::npos) line.erase(first);
        else if (first != std::string::npos) line.erase(std::min(line.size(), line.find('\n', first + 1)));
    }
    return lines;
}

// The fixture owns the page views made by PageOf, while each workspace's editor just points to its
// view. The pages therefore have to be closed before their workspace is destroyed, an order that
// the tests and helpers keep by calling ClosePages first.
class LayoutPageStorageTest : public AnsweredDialogsTest {
protected:
    void SetUp() override
    {
        AnsweredDialogsTest::SetUp();
        // PgRunTasks and TearDown use gTaskManager without a null check. A manager is made here if
        // there is none; one that already exists is not put into fTasks and so outlives the test.
        if (gTaskManager == nullptr) fTasks = std::make_unique<TaskManager>();
    }
    void TearDown() override
    {
        // Pages and picture windows go first, then the tasks still queued. The manager that may be
        // the fixture's own is released after its last use here.
        ClosePages();
        SPicListController::CloseAll();
        gTaskManager->DeleteAllTasks();
        fTasks.reset();
        AnsweredDialogsTest::TearDown();
    }
    void ClosePages()
    {
        // Each workspace in the list must still be alive, since its editor is reached through a
        // plain pointer. The editor's view is set to null before clear() frees the pages, so the
        // editor keeps no pointer to a freed one. With an empty list nothing happens, so calling
        // this again does no harm.
        for (auto& [ws, page] : pages) {
            page->DeleteAllDrawObjects();
            ws->GetLayoutEditor()->SetLayoutView(nullptr);
        }
        pages.clear();
    }
    // A page of the test's own on the workspace's editor.
    FLayoutView& PageOf(FWorkspace& ws)
    {
        auto page = std::make_unique<FLayoutView>();
        FLayoutEditor* editor = ws.GetLayoutEditor();
        editor->SetLayoutView(page.get());
        page->SetLayoutEditor(editor);
        // The vector holds pointers, so the reference returned stays valid when a later page makes
        // the vector grow. It ends with the next ClosePages.
        pages.emplace_back(&ws, std::move(page));
        return *pages.back().second;
    }
    // Graph items of both files, each with its annotation; the first with a
    // legend of two statistic columns, the second with its own statistic
    // table; a layout table of both files'
    // keyword and event count. Null when a file is absent.
    std::unique_ptr<FWorkspace> BuildPage(std::vector<std::string>& summary, Handle& record)
    {
        auto ws = std::make_unique<FWorkspace>();
        std::vector<FSampleNode*> nodes;
        std::vector<FSample*> samples;
        for (const char* file : kPgStoreFiles) {
            FSampleNode* node = nullptr;
            FSample* sample = LoadSharedSampleFile(file, *ws, node);
            // This return comes before PageOf, so no entry in pages is left pointing to the
            // workspace that is destroyed on the way out.
            if (sample == nullptr) return nullptr;
            nodes.push_back(node);
            samples.push_back(sample);
        }
        FLayoutView& page = PageOf(*ws);
        std::vector<FLayoutItem*> items;
        for (size_t i = 0; i < nodes.size(); ++i) {
            SString name("graph");
            // The order is top, left, bottom, right. The first graph spans 20 to 240 across and
            // the second 320 to 540, so they do not overlap, and the layout table added below
            // starts at 300, under their bottom of 220.
            Rect bounds{20, SInt16(20 + 300 * i), 220, SInt16(240 + 300 * i)};
            auto* item = new FLayoutItem(&page, name, bounds, nodes[i], false);
            page.AddDrawObject(item);
            SString note("note");
            item->SetAnnotation(note);
            // An annotation is created just when SetAnnotation has not left one, so each graph has
            // a single annotation and the count of objects stays predictable.
            if (item->GetAnnotationItem() == nullptr) item->CreateAnnotation();
            items.push_back(item);
        }
        items[0]->CreateLegend();
        FLegendItem* legend = items[0]->GetLegendItem();
        if (legend != nullptr) {
            // Inserting at 0 and then 1 moves the legend's default columns to 2 and 3. The first
            // test expects exactly this order: sample name, events, then the default gate name and
            // count.
            legend->AddColumnAt(0, FLegendColumn{kQYMLPropertyPiece, SString("SampleName"), SString("Sample")});
            legend->AddColumnAt(1, FLegendColumn{kQYMLStatisticPiece, SString("Count"), SString("Events")});
        }
        items[1]->CreateStatTable();
        if (FLEItemStatTable* attached = items[1]->GetStatTable()) attached->Recreate();

        auto* table = new FLEStatTable(nullptr, &page);
        // Each assignment through NextNewElement adds one title. The titles have to follow the
        // order of the columns that AppendCytometerAndCountColumns adds later, as they head those
        // columns.
        for (const char* title : {"Cytometer", "Events"})
            *table->HeaderTitles()[SStringArray::NextNewElement] = SString(title);
        for (FSample* sample : samples) {
            auto* row = new FLEStatTableRow;
            // The row names its sample by ID and not by pointer.
            row->sample = sample->GetSampleID();
            row->path = "Ungated";
            table->AppendRow(row);
        }
        AppendCytometerAndCountColumns(*table);
        table->SetBounds(Rect{300, 20, 400, 300});
        page.AddDrawObject(table);

        // The summary is taken from the page as built, before it is turned into a record, so the
        // reopened pages are compared with the original and not with a stored form of it.
        summary = PgPageSummary(page);
        LayoutInfoRec info{};
        QyntelPrefsObject::DefaultLayoutInfo(info);
        info.SetLayoutName(SString("Stored page"));
        page.SetLayoutInfo(info);
        record = page.GetData(nullptr);
        DataListElement e{};
        e.kind = 51;
        SString("Stored page").CopyTo(e.name);
        e.payload = record;
        // The length must match the payload, so a null handle from GetData is entered with length
        // 0. The record goes in at index 0, where ReopenedPage and the copy test look for it.
        e.payloadLength = record != nullptr ? UInt32(GetHandleSize(record)) : 0;
        ws->GetLayoutEditor()->InsertRecord(0, e);
        return ws;
    }
    // The first layout of ws on a page of its own.
    std::vector<std::string> ReopenedPage(FWorkspace& ws)
    {
        FLayoutEditor* editor = ws.GetLayoutEditor();
        DataListElement e{};
        // Without a visible layout, a readable record or a payload the result is an empty list.
        // That cannot equal the summary of a built page, so the calling test fails in its
        // comparison instead of crashing.
        if (editor->CountVisibleElements() < 1 || editor->GetRecord(0, e) == 0 || e.payload == nullptr) return {};
        FLayoutView& page = PageOf(ws);
        Handle copy = e.payload;
        // HandToHand replaces the handle in copy with a duplicate. SetData thus works on data of
        // its own, and disposing of the copy leaves the record's payload intact.
        if (HandToHand(&copy) != noErr) return {};
        page.SetData(copy);
        DisposeHandle(copy);
        return PgPageSummary(page);
    }

    // The shared files loaded into ws (their nodes appended); false when one
    // is absent.
    static bool LoadStoreFiles(FWorkspace& ws, std::vector<FSampleNode*>& nodes)
    {
        for (const char* file : kPgStoreFiles) {
            FSampleNode* node = nullptr;
            // When the second file is absent, nodes already holds the first one's node; callers
            // have to go by the result and not by the size of the list.
            if (LoadSharedSampleFile(file, ws, node) == nullptr) return false;
            nodes.push_back(node);
        }
        return true;
    }
    // On a new layout of the editor's window: a graph item of node with its
    // annotation, a legend with an events column first and its statistic
    // table. Null when the window does not open.
    static FLayoutItem* GraphItemOnEditorPage(FWorkspace& ws, FSampleNode* node)
    {
        FLayoutEditor* editor = ws.GetLayoutEditor();
        if (!editor->EnsureWindows()) return nullptr;
        editor->Show();
        // The record is added before the view is asked for, so that the item lands on the new
        // layout. This view belongs to the editor's window and is not in pages, so ClosePages does
        // not touch it.
        editor->ObeyCommand(SRecListDocument::cmd_AddRecord, nullptr);
        FLayoutView* view = editor->GetLayoutView();
        if (view == nullptr) return nullptr;
        SString name("graph");
        Rect bounds{20, 20, 220, 240};
        auto* item = new FLayoutItem(view, name, bounds, node, false);
        view->AddDrawObject(item);
        item->CreateAnnotation();
        item->CreateLegend();
        // Null also when no legend came about, as the tests need its column.
        if (item->GetLegendItem() == nullptr) return nullptr;
        item->GetLegendItem()->AddColumnAt(0, FLegendColumn{kQYMLStatisticPiece, SString("Count"), SString("Events")});
        item->CreateStatTable();
        return item;
    }
    // ws saved as stem.qn and stem.xml (which xmllint takes) and closed;
    // check runs on each file opened again.
    void SaveInBothFormsAndReopen(std::unique_ptr<FWorkspace> ws, const std::string& stem,
                                  const std::function<void(FWorkspace&)>& check)
    {
        FSSpec binary = folder.Spec(stem + ".qn");
        ws->DoAESave(binary, '****');
        FSSpec xml = folder.Spec(stem + ".xml");
        ws->SaveAsXML(xml, kDuplicateFileRefuse);
        // Both files are written by now. The pages refer to ws and go first; ws is then closed so
        // that what is opened below has to come from the files.
        ClosePages();
        ws.reset();
        // Where xmllint is not installed this check is left out. A complaint from it marks the
        // test as failed, but both files are still opened.
        if (exttools::HasTool("xmllint")) {
            std::string out;
            EXPECT_EQ(exttools::RunTool({"xmllint", "--noout", folder.File(stem + ".xml")}, out), 0) << out;
        }
        for (const auto& [suffix, kind] : {std::pair{".qn", kWorkspaceAppFile}, std::pair{".xml", kXMLWorkspaceAppFile}}) {
            SCOPED_TRACE(stem + suffix);
            FSSpec spec = folder.Spec(stem + suffix);
            FWorkspace opened(nullptr);
            opened.FinishCreateSelf(&spec, kind, kNoUndoRedoAction);
            // A failed ASSERT inside check leaves just that function, so ClosePages still runs
            // before opened is destroyed at the end of the round.
            check(opened);
            ClosePages();
        }
    }

    std::unique_ptr<TaskManager> fTasks;
    std::vector<std::pair<FWorkspace*, std::unique_ptr<FLayoutView>>> pages;
    ScratchFolder folder;
};

}  // namespace

TEST_F(LayoutPageStorageTest, BothWorkspaceFormsReopenThePageWithItsDependentsAndCells)
{
    std::vector<std::string> before;
    Handle record = nullptr;
    auto ws = BuildPage(before, record);
    if (!ws) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
    // What the comparison rests on: every dependent has its graph item, the
    // legend its columns and one row of values, both tables their cells.
    std::string all;
    for (const std::string& line : before) all += line + "\n";
    SCOPED_TRACE(all);
    // Two graphs, two annotations, one legend, one attached table and one layout table.
    ASSERT_EQ(before.size(), 7u);
    EXPECT_EQ(all.find(" of none"), std::string::npos);
    // In these texts 3 is the number of kQYMLPropertyPiece and 2 that of kQYMLStatisticPiece, the
    // types BuildPage gave its two columns. A change to those constants shows up here.
    EXPECT_NE(all.find("[3:SampleName:Sample] [2:Count:Events] [3:GateName:Gate] [2:Count:Count]"), std::string::npos);
    EXPECT_NE(all.find("|Gate name|Freq. of Parent|"), std::string::npos);
    EXPECT_NE(all.find("|Cytometer|Events|"), std::string::npos);

    SaveInBothFormsAndReopen(std::move(ws), "Page", [&](FWorkspace& opened) {
        // Both forms are held against the same list, and the cells are calculated afresh on the
        // reopened page, so the samples must have been found again as well as the layout.
        EXPECT_EQ(ReopenedPage(opened), before);
        EXPECT_FALSE(opened.GetLayoutEditor()->IsCorruptedReported());
    });
}

TEST_F(LayoutPageStorageTest, ALayoutCopiedToAnotherWorkspaceShowsTheSameDependentsAndCells)
{
    std::vector<std::string> before;
    Handle record = nullptr;
    auto ws = BuildPage(before, record);
    if (!ws) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
    std::unique_ptr<SXMLElement> scrap(ws->GetLayoutEditor()->GetLayoutAsXML(0));
    ASSERT_NE(scrap, nullptr);
    SString text;
    scrap->StreamTo(text);
    // The length is passed along, so the copy does not depend on a closing zero in the string's
    // data.
    const std::string copied(text.Data(), size_t(text.Length()));

    // The other workspace holds the files already (in the other order, so
    // the samples' identities differ) or none of them. The copied samples
    // come as deleted ones, whose place the workspace's own samples take, so
    // what the items show is not compared: their kinds, places, parents,
    // legend columns and table headings are.
    for (const bool withFiles : {true, false}) {
        SCOPED_TRACE(withFiles ? "files there" : "no files");
        FWorkspace other;
        if (withFiles)
            for (size_t i = std::size(kPgStoreFiles); i-- > 0;) {
                FSampleNode* node = nullptr;
                ASSERT_NE(LoadSharedSampleFile(kPgStoreFiles[i], other, node), nullptr);
            }
        ASSERT_TRUE(other.GetLayoutEditor()->AddLayoutFromScrapText(copied));
        EXPECT_EQ(PgShape(ReopenedPage(other)), PgShape(before));
        // The page refers to other, which ends with this round. The first round also closes the
        // page that BuildPage opened on ws, which is still alive.
        ClosePages();
    }
}

TEST_F(LayoutPageStorageTest, ABatchIntoANewLayoutGivesEveryGraphItemItsLegendAndTable)
{
    auto ws = std::make_unique<FWorkspace>();
    std::vector<FSampleNode*> nodes;
    if (!LoadStoreFiles(*ws, nodes)) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
    ASSERT_NE(GraphItemOnEditorPage(*ws, nodes[0]), nullptr);
    FLayoutEditor* editor = ws->GetLayoutEditor();
    editor->UpdateRecord(false);
    editor->SetIterationAttribute(SString("Sample"));

    // The answer has to be ready before the batch command, which opens the dialog and waits for it
    // inside DoIt. The function fills in the panes as a user would and returns the button's
    // message.
    StDialogHandler::PrepareAnswer([](LWindow& d) {
        dynamic_cast<LControl*>(d.FindPaneByID('Layo'))->SetValue(1);
        dynamic_cast<LEditField*>(d.FindPaneByID('Name'))->SetText("Per file");
        dynamic_cast<LEditField*>(d.FindPaneByID('nCol'))->SetText("2");
        return MessageT('DoIt');
    });
    editor->DoIt('Btch');
    // The layout the batch started from and the new one it made.
    ASSERT_EQ(editor->CountVisibleElements(), 2);
    FLayoutView* view = editor->GetLayoutView();
    std::vector<std::string> page = PgPageSummary(*view);
    std::string all;
    for (const std::string& line : page) all += line + "\n";
    SCOPED_TRACE(all);
    // Per file a graph item, its legend with the added column before the
    // default ones showing that file's count, its table; none detached.
    EXPECT_EQ(all.find(" of none"), std::string::npos);
    for (const char* file : kPgStoreFiles) {
        FSample* sample = nullptr;
        // Samples count from 1. The search stops at the first one whose descriptor equals the file
        // name.
        for (SInt32 i = 1; i <= ws->GetSampleMgr()->SampleCount() && sample == nullptr; ++i) {
            SString d;
            ws->GetSampleMgr()->GetSample(i)->GetDescriptor(d);
            if (Str(d) == file) sample = ws->GetSampleMgr()->GetSample(i);
        }
        ASSERT_NE(sample, nullptr);
        EXPECT_NE(all.find(std::string(" graph of ") + file), std::string::npos) << file;
        // The first cell comes from the added events column, the second from the default gate name
        // column, where an ungated graph is expected to show its file. A file of 10000 events
        // would give "|10000|name.fcs|".
        const std::string row = "|" + std::to_string(sample->GetNRows()) + "|" + file + "|";
        EXPECT_NE(all.find(row), std::string::npos) << row;
    }
    size_t legends = 0, tables = 0;
    for (const std::string& line : page) {
        // Each comparison adds 0 or 1. A legend counts if it also carries the added column, so one
        // rebuilt with default columns alone would leave the total short. The search for " table
        // of " passes over layout tables, whose text is " layout table".
        legends += line.find(" legend of ") != std::string::npos && line.find("[2:Count:Events]") != std::string::npos;
        tables += line.find(" table of ") != std::string::npos;
    }
    EXPECT_EQ(legends, std::size(kPgStoreFiles));
    EXPECT_EQ(tables, std::size(kPgStoreFiles));
    EXPECT_TRUE(editor->GetEditorWindow()->WriteImagePNG(
        (ScreenshotDir() / "walk2-batch-legends-tables.png").string().c_str()));
    ws.reset();
}

TEST_F(LayoutPageStorageTest, ATiledBatchsNotebookEntryReopensFromBothWorkspaceForms)
{
    auto ws = std::make_unique<FWorkspace>();
    ws->FinishCreateSelf(kWorkspaceAppFile, kNoUndoRedoAction);
    auto pictures = std::make_unique<PicList>(Rect{0, 0, 500, 500}, "View List");
    for (int i = 0; i < 5; ++i) {
        Rect r{0, 0, 90, 120};
        auto pic = std::make_unique<Pic>("Panel");
        {
            // The recording object ends with this block, before the picture is handed to the list.
            StPicOpen open(pic.get(), r);
            // The band moves down by 10 for each panel, from 4 to 14 in the first to 44 to 54 in
            // the last, so the panels differ and all stay within the height of 90.
            Rect band{SInt16(4 + 10 * i), 6, SInt16(14 + 10 * i), 114};
            sPicGraph.PaintRect(&band);
        }
        pictures->AddPic(pic.release(), r, 0x7FFFFFFF);
    }
    pictures->SetListTiled(true);
    LayoutInfoRec info{};
    QyntelPrefsObject::DefaultLayoutInfo(info);
    info.defaultColumns = 2;
    info.reportType = 'Tile';
    info.SetLayoutName(SString("Per file"));
    GenericPreferences prefs;
    SPicListController* c = SPicListController::New(&prefs);
    c->MakeWindow(pictures.release(), nullptr, SString("Per file"), &info, ws.get(), SString("All Samples"));
    StDialogHandler::PrepareAnswer([](LWindow& w) {
        // The angle brackets and the ampersand must be escaped in XML. A name written raw would
        // spoil the file for xmllint or come back changed in the window title checked below.
        dynamic_cast<LEditField*>(w.FindPaneByID('Name'))->SetText("Tiled <5> & more");
        return MessageT('AddS');
    });
    ASSERT_TRUE(c->SaveToVavArer());
    c->ObeyCommand(cmd_Close, nullptr);

    SaveInBothFormsAndReopen(std::move(ws), "Notebook", [&](FWorkspace& opened) {
        VavArer* notebook = opened.GetVavArer();
        ASSERT_NE(notebook, nullptr);
        VavArerEntry* entry = nullptr;
        // Takes the first entry of type 'TPic'; entries that cannot be read are passed over.
        for (SInt32 i = 0; i < SInt32(notebook->GetCount()) && entry == nullptr; ++i) {
            VavArerEntry* e = nullptr;
            if (notebook->GetItem(i, e) && e->GetType() == 'TPic') entry = e;
        }
        ASSERT_NE(entry, nullptr);
        SPicListController* again = SPicListController::OpenNotebookEntry(*entry, &opened);
        ASSERT_NE(again, nullptr);
        EXPECT_FALSE(again->ShowsMovie());
        EXPECT_TRUE(again->IsSaved());
        EXPECT_EQ(again->GetWindow()->GetTitleUTF8(), "VavArer: Tiled <5> & more");
        ASSERT_NE(again->GetTiledPic(), nullptr);
        const Rect tiled = again->GetTiledPic()->BoundingRect(false);
        // Five panels in two columns need three rows, the last one half filled: 240 wide and 270
        // high, with no gaps between the panels.
        EXPECT_EQ(tiled.right - tiled.left, 2 * 120);
        EXPECT_EQ(tiled.bottom - tiled.top, 3 * 90);
        again->ObeyCommand(cmd_Close, nullptr);
    });
}

TEST_F(LayoutPageStorageTest, UndoAfterADropGivesBackThePageWithItsDependentsAndTables)
{
    auto ws = std::make_unique<FWorkspace>();
    std::vector<FSampleNode*> nodes;
    if (!LoadStoreFiles(*ws, nodes)) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
    // Undo is switched on before the page is edited, so that the drop can be taken back.
    ws->WorkspacePreferences()->GetPreferenceSource(QY_EnableGeneralUndo)->QY_EnableGeneralUndo = true;
    // The page as edited, not yet stored in its record.
    ASSERT_NE(GraphItemOnEditorPage(*ws, nodes[0]), nullptr);
    FLayoutEditor* editor = ws->GetLayoutEditor();
    FLayoutView* view = editor->GetLayoutView();
    const std::vector<std::string> before = PgPageSummary(*view);

    DragInfoRec record{};
    InitDragInfoRec(record);
    SString nodeName;
    UInt32 indent = 0, type = 0;
    nodes[1]->GetInfo(nodeName, indent, type);
    // The type is added to the last character of the code, so type 3 gives 'Flv3'.
    record.fKind = 'Flv0' + type;
    SetDragNode(record, nodes[1]);
    SetDragWorkspace(record, ws.get());
    // The drop is queued by hand and then collected by CheckForDrops, which takes the place of a
    // drag with the mouse.
    editor->QueueDragInfoRec(record.fKind, record);
    editor->CheckForDrops();
    // If the drop had changed nothing, the comparison after the undo would hold without proving
    // anything.
    ASSERT_NE(PgPageSummary(*editor->GetLayoutView()), before) << "the drop added nothing";

    // ws gives up its pointer before the undo, so it will not delete that workspace afterwards.
    // The workspace handed back is a separate result that owner deletes at the end.
    FWorkspace* restored = ws.release()->UndoLastChange();
    ASSERT_NE(restored, nullptr);
    std::unique_ptr<FWorkspace> owner(restored);
    // This reads the record and not the window, so the edits made before the drop must have
    // reached the stored layout that the undo brings back.
    EXPECT_EQ(ReopenedPage(*restored), before);
    ClosePages();
}
