/*
 * Downloads over HTTP and FTP and uploads over FTP and SFTP as polled streams that share one
 * libcurl multi handle. Create checks the request and prepares an easy handle, Open adds it to the
 * multi handle, and data then moves only while a caller polls HasBytesAvailable or CanAcceptBytes,
 * which drive all open transfers together. Each stream buffers bytes; libcurl's callback pauses
 * when it cannot go on, and Read, Write or Finish resumes it. When a transfer ends, Pump calls its
 * Finished, which records the outcome or starts an upload's next step.
 */
#include "Platform/Network/NetStreams.h"

#include "Platform/Network/NetPrivate.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <vector>

namespace {

using NetClock = std::chrono::steady_clock;

// Bytes a stream holds before libcurl is paused: a large file read slowly
// never piles up in memory.
constexpr size_t kNetBufferCap = kNetReadBufferCap;

// ---- the run's multi handle ------------------------------------------------------------

class NetMultiHandle {
public:
    // Made on first use and shared by every stream. A multi handle must not be used by two threads
    // at once and nothing here locks it, so the streams have to be driven from one thread at a
    // time.
    static NetMultiHandle& Get()
    {
        static NetMultiHandle sMulti;
        return sMulti;
    }
    CURLM* multi = nullptr;

private:
    NetMultiHandle()
    {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        multi = curl_multi_init();
    }
    ~NetMultiHandle()
    {
        if (multi)
            curl_multi_cleanup(multi);
    }
};

// ---- the tests' extra certificate authority ---------------------------------------------

struct NetCABundle {
    std::string extraFile;
    std::string blob;  // the system's bundle followed by the extra CA; empty: none set
};

NetCABundle& NetTestCA()
{
    static NetCABundle sBundle;
    return sBundle;
}

std::string NetReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// ---- requests --------------------------------------------------------------------------

bool NetIsOneOf(const std::string& scheme, std::initializer_list<const char*> schemes)
{
    return std::any_of(schemes.begin(), schemes.end(), [&](const char* s) { return scheme == s; });
}

// The URL libcurl gets: no login, characters a URL cannot carry encoded.
std::string NetCurlURL(const NetURLParts& parts, const std::string& path)
{
    std::string host = parts.host;
    const bool defaultPort = parts.port == NetDefaultPort(parts.scheme);
    return parts.scheme + "://" + host + (defaultPort ? "" : ":" + std::to_string(parts.port)) +
           NetEncodeForCurl(path.empty() ? "/" : path);
}

bool NetCurlAcceptsURL(const std::string& url)
{
    // Asks libcurl's own parser, so an address it would refuse fails in Create and not later
    // during the transfer.
    CURLU* u = curl_url();
    if (!u)
        return false;
    const bool ok = curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
    curl_url_cleanup(u);
    return ok;
}

void NetLogin(const NetRequest& request, const NetURLParts& parts, std::string& user, std::string& password)
{
    // The login is taken as a pair: a user in the URL without a password does not borrow the
    // request's password.
    if (!parts.user.empty()) {
        user = parts.user;
        password = parts.password;
    } else {
        user = request.user;
        password = request.password;
    }
}

// The code for a libcurl failure: refused URL 1, HTTP status, the FTP
// server's reply, a refused login 530, otherwise 1000 + the CURLcode.
long NetCodeFor(CURL* easy, const std::string& scheme, CURLcode result)
{
    // These results have codes of their own, whatever the server last answered.
    switch (result) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return kNetBadRequest;
    case CURLE_LOGIN_DENIED:
        return kNetLoginRefused;
    case CURLE_USE_SSL_FAILED:
        return kNetNoTLSOnServer;
    default:
        break;
    }
    long response = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response);
    const bool http = scheme == "http" || scheme == "https";
    const bool ftp = scheme == "ftp" || scheme == "ftps";
    if (http && response >= 400 && response <= 599)
        return response;
    // After a time-out the last FTP reply may belong to an earlier command, so the time-out itself
    // is reported, as kNetCurlBase + 28.
    if (ftp && response >= 400 && response <= 599 && result != CURLE_OPERATION_TIMEDOUT)
        return response;
    return kNetCurlBase + static_cast<long>(result);
}

