/*
 * Shows a control's range and value in a QProgressBar. Changes reach the widget through
 * SyncWidget, which copies the whole state at once. With late drawing on, a new value just raises
 * a flag, and DrawValueNow does the copying when the owner asks for it.
 */
#include "Platform/PowerPlant/LProgressBar.h"

#include "Platform/PowerPlant/LLayout.h"
#include "Platform/PowerPlant/LView.h"
#include "Platform/PowerPlant/PPQt.h"

#include <QProgressBar>

LProgressBar::LProgressBar(const SPaneInfo& inPaneInfo, SInt32 inValue, SInt32 inMin, SInt32 inMax,
                           Boolean inIndeterminate)
    : LControl(inPaneInfo, msg_Nothing, inValue, inMin, inMax), mIndeterminate(inIndeterminate)
{
    mClassID = class_ID;
    RebuildWidget();
}

LProgressBar::LProgressBar(LStream* inStream) : LControl(inStream)
{
    // Both settings are read before RebuildWidget, so the first sync already knows the bar's kind.
    mIndeterminate = LayoutOf(inStream).GetNumber("indeterminate", 0) != 0;
    mValueMessage = LayoutOf(inStream).GetNumber("message", msg_Nothing);
    RebuildWidget();
}

void LProgressBar::SetIndeterminateFlag(Boolean inIndeterminate, Boolean)
{
    if (mIndeterminate == inIndeterminate) return;
    mIndeterminate = inIndeterminate;
    SyncWidget();
    Refresh();
}

void LProgressBar::SetMinValue(SInt32 inMin)
{
    LControl::SetMinValue(inMin);
    SyncWidget();
}

void LProgressBar::SetMaxValue(SInt32 inMax)
{
    LControl::SetMaxValue(inMax);
    SyncWidget();
}

void LProgressBar::ValueChanged()
{
    if (mDrawValueLater)
        mValueNotDrawn = true;
    else
        SyncWidget();
}

void LProgressBar::SetDrawValueLater(bool inLater)
{
    mDrawValueLater = inLater;
    // Turning late drawing off hands over a value still waiting.
    if (!inLater) DrawValueNow();
}

void LProgressBar::DrawValueNow()
{
    if (mValueNotDrawn) SyncWidget();
}

void LProgressBar::SyncWidget()
{
    // The whole state goes out below, so nothing is left waiting whichever caller came here.
    mValueNotDrawn = false;
    if (mWidget == nullptr || !mWidget->widget) return;
    auto* bar = static_cast<QProgressBar*>(mWidget->widget.data());
    if (mIndeterminate) {
        // Qt shows a busy bar when minimum and maximum are both 0.
        bar->setRange(0, 0);
    } else {
        // The range goes first, because QProgressBar ignores a value outside its current range.
        bar->setRange(mMinValue, mMaxValue);
        // If updates are already held elsewhere, the plain branch is taken, so that hold is not
        // ended here.
        if (mDrawValueLater && bar->updatesEnabled()) {
            // QProgressBar paints a changed value at once; with its updates
            // held it is only marked for the next drawing.
            bar->setUpdatesEnabled(false);
            bar->setValue(mValue);
            bar->setUpdatesEnabled(true);
        } else {
            bar->setValue(mValue);
        }
    }
}

void LProgressBar::CreateWidgetSelf()
{
    // The superview's widget must exist by now, as it becomes the bar's parent and owner.
    auto* bar = new QProgressBar(GetSuperView()->GetWidget()->widget);
    bar->setTextVisible(false);
    mWidget = new PPWidget;
    mWidget->widget = bar;
    SyncWidget();
}
