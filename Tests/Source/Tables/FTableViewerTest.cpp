// The table window: filling the grid from a made table's text, the cell
// records, re-formatted numbers, the refills while statistics arrive,
// pausing and restarting, sorting, and how the window goes away.
#include "Source/UI/Tables/FTableViewer.h"

#include "Platform/Framework/LArray.h"
#include "Platform/PowerPlant/LProgressBar.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UWindowsUsher.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "Source/Analysis/QYML/QYML.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/UI/Tables/FTableEditor.h"
#include "Source/UI/Tables/FTableView.h"
#include "Source/UI/Tables/FTableViewTitles.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Keywords give keywordValue; a statistic is never known at once, and its
// task writes its value from values ("1" when not listed) or fails when
// listed in failing.
class TableFakeQYML : public QYML {
public:
    using QYML::GetCurrentText;
    // A forcedPending of 0 or more replaces the real count, so a test can play any progress
    // without running tasks; -1 gives the real one. 0 is a forced value too, which the five
    // percent test uses for its end.
    SInt32 TaskCount() override { return forcedPending >= 0 ? forcedPending : QYML::TaskCount(); }
    // The count goes up each time the current text is fetched. The tests take it as the number of
    // refills, comparing the value before and after a step.
    UInt8 GetCurrentText(Handle& handle, const char* placeholder) override
    {
        ++currentTexts;
        return QYML::GetCurrentText(handle, placeholder);
    }
    // Counted apart from currentTexts, so that a test can tell a new translation from a refill
    // that only fetches the text again.
    void ParseText(QYMLMode mode, UInt32 priority, bool* allResolved) override
    {
        ++parses;
        QYML::ParseText(mode, priority, allResolved);
    }

    std::string keywordValue = "K";
    // The key is the command without its angle brackets: <Statistic /A:Count> is looked up as
    // "Statistic /A:Count".
    std::map<std::string, std::string> values;
    std::set<std::string> failing;
    SInt32 forcedPending = -1;
    int currentTexts = 0;
    int parses = 0;

protected:
    bool ParseKeyToOutput(QYMLPieceInfo& piece, SInt32 n) override { return Write(piece, n, keywordValue); }
    bool ParsePropToOutput(QYMLPieceInfo& piece, SInt32 n) override { return Write(piece, n, "P"); }
    bool FindStatToOutput(QYMLPieceInfo&, SInt32) override { return false; }
    bool ParseStatToOutput(QYMLPieceInfo& piece, SInt32 n) override
    {
        const std::string command = Str(GetTextPiece(piece));
        // This comes before the lookup in values, so a command listed in both fails. Nothing is
        // written on failure.
        if (failing.count(command)) return false;
        auto it = values.find(command);
        return Write(piece, n, it != values.end() ? it->second : "1");
    }

private:
    // TranslateResult has to come before OutputPieceResult, because a value may hold tabs and
    // returns, the very characters that divide the table into cells and rows.
    bool Write(QYMLPieceInfo& piece, SInt32 n, const std::string& value)
    {
        SString result(value.data(), static_cast<SInt32>(value.size()));
        TranslateResult(result);
        OutputPieceResult(piece, n, result);
        return true;
    }
};

// An editor that hands out a population for every command piece whose
// characters contain one of the given names.
class TablePopulationEditor : public FTableEditor {
public:
    TablePopulationEditor() : FTableEditor(nullptr, nullptr) {}
    void FillTextPieceInfo(QYMLPieceInfo& piece, char*& text, FTableViewer*, FPopulationNode*& population) override
    {
        // Cleared first, so a piece that matches no name reports no population. The loop doesn't
        // stop at a match: if several names occur in the characters, the last one in the map's
        // order wins.
        population = nullptr;
        const std::string characters = Str(QYML::GetTextPiece(piece, text));
        for (auto& [name, node] : populations)
            if (characters.find(name) != std::string::npos) population = node;
    }
    // Keyed by the text to look for inside a command. The nodes are borrowed: the tests create
    // them and let them go.
    std::map<std::string, FPopulationNode*> populations;
};

// The handle is exactly as long as the text and has no terminating zero, so its reader must go by
// the handle's size.
Handle TableSourceHandle(const std::string& text)
{
    Handle h = NewHandle(static_cast<Size>(text.size()));
    std::memcpy(*h, text.data(), text.size());
    return h;
}

class TableViewerTest : public AnsweredDialogsTest {
protected:
    void SetUp() override
    {
        AnsweredDialogsTest::SetUp();
        // Each test gets a task manager of its own, so the queue lengths it checks count only its
        // own tasks. The former one is put back in TearDown.
        fSavedManager = gTaskManager;
        gTaskManager = new TaskManager;
    }
    void TearDown() override
    {
        // Viewers are remembered by ID because some tests delete theirs or let it close. FindByID
        // then gives null and the delete does nothing. This must come before the task manager
        // goes, as a viewer takes its waiting tasks out of the queue when it is deleted.
        for (UInt32 id : fViewerIDs)
            delete FTableViewer::FindByID(id);
        delete gTaskManager;
        gTaskManager = fSavedManager;
        AnsweredDialogsTest::TearDown();
    }

