// Making a table from its definition: the text of QYML cells, the column
// settings, formulas in dependency order, the sample each cell takes, and
// what MakeTable does when it cannot make a table.
#include "Source/UI/Tables/FTableMaking.h"

#include "SClass/Strings/SXMLElement.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Data/MultiProcessing/MPTaskController.h"
#include "Source/Data/MultiProcessing/MPTaskFunctions.h"
#include "Source/Analysis/QYML/QYML.h"
#include "Source/UI/Tables/FTableEditor.h"
#include "Source/UI/Tables/FTableViewer.h"
#include "Source/Data/Gates/FEventNumberGate.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Platform/Framework/LArray.h"
#include "Platform/Toolbox/MacMemory.h"
#include "Tests/Source/Tables/TableColumnTestSupport.h"
#include "Tests/Source/Workspace/WorkspaceSampleBuilders.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"
#include "Source/Analysis/Groups/SampleBatchPosition.h"
#include "Source/Data/Tasks/TaskManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <memory>
#include <sstream>

namespace {

// Lines of a table text, cells split at tabs.
std::vector<std::vector<std::string>> MakingLines(const SString& text)
{
    // Rows end in '\r' and cells are parted by '\t'. A '\r' after the last row adds no extra line,
    // so a table of n rows gives n + 1 lines, the title line first.
    std::vector<std::vector<std::string>> lines;
    std::stringstream in(Str(text));
    std::string line;
    while (std::getline(in, line, '\r')) {
        std::vector<std::string> cells;
        std::stringstream cellsIn(line);
        std::string cell;
        while (std::getline(cellsIn, cell, '\t'))
            cells.push_back(cell);
        // std::getline reports no empty piece after a final delimiter, so an empty last cell would
        // be lost. "a\t\t" splits into "a" and "" in the loop and gets its third cell here; the
        // tests that compare whole rows with empty formula cells rely on it.
        if (!line.empty() && line.back() == '\t')
            cells.push_back("");
        lines.push_back(cells);
    }
    return lines;
}

std::unique_ptr<SXMLElement> MakingTable(const std::string& xml)
{
    auto table = std::make_unique<SXMLElement>();
    SString text(xml.c_str());
    table->StreamFrom(text);
    return table;
}

std::string KeyCell(FSample* sample, const char* keyword)
{
    // The expected cell is built with QYML's own constructor instead of a spelled-out command, so
    // comparisons test which sample and keyword a cell took and do not depend on how the command
    // is written. The final true asks for the batch mark, which the statistic cell expected in the
    // first test goes without.
    SString out, name(keyword);
    SampleIDT id = sample->GetSampleID();
    QYML::ConstructKeyCommand(out, name, &id, true);
    return Str(out);
}

std::string SampleIDText(FSample* sample)
{
    // The same text form serves both as a column's SampleID attribute and as the sample part of a
    // command.
    SString text;
    sample->GetSampleID().ConvertToString(text);
    return Str(text);
}

// Shared fixture: a workspace with its table editor, and helpers that add samples and groups and
// build a table from XML text. Tests add samples first, then the group, then call Make, because
// the definitions name both the samples' IDs and the group.
class TableMakingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The workspace is a member and so already exists when the doubles are installed; they
        // cover what the test does from here on.
        InstallServiceDoubles();
        editor = workspace.GetTableEditor();
        ASSERT_NE(editor, nullptr);
    }
    FSample* AddSample(const char* name, const char* tube)
    {
        FSample* s = wssample::AddBareSample(workspace, name, wssample::HeaderKeywords{{"TUBE", tube}, {"$CYT", "Cyto"}});
        // Kept in order of creation, so tests that name their samples s1, s2 and so on find s1 at
        // index 0.
        samples.push_back(s);
        return s;
    }
    FGroup* Group(const char* name, std::initializer_list<FSample*> members)
    {
        SString groupName(name);
        // The members are added in the order of the list. That order matters: it decides the rows
        // and, for every nth sample, the position each sample has in its block.
        FGroup* group = workspace.CreateNewGroup(groupName);
        for (FSample* s : members)
            group->Add(s->GetSampleID());
        return group;
    }
    ETableMakeOutcome Make(const std::string& xml, FTableMade& made)
    {
        // The parsed definition is destroyed when this returns, so everything a test checks
        // afterwards has to be held by made itself.
        auto table = MakingTable(xml);
        return BuildTableFromDefinition(*editor, table.get(), made);
    }

    // Declared before the workspace, so it is constructed first and destroyed last. The editor
    // pointer below is borrowed from the workspace and is never deleted here.
    TaskManager manager;
    FWorkspace workspace;
    FTableEditor* editor = nullptr;
    std::vector<FSample*> samples;
};

// Two conditions: the first sets each attribute, while the second leaves out the basis, the second
// value, the italic flag and the colour, so that one string tests both the reading and the
// defaults.
const char* const kMakingFormatting =
    "<Formatting><Specification BasisValue=\"tscore\" comparator=\"NotBetween\" firstValue=\"-2\" "
    "secondValue=\"2\" useBold=\"1\" useItalic=\"1\" textColor=\"Red\"/>"
    "<Specification comparator=\"Greater\" firstValue=\"5\" useBold=\"1\"/></Formatting>";

}  // namespace

