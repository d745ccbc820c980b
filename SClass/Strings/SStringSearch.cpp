// SString comparison, equality, searches, hashes and case.
//
// Three kinds of case handling, each operation using exactly one: exact
// bytes (compared unsigned), the system script (UppercaseText/CompareText
// of the platform), and ASCII folding of a to z only.
#include "SClass/Strings/SString.h"

#include "Platform/Toolbox/TextUtils.h"

#include <algorithm>
#include <cstring>

namespace {

// Compares, searches and hashes the bytes of a string. Overloads for C and Pascal strings work out
// the lengths and pass on to the versions that take them. The equality tests first compare hash
// values, which are computed on demand and cached in the string, and look at the bytes only when
// these agree. The array lookups build on the caseless test and so profit from the same cache.
// Code that changes the bytes must therefore reset the cached values, as the case conversions at
// the end do.
inline unsigned char AsciiUpper(unsigned char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c;
}

// An empty set contains nothing, and the length test keeps memchr from being called with a null
// set. The set's terminator is not counted, so a zero byte in the text never matches.
inline bool InSet(char c, const char* set, size_t setLength)
{
    return setLength > 0 && std::memchr(set, c, setLength) != nullptr;
}

inline size_t TextLength(const char* set)
{
    return set ? std::strlen(set) : 0;
}

// Sum of the big-endian 4-byte groups, the last group holding the 0-3
// remaining bytes unshifted; 0 becomes 1 so that 0 always means "not yet".
template <bool kUpper>
SInt32 HashBytes(const unsigned char* p, SInt32 n)
{
    // Unsigned arithmetic lets the sum wrap without harm. "ABCDE" gives 0x41424344 + 0x45 =
    // 0x41424389. Swapping whole groups of four keeps the sum, so equal hashes do not prove equal
    // texts.
    UInt32 sum = 0;
    SInt32 groups = n / 4;
    for (SInt32 g = 0; g < groups; ++g, p += 4) {
        UInt32 v;
        if constexpr (kUpper)
            v = (UInt32(AsciiUpper(p[0])) << 24) | (UInt32(AsciiUpper(p[1])) << 16) |
                (UInt32(AsciiUpper(p[2])) << 8) | UInt32(AsciiUpper(p[3]));
        else
            v = (UInt32(p[0]) << 24) | (UInt32(p[1]) << 16) | (UInt32(p[2]) << 8) | UInt32(p[3]);
        sum += v;
    }
    UInt32 last = 0;
    for (SInt32 i = 0; i < n % 4; ++i) last = (last << 8) | (kUpper ? AsciiUpper(p[i]) : p[i]);
    sum += last;
    // Callers cache the result and take 0 for "not computed", so a sum of 0, such as that of an
    // empty text, must not be returned as it is.
    return sum == 0 ? 1 : static_cast<SInt32>(sum);
}

bool HasByteAbove127(const char* p, SInt32 n)
{
    for (SInt32 i = 0; i < n; ++i)
        if (static_cast<unsigned char>(p[i]) > 127) return true;
    return false;
}

}  // namespace

// ---- static comparisons -------------------------------------------------------------------

SInt32 SString::Compare(const void* a, const void* b, SInt32 lengthA, SInt32 lengthB)
{
    // The common part decides first, and only then the length: "ab" sorts before "abc", while "b"
    // sorts after both.
    SInt32 n = std::min(lengthA, lengthB);
    if (n > 0) {
        int r = std::memcmp(a, b, static_cast<size_t>(n));
        if (r != 0) return r < 0 ? -1 : 1;
    }
    if (lengthA < lengthB) return -1;
    if (lengthA > lengthB) return 1;
    return 0;
}

SInt32 SString::Compare(const char* a, const char* b)
{
    return Compare(a, b, static_cast<SInt32>(std::strlen(a)), static_cast<SInt32>(std::strlen(b)));
}

SInt32 SString::Compare(const char* a, const unsigned char* b)
{
    // A Pascal string carries its length in the first byte and its text from the second.
    return Compare(a, b + 1, static_cast<SInt32>(std::strlen(a)), b[0]);
}

SInt32 SString::CompareToolbox(const void* a, const void* b, SInt32 lengthA, SInt32 lengthB)
{
    return CompareText(a, b, lengthA, lengthB);
}

