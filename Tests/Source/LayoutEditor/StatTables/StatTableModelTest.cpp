// The statistic-table model: cells turned into texts at once or through
// tasks, the refresh after the last task, rescheduling on keyword, name and
// statistic changes, the grid's rows and columns moving with the cache
// table, and the by-node table's rows losing their nodes.
#include "Source/Documents/LayoutEditor/StatTables/FQYMLTable.h"

#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SStringTable.h"
#include "Source/Data/FCSAndRelated/FFCSHeader.h"
#include "Source/Analysis/Workspace/Nodes/FGroupPopulationNode.h"
#include "Tests/Source/LayoutEditor/LayoutItemTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using layoutitems::ItemTestPath;
using layoutitems::ItemTestText;
using CellPos = std::pair<SInt32, SInt32>;

// The owner's side of a table: the cache table and what was rescheduled.
template <class Base>
class ModelProbeTable : public Base {
public:
    using Base::Base;
    // The table writes the texts it shows into this cache, which the tests read back and sometimes
    // prepare.
    SStringTable* GetCacheTable() override { return &cache; }
    void RefreshTable() override { ++refreshes; }
    // Notes the position first and then lets the real scheduling run, so the record keeps the
    // order of the calls and cells are still computed or queued.
    void ScheduleStatValue(SInt32 row, SInt32 column, bool force) override
    {
        scheduled.emplace_back(row, column);
        Base::ScheduleStatValue(row, column, force);
    }
    // A cell the cache does not have and a cell with an empty text both read as an empty string.
    std::string Shown(SInt32 row, SInt32 column) const
    {
        const SString* s = cache.GetCell(row, column);
        return s != nullptr ? ItemTestText(*s) : std::string();
    }
    SStringTable cache;
    SInt32 refreshes = 0;
    std::vector<CellPos> scheduled;
};
using ModelGridTable = ModelProbeTable<FStatTable>;
using ModelNodeTable = ModelProbeTable<FStatTableByNode>;

// Runs a call that must trip a check. The double is reset first, so the report looked at comes
// from this call; the thrown code and the text of the failed condition are both compared, so
// rewording that condition in the model means rewording it here.
void ExpectModelCheckFails(const std::function<void()>& call, const char* expression)
{
    TheFailedCheckDouble().Reset();
    try {
        call();
        ADD_FAILURE() << "no failed check";
    } catch (const LException& e) {
        EXPECT_EQ(e.GetErrorCode(), kAssertionFailedException);
    }
    ASSERT_FALSE(TheFailedCheckDouble().reports.empty());
    EXPECT_EQ(TheFailedCheckDouble().reports.back().expression, expression);
}

// Declared early because a test above the definition compares whole rows of the cache.
std::vector<std::string> ModelRowsOfCache(ModelGridTable& table);

class StatTableModelTest : public layoutitems::ItemTestWorkspace {
protected:
    void SetUp() override
    {
        ItemTestWorkspace::SetUp();
        // The addresses are kept while a second sample is added, so the workspace must not move a
        // sample once it has handed it out.
        s1 = &AddSample("one");
        s2 = &AddSample("two");
        for (layoutitems::ItemTestSample* s : {s1, s2}) {
            if (s->sample->GetFCSHeader() == nullptr) s->sample->SetFCSHeader(new FFCSHeader);
            // The two samples get different values, one.fcs and two.fcs, so a keyword cell that
            // read the wrong sample would show it.
            const std::string file = ItemTestText(s->sample->GetInfo().name) + ".fcs";
            s->sample->GetFCSHeader()->SetKeywordValue(SString("$FIL"), SString(file.c_str()));
        }
    }
    SampleIDT Id(const layoutitems::ItemTestSample* s) const { return s->sample->GetSampleID(); }
    SString Path(FAnalysisNode* node) const { return SString(ItemTestPath(node).c_str()); }
    // Puts a cell of the given kind for s's node into the table.
    void Put(FStatTable& table, SInt32 row, SInt32 column, QYMLPieceType type,
             const layoutitems::ItemTestSample* s, FAnalysisNode* node, const char* text, bool force = false)
    {
        // A null sample becomes an empty ID and a null node an empty path, which is how a plain
        // text cell names nothing.
        SampleIDT id = s != nullptr ? Id(s) : SampleIDT{};
        table.AssignTo(row, column, type, id, node != nullptr ? Path(node) : SString(), SString(text), force);
    }
    SInt32 StatCountValue(FAnalysisNode* node)
    {
        SString text;
        SampleIDT id = node->ParentSample()->GetSampleID();
        SString path = Path(node), stat("Count");
        QYML::ConstructStatCommand(text, path, stat, &id);
        SString result;
        node->ParentSample()->CalculateQYML(text, result, -1, true);
        return std::stoi(ItemTestText(result));
    }

