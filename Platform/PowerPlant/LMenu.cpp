/*
 * Keeps menus in memory as records and offers the Menu Manager calls on them, with LMenu on top as
 * the object that owns one menu. A menu starts in NewMenu, either empty or filled by the parser of
 * the text form, and its items are then reached by number through ItemAt. Edits raise one shared
 * change counter, which GetMenuModelSeed hands out so that a caller can tell its picture of the
 * menus is stale. A separate list holds the installed menus without owning them. Item text stays
 * in Mac Roman and is converted to or from UTF-8 at the edges. LMenu maps between item positions
 * and commands, making up a command from menu ID and position where an item has none.
 */
#include "Platform/PowerPlant/LMenu.h"

#include "Platform/Framework/LException.h"
#include "Platform/PowerPlant/LPane.h"
#include "Platform/PowerPlant/PPText.h"
#include "Platform/Toolbox/EmbeddedResources.h"
#include "Platform/Toolbox/MacErrors.h"
#include "Platform/Toolbox/TextUtils.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace {

// One item of a menu. A separator is never choosable, whatever enabled says; IsMenuItemEnabled
// checks both.
struct MenuItemRec {
    std::string text;  // Mac Roman
    bool enabled = true;
    bool separator = false;
    UInt8 mark = 0;
    UInt8 key = 0;
    UInt8 modifiers = kMenuNoModifiers;
    // 0 means the item has no command of its own; CommandFromIndex then makes one from its
    // position.
    MenuCommand command = 0;
    // The disabled and separator bits in here may be stale. The two bools above are what counts,
    // and GetMenuItemAttributes rebuilds those bits from them.
    MenuItemAttributes attributes = 0;
    MenuID hierID = 0;
};

}  // namespace

// What a MenuRef points to. Item n sits at items[n - 1]; item number 0 stands for the menu as a
// whole in the enable calls, which is the enabled flag here.
struct OpaqueMenuRef {
    MenuID id = 0;
    std::string title;
    bool enabled = true;
    std::vector<MenuItemRec> items;
};

