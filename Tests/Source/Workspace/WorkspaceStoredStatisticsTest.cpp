// Values a workspace document holds for its statistics and population
// counts that no computation gives (not a number, infinite, huge, negative)
// are shown only while the sample's events are not loaded, and then only
// when they are finite numbers. Once the events load, the outline, a
// layout's statistic table and a table show what the events give, worked
// out here from the events the test wrote; when the events cannot be read,
// the file's finite values stay and the others show as no value.
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Documents/LayoutEditor/StatTables/FLEStatTable.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Parameters/StatisticTypes.h"
#include "Source/UI/Tables/FTableMaking.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/UI/Tables/FTableEditor.h"
#include "Source/UI/Tables/FTableViewer.h"
// The groups and columns of a workspace read back come with the program's windows.
#include "Source/UI/HighLevelAppObjects/ClassLibraryServices.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Analysis/Workspace/Nodes/FStatNode.h"
#include "Tests/SClass/FilesAndStreams/StreamTestFiles.h"
#include "Tests/Source/FCSAndRelated/FCSTestFiles.h"
#include "Tests/Source/LayoutEditor/StatTables/StatTableTestSupport.h"
#include "Tests/Source/Workspace/WorkspaceTreeBuilders.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/ServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {

// Twenty events; the rectangle "Mid" (FL1 channels 200 to 599) holds the
// ten from the sixth on, whose FL1 channels have 400 as both mean and median.
const UInt16 kFL1[20] = {20, 60, 100, 140, 180, 220, 260, 300, 340, 400,
                         400, 460, 500, 540, 580, 620, 700, 780, 860, 940};
UInt16 FL2(int event) { return UInt16(1000 - 50 * event); }

std::string EventsFile(bool readable)
{
    FCSFixture f;
    f.keywords = ListModeKeywords(2, 20);
    f.keywords.push_back({"$FIL", "events.fcs"});
    if (!readable) f.dataBegin = f.dataEnd = 0;
    for (int e = 0; e < 20; ++e)
        for (UInt16 v : {kFL1[e], FL2(e)}) {
            f.data.push_back(char(v >> 8));
            f.data.push_back(char(v & 0xFF));
        }
    return BuildFCS(f);
}

// What the events give, by the statistic's parent and kind.
struct Truth {
    const char* parent;   // "" for the sample itself
    EStatType kind;
    const char* parameter;
    double value;
};
const Truth kTruth[] = {
    {"Mid", kStat_Count, "", 10},
    {"Mid", kStat_FreqOfParent, "", 50},
    {"Mid", kStat_ChannelMean, "FL1", 400},
    {"Mid", kStat_ChannelMedian, "FL1", 400},
    {"", kStat_Count, "", 20},
    {"", kStat_ChannelMean, "FL2", 525},
};

// The values put into the document for every statistic and count, and
// whether each is a finite number.
struct Odd {
    const char* text;
    bool finite;
};
const Odd kOdd[] = {
    {"NaN", false},         {"inf", false},  {"-inf", false},
    {"1e999", false},       {"1e308", true}, {"-2147483648", true},
    {"99999999999999999999", true}, {"-1", true},
};

const char* const kHugeCount = "2147483647";

class StLayoutTable : public FLEStatTable {
public:
    explicit StLayoutTable(FWorkspace* workspace) : FLEStatTable(nullptr, nullptr) { fWorkspace = workspace; }
};

// Windows for the table's window.
class WorkspaceStoredStatisticsTest : public AppWindowsTest {
protected:
    void SetUp() override
    {
        AppWindowsTest::SetUp();
        InstallServiceDoubles();
        fSaved = gTaskManager;
        gTaskManager = &fTasks;
        WriteFileBytes(folder.File("events.fcs"), BytesOf(EventsFile(true)));
        FWorkspace ws;
        FSSpec spec = folder.Spec("events.fcs");
        FSample* sample = nullptr;
        ASSERT_EQ(ws.AddFile(spec, sample, nullptr), 1);
        if (sample->GetGateMgr() == nullptr) sample->MakeGateMgr();
        FSampleNode* root = sample->GetNode();
        // Steps of 4 channels: FL1 200 to 599, FL2 0 to 999.
        FPopulationNode* mid = wstree::AddPopulation(
            root, root, "Mid", wstree::ShapeGate(sample->GetGateMgr(), "FL1", "FL2", {{0, 50}, {250, 50}, {250, 150}, {0, 150}}, false));
        for (const Truth& t : kTruth) {
            FAnalysisNode* parent = *t.parent != 0 ? static_cast<FAnalysisNode*>(mid) : root;
            parent->InsertChild(new FStatNode(SString(kQyntelStatisticStrings[t.kind]), parent->GetIndent() + 1, t.kind,
                                              SString(t.parameter), SString(), 0, &ws),
                                false);
        }
        root->ScheduleRecalculate(true);
        gTaskManager->DoTasks(false);
        FSSpec xml = folder.Spec("saved.xml");
        ws.SaveAsXML(xml, kDuplicateFileRefuse);
        const Bytes bytes = ReadFileBytes(folder.File("saved.xml"));
        fDocument.assign(bytes.begin(), bytes.end());
    }
    void TearDown() override
    {
        gTaskManager->DeleteAllTasks();
        gTaskManager = fSaved;
        AppWindowsTest::TearDown();
    }

