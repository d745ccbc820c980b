// The real program ended by a termination signal while it holds a modified
// workspace: it must end within seconds, ask nothing and keep the workspace
// in the emergency folder. Runs the built binary with a home of its own.
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts the built program as a child process in a private home, waits until it is up, sends it a
// signal and looks at what remains on disk. The child wrapper owns the process and is used in a
// fixed order: start, wait until up, signal, wait for the end. The fixture supplies a scratch
// folder and checks that the data file and the binary exist. For each signal the program runs
// twice in the same home, first on the data file, then on the workspace the first run kept.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// A started qyntel with its own home, configuration, cache and runtime
// folders, so nothing of the person running the tests is touched.
class QyntelChildProcess {
public:
    explicit QyntelChildProcess(const fs::path& inHome) : mHome(inHome)
    {
        fs::create_directories(mHome / "Desktop");
        fs::create_directories(mHome / "run");
        ::chmod((mHome / "run").c_str(), 0700);
    }
    // mPid is positive only between a successful start and the reaping, so a test that fails
    // halfway still leaves no process behind. SIGKILL cannot be caught, so the blocking wait after
    // it comes to an end.
    ~QyntelChildProcess()
    {
        if (mPid > 0) {
            ::kill(mPid, SIGKILL);
            int status = 0;
            ::waitpid(mPid, &status, 0);
        }
    }
    QyntelChildProcess(const QyntelChildProcess&) = delete;
    QyntelChildProcess& operator=(const QyntelChildProcess&) = delete;