namespace {

// Shared by all menus, so a new value does not tell which menu changed. It is unsigned and wraps,
// so compare for difference, not for greater.
UInt32 sMenuSeed = 1;
void Touch() { ++sMenuSeed; }

// The installed menus, in order. The pointers are not owned, and the searches below read through
// them, so a menu has to leave the list before it is deleted. The static is built on first call,
// which makes it usable during start-up of other static objects.
std::vector<MenuRef>& MenuList()
{
    static std::vector<MenuRef> list;
    return list;
}

// The first byte is the length and the text follows it. Passing the length keeps zero bytes inside
// the text; null gives an empty string.
std::string FromPascal(ConstStr255Param inText) { return inText ? std::string(reinterpret_cast<const char*>(inText + 1), inText[0]) : std::string(); }

void ToPascal(const std::string& inText, Str255 outText)
{
    // The length has to fit one byte, so 300 characters come out as the first 255. No terminating
    // zero is written.
    size_t n = std::min<size_t>(inText.size(), 255);
    outText[0] = static_cast<unsigned char>(n);
    std::memcpy(outText + 1, inText.data(), n);
}

// The bounds check the item calls rely on: numbers run from 1, and a null menu, 0, a negative
// number or one past the end gives null. The pointer goes stale as soon as items are inserted or
// erased.
MenuItemRec* ItemAt(MenuRef inMenu, SInt32 inItem)
{
    if (inMenu == nullptr || inItem < 1 || inItem > static_cast<SInt32>(inMenu->items.size())) return nullptr;
    return &inMenu->items[static_cast<size_t>(inItem - 1)];
}

// The plain fields of an item, read and written alike.
template <class T>
OSStatus SetItemField(MenuRef inMenu, MenuItemIndex inItem, T MenuItemRec::*inField, T inValue)
{
    MenuItemRec* item = ItemAt(inMenu, inItem);
    if (item == nullptr) return paramErr;
    item->*inField = inValue;
    // Counts as a change even when the value was the same, unlike SetItemMark or EnableMenuItem.
    Touch();
    return noErr;
}

// On paramErr the caller's variable is left as it was.
template <class T>
OSStatus GetItemField(MenuRef inMenu, MenuItemIndex inItem, T MenuItemRec::*inField, T* outValue)
{
    MenuItemRec* item = ItemAt(inMenu, inItem);
    if (item == nullptr || outValue == nullptr) return paramErr;
    *outValue = item->*inField;
    return noErr;
}

// A divider's text: hyphens, after an opening parenthesis when disabled. The
// Menu Manager draws such an item as a line however its text was set.
bool IsDividerText(std::string_view inText)
{
    // "(--" loses its parenthesis and passes as "--". A lone "(" leaves nothing and is ordinary
    // text, as is "-a".
    if (!inText.empty() && inText.front() == '(') inText.remove_prefix(1);
    return !inText.empty() && inText.find_first_not_of('-') == std::string_view::npos;
}

// Brings every divider text to one form: "(---" is stored as "-" and the item is disabled. For
// other text the enabled flag is left alone, so turning a divider back into a choice is up to the
// caller.
void SetItemText(MenuItemRec& ioItem, std::string inText)
{
    ioItem.separator = IsDividerText(inText);
    if (ioItem.separator) {
        ioItem.enabled = false;
        inText = "-";
    }
    ioItem.text = std::move(inText);
}

// One item of the Menu Manager's metacharacter form.
MenuItemRec ParseMetaItem(std::string_view inText)
{
    MenuItemRec item;
    // Whatever follows "(-" is dropped, and no key or mark is read from it.
    if (inText == "-" || inText.substr(0, 2) == "(-") {
        item.separator = true;
        item.enabled = false;
        item.text = "-";
        return item;
    }
    // "(Save/s" gives a disabled item "Save" with key S, and "!" takes the next character as the
    // mark. "<" and "^" are skipped together with their character.
    for (size_t i = 0; i < inText.size(); ++i) {
        char c = inText[i];
        // Without a character after it, a metacharacter that needs one stays in the text: "A/" is
        // the item "A/".
        bool hasNext = i + 1 < inText.size();
        if (c == '(') item.enabled = false;
        else if (c == '/' && hasNext) item.key = static_cast<UInt8>(std::toupper(static_cast<unsigned char>(inText[++i])));
        else if (c == '!' && hasNext) item.mark = static_cast<UInt8>(inText[++i]);
        else if ((c == '<' || c == '^') && hasNext) ++i;
        else item.text += c;
    }
    return item;
}

std::vector<MenuItemRec> ParseMetaItems(ConstStr255Param inData)
{
    std::vector<MenuItemRec> items;
    std::string data = FromPascal(inData);
    size_t start = 0;
    // The test is <= so that the piece after the last semicolon counts too: "A;" gives "A" and an
    // empty item, and empty data gives one empty item.
    while (start <= data.size()) {
        size_t end = data.find(';', start);
        if (end == std::string::npos) end = data.size();
        items.push_back(ParseMetaItem(std::string_view(data).substr(start, end - start)));
        start = end + 1;
    }
    return items;
}

void InsertItems(MenuRef inMenu, std::vector<MenuItemRec> inItems, SInt32 inAfterItem)
{
    if (inMenu == nullptr) return;
    SInt32 count = static_cast<SInt32>(inMenu->items.size());
    // 0 or less inserts before the first item, and a number past the end appends. Without the
    // clamp the iterator below could leave the vector.
    SInt32 after = std::clamp<SInt32>(inAfterItem, 0, count);
    inMenu->items.insert(inMenu->items.begin() + after, inItems.begin(), inItems.end());
    Touch();
}

// --- the text form of menus ---------------------------------------------------------------

[[noreturn]] void MenuFileError(ResIDT inID, int inLine, const char* inWhat)
{
    std::string text = "MENU/" + std::to_string(inID) + ".txt line " + std::to_string(inLine) + ": " + inWhat;
    throw LException(paramErr, text.c_str());
}

// One piece of a line. b is filled for pairs alone; a text token holds its characters without the
// quotes and with the backslashes resolved.
struct MenuToken {
    enum Kind { kWord, kText, kPair } kind;
    std::string a;  // word, text (UTF-8) or key
    std::string b;  // value of a pair
};

// Splits one line at white space: "Save" key=S # note becomes a text and a pair. A blank or
// comment line gives no tokens, and a carriage return at the line's end goes away as white space.
std::vector<MenuToken> Tokenize(std::string_view inLine, ResIDT inID, int inLineNo)
{
    std::vector<MenuToken> tokens;
    size_t i = 0;
    // Reads what follows "=" and moves i past it. A quoted code may contain spaces and keeps its
    // quotes, because ParseMenuNumber recognises a code by them. Nothing after "=" gives an empty
    // value, which the key and number checks refuse.
    auto readValue = [&](std::string& out) {
        if (i < inLine.size() && inLine[i] == '\'') {
            size_t end = inLine.find('\'', i + 1);
            if (end == std::string_view::npos) MenuFileError(inID, inLineNo, "unclosed code");
            out = std::string(inLine.substr(i, end - i + 1));
            i = end + 1;
            return;
        }
        while (i < inLine.size() && !std::isspace(static_cast<unsigned char>(inLine[i]))) out += inLine[i++];
    };
    while (i < inLine.size()) {
        char c = inLine[i];
        if (std::isspace(static_cast<unsigned char>(c))) { ++i; continue; }
        // Seen only where a token would start, so a # inside a text or in the middle of a word is
        // kept.
        if (c == '#') break;
        if (c == '"') {
            std::string text;
            ++i;
            bool closed = false;
            while (i < inLine.size()) {
                char d = inLine[i++];
                if (d == '\\' && i < inLine.size()) { text += inLine[i++]; continue; }
                if (d == '"') { closed = true; break; }
                text += d;
            }
            if (!closed) MenuFileError(inID, inLineNo, "unclosed text");
            tokens.push_back({MenuToken::kText, text, {}});
            continue;
        }
        // This branch always moves on: the word has at least one character or the "=" is consumed.
        // A line part such as =5 becomes a pair with an empty name, which the parser rejects as an
        // unknown key.
        std::string word;
        while (i < inLine.size() && inLine[i] != '=' && !std::isspace(static_cast<unsigned char>(inLine[i]))) word += inLine[i++];
        if (i < inLine.size() && inLine[i] == '=') {
            ++i;
            std::string value;
            readValue(value);
            tokens.push_back({MenuToken::kPair, word, value});
        } else {
            tokens.push_back({MenuToken::kWord, word, {}});
        }
    }
    return tokens;
}

// Takes a four-character code in single quotes or a plain number. The first character lands in the
// highest byte, so 'abcd' gives 0x61626364. The size test counts bytes, so a non-ASCII UTF-8
// character takes up more than one of the four.
SInt32 ParseMenuNumber(const std::string& inValue, ResIDT inID, int inLineNo)
{
    if (inValue.size() == 6 && inValue.front() == '\'' && inValue.back() == '\'') {
        UInt32 code = 0;
        for (int k = 1; k <= 4; ++k) code = (code << 8) | static_cast<UInt8>(inValue[static_cast<size_t>(k)]);
        return static_cast<SInt32>(code);
    }
    try {
        size_t used = 0;
        // Base 0 lets the prefix choose: 10 is ten, 0x10 is sixteen and 010 is eight.
        long long v = std::stoll(inValue, &used, 0);
        // used catches trailing characters as in "12x". The range spans signed and unsigned 32
        // bits, so 0xFFFFFFFF is accepted and becomes -1 with the same bits.
        if (used != inValue.size() || v < INT32_MIN || v > UINT32_MAX) MenuFileError(inID, inLineNo, "bad number");
        return static_cast<SInt32>(v);
    } catch (const std::logic_error&) {
        // std::stoll reports both non-numbers and overflow with kinds of logic_error.
        // MenuFileError does not return, so no value is needed after it.
        MenuFileError(inID, inLineNo, "bad number");
    }
}

// Builds a menu from its text form: the first line that isn't blank or a comment names the menu,
// and each later one adds an item. The caller owns the result; bad text throws and leaves no menu
// behind.
MenuRef ParseMenuText(std::string_view inText, ResIDT inID)
{
    MenuRef menu = nullptr;
    int lineNo = 0;
    size_t pos = 0;
    try {
        // With <= a last line without a newline is still read, and empty text counts as one blank
        // line, so the error at the end has a line number.
        while (pos <= inText.size()) {
            size_t end = inText.find('\n', pos);
            if (end == std::string_view::npos) end = inText.size();
            std::string_view line = inText.substr(pos, end - pos);
            pos = end + 1;
            ++lineNo;
            std::vector<MenuToken> tokens = Tokenize(line, inID, lineNo);
            if (tokens.empty()) continue;
            if (menu == nullptr) {
                if (tokens.size() != 3 || tokens[0].kind != MenuToken::kWord || tokens[0].a != "MENU" ||
                    tokens[1].kind != MenuToken::kWord || tokens[2].kind != MenuToken::kText)
                    MenuFileError(inID, lineNo, "expected MENU, its number and its title");
                // The number in the text must agree with the ID asked for, so a file stored under
                // the wrong name is refused rather than installed under another ID.
                if (ParseMenuNumber(tokens[1].a, inID, lineNo) != inID) MenuFileError(inID, lineNo, "wrong menu number");
                Str255 title;
                ToPascal(UTF8ToMacRoman(tokens[2].a), title);
                menu = NewMenu(inID, title);
                continue;
            }
            MenuItemRec item;
            size_t first = 1;
            if (tokens[0].kind == MenuToken::kWord && tokens[0].a == "-") {
                item.separator = true;
                item.enabled = false;
                item.text = "-";
            } else if (tokens[0].kind == MenuToken::kText) {
                item.text = UTF8ToMacRoman(tokens[0].a);
            } else {
                MenuFileError(inID, lineNo, "expected an item's text or -");
            }
            // Pairs apply from left to right and a repeated key overrides the earlier one, except
            // dynamic, which can set its bit but not take it away. Pairs also work on a divider;
            // enabled=1 there sets the flag, yet IsMenuItemEnabled still says no.
            for (size_t k = first; k < tokens.size(); ++k) {
                const MenuToken& t = tokens[k];
                if (t.kind != MenuToken::kPair) MenuFileError(inID, lineNo, "expected key=value");
                if (t.a == "key") {
                    if (t.b.size() != 1) MenuFileError(inID, lineNo, "a key is one character");
                    item.key = static_cast<UInt8>(std::toupper(static_cast<unsigned char>(t.b[0])));
                } else if (t.a == "cmd") item.command = static_cast<MenuCommand>(ParseMenuNumber(t.b, inID, lineNo));
                else if (t.a == "mods") item.modifiers = static_cast<UInt8>(ParseMenuNumber(t.b, inID, lineNo));
                else if (t.a == "dynamic") { if (ParseMenuNumber(t.b, inID, lineNo)) item.attributes |= kMenuItemAttrDynamic; }
                else if (t.a == "enabled") item.enabled = ParseMenuNumber(t.b, inID, lineNo) != 0;
                else if (t.a == "mark") item.mark = static_cast<UInt8>(ParseMenuNumber(t.b, inID, lineNo));
                else if (t.a == "sub") item.hierID = static_cast<MenuID>(ParseMenuNumber(t.b, inID, lineNo));
                else MenuFileError(inID, lineNo, "unknown key");
            }
            // No Touch here: NewMenu has already counted the change, and the menu is not handed
            // out before the return.
            menu->items.push_back(item);
        }
    } catch (...) {
        // An error in an item line comes after NewMenu, so the half-built menu must be freed.
        // Before the heading line menu is still null, which DisposeMenu accepts.
        DisposeMenu(menu);
        throw;
    }
    if (menu == nullptr) MenuFileError(inID, lineNo, "empty menu file");
    return menu;
}

}  // namespace

