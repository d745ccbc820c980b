#pragma once
// Where a rendered string table put its cells, and its pixels: the tests of
// the renderer and of the windows that draw through it read the same way.
#include "Platform/QuickDraw/QDOffscreen.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/Strings/SStringTableRender.h"
#include "SClass/Utilities/Pic.h"

#include <vector>

// A measured size of the table's lists (negative ones hold the complement).
inline SInt32 RenderProbeSize(LArray& sizes, SInt32 index)
{
    SInt32 v = 0;
    sizes.FetchItemAt(index + 1, &v);
    return v < 0 ? ~v : v;
}

// The rectangle of (row, col) as Render lays it out: after the outer
// border, each cell starting where the one before it ends.
inline Rect RenderProbeCellRect(SStringTableRender& table, SInt32 outerPixels, SInt32 row, SInt32 col)
{
    LArray* widths = nullptr;
    LArray* heights = nullptr;
    table.GetTableDimensions(widths, heights, false);
    SInt32 top = outerPixels, left = outerPixels;
    for (SInt32 r = 0; r < row; ++r) top += RenderProbeSize(*heights, r);
    for (SInt32 c = 0; c < col; ++c) left += RenderProbeSize(*widths, c);
    return Rect{SInt16(top), SInt16(left), SInt16(top + RenderProbeSize(*heights, row)),
                SInt16(left + RenderProbeSize(*widths, col))};
}

// A picture played into a 32-bit world of its own size over a background
// colour; the pixels row by row as RGB colours.
struct RenderProbePixels {
    SInt16 width = 0, height = 0;
    std::vector<RGBColor> pixels;

    RGBColor At(SInt16 h, SInt16 v) const { return pixels[size_t(v) * size_t(width) + size_t(h)]; }

    static RenderProbePixels Of(Pic& picture, const Rect& frame, RGBColor background)
    {
        QyEnsureGuiApplication();
        RenderProbePixels out;
        out.width = SInt16(frame.right - frame.left);
        out.height = SInt16(frame.bottom - frame.top);
        CGrafPtr savedPort = nullptr;
        GDHandle savedDevice = nullptr;
        GetGWorld(&savedPort, &savedDevice);
        GWorldPtr world = nullptr;
        const Rect bounds{0, 0, out.height, out.width};
        NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0);
        SetGWorld(world, nullptr);
        RGBForeColor(&background);
        PaintRect(&bounds);
        Rect where = bounds;
        picture.Draw(&where);
        out.pixels.reserve(size_t(out.width) * size_t(out.height));
        for (SInt16 v = 0; v < out.height; ++v)
            for (SInt16 h = 0; h < out.width; ++h) {
                RGBColor c;
                GetCPixel(h, v, &c);
                out.pixels.push_back(c);
            }
        SetGWorld(savedPort, savedDevice);
        DisposeGWorld(world);
        return out;
    }
};

inline bool RenderProbeSame(const RGBColor& a, const RGBColor& b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}
