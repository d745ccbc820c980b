// OK and Update of the statistic table window: rows, columns, titles and
// style written into the table, sizes kept by what a row or column shows,
// and statistic nodes made on request.
#include "Tests/Source/LayoutEditor/StatTables/StatTableDialogFixture.h"

#include "SClass/PanesAndViews/SPopUpPalette.h"

namespace {

using namespace stattabledlg;

// Drives the window by messages and list cells, then looks at the table itself. Each test gets its
// own pair of samples, table and window, so sizes and styles set in one test don't reach the next.
class StatTableApplyTest : public StatTableDialogFixture {
protected:
    void SetUp() override
    {
        StatTableDialogFixture::SetUp();
        alpha = &AddSample("Alpha");
        beta = &AddSample("Beta");
    }
    // Rows Alpha and Beta, columns $FIL and Count, with fixed sizes: header
    // 57, Alpha 67, Beta 77; $FIL 87, Count 97 (none of them a measured size).
    FLEStatTable* SizedTable()
    {
        FLEStatTable* table = MakeTable({{alpha->sample, ""}, {beta->sample, ""}},
                                        {{kStatTableKeyword, "$FIL", ""}, {kStatTableStatistic, "Count", ""}},
                                        {"File", "Count"});
        // The two pointers lead to the table's own lists, so SetSize changes the table directly.
        // They are fetched after the table is built, when the lists already have an entry for the
        // header, each row and each column.
        LArray* widths = nullptr;
        LArray* heights = nullptr;
        StatTableSizeLists(*table, widths, heights);
        for (auto [i, h] : {std::pair{0, 57}, {1, 67}, {2, 77}})
            SetSize(heights, i, h);
        SetSize(widths, 0, 87);
        SetSize(widths, 1, 97);
        return table;
    }
    // The rendered row heights, or with widths the column widths.
    static std::vector<SInt32> Sizes(FLEStatTable* table, bool widthsWanted)
    {
        LArray* widths = nullptr;
        LArray* heights = nullptr;
        StatTableSizeLists(*table, widths, heights);
        LArray* list = widthsWanted ? widths : heights;
        std::vector<SInt32> out;
        // A missing list gives an empty vector, so a comparison fails with a readable message
        // instead of crashing.
        for (SInt32 i = 0; list != nullptr && i < SInt32(list->GetCount()); ++i)
            out.push_back(SizeAt(list, i));
        return out;
    }
    static std::vector<SInt32> Heights(FLEStatTable* table) { return Sizes(table, false); }
    static std::vector<SInt32> Widths(FLEStatTable* table) { return Sizes(table, true); }
    static std::vector<std::string> Titles(FLEStatTable* table)
    {
        std::vector<std::string> out;
        for (SInt32 i = 0; i < table->HeaderTitles().GetCount(); ++i)
            out.push_back(ItemTestText(*table->HeaderTitles()[i]));
        return out;
    }
    // Looks at direct children only. The cast passes over child populations, and statistics
    // further down the tree aren't counted.
    static SInt32 CountStats(FAnalysisNode* population, EStatType kind)
    {
        SInt32 n = 0;
        for (STreeNode* child = population->Child(); child != nullptr; child = child->Next())
            if (auto* stat = dynamic_cast<FStatNode*>(child); stat != nullptr && stat->GetStatType() == kind)
                ++n;
        return n;
    }

