/*
 * Switches panes on and off, climbs from a pane to its window, and saves and restores drawing
 * state around code that changes it. SFocus holds one shared view pointer; StFocusState remembers
 * it and puts it back only after finding the window in the window list and the view in that
 * window's tree. The colour guards build on each other: a derived guard restores its device or
 * world first, then the base destructor restores colours and pen.
 */
#include "SClass/PanesAndViews/SPaneUtilities.h"

#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/LView.h"
#include "Platform/PowerPlant/UMouseTracking.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/Utilities/SPicGraphics.h"

#include <algorithm>

void EnDisable(LPane* inPane, bool inOn)
{
    if (inPane == nullptr) return;
    inOn ? inPane->Enable() : inPane->Disable();
}

void ShowHide(LPane* inPane, bool inOn)
{
    if (inPane == nullptr) return;
    inOn ? inPane->Show() : inPane->Hide();
}

void EnDisableShowHide(LPane* inPane, bool inOn)
{
    EnDisable(inPane, inOn);
    ShowHide(inPane, inOn);
}

LWindow* GetParentLWindow(LPane* inPane)
{
    if (inPane == nullptr) return nullptr;
    LPane* top = inPane;
    while (top->GetSuperView() != nullptr) top = top->GetSuperView();
    // Null when the topmost super view is not an LWindow; a window passed in has no super view and
    // comes back itself.
    return dynamic_cast<LWindow*>(top);
}

// --- focus ------------------------------------------------------------------------------

LView* SFocus::sFocus = nullptr;

Boolean SFocus::FocusView(LView* inView)
{
    sFocus = inView;
    return inView != nullptr;
}

namespace {

// Depth-first search that only compares the address of inPane and never reads through it, so it
// can be asked about a view that may be gone.
bool SPaneTreeHolds(const LView* inView, const LPane* inPane)
{
    if (inView == inPane) return true;
    for (LPane* sub : inView->GetSubPanes()) {
        if (sub == inPane) return true;
        if (auto* v = dynamic_cast<const LView*>(sub); v != nullptr && SPaneTreeHolds(v, inPane)) return true;
    }
    return false;
}

}  // namespace

Boolean SWindowIterator::Next(LWindow*& outWindow)
{
    const auto& list = LWindow::WindowList();
    if (mIndex >= list.size()) return false;
    outWindow = list[mIndex++];
    return outWindow != nullptr;
}

// The window is looked up now, because at destruction the view may no longer exist to climb from.
StFocusState::StFocusState()
    : mDevice(GetGDevice()), mView(SFocus::GetFocus()), mWindow(GetParentLWindow(SFocus::GetFocus()))
{
}

StFocusState::~StFocusState()
{
    // Cleared first, so that a window or view that fails the checks below leaves no focus behind.
    SFocus::ClearFocus();
    if (mWindow != nullptr) {
        SWindowIterator it;
        LWindow* w = nullptr;
        bool seen = false;
        while (it.Next(w))
            if (w == mWindow) {
                seen = true;
                break;
            }
        // A view deleted from a window that lives on is not focused again.
        if (seen && SPaneTreeHolds(mWindow, mView)) SFocus::FocusView(mView);
    }
    SetGDevice(mDevice);
}

// --- colour state -----------------------------------------------------------------------

StColorPortState::StColorPortState(GrafPtr inPort) : mPort(inPort)
{
    GrafPtr saved = nullptr;
    GetPort(&saved);
    // The port is switched just long enough to read its state; with a null port the state of the
    // current one is saved.
    if (mPort != nullptr) SetPort(mPort);
    GetForeColor(&mFore);
    GetBackColor(&mBack);
    GetPenState(&mPen);
    SetPort(saved);
}

StColorPortState::~StColorPortState()
{
    GrafPtr saved = nullptr;
    GetPort(&saved);
    if (mPort != nullptr) SetPort(mPort);
    RGBForeColor(&mFore);
    RGBBackColor(&mBack);
    SetPenState(&mPen);
    SetPort(saved);
}

StDeviceColorPortState::StDeviceColorPortState(GrafPtr inPort) : StColorPortState(inPort), mDevice(GetGDevice()) {}

StDeviceColorPortState::~StDeviceColorPortState() { SetGDevice(mDevice); }

StGWorldColorPortState::StGWorldColorPortState(GrafPtr inPort) : StColorPortState(inPort)
{
    // This keeps the world that is current now, which need not be inPort.
    GetGWorld(&mWorld, &mDevice);
}

StGWorldColorPortState::~StGWorldColorPortState() { SetGWorld(mWorld, mDevice); }

Point LocalMouseOf(const LPane* inPane)
{
    Point where;
    GetGlobalMouse(&where);
    // The conversion takes two steps in this order: global to port, then port to local.
    inPane->GlobalToPortPoint(where);
    inPane->PortToLocalPoint(where);
    return where;
}

void SDragGhost::DrawSelf()
{
    Rect r;
    CalcLocalFrameRect(r);
    sPicGraph.PenMode(patXor);
    sPicGraph.RGBForeColor(&kGray10);
    if (mFramed) {
        sPicGraph.FrameRect(&r);
    } else {
        sPicGraph.PenSize(2, 1);
        sPicGraph.PaintRect(&r);
    }
    sPicGraph.PenNormal();
}
