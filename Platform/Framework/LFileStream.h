#pragma once
// A stream over the data fork of a file, without buffering: every transfer
// is a file-system call at the fork's mark. The data fork must be open.
#include "Platform/Framework/LFile.h"
#include "Platform/Framework/LStream.h"

class LFileStream : public LFile, public LStream {
public:
    LFileStream();
    explicit LFileStream(const FSSpec& inFileSpec);
    ~LFileStream() override;

    // The fork's mark; posErr before the start, eofErr past the end (the
    // mark then stays at the end).
    void SetMarker(SInt32 inOffset, EStreamFrom inFromWhere) override;
    SInt32 GetMarker() const override;

    // The fork's end-of-file.
    void SetLength(SInt32 inLength) override;
    SInt32 GetLength() const override;

    // eofErr with a short count when the end is reached.
    ExceptionCode PutBytes(const void* inBuffer, SInt32& ioByteCount) override;
    ExceptionCode GetBytes(void* outBuffer, SInt32& ioByteCount) override;
};
