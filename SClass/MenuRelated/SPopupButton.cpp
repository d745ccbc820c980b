/*
 * Wraps the pop-up button's menu calls for SString texts and takes over click handling. Added
 * items go straight to the Menu Manager and must be followed by SetPopupMinMaxValues, or the
 * control's range would no longer fit the item count. ClickSelf tracks the menu, hands the result
 * to HotSpotResult and then decides whether a message is still due.
 */
#include "SClass/MenuRelated/SPopupButton.h"

#include <algorithm>
#include <cstring>

namespace {

void PopupButtonToPascal(const SString& inText, Str255 outText)
{
    // One byte holds the length, so longer texts lose what follows character 255.
    const SInt32 n = std::min<SInt32>(inText.Length(), 255);
    outText[0] = static_cast<unsigned char>(n);
    std::memcpy(outText + 1, inText.Data(), static_cast<size_t>(n));
}

}  // namespace

SPopupButton::SPopupButton(LStream* inStream) : LPopupButton(inStream) { mClassID = class_ID; }

SPopupButton::SPopupButton(const SPaneInfo& inPaneInfo, MessageT inMessage, const std::vector<std::string>& inItems,
                           SInt32 inValue)
    : LPopupButton(inPaneInfo, inMessage, inItems, inValue)
{
    mClassID = class_ID;
}

SInt16 SPopupButton::GetCount() { return CountMenuItems(); }

void SPopupButton::GetMenuItemText(short inItem, SString& outText)
{
    const std::string text = LStdPopupMenu::GetMenuItemText(inItem);
    outText.Assign(text.data(), static_cast<SInt32>(std::min<size_t>(text.size(), 255)));
}

SInt16 SPopupButton::FindMenuItemText(SString)
{
    if (CountMenuItems() < 1) return 0;
    (void)LStdPopupMenu::GetMenuItemText(1);
    return 1;
}

void SPopupButton::SetMenuItemText(short inItem, SString& inText)
{
    LStdPopupMenu::SetMenuItemText(inItem, std::string(inText.Data(), static_cast<size_t>(inText.Length())));
}

void SPopupButton::AppendMenu(SString& inText, bool inLiteral)
{
    Str255 text;
    PopupButtonToPascal(inText, text);
    // The literal call takes the text as it is; the other one reads Menu Manager metacharacters in
    // it.
    if (inLiteral) AppendMenuItemText(GetMacMenuH(), text);
    else ::AppendMenu(GetMacMenuH(), text);
    SetPopupMinMaxValues();
}

void SPopupButton::InsertMenuItem(const SString& inText, short inAfterItem, bool inLiteral)
{
    Str255 text;
    PopupButtonToPascal(inText, text);
    const MenuItemIndex after = static_cast<MenuItemIndex>(std::clamp<SInt32>(inAfterItem, 0, CountMenuItems()));
    if (inLiteral) InsertMenuItemText(GetMacMenuH(), text, after);
    else ::InsertMenuItem(GetMacMenuH(), text, after);
    SetPopupMinMaxValues();
}

void SPopupButton::ClickSelf(const SMouseDownEvent& inMouseDown)
{
    if (!IsEnabled()) return;
    const ControlPartCode part = FindHotSpot(inMouseDown.whereLocal);
    if (part == kControlNoPart) return;
    // Read before tracking, so a change made there or in HotSpotResult is seen at the end.
    const SInt32 before = mValue;
    const Boolean inside = TrackHotSpot(part, inMouseDown.whereLocal, static_cast<SInt16>(inMouseDown.macEvent.modifiers));
    DoneTracking(part, inside);
    if (!inside) return;
    HotSpotResult(part);
    // Choosing item 2 while the value is 2 changes nothing, so the message is sent here.
    if (mValue == before) BroadcastValueMessage();
}