    ItemTestSample* alpha = nullptr;
    ItemTestSample* beta = nullptr;
};

// The first Update changes nothing and must keep every size. The second follows an edit of the
// rows, where a height kept by position would go to the wrong row.
TEST_F(StatTableApplyTest, RowsAndColumnsKeepTheirSizesByWhatTheyShowNotWhereTheyStand)
{
    FLEStatTable* table = SizedTable();
    FLEStatTableInfo* dialog = Open(table);
    ASSERT_NE(dialog, nullptr);
    Send(dialog, 'Upda');
    EXPECT_EQ(Heights(table), (std::vector<SInt32>{57, 67, 77}));
    EXPECT_EQ(Widths(table), (std::vector<SInt32>{87, 97}));

    // Beta first, and a second row of Alpha: both of Alpha's take its height.
    SNodeListView& rws = *dialog->GetRowList();
    rws.MoveRow(1, 0);
    // After the move row 0 is Beta and row 1 is Alpha. Writing to row 2, past the end, adds a row,
    // and copying its three cells makes it a second Alpha. The heights become 57 for the header,
    // 77 for Beta and 67 twice for Alpha.
    for (SInt32 c = 0; c < 3; ++c)
        SetStatListCell(rws, 2, c, StatListCell(rws, 1, c));
    Send(dialog, 'Upda');
    ASSERT_EQ(table->CountRows(), 3);
    EXPECT_EQ(table->RowAt(0)->sample.sampleID, beta->sample->GetSampleID().sampleID);
    EXPECT_EQ(Heights(table), (std::vector<SInt32>{57, 77, 67, 67}));
}

// Both columns get the same population, yet only the statistic shows something else because of it.
// So $FIL stays at 87, while Count must be measured anew and may not keep 97.
TEST_F(StatTableApplyTest, AStatisticOnAnotherPopulationLosesItsWidthAKeywordKeepsIt)
{
    FLEStatTable* table = SizedTable();
    FLEStatTableInfo* dialog = Open(table);
    ASSERT_NE(dialog, nullptr);
    FLEStatListView& cols = *dialog->GetColumnList();
    const SString a(ItemTestPath(alpha->a).c_str());
    // Cell 2 of a column entry is its population; cells 0, 1 and 3 are kind, command and title.
    SetStatListCell(cols, 0, 2, a);
    SetStatListCell(cols, 1, 2, a);
    Close(dialog, 'Okay');
    EXPECT_EQ(FLEStatTableInfo::GetOpenDialog(), nullptr);
    const std::vector<SInt32> widths = Widths(table);
    ASSERT_EQ(widths.size(), 2u);
    EXPECT_EQ(widths[0], 87);
    EXPECT_NE(widths[1], 97);
    EXPECT_EQ(ItemTestText(table->ColumnAt(1)->path), ItemTestPath(alpha->a));
}

// The property column has a path of its own and names it again after the return in its title.
// Update must leave the path in the column, and must not give one to Count, which had none.
TEST_F(StatTableApplyTest, AColumnsPopulationOutlivesUpdateWhileRowsArePopulations)
{
    const std::string b = ItemTestPath(alpha->b);
    FLEStatTable* table = MakeTable({{alpha->sample, ItemTestPath(alpha->a)}},
                                    {{kStatTableProperty, "Comment", b}, {kStatTableStatistic, "Count", ""}},
                                    {"Comment\r" + b, "Count"});
    // Set before the window opens, so that the window starts from a table whose rows are
    // populations.
    table->GetStyle().rowsAreSamples = 0;
    FLEStatTableInfo* dialog = Open(table);
    ASSERT_NE(dialog, nullptr);
    // The second pass works on what the first one wrote back, so a path that only survives a
    // single Update is caught too.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        Send(dialog, 'Upda');
        ASSERT_EQ(table->CountColumns(), 2);
        EXPECT_EQ(ItemTestText(table->ColumnAt(0)->path), b);
        EXPECT_EQ(ItemTestText(table->ColumnAt(1)->path), "");
    }
    Close(dialog, 'Cncl');
}

// The box acts for one Update and then clears itself, so a later Update keeps sizes again. The
// measured sizes depend on fonts, so the test only asks that none of the fixed numbers is left.
TEST_F(StatTableApplyTest, ResizeLeavesEverySizeAutomaticOnceAndUnticksItself)
{
    FLEStatTable* table = SizedTable();
    FLEStatTableInfo* dialog = Open(table);
    ASSERT_NE(dialog, nullptr);
    Pane<LControl>(dialog, 'Resi')->SetValue(1);
    Send(dialog, 'Upda');
    EXPECT_EQ(Pane<LControl>(dialog, 'Resi')->GetValue(), 0);
    for (SInt32 h : Heights(table))
        EXPECT_TRUE(h != 57 && h != 67 && h != 77) << h;
    for (SInt32 w : Widths(table))
        EXPECT_TRUE(w != 87 && w != 97) << w;
}

// Without titles the old list is {67, 77}, with Alpha at index 0. Update makes the title "$FIL",
// which adds a header row and moves Alpha to index 1. Reading the old list as if it had a header
// already would give Alpha 77, so the pairing has to use the titles from before the change.
TEST_F(StatTableApplyTest, OldHeightsPairWithRowsByTheTitlesTheTableHadBefore)
{
    // No titles: height 0 is Alpha's.
    FLEStatTable* table = MakeTable({{alpha->sample, ""}, {beta->sample, ""}}, {{kStatTableKeyword, "$FIL", ""}}, {});
    LArray* widths = nullptr;
    LArray* heights = nullptr;
    StatTableSizeLists(*table, widths, heights);
    ASSERT_EQ(SInt32(heights->GetCount()), 2);
    SetSize(heights, 0, 67);
    SetSize(heights, 1, 77);
    FLEStatTableInfo* dialog = Open(table);
    ASSERT_NE(dialog, nullptr);
    Send(dialog, 'Upda');
    EXPECT_EQ(Titles(table), (std::vector<std::string>{"$FIL"}));
    const std::vector<SInt32> after = Heights(table);
    ASSERT_EQ(after.size(), 3u);
    EXPECT_NE(after[0], 67) << "the new header row takes no data row's height";
    EXPECT_EQ(after[1], 67);
    EXPECT_EQ(after[2], 77);
}

