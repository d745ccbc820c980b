/*
 * Keeps movie frames as shared RGB buffers, runs the playing clock over them and moves movies to
 * and from files through a codec module loaded at run time. Reading goes through DecodeQTFile,
 * whose callbacks size the movie and append its frames; writing hands the module pointers to the
 * frame buffers. The module is loaded once for the process, and callers either throw without it,
 * through RequireCodec, or carry on. Start times are added up from the frame durations on demand,
 * so edits have no index to keep in step.
 */
#include "Platform/QuickTime/QTMovie.h"

#include "Platform/Framework/LException.h"
#include "Platform/QuickTime/QTCodecModule.h"
#include "Platform/Toolbox/Files.h"
#include "Platform/Toolbox/MacErrors.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <dlfcn.h>
#include <iterator>
#include <mutex>
#include <unistd.h>

namespace {

// The private temporary file of WriteBytes and ReadBytes.
struct StQTTempFile {
    std::string path;
    StQTTempFile()
    {
        std::string folder = QyPrivateTempFolder();
        if (folder.empty()) Throw_(ioErr);
        std::string templ = folder + "/movie-XXXXXX";
        // mkstemp creates the file and writes its unique name over the XXXXXX in templ. The
        // descriptor is closed at once because the users of this file open it again by path.
        const int fd = ::mkstemp(templ.data());
        if (fd < 0) Throw_(ioErr);
        ::close(fd);
        path = templ;
    }
    // Runs on a normal return and on an exception alike, so a failed encode or decode leaves no
    // file behind.
    ~StQTTempFile() { ::unlink(path.c_str()); }
};

// The codec module, or the exception that says why there is none.
const QTCodecApi& RequireCodec()
{
    std::string why;
    const QTCodecApi* api = QTCodecModule(&why);
    if (api == nullptr) ThrowException(static_cast<ExceptionCode>(cantFindHandler), why.c_str());
    return *api;
}

// Turns a module error into an exception. An empty text is passed on as null, not as an empty
// message.
void ThrowIfFailed(OSErr err, const std::string& what)
{
    if (err == noErr) return;
    ThrowException(static_cast<ExceptionCode>(err), what.empty() ? nullptr : what.c_str());
}

// With into null no sink is given, and the call just fills info. The sink's functions capture
// nothing and get the movie back through the context pointer c. The size must arrive before the
// first frame: ReadFile starts with a 0 by 0 movie, for which AddFrameRGB24 throws.
void DecodeQTFile(const std::string& path, QTMovieFileInfo& info, QTMovie* into)
{
    const QTCodecApi& codec = RequireCodec();
    QTCodecSink sink{into,
                     [](void* c, SInt32 width, SInt32 height, TimeScale scale) {
                         *static_cast<QTMovie*>(c) = QTMovie(width, height, scale);
                     },
                     [](void* c, const UInt8* rgb, SInt32 rowBytes, TimeValue duration) {
                         static_cast<QTMovie*>(c)->AddFrameRGB24(rgb, rowBytes, duration);
                     }};
    std::string what;
    ThrowIfFailed(codec.decode(path.c_str(), info, into != nullptr ? &sink : nullptr, what), what);
}

}  // namespace

// The outcome of the first call is kept, failure included: later calls report the same reason and
// do not try to load again. The handle stays open because api is used for the rest of the process.
const QTCodecApi* QTCodecModule(std::string* why)
{
    static std::once_flag once;
    static const QTCodecApi* api = nullptr;
    static std::string failure;
    std::call_once(once, [] {
        // Beside the running program first, then the library path.
        std::string beside;
        char self[4096];
        // readlink adds no terminating zero, so one byte of the buffer is held back for it.
        const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
        if (n > 0) {
            self[n] = 0;
            beside = std::string(self);
            // Keeps the folder with its slash: /opt/app/run gives /opt/app/ followed by the module
            // name.
            beside = beside.substr(0, beside.rfind('/') + 1) + kQTCodecModuleName;
        }
        void* handle = beside.empty() ? nullptr : ::dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) handle = ::dlopen(kQTCodecModuleName, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            // dlerror describes the latest failed load, here the second attempt, and may be null.
            const char* e = ::dlerror();
            failure = std::string("the movie codec module could not be loaded: ") + (e != nullptr ? e : kQTCodecModuleName);
            return;
        }
        using Entry = const QTCodecApi* (*)();
        auto entry = reinterpret_cast<Entry>(::dlsym(handle, kQTCodecEntryName));
        const QTCodecApi* found = entry != nullptr ? entry() : nullptr;
        // The abi number is compared before any function of the table is called, since a table of
        // another layout could not be called through this type.
        if (found == nullptr || found->abi != kQTCodecAbi) {
            failure = std::string("the movie codec module ") + kQTCodecModuleName + " is from another build";
            return;
        }
        api = found;
    });
    if (api == nullptr && why != nullptr) *why = failure;
    return api;
}

