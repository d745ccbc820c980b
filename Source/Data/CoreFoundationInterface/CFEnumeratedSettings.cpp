/*
 * Converts enumerated settings, graph flag words and layout records to CoreFoundation strings and
 * dictionaries, and back. An enumerated setting has an array of stored names and a CFEnumTable
 * that adds its fallbacks and value mapping; the paired converters just pick the table, while
 * EnumToCFType and CFTypeToEnum do the matching. Graph flags become a dictionary of booleans, one
 * per named bit. A layout record goes through LayoutWriter and LayoutReader, which address the
 * same keys by their index in kCFLayoutInfoTag, so both directions must change together. Strings
 * and dictionaries made here belong to the caller, who releases them.
 */
#include "Source/Data/CoreFoundationInterface/CFEnumeratedSettings.h"

#include "SClass/Strings/SString.h"
#include "Source/Data/CoreFoundationInterface/CFConversion.h"

#include <algorithm>

// The position of a name is the setting's value, so "% of Sample" stands for 1. Reordering or
// inserting names changes what existing values mean, and respelling one makes stored text fall
// back to the read default.
const char* const kCFTEStats[kCFNTEStats] = {"% of Parent", "% of Sample", "# of Events",
                                             "Same as Workspace"};
const char* const kCFGWSizes[kCFNGWSizes] = {"Normal", "Medium", "Large"};
const char* const kCFPanelJustifications[kCFNPanelJustifications] = {
    "None", "Best", "Fill Vertical", "Fill Horizontal", "Fill Page"};
const char* const kCFPanelArrangements[kCFNPanelArrangements] = {
    "Top Left",    "Top Center",  "Top Right",     "Center Left", "Center",
    "Center Right", "Bottom Left", "Bottom Center", "Bottom Right"};
// The order is this setting's own: 0 is "Bottom Left" here but "Top Left" in kCFPanelArrangements,
// so the two tables can't be exchanged.
const char* const kCFTaskPosition[kCFNTaskPositions] = {"Bottom Left", "Bottom Right",
                                                        "Top Right", "Top Left", "Center"};
const char* const kCFCompressionQuality[kCFNCompressionQualities] = {
    "Minimum", "Low", "Normal", "High", "Maximum", "Lossless"};
const char* const kCFBatchOutput[kCFNBatchOutputTypesNC] = {"Preference", "New Layout", "Tiled",
                                                            "HTML",       "Movie",      "Print"};
// Runs parallel to kCFBatchOutput: entry 4 pairs 'Moov' with "Movie". The two arrays must keep the
// same order and length.
const OSType kCFReportCodes[kCFNBatchOutputTypesNC] = {0, 'Layo', 'Tile', 'HTML', 'Moov', 'Prin'};
const char* const kCFSubsetGraphTypeStr[kCFNSubsetGraphTypes] = {"Parent", "Preferences", "Blank"};
const char* const kCFLegendPositionStr[kCFNLegendPositions] = {
    "Above Right", "Bottom Left", "Bottom Left Above Annotation", "Right of Annotation",
    "Top Left"};
// Paired index by index with kCFGraphTypes below; the value of a name is the command number there,
// not its position here.
const char* const kCFGraphTypeStr[kCFNGraphTypes] = {
    "Undefined", "Blank",   "Error",       "Histogram", "CDF", "Dot Plot",
    "Density",   "Contour", "Pseudocolor", "Zebra",     "ParameterColorized"};
// The graph types' command numbers (kGraphType... of GraphWindow/GraphTypes.h,
// which sits above this folder); the settings' tests hold the two together.
const SInt32 kCFGraphTypes[kCFNGraphTypes] = {
    5520,  // undefined
    5519,  // blank
    5518,  // error
    5531,  // histogram
    5532,  // CDF
    5521,  // dot plot
    5522,  // density
    5523,  // contour
    5524,  // pseudocolor
    5525,  // zebra
    5526}; // parameter colorized
// Entry 0 is the name that the layout reader recognizes; the second name is written but is read
// back merely as "not the first".
const char* const kCFLayoutTilingDirection[2] = {"Across", "Down"};
const char* const kCFLayoutSizeDirection[2] = {"Columns", "Rows"};
const char* const kCFLayoutBreaks[kCFNLayoutBreaks] = {"",       "None",          "Show",
                                                       "Avoid Cutoff", "Scale To Page",
                                                       "Scale To Tile"};

