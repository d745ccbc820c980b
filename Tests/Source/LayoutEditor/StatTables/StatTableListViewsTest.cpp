// The statistic table window's lists: populations and statistics dropped
// from the workspace outline, each listed once, and the column list's
// titles edited in place.
#include "Tests/Source/LayoutEditor/StatTables/StatTableDialogFixture.h"

namespace {

using namespace stattabledlg;

// The lists are built without a window, so the columns and flags that the window would set are set
// here by hand.
class StatTableListViewsTest : public StatTableDialogFixture {
protected:
    // The row list as the window sets it up: sample ID, sample name, path.
    std::unique_ptr<SNodeListView> RowList(bool samplesOnly)
    {
        // The two flags are opposites: a list of samples refuses populations, a list of
        // populations accepts nodes of other kinds too.
        auto list = std::make_unique<SNodeListView>(SPaneInfo{}, SViewInfo{});
        list->ShowSampleName();
        list->samplesOnly = samplesOnly ? 1 : 0;
        list->acceptAllNodeKinds = samplesOnly ? 0 : 1;
        return list;
    }
    std::unique_ptr<FLEStatListView> ColumnList(bool withPath)
    {
        // Cell 0 holds the kind, 1 the command, 2 the population and 3 the title that can be
        // edited. useExtraColumn decides whether the population counts when duplicates are sought.
        auto list = std::make_unique<FLEStatListView>(SPaneInfo{}, SViewInfo{});
        list->editColumn = 3;
        list->commandColumn = 1;
        list->typeColumn = 0;
        list->extraColumn = 2;
        list->useExtraColumn = withPath ? 1 : 0;
        return list;
    }
    static std::vector<std::string> Paths(SNodeListView& list)
    {
        std::vector<std::string> out;
        for (SInt32 r = 0; r < list.GetNRows(); ++r)
            out.push_back(Cell(list, r, list.pathColumn));
        return out;
    }
    // The title cell is left out, so entries compare by kind, command and population alone.
    static std::vector<std::string> Entries(FLEStatListView& list)
    {
        std::vector<std::string> out;
        for (SInt32 r = 0; r < list.GetNRows(); ++r)
            out.push_back(Cell(list, r, 0) + "|" + Cell(list, r, 1) + "|" + Cell(list, r, 2));
        return out;
    }
};

// A drop lists the node and what lies below it, skipping rows already there: A brings A and B, the
// whole sample then adds Ungated and C, 2 + 2 = 4, and B of Beta is the fifth.
TEST_F(StatTableListViewsTest, DroppedPopulationsListTheirSubtreeFirstNodeFirstAndOnce)
{
    ItemTestSample& s = AddSample("Alpha");
    auto list = RowList(false);
    DropNode(*list, s.a, 'Flv3');
    ASSERT_EQ(Paths(*list), (std::vector<std::string>{ItemTestPath(s.a), ItemTestPath(s.b)}));
    SString id;
    s.sample->GetSampleID().ConvertToString(id);
    EXPECT_EQ(Cell(*list, 0, list->sampleColumn), ItemTestText(id));
    EXPECT_EQ(Cell(*list, 1, list->sampleNameColumn), "Alpha");
    EXPECT_EQ(list->GetColWidth(list->sampleColumn), 0) << "the sample ID stays hidden";
    EXPECT_FALSE(list->IsItalicized(0));

    // Again, and the whole sample: only what is new is added.
    DropNode(*list, s.a, 'Flv3');
    DropNode(*list, s.root, 'Flv2');
    EXPECT_EQ(Paths(*list), (std::vector<std::string>{ItemTestPath(s.a), ItemTestPath(s.b), "Ungated",
                                                      ItemTestPath(s.c)}));

    // The same population of another sample is another row.
    ItemTestSample& t = AddSample("Beta");
    DropNode(*list, t.b, 'Flv3');
    EXPECT_EQ(list->GetNRows(), 5);
    EXPECT_EQ(Cell(*list, 4, list->sampleNameColumn), "Beta");
}

// Flv3 offers a population, which adds nothing here; Flv2 offers a sample, whose row has an empty
// path in this mode instead of Ungated.
TEST_F(StatTableListViewsTest, RowsOfSamplesTakeWholeSamplesOnly)
{
    ItemTestSample& s = AddSample("Alpha");
    auto list = RowList(true);
    DropNode(*list, s.a, 'Flv3');
    EXPECT_EQ(list->GetNRows(), 0);
    DropNode(*list, s.root, 'Flv2');
    EXPECT_EQ(Paths(*list), (std::vector<std::string>{""}));
}

TEST_F(StatTableListViewsTest, DropsNamingNoLiveNodeChangeNothing)
{
    ItemTestSample& s = AddSample("Alpha");
    AddStat(s.a, kStat_Count);
    auto rows = RowList(false);
    auto columns = ColumnList(true);
    // The drag is built by hand because neither item may name a usable node. It serves both lists
    // and is disposed of after the second has read it.
    DragRef drag = nullptr;
    NewDrag(&drag);
    DragInfoRec record{};
    InitDragInfoRec(record);
    record.fNode = 0x7FFFFFF0;  // an id the registry never gave
    AddDragItemFlavor(drag, 1, 'Flv3', &record, sizeof record, 0);
    // A record of the wrong size is not a node record.
    AddDragItemFlavor(drag, 2, 'Flv3', &record, sizeof record - 4, 0);
    rows->DoDragReceive(drag);
    columns->DoDragReceive(drag);
    DisposeDrag(drag);
    EXPECT_EQ(rows->GetNRows(), 0);
    EXPECT_EQ(columns->GetNRows(), 0);
}

TEST_F(StatTableListViewsTest, AnItemOfferingSampleAndPopulationIsReadPerFlavourByRowsOnceByColumns)
{
    ItemTestSample& s = AddSample("Alpha");
    AddStat(s.root, kStat_Count);
    AddStat(s.c, kStat_Mean);
    auto rows = RowList(false);
    auto columns = ColumnList(true);
    // One drag item with two flavours. The row list reads both, A with its child B and then C, for
    // three rows; the column list stops at the first, for two entries.
    const std::vector<std::vector<std::pair<FlavorType, TwistListNode*>>> item = {{{'Flv2', s.a}, {'Flv3', s.c}}};
    DropRecords(*rows, item);
    EXPECT_EQ(Paths(*rows), (std::vector<std::string>{ItemTestPath(s.a), ItemTestPath(s.b), ItemTestPath(s.c)}));
    DropRecords(*columns, item);
    // Only the first record (A and B) is taken: their default statistic, not C's mean.
    for (const std::string& entry : Entries(*columns))
        EXPECT_EQ(entry.find("Mean"), std::string::npos) << entry;
    EXPECT_EQ(columns->GetNRows(), 2);
}

TEST_F(StatTableListViewsTest, AStatisticIsADuplicateOnlyWhenOneRowMatchesKindCommandAndPopulation)
{
    ItemTestSample& s = AddSample("Alpha");
    AddStat(s.c, kStat_Count);
    FStatNode* countOnA = AddStat(s.a, kStat_Count);
    const std::string a = ItemTestPath(s.a), c = ItemTestPath(s.c);

    auto columns = ColumnList(true);
    DropNode(*columns, countOnA, 'Flv7');
    DropNode(*columns, countOnA, 'Flv7');
    ASSERT_EQ(Entries(*columns), (std::vector<std::string>{"Statistic|Count|" + a}));
    // "Count" and C and "Statistic" each stand in some row, but not together.
    SetStatListCell(*columns, 1, 0, SString("Statistic"));
    SetStatListCell(*columns, 1, 1, SString("Mean"));
    SetStatListCell(*columns, 1, 2, SString(c.c_str()));
    DropNode(*columns, s.c, 'Flv3');
    const std::vector<std::string> entries = Entries(*columns);
    EXPECT_NE(std::find(entries.begin(), entries.end(), "Statistic|Count|" + c), entries.end());

    // Without the population column, one "Count" serves every population.
    auto plain = ColumnList(false);
    // A and C both carry Count, which would make two entries if populations were told apart.
    DropNode(*plain, s.root, 'Flv2');
    std::vector<std::string> commands;
    for (SInt32 r = 0; r < plain->GetNRows(); ++r)
        commands.push_back(Cell(*plain, r, 1));
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "Count"), 1);
}

