/*
 * Checks menus from their text form to the command a choice or key sends. Some tests build menus
 * directly and read the items back; the fixture's tests use a menu bar with two chained
 * commanders, whose tables say what is enabled and whose logs show where commands and keys arrive.
 * A key is either posted to the event pump, or injected into a window and pumped in, and a
 * dispatcher pass then turns it into a command or a key press. Pump, target and window list are
 * shared between tests, so the fixture puts them back in order.
 */
#include "Platform/Framework/LException.h"
#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/LApplication.h"
#include "Platform/PowerPlant/LCommander.h"
#include "Platform/PowerPlant/LEventDispatcher.h"
#include "Platform/PowerPlant/LMenuBar.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UQtServices.h"
#include "Platform/PowerPlant/URegistrar.h"
#include "Platform/PowerPlant/UReanimator.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "Platform/Toolbox/MacErrors.h"

#include "Tests/Support/DataServiceDoubles.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// A Str255 keeps its length in the first byte and the characters after it, with no closing zero.
// The result is in Mac Roman, not UTF-8.
std::string Text(MenuRef inMenu, SInt16 inItem)
{
    Str255 s;
    GetMenuItemText(inMenu, static_cast<MenuItemIndex>(inItem), s);
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

// The length has to fit in one byte, so inText may have at most 255 characters.
void Pascal(const char* inText, Str255 outText)
{
    outText[0] = static_cast<unsigned char>(std::strlen(inText));
    std::memcpy(outText + 1, inText, outText[0]);
}

// A commander that handles the commands it is given: its status answers
// come from a table, its obeyed commands are logged.
struct MenuCmdr : LCommander {
    explicit MenuCmdr(LCommander* inSuper) : LCommander(inSuper) {}
    struct Status {
        Boolean enabled;
        UInt16 mark;  // 0: no mark used
        const char* name;  // null: leave the text
    };
    std::map<CommandT, Status> status;
    std::vector<CommandT> obeyed;
    std::vector<UInt8> keys;

    // Being in the table is enough, enabled or not. A command that slips through a disabled item
    // is therefore logged, and a test can see it.
    Boolean ObeyCommand(CommandT inCommand, void* ioParam) override
    {
        if (status.count(inCommand) != 0) {
            obeyed.push_back(inCommand);
            return true;
        }
        return LCommander::ObeyCommand(inCommand, ioParam);
    }
    void FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                           Str255 outName) override
    {
        auto it = status.find(inCommand);
        if (it == status.end()) return LCommander::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
        outEnabled = it->second.enabled;
        outUsesMark = it->second.mark != 0;
        outMark = it->second.mark;
        // Without a name outName stays untouched, so the item keeps the text it has.
        if (it->second.name != nullptr) Pascal(it->second.name, outName);
    }
    // Answering true ends the key's way here, so a key given to the target isn't seen by its
    // super-commander. The mask keeps the character byte and drops the key code.
    Boolean HandleKeyPress(const EventRecord& inKeyEvent) override
    {
        keys.push_back(static_cast<UInt8>(inKeyEvent.message & charCodeMask));
        return true;
    }
};

// Commands start at mSub, the target, and climb to mTop when mSub's table doesn't list them.
class MenuBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        URegistrar::RegisterFrameworkClasses();
        // Takes out the pump in use and keeps it for TearDown; the Qt pump then goes into the
        // empty place.
        mOldPump = EventPumpService::Install(nullptr);
        InstallQtEventPump();
        // Events left from an earlier test would otherwise be what the first dispatcher pass
        // handles.
        FlushEvents(everyEvent, 0);
        LCommander::SetDefaultCommander(nullptr);
        mTop = std::make_unique<MenuCmdr>(nullptr);
        mSub = new MenuCmdr(mTop.get());  // deleted with mTop
        LCommander::SwitchTarget(mSub);
        // Bar 128 brings the menus the tests name by number: 129 has Quit, 130 has Copy.
        mBar = std::make_unique<LMenuBar>(128);
    }
    // The order matters: the windows go while bar and commanders still exist, and the target is
    // cleared before mTop deletes mSub, or it would point at a dead commander. The loop relies on
    // a window leaving the list as it is deleted.
    void TearDown() override
    {
        while (!LWindow::WindowList().empty()) delete LWindow::WindowList().front();
        mBar.reset();
        LCommander::SwitchTarget(nullptr);
        mTop.reset();
        FlushEvents(everyEvent, 0);
        EventPumpService::Install(mOldPump);
    }
    IEventPump* mOldPump = nullptr;
    std::unique_ptr<MenuCmdr> mTop;
    MenuCmdr* mSub = nullptr;
    std::unique_ptr<LMenuBar> mBar;
};

}  // namespace

