#pragma once
// An object that fills pop-up menus on demand: menus attached to it ask it
// for their items just before they are shown. A menu is in a provider's
// list exactly when its provider is that provider.
#include "Platform/Toolbox/MacTypes.h"

#include <vector>

class SMenuUtility;

class MenuValueProvider {
public:
    MenuValueProvider() = default;
    // Every attached menu, from the last to the first, forgets its provider.
    virtual ~MenuValueProvider();
    MenuValueProvider(const MenuValueProvider&) = delete;
    MenuValueProvider& operator=(const MenuValueProvider&) = delete;

    // Fills the menu now.
    virtual void LoadMenuItems(SMenuUtility* inMenu) = 0;
    // Undoes what loading did, after the menu closed (nothing here).
    virtual void ResetMenu(SMenuUtility* inMenu);
    // Becomes the menu's provider; the menu leaves its former one.
    virtual void AttachProvider(SMenuUtility* inMenu);
    // Forgets the menu, which must be attached (a failed check otherwise).
    virtual void DetachMenu(SMenuUtility* inMenu);
    bool IsAttached(const SMenuUtility* inMenu) const;
    SInt32 AttachedMenuCount() const { return static_cast<SInt32>(fMenus.size()); }

private:
    std::vector<SMenuUtility*> fMenus;
};