    // Passes on this process's environment without the variables that name a home, a session or a
    // display, then adds replacements under mHome. When the spawn fails, mPid goes back to -1 so
    // that the destructor has nothing to kill.
    bool Start(const std::vector<std::string>& inArgs)
    {
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry(*e);
            static const char* const kOwn[] = {"HOME=", "XDG_", "QT_QPA_PLATFORM=", "DISPLAY=", "WAYLAND_DISPLAY="};
            bool own = false;
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test: "XDG_" drops XDG_RUNTIME_DIR, while "HOME=" leaves HOMEPAGE=x alone.
            for (const char* prefix : kOwn) own = own || entry.rfind(prefix, 0) == 0;
            if (!own) env.push_back(entry);
        }
        const auto dir = [this](const char* sub) { return (mHome / sub).string(); };
        env.push_back("HOME=" + mHome.string());
        env.push_back("XDG_CONFIG_HOME=" + dir("config"));
        env.push_back("XDG_CACHE_HOME=" + dir("cache"));
        env.push_back("XDG_DATA_HOME=" + dir("data"));
        env.push_back("XDG_RUNTIME_DIR=" + dir("run"));
        env.push_back("QT_QPA_PLATFORM=offscreen");
        std::vector<std::string> args{QY_QYNTEL_BINARY};
        args.insert(args.end(), inArgs.begin(), inArgs.end());
        // posix_spawn takes null-terminated arrays of pointers. These point into the strings of
        // args and env, so both vectors must be complete by now and outlive the spawn; a later
        // push_back could move the strings.
        std::vector<char*> argv, envp;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string log = (mHome / "stderr.txt").string();
        // The file is truncated at each start, so a second child in the same home does not show
        // the error text of the first.
        posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int rc = ::posix_spawn(&mPid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) mPid = -1;
        return rc == 0;
    }

    // Up: listening for later starts (its socket is in the runtime folder),
    // then a moment for the first pass of its loop to open the files.
    bool WaitUntilUp(std::chrono::seconds inLimit)
    {
        const auto end = std::chrono::steady_clock::now() + inLimit;
        while (std::chrono::steady_clock::now() < end) {
            // A child that ended early fails the wait at once instead of using up the whole limit.
            if (HasExited()) return false;
            for (const auto& entry : fs::directory_iterator(mHome / "run")) {
                if (entry.path().extension() == ".sock") {
                    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
                    // Asked again after the pause, because a program that ends while opening its
                    // files does not count as up.
                    return !HasExited();
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Waits for the end; false when it did not end in time.
    bool WaitForExit(std::chrono::seconds inLimit, int& outStatus)
    {
        const auto end = std::chrono::steady_clock::now() + inLimit;
        while (std::chrono::steady_clock::now() < end) {
            if (HasExited()) {
                // HasExited has already reaped the child, so the status must come from the field
                // it filled; another waitpid would find no such child.
                outStatus = mStatus;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    void Signal(int inSignal) const { ::kill(mPid, inSignal); }

    std::string ErrorOutput() const
    {
        std::ifstream in(mHome / "stderr.txt");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    // WNOHANG makes waitpid return 0 while the child runs, so this never blocks. Once the child is
    // reaped its number may be given to another process, hence the reset of mPid. With no child,
    // never started or already reaped, the answer is true.
    bool HasExited()
    {
        if (mPid <= 0) return true;
        if (::waitpid(mPid, &mStatus, WNOHANG) != mPid) return false;
        mPid = -1;
        return true;
    }

    fs::path mHome;
    pid_t mPid = -1;
    int mStatus = 0;
};

// A folder that was never created counts as empty, and the error_code keeps that check from
// throwing. Every entry is listed, whatever its name.
std::vector<fs::path> KeptWorkspaces(const fs::path& inFolder)
{
    std::vector<fs::path> kept;
    std::error_code ec;
    if (!fs::is_directory(inFolder, ec)) return kept;
    for (const auto& entry : fs::directory_iterator(inFolder)) kept.push_back(entry.path());
    return kept;
}

// A shorter file gives fewer bytes, since gcount tells how many arrived; a file that cannot be
// opened gives an empty string.
std::string FirstBytesOf(const fs::path& inFile, size_t inCount)
{
    std::ifstream in(inFile, std::ios::binary);
    std::string bytes(inCount, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(inCount));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

class QyntelTerminationTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run at the same time apart; an id can come
        // round again, so leftovers are removed first.
        mRoot = fs::path(testing::TempDir()) / ("qy-term-" + std::to_string(::getpid()));
        fs::remove_all(mRoot);
        fs::create_directories(mRoot);
        mData = fs::path(RealDataDir()) / "fcs" / "Data001.fcs";
        if (!fs::exists(mData)) QY_FAIL_OR_SKIP_MISSING("data file " << mData);
        if (!fs::exists(QY_QYNTEL_BINARY)) QY_FAIL_OR_SKIP_MISSING("the built program " << QY_QYNTEL_BINARY);
    }
    void TearDown() override { fs::remove_all(mRoot); }

    fs::path mRoot;
    fs::path mData;
};

// Each signal a session's end may bring: the workspace made for the data
// file (modified, never saved) is kept, and a second run that reopens the
// kept copy, leaving it unmodified, ends as fast and keeps nothing more.
TEST_F(QyntelTerminationTest, SignalKeepsModifiedWorkspacesAndEndsWithoutAsking)
{
    for (int signo : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(strsignal(signo));
        // One home for each signal, so the count of kept workspaces starts at zero every time.
        const fs::path home = mRoot / std::to_string(signo);
        const fs::path emergency = home / "Desktop" / "Qyntel Emergency Save";
        {
            QyntelChildProcess child(home);
            ASSERT_TRUE(child.Start({mData.string()}));
            ASSERT_TRUE(child.WaitUntilUp(std::chrono::seconds(30))) << child.ErrorOutput();
            child.Signal(signo);
            int status = -1;
            ASSERT_TRUE(child.WaitForExit(std::chrono::seconds(10), status)) << "still running: " << child.ErrorOutput();
            // WIFEXITED is false for a process the signal itself killed, so this demands that the
            // program handled the signal and left with code 0.
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << child.ErrorOutput();
            EXPECT_NE(child.ErrorOutput().find("kept in"), std::string::npos) << child.ErrorOutput();
        }
        const std::vector<fs::path> kept = KeptWorkspaces(emergency);
        ASSERT_EQ(kept.size(), 1u);
        // A file being there is not enough: its first six bytes and its size rule out one that is
        // empty or barely begun.
        EXPECT_EQ(FirstBytesOf(kept[0], 6), "Qyntel");
        EXPECT_GT(fs::file_size(kept[0]), 1000u);

        QyntelChildProcess reopen(home);
        ASSERT_TRUE(reopen.Start({kept[0].string()}));
        ASSERT_TRUE(reopen.WaitUntilUp(std::chrono::seconds(30))) << reopen.ErrorOutput();
        reopen.Signal(signo);
        int status = -1;
        ASSERT_TRUE(reopen.WaitForExit(std::chrono::seconds(10), status)) << "still running: " << reopen.ErrorOutput();
        EXPECT_EQ(KeptWorkspaces(emergency).size(), 1u) << reopen.ErrorOutput();
    }
}

}  // namespace