std::string NetRandomSuffix()
{
    static std::mt19937_64 sRandom{std::random_device{}()};
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    uint64_t bits = sRandom();
    // Takes 48 of the 64 random bits, lowest digit first: bits ending in 0x2A start the suffix
    // with "a2".
    for (int i = 0; i < 12; ++i, bits >>= 4)
        out += kHex[bits & 0xF];
    return out;
}

}  // namespace

// ---- shared pieces ----------------------------------------------------------------------

namespace netmulti {

bool Add(NetTransfer& transfer)
{
    // Lets Pump find the transfer again from the easy handle, so the transfer must stay at this
    // address while it is added.
    curl_easy_setopt(transfer.easy, CURLOPT_PRIVATE, &transfer);
    transfer.added = curl_multi_add_handle(NetMultiHandle::Get().multi, transfer.easy) == CURLM_OK;
    return transfer.added;
}

bool Open(NetTransfer& transfer)
{
    // A second call never adds the handle again: it answers true while the transfer runs or after
    // it ended well, and false once it failed.
    if (transfer.opened)
        return !transfer.done || transfer.error == 0;
    transfer.opened = true;
    if (!Add(transfer)) {
        transfer.done = true;
        transfer.error = kNetBadRequest;
        return false;
    }
    return true;
}

void Remove(NetTransfer& transfer)
{
    if (transfer.added)
        curl_multi_remove_handle(NetMultiHandle::Get().multi, transfer.easy);
    transfer.added = false;
}

void Pump()
{
    CURLM* multi = NetMultiHandle::Get().multi;
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK)
        return;
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg != CURLMSG_DONE)
            continue;
        NetTransfer* transfer = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&transfer));
        // Copied out now, because the message is no longer valid after its handle is removed from
        // the multi handle.
        const CURLcode result = msg->data.result;
        // Off the multi now: the connection stays in its cache for the next
        // transfer to the same server and login.
        curl_multi_remove_handle(multi, msg->easy_handle);
        if (transfer) {
            // Cleared before Finished runs: an upload's Finished may add the same handle again for
            // its next step, which sets the flag anew.
            transfer->added = false;
            transfer->Finished(result);
        }
    }
}

void Wait(int waitMs)
{
    // curl_multi_poll waits out the time even when no transfer has a socket yet, so polling
    // callers do not spin. Negative times are raised to 0.
    curl_multi_poll(NetMultiHandle::Get().multi, nullptr, 0, std::max(0, waitMs), nullptr);
}

}  // namespace netmulti

void NetApplyCommonOptions(CURL* easy)
{
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_VERBOSE, 0L);
    const NetCABundle& ca = NetTestCA();
    if (!ca.blob.empty()) {
        // CURL_BLOB_COPY gives libcurl its own copy, so a later NetSetTestCAFile can change the
        // bundle while handles are still in use.
        curl_blob blob{const_cast<char*>(ca.blob.data()), ca.blob.size(), CURL_BLOB_COPY};
        curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
    }
}

void NetSetTestCAFile(const std::string& path)
{
    NetCABundle& ca = NetTestCA();
    ca.extraFile = path;
    ca.blob.clear();
    if (path.empty())
        return;
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    const char* system = info && info->cainfo ? info->cainfo : "/etc/ssl/certs/ca-certificates.crt";
    // The blob replaces libcurl's default bundle, so the system's authorities must be in it too.
    // The line break keeps the two files' PEM markers apart when the first lacks a final newline.
    ca.blob = NetReadWholeFile(system) + "\n" + NetReadWholeFile(path);
}

// ---- read streams ------------------------------------------------------------------------

struct NetReadStream::Impl final : NetTransfer {
    ~Impl() override
    {
        // The handle has to leave the multi handle before it is cleaned up.
        netmulti::Remove(*this);
        if (easy)
            curl_easy_cleanup(easy);
    }

