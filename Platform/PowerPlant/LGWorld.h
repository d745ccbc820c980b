#pragma once
// An offscreen graphics world owned by an object: made for a rectangle,
// drawn into between BeginDrawing and EndDrawing (the old port comes back),
// disposed with the object.
#include "Platform/QuickDraw/QDOffscreen.h"

class LGWorld {
public:
    // depth 0: the main device's (32). Throws the world's error.
    explicit LGWorld(const Rect& inBounds, SInt16 inPixelDepth = 0, GWorldFlags inFlags = 0);
    ~LGWorld();
    LGWorld(const LGWorld&) = delete;
    LGWorld& operator=(const LGWorld&) = delete;

    // Makes the world the current port (erased to white the first time).
    Boolean BeginDrawing();
    void EndDrawing();
    GWorldPtr GetMacGWorld() const { return mMacGWorld; }
    void GetBounds(Rect& outBounds) const { outBounds = mBounds; }

private:
    GWorldPtr mMacGWorld = nullptr;
    Rect mBounds;
    CGrafPtr mSavePort = nullptr;
    GDHandle mSaveDevice = nullptr;
    bool mErased = false;
};