// --- Menu Manager ---------------------------------------------------------------------------

MenuRef NewMenu(MenuID inMenuID, ConstStr255Param inTitle)
{
    // Belongs to the caller until DisposeMenu. It is not installed, so GetMenuHandle won't find it
    // before InsertMenu.
    auto* menu = new OpaqueMenuRef;
    menu->id = inMenuID;
    menu->title = FromPascal(inTitle);
    Touch();
    return menu;
}

void DisposeMenu(MenuRef inMenu)
{
    if (inMenu == nullptr) return;
    auto& list = MenuList();
    // Must come before the delete, or a later search by ID would read a freed menu. A menu that
    // was never installed passes through unchanged.
    list.erase(std::remove(list.begin(), list.end(), inMenu), list.end());
    delete inMenu;
    Touch();
}

// Looks up a resource such as MENU/128.txt and parses it into a new menu on each call, owned by
// the caller. A missing resource gives null, while malformed text throws LException.
MenuRef GetMenu(MenuID inResID)
{
    std::string name = "MENU/" + std::to_string(inResID) + ".txt";
    const EmbeddedResource* res = FindEmbeddedResource(name.c_str());
    if (res == nullptr) return nullptr;
    return ParseMenuText(std::string_view(reinterpret_cast<const char*>(res->data), res->size), inResID);
}

