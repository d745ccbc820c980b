// Tokens, trimming, replacement, quoting, naming and reading numbers and
// four-character codes from text. Every search here is on exact bytes.
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SStringFormat.h"
#include "SClass/Strings/SStringTable.h"

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <type_traits>

// Cuts text into tokens and trims, strips, replaces, quotes, numbers and parses it, mostly as
// SString methods working directly on fCStr and fLength. A token walk is driven by a position the
// caller holds: GetToken moves it past the delimiter and sets it to -1 when the text is used up,
// and GetTokens loops until then. String replacement and quoting share ReplaceBytes, which builds
// a new text and assigns it back. Code that writes fCStr or fLength itself calls Changed()
// afterwards if anything changed. The number readers share one result code, and CopyToOSType uses
// one of them to read its numeric escapes.
const char cTabSpace[] = " \t";

namespace {

// The C locale for reading numbers: the GUI library switches the process to
// the person's locale, where a decimal comma would break every stored number.
locale_t CLocale()
{
    // Created on the first call and kept for the life of the process, so readers pay for newlocale
    // once.
    static locale_t sLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return sLocale;
}

// A null set matches nothing. The scan ends at the set's NUL, so a NUL byte in a text is not a
// member of a set either, and the strip methods keep it.
bool CharInTokenSet(char c, const char* set)
{
    if (!set)
        return false;
    for (; *set; ++set)
        if (*set == c)
            return true;
    return false;
}

// The list is spelled out so that the answer does not follow the process locale, as isspace would.
bool IsSpaceC(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Where the C view of a text of length n (cut at its first NUL) starts to
// hold a number: the index after the leading white space, or -1 when
// nothing but white space is there (the C library's "input failure").
SInt32 SkipLeadingSpace(const char* s, SInt32 n)
{
    SInt32 i = 0;
    // The NUL test lets the walk stop where a C reader would, even when the text goes on behind
    // it.
    while (i < n && s[i] != 0 && IsSpaceC(s[i]))
        ++i;
    return (i >= n || s[i] == 0) ? -1 : i;
}

// The value of a plain decimal at p (a sign, digits with at most one
// point, nothing after them that strtod would read on), when its digits
// make a whole of at most 2^53 with at most 22 of them after the point:
// the whole and the power of ten are then exact doubles, and one division
// rounds to the value strtod gives. Most numbers in keywords are such, and
// strtod costs many times more. False for any other text.
bool ReadPlainDecimal(const char* p, const char* end, double& value)
{
    // These powers of ten are exact doubles up to 1e22, which is why more than 22 digits after the
    // point are refused below.
    static constexpr double kTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    UInt64 whole = 0;
    // after stays -1 until a point is seen, then counts the digits behind it. For "-12.50" whole
    // becomes 1250 and after 2, so the result is -(1250 / 100) = -12.5.
    SInt32 digits = 0, after = -1;
    for (; p < end; ++p) {
        if (IsDigit(*p)) {
            whole = whole * 10 + static_cast<UInt64>(*p - '0');
            // Tested after each digit: whole is at most 2^53 before the next multiplication by
            // ten, so the 64-bit value cannot wrap.
            if (whole > (UInt64{1} << 53))
                return false;
            ++digits;
            if (after >= 0)
                ++after;
        } else if (*p == '.' && after < 0) {
            after = 0;
        } else {
            // A second point or other character ends the number, as it does for strtod: "1.2.3"
            // gives 1.2.
            break;
        }
    }
    // An exponent or a hexadecimal number goes on where the digits stop.
    if (digits == 0 || after > 22 || (p < end && (*p == 'e' || *p == 'E' || *p == 'x' || *p == 'X')))
        return false;
    double v = static_cast<double>(whole);
    if (after > 0)
        v /= kTens[after];
    // Negating the double rather than the integer keeps the sign of "-0".
    value = negative ? -v : v;
    return true;
}

// A floating-point value from the C view s of a text of length n, read in
// the C locale by inRead (strtof_l or strtod_l); results as SString::CopyTo.
template <class T>
SInt32 CopyFloating(const char* s, SInt32 n, T& value, T (*inRead)(const char*, char**, locale_t))
{
    // Cleared first so that the results 0 and -1 leave a defined value behind.
    value = 0;
    SInt32 start = SkipLeadingSpace(s, n);
    if (start < 0)
        return -1;
    // Only double takes the short way. A float is left to strtof_l, because rounding to double and
    // then again to float can differ from rounding once.
    if constexpr (std::is_same_v<T, double>) {
        if (ReadPlainDecimal(s + start, s + n, value))
            return 1;
    }
    char* end = nullptr;
    T v = inRead(s + start, &end, CLocale());
    // No character consumed means there was no number. Text after a number is ignored, so "12abc"
    // gives 12 and the result 1.
    if (end == s + start)
        return 0;
    value = v;
    return 1;
}

// Replaces every non-overlapping occurrence of from (fromLen bytes) by to.
SInt32 ReplaceBytes(SString& s, const char* from, SInt32 fromLen, const char* to, SInt32 toLen)
{
    // Two passes over the unchanged text: the first counts the matches so the result can be
    // reserved at its final size, the second copies. Inserted text is not searched again, so
    // replacing "a" by "aa" ends. Lengths are explicit, so neither from nor to needs a terminating
    // NUL.
    if (fromLen <= 0 || s.Length() < fromLen)
        return 0;
    const char* text = s.Data();
    SInt32 n = s.Length();
    SInt32 count = 0;
    for (SInt32 i = 0; i + fromLen <= n;) {
        if (std::memcmp(text + i, from, static_cast<size_t>(fromLen)) == 0) {
            ++count;
            i += fromLen;
        } else {
            ++i;
        }
    }
    // Without a match s is left untouched, with no copy and no assignment.
    if (count == 0)
        return 0;
    SString result;
    // For "a,b,c" with "," replaced by "--" this is 5 + 2 * (2 - 1) = 7.
    result.ReserveExtra(n + count * (toLen - fromLen));
    SInt32 last = 0;
    for (SInt32 i = 0; i + fromLen <= n;) {
        if (std::memcmp(text + i, from, static_cast<size_t>(fromLen)) == 0) {
            result.Append(text + last, i - last);
            result.Append(to, toLen);
            i += fromLen;
            last = i;
        } else {
            ++i;
        }
    }
    result.Append(text + last, n - last);
    // s is assigned only here because text points into its buffer during both passes.
    s.Assign(result);
    return count;
}

}  // namespace

// ---- tokens ---------------------------------------------------------------------------

void SString::GetDelimitedString(SString& out, const char* delimiters, SInt32& position,
                                 UInt32 flags, const char* trimSet) const
{
    // One step of the token walk. An empty piece leaves out as it was, so the callers clear it
    // beforehand.
    SInt32 start = position;
    SInt32 found = FindAnyOf(delimiters, start);
    SInt32 end;
    if (found < 0) {
        end = fLength;
        position = -1;
    } else {
        end = found;
        // May equal fLength when the text ends in a delimiter. The position is then still not
        // negative, so one more, empty token follows: "a,b," has three.
        position = found + 1;
    }
    if (start >= 0 && end - start > 0) {
        out.Assign(fCStr + start, end - start);
        out.Trim(flags, trimSet);
    }
}

// Flag bits: 1 trims the front and 2 the end, 4 reads a doubled delimiter as a literal one, and 8
// moves on with FindFirstAfter once the token is taken. A negative position gives an empty token
// and stays as it is.
void SString::GetToken(SString& out, const char* delimiters, SInt32& position, UInt32 flags,
                       const char* trimSet) const
{
    out.Clear();
    if (position < 0)
        return;
    if (!(flags & 4)) {
        GetDelimitedString(out, delimiters, position, flags, trimSet);
    } else {
        SStringSt piece;
        for (;;) {
            piece.Clear();
            // The pieces are taken untrimmed because blanks beside a literal delimiter belong to
            // the token. Trimming waits until the whole token is joined.
            GetDelimitedString(piece, delimiters, position, 0, nullptr);
            out.Append(piece);
            // A doubled delimiter stands for one literal delimiter.
            if (position > 0 && position < fLength && fCStr[position] == fCStr[position - 1]) {
                // With "a,,b" the first piece is "a" and position is 2. The second comma is
                // appended, position becomes 3, and the next round adds "b", giving the single
                // token "a,b". Two different delimiters in a row do not count as doubled.
                out.Append(fCStr[position]);
                ++position;
                continue;
            }
            break;
        }
        out.Trim(flags, trimSet);
    }
    if ((flags & 8) && position >= 0)
        position = FindFirstAfter(delimiters, position);
}

void SString::GetToken(SString& out, const char* delimiters, char& delimiter, SInt32& position,
                       UInt32 flags, const char* trimSet) const
{
    GetToken(out, delimiters, position, flags, trimSet);
    // The byte just before the new position, or 0 when the text ran out. Position may equal
    // fLength here, since the delimiter can be the last character.
    delimiter = (position > 0 && position <= fLength) ? fCStr[position - 1] : 0;
}

SInt32 SString::GetTokens(SStringArray& tokens, const char* delimiters, UInt32 flags,
                          const char* trimSet) const
{
    tokens.Clear();
    // An empty text has no tokens; without this test the loop below would report one empty token.
    if (fLength == 0)
        return 0;
    SInt32 position = 0;
    SInt32 count = 0;
    // Neighbouring delimiters give empty tokens unless flags say otherwise: "a,,b" with flags 0
    // gives "a", "" and "b".
    while (position >= 0) {
        GetToken(*tokens[count], delimiters, position, flags, trimSet);
        ++count;
    }
    return count;
}

// ---- trimming and stripping -------------------------------------------------------------

void SString::Trim(UInt32 flags, const char* trimSet)
{
    // Bit 1 trims the front, bit 2 the end; with neither set nothing happens. A null trimSet means
    // spaces and tabs.
    if (fLength == 0)
        return;
    const char* set = trimSet ? trimSet : cTabSpace;
    if ((flags & 1) && CharInTokenSet(fCStr[0], set)) {
        SInt32 first = 0;
        while (first < fLength && CharInTokenSet(fCStr[first], set))
            ++first;
        if (first >= fLength)
            Clear();
        else
            Delete(0, first);
    }
    // The length is tested again because trimming the front may just have emptied the text.
    if ((flags & 2) && fLength > 0 && CharInTokenSet(fCStr[fLength - 1], set)) {
        SInt32 last = fLength - 1;
        while (last >= 0 && CharInTokenSet(fCStr[last], set))
            --last;
        // A text made only of trim characters becomes empty here too.
        Truncate(last + 1);
        Changed();
    }
}

// Removes the suffix once and tells whether it was there. A null or empty suffix gives false.
bool SString::Strip(const char* suffix, bool caseless)
{
    if (!suffix || !*suffix)
        return false;
    SInt32 n = static_cast<SInt32>(std::strlen(suffix));
    bool ends;
    if (caseless) {
        // Case is folded in copies, so the part of the text that remains keeps its own case.
        SStringSt upperText(*this);
        upperText.ToUpper();
        SStringSt upperSuffix(suffix);
        upperSuffix.ToUpper();
        ends = upperText.Length() >= n &&
               std::memcmp(upperText.Data() + upperText.Length() - n, upperSuffix.Data(),
                           static_cast<size_t>(n)) == 0;
    } else {
        ends = fLength >= n && std::memcmp(fCStr + fLength - n, suffix, static_cast<size_t>(n)) == 0;
    }
    if (!ends)
        return false;
    Truncate(fLength - n);
    Changed();
    return true;
}

void SString::StripAnyOf(const char* set)
{
    if (!set || !*set)
        return;
    // Compacts in place: j does not pass i, so a kept byte is written only where reading is
    // already done.
    SInt32 j = 0;
    for (SInt32 i = 0; i < fLength; ++i)
        if (!CharInTokenSet(fCStr[i], set))
            fCStr[j++] = fCStr[i];
    if (j != fLength) {
        fLength = j;
        Changed();
    }
}

void SString::StripNonPrintingCharacters()
{
    // Most texts have none: nothing is moved before the first.
    SInt32 j = 0;
    // Compared unsigned, so bytes from 128 up are kept, as is 127; only bytes below 32 go.
    while (j < fLength && static_cast<unsigned char>(fCStr[j]) >= 32)
        ++j;
    for (SInt32 i = j; i < fLength; ++i)
        if (static_cast<unsigned char>(fCStr[i]) >= 32)
            fCStr[j++] = fCStr[i];
    if (j != fLength) {
        fLength = j;
        Changed();
    }
}

void SString::ClearIfNonPrintingCharacters()
{
    // Signed on purpose: bytes 128 to 255 count as non-printing here.
    for (SInt32 i = 0; i < fLength; ++i) {
        if (static_cast<signed char>(fCStr[i]) < 32) {
            Clear();
            return;
        }
    }
}

void SString::ReplaceNonAscii(char c)
{
    bool changed = false;
    for (SInt32 i = 0; i < fLength; ++i) {
        // Only bytes below 32 are replaced; 127 and the bytes above it stay. ConvertToPureAscii is
        // the stricter one.
        if (static_cast<unsigned char>(fCStr[i]) < 32) {
            fCStr[i] = c;
            changed = true;
        }
    }
    if (changed)
        Changed();
}

void SString::ConvertToPureAscii(char c)
{
    bool changed = false;
    for (SInt32 i = 0; i < fLength; ++i) {
        unsigned char b = static_cast<unsigned char>(fCStr[i]);
        // Keeps exactly 32 to 126, so 127 is replaced too.
        if (b < 32 || b > 126) {
            fCStr[i] = c;
            changed = true;
        }
    }
    if (changed)
        Changed();
}

// ---- replacing ------------------------------------------------------------------------

SInt32 SString::Replace(char from, char to)
{
    SInt32 count = 0;
    for (SInt32 i = 0; i < fLength; ++i) {
        if (fCStr[i] == from) {
            fCStr[i] = to;
            ++count;
        }
    }
    if (count > 0)
        Changed();
    return count;
}

SInt32 SString::Replace(const char* from, const char* to)
{
    // An empty search text would match everywhere, so it replaces nothing. A null to deletes the
    // matches.
    if (!from || !*from)
        return 0;
    return ReplaceBytes(*this, from, static_cast<SInt32>(std::strlen(from)), to ? to : "",
                        to ? static_cast<SInt32>(std::strlen(to)) : 0);
}

SInt32 SString::Replace(char from, const char* to)
{
    // A NUL as from makes this an empty search text, which replaces nothing.
    char one[2] = {from, 0};
    return Replace(one, to);
}

// Puts text in the place of n bytes at index. A positive width makes the inserted part exactly
// that long: "abc" in width 5 goes in as "abc" and two spaces, in width 2 as "ab". With width 0 or
// less the text goes in whole.
SInt32 SString::Replace(SInt32 index, SInt32 n, const char* text, SInt32 width)
{
    Delete(index, n);
    SStringSt inserted(text ? text : "");
    if (width > 0) {
        if (inserted.Length() > width)
            inserted.Truncate(width);
        else
            inserted.Pad(width - inserted.Length(), ' ');
    }
    Insert(index, inserted);
    return 1;
}

void SString::Translate(SStringTable& table)
{
    // Rows apply in order, each to the result of the one before: with the rows a to b and b to c,
    // an "a" ends up as "c".
    SInt32 rows = table.GetNRows();
    for (SInt32 r = 0; r < rows; ++r) {
        SStringArray* row = table.GetRow(r);
        if (!row)
            continue;
        // Reading cell 1 gives a one-cell row its second cell.
        SStringSt from(*(*row)[0]);
        SStringSt to(*(*row)[1]);
        Replace(static_cast<const char*>(from), static_cast<const char*>(to));
    }
}

// ---- quoting and escaping --------------------------------------------------------------

void SString::QuoteSelf(char q)
{
    char doubled[3] = {q, q, 0};
    char one[1] = {q};
    // The arrays are passed with their lengths, so the one-byte array needs no terminator.
    ReplaceBytes(*this, one, 1, doubled, 2);
}

void SString::UnquoteSelf(char q)
{
    char doubled[2] = {q, q};
    char one[1] = {q};
    // Pairs are taken from the left without overlap, so three quotes in a row become two: one from
    // the pair, one left over.
    ReplaceBytes(*this, doubled, 2, one, 1);
}

void SString::ToCSV()
{
    bool needsQuotes = false;
    for (SInt32 i = 0; i < fLength && !needsQuotes; ++i)
        needsQuotes = fCStr[i] == ',' || fCStr[i] == '"';
    if (!needsQuotes)
        return;
    // The inner quotes are doubled before the outer ones go on, otherwise the outer ones would be
    // doubled as well. The text a"b becomes "a""b".
    QuoteSelf('"');
    Insert(0, "\"");
    Append('"');
}

void SString::Escape(SString& out, const char* set, char escape) const
{
    // out is emptied before this text is read, so it must be a different string. The escape
    // character itself is escaped only when set contains it.
    out.Clear(fLength);
    for (SInt32 i = 0; i < fLength; ++i) {
        if (CharInTokenSet(fCStr[i], set))
            out.Append(escape);
        out.Append(fCStr[i]);
    }
}

// ---- filling --------------------------------------------------------------------------

void SString::Pad(SInt32 n, char c)
{
    if (n <= 0)
        return;
    ReserveExtra(n);
    for (SInt32 i = 0; i < n; ++i)
        Append(c);
}

void SString::RightJustify(SInt32 width, char c)
{
    // A text already as wide as width is left alone, not cut. Otherwise "42" in width 5 with '0'
    // becomes "00042".
    if (fLength >= width)
        return;
    SInt32 fill = width - fLength;
    SString result;
    result.Clear(width);
    result.Pad(fill, c);
    result.Append(*this);
    Assign(result);
}

// ---- names ----------------------------------------------------------------------------

void SString::IncrementName()
{
    SInt32 dash = FindReverse('-', fLength - 1);
    // A number counts only with at least one character before the dash and only digits after it.
    // So "-5" becomes "-5-1", while "a-5" becomes "a-6".
    bool numbered = dash >= 1 && dash < fLength - 1;
    for (SInt32 i = dash + 1; numbered && i < fLength; ++i)
        numbered = IsDigit(fCStr[i]);
    if (!numbered) {
        Append("-1");
        return;
    }
    // Increase the digits as a decimal number of any length.
    SStringSt digits(fCStr + dash + 1, fLength - dash - 1);
    SInt32 firstNonZero = 0;
    // Leading zeros are dropped, but the last digit is kept even if it is zero: "a-009" becomes
    // "a-10" and "a-00" becomes "a-1".
    while (firstNonZero < digits.Length() - 1 && digits.Data()[firstNonZero] == '0')
        ++firstNonZero;
    SStringSt number(digits.Data() + firstNonZero, digits.Length() - firstNonZero);
    // Adds one by hand from the right: a 9 turns to 0 and carries on, another digit takes the
    // carry and ends the loop.
    SInt32 i = number.Length() - 1;
    for (; i >= 0; --i) {
        char* d = number[i];
        if (*d == '9') {
            *d = '0';
        } else {
            ++*d;
            break;
        }
    }
    // The carry ran off the front, so the digits were all nines: "99" has become "00" and now
    // becomes "100".
    if (i < 0)
        number.Insert(0, "1");
    Truncate(dash + 1);
    Append(number);
}

// Works on a fixed field of width digits after separator: "img_007" with '_' and 3 becomes
// "img_008". A name without such a field gets one, starting at 1. maxLength is looked at only in
// that second case.
bool SString::IncrementName(char separator, SInt32 width, SInt32 maxLength)
{
    SInt64 number = 1;
    SInt32 n = fLength;
    bool numbered = false;
    if (width >= 0 && width < n && fCStr[n - width - 1] == separator) {
        numbered = true;
        for (SInt32 i = n - width; i < n && numbered; ++i)
            numbered = IsDigit(fCStr[i]);
    }
    if (numbered) {
        SInt64 value = 0;
        // The value is held far below the 64-bit limit, so a very long digit field cannot overflow
        // here or when 1 is added.
        for (SInt32 i = n - width; i < n; ++i)
            value = value > (INT64_MAX - 9) / 10 ? INT64_MAX / 2 : value * 10 + (fCStr[i] - '0');
        number = value + 1;
        Truncate(n - width);
        Changed();
    } else {
        // Shortens the name so that separator and digits still fit: "picture" with width 3 and
        // maxLength 8 is cut to 8 - 3 - 1 = 4 characters and becomes "pict_001". When maxLength is
        // not above width, nothing is cut.
        if (width < maxLength && maxLength < width + n + 1)
            Truncate(maxLength - width - 1);
        Append(separator);
    }
    char digits[32];
    int len = std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(number));
    // The number no longer fits its field, as after "img_999" with width 3. The text has been
    // changed by then and ends at the separator, so a caller who needs the old name must keep a
    // copy.
    if (len > width)
        return false;
    Pad(width - len, '0');
    Append(digits, len);
    return true;
}

