#pragma once
// The login dialog of remote transfers (layout 402): the host shown, a user
// name, a password that echoes nothing, and whether to keep the login in the
// password store.
#include "Source/Data/FTP/UTransferDialogs.h"

#include <string>

constexpr short kURLLoginDialogLayout = 402;

// Asks for the login of host. keepAllowed enables the keep box, keepChecked
// ticks it at first. False when the person cancelled; 'Conn' only answers
// once both fields hold text.
bool AskURLLogin(const std::string& host, bool keepAllowed, bool keepChecked, URLLoginAnswer& outAnswer);