TEST(MenuText, ParsesItemsKeysCommandsAndRefusesBadFiles)
{
    // The text is UTF-8 and is stored as Mac Roman: C3 A9 becomes 8E, and the ellipsis E2 80 A6
    // becomes C9. What follows # is dropped, and a lone hyphen is a separator.
    MenuRef m = NewMenuFromText("MENU 200 \"Caf\xC3\xA9\"  # title\n"
                                "\"Open\xE2\x80\xA6\" cmd=3 key=o\n"
                                "-\n"
                                "\"Recover\" cmd=2013 key=O mods=2 dynamic=1 enabled=0\n"
                                "\"Sets\" cmd='PfSt' sub=163 mark=0x12\n",
                                200);
    ASSERT_NE(m, nullptr);
    Str255 title;
    GetMenuTitle(m, title);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(title + 1), title[0]), "Caf\x8E");  // Mac Roman
    ASSERT_EQ(CountMenuItems(m), 4);
    EXPECT_EQ(Text(m, 1), "Open\xC9");
    CharParameter key = 0;
    GetItemCmd(m, 1, &key);
    EXPECT_EQ(key, 'O');
    MenuItemAttributes attrs = 0;
    GetMenuItemAttributes(m, 2, &attrs);
    EXPECT_TRUE(attrs & kMenuItemAttrSeparator);
    EXPECT_FALSE(IsMenuItemEnabled(m, 3));
    UInt8 mods = 0;
    GetMenuItemModifiers(m, 3, &mods);
    EXPECT_EQ(mods, kMenuOptionModifier);
    GetMenuItemAttributes(m, 3, &attrs);
    EXPECT_TRUE(attrs & kMenuItemAttrDynamic);
    MenuCommand command = 0;
    GetMenuItemCommandID(m, 4, &command);
    EXPECT_EQ(command, static_cast<MenuCommand>('PfSt'));
    MenuID hier = 0;
    GetMenuItemHierarchicalID(m, 4, &hier);
    EXPECT_EQ(hier, 163);
    CharParameter mark = 0;
    GetItemMark(m, 4, &mark);
    EXPECT_EQ(mark, checkMark);
    DisposeMenu(m);

    // Each text breaks one rule: another number than the 200 asked for, no header, two key
    // characters, an unknown attribute, an open quote, a letter after a number, and nothing at
    // all.
    const char* bad[] = {
        "MENU 201 \"Wrong number\"\n",
        "\"No header\" cmd=1\n",
        "MENU 200 \"T\"\n\"Item\" key=ab\n",
        "MENU 200 \"T\"\n\"Item\" colour=3\n",
        "MENU 200 \"T\"\n\"Unclosed\n",
        "MENU 200 \"T\"\n\"Item\" cmd=12x\n",
        "",
    };
    for (const char* text : bad) {
        OSErr err = noErr;
        try {
            DisposeMenu(NewMenuFromText(text, 200));
        } catch (const LException& e) {
            err = static_cast<OSErr>(e.GetErrorCode());
        }
        EXPECT_EQ(err, paramErr) << text;
    }
}

