// The movie codec module: everything that touches FFmpeg, built as its own
// shared object and loaded by the movie layer on first use.
#include "Platform/QuickTime/QTCodecModule.h"

#include "Platform/Toolbox/Files.h"
#include "Platform/Toolbox/MacErrors.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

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

// Failures inside the module; each entry point answers them as a code and a text.
struct QTCodecFailure {
    // Toolbox code that Guarded returns to the caller; the text beside it stays empty when Fail
    // threw it.
    OSErr code;
    std::string what;
};

[[noreturn]] void Fail(OSErr code)
{
    throw QTCodecFailure{code, {}};
}

// Turns an FFmpeg error into a Toolbox code. Errors that stand for a system errno get their own
// code whatever the caller passed; the rest fall back to otherwise. So EACCES from avio_open
// becomes permErr even though the caller named ioErr, while bad file data keeps the caller's
// choice.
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
    throw QTCodecFailure{code, std::string(what) + ": " + AVErrorText(err)};
}

// ---- owners of FFmpeg's objects ----

struct StQTOutput {
    AVFormatContext* ctx = nullptr;
    ~StQTOutput()
    {
        if (ctx == nullptr) return;
        // The file handle has to go first: avformat_free_context does not close it, and pb is
        // unreachable afterwards. After a successful encode pb is already null and only the
        // context is freed.
        if (ctx->pb != nullptr) avio_closep(&ctx->pb);
        avformat_free_context(ctx);
    }
};
struct StQTInput {
    AVFormatContext* ctx = nullptr;
    // Works on a null context too, which is what a failed avformat_open_input leaves behind.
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

void SilenceFFmpegLog()
{
    // The static's initializer runs on the first call only; the level it sets is global to FFmpeg,
    // not to one file.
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
        // EAGAIN means the encoder wants another frame, EOF that it has been flushed; both end
        // this round normally.
        if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return;
        if (err < 0) ThrowAVError(err, codecErr, "encoding a frame");
        // Durations queue up in the order frames were sent, and each packet takes the oldest. This
        // relies on the encoder giving one packet per frame, in the same order.
        const TimeValue duration = pendingDurations.empty() ? 0 : pendingDurations.front();
        if (!pendingDurations.empty()) pendingDurations.erase(pendingDurations.begin());
        pkt.packet->duration = duration;
        // Must follow the duration assignment, because it converts pts, dts and duration together.
        // The stream's time base is read here rather than assumed to be 1/scale, since writing the
        // header may change it.
        av_packet_rescale_ts(pkt.packet, AVRational{1, scale}, stream->time_base);
        pkt.packet->stream_index = stream->index;
        // The muxer takes over the packet's data and leaves it blank, so the same packet can be
        // filled again on the next pass.
        err = av_interleaved_write_frame(out, pkt.packet);
        if (err < 0) ThrowAVError(err, ioErr, "writing a frame");
    }
}