    void Finished(CURLcode result) override
    {
        done = true;
        if (limitReached)
            return;  // everything wanted arrived; how the rest ended does not matter
        // Take stops a refused response by accepting nothing, which libcurl reports as a write
        // error; the HTTP status kept there is the real reason, so it goes first.
        if (failStatus != 0) {
            error = failStatus;
            return;
        }
        if (result != CURLE_OK) {
            error = NetCodeFor(easy, scheme, result);
            return;
        }
        // A response without a body never reaches Take, so its status is judged here.
        if (http) {
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &httpStatus);
            if (httpStatus < 200 || httpStatus > 299)
                error = httpStatus;  // a 3xx not followed is no page
        }
    }

    static size_t OnData(char* data, size_t size, size_t count, void* user)
    {
        return static_cast<Impl*>(user)->Take(data, size * count);
    }

    size_t Take(const char* data, size_t length)
    {
        // Checked once, before the first byte is buffered, so the body of an error page never
        // reaches the reader.
        if (http && !statusChecked) {
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &httpStatus);
            if (httpStatus < 200 || httpStatus > 299) {
                failStatus = httpStatus;
                return 0;
            }
            statusChecked = true;
        }
        size_t wanted = length;
        if (limit > 0) {
            const int64_t left = limit - received;
            if (left <= 0) {
                limitReached = true;
                return 0;
            }
            // With limit 100, 60 bytes received and a block of 80, left is 40: 40 bytes are stored
            // and 40 is returned, and the short count makes libcurl end the transfer.
            wanted = std::min<size_t>(wanted, static_cast<size_t>(left));
        }
        const size_t held = Buffered();
        // An empty buffer takes a block of any size, otherwise one larger than the cap would pause
        // forever. A paused block is not consumed; libcurl delivers it again after Resume.
        if (held > 0 && held + wanted > kNetBufferCap) {
            paused = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        // Bytes already read are dropped only when the vector would have to grow, so reading does
        // not shift the rest each time.
        if (head > 0 && buffer.size() + wanted > buffer.capacity()) {
            buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(head));
            head = 0;
        }
        buffer.insert(buffer.end(), data, data + wanted);
        received += static_cast<int64_t>(wanted);
        lastData = NetClock::now();
        if (limit > 0 && received >= limit) {
            limitReached = true;
            // Over HTTP the server may send the whole file; over FTP libcurl
            // ends at the range itself and keeps the connection when it can.
            if (wanted < length)
                return wanted;
        }
        return length;
    }

    size_t Buffered() const { return buffer.size() - head; }

    // Limit reached over HTTP: nothing more is wanted from this response.
    void EndAfterLimit()
    {
        // Called after Pump and not from Take, because a handle must not be removed from inside
        // libcurl's callback. Since Pump will not see this transfer end, done is set here.
        if (limitReached && added && http) {
            netmulti::Remove(*this);
            done = true;
        }
    }

    void Resume()
    {
        // Waits until half the cap is free, so a reader taking small pieces does not pause and
        // resume the transfer at each one.
        if (paused && added && Buffered() <= kNetBufferCap / 2) {
            // Cleared before the call: libcurl may run Take inside curl_easy_pause, and Take may
            // pause again.
            paused = false;
            curl_easy_pause(easy, CURLPAUSE_CONT);
        }
    }

    std::string scheme;
    bool http = false;
    int64_t limit = -1;
    std::vector<char> buffer;
    // Bytes before head have been read but not erased yet; Buffered() counts the rest.
    size_t head = 0;
    int64_t received = 0;
    bool closed = false;
    bool paused = false, limitReached = false, statusChecked = false;
    long failStatus = 0;
    long httpStatus = 0;
    NetClock::time_point openedAt{}, lastData{};
    std::string user, password;  // kept for the handle's life; libcurl copies them anyway
};

NetReadStream::NetReadStream(std::unique_ptr<Impl> impl) : mImpl(std::move(impl)) {}
NetReadStream::~NetReadStream() = default;