TEST(MenuManager, MetacharactersAndLiteralText)
{
    Str255 title;
    Pascal("M", title);
    MenuRef m = NewMenu(300, title);
    Str255 data;
    // Here ; parts the items, / gives the key, ( disables, ! takes the next character as the mark
    // and < a style. The literal is split after \x12 because C is a hex digit and would be read as
    // part of the escape.
    Pascal("Open/O;(Gone;-;!\x12" "Checked<B", data);
    AppendMenu(m, data);
    ASSERT_EQ(CountMenuItems(m), 4);
    struct Row {
        SInt16 item;
        const char* text;
        Boolean enabled;
        CharParameter key;
        CharParameter mark;
    } rows[] = {
        {1, "Open", true, 'O', 0},
        {2, "Gone", false, 0, 0},
        {3, "-", false, 0, 0},
        {4, "Checked", true, 0, checkMark},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(Text(m, r.item), r.text);
        EXPECT_EQ(IsMenuItemEnabled(m, static_cast<MenuItemIndex>(r.item)), r.enabled) << r.text;
        CharParameter key = 0, mark = 0;
        GetItemCmd(m, r.item, &key);
        GetItemMark(m, r.item, &mark);
        EXPECT_EQ(key, r.key) << r.text;
        EXPECT_EQ(mark, r.mark) << r.text;
    }
    // Literal text keeps the characters that would be metacharacters.
    Pascal("(a/b;c)", data);
    InsertMenuItemText(m, data, 0);
    EXPECT_EQ(Text(m, 1), "(a/b;c)");
    EXPECT_TRUE(IsMenuItemEnabled(m, 1));
    // Positions past the end append; out-of-range items are ignored.
    InsertMenuItemText(m, data, 99);
    EXPECT_EQ(CountMenuItems(m), 6);
    DeleteMenuItem(m, 0);
    DeleteMenuItem(m, 7);
    EXPECT_EQ(CountMenuItems(m), 6);
    // Item 0 is the menu as a whole: disabling it makes item 1 answer disabled though nothing was
    // done to that item.
    DisableMenuItem(m, 0);
    EXPECT_FALSE(IsMenuItemEnabled(m, 1));
    DisposeMenu(m);
}

// A synthetic command packs menu ID and item number into one value: the ID times 65536 plus the
// item, negated. For menu 129, item 1 that is -8454145.
TEST(MenuManager, SyntheticCommandsOfItemsWithoutOne)
{
    // The help menu's item 3.
    EXPECT_EQ(SyntheticCommandForMenuItem(kHMHelpMenuID, 3), -((static_cast<SInt32>(-16490) * 65536) + 3));
    // Both ways round must give the same pair. The help menu's ID is negative, so its commands
    // come out positive, item 3 as 1080688637; the sign alone can't tell them from ordinary ones.
    struct Row {
        MenuID menu;
        SInt16 item;
    } rows[] = {{129, 1}, {kHMHelpMenuID, 7}, {1, 255}, {32000, 2}};
    for (const Row& r : rows) {
        MenuID menu = 0;
        SInt16 item = 0;
        ASSERT_TRUE(IsSyntheticCommand(SyntheticCommandForMenuItem(r.menu, r.item), menu, item));
        EXPECT_EQ(menu, r.menu);
        EXPECT_EQ(item, r.item);
    }
    MenuID menu;
    SInt16 item;
    EXPECT_FALSE(IsSyntheticCommand(13, menu, item));
    EXPECT_FALSE(IsSyntheticCommand('CpyC', menu, item));
}

