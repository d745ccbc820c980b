#pragma once
// Answers for the iteration options dialog of the layout and table tests:
// act on the dialog, then end with a message; choose a pop-up item by text.
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "SClass/MenuRelated/SMenuUtility.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/Strings/SString.h"

#include <gtest/gtest.h>

#include <functional>

namespace optionsdlog {

inline StDialogHandler::AnswerFunc Act(std::function<void(LWindow&)> act, MessageT message)
{
    return [act, message](LWindow& d) {
        act(d);
        return message;
    };
}

inline void Choose(LWindow& d, PaneIDT id, const char* text)
{
    auto* popup = dynamic_cast<SPopupMenu*>(d.FindPaneByID(id));
    ASSERT_NE(popup, nullptr);
    const SInt32 item = popup->GetMenuUtility()->Find(SString(text));
    ASSERT_GT(item, 0) << text;
    popup->SetValue(item);
}

}  // namespace optionsdlog
