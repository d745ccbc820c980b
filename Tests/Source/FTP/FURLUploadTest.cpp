// Uploads of the transfer object to the loopback FTPS server: the server's
// copy is replaced whole or not at all.
#include "Tests/Source/FTP/URLTransferTestSupport.h"

#include "Source/Data/FTP/FURLQuestions.h"

namespace {

constexpr const char* kUploadOldCopy = "the old workspace, kept whole";

class URLUploadTest : public URLTransferTest {
protected:
    // Starts the FTPS server over a writable root holding the old copy.
    bool StartServer()
    {
        options.writable = true;
        URLTestWriteFile(options.root / "run.qn", kUploadOldCopy);
        if (!server.Start(loopback::Kind::kFTPS, options)) return false;
        NetSetTestCAFile(server.caFile().string());
        return true;
    }
    std::string Target() const
    {
        return "ftp://scientist:pa55-w0rd@127.0.0.1:" + std::to_string(server.port()) + "/run.qn";
    }
    std::vector<std::string> RootNames() const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(options.root)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    loopback::Server server;
};

#define QY_START_UPLOAD_SERVER_OR_SKIP()                              \
    do {                                                             \
        if (!StartServer()) {                                        \
            if (loopback::MustRun()) FAIL() << server.why();         \
            GTEST_SKIP() << server.why();                            \
        }                                                            \
    } while (0)

TEST_F(URLUploadTest, AnUploadReplacesTheServersCopyWhole)
{
    QY_START_UPLOAD_SERVER_OR_SKIP();
    const std::string bytes = URLTestGenerated(250000);
    SString url = URLTestText(Target());
    EXPECT_EQ(urls->SendFileByFTP(url, bytes.data(), static_cast<int64_t>(bytes.size())), 0);
    EXPECT_TRUE(URLTestFileBytes(options.root / "run.qn") == bytes);
    EXPECT_EQ(RootNames(), std::vector<std::string>{"run.qn"});

    // A local file, through the upload that reports its failures.
    URLTestWriteFile(dir / "local.qn", "saved again");
    FSSpec spec{};
    FSPathMakeFSSpec((dir / "local.qn").string(), &spec);
    EXPECT_EQ(urls->UploadFile(spec, url), 0);
    EXPECT_EQ(URLTestFileBytes(options.root / "run.qn"), "saved again");
    EXPECT_TRUE(Notices().empty());
    EXPECT_FALSE(urls->GetShowProgress());
}

TEST_F(URLUploadTest, ACutUploadLeavesTheOldCopyAsItWas)
{
    options.dropUploadAfter = 30000;
    QY_START_UPLOAD_SERVER_OR_SKIP();
    URLTestWriteFile(dir / "local.qn", URLTestGenerated(200000));
    FSSpec spec{};
    FSPathMakeFSSpec((dir / "local.qn").string(), &spec);
    SString url = URLTestText(Target());
    const long code = urls->UploadFile(spec, url);
    EXPECT_NE(code, 0);
    EXPECT_EQ(URLTestFileBytes(options.root / "run.qn"), kUploadOldCopy);
    EXPECT_EQ(Notices(), std::vector<std::string>{"Network access error #" + std::to_string(code)});
}

TEST_F(URLUploadTest, ARefusedRenameKeepsTheUploadBesideTheOldCopyAndSaysSo)
{
    options.refuseRename = true;
    QY_START_UPLOAD_SERVER_OR_SKIP();
    const std::string bytes = "the new workspace";
    SString url = URLTestText(Target());
    EXPECT_NE(urls->SendFileByFTP(url, bytes.data(), static_cast<int64_t>(bytes.size())), 0);
    EXPECT_EQ(URLTestFileBytes(options.root / "run.qn"), kUploadOldCopy);
    const std::vector<std::string> names = RootNames();
    ASSERT_EQ(names.size(), 2u);
    const std::string kept = names[0] == "run.qn" ? names[1] : names[0];
    EXPECT_EQ(URLTestFileBytes(options.root / kept), bytes);
    ASSERT_EQ(Notices().size(), 1u);
    EXPECT_NE(Notices()[0].find("\"" + kept + "\""), std::string::npos) << Notices()[0];
}

TEST_F(URLTransferTest, AnSFTPUploadGoesToTheHomeFolderAfterTheHostKeyIsTrusted)
{
    options.writable = true;
    loopback::Server sftp;
    QY_START_SERVER_OR_SKIP(sftp, loopback::Kind::kSFTP, options);
    NetSetKnownHostsFile((dir / "known_hosts").string());
    InstallURLQuestions();
    prefs.Set(QY_UseSFTP)->QY_UseSFTP = true;
    const std::string bytes = URLTestGenerated(100000);
    URLTestWriteFile(dir / "local.qn", bytes);
    FSSpec spec{};
    FSPathMakeFSSpec((dir / "local.qn").string(), &spec);
    const std::string base = "sftp://127.0.0.1:" + std::to_string(sftp.port()) + "/~/";
    NotificationDouble& dialogs = TheNotificationDouble();

    // Refused key: nothing sent.
    SString first = URLTestText(base + "run.qn");
    dialogs.confirmAnswers.Push(UInt32{kDialogCancelMessage});
    StDialogHandler::PrepareAnswer(URLTestLoginAnswer("scientist", "pa55-w0rd"));
    EXPECT_NE(urls->UploadFile(spec, first), 0);
    EXPECT_FALSE(std::filesystem::exists(options.root / "run.qn"));

    // Trusted: the file arrives whole in the login's home folder, and the
    // next upload asks nothing more (key kept, login of the run).
    dialogs.confirmAnswers.Push(UInt32{kDialogConfirmMessage});
    StDialogHandler::PrepareAnswer(URLTestLoginAnswer("scientist", "pa55-w0rd"));
    ASSERT_EQ(urls->UploadFile(spec, first), 0);
    EXPECT_TRUE(URLTestFileBytes(options.root / "run.qn") == bytes);
    ASSERT_EQ(dialogs.confirmations.size(), 2u);
    EXPECT_NE(dialogs.confirmations[1].message.find(sftp.hostKeyFingerprint()), std::string::npos);
    SString second = URLTestText(base + "run2.qn");
    EXPECT_EQ(urls->UploadFile(spec, second), 0);
    EXPECT_TRUE(URLTestFileBytes(options.root / "run2.qn") == bytes);
    EXPECT_EQ(dialogs.confirmations.size(), 2u);
    NetQuestions::Install(nullptr);
    NetSetKnownHostsFile("");
}

}  // namespace
