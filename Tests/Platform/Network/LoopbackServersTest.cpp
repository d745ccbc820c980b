// The loopback servers answer as the network tests expect: checked with
// libcurl directly, so a fault here is the servers' and not the code's
// under test.
#include "Tests/Support/LoopbackServers.h"

#include <gtest/gtest.h>

#include <curl/curl.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct LoopbackFetch {
    CURLcode code = CURLE_OK;
    long status = 0;
    std::string body;
};

size_t LoopbackAppend(char* inData, size_t inSize, size_t inCount, void* inBody)
{
    static_cast<std::string*>(inBody)->append(inData, inSize * inCount);
    return inSize * inCount;
}

size_t LoopbackReadUpload(char* outData, size_t inSize, size_t inCount, void* inSource)
{
    auto* source = static_cast<std::pair<const std::string*, size_t>*>(inSource);
    const size_t n = std::min(inSize * inCount, source->first->size() - source->second);
    std::copy_n(source->first->data() + source->second, n, outData);
    source->second += n;
    return n;
}

// One transfer with its own handle; inSetUp adds what the case needs.
template <class F>
LoopbackFetch LoopbackTransfer(const std::string& inURL, const loopback::Server& inServer, F&& inSetUp)
{
    LoopbackFetch result;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, inURL.c_str());
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, LoopbackAppend);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result.body);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
    if (!inServer.caFile().empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, inServer.caFile().c_str());
    inSetUp(curl);
    result.code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
    curl_easy_cleanup(curl);
    return result;
}

LoopbackFetch LoopbackGet(const std::string& inURL, const loopback::Server& inServer)
{
    return LoopbackTransfer(inURL, inServer, [](CURL*) {});
}

void LoopbackLogin(CURL* curl, const loopback::Options& inOptions)
{
    curl_easy_setopt(curl, CURLOPT_USERNAME, inOptions.user.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, inOptions.password.c_str());
}

// Uploads inData with the login of inOptions; inSetUp adds what the case needs.
template <class F>
LoopbackFetch LoopbackUpload(const std::string& inURL, const loopback::Server& inServer,
                             const loopback::Options& inOptions, const std::string& inData, F&& inSetUp)
{
    std::pair<const std::string*, size_t> source{&inData, 0};
    return LoopbackTransfer(inURL, inServer, [&](CURL* c) {
        LoopbackLogin(c, inOptions);
        curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(c, CURLOPT_READFUNCTION, LoopbackReadUpload);
        curl_easy_setopt(c, CURLOPT_READDATA, &source);
        inSetUp(c);
    });
}

class LoopbackServersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mRoot = fs::temp_directory_path() / ("qy-loopback-test-" + std::to_string(::getpid()));
        fs::remove_all(mRoot);
        fs::create_directories(mRoot / "My Folder");
        WriteRootFile("a.txt", "hello, loopback\n");
        WriteRootFile("My Folder/old.bin", "the old copy");
        mOptions.root = mRoot;
    }
    void TearDown() override { fs::remove_all(mRoot); }

    void WriteRootFile(const std::string& inName, const std::string& inText)
    {
        std::ofstream(mRoot / inName, std::ios::binary) << inText;
    }
    std::string ReadRootFile(const std::string& inName)
    {
        std::ifstream in(mRoot / inName, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static long CountOf(const std::vector<std::string>& inLines, const std::string& inLine)
    {
        return std::count(inLines.begin(), inLines.end(), inLine);
    }

    fs::path mRoot;
    loopback::Options mOptions;
};

TEST_F(LoopbackServersTest, HTTPAnswersFilesRangesStatusesAndGeneratedBodies)
{
    loopback::Server server;
    QY_START_SERVER_OR_SKIP(server, loopback::Kind::kHTTP, mOptions);
    const std::string base = server.base();

    LoopbackFetch whole = LoopbackGet(base + "/a.txt", server);
    EXPECT_EQ(whole.code, CURLE_OK);
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.body, "hello, loopback\n");
    EXPECT_EQ(LoopbackGet(base + "/My%20Folder/old.bin", server).body, "the old copy");

    LoopbackFetch part = LoopbackTransfer(base + "/a.txt", server,
                                          [](CURL* c) { curl_easy_setopt(c, CURLOPT_RANGE, "7-14"); });
    EXPECT_EQ(part.status, 206);
    EXPECT_EQ(part.body, "loopback");

    LoopbackFetch generated = LoopbackTransfer(base + "/generated/100000", server,
                                               [](CURL* c) { curl_easy_setopt(c, CURLOPT_RANGE, "99990-"); });
    ASSERT_EQ(generated.body.size(), 10u);
    for (size_t i = 0; i < generated.body.size(); ++i)
        EXPECT_EQ(static_cast<unsigned char>(generated.body[i]), loopback::GeneratedByte(99990 + i));

    struct StatusCase {
        const char* path;
        long status;
    } cases[] = {{"/status/404", 404}, {"/nothing-here", 404}, {"/status/503", 503}, {"/status/401", 401},
                 {"/private/a.txt", 401}, {"/redirect/file/etc/hostname", 302}, {"/../../etc/hostname", 404}};
    for (const StatusCase& c : cases) {
        LoopbackFetch fetched = LoopbackTransfer(base + c.path, server, [](CURL* h) {
            curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
        });
        EXPECT_EQ(fetched.status, c.status) << c.path;
    }

    LoopbackFetch login = LoopbackTransfer(base + "/private/a.txt", server, [this](CURL* c) {
        LoopbackLogin(c, mOptions);
    });
    EXPECT_EQ(login.status, 200);
    EXPECT_EQ(login.body, "hello, loopback\n");
    const auto log = server.log();
    EXPECT_EQ(CountOf(log, "GET /private/a.txt user=scientist"), 1);
    EXPECT_EQ(CountOf(log, "GET /a.txt range=7-14"), 1);
}

