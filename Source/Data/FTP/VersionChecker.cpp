#include "Source/Data/FTP/VersionChecker.h"

#include "Platform/Network/NetStreams.h"
#include "Platform/PowerPlant/LCommander.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/Strings/SStringFormat.h"
#include "Source/Data/FTP/FURLProcessing.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#ifndef QY_UPDATE_URL
#define QY_UPDATE_URL ""
#endif

SString VC_Key_Version("CurVersion");
SString VC_Key_BetaVersion("Beta");
SString VC_Key_Message("Message");
SString VC_Key_Critical("Critical");
SString VC_Key_TypeMsg("TypeMessage");
SStringArray gVersionFileContents;

namespace {

constexpr ResIDT kUpdateNoticeDialog = 132;
constexpr SInt32 kUpdateCheckTimeoutSeconds = 10;
// The update file is a few lines; the transfer stops after this many bytes,
// so a wrong answer from the server cannot fill memory.
constexpr long kUpdateFileMaxBytes = 64 * 1024;

std::optional<std::string>& UpdateAddressOverride()
{
    static std::optional<std::string> address;
    return address;
}

const char* const kFinalReleasePrefix =
    "Qyntel has released the final version of this beta test revision!  Please click on the button below to get "
    "more information & download version";
const char* const kNewBetaPrefix =
    "There is a new (beta) version of Qyntel available.  Please click on the button below to get more information "
    "& download version";
const char* const kFreeUpdatePrefix =
    "There is a new free update to this version of Qyntel!  Please click on the button below to download version";

bool UpdateCheckPreferenceOn(UInt32 id)
{
    if (gPrefsMgr == nullptr) return false;
    PreferencesRecord* r = gPrefsMgr->GetPreferenceSource(id);
    return id == QY_DontCheckNewVersions ? r->QY_DontCheckNewVersions : r->QY_AlwaysCheckNewBetaVersion;
}

bool UpdateLineStartsWith(const std::string& line, const char* word)
{
    const size_t n = std::strlen(word);
    if (line.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::toupper(static_cast<unsigned char>(line[i])) != word[i]) return false;
    return true;
}

std::vector<std::string> UpdateFileLines(const SString& text)
{
    std::vector<std::string> lines;
    std::string line;
    const char* p = text.Data();
    for (SInt32 i = 0; i < text.Length(); ++i) {
        const char c = p[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            if (c == '\r' && i + 1 < text.Length() && p[i + 1] == '\n') ++i;
        } else {
            line.push_back(c);
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

std::vector<std::string> UpdateFileFields(const std::string& line)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    return fields;
}

std::string UpdateField(const std::vector<std::string>& fields, size_t index)
{
    return index < fields.size() ? fields[index] : std::string();
}


// Digits from at; the value saturates rather than wrapping.
SInt32 ReadVersionDigits(const std::string& part, size_t& at)
{
    long long value = 0;
    while (at < part.size() && std::isdigit(static_cast<unsigned char>(part[at]))) {
        value = std::min<long long>(value * 10 + (part[at] - '0'), INT_MAX);
        ++at;
    }
    return static_cast<SInt32>(value);
}

bool IsHttpsAddress(const std::string& address)
{
    NetURLParts parts;
    return NetSplitURL(address, parts) && parts.scheme == "https";
}

// Only a secure web page may be opened from a notice.
bool IsNoticeWebPage(const SString& url) { return IsHttpsAddress(StdOfSString(url)); }

}  // namespace

VersionChecker::VersionChecker()
{
    // Fetched even when version notices are off: the file's other notices
    // are shown whatever that preference says.
    const std::string address = UpdateAddress();
    if (!IsHttpsAddress(address) || gURLs == nullptr) return;
    SString url = SStringOfStd(address);
    SString text;
    const long result = gURLs->URLToString(url, text, kUpdateCheckTimeoutSeconds, kUpdateFileMaxBytes, false);
    fText.Append(text);
    fDownloaded = result == 0;
}

std::string VersionChecker::UpdateAddress()
{
    const std::optional<std::string>& address = UpdateAddressOverride();
    return address ? *address : std::string(QY_UPDATE_URL);
}

void VersionChecker::OverrideUpdateAddress(const char* inAddress)
{
    if (inAddress != nullptr)
        UpdateAddressOverride() = std::string(inAddress);
    else
        UpdateAddressOverride().reset();
}

VersionChecker::VersionChecker(const SString& inText) : fText(inText), fDownloaded(true) {}

void VersionChecker::ConvertVersionInfo(const SString& inText, QYVersionNumber& outVersion)
{
    outVersion = QYVersionNumber{};
    std::vector<std::string> parts;
    const std::string text = StdOfSString(inText);
    size_t start = 0;
    while (parts.size() < 3) {
        const size_t dot = text.find('.', start);
        parts.push_back(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    SInt32* numbers[3] = {&outVersion.major, &outVersion.minor, &outVersion.revision};
    for (size_t i = 0; i < parts.size(); ++i) {
        size_t at = 0;
        *numbers[i] = ReadVersionDigits(parts[i], at);
        // A test-build letter after the number of the last part read.
        if (i + 1 == parts.size() && at > 0 && at < parts[i].size()) {
            const char letter = parts[i][at];
            if (letter == 'a' || letter == 'b' || letter == 'd') {
                size_t digits = at + 1;
                outVersion.beta = ReadVersionDigits(parts[i], digits);
            }
        }
    }
}

bool VersionChecker::VersionIsHigher(const QYVersionNumber& a, const QYVersionNumber& b)
{
    if (a.major != b.major) return a.major > b.major;
    if (a.minor != b.minor) return a.minor > b.minor;
    if (a.revision != b.revision) return a.revision > b.revision;
    return a.beta != 0 && b.beta != 0 && a.beta > b.beta;
}

bool VersionChecker::NonBetaIsHigherOrEqual(const QYVersionNumber& a, const QYVersionNumber& b)
{
    if (a.major != b.major) return a.major > b.major;
    if (a.minor != b.minor) return a.minor > b.minor;
    return a.revision >= b.revision;
}

void VersionChecker::ReportVersionInfo() { ReportVersionInfoFor(GetAppVersionString()); }

void VersionChecker::ReportVersionInfoFor(const SString& inRunning)
{
    if (!fDownloaded) return;
    const std::vector<std::string> lines = UpdateFileLines(fText);
    size_t stop = lines.size();
    for (size_t i = 0; i < lines.size(); ++i)
        if (UpdateLineStartsWith(lines[i], "STOP")) {
            stop = i;
            break;
        }
    bool clear = false;
    for (size_t i = 0; i < stop; ++i)
        if (UpdateLineStartsWith(lines[i], "CLEAR")) clear = true;
    // Without a stop line no notice applies.
    const size_t noticeEnd = stop == lines.size() ? 0 : stop;
    std::vector<std::vector<std::string>> entries;
    for (size_t i = 0; i < noticeEnd; ++i) entries.push_back(UpdateFileFields(lines[i]));

    for (const auto& f : entries)
        if (f[0] == "Critical") DisplayMessage(SStringOfStd(UpdateField(f, 1)), SStringOfStd(UpdateField(f, 2)));

    SStringArray* shown = gPrefsMgr != nullptr ? &gPrefsMgr->SetPreferenceSource(QY_RemoteMessageList)->QY_RemoteMessageList
                                               : nullptr;
    if (clear && shown != nullptr) {
        while (shown->GetCount() > 0) shown->Delete(shown->GetCount() - 1);
        gPrefsMgr->SaveRemoteMessageIDs();
    }
    for (const auto& f : entries) {
        if (f[0] != "Message") continue;
        const SString id = SStringOfStd(UpdateField(f, 1));
        bool seen = false;
        if (shown != nullptr)
            for (SInt32 i = 0; i < shown->GetCount() && !seen; ++i) seen = (*shown)[i]->IsEqual(id);
        if (seen) continue;
        DisplayMessage(SStringOfStd(UpdateField(f, 2)), SStringOfStd(UpdateField(f, 3)));
        if (shown != nullptr) {
            *(*shown)[SStringArray::NextNewElement] = id;
            gPrefsMgr->SaveRemoteMessageIDs();
        }
    }

    QYVersionNumber running;
    ConvertVersionInfo(inRunning, running);
    SString releaseText, releasePage, betaText, betaPage;
    bool haveRelease = false, haveBeta = false;
    for (const auto& f : entries) {
        if (f[0] == "Beta" && !haveBeta) {
            betaText = SStringOfStd(UpdateField(f, 1));
            betaPage = SStringOfStd(UpdateField(f, 2));
            haveBeta = true;
        } else if (f[0] == "CurVersion" && !haveRelease) {
            QYVersionNumber candidate;
            ConvertVersionInfo(SStringOfStd(UpdateField(f, 1)), candidate);
            if (candidate.major != running.major) continue;
            releaseText = SStringOfStd(UpdateField(f, 1));
            releasePage = SStringOfStd(UpdateField(f, 2));
            haveRelease = true;
        }
    }
    QYVersionNumber release, beta;
    ConvertVersionInfo(releaseText, release);
    ConvertVersionInfo(betaText, beta);

    if (running.beta != 0) {
        if (haveRelease && NonBetaIsHigherOrEqual(release, running))
            DisplayVersionMessage(kFinalReleasePrefix, releaseText, releasePage);
        else if (haveBeta && VersionIsHigher(beta, running))
            DisplayVersionMessage(kNewBetaPrefix, betaText, betaPage);
    } else if (haveBeta && UpdateCheckPreferenceOn(QY_AlwaysCheckNewBetaVersion) && beta.beta > 0 &&
               VersionIsHigher(beta, release) && !VersionIsHigher(running, beta)) {
        DisplayVersionMessage(kNewBetaPrefix, betaText, betaPage);
    } else if (haveRelease && VersionIsHigher(release, running)) {
        DisplayVersionMessage(kFreeUpdatePrefix, releaseText, releasePage);
    }
    fReleaseVersion = releaseText;
    fBetaVersion = betaText;
}

void VersionChecker::DisplayVersionMessage(const char* inPrefix, const SString& inVersion, const SString& inURL)
{
    if (UpdateCheckPreferenceOn(QY_DontCheckNewVersions)) return;
    SString text(inPrefix);
    text.Append(" ").Append(inVersion);
    DisplayMessage(text, inURL);
}

void VersionChecker::DisplayMessage(const SString& inText, const SString& inURL)
{
    StDialogHandler handler(kUpdateNoticeDialog, LCommander::GetTopCommander());
    LWindow* dialog = handler.GetDialog();
    if (dialog == nullptr) return;
    if (LPane* info = dialog->FindPaneByID('Info')) {
        // Text from the server is shown as it is, cut to what a caption holds.
        Str255 caption;
        const SInt32 n = std::min<SInt32>(inText.Length(), 255);
        caption[0] = static_cast<unsigned char>(n);
        std::memcpy(caption + 1, inText.Data(), static_cast<size_t>(n));
        info->SetDescriptor(caption);
    }
    const bool page = IsNoticeWebPage(inURL);
    if (LPane* more = dialog->FindPaneByID('More')) {
        if (!page) more->Hide();
    }
    dialog->Show();
    for (;;) {
        const MessageT message = handler.DoDialog();
        if (message == 'Done') return;
        if (message == 'More' && page) {
            LaunchBrowser(inURL);
            return;
        }
    }
}
