// The table editor's column list: what each row shows, the references
// between formula columns, deleting and renaming columns that formulas
// name, and the columns dropped nodes make.
#include "Platform/Framework/LException.h"
#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/LMenu.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/ListsAndIterators/SListData.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/Strings/SXMLElement.h"
#include "SClass/TextClasses/SSmartEditField.h"
#include "Source/Data/Parameters/SampleIDT.h"
#include "Source/UI/Tables/FTableColumnListBox.h"
#include "Source/UI/Tables/FTableEditor.h"
#include "Source/Data/Gates/FEventNumberGate.h"
#include "Source/Analysis/Workspace/Nodes/FGraphNode.h"
#include "Source/Analysis/Workspace/Nodes/FStatNode.h"
#include "Tests/Source/Workspace/WorkspaceSampleBuilders.h"
#include "Tests/Source/Workspace/WorkspaceTreeBuilders.h"
#include "Tests/Source/Tables/TableColumnTestSupport.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The list's text font and size.
constexpr SInt16 kColumnListFont = 1;
// The width tests measure headings in this font and size, so their expected tab stops hold only
// while the list lays out its texts in the same ones.
constexpr SInt16 kColumnListSize = 9;

std::vector<std::string> ColumnNames(const SStringArray& names)
{
    std::vector<std::string> out;
    for (SInt32 i = 0; i < names.GetCount(); ++i) out.push_back(Str(*names[i]));
    return out;
}

// A formula column named name with the expression (XML-escaped).
std::string FormulaColumnXML(const char* name, const char* escapedExpression)
{
    // Both arguments go into the XML as they stand. A reference to column A must therefore arrive
    // as &lt;Column &quot;A&quot;&gt;, since a bare quote would end the attribute early.
    return std::string("<Column valueType=\"Formula\" name=\"") + name + "\" expression=\"" + escapedExpression +
           "\"/>";
}

// Fixture with an empty column list over its own row data, attached to the table editor of a real
// workspace. The helpers read back through the list, so tests compare plain strings and row
// numbers that count from 0.
class TableColumnListTest : public ::testing::Test {
protected:
    // Several tests call this again for each case of a table, so it has to work on a fixture
    // already in use. The old list goes before the rows are cleared, because a list destroyed
    // during a rename still writes the pending name into data. The workspace and what it holds
    // stay from case to case.
    void SetUp() override
    {
        list.reset();
        data.Clear();
        list = tablecolumns::NewColumnList(data, workspace.GetTableEditor());
        // Starts from a clean flag, so that a dirty editor later on comes from what the test did
        // and not from building the list.
        workspace.GetTableEditor()->SetDirty(false);
    }
    // Releases the list while the rows and the editor it works with still exist. A second call
    // finds a null pointer and does nothing, which lets tests call this at the end of each case.
    void TearDown() override { list.reset(); }

    void Add(const std::string& xml) { tablecolumns::AddColumn(*list, xml); }
    void AddKeyword(const char* name) { Add(std::string("<Column valueType=\"Keyword\" keyword=\"K\" name=\"") + name + "\"/>"); }
    std::vector<std::string> Names() { return tablecolumns::ColumnNamesOf(*list); }
    // The five texts row shows, name before discriminator.
    std::vector<std::string> Texts(SInt32 row)
    {
        SXMLElement column;
        EXPECT_TRUE(list->GetNthElementAsXML(row, column));
        SString t1, t2, t3, name, discriminator;
        list->ExtractIdentifiers(column, t1, t2, t3, name, discriminator);
        // ExtractIdentifiers hands back the name before the discriminator, but the result holds
        // the discriminator at index 3 and the name at index 4. That matches headings 4 and 5, and
        // the discriminator tests rely on it when they read index 3.
        return {Str(t1), Str(t2), Str(t3), Str(discriminator), Str(name)};
    }
    // Replaces the selection: rows selected earlier and not listed here are deselected.
    void Select(std::initializer_list<SInt32> rows)
    {
        data.SelectNone();
        for (SInt32 r : rows) data.SetSelected(r);
    }
    bool EditorDirty() { return workspace.GetTableEditor()->IsDirty(); }

    // Members are destroyed in reverse order, so the list goes first, then its rows, then the
    // workspace that owns the editor. Moving the list above the other two would leave it using
    // objects that are already gone.
    FWorkspace workspace;
    SListData data;
    std::unique_ptr<FTableColumnListBox> list;
};

// ---- rows ---------------------------------------------------------------------------------------

