#pragma once
// The framework's byte stream: a marker, a length and the byte transfer of
// one medium (PutBytes/GetBytes, supplied by subclasses). Every multi-byte
// number goes through the operators below big-endian, whatever the host.
#include "Platform/Toolbox/MacErrors.h"
#include "Platform/Toolbox/MacTypes.h"

#include <cstddef>

enum EStreamFrom {
    streamFrom_Start = 1,
    streamFrom_End = 2,
    streamFrom_Marker = 3
};

class LStream {
public:
    LStream();
    LStream(const LStream&) = default;
    LStream& operator=(const LStream&) = default;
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

    SInt32 mMarker;
    SInt32 mLength;
};
