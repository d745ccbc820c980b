// The summary statistics dialog of a table definition and its group dialog:
// the rows it lists, the statistics its pop-up adds, the groups of the
// two-group tests, and the "SummaryStatistics" element Done stores; the
// texts that stand for the groups in the list, both ways.
#include "SClass/PanesAndViews/RowTableView.h"
#include "Tests/Source/Tables/TableDialogTestSupport.h"

using namespace tabledlgtest;

namespace {

const char* const kSummaryColumns = "<Column valueType=\"Keyword\" keyword=\"Dose\" name=\"Dose\"/>"
                                    "<Column valueType=\"Keyword\" keyword=\"Well\" name=\"Well\"/>";

// One "Statistic" as "type|name|value|group, group": a group as its name
// and its constraints "column comparator value".
std::string SummaryStatisticText(SXMLElement* statistic)
{
    SString type, name, value;
    statistic->GetAttributeValue(XMLAttr_TE_SS_StatType, type);
    statistic->GetAttributeValue(XMLAttr_TE_SS_StatName, name);
    statistic->GetAttributeValue(XMLAttr_TE_SS_StatValue, value);
    std::string text = Str(type) + "|" + Str(name) + "|" + Str(value) + "|";
    for (SInt32 g = 0; g < statistic->GetElementCount(); ++g) {
        SXMLElement* group = statistic->GetElementAt(g);
        SString groupName;
        group->GetAttributeValue(XMLAttr_TE_SS_GroupName, groupName);
        if (g > 0) text += ", ";
        text += Str(groupName);
        for (SInt32 c = 0; c < group->GetElementCount(); ++c) {
            SXMLElement* constraint = group->GetElementAt(c);
            SString column, comparator, compared;
            constraint->GetAttributeValue(XMLAttr_TE_GC_ColumnName, column);
            constraint->GetAttributeValue(XMLAttr_TE_GC_Comparator, comparator);
            constraint->GetAttributeValue(XMLAttr_TE_GC_Value, compared);
            text += " [" + Str(column) + " " + Str(comparator) + " " + Str(compared) + "]";
        }
    }
    return text;
}

class TableSummaryDialogTest : public TableDialogFixture {
protected:
    // A table of the two keyword columns with the summary element given,
    // added to the editor and selected.
    void AddSummaryTable(const std::string& summary)
    {
        SXMLElement table;
        SString text(("<Table name=\"T\">" + std::string(kSummaryColumns) + summary + "</Table>\r").c_str());
        ASSERT_TRUE(table.StreamFrom(text));
        tableRow = Editor()->MakeRecordFromXML(&table);
        Editor()->SetSelected(tableRow);
    }
    // The stored statistics; "none" without a summary element.
    std::vector<std::string> Stored()
    {
        std::unique_ptr<SXMLElement> table(Editor()->GetRecordAsXML(tableRow, true, false));
        SXMLElement* summary = table != nullptr ? table->GetFirstElement(XMLElem_TE_SS_SummaryStatistics) : nullptr;
        if (summary == nullptr) return {"none"};
        std::vector<std::string> out;
        for (SInt32 i = 0; i < summary->GetElementCount(); ++i)
            out.push_back(SummaryStatisticText(summary->GetElementAt(i)));
        return out;
    }
    static EditRowTableView* ListOf(LWindow& d) { return PaneOf<EditRowTableView>(d, 'Stts'); }
    static std::vector<std::string> Row(LWindow& d, SInt32 row)
    {
        std::vector<std::string> out;
        for (SInt32 c = 0; c < 3; ++c) {
            const SString* cell = ListOf(d)->GetCell(row, c);
            out.push_back(cell != nullptr ? Str(*cell) : "");
        }
        return out;
    }
    static void SelectRows(std::vector<SInt32> rows)
    {
        Look([rows](LWindow& d) {
            ListOf(d)->ClearAllSelections(false);
            for (SInt32 r : rows) ListOf(d)->SetRowSelected(r, true, false);
        });
    }
    // The group dialog's answers: its title, then each constraint as
    // (column item, comparator item, value), then Apply.
    struct Constraint {
        SInt32 column;
        SInt32 comparator;
        const char* value;
    };
    static void DefineGroup(const char* title, std::vector<Constraint> constraints)
    {
        if (title != nullptr) SetField('GNam', title);
        for (size_t k = 0; k < constraints.size(); ++k) {
            const Constraint c = constraints[k];
            Look([k, c](LWindow& d) {
                PaneOf<SPopupMenu>(d, PaneIDT('VTp1' + k))->SetValue(c.column);
                PaneOf<SPopupMenu>(d, PaneIDT('VCm1' + k))->SetValue(c.comparator);
                PaneOf<LEditField>(d, PaneIDT('VL11' + k))->SetText(c.value);
            });
        }
        Press('Appl');
    }

