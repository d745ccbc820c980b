/*
 * Fills a text traits record from a built-in set of IDs and applies such a record to the current
 * port. Loading starts from complete defaults and lets an ID override some of them, so an unknown
 * ID still gives a usable record.
 */
#include "Platform/PowerPlant/UTextTraits.h"

#include "Platform/QuickDraw/Fonts.h"
#include "Platform/QuickDraw/QDTextBox.h"
#include "Platform/QuickDraw/Quickdraw.h"

#include <cstring>

void UTextTraits::LoadTextTraits(ResIDT inTraitsID, TextTraitsRecord& outTraits)
{
    std::memset(&outTraits, 0, sizeof outTraits);
    outTraits.size = 12;
    outTraits.style = normal;
    outTraits.justification = teFlushDefault;
    outTraits.mode = srcOr;
    outTraits.color = RGBColor{0, 0, 0};
    outTraits.fontNumber = systemFont;
    switch (inTraitsID) {
    case 128:
        outTraits.size = 10;
        outTraits.fontNumber = kFontIDGeneva;
        break;
    case 130: outTraits.style = bold; break;
    // Rows that stand out in a list (control rows).
    case 153:
        outTraits.size = 10;
        outTraits.style = bold;
        outTraits.fontNumber = kFontIDGeneva;
        outTraits.color = RGBColor{0xCCCC, 0, 0};
        break;
    default: break;
    }
    // Looked up after the switch, because a case may have changed the font number.
    GetFontName(outTraits.fontNumber, outTraits.fontName);
}

SInt16 UTextTraits::SetPortTextTraits(ResIDT inTraitsID)
{
    TextTraitsRecord traits;
    LoadTextTraits(inTraitsID, traits);
    return SetPortTextTraits(traits);
}

SInt16 UTextTraits::SetPortTextTraits(const TextTraitsRecord& inTraits)
{
    TextFont(inTraits.fontNumber);
    TextSize(inTraits.size);
    TextFace(static_cast<StyleParameter>(inTraits.style));
    TextMode(inTraits.mode);
    RGBForeColor(&inTraits.color);
    // The port has no justification setting here, so the caller gets it back to pass on when
    // drawing.
    return inTraits.justification;
}
