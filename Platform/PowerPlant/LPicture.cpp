/*
 * Keeps a picture's bytes in a string and, at each draw, copies them into a temporary handle that
 * DrawPicture scales to the pane's local frame. The bytes come from an embedded resource chosen by
 * the layout, or from SetPictureData, which also asks for a redraw.
 */
#include "Platform/PowerPlant/LPicture.h"

#include "Platform/PowerPlant/LLayout.h"
#include "Platform/QuickDraw/QDPicture.h"
#include "Platform/Toolbox/EmbeddedResources.h"
#include "Platform/Toolbox/MacMemory.h"

#include <cstring>

LPicture::LPicture(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo) : LView(inPaneInfo, inViewInfo)
{
    mClassID = class_ID;
}

LPicture::LPicture(LStream* inStream) : LView(inStream)
{
    mPictureID = static_cast<ResIDT>(LayoutOf(inStream).GetNumber("pict", 0));
    if (mPictureID == 0) return;
    std::string name = "PICT/" + std::to_string(mPictureID) + ".pict";
    // A number with no embedded picture leaves the bytes empty, though GetPictureID still reports
    // it.
    if (const EmbeddedResource* res = FindEmbeddedResource(name.c_str()))
        mPicture.assign(reinterpret_cast<const char*>(res->data), res->size);
}

void LPicture::SetPictureData(const std::string& inBytes)
{
    mPicture = inBytes;
    Refresh();
}

void LPicture::DrawSelf()
{
    // Bytes too short for a Picture header, none at all included, draw nothing.
    if (mPicture.size() < sizeof(Picture)) return;
    Handle h = NewHandle(static_cast<Size>(mPicture.size()));
    if (h == nullptr) return;
    std::memcpy(*h, mPicture.data(), mPicture.size());
    Rect frame;
    CalcLocalFrameRect(frame);
    // The player checks the bytes: a bad picture draws what it could.
    DrawPicture(reinterpret_cast<PicHandle>(h), &frame);
    DisposeHandle(h);
}
