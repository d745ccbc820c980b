/*
 * Lets a later start of the program hand its request to one already running, over a local stream
 * socket, and serves the running side. InstanceSocketPath gives both sides the path;
 * ForwardToRunningInstance encodes the request, sends it with blocking calls and reads one line of
 * answer. On the other side LInstanceServer::Listen opens the path, and Impl::TakeConnection
 * gathers a peer's bytes until DecodeInstanceRequest reaches a verdict, then answers. Encoder and
 * decoder share InstancePathIsSendable and the size cap, so what one produces the other accepts.
 */
#include "Platform/PowerPlant/UInstanceChannel.h"

#include "Platform/PowerPlant/PPQt.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>
#include <QTimer>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr const char kInstanceOpenVerb[] = "qyntel-open";
constexpr const char kInstancePrintVerb[] = "qyntel-print";
// A peer that neither finishes its request nor goes is dropped after this.
constexpr int kInstancePeerIdleMs = 10000;
// How long a later start waits for the running one's answer.
constexpr int kInstanceAnswerWaitMs = 20000;

// A folder only we can enter: ours, a real folder, nobody else's bits.
bool InstanceFolderIsPrivate(const std::string& inPath)
{
    struct stat st {};
    // lstat looks at the name itself, so a symbolic link fails the S_ISDIR test even when it leads
    // to a private folder. For the mode, 0700 passes, while 0755 leaves 055 and fails.
    if (inPath.empty() || inPath[0] != '/' || ::lstat(inPath.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// The display's name as part of a file name (":1.0" gives "1.0").
std::string InstanceDisplayTag()
{
    // Both sides must come to the same tag, so the choice has a fixed order: the Wayland name when
    // it is not empty, else the X one.
    const char* display = std::getenv("WAYLAND_DISPLAY");
    if (display == nullptr || *display == 0) display = std::getenv("DISPLAY");
    std::string tag;
    for (const char* p = display != nullptr ? display : ""; *p != 0 && tag.size() < 40; ++p) {
        const char c = *p;
        // Other characters are dropped, above all '/', which would turn the file name into a path
        // through folders.
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
            c == '_')
            tag += c;
    }
    return tag.empty() ? std::string("none") : tag;
}

bool InstanceUTF8IsValid(const std::string& s)
{
    // Walks one code point at a time: the lead byte gives the number of trailing bytes and the top
    // bits, and each trailing byte adds six more.
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t extra = 0;
        unsigned long cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        }
        if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The last trailing byte sits at i + extra and must lie inside the string: a lone C3 gives
        // 0 + 1 >= 1 and is refused before s[i + k] is read.
        if (i + extra >= s.size()) return false;
        for (size_t k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values beyond Unicode.
        static const unsigned long kMinimum[] = {0, 0x80, 0x800, 0x10000};
        // C0 AF, for example, decodes to 0x2F, a '/' in two bytes; it is below the 0x80 that two
        // bytes must reach.
        if (cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

// A path that may travel: absolute, UTF-8, no control characters.
bool InstancePathIsSendable(const std::string& inPath)
{
    if (inPath.empty() || inPath[0] != '/') return false;
    for (char c : inPath)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    return InstanceUTF8IsValid(inPath);
}

bool InstanceSocketAddress(const std::string& inPath, sockaddr_un& outAddress)
{
    std::memset(&outAddress, 0, sizeof(outAddress));
    outAddress.sun_family = AF_UNIX;
    // The size must stay below the array's, so that a zero byte from the memset closes the path.
    if (inPath.empty() || inPath.size() >= sizeof(outAddress.sun_path)) return false;
    std::memcpy(outAddress.sun_path, inPath.data(), inPath.size());
    return true;
}

// A connected socket to the path, or -1 with errno set.
int InstanceConnect(const std::string& inPath)
{
    sockaddr_un address{};
    if (!InstanceSocketAddress(inPath, address)) {
        // An empty path ends here too, so the empty answer of InstanceSocketPath makes a forward
        // fail instead of reporting NoInstance.
        errno = ENAMETOOLONG;
        return -1;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        // close may change errno, and the callers tell a missing listener from other failures by
        // it.
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

// The kernel supplies the peer's user id, so it does not depend on what the peer sends. A failed
// query counts as another user.
bool InstancePeerIsUser(qintptr inDescriptor, uid_t inUid)
{
    struct ucred cred {};
    socklen_t length = sizeof(cred);
    if (inDescriptor < 0 ||
        ::getsockopt(static_cast<int>(inDescriptor), SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0)
        return false;
    return cred.uid == inUid;
}

}  // namespace

std::string InstanceSocketPath()
{
    const std::string name = "/qyntel-" + InstanceDisplayTag() + ".sock";
    // A socket's path has a short limit; a longer one is no path at all.
    const auto fits = [](const std::string& path) { return path.size() < sizeof(sockaddr_un::sun_path); };
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        runtime != nullptr && InstanceFolderIsPrivate(runtime) && fits(runtime + name))
        return std::string(runtime) + name;
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = (tmp != nullptr && tmp[0] == '/') ? tmp : "/tmp";
    folder += "/qyntel-" + std::to_string(::geteuid());
    // Made private; one that exists must already be private and ours.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::string();
    // EEXIST says no more than that something has the name; this tests what it is and whose.
    if (!InstanceFolderIsPrivate(folder) || !fits(folder + name)) return std::string();
    return folder + name;
}

bool EncodeInstanceRequest(const InstanceRequest& inRequest, std::string& outBytes)
{
    // A request without paths is the verb and two line feeds, 13 bytes for "qyntel-open". After a
    // false return outBytes may hold part of a request and must not be sent.
    outBytes = inRequest.print ? kInstancePrintVerb : kInstanceOpenVerb;
    outBytes += '\n';
    for (const std::string& path : inRequest.paths) {
        if (!InstancePathIsSendable(path)) return false;
        outBytes += path;
        outBytes += '\n';
        // The closing line feed still needs a byte, so reaching the cap here is already too much.
        if (outBytes.size() >= kMaxInstanceRequestBytes) return false;
    }
    outBytes += '\n';
    return outBytes.size() <= kMaxInstanceRequestBytes;
}

EInstanceDecode DecodeInstanceRequest(const std::string& inBytes, InstanceRequest& outRequest)
{
    const size_t end = inBytes.find("\n\n");
    // At the cap without an end, one more byte would exceed it, so there is nothing left to wait
    // for.
    if (end == std::string::npos)
        return inBytes.size() >= kMaxInstanceRequestBytes ? EInstanceDecode::TooLarge : EInstanceDecode::Incomplete;
    if (end + 2 > kMaxInstanceRequestBytes) return EInstanceDecode::TooLarge;
    // Nothing may follow the closing empty line.
    if (end + 2 != inBytes.size()) return EInstanceDecode::Malformed;
    InstanceRequest request;
    size_t start = 0;
    bool first = true;
    // end is the line feed of the last line, so the loop leaves the empty line alone. For
    // "qyntel-print" with the path "/a" end is 15: the lines stop at 12 and 15, then start is 16.
    while (start <= end) {
        const size_t stop = inBytes.find('\n', start);
        const std::string line = inBytes.substr(start, stop - start);
        if (first) {
            if (line == kInstanceOpenVerb)
                request.print = false;
            else if (line == kInstancePrintVerb)
                request.print = true;
            else
                return EInstanceDecode::Malformed;
            first = false;
        } else {
            if (!InstancePathIsSendable(line)) return EInstanceDecode::Malformed;
            request.paths.push_back(line);
        }
        start = stop + 1;
    }
    outRequest = std::move(request);
    return EInstanceDecode::Complete;
}

EInstanceForward ForwardToRunningInstance(const std::string& inSocketPath, const InstanceRequest& inRequest,
                                          std::string* outReason)
{
    auto say = [outReason](const std::string& why) {
        if (outReason != nullptr) *outReason = why;
    };
    const int fd = InstanceConnect(inSocketPath);
    if (fd < 0) {
        // Either there is no socket file or nobody listens on the one left behind.
        if (errno == ENOENT || errno == ECONNREFUSED) return EInstanceForward::NoInstance;
        say(std::string("cannot reach the running program: ") + std::strerror(errno));
        return EInstanceForward::Failed;
    }
    std::string bytes;
    if (!EncodeInstanceRequest(inRequest, bytes)) {
        ::close(fd);
        say("the file names cannot be handed to the running program (relative, not UTF-8, or too many)");
        return EInstanceForward::Failed;
    }
    size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a vanished reader into an error return instead of a SIGPIPE. send may
        // take part of the bytes, hence the loop.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd);
            say("the running program stopped listening");
            return EInstanceForward::Failed;
        }
        sent += static_cast<size_t>(n);
    }
    std::string answer;
    // The size limit stops a peer that sends without a line feed. poll's time starts anew with
    // each piece, so it bounds the silence, not the whole exchange.
    while (answer.find('\n') == std::string::npos && answer.size() < 512) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, kInstanceAnswerWaitMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char buffer[256];
        const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        answer.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    const size_t eol = answer.find('\n');
    if (eol == std::string::npos) {
        say("the running program did not answer");
        return EInstanceForward::Failed;
    }
    const std::string line = answer.substr(0, eol);
    if (line == "OK") return EInstanceForward::Delivered;
    // "REFUSED " is eight characters, so the reason starts at 8. An answer of another form is
    // passed on whole and still counts as a refusal.
    say(line.rfind("REFUSED ", 0) == 0 ? line.substr(8) : line);
    return EInstanceForward::Refused;
}

// ---- the listening side -------------------------------------------------------------------

struct LInstanceServer::Impl {
    Handler handler;
    uid_t acceptedUid = ::geteuid();
    std::unique_ptr<QLocalServer> server;

    // disconnectFromServer lets pending bytes go out before it closes, where abort would drop
    // them. The disconnected signal then frees the socket.
    void Answer(QLocalSocket* socket, const char* line)
    {
        socket->write(line);
        socket->write("\n");
        socket->flush();
        socket->disconnectFromServer();
    }

    void TakeConnection(QLocalSocket* socket)
    {
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!InstancePeerIsUser(socket->socketDescriptor(), acceptedUid)) {
            Answer(socket, "REFUSED not the same user");
            return;
        }
        // The timer belongs to the socket and goes with it. Arriving data does not restart it, so
        // a slow trickle cannot prolong the limit.
        auto* timer = new QTimer(socket);
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, socket, [socket]() { socket->abort(); });
        timer->start(kInstancePeerIdleMs);
        // A request may arrive in pieces, so the buffer outlives this call; the destroyed signal
        // frees it.
        auto* received = new std::string;
        QObject::connect(socket, &QObject::destroyed, [received]() { delete received; });
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket, received, timer]() {
            // A stopped timer marks the connection as answered, which is why each verdict below
            // stops it before Answer. Otherwise late bytes would be decoded and answered a second
            // time.
            if (!timer->isActive()) return;  // answered already
            const QByteArray chunk = socket->readAll();
            received->append(chunk.constData(), static_cast<size_t>(chunk.size()));
            InstanceRequest request;
            switch (DecodeInstanceRequest(*received, request)) {
            case EInstanceDecode::Incomplete: return;
            case EInstanceDecode::TooLarge:
                timer->stop();
                Answer(socket, "REFUSED request too large");
                return;
            case EInstanceDecode::Malformed:
                timer->stop();
                Answer(socket, "REFUSED malformed request");
                return;
            case EInstanceDecode::Complete: break;
            }
            timer->stop();
            bool taken = false;
            // An exception must not travel through Qt's event loop, so it becomes a refusal, as
            // does an empty handler. The handler must not close the server, which owns the socket
            // that Answer uses next.
            try {
                taken = handler && handler(request);
            } catch (...) {
                taken = false;
            }
            Answer(socket, taken ? "OK" : "REFUSED the program is quitting");
        });
    }
};

