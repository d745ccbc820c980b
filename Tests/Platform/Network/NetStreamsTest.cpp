#include "Platform/CoreFoundation/CFStream.h"
#include "Platform/Network/NetStreams.h"
#include "Tests/Support/LoopbackServers.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace netstreamtest {

struct Download {
    long code = -1;  // 0: the stream reached its end
    std::string bytes;
    long httpStatus = 0;
};

// Polls the way the transfer object does, until the end, an error or, when
// stopAfterIdle is positive, that many seconds without data.
Download Fetch(const NetRequest& request, double stopAfterIdle = 20)
{
    Download d;
    long made = 0;
    std::unique_ptr<NetReadStream> s = NetReadStream::Create(request, made);
    if (!s) {
        d.code = made;
        return d;
    }
    EXPECT_EQ(made, 0);
    if (!s->Open()) {
        d.code = s->GetError();
        return d;
    }
    std::vector<char> buffer(131072);
    for (;;) {
        if (s->HasBytesAvailable(50)) {
            const long n = s->Read(buffer.data(), static_cast<long>(buffer.size()));
            if (n < 0)
                break;
            d.bytes.append(buffer.data(), static_cast<size_t>(n));
            continue;
        }
        const NetStreamStatus status = s->GetStatus();
        if (status == NetStreamStatus::kAtEnd || status == NetStreamStatus::kError)
            break;
        if (s->SecondsSinceData() > stopAfterIdle) {
            d.code = kNetTimedOut;
            d.httpStatus = s->ResponseStatus();
            return d;
        }
    }
    d.code = s->GetStatus() == NetStreamStatus::kAtEnd ? 0 : s->GetError();
    d.httpStatus = s->ResponseStatus();
    return d;
}

Download Fetch(const std::string& url, int64_t limit = -1)
{
    NetRequest request;
    request.url = url;
    request.limit = limit;
    return Fetch(request);
}

struct Upload {
    long code = -1;
    std::string kept;
};

// announced: the size the stream is told (-1: the data's); the writer
// finishes after the data either way.
Upload Send(const NetRequest& request, const std::string& data, int64_t announced = -1)
{
    Upload u;
    long made = 0;
    std::unique_ptr<NetWriteStream> s =
        NetWriteStream::Create(request, announced < 0 ? static_cast<int64_t>(data.size()) : announced, made);
    if (!s) {
        u.code = made;
        return u;
    }
    if (!s->Open()) {
        u.code = s->GetError();
        return u;
    }
    size_t sent = 0;
    bool finished = false;
    for (int polls = 0; polls < 2000; ++polls) {
        if (sent < data.size() && s->CanAcceptBytes(50)) {
            const long n = s->Write(data.data() + sent, static_cast<long>(std::min<size_t>(20480, data.size() - sent)));
            if (n < 0)
                break;
            sent += static_cast<size_t>(n);
            continue;
        }
        if (sent == data.size() && !finished) {
            s->Finish();
            finished = true;
        }
        const NetStreamStatus status = s->GetStatus();
        if (status == NetStreamStatus::kAtEnd || status == NetStreamStatus::kError)
            break;
        s->CanAcceptBytes(50);
    }
    u.code = s->GetStatus() == NetStreamStatus::kAtEnd ? 0 : s->GetError();
    u.kept = s->KeptTemporaryName();
    return u;
}

