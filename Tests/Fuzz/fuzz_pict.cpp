// libFuzzer target: the picture player on arbitrary bytes. Pictures come
// from files, documents and the clipboard; any input must end in a played
// picture or a refused one (QDError), never a crash, a hang or an
// allocation sized by the input beyond the player's caps.
#include "Platform/QuickDraw/QDOffscreen.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "Platform/Toolbox/MacMemory.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Direct and indexed worlds that every input is played into.
GWorldPtr direct = nullptr;
GWorldPtr indexed = nullptr;
const Rect bounds{0, 0, 48, 64};

}  // namespace

// Font look-ups by name go through the system's font configuration, whose
// caches live until exit and are not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QyEnsureGuiApplication();
    NewGWorld(&direct, 32, &bounds, nullptr, nullptr, 0);
    NewGWorld(&indexed, 8, &bounds, nullptr, nullptr, 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Handle h = nullptr;
    if (PtrToHand(data, &h, static_cast<Size>(size)) != noErr || !h) return 0;
    PicHandle pic = reinterpret_cast<PicHandle>(h);

    CGrafPtr savedPort;
    GDHandle savedDevice;
    GetGWorld(&savedPort, &savedDevice);

    // At the picture's own frame, then scaled into the world.
    SetGWorld(direct, nullptr);
    Rect frame;
    QDGetPictureBounds(pic, &frame);
    DrawPicture(pic, &frame);
    SetGWorld(indexed, nullptr);
    DrawPicture(pic, &bounds);

    // Recorded while played: the recording of any playable input plays.
    SetGWorld(direct, nullptr);
    OpenCPicParams params{bounds, 72 << 16, 72 << 16, -2, 0, 0};
    PicHandle copy = OpenCPicture(&params);
    DrawPicture(pic, &bounds);
    ClosePicture();
    if (copy) {
        DrawPicture(copy, &bounds);
        if (QDError() != noErr) abort();
        KillPicture(copy);
    }

    SetGWorld(savedPort, savedDevice);
    KillPicture(pic);
    return 0;
}
