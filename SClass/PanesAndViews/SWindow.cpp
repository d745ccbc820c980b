/*
 * Implements windows, boxes and offscreen views that draw their own decoration and control how
 * panes are stacked and clicks are routed. Views with a grow icon build it in FinishCreateSelf and
 * call BringToFront after a later AddSubPane, so that it stays the last subpane. The frame derives
 * its border and content rectangles from the title's font metrics and draws the border with the
 * title's area clipped out. SLOffscreenView hides itself from hit testing for the length of one
 * call, so that its super view can pass a click or cursor update to what lies beneath.
 */
#include "SClass/PanesAndViews/SWindow.h"

#include "Platform/Framework/UEventPump.h"
#include "Platform/Geometry/QDGeometry.h"
#include "Platform/Geometry/QDRegion.h"
#include "Platform/PowerPlant/UMouseTracking.h"
#include "Platform/PowerPlant/UTextTraits.h"
#include "Platform/QuickDraw/QDTextBox.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/PanesAndViews/SPopUpPalette.h"
#include "SClass/PanesAndViews/SPaneUtilities.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "SClass/Utilities/StPicTextState.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr SInt16 kGrowIconSize = 15;

SPaneInfo SGrowIconInfo(LView* inSuper)
{
    SDimension16 size;
    inSuper->GetFrameSize(size);
    SPaneInfo info;
    info.paneID = 'Grow';
    info.width = kGrowIconSize;
    info.height = kGrowIconSize;
    // Binds the icon to the right and bottom edges, so that it follows the corner when the view is
    // resized.
    info.bindings = {false, false, true, true};
    SPoint32 scroll;
    inSuper->GetScrollPosition(scroll);
    // The scroll position is added so that the icon lands in the visible corner: a view 200 wide
    // and scrolled by 30 gives 30 + 200 - 15 = 215.
    info.left = scroll.h + size.width - kGrowIconSize;
    info.top = scroll.v + size.height - kGrowIconSize;
    info.superView = inSuper;
    return info;
}

// Restores the port's pen, colours and clip when it leaves.
class StFramePortState {
public:
    // The clip is copied into a region this object owns, so the caller may change the port's clip
    // freely until the destructor puts the copy back.
    StFramePortState() : mColors(QyCurrentPort()), mClip(NewRgn()) { GetClip(mClip); }
    ~StFramePortState()
    {
        SetClip(mClip);
        DisposeRgn(mClip);
    }

private:
    StColorPortState mColors;
    RgnHandle mClip;
};

// Font metrics of a text-traits ID in the current port, which keeps its text state.
void SFrameTitleMetrics(ResIDT inTraitsID, const SString& inTitle, FontInfo& outInfo, SInt16& outWidth)
{
    StPicTextState saved;
    UTextTraits::SetPortTextTraits(inTraitsID);
    GetFontInfo(&outInfo);
    // The byte count goes to TextWidth as a 16-bit number, so longer titles are measured by their
    // first 32767 bytes; an empty title has width 0.
    outWidth = static_cast<SInt16>(inTitle.Length() > 0 ? TextWidth(inTitle.Data(), 0, static_cast<SInt16>(std::min<SInt32>(inTitle.Length(), 32767))) : 0);
}

}  // namespace

// --- the grow icon ----------------------------------------------------------------------

SGrowIconPane::SGrowIconPane(LView* inSuper) : LPane(SGrowIconInfo(inSuper)) {}

void SGrowIconPane::BringToFront()
{
    LView* super = GetSuperView();
    if (super == nullptr) return;
    const auto& subs = super->GetSubPanes();
    // An icon that is already last keeps its place and its widget, which saves rebuilding the
    // widget for nothing.
    if (!subs.empty() && subs.back() == this) return;
    // Put inside again: last among the subpanes, its widget above theirs.
    super->RemoveSubPane(this);
    // The super's AddSubPane override runs again here, with the icon as the new pane; its test for
    // that case keeps the two methods from calling each other without end.
    super->AddSubPane(this);
    ReleaseWidget();
    RealizeWidget();
}