std::string Generated(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>(loopback::GeneratedByte(i));
    return s;
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A folder the servers serve: a small file, a folder with blanks in its name.
class ServedFolder {
public:
    ServedFolder()
    {
        std::string templ = (fs::temp_directory_path() / "qy-net-XXXXXX").string();
        if (::mkdtemp(templ.data()) != nullptr)
            mRoot = templ;
        WriteFile(mRoot / "small.txt", "hello, cytometry\n");
        fs::create_directories(mRoot / "My Folder");
        WriteFile(mRoot / "My Folder" / "a b.fcs", "FCS3.1 in a folder\n");
    }
    ~ServedFolder()
    {
        std::error_code ec;
        fs::remove_all(mRoot, ec);
    }
    const fs::path& root() const { return mRoot; }

    std::vector<std::string> NamesIn(const fs::path& folder) const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(mRoot / folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    fs::path mRoot;
};

loopback::Options Serving(const ServedFolder& folder, bool writable = false)
{
    loopback::Options options;
    options.root = folder.root();
    options.writable = writable;
    return options;
}

// The login for the loopback servers inside the URL.
std::string WithLogin(const loopback::Server& server, const loopback::Options& options, const std::string& path)
{
    const std::string base = server.base();
    const size_t at = base.find("://") + 3;
    return base.substr(0, at) + options.user + ":" + options.password + "@" + base.substr(at) + path;
}

// The tests' CA for one scope.
class TrustedTestCA {
public:
    explicit TrustedTestCA(const loopback::Server& server) { NetSetTestCAFile(server.caFile().string()); }
    ~TrustedTestCA() { NetSetTestCAFile(""); }
};

// Host-key questions answered with a fixed answer and counted, for one scope.
class HostKeyAnswers final : public INetQuestions {
public:
    explicit HostKeyAnswers(bool accept) : mAccept(accept) { mOld = NetQuestions::Install(this); }
    ~HostKeyAnswers() override { NetQuestions::Install(mOld); }
    bool AcceptUnknownHostKey(const std::string& host, int port, const std::string& fingerprint) override
    {
        asked.push_back(host + ":" + std::to_string(port) + " " + fingerprint);
        return mAccept;
    }
    std::vector<std::string> asked;

private:
    bool mAccept;
    INetQuestions* mOld = nullptr;
};

// SFTP tests keep their known hosts in a file of their own.
class KnownHostsFile {
public:
    explicit KnownHostsFile(const fs::path& path) : mPath(path) { NetSetKnownHostsFile(path.string()); }
    ~KnownHostsFile() { NetSetKnownHostsFile(""); }
    const fs::path& path() const { return mPath; }

private:
    fs::path mPath;
};

size_t CountLogins(const loopback::Server& server)
{
    size_t n = 0;
    for (const std::string& line : server.log())
        if (line.rfind("LOGIN ", 0) == 0)
            ++n;
    return n;
}

}  // namespace netstreamtest

using namespace netstreamtest;

// ---- URLs ------------------------------------------------------------------------------

TEST(NetURLTest, SplitsURLsAndKeepsTheLoginApart)
{
    struct Case {
        const char* url;
        bool ok;
        const char* scheme;
        const char* host;
        int port;
        const char* path;
        const char* user;
        const char* password;
    };
    const Case cases[] = {
        {"HTTP://Data.Example.ORG/a/b.fcs", true, "http", "data.example.org", 80, "/a/b.fcs", "", ""},
        {"https://h:8443", true, "https", "h", 8443, "", "", ""},
        {"ftp://ann:s%40cret@ftp.lab.org/My Folder/", true, "ftp", "ftp.lab.org", 21, "/My Folder/", "ann", "s@cret"},
        {"ftps://bob@h/x", true, "ftps", "h", 990, "/x", "bob", ""},
        {"sftp://u:p:q@h:2222/~/dir/ws.qn", true, "sftp", "h", 2222, "/~/dir/ws.qn", "u", "p:q"},
        {"http://[::1]:8080/x", true, "http", "[::1]", 8080, "/x", "", ""},
        {"http://h/a@b", true, "http", "h", 80, "/a@b", "", ""},
        {"https://h?q=a@b", true, "https", "h", 443, "?q=a@b", "", ""},
        {"no url at all", false, "", "", 0, "", "", ""},
        {"://h/x", false, "", "", 0, "", "", ""},
        {"http:///x", false, "", "", 0, "", "", ""},
        {"http://h:99999/x", false, "", "", 0, "", "", ""},
        {"http://h:8o/x", false, "", "", 0, "", "", ""},
    };
    for (const Case& c : cases) {
        NetURLParts parts;
        ASSERT_EQ(NetSplitURL(c.url, parts), c.ok) << c.url;
        if (!c.ok)
            continue;
        EXPECT_EQ(parts.scheme, c.scheme) << c.url;
        EXPECT_EQ(parts.host, c.host) << c.url;
        EXPECT_EQ(parts.port, c.port) << c.url;
        EXPECT_EQ(parts.path, c.path) << c.url;
        EXPECT_EQ(parts.user, c.user) << c.url;
        EXPECT_EQ(parts.password, c.password) << c.url;
    }
}

TEST(NetURLTest, URLWithoutLoginDropsOnlyTheLogin)
{
    const std::pair<const char*, const char*> cases[] = {
        {"ftp://ann:secret@h:21/My Folder/a.fcs", "ftp://h:21/My Folder/a.fcs"},
        {"sftp://ann@h/~/ws.qn", "sftp://h/~/ws.qn"},
        {"http://h/a@b", "http://h/a@b"},
        {"https://h", "https://h"},
        {"not a url", "not a url"},
        // The host ends at a query or fragment: an "@" there is no login's.
        {"https://u:p@h:8080?q=a@b", "https://h:8080?q=a@b"},
        {"http://h#a@b", "http://h#a@b"},
        {"ftp://a@b@h/", "ftp://h/"},
        {"/folder/a://u@h/x", "/folder/a://u@h/x"},
    };
    for (const auto& [url, expected] : cases)
        EXPECT_EQ(NetURLWithoutLogin(url), expected) << url;
}

TEST(NetURLTest, SchemeIsOnlyThatOfAWholeURL)
{
    const struct {
        const char* url;
        const char* scheme;
        bool has;
    } cases[] = {
        {"HTTPS://h/report?", "https", true},
        {"https://u:p@h", "https", true},
        {"http://h/x", "https", false},
        {"https:/h/x", "https", false},
        {"https:///x", "https", false},
        {"ftp://h/https://x", "https", false},
        {"", "https", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NetURLHasScheme(c.url, c.scheme), c.has) << c.url;
}

// ---- requests refused before connecting ----------------------------------------------------

TEST(NetStreamsTest, RefusesOtherSchemesAndLoginsOverPlainHTTP)
{
    struct Case {
        const char* url;
        bool basicAuth;
    };
    const Case reads[] = {
        {"file:///etc/passwd", false}, {"gopher://127.0.0.1:70/", false}, {"sftp://127.0.0.1/~/x", false},
        {"dict://127.0.0.1/", false},  {"not a url", false},              {"http://127.0.0.1:9/x", true},
    };
    for (const Case& c : reads) {
        NetRequest request;
        request.url = c.url;
        request.basicAuth = c.basicAuth;
        long code = 0;
        EXPECT_EQ(NetReadStream::Create(request, code), nullptr) << c.url;
        EXPECT_EQ(code, kNetBadRequest) << c.url;
    }
    for (const char* url : {"http://127.0.0.1/x", "https://127.0.0.1/x", "file:///tmp/x", "ftp://127.0.0.1/folder/",
                            "sftp://127.0.0.1/~/"}) {
        NetRequest request;
        request.url = url;
        long code = 0;
        EXPECT_EQ(NetWriteStream::Create(request, 10, code), nullptr) << url;
        EXPECT_EQ(code, kNetBadRequest) << url;
    }
}

TEST(NetStreamsTest, ReadStreamIsACFValue)
{
    NetRequest request;
    request.url = "http://127.0.0.1:9/never-opened";
    long code = -1;
    CFReadStreamRef stream = CFReadStreamCreateWithRequest(request, code);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(CFGetTypeID(stream), CFReadStreamGetTypeID());
    ASSERT_NE(CFReadStreamGetNetStream(stream), nullptr);
    EXPECT_EQ(CFReadStreamGetNetStream(stream)->GetStatus(), NetStreamStatus::kNotOpen);
    CFRelease(stream);

    request.url = "gopher://127.0.0.1/";
    EXPECT_EQ(CFReadStreamCreateWithRequest(request, code), nullptr);
    EXPECT_EQ(code, kNetBadRequest);
}

// ---- HTTP -------------------------------------------------------------------------------

TEST(NetStreamsHTTPTest, ResultCodesOfAnswers)
{
    ServedFolder folder;
    loopback::Server server;
    QY_START_SERVER_OR_SKIP(server, loopback::Kind::kHTTP, Serving(folder));
    struct Case {
        const char* path;
        bool plainGet;
        long code;
        const char* bytes;
    };
    const Case cases[] = {
        {"/small.txt", false, 0, "hello, cytometry\n"},
        {"/My%20Folder/a%20b.fcs", false, 0, "FCS3.1 in a folder\n"},
        {"/My Folder/a b.fcs", false, 0, "FCS3.1 in a folder\n"},
        {"/missing.fcs", false, 404, ""},
        {"/status/404", false, 404, ""},
        {"/status/500", true, 500, ""},
        {"/status/401", false, 401, ""},
        // Not followed: the 302 is the answer, never its page.
        {"/redirect/http/small.txt", false, 302, ""},
        {"/redirect/http/small.txt", true, 0, "hello, cytometry\n"},
        {"/redirect/count/3", true, 0, nullptr},
        {"/redirect/count/11", true, kNetCurlBase + 47, ""},
        // Redirects go to http and https only.
        {"/redirect/ftp/small.txt", true, kNetBadRequest, ""},
        {"/redirect/file/etc/passwd", true, kNetBadRequest, ""},
    };
    for (const Case& c : cases) {
        NetRequest request;
        request.url = server.base() + c.path;
        request.plainGet = c.plainGet;
        const Download d = Fetch(request);
        EXPECT_EQ(d.code, c.code) << c.path;
        if (c.bytes) {
            EXPECT_EQ(d.bytes, c.bytes) << c.path;
        }
    }
}

TEST(NetStreamsHTTPTest, LimitDeliversExactlyThatManyBytes)
{
    ServedFolder folder;
    loopback::Server server;
    QY_START_SERVER_OR_SKIP(server, loopback::Kind::kHTTP, Serving(folder));
    // Ranges honoured (files), and a body that ignores them ("/slow").
    for (const std::string& path : {std::string("/generated/300000"), std::string("/small.txt"),
                                    std::string("/slow/20")}) {
        const Download d = Fetch(server.base() + path, 3);
        EXPECT_EQ(d.code, 0) << path;
        EXPECT_EQ(d.bytes.size(), 3u) << path;
    }
    const Download d = Fetch(server.base() + "/generated/300000", 4096);
    EXPECT_EQ(d.code, 0);
    EXPECT_EQ(d.bytes, Generated(4096));
    const Download whole = Fetch(server.base() + "/generated/300000", 1000000);
    EXPECT_EQ(whole.code, 0);
    EXPECT_EQ(whole.bytes, Generated(300000));
}

TEST(NetStreamsHTTPTest, SecondsSinceDataCountFromTheLastBytes)
{
    ServedFolder folder;
    loopback::Server server;
    QY_START_SERVER_OR_SKIP(server, loopback::Kind::kHTTP, Serving(folder));
    // Headers, then silence: the caller sees the idle time grow.
    NetRequest stall;
    stall.url = server.base() + "/stall";
    const Download stalled = Fetch(stall, 1.5);
    EXPECT_EQ(stalled.code, kNetTimedOut);
    EXPECT_EQ(stalled.httpStatus, 200);
    // A byte every 0.2 s keeps it short although the whole takes longer.
    NetRequest slow;
    slow.url = server.base() + "/slow/10";
    const Download trickle = Fetch(slow, 1.0);
    EXPECT_EQ(trickle.code, 0);
    EXPECT_EQ(trickle.bytes.size(), 10u);
}

TEST(NetStreamsHTTPTest, LargeDownloadReadSlowlyStaysWithinTheCap)
{
    ServedFolder folder;
    loopback::Server server;
    QY_START_SERVER_OR_SKIP(server, loopback::Kind::kHTTP, Serving(folder));
    const size_t total = 24u << 20;
    NetRequest request;
    request.url = server.base() + "/generated/" + std::to_string(total);
    long code = 0;
    std::unique_ptr<NetReadStream> s = NetReadStream::Create(request, code);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(s->Open());
    std::vector<char> buffer(131072);
    size_t received = 0, mostHeld = 0;
    bool same = true;
    for (int polls = 0; polls < 100000; ++polls) {
        // Drive the transfer several times per read so it runs ahead of us.
        for (int i = 0; i < 4; ++i)
            s->HasBytesAvailable(5);
        mostHeld = std::max(mostHeld, s->BytesBuffered());
        const long n = s->Read(buffer.data(), 65536);
        if (n < 0)
            break;
        for (long i = 0; i < n && same; ++i)
            same = static_cast<unsigned char>(buffer[i]) == loopback::GeneratedByte(received + i);
        received += static_cast<size_t>(n);
        if (n == 0 && s->GetStatus() == NetStreamStatus::kAtEnd)
            break;
    }
    EXPECT_EQ(s->GetStatus(), NetStreamStatus::kAtEnd);
    EXPECT_EQ(received, total);
    EXPECT_TRUE(same);
    EXPECT_GT(mostHeld, kNetReadBufferCap / 2);
    EXPECT_LE(mostHeld, kNetReadBufferCap + 65536);
}

TEST(NetStreamsHTTPTest, BasicLoginGoesOverHTTPSOnly)
{
    ServedFolder folder;
    loopback::Server server;
    loopback::Options options = Serving(folder);
    QY_START_SERVER_OR_SKIP(server, loopback::Kind::kHTTPS, options);
    TrustedTestCA ca(server);
    struct Case {
        std::string url;
        bool basicAuth;
        long code;
    };
    const Case cases[] = {
        {server.base() + "/small.txt", false, 0},
        {server.base() + "/status/401", false, 401},
        {WithLogin(server, options, "/status/401"), false, 401},  // a login in the URL alone sends nothing
        {WithLogin(server, options, "/status/401"), true, 0},
        {WithLogin(server, options, "/private/small.txt"), true, 0},
    };
    for (const Case& c : cases) {
        NetRequest request;
        request.url = c.url;
        request.basicAuth = c.basicAuth;
        EXPECT_EQ(Fetch(request).code, c.code) << NetURLWithoutLogin(c.url) << " basic " << c.basicAuth;
    }
    NetRequest fields;
    fields.url = server.base() + "/private/small.txt";
    fields.user = options.user;
    fields.password = options.password;
    fields.basicAuth = true;
    const Download d = Fetch(fields);
    EXPECT_EQ(d.code, 0);
    EXPECT_EQ(d.bytes, "hello, cytometry\n");
    fields.password = "wrong";
    EXPECT_EQ(Fetch(fields).code, 401);
}

TEST(NetStreamsHTTPTest, CertificateOfAnUnknownAuthorityIsRefused)
{
    ServedFolder folder;
    loopback::Server server;
    QY_START_SERVER_OR_SKIP(server, loopback::Kind::kHTTPS, Serving(folder));
    // The loopback CA is nobody's until a test trusts it.
    EXPECT_EQ(Fetch(server.base() + "/small.txt").code, kNetCurlBase + 60);
}

// ---- FTP and FTPS downloads -------------------------------------------------------------

TEST(NetStreamsFTPTest, LoginGoesInClearOnlyWhenAllowed)
{
    ServedFolder folder;
    loopback::Server server;
    loopback::Options options = Serving(folder);
    QY_START_SERVER_OR_SKIP(server, loopback::Kind::kFTP, options);
    NetRequest request;
    request.url = WithLogin(server, options, "/small.txt");
    EXPECT_EQ(Fetch(request).code, kNetNoTLSOnServer);
    EXPECT_EQ(CountLogins(server), 0u);

    request.allowClearFTP = true;
    const Download d = Fetch(request);
    EXPECT_EQ(d.code, 0);
    EXPECT_EQ(d.bytes, "hello, cytometry\n");
}

TEST(NetStreamsFTPTest, ResultCodesLimitsAndListings)
{
    ServedFolder folder;
    loopback::Server server;
    loopback::Options options = Serving(folder);
    QY_START_SERVER_OR_SKIP(server, loopback::Kind::kFTP, options);
    struct Case {
        std::string url;
        int64_t limit;
        long code;
        std::string bytes;
    };
    const std::string refused = server.base().insert(6, options.user + ":nope@");
    const Case cases[] = {
        {WithLogin(server, options, "/small.txt"), -1, 0, "hello, cytometry\n"},
        {WithLogin(server, options, "/My Folder/a b.fcs"), -1, 0, "FCS3.1 in a folder\n"},
        {WithLogin(server, options, "/generated/300000"), 4096, 0, Generated(4096)},
        {WithLogin(server, options, "/small.txt"), 4096, 0, "hello, cytometry\n"},
        {WithLogin(server, options, "/missing.fcs"), -1, 550, ""},
        {refused + "/small.txt", -1, kNetLoginRefused, ""},
    };
    for (const Case& c : cases) {
        NetRequest request;
        request.url = c.url;
        request.limit = c.limit;
        request.allowClearFTP = true;
        const Download d = Fetch(request);
        EXPECT_EQ(d.code, c.code) << NetURLWithoutLogin(c.url);
        EXPECT_EQ(d.bytes, c.bytes) << NetURLWithoutLogin(c.url);
    }
    NetRequest listing;
    listing.url = WithLogin(server, options, "/My Folder/");
    listing.allowClearFTP = true;
    const Download d = Fetch(listing);
    EXPECT_EQ(d.code, 0);
    EXPECT_NE(d.bytes.find(" a b.fcs"), std::string::npos) << d.bytes;
}

TEST(NetStreamsFTPTest, DownloadsFromOneServerShareOneLogin)
{
    ServedFolder folder;
    loopback::Server server;
    loopback::Options options = Serving(folder);
    QY_START_SERVER_OR_SKIP(server, loopback::Kind::kFTP, options);
    for (const char* path : {"/small.txt", "/My Folder/", "/My Folder/a b.fcs", "/generated/100000"}) {
        NetRequest request;
        request.url = server.base() + path;
        request.user = options.user;
        request.password = options.password;
        request.allowClearFTP = true;
        EXPECT_EQ(Fetch(request).code, 0) << path;
    }
    EXPECT_EQ(CountLogins(server), 1u);
}

TEST(NetStreamsFTPTest, FTPSWithTheTestAuthority)
{
    ServedFolder folder;
    loopback::Server server;
    loopback::Options options = Serving(folder);
    QY_START_SERVER_OR_SKIP(server, loopback::Kind::kFTPS, options);
    TrustedTestCA ca(server);
    const Download d = Fetch(WithLogin(server, options, "/My Folder/a b.fcs"));
    EXPECT_EQ(d.code, 0);
    EXPECT_EQ(d.bytes, "FCS3.1 in a folder\n");
}

// ---- uploads ------------------------------------------------------------------------------

namespace netstreamtest {

struct UploadServer {
    loopback::Kind kind;
    const char* name;
};
const UploadServer kUploadServers[] = {
    {loopback::Kind::kFTP, "FTP"},
    {loopback::Kind::kFTPS, "FTPS"},
    {loopback::Kind::kSFTP, "SFTP"},
};

// The server's address of a file in the served folder ("~" on SFTP: the
// login's home is the folder).
std::string UploadURL(const loopback::Server& server, loopback::Kind kind, const std::string& path)
{
    return server.base() + (kind == loopback::Kind::kSFTP ? "/~" : "") + path;
}

NetRequest UploadRequest(const loopback::Server& server, loopback::Kind kind, const loopback::Options& options,
                         const std::string& path)
{
    NetRequest request;
    request.url = UploadURL(server, kind, path);
    request.user = options.user;
    request.password = options.password;
    request.allowClearFTP = kind == loopback::Kind::kFTP;
    return request;
}

}  // namespace netstreamtest

TEST(NetStreamsUploadTest, ArrivesWholeUnderItsNameOverAnOldCopy)
{
    for (const UploadServer& u : kUploadServers) {
        SCOPED_TRACE(u.name);
        ServedFolder folder;
        WriteFile(folder.root() / "My Folder" / "ws.qn", "the old workspace");
        loopback::Options options = Serving(folder, true);
        loopback::Server server;
        QY_START_SERVER_OR_SKIP(server, u.kind, options);
        TrustedTestCA ca(server);
        ScopedConfigHome config("qy-net-known");
        HostKeyAnswers answers(true);
        const std::string data = Generated(300001);
        EXPECT_EQ(Send(UploadRequest(server, u.kind, options, "/My Folder/ws.qn"), data).code, 0);
        EXPECT_TRUE(ReadFile(folder.root() / "My Folder" / "ws.qn") == data);
        EXPECT_EQ(Send(UploadRequest(server, u.kind, options, "/new.qn"), "").code, 0);
        EXPECT_EQ(ReadFile(folder.root() / "new.qn"), "");
        // No temporary left beside it.
        EXPECT_EQ(folder.NamesIn("My Folder"), (std::vector<std::string>{"a b.fcs", "ws.qn"}));
    }
}

TEST(NetStreamsUploadTest, CutOrRefusedUploadLeavesTheOldCopy)
{
    for (const UploadServer& u : kUploadServers) {
        SCOPED_TRACE(u.name);
        enum Mode { kDropped, kRefused, kShort };
        for (Mode mode : {kDropped, kRefused, kShort}) {
            SCOPED_TRACE(mode == kDropped ? "connection dropped" : mode == kRefused ? "rename refused" : "short");
            const bool refuseRename = mode == kRefused;
            ServedFolder folder;
            WriteFile(folder.root() / "ws.qn", "the old workspace");
            loopback::Options options = Serving(folder, true);
            options.refuseRename = refuseRename;
            options.dropUploadAfter = mode == kDropped ? 100000 : -1;
            loopback::Server server;
            QY_START_SERVER_OR_SKIP(server, u.kind, options);
            TrustedTestCA ca(server);
            ScopedConfigHome config("qy-net-known");
            HostKeyAnswers answers(true);
            const std::string data = Generated(400000);
            // Short: the writer stops before the size it announced.
            const Upload result =
                Send(UploadRequest(server, u.kind, options, "/ws.qn"), data, mode == kShort ? 500000 : -1);
            EXPECT_NE(result.code, 0);
            EXPECT_NE(result.code, kNetCancelled);
            EXPECT_EQ(ReadFile(folder.root() / "ws.qn"), "the old workspace");
            if (refuseRename) {
                EXPECT_EQ(result.code, u.kind == loopback::Kind::kSFTP ? kNetCurlBase + 21 : 550);
                ASSERT_FALSE(result.kept.empty());
                const std::string kept = ReadFile(folder.root() / result.kept);
                EXPECT_TRUE(kept == data) << kept.size() << " bytes kept of " << data.size();
            } else {
                EXPECT_EQ(result.kept, "");
            }
        }
    }
}

// ---- SFTP host keys --------------------------------------------------------------------

TEST(NetStreamsSFTPTest, UnknownHostKeyIsAskedKeptAndAChangedOneRefused)
{
    ServedFolder folder;
    loopback::Options options = Serving(folder, true);
    loopback::Server server;
    QY_START_SERVER_OR_SKIP(server, loopback::Kind::kSFTP, options);
    ScopedConfigHome config("qy-net-known");
    const fs::path known = fs::path(config.Root()) / "Qyntel" / "known_hosts";
    const NetRequest request = UploadRequest(server, loopback::Kind::kSFTP, options, "/ws.qn");
    const std::string asked = "127.0.0.1:" + std::to_string(server.port()) + " " + server.hostKeyFingerprint();
    {
        HostKeyAnswers no(false);
        EXPECT_EQ(Send(request, "first").code, kNetLoginCancelled);
        EXPECT_EQ(no.asked, std::vector<std::string>{asked});
        EXPECT_FALSE(fs::exists(folder.root() / "ws.qn"));
    }
    {
        HostKeyAnswers yes(true);
        EXPECT_EQ(Send(request, "second").code, 0);
        EXPECT_EQ(yes.asked, std::vector<std::string>{asked});
        EXPECT_EQ(ReadFile(folder.root() / "ws.qn"), "second");
    }
    struct stat st {};
    ASSERT_EQ(::stat(known.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    {
        // Known now: nothing asked.
        HostKeyAnswers none(false);
        EXPECT_EQ(Send(request, "third").code, 0);
        EXPECT_TRUE(none.asked.empty());
    }
    // Another server on a port whose kept key is the first server's: its
    // own key is a changed one, refused without a question.
    loopback::Server other;
    QY_START_SERVER_OR_SKIP(other, loopback::Kind::kSFTP, options);
    const std::string firstLine = ReadFile(known);
    const std::string samePortPrefix = "[127.0.0.1]:" + std::to_string(server.port()) + " ";
    ASSERT_EQ(firstLine.rfind(samePortPrefix, 0), 0u) << firstLine;
    WriteFile(known, firstLine + "[127.0.0.1]:" + std::to_string(other.port()) + " " +
                         firstLine.substr(samePortPrefix.size()));
    HostKeyAnswers none(true);
    EXPECT_EQ(Send(UploadRequest(other, loopback::Kind::kSFTP, options, "/ws.qn"), "fourth").code,
              kNetCurlBase + 60);
    EXPECT_TRUE(none.asked.empty());
    EXPECT_EQ(ReadFile(folder.root() / "ws.qn"), "third");
}

TEST(NetStreamsSFTPTest, RefusedLoginIs530)
{
    ServedFolder folder;
    loopback::Options options = Serving(folder, true);
    loopback::Server server;
    QY_START_SERVER_OR_SKIP(server, loopback::Kind::kSFTP, options);
    ScopedConfigHome config("qy-net-known");
    HostKeyAnswers yes(true);
    NetRequest request = UploadRequest(server, loopback::Kind::kSFTP, options, "/ws.qn");
    request.password = "wrong";
    EXPECT_EQ(Send(request, "data").code, kNetLoginRefused);
    EXPECT_FALSE(fs::exists(folder.root() / "ws.qn"));
}
