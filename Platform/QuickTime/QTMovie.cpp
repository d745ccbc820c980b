#include "Platform/QuickTime/QTMovie.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/Files.h"
#include "Platform/Toolbox/MacErrors.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace {

// The most a read movie may take in memory, decoded.
constexpr UInt64 kQTMaxDecodedBytes = UInt64{2} << 30;

// ---- errors ----

std::string AVErrorText(int err)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(err, buf, sizeof buf);
    return buf;
}

[[noreturn]] void ThrowAVError(int err, OSErr otherwise, const char* what)
{
    OSErr code = otherwise;
    if (err == AVERROR(ENOENT))
        code = fnfErr;
    else if (err == AVERROR(EACCES) || err == AVERROR(EPERM))
        code = permErr;
    else if (err == AVERROR(ENOSPC))
        code = dskFulErr;
    else if (err == AVERROR(ENOMEM))
        code = memFullErr;
    else if (err == AVERROR(EIO))
        code = ioErr;
    const std::string text = std::string(what) + ": " + AVErrorText(err);
    ThrowException(static_cast<ExceptionCode>(code), text.c_str());
}

// ---- owners of FFmpeg's objects ----

struct StQTOutput {
    AVFormatContext* ctx = nullptr;
    ~StQTOutput()
    {
        if (ctx == nullptr) return;
        if (ctx->pb != nullptr) avio_closep(&ctx->pb);
        avformat_free_context(ctx);
    }
};
struct StQTInput {
    AVFormatContext* ctx = nullptr;
    ~StQTInput() { avformat_close_input(&ctx); }
};
struct StQTCodec {
    AVCodecContext* ctx = nullptr;
    ~StQTCodec() { avcodec_free_context(&ctx); }
};
struct StQTFrame {
    AVFrame* frame = av_frame_alloc();
    ~StQTFrame() { av_frame_free(&frame); }
};
struct StQTPacket {
    AVPacket* packet = av_packet_alloc();
    ~StQTPacket() { av_packet_free(&packet); }
};
struct StQTScaler {
    SwsContext* ctx = nullptr;
    ~StQTScaler() { sws_freeContext(ctx); }
};

// The private temporary file of WriteBytes and ReadBytes.
struct StQTTempFile {
    std::string path;
    StQTTempFile()
    {
        std::string folder = QyPrivateTempFolder();
        if (folder.empty()) Throw_(ioErr);
        std::string templ = folder + "/movie-XXXXXX";
        const int fd = ::mkstemp(templ.data());
        if (fd < 0) Throw_(ioErr);
        ::close(fd);
        path = templ;
    }
    ~StQTTempFile() { ::unlink(path.c_str()); }
};

void SilenceFFmpegLog()
{
    static const bool once = [] {
        av_log_set_level(AV_LOG_ERROR);
        return true;
    }();
    (void)once;
}

// Encoded packets go to the muxer with the frame's duration in the stream's units.
void DrainQTEncoder(AVCodecContext* enc, AVFormatContext* out, AVStream* stream,
                    std::vector<TimeValue>& pendingDurations, TimeScale scale)
{
    StQTPacket pkt;
    for (;;) {
        int err = avcodec_receive_packet(enc, pkt.packet);
        if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return;
        if (err < 0) ThrowAVError(err, codecErr, "encoding a frame");
        const TimeValue duration = pendingDurations.empty() ? 0 : pendingDurations.front();
        if (!pendingDurations.empty()) pendingDurations.erase(pendingDurations.begin());
        pkt.packet->duration = duration;
        av_packet_rescale_ts(pkt.packet, AVRational{1, scale}, stream->time_base);
        pkt.packet->stream_index = stream->index;
        err = av_interleaved_write_frame(out, pkt.packet);
        if (err < 0) ThrowAVError(err, ioErr, "writing a frame");
    }
}