    // A comparison-platform table over text, its translator replaced by a
    // fake one.
    FTableViewer* Compare(const std::string& text, TableFakeQYML** fakeOut = nullptr,
                          const std::function<void(TableFakeQYML&)>& prepare = {})
    {
        SString name("Stats");
        auto* viewer = new FTableViewer(TableSourceHandle(text), name, nullptr);
        fViewerIDs.push_back(viewer->GetViewerID());
        auto* fake = new TableFakeQYML;
        // prepare has to run before the fake is handed over, because the viewer translates with it
        // from then on: a keywordValue or forcedPending set later would miss that first fill.
        if (prepare) prepare(*fake);
        // The fixture never deletes the fake; the pointer given out through fakeOut is only for
        // looking at it and changing its values.
        viewer->ReplaceTranslator(fake);
        if (fakeOut != nullptr) *fakeOut = fake;
        return viewer;
    }

    // The table editor's form: per defined column its value type and
    // significant figures.
    FTableViewer* Defined(const std::string& text, const std::vector<long>& types, const std::vector<long>& sigFigs,
                          FTableEditor* editor = nullptr, TableFakeQYML** fakeOut = nullptr,
                          const TSArray<FTableColumnFormatSet>* givenFormats = nullptr,
                          const TSArray<bool>* givenHidden = nullptr, const char* summary = "")
    {
        TSArray<FTableColumnFormatSet> formats;
        TSArray<bool> hidden, isStatistic;
        if (givenFormats != nullptr) formats.CopyFrom(*givenFormats);
        if (givenHidden != nullptr) hidden.CopyFrom(*givenHidden);
        TSArray<long> figures, valueTypes;
        // Index 0 stands for the table's second column, as the sample column has no definition.
        // With "Sample, A, B, C", types[1] describes B, which is column 3 of the grid. The same
        // shift holds for sigFigs, the formats and the hidden flags.
        for (size_t i = 0; i < types.size(); ++i) {
            valueTypes[SInt32(i)] = types[i];
            isStatistic[SInt32(i)] = types[i] == kTableValueStatistic;
        }
        // A loop of its own, so sigFigs need not be as long as types.
        for (size_t i = 0; i < sigFigs.size(); ++i) figures[SInt32(i)] = sigFigs[i];
        SString name("Defined"), group;
        SStringTable formulas;
        auto* viewer = new FTableViewer(TableSourceHandle(text), formats, hidden, editor, name, group, formulas,
                                        isStatistic, figures, SString(summary), valueTypes);
        fViewerIDs.push_back(viewer->GetViewerID());
        auto* fake = new TableFakeQYML;
        viewer->ReplaceTranslator(fake);
        if (fakeOut != nullptr) *fakeOut = fake;
        return viewer;
    }

    static std::string Cell(FTableViewer* viewer, UInt32 row, UInt32 col)
    {
        SString out("<none>");
        viewer->GetCellString({row, col}, out);
        return Str(out);
    }
    // GetTableRows counts data rows only, so summary rows are not in the result. They are read
    // with Cell, at the rows after the last data row.
    static std::vector<std::string> Column(FTableViewer* viewer, UInt32 col)
    {
        std::vector<std::string> cells;
        for (UInt32 r = 1; r <= viewer->GetTableRows(); ++r) cells.push_back(Cell(viewer, r, col));
        return cells;
    }
    // The text is copied by the handle's size, since it has no terminating zero to stop at. A
    // viewer without text gives an empty string.
    static std::string DisplayedText(FTableViewer* viewer)
    {
        Handle h = viewer->GetTextHandle();
        return h == nullptr ? std::string() : std::string(*h, static_cast<size_t>(GetHandleSize(h)));
    }
    // Statistics and scheduled refills wait in the queue until this is called, so a test can look
    // at the table in the state before.
    static void RunTasks() { gTaskManager->DoTasks(false); }
    static LPane* Pane(FTableViewer* viewer, PaneIDT id) { return viewer->GetWindow()->FindPaneByID(id); }

    // ASSERT_TRUE leaves only this helper when it fails; the calling test is marked as failed but
    // goes on.
    void Screenshot(FTableViewer* viewer, const char* name)
    {
        const auto path = ScreenshotDir() / name;
        ASSERT_TRUE(viewer->GetWindow()->WriteImagePNG(path.string().c_str()));
    }

    TaskManager* fSavedManager = nullptr;
    std::vector<UInt32> fViewerIDs;
};

// ---- filling ------------------------------------------------------------------------------

