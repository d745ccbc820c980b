/*
 * Drives the usage tracker against a local HTTPS server and checks which messages go out, in what
 * order and under which sequence numbers, and what stays pending when sending is off, refused or
 * failing. The suite shares one server, started by the first test that needs it, and a test reads
 * its own requests from the server's log beyond a remembered position. The address and account
 * come from preferences, so a test calls Configure() before the tracker has to send. Other tests
 * cover local copies for pre-release versions, field encoding, and crash reports read from a
 * folder of logs, which need no server.
 */
#include "Source/Data/HighLevelAppObjects/UsageTracker.h"

#include "Platform/CoreFoundation/CFPreferences.h"
#include "Platform/CoreFoundation/CFString.h"
#include "Platform/Framework/LException.h"
#include "Platform/Network/NetStreams.h"
#include "Platform/Toolbox/MacErrors.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Tests/Source/HighLevelAppObjects/AppPreferencesFixture.h"
#include "Tests/Support/LoopbackServers.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"
// Some of these tests read what the program's own services answer, which
// the test main installs.
#include "Source/UI/HighLevelAppObjects/ClassLibraryServices.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <stdlib.h>

namespace fs = std::filesystem;

namespace {

// A request the server saw: its path and query, and the Basic login's user.
struct UsageServerRequest {
    std::string target;
    std::string user;
};

// The query field key=value of a request, or "(none)".
std::string UsageFieldOf(const std::string& url, const std::string& key)
{
    // The leading "&" and the trailing "=" keep "Usage" from matching inside "UsageID". The first
    // field is found too, since messages put "&" before it, as in "/status/401?&Usage=...".
    const std::string marker = "&" + key + "=";
    size_t at = url.find(marker);
    if (at == std::string::npos) return "(none)";
    at += marker.size();
    // For the last field find() gives npos, and the huge length that results is cut to the end of
    // the string by substr(). The value is returned still percent-encoded.
    return url.substr(at, url.find('&', at) - at);
}

class UsageTrackerVersion : public UsageTracker {
public:
    // The suffix is built again here because the base constructor cannot reach the AppVersion()
    // override, which needs mVersion to be set.
    explicit UsageTrackerVersion(const char* version) : mVersion(version) { CreateInfoSuffix(); }

protected:
    SString AppVersion() override { return SString(mVersion); }

private:
    // The pointer is kept and the text is not copied, so the string must outlive the tracker. The
    // tests pass literals.
    const char* mVersion;
};

// One HTTPS server for the suite; "/status/401" answers 200 only to the
// report account's Basic login.
class UsageTrackerTest : public AppPreferencesFixture {
protected:
    // Derived suites inherit this and may not have started a server, hence the tests for null and
    // empty. The server is stopped before the folder it serves is removed, and the error_code form
    // keeps a failed removal from throwing.
    static void TearDownTestSuite()
    {
        if (sServer != nullptr) NetSetTestCAFile("");
        sServer.reset();
        std::error_code ec;
        if (!sServedRoot.empty()) fs::remove_all(sServedRoot, ec);
        sServedRoot.clear();
    }
    void SetUp() override
    {
        AppPreferencesFixture::SetUp();
        mConfig.emplace("qy-usage", "config");
        mRoot = mConfig->Root();
        ASSERT_FALSE(mRoot.empty());
        TheNotificationDouble().Reset();
        TheClipboardDouble().Reset();
        SetReporting(true);
        // Tests without a server leave here, before the code below that uses sServer, which may be
        // null for them.
        if (!NeedsServer()) return;
        if (sServer == nullptr) {
            sServer = std::make_unique<loopback::Server>();
            std::string folder = "/tmp/qy-usage-served-XXXXXX";
            // mkdtemp() overwrites the XXXXXX in the string itself, so the finished name is taken
            // from folder. On failure sServedRoot stays empty and there is nothing to remove
            // later.
            if (::mkdtemp(folder.data()) != nullptr) sServedRoot = folder;
            loopback::Options options;
            options.root = sServedRoot;
            options.user = "report";
            options.password = "s3cret_pw9";
            if (!sServer->Start(loopback::Kind::kHTTPS, options)) {
                // The reason is copied out before reset() destroys the server that holds it. With
                // sServer null again, the next test makes a new attempt.
                const std::string why = sServer->why();
                sServer.reset();
                // Where the loopback tests are compulsory a server that won't start is a failure;
                // elsewhere the test is skipped with the same reason.
                if (loopback::MustRun()) FAIL() << why;
                GTEST_SKIP() << why;
            }
            // Names the server's own CA file to the network code, so that its certificate can be
            // verified during the HTTPS handshake.
            NetSetTestCAFile(sServer->caFile().string());
        }
        // The log goes on growing through the suite, so a test starts reading at its present end.
        ForgetRequests();
    }
    void TearDown() override
    {
        // Empty values remove the three settings, which is done while the test's configuration
        // folder is still in force.
        for (const char* key : {kUsageReportURLKey, kUsageReportUserKey, kUsageReportPasswordKey}) SetSetting(key, "");
        mConfig.reset();
        AppPreferencesFixture::TearDown();
    }
    virtual bool NeedsServer() const { return true; }
    void SetReporting(bool on) { app->SetPreferenceSource(QY_UsageReport)->QY_UsageReport = on; }
    static void SetSetting(const char* key, const std::string& value)
    {
        CFStringRef k = CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8);
        CFStringRef v = CFStringCreateWithCString(nullptr, value.c_str(), kCFStringEncodingUTF8);
        // An empty value is passed as null, which removes the setting instead of storing an empty
        // string. Both strings were created here, so both are released whichever way it went.
        CFPreferencesSetAppValue(k, value.empty() ? nullptr : v, CFSTR("Qyntel Preferences"));
        CFRelease(v);
        CFRelease(k);
    }
    void Configure(const std::string& url)
    {
        // Stores the address together with the account the server was started with in SetUp(); a
        // different user or password would not get a 200 from "/status/401".
        SetSetting(kUsageReportURLKey, url);
        SetSetting(kUsageReportUserKey, "report");
        SetSetting(kUsageReportPasswordKey, "s3cret_pw9");
    }
    // The server's address on path ("/status/401?").
    static std::string Address(const char* path) { return sServer->base() + path; }
    // Nothing is erased from the server's log. Only the mark moves, so Requests() begins after the
    // lines present now.
    void ForgetRequests() { mLogSeen = sServer->log().size(); }
    // The GETs since the test began or last forgot them, in order.
    std::vector<UsageServerRequest> Requests() const
    {
        std::vector<UsageServerRequest> requests;
        const std::vector<std::string> lines = sServer->log();
        for (size_t i = mLogSeen; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            // Log lines that don't begin with a GET are passed over, so the result can be shorter
            // than the stretch of log read.
            if (line.rfind("GET ", 0) != 0) continue;
            UsageServerRequest r;
            // The target runs from column 4, just after "GET ", to the next space.
            r.target = line.substr(4, line.find(' ', 4) - 4);
            const size_t user = line.find(" user=");
            // " user=" is six characters long and the name runs to the end of the line. A request
            // without a login leaves the user empty.
            if (user != std::string::npos) r.user = line.substr(user + 6);
            requests.push_back(r);
        }
        return requests;
    }
    std::vector<std::string> Kinds() const
    {
        std::vector<std::string> kinds;
        // The kinds stay encoded, so "1:Initiating" is compared as "1%3AInitiating".
        for (const auto& r : Requests()) kinds.push_back(UsageFieldOf(r.target, "Usage"));
        return kinds;
    }

