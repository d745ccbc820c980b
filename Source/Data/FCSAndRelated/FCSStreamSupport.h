#pragma once
// Helpers shared by the steps of the FCS reader (FCSStream*.cpp): number and
// keyword texts, the store's pairs in place, byte ranges for reasons.
#include "Source/Data/FCSAndRelated/FCSStream.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacMemory.h"
#include "Platform/Toolbox/FileErrors.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/FunctionLibraries/SFileNotices.h"
#include "SClass/MemoryMgmt/SMemoryManager.h"
#include "SClass/MemoryMgmt/StThreadScratch.h"
#include "SClass/Utilities/SAnimationCursor.h"
#include "Source/Data/FCSAndRelated/FCSKeywords.h"
#include "Source/Data/FCSAndRelated/FFCSHeader.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/FCSAndRelated/FCSReadTarget.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Parameters/SampleInfo.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

// SString's bytes need not end with a NUL: compare by length.
inline bool Is(const SString& s, const char* text)
{
    size_t n = std::strlen(text);
    return static_cast<size_t>(s.Length()) == n && std::memcmp(s.Data(), text, n) == 0;
}

inline bool IsDigitChar(char c)
{
    return c >= '0' && c <= '9';
}

inline std::string_view TextOf(const SString& s)
{
    return s.IsEmpty() ? std::string_view() : std::string_view(s.Data(), static_cast<size_t>(s.Length()));
}

// A value of one to nine digits and nothing else (most numbers of a TEXT),
// read without the C library; the library reads such a text the same way.
inline bool PlainDigits(std::string_view value, SInt32& n)
{
    if (value.empty() || value.size() > 9)
        return false;
    SInt32 v = 0;
    for (char c : value) {
        if (!IsDigitChar(c))
            return false;
        v = v * 10 + (c - '0');
    }
    n = v;
    return true;
}

// A number's text without a fraction of zeros ("1.0" is "1"), else as it is.
inline std::string_view WithoutZeroFraction(std::string_view value)
{
    const size_t point = value.rfind('.');
    if (point == std::string_view::npos || value.find_first_not_of('0', point + 1) != std::string_view::npos)
        return value;
    return value.substr(0, point);
}

// Other numbers go through the library, which needs a terminated copy.
inline SInt32 ToLong(std::string_view value)
{
    SInt32 v = 0;
    if (!PlainDigits(value, v))
        SStringSt(value.data(), static_cast<SInt32>(value.size())).CopyTo(v);
    return v;
}

inline SInt32 ToLong(const SString& value)
{
    SInt32 v = 0;
    if (!PlainDigits(TextOf(value), v))
        value.CopyTo(v);
    return v;
}

inline double ToReal(std::string_view value)
{
    SInt32 n = 0;
    if (PlainDigits(value, n))
        return n;
    double v = 0.0;
    SStringSt(value.data(), static_cast<SInt32>(value.size())).CopyTo(v);
    return v;
}

// The run of digits at start, saturated; -1 when there is none. Inline:
// every parameter keyword's number is read here.
[[gnu::always_inline]] inline SInt32 DigitRun(std::string_view s, size_t start, size_t& end)
{
    SInt64 n = 0;
    end = start;
    while (end < s.size() && IsDigitChar(s[end])) {
        n = std::min<SInt64>(n * 10 + (s[end] - '0'), INT32_MAX);
        ++end;
    }
    return end == start ? -1 : static_cast<SInt32>(n);
}

// The parameter number of a "$Pn..." or "#Pn..." key (digits from its
// third byte), ending at end; 0 when there is none or it is out of range.
inline SInt32 KeyParameterNumber(std::string_view key, size_t& end)
{
    if (key.size() < 3 || !IsDigitChar(key[2]))
        return 0;
    const SInt32 n = DigitRun(key, 2, end);
    return n >= 1 && n <= kFCSMaxParameters ? n : 0;
}

// As SString::ToUpper, inline: every keyword's name passes here.
inline char UpperAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

// Caseless equality with an upper-case ASCII name.
inline bool NamedCaseless(std::string_view key, const char* name, size_t length)
{
    if (key.size() != length)
        return false;
    for (size_t i = 0; i < length; ++i)
        if (UpperAscii(key[i]) != name[i])
            return false;
    return true;
}

