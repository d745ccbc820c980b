// Downloads of the transfer object over HTTP, HTTPS, FTP and FTPS from the
// loopback servers: result codes, limits, time-out, cancel, the question
// before a login goes in clear, and downloads into a new file.
#include "Tests/Source/FTP/URLTransferTestSupport.h"

#include <sys/stat.h>

#include <chrono>

namespace {

constexpr long kGeneratedSize = 300000;

TEST_F(URLTransferTest, HTTPDownloadsGiveTheBodyOrTheirCodeAndShowFailures)
{
    loopback::Server http;
    QY_START_SERVER_OR_SKIP(http, loopback::Kind::kHTTP, options);
    const std::string base = http.base();
    struct Case {
        std::string url;
        long limit;
        long code;
        std::string body;    // expected on success
        std::string notice;  // "" none
    } cases[] = {
        {base + "/generated/" + std::to_string(kGeneratedSize), -1, 0, URLTestGenerated(kGeneratedSize), ""},
        {base + "/generated/" + std::to_string(kGeneratedSize), 4096, 0, URLTestGenerated(4096), ""},
        {base + "/status/404", -1, 404, "", "Network access error #404"},
        {base + "/status/503", -1, 503, "", "Network access error #503"},
        // Redirects go to http and https only.
        {base + "/redirect/http/generated/10", -1, 0, URLTestGenerated(10), ""},
        {base + "/redirect/file/etc/hostname", -1, 1, "", "Network access error #1"},
        {"gopher://127.0.0.1:" + std::to_string(http.port()) + "/x", -1, 1, "", "Network access error #1"},
        // Nobody listens on port 1.
        {"http://127.0.0.1:1/x", -1, kNetCurlBase + 7, "", "Network access error #1007"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url + " limit " + std::to_string(c.limit));
        TheNotificationDouble().notices.clear();
        SString url = URLTestText(c.url);
        SString out("left over");
        EXPECT_EQ(urls->TransferDirectly(url, out, 0, c.limit), c.code);
        if (c.code == 0) {
            EXPECT_TRUE(Str(out) == c.body) << out.Length();
        }
        EXPECT_EQ(Notices(), c.notice.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.notice});
    }
    EXPECT_EQ(URLTestLogCount(http, "GET /redirect/file"), 1u);
}

TEST_F(URLTransferTest, ALoginAskedForOverPlainHTTPIsNeitherAskedNorSent)
{
    loopback::Server http;
    QY_START_SERVER_OR_SKIP(http, loopback::Kind::kHTTP, options);
    // No dialog is prepared: asking would throw. Even the URL's own login stays home.
    for (const std::string& url : {http.base() + "/status/401",
                                   "http://scientist:pa55-w0rd@127.0.0.1:" + std::to_string(http.port()) +
                                       "/status/401"}) {
        SCOPED_TRACE(url);
        TheNotificationDouble().notices.clear();
        SString u = URLTestText(url);
        SString out;
        EXPECT_EQ(urls->TransferDirectly(u, out, 0, -1), 401);
        ASSERT_EQ(Notices().size(), 1u);
        EXPECT_NE(Notices()[0].find("only sent over an encrypted (https) connection"), std::string::npos);
    }
    for (const std::string& line : http.log()) EXPECT_EQ(line.find("user="), std::string::npos) << line;
}

TEST_F(URLTransferTest, HTTPSLoginIsAskedOnceThenLaterDownloadsGoStraightToTheAuthenticatedGet)
{
    URLTestWriteFile(options.root / "data.fcs", "FCS3.0 private bytes");
    loopback::Server https;
    QY_START_SERVER_OR_SKIP(https, loopback::Kind::kHTTPS, options);
    NetSetTestCAFile(https.caFile().string());
    std::string host;
    StDialogHandler::PrepareAnswer(URLTestLoginAnswer("scientist", "pa55-w0rd", false, &host));
    SString url = URLTestText(https.base() + "/private/data.fcs");
    SString out;
    ASSERT_EQ(urls->TransferDirectly(url, out, 0, -1), 0);
    EXPECT_EQ(Str(out), "FCS3.0 private bytes");
    EXPECT_EQ(host, "127.0.0.1");
    // Plain GET refused, then the authenticated one.
    EXPECT_EQ(URLTestLogCount(https, "GET /private/data.fcs"), 2u);
    EXPECT_EQ(URLTestLogCount(https, "GET /private/data.fcs", "user=scientist"), 1u);

    // The login of the run serves again, without the plain GET first.
    ASSERT_EQ(urls->TransferDirectly(url, out, 0, 6), 0);
    EXPECT_EQ(Str(out), "FCS3.0");
    EXPECT_EQ(URLTestLogCount(https, "GET /private/data.fcs"), 3u);
    EXPECT_EQ(URLTestLogCount(https, "GET /private/data.fcs", "user=scientist"), 2u);
    EXPECT_TRUE(store.added.empty());

    // A refused login gives the status; the dialog cancelled gives 3.
    FURLProcessing fresh;
    SString wrong = URLTestText("https://scientist:nope@127.0.0.1:" + std::to_string(https.port()) + "/private/data.fcs");
    EXPECT_EQ(fresh.TransferDirectly(wrong, out, 0, -1), 401);
    StDialogHandler::PrepareAnswer(URLTestLoginAnswer("", ""));
    EXPECT_EQ(fresh.TransferDirectly(url, out, 0, -1), kNetLoginCancelled);
}