    layoutitems::ItemTestSample* s1 = nullptr;
    layoutitems::ItemTestSample* s2 = nullptr;
};

// ---- computing cells ----------------------------------------------------------------------

TEST_F(StatTableModelTest, CellsOfEveryKindAreShownAtOnceWhenNothingIsMissing)
{
    ModelGridTable table(nullptr, &workspace);
    table.CreateEmptySize(1, 4);
    Put(table, 0, 0, kQYMLTextPiece, nullptr, nullptr, "plain");
    Put(table, 0, 1, kQYMLKeywordPiece, s1, s1->root, "$FIL");
    Put(table, 0, 2, kQYMLPropertyPiece, s1, s1->a, "GateName");
    // Forced, so the count is computed on the spot instead of through a task. In these samples
    // Count is 60 for A, 40 for B and 20 for C, which tells the cells apart.
    Put(table, 0, 3, kQYMLStatisticPiece, s1, s1->b, "Count", true);

    EXPECT_EQ(table.Shown(0, 0), "plain");
    EXPECT_EQ(table.Shown(0, 1), "one.fcs");
    EXPECT_EQ(table.Shown(0, 2), "A");
    EXPECT_EQ(table.Shown(0, 3), "40");
    EXPECT_EQ(table.GetTaskCount(), 0);
    // Every complete cell refreshes; CreateEmptySize refreshed first.
    EXPECT_EQ(table.refreshes, 5);

    SString qyml;
    // The result tells whether the cell holds a command to compute; the text is handed out either
    // way.
    EXPECT_FALSE(table.GetCellQYML(0, 0, qyml));
    EXPECT_EQ(ItemTestText(qyml), "plain");
    EXPECT_TRUE(table.GetCellQYML(0, 3, qyml));
    EXPECT_NE(ItemTestText(qyml).find("Count"), std::string::npos);
    // Outside the grid: an empty plain-text cell.
    EXPECT_FALSE(table.GetCellQYML(1, 0, qyml));
    EXPECT_TRUE(qyml.IsEmpty());
    EXPECT_EQ(table.GetCellQYMLType(0, 9), kQYMLTextPiece);
}

TEST_F(StatTableModelTest, UnknownStatisticsAreComputedByTasksAndRefreshedOnceAfterTheLast)
{
    ModelGridTable table(nullptr, &workspace);
    table.CreateEmptySize(2, 2);
    Put(table, 0, 0, kQYMLTextPiece, nullptr, nullptr, "A count");
    Put(table, 0, 1, kQYMLStatisticPiece, s1, s1->a, "Count");
    Put(table, 1, 0, kQYMLTextPiece, nullptr, nullptr, "C count");
    Put(table, 1, 1, kQYMLStatisticPiece, s2, s2->c, "Count");
    EXPECT_EQ(table.Shown(0, 1), "");
    EXPECT_EQ(table.GetTaskCount(), 2);

    // The table's tasks: row in the high, column in the low 16 bits, cells
    // whose events are in memory ahead of nothing.
    std::vector<UInt32> codes;
    // The queue may hold tasks of other executors, so they are filtered. Row 0, column 1 gives the
    // code 1; row 1, column 1 gives 65536 + 1 = 65537.
    for (const TaskItem* task : manager.QueuedTasks())
        if (task->executor == &table) {
            codes.push_back(task->input.code);
            EXPECT_EQ(task->priority, kQYMLTableTaskPriority);
            TaskInput input = task->input;
            EXPECT_EQ(table.SampleLoaded(input), s1->sample->DataStatus());
        }
    EXPECT_EQ(codes, (std::vector<UInt32>{1, (1u << 16) | 1}));

    // Two tasks run but the count goes up by one: a cell finished while another still waits does
    // not refresh the table.
    const SInt32 before = table.refreshes;
    manager.DoTasks(false);
    EXPECT_EQ(table.GetTaskCount(), 0);
    EXPECT_EQ(table.Shown(0, 1), "60");
    EXPECT_EQ(table.Shown(1, 1), "20");
    EXPECT_EQ(table.refreshes, before + 1);
}

