// A picture list drawn as a grid of equal tiles: cell positions, page
// breaks that keep a tile on one page, and the drawing of the grid.
#include "SClass/Utilities/Pic.h"

#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/Utilities/SAnimationCursor.h"
#include "SClass/Utilities/UFailedCheck.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr SDimension16 kTileDefaultPage = {600, 800};
constexpr SInt16 kTileDrawingTitle = 105;   // "Drawing preview..."

// At most kMaxTileLines - 1 lines, so that the positions fit their arrays.
SInt16 TileLinesCapped(SInt16 n)
{
    return std::clamp<SInt16>(n, 0, PicList::kMaxTileLines - 1);
}

// Edges of n tiles of size along one direction, with the break rule: a
// tile that would end on another page than its predecessor starts on the
// next page boundary. pos receives n + 1 entries.
void TileEdges(SInt32 size, SInt32 gap, bool pageBreaks, SInt32 pageSide, SInt16 n, SInt32* pos)
{
    if (n < 0) return;
    if (!pageBreaks) {
        for (SInt32 i = 0; i <= n; ++i) pos[i] = (size + gap) * i;
        return;
    }
    pos[0] = 0;
    for (SInt32 i = 0; i < n; ++i) {
        const SInt32 end = pos[i] + size;
        if (i + 1 < n && (end + gap + size - 1) / pageSide != end / pageSide)
            pos[i + 1] = ((end + pageSide - 1) / pageSide) * pageSide;
        else
            pos[i + 1] = end + gap;
    }
}

SInt32 TileSideCapped(SInt32 side, bool& capped)
{
    if (side > PicList::kTileCoordinateLimit) {
        capped = true;
        return PicList::kTileCoordinateLimit;
    }
    return std::max<SInt32>(side, 0);
}

}  // namespace

void PicList::PrecomputeTilePositions(SDimension16 tile, bool pageBreaks, SInt16 nRows, SInt16 nCols,
                                      SDimension16 spacing, SDimension16 page, SInt32* x, SInt32* y)
{
    // A page side of 0 or less would divide by zero.
    const SInt32 pageWidth = page.width > 0 ? page.width : kTileDefaultPage.width;
    const SInt32 pageHeight = page.height > 0 ? page.height : kTileDefaultPage.height;
    if (x != nullptr) TileEdges(tile.width, spacing.width, pageBreaks, pageWidth, TileLinesCapped(nCols), x);
    if (y != nullptr) TileEdges(tile.height, spacing.height, pageBreaks, pageHeight, TileLinesCapped(nRows), y);
}

Point PicList::GetNthTileStart(UInt32 n, SInt16 nRows, SInt16 nCols, bool rowMajor, const SInt32* x,
                               const SInt32* y, SDimension16 tile, bool& beyond)
{
    beyond = true;
    nRows = TileLinesCapped(nRows);
    nCols = TileLinesCapped(nCols);
    if (nRows <= 0 || nCols <= 0) return Point{0, 0};
    const UInt32 column = rowMajor ? n % UInt32(nCols) : n / UInt32(nRows);
    const UInt32 row = rowMajor ? n / UInt32(nCols) : n % UInt32(nRows);
    // Tiles past the grid have no position.
    if (column >= UInt32(nCols) || row >= UInt32(nRows)) return Point{0, 0};
    const SInt32 left = x[column];
    const SInt32 top = y[row];
    if (left + tile.width > kTileCoordinateLimit || top + tile.height > kTileCoordinateLimit) return Point{0, 0};
    beyond = false;
    return Point{static_cast<SInt16>(top), static_cast<SInt16>(left)};
}

bool PicList::TotalOutputSize(Rect& out, SDimension16 tile, bool pageBreaks, SDimension16 spacing, SDimension16 page,
                              SInt16 nRows, SInt16 nCols)
{
    nRows = TileLinesCapped(nRows);
    nCols = TileLinesCapped(nCols);
    SInt32 x[kMaxTileLines];
    SInt32 y[kMaxTileLines];
    PrecomputeTilePositions(tile, pageBreaks, nRows, nCols, spacing, page, x, y);
    bool capped = false;
    const SInt32 height = TileSideCapped(y[nRows] - spacing.height, capped);
    const SInt32 width = TileSideCapped(x[nCols] - spacing.width, capped);
    out = Rect{0, 0, static_cast<SInt16>(height), static_cast<SInt16>(width)};
    return capped;
}