    static inline std::unique_ptr<loopback::Server> sServer;
    static inline std::string sServedRoot;
    size_t mLogSeen = 0;
    std::string mRoot;
    std::optional<ScopedConfigHome> mConfig;
};

TEST_F(UsageTrackerTest, NothingIsSentWhileOffOrWithoutAnHttpsAddress)
{
    const std::string host = "127.0.0.1:" + std::to_string(sServer->port());
    // One row has reporting off with a good address and one has no address. The other three have
    // addresses the tracker refuses: two with the wrong scheme and one with a login written into
    // it.
    const struct {
        bool reporting;
        std::string url;
    } cases[] = {
        {false, Address("/status/401?")},
        {true, ""},
        {true, "http://" + host + "/status/401?"},
        {true, "ftp://" + host + "/status/401?"},
        {true, "https://name:pw@" + host + "/status/401?"},
    };
    for (const auto& c : cases) {
        SetReporting(c.reporting);
        Configure(c.url);
        // The capture begins before the tracker exists and ends after its block closes, so output
        // from its construction and destruction is included.
        testing::internal::CaptureStderr();
        {
            UsageTracker tracker;
            const std::string start = Str(tracker.GetPendingMessage());
            // The start message took number 1 during construction and is waiting, so the next
            // number is 2.
            EXPECT_EQ(tracker.GetSequence(), 2);
            tracker.UploadStats();
            // The statistics message is dropped and its number used again.
            EXPECT_EQ(tracker.GetSequence(), 2) << c.url;
            EXPECT_EQ(Str(tracker.GetPendingMessage()), start);
            tracker.EnableReporting();
            tracker.ReportAssertion("a", "File", 1);
            tracker.FinalReport();
        }
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(Requests().empty()) << c.url;
        // A refused address is reported once, and never with its password.
        const bool refused = c.reporting && !c.url.empty();
        EXPECT_EQ(said.empty(), !refused) << c.url << ": " << said;
        // The one line break, if there is text at all, must be its last character. Three more
        // sending attempts follow the first, and they must not add a second line.
        EXPECT_EQ(said.find('\n'), said.empty() ? std::string::npos : said.size() - 1) << said;
        // "pw" occurs both in the address with a login and in the configured password, so this one
        // search covers the two.
        EXPECT_EQ(said.find("pw"), std::string::npos);
    }
}

