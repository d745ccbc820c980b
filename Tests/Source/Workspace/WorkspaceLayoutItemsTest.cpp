// Layouts with graph items of real files, their annotations, a legend and a
// statistic table, saved in both workspace forms and opened again; layouts
// as the earlier record carrier wrote them; the document with hostile names
// checked by an XML parser.
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FilesAndStreams/SBufferedFileStream.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/SRecListWindow/SRecListDocument.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Documents/LayoutEditor/FLayout/FAnnotationItem.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutEditor.h"
#include "Source/Documents/LayoutEditor/FLayout/FLayoutItem.h"
#include "Source/Documents/LayoutEditor/FLayout/FLayoutStream.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutView.h"
#include "Source/Documents/LayoutEditor/FLayout/FLegendItem.h"
#include "Source/Documents/LayoutEditor/FLayout/FLEItemStatTable.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FGraphNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Tests/SClass/FilesAndStreams/StreamTestFiles.h"
#include "Tests/Support/ExternalTools.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/SharedSampleFile.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const kWsLayoutFiles[] = {"B01_KC-A-W---91-US.fcs", "HTS_BD_LSR_II_Mixed_Specimen_001_D6_D06.fcs"};

// Names with quotes, markup characters and a Mac Roman letter (é).
const char* const kWsHostileLayout = "Tubes \"A\" & <B> \x8e";
const char* const kWsHostileNote = "CD3 & CD4 <gated> \"live\" \x8e";
const char* const kWsHostileValue = "Run 'x' & <y> \x8e";

// A page of the test's own on a workspace's editor, while it lives.
class StWsLayoutPage {
public:
    explicit StWsLayoutPage(FWorkspace& workspace) : fEditor(workspace.GetLayoutEditor())
    {
        fEditor->SetLayoutView(&fPage);
        fPage.SetLayoutEditor(fEditor);
    }
    ~StWsLayoutPage()
    {
        fPage.DeleteAllDrawObjects();
        fEditor->SetLayoutView(nullptr);
    }
    FLayoutView& Page() { return fPage; }

private:
    FLayoutEditor* fEditor;
    FLayoutView fPage;
};

std::string WsRectText(const Rect& r)
{
    std::ostringstream out;
    out << r.top << "," << r.left << "," << r.bottom << "," << r.right;
    return out.str();
}

std::string WsTypeText(UInt32 type)
{
    return std::string{char(type >> 24), char(type >> 16), char(type >> 8), char(type)};
}

// One line per object of a stored layout: kind, bounds and what it shows or
// whose it is.
std::vector<std::string> WsLayoutObjects(FWorkspace& workspace, FLayoutView& page, Handle payload)
{
    Handle copy = payload;
    if (HandToHand(&copy) != noErr) return {"no memory"};
    FLayoutStream stream(copy, &page, &workspace, 0, 0);
    std::vector<ObDraw*> objects;
    ObDraw* object = nullptr;
    stream.Reset();
    while (stream.NextItem(object)) objects.push_back(object);
    const auto indexOf = [&](const void* parent) {
        for (size_t i = 0; i < objects.size(); ++i)
            if (objects[i] == parent) return std::to_string(i);
        return std::string("none");
    };
    std::vector<std::string> lines;
    for (ObDraw* o : objects) {
        std::string line = WsTypeText(o->GetType()) + " " + WsRectText(o->GetBounds());
        if (auto* item = dynamic_cast<FLayoutItem*>(o)) {
            SString note, file;
            item->GetAnnotation(note);
            FGraphNode* node = item->CurrentGraphNode(1);
            if (node != nullptr && node->ParentSample() != nullptr) node->ParentSample()->GetDescriptor(file);
            line += " file=" + Str(file) + " note=" + Str(note);
        } else if (auto* annotation = dynamic_cast<FAnnotationItem*>(o)) {
            line += " of " + indexOf(annotation->GetParentItem());
        } else if (auto* legend = dynamic_cast<FLegendItem*>(o)) {
            line += " of " + indexOf(legend->GetParentItem()) + " rows=" + std::to_string(legend->NRows());
        } else if (auto* table = dynamic_cast<FLEItemStatTable*>(o)) {
            line += " of " + indexOf(table->GetParentItem());
        }
        lines.push_back(line);
    }
    return lines;
}

