#include "Platform/PowerPlant/LBevelButton.h"

#include "Platform/PowerPlant/LLayout.h"
#include "Platform/PowerPlant/LView.h"
#include "Platform/PowerPlant/PPQt.h"
#include "Platform/PowerPlant/PPText.h"

#include <QMenu>
#include <QSignalBlocker>
#include <QToolButton>

namespace {
QString ButtonText(const std::string& inMacRoman)
{
    return PPQStringFromMacRoman(inMacRoman).replace(QLatin1Char('&'), QLatin1String("&&"));
}
}  // namespace

LBevelButton::LBevelButton(const SPaneInfo& inPaneInfo, MessageT inMessage, ConstStr255Param inTitle,
                           Boolean inToggles)
    : LControl(inPaneInfo, inMessage, 0, 0, inToggles ? 1 : 0), mTitle(PPFromPString(inTitle)), mToggles(inToggles)
{
    mClassID = class_ID;
    RebuildWidget();
}

LBevelButton::LBevelButton(LStream* inStream) : LControl(inStream)
{
    const LLayoutObject& obj = LayoutOf(inStream);
    mTitle = obj.GetText("text");
    mToggles = obj.GetNumber("toggle", 0) != 0;
    mMinValue = 0;
    mMaxValue = mToggles ? 1 : 0;
    mValue = mToggles && mValue != 0 ? 1 : 0;
    mItems = PPSplitItems(obj.GetText("items"));
    SInt32 item = obj.GetNumber("item", mItems.empty() ? 0 : 1);
    mCurrentItem = static_cast<SInt16>(item >= 1 && item <= static_cast<SInt32>(mItems.size()) ? item : 0);
    RebuildWidget();
}

StringPtr LBevelButton::GetDescriptor(Str255 outDescriptor) const { return PPToPString(mTitle, outDescriptor); }

void LBevelButton::SetDescriptor(ConstStr255Param inDescriptor)
{
    mTitle = PPFromPString(inDescriptor);
    if (mWidget != nullptr && mWidget->widget)
        static_cast<QToolButton*>(mWidget->widget.data())->setText(ButtonText(mTitle));
}

void LBevelButton::AppendMenuItem(const std::string& inText)
{
    mItems.push_back(inText);
    if (mCurrentItem == 0) mCurrentItem = 1;
    RebuildMenu();
}

std::string LBevelButton::GetMenuItemText(SInt16 inItem) const
{
    return inItem >= 1 && inItem <= CountMenuItems() ? mItems[static_cast<size_t>(inItem - 1)] : std::string();
}

void LBevelButton::SetCurrentMenuItem(SInt16 inItem)
{
    if (inItem < 1 || inItem > CountMenuItems() || inItem == mCurrentItem) return;
    mCurrentItem = inItem;
    RebuildMenu();
    if (mValueMessage == msg_Nothing) return;
    SInt32 item = inItem;
    BroadcastMessage(mValueMessage, &item);
}

void LBevelButton::HotSpotResult(ControlPartCode)
{
    if (mToggles) SetValue(mValue == 0 ? 1 : 0);
    else BroadcastValueMessage();
}

void LBevelButton::ValueChanged()
{
    if (mWidget == nullptr || !mWidget->widget) return;
    auto* button = static_cast<QToolButton*>(mWidget->widget.data());
    QSignalBlocker block(button);
    button->setChecked(mValue != 0);
}

void LBevelButton::RebuildMenu()
{
    if (mWidget == nullptr || !mWidget->widget) return;
    auto* button = static_cast<QToolButton*>(mWidget->widget.data());
    QMenu* menu = button->menu();
    if (mItems.empty()) {
        if (menu != nullptr) menu->clear();
        return;
    }
    if (menu == nullptr) {
        menu = new QMenu(button);
        button->setMenu(menu);
        button->setPopupMode(QToolButton::InstantPopup);
    }
    menu->clear();
    for (size_t i = 0; i < mItems.size(); ++i) {
        QAction* action = menu->addAction(PPQStringFromMacRoman(mItems[i]));
        action->setCheckable(true);
        action->setChecked(static_cast<SInt16>(i + 1) == mCurrentItem);
        SInt16 item = static_cast<SInt16>(i + 1);
        QObject::connect(action, &QAction::triggered, button, [this, item](bool) {
            if (IsEnabled()) SetCurrentMenuItem(item);
        });
    }
}

void LBevelButton::CreateWidgetSelf()
{
    auto* button = new QToolButton(GetSuperView()->GetWidget()->widget);
    button->setText(ButtonText(mTitle));
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setCheckable(mToggles);
    button->setChecked(mValue != 0);
    button->setFocusPolicy(Qt::NoFocus);
    QObject::connect(button, &QToolButton::clicked, button, [this, button](bool) {
        {
            QSignalBlocker block(button);
            button->setChecked(mValue != 0);  // the value changes through the pane
        }
        SimulateHotSpotClick(kControlButtonPart);
    });
    mWidget = new PPWidget;
    mWidget->widget = button;
    RebuildMenu();
}
