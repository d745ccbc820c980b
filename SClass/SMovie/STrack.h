#pragma once
// One video track of a movie and its media: frames are added to the media
// (each a picture drawn into an offscreen world, compressed with the
// Animation codec) and then inserted into the movie at its start.
#include "Platform/PowerPlant/LGWorld.h"
#include "Platform/QuickDraw/QDPicture.h"
#include "Platform/QuickTime/QTMovie.h"

#include <memory>

class PicItem;

constexpr OSType VideoMediaType = 'vide';
constexpr OSErr noCodecErr = -8961;

class STrack {
public:
    // A track of width x height (16.16 fixed point) whose media counts
    // mediaTimeScale units a second. GetTrack() is null when it could not be made.
    STrack(Movie movie, OSType mediaType, SInt32 mediaTimeScale, Fixed width, Fixed height, SInt16 volume);
    virtual ~STrack();

    // The movie the track belongs to (null when none was made); the media:
    // the frames added and not yet inserted.
    virtual Movie GetTrack() const { return mTrack; }
    virtual QTMovie* GetTrackMedia() const { return mMedia.get(); }
    // One frame drawn from a picture (its frame sizes the world, unchanged).
    virtual OSErr AddVideoFrame(PicHandle picture, SInt32 duration, OSType codecType);
    // One frame of the world's pixels. The frame is the track's size: a world
    // of another size is put at its top-left corner on white (cut to fit).
    virtual OSErr AddVideoFrame(LGWorld* world, SInt32 duration, OSType codecType);
    // One frame drawn from a picture item, at its own place in a world whose
    // top-left is (0, 0); an item without a picture adds nothing.
    virtual OSErr AddVideoFrame(PicItem* item, SInt32 duration, OSType codecType);
    // Ends the media edits and puts every frame of the media at the movie's start.
    virtual OSErr InsertMedia();
    virtual OSErr CreateTrack(Movie movie, OSType mediaType, SInt32 mediaTimeScale, Fixed width, Fixed height,
                              SInt16 volume);

    // Media edits (StEditMode).
    OSErr BeginMediaEdits();
    void EndMediaEdits();
    bool InMediaEdits() const { return mEditDepth > 0; }

private:
    Movie mMovie = nullptr;
    Movie mTrack = nullptr;
    std::unique_ptr<QTMovie> mMedia;
    SInt32 mEditDepth = 0;
};

// Brackets edits of a track's media.
class StEditMode {
public:
    explicit StEditMode(STrack& track) : mTrack(track), mResult(track.BeginMediaEdits()) {}
    ~StEditMode() { mTrack.EndMediaEdits(); }
    StEditMode(const StEditMode&) = delete;
    StEditMode& operator=(const StEditMode&) = delete;
    OSErr Result() const { return mResult; }

private:
    STrack& mTrack;
    OSErr mResult;
};
