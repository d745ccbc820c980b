/*
 * Draws the pop-up that labels a graph axis, fits its frame to the chosen text, runs its menu on a
 * click and moves it with the surrounding view. The frame's shape at construction decides the
 * orientation and the message, and fAxisFrame keeps the stretch of axis that was laid out.
 * SetValue derives the visible frame from that stretch, so MoveBy and ResizeFrameBy carry it
 * along. A click goes from ClickSelf through SetValue to the axis message.
 */
#include "Source/UI/GraphWindow/GraphingPanes/GAxisPopup.h"

#include "Platform/PowerPlant/UTextTraits.h"
#include "Platform/Geometry/QDPolygon.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/FunctionLibraries/SStdLib.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "SClass/Utilities/StPicTextState.h"

#include <algorithm>

namespace {

// The system font, whatever traits the control has: labels and menus agree.
constexpr ResIDT kAxisPopupTraits = 0;

bool AxisRectIsTall(const Rect& r) { return r.bottom - r.top > r.right - r.left; }

// Saves and restores the pen and colours around the drawing.
class StAxisPopupColors {
public:
    StAxisPopupColors()
    {
        GetPenState(&fPen);
        GetForeColor(&fFore);
        GetBackColor(&fBack);
        sPicGraph.PenNormal();
        const RGBColor black{0, 0, 0}, white{0xFFFF, 0xFFFF, 0xFFFF};
        sPicGraph.RGBForeColor(&black);
        sPicGraph.RGBBackColor(&white);
    }
    ~StAxisPopupColors()
    {
        SetPenState(&fPen);
        sPicGraph.RGBForeColor(&fFore);
        sPicGraph.RGBBackColor(&fBack);
    }
    StAxisPopupColors(const StAxisPopupColors&) = delete;
    StAxisPopupColors& operator=(const StAxisPopupColors&) = delete;

private:
    PenState fPen{};
    RGBColor fFore{}, fBack{};
};

}  // namespace

GAxisPopup::GAxisPopup(LStream* inStream) : SPopupMenu(inStream)
{
    mClassID = class_ID;
    CalcLocalFrameRect(fAxisFrame);
    const bool vertical = AxisRectIsTall(fAxisFrame);
    fAxisMessage = vertical ? msg_YAxisChosen : msg_XAxisChosen;
    fOrientation = vertical ? kAxisVertical : kAxisHorizontal;
    // Only the axis message goes out: the window listens to every control
    // and tells the axes apart by it.
    mValueMessage = msg_Nothing;
    // A virtual call made while a base constructor runs does not reach this class, so the widget
    // is rebuilt here, where the CreateWidgetSelf override is in effect.
    RebuildWidget();
}

GAxisPopup::~GAxisPopup() = default;

void GAxisPopup::CreateWidgetSelf() { LPane::CreateWidgetSelf(); }

void GAxisPopup::ValueChanged() { Refresh(); }

void GAxisPopup::SetValue(SInt32 inValue)
{
    LControl::SetValue(inValue);
    // Measured in the traits DrawSelf draws with; another font would give a frame that does not
    // fit its text.
    SInt32 w = 0;
    {
        StPicTextState saved;
        UTextTraits::SetPortTextTraits(kAxisPopupTraits);
        SString text;
        GetStringValue(text);
        w = text.TextWidth();
    }
    const bool vertical = AxisRectIsTall(fAxisFrame);
    const SInt32 length = vertical ? fAxisFrame.bottom - fAxisFrame.top : fAxisFrame.right - fAxisFrame.left;
    const SInt32 margin = vertical ? 9 : 13;
    // The 17 or 21 pixels are the margin plus 8. On a horizontal stretch from 0 to 300, a text of
    // 100 gives 121 < 300, so the size is 121 and the left edge 150 - 60 = 90. A text that does
    // not fit takes the whole stretch.
    SInt32 size = margin + w + 8 < length ? w + (vertical ? 17 : 21) : length;
    // A text of 20 would give 41 and becomes 64, even on a shorter stretch. The minimum also keeps
    // a vertical pop-up narrower than 64 tall, which DrawSelf tests on the current frame.
    size = std::max<SInt32>(size, 64);
    // Placed directly: nobody is told and the axis stretch stays as laid out.
    if (vertical) {
        mFrameLocation.v = (fAxisFrame.top + fAxisFrame.bottom) / 2 - size / 2;
        mFrameSize.height = static_cast<SInt16>(size);
    } else {
        mFrameLocation.h = (fAxisFrame.left + fAxisFrame.right) / 2 - size / 2;
        mFrameSize.width = static_cast<SInt16>(size);
    }
    SyncWidgetGeometry();
    Refresh();
}

