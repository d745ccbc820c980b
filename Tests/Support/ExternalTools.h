#pragma once
// The outside tools the tests check written files with (qpdf, pdfinfo,
// pdftoppm, pdfimages, rsvg-convert, xmllint, pngcheck): found on PATH, run
// with an argument vector, never a shell, on files under the build folder;
// and pages they render read back.
#include <cstddef>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace exttools {

// <build folder>/<inName>, made when missing.
std::filesystem::path OutputDir(const std::string& inName);

// Writes n bytes into inFile (truncating it); answers inFile.
std::filesystem::path WriteOutputFile(const std::filesystem::path& inFile, const char* inData, size_t inCount);

// The tool's full path on PATH, or "" when it is not installed.
std::string FindTool(const std::string& inName);
inline bool HasTool(const std::string& inName) { return !FindTool(inName).empty(); }

enum class ToolOutput {
    kStdout,           // standard error dropped
    kStdoutAndStderr,  // both, as they come
};

struct ToolRun {
    int exitCode = -1;  // -1 when it did not start or end normally
    std::string output;
};

// Runs inArgs[0] (a name looked up on PATH, or a path) with inArgs.
ToolRun RunTool(const std::vector<std::string>& inArgs, ToolOutput inOutput = ToolOutput::kStdout);

// The same, with standard output in outText; answers the exit code.
inline int RunTool(const std::vector<std::string>& inArgs, std::string& outText)
{
    ToolRun run = RunTool(inArgs);
    outText = std::move(run.output);
    return run.exitCode;
}

// The value of a "Name:   value" line of pdfinfo's report; "" when absent.
std::string InfoField(const std::string& inReport, const std::string& inName);

// The page count pdfinfo reports; -1 when it failed.
int PdfPageCount(const std::filesystem::path& inPdf);

// A gray page, one byte a pixel, row by row (pdftoppm -gray: a binary PGM).
struct GrayPage {
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;
    bool isNull() const { return pixels.empty(); }
    int gray(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    // Pixels darker than 96 in [left, right) x [top, bottom), clipped to the page.
    int DarkIn(int left, int top, int right, int bottom) const;
    // The smallest rectangle (left, top, right, bottom) holding every dark
    // pixel; all -1 when there is none.
    std::vector<int> DarkBounds() const;
};

// A binary 8-bit PGM file; null when it is missing or not one.
GrayPage ReadPgm(const std::filesystem::path& inFile);

// Page inPage of a PDF rendered by pdftoppm in gray at 72 dpi (one pixel a
// point) into <folder>/<pdf stem>-p<page>.pgm; null when it failed.
GrayPage RenderPage(const std::filesystem::path& inPdf, int inPage);
inline GrayPage RenderFirstPage(const std::filesystem::path& inPdf) { return RenderPage(inPdf, 1); }

// The pixel size of each image on page 1 (pdfimages -list): (width, height).
std::vector<std::pair<int, int>> PageImageSizes(const std::filesystem::path& inPdf);

}  // namespace exttools