void SString::TruncMiddle(SInt32 maxLength, Boolean dropSpace)
{
    if (maxLength >= fLength)
        return;
    SInt32 m = maxLength > 0 ? maxLength : 0;
    SInt32 head = m / 2;
    // Head, ellipsis and tail together make maxLength: 8 splits into 4 + 1 + 3, and 7 into 3 + 1 +
    // 3. A maxLength of 0 or less leaves the ellipsis alone.
    SInt32 tail = (m % 2 == 0) ? m / 2 - 1 : m / 2;
    if (tail < 0)
        tail = 0;
    // The space before the ellipsis is given up for one more character of the tail, so the total
    // length stays the same.
    if (dropSpace && head > 0 && fCStr[head - 1] == ' ') {
        --head;
        ++tail;
    }
    SString result;
    result.Clear(head + 1 + tail);
    result.Append(fCStr, head);
    result.Append(static_cast<char>(0xC9));   // the Mac Roman ellipsis
    result.Append(fCStr + fLength - tail, tail);
    Assign(result);
}

// ---- numbers from text --------------------------------------------------------------------
// Each gives 1 when a number was read, 0 when none, -1 for an empty (or
// all white) text, with the value 0 unless a number was read. Values beyond
// the field's range saturate.

SInt32 SString::CopyTo(SInt32& value) const
{
    value = 0;
    const char* s = static_cast<const char*>(*this);
    SInt32 start = SkipLeadingSpace(s, fLength);
    if (start < 0)
        return -1;
    char* end = nullptr;
    errno = 0;
    // Read in 64 bits and then clamped. Beyond even that range strtoll gives its own limit, which
    // the clamp brings down as well.
    long long v = std::strtoll(s + start, &end, 10);
    if (end == s + start)
        return 0;
    if (v > INT32_MAX)
        v = INT32_MAX;
    else if (v < INT32_MIN)
        v = INT32_MIN;
    value = static_cast<SInt32>(v);
    return 1;
}