// One ordinary keyword column and one control column in the same table. The first names sample a
// but takes each row's own sample, whereas the second keeps sample c in all rows.
TEST_F(TableMakingTest, TextHasATitleLineAndOneLinePerSample)
{
    FSample* a = AddSample("a<1\tx", "1");
    FSample* b = AddSample("b", "2");
    FSample* c = AddSample("c", "3");
    Group("G", {a, b, c});
    FTableMade made;
    const std::string xml =
        std::string("<Table name=\"T\" iterator=\"Sample\" iterationGroup=\"G\">") +
        "<Column name=\"A,B\" valueType=\"Keyword\" keyword=\"TUBE\" SampleID=\"" + SampleIDText(a) + "\">" +
        kMakingFormatting + "</Column>" +
        "<Column valueType=\"statistic\" subset=\"Lymph\" statistic=\"Median\" parameter=\"FL1-H\" stain=\"CD4\" "
        "signficantFigures=\"3\" hidden=\"1\" control=\"1\" SampleID=\"" + SampleIDText(c) + "\">" + kMakingFormatting + "</Column>"
        "</Table>";
    // Fatal on failure, since the checks below index into lines and formats that would not be
    // there.
    ASSERT_EQ(Make(xml, made), ETableMakeOutcome::kMade);

    const auto lines = MakingLines(made.text);
    ASSERT_EQ(lines.size(), 4u);
    // A comma inside a given name is doubled, "A,B" becoming "A,,B", while the title composed for
    // the unnamed column joins its parts with single commas. The two kinds of comma can thus be
    // told apart.
    EXPECT_EQ(lines[0], (std::vector<std::string>{"Sample", "A,,B", "Lymph,Median,FL1-H,CD4"}));
    EXPECT_EQ(lines[1][0], "a<<1x");   // "<" doubled, the tab gone
    EXPECT_EQ(lines[1][1], KeyCell(a, "TUBE"));
    EXPECT_EQ(lines[2][1], KeyCell(b, "TUBE"));
    EXPECT_EQ(lines[3][1], KeyCell(c, "TUBE"));
    // The control sample has no population "Lymph": a constructed command
    // without the batch mark, in every row.
    SString expected, path("Lymph"), statistic("Median"), parameter("FL1-H");
    SampleIDT id = c->GetSampleID();
    QYML::ConstructStatCommand(expected, path, statistic, parameter, &id, false);
    EXPECT_EQ(lines[1][2], Str(expected));
    EXPECT_EQ(lines[3][2], Str(expected));
    // Counts data rows only: four lines less the title line.
    EXPECT_EQ(made.rows, 3);
    EXPECT_EQ(Str(made.groupName), "G");
    // No summary of its own: the default Mean and StdDev rows.
    EXPECT_NE(Str(made.summary).find("<Statistic type=\"Mean\"/>\r<Statistic type=\"StdDev\"/>"), std::string::npos);

    // One entry per column of the definition, the hidden one included, and none for the label
    // column. Settings of column i therefore belong to cell i + 1 of a line.
    ASSERT_EQ(made.formats.GetCount(), 2);
    const FTableColumnFormatSpecification& first = made.formats[0].spec[0];
    EXPECT_EQ(first.comparator, kTableFormatNotBetween);
    EXPECT_TRUE(first.useTScore);
    EXPECT_FLOAT_EQ(first.firstValue, -2);
    EXPECT_FLOAT_EQ(first.secondValue, 2);
    // Bold counts 1 and italic 2, so both together give 3, and the bold-only second condition
    // gives 1.
    EXPECT_EQ(first.style, 3);
    EXPECT_EQ(first.textColor.red, 0xFFFF);
    const FTableColumnFormatSpecification& second = made.formats[0].spec[1];
    EXPECT_EQ(second.comparator, kTableFormatGreater);
    EXPECT_FALSE(second.useTScore);
    EXPECT_FLOAT_EQ(second.secondValue, 1);   // the default
    EXPECT_EQ(second.style, 1);
    // The definition gives only two conditions, so the remaining two of the four slots must be
    // marked as none instead of holding leftover values.
    EXPECT_EQ(made.formats[0].spec[2].comparator, kTableFormatNone);
    EXPECT_EQ(made.formats[0].spec[3].comparator, kTableFormatNone);

    EXPECT_FALSE(made.hidden[0]);
    EXPECT_TRUE(made.hidden[1]);
    EXPECT_FALSE(made.isStatistic[0]);
    EXPECT_TRUE(made.isStatistic[1]);
    EXPECT_EQ(made.valueTypes[1], 1);
    EXPECT_EQ(made.significantFigures[1], 3);
    EXPECT_EQ(made.significantFigures[0], 3);   // 0: the preference, 3 by default
}