TEST_F(TableViewerTest, FillsTitlesRowsAndCellRecordsFromTheText)
{
    FTableViewer* v = Compare("Sample\tCount\tName\rS1\t12\tfoo\rS2\t7.5\tbar baz\r");
    EXPECT_EQ(v->GetTableRows(), 2u);
    EXPECT_EQ(v->GetTableColumns(), 3u);
    FTableView* grid = v->GetTableView();
    ASSERT_NE(grid, nullptr);
    UInt32 rows = 0, cols = 0;
    grid->GetTableSize(rows, cols);
    EXPECT_EQ(rows, 2u);
    EXPECT_EQ(cols, 3u);
    for (auto [col, label] : std::vector<std::pair<SInt32, std::string>>{{1, "Sample"}, {2, "Count"}, {3, "Name"}}) {
        SString out;
        grid->GetColumnLabel(col, out);
        EXPECT_EQ(Str(out), label);
    }
    EXPECT_EQ(Column(v, 1), (std::vector<std::string>{"S1", "S2"}));
    EXPECT_EQ(Column(v, 2), (std::vector<std::string>{"12", "7.5"}));
    EXPECT_EQ(Column(v, 3), (std::vector<std::string>{"foo", "bar baz"}));

    // Records point into the displayed text, where numbers carry the pad.
    const std::string text = DisplayedText(v);
    // The pad is six spaces after each number: "12" takes 8 characters and "7.5" takes 9. Titles
    // and texts get none, and Cell returns the number without it.
    EXPECT_EQ(text, "Sample\tCount\tName\rS1\t12      \tfoo\rS2\t7.5      \tbar baz\r");
    FTableViewCellData record;
    ASSERT_TRUE(grid->GetCellRecord({2, 3}, record));
    // The offset counts from the start of the whole text, titles included: 18 characters of
    // titles, 16 of the first row, then 3 for "S2" and its tab and 10 for the padded number and
    // its tab put "bar baz" at 47, with a length of 7.
    EXPECT_EQ(text.substr(size_t(record.textOffset), size_t(record.textLength)), "bar baz");
    EXPECT_EQ(record.numeric, 1);
    EXPECT_EQ(record.value, 0.0f);
    ASSERT_TRUE(grid->GetCellRecord({1, 2}, record));
    // The record's length includes the pad, unlike the string that Cell returns.
    EXPECT_EQ(text.substr(size_t(record.textOffset), size_t(record.textLength)), "12      ");
    EXPECT_EQ(grid->GetNDataRows(), 2);
}

TEST_F(TableViewerTest, ATitleLineAloneGivesNoRows)
{
    FTableViewer* v = Compare("Sample\tCount\r");
    EXPECT_EQ(v->GetTableRows(), 0u);
    UInt32 rows = 0, cols = 0;
    v->GetTableView()->GetTableSize(rows, cols);
    EXPECT_EQ(rows, 0u);
    EXPECT_EQ(cols, 2u);
    EXPECT_EQ(Cell(v, 1, 1), "<none>");
}

// Taken as they are, the tab in the value would add a cell to the first row and the return would
// add a row, moving S2 down. The value has to show as a;b\c in a single cell, with two rows as
// before.
TEST_F(TableViewerTest, SeparatorsInValuesNeverShiftCells)
{
    TableFakeQYML* fake = nullptr;
    FTableViewer* v = Compare("Sample\tComment\rS1\t<Keyword $COM>\rS2\tplain\r", &fake,
                              [](TableFakeQYML& f) { f.keywordValue = "a\tb\rc"; });
    EXPECT_EQ(v->GetTableRows(), 2u);
    EXPECT_EQ(Column(v, 2), (std::vector<std::string>{"a;b\\c", "plain"}));
    EXPECT_EQ(Column(v, 1), (std::vector<std::string>{"S1", "S2"}));
}

TEST_F(TableViewerTest, DamagedLinesStayWithinTheGrid)
{
    // A short line, a long line and a last line without its return.
    FTableViewer* v = Compare("A\tB\tC\rx\ry\t1\t2\t3\t4\rz\t5");
    // Three lines follow the titles, but the last has no return and doesn't count as a row.
    EXPECT_EQ(v->GetTableRows(), 2u);
    EXPECT_EQ(Cell(v, 1, 1), "x");
    EXPECT_EQ(Cell(v, 1, 2), "");
    EXPECT_EQ(Cell(v, 2, 1), "y");
    // The long line has five values for three columns; the last two, 3 and 4, have no place in the
    // grid.
    EXPECT_EQ(Cell(v, 2, 3), "2");
}

// ---- numbers of Statistic and Formula columns ----------------------------------------------

