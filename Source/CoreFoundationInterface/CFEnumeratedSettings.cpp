/*
 * Turns enumerated settings, graph flag words and layout records into CoreFoundation strings and
 * dictionaries, and reads them back. An enumerated setting has a table of names, whose index links
 * the stored name to the number in memory. Writers pick a fallback name for a number outside the
 * table; readers refuse a value of the wrong kind but accept an unknown name as a default. The
 * layout record goes through LayoutWriter and LayoutReader, which share the numbered keys of
 * kCFLayoutInfoTag. The strings and dictionaries returned belong to the caller, who must release
 * them.
 */
#include "Source/CoreFoundationInterface/CFEnumeratedSettings.h"

#include "SClass/Strings/SString.h"
#include "Source/CoreFoundationInterface/CFConversion.h"
#include "Source/GraphWindow/GraphSpec.h"

#include <algorithm>

const char* const kCFTEStats[kCFNTEStats] = {"% of Parent", "% of Sample", "# of Events",
                                             "Same as Workspace"};
const char* const kCFGWSizes[kCFNGWSizes] = {"Normal", "Medium", "Large"};
const char* const kCFPanelJustifications[kCFNPanelJustifications] = {
    "None", "Best", "Fill Vertical", "Fill Horizontal", "Fill Page"};
const char* const kCFPanelArrangements[kCFNPanelArrangements] = {
    "Top Left",    "Top Center",  "Top Right",     "Center Left", "Center",
    "Center Right", "Bottom Left", "Bottom Center", "Bottom Right"};
const char* const kCFTaskPosition[kCFNTaskPositions] = {"Bottom Left", "Bottom Right",
                                                        "Top Right", "Top Left", "Center"};
const char* const kCFCompressionQuality[kCFNCompressionQualities] = {
    "Minimum", "Low", "Normal", "High", "Maximum", "Lossless"};
const char* const kCFBatchOutput[kCFNBatchOutputTypesNC] = {"Preference", "New Layout", "Tiled",
                                                            "HTML",       "Movie",      "Print"};
// Runs parallel to kCFBatchOutput: the name "HTML" and the code 'HTML' are both at index 3. Index
// 0 has the code 0, so a search for 0 succeeds and callers must decide whether to accept that
// entry.
const OSType kCFReportCodes[kCFNBatchOutputTypesNC] = {0, 'Layo', 'Tile', 'HTML', 'Moov', 'Prin'};
const char* const kCFSubsetGraphTypeStr[kCFNSubsetGraphTypes] = {"Parent", "Preferences", "Blank"};
const char* const kCFLegendPositionStr[kCFNLegendPositions] = {
    "Above Right", "Bottom Left", "Bottom Left Above Annotation", "Right of Annotation",
    "Top Left"};
const char* const kCFGraphTypeStr[kCFNGraphTypes] = {
    "Undefined", "Blank",   "Error",       "Histogram", "CDF", "Dot Plot",
    "Density",   "Contour", "Pseudocolor", "Zebra",     "ParameterColorized"};
// Runs parallel to kCFGraphTypeStr; a type added to one table needs its partner at the same index
// in the other.
const SInt32 kCFGraphTypes[kCFNGraphTypes] = {
    kGraphTypeUndefined, kGraphTypeBlank,   kGraphTypeError,       kGraphTypeHistogram,
    kGraphTypeCDF,       kGraphTypeDotPlot, kGraphTypeDensity,     kGraphTypeContour,
    kGraphTypePseudocolor, kGraphTypeZebra, kGraphTypeParameterColorized};
// The layout reader searches only the first entry of this pair and of the next one, so "Down" and
// an unknown name come out alike.
const char* const kCFLayoutTilingDirection[2] = {"Across", "Down"};
const char* const kCFLayoutSizeDirection[2] = {"Columns", "Rows"};
const char* const kCFLayoutBreaks[kCFNLayoutBreaks] = {"",       "None",          "Show",
                                                       "Avoid Cutoff", "Scale To Page",
                                                       "Scale To Tile"};