TEST_F(StatTableModelTest, TaskRolesWeighCellsBySampleAndKind)
{
    ModelGridTable table(nullptr, &workspace);
    table.CreateEmptySize(1, 3);
    Put(table, 0, 0, kQYMLKeywordPiece, s1, s1->root, "$FIL");
    Put(table, 0, 1, kQYMLStatisticPiece, s1, s1->a, "Count", true);
    SampleIDT gone{0, 0, 999};
    table.AssignTo(0, 2, kQYMLStatisticPiece, gone, Path(s1->a), SString("Count"), false);

    // weight is what SampleLoaded must report for the cell; only is the single sample
    // ExecutorSamples must name, or null for none.
    struct Case {
        SInt32 column;
        SInt32 weight;
        FSample* only;
    };
    // A keyword needs no events even though it names a sample; a statistic depends on its sample's
    // data; a statistic whose sample is not in the workspace counts as not loaded and names none.
    const Case cases[] = {
        {0, kTaskNeedsNoEvents, nullptr},
        {1, s1->sample->DataStatus(), s1->sample},
        {2, kTaskEventsNotLoaded, nullptr},
    };
    for (const Case& c : cases) {
        TaskInput input;
        input.code = static_cast<UInt32>(c.column);
        EXPECT_EQ(table.SampleLoaded(input), c.weight) << c.column;
        TSArray<FSample*> samples;
        // A wrong sample stands in the array beforehand, so the call has to replace the contents,
        // not add to them.
        samples[0] = s2->sample;
        table.ExecutorSamples(input, samples);
        ASSERT_EQ(samples.GetCount(), c.only != nullptr ? 1 : 0) << c.column;
        if (c.only != nullptr) {
            EXPECT_EQ(samples[0], c.only);
        }
    }
}

TEST_F(StatTableModelTest, ACellWhoseSampleIsMissingShowsItsTextOrNothingAndQueuesNoTask)
{
    ModelGridTable table(nullptr, &workspace);
    table.CreateEmptySize(1, 2);
    (*table.cache[0])[1]->Assign("stale");
    // No sample in the workspace has this number. The text cell needs none and shows its words;
    // the statistic cell has to clear the stale text written above rather than leave it.
    SampleIDT gone{0, 0, 999};
    table.AssignTo(0, 0, kQYMLTextPiece, gone, SString(), SString("words"), false);
    table.AssignTo(0, 1, kQYMLStatisticPiece, gone, Path(s1->a), SString("Count"), false);
    EXPECT_EQ(table.Shown(0, 0), "words");
    EXPECT_EQ(table.Shown(0, 1), "");
    EXPECT_EQ(table.GetTaskCount(), 0);
}

TEST_F(StatTableModelTest, ForcedTasksQueueEveryCellButAForcedOne)
{
    ModelGridTable table(nullptr, &workspace);
    // Set before the cells are written, so even plain text waits for a task. The third cell's own
    // force wins over that: 3 cells, 2 tasks, and its count is there before they run.
    table.SetForceTasks();
    table.CreateEmptySize(1, 3);
    Put(table, 0, 0, kQYMLTextPiece, nullptr, nullptr, "t");
    Put(table, 0, 1, kQYMLPropertyPiece, s1, s1->a, "GateName");
    Put(table, 0, 2, kQYMLStatisticPiece, s1, s1->a, "Count", true);
    EXPECT_EQ(table.GetTaskCount(), 2);
    EXPECT_EQ(table.Shown(0, 0), "");
    EXPECT_EQ(table.Shown(0, 2), "60");
    manager.DoTasks(false);
    EXPECT_EQ(table.Shown(0, 0), "t");
    EXPECT_EQ(table.Shown(0, 1), "A");
    EXPECT_TRUE(table.ForcesTasks());
}

