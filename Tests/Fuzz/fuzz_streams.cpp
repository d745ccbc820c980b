// libFuzzer target: the binary and text readers of the handle stream, the
// record readers of the common stream conventions and the buffered file
// stream's reads, seeks and delimited readers on arbitrary bytes. A short or
// damaged input must end in an LException, never a crash, a hang or an
// allocation sized by the input.
#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/FilesAndStreams/SFileStream.h"
#include "SClass/FilesAndStreams/SHandleStream.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The common stream conventions over plain memory.
class MemoryStream : public SCommonStreamIO {
public:
    MemoryStream(const uint8_t* data, size_t size) : fData(data, data + size)
    {
        // The inherited length has to match the copied bytes, because GetBytes bounds its reads by
        // it and not by the vector's size.
        mLength = static_cast<SInt32>(size);
    }
    ExceptionCode PutBytes(const void*, SInt32& ioByteCount) override
    {
        // Every write is refused with a count of zero, so the input stays unchanged while the
        // readers run.
        ioByteCount = 0;
        return writErr;
    }
    ExceptionCode GetBytes(void* outBuffer, SInt32& ioByteCount) override
    {
        // A marker beyond the end counts as nothing left, not as a negative count. With length 10
        // and marker 7, a request for 5 copies 3, reports 3 with eofErr and leaves the marker at
        // 10.
        SInt32 left = std::max<SInt32>(mLength - mMarker, 0);
        ExceptionCode err = noErr;
        if (ioByteCount > left) {
            ioByteCount = left;
            err = eofErr;
        }
        if (ioByteCount > 0)
            std::memcpy(outBuffer, fData.data() + mMarker, static_cast<size_t>(ioByteCount));
        mMarker += ioByteCount;
        return err;
    }

private:
    std::vector<uint8_t> fData;
};

template <class F>
void Guarded(F f)
{
    // Only LException is an accepted outcome; any other exception escapes and ends the run.
    // Guarding each reader separately lets the next one start from wherever the failed one left
    // the stream.
    try {
        f();
    } catch (const LException&) {
    }
}

void HandleStreamReaders(const uint8_t* data, SInt32 n)
{
    Handle h = NewHandle(n);
    if (n > 0)
        std::memcpy(*h, data, static_cast<size_t>(n));
    SHandleStream s(h);
    // Choices come from the input by index, not from the stream's marker, so a reader that
    // consumes many bytes does not skip the choices that follow.
    const uint8_t* ops = data;
    // Each input byte picks the next reader, until the data runs out.
    for (SInt32 i = 0; i < n && i < 400 && s.MoreData(); ++i) {
        Str255 p;
        char c[512];
        // Remainders 0 to 20 have their own case and 21 falls to the default; byte 47 gives 3, the
        // GetRect case.
        switch (ops[i] % 22) {
            case 0: Guarded([&] { SInt32 v; s.GetLong(v); }); break;
            case 1: Guarded([&] { SInt16 v; s.GetShort(v); }); break;
            case 2: Guarded([&] { float v[3]; s.GetFloatArray(v, 3); }); break;
            case 3: Guarded([&] { Rect r; s.GetRect(r); }); break;
            case 4: Guarded([&] { RGBColor r; s.Get(r); }); break;
            case 5: Guarded([&] { Handle x = nullptr; s.ReadHandle(x); if (x) DisposeHandle(x); }); break;
            case 6: Guarded([&] { s.GetLine(p); }); break;
            case 7: Guarded([&] { s.GetLine(c); }); break;
            case 8: Guarded([&] { s.GetLineCR(p); }); break;
            case 9: Guarded([&] { char d; s.GetTilDelim(p, d); }); break;
            case 10: Guarded([&] { s.GetTilWhitespace(p); }); break;
            case 11: Guarded([&] { char v; s.Get(v); }); break;
            case 12: Guarded([&] { s.Get(p, ",;\t", 255); }); break;
            case 13: Guarded([&] { s.Get(c, " ", 200); }); break;
            case 14: Guarded([&] { Point pt; s.Get(pt); }); break;
            case 15: Guarded([&] { Rect r; s.Get(r); }); break;
            case 16: Guarded([&] { FSSpec f; s.Get(f); }); break;
            case 17: Guarded([&] { s.GetBlock(p, '(', ')', 255); }); break;
            // The delimiter is the next input byte, wrapping to the first after the last. The
            // limit of 511 leaves one byte of c spare.
            case 18: Guarded([&] { s.GetBlock(c, static_cast<char>(ops[(i + 1) % n]), 0, 511); }); break;
            case 19: Guarded([&] { s.LocateDelimStr("<"); s.BumpMarker(1); }); break;
            // The signed cast allows steps backwards: 0xF0 moves by -16. The stream may therefore
            // never run out, and the bound on i is what ends the loop.
            case 20: Guarded([&] { s.BumpMarker(static_cast<SInt8>(ops[(i + 1) % n])); }); break;
            default: Guarded([&] { LineStyleT l; s.Get(l); unsigned char b; s.GetByte(b); }); break;
        }
    }
}