    // The document with every statistic's value replaced by text and every
    // population's count by the largest a count can be.
    std::string Doctored(const std::string& text) const
    {
        std::string out =
            std::regex_replace(fDocument, std::regex(R"re(statValue="[^"]*")re"), "statValue=\"" + text + "\"");
        return std::regex_replace(out, std::regex(R"re((<(Population|SampleNode) [^>]*count=")[^"]*")re"),
                                  "$01" + std::string(kHugeCount) + "\"");
    }

    std::unique_ptr<FWorkspace> Open(const std::string& document)
    {
        WriteFileBytes(folder.File("odd.xml"), BytesOf(document));
        FSSpec spec = folder.Spec("odd.xml");
        auto ws = std::make_unique<FWorkspace>(nullptr);
        ws->FinishCreateSelf(&spec, kXMLWorkspaceAppFile, kNoUndoRedoAction);
        EXPECT_TRUE(TheNotificationDouble().notices.empty()) << TheNotificationDouble().notices.front().message;
        return ws;
    }

    static FStatNode* StatOf(FWorkspace& ws, const Truth& t)
    {
        FSample* sample = ws.GetSampleMgr()->GetSample(1);
        FAnalysisNode* parent = sample != nullptr ? sample->GetNode() : nullptr;
        if (parent != nullptr && *t.parent != 0) parent = wstree::ChildNamed(parent, t.parent);
        for (FAnalysisNode* c = parent != nullptr ? parent->Child() : nullptr; c != nullptr; c = c->Next())
            if (auto* stat = dynamic_cast<FStatNode*>(c); stat != nullptr && stat->GetStatType() == t.kind) return stat;
        return nullptr;
    }

    // What the outline's column of that kind shows for the node.
    static std::string Column(FAnalysisNode* node, UInt8 kind)
    {
        SVColumn column{};
        column.columnType = kind;
        SString out;
        node->GetDisplayColumn(column, out);
        return Str(out);
    }

    // Each statistic of the outline shows what the events give.
    static void ExpectTruthInOutline(FWorkspace& ws)
    {
        for (const Truth& t : kTruth) {
            SCOPED_TRACE(kQyntelStatisticStrings[t.kind]);
            FStatNode* stat = StatOf(ws, t);
            ASSERT_NE(stat, nullptr);
            const std::string shown = Column(stat, 2);
            ASSERT_FALSE(shown.empty());
            EXPECT_NEAR(std::strtod(shown.c_str(), nullptr), t.value, 0.5) << shown;
            SString info;
            stat->GetInfo(info);
            EXPECT_EQ(Str(info), shown);
        }
        FAnalysisNode* mid = wstree::ChildNamed(ws.GetSampleMgr()->GetSample(1)->GetNode(), "Mid");
        EXPECT_EQ(Column(mid, 3), "10");
    }

    TaskManager fTasks;
    TaskManager* fSaved = nullptr;
    ScratchFolder folder;
    std::string fDocument;
};

}  // namespace

TEST_F(WorkspaceStoredStatisticsTest, StoredValuesShowOnlyAsFiniteNumbersUntilTheEventsLoad)
{
    for (const Odd& odd : kOdd) {
        SCOPED_TRACE(odd.text);
        std::unique_ptr<FWorkspace> ws = Open(Doctored(odd.text));
        FSample* sample = ws->GetSampleMgr()->GetSample(1);
        ASSERT_NE(sample, nullptr);
        ASSERT_FALSE(sample->DataLoaded());
        for (const Truth& t : kTruth) {
            SCOPED_TRACE(kQyntelStatisticStrings[t.kind]);
            FStatNode* stat = StatOf(*ws, t);
            ASSERT_NE(stat, nullptr);
            EXPECT_EQ(Column(stat, 2), odd.finite ? odd.text : "");
        }
        FAnalysisNode* mid = wstree::ChildNamed(sample->GetNode(), "Mid");
        ASSERT_NE(mid, nullptr);
        EXPECT_EQ(Column(mid, 3), kHugeCount);

        // The person opens the sample's graph: its events are read.
        ASSERT_EQ(sample->Reload(true), noErr);
        ExpectTruthInOutline(*ws);
        fTasks.DoTasks(false);
        ExpectTruthInOutline(*ws);
        for (const Truth& t : kTruth) EXPECT_FALSE(StatOf(*ws, t)->ValueIsStored());
        // The file no longer says what is shown.
        EXPECT_TRUE(ws->IsModified());
    }
}