TEST_F(UsageTrackerTest, FinalReportSendsStartStatisticsAndFinalInOrder)
{
    // This address has no "?" at its end, unlike the others. The targets checked below do have
    // one, so the tracker must add it.
    Configure(Address("/status/401"));
    UsageTracker tracker;
    tracker.AddUsage(2, 3.0f);
    tracker.AddUsage(77, 1.0f);
    tracker.AddUsage(78, 5.0f);  // no such counter
    const std::string id = std::to_string(tracker.GetUsageID());
    tracker.FinalReport();
    const std::vector<UsageServerRequest> requests = Requests();
    ASSERT_EQ(Kinds(), (std::vector<std::string>{"1%3AInitiating", "2%3AReporting", "3%3AFinalizing"}));
    for (size_t i = 0; i < requests.size(); ++i) {
        const UsageServerRequest& r = requests[i];
        EXPECT_EQ(r.target.rfind("/status/401?&Usage=", 0), 0u) << r.target;
        EXPECT_EQ(UsageFieldOf(r.target, "UsageID"), id);
        EXPECT_EQ(UsageFieldOf(r.target, "Sequence"), std::to_string(i + 1));
        // The account goes in the Basic login, never into the address.
        EXPECT_EQ(r.user, "report");
        EXPECT_EQ(r.target.find("s3cret"), std::string::npos);
    }
    // The 78 counters in slot order, comma-separated.
    std::vector<std::string> counters;
    std::string stats = UsageFieldOf(requests[1].target, "Stats");
    // Cuts the text at "%2C", an encoded comma three characters long, and erases each piece with
    // its separator. The last counter has no separator after it and is added below.
    for (size_t p; (p = stats.find("%2C")) != std::string::npos; stats.erase(0, p + 3)) counters.push_back(stats.substr(0, p));
    counters.push_back(stats);
    // The slots are 0 to 77, so 77 is the last valid index and the amount given for 78 above is
    // ignored.
    ASSERT_EQ(counters.size(), 78u);
    EXPECT_EQ(counters[2], "3");
    EXPECT_EQ(counters[77], "1");
    EXPECT_EQ(counters[76], "0");
    // The start and final messages carry the machine description.
    for (size_t i : {size_t{0}, size_t{2}}) {
        EXPECT_EQ(UsageFieldOf(requests[i].target, "Endian"), "Little");
        EXPECT_NE(UsageFieldOf(requests[i].target, "OSVersion"), "(none)");
        EXPECT_NE(UsageFieldOf(requests[i].target, "Processors"), "(none)");
    }
    EXPECT_EQ(UsageFieldOf(requests[1].target, "Endian"), "(none)");
    // A new usage period begins with its start message waiting.
    EXPECT_EQ(tracker.GetCounter(2), 0.0f);
    // Puts "&" in place of the first character so that UsageFieldOf() can find its marker whatever
    // character the waiting text begins with.
    EXPECT_EQ(UsageFieldOf("&" + Str(tracker.GetPendingMessage()).substr(1), "Usage"), "1%3AInitiating");
}

