#pragma once
// Installed fonts for documents that embed font descriptions (PDF): families
// by name, the faces installed, their PostScript names, their horizontal
// metrics from the font's own tables, and the Mac Roman width table of a
// font number and style at size 1000.
#include "Platform/Toolbox/MacTypes.h"

#include <string>
#include <vector>

// A face of an installed family; 0 is none. Refers to QyInstalledFontNames().
typedef SInt32 QyFontRef;

// The installed family of that name (case-insensitive; a name the program
// maps to an installed family, as "Helvetica", gives that family), UTF-8;
// empty when none.
std::string QyFontFamilyFindFromName(const std::string& name);
// Every installed face, in a stable order: the family's name, a space and the
// face's style name ("DejaVu Sans Bold Oblique"; the upright face "Regular").
// Reference i + 1 is entry i.
const std::vector<std::string>& QyInstalledFontNames();
// The face's full name; empty for an unknown reference.
std::string QyFontGetName(QyFontRef font);
// The face's PostScript name (name table, entry 6); made from the full name
// without blanks when the table has none.
std::string QyFontGetPostScriptName(QyFontRef font);

// In units of the em (ascent positive, descent negative).
struct QyHorizontalMetrics {
    float ascent = 0;
    float descent = 0;
    float leading = 0;
    float maxAdvanceWidth = 0;
    float minLeftSideBearing = 0;
    float minRightSideBearing = 0;
    float italicAngle = 0;   // degrees
    float capHeight = 0;
    float stemWidth = 0;
};
// False for an unknown reference or a face without an hhea table.
bool QyFontGetHorizontalMetrics(QyFontRef font, QyHorizontalMetrics& metrics);

// The advance widths of the 256 Mac Roman codes of a QuickDraw font number
// and style at size 1000, as 16.16 fixed-point numbers; control codes are 0.
void QyFontWidthTable(SInt16 fontNumber, SInt16 style, Fixed widths[256]);
