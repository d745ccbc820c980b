/*
 * Tests the version lock in three parts: where its file lies, how its password is hashed, and how
 * the dialogs engage, pass and remove the lock. The fixture points XDG_CONFIG_DIRS at a folder of
 * its own and installs an administrator double, so the tests can choose who is asking. Dialog
 * steps are queued before the call that opens the dialog, and none may be left over at the end.
 * Lock objects share their state through the file: one engages the lock, and a later one finds it
 * there.
 */
#include "Source/Data/HighLevelAppObjects/QYVersionLock.h"

#include "Platform/Framework/UAuthorizationService.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/ServiceDoubles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Reads the raw file past ReadVersionLock, so a test can see what is really stored. A file that
// cannot be opened gives an empty string.
std::string LockFileText()
{
    std::ifstream in(VersionLockFilePath());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Sets a pane's text as a Pascal string, length byte first: "pw" becomes 2, 'p', 'w'. The text
// must fit in 255 bytes, the limit of the length byte and of Str255.
void TypeInto(LWindow& d, PaneIDT id, const std::string& text)
{
    LPane* pane = d.FindPaneByID(id);
    // A failed ASSERT returns from this helper only; the step that called it carries on.
    ASSERT_NE(pane, nullptr);
    Str255 pascal;
    pascal[0] = static_cast<UInt8>(text.size());
    std::copy(text.begin(), text.end(), pascal + 1);
    pane->SetDescriptor(pascal);
}

// The reverse of TypeInto. The length comes from text[0], since a Pascal string has no terminator.
// The pane must exist.
std::string PaneTextOf(LWindow& d, PaneIDT id)
{
    Str255 text;
    d.FindPaneByID(id)->GetDescriptor(text);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

class VersionLockTest : public AppWindowsTest {
protected:
    void SetUp() override
    {
        AppWindowsTest::SetUp();
        StDialogHandler::ClearPreparedAnswers();
        StDialogHandler::SetRequireAnswers(true);
        TheNotificationDouble().Reset();
        // The process id keeps two test runs at the same time out of each other's folder.
        mFolder = fs::temp_directory_path() / ("qy-lock-" + std::to_string(::getpid()));
        fs::create_directories(mFolder);
        // The old value is copied because setenv may invalidate the pointer from getenv. The flag
        // tells an unset variable from an empty one, which TearDown must restore differently. The
        // test folder goes first in the new list because the lock file goes into the first entry.
        const char* old = std::getenv("XDG_CONFIG_DIRS");
        mHadOld = old != nullptr;
        if (old) mOld = old;
        ::setenv("XDG_CONFIG_DIRS", (mFolder.string() + ":/etc/xdg").c_str(), 1);
        mAuth.administrator = true;
        mOldAuth = AuthorizationService::Install(&mAuth);
    }
    void TearDown() override
    {
        // The former service goes back first, because mAuth is a member of the fixture and must
        // not stay installed after it is gone.
        AuthorizationService::Install(mOldAuth);
        if (mHadOld) ::setenv("XDG_CONFIG_DIRS", mOld.c_str(), 1); else ::unsetenv("XDG_CONFIG_DIRS");
        fs::remove_all(mFolder);
        // Count before clearing, or steps that no dialog used would go unnoticed.
        EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0);
        StDialogHandler::ClearPreparedAnswers();
        StDialogHandler::SetRequireAnswers(false);
        TheNotificationDouble().Reset();
        AppWindowsTest::TearDown();
    }
    // Queues one turn of a dialog; turns run in the order queued. The returned message acts as the
    // button pressed, and msg_Nothing keeps the dialog open for the next step.
    static void Step(std::function<MessageT(LWindow&)> f) { StDialogHandler::PrepareAnswer(f); }
    // Engages the lock as root for version "10.1" with the given password.
    void Engage(const std::string& password)
    {
        // Stays true after Engage returns, so a test that needs an ordinary user must set it
        // again.
        mAuth.administrator = true;
        // Capturing the password by reference works because EngageLock runs this step before
        // Engage returns.
        Step([&](LWindow& d) {
            TypeInto(d, 'Pass', password);
            TypeInto(d, 'Hint', "first pet");
            TypeInto(d, 'Cont', "admin@lab.example");
            return static_cast<MessageT>('Lock');
        });
        QYVersionLock lock("10.1");
        lock.EngageLock();
        ASSERT_TRUE(lock.LockEngaged());
    }

    fs::path mFolder;
    std::string mOld;
    bool mHadOld = false;
    AdministratorDouble mAuth;
    IAuthorizationService* mOldAuth = nullptr;
};

// Only the first entry counts: "relative:/opt/conf" falls back to /etc/xdg and does not move on to
// /opt/conf. A trailing slash is not doubled. This test has no fixture, so it restores the
// variable itself.
TEST(VersionLockPathTest, FirstAbsoluteConfigFolderElseEtcXdg)
{
    const char* old = std::getenv("XDG_CONFIG_DIRS");
    const std::string saved = old ? old : "";
    struct Case {
        const char* dirs;   // null: unset
        const char* path;
    };
    const Case cases[] = {
        {nullptr, "/etc/xdg/Qyntel/VersionLock"},
        {"", "/etc/xdg/Qyntel/VersionLock"},
        {"/opt/conf:/etc/xdg", "/opt/conf/Qyntel/VersionLock"},
        {"/opt/conf/", "/opt/conf/Qyntel/VersionLock"},
        {"relative:/opt/conf", "/etc/xdg/Qyntel/VersionLock"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dirs ? c.dirs : "(unset)");
        if (c.dirs) ::setenv("XDG_CONFIG_DIRS", c.dirs, 1); else ::unsetenv("XDG_CONFIG_DIRS");
        EXPECT_EQ(VersionLockFilePath(), c.path);
    }
    if (old) ::setenv("XDG_CONFIG_DIRS", saved.c_str(), 1); else ::unsetenv("XDG_CONFIG_DIRS");
}

TEST(VersionLockHashTest, OnlyTheExactPasswordMatchesASaltedHash)
{
    const std::string password = "Se cret\x01\xC3\xA9";
    const std::string hash = HashLockPassword(password);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    ASSERT_EQ(hash.rfind("$y$", 0), 0u) << hash;
    EXPECT_EQ(hash.find("Se cret"), std::string::npos);
    EXPECT_NE(HashLockPassword(password), hash);   // salted: never the same text twice
    struct Case {
        std::string typed;
        bool matches;
    };
    // The near misses differ by the case of one letter, by three missing bytes at the end, or by
    // one added space.
    for (const Case& c : {Case{password, true}, Case{"se cret\x01\xC3\xA9", false}, Case{"Se cret", false},
                          Case{"", false}, Case{password + " ", false}}) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(LockPasswordMatches(c.typed, hash), c.matches);
    }
    // A missing or malformed hash matches nothing, not even the empty text.
    for (const std::string& bad : {std::string(), std::string("plain"), std::string("*0"),
                                   std::string("$1$salt$abcdefghijklmnopqrstuv"), hash.substr(0, hash.size() - 3),
                                   hash.substr(0, hash.rfind('$'))}) {
        // The last two are real hashes cut short: one lacks three characters, the other everything
        // from the last '$' on.
        SCOPED_TRACE(bad);
        EXPECT_FALSE(LockPasswordMatches(password, bad));
        EXPECT_FALSE(LockPasswordMatches("", bad));
    }
    // The empty password is a password like any other.
    const std::string empty = HashLockPassword("");
    EXPECT_TRUE(LockPasswordMatches("", empty));
    EXPECT_FALSE(LockPasswordMatches(" ", empty));
}