TEST_F(UsageTrackerTest, AKeptLowestCounterTakesOnlyLowerValuesOnceSet)
{
    UsageTracker tracker;
    // The counter starts at 0, yet the first 104 is taken, so zero means not set yet and not a
    // lowest value. After that 125 is ignored, 95 and 0.5 replace what is there, and 7 is ignored.
    const struct {
        float given;
        float kept;
    } steps[] = {{104, 104}, {125, 104}, {95, 95}, {0.5f, 0.5f}, {7, 0.5f}};
    for (const auto& s : steps) {
        tracker.KeepLowestUsage(73, s.given);
        EXPECT_EQ(tracker.GetCounter(73), s.kept) << s.given;
    }
    tracker.KeepLowestUsage(78, 1.0f);   // no such counter: nothing happens
    // Reading a slot past the end gives 0 and does not fail.
    EXPECT_EQ(tracker.GetCounter(78), 0.0f);
}

TEST_F(UsageTrackerTest, FinalReportCountsTheOpenIdleStretch)
{
    Configure(Address("/status/401?"));
    const struct {
        UInt32 idleSeconds;
        const char* counted;
    } cases[] = {{45, "45"}, {30, "0"}};
    for (const auto& c : cases) {
        // The ticks are frozen before the manager is made, so the stretch has exactly the length
        // added below. There are 60 ticks to a second: 45 seconds are 2700 ticks.
        TheEventPumpDouble().FixTicks(600);
        TaskManager manager;  // the program's manager while it lives
        manager.DoTasks(false);  // nothing queued: the idle stretch starts
        TheEventPumpDouble().AdvanceTicks(c.idleSeconds * 60);
        // Drops the previous round's requests, so that index 0 below is this round's start message
        // and index 1 its statistics.
        ForgetRequests();
        {
            UsageTracker tracker;
            tracker.FinalReport();
        }
        // Lets the ticks run again before the checks; a failing ASSERT returns at once and would
        // otherwise leave them frozen for later tests.
        TheEventPumpDouble().ReleaseTicks();
        const std::vector<UsageServerRequest> requests = Requests();
        ASSERT_GE(requests.size(), 2u);
        std::string stats = UsageFieldOf(requests[1].target, "Stats");
        // Removes slot 0 and its separator, so the next piece is slot 1, which holds the idle
        // seconds.
        stats.erase(0, stats.find("%2C") + 3);
        EXPECT_EQ(stats.substr(0, stats.find("%2C")), c.counted) << c.idleSeconds;
        // The stretch is closed: nothing is counted twice.
        EXPECT_EQ(manager.CloseIdleStretch(), 0u);
    }
}

