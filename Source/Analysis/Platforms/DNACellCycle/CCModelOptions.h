#pragma once
// The user's constraints on the histogram models, as the cell-cycle and
// proliferation nodes keep them and the models receive them, their binary
// stream form, and the names of the model statistics ("attributes").
#include "Platform/Toolbox/MacTypes.h"
#include "Source/Data/Preferences/StatisticAttributeNames.h"

class SCommonStreamIO;
class SString;

// How one slot constrains its peak coefficient.
enum EFixValueKind : UInt8 {
    NotFixed = 0,
    WithinRange = 1,     // within the node's range named by the slot
    BasedOnOther = 2,    // a ratio of another peak's coefficient
    FixedToValue = 3,    // width = position x value / 100
    LessThanValue = 4    // width at most position x value / 100
};
constexpr SInt32 kFixValueKindCount = 5;

// One constraint as the user defines it.
struct FixValueOptions {
    UInt8 kind = NotFixed;
    Str31 name = {0};     // a range of the node (WithinRange)
    float value = 0.0f;   // a ratio or a CV in percent
};

constexpr SInt32 kCCOptionSlots = 10;
constexpr SInt32 kCCModelFlags = 5;

// Slots, in order.
enum : SInt32 {
    kCCSlotG1Mean = 0, kCCSlotG1CV, kCCSlotG2Mean, kCCSlotG2CV, kCCSlotSynchMean, kCCSlotSynchCV,
    kCCSlotSecondG1Mean, kCCSlotSecondG1CV, kCCSlotSecondG2Mean, kCCSlotSecondG2CV
};
// Model flags, in order.
enum : SInt32 {
    kCCShowWatson = 0, kCCShowDeanJettFox, kCCShowDeanJettFoxSynch, kCCShow2Populations,
    kCCShow2PopulationsDividing
};

// A node's whole option set: ten slots and the flags choosing the models.
struct CCModelsOptions {
    FixValueOptions slot[kCCOptionSlots];
    UInt8 show[kCCModelFlags] = {0, 0, 0, 0, 0};
};

// One slot as a model receives it; low/high are the named range in histogram
// buckets, 0 and -1 when the node has no range of that name.
struct CCParameterOptions {
    UInt8 kind = NotFixed;
    float low = 0.0f;
    float high = -1.0f;
    float value = 0.0f;
};

// XML names: the slots' elements, the flags' attributes, the kinds' values of
// the attribute kCCOptionTypeXMLName.
extern const char* const kCCOptionSlotXMLNames[kCCOptionSlots];
extern const char* const kCCModelFlagXMLNames[kCCModelFlags];
extern const char* const kFixValueKindXMLNames[kFixValueKindCount];
extern const char* const kCCOptionTypeXMLName;

// Stream form: 408 bytes, 40 per slot (kind, length byte and 31 characters
// padded to 35, big-endian float), the five flags, three bytes padding.
constexpr SInt32 kCCModelsOptionsStreamSize = 408;
void PutModelOptions(SCommonStreamIO* stream, CCModelsOptions* options);
// A stored name longer than 31 characters is cut to 31; kinds are kept as read.
void GetModelOptions(SCommonStreamIO* stream, CCModelsOptions* options);

// Model display names by model kind (index 0 and 7 empty).
enum ECCModelKind : SInt16 {
    kCCModelNone = 0,
    kCCModelWatson = 1,
    kCCModelDJFSynch = 2,
    kCCModelDJF = 3,
    kCCModelTwoDividing = 4,
    kCCModelTwoPops = 5,
    kCCModelProliferation = 6
};
constexpr SInt32 kCCModelNameCount = 8;
extern const char* const kQyntelCCModelNames[kCCModelNameCount];

// Attribute codes: the index into sAttributeNames (the one table the
// preference editors also show). A negative code is generation ~code of the
// proliferation model.
constexpr SInt32 kCCAttributeCount = kStatisticAttributeNameCount;
constexpr SInt16 kCCNoAttribute = -9999;
extern const char* const sGenerationName;   // "Generation"

enum : SInt16 {
    kAttrModel = 0, kAttrRMSD = 1, kAttrRMSV = 2, kAttrPctG1 = 3, kAttrPctS = 4,
    kAttrPctS1 = 5, kAttrPctS2 = 6, kAttrPctS3 = 7, kAttrPctS4 = 8, kAttrPctG2 = 9,
    kAttrG1Mean = 10, kAttrG2Mean = 11, kAttrG1CV = 12, kAttrG2CV = 13,
    kAttrPctBelowG1 = 14, kAttrPctAboveG2 = 15, kAttrSyncMean = 16, kAttrPctSync = 17,
    kAttrPct2ndG1 = 18, kAttrPct2ndS = 19,
    kAttrStatBelowG1 = 20, kAttrStatG1 = 21, kAttrStatS1 = 22, kAttrStatS2 = 23,
    kAttrStatS3 = 24, kAttrStatS4 = 25, kAttrStatG2 = 26, kAttrStatAboveG2 = 27,
    kAttrPct2ndS1 = 28, kAttrPct2ndS2 = 29, kAttrPct2ndS3 = 30, kAttrPct2ndS4 = 31,
    kAttrPct2ndG2 = 32, kAttr2ndG1Mean = 33, kAttr2ndG2Mean = 34, kAttr2ndG1CV = 35,
    kAttr2ndG2CV = 36,
    kAttrUndividedMean = 37, kAttrPeakCount = 38, kAttrPeakRatio = 39, kAttrPeakCV = 40,
    kAttrDivisionIndex = 41, kAttrProliferationIndex = 42, kAttrPctDivided = 43,
    kAttrCellCounts = 44, kAttrFluorBackground = 45, kAttrMRMS = 46, kAttrMRMSV = 47,
    kAttrExpansionIndex = 48, kAttrSDDivided = 49, kAttrReplicationIndex = 50
};

// Names stored in 32-byte fields (parameters, ranges) are cut to 31 characters.
constexpr SInt32 kCCMaxNameLength = 31;
void CCCopyName(const SString& text, Str31 out);
// Reads a stored name of up to 255 characters into a 32-byte field, cut to 31.
void CCReadName(SCommonStreamIO& stream, Str31 out);

// The name of a code: the table's, "Generation #N" for ~N, empty otherwise.
void GetAttributeName(SInt16 code, SString& name);
// Exact, case-sensitive; "RMS" is "RMSD"; "Generation...#N" is ~N;
// kCCNoAttribute when nothing matches.
SInt16 FindAttributeByName(const SString& name);
// Shown unless the user chooses otherwise (cell-cycle models).
bool AttributeByDefault(SInt16 code);
// Whether a cell-cycle model of the given kind offers the code; split: the
// S phase is reported in quarters.
bool CCAttributeApplicable(ECCModelKind model, SInt16 code, bool split);
