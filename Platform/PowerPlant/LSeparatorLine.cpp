/*
 * Draws a two-tone rule in the middle of the pane's frame: a grey line with a white one directly
 * below it, or to its right when upright. A square frame counts as upright.
 */
#include "Platform/PowerPlant/LSeparatorLine.h"

#include "Platform/QuickDraw/Quickdraw.h"

LSeparatorLine::LSeparatorLine(const SPaneInfo& inPaneInfo) : LPane(inPaneInfo) { mClassID = class_ID; }

LSeparatorLine::LSeparatorLine(LStream* inStream) : LPane(inStream) {}

void LSeparatorLine::DrawSelf()
{
    Rect r;
    CalcLocalFrameRect(r);
    // The one-pixel pen matters, as the two lines lie side by side.
    PenNormal();
    const RGBColor dark = {0x8888, 0x8888, 0x8888};
    const RGBColor light = {0xFFFF, 0xFFFF, 0xFFFF};
    if (IsHorizontal()) {
        // For top 0 and bottom 10 this is 4, so the pair fills rows 4 and 5.
        SInt16 v = static_cast<SInt16>((r.top + r.bottom) / 2 - 1);
        RGBForeColor(&dark);
        MoveTo(r.left, v);
        // LineTo draws its end point too, so the line stops one pixel before the frame's right
        // edge.
        LineTo(static_cast<SInt16>(r.right - 1), v);
        RGBForeColor(&light);
        MoveTo(r.left, static_cast<SInt16>(v + 1));
        LineTo(static_cast<SInt16>(r.right - 1), static_cast<SInt16>(v + 1));
    } else {
        SInt16 h = static_cast<SInt16>((r.left + r.right) / 2 - 1);
        RGBForeColor(&dark);
        MoveTo(h, r.top);
        LineTo(h, static_cast<SInt16>(r.bottom - 1));
        RGBForeColor(&light);
        MoveTo(static_cast<SInt16>(h + 1), r.top);
        LineTo(static_cast<SInt16>(h + 1), static_cast<SInt16>(r.bottom - 1));
    }
}
