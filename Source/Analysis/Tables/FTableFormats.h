#pragma once
// The records the table window keeps per column and per cell.
#include "Platform/Toolbox/MacTypes.h"

// Comparators of a conditional column format.
enum : UInt8 {
    kTableFormatNone = 0,
    kTableFormatEqual = 1,
    kTableFormatNotEqual = 2,
    kTableFormatGreater = 3,
    kTableFormatGreaterOrEqual = 4,
    kTableFormatLess = 5,
    kTableFormatLessOrEqual = 6,
    kTableFormatBetween = 7,
    kTableFormatNotBetween = 8,
};

// One conditional format of a column; four per column, the first match wins.
struct FTableColumnFormatSpecification {
    UInt8 comparator = kTableFormatNone;
    float firstValue = 0;
    float secondValue = 0;   // upper bound of Between / NotBetween
    UInt8 useTScore = 0;     // compare the T-score instead of the value
    SInt16 style = 0;        // text style of a matching cell (bold 1, italic 2)
    RGBColor textColor = {0, 0, 0};
    RGBColor cellColor = {0, 0, 0};  // the no-fill colour: no fill
};

// The four formats of one column, as the grid keeps them per column.
struct FTableColumnFormatSet {
    FTableColumnFormatSpecification spec[4];
};

// The grid's record of one cell. The text stays in the viewer's text: the
// record only says where.
struct FTableViewCellData {
    SInt32 textOffset = -1;
    SInt32 textLength = 0;
    UInt8 numeric = 0;
    float tScore = 0;
    float value = 0;
};