// Values that the events confirm change nothing: the workspace reopened as
// saved, its events loaded and its values computed again, has no changes to
// save.
TEST_F(WorkspaceStoredStatisticsTest, ValuesTheEventsConfirmLeaveTheWorkspaceUnchanged)
{
    std::unique_ptr<FWorkspace> ws = Open(fDocument);
    FSample* sample = ws->GetSampleMgr()->GetSample(1);
    ASSERT_NE(sample, nullptr);
    EXPECT_FALSE(ws->IsModified());
    ASSERT_EQ(sample->Reload(true), noErr);
    fTasks.DoTasks(false);
    ExpectTruthInOutline(*ws);
    EXPECT_FALSE(ws->IsModified());
}

// A workspace reopened as saved shows its stored values without reading
// any events: the tasks its opening queued load no sample and change
// nothing (a plate of wells is not computed again on every open).
TEST_F(WorkspaceStoredStatisticsTest, OpeningRecomputesNothingTheFileHolds)
{
    std::unique_ptr<FWorkspace> ws = Open(fDocument);
    FSample* sample = ws->GetSampleMgr()->GetSample(1);
    ASSERT_NE(sample, nullptr);
    for (int pass = 0; pass < 10 && fTasks.TaskCount() > 0; ++pass) fTasks.DoTasks(false);
    EXPECT_EQ(fTasks.TaskCount(), 0);
    EXPECT_FALSE(sample->DataLoaded());
    for (const Truth& t : kTruth) EXPECT_TRUE(StatOf(*ws, t)->ValueIsStored()) << kQyntelStatisticStrings[t.kind];
    ExpectTruthInOutline(*ws);
    EXPECT_FALSE(ws->IsModified());
}

// Asked before anything loads the events, a layout's statistic table reads
// them for its values: the file's are never its answer when the events can
// be read.
TEST_F(WorkspaceStoredStatisticsTest, ALayoutTableShowsTheEventsValues)
{
    for (const Odd& odd : {kOdd[0], kOdd[4], kOdd[6], kOdd[7]}) {
        SCOPED_TRACE(odd.text);
        std::unique_ptr<FWorkspace> ws = Open(Doctored(odd.text));
        FSample* sample = ws->GetSampleMgr()->GetSample(1);
        ASSERT_NE(sample, nullptr);
        StLayoutTable table(ws.get());
        auto* row = new FLEStatTableRow;
        row->sample = sample->GetSampleID();
        row->path = "Ungated";
        table.AppendRow(row);
        for (const Truth& t : kTruth) {
            auto* column = new FLEStatTableColumn;
            column->pieceType = kStatTableStatistic;
            column->path = *t.parent != 0 ? t.parent : "Ungated";
            std::string command = kQyntelStatisticStrings[t.kind];
            if (*t.parameter != 0) command += std::string(":") + t.parameter;
            column->command = SString(command.c_str());
            table.AppendColumn(column);
        }
        table.FillStatTable(false);
        for (int pass = 0; pass < 50 && table.GetTaskCount() > 0; ++pass) fTasks.DoTasks(false);
        ASSERT_EQ(table.GetTaskCount(), 0);
        SStringTableRender& shown = table.GetRenderTable();
        for (size_t c = 0; c < std::size(kTruth); ++c) {
            SCOPED_TRACE(kQyntelStatisticStrings[kTruth[c].kind]);
            const SString* cell = shown.GetCell(shown.GetNRows() - 1, SInt32(c));
            ASSERT_NE(cell, nullptr);
            ASSERT_FALSE(cell->IsEmpty());
            EXPECT_NEAR(std::strtod(Str(*cell).c_str(), nullptr), kTruth[c].value, 0.5) << Str(*cell);
        }
    }
}

