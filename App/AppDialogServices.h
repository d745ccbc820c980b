#pragma once
// The dialogs behind the model's small questions: the naming dialog with its
// one-line sibling. They are framework dialogs (StDialogHandler), so tests
// answer them with clicks. The confirmation of the user's cancel is a message
// dialog of the class library (InstallMessageDialogs).
#include "Source/Platforms/Calibration/UNameQuestionService.h"

class NameQuestionDialog : public INameQuestionService {
public:
    // Layout dialogID when the application has one, else a plain naming
    // dialog; both with the panes 'EBox' (the name), 'Inst', 'BadN', 'Okay'
    // and 'Cncl'.
    bool AskForName(SInt16 dialogID, SInt16 helpPage, SString& name,
                    const std::function<NameDialogState(const SString&)>& check) override;
    bool Ask(const SString& prompt, const SString& defaultAnswer, SString& answer) override;
};

// Installs them as the services (the application does at start-up).
void InstallAppDialogServices();