// Reads every video frame of a file, converted to RGB24, and what the
// demuxer says about them.
void DecodeQTFile(const std::string& path, QTMovieFileInfo& info, QTMovie* into)
{
    SilenceFFmpegLog();
    StQTInput in;
    int err = avformat_open_input(&in.ctx, path.c_str(), nullptr, nullptr);
    if (err < 0) ThrowAVError(err, invalidMovie, "opening the movie");
    err = avformat_find_stream_info(in.ctx, nullptr);
    if (err < 0) ThrowAVError(err, invalidMovie, "reading the movie");
    const AVCodec* decoder = nullptr;
    const int index = av_find_best_stream(in.ctx, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (index == AVERROR_DECODER_NOT_FOUND) ThrowAVError(index, cantFindHandler, "finding a decoder");
    if (index < 0) ThrowAVError(index, invalidMovie, "finding the video");
    AVStream* stream = in.ctx->streams[index];
    StQTCodec dec;
    dec.ctx = avcodec_alloc_context3(decoder);
    if (dec.ctx == nullptr) Throw_(memFullErr);
    err = avcodec_parameters_to_context(dec.ctx, stream->codecpar);
    if (err >= 0) err = avcodec_open2(dec.ctx, decoder, nullptr);
    if (err < 0) ThrowAVError(err, cantFindHandler, "opening the decoder");

    info.container = in.ctx->iformat->name;
    info.codecName = decoder->name;
    // The tag is stored as it lies in the file: first character lowest.
    const UInt32 t = stream->codecpar->codec_tag;
    info.codecTag = (t & 0xFF) << 24 | ((t >> 8) & 0xFF) << 16 | ((t >> 16) & 0xFF) << 8 | (t >> 24);
    info.timeBaseNum = stream->time_base.num;
    info.timeBaseDen = stream->time_base.den;
    info.width = stream->codecpar->width;
    info.height = stream->codecpar->height;
    if (info.width <= 0 || info.height <= 0 || info.width > 16384 || info.height > 16384)
        Throw_(invalidMovie);

    const AVRational unit = stream->time_base.num == 1 && stream->time_base.den > 0 && stream->time_base.den <= 0x7FFFFFFF
                                ? stream->time_base
                                : AVRational{1, 600};
    if (into != nullptr) {
        *into = QTMovie(info.width, info.height, unit.den);
    }
    StQTScaler scaler;
    StQTFrame frame;
    StQTPacket pkt;
    std::vector<UInt8> rgb(static_cast<size_t>(info.width) * info.height * 3);
    auto take = [&]() {
        for (;;) {
            int e = avcodec_receive_frame(dec.ctx, frame.frame);
            if (e == AVERROR(EAGAIN) || e == AVERROR_EOF) return;
            if (e < 0) ThrowAVError(e, invalidMovie, "decoding a frame");
            AVFrame* f = frame.frame;
            if (f->width != info.width || f->height != info.height) Throw_(invalidMovie);
            info.pixelFormat = av_get_pix_fmt_name(static_cast<AVPixelFormat>(f->format)) ? av_get_pix_fmt_name(static_cast<AVPixelFormat>(f->format)) : "";
            info.durations.push_back(f->pkt_duration);
            info.pts.push_back(f->best_effort_timestamp);
            if (into == nullptr) continue;
            scaler.ctx = sws_getCachedContext(scaler.ctx, f->width, f->height, static_cast<AVPixelFormat>(f->format),
                                              info.width, info.height, AV_PIX_FMT_RGB24, SWS_POINT, nullptr,
                                              nullptr, nullptr);
            if (scaler.ctx == nullptr) Throw_(cantFindHandler);
            UInt8* dst[4] = {rgb.data(), nullptr, nullptr, nullptr};
            int dstStride[4] = {info.width * 3, 0, 0, 0};
            sws_scale(scaler.ctx, f->data, f->linesize, 0, f->height, dst, dstStride);
            // Frames stay decoded in memory: a file that would take more is refused.
            if (static_cast<UInt64>(into->FrameCount() + 1) * rgb.size() > kQTMaxDecodedBytes) Throw_(memFullErr);
            TimeValue duration = static_cast<TimeValue>(av_rescale_q(f->pkt_duration, stream->time_base, unit));
            into->AddFrameRGB24(rgb.data(), info.width * 3, std::max<TimeValue>(duration, 0));
        }
    };
    for (;;) {
        err = av_read_frame(in.ctx, pkt.packet);
        if (err == AVERROR_EOF) break;
        if (err < 0) ThrowAVError(err, invalidMovie, "reading a packet");
        if (pkt.packet->stream_index == index) {
            err = avcodec_send_packet(dec.ctx, pkt.packet);
            av_packet_unref(pkt.packet);
            if (err < 0 && err != AVERROR(EAGAIN)) ThrowAVError(err, invalidMovie, "decoding a packet");
            take();
        } else {
            av_packet_unref(pkt.packet);
        }
    }
    avcodec_send_packet(dec.ctx, nullptr);
    take();
}

}  // namespace

