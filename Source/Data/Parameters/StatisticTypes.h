#pragma once
// The kinds of statistic an analysis node can show: their display, short and
// XML names, the order the statistics dialog offers them in, which kinds
// need a parameter or are answered by the population node, how a
// statistic's text name is read back into a kind, and how a statistic's
// name is built. The kind numbers are stored in workspace files.
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/Strings/SString.h"

// 8-bit: a statistic node keeps its kind in one byte.
enum EStatType : UInt8 {
    kStat_None = 0,
    kStat_Median = 1,
    kStat_Mean = 2,
    kStat_GeomMean = 3,
    kStat_RobustCV = 4,
    kStat_CV = 5,
    kStat_Percentile = 6,
    kStat_FreqOfTotal = 7,
    kStat_FreqOfParent = 8,
    kStat_FreqOfGrandparent = 9,
    kStat_Count = 10,
    kStat_Mode = 11,
    kStat_ChannelMean = 12,
    kStat_ChannelMedian = 13,
    kStat_ChannelCV = 14,
    kStat_ChannelPercentile = 15,
    kStat_ChannelMode = 16,
    kStat_FreqOf = 17,
    kStat_SD = 18,
    kStat_ChannelSD = 19,
    kStat_MADPercent = 20,
    kStat_RobustSD = 21,
};

// Entry k is the display name of kind k; entries 0 and 22 are empty (22 ends
// the list for loops that run until an empty name).
inline constexpr const char* kQyntelStatisticStrings[23] = {
    "",
    "Median",
    "Mean",
    "Geom. Mean",
    "Robust CV",
    "CV",
    "%ile",
    "Freq. of Total",
    "Freq. of Parent",
    "Freq. of Grandparent",
    "Count",
    "Mode",
    "Mean (Channel #)",
    "Median (Channel #)",
    "CV (Channel #)",
    "%ile (Channel #)",
    "Mode (Channel #)",
    "Freq. of",
    "SD",
    "SD (channel #)",
    "Median Abs Dev (%)",
    "Robust SD",
    "",
};

// Short names, laid out as kQyntelStatisticStrings.
inline constexpr const char* kQyntelStatisticShortStrings[23] = {
    "",
    "Md",
    "Mn",
    "GMn",
    "rCV",
    "CV",
    "%le",
    "%",
    "%P",
    "%G",
    "Ct",
    "Mo",
    "CMn",
    "CMd",
    "CCV",
    "C%le",
    "CMo",
    "%",
    "SD",
    "CSD",
    "MAD%",
    "rSD",
    "",
};

// The last kind.
constexpr UInt8 kLastStatType = 21;

// The XML values of the kinds, entry k-1 naming kind k, ended by an empty
// value: the current list (attribute "statNode_statistic") and the older one
// (attribute "statistic").
// (Both are XMLNameList, see SXMLElement.h.)
extern const char* const* const XMLValue_AN_ST_Types_v3[];
extern const char* const* const XMLValue_AN_ST_Types[];

// The kinds in the order of the statistics dialog: row r shows byte r + 1;
// byte 0 (row -1, nothing selected) is no kind. The channel-number kinds
// stand last, so hiding them shifts no other row.
inline constexpr UInt8 kDialogStatList[22] = {0,  1,  2,  3,  5,  18, 4,  21, 20, 6,  7,
                                              8,  9,  17, 10, 11, 13, 12, 14, 19, 15, 16};

// The text of a statistic that cannot be computed: the bullet (Mac Roman 0xA5).
inline constexpr const char kInvalidStatString[] = "\xA5";

// The display name of kind 17; in a table column's parameter field it holds
// the ancestor's place.
inline constexpr const char kFreqOfStatName[] = "Freq. of";

// ---- classes of kinds ----
// False for the population kinds 7, 8, 9 and 10; true otherwise (kind 17's
// "parameter" is the ancestor's name).
bool NeedsParameter(EStatType kind);
// True for the kinds the population node answers: 7, 8, 9, 10 and 17.
bool StatStoredByPopNode(EStatType kind);
bool IsPercentileStat(EStatType kind);
bool IsChannelStat(EStatType kind);

// ---- names ----
// The kind named by a statistic's text name ("50th %ile", "Freq. of CD3+",
// "freq. of parent" ...), 0 when none; percentile is the number the name
// starts with (0 when none).
EStatType StatNameLookup(const SString& name, SInt32& percentile);
// prefix, one blank, ancestor.
SString MakeAncestorStatName(const SString& prefix, const SString& ancestor);
// text is exactly "Freq. of".
bool TableParmIsNotParameter(const SString& text);
// XML attribute text: "statType" (the display name), "parameter", "stain",
// "channel", "value", "prefix".
SString MakeXMLString(EStatType kind, const SString& parameter, const SString& stain,
                      const SString& channel, const SString& value, const SString& prefix);
// The display name of a statistic: "prefix ancestor" for kind 17,
// "(parameter) stain: prefix" for kinds with a parameter, else the prefix;
// " = value" appended when value is not empty.
void ConstructStatName(SString& out, EStatType kind, const SString& prefix,
                       const SString& parameter, const SString& stain, const SString& value);
// Splits "statistic name:parameter" (as layouts store it); percentile from
// at most two leading digits. Answers the kind.
EStatType StatQYMLDeconstruction(const SString& text, EStatType& kind, SString& statName,
                                 SString& parameter, SInt32& percentile);
// The short name of a display name; the name itself when it has none.
void StatShortName(const SString& displayName, SString& out);