// 0 unless the reply carries an HTTP error status, which is the result;
// transfer failures give their own codes.
TEST_F(URLTransferTest, TheUsageRequestGivesZeroUnlessTheReplyIsAnHTTPError)
{
    loopback::Server https;
    QY_START_SERVER_OR_SKIP(https, loopback::Kind::kHTTPS, options);
    NetSetTestCAFile(https.caFile().string());
    loopback::Server http;
    QY_START_SERVER_OR_SKIP(http, loopback::Kind::kHTTP, options);
    struct Case {
        std::string url;
        std::string password;
        long timeout;
        long code;
    } cases[] = {
        {https.base() + "/status/401", "pa55-w0rd", 8, 0},
        {https.base() + "/status/401", "wrong", 8, 401},
        {https.base() + "/status/404", "pa55-w0rd", 8, 404},
        {https.base() + "/status/500", "pa55-w0rd", 8, 500},
        {https.base() + "/status/599", "pa55-w0rd", 8, 599},
        {https.base() + "/status/200", "pa55-w0rd", 8, 0},
        {https.base() + "/status/302", "pa55-w0rd", 8, 0},
        {https.base() + "/status/399", "pa55-w0rd", 8, 0},
        {https.base() + "/redirect/https/status/401", "wrong", 8, 0},   // not followed
        {https.base() + "/stall", "pa55-w0rd", 1, kNetTimedOut},
        {http.base() + "/status/401", "pa55-w0rd", 8, kNetBadRequest},       // never in clear
        {"https://127.0.0.1:1/x", "pa55-w0rd", 8, kNetCurlBase + 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url + " " + c.password);
        SString user("scientist");
        SString password = URLTestText(c.password);
        SString url = URLTestText(c.url);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(FURLProcessing::AuthenticateURLGet(user, password, url, c.timeout), c.code);
        if (c.code == kNetTimedOut) {
            EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));  // whole seconds exceeded
        }
    }
    EXPECT_TRUE(http.log().empty());
}

TEST_F(URLTransferTest, APlainGetStopsAtItsTimeOutOrTheCancel)
{
    loopback::Server http;
    QY_START_SERVER_OR_SKIP(http, loopback::Kind::kHTTP, options);
    SString stall = URLTestText(http.base() + "/stall");
    SString out;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(urls->URLToString(stall, out, 1, -1, true), kNetTimedOut);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::seconds(2));
    EXPECT_LT(took, std::chrono::seconds(5));

    // The progress window's Stop on the second tick.
    TheProgressDouble().stopAnswers.Push(false, true);
    SString slow = URLTestText(http.base() + "/slow");
    EXPECT_EQ(urls->URLToString(slow, out, 10, -1, true), kNetCancelled);
    // Without cancelling allowed the ticks ask nothing.
    TheProgressDouble().stopAnswers.Push(true);
    TheProgressDouble().stopAnswers.AllowUnused();
    SString five = URLTestText(http.base() + "/slow/5");
    EXPECT_EQ(urls->URLToString(five, out, 10, -1, false), 0);
    EXPECT_EQ(out.Length(), 5);
}