MenuRef NewMenuFromText(std::string_view inText, MenuID inResID) { return ParseMenuText(inText, inResID); }

// Goes through AppendMenuItemText, so "A/B;C" stays one item with that text; a text of hyphens
// still becomes a divider. The menu has ID 0, so PopUpMenuSelect returns the bare item number for
// it.
MenuRef NewMenuWithItems(const std::vector<std::string>& inItems)
{
    Str255 none = {0};
    MenuRef menu = NewMenu(0, none);
    Str255 text;
    for (const std::string& item : inItems) AppendMenuItemText(menu, PPToPString(item, text));
    return menu;
}

MenuID GetMenuID(MenuRef inMenu) { return inMenu ? inMenu->id : 0; }

void GetMenuTitle(MenuRef inMenu, Str255 outTitle) { ToPascal(inMenu ? inMenu->title : std::string(), outTitle); }

void SetMenuTitle(MenuRef inMenu, ConstStr255Param inTitle)
{
    if (inMenu == nullptr) return;
    inMenu->title = FromPascal(inTitle);
    Touch();
}

UInt16 CountMenuItems(MenuRef inMenu) { return inMenu ? static_cast<UInt16>(inMenu->items.size()) : 0; }

void AppendMenu(MenuRef inMenu, ConstStr255Param inData)
{
    if (inMenu) InsertItems(inMenu, ParseMetaItems(inData), static_cast<SInt32>(inMenu->items.size()));
}