void SGrowIconPane::DrawSelf()
{
    Rect r;
    CalcLocalFrameRect(r);
    sPicGraph.PaintRect(r, kGray1);
    sPicGraph.PenNormal();
    // Three ridges across the corner, each a dark line over a light one.
    for (SInt16 k = 0; k < 3; ++k) {
        // The distances are 4, 8 and 12, so each ridge is longer than the one before. The light
        // line runs one pixel to the right of and below the dark one.
        SInt16 d = static_cast<SInt16>(4 + 4 * k);
        sPicGraph.RGBForeColor(&kGray8);
        sPicGraph.MoveTo(static_cast<SInt16>(r.right - d), static_cast<SInt16>(r.bottom - 2));
        sPicGraph.LineTo(static_cast<SInt16>(r.right - 2), static_cast<SInt16>(r.bottom - d));
        sPicGraph.RGBForeColor(&kWhite);
        sPicGraph.MoveTo(static_cast<SInt16>(r.right - d + 1), static_cast<SInt16>(r.bottom - 2));
        sPicGraph.LineTo(static_cast<SInt16>(r.right - 2), static_cast<SInt16>(r.bottom - d + 1));
    }
}

// --- windows ----------------------------------------------------------------------------

SWindow::SWindow() { mClassID = class_ID; }

SWindow::SWindow(LStream* inStream) : LWindow(inStream) {}

void SWindow::FinishCreateSelf()
{
    LWindow::FinishCreateSelf();
    // The null test keeps a second call from making a second icon.
    if (HasAttribute(windAttr_Resizable) && mSizeBox == nullptr) mSizeBox = new SGrowIconPane(this);
}

void SWindow::AddSubPane(LPane* inSub)
{
    // The pane goes in first, and then the icon is moved behind it in the list. Until
    // FinishCreateSelf has made the icon, panes are simply added.
    LWindow::AddSubPane(inSub);
    // The size box stays above any pane that reaches the corner.
    if (mSizeBox != nullptr && inSub != mSizeBox) mSizeBox->BringToFront();
}

void SPersistentWindow::AttemptClose() { Hide(); }

void SPersistentWindow::DoClose() { Hide(); }

// --- frames -----------------------------------------------------------------------------

SFrame::SFrame(LStream* inStream) : LView(inStream) {}

SFrame::SFrame(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo) : LView(inPaneInfo, inViewInfo)
{
    mClassID = class_ID;
}

void SFrame::SetTitle(SString inTitle)
{
    fTitle.Assign(inTitle);
    Refresh();
}

void SFrame::CalcTitleRect(Rect& outRect)
{
    FontInfo info;
    SInt16 width = 0;
    SFrameTitleMetrics(mTextTraitsID, fTitle, info, width);
    SInt16 lineHeight = static_cast<SInt16>(info.ascent + info.descent + info.leading);
    Rect frame;
    CalcLocalFrameRect(frame);
    SInt16 frameWidth = static_cast<SInt16>(frame.right - frame.left);
    // Keeps a long title inside the frame. In a frame 100 wide, a text wider than 74 is cut to 68,
    // so the title's rectangle runs from 10 to 16 + 68 = 84.
    if (width > frameWidth - 26) width = static_cast<SInt16>(frameWidth - 32);
    outRect.left = static_cast<SInt16>(frame.left + 10);
    outRect.right = static_cast<SInt16>(frame.left + 16 + width);
    outRect.top = frame.top;
    outRect.bottom = static_cast<SInt16>(frame.top + lineHeight);
}

void SFrame::CalcBorderRect(Rect& outRect)
{
    CalcLocalFrameRect(outRect);
    if (!HasTitle()) return;
    FontInfo info;
    SInt16 width = 0;
    SFrameTitleMetrics(mTextTraitsID, fTitle, info, width);
    // Lowers the top edge so that it meets the title's text: an ascent of 12 moves it down by 10.
    // An ascent of 2 or less leaves it at the frame's top.
    if (info.ascent - 2 > 0) outRect.top = static_cast<SInt16>(outRect.top + info.ascent - 2);
}