TEST_F(LoopbackServersTest, HTTPStallsAndRedirectsWithoutEndingTheServer)
{
    loopback::Server server;
    QY_START_SERVER_OR_SKIP(server, loopback::Kind::kHTTP, mOptions);
    LoopbackFetch stalled = LoopbackTransfer(server.base() + "/stall", server, [](CURL* c) {
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 1L);
    });
    EXPECT_EQ(stalled.code, CURLE_OPERATION_TIMEDOUT);

    LoopbackFetch followed = LoopbackTransfer(server.base() + "/redirect/count/3", server, [](CURL* c) {
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    });
    EXPECT_EQ(followed.status, 200);
    EXPECT_EQ(followed.body, "arrived\n");
}

TEST_F(LoopbackServersTest, FTPLogsLoginsAndKeepsItsRootReadOnly)
{
    loopback::Server server;
    QY_START_SERVER_OR_SKIP(server, loopback::Kind::kFTP, mOptions);
    LoopbackFetch fetched = LoopbackTransfer(server.base() + "/My%20Folder/old.bin", server, [this](CURL* c) {
        LoopbackLogin(c, mOptions);
    });
    EXPECT_EQ(fetched.code, CURLE_OK);
    EXPECT_EQ(fetched.body, "the old copy");

    LoopbackFetch generated = LoopbackTransfer(server.base() + "/generated/300", server, [this](CURL* c) {
        LoopbackLogin(c, mOptions);
    });
    ASSERT_EQ(generated.body.size(), 300u);
    EXPECT_EQ(static_cast<unsigned char>(generated.body[299]), loopback::GeneratedByte(299));

    LoopbackFetch upload = LoopbackUpload(server.base() + "/a.txt", server, mOptions, "new", [](CURL*) {});
    EXPECT_NE(upload.code, CURLE_OK);
    EXPECT_EQ(ReadRootFile("a.txt"), "hello, loopback\n");

    loopback::Options wrong = mOptions;
    wrong.password = "wrong";
    LoopbackFetch refused = LoopbackTransfer(server.base() + "/a.txt", server, [&](CURL* c) {
        LoopbackLogin(c, wrong);
    });
    EXPECT_EQ(refused.code, CURLE_LOGIN_DENIED);
    EXPECT_EQ(refused.status, 530);

    const auto log = server.log();
    EXPECT_EQ(CountOf(log, "LOGIN scientist"), 3);
    EXPECT_EQ(CountOf(log, "LOGIN-REFUSED scientist"), 1);
    for (const std::string& line : log) EXPECT_EQ(line.find(mOptions.password), std::string::npos) << line;
}

