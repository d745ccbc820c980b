/*
 * Tests the channel through which a later start of the program hands its files to the one already
 * running. The codec tests work in memory; the server tests send requests over a real Unix socket,
 * encoded or as raw bytes. The server answers only while the main thread passes events, so a peer
 * that waits for an answer runs on another thread or in a child process. The fixture's callback
 * records each request and returns a flag that decides between acceptance and refusal. The last
 * test covers the choice of the socket's folder.
 */
#include "Platform/PowerPlant/UInstanceChannel.h"

#include "Tests/Support/FrameworkWindowsTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

TEST(InstanceRequestCodec, PathsTravelAndComeBackUnchanged)
{
    struct Row {
        bool print;
        std::vector<std::string> paths;
    } rows[] = {
        {false, {}},
        {false, {"/data/a.fcs", "/data/b c.fcs"}},
        {true, {"/données/échantillon 1.fcs"}},
        {false, {"/x/日本語.fcs", "/"}},
    };
    // The inner loop cuts after each byte, so it also splits the header and multi-byte characters.
    // Half a character at the end must count as incomplete, not malformed, because the rest may
    // still be on its way.
    for (const Row& r : rows) {
        std::string bytes;
        ASSERT_TRUE(EncodeInstanceRequest({r.print, r.paths}, bytes));
        InstanceRequest back;
        ASSERT_EQ(DecodeInstanceRequest(bytes, back), EInstanceDecode::Complete) << bytes;
        EXPECT_EQ(back.print, r.print);
        EXPECT_EQ(back.paths, r.paths);
        // Every proper beginning is only incomplete.
        for (size_t n = 0; n < bytes.size(); ++n)
            EXPECT_EQ(DecodeInstanceRequest(bytes.substr(0, n), back), EInstanceDecode::Incomplete) << n;
    }
}

TEST(InstanceRequestCodec, PathsThatCannotTravelAreNotSent)
{
    // In turn: not absolute, empty, holding the line feed that separates paths, holding another
    // control character, a byte that never occurs in UTF-8, and an overlong encoding of the slash.
    const char* bad[] = {"relative/a.fcs", "", "/with\nline feed", "/tab\there", "/bad\xff utf8", "/over\xc0\xaflong"};
    for (const char* path : bad) {
        std::string bytes;
        EXPECT_FALSE(EncodeInstanceRequest({false, {path}}, bytes)) << path;
    }
    std::string bytes;
    // Each path would do by itself; it is the 300 of them together, over 1.2 million bytes, that
    // cannot be sent.
    EXPECT_FALSE(EncodeInstanceRequest({false, std::vector<std::string>(300, "/" + std::string(4000, 'a'))}, bytes));
}

TEST(InstanceRequestCodec, MalformedAndOversizedMessagesAreRefused)
{
    // The header is matched exactly, case included, and an empty line ends the message. A header
    // with no paths is complete, while anything after the empty line, even a second valid request,
    // spoils the whole.
    struct Row {
        std::string bytes;
        EInstanceDecode expected;
    } rows[] = {
        {"qyntel-open\n\n", EInstanceDecode::Complete},
        {"qyntel-delete\n/a\n\n", EInstanceDecode::Malformed},
        {"QYNTEL-OPEN\n/a\n\n", EInstanceDecode::Malformed},
        {"qyntel-open\nrelative\n\n", EInstanceDecode::Malformed},
        {"qyntel-open\n/a\n\nqyntel-open\n/b\n\n", EInstanceDecode::Malformed},
        {"qyntel-open\n/a\x01\n\n", EInstanceDecode::Malformed},
        {"qyntel-open\n/\xed\xa0\x80\n\n", EInstanceDecode::Malformed},  // a surrogate
        {"\n\n", EInstanceDecode::Malformed},
        {"qyntel-open\n/" + std::string(kMaxInstanceRequestBytes, 'a'), EInstanceDecode::TooLarge},
        {"qyntel-open\n/" + std::string(kMaxInstanceRequestBytes, 'a') + "\n\n", EInstanceDecode::TooLarge},
    };
    // The size limit applies with or without the closing empty line. Otherwise a peer that never
    // ends its message would be answered Incomplete for ever.
    for (const Row& r : rows) {
        InstanceRequest request;
        EXPECT_EQ(DecodeInstanceRequest(r.bytes, request), r.expected) << r.bytes.substr(0, 40);
    }
}