void GAxisPopup::ClickSelf(const SMouseDownEvent& inMouseDown)
{
    const SInt16 clickV = inMouseDown.whereLocal.v;
    Rect r;
    CalcLocalFrameRect(r);
    ::InsetRect(&r, 1, 1);
    // The current item and its text are taken before the menu is refilled, because afterwards the
    // same number may stand for another item.
    const SInt16 item = GetCurrentMenuItem();
    SString text;
    GetStringValue(text);
    MenuRef menu = GetMacMenuH();
    SMenuUtility* utility = GetMenuUtility();
    if (menu == nullptr || utility == nullptr) return;

    utility->LoadMenuItems();
    utility->AppendUnique(text);
    SetPopupMinMaxValues();
    // Installed for the pop-up only, and taken out again by ID: never take
    // out another menu that happens to share the ID.
    const MenuID menuID = ::GetMenuID(menu);
    const bool installed = ::GetMenuHandle(menuID) == nullptr;
    // PopUpMenuSelect needs its menu in the menu list; hierMenu puts it there without a title in
    // the menu bar.
    if (installed) ::InsertMenu(menu, hierMenu);
    auto uninstall = [&] {
        if (installed && ::GetMenuHandle(menuID) == menu) ::DeleteMenu(menuID);
    };
    utility->CheckMenuString(text, true);
    // The menu opens at the frame's left edge, 12 pixels above the click: a click at 40 gives 28.
    // PopUpMenuSelect wants global coordinates, hence the two conversions.
    Point where = {static_cast<SInt16>(clickV - 12), r.left};
    LocalToPortPoint(where);
    PortToGlobalPoint(where);
    SInt32 result = 0;
    try {
        result = ::PopUpMenuSelect(menu, where.v, where.h, item);
    } catch (...) {
        uninstall();
        utility->ResetMenu();
        throw;
    }
    if (item != 0) utility->CheckMenuString(text, false);
    uninstall();

    // The low word holds the item and is 0 when nothing was chosen; then the earlier text is put
    // back and no message goes out.
    const SInt16 chosen = static_cast<SInt16>(result & 0xFFFF);
    if (chosen != 0) {
        SetValue(chosen);
        BroadcastMessage(static_cast<MessageT>(fAxisMessage), this);
    } else {
        SetStringValue(text);
    }
    utility->ResetMenu();
    Refresh();
}

Point GAxisPopup::GetTriangleLocation(Rect& inFrame)
{
    Point p;
    if (fOrientation != kAxisHorizontal) {
        p.h = static_cast<SInt16>((inFrame.left + inFrame.right) / 2);
        p.v = static_cast<SInt16>(inFrame.bottom - 8);
    } else {
        p.h = static_cast<SInt16>(inFrame.right - 10);
        p.v = static_cast<SInt16>((inFrame.top + inFrame.bottom) / 2);
    }
    return p;
}

void GAxisPopup::DrawSelf()
{
    StAxisPopupColors colors;
    StPicTextState textState;
    Rect r;
    CalcLocalFrameRect(r);
    Rect inner = r;
    ::InsetRect(&inner, 2, 2);
    sPicGraph.EraseRect(&inner);
    sPicGraph.PenNormal();
    const Point tri = GetTriangleLocation(r);
    SString text;
    GetStringValue(text);
    UTextTraits::SetPortTextTraits(kAxisPopupTraits);

    // 13 pixels at the right are kept for the triangle: in a frame from 0 to 113 the text is
    // centred on 50 and cut in the middle beyond 100.
    auto drawLevelText = [&] {
        if (text.IsEmpty()) return;
        text.DrawTextCentered(static_cast<short>((r.left + r.right - 13) / 2), static_cast<short>(r.bottom - 4),
                              static_cast<short>(r.right - r.left - 13), truncMiddle);
    };
    if (IsEnabled()) {
        ShadowFrameRect(&r);
        Rect box = r;
        ::InsetRect(&box, 3, 3);
        const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF}, black{0, 0, 0};
        sPicGraph.RGBForeColor(&white);
        sPicGraph.PaintRect(&box);
        sPicGraph.RGBForeColor(&black);
        if (AxisRectIsTall(r)) DrawYAxis(text);
        else drawLevelText();
    } else if (GetEnabledState() == triState_Off) {
        sPicGraph.FrameRect(&r);
        drawLevelText();
    }

    // The lines up to ClosePoly are recorded, not drawn. They form a triangle 8 wide and 6 high
    // that points down.
    PolyHandle triangle = ::OpenPoly();
    ::MoveTo(static_cast<SInt16>(tri.h - 4), static_cast<SInt16>(tri.v - 3));
    ::LineTo(static_cast<SInt16>(tri.h + 4), static_cast<SInt16>(tri.v - 3));
    ::LineTo(tri.h, static_cast<SInt16>(tri.v + 3));
    ::LineTo(static_cast<SInt16>(tri.h - 4), static_cast<SInt16>(tri.v - 3));
    ::ClosePoly();
    sPicGraph.PaintPoly(triangle);
    ::KillPoly(triangle);
}

