/*
 * Counts usage figures for one usage period and reports them, with machine details and excerpts of
 * a crash log, as query fields appended to a configured address. Messages are built by chaining
 * "&key=value" fields. Start, final and crash messages wait in members until UploadInfo gets them
 * through, while statistics are built and sent on the spot. They all pass UploadToServer, which
 * checks the preference and picks the server or the local text. Initialize both opens a period and
 * wipes the previous one, so whatever still has to go out must be sent or copied before it runs.
 */
#include "Source/Data/HighLevelAppObjects/UsageTracker.h"

#include "Platform/CoreFoundation/CFPreferences.h"
#include "Platform/CoreFoundation/CFString.h"
#include "Platform/Framework/UScrap.h"
#include "Platform/Network/NetStreams.h"
#include "Platform/Multiprocessing/Multiprocessing.h"
#include "Platform/Toolbox/DateTimeUtils.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/MemoryMgmt/SMemoryManager.h"
#include "SClass/Strings/SStringFormat.h"
#include "Source/Data/FTP/FURLProcessing.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Tasks/TaskManager.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

const char* const kUsageReportURLKey = "UsageReportURL";
const char* const kUsageReportUserKey = "UsageReportUser";
const char* const kUsageReportPasswordKey = "UsageReportPassword";

UsageTracker* gUsageTracker = nullptr;

namespace {

constexpr const char* kUsageStoreDomain = "Qyntel Preferences";
constexpr SInt32 kUsageReportTimeoutSeconds = 8;
// Compared with the length of the encoded text, so a character sent as "%20" counts as three.
constexpr size_t kCrashReportPartLimit = 2000;
constexpr int kCrashStackLevels = 30;

UInt32 UsageNow()
{
    UInt32 now = 0;
    GetDateTime(&now);
    return now;
}

// Without a preferences manager the answer is no, so a tracker that outlives the manager or is
// made before it sends nothing.
bool UsageReportingOn()
{
    return gPrefsMgr != nullptr && gPrefsMgr->GetPreferenceSource(QY_UsageReport)->QY_UsageReport;
}

std::string UsageStoreSetting(const char* key)
{
    CFStringRef domain = CFStringCreateWithCString(nullptr, kUsageStoreDomain, kCFStringEncodingUTF8);
    std::string text = QYCFPreferencesCopyAppString(key, domain);
    // The Create call hands over ownership, so the domain string is released here once the lookup
    // has made its own text.
    CFRelease(domain);
    return text;
}

// Takes the first non-loopback interface with a six-byte link address; the result is empty when
// the list can't be read or no interface fits.
std::string UsageHardwareAddress()
{
    std::string text;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return text;
    for (ifaddrs* a = list; a != nullptr && text.empty(); a = a->ifa_next) {
        // ifa_addr may be null for an interface without an address, so that test has to come
        // before the family is read.
        if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_PACKET || (a->ifa_flags & IFF_LOOPBACK)) continue;
        const auto* ll = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
        if (ll->sll_halen != 6) continue;
        // Six two-digit groups, five colons and the closing null: 12 + 5 + 1 = 18.
        char buffer[18];
        std::snprintf(buffer, sizeof buffer, "%02x:%02x:%02x:%02x:%02x:%02x", ll->sll_addr[0], ll->sll_addr[1],
                      ll->sll_addr[2], ll->sll_addr[3], ll->sll_addr[4], ll->sll_addr[5]);
        text = buffer;
    }
    freeifaddrs(list);
    return text;
}

// Same walk as for the hardware address, but over IPv4 entries: the first one that is not loopback
// wins, and failure gives an empty text.
std::string UsageIPv4Address()
{
    std::string text;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return text;
    for (ifaddrs* a = list; a != nullptr && text.empty(); a = a->ifa_next) {
        if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET || (a->ifa_flags & IFF_LOOPBACK)) continue;
        char buffer[INET_ADDRSTRLEN];
        if (inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr, buffer, sizeof buffer))
            text = buffer;
    }
    freeifaddrs(list);
    return text;
}

std::string UsageUserFullName()
{
    // The result points into storage of the C library that a later lookup may overwrite, so the
    // strings are copied out before returning.
    const passwd* pw = getpwuid(getuid());
    if (pw == nullptr) return std::string();
    std::string gecos = pw->pw_gecos != nullptr ? pw->pw_gecos : "";
    // The field is a comma-separated list with the full name first: "Full Name,Room 4" gives "Full
    // Name". Without a comma find returns npos and the whole text stays. An empty name falls back
    // to the login name.
    gecos = gecos.substr(0, gecos.find(','));
    return gecos.empty() ? std::string(pw->pw_name) : gecos;
}

