#pragma once
// Printing into PDF files in tests: prepared print-dialog answers, a
// decorated page layout and the checks of a printed file by the real tools.
#include "Source/Data/Utilities/FPrinting.h"

#include "Platform/Framework/LListener.h"
#include "SClass/Strings/SString.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Tests/Support/ExternalTools.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

// A recorded picture: a black block with a white inset, w by h points.
inline std::unique_ptr<Pic> PrintTestPicture(SInt16 inWidth, SInt16 inHeight)
{
    auto pic = std::make_unique<Pic>("print test");
    Rect frame{0, 0, inHeight, inWidth};
    {
        StPicOpen recording(pic.get(), frame);
        sPicGraph.PaintRect(&frame);
    }
    return pic;
}

class FPrintTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ThePrintDialogDouble().Reset();
        gPrinting = nullptr;
    }
    void TearDown() override { ThePrintDialogDouble().Reset(); }

    // The print dialog is accepted and sends the document to inFile.
    static void AcceptPrintInto(const fs::path& inFile, UInt32 inFirst = 1, UInt32 inLast = 0)
    {
        fs::remove(inFile);
        ThePrintDialogDouble().answers.Push([inFile, inFirst, inLast](PMPageFormat, PMPrintSettings settings) {
            QySetPrintSettingsFile(settings, inFile.string());
            PMSetFirstPage(settings, inFirst, false);
            if (inLast > 0) PMSetLastPage(settings, inLast, false);
            return true;
        });
    }

    PageLayout DecoratedLayout()
    {
        PageLayout layout;
        SString none;
        FPrint::DefaultLayout(layout, &mPrefs, nullptr, none, none);
        layout.headerFields = SStringArray();
        layout.footerFields = SStringArray();
        const char* header[] = {"HEADER LEFT WWWW", "#page", "HEADER RIGHT"};
        const char* footer[] = {"", "", "", "FOOTER WWWW", "Page #page of #totalPages", "FOOTER"};
        for (int i = 0; i < 3; ++i) *layout.headerFields[i] = SString(header[i]);
        for (int i = 0; i < 6; ++i) *layout.footerFields[i] = SString(footer[i]);
        layout.textTraits.size = 14;
        layout.textTraits.color = RGBColor{0, 0, 0};
        return layout;
    }

    // Checks a printed PDF with the real tools: qpdf, the page count and
    // page size pdfinfo reports, and ink in header, body and footer of page 1.
    void CheckPrintedPdf(const fs::path& inFile, int inPages, const char* inPageSize, bool inDecorated = true)
    {
        ASSERT_TRUE(fs::exists(inFile));
        std::string text;
        for (const char* tool : {"qpdf", "pdfinfo", "pdftoppm"})
            if (!exttools::HasTool(tool)) GTEST_SKIP() << tool << " not on PATH";
        EXPECT_EQ(exttools::RunTool({"qpdf", "--check", inFile.string()}, text), 0) << text;
        ASSERT_EQ(exttools::RunTool({"pdfinfo", inFile.string()}, text), 0);
        EXPECT_EQ(exttools::InfoField(text, "Pages:"), std::to_string(inPages));
        EXPECT_EQ(exttools::InfoField(text, "Page size:").rfind(inPageSize, 0), 0u)
            << exttools::InfoField(text, "Page size:");
        const exttools::GrayPage page = exttools::RenderFirstPage(inFile);
        ASSERT_FALSE(page.isNull());
        if (!inDecorated) return;
        // Bands of 30 points inside margins of 18 (portrait US Letter; landscape the same margins at the top).
        const int h = page.height, w = page.width;
        EXPECT_GT(page.DarkIn(0, 18, w, 48), 20) << "header";
        EXPECT_GT(page.DarkIn(0, 60, w, h - 60), 1000) << "body";
        EXPECT_GT(page.DarkIn(0, h - 48, w, h - 18), 20) << "footer";
    }

    GenericPreferences mPrefs;
};

}  // namespace
