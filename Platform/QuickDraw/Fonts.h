#pragma once
// Font numbers and names. Numbers map to installed families (DejaVu and
// Liberation, installed on every machine so metrics agree everywhere). The
// classic names have their classic numbers; another installed family gets a
// number of its own on first use; an unknown name gives 0 (the system font).
#include "Platform/Toolbox/MacTypes.h"

enum {
    systemFont = 0, applFont = 1,
    kFontIDNewYork = 2, kFontIDGeneva = 3, kFontIDMonaco = 4, kFontIDVenice = 5,
    kFontIDLondon = 6, kFontIDAthens = 7, kFontIDSanFrancisco = 8, kFontIDToronto = 9,
    kFontIDCairo = 11, kFontIDLosAngeles = 12, kFontIDTimes = 20, kFontIDHelvetica = 21,
    kFontIDCourier = 22, kFontIDSymbol = 23, kFontIDMobile = 24
};

// The number of a font name (Mac Roman, case-insensitive); 0 when unknown.
void GetFNum(ConstStr255Param name, SInt16* familyID);
// The name of a font number; empty when the number is unknown.
void GetFontName(SInt16 familyID, Str255 name);
// True when the number names a font (always true for the numbers above).
Boolean RealFont(SInt16 fontNum, SInt16 size);
// The installed family a number is drawn with (UTF-8), for tests and exports.
const char* QyFontFamilyOf(SInt16 familyID);
