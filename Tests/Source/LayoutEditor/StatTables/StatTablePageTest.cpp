// A statistic table made on a layout page the way the table editor's drop
// makes one: filled from the workspace at once, sized to its cells, drawn
// as a grid on the page (grabbed to a PNG for a person to look at), batch
// samples recorded and replaced, and an empty table gone when its dialog
// closes.
#include "Tests/Source/LayoutEditor/LayoutPageFixture.h"

#include "Platform/Framework/LArray.h"
#include "Source/Documents/LayoutEditor/StatTables/FLEStatTable.h"
#include "Platform/QuickDraw/QDTextBox.h"
#include "Source/Analysis/QYML/QYML.h"

#include <filesystem>
#include <string>

namespace {

using namespace layoutpage;

class StatTablePageTest : public LayoutPageFixture {
protected:
    // Populations of S as rows; name, count and frequency as columns.
    FLEStatTable* DropTable(Point at)
    {
        LArray rows(sizeof(FLEStatTableRow*)), columns(sizeof(FLEStatTableColumn*));
        for (const char* path : {"Ungated", "A", "A/B", "C"}) {
            auto* row = new FLEStatTableRow;
            row->sample = sample->GetSampleID();
            row->path = path;
            AppendStatTableRow(rows, row);
        }
        struct {
            UInt8 type;
            const char* command;
        } kinds[] = {{kStatTableProperty, QYMLNodeProperty_IndentedName},
                     {kStatTableStatistic, "Count"},
                     {kStatTableStatistic, "Freq. of Parent"}};
        for (const auto& k : kinds) {
            auto* column = new FLEStatTableColumn;
            column->pieceType = k.type;
            column->command = k.command;
            AppendStatTableColumn(columns, column);
        }
        SStringArray titles;
        for (const char* title : {"IndentedGateName", "Count", "Freq. of Parent"})
            *titles[SStringArray::NextNewElement] = SString(title);
        auto* table = new FLEStatTable(mView->GetPreferences(), mView, rows, columns, titles, at);
        EXPECT_EQ(rows.GetCount(), 0u) << "the records were taken over";
        mView->AddDrawObject(table);
        return table;
    }
    std::string Shown(FLEStatTable& table, SInt32 row, SInt32 column)
    {
        const SString* text = table.GetRenderTable().GetCell(row, column);
        return text != nullptr ? Str(*text) : std::string();
    }
};

TEST_F(StatTablePageTest, ADroppedTableIsFilledSizedAndDrawnOnThePage)
{
    FLEStatTable* table = DropTable(Point{40, 30});
    EXPECT_EQ(table->GetWorkspace(), &workspace);
    // Filled at once from the workspace.
    EXPECT_EQ(Shown(*table, 0, 0), "Subset");
    EXPECT_EQ(Shown(*table, 0, 1), "Count");
    const char* counts[] = {"100", "60", "40", "20"};
    for (SInt32 r = 0; r < 4; ++r)
        EXPECT_EQ(Shown(*table, r + 1, 1), counts[r]) << "row " << r;
    EXPECT_NE(Shown(*table, 2, 0).find('A'), std::string::npos) << Shown(*table, 2, 0);
    // Sized to its cells with every size fixed.
    const Rect b = table->GetBounds();
    EXPECT_EQ(b.top, 40);
    EXPECT_EQ(b.left, 30);
    Rect measured{};
    table->GetRenderTable().PrepareForRendering(&measured);
    EXPECT_EQ(b.bottom - b.top, measured.bottom);
    EXPECT_EQ(b.right - b.left, measured.right);
    SwappableSInt32Array& heights = table->RowHeights();
    for (UInt32 i = 1; i <= heights.GetCount(); ++i) {
        SInt32 h = 0;
        heights.FetchItemAt(ArrayIndexT(i), &h);
        EXPECT_GT(h, 0) << "fixed row " << i;
    }

    // Indented names line up on the left.
    TextTraitsRecord names;
    table->GetRenderTable().GetTraitsForCell(2, 0, names);
    EXPECT_EQ(names.justification, teFlushLeft);
    // A changed statistic shows after the next fill.
    table->InvalidateText(nullptr);
    EXPECT_EQ(Shown(*table, 1, 1), "100");

    mView->Show();
    mWindow->UpdatePort();
    const auto dir = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "screenshots";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(mWindow->WriteImagePNG((dir / "layout-statistic-table.png").string().c_str()));
    EXPECT_EQ(table->GetBounds(), b) << "drawing keeps the frozen size";
}

TEST_F(StatTablePageTest, BatchSamplesAreTheirIndexInTheCurrentGroup)
{
    FLEStatTable* table = DropTable(Point{10, 10});
    EXPECT_TRUE(table->RecordBatchSampleID());
    for (SInt32 r = 0; r < table->CountRows(); ++r)
        EXPECT_GT(table->RowAt(r)->sample.batchID, 0u) << "row " << r;
    // A row whose sample is gone keeps what it had and does not count.
    table->RowAt(0)->sample.sampleID = 9999;
    table->RowAt(0)->sample.batchID = 7;
    EXPECT_TRUE(table->RecordBatchSampleID());
    EXPECT_EQ(table->RowAt(0)->sample.batchID, 7u);
}

TEST_F(StatTablePageTest, AnEmptyTableLeavesThePageWhenItsDialogCloses)
{
    FLEStatTable* kept = DropTable(Point{10, 10});
    auto* empty = new FLEStatTable(mView->GetPreferences(), mView);
    mView->AddDrawObject(empty);
    ASSERT_TRUE(mView->Objects().ExistsInList(empty));
    kept->EditorClosing();
    EXPECT_TRUE(mView->Objects().ExistsInList(kept));
    empty->EditorClosing();
    EXPECT_FALSE(mView->Objects().ExistsInList(empty));
}

}  // namespace