TEST_F(TableMakingTest, FormulasAreOrderedAndTheirReferencesRewritten)
{
    FSample* a = AddSample("a", "1");
    Group("G", {a});
    FTableMade made;
    // C stands before B although it uses B, so definition order alone would be wrong. The last
    // formula asks for "TUBE", which is only the keyword of column A and not the name of a column,
    // and so finds nothing.
    const std::string xml =
        std::string("<Table name=\"T\" iterator=\"Sample\" iterationGroup=\"G\">") +
        "<Column name=\"A\" keyword=\"TUBE\" SampleID=\"" + SampleIDText(a) + "\">" + kMakingFormatting + "</Column>" +
        "<Column name=\"C\" valueType=\"Formula\" expression=\"&lt;Column &quot;B&quot;&gt;*2\">" + kMakingFormatting + "</Column>" +
        "<Column name=\"B\" valueType=\"Formula\" expression=\"&lt;Column &quot;A&quot;[-2]&gt;+1\" blankInputIsError=\"0\">" +
        kMakingFormatting + "</Column>" +
        "<Column valueType=\"Formula\" expression=\"&lt;Column &quot;TUBE&quot;&gt;\">" + kMakingFormatting + "</Column>" +
        "</Table>";
    ASSERT_EQ(Make(xml, made), ETableMakeOutcome::kMade);
    // The keyword column has no row here. The first cell of a formula row counts the label column
    // and references do not: B is the third column of the definition, so its row starts with 3
    // while C refers to it as Column_00002.
    ASSERT_EQ(made.formulas.GetNRows(), 3);
    std::vector<std::string> rows;
    // Each row is flattened to "column|expression|flag". The flag is N only for B, which sets
    // blankInputIsError to 0; leaving the attribute out gives Y.
    for (SInt32 r = 0; r < 3; ++r)
        rows.push_back(Str(*made.formulas.GetCell(r, 0)) + "|" + Str(*made.formulas.GetCell(r, 1)) + "|" +
                       Str(*made.formulas.GetCell(r, 2)));
    // B before C, which uses it; the reference to an unnamed column is emptied.
    EXPECT_EQ(rows, (std::vector<std::string>{"3|Column_00000_-00002+1|N", "2|Column_00002_000000*2|Y", "4||Y"}));
    // Formula cells are empty; the header has no title for the unnamed one.
    const auto lines = MakingLines(made.text);
    // All five titles are present, the empty one included. The titles keep the order of the
    // definition, since only the formula rows are reordered.
    EXPECT_EQ(lines[0], (std::vector<std::string>{"Sample", "A", "C", "B", ""}));
    EXPECT_EQ(lines[1], (std::vector<std::string>{"a", KeyCell(a, "TUBE"), "", "", ""}));
}

TEST_F(TableMakingTest, EveryNthTakesTheSamplesOfEachBlock)
{
    // Seven samples in blocks of three make the blocks s1 to s3, s4 to s6 and s7 alone, so the
    // last one is incomplete.
    for (int i = 1; i <= 7; ++i)
        AddSample(("s" + std::to_string(i)).c_str(), std::to_string(i).c_str());
    FGroup* group = Group("G", {samples[0], samples[1], samples[2], samples[3], samples[4], samples[5], samples[6]});
    // The column's sample position modulo 3, as the batch IDs are kept.
    auto column = [&](FSample* s) {
        // The batch ID is the sample's position in the group, counted from 1, modulo 3. s3 gives 0
        // and stands for the third of each block; s4 gives 1 and stands for the first, although it
        // lies in the second block itself.
        SampleIDT id = s->GetSampleID();
        ModifySampleIDForBatchIteration(*s, group, 3, id);
        SString text;
        id.ConvertToString(text);
        return "<Column keyword=\"TUBE\" SampleID=\"" + Str(text) + "\">" + kMakingFormatting + "</Column>";
    };
    FTableMade made;
    // A number as discriminator, with no iterator, selects iteration by every nth sample.
    const std::string xml = "<Table name=\"T\" discriminator=\"3\" iterationGroup=\"G\">" + column(samples[2]) +
                            column(samples[3]) + "</Table>";
    ASSERT_EQ(Make(xml, made), ETableMakeOutcome::kMade);
    const auto lines = MakingLines(made.text);
    ASSERT_EQ(lines.size(), 4u);
    // A row is labelled with the position and name of its block's first sample, whichever samples
    // its cells take: 1, 4 and 7 for blocks of three.
    EXPECT_EQ(lines[1][0], "1: s1");
    EXPECT_EQ(lines[2][0], "4: s4");
    EXPECT_EQ(lines[3][0], "7: s7");
    // The third of each block, and the first of each block.
    EXPECT_EQ(lines[1][1], KeyCell(samples[2], "TUBE"));
    EXPECT_EQ(lines[2][1], KeyCell(samples[5], "TUBE"));
    EXPECT_EQ(lines[3][1], "\xA5");   // the last block has no third sample
    // The first of each block exists even in the incomplete block, so this column has a command in
    // all three rows.
    EXPECT_EQ(lines[1][2], KeyCell(samples[0], "TUBE"));
    EXPECT_EQ(lines[2][2], KeyCell(samples[3], "TUBE"));
    EXPECT_EQ(lines[3][2], KeyCell(samples[6], "TUBE"));
}