// Sends raw bytes to a socket and reads the answer line ("" when none).
std::string InstanceRawExchange(const std::string& path, const std::string& bytes)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path is a short fixed array; snprintf cuts a longer path and still terminates it.
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.c_str());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return "<no connection>";
    }
    // A server that stays silent ends the read after 30 seconds with an empty answer instead of
    // hanging the test.
    timeval limit{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    size_t sent = 0;
    // A stream socket may take only part of the bytes at a time. A failed send just ends the loop,
    // since the server may refuse a long request before all of it is sent and its answer is still
    // worth reading; MSG_NOSIGNAL keeps a closed connection from raising SIGPIPE.
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    std::string answer;
    char buffer[256];
    // The answer may also arrive in pieces, so reading goes on to the line feed or the end of the
    // connection.
    while (answer.find('\n') == std::string::npos) {
        const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0) break;
        answer.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return answer.substr(0, answer.find('\n'));
}

// A socket file that nobody listens on any more, as a crashed program leaves.
void LeaveStaleInstanceSocket(const std::string& path)
{
    // bind creates the file and close does not remove it. What stays is a name that refuses
    // connections.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0) << errno;
    ::close(fd);
}

// A server over the Qt pump; the peer runs on a thread while the main
// thread keeps passing events, as the program's loop would.
class InstanceServerTest : public QtWindowsTest {
protected:
    void SetUp() override
    {
        QtWindowsTest::SetUp();
        // The process id keeps test programs running side by side out of each other's folder.
        mDir = std::filesystem::path(testing::TempDir()) / ("qy-instance-" + std::to_string(::getpid()));
        std::filesystem::remove_all(mDir);
        std::filesystem::create_directories(mDir);
        mPath = (mDir / "s.sock").string();
        // The server is only made here; each test calls Listen itself, so it can first prepare
        // what lies at the path.
        mServer = std::make_unique<LInstanceServer>([this](const InstanceRequest& r) {
            received.push_back(r);
            return accept;
        });
    }
    void TearDown() override
    {
        // The server goes first, while its folder and the Qt set-up it works on still exist.
        mServer.reset();
        std::filesystem::remove_all(mDir);
        QtWindowsTest::TearDown();
    }
    // Runs the peer on a thread and passes events until it is done.
    void WithPeer(const std::function<void()>& peer)
    {
        // Written by the peer's thread and read by the main thread, hence atomic.
        std::atomic<bool> done{false};
        std::thread t([&]() {
            peer();
            done = true;
        });
        while (!done) EventPumpService::Get().Wait(kEventPassFull, 1);
        // The thread holds references to locals of this call, so it must end before the call
        // returns.
        t.join();
        // What the server still has to finish (closing the connection).
        for (int i = 0; i < 5; ++i) EventPumpService::Get().Pump(kEventPassFull);
    }
    EInstanceForward Forward(const InstanceRequest& request, std::string* reason = nullptr)
    {
        EInstanceForward result = EInstanceForward::Failed;
        WithPeer([&]() { result = ForwardToRunningInstance(mPath, request, reason); });
        return result;
    }
    std::string Raw(const std::string& bytes)
    {
        std::string answer;
        WithPeer([&]() { answer = InstanceRawExchange(mPath, bytes); });
        return answer;
    }

    std::filesystem::path mDir;
    std::string mPath;
    std::unique_ptr<LInstanceServer> mServer;
    std::vector<InstanceRequest> received;
    bool accept = true;
};

TEST_F(InstanceServerTest, NobodyListeningMeansThisStartIsTheFirst)
{
    // Called straight from the main thread, which works because no server has to be pumped. A
    // missing file and a stale one give the same answer.
    EXPECT_EQ(ForwardToRunningInstance(mPath, {false, {"/a.fcs"}}), EInstanceForward::NoInstance);
    LeaveStaleInstanceSocket(mPath);
    EXPECT_EQ(ForwardToRunningInstance(mPath, {false, {"/a.fcs"}}), EInstanceForward::NoInstance);
}