TEST_F(UsageTrackerTest, UnsentMessagesStayPendingAndNumbersAreReused)
{
    Configure(Address("/status/500?"));
    UsageTracker tracker;
    const std::string start = Str(tracker.GetPendingMessage());
    SString message("&Usage=x");
    // The result is the HTTP status itself. The message given here goes out alone, without the
    // waiting start message.
    EXPECT_EQ(tracker.UploadToServer(message), 500);
    tracker.UploadStats();
    EXPECT_EQ(Str(tracker.GetPendingMessage()), start);
    // The failed statistics message gave its number 2 back, while the start message keeps number 1
    // and goes on waiting.
    EXPECT_EQ(tracker.GetSequence(), 2);
    // All were tried and refused by the server.
    EXPECT_EQ(Kinds(), (std::vector<std::string>{"x", "1%3AInitiating", "2%3AReporting"}));
    // "/status/401" answers 200 only to the report account's login: the
    // waiting messages go, numbered on.
    Configure(Address("/status/401?"));
    ForgetRequests();
    // Sends the waiting start message, then fresh statistics under the reused number 2, and then
    // its own message as number 3. Nothing is left pending.
    tracker.EnableReporting();
    const std::vector<UsageServerRequest> requests = Requests();
    EXPECT_EQ(Kinds(), (std::vector<std::string>{"1%3AInitiating", "2%3AReporting", "5%3AEnabling"}));
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(UsageFieldOf(requests[1].target, "Sequence"), "2");
    EXPECT_EQ(UsageFieldOf(requests[2].target, "Sequence"), "3");
    EXPECT_EQ(Str(tracker.GetPendingMessage()), "");
}

TEST_F(UsageTrackerTest, SwitchingOffSendsNothingAndDropsWhatWaits)
{
    Configure(Address("/status/401?"));
    UsageTracker tracker;
    tracker.AddUsage(5, 2.0f);
    SetReporting(false);
    // Reporting is already off in the preferences, so even the closing message is not sent and the
    // result is false.
    EXPECT_FALSE(tracker.DisableReporting());
    EXPECT_TRUE(Requests().empty());
    EXPECT_EQ(tracker.GetCounter(5), 0.0f);
    // Counters and waiting messages are dropped and a new period begins. Its start message has
    // number 1, so the next number is 2.
    EXPECT_EQ(tracker.GetSequence(), 2);
    // Switched on again, only the new period's messages go.
    SetReporting(true);
    tracker.EnableReporting();
    // There is just one start message in the list, which shows that the dropped period's own did
    // not survive.
    EXPECT_EQ(Kinds(), (std::vector<std::string>{"1%3AInitiating", "2%3AReporting", "5%3AEnabling"}));
}

TEST_F(UsageTrackerTest, AssertionReportFollowsTheStatistics)
{
    Configure(Address("/status/401?"));
    UsageTracker tracker;
    tracker.ReportAssertion("a & b == c", "Source/Data/Tasks/TaskManager", 411);
    ASSERT_EQ(Kinds(), (std::vector<std::string>{"1%3AInitiating", "2%3AReporting", "6%3AAssertLog"}));
    const std::string url = Requests()[2].target;
    // The ampersand first becomes a plus sign and is then encoded, so " & " arrives as
    // "%20%2B%20".
    EXPECT_EQ(UsageFieldOf(url, "Assertion"), "a%20%2B%20b%20%3D%3D%20c");
    EXPECT_EQ(UsageFieldOf(url, "Filename"), "Source%2FData%2FTasks%2FTaskManager");
    EXPECT_EQ(UsageFieldOf(url, "linenum"), "411");
}

