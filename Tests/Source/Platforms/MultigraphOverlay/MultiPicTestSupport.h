#pragma once
// What a multi-picture view shows on screen: a first drawing makes the
// bitmaps, a second one is recorded and rendered into pixels.
#include "SClass/Utilities/Pic.h"
#include "Source/UI/Platforms/MultigraphOverlay/GMultiPicView.h"
#include "Tests/Support/RenderedPicture.h"

#include <cstdlib>
#include <functional>

inline RenderedPicture RenderMultiPicScreen(GMultiPicView& view, const std::function<void()>& drawSelf)
{
    drawSelf();
    Rect frame = view.GetDrawingRect();
    Pic pic("screen");
    {
        StPicOpen open(&pic, frame);
        drawSelf();
    }
    return RenderedPicture(&pic, SInt16(frame.right - frame.left), SInt16(frame.bottom - frame.top));
}

inline bool MultiPicNearColor(const RGBColor& c, const RGBColor& want)
{
    return std::abs(int(c.red) - int(want.red)) < 2000 && std::abs(int(c.green) - int(want.green)) < 2000 &&
           std::abs(int(c.blue) - int(want.blue)) < 2000;
}

inline SPaneInfo MultiPicPaneInfo(SInt16 w, SInt16 h)
{
    SPaneInfo info;
    info.width = w;
    info.height = h;
    return info;
}