// The standard keywords the handlers act on, found without the full
// table: every keyword of a TEXT passes here.
inline EFCSKeyword HandledStandardKeyword(std::string_view key)
{
    static constexpr EFCSKeyword kHandled[] = {
        kFCS_DATATYPE, kFCS_PAR, kFCS_MODE, kFCS_BYTEORD, kFCS_FIL, kFCS_SMNO, kFCS_CELLS,
        kFCS_TOT, kFCS_ENCRYPT, kFCS_BEGINDATA, kFCS_ENDDATA, kFCS_BEGINANALYSIS, kFCS_ENDANALYSIS};
    static const auto sLengths = [] {
        std::array<size_t, std::size(kHandled)> lengths{};
        for (size_t i = 0; i < lengths.size(); ++i)
            lengths[i] = std::strlen(FCSKeywords[kHandled[i]]);
        return lengths;
    }();
    for (size_t i = 0; i < sLengths.size(); ++i)
        if (NamedCaseless(key, FCSKeywords[kHandled[i]], sLengths[i]))
            return kHandled[i];
    return kFCS_ZEROTH;
}

// Whether a $BYTEORD names a plain order, blanks ignored: "k,...,2,1" (or
// "k...21") the most significant byte first, "1,2,...,k" the least. An
// eight-byte ascending order is how some writers name little-endian doubles.
inline bool NamesPlainOrder(const SString& value, bool mostSignificantFirst)
{
    const char* d = value.Data();
    const SInt32 n = value.Length();
    const bool commas = n > 0 && std::memchr(d, ',', static_cast<size_t>(n)) != nullptr;
    // The byte numbers are checked as they come: 1, 2, 3 ... or, most
    // significant first, a count down from the first to 1.
    SInt32 count = 0, first = 0;
    bool inOrder = true;
    auto take = [&](SInt32 number) {
        if (count == 0)
            first = number;
        inOrder = inOrder && number == (mostSignificantFirst ? first - count : count + 1);
        ++count;
    };
    SInt32 current = -1;
    for (SInt32 i = 0; i < n; ++i) {
        const char c = d[i];
        if (c == ' ')
            continue;
        if (IsDigitChar(c) && !commas) {
            take(c - '0');
        } else if (IsDigitChar(c)) {
            current = std::max<SInt32>(current, 0) * 10 + (c - '0');
            if (current > 64)
                return false;
        } else if (c == ',' && current >= 0) {
            take(current);
            current = -1;
        } else {
            return false;
        }
    }
    if (commas) {
        if (current < 0)
            return false;
        take(current);
    }
    if (!inOrder || (mostSignificantFirst && count != first))
        return false;
    // A lone "1" stays most significant first, as it always was read.
    return mostSignificantFirst ? count > 0 : count >= 2;
}

