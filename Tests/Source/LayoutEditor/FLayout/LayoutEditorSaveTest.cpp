// The page of a layout saved through the editor window's "Save..." button:
// the file is what its name says, whatever the graphics-format preference.
#include "Platform/PowerPlant/LControl.h"
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/ObjectDrawing/ObRect.h"
#include "SClass/SRecListWindow/SRecListWindow.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutEditor.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutView.h"
#include "Tests/Source/LayoutEditor/LayoutEditorWindowFixture.h"
#include "Tests/Support/PictureFileKind.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The fixture gives each run an empty scratch folder and one selected layout. The test opens the
// editor window, puts a rectangle on the page and then, for each name, queues a path as the file
// dialog's answer, presses the button with the mouse and checks the kind of file found. The answer
// has to be queued before the click, which is what brings up the dialog.
class LayoutEditorSaveTest : public layouteditorwindow::LayoutEditorWorkspaceTest {
protected:
    void SetUp() override
    {
        LayoutEditorWorkspaceTest::SetUp();
        TheFileDialogDouble().Reset();
        // The process id keeps test processes running at the same time out of each other's folder.
        fDir = fs::temp_directory_path() / ("qy-layout-save-" + std::to_string(::getpid()));
        // Files left under a reused process id would otherwise pass for ones written by this run.
        fs::remove_all(fDir);
        fs::create_directories(fDir);
        AddLayout("Overview");
        editor->SetSelected(0);
    }
    void TearDown() override
    {
        TheFileDialogDouble().Reset();
        fs::remove_all(fDir);
        LayoutEditorWorkspaceTest::TearDown();
    }
    // Clicks the editor window's button as the mouse does.
    void ClickButton(PaneIDT id)
    {
        SRecListWindow* window = editor->GetEditorWindow();
        ASSERT_NE(window, nullptr);
        LPane* button = window->FindPaneByID(id);
        ASSERT_NE(button, nullptr);
        Rect port;
        button->CalcPortFrameRect(port);
        // Point takes the vertical value first: a frame with top 20, bottom 40, left 100 and right
        // 180 gives v 30, h 140.
        Point centre{SInt16((port.top + port.bottom) / 2), SInt16((port.left + port.right) / 2)};
        button->PortToGlobalPoint(centre);
        PressAndDragIn(*window, {centre});
    }

    fs::path fDir;
};

TEST_F(LayoutEditorSaveTest, SaveWritesTheFormatTheTypedNameSays)
{
    ASSERT_TRUE(workspace->ObeyCommand(2027, nullptr));
    FLayoutView* view = editor->GetLayoutView();
    ASSERT_NE(view, nullptr);
    auto* box = new ObRectangle(view);
    box->SetBounds(Rect{20, 20, 120, 160});
    view->AddDrawObject(box);
    // A typed extension is kept and picks the format; Plain has none, so it is expected as
    // Plain.pic holding PICT.
    const struct {
        const char* typed;
        const char* written;
        const char* kind;
    } cases[] = {
        {"Layout.pdf", "Layout.pdf", "PDF"},   {"Layout.svg", "Layout.svg", "SVG"},
        {"Layout.png", "Layout.png", "PNG"},   {"Layout.jpg", "Layout.jpg", "JPEG"},
        {"Layout.tif", "Layout.tif", "TIFF"},  {"Layout.bmp", "Layout.bmp", "BMP"},
        {"Layout.pict", "Layout.pict", "PICT"}, {"Plain", "Plain.pic", "PICT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        TheFileDialogDouble().answerPaths.Push((fDir / c.typed).string());
        ClickButton('Save');
        // The proposed name comes from the layout with .pic added, and stays so after a save in
        // another format.
        EXPECT_EQ(TheFileDialogDouble().asked.back(), "Overview.pic");
        EXPECT_EQ(picturefilekind::KindOfFile(fDir / c.written), c.kind);
    }
}

}  // namespace