LInstanceServer::LInstanceServer(Handler inHandler) : mImpl(std::make_unique<Impl>())
{
    mImpl->handler = std::move(inHandler);
}

LInstanceServer::~LInstanceServer() { Close(); }

bool LInstanceServer::Listen(const std::string& inSocketPath)
{
    // Our own earlier server has to go first, or the probe below would find it answering on the
    // same path.
    Close();
    sockaddr_un address{};
    if (!InstanceSocketAddress(inSocketPath, address)) return false;
    struct stat st {};
    if (::lstat(inSocketPath.c_str(), &st) == 0) {
        // Only a socket file is ever replaced, and only one nobody answers on.
        if (!S_ISSOCK(st.st_mode)) return false;
        const int fd = InstanceConnect(inSocketPath);
        if (fd >= 0) {
            ::close(fd);
            return false;
        }
        // A refused connection means nobody listens, so the file may go. Other errors leave that
        // open, and the file stays.
        if (errno != ECONNREFUSED) return false;
        if (::unlink(inSocketPath.c_str()) != 0) return false;
    }
    EnsureQtApplication();
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(QString::fromStdString(inSocketPath))) return false;
    // Impl owns the server that sends the signal, so the plain pointer lasts as long as the
    // connection. impl->server is filled below, before the event loop can deliver a peer.
    Impl* impl = mImpl.get();
    QObject::connect(server.get(), &QLocalServer::newConnection, server.get(), [impl]() {
        while (QLocalSocket* socket = impl->server->nextPendingConnection()) impl->TakeConnection(socket);
    });
    mImpl->server = std::move(server);
    return true;
}

void LInstanceServer::Close()
{
    if (mImpl->server) {
        mImpl->server->close();
        mImpl->server.reset();
    }
}

bool LInstanceServer::IsListening() const { return mImpl->server && mImpl->server->isListening(); }

// Read when a connection is taken, so a change does not touch peers already let in.
void LInstanceServer::SetAcceptedUser(uid_t inUid) { mImpl->acceptedUid = inUid; }
