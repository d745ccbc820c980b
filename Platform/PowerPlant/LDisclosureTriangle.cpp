/*
 * Shows a two-state arrow as a tool button. A click runs through SimulateHotSpotClick to
 * HotSpotResult, which flips the value; SetValue then calls ValueChanged to turn the arrow and
 * broadcasts.
 */
#include "Platform/PowerPlant/LDisclosureTriangle.h"

#include "Platform/PowerPlant/LView.h"
#include "Platform/PowerPlant/PPQt.h"

#include <QToolButton>

LDisclosureTriangle::LDisclosureTriangle(const SPaneInfo& inPaneInfo, MessageT inMessage, SInt32 inValue)
    : LControl(inPaneInfo, inMessage, inValue != 0 ? 1 : 0, 0, 1)
{
    mClassID = class_ID;
    RebuildWidget();
}

LDisclosureTriangle::LDisclosureTriangle(LStream* inStream) : LControl(inStream)
{
    // Whatever range the layout gave is replaced by 0 to 1, and a nonzero value such as 5 counts
    // as 1.
    mMinValue = 0;
    mMaxValue = 1;
    mValue = mValue != 0 ? 1 : 0;
    RebuildWidget();
}

void LDisclosureTriangle::HotSpotResult(ControlPartCode) { SetValue(mValue == 0 ? 1 : 0); }

void LDisclosureTriangle::ValueChanged()
{
    if (mWidget != nullptr && mWidget->widget)
        static_cast<QToolButton*>(mWidget->widget.data())->setArrowType(mValue != 0 ? Qt::DownArrow : Qt::RightArrow);
}

void LDisclosureTriangle::CreateWidgetSelf()
{
    auto* button = new QToolButton(GetSuperView()->GetWidget()->widget);
    button->setAutoRaise(true);
    button->setArrowType(mValue != 0 ? Qt::DownArrow : Qt::RightArrow);
    button->setFocusPolicy(Qt::NoFocus);
    // The button is also the connection's context, so the connection ends with it.
    QObject::connect(button, &QToolButton::clicked, button,
                     [this](bool) { SimulateHotSpotClick(kControlButtonPart); });
    mWidget = new PPWidget;
    mWidget->widget = button;
}
