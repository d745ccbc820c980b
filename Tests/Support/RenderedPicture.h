#pragma once
// A picture drawn into a white 32-bit world of its own size, its pixels read
// back for checks and written as a PNG for a look.
#include "Platform/QuickDraw/QDOffscreen.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/ListsAndIterators/TSArray.h"
#include "SClass/Strings/SString.h"
#include "SClass/Utilities/CMultiPlotBitMap.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPNG.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

// The picture drawn into a white 32-bit world of its frame: pixel (h, v).
struct RenderedPicture {
    SInt16 width, height;
    std::vector<RGBColor> pixels;
    RGBColor At(SInt32 h, SInt32 v) const { return pixels[size_t(v) * size_t(width) + size_t(h)]; }

    RenderedPicture(PicItem* pic, SInt16 w, SInt16 h) : width(w), height(h)
    {
        CMultiPlotBitMap world(32, w, h, RGBColor{65535, 65535, 65535});
        world.BeginDrawing();
        Rect frame{0, 0, h, w};
        pic->Draw(&frame);
        world.EndDrawing();
        world.SetAsCurrentGWorld();
        pixels.resize(size_t(w) * size_t(h));
        for (SInt16 v = 0; v < h; ++v)
            for (SInt16 x = 0; x < w; ++x) GetCPixel(x, v, &pixels[size_t(v) * size_t(w) + size_t(x)]);
        world.RestoreCurrentGWorld();
    }
    // The first row from the top with a dark pixel (all channels below
    // half); height when there is none.
    SInt32 TopmostDarkRow() const
    {
        for (SInt32 v = 0; v < height; ++v)
            for (SInt32 h = 0; h < width; ++h) {
                const RGBColor p = At(h, v);
                if (p.red < 0x8000 && p.green < 0x8000 && p.blue < 0x8000) return v;
            }
        return height;
    }
    // Written under the test executable's folder, in screenshots/.
    void WritePNG(const char* name)
    {
        auto dir = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "screenshots";
        std::filesystem::create_directories(dir);
        TSArray<RGBColor> list;
        for (size_t i = 0; i < pixels.size(); ++i) list[SInt32(i)] = pixels[i];
        Rect r{0, 0, height, width};
        SString bytes;
        RGBColor key{0, 0, 0};
        ASSERT_TRUE(SPNG::ConstructPNG(list, r, bytes, false, key));
        std::ofstream((dir / name).string(), std::ios::binary)
            .write(static_cast<const char*>(bytes), std::streamsize(bytes.Length()));
    }
};
