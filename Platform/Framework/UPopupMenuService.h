#pragma once
// Filling a pop-up menu control from model code. The user-interface toolkit
// installs the implementation that reaches its SPopupMenu controls; without
// a screen there are no menus and the headless default does nothing.
#include "Platform/Framework/UServices.h"

#include <string>

class SPopupMenu;

class IPopupMenuService {
public:
    virtual ~IPopupMenuService() = default;
    virtual void RemoveAllItems(SPopupMenu* menu) = 0;
    // text is Mac Roman.
    virtual void AppendItem(SPopupMenu* menu, const std::string& text) = 0;
    virtual void SetMaxValue(SPopupMenu* menu, int32_t maxValue) = 0;
};
using PopupMenuService = ServiceSlot<IPopupMenuService>;