TEST_F(InstanceServerTest, ARequestIsDeliveredAndAcknowledgedOnlyToTheUsersSocket)
{
    ASSERT_TRUE(mServer->Listen(mPath));
    struct stat st {};
    ASSERT_EQ(::stat(mPath.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    // No permission bit may be set for group or others.
    EXPECT_EQ(st.st_mode & 077, 0u) << std::oct << st.st_mode;
    EXPECT_EQ(Forward({true, {"/data/a.fcs", "/data/b.fcs"}}), EInstanceForward::Delivered);
    // A start without files is still delivered, as a request with no paths.
    EXPECT_EQ(Forward({false, {}}), EInstanceForward::Delivered);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_TRUE(received[0].print);
    EXPECT_EQ(received[0].paths, (std::vector<std::string>{"/data/a.fcs", "/data/b.fcs"}));
    EXPECT_TRUE(received[1].paths.empty());

    // The program says no (it is quitting): the later start hears why.
    accept = false;
    std::string reason;
    EXPECT_EQ(Forward({false, {"/c.fcs"}}, &reason), EInstanceForward::Refused);
    EXPECT_NE(reason.find("quitting"), std::string::npos) << reason;
}

TEST_F(InstanceServerTest, MalformedOversizedAndForeignRequestsAreRefusedAndNotHandled)
{
    ASSERT_TRUE(mServer->Listen(mPath));
    struct Row {
        std::string bytes;
        const char* answer;
    } rows[] = {
        {"qyntel-open\nrelative.fcs\n\n", "REFUSED malformed request"},
        {"qyntel-open\n/a\n\ntrailing", "REFUSED malformed request"},
        {"hello\n\n", "REFUSED malformed request"},
        {"qyntel-open\n/" + std::string(kMaxInstanceRequestBytes + 10, 'a'), "REFUSED request too large"},
    };
    // The last row has no closing empty line, so its refusal must come from the size alone.
    for (const Row& r : rows) EXPECT_EQ(Raw(r.bytes), r.answer) << r.bytes.substr(0, 30);
    // A peer of another user id is turned away before it is read.
    mServer->SetAcceptedUser(::geteuid() + 1);
    // The request is well formed, so only the user check can refuse it. Changing the accepted id
    // instead of the peer's lets this run without root.
    EXPECT_EQ(Raw("qyntel-open\n/a\n\n"), "REFUSED not the same user");
    EXPECT_TRUE(received.empty());
    // The server still serves its own user afterwards.
    mServer->SetAcceptedUser(::geteuid());
    EXPECT_EQ(Raw("qyntel-open\n/a\n\n"), "OK");
    EXPECT_EQ(received.size(), 1u);
}

TEST_F(InstanceServerTest, AnotherUsersProcessIsRefusedEvenWhenTheSocketIsReachable)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a peer under another user id";
    ASSERT_TRUE(mServer->Listen(mPath));
    // Open the way on purpose: only the peer check stands between them.
    std::filesystem::permissions(mDir, std::filesystem::perms::all);
    ASSERT_EQ(::chmod(mPath.c_str(), 0777), 0);
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    // Everything the child needs is made before the fork: after it, only
    // system calls (other threads may hold the allocator's lock).
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", mPath.c_str());
    static const char kRequest[] = "qyntel-open\n/etc/passwd\n\n";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        // The group is changed first, because after giving up root the process could no longer do
        // it. The exit codes tell the parent which step failed, and _exit skips the exit handlers
        // inherited from the test program.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) ::_exit(3);
        // A server that never answers fails the test instead of hanging it.
        timeval limit{30, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
        (void)!::send(fd, kRequest, sizeof(kRequest) - 1, MSG_NOSIGNAL);
        char answer[128];
        size_t got = 0;
        for (;;) {
            const ssize_t n = ::recv(fd, answer + got, sizeof(answer) - got, 0);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
            // Stopping at a full buffer also keeps the next recv from being asked for zero bytes.
            if (got == sizeof(answer) || std::memchr(answer, '\n', got) != nullptr) break;
        }
        const void* eol = std::memchr(answer, '\n', got);
        if (eol != nullptr) got = static_cast<size_t>(static_cast<const char*>(eol) - answer);
        (void)!::write(pipeFds[1], answer, got);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    // The parent is also the server, so it polls for the child and passes events in between. A
    // blocking wait would leave the child without its answer.
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) EventPumpService::Get().Wait(kEventPassFull, 1);
    char buffer[128] = {};
    // The child writes at most 128 bytes, which the pipe holds, so it can exit before anyone
    // reads.
    const ssize_t n = ::read(pipeFds[0], buffer, sizeof(buffer) - 1);
    ::close(pipeFds[0]);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0), "REFUSED not the same user");
    EXPECT_TRUE(received.empty());
}