std::unique_ptr<NetReadStream> NetReadStream::Create(const NetRequest& request, long& outCode)
{
    // Holds for every early return below; it becomes 0 only when the stream is complete.
    outCode = kNetBadRequest;
    NetURLParts parts;
    if (!NetSplitURL(request.url, parts) || !NetIsOneOf(parts.scheme, {"http", "https", "ftp", "ftps"}))
        return nullptr;
    const bool http = parts.scheme == "http" || parts.scheme == "https";
    // A login goes over https only.
    if (request.basicAuth && parts.scheme != "https")
        return nullptr;
    const std::string url = NetCurlURL(parts, parts.path);
    if (!NetCurlAcceptsURL(url))
        return nullptr;

    auto impl = std::make_unique<Impl>();
    impl->easy = curl_easy_init();
    if (!impl->easy)
        return nullptr;
    impl->scheme = parts.scheme;
    impl->http = http;
    // -1 stands for no limit, so a request with 0 or less reads everything.
    impl->limit = request.limit > 0 ? request.limit : -1;
    CURL* easy = impl->easy;
    NetApplyCommonOptions(easy);
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https,ftp,ftps");
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Impl::OnData);
    // The Impl stays at this address when its unique_ptr moves into the stream below.
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, impl.get());
    if (impl->limit > 0) {
        // Both ends of a range are included: a limit of 100 asks for "0-99".
        const std::string range = "0-" + std::to_string(impl->limit - 1);
        curl_easy_setopt(easy, CURLOPT_RANGE, range.c_str());
    }
    if (http && request.plainGet) {
        // The environment's proxies are libcurl's default.
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
        // A redirect cannot lead from a web address to FTP.
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    } else {
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
        // A redirect then shows up as its own 3xx status, which Take and Finished turn into an
        // error.
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    }
    NetLogin(request, parts, impl->user, impl->password);
    if (http) {
        if (request.basicAuth) {
            curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
            curl_easy_setopt(easy, CURLOPT_USERNAME, impl->user.c_str());
            curl_easy_setopt(easy, CURLOPT_PASSWORD, impl->password.c_str());
        }
    } else {
        // CURLUSESSL_TRY goes on in clear when the server has no TLS; CURLUSESSL_ALL fails
        // instead, which NetCodeFor reports as kNetNoTLSOnServer. The ftps scheme uses TLS from
        // the start and needs no such setting.
        if (parts.scheme == "ftp")
            curl_easy_setopt(easy, CURLOPT_USE_SSL,
                             static_cast<long>(request.allowClearFTP ? CURLUSESSL_TRY : CURLUSESSL_ALL));
        if (!impl->user.empty()) {
            curl_easy_setopt(easy, CURLOPT_USERNAME, impl->user.c_str());
            curl_easy_setopt(easy, CURLOPT_PASSWORD, impl->password.c_str());
        }
    }
    outCode = 0;
    return std::unique_ptr<NetReadStream>(new NetReadStream(std::move(impl)));
}

bool NetReadStream::Open()
{
    Impl& s = *mImpl;
    // Set on the first call only. Starting lastData here makes SecondsSinceData count from the
    // opening until the first bytes arrive.
    if (!s.opened)
        s.openedAt = s.lastData = NetClock::now();
    return netmulti::Open(s);
}

NetStreamStatus NetReadStream::GetStatus()
{
    const Impl& s = *mImpl;
    if (s.closed)
        return NetStreamStatus::kClosed;
    if (!s.opened)
        return NetStreamStatus::kNotOpen;
    // Tested before done, so a transfer that has ended, even with an error, still counts as
    // reading until its buffer is empty.
    if (s.Buffered() > 0)
        return NetStreamStatus::kReading;
    if (s.done)
        return s.error ? NetStreamStatus::kError : NetStreamStatus::kAtEnd;
    long response = 0;
    curl_easy_getinfo(s.easy, CURLINFO_RESPONSE_CODE, &response);
    // Headers alone are enough to leave kOpening, even before any body byte arrives.
    return s.received > 0 || response != 0 ? NetStreamStatus::kReading : NetStreamStatus::kOpening;
}

bool NetReadStream::HasBytesAvailable(int waitMs)
{
    Impl& s = *mImpl;
    // Once the transfer is over nothing is driven any more; only what is left in the buffer
    // counts.
    if (!s.opened || s.done || s.closed)
        return s.Buffered() > 0;
    // Driven on every call, so the network keeps running ahead of the reader.
    netmulti::Pump();
    s.EndAfterLimit();
    if (s.Buffered() > 0 || s.done)
        return s.Buffered() > 0;
    // Waits once at most. A false result can mean no data yet, the end or an error; GetStatus
    // tells them apart.
    netmulti::Wait(waitMs);
    netmulti::Pump();
    s.EndAfterLimit();
    return s.Buffered() > 0;
}

