#pragma once
// Movies: a list of video frames, each with its duration in the movie's
// time units, kept as 24-bit RGB pixels in memory, and the clock that plays
// them. Files are QuickTime movies (MOV) whose video is the lossless
// Animation codec ('rle ') in 24-bit RGB; any movie the decoders know can be
// read (up to 2 GB of decoded frames: more is memFullErr). Failures are
// framework exceptions with a code: fnfErr, permErr, dskFulErr, ioErr,
// invalidMovie for input that is no readable movie,
// cantFindHandler when a codec is missing, codecErr when encoding fails.
#include "Platform/QuickDraw/QDOffscreen.h"
#include "Platform/Toolbox/MacTypes.h"

#include <memory>
#include <string>
#include <vector>

typedef SInt32 TimeValue;
typedef SInt32 TimeScale;
typedef void* TimeBase;   // kept for callers; the movie's own clock is inside it

enum : OSErr {
    couldNotResolveDataRef = -2000,
    cantFindHandler = -2003,
    invalidMovie = -2010,
    invalidTime = -2015,
    codecErr = -8960,
};

constexpr OSType kAnimationCodecType = 'rle ';
constexpr OSType kQTMovieFlavor = 'MooV';   // the clipboard's video/quicktime
constexpr Fixed kQTFixedOne = 0x10000;

inline Fixed QTFixRatio(SInt32 numer, SInt32 denom)
{
    return denom == 0 ? 0 : static_cast<Fixed>((static_cast<SInt64>(numer) << 16) / denom);
}

struct TimeRecord {
    SInt64 value;
    TimeScale scale;
    TimeBase base;
};

class QTMovie {
public:
    struct Frame {
        std::shared_ptr<const std::vector<UInt8>> rgb;   // width x height x 3, rows packed
        TimeValue duration;
    };

    QTMovie(SInt32 width, SInt32 height, TimeScale timeScale);

    SInt32 Width() const { return mWidth; }
    SInt32 Height() const { return mHeight; }
    TimeScale GetTimeScale() const { return mTimeScale; }
    // Changes the unit of time; frame durations are converted (rounded).
    void SetTimeScale(TimeScale scale);
    // Changes the frame size of an empty movie (frames keep theirs otherwise).
    void SetSize(SInt32 width, SInt32 height);

    // ---- frames ----
    const std::vector<Frame>& Frames() const { return mFrames; }
    SInt32 FrameCount() const { return static_cast<SInt32>(mFrames.size()); }
    // Appends a frame of packed RGB24 rows (rowBytes apart) of the movie's size.
    void AddFrameRGB24(const UInt8* rgb, SInt32 rowBytes, TimeValue duration);
    // Appends the bounds of a 32-bit pixel map as a frame (alpha dropped).
    void AddFramePixMap(PixMapHandle pixels, const Rect& bounds, TimeValue duration);
    void AddFrame(const Frame& frame) { mFrames.push_back(frame); }
    void SetFrames(std::vector<Frame> frames) { mFrames = std::move(frames); }

    // ---- time ----
    TimeValue GetDuration() const;
    // Start time of frame i (FrameCount() gives the duration).
    TimeValue FrameStart(SInt32 index) const;
    // The frame shown at time t (the last one at or past the end); -1 when empty.
    SInt32 FrameIndexAt(TimeValue t) const;

    // ---- editing (times in the movie's units, whole frames) ----
    // The frames whose start lies in [start, start + duration).
    std::unique_ptr<QTMovie> CopyRange(TimeValue start, TimeValue duration) const;
    void RemoveRange(TimeValue start, TimeValue duration);
    // Inserts other's frames before the frame at time t (at the end when t
    // is past it); other's durations are converted to this time scale.
    void InsertMovie(TimeValue t, const QTMovie& other);

    // ---- the clock ----
    TimeValue GetTime() const { return mTime; }
    void SetTime(TimeValue t);
    Fixed GetRate() const { return mRate; }
    void SetRate(Fixed rate);
    Fixed GetPreferredRate() const { return mPreferredRate; }
    void SetPreferredRate(Fixed rate) { mPreferredRate = rate; }
    // Advances the time by the ticks gone since the last call while the rate
    // is not 0; stops at either end. Answers whether the time changed.
    bool Task(UInt32 nowTicks);
    bool IsDone() const;
    bool IsActive() const { return mActive; }
    void SetActive(bool active) { mActive = active; }
    SInt16 GetVolume() const { return mVolume; }
    void SetVolume(SInt16 volume) { mVolume = volume; }
    TimeBase GetTimeBase() const { return mTimeBase; }
    void SetTimeBase(TimeBase base) { mTimeBase = base; }
    // The movie box: (0, 0, height, width) moved to where it is shown.
    Rect GetBox() const { return mBox; }
    void SetBox(const Rect& box) { mBox = box; }

    // ---- files ----
    // Writes the movie: MOV, Animation codec in 24-bit RGB, the movie's time
    // scale as the track's. An empty movie has no frames to write: paramErr.
    void WriteFile(const std::string& utf8Path) const;
    // The same into memory (through a private temporary file).
    std::string WriteBytes() const;
    static std::unique_ptr<QTMovie> ReadFile(const std::string& utf8Path);
    static std::unique_ptr<QTMovie> ReadBytes(const std::string& bytes);

private:
    SInt32 mWidth;
    SInt32 mHeight;
    TimeScale mTimeScale;
    std::vector<Frame> mFrames;
    TimeValue mTime = 0;
    Fixed mRate = 0;
    Fixed mPreferredRate = kQTFixedOne;
    UInt32 mLastTicks = 0;
    SInt64 mTimeRemainder = 0;   // sub-unit time left from the last Task
    bool mActive = false;
    SInt16 mVolume = 0x100;
    TimeBase mTimeBase = nullptr;
    Rect mBox;
};

// The toolbox's names for a movie and its controller.
typedef QTMovie* Movie;
class QTMovieController;
typedef QTMovieController* MovieController;

// What the demuxer and decoder report of a movie file's first video stream.
struct QTMovieFileInfo {
    std::string container;       // the demuxer's name
    std::string codecName;       // the decoder's name
    OSType codecTag = 0;         // the stream's four-character code
    SInt32 timeBaseNum = 0;
    SInt32 timeBaseDen = 0;
    SInt32 width = 0;
    SInt32 height = 0;
    std::string pixelFormat;     // the decoded frames' format name
    std::vector<SInt64> durations;   // of each packet, in the stream's time base
    std::vector<SInt64> pts;
};
// Reads the file through the demuxer and decoder; throws as ReadFile.
QTMovieFileInfo QTProbeMovieFile(const std::string& utf8Path);

// Whether the movie layer can write and read movies (its codec is there).
bool QuickTimeIsPresent();

// Draws frame index of the movie into dst (a 32-bit pixel map), scaled to
// fill dstRect (in the map's coordinates), through the scaler.
void QTDrawFrameInto(const QTMovie& movie, SInt32 index, PixMapHandle dst, const Rect& dstRect);
