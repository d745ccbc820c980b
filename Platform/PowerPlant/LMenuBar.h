#pragma once
// The menu bar: the menus of an 'MBAR' list (Resources/MBAR/<id>.txt, one
// menu ID a line), their commands and command keys. Every document window
// carries it as its Qt menu bar; before a menu shows, its items are brought
// up to date from FindCommandStatus of the target's chain (enabled, mark,
// text) and the items of dynamic groups are picked by the held modifiers.
// Command is Ctrl and Option is Alt.
#include "Platform/PowerPlant/LMenu.h"

#include <vector>

class LCommander;
class LWindow;

class LMenuBar {
public:
    // Builds the menus of the list and installs them; becomes the current
    // menu bar.
    explicit LMenuBar(ResIDT inMBARid);
    virtual ~LMenuBar();  // deletes its menus
    LMenuBar(const LMenuBar&) = delete;
    LMenuBar& operator=(const LMenuBar&) = delete;

    static LMenuBar* GetCurrentMenuBar() { return sMenuBar; }

    // Installs inMenu before the menu inBeforeID (0: at the end; hierMenu:
    // as a submenu that has no title in the bar). The bar owns it.
    virtual void InstallMenu(LMenu* inMenu, ResIDT inBeforeID);
    // Takes the menu out; the caller owns it again.
    virtual void RemoveMenu(LMenu* inMenu);
    LMenu* FetchMenu(ResIDT inMENUid) const;
    // Steps through the installed menus (start with null); false at the end.
    Boolean FindNextMenu(LMenu*& ioMenu) const;
    const std::vector<LMenu*>& GetMenus() const { return mMenus; }

    CommandT FindCommand(ResIDT inMENUid, SInt16 inItem) const;
    // The first item of a command; outItem 0 when no menu has it.
    void FindMenuItem(CommandT inCommand, ResIDT& outMENUid, MenuRef& outMenuHandle,
                      SInt16& outItem) const;
    // The command of the key event's command key (cmdKey held), with the
    // option, shift and control keys chosen by each item's modifiers; the
    // item is brought up to date first and a disabled one answers
    // cmd_Nothing.
    virtual CommandT FindKeyCommand(const EventRecord& inKeyEvent) const;

    // Makes the item of inCommand dynamic, with inModifiers (kMenuOptionModifier...).
    void SetItemDynamic(CommandT inCommand, UInt8 inModifiers);

    // Brings every installed menu up to date from the target's chain.
    virtual void UpdateMenus() const;
    // Brings one menu up to date; inModifiers (EventModifiers) pick the
    // items of dynamic groups.
    void UpdateMenu(LMenu* inMenu, EventModifiers inModifiers) const;
    // Enables, marks and names one command item as inCommander's status
    // says (a pop-up of one commander's commands uses it too).
    static void UpdateCommandItem(LMenu& inMenu, SInt16 inItem, LCommander* inCommander);
    // Whether the item shows with the held modifiers (false for a dynamic
    // item whose group shows another).
    static Boolean ItemIsVisible(MenuRef inMenu, SInt16 inItem, EventModifiers inModifiers);

    // The choice of a menu item: the command (synthetic for items without
    // one) goes to the target through ProcessCommand. Answers whether it was
    // handled; commands of disabled items are not sent.
    virtual Boolean MenuCommandSelection(ResIDT inMENUid, SInt16 inItem);

    // Gives a window its Qt menu bar (document windows get it when the
    // application makes the menu bar, and when they are created after).
    void AttachToWindow(LWindow* inWindow);
    // As if the window's menu inMENUid were opened with inModifiers held:
    // the application prepares the menus (ClickMenuBar), then the menu is
    // brought up to date and its Qt items rebuilt. False when the
    // window has no such menu. For tests.
    static Boolean ShowWindowMenu(LWindow* inWindow, ResIDT inMENUid, EventModifiers inModifiers);
    // The shown state of the window's Qt item for a command (the first item
    // with it, in the bar's menus and their submenus); false when the window
    // has no such item. For tests.
    struct SItemState {
        Boolean enabled;
        Boolean checked;
        Boolean visible;
        std::string textUTF8;
        std::string shortcutUTF8;
    };
    static Boolean GetWindowItemState(LWindow* inWindow, CommandT inCommand, SItemState& outState);
    // Triggers the window's Qt item for a command, as a click on it would;
    // false when there is none. For tests.
    static Boolean TriggerWindowItem(LWindow* inWindow, CommandT inCommand);

private:
    std::vector<LMenu*> mMenus;  // in the bar, then submenus
    std::vector<ResIDT> mBarIDs; // the menus with a title in the bar, in order
    static LMenuBar* sMenuBar;
};
