#pragma once
// Mouse helpers: a caption that shows help for the pane under the mouse, a
// stack object that follows one press, and the little arrows.
#include "Platform/Framework/LPeriodical.h"
#include "Platform/PowerPlant/LControl.h"
#include "SClass/PanesAndViews/SCaption.h"

class LView;
class SString;

// Shows the text GetPaneText gives for the pane under the mouse; moving
// within one pane does not redraw, leaving the panes clears the text.
class SMousingHelper : public SCaption, public LPeriodical {
public:
    explicit SMousingHelper(LStream* inStream);
    SMousingHelper(const SPaneInfo& inPaneInfo, ResIDT inTextTraitsID);

    void SpendTime(const EventRecord& inMacEvent) override;
    // True when outText applies to the pane (paneID 0: no pane).
    virtual bool GetPaneText(long inHelperID, long inPaneID, SString& outText) = 0;
    virtual void InitHelper();
    virtual void SetText(SString& inText);
    LPane* GetLastPane() const { return mLastPane; }

protected:
    void DrawSelf() override;
    void ActivateSelf() override;
    void DeactivateSelf() override;
    LPane* mLastPane = nullptr;
};

// Follows one mouse press: moves, release, hold, keys.
class SMouseMonitor {
public:
    SMouseMonitor(bool inDiscardMouseDown, bool inDiscardKeys);
    ~SMouseMonitor();
    SMouseMonitor(const SMouseMonitor&) = delete;
    SMouseMonitor& operator=(const SMouseMonitor&) = delete;

    // Whether the mouse moved later than the first tick after the start.
    Boolean EverMoved(long* outTicks = nullptr);
    Boolean IsDown();
    Boolean IsUp();
    Boolean KeyEvent();
    Boolean ButtonChanged(long* outTicksSinceLastChange = nullptr);
    UInt32 ElapsedTicks() const;
    // Whether the press is held inTicks without moving (1 tick for a
    // control-click when inControlShortcut).
    static Boolean DelayClick(const EventRecord& inMouseDown, long inTicks, bool inControlShortcut);
    // At most one tick: 2 released (the mouse-up is taken), 5 moved, 8
    // neither. False only for 2.
    Boolean TrackMouseDown(unsigned short* outResult);
    static Point GetLocalPosition(LView* inView);
    static SPoint32 GetImagePosition(LView* inView);

private:
    UInt32 mStartTick;
    UInt32 mStartTick2;
    UInt32 mLastChangeTick;
    SInt32 mTicksToMove = 0;
    bool mDiscardMouseDown;
    bool mDiscardKeys;
    Point mStartPoint;
    Point mLastPoint;
    bool mDownAtStart;
    bool mLastDown;
};

// Little arrows: while an arrow is held, each step broadcasts 'Prev' (up
// arrow, part 20) or 'Next' (down arrow, part 21).
class SLittleArrows : public LControl {
public:
    enum { class_ID = 'Arws' };
    enum : ControlPartCode { kUpArrowPart = 20, kDownArrowPart = 21 };
    explicit SLittleArrows(LStream* inStream);
    explicit SLittleArrows(const SPaneInfo& inPaneInfo);
    // One step of a held arrow.
    virtual void DoTrackAction(ControlPartCode inPart);

protected:
    void DrawSelf() override;
    void ClickSelf(const SMouseDownEvent& inMouseDown) override;
};
