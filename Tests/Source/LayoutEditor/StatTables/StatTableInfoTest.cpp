// The statistic table window: what it shows of a table, inserting columns,
// statistics chosen elsewhere, switching rows between samples and
// populations, control rows written at once, one window at a time, and a
// picture of the window.
#include "Tests/Source/LayoutEditor/StatTables/StatTableDialogFixture.h"

#include "Platform/PowerPlant/LWindow.h"
#include "Source/Documents/LayoutEditor/FLayout/FLEItemStatTable.h"

#include <filesystem>

namespace {

using namespace stattabledlg;

// The helpers turn the window's two lists into strings, so that one comparison covers the number
// of entries, their order and their texts.
class StatTableInfoTest : public StatTableDialogFixture {
protected:
    static std::vector<std::string> ColumnEntries(FLEStatTableInfo* dialog)
    {
        std::vector<std::string> out;
        FLEStatListView& cols = *dialog->GetColumnList();
        for (SInt32 r = 0; r < cols.GetNRows(); ++r)
            out.push_back(Cell(cols, r, 0) + "|" + Cell(cols, r, 1) + "|" + Cell(cols, r, 2));
        return out;
    }
    // Asks the list where its name and path columns stand. A whole sample reads "Alpha|" while
    // rows are samples and "Alpha|Ungated" while they are populations.
    static std::vector<std::string> RowEntries(FLEStatTableInfo* dialog)
    {
        std::vector<std::string> out;
        SNodeListView& rws = *dialog->GetRowList();
        for (SInt32 r = 0; r < rws.GetNRows(); ++r)
            out.push_back(Cell(rws, r, rws.sampleNameColumn) + "|" + Cell(rws, r, rws.pathColumn));
        return out;
    }
    // Setting the value is the user's action here: no message is sent after it, yet the window
    // inserts columns or switches its rows. The assertion returns from this helper alone, so the
    // calling test goes on.
    static void SetControl(FLEStatTableInfo* dialog, PaneIDT id, SInt32 value)
    {
        auto* control = Pane<LControl>(dialog, id);
        ASSERT_NE(control, nullptr);
        control->SetValue(value);
    }
    // A missing control reads as -1, which no expectation here uses, so the comparison fails
    // instead of following a null pointer.
    static SInt32 Value(FLEStatTableInfo* dialog, PaneIDT id)
    {
        auto* control = Pane<LControl>(dialog, id);
        return control != nullptr ? control->GetValue() : -1;
    }
};

// The table has neither rows nor columns, so the subset menu has one entry although the workspace
// already holds a sample. Listing one of its populations as a row is what fills the menu.
TEST_F(StatTableInfoTest, ANewTableOffersItsStyleAndFillsTheSubsetsOnceAPopulationIsListed)
{
    ItemTestSample& s = AddSample("Alpha");
    auto* table = new FLEStatTable(nullptr, view.get());
    view->AddDrawObject(table);
    FLEStatTableInfo* dialog = Open(table);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(Pane<LPane>(dialog, 'Styl')->IsVisible());
    EXPECT_EQ(Value(dialog, 'Resi'), 1);
    EXPECT_EQ(Pane<LPane>(dialog, 'ApVw')->GetVisibleState(), triState_Off) << "the style section starts closed";
    auto* subsets = Pane<SPopupMenu>(dialog, 'Subs');
    EXPECT_EQ(subsets->GetCount(), 1);

    DropNode(*dialog->GetRowList(), s.a, 'Flv3');
    // The drop goes straight to the list, so a message passes through the window before the menu
    // is counted.
    Send(dialog, 'Subs');
    EXPECT_EQ(subsets->GetCount(), 1 + 3) << "Ungated, then the sample's populations";
    SString first;
    subsets->GetStringValue(1, first);
    EXPECT_EQ(ItemTestText(first), "Ungated");
    EXPECT_TRUE(subsets->IsEnabled());
}

// An insertion takes the subset chosen at that moment: the column inserted before the choice stays
// without one, and a property column takes none even afterwards.
TEST_F(StatTableInfoTest, InsertedColumnsTakeTheChosenSubsetOnlyWhenOneIsChosen)
{
    ItemTestSample& s = AddSample("Alpha");
    FLEStatTable* table = MakeTable({{s.sample, ""}}, {{kStatTableKeyword, "$FIL", ""}}, {"File"});
    FLEStatTableInfo* dialog = Open(table);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(Pane<LPane>(dialog, 'InsS')->IsVisible());
    EXPECT_FALSE(Pane<LPane>(dialog, 'Inse')->IsVisible());
    EXPECT_FALSE(Pane<LPane>(dialog, 'Styl')->IsVisible());
    EXPECT_EQ(Value(dialog, 'Resi'), 0);

    SetControl(dialog, 'InsS', 3);
    auto* subsets = Pane<SPopupMenu>(dialog, 'Subs');
    ASSERT_GT(subsets->GetCount(), 1);
    subsets->SetValue(2);
    SString chosen;
    subsets->GetStringValue(chosen);
    // The same entry chosen a second time has to insert again, now with the subset.
    SetControl(dialog, 'InsS', 3);
    SetControl(dialog, 'InsS', 2);
    // The keyword column was made with an empty path and reads Ungated, while the first inserted
    // one has a blank cell: the whole sample is kept apart from no population named.
    EXPECT_EQ(ColumnEntries(dialog),
              (std::vector<std::string>{"Keyword|$FIL|Ungated", "Statistic|Count|",
                                        "Statistic|Count|" + ItemTestText(chosen), "Property|SampleName|"}));
    EXPECT_EQ(Value(dialog, 'InsS'), 1);
    EXPECT_EQ(Value(dialog, 'Inse'), 1);
}

TEST_F(StatTableInfoTest, StatisticsChosenElsewhereArriveWithTheNextMessage)
{
    ItemTestSample& s = AddSample("Alpha");
    FLEStatTable* table = MakeTable({{s.sample, ""}}, {}, {});
    FLEStatTableInfo* dialog = Open(table);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetGraphNode(), s.root);
    *dialog->ChosenStats()[0] = SString("Median:FL1-H");
    *dialog->ChosenStats()[1] = SString("Count");
    // Both names become statistic columns on Ungated, in array order. The array must be empty
    // afterwards, or the same names would still be waiting at the next message.
    Send(dialog, 'Subs');
    EXPECT_EQ(ColumnEntries(dialog), (std::vector<std::string>{"Statistic|Median:FL1-H|Ungated", "Statistic|Count|Ungated"}));
    EXPECT_EQ(dialog->ChosenStats().GetCount(), 0);
    EXPECT_EQ(Value(dialog, 'AddS'), 1);
}

