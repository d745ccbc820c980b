// Quarter turns of pixel maps: the bitmap rendition of turned text, also
// used by the graph window.
#include "SClass/ObjectDrawing/ObTextLayout.h"

#include "Platform/Framework/LException.h"
#include "Platform/QuickDraw/QDOffscreen.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "SClass/Utilities/StPicTextState.h"

#include <cstddef>
#include <cstring>
#include <vector>

namespace {

// Pixel (row, column) of a map with rowBytes bytes a row and bits-bit pixels,
// sub-byte pixels packed most significant first.
UInt32 RotationGetPixel(const UInt8* base, SInt32 rowBytes, SInt16 bits, SInt32 row, SInt32 column)
{
    // The offset is worked out in ptrdiff_t, so that on 64-bit builds a large row times rowBytes
    // does not overflow SInt32.
    const UInt8* line = base + static_cast<std::ptrdiff_t>(row) * rowBytes;
    switch (bits) {
        case 32: {
            UInt32 v;
            // memcpy asks for no alignment and keeps the bytes in memory order. RotationSetPixel
            // stores them the same way, so the pixel's byte order does not matter to a turn.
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
            // With 2-bit pixels, column 5 lies in byte 5 / 4 = 1 as its second pixel: shift = 8 -
            // 2 * (1 + 1) = 4, and the mask 3 then keeps bits 5 and 4 of the byte.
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
            // With 4-bit pixels, column 3 is the second pixel of byte 1: shift is 0 and mask is
            // 0x0F, so the upper half of the byte, column 2, keeps its value.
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
    // The source's depth is used for reading and writing alike, so both maps must have the same
    // pixel size; RotatedBitmapText creates its two worlds with one depth for this.
    const SInt16 bits = (**source).pixelSize;
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 32) return;
    const SInt32 width = static_cast<SInt32>(area->right) - area->left;
    const SInt32 height = static_cast<SInt32>(area->bottom) - area->top;
    if (width <= 0 || height <= 0) return;
    // The counts the worlds report: a 14-bit mask would cut rows of 16,384
    // bytes and more (4,096 pixels of 32 bits).
    const SInt32 srcRowBytes = GetPixRowBytes(source);
    // Each map needs its own row length, because the turned map has width and height exchanged.
    const SInt32 dstRowBytes = GetPixRowBytes(destination);
    const auto* src = reinterpret_cast<const UInt8*>(GetPixBaseAddr(source));
    auto* dst = reinterpret_cast<UInt8*>(GetPixBaseAddr(destination));
    if (src == nullptr || dst == nullptr) return;
    for (SInt32 i = 0; i < height; ++i)
        for (SInt32 j = 0; j < width; ++j) {
            // In an area 3 wide and 2 high, the pixel at row 0, column 0 goes to row 2, column 0
            // turning right and to row 0, column 1 turning left. Rows of the source become columns
            // of the destination.
            const UInt32 pixel = RotationGetPixel(src, srcRowBytes, bits, i, j);
            if (rotation == kRotationRight)
                RotationSetPixel(dst, dstRowBytes, bits, width - 1 - j, i, pixel);
            else
                RotationSetPixel(dst, dstRowBytes, bits, j, height - 1 - i, pixel);
        }
}

namespace {

// Offscreen worlds disposed on every exit path.
class StRotationWorld {
public:
    StRotationWorld(SInt16 depth, const Rect& bounds)
    {
        // When this throws, the destructor does not run, so the destructor can count on a world
        // that exists. The pixels stay locked for the object's whole life, which keeps the base
        // addresses RotateBitmap takes valid.
        if (NewGWorld(&fWorld, depth, &bounds, nullptr, nullptr, 0) != noErr || fWorld == nullptr) Throw_('nilP');
        LockPixels(GetGWorldPixMap(fWorld));
    }
    ~StRotationWorld()
    {
        UnlockPixels(GetGWorldPixMap(fWorld));
        DisposeGWorld(fWorld);
    }
    // A copy would dispose the same world a second time.
    StRotationWorld(const StRotationWorld&) = delete;
    StRotationWorld& operator=(const StRotationWorld&) = delete;
    GWorldPtr Get() const { return fWorld; }

private:
    GWorldPtr fWorld = nullptr;
};

// The recording is suspended while the turned text is drawn: its one
// rotated-text record stands for all of it.
class StRotatedTextRecordingPause {
public:
    // The saved pointer goes back in the destructor, so recording resumes after an exception too.
    // Pauses may nest: an inner one saves and restores null.
    StRotatedTextRecordingPause() : fSaved(sPicGraph.fLastPic) { sPicGraph.fLastPic = nullptr; }
    ~StRotatedTextRecordingPause() { sPicGraph.fLastPic = fSaved; }
    StRotatedTextRecordingPause(const StRotatedTextRecordingPause&) = delete;
    StRotatedTextRecordingPause& operator=(const StRotatedTextRecordingPause&) = delete;

private:
    Pic* fSaved;
};

// The payload travels in a temporary handle that is disposed after the call. An empty payload, or
// a handle that cannot be allocated, sends the comment with size 0 and no data.
void RotatedTextComment(SInt16 kind, const std::vector<UInt8>& payload)
{
    Handle data = nullptr;
    if (!payload.empty()) {
        data = NewHandle(static_cast<Size>(payload.size()));
        if (data != nullptr) std::memcpy(*data, payload.data(), payload.size());
    }
    ::PicComment(kind, static_cast<SInt16>(data != nullptr ? payload.size() : 0), data);
    if (data != nullptr) DisposeHandle(data);
}

}  // namespace

// Measures the text, draws it level into the world flat, lets RotateBitmap turn that into the
// world turned, and copies the result onto the port that was current on entry.
void RotatedBitmapText(SInt16 h, SInt16 v, const SString& text, ERotation rotation, const TextTraitsRecord& traits)
{
    // Starts as true, so that empty text returns early just as text made only of spaces does.
    bool blank = true;
    for (SInt32 i = 0; i < text.Length() && blank; ++i) blank = text.Data()[i] == ' ';
    if (blank) return;
    CGrafPtr savedPort = nullptr;
    GDHandle savedDevice = nullptr;
    GetGWorld(&savedPort, &savedDevice);
    StPicTextState textState;
    try {
        FontInfo info{};
        SetTextMode(traits, &info);
        const SInt32 w = text.TextWidth(0, text.Length());
        const SInt32 thick = info.ascent + info.descent;
        if (w <= 0 || thick <= 0) {
            SetGWorld(savedPort, savedDevice);
            return;
        }
        // The baseline runs along column h, ending at v: the glyphs' tops face
        // right turning left (clockwise), left turning right.
        const SInt16 destLeft = static_cast<SInt16>(rotation == kRotationRight ? h - info.ascent : h - info.descent);
        // With h 100, v 200, ascent 9, descent 3 and w 50, the columns are 91 to 103 turning right
        // and 97 to 109 turning left, and the rows 150 to 200 in both cases.
        const Rect dest{static_cast<SInt16>(v - w), destLeft, v, static_cast<SInt16>(destLeft + thick)};
        // Rect lists top, left, bottom, right: source is the turned shape, w high and thick wide,
        // while textBounds below is the level one, thick high and w wide.
        const Rect source{0, 0, static_cast<SInt16>(w), static_cast<SInt16>(thick)};
        SInt16 depth = 32;
        {
            // Depth 0 leaves the choice of depth to NewGWorld. The probe only reports that choice,
            // which both working worlds then share, and it is disposed at the end of this block.
            StRotationWorld probe(0, source);
            depth = GetPixDepth(GetGWorldPixMap(probe.Get()));
        }
        StRotationWorld turned(depth, source);
        const Rect textBounds = rotation == kRotationNone ? source
                                                           : Rect{0, 0, static_cast<SInt16>(thick), static_cast<SInt16>(w)};
        StRotationWorld flat(depth, textBounds);
        // The new port has its own text state, so font, size, face and colour are set again below;
        // SetTextMode above applied to the caller's port.
        SetGWorld(flat.Get(), nullptr);
        // Pixels without text must be background for the srcOr copy to leave the port unchanged
        // there. The world turned needs no erasing, since the turn writes its whole area.
        EraseRect(&textBounds);
        ClipRect(&textBounds);
        ::MoveTo(0, static_cast<SInt16>(textBounds.bottom - info.descent));
        ::TextFont(traits.fontNumber);
        ::TextSize(traits.size);
        ::TextFace(static_cast<StyleParameter>(traits.style));
        ::RGBForeColor(&traits.color);
        ::DrawText(text.Data(), 0, static_cast<SInt16>(text.Length()));
        RotateBitmap(rotation, &textBounds, GetGWorldPixMap(flat.Get()), GetGWorldPixMap(turned.Get()));
        // The caller's port must be current again before the copy, as it is the destination.
        SetGWorld(savedPort, savedDevice);
        CopyBits(GetPortBitMapForCopyBits(turned.Get()), GetPortBitMapForCopyBits(savedPort), &source, &dest, srcOr,
                 nullptr);
    } catch (...) {
        SetGWorld(savedPort, savedDevice);
        throw;
    }
}

void PicDrawRotatedText(SInt16 h, SInt16 v, SInt16 angle, SInt16 flip, const SString& text,
                        const TextTraitsRecord& traits)
{
    // Declared before textState and so destroyed after it: whatever textState does on leaving
    // still happens with recording off.
    StRotatedTextRecordingPause paused;
    StPicTextState textState;
    // Only the sign of angle selects the turn, and 0 counts as left; the value itself goes into
    // the comment below.
    const ERotation rotation = angle < 0 ? kRotationRight : kRotationLeft;
    ::MoveTo(h, v);
    RotatedTextComment(190, {});
    RotatedTextComment(191, {});
    // The angle is stored high byte first: 90 gives the bytes 0x00 and 0x5A, -90 gives 0xFF and
    // 0xA6.
    RotatedTextComment(150, {0, static_cast<UInt8>(flip), static_cast<UInt8>(UInt16(angle) >> 8),
                             static_cast<UInt8>(angle & 0xFF), 0, 0});
    RotatedTextComment(154, std::vector<UInt8>(8, 0));
    const SInt32 w = text.TextWidth(0, text.Length());
    FontInfo info{};
    SetTextMode(traits, &info);
    const SInt32 lineHeight = info.ascent + info.leading + info.descent;
    // Turning left with h 100, v 200, a line height of 13 and w 50, the text starts at (87, 150);
    // turning right it starts at (h, v) itself.
    const SInt16 startH = static_cast<SInt16>(rotation == kRotationLeft ? h - lineHeight : h);
    const SInt16 startV = static_cast<SInt16>(rotation == kRotationLeft ? v - w : v);
    {
        // Devices that turn text by the comments get this; the screen does not.
        RgnHandle saved = NewRgn();
        GetClip(saved);
        const Rect nowhere{0, 0, 0, 0};
        ClipRect(&nowhere);
        ::MoveTo(startH, startV);
        ::DrawText(text.Data(), 0, static_cast<SInt16>(text.Length()));
        // The clip must be back before the bitmap rendition, which would otherwise be clipped away
        // as well.
        SetClip(saved);
        DisposeRgn(saved);
    }
    // The visible rendition lies where a device turning the text about its
    // start would show it.
    ::MoveTo(h, v);
    // Takes v and not startV, because RotatedBitmapText expects the lower end of the text and
    // subtracts the width itself.
    RotatedBitmapText(rotation == kRotationLeft ? startH : h, v, text, rotation, traits);
    RotatedTextComment(151, {});
}