long NetReadStream::Read(void* buffer, long max)
{
    Impl& s = *mImpl;
    const size_t held = s.Buffered();
    // Buffered bytes are handed out before an error shows as -1. A 0 means nothing now, either
    // because more may come or because the end is reached.
    if (held == 0)
        return s.done && s.error ? -1 : 0;
    // A negative max counts as 0, so the conversion to size_t cannot turn it into a huge length.
    const size_t n = std::min(held, static_cast<size_t>(std::max(0L, max)));
    std::memcpy(buffer, s.buffer.data() + s.head, n);
    s.head += n;
    if (s.head == s.buffer.size()) {
        s.buffer.clear();
        s.head = 0;
    }
    // Comes last, since resuming can run Take at once and change the buffer.
    s.Resume();
    return static_cast<long>(n);
}

long NetReadStream::GetError() const { return mImpl->error; }

size_t NetReadStream::BytesBuffered() const { return mImpl->Buffered(); }

long NetReadStream::ResponseStatus() const
{
    Impl& s = *mImpl;
    // The headers may be in before Take sees a byte, so libcurl is asked until a status is known.
    // The result is 0 before that and for FTP.
    if (s.http && s.httpStatus == 0 && s.opened)
        curl_easy_getinfo(s.easy, CURLINFO_RESPONSE_CODE, &s.httpStatus);
    return s.http ? s.httpStatus : 0;
}

double NetReadStream::SecondsSinceOpen() const
{
    if (!mImpl->opened)
        return 0;
    return std::chrono::duration<double>(NetClock::now() - mImpl->openedAt).count();
}

double NetReadStream::SecondsSinceData() const
{
    if (!mImpl->opened)
        return 0;
    return std::chrono::duration<double>(NetClock::now() - mImpl->lastData).count();
}

void NetReadStream::Close()
{
    Impl& s = *mImpl;
    // Taken off first, so no callback can fill the buffer again. The easy handle itself lives
    // until the stream is destroyed, which keeps ResponseStatus usable.
    netmulti::Remove(s);
    s.done = true;
    s.closed = true;
    s.buffer.clear();
    s.head = 0;
}

// ---- write streams -----------------------------------------------------------------------

struct NetWriteStream::Impl final : NetTransfer {
    ~Impl() override
    {
        netmulti::Remove(*this);
        if (easy)
            curl_easy_cleanup(easy);
        // libcurl does not copy a quote list, so it is freed only after the handle that points to
        // it.
        curl_slist_free_all(phaseQuote);
    }

    // After the upload, each step on the same handle, with no body:
    // FTP and FTPS: the temporary's size is checked (a server may answer 226
    // for a file cut short, so a short one never replaces the target), then
    // RNFR/RNTO.
    // SFTP: servers commonly refuse to rename over an existing file, and the
    // replacing rename is no request libssh2 can send. So: rename the
    // temporary over the target; when refused, move the old copy aside,
    // rename, then remove the old copy; when that fails, move the old copy
    // back. The old copy is never deleted before the new one stands.
    enum class Phase { kUpload, kCheckSize, kReplace, kMoveAside, kRestore };