TEST_F(TableMakingTest, ControlColumnKeepsItsSampleUntilItIsDeleted)
{
    FSample* a = AddSample("a", "1");
    FSample* b = AddSample("b", "2");
    FSample* b2 = AddSample("b2", "2");
    // Sample b is left out of the group on purpose. Its column must still show it as long as it
    // exists, and b2, which shares its TUBE value 2, is there to take its place later.
    Group("G", {a, b2});
    FTableMade made;
    const std::string xml = "<Table name=\"T\" iterator=\"TUBE\" discriminator=\"\" iterationGroup=\"G\">"
                            "<Column keyword=\"$CYT\" control=\"1\" SampleID=\"" + SampleIDText(b) + "\">" +
                            kMakingFormatting + "</Column></Table>";
    ASSERT_EQ(Make(xml, made), ETableMakeOutcome::kMade);
    auto lines = MakingLines(made.text);
    ASSERT_EQ(lines.size(), 3u);
    // Iterating by a keyword gives one row for each of its values in the group, labelled with the
    // value.
    EXPECT_EQ(lines[1][0], "1");
    EXPECT_EQ(lines[2][0], "2");
    EXPECT_EQ(lines[1][1], KeyCell(b, "$CYT"));
    EXPECT_EQ(lines[2][1], KeyCell(b, "$CYT"));

    // Deleted: the group's sample whose TUBE is the deleted one's, in every row.
    b->GetNode()->SetDeleted(true);
    // A fresh result, so that nothing of the first table can satisfy the checks on the second.
    FTableMade again;
    ASSERT_EQ(Make(xml, again), ETableMakeOutcome::kMade);
    lines = MakingLines(again.text);
    // The row for TUBE 1 gets b2 as well: the replacement follows the deleted sample's TUBE and
    // not the row's.
    EXPECT_EQ(lines[1][1], KeyCell(b2, "$CYT"));
    EXPECT_EQ(lines[2][1], KeyCell(b2, "$CYT"));
    b->GetNode()->SetDeleted(false);
}

TEST_F(TableMakingTest, WhyNoTableIsMade)
{
    FSample* a = AddSample("a", "1");
    Group("Full", {a});
    Group("Empty", {});
    // This column names no sample. The last case below shows that it can still be made into a
    // table, so the refusals before it come from the table's attributes or its missing columns.
    const std::string column = std::string("<Column keyword=\"TUBE\">") + kMakingFormatting + "</Column>";
    // The cases differ in one respect at a time: no columns in a good group, a group that does not
    // exist, a group without members, and no group named at all, which falls back to the current
    // group and has an outcome of its own.
    struct Case {
        std::string xml;
        ETableMakeOutcome outcome;
    } cases[] = {
        {"<Table name=\"T\" iterationGroup=\"Full\"/>", ETableMakeOutcome::kNoColumns},
        {"<Table name=\"T\" iterationGroup=\"Gone\">" + column + "</Table>", ETableMakeOutcome::kGroupMissing},
        {"<Table name=\"T\" iterationGroup=\"Empty\">" + column + "</Table>", ETableMakeOutcome::kGroupEmpty},
        {"<Table name=\"T\" iterator=\"Nowhere\">" + column + "</Table>", ETableMakeOutcome::kCurrentGroupEmpty},
        {"<Table name=\"T\" iterationGroup=\"Full\">" + column + "</Table>", ETableMakeOutcome::kMade},
    };
    for (const auto& c : cases) {
        FTableMade made;
        EXPECT_EQ(Make(c.xml, made), c.outcome) << c.xml;
    }
}

TEST_F(TableMakingTest, MakeTableWhileAnotherIsBuildingOnlyTellsSo)
{
    // The flag is static and outlives this fixture, so the test has to lower it again itself; left
    // up, it would make later tables in the same process wait.
    FTableEditor::sTableIsBuilding = true;
    editor->MakeTable(0);
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_NE(TheNotificationDouble().notices[0].message.find("must wait until the current table"), std::string::npos);
    FTableEditor::sTableIsBuilding = false;

    // Nothing to make: the flag is down again afterwards.
    editor->MakeTable(5);
    EXPECT_FALSE(FTableEditor::sTableIsBuilding);
    EXPECT_EQ(TheNotificationDouble().notices.size(), 1u);
}