TEST_F(UsageTrackerTest, EveryFailedCheckReachesTheApplicationsTracker)
{
    Configure(Address("/status/401?"));
    UsageTracker tracker;
    // AssertionFailed() finds the tracker through this global. It has to be cleared again before
    // the local tracker is destroyed, or it would point at a dead object.
    gUsageTracker = &tracker;
    TheFailedCheckDouble().reports.clear();
    // The exception is caught by EXPECT_THROW, so the loop goes on and the global is cleared
    // below. The two line numbers, 120 and 121, make the reports distinguishable.
    for (int i = 0; i < 2; ++i) EXPECT_THROW(AssertionFailed("x > 0", "Source/Data/Gates/FGate.cpp", 120 + i), LException);
    gUsageTracker = nullptr;
    EXPECT_EQ(TheFailedCheckDouble().reports.size(), 2u);
    std::vector<std::string> lines;
    for (const auto& r : Requests())
        if (UsageFieldOf(r.target, "Usage") == "6%3AAssertLog")
            lines.push_back(UsageFieldOf(r.target, "Filename") + ":" + UsageFieldOf(r.target, "linenum"));
    // Only the file's name arrives, without its folders, although the failed check was given a
    // path. A second failure in the same file is reported like the first.
    EXPECT_EQ(lines, (std::vector<std::string>{"FGate.cpp:120", "FGate.cpp:121"}));
}

TEST(UsageFieldTest, ValuesArePercentEncodedAfterAmpersandsBecomePlus)
{
    // Letters, digits and "-", "_", ".", "~" pass unchanged. A key is encoded like a value, a
    // character of two UTF-8 bytes becomes two escapes, such as C3 BC to "%C3%BC", and an empty
    // value still yields its field.
    const struct {
        const char* key;
        const char* value;
        const char* field;
    } cases[] = {
        {"Version", "4.6.1", "&Version=4.6.1"},
        {"Username", "Ann & Bob", "&Username=Ann%20%2B%20Bob"},
        {"MachineName", "lab-pc_2~x", "&MachineName=lab-pc_2~x"},
        {"Exception type", "a=b?c#d%", "&Exception%20type=a%3Db%3Fc%23d%25"},
        {"Username", "J\xC3\xBCrgen", "&Username=J%C3%BCrgen"},
        {"IP", "", "&IP="},
    };
    for (const auto& c : cases) {
        SString message;
        AppendUsageField(message, c.key, c.value);
        EXPECT_EQ(Str(message), c.field);
    }
}

TEST_F(UsageTrackerTest, PreReleaseVersionsKeepReportsOnTheClipboard)
{
    Configure(Address("/status/401?"));
    {
        // A letter before the first digit does not make a pre-release version, but the one after
        // the digits in "4.6.1a2" does.
        UsageTrackerVersion release("a4.6");
        EXPECT_FALSE(release.InLocalCopyMode());
        EXPECT_EQ(UsageFieldOf(Str(release.GetInfoSuffix()), "Version"), "a4.6");
    }
    // Forgets whatever the release tracker may have sent, so the empty list checked below concerns
    // the pre-release tracker alone.
    ForgetRequests();
    TheNotificationDouble().Reset();
    UsageTrackerVersion pre("4.6.1a2");
    EXPECT_TRUE(pre.InLocalCopyMode());
    SString message("&Usage=x&Sequence=1");
    // Nothing goes over the network in this mode, so the result is 0 and not an HTTP status. The
    // text is kept without its leading "&" and ends in a carriage return.
    EXPECT_EQ(pre.UploadToServer(message), 0);
    EXPECT_EQ(Str(pre.GetLocalCopyText()), "Usage=x&Sequence=1\r");
    pre.FinalReport();
    EXPECT_TRUE(Requests().empty());
    std::string copied;
    ASSERT_TRUE(TheClipboardDouble().Fetch('TEXT', copied));
    // The clipboard begins with the message kept earlier and goes on with those of the final
    // report, so the local copy adds up over calls and is handed over as a whole.
    EXPECT_EQ(copied.rfind("Usage=x&Sequence=1\r", 0), 0u);
    EXPECT_NE(copied.find("Usage=3%3AFinalizing"), std::string::npos);
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_EQ(TheNotificationDouble().notices[0].message, "Upload stats copied to clipboard.");
}

