/*
 * Implements a stream's marker and length, and builds block transfers, length-prefixed blocks and
 * strings, and big-endian numbers on the virtual PutBytes and GetBytes, which a subclass supplies
 * for its medium. WriteBlock and ReadBlock move all the bytes or throw, while WriteData and
 * ReadData stop early and return the count reached. The formats here carry no type marks, so data
 * must be read back in the order and with the types used for writing.
 */
#include "Platform/Framework/LStream.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacMemory.h"

#include <cstring>

namespace {

// A swap undoes itself, so the same helpers serve writing and reading; 0x1234 is stored as the
// bytes 12 34.
inline UInt16 ToBig16(UInt16 v) { return __builtin_bswap16(v); }
inline UInt32 ToBig32(UInt32 v) { return __builtin_bswap32(v); }
inline UInt64 ToBig64(UInt64 v) { return __builtin_bswap64(v); }
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the swaps assume a little-endian host");

}  // namespace

LStream::LStream() : mMarker(0), mLength(0) {}

LStream::~LStream() = default;

void LStream::SetMarker(SInt32 inOffset, EStreamFrom inFromWhere)
{
    SInt64 newMarker = inOffset;
    switch (inFromWhere) {
        case streamFrom_Start: break;
        // An offset from the end counts backwards: with a length of 100, an offset of 10 gives
        // marker 90.
        case streamFrom_End: newMarker = static_cast<SInt64>(GetLength()) - inOffset; break;
        case streamFrom_Marker: newMarker = static_cast<SInt64>(GetMarker()) + inOffset; break;
    }
    // Positions outside the data are moved to the nearest end without an error; the 64-bit sum
    // cannot overflow before that.
    if (newMarker < 0)
        newMarker = 0;
    if (newMarker > GetLength())
        newMarker = GetLength();
    mMarker = static_cast<SInt32>(newMarker);
}

SInt32 LStream::GetMarker() const { return mMarker; }

void LStream::SetLength(SInt32 inLength)
{
    mLength = inLength < 0 ? 0 : inLength;
    if (mMarker > mLength)
        mMarker = mLength;
}

SInt32 LStream::GetLength() const { return mLength; }

SInt32 LStream::BytesRemaining() const
{
    // A marker beyond the end counts as nothing left, not as a negative number.
    SInt32 left = GetLength() - GetMarker();
    return left > 0 ? left : 0;
}

// Both loop: a medium may move fewer bytes than asked (a buffer boundary)
// without an error; only no progress at all ends the transfer short.
void LStream::WriteBlock(const void* inBuffer, SInt32 inByteCount)
{
    const char* p = static_cast<const char*>(inBuffer);
    SInt32 done = 0;
    while (done < inByteCount) {
        SInt32 count = inByteCount - done;
        ExceptionCode err = PutBytes(p + done, count);
        if (err != noErr)
            Throw_(err);
        // No progress and no error would repeat the same call forever.
        if (count <= 0)
            Throw_(writErr);
        done += count;
    }
}

void LStream::ReadBlock(void* outBuffer, SInt32 inByteCount)
{
    char* p = static_cast<char*>(outBuffer);
    SInt32 done = 0;
    while (done < inByteCount) {
        SInt32 count = inByteCount - done;
        ExceptionCode err = GetBytes(p + done, count);
        if (err != noErr)
            Throw_(err);
        // The code comes from a virtual method, so each medium can name its own end of data;
        // LHandleStream answers readErr.
        if (count <= 0)
            Throw_(ShortReadError());
        done += count;
    }
}

SInt32 LStream::WriteData(const void* inBuffer, SInt32 inByteCount)
{
    const char* p = static_cast<const char*>(inBuffer);
    SInt32 done = 0;
    while (done < inByteCount) {
        SInt32 count = inByteCount - done;
        ExceptionCode err = PutBytes(p + done, count);
        if (count > 0)
            done += count;
        if (err != noErr || count <= 0)
            break;
    }
    return done;
}

