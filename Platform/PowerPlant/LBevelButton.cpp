/*
 * Shows a pane as a Qt tool button and keeps the value and current menu item in the pane, not in
 * the widget. A click on the widget is turned into a pane click: with menu items it pops up the
 * menu and SetCurrentMenuItem broadcasts the choice, and without them HotSpotResult flips the
 * toggle or broadcasts the value message. ValueChanged and RebuildMenu then copy the pane's state
 * back to the button, and do nothing while there is no widget.
 */
#include "Platform/PowerPlant/LBevelButton.h"

#include "Platform/PowerPlant/LLayout.h"
#include "Platform/PowerPlant/LView.h"
#include "Platform/PowerPlant/PPQt.h"
#include "Platform/PowerPlant/PPText.h"
#include "Platform/Toolbox/EmbeddedResources.h"
#include "Platform/Toolbox/TextUtils.h"

#include <string>

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSignalBlocker>
#include <QToolButton>

namespace {
// A 16-by-16 icon of the text form: '.' clear, 'X' the outline, 'o' the
// fill, 'r', 'g', 'b', 'y' red, green, blue and yellow. Null when missing.
QIcon BevelButtonIcon(SInt32 inIconID)
{
    const std::string name = "icns/" + std::to_string(inIconID) + ".txt";
    const EmbeddedResource* res = FindEmbeddedResource(name.c_str());
    if (res == nullptr) return QIcon();
    const std::string text(reinterpret_cast<const char*>(res->data), res->size);
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    size_t start = 0;
    for (int y = 0; y < 16 && start < text.size(); ++y) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        // A short line ends its row early and leaves the remaining pixels clear; a longer one is
        // cut after 16 characters.
        for (int x = 0; x < 16 && start + static_cast<size_t>(x) < end; ++x) {
            QColor c;
            switch (text[start + static_cast<size_t>(x)]) {
            case 'X': c = QColor(40, 40, 40); break;
            case 'o': c = QColor(255, 255, 255); break;
            case 'r': c = QColor(204, 40, 40); break;
            case 'g': c = QColor(40, 150, 60); break;
            case 'b': c = QColor(40, 90, 200); break;
            case 'y': c = QColor(240, 200, 40); break;
            default: continue;
            }
            image.setPixelColor(x, y, c);
        }
        start = end + 1;
    }
    return QIcon(QPixmap::fromImage(image));
}

QString ButtonText(const std::string& inMacRoman)
{
    // Qt takes a single '&' as a shortcut mark, so "R&D" has to become "R&&D" to show as written.
    return PPQStringFromMacRoman(inMacRoman).replace(QLatin1Char('&'), QLatin1String("&&"));
}
}  // namespace

LBevelButton::LBevelButton(const SPaneInfo& inPaneInfo, MessageT inMessage, ConstStr255Param inTitle,
                           Boolean inToggles)
    : LControl(inPaneInfo, inMessage, 0, 0, inToggles ? 1 : 0), mTitle(PPFromPString(inTitle)), mToggles(inToggles)
{
    mClassID = class_ID;
    // An empty menu rather than none, since AppendMenuItem ignores its text when there is no menu
    // to add to.
    NewOwnedMenu({});
    RebuildWidget();
}

LBevelButton::LBevelButton(LStream* inStream) : LControl(inStream)
{
    const LLayoutObject& obj = LayoutOf(inStream);
    mTitle = obj.GetText("text");
    mToggles = obj.GetNumber("toggle", 0) != 0;
    mIconID = obj.GetNumber("icon", 0);
    mMinValue = 0;
    mMaxValue = mToggles ? 1 : 0;
    // Whatever value the layout gave is brought into range: a toggle with 5 starts at 1, and a
    // plain button starts at 0.
    mValue = mToggles && mValue != 0 ? 1 : 0;
    NewOwnedMenu(PPSplitItems(obj.GetText("items")));
    SInt32 item = obj.GetNumber("item", CountMenuItems() == 0 ? 0 : 1);
    // With items "One\rTwo" and no item key the current item is 1; item=3 lies outside the two
    // items and gives 0, no current item.
    mCurrentItem = static_cast<SInt16>(item >= 1 && item <= CountMenuItems() ? item : 0);
    RebuildWidget();
}

LBevelButton::~LBevelButton()
{
    if (mOwnsMenu) DisposeMenu(mMacMenuH);
}

void LBevelButton::NewOwnedMenu(const std::vector<std::string>& inItems)
{
    mMacMenuH = NewMenuWithItems(inItems);
    mOwnsMenu = true;
}

SInt16 LBevelButton::CountMenuItems() const
{
    return mMacMenuH != nullptr ? static_cast<SInt16>(::CountMenuItems(mMacMenuH)) : 0;
}

void LBevelButton::SetMacMenuH(MenuRef inMenu, Boolean inOwnsMenu)
{
    // The old menu goes only when a different one replaces it; handing over the same menu just
    // changes who owns it.
    if (inMenu != mMacMenuH && mOwnsMenu) DisposeMenu(mMacMenuH);
    mMacMenuH = inMenu;
    mOwnsMenu = inOwnsMenu;
    SetMenuMinMax();
}