// Reads every video frame of a file, converted to RGB24, and what the
// demuxer says about them.
void DecodeQTFile(const char* path, QTMovieFileInfo& info, const QTCodecSink* into)
{
    SilenceFFmpegLog();
    StQTInput in;
    int err = avformat_open_input(&in.ctx, path, nullptr, nullptr);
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
    if (dec.ctx == nullptr) Fail(memFullErr);
    err = avcodec_parameters_to_context(dec.ctx, stream->codecpar);
    if (err >= 0) err = avcodec_open2(dec.ctx, decoder, nullptr);
    if (err < 0) ThrowAVError(err, cantFindHandler, "opening the decoder");

    info.container = in.ctx->iformat->name;
    info.codecName = decoder->name;
    // The tag is stored as it lies in the file: first character lowest.
    const UInt32 t = stream->codecpar->codec_tag;
    // Reverses the bytes to make an OSType. A file tag of 'r','l','e',' ' arrives as 0x20656C72
    // and leaves as 0x726C6520, which is 'rle '.
    info.codecTag = (t & 0xFF) << 24 | ((t >> 8) & 0xFF) << 16 | ((t >> 16) & 0xFF) << 8 | (t >> 24);
    info.timeBaseNum = stream->time_base.num;
    info.timeBaseDen = stream->time_base.den;
    info.width = stream->codecpar->width;
    info.height = stream->codecpar->height;
    // Checked before anything is allocated or the sink is called. The upper bound also keeps width
    // * 3 and the buffer size below well within range.
    if (info.width <= 0 || info.height <= 0 || info.width > 16384 || info.height > 16384)
        Fail(invalidMovie);

    // A time base of the form 1/n becomes the sink's scale directly, so durations stay exact. Any
    // other is converted to 1/600: with 1001/30000, a duration of 1 is 20.02 units and rounds to
    // 20.
    const AVRational unit = stream->time_base.num == 1 && stream->time_base.den > 0 && stream->time_base.den <= 0x7FFFFFFF
                                ? stream->time_base
                                : AVRational{1, 600};
    if (into != nullptr) into->begin(into->context, info.width, info.height, unit.den);
    // Counts the frames handed to the sink, for the memory limit. At 1920 x 1080 a frame takes
    // 6,220,800 bytes, so 345 frames fit in 2 GiB and the 346th fails with memFullErr.
    UInt64 frames = 0;
    StQTScaler scaler;
    StQTFrame frame;
    StQTPacket pkt;
    // One buffer serves every frame, so a sink must copy the pixels before its frame callback
    // returns.
    std::vector<UInt8> rgb(static_cast<size_t>(info.width) * info.height * 3);
    // Takes out every frame the decoder has ready. It runs after each packet, which leaves the
    // decoder room for the next one, and once more after the flush.
    auto take = [&]() {
        for (;;) {
            int e = avcodec_receive_frame(dec.ctx, frame.frame);
            if (e == AVERROR(EAGAIN) || e == AVERROR_EOF) return;
            if (e < 0) ThrowAVError(e, invalidMovie, "decoding a frame");
            AVFrame* f = frame.frame;
            // The RGB buffer and the sink's begin call are both fixed to the first size, so a
            // stream that changes size midway is refused.
            if (f->width != info.width || f->height != info.height) Fail(invalidMovie);
            info.pixelFormat = av_get_pix_fmt_name(static_cast<AVPixelFormat>(f->format)) ? av_get_pix_fmt_name(static_cast<AVPixelFormat>(f->format)) : "";
            // These lists stay in the stream's own time base, unlike the durations given to the
            // sink, which are in unit.
            info.durations.push_back(f->pkt_duration);
            info.pts.push_back(f->best_effort_timestamp);
            // Without a sink only the information is gathered: nothing is converted and the memory
            // limit does not apply.
            if (into == nullptr) continue;
            // Reuses the scaler while its parameters stay the same and rebuilds it if the pixel
            // format changes. Source and target sizes match, so point sampling loses nothing.
            scaler.ctx = sws_getCachedContext(scaler.ctx, f->width, f->height, static_cast<AVPixelFormat>(f->format),
                                              info.width, info.height, AV_PIX_FMT_RGB24, SWS_POINT, nullptr,
                                              nullptr, nullptr);
            if (scaler.ctx == nullptr) Fail(cantFindHandler);
            UInt8* dst[4] = {rgb.data(), nullptr, nullptr, nullptr};
            int dstStride[4] = {info.width * 3, 0, 0, 0};
            sws_scale(scaler.ctx, f->data, f->linesize, 0, f->height, dst, dstStride);
            // Frames stay decoded in memory: a file that would take more is refused.
            if ((frames + 1) * rgb.size() > kQTMaxDecodedBytes) Fail(memFullErr);
            ++frames;
            TimeValue duration = static_cast<TimeValue>(av_rescale_q(f->pkt_duration, stream->time_base, unit));
            into->frame(into->context, rgb.data(), info.width * 3, std::max<TimeValue>(duration, 0));
        }
    };
    for (;;) {
        err = av_read_frame(in.ctx, pkt.packet);
        if (err == AVERROR_EOF) break;
        if (err < 0) ThrowAVError(err, invalidMovie, "reading a packet");
        if (pkt.packet->stream_index == index) {
            err = avcodec_send_packet(dec.ctx, pkt.packet);
            // Released before the error check so that both outcomes drop the reference; the
            // decoder keeps its own if it needs the data.
            av_packet_unref(pkt.packet);
            if (err < 0 && err != AVERROR(EAGAIN)) ThrowAVError(err, invalidMovie, "decoding a packet");
            take();
        } else {
            av_packet_unref(pkt.packet);
        }
    }
    // A null packet tells the decoder the input has ended, so the last take() also gets frames it
    // was holding back.
    avcodec_send_packet(dec.ctx, nullptr);
    take();
}

