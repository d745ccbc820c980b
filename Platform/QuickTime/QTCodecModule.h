#pragma once
// What the movie codec module (libqy_movie_codec.so, FFmpeg inside) gives
// the movie layer. The module is loaded on first use, so a program that
// never touches a movie does not load FFmpeg and its hundred libraries.
// Nothing crosses the boundary but plain data and function pointers; a
// failure comes back as an OSErr and a text, and the movie layer throws.
#include "Platform/QuickTime/QTMovie.h"

#include <cstddef>
#include <string>

struct QTCodecFrameIn {
    const UInt8* rgb;   // packed RGB24 rows of the movie's size
    TimeValue duration;
};

// Receives a decoded movie: its size and unit once, then each frame.
struct QTCodecSink {
    void* context;
    void (*begin)(void* context, SInt32 width, SInt32 height, TimeScale scale);
    void (*frame)(void* context, const UInt8* rgb, SInt32 rowBytes, TimeValue duration);
};

struct QTCodecApi {
    int abi;   // kQTCodecAbi of the build that made the module
    // Reads every video frame (into sink when it is not null) and what the
    // demuxer says of them.
    OSErr (*decode)(const char* path, QTMovieFileInfo& info, const QTCodecSink* sink, std::string& what);
    // Writes a MOV with the Animation codec in RGB24, the movie's unit as the track's.
    OSErr (*encode)(const char* path, SInt32 width, SInt32 height, TimeScale scale, const QTCodecFrameIn* frames,
                    size_t count, std::string& what);
    bool (*present)();
    // Scales RGB24 rows to 32-bit pixels of dw x dh (bilinear unless the size is kept).
    bool (*scaleToRGB32)(const UInt8* rgb, SInt32 width, SInt32 height, UInt32* out, SInt32 dw, SInt32 dh);
};

constexpr int kQTCodecAbi = 1;
constexpr const char* kQTCodecModuleName = "libqy_movie_codec.so";
constexpr const char* kQTCodecEntryName = "QyMovieCodecApi";

// The module, loaded on first call from beside the running program (or the
// library path); null when it cannot be loaded, with the reason in why.
const QTCodecApi* QTCodecModule(std::string* why = nullptr);