// Pairs a dictionary key with a bit number, not a mask. Bit 3 has no entry, so GraphFlagsToCFType
// does not write it and CFTypeToGraphFlags returns it as 0.
const CFGraphFlagTag kCFGraphFlagTags[kCFNGraphFlagTags] = {
    {"Outliers", 0},      {"Smoothing", 1},     {"HighResolution", 2}, {"Grayscale", 4},
    {"Zebra", 5},         {"ShowOptions", 6},   {"ShowGateInfo", 7},   {"HideXTicks", 8},
    {"HideXNumbers", 9},  {"HideXLabel", 10},   {"HideYTicks", 11},    {"HideYNumbers", 12},
    {"HideYLabel", 13},   {"ShowStatistics", 14}, {"DrawGrid", 15},    {"IgnorePrefsGrid", 16}};

const char* const kCFLayoutInfoTag[kCFNLayoutInfoTags] = {
    "Batch Panels Per Page",     // 0
    "Tiling Direction",          // 1
    "Size constraint",           // 2
    "Size",                      // 3
    "Page Breaks",               // 4
    "Magnification",             // 5
    "Window Position",           // 6
    "Iteration Attribute",       // 7
    "Iteration Value",           // 8
    "Discrimination Attribute",  // 9
    "Layout Name",               // 10
    "Report Type",               // 11
    "Batch Page Height",         // 12
    "Batchable",                 // 13
    "Ask For Settings",          // 14
    "Save Settings",             // 15
    "Batch Page Width",          // 16
    "Batch Panel Arrangement",   // 17
    "Batch Panel Justification", // 18
    "View Page Width",           // 19
    "View Page Height",          // 20
    "View Page Hide Footer",     // 21
    "Vew Page Hide Header",      // 22 (the stored spelling)
    "Batch Hide Header",         // 23
    "Batch Hide Footer",         // 24
    "Print Direction",           // 25
    "Print Columns"              // 26
};

namespace {

// Creates a string that the caller must release or pass to LayoutWriter::Add, which releases it.
CFStringRef NewName(const char* name)
{
    return CFStringCreateWithCString(kCFAllocatorDefault, name, CFStringGetSystemEncoding());
}

// Clamps the index, so a number outside the table still gets a name: for kCFTEStats, -2 gives
// index 0, "% of Parent", and a number that is too large gives the last name.
CFStringRef NameAt(const char* const* table, SInt32 count, SInt32 index)
{
    return NewName(table[std::clamp<SInt32>(index, 0, count - 1)]);
}

// The index of the stored name, or notFound; false (value unchanged) unless
// the value is a string.
bool ReadIndex(CFTypeRef value, const char* const* table, SInt32 count, SInt32 notFound,
               SInt32& index)
{
    // CFGetTypeID must not be given null, so the null test comes first; a key missing from a
    // dictionary arrives here as null.
    if (!value || CFGetTypeID(value) != CFStringGetTypeID())
        return false;
    SStringSt name;
    if (!ConvertCFValue(value, name))
        return false;
    // An unknown name is not a failure: index becomes notFound and the result is true. notFound
    // may be -1 where the caller tests for it.
    index = FindInStringArray(name, table, count, notFound);
    return true;
}

bool ReadSetting(CFTypeRef value, const char* const* table, SInt32 count, SInt32 notFound,
                 SInt32& setting)
{
    SInt32 index;
    if (!ReadIndex(value, table, count, notFound, index))
        return false;
    setting = index;
    return true;
}

SInt32 IndexOfCode(const SInt32* codes, SInt32 count, SInt32 code)
{
    for (SInt32 i = 0; i < count; ++i)
        if (codes[i] == code) return i;
    return -1;
}

// Finds 0 at index 0, which is distinct from -1 for a code not in the table. BatchOutputToCFType
// treats both alike, while the layout writer keeps index 0 as "Preference".
SInt32 IndexOfReportCode(OSType code)
{
    for (SInt32 i = 0; i < kCFNBatchOutputTypesNC; ++i)
        if (kCFReportCodes[i] == code) return i;
    return -1;
}

}  // namespace

// ---- enumerated settings ----------------------------------------------------------------

CFStringRef TEStatToCFType(SInt32 stat)
{
    return NameAt(kCFTEStats, kCFNTEStats, stat);
}

// An unknown name reads as 3, "Same as Workspace"; the readers below each pass their own default
// in the same place.
bool CFTypeToTEStat(CFTypeRef value, SInt32& stat)
{
    return ReadSetting(value, kCFTEStats, kCFNTEStats, 3, stat);
}