void InsertMenuItem(MenuRef inMenu, ConstStr255Param inData, MenuItemIndex inAfterItem)
{
    InsertItems(inMenu, ParseMetaItems(inData), inAfterItem);
}

OSStatus AppendMenuItemText(MenuRef inMenu, ConstStr255Param inText)
{
    if (inMenu == nullptr) return paramErr;
    return InsertMenuItemText(inMenu, inText, static_cast<MenuItemIndex>(inMenu->items.size()));
}

// Takes the text literally, where InsertMenuItem and AppendMenu split at semicolons and read
// metacharacters.
OSStatus InsertMenuItemText(MenuRef inMenu, ConstStr255Param inText, MenuItemIndex inAfterItem)
{
    if (inMenu == nullptr) return paramErr;
    MenuItemRec item;
    SetItemText(item, FromPascal(inText));
    InsertItems(inMenu, {item}, inAfterItem);
    return noErr;
}

// The items after it move up by one, so item numbers kept by a caller, and synthetic commands made
// from them, then mean other items.
void DeleteMenuItem(MenuRef inMenu, MenuItemIndex inItem)
{
    if (ItemAt(inMenu, inItem) == nullptr) return;
    inMenu->items.erase(inMenu->items.begin() + (inItem - 1));
    Touch();
}

void GetMenuItemText(MenuRef inMenu, MenuItemIndex inItem, Str255 outText)
{
    MenuItemRec* item = ItemAt(inMenu, inItem);
    ToPascal(item ? item->text : std::string(), outText);
}

void SetMenuItemText(MenuRef inMenu, MenuItemIndex inItem, ConstStr255Param inText)
{
    if (MenuItemRec* item = ItemAt(inMenu, inItem)) {
        const std::string text = FromPascal(inText);
        // Setting the same text again leaves the seed alone. The second test catches an item whose
        // flag no longer fits its text, for instance "-" after ChangeMenuItemAttributes cleared
        // the separator bit.
        if (item->text != text || item->separator != IsDividerText(text)) {
            const bool wasSeparator = item->separator;
            SetItemText(*item, text);
            // An item that stops being a divider is a choice again.
            if (wasSeparator && !item->separator) item->enabled = true;
            Touch();
        }
    }
}

void EnableMenuItem(MenuRef inMenu, MenuItemIndex inItem)
{
    // Item 0 switches the whole menu. The items keep their own flags, so they come back as they
    // were when the menu is enabled again.
    if (inMenu && inItem == 0) {
        inMenu->enabled = true;
        Touch();
    } else if (MenuItemRec* item = ItemAt(inMenu, inItem)) {
        if (!item->enabled) {
            item->enabled = true;
            Touch();
        }
    }
}

void DisableMenuItem(MenuRef inMenu, MenuItemIndex inItem)
{
    if (inMenu && inItem == 0) {
        inMenu->enabled = false;
        Touch();
    } else if (MenuItemRec* item = ItemAt(inMenu, inItem)) {
        if (item->enabled) {
            item->enabled = false;
            Touch();
        }
    }
}

Boolean IsMenuItemEnabled(MenuRef inMenu, MenuItemIndex inItem)
{
    // A disabled menu overrides its items, so this test precedes the one on the item.
    if (inMenu == nullptr || !inMenu->enabled) return false;
    if (inItem == 0) return true;
    MenuItemRec* item = ItemAt(inMenu, inItem);
    return item != nullptr && item->enabled && !item->separator;
}

void SetItemMark(MenuRef inMenu, SInt16 inItem, CharParameter inMark)
{
    if (MenuItemRec* item = ItemAt(inMenu, inItem)) {
        // Setting the mark an item already has does not raise the seed, so marks can be refreshed
        // often without making the menus look changed.
        if (item->mark != static_cast<UInt8>(inMark)) {
            item->mark = static_cast<UInt8>(inMark);
            Touch();
        }
    }
}

void GetItemMark(MenuRef inMenu, SInt16 inItem, CharParameter* outMark)
{
    MenuItemRec* item = ItemAt(inMenu, inItem);
    // A missing item reads as mark 0, so the caller's variable is set in either case.
    if (outMark) *outMark = item ? item->mark : 0;
}

void CheckMenuItem(MenuRef inMenu, SInt16 inItem, Boolean inChecked)
{
    // Unchecking clears whatever mark the item had, not just a check mark.
    SetItemMark(inMenu, inItem, inChecked ? static_cast<CharParameter>(checkMark) : static_cast<CharParameter>(noMark));
}