SInt32 LStream::ReadData(void* outBuffer, SInt32 inByteCount)
{
    char* p = static_cast<char*>(outBuffer);
    SInt32 done = 0;
    while (done < inByteCount) {
        SInt32 count = inByteCount - done;
        ExceptionCode err = GetBytes(p + done, count);
        // Counted before the error is looked at, because a transfer can deliver bytes and fail at
        // once: LHandleStream with 4 of 10 bytes left returns 4 and readErr, and the result here
        // is 4.
        if (count > 0)
            done += count;
        if (err != noErr || count <= 0)
            break;
    }
    return done;
}

// ---------------------------------------------------------------------------
// Blocks

SInt32 LStream::WritePtr(Ptr inPtr)
{
    // A null pointer is written as size -1 and an empty block as 0, so ReadPtr can tell them
    // apart. The result includes the four bytes of the size.
    SInt32 size = inPtr ? GetPtrSize(inPtr) : -1;
    *this << size;
    if (size > 0)
        WriteBlock(inPtr, size);
    return static_cast<SInt32>(sizeof(SInt32)) + (size > 0 ? size : 0);
}

SInt32 LStream::ReadPtr(Ptr& outPtr)
{
    SInt32 size;
    *this >> size;
    if (size == -1) {
        outPtr = nullptr;
        return static_cast<SInt32>(sizeof(SInt32));
    }
    if (size < 0)
        Throw_(err_BadStreamData);
    if (size > BytesRemaining())
        Throw_(ShortReadError());
    Ptr p = NewPtr(size);
    if (!p) ThrowMemError();
    // The block has no owner until outPtr is set, so a failed read must dispose of it; outPtr is
    // then left unchanged.
    try {
        ReadBlock(p, size);
    } catch (...) {
        DisposePtr(p);
        throw;
    }
    outPtr = p;
    return static_cast<SInt32>(sizeof(SInt32)) + size;
}

SInt32 LStream::WriteHandle(Handle inHandle)
{
    SInt32 size = inHandle ? GetHandleSize(inHandle) : -1;
    *this << size;
    if (size > 0) {
        // PutBytes works from the raw address of the data, so the block must not move while the
        // bytes are written.
        StHandleLocker lock(inHandle);
        WriteBlock(*inHandle, size);
    }
    return static_cast<SInt32>(sizeof(SInt32)) + (size > 0 ? size : 0);
}

SInt32 LStream::ReadHandle(Handle& outHandle)
{
    SInt32 size;
    *this >> size;
    // The mark WriteHandle leaves for a null handle; any other negative size is treated as bad
    // data.
    if (size == -1) {
        outHandle = nullptr;
        return static_cast<SInt32>(sizeof(SInt32));
    }
    if (size < 0)
        Throw_(err_BadStreamData);
    // A count beyond the data is a block cut short: never allocate for it.
    if (size > BytesRemaining())
        Throw_(ShortReadError());
    Handle h = NewHandle(size);
    if (!h) ThrowMemError();
    try {
        if (size > 0) {
            StHandleLocker lock(h);
            ReadBlock(*h, size);
        }
    } catch (...) {
        // The locker's scope has already ended when control gets here, so the handle is unlocked
        // before it is disposed of.
        DisposeHandle(h);
        throw;
    }
    outHandle = h;
    return static_cast<SInt32>(sizeof(SInt32)) + size;
}

// ---------------------------------------------------------------------------
// Strings

SInt32 LStream::WritePString(ConstStringPtr inString)
{
    // The first byte holds the length, so a string of 3 characters takes 4 bytes. A null string is
    // written as a single zero byte and reads back as an empty one.
    SInt32 count = inString ? inString[0] + 1 : 1;
    if (inString) {
        WriteBlock(inString, count);
    } else {
        UInt8 zero = 0;
        WriteBlock(&zero, 1);
    }
    return count;
}

// No buffer size is passed, so outString must have room for the longest string: 255 characters and
// the length byte.
SInt32 LStream::ReadPString(StringPtr outString)
{
    UInt8 len;
    ReadBlock(&len, 1);
    outString[0] = len;
    if (len > 0)
        ReadBlock(outString + 1, len);
    return len + 1;
}

