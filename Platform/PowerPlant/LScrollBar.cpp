/*
 * Ties QScrollBar widgets to control values, and a pair of such bars to one scrolling view. A move
 * of the widget sets the control's value, whose message reaches LScroller::ListenToMessage, which
 * scrolls the view and then reads back where it ended. In the other direction, AdjustScrollBars
 * works out the bars' ranges and values from the view. Signal blocking in SyncWidget and the
 * mAdjusting flag keep the two directions from setting each other off.
 */
#include "Platform/PowerPlant/LScrollBar.h"

#include "Platform/PowerPlant/LLayout.h"
#include "Platform/PowerPlant/PPQt.h"

#include <QScrollBar>
#include <QSignalBlocker>

// --- scroll bar ------------------------------------------------------------------------

LScrollBar::LScrollBar(const SPaneInfo& inPaneInfo, MessageT inMessage, SInt32 inValue, SInt32 inMin, SInt32 inMax)
    : LControl(inPaneInfo, inMessage, inValue, inMin, inMax)
{
    mClassID = class_ID;
    RebuildWidget();
}

LScrollBar::LScrollBar(LStream* inStream) : LControl(inStream) { RebuildWidget(); }

void LScrollBar::SetMinValue(SInt32 inMin)
{
    LControl::SetMinValue(inMin);
    SyncWidget();
}

void LScrollBar::SetMaxValue(SInt32 inMax)
{
    LControl::SetMaxValue(inMax);
    SyncWidget();
}

void LScrollBar::ValueChanged() { SyncWidget(); }

void LScrollBar::SyncWidget()
{
    if (mWidget == nullptr || !mWidget->widget) return;
    auto* bar = static_cast<QScrollBar*>(mWidget->widget.data());
    // Without the block, setRange or setValue could emit valueChanged and come back into SetValue.
    QSignalBlocker block(bar);
    bar->setRange(mMinValue, mMaxValue);
    bar->setValue(mValue);
}

void LScrollBar::CreateWidgetSelf()
{
    auto* bar = new QScrollBar(IsHorizontal() ? Qt::Horizontal : Qt::Vertical, GetSuperView()->GetWidget()->widget);
    bar->setFocusPolicy(Qt::NoFocus);
    // On a disabled bar the widget has already moved by itself, so SyncWidget puts it back at the
    // control's value. With the bar as context object, the connection ends when the widget is
    // deleted.
    QObject::connect(bar, &QScrollBar::valueChanged, bar, [this](int value) {
        if (IsEnabled()) SetValue(value);
        else SyncWidget();
    });
    mWidget = new PPWidget;
    mWidget->widget = bar;
    SyncWidget();
}

// --- scroller --------------------------------------------------------------------------

LScroller::LScroller(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo, LView* inScrollingView)
    : LView(inPaneInfo, inViewInfo)
{
    mClassID = class_ID;
    // The bars come first, since InstallView adjusts those that exist.
    MakeBars();
    InstallView(inScrollingView);
}

LScroller::LScroller(LStream* inStream) : LView(inStream)
{
    // Just the settings are read here; the bars and the view wait for FinishCreateSelf, when the
    // panes inside can be looked up.
    const LLayoutObject& obj = LayoutOf(inStream);
    mScrollingViewID = obj.GetNumber("scrollview", 0);
    mHasHorizBar = obj.GetNumber("hbar", 1) != 0;
    mHasVertBar = obj.GetNumber("vbar", 1) != 0;
}

LScroller::~LScroller() = default;