// ---- QTMovie ----

QTMovie::QTMovie(SInt32 width, SInt32 height, TimeScale timeScale)
    : mWidth(std::max<SInt32>(width, 0)), mHeight(std::max<SInt32>(height, 0)),
      mTimeScale(timeScale > 0 ? timeScale : 600), mBox{0, 0, static_cast<SInt16>(mHeight), static_cast<SInt16>(mWidth)}
{
}

// Durations are rounded to the nearest unit, while the current time is cut down. From scale 600 to
// 1000, a frame of 10 units becomes (10 x 1000 + 300) / 600 = 17, and a time of 10 becomes 16.
// Rounding is per frame, so three such frames last 51 units, not 50.
void QTMovie::SetTimeScale(TimeScale scale)
{
    if (scale <= 0 || scale == mTimeScale) return;
    for (Frame& f : mFrames)
        f.duration = static_cast<TimeValue>((static_cast<SInt64>(f.duration) * scale + mTimeScale / 2) / mTimeScale);
    mTime = static_cast<TimeValue>(static_cast<SInt64>(mTime) * scale / mTimeScale);
    mTimeScale = scale;
}

void QTMovie::SetSize(SInt32 width, SInt32 height)
{
    // The frame buffers carry no size of their own, so changing the size under them would make
    // every row offset wrong.
    if (!mFrames.empty()) return;
    mWidth = std::max<SInt32>(width, 0);
    mHeight = std::max<SInt32>(height, 0);
    // The box keeps its top left corner, where the movie is shown, and takes the new size.
    mBox.bottom = static_cast<SInt16>(mBox.top + mHeight);
    mBox.right = static_cast<SInt16>(mBox.left + mWidth);
}

// rowBytes is the distance between source rows and may exceed width x 3; the stored copy is
// packed. The source can be released after the call.
void QTMovie::AddFrameRGB24(const UInt8* rgb, SInt32 rowBytes, TimeValue duration)
{
    if (rgb == nullptr || mWidth <= 0 || mHeight <= 0) Throw_(paramErr);
    auto pixels = std::make_shared<std::vector<UInt8>>(static_cast<size_t>(mWidth) * mHeight * 3);
    const size_t row = static_cast<size_t>(mWidth) * 3;
    for (SInt32 y = 0; y < mHeight; ++y)
        std::memcpy(pixels->data() + row * y, rgb + static_cast<size_t>(rowBytes) * y, row);
    mFrames.push_back(Frame{std::move(pixels), duration});
}

void QTMovie::AddFramePixMap(PixMapHandle pixels, const Rect& bounds, TimeValue duration)
{
    if (pixels == nullptr || GetPixDepth(pixels) != 32) Throw_(paramErr);
    Rect pm;
    GetPixBounds(pixels, &pm);
    const SInt32 w = bounds.right - bounds.left, h = bounds.bottom - bounds.top;
    // The bounds must have exactly the movie's size and lie inside the map, which keeps the reads
    // below within its rows.
    if (w != mWidth || h != mHeight || bounds.left < pm.left || bounds.top < pm.top || bounds.right > pm.right ||
        bounds.bottom > pm.bottom)
        Throw_(paramErr);
    const SInt32 rowBytes = GetPixRowBytes(pixels);
    const UInt8* base = reinterpret_cast<const UInt8*>(GetPixBaseAddr(pixels));
    auto rgb = std::make_shared<std::vector<UInt8>>(static_cast<size_t>(w) * h * 3);
    UInt8* out = rgb->data();
    for (SInt32 y = 0; y < h; ++y) {
        // Bounds are in the map's coordinates, whose origin need not be 0: with a map top of 10
        // and a bounds top of 12, y = 0 reads the map's third row.
        const UInt32* row = reinterpret_cast<const UInt32*>(base + static_cast<size_t>(rowBytes) * (bounds.top - pm.top + y)) +
                            (bounds.left - pm.left);
        for (SInt32 x = 0; x < w; ++x) {
            const UInt32 p = row[x];
            *out++ = static_cast<UInt8>(p >> 16);
            *out++ = static_cast<UInt8>(p >> 8);
            *out++ = static_cast<UInt8>(p);
        }
    }
    mFrames.push_back(Frame{std::move(rgb), duration});
}

TimeValue QTMovie::GetDuration() const
{
    return FrameStart(FrameCount());
}

