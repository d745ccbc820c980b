// A picture pane's Print goes to the print service with its own picture.
#include "SClass/PanesAndViews/SPicture.h"
#include "SClass/PanesAndViews/SPictureWindow.h"
#include "SClass/Utilities/Pic.h"
#include "Tests/Support/PicturePrintDouble.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/ScopedService.h"

#include <gtest/gtest.h>

namespace {

Pic* PicPrintMakePicture()
{
    // The picture is handed back as a raw pointer. The first test gives it to a window, the second
    // keeps it in a unique_ptr because no pane takes it there.
    auto* pic = new Pic("printed");
    Rect frame{0, 0, 80, 120};
    {
        // The inner block ends the life of the StPicOpen before the picture is returned, so
        // callers get it with recording finished.
        StPicOpen open(pic, frame);
        sPicGraph.PaintRect(&frame);
    }
    return pic;
}

class PicturePrintTest : public AppWindowsTest {};

}  // namespace

TEST_F(PicturePrintTest, WindowPrintCommandHandsThePaneItsPicture)
{
    StPicturePrintDouble printing;
    Pic* pic = PicPrintMakePicture();
    SPictureWindow* window = SPictureWindow::MakePictWindow(pic, kPictureWindowID, SString("Printed").PStr());
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->ObeyCommand(cmd_Print, nullptr));
    // The size is asserted first because the next line indexes element 0.
    ASSERT_EQ(printing.double_.printed.size(), 1u);
    EXPECT_EQ(printing.double_.printed[0], pic);

    // A pane without a picture prints nothing.
    window->GetPicture()->SetPicture(nullptr);
    window->GetPicture()->Print();
    // The count is still 1 from the window's command, so this second Print did not reach the
    // service.
    EXPECT_EQ(printing.double_.printed.size(), 1u);
    delete window;
}

TEST_F(PicturePrintTest, HeadlessNothingIsPrinted)
{
    ScopedService<PicturePrintService> picturePrintSwap(nullptr);
    std::unique_ptr<Pic> pic(PicPrintMakePicture());
    // With a null service installed, Get() must still yield something callable, whose print call
    // reports false.
    EXPECT_FALSE(PicturePrintService::Get().PrintOnOnePage(*pic));
}
