/*
 * Draws small row icons by painting runs of equal characters from text art as coloured rectangles.
 * An icon ID is first reduced to an art ID, which picks both the cached art and its two colours,
 * so kinds that share art look alike. Both public functions take this path and treat art ID 0 or a
 * missing suite as no icon.
 */
#include "Source/Documents/Workspace/TwistWidgets/TwistNodeIcons.h"

#include "SClass/PanesAndViews/STwistTriangle.h"
#include "SClass/Utilities/SPicGraphics.h"

#include <map>
#include <memory>

namespace {

struct TwistNodeIconLook {
    RGBColor outline;
    RGBColor fill;
};

// Analysis kinds without art of their own share the graph's; populations of
// the special gate kinds (magnetic, outside, tree, background, Boolean,
// referential, tethered) share the population's.
SInt32 TwistNodeIconArtID(SInt32 iconID)
{
    // 0 means no art. For example 10 gives 4, 83 gives 3, and 6 gives 0.
    switch (iconID) {
    case 2: case 3: case 4: case 5: case 8: return iconID;
    case 72: case 73: case 74: case 75: case 76: case 83: case 85: return 3;
    default: return iconID > 8 && iconID <= 13 ? 4 : 0;
    }
}

TwistNodeIconLook TwistNodeIconLookOf(SInt32 artID)
{
    switch (artID) {
    case 2: return {{0x2000, 0x2000, 0x6000}, {0xF000, 0xF000, 0xFFFF}};
    case 3: return {{0x6000, 0x1000, 0x1000}, {0xFFFF, 0xC000, 0x4000}};
    case 4: return {{0x1000, 0x4000, 0x1000}, {0x6000, 0xD000, 0x6000}};
    case 5: return {{0x3000, 0x3000, 0x3000}, {0xE800, 0xE800, 0xFFFF}};
    default: return {{0x5000, 0x3800, 0x0000}, {0xFFFF, 0xE000, 0x8000}};
    }
}

const STwistIconSuite* TwistNodeIconArt(SInt32 artID)
{
    static std::map<SInt32, std::unique_ptr<STwistIconSuite>> sLoaded;
    auto found = sLoaded.find(artID);
    // A failed load is stored as null too, so missing art is looked for once and not at every
    // redraw.
    if (found == sLoaded.end())
        found = sLoaded.emplace(artID, std::unique_ptr<STwistIconSuite>(SLoadTwistIconSuite(static_cast<ResIDT>(artID))))
                    .first;
    return found->second.get();
}

}  // namespace

bool TwistNodeIconExists(SInt32 iconID)
{
    const SInt32 art = TwistNodeIconArtID(iconID);
    return art != 0 && TwistNodeIconArt(art) != nullptr;
}

void PlotTwistNodeIcon(SInt32 iconID, const Rect& box, SInt16 clipRight)
{
    const SInt32 art = TwistNodeIconArtID(iconID);
    if (art == 0) return;
    const STwistIconSuite* suite = TwistNodeIconArt(art);
    if (suite == nullptr) return;
    const TwistNodeIconLook look = TwistNodeIconLookOf(art);
    // A box from 10 to 30 is 20 high, so the icon starts at 12.
    const SInt16 top = static_cast<SInt16>(box.top + (box.bottom - box.top - 16) / 2);
    for (SInt16 y = 0; y < 16; ++y) {
        const auto& row = suite->rows[static_cast<size_t>(y)];
        SInt16 x = 0;
        while (x < 16) {
            const char c = row[static_cast<size_t>(x)];
            // Equal neighbours are painted as one rectangle; characters other than 'X' and 'o'
            // leave the background showing.
            SInt16 run = 1;
            while (x + run < 16 && row[static_cast<size_t>(x + run)] == c) ++run;
            if (c == 'X' || c == 'o') {
                Rect cell = {static_cast<SInt16>(top + y), static_cast<SInt16>(box.left + x),
                             static_cast<SInt16>(top + y + 1), static_cast<SInt16>(box.left + x + run)};
                // A run crossing clipRight is shortened, and one wholly beyond it becomes empty
                // and is skipped.
                if (cell.right > clipRight) cell.right = clipRight;
                if (cell.right > cell.left) sPicGraph.PaintRect(cell, c == 'X' ? look.outline : look.fill);
            }
            x = static_cast<SInt16>(x + run);
        }
    }
}