// A table of the workspace, made and filled by the table window with its
// own translator and tasks, shows the events' values too.
TEST_F(WorkspaceStoredStatisticsTest, ATableShowsTheEventsValues)
{
    for (const Odd& odd : {kOdd[1], kOdd[5], kOdd[7]}) {
        SCOPED_TRACE(odd.text);
        std::unique_ptr<FWorkspace> ws = Open(Doctored(odd.text));
        FSample* sample = ws->GetSampleMgr()->GetSample(1);
        ASSERT_NE(sample, nullptr);
        SString groupName("Runs");
        FGroup* group = ws->CreateNewGroup(groupName);
        ASSERT_NE(group, nullptr);
        group->Add(sample->GetSampleID());
        SString id;
        sample->GetSampleID().ConvertToString(id);
        std::string xml = "<Table name=\"Stored\" iterator=\"Sample\" discriminator=\"\" iterationGroup=\"Runs\">";
        for (const Truth& t : kTruth) {
            xml += std::string("<Column valueType=\"Statistic\" subset=\"") + (*t.parent != 0 ? t.parent : "Ungated") +
                   "\" statistic=\"" + kQyntelStatisticStrings[t.kind] + "\"";
            if (*t.parameter != 0) xml += std::string(" parameter=\"") + t.parameter + "\"";
            xml += " signficantFigures=\"8\" SampleID=\"" + Str(id) + "\"><Formatting/></Column>";
        }
        xml += "</Table>";
        SXMLElement definition;
        SString text(xml.c_str());
        definition.StreamFrom(text);
        FTableMade made;
        ASSERT_EQ(BuildTableFromDefinition(*ws->GetTableEditor(), &definition, made), ETableMakeOutcome::kMade);
        ASSERT_EQ(made.rows, 1);
        Handle source = NewHandle(made.text.Length());
        std::memcpy(*source, made.text.Data(), size_t(made.text.Length()));
        auto* viewer = new FTableViewer(source, made.formats, made.hidden, ws->GetTableEditor(), made.name,
                                        made.groupName, made.formulas, made.isStatistic, made.significantFigures,
                                        made.summary, made.valueTypes);
        const UInt32 viewerID = viewer->GetViewerID();
        for (int pass = 0; pass < 20; ++pass) fTasks.DoTasks(false);
        ASSERT_NE(viewer->GetTranslator(), nullptr);
        ASSERT_EQ(viewer->GetTranslator()->TaskCount(), 0);
        ASSERT_EQ(viewer->GetTableRows(), 1u);
        for (size_t c = 0; c < std::size(kTruth); ++c) {
            SCOPED_TRACE(kQyntelStatisticStrings[kTruth[c].kind]);
            SString cell;
            viewer->GetCellString({1, UInt32(c + 2)}, cell);
            ASSERT_FALSE(cell.IsEmpty());
            EXPECT_NEAR(std::strtod(Str(cell).c_str(), nullptr), kTruth[c].value, 0.5) << Str(cell);
        }
        delete FTableViewer::FindByID(viewerID);
    }
}

// Events that cannot be read leave the file's finite values shown and the
// others as no value, however often the tree is recalculated; saved again,
// the document keeps what was shown.
TEST_F(WorkspaceStoredStatisticsTest, UnreadableEventsLeaveFiniteStoredValuesAndNoOthers)
{
    WriteFileBytes(folder.File("events.fcs"), BytesOf(EventsFile(false)));
    for (const Odd& odd : kOdd) {
        SCOPED_TRACE(odd.text);
        std::unique_ptr<FWorkspace> ws = Open(Doctored(odd.text));
        FSample* sample = ws->GetSampleMgr()->GetSample(1);
        ASSERT_NE(sample, nullptr);
        EXPECT_NE(sample->Reload(true), noErr);
        sample->GetNode()->ScheduleRecalculate(true);
        fTasks.DoTasks(false);
        for (const Truth& t : kTruth) {
            SCOPED_TRACE(kQyntelStatisticStrings[t.kind]);
            FStatNode* stat = StatOf(*ws, t);
            ASSERT_NE(stat, nullptr);
            EXPECT_EQ(Column(stat, 2), odd.finite ? odd.text : "");
        }
        CommonHandleStream text;
        ws->SaveAsXML(static_cast<SCommonStreamIO&>(text));
        const Bytes saved = StreamBytes(text);
        const std::string document(saved.begin(), saved.end());
        const bool kept = document.find("statValue=\"" + std::string(odd.text) + "\"") != std::string::npos;
        EXPECT_EQ(kept, odd.finite) << "only a finite number is saved as it was read";
        TheNotificationDouble().Reset();
    }
}
