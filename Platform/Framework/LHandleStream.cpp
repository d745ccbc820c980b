/*
 * Keeps a stream's bytes in one handle, with mLength marking the end of the data and mMarker the
 * next byte to move. PutBytes grows the block through Reserve, which may allocate more than is
 * needed, and Trim cuts that spare room before the block is handed out. Code that replaces or
 * resizes the block, or shortens the data, must finish with NoteRoom so that the base stream knows
 * the current block and its size.
 */
#include "Platform/Framework/LHandleStream.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacMemory.h"

#include <cstring>

// No block is allocated here; the first PutBytes of at least one byte, or SetLength, makes it.
LHandleStream::LHandleStream() : mDataH(nullptr) { NoteRoom(); }

LHandleStream::LHandleStream(Handle inHandle) : mDataH(inHandle)
{
    mLength = inHandle ? GetHandleSize(inHandle) : 0;
    NoteRoom();
}

void LHandleStream::NoteRoom() const
{
    // The direct path is the stream's own state: noting the room changes no
    // byte of the stream, hence const.
    auto* self = const_cast<LHandleStream*>(this);
    // DirectValuesGrow is virtual: when called from this class's constructors it resolves to this
    // class's version, so a derived override counts from the first NoteRoom after construction.
    self->SetDirectBlock(&self->mDataH, mDataH ? static_cast<SInt32>(GetHandleSize(mDataH)) : 0, DirectValuesGrow());
}

LHandleStream::LHandleStream(const LHandleStream& inOriginal) : LStream(inOriginal), mDataH(nullptr)
{
    if (inOriginal.mDataH) {
        // Sized by the data and not by the original's block, so spare room is not copied.
        mDataH = NewHandle(inOriginal.mLength);
        if (!mDataH) ThrowMemError();
        if (inOriginal.mLength > 0)
            std::memcpy(*mDataH, *inOriginal.mDataH, static_cast<size_t>(inOriginal.mLength));
    }
    NoteRoom();
}

LHandleStream& LHandleStream::operator=(const LHandleStream& inOriginal)
{
    if (this != &inOriginal) {
        // The copy is made first, so a failed allocation throws before this stream has changed.
        // After the swap the old block belongs to copy, whose destructor disposes of it.
        LHandleStream copy(inOriginal);
        std::swap(mDataH, copy.mDataH);
        mLength = copy.mLength;
        mMarker = copy.mMarker;
        NoteRoom();
        copy.NoteRoom();
    }
    return *this;
}

LHandleStream::~LHandleStream()
{
    if (mDataH)
        DisposeHandle(mDataH);
}

ExceptionCode LHandleStream::Reserve(SInt32 inBytes)
{
    ExceptionCode err = ReserveBlock(inBytes);
    NoteRoom();
    return err;
}

ExceptionCode LHandleStream::ReserveBlock(SInt32 inBytes)
{
    if (!mDataH) {
        mDataH = NewHandle(inBytes);
        return mDataH ? ExceptionCode(noErr) : ExceptionCode(memFullErr);
    }
    Size have = GetHandleSize(mDataH);
    if (have >= inBytes)
        return noErr;
    // Grow ahead of need so that many small writes stay linear; fall back to
    // the exact size when the larger block is refused.
    SInt64 want = static_cast<SInt64>(have) + have / 2 + 64;
    // A 100-byte block asked for 101 bytes grows to 100 + 50 + 64 = 214; asked for 300, it gets
    // 300. The sum is 64-bit so that it cannot overflow before it is capped.
    if (want < inBytes)
        want = inBytes;
    if (want > 0x7FFFFFFF)
        want = 0x7FFFFFFF;
    SetHandleSize(mDataH, static_cast<Size>(want));
    if (MemError() != noErr && want != inBytes)
        SetHandleSize(mDataH, inBytes);
    return MemError() == noErr ? ExceptionCode(noErr) : ExceptionCode(memFullErr);
}

void LHandleStream::Trim() const
{
    if (mDataH && GetHandleSize(mDataH) != mLength)
        SetHandleSize(mDataH, mLength);
    NoteRoom();
}

void LHandleStream::SetLength(SInt32 inLength)
{
    if (inLength < 0)
        inLength = 0;
    if (!mDataH) {
        mDataH = NewHandle(inLength);
        if (!mDataH) ThrowMemError();
    } else {
        SetHandleSize(mDataH, inLength);
        ThrowIfMemError_();
    }
    // Reached after the resize has succeeded, so mLength does not claim bytes the block lacks.
    LStream::SetLength(inLength);
    NoteRoom();
}

ExceptionCode LHandleStream::PutBytes(const void* inBuffer, SInt32& ioByteCount)
{
    if (ioByteCount <= 0) {
        ioByteCount = 0;
        return noErr;
    }
    // Added in 64 bits: an end beyond the 32-bit range is refused with memFullErr and nothing is
    // written.
    SInt64 end = static_cast<SInt64>(mMarker) + ioByteCount;
    if (end > 0x7FFFFFFF) {
        ioByteCount = 0;
        return memFullErr;
    }
    // Overwriting inside the data skips this: marker 5 and count 3 in 10 bytes end at 8, so block
    // and length stay as they are.
    if (end > mLength || !mDataH) {
        ExceptionCode err = Reserve(static_cast<SInt32>(end));
        if (err != noErr) {
            ioByteCount = 0;
            return err;
        }
        // Must come before mLength is raised, since the old length is where the gap starts.
        if (mMarker > mLength)  // a marker set past the end leaves zeros behind
            std::memset(*mDataH + mLength, 0, static_cast<size_t>(mMarker - mLength));
        if (end > mLength)
            mLength = static_cast<SInt32>(end);
    }
    std::memcpy(*mDataH + mMarker, inBuffer, static_cast<size_t>(ioByteCount));
    mMarker += ioByteCount;
    return noErr;
}

ExceptionCode LHandleStream::GetBytes(void* outBuffer, SInt32& ioByteCount)
{
    ExceptionCode err = noErr;
    SInt32 left = mLength - mMarker;
    if (left < 0)
        left = 0;
    if (ioByteCount < 0)
        ioByteCount = 0;
    // A short read still delivers what is there: with 4 bytes left and 10 asked, 4 are copied, the
    // marker moves by 4 and readErr is returned.
    if (ioByteCount > left) {
        ioByteCount = left;
        err = readErr;
    }
    if (ioByteCount > 0) {
        std::memcpy(outBuffer, *mDataH + mMarker, static_cast<size_t>(ioByteCount));
        mMarker += ioByteCount;
    }
    return err;
}

Handle LHandleStream::GetDataHandle() const
{
    Trim();
    return mDataH;
}

void LHandleStream::SetDataHandle(Handle inHandle)
{
    // Setting the handle the stream already holds keeps the block and only rewinds the marker and
    // takes the length from the block.
    if (mDataH && mDataH != inHandle)
        DisposeHandle(mDataH);
    mDataH = inHandle;
    mLength = inHandle ? GetHandleSize(inHandle) : 0;
    mMarker = 0;
    NoteRoom();
}

Handle LHandleStream::DetachDataHandle()
{
    // Trimmed first because the caller learns the length of the data from the handle's size alone.
    Trim();
    Handle h = mDataH;
    mDataH = nullptr;
    mLength = 0;
    mMarker = 0;
    NoteRoom();
    return h;
}