TEST_F(TableViewerTest, StatisticAndFormulaNumbersTakeTheColumnsFigures)
{
    // Only the Statistic and Formula types are formatted. sigFigs counts from the first digit that
    // isn't zero, so three figures of 0.0123456 give 0.0123. Keyword and Attribute columns keep
    // their text even with figures set.
    struct Case {
        long type;
        long sigFigs;
        const char* text;
        const char* shown;
    };
    const Case cases[] = {
        {kTableValueStatistic, 4, "12.345678901", "12.35"},
        {kTableValueFormula, 3, "0.0123456", "0.0123"},
        {kTableValueStatistic, 4, "abc", "abc"},      // no number: as it is
        {kTableValueKeyword, 4, "12.345678901", "12.345678901"},
        {kTableValueAttribute, 2, "3.14159", "3.14159"},
        // A blank cell stays blank: it is no 0.
        {kTableValueStatistic, 4, "", ""},
        {kTableValueFormula, 4, "   ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case makes a table of its own; they all stay until TearDown.
        FTableViewer* v = Defined(std::string("Sample\tValue\rS1\t") + c.text + "\r", {c.type}, {c.sigFigs});
        EXPECT_EQ(Cell(v, 1, 2), c.shown);
    }
}

TEST_F(TableViewerTest, AFormattedNumberLongerThanItsCellLeavesTheCell)
{
    // 8 figures of .33 need more room than ".33" and its pad.
    FTableViewer* v = Defined("Sample\tValue\rS1\t.33\r", {kTableValueStatistic}, {8});
    SString formatted;
    formatted.Assign(0.33f, SInt32(8));
    // Makes sure that the case is really met: ".33" with its pad has room for 9 characters, while
    // 0.33f at 8 figures comes to 0.33000001, which is 10. If the number fitted, the next check
    // would no longer be about the lack of room.
    ASSERT_GT(formatted.Length(), 9);
    EXPECT_EQ(Cell(v, 1, 2), ".33");
}

// ---- refills while statistics arrive ----------------------------------------------------------

TEST_F(TableViewerTest, FinishedStatisticsRefillOncePerFivePercent)
{
    TableFakeQYML* fake = nullptr;
    // The text holds no statistic at all; the 150 pending ones exist only through forcedPending,
    // which is why it has to be set before the first fill.
    FTableViewer* v = Compare("Sample\tCount\rS1\t1\r", &fake, [](TableFakeQYML& f) { f.forcedPending = 150; });
    EXPECT_EQ(v->GetMaxPending(), 150);
    EXPECT_EQ(v->GetLastRefillCount(), kTableRefillCountStart);
    // The divisions drop their remainders. 149 and 148 both give step 0, 143 and 142 give 1, 136
    // and 130 give 2, 128 gives 3 and 1 gives 20. So the second of each pair doesn't refill, while
    // the jump from 3 to 20 costs one refill. 149 refills although it is at step 0, because the
    // last count is still kTableRefillCountStart.
    struct Step {
        SInt32 pending;
        bool refills;
    };
    // step(x) = (100 - x * 100 / 150) / 5
    const Step steps[] = {{149, true}, {148, false}, {143, true}, {142, false}, {136, true}, {130, false}, {128, true}, {1, true}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.pending);
        fake->forcedPending = s.pending;
        // Read anew in each round, so that only the refill caused by this one message is counted.
        const int before = fake->currentTexts;
        v->ListenToMessage(msg_QYMLTaskDone, nullptr);
        EXPECT_EQ(fake->currentTexts - before, s.refills ? 1 : 0);
        if (s.refills) {
            EXPECT_EQ(v->GetLastRefillCount(), s.pending);
        }
    }
    // With nothing pending the step is 20, the same as with 1 pending. The last refill therefore
    // can't depend on a new step: msg_QYMLAllDone has to bring it by itself, or the final values
    // would not show.
    fake->forcedPending = 0;
    const int before = fake->currentTexts;
    v->ListenToMessage(msg_QYMLAllDone, nullptr);
    EXPECT_EQ(fake->currentTexts - before, 1);
    EXPECT_FALSE(v->MonitorShown());
    // Back to 0, so that a later run measures its progress against its own count.
    EXPECT_EQ(v->GetMaxPending(), 0);
}

// The short form starts at 10000, and what is left over after the thousands is dropped, so 10500
// still shows as 10K.
TEST_F(TableViewerTest, PendingCountsAboveNineThousandShowInThousands)
{
    const std::pair<SInt32, const char*> cases[] = {
        {0, "0"}, {9999, "9999"}, {10000, "10K"}, {10500, "10K"}, {12345, "12K"}};
    for (auto [pending, shown] : cases) EXPECT_EQ(Str(FTableViewer::PendingCountText(pending)), shown);
}

