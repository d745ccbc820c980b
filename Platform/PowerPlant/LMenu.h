#pragma once
// Menus: the Menu Manager's calls over a menu model of our own, and the
// framework's LMenu, which ties menu items to command numbers. Menus come
// from the text files Resources/MENU/<id>.txt (see Resources/README.md).
// Texts are Mac Roman. The Qt menus of the windows mirror this model and are
// refreshed from it before they show (LMenuBar).
#include "Platform/Framework/UServices.h"
#include "Platform/PowerPlant/PP_Types.h"

#include <string>
#include <string_view>
#include <vector>

class LPane;

struct OpaqueMenuRef;
typedef OpaqueMenuRef* MenuRef;
typedef MenuRef MenuHandle;
typedef SInt16 MenuID;
typedef UInt16 MenuItemIndex;
typedef UInt32 MenuCommand;
typedef UInt32 MenuItemAttributes;
typedef SInt16 CharParameter;

// Modifier masks of an item's command key (Command is always part of it
// unless kMenuNoCommandModifier is set).
enum : UInt8 {
    kMenuNoModifiers = 0,
    kMenuShiftModifier = 1,
    kMenuOptionModifier = 2,
    kMenuControlModifier = 4,
    kMenuNoCommandModifier = 8,
};

enum : MenuItemAttributes {
    kMenuItemAttrDisabled = 1u << 0,
    kMenuItemAttrSeparator = 1u << 6,
    // Adjacent dynamic items form a group of which only the one matching the
    // held modifier keys shows.
    kMenuItemAttrDynamic = 1u << 3,
};

constexpr MenuID kHMHelpMenuID = -16490;

// --- Menu Manager ---------------------------------------------------------------------------

MenuRef NewMenu(MenuID inMenuID, ConstStr255Param inTitle);
void DisposeMenu(MenuRef inMenu);
// A menu read from Resources/MENU/<id>.txt; null when there is none (a
// malformed file throws paramErr).
MenuRef GetMenu(MenuID inResID);
// A menu from the text form itself (its first line names inResID).
MenuRef NewMenuFromText(std::string_view inText, MenuID inResID);
// A new untitled menu with one literal item a text (no metacharacters).
MenuRef NewMenuWithItems(const std::vector<std::string>& inItems);
MenuID GetMenuID(MenuRef inMenu);
void GetMenuTitle(MenuRef inMenu, Str255 outTitle);
void SetMenuTitle(MenuRef inMenu, ConstStr255Param inTitle);
UInt16 CountMenuItems(MenuRef inMenu);

// Appends or inserts with the Menu Manager's metacharacters: ';' separates
// items, a text "-" or starting with "(-" is a separator, '(' disables,
// "/x" gives the command key, "!c" the mark; "<B" and "^n" are skipped.
void AppendMenu(MenuRef inMenu, ConstStr255Param inData);
void InsertMenuItem(MenuRef inMenu, ConstStr255Param inData, MenuItemIndex inAfterItem);
// Literal text, no metacharacters.
OSStatus AppendMenuItemText(MenuRef inMenu, ConstStr255Param inText);
OSStatus InsertMenuItemText(MenuRef inMenu, ConstStr255Param inText, MenuItemIndex inAfterItem);
void DeleteMenuItem(MenuRef inMenu, MenuItemIndex inItem);

void GetMenuItemText(MenuRef inMenu, MenuItemIndex inItem, Str255 outText);
void SetMenuItemText(MenuRef inMenu, MenuItemIndex inItem, ConstStr255Param inText);
// Item 0 stands for the whole menu.
void EnableMenuItem(MenuRef inMenu, MenuItemIndex inItem);
void DisableMenuItem(MenuRef inMenu, MenuItemIndex inItem);
Boolean IsMenuItemEnabled(MenuRef inMenu, MenuItemIndex inItem);
void SetItemMark(MenuRef inMenu, SInt16 inItem, CharParameter inMark);
void GetItemMark(MenuRef inMenu, SInt16 inItem, CharParameter* outMark);
void CheckMenuItem(MenuRef inMenu, SInt16 inItem, Boolean inChecked);
// The command key (an upper-case character, 0 for none).
void SetItemCmd(MenuRef inMenu, SInt16 inItem, CharParameter inKey);
void GetItemCmd(MenuRef inMenu, SInt16 inItem, CharParameter* outKey);
OSStatus SetMenuItemModifiers(MenuRef inMenu, MenuItemIndex inItem, UInt8 inModifiers);
OSStatus GetMenuItemModifiers(MenuRef inMenu, MenuItemIndex inItem, UInt8* outModifiers);
OSStatus SetMenuItemCommandID(MenuRef inMenu, MenuItemIndex inItem, MenuCommand inCommand);
OSStatus GetMenuItemCommandID(MenuRef inMenu, MenuItemIndex inItem, MenuCommand* outCommand);
OSStatus ChangeMenuItemAttributes(MenuRef inMenu, MenuItemIndex inItem, MenuItemAttributes inSet,
                                  MenuItemAttributes inClear);
