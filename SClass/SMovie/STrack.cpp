/*
 * Turns pictures into RGB frames and passes them to a movie. The picture and picture item forms of
 * AddVideoFrame draw into an offscreen world and end in the world form, which copies the pixels
 * out and appends them to mMedia. Frames gather there until InsertMedia moves them into the movie.
 * CreateTrack has to succeed first, since without mMedia both adding a frame to the media and
 * inserting return invalidMovie.
 */
#include "SClass/SMovie/STrack.h"

#include "Platform/Framework/LException.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/UFailedCheck.h"

#include <algorithm>
#include <cstring>
#include <new>

STrack::STrack(Movie movie, OSType mediaType, SInt32 mediaTimeScale, Fixed width, Fixed height, SInt16 volume)
{
    CreateTrack(movie, mediaType, mediaTimeScale, width, height, volume);
}

STrack::~STrack() = default;

OSErr STrack::CreateTrack(Movie movie, OSType mediaType, SInt32 mediaTimeScale, Fixed width, Fixed height, SInt16)
{
    mMovie = movie;
    // The former track and media are dropped before any check, so a refused call leaves none
    // behind.
    mTrack = nullptr;
    mMedia.reset();
    if (movie == nullptr) return invalidMovie;
    if (mediaType != VideoMediaType) return cantFindHandler;
    // The shift drops the 16-bit fraction: 0x01408000 (320.5) becomes 320. A size below one whole
    // pixel therefore becomes 0 and is refused.
    const SInt32 w = width >> 16, h = height >> 16;
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384) return paramErr;
    // One frame size a movie: a track of another size cannot join frames.
    if (movie->FrameCount() > 0 && (movie->Width() != w || movie->Height() != h)) return paramErr;
    movie->SetSize(w, h);
    mTrack = movie;
    mMedia = std::make_unique<QTMovie>(w, h, mediaTimeScale);
    // This bracket stays open after the call; InsertMedia closes it. Those made by StEditMode for
    // single frames nest inside it.
    return BeginMediaEdits();
}

OSErr STrack::BeginMediaEdits()
{
    if (mMedia == nullptr) return invalidMovie;
    ++mEditDepth;
    return noErr;
}

void STrack::EndMediaEdits()
{
    // The test keeps the depth from going below zero, as it would when InsertMedia is called twice
    // in a row.
    if (mEditDepth > 0) --mEditDepth;
}

OSErr STrack::AddVideoFrame(PicItem* item, SInt32 duration, OSType codecType)
{
    if (item == nullptr) return noErr;
    const Rect bounds = item->BoundingRect(false);
    if (bounds.right <= bounds.left || bounds.bottom <= bounds.top) return noErr;
    // The world reaches from (0, 0) to the item's bottom right corner. An item with left 10, top
    // 20, right 110 and bottom 80 gets a world of 110 x 80 and is drawn at (10, 20) in it.
    Rect worldRect = bounds;
    worldRect.top = 0;
    worldRect.left = 0;
    if (worldRect.right <= 0 || worldRect.bottom <= 0) return noErr;
    LGWorld world(worldRect, 0, 0);
    if (!world.BeginDrawing()) return memFullErr;
    try {
        Rect where = bounds;
        item->Draw(&where);
    } catch (...) {
        // The world is destroyed as the exception leaves this block, so drawing has to be ended
        // first.
        world.EndDrawing();
        throw;
    }
    world.EndDrawing();
    return AddVideoFrame(&world, duration, codecType);
}

OSErr STrack::AddVideoFrame(PicHandle picture, SInt32 duration, OSType codecType)
{
    if (picture == nullptr) return noErr;
    Rect frame;
    QDGetPictureBounds(picture, &frame);
    if (frame.right <= frame.left || frame.bottom <= frame.top) return noErr;
    LGWorld world(frame, 0, 0);
    if (!world.BeginDrawing()) return memFullErr;
    DrawPicture(picture, &frame);
    world.EndDrawing();
    return AddVideoFrame(&world, duration, codecType);
}

OSErr STrack::AddVideoFrame(LGWorld* world, SInt32 duration, OSType codecType)
{
    AssertMsg_(world != nullptr, "inGWorld");
    StEditMode edits(*this);
    if (edits.Result() != noErr) return edits.Result();
    Rect bounds;
    world->GetBounds(bounds);
    if (bounds.right <= bounds.left || bounds.bottom <= bounds.top) return noErr;
    if (codecType != kAnimationCodecType) return noCodecErr;
    if (duration <= 0) return paramErr;

    PixMapHandle pixels = GetGWorldPixMap(world->GetMacGWorld());
    // The copy loop reads each pixel as one 32-bit word, so any other depth is refused.
    if (pixels == nullptr || GetPixDepth(pixels) != 32) return paramErr;
    const SInt32 w = mMedia->Width(), h = mMedia->Height();
    std::vector<UInt8> rgb;
    try {
        rgb.assign(static_cast<size_t>(w) * h * 3, 0xFF);
    } catch (const std::bad_alloc&) {
        return noErr;   // no memory for the frame: it is skipped
    }
    // The pixels stay locked until the copy is done, because the base address taken below must not
    // move meanwhile.
    LockPixels(pixels);
    Rect pm;
    GetPixBounds(pixels, &pm);
    const SInt32 rowBytes = GetPixRowBytes(pixels);
    const UInt8* base = reinterpret_cast<const UInt8*>(GetPixBaseAddr(pixels));
    // Only the area common to both sizes is copied. With a track 320 wide and a world 110 wide,
    // 110 pixels a row are copied and the other 210 keep the white fill.
    const SInt32 cw = std::min<SInt32>(w, bounds.right - bounds.left);
    const SInt32 ch = std::min<SInt32>(h, bounds.bottom - bounds.top);
    for (SInt32 y = 0; y < ch; ++y) {
        // Rows are stepped by rowBytes, which may exceed width times 4, and offset by where the
        // bounds start inside the pixel map. Each word holds red, green and blue in its low 24
        // bits, red highest.
        const UInt32* row =
            reinterpret_cast<const UInt32*>(base + static_cast<size_t>(rowBytes) * (bounds.top - pm.top + y)) +
            (bounds.left - pm.left);
        UInt8* out = rgb.data() + static_cast<size_t>(y) * w * 3;
        for (SInt32 x = 0; x < cw; ++x) {
            *out++ = static_cast<UInt8>(row[x] >> 16);
            *out++ = static_cast<UInt8>(row[x] >> 8);
            *out++ = static_cast<UInt8>(row[x]);
        }
    }
    UnlockPixels(pixels);
    mMedia->AddFrameRGB24(rgb.data(), w * 3, duration);
    return noErr;
}

OSErr STrack::InsertMedia()
{
    if (mTrack == nullptr || mMedia == nullptr) return invalidMovie;
    EndMediaEdits();
    try {
        mTrack->InsertMovie(0, *mMedia);
    } catch (const LException& e) {
        return static_cast<OSErr>(e.GetErrorCode());
    }
    // Fresh, empty media of the same size and time scale takes over, so a later insertion does not
    // repeat these frames. After a failed insertion the frames stay in the old media.
    mMedia = std::make_unique<QTMovie>(mMedia->Width(), mMedia->Height(), mMedia->GetTimeScale());
    return noErr;
}
