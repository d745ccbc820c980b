/*
 * Keeps one list of menus as the model and copies it into a Qt menu bar for every attached window;
 * the Qt side holds no state of its own that the next opening would not overwrite. When a Qt menu
 * is about to show, the application is told of a menu click, the target commander's status is
 * written into the model, and the Qt menu is then cleared and filled from it, in that order. A
 * chosen item or a command key travels back as a menu ID and item number, or a command, and is
 * checked against the model again before it is acted on. The window bars live in one map shared by
 * all the code here, keyed by window pointer, and the current bar is a single static pointer that
 * the Qt callbacks look up when they run.
 */
#include "Platform/PowerPlant/LMenuBar.h"
#include "Platform/PowerPlant/UWindowsUsher.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/LApplication.h"
#include "Platform/PowerPlant/LCommander.h"
#include "Platform/PowerPlant/LEventDispatcher.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/PPQt.h"
#include "Platform/PowerPlant/UCommandFailure.h"
#include "Platform/Toolbox/DateTimeUtils.h"
#include "Platform/Toolbox/EmbeddedResources.h"
#include "Platform/Toolbox/MacErrors.h"
#include "Platform/Toolbox/ReportedException.h"
#include "Platform/Toolbox/TextUtils.h"

#include <QAction>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <sstream>

LMenuBar* LMenuBar::sMenuBar = nullptr;

