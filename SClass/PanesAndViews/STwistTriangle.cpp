/*
 * Loads three 16 by 16 text icons, draws them run by run, and tracks clicks on the control that
 * shows them. A press goes from ClickSelf to HotSpotAction, which switches the hilite as the mouse
 * crosses the edge; a release inside goes on to HotSpotResult, which shows the flipping look,
 * changes the value and shows the outcome. ShowNow stores a temporary look that DrawSelf prefers
 * to the value until Refresh clears it. The icons are static, so all triangles share them.
 */
#include "SClass/PanesAndViews/STwistTriangle.h"

#include "Platform/Framework/UEventPump.h"
#include "Platform/Geometry/QDGeometry.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UMouseTracking.h"
#include "Platform/Toolbox/EmbeddedResources.h"
#include "SClass/PanesAndViews/SCaption.h"
#include "SClass/Utilities/SPicGraphics.h"

#include <string>

STwistIconSuite* STwistTriangle::sIconHierCondensed = nullptr;
STwistIconSuite* STwistTriangle::sIconHierExpanded = nullptr;
STwistIconSuite* STwistTriangle::sIconHierBeingFlipped = nullptr;

STwistIconSuite* SLoadTwistIconSuite(ResIDT inIconID)
{
    std::string name = "icns/" + std::to_string(inIconID) + ".txt";
    const EmbeddedResource* res = FindEmbeddedResource(name.c_str());
    if (res == nullptr) return nullptr;
    auto* suite = new STwistIconSuite;
    std::string text(reinterpret_cast<const char*>(res->data), res->size);
    size_t start = 0;
    while (start < text.size() && suite->rows.size() < 16) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string row = text.substr(start, end - start);
        if (!row.empty() && row.back() == '\r') row.pop_back();
        // A row of the wrong length, an empty one included, ends the reading; the row count below
        // then rejects the whole icon. Lines after the sixteenth good row are not looked at.
        if (row.size() != 16) break;
        suite->rows.push_back(row);
        start = end + 1;
    }
    if (suite->rows.size() != 16) {
        delete suite;
        return nullptr;
    }
    return suite;
}

STwistTriangle::STwistTriangle() { LoadIcons(); }

void STwistTriangle::LoadIcons()
{
    // The flag is set before loading, so the icons are read once per run and a failed load is not
    // tried again; its pointer stays null.
    static bool loaded = false;
    if (loaded) return;
    loaded = true;
    sIconHierCondensed = SLoadTwistIconSuite(900);
    sIconHierExpanded = SLoadTwistIconSuite(901);
    sIconHierBeingFlipped = SLoadTwistIconSuite(902);
}

Rect STwistTriangle::GetIconRect(Point inWhere)
{
    // The box starts 4 above the point and at its left edge: for h 8, v 8 it runs from top 4 to
    // bottom 20 and from left 8 to right 24.
    Rect r;
    r.top = static_cast<SInt16>(inWhere.v - 4);
    r.left = inWhere.h;
    r.bottom = static_cast<SInt16>(inWhere.v + 12);
    r.right = static_cast<SInt16>(inWhere.h + 16);
    return r;
}

void STwistTriangle::DrawTriangle(ETriangleState inState, Point inWhere, bool inHilite, bool /*inExpanded*/)
{
    STwistIconSuite* suite = nullptr;
    switch (inState) {
    case kTriangleCondensed: suite = sIconHierCondensed; break;
    case kTriangleBeingFlipped: suite = sIconHierBeingFlipped; break;
    case kTriangleExpanded: suite = sIconHierExpanded; break;
    default: return;
    }
    Rect box = GetIconRect(inWhere);
    sPicGraph.EraseRect(&box);
    // A missing icon still leaves its box erased, whereas an unknown state has returned before the
    // erase.
    if (suite == nullptr) return;
    // The selected look darkens the icon.
    const RGBColor outline = inHilite ? RGBColor{0, 0, 0} : RGBColor{0x4444, 0x4444, 0x4444};
    const RGBColor fill = inHilite ? RGBColor{0x2222, 0x2222, 0x2222} : RGBColor{0x8888, 0x8888, 0x8888};
    for (SInt16 y = 0; y < 16; ++y) {
        const std::string& row = suite->rows[static_cast<size_t>(y)];
        SInt16 x = 0;
        // Equal neighbours are painted as one rectangle: a row of three 'X', one 'o' and twelve
        // '.' takes two PaintRect calls, and the clear run takes none.
        while (x < 16) {
            char c = row[static_cast<size_t>(x)];
            SInt16 run = 1;
            while (x + run < 16 && row[static_cast<size_t>(x + run)] == c) ++run;
            if (c == 'X' || c == 'o') {
                Rect cell = {static_cast<SInt16>(box.top + y), static_cast<SInt16>(box.left + x),
                             static_cast<SInt16>(box.top + y + 1), static_cast<SInt16>(box.left + x + run)};
                sPicGraph.PaintRect(cell, c == 'X' ? outline : fill);
            }
            x = static_cast<SInt16>(x + run);
        }
    }
}

