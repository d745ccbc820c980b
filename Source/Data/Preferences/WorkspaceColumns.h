#pragma once
// The workspace window's column set as the preferences keep it: 70-byte
// SVColumn records in a handle.
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/ListsAndIterators/SwappableArrays.h"

// The heading as a Pascal string, cut at 63 characters.
void SetColumnHeading(SVColumn& column, const char* text, SInt32 length);

// The three records of the default column set ("Name", "Statistic",
// "#Cells") in a new handle that the caller owns.
SVColumn** MakeDefaultColumnSet();