void SFrame::CalcContentRect(Rect& outRect)
{
    CalcBorderRect(outRect);
    if (HasTitle()) outRect.top = static_cast<SInt16>(outRect.top + 2);
}

void SFrame::DrawSelf()
{
    DrawBoxBorder();
    if (HasTitle()) DrawBoxTitle();
}

void SFrame::DrawBoxBorder()
{
    StFramePortState saved;
    sPicGraph.PenNormal();
    // The box runs through the title's text on every screen.
    Rect box;
    CalcBorderRect(box);
    if (HasTitle()) {
        Rect title;
        CalcTitleRect(title);
        RgnHandle clip = NewRgn();
        RgnHandle titleRgn = NewRgn();
        GetClip(clip);
        RectRgn(titleRgn, &title);
        // Taking the title's rectangle out of the present clip leaves a gap in the top line and
        // still respects whatever was clipped before. SetClip copies the region, so both regions
        // can be disposed at once.
        DiffRgn(clip, titleRgn, clip);
        SetClip(clip);
        DisposeRgn(titleRgn);
        DisposeRgn(clip);
    }
    const bool on = IsEnabled() && IsActive();
    const RGBColor shadow = on ? kGray7 : kGray4;
    const RGBColor light = on ? kWhite : kGray2;
    // One pixel is given up on the right and bottom so that the light copy, shifted by one, still
    // fits: a frame from 0 to 100 has its dark box end at 99 and its light box at 100. The light
    // box is drawn first, so the dark one covers it where they cross.
    box.right = static_cast<SInt16>(box.right - 1);
    box.bottom = static_cast<SInt16>(box.bottom - 1);
    Rect lower = box;
    OffsetRect(&lower, 1, 1);
    sPicGraph.RGBForeColor(&light);
    sPicGraph.FrameRect(&lower);
    sPicGraph.RGBForeColor(&shadow);
    sPicGraph.FrameRect(&box);
    // These single pixels make the dark box's bottom-left and top-right corners light, so they
    // must be painted after it.
    Rect dot1 = {static_cast<SInt16>(box.bottom - 1), box.left, box.bottom, static_cast<SInt16>(box.left + 1)};
    Rect dot2 = {box.top, static_cast<SInt16>(box.right - 1), static_cast<SInt16>(box.top + 1), box.right};
    sPicGraph.PaintRect(dot1, light);
    sPicGraph.PaintRect(dot2, light);
}

void SFrame::DrawBoxTitle()
{
    StFramePortState saved;
    StPicTextState savedText;
    sPicGraph.PenNormal();
    Rect title;
    CalcTitleRect(title);
    TextTraitsRecord traits;
    UTextTraits::LoadTextTraits(mTextTraitsID, traits);
    UTextTraits::SetPortTextTraits(traits);
    RGBColor color = traits.color;
    if (!IsEnabled() || !IsActive()) {
        sPicGraph.TextMode(srcOr);
        color = SColorUtilities::Lighten(color);
    }
    // Set after the traits are applied, so that the lightened colour of a disabled or inactive
    // frame is the one in force when the title is drawn.
    sPicGraph.RGBForeColor(&color);
    fTitle.DrawTextQuartz(title, truncEnd, teCenter);
}

void SFrame::ClickSelf(const SMouseDownEvent& inMouseDown)
{
    // Only the second click of a series on this frame is a double click.
    if (ClickCountOf(inMouseDown.macEvent, this) == 2) BroadcastMessage(fMessage, this);
}

// --- offscreen views --------------------------------------------------------------------

SOffscreenView::SOffscreenView(LStream* inStream) : LOffscreenView(inStream) { DecodeUserCon(); }