// Count stands on A and on C. When rows become populations the columns give up theirs, so the two
// turn into the same entry and one is left, while the sample row becomes Ungated. Cancelling the
// question leaves both lists as they were.
TEST_F(StatTableInfoTest, RowsBecomePopulationsAfterAskingWhenColumnsNamePopulations)
{
    struct Case {
        MessageT answer;
        std::vector<std::string> columns;
        std::vector<std::string> rows;
        UInt8 rowsAreSamples;
    };
    ItemTestSample& s = AddSample("Alpha");
    const std::string a = ItemTestPath(s.a), c = ItemTestPath(s.c);
    const Case cases[] = {
        {'Chan', {"Statistic|Count|"}, {"Alpha|Ungated"}, 0},
        {'Canc', {"Statistic|Count|" + a, "Statistic|Count|" + c}, {"Alpha|"}, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.answer == 'Chan' ? "changed" : "cancelled");
        FLEStatTable* table =
            MakeTable({{s.sample, ""}}, {{kStatTableStatistic, "Count", a}, {kStatTableStatistic, "Count", c}}, {});
        FLEStatTableInfo* dialog = Open(table);
        ASSERT_NE(dialog, nullptr);
        // The answer has to be queued first, because the question is asked while the control is
        // being set.
        TheNotificationDouble().confirmAnswers.Push(k.answer);
        SetControl(dialog, 'TSub', 1);
        ASSERT_EQ(TheNotificationDouble().confirmations.size(), 1u);
        EXPECT_EQ(TheNotificationDouble().confirmations[0].layout, kStatTableToSubsetsQuestion);
        // Clears the recorded question, so that the second case again counts exactly one.
        TheNotificationDouble().Reset();
        EXPECT_EQ(ColumnEntries(dialog), k.columns);
        EXPECT_EQ(RowEntries(dialog), k.rows);
        EXPECT_EQ(table->GetStyle().rowsAreSamples, k.rowsAreSamples) << "written at once";
        // After a cancelled question TSmp has to read 1 again, although TSub had been set.
        EXPECT_EQ(Value(dialog, 'TSmp'), k.rowsAreSamples);
        EXPECT_EQ(dialog->GetRowList()->samplesOnly, k.rowsAreSamples);
        Close(dialog, 'Cncl');
        EXPECT_EQ(table->GetStyle().rowsAreSamples, k.rowsAreSamples) << "Cancel keeps the row style";
    }
}