SInt32 SString::CaselessCompare(const char* a, const char* b, SInt32 lengthA, SInt32 lengthB)
{
    // Upper-casing happens on copies, so the arguments stay unchanged. A negative length counts as
    // 0.
    SStringSt ua(a, std::max<SInt32>(lengthA, 0));
    SStringSt ub(b, std::max<SInt32>(lengthB, 0));
    UppercaseText(ua, ua.Length());
    UppercaseText(ub, ub.Length());
    return CompareToolbox(ua.Data(), ub.Data(), ua.Length(), ub.Length());
}

SInt32 SString::CaselessCompare(const char* a, const char* b)
{
    return CaselessCompare(a, b, static_cast<SInt32>(std::strlen(a)), static_cast<SInt32>(std::strlen(b)));
}

SInt32 SString::CaselessCompare(const char* a, const unsigned char* b)
{
    return CaselessCompare(a, reinterpret_cast<const char*>(b) + 1, static_cast<SInt32>(std::strlen(a)),
                           b[0]);
}

bool SString::CaselessEqual(const char* a, const char* b, SInt32 lengthA, SInt32 lengthB)
{
    // The toolbox comparison ends on the bytes themselves: texts it calls
    // equal are the same bytes, so capitals byte by byte decide.
    if (std::max<SInt32>(lengthA, 0) != std::max<SInt32>(lengthB, 0))
        return false;
    // Identical bytes skip the table lookup. With a negative length the loop does not run, and the
    // test above has already treated it as 0.
    for (SInt32 i = 0; i < lengthA; ++i)
        if (a[i] != b[i] && MacRomanToUpper(static_cast<UInt8>(a[i])) != MacRomanToUpper(static_cast<UInt8>(b[i])))
            return false;
    return true;
}

SInt32 SString::CaselessAsciiCompare(const char* a, const char* b, SInt32 lengthA, SInt32 lengthB)
{
    SInt32 n = std::min(lengthA, lengthB);
    for (SInt32 i = 0; i < n; ++i) {
        // Signed bytes: 128 to 255 sort before ASCII here.
        SInt8 ca = static_cast<SInt8>(AsciiUpper(static_cast<unsigned char>(a[i])));
        SInt8 cb = static_cast<SInt8>(AsciiUpper(static_cast<unsigned char>(b[i])));
        // The result here is a difference and not just -1 or 1: "a" against "C" gives 65 - 67 =
        // -2. Byte 0xE9 counts as -23 and so comes before 'A'.
        if (ca != cb) return SInt32(ca) - SInt32(cb);
    }
    return static_cast<SInt16>(lengthA - lengthB);
}

SInt32 SString::CaselessAsciiCompare(const SString& a, const SString& b)
{
    return CaselessAsciiCompare(a.fCStr, b.fCStr, a.fLength, b.fLength);
}

// ---- member tests -----------------------------------------------------------------------------

bool SString::IsEqual(const SString& other) const
{
    // Different hashes prove different texts. Equal ones may be chance, so the bytes are still
    // compared. The first call reads the whole text, later ones use the cached value.
    if (HashValue() != other.HashValue()) return false;
    return Compare(fCStr, other.fCStr, fLength, other.fLength) == 0;
}

bool SString::IsEqualCaseless(const SString& other) const
{
    // Texts of other lengths are told apart without hashing them.
    if (std::max<SInt32>(fLength, 0) != std::max<SInt32>(other.fLength, 0)) return false;
    // Both tests must agree: the hash, which folds a to z, and then the comparison of capitals.
    if (UpperCaseHashValue() != other.UpperCaseHashValue()) return false;
    return CaselessEqual(fCStr, other.fCStr, fLength, other.fLength);
}

bool SString::StartsWith(const char* text) const
{
    size_t n = TextLength(text);
    // An empty or null text is a prefix of every string, the empty one included. EndsWith follows
    // the same rule.
    if (n == 0) return true;
    return n <= static_cast<size_t>(fLength) && std::memcmp(fCStr, text, n) == 0;
}

bool SString::EndsWith(const char* text) const
{
    size_t n = TextLength(text);
    if (n == 0) return true;
    // The length test has to come first; otherwise fCStr + fLength - n would point before the
    // text.
    return n <= static_cast<size_t>(fLength) && std::memcmp(fCStr + fLength - n, text, n) == 0;
}

bool SString::StartsWith(char c) const
{
    return fLength > 0 && fCStr[0] == c;
}

