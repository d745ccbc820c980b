/*
 * Keeps a caption and a bar gauge in step with values fetched from a provider. Periodic time
 * reaches SpendTime, which passes the mouse position to UpdateValue; the display asks its provider
 * and changes only if the answer differs from the one it holds. Activation starts this polling and
 * deactivation ends it, unless mAlwaysOn is set. ForceUpdate polls at once and draws immediately,
 * but again only on a change.
 */
#include "SClass/PanesAndViews/SPaneUpdater.h"

#include "Platform/Framework/UEventPump.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/PanesAndViews/SPaneUtilities.h"
#include "SClass/Utilities/SPicGraphics.h"

#include <cmath>

void SPaneValueProvider::GetCaptionValue(long, SString& outText, Point) { outText.Assign(""); }

// Leaves the colour alone, so the gauge keeps the one it passed in.
void SPaneValueProvider::GetThermValue(long, float& outValue, RGBColor&, Point) { outValue = 0; }

// --- the updater ------------------------------------------------------------------------

void SPaneUpdater::DeactivateUpdater()
{
    if (!mAlwaysOn) Stop();
}

// Stop must come before the flag changes, because it picks the queue to leave by mRepeater. The
// updater ends up started, whether or not it ran before.
void SPaneUpdater::SetRepeater(bool inRepeater)
{
    Stop();
    mRepeater = inRepeater;
    Start();
}

void SPaneUpdater::SetBackgroundColor(RGBColor& inColor)
{
    mBackColor = inColor;
    mUseOwnColors = true;
}

void SPaneUpdater::SetForegroundColor(RGBColor& inColor)
{
    mForeColor = inColor;
    mUseOwnColors = true;
}

void SPaneUpdater::Start() { mRepeater ? StartRepeating() : StartIdling(); }

void SPaneUpdater::Stop() { mRepeater ? StopRepeating() : StopIdling(); }

void SPaneUpdater::SpendTime(const EventRecord& inMacEvent) { UpdateValue(inMacEvent.where, false); }

// --- the caption display ----------------------------------------------------------------

SCaptionValueDisplayer::SCaptionValueDisplayer(LStream* inStream) : SCaption(inStream)
{
    mClassID = class_ID;
    mText.clear();
}

SCaptionValueDisplayer::SCaptionValueDisplayer(const SPaneInfo& inPaneInfo, ResIDT inTextTraitsID)
    : SCaption(inPaneInfo, SStringSt("").PStr(), inTextTraitsID)
{
    mClassID = class_ID;
}

// Returns true only when new text was set; the draw flag is ignored here.
Boolean SCaptionValueDisplayer::UpdateValue(Point inWhere, bool)
{
    if (mProvider == nullptr) return false;
    SStringSt text;
    mProvider->GetCaptionValue(GetPaneID(), text, inWhere);
    if (text.IsEqual(mLastText)) return false;
    SetDescriptor(text);
    mLastText = text;
    return true;
}

void SCaptionValueDisplayer::ForceUpdate()
{
    StFocusState savedFocus;
    SFocus::FocusView(GetSuperView());
    Point where;
    GetGlobalMouse(&where);
    if (UpdateValue(where, false)) EraseAndDrawSelf();
}

void SCaptionValueDisplayer::EraseAndDrawSelf() { SDrawPaneNow(this); }

void SCaptionValueDisplayer::DrawSelf()
{
    if (mUseOwnColors) {
        Rect frame;
        CalcLocalFrameRect(frame);
        sPicGraph.RGBBackColor(&mBackColor);
        sPicGraph.EraseRect(&frame);
    }
    SCaption::DrawSelf();
}

void SCaptionValueDisplayer::ActivateSelf()
{
    ActivateUpdater();
    SCaption::ActivateSelf();
}

void SCaptionValueDisplayer::DeactivateSelf()
{
    if (!mAlwaysOn) {
        // Clearing the remembered text together with the shown one makes the first poll after
        // reactivation count as a change, even if the provider's text is the same.
        mLastText.Assign("");
        SetDescriptor(SStringSt(""));
    }
    DeactivateUpdater();
    SCaption::DeactivateSelf();
}

// --- the bar gauge ----------------------------------------------------------------------

SThermometerDisplayer::SThermometerDisplayer(LStream* inStream) : LPane(inStream)
{
    mClassID = class_ID;
    mBackColor = kGray5;
}

SThermometerDisplayer::SThermometerDisplayer(const SPaneInfo& inPaneInfo) : LPane(inPaneInfo)
{
    mClassID = class_ID;
    mBackColor = kGray5;
}

Boolean SThermometerDisplayer::UpdateValue(Point inWhere, bool inDrawNow)
{
    if (mProvider == nullptr) return false;
    // Value and colour go in as they are now, so a provider that sets only one of them leaves the
    // other unchanged.
    float value = mValue;
    RGBColor color = mBarColor;
    mProvider->GetThermValue(GetPaneID(), value, color, inWhere);
    // A new colour alone is not worth a redraw.
    if (std::isnan(value) || value == mValue) return false;
    mValue = value;
    mBarColor = color;
    if (inDrawNow)
        SDrawPaneNow(this);
    else
        Refresh();
    return true;
}

void SThermometerDisplayer::ForceUpdate()
{
    Point where;
    GetGlobalMouse(&where);
    // UpdateValue has only marked the pane for a later redraw; the drawing below shows the value
    // now, with the superview focused and the old focus restored afterwards.
    if (!UpdateValue(where, false)) return;
    StFocusState savedFocus;
    SFocus::FocusView(GetSuperView());
    EraseAndDrawSelf();
}

void SThermometerDisplayer::EraseAndDrawSelf() { SDrawPaneNow(this); }

void SThermometerDisplayer::DrawSelf()
{
    StColorPortState savedColors(QyCurrentPort());
    Rect frame;
    CalcLocalFrameRect(frame);
    sPicGraph.PenNormal();
    sPicGraph.RGBForeColor(&kBlack);
    sPicGraph.FrameRect(&frame);
    InsetRect(&frame, 1, 1);
    // Values outside 0 to 1 are kept in mValue and limited only for drawing.
    float f = mValue < 0 ? 0.0f : (mValue > 1 ? 1.0f : mValue);
    Rect bar = frame;
    // The width is cut to whole pixels: a frame 102 wide has 100 inside its border, so 0.25 fills
    // 25 and 0.005 fills none, which the test below then skips.
    bar.right = static_cast<SInt16>(frame.left + static_cast<SInt32>(f * static_cast<float>(frame.right - frame.left)));
    sPicGraph.PaintRect(frame, mBackColor);
    if (bar.right > bar.left) sPicGraph.PaintRect(bar, mBarColor);
}

void SThermometerDisplayer::ActivateSelf() { ActivateUpdater(); }

void SThermometerDisplayer::DeactivateSelf() { DeactivateUpdater(); }