TEST_F(LoopbackServersTest, FTPDropsCutUploadsAndRefusesRenamesWhenAsked)
{
    mOptions.writable = true;
    mOptions.dropUploadAfter = 1000;
    loopback::Server server;
    QY_START_SERVER_OR_SKIP(server, loopback::Kind::kFTP, mOptions);

    LoopbackFetch cut = LoopbackUpload(server.base() + "/My%20Folder/new.tmp", server, mOptions,
                                       std::string(200000, 'x'), [](CURL*) {});
    EXPECT_NE(cut.code, CURLE_OK);
    EXPECT_EQ(ReadRootFile("My Folder/new.tmp"), std::string(1000, 'x'));
    EXPECT_EQ(CountOf(server.log(), "DROPPED /My Folder/new.tmp"), 1);

    mOptions.dropUploadAfter = -1;
    mOptions.refuseRename = true;
    ASSERT_TRUE(server.Start(loopback::Kind::kFTP, mOptions)) << server.why();
    curl_slist* commands = curl_slist_append(curl_slist_append(nullptr, "RNFR new.tmp"), "RNTO old.bin");
    LoopbackFetch renamed = LoopbackTransfer(server.base() + "/My%20Folder/", server, [&](CURL* c) {
        LoopbackLogin(c, mOptions);
        curl_easy_setopt(c, CURLOPT_POSTQUOTE, commands);
        curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    });
    curl_slist_free_all(commands);
    EXPECT_EQ(renamed.code, CURLE_QUOTE_ERROR);
    EXPECT_EQ(ReadRootFile("My Folder/old.bin"), "the old copy");
}

}  // namespace

