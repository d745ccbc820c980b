/*
 * Translates statistic kinds to and from the texts that stand for them: XML value names, display
 * names, short names and the "statistic:parameter" form. StatNameLookup is the central way from
 * text to kind, and StatQYMLDeconstruction relies on it after splitting its input. In the other
 * direction ConstructStatName builds the display text, with the predicates on EStatType deciding
 * which parts appear. The name tables are matched by position, so their order must follow the
 * enumeration.
 */
#include "Source/Data/Parameters/StatisticTypes.h"

#include "SClass/Strings/SStringAVTable.h"
#include "SClass/Strings/SXMLElement.h"

namespace {

// The entries must stay in step with kStatXMLNames: the list macro below takes the same indexes
// from both tables.
const char* const kStatXMLNamesV3[kLastStatType] = {
    "statNode_Median",
    "statNode_Mean",
    "statNode_GeometricMean",
    "statNode_RobustCV",
    "statNode_CV",
    "statNode_Percentile",
    "statNode_FrequencyOfTotal",
    "statNode_FrequencyOfParent",
    "statNode_FrequencyOfGrandParent",
    "statNode_Count",
    "statNode_Mode",
    "statNode_ChannelMean",
    "statNode_ChannelMedian",
    "statNode_ChannelCV",
    "statNode_ChannelPercentile",
    "statNode_ChannelMode",
    "statNode_FrequencyOfAncestor",
    "statNode_SD",
    "statNode_ChannelSD",
    "statNode_MedianAbsDeviation%",
    "statNode_RobustSD",
};

const char* const kStatXMLNames[kLastStatType] = {
    "Median",
    "Mean",
    "GeometricMean",
    "RobustCV",
    "CV",
    "Percentile",
    "FrequencyOfTotal",
    "FrequencyOfParent",
    "FrequencyOfGrandParent",
    "Count",
    "Mode",
    "ChannelMean",
    "ChannelMedian",
    "ChannelCV",
    "ChannelPercentile",
    "ChannelMode",
    "FrequencyOfAncestor",
    "SD",
    "ChannelSD",
    "MedianAbsDeviation%",
    "RobustSD",
};

constexpr const char kFrequencyName[] = "Frequency";
constexpr SInt32 kFreqOfLength = sizeof(kFreqOfStatName) - 1;

bool StatIsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// The indexes are written out by hand, so a name added to the tables reaches the XML lists only
// when its index is added here, ahead of the terminator.
#define QY_STAT_XML_LIST(names)                                                              \
    {                                                                                        \
        &names[0], &names[1], &names[2], &names[3], &names[4], &names[5], &names[6],         \
            &names[7], &names[8], &names[9], &names[10], &names[11], &names[12], &names[13], \
            &names[14], &names[15], &names[16], &names[17], &names[18], &names[19],          \
            &names[20], &XMLTerminator                                                       \
    }
XMLNameList XMLValue_AN_ST_Types_v3 = QY_STAT_XML_LIST(kStatXMLNamesV3);
XMLNameList XMLValue_AN_ST_Types = QY_STAT_XML_LIST(kStatXMLNames);
#undef QY_STAT_XML_LIST

bool NeedsParameter(EStatType kind)
{
    // Everything not listed counts as needing a parameter, kStat_None and kStat_FreqOf included;
    // callers that care test those two themselves.
    return !(kind == kStat_FreqOfTotal || kind == kStat_FreqOfParent ||
             kind == kStat_FreqOfGrandparent || kind == kStat_Count);
}

bool StatStoredByPopNode(EStatType kind) { return !NeedsParameter(kind) || kind == kStat_FreqOf; }

bool IsPercentileStat(EStatType kind) { return kind == kStat_Percentile || kind == kStat_ChannelPercentile; }

bool IsChannelStat(EStatType kind)
{
    // The range test relies on the channel kinds being consecutive in the enumeration;
    // kStat_ChannelSD is tested apart from it.
    return (kind >= kStat_ChannelMean && kind <= kStat_ChannelMode) || kind == kStat_ChannelSD;
}

EStatType StatNameLookup(const SString& name, SInt32& percentile)
{
    percentile = 0;
    if (name.IsEqual(SString(kFrequencyName))) return kStat_FreqOfTotal;

    SInt32 start = 0;
    const char* text = name.Data();
    if (name.Length() > 0 && StatIsDigit(text[0])) {
        // Digits stop being added once the value has nine of them, which keeps it below 1000000000
        // and within SInt32.
        for (SInt32 i = 0; i < name.Length() && StatIsDigit(text[i]); ++i)
            if (percentile < 100000000) percentile = percentile * 10 + (text[i] - '0');
        // For "95th Percentile" percentile is 95 and the lookup goes on from the blank, dropping
        // "95th". If no blank is found, proper stays empty.
        start = name.Find(' ');
    }
    SStringSt proper;
    if (start >= 0) name.Substring(proper, start);
    proper.Trim(3, " \t");

    SStringSt leading;
    proper.Substring(leading, 0, kFreqOfLength);
    const bool startsWithFreqOf = leading.IsEqualCaseless(SString(kFreqOfStatName));
    // Kinds are tried in ascending order, so a lower kind whose full name also begins with the
    // kFreqOfStatName text wins before the prefix test for kStat_FreqOf is reached. That prefix
    // test lets any ancestor name follow.
    for (UInt8 kind = 1; kind <= kLastStatType; ++kind) {
        if (proper.IsEqualCaseless(SString(kQyntelStatisticStrings[kind])) ||
            (kind == kStat_FreqOf && startsWithFreqOf))
            return static_cast<EStatType>(kind);
    }
    return kStat_None;
}

SString MakeAncestorStatName(const SString& prefix, const SString& ancestor)
{
    SString out(prefix);
    out.Append(' ');
    out.Append(ancestor);
    return out;
}

// The whole text has to match, unlike the prefix test in StatNameLookup; with an ancestor name
// appended the result is false.
bool TableParmIsNotParameter(const SString& text) { return text.IsEqual(SString(kFreqOfStatName)); }

SString MakeXMLString(EStatType kind, const SString& parameter, const SString& stain,
                      const SString& channel, const SString& value, const SString& prefix)
{
    XMLAttributeList list;
    // The bound keeps a kind past the last one from indexing beyond the names; it is written with
    // an empty statType.
    list.AddAttribute("statType", kind <= kLastStatType ? kQyntelStatisticStrings[kind] : "");
    list.AddAttribute("parameter", parameter);
    list.AddAttribute("stain", stain);
    list.AddAttribute("channel", channel);
    list.AddAttribute("value", value);
    list.AddAttribute("prefix", prefix);
    return SString(list);
}

// With prefix "Median", parameter "FL1", stain "CD4" and value "12" the result is "(FL1) CD4:
// Median = 12". For kStat_FreqOf, parameter carries the ancestor's name and follows the prefix.
// The inputs must be strings other than out, which is overwritten before they are all read.
void ConstructStatName(SString& out, EStatType kind, const SString& prefix, const SString& parameter,
                       const SString& stain, const SString& value)
{
    if (kind == kStat_FreqOf) {
        out.Assign(MakeAncestorStatName(prefix, parameter));
    } else if (kind != kStat_None && NeedsParameter(kind)) {
        out.Assign("(");
        out.Append(parameter);
        out.Append(")");
        if (!stain.IsBlank()) {
            out.Append(' ');
            out.Append(stain);
        }
        out.Append(": ");
        out.Append(prefix);
    } else {
        out.Assign(prefix);
    }
    if (!value.IsEmpty()) {
        out.Append(" = ");
        out.Append(value);
    }
}

// "95th Percentile:FL1" gives percentile 95, statName "95th Percentile" and parameter "FL1". The
// percentile comes from the first one or two digits here, and the lookup's own reading is
// discarded. The text must not be statName or parameter, since both are cleared before it is
// split.
EStatType StatQYMLDeconstruction(const SString& text, EStatType& kind, SString& statName,
                                 SString& parameter, SInt32& percentile)
{
    percentile = 0;
    const char* chars = text.Data();
    if (text.Length() > 0 && StatIsDigit(chars[0])) {
        percentile = chars[0] - '0';
        if (text.Length() > 1 && StatIsDigit(chars[1])) percentile = percentile * 10 + (chars[1] - '0');
    }
    SInt32 position = 0;
    statName.Clear();
    parameter.Clear();
    text.GetToken(statName, ":", position);
    if (position >= 0) text.GetToken(parameter, ":", position);
    SInt32 unused = 0;
    kind = StatNameLookup(statName, unused);
    return kind;
}

void StatShortName(const SString& displayName, SString& out)
{
    // A copy keeps the name intact while out is written; the inner call gets two distinct strings,
    // so it goes only one level deep.
    if (&out == &displayName) {
        SStringSt name(displayName);
        StatShortName(name, out);
        return;
    }
    // The scan ends at an empty entry, which the name table must keep as its last, and the short
    // names must share its indexes. An unmatched name is passed on unchanged.
    for (SInt32 k = 1; kQyntelStatisticStrings[k][0] != 0; ++k)
        if (displayName.IsEqual(SString(kQyntelStatisticStrings[k]))) {
            out.Assign(kQyntelStatisticShortStrings[k]);
            return;
        }
    out.Assign(displayName);
}