void SetItemCmd(MenuRef inMenu, SInt16 inItem, CharParameter inKey)
{
    if (MenuItemRec* item = ItemAt(inMenu, inItem)) {
        // The inner cast matters: std::toupper is defined for unsigned char values and EOF, and a
        // character above 127 could otherwise arrive negative.
        item->key = static_cast<UInt8>(std::toupper(static_cast<UInt8>(inKey)));
        Touch();
    }
}

void GetItemCmd(MenuRef inMenu, SInt16 inItem, CharParameter* outKey)
{
    MenuItemRec* item = ItemAt(inMenu, inItem);
    if (outKey) *outKey = item ? item->key : 0;
}

OSStatus SetMenuItemModifiers(MenuRef inMenu, MenuItemIndex inItem, UInt8 inModifiers)
{
    return SetItemField<UInt8>(inMenu, inItem, &MenuItemRec::modifiers, inModifiers);
}

OSStatus GetMenuItemModifiers(MenuRef inMenu, MenuItemIndex inItem, UInt8* outModifiers)
{
    return GetItemField<UInt8>(inMenu, inItem, &MenuItemRec::modifiers, outModifiers);
}

OSStatus SetMenuItemCommandID(MenuRef inMenu, MenuItemIndex inItem, MenuCommand inCommand)
{
    return SetItemField<MenuCommand>(inMenu, inItem, &MenuItemRec::command, inCommand);
}

OSStatus GetMenuItemCommandID(MenuRef inMenu, MenuItemIndex inItem, MenuCommand* outCommand)
{
    return GetItemField<MenuCommand>(inMenu, inItem, &MenuItemRec::command, outCommand);
}

OSStatus ChangeMenuItemAttributes(MenuRef inMenu, MenuItemIndex inItem, MenuItemAttributes inSet,
                                  MenuItemAttributes inClear)
{
    MenuItemRec* item = ItemAt(inMenu, inItem);
    if (item == nullptr) return paramErr;
    // A bit in both inSet and inClear ends up cleared; the lines below keep the same order, set
    // first and clear second.
    item->attributes = (item->attributes | inSet) & ~inClear;
    // These two bits are copied into the bools, since enabling, drawing state and the getter go by
    // those and not by the attributes word.
    if (inSet & kMenuItemAttrDisabled) item->enabled = false;
    if (inClear & kMenuItemAttrDisabled) item->enabled = true;
    if (inSet & kMenuItemAttrSeparator) item->separator = true;
    if (inClear & kMenuItemAttrSeparator) item->separator = false;
    Touch();
    return noErr;
}

OSStatus GetMenuItemAttributes(MenuRef inMenu, MenuItemIndex inItem, MenuItemAttributes* outAttributes)
{
    MenuItemRec* item = ItemAt(inMenu, inItem);
    if (item == nullptr || outAttributes == nullptr) return paramErr;
    // EnableMenuItem and SetItemText change the bools without touching attributes, so the two
    // stored bits are masked out and set afresh.
    MenuItemAttributes a = item->attributes & ~(kMenuItemAttrDisabled | kMenuItemAttrSeparator);
    if (!item->enabled) a |= kMenuItemAttrDisabled;
    if (item->separator) a |= kMenuItemAttrSeparator;
    *outAttributes = a;
    return noErr;
}

// Stores the number alone; it is not checked that a menu with this ID exists.
OSStatus SetMenuItemHierarchicalID(MenuRef inMenu, MenuItemIndex inItem, MenuID inHierID)
{
    return SetItemField<MenuID>(inMenu, inItem, &MenuItemRec::hierID, inHierID);
}

OSStatus GetMenuItemHierarchicalID(MenuRef inMenu, MenuItemIndex inItem, MenuID* outHierID)
{
    return GetItemField<MenuID>(inMenu, inItem, &MenuItemRec::hierID, outHierID);
}

void InsertMenu(MenuRef inMenu, MenuID inBeforeID)
{
    if (inMenu == nullptr) return;
    auto& list = MenuList();
    // A menu already installed keeps its place, and the list never holds it twice.
    if (std::find(list.begin(), list.end(), inMenu) != list.end()) return;
    auto before = list.end();
    // 0 and hierMenu append. So does an ID that isn't installed, because find_if then returns the
    // end.
    if (inBeforeID != 0 && inBeforeID != hierMenu)
        before = std::find_if(list.begin(), list.end(), [&](MenuRef m) { return m->id == inBeforeID; });
    list.insert(before, inMenu);
    Touch();
}

// Takes the first menu with this ID off the list but does not free it; its owner still has to
// dispose of it.
void DeleteMenu(MenuID inMenuID)
{
    auto& list = MenuList();
    auto it = std::find_if(list.begin(), list.end(), [&](MenuRef m) { return m->id == inMenuID; });
    if (it != list.end()) {
        list.erase(it);
        Touch();
    }
}

