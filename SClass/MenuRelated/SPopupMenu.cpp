/*
 * Runs a pop-up button whose item work is handed to an SMenuUtility made on the same menu. The
 * constructors settle the menu and value first and then call InitSPopupMenu, which must run before
 * the item methods, as they use fMenuUtility unchecked. On a click, TrackHotSpot loads the items,
 * lets the framework track the menu and resets it, all in silence; HotSpotResult then sends the
 * value message. At the end, a service object lets code that knows only IPopupMenuService fill
 * these menus.
 */
#include "SClass/MenuRelated/SPopupMenu.h"

#include "Platform/Framework/UPopupMenuService.h"
#include "Platform/PowerPlant/LLayout.h"
#include "SClass/MenuRelated/MenuValueProvider.h"

#include <algorithm>

namespace {

// Stops the control's broadcasting for a scope, also on exceptions.
class StPopupQuiet {
public:
    // fWas is read before the body stops broadcasting, so nested scopes leave the state to the
    // outermost one.
    explicit StPopupQuiet(LBroadcaster* inControl) : fControl(inControl), fWas(inControl->IsBroadcasting())
    {
        fControl->StopBroadcasting();
    }
    ~StPopupQuiet()
    {
        if (fWas) fControl->StartBroadcasting();
    }
    StPopupQuiet(const StPopupQuiet&) = delete;
    StPopupQuiet& operator=(const StPopupQuiet&) = delete;

private:
    LBroadcaster* fControl;
    bool fWas;
};

std::vector<std::string> NoPopupItems() { return {}; }

}  // namespace

SPopupMenu::SPopupMenu(LStream* inStream) : LPopupButton(inStream)
{
    mClassID = class_ID;
    const LLayoutObject& obj = LayoutOf(inStream);
    if (obj.Has("menu")) {
        if (MenuRef menu = GetMenu(static_cast<MenuID>(obj.GetNumber("menu", 0)))) {
            // The utility does not exist yet, so the menu is set on the base class directly;
            // InitSPopupMenu picks it up afterwards.
            LStdPopupMenu::SetMacMenuH(menu, true);
            SetValue(obj.GetNumber("value", 1));
        }
    }
    fTextTraitsID = static_cast<SInt16>(obj.GetNumber("traits", 0));
    fTitle.Assign(obj.GetText("text").c_str());
    InitSPopupMenu();
}

SPopupMenu::SPopupMenu(const SPaneInfo& inPaneInfo, long inValueMessage, short inMenuID, short inTextTraitsID,
                       short /*inTitleWidth*/, short inInitialItem)
    : LPopupButton(inPaneInfo, static_cast<MessageT>(inValueMessage), NoPopupItems(), 0),
      fTextTraitsID(inTextTraitsID)
{
    mClassID = class_ID;
    if (inMenuID != 0) {
        if (MenuRef menu = GetMenu(inMenuID)) LStdPopupMenu::SetMacMenuH(menu, true);
    }
    // Written straight to mValue, without SetValue; an initial item of 9 with a maximum of 4
    // becomes 4.
    mValue = std::clamp<SInt32>(inInitialItem, mMinValue, mMaxValue);
    ValueChanged();
    InitSPopupMenu();
}

void SPopupMenu::InitSPopupMenu()
{
    fBroadcastOnClick = true;
    fMenuUtility = std::make_unique<SMenuUtility>(GetMacMenuH(), this, GetPaneID());
}

// Members go before the base class, so the utility has left its provider before the button itself
// is torn down.
SPopupMenu::~SPopupMenu() = default;

void SPopupMenu::SetValuesProvider(MenuValueProvider* inProvider) { fMenuUtility->SetValuesProvider(inProvider); }

void SPopupMenu::PokeValue(long inValue)
{
    mValue = static_cast<SInt32>(inValue);
    ValueChanged();
}

// Governs only the message HotSpotResult sends; the control's own broadcasting, which StPopupQuiet
// switches, is separate.
void SPopupMenu::SetBroadcasting(bool inBroadcastOnClick) { fBroadcastOnClick = inBroadcastOnClick; }

void SPopupMenu::SetDescriptor(const SString& inTitle) { fTitle.Assign(inTitle); }

