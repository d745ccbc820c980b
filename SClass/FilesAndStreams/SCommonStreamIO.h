#pragma once
// The mix-in of the system's own binary streams (the buffered file stream and
// the chunked undo stream): format version, milestone log, mirror string, the
// two de-duplication dictionaries, and the operators for the structured
// values that are not plain numbers. Every multi-byte value is big-endian.
#include "Platform/Framework/LStream.h"
#include "Platform/Toolbox/Files.h"
#include "SClass/FilesAndStreams/SVersionedObject.h"
#include "SClass/Strings/SString.h"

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
    bool fLogMilestones;
    SString fMilestones;
    SStringArray* fGSCompression;
    SStringArray* fBGCompression;
    SString* fMirrorStream;
    SInt32 fMirrorStart;
};
