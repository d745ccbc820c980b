#pragma once
// The gate manager's computations of tree, background and Boolean gates
// (worker functions 8 to 11; the and-only Boolean form uses function 14).
// Each cuts the events over the worker pool, writes the gate's column of
// the membership matrix and marks the bit valid.
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/ListsAndIterators/TSArray.h"
#include "Source/Data/Gates/FTreeGate.h"
#include "Source/Data/MultiProcessing/MPTaskController.h"

class FBackgroundGate;
class FBooleanGate;
class FSample;
class GParameter;
class SMemberMgr;
class SimpleFunctionInterpreter;

// Event counts at or below which a kind is computed in one piece here.
constexpr SInt32 kTreeGateThreshold = 19999;
constexpr SInt32 kBackgroundGateThreshold = 9999;
constexpr SInt32 kBooleanGateThreshold = 4999;

// Work record of worker function 8.
struct MP_TreeGate {
    SInt32 firstEvent = 0;
    SInt32 lastEvent = -1;  // inclusive
    SMemberMgr* matrix = nullptr;
    GParameter** parameters = nullptr;   // one per tree parameter name
    const LeafDivision* divisions = nullptr;
    SInt16 gateBit = 0;
    SInt32 root = 0;                     // the record count: the last record
    const float* scales = nullptr;       // per parameter: data range / 1024
};

// Work record of worker function 9.
struct MP_BackgroundGate {
    SInt32 firstEvent = 0;
    SInt32 lastEvent = -1;
    SMemberMgr* matrix = nullptr;
    SInt16 gateBit = 0;
    SInt32 matrixParameters = 0;         // n
    SInt32 gatedParameters = 0;          // m
    const SInt32* tableIndex = nullptr;  // per gated parameter
    GParameter** parameters = nullptr;   // per table parameter
    const float* breakPoints = nullptr;  // n x n
    double* values = nullptr;            // this record's own n values
    const float* thresholds = nullptr;   // per gated parameter
    const double* logarithms = nullptr;  // n x n
    const UInt8* sides = nullptr;        // per gated parameter
};

// Work record of worker function 10.
struct MP_SingleBckGate {
    SInt32 firstEvent = 0;
    SInt32 lastEvent = -1;
    SMemberMgr* matrix = nullptr;
    SInt16 gateBit = 0;
    SInt32 count = 0;                    // parameters in use
    GParameter** parameters = nullptr;   // sorted: the gated one first
    float threshold = 0.0f;
    const float* breakPoints = nullptr;  // sorted, one per parameter
    const double* logarithms = nullptr;
    UInt8 positive = 1;
};

// Work record of worker function 11.
struct MP_BooleanGate {
    SInt32 firstEvent = 0;
    SInt32 lastEvent = -1;
    SMemberMgr* matrix = nullptr;
    SInt16 gateBit = 0;
    SimpleFunctionInterpreter* interpreter = nullptr;  // this record's own
    const TSArray<SInt32>* masks = nullptr;  // one per variable; negative: missing
    // Per variable: the looping slot of its mask, or one of the codes below.
    const SInt32* operandSlots = nullptr;
    // The formula's value for every combination of variable values (bit j
    // of the index = variable j), when the formula is a plain expression of
    // few variables; null otherwise.
    const UInt8* truthTable = nullptr;
};
// Operand codes of MP_BooleanGate::operandSlots.
constexpr SInt32 kOperandNever = -1;    // missing population or no data: 0
constexpr SInt32 kOperandAlways = -2;   // clear mask: 1
constexpr SInt32 kOperandByTest = -3;   // no looping slot was free: Test per event

bool MP_ComputeTreeGate(void* record, MPProgress& progress, SInt32 workerNumber);
bool MP_ComputeBackgroundGate(void* record, MPProgress& progress, SInt32 workerNumber);
bool MP_ComputeSingleBackgroundGate(void* record, MPProgress& progress, SInt32 workerNumber);
bool MP_ComputeBooleanGate(void* record, MPProgress& progress, SInt32 workerNumber);

// Registers worker functions 8 to 11 and 15 to 17 (once; main thread).
void RegisterGateComputationWorkers();

// The computations, for the gate manager `matrix`. A tree or background
// gate naming a parameter the sample lacks is an internal error and leaves
// the bit invalid.
bool ComputeTreeGate(SMemberMgr& matrix, FTreeGate* gate, FSample* sample);
bool ComputeBackgroundGate(SMemberMgr& matrix, FBackgroundGate* gate, FSample* sample);
bool ComputeSingleBackgroundGate(SMemberMgr& matrix, SInt16 bit, FSample* sample,
                                 const SString& parameterName, float threshold, UInt8 positive);
// The same two with the break-point table given (as GetBackgroundSpec
// gives it).
bool ComputeBackgroundGate(SMemberMgr& matrix, FBackgroundGate* gate, FSample* sample,
                           const SStringArray& tableNames, const std::vector<float>& table);
bool ComputeSingleBackgroundGate(SMemberMgr& matrix, SInt16 bit, FSample* sample,
                                 const SString& parameterName, float threshold, UInt8 positive,
                                 const SStringArray& tableNames, const std::vector<float>& table);
// False when the gate is already being computed.
bool ComputeBooleanGate(SMemberMgr& matrix, FBooleanGate* gate);
