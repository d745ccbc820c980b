#pragma once
// Failed internal checks. Every check of the program ends in AssertionFailed
// (declared with the class library); the application's reporter counts the
// failure, lets the person choose through the failed-check service, and then
// abandons the current work with LException(9932) or ends the process.
#include "Platform/Framework/UServices.h"
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/HighLevelAppObjects/EmergencySaveService.h"

#include <string>

// Makes the application's reporter the one AssertionFailed uses (the
// application does at start-up, before anything can fail).
void InstallFailedCheckReporter();

// Saves every open workspace before an emergency stop; the application shell
// fills it in. Null means there is nothing to save.
using EmergencySaveHook = void (*)();
EmergencySaveHook SetEmergencySaveHook(EmergencySaveHook hook);   // returns the previous one

// Usage counter of failed checks (stands in for the usage reporter).
SInt32 GetAssertionReportCount();

class FErrMgr {
public:
    // True while a failed check is being shown to the person.
    static bool AssertionDialog();
    // The text of a bug report: six lines ended by CR (version, expression,
    // full source path, line, machine, system). Mac Roman.
    static std::string EmailBugReport(const char* expression, const char* sourcePath, SInt32 line);
    // The full source path of the failure being reported (empty otherwise).
    static const std::string& CurrentSourcePath() { return sCurrentSourcePath; }

private:
    friend class FErrMgrFailedCheckReporter;
    static bool sAssertionDialogActive;
    static std::string sCurrentSourcePath;
};

// The debug log is never created; every use is guarded by a test of it.
extern FErrMgr* gErrMgrP;