bool SString::EndsWith(char c) const
{
    return fLength > 0 && fCStr[fLength - 1] == c;
}

bool SString::StartsWithOneOf(const char* set) const
{
    if (fLength == 0) return false;
    size_t n = TextLength(set);
    // An empty or null set accepts any first character, but an empty string has none and has
    // already returned false.
    return n == 0 || InSet(fCStr[0], set, n);
}

bool SString::EndsWithOneOf(const char* set) const
{
    if (fLength == 0) return false;
    size_t n = TextLength(set);
    return n == 0 || InSet(fCStr[fLength - 1], set, n);
}

bool SString::IsBlank() const
{
    return IsBlankText(fCStr, fLength);
}

// Space, tab and CR count as blank, a line feed does not. An empty text is blank.
bool SString::IsBlankText(const char* text, SInt32 length)
{
    for (SInt32 i = 0; i < length; ++i) {
        const char c = text[i];
        if (c != ' ' && c != '\t' && c != '\r') return false;
    }
    return true;
}

SInt32 SString::MatchStartLength(SString& other) const
{
    // Past the other's end only its terminator is compared, once.
    const char* o = other;
    // "abcd" against "abx" gives 2. The extra place lets a zero byte in this text match the
    // other's terminator, so the result can be one more than the other's length.
    SInt32 limit = std::min(fLength, other.fLength + 1);
    SInt32 i = 0;
    while (i < limit && fCStr[i] == o[i]) ++i;
    return i;
}

// ---- searches ----------------------------------------------------------------------------------

SInt32 SString::Find(char c, SInt32 start) const
{
    if (start < 0 || start >= fLength) return -1;
    const void* p = std::memchr(fCStr + start, c, static_cast<size_t>(fLength - start));
    return p ? static_cast<SInt32>(static_cast<const char*>(p) - fCStr) : -1;
}

SInt32 SString::Find(const char* text, SInt32 start, Boolean caseSensitive) const
{
    SInt32 n = static_cast<SInt32>(TextLength(text));
    // An empty search text is never found here, unlike in StartsWith, where it always matches.
    if (start < 0 || fLength == 0 || n == 0 || n > fLength) return -1;
    // The last place where the text still fits: 3 characters in 10 can start at 7 at the latest.
    SInt32 last = fLength - n;
    if (start > last) return -1;
    if (caseSensitive) {
        for (SInt32 i = start; i <= last; ++i) {
            const void* p = std::memchr(fCStr + i, text[0], static_cast<size_t>(last - i + 1));
            if (!p) return -1;
            // memchr jumps straight to the next possible start. If the rest does not match there,
            // the loop goes on one place further.
            i = static_cast<SInt32>(static_cast<const char*>(p) - fCStr);
            if (std::memcmp(fCStr + i, text, static_cast<size_t>(n)) == 0) return i;
        }
        return -1;
    }
    // The system script's caseless comparison is equality after upper-casing,
    // so both sides are upper-cased once and then compared as bytes.
    SStringSt hay(fCStr, fLength);
    SStringSt needle(text, n);
    // The conversion works in place on the same number of bytes, so a position in the copy is also
    // the position in this text.
    UppercaseText(hay, fLength);
    UppercaseText(needle, n);
    const char* h = hay.Data();
    const char* t = needle.Data();
    for (SInt32 i = start; i <= last; ++i)
        if (std::memcmp(h + i, t, static_cast<size_t>(n)) == 0) return i;
    return -1;
}

SInt32 SString::FindReverse(char c, SInt32 start) const
{
    if (start < 0 || fLength == 0) return -1;
    // A start beyond the end means "from the last character", whereas the forward searches return
    // -1 for it.
    if (start >= fLength) start = fLength - 1;
    for (SInt32 i = start; i >= 0; --i)
        if (fCStr[i] == c) return i;
    return -1;
}

// Returns -1 for a negative start or an n below 1, and -2 when there are fewer than n occurrences
// from start on. In "a,b,c" the second comma from 0 is at 3.
SInt32 SString::FindNth(char c, SInt32 n, SInt32 start) const
{
    if (start < 0 || n <= 0) return -1;
    for (SInt32 i = start; i < fLength; ++i)
        if (fCStr[i] == c && --n == 0) return i;
    return -2;
}

