#pragma once
// The services every fuzz target stands on: damaged input brings notices
// nobody is there to read, and nobody is asked anything.
#include "Platform/Framework/UNotificationService.h"
#include "Platform/Framework/UServices.h"

namespace fuzz {

class QuietNotices : public INotificationService {
public:
    bool ShowNotice(const std::string&, const std::string&, bool) override { return false; }
    void ShowAlert(int16_t) override {}
};

// A failed check goes on as the person's Continue would: the check throws.
class ContinuingChecks : public IFailedCheckService {
public:
    Choice ReportFailedCheck(const std::string&, const std::string&, int32_t) override { return kContinue; }
};

// Installs the quiet notices and the given answer to failed checks; both
// live as long as the program.
inline void InstallQuietServices(IFailedCheckService& checks)
{
    static QuietNotices notices;
    NotificationService::Install(&notices);
    FailedCheckService::Install(&checks);
}

}  // namespace fuzz
