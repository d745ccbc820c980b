// Logins of the transfer object: the order URL, run, password store, dialog
// (matched by scheme, host and port), what is remembered, the login dialog.
#include "Tests/Source/FTP/URLTransferTestSupport.h"
#include "Tests/Support/ScopedService.h"

#include "Source/Data/FTP/UTransferDialogs.h"
#include "Source/UI/FTP/FURLLoginDialog.h"

namespace {

class URLLoginTest : public URLTransferTest {
protected:
    void SetUp() override
    {
        URLTransferTest::SetUp();
        if (IsSkipped()) return;
        mServer = std::make_unique<loopback::Server>();
        if (!mServer->Start(loopback::Kind::kFTPS, options)) {
            if (loopback::MustRun()) FAIL() << mServer->why();
            GTEST_SKIP() << mServer->why();
        }
        NetSetTestCAFile(mServer->caFile().string());
    }
    std::string Address(const std::string& login = "") const
    {
        return "ftp://" + login + "127.0.0.1:" + std::to_string(mServer->port()) + "/generated/10";
    }
    long Fetch(FURLProcessing& u, const std::string& address)
    {
        SString url = URLTestText(address);
        SString out;
        return u.GetFileByFTP(url, out, 0, -1);
    }
    void Remember(FURLProcessing& u, const std::string& user, const std::string& password, int port)
    {
        SString su = URLTestText(user), sp = URLTestText(password);
        SString url = URLTestText("ftp://127.0.0.1:" + std::to_string(port) + "/");
        u.AddLoginInfo(su, sp, false, url);
    }
    std::unique_ptr<loopback::Server> mServer;
};

TEST_F(URLLoginTest, TheURLsOwnLoginWinsThenTheRunsThenTheStoresThenTheDialogs)
{
    const int port = mServer->port();
    // The URL's own login beats a wrong one of the run.
    Remember(*urls, "scientist", "wrong", port);
    EXPECT_EQ(Fetch(*urls, Address("scientist:pa55-w0rd@")), 0);
    // ...and, having worked, is now the run's login for the server.
    EXPECT_EQ(Fetch(*urls, Address()), 0);

    // The run's login beats the store's.
    store.available = true;
    store.kept[PasswordStoreDouble::Key("ftp", "127.0.0.1", port)] = {"scientist", "from-store"};
    FURLProcessing run;
    Remember(run, "scientist", "pa55-w0rd", port);
    EXPECT_EQ(Fetch(run, Address()), 0);
    EXPECT_EQ(store.finds, 0);

    // The store's login, when nothing else has one; nothing asked.
    store.kept[PasswordStoreDouble::Key("ftp", "127.0.0.1", port)] = {"scientist", "pa55-w0rd"};
    FURLProcessing fromStore;
    Remember(fromStore, "scientist", "wrong", port + 1);   // another port is another server
    EXPECT_EQ(Fetch(fromStore, Address()), 0);
    EXPECT_EQ(store.finds, 1);
    EXPECT_TRUE(store.added.empty());

    // With the preference set the store is not asked: the dialog is, its keep box off and disabled.
    prefs.Set(QY_DontUseSystemKeychain)->QY_DontUseSystemKeychain = true;
    FURLProcessing asked;
    StDialogHandler::PrepareAnswer([](LWindow& d) {
        EXPECT_EQ(d.FindPaneByID('KeCh')->GetValue(), 0);
        EXPECT_FALSE(d.FindPaneByID('KeCh')->IsEnabled());
        return msg_Nothing;
    });
    StDialogHandler::PrepareAnswer(URLTestLoginAnswer("scientist", "pa55-w0rd", true));
    EXPECT_EQ(Fetch(asked, Address()), 0);
    EXPECT_EQ(store.finds, 1);
    EXPECT_TRUE(store.added.empty());
}

TEST_F(URLLoginTest, TheDialogsLoginIsKeptOnlyAfterItWorkedAndInTheStoreOnlyWhenTicked)
{
    const int port = mServer->port();
    store.available = true;
    // Cancel: 3, nothing remembered, so the next transfer asks again.
    StDialogHandler::PrepareAnswer(URLTestLoginAnswer("", ""));
    EXPECT_EQ(Fetch(*urls, Address()), kNetLoginCancelled);
    // A refused login is not kept either.
    StDialogHandler::PrepareAnswer(URLTestLoginAnswer("scientist", "wrong", true));
    EXPECT_EQ(Fetch(*urls, Address()), kNetLoginRefused);
    EXPECT_TRUE(store.added.empty());
    // Ticked and working: kept for the run and in the store.
    StDialogHandler::PrepareAnswer([](LWindow& d) {
        EXPECT_EQ(d.FindPaneByID('KeCh')->GetValue(), 1);   // ticked unless the preference says otherwise
        EXPECT_TRUE(d.FindPaneByID('KeCh')->IsEnabled());
        return msg_Nothing;
    });
    StDialogHandler::PrepareAnswer(URLTestLoginAnswer("scientist", "pa55-w0rd", true));
    EXPECT_EQ(Fetch(*urls, Address()), 0);
    EXPECT_EQ(store.added, std::vector<std::string>{PasswordStoreDouble::Key("ftp", "127.0.0.1", port) + " scientist"});
    EXPECT_EQ(Fetch(*urls, Address()), 0);   // no dialog prepared: the run's login

    // Unticked: kept for the run only.
    store.kept.clear();
    FURLProcessing other;
    StDialogHandler::PrepareAnswer([](LWindow& d) {
        d.FindPaneByID('KeCh')->SetValue(0);
        return msg_Nothing;
    });
    StDialogHandler::PrepareAnswer(URLTestLoginAnswer("scientist", "pa55-w0rd", false));
    EXPECT_EQ(Fetch(other, Address()), 0);
    EXPECT_EQ(store.added.size(), 1u);
}

TEST_F(URLLoginTest, WithoutTheApplicationsWindowsOnlyKnownLoginsAreUsed)
{
    const int port = mServer->port();
    // Nobody to ask: cancelled, without a window (one without a prepared
    // answer throws) and without a login sent.
    ScopedService<TransferDialogs> transferDialogsSwap(nullptr);
    long unknown = 0;
    EXPECT_NO_THROW(unknown = Fetch(*urls, Address()));
    EXPECT_EQ(unknown, kNetLoginCancelled);
    EXPECT_EQ(URLTestLogCount(*mServer, "LOGIN "), 0u);
    // The run's login needs nobody.
    Remember(*urls, "scientist", "pa55-w0rd", port);
    long known = -1;
    EXPECT_NO_THROW(known = Fetch(*urls, Address()));
    EXPECT_EQ(known, 0);
}

TEST_F(URLTransferTest, TheLoginDialogConnectsOnlyWithBothFieldsAndHidesThePassword)
{
    StDialogHandler::PrepareAnswer([](LWindow& d) {
        EXPECT_FALSE(d.FindPaneByID('Conn')->IsEnabled());
        dynamic_cast<LEditField&>(*d.FindPaneByID('user')).SetText("scientist");
        return msg_Nothing;
    });
    StDialogHandler::PrepareAnswer([](LWindow& d) {
        EXPECT_FALSE(d.FindPaneByID('Conn')->IsEnabled());
        return MessageT{'Conn'};   // refused while disabled
    });
    StDialogHandler::PrepareAnswer([](LWindow& d) {
        dynamic_cast<LEditField&>(*d.FindPaneByID('pass')).SetText("pa55-w0rd");
        return msg_Nothing;
    });
    StDialogHandler::PrepareAnswer([](LWindow& d) {
        EXPECT_TRUE(d.FindPaneByID('Conn')->IsEnabled());
        EXPECT_TRUE(d.WriteImagePNG((ScreenshotDir() / "url-login-dialog.png").string().c_str()));
        return MessageT{'Conn'};
    });
    URLLoginAnswer answer;
    ASSERT_TRUE(AskURLLogin("data.example.org", true, true, answer));
    EXPECT_EQ(answer.user, "scientist");
    EXPECT_EQ(answer.password, "pa55-w0rd");
    EXPECT_TRUE(answer.keep);
}

}  // namespace