SOffscreenView::SOffscreenView(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo)
    : LOffscreenView(inPaneInfo, inViewInfo)
{
    mClassID = class_ID;
    DecodeUserCon();
}

void SOffscreenView::DecodeUserCon()
{
    // For example, 1012 gives a grow icon and colour 12, 1000 an icon without a colour, and 12 the
    // colour alone.
    mGrowIcon = mUserCon > 999;
    mColorIndex = static_cast<SInt16>(mUserCon % 1000);
}

void SOffscreenView::FinishCreateSelf()
{
    LOffscreenView::FinishCreateSelf();
    if (mGrowIcon && mGrowPane == nullptr) mGrowPane = new SGrowIconPane(this);
}

void SOffscreenView::AddSubPane(LPane* inSub)
{
    LOffscreenView::AddSubPane(inSub);
    // The icon itself is left out because BringToFront adds it again through this method.
    if (mGrowPane != nullptr && inSub != mGrowPane) mGrowPane->BringToFront();
}

void SOffscreenView::DrawSelf()
{
    // Index 0 paints nothing, so whatever is already in the port stays.
    if (mColorIndex == 0) return;
    RGBColor saved;
    GetForeColor(&saved);
    RGBColor color;
    GetAppColor(mColorIndex, &color, 128);
    Rect frame;
    CalcLocalFrameRect(frame);
    sPicGraph.PenNormal();
    sPicGraph.PaintRect(frame, color);
    RGBForeColor(&saved);
}

SLOffscreenView::SLOffscreenView(LStream* inStream) : LView(inStream) {}

SLOffscreenView::SLOffscreenView(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo)
    : LView(inPaneInfo, inViewInfo)
{
    mClassID = class_ID;
}

void SLOffscreenView::DrawSelf()
{
    Rect frame;
    CalcLocalFrameRect(frame);
    sPicGraph.EraseRect(&frame);
}

Boolean SLOffscreenView::Contains(SInt32 inHorizPort, SInt32 inVertPort) const
{
    // While the flag is set the view denies holding any point, so a search by the super view
    // passes over it.
    return !mPassThrough && LView::Contains(inHorizPort, inVertPort);
}

void SLOffscreenView::Click(SMouseDownEvent& inMouseDown)
{
    // A hit on one of its own subpanes is handled the ordinary way, and so is any click when there
    // is no super view to hand it to.
    if (FindSubPaneHitBy(inMouseDown.wherePort.h, inMouseDown.wherePort.v) != nullptr || GetSuperView() == nullptr) {
        LView::Click(inMouseDown);
        return;
    }
    // Let the super view find what lies beneath this view.
    struct Restore {
        // The destructor puts the flag back on every way out, an exception included. It restores
        // the earlier value rather than false, so a nested call does not end the outer one's
        // pass-through too soon.
        Boolean& flag;
        Boolean saved;
        ~Restore() { flag = saved; }
    } restore{mPassThrough, mPassThrough};
    mPassThrough = true;
    GetSuperView()->Click(inMouseDown);
}

void SLOffscreenView::AdjustMouse(Point inPortPt, const EventRecord& inMacEvent, RgnHandle outMouseRgn)
{
    if (FindSubPaneHitBy(inPortPt.h, inPortPt.v) != nullptr || GetSuperView() == nullptr) {
        LView::AdjustMouse(inPortPt, inMacEvent, outMouseRgn);
        return;
    }
    // Works as in Click: without the flag the super view would find this view again and the two
    // would call each other endlessly.
    struct Restore {
        Boolean& flag;
        Boolean saved;
        ~Restore() { flag = saved; }
    } restore{mPassThrough, mPassThrough};
    mPassThrough = true;
    GetSuperView()->AdjustMouse(inPortPt, inMacEvent, outMouseRgn);
}

void SSelBackground::SetSpaceInfo(short inCurrent, short inCount)
{
    mCurrent = inCurrent;
    mCount = inCount;
    Refresh();
}

void RotateZoom(Rect, Rect, bool) {}