void EncodeQTFile(const char* path, SInt32 width, SInt32 height, TimeScale scale, const QTCodecFrameIn* frames,
                  size_t count)
{
    // The scale becomes the denominator of the time bases below, so zero cannot be let through.
    if (count == 0 || width <= 0 || height <= 0 || scale <= 0) Fail(paramErr);
    SilenceFFmpegLog();
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_QTRLE);
    if (codec == nullptr) Fail(cantFindHandler);
    StQTOutput out;
    int err = avformat_alloc_output_context2(&out.ctx, nullptr, "mov", path);
    if (err < 0 || out.ctx == nullptr) ThrowAVError(err, cantFindHandler, "making the movie");
    AVStream* stream = avformat_new_stream(out.ctx, nullptr);
    if (stream == nullptr) Fail(memFullErr);
    StQTCodec enc;
    enc.ctx = avcodec_alloc_context3(codec);
    if (enc.ctx == nullptr) Fail(memFullErr);
    enc.ctx->width = width;
    enc.ctx->height = height;
    enc.ctx->pix_fmt = AV_PIX_FMT_RGB24;
    enc.ctx->time_base = AVRational{1, scale};
    // Has to be set before avcodec_open2, which is when the encoder decides where its header data
    // goes.
    if (out.ctx->oformat->flags & AVFMT_GLOBALHEADER) enc.ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    err = avcodec_open2(enc.ctx, codec, nullptr);
    if (err < 0) ThrowAVError(err, codecErr, "opening the encoder");
    // Copied after opening, so that whatever the encoder settled on while opening reaches the
    // stream.
    err = avcodec_parameters_from_context(stream->codecpar, enc.ctx);
    if (err < 0) ThrowAVError(err, codecErr, "describing the video");
    stream->time_base = AVRational{1, scale};
    err = avio_open(&out.ctx->pb, path, AVIO_FLAG_WRITE);
    if (err < 0) ThrowAVError(err, ioErr, "creating the movie file");
    AVDictionary* options = nullptr;
    // The track and the movie count in the movie's own units.
    const std::string units = std::to_string(scale);
    av_dict_set(&options, "video_track_timescale", units.c_str(), 0);
    av_dict_set(&options, "movie_timescale", units.c_str(), 0);
    err = avformat_write_header(out.ctx, &options);
    av_dict_free(&options);
    if (err < 0) ThrowAVError(err, ioErr, "writing the movie header");

    StQTFrame frame;
    frame.frame->format = AV_PIX_FMT_RGB24;
    frame.frame->width = width;
    frame.frame->height = height;
    // Sizes its allocation from the format, width and height set just above.
    err = av_frame_get_buffer(frame.frame, 0);
    if (err < 0) ThrowAVError(err, memFullErr, "a frame buffer");
    std::vector<TimeValue> pending;
    // Start time of the next frame, the sum of the durations so far: durations 10, 20, 30 give
    // starts 0, 10, 30.
    SInt64 pts = 0;
    const size_t row = static_cast<size_t>(width) * 3;
    for (size_t i = 0; i < count; ++i) {
        const QTCodecFrameIn& f = frames[i];
        // The encoder may still hold a reference to the previous picture. This gives the frame a
        // buffer of its own in that case, so the copy below cannot alter the earlier picture.
        err = av_frame_make_writable(frame.frame);
        if (err < 0) ThrowAVError(err, memFullErr, "a frame buffer");
        // Copied row by row because FFmpeg may pad its rows: linesize can be larger than the
        // packed width * 3 of the input.
        for (SInt32 y = 0; y < height; ++y)
            std::memcpy(frame.frame->data[0] + static_cast<size_t>(frame.frame->linesize[0]) * y,
                        f.rgb + row * y, row);
        frame.frame->pts = pts;
        // Queued before the frame is sent, so DrainQTEncoder finds it when the packet comes out.
        pending.push_back(f.duration);
        err = avcodec_send_frame(enc.ctx, frame.frame);
        if (err < 0) ThrowAVError(err, codecErr, "encoding a frame");
        DrainQTEncoder(enc.ctx, out.ctx, stream, pending, scale);
        pts += f.duration;
    }
    // A null frame flushes the encoder; the drain after it must finish before the trailer, which
    // completes the file's index.
    avcodec_send_frame(enc.ctx, nullptr);
    DrainQTEncoder(enc.ctx, out.ctx, stream, pending, scale);
    err = av_write_trailer(out.ctx);
    if (err < 0) ThrowAVError(err, ioErr, "finishing the movie");
    // Closed here rather than left to StQTOutput, whose destructor could not report a failed final
    // write. The call also nulls pb, so it is not closed twice.
    err = avio_closep(&out.ctx->pb);
    if (err < 0) ThrowAVError(err, ioErr, "closing the movie file");
}