TEST_F(TableViewerTest, PendingStatisticsShowThePlaceholderUntilTheirTasksRun)
{
    TableFakeQYML* fake = nullptr;
    FTableViewer* v = Compare("Sample\tCount\tMean\rS1\t<Statistic /A:Count>\t<Statistic /A:Mean FL1>\r", &fake,
                              [](TableFakeQYML& f) {
                                  f.values["Statistic /A:Count"] = "1234";
                                  f.values["Statistic /A:Mean FL1"] = "56.5";
                              });
    // forcedPending is left at -1 here, so this is the real count: one task for each of the two
    // statistics, neither of them run yet.
    ASSERT_EQ(fake->TaskCount(), 2);
    EXPECT_EQ(Cell(v, 1, 2), "\xC9");
    EXPECT_TRUE(v->MonitorShown());
    EXPECT_TRUE(Pane(v, 'PBar')->IsVisible());
    // GetDescriptor writes a Pascal string: the length in the first byte, the characters after it.
    // 256 bytes hold the longest one possible, 255 characters and the length.
    char count[256];
    Pane(v, 'Itm#')->GetDescriptor(reinterpret_cast<StringPtr>(count));
    // The length byte goes through UInt8 first, because a signed char would turn a length above
    // 127 into a negative number.
    EXPECT_EQ(std::string(count + 1, size_t(UInt8(count[0]))), "2");
    Screenshot(v, "table-computing.png");

    RunTasks();
    EXPECT_EQ(fake->TaskCount(), 0);
    EXPECT_EQ(Column(v, 2), (std::vector<std::string>{"1234"}));
    EXPECT_EQ(Column(v, 3), (std::vector<std::string>{"56.5"}));
    EXPECT_FALSE(v->MonitorShown());
    EXPECT_FALSE(Pane(v, 'PBar')->IsVisible());
}

TEST_F(TableViewerTest, AFailedStatisticPausesUntilStart)
{
    TableFakeQYML* fake = nullptr;
    FTableViewer* v = Compare("Sample\tCount\tMean\rS1\t<Statistic /A:Count>\t<Statistic /A:Mean FL1>\r", &fake,
                              [](TableFakeQYML& f) {
                                  f.failing.insert("Statistic /A:Count");
                                  f.failing.insert("Statistic /A:Mean FL1");
                              });
    RunTasks();
    EXPECT_TRUE(v->TasksPaused());
    EXPECT_FALSE(v->MonitorShown());
    EXPECT_TRUE(Pane(v, 'Strt')->IsVisible());
    // A failed statistic writes nothing, so its cell keeps the placeholder.
    EXPECT_EQ(Cell(v, 1, 2), "\xC9");

    // Start submits the statistic again.
    fake->failing.clear();
    const int parses = fake->parses;
    v->ListenToMessage('Strt', nullptr);
    EXPECT_EQ(fake->parses - parses, 1);
    EXPECT_FALSE(v->TasksPaused());
    EXPECT_FALSE(Pane(v, 'Strt')->IsVisible());
    RunTasks();
    // The command isn't listed in values, so the fake answers with its "1".
    EXPECT_EQ(Cell(v, 1, 2), "1");
}

TEST_F(TableViewerTest, CancellingPausesOnlyWhileStatisticsArePending)
{
    TableFakeQYML* fake = nullptr;
    // Forced to 3 and never run, so the statistics are still pending when the cancel message
    // arrives.
    FTableViewer* v = Compare("Sample\tCount\rS1\t1\r", &fake, [](TableFakeQYML& f) { f.forcedPending = 3; });
    v->ListenToMessage(msg_TaskCancelled, nullptr);
    EXPECT_TRUE(Pane(v, 'Strt')->IsVisible());
    EXPECT_FALSE(v->MonitorShown());
    // While paused the monitor stays hidden as statistics come in.
    fake->forcedPending = 2;
    v->ListenToMessage(msg_QYMLTaskDone, nullptr);
    EXPECT_FALSE(v->MonitorShown());

    // This table has no forced count and no statistics, so there is nothing to pause and Start
    // must stay hidden.
    FTableViewer* done = Compare("Sample\tCount\rS1\t1\r");
    done->ListenToMessage(msg_TaskCancelled, nullptr);
    EXPECT_FALSE(Pane(done, 'Strt')->IsVisible());
}

// ---- sorting ---------------------------------------------------------------------------------