// ---- QTMovie ----

QTMovie::QTMovie(SInt32 width, SInt32 height, TimeScale timeScale)
    : mWidth(std::max<SInt32>(width, 0)), mHeight(std::max<SInt32>(height, 0)),
      mTimeScale(timeScale > 0 ? timeScale : 600), mBox{0, 0, static_cast<SInt16>(mHeight), static_cast<SInt16>(mWidth)}
{
}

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
    if (!mFrames.empty()) return;
    mWidth = std::max<SInt32>(width, 0);
    mHeight = std::max<SInt32>(height, 0);
    mBox.bottom = static_cast<SInt16>(mBox.top + mHeight);
    mBox.right = static_cast<SInt16>(mBox.left + mWidth);
}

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
    if (w != mWidth || h != mHeight || bounds.left < pm.left || bounds.top < pm.top || bounds.right > pm.right ||
        bounds.bottom > pm.bottom)
        Throw_(paramErr);
    const SInt32 rowBytes = GetPixRowBytes(pixels);
    const UInt8* base = reinterpret_cast<const UInt8*>(GetPixBaseAddr(pixels));
    auto rgb = std::make_shared<std::vector<UInt8>>(static_cast<size_t>(w) * h * 3);
    UInt8* out = rgb->data();
    for (SInt32 y = 0; y < h; ++y) {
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
    QTMovie converted = other;
    converted.SetTimeScale(mTimeScale);
    SInt32 at = FrameCount();
    SInt64 start = 0;
    for (SInt32 i = 0; i < FrameCount(); ++i) {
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
    if (rate != 0 && mRate == 0) mLastTicks = 0;   // the clock starts at the next Task
    if (rate != mRate) mTimeRemainder = 0;
    mRate = rate;
}

bool QTMovie::Task(UInt32 nowTicks)
{
    if (mRate == 0) return false;
    if (mLastTicks == 0) {
        mLastTicks = nowTicks == 0 ? 1 : nowTicks;
        return false;
    }
    const UInt32 elapsed = nowTicks - mLastTicks;
    mLastTicks = nowTicks == 0 ? 1 : nowTicks;
    // units = ticks / 60 s x scale x rate, kept exact across calls.
    const SInt64 scaled = static_cast<SInt64>(elapsed) * mTimeScale * mRate + mTimeRemainder;
    const SInt64 denom = SInt64{60} << 16;
    const SInt64 units = scaled / denom;
    mTimeRemainder = scaled % denom;
    if (units == 0) return false;
    const TimeValue before = mTime;
    mTime = static_cast<TimeValue>(std::clamp<SInt64>(SInt64{mTime} + units, 0, GetDuration()));
    return mTime != before;
}

bool QTMovie::IsDone() const
{
    return mRate >= 0 ? mTime >= GetDuration() : mTime <= 0;
}

void QTMovie::WriteFile(const std::string& utf8Path) const
{
    if (mFrames.empty() || mWidth <= 0 || mHeight <= 0) Throw_(paramErr);
    SilenceFFmpegLog();
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_QTRLE);
    if (codec == nullptr) Throw_(cantFindHandler);
    StQTOutput out;
    int err = avformat_alloc_output_context2(&out.ctx, nullptr, "mov", utf8Path.c_str());
    if (err < 0 || out.ctx == nullptr) ThrowAVError(err, cantFindHandler, "making the movie");
    AVStream* stream = avformat_new_stream(out.ctx, nullptr);
    if (stream == nullptr) Throw_(memFullErr);
    StQTCodec enc;
    enc.ctx = avcodec_alloc_context3(codec);
    if (enc.ctx == nullptr) Throw_(memFullErr);
    enc.ctx->width = mWidth;
    enc.ctx->height = mHeight;
    enc.ctx->pix_fmt = AV_PIX_FMT_RGB24;
    enc.ctx->time_base = AVRational{1, mTimeScale};
    if (out.ctx->oformat->flags & AVFMT_GLOBALHEADER) enc.ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    err = avcodec_open2(enc.ctx, codec, nullptr);
    if (err < 0) ThrowAVError(err, codecErr, "opening the encoder");
    err = avcodec_parameters_from_context(stream->codecpar, enc.ctx);
    if (err < 0) ThrowAVError(err, codecErr, "describing the video");
    stream->time_base = AVRational{1, mTimeScale};
    err = avio_open(&out.ctx->pb, utf8Path.c_str(), AVIO_FLAG_WRITE);
    if (err < 0) ThrowAVError(err, ioErr, "creating the movie file");
    AVDictionary* options = nullptr;
    // The track and the movie count in the movie's own units.
    const std::string scale = std::to_string(mTimeScale);
    av_dict_set(&options, "video_track_timescale", scale.c_str(), 0);
    av_dict_set(&options, "movie_timescale", scale.c_str(), 0);
    err = avformat_write_header(out.ctx, &options);
    av_dict_free(&options);
    if (err < 0) ThrowAVError(err, ioErr, "writing the movie header");

    StQTFrame frame;
    frame.frame->format = AV_PIX_FMT_RGB24;
    frame.frame->width = mWidth;
    frame.frame->height = mHeight;
    err = av_frame_get_buffer(frame.frame, 0);
    if (err < 0) ThrowAVError(err, memFullErr, "a frame buffer");
    std::vector<TimeValue> pending;
    SInt64 pts = 0;
    const size_t row = static_cast<size_t>(mWidth) * 3;
    for (const Frame& f : mFrames) {
        err = av_frame_make_writable(frame.frame);
        if (err < 0) ThrowAVError(err, memFullErr, "a frame buffer");
        for (SInt32 y = 0; y < mHeight; ++y)
            std::memcpy(frame.frame->data[0] + static_cast<size_t>(frame.frame->linesize[0]) * y,
                        f.rgb->data() + row * y, row);
        frame.frame->pts = pts;
        pending.push_back(f.duration);
        err = avcodec_send_frame(enc.ctx, frame.frame);
        if (err < 0) ThrowAVError(err, codecErr, "encoding a frame");
        DrainQTEncoder(enc.ctx, out.ctx, stream, pending, mTimeScale);
        pts += f.duration;
    }
    avcodec_send_frame(enc.ctx, nullptr);
    DrainQTEncoder(enc.ctx, out.ctx, stream, pending, mTimeScale);
    err = av_write_trailer(out.ctx);
    if (err < 0) ThrowAVError(err, ioErr, "finishing the movie");
    err = avio_closep(&out.ctx->pb);
    if (err < 0) ThrowAVError(err, ioErr, "closing the movie file");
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

bool QuickTimeIsPresent()
{
    return avcodec_find_encoder(AV_CODEC_ID_QTRLE) != nullptr && avcodec_find_decoder(AV_CODEC_ID_QTRLE) != nullptr &&
           av_guess_format("mov", nullptr, nullptr) != nullptr;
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
    const int dw = dstRect.right - dstRect.left, dh = dstRect.bottom - dstRect.top;
    if (dw <= 0 || dh <= 0 || r.right <= r.left || r.bottom <= r.top) return;
    {
        // Scaled into a buffer, then the part inside the map copied opaque.
        std::vector<UInt32> buf(static_cast<size_t>(dw) * dh);
        StQTScaler s;
        s.ctx = sws_getContext(movie.Width(), movie.Height(), AV_PIX_FMT_RGB24, dw, dh, AV_PIX_FMT_RGB32,
                               dw == movie.Width() && dh == movie.Height() ? SWS_POINT : SWS_BILINEAR, nullptr,
                               nullptr, nullptr);
        if (s.ctx == nullptr) return;
        const UInt8* src[4] = {movie.Frames()[static_cast<size_t>(index)].rgb->data(), nullptr, nullptr, nullptr};
        const int srcStride[4] = {movie.Width() * 3, 0, 0, 0};
        UInt8* d[4] = {reinterpret_cast<UInt8*>(buf.data()), nullptr, nullptr, nullptr};
        const int dStride[4] = {dw * 4, 0, 0, 0};
        sws_scale(s.ctx, src, srcStride, 0, movie.Height(), d, dStride);
        UInt8* base = reinterpret_cast<UInt8*>(GetPixBaseAddr(dst));
        const SInt32 rowBytes = GetPixRowBytes(dst);
        for (int y = r.top; y < r.bottom; ++y) {
            UInt32* row = reinterpret_cast<UInt32*>(base + static_cast<size_t>(rowBytes) * (y - pm.top));
            for (int x = r.left; x < r.right; ++x)
                row[x - pm.left] = buf[static_cast<size_t>(y - dstRect.top) * dw + (x - dstRect.left)] | 0xFF000000u;
        }
    }
}
