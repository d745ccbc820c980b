#pragma once
// The FCS reader over TEXT held in memory (summary files, remote-file lists):
// no HEADER, DATA or ANALYSIS segment.
#include "Platform/Framework/LHandleStream.h"
#include "Source/Data/FCSAndRelated/FCSStream.h"

class FCSHandleStream : public FCSStream, public LHandleStream {
public:
    // Over a new, empty handle.
    explicit FCSHandleStream(FSample* sample);
    // Without a sample, over handle (the stream takes it over).
    explicit FCSHandleStream(char** handle);
    ~FCSHandleStream() override;

    void SetMarker(SInt32 inOffset, EStreamFrom inFromWhere) override;
    SInt32 GetMarker() const override;
    void SetLength(SInt32 inLength) override;
    SInt32 GetLength() const override;
    ExceptionCode GetBytes(void* outBuffer, SInt32& ioByteCount) override;
    void Open() override;
    void Close() override;
    void Open(FSSpec& file) override;
    void SetBufferSize(SInt32 bytes) override;
    OSErr LoadExternalBuffer(char* buffer, SInt32& ioCount) override;
    void InvalidateBuffering() override;
    SInt16 ReadFCSAnalysis() override;

    // Parse state reset; the TEXT is text (copied, a NUL after it), its
    // range 0 .. length.
    virtual SInt16 ResetData(char* text, SInt32 length);
    // Parse state reset; the TEXT is the whole handle.
    virtual SInt16 ResetData();
    // A handle holds no HEADER and no DATA: 4002.
    virtual SInt16 ReadFCSHeader();
    virtual SInt16 ReadFCSData();
    using FCSStream::ReadFCSHeader;
    using FCSStream::ReadFCSData;
};