namespace {

// Copies the Pascal string out by its length byte, text[0], so the characters start at text[1] and
// no terminator is relied on. The result is still Mac Roman.
std::string ItemText(MenuRef inMenu, SInt16 inItem)
{
    Str255 text;
    GetMenuItemText(inMenu, static_cast<MenuItemIndex>(inItem), text);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

Boolean ItemIsSeparator(MenuRef inMenu, SInt16 inItem)
{
    // Starting from 0 means that a call which sets nothing reads as "no separator".
    MenuItemAttributes attrs = 0;
    GetMenuItemAttributes(inMenu, static_cast<MenuItemIndex>(inItem), &attrs);
    return (attrs & kMenuItemAttrSeparator) != 0;
}

// ItemIsVisible probes neighbouring items with this while it looks for the ends of a group, so a
// failed lookup has to count as not dynamic.
Boolean ItemIsDynamic(MenuRef inMenu, SInt16 inItem)
{
    MenuItemAttributes attrs = 0;
    return GetMenuItemAttributes(inMenu, static_cast<MenuItemIndex>(inItem), &attrs) == noErr &&
           (attrs & kMenuItemAttrDynamic) != 0;
}

UInt8 ItemModifiers(MenuRef inMenu, SInt16 inItem)
{
    // 0 is the plain case, Command alone, and it is also what is returned if the call sets
    // nothing.
    UInt8 mods = 0;
    GetMenuItemModifiers(inMenu, static_cast<MenuItemIndex>(inItem), &mods);
    return mods;
}

// The held keys in the item modifiers' terms (Command left out).
UInt8 MenuModifiersFromEvent(EventModifiers inModifiers)
{
    // Translates event bits to item bits so that the two can be compared with ==; Shift and Option
    // held give 1 | 2 = 3. Command is left out because items express it the other way round, by a
    // bit that says it is absent.
    UInt8 m = 0;
    if (inModifiers & shiftKey) m |= kMenuShiftModifier;
    if (inModifiers & optionKey) m |= kMenuOptionModifier;
    if (inModifiers & controlKey) m |= kMenuControlModifier;
    return m;
}

// --- the Qt side: one QMenuBar per window, rebuilt from the model before a menu shows ---

struct WindowBar {
    // Qt deletes the bar and its menus along with their parents, so they are held by QPointer,
    // which turns null when that happens. Test it before each use.
    QPointer<QMenuBar> bar;
    std::map<ResIDT, QPointer<QMenu>> menus;  // the bar's menus by ID
};

// The one map behind all window bars. The window pointer is a key; an entry can outlive its bar
// for a moment, so finding an entry does not prove that there is a bar.
std::map<LWindow*, WindowBar>& WindowBars()
{
    static std::map<LWindow*, WindowBar> bars;
    return bars;
}

// Builds the text that QKeySequence parses. Command becomes Ctrl, so the Mac Control key has to
// take the name Meta. Key 'S' with modifiers 1 gives "Ctrl+Shift+S"; with 8 | 2 it gives "Alt+S".
// An item without a key gives an empty string.
QString ShortcutText(MenuRef inMenu, SInt16 inItem)
{
    CharParameter key = 0;
    GetItemCmd(inMenu, inItem, &key);
    if (key == 0) return QString();
    UInt8 mods = ItemModifiers(inMenu, inItem);
    QString text;
    if (!(mods & kMenuNoCommandModifier)) text += QStringLiteral("Ctrl+");
    if (mods & kMenuControlModifier) text += QStringLiteral("Meta+");
    if (mods & kMenuOptionModifier) text += QStringLiteral("Alt+");
    if (mods & kMenuShiftModifier) text += QStringLiteral("Shift+");
    text += QString::fromStdString(MacRomanToUTF8(std::string(1, static_cast<char>(key))));
    return text;
}

void FillQtMenu(QMenu* inQtMenu, LMenu* inMenu, EventModifiers inModifiers, int inDepth);

// While a menu is open, Option (Alt) and the other modifiers switch the
// items of dynamic groups.
class PPMenuModifierWatcher : public QObject {
public:
    using QObject::QObject;
    // Returns false on every path, so the menu still gets the key for its own navigation. Only
    // visibility is changed here; enabling, marks and texts stay as they were when the menu was
    // filled.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
        auto* menu = qobject_cast<QMenu*>(watched);
        if (menu == nullptr) return false;
        EventModifiers mods = PPModifiersFromQt(static_cast<QKeyEvent*>(event)->modifiers(), Qt::NoButton);
        for (QAction* action : menu->actions()) {
            // FillQtMenuFromRef puts these two properties on every item but separators, which are
            // therefore skipped here. They lead back to the model item without keeping a pointer
            // to it.
            QVariant menuID = action->property("qyMenu"), item = action->property("qyItem");
            if (!menuID.isValid() || !item.isValid()) continue;
            if (MenuRef h = GetMenuHandle(static_cast<MenuID>(menuID.toInt())))
                action->setVisible(LMenuBar::ItemIsVisible(h, static_cast<SInt16>(item.toInt()), mods));
        }
        return false;
    }
};

void WatchModifiers(QMenu* inQtMenu)
{
    // A menu is refilled each time it opens, and without this flag each refill would install one
    // more filter. The watcher is a child of the menu and is deleted with it.
    if (inQtMenu->property("qyWatched").toBool()) return;
    inQtMenu->setProperty("qyWatched", true);
    inQtMenu->installEventFilter(new PPMenuModifierWatcher(inQtMenu));
}

// Rebuilds the Qt menu as a plain copy of the model and calls no commander, so the model must be
// up to date before this runs. Item numbers are 1-based and are stored in the actions, which makes
// them valid only until the model's items are moved; the next refill renews them.
void FillQtMenuFromRef(QMenu* inQtMenu, MenuRef inMenuH, EventModifiers inModifiers, int inDepth)
{
    WatchModifiers(inQtMenu);
    inQtMenu->clear();
    MenuID menuID = GetMenuID(inMenuH);
    SInt16 count = static_cast<SInt16>(CountMenuItems(inMenuH));
    for (SInt16 i = 1; i <= count; ++i) {
        if (ItemIsSeparator(inMenuH, i)) {
            inQtMenu->addSeparator();
            continue;
        }
        QString text = QString::fromStdString(MenuItemTextToDisplay(ItemText(inMenuH, i)));
        MenuID hier = 0;
        GetMenuItemHierarchicalID(inMenuH, static_cast<MenuItemIndex>(i), &hier);
        QAction* action = nullptr;
        // The depth limit ends the recursion when submenus name each other in a circle. At depth 8
        // an item with a submenu becomes an ordinary action instead.
        if (hier != 0 && inDepth < 8) {
            QMenu* sub = inQtMenu->addMenu(text);
            if (MenuRef subH = GetMenuHandle(hier)) FillQtMenuFromRef(sub, subH, inModifiers, inDepth + 1);
            action = sub->menuAction();
        } else {
            action = inQtMenu->addAction(text);
            // Captures the menu ID and item number by value and fetches the bar at the time of the
            // click, so an action that outlives its menu bar does nothing instead of using a dead
            // pointer.
            QObject::connect(action, &QAction::triggered, [menuID, i]() {
                const StWidgetHandlerRunning running;
                if (LMenuBar* bar = LMenuBar::GetCurrentMenuBar()) bar->MenuCommandSelection(menuID, i);
            });
        }
        action->setProperty("qyMenu", static_cast<int>(menuID));
        action->setProperty("qyItem", static_cast<int>(i));
        MenuCommand command = 0;
        GetMenuItemCommandID(inMenuH, static_cast<MenuItemIndex>(i), &command);
        // Every item gets a number that FindAction can compare with a CommandT. An item without a
        // command gets the synthetic one: item 3 of menu 129 stores -((129 << 16) + 3) = -8454147.
        // The unsigned command goes through CommandT first so that its sign matches in that
        // comparison.
        action->setData(command != 0 ? static_cast<qlonglong>(static_cast<CommandT>(command))
                                     : static_cast<qlonglong>(SyntheticCommandForMenuItem(menuID, i)));
        action->setEnabled(IsMenuItemEnabled(inMenuH, static_cast<MenuItemIndex>(i)));
        CharParameter mark = 0;
        GetItemMark(inMenuH, i, &mark);
        // Qt shows a check for any nonzero mark, whatever the character. The action has to be
        // checkable before its checked state counts.
        action->setCheckable(mark != 0);
        action->setChecked(mark != 0);
        action->setVisible(LMenuBar::ItemIsVisible(inMenuH, i, inModifiers));
        // Shown only: the key itself reaches the commander chain as a key event.
        QString shortcut = ShortcutText(inMenuH, i);
        if (!shortcut.isEmpty()) {
            action->setShortcut(QKeySequence(shortcut));
            action->setShortcutContext(Qt::WidgetShortcut);
        }
    }
}

void FillQtMenu(QMenu* inQtMenu, LMenu* inMenu, EventModifiers inModifiers, int inDepth)
{
    FillQtMenuFromRef(inQtMenu, inMenu->GetMacMenuH(), inModifiers, inDepth);
}

// Updates the model first and copies it to Qt last, because the copy asks nobody for the current
// state. When there is no current bar, or the menu has been removed from it, the Qt menu is
// emptied so that no stale item can be chosen.
void RefreshQtMenu(QMenu* inQtMenu, ResIDT inMenuID, EventModifiers inModifiers)
{
    LMenuBar* bar = LMenuBar::GetCurrentMenuBar();
    LMenu* menu = bar != nullptr ? bar->FetchMenu(inMenuID) : nullptr;
    if (menu == nullptr) {
        inQtMenu->clear();
        return;
    }
    bar->UpdateMenu(menu, inModifiers);
    // Submenus are refreshed with their parent.
    SInt16 count = menu->CountItems();
    // The parent's update touches only its own items, so the menus they name are updated here,
    // before the fill below copies them as well.
    for (SInt16 i = 1; i <= count; ++i) {
        MenuID hier = 0;
        GetMenuItemHierarchicalID(menu->GetMacMenuH(), static_cast<MenuItemIndex>(i), &hier);
        if (LMenu* sub = hier != 0 ? bar->FetchMenu(hier) : nullptr) bar->UpdateMenu(sub, inModifiers);
    }
    FillQtMenu(inQtMenu, menu, inModifiers, 0);
}

// A menu of the bar opens: the application prepares the menus (submenus
// rebuilt, the splash gone), then the menu's items are brought up to date.
void OpenBarMenu(QMenu* inQtMenu, ResIDT inMenuID, EventModifiers inModifiers)
{
    // Builds a mouse-down event by hand, since Qt opened the menu and no Mac event exists for it.
    // This must come before the refresh, which then copies whatever the application changed.
    if (LApplication* app = LApplication::GetApplication()) {
        EventRecord event{};
        event.what = mouseDown;
        event.when = TickCount();
        event.modifiers = inModifiers;
        try {
            app->ClickMenuBar(event);
        } catch (const LException&) {
            // The menu still opens with what it has.
        }
    }
    RefreshQtMenu(inQtMenu, inMenuID, inModifiers);
}

// Searches depth first, and an item that opens a submenu is compared itself before its contents
// are. The depth limit is the same as the one used when filling.
QAction* FindAction(QMenu* inMenu, CommandT inCommand, int inDepth)
{
    for (QAction* action : inMenu->actions()) {
        if (action->isSeparator()) continue;
        if (action->data().isValid() && action->data().toLongLong() == inCommand) return action;
        if (action->menu() != nullptr && inDepth < 8)
            if (QAction* found = FindAction(action->menu(), inCommand, inDepth + 1)) return found;
    }
    return nullptr;
}

// Looks at the menus in ascending order of ID, as the map keeps them, not in their order in the
// bar. This decides which action is found when two menus share a command.
QAction* FindWindowAction(LWindow* inWindow, CommandT inCommand)
{
    auto it = WindowBars().find(inWindow);
    if (it == WindowBars().end() || !it->second.bar) return nullptr;
    for (auto& entry : it->second.menus)
        if (entry.second)
            if (QAction* action = FindAction(entry.second, inCommand, 0)) return action;
    return nullptr;
}

}  // namespace