TEST_F(InstanceServerTest, AStaleSocketIsReplacedButALiveOneOrAnotherFileIsKept)
{
    LeaveStaleInstanceSocket(mPath);
    // Binding to an existing name fails, so the dead file has to be removed first.
    ASSERT_TRUE(mServer->Listen(mPath));
    EXPECT_EQ(Forward({false, {"/a.fcs"}}), EInstanceForward::Delivered);

    // A second program finds the first one answering and does not take over.
    LInstanceServer second([](const InstanceRequest&) { return true; });
    EXPECT_FALSE(second.Listen(mPath));
    // Delivery still works, so the refused second server did not remove the first one's socket.
    EXPECT_EQ(Forward({false, {"/b.fcs"}}), EInstanceForward::Delivered);
    EXPECT_EQ(received.size(), 2u);

    // A file that is no socket is never removed.
    mServer->Close();
    const std::string plain = (mDir / "plain").string();
    { std::FILE* f = std::fopen(plain.c_str(), "w"); ASSERT_NE(f, nullptr); std::fclose(f); }
    // Nobody answers at this path either, but it is an ordinary file, so Listen must fail and
    // leave it alone.
    EXPECT_FALSE(second.Listen(plain));
    EXPECT_TRUE(std::filesystem::is_regular_file(plain));
}

TEST(InstanceSocketPathTest, OnlyAPrivateFolderOfTheUserHoldsTheSocket)
{
    const char* oldRuntime = std::getenv("XDG_RUNTIME_DIR");
    // Copied at once, because the pointer from getenv may not survive the setenv calls below.
    const std::string saved = oldRuntime != nullptr ? oldRuntime : "";
    const char* oldDisplay = std::getenv("DISPLAY");
    const std::string savedDisplay = oldDisplay != nullptr ? oldDisplay : "";
    const auto root = std::filesystem::path(testing::TempDir()) / ("qy-runtime-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    // The modes are set by chmod afterwards, since those given at creation pass through the umask.
    std::filesystem::create_directories(root / "private");
    std::filesystem::create_directories(root / "open");
    ::chmod((root / "private").c_str(), 0700);
    ::chmod((root / "open").c_str(), 0777);
    ::setenv("DISPLAY", ":7", 1);
    ::unsetenv("WAYLAND_DISPLAY");

    ::setenv("XDG_RUNTIME_DIR", (root / "private").c_str(), 1);
    // The file name carries the display number: ":7" gives qyntel-7.sock.
    EXPECT_EQ(InstanceSocketPath(), (root / "private" / "qyntel-7.sock").string());
    // A folder others may write into is not used; the private fallback is.
    ::setenv("XDG_RUNTIME_DIR", (root / "open").c_str(), 1);
    const std::string fallback = InstanceSocketPath();
    EXPECT_EQ(fallback.find((root / "open").string()), std::string::npos) << fallback;
    ASSERT_FALSE(fallback.empty());
    struct stat st {};
    // The fallback folder must meet the same terms: owned by this user and closed to all others.
    ASSERT_EQ(::stat(std::filesystem::path(fallback).parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    // A private folder too deep for a socket's path is passed over as well.
    const auto deep = root / std::string(120, 'd');
    std::filesystem::create_directories(deep);
    ::chmod(deep.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", deep.c_str(), 1);
    EXPECT_EQ(InstanceSocketPath(), fallback);

    if (saved.empty())
        ::unsetenv("XDG_RUNTIME_DIR");
    else
        ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    if (savedDisplay.empty())
        ::unsetenv("DISPLAY");
    else
        ::setenv("DISPLAY", savedDisplay.c_str(), 1);
    std::filesystem::remove_all(root);
}

}  // namespace
