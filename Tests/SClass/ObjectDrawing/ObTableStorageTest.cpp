#include "SClass/ObjectDrawing/ObDrawFoundry.h"
#include "SClass/ObjectDrawing/ObRect.h"
#include "SClass/ObjectDrawing/ObTable.h"
#include "SClass/Strings/SXMLElement.h"
#include "Tests/SClass/ObjectDrawing/ObDrawTestShapes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using obtest::R;

namespace {

struct StoreView : ObDrawView {
    ~StoreView() override { DeleteAllDrawObjects(); }
};

std::string GridXML(ObTable& grid)
{
    std::unique_ptr<SXMLElement> e(ObDrawFoundry::StreamToXML(&grid));
    SStringSt text;
    e->StreamTo(text);
    return std::string(text.Data(), static_cast<size_t>(text.Length()));
}

std::unique_ptr<ObTable> ReadGrid(const std::string& xml, ObDrawView* view)
{
    SXMLElement e;
    SStringSt text(xml.c_str());
    EXPECT_TRUE(e.StreamFrom(text));
    return std::unique_ptr<ObTable>(static_cast<ObTable*>(ObDrawFoundry::StreamFromXML(&e, view)));
}

ObRectangle* NewRect(Rect r)
{
    auto* rect = new ObRectangle;
    rect->SetBounds(r);
    return rect;
}

TEST(ObTableStorageTest, XMLWritesFlagsOffsetsCellsAndJustificationsWhenNotCentred)
{
    ObTable grid(nullptr, Point{0, 0}, 1, 2, false);
    grid.Select(false);
    grid.SetHeaders(true, false);
    grid.SetTableAttributes(false, false, kJustifyLeft, kObJustVCentre);
    ASSERT_EQ(grid.AssignItemToTable(NewRect(R(0, 0, 10, 10)), 0, 1), 0);
    const std::string xml = GridXML(grid);
    EXPECT_EQ(xml,
              "<Grid bounds=\"0,0,21,91\" editable=\"0\" fillColor=\"White\" lineArrow=\"None\" "
              "dynamicSizing=\"0\" forceResize=\"0\" firstRowHeader=\"1\" firstColumnHeader=\"0\" "
              "rowOffsets=\"20\" columnOffsets=\"45,90\" horizontalJustification=\"0\">\r"
              " <Cell row=\"0\" column=\"1\">\r"
              "  <Rectangle bounds=\"5,48,15,58\" editable=\"0\" fillColor=\"White\" lineArrow=\"None\" />\r"
              " </Cell>\r"
              "</Grid>\r");

    // Read back and written again: the same text.
    StoreView view;
    const SInt32 repairsBefore = ObTable::RepairedGridCount();
    auto back = ReadGrid(xml, &view);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(GridXML(*back), xml);
    EXPECT_EQ(back->HorizJustification(), kJustifyLeft);
    EXPECT_EQ(back->VertJustification(), kObJustVCentre);
    EXPECT_TRUE(back->FirstRowHeader());
    EXPECT_FALSE(back->ForceResize());
    ASSERT_EQ(back->MemberCt(), 1);
    EXPECT_EQ(back->GetMember(1)->GetContainer(), back.get());
    EXPECT_EQ(back->GetMember(1)->GetDrawView(), &view);
    EXPECT_EQ(ObTable::RepairedGridCount(), repairsBefore);
}

TEST(ObTableStorageTest, XMLFlagsAreTrueOnlyForOneAndJustificationsDefaultToCentre)
{
    StoreView view;
    auto grid = ReadGrid("<Grid bounds=\"0,0,21,46\" dynamicSizing=\"yes\" firstColumnHeader=\"1\" "
                         "rowOffsets=\"20\" columnOffsets=\"45\" verticalJustification=\"2\" />",
                         &view);
    ASSERT_NE(grid, nullptr);
    EXPECT_FALSE(grid->DynamicSizing());
    EXPECT_FALSE(grid->ForceResize());   // absent: members are justified, not filled
    EXPECT_FALSE(grid->FirstRowHeader());
    EXPECT_TRUE(grid->FirstColumnHeader());
    EXPECT_EQ(grid->HorizJustification(), kJustifyCenter);
    EXPECT_EQ(grid->VertJustification(), kObJustBottom);
    EXPECT_EQ(grid->RowCount(), 1);
    EXPECT_EQ(grid->ColumnCount(), 1);
}

TEST(ObTableStorageTest, DamagedStoredGridsAreMendedOnceAndLoseNoMember)
{
    struct Case {
        const char* name;
        std::string attributes;
        std::string cells;
        std::vector<SInt32> rows, cols;
        SInt32 members, freed;
    };
    const std::string rect = "<Rectangle bounds=\"0,0,5,5\" />";
    const Case cases[] = {
        {"no offsets", "", "", {10}, {10}, 0, 0},
        {"offsets that do not grow", "rowOffsets=\"20,20,x\" columnOffsets=\"45,30\"", "",
         {20, 30, 40}, {45, 55}, 0, 0},
        {"cell outside", "rowOffsets=\"20\" columnOffsets=\"45\"",
         "<Cell row=\"0\" column=\"3\">\r" + rect + "\r</Cell>\r<Cell row=\"-1\">\r" + rect + "\r</Cell>\r", {20}, {45},
         0, 2},
        {"repeated cell", "rowOffsets=\"20\" columnOffsets=\"45\"",
         "<Cell>\r" + rect + "\r</Cell>\r<Cell row=\"0\" column=\"0\">\r" + rect + "\r</Cell>\r", {20}, {45}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreView view;
        const SInt32 before = ObTable::RepairedGridCount();
        const std::string xml = "<Grid bounds=\"0,0,21,46\" " + c.attributes +
                                (c.cells.empty() ? std::string(" />") : ">\r" + c.cells + "</Grid>\r");
        auto grid = ReadGrid(xml, &view);
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->RowOffsets(), c.rows);
        EXPECT_EQ(grid->ColumnOffsets(), c.cols);
        EXPECT_EQ(grid->RowCount(), static_cast<long>(c.rows.size()));
        EXPECT_EQ(grid->ColumnCount(), static_cast<long>(c.cols.size()));
        EXPECT_EQ(grid->MemberCt(), c.members);
        EXPECT_EQ(static_cast<SInt32>(view.Objects().GetCount()), c.freed);
        EXPECT_EQ(ObTable::RepairedGridCount(), before + 1);
    }
}

}  // namespace