// --- the model ---------------------------------------------------------------------------

LMenuBar::LMenuBar(ResIDT inMBARid)
{
    // The text is read word by word, so line ends do not matter after the header: "MBAR 128", then
    // "129 130", gives menus 129 and 130 for bar 128. The number in the header must equal the
    // requested ID.
    std::string name = "MBAR/" + std::to_string(inMBARid) + ".txt";
    const EmbeddedResource* res = FindEmbeddedResource(name.c_str());
    if (res == nullptr) Throw_(resNotFound);
    std::istringstream in(std::string(reinterpret_cast<const char*>(res->data), res->size));
    std::string word;
    in >> word;
    SInt32 id = 0;
    if (word != "MBAR" || !(in >> id) || id != inMBARid) throw LException(paramErr, (name + ": expected MBAR and its number").c_str());
    std::vector<ResIDT> ids;
    while (in >> word) {
        // A word that begins with '#' starts a comment; the rest of its line is read into word and
        // thrown away.
        if (word[0] == '#') {
            std::getline(in, word);
            continue;
        }
        try {
            // stoi reports both a word that is no number and one out of int's range by exceptions
            // derived from logic_error, so one handler turns both into paramErr.
            ids.push_back(static_cast<ResIDT>(std::stoi(word)));
        } catch (const std::logic_error&) {
            throw LException(paramErr, (name + ": bad menu number").c_str());
        }
    }
    sMenuBar = this;
    try {
        // An inBeforeID of 0 appends, which keeps the titles in the order of the list.
        for (ResIDT menuID : ids) InstallMenu(new LMenu(menuID), 0);
        // Submenus named by the items, once each.
        for (size_t k = 0; k < mMenus.size(); ++k) {
            // The loop goes by index because InstallMenu appends to mMenus while it runs, which
            // would invalidate an iterator. The appended submenus are visited in turn, so submenus
            // of submenus are found too.
            LMenu* menu = mMenus[k];
            for (SInt16 i = 1; i <= menu->CountItems(); ++i) {
                MenuID hier = 0;
                GetMenuItemHierarchicalID(menu->GetMacMenuH(), static_cast<MenuItemIndex>(i), &hier);
                if (hier != 0 && FetchMenu(hier) == nullptr && GetMenuHandle(hier) == nullptr) {
                    // GetMenu serves as a test here: it answers null for a missing menu, where the
                    // LMenu constructor would throw resNotFound. The trial copy is disposed of at
                    // once and LMenu reads the menu again, so an item naming an absent submenu
                    // does not stop the bar from being built.
                    if (MenuRef h = GetMenu(hier)) {
                        DisposeMenu(h);
                        InstallMenu(new LMenu(hier), hierMenu);
                    }
                }
            }
        }
    } catch (...) {
        // The destructor does not run for an object whose constructor threw, so the menus
        // installed so far are deleted here, and the static pointer is cleared so that it does not
        // name a dead bar.
        for (LMenu* m : mMenus) delete m;
        mMenus.clear();
        sMenuBar = nullptr;
        throw;
    }
    // Comes last because AttachToWindow builds its titles from the finished mBarIDs.
    for (LWindow* window : LWindow::WindowList())
        if (window->GetKind() == windowKind_Document) AttachToWindow(window);
}

