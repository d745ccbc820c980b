#pragma once
// The dialogs behind the model's small questions: the naming dialog with its
// one-line sibling. They are framework dialogs (StDialogHandler), so tests
// answer them with clicks. The confirmation of the user's cancel is a message
// dialog of the class library (InstallMessageDialogs).
#include "App/AppNodeDialogs.h"
#include "Source/Data/Parameters/UNameQuestionService.h"
#include "Source/Analysis/Workspace/Nodes/FGroupNode.h"
#include "Source/Analysis/Workspace/Nodes/UAnalysisNodeQuestions.h"
#include "Source/Data/FTP/URemoteFilesService.h"
#include "Source/Documents/Workspace/UWorkspaceQuestions.h"

#include <string>

class NameQuestionDialog : public INameQuestionService {
public:
    // Layout dialogID when the application has one, else a plain naming
    // dialog; both with the panes 'EBox' (the name), 'Inst', 'BadN', 'Okay'
    // and 'Cncl'.
    bool AskForName(SInt16 dialogID, SInt16 helpPage, SString& name,
                    const std::function<NameDialogState(const SString&)>& check) override;
    bool Ask(const SString& prompt, const SString& defaultAnswer, SString& answer) override;
};

// The workspace's confirmations as message dialogs: a numbered one by its
// number (so its answer may be remembered), a built text shown as it is.
class MessageWorkspaceQuestions : public IWorkspaceQuestions {
public:
    bool Confirm(const SString& text, const char* confirmButton, const char* cancelButton) override;
    bool ConfirmNumbered(SInt16 index, const SString& name, const char* confirmButton, const char* cancelButton,
                         SInt32 dontRemember) override;
    // Not while the person is busy, nor before files handed over by a later
    // start are open.
    bool MayAskUnprompted() override;
    // Taken away unanswered as soon as a later start hands files over.
    std::optional<bool> ConfirmUnprompted(SInt16 index, const SString& name, const char* confirmButton,
                                          const char* cancelButton, SInt32 dontRemember) override;
};

// The analysis tree's confirmations as message dialogs; only the confirming
// answer may be remembered. A copied node whose name is taken asks through
// the duplicate-action dialog (layout 1002).
class MessageAnalysisNodeQuestions : public IAnalysisNodeQuestions {
public:
    bool ConfirmButtonNames(SInt16 index, const char* ok, const char* cancel) override;
    OSType AskDupAction() override { return RunDupActionDialog(); }
};

// The group tree's limited question and help pages through the toolkit's
// dialogs; a group's name, colour and style through the group naming dialog
// (layout 136).
class MessageGroupNodeDialogs : public IGroupNodeDialogs {
public:
    std::unique_ptr<IGroupNamingDialog> OpenGroupNamingDialog(FWorkspace* workspace) override
    {
        return OpenAppGroupNamingDialog(workspace);
    }
    bool AskLimited(const SString& prompt, SString& answer, const SStringArray& taken, const char* message,
                    bool allowEmpty) override;
    void ShowHelpPage(SInt16 page) override;
};

// Installs them as the services (the application does at start-up).
void InstallAppDialogServices();