TEST_F(StatTableModelTest, CellsBeyondSixteenBitsAreComputedAtOnceNeverUnderAnotherCode)
{
    ModelGridTable table(nullptr, &workspace);
    table.SetForceTasks();
    // This size gives the highest index a code can hold and one past it. The column has 16 bits,
    // so column 65536 of row 0 would read as row 1, column 0; such a cell is therefore computed at
    // once, even with tasks forced.
    table.CreateEmptySize(1, kQYMLTableTaskMaxIndex + 2);
    Put(table, 0, kQYMLTableTaskMaxIndex + 1, kQYMLStatisticPiece, s1, s1->a, "Count");
    EXPECT_EQ(table.GetTaskCount(), 0);
    EXPECT_EQ(table.Shown(0, kQYMLTableTaskMaxIndex + 1), "60");
    EXPECT_EQ(table.Shown(0, 0), "");

    // The last addressable column still goes through a task.
    Put(table, 0, kQYMLTableTaskMaxIndex, kQYMLStatisticPiece, s1, s1->b, "Count");
    EXPECT_EQ(table.GetTaskCount(), 1);
    manager.DoTasks(false);
    EXPECT_EQ(table.Shown(0, kQYMLTableTaskMaxIndex), "40");
}

TEST_F(StatTableModelTest, ReferencedSamplesAreListedOncePerSampleNumber)
{
    ModelGridTable table(nullptr, &workspace);
    table.CreateEmptySize(2, 2);
    SampleIDT otherBatch = Id(s1);
    otherBatch.batchID += 7;
    Put(table, 0, 0, kQYMLKeywordPiece, s2, s2->root, "$FIL");
    table.AssignTo(0, 1, kQYMLTextPiece, otherBatch, SString(), SString("x"), false);
    Put(table, 1, 0, kQYMLKeywordPiece, s1, s1->root, "$FIL");
    Put(table, 1, 1, kQYMLTextPiece, nullptr, nullptr, "none");
    SampleIDTArray ids;
    ids[0] = Id(s2);
    // The list already holds the second sample. Going row by row, the text cell's ID with the
    // other batch comes first and is added; the keyword cell has the same sample number and is
    // skipped, as is the cell without a sample. So the batch kept is the first one met.
    table.AddReferencedSamples(ids);
    ASSERT_EQ(ids.GetCount(), 2);
    EXPECT_EQ(ids[1].sampleID, Id(s1).sampleID);
    EXPECT_EQ(ids[1].batchID, otherBatch.batchID);
}

TEST_F(StatTableModelTest, CellsShiftedWhileTheirTasksWaitAreStillComputed)
{
    // Task codes name positions: a row inserted above queued cells would
    // leave the last of them without a text.
    ModelGridTable table(nullptr, &workspace);
    table.CreateEmptySize(2, 1);
    Put(table, 0, 0, kQYMLStatisticPiece, s1, s1->a, "Count");
    Put(table, 1, 0, kQYMLStatisticPiece, s2, s2->c, "Count");
    ASSERT_EQ(table.GetTaskCount(), 2);
    table.InsertEmptyRowAt(0);
    // Taken after the insertion, which refreshes on its own account, so the one refresh counted
    // belongs to the tasks.
    const SInt32 before = table.refreshes;
    manager.DoTasks(false);
    EXPECT_EQ(ModelRowsOfCache(table), (std::vector<std::string>{"", "60", "20"}));
    EXPECT_EQ(table.refreshes, before + 1);

    ModelNodeTable byNode(nullptr, &workspace);
    byNode.AddQYMLAt(0, kQYMLStatisticPiece, SString("Count"));
    byNode.AddNodeAt(0, s1->b);
    // This node goes in above the first, so B's waiting cell moves to row 1 and must still end up
    // with 40 there.
    byNode.AddNodeAt(0, s2->a);
    manager.DoTasks(false);
    EXPECT_EQ(byNode.Shown(0, 0), "60");
    EXPECT_EQ(byNode.Shown(1, 0), "40");
}

