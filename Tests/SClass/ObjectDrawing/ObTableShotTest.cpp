// A picture of a grid in a window, for a person to look at: a header row,
// dashed inner lines, members in their cells and one selected cell.
#include "SClass/ObjectDrawing/ObRect.h"
#include "SClass/ObjectDrawing/ObTable.h"
#include "Platform/PowerPlant/LControl.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "Tests/Support/FrameworkWindowsTest.h"

#include <gtest/gtest.h>

namespace {

// Draws its objects back to front.
struct GridShotView : ObDrawView {
    ~GridShotView() override { DeleteAllDrawObjects(); }
    void DrawSelf() override
    {
        // Going down from the count to 1 draws object 1 last, so it ends up on top.
        for (ArrayIndexT i = static_cast<ArrayIndexT>(VisibleObjects().GetCount()); i >= 1; --i)
            VisibleObjects().At(i)->Draw(nullptr, 0, 0, 0);
    }
};

class ObTableShotTest : public QtWindowsTest {};

TEST_F(ObTableShotTest, GridWithHeaderRowAndDashedLines)
{
    auto* window = dynamic_cast<LWindow*>(UReanimator::ReadObjectsFromText(
        "PPob 1\n'wind' title=\"Grid\" bounds=100,60,420,260 { }\n"));
    ASSERT_NE(window, nullptr);
    auto* view = new GridShotView;
    view->PutInside(window);
    view->ResizeFrameTo(320, 200, false);
    view->PlaceInSuperFrameAt(0, 0, false);
    window->Show();
    view->Show();

    auto* grid = new ObTable(view, Point{20, 20}, 3, 4, false);
    grid->SetHeaders(true, false);
    UInt8 dash = 3;
    grid->SetAttribute(static_cast<ObAttribute>(kObAttrGridDash), &dash);
    // With both sizing flags off, a member keeps its own 12 by 30 pixels and is centred in its
    // cell, whose content area is 15 high and 40 wide.
    grid->SetTableAttributes(false, false, kJustifyCenter, kObJustVCentre);
    const RGBColor colours[] = {{0xC000, 0x2000, 0x2000}, {0x2000, 0x8000, 0x2000}, {0x2000, 0x2000, 0xC000}};
    for (long c = 0; c < 3; ++c) {
        ObDraw* member = new ObRectangle(view);
        member->SetBounds(Rect{0, 0, 12, 30});
        member->SetFillColor(colours[c]);
        // For c of 0, 1 and 2 the cells are (1, 0), (2, 1) and (1, 2), so header row 0 stays empty
        // and no cell is used twice.
        ASSERT_EQ(grid->AssignItemToTable(member, 1 + c % 2, c), 0);
    }
    grid->SelectCell(2, 3);
    grid->Select(false);   // the handles would hide the corners
    // Deselecting the grid also clears its cell selection, so the cell has to be selected once
    // more.
    grid->SelectCell(2, 3);
    view->AddDrawObject(grid);
    window->UpdatePort();
    std::vector<UInt32> pixels;
    SInt32 w = 0, h = 0;
    ASSERT_TRUE(window->GrabPixels(pixels, w, h));
    // The selected cell's frame colour shows somewhere.
    bool sawSelectColour = false;
    // The mask drops the top byte of the pixel. The frame colour has the 16-bit parts 0, 40000 and
    // 40000; 40000 is 0x9C40, and its high byte gives the 9C.
    for (UInt32 p : pixels) sawSelectColour = sawSelectColour || (p & 0xFFFFFF) == 0x009C9C;
    EXPECT_TRUE(sawSelectColour);
    EXPECT_TRUE(window->WriteImagePNG((ScreenshotDir() / "grid-header-dashed.png").string().c_str()));
}

}  // namespace

namespace {

// Each answer starts from a fresh 2 by 2 grid with members in (0, 0) and (1, 1) and the first cell
// selected. 'Itms' empties that cell and keeps the size; 'Rows' and 'Cols' take out its row or
// column along with the member; 'Canc' changes nothing; 'AllT' removes the grid from the view.
TEST_F(ObTableShotTest, DeleteDialogAnswersDecideWhatGoes)
{
    struct Case {
        MessageT answer;
        bool clickButton;
        long rows, cols;
        SInt32 members;
        bool gridStays;
    } cases[] = {
        {'Itms', false, 2, 2, 1, true}, {'Rows', true, 1, 2, 1, true}, {'Cols', false, 2, 1, 1, true},
        {'Canc', false, 2, 2, 2, true}, {'AllT', false, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(reinterpret_cast<const char*>(&c.answer), 4));
        GridShotView view;
        auto* grid = new ObTable(&view, Point{0, 0}, 2, 2, false);
        view.AddDrawObject(grid);
        ASSERT_EQ(grid->AssignItemToTable(new ObRectangle(&view), 0, 0), 0);
        ASSERT_EQ(grid->AssignItemToTable(new ObRectangle(&view), 1, 1), 0);
        grid->SelectCell(0, 0);
        StDialogHandler::PrepareAnswer(msg_Nothing);   // other messages keep it open
        if (c.clickButton) {
            const MessageT answer = c.answer;
            // This path presses the dialog's own button and answers msg_Nothing, so the message
            // that ends the dialog has to come from the button itself.
            StDialogHandler::PrepareAnswer([answer](LWindow& d) {
                auto* button = dynamic_cast<LControl*>(d.FindPaneByID(answer));
                if (button != nullptr) button->SimulateHotSpotClick(kControlButtonPart);
                return msg_Nothing;
            });
        } else {
            StDialogHandler::PrepareAnswer(c.answer);
        }
        EventRecord backspace{};
        backspace.what = keyDown;
        backspace.message = 8;
        EXPECT_TRUE(grid->HandleKeyPress(backspace));
        EXPECT_EQ(view.Objects().ExistsInList(grid), c.gridStays);
        // Once the grid has left the view its pointer is not used again, so the zero counts of
        // 'AllT' are not compared.
        if (!c.gridStays) continue;
        EXPECT_EQ(grid->RowCount(), c.rows);
        EXPECT_EQ(grid->ColumnCount(), c.cols);
        EXPECT_EQ(grid->MemberCt(), c.members);
    }
}

}  // namespace
