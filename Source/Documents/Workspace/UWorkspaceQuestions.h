#pragma once
// Confirmations asked about a workspace: a text (Mac Roman, shown as it is)
// or a numbered confirmation, and the names of the confirming and the
// cancelling button. The program answers them through the message dialogs
// (numbered ones with their remembered answers); headless nobody can answer,
// so the default cancels.
#include "Platform/Framework/UServices.h"
#include "SClass/Strings/SString.h"

#include <optional>

class IWorkspaceQuestions {
public:
    virtual ~IWorkspaceQuestions() = default;
    // True for the confirming button.
    virtual bool Confirm(const SString& text, const char* confirmButton, const char* cancelButton) = 0;
    // Confirmation index of the confirmation table with name in place of
    // "*STR*"; an answer equal to dontRemember is never remembered. The
    // default asks Confirm with the resolved text.
    virtual bool ConfirmNumbered(SInt16 index, const SString& name, const char* confirmButton,
                                 const char* cancelButton, SInt32 dontRemember);
    // Whether a question that nobody asked for (the auto-save offer) may
    // come now: not while the person is in the middle of something (a mouse
    // gesture, a text entry, a dialog). Headless: always.
    virtual bool MayAskUnprompted() { return true; }
    // ConfirmNumbered for such a question: empty when it was taken away
    // unanswered because something that must not wait came in (files handed
    // over by a later start). The default asks ConfirmNumbered.
    virtual std::optional<bool> ConfirmUnprompted(SInt16 index, const SString& name, const char* confirmButton,
                                                  const char* cancelButton, SInt32 dontRemember);
};

// Confirmation index with name in place of "*STR*", without the remember
// marker and the help page.
SString ConfirmationTextWithName(SInt16 index, const SString& name);
using WorkspaceQuestions = ServiceSlot<IWorkspaceQuestions>;