TEST_F(TableColumnListTest, EachKindOfColumnShowsItsOwnTextsAndIcon)
{
    // The kind is recognised whatever the case of its letters: "statistic" and "ATTRIBUTE" work
    // like "Statistic" and "Attribute". The texts are in the order Texts returns them, so the name
    // comes last and the discriminator, empty here, just before it.
    struct Case {
        const char* xml;
        SInt16 kind;
        std::vector<std::string> texts;
    } cases[] = {
        {"<Column valueType=\"Keyword\" keyword=\"$FIL\" name=\"File\"/>", kTableRowKeyword, {"$FIL", "", "", "", "File"}},
        {"<Column valueType=\"statistic\" subset=\"Lymph/CD4\" statistic=\"Median\" parameter=\"FL1-H\" name=\"Md\"/>",
         kTableRowStatistic, {"Lymph/CD4", "Median", "FL1-H", "", "Md"}},
        {"<Column valueType=\"ATTRIBUTE\" subset=\"CD4\" attribute=\"GateName\" name=\"G\"/>", kTableRowAttribute,
         {"CD4", "GateName", "", "", "G"}},
        {"<Column valueType=\"Formula\" expression=\"&lt;Column &quot;A&quot;&gt; + 1\" name=\"F\"/>", kTableRowFormula,
         {"Formula", "<Column \"A\"> + 1", "", "", "F"}},
        // Without a recognised kind a column is a keyword column.
        {"<Column keyword=\"TUBE\" subset=\"ignored\" name=\"T\"/>", kTableRowKeyword, {"TUBE", "", "", "", "T"}},
        {"<Column valueType=\"Bogus\" keyword=\"X\" statistic=\"Mean\" name=\"B\"/>", kTableRowKeyword, {"X", "", "", "", "B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        Add(c.xml);
        // The rows of earlier cases stay in the list, so the column just added is the last row.
        const SInt32 row = list->CountRows() - 1;
        EXPECT_EQ(data.RowAt(row)->kind, c.kind);
        EXPECT_EQ(Texts(row), c.texts);
    }
}

TEST_F(TableColumnListTest, TheRowKeepsTheWholeElementAndCutsOnlyItsListName)
{
    // The row's list name holds the first 63 of these 80 characters. The full name lives in the
    // stored element, which is why the attribute read back further down still has all 80.
    const std::string longName(80, 'n');
    Add("<Column valueType=\"Statistic\" stain=\"CD3\" statistic=\"Mean\" name=\"" + longName +
        "\"><Formatting hidden=\"1\"/></Column>");
    EXPECT_EQ(Str(data.GetNthName(0)), longName.substr(0, 63));
    EXPECT_EQ(data.RowAt(0)->milestones, nullptr);
    // The recorded length has to agree with the real size of the handle, so that the payload has
    // neither a missing end nor unused bytes after it.
    EXPECT_EQ(data.RowAt(0)->payloadLength, static_cast<UInt32>(GetHandleSize(data.RowAt(0)->payload)));

    SXMLElement* table = nullptr;
    list->GetData(table);
    ASSERT_NE(table, nullptr);
    // GetData hands over a new element that the caller must delete. Taking it here frees it even
    // when a later assertion leaves the test early.
    std::unique_ptr<SXMLElement> owned(table);
    EXPECT_EQ(Str(table->GetName()), "Table");
    ASSERT_EQ(table->GetElementCount(), 1);
    SXMLElement* column = table->GetElementAt(0);
    SString value;
    EXPECT_TRUE(column->GetAttributeValue("stain", value));
    EXPECT_EQ(Str(value), "CD3");
    EXPECT_TRUE(column->GetAttributeValue(XMLAttr_TE_CO_Name, value));
    EXPECT_EQ(Str(value), longName);
    EXPECT_EQ(column->CountElements("Formatting"), 1);
}

TEST_F(TableColumnListTest, SetDataLoadsTheColumnsInOrderAndReplacesTheRows)
{
    // This row must be gone after SetData, which replaces the rows instead of adding to them. The
    // Other element in the table is skipped, so four children give three columns.
    AddKeyword("old");
    auto table = tablecolumns::ColumnFromXML("<Table name=\"T\"><Column name=\"a\"/><Other/><Column name=\"b\"/>"
                               "<Column name=\"c\"/></Table>");
    list->SetData(table.get());
    EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(EditorDirty());
    // A null table is ignored: the three rows loaded before stay as they are.
    list->SetData(nullptr);
    EXPECT_EQ(list->CountRows(), 3);
}

TEST_F(TableColumnListTest, WritingPastTheEndAppendsExactlyOneRow)
{
    AddKeyword("a");
    auto column = tablecolumns::ColumnFromXML("<Column valueType=\"Keyword\" name=\"far\"/>");
    // Row 500 of a list with one row becomes row 1. The gap is not filled with empty rows.
    list->SetNthElementFromXML(500, column.get());
    EXPECT_EQ(Names(), (std::vector<std::string>{"a", "far"}));
    // The kind is kept in the row beside the XML, so a change of the value type attribute has to
    // update both. The column began as a keyword column.
    list->SetAttributeForNthRow(1, XMLAttr_TE_CO_ValueType, SString("Formula"));
    EXPECT_EQ(data.RowAt(1)->kind, kTableRowFormula);
    // A row that is not there is left alone.
    list->SetAttributeForNthRow(7, XMLAttr_TE_CO_Name, SString("x"));
    EXPECT_EQ(list->CountRows(), 2);
}

TEST_F(TableColumnListTest, GetDataWithoutADataListReportsTheFaultAndReturnsNothing)
{
    SPaneInfo info;
    SViewInfo view;
    FTableColumnListBox bare(info, view);
    // A non-null start value that is only compared, not followed. Finding null afterwards proves
    // that GetData cleared the result before it threw, so a caller that catches the exception does
    // not hold a stale pointer.
    SXMLElement* table = reinterpret_cast<SXMLElement*>(1);
    EXPECT_THROW(bare.GetData(table), LException);
    EXPECT_EQ(table, nullptr);
    ASSERT_EQ(TheFailedCheckDouble().reports.size(), 1u);
    EXPECT_EQ(TheFailedCheckDouble().reports[0].expression, "fDataList");
}

// ---- the discriminator ----------------------------------------------------------------------------

TEST_F(TableColumnListTest, TheDiscriminatorTextComesFromTheColumnsSample)
{
    FSample* sample = wssample::AddBareSample(workspace, "s1", {{"$FIL", "s1.fcs"}, {"TUBE", "T4"}, {"A+B", "ab"}});
    SampleIDT id = sample->GetSampleID();
    // Iteration by number shows the batch number plus one: 2 gives "3", a column without a sample
    // counts as 0 and gives "1", and the sample text "9.9.999" gives "10" although the workspace
    // has no such sample.
    id.batchID = 2;
    SXMLElement column(SString(XMLElem_TE_Column), 0);
    column.AddAttribute(XMLAttr_TE_CO_Name, SString("c"));
    id.StreamToXML(XMLElem_TE_CO_Sample, &column);
    list->InsertRowXML(column);
    AddKeyword("no sample");
    SXMLElement missing(SString(XMLElem_TE_Column), 0);
    missing.AddAttribute(XMLElem_TE_CO_Sample, SString("9.9.999"));
    list->InsertRowXML(missing);
    // A statistic node's column names its sample in a child element.
    std::unique_ptr<SXMLElement> made = tablecolumns::CountNodeColumns(workspace, sample);
    ASSERT_EQ(made->GetElementCount(), 1);
    // Gives the child element the same batch number as the first row, so that rows 0 and 3 must
    // show equal texts although they store their sample differently.
    made->GetElementAt(0)->GetFirstElement(XMLElem_TE_CO_Sample)->Add(XMLAttr_GR_Sample_Batch_ID, SInt32(2));
    list->InsertRowXML(*made->GetElementAt(0));

    // A single "+" separates keywords and also joins their values, so "$FIL+TUBE" shows
    // "s1.fcs+T4". In "+TUBE++" the leading empty piece goes and the doubled plus joins the name,
    // which gives "TUBE+". The sample has no such keyword, so the text is empty.
    struct Case {
        const char* iteration;
        const char* discriminator;
        std::vector<std::string> keywords;
        std::string sampleRow, noSampleRow, goneSampleRow;
    } cases[] = {
        {"*IterateByNth*", "3", {"3"}, "3", "1", "10"},
        {"", "$FIL+TUBE", {"$FIL", "TUBE"}, "s1.fcs+T4", "", ""},
        {"", "TUBE", {"TUBE"}, "T4", "", ""},
        // A doubled "+" belongs to the keyword's name; empty pieces go.
        {"", "A++B+", {"A+B"}, "ab", "", ""},
        {"", "+TUBE++", {"TUBE+"}, "", "", ""},
    };
    // The four rows went in before any of these settings, so their discriminator texts must follow
    // the settings in force when they are asked for, not those at the time of insertion.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.iteration) + " / " + c.discriminator);
        list->SetIterationAttribute(SString(c.iteration));
        list->SetDiscriminator(SString(c.discriminator));
        EXPECT_EQ(ColumnNames(list->GetDiscriminatorKeywords()), c.keywords);
        EXPECT_EQ(Texts(0)[3], c.sampleRow);
        EXPECT_EQ(Texts(1)[3], c.noSampleRow);
        EXPECT_EQ(Texts(2)[3], c.goneSampleRow);
        EXPECT_EQ(Texts(3)[3], c.sampleRow);
    }
}

TEST_F(TableColumnListTest, HeadingsAndWidthsFollowTheTextsAndTheIteration)
{
    // The heading quotes a discriminator of up to 15 characters; one of 16 gives the general
    // "Discriminator Value". Iterating by number with a count of 1 hides the column: its width is
    // 0 and tab stops 3 and 4 coincide.
    struct Case {
        const char* iteration;
        const char* discriminator;
        const char* heading4;
        bool discriminatorShown;
    } cases[] = {
        {"*IterateByNth*", "1", "Tube ID", false},
        {"*IterateByNth*", "3", "Tube ID", true},
        {"", "123456789012345", "Discriminator (123456789012345)", true},
        {"", "1234567890123456", "Discriminator Value", true},
        {"TUBE", "", "Discriminator ()", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.iteration) + " / " + c.discriminator);
        list->SetIterationAttribute(SString(c.iteration));
        list->SetDiscriminator(SString(c.discriminator));
        EXPECT_EQ(Str(list->GetColumnLabel(4)), c.heading4);
        EXPECT_EQ(list->GetColWidth(4) > 0, c.discriminatorShown);
        EXPECT_EQ(list->GetTabStop(3) == list->GetTabStop(4), !c.discriminatorShown);
    }
    EXPECT_EQ(Str(list->GetColumnLabel(1)), "Population");
    EXPECT_EQ(Str(list->GetColumnLabel(2)), "Value Type");
    EXPECT_EQ(Str(list->GetColumnLabel(3)), "Parameter");
    EXPECT_EQ(Str(list->GetColumnLabel(5)), "Column name");
    // There are five texts, so label 6 is past the last one and comes back empty. Width 0 is
    // likewise 0, and tab stop n is the right edge of text n, which makes the first width equal to
    // the first stop.
    EXPECT_EQ(Str(list->GetColumnLabel(6)), "");
    EXPECT_EQ(list->GetColWidth(0), 0);
    EXPECT_EQ(list->GetColWidth(1), list->GetTabStop(1));

    // Text 5 reaches the right edge of what is visible.
    SDimension16 frame;
    list->GetFrameSize(frame);
    EXPECT_EQ(list->GetColWidth(5), frame.width - list->GetTabStop(4));
    // A wide image gives the scroll below room to move. Scrolled 40 pixels to the right, the
    // visible edge lies at the frame width plus 40 in image coordinates, and text 5 grows by that
    // amount.
    list->ResizeImageTo(2000, 200, false);
    list->ScrollImageTo(40, 0, false);
    EXPECT_EQ(list->GetColWidth(5), frame.width + 40 - list->GetTabStop(4));
}

