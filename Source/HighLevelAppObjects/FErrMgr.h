#pragma once
// Failed internal checks. Every check of the program ends in AssertionFailed,
// which counts the failure, lets the person choose through the failed-check
// service, and then abandons the current work with LException(9932) or ends
// the process. It never returns.
#include "Platform/Toolbox/MacTypes.h"

// The framework exception that abandons the event or task in progress.
constexpr ExceptionCode kAssertionFailedException = 9932;

[[noreturn]] void AssertionFailed(const char* expression, const char* file, SInt32 line);

// The part of a source path after its last '/', or the whole path.
const char* AssertionFileName(const char* sourcePath);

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

private:
    friend void AssertionFailed(const char*, const char*, SInt32);
    static bool sAssertionDialogActive;
};

// The debug log is never created; every use is guarded by a test of it.
extern FErrMgr* gErrMgrP;

// Checks: the condition's text is what the person sees.
#define Assert_(cond) \
    do { if (!(cond)) AssertionFailed(#cond, __FILE__, __LINE__); } while (0)
// The caller gives the exact text to report.
#define AssertMsg_(cond, text) \
    do { if (!(cond)) AssertionFailed((text), __FILE__, __LINE__); } while (0)
