#pragma once
// The application's numbered message tables (notifications, confirmations,
// task titles ...), which the class library's dialogs and progress cursors
// show. The application installs its tables at start-up; headless the text
// comes straight from the string list resource of that number.
#include "Platform/Framework/UServices.h"
#include "Platform/Toolbox/MacTypes.h"

#include <string>

// String-list id of the task titles the progress cursor shows.
constexpr SInt16 kAppAnimationStringsTable = 140;

class IAppMessageService {
public:
    virtual ~IAppMessageService() = default;
    // Text of slot index of a table, in Mac Roman; empty for an empty slot or
    // an index outside the table.
    virtual std::string MessageText(SInt16 table, SInt16 index) = 0;
};
using AppMessageService = ServiceSlot<IAppMessageService>;