SInt32 SString::CopyTo(UInt32& value) const
{
    value = 0;
    const char* s = static_cast<const char*>(*this);
    SInt32 start = SkipLeadingSpace(s, fLength);
    if (start < 0)
        return -1;
    const char* p = s + start;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    // The sign is already taken, and strtoull would accept another sign or white space here.
    // Asking for a digit rules out "+-5" and also proves that a number will be read.
    if (!IsDigit(*p))
        return 0;
    errno = 0;
    unsigned long long v = std::strtoull(p, nullptr, 10);
    // "5000000000" gives 4294967295. A minus sign wraps instead, so "-1" gives 4294967295 as well.
    if (errno == ERANGE || v > UINT32_MAX)
        v = UINT32_MAX;
    // As the C library reads an unsigned number: a minus sign negates it.
    value = negative ? static_cast<UInt32>(0u - static_cast<UInt32>(v)) : static_cast<UInt32>(v);
    return 1;
}

SInt32 SString::CopyTo(float& value) const
{
    return CopyFloating(static_cast<const char*>(*this), fLength, value, &strtof_l);
}

SInt32 SString::CopyTo(double& value) const
{
    return CopyFloating(static_cast<const char*>(*this), fLength, value, &strtod_l);
}

bool SString::IsNumericString(bool blankResult) const
{
    return IsNumericText(fCStr, fLength, blankResult);
}

