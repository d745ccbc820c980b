#pragma once
// The framework's byte stream: a marker, a length and the byte transfer of
// one medium (PutBytes/GetBytes, supplied by subclasses). Every multi-byte
// number goes through the operators below big-endian, whatever the host.
#include "Platform/Toolbox/MacErrors.h"
#include "Platform/Toolbox/MacTypes.h"

#include <cstddef>
#include <cstring>

enum EStreamFrom {
    streamFrom_Start = 1,
    streamFrom_End = 2,
    streamFrom_Marker = 3
};

class LStream {
public:
    LStream();
    // A copy has the marker and length; its direct block is its own
    // class's business.
    LStream(const LStream& inOriginal) : mMarker(inOriginal.mMarker), mLength(inOriginal.mLength) {}
    LStream& operator=(const LStream& inOriginal)
    {
        mMarker = inOriginal.mMarker;
        mLength = inOriginal.mLength;
        return *this;
    }
    virtual ~LStream();

    // Moves the marker; the base keeps it within 0..length.
    virtual void SetMarker(SInt32 inOffset, EStreamFrom inFromWhere);
    virtual SInt32 GetMarker() const;

    virtual void SetLength(SInt32 inLength);
    virtual SInt32 GetLength() const;

    bool AtEnd() const { return GetMarker() >= GetLength(); }

    // Move up to ioByteCount bytes at the marker; ioByteCount returns the
    // count moved, the result the medium's error code (noErr on success).
    virtual ExceptionCode PutBytes(const void* inBuffer, SInt32& ioByteCount) = 0;
    virtual ExceptionCode GetBytes(void* outBuffer, SInt32& ioByteCount) = 0;

    // The error a read that ends early raises (eofErr; handle streams readErr).
    virtual ExceptionCode ShortReadError() const { return eofErr; }

    // Exactly inByteCount bytes or an LException with the stream's error
    // (a transfer that stops short without one raises writErr, or
    // ShortReadError() when reading). PutBytes/GetBytes are called again
    // while they make progress.
    void WriteBlock(const void* inBuffer, SInt32 inByteCount);
    void ReadBlock(void* outBuffer, SInt32 inByteCount);

    // Up to inByteCount bytes (until the medium stops or reports an error);
    // the count moved; never raises.
    SInt32 WriteData(const void* inBuffer, SInt32 inByteCount);
    SInt32 ReadData(void* outBuffer, SInt32 inByteCount);

    // Blocks: 32-bit big-endian count, then the bytes; an absent block is
    // the count -1. Reading checks the count against the bytes that remain.
    SInt32 WritePtr(Ptr inPtr);
    SInt32 ReadPtr(Ptr& outPtr);
    SInt32 WriteHandle(Handle inHandle);
    SInt32 ReadHandle(Handle& outHandle);

    // Length byte, then the characters.
    SInt32 WritePString(ConstStringPtr inString);
    SInt32 ReadPString(StringPtr outString);

    // 32-bit big-endian length, then the characters, no terminator. Reading
    // appends a NUL; the whole stored string is consumed, and what does not
    // fit into inBufferSize - 1 bytes is dropped.
    SInt32 WriteCString(const char* inString);
    SInt32 ReadCString(char* outString, SInt32 inBufferSize);
    template <size_t N>
    SInt32 ReadCString(char (&outString)[N])
    {
        return ReadCString(outString, static_cast<SInt32>(N));
    }

    // Numbers: 1, 2, 4 or 8 bytes, big-endian; bool is one byte 0 or 1.
    LStream& operator<<(char inNum);
    LStream& operator<<(SInt8 inNum);
    LStream& operator<<(UInt8 inNum);
    LStream& operator<<(SInt16 inNum);
    LStream& operator<<(UInt16 inNum);
    LStream& operator<<(SInt32 inNum);
    LStream& operator<<(UInt32 inNum);
    LStream& operator<<(SInt64 inNum);
    LStream& operator<<(UInt64 inNum);
    LStream& operator<<(float inNum);
    LStream& operator<<(double inNum);
    LStream& operator<<(bool inBool);
    LStream& operator<<(const Rect& inRect);     // top, left, bottom, right
    LStream& operator<<(const Point& inPoint);   // v, h
    LStream& operator<<(const RGBColor& inColor);
    LStream& operator<<(ConstStringPtr inString);  // length-byte string
    // Other pointers would silently become bool: refuse them.
    template <class T>
    LStream& operator<<(const T* inPointer) = delete;

    LStream& operator>>(char& outNum);
    LStream& operator>>(SInt8& outNum);
    LStream& operator>>(UInt8& outNum);
    LStream& operator>>(SInt16& outNum);
    LStream& operator>>(UInt16& outNum);
    LStream& operator>>(SInt32& outNum);
    LStream& operator>>(UInt32& outNum);
    LStream& operator>>(SInt64& outNum);
    LStream& operator>>(UInt64& outNum);
    LStream& operator>>(float& outNum);
    LStream& operator>>(double& outNum);
    LStream& operator>>(bool& outBool);  // any non-zero byte is true
    LStream& operator>>(Rect& outRect);
    LStream& operator>>(Point& outPoint);
    LStream& operator>>(RGBColor& outColor);
    LStream& operator>>(StringPtr outString);  // needs room for 256 bytes

protected:
    // The bytes after the marker (0 when the marker lies beyond the end).
    SInt32 BytesRemaining() const;

