#pragma once
// The colour swatch: shows one colour of palette 129 and, when clicked,
// pops up a grid of the palette's colours under the mouse to pick one by
// pointing. Its value is the palette index: 0 no fill, -1 undefined.
#include "Platform/PowerPlant/LControl.h"

class SPopUpPalette : public LControl {
public:
    explicit SPopUpPalette(LStream* inStream);
    explicit SPopUpPalette(const SPaneInfo& inPaneInfo);

    void SetValue(SInt32 inValue) override;
    virtual RGBColor GetColor();
    virtual void SetColor(RGBColor inColor);
    SInt16 GetRows() const { return fRows; }
    SInt16 GetCols() const { return fCols; }
    SInt16 GetCellSize() const { return fCellSize; }

protected:
    void ClickSelf(const SMouseDownEvent& inMouseDown) override;
    void EnableSelf() override;
    void DisableSelf() override;

    SInt16 fRows = 13;
    SInt16 fCols = 10;
    SInt16 fCellSize = 16;
};

class SPopUpColorPalette : public SPopUpPalette {
public:
    enum { class_ID = 'PUCP' };
    using SPopUpPalette::SPopUpPalette;

protected:
    void DrawSelf() override;
};

constexpr short kSwatchPaletteID = 129;
constexpr long kPaletteMaxIndex = 156;

// Entry inIndex of palette inPaletteID; black for 0 < index outside the
// palette, for -1 and for any other index outside 0 to 156.
RGBColor IndexToColor(long inIndex, short inPaletteID);
// Index 0 is black; other indices the palette's entry (black when missing).
void GetAppColor(short inIndex, RGBColor* outColor, short inPaletteID);
// The palette index nearest the colour among 1 to rows x cols - 1 (a grey
// colour takes the nearest grey entry); 0 for the no-fill colour or
// without a palette.
long ColorToIndex(RGBColor inColor, short inRows, short inCols, short inPaletteID);
// Pops up the grid centred on the current index's cell; the index chosen,
// or inCurrentIndex when nothing was.
long TrackMouseDown(Point inGlobalCentre, long inCurrentIndex, short inCellSize, short inRows, short inCols);

// Where the grid goes on the screen that holds most of it (global).
Rect GetPosition(Point inGlobalCentre, long inIndex, short inCellSize, short inRows, short inCols);
// The same on a given screen rectangle.
Rect GetPositionOnScreen(Point inGlobalCentre, long inIndex, short inCellSize, short inRows, short inCols,
                         const Rect& inScreen);
void DrawActive(const Rect& inRect, short inCellSize, short inRows, short inCols);
void DrawNoFill(Rect inRect, bool inEnabled);
void DrawUndefined(Rect inRect, bool inEnabled);
void Hilite(const Rect& inRect);