// Drawn as turned text rather than a turned image: the text stays sharp and
// is recorded as text in pictures.
void GAxisPopup::DrawYAxis(SString& inText)
{
    if (inText.IsEmpty()) return;
    Rect r;
    CalcLocalFrameRect(r);
    ::InsetRect(&r, 2, 2);
    const SInt32 width = r.right - r.left, height = r.bottom - r.top;
    TextTraitsRecord traits;
    UTextTraits::LoadTextTraits(kAxisPopupTraits, traits);
    UTextTraits::SetPortTextTraits(traits);
    SString text(inText);
    text.TruncString(static_cast<short>(height - 9), truncEnd);
    const SInt32 w = text.TextWidth();
    const SInt32 lineHeight = GetLineHeight();
    // The text's baseline across the box, its middle along it, as the
    // horizontal pop-up lays out its text before the quarter turn.
    const SInt32 across = (width - lineHeight) / 2;
    const SInt32 baseline = r.right - across - 3;
    // A frame 20 wide and 204 high at the origin leaves bottom 202 and height 200, so the middle
    // is 202 - 104 = 98, above the box's own centre of 102 to clear the triangle. A text 60 wide
    // starts at 98 + 30 = 128 and runs up to 68.
    const SInt32 middle = r.bottom - (height + 9) / 2;
    sPicGraph.DrawRotatedText(static_cast<short>(baseline), static_cast<short>(middle + w / 2), -90, 0, text,
                              traits);
}

void GAxisPopup::MoveBy(SInt32 inHorizDelta, SInt32 inVertDelta, Boolean inRefresh)
{
    SPopupMenu::MoveBy(inHorizDelta, inVertDelta, inRefresh);
    ::OffsetRect(&fAxisFrame, static_cast<SInt16>(inHorizDelta), static_cast<SInt16>(inVertDelta));
}

void GAxisPopup::ResizeFrameBy(SInt16 inWidthDelta, SInt16 inHeightDelta, Boolean inRefresh)
{
    SPopupMenu::ResizeFrameBy(inWidthDelta, inHeightDelta, inRefresh);
    // The stretch changes at its right and bottom edges. SetValue bypasses this method, so fitting
    // the text leaves the stretch alone.
    fAxisFrame.right = static_cast<SInt16>(fAxisFrame.right + inWidthDelta);
    fAxisFrame.bottom = static_cast<SInt16>(fAxisFrame.bottom + inHeightDelta);
}

void GAxisPopup::AdaptToSuperFrameSize(SInt32 inSurrWidthDelta, SInt32 inSurrHeightDelta, Boolean inRefresh)
{
    // dw and dh resize, mh and mv move. A frame bound on both sides stretches; one bound only at
    // the right or bottom moves by the full delta.
    SInt32 dw = 0, dh = 0, mh = 0, mv = 0;
    if (mFrameBinding.right) {
        if (mFrameBinding.left) dw = inSurrWidthDelta;
        else mh = inSurrWidthDelta;
    }
    if (mFrameBinding.bottom) {
        if (mFrameBinding.top) dh = inSurrHeightDelta;
        else mv = inSurrHeightDelta;
    }
    // Along the axis the pop-up keeps its length and follows the axis' middle.
    if (AxisRectIsTall(fAxisFrame)) {
        // Half the delta is the shift of the axis' middle, whatever the bindings: 100 more pixels
        // of width move a horizontal pop-up 50 to the right. Across the axis the bindings still
        // decide.
        if (inSurrHeightDelta != 0) {
            mv = inSurrHeightDelta / 2;
            dh = 0;
        }
    } else if (inSurrWidthDelta != 0) {
        mh = inSurrWidthDelta / 2;
        dw = 0;
    }
    if (mh != 0 || mv != 0) MoveBy(mh, mv, inRefresh);
    if (dw != 0 || dh != 0) ResizeFrameBy(static_cast<SInt16>(dw), static_cast<SInt16>(dh), inRefresh);
}
