#pragma once
// The internal-error dialog (layout 3003): the failed expression, the source
// file name, the line and the program's version, with continue, quit, save
// everything and quit, and the bug-report button. It is how a failed check
// reaches the person once the application runs.
#include "Platform/Framework/UServices.h"

#include <string>

class AssertionDialog : public IFailedCheckService {
public:
    enum { kLayoutID = 3003 };
    // Messages of the dialog's buttons.
    enum : MessageT {
        msg_Continue = 1,
        msg_Quit = 2,
        msg_BugReport = 3,
        msg_SaveAndQuit = 5,
        msg_SaveAndQuitToo = 6,
    };

    Choice ReportFailedCheck(const std::string& expression, const std::string& file,
                             int32_t line) override;

    // The last bug report the button assembled (it is not sent anywhere).
    const std::string& LastBugReport() const { return mLastBugReport; }

private:
    std::string mLastBugReport;
};

// Installs the dialog as the failed-check service (the application does at
// start-up); answers the one instance.
AssertionDialog& InstallAssertionDialog();