// Searches installed menus alone, and the first one wins if two share an ID.
MenuRef GetMenuHandle(MenuID inMenuID)
{
    for (MenuRef m : MenuList())
        if (m->id == inMenuID) return m;
    return nullptr;
}

UInt32 GetMenuModelSeed() { return sMenuSeed; }

namespace {

// Without a screen nobody chooses from a pop-up.
class HeadlessMenuTracker : public IMenuTracker {
public:
    // 0 means no choice, which PopUpMenuSelect passes on as 0.
    SInt16 TrackPopUp(MenuRef, Point, SInt16) override { return 0; }
};

}  // namespace

template <>
IMenuTracker& ServiceSlot<IMenuTracker>::Default()
{
    static HeadlessMenuTracker sDefault;
    return sDefault;
}

SInt32 PopUpMenuSelect(MenuRef inMenu, SInt16 inTop, SInt16 inLeft, SInt16 inPopUpItem)
{
    if (inMenu == nullptr) return 0;
    SInt16 item = MenuTrackerService::Get().TrackPopUp(inMenu, Point{inTop, inLeft}, inPopUpItem);
    // The tracker's answer is checked again, so a divider, a disabled item or a number outside the
    // menu counts as no choice.
    if (item < 1 || item > static_cast<SInt16>(inMenu->items.size()) || !IsMenuItemEnabled(inMenu, static_cast<MenuItemIndex>(item)))
        return 0;
    // Menu ID in the high half, item in the low half: item 3 of menu 128 gives 0x00800003.
    return (static_cast<SInt32>(inMenu->id) << 16) | static_cast<UInt16>(item);
}

SInt16 PopUpMenuAtPane(MenuRef inMenu, const LPane& inPane, SInt16 inPopUpItem)
{
    Rect frame;
    inPane.CalcPortFrameRect(frame);
    // The menu opens at the pane's top left corner; the tracker is given global coordinates, hence
    // the conversion.
    Point where = {frame.top, frame.left};
    inPane.PortToGlobalPoint(where);
    // The low half is the item number, and 0 still means that nothing was chosen.
    return static_cast<SInt16>(PopUpMenuSelect(inMenu, where.v, where.h, inPopUpItem) & 0xFFFF);
}

std::string MenuItemTextToDisplay(std::string_view inMacRoman)
{
    std::string utf8 = MacRomanToUTF8(inMacRoman);
    std::string out;
    out.reserve(utf8.size() + 2);
    // Doubles each ampersand: "A & B" becomes "A && B". Going byte by byte is fine in UTF-8, where
    // the byte of "&" never occurs inside a longer character.
    for (char c : utf8) {
        out += c;
        if (c == '&') out += '&';
    }
    return out;
}

std::string MenuItemTextFromDisplay(std::string_view inUTF8)
{
    std::string plain;
    plain.reserve(inUTF8.size());
    for (size_t i = 0; i < inUTF8.size(); ++i) {
        plain += inUTF8[i];
        // Skips the second of a pair, undoing MenuItemTextToDisplay; a single ampersand is kept.
        if (inUTF8[i] == '&' && i + 1 < inUTF8.size() && inUTF8[i + 1] == '&') ++i;
    }
    return UTF8ToMacRoman(plain);
}

// --- LMenu -----------------------------------------------------------------------------------

SInt32 SyntheticCommandForMenuItem(MenuID inMenuID, SInt16 inItem)
{
    // Item 3 of menu 128 gives -(0x800000 + 3) = -8388611. The shift is done unsigned, and a
    // negative menu ID gives a positive command: item 1 of menu -2 becomes 131071.
    return -static_cast<SInt32>((static_cast<UInt32>(static_cast<SInt32>(inMenuID)) << 16) + static_cast<UInt32>(inItem));
}

Boolean IsSyntheticCommand(CommandT inCommand, MenuID& outMenuID, SInt16& outItem)
{
    // x = (menuID << 16) + item, read back with the floor of the division so
    // that negative menu IDs come out too.
    int64_t x = -static_cast<int64_t>(inCommand);
    // For command 131071, x is -131071. Plain division would round towards zero to -1; the floor
    // is -2, which leaves item 1.
    int64_t id = x >= 0 ? x / 65536 : -((-x + 65535) / 65536);
    int64_t item = x - id * 65536;
    // Command 0 fails here, as its item part is 0. The two outputs are written only on success.
    if (item < 1 || item > 0x7FFF || id < INT16_MIN || id > INT16_MAX) return false;
    // Commands of positive menu IDs are negative; of the negative IDs only
    // the help menu's are in use (the rest would clash with real commands).
    if (inCommand > 0 && id != kHMHelpMenuID) return false;
    outMenuID = static_cast<MenuID>(id);
    outItem = static_cast<SInt16>(item);
    return true;
}

