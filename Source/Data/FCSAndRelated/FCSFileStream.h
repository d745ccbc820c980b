#pragma once
// The FCS reader over a file on disk, through the buffered file stream.
#include "SClass/FilesAndStreams/SBufferedFileStream.h"
#include "Source/Data/FCSAndRelated/FCSStream.h"

class FCSFileStream : public FCSStream, public SBufferedFileStream {
public:
    // sample may be null for a stream that only inspects a file. The file is
    // not opened.
    FCSFileStream(FSSpec& file, FSample* sample);
    ~FCSFileStream() override;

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
    const char* TakeHeldBytes(SInt32 count) override;
    bool PlanExternalRead(SInt32& ioCount, int& descriptor, SInt32& position) override;
    void InvalidateBuffering() override;
    SString FileDisplayName() const override;

    // The file's HEADER and TEXT read; title holds the sample's title when
    // true, outReason (when given) why not when false. A failure to open is
    // thrown.
    static bool CheckFCSFile(FSSpec& file, SString& title, SString* outReason = nullptr);
    // The kind of the file from its first 12 bytes; kQyFileTooLarge or
    // kQyFileUnreadable when it cannot be read.
    static SInt16 GetQyntelFileType(FSSpec& file);
    using FCSStream::GetQyntelFileType;

protected:
    void AssertBuffer() override;
};