CFStringRef GWSizeToCFType(SInt32 size)
{
    return NameAt(kCFGWSizes, kCFNGWSizes, size);
}

bool CFTypeToGWSize(CFTypeRef value, SInt32& size)
{
    return ReadSetting(value, kCFGWSizes, kCFNGWSizes, 0, size);
}

CFStringRef JustificationToCFType(SInt32 justification)
{
    return NameAt(kCFPanelJustifications, kCFNPanelJustifications, justification);
}

bool CFTypeToJustification(CFTypeRef value, SInt32& justification)
{
    return ReadSetting(value, kCFPanelJustifications, kCFNPanelJustifications, 1, justification);
}

CFStringRef PositionToCFType(SInt32 position)
{
    return NameAt(kCFPanelArrangements, kCFNPanelArrangements, position);
}

bool CFTypeToPosition(CFTypeRef value, SInt32& position)
{
    return ReadSetting(value, kCFPanelArrangements, kCFNPanelArrangements, 4, position);
}

CFStringRef TaskWindowPosToCFType(SInt32 position)
{
    return NameAt(kCFTaskPosition, kCFNTaskPositions, position);
}

bool CFTypeToTaskWindowPos(CFTypeRef value, SInt32& position)
{
    return ReadSetting(value, kCFTaskPosition, kCFNTaskPositions, 0, position);
}

CFStringRef CompressionQualityToCFType(SInt16 quality)
{
    return NameAt(kCFCompressionQuality, kCFNCompressionQualities, quality);
}

// Goes through a 32-bit index because ReadSetting cannot write an SInt16. An unknown name reads as
// 3, "High"; the cast loses nothing, as the index lies within the short table.
bool CFTypeToCompressionQuality(CFTypeRef value, SInt16& quality)
{
    SInt32 index;
    if (!ReadIndex(value, kCFCompressionQuality, kCFNCompressionQualities, 3, index))
        return false;
    quality = static_cast<SInt16>(index);
    return true;
}

CFStringRef BatchOutputToCFType(SInt32 reportCode)
{
    // Only the five output codes have names here; anything else, 0
    // included, is a new layout.
    SInt32 index = IndexOfReportCode(static_cast<OSType>(reportCode));
    return NewName(kCFBatchOutput[index > 0 ? index : 1]);
}

bool CFTypeToBatchOutput(CFTypeRef value, SInt32& reportCode)
{
    SInt32 index;
    if (!ReadIndex(value, kCFBatchOutput, kCFNBatchOutputTypesNC, kCFDefaultReport, index))
        return false;
    reportCode = static_cast<SInt32>(kCFReportCodes[index]);
    return true;
}

// Types count from 1 while the table counts from 0: 1 gives "Parent" and 3 gives "Blank". Numbers
// below 1 give "Parent" too, and numbers above the range give the last name.
CFStringRef SubsetGraphTypeToCFType(SInt32 type)
{
    // Clamp before subtracting: type - 1 must not overflow.
    return NameAt(kCFSubsetGraphTypeStr, kCFNSubsetGraphTypes,
                  std::clamp<SInt32>(type, 1, kCFNSubsetGraphTypes) - 1);
}

bool CFTypeToSubsetGraphType(CFTypeRef value, SInt32& type)
{
    SInt32 index;
    if (!ReadIndex(value, kCFSubsetGraphTypeStr, kCFNSubsetGraphTypes, 0, index))
        return false;
    // Undoes the shift of the writer: "Blank" at index 2 gives 3, and an unknown name, index 0,
    // gives 1.
    type = index + 1;
    return true;
}

CFStringRef LegendPositionToCFType(SInt32 position)
{
    return NameAt(kCFLegendPositionStr, kCFNLegendPositions, position);
}

bool CFTypeToLegendPosition(CFTypeRef value, SInt32& position)
{
    return ReadSetting(value, kCFLegendPositionStr, kCFNLegendPositions, 0, position);
}

CFStringRef GraphTypeToCFType(SInt32 graphType)
{
    SInt32 index = IndexOfCode(kCFGraphTypes, kCFNGraphTypes, graphType);
    // A type that is not in the table is written as "Undefined", the name at index 0.
    return NewName(kCFGraphTypeStr[index >= 0 ? index : 0]);
}

