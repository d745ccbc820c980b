/*
 * Reads one window of bytes at a stream's marker, finds the text between two optional delimiters
 * in it, copies that text out as a C string and places the marker by what was consumed rather than
 * by what was read.
 */
#include "SClass/FilesAndStreams/SStreamText.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace StreamText {

SInt32 GetBlock(LStream& ioStream, char* outText, char inStart, char inEnd, SInt16 inMaxLen)
{
    const SInt32 m = ioStream.GetMarker();
    const SInt32 size = std::max<SInt32>(inMaxLen, 0);
    unsigned char small[256];
    std::unique_ptr<unsigned char[]> large;
    unsigned char* w = small;
    if (size > static_cast<SInt32>(sizeof small)) {
        large = std::make_unique<unsigned char[]>(static_cast<size_t>(size));
        w = large.get();
    }
    const SInt32 n = size > 0 ? ioStream.ReadData(w, size) : 0;

    SInt32 i = 0;
    bool skippedStart = false;
    if (inStart != 0) {
        while (i < n && w[i] != static_cast<unsigned char>(inStart))
            ++i;
        if (i < n) {
            ++i;
            skippedStart = true;
        }
    }
    const SInt32 from = i;
    SInt32 copyEnd = from;
    SInt32 consumed;
    if (inStart != 0 && !skippedStart) {
        consumed = n;
    } else {
        // With '(' and ')' as delimiters, the window "x(ab)y" gives from 2, copyEnd 4 and consumed
        // 5: outText is "ab" and the marker lands on y.
        while (i < n && (inEnd == 0 || w[i] != static_cast<unsigned char>(inEnd)))
            ++i;
        if (i < n) {
            copyEnd = i;
            consumed = i + 1;
        } else if (skippedStart) {
            copyEnd = n;
            consumed = n + 1;
        } else {
            // Without a start delimiter the last byte read is never copied.
            copyEnd = std::max<SInt32>(n - 1, from);
            consumed = n;
        }
    }
    std::memcpy(outText, w + from, static_cast<size_t>(copyEnd - from));
    outText[copyEnd - from] = 0;
    // ReadData has already moved the marker, so the new position is counted from m, saved before
    // the read.
    ioStream.SetMarker(m + consumed, streamFrom_Start);
    return ioStream.GetMarker() < ioStream.GetLength() ? consumed : -1;
}

}  // namespace StreamText