SInt32 SString::FindAnyOf(const char* set, SInt32 start) const
{
    size_t n = TextLength(set);
    if (start < 0 || start >= fLength || n == 0) return -1;
    for (SInt32 i = start; i < fLength; ++i)
        if (InSet(fCStr[i], set, n)) return i;
    return -1;
}

SInt32 SString::FindFirstAfter(const char* set, SInt32 start) const
{
    if (start < 0 || start >= fLength) return -1;
    size_t n = TextLength(set);
    // Finds the first character that is not in the set, for example the start of a word after
    // spaces: "  ab" with a space as the set gives 2. With an empty set it is start itself.
    for (SInt32 i = start; i < fLength; ++i)
        if (!InSet(fCStr[i], set, n)) return i;
    return -1;
}

SInt32 SString::FindLastBefore(const char* set, SInt32 start) const
{
    if (start < 0) return -1;
    size_t n = TextLength(set);
    // The counterpart going backwards: "ab  " from 3 gives 1. In an empty text the index begins at
    // -1, so the loop does not run.
    for (SInt32 i = std::min(start, fLength - 1); i >= 0; --i)
        if (!InSet(fCStr[i], set, n)) return i;
    return -1;
}

SInt32 SString::CountOccurrences(char c) const
{
    return static_cast<SInt32>(std::count(fCStr, fCStr + fLength, c));
}

SInt32 SString::Count(char c, SInt32 start, SInt32 n) const
{
    if (start < 0 || start >= fLength) return 0;
    // A negative n counts to the end. Comparing n with what remains keeps start + n from
    // overflowing.
    SInt32 end = (n < 0 || n > fLength - start) ? fLength : start + n;
    return static_cast<SInt32>(std::count(fCStr + start, fCStr + end, c));
}

SInt32 SString::FindInStringArray(const SString& s, const SString* strings, SInt32 count,
                                  SInt32 notFound)
{
    // The first match wins when there are duplicates. Each entry keeps its upper-case hash, so
    // repeated lookups in the same array need not read unchanged texts again.
    for (SInt32 i = 0; i < count; ++i)
        if (strings[i].IsEqualCaseless(s)) return i;
    return notFound;
}

SInt32 SString::FindInStringPtrArray(const SString& s, const SString* const* strings, SInt32 count,
                                     SInt32 notFound)
{
    // Null entries are skipped but keep their place, so the result is still an index into the
    // given array.
    for (SInt32 i = 0; i < count; ++i)
        if (strings[i] && strings[i]->IsEqualCaseless(s)) return i;
    return notFound;
}

// ---- hashes ---------------------------------------------------------------------------------------

SInt32 SString::HashValue() const
{
    // The value is stored although the method is const. It stays valid only while the bytes do not
    // change, so whatever writes to fCStr must set it back to 0.
    if (fHashValue == 0)
        fHashValue = HashBytes<false>(reinterpret_cast<const unsigned char*>(fCStr), fLength);
    return fHashValue;
}

SInt32 SString::UpperCaseHashValue() const
{
    if (fUpperHashValue == 0)
        fUpperHashValue = HashBytes<true>(reinterpret_cast<const unsigned char*>(fCStr), fLength);
    return fUpperHashValue;
}

// ---- case ---------------------------------------------------------------------------------------------

// The upper-case hash folds a to z only, so converting the case keeps it,
// unless a letter beyond ASCII changed: then it would be stale.
void SString::ToUpper()
{
    // Noted before the conversion overwrites the bytes. "abc" and "ABC" share one upper-case hash,
    // so pure ASCII text can keep it; the exact hash depends on case and is always reset.
    bool beyondAscii = HasByteAbove127(fCStr, fLength);
    UppercaseText(fCStr, fLength);
    fChanged = true;
    fHashValue = 0;
    if (beyondAscii) fUpperHashValue = 0;
}

void SString::ToLower()
{
    bool beyondAscii = HasByteAbove127(fCStr, fLength);
    LowercaseText(fCStr, fLength);
    fChanged = true;
    fHashValue = 0;
    if (beyondAscii) fUpperHashValue = 0;
}

char SString::ToUpper(char c)
{
    // Folds a to z only, unlike the method above, which uses the system script.
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

SStringSt SString::operator~() const
{
    // Works on a copy, so this string and its cached hashes stay as they are.
    SStringSt upper(*this);
    upper.ToUpper();
    return upper;
}
