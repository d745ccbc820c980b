#include "Source/Data/HighLevelAppObjects/FErrMgr.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/UServices.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringFormat.h"
#include "SClass/Strings/StringUtilities.h"
#include "Source/Data/HighLevelAppObjects/UsageTracker.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

bool FErrMgr::sAssertionDialogActive = false;
std::string FErrMgr::sCurrentSourcePath;
FErrMgr* gErrMgrP = nullptr;

namespace {

SInt32 sAssertionReports = 0;
EmergencySaveHook sEmergencySave = nullptr;

// Clears the in-progress flag however the report ends (a failure inside the
// report itself leaves through an exception).
struct StReportInProgress {
    bool& flag;
    explicit StReportInProgress(bool& f) : flag(f) { flag = true; }
    ~StReportInProgress() { flag = false; }
};

// Without a workspace to install the real one nothing is saved; say so.
class HeadlessEmergencySave : public IEmergencySaveService {
public:
    SInt32 EmergencySave() override
    {
        std::fputs("Emergency save: no workspace could be saved\n", stderr);
        return 0;
    }
};

[[noreturn]] void StopAtOnce()
{
    // No further teardown: preferences and usage counters are not written.
    std::_Exit(EXIT_FAILURE);
}

}  // namespace

EmergencySaveHook SetEmergencySaveHook(EmergencySaveHook hook)
{
    EmergencySaveHook old = sEmergencySave;
    sEmergencySave = hook;
    return old;
}

template <>
IEmergencySaveService& ServiceSlot<IEmergencySaveService>::Default()
{
    static HeadlessEmergencySave sDefault;
    return sDefault;
}

SInt32 GetAssertionReportCount() { return sAssertionReports; }

bool FErrMgr::AssertionDialog() { return sAssertionDialogActive; }

std::string FErrMgr::EmailBugReport(const char* expression, const char* sourcePath, SInt32 line)
{
    auto systemString = [](ESystemString kind) {
        unsigned char text[256] = {0};
        GetSystemString(text, kind);
        return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
    };
    SString version = GetAppVersionString();
    std::string report;
    report += "Version: " + std::string(version.Data(), static_cast<size_t>(version.Length())) + "\r";
    report += std::string("Assertion: ") + (expression ? expression : "") + "\r";
    report += std::string("File: ") + (sourcePath ? sourcePath : "") + "\r";
    report += "Line: " + std::to_string(line) + "\r";
    report += "Mac: " + systemString(kSystemStringMachineName) + "\r";
    report += "System: " + systemString(kSystemStringVersion) + "\r";
    return report;
}

// Counts the failure, asks the person, and stops the program or returns so
// that AssertionFailed abandons the work in progress.
class FErrMgrFailedCheckReporter : public IFailedCheckReporter {
public:
    void ReportFailedCheck(const char* expression, const char* file, SInt32 line) override;
};

void FErrMgrFailedCheckReporter::ReportFailedCheck(const char* expression, const char* file, SInt32 line)
{
    const char* fileName = AssertionFileName(file);
    ++sAssertionReports;   // every failure is counted, shown or not
    // ... and reported; a failure inside the report itself is not reported
    // again, and the report never keeps the dialog from showing.
    static bool sReportingToTracker = false;
    if (gUsageTracker != nullptr && !sReportingToTracker) {
        StReportInProgress reporting(sReportingToTracker);
        try {
            gUsageTracker->ReportAssertion(expression, fileName, line);
        } catch (...) {
        }
    }

    if (!FErrMgr::sAssertionDialogActive) {
        IFailedCheckService::Choice choice;
        {
            StReportInProgress inProgress(FErrMgr::sAssertionDialogActive);
            FErrMgr::sCurrentSourcePath = file ? file : "";
            struct ClearPath {
                ~ClearPath() { FErrMgr::sCurrentSourcePath.clear(); }
            } clearPath;
            choice = FailedCheckService::Get().ReportFailedCheck(expression ? expression : "",
                                                                 fileName, line);
        }
        switch (choice) {
            case IFailedCheckService::kQuit:
                StopAtOnce();
            case IFailedCheckService::kSaveAndQuit:
                try {
                    if (sEmergencySave != nullptr) sEmergencySave();
                    else EmergencySaveService::Get().EmergencySave();
                } catch (...) {
                    // Stop regardless: the program is known to be inconsistent.
                }
                StopAtOnce();
            case IFailedCheckService::kContinue:
            default:
                break;
        }
    }
}

void InstallFailedCheckReporter()
{
    static FErrMgrFailedCheckReporter sReporter;
    FailedCheckReporter::Install(&sReporter);
}