namespace {

// Counts the pool's calls of the table worker while it lives.
std::atomic<SInt32> sTableWorkerCalls{0};
bool CountingTableWorker(void* record, MPProgress& progress, SInt32 worker)
{
    // Pool threads may run this at the same time, hence the atomic counter. The real worker is
    // still called, so the table built is not changed by the counting.
    ++sTableWorkerCalls;
    return MP_ComputeBuildTable(record, progress, worker);
}

// A pool of workers (none: no pool at all) as the program's for the scope,
// with tables of any size matched ahead of their rows (searchPerRow: none,
// each row searching the group for its samples).
class TablePoolScope {
public:
    // Registering a worker function returns the one it replaces, so a single call both installs
    // the counting worker and saves the real one for the destructor. The other globals are read
    // here before the body changes them.
    explicit TablePoolScope(SInt32 workers, bool searchPerRow = false)
        : fSaved(gMPTaskController), fSavedDoMP(kDoMultiProcessing),
          fSavedThreshold(FTableRowBuilder::sPoolRowThreshold),
          fSavedWorker(MPRegisterWorkerFunction(kMP_ComputeBuildTable, CountingTableWorker))
    {
        // With no workers fPool stays null, and the global controller is then set to null as well.
        // This is how the case without a pool is produced, even if a controller existed before.
        if (workers > 0) {
            fPool = std::make_unique<MPTaskController>(false);
            fPool->Initialize(true, workers);
        }
        gMPTaskController = fPool.get();
        FTableRowBuilder::sPoolRowThreshold = searchPerRow ? std::numeric_limits<SInt32>::max() : 1;
        // Reset for each scope, so the count has to be read while the scope that made the table is
        // still alive or before the next one starts.
        sTableWorkerCalls = 0;
    }
    ~TablePoolScope()
    {
        // The order matters for the controller: the global is pointed back to the saved one before
        // the pool is destroyed, so it never refers to a dead object. The multiprocessing setting
        // is put back last, once the pool is gone.
        MPRegisterWorkerFunction(kMP_ComputeBuildTable, fSavedWorker);
        FTableRowBuilder::sPoolRowThreshold = fSavedThreshold;
        gMPTaskController = fSaved;
        fPool.reset();
        kDoMultiProcessing = fSavedDoMP;
    }
    // A copy would restore the saved globals a second time, so copying is ruled out.
    TablePoolScope(const TablePoolScope&) = delete;
    TablePoolScope& operator=(const TablePoolScope&) = delete;

private:
    // Borrowed and only put back; the controller that this scope owns is fPool.
    MPTaskController* fSaved;
    UInt8 fSavedDoMP;
    SInt32 fSavedThreshold;
    MPWorkerFunction fSavedWorker;
    std::unique_ptr<MPTaskController> fPool;
};

}  // namespace

