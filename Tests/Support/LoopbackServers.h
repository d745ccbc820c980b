#pragma once
// Real servers on 127.0.0.1 for the network tests: the scripts of
// Tests/Servers/ started with /usr/bin/python3, each on port 0, its port read
// from its first output line, ended by its pid when the object goes (and by
// themselves after 10 minutes, or when the test process goes). A server whose
// program or module is missing skips the test, saying why; under CI=true that
// is a failure instead. Tests/Servers/README.md says what each one serves.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace loopback {

enum class Kind {
    kHTTP,   // http.server: files of root, plus the fixed answers below
    kHTTPS,  // the same over TLS with a CA made by openssl (caFile)
    kFTP,    // pyftpdlib, plain (AUTH TLS is refused)
    kFTPS,   // pyftpdlib, explicit TLS (AUTH TLS on an ftp: address), TLS required for logins and data
    kSFTP,   // paramiko, ECDSA host key, password login
};

struct Options {
    // Folder served (read-only unless writable is set); it is the login's
    // home on FTP and SFTP. The HTTP servers also answer
    //   "/status/401"     200 with the Basic login user:password below, else 401
    //   "/status/<code>"  that status
    //   "/private/<path>" a file of root behind the Basic login
    //   "/redirect/http/<path>", "/redirect/https/<path>", "/redirect/ftp/<path>",
    //   "/redirect/file/<path>"  302 to that scheme on 127.0.0.1 (this port)
    //   "/redirect/count/<n>"    n redirects, then 200
    //   "/stall"          headers, then silence
    //   "/slow"           a byte every 0.2 s ("/slow/<n>": n bytes, 50 by default)
    // and honour one "Range: bytes=a-b" with 206. HTTP and FTP both read
    // "/generated/<n>" as n bytes of GeneratedByte(0..n-1), never stored.
    std::filesystem::path root;
    bool writable = false;
    std::string user = "scientist";
    std::string password = "pa55-w0rd";
    // FTP/SFTP: drop the connection after this many bytes of an upload
    // (-1: never), to test cut transfers. What arrived stays on the server.
    long dropUploadAfter = -1;
    // FTP/SFTP: refuse renames (the upload stays under its temporary name).
    bool refuseRename = false;
};

// Byte i of a "/generated/<n>" file.
inline unsigned char GeneratedByte(std::uint64_t i) { return static_cast<unsigned char>(i % 251); }

class Server {
public:
    Server() = default;
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Starts it; false (with why()) when a program or module is missing or
    // it did not come up.
    bool Start(Kind kind, const Options& options);
    void Stop();
    int port() const { return mPort; }
    // "http://127.0.0.1:PORT", "https://...", "ftp://..." (kFTP and kFTPS),
    // "sftp://..." (no trailing slash).
    std::string base() const;
    // HTTPS, FTPS: the CA certificate to hand to NetSetTestCAFile.
    std::filesystem::path caFile() const { return mCAFile; }
    // SFTP: the host key's fingerprint as "SHA256:" + base64 without padding.
    std::string hostKeyFingerprint() const { return mFingerprint; }
    // SFTP: the host key as a known_hosts line ("[127.0.0.1]:PORT ecdsa-sha2-nistp256 AAAA...").
    std::string hostKeyLine() const { return mHostKeyLine; }
    const std::string& why() const { return mWhy; }
    // Lines the server logged so far. HTTP: "CONNECTION" per connection,
    // "GET <path>[?<query>][ range=a-b][ user=<name>]" per request (the query
    // as sent). FTP and SFTP: "LOGIN <user>" per login made, "LOGIN-REFUSED
    // <user>", "DROPPED <path>"; FTP also "CMD <command> <argument>" for every
    // command but PASS; SFTP "OPEN <path> <r|w>", "RENAME <old> <new>",
    // "REMOVE <path>" and the like.
    std::vector<std::string> log() const;

private:
    bool Fail(const std::string& why);

    Kind mKind = Kind::kHTTP;
    int mPid = -1;
    int mPort = 0;
    int mStdin = -1;   // the server ends when this closes
    int mStdout = -1;
    std::filesystem::path mDir;  // the server's own temporary folder
    std::filesystem::path mCAFile;
    std::string mFingerprint;
    std::string mHostKeyLine;
    std::string mWhy;
};

// In a test: starts the server or skips (fails under CI=true).
#define QY_START_SERVER_OR_SKIP(server, kind, options)                                     \
    do {                                                                                  \
        if (!(server).Start((kind), (options))) {                                         \
            if (loopback::MustRun()) FAIL() << (server).why();                            \
            GTEST_SKIP() << (server).why();                                               \
        }                                                                                 \
    } while (0)

// True under CI=true.
bool MustRun();

}  // namespace loopback
