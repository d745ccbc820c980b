/*
 * Runs a Python script as a child process and keeps what a test needs to reach it. Start makes a
 * temporary folder, spawns the script with pipes on its stdin and stdout, and waits for its first
 * output lines, which carry the port and, for SFTP, the host key. The folder holds the script's
 * errors, log and CA certificate, so these can be read only until Stop removes it. Stop is the one
 * way down: a new Start, a failed one and the destructor all pass through it.
 */
#include "Tests/Support/LoopbackServers.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace loopback {

namespace {

constexpr const char* kPython = "/usr/bin/python3";
// Making a CA, a certificate or a host key takes a moment on a busy machine.
constexpr int kStartSeconds = 60;

// The TLS kinds share the script of their plain kind; Start adds "--tls" to tell them apart.
const char* ScriptOf(Kind inKind)
{
    switch (inKind) {
        case Kind::kHTTP:
        case Kind::kHTTPS: return "http_server.py";
        case Kind::kFTP:
        case Kind::kFTPS: return "ftp_server.py";
        case Kind::kSFTP: return "sftp_server.py";
    }
    return "";
}

const char* NameOf(Kind inKind)
{
    switch (inKind) {
        case Kind::kHTTP: return "HTTP";
        case Kind::kHTTPS: return "HTTPS";
        case Kind::kFTP: return "FTP";
        case Kind::kFTPS: return "FTPS";
        case Kind::kSFTP: return "SFTP";
    }
    return "";
}

std::string ReadWholeFile(const fs::path& inFile)
{
    // A file that cannot be opened yields an empty string, not an error.
    std::ifstream in(inFile, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Reads lines from inFd until inCount arrived, the writer ended or the time
// ran out.
std::vector<std::string> ReadFirstLines(int inFd, size_t inCount)
{
    std::vector<std::string> lines;
    std::string pending;
    // One deadline covers all the lines together, on a clock that changes of the system time do
    // not move. Each round waits only for what is left of it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kStartSeconds);
    while (lines.size() < inCount) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{inFd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        // 0 means that the time ran out, a negative value an error. The lines so far are returned
        // either way, and the caller has to compare their number with what it wanted.
        if (ready <= 0) break;
        char buffer[512];
        const ssize_t n = ::read(inFd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        pending.append(buffer, static_cast<size_t>(n));
        // A read may end anywhere in a line or bring several. "50" followed by "21\nSHA" gives the
        // line "5021" and leaves "SHA" waiting for its newline.
        for (size_t nl; lines.size() < inCount && (nl = pending.find('\n')) != std::string::npos;) {
            lines.push_back(pending.substr(0, nl));
            pending.erase(0, nl + 1);
        }
    }
    return lines;
}

}  // namespace

bool MustRun()
{
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::strcmp(ci, "true") == 0;
}

Server::~Server() { Stop(); }

bool Server::Fail(const std::string& inWhy)
{
    // The errors have to be read before Stop, which deletes their folder. The message is set after
    // it and outlives it, since Stop leaves mWhy alone.
    const std::string errors = mDir.empty() ? std::string() : ReadWholeFile(mDir / "stderr.txt");
    Stop();
    mWhy = std::string("loopback ") + NameOf(mKind) + " server: " + inWhy;
    if (!errors.empty()) mWhy += "\n" + errors;
    return false;
}

bool Server::Start(Kind inKind, const Options& inOptions)
{
    // Ends a server still running from an earlier Start, so one object can be started again.
    Stop();
    mKind = inKind;
    mWhy.clear();
    const fs::path script = fs::path(QY_SOURCE_DIR) / "Tests" / "Servers" / ScriptOf(inKind);
    if (::access(kPython, X_OK) != 0) return Fail(std::string(kPython) + " is not installed");
    std::error_code ec;
    if (!fs::is_directory(inOptions.root, ec)) return Fail("the folder to serve is missing: " + inOptions.root.string());

    // mkdtemp writes the final name over the X's, so it needs a string of its own. mDir is set
    // only once the folder exists; a failure before that leaves nothing to remove.
    std::string dirTemplate = (fs::temp_directory_path() / "qy-loopback-XXXXXX").string();
    if (::mkdtemp(dirTemplate.data()) == nullptr) return Fail("no temporary folder: " + std::string(std::strerror(errno)));
    mDir = dirTemplate;

    // "-B" keeps Python from writing compiled files next to the scripts.
    std::vector<std::string> args{kPython, "-B", script.string(), "--dir", mDir.string(), "--root",
                                  fs::absolute(inOptions.root).string(), "--user", inOptions.user, "--watch-stdin"};
    if (inOptions.writable) args.push_back("--writable");
    if (inKind == Kind::kHTTPS || inKind == Kind::kFTPS) args.push_back("--tls");
    if (inOptions.dropUploadAfter >= 0) {
        args.push_back("--drop-upload-after");
        args.push_back(std::to_string(inOptions.dropUploadAfter));
    }
    if (inOptions.refuseRename) args.push_back("--refuse-rename");
    // These pointers lead into the strings of args, which must not change from here until the
    // spawn. The null ends the list.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    // The password goes through the environment, out of the process list.
    std::vector<std::string> env;
    // An inherited entry of this name is left out, so that the child finds only the one added
    // below. 21 is the length of the name with its "=".
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "QY_LOOPBACK_PASSWORD=", 21) != 0) env.emplace_back(*e);
    env.push_back("QY_LOOPBACK_PASSWORD=" + inOptions.password);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    int in[2], out[2];
    // Close-on-exec keeps the pipe ends out of the child except for the copies made as its 0 and
    // 1. Otherwise it would hold the writing end of its own stdin and never see it close.
    if (::pipe2(in, O_CLOEXEC) != 0) return Fail("no pipe");
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return Fail("no pipe");
    }
    const fs::path errFile = mDir / "stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, kPython, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    // Stored before the result is checked, so that Stop closes them after a failed spawn too. The
    // child's ends are closed here already; while this process held the writing end, a dead child
    // would not show as end of output.
    mStdin = in[1];
    mStdout = out[0];
    // posix_spawn returns the error number itself instead of setting errno.
    if (spawned != 0) return Fail(std::string("could not start ") + kPython + ": " + std::strerror(spawned));
    mPid = pid;