LMenuBar::~LMenuBar()
{
    // deleteLater leaves the widgets alive until control is back in the event loop, which matters
    // if the bar goes away during one of their own callbacks. Once the map is cleared, their
    // destroyed handlers find no entry to remove.
    for (auto& entry : WindowBars())
        if (entry.second.bar) entry.second.bar->deleteLater();
    WindowBars().clear();
    for (LMenu* menu : mMenus) {
        // DeleteMenu takes the menu out of the menu list by its ID, which has to be read while the
        // LMenu still exists.
        DeleteMenu(menu->GetMenuID());
        delete menu;
    }
    // Another bar may have become the current one since, and its pointer must be kept.
    if (sMenuBar == this) sMenuBar = nullptr;
}

// mMenus gets every menu in order of installation, while mBarIDs holds only those with a title, in
// title order. With titles 128 and 130, installing 129 before 130 gives 128, 129, 130; an unknown
// inBeforeID puts the title at the end. Null and a menu already installed are ignored, so no menu
// is listed, or later deleted, twice. Only the model changes here: window bars take their titles
// from mBarIDs when they are attached.
void LMenuBar::InstallMenu(LMenu* inMenu, ResIDT inBeforeID)
{
    if (inMenu == nullptr || std::find(mMenus.begin(), mMenus.end(), inMenu) != mMenus.end()) return;
    InsertMenu(inMenu->GetMacMenuH(), inBeforeID);
    inMenu->SetInstalled(true);
    mMenus.push_back(inMenu);
    if (inBeforeID != hierMenu) {
        auto before = inBeforeID == 0 ? mBarIDs.end() : std::find(mBarIDs.begin(), mBarIDs.end(), inBeforeID);
        mBarIDs.insert(before, inMenu->GetMenuID());
    }
}

