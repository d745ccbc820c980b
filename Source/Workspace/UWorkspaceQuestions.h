#pragma once
// Confirmations asked while a workspace file is opened: a text (Mac Roman,
// the markers of the message tables already resolved) and the names of the
// confirming and the cancelling button. The user-interface toolkit installs
// the dialog; headless nobody can answer, so the default cancels.
#include "Platform/Framework/UServices.h"
#include "SClass/Strings/SString.h"

class IWorkspaceQuestions {
public:
    virtual ~IWorkspaceQuestions() = default;
    // True for the confirming button.
    virtual bool Confirm(const SString& text, const char* confirmButton, const char* cancelButton) = 0;
};
using WorkspaceQuestions = ServiceSlot<IWorkspaceQuestions>;
