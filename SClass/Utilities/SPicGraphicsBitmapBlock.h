#pragma once
// The operands of a recorded bitmap ("GB"): its bounds, where it goes, the
// transparency flag and key colour, then width x height pixels as RGBColor
// rows. The text, SVG and PDF renderers read it through this one reader.
#include "SClass/ListsAndIterators/TSArray.h"
#include "SClass/Utilities/SPicGraphics.h"

#include <algorithm>
#include <cstring>

struct SPicBitmapBlock {
    Rect bounds{};
    Rect dst{};
    UInt8 transparentFlag = 0;
    RGBColor key{};
    SInt64 width = 0;    // of bounds, 0 when inverted
    SInt64 height = 0;
    bool complete = false;   // the record holds every pixel
};

// Reads the block at rec's position and moves past its pixels (to the end,
// failing the internal check, when the record holds fewer). pixels, when
// given, receive width x height pixels when the record holds them all and
// stay empty otherwise.
inline SPicBitmapBlock ReadPicBitmapBlock(SPicGraphObject& rec, TSArray<RGBColor>* pixels)
{
    SPicBitmapBlock block;
    rec >> block.bounds >> block.dst >> block.transparentFlag >> block.key;
    block.width = std::max(0, block.bounds.right - block.bounds.left);
    block.height = std::max(0, block.bounds.bottom - block.bounds.top);
    const SInt64 count = block.width * block.height;
    const SInt64 bytes = count * static_cast<SInt64>(sizeof(RGBColor));
    const SInt32 start = rec.fPosition;
    block.complete = bytes <= static_cast<SInt64>(rec.fRecord->Length()) - start;
    if (pixels != nullptr && block.complete && count > 0) {
        (*pixels)[static_cast<SInt32>(count) - 1] = RGBColor{};
        std::memcpy(pixels->GetData(), rec.fRecord->Data() + start, static_cast<size_t>(bytes));
    }
    rec.SkipBytes(bytes);
    return block;
}