TEST_F(VersionLockTest, TheFileIsWrittenWholeAndOnlyRootsCounts)
{
    // The values hold characters that could upset a file of name=value lines: a line break, an
    // equals sign and a percent sign. They must come back unchanged.
    QYLockValues values{"10.1 (beta)", HashLockPassword("pw"), "line one\nline two 100%", "room=12"};
    ASSERT_TRUE(WriteVersionLock(values));
    EXPECT_EQ(VersionLockFilePath(), (mFolder / "Qyntel" / "VersionLock").string());
    struct stat st;
    ASSERT_EQ(::stat(VersionLockFilePath().c_str(), &st), 0);
    // The mask drops the file type bits. With 0644 other users can read the lock but not change
    // it.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    // One entry in the folder means that writing left no temporary file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(mFolder / "Qyntel"), fs::directory_iterator()), 1);
    QYLockValues read;
    ASSERT_TRUE(ReadVersionLock(read));
    EXPECT_EQ(read.version, values.version);
    EXPECT_EQ(read.password, values.password);
    EXPECT_EQ(read.hint, values.hint);
    EXPECT_EQ(read.contact, values.contact);
    if (::geteuid() != 0) GTEST_SKIP() << "the ownership checks need root's files";
    // A file others may write is nobody's lock.
    ::chmod(VersionLockFilePath().c_str(), 0664);
    EXPECT_FALSE(ReadVersionLock(read));
    // The earlier read filled this struct, so an empty version shows that a refused read clears
    // it.
    EXPECT_TRUE(read.version.empty());
    ::chmod(VersionLockFilePath().c_str(), 0644);
    // The mode is 0644 again, so only the owner can be the reason for the refusal.
    ASSERT_EQ(::chown(VersionLockFilePath().c_str(), 65534, 65534), 0);
    EXPECT_FALSE(ReadVersionLock(read));
}

