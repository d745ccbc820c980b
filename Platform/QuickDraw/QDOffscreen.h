#pragma once
// Offscreen graphics worlds: ports that draw into pixels of their own,
// 32-bit direct or 8-bit indexed through a colour table.
#include "Platform/QuickDraw/Quickdraw.h"

struct ColorSpec {
    SInt16 value;
    RGBColor rgb;
};
struct ColorTable {
    SInt32 ctSeed;
    SInt16 ctFlags;
    SInt16 ctSize;          // number of entries - 1
    ColorSpec ctTable[1];
};
typedef ColorTable* CTabPtr;
typedef CTabPtr* CTabHandle;

struct PixMap {
    Ptr baseAddr;
    SInt16 rowBytes;        // with the pixel-map flag 0x8000; GetPixRowBytes gives the full count
    Rect bounds;
    SInt16 pmVersion;
    SInt16 packType;
    SInt32 packSize;
    Fixed hRes;
    Fixed vRes;
    SInt16 pixelType;       // 0 indexed, 16 direct
    SInt16 pixelSize;
    SInt16 cmpCount;
    SInt16 cmpSize;
    UInt32 pixelFormat;
    CTabHandle pmTable;
    void* pmExt;
};
typedef PixMap* PixMapPtr;
typedef PixMapPtr* PixMapHandle;

struct GDevice {
    SInt16 gdRefNum;
    SInt16 gdID;
    SInt16 gdType;
    PixMapHandle gdPMap;
    SInt32 gdFlags;
    Rect gdRect;
};

typedef UInt32 GWorldFlags;
enum {
    pixPurgeBit = 0, noNewDeviceBit = 1, useTempMemBit = 2, keepLocalBit = 3,
    pixelsPurgeable = 1L << pixPurgeBit, noNewDevice = 1L << noNewDeviceBit,
    useTempMem = 1L << useTempMemBit, keepLocal = 1L << keepLocalBit,
    // UpdateGWorld results and options
    clipPix = 1L << 0, stretchPix = 1L << 1, ditherPix = 1L << 2,
    gwFlagErr = 1L << 31
};

// depth 0 takes the main device's depth (32); 32 and 8 are drawn, 1, 2, 4 and
// 16 are stored as 8 and 32. cTable nil: the standard table of the depth.
QDErr NewGWorld(GWorldPtr* offscreenGWorld, SInt16 pixelDepth, const Rect* boundsRect,
                CTabHandle cTable, GDHandle aGDevice, GWorldFlags flags);
void DisposeGWorld(GWorldPtr offscreenGWorld);
GWorldFlags UpdateGWorld(GWorldPtr* offscreenGWorld, SInt16 pixelDepth, const Rect* boundsRect,
                         CTabHandle cTable, GDHandle aGDevice, GWorldFlags flags);
Boolean LockPixels(PixMapHandle pm);
void UnlockPixels(PixMapHandle pm);
void GetGWorld(CGrafPtr* port, GDHandle* gdh);
void SetGWorld(CGrafPtr port, GDHandle gdh);
PixMapHandle GetGWorldPixMap(GWorldPtr offscreenGWorld);
PixMapHandle GetPortPixMap(CGrafPtr port);
Ptr GetPixBaseAddr(PixMapHandle pm);
SInt32 GetPixRowBytes(PixMapHandle pm);
Rect* GetPixBounds(PixMapHandle pm, Rect* bounds);
SInt16 GetPixDepth(PixMapHandle pm);

GDHandle GetMainDevice();
GDHandle GetGDevice();
void SetGDevice(GDHandle gd);

// Colour tables: the standard ones by id (1, 2, 4, 8; 33, 34, 36, 40 the grey
// ramps); nil for an unknown id. A new table of n entries, all black.
CTabHandle GetCTable(SInt16 ctID);
CTabHandle QyNewCTable(SInt16 entries);
void DisposeCTable(CTabHandle cTable);
SInt32 Color2Index(const RGBColor* c);          // in the current port's table
void Index2Color(SInt32 index, RGBColor* c);

// Pixels, through the current port's origin and colour table.
void GetCPixel(SInt16 h, SInt16 v, RGBColor* c);
void SetCPixel(SInt16 h, SInt16 v, const RGBColor* c);

// The bits of a port for CopyBits (the head of its pixel map).
struct BitMap {
    Ptr baseAddr;
    SInt16 rowBytes;
    Rect bounds;
};
const BitMap* GetPortBitMapForCopyBits(CGrafPtr port);
// Copies srcRect of one port's pixels to dstRect of another, scaled to fit,
// through the current port's clip and the optional mask region (destination
// coordinates). Modes: srcCopy, srcOr, srcXor, srcBic, their not-forms,
// transparent (the back colour is not copied), the arithmetic modes and blend.
void CopyBits(const BitMap* srcBits, const BitMap* dstBits, const Rect* srcRect,
              const Rect* dstRect, SInt16 mode, RgnHandle maskRgn);

// Test and debugging aid: writes the world's pixels as a PNG file.
bool QySaveGWorldPNG(GWorldPtr world, const char* utf8Path);