TEST_F(URLTransferTest, FTPDownloadsReuseOneLoginAndKeepToTheirLimit)
{
    loopback::Server ftps;
    QY_START_SERVER_OR_SKIP(ftps, loopback::Kind::kFTPS, options);
    NetSetTestCAFile(ftps.caFile().string());
    const std::string base = "FtP://scientist:pa55-w0rd@127.0.0.1:" + std::to_string(ftps.port());
    // Whole files one after the other over one login.
    for (long limit : {-1L, -1L, 4096L, 100L}) {
        SCOPED_TRACE(limit);
        SString url = URLTestText(base + "/generated/" + std::to_string(kGeneratedSize));
        SString out;
        ASSERT_EQ(urls->TransferDirectly(url, out, kGeneratedSize, limit), 0);
        EXPECT_TRUE(Str(out) == URLTestGenerated(limit > 0 ? limit : kGeneratedSize)) << out.Length();
        if (limit < 0) {
            EXPECT_EQ(URLTestLogCount(ftps, "LOGIN "), 1u);
        }
    }

    // The login remembered for the run serves a URL without one.
    SString bare = URLTestText(ftps.base() + "/generated/10");
    SString out;
    EXPECT_EQ(urls->GetFileByFTP(bare, out, 0, -1), 0);
    EXPECT_EQ(out.Length(), 10);

    // A refused login: 530 and its own notice.
    FURLProcessing fresh;
    SString wrong = URLTestText("ftp://scientist:nope@127.0.0.1:" + std::to_string(ftps.port()) + "/generated/10");
    TheNotificationDouble().notices.clear();
    EXPECT_EQ(fresh.TransferDirectly(wrong, out, 0, -1), kNetLoginRefused);
    EXPECT_EQ(Notices(), std::vector<std::string>{"The server did not accept the username / password combination."});

    // A stalled or long FTP transfer has no time-out; the cancel ends it.
    TheProgressDouble().stopAnswers.Push(true);
    SString big = URLTestText(ftps.base() + "/generated/50000000");
    EXPECT_EQ(urls->GetFileByFTP(big, out, 0, -1), kNetCancelled);
}

TEST_F(URLTransferTest, AnFTPServerWithoutTLSGetsTheLoginInClearOnlyWhenThePersonAgrees)
{
    loopback::Server ftp;
    QY_START_SERVER_OR_SKIP(ftp, loopback::Kind::kFTP, options);
    SString url = URLTestText("ftp://scientist:pa55-w0rd@127.0.0.1:" + std::to_string(ftp.port()) + "/generated/20");
    SString out;
    NotificationDouble& dialogs = TheNotificationDouble();

    // No: 3, nothing sent; not asked again in this run.
    dialogs.confirmAnswers.Push(UInt32{kDialogCancelMessage});
    EXPECT_EQ(urls->GetFileByFTP(url, out, 0, -1), kNetLoginCancelled);
    EXPECT_EQ(urls->GetFileByFTP(url, out, 0, -1), kNetLoginCancelled);
    ASSERT_EQ(dialogs.confirmations.size(), 1u);
    EXPECT_EQ(dialogs.confirmations[0].message,
              "The server 127.0.0.1 does not offer an encrypted connection. Send the user name and password in clear "
              "text?");
    EXPECT_EQ(URLTestLogCount(ftp, "LOGIN "), 0u);

    // Yes: the transfer goes on, and later ones do not ask.
    FURLProcessing other;
    dialogs.confirmAnswers.Push(UInt32{kDialogConfirmMessage});
    ASSERT_EQ(other.GetFileByFTP(url, out, 0, -1), 0);
    EXPECT_TRUE(Str(out) == URLTestGenerated(20));
    ASSERT_EQ(other.GetFileByFTP(url, out, 0, -1), 0);
    EXPECT_EQ(dialogs.confirmations.size(), 2u);
}

TEST_F(URLTransferTest, ADownloadIntoAFileIsMadeAnewOwnerOnlyAndLeftNowhereOnFailure)
{
    loopback::Server http;
    QY_START_SERVER_OR_SKIP(http, loopback::Kind::kHTTP, options);
    const std::filesystem::path target = dir / "cache1";
    FSSpec spec{};
    FSPathMakeFSSpec(target.string(), &spec);

    SString good = URLTestText(http.base() + "/generated/" + std::to_string(kGeneratedSize));
    ASSERT_EQ(urls->TransferRemoteFileDirectly(good, spec, kGeneratedSize, -1), 0);
    EXPECT_TRUE(URLTestFileBytes(target) == URLTestGenerated(kGeneratedSize));
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_FALSE(urls->GetShowProgress());   // given back

    // An existing file is never written over.
    URLTestWriteFile(target, "mine");
    EXPECT_NE(urls->TransferRemoteFileDirectly(good, spec, 0, -1), 0);
    EXPECT_EQ(URLTestFileBytes(target), "mine");
    std::filesystem::remove(target);

    // Failures leave no file, also one cancelled half-way.
    for (const std::string path : {"/status/404", "/redirect/file/etc/hostname", "/slow"}) {
        SCOPED_TRACE(path);
        if (path == "/slow") {
            TheProgressDouble().onTick = [&] {
                if (std::filesystem::exists(target) && std::filesystem::file_size(target) > 0)
                    TheProgressDouble().stopAnswers.Push(true);
            };
        }
        SString bad = URLTestText(http.base() + path);
        EXPECT_EQ(urls->TransferRemoteFileDirectly(bad, spec, 0, -1), path == "/status/404" ? 404 : path == "/slow" ? kNetCancelled : 1);
        EXPECT_FALSE(std::filesystem::exists(target));
    }
}

}  // namespace
