#pragma once
// The windows a transfer opens: the login dialog and the remote file
// browser. The application installs them (Source/UI/FTP); the headless
// default asks nobody: no login, as if cancelled, and no choice.
#include "Platform/Framework/UServices.h"
#include "Platform/Toolbox/MacTypes.h"

#include <string>

class FURLProcessing;
class SStringArray;

struct URLLoginAnswer {
    std::string user;      // UTF-8
    std::string password;  // UTF-8
    bool keep = false;
};

class ITransferDialogs {
public:
    virtual ~ITransferDialogs() = default;
    // The login for host. keepAllowed enables the keep box, keepChecked
    // ticks it at first. False when the person cancelled.
    virtual bool AskLogin(const std::string& host, bool keepAllowed, bool keepChecked, URLLoginAnswer& outAnswer) = 0;
    // The remote file browser in mode (kURLNavOpen, kURLNavSave,
    // kURLNavAddFiles), listing directories through urls; as
    // FURLProcessing::NavView answers.
    virtual bool Browse(FURLProcessing& urls, SStringArray& ioArray, SInt16 mode) = 0;
};
using TransferDialogs = ServiceSlot<ITransferDialogs>;
