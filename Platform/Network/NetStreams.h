#pragma once
// Read and write streams over libcurl for every network transfer of the
// program: HTTP and HTTPS, FTP and FTPS downloads; FTP, FTPS and SFTP
// uploads. The caller polls them from the main thread and keeps its progress
// and cancel going between polls; a poll waits for the network at most the
// time it is given, so no caller spins. One libcurl multi handle serves the
// whole run, so that its connection cache lets transfers to one server reuse
// one login.
#include "Platform/Framework/UServices.h"
#include "Platform/Toolbox/MacTypes.h"

#include <cstdint>
#include <memory>
#include <string>

enum class NetStreamStatus { kNotOpen, kOpening, kOpen, kReading, kWriting, kAtEnd, kClosed, kError };

// Result codes of the transfers; HTTP 400-599 and FTP replies of 400 or more
// are their own numbers.
constexpr long kNetBadRequest = 1;       // refused or malformed URL, stream not made; nothing connected
constexpr long kNetStreamNotMade = 2;    // an FTP stream could not be made
constexpr long kNetLoginCancelled = 3;   // the user cancelled a login or a question
constexpr long kNetLoginRefused = 530;   // FTP 530, or a refused SFTP login
constexpr long kNetCancelled = 1299;
constexpr long kNetTimedOut = 1401;
constexpr long kNetCurlBase = 1000;      // 1000 + CURLcode for any other libcurl failure
constexpr long kNetNoTLSOnServer = kNetCurlBase + 64;  // the FTP server offers no TLS (CURLE_USE_SSL_FAILED)

// Bytes a read stream holds for its reader before the transfer waits for it.
constexpr size_t kNetReadBufferCap = size_t(4) << 20;

struct NetRequest {
    // UTF-8. May carry "user:password@", which then is the login (user and
    // password below are ignored). Characters a URL cannot carry are
    // percent-encoded here, at the libcurl boundary, never in stored text.
    std::string url;
    std::string user;
    std::string password;
    // HTTP: send the login as Basic authentication. Only over https; over
    // http the stream is refused with kNetBadRequest before connecting.
    bool basicAuth = false;
    // HTTP: the environment's proxies (http_proxy, https_proxy, no_proxy)
    // and redirects (http and https only, at most 10). Off: no proxy, no
    // redirect; a 3xx then ends the transfer with its status as the error.
    bool plainGet = false;
    // ftp://: the login goes only over TLS (AUTH TLS required) unless the
    // user agreed to send it in clear for this host. ftps:// is always
    // implicit TLS.
    bool allowClearFTP = false;
    // Exact bytes wanted (> 0): the transfer ends when that many arrived;
    // -1: everything.
    int64_t limit = -1;
};

// Answers questions that come up inside a transfer. The default refuses.
class INetQuestions {
public:
    virtual ~INetQuestions() = default;
    // An SFTP server whose host key is not yet known: true keeps the key in
    // the program's known_hosts and goes on. fingerprint: "SHA256:" + base64.
    virtual bool AcceptUnknownHostKey(const std::string& host, int port, const std::string& fingerprint) = 0;
};
using NetQuestions = ServiceSlot<INetQuestions>;

class NetReadStream {
public:
    // A download stream by the URL's scheme (http, https, ftp, ftps; a
    // directory URL ending in "/" lists the folder over FTP). Null and
    // outCode = kNetBadRequest for any other scheme or a URL libcurl refuses.
    static std::unique_ptr<NetReadStream> Create(const NetRequest& request, long& outCode);
    ~NetReadStream();
    NetReadStream(const NetReadStream&) = delete;
    NetReadStream& operator=(const NetReadStream&) = delete;

    // Starts the transfer; false (status kError) when it cannot start.
    bool Open();
    NetStreamStatus GetStatus();
    // True when read bytes wait. Otherwise drives the transfer and waits at
    // most waitMs for the network before answering.
    bool HasBytesAvailable(int waitMs = 50);
    // Up to max of the waiting bytes; 0 when none wait; -1 after an error.
    long Read(void* buffer, long max);
    // The result code once the status is kError (see the constants above).
    long GetError() const;
    // The HTTP status of the response (0 before it or for other schemes).
    long ResponseStatus() const;
    // Seconds since the stream was opened and since the last bytes came.
    double SecondsSinceOpen() const;
    double SecondsSinceData() const;
    // Ends the transfer early (a limit reached, a cancel).
    void Close();
    // Bytes arrived and not yet read; past kNetReadBufferCap the transfer
    // waits for the reader.
    size_t BytesBuffered() const;

    struct Impl;

private:
    explicit NetReadStream(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> mImpl;
};

class NetWriteStream {
public:
    // An upload stream (ftp, ftps, sftp) of totalBytes. The bytes go to a
    // temporary name in the target's folder, renamed over the target only
    // once all of them arrived, so a cut transfer never truncates what the
    // server held. Null and outCode = kNetBadRequest for any other scheme.
    static std::unique_ptr<NetWriteStream> Create(const NetRequest& request, int64_t totalBytes, long& outCode);
    ~NetWriteStream();
    NetWriteStream(const NetWriteStream&) = delete;
    NetWriteStream& operator=(const NetWriteStream&) = delete;

    bool Open();
    NetStreamStatus GetStatus();
    // True when Write would take bytes; otherwise drives the transfer and
    // waits at most waitMs.
    bool CanAcceptBytes(int waitMs = 50);
    // Takes up to count bytes; answers how many (0 when none fit), -1 after
    // an error.
    long Write(const void* data, long count);
    // All bytes were written: finish the upload and the rename. The status
    // then moves on to kAtEnd or kError as the caller keeps polling.
    void Finish();
    long GetError() const;
    // The temporary's name when the server refused the rename (the upload
    // is kept under it); empty otherwise.
    std::string KeptTemporaryName() const;

    struct Impl;

private:
    explicit NetWriteStream(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> mImpl;
};

// The URL split for display and keys. Any "user:password@" is left out of
// every text here; user and password come back on their own.
struct NetURLParts {
    std::string scheme;  // lower case
    std::string host;    // lower case
    int port = 0;        // the scheme's default when the URL names none
    std::string path;    // from the first "/", "?" or "#" after the host on
    std::string user;
    std::string password;
};
// False when the text is no URL of the form scheme://host[:port][/path].
bool NetSplitURL(const std::string& url, NetURLParts& out);
// Whether url is such a URL of the given scheme (lower case).
bool NetURLHasScheme(const std::string& url, const char* scheme);
// The URL without "user:password@" (other text unchanged).
std::string NetURLWithoutLogin(const std::string& url);

// Tests only: an extra certificate authority file trusted beside the
// system's (the loopback servers' own CA); empty removes it.
void NetSetTestCAFile(const std::string& path);
// Tests only: the known_hosts file of SFTP hosts (default: the program's
// configuration folder, "known_hosts", mode 0600).
void NetSetKnownHostsFile(const std::string& path);