// A menu that is not in this bar is left alone. A Qt menu already made for it finds nothing
// through FetchMenu at its next refresh and becomes empty.
void LMenuBar::RemoveMenu(LMenu* inMenu)
{
    auto it = std::find(mMenus.begin(), mMenus.end(), inMenu);
    if (it == mMenus.end()) return;
    mMenus.erase(it);
    mBarIDs.erase(std::remove(mBarIDs.begin(), mBarIDs.end(), inMenu->GetMenuID()), mBarIDs.end());
    DeleteMenu(inMenu->GetMenuID());
    inMenu->SetInstalled(false);
}

LMenu* LMenuBar::FetchMenu(ResIDT inMENUid) const
{
    for (LMenu* menu : mMenus)
        if (menu->GetMenuID() == inMENUid) return menu;
    return nullptr;
}

// A menu that is not in the list ends the walk just as the last one does. When the answer is
// false, ioMenu keeps its value.
Boolean LMenuBar::FindNextMenu(LMenu*& ioMenu) const
{
    if (mMenus.empty()) return false;
    if (ioMenu == nullptr) {
        ioMenu = mMenus.front();
        return true;
    }
    auto it = std::find(mMenus.begin(), mMenus.end(), ioMenu);
    if (it == mMenus.end() || ++it == mMenus.end()) return false;
    ioMenu = *it;
    return true;
}

// A menu outside this bar still gets a usable answer, the synthetic command for the ID and item.
CommandT LMenuBar::FindCommand(ResIDT inMENUid, SInt16 inItem) const
{
    LMenu* menu = FetchMenu(inMENUid);
    if (menu == nullptr) return SyntheticCommandForMenuItem(inMENUid, inItem);
    return menu->CommandFromIndex(inItem);
}

void LMenuBar::FindMenuItem(CommandT inCommand, ResIDT& outMENUid, MenuRef& outMenuHandle, SInt16& outItem) const
{
    // The outputs are cleared first, so that outItem 0 reliably means "not found"; SetItemDynamic
    // depends on this.
    outMENUid = 0;
    outMenuHandle = nullptr;
    outItem = 0;
    for (LMenu* menu : mMenus) {
        if (SInt16 item = menu->IndexFromCommand(inCommand)) {
            outMENUid = menu->GetMenuID();
            outMenuHandle = menu->GetMacMenuH();
            outItem = item;
            return;
        }
    }
}