// Each entry pairs a dictionary key with a bit number, not a mask. Bit 3 has no name, so the bit
// can't be derived from the position in the table: "Grayscale" is entry 3 but bit 4.
const CFGraphFlagTag kCFGraphFlagTags[kCFNGraphFlagTags] = {
    {"Outliers", 0},      {"Smoothing", 1},     {"HighResolution", 2}, {"Grayscale", 4},
    {"Zebra", 5},         {"ShowOptions", 6},   {"ShowGateInfo", 7},   {"HideXTicks", 8},
    {"HideXNumbers", 9},  {"HideXLabel", 10},   {"HideYTicks", 11},    {"HideYNumbers", 12},
    {"HideYLabel", 13},   {"ShowStatistics", 14}, {"DrawGrid", 15},    {"IgnorePrefsGrid", 16}};

// Dictionary keys of a stored layout record. The writer and the reader use these positions as
// literal numbers, so new keys belong at the end, and a changed spelling would no longer find the
// value in records already stored.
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

// Returns a new reference that the caller must release; LayoutWriter::Add does so for the
// direction names.
CFStringRef NewName(const char* name)
{
    return CFStringCreateWithCString(kCFAllocatorDefault, name, CFStringGetSystemEncoding());
}

// Widens the unsigned code without sign extension, so a code is never negative and -1 can serve as
// a value that matches no entry. The index isn't checked and must lie within the table.
SInt64 ReportCodeAt(SInt32 index)
{
    return kCFReportCodes[index];
}

SInt64 GraphTypeAt(SInt32 index)
{
    return kCFGraphTypes[index];
}

// The settings' names: an out-of-range value writes the nearest name.
constexpr CFEnumTable kTEStatNames = {kCFTEStats, kCFNTEStats, 3};
// The third field is the entry an unknown name reads as, here "Normal". With no write default
// given, a size of 7 is written as "Large" and -1 as "Normal".
constexpr CFEnumTable kGWSizeNames = {kCFGWSizes, kCFNGWSizes, 0};
constexpr CFEnumTable kJustificationNames = {kCFPanelJustifications, kCFNPanelJustifications, 1};
constexpr CFEnumTable kPositionNames = {kCFPanelArrangements, kCFNPanelArrangements, 4};
constexpr CFEnumTable kTaskPositionNames = {kCFTaskPosition, kCFNTaskPositions, 0};
constexpr CFEnumTable kCompressionQualityNames = {kCFCompressionQuality, kCFNCompressionQualities, 3};
// Values start at 1: "Parent" is 1, "Preferences" 2 and "Blank" 3. The read default 0 is an entry
// index, so an unknown name reads as 1; a value of 0 is written as "Parent".
constexpr CFEnumTable kSubsetGraphTypeNames = {kCFSubsetGraphTypeStr, kCFNSubsetGraphTypes, 0, kCFNearestName, 1};
constexpr CFEnumTable kLegendPositionNames = {kCFLegendPositionStr, kCFNLegendPositions, 0};
// Codes: an unknown code writes a fixed name.
constexpr CFEnumTable kBatchOutputNames = {kCFBatchOutput, kCFNBatchOutputTypesNC, kCFDefaultReport, 1, 0,
                                           ReportCodeAt};
// An unknown name reads as 5520 and an unknown number is written as "Undefined". Nearest-name
// clamping would make no sense here because the command numbers aren't in table order.
constexpr CFEnumTable kGraphTypeNames = {kCFGraphTypeStr, kCFNGraphTypes, 0, 0, 0, GraphTypeAt};

}  // namespace

// ---- enumerated settings ----------------------------------------------------------------

CFStringRef TEStatToCFType(SInt32 stat)
{
    return EnumToCFType(kTEStatNames, stat);
}

// Text that matches no name still succeeds and gives 3, "Same as Workspace"; false means the value
// was null or not a string, and stat is then unchanged. The other name readers below follow the
// same rule with their own defaults.
bool CFTypeToTEStat(CFTypeRef value, SInt32& stat)
{
    return CFTypeToEnum(value, kTEStatNames, stat);
}