OSStatus GetMenuItemAttributes(MenuRef inMenu, MenuItemIndex inItem, MenuItemAttributes* outAttributes);
// A submenu by its menu ID (0: none).
OSStatus SetMenuItemHierarchicalID(MenuRef inMenu, MenuItemIndex inItem, MenuID inHierID);
OSStatus GetMenuItemHierarchicalID(MenuRef inMenu, MenuItemIndex inItem, MenuID* outHierID);

// The menu list: installed menus are found by ID (GetMenuHandle). inBeforeID
// 0 appends; hierMenu (-1) installs a submenu that is not in the bar.
constexpr MenuID hierMenu = -1;
void InsertMenu(MenuRef inMenu, MenuID inBeforeID);
void DeleteMenu(MenuID inMenuID);
MenuRef GetMenuHandle(MenuID inMenuID);
// Changes to any menu since the Qt menus were last brought up to date.
UInt32 GetMenuModelSeed();

// A pop-up menu at a global point with inPopUpItem under it; the result is
// (menu ID << 16) | item, 0 when nothing was chosen. Runs the pop-up-menu
// tracker (Qt menu, or prepared answers in tests).
SInt32 PopUpMenuSelect(MenuRef inMenu, SInt16 inTop, SInt16 inLeft, SInt16 inPopUpItem);
// The same at a pane's own top-left corner (a pane's local points are its
// superview's, so its local origin is not its corner); the item chosen, 0
// when none.
SInt16 PopUpMenuAtPane(MenuRef inMenu, const LPane& inPane, SInt16 inPopUpItem);

// A menu item's Mac Roman text as a Qt menu shows it (UTF-8 with '&'
// doubled, so that it is no mnemonic), and such a text back to Mac Roman.
std::string MenuItemTextToDisplay(std::string_view inMacRoman);
std::string MenuItemTextFromDisplay(std::string_view inUTF8);

class IMenuTracker {
public:
    virtual ~IMenuTracker() = default;
    // The chosen item (1-based) of the pop-up, 0 for none.
    virtual SInt16 TrackPopUp(MenuRef inMenu, Point inGlobalTopLeft, SInt16 inPopUpItem) = 0;
};
using MenuTrackerService = ServiceSlot<IMenuTracker>;

// --- the framework's menu -------------------------------------------------------------------

// An item without a command answers the synthetic command
// -((menuID << 16) + item).
SInt32 SyntheticCommandForMenuItem(MenuID inMenuID, SInt16 inItem);
// Whether inCommand is synthetic; then its menu ID and item.
Boolean IsSyntheticCommand(CommandT inCommand, MenuID& outMenuID, SInt16& outItem);

class LMenu {
public:
    // Reads Resources/MENU/<id>.txt; resNotFound when there is none.
    explicit LMenu(ResIDT inMENUid);
    LMenu(ResIDT inMENUid, ConstStr255Param inTitle);
    virtual ~LMenu();
    LMenu(const LMenu&) = delete;
    LMenu& operator=(const LMenu&) = delete;

    MenuRef GetMacMenuH() const { return mMacMenuH; }
    ResIDT GetMenuID() const { return GetMenuID_(); }
    Boolean IsInstalled() const { return mIsInstalled; }
    void SetInstalled(Boolean inInstalled) { mIsInstalled = inInstalled; }

    // The command of an item (synthetic when it has none), and the first
    // item of a command (0 when absent).
    CommandT CommandFromIndex(SInt16 inIndex) const;
    SInt16 IndexFromCommand(CommandT inCommand) const;
    // Steps ioIndex to the next item with a real command.
    Boolean FindNextCommand(SInt16& ioIndex, CommandT& outCommand) const;
    void SetCommand(SInt16 inIndex, CommandT inCommand);
    void InsertCommand(ConstStr255Param inItemText, CommandT inCommand, SInt16 inAfterItem);
    void RemoveCommand(CommandT inCommand);
    void RemoveItem(SInt16 inItemToRemove);
    SInt16 CountItems() const;

    Boolean ItemIsEnabled(SInt16 inIndex) const;
    void EnableItem(SInt16 inIndex);
    void DisableItem(SInt16 inIndex);

private:
    ResIDT GetMenuID_() const;
    MenuRef mMacMenuH = nullptr;
    Boolean mIsInstalled = false;
};
