#include "Platform/PowerPlant/LStdPopupMenu.h"

#include "Platform/PowerPlant/LLayout.h"
#include "Platform/PowerPlant/LView.h"
#include "Platform/PowerPlant/PPQt.h"
#include "Platform/PowerPlant/PPText.h"

#include <QComboBox>
#include <QSignalBlocker>

LStdPopupMenu::LStdPopupMenu(const SPaneInfo& inPaneInfo, MessageT inMessage,
                             const std::vector<std::string>& inItems, SInt32 inValue)
    : LControl(inPaneInfo, inMessage, inValue, 0, 0), mItems(inItems)
{
    mClassID = class_ID;
    SetItemRange(CountMenuItems());
    RebuildWidget();
}

LStdPopupMenu::LStdPopupMenu(LStream* inStream) : LControl(inStream)
{
    const LLayoutObject& obj = LayoutOf(inStream);
    mItems = PPSplitItems(obj.GetText("items"));
    mValue = obj.GetNumber("value", 1);
    SetItemRange(CountMenuItems());
    RebuildWidget();
}

std::string LStdPopupMenu::GetMenuItemText(SInt16 inItem) const
{
    return inItem >= 1 && inItem <= CountMenuItems() ? mItems[static_cast<size_t>(inItem - 1)] : std::string();
}

void LStdPopupMenu::SetMenuItemText(SInt16 inItem, const std::string& inText)
{
    if (inItem < 1 || inItem > CountMenuItems()) return;
    mItems[static_cast<size_t>(inItem - 1)] = inText;
    RebuildItems();
}

void LStdPopupMenu::AppendMenuItem(const std::string& inText)
{
    mItems.push_back(inText);
    SetItemRange(CountMenuItems());  // a menu that had none shows its first item
    RebuildItems();
}

void LStdPopupMenu::DeleteAllMenuItems()
{
    mItems.clear();
    SetItemRange(0);
    RebuildItems();
}

StringPtr LStdPopupMenu::GetDescriptor(Str255 outDescriptor) const
{
    return PPToPString(GetMenuItemText(static_cast<SInt16>(mValue)), outDescriptor);
}

void LStdPopupMenu::ValueChanged()
{
    if (mWidget == nullptr || !mWidget->widget) return;
    auto* combo = static_cast<QComboBox*>(mWidget->widget.data());
    QSignalBlocker block(combo);
    combo->setCurrentIndex(mValue - 1);
}

void LStdPopupMenu::RebuildItems()
{
    if (mWidget == nullptr || !mWidget->widget) return;
    auto* combo = static_cast<QComboBox*>(mWidget->widget.data());
    QSignalBlocker block(combo);
    combo->clear();
    for (const std::string& item : mItems) combo->addItem(PPQStringFromMacRoman(item));
    combo->setCurrentIndex(mValue - 1);
}

void LStdPopupMenu::CreateWidgetSelf()
{
    auto* combo = new QComboBox(GetSuperView()->GetWidget()->widget);
    combo->setFocusPolicy(Qt::NoFocus);
    QObject::connect(combo, QOverload<int>::of(&QComboBox::activated), combo, [this, combo](int index) {
        SInt32 chosen = index + 1;
        {
            QSignalBlocker block(combo);
            combo->setCurrentIndex(mValue - 1);
        }
        if (IsEnabled()) SetValue(chosen);
    });
    mWidget = new PPWidget;
    mWidget->widget = combo;
    RebuildItems();
}