TEST_F(TableViewerTest, SortsNumbersAndTextsKeepingTheTitles)
{
    // The values are chosen so that an order by characters would differ: as text, "12" comes
    // before "7" and "tube 10" before "tube 9".
    FTableViewer* v = Compare("Sample\tCount\tName\rS1\t7\ttube 10\rS2\t12\ttube 9\rS3\t-3\tTube 2\r");
    struct Case {
        SInt32 column;
        bool descending;
        std::vector<std::string> samples;
        std::vector<SInt32> positions;
    };
    const Case cases[] = {
        {2, false, {"S3", "S1", "S2"}, {2, 0, 1}},
        {2, true, {"S2", "S1", "S3"}, {1, 0, 2}},
        {3, false, {"S3", "S2", "S1"}, {2, 1, 0}},   // numeric parts as numbers
        {0, false, {"S1", "S2", "S3"}, {0, 1, 2}},   // back to the source order
    };
    // All cases sort the same viewer, so each one starts from the order the one before has left.
    // The positions must still refer to the source: {2, 0, 1} means that the first row shown is
    // the third of the source.
    for (const Case& c : cases) {
        // Puts column and direction into one number for the failure message: 21 is column 2,
        // descending.
        SCOPED_TRACE(c.column * 10 + c.descending);
        v->SortClick(c.column, c.descending);
        EXPECT_EQ(Column(v, 1), c.samples);
        std::vector<SInt32> positions;
        for (SInt32 r = 1; r <= 3; ++r) positions.push_back(v->GetSourcePosition(r));
        EXPECT_EQ(positions, c.positions);
        // The 18 characters are the title line with its return, which must stay on top whatever
        // the order.
        EXPECT_EQ(DisplayedText(v).substr(0, 18), "Sample\tCount\tName\r");
    }
}

// The fake gives every keyword the value "K", so the sample cells all look alike and only CellNode
// shows which population a row belongs to. By descending count, 10, 7 and 3, the rows must carry
// b, c and a.
TEST_F(TableViewerTest, SortingCarriesEachRowsPopulation)
{
    TablePopulationEditor editor;
    FPopulationNode a(SString("A")), b(SString("B")), c(SString("C"));
    editor.populations = {{"pa", &a}, {"pb", &b}, {"pc", &c}};
    FTableViewer* v = Defined("Sample\tCount\r<Keyword pa>\t3\r<Keyword pb>\t10\r<Keyword pc>\t7\r",
                              {kTableValueStatistic}, {0}, &editor);
    ASSERT_EQ(v->CellNode(1, 1), &a);
    v->SortClick(2, true);
    EXPECT_EQ(Column(v, 2), (std::vector<std::string>{"10", "7", "3"}));
    EXPECT_EQ(v->CellNode(1, 1), &b);
    EXPECT_EQ(v->CellNode(2, 1), &c);
    EXPECT_EQ(v->CellNode(3, 1), &a);
    // Only the cell whose command named the population has a node; the plain number beside it has
    // none.
    EXPECT_EQ(v->CellNode(1, 2), nullptr);
    // The editor and the nodes are local to this test, so the viewer has to go before they do;
    // TearDown would come too late. It finds no viewer under this ID later and skips it.
    delete FTableViewer::FindByID(v->GetViewerID());
}

TEST_F(TableViewerTest, ACellForgetsAPopulationThatGoes)
{
    TablePopulationEditor editor;
    // Made with new, so that it can be deleted while the table still shows it.
    auto* a = new FPopulationNode(SString("A"));
    editor.populations = {{"pa", a}};
    FTableViewer* v = Defined("Sample\tCount\r<Keyword pa>\t3\r", {kTableValueStatistic}, {0}, &editor);
    ASSERT_EQ(v->CellNode(1, 1), a);
    delete a;
    // The cell lets go of the node at once, without waiting for a task, so nobody can get a
    // dangling pointer in between. The refill that follows is only queued.
    EXPECT_EQ(v->CellNode(1, 1), nullptr);
    ASSERT_EQ(gTaskManager->QueuedTasks().size(), 1u);
    EXPECT_EQ(gTaskManager->QueuedTasks().front()->input.code, kTableBuildTask);
    RunTasks();
    delete FTableViewer::FindByID(v->GetViewerID());
}

TEST_F(TableViewerTest, HiddenColumnsStayAtWidthZero)
{
    TSArray<bool> hidden;
    // Index 1 is column B, the third of the grid, as the sample column isn't counted.
    hidden[1] = true;
    FTableViewer* v = Defined("Sample\tA\tB\tC\rS1\t1\t2\t3\r", {1, 1, 1}, {0, 0, 0}, nullptr, nullptr, nullptr, &hidden);
    FTableView* grid = v->GetTableView();
    // The sample column is wider than the others, and the hidden one keeps its place in the
    // numbering with a width of 0, so the columns after it are not renumbered.
    EXPECT_EQ((std::vector<int>{grid->GetColWidth(1), grid->GetColWidth(2), grid->GetColWidth(3), grid->GetColWidth(4)}),
              (std::vector<int>{180, 50, 0, 50}));
    auto* titles = dynamic_cast<FTableViewTitles*>(Pane(v, 'TITL'));
    ASSERT_NE(titles, nullptr);
    EXPECT_TRUE(titles->fActive);
    titles->ResizeColumn(-1);
    // Resizing must not bring a hidden column back.
    EXPECT_EQ(grid->GetColWidth(3), 0);
    EXPECT_GT(grid->GetColWidth(2), 0);
}