// "6.1.0-13-amd64" gives "6.1.0"; missing parts are 0.
std::string UsageSystemVersion()
{
    utsname names{};
    if (uname(&names) != 0) return "0.0.0";
    long parts[3] = {0, 0, 0};
    const char* p = names.release;
    for (int i = 0; i < 3; ++i) {
        char* end = nullptr;
        // The number is stored before the test for a dot, so the last part counts although "-"
        // follows it. For "6.1-rc" the loop stores 6 and 1, stops at "-", and the third part stays
        // 0.
        parts[i] = std::strtol(p, &end, 10);
        if (end == p || *end != '.') break;
        p = end + 1;
    }
    return std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." + std::to_string(parts[2]);
}

// Days since 1970-01-01 of a calendar date (proleptic Gregorian).
long UsageDaysFromCivil(long y, long m, long d)
{
    // January and February count as months 10 and 11 of the year before, which puts the leap day
    // at the end of the counted year.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted by 399 first to round down to
    // the start of their 400-year era.
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01. For
    // 1970-01-01 itself: era 4, yoe 369, doy 306, doe 135080, and 584388 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

// Accepts plain digits only, no sign or blank. On false, out is unspecified for the caller:
// untouched when the text is too short, partly built when a non-digit turns up.
bool UsageDigits(const std::string& s, size_t from, size_t count, long& out)
{
    if (from + count > s.size()) return false;
    out = 0;
    for (size_t i = from; i < from + count; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        out = out * 10 + (s[i] - '0');
    }
    return true;
}

}  // namespace

