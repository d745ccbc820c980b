/*
 * Builds an ordinary LView, stamping its own class ID when made from info structs.
 */
#include "Platform/PowerPlant/LOffscreenView.h"

LOffscreenView::LOffscreenView(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo) : LView(inPaneInfo, inViewInfo)
{
    mClassID = class_ID;
}

LOffscreenView::LOffscreenView(LStream* inStream) : LView(inStream) {}
