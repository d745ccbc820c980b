#pragma once
// Failed internal checks of the class library and everything above it. A
// failed check ends in AssertionFailed, which hands it to the installed
// reporter and, should the reporter return, abandons the current work with
// LException(9932). It never returns.
//
// The application installs its reporter (counting, the failed-check dialog,
// emergency save) at start-up; without one the headless default asks the
// failed-check service and stops or throws as the person chose.
#include "Platform/Framework/UServices.h"
#include "Platform/Toolbox/MacTypes.h"

// The framework exception that abandons the event or task in progress.
constexpr ExceptionCode kAssertionFailedException = 9932;

[[noreturn]] void AssertionFailed(const char* expression, const char* file, SInt32 line);

// The part of a source path after its last '/', or the whole path.
const char* AssertionFileName(const char* sourcePath);

class IFailedCheckReporter {
public:
    virtual ~IFailedCheckReporter() = default;
    // Reports one failed check; returns only when the work in progress is to
    // be abandoned (AssertionFailed then throws 9932).
    virtual void ReportFailedCheck(const char* expression, const char* file, SInt32 line) = 0;
};
using FailedCheckReporter = ServiceSlot<IFailedCheckReporter>;

// Checks: the condition's text is what the person sees.
#define Assert_(cond) \
    do { if (!(cond)) AssertionFailed(#cond, __FILE__, __LINE__); } while (0)
// The caller gives the exact text to report.
#define AssertMsg_(cond, text) \
    do { if (!(cond)) AssertionFailed((text), __FILE__, __LINE__); } while (0)