TEST_F(StatTableModelTest, ATaskLeftForADeletedRowDoesNotGrowTheCacheTable)
{
    ModelGridTable table(nullptr, &workspace);
    table.SetForceTasks();
    table.CreateEmptySize(2, 1);
    Put(table, 0, 0, kQYMLTextPiece, nullptr, nullptr, "kept");
    Put(table, 1, 0, kQYMLTextPiece, nullptr, nullptr, "gone");
    table.DeleteRow(1);
    // The code of the deleted row may still come up here. Writing to a row past the end would make
    // the cache grow again, so the task has to notice that its cell is outside the grid.
    manager.DoTasks(false);
    EXPECT_EQ(table.cache.GetNRows(), 1);
    EXPECT_EQ(table.Shown(0, 0), "kept");
}

// ---- listening ----------------------------------------------------------------------------

TEST_F(StatTableModelTest, ChangesRescheduleOnlyTheCellsOfTheirKindSampleAndPath)
{
    ModelGridTable table(nullptr, &workspace);
    table.CreateEmptySize(2, 4);
    for (SInt32 r = 0; r < 2; ++r) {
        layoutitems::ItemTestSample* s = r == 0 ? s1 : s2;
        Put(table, r, 0, kQYMLKeywordPiece, s, s->root, "$FIL");
        Put(table, r, 1, kQYMLPropertyPiece, s, s->a, "GateName");
        // The statistics are forced so that none of these cells is left waiting for a task when
        // the messages arrive.
        Put(table, r, 2, kQYMLStatisticPiece, s, s->a, "Count", true);
        Put(table, r, 3, kQYMLStatisticPiece, s, s->b, "Count", true);
    }
    SampleChangeMessage keyword{s2->root, SString("$FIL")};
    // The untyped parameter has to match its message: a SampleChangeMessage or null for a sample
    // change, a node for a rename or a statistic.
    struct Case {
        const char* what;
        MessageT message;
        void* parameter;
        std::vector<CellPos> expected;
    };
    // The keyword of the second sample reaches (1, 0); renaming A of the first reaches its name
    // cell (0, 1) but not its statistic; B's statistic reaches (0, 3) but not A's in column 2.
    const Case cases[] = {
        {"keyword", kSampleChangedMessage, &keyword, {{1, 0}}},
        {"name", kGroupNodeRenamedMessage, s1->a, {{0, 1}}},
        {"statistic", 'SDel', s1->b, {{0, 3}}},
        {"statistic of a node no cell names", 'SDel', s1->c, {}},
        {"no node", kSampleChangedMessage, nullptr, {}},
        {"other message", 'Othr', s1->a, {}},
    };
    for (const Case& c : cases) {
        table.scheduled.clear();
        table.ListenToMessage(c.message, c.parameter);
        EXPECT_EQ(table.scheduled, c.expected) << c.what;
    }
    // The table listens to the samples its cells computed from.
    EXPECT_TRUE(table.HasBroadcaster(s1->sample));
    EXPECT_TRUE(table.HasBroadcaster(s2->sample));

    // Broadcast for real: the keyword cell shows the new value.
    table.scheduled.clear();
    // A keyword needs no events, so the cell shows its new text without the tasks being run.
    s1->sample->SetKeywordValue(SString("$FIL"), SString("renamed.fcs"), false, false);
    EXPECT_EQ(table.scheduled, (std::vector<CellPos>{{0, 0}}));
    EXPECT_EQ(table.Shown(0, 0), "renamed.fcs");
}

TEST_F(StatTableModelTest, AnotherBatchOfTheSameSampleNumberCountsAsTheSameSample)
{
    ModelGridTable table(nullptr, &workspace);
    table.CreateEmptySize(1, 1);
    SampleIDT otherBatch = Id(s1);
    otherBatch.batchID += 3;
    // This ID differs from the sample's own in its batch alone. Cells are matched by sample
    // number, so the message still finds the cell, even though its path is empty.
    table.AssignTo(0, 0, kQYMLKeywordPiece, otherBatch, SString(), SString("$FIL"), false);
    table.scheduled.clear();
    SampleChangeMessage keyword{s1->root, SString("$FIL")};
    table.ListenToMessage(kSampleChangedMessage, &keyword);
    EXPECT_EQ(table.scheduled, (std::vector<CellPos>{{0, 0}}));
}