// Crash logs: a folder the test fills.
class UsageCrashLogTest : public UsageTrackerTest {
protected:
    // Makes SetUp() return before it starts a server. sServer may therefore be null here, so these
    // tests must not call Requests(), Kinds() or ForgetRequests().
    bool NeedsServer() const override { return false; }
    static std::string DayName(int daysFromToday)
    {
        // A negative number gives a past day: -1 is yesterday. The date is written in local time
        // and the time of day in the name is fixed, so only the date varies.
        std::time_t t = std::time(nullptr) + daysFromToday * 86400L;
        std::tm local{};
        localtime_r(&t, &local);
        char buffer[32];
        std::strftime(buffer, sizeof buffer, "Qyntel_%Y-%m-%d-101500", &local);
        return std::string(buffer) + "_lab.crash";
    }
    std::string Write(const std::string& name, const std::string& text)
    {
        fs::create_directories(mRoot + "/logs");
        std::ofstream(mRoot + "/logs/" + name, std::ios::binary) << text;
        // Returns the folder and not the file, since GetCrashReports() takes a folder. Writing the
        // same name again replaces the log, while another name adds a second one beside it.
        return mRoot + "/logs";
    }
    // A frame line: its number, then the text the report keeps from column 36.
    static std::string Frame(int level, const std::string& what)
    {
        std::string line = std::to_string(level);
        // Pads the number with spaces to 35 characters, so the text begins at column 36 whether
        // the number has one digit or two.
        line.resize(35, ' ');
        return line + what + "\n";
    }
    static std::string Header()
    {
        return "Process:         qyntel [311]\n"
               "Version:         4.6.1 (4610)\n"
               "Exception Type:  EXC_BAD_ACCESS & more\n"
               "Exception Codes: KERN_INVALID_ADDRESS at 0x0\n\n";
    }
};

TEST_F(UsageCrashLogTest, OnlyLogsOfTheLastThreeDaysAreReported)
{
    const std::string body = Header() + "Thread 0 Crashed:\n" + Frame(0, "FSample::Read + 12");
    const struct {
        int day;
        // The three days are today, yesterday and the day before. A log dated three days back is
        // too old, and one dated tomorrow is not taken either.
        bool reported;
    } cases[] = {{0, true}, {-1, true}, {-2, true}, {-3, false}, {1, false}};
    for (const auto& c : cases) {
        // Empties the folder first, or a log left by an earlier row would be reported in place of
        // this one.
        fs::remove_all(mRoot + "/logs");
        const std::string folder = Write(DayName(c.day), body);
        UsageTracker tracker;
        tracker.GetCrashReports(folder);
        EXPECT_EQ(tracker.GetCrashReport1().Length() > 0, c.reported) << c.day;
    }
    // No folder, or no log of the program: nothing.
    fs::remove_all(mRoot + "/logs");
    UsageTracker tracker;
    // This log has today's date and a crashed thread but a name that doesn't begin with the
    // program's, so the name alone decides.
    tracker.GetCrashReports(Write("Other_" + DayName(0), body));
    EXPECT_EQ(tracker.GetCrashReport1().Length(), 0);
    tracker.GetCrashReports(mRoot + "/missing");
    EXPECT_EQ(tracker.GetCrashReport1().Length(), 0);
}

