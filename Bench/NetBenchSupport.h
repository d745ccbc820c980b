#pragma once
// What the network benchmarks share: a scratch folder, the run's disk cache
// and transfer object made as the application makes them, questions answered
// as a person who agrees would (an FTP server without TLS gets the login in
// clear, as curl sends it), the resident size, and the curl tool run on the
// same address for comparison.
#include "Platform/Framework/UNotificationService.h"
#include "Platform/Toolbox/Files.h"
#include "SClass/Strings/SString.h"
#include "Source/Data/FTP/QyntelCache.h"
#include "Source/Data/FTP/FURLProcessing.h"
#include "Tests/Support/LoopbackServers.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace netbench {

// Confirms every question with its first answer; notices go unseen.
class AgreeingNotifications : public INotificationService {
public:
    bool ShowNotice(const std::string&, const std::string&, bool) override { return false; }
    MessageDialogResult RunMessageDialog(const MessageDialogRequest& request) override
    {
        MessageDialogResult result;
        if (!request.answers.empty()) result.answer = request.answers[0];
        return result;
    }
    void ShowAlert(int16_t) override {}
};

// A scratch folder removed at exit, with "served" (the servers' root) and
// "caches" (the disk cache's parent) inside.
inline const std::filesystem::path& ScratchRoot()
{
    static const std::filesystem::path root = [] {
        std::string templ = (std::filesystem::temp_directory_path() / "qy-bench-net-XXXXXX").string();
        if (::mkdtemp(templ.data()) == nullptr) std::abort();
        std::filesystem::create_directories(std::filesystem::path(templ) / "served");
        std::filesystem::create_directories(std::filesystem::path(templ) / "caches");
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(ScratchRoot(), ec);
        });
        return std::filesystem::path(templ);
    }();
    return root;
}

inline std::filesystem::path ServedFolder() { return ScratchRoot() / "served"; }

// The disk cache and the transfer object, made once for the run and left in
// qyCacheMgr and gURLs.
inline void MakeNetApplicationObjects()
{
    static AgreeingNotifications sNotifications;
    static std::unique_ptr<QyntelCache> sCache;
    static std::unique_ptr<FURLProcessing> sURLs;
    if (sURLs) return;
    NotificationService::Install(&sNotifications);
    FSSpec caches{};
    FSPathMakeFSSpec((ScratchRoot() / "caches").string(), &caches);
    sCache = std::make_unique<QyntelCache>(caches);
    if (sCache->InitializeCache() != noErr) std::abort();
    qyCacheMgr = sCache.get();
    sURLs = std::make_unique<FURLProcessing>();
    gURLs = sURLs.get();
}

// A server of kind over ServedFolder(), started once per kind; null (and
// why) when it cannot start.
inline loopback::Server* BenchServer(loopback::Kind kind, std::string& why)
{
    static std::unique_ptr<loopback::Server> servers[5];
    std::unique_ptr<loopback::Server>& server = servers[static_cast<int>(kind)];
    if (!server) {
        server = std::make_unique<loopback::Server>();
        loopback::Options options;
        options.root = ServedFolder();
        if (!server->Start(kind, options)) {
            why = server->why();
            server.reset();
            return nullptr;
        }
    }
    return server.get();
}

// The application objects and a server of kind, or null after the
// benchmark was skipped saying why.
inline loopback::Server* BenchServerOrSkip(benchmark::State& state, loopback::Kind kind)
{
    std::string why;
    MakeNetApplicationObjects();
    loopback::Server* server = BenchServer(kind, why);
    if (server == nullptr) state.SkipWithError(why.c_str());
    return server;
}

// The server's login for the run's table, so no dialog is asked.
inline void AddBenchLogin(const std::string& url)
{
    const loopback::Options defaults;
    SString user(defaults.user.c_str());
    SString password(defaults.password.c_str());
    SString address(url.c_str());
    gURLs->AddLoginInfo(user, password, false, address);
}

// Kilobytes resident now, and the peak of the process so far.
inline long ResidentKB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

inline long PeakResidentKB()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Seconds the curl tool takes to fetch url into output (with the servers'
// login for FTP), or a negative number when it failed or is missing.
inline double CurlSeconds(const std::string& url, bool withLogin, const std::string& output = "/dev/null")
{
    const loopback::Options defaults;
    std::vector<std::string> args{"curl", "-s", "-f", "-o", output, "--noproxy", "*"};
    if (withLogin) {
        args.push_back("-u");
        args.push_back(defaults.user + ":" + defaults.password);
    }
    args.push_back(url);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace netbench
