#pragma once
// The printing module's page geometry and the drawing of header, body and
// footer pictures, as far as the preferences need them; the printing object
// itself comes with the printing subsystem.
#include "Platform/QuickDraw/QDPicture.h"
#include "Platform/Toolbox/MacTypes.h"

#include <utility>

class FPrinting {
public:
    // The default printable page: with true (width, height), with false
    // (height, width). Without a printing object, 540 by 756.
    static std::pair<SInt32, SInt32> GetDefaultPageSize(bool inWidthFirst);
    // The default height of the header or of the footer band.
    static SInt32 GetDefaultHeaderFooterSize();
    // The default page less header and footer: (width, height).
    static std::pair<SInt32, SInt32> GetDefaultBodySize(bool inWidthFirst);
};

// A picture's justification in its band: 4 fills the band; any other value
// keeps the picture's proportions at its own size (smaller when the band
// is smaller), placed by position.
constexpr SInt32 kLayoutPictFill = 4;

class FPrint {
public:
    // Draws a header, body or footer picture into inBand. Positions 0 to 8
    // are the cells of a three by three grid, row by row (0 top left, 4 the
    // centre, 8 bottom right); others read as the centre.
    static void DrawLayoutPict(PicHandle inPicture, SInt32 inJustification, SInt32 inPosition, const Rect& inBand);
    // Where DrawLayoutPict puts a picture of inFrame's size.
    static Rect LayoutPictRect(const Rect& inFrame, SInt32 inJustification, SInt32 inPosition, const Rect& inBand);
};

// Disposes of the picture in ioPicture and clears it, then asks the person
// for a picture file; a chosen file's picture (the bytes after the 512-byte
// file header) goes into ioPicture. True when a file was chosen; a file
// that holds no picture (too short, or an empty frame) leaves ioPicture
// empty.
bool ReadPictFromFile(PicHandle& ioPicture);
