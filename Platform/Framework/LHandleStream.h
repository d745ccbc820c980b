#pragma once
// A stream over one relocatable block. Writing past the end grows the block;
// a read that runs out of data reports readErr (-19). The stream owns its
// block and disposes of it unless it was detached.
#include "Platform/Framework/LStream.h"

class LHandleStream : public virtual LStream {
public:
    LHandleStream();                           // over a new empty block
    explicit LHandleStream(Handle inHandle);  // takes over inHandle (may be null)
    // A copy gets its own copy of the bytes, marker and length.
    LHandleStream(const LHandleStream& inOriginal);
    LHandleStream& operator=(const LHandleStream& inOriginal);
    ~LHandleStream() override;

    void SetLength(SInt32 inLength) override;
    ExceptionCode PutBytes(const void* inBuffer, SInt32& ioByteCount) override;
    ExceptionCode GetBytes(void* outBuffer, SInt32& ioByteCount) override;
    ExceptionCode ShortReadError() const override { return readErr; }

    // The block, exactly GetLength() bytes (null when none was made yet).
    Handle GetDataHandle() const;
    // Disposes of the current block and takes over inHandle; marker 0,
    // length = its size.
    void SetDataHandle(Handle inHandle);
    // Hands the block to the caller; the stream is empty afterwards.
    Handle DetachDataHandle();

protected:
    // Makes the block at least inBytes long (grows ahead of need).
    ExceptionCode Reserve(SInt32 inBytes);
    // Cuts the spare room after the data.
    void Trim() const;
    // Every change of the block's size (or shrinking of the length) is noted
    // for the direct value path.
    void NoteRoom() const;
    // Whether values may be written past the end straight into the block's
    // spare room (else they go through PutBytes).
    virtual bool DirectValuesGrow() const { return true; }

private:
    ExceptionCode ReserveBlock(SInt32 inBytes);

protected:

    // While writing, the block may be longer than the data (mLength);
    // GetDataHandle and DetachDataHandle cut it to the data.
    mutable Handle mDataH;
};
