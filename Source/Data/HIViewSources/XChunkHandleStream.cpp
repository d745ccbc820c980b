/*
 * Makes a handle stream's block grow in chunks of 4096 bytes. PutBytes enlarges the block first
 * and then lets the base class write; SetLength does the rounding with a shift that is worked out
 * once and kept in a static for later streams.
 */
#include "Source/Data/HIViewSources/XChunkHandleStream.h"

#include "Platform/Framework/LException.h"

SInt32 XChunkHandleStream::kDefaultChunkShift = 0;

void ComputeChunkShift(SInt32& ioSize, SInt32& outShift)
{
    SInt32 shift = 0;
    SInt64 size = 1;
    // 4096 gives shift 12, and 5000 gives 8192 with shift 13. Stopping at 30 keeps the result
    // within SInt32.
    while (size < ioSize && shift < 30) {
        size <<= 1;
        ++shift;
    }
    ioSize = static_cast<SInt32>(size);
    outShift = shift;
}

XChunkHandleStream::XChunkHandleStream() : fChunkSize(0), fChunkShift(0)
{
    Initialize();
    NoteRoom();
}

XChunkHandleStream::~XChunkHandleStream() = default;

void XChunkHandleStream::Initialize()
{
    fChunkSize = 4096;
    // Zero means not yet computed.
    if (kDefaultChunkShift == 0) {
        SInt32 size = fChunkSize;
        ComputeChunkShift(size, kDefaultChunkShift);
    }
    fChunkShift = kDefaultChunkShift;
}

void XChunkHandleStream::SetLength(SInt32 inLength)
{
    SInt32 chunked;
    // 100 becomes 4096, while 4096 and 5000 both become 8192.
    if (inLength < fChunkSize)
        chunked = fChunkSize;
    else
        chunked = ((inLength >> fChunkShift) + 1) << fChunkShift;
    LHandleStream::SetLength(chunked);
}

ExceptionCode XChunkHandleStream::PutBytes(const void* inBuffer, SInt32& ioByteCount)
{
    // Grow by whole chunks before the plain handle stream sees the write, so
    // that it never has to grow the block itself.
    if (ioByteCount > 0) {
        // Added in 64 bits, because marker plus count can exceed SInt32; such an end skips the
        // growth step.
        SInt64 end = static_cast<SInt64>(GetMarker()) + ioByteCount;
        if (end > GetLength() && end <= 0x7FFFFFFF) {
            try {
                SetLength(static_cast<SInt32>(end));
            } catch (const LException& e) {
                // Write what still fits, as the stream's contract asks.
                SInt32 room = GetLength() - GetMarker();
                ioByteCount = room > 0 ? room : 0;
                if (ioByteCount > 0)
                    LHandleStream::PutBytes(inBuffer, ioByteCount);
                // The growth error is reported even when the partial write succeeded.
                return e.GetErrorCode();
            }
        }
    }
    return LHandleStream::PutBytes(inBuffer, ioByteCount);
}