TEST_F(StatTableModelTest, ATableThatNoLongerNamesTheSampleStopsListeningToIt)
{
    ModelGridTable table(nullptr, &workspace);
    table.CreateEmptySize(1, 1);
    Put(table, 0, 0, kQYMLKeywordPiece, s1, s1->root, "$FIL");
    ASSERT_TRUE(table.HasBroadcaster(s1->sample));
    table.DeleteRow(0);
    SampleChangeMessage keyword{s1->root, SString("$FIL")};
    // The listening is checked after a message rather than right after the deletion: on hearing
    // from a sample that no cell names any longer, the table lets go of it.
    table.ListenToMessage(kSampleChangedMessage, &keyword);
    EXPECT_FALSE(table.HasBroadcaster(s1->sample));
}

// ---- the grid's shape ---------------------------------------------------------------------

// Cell texts "r,c" of a 3 x 3 grid; every cell shows its own text.
void FillModelLetters(ModelGridTable& table)
{
    table.CreateEmptySize(3, 3);
    for (SInt32 r = 0; r < 3; ++r)
        for (SInt32 c = 0; c < 3; ++c) {
            SampleIDT none;
            const std::string text = std::to_string(r) + "," + std::to_string(c);
            table.AssignTo(r, c, kQYMLTextPiece, none, SString(), SString(text.c_str()), false);
        }
}

// Each row as "cell|cell|...", from the cells' QYML or from the cache table.
std::vector<std::string> ModelRows(ModelGridTable& table, bool fromCache)
{
    std::vector<std::string> rows;
    SInt32 nRows = 0, nColumns = 0;
    // The grid's size is used in both modes, so a cell missing from the cache appears as empty
    // text: a new row of three cells reads "||".
    table.GetTableSize(nRows, nColumns);
    for (SInt32 r = 0; r < nRows; ++r) {
        std::string row;
        for (SInt32 c = 0; c < nColumns; ++c) {
            SString text;
            table.GetCellQYML(r, c, text);
            row += (c > 0 ? "|" : "") + (fromCache ? table.Shown(r, c) : ItemTestText(text));
        }
        rows.push_back(row);
    }
    return rows;
}

std::vector<std::string> ModelRowsOfCells(ModelGridTable& table) { return ModelRows(table, false); }
std::vector<std::string> ModelRowsOfCache(ModelGridTable& table) { return ModelRows(table, true); }

TEST_F(StatTableModelTest, RowsAndColumnsMoveTogetherWithTheCacheTable)
{
    using Rows = std::vector<std::string>;
    struct Case {
        const char* what;
        std::function<void(ModelGridTable&)> change;
        Rows expected;
    };
    // The target of a move is the index after it: row 0 moved to 2 ends up last, and the rows
    // between go up by one. Inserting at 3, the number of rows, appends.
    const Case cases[] = {
        {"insert row", [](ModelGridTable& t) { t.InsertEmptyRowAt(1); },
         {"0,0|0,1|0,2", "||", "1,0|1,1|1,2", "2,0|2,1|2,2"}},
        {"append row", [](ModelGridTable& t) { t.InsertEmptyRowAt(3); },
         {"0,0|0,1|0,2", "1,0|1,1|1,2", "2,0|2,1|2,2", "||"}},
        {"insert column", [](ModelGridTable& t) { t.InsertEmptyColumnAt(0); },
         {"|0,0|0,1|0,2", "|1,0|1,1|1,2", "|2,0|2,1|2,2"}},
        {"delete row", [](ModelGridTable& t) { t.DeleteRow(1); }, {"0,0|0,1|0,2", "2,0|2,1|2,2"}},
        {"delete column", [](ModelGridTable& t) { t.DeleteColumn(2); }, {"0,0|0,1", "1,0|1,1", "2,0|2,1"}},
        {"first row last", [](ModelGridTable& t) { t.MoveRow(0, 2); },
         {"1,0|1,1|1,2", "2,0|2,1|2,2", "0,0|0,1|0,2"}},
        {"last row first", [](ModelGridTable& t) { t.MoveRow(2, 0); },
         {"2,0|2,1|2,2", "0,0|0,1|0,2", "1,0|1,1|1,2"}},
        {"column moved", [](ModelGridTable& t) { t.MoveColumn(0, 2); },
         {"0,1|0,2|0,0", "1,1|1,2|1,0", "2,1|2,2|2,0"}},
    };
    for (const Case& c : cases) {
        // A fresh table for each case, so no change builds on another and the one refresh counted
        // is its own.
        ModelGridTable table(nullptr, &workspace);
        FillModelLetters(table);
        const SInt32 before = table.refreshes;
        c.change(table);
        EXPECT_EQ(ModelRowsOfCells(table), c.expected) << c.what;
        EXPECT_EQ(ModelRowsOfCache(table), c.expected) << c.what;
        EXPECT_EQ(table.refreshes, before + 1) << c.what;
    }
}

