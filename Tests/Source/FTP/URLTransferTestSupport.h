#pragma once
// The transfer object against the loopback servers: a fresh object per test,
// real dialogs answered from prepared answers (an unexpected login dialog
// throws), a password store double, a temporary folder served by the servers.
#include "Platform/Network/NetStreams.h"
#include "Platform/Network/PasswordStore.h"
#include "Platform/PowerPlant/LEditField.h"
#include "SClass/Strings/SString.h"
#include "Source/Data/FTP/FURLProcessing.h"
#include "Tests/Source/HighLevelAppObjects/AppPreferencesFixture.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "Tests/Support/LoopbackServers.h"
#include "Tests/Support/TestHelpers.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

// Logins kept beyond the run, in memory; unavailable unless a test says so.
class PasswordStoreDouble : public IPasswordStore {
public:
    bool Available() override { return available; }
    bool Find(const std::string& protocol, const std::string& server, int port, std::string& outUser,
              std::string& outPassword) override
    {
        ++finds;
        auto it = kept.find(Key(protocol, server, port));
        if (it == kept.end()) return false;
        outUser = it->second.first;
        outPassword = it->second.second;
        return true;
    }
    bool Add(const std::string& protocol, const std::string& server, int port, const std::string& user,
             const std::string& password) override
    {
        kept[Key(protocol, server, port)] = {user, password};
        added.push_back(Key(protocol, server, port) + " " + user);
        return true;
    }
    static std::string Key(const std::string& protocol, const std::string& server, int port)
    {
        return protocol + "://" + server + ":" + std::to_string(port);
    }
    bool available = false;
    int finds = 0;
    std::map<std::string, std::pair<std::string, std::string>> kept;
    std::vector<std::string> added;
};

inline SString URLTestText(const std::string& s) { return SString(s.c_str(), static_cast<SInt32>(s.size())); }

inline std::string URLTestGenerated(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(loopback::GeneratedByte(i));
    return s;
}

inline std::string URLTestFileBytes(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void URLTestWriteFile(const std::filesystem::path& p, const std::string& bytes)
{
    std::ofstream(p, std::ios::binary) << bytes;
}

// How many lines of the server's log start with prefix (and hold also).
inline size_t URLTestLogCount(const loopback::Server& server, const std::string& prefix, const std::string& also = "")
{
    const std::vector<std::string> lines = server.log();
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
        return l.rfind(prefix, 0) == 0 && l.find(also) != std::string::npos;
    }));
}

// A prepared answer of the login dialog: types into the fields, ticks the
// keep box as asked and presses Connect (or Cancel when user is empty).
inline StDialogHandler::AnswerFunc URLTestLoginAnswer(const std::string& user, const std::string& password,
                                                      bool keep = false, std::string* seenHost = nullptr)
{
    return [=](LWindow& d) -> MessageT {
        if (seenHost != nullptr) {
            Str255 text;
            d.FindPaneByID('Host')->GetDescriptor(text);
            *seenHost = std::string(reinterpret_cast<const char*>(text + 1), text[0]);
        }
        if (user.empty()) return 'Canc';
        dynamic_cast<LEditField&>(*d.FindPaneByID('user')).SetText(user);
        dynamic_cast<LEditField&>(*d.FindPaneByID('pass')).SetText(password);
        if (keep) d.FindPaneByID('KeCh')->SetValue(1);
        return 'Conn';
    };
}

class URLTransferTest : public AppWindowsTest {
protected:
    void SetUp() override
    {
        AppWindowsTest::SetUp();
        StDialogHandler::ClearPreparedAnswers();
        StDialogHandler::SetRequireAnswers(true);
        mOldStore = PasswordStore::Install(&store);
        static int sCount = 0;
        dir = std::filesystem::path(testing::TempDir()) /
              ("qy-urls-" + std::to_string(::getpid()) + "-" + std::to_string(++sCount));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "root");
        options.root = dir / "root";
        urls = std::make_unique<FURLProcessing>();
    }
    void TearDown() override
    {
        urls.reset();
        PasswordStore::Install(mOldStore);
        NetSetTestCAFile("");
        EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0);
        StDialogHandler::ClearPreparedAnswers();
        StDialogHandler::SetRequireAnswers(false);
        std::filesystem::remove_all(dir);
        AppWindowsTest::TearDown();
    }
    // A notice's text, in order of showing.
    std::vector<std::string> Notices() const
    {
        std::vector<std::string> out;
        for (const RecordedNotice& n : TheNotificationDouble().notices) out.push_back(n.message);
        return out;
    }

    PasswordStoreDouble store;
    ScopedAppPreferences prefs;
    loopback::Options options;
    std::filesystem::path dir;
    std::unique_ptr<FURLProcessing> urls;

private:
    IPasswordStore* mOldStore = nullptr;
};