namespace {

TEST_F(LoopbackServersTest, HTTPSIsTrustedOnlyThroughItsOwnCA)
{
    loopback::Server server;
    QY_START_SERVER_OR_SKIP(server, loopback::Kind::kHTTPS, mOptions);
    ASSERT_TRUE(fs::exists(server.caFile()));
    EXPECT_EQ(server.base().rfind("https://127.0.0.1:", 0), 0u);
    LoopbackFetch trusted = LoopbackGet(server.base() + "/a.txt", server);
    EXPECT_EQ(trusted.code, CURLE_OK);
    EXPECT_EQ(trusted.body, "hello, loopback\n");

    LoopbackFetch untrusted = LoopbackTransfer(server.base() + "/a.txt", server, [](CURL* c) {
        curl_easy_setopt(c, CURLOPT_CAINFO, nullptr);  // the system's CAs only
    });
    EXPECT_EQ(untrusted.code, CURLE_PEER_FAILED_VERIFICATION);
}

TEST_F(LoopbackServersTest, FTPSRequiresTLSAndListsOverIt)
{
    loopback::Server server;
    QY_START_SERVER_OR_SKIP(server, loopback::Kind::kFTPS, mOptions);
    auto overTLS = [this](CURL* c) {
        LoopbackLogin(c, mOptions);
        curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    };
    // A listing is the transfer whose TLS handshake the server used to drop.
    LoopbackFetch listing = LoopbackTransfer(server.base() + "/My%20Folder/", server, overTLS);
    EXPECT_EQ(listing.code, CURLE_OK);
    EXPECT_NE(listing.body.find("old.bin"), std::string::npos);
    EXPECT_EQ(LoopbackTransfer(server.base() + "/a.txt", server, overTLS).body, "hello, loopback\n");

    LoopbackFetch inClear = LoopbackTransfer(server.base() + "/a.txt", server, [this](CURL* c) {
        LoopbackLogin(c, mOptions);
    });
    EXPECT_NE(inClear.code, CURLE_OK);
    EXPECT_EQ(CountOf(server.log(), "LOGIN scientist"), 2);

    loopback::Server plain;
    QY_START_SERVER_OR_SKIP(plain, loopback::Kind::kFTP, mOptions);
    EXPECT_EQ(LoopbackTransfer(plain.base() + "/a.txt", plain, overTLS).code, CURLE_USE_SSL_FAILED);
    EXPECT_EQ(CountOf(plain.log(), "LOGIN scientist"), 0);
}

class LoopbackSFTPTest : public LoopbackServersTest {
protected:
    // Transfers with the server's key as the only known host.
    LoopbackFetch SFTPTransfer(const loopback::Server& inServer, const std::string& inPath,
                               const std::vector<std::string>& inPostQuote = {}, const std::string* inUpload = nullptr)
    {
        const fs::path knownHosts = mRoot.parent_path() / ("qy-loopback-known-" + std::to_string(::getpid()));
        std::ofstream(knownHosts) << inServer.hostKeyLine() << "\n";
        curl_slist* quote = nullptr;
        for (const std::string& q : inPostQuote) quote = curl_slist_append(quote, q.c_str());
        auto setUp = [&](CURL* c) {
            LoopbackLogin(c, mOptions);
            curl_easy_setopt(c, CURLOPT_SSH_KNOWNHOSTS, knownHosts.c_str());
            if (quote != nullptr) curl_easy_setopt(c, CURLOPT_POSTQUOTE, quote);
        };
        const std::string url = inServer.base() + inPath;
        LoopbackFetch result = inUpload != nullptr ? LoopbackUpload(url, inServer, mOptions, *inUpload, setUp)
                                                   : LoopbackTransfer(url, inServer, setUp);
        curl_slist_free_all(quote);
        fs::remove(knownHosts);
        return result;
    }
};

TEST_F(LoopbackSFTPTest, ServesTheHomeFolderAndShowsItsKey)
{
    loopback::Server server;
    QY_START_SERVER_OR_SKIP(server, loopback::Kind::kSFTP, mOptions);
    EXPECT_EQ(server.hostKeyFingerprint().rfind("SHA256:", 0), 0u);
    EXPECT_EQ(server.hostKeyFingerprint().size(), 7u + 43u);  // 32 bytes in base64, no padding
    EXPECT_EQ(server.hostKeyLine().rfind("[127.0.0.1]:" + std::to_string(server.port()) + " ecdsa-sha2-nistp256 ", 0),
              0u);
    EXPECT_EQ(SFTPTransfer(server, "/~/My%20Folder/old.bin").body, "the old copy");

    const std::string key = server.hostKeyFingerprint().substr(7) + "=";
    LoopbackFetch pinned = LoopbackTransfer(server.base() + "/~/a.txt", server, [&](CURL* c) {
        LoopbackLogin(c, mOptions);
        curl_easy_setopt(c, CURLOPT_SSH_HOST_PUBLIC_KEY_SHA256, key.c_str());
    });
    EXPECT_EQ(pinned.code, CURLE_OK);
    EXPECT_EQ(pinned.body, "hello, loopback\n");

    const std::string data = "new";
    EXPECT_NE(SFTPTransfer(server, "/~/a.txt", {}, &data).code, CURLE_OK);  // read-only
    EXPECT_EQ(ReadRootFile("a.txt"), "hello, loopback\n");
    EXPECT_EQ(CountOf(server.log(), "LOGIN scientist"), 3);
}

TEST_F(LoopbackSFTPTest, RenamesAsOpenSSHDoesAndDropsCutUploads)
{
    mOptions.writable = true;
    loopback::Server server;
    QY_START_SERVER_OR_SKIP(server, loopback::Kind::kSFTP, mOptions);
    const std::string data = "the new copy";
    // A plain rename never replaces a file; removing the target first does.
    EXPECT_EQ(SFTPTransfer(server, "/~/My%20Folder/new.tmp", {"rename \"/My Folder/new.tmp\" \"/My Folder/old.bin\""},
                           &data)
                  .code,
              CURLE_QUOTE_ERROR);
    EXPECT_EQ(ReadRootFile("My Folder/old.bin"), "the old copy");
    EXPECT_EQ(SFTPTransfer(server, "/~/My%20Folder/new.tmp",
                           {"rm \"/My Folder/old.bin\"", "rename \"/My Folder/new.tmp\" \"/My Folder/old.bin\""}, &data)
                  .code,
              CURLE_OK);
    EXPECT_EQ(ReadRootFile("My Folder/old.bin"), "the new copy");

    mOptions.refuseRename = true;
    mOptions.dropUploadAfter = 5000;
    ASSERT_TRUE(server.Start(loopback::Kind::kSFTP, mOptions)) << server.why();
    const std::string big(300000, 'y');
    EXPECT_NE(SFTPTransfer(server, "/~/cut.tmp", {}, &big).code, CURLE_OK);
    EXPECT_EQ(ReadRootFile("cut.tmp"), std::string(5000, 'y'));
    EXPECT_EQ(CountOf(server.log(), "DROPPED /cut.tmp"), 1);
    EXPECT_EQ(SFTPTransfer(server, "/~/", {"rename /cut.tmp /kept.bin"}).code, CURLE_QUOTE_ERROR);
    EXPECT_TRUE(fs::exists(mRoot / "cut.tmp"));
}

}  // namespace
