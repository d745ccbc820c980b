#pragma once
// Real servers on 127.0.0.1 for the network tests: the scripts of
// Tests/Servers/ started with /usr/bin/python3, each on port 0, its port read
// from its first output line, ended by its pid when the object goes (and by
// themselves after 10 minutes). A server whose program or module is missing
// skips the test, saying why; under CI=true that is a failure instead.
#include <filesystem>
#include <string>
#include <vector>

namespace loopback {

enum class Kind {
    kHTTP,   // http.server: files of root, plus the fixed answers below
    kHTTPS,  // the same over TLS with a CA made by openssl (caFile)
    kFTP,    // pyftpdlib, plain
    kFTPS,   // pyftpdlib, explicit TLS (AUTH TLS), TLS required for logins
    kSFTP,   // paramiko, ECDSA host key, password login
};

struct Options {
    // Folder served (read-only unless writable is set). The HTTP servers
    // also answer "/status/401" (Basic login user:password below), "/status/404",
    // "/redirect/http", "/redirect/ftp", "/redirect/file" (302 to those schemes),
    // "/stall" (headers, then silence), "/slow" (a byte every 0.2 s).
    std::filesystem::path root;
    bool writable = false;
    std::string user = "scientist";
    std::string password = "pa55-w0rd";
    // FTP/SFTP: drop the connection after this many bytes of an upload
    // (-1: never), to test cut transfers.
    long dropUploadAfter = -1;
    // FTP/SFTP: refuse renames (the upload stays under its temporary name).
    bool refuseRename = false;
};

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
    // "http://127.0.0.1:PORT" and so on (no trailing slash).
    std::string base() const;
    // HTTPS: the CA certificate to hand to NetSetTestCAFile.
    std::filesystem::path caFile() const { return mCAFile; }
    // SFTP: the host key's fingerprint as "SHA256:" + base64.
    std::string hostKeyFingerprint() const { return mFingerprint; }
    const std::string& why() const { return mWhy; }
    // Lines the server logged (FTP: one "LOGIN user" per login made).
    std::vector<std::string> log() const;

private:
    Kind mKind = Kind::kHTTP;
    int mPid = -1;
    int mPort = 0;
    std::filesystem::path mDir;  // the server's own temporary folder
    std::filesystem::path mCAFile;
    std::string mFingerprint;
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