    // Values of fixed size go straight to or from the stream's block when
    // the stream has set one, else through WriteBlock/ReadBlock.
    // The fields are read into locals before the bytes move: the value's
    // bytes might alias them, and re-reading them after the copy would chain
    // every value to the one before it.
    template <SInt32 N>
    void PutFixedValue(const void* inBytes)
    {
        const SInt32 marker = mMarker;
        const SInt32 length = mLength;
        if (marker <= mDirectPutLimit - N && marker <= length) {
            char* const at = **mDirectHandle + marker;
            const SInt32 end = marker + N;
            mMarker = end;
            if (end > length)
                mLength = end;
            std::memcpy(at, inBytes, N);
        } else {
            WriteBlock(inBytes, N);
        }
    }
    template <SInt32 N>
    void GetFixedValue(void* outBytes)
    {
        const SInt32 marker = mMarker;
        if (mDirectHandle != nullptr && marker <= mLength - N) {
            std::memcpy(outBytes, **mDirectHandle + marker, N);
            mMarker = marker + N;
        } else {
            ReadBlock(outBytes, N);
        }
    }

    // Sets the direct block (null: none) and the bytes of it that values
    // may reach: the whole block when they may grow the stream, else no
    // further than mLength as it is now (a stream that does not let values
    // grow it calls this again whenever its length shrinks).
    void SetDirectBlock(Handle* inHandle, SInt32 inRoom, bool inGrows)
    {
        mDirectHandle = inHandle;
        if (inHandle == nullptr || *inHandle == nullptr)
            mDirectPutLimit = kNoDirectPut;
        else
            mDirectPutLimit = inGrows || inRoom < mLength ? inRoom : mLength;
    }

    SInt32 mMarker;
    SInt32 mLength;
    // Set through SetDirectBlock by a stream whose bytes [0, mLength) lie in
    // one block, with mMarker as its marker and no other work in
    // PutBytes/GetBytes for values that fit: *mDirectHandle is that block's
    // handle; a value may be written up to mDirectPutLimit (kNoDirectPut,
    // which no marker passes, when there is no block). Null: every value
    // goes through the medium.
    static constexpr SInt32 kNoDirectPut = -0x40000000;
    Handle* mDirectHandle = nullptr;
    SInt32 mDirectPutLimit = kNoDirectPut;
};

// ---- numbers, big-endian ----------------------------------------------------------------

inline LStream& LStream::operator<<(char inNum) { PutFixedValue<1>(&inNum); return *this; }
inline LStream& LStream::operator<<(SInt8 inNum) { PutFixedValue<1>(&inNum); return *this; }
inline LStream& LStream::operator<<(UInt8 inNum) { PutFixedValue<1>(&inNum); return *this; }
inline LStream& LStream::operator<<(SInt16 inNum) { return *this << static_cast<UInt16>(inNum); }
inline LStream& LStream::operator<<(UInt16 inNum)
{
    const UInt16 v = __builtin_bswap16(inNum);
    PutFixedValue<2>(&v);
    return *this;
}
inline LStream& LStream::operator<<(SInt32 inNum) { return *this << static_cast<UInt32>(inNum); }
inline LStream& LStream::operator<<(UInt32 inNum)
{
    const UInt32 v = __builtin_bswap32(inNum);
    PutFixedValue<4>(&v);
    return *this;
}
inline LStream& LStream::operator<<(SInt64 inNum) { return *this << static_cast<UInt64>(inNum); }
inline LStream& LStream::operator<<(UInt64 inNum)
{
    const UInt64 v = __builtin_bswap64(inNum);
    PutFixedValue<8>(&v);
    return *this;
}
inline LStream& LStream::operator<<(float inNum)
{
    UInt32 bits;
    std::memcpy(&bits, &inNum, 4);
    return *this << bits;
}
inline LStream& LStream::operator<<(double inNum)
{
    UInt64 bits;
    std::memcpy(&bits, &inNum, 8);
    return *this << bits;
}
inline LStream& LStream::operator<<(bool inBool)
{
    const UInt8 b = inBool ? 1 : 0;
    PutFixedValue<1>(&b);
    return *this;
}

inline LStream& LStream::operator>>(char& outNum) { GetFixedValue<1>(&outNum); return *this; }
inline LStream& LStream::operator>>(SInt8& outNum) { GetFixedValue<1>(&outNum); return *this; }
inline LStream& LStream::operator>>(UInt8& outNum) { GetFixedValue<1>(&outNum); return *this; }
inline LStream& LStream::operator>>(SInt16& outNum)
{
    UInt16 v;
    *this >> v;
    outNum = static_cast<SInt16>(v);
    return *this;
}
inline LStream& LStream::operator>>(UInt16& outNum)
{
    UInt16 v;
    GetFixedValue<2>(&v);
    outNum = __builtin_bswap16(v);
    return *this;
}
inline LStream& LStream::operator>>(SInt32& outNum)
{
    UInt32 v;
    *this >> v;
    outNum = static_cast<SInt32>(v);
    return *this;
}
inline LStream& LStream::operator>>(UInt32& outNum)
{
    UInt32 v;
    GetFixedValue<4>(&v);
    outNum = __builtin_bswap32(v);
    return *this;
}
inline LStream& LStream::operator>>(SInt64& outNum)
{
    UInt64 v;
    *this >> v;
    outNum = static_cast<SInt64>(v);
    return *this;
}
inline LStream& LStream::operator>>(UInt64& outNum)
{
    UInt64 v;
    GetFixedValue<8>(&v);
    outNum = __builtin_bswap64(v);
    return *this;
}
inline LStream& LStream::operator>>(float& outNum)
{
    UInt32 bits;
    *this >> bits;
    std::memcpy(&outNum, &bits, 4);
    return *this;
}
inline LStream& LStream::operator>>(double& outNum)
{
    UInt64 bits;
    *this >> bits;
    std::memcpy(&outNum, &bits, 8);
    return *this;
}
inline LStream& LStream::operator>>(bool& outBool)
{
    UInt8 b;
    GetFixedValue<1>(&b);
    outBool = b != 0;
    return *this;
}
