#pragma once
// Scroll bars, and scrollers: views that move one scrolling view inside them
// with a horizontal and a vertical bar.
#include "Platform/Framework/LListener.h"
#include "Platform/PowerPlant/LControl.h"
#include "Platform/PowerPlant/LView.h"

// Horizontal when wider than tall. The person's moves set the value, which
// broadcasts the value message.
class LScrollBar : public LControl {
public:
    enum { class_ID = 'sbar' };
    LScrollBar(const SPaneInfo& inPaneInfo, MessageT inMessage, SInt32 inValue, SInt32 inMin, SInt32 inMax);
    explicit LScrollBar(LStream* inStream);
    Boolean IsHorizontal() const { return mFrameSize.width > mFrameSize.height; }
    void SetMinValue(SInt32 inMin) override;
    void SetMaxValue(SInt32 inMax) override;

protected:
    void ValueChanged() override;
    void CreateWidgetSelf() override;
    void SyncWidget();
};

constexpr SInt16 kScrollBarWidth = 15;

// Layout keys: scrollview (the pane ID of the scrolling view; default the
// first view inside), hbar, vbar (0 leaves a bar out; default 1).
class LScroller : public LView, public LListener {
public:
    enum { class_ID = 'scrl' };
    LScroller(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo, LView* inScrollingView);
    explicit LScroller(LStream* inStream);
    ~LScroller() override;

    LView* GetScrollingView() const { return mScrollingView; }
    void InstallView(LView* inScrollingView);
    LScrollBar* GetHorizontalBar() const { return mHorizBar; }
    LScrollBar* GetVerticalBar() const { return mVertBar; }
    // The bars' ranges and values from the scrolling view's image, frame,
    // scroll position and unit (after the image changed).
    void AdjustScrollBars();
    void ListenToMessage(MessageT inMessage, void* ioParam) override;
    void ResizeFrameBy(SInt16 inWidthDelta, SInt16 inHeightDelta, Boolean inRefresh) override;

protected:
    void FinishCreateSelf() override;
    void MakeBars();

    LView* mScrollingView = nullptr;
    PaneIDT mScrollingViewID = 0;
    Boolean mHasHorizBar = true;
    Boolean mHasVertBar = true;
    LScrollBar* mHorizBar = nullptr;
    LScrollBar* mVertBar = nullptr;
    Boolean mAdjusting = false;
};

class LScrollerView : public LScroller {
public:
    enum { class_ID = 'sclv' };
    using LScroller::LScroller;
};

// The scroller whose view follows the bar while it is dragged (all of them
// do here).
class LActiveScroller : public LScroller {
public:
    enum { class_ID = 'ascr' };
    using LScroller::LScroller;
};