void CommonRecordReaders(const uint8_t* data, SInt32 n)
{
    MemoryStream s(data, static_cast<size_t>(n));
    for (int i = 0; i < 64 && s.GetMarker() < s.GetLength(); ++i) {
        // Here the selector is read at the marker itself, so the records consumed decide which
        // reader comes next. The loop condition keeps this index below the length.
        const uint8_t op = data[s.GetMarker()];
        // Steps past the selector before the record is read: a byte 8 at offset 0 picks case 2,
        // whose ScalingInfo starts at offset 1. It also ensures progress when a reader fails
        // without consuming anything.
        s.SetMarker(1, streamFrom_Marker);
        switch (op % 6) {
            case 0: Guarded([&] { SString t; s >> t; }); break;
            case 1: Guarded([&] { RGBColor c; s >> c; }); break;
            case 2: Guarded([&] { ScalingInfo x; s >> &x; }); break;
            case 3: Guarded([&] { TimeSeriesInfo x; s >> &x; }); break;
            case 4: Guarded([&] { FSRef r; s >> r; }); break;
            default: Guarded([&] { SString t; s.LogMilestone("x", ""); s.AppendMilestones(t); }); break;
        }
    }
}

void FileStreamReaders(const uint8_t* data, SInt32 n)
{
    // Built once per process and reused for every input; the process id keeps parallel fuzzers
    // from overwriting each other's file.
    static const std::string path = [] {
        char name[64];
        std::snprintf(name, sizeof name, "/tmp/qy-fuzz-streams-%d", static_cast<int>(::getpid()));
        return std::string(name);
    }();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return;
    if (n > 0)
        std::fwrite(data, 1, static_cast<size_t>(n), f);
    // Closing flushes the bytes, so it must come before the stream opens the same path.
    std::fclose(f);
    FSSpec spec;
    FSPathMakeFSSpec(path, &spec);
    // The outer guard covers opening and buffer setup, where a failure ends this part; the inner
    // ones let the loop continue after a failed read.
    Guarded([&] {
        SFileStream s(spec);
        s.OpenDataFork(fsRdPerm);
        // Buffers of 1 to 16 bytes make even small reads cross a buffer boundary. A first byte of
        // 37 gives 6; empty input gives 1.
        s.SetBufferSize(1 + (n > 0 ? data[0] % 16 : 0));
        // There is no test for the end of the file: readers are also tried there, and cases 5 and
        // 7 can move the marker back.
        for (SInt32 i = 0; i < n && i < 200; ++i) {
            char c[300];
            Str255 p;
            switch (data[i] % 8) {
                case 0: Guarded([&] { SInt32 v; s >> v; }); break;
                case 1: Guarded([&] { Rect r; s >> r; }); break;
                case 2: Guarded([&] { s.GetBlock(c, '"', '"', 255); }); break;
                case 3: Guarded([&] { s.GetBlock(p, 0, '\r', 200); }); break;
                case 4: Guarded([&] { s.Get(" \t", 255); }); break;
                case 5: Guarded([&] { s.SetMarker(static_cast<SInt8>(data[(i + 1) % n]), streamFrom_Marker); }); break;
                case 6: Guarded([&] { SString t; s >> t; }); break;
                default: Guarded([&] { s.SetMarker(0, streamFrom_Start); Handle h = s.ReadAll(); if (h) DisposeHandle(h); }); break;
            }
        }
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Exactly 65536 bytes still pass. The bound also keeps the cast to SInt32 below lossless.
    if (size > (1 << 16))
        return 0;
    const SInt32 n = static_cast<SInt32>(size);
    // Each of the three builds its own stream from the same bytes, so none depends on the position
    // another one reached.
    HandleStreamReaders(data, n);
    CommonRecordReaders(data, n);
    FileStreamReaders(data, n);
    return 0;
}