// The first item that fits decides the result: if it is disabled, the answer is cmd_Nothing and no
// later item is tried.
CommandT LMenuBar::FindKeyCommand(const EventRecord& inKeyEvent) const
{
    if (!(inKeyEvent.modifiers & cmdKey)) return cmd_Nothing;
    // Items keep their keys in upper case, so the typed character is raised to match them.
    UInt8 key = static_cast<UInt8>(std::toupper(static_cast<int>(inKeyEvent.message & charCodeMask)));
    if (key == 0) return cmd_Nothing;
    UInt8 held = MenuModifiersFromEvent(inKeyEvent.modifiers);
    // Exact modifiers first; then shift may be extra (keys typed with shift).
    for (int pass = 0; pass < 2; ++pass) {
        for (LMenu* menu : mMenus) {
            MenuRef h = menu->GetMacMenuH();
            for (SInt16 i = 1; i <= menu->CountItems(); ++i) {
                CharParameter itemKey = 0;
                GetItemCmd(h, i, &itemKey);
                if (itemKey == 0 || static_cast<UInt8>(itemKey) != key) continue;
                UInt8 mods = ItemModifiers(h, i);
                if (mods & kMenuNoCommandModifier) continue;
                UInt8 need = mods & (kMenuShiftModifier | kMenuOptionModifier | kMenuControlModifier);
                // Ctrl+Shift with a key gives held = 1. An item that needs Shift (1) matches in
                // pass 0. If there is none, pass 1 strips Shift, have becomes 0, and an item with
                // no extra modifiers matches. Option and Control are never dropped.
                UInt8 have = pass == 0 ? held : static_cast<UInt8>(held & ~kMenuShiftModifier);
                if (need != have) continue;
                // The enabled state in the model may date from an earlier update, so the menu is
                // updated before it is asked. This is done only for the menu with the match, not
                // for all of them.
                UpdateMenu(menu, inKeyEvent.modifiers);
                return menu->ItemIsEnabled(i) ? menu->CommandFromIndex(i) : cmd_Nothing;
            }
        }
    }
    return cmd_Nothing;
}

void LMenuBar::SetItemDynamic(CommandT inCommand, UInt8 inModifiers)
{
    ResIDT menuID;
    MenuRef h;
    SInt16 item;
    FindMenuItem(inCommand, menuID, h, item);
    if (item == 0) return;
    ChangeMenuItemAttributes(h, static_cast<MenuItemIndex>(item), kMenuItemAttrDynamic, 0);
    // Passing 0 keeps the modifiers that the item already has.
    if (inModifiers != 0) SetMenuItemModifiers(h, static_cast<MenuItemIndex>(item), inModifiers);
}

void LMenuBar::UpdateMenus() const
{
    EventModifiers mods = UEventPump::Modifiers();
    for (LMenu* menu : mMenus) UpdateMenu(menu, mods);
    // The request for an update is cleared only after all menus have been brought up to date.
    LCommander::SetUpdateCommandStatus(false);
}

void LMenuBar::UpdateMenu(LMenu* inMenu, EventModifiers inModifiers) const
{
    (void)inModifiers;
    // The list of windows is updated first, since the loop below then reads the item count and
    // commands that this leaves behind.
    if (inMenu->GetMenuID() == kWindowsUsherMenuID) UWindowsUsher::UpdateWindowMenu(inMenu);
    MenuRef h = inMenu->GetMacMenuH();
    LCommander* target = LCommander::GetTarget();
    for (SInt16 i = 1; i <= inMenu->CountItems(); ++i) {
        if (ItemIsSeparator(h, i)) continue;
        // Window items never ask the commander chain, so they stay enabled without a target.
        // MenuCommandSelection handles their commands ahead of the target in the same way.
        if (LWindow* listed = UWindowsUsher::WindowOfCommand(inMenu->CommandFromIndex(i))) {
            // The open windows are always there to choose; the front one is checked.
            EnableMenuItem(h, static_cast<MenuItemIndex>(i));
            SetItemMark(h, i, static_cast<CharParameter>(listed->IsActive() ? checkMark : noMark));
            continue;
        }
        MenuID hier = 0;
        GetMenuItemHierarchicalID(h, static_cast<MenuItemIndex>(i), &hier);
        MenuCommand own = 0;
        GetMenuItemCommandID(h, static_cast<MenuItemIndex>(i), &own);
        // An item that only opens a submenu has no command of its own to ask about, so it is
        // enabled to keep the submenu reachable. One that has a command as well goes through the
        // status check below.
        if (hier != 0 && own == 0) {
            EnableMenuItem(h, static_cast<MenuItemIndex>(i));
            continue;
        }
        UpdateCommandItem(*inMenu, i, target);
    }
}

