/*
 * Makes a view that stands for a printed page and gives its own frame size as the page size.
 */
#include "Platform/PowerPlant/LPrintout.h"

LPrintout::LPrintout(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo) : LView(inPaneInfo, inViewInfo)
{
    mClassID = class_ID;
}

LPrintout::LPrintout(LStream* inStream) : LView(inStream) { mClassID = class_ID; }

SDimension16 LPrintout::GetPageSize() const
{
    SDimension16 size{};
    GetFrameSize(size);
    return size;
}
