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

template <>
INotificationService& ServiceSlot<INotificationService>::Default()
{
    static HeadlessNotification sDefault;
    return sDefault;
}