void LMenuBar::UpdateCommandItem(LMenu& inMenu, SInt16 inItem, LCommander* inCommander)
{
    MenuRef h = inMenu.GetMacMenuH();
    const auto item = static_cast<MenuItemIndex>(inItem);
    // These are the answers if the commander changes nothing, or if there is none: disabled and
    // unmarked. The name starts as the item's present text, so it stays the same unless a
    // commander replaces it.
    Boolean enabled = false;
    Boolean usesMark = false;
    UInt16 mark = noMark;
    Str255 name;
    GetMenuItemText(h, item, name);
    if (inCommander != nullptr)
        inCommander->ProcessCommandStatus(inMenu.CommandFromIndex(inItem), enabled, usesMark, mark, name);
    if (enabled) EnableMenuItem(h, item);
    else DisableMenuItem(h, item);
    SetItemMark(h, inItem, usesMark ? static_cast<CharParameter>(mark) : static_cast<CharParameter>(noMark));
    SetMenuItemText(h, item, name);
}

Boolean LMenuBar::ItemIsVisible(MenuRef inMenu, SInt16 inItem, EventModifiers inModifiers)
{
    // An item outside any dynamic group shows whatever keys are held.
    if (!ItemIsDynamic(inMenu, inItem)) return true;
    // The group: the run of adjacent dynamic items around this one.
    SInt16 first = inItem, last = inItem;
    while (first > 1 && ItemIsDynamic(inMenu, static_cast<SInt16>(first - 1))) --first;
    SInt16 count = static_cast<SInt16>(CountMenuItems(inMenu));
    while (last < count && ItemIsDynamic(inMenu, static_cast<SInt16>(last + 1))) ++last;
    UInt8 held = MenuModifiersFromEvent(inModifiers);
    auto modsOf = [&](SInt16 i) { return ItemModifiers(inMenu, i) & (kMenuShiftModifier | kMenuOptionModifier | kMenuControlModifier); };
    SInt16 shown = 0;
    // Take item 3 with modifiers 0 and item 4 with Option (2). Holding Option picks 4, so 3 is
    // hidden. Holding Shift (1) matches neither, and the next loop falls back to 3. The test on
    // shown stops at the first match, so exactly one item of a group is visible even if two have
    // the same modifiers.
    for (SInt16 i = first; i <= last && shown == 0; ++i)
        if (modsOf(i) == held) shown = i;
    // Nothing for these keys: the primary item (no modifiers, else the first).
    for (SInt16 i = first; i <= last && shown == 0; ++i)
        if (modsOf(i) == 0) shown = i;
    if (shown == 0) shown = first;
    return shown == inItem;
}

Boolean LMenuBar::MenuCommandSelection(ResIDT inMENUid, SInt16 inItem)
{
    // A long computation's restricted pass takes no menu choices.
    if (UEventPump::CurrentLevel() != kEventPassFull) return false;
    // The choice may come from a Qt action filled some time ago, so the menu and the enabled state
    // are looked up again in the model.
    LMenu* menu = FetchMenu(inMENUid);
    if (menu == nullptr || !menu->ItemIsEnabled(inItem)) return false;
    if (UWindowsUsher::ObeyWindowCommand(menu->CommandFromIndex(inItem))) return true;
    LCommander* target = LCommander::GetTarget();
    if (target == nullptr) return false;
    CommandT command = menu->CommandFromIndex(inItem);
    // Packs the choice as the Menu Manager does: item 3 of menu 129 gives (129 << 16) | 3 =
    // 8454147. The cast to UInt16 keeps a negative item from spreading its sign over the menu ID.
    SInt32 menuChoice = (static_cast<SInt32>(inMENUid) << 16) | static_cast<UInt16>(inItem);
    MenuID id;
    SInt16 item;
    // Only a synthetic command gets the packed choice as its parameter; a real one gets null. The
    // pointer is to a local variable, so it is good only during the call.
    void* param = IsSyntheticCommand(command, id, item) ? &menuChoice : nullptr;
    try {
        return target->ProcessCommand(command, param);
    } catch (const LException& e) {
        // The item's text is passed on to name the failed command. Whichever way this goes, the
        // failure leaves as an exception and is never turned into false.
        if (ReportCommandFailure(e, ItemText(menu->GetMacMenuH(), inItem))) ThrowReported(e.GetErrorCode());
        throw;
    }
}