long SPopupMenu::SetStringValue(const SString& inText)
{
    const SInt32 item = fMenuUtility->Find(inText);
    if (item == 0) return -1;
    SetValue(item);
    return item;
}

long SPopupMenu::SetStringValue(const SString& inText, long inDefault)
{
    // A negative default adds a missing text, and the search below then finds it: a new text in a
    // menu of three becomes item 4.
    if (inDefault < 0 && !inText.IsEmpty() && fMenuUtility->Find(inText) == 0) AppendMenu(inText, true);
    SInt32 item = fMenuUtility->Find(inText);
    // Still missing: a default of 0 or less selects item 1, while 5 is passed on as 5.
    if (item == 0) item = static_cast<SInt32>(std::max<long>(inDefault, 1));
    SetValue(item);
    return item;
}

void SPopupMenu::GetStringValue(SString& outText) { fMenuUtility->GetMenuItem(static_cast<short>(mValue), outText); }

void SPopupMenu::GetStringValue(long inItem, SString& outText) { fMenuUtility->GetStringValue(inItem, outText); }

long SPopupMenu::Find(const SString& inText) { return fMenuUtility->Find(inText); }

long SPopupMenu::FindItemStartingWith(const SString& inText) { return fMenuUtility->FindItemStartingWith(inText); }

void SPopupMenu::RemoveAll() { RemoveAllItemsAfter(0); }

void SPopupMenu::RemoveAllItemsAfter(long inItem)
{
    {
        StPopupQuiet quiet(this);
        fMenuUtility->RemoveAllItemsAfter(inItem);
    }
    // Outside the scope, so it runs with broadcasting back in its former state.
    SetPopupMinMaxValues();
}

void SPopupMenu::SetTitleOverride(short inListID, short inIndex) { fTitleOverride.Assign(SString(inListID, inIndex)); }

void SPopupMenu::GetCurrentItemTitle(SString& outTitle)
{
    outTitle.Assign(fTitleOverride.IsEmpty() ? fTitle : fTitleOverride);
}

void SPopupMenu::Append(SString inText) { fMenuUtility->AppendMenu(inText, true); }

void SPopupMenu::Set(SStringArray& inTexts) { fMenuUtility->Set(inTexts); }

void SPopupMenu::Append(SStringArray& inTexts) { fMenuUtility->Append(inTexts); }

void SPopupMenu::Append(SStringArray* inTexts) { fMenuUtility->Append(inTexts); }

SPopupMenu& SPopupMenu::operator+=(const SString& inText)
{
    fMenuUtility->AppendMenu(inText, true);
    return *this;
}

SPopupMenu& SPopupMenu::operator+=(SStringArray& inTexts)
{
    fMenuUtility->Append(inTexts);
    return *this;
}

SPopupMenu& SPopupMenu::operator+=(SStringArray* inTexts)
{
    fMenuUtility->Append(inTexts);
    return *this;
}

void SPopupMenu::SetMenuItemText(short inItem, const SString& inText) { fMenuUtility->SetMenuItemText(inItem, inText); }

void SPopupMenu::GetMenuItemText(short inItem, SString& outText) { fMenuUtility->GetMenuItem(inItem, outText); }

void SPopupMenu::AppendMenu(const SString& inText, bool inLiteral)
{
    {
        StPopupQuiet quiet(this);
        fMenuUtility->AppendMenu(inText, inLiteral);
    }
    SetPopupMinMaxValues();
}

void SPopupMenu::AppendMenu(SStringArray& inTexts, bool inLiteral)
{
    {
        StPopupQuiet quiet(this);
        for (SInt32 i = 0; i < inTexts.GetCount(); ++i) fMenuUtility->AppendMenu(*inTexts[i], inLiteral);
    }
    SetPopupMinMaxValues();
}

