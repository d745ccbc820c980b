#pragma once
// Small helpers panes and windows share: null-safe switches, the window
// that holds a pane, the window list, and scope guards for the drawing
// focus and the port's colours.
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/QuickDraw/QDOffscreen.h"
#include "SClass/Utilities/UFailedCheck.h"

class LPane;
class LView;

void EnDisable(LPane* inPane, bool inOn);
void ShowHide(LPane* inPane, bool inOn);
// Enables before it shows.
void EnDisableShowHide(LPane* inPane, bool inOn);
// The framework window at the top of the pane's super views, or null.
LWindow* GetParentLWindow(LPane* inPane);
// The mouse in the pane's local coordinates.
Point LocalMouseOf(const LPane* inPane);
// The pane of a window's layout that the code cannot work without: a missing
// one (or one of another class) is a failed check named inName.
template <class T>
T* FindRequiredPane(LView* inView, PaneIDT inID, const char* inName)
{
    T* pane = inView != nullptr ? dynamic_cast<T*>(inView->FindPaneByID(inID)) : nullptr;
    if (pane == nullptr) AssertionFailed(inName, __FILE__, __LINE__);
    return pane;
}

// The line or outline that follows the mouse while a bar or border is dragged
// without live drags, drawn inverting in dark grey on its own overlay pane:
// a 2-pixel-wide filled line, or the frame of the pane.
class SDragGhost : public LPane {
public:
    SDragGhost(const SPaneInfo& inInfo, bool inFramed) : LPane(inInfo), mFramed(inFramed) {}

protected:
    void DrawSelf() override;

private:
    bool mFramed;
};

// The view that drawing outside a paint pass addresses. Focusing a view
// makes the current port its window's; a paint pass draws each pane in a
// port of its own.
class SFocus {
public:
    static LView* GetFocus() { return sFocus; }
    static Boolean FocusView(LView* inView);
    static void ClearFocus() { sFocus = nullptr; }

private:
    static LView* sFocus;
};

// Walks the framework's windows front to back.
class SWindowIterator {
public:
    SWindowIterator() = default;
    // False at the end (w left alone); otherwise w is the next window and
    // the answer is whether it is not null.
    Boolean Next(LWindow*& outWindow);

private:
    size_t mIndex = 0;
};

// Saves the graphics device, the view in focus and its window; restores the
// focus only when that window still exists and still holds the view.
class StFocusState {
public:
    StFocusState();
    ~StFocusState();
    StFocusState(const StFocusState&) = delete;
    StFocusState& operator=(const StFocusState&) = delete;

private:
    GDHandle mDevice;
    LView* mView;
    LWindow* mWindow;
};

// The port's colours and pen, put back when the guard leaves.
class StColorPortState {
public:
    explicit StColorPortState(GrafPtr inPort);
    virtual ~StColorPortState();
    StColorPortState(const StColorPortState&) = delete;
    StColorPortState& operator=(const StColorPortState&) = delete;

private:
    GrafPtr mPort;
    RGBColor mFore;
    RGBColor mBack;
    PenState mPen;
};

class StDeviceColorPortState : public StColorPortState {
public:
    explicit StDeviceColorPortState(GrafPtr inPort);
    ~StDeviceColorPortState() override;

private:
    GDHandle mDevice;
};

class StGWorldColorPortState : public StColorPortState {
public:
    explicit StGWorldColorPortState(GrafPtr inPort);
    ~StGWorldColorPortState() override;

private:
    CGrafPtr mWorld = nullptr;
    GDHandle mDevice = nullptr;
};
