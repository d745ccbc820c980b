#include "SClass/MenuRelated/MenuValueProvider.h"

#include "SClass/MenuRelated/SMenuUtility.h"

#include <algorithm>

MenuValueProvider::~MenuValueProvider()
{
    for (SMenuUtility* menu : fMenus)
        menu->fProvider = nullptr;
}

void MenuValueProvider::ResetMenu(SMenuUtility*) {}

void MenuValueProvider::AttachProvider(SMenuUtility* menu)
{
    if (menu == nullptr || IsAttached(menu))
        return;
    if (menu->fProvider != nullptr)
        menu->fProvider->DetachMenu(menu);
    menu->fProvider = this;
    fMenus.push_back(menu);
}

void MenuValueProvider::DetachMenu(SMenuUtility* menu)
{
    auto it = std::find(fMenus.begin(), fMenus.end(), menu);
    if (it == fMenus.end())
        return;
    fMenus.erase(it);
    if (menu->fProvider == this)
        menu->fProvider = nullptr;
}

bool MenuValueProvider::IsAttached(const SMenuUtility* menu) const
{
    return std::find(fMenus.begin(), fMenus.end(), menu) != fMenus.end();
}
