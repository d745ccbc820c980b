/*
 * Classifies keywords by name. A look-up folds the keyword to capitals and compares it with a
 * folded copy of a table, answering the table position or 0. The rules for editing and showing try
 * the numbered standard keywords first and then go by prefixes, digits and last letters, so the
 * order of their tests decides the answer for names that fit more than one.
 */
#include "Source/Data/FCSAndRelated/FCSKeywords.h"

#include "Platform/Toolbox/TextUtils.h"
#include "SClass/Strings/SString.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

// Each position must equal the EFCSKeyword value of the same keyword, since a look-up returns the
// position and the rules below switch on it: "$TOT" stands at 19, as kFCS_TOT does. A new entry
// needs the enumerator and kFCSKeywordCount changed with it.
const char* const FCSKeywords[kFCSKeywordCount + 1] = {
    "$ZEROTH",      "$DATATYPE",   "$PAR",         "$MODE",       "$BYTEORD",
    "$NEXTDATA",    "$DATE",       "$EXP",         "$PROJ",       "$OP",
    "$INST",        "$FIL",        "$CYT",         "$SMNO",       "$SRC",
    "$SYS",         "$CELLS",      "$BTIM",        "$ETIM",       "$TOT",
    "$LOST",        "$ABRT",       "$TR",          "$COM",        "$GATING",
    "$GATE",        "$ENCRYPT",    "$KWMAXCHARS",  "$VALMAXCHARS", "$PK",
    "$BEGINDATA",   "$ENDDATA",    "$BEGINANALYSIS", "$ENDANALYSIS", "$TIMESTEP",
    "$BEGINTEXT",   "$ENDTEXT",    "$NEXTDATA",    "$COMP",       "$SPILL",
    "SPILL",        "$SPILLOVER",  ""};

const char* const ExtraKeywords[kExtraKeywordCount + 1] = {
    "ZEROTH", "#TITLE", "#SITEID", "#EXPID", "#HEADID", "#SMPID", "SAMPLE ID", ""};