TEST_F(TableColumnListTest, AnEmptyListIsAsWideAsItsHeadings)
{
    // Iterating by a keyword keeps the discriminator column visible. With no discriminator set its
    // heading is "Discriminator ()", which is the text measured for tab stop 4.
    list->SetIterationAttribute(SString("TUBE"));
    auto width = [](const char* text) {
        // TextWidth measures in the font of the current port, so the list's font has to be set
        // before the call.
        StListTextState state(kColumnListFont, kColumnListSize);
        return static_cast<SInt32>(TextWidth(text, 0, static_cast<SInt16>(std::strlen(text))));
    };
    // With no rows only the headings count. Each stop is the one before it plus the heading's
    // width and a gap of 10 pixels; the name column ends the image with at least 160 pixels.
    EXPECT_EQ(list->GetTabStop(1), width("Population") + 10);
    EXPECT_EQ(list->GetTabStop(2), list->GetTabStop(1) + width("Value Type") + 10);
    EXPECT_EQ(list->GetTabStop(3), list->GetTabStop(2) + width("Parameter") + 10);
    EXPECT_EQ(list->GetTabStop(4), list->GetTabStop(3) + width("Discriminator ()") + 10);
    SDimension32 image;
    list->GetImageSize(image);
    EXPECT_EQ(image.width, list->GetTabStop(4) + std::max<SInt32>(160, width("Column name")));
}