void PicList::DrawTiled(bool rowMajor, bool countsColumns, SInt16 perLine, const SDimension16* spacing,
                        bool pageBreaks, const SDimension16* page, Rect* outSize, const Rect* clip)
{
    const SInt32 count = static_cast<SInt32>(GetCount());
    if (count == 0) return;

    if (pageBreaks) AssertMsg_(page != nullptr, "pageSize");
    const SDimension16 pageSize = page != nullptr ? *page : kTileDefaultPage;
    const SDimension16 gap = spacing != nullptr ? *spacing : SDimension16{0, 0};

    SInt32 across = perLine;
    if (across == 0) across = static_cast<SInt32>(std::sqrt(static_cast<double>(count))) + 1;
    across = std::max<SInt32>(across, 1);
    const SInt32 lines = (count - 1) / across + 1;
    const SInt32 rows = countsColumns ? lines : across;
    const SInt32 cols = countsColumns ? across : lines;
    AssertMsg_(rows < kMaxTileLines, "nRows < MAXROWS");
    AssertMsg_(cols < kMaxTileLines, "nCols < MAXCOLS");
    // Should a check ever return, the grid still fits the position arrays;
    // items past it are left out.
    const SInt16 nRows = TileLinesCapped(static_cast<SInt16>(std::min<SInt32>(rows, kMaxTileLines - 1)));
    const SInt16 nCols = TileLinesCapped(static_cast<SInt16>(std::min<SInt32>(cols, kMaxTileLines - 1)));

    const Rect frame = TileSize();
    const SDimension16 tile = {static_cast<SInt16>(frame.right - frame.left),
                               static_cast<SInt16>(frame.bottom - frame.top)};
    SInt32 x[kMaxTileLines];
    SInt32 y[kMaxTileLines];
    PrecomputeTilePositions(tile, pageBreaks, nRows, nCols, gap, pageSize, x, y);

    RgnHandle savedClip = NewRgn();
    GetClip(savedClip);
    const bool clipped = clip != nullptr && !EmptyRect(clip);
    try {
        if (clipped) ClipRect(clip);
        SAnimationCursor progress(0, 0, 0, kTileDrawingTitle);
        for (SInt32 i = 0; i < count; ++i) {
            {
                // The tick may run events; the drawing's clip must survive it.
                RgnHandle tickClip = NewRgn();
                GetClip(tickClip);
                progress.DoTick(static_cast<float>(std::max<SInt32>(i - 1, 0)) / count, 1.0f / count, true);
                SetClip(tickClip);
                DisposeRgn(tickClip);
            }
            PicItem* item = GetItem(i + 1);
            if (item == nullptr) continue;
            bool beyond = false;
            const Point corner = GetNthTileStart(static_cast<UInt32>(i), nRows, nCols, rowMajor, x, y, tile, beyond);
            if (beyond) continue;
            const Rect bounds = item->BoundingRect(fTiled);
            if (EmptyRect(&bounds)) continue;
            // A list maps its frame onto the rectangle it is given: that frame
            // keeps its offset inside the tile instead of being stretched over it.
            auto* list = dynamic_cast<PicList*>(item);
            const Rect drawn = list != nullptr ? list->TileSize() : bounds;
            const auto at = [](SInt32 corner, SInt32 side) {
                return static_cast<SInt16>(std::clamp<SInt32>(corner + side, -32768, 32767));
            };
            Rect place = {at(corner.v, drawn.top - bounds.top), at(corner.h, drawn.left - bounds.left),
                          at(corner.v, drawn.bottom - bounds.top), at(corner.h, drawn.right - bounds.left)};
            if (clipped) {
                Rect common;
                if (!SectRect(&place, clip, &common)) continue;
            }
            StPicGroup group(!item->IsGrouped());
            item->Draw(&place);
        }
    } catch (...) {
        SetClip(savedClip);
        DisposeRgn(savedClip);
        throw;
    }
    SetClip(savedClip);
    DisposeRgn(savedClip);

    if (outSize != nullptr)
        *outSize = Rect{0, 0, static_cast<SInt16>(std::clamp<SInt32>(y[nRows] - gap.height, -32768, 32767)),
                        static_cast<SInt16>(std::clamp<SInt32>(x[nCols] - gap.width, -32768, 32767))};
}

PicGraphicSize PicList::LargestTile(bool includeOrigin)
{
    PicGraphicSize largest{0, 0};
    for (SInt32 i = 1; i <= static_cast<SInt32>(GetCount()); ++i) {
        PicItem* item = GetItem(i);
        if (item == nullptr) continue;
        const Rect r = item->BoundingRect(includeOrigin);
        largest.width = std::max<SInt32>(largest.width, static_cast<SInt32>(r.right) - r.left);
        largest.height = std::max<SInt32>(largest.height, static_cast<SInt32>(r.bottom) - r.top);
    }
    return largest;
}