    // Runs once for each step, not once for the stream. A step that leads to another calls
    // StartPhase and returns with done still false; whatever leaves the switch ends the upload.
    void Finished(CURLcode result) override
    {
        // Comes first, because libcurl itself reports a refused question only as a failed
        // connection.
        if (hostKey.askedAndRefused) {
            End(kNetLoginCancelled);
            return;
        }
        const bool sftp = scheme == "sftp";
        switch (phase) {
        case Phase::kUpload:
            if (result == CURLE_OK && sftp) {
                StartPhase(Phase::kReplace, folderURL, {"rename " + quotedTemporary + " " + quotedTarget});
                return;
            }
            if (result == CURLE_OK) {
                StartPhase(Phase::kCheckSize, temporaryURL, {});
                return;
            }
            break;
        case Phase::kCheckSize:
            if (result == CURLE_OK) {
                // Stays -1 when the server gives no size; total is never negative, so that counts
                // as a mismatch too. With 5000 bytes announced and 4096 on the server, the upload
                // ends here and the target is untouched.
                curl_off_t size = -1;
                curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size);
                if (size != total) {
                    End(kNetCurlBase + CURLE_PARTIAL_FILE);
                    return;
                }
                StartPhase(Phase::kReplace, folderURL, {"RNFR " + temporaryName, "RNTO " + targetName});
                return;
            }
            break;
        case Phase::kReplace:
            // Only a refused command leads to the next attempt; a lost connection, for one, ends
            // the upload.
            if (result == CURLE_QUOTE_ERROR && sftp) {
                // libcurl stops at the first command that fails, so the old copy is removed only
                // after both renames went through. The leading "*" lets the removal fail without
                // failing the upload.
                StartPhase(Phase::kMoveAside, folderURL,
                           {"rename " + quotedTarget + " " + quotedAside,
                            "rename " + quotedTemporary + " " + quotedTarget, "*rm " + quotedAside});
                return;
            }
            break;
        case Phase::kMoveAside:
            if (result == CURLE_QUOTE_ERROR) {
                failure = result;
                // If moving the old copy aside was what failed, there is nothing to move back, and
                // the "*" makes that harmless.
                StartPhase(Phase::kRestore, folderURL, {"*rename " + quotedAside + " " + quotedTarget});
                return;
            }
            break;
        case Phase::kRestore:
            // The refused rename is what gets reported, even when moving the old copy back worked.
            result = failure;
            break;
        }
        if (result == CURLE_OK) {
            End(0);
            return;
        }
        // Every byte arrived but the rename was refused: the upload stays
        // under its temporary name and the old copy under its own.
        if (result == CURLE_QUOTE_ERROR)
            keptTemporary = temporaryName;
        End(NetCodeFor(easy, scheme, result));
    }

    void End(long code)
    {
        done = true;
        error = code;
    }

    void StartPhase(Phase next, const std::string& url, std::initializer_list<std::string> commands)
    {
        phase = next;
        // libcurl keeps a pointer to the list, so it is detached before it is freed. The login and
        // the other connection settings stay on the handle for the next step.
        curl_easy_setopt(easy, CURLOPT_QUOTE, nullptr);
        curl_slist_free_all(phaseQuote);
        phaseQuote = nullptr;
        for (const std::string& command : commands)
            phaseQuote = curl_slist_append(phaseQuote, command.c_str());
        curl_easy_setopt(easy, CURLOPT_UPLOAD, 0L);
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_QUOTE, phaseQuote);
        // Adding works here because Pump took the handle off the multi handle before it called
        // Finished.
        if (!netmulti::Add(*this))
            End(kNetBadRequest);
    }

    static size_t OnNeedData(char* data, size_t size, size_t count, void* user)
    {
        return static_cast<Impl*>(user)->Give(data, size * count);
    }

    size_t Give(char* data, size_t length)
    {
        started = true;
        const size_t held = Buffered();
        // An empty buffer has three outcomes: pause until Write or Finish resumes, end the file
        // when all bytes are sent, or abort. With 100 bytes announced and Finish called after 60,
        // sent is 60 and the upload aborts.
        if (held == 0) {
            if (!finished) {
                paused = true;
                return CURL_READFUNC_PAUSE;
            }
            // Fewer bytes than announced must never replace the target.
            return sent == total ? 0 : CURL_READFUNC_ABORT;
        }
        const size_t n = std::min(held, length);
        std::memcpy(data, buffer.data() + head, n);
        head += n;
        sent += static_cast<int64_t>(n);
        if (head == buffer.size()) {
            buffer.clear();
            head = 0;
        }
        return n;
    }

    size_t Buffered() const { return buffer.size() - head; }

    void Resume()
    {
        // No threshold as on the read side: a paused upload has an empty buffer, so any new byte,
        // or Finish, is worth waking it for.
        if (paused && added) {
            paused = false;
            curl_easy_pause(easy, CURLPAUSE_CONT);
        }
    }

    std::string scheme;
    // The counts keep sent <= accepted <= total, and accepted - sent is what Buffered() holds.
    int64_t total = 0;
    int64_t accepted = 0;
    int64_t sent = 0;
    std::vector<char> buffer;
    size_t head = 0;
    bool started = false, finished = false, paused = false;
    std::string temporaryName;
    std::string keptTemporary;
    // Kept in the Impl because the easy handle holds its address.
    NetHostKeyCheck hostKey;
    // The steps after the upload.
    Phase phase = Phase::kUpload;
    CURLcode failure = CURLE_OK;
    curl_slist* phaseQuote = nullptr;
    std::string targetName, folderURL, temporaryURL;
    std::string quotedTemporary, quotedTarget, quotedAside;  // SFTP
    std::string user, password;
};