std::string UsageQueryEncode(const std::string& text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // The bytes are taken as unsigned, since a negative char would give a negative index into
    // kHex. Multi-byte characters are encoded byte by byte.
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // High half first, then low half: a comma, 0x2C, becomes "%2C".
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

void AppendUsageField(SString& message, const char* key, const std::string& value)
{
    std::string plain = value;
    std::replace(plain.begin(), plain.end(), '&', '+');
    // The leading "&" on every field lets whole messages and suffixes be joined by plain
    // appending.
    const std::string field = "&" + UsageQueryEncode(key) + "=" + UsageQueryEncode(plain);
    message.Append(field.c_str(), static_cast<SInt32>(field.size()));
}

// While the constructor runs, virtual calls reach this class's own AppVersion. A subclass's
// version text shows up only from a later CreateInfoSuffix on.
UsageTracker::UsageTracker() { Initialize(); }

UsageTracker::~UsageTracker()
{
    // Cleared before the last report, so code that looks up the global tracker meanwhile doesn't
    // find one that is being destroyed.
    if (gUsageTracker == this) gUsageTracker = nullptr;
    // An exception leaving a destructor would end the program, so it stops here.
    try {
        FinalReport();
    } catch (...) {
        // Quitting goes on without the last report.
    }
}

SString UsageTracker::AppVersion() { return GetAppVersionString(); }

void UsageTracker::AddUsage(SInt32 counter, float value)
{
    if (counter >= 0 && counter < kCounterCount) fCounters[static_cast<size_t>(counter)] += value;
}

// Zero means "nothing kept yet". The values 7, 3, 0, 5 in turn leave 7, 3, 0 and then 5.
void UsageTracker::KeepLowestUsage(SInt32 counter, float value)
{
    if (counter < 0 || counter >= kCounterCount) return;
    float& kept = fCounters[static_cast<size_t>(counter)];
    if (kept == 0 || value < kept) kept = value;
}

float UsageTracker::GetCounter(SInt32 counter) const
{
    return counter >= 0 && counter < kCounterCount ? fCounters[static_cast<size_t>(counter)] : 0.0f;
}

void UsageTracker::AppendHeader(SString& message, const char* kind, UInt32 now)
{
    AppendUsageField(message, "Usage", kind);
    AppendUsageField(message, "UsageID", std::to_string(fUsageID));
    AppendUsageField(message, "Timestamp", std::to_string(now));
    // The number is used up when the header is written, not when the message is sent. The start
    // message gets 1 and leaves fSequence at 2.
    AppendUsageField(message, "Sequence", std::to_string(fSequence++));
}

// Leaves fForced, fUploadMode, fLocalCopy and fToldRefusal alone, so these modes carry over from
// one period to the next.
void UsageTracker::Initialize()
{
    fLocalCopyText.Assign("");
    fSequence = 1;
    fPendingMessage.Assign("");
    fCrashReport1.Assign("");
    fCrashReport2.Assign("");
    fCounters.assign(kCounterCount, 0.0f);
    fPeriodStart = UsageNow();
    fLastReport = fPeriodStart;
    // Must be set before the crash reports and the header are built, as both write the ID into
    // their text.
    fUsageID = static_cast<UInt32>(random());
    // This platform keeps no crash logs for the program.
    GetCrashReports(std::string());
    AppendHeader(fPendingMessage, "1:Initiating", fPeriodStart);
    CreateInfoSuffix();
    fPendingMessage.Append(fInfoSuffix);
}

void UsageTracker::RecordOtherStats()
{
    // Keeps the higher value, so repeated calls within a period record a peak and can't lower it.
    fCounters[69] = std::max(fCounters[69], SMemoryManager::sMaxAllocatedMemory);
    fCounters[70] = std::max(fCounters[70], SMemoryManager::sMaxManagedMemory);
}

void UsageTracker::UploadStats()
{
    RecordOtherStats();
    // Goes first so that a waiting start message or crash report is tried before the statistics of
    // the same period.
    UploadInfo();
    const UInt32 now = UsageNow();
    // Assigned, not added: the counter holds the seconds since the period began, however often
    // statistics are sent.
    fCounters[0] = static_cast<float>(now - fPeriodStart);
    fCounters[71] =
        gPrefsMgr != nullptr && gPrefsMgr->GetPreferenceSource(QY_EnableGeneralUndo)->QY_EnableGeneralUndo ? 1.0f
                                                                                                           : 0.0f;
    SString message;
    AppendHeader(message, "2:Reporting", now);
    SString stats;
    for (size_t i = 0; i < fCounters.size(); ++i) {
        if (i > 0) stats.Append(",");
        stats.Append(fCounters[i], 0);
    }
    std::string statsText = StdOfSString(stats);
    for (char& c : statsText)
        if (static_cast<unsigned char>(c) < 32) c = ' ';
    AppendUsageField(message, "Stats", statsText);
    // A failed report is not queued. Its number is given back and the counters stay as they are,
    // so the next report reuses the number with the current totals: 4 was taken, fSequence went to
    // 5 and returns to 4.
    if (UploadToServer(message) != 0) --fSequence;
    fLastReport = now;
}

void UsageTracker::UploadInfo()
{
    // Each part is tried on its own; a failure of one doesn't hold back the next.
    for (SString* part : {&fCrashReport1, &fCrashReport2, &fPendingMessage})
        if (part->Length() > 0 && UploadToServer(*part) == 0) part->Assign("");
}

void UsageTracker::FinalReport()
{
    // Taken before the uploads, so the final message carries the time the call began and not the
    // time after the transfers.
    const UInt32 now = UsageNow();
    // Added before UploadStats, so the last statistics include the stretch that is closed here.
    if (gTaskManager != nullptr) fCounters[1] += static_cast<float>(gTaskManager->CloseIdleStretch());
    UploadStats();
    // If the start message is still waiting, the final one is appended to it and both go out as a
    // single text.
    AppendHeader(fPendingMessage, "3:Finalizing", now);
    CreateInfoSuffix();
    fPendingMessage.Append(fInfoSuffix);
    UploadInfo();
    // Has to come before Initialize, which empties fLocalCopyText.
    if (fLocalCopy && fLocalCopyText.Length() > 0) {
        UScrap::SetData('TEXT', fLocalCopyText.Data(), fLocalCopyText.Length(), true);
        Notify("Upload stats copied to clipboard.");
    }
    Initialize();
}

void UsageTracker::EnableReporting()
{
    UploadStats();
    SString message;
    AppendHeader(message, "5:Enabling", UsageNow());
    UploadToServer(message);
}

bool UsageTracker::DisableReporting()
{
    // Switched off, nothing more is sent: what was waiting is dropped with
    // the counters, and a new usage period starts.
    Initialize();
    return fForced;
}

void UsageTracker::ReportAssertion(const char* expression, const char* fileName, long line)
{
    if (!fForced && !UsageReportingOn()) return;
    SString message;
    AppendUsageField(message, "Usage", "6:AssertLog");
    AppendUsageField(message, "UsageID", std::to_string(fUsageID));
    AppendUsageField(message, "Assertion", expression != nullptr ? expression : "");
    AppendUsageField(message, "Filename", fileName != nullptr ? fileName : "");
    AppendUsageField(message, "linenum", std::to_string(line));
    // The statistics go ahead of the assertion message, which has no header of its own and so
    // takes no sequence number.
    UploadStats();
    UploadToServer(message);
}

SInt16 UsageTracker::UploadToServer(SString& message)
{
    if (!fForced && !UsageReportingOn()) return 1;
    SInt16 result = 0;
    // With uploading off, result stays 0. Callers then treat the message as delivered and clear it
    // once it is in the local text.
    if (fUploadMode) result = SendToConfiguredServer(message);
    if (fLocalCopy) {
        // Drops the leading "&"; the return added after it puts each message on its own line.
        if (message.Length() > 1) fLocalCopyText.Append(message.Data() + 1, message.Length() - 1);
        fLocalCopyText.Append('\r');
    }
    return fUploadMode ? result : SInt16(0);
}

SInt16 UsageTracker::SendToConfiguredServer(const SString& message)
{
    // The settings are read again for each message, so a changed address applies to the next one.
    const std::string url = UsageStoreSetting(kUsageReportURLKey);
    // Gives the same code as switched-off reporting; being nonzero, it keeps pending messages in
    // place.
    if (url.empty()) return 1;
    // A login in the address would put a secret into the request line.
    if (!NetURLHasScheme(url, "https") || NetURLWithoutLogin(url) != url) {
        // Printed once per tracker, though each later attempt is still refused.
        if (!fToldRefusal)
            std::fprintf(stderr, "Usage reports go only to an https address without user name; none sent.\n");
        fToldRefusal = true;
        return paramErr;
    }
    SString full(url.c_str());
    // Fields start with "&", so an address ending in "/report" becomes "/report?&Usage=..." and
    // one that already has "?k=1" simply goes on with "&Usage=...".
    if (url.find('?') == std::string::npos) full.Append("?");
    full.Append(message);
    SString user(UsageStoreSetting(kUsageReportUserKey).c_str());
    SString password(UsageStoreSetting(kUsageReportPasswordKey).c_str());
    return static_cast<SInt16>(FURLProcessing::AuthenticateURLGet(user, password, full, kUsageReportTimeoutSeconds));
}

void UsageTracker::CreateInfoSuffix()
{
    fInfoSuffix.Assign("");
    const std::string version = StdOfSString(AppVersion());
    AppendUsageField(fInfoSuffix, "Version", version);
    // A pre-release ("4.6.1a2") keeps its reports on the clipboard.
    if (version.find('a', 1) != std::string::npos) {
        fUploadMode = false;
        fLocalCopy = true;
    }
    AppendUsageField(fInfoSuffix, "HWA", UsageHardwareAddress());
    AppendUsageField(fInfoSuffix, "IP", UsageIPv4Address());
    char host[256] = {};
    // One byte less than the buffer is offered, so the zeroed last byte ends the name even if it
    // was cut off.
    if (gethostname(host, sizeof host - 1) != 0) host[0] = 0;
    AppendUsageField(fInfoSuffix, "MachineName", host);
    AppendUsageField(fInfoSuffix, "Username", UsageUserFullName());
    AppendUsageField(fInfoSuffix, "OSVersion", UsageSystemVersion());
    AppendUsageField(fInfoSuffix, "Endian", "Little");
    AppendUsageField(fInfoSuffix, "Processors", std::to_string(MPProcessorsScheduled()));
}

// Picks one log file, checks the date in its name, splits it into lines, finds the headers and
// then copies stack frames into one or two messages. Both reports are cleared first, so an early
// return leaves none pending.
void UsageTracker::GetCrashReports(const std::string& folder)
{
    namespace fs = std::filesystem;
    fCrashReport1.Assign("");
    fCrashReport2.Assign("");
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec)) return;

    // The newest log of the program; the first met wins a tie.
    fs::path chosen;
    fs::file_time_type newest{};
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (!entry.is_regular_file(ec)) continue;
        const std::string name = entry.path().filename().string();
        if (name.rfind("Qyntel_", 0) != 0) continue;
        const auto when = entry.last_write_time(ec);
        // The default value of newest is just the clock's epoch and not its minimum, so the first
        // match is accepted through chosen.empty().
        if (chosen.empty() || when > newest) {
            chosen = entry.path();
            newest = when;
        }
    }
    if (chosen.empty()) return;

    // Named for today or one of the two days before.
    const std::string name = chosen.filename().string();
    long year = 0, month = 0, day = 0;
    // The prefix takes 7 characters, so the year is at 7, the month at 12 and the day at 15. The
    // separators between them are not checked.
    if (!UsageDigits(name, 7, 4, year) || !UsageDigits(name, 12, 2, month) || !UsageDigits(name, 15, 2, day)) return;
    const std::time_t nowT = std::time(nullptr);
    std::tm local{};
    localtime_r(&nowT, &local);
    // Subtracting day counts handles month and year ends: 1 March minus 28 February is 2 in a leap
    // year. tm_year counts from 1900 and tm_mon from 0. A negative age is a name dated after
    // today.
    const long age = UsageDaysFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) -
                     UsageDaysFromCivil(year, month, day);
    if (age < 0 || age > 2) return;

    std::ifstream in(chosen, std::ios::binary);
    std::stringstream whole;
    whole << in.rdbuf();
    std::vector<std::string> lines;
    std::string line;
    for (char c : whole.str()) {
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c == '&' ? '+' : c;
        }
    }
    // Keeps a last line that has no line end.
    if (!line.empty()) lines.push_back(line);

    // "Exception Type:" and two blanks fill 17 columns, and the value follows. A line with nothing
    // beyond them gives an empty value.
    auto valueOf = [](const std::string& s) { return s.size() > 17 ? s.substr(17) : std::string(); };
    auto begins = [](const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; };
    SString versionPart, exceptionPart;
    long crashedHeader = -1, mainHeader = -1;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        if (begins(l, "Version")) AppendUsageField(versionPart, "Version", valueOf(l));
        if (begins(l, "Exception Type")) AppendUsageField(exceptionPart, "Exception type", valueOf(l));
        if (begins(l, "Exception Codes")) AppendUsageField(exceptionPart, "Exception codes", valueOf(l));
        if (begins(l, "Thread")) {
            // Tested before the "Thread 0" case, so mainHeader stays -1 when the main thread is
            // the one that crashed and no other such header came earlier.
            const size_t crashed = l.find("Crashed");
            if (crashed != std::string::npos && crashed > 0) {
                crashedHeader = static_cast<long>(i);
                break;
            }
            if (begins(l, "Thread 0")) mainHeader = static_cast<long>(i);
        }
    }
    if (crashedHeader < 0) return;

    struct stat st{};
    const UInt32 created = ::stat(chosen.c_str(), &st) == 0 ? QyMacSecondsFromTimeT(st.st_mtime) : 0;
    AppendUsageField(fCrashReport1, "Usage", "0:CrashLog");
    AppendUsageField(fCrashReport1, "UsageID", std::to_string(fUsageID));
    AppendUsageField(fCrashReport1, "HWA", UsageHardwareAddress());
    AppendUsageField(fCrashReport1, "CreateDate", std::to_string(created));
    // Version and exception fields were gathered apart, which fixes their order in the message
    // whatever their order in the log.
    fCrashReport1.Append(versionPart);
    fCrashReport1.Append(exceptionPart);

    size_t at = static_cast<size_t>(crashedHeader) + 1;
    int level = 0;
    bool mainUsed = false;
    while (level < kCrashStackLevels) {
        const std::string number = std::to_string(level);
        // Frames must follow the header without a gap, each starting with its level number; the
        // first line that doesn't ends this stack.
        if (at < lines.size() && lines[at].rfind(number, 0) == 0) {
            SString entry;
            const std::string& l = lines[at];
            AppendUsageField(entry, ("Level " + number).c_str(), l.size() > 35 ? l.substr(35) : std::string());
            // Once the second part is begun, later frames go there too, even short ones, so the
            // order holds. With 1950 characters in part one, an entry of 60 would make 2010 and
            // opens part two.
            if (fCrashReport2.Length() == 0 &&
                static_cast<size_t>(fCrashReport1.Length() + entry.Length()) <= kCrashReportPartLimit) {
                fCrashReport1.Append(entry);
            } else {
                if (fCrashReport2.Length() == 0) {
                    AppendUsageField(fCrashReport2, "Usage", "0b:CrashLog");
                    AppendUsageField(fCrashReport2, "UsageID", std::to_string(fUsageID));
                }
                fCrashReport2.Append(entry);
            }
            ++at;
            ++level;
        } else if (mainHeader >= 1 && !mainUsed) {
            // Go on with the main thread's frames from level 4.
            mainUsed = true;
            // Level 0 is on the line after the header, so level 4 is 5 lines below it: header at
            // index 20, level 4 at 25. Numbering restarts at 4 however far the crashed thread got,
            // and mainUsed allows this jump just once.
            at = static_cast<size_t>(mainHeader) + 5;
            level = 4;
        } else {
            break;
        }
    }
}
