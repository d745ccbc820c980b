// The page of a layout printed into a PDF file: the layout record's body
// size decides how many pages a tall page takes.
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutEditor.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutView.h"
#include "Source/Data/Utilities/FPrinting.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Tests/Support/ExternalTools.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

// Returns a picture whose whole frame is painted, so its full height counts as drawn content. The
// inner block ends the recording object's life, so the picture is finished before the caller gets
// it.
std::unique_ptr<Pic> LePrintPicture(SInt16 width, SInt16 height)
{
    auto pic = std::make_unique<Pic>("layout page");
    Rect frame{0, 0, height, width};
    {
        StPicOpen recording(pic.get(), frame);
        sPicGraph.PaintRect(&frame);
    }
    return pic;
}

TEST(FLayoutEditorPrintTest, ATallPageIsPrintedOverAsManyPagesAsTheBodySizeNeeds)
{
    if (!exttools::HasTool("pdfinfo")) GTEST_SKIP() << "pdfinfo (poppler-utils) not on PATH";
    ThePrintDialogDouble().Reset();
    auto workspace = std::make_unique<FWorkspace>();
    FLayoutEditor& editor = *workspace->GetLayoutEditor();
    FLayoutView view;
    editor.SetLayoutView(&view);
    // The picture is 2000 high: 2000 / 700 is about 2.9, so 3 pages; 2000 / 1000 is exactly 2,
    // with no blank page after it; 2100 holds it all on 1.
    const struct {
        SInt32 bodyHeight;
        const char* pages;
    } cases[] = {{700, "3"}, {1000, "2"}, {2100, "1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bodyHeight);
        LayoutInfoRec info{};
        view.GetLayoutInfo(info);
        info.singlePageBodyWidth = 500;
        info.singlePageBodyHeight = c.bodyHeight;
        info.singlePageHideHeader = 1;
        info.singlePageHideFooter = 1;
        view.SetLayoutInfo(info);
        const fs::path file = exttools::OutputDir("layout-print") / ("page-" + std::to_string(c.bodyHeight) + ".pdf");
        // A PDF left by an earlier run would let pdfinfo succeed even if nothing had been printed.
        fs::remove(file);
        // The answer has to be queued before DoPrint, which asks for it while running. The path is
        // captured by value, so the queued function does not depend on this pass's locals.
        ThePrintDialogDouble().answers.Push([file](PMPageFormat, PMPrintSettings settings) {
            QySetPrintSettingsFile(settings, file.string());
            return true;
        });
        auto pic = LePrintPicture(500, 2000);
        editor.DoPrint(pic.get());
        std::string text;
        ASSERT_EQ(exttools::RunTool({"pdfinfo", file.string()}, text), 0);
        EXPECT_EQ(exttools::InfoField(text, "Pages:"), c.pages);
    }
    // The view is a local declared after the workspace and so dies first; the editor must let go
    // of it before that.
    editor.SetLayoutView(nullptr);
    ThePrintDialogDouble().Reset();
}

}  // namespace