CFStringRef GWSizeToCFType(SInt32 size)
{
    return EnumToCFType(kGWSizeNames, size);
}

bool CFTypeToGWSize(CFTypeRef value, SInt32& size)
{
    return CFTypeToEnum(value, kGWSizeNames, size);
}

CFStringRef JustificationToCFType(SInt32 justification)
{
    return EnumToCFType(kJustificationNames, justification);
}

// An unknown name reads as 1, "Best".
bool CFTypeToJustification(CFTypeRef value, SInt32& justification)
{
    return CFTypeToEnum(value, kJustificationNames, justification);
}

CFStringRef PositionToCFType(SInt32 position)
{
    return EnumToCFType(kPositionNames, position);
}

// An unknown name reads as 4, "Center".
bool CFTypeToPosition(CFTypeRef value, SInt32& position)
{
    return CFTypeToEnum(value, kPositionNames, position);
}

CFStringRef TaskWindowPosToCFType(SInt32 position)
{
    return EnumToCFType(kTaskPositionNames, position);
}

bool CFTypeToTaskWindowPos(CFTypeRef value, SInt32& position)
{
    return CFTypeToEnum(value, kTaskPositionNames, position);
}

// Quality 9 lies beyond the last entry and is written as "Lossless"; a negative one is written as
// "Minimum".
CFStringRef CompressionQualityToCFType(SInt16 quality)
{
    return EnumToCFType(kCompressionQualityNames, quality);
}

// The table works in 64 bits and the result is narrowed to SInt16, which the values 0 to 5 fit. An
// unknown name gives 3, "High".
bool CFTypeToCompressionQuality(CFTypeRef value, SInt16& quality)
{
    return CFTypeToEnum(value, kCompressionQualityNames, quality);
}

// Code 0 would match the "Preference" entry, so it is replaced by -1, which no entry has, and the
// table's write default 1 gives "New Layout". The cast through OSType keeps the code's 32 bits
// unsigned, to compare equal with what ReportCodeAt returns.
CFStringRef BatchOutputToCFType(SInt32 reportCode)
{
    // Only the five output codes have names here; anything else, 0 (the
    // preference itself) included, is a new layout.
    return EnumToCFType(kBatchOutputNames, reportCode != 0 ? static_cast<SInt64>(static_cast<OSType>(reportCode)) : -1);
}

// Unlike the writer, this accepts "Preference" and gives 0 for it. A known name gives its
// four-character code, "Tiled" for example 'Tile'.
bool CFTypeToBatchOutput(CFTypeRef value, SInt32& reportCode)
{
    return CFTypeToEnum(value, kBatchOutputNames, reportCode);
}

CFStringRef SubsetGraphTypeToCFType(SInt32 type)
{
    return EnumToCFType(kSubsetGraphTypeNames, type);
}

// Gives 1 to 3, never 0, when it succeeds.
bool CFTypeToSubsetGraphType(CFTypeRef value, SInt32& type)
{
    return CFTypeToEnum(value, kSubsetGraphTypeNames, type);
}

CFStringRef LegendPositionToCFType(SInt32 position)
{
    return EnumToCFType(kLegendPositionNames, position);
}

bool CFTypeToLegendPosition(CFTypeRef value, SInt32& position)
{
    return CFTypeToEnum(value, kLegendPositionNames, position);
}

// Looks the command number up among the codes: 5521 is found at entry 5 and written as "Dot Plot".
CFStringRef GraphTypeToCFType(SInt32 graphType)
{
    return EnumToCFType(kGraphTypeNames, graphType);
}

bool CFTypeToGraphType(CFTypeRef value, SInt32& graphType)
{
    return CFTypeToEnum(value, kGraphTypeNames, graphType);
}

// ---- graph flags ----------------------------------------------------------------------