// --- the Qt menus of the windows ---------------------------------------------------------

void LMenuBar::AttachToWindow(LWindow* inWindow)
{
    if (inWindow == nullptr || inWindow->GetWidget() == nullptr || !inWindow->GetWidget()->widget) return;
    WindowBar& wb = WindowBars()[inWindow];
    // The bar goes on the top-level widget, above the window's content.
    QWidget* top = inWindow->GetWidget()->widget->window();
    // Calling this again for the same window is harmless. A new bar is made only if the old one is
    // gone or the window's widget now sits in another top-level widget.
    if (wb.bar && wb.bar->parentWidget() == top) return;
    wb.bar = new QMenuBar(top);
    wb.menus.clear();
    for (ResIDT id : mBarIDs) {
        LMenu* menu = FetchMenu(id);
        if (menu == nullptr) continue;
        Str255 title;
        GetMenuTitle(menu->GetMacMenuH(), title);
        QMenu* qmenu = wb.bar->addMenu(QString::fromStdString(MacRomanToUTF8(title + 1, title[0])));
        wb.menus[id] = qmenu;
        // The raw qmenu pointer is good here because the menu is itself the sender: the connection
        // ends when it is destroyed.
        QObject::connect(qmenu, &QMenu::aboutToShow, [qmenu, id]() { OpenBarMenu(qmenu, id, UEventPump::Modifiers()); });
        // Fills the menu at once, so that its actions can be found by command before it has ever
        // been opened.
        RefreshQtMenu(qmenu, id, 0);
    }
    // The bar is placed by hand across the top and raised above its siblings. AdjustForMenuBar
    // follows once the bar has its geometry and is shown.
    wb.bar->setGeometry(0, 0, top->width(), wb.bar->sizeHint().height());
    wb.bar->raise();
    wb.bar->show();
    inWindow->AdjustForMenuBar();
    // A window that goes takes its entry with it (unless a new window at the
    // same address has its own bar by then).
    QObject::connect(wb.bar, &QObject::destroyed, [inWindow]() {
        // QPointer is already null when destroyed is emitted, so an empty bar marks the entry as
        // the one to erase. inWindow serves only as a key here and is not dereferenced, since the
        // window may be gone.
        auto it = WindowBars().find(inWindow);
        if (it != WindowBars().end() && !it->second.bar) WindowBars().erase(it);
    });
}

Boolean LMenuBar::ShowWindowMenu(LWindow* inWindow, ResIDT inMENUid, EventModifiers inModifiers)
{
    // Prepares and refills the menu without popping anything up.
    auto it = WindowBars().find(inWindow);
    if (it == WindowBars().end()) return false;
    auto m = it->second.menus.find(inMENUid);
    if (m == it->second.menus.end() || !m->second) return false;
    OpenBarMenu(m->second, inMENUid, inModifiers);
    return true;
}

Boolean LMenuBar::GetWindowItemState(LWindow* inWindow, CommandT inCommand, SItemState& outState)
{
    QAction* action = FindWindowAction(inWindow, inCommand);
    if (action == nullptr) return false;
    // Reads the Qt action as the last fill left it; use ShowWindowMenu first to see the current
    // state. When the answer is false, outState is not touched.
    outState.enabled = action->isEnabled();
    outState.checked = action->isChecked();
    outState.visible = action->isVisible();
    // Undoes the display form, so "A && B" on the action comes back as "A & B".
    outState.textUTF8 = MacRomanToUTF8(MenuItemTextFromDisplay(action->text().toStdString()));
    // PortableText gives the same spelling on every platform, such as "Ctrl+S".
    outState.shortcutUTF8 = action->shortcut().toString(QKeySequence::PortableText).toStdString();
    return true;
}

Boolean LMenuBar::TriggerWindowItem(LWindow* inWindow, CommandT inCommand)
{
    QAction* action = FindWindowAction(inWindow, inCommand);
    if (action == nullptr) return false;
    // Runs the same connected handler as a real choice. The true below says that an action was
    // found, not that its command was handled.
    action->trigger();
    return true;
}