// The caller provides room for dw * dh pixels in out, with no padding between rows. Answers false,
// with out untouched, when no scaler can be made for these sizes.
bool ScaleToRGB32(const UInt8* rgb, SInt32 width, SInt32 height, UInt32* out, SInt32 dw, SInt32 dh)
{
    StQTScaler s;
    s.ctx = sws_getContext(width, height, AV_PIX_FMT_RGB24, dw, dh, AV_PIX_FMT_RGB32,
                           dw == width && dh == height ? SWS_POINT : SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (s.ctx == nullptr) return false;
    const UInt8* src[4] = {rgb, nullptr, nullptr, nullptr};
    const int srcStride[4] = {width * 3, 0, 0, 0};
    UInt8* d[4] = {reinterpret_cast<UInt8*>(out), nullptr, nullptr, nullptr};
    const int dStride[4] = {dw * 4, 0, 0, 0};
    sws_scale(s.ctx, src, srcStride, 0, height, d, dStride);
    return true;
}

// True only when the Animation encoder, its decoder and the MOV muxer are all in the FFmpeg that
// was loaded.
bool Present()
{
    return avcodec_find_encoder(AV_CODEC_ID_QTRLE) != nullptr && avcodec_find_decoder(AV_CODEC_ID_QTRLE) != nullptr &&
           av_guess_format("mov", nullptr, nullptr) != nullptr;
}

// Runs one entry's work and answers its failure as a code and a text.
template <typename Work>
OSErr Guarded(std::string& what, Work&& work)
{
    // The owners on the work's stack are destroyed before a handler runs, so files and contexts
    // are released by the time the code is returned. On success what is left as it was.
    try {
        work();
        return noErr;
    } catch (const QTCodecFailure& f) {
        what = f.what;
        return f.code;
    } catch (const std::bad_alloc&) {
        what.clear();
        return memFullErr;
    }
}

OSErr Decode(const char* path, QTMovieFileInfo& info, const QTCodecSink* sink, std::string& what)
{
    return Guarded(what, [&] { DecodeQTFile(path, info, sink); });
}

OSErr Encode(const char* path, SInt32 width, SInt32 height, TimeScale scale, const QTCodecFrameIn* frames, size_t count,
             std::string& what)
{
    return Guarded(what, [&] { EncodeQTFile(path, width, height, scale, frames, count); });
}

}  // namespace

// C linkage keeps the exported name unmangled, so it must stay equal to kQTCodecEntryName for the
// lookup to find it.
extern "C" __attribute__((visibility("default"))) const QTCodecApi* QyMovieCodecApi()
{
    // The initializers go by position and must follow the field order of QTCodecApi. Being static,
    // the table stays valid for as long as the module is loaded.
    static const QTCodecApi api{kQTCodecAbi, Decode, Encode, Present, ScaleToRGB32};
    return &api;
}