// Checks form only and converts nothing, so the size of the number plays no part. Unlike the
// CopyTo readers it looks at the whole text: after the number only spaces may follow, so "12abc"
// and "1 2" are refused.
bool SString::IsNumericText(const char* text, SInt32 length, bool blankResult)
{
    // Blank (spaces, tabs, returns only) gives blankResult; otherwise the
    // number may follow spaces alone.
    SInt32 i = 0;
    bool spacesOnly = true;
    while (i < length && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r')) {
        spacesOnly = spacesOnly && text[i] == ' ';
        ++i;
    }
    if (i >= length)
        return blankResult;
    // The first character is one of cFloatingChars.
    const char first = text[i];
    if (!spacesOnly || !(IsDigit(first) || first == '+' || first == '-' || first == '.'))
        return false;
    bool consumed = false;
    bool point = false;
    bool exponent = false;
    while (i < length) {
        const char c = text[i];
        if (IsDigit(c)) {
            ++i;
        } else if (c == '+' || c == '-') {
            // A sign is taken here only as the very first character, so "1-2" fails. An exponent's
            // sign is consumed together with its letter below.
            if (consumed)
                return false;
            ++i;
        } else if (c == '.') {
            if (point || exponent)
                return false;
            point = true;
            ++i;
        } else if (c == 'e' || c == 'E') {
            if (exponent)
                return false;
            exponent = true;
            // An exponent's first character is one of cIntegerChars.
            if (i + 1 >= length || !(IsDigit(text[i + 1]) || text[i + 1] == '+' || text[i + 1] == '-'))
                return false;
            // Steps over the letter and the character after it, so that a sign there does not
            // reach the sign test above.
            i += 2;
        } else {
            break;
        }
        consumed = true;
    }
    for (; i < length; ++i)
        if (text[i] != ' ')
            return false;
    return true;
}

