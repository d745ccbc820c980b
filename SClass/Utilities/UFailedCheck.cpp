/*
 * Passes a failed check to the installed reporter and then throws, so control does not return to
 * the code that failed. The default reporter asks the failed-check service for a choice: either
 * quit choice ends the process, and with the others it returns and the throw follows.
 */
#include "SClass/Utilities/UFailedCheck.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/ReportedException.h"

#include <cstdlib>
#include <cstring>

namespace {

// Without the application nothing can be saved: a stop ends the process.
class HeadlessFailedCheckReporter : public IFailedCheckReporter {
public:
    void ReportFailedCheck(const char* expression, const char* file, SInt32 line) override
    {
        const IFailedCheckService::Choice choice = FailedCheckService::Get().ReportFailedCheck(
            expression ? expression : "", AssertionFileName(file), line);
        if (choice == IFailedCheckService::kQuit || choice == IFailedCheckService::kSaveAndQuit)
            std::_Exit(EXIT_FAILURE);
    }
};

}  // namespace

template <>
IFailedCheckReporter& ServiceSlot<IFailedCheckReporter>::Default()
{
    static HeadlessFailedCheckReporter sDefault;
    return sDefault;
}

const char* AssertionFileName(const char* sourcePath)
{
    if (sourcePath == nullptr) return "";
    const char* slash = std::strrchr(sourcePath, '/');
    // SClass/Utilities/Pic.cpp gives Pic.cpp.
    return slash ? slash + 1 : sourcePath;
}

void AssertionFailed(const char* expression, const char* file, SInt32 line)
{
    FailedCheckReporter::Get().ReportFailedCheck(expression, file, line);
    // The failed-check dialog has told the person.
    ThrowReported(kAssertionFailedException);
}
