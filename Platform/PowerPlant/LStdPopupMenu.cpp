/*
 * Joins a Menu Manager menu to a combo box and to the control's value, which counts items from 1.
 * Opening the combo makes a click on the pane; tracking that click pops up the menu, and a chosen
 * item goes through SetValue. Changes to the items flow the other way: the menu is edited first,
 * then the value's range is set and the combo filled again from the menu.
 */
#include "Platform/PowerPlant/LStdPopupMenu.h"

#include "Platform/PowerPlant/LLayout.h"
#include "Platform/PowerPlant/LView.h"
#include "Platform/PowerPlant/PPQt.h"
#include "Platform/PowerPlant/PPText.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QSignalBlocker>

namespace {

// The combo box shows the value; its list is the framework's pop-up menu,
// so that filling on demand and the tracker see every click.
class PPPopupCombo : public QComboBox {
public:
    PPPopupCombo(LStdPopupMenu* inPane, QWidget* inParent) : QComboBox(inParent), mPane(inPane) {}
    // The base method is not called, so Qt's own list stays closed. A made-up click one pixel
    // inside the frame's top left corner takes its place, with the modifier keys held at that
    // moment.
    void showPopup() override
    {
        if (!mPane->IsEnabled()) return;
        SMouseDownEvent down{};
        Rect frame;
        mPane->CalcPortFrameRect(frame);
        down.wherePort = Point{static_cast<SInt16>(frame.top + 1), static_cast<SInt16>(frame.left + 1)};
        down.macEvent.modifiers = static_cast<EventModifiers>(PPModifiersFromQt(QGuiApplication::keyboardModifiers(), Qt::NoButton));
        mPane->Click(down);
    }

private:
    LStdPopupMenu* mPane;
};

}  // namespace

LStdPopupMenu::LStdPopupMenu(const SPaneInfo& inPaneInfo, MessageT inMessage,
                             const std::vector<std::string>& inItems, SInt32 inValue)
    : LControl(inPaneInfo, inMessage, inValue, 0, 0)
{
    mClassID = class_ID;
    AppendItemsOwned(inItems);
    SetItemRange(CountMenuItems());
    // Virtual calls made while LControl was being built could not reach this class's
    // CreateWidgetSelf, so the widget is made here, once the menu and range exist.
    RebuildWidget();
}

LStdPopupMenu::LStdPopupMenu(LStream* inStream) : LControl(inStream)
{
    const LLayoutObject& obj = LayoutOf(inStream);
    AppendItemsOwned(PPSplitItems(obj.GetText("items")));
    mValue = obj.GetNumber("value", 1);
    SetItemRange(CountMenuItems());
    RebuildWidget();
}

LStdPopupMenu::~LStdPopupMenu()
{
    if (mOwnsMenu) DisposeMenu(mMacMenuH);
}

// For the constructors: the handle is replaced without disposing of an earlier menu.
void LStdPopupMenu::AppendItemsOwned(const std::vector<std::string>& inItems)
{
    mMacMenuH = NewMenuWithItems(inItems);
    mOwnsMenu = true;
}

SInt16 LStdPopupMenu::CountMenuItems() const
{
    return mMacMenuH != nullptr ? static_cast<SInt16>(::CountMenuItems(mMacMenuH)) : 0;
}

std::string LStdPopupMenu::GetMenuItemText(SInt16 inItem) const
{
    if (inItem < 1 || inItem > CountMenuItems()) return std::string();
    Str255 text;
    ::GetMenuItemText(mMacMenuH, static_cast<MenuItemIndex>(inItem), text);
    return PPFromPString(text);
}

void LStdPopupMenu::SetMenuItemText(SInt16 inItem, const std::string& inText)
{
    if (inItem < 1 || inItem > CountMenuItems()) return;
    Str255 text;
    ::SetMenuItemText(mMacMenuH, static_cast<MenuItemIndex>(inItem), PPToPString(inText, text));
    RebuildItems();
}

void LStdPopupMenu::AppendMenuItem(const std::string& inText)
{
    if (mMacMenuH == nullptr) return;
    Str255 text;
    AppendMenuItemText(mMacMenuH, PPToPString(inText, text));
    SetPopupMinMaxValues();  // a menu that had none shows its first item
}

void LStdPopupMenu::DeleteAllMenuItems()
{
    // Deleting from the end keeps the numbers of the remaining items valid: with three items, 3,
    // 2, 1.
    for (SInt16 i = CountMenuItems(); i >= 1; --i) DeleteMenuItem(mMacMenuH, static_cast<MenuItemIndex>(i));
    SetPopupMinMaxValues();
}

void LStdPopupMenu::SetMacMenuH(MenuRef inMenu, Boolean inOwnsMenu)
{
    // Given the menu it already holds, only ownership changes; disposing of it first would leave a
    // dead handle in use.
    if (inMenu == mMacMenuH) {
        mOwnsMenu = inOwnsMenu;
        return;
    }
    if (mOwnsMenu) DisposeMenu(mMacMenuH);
    mMacMenuH = inMenu;
    mOwnsMenu = inOwnsMenu;
    SetPopupMinMaxValues();
}

void LStdPopupMenu::SetPopupMinMaxValues()
{
    // The range comes first because RebuildItems selects the entry for the current value.
    SetItemRange(CountMenuItems());
    RebuildItems();
}

StringPtr LStdPopupMenu::GetDescriptor(Str255 outDescriptor) const
{
    return PPToPString(GetMenuItemText(static_cast<SInt16>(mValue)), outDescriptor);
}

Boolean LStdPopupMenu::TrackHotSpot(ControlPartCode, Point, SInt16)
{
    if (mMacMenuH == nullptr || CountMenuItems() == 0) return false;
    const SInt16 item = PopUpMenuAtPane(mMacMenuH, *this, static_cast<SInt16>(mValue));
    // 0 means that nothing was chosen: the value stays and nothing is set.
    if (item == 0) return false;
    SetValue(item);
    return true;
}

void LStdPopupMenu::ValueChanged()
{
    // Pop-ups that draw themselves have a plain widget.
    auto* combo = mWidget != nullptr ? qobject_cast<QComboBox*>(mWidget->widget.data()) : nullptr;
    if (combo == nullptr) return;
    QSignalBlocker block(combo);
    // Combo indexes count from 0: item 3 is index 2, and value 0 gives -1, which shows no entry.
    combo->setCurrentIndex(mValue - 1);
}

void LStdPopupMenu::RebuildItems()
{
    auto* combo = mWidget != nullptr ? qobject_cast<QComboBox*>(mWidget->widget.data()) : nullptr;
    if (combo == nullptr) return;
    // Clearing and filling move the combo's current index by themselves; the blocker keeps those
    // steps from sending signals, and the last line puts the right entry back.
    QSignalBlocker block(combo);
    combo->clear();
    // A combo box shows no mnemonics: the text goes as it is.
    for (SInt16 i = 1; i <= CountMenuItems(); ++i) combo->addItem(PPQStringFromMacRoman(GetMenuItemText(i)));
    combo->setCurrentIndex(mValue - 1);
}

void LStdPopupMenu::CreateWidgetSelf()
{
    auto* combo = new PPPopupCombo(this, GetSuperView()->GetWidget()->widget);
    combo->setFocusPolicy(Qt::NoFocus);
    mWidget = new PPWidget;
    mWidget->widget = combo;
    // RebuildItems finds the combo through mWidget, so this must follow the assignment.
    RebuildItems();
}