// Rows matched to their samples ahead, on the calling thread or on the
// pool, give the table the search of each row gives, cell for cell:
// repeated and missing iteration values, a discriminating keyword, the first
// match in the group's order, a control sample that was deleted, and every
// nth sample (searched per row).
TEST_F(TableMakingTest, TablesMatchedAheadEqualTheRowByRowSearchCellForCell)
{
    // 120 samples share 45 TUBE values, so a value comes up to three times, as t1 does in s1, s46
    // and s91. As 45 is a multiple of 3, samples with the same TUBE also have the same $CYT, and
    // no TUBE value occurs with both "Other" and "Cyto".
    for (int i = 0; i < 120; ++i) {
        const std::string name = "s" + std::to_string(i);
        const std::string tube = "t" + std::to_string(i % 45);
        const char* cyto = i % 3 == 0 ? "Other" : "Cyto";
        // These samples, s5, s22, s39 and so on, have no TUBE keyword at all, which differs from
        // having an empty one.
        if (i % 17 == 5)
            samples.push_back(wssample::AddBareSample(workspace, name.c_str(), wssample::HeaderKeywords{{"$CYT", cyto}}));
        else
            samples.push_back(wssample::AddBareSample(workspace, name.c_str(),
                                                      wssample::HeaderKeywords{{"TUBE", tube.c_str()}, {"$CYT", cyto}}));
    }
    SString groupName("G");
    FGroup* group = workspace.CreateNewGroup(groupName);
    // Added in reverse, so the group's order differs from the order of creation. For t1 the first
    // match in the group is s91 and not s1; a lookup that kept the wrong one of several matches
    // would show up.
    for (auto it = samples.rbegin(); it != samples.rend(); ++it)
        group->Add((*it)->GetSampleID());
    // s7 stays a member of the group but is marked deleted. The fourth column is a control column
    // on it and must find a replacement; s52 and s97 have the same TUBE, t7.
    samples[7]->GetNode()->SetDeleted(true);

    const std::string formatting = kMakingFormatting;
    auto column = [&](FSample* s, const char* keyword, const char* extra = "") {
        return std::string("<Column keyword=\"") + keyword + "\" " + extra + " SampleID=\"" + SampleIDText(s) + "\">" +
               formatting + "</Column>";
    };
    // The mix covers ordinary columns with either $CYT value, a control column whose sample is
    // deleted and one whose sample is still there.
    const std::string columns = column(samples[0], "TUBE") + column(samples[3], "$CYT") + column(samples[1], "TUBE") +
                                column(samples[7], "$CYT", "control=\"1\"") + column(samples[2], "TUBE", "control=\"1\"");
    // onPool says whether the counted worker is expected to run. It is false for every 3rd sample,
    // which is searched row by row whatever the threshold is.
    struct Case {
        const char* what;
        const char* attributes;
        bool onPool;
    } cases[] = {
        {"by TUBE", "iterator=\"TUBE\" discriminator=\"\"", true},
        {"by TUBE and $CYT", "iterator=\"TUBE\" discriminator=\"$CYT\"", true},
        {"by sample", "iterator=\"Sample\" discriminator=\"\"", true},
        {"every 3rd", "discriminator=\"3\"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string xml =
            std::string("<Table name=\"T\" ") + c.attributes + " iterationGroup=\"G\">" + columns + "</Table>";
        FTableMade perRow, serial, pooled;
        {
            // This is the reference result: the threshold is out of reach, so each row searches
            // the group by itself and the worker must not be called.
            TablePoolScope none(0, true);
            ASSERT_EQ(Make(xml, perRow), ETableMakeOutcome::kMade);
            EXPECT_EQ(sTableWorkerCalls.load(), 0);
        }
        {
            // Without a pool the rows are matched the same way, here.
            TablePoolScope none(0);
            ASSERT_EQ(Make(xml, serial), ETableMakeOutcome::kMade);
            // The worker is expected here too, though there is no pool: matching ahead then runs
            // on the calling thread. Only the count tells this path from the row-by-row search, as
            // the tables are meant to be equal.
            EXPECT_EQ(sTableWorkerCalls.load() > 0, c.onPool);
        }
        {
            TablePoolScope pool(4);
            ASSERT_EQ(Make(xml, pooled), ETableMakeOutcome::kMade);
            EXPECT_EQ(sTableWorkerCalls.load() > 0, c.onPool);
        }
        const auto want = MakingLines(perRow.text);
        // Guards against a comparison of nearly empty tables, which would agree without proving
        // anything.
        ASSERT_GT(want.size(), 10u);
        // Both results are compared with the row-by-row table and not with each other, so a
        // mistake common to the two is still found. The comparison stops at the first row that
        // differs.
        for (const FTableMade* made : {&serial, &pooled}) {
            const auto got = MakingLines(made->text);
            ASSERT_EQ(got.size(), want.size());
            for (size_t r = 0; r < want.size(); ++r)
                ASSERT_EQ(got[r], want[r]) << "row " << r;
            EXPECT_EQ(made->rows, perRow.rows);
        }
    }
    samples[7]->GetNode()->SetDeleted(false);
}

// A record the worker cannot use is refused with a code, not a crash.
TEST_F(TableMakingTest, TheTableWorkerRefusesAnUnusableRecord)
{
    // Left as constructed, with no table or samples filled in. It goes through the dispatcher by
    // its function number, as a real task would, and the refusal has to show both in the return
    // value and in the record's result.
    MP_BuildTable record;
    MPProgress progress;
    EXPECT_FALSE(MPDoFunctionCall(kMP_ComputeBuildTable, &record, progress, -1));
    EXPECT_EQ(record.result, 1);
}

TEST_F(TableMakingTest, CommandPiecesFindTheirSampleAndPopulation)
{
    FSample* a = AddSample("a", "1");
    FSample* b = AddSample("b", "2");
    // The gate manager has to exist before the populations are made, as each node takes its gate
    // bit from an event gate created there.
    a->MakeGateMgr();
    FSampleNode* root = a->GetNode();
    // Creating a node and adding it to the tree are separate steps. A is attached to the root
    // before B is attached to A, which gives the path A/B that the first command uses.
    FPopulationNode* outer = root->CreatePopulationNode(SString("A"), root, a->GetGateMgr()->MakeEventGate()->GetGateBit());
    root->AddPopulationNode(outer, root);
    FPopulationNode* inner = root->CreatePopulationNode(SString("B"), outer, a->GetGateMgr()->MakeEventGate()->GetGateBit());
    root->AddPopulationNode(inner, outer);

    // Four commands between stretches of plain text: a population that exists, a keyword of
    // another sample, a path that leads nowhere and a keyword that names no sample.
    const std::string text = "x <Statistic " + SampleIDText(a) + "/A/B:Count> " + KeyCell(b, "TUBE") +
                             " <Statistic " + SampleIDText(a) + "/Nowhere:Count> <Keyword $CYT>";
    QYML translator;
    char* broken = nullptr;
    LArray* pieces = nullptr;
    ASSERT_GT(translator.BreakText(text.c_str(), SInt32(text.size()), broken, pieces), 0);
    struct Expected {
        FSample* sample;
        FPopulationNode* population;
    };
    std::vector<Expected> found;
    // LArray counts its items from 1, so the loop includes GetCount() itself.
    for (SInt32 i = 1; i <= SInt32(pieces->GetCount()); ++i) {
        QYMLPieceInfo piece;
        pieces->FetchItemAt(i, &piece);
        // Plain text between commands also comes as pieces. Skipping it leaves exactly the four
        // commands, in the order of the text.
        if (piece.type == kQYMLTextPiece)
            continue;
        // A marker that is not null and must never be dereferenced. Where null is expected below,
        // the check passes only if FillTextPieceInfo really cleared the pointer.
        FPopulationNode* population = reinterpret_cast<FPopulationNode*>(1);
        editor->FillTextPieceInfo(piece, broken, nullptr, population);
        found.push_back({piece.sample, population});
    }
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(found[0].sample, a);
    EXPECT_EQ(found[0].population, inner);
    EXPECT_EQ(found[1].sample, b);
    EXPECT_NE(found[1].population, nullptr);   // the sample's own node
    // A wrong path loses only the population; the sample is still identified.
    EXPECT_EQ(found[2].sample, a);
    EXPECT_EQ(found[2].population, nullptr);   // no such population
    EXPECT_EQ(found[3].sample, nullptr);
    EXPECT_EQ(found[3].population, nullptr);
}

TEST_F(TableMakingTest, BatchIDsAreThePositionsInTheGroupModuloN)
{
    for (int i = 1; i <= 5; ++i)
        AddSample(("s" + std::to_string(i)).c_str(), std::to_string(i).c_str());
    Group("G", {samples[0], samples[1], samples[2], samples[3], samples[4]});
    const std::string formatting = kMakingFormatting;
    auto column = [&](FSample* s) {
        return "<Column keyword=\"TUBE\" SampleID=\"" + SampleIDText(s) + "\">" + formatting + "</Column>";
    };
    // Positions count from 1, so samples 2, 3 and 5 modulo 3 give 2, 0 and 2, and modulo 1 they
    // all give 0. With an iterator keyword the 3 does not mean every third sample, and the batch
    // IDs stay 0.
    struct Case {
        const char* attributes;
        std::vector<UInt32> batches;   // of columns from samples 2, 3 and 5
    } cases[] = {
        {"discriminator=\"3\" iterationGroup=\"G\"", {2, 0, 2}},
        {"discriminator=\"1\" iterationGroup=\"G\"", {0, 0, 0}},
        {"iterator=\"TUBE\" discriminator=\"3\" iterationGroup=\"G\"", {0, 0, 0}},
    };
    for (const auto& c : cases) {
        auto table = MakingTable(std::string("<Table name=\"B\" ") + c.attributes + ">" + column(samples[1]) +
                                 column(samples[2]) + column(samples[4]) + "</Table>");
        const SInt32 row = editor->MakeRecordFromXML(table.get());
        ASSERT_GE(row, 0);
        // This changes the record stored in the editor and not the XML it was made from, so the
        // result has to be read back from the record.
        editor->RecordBatchIDs(row);
        std::unique_ptr<SXMLElement> stored(editor->GetRecordAsXML(row, true, false));
        // These pointers refer to elements inside stored, which must therefore stay alive as long
        // as they are used.
        TSArray<SXMLElement*> columns;
        ASSERT_EQ(FTableEditor::GetPointersToColumns(stored.get(), columns), 3);
        for (SInt32 i = 0; i < 3; ++i) {
            SampleIDT id;
            id.StreamFromXML(XMLElem_TE_CO_Sample, columns[i]);
            EXPECT_EQ(id.batchID, c.batches[size_t(i)]) << c.attributes << " column " << i;
            // Rewriting the batch ID must leave the sample's identity alone. The index maps
            // columns 0, 1 and 2 to samples 1, 2 and 4 of the list.
            EXPECT_EQ(id.sampleID, samples[size_t(i == 0 ? 1 : (i == 1 ? 2 : 4))]->GetSampleID().sampleID);
        }
        editor->DeleteRecord(row);
    }
}

// A statistic node's column holds its sample as a child element: the batch
// ID is rewritten there, and no second identity appears as an attribute.
TEST_F(TableMakingTest, BatchIDsOfStatisticNodeColumnsAreRewrittenInTheirChild)
{
    for (int i = 1; i <= 5; ++i)
        AddSample(("s" + std::to_string(i)).c_str(), std::to_string(i).c_str());
    Group("G", {samples[0], samples[1], samples[2], samples[3], samples[4]});
    std::unique_ptr<SXMLElement> made = tablecolumns::CountNodeColumns(workspace, samples[1]);
    ASSERT_EQ(made->GetElementCount(), 1);
    SString columnText;
    // Kept as text so that each case can put the same column into a table with other iteration
    // attributes.
    made->GetElementAt(0)->StreamTo(columnText);

    // The column's sample is the second of the group: 2 modulo 3 is 2, and 2 modulo 1 is 0.
    struct Case {
        const char* attributes;
        UInt32 batch;
    } cases[] = {
        {"discriminator=\"3\" iterationGroup=\"G\"", 2},
        {"discriminator=\"1\" iterationGroup=\"G\"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        auto table = MakingTable(std::string("<Table name=\"S\" ") + c.attributes + ">" + Str(columnText) + "</Table>");
        const SInt32 row = editor->MakeRecordFromXML(table.get());
        ASSERT_GE(row, 0);
        editor->RecordBatchIDs(row);
        std::unique_ptr<SXMLElement> stored(editor->GetRecordAsXML(row, true, false));
        TSArray<SXMLElement*> columns;
        ASSERT_EQ(FTableEditor::GetPointersToColumns(stored.get(), columns), 1);
        SampleIDT id;
        // First the identity as the general lookup reports it, then the child element read
        // directly, then the absence of the attribute. The lookup alone would not show in which of
        // the two places the ID is stored.
        ASSERT_TRUE(GetTableColumnSampleID(columns[0], id));
        EXPECT_EQ(id.sampleID, samples[1]->GetSampleID().sampleID);
        EXPECT_EQ(id.batchID, c.batch);
        SampleIDT child;
        ASSERT_TRUE(child.StreamFromXML(columns[0]->GetFirstElement(XMLElem_TE_CO_Sample), nullptr));
        EXPECT_EQ(child.batchID, c.batch);
        SString attribute;
        EXPECT_FALSE(columns[0]->GetAttributeValue(XMLElem_TE_CO_Sample, attribute)) << Str(attribute);
        editor->DeleteRecord(row);
    }
}

