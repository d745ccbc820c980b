#include "Platform/PowerPlant/UWindowsUsher.h"

#include "Platform/PowerPlant/LMenu.h"
#include "Platform/PowerPlant/LWindow.h"

#include <algorithm>

namespace {

// Never destroyed, like the window list: windows may go during static teardown.
std::vector<LWindow*>& UsherWindows()
{
    static auto* windows = new std::vector<LWindow*>;
    return *windows;
}

// The separator above the list: a separator item without a command of its
// own, directly above the first window item (or last in the menu).
bool UsherIsSeparator(MenuRef inMenu, SInt16 inItem)
{
    Str255 text;
    GetMenuItemText(inMenu, static_cast<MenuItemIndex>(inItem), text);
    return text[0] >= 1 && text[1] == '-';
}

}  // namespace

namespace UWindowsUsher {

void AddWindow(LWindow* inWindow)
{
    auto& windows = UsherWindows();
    if (inWindow == nullptr || std::find(windows.begin(), windows.end(), inWindow) != windows.end()) return;
    if (windows.size() >= static_cast<size_t>(kWindowsUsherLastCommand - kWindowsUsherFirstCommand + 1)) return;
    windows.push_back(inWindow);
}

void RemoveWindow(LWindow* inWindow)
{
    auto& windows = UsherWindows();
    windows.erase(std::remove(windows.begin(), windows.end(), inWindow), windows.end());
}

const std::vector<LWindow*>& Windows() { return UsherWindows(); }

bool IsWindowCommand(CommandT inCommand)
{
    return inCommand >= kWindowsUsherFirstCommand && inCommand <= kWindowsUsherLastCommand;
}

LWindow* WindowOfCommand(CommandT inCommand)
{
    if (!IsWindowCommand(inCommand)) return nullptr;
    const auto& windows = UsherWindows();
    const size_t i = static_cast<size_t>(inCommand - kWindowsUsherFirstCommand);
    return i < windows.size() ? windows[i] : nullptr;
}

void UpdateWindowMenu(LMenu* inMenu)
{
    if (inMenu == nullptr) return;
    MenuRef h = inMenu->GetMacMenuH();
    // The list of the last time, and its separator.
    SInt16 firstListed = 0;
    for (SInt16 i = 1; i <= inMenu->CountItems();) {
        if (IsWindowCommand(inMenu->CommandFromIndex(i))) {
            if (firstListed == 0) firstListed = i;
            inMenu->RemoveItem(i);
        } else {
            ++i;
        }
    }
    const SInt16 count = inMenu->CountItems();
    if (firstListed > 1 && firstListed - 1 == count && UsherIsSeparator(h, count)) inMenu->RemoveItem(count);
    const auto& windows = UsherWindows();
    if (windows.empty()) return;
    Str255 separator = {1, '-'};
    AppendMenuItemText(h, separator);
    ChangeMenuItemAttributes(h, static_cast<MenuItemIndex>(inMenu->CountItems()), kMenuItemAttrSeparator, 0);
    for (size_t i = 0; i < windows.size(); ++i) {
        Str255 title;
        windows[i]->GetDescriptor(title);
        if (title[0] == 0) {
            title[0] = 8;
            std::copy_n("Untitled", 8, title + 1);
        }
        // The title goes in as text, never read as menu markup.
        Str255 placeholder = {1, 'x'};
        inMenu->InsertCommand(placeholder, kWindowsUsherFirstCommand + static_cast<CommandT>(i), inMenu->CountItems());
        SetMenuItemText(h, static_cast<MenuItemIndex>(inMenu->CountItems()), title);
    }
}

bool ObeyWindowCommand(CommandT inCommand)
{
    if (!IsWindowCommand(inCommand)) return false;
    if (LWindow* window = WindowOfCommand(inCommand)) {
        if (!window->IsVisible()) window->Show();
        window->Select();
    }
    return true;
}

}  // namespace UWindowsUsher