TEST_F(TableViewerTest, ACompleteTableWithFormatsSorted)
{
    TSArray<FTableColumnFormatSet> formats;
    FTableColumnFormatSet count;
    // These formats go to the Count column: bold applies to values whose T score is above 0.5, so
    // it depends on the whole column and not on the number alone.
    count.spec[0].comparator = kTableFormatGreater;
    count.spec[0].useTScore = 1;
    count.spec[0].firstValue = 0.5f;
    count.spec[0].style = bold;
    count.spec[0].textColor = {0, 0, 50000};
    count.spec[0].cellColor = {60000, 60000, 45000};
    formats[0] = count;
    FTableColumnFormatSet mean;
    mean.spec[0].comparator = kTableFormatLess;
    mean.spec[0].firstValue = 100;
    mean.spec[0].style = italic;
    mean.spec[0].textColor = {50000, 0, 0};
    mean.spec[0].cellColor = gColorOfNoFill;
    formats[1] = mean;
    TableFakeQYML* fake = nullptr;
    std::string text = "Sample\tLymphocytes/CD4,Count\tLymphocytes/CD4,Median,FL1-H\tTube\r";
    const char* rows[][4] = {{"A01", "1234", "56.789012", "Tube 1"}, {"A02", "8765", "123.45678", "Tube 2"},
                             {"A03", "<Statistic /L/CD4:Count>", "98.7", "Tube 3"}, {"A04", "300", "1017.2", "Tube 4"}};
    for (auto& r : rows) text += std::string(r[0]) + "\t" + r[1] + "\t" + r[2] + "\t" + r[3] + "\r";
    // The 4 belongs to the Median column, the third of the grid: 56.789012 becomes 56.79 and
    // 1017.2 becomes 1017, while 98.7 has fewer figures and stays.
    FTableViewer* v = Defined(text, {kTableValueStatistic, kTableValueStatistic, kTableValueKeyword}, {0, 4, 0},
                              nullptr, &fake, &formats, nullptr,
                              "<SummaryStatistics><Statistic type=\"Mean\"/><Statistic type=\"stddev\"/>"
                              "</SummaryStatistics>");
    // Setting this after the table was made is early enough, because the fake looks the value up
    // only when the task runs. The screenshot below still shows the cell as pending.
    fake->values["Statistic /L/CD4:Count"] = "6021";
    Screenshot(v, "table-pending-formats.png");
    RunTasks();
    EXPECT_EQ(Column(v, 3), (std::vector<std::string>{"56.79", "123.5", "98.7", "1017"}));
    v->ListenToMessage('Resi', nullptr);
    v->SortClick(2, true);
    EXPECT_EQ(Column(v, 1), (std::vector<std::string>{"A02", "A03", "A01", "A04"}));
    v->GetTableView()->SelectCell({4, 4});
    // Two summary rows below the data rows; the largest counts stand out.
    UInt32 gridRows = 0, gridCols = 0;
    v->GetTableView()->GetTableSize(gridRows, gridCols);
    // The grid's size includes the summary rows: four data rows and the two asked for in the
    // summary.
    EXPECT_EQ(gridRows, 6u);
    // The mean of 8765, 6021, 1234 and 300: 16320 / 4. It includes the 6021 that arrived through
    // the task.
    EXPECT_EQ(Cell(v, 5, 2), "4080");
    SInt16 style = 0;
    bool hidden = false;
    FTableViewCellData record;
    ASSERT_TRUE(v->GetTableView()->GetCellRecord({1, 2}, record));
    v->GetTableView()->GetCellFormat(record, 2, style, hidden, nullptr, nullptr);
    // Row 1 is 8765 after the sort, 4685 above the mean and so well over half a standard
    // deviation.
    EXPECT_EQ(style, bold);
    ASSERT_TRUE(v->GetTableView()->GetCellRecord({4, 2}, record));
    v->GetTableView()->GetCellFormat(record, 2, style, hidden, nullptr, nullptr);
    // Row 4 is 300, below the mean, so its T score is negative and the condition doesn't hold.
    EXPECT_EQ(style, normal);
    Screenshot(v, "table-complete-sorted.png");
}

TEST_F(TableViewerTest, BlankStatisticsTakeNoPartInSummaryRows)
{
    FTableViewer* v = Defined("Sample\tCount\rS1\t10\rS2\t\rS3\t20\r", {kTableValueStatistic}, {0}, nullptr, nullptr,
                              nullptr, nullptr,
                              "<SummaryStatistics><Statistic type=\"Mean\"/><Statistic type=\"Count\"/>"
                              "</SummaryStatistics>");
    EXPECT_EQ(Column(v, 2), (std::vector<std::string>{"10", "", "20"}));
    // 30 / 2. If the blank cell counted as 0, the mean would be 10 and the count in the next row
    // 3.
    EXPECT_EQ(Cell(v, 4, 2), "15");
    EXPECT_EQ(Cell(v, 5, 2), "2");
}