// ---- four-character codes ---------------------------------------------------------------

void SString::AssignOSType(UInt32 code)
{
    // Room for the longest form: four bytes of four characters each.
    Clear(16);
    // The high byte comes first, so the code 0x61626364 reads "abcd".
    for (int shift = 24; shift >= 0; shift -= 8) {
        unsigned char b = static_cast<unsigned char>(code >> shift);
        if (b == '\\') {
            Append("\\\\", 2);
        } else if (b < 32 || b > 127) {
            char digits[8];
            // Decimal and always three digits, since a byte is at most 255: 9 becomes \009. The
            // fixed width lets CopyToOSType tell where the escape ends.
            std::snprintf(digits, sizeof digits, "\\%03u", static_cast<unsigned>(b));
            Append(digits, 4);
        } else {
            Append(static_cast<char>(b));
        }
    }
    Changed();
}

// Reads back what AssignOSType writes. A shorter text leaves the low bytes 0, so "ab" gives
// 0x61620000, and text after the fourth byte is ignored.
void SString::CopyToOSType(UInt32& code) const
{
    code = 0;
    int filled = 0;
    SInt32 i = 0;
    while (filled < 4 && i < fLength) {
        unsigned char b;
        if (fCStr[i] == '\\') {
            if (i + 1 < fLength && fCStr[i + 1] == '\\') {
                b = '\\';
                i += 2;
            } else {
                SInt32 n = fLength - (i + 1);
                // At most three digits are cut out first, so that a digit belonging to the next
                // byte is not read into this one: \0091 is the byte 9 followed by '1'.
                SStringSt digits(fCStr + i + 1, n < 3 ? n : 3);
                SInt32 value = 0;
                digits.CopyTo(value);
                b = static_cast<unsigned char>(value & 0xFF);
                // Passes the backslash and three digits. With fewer left, i goes beyond the end
                // and the loop stops.
                i += 4;
            }
        } else {
            b = static_cast<unsigned char>(fCStr[i]);
            ++i;
        }
        code |= static_cast<UInt32>(b) << (8 * (3 - filled));
        ++filled;
    }
}
