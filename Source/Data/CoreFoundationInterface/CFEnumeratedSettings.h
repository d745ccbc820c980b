#pragma once
// Enumerated settings stored by name, the graph flags as a dictionary of
// booleans, and the layout record as a dictionary. Writers return a new
// value that the caller releases; readers take any CoreFoundation value and
// return false, changing nothing, unless it is of the expected kind. Names
// match without regard to case; an unknown name gives the setting's default.
#include "Platform/CoreFoundation/CoreFoundation.h"
#include "Platform/Toolbox/MacTypes.h"
#include "Source/Data/CoreFoundationInterface/LayoutInfoRec.h"

// ---- name tables (the index is the value unless said) ------------------------------

constexpr SInt32 kCFNTEStats = 4;
extern const char* const kCFTEStats[kCFNTEStats];
constexpr SInt32 kCFNGWSizes = 3;
extern const char* const kCFGWSizes[kCFNGWSizes];
constexpr SInt32 kCFNPanelJustifications = 5;
extern const char* const kCFPanelJustifications[kCFNPanelJustifications];
constexpr SInt32 kCFNPanelArrangements = 9;
extern const char* const kCFPanelArrangements[kCFNPanelArrangements];
constexpr SInt32 kCFNTaskPositions = 5;
extern const char* const kCFTaskPosition[kCFNTaskPositions];
constexpr SInt32 kCFNCompressionQualities = 6;
extern const char* const kCFCompressionQuality[kCFNCompressionQualities];
// Batch output: name and report code at the same index.
constexpr SInt32 kCFNBatchOutputTypesNC = 6;
constexpr SInt32 kCFDefaultReport = 2;
extern const char* const kCFBatchOutput[kCFNBatchOutputTypesNC];
extern const OSType kCFReportCodes[kCFNBatchOutputTypesNC];
// Subset graph type: value = index + 1.
constexpr SInt32 kCFNSubsetGraphTypes = 3;
extern const char* const kCFSubsetGraphTypeStr[kCFNSubsetGraphTypes];
constexpr SInt32 kCFNLegendPositions = 5;
extern const char* const kCFLegendPositionStr[kCFNLegendPositions];
// Graph type: name and graph-type code at the same index.
constexpr SInt32 kCFNGraphTypes = 11;
extern const char* const kCFGraphTypeStr[kCFNGraphTypes];
extern const SInt32 kCFGraphTypes[kCFNGraphTypes];
extern const char* const kCFLayoutTilingDirection[2];   // "Across", "Down"
extern const char* const kCFLayoutSizeDirection[2];     // "Columns", "Rows"
constexpr SInt32 kCFNLayoutBreaks = 6;
extern const char* const kCFLayoutBreaks[kCFNLayoutBreaks];

// Graph flags: sixteen keys, each with its bit number.
struct CFGraphFlagTag {
    const char* name;
    SInt32 bit;
};
constexpr SInt32 kCFNGraphFlagTags = 16;
extern const CFGraphFlagTag kCFGraphFlagTags[kCFNGraphFlagTags];

// The 27 keys of the layout record's dictionary.
constexpr SInt32 kCFNLayoutInfoTags = 27;
extern const char* const kCFLayoutInfoTag[kCFNLayoutInfoTags];

// ---- enumerated settings ----------------------------------------------------------------

CFStringRef TEStatToCFType(SInt32 stat);
bool CFTypeToTEStat(CFTypeRef value, SInt32& stat);
CFStringRef GWSizeToCFType(SInt32 size);
bool CFTypeToGWSize(CFTypeRef value, SInt32& size);
CFStringRef JustificationToCFType(SInt32 justification);
bool CFTypeToJustification(CFTypeRef value, SInt32& justification);
CFStringRef PositionToCFType(SInt32 position);
bool CFTypeToPosition(CFTypeRef value, SInt32& position);
CFStringRef TaskWindowPosToCFType(SInt32 position);
bool CFTypeToTaskWindowPos(CFTypeRef value, SInt32& position);
CFStringRef CompressionQualityToCFType(SInt16 quality);
bool CFTypeToCompressionQuality(CFTypeRef value, SInt16& quality);
CFStringRef BatchOutputToCFType(SInt32 reportCode);
bool CFTypeToBatchOutput(CFTypeRef value, SInt32& reportCode);
CFStringRef SubsetGraphTypeToCFType(SInt32 type);
bool CFTypeToSubsetGraphType(CFTypeRef value, SInt32& type);
CFStringRef LegendPositionToCFType(SInt32 position);
bool CFTypeToLegendPosition(CFTypeRef value, SInt32& position);
CFStringRef GraphTypeToCFType(SInt32 graphType);
bool CFTypeToGraphType(CFTypeRef value, SInt32& graphType);

// ---- graph flags ----------------------------------------------------------------------

// A new dictionary with all sixteen keys.
CFDictionaryRef GraphFlagsToCFType(UInt32 flags);
// Builds the flags from zero: a key present as a boolean sets or clears its
// bit; false (flags unchanged) unless value is a dictionary.
bool CFTypeToGraphFlags(CFTypeRef value, UInt32& flags);

// ---- layout record ----------------------------------------------------------------------

// A new dictionary with all 27 keys.
CFDictionaryRef MakeCFType(const LayoutInfoRec& info);
// Reads into a record the caller has filled with defaults; stops with false
// at the first key that is missing or of another form (fields read before
// it keep their new values). "Print Columns" is optional (absent: 0).
bool ConvertCFValue(CFTypeRef value, LayoutInfoRec& info);