// Makes the bars that are wanted and not yet there, so a second call adds none. Where both are
// wanted, each stops short of the shared corner: in a frame 200 by 100 the horizontal bar is 185
// wide at top 85, and the vertical one is 85 high at left 185.
void LScroller::MakeBars()
{
    SDimension16 size = mFrameSize;
    SPaneInfo info;
    info.superView = this;
    if (mHasHorizBar && mHorizBar == nullptr) {
        info.left = 0;
        info.top = size.height - kScrollBarWidth;
        info.width = static_cast<SInt16>(size.width - (mHasVertBar ? kScrollBarWidth : 0));
        info.height = kScrollBarWidth;
        info.bindings = {true, false, true, true};
        // The range starts as 0 to 0, which leaves nothing to scroll until AdjustScrollBars runs.
        mHorizBar = new LScrollBar(info, 'HBar', 0, 0, 0);
        mHorizBar->AddListener(this);
    }
    if (mHasVertBar && mVertBar == nullptr) {
        info.left = size.width - kScrollBarWidth;
        info.top = 0;
        info.width = kScrollBarWidth;
        info.height = static_cast<SInt16>(size.height - (mHasHorizBar ? kScrollBarWidth : 0));
        info.bindings = {false, true, true, true};
        mVertBar = new LScrollBar(info, 'VBar', 0, 0, 0);
        mVertBar->AddListener(this);
    }
}

void LScroller::FinishCreateSelf()
{
    LView::FinishCreateSelf();
    LView* view = nullptr;
    if (mScrollingViewID != 0) {
        // An unknown ID, or a pane that is no view, gives null, and the bars then stay at 0.
        view = dynamic_cast<LView*>(FindPaneByID(mScrollingViewID));
    } else {
        for (LPane* sub : mSubPanes)
            if ((view = dynamic_cast<LView*>(sub)) != nullptr) break;
    }
    MakeBars();
    InstallView(view);
}

void LScroller::InstallView(LView* inScrollingView)
{
    mScrollingView = inScrollingView;
    AdjustScrollBars();
}

// One step of a bar is one scroll unit of the view. With an image of 1000, a frame of 300 and a
// unit of 16, 700 are out of sight, the maximum is 715 / 16 = 44, and a scroll position of 320
// gives the value 20.
void LScroller::AdjustScrollBars()
{
    if (mScrollingView == nullptr || mAdjusting) return;
    // Setting the bars can broadcast their messages; while this is set, ListenToMessage drops them
    // and the view is not scrolled from half-updated bars.
    mAdjusting = true;
    SDimension32 image;
    SDimension16 frame;
    SPoint32 scroll, unit;
    mScrollingView->GetImageSize(image);
    mScrollingView->GetFrameSize(frame);
    mScrollingView->GetScrollPosition(scroll);
    mScrollingView->GetScrollUnit(unit);
    auto adjust = [](LScrollBar* bar, SInt32 imageSize, SInt32 frameSize, SInt32 pos, SInt32 u) {
        if (bar == nullptr) return;
        // Keeps a unit of 0 from dividing by zero.
        if (u < 1) u = 1;
        SInt32 over = imageSize - frameSize;
        bar->SetMinValue(0);
        // Rounded up so that a last part of a unit still gets a step; an image no larger than its
        // frame gets 0.
        bar->SetMaxValue(over > 0 ? (over + u - 1) / u : 0);
        bar->SetValue(pos / u);
    };
    adjust(mHorizBar, image.width, frame.width, scroll.h, unit.h);
    adjust(mVertBar, image.height, frame.height, scroll.v, unit.v);
    mAdjusting = false;
}

void LScroller::ListenToMessage(MessageT inMessage, void* ioParam)
{
    if (mScrollingView == nullptr || mAdjusting || ioParam == nullptr) return;
    if (inMessage != 'HBar' && inMessage != 'VBar') return;
    // The value message passes a pointer to the bar's new value, counted in units.
    SInt32 value = *static_cast<SInt32*>(ioParam);
    SPoint32 scroll, unit;
    mScrollingView->GetScrollPosition(scroll);
    mScrollingView->GetScrollUnit(unit);
    // The other direction keeps its present scroll position.
    if (inMessage == 'HBar') mScrollingView->ScrollPinnedImageTo(value * unit.h, scroll.v, true);
    else if (inMessage == 'VBar') mScrollingView->ScrollPinnedImageTo(scroll.h, value * unit.v, true);
    // The view may stop short of the place asked for, so the bars are set again from where it is.
    AdjustScrollBars();
}

void LScroller::ResizeFrameBy(SInt16 inWidthDelta, SInt16 inHeightDelta, Boolean inRefresh)
{
    // The base class resizes first, because the ranges depend on the new frame size.
    LView::ResizeFrameBy(inWidthDelta, inHeightDelta, inRefresh);
    AdjustScrollBars();
}