// Two population rows of one sample are the start. Moving adds a Count column for A and one for C,
// 1 + 2 = 3 columns; removing leaves the one on Ungated. Either way the two rows fall together
// into one sample row.
TEST_F(StatTableInfoTest, RowsBecomeSamplesMovingOrRemovingTheirPopulations)
{
    struct Case {
        MessageT answer;
        std::vector<std::string> columns;
    };
    ItemTestSample& s = AddSample("Alpha");
    const std::string a = ItemTestPath(s.a), c = ItemTestPath(s.c);
    const Case cases[] = {
        {'Move', {"Statistic|Count|Ungated", "Statistic|Count|" + a, "Statistic|Count|" + c}},
        {'Remo', {"Statistic|Count|Ungated"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.answer == 'Move' ? "moved" : "removed");
        FLEStatTable* table = MakeTable({{s.sample, a}, {s.sample, c}}, {{kStatTableStatistic, "Count", ""}}, {});
        // Tables from MakeTable start with rows as samples, so the style is changed before the
        // window reads it.
        table->GetStyle().rowsAreSamples = 0;
        FLEStatTableInfo* dialog = Open(table);
        ASSERT_NE(dialog, nullptr);
        ASSERT_EQ(RowEntries(dialog), (std::vector<std::string>{"Alpha|" + a, "Alpha|" + c}));
        TheNotificationDouble().confirmAnswers.Push(k.answer);
        SetControl(dialog, 'TSmp', 1);
        TheNotificationDouble().Reset();
        EXPECT_EQ(ColumnEntries(dialog), k.columns);
        EXPECT_EQ(RowEntries(dialog), (std::vector<std::string>{"Alpha|"}));
        EXPECT_EQ(table->GetStyle().rowsAreSamples, 1);
        // The sample dropped again is the row it already has.
        DropNode(*dialog->GetRowList(), s.root, 'Flv2');
        EXPECT_EQ(RowEntries(dialog), (std::vector<std::string>{"Alpha|"}));
        Close(dialog, 'Cncl');
    }
}

// A double click turns a row's control mark over. A row the table already has is changed in its
// record at once, so Cancel does not take it back; a row new in the list has no record yet and
// waits for the update.
TEST_F(StatTableInfoTest, ControlRowsGoIntoTheTableAtOnceAndCancelKeepsThem)
{
    ItemTestSample& s = AddSample("Alpha");
    ItemTestSample& t = AddSample("Beta");
    FLEStatTable* table = MakeTable({{s.sample, ""}, {t.sample, "", true}}, {{kStatTableKeyword, "$FIL", ""}}, {"File"});
    FLEStatTableInfo* dialog = Open(table);
    ASSERT_NE(dialog, nullptr);
    SNodeListView& rws = *dialog->GetRowList();
    EXPECT_FALSE(rws.IsItalicized(0));
    EXPECT_TRUE(rws.IsItalicized(1));
    // The record carries the row and the pane ID of its list; handing it to the window stands in
    // for the mouse.
    RTVDoubleClickRecord click{0, SInt32(rws.GetPaneID()), 0};
    dialog->ListenToMessage(msg_RTVDoubleClickRecord, &click);
    EXPECT_TRUE(table->RowAt(0)->control);
    EXPECT_TRUE(rws.IsItalicized(0));
    Close(dialog, 'Cncl');
    EXPECT_EQ(FLEStatTableInfo::GetOpenDialog(), nullptr);
    EXPECT_TRUE(table->RowAt(0)->control);
    EXPECT_TRUE(table->RowAt(1)->control);

    // With Alpha's entry deleted, Beta's stands first: its own record changes.
    table->RowAt(0)->control = 0;
    dialog = Open(table);
    ASSERT_NE(dialog, nullptr);
    // Alpha leaves the list but not the table, so list row 0 is now table row 1. Beta's mark goes
    // from 1 to 0 and Alpha's stays 0; going by list position would have set Alpha's to 1.
    dialog->GetRowList()->DeleteRow(0);
    RTVDoubleClickRecord first{0, SInt32(dialog->GetRowList()->GetPaneID()), 0};
    dialog->ListenToMessage(msg_RTVDoubleClickRecord, &first);
    EXPECT_FALSE(dialog->GetRowList()->IsItalicized(0));
    EXPECT_FALSE(table->RowAt(0)->control);
    EXPECT_FALSE(table->RowAt(1)->control);
    Close(dialog, 'Cncl');
    table->RowAt(1)->control = 1;

    // A row dropped since opening is marked in the list and OK writes the mark.
    ItemTestSample& u = AddSample("Gamma");
    dialog = Open(table);
    ASSERT_NE(dialog, nullptr);
    DropNode(*dialog->GetRowList(), u.root, 'Flv2');
    // Three rows also show that Alpha, deleted from the list before the last Cancel, is back.
    ASSERT_EQ(dialog->GetRowList()->GetNRows(), 3);
    RTVDoubleClickRecord newRow{2, SInt32(dialog->GetRowList()->GetPaneID()), 0};
    dialog->ListenToMessage(msg_RTVDoubleClickRecord, &newRow);
    EXPECT_TRUE(dialog->GetRowList()->IsItalicized(2));
    // Writes the list into the table and leaves the window open. The table had two rows until now,
    // so the count is asserted before row 2 is read.
    Send(dialog, 'Upda');
    ASSERT_EQ(table->CountRows(), 3);
    EXPECT_TRUE(table->RowAt(2)->control);
    Close(dialog, 'Cncl');
}

// The open window is tracked for the class as a whole: a second table's window replaces the first,
// and stopping that table's editing closes it.
TEST_F(StatTableInfoTest, OneStatisticTableWindowAtATime)
{
    ItemTestSample& s = AddSample("Alpha");
    FLEStatTable* first = MakeTable({{s.sample, ""}}, {{kStatTableKeyword, "$FIL", ""}}, {"File"});
    FLEStatTable* second = MakeTable({{s.sample, ""}}, {{kStatTableKeyword, "$TOT", ""}}, {"Total"});
    FLEStatTableInfo* dialog = Open(first);
    ASSERT_NE(dialog, nullptr);
    first->StartEditing();
    EXPECT_EQ(FLEStatTableInfo::GetOpenDialog(), dialog) << "the table's own window comes to the front";
    Open(second);
    // The list holds windows of other kinds too, so the cast picks out the statistic table
    // windows.
    const auto count = std::count_if(LWindow::WindowList().begin(), LWindow::WindowList().end(),
                                     [](LWindow* w) { return dynamic_cast<FLEStatTableInfo*>(w) != nullptr; });
    EXPECT_EQ(count, 1);
    second->StopEditing();
    EXPECT_EQ(FLEStatTableInfo::GetOpenDialog(), nullptr);
}

// The section's state is kept by the class, not the window, so it outlives Cancel and the next
// window opens with the section shown.
TEST_F(StatTableInfoTest, TheStyleSectionOpensAndClosesAndIsRemembered)
{
    ItemTestSample& s = AddSample("Alpha");
    FLEStatTable* table = MakeTable({{s.sample, ""}}, {{kStatTableStatistic, "Count", ""}}, {"Count"});
    FLEStatTableInfo* dialog = Open(table);
    ASSERT_NE(dialog, nullptr);
    Rect closed{};
    dialog->GetGlobalBounds(closed);
    // The bounds are measured before and after this step, because the window must grow by exactly
    // the height of the style pane.
    SetControl(dialog, 'Tri1', 1);
    Rect open{};
    dialog->GetGlobalBounds(open);
    SDimension16 style{};
    Pane<LPane>(dialog, 'ApVw')->GetFrameSize(style);
    EXPECT_EQ(open.bottom - open.top, closed.bottom - closed.top + style.height);
    EXPECT_TRUE(Pane<LPane>(dialog, 'ApVw')->IsVisible());
    dialog->Show();
    // The picture goes beside the running test program, whatever the working directory is; on
    // Linux this link names the program.
    const auto dir = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "screenshots";
    std::filesystem::create_directories(dir);
    const auto path = dir / "statistic-table-window.png";
    EXPECT_TRUE(dialog->WriteImagePNG(path.string().c_str()));
    Close(dialog, 'Cncl');
    EXPECT_TRUE(FLEStatTableInfo::appearanceViewOpen);
    dialog = Open(table);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(Pane<LPane>(dialog, 'ApVw')->IsVisible());
}

TEST_F(StatTableInfoTest, AGraphAttachedTableOffersTheGatesChoiceInsteadOfRows)
{
    ItemTestSample& s = AddSample("Alpha");
    auto* table = new FLEItemStatTable(nullptr, view.get(), Point{0, 0});
    table->InitItemTable();
    auto* row = new FLEStatTableRow;
    row->sample = s.sample->GetSampleID();
    table->AppendRow(row);
    view->AddDrawObject(table);
    // Off beforehand, so the last check shows that the control and OK turned it on.
    ASSERT_FALSE(table->GetShowLayerGates());
    FLEStatTableInfo* dialog = Open(table);
    ASSERT_NE(dialog, nullptr);
    // PowerPlant calls a pane latent when it would show but its container does not; asking for
    // anything but off accepts that state as well as on.
    EXPECT_NE(Pane<LPane>(dialog, 'GSVw')->GetVisibleState(), triState_Off);
    EXPECT_EQ(Pane<LPane>(dialog, 'SmVw')->GetVisibleState(), triState_Off);
    EXPECT_EQ(Value(dialog, 'OvGt'), 0);
    SetControl(dialog, 'OvGt', 1);
    Close(dialog, 'Okay');
    EXPECT_TRUE(table->GetShowLayerGates());
}

TEST_F(StatTableInfoTest, AStaticTableShowsItsListsOnceMadeLive)
{
    ItemTestSample& s = AddSample("Alpha");
    FLEStatTable* table = MakeTable({{s.sample, ""}}, {{kStatTableKeyword, "$FIL", ""}}, {"File"});
    SStringTable frozen;
    *(*frozen[1])[0] = SString("fixed");
    table->UseStaticTable(frozen);
    ASSERT_FALSE(table->IsLive());
    FLEStatTableInfo* dialog = Open(table);
    ASSERT_NE(dialog, nullptr);
    EXPECT_NE(Pane<LPane>(dialog, 'StLv')->GetVisibleState(), triState_Off);
    EXPECT_EQ(Pane<LPane>(dialog, 'SmVw')->GetVisibleState(), triState_Off);
    EXPECT_EQ(Pane<LPane>(dialog, 'StVw')->GetVisibleState(), triState_Off);
    // Turns the table live at once, without waiting for OK, and the sections change places: the
    // static pane goes and the row section appears.
    Send(dialog, 'Live');
    EXPECT_TRUE(table->IsLive());
    EXPECT_EQ(Pane<LPane>(dialog, 'StLv')->GetVisibleState(), triState_Off);
    EXPECT_NE(Pane<LPane>(dialog, 'SmVw')->GetVisibleState(), triState_Off);
}

}  // namespace