    SInt32 tableRow = -1;
};

}  // namespace

// Without a summary element, and with the preference on, the dialog starts
// from Mean and StdDev; Done stores them. Cancel stores nothing.
TEST_F(TableSummaryDialogTest, StartsFromTheDefaultSummaryAndDoneStoresIt)
{
    AddSummaryTable("");
    Look([](LWindow& d) {
        ASSERT_EQ(ListOf(d)->GetNRows(), 2);
        EXPECT_EQ(Row(d, 0), (std::vector<std::string>{"Mean", "Mean", ""}));
        EXPECT_EQ(Row(d, 1), (std::vector<std::string>{"StdDev", "StdDev", ""}));
        EXPECT_EQ(ListOf(d)->GetColWidth(0), 146);
        EXPECT_EQ(ListOf(d)->GetColWidth(3), 0);
        Screenshot(d, "table_summary_statistics_4217.png");
    });
    Press('Cncl');
    Editor()->SummaryStatDialog();
    EXPECT_EQ(Stored(), (std::vector<std::string>{"none"}));

    Press('Done');
    Editor()->SummaryStatDialog();
    EXPECT_EQ(Stored(), (std::vector<std::string>{"Mean|Mean||", "StdDev|StdDev||"}));
}

// Each item of the statistic pop-up adds its row, titled by its type; the
// percentile comes from the field, kept within 0 to 100.
TEST_F(TableSummaryDialogTest, ThePopupAddsOneRowPerStatistic)
{
    struct Case {
        SInt32 item;
        const char* percentile;
        const char* stored;
    };
    const Case cases[] = {
        {2, "50", "Mean|Mean||"},
        {3, "50", "StdDev|StdDev||"},
        {6, "150", "Percentile|Percentile: 100|100|"},
        {6, "-5", "Percentile|Percentile: 0|0|"},
        {6, "25", "Percentile|Percentile: 25|25|"},
        {10, "50", "IQR|IQR||"},
        {11, "50", "Count|Count||"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        data.Clear();
        Editor()->Clear();
        AddSummaryTable("<SummaryStatistics><Statistic type=\"Median\" name=\"Md\"/></SummaryStatistics>");
        SetField('%tle', c.percentile);
        SetValue('Stat', c.item);
        Look([](LWindow& d) {
            EXPECT_EQ(PaneOf<SPopupMenu>(d, 'Stat')->GetValue(), 1);
            ASSERT_EQ(ListOf(d)->GetNRows(), 2);
            EXPECT_FALSE(ListOf(d)->GetRowSelected(0));
            EXPECT_TRUE(ListOf(d)->GetRowSelected(1));
        });
        Press('Done');
        Editor()->SummaryStatDialog();
        EXPECT_EQ(Stored(), (std::vector<std::string>{"Median|Md||", c.stored}));
    }
}

// A t-test asks for its two groups in turn and is added only when both are
// applied; the constraints name the columns by title.
TEST_F(TableSummaryDialogTest, ATwoGroupTestNeedsBothGroups)
{
    AddSummaryTable("");
    // Column items: 1 none, 2 "Dose", 3 "Well"; comparator 2 is Equal.
    SetValue('Stat', 12);
    Look([](LWindow& d) {
        EXPECT_EQ(FieldText(d, 'GNam'), "Group 1");
        EXPECT_EQ(CaptionOf(d, 'GrID'), "Define group 1 of 2");
        EXPECT_EQ(MenuItems(d, 'VTp1').size(), 3u);
        Screenshot(d, "table_summary_group_4218.png");
    });
    DefineGroup("Low", {{2, 2, "1"}, {3, 8, "A"}});
    Look([](LWindow& d) { EXPECT_EQ(CaptionOf(d, 'GrID'), "Define group 2 of 2"); });
    Press('Canc');
    Look([](LWindow& d) { EXPECT_EQ(ListOf(d)->GetNRows(), 2); });

    SetValue('Stat', 12);
    DefineGroup("Low", {{2, 2, "1"}, {3, 8, "A"}});
    DefineGroup(nullptr, {{2, 3, "1"}, {1, 2, "ignored"}});
    Look([](LWindow& d) { EXPECT_EQ(Row(d, 2), (std::vector<std::string>{"TTest", "TTest", "Low; Group 2"})); });
    Press('Done');
    Editor()->SummaryStatDialog();
    EXPECT_EQ(Stored(), (std::vector<std::string>{"Mean|Mean||", "StdDev|StdDev||",
                                                   "TTest|TTest||Low [Dose Equal 1] [Well Contains A], "
                                                   "Group 2 [Dose NotEqual 1]"}));
}

// The group button needs a selection that agrees on being a two-group
// test or not; it edits the groups of every selected row. A constraint
// whose column title is gone is dropped.
TEST_F(TableSummaryDialogTest, TheGroupButtonEditsTheGroupsOfAgreeingRows)
{
    AddSummaryTable("<SummaryStatistics>"
                    "<Statistic type=\"TTest\"><Group name=\"A\"><Constraint columnName=\"Old\" comparator=\"Equal\" "
                    "value=\"x\"/><Constraint columnName=\"Dose\" comparator=\"Less\" value=\"5\"/></Group>"
                    "<Group name=\"B\"/></Statistic>"
                    "<Statistic type=\"Mean\"/><Statistic type=\"Count\"/></SummaryStatistics>");
    SelectRows({0, 1});
    Look([](LWindow& d) { EXPECT_FALSE(PaneOf<LPane>(d, 'Grup')->IsEnabled()); });
    SelectRows({1, 2});
    Look([](LWindow& d) { EXPECT_TRUE(PaneOf<LPane>(d, 'Grup')->IsEnabled()); });

    // The Mean and Count rows have no group: the one new group goes to both.
    Press('Grup');
    DefineGroup("High", {{2, 4, "5"}});
    SelectRows({0});
    Press('Grup');
    Look([](LWindow& d) {
        EXPECT_EQ(FieldText(d, 'GNam'), "A");
        EXPECT_EQ(PaneOf<SPopupMenu>(d, 'VTp1')->GetValue(), 2);
        EXPECT_EQ(PaneOf<SPopupMenu>(d, 'VCm1')->GetValue(), 6);
        EXPECT_EQ(FieldText(d, 'VL11'), "5");
        EXPECT_EQ(PaneOf<SPopupMenu>(d, 'VTp2')->GetValue(), 1);
    });
    Press('Appl');
    Press('Appl');
    Press('Done');
    Editor()->SummaryStatDialog();
    EXPECT_EQ(Stored(), (std::vector<std::string>{"TTest|TTest||A [Dose Less 5], B", "Mean|Mean||High [Dose Greater 5]",
                                                   "Count|Count||High [Dose Greater 5]"}));
}

// A click on a row selects it, as the group button needs; a double click
// opens its groups.
TEST_F(TableSummaryDialogTest, AClickSelectsTheRowAndADoubleClickEditsItsGroups)
{
    AddSummaryTable("<SummaryStatistics><Statistic type=\"Mean\"/><Statistic type=\"Count\"/></SummaryStatistics>");
    auto clickRow = [](LWindow& d, SInt32 row, UInt32 when) {
        EditRowTableView* list = ListOf(d);
        SPoint32 port;
        list->ImageToPortPoint(SPoint32{20, list->RowTop(row) + 3}, port);
        SMouseDownEvent down{};
        down.wherePort = Point{SInt16(port.v), SInt16(port.h)};
        down.macEvent.what = mouseDown;
        down.macEvent.when = when;
        down.macEvent.where = down.wherePort;
        list->Click(down);
    };
    Look([&](LWindow& d) { clickRow(d, 1, 1000); });
    Look([](LWindow& d) {
        EXPECT_FALSE(ListOf(d)->GetRowSelected(0));
        EXPECT_TRUE(ListOf(d)->GetRowSelected(1));
        EXPECT_TRUE(PaneOf<LPane>(d, 'Grup')->IsEnabled());
    });
    Look([&](LWindow& d) { clickRow(d, 1, 1005); });
    Look([](LWindow& d) { EXPECT_EQ(CaptionOf(d, 'GrID'), "Define group 1 of 1"); });
    Press('Canc');
    Press('Cncl');
    Editor()->SummaryStatDialog();
}

// Cancelling one group of a row keeps all its groups as they were.
TEST_F(TableSummaryDialogTest, CancellingAGroupKeepsTheRowsGroups)
{
    AddSummaryTable("<SummaryStatistics><Statistic type=\"TTest\"><Group name=\"A\"/><Group name=\"B\"/></Statistic>"
                    "</SummaryStatistics>");
    SelectRows({0});
    Press('Grup');
    DefineGroup("Renamed", {});
    Press('Canc');
    Look([](LWindow& d) { EXPECT_EQ(Row(d, 0)[2], "A; B"); });
    Press('Done');
    Editor()->SummaryStatDialog();
    EXPECT_EQ(Stored(), (std::vector<std::string>{"TTest|TTest||A, B"}));
}

// A group title holding the separator still reaches its own group.
TEST_F(TableSummaryDialogTest, ATitleHoldingTheSeparatorStaysWithItsGroup)
{
    AddSummaryTable("<SummaryStatistics><Statistic type=\"TTest\"><Group name=\"x; y\"/><Group name=\"z\"/>"
                    "</Statistic></SummaryStatistics>");
    SelectRows({0});
    Press('Grup');
    Look([](LWindow& d) { EXPECT_EQ(FieldText(d, 'GNam'), "x; y"); });
    Press('Appl');
    Look([](LWindow& d) { EXPECT_EQ(FieldText(d, 'GNam'), "z"); });
    Press('Appl');
    Press('Done');
    Editor()->SummaryStatDialog();
    EXPECT_EQ(Stored(), (std::vector<std::string>{"TTest|TTest||x; y, z"}));
}

// The group texts of the list, both ways: titles (unnamed groups numbered)
// and one line of XML per group, and back to the same groups.
TEST_F(TableSummaryDialogTest, GroupTextsConvertBothWays)
{
    struct Case {
        const char* what;
        const char* statistic;
        const char* titles;
        size_t groups;
    };
    const Case cases[] = {
        {"no group", "<Statistic type=\"Mean\"/>", "", 0},
        {"one named group", "<Statistic type=\"Mean\"><Group name=\"Low\"><Constraint columnName=\"Dose\" "
                            "comparator=\"Less\" value=\"5\"/></Group></Statistic>",
         "Low", 1},
        {"an unnamed group is numbered",
         "<Statistic type=\"TTest\"><Group name=\"A\"/><Group><Constraint columnName=\"W\" comparator=\"Contains\" "
         "value=\"a; b\"/></Group></Statistic>",
         "A; Group #2", 2},
        {"other children are no groups", "<Statistic type=\"Mean\"><Note/><Group name=\"G\"/></Statistic>", "G", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SXMLElement statistic;
        SString text((std::string(c.statistic) + "\r").c_str());
        ASSERT_TRUE(statistic.StreamFrom(text));
        SString titles("stale"), definitions("stale");
        Editor()->ConvertGroupInfoToString(&statistic, titles, definitions);
        EXPECT_EQ(Str(titles), c.titles);
        EXPECT_EQ(Str(definitions).find('\r'), std::string::npos);

        SXMLElement back(SString(XMLElem_TE_SS_Statistic), 0);
        back.AddAttribute(XMLAttr_TE_SS_StatType, SString("Mean"));
        Editor()->ConvertGroupInfoToXML(definitions, &back);
        ASSERT_EQ(size_t(back.GetElementCount()), c.groups);
        SString backTitles, backDefinitions;
        Editor()->ConvertGroupInfoToString(&back, backTitles, backDefinitions);
        EXPECT_EQ(Str(backTitles), c.titles);
        EXPECT_EQ(Str(backDefinitions), Str(definitions));
    }
    SXMLElement none(SString(XMLElem_TE_SS_Statistic), 0);
    SString blank(" \t");
    Editor()->ConvertGroupInfoToXML(blank, &none);
    EXPECT_EQ(none.GetElementCount(), 0);
}
