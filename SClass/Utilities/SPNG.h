#pragma once
// A minimal PNG writer: truecolour, 8 bits per sample, no interlace, filter
// None on every row, one IDAT chunk, an optional transparent key colour.
// Used for the bitmaps and embedded pictures of the SVG rendering.
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/ListsAndIterators/TSArray.h"
#include "SClass/Strings/SString.h"

class SPNG {
public:
    // Appends the PNG of pixels (row order, top row first) to out; the image
    // is r.right - r.left wide and r.bottom - r.top high. Only the high byte
    // of each component is used. A side of 0 or less, or a pixel count that
    // is not width x height, appends nothing and answers false.
    static bool ConstructPNG(TSArray<RGBColor>& pixels, Rect& r, SString& out, bool transparent,
                             RGBColor& key);
    // Length, type, data, CRC of type and data; numbers big-endian.
    static void AppendChunk(SString& out, unsigned long type, SString& data);
    // CRC-32 as PNG has it (reflected polynomial 0xEDB88320).
    static unsigned long ComputeCRC(char* bytes, long n);
    static unsigned long Update_CRC(unsigned long crc, unsigned char* bytes, int n);
    static void Make_CRC_Table();

    // Built on first use, kept for the rest of the run.
    static unsigned long* crc_Table;
};
