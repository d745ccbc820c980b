#pragma once
// The definition record of a derived parameter of a sample: one item of the
// sample's variable-size DerivedParameterArray. The common part is 120 bytes;
// kind-specific data follow it, and records of kind 6 are larger and hold a
// 32-bit value at byte 14432. Its stored form is the memory form with the
// multi-byte fields big-endian (see DerivedParameterArray).
#include "Platform/Toolbox/MacTypes.h"

#include <cstddef>

// Kinds of derived parameters.
enum DPType : UInt8 {
    kDPFormula = 0,
    kDPPCA = 1,
    kDPLDA = 2,
    kDPtSNE = 3,
};

// Kind whose records carry the extra 32-bit value at kDPKind6ValueOffset.
constexpr UInt8 kDPKindWithTailValue = 6;
constexpr size_t kDPKind6ValueOffset = 14432;

struct DerivedParameterCommon {
    Str31 name;        // length-byte string ("name")
    Str63 label;       // length-byte string ("label")
    UInt8 kind;        // DPType
    UInt8 pad1;
    SInt16 range;      // "range"
    SInt16 log;        // "log"
    UInt8 pad2[2];
    double offset;     // "offset"
    float decades;     // "decades"
    float gain;        // "gain"
};

static_assert(sizeof(DerivedParameterCommon) == 120);
static_assert(offsetof(DerivedParameterCommon, kind) == 96);
static_assert(offsetof(DerivedParameterCommon, range) == 98);
static_assert(offsetof(DerivedParameterCommon, log) == 100);
static_assert(offsetof(DerivedParameterCommon, offset) == 104);
static_assert(offsetof(DerivedParameterCommon, decades) == 112);
static_assert(offsetof(DerivedParameterCommon, gain) == 116);