TEST_F(UsageCrashLogTest, CrashedThreadGivesAtMostThirtyLevels)
{
    std::string body = Header() + "Thread 0:\n" + "Thread 1 Crashed:\n";
    // Writes 40 frames, of which the levels 0 to 29 are kept. "Thread 0:" has no frames here, so
    // none from the main thread are mixed in.
    for (int i = 0; i < 40; ++i) body += Frame(i, "f" + std::to_string(i));
    UsageTracker tracker;
    tracker.GetCrashReports(Write(DayName(0), body));
    // The two parts are joined because the limit on levels applies to the report as a whole,
    // wherever it is divided.
    const std::string report = Str(tracker.GetCrashReport1()) + Str(tracker.GetCrashReport2());
    EXPECT_EQ(UsageFieldOf(report, "Usage"), "0%3ACrashLog");
    EXPECT_EQ(UsageFieldOf(report, "UsageID"), std::to_string(tracker.GetUsageID()));
    EXPECT_EQ(UsageFieldOf(report, "Version"), "4.6.1%20%284610%29");
    EXPECT_EQ(UsageFieldOf(report, "Exception%20type"), "EXC_BAD_ACCESS%20%2B%20more");
    EXPECT_EQ(UsageFieldOf(report, "Exception%20codes"), "KERN_INVALID_ADDRESS%20at%200x0");
    EXPECT_EQ(UsageFieldOf(report, "Level%200"), "f0");
    EXPECT_EQ(UsageFieldOf(report, "Level%2029"), "f29");
    EXPECT_EQ(UsageFieldOf(report, "Level%2030"), "(none)");
    // Without a crashed thread nothing is reported.
    tracker.GetCrashReports(Write(DayName(0), Header() + "Thread 0:\n" + Frame(0, "main")));
    EXPECT_EQ(tracker.GetCrashReport1().Length(), 0);
}

TEST_F(UsageCrashLogTest, LongReportsContinueInASecondPart)
{
    std::string body = Header() + "Thread 2 Crashed:\n";
    // Thirty levels of 100 characters come to more than 3000 even without their field names, which
    // is more than the 2000 characters allowed for the first part.
    for (int i = 0; i < 30; ++i) body += Frame(i, std::string(100, 'a' + i % 26));
    UsageTracker tracker;
    tracker.GetCrashReports(Write(DayName(0), body));
    const std::string first = Str(tracker.GetCrashReport1());
    const std::string second = Str(tracker.GetCrashReport2());
    EXPECT_LE(first.size(), 2000u);
    // The second part has its own kind, "0b:CrashLog", and repeats the usage ID so that the two
    // can be matched.
    EXPECT_EQ(second.rfind("&Usage=0b%3ACrashLog&UsageID=" + std::to_string(tracker.GetUsageID()), 0), 0u);
    // Every level once, in order, the first part's before the second's.
    const std::string both = first + second;
    size_t last = 0;
    for (int i = 0; i < 30; ++i) {
        // The closing "=" keeps level 1 from matching inside levels 10 to 19.
        const size_t at = both.find("&Level%20" + std::to_string(i) + "=");
        ASSERT_NE(at, std::string::npos) << i;
        EXPECT_GT(at, last);
        last = at;
    }
    // The last level must be missing from the first part, which proves that the report really was
    // divided.
    EXPECT_EQ(first.find("Level%2029"), std::string::npos);
}

TEST_F(UsageCrashLogTest, MainThreadFramesFollowFromLevelFour)
{
    std::string body = Header() + "Thread 0:\n";
    for (int i = 0; i < 8; ++i) body += Frame(i, "main" + std::to_string(i));
    // The crashed thread has only levels 0 and 1. The blank line before its heading ends the main
    // thread's frames.
    body += "\nThread 3 Crashed:\n" + Frame(0, "crash0") + Frame(1, "crash1") + "\n";
    UsageTracker tracker;
    tracker.GetCrashReports(Write(DayName(0), body));
    const std::string report = Str(tracker.GetCrashReport1());
    EXPECT_EQ(UsageFieldOf(report, "Level%201"), "crash1");
    // Level 2 is not where the main thread's fifth line (its frame 4) lies.
    EXPECT_EQ(UsageFieldOf(report, "Level%204"), "main4");
    EXPECT_EQ(UsageFieldOf(report, "Level%207"), "main7");
    EXPECT_EQ(report.find("main3"), std::string::npos);
}

}  // namespace
