// The grid of tiles on a printed page: how many columns and rows, where the
// block sits on the body and how free space is spread between the cells.
#include "Source/Data/Utilities/FPrinting.h"

#include <algorithm>

std::pair<SInt32, SInt32> TileGrid(const TileArrangement& inArrangement)
{
    const SInt32 last = std::max<SInt32>(inArrangement.panels, 1) - 1;
    // A count of 0 or less would divide by zero; one column or row stands in.
    const SInt32 dimension = std::max<SInt32>(inArrangement.dimension, 1);
    const SInt32 columns = inArrangement.fillAcross ? dimension : last / dimension + 1;
    return {columns, last / columns + 1};
}

void FPrint::CalculateLayout(SDimension32 inBody, SDimension32 inCell, TileArrangement inArrangement, long& outHLeft,
                             long& outVLeft, SPoint32& outOrigin, SPoint32& ioGap, long inTop)
{
    const auto [columns, rows] = TileGrid(inArrangement);
    outHLeft = long(inBody.width) - long(inCell.width) * columns;
    outVLeft = long(inBody.height) - long(rows) * inCell.height;

    const bool spreadDown = inArrangement.spread == 2 || inArrangement.spread == 4;
    const bool spreadAcross = inArrangement.spread == 3 || inArrangement.spread == 4;
    if (inArrangement.spread == 1) {
        // One gap both ways; an axis of one cell offers its whole side.
        const long across = columns > 1 ? outHLeft / (columns - 1) : long(inBody.width);
        const long down = rows > 1 ? outVLeft / (rows - 1) : long(inBody.height);
        const long gap = std::min(across, down);
        ioGap.h = SInt32(gap);
        ioGap.v = SInt32(gap);
        if (columns > 1) outHLeft -= gap * (columns - 1);
        if (rows > 1) outVLeft -= gap * (rows - 1);
    }
    // With a single cell on an axis there is nothing to spread it between.
    if (spreadDown && rows > 1) {
        ioGap.v = SInt32(outVLeft / (rows - 1));
        outVLeft = 0;
    }
    if (spreadAcross && columns > 1) {
        ioGap.h = SInt32(outHLeft / (columns - 1));
        outHLeft = 0;
    }

    const SInt32 position = inArrangement.placement >= 0 && inArrangement.placement <= 8 ? inArrangement.placement : 4;
    const long column = position % 3, row = position / 3;
    outOrigin.h = SInt32(column == 0 ? 0 : column == 1 ? outHLeft / 2 : outHLeft);
    outOrigin.v = SInt32(inTop + (row == 0 ? 0 : row == 1 ? outVLeft / 2 : outVLeft));
}
