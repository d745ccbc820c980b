#pragma once
// An object that fills pop-up menus on demand: menus attached to it ask it
// for their items when they are about to be shown.
#include "Platform/Toolbox/MacTypes.h"

#include <vector>

class SMenuUtility;

class MenuValueProvider {
public:
    MenuValueProvider() = default;
    // The attached menus forget their provider.
    virtual ~MenuValueProvider();
    MenuValueProvider(const MenuValueProvider&) = delete;
    MenuValueProvider& operator=(const MenuValueProvider&) = delete;

    // Fills the menu (called by the menu before it is shown).
    virtual void LoadMenuItems(SMenuUtility* menu) = 0;
    // The menu's items are no longer current (nothing here).
    virtual void ResetMenu(SMenuUtility* menu);
    // Becomes the menu's provider (a menu has at most one).
    void AttachProvider(SMenuUtility* menu);
    // Forgets the menu; a menu that is not attached is ignored.
    virtual void DetachMenu(SMenuUtility* menu);
    bool IsAttached(const SMenuUtility* menu) const;
    SInt32 AttachedMenuCount() const { return static_cast<SInt32>(fMenus.size()); }

private:
    std::vector<SMenuUtility*> fMenus;
};