// Adds in 64 bits and stops at the largest TimeValue, so very long movies do not wrap to a
// negative time. An index below 0 gives 0, one past the last frame gives the duration.
TimeValue QTMovie::FrameStart(SInt32 index) const
{
    SInt64 t = 0;
    for (SInt32 i = 0; i < index && i < FrameCount(); ++i) t += mFrames[static_cast<size_t>(i)].duration;
    return static_cast<TimeValue>(std::min<SInt64>(t, 0x7FFFFFFF));
}

SInt32 QTMovie::FrameIndexAt(TimeValue t) const
{
    if (mFrames.empty()) return -1;
    SInt64 start = 0;
    for (SInt32 i = 0; i < FrameCount(); ++i) {
        // After this addition start is the end of frame i. With two frames of 10, time 9 gives
        // frame 0, and times 10 and 20 both give frame 1.
        start += mFrames[static_cast<size_t>(i)].duration;
        if (t < start) return i;
    }
    return FrameCount() - 1;
}

std::unique_ptr<QTMovie> QTMovie::CopyRange(TimeValue start, TimeValue duration) const
{
    auto part = std::make_unique<QTMovie>(mWidth, mHeight, mTimeScale);
    SInt64 at = 0;
    for (const Frame& f : mFrames) {
        // A frame belongs to the range by its start alone: with frames of 10, the range from 5 for
        // 10 units takes the frame at 10 and not the one at 0. Pixels are shared with the copy,
        // not duplicated.
        if (at >= start && at < static_cast<SInt64>(start) + duration) part->mFrames.push_back(f);
        at += f.duration;
    }
    return part;
}

void QTMovie::RemoveRange(TimeValue start, TimeValue duration)
{
    std::vector<Frame> kept;
    SInt64 at = 0;
    for (const Frame& f : mFrames) {
        // The exact opposite of the test in CopyRange, so a copy followed by a removal of the same
        // range loses no frame and doubles none.
        if (!(at >= start && at < static_cast<SInt64>(start) + duration)) kept.push_back(f);
        at += f.duration;
    }
    mFrames = std::move(kept);
    mTime = std::min(mTime, GetDuration());
}

void QTMovie::InsertMovie(TimeValue t, const QTMovie& other)
{
    if (other.mWidth != mWidth || other.mHeight != mHeight) {
        if (!mFrames.empty()) Throw_(paramErr);   // one frame size a movie
        mWidth = other.mWidth;
        mHeight = other.mHeight;
        SetSize(mWidth, mHeight);
    }
    // Works on a copy, so other keeps its own time scale and a movie can be inserted into itself.
    QTMovie converted = other;
    converted.SetTimeScale(mTimeScale);
    SInt32 at = FrameCount();
    SInt64 start = 0;
    for (SInt32 i = 0; i < FrameCount(); ++i) {
        // Stops at the first frame starting at or after t. With frames of 10, a t of 5 therefore
        // inserts after the first frame, as 10 does, since frames are never split.
        if (t <= start) {
            at = i;
            break;
        }
        start += mFrames[static_cast<size_t>(i)].duration;
    }
    mFrames.insert(mFrames.begin() + at, converted.mFrames.begin(), converted.mFrames.end());
}

void QTMovie::SetTime(TimeValue t)
{
    mTime = std::clamp<TimeValue>(t, 0, GetDuration());
    mTimeRemainder = 0;
}

void QTMovie::SetRate(Fixed rate)
{
    // A mLastTicks of 0 means the clock has not started, so the time spent stopped is not counted
    // as played.
    if (rate != 0 && mRate == 0) mLastTicks = 0;   // the clock starts at the next Task
    if (rate != mRate) mTimeRemainder = 0;
    mRate = rate;
}

bool QTMovie::Task(UInt32 nowTicks)
{
    if (mRate == 0) return false;
    if (mLastTicks == 0) {
        // A real tick count of 0 is stored as 1 to keep 0 free for the not started state.
        mLastTicks = nowTicks == 0 ? 1 : nowTicks;
        return false;
    }
    // Unsigned subtraction stays right when the tick counter wraps past zero.
    const UInt32 elapsed = nowTicks - mLastTicks;
    mLastTicks = nowTicks == 0 ? 1 : nowTicks;
    // units = ticks / 60 s x scale x rate, kept exact across calls.
    const SInt64 scaled = static_cast<SInt64>(elapsed) * mTimeScale * mRate + mTimeRemainder;
    // 60 ticks a second times the 16 fraction bits of the rate. At scale 600 and rate 1, one tick
    // is 10 units. At scale 25 it is 25/60 of a unit: two ticks give nothing, the third gives 1
    // and leaves 15/60 in the remainder.
    const SInt64 denom = SInt64{60} << 16;
    const SInt64 units = scaled / denom;
    mTimeRemainder = scaled % denom;
    if (units == 0) return false;
    const TimeValue before = mTime;
    mTime = static_cast<TimeValue>(std::clamp<SInt64>(SInt64{mTime} + units, 0, GetDuration()));
    return mTime != before;
}