// Each layout of a workspace: name, record texts, then its objects.
std::vector<std::string> WsLayoutsSummary(FWorkspace& workspace)
{
    FLayoutEditor* editor = workspace.GetLayoutEditor();
    StWsLayoutPage page(workspace);
    std::vector<std::string> summary;
    for (SInt32 row = 0; row < editor->CountVisibleElements(); ++row) {
        DataListElement e{};
        editor->GetRecord(row, e);
        summary.push_back("layout " + Str(editor->GetNthName(row)));
        if (e.payload == nullptr) {
            summary.push_back(" no data");
            continue;
        }
        LayoutInfoRec info{};
        FLayoutStream::LayoutInfoPeek(e.payload, info);
        summary.push_back(" record " + Str(info.GetLayoutName()) + "|" + Str(info.GetIterator()) + "|" +
                          Str(info.GetDiscriminator()) + "|" + Str(info.GetIterationValue()) +
                          "|cols=" + std::to_string(info.defaultColumns));
        for (const std::string& line : WsLayoutObjects(workspace, page.Page(), e.payload)) summary.push_back(" " + line);
    }
    return summary;
}

// The record carrier workspaces used before layouts were read: the record
// list kept as it was read.
struct WsEarlierCarrier : SKeptRecListDocument {
    using SKeptRecListDocument::RecordsFromXML;
    using SKeptRecListDocument::RecordsToXML;
    using SKeptRecListDocument::WriteRecordData;
};

class WorkspaceLayoutItemsTest : public AppWindowsTest {
protected:
    void SetUp() override
    {
        AppWindowsTest::SetUp();
        if (gTaskManager == nullptr) fTasks = std::make_unique<TaskManager>();
    }
    void TearDown() override
    {
        gTaskManager->DeleteAllTasks();
        fTasks.reset();
        AppWindowsTest::TearDown();
    }

    // Two layouts over the real test files: one with a graph item per file (an
    // annotation each, a legend on the first, a statistic table on the
    // second), one with a single graph item; names and texts hostile. Null
    // when a file is absent.
    std::unique_ptr<FWorkspace> BuildWithLayouts()
    {
        auto ws = std::make_unique<FWorkspace>();
        std::vector<FSampleNode*> nodes;
        for (const char* file : kWsLayoutFiles) {
            FSampleNode* node = nullptr;
            if (LoadSharedSampleFile(file, *ws, node) == nullptr) return nullptr;
            nodes.push_back(node);
        }
        FLayoutEditor* editor = ws->GetLayoutEditor();
        StWsLayoutPage page(*ws);
        FLayoutView& view = page.Page();
        const auto addItem = [&](FSampleNode* node, Rect bounds, const char* note) {
            SString name("graph");
            auto* item = new FLayoutItem(&view, name, bounds, node, false);
            view.AddDrawObject(item);
            SString text(note);
            item->SetAnnotation(text);
            if (item->GetAnnotationItem() == nullptr) item->CreateAnnotation();
            return item;
        };
        const auto store = [&](const char* name, const char* iterator, const char* value) {
            LayoutInfoRec info{};
            QyntelPrefsObject::DefaultLayoutInfo(info);
            info.SetLayoutName(SString(name));
            info.SetIterator(SString(iterator));
            info.SetIterationValue(SString(value));
            info.defaultColumns = 3;
            view.SetLayoutInfo(info);
            DataListElement e{};
            e.kind = 51;
            SString(name).CopyTo(e.name);
            e.payload = view.GetData(nullptr);
            e.payloadLength = e.payload != nullptr ? UInt32(GetHandleSize(e.payload)) : 0;
            editor->InsertRecord(editor->CountVisibleElements(), e);
            view.DeleteAllDrawObjects();
        };
        FLayoutItem* first = addItem(nodes[0], Rect{20, 20, 220, 240}, kWsHostileNote);
        first->CreateLegend();
        FLayoutItem* second = addItem(nodes[1], Rect{20, 300, 220, 520}, "second");
        second->CreateStatTable();
        store(kWsHostileLayout, "$CYT", kWsHostileValue);
        addItem(nodes[1], Rect{40, 40, 240, 260}, "alone");
        store("Single", "Sample", "");
        return ws;
    }

    std::unique_ptr<TaskManager> fTasks;
    ScratchFolder folder;
};

}  // namespace

