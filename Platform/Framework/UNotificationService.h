#pragma once
// The message dialogs through which model code tells the person something.
// Texts are Mac Roman. The GUI layer installs the Qt dialogs; without them
// the headless default writes the notice to stderr and answers at once.
#include "Platform/Framework/UServices.h"

#include <string>

class INotificationService {
public:
    virtual ~INotificationService() = default;

    // A notice with one confirming button; returns when it is dismissed.
    // helpPage is empty when the message names none. When mayRemember is
    // set the person is offered "don't show this again"; the result is true
    // when they took it.
    virtual bool ShowNotice(const std::string& message, const std::string& helpPage,
                            bool mayRemember) = 0;

    // An alert resource with one button (4000: a feature that is not there).
    virtual void ShowAlert(int16_t alertID) = 0;
};
using NotificationService = ServiceSlot<INotificationService>;