SInt32 LStream::WriteCString(const char* inString)
{
    size_t n = inString ? std::strlen(inString) : 0;
    // Leaves room for the four bytes of the count, so the returned total still fits a signed
    // 32-bit integer.
    if (n > 0x7FFFFFFF - sizeof(SInt32))
        Throw_(paramErr);
    // The count leaves out the terminating zero, which is not written; a null string is stored
    // like an empty one.
    SInt32 len = static_cast<SInt32>(n);
    *this << len;
    if (len > 0)
        WriteBlock(inString, len);
    return static_cast<SInt32>(sizeof(SInt32)) + len;
}

SInt32 LStream::ReadCString(char* outString, SInt32 inBufferSize)
{
    SInt32 len;
    *this >> len;
    if (len < 0)
        Throw_(err_BadStreamData);
    if (len > BytesRemaining())
        Throw_(ShortReadError());
    SInt32 keep = 0;
    if (inBufferSize > 0) {
        // With a buffer of 8 and a string of 20, 7 characters are kept, the zero goes to index 7
        // and the other 13 are skipped. A buffer size of 0 or less leaves outString untouched.
        keep = len < inBufferSize - 1 ? len : inBufferSize - 1;
        ReadBlock(outString, keep);
        outString[keep] = '\0';
    }
    // The rest of a string too long for the buffer is consumed and dropped.
    char scratch[256];
    SInt32 rest = len - keep;
    while (rest > 0) {
        SInt32 n = rest < static_cast<SInt32>(sizeof(scratch)) ? rest : static_cast<SInt32>(sizeof(scratch));
        ReadBlock(scratch, n);
        rest -= n;
    }
    // Counts what was taken from the stream, not what fitted the buffer: 24 in the case of 20
    // characters.
    return static_cast<SInt32>(sizeof(SInt32)) + len;
}

// ---------------------------------------------------------------------------
// Numbers

LStream& LStream::operator<<(const Rect& inRect)
{
    // The order top, left, bottom, right is the stored format, and the reading operator relies on
    // it.
    UInt16 v[4] = {ToBig16(static_cast<UInt16>(inRect.top)), ToBig16(static_cast<UInt16>(inRect.left)),
                   ToBig16(static_cast<UInt16>(inRect.bottom)),
                   ToBig16(static_cast<UInt16>(inRect.right))};
    PutFixedValue<8>(v);
    return *this;
}

LStream& LStream::operator<<(const Point& inPoint)
{
    // The vertical coordinate goes first.
    UInt16 v[2] = {ToBig16(static_cast<UInt16>(inPoint.v)), ToBig16(static_cast<UInt16>(inPoint.h))};
    PutFixedValue<4>(v);
    return *this;
}

LStream& LStream::operator<<(const RGBColor& inColor)
{
    UInt16 v[3] = {ToBig16(inColor.red), ToBig16(inColor.green), ToBig16(inColor.blue)};
    PutFixedValue<6>(v);
    return *this;
}

LStream& LStream::operator<<(ConstStringPtr inString)
{
    // The byte count is dropped here; callers that need it use WritePString.
    WritePString(inString);
    return *this;
}

LStream& LStream::operator>>(Rect& outRect)
{
    UInt16 v[4];
    GetFixedValue<8>(v);
    // The cast back to signed restores negative coordinates: the stored bytes FF FE become -2.
    outRect.top = static_cast<SInt16>(ToBig16(v[0]));
    outRect.left = static_cast<SInt16>(ToBig16(v[1]));
    outRect.bottom = static_cast<SInt16>(ToBig16(v[2]));
    outRect.right = static_cast<SInt16>(ToBig16(v[3]));
    return *this;
}

LStream& LStream::operator>>(Point& outPoint)
{
    UInt16 v[2];
    GetFixedValue<4>(v);
    outPoint.v = static_cast<SInt16>(ToBig16(v[0]));
    outPoint.h = static_cast<SInt16>(ToBig16(v[1]));
    return *this;
}

LStream& LStream::operator>>(RGBColor& outColor)
{
    UInt16 v[3];
    GetFixedValue<6>(v);
    // Colour components are unsigned, so they need no cast after the swap.
    outColor.red = ToBig16(v[0]);
    outColor.green = ToBig16(v[1]);
    outColor.blue = ToBig16(v[2]);
    return *this;
}

LStream& LStream::operator>>(StringPtr outString)
{
    // ReadPString's demand on the buffer holds here too: 256 bytes cover any length.
    ReadPString(outString);
    return *this;
}