TEST_F(MenuBarTest, MenusReflectTheTargetChainsStatus)
{
    ResIDT menuID;
    MenuRef edit;
    SInt16 copyItem;
    mBar->FindMenuItem(cmd_Copy, menuID, edit, copyItem);
    ASSERT_EQ(menuID, 130);
    ASSERT_EQ(copyItem, 4);
    EXPECT_EQ(mBar->FindCommand(130, 4), cmd_Copy);

    // The target answers Copy, its super-commander Select All and Cut; the
    // rest nobody enables.
    mSub->status[cmd_Copy] = {true, checkMark, "Copy Graph"};
    mTop->status[cmd_SelectAll] = {true, 0, nullptr};
    mTop->status[cmd_Cut] = {false, 0, nullptr};
    // Asks the chain again from the target up; changing a table alone alters no item.
    mBar->UpdateMenus();
    EXPECT_TRUE(IsMenuItemEnabled(edit, 4));
    EXPECT_EQ(Text(edit, 4), "Copy Graph");
    CharParameter mark = 0;
    GetItemMark(edit, 4, &mark);
    EXPECT_EQ(mark, checkMark);
    EXPECT_TRUE(IsMenuItemEnabled(edit, 7));  // Select All, below Paste and Clear
    // Cut is answered with no by mTop, item 1 by nobody; both end up disabled.
    EXPECT_FALSE(IsMenuItemEnabled(edit, 3));
    EXPECT_FALSE(IsMenuItemEnabled(edit, 1));

}

TEST_F(MenuBarTest, DocumentWindowsCarryTheBarAndItsItemsSendCommands)
{
    // The default commander becomes the super-commander of objects read from text, so it is set
    // just for the reading.
    LCommander::SetDefaultCommander(mTop.get());
    // With targetable=0 the window leaves the target with mSub, where the commands below have to
    // start.
    auto* window = dynamic_cast<LWindow*>(UReanimator::ReadObjectsFromText(
        "PPob 1\n'wind' title=\"Doc\" bounds=100,50,300,200 targetable=0 { }\n"));
    LCommander::SetDefaultCommander(nullptr);
    ASSERT_NE(window, nullptr);
    window->Show();
    // The loop gives windows made since its last pass the bar.
    LEventDispatcher::ProcessNextEvent(0);
    LMenuBar::SItemState state{};
    ASSERT_TRUE(LMenuBar::GetWindowItemState(window, cmd_Copy, state));
    EXPECT_FALSE(state.enabled);
    EXPECT_EQ(state.shortcutUTF8, "Ctrl+C");

    mSub->status[cmd_Copy] = {true, checkMark, "Copy Graph"};
    // Opening the menu is what brings the items up to date with the tables.
    ASSERT_TRUE(LMenuBar::ShowWindowMenu(window, 130, 0));
    ASSERT_TRUE(LMenuBar::GetWindowItemState(window, cmd_Copy, state));
    EXPECT_TRUE(state.enabled);
    EXPECT_TRUE(state.checked);
    EXPECT_EQ(state.textUTF8, "Copy Graph");
    // An ampersand is text, not a mnemonic, and reads back as one.
    mSub->status[cmd_Copy] = {true, 0, "Copy & Paste"};
    ASSERT_TRUE(LMenuBar::ShowWindowMenu(window, 130, 0));
    ASSERT_TRUE(LMenuBar::GetWindowItemState(window, cmd_Copy, state));
    EXPECT_EQ(state.textUTF8, "Copy & Paste");
    mSub->status[cmd_Copy] = {true, checkMark, "Copy Graph"};
    ASSERT_TRUE(LMenuBar::ShowWindowMenu(window, 130, 0));

    // A chosen item's command goes to the target first.
    ASSERT_TRUE(LMenuBar::TriggerWindowItem(window, cmd_Copy));
    EXPECT_EQ(mSub->obeyed, std::vector<CommandT>{cmd_Copy});
    // A disabled item sends nothing.
    mSub->status[cmd_Copy] = {false, 0, nullptr};
    LMenuBar::ShowWindowMenu(window, 130, 0);
    LMenuBar::TriggerWindowItem(window, cmd_Copy);
    EXPECT_EQ(mSub->obeyed.size(), 1u);
    // A command the target does not handle climbs to its super-commander.
    mTop->status[cmd_Quit] = {true, 0, nullptr};
    LMenuBar::ShowWindowMenu(window, 129, 0);
    ASSERT_TRUE(LMenuBar::TriggerWindowItem(window, cmd_Quit));
    EXPECT_EQ(mTop->obeyed, std::vector<CommandT>{cmd_Quit});
    // No menu choices inside a long computation's restricted pass.
    {
        // Holds until the block ends. The same item worked a moment ago, so an unchanged count
        // shows that the pass stopped it.
        StEventPass pass(kEventPassRestricted);
        LMenuBar::TriggerWindowItem(window, cmd_Quit);
    }
    EXPECT_EQ(mTop->obeyed.size(), 1u);
}