TEST_F(TableColumnListTest, AValueTypeTextWidensItsColumnOnlyUpTo150Pixels)
{
    const SInt16 empty = list->GetColWidth(2);
    Add("<Column valueType=\"Statistic\" statistic=\"" + std::string(200, 'W') + "\" name=\"wide\"/>");
    // The 200 letters are wider than the limit, so the text counts as 150 pixels and the gap adds
    // 10. The maximum covers a heading that is already wider than these 160.
    EXPECT_EQ(list->GetColWidth(2), std::max<SInt16>(empty, 150 + 10));
    // The population text has no such cap.
    const SInt16 before = list->GetColWidth(1);
    Add("<Column valueType=\"Statistic\" subset=\"" + std::string(200, 'W') + "\" name=\"deep\"/>");
    EXPECT_GT(list->GetColWidth(1), std::max<SInt16>(before, 160));
    // The image ends where the names' least width does.
    SDimension32 image;
    list->GetImageSize(image);
    EXPECT_GE(image.width, list->GetTabStop(4) + 160);
}

TEST_F(TableColumnListTest, StatisticNamesShortenToTheirAbbreviations)
{
    // The conversion changes the string in place and needs an exact match of the whole name.
    // "median" and "Median " differ in case or by a trailing blank and stay as they are, as does a
    // name without an abbreviation.
    struct Case {
        const char* name;
        const char* shortName;
    } cases[] = {{"Median", "Md"}, {"Count", "Ct"}, {"Freq. of Parent", "%P"}, {"Robust SD", "rSD"},
                 {"median", "median"}, {"Median ", "Median "}, {"Custom", "Custom"}, {"", ""}};
    for (const Case& c : cases) {
        SString name(c.name);
        FTableColumnListBox::ConvertStatName(name);
        EXPECT_EQ(Str(name), c.shortName) << c.name;
    }
}

// ---- references between columns ------------------------------------------------------------------

