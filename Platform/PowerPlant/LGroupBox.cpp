/*
 * Keeps the title as Mac Roman text in mTitle and shows it through a QGroupBox, converting it at
 * each handover to Qt. Both constructors set the title before RebuildWidget, since
 * CreateWidgetSelf reads it.
 */
#include "Platform/PowerPlant/LGroupBox.h"

#include "Platform/PowerPlant/LLayout.h"
#include "Platform/PowerPlant/PPQt.h"
#include "Platform/PowerPlant/PPText.h"

#include <QGroupBox>

LTextGroupBox::LTextGroupBox(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo, ConstStr255Param inTitle)
    : LView(inPaneInfo, inViewInfo), mTitle(PPFromPString(inTitle))
{
    mClassID = class_ID;
    RebuildWidget();
}

LTextGroupBox::LTextGroupBox(LStream* inStream) : LView(inStream)
{
    mTitle = LayoutOf(inStream).GetText("text");
    RebuildWidget();
}

StringPtr LTextGroupBox::GetDescriptor(Str255 outDescriptor) const { return PPToPString(mTitle, outDescriptor); }

void LTextGroupBox::SetDescriptor(ConstStr255Param inDescriptor)
{
    mTitle = PPFromPString(inDescriptor);
    // With no widget yet, mTitle alone changes, and CreateWidgetSelf picks it up later.
    if (mWidget != nullptr && mWidget->widget)
        static_cast<QGroupBox*>(mWidget->widget.data())->setTitle(PPQStringFromMacRoman(mTitle));
}

void LTextGroupBox::CreateWidgetSelf()
{
    // Subpanes are placed by their frames inside the box, not by a layout.
    auto* box = new QGroupBox(PPQStringFromMacRoman(mTitle), GetSuperView()->GetWidget()->widget);
    mWidget = new PPWidget;
    mWidget->widget = box;
}