TEST_F(MenuBarTest, CommandKeysBecomeCommandsOfEnabledItems)
{
    mSub->status[cmd_Copy] = {true, 0, nullptr};
    mSub->status[cmd_SelectAll] = {false, 0, nullptr};
    struct Row {
        UInt8 ch;
        EventModifiers mods;
        CommandT command;  // cmd_Nothing: the key goes on as a key
    } rows[] = {
        {'c', cmdKey, cmd_Copy},
        {'C', cmdKey | shiftKey, cmd_Copy},  // shift held, no item asks for it
        {'c', 0, cmd_Nothing},               // without Command it is typing
        {'a', cmdKey, cmd_Nothing},          // Select All is disabled
        {'c', cmdKey | optionKey, cmd_Nothing},
        {'k', cmdKey, cmd_Nothing},          // no item has K
    };
    // Each row is tried twice: FindKeyCommand answers for the bar alone, then the posted event
    // takes the whole way through pump and dispatcher.
    for (const Row& r : rows) {
        EventRecord key{};
        key.what = keyDown;
        key.message = r.ch;
        key.modifiers = r.mods;
        EXPECT_EQ(mBar->FindKeyCommand(key), r.command) << r.ch << " " << r.mods;
        mSub->obeyed.clear();
        mSub->keys.clear();
        EventPumpService::Get().Post(key);
        LEventDispatcher::ProcessNextEvent(0);
        if (r.command != cmd_Nothing) {
            EXPECT_EQ(mSub->obeyed, std::vector<CommandT>{r.command});
            EXPECT_TRUE(mSub->keys.empty());
        } else {
            EXPECT_TRUE(mSub->obeyed.empty());
            EXPECT_EQ(mSub->keys, std::vector<UInt8>{r.ch});
        }
    }
}

TEST_F(MenuBarTest, CommandKeysTypedInAWindowReachTheirItems)
{
    // The window system sends Ctrl+C with the text 0x03, not "c".
    mSub->status[cmd_Copy] = {true, 0, nullptr};
    auto* window = dynamic_cast<LWindow*>(
        UReanimator::ReadObjectsFromText("PPob 2\n'wind' title=\"Keys\" targetable=0 {\n  'edit' id='F1  ' frame=10,10,100,20\n}\n"));
    ASSERT_NE(window, nullptr);
    window->Show();
    // Comes after Show, so it overrides whatever target the window chose.
    LCommander::SwitchTarget(mSub);
    // Three steps: the press enters through the window, Pump moves it to the event queue, and the
    // dispatcher handles it.
    ASSERT_TRUE(InjectKeyPress(window, 'c', cmdKey));
    EventPumpService::Get().Pump(kEventPassFull);
    LEventDispatcher::ProcessNextEvent(0);
    EXPECT_EQ(mSub->obeyed, std::vector<CommandT>{cmd_Copy});
    EXPECT_TRUE(mSub->keys.empty());
}