bool CFTypeToGraphType(CFTypeRef value, SInt32& graphType)
{
    SInt32 index;
    if (!ReadIndex(value, kCFGraphTypeStr, kCFNGraphTypes, 0, index))
        return false;
    graphType = kCFGraphTypes[index];
    return true;
}

// ---- graph flags ----------------------------------------------------------------------

CFDictionaryRef GraphFlagsToCFType(UInt32 flags)
{
    CFMutableDictionaryRef dict =
        CFDictionaryCreateMutable(kCFAllocatorDefault, kCFNGraphFlagTags,
                                  &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    // The comparison with 0 matters: it picks the bool form of MakeCFType. Without it a UInt32
    // would be stored as a number, which the bool reader in CFTypeToGraphFlags refuses. Booleans
    // are shared constants, so nothing is released here.
    for (const CFGraphFlagTag& tag : kCFGraphFlagTags)
        CFDictionaryAddValue(dict, CFKey(tag.name), MakeCFType(((flags >> tag.bit) & 1u) != 0));
    return dict;
}

// Starts from 0 rather than from the old flags, so a tag that is missing or not a boolean reads as
// off. With "Outliers" and "Grayscale" on, bits 0 and 4 give 17. Only a value that is not a
// dictionary fails, and then flags is unchanged.
bool CFTypeToGraphFlags(CFTypeRef value, UInt32& flags)
{
    if (!value || CFGetTypeID(value) != CFDictionaryGetTypeID())
        return false;
    CFDictionaryRef dict = static_cast<CFDictionaryRef>(value);
    UInt32 result = 0;
    for (const CFGraphFlagTag& tag : kCFGraphFlagTags) {
        bool on = false;
        if (ConvertCFValue(CFDictionaryGetValue(dict, CFKey(tag.name)), on) && on)
            result |= 1u << tag.bit;
    }
    flags = result;
    return true;
}

// ---- layout record ----------------------------------------------------------------------

namespace {

// The HTML output code of a layout record; the settings table spells it
// 'HTML', the layout editor 'Html'. Both write "HTML"; a record reads back
// the layout editor's code.
constexpr OSType kLayoutHTMLReport = 'Html';

// Collects the entries of one layout dictionary. It has no destructor that releases fDict, so a
// writer that is created must end with Take, which passes the reference to the caller.
class LayoutWriter {
public:
    LayoutWriter()
        : fDict(CFDictionaryCreateMutable(kCFAllocatorDefault, kCFNLayoutInfoTags,
                                          &kCFTypeDictionaryKeyCallBacks,
                                          &kCFTypeDictionaryValueCallBacks))
    {
    }
    // Adds a value made for the key and drops the reference made for it.
    void Add(SInt32 key, CFTypeRef made)
    {
        CFDictionaryAddValue(fDict, CFKey(kCFLayoutInfoTag[key]), made);
        CFRelease(made);
    }
    // Kept apart from Add because the boolean constants are not created for the call and must not
    // be released.
    void AddBool(SInt32 key, bool on)
    {
        CFDictionaryAddValue(fDict, CFKey(kCFLayoutInfoTag[key]), MakeCFType(on));
    }
    void AddText(SInt32 key, const unsigned char* field, size_t fieldSize)
    {
        // A length byte that claims more than the field holds is cut to it.
        unsigned char text[256];
        // The first byte of the field is the length, which leaves fieldSize - 1 bytes for text: a
        // length of 200 in the 128-byte iterator becomes 127.
        size_t n = std::min<size_t>(field[0], fieldSize - 1);
        text[0] = static_cast<unsigned char>(n);
        std::copy(field + 1, field + 1 + n, text + 1);
        Add(key, MakeCFType(static_cast<const unsigned char*>(text)));
    }
    CFDictionaryRef Take() { return fDict; }

private:
    CFMutableDictionaryRef fDict;
};

}  // namespace

// Writes all keys of kCFLayoutInfoTag. recordTag, groupName, recordVersion and the bit
// kLayoutBatchResult have no key, so they do not reach the dictionary.
CFDictionaryRef MakeCFType(const LayoutInfoRec& info)
{
    LayoutWriter w;
    const UInt32 flags = info.layoutFlags;
    w.Add(0, MakeCFType(info.batchPanelsPerPage));
    w.Add(1, NewName(kCFLayoutTilingDirection[(flags & kLayoutTileAcross) ? 0 : 1]));
    w.Add(2, NewName(kCFLayoutSizeDirection[(flags & kLayoutSizeByColumns) ? 0 : 1]));
    w.Add(3, MakeCFType(info.defaultColumns));
    // A page-break value without a name writes "None".
    UInt32 breaks = static_cast<UInt32>(info.pageBreaks);
    // The unsigned form makes one test cover both ends: -1 becomes 4294967295 and falls back to
    // index 1.
    w.Add(4, NewName(kCFLayoutBreaks[breaks < static_cast<UInt32>(kCFNLayoutBreaks) ? breaks : 1]));
    w.Add(5, MakeCFType(info.magnification));
    w.Add(6, MakeCFType(info.windowPosition));
    w.AddText(7, info.iterator, sizeof info.iterator);
    w.AddText(8, info.iterationValue, sizeof info.iterationValue);
    w.AddText(9, info.discriminator, sizeof info.discriminator);
    w.AddText(10, info.layoutName, sizeof info.layoutName);
    w.Add(26, MakeCFType(info.printColumns));
    // The table knows only 'HTML', so the layout editor's 'Html' is translated before the search;
    // otherwise it would be written as "Preference".
    SInt32 report = info.reportType == kLayoutHTMLReport ? IndexOfReportCode('HTML')
                                                          : IndexOfReportCode(info.reportType);
    // An unknown code writes "Preference" here, not "New Layout" as in BatchOutputToCFType.
    w.Add(11, NewName(kCFBatchOutput[report >= 0 ? report : 0]));
    w.Add(12, MakeCFType(info.batchBodyHeight));
    w.AddBool(13, (flags & kLayoutBatchable) != 0);
    w.AddBool(14, (flags & kLayoutAskForSettings) != 0);
    w.AddBool(15, (flags & kLayoutSaveSettings) != 0);
    w.Add(16, MakeCFType(info.batchBodyWidth));
    UInt32 arrangement = static_cast<UInt32>(info.batchPanelArrangement);
    // Out-of-range values become "Center" instead of the nearest name: 12 gives index 4 here,
    // where PositionToCFType would give the last entry.
    w.Add(17, NewName(kCFPanelArrangements[arrangement < 9 ? arrangement : 4]));
    UInt32 justification = static_cast<UInt32>(info.batchPanelJustification);
    w.Add(18, NewName(kCFPanelJustifications[justification < 5 ? justification : 1]));
    w.Add(19, MakeCFType(info.singlePageBodyWidth));
    w.Add(20, MakeCFType(info.singlePageBodyHeight));
    w.AddBool(21, info.singlePageHideFooter != 0);
    w.AddBool(22, info.singlePageHideHeader != 0);
    w.AddBool(23, (flags & kLayoutBatchHideHeader) != 0);
    w.AddBool(24, (flags & kLayoutBatchHideFooter) != 0);
    // The sense is the reverse of the tiling bit: here the set bit means "Down", so the indexes
    // are swapped.
    w.Add(25, NewName(kCFLayoutTilingDirection[(flags & kLayoutPrintDown) ? 1 : 0]));
    return w.Take();
}

namespace {

// Reads entries by key number from a dictionary it neither retains nor releases, so the dictionary
// must outlive the reader.
class LayoutReader {
public:
    explicit LayoutReader(CFDictionaryRef dict) : fDict(dict) {}
    CFTypeRef Value(SInt32 key) const
    {
        return CFDictionaryGetValue(fDict, CFKey(kCFLayoutInfoTag[key]));
    }
    template <class T>
    bool Read(SInt32 key, T& out) const
    {
        return ConvertCFValue(Value(key), out);
    }
    bool Name(SInt32 key, const char* const* table, SInt32 count, SInt32 notFound,
              SInt32& index) const
    {
        return ReadIndex(Value(key), table, count, notFound, index);
    }
    // Sets or clears just the given bit, so several calls can build up one flag word; a missing
    // key or a value that is not a boolean leaves flags alone.
    bool Flag(SInt32 key, UInt32& flags, UInt32 bit) const
    {
        bool on;
        if (!Read(key, on))
            return false;
        flags = on ? (flags | bit) : (flags & ~bit);
        return true;
    }
    // Leaves one byte for the length: the 64-byte layoutName takes at most 63 characters, and
    // longer text is cut, not refused.
    bool Text(SInt32 key, unsigned char* field, size_t fieldSize) const
    {
        return ConvertCFValue(Value(key), field, static_cast<SInt32>(fieldSize) - 1);
    }

private:
    CFDictionaryRef fDict;
};

}  // namespace

// Reads straight into info and stops at the first entry that fails, so after false the record may
// hold a mix of new and old values. Fields without a key keep what the caller put there, as does
// kLayoutBatchResult, because flags are changed bit by bit.
bool ConvertCFValue(CFTypeRef value, LayoutInfoRec& info)
{
    if (!value || CFGetTypeID(value) != CFDictionaryGetTypeID())
        return false;
    LayoutReader r(static_cast<CFDictionaryRef>(value));
    SInt32 index;

    if (!r.Read(0, info.batchPanelsPerPage))
        return false;
    // Directions: only the first name of each pair sets its bit.
    if (!r.Name(1, kCFLayoutTilingDirection, 1, -1, index))
        return false;
    info.layoutFlags = index == 0 ? (info.layoutFlags | kLayoutTileAcross)
                                  : (info.layoutFlags & ~kLayoutTileAcross);
    if (!r.Name(2, kCFLayoutSizeDirection, 1, -1, index))
        return false;
    info.layoutFlags = index == 0 ? (info.layoutFlags | kLayoutSizeByColumns)
                                  : (info.layoutFlags & ~kLayoutSizeByColumns);
    if (!r.Read(3, info.defaultColumns))
        return false;
    SInt32 printColumns = 0;
    // The one optional key: when it is missing or not a number, printColumns becomes 0 and reading
    // goes on.
    info.printColumns = r.Read(26, printColumns) ? printColumns : 0;
    if (!r.Name(4, kCFLayoutBreaks, kCFNLayoutBreaks, 1, index))
        return false;
    info.pageBreaks = index;
    if (!r.Read(5, info.magnification) || !r.Read(6, info.windowPosition) ||
        !r.Text(7, info.iterator, sizeof info.iterator) ||
        !r.Text(8, info.iterationValue, sizeof info.iterationValue) ||
        !r.Text(9, info.discriminator, sizeof info.discriminator) ||
        !r.Text(10, info.layoutName, sizeof info.layoutName))
        return false;
    if (!r.Name(11, kCFBatchOutput, kCFNBatchOutputTypesNC, kCFDefaultReport, index))
        return false;
    // "HTML" leads to 'HTML' in the table and is turned into the layout editor's 'Html', the
    // reverse of what the writer does; the other codes pass as they are.
    info.reportType = kCFReportCodes[index] == 'HTML' ? kLayoutHTMLReport : kCFReportCodes[index];
    if (!r.Read(12, info.batchBodyHeight) || !r.Flag(13, info.layoutFlags, kLayoutBatchable) ||
        !r.Flag(14, info.layoutFlags, kLayoutAskForSettings) ||
        !r.Flag(15, info.layoutFlags, kLayoutSaveSettings) || !r.Read(16, info.batchBodyWidth))
        return false;
    if (!r.Name(17, kCFPanelArrangements, kCFNPanelArrangements, 4, index))
        return false;
    info.batchPanelArrangement = index;
    if (!r.Name(18, kCFPanelJustifications, kCFNPanelJustifications, 1, index))
        return false;
    info.batchPanelJustification = index;
    if (!r.Read(19, info.singlePageBodyWidth) || !r.Read(20, info.singlePageBodyHeight) ||
        !r.Read(21, info.singlePageHideFooter) || !r.Read(22, info.singlePageHideHeader) ||
        !r.Flag(23, info.layoutFlags, kLayoutBatchHideHeader) ||
        !r.Flag(24, info.layoutFlags, kLayoutBatchHideFooter))
        return false;
    // "Across" clears the print-direction bit; any other name sets it.
    if (!r.Name(25, kCFLayoutTilingDirection, 1, -1, index))
        return false;
    info.layoutFlags = index == 0 ? (info.layoutFlags & ~kLayoutPrintDown)
                                  : (info.layoutFlags | kLayoutPrintDown);
    return true;
}