// A stopped movie is judged as one playing forward. An empty movie is done at either sign of the
// rate.
bool QTMovie::IsDone() const
{
    return mRate >= 0 ? mTime >= GetDuration() : mTime <= 0;
}

void QTMovie::WriteFile(const std::string& utf8Path) const
{
    if (mFrames.empty() || mWidth <= 0 || mHeight <= 0) Throw_(paramErr);
    const QTCodecApi& codec = RequireCodec();
    std::vector<QTCodecFrameIn> frames;
    frames.reserve(mFrames.size());
    // Just pointers are handed over, so the movie must stay unchanged until encode returns.
    for (const Frame& f : mFrames) frames.push_back({f.rgb->data(), f.duration});
    std::string what;
    ThrowIfFailed(codec.encode(utf8Path.c_str(), mWidth, mHeight, mTimeScale, frames.data(), frames.size(), what),
                  what);
}

std::string QTMovie::WriteBytes() const
{
    StQTTempFile temp;
    WriteFile(temp.path);
    std::ifstream in(temp.path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::unique_ptr<QTMovie> QTMovie::ReadFile(const std::string& utf8Path)
{
    auto movie = std::make_unique<QTMovie>(0, 0, 600);
    QTMovieFileInfo info;
    DecodeQTFile(utf8Path, info, movie.get());
    return movie;
}

std::unique_ptr<QTMovie> QTMovie::ReadBytes(const std::string& bytes)
{
    StQTTempFile temp;
    {
        std::ofstream out(temp.path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Also catches a file that could not be opened. The block closes the stream before
        // ReadFile opens the same path.
        if (!out) Throw_(ioErr);
    }
    return ReadFile(temp.path);
}

QTMovieFileInfo QTProbeMovieFile(const std::string& utf8Path)
{
    QTMovieFileInfo info;
    DecodeQTFile(utf8Path, info, nullptr);
    return info;
}

// False when the module cannot be loaded as well as when it reports itself absent; unlike reading
// and writing, this does not throw.
bool QuickTimeIsPresent()
{
    const QTCodecApi* codec = QTCodecModule();
    return codec != nullptr && codec->present();
}

void QTDrawFrameInto(const QTMovie& movie, SInt32 index, PixMapHandle dst, const Rect& dstRect)
{
    if (dst == nullptr || index < 0 || index >= movie.FrameCount() || GetPixDepth(dst) != 32) return;
    Rect pm;
    GetPixBounds(dst, &pm);
    Rect r = dstRect;
    r.left = std::max(r.left, pm.left);
    r.top = std::max(r.top, pm.top);
    r.right = std::min(r.right, pm.right);
    r.bottom = std::min(r.bottom, pm.bottom);
    // The scale comes from the whole of dstRect, not from the clipped r, so a frame partly outside
    // the map is cut off there and not squeezed.
    const int dw = dstRect.right - dstRect.left, dh = dstRect.bottom - dstRect.top;
    if (dw <= 0 || dh <= 0 || r.right <= r.left || r.bottom <= r.top) return;
    {
        // Scaled into a buffer, then the part inside the map copied opaque.
        std::vector<UInt32> buf(static_cast<size_t>(dw) * dh);
        const QTCodecApi* codec = QTCodecModule();
        if (codec == nullptr ||
            !codec->scaleToRGB32(movie.Frames()[static_cast<size_t>(index)].rgb->data(), movie.Width(), movie.Height(),
                                 buf.data(), dw, dh))
            return;
        UInt8* base = reinterpret_cast<UInt8*>(GetPixBaseAddr(dst));
        const SInt32 rowBytes = GetPixRowBytes(dst);
        for (int y = r.top; y < r.bottom; ++y) {
            UInt32* row = reinterpret_cast<UInt32*>(base + static_cast<size_t>(rowBytes) * (y - pm.top));
            // Buffer columns count from dstRect, map columns from pm: with dstRect.left at -10 and
            // the map at 0, the first column drawn is buffer column 10.
            for (int x = r.left; x < r.right; ++x)
                row[x - pm.left] = buf[static_cast<size_t>(y - dstRect.top) * dw + (x - dstRect.left)] | 0xFF000000u;
        }
    }
}
