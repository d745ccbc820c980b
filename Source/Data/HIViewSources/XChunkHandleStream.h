#pragma once
// A handle stream that grows in whole chunks of 4096 bytes, so that writing a
// workspace snapshot resizes its block rarely. The written data ends at the
// marker, not at the length.
#include "Platform/Framework/LHandleStream.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"

// Smallest power of two >= ioSize: ioSize becomes it, outShift its exponent.
void ComputeChunkShift(SInt32& ioSize, SInt32& outShift);

class XChunkHandleStream : public LHandleStream, public SCommonStreamIO {
public:
    XChunkHandleStream();
    ~XChunkHandleStream() override;

    void Initialize();
    // Rounds up to the next whole chunk strictly above inLength (one chunk at least).
    void SetLength(SInt32 inLength) override;
    ExceptionCode PutBytes(const void* inBuffer, SInt32& ioByteCount) override;

protected:
    // Growing goes through PutBytes, which grows by whole chunks.
    bool DirectValuesGrow() const override { return false; }

    SInt32 GetChunkSize() const { return fChunkSize; }
    SInt32 GetChunkShift() const { return fChunkShift; }

    static SInt32 kDefaultChunkShift;

protected:
    SInt32 fChunkSize;
    SInt32 fChunkShift;
};