TEST_F(StatTableListViewsTest, ReturnAndTabMoveTheTitleEditorAndWrapAround)
{
    auto columns = ColumnList(false);
    for (SInt32 r = 0; r < 3; ++r) {
        SetStatListCell(*columns, r, 0, SString("Text"));
        SetStatListCell(*columns, r, 1, SString(std::to_string(r).c_str()));
        SetStatListCell(*columns, r, 3, SString());
    }
    columns->StartEditing(0);
    ASSERT_NE(columns->GetEditField(), nullptr);
    columns->GetEditField()->SetText("first title");

    // The row a key leads to depends on the key before it: from 0, shift-tab wraps back to 2,
    // return wraps on to 0, enter goes to 1, tab to 2 and the last tab wraps to 0. Reordering the
    // keys changes the expected rows.
    struct Key {
        UInt8 ch;
        bool shift;
        SInt32 row;
    } keys[] = {{0x09, true, 2}, {0x0D, false, 0}, {0x03, false, 1}, {0x09, false, 2}, {0x09, false, 0}};
    for (const Key& k : keys) {
        EventRecord e{};
        e.what = keyDown;
        e.message = k.ch;
        e.modifiers = k.shift ? shiftKey : 0;
        // Keys reach the title field first, as they do while typing.
        ASSERT_EQ(LCommander::GetTarget(), columns->GetEditField());
        EXPECT_TRUE(LCommander::GetTarget()->ProcessKeyPress(e));
        EXPECT_EQ(columns->editRow, k.row) << int(k.ch) << (k.shift ? " with shift" : "");
    }
    // Read before FinishEditing, so the title must have been stored when the editor left row 0.
    EXPECT_EQ(Cell(*columns, 0, 3), "first title");
    columns->FinishEditing();
    EXPECT_EQ(columns->editRow, -1);
    EXPECT_EQ(columns->GetEditField(), nullptr);
}

}  // namespace
