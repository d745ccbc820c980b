/*
 * Pops up a menu from a bevel button, with a menu utility tied to the button's menu and pane ID
 * doing the item work. Both constructors create that utility, so the methods that forward to it
 * can use it without a check. Tracking loads the items first, lets the base class track the click
 * and then resets the menu.
 */
#include "SClass/MenuRelated/SPopupMenuDot.h"

#include "SClass/MenuRelated/MenuValueProvider.h"

SPopupMenuDot::SPopupMenuDot(LStream* inStream) : LBevelButton(inStream)
{
    mClassID = class_ID;
    fMenuUtility = std::make_unique<SMenuUtility>(GetMacMenuH(), this, GetPaneID());
}

SPopupMenuDot::SPopupMenuDot(const SPaneInfo& inPaneInfo, MessageT inMessage, ConstStr255Param inTitle)
    : LBevelButton(inPaneInfo, inMessage, inTitle, false)
{
    mClassID = class_ID;
    fMenuUtility = std::make_unique<SMenuUtility>(GetMacMenuH(), this, GetPaneID());
}

SPopupMenuDot::~SPopupMenuDot() = default;

void SPopupMenuDot::SetValuesProvider(MenuValueProvider* inProvider) { fMenuUtility->SetValuesProvider(inProvider); }

long SPopupMenuDot::GetCount() { return fMenuUtility->GetCount(); }

void SPopupMenuDot::SetMacMenuH(MenuRef inMenu, Boolean)
{
    // Whether the button's own menu should change too is open; no caller
    // replaces the menu of a dot button.
    fMenuUtility->SetMenu(inMenu);
}

SInt32 SPopupMenuDot::LoadValues() { return fMenuUtility->LoadMenuItems(); }

Boolean SPopupMenuDot::TrackHotSpot(ControlPartCode inHotSpot, Point inPoint, SInt16 inModifiers)
{
    // Broadcasting is off while the items load and the base class tracks. It goes back on only if
    // it was on at entry, also when an exception passes through.
    const bool was = IsBroadcasting();
    StopBroadcasting();
    Boolean inside = false;
    try {
        fMenuUtility->LoadMenuItems();
        inside = LBevelButton::TrackHotSpot(inHotSpot, inPoint, inModifiers);
        fMenuUtility->ResetMenu();
    } catch (...) {
        if (was) StartBroadcasting();
        throw;
    }
    if (was) StartBroadcasting();
    return inside;
}

void SPopupMenuDot::DoneTracking(ControlPartCode, Boolean) { Refresh(); }
