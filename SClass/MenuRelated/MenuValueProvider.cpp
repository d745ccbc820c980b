/*
 * Keeps the link between a provider and its menus the same on both sides: AttachProvider and
 * DetachMenu change fMenus and the menu's fProvider together, and the destructor clears what is
 * left.
 */
#include "SClass/MenuRelated/MenuValueProvider.h"

#include "SClass/MenuRelated/SMenuUtility.h"
#include "SClass/Utilities/UFailedCheck.h"

#include <algorithm>

MenuValueProvider::~MenuValueProvider()
{
    // Not through DetachMenu: a subclass's override is gone by now.
    while (!fMenus.empty()) {
        SMenuUtility* menu = fMenus.back();
        fMenus.pop_back();
        if (menu->fProvider == this) menu->fProvider = nullptr;
    }
}

void MenuValueProvider::ResetMenu(SMenuUtility*) {}

void MenuValueProvider::AttachProvider(SMenuUtility* inMenu)
{
    if (inMenu == nullptr || inMenu->fProvider == this) return;
    // The former provider lets go first, which keeps the menu out of two lists at once.
    if (MenuValueProvider* former = inMenu->fProvider) former->DetachMenu(inMenu);
    inMenu->fProvider = this;
    fMenus.push_back(inMenu);
}

void MenuValueProvider::DetachMenu(SMenuUtility* inMenu)
{
    auto it = std::find(fMenus.begin(), fMenus.end(), inMenu);
    // Counts from 1, so the first entry gives 1 and 0 is left for a menu not in the list.
    const SInt32 idx = it == fMenus.end() ? 0 : static_cast<SInt32>(it - fMenus.begin()) + 1;
    if (!(idx > 0)) AssertionFailed("idx > 0", __FILE__, __LINE__);
    fMenus.erase(it);
    if (inMenu->fProvider == this) inMenu->fProvider = nullptr;
}

bool MenuValueProvider::IsAttached(const SMenuUtility* inMenu) const
{
    return std::find(fMenus.begin(), fMenus.end(), inMenu) != fMenus.end();
}