// A HEADER offset field: leading blanks, an optional sign, digits; anything
// after them is ignored. Blank is 0.
inline SInt32 OffsetField(const char* field)
{
    SInt32 i = 0;
    while (i < kFCSOffsetFieldLength && (field[i] == ' ' || field[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < kFCSOffsetFieldLength && (field[i] == '-' || field[i] == '+')) {
        negative = field[i] == '-';
        ++i;
    }
    SInt32 n = 0;
    while (i < kFCSOffsetFieldLength && IsDigitChar(field[i]))
        n = n * 10 + (field[i++] - '0');
    return negative ? -n : n;
}

// Keys made here are short: on the stack, not the heap.
inline SStringSt MakeParmKey(SInt32 n, char letter)
{
    SStringSt key("$P");
    key.Append(n);
    key.Append(letter);
    return key;
}

// "@Pn" "ADDRESS": where some instruments say which signal of their
// electronics a parameter holds, the same in every data set they write.
inline SStringSt MakeParmAddressKey(SInt32 n)
{
    SStringSt key("@P");
    key.Append(n);
    key.Append("ADDRESS");
    return key;
}

// A parameter name cut before the first blank or hyphen after its first
// character.
inline void CutName(SString& name)
{
    for (SInt32 i = 1; i < name.Length(); ++i) {
        char c = name.Data()[i];
        if (c == ' ' || c == '-') {
            name.Truncate(i);
            return;
        }
    }
}

inline void Unquote(SString& value)
{
    if (value.Length() >= 2 && value.Data()[0] == '"' && value.Data()[value.Length() - 1] == '"') {
        value.Delete(value.Length() - 1, 1);
        value.Delete(0, 1);
    }
}

// TAB-separated fields of a line.
inline void SplitTabs(const SString& line, std::vector<SString>& fields)
{
    fields.clear();
    SInt32 start = 0;
    for (;;) {
        SInt32 tab = line.Find('\t', start);
        if (tab < 0) {
            fields.emplace_back(line.Data() + start, line.Length() - start);
            return;
        }
        fields.emplace_back(line.Data() + start, tab - start);
        start = tab + 1;
    }
}

inline void TrimBlanks(SString& s)
{
    s.Trim(3, " \t");
}

// A keyword line of the system's text files: key, tab, value, both trimmed;
// a line without a tab is all key.
inline void SplitKeywordLine(const SString& line, SString& key, SString& value)
{
    const SInt32 tab = line.Find('\t');
    if (tab < 0) {
        key.Assign(line);
    } else {
        key.Assign(line.Data(), tab);
        value.Assign(line.Data() + tab + 1, line.Length() - tab - 1);
    }
    TrimBlanks(key);
    TrimBlanks(value);
}

// The pairs of the store in the order of the TEXT (the store may have been
// sorted by keyword meanwhile; not when it holds a parse's entries as they
// were parsed).
inline void StorePairs(FFCSHeader* store, std::vector<KeyValueIndex>& pairs)
{
    SInt32 n = static_cast<SInt32>(store->GetCount());
    pairs.clear();
    // The entries lie end to end in the store: one copy.
    const void* first = n > 0 ? store->GetItemPtr(1) : nullptr;
    if (first != nullptr && store->GetItemSize() == sizeof(KeyValueIndex)) {
        pairs.resize(static_cast<size_t>(n));
        std::memcpy(pairs.data(), first, static_cast<size_t>(n) * sizeof(KeyValueIndex));
    } else {
        pairs.reserve(static_cast<size_t>(std::max<SInt32>(n, 0)));
        for (SInt32 i = 1; i <= n; ++i)
            pairs.push_back(store->EntryAt(i));
    }
    auto bySequence = [](const KeyValueIndex& a, const KeyValueIndex& b) { return a.sequence < b.sequence; };
    // A store not sorted since it was read is in that order already.
    if (store->ParseStamp() == 0 && !std::is_sorted(pairs.begin(), pairs.end(), bySequence))
        std::stable_sort(pairs.begin(), pairs.end(), bySequence);
}

// A pair's keyword and value as the store hands them out (bytes below 32
// dropped), read in place in its text; only a pair holding such bytes is
// copied, into keyCopy and valueCopy. clean: EntriesHoldNoControlBytes.
inline void PairInPlace(const FFCSHeader* store, bool clean, const KeyValueIndex& pair, SString& keyCopy,
                               SString& valueCopy, std::string_view& key, std::string_view& value)
{
    const char* text = store->TextData();
    key = std::string_view(text + pair.keyStart, static_cast<size_t>(pair.keyLength));
    value = std::string_view(text + pair.valueStart, static_cast<size_t>(pair.valueLength));
    if (!clean && (KeywordWords::HasBytesBelow32(key.data(), key.size()) ||
                   KeywordWords::HasBytesBelow32(value.data(), value.size()))) {
        store->GetKeyVal(pair, keyCopy, valueCopy);
        key = TextOf(keyCopy);
        value = TextOf(valueCopy);
    }
}

inline std::string FCSByteRange(SInt64 inBegin, SInt64 inEnd)
{
    return "bytes " + std::to_string(inBegin) + " to " + std::to_string(inEnd);
}

inline std::string FCSFileLength(SInt64 inLength) { return "the file has " + std::to_string(inLength) + " bytes"; }

}  // namespace

// What the handlers decide from a keyword's name alone.
struct FCSStream::KeywordRoute {
    // kParameterCount: a parameter keyword whose letter sets nothing (its
    // number may still add parameters).
    enum Kind : UInt8 { kNotHandled, kIgnored, kStandard, kParameter, kHiLo, kTitle, kParameterCount };
    Kind kind = kNotHandled;
    // kParameter: the letter after the number (0: none); kHiLo: 'H', 'L' or 0.
    char letter = 0;
    // Begins with "$P": the light pass skips it.
    bool parameterPrefix = false;
    // kStandard: the keyword; kParameter, kHiLo: the parameter's number.
    SInt32 number = 0;
};

// Inline: every keyword a TEXT sets something with passes here.
[[gnu::always_inline]] inline SInt16 FCSStream::FollowRoute(const KeywordRoute& route, std::string_view value)
{
    switch (route.kind) {
    case KeywordRoute::kStandard:
        return StandardValue(static_cast<SInt16>(route.number), value);
    case KeywordRoute::kParameter:
        return ParameterValue(route.number, route.letter, value);
    case KeywordRoute::kParameterCount:
        if (route.number > fNParms)
            IncreaseParmCt(route.number);
        return noErr;
    case KeywordRoute::kHiLo:
        HiLoValue(route.number, route.letter, value);
        return noErr;
    case KeywordRoute::kTitle:
        TitleValue(value);
        return noErr;
    case KeywordRoute::kIgnored:
        return noErr;
    default:
        return kFCSErrKeywordNotHandled;
    }
}
