#pragma once
// What the preferences use of the layout legend: the menu of histogram
// overlay styles (pen width, fill, dash length). The legend item itself
// comes with the layout editor.
#include "Platform/PowerPlant/LMenu.h"
#include "Platform/Toolbox/MacTypes.h"

class FLegendItem {
public:
    // Replaces the menu's items by a title item and the styles, marking the
    // style that matches the three values.
    static void SetUpStyleMenu(MenuRef& ioMenu, short inPenWidth, bool inFill, short inDashLength, long inUnused);
    // The values of the style at index (the title item is 0); false, and
    // nothing changed, outside the styles.
    static bool SetValuesFromStyleMenu(long inIndex, short& outPenWidth, bool& outFill, short& outDashLength);
    static long CountStyles();
};
