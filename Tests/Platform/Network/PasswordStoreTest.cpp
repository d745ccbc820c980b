// Logins kept in the desktop's Secret Service. The keyring cases run on a
// session bus and keyring of their own (the ctest entry PasswordStoreKeyring,
// Tests/Servers/keyring_session.sh), never against the person's keyring.
#include "Platform/Network/PasswordStore.h"

#include "Tests/Support/ExternalTools.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

namespace {

// Moves DBUS_SESSION_BUS_ADDRESS away for one scope.
class StNoSessionBusForStore {
public:
    StNoSessionBusForStore()
    {
        if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) mOld = old;
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    ~StNoSessionBusForStore()
    {
        if (!mOld.empty()) ::setenv("DBUS_SESSION_BUS_ADDRESS", mOld.c_str(), 1);
    }

private:
    std::string mOld;
};

TEST(PasswordStoreTest, WithoutASessionBusNothingIsKeptOrFound)
{
    StNoSessionBusForStore noBus;
    IPasswordStore& store = PasswordStore::Get();
    std::string user = "unchanged", password = "unchanged";
    EXPECT_FALSE(store.Available());
    EXPECT_FALSE(store.Add("ftp", "127.0.0.1", 21, "scientist", "secret"));
    EXPECT_FALSE(store.Find("ftp", "127.0.0.1", 21, user, password));
    EXPECT_EQ(user, "unchanged");
    EXPECT_EQ(password, "unchanged");
}

class PasswordStoreKeyringTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* inKeyring = std::getenv("QY_TEST_KEYRING");
        if (inKeyring == nullptr || std::string(inKeyring) != "1")
            GTEST_SKIP() << "runs in the ctest entry PasswordStoreKeyring (Tests/Servers/keyring_session.sh)";
    }

    // Whether Find gives this login; passwords stay out of the failure text.
    static void ExpectFound(const char* inProtocol, const char* inServer, int inPort, const std::string& inUser,
                            const std::string& inPassword)
    {
        std::string user, password;
        ASSERT_TRUE(PasswordStore::Get().Find(inProtocol, inServer, inPort, user, password))
            << inProtocol << " " << inServer << ":" << inPort;
        EXPECT_EQ(user, inUser);
        EXPECT_TRUE(password == inPassword) << "another password came back for " << inProtocol << ":" << inPort;
    }
};

TEST_F(PasswordStoreKeyringTest, FindsALoginByProtocolServerAndPortOnly)
{
    IPasswordStore& store = PasswordStore::Get();
    ASSERT_TRUE(store.Available());
    const std::string odd = "p\xC3\xA4ss w\xC3\xB6rd:@/%";
    ASSERT_TRUE(store.Add("ftp", "127.0.0.1", 2121, "scientist", "first"));
    ASSERT_TRUE(store.Add("ftp", "127.0.0.1", 2121, "scientist", odd));  // replaces the first
    ASSERT_TRUE(store.Add("sftp", "127.0.0.1", 2222, "operator", "other"));
    ExpectFound("ftp", "127.0.0.1", 2121, "scientist", odd);
    ExpectFound("sftp", "127.0.0.1", 2222, "operator", "other");

    struct Miss {
        const char* protocol;
        const char* server;
        int port;
    } misses[] = {{"ftp", "127.0.0.1", 2122}, {"https", "127.0.0.1", 2121}, {"ftp", "localhost", 2121},
                  {"sftp", "127.0.0.1", 2121}, {"ftp", "127.0.0.10", 2121}};
    for (const Miss& m : misses) {
        std::string user, password;
        EXPECT_FALSE(store.Find(m.protocol, m.server, m.port, user, password))
            << m.protocol << " " << m.server << ":" << m.port;
    }
    EXPECT_FALSE(store.Add("ftp", "127.0.0.1", 2121, "", "no user"));
}

// Last of the suite: the keyring stays locked for the rest of the session.
TEST_F(PasswordStoreKeyringTest, ALockedKeyringIsNotAskedToOpen)
{
    IPasswordStore& store = PasswordStore::Get();
    ASSERT_TRUE(store.Add("ftps", "127.0.0.1", 990, "scientist", "kept"));
    // Unlocking would ask the person through the desktop's prompt: a locked
    // keyring counts as no keyring, at once.
    const exttools::ToolRun lock = exttools::RunTool(
        {"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.secrets", "/org/freedesktop/secrets",
         "org.freedesktop.Secret.Service.Lock", "array:objpath:/org/freedesktop/secrets/aliases/default"});
    ASSERT_EQ(lock.exitCode, 0);
    const auto start = std::chrono::steady_clock::now();
    std::string user, password;
    EXPECT_FALSE(store.Available());
    EXPECT_FALSE(store.Find("ftps", "127.0.0.1", 990, user, password));
    EXPECT_FALSE(store.Add("ftps", "127.0.0.1", 991, "scientist", "not kept"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
}

}  // namespace
