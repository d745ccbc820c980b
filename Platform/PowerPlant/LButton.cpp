/*
 * Draws a button from 16-by-16 text art and swaps the art while the button is tracked.
 * TrackHotSpot sets the pushed flag and DoneTracking clears it, each asking for a redraw, and
 * DrawSelf picks the icon by that flag. The click's result is a broadcast of the unchanged value.
 */
#include "Platform/PowerPlant/LButton.h"

#include "Platform/PowerPlant/LLayout.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "Platform/Toolbox/EmbeddedResources.h"

#include <string>

LButton::LButton(const SPaneInfo& inPaneInfo, MessageT inMessage, ResIDT inNormalID, ResIDT inPushedID)
    : LControl(inPaneInfo, inMessage, 0, 0, 0), mNormalID(inNormalID), mPushedID(inPushedID)
{
    mClassID = class_ID;
}

LButton::LButton(LStream* inStream) : LControl(inStream)
{
    const LLayoutObject& obj = LayoutOf(inStream);
    mNormalID = static_cast<ResIDT>(obj.GetNumber("icon", 0));
    // Without a pushed key both IDs are equal, which DrawGraphic takes as the sign to darken the
    // resting art while pressed.
    mPushedID = static_cast<ResIDT>(obj.GetNumber("pushed", mNormalID));
}

void LButton::SetGraphics(ResIDT inNormalID, ResIDT inPushedID)
{
    mNormalID = inNormalID;
    mPushedID = inPushedID;
    Refresh();
}

Boolean LButton::TrackHotSpot(ControlPartCode inHotSpot, Point inPoint, SInt16 inModifiers)
{
    // Set before the base class tracks, so that a redraw during tracking already shows the pressed
    // look.
    mPushed = true;
    Refresh();
    return LControl::TrackHotSpot(inHotSpot, inPoint, inModifiers);
}

void LButton::DoneTracking(ControlPartCode, Boolean)
{
    // The flag is cleared whether or not the tracking ended well; otherwise a click that was given
    // up would leave the button looking pressed.
    mPushed = false;
    Refresh();
}

void LButton::HotSpotResult(ControlPartCode) { BroadcastValueMessage(); }

void LButton::DrawSelf() { DrawGraphic(mPushed ? mPushedID : mNormalID); }

void LButton::DrawGraphic(ResIDT inGraphicID)
{
    const std::string name = "icns/" + std::to_string(inGraphicID) + ".txt";
    const EmbeddedResource* res = FindEmbeddedResource(name.c_str());
    if (res == nullptr) return;
    const std::string art(reinterpret_cast<const char*>(res->data), res->size);
    Rect frame;
    CalcLocalFrameRect(frame);
    // The drawing below changes the port's pen colour for each dot, so the old colour is kept and
    // put back at the end.
    RGBColor saved;
    GetForeColor(&saved);
    PenNormal();
    size_t start = 0;
    for (SInt16 y = 0; y < 16 && start < art.size(); ++y) {
        size_t end = art.find('\n', start);
        // A last line without a newline runs to the end of the text; the next start then lies past
        // it and ends the loop.
        if (end == std::string::npos) end = art.size();
        for (SInt16 x = 0; x < 16 && start + static_cast<size_t>(x) < end; ++x) {
            RGBColor c;
            switch (art[start + static_cast<size_t>(x)]) {
            case 'X': c = {0x2828, 0x2828, 0x2828}; break;
            case 'o': c = {0xFFFF, 0xFFFF, 0xFFFF}; break;
            case 'r': c = {0xCCCC, 0x2828, 0x2828}; break;
            case 'g': c = {0x2828, 0x9696, 0x3C3C}; break;
            case 'b': c = {0x2828, 0x5A5A, 0xC8C8}; break;
            case 'y': c = {0xF0F0, 0xC8C8, 0x2828}; break;
            // Other characters paint nothing, so what lies behind the button shows through.
            default: continue;
            }
            // The pressed look of a button without a pressed icon: darker.
            if (mPushed && mPushedID == mNormalID)
                c = {static_cast<UInt16>(c.red / 2), static_cast<UInt16>(c.green / 2), static_cast<UInt16>(c.blue / 2)};
            RGBForeColor(&c);
            // One dot per character: in a frame at top 10, left 20, row 2 and column 3 give the
            // rectangle 12, 23, 13, 24 (top, left, bottom, right).
            Rect dot = {static_cast<SInt16>(frame.top + y), static_cast<SInt16>(frame.left + x),
                        static_cast<SInt16>(frame.top + y + 1), static_cast<SInt16>(frame.left + x + 1)};
            PaintRect(&dot);
        }
        start = end + 1;
    }
    RGBForeColor(&saved);
}
