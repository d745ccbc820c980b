/*
 * Supplies the default message service, which takes each text from a string list resource and
 * answers an empty string for an index below 1 or a failed lookup.
 */
#include "SClass/Utilities/UAppMessages.h"

#include "Platform/Toolbox/Resources.h"

namespace {

class ResourceMessageTables : public IAppMessageService {
public:
    std::string MessageText(SInt16 table, SInt16 index) override
    {
        std::string text;
        if (index < 1 || !QyGetIndString(table, index, text)) text.clear();
        return text;
    }
};

}  // namespace

template <>
IAppMessageService& ServiceSlot<IAppMessageService>::Default()
{
    static ResourceMessageTables sDefault;
    return sDefault;
}
