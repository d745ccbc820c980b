#pragma once
// The update check: a short text file from the update server announces the
// current release and beta versions with their pages, and may carry notices
// for every user. Read once at start-up; reported once, on the first pass of
// the main loop. The server's address is fixed when the program is built
// (QY_UPDATE_URL, https only); without one nothing is fetched.
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"

#include <string>

struct QYVersionNumber {
    SInt32 major = 0;
    SInt32 minor = 0;
    SInt32 revision = 0;
    SInt32 beta = 0;  // 0: a release
};

class VersionChecker {
public:
    // Fetches the update file from UpdateAddress() when it is an https one.
    VersionChecker();
    // As if inText had been fetched.
    explicit VersionChecker(const SString& inText);

    // Shows the notices that apply for the running version.
    void ReportVersionInfo();
    // The same for another running version (Mac Roman version text).
    void ReportVersionInfoFor(const SString& inRunning);

    // Up to three numbers joined by "."; the last part read may end in a, b
    // or d and a number, the beta number. Anything else reads as 0.
    static void ConvertVersionInfo(const SString& inText, QYVersionNumber& outVersion);
    // Newer by major, minor and revision; with those equal, only a beta with
    // a larger beta number than another beta.
    static bool VersionIsHigher(const QYVersionNumber& a, const QYVersionNumber& b);
    // a's major, minor and revision at least b's; betas ignored.
    static bool NonBetaIsHigherOrEqual(const QYVersionNumber& a, const QYVersionNumber& b);

    // The notice dialog (layout 132); its button to the page shows only for
    // a web address.
    void DisplayMessage(const SString& inText, const SString& inURL);
    // prefix, a blank and the version, unless version notices are off.
    void DisplayVersionMessage(const char* inPrefix, const SString& inVersion, const SString& inURL);

    // The build's address, or the one a test put in its place.
    static std::string UpdateAddress();
    // Tests point the check at their own server; nullptr restores the build's.
    static void OverrideUpdateAddress(const char* inAddress);

    bool Downloaded() const { return fDownloaded; }
    const SString& GetText() const { return fText; }
    const SString& GetReleaseVersion() const { return fReleaseVersion; }
    const SString& GetBetaVersion() const { return fBetaVersion; }

private:
    SString fText;
    SString fReleaseVersion;
    SString fBetaVersion;
    bool fDownloaded = false;
};

// Keys of the version information, and its lines last read.
extern SString VC_Key_Version;                   // "CurVersion"
extern SString VC_Key_BetaVersion;               // "Beta"
extern SString VC_Key_Message;                   // "Message"
extern SString VC_Key_Critical;                  // "Critical"
extern SString VC_Key_TypeMsg;                   // "TypeMessage"
extern SStringArray gVersionFileContents;