TEST(TableColumnReferencesTest, ReferencesAreFoundByScanningTheExpression)
{
    // A reference counts once its name has a closing quote, even if the text ends there, and a
    // column named twice is listed twice. In the case with A, B and C, the name A is read but no
    // ">" follows it. The scan resumes after the next ">", the one that closes B, so B is passed
    // over and C is found.
    struct Case {
        const char* expression;
        std::vector<std::string> names;
    } cases[] = {
        {"<Column \"A\"> + <Column \"B\">", {"A", "B"}},
        {"<Column \"A\">*<Column \"A\">", {"A", "A"}},
        // The marker in any case; a doubled quote is one quote of the name.
        {"<column \"x\"\"y\"> * 2", {"x\"y"}},
        {"<COLUMN \"\"\"q\"\"\">", {"\"q\""}},
        {"1 + 2", {}},
        {"<Column A>", {}},
        {"<Column \"A", {}},
        // Without its ">" the scan goes on after the next one it finds.
        {"<Column \"A\" + <Column \"B\"> + <Column \"C\">", {"A", "C"}},
        {"<Column \"A\"", {"A"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SStringArray names;
        FTableColumnListBox::ReferencedColumns(SString(c.expression), names);
        EXPECT_EQ(ColumnNames(names), c.names) << c.expression;
    }
}

// A, B = f(A), C = f(B, A), D = f(C), two columns named Dup, one unnamed.
class TableColumnDependencyTest : public TableColumnListTest {
protected:
    // The base class empties the rows first, so the columns get fixed numbers that the tests use:
    // A to D are rows 0 to 3, the two Dup columns rows 4 and 5, and the unnamed one row 6.
    void SetUp() override
    {
        TableColumnListTest::SetUp();
        AddKeyword("A");
        Add(FormulaColumnXML("B", "&lt;Column &quot;A&quot;&gt; * 2"));
        Add(FormulaColumnXML("C", "&lt;Column &quot;B&quot;&gt; + &lt;column &quot;A&quot;&gt;"));
        Add(FormulaColumnXML("D", "&lt;Column &quot;C&quot;&gt;"));
        AddKeyword("Dup");
        AddKeyword("Dup");
        AddKeyword("");
    }
};

TEST_F(TableColumnDependencyTest, ReferringColumnsAndDependentsFollowTheFormulas)
{
    // The referring columns are the direct ones only: A lists B and C but not D. AllDependents
    // starts with the name itself and goes on to what its formula refers to, at any depth, each
    // once: D gives D, C, B, A. The choices leave out the column itself, the columns that lead
    // back to it, unnamed ones and names used twice, so B may use only A.
    struct Case {
        const char* name;
        std::vector<std::string> referring, dependents, choices;
    } cases[] = {
        {"A", {"B", "C"}, {"A"}, {}},
        {"B", {"C"}, {"B", "A"}, {"A"}},
        {"C", {"D"}, {"C", "B", "A"}, {"A", "B"}},
        {"D", {}, {"D", "C", "B", "A"}, {"A", "B", "C"}},
        // A new formula's name: every unique named column may be used.
        {"New", {}, {"New"}, {"A", "B", "C", "D"}},
        {"", {}, {}, {"A", "B", "C", "D"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SString name(c.name);
        // One array serves all three calls, so each has to replace what the one before left in it.
        // The output comes second in ColumnsReferringTo but first in the other two.
        SStringArray out;
        list->ColumnsReferringTo(name, out);
        EXPECT_EQ(ColumnNames(out), c.referring);
        list->AllDependents(out, name);
        EXPECT_EQ(ColumnNames(out), c.dependents);
        list->UniqueUnreferencedColumnNames(out, name);
        EXPECT_EQ(ColumnNames(out), c.choices);
    }
}

TEST_F(TableColumnDependencyTest, ACycleOfFormulasEndsTheWalk)
{
    Add(FormulaColumnXML("X", "&lt;Column &quot;Y&quot;&gt;"));
    // Y refers back to X and also to itself. A walk that followed a column each time it met it
    // would not end here; visiting each once gives X, then Y.
    Add(FormulaColumnXML("Y", "&lt;Column &quot;X&quot;&gt; + &lt;Column &quot;Y&quot;&gt;"));
    SString x("X");
    SStringArray out;
    list->AllDependents(out, x);
    EXPECT_EQ(ColumnNames(out), (std::vector<std::string>{"X", "Y"}));
    list->ColumnsReferringTo(x, out);
    EXPECT_EQ(ColumnNames(out), (std::vector<std::string>{"Y"}));
    // Neither may be used by a formula named X: Y leads back to it.
    list->UniqueUnreferencedColumnNames(out, x);
    EXPECT_EQ(ColumnNames(out), (std::vector<std::string>{"A", "B", "C", "D"}));
}

// ---- deleting and renaming ------------------------------------------------------------------------

TEST_F(TableColumnDependencyTest, DeletingNamedColumnsAsksOnceAndCancelKeepsThemAll)
{
    // The button that confirms is "Cancel", so the answer 'Conf' keeps the columns and 'Canc'
    // deletes them. In the second case formulas refer to both A and B, yet one question covers the
    // whole selection.
    struct Case {
        std::vector<SInt32> selected;
        std::vector<uint32_t> answers;  // 'Conf' is the first button, "Cancel"
        std::vector<std::string> left;
    } cases[] = {
        {{0, 3}, {'Conf'}, {"A", "B", "C", "D", "Dup", "Dup", ""}},
        {{0, 1, 3}, {'Canc'}, {"C", "Dup", "Dup", ""}},
        // Nothing names D or the duplicates: no question.
        {{3, 4, 5}, {}, {"A", "B", "C", ""}},
    };
    for (const Case& c : cases) {
        // Rebuilds the seven columns, because the case before may have deleted some. The call is
        // virtual, so it runs the version that adds them.
        SetUp();
        SCOPED_TRACE(c.left.size());
        // The notification double outlives a single case, so its record is emptied before the
        // questions are counted.
        TheNotificationDouble().confirmations.clear();
        data.SelectNone();
        for (SInt32 r : c.selected) data.SetSelected(r);
        for (uint32_t a : c.answers) TheNotificationDouble().confirmAnswers.Push(a);
        workspace.GetTableEditor()->SetDirty(false);
        list->DeleteSelection();
        EXPECT_EQ(Names(), c.left);
        ASSERT_EQ(TheNotificationDouble().confirmations.size(), c.answers.size());
        if (!c.answers.empty()) {
            const MessageDialogRequest& asked = TheNotificationDouble().confirmations[0];
            EXPECT_NE(asked.message.find("A formula in the table refers to this column"), std::string::npos);
            EXPECT_EQ(asked.confirmName.value_or(""), "Cancel");
            EXPECT_EQ(asked.cancelName.value_or(""), "Delete");
        }
        // The editor becomes dirty only when rows were really deleted: without a question, or with
        // any answer other than 'Conf'.
        EXPECT_EQ(EditorDirty(), c.answers.empty() || c.answers[0] != 'Conf');
        TearDown();
    }
}

TEST_F(TableColumnDependencyTest, TheDeleteAndBackspaceKeysDeleteTheSelection)
{
    for (UInt8 key : {UInt8(0x7F), UInt8(0x08)}) {
        data.SelectNone();
        // The last row is the unnamed column for the first key and the second Dup for the next. No
        // formula refers to either, so the deletion goes through without a question waiting for an
        // answer.
        data.SetSelected(list->CountRows() - 1);
        const SInt32 before = list->CountRows();
        EventRecord e{};
        e.what = keyDown;
        e.message = key;
        EXPECT_TRUE(list->HandleKeyPress(e));
        EXPECT_EQ(list->CountRows(), before - 1);
    }
}

TEST_F(TableColumnDependencyTest, RenamingANamedColumnAsksFirst)
{
    // Formula C refers to row 1, B, so a question comes first. This answer is the "Cancel" button,
    // and no editor may open; the answer 'Canc' further down is the one that starts the editing.
    TheNotificationDouble().confirmAnswers.Push('Conf');
    list->StartEditing(1);
    EXPECT_EQ(list->GetEditField(), nullptr);
    EXPECT_EQ(list->GetEditedRow(), -1);
    ASSERT_EQ(TheNotificationDouble().confirmations.size(), 1u);
    EXPECT_EQ(TheNotificationDouble().confirmations[0].cancelName.value_or(""), "Edit Name");

    TheNotificationDouble().confirmAnswers.Push('Canc');
    list->StartEditing(1);
    ASSERT_NE(list->GetEditField(), nullptr);
    SString text;
    list->GetEditField()->GetText(text);
    EXPECT_EQ(Str(text), "B");
    // A column nothing names is renamed without a question.
    list->StartEditing(3);
    EXPECT_EQ(TheNotificationDouble().confirmations.size(), 2u);
    EXPECT_EQ(list->GetEditedRow(), 3);
}

// Four keyword columns that no formula refers to, so editing a name starts without a question.
// Type and Key act on the open editor as a user would.
class TableColumnRenameTest : public TableColumnListTest {
protected:
    void SetUp() override
    {
        TableColumnListTest::SetUp();
        for (const char* n : {"r0", "r1", "r2", "r3"}) AddKeyword(n);
    }
    void Type(const std::string& text)
    {
        // A fatal assertion in a helper leaves only the helper. The test goes on with the old text
        // if no editor is open, and its later expectations report that as well.
        auto* field = dynamic_cast<LEditField*>(list->GetEditField());
        ASSERT_NE(field, nullptr);
        field->SetText(text);
    }
    void Key(UInt8 c, EventModifiers modifiers = 0)
    {
        EventRecord e{};
        e.what = keyDown;
        // For a key event the low byte of the message is the character code; the key code bits
        // stay 0.
        e.message = c;
        e.modifiers = modifiers;
        // Keys reach the name editor first, as its target; what it does not
        // take goes up to the list.
        if (SSmartEditField* field = list->GetEditField()) field->ProcessKeyPress(e);
        else list->HandleKeyPress(e);
    }
};

TEST_F(TableColumnRenameTest, EachLineOfTheTextNamesTheNextColumn)
{
    // A tab separates names just as a return does. An empty line still uses up a row and clears
    // its name: "x", "y", "", "z" fill rows 0 to 3. Lines past the last row are dropped, so "Q"
    // typed from row 3 adds no column.
    struct Case {
        SInt32 row;
        std::string text;
        std::vector<std::string> names;
    } cases[] = {
        {2, "A\rB", {"r0", "r1", "A", "B"}},
        {3, "P\rQ", {"r0", "r1", "r2", "P"}},
        {0, "x\ty\r\rz", {"x", "y", "", "z"}},
        {1, "", {"r0", "", "r2", "r3"}},
    };
    for (const Case& c : cases) {
        SetUp();
        SCOPED_TRACE(c.text);
        list->StartEditing(c.row);
        Type(c.text);
        // Cleared after the typing, so that the dirty flag checked below must come from
        // FinishEditing.
        workspace.GetTableEditor()->SetDirty(false);
        list->FinishEditing();
        EXPECT_EQ(Names(), c.names);
        EXPECT_EQ(list->GetEditField(), nullptr);
        EXPECT_EQ(list->GetEditedRow(), -1);
        EXPECT_TRUE(EditorDirty());
        TearDown();
    }
}

TEST_F(TableColumnRenameTest, PastedLinesKeepTheirBreaksAndNameSeveralColumns)
{
    list->StartEditing(1);
    SString("N1\rN2\r").PutOnClipboard();
    ASSERT_NE(list->GetEditField(), nullptr);
    // Selecting everything makes the paste replace "r1" instead of adding to it. The final return
    // of the pasted text leaves an empty third line, which clears the name of row 3.
    list->GetEditField()->ObeyCommand(cmd_SelectAll, nullptr);
    list->GetEditField()->ObeyCommand(cmd_Paste, nullptr);
    list->FinishEditing();
    EXPECT_EQ(Names(), (std::vector<std::string>{"r0", "N1", "N2", ""}));
}

TEST_F(TableColumnRenameTest, ReturnTabAndShiftMoveTheEditorAroundTheRows)
{
    // Return and tab go one row down and shift turns them round; 0x03, the Enter key, follows the
    // same rule. Both ends wrap, so from row 2 the editor visits 3, 0, 3, 2 and 3.
    struct Step {
        UInt8 key;
        EventModifiers modifiers;
        SInt32 row;
    } steps[] = {
        {0x0D, 0, 3}, {0x0D, 0, 0}, {0x09, shiftKey, 3}, {0x03, shiftKey, 2}, {0x09, 0, 3},
    };
    list->StartEditing(2);
    for (const Step& s : steps) {
        // Naming each row after its own number shows that a move stores the text in the row being
        // left. Row 1 is not visited and keeps its name.
        Type("n" + std::to_string(list->GetEditedRow()));
        Key(s.key, s.modifiers);
        EXPECT_EQ(list->GetEditedRow(), s.row);
    }
    list->FinishEditing();
    EXPECT_EQ(Names(), (std::vector<std::string>{"n0", "r1", "n2", "n3"}));
}

TEST_F(TableColumnRenameTest, ANameBeingEditedIsKeptWhenTheListGoes)
{
    list->StartEditing(1);
    Type("kept");
    // Destroying the list in the middle of an edit has to write the typed name into the rows,
    // which belong to the fixture. The new list over the same rows then shows it.
    list.reset();
    list = tablecolumns::NewColumnList(data, workspace.GetTableEditor());
    EXPECT_EQ(Names(), (std::vector<std::string>{"r0", "kept", "r2", "r3"}));
}

TEST_F(TableColumnRenameTest, NamesFromTheEditedRowDownGoToTheClipboard)
{
    list->StartEditing(1);
    Key(0x8D);
    // The copy starts at the edited row, not at the top, and puts returns between the names but
    // none after the last.
    EXPECT_EQ(TheClipboardDouble().flavors['TEXT'], "r1\rr2\rr3");
    list->FinishEditing();
}

// ---- columns of dropped nodes ---------------------------------------------------------------------

class TableColumnDropTest : public TableColumnListTest {
protected:
    void SetUp() override
    {
        TableColumnListTest::SetUp();
        // The sample and its nodes are built once, because tests call SetUp again for each case
        // while the workspace stays. Building them again would add a second sample and a second
        // set of populations.
        if (sample == nullptr) {
            sample = wssample::AddBareSample(workspace, "drop.fcs");
            sample->MakeGateMgr();
            root = sample->GetNode();
            FGateMgr* gates = sample->GetGateMgr();
            pair.lymph = wstree::AddPopulation(root, root, "Lymphocytes", gates->MakeEventGate());
            pair.cd4 = wstree::AddPopulation(root, pair.lymph, "CD4+", gates->MakeEventGate());
            // The indent is one more than the parent's, as for any child in the tree. The test
            // keeps a plain pointer for dropping the node later and does not delete it.
            median = new FStatNode(SString("Median"), pair.cd4->GetIndent() + 1, kStat_Median, SString("FL1-H"),
                                   SString("CD3"), 0, &workspace);
            pair.cd4->InsertChild(median, false);
        }
        SPaneInfo info;
        info.width = 100;
        info.height = 20;
        popup = std::make_unique<SPopupMenu>(info, 0, 0, 0, 0, 1);
        // Item numbers start at 1 and the separator takes one too, so "Comment" is item 5.
        for (const char* item : {"Count", "Frequency", "Frequency of Parent", "-", "Comment"})
            popup->Append(SString(item));
        list->SetAttributePopup(popup.get());
        AddKeyword("first");
        AddKeyword("last");
    }
    std::string Attr(SInt32 row, const char* name) { return tablecolumns::ColumnAttr(*list, row, name); }

    FSample* sample = nullptr;
    FSampleNode* root = nullptr;
    wstree::LymphAndCD4 pair{};
    FStatNode* median = nullptr;
    // A derived member is destroyed before those of the base class, so the pop-up goes before the
    // list pointer does. That is in order because TearDown has already released the list that was
    // given this pop-up.
    std::unique_ptr<SPopupMenu> popup;
};

TEST_F(TableColumnDropTest, ADroppedPopulationBecomesTheColumnThePopupNames)
{
    // Position -2 appends, other negative values such as -1 and -7 insert at the top, and 900 is
    // past the end and appends as well. The menu text is not always the stored one: "Frequency"
    // becomes "Freq. of Total", and "Comment" makes an attribute column instead of a statistic.
    struct Case {
        SInt32 item;
        short position;
        SInt32 row;
        const char* valueType;
        const char* field;
        const char* value;
    } cases[] = {
        {1, -2, 2, "Statistic", XMLAttr_TE_CO_Statistic, "Count"},
        {2, -1, 0, "Statistic", XMLAttr_TE_CO_Statistic, "Freq. of Total"},
        {3, 1, 1, "Statistic", XMLAttr_TE_CO_Statistic, "Freq. of Parent"},
        {5, -7, 0, "Attribute", XMLAttr_TE_CO_AttributeName, "Comment"},
        {1, 900, 2, "Statistic", XMLAttr_TE_CO_Statistic, "Count"},
    };
    for (const Case& c : cases) {
        SetUp();
        SCOPED_TRACE(c.item);
        popup->SetValue(c.item);
        workspace.GetTableEditor()->SetDirty(false);
        list->InsertNodeAt(pair.cd4, c.position);
        ASSERT_EQ(list->CountRows(), 3);
        EXPECT_EQ(Attr(c.row, XMLAttr_TE_CO_ValueType), c.valueType);
        EXPECT_EQ(Attr(c.row, c.field), c.value);
        EXPECT_EQ(Attr(c.row, XMLAttr_TE_CO_Gate), "Lymphocytes/CD4+");
        SampleIDT id;
        SXMLElement column;
        ASSERT_TRUE(list->GetNthElementAsXML(c.row, column));
        ASSERT_TRUE(id.StreamFromXML(XMLElem_TE_CO_Sample, &column));
        EXPECT_EQ(id.sampleID, sample->GetSampleID().sampleID);
        EXPECT_TRUE(EditorDirty());
        TearDown();
    }
}

TEST_F(TableColumnDropTest, ADroppedStatisticBecomesItsStatisticColumn)
{
    // The node itself supplies the statistic, parameter and stain, and Median is not even an item
    // of the pop-up. The new column has no name yet.
    list->InsertNodeAt(median, 1);
    ASSERT_EQ(list->CountRows(), 3);
    EXPECT_EQ(data.RowAt(1)->kind, kTableRowStatistic);
    EXPECT_EQ(Texts(1), (std::vector<std::string>{"Lymphocytes/CD4+", "Median", "FL1-H", "", ""}));
    EXPECT_EQ(Attr(1, "stain"), "CD3");
    EXPECT_EQ(Names(), (std::vector<std::string>{"first", "", "last"}));
}

TEST_F(TableColumnDropTest, ANodeWithoutColumnsAbandonsItsDropAndInsertsNothing)
{
    auto* graph = new FGraphNode(SString("plot"), pair.lymph->GetIndent() + 1, kGraphNodeType, &workspace);
    pair.lymph->InsertChild(graph, false);
    // A graph has no table columns, so the drop reports a failed check and throws before a row is
    // added. A null node, tried at the end, is ignored without an exception.
    EXPECT_THROW(list->InsertNodeAt(graph, -2), LException);
    EXPECT_EQ(Names(), (std::vector<std::string>{"first", "last"}));
    ASSERT_FALSE(TheFailedCheckDouble().reports.empty());
    EXPECT_EQ(TheFailedCheckDouble().reports[0].expression, "false");
    list->InsertNodeAt(nullptr, 0);
    EXPECT_EQ(list->CountRows(), 2);
}

TEST_F(TableColumnDropTest, TheListTakesRowsAndNodesButNotGroupsOrOverlays)
{
    struct Case {
        FlavorType flavor;
        FlavorType found;
    } cases[] = {
        {'Tabl', 'Tabl'}, {'Flv0', 'Flv0'}, {'Flv3', 'Flv3'}, {'Flv6', 'Flv6'}, {'Flv9', 'Flv9'},
        {'Flv<', 'Flv<'}, {'Flv7', 0},      {'Flv8', 0},      {'Flv=', 0},      {'TEXT', 0},
    };
    for (const Case& c : cases) {
        DragRef drag = nullptr;
        // Each case needs a new drag, since flavors add up in a drag and one accepted earlier
        // would hide a refusal. The record is the same each time, so the flavor alone decides.
        ASSERT_EQ(NewDrag(&drag), noErr);
        DragInfoRec record;
        InitDragInfoRec(record);
        AddDragItemFlavor(drag, 1, c.flavor, &record, sizeof record, 0);
        EXPECT_EQ(list->FindGoodNodeFlavor(drag, 1), c.found);
        EXPECT_EQ(list->ItemIsAcceptable(drag, 1) != 0, c.found != 0);
        DisposeDrag(drag);
    }
}

TEST_F(TableColumnDropTest, DraggedRowsNameTheirListUntilItGoes)
{
    Select({0, 1});
    DragRef drag = nullptr;
    ASSERT_EQ(NewDrag(&drag), noErr);
    list->AddSelectionToDrag(drag);
    UInt16 items = 0;
    CountDragItems(drag, &items);
    ASSERT_EQ(items, 2);
    std::vector<DragInfoRec> records;
    for (UInt16 i = 1; i <= items; ++i) {
        ItemReference item = 0;
        GetDragItemReferenceNumber(drag, i, &item);
        DragInfoRec record{};
        // On input the size is the room in the record, on return the number of bytes the flavor
        // holds. It has to be reset for each item.
        Size size = sizeof record;
        ASSERT_EQ(GetFlavorData(drag, item, kTableColumnDragFlavor, &record, &size, 0), noErr);
        EXPECT_EQ(size, 40);
        // The item reference is the row number, which the record repeats in fIndex.
        EXPECT_EQ(static_cast<ItemReference>(record.fIndex), item);
        records.push_back(record);
    }
    DisposeDrag(drag);
    EXPECT_EQ(records[0].fIndex, 0);
    EXPECT_EQ(records[1].fIndex, 1);
    EXPECT_EQ(records[0].fKind, kTableColumnDragFlavor);
    EXPECT_EQ(GetDragWorkspace(records[0]), &workspace);
    EXPECT_EQ(FTableColumnListBox::FromDragRecord(records[0]), list.get());
    // The record outlives both the drag and the list. Once the list is gone, looking it up must
    // give null and not a pointer to freed memory.
    list.reset();
    EXPECT_EQ(FTableColumnListBox::FromDragRecord(records[0]), nullptr);
    DragInfoRec node;
    InitDragInfoRec(node);
    SetDragNode(node, pair.cd4);
    EXPECT_EQ(FTableColumnListBox::FromDragRecord(node), nullptr);
}

TEST_F(TableColumnDropTest, AKeywordColumnCarriesItsSample)
{
    // The new column goes to the end although row 0 is selected, and the insertion clears the
    // selection.
    data.SetSelected(0);
    SString keyword("$FIL");
    list->InsertKeyword(keyword, sample);
    EXPECT_FALSE(data.AnySelected());
    ASSERT_EQ(list->CountRows(), 3);
    EXPECT_EQ(Attr(2, XMLAttr_TE_CO_ValueType), "Keyword");
    EXPECT_EQ(Attr(2, XMLAttr_TE_CO_KeywordName), "$FIL");
    EXPECT_EQ(Attr(2, XMLAttr_TE_CO_Name), "$FIL");
    SString expected;
    SampleIDT id = sample->GetSampleID();
    // The column stores the sample's ID with batch number 0, so the local copy is set to that
    // before it is turned into the expected text.
    id.batchID = 0;
    id.ConvertToString(expected);
    EXPECT_EQ(Attr(2, XMLElem_TE_CO_Sample), Str(expected));
    // Without a sample the column is still added, as row 3, and its sample attribute reads as
    // empty.
    list->InsertKeyword(keyword, nullptr);
    EXPECT_EQ(Attr(3, XMLElem_TE_CO_Sample), "");
}

}  // namespace
