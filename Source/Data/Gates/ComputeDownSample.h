#pragma once
// The gate manager's computation of down-sample gates: positional, random
// and density-weighted selections of the parent's events; the density
// passes run on the worker pool as functions 15 to 17.
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/ListsAndIterators/StPtrTNoCheck.h"
#include "Source/Data/MultiProcessing/MPTaskController.h"

#include <vector>

class FDownSampleGate;
class GParameter;
class SMemberMgr;

// Work record of worker function 15.
struct MP_DownSampleGateDist {
    SInt32 first = 0;  // list positions, inclusive
    SInt32 last = -1;
    const std::vector<SInt32>* events = nullptr;  // K
    std::vector<float>* weights = nullptr;        // L
    const StPtrTNoCheck<GParameter*>* parameters = nullptr;
    const UInt8* channels = nullptr;  // 8-bit values per list position, one per parameter
    SInt32 parameterCount = 0;
    SInt32 algorithm = 5;
    float total = 0.0f;
    SInt32 count = 0;              // N
    float squaredDistance = 0.0f;  // D x D
    SInt32 countThreshold = 0;     // C
};

// Work record of worker function 16.
struct MP_DownSampleGateSPADEPass1 {
    std::vector<float>* distances = nullptr;  // X x X
    SInt32 first = 0;  // sample positions, inclusive
    SInt32 last = -1;
    const std::vector<SInt32>* events = nullptr;
    const StPtrTNoCheck<GParameter*>* parameters = nullptr;
    const UInt8* channels = nullptr;
    SInt32 parameterCount = 0;
    SInt32 sampleSize = 0;  // X
};

// Work record of worker function 17.
struct MP_DownSampleGateSPADEPass2 {
    SInt32 first = 0;  // list positions, inclusive
    SInt32 last = -1;
    const std::vector<SInt32>* events = nullptr;
    const StPtrTNoCheck<GParameter*>* parameters = nullptr;
    const UInt8* channels = nullptr;
    SInt32 parameterCount = 0;
    std::vector<float>* densities = nullptr;
    float radius = 0.0f;
    SInt32 count = 0;  // N
};

bool MP_ComputeDownSampleGateDist(void* record, MPProgress& progress, SInt32 workerNumber);
bool MP_ComputeDownSampleGateSPADEPass1(void* record, MPProgress& progress, SInt32 workerNumber);
bool MP_ComputeDownSampleGateSPADEPass2(void* record, MPProgress& progress, SInt32 workerNumber);

// Writes the gate's column from the parent population the gate names;
// false when the person cancelled a density pass (the bit stays invalid).
bool ComputeDownSampleGate(SMemberMgr& matrix, FDownSampleGate* gate,
                           StPtrTNoCheck<GParameter*>& parameters);
// The same with the parent's values given: target T, parent count N,
// algorithm, distance value, count threshold and the parent's full mask
// (-1, or a clear mask: every event is in the parent).
bool ComputeDownSampleGate(SMemberMgr& matrix, SInt16 bit, SInt32 target, SInt32 parentCount,
                           SInt32 algorithm, float distance, SInt32 countThreshold,
                           SInt32 parentMask, StPtrTNoCheck<GParameter*>& parameters);

// The non-negative 31-bit random numbers of the selections, from one
// generator per thread seeded from std::random_device, or from the seed
// given (tests and reproducible runs).
SInt32 DownSampleRandom();
void SeedDownSampleRandom(UInt32 seed);
