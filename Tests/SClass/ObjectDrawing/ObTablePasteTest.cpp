// Copied grids and the objects in them come back whole when pasted.
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/ObjectDrawing/ObDrawView.h"
#include "SClass/ObjectDrawing/ObLine.h"
#include "SClass/ObjectDrawing/ObTable.h"
#include "SClass/ObjectDrawing/ObTextBox.h"

#include <gtest/gtest.h>

namespace {

struct ObPasteGridView : ObDrawView {
    // The view owns the objects added to it, here the grid and its pasted copy, and frees them
    // while the base class is still whole.
    ~ObPasteGridView() override { DeleteAllDrawObjects(); }
};

TEST(ObTablePasteTest, ACopiedGridIsPastedWithItsHeadersOffsetsAndMembers)
{
    ObPasteGridView view;
    auto* grid = new ObTable(&view, Point{10, 10}, 2, 3, false);
    grid->SetHeaders(true, true);
    auto* line = new ObLine;
    LineStyleT style = line->GetLineStyle();
    SetLineAttributes(style, 2, 2, kArrowForward, 0);
    line->SetLineStyle(style);
    Point ends[2] = {{0, 0}, {10, 30}};
    line->SetVertices(ends, 2);
    ASSERT_EQ(grid->AssignItemToTable(line, 0, 1), 0);
    auto* box = new ObTextBox(&view);
    box->SetText("Total", -1);
    box->SetRotation(kRotationLeft);
    ASSERT_EQ(grid->AssignItemToTable(box, 1, 2), 0);
    // The line and the box belong to the grid and do not enter the view's list themselves. That is
    // why the list holds two objects after the paste, the grid and its copy.
    view.AddDrawObject(grid);
    view.SelectObject(grid);

    Handle copied = view.CopySelection();
    ASSERT_NE(copied, nullptr);
    view.UnselectAll();
    EXPECT_TRUE(view.InsertObjectsFromHandle(copied, true));
    // The handle belongs to the test and goes before the checks, so the pasted grid must not
    // depend on it.
    DisposeHandle(copied);
    ASSERT_EQ(view.Objects().GetCount(), 2);
    // Positions in the list count from 1. The test does not rely on where the paste was put: it
    // takes whichever of the two is not the original.
    auto* back = dynamic_cast<ObTable*>(view.Objects().At(1) == grid ? view.Objects().At(2) : view.Objects().At(1));
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->FirstRowHeader());
    EXPECT_TRUE(back->FirstColumnHeader());
    EXPECT_EQ(back->RowOffsets(), grid->RowOffsets());
    EXPECT_EQ(back->ColumnOffsets(), grid->ColumnOffsets());
    ASSERT_EQ(back->MemberCt(), 2);
    auto* lineBack = dynamic_cast<ObLine*>(back->GetObjectInCell(0, 1, nullptr));
    ASSERT_NE(lineBack, nullptr);
    EXPECT_EQ(lineBack->LineArrow(), kArrowForward);
    auto* boxBack = dynamic_cast<ObTextBox*>(back->GetObjectInCell(1, 2, nullptr));
    ASSERT_NE(boxBack, nullptr);
    EXPECT_EQ(boxBack->GetRotation(), kRotationLeft);
}

}  // namespace
