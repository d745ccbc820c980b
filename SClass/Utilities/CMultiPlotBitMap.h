#pragma once
// An offscreen plot bitmap: bitmap pictures and graph panes draw into it
// and copy it into ports. Drawing into it between BeginDrawing and
// EndDrawing is not recorded into an open picture; what is recorded is the
// later copy of the bitmap.
#include "Platform/QuickDraw/QDOffscreen.h"

class CMultiPlotBitMap {
public:
    // Filled with backColor. Depths 1 to 8 are kept as 8 bits, above as 32.
    // The no-fill colour gives a white bitmap copied in transparent mode.
    CMultiPlotBitMap(short depth, short width, short height, RGBColor backColor);
    virtual ~CMultiPlotBitMap();
    CMultiPlotBitMap(const CMultiPlotBitMap&) = delete;
    CMultiPlotBitMap& operator=(const CMultiPlotBitMap&) = delete;

    // Makes the world the current port (recording suspended) and erases it.
    virtual void BeginDrawing();
    virtual void EndDrawing();
    // Copies the whole bitmap into rect of the current port; mode -99 is the
    // bitmap's own transfer mode; a nil mask copies everything.
    virtual void CopyFromRect(Rect rect, short mode, RgnHandle maskRgn);
    virtual SInt32 GetObjectSize() const;
    virtual void SetXferMode(short mode) { fXferMode = mode; }
    virtual short GetXferMode() const { return fXferMode; }
    virtual Rect GetBounds() const { return fBounds; }
    virtual void GetInfoForDrawing(short& depth, short& width, short& height, RGBColor& backColor,
                                   PixMapHandle& pixMap) const;
    virtual void OverwriteBitMap(CMultiPlotBitMap* other);
    // Draw into the world without recording or erasing.
    virtual void SetAsCurrentGWorld();
    virtual void RestoreCurrentGWorld();

    GWorldPtr GetWorld() const { return fWorld; }

private:
    RGBColor fForeColor;
    RGBColor fBackColor;
    GWorldPtr fWorld;
    Rect fBounds;
    SInt32 fDepth;
    SInt16 fXferMode;
    CGrafPtr fSavedPort;
    GDHandle fSavedDevice;
};
