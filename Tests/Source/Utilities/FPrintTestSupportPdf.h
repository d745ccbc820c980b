#pragma once
// Printed PDF files checked with the real tools (poppler's pdfinfo,
// pdftoppm, pdffonts): run with an argument vector, never a shell, on files
// under the build folder.
#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fprint_pdf {

inline std::filesystem::path OutputDir()
{
    auto dir = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "print-test";
    std::filesystem::create_directories(dir);
    return dir;
}

inline bool HasTool(const std::string& inTool)
{
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && ::access((std::filesystem::path(dir) / inTool).c_str(), X_OK) == 0) return true;
    return false;
}

// Runs a tool; its standard output goes to outText. The exit code, -1 when
// it did not run or end normally.
inline int RunTool(const std::vector<std::string>& inArgs, std::string& outText)
{
    const auto out = OutputDir() / "pdf-tool-output.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& a : inArgs) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int status = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    outText = text.str();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The value of a "Name:   value" line of pdfinfo's report.
inline std::string InfoField(const std::string& inReport, const std::string& inName)
{
    std::stringstream lines(inReport);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(inName, 0) == 0) {
            const size_t start = line.find_first_not_of(' ', inName.size());
            return start == std::string::npos ? std::string() : line.substr(start);
        }
    return std::string();
}

// Page 1 rendered by pdftoppm -gray at 72 dpi (one pixel a point).
struct GrayPage {
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;
    bool isNull() const { return pixels.empty(); }
    int gray(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    // Pixels darker than 96 in [left, right) x [top, bottom), clipped to the page.
    int DarkIn(int left, int top, int right, int bottom) const
    {
        int dark = 0;
        for (int y = std::max(0, top); y < std::min(height, bottom); ++y)
            for (int x = std::max(0, left); x < std::min(width, right); ++x)
                if (gray(x, y) < 96) ++dark;
        return dark;
    }
    // The smallest rectangle (left, top, right, bottom) holding every dark
    // pixel; all -1 when there is none.
    std::vector<int> DarkBounds() const
    {
        int left = width, top = height, right = -1, bottom = -1;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (gray(x, y) < 96) {
                    left = std::min(left, x);
                    right = std::max(right, x + 1);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y + 1);
                }
        if (right < 0) return {-1, -1, -1, -1};
        return {left, top, right, bottom};
    }
};

// The pixel size of each image on page 1 (pdfimages -list): (width, height).
inline std::vector<std::pair<int, int>> PageImageSizes(const std::filesystem::path& inPdf)
{
    std::vector<std::pair<int, int>> sizes;
    std::string text;
    if (RunTool({"pdfimages", "-f", "1", "-l", "1", "-list", inPdf.string()}, text) != 0) return sizes;
    std::stringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::stringstream fields(line);
        int page = 0, num = 0, w = 0, h = 0;
        std::string type;
        if (fields >> page >> num >> type >> w >> h && type == "image") sizes.emplace_back(w, h);
    }
    return sizes;
}

inline GrayPage RenderFirstPage(const std::filesystem::path& inPdf)
{
    GrayPage page;
    std::string text;
    const auto stem = inPdf.parent_path() / (inPdf.stem().string() + "-p1");
    if (RunTool({"pdftoppm", "-r", "72", "-f", "1", "-l", "1", "-singlefile", "-gray", inPdf.string(), stem.string()},
                text) != 0)
        return page;
    std::ifstream in(stem.string() + ".pgm", std::ios::binary);
    std::string magic;
    int maxValue = 0;
    in >> magic >> page.width >> page.height >> maxValue;
    in.get();
    if (magic != "P5" || maxValue != 255 || page.width <= 0 || page.height <= 0) return GrayPage{};
    page.pixels.resize(static_cast<size_t>(page.width) * page.height);
    in.read(reinterpret_cast<char*>(page.pixels.data()), static_cast<std::streamsize>(page.pixels.size()));
    if (!in) page.pixels.clear();
    return page;
}

}  // namespace fprint_pdf
