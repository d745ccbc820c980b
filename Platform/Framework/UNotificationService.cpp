/*
 * Writes notices and alerts to stderr and picks an answer for message dialogs without asking
 * anyone. RunMessageDialog, shared by services that do not override it, goes through the virtual
 * ShowNotice, so an installed service shows the text in its own way.
 */
#include "Platform/Framework/UNotificationService.h"

#include "Platform/Toolbox/TextUtils.h"

#include <cstdio>

namespace {

// Without a screen the notice goes to stderr and is dismissed at once.
class HeadlessNotification : public INotificationService {
public:
    bool ShowNotice(const std::string& message, const std::string& helpPage, bool) override
    {
        std::string text = MacRomanToUTF8(message);
        if (helpPage.empty())
            std::fprintf(stderr, "Notice: %s\n", text.c_str());
        else
            std::fprintf(stderr, "Notice: %s (help: %s)\n", text.c_str(),
                         MacRomanToUTF8(helpPage).c_str());
        return false;
    }
    void ShowAlert(int16_t alertID) override
    {
        std::fprintf(stderr, "Alert %d\n", static_cast<int>(alertID));
    }
};

}  // namespace

MessageDialogResult INotificationService::RunMessageDialog(const MessageDialogRequest& request)
{
    MessageDialogResult result;
    if (request.answers.size() <= 1) {
        // With no answers listed the result is 0; a single answer is given whatever ShowNotice
        // returns.
        result.answer = request.answers.empty() ? 0 : request.answers.front();
        result.remember = ShowNotice(request.message, request.helpPage, request.mayRemember);
    } else {
        // Nobody here can answer a question: it is cancelled.
        ShowNotice(request.message, request.helpPage, false);
        // Index 1 exists here, as this branch has at least two answers.
        result.answer = request.answers[1];
    }
    return result;
}

template <>
INotificationService& ServiceSlot<INotificationService>::Default()
{
    static HeadlessNotification sDefault;
    return sDefault;
}