TEST_F(WorkspaceLayoutItemsTest, BothFormsOpenWithTheSameLayoutsItemsAndRecords)
{
    auto ws = BuildWithLayouts();
    if (!ws) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
    const std::vector<std::string> before = WsLayoutsSummary(*ws);
    // What the comparison rests on: two layouts (sorted by name), three
    // graph items, each with its annotation, a legend and a table, every
    // dependent with its parent.
    EXPECT_EQ(before[0], "layout Single");
    EXPECT_NE(std::find(before.begin(), before.end(), std::string("layout ") + kWsHostileLayout), before.end());
    size_t graphs = 0, dependents = 0;
    for (const std::string& line : before) {
        graphs += line.rfind(" T2dg", 0) == 0;
        dependents += line.find(" of ") != std::string::npos && line.find(" of none") == std::string::npos;
    }
    EXPECT_EQ(graphs, 3u);
    EXPECT_EQ(dependents, 5u);

    FSSpec binary = folder.Spec("Layouts.qn");
    ws->DoAESave(binary, '****');
    FSSpec xml = folder.Spec("Layouts.xml");
    ws->SaveAsXML(xml, kDuplicateFileRefuse);
    ws.reset();

    const struct {
        const char* file;
        EAppFileType kind;
    } cases[] = {{"Layouts.qn", kWorkspaceAppFile}, {"Layouts.xml", kXMLWorkspaceAppFile}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        FSSpec spec = folder.Spec(c.file);
        FWorkspace opened(nullptr);
        opened.FinishCreateSelf(&spec, c.kind, kNoUndoRedoAction);
        EXPECT_EQ(WsLayoutsSummary(opened), before);
        EXPECT_FALSE(opened.GetLayoutEditor()->IsCorruptedReported());
    }
}

TEST_F(WorkspaceLayoutItemsTest, TheDocumentWithHostileNamesIsWellFormedXML)
{
    auto ws = BuildWithLayouts();
    if (!ws) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
    FSSpec xml = folder.Spec("Hostile.xml");
    ws->SaveAsXML(xml, kDuplicateFileRefuse);
    const Bytes bytes = ReadFileBytes(folder.File("Hostile.xml"));
    const std::string text(bytes.begin(), bytes.end());
    // The texts are there, escaped.
    EXPECT_NE(text.find("&amp;"), std::string::npos);
    EXPECT_EQ(text.find("<B>"), std::string::npos);
    EXPECT_EQ(text.find("<gated>"), std::string::npos);
    if (!exttools::HasTool("xmllint")) GTEST_SKIP() << "no xmllint";
    std::string out;
    EXPECT_EQ(exttools::RunTool({"xmllint", "--noout", folder.File("Hostile.xml")}, out), 0) << out;
}

TEST_F(WorkspaceLayoutItemsTest, LayoutsKeptAsBytesByTheEarlierCarrierOpenWithTheirItems)
{
    auto ws = BuildWithLayouts();
    if (!ws) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
    const std::vector<std::string> before = WsLayoutsSummary(*ws);
    Handle list = ws->GetLayoutEditor()->GetData();
    ASSERT_NE(list, nullptr);

    // The earlier carrier kept the record list it read from a binary file
    // and wrote it back as one block; from a document it kept the "Layout"
    // elements and wrote them back.
    WsEarlierCarrier carrier;
    carrier.SetData(list);
    DisposeHandle(list);
    CommonHandleStream binary;
    binary.SetVersion(kCurrentWorkspaceVersion);
    carrier.WriteRecordData(binary, "SLayout Editor.");
    std::unique_ptr<SXMLElement> document(ws->GetLayoutEditor()->StreamToXML());
    ASSERT_NE(document, nullptr);
    WsEarlierCarrier xmlCarrier;
    ASSERT_TRUE(xmlCarrier.RecordsFromXML(document.get(), "Layout"));
    std::unique_ptr<SXMLElement> element(xmlCarrier.RecordsToXML("LayoutEditor"));
    ASSERT_NE(element, nullptr);

    // Read by the editor in place of the workspace's own.
    const auto readBack = [&](const char* what, const std::function<void(FLayoutEditor&)>& read) {
        SCOPED_TRACE(what);
        FLayoutEditor reader(nullptr, ws.get());
        ws->SetLayoutEditor(&reader);
        read(reader);
        EXPECT_EQ(WsLayoutsSummary(*ws), before);
        EXPECT_FALSE(reader.IsCorruptedReported());
        ws->SetLayoutEditor(nullptr);
    };
    readBack("binary", [&](FLayoutEditor& reader) {
        binary.SetMarker(0, streamFrom_Start);
        reader.Read(binary);
    });
    readBack("XML", [&](FLayoutEditor& reader) { EXPECT_TRUE(reader.StreamFromXML(element.get(), SXMLReadContext())); });
}