TEST_F(MenuBarTest, CloseKeyClosesTheWindowTheWindowSystemGaveItTo)
{
    // Two document windows; the framework has the second in front while the
    // person brought the first forward outside the program (its title bar).
    auto make = [](const char* title) {
        const std::string text = std::string("PPob 3\n'wind' title=\"") + title + "\" bounds=40,60,200,120 { }\n";
        return dynamic_cast<LWindow*>(UReanimator::ReadObjectsFromText(text));
    };
    LWindow* first = make("First");
    LWindow* second = make("Second");
    ASSERT_TRUE(first != nullptr && second != nullptr);
    first->Show();
    second->Show();
    second->Select();
    ASSERT_EQ(LWindow::FrontWindow(), second);
    // Looks for the address in the window list and doesn't follow the pointer, so it can be asked
    // about a window already deleted.
    auto alive = [](LWindow* w) {
        const auto& list = LWindow::WindowList();
        return std::find(list.begin(), list.end(), w) != list.end();
    };
    // The key enters at first although second is in front; what counts is the window it came to.
    ASSERT_TRUE(InjectKeyPress(first, 'w', cmdKey));
    EventPumpService::Get().Pump(kEventPassFull);
    LEventDispatcher::ProcessNextEvent(0);
    EXPECT_FALSE(alive(first)) << "the window that had the key stayed open";
    ASSERT_TRUE(alive(second)) << "the close key closed the window behind";
    EXPECT_EQ(LWindow::FrontWindow(), second);

    // The window in front without the keys (the one before it went and left
    // them with the document behind) takes them back.
    mSub->obeyed.clear();
    LCommander::SwitchTarget(mSub);
    ASSERT_TRUE(InjectKeyPress(second, 'w', cmdKey));
    EventPumpService::Get().Pump(kEventPassFull);
    LEventDispatcher::ProcessNextEvent(0);
    EXPECT_FALSE(alive(second)) << "the key went to the commander behind the window";
    EXPECT_TRUE(mSub->obeyed.empty());

    // In the window in front the key closes that window alone.
    LWindow* keep = make("Keep");
    ASSERT_NE(keep, nullptr);
    keep->Show();
    LWindow* third = make("Third");
    ASSERT_NE(third, nullptr);
    third->Show();
    third->Select();
    ASSERT_TRUE(InjectKeyPress(third, 'w', cmdKey));
    EventPumpService::Get().Pump(kEventPassFull);
    LEventDispatcher::ProcessNextEvent(0);
    EXPECT_FALSE(alive(third));
    EXPECT_TRUE(alive(keep));
}

TEST_F(MenuBarTest, PageAndArrowKeysTypedInAWindowReachTheTarget)
{
    // They come without text from the window system; none may be dropped.
    auto* window = dynamic_cast<LWindow*>(
        UReanimator::ReadObjectsFromText("PPob 2\n'wind' title=\"Keys\" targetable=0 {\n  'view' id='V   ' frame=10,10,100,20\n}\n"));
    ASSERT_NE(window, nullptr);
    window->Show();
    LCommander::SwitchTarget(mSub);
    // Page up and down, then the left, right, up and down arrows, as Mac character codes.
    for (UInt8 ch : {UInt8(0x0B), UInt8(0x0C), UInt8(0x1C), UInt8(0x1D), UInt8(0x1E), UInt8(0x1F)}) {
        SCOPED_TRACE(int(ch));
        mSub->keys.clear();
        ASSERT_TRUE(InjectKeyPress(window, ch, 0));
        EventPumpService::Get().Pump(kEventPassFull);
        LEventDispatcher::ProcessNextEvent(0);
        EXPECT_EQ(mSub->keys, std::vector<UInt8>{ch});
    }
}

