#pragma once
// The wells of a high-throughput plate for the benchmarks that read one:
// N copies of one real well file, each copy's events shuffled and its
// values scaled slightly, written once to a temporary folder, so that no
// two wells decode from the same bytes.
#include "Platform/Toolbox/MacTypes.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace platebench {

// Seconds of processor time the calling thread has used.
inline double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Processor time of every thread of the process so far.
inline double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Page faults of the whole process so far.
inline double PageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_minflt + usage.ru_majflt);
}

inline const char* const kPlateWell = "HTS_BD_LSR_II_Mixed_Specimen_001_D6_D06.fcs";

inline std::string PlateSource()
{
    const char* dir = std::getenv("QY_BENCH_DATA");
    return (std::filesystem::path(dir ? dir : QY_SOURCE_DIR "/Tests/Data") / "fcs" / kPlateWell).string();
}

// A keyword's value of an FCS TEXT segment (the first byte is the delimiter).
inline std::string PlateKeyword(const std::string& text, const std::string& name)
{
    const char d = text[0];
    size_t at = 1;
    while (at < text.size()) {
        const size_t end = text.find(d, at);
        if (end == std::string::npos) break;
        const size_t valueEnd = text.find(d, end + 1);
        if (valueEnd == std::string::npos) break;
        if (text.compare(at, end - at, name) == 0) return text.substr(end + 1, valueEnd - end - 1);
        at = valueEnd + 1;
    }
    return {};
}

// The copy's events in another order, every value times scale. The well's
// DATA are 32-bit reals.
inline std::string PlateCopy(const std::string& file, unsigned seed, float scale)
{
    const long textBegin = std::strtol(file.substr(10, 8).c_str(), nullptr, 10);
    const long textEnd = std::strtol(file.substr(18, 8).c_str(), nullptr, 10);
    const long dataBegin = std::strtol(file.substr(26, 8).c_str(), nullptr, 10);
    const long dataEnd = std::strtol(file.substr(34, 8).c_str(), nullptr, 10);
    const std::string text = file.substr(size_t(textBegin), size_t(textEnd - textBegin + 1));
    const size_t parms = std::strtoul(PlateKeyword(text, "$PAR").c_str(), nullptr, 10);
    const size_t events = std::strtoul(PlateKeyword(text, "$TOT").c_str(), nullptr, 10);
    const bool little = PlateKeyword(text, "$BYTEORD").rfind("1,2,3,4", 0) == 0;
    if (PlateKeyword(text, "$DATATYPE") != "F" || parms == 0 || size_t(dataEnd - dataBegin + 1) != parms * events * 4) {
        std::fprintf(stderr, "bench_plate: %s is not the well file expected\n", kPlateWell);
        std::abort();
    }
    std::string out = file;
    // Each well its own name, of the same length: the offsets stay.
    const std::string name = PlateKeyword(text, "$FIL");
    const size_t nameAt = file.find(name, size_t(textBegin));
    if (name.size() > 8 && nameAt != std::string::npos && nameAt < size_t(textEnd)) {
        char well[16];
        std::snprintf(well, sizeof well, "%04u", seed % 10000);
        std::memcpy(out.data() + nameAt + name.size() - 8, well, 4);
    }
    const size_t row = parms * 4;
    std::vector<size_t> order(events);
    for (size_t i = 0; i < events; ++i) order[i] = i;
    std::mt19937 random(seed);
    std::shuffle(order.begin(), order.end(), random);
    const char* from = file.data() + dataBegin;
    char* to = out.data() + dataBegin;
    for (size_t e = 0; e < events; ++e) {
        for (size_t p = 0; p < parms; ++p) {
            unsigned char b[4];
            std::memcpy(b, from + order[e] * row + p * 4, 4);
            if (!little) std::reverse(b, b + 4);
            float v = 0;
            std::memcpy(&v, b, 4);
            v *= scale;
            std::memcpy(b, &v, 4);
            if (!little) std::reverse(b, b + 4);
            std::memcpy(to + e * row + p * 4, b, 4);
        }
    }
    return out;
}

// The folder of n wells, written once per run. With QY_PLATE_KEEP set the
// wells go to <QY_PLATE_KEEP>/Plate<n> and stay there, for other programs
// to read the same files (Bench/plate_numpy.py).
struct PlateFolder {
    std::string path;
    std::vector<std::string> files;   // the wells in order
    bool keep = false;
    explicit PlateFolder(SInt32 n)
    {
        if (const char* kept = std::getenv("QY_PLATE_KEEP"); kept != nullptr && *kept != 0) {
            keep = true;
            path = (std::filesystem::path(kept) / ("Plate" + std::to_string(n))).string();
            std::filesystem::remove_all(path);
        } else {
            std::string templ = (std::filesystem::temp_directory_path() / "qy-bench-plate-XXXXXX").string();
            if (::mkdtemp(templ.data()) == nullptr) std::abort();
            path = templ + "/Plate";
        }
        std::filesystem::create_directories(path);
        std::ifstream in(PlateSource(), std::ios::binary);
        const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (file.size() < 58) {
            std::fprintf(stderr, "bench_plate: %s not found\n", PlateSource().c_str());
            std::abort();
        }
        for (SInt32 i = 0; i < n; ++i) {
            char name[40];
            std::snprintf(name, sizeof name, "/Well_%04d.fcs", i + 1);
            files.push_back(path + name);
            std::ofstream(files.back(), std::ios::binary)
                << PlateCopy(file, unsigned(i + 1), 1.0f + 0.0005f * float(i % 17));
        }
    }
    ~PlateFolder()
    {
        if (keep) return;
        std::error_code ec;
        std::filesystem::remove_all(std::filesystem::path(path).parent_path(), ec);
    }
};

// Seconds of Bench/plate_numpy.py over the folder's wells, the best of
// repeat runs, for a ratio measured on the same files in the same run. The
// script runs on the cores the calling thread may use (a spawned process
// takes its mask, so a benchmark pinned by taskset pins it too). Negative
// when there is no python3 with numpy and matplotlib to run it.
inline double PythonPlateSeconds(const std::string& folder, int repeat = 1)
{
    // The system's interpreter, which Debian's numpy and matplotlib serve.
    const char* python = ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    const std::string script = QY_SOURCE_DIR "/Bench/plate_numpy.py";
    const std::string times = std::to_string(std::max(repeat, 1));
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args = {python, script, "--repeat", times, folder};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, python, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string printed;
    char chunk[512];
    for (ssize_t got; spawned == 0 && (got = ::read(out[0], chunk, sizeof chunk)) != 0;) {
        if (got > 0) printed.append(chunk, size_t(got));
        else if (errno != EINTR) break;
    }
    ::close(out[0]);
    int status = 0;
    if (spawned != 0) return -1;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // "plate_numpy: <n> wells  <seconds> s ..."; a missing module ends it
    // with a traceback and a nonzero status.
    int wells = 0;
    double seconds = -1;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        std::sscanf(printed.c_str(), "plate_numpy: %d wells %lf s", &wells, &seconds) != 2)
        return -1;
    return seconds;
}

}  // namespace platebench
