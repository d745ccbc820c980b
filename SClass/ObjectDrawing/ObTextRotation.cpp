// Quarter turns of pixel maps: the bitmap rendition of turned text, also
// used by the graph window.
#include "SClass/ObjectDrawing/ObTextLayout.h"

#include "Platform/QuickDraw/QDOffscreen.h"

#include <cstddef>
#include <cstring>

namespace {

// Pixel (row, column) of a map with rowBytes bytes a row and bits-bit pixels,
// sub-byte pixels packed most significant first.
UInt32 RotationGetPixel(const UInt8* base, SInt32 rowBytes, SInt16 bits, SInt32 row, SInt32 column)
{
    const UInt8* line = base + static_cast<std::ptrdiff_t>(row) * rowBytes;
    switch (bits) {
        case 32: {
            UInt32 v;
            std::memcpy(&v, line + static_cast<std::ptrdiff_t>(column) * 4, 4);
            return v;
        }
        case 16: {
            UInt16 v;
            std::memcpy(&v, line + static_cast<std::ptrdiff_t>(column) * 2, 2);
            return v;
        }
        case 8: return line[column];
        default: {
            const SInt32 perByte = 8 / bits;
            const SInt32 shift = 8 - bits * (column % perByte + 1);
            return (line[column / perByte] >> shift) & ((1u << bits) - 1);
        }
    }
}

void RotationSetPixel(UInt8* base, SInt32 rowBytes, SInt16 bits, SInt32 row, SInt32 column, UInt32 value)
{
    UInt8* line = base + static_cast<std::ptrdiff_t>(row) * rowBytes;
    switch (bits) {
        case 32: std::memcpy(line + static_cast<std::ptrdiff_t>(column) * 4, &value, 4); break;
        case 16: {
            const UInt16 v = static_cast<UInt16>(value);
            std::memcpy(line + static_cast<std::ptrdiff_t>(column) * 2, &v, 2);
            break;
        }
        case 8: line[column] = static_cast<UInt8>(value); break;
        default: {
            // Only the target pixel's bits of the byte change.
            const SInt32 perByte = 8 / bits;
            const SInt32 shift = 8 - bits * (column % perByte + 1);
            const UInt8 mask = static_cast<UInt8>(((1u << bits) - 1) << shift);
            UInt8& b = line[column / perByte];
            b = static_cast<UInt8>((b & ~mask) | ((value << shift) & mask));
        }
    }
}

}  // namespace

void RotateBitmap(ERotation rotation, const Rect* area, PixMapHandle source, PixMapHandle destination)
{
    if (area == nullptr || source == nullptr || *source == nullptr || destination == nullptr ||
        *destination == nullptr)
        return;
    if (rotation == kRotationNone) {
        CopyBits(reinterpret_cast<const BitMap*>(*source), reinterpret_cast<const BitMap*>(*destination), area, area,
                 srcCopy, nullptr);
        return;
    }
    const SInt16 bits = (**source).pixelSize;
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 32) return;
    const SInt32 width = static_cast<SInt32>(area->right) - area->left;
    const SInt32 height = static_cast<SInt32>(area->bottom) - area->top;
    if (width <= 0 || height <= 0) return;
    // The counts the worlds report: a 14-bit mask would cut rows of 16,384
    // bytes and more (4,096 pixels of 32 bits).
    const SInt32 srcRowBytes = GetPixRowBytes(source);
    const SInt32 dstRowBytes = GetPixRowBytes(destination);
    const auto* src = reinterpret_cast<const UInt8*>(GetPixBaseAddr(source));
    auto* dst = reinterpret_cast<UInt8*>(GetPixBaseAddr(destination));
    if (src == nullptr || dst == nullptr) return;
    for (SInt32 i = 0; i < height; ++i)
        for (SInt32 j = 0; j < width; ++j) {
            const UInt32 pixel = RotationGetPixel(src, srcRowBytes, bits, i, j);
            if (rotation == kRotationRight)
                RotationSetPixel(dst, dstRowBytes, bits, width - 1 - j, i, pixel);
            else
                RotationSetPixel(dst, dstRowBytes, bits, j, height - 1 - i, pixel);
        }
}