void STwistTriangle::DrawAt(ETriangleState inState, Point inWhere, bool inHilite)
{
    DrawTriangle(inState, inWhere, inHilite, inState == kTriangleExpanded);
}

// --- STwistControl ----------------------------------------------------------------------

STwistControl::STwistControl(LStream* inStream) : LControl(inStream)
{
    mClassID = class_ID;
    // A layout that names no range still flips between 0 and 1.
    if (mMaxValue < 1) mMaxValue = 1;
}

STwistControl::STwistControl(const SPaneInfo& inPaneInfo, MessageT inValueMessage, SInt32 inValue)
    : LControl(inPaneInfo, inValueMessage, inValue, 0, 1)
{
    mClassID = class_ID;
}

Point STwistControl::GetTrianglePos()
{
    // The drawing port of a pane works in its local coordinates.
    Rect frame;
    CalcLocalFrameRect(frame);
    Point p;
    p.h = static_cast<SInt16>(frame.left + 8);
    p.v = static_cast<SInt16>(frame.top + 8);
    return p;
}

void STwistControl::Refresh()
{
    // Dropping the stored look makes the next draw follow the control's value again.
    mHasLook = false;
    LControl::Refresh();
}

void STwistControl::ShowNow(ETriangleState inState, bool inHilite)
{
    // This calls the base Refresh on purpose: the override would clear mHasLook. The look is
    // stored before UpdatePort because DrawSelf reads it when the port is updated.
    LControl::Refresh();
    mHasLook = true;
    mLookState = inState;
    mLookHilite = inHilite;
    mShownState = inState;
    mShownHilite = inHilite;
    if (GetWindow() != nullptr && GetWindow()->IsVisible()) UpdatePort();
}

void STwistControl::DrawSelf()
{
    ETriangleState state = mHasLook ? mLookState : ValueState();
    bool hilite = mHasLook && mLookHilite;
    mShownState = state;
    mShownHilite = hilite;
    DrawAt(state, GetTrianglePos(), hilite);
}

void STwistControl::ClickSelf(const SMouseDownEvent& /*inMouseDown*/)
{
    // Tracks the press: the hilite follows the mouse in and out; a release
    // inside flips the value.
    Boolean inside = true;
    auto followMouse = [&] {
        Point where;
        GetGlobalMouse(&where);
        GlobalToPortPoint(where);
        const Boolean now = PointIsInFrame(where.h, where.v);
        if (now != inside) {
            HotSpotAction(kControlButtonPart, now, inside);
            inside = now;
        }
    };
    HotSpotAction(kControlButtonPart, true, false);
    while (StillDown()) followMouse();
    // The button went up: the mouse-up is this click's; where was it let go?
    EventRecord up;
    EventPumpService::Get().FindEvent(mUpMask, up, true);
    // The mouse may have moved between the loop's last pass and the release, so inside is settled
    // once more before it decides the outcome.
    followMouse();
    if (inside)
        HotSpotResult(kControlButtonPart);
    else
        ShowNow(ValueState(), false);
}

void STwistControl::HotSpotAction(ControlPartCode, Boolean inCurrInside, Boolean inPrevInside)
{
    if (inCurrInside == inPrevInside) return;
    ShowNow(ValueState(), inCurrInside);
}

void STwistControl::HotSpotResult(ControlPartCode)
{
    ShowNow(kTriangleBeingFlipped, true);
    UInt32 start = UEventPump::Ticks();
    // Holds the flipping look for eight ticks. The loop test keeps elapsed below 8, so the
    // unsigned 8 - elapsed cannot wrap; a wait that returns early is followed by one for the rest.
    for (UInt32 elapsed = 0; elapsed < 8; elapsed = UEventPump::Ticks() - start)
        EventPumpService::Get().Wait(kEventPassNoInput, 8 - elapsed);
    // Turns 0 into 1 and 1 into 0. It must precede the last ShowNow, since ValueState reads the
    // new value.
    LControl::SetValue(1 - mValue);
    ShowNow(ValueState(), true);
}