void LBevelButton::SetMenuMinMax()
{
    SInt16 count = CountMenuItems();
    // With three items a current item of 5 becomes 3 and one of 0 becomes 1; with an empty menu a
    // current item of 5 ends at 0.
    if (mCurrentItem > count) mCurrentItem = count;
    if (mCurrentItem < 1 && count > 0) mCurrentItem = 1;
    RebuildMenu();
}

Boolean LBevelButton::TrackHotSpot(ControlPartCode, Point, SInt16)
{
    if (CountMenuItems() == 0) return true;
    const SInt16 item = PopUpMenuAtPane(mMacMenuH, *this, mCurrentItem);
    // Zero means nothing was chosen. It must not be passed on, because SetCurrentMenuItem(0) would
    // clear the current item.
    if (item != 0) SetCurrentMenuItem(item);
    return false;  // the choice was the click's whole result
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
    if (mMacMenuH == nullptr) return;
    Str255 text;
    AppendMenuItemText(mMacMenuH, PPToPString(inText, text));
    // An item added while none is current makes item 1 current, without a broadcast.
    if (mCurrentItem == 0) mCurrentItem = 1;
    RebuildMenu();
}

std::string LBevelButton::GetMenuItemText(SInt16 inItem) const
{
    if (inItem < 1 || inItem > CountMenuItems()) return std::string();
    Str255 text;
    ::GetMenuItemText(mMacMenuH, static_cast<MenuItemIndex>(inItem), text);
    return PPFromPString(text);
}

void LBevelButton::SetCurrentMenuItem(SInt16 inItem)
{
    if (inItem == 0) {
        // A command menu keeps no current item, so the same choice acts again.
        mCurrentItem = 0;
        RebuildMenu();
        return;
    }
    // Choosing the current item again is no change and broadcasts nothing; a menu whose choices
    // must repeat has to be set back to 0 in between.
    if (inItem < 1 || inItem > CountMenuItems() || inItem == mCurrentItem) return;
    mCurrentItem = inItem;
    RebuildMenu();
    if (mValueMessage == msg_Nothing) return;
    // Listeners get a pointer to this widened local copy, so it holds good only during the
    // broadcast. The current item is already updated by then.
    SInt32 item = inItem;
    BroadcastMessage(mValueMessage, &item);
}

void LBevelButton::HotSpotResult(ControlPartCode)
{
    // A toggle goes through SetValue and a plain button, whose value stays 0, broadcasts directly.
    if (mToggles) SetValue(mValue == 0 ? 1 : 0);
    else BroadcastValueMessage();
}

void LBevelButton::ValueChanged()
{
    if (mWidget == nullptr || !mWidget->widget) return;
    auto* button = static_cast<QToolButton*>(mWidget->widget.data());
    // Keeps setChecked from emitting toggled for a change that came from the pane.
    QSignalBlocker block(button);
    button->setChecked(mValue != 0);
}

void LBevelButton::RebuildMenu()
{
    if (mWidget == nullptr || !mWidget->widget) return;
    // The menu itself pops up through the tracker on a click; the button
    // only shows its title and, for a current item, its text as a tip.
    auto* button = static_cast<QToolButton*>(mWidget->widget.data());
    button->setToolTip(mCurrentItem > 0 ? QString::fromStdString(MacRomanToUTF8(GetMenuItemText(mCurrentItem)))
                                        : QString());
}

void LBevelButton::CreateWidgetSelf()
{
    auto* button = new QToolButton(GetSuperView()->GetWidget()->widget);
    button->setText(ButtonText(mTitle));
    const QIcon icon = mIconID != 0 ? BevelButtonIcon(mIconID) : QIcon();
    if (!icon.isNull()) {
        button->setIcon(icon);
        button->setIconSize(QSize(16, 16));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    } else {
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    }
    button->setCheckable(mToggles);
    button->setChecked(mValue != 0);
    // A click leaves the keyboard focus where it was.
    button->setFocusPolicy(Qt::NoFocus);
    QObject::connect(button, &QToolButton::clicked, button, [this, button](bool) {
        {
            QSignalBlocker block(button);
            // Qt flips a checkable button before it emits clicked. Putting the pane's value back
            // first keeps the two from disagreeing if the click is refused or ends in a menu.
            button->setChecked(mValue != 0);  // the value changes through the pane
        }
        Rect frame;
        CalcPortFrameRect(frame);
        SMouseDownEvent down{};
        // The clicked signal carries no position, so a point just inside the top-left corner
        // stands for it: a frame at top 20, left 50 gives 21, 51.
        down.wherePort = Point{static_cast<SInt16>(frame.top + 1), static_cast<SInt16>(frame.left + 1)};
        Click(down);
    });
    mWidget = new PPWidget;
    mWidget->widget = button;
    // Has to follow the assignment of mWidget, without which it would return before setting the
    // tip.
    RebuildMenu();
}
