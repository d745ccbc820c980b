/*
 * Records one painted rectangle as a picture in a temporary offscreen world and hands back a copy
 * of its bytes. The caller's port and device are set again before that world is disposed.
 */
#pragma once
// A QuickDraw picture of frame painted in one colour, as its bytes: the
// embedded pictures of the rendering tests.
#include "Platform/QuickDraw/QDOffscreen.h"
#include "Platform/QuickDraw/QDPicture.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "Platform/Toolbox/MacMemory.h"

#include <gtest/gtest.h>

#include <string>

inline std::string PaintedPictBytes(const Rect& frame, const RGBColor& colour)
{
    CGrafPtr savedPort = nullptr;
    GDHandle savedDevice = nullptr;
    GetGWorld(&savedPort, &savedDevice);
    GWorldPtr world = nullptr;
    EXPECT_EQ(NewGWorld(&world, 32, &frame, nullptr, nullptr, 0), noErr);
    SetGWorld(world, nullptr);
    // The shifted values are 72 dots per inch in 16.16 fixed point.
    OpenCPicParams params{frame, 72 << 16, 72 << 16, -2, 0, 0};
    PicHandle pic = OpenCPicture(&params);
    RGBForeColor(&colour);
    PaintRect(&frame);
    ClosePicture();
    // The copy must come before KillPicture, which frees the handle.
    std::string bytes(reinterpret_cast<const char*>(*pic),
                      static_cast<size_t>(GetHandleSize(reinterpret_cast<Handle>(pic))));
    KillPicture(pic);
    SetGWorld(savedPort, savedDevice);
    DisposeGWorld(world);
    return bytes;
}
