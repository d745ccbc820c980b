#pragma once
// The message dialogs through which model code tells the person something
// or asks a yes/no question. Texts are Mac Roman, markers already resolved.
// The class library installs its dialogs over the framework in the program;
// without them the headless default writes the notice to stderr and answers
// at once.
#include "Platform/Framework/UServices.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// One notification or confirmation as the message-dialog engine asks for it.
struct MessageDialogRequest {
    int16_t layout = 2004;             // 2004 notification, 2002 confirmation
    std::string message;
    std::string helpPage;              // empty: no help page
    std::vector<uint32_t> answers;     // the messages that end the dialog
    std::optional<std::string> confirmName;  // retitles 'Conf'
    std::optional<std::string> cancelName;   // retitles 'Canc'
    bool mayRemember = false;          // offer "don't ask again"
    // Asked while the dialog is up: true takes it away unanswered (a question
    // nobody asked for steps aside for what must not wait).
    std::function<bool()> withdrawWhen;
};

struct MessageDialogResult {
    uint32_t answer = 0;      // one of the request's answers
    bool remember = false;    // the person ticked "don't ask again"
    bool withdrawn = false;   // taken away by withdrawWhen; answer is the cancel
};

class INotificationService {
public:
    virtual ~INotificationService() = default;

    // A notice with one confirming button; returns when it is dismissed.
    // helpPage is empty when the message names none. When mayRemember is
    // set the person is offered "don't show this again"; the result is true
    // when they took it.
    virtual bool ShowNotice(const std::string& message, const std::string& helpPage,
                            bool mayRemember) = 0;

    // Any message dialog. The default shows a one-answer dialog as a notice;
    // a question is shown the same way and answered with its second answer
    // (the cancel), since nobody is there to choose.
    virtual MessageDialogResult RunMessageDialog(const MessageDialogRequest& request);

    // An alert resource with one button (4000: a feature that is not there).
    virtual void ShowAlert(int16_t alertID) = 0;
};
using NotificationService = ServiceSlot<INotificationService>;