void SPopupMenu::InsertMenuItem(const SString& inText, short inAfterItem, bool inLiteral)
{
    {
        StPopupQuiet quiet(this);
        // Read before the insertion, as the range update inside may change mValue.
        const SInt32 current = mValue;
        const SInt32 before = GetCount();
        fMenuUtility->InsertMenuItem(inText, inAfterItem, inLiteral);
        // Counted rather than taken as 1, since a text with metacharacters may make more than one
        // item.
        const SInt32 added = GetCount() - before;
        SetPopupMinMaxValues();
        // With item 4 chosen, one item put after 2 makes it 5; put after 4, it goes below and 4
        // stays.
        if (inAfterItem < current && added > 0) PokeValue(current + added);
    }
}

void SPopupMenu::SetItemMark(short inItem, short inMark) { fMenuUtility->SetItemMark(inItem, inMark); }

long SPopupMenu::GetCount() { return fMenuUtility->GetCount(); }

void SPopupMenu::AdjustFrameSize(long)
{
    SInt32 widest = 0;
    SString text;
    for (SInt32 i = 1, n = GetCount(); i <= n; ++i) {
        fMenuUtility->GetMenuItem(static_cast<short>(i), text);
        widest = std::max(widest, text.TextWidth());
    }
    // The width is cut to 32767, the most an SInt16 holds, instead of turning negative.
    ResizeFrameTo(static_cast<SInt16>(std::min<SInt32>(widest, 32767)), 10, false);
}

void SPopupMenu::DisableItem(short inItem) { fMenuUtility->DisableItem(inItem); }

void SPopupMenu::EnableItem(short inItem) { fMenuUtility->EnableItem(inItem); }

SInt32 SPopupMenu::LoadValues() { return fMenuUtility->LoadMenuItems(); }

void SPopupMenu::Sort(bool inAscending)
{
    {
        StPopupQuiet quiet(this);
        fMenuUtility->Sort(inAscending);
    }
    SetPopupMinMaxValues();
}

void SPopupMenu::RemoveItem(long inItem) { fMenuUtility->RemoveItem(inItem); }

void SPopupMenu::SetMacMenuH(MenuRef inMenu, Boolean inOwnsMenu)
{
    LPopupButton::SetMacMenuH(inMenu, inOwnsMenu);
    // The utility is null until InitSPopupMenu has run; from then on it must follow, or it would
    // go on editing the old menu.
    if (fMenuUtility != nullptr) fMenuUtility->SetMenu(inMenu);
}

Boolean SPopupMenu::TrackHotSpot(ControlPartCode inHotSpot, Point inPoint, SInt16 inModifiers)
{
    // Covers loading, tracking and resetting, so a value changed by any of them is not broadcast
    // here.
    StPopupQuiet quiet(this);
    fMenuUtility->LoadMenuItems();
    Boolean inside = false;
    try {
        inside = LPopupButton::TrackHotSpot(inHotSpot, inPoint, inModifiers);
    } catch (...) {
        // The provider gets to undo its loading even when tracking fails; the exception then goes
        // on.
        fMenuUtility->ResetMenu();
        throw;
    }
    fMenuUtility->ResetMenu();
    return inside;
}

void SPopupMenu::HotSpotResult(ControlPartCode inHotSpot)
{
    // Nothing compares the old value with the new, so choosing the current item again also sends
    // the message.
    if (inHotSpot != kControlNoPart && fBroadcastOnClick) BroadcastValueMessage();
}

// ---- the pop-up menu service --------------------------------------------------------------------

namespace {

class PopupMenuControlService : public IPopupMenuService {
public:
    void RemoveAllItems(SPopupMenu* inMenu) override
    {
        if (inMenu != nullptr) inMenu->RemoveAll();
    }
    void AppendItem(SPopupMenu* inMenu, const std::string& inText) override
    {
        // Literal, so characters in a text from model code are not read as metacharacters.
        if (inMenu != nullptr) inMenu->AppendMenu(SString(inText.data(), static_cast<SInt32>(inText.size())), true);
    }
    void SetMaxValue(SPopupMenu* inMenu, int32_t inMaxValue) override
    {
        if (inMenu != nullptr) inMenu->SetMaxValue(inMaxValue);
    }
};

}  // namespace

void InstallPopupMenuControlService()
{
    // Static, so the pointer handed to Install stays valid after this returns; a second call
    // passes the same object.
    static PopupMenuControlService sService;
    PopupMenuService::Install(&sService);
}
