#pragma once
// The body of a workspace window: the groups pane's scroller above, the
// column bar, and the samples pane's scroller below. Dragging the bar moves
// the split; the samples pane's horizontal scrolling carries the groups
// pane and the bar along.
#include "Platform/PowerPlant/LScrollBar.h"
#include "Platform/PowerPlant/LView.h"

#include "Source/UI/Workspace/TwistWidgets/FSplitViewCMgr.h"
class FSplitViewScroller;
class TwistWidget;

class FSplitView : public LView, public FColumnBarMaster {
public:
    enum { class_ID = 'Splt' };
    // Neither pane is made lower than this, nor dragged closer to an edge.
    static constexpr SInt32 kMinPaneHeight = 50;

    explicit FSplitView(LStream* inStream);
    ~FSplitView() override;
    FSplitView(const FSplitView&) = delete;
    FSplitView& operator=(const FSplitView&) = delete;

    // ---- what the column bar asks of its master ----
    // Both panes and the bar get one image width (each keeps its height).
    void SetImageWidths(SInt32 width) override;
    // The scrollers' heights (each at least 50; a height below 1: nothing).
    void SetImageHeights(SInt32 top, SInt32 bottom) override;
    void GetImageHeights(SInt32& top, SInt32& bottom) override;
    // Column widths changed: an inline edit follows, both panes redraw.
    void ColumnsResized() override;
    // The widest cell of a column in the samples pane.
    SInt32 GetMinColumnWidth(SInt32 column) override;
    // A click on the bar away from its borders: a split drag.
    void MasterClick(const SMouseDownEvent& inMouseDown) override;

    // The bar when the window's 'CMgr' pane is not the workspace's column
    // set itself; it receives the heights after a move of the split.
    void SetColumnManager(FSplitViewCMgr* bar) { fBar = bar; }
    FSplitViewCMgr* GetColumnManager() const { return fBar; }

    // ---- the split ----
    // Local v of the bar's lower edge (the samples pane's scroller top).
    SInt16 GetSplitPosition() const { return fSplitPosition; }
    // Answers the distance to move the split (0 when already moved live).
    virtual SInt16 DragGraySplitBar(SInt16 maxV, SInt16 minV, Point startPoint);
    virtual void MoveSplit(SInt32 delta, bool refresh);

    // ---- horizontal scrolling with the samples pane ----
    virtual void ScrollHorizontalBy(SInt32 dh);
    virtual void ScrollHorizontalTo(SInt32 h);

    TwistWidget* GetTopPane();
    TwistWidget* GetBottomPane();

protected:
    void FinishCreateSelf() override;
    void ClickSelf(const SMouseDownEvent& inMouseDown) override;

private:
    void MoveBarPanes(SInt32 delta);
    void DrawWindowNow();

    SInt16 fSplitPosition = 0;
    SInt16 fBarHeight = 0;
    LScroller* fTopScroller = nullptr;
    FSplitViewScroller* fBottomScroller = nullptr;
    LPane* fColumnManager = nullptr;
    LPane* fSplitController = nullptr;
    LPane* fColResizer = nullptr;
    FSplitViewCMgr* fBar = nullptr;
    // How far the bar's frame starts right of the panes' frames: its image is
    // scrolled by that much so its columns stand over the panes' columns.
    SInt32 fBarShift = 0;
    void AlignBarWithPanes(bool refresh);
};

// The samples pane's scroller: its horizontal bar also scrolls the groups
// pane and the column bar.
class FSplitViewScroller : public LScrollerView {
public:
    enum { class_ID = 'SpSc' };
    // Parts of the horizontal bar.
    enum { kPartLeftArrow = 20, kPartRightArrow = 21, kPartPageLeft = 22, kPartPageRight = 23 };

    explicit FSplitViewScroller(LStream* inStream);
    virtual void SetMasterView(FSplitView* view) { fMasterView = view; }
    FSplitView* GetMasterView() const { return fMasterView; }
    // One step of the horizontal bar (arrow or page), for the samples pane
    // and, with a master, the groups pane and the bar.
    virtual void HorizScroll(SInt16 part);
    void ListenToMessage(MessageT inMessage, void* ioParam) override;

private:
    FSplitView* fMasterView = nullptr;
};