TEST_F(MenuBarTest, DynamicItemsFollowTheModifierKeys)
{
    // Copy with its Option, Control and Option+Control alternates.
    LMenu* edit = mBar->FetchMenu(130);
    ASSERT_NE(edit, nullptr);
    Str255 text;
    Pascal("Copy Combined", text);
    // The last argument is the item to insert after. Copy is item 4, so the three land at 5, 6 and
    // 7, right behind it.
    edit->InsertCommand(text, 'CpyC', 4);
    Pascal("Copy All", text);
    edit->InsertCommand(text, 'CpyA', 5);
    Pascal("Copy Formatted", text);
    edit->InsertCommand(text, 'CpyF', 6);
    MenuRef h = edit->GetMacMenuH();
    // The four share the key C; the modifiers set below are what tells them apart.
    for (CommandT c : {cmd_Copy, 'CpyC', 'CpyA', 'CpyF'}) SetItemCmd(h, edit->IndexFromCommand(c), 'C');
    mBar->SetItemDynamic(cmd_Copy, 0);
    mBar->SetItemDynamic('CpyC', kMenuOptionModifier);
    mBar->SetItemDynamic('CpyA', kMenuControlModifier);
    mBar->SetItemDynamic('CpyF', kMenuOptionModifier | kMenuControlModifier);
    // FindKeyCommand passes over disabled commands, so each alternate needs its entry.
    for (CommandT c : {cmd_Copy, 'CpyC', 'CpyA', 'CpyF'}) mSub->status[c] = {true, 0, nullptr};

    struct Row {
        EventModifiers held;
        CommandT shown;
    } rows[] = {
        {0, cmd_Copy},
        {shiftKey, cmd_Copy},  // no item for Shift: the primary
        {optionKey, 'CpyC'},
        {controlKey, 'CpyA'},
        {optionKey | controlKey, 'CpyF'},
    };
    for (const Row& r : rows) {
        for (CommandT c : {cmd_Copy, 'CpyC', 'CpyA', 'CpyF'})
            EXPECT_EQ(LMenuBar::ItemIsVisible(h, edit->IndexFromCommand(c), r.held), c == r.shown)
                << r.held << " " << c;
        EventRecord key{};
        key.what = keyDown;
        key.message = 'c';
        // Command is what makes the key a menu key; the held modifiers then pick the item.
        key.modifiers = static_cast<EventModifiers>(cmdKey | r.held);
        if (r.held != shiftKey) {
            EXPECT_EQ(mBar->FindKeyCommand(key), r.shown) << r.held;
        }
    }
}

TEST(ApplicationMenus, TheApplicationMakesTheBarAndItsQuitKeyQuits)
{
    ScopedService<EventPumpService> eventPumpSwap(nullptr);
    InstallQtEventPump();
    FlushEvents(everyEvent, 0);
    {
        // In a block of its own so that the checks after it see what is left once the application
        // is gone.
        LApplication app;
        app.SetSleepTime(0);
        EventRecord key{};
        key.what = keyDown;
        key.message = 'q';
        key.modifiers = cmdKey;
        // Has to be queued before Run, which goes on until something quits the application.
        EventPumpService::Get().Post(key);
        app.Run();
        EXPECT_EQ(app.GetState(), programState_Quitting);
        ASSERT_NE(app.GetMenuBar(), nullptr);
        EXPECT_EQ(LMenuBar::GetCurrentMenuBar(), app.GetMenuBar());
        ResIDT menuID;
        MenuRef file;
        SInt16 item;
        app.GetMenuBar()->FindMenuItem(cmd_Quit, menuID, file, item);
        EXPECT_EQ(menuID, 129);
        EXPECT_TRUE(IsMenuItemEnabled(file, static_cast<MenuItemIndex>(item)));
    }
    EXPECT_EQ(LMenuBar::GetCurrentMenuBar(), nullptr);
    EXPECT_EQ(GetMenuHandle(129), nullptr);  // the menus went with the bar
}