NetWriteStream::NetWriteStream(std::unique_ptr<Impl> impl) : mImpl(std::move(impl)) {}
NetWriteStream::~NetWriteStream() = default;

namespace {

// "name" as an SFTP quote argument: quoted, with quotes and backslashes escaped.
std::string NetQuotedSFTPPath(const std::string& path)
{
    // A name such as a"b comes out as "a\"b", so it stays one argument of the command.
    std::string out = "\"";
    for (char c : path) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

std::unique_ptr<NetWriteStream> NetWriteStream::Create(const NetRequest& request, int64_t totalBytes,
                                                       long& outCode)
{
    outCode = kNetBadRequest;
    NetURLParts parts;
    if (!NetSplitURL(request.url, parts) || !NetIsOneOf(parts.scheme, {"ftp", "ftps", "sftp"}) ||
        totalBytes < 0)
        return nullptr;
    // The target's folder (raw, as the URL spells it) and its name (decoded).
    const size_t slash = parts.path.rfind('/');
    // A path ending in a slash names a folder and leaves no file name to upload to.
    if (slash == std::string::npos || slash + 1 >= parts.path.size())
        return nullptr;
    // "/in/My%20Page.pdf" splits into the folder "/in/" and the name "My Page.pdf".
    const std::string folder = parts.path.substr(0, slash + 1);
    const std::string name = NetPercentDecode(parts.path.substr(slash + 1));
    // Tested after decoding, since an encoded mark shows only then. A line break would end the FTP
    // command that carries the name, a slash would lead to another folder, and a NUL would cut the
    // string short.
    if (name.empty() || name.find('/') != std::string::npos || name.find('\n') != std::string::npos ||
        name.find('\r') != std::string::npos || name.find('\0') != std::string::npos)
        return nullptr;

    auto impl = std::make_unique<Impl>();
    // The temporary lies in the target's own folder, so the last step is a rename and not a second
    // transfer. The random suffix keeps two uploads of one name apart.
    impl->temporaryName = "." + name + ".qyupload-" + NetRandomSuffix();
    impl->targetName = name;
    impl->folderURL = NetCurlURL(parts, folder);
    impl->temporaryURL = impl->folderURL + NetEncodeForCurl(impl->temporaryName);
    const std::string& url = impl->temporaryURL;
    if (!NetCurlAcceptsURL(url))
        return nullptr;
    impl->easy = curl_easy_init();
    if (!impl->easy)
        return nullptr;
    impl->scheme = parts.scheme;
    impl->total = totalBytes;
    CURL* easy = impl->easy;
    NetApplyCommonOptions(easy);
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "ftp,ftps,sftp");
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
    // The same number that Give and the size check compare against, so the caller must announce
    // the exact length.
    curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(totalBytes));
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, &Impl::OnNeedData);
    curl_easy_setopt(easy, CURLOPT_READDATA, impl.get());
    // What the steps after the upload receive (the size check's answer) is
    // not ours to show; libcurl would print it on standard output.
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t count, void*) { return size * count; });
    NetLogin(request, parts, impl->user, impl->password);
    if (!impl->user.empty()) {
        curl_easy_setopt(easy, CURLOPT_USERNAME, impl->user.c_str());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, impl->password.c_str());
    }
    if (parts.scheme == "sftp") {
        // Quote commands take no "/~/": home-relative paths go relative.
        std::string folderPath = NetPercentDecode(folder);
        // "/~/in/" becomes "in/". rfind with position 0 looks only at the start of the path.
        if (folderPath.rfind("/~/", 0) == 0)
            folderPath.erase(0, 3);
        impl->quotedTemporary = NetQuotedSFTPPath(folderPath + impl->temporaryName);
        impl->quotedTarget = NetQuotedSFTPPath(folderPath + name);
        impl->quotedAside = NetQuotedSFTPPath(folderPath + "." + name + ".qyold-" + NetRandomSuffix());
        // Only the password login is offered; keys and agents are not tried.
        curl_easy_setopt(easy, CURLOPT_SSH_AUTH_TYPES, static_cast<long>(CURLSSH_AUTH_PASSWORD));
        impl->hostKey.host = parts.host;
        impl->hostKey.port = parts.port;
        NetApplyHostKeyCheck(easy, impl->hostKey);
    } else {
        if (parts.scheme == "ftp")
            curl_easy_setopt(easy, CURLOPT_USE_SSL,
                             static_cast<long>(request.allowClearFTP ? CURLUSESSL_TRY : CURLUSESSL_ALL));
        // Under TLS 1.3 the server's session tickets arrive on the data
        // connection after the handshake; never read by an upload, they make
        // its close a reset that can cut the file short on the server.
        curl_easy_setopt(easy, CURLOPT_SSLVERSION,
                         static_cast<long>(CURL_SSLVERSION_TLSv1_2) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_2));
    }
    outCode = 0;
    return std::unique_ptr<NetWriteStream>(new NetWriteStream(std::move(impl)));
}

