/*
 * Runs outside programs and turns what they leave behind into values tests can compare. RunTool
 * spawns a program with its output sent to a file, waits, and hands back the text and exit code.
 * The PDF helpers build on it: one picks a field out of a report, one parses a table, and one has
 * a page written as an image that ReadPgm loads. Failures come back as empty results or -1, so
 * callers check those.
 */
#include "Tests/Support/ExternalTools.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace exttools {

fs::path OutputDir(const std::string& inName)
{
    // Resolved from the running executable, so the folder is the same whatever the working
    // directory is.
    auto dir = fs::read_symlink("/proc/self/exe").parent_path() / inName;
    fs::create_directories(dir);
    return dir;
}

fs::path WriteOutputFile(const fs::path& inFile, const char* inData, size_t inCount)
{
    std::ofstream f(inFile, std::ios::binary | std::ios::trunc);
    f.write(inData, static_cast<std::streamsize>(inCount));
    return inFile;
}

std::string FindTool(const std::string& inName)
{
    if (inName.empty()) return std::string();
    // A name with a slash is taken as a path and not searched for on PATH.
    if (inName.find('/') != std::string::npos) return ::access(inName.c_str(), X_OK) == 0 ? inName : std::string();
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        if (dir.empty()) continue;
        const fs::path candidate = fs::path(dir) / inName;
        std::error_code ec;
        // X_OK also succeeds for directories that may be entered, hence the second test; passing
        // ec keeps it from throwing.
        if (::access(candidate.c_str(), X_OK) == 0 && !fs::is_directory(candidate, ec)) return candidate.string();
    }
    return std::string();
}

ToolRun RunTool(const std::vector<std::string>& inArgs, ToolOutput inOutput)
{
    ToolRun run;
    // The untouched ToolRun carries exitCode -1, as in each early return below.
    if (inArgs.empty() || inArgs[0].empty()) return run;
    // One output file per process: ctest runs the suites (and the shards of
    // one suite) side by side in the same build folder.
    const fs::path out = OutputDir("tool-output") / ("run-" + std::to_string(::getpid()) + ".txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Actions run in the order added: descriptor 1 already points at the file, so copying it to 2
    // makes both streams share one file offset and interleave.
    if (inOutput == ToolOutput::kStdoutAndStderr)
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The pointers borrow the strings of inArgs, which outlive the spawn; the list must end in a
    // null pointer.
    std::vector<char*> argv;
    for (const std::string& a : inArgs) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int status = -1;
    const bool started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!started) return run;
    // A signal can interrupt the wait, which is then retried; another error leaves exitCode at -1.
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return run;
    std::ifstream in(out, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    in.close();
    fs::remove(out);
    run.output = text.str();
    // A child ended by a signal has no exit status and gives -1.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string InfoField(const std::string& inReport, const std::string& inName)
{
    std::stringstream lines(inReport);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(inName, 0) == 0) {
            // Skips the padding: "Pages:      3" gives "3", and a line with only spaces after the
            // name gives "".
            const size_t start = line.find_first_not_of(' ', inName.size());
            return start == std::string::npos ? std::string() : line.substr(start);
        }
    return std::string();
}

int PdfPageCount(const fs::path& inPdf)
{
    std::string text;
    if (RunTool({"pdfinfo", inPdf.string()}, text) != 0) return -1;
    return std::atoi(InfoField(text, "Pages:").c_str());
}

int GrayPage::DarkIn(int left, int top, int right, int bottom) const
{
    int dark = 0;
    for (int y = std::max(0, top); y < std::min(height, bottom); ++y)
        for (int x = std::max(0, left); x < std::min(width, right); ++x)
            if (gray(x, y) < 96) ++dark;
    return dark;
}

std::vector<int> GrayPage::DarkBounds() const
{
    // Starts inverted so the first dark pixel sets all four sides; right and bottom are exclusive,
    // so a lone dark pixel at (3, 5) gives {3, 5, 4, 6}.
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

GrayPage ReadPgm(const fs::path& inFile)
{
    GrayPage page;
    std::ifstream in(inFile, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    in >> magic >> page.width >> page.height >> maxValue;
    // Exactly one whitespace byte separates the header from the pixels; left unread, it would
    // shift the image by one.
    in.get();
    if (magic != "P5" || maxValue != 255 || page.width <= 0 || page.height <= 0) return GrayPage{};
    page.pixels.resize(static_cast<size_t>(page.width) * page.height);
    in.read(reinterpret_cast<char*>(page.pixels.data()), static_cast<std::streamsize>(page.pixels.size()));
    // After a short read width and height stay set, so isNull() is what tells failure.
    if (!in) page.pixels.clear();
    return page;
}

GrayPage RenderPage(const fs::path& inPdf, int inPage)
{
    const std::string page = std::to_string(inPage);
    // Page 2 of report.pdf gives report-p2; with -singlefile pdftoppm adds just the extension, no
    // page number.
    const fs::path stem = inPdf.parent_path() / (inPdf.stem().string() + "-p" + page);
    std::string text;
    if (RunTool({"pdftoppm", "-r", "72", "-f", page, "-l", page, "-singlefile", "-gray", inPdf.string(), stem.string()},
                text) != 0)
        return GrayPage{};
    return ReadPgm(stem.string() + ".pgm");
}

std::vector<std::pair<int, int>> PageImageSizes(const fs::path& inPdf)
{
    std::vector<std::pair<int, int>> sizes;
    std::string text;
    if (RunTool({"pdfimages", "-f", "1", "-l", "1", "-list", inPdf.string()}, text) != 0) return sizes;
    std::stringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::stringstream fields(line);
        int page = 0, num = 0, w = 0, h = 0;
        std::string type;
        // The heading and the dashed rule fail to parse as numbers, and the type test drops rows
        // such as smask.
        if (fields >> page >> num >> type >> w >> h && type == "image") sizes.emplace_back(w, h);
    }
    return sizes;
}

}  // namespace exttools