// ---- refill tasks, closing, deletion -------------------------------------------------------------

TEST_F(TableViewerTest, RefillTasksWaitOneAtATimeAndKeepARetranslation)
{
    TableFakeQYML* fake = nullptr;
    FTableViewer* v = Compare("Sample\tCount\rS1\t1\r", &fake);
    // true asks for a new translation, false only for a refill. The second call must neither queue
    // another task nor take back the first one's request, so the single task does both: one parse
    // and one fetched text.
    v->ScheduleUpdate(true);
    v->ScheduleUpdate(false);
    ASSERT_EQ(gTaskManager->QueuedTasks().size(), 1u);
    const int parses = fake->parses, texts = fake->currentTexts;
    RunTasks();
    EXPECT_EQ(fake->parses - parses, 1);
    EXPECT_EQ(fake->currentTexts - texts, 1);
}

TEST_F(TableViewerTest, ARefillTaskWhoseViewerIsGoneDoesNothing)
{
    FTableViewer* v = Compare("Sample\tCount\rS1\t1\r");
    v->ScheduleUpdate(true);
    const UInt32 id = v->GetViewerID();
    delete v;
    // v no longer points to anything, so the ID is the only way to ask. Deleting the viewer also
    // has to empty the queue, or the task would run for a viewer that is gone.
    EXPECT_EQ(FTableViewer::FindByID(id), nullptr);
    EXPECT_TRUE(gTaskManager->QueuedTasks().empty());
    RunTasks();
}

TEST_F(TableViewerTest, AnUnknownTaskIsToldAndChangesNothing)
{
    TableFakeQYML* fake = nullptr;
    FTableViewer* v = Compare("Sample\tCount\rS1\t1\r", &fake);
    TheNotificationDouble().notices.clear();
    const int texts = fake->currentTexts;
    TaskInput input;
    input.code = 'Oops';
    TaskOutput output;
    // Called directly and not through the queue, since no viewer would schedule such a code
    // itself.
    v->ExecuteTask(input, output);
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_EQ(TheNotificationDouble().notices[0].message, "Execute Task received unknown identifier");
    EXPECT_EQ(fake->currentTexts, texts);
}

TEST_F(TableViewerTest, ClosingAnUntouchedTableAsks)
{
    // A table not yet used asks once, and the answer decides: 'Canc' keeps it, 'Conf' closes it. A
    // used one closes without a question, so its answer is never given.
    struct Case {
        bool used;
        int questions;
        uint32_t answer;
        bool closes;
    };
    const Case cases[] = {{false, 1, 'Canc', false}, {false, 1, 'Conf', true}, {true, 0, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        FTableViewer* v = Compare("Sample\tCount\rS1\t1\r");
        const UInt32 id = v->GetViewerID();
        if (c.used) v->SetTableUsed();
        TheNotificationDouble().confirmations.clear();
        if (c.questions > 0) {
            // The answer has to be ready before AttemptClose, which asks at once.
            TheNotificationDouble().confirmAnswers.Push(c.answer);
            TheNotificationDouble().rememberAnswers.AllowUnused();
        }
        v->GetWindow()->AttemptClose();
        EXPECT_EQ(TheNotificationDouble().confirmations.size(), size_t(c.questions));
        // The framework never takes the window away by itself.
        ASSERT_EQ(FTableViewer::FindByID(id), v);
        EXPECT_NE(v->GetWindow(), nullptr);
        // Closing only queues the viewer's end; until the tasks run, viewer and window are both
        // still there, as checked above.
        RunTasks();
        EXPECT_EQ(FTableViewer::FindByID(id) == nullptr, c.closes);
    }
}

TEST_F(TableViewerTest, TheTableGoesWithItsEditor)
{
    auto* editor = new TablePopulationEditor;
    FTableViewer* v = Defined("Sample\tCount\rS1\t1\r", {kTableValueStatistic}, {0}, editor);
    const UInt32 id = v->GetViewerID();
    // The viewer doesn't go within this delete as far as the test is concerned: it is looked up by
    // ID only after the tasks have run.
    delete editor;
    RunTasks();
    EXPECT_EQ(FTableViewer::FindByID(id), nullptr);
}

TEST_F(TableViewerTest, TheWindowIsListedInTheWindowMenu)
{
    FTableViewer* v = Compare("Sample\tCount\rS1\t1\r");
    // A reference, not a copy, so the second search sees the list as it is after the window has
    // gone.
    const auto& listed = UWindowsUsher::Windows();
    LWindow* w = v->GetWindow();
    EXPECT_NE(std::find(listed.begin(), listed.end(), w), listed.end());
    EXPECT_EQ(w->GetTitleUTF8(), "-Stats");
    delete v;
    // w is dangling here; it is compared as an address and must not be used for anything else.
    EXPECT_EQ(std::find(listed.begin(), listed.end(), w), listed.end());
}

}  // namespace