TEST_F(StatTableModelTest, ANewSizeReplacesEveryCellAndEmptiesTheCacheTable)
{
    ModelGridTable table(nullptr, &workspace);
    FillModelLetters(table);
    table.CreateEmptySize(2, 1);
    // The grid has two rows, yet the cache has none: it is filled again as cells are shown.
    EXPECT_EQ(table.cache.GetNRows(), 0);
    EXPECT_EQ(ModelRowsOfCells(table), (std::vector<std::string>{"", ""}));
    SampleIDT id;
    table.GetCellSampleID(1, 0, id);
    EXPECT_TRUE(id.IsEmpty());
    EXPECT_EQ(table.GetCellQYMLType(0, 2), kQYMLTextPiece);
}

TEST_F(StatTableModelTest, WritingOutsideTheGridIsAFailedCheck)
{
    ModelGridTable table(nullptr, &workspace);
    table.CreateEmptySize(2, 2);
    SampleIDT none;
    ExpectModelCheckFails([&] { table.AssignTo(2, 0, kQYMLTextPiece, none, SString(), SString("x"), false); },
                          "iRow < fRows and iCol < fCols");
    // Index 2 would append to the two rows and is allowed; 3 is refused, as 3 < 2 + 1 does not
    // hold.
    ExpectModelCheckFails([&] { table.InsertEmptyRowAt(3); }, "idx < fRows + 1");
    ExpectModelCheckFails([&] { table.InsertEmptyColumnAt(3); }, "idx < fCols + 1");
    // No cell kind has this value, and the condition reported for it is a plain false.
    ExpectModelCheckFails([&] { table.AssignTo(0, 0, QYMLPieceType(7), none, SString(), SString(), false); },
                          "false");
    TheFailedCheckDouble().Reset();
}

TEST_F(StatTableModelTest, ACopyHasItsOwnCellsAndTheSameWorkspace)
{
    ModelGridTable table(nullptr, &workspace);
    FillModelLetters(table);
    ModelGridTable copy(nullptr, table);
    // Changed after copying, so shared cells would show. The copy's cells are compared, not its
    // cache, which starts empty.
    table.DeleteRow(0);
    EXPECT_EQ(copy.GetWorkspace(), &workspace);
    EXPECT_EQ(ModelRowsOfCells(copy), (std::vector<std::string>{"0,0|0,1|0,2", "1,0|1,1|1,2", "2,0|2,1|2,2"}));
}

// ---- tables by node -----------------------------------------------------------------------

