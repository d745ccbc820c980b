#pragma once
// The mix-in of the system's own binary streams (the buffered file stream and
// the chunked undo stream): format version, milestone log, mirror string, the
// two de-duplication dictionaries, and the operators for the structured
// values that are not plain numbers. Every multi-byte value is big-endian.
#include "Platform/Framework/LStream.h"
#include "Platform/Toolbox/Files.h"
#include "SClass/FilesAndStreams/SStreamBytes.h"
#include "SClass/FilesAndStreams/SVersionedObject.h"
#include "SClass/Strings/SString.h"

#include <bit>
#include <cstdint>
#include <cstring>

class SStringArray;

// Kinetics settings. Their stream forms are fixed here: 12 and 17 bytes.
struct TimeSeriesInfo {
    UInt8 smoothingAlgorithm;   // ESmoothingAlgorithm: 0 none, 1 Gaussian, 2 moving
    SInt16 width;
    UInt8 calculation;
    float threshold;
    float percentile;
};
struct ScalingInfo {
    double yMinimum;
    double yMaximum;
    UInt8 autoScale;
};
constexpr SInt32 kTimeSeriesInfoStreamSize = 12;
constexpr SInt32 kScalingInfoStreamSize = 17;

class SCommonStreamIO : public SVersionedObject, public virtual LStream {
public:
    SCommonStreamIO();
    virtual ~SCommonStreamIO();

    virtual void SetMirrorStream(SString* inMirror);
    virtual SString* GetMirrorStream() { return fMirrorStream; }
    virtual void SetGSCompression(SStringArray* inDict) { fGSCompression = inDict; }
    virtual SStringArray* GetGSCompression() { return fGSCompression; }
    virtual void SetBGCompression(SStringArray* inDict) { fBGCompression = inDict; }
    virtual SStringArray* GetBGCompression() { return fBGCompression; }

    using LStream::operator<<;
    using LStream::operator>>;

    // Numbers, big-endian; straight into the stream's buffer when it has room.
    SCommonStreamIO& operator<<(SInt16 inNum) { return PutNumber(static_cast<UInt16>(inNum)); }
    SCommonStreamIO& operator<<(UInt16 inNum) { return PutNumber(inNum); }
    SCommonStreamIO& operator<<(SInt32 inNum) { return PutNumber(static_cast<UInt32>(inNum)); }
    SCommonStreamIO& operator<<(UInt32 inNum) { return PutNumber(inNum); }
    SCommonStreamIO& operator<<(SInt64 inNum) { return PutNumber(static_cast<UInt64>(inNum)); }
    SCommonStreamIO& operator<<(UInt64 inNum) { return PutNumber(inNum); }
    SCommonStreamIO& operator<<(float inNum) { return PutNumber(std::bit_cast<UInt32>(inNum)); }
    SCommonStreamIO& operator<<(double inNum) { return PutNumber(std::bit_cast<UInt64>(inNum)); }
    SCommonStreamIO& operator>>(SInt16& outNum) { outNum = static_cast<SInt16>(GetNumber<UInt16>()); return *this; }
    SCommonStreamIO& operator>>(UInt16& outNum) { outNum = GetNumber<UInt16>(); return *this; }
    SCommonStreamIO& operator>>(SInt32& outNum) { outNum = static_cast<SInt32>(GetNumber<UInt32>()); return *this; }
    SCommonStreamIO& operator>>(UInt32& outNum) { outNum = GetNumber<UInt32>(); return *this; }
    SCommonStreamIO& operator>>(SInt64& outNum) { outNum = static_cast<SInt64>(GetNumber<UInt64>()); return *this; }
    SCommonStreamIO& operator>>(UInt64& outNum) { outNum = GetNumber<UInt64>(); return *this; }
    SCommonStreamIO& operator>>(float& outNum) { outNum = std::bit_cast<float>(GetNumber<UInt32>()); return *this; }
    SCommonStreamIO& operator>>(double& outNum) { outNum = std::bit_cast<double>(GetNumber<UInt64>()); return *this; }

    SCommonStreamIO& operator<<(const SString& inString);
    SCommonStreamIO& operator>>(SString& outString);
    SCommonStreamIO& operator<<(const FSRef& inRef);   // 80 raw bytes
    SCommonStreamIO& operator>>(FSRef& outRef);
    SCommonStreamIO& operator<<(const RGBColor& inColor);
    SCommonStreamIO& operator>>(RGBColor& outColor);
    SCommonStreamIO& operator<<(const ScalingInfo* inInfo);
    SCommonStreamIO& operator>>(ScalingInfo* outInfo);
    SCommonStreamIO& operator<<(const TimeSeriesInfo* inInfo);
    SCommonStreamIO& operator>>(TimeSeriesInfo* outInfo);

    // Milestone log: rows "offset TAB 0xHEX TAB label[: detail] CR".
    void EnableMilestoneLogging();
    bool IsLoggingMilestones() const { return fLogMilestones; }
    void LogMilestone(const SString& inLabel, const SString& inDetail);
    static void LogMilestone(LStream& inStream, Handle& ioTable, const SString& inLabel,
                             const SString& inDetail);
    void AppendMilestones(SString& inTable);
    SString& GetMilestones() { return fMilestones; }

protected:
    // A window on the buffer of the stream, kept current by a stream that
    // has one. Reads take bytes at fGetEnd + fOffset while fOffset + n <=
    // fGetLimit; writes put them at fPut + fOffset while fOffset + n <=
    // fPutLimit. A closed side has the limit kClosedWindow, which no offset
    // passes, so that a value costs one comparison: every value of that side
    // goes through PutBytes/GetBytes. The offset is the stream's own
    // position in its buffer, held here so that a value reaches it without
    // a further load.
    static constexpr SInt32 kClosedWindow = INT32_MIN;
    struct BufferWindow {
        char* fGetEnd = nullptr;
        SInt32 fGetLimit = kClosedWindow;
        char* fPut = nullptr;
        SInt32 fPutLimit = kClosedWindow;
        SInt32 fOffset = 0;
    };

    template <class U>
    SCommonStreamIO& PutNumber(U inValue)
    {
        const U big = BigEndianBytes::ToBig(inValue);
        constexpr SInt32 n = sizeof(U);
        const SInt32 offset = fWindow.fOffset;
        if (offset + n <= fWindow.fPutLimit) {
            std::memcpy(fWindow.fPut + offset, &big, n);
            fWindow.fOffset = offset + n;
        } else {
            PutFixedValue<n>(&big);
        }
        return *this;
    }

    template <class U>
    U GetNumber()
    {
        U big;
        constexpr SInt32 n = sizeof(U);
        const SInt32 offset = fWindow.fOffset;
        if (offset + n <= fWindow.fGetLimit) {
            std::memcpy(&big, fWindow.fGetEnd + offset, n);
            fWindow.fOffset = offset + n;
        } else {
            GetFixedValue<n>(&big);
        }
        return BigEndianBytes::ToBig(big);
    }

    BufferWindow fWindow;
    bool fLogMilestones;
    SString fMilestones;
    SStringArray* fGSCompression;
    SStringArray* fBGCompression;
    SString* fMirrorStream;
    SInt32 fMirrorStart;
};