TEST_F(VersionLockTest, OnlyAnAdministratorEngagesTheLock)
{
    // Not root: notification 173, no dialog, nothing stored.
    mAuth.administrator = false;
    QYVersionLock lock("10.1");
    // No step is queued here, since an ordinary user must be turned away before a dialog opens.
    lock.EngageLock();
    EXPECT_FALSE(lock.LockEngaged());
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_FALSE(fs::exists(VersionLockFilePath()));
    // Root, cancelled: nothing stored.
    mAuth.administrator = true;
    Step([](LWindow& d) {
        TypeInto(d, 'Pass', "pw");
        return static_cast<MessageT>('Canc');
    });
    lock.EngageLock();
    EXPECT_FALSE(fs::exists(VersionLockFilePath()));
    // Root, locked: the password is kept only as its hash.
    Engage("Tr0ub4dor");
    const std::string text = LockFileText();
    EXPECT_EQ(text.find("Tr0ub4dor"), std::string::npos);
    EXPECT_NE(text.find("QYLock_Version=10.1\n"), std::string::npos);
    EXPECT_NE(text.find("QYLock_Hint=first pet\n"), std::string::npos);
    // The same version starts again without a dialog and sees the lock.
    QYVersionLock again("10.1");
    EXPECT_TRUE(again.CheckLock());
    EXPECT_TRUE(again.LockEngaged());
}

TEST_F(VersionLockTest, AnotherVersionAsksForTheExactPassword)
{
    Engage("Secret");
    struct Case {
        const char* name;
        bool administrator;
        bool quit;            // the person leaves through 'Quit'
        bool runsOn;
        bool lockStays;
        size_t notices;
    };
    // All three cases use the one lock engaged above, so the case that removes it must come last.
    const Case cases[] = {
        {"quit", true, true, false, true, 0},
        {"right password, not root: this run goes on", false, false, true, true, 1},
        {"right password, root: the lock goes", true, false, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TheNotificationDouble().Reset();
        mAuth.administrator = c.administrator;
        Step([](LWindow& d) {
            EXPECT_EQ(PaneTextOf(d, 'Vers'), "10.1");
            EXPECT_EQ(PaneTextOf(d, 'VCur'), "10.2");
            EXPECT_EQ(PaneTextOf(d, 'Hint'), "first pet");
            EXPECT_EQ(PaneTextOf(d, 'Cont'), "admin@lab.example");
            EXPECT_EQ(PaneTextOf(d, 'Quit'), "Quit");
            TypeInto(d, 'Pass', "secret");   // wrong case
            return msg_Nothing;
        });
        // Runs in the same dialog after the wrong password, so it sees the button still off.
        Step([](LWindow& d) {
            EXPECT_FALSE(d.FindPaneByID('ULck')->IsEnabled());
            TypeInto(d, 'Pass', "Secret");
            return msg_Nothing;
        });
        Step([&c](LWindow& d) {
            EXPECT_TRUE(d.FindPaneByID('ULck')->IsEnabled());
            if (c.quit) return static_cast<MessageT>('Quit');
            return static_cast<MessageT>('ULck');
        });
        QYVersionLock lock("10.2");
        EXPECT_EQ(lock.CheckLock(), c.runsOn);
        EXPECT_EQ(fs::exists(VersionLockFilePath()), c.lockStays);
        EXPECT_EQ(lock.LockEngaged(), c.lockStays);
        EXPECT_EQ(TheNotificationDouble().notices.size(), c.notices);
    }
}

TEST_F(VersionLockTest, UnlockFromTheMenuCanBeCancelled)
{
    Engage("pw");
    // A wrong password pressed through 'ULck' does nothing; "Cancel Unlock" leaves the lock.
    Step([](LWindow& d) {
        EXPECT_EQ(PaneTextOf(d, 'Quit'), "Cancel Unlock");
        TypeInto(d, 'Pass', "nope");
        return static_cast<MessageT>('ULck');
    });
    Step([](LWindow& d) {
        EXPECT_TRUE(d.WriteImagePNG((ScreenshotDir() / "version-unlock.png").string().c_str()));
        return static_cast<MessageT>('Quit');
    });
    QYVersionLock lock("10.1");
    // The version matches, so no dialog opens and both queued steps are left for DisengageLock.
    ASSERT_TRUE(lock.CheckLock());
    EXPECT_FALSE(lock.DisengageLock(false));
    EXPECT_TRUE(fs::exists(VersionLockFilePath()));
    EXPECT_TRUE(lock.LockEngaged());
    // A lock file without a password value opens for nobody.
    ASSERT_TRUE(WriteVersionLock(QYLockValues{"10.1", "", "", ""}));
    Step([](LWindow& d) {
        TypeInto(d, 'Pass', "");
        return msg_Nothing;
    });
    Step([](LWindow& d) {
        EXPECT_FALSE(d.FindPaneByID('ULck')->IsEnabled());
        // Sends the message although the button is off. The lock must hold even then, and the
        // dialog must stay open for the 'Quit' step.
        return static_cast<MessageT>('ULck');
    });
    Step([](LWindow&) { return static_cast<MessageT>('Quit'); });
    EXPECT_FALSE(lock.DisengageLock(false));
    EXPECT_TRUE(fs::exists(VersionLockFilePath()));
}

}  // namespace