// An empty title is built from the command and, if there is one, the population on a second line:
// Count with CD3 gives "Count\rCD3". A typed backslash stands for a line break, so the entry
// "File\name" is stored with a return. Kinds are accepted in lower case as well, and Formula
// becomes a text column.
TEST_F(StatTableApplyTest, TitlesAndKindsComeFromTheColumnEntries)
{
    FLEStatTable* table = MakeTable({{alpha->sample, ""}}, {}, {});
    // Starts at 1 so that the check after OK can see the changed title clear it.
    table->GetStyle().createdByTableEditor = 1;
    FLEStatTableInfo* dialog = Open(table);
    ASSERT_NE(dialog, nullptr);
    FLEStatListView& cols = *dialog->GetColumnList();
    struct Entry {
        const char* kind;
        const char* command;
        const char* subset;
        const char* title;
    } entries[] = {{"statistic", "Count", "CD3", ""},
                   {"Keyword", "$FIL", "", "File\\name"},
                   {"Formula", "x", "", ""},
                   {"Property", "GateName", "", ""}};
    // The table has no columns yet; writing cells to rows 0 to 3 of the list creates the entries.
    for (SInt32 i = 0; i < 4; ++i) {
        SetStatListCell(cols, i, 0, SString(entries[i].kind));
        SetStatListCell(cols, i, 1, SString(entries[i].command));
        SetStatListCell(cols, i, 2, SString(entries[i].subset));
        SetStatListCell(cols, i, 3, SString(entries[i].title));
    }
    Close(dialog, 'Okay');
    EXPECT_EQ(Titles(table), (std::vector<std::string>{"Count\rCD3", "File\rname", "x", "GateName"}));
    const UInt8 kinds[] = {kStatTableStatistic, kStatTableKeyword, kStatTableText, kStatTableProperty};
    for (SInt32 i = 0; i < 4; ++i)
        EXPECT_EQ(table->ColumnAt(i)->pieceType, kinds[i]) << i;
    EXPECT_EQ(table->GetStyle().createdByTableEditor, 0) << "the first title changed";

    // Shown again with the backslash; OK again without a change changes no title.
    dialog = Open(table);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Cell(*dialog->GetColumnList(), 1, 3), "File\\name");
    Close(dialog, 'Okay');
    EXPECT_EQ(Titles(table), (std::vector<std::string>{"Count\rCD3", "File\rname", "x", "GateName"}));
}

// Each pane gets its own value, and OK must carry it to the matching style field. The two
// justification menus count from 1 while the style counts from 0, so 3 is stored as 2 and 1 as 0.
// Grid width and margins go over unchanged.
TEST_F(StatTableApplyTest, TheStylePanesGoIntoTheTable)
{
    FLEStatTable* table = SizedTable();
    FLEStatTableInfo* dialog = Open(table);
    ASSERT_NE(dialog, nullptr);
    const RGBColor red{0xFFFF, 0, 0};
    Pane<SPopUpPalette>(dialog, 'FlCl')->SetColor(red);
    Pane<LControl>(dialog, 'RowH')->SetValue(0);
    Pane<LControl>(dialog, 'ColH')->SetValue(1);
    Pane<LControl>(dialog, 'GrWt')->SetValue(4);
    Pane<LControl>(dialog, 'HJus')->SetValue(3);
    Pane<LControl>(dialog, 'VJus')->SetValue(1);
    Pane<LEditField>(dialog, 'HMar')->SetValue(7);
    Pane<LEditField>(dialog, 'VMar')->SetValue(2);
    Close(dialog, 'Okay');
    const FLEStatTable::Style& style = table->GetStyle();
    EXPECT_EQ(style.stFillColor.red, 0xFFFF);
    EXPECT_EQ(style.stFillColor.green, 0);
    EXPECT_EQ(style.firstRowHeader, 0);
    EXPECT_EQ(style.firstColHeader, 1);
    EXPECT_EQ(style.tableGridWidth, 4);
    EXPECT_EQ(style.horizontalJustification, 2);
    EXPECT_EQ(style.verticalJustification, 0);
    EXPECT_EQ(style.horizontalMargin, 7);
    EXPECT_EQ(style.verticalMargin, 2);
}

// Two rows by two columns give four cells. Alpha's A already has a Count and must not get a
// second; Beta's A lacks one and gets it. "/Nowhere" names no population in either sample, so
// nothing is made for it.
TEST_F(StatTableApplyTest, CreateStatisticsAddsOnlyTheMissingOnesOnExistingPopulations)
{
    AddStat(alpha->a, kStat_Count);
    const std::string a = ItemTestPath(alpha->a);
    FLEStatTable* table = MakeTable({{alpha->sample, ""}, {beta->sample, ""}},
                                    {{kStatTableStatistic, "Count", a}, {kStatTableStatistic, "Count", "/Nowhere"}},
                                    {});
    FLEStatTableInfo* dialog = Open(table);
    ASSERT_NE(dialog, nullptr);
    Pane<LControl>(dialog, 'AddS')->SetValue(1);
    Close(dialog, 'Okay');
    // The tick is remembered in a static member, which the fixture sets to 0 before each test.
    EXPECT_EQ(FLEStatTableInfo::lastSavedSubsetsValue, 1);
    EXPECT_EQ(CountStats(alpha->a, kStat_Count), 1) << "Alpha's A had its count";
    EXPECT_EQ(CountStats(beta->a, kStat_Count), 1) << "Beta's A gets one";
    EXPECT_EQ(CountStats(beta->c, kStat_Count), 0);
}

}  // namespace