    // SFTP prints three lines: port, fingerprint and host key. The others print only the port.
    const size_t wanted = inKind == Kind::kSFTP ? 3 : 1;
    const std::vector<std::string> lines = ReadFirstLines(mStdout, wanted);
    // Tested before the count, since a script lacking a module may print this one line only.
    // "MISSING paramiko" becomes "paramiko is not installed".
    if (!lines.empty() && lines[0].rfind("MISSING ", 0) == 0)
        return Fail(lines[0].substr(8) + " is not installed");
    if (lines.size() < wanted) return Fail("it did not come up");
    mPort = std::atoi(lines[0].c_str());
    // atoi gives 0 for text that is no number, so this refuses such a line too.
    if (mPort <= 0 || mPort > 65535) return Fail("it did not come up: " + lines[0]);
    if (inKind == Kind::kHTTPS || inKind == Kind::kFTPS) mCAFile = mDir / "ca.pem";
    if (inKind == Kind::kSFTP) {
        mFingerprint = lines[1];
        mHostKeyLine = lines[2];
    }
    return true;
}

void Server::Stop()
{
    // The test also keeps kill away from 0 and -1, which would signal whole groups of processes.
    if (mPid > 0) {
        ::kill(mPid, SIGTERM);
        int status = 0;
        bool ended = false;
        // Gives the child about 2 seconds, 200 rounds of 10 ms, to end on its own.
        for (int i = 0; i < 200 && !ended; ++i) {
            const pid_t r = ::waitpid(mPid, &status, WNOHANG);
            // An error other than an interruption means there is no such child left to wait for,
            // so it counts as ended.
            ended = r == mPid || (r < 0 && errno != EINTR);
            if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!ended) {
            ::kill(mPid, SIGKILL);
            // SIGKILL cannot be ignored, so this wait may block; it collects the child, which
            // would otherwise stay as a zombie.
            while (::waitpid(mPid, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
    mPid = -1;
    for (int* fd : {&mStdin, &mStdout}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
    if (!mDir.empty()) {
        // With an error code a failed removal is passed over. An exception would leave the
        // destructor, which calls this, and end the program.
        std::error_code ec;
        fs::remove_all(mDir, ec);
    }
    mDir.clear();
    mPort = 0;
    mCAFile.clear();
    mFingerprint.clear();
    mHostKeyLine.clear();
}

std::string Server::base() const
{
    const char* scheme = "http";
    switch (mKind) {
        case Kind::kHTTP: scheme = "http"; break;
        case Kind::kHTTPS: scheme = "https"; break;
        case Kind::kFTP:
        // FTPS also gives ftp, because its TLS is asked for inside a connection that starts plain.
        case Kind::kFTPS: scheme = "ftp"; break;
        case Kind::kSFTP: scheme = "sftp"; break;
    }
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(mPort);
}

std::vector<std::string> Server::log() const
{
    std::vector<std::string> lines;
    // The log is read afresh at each call and goes with the folder, so a test has to fetch it
    // before Stop.
    if (mDir.empty()) return lines;
    std::ifstream in(mDir / "log.txt");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace loopback
