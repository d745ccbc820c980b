#pragma once
// The definition record of a derived parameter of a sample: one item of the
// sample's variable-size DerivedParameterArray. Every record starts with the
// 120-byte common part; the kind's own part follows at byte 120. In a stream
// the common numbers (range, log, offset, decades, gain) are big-endian and
// the kind's own numbers stay as they lie in memory (little-endian).
#include "Platform/Toolbox/MacTypes.h"

#include <cstddef>

// Selection of the bulk operations (HasParmOfType, DeleteDerivedParms).
enum DPType : UInt8 {
    kDPAll = 0,
    kDPFormula = kDPAll,   // earlier name of the "all" selection
    kDPPCA = 1,
    kDPLDA = 2,
    kDPtSNE = 3,
};

// The kind byte of a record.
enum DPKind : UInt8 {
    kDPKindTime = 1,
    kDPKindRatio = 2,
    kDPKindLog = 3,
    kDPKindLinear = 4,
    kDPKindCalibrated = 5,
    kDPKindGainOffset = 6,
    kDPKindSum = 7,
    kDPKindAlgebraic = 8,
    kDPKindSampleQC = 9,
    kDPKindPCA = 10,
};

// The generic swap rule of derived-parameter arrays also turns a 32-bit
// value at this offset of kind-6 records; gain/offset records are 156 bytes,
// so it never reaches one and their own offset stays little-endian.
constexpr UInt8 kDPKindWithTailValue = kDPKindGainOffset;
constexpr size_t kDPKind6ValueOffset = 14432;

struct DerivedParameterCommon {
    Str31 name;        // "name"
    Str63 label;       // "label" (the stain)
    UInt8 kind;        // DPKind
    UInt8 pad1;
    SInt16 range;      // "range": channels of the new parameter
    SInt16 log;        // "log": 0 linear, otherwise logarithmic
    UInt8 pad2[2];
    double offset;     // "offset": scale value at channel 0 of a log scale
    float decades;     // "decades"
    float gain;        // "gain": channels per unit; time: minus the seconds when negative
};

static_assert(sizeof(DerivedParameterCommon) == 120);
static_assert(offsetof(DerivedParameterCommon, label) == 32);
static_assert(offsetof(DerivedParameterCommon, kind) == 96);
static_assert(offsetof(DerivedParameterCommon, range) == 98);
static_assert(offsetof(DerivedParameterCommon, log) == 100);
static_assert(offsetof(DerivedParameterCommon, offset) == 104);
static_assert(offsetof(DerivedParameterCommon, decades) == 112);
static_assert(offsetof(DerivedParameterCommon, gain) == 116);

// Sizes of the kinds' own parts.
constexpr UInt32 DPCommonSize = 120;
constexpr UInt32 TPInfoSize = 0;
constexpr UInt32 RPInfoSize = 65;
constexpr UInt32 ConversionInfoSize = 32;
constexpr UInt32 ConvertCalibInfoSize = 96;
constexpr UInt32 OffsetGainInfoSize = 36;
constexpr UInt32 SumInfoSize = 64;
constexpr UInt32 AlgebraicInfoSize = 256;
constexpr UInt32 SampleQCInfoSize = 260;
constexpr UInt32 PCAInfoHeaderSize = 7;   // then the specification text

// The kinds' records, packed so that their sizes are the stored sizes.
#pragma pack(push, 1)
struct RatioParameterInfo {
    DerivedParameterCommon common;
    Str31 numerator;
    Str31 denominator;
    UInt8 addNumerator;   // nonzero: A / (A + B)
};
struct ConversionParameterInfo {   // kinds 3 and 4
    DerivedParameterCommon common;
    Str31 source;
};
struct CalibratedParameterInfo {
    DerivedParameterCommon common;
    Str31 source;
    Str63 calibration;
};
struct GainOffsetParameterInfo {
    DerivedParameterCommon common;
    Str31 source;
    float offset;         // little-endian in streams
};
struct SumParameterInfo {
    DerivedParameterCommon common;
    Str31 first;
    Str31 second;
};
struct AlgebraicParameterInfo {
    DerivedParameterCommon common;
    Str255 formula;
};
struct SampleQCParameterInfo {
    DerivedParameterCommon common;
    SInt32 qcFlags;       // little-endian in streams
    Str255 ignore;        // parameter names separated by tabs
};
struct PCAParameterInfo {
    DerivedParameterCommon common;
    SInt32 length;        // little-endian in streams
    UInt8 reserved[3];
    char text[1];         // length characters, no terminator
};
#pragma pack(pop)

static_assert(sizeof(RatioParameterInfo) == DPCommonSize + RPInfoSize);
static_assert(offsetof(RatioParameterInfo, denominator) == 152 && offsetof(RatioParameterInfo, addNumerator) == 184);
static_assert(sizeof(ConversionParameterInfo) == DPCommonSize + ConversionInfoSize);
static_assert(sizeof(CalibratedParameterInfo) == DPCommonSize + ConvertCalibInfoSize);
static_assert(offsetof(CalibratedParameterInfo, calibration) == 152);
static_assert(sizeof(GainOffsetParameterInfo) == DPCommonSize + OffsetGainInfoSize);
static_assert(offsetof(GainOffsetParameterInfo, offset) == 152);
static_assert(sizeof(SumParameterInfo) == DPCommonSize + SumInfoSize);
static_assert(offsetof(SumParameterInfo, second) == 152);
static_assert(sizeof(AlgebraicParameterInfo) == DPCommonSize + AlgebraicInfoSize);
static_assert(sizeof(SampleQCParameterInfo) == DPCommonSize + SampleQCInfoSize);
static_assert(offsetof(SampleQCParameterInfo, ignore) == 124);
static_assert(offsetof(PCAParameterInfo, length) == 120 && offsetof(PCAParameterInfo, text) == 127);

// The record size of a kind (PCA: with a text of pcaLength characters); 0
// for a kind outside 1..10.
UInt32 DPRecordSize(UInt8 kind, SInt32 pcaLength = 0);