LMenu::LMenu(ResIDT inMENUid)
{
    mMacMenuH = GetMenu(inMENUid);
    if (mMacMenuH == nullptr) Throw_(resNotFound);
}

LMenu::LMenu(ResIDT inMENUid, ConstStr255Param inTitle) { mMacMenuH = NewMenu(inMENUid, inTitle); }

// Disposing also takes the menu off the installed list, so destroying an LMenu uninstalls it.
LMenu::~LMenu() { DisposeMenu(mMacMenuH); }

ResIDT LMenu::GetMenuID_() const { return ::GetMenuID(mMacMenuH); }

CommandT LMenu::CommandFromIndex(SInt16 inIndex) const
{
    MenuItemRec* item = ItemAt(mMacMenuH, inIndex);
    if (item == nullptr) return cmd_Nothing;
    if (item->command != 0) return static_cast<CommandT>(item->command);
    // This command follows the position, so it changes when items are inserted or removed before
    // this one.
    return SyntheticCommandForMenuItem(mMacMenuH->id, inIndex);
}

SInt16 LMenu::IndexFromCommand(CommandT inCommand) const
{
    MenuID menuID;
    SInt16 item;
    // A synthetic command is answered by position, and only when it names this menu and an item
    // that exists.
    if (IsSyntheticCommand(inCommand, menuID, item))
        return (menuID == mMacMenuH->id && ItemAt(mMacMenuH, item) != nullptr) ? item : 0;
    // The first item with the command wins. Command 0 must not match, since it marks items without
    // one.
    for (size_t i = 0; i < mMacMenuH->items.size(); ++i)
        if (static_cast<CommandT>(mMacMenuH->items[i].command) == inCommand && inCommand != 0)
            return static_cast<SInt16>(i + 1);
    return 0;
}

// Steps through the items that have their own command: start with ioIndex 0 and pass the same
// variable back until the result is false. Items without a command are skipped, and at the end
// both arguments stay unchanged. ioIndex must not be negative, because the item pointer is used
// without a test.
Boolean LMenu::FindNextCommand(SInt16& ioIndex, CommandT& outCommand) const
{
    for (SInt16 i = static_cast<SInt16>(ioIndex + 1); i <= CountItems(); ++i) {
        MenuItemRec* item = ItemAt(mMacMenuH, i);
        if (item->command != 0) {
            ioIndex = i;
            outCommand = static_cast<CommandT>(item->command);
            return true;
        }
    }
    return false;
}

void LMenu::SetCommand(SInt16 inIndex, CommandT inCommand)
{
    // The status is dropped, so an index outside the menu does nothing.
    SetMenuItemCommandID(mMacMenuH, static_cast<MenuItemIndex>(inIndex), static_cast<MenuCommand>(inCommand));
}

void LMenu::InsertCommand(ConstStr255Param inItemText, CommandT inCommand, SInt16 inAfterItem)
{
    // Clamped here as well as in InsertItems because the new item's number is worked out from it:
    // with 3 items, 99 becomes 3 and the command goes to item 4.
    SInt16 after = std::clamp<SInt16>(inAfterItem, 0, CountItems());
    InsertMenuItemText(mMacMenuH, inItemText, static_cast<MenuItemIndex>(after));
    SetCommand(static_cast<SInt16>(after + 1), inCommand);
}

void LMenu::RemoveCommand(CommandT inCommand)
{
    // Index 0 means not found. One item goes per call, the first that matches, and a synthetic
    // command of this menu works too.
    if (SInt16 index = IndexFromCommand(inCommand)) RemoveItem(index);
}

void LMenu::RemoveItem(SInt16 inItemToRemove) { DeleteMenuItem(mMacMenuH, static_cast<MenuItemIndex>(inItemToRemove)); }

SInt16 LMenu::CountItems() const { return static_cast<SInt16>(CountMenuItems(mMacMenuH)); }

Boolean LMenu::ItemIsEnabled(SInt16 inIndex) const { return IsMenuItemEnabled(mMacMenuH, static_cast<MenuItemIndex>(inIndex)); }

// Index 0 reaches the whole menu here and in DisableItem.
void LMenu::EnableItem(SInt16 inIndex) { EnableMenuItem(mMacMenuH, static_cast<MenuItemIndex>(inIndex)); }

void LMenu::DisableItem(SInt16 inIndex) { DisableMenuItem(mMacMenuH, static_cast<MenuItemIndex>(inIndex)); }
