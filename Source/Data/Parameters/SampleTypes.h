#pragma once
// The sample's task codes, change message, pseudo-keywords and small types,
// apart from the sample itself for files that need only these names.
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/ListsAndIterators/TSArray.h"
#include "SClass/Strings/SString.h"

class FSampleNode;
class Pic;

// The result of one data-consistency check: ValidityFlag (Valid, Invalid,
// Pending, InvalidInternal) of the typed XML attributes.

// Task codes, types and priorities of the sample's tasks.
constexpr UInt32 kSampleTaskNodeDeleted = 'NdDl';
constexpr UInt32 kSampleTaskValidity = 'SmpV';
constexpr UInt32 kSampleTaskExport = 'XPrt';
constexpr UInt32 kSampleTaskConcatenate = 'ConC';
constexpr SInt16 kSampleTaskTypeExport = 27;
constexpr SInt16 kSampleTaskTypeConcatenate = 57;
constexpr SInt16 kSampleTaskTypeValidity = 57;
constexpr UInt32 kSampleTaskPriorityExport = 1500;
constexpr UInt32 kSampleTaskPriorityValidity = 1400;

// Broadcast after a keyword or the compensation changed; the argument is a
// SampleChangeMessage.
constexpr MessageT kSampleChangedMessage = 9009;
struct SampleChangeMessage {
    FSampleNode* node;
    SString keyword;   // empty after a compensation change
};

// Pseudo-keywords of remote samples and the computed keyword.
extern const SString kSampleURL;          // "#File_URL"
extern const SString kSampleURLServer;    // "#File_RemoteServer"
extern const SString kSampleURLPath;      // "#File_RemotePath"
extern const SString sQY_ParentDirectory; // "QY_ParentDirectory"
// Written after the CXP/Gallios/Navios scale correction.
extern const SString sQY_CXPScaleCorrection;   // "QY_CXPScaleCorrection"
extern const SString kText_Sample;        // "Sample": the attribute of the descriptor
extern const SString kOpenFormula;        // "{{"
extern const SString kCloseFormula;       // "}}"

// One item of a HistogramArray: a parameter's histogram picture and its
// label. Whoever builds the array owns the array and the pictures.
struct HistogramArrayItem {
    Pic* picture;
    Str31 label;
};
using HistogramArray = TSArray<HistogramArrayItem>;

// The keyword that holds a sample's own matrix (stored in one byte).
enum ESpilloverKeywordType : UInt8 {
    kSpilloverKeywordCOMP = 0,
    kSpilloverKeywordSPILL = 1,
    kSpilloverKeywordSPILLOVER = 2,
};