TEST_F(StatTableModelTest, ByNodeCellsApplyTheColumnToTheRowNode)
{
    ModelNodeTable table(nullptr, &workspace);
    table.AddQYMLAt(0, kQYMLPropertyPiece, SString("GateName"));
    table.AddNodeAt(0, s1->a);
    table.AddNodeAt(1, s2->c);
    // Goes in at 0 and pushes GateName to column 1; with Count at 2 the order is label, GateName,
    // Count.
    table.AddQYMLAt(0, kQYMLTextPiece, SString("label"));
    table.AddQYMLAt(2, kQYMLStatisticPiece, SString("Count"));
    EXPECT_EQ(table.Shown(0, 0), "label");
    EXPECT_EQ(table.Shown(0, 1), "A");
    EXPECT_EQ(table.Shown(1, 1), "C");
    manager.DoTasks(false);
    EXPECT_EQ(table.Shown(0, 2), "60");
    EXPECT_EQ(table.Shown(1, 2), "20");

    SampleIDT id;
    table.GetCellSampleID(1, 0, id);
    EXPECT_EQ(id.sampleID, Id(s2).sampleID);
    SString path;
    table.GetCellPath(0, 2, path);
    EXPECT_EQ(ItemTestText(path), ItemTestPath(s1->a));
    QYMLPieceType type = kQYMLTextPiece;
    SString text;
    table.GetContents(2, type, text);
    EXPECT_EQ(type, kQYMLStatisticPiece);
    EXPECT_EQ(ItemTestText(text), "Count");

    // C's row moves to the top and Count to the front. The columns are now Count, label, GateName,
    // so row 0 reads 20, label, C.
    table.MoveRow(1, 0);
    table.MoveColumn(2, 0);
    EXPECT_EQ(table.NodeAt(0), s2->c);
    EXPECT_EQ(table.Shown(0, 0), "20");
    EXPECT_EQ(table.Shown(0, 2), "C");
    table.DeleteColumns();
    table.DeleteRows();
    EXPECT_EQ(table.CountRows(), 0);
    EXPECT_EQ(table.CountColumns(), 0);
    EXPECT_EQ(table.cache.GetNRows(), 0);
    // A table listens to the nodes of its rows, so taking the rows out has to end that.
    EXPECT_FALSE(table.HasBroadcaster(s1->a));
}

TEST_F(StatTableModelTest, ARowWhoseNodeDiesGoesEmptyAlsoInACopy)
{
    auto table = std::make_unique<ModelNodeTable>(nullptr, &workspace);
    table->AddQYMLAt(0, kQYMLPropertyPiece, SString("GateName"));
    table->AddQYMLAt(1, kQYMLTextPiece, SString("words"));
    table->AddNodeAt(0, s1->a);
    table->AddNodeAt(1, s1->c);
    ModelNodeTable copy(nullptr, *table);
    // The copy's cache stays empty until its rows are computed.
    copy.ComputeStatValuesForRow(0);
    copy.ComputeStatValuesForRow(1);
    ASSERT_EQ(copy.Shown(1, 0), "C");
    ASSERT_EQ(table->Shown(1, 0), "C");

    // The row stays and loses its node, so the number of rows does not change. Both its cells go
    // blank, even the one in the text column, whose words do not depend on a node.
    s1->c->Delete();
    s1->c = nullptr;
    manager.DoTasks(false);
    for (ModelNodeTable* t : {table.get(), &copy}) {
        EXPECT_EQ(t->CountRows(), 2);
        EXPECT_EQ(t->NodeAt(1), nullptr);
        EXPECT_EQ(t->Shown(1, 0), "");
        EXPECT_EQ(t->Shown(1, 1), "");
        EXPECT_EQ(t->Shown(0, 0), "A");
        // Filled beforehand, so that empty results prove the calls clear them.
        SString text("x"), path("x");
        EXPECT_FALSE(t->GetCellQYML(1, 0, text));
        EXPECT_TRUE(text.IsEmpty());
        t->GetCellPath(1, 0, path);
        EXPECT_TRUE(path.IsEmpty());
    }
    // The original goes first; the copy still hears its remaining node.
    table.reset();
    copy.scheduled.clear();
    // The cell with the node's name is rescheduled; the text column does not depend on the name.
    s1->a->BroadcastMessage(kGroupNodeRenamedMessage, s1->a);
    EXPECT_EQ(copy.scheduled, (std::vector<CellPos>{{0, 0}}));
}

TEST_F(StatTableModelTest, ByNodeTablesWithoutColumnsScheduleNothing)
{
    ModelNodeTable table(nullptr, &workspace);
    // A cell needs both a row and a column, so with no columns there is nothing to schedule, and
    // asking for the command of column 3 gives an empty text.
    table.AddNodeAt(0, s1->a);
    EXPECT_TRUE(table.scheduled.empty());
    SString text("x");
    table.GetQYMLCommand(3, text);
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_EQ(table.GetCellQYMLType(0, 0), kQYMLTextPiece);
}

}  // namespace