TEST_F(TableMakingTest, MakeTableOpensTheTableWindowOrSaysWhyNot)
{
    FSample* a = AddSample("a", "1");
    FSample* b = AddSample("b", "2");
    Group("G", {a, b});
    Group("Empty", {});
    const std::string column = "<Column keyword=\"TUBE\" SampleID=\"" + SampleIDText(a) + "\">" +
                               std::string(kMakingFormatting) + "</Column>";
    // Every nth sample with n = 1 takes each sample in turn and is counted like iteration by
    // sample, 65. A larger n counts as 64 and a keyword as 66.
    struct Case {
        const char* attributes;
        SInt32 counter;        // usage counter of the iteration kind; 0: no table
        const char* notice;    // the start of the notification, when there is one
    } cases[] = {
        {"iterator=\"Sample\" iterationGroup=\"G\"", 65, nullptr},
        {"discriminator=\"1\" iterationGroup=\"G\"", 65, nullptr},
        {"discriminator=\"2\" iterationGroup=\"G\"", 64, nullptr},
        {"iterator=\"TUBE\" iterationGroup=\"G\"", 66, nullptr},
        {"iterationGroup=\"Gone\"", 0, "The group specified by the iteration options no longer exists."},
        {"iterationGroup=\"Empty\"", 0, "The group specified by the iteration options is empty"},
    };
    for (const auto& c : cases) {
        // Both doubles collect over calls, and the checks below expect exactly one table or one
        // notice per case.
        TheTaskApplicationDouble().Reset();
        TheNotificationDouble().Reset();
        auto table = MakingTable(std::string("<Table name=\"W\" ") + c.attributes + ">" + column + "</Table>");
        const SInt32 row = editor->MakeRecordFromXML(table.get());
        ASSERT_GE(row, 0);
        editor->MakeTable(row);
        // The flag has to be down after a refusal as well as after success, or no later table
        // could be made.
        EXPECT_FALSE(FTableEditor::sTableIsBuilding);

        std::vector<FTableViewer*> made;
        // The viewers are looked for by trying the IDs in turn, and only those that belong to this
        // editor count.
        for (UInt32 id = 1; id < 100000; ++id)
            if (FTableViewer* viewer = FTableViewer::FindByID(id); viewer != nullptr && viewer->GetEditor() == editor)
                made.push_back(viewer);
        const auto& usage = TheTaskApplicationDouble().usage;
        if (c.counter != 0) {
            ASSERT_EQ(made.size(), 1u) << c.attributes;
            Handle source = made[0]->GetSourceHandle();
            ASSERT_NE(source, nullptr);
            // The handle's data is taken with its explicit size, so nothing depends on a
            // terminating zero.
            const std::string text(*source, size_t(GetHandleSize(source)));
            // rfind with position 0 matches only at the very start, which makes it a test for a
            // prefix. The label column is titled "Sample" for each kind of iteration, and the
            // unnamed column takes its keyword as title.
            EXPECT_EQ(text.rfind("Sample\tTUBE\r", 0), 0u) << text;
            EXPECT_EQ(TheTaskApplicationDouble().statistics["Tables generated"], 1);
            // A counter that was never raised has no entry; it is read as 0 here, so the check
            // fails with a message instead of at() throwing.
            EXPECT_EQ(usage.count(c.counter) ? usage.at(c.counter) : 0.0f, 1.0f) << c.attributes;
            EXPECT_TRUE(TheNotificationDouble().notices.empty());
        } else {
            EXPECT_TRUE(made.empty()) << c.attributes;
            ASSERT_EQ(TheNotificationDouble().notices.size(), 1u) << c.attributes;
            EXPECT_EQ(TheNotificationDouble().notices[0].message.rfind(c.notice, 0), 0u)
                << TheNotificationDouble().notices[0].message;
        }
        // Each viewer is deleted before its record, and before the next case, whose search would
        // otherwise find it again and count two tables.
        for (FTableViewer* viewer : made)
            delete viewer;
        editor->DeleteRecord(row);
    }
}