namespace {

// The show-all-keywords preference (number 15), read along the preference
// chain once the preference record carries it.
constexpr UInt32 kShowAllKeywordsPreference = 15;

template <class Record>
bool ShowAllKeywordsOf(Record* record)
{
    // The test depends on Record, so a preference record type without the member still compiles
    // and answers false; outside a template the missing member would be an error. A null record
    // answers false too.
    if constexpr (requires { record->QY_ShowAllKeywords; })
        return record && record->QY_ShowAllKeywords;
    else
        return false;
}

bool ShowAllKeywords()
{
    GenericPreferences* prefs = PrefObj(nullptr);
    if (!prefs)
        return false;
    return ShowAllKeywordsOf(prefs->GetPreferenceSource(kShowAllKeywordsPreference));
}

bool EqualsIgnoringCase(const SString& keyword, const char* name)
{
    SInt32 n = static_cast<SInt32>(std::strlen(name));
    // Unequal lengths end the comparison here, which keeps the loop inside both strings.
    if (keyword.Length() != n)
        return false;
    const char* k = keyword.Data();
    for (SInt32 i = 0; i < n; ++i)
        if (SString::ToUpper(k[i]) != SString::ToUpper(name[i]))
            return false;
    return true;
}

// As SString::ToUpper, inline for the look-ups below.
inline char FoldCase(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

// A table's names folded to upper case with their lengths, made once: a
// look-up folds the keyword once and compares bytes with names of its
// length only (every keyword of a TEXT is looked up).
template <const char* const* Table, SInt16 Count>
struct FoldedNames {
    std::array<std::string, Count> names;
    std::array<SInt32, Count> lengths{};
    size_t longest = 0;
};

template <const char* const* Table, SInt16 Count>
const FoldedNames<Table, Count>& NamesOf()
{
    // Built on the first call and shared by later ones; the language makes other threads wait
    // while one builds it. Each table has its own copy.
    static const auto sNames = [] {
        FoldedNames<Table, Count> folded;
        for (SInt16 i = 0; i < Count; ++i) {
            std::string name = Table[i];
            for (char& c : name)
                c = FoldCase(c);
            folded.lengths[static_cast<size_t>(i)] = static_cast<SInt32>(name.size());
            folded.longest = std::max(folded.longest, name.size());
            folded.names[static_cast<size_t>(i)] = std::move(name);
        }
        return folded;
    }();
    return sNames;
}

template <const char* const* Table, SInt16 Count>
SInt16 LookUp(const SString& keyword)
{
    const auto& table = NamesOf<Table, Count>();
    const SInt32 length = keyword.Length();
    // A keyword longer than the table's longest name cannot match: for FCSKeywords the limit is
    // the 14 characters of "$BEGINANALYSIS". The size test after it keeps the copy inside folded,
    // whatever the table holds.
    if (length < 0 || static_cast<size_t>(length) > table.longest)
        return 0;
    char folded[64];
    if (static_cast<size_t>(length) > sizeof folded)
        return 0;
    const char* k = keyword.Data();
    for (SInt32 i = 0; i < length; ++i)
        folded[i] = FoldCase(k[i]);
    // Starts at 1 so that the placeholder's own name is answered with 0, like an unknown one. An
    // empty keyword matches nothing, because no name from here on has length 0.
    for (SInt16 i = 1; i < Count; ++i)
        if (table.lengths[static_cast<size_t>(i)] == length &&
            std::memcmp(folded, table.names[static_cast<size_t>(i)].data(), static_cast<size_t>(length)) == 0)
            return i;
    return 0;
}

bool IsOneOfChars(char c, const char* set)
{
    // strchr also finds the terminating NUL, so a zero character is ruled out first.
    return c != 0 && std::strchr(set, c) != nullptr;
}

}  // namespace

SInt16 FCSKeywordLookup(const SString& keyword)
{
    return LookUp<FCSKeywords, kFCSKeywordCount>(keyword);
}

SInt16 ExtraKeywordLookup(const SString& keyword)
{
    return LookUp<ExtraKeywords, kExtraKeywordCount>(keyword);
}

bool KeywordIsEditableByUsers(const SString& keyword, bool* caution)
{
    if (caution)
        *caution = false;
    if (keyword.IsEmpty())
        return false;

    SInt16 index = FCSKeywordLookup(keyword);
    // Only numbers 1 to 29 are decided here. "$BEGINDATA" and the entries after it go on to the
    // prefix rules, match none of them and come out editable without caution.
    if (index > 0 && index <= kFCS_PK) {
        switch (index) {
        case kFCS_DATATYPE:
        case kFCS_PAR:
        case kFCS_MODE:
        case kFCS_BYTEORD:
        case kFCS_NEXTDATA:
        case kFCS_TOT:
        case kFCS_ENCRYPT:
            return false;
        case kFCS_FIL:
        case kFCS_GATING:
        case kFCS_GATE:
        case kFCS_KWMAXCHARS:
        case kFCS_VALMAXCHARS:
            if (caution)
                *caution = true;
            return true;
        default:
            return true;
        }
    }

    SStringSt upper(keyword);
    upper.ToUpper();
    if (upper.StartsWith("BD$") || upper.StartsWith("$G") || upper.StartsWith("$R")) {
        if (caution)
            *caution = true;
        return true;
    }
    // "$P3B" and "$P3R" are refused, "$P3E", "$P3G" and "$P3N" are allowed with caution, and
    // "$P3S" reaches the last return without it. "$PAR" also ends in R but was settled by number
    // above.
    if (upper.StartsWith("$P")) {
        char last = upper.Data()[upper.Length() - 1];
        if (last == 'B' || last == 'R')
            return false;
        if (last == 'E' || last == 'G' || last == 'N') {
            if (caution)
                *caution = true;
            return true;
        }
    }
    return true;
}

SInt32 IsParameterKeyword(const SString& keyword)
{
    // Only a name whose capitals begin "$P" can be one: most are told at once.
    const char* letters = keyword.Data();
    if (keyword.Length() < 2 || MacRomanToUpper(static_cast<UInt8>(letters[0])) != '$' ||
        MacRomanToUpper(static_cast<UInt8>(letters[1])) != 'P')
        return 0;
    if (FCSKeywordLookup(keyword) > 0)
        return 0;
    SStringSt upper(keyword);
    upper.ToUpper();
    if (!upper.StartsWith("$P"))
        return 0;
    const char* k = upper.Data();
    SInt32 length = upper.Length();
    SInt32 i = 2;
    SInt64 n = 0;
    while (i < length && k[i] >= '0' && k[i] <= '9') {
        // Once n reaches 1000000000 further digits are skipped but not added, so n stays below ten
        // thousand million, which SInt64 holds, and the return cuts it to INT32_MAX.
        if (n < 1000000000)
            n = n * 10 + (k[i] - '0');
        ++i;
    }
    // There must be a digit and something after the digits: "$P12S" gives 12, while "$PS" and
    // "$P12" give 0. "$P0S" also gives 0, so parameter numbers start at 1.
    if (i == 2 || i >= length)
        return 0;
    return n > INT32_MAX ? INT32_MAX : static_cast<SInt32>(n);
}

bool KeywordInterestingToUsers(const SString& keyword, bool showNames)
{
    if (keyword.IsEmpty())
        return false;
    // The preference outranks the rules below; only an empty keyword is refused before it.
    if (ShowAllKeywords())
        return true;

    switch (FCSKeywordLookup(keyword)) {
    case kFCS_DATATYPE:
    case kFCS_MODE:
    case kFCS_BYTEORD:
    case kFCS_NEXTDATA:
    case kFCS_ENCRYPT:
    case kFCS_KWMAXCHARS:
    case kFCS_VALMAXCHARS:
    case kFCS_BEGINDATA:
    case kFCS_ENDDATA:
    case kFCS_BEGINANALYSIS:
    case kFCS_ENDANALYSIS:
    case kFCS_BEGINTEXT:
    case kFCS_ENDTEXT:
    case kFCS_NEXTDATA2:
        return false;
    default:
        break;
    }

    SStringSt upper(keyword);
    upper.ToUpper();
    if (upper.StartsWith("BD$") || upper.StartsWith("$G") || upper.StartsWith("$BEGINS"))
        return false;

    // "$P3S" and "$P3V" are shown, "$P3N" only with showNames, and other endings are hidden. A
    // name that is let through still meets the tests below, but its leading '$' matches none of
    // them.
    if (IsParameterKeyword(keyword) != 0) {
        char last = upper.Data()[upper.Length() - 1];
        if (last == 'S' || last == 'V')
            return true;
        if (last != 'N' || !showNames)
            return false;
    }

    const char* k = upper.Data();
    SInt32 length = upper.Length();
    const char* const digitOrSign = "0123456789+-";
    // The digit or sign matters: "P7DISPLAY" is hidden and "PATIENT" is not. In the same way
    // "LASER1POWER" is hidden, while "LASER" alone has no sixth character to test and stays.
    if (length > 1 && k[0] == 'P' && IsOneOfChars(k[1], digitOrSign))
        return false;
    if (length > 5 && upper.StartsWith("LASER") && IsOneOfChars(k[5], digitOrSign))
        return false;
    if (upper.StartsWith("QY_") || upper.StartsWith("GUID"))
        return false;
    return true;
}

bool KeywordMoreInterestingToUsers(const SString& keyword)
{
    static const char* const kDull[] = {"SPILL",        "APPLY COMPENSATION", "AUTOBS",
                                        "GUID",         "CREATOR",            "CYTNUM",
                                        "EXPORT TIME",  "EXPORT USER NAME",   "FSC ASF",
                                        "THRESHOLD",    "WINDOW EXTENSION"};
    // Whole names are compared, so "$SPILL" is not taken for "SPILL".
    for (const char* dull : kDull)
        if (EqualsIgnoringCase(keyword, dull))
            return false;
    return true;
}
