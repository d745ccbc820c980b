#include "Source/HighLevelAppObjects/FErrMgr.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/UServices.h"

#include <cstdlib>
#include <cstring>

bool FErrMgr::sAssertionDialogActive = false;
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

[[noreturn]] void StopAtOnce()
{
    // No further teardown: preferences and usage counters are not written.
    std::_Exit(EXIT_FAILURE);
}

}  // namespace

const char* AssertionFileName(const char* sourcePath)
{
    if (sourcePath == nullptr) return "";
    const char* slash = std::strrchr(sourcePath, '/');
    return slash ? slash + 1 : sourcePath;
}

EmergencySaveHook SetEmergencySaveHook(EmergencySaveHook hook)
{
    EmergencySaveHook old = sEmergencySave;
    sEmergencySave = hook;
    return old;
}

SInt32 GetAssertionReportCount() { return sAssertionReports; }

bool FErrMgr::AssertionDialog() { return sAssertionDialogActive; }

void AssertionFailed(const char* expression, const char* file, SInt32 line)
{
    const char* fileName = AssertionFileName(file);
    ++sAssertionReports;   // every failure is counted, shown or not

    if (!FErrMgr::sAssertionDialogActive) {
        IFailedCheckService::Choice choice;
        {
            StReportInProgress inProgress(FErrMgr::sAssertionDialogActive);
            choice = FailedCheckService::Get().ReportFailedCheck(expression ? expression : "",
                                                                 fileName, line);
        }
        switch (choice) {
            case IFailedCheckService::kQuit:
                StopAtOnce();
            case IFailedCheckService::kSaveAndQuit:
                if (sEmergencySave != nullptr) {
                    try {
                        sEmergencySave();
                    } catch (...) {
                        // Stop regardless: the program is known to be inconsistent.
                    }
                }
                StopAtOnce();
            case IFailedCheckService::kContinue:
            default:
                break;
        }
    }
    throw LException(kAssertionFailedException);
}
