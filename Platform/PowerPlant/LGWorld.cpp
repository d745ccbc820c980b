/*
 * Makes an offscreen world and swaps it in and out as the current port. BeginDrawing saves the
 * port and device that EndDrawing puts back, so the two are called in pairs and not nested.
 */
#include "Platform/PowerPlant/LGWorld.h"

#include "Platform/Framework/LException.h"

LGWorld::LGWorld(const Rect& inBounds, SInt16 inPixelDepth, GWorldFlags inFlags) : mBounds(inBounds)
{
    ThrowIfOSErr_(NewGWorld(&mMacGWorld, inPixelDepth, &mBounds, nullptr, nullptr, inFlags));
}

LGWorld::~LGWorld()
{
    // The old port returns before the world goes, so a disposed world is not left current.
    if (mSavePort != nullptr) EndDrawing();
    if (mMacGWorld != nullptr) DisposeGWorld(mMacGWorld);
}

Boolean LGWorld::BeginDrawing()
{
    if (mMacGWorld == nullptr) return false;
    GetGWorld(&mSavePort, &mSaveDevice);
    SetGWorld(mMacGWorld, nullptr);
    if (!mErased) {
        const RGBColor white = {0xFFFF, 0xFFFF, 0xFFFF};
        RGBBackColor(&white);
        EraseRect(&mBounds);
        mErased = true;
    }
    return true;
}

void LGWorld::EndDrawing()
{
    if (mSavePort != nullptr) SetGWorld(mSavePort, mSaveDevice);
    mSavePort = nullptr;
    mSaveDevice = nullptr;
}