CFDictionaryRef GraphFlagsToCFType(UInt32 flags)
{
    // The type callbacks make the dictionary retain its values and compare keys by content, so a
    // lookup with an equal string finds them.
    CFMutableDictionaryRef dict =
        CFDictionaryCreateMutable(kCFAllocatorDefault, kCFNGraphFlagTags,
                                  &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    // Every named flag is written, clear ones as false. The keys are constants and the booleans
    // shared, so nothing is released here. Flags 0x12 give true for "Smoothing" (bit 1) and
    // "Grayscale" (bit 4), and false for the rest.
    for (const CFGraphFlagTag& tag : kCFGraphFlagTags)
        CFDictionaryAddValue(dict, CFKey(tag.name), MakeCFType(((flags >> tag.bit) & 1u) != 0));
    return dict;
}

// Rebuilds the whole word instead of merging into the old one: bits without a name come out as 0
// whatever flags held before.
bool CFTypeToGraphFlags(CFTypeRef value, UInt32& flags)
{
    if (!value || CFGetTypeID(value) != CFDictionaryGetTypeID())
        return false;
    CFDictionaryRef dict = static_cast<CFDictionaryRef>(value);
    UInt32 result = 0;
    for (const CFGraphFlagTag& tag : kCFGraphFlagTags) {
        bool on = false;
        // A missing key gives a null value, which fails to convert and counts as off, so a
        // dictionary with few or no flags is still accepted.
        if (ConvertCFValue(CFDictionaryGetValue(dict, CFKey(tag.name)), on) && on)
            result |= 1u << tag.bit;
    }
    // Assigned after the loop, so a value that is no dictionary leaves the caller's flags as they
    // were.
    flags = result;
    return true;
}

// ---- layout record ----------------------------------------------------------------------

namespace {

// The HTML output code of a layout record; the settings table spells it
// 'HTML', the layout editor 'Html'. Both write "HTML"; a record reads back
// the layout editor's code.
constexpr OSType kLayoutHTMLReport = 'Html';

// The record's names: a value without a name writes a fixed one.
constexpr CFEnumTable kLayoutBreakNames = {kCFLayoutBreaks, kCFNLayoutBreaks, 1, 1};
// The two 4s cover both directions: an unknown name reads as 4, and a value outside 0 to 8 is
// written as "Center" instead of the nearest end.
constexpr CFEnumTable kLayoutArrangementNames = {kCFPanelArrangements, kCFNPanelArrangements, 4, 4};
constexpr CFEnumTable kLayoutJustificationNames = {kCFPanelJustifications, kCFNPanelJustifications, 1, 1};
// Shares names and codes with kBatchOutputNames but falls back to entry 0 on writing, so both code
// 0 and an unknown code become "Preference" in a layout record.
constexpr CFEnumTable kLayoutReportNames = {kCFBatchOutput, kCFNBatchOutputTypesNC, kCFDefaultReport, 0, 0,
                                            ReportCodeAt};
// Directions: only the first name of each pair is read (value 0); any
// other reads as -1.
constexpr CFEnumTable kLayoutTilingNames = {kCFLayoutTilingDirection, 1, -1};
// The count of 1 hides "Rows" from the lookup. "Columns" reads as 0; "Rows" matches nothing and,
// with read default -1, gives first - 1, which is -1.
constexpr CFEnumTable kLayoutSizeNames = {kCFLayoutSizeDirection, 1, -1};

// Collects the entries of one layout dictionary. The class doesn't release the dictionary itself;
// Take passes the reference made in the constructor on to the caller, so a writer has to end with
// Take.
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
        // The dictionary retains the value, so the maker's own reference can be released right
        // after. The value must not be null, since CFRelease doesn't accept null.
        CFDictionaryAddValue(fDict, CFKey(kCFLayoutInfoTag[key]), made);
        CFRelease(made);
    }
    // Kept apart from Add because the booleans are shared constants without a reference of our own
    // to release.
    void AddBool(SInt32 key, bool on)
    {
        CFDictionaryAddValue(fDict, CFKey(kCFLayoutInfoTag[key]), MakeCFType(on));
    }
    void AddText(SInt32 key, const unsigned char* field, size_t fieldSize)
    {
        // A length byte that claims more than the field holds is cut to it.
        unsigned char text[256];
        // One byte of the field is the length itself. In a 32-byte field a length byte of 200
        // gives min(200, 31) = 31, so the copy stays inside the field; a byte can't exceed 255, so
        // it also fits text.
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

// Writes all 27 keys, whatever the record holds, because the reader refuses a dictionary that
// lacks any of them except "Print Columns".
CFDictionaryRef MakeCFType(const LayoutInfoRec& info)
{
    LayoutWriter w;
    const UInt32 flags = info.layoutFlags;
    w.Add(0, MakeCFType(info.batchPanelsPerPage));
    w.Add(1, NewName(kCFLayoutTilingDirection[(flags & kLayoutTileAcross) ? 0 : 1]));
    w.Add(2, NewName(kCFLayoutSizeDirection[(flags & kLayoutSizeByColumns) ? 0 : 1]));
    w.Add(3, MakeCFType(info.defaultColumns));
    w.Add(4, EnumToCFType(kLayoutBreakNames, info.pageBreaks));
    w.Add(5, MakeCFType(info.magnification));
    w.Add(6, MakeCFType(info.windowPosition));
    w.AddText(7, info.iterator, sizeof info.iterator);
    w.AddText(8, info.iterationValue, sizeof info.iterationValue);
    w.AddText(9, info.discriminator, sizeof info.discriminator);
    w.AddText(10, info.layoutName, sizeof info.layoutName);
    w.Add(26, MakeCFType(info.printColumns));
    // The code table knows 'HTML' but not 'Html'. Without this mapping the layout editor's code
    // would match no entry and be written as "Preference".
    w.Add(11, EnumToCFType(kLayoutReportNames, info.reportType == kLayoutHTMLReport ? 'HTML' : info.reportType));
    w.Add(12, MakeCFType(info.batchBodyHeight));
    w.AddBool(13, (flags & kLayoutBatchable) != 0);
    w.AddBool(14, (flags & kLayoutAskForSettings) != 0);
    w.AddBool(15, (flags & kLayoutSaveSettings) != 0);
    w.Add(16, MakeCFType(info.batchBodyWidth));
    w.Add(17, EnumToCFType(kLayoutArrangementNames, info.batchPanelArrangement));
    w.Add(18, EnumToCFType(kLayoutJustificationNames, info.batchPanelJustification));
    w.Add(19, MakeCFType(info.singlePageBodyWidth));
    w.Add(20, MakeCFType(info.singlePageBodyHeight));
    w.AddBool(21, info.singlePageHideFooter != 0);
    w.AddBool(22, info.singlePageHideHeader != 0);
    w.AddBool(23, (flags & kLayoutBatchHideHeader) != 0);
    w.AddBool(24, (flags & kLayoutBatchHideFooter) != 0);
    // Shares the name pair of key 1, but the bit has the opposite sense: set means "Down" here,
    // while kLayoutTileAcross set means "Across".
    w.Add(25, NewName(kCFLayoutTilingDirection[(flags & kLayoutPrintDown) ? 1 : 0]));
    return w.Take();
}

namespace {

// Reads a layout dictionary by key index. It neither retains nor releases the dictionary, which
// must outlive the reader, and the values it returns are borrowed.
class LayoutReader {
public:
    explicit LayoutReader(CFDictionaryRef dict) : fDict(dict) {}
    CFTypeRef Value(SInt32 key) const
    {
        return CFDictionaryGetValue(fDict, CFKey(kCFLayoutInfoTag[key]));
    }
    // The type of out picks the ConvertCFValue overload and with it the range check. A missing key
    // arrives there as null and gives false.
    template <class T>
    bool Read(SInt32 key, T& out) const
    {
        return ConvertCFValue(Value(key), out);
    }
    // Fails when the key is missing or its value isn't a string. An unrecognized string succeeds
    // with the table's default, so it doesn't stop the reading of a record.
    bool Name(SInt32 key, const CFEnumTable& names, SInt32& value) const
    {
        return CFTypeToEnum(Value(key), names, value);
    }
    // Changes the given bit alone and leaves the others in flags. The local boolean needs no start
    // value because it is used only after a successful read.
    bool Flag(SInt32 key, UInt32& flags, UInt32 bit) const
    {
        bool on;
        if (!Read(key, on))
            return false;
        flags = on ? (flags | bit) : (flags & ~bit);
        return true;
    }
    // One byte is reserved for the length: a 32-byte field takes up to 31 characters, and longer
    // text is cut, not refused.
    bool Text(SInt32 key, unsigned char* field, size_t fieldSize) const
    {
        return ConvertCFValue(Value(key), field, static_cast<SInt32>(fieldSize) - 1);
    }

private:
    CFDictionaryRef fDict;
};

}  // namespace

// Fills the record in place, key by key, and stops at the first required key that is missing or of
// the wrong kind. Fields read before that point keep their new values, so after false the record
// may be a mix of old and new. Flag bits not stored in the dictionary keep their state.
bool ConvertCFValue(CFTypeRef value, LayoutInfoRec& info)
{
    if (!value || CFGetTypeID(value) != CFDictionaryGetTypeID())
        return false;
    LayoutReader r(static_cast<CFDictionaryRef>(value));
    SInt32 named;

    if (!r.Read(0, info.batchPanelsPerPage))
        return false;
    // Directions: only the first name of each pair sets its bit.
    if (!r.Name(1, kLayoutTilingNames, named))
        return false;
    // "Across" gives 0 and sets the bit; "Down" or any other string gives -1 and clears it.
    info.layoutFlags = named == 0 ? (info.layoutFlags | kLayoutTileAcross)
                                  : (info.layoutFlags & ~kLayoutTileAcross);
    if (!r.Name(2, kLayoutSizeNames, named))
        return false;
    info.layoutFlags = named == 0 ? (info.layoutFlags | kLayoutSizeByColumns)
                                  : (info.layoutFlags & ~kLayoutSizeByColumns);
    if (!r.Read(3, info.defaultColumns))
        return false;
    SInt32 printColumns = 0;
    // The one optional key: without a readable value the column count becomes 0 and reading goes
    // on, so records that lack it still load.
    info.printColumns = r.Read(26, printColumns) ? printColumns : 0;
    if (!r.Name(4, kLayoutBreakNames, named))
        return false;
    info.pageBreaks = named;
    if (!r.Read(5, info.magnification) || !r.Read(6, info.windowPosition) ||
        !r.Text(7, info.iterator, sizeof info.iterator) ||
        !r.Text(8, info.iterationValue, sizeof info.iterationValue) ||
        !r.Text(9, info.discriminator, sizeof info.discriminator) ||
        !r.Text(10, info.layoutName, sizeof info.layoutName))
        return false;
    if (!r.Name(11, kLayoutReportNames, named))
        return false;
    // Reverses the writer's mapping: the name "HTML" yields 'HTML' from the table, and the record
    // gets 'Html'. The other codes are taken over as they are, after the cast from the signed
    // local.
    info.reportType = static_cast<OSType>(named) == 'HTML' ? kLayoutHTMLReport : static_cast<OSType>(named);
    if (!r.Read(12, info.batchBodyHeight) || !r.Flag(13, info.layoutFlags, kLayoutBatchable) ||
        !r.Flag(14, info.layoutFlags, kLayoutAskForSettings) ||
        !r.Flag(15, info.layoutFlags, kLayoutSaveSettings) || !r.Read(16, info.batchBodyWidth))
        return false;
    if (!r.Name(17, kLayoutArrangementNames, named))
        return false;
    // Assigned through the local so that the field changes only once the name has been read.
    info.batchPanelArrangement = named;
    if (!r.Name(18, kLayoutJustificationNames, named))
        return false;
    info.batchPanelJustification = named;
    if (!r.Read(19, info.singlePageBodyWidth) || !r.Read(20, info.singlePageBodyHeight) ||
        !r.Read(21, info.singlePageHideFooter) || !r.Read(22, info.singlePageHideHeader) ||
        !r.Flag(23, info.layoutFlags, kLayoutBatchHideHeader) ||
        !r.Flag(24, info.layoutFlags, kLayoutBatchHideFooter))
        return false;
    // "Across" clears the print-direction bit; any other name sets it.
    if (!r.Name(25, kLayoutTilingNames, named))
        return false;
    info.layoutFlags = named == 0 ? (info.layoutFlags & ~kLayoutPrintDown)
                                  : (info.layoutFlags | kLayoutPrintDown);
    return true;
}
