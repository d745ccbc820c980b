#pragma once
// The toolkit's windows, frames and offscreen views: a window whose size
// box lies above its panes, a window that hides instead of closing, a box
// with an etched border and an optional title, and views with a background
// colour, a grow icon or clicks that fall through to the panes beneath.
#include "Platform/Framework/LBroadcaster.h"
#include "Platform/PowerPlant/LOffscreenView.h"
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/Strings/SString.h"

// The grow icon at the bottom-right corner of its view, above the other
// subpanes.
class SGrowIconPane : public LPane {
public:
    explicit SGrowIconPane(LView* inSuper);
    // Puts the icon back on top after a subpane came.
    void BringToFront();

protected:
    void DrawSelf() override;
};

class SWindow : public LWindow {
public:
    enum { class_ID = 'Wind' };
    SWindow();
    explicit SWindow(LStream* inStream);
    void AddSubPane(LPane* inSub) override;
    SGrowIconPane* GetSizeBox() const { return mSizeBox; }

protected:
    void FinishCreateSelf() override;
    SGrowIconPane* mSizeBox = nullptr;
};

class SPersistentWindow : public LWindow {
public:
    enum { class_ID = 'Pers' };
    using LWindow::LWindow;
    // Both only hide: the window keeps its panes and state.
    void AttemptClose() override;
    void DoClose() override;
};

class SFrame : public LView, public LBroadcaster {
public:
    enum { class_ID = 'Frme' };
    explicit SFrame(LStream* inStream);
    SFrame(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo);

    virtual void DrawBoxTitle();
    virtual void DrawBoxBorder();
    virtual void CalcTitleRect(Rect& outRect);
    virtual void CalcContentRect(Rect& outRect);
    virtual void CalcBorderRect(Rect& outRect);
    virtual SString GetTitle() const { return fTitle; }
    virtual void SetTitle(SString inTitle);
    virtual Boolean HasTitle() const { return fTitle.Length() > 0; }

    ResIDT GetTextTraitsID() const { return mTextTraitsID; }
    void SetTextTraitsID(ResIDT inID) { mTextTraitsID = inID; }
    // The message a double click broadcasts (the frame is the parameter).
    MessageT GetMessage() const { return fMessage; }
    void SetMessage(MessageT inMessage) { fMessage = inMessage; }

protected:
    void DrawSelf() override;
    void ClickSelf(const SMouseDownEvent& inMouseDown) override;

    ResIDT mTextTraitsID = 0;
    MessageT fMessage = 0;
    SStringSt fTitle;
};

class SOffscreenView : public LOffscreenView {
public:
    enum { class_ID = 'Offv' };
    // The user constant: above 999 a grow icon; its remainder by 1000 the
    // background colour's entry of palette 128 (0 none).
    explicit SOffscreenView(LStream* inStream);
    SOffscreenView(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo);
    void AddSubPane(LPane* inSub) override;
    Boolean HasGrowIcon() const { return mGrowIcon; }
    SInt16 GetColorIndex() const { return mColorIndex; }

protected:
    void FinishCreateSelf() override;
    void DrawSelf() override;
    void DecodeUserCon();

    Boolean mGrowIcon = false;
    SInt16 mColorIndex = 0;
    SGrowIconPane* mGrowPane = nullptr;
};

// Draws after erasing its frame; clicks (and the cursor) on no subpane of
// its own go to the panes beneath it.
class SLOffscreenView : public LView {
public:
    enum { class_ID = 'offv' };
    explicit SLOffscreenView(LStream* inStream);
    SLOffscreenView(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo);
    Boolean Contains(SInt32 inHorizPort, SInt32 inVertPort) const override;
    void Click(SMouseDownEvent& inMouseDown) override;
    void AdjustMouse(Point inPortPt, const EventRecord& inMacEvent, RgnHandle outMouseRgn) override;

protected:
    void DrawSelf() override;
    Boolean mPassThrough = false;
};

// Space figures of the record list's background (a count and the current
// position).
class SSelBackground : public LPane {
public:
    using LPane::LPane;
    void SetSpaceInfo(short inCurrent, short inCount);
    short GetCurrent() const { return mCurrent; }
    short GetCount() const { return mCount; }

private:
    short mCount = 0;
    short mCurrent = 0;
};

// The zoom effect when a window opens from a rectangle: none here.
void RotateZoom(Rect inFrom, Rect inTo, bool inOpening);