bool NetWriteStream::Open()
{
    return netmulti::Open(*mImpl);
}

NetStreamStatus NetWriteStream::GetStatus()
{
    const Impl& s = *mImpl;
    if (!s.opened)
        return NetStreamStatus::kNotOpen;
    // done is set only after the last step, so kAtEnd means the file stands under its target name
    // and not merely that its bytes were sent.
    if (s.done)
        return s.error ? NetStreamStatus::kError : NetStreamStatus::kAtEnd;
    return s.started ? NetStreamStatus::kWriting : NetStreamStatus::kOpening;
}

bool NetWriteStream::CanAcceptBytes(int waitMs)
{
    Impl& s = *mImpl;
    auto fits = [&s] { return !s.done && !s.finished && s.accepted < s.total && s.Buffered() < kNetBufferCap; };
    if (!s.opened || s.done)
        return false;
    // Room in the buffer answers at once without driving the network. After Finish this never
    // holds, so further calls pump, and the caller has to keep polling until GetStatus shows the
    // end.
    if (fits())
        return true;
    netmulti::Pump();
    if (fits() || s.done)
        return fits();
    netmulti::Wait(waitMs);
    netmulti::Pump();
    return fits();
}

long NetWriteStream::Write(const void* data, long count)
{
    Impl& s = *mImpl;
    // Only a failed upload gives -1; 0 means that nothing was taken, for instance because the
    // buffer is full.
    if (s.done && s.error)
        return -1;
    if (!s.opened || s.done || s.finished || count <= 0)
        return 0;
    // The inner minimum keeps the unsigned subtraction from going below zero.
    const size_t room = kNetBufferCap - std::min(kNetBufferCap, s.Buffered());
    // The smallest of three: with count 1000, room 400 and 250 bytes still to come, 250 are taken.
    // A caller must therefore look at the result and offer the rest again.
    const size_t n = static_cast<size_t>(
        std::min<int64_t>({static_cast<int64_t>(count), static_cast<int64_t>(room), s.total - s.accepted}));
    if (n == 0)
        return 0;
    if (s.head > 0 && s.buffer.size() + n > s.buffer.capacity()) {
        s.buffer.erase(s.buffer.begin(), s.buffer.begin() + static_cast<std::ptrdiff_t>(s.head));
        s.head = 0;
    }
    const char* bytes = static_cast<const char*>(data);
    s.buffer.insert(s.buffer.end(), bytes, bytes + n);
    s.accepted += static_cast<int64_t>(n);
    s.Resume();
    return static_cast<long>(n);
}

void NetWriteStream::Finish()
{
    Impl& s = *mImpl;
    s.finished = true;
    // Wakes a paused upload so that Give can see finished and either end the file or abort it.
    s.Resume();
}

long NetWriteStream::GetError() const { return mImpl->error; }

// Empty unless a rename was refused after all bytes arrived; then it names the file left in the
// target's folder.
std::string NetWriteStream::KeptTemporaryName() const { return mImpl->keptTemporary; }
