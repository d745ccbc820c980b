/*
 * Keeps a plot in an offscreen GWorld and copies it into whatever port is current. BeginDrawing
 * suspends recording through sPicGraph, makes the world current and erases it; EndDrawing undoes
 * the first two in reverse order, so the calls must be paired. The port and device to return to
 * sit in a single pair of fields, so these scopes must not be nested on one bitmap.
 */
#include "SClass/Utilities/CMultiPlotBitMap.h"

#include "Platform/Framework/LException.h"
#include "SClass/Utilities/SPicGraphics.h"

#include <algorithm>
#include <cstring>

CMultiPlotBitMap::CMultiPlotBitMap(short depth, short width, short height, RGBColor backColor)
    : fForeColor{0, 0, 0}, fBackColor(backColor), fWorld(nullptr),
      fBounds{0, 0, std::max<short>(height, 1), std::max<short>(width, 1)}, fDepth(depth),
      fXferMode(srcCopy), fSavedPort(nullptr), fSavedDevice(nullptr)
{
    // The no-fill background copies transparently: the destination stays
    // visible wherever nothing was drawn.
    if (fBackColor == gColorOfNoFill) {
        fBackColor = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
        fXferMode = transparent;
    }
    // The initialiser has raised width and height to at least 1, so a 0 x 0 request still asks for
    // a 1 x 1 world.
    ThrowIfOSErr_(NewGWorld(&fWorld, depth, &fBounds, nullptr, nullptr, 0));
    CGrafPtr port;
    GDHandle device;
    GetGWorld(&port, &device);
    SetGWorld(fWorld, nullptr);
    ::RGBBackColor(&fBackColor);
    ::EraseRect(&fBounds);
    SetGWorld(port, device);
}

CMultiPlotBitMap::~CMultiPlotBitMap()
{
    DisposeGWorld(fWorld);
}

void CMultiPlotBitMap::BeginDrawing()
{
    sPicGraph.OpenBitmap();
    SetAsCurrentGWorld();
    PenState pen;
    GetPenState(&pen);
    ::PenNormal();
    ::RGBForeColor(&fForeColor);
    ::RGBBackColor(&fBackColor);
    ::EraseRect(&fBounds);
    SetPenState(&pen);
}

void CMultiPlotBitMap::EndDrawing()
{
    RestoreCurrentGWorld();
    sPicGraph.CloseBitmap();
}

void CMultiPlotBitMap::CopyFromRect(Rect rect, short mode, RgnHandle maskRgn)
{
    if (mode == -99) mode = fXferMode;
    RGBColor fore, back;
    GetForeColor(&fore);
    GetBackColor(&back);
    // CopyBits colourises with the port's colours, so an unaltered copy needs black on white.
    // White is also what transparent mode leaves out, which matches the no-fill background.
    const RGBColor black = {0, 0, 0};
    const RGBColor white = {0xFFFF, 0xFFFF, 0xFFFF};
    ::RGBForeColor(&black);
    ::RGBBackColor(&white);
    CopyBits(GetPortBitMapForCopyBits(fWorld), GetPortBitMapForCopyBits(QyCurrentPort()), &fBounds, &rect,
             mode, maskRgn);
    ::RGBForeColor(&fore);
    ::RGBBackColor(&back);
}

SInt32 CMultiPlotBitMap::GetObjectSize() const
{
    // Counts pixels at the nominal depth without row padding: 100 x 50 at depth 8 gives 5000
    // bytes.
    return static_cast<SInt32>(fBounds.right - fBounds.left) * (fBounds.bottom - fBounds.top) * fDepth / 8;
}

void CMultiPlotBitMap::GetInfoForDrawing(short& depth, short& width, short& height, RGBColor& backColor,
                                         PixMapHandle& pixMap) const
{
    depth = static_cast<short>(fDepth);
    width = static_cast<short>(fBounds.right - fBounds.left);
    height = static_cast<short>(fBounds.bottom - fBounds.top);
    backColor = fBackColor;
    pixMap = GetGWorldPixMap(fWorld);
}

void CMultiPlotBitMap::OverwriteBitMap(CMultiPlotBitMap* other)
{
    if (other == nullptr || other == this) return;
    PixMapHandle src = GetGWorldPixMap(other->fWorld);
    PixMapHandle dst = GetGWorldPixMap(fWorld);
    const SInt32 srcBytes = GetPixRowBytes(src) * (other->fBounds.bottom - other->fBounds.top);
    const SInt32 dstBytes = GetPixRowBytes(dst) * (fBounds.bottom - fBounds.top);
    // The smaller size limits the copy. Bytes move without conversion, so the image carries over
    // intact only between bitmaps of equal row bytes and depth.
    const SInt32 n = std::min(srcBytes, dstBytes);
    if (n <= 0) return;
    LockPixels(src);
    LockPixels(dst);
    std::memcpy(GetPixBaseAddr(dst), GetPixBaseAddr(src), static_cast<size_t>(n));
    UnlockPixels(dst);
    UnlockPixels(src);
}

void CMultiPlotBitMap::SetAsCurrentGWorld()
{
    GetGWorld(&fSavedPort, &fSavedDevice);
    SetGWorld(fWorld, nullptr);
}

void CMultiPlotBitMap::RestoreCurrentGWorld()
{
    // Clearing the fields afterwards makes a second call do nothing.
    if (fSavedPort != nullptr) SetGWorld(fSavedPort, fSavedDevice);
    fSavedPort = nullptr;
    fSavedDevice = nullptr;
}
