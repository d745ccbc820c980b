// What leaves the program as a picture file or on the clipboard, read by the
// outside tools (xmllint, rsvg-convert, qpdf, pdfinfo, pngcheck) and by Qt's
// image readers; every path a caller takes: the clipboard, the SVG and PDF
// files, the saves through the dialog in every format.
#include "SClass/Utilities/PicFiles.h"

#include "Platform/Framework/UScrap.h"
#include "Platform/PowerPlant/UQtServices.h"
#include "Platform/QuickTime/QTGraphicsExporters.h"
#include "Platform/Toolbox/Files.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "SClass/Utilities/UPreferencesService.h"
#include "Tests/Support/ExternalTools.h"
#include "Tests/Source/Utilities/PicFilesFixture.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using pictest::World;

namespace {

class PicFilesToolsTest : public pictest::PicFilesFixture<SwitchPreferencesDouble> {
protected:
    // The files go into a subfolder of their own under the export folder; the tests reach it as
    // fDir.
    PicFilesToolsTest() : PicFilesFixture(exttools::OutputDir("picture_exports") / "files") {}
};

// ---- what leaves the program, read by the outside tools ---------------------------------

// 120 x 80: a green block, and the 40 x 30 block picture embedded at
// (60, 40) so that the SVG with separate images has one.
std::unique_ptr<Pic> PicFilesRichPic(Pic& embedded)
{
    auto pic = std::make_unique<Pic>("rich");
    // A Rect is given as top, left, bottom, right, so this is 80 high and 120 wide.
    Rect frame{0, 0, 80, 120};
    {
        // Drawing is recorded while this object lives, so the block has to end before the picture
        // is returned.
        StPicOpen open(pic.get(), frame);
        // Covers x 5 to 50 and y 5 to 30; the pixel at (25, 17) that the tests look up lies inside
        // it.
        Rect green{5, 5, 30, 50};
        sPicGraph.RGBForeColor(&kGreen);
        sPicGraph.PaintRect(&green);
        // Covers x 60 to 100 and y 40 to 70, the embedded picture's own 40 x 30, so it is not
        // scaled. The pixel at (75, 52) lies inside it.
        Rect place{40, 60, 70, 100};
        sPicGraph.DrawPicture(embedded.GetPicHandle(), &place);
    }
    return pic;
}

// What a tool check found: the first missing tool, else "".
struct PicFilesToolCheck {
    // A tool that runs and rejects a file is reported through EXPECT and leaves this empty, so
    // callers skip the test for a missing program and not for a bad file.
    std::string missing;
};

// xmllint accepts the SVG file and rsvg-convert renders it at w x h; the
// rendering is answered in image (over white).
PicFilesToolCheck PicFilesCheckSvg(const fs::path& svg, int w, int h, QImage* image = nullptr)
{
    const std::string xmllint = exttools::FindTool("xmllint");
    const std::string rsvg = exttools::FindTool("rsvg-convert");
    // Both tools are looked up before either is run, so a missing one is reported before any check
    // is made.
    if (xmllint.empty()) return {"xmllint"};
    if (rsvg.empty()) return {"rsvg-convert"};
    const auto lint = exttools::RunTool({xmllint, "--noout", svg.string()}, exttools::ToolOutput::kStdoutAndStderr);
    EXPECT_EQ(lint.exitCode, 0) << svg << "\n" << lint.output;
    // replace_extension changes the path it is called on, hence the copy. "clip.svg" gives
    // "clip.rendered.png" beside it.
    const fs::path png = fs::path(svg).replace_extension(".rendered.png");
    // The white background gives unpainted parts a definite colour, which the pixel checks outside
    // the blocks rely on.
    const auto run = exttools::RunTool({rsvg, "-b", "white", "-o", png.string(), svg.string()},
        exttools::ToolOutput::kStdoutAndStderr);
    EXPECT_EQ(run.exitCode, 0) << svg << "\n" << run.output;
    // An unreadable file gives a null image of width and height 0, so the size checks below catch
    // a failed rendering too.
    QImage rendered(QString::fromStdString(png.string()));
    EXPECT_EQ(rendered.width(), w) << svg;
    EXPECT_EQ(rendered.height(), h) << svg;
    if (image != nullptr) *image = rendered;
    return {};
}

// qpdf --check passes and pdfinfo reports one page of w x h points.
PicFilesToolCheck PicFilesCheckPdf(const fs::path& pdf, int w, int h)
{
    const std::string qpdf = exttools::FindTool("qpdf");
    const std::string pdfinfo = exttools::FindTool("pdfinfo");
    if (qpdf.empty()) return {"qpdf"};
    if (pdfinfo.empty()) return {"pdfinfo"};
    const auto check = exttools::RunTool({qpdf, "--check", pdf.string()}, exttools::ToolOutput::kStdoutAndStderr);
    EXPECT_EQ(check.exitCode, 0) << pdf << "\n" << check.output;
    const auto info = exttools::RunTool({pdfinfo, pdf.string()}, exttools::ToolOutput::kStdoutAndStderr);
    EXPECT_EQ(info.exitCode, 0) << pdf << "\n" << info.output;
    // The line end in the pattern keeps a count such as 10 from passing as 1.
    EXPECT_TRUE(std::regex_search(info.output, std::regex("Pages: +1\n"))) << info.output;
    // One picture unit has to come out as one point: 120 x 80 must be reported as "120 x 80 pts",
    // and a fractional size would not match.
    const std::string size = "Page size: +" + std::to_string(w) + " x " + std::to_string(h) + " pts";
    EXPECT_TRUE(std::regex_search(info.output, std::regex(size))) << info.output;
    return {};
}

bool PicFilesIsColour(QRgb pixel, int r, int g, int b)
{
    // Allows a channel to be off by up to 39, so 216 passes for 255 and 215 does not.
    return std::abs(qRed(pixel) - r) < 40 && std::abs(qGreen(pixel) - g) < 40 && std::abs(qBlue(pixel) - b) < 40;
}

TEST_F(PicFilesToolsTest, ClipboardSvgAndPdfPassTheOutsideTools)
{
    auto inner = BlockPic();
    auto pic = PicFilesRichPic(*inner);
    // Both preferences have to be on before PutScrap, the call that decides which flavors are
    // written.
    fPrefs.on.insert("Gr_CopySVGToClipboard");
    fPrefs.on.insert("Gr_CopyPDFToClipboard");
    // Clears what an earlier test may have left, so the flavors found below come from this
    // PutScrap.
    TheClipboardDouble().Reset();
    pic->PutScrap(true);
    ClipboardDouble& clip = TheClipboardDouble();
    ASSERT_TRUE(clip.Has('PICT'));
    ASSERT_TRUE(clip.Has('svg '));
    ASSERT_TRUE(clip.Has('PDF '));
    // The tools read files, so the clipboard bytes are written out first.
    pictest::PicFileWrite(fDir / "clip.svg", clip.flavors['svg ']);
    pictest::PicFileWrite(fDir / "clip.pdf", clip.flavors['PDF ']);

    QImage image;
    const auto svg = PicFilesCheckSvg(fDir / "clip.svg", 120, 80, &image);
    // Has to come before the pixel checks: with a tool missing, the image was never filled in.
    if (!svg.missing.empty()) GTEST_SKIP() << svg.missing << " is not installed";
    // On the clipboard the images stand inside the document.
    EXPECT_TRUE(PicFilesIsColour(image.pixel(25, 17), 0, 255, 0));
    // This pixel belongs to the embedded picture and the next one to neither block, so the three
    // checks cover the drawn shape, the image and the empty ground.
    EXPECT_TRUE(PicFilesIsColour(image.pixel(75, 52), 255, 0, 0));
    EXPECT_TRUE(PicFilesIsColour(image.pixel(110, 10), 255, 255, 255));
    const auto pdf = PicFilesCheckPdf(fDir / "clip.pdf", 120, 80);
    if (!pdf.missing.empty()) GTEST_SKIP() << pdf.missing << " is not installed";
}

// On the system clipboard other programs find the SVG and PDF under their
// standard types and the picture as an image.
TEST_F(PicFilesToolsTest, SystemClipboardOffersSvgAndPdfUnderTheirStandardTypes)
{
    auto inner = BlockPic();
    auto pic = PicFilesRichPic(*inner);
    fPrefs.on.insert("Gr_CopySVGToClipboard");
    fPrefs.on.insert("Gr_CopyPDFToClipboard");
    // Kept so that the service in use before can be installed again once the Qt clipboard has been
    // read.
    IClipboardService& previous = ClipboardService::Get();
    InstallQtClipboard();
    pic->PutScrap(true);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    // The bytes are copied out while the Qt clipboard is still installed; the checks below work on
    // the copies.
    const QByteArray svg = data->data(QStringLiteral("image/svg+xml"));
    const QByteArray pdf = data->data(QStringLiteral("application/pdf"));
    const bool image = data->hasImage();
    // Put back before the contents are checked, because a failed ASSERT or a skip further down
    // leaves the test at once.
    ClipboardService::Install(&previous);
    EXPECT_TRUE(image);
    ASSERT_FALSE(svg.isEmpty());
    ASSERT_FALSE(pdf.isEmpty());
    pictest::PicFileWrite(fDir / "system.svg", svg.toStdString());
    pictest::PicFileWrite(fDir / "system.pdf", pdf.toStdString());
    const auto svgCheck = PicFilesCheckSvg(fDir / "system.svg", 120, 80);
    if (!svgCheck.missing.empty()) GTEST_SKIP() << svgCheck.missing << " is not installed";
    const auto pdfCheck = PicFilesCheckPdf(fDir / "system.pdf", 120, 80);
    if (!pdfCheck.missing.empty()) GTEST_SKIP() << pdfCheck.missing << " is not installed";
}

// Every way an SVG or PDF file is written, checked by the tools.
TEST_F(PicFilesToolsTest, EveryVectorFilePathPassesTheOutsideTools)
{
    auto inner = BlockPic();
    auto pic = PicFilesRichPic(*inner);
    struct Case {
        const char* file;
        bool pdf;
        // Saves to the given file and answers whether that worked. The cases go through the
        // SPicGraphics calls, SavePictToFile and the item's own SaveToFile.
        std::function<bool(FSSpec&)> save;
    };
    // The lambdas hold this plain pointer, so pic has to stay alive until the loop is done.
    Pic* p = pic.get();
    const Case cases[] = {
        {"copy.svg", false, [p](FSSpec& s) { return SPicGraphics::CopySVGToFile(p, s, 'svg '); }},
        {"copy.pdf", true, [p](FSSpec& s) { return SPicGraphics::CopyPDFToFile(p, s, 'PDF '); }},
        {"spec.svg", false, [p](FSSpec& s) { return SavePictToFile(s, p, 'ogle', 'svg '); }},
        {"spec.pdf", true, [p](FSSpec& s) { return SavePictToFile(s, p, 'ogle', 'PDF '); }},
        {"asked.svg", false,
         [p](FSSpec& s) {
             // The dialog's answer must be queued before SaveToFile asks for it. The path is made
             // from the spec, so the file lands where the loop looks for it.
             TheFileDialogDouble().answerPaths.Push(FSSpecPath(s));
             SString name("asked");
             return p->SaveToFile(name, 'ogle', false, 'svg ');
         }},
        {"asked.pdf", true,
         [p](FSSpec& s) {
             TheFileDialogDouble().answerPaths.Push(FSSpecPath(s));
             SString name("asked");
             return p->SaveToFile(name, 'ogle', false, 'PDF ');
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        FSSpec spec = SpecOf(c.file);
        ASSERT_TRUE(c.save(spec));
        const auto check = c.pdf ? PicFilesCheckPdf(fDir / c.file, 120, 80) : PicFilesCheckSvg(fDir / c.file, 120, 80);
        // A skip ends the whole test, not just this case, so the later files are not written
        // either.
        if (!check.missing.empty()) GTEST_SKIP() << check.missing << " is not installed";
    }
    // A successful save must not show the user any message.
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
}

// 'svgi': a folder beside the chosen name holding the document and every PNG
// it refers to; the document renders with its images from there.
TEST_F(PicFilesToolsTest, SvgWithSeparateImagesIsAFolderOfValidFiles)
{
    auto inner = BlockPic();
    auto pic = PicFilesRichPic(*inner);
    // The chosen name ends in .svg, but what appears is a folder "Graph" with "Graph.svg" inside
    // it, and no file at the chosen path itself.
    TheFileDialogDouble().answerPaths.Push((fDir / "Graph.svg").string());
    SString name("Graph");
    ASSERT_TRUE(pic->SaveToFile(name, 'ogle', false, 'svgi'));
    ASSERT_TRUE(fs::is_directory(fDir / "Graph"));
    EXPECT_FALSE(fs::exists(fDir / "Graph.svg"));
    const std::string document = pictest::PicFileBytes(fDir / "Graph" / "Graph.svg");
    ASSERT_FALSE(document.empty());

    std::vector<std::string> referenced;
    // Captures the text between the quotes of each image reference in the document.
    const std::regex href("xlink:href=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(document.begin(), document.end(), href); it != std::sregex_iterator(); ++it)
        referenced.push_back((*it)[1].str());
    ASSERT_FALSE(referenced.empty()) << document;
    std::vector<std::string> expected{"Graph.svg"};
    for (const std::string& ref : referenced) {
        // rfind from position 0 tests for a prefix; an inline "data:" reference would fail here.
        EXPECT_EQ(ref.rfind("Image_", 0), 0u) << ref;   // a bare name, not inline data
        expected.push_back(ref);
    }
    std::sort(expected.begin(), expected.end());
    // Comparing whole lists works both ways: a referenced file that is absent and a stray file
    // nobody refers to both fail. The order counts, hence the sort.
    EXPECT_EQ(pictest::PicFolderNames(fDir / "Graph"), expected);

    const std::string pngcheck = exttools::FindTool("pngcheck");
    if (pngcheck.empty()) GTEST_SKIP() << "pngcheck is not installed";
    for (const std::string& ref : referenced) {
        const auto run = exttools::RunTool({pngcheck, "-v", (fDir / "Graph" / ref).string()},
            exttools::ToolOutput::kStdoutAndStderr);
        EXPECT_EQ(run.exitCode, 0) << ref << "\n" << run.output;
    }
    QImage image;
    // The references are bare names, so the renderer can find the images only beside the document;
    // it is therefore checked in place and not from a copy.
    const auto svg = PicFilesCheckSvg(fDir / "Graph" / "Graph.svg", 120, 80, &image);
    if (!svg.missing.empty()) GTEST_SKIP() << svg.missing << " is not installed";
    EXPECT_TRUE(PicFilesIsColour(image.pixel(25, 17), 0, 255, 0));
    EXPECT_TRUE(PicFilesIsColour(image.pixel(75, 52), 255, 0, 0)) << "the separate image did not render";
}

TEST_F(PicFilesToolsTest, FailedSvgFolderSaveRemovesTheFolderAndShowsTheError)
{
    auto inner = BlockPic();
    auto pic = PicFilesRichPic(*inner);
    FSSpec spec = SpecOf("Graph.svg");
    // A plan with no failing step set lets the save succeed while its file steps are counted; the
    // count then sets the range of the loop below.
    QyArmFileFaults(QyFileFaultPlan{});
    ASSERT_TRUE(SavePictToFile(spec, pic.get(), 'ogle', 'svgi'));
    const SInt32 steps = QyFileFaultSteps();
    QyDisarmFileFaults();
    ASSERT_GE(steps, 4);   // an image and the document, each written and renamed
    // The folder of the successful run has to go, because a save into an existing folder is
    // refused and the loop would then test that instead.
    fs::remove_all(fDir / "Graph");
    // Fails the save at each step in turn, so the cleanup is tried from every point at which the
    // work can stop.
    for (SInt32 failAt = 1; failAt <= steps; ++failAt) {
        SCOPED_TRACE(failAt);
        TheNotificationDouble().notices.clear();
        FSSpec target = SpecOf("Graph.svg");
        QyFileFaultPlan plan;
        plan.failAt = failAt;
        QyArmFileFaults(plan);
        EXPECT_FALSE(SavePictToFile(target, pic.get(), 'ogle', 'svgi'));
        // Disarmed before the folder is examined, so the checks themselves do not run into a
        // fault.
        QyDisarmFileFaults();
        // The whole output folder must be empty: neither the "Graph" folder nor a half-written
        // file may remain.
        EXPECT_TRUE(pictest::PicFolderNames(fDir).empty());
        EXPECT_EQ(TheNotificationDouble().notices.size(), 1u);
    }
    // A folder of that name already there is not written into: false, shown.
    fs::create_directories(fDir / "Graph");
    pictest::PicFileWrite(fDir / "Graph" / "mine.txt", "mine");
    TheNotificationDouble().notices.clear();
    FSSpec taken = SpecOf("Graph.svg");
    EXPECT_FALSE(SavePictToFile(taken, pic.get(), 'ogle', 'svgi'));
    // The user's file is still there and nothing was added, so the cleanup of a failed save must
    // not touch a folder that the save did not create.
    EXPECT_EQ(pictest::PicFolderNames(fDir / "Graph"), std::vector<std::string>{"mine.txt"});
    EXPECT_EQ(TheNotificationDouble().notices.size(), 1u);
}

// PicItem::SaveToFile records the item anew; each format's file reads back
// at the picture's size, and the lossless ones as the offscreen drawing.
TEST_F(PicFilesToolsTest, SaveToFileInEveryFormatReadsBack)
{
    auto inner = BlockPic();
    auto pic = PicFilesRichPic(*inner);
    // Drawn before the first save, because saving records the item anew; the files are compared
    // with the picture as it was.
    const std::vector<UInt32> drawn = pictest::PicDrawnRGB(pic->GetPicHandle(), 120, 80);
    bool tiffMissing = false;
    for (const pictest::PicExportFormat& f : pictest::kPicExportFormats) {
        const std::string file = std::string("s.") + f.extension;
        SCOPED_TRACE(file);
        if (f.format == 'TIFF' && !QTHasGraphicsExporter(f.format)) {
            // Remembered instead of skipped at once, so the other formats and PICT are still
            // checked; the skip is reported at the very end.
            tiffMissing = true;
            continue;
        }
        TheFileDialogDouble().answerPaths.Push((fDir / file).string());
        SString name("s");
        ASSERT_TRUE(pic->SaveToFile(name, 'ogle', false, f.format));
        std::vector<UInt32> pixels;
        // A failed ASSERT inside a helper leaves just the helper; the wrapper makes it end this
        // test as well.
        ASSERT_NO_FATAL_FAILURE(pictest::PicExpectReadsBack(fDir / file, f, 120, 80, drawn, pixels));
        // Lossy formats cannot match pixel for pixel, so one pixel is checked roughly. The size
        // comparison protects the index below.
        if (!f.lossless && pixels.size() == drawn.size()) {
            // Row 52, column 75 of a picture 120 wide is index 6315, inside the red block. The
            // values are 0xRRGGBB, so the shifts by 16 and 8 take out red and green.
            const UInt32 red = pixels[52 * 120 + 75];
            EXPECT_GT(red >> 16 & 0xFF, 200u);
            EXPECT_LT(red >> 8 & 0xFF, 60u);
        }
    }

    // PICT: the header and the item's recording, which draws as the item.
    TheFileDialogDouble().answerPaths.Push((fDir / "s.pict").string());
    SString name("s");
    ASSERT_TRUE(pic->SaveToFile(name, 'ogle', false, 'PICT'));
    const std::string file = pictest::PicFileBytes(fDir / "s.pict");
    // A PICT file begins with a 512-byte header before the picture data. Here its first 508 bytes
    // are zero and the last four hold the length of the data.
    ASSERT_GT(file.size(), 512u);
    EXPECT_EQ(file.substr(0, 508), std::string(508, '\0'));
    const UInt32 n = UInt32(file.size() - 512);
    // The length is stored with the high byte first: 1000 would be the bytes 00 00 03 E8.
    EXPECT_EQ(file.substr(508, 4), (std::string{char(n >> 24), char(n >> 16), char(n >> 8), char(n)}));
    FSSpec spec = SpecOf("s.pict");
    PicHandle back = ReadPictFromFile(&spec);
    ASSERT_NE(back, nullptr);
    // The recording loses nothing, so what is read back has to draw exactly the same pixels.
    EXPECT_EQ(pictest::PicDrawnRGB(back, 120, 80), drawn);
    // The handle that was read belongs to the test, which has to dispose of it.
    DisposeHandle(reinterpret_cast<Handle>(back));
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
    if (tiffMissing) GTEST_SKIP() << "the TIFF image plugin (qt6-image-formats-plugins) is not installed";
}

}  // namespace