TEST_F(TableMakingTest, AFormulaColumnNeedsNoSampleInItsRows)
{
    // Every third sample of two: the first row has no third sample, which
    // must not lose the formula.
    FSample* a = AddSample("a", "1");
    FSample* b = AddSample("b", "2");
    Group("G", {a, b});
    FTableMade made;
    // Both columns name a sample, but only the keyword column needs one to fill its cell; the
    // formula 1+1 refers to no column at all.
    const std::string xml = std::string("<Table name=\"T\" discriminator=\"3\" iterationGroup=\"G\">") +
                            "<Column name=\"K\" keyword=\"TUBE\" SampleID=\"" + SampleIDText(a) + "\">" +
                            kMakingFormatting + "</Column><Column valueType=\"Formula\" expression=\"1+1\" SampleID=\"" +
                            SampleIDText(b) + "\">" + kMakingFormatting + "</Column></Table>";
    ASSERT_EQ(Make(xml, made), ETableMakeOutcome::kMade);
    const auto lines = MakingLines(made.text);
    // Two samples in blocks of three still give one row, for the incomplete block, below the title
    // line.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1][1], "\xA5");   // the keyword column's third sample is missing
    EXPECT_EQ(lines[1][2], "");
    // The cell above is empty and carries no mark for a missing sample, and the expression is
    // still listed, so it can be evaluated later.
    ASSERT_EQ(made.formulas.GetNRows(), 1);
    EXPECT_EQ(Str(*made.formulas.GetCell(0, 1)), "1+1");
}
