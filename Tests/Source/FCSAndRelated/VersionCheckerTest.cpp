// The update check: version texts, the update file's notices and when the
// file is fetched at all.
#include "Source/Data/FTP/VersionChecker.h"

#include "Platform/Network/NetStreams.h"
#include "Source/Data/FTP/FURLProcessing.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"

#include "Tests/Support/LoopbackServers.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Reads a pane's text. Str255 is a Pascal string: byte 0 holds the length and the characters start
// at index 1, so "9.3" is stored as 3, '9', '.', '3' and exactly text[0] bytes are taken from text
// + 1. The pane must exist in the window, as the result of FindPaneByID is used unchecked.
std::string UpdateNoticeText(LWindow& w, PaneIDT id)
{
    Str255 text;
    w.FindPaneByID(id)->GetDescriptor(text);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// What is kept of one dialog after it has closed: its text, and whether its More button could be
// seen.
struct UpdateNotice {
    std::string text;
    bool more;
};

// Gives each test its own preferences object, so flags and the list of messages already shown
// never carry over from one test to the next. Within one test they do persist, which is how a
// second start of the program is played.
class VersionCheckerTest : public AppWindowsTest {
protected:
    void SetUp() override
    {
        AppWindowsTest::SetUp();
        mPrefs = std::make_unique<GenericPreferences>();
        mPrefs->AllPreferencesDefined();
        Preferences::SetApplicationWidePreferences(mPrefs.get());
        QyntelPrefsObject::DefineApplicationPreferences();
        gPrefsMgr = mPrefs.get();
        StDialogHandler::ClearPreparedAnswers();
        // A dialog without a prepared answer now counts as an error instead of being let through;
        // Report relies on this to notice one notice too many.
        StDialogHandler::SetRequireAnswers(true);
    }
    void TearDown() override
    {
        StDialogHandler::ClearPreparedAnswers();
        StDialogHandler::SetRequireAnswers(false);
        // The application-wide pointer is cleared before the object behind it is destroyed, so
        // nothing can reach freed preferences through it.
        Preferences::SetApplicationWidePreferences(nullptr);
        mPrefs.reset();
        AppWindowsTest::TearDown();
    }
    // The tests switch flags and read the message list here. The reference is good until TearDown
    // destroys the object.
    PreferencesRecord& Prefs() { return mPrefs->OwnRecord(); }
    // The notices a report shows; expectedCount dialogs are answered with
    // Done, one more fails the report.
    std::vector<UpdateNotice> Report(VersionChecker& checker, const char* running, size_t expectedCount)
    {
        // Filled by the answer callbacks while the report runs. With fewer dialogs than expected
        // it simply comes back shorter and Report itself records no failure, so callers have to
        // compare the size.
        std::vector<UpdateNotice> shown;
        for (size_t i = 0; i < expectedCount; ++i)
            StDialogHandler::PrepareAnswer([&shown](LWindow& d) {
                // Both values are read while the dialog is open, before the answer is returned.
                shown.push_back({UpdateNoticeText(d, 'Info'), d.FindPaneByID('More')->IsVisible() != 0});
                return MessageT('Done');
            });
        try {
            checker.ReportVersionInfoFor(SString(running));
        } catch (...) {
            // The failure is recorded without ending the test, and the notices collected up to
            // then are still returned.
            ADD_FAILURE() << "more notices than " << expectedCount << " for " << running;
        }
        // Answers that were not used hold a reference to the local vector above. They must go
        // before it does, or a later dialog would write into a dead object.
        StDialogHandler::ClearPreparedAnswers();
        return shown;
    }
    std::unique_ptr<GenericPreferences> mPrefs;
};

// The three texts are compared character for character, double spaces included. Each ends just
// before the version, which the cases append: this one plus "9.2.1" is the whole notice.
const std::string kFreeUpdateNotice =
    "There is a new free update to this version of Qyntel!  Please click on the button below to download version ";
const std::string kFinalReleaseNotice =
    "Qyntel has released the final version of this beta test revision!  Please click on the button below to get "
    "more information & download version ";
const std::string kNewBetaNotice =
    "There is a new (beta) version of Qyntel available.  Please click on the button below to get more information "
    "& download version ";

// A version is up to three numbers, with parts left out read as 0, and a beta number introduced by
// a, b or d. "4.6.1a2" gives 4, 6, 1 with beta 2, and "10d7" gives 10, 0, 0 with beta 7.
TEST(VersionNumberTest, TextsReadAsNumbersWithTheBetaOnTheLastPart)
{
    struct Case {
        const char* text;
        SInt32 major, minor, revision, beta;
    } cases[] = {
        {"9.2", 9, 2, 0, 0},          {"9.2b3", 9, 2, 0, 3},      {"9.2.1b3", 9, 2, 1, 3},
        {"4.6.1a2", 4, 6, 1, 2},      {"10d7", 10, 0, 0, 7},      {"9.2.1.4b5", 9, 2, 1, 0},
        {"9b3.2", 9, 2, 0, 0},        {"9.b3", 9, 0, 0, 0},       {"abc", 0, 0, 0, 0},
        {"", 0, 0, 0, 0},             {"9.2x4", 9, 2, 0, 0},      {"99999999999.1", INT_MAX, 1, 0, 0},
    };
    for (const Case& c : cases) {
        QYVersionNumber v;
        VersionChecker::ConvertVersionInfo(SString(c.text), v);
        EXPECT_EQ(v.major, c.major) << c.text;
        EXPECT_EQ(v.minor, c.minor) << c.text;
        EXPECT_EQ(v.revision, c.revision) << c.text;
        EXPECT_EQ(v.beta, c.beta) << c.text;
    }
}

// VersionIsHigher weighs the beta number only between two betas of the same release: 9.2b5 beats
// 9.2b4, but 9.2 and 9.2b5 are not higher than each other in either direction.
// NonBetaIsHigherOrEqual leaves the beta out, so it is true for both orders of that pair, and can
// therefore recognise 9.2 as the final release of 9.2b3.
TEST(VersionNumberTest, ComparisonsOfReleasesAndBetas)
{
    struct Case {
        const char* a;
        const char* b;
        bool higher;        // VersionIsHigher(a, b)
        // Only major, minor and revision count here: 9.2b4 against 9.2b5 is true, 9.1.9 against
        // 9.2b3 is false.
        bool nonBetaAtLeast;  // NonBetaIsHigherOrEqual(a, b)
    } cases[] = {
        {"9.2", "9.2b5", false, true},   {"9.2b5", "9.2", false, true},   {"9.2b5", "9.2b4", true, true},
        {"9.2b4", "9.2b5", false, true}, {"9.3", "9.2.9", true, true},    {"9.2.1", "9.2", true, true},
        {"9.1.9", "9.2b3", false, false}, {"10.0", "9.9.9", true, true},  {"9.2", "9.2", false, true},
    };
    for (const Case& c : cases) {
        QYVersionNumber a, b;
        VersionChecker::ConvertVersionInfo(SString(c.a), a);
        VersionChecker::ConvertVersionInfo(SString(c.b), b);
        EXPECT_EQ(VersionChecker::VersionIsHigher(a, b), c.higher) << c.a << " vs " << c.b;
        EXPECT_EQ(VersionChecker::NonBetaIsHigherOrEqual(a, b), c.nonBetaAtLeast) << c.a << " vs " << c.b;
    }
}

TEST_F(VersionCheckerTest, OneVersionNoticeAtMostAndOnlyTheOneThatApplies)
{
    // Each file line is a key, a version and an address separated by tabs. A release is offered
    // only within the running major number, and the first such line decides: for 9.2 the list
    // 10.1, 9.4, 9.5 skips 10.1 and offers 9.4, although 9.5 is higher.
    struct Case {
        const char* what;
        const char* running;
        const char* file;
        // Needed only when a release is running: 9.2 hears of 9.3b1 with it set and not otherwise,
        // whereas 9.2b3 is told of 9.2b4 without it.
        bool alwaysBeta;
        std::string expected;  // empty: no notice
    } cases[] = {
        {"free update", "9.2", "CurVersion\t9.2.1\thttps://x.example/r\nSTOP\n", false, kFreeUpdateNotice + "9.2.1"},
        {"other major only", "9.2", "CurVersion\t10.0\thttps://x.example/r\nSTOP\n", false, ""},
        {"first matching major", "9.2", "CurVersion\t10.1\thttps://a\nCurVersion\t9.4\thttps://b\nCurVersion\t9.5\thttps://c\nSTOP",
         false, kFreeUpdateNotice + "9.4"},
        {"same release", "9.2", "CurVersion\t9.2\thttps://x.example/r\nSTOP\n", false, ""},
        {"final of the beta", "9.2b3", "CurVersion\t9.2\thttps://x.example/r\nSTOP\n", false, kFinalReleaseNotice + "9.2"},
        {"newer beta", "9.2b3", "CurVersion\t9.1\thttps://a\nBeta\t9.2b4\thttps://b\nSTOP\n", false, kNewBetaNotice + "9.2b4"},
        {"older beta", "9.2b3", "Beta\t9.2b2\thttps://b\nSTOP\n", false, ""},
        {"beta offered when asked", "9.2", "Beta\t9.3b1\thttps://b\nSTOP\n", true, kNewBetaNotice + "9.3b1"},
        {"beta not offered unasked", "9.2", "Beta\t9.3b1\thttps://b\nSTOP\n", false, ""},
        {"release newer than the beta", "9.2", "CurVersion\t9.4\thttps://a\nBeta\t9.3b1\thttps://b\nSTOP\n", true,
         kFreeUpdateNotice + "9.4"},
        {"no stop line", "9.2", "CurVersion\t9.3\thttps://a\n", false, ""},
        {"stop line first", "9.2", "STOP\nCurVersion\t9.3\thttps://a\n", false, ""},
        {"after the stop line", "9.2", "Beta\t9.1b1\thttps://b\nstop here\nCurVersion\t9.3\thttps://a\n", false, ""},
        {"keys are case-sensitive", "9.2", "curversion\t9.3\thttps://a\nSTOP\n", false, ""},
        {"CR and CRLF lines", "9.2", "Junk\r\nCurVersion\t9.3\thttps://a\rSTOP", false, kFreeUpdateNotice + "9.3"},
        // With several Beta lines the first one is both compared and shown.
        {"first of two betas newer", "9.2b3", "Beta\t9.2b4\thttps://a\nBeta\t9.2b2\thttps://b\nSTOP\n", false,
         kNewBetaNotice + "9.2b4"},
        {"first of two betas older", "9.2b3", "Beta\t9.2b2\thttps://a\nBeta\t9.2b5\thttps://b\nSTOP\n", false, ""},
    };
    for (const Case& c : cases) {
        // Set again for each case, because the preferences outlive the round and a true would
        // otherwise leak into the next one.
        Prefs().QY_AlwaysCheckNewBetaVersion = c.alwaysBeta;
        VersionChecker checker{SString(c.file)};
        // With nothing expected no answer is prepared, so any dialog at all already fails inside
        // Report.
        const auto shown = Report(checker, c.running, c.expected.empty() ? 0 : 1);
        if (c.expected.empty()) {
            EXPECT_TRUE(shown.empty()) << c.what;
        } else {
            // Has to stop the test here, since shown[0] does not exist when the report was empty.
            ASSERT_EQ(shown.size(), 1u) << c.what;
            EXPECT_EQ(shown[0].text, c.expected) << c.what;
            EXPECT_TRUE(shown[0].more) << c.what;
        }
    }
}

// A Message line carries an identifier as its second field, and once shown it is remembered in
// QY_RemoteMessageList and skipped from then on. Critical lines have no identifier and are not
// remembered.
TEST_F(VersionCheckerTest, CriticalNoticesEveryTimeMessagesOncePerIdentifierUntilCleared)
{
    const char* file =
        "Critical\tServer moves on Monday\thttps://x.example/move\n"
        "Message\tm1\tNew tutorials are online\thttps://x.example/tut\n"
        "Message\tm2\tSurvey\t\n"
        "CurVersion\t9.3\thttps://x.example/r\n"
        "STOP\n";
    VersionChecker first{SString(file)};
    // The running version equals CurVersion, so no version notice joins in: one critical line and
    // two messages make three.
    auto shown = Report(first, "9.3", 3);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].text, "Server moves on Monday");
    EXPECT_EQ(shown[1].text, "New tutorials are online");
    EXPECT_FALSE(shown[2].more);  // no page, no button
    // Holds m1 and m2; the critical notice leaves no entry.
    ASSERT_EQ(Prefs().QY_RemoteMessageList.GetCount(), 2);

    // The next start: only the critical one again.
    VersionChecker second{SString(file)};
    shown = Report(second, "9.3", 1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Server moves on Monday");

    // A file that clears the list shows its messages once more.
    VersionChecker cleared{SString("CLEAR\nMessage\tm1\tNew tutorials are online\thttps://x.example/tut\nSTOP\n")};
    shown = Report(cleared, "9.3", 1);
    ASSERT_EQ(shown.size(), 1u);
    // The list held two entries, CLEAR emptied it and showing m1 put one back.
    EXPECT_EQ(Prefs().QY_RemoteMessageList.GetCount(), 1);

    // Without a stop line nothing is shown, but CLEAR still empties the list.
    VersionChecker unfinished{SString("CLEAR\nMessage\tm2\tSurvey\t\nCritical\tDown\t\n")};
    EXPECT_TRUE(Report(unfinished, "9.3", 0).empty());
    // m2 was not displayed, so it was not recorded either and will still be shown by a later
    // complete file.
    EXPECT_EQ(Prefs().QY_RemoteMessageList.GetCount(), 0);

    // Version notices can be turned off; the others still show.
    Prefs().QY_DontCheckNewVersions = true;
    // 9.4 would normally be offered to 9.3. Only one answer is prepared, so a version notice
    // slipping through would fail the report.
    VersionChecker quiet{SString("Critical\tDown tonight\t\nCurVersion\t9.4\thttps://x.example/r\nSTOP\n")};
    shown = Report(quiet, "9.3", 1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Down tonight");
}

// The More button depends on the address: only https counts, in upper or lower case. Plain http,
// other schemes, blanks and an empty address leave the notice without a button.
TEST_F(VersionCheckerTest, OnlyWebPagesAreOfferedAndMoreOpensThem)
{
    struct Case {
        const char* url;
        bool offered;
    } cases[] = {
        {"https://x.example/page", true}, {"HTTPS://x.example/page", true}, {"http://x.example/page", false},
        {"", false},
        {"file:///etc/passwd", false},     {"javascript:alert(1)", false}, {"   ", false},
    };
    for (const Case& c : cases) {
        VersionChecker checker{SString("")};
        bool more = false;
        StDialogHandler::PrepareAnswer([&](LWindow& d) {
            more = d.FindPaneByID('More')->IsVisible();
            return MessageT('Done');
        });
        checker.DisplayMessage(SString("Notice"), SString(c.url));
        EXPECT_EQ(more, c.offered) << c.url;
    }
    // Forgets addresses opened earlier, so the count of one below belongs to this test alone.
    TheURLOpenDouble().Reset();
    VersionChecker checker{SString("")};
    StDialogHandler::PrepareAnswer([](LWindow& d) {
        // The picture is taken from inside the answer, while the dialog still exists.
        EXPECT_TRUE(d.WriteImagePNG((ScreenshotDir() / "update-notice.png").string().c_str()));
        return MessageT('More');
    });
    checker.DisplayMessage(SString(std::string(kFreeUpdateNotice + "9.3").c_str()), SString("https://x.example/page"));
    ASSERT_EQ(TheURLOpenDouble().opened.size(), 1u);
    EXPECT_EQ(TheURLOpenDouble().opened[0], "https://x.example/page");
}

// The update file comes from a real https server on loopback.
TEST_F(VersionCheckerTest, TheFileIsFetchedOnlyFromAnHttpsAddressEvenWithVersionNoticesOff)
{
    // The process number in the name keeps test runs going on at the same time out of each other's
    // folder.
    const std::filesystem::path root =
        std::filesystem::path(testing::TempDir()) / ("qy-update-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a server can read it.
    std::ofstream(root / "update.txt", std::ios::binary)
        << "Critical\tDown tonight\t\nCurVersion\t9.3\thttps://x.example/r\nSTOP\n";
    loopback::Options options;
    options.root = root;
    // Both servers serve the same folder, so the plain http and https cases differ in the scheme
    // and not in the file.
    loopback::Server https, http;
    QY_START_SERVER_OR_SKIP(https, loopback::Kind::kHTTPS, options);
    QY_START_SERVER_OR_SKIP(http, loopback::Kind::kHTTP, options);
    NetSetTestCAFile(https.caFile().string());
    FURLProcessing urls;
    FURLProcessing* oldURLs = gURLs;
    // Points at a local object, so the old pointer must be put back before the test returns.
    gURLs = &urls;
    EXPECT_EQ(VersionChecker::UpdateAddress(), "");  // none unless the build names one
    struct Case {
        const char* what;
        std::string address;
        bool dontCheck;
        bool downloaded;
        size_t notices;  // the critical one, then the version notice
    } cases[] = {
        {"no address", "", false, false, 0},
        {"plain http", http.base() + "/update.txt", false, false, 0},
        {"https", https.base() + "/update.txt", false, true, 2},
        {"not found", https.base() + "/status/404", false, false, 0},
        {"version notices off", https.base() + "/update.txt", true, true, 1},
    };
    for (const Case& c : cases) {
        VersionChecker::OverrideUpdateAddress(c.address.c_str());
        Prefs().QY_DontCheckNewVersions = c.dontCheck;
        // Built without a text, the checker fetches the file itself. The address and the
        // preference have to be set before this line.
        VersionChecker checker;
        EXPECT_EQ(checker.Downloaded(), c.downloaded) << c.what;
        // Only a downloaded file is reported.
        const auto shown = Report(checker, "9.2", c.notices);
        ASSERT_EQ(shown.size(), c.notices) << c.what;
        if (c.notices > 0) {
            EXPECT_EQ(shown[0].text, "Down tonight") << c.what;
        }
    }

    // Whatever the server sends, no more than 64 KB are kept.
    VersionChecker::OverrideUpdateAddress((https.base() + "/generated/1000000").c_str());
    VersionChecker large;
    EXPECT_TRUE(large.Downloaded());
    // The cut is not an error: Downloaded() stays true and exactly 65,536 characters remain.
    EXPECT_EQ(large.GetText().Length(), 64 * 1024);

    // The override and the test certificate file are set outside this test's own objects and would
    // reach later tests if they were left in place.
    VersionChecker::OverrideUpdateAddress(nullptr);
    NetSetTestCAFile("");
    gURLs = oldURLs;
    std::filesystem::remove_all(root);
}

}  // namespace