TEST(MenuManager, DividerTextsBecomeSeparatorsOnTheScreen)
{
    // Items given as plain text, the way code fills pop-ups: a hyphen (or a
    // disabled one) is a divider line, never a row that shows "-".
    Str255 title, text;
    Pascal("P", title);
    MenuRef m = NewMenu(301, title);
    // A text of nothing but hyphens is a divider, with or without the ( in front; (-5) and a-b
    // have other characters and stay text.
    struct Row {
        const char* text;
        bool separator;
    } rows[] = {{"First", false}, {"-", true}, {"Second", false}, {"(-", true},
                {"(-5)", false},  {"a-b", false}, {"---", true}};
    for (const Row& r : rows) {
        Pascal(r.text, text);
        AppendMenuItemText(m, text);
    }
    for (SInt16 i = 1; i <= SInt16(std::size(rows)); ++i) {
        SCOPED_TRACE(rows[i - 1].text);
        MenuItemAttributes attrs = 0;
        GetMenuItemAttributes(m, MenuItemIndex(i), &attrs);
        EXPECT_EQ((attrs & kMenuItemAttrSeparator) != 0, rows[i - 1].separator);
        if (rows[i - 1].separator) {
            EXPECT_FALSE(IsMenuItemEnabled(m, MenuItemIndex(i)));
        }
    }
    // Renaming turns an item into a divider and back.
    Pascal("-", text);
    SetMenuItemText(m, 3, text);
    MenuItemAttributes attrs = 0;
    GetMenuItemAttributes(m, 3, &attrs);
    EXPECT_TRUE(attrs & kMenuItemAttrSeparator);
    Pascal("Second", text);
    SetMenuItemText(m, 3, text);
    GetMenuItemAttributes(m, 3, &attrs);
    EXPECT_FALSE(attrs & kMenuItemAttrSeparator);
    // Turning into a divider disabled it; the new text has to enable it again.
    EXPECT_TRUE(IsMenuItemEnabled(m, 3));

    // What the pop-up shows on the screen: its rows as text, "|" a line.
    QyEnsureGuiApplication();
    ScopedService<MenuTrackerService> menuTrackerSwap(nullptr);
    InstallQtMenuTracker();
    std::vector<std::string> shown;
    // PopUpMenuSelect doesn't return while the pop-up is open, so the timer reads the rows from
    // inside its event loop and then closes it.
    QTimer spy;
    int tries = 0;
    spy.setInterval(20);
    QObject::connect(&spy, &QTimer::timeout, [&] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (popup == nullptr) {
            // 250 tries at 20 ms are about five seconds; then the timer gives up.
            if (++tries > 250) spy.stop();
            return;
        }
        for (QAction* a : popup->actions()) shown.push_back(a->isSeparator() ? "|" : a->text().toStdString());
        spy.stop();
        popup->close();
    });
    spy.start();
    EXPECT_EQ(PopUpMenuSelect(m, 100, 100, 1), 0);
    EXPECT_EQ(shown, (std::vector<std::string>{"First", "|", "Second", "|", "(-5)", "a-b", "|"}));
    DisposeMenu(m);
}

TEST(MenuManager, PopUpMenuSelectAnswersMenuAndItemOfEnabledChoices)
{
    Str255 title, data;
    Pascal("Axis", title);
    MenuRef m = NewMenu(-12, title);  // pop-ups of controls may have any ID
    // The ( disables item 2, so choosing it must count as no choice.
    Pascal("FSC-A;(SSC-A;FL1-A", data);
    AppendMenu(m, data);
    MenuTrackerDouble& tracker = TheMenuTrackerDouble();
    struct Row {
        SInt16 chosen;
        // Menu ID in the high 16 bits, item in the low. -12 goes through UInt16 as FFF4, so item 3
        // gives FFF40003.
        SInt32 result;
    } rows[] = {
        {3, static_cast<SInt32>((static_cast<UInt32>(static_cast<UInt16>(-12)) << 16) | 3)},
        {2, 0},   // disabled
        {0, 0},   // nothing chosen
        {9, 0},   // past the end
    };
    for (const Row& r : rows) {
        // The double gives back the queued item in place of a person's choice, so PopUpMenuSelect
        // itself has to turn the unusable ones into 0.
        tracker.answers.Push(r.chosen);
        EXPECT_EQ(PopUpMenuSelect(m, 100, 200, 1), r.result) << r.chosen;
    }
    EXPECT_EQ(tracker.shownItems, (std::vector<SInt16>{1, 1, 1, 1}));
    EXPECT_EQ(PopUpMenuSelect(nullptr, 0, 0, 1), 0);
    DisposeMenu(m);
    // The double is shared, so its queue and log are emptied for the next test.
    tracker.Reset();
}
