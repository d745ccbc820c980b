/*
 * Stores strings as UTF-16 units and converts them to and from byte encodings. Incoming bytes go
 * through Decode, which yields a whole string or fails; outgoing text goes through Encode, which
 * reports how many units it converted, so that callers can tell a full conversion from a cut one.
 * Comparing and appending work on the stored units and do not check surrogate pairs. The create
 * calls return new objects, whereas constant strings come from a locked table and are shared until
 * the process ends.
 */
#include "Platform/CoreFoundation/CFInternal.h"

#include <algorithm>
#include "Platform/Toolbox/TextUtils.h"

#include <cstring>
#include <map>
#include <mutex>

namespace {

// Unicode of the Mac Roman bytes 0x80-0xFF.
const UniChar kMacRomanHigh[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4,
    0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF,
    0x00F1, 0x00F3, 0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020,
    0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4,
    0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202,
    0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF, 0x00A1,
    0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3,
    0x00D5, 0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA,
    0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A,
    0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1, 0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC,
    0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC, 0x00AF,
    0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7};

// Unicode of the Windows Latin 1 bytes 0x80-0x9F (0 where undefined).
const UniChar kWinLatin1High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

bool IsSingleByte(CFStringEncoding e)
{
    return e == kCFStringEncodingMacRoman || e == kCFStringEncodingASCII ||
           e == kCFStringEncodingISOLatin1 || e == kCFStringEncodingWindowsLatin1;
}

bool IsUTF16(CFStringEncoding e)
{
    return e == kCFStringEncodingUTF16 || e == kCFStringEncodingUTF16BE ||
           e == kCFStringEncodingUTF16LE;
}

// Bytes below 0x80 mean the same in the four single-byte encodings, so only the upper half needs a
// choice. ASCII has no upper half and fails through the default case.
bool DecodeByte(CFStringEncoding e, UInt8 b, UniChar& out)
{
    if (b < 0x80) {
        out = b;
        return true;
    }
    switch (e) {
        case kCFStringEncodingMacRoman: out = kMacRomanHigh[b - 0x80]; return true;
        case kCFStringEncodingISOLatin1: out = b; return true;
        case kCFStringEncodingWindowsLatin1:
            // Windows Latin 1 differs from ISO Latin 1 only in 0x80-0x9F, hence the 32-entry
            // table: 0x93 reads entry 19, which is 0x201C. An undefined byte such as 0x81 reads 0
            // and is refused.
            out = b < 0xA0 ? kWinLatin1High[b - 0x80] : b;
            return out != 0;
        default: return false;
    }
}

// The inverse of DecodeByte. False means that the character has no byte in this encoding; Encode
// then stops or puts its loss byte instead.
bool EncodeByte(CFStringEncoding e, UniChar c, UInt8& out)
{
    if (c < 0x80) {
        out = static_cast<UInt8>(c);
        return true;
    }
    switch (e) {
        case kCFStringEncodingMacRoman: return qycf::MacRomanFromUnicode(c, out);
        case kCFStringEncodingISOLatin1:
            if (c > 0xFF)
                return false;
            out = static_cast<UInt8>(c);
            return true;
        case kCFStringEncodingWindowsLatin1:
            if (c >= 0xA0 && c <= 0xFF) {
                out = static_cast<UInt8>(c);
                return true;
            }
            // Searches the table from character back to byte: 0x20AC is entry 0 and becomes 0x80.
            // The 0 entries cannot match, because c is at least 0x80 here.
            for (int i = 0; i < 32; ++i) {
                if (kWinLatin1High[i] == c) {
                    out = static_cast<UInt8>(0x80 + i);
                    return true;
                }
            }
            return false;
        default: return false;
    }
}

// The two halves of a surrogate pair: a high unit must come first and a low unit directly after it
// to form one code point above 0xFFFF.
bool IsHigh(UniChar c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(UniChar c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Splits a code point above 0xFFFF into a surrogate pair, ten bits in each half. For 0x1F600 the
// remainder is 0xF600, which gives 0xD83D and 0xDE00.
void AppendCodePoint(std::u16string& out, UInt32 cp)
{
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out.push_back(static_cast<UniChar>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<UniChar>(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(static_cast<UniChar>(cp));
    }
}

// Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool DecodeUTF8(const UInt8* p, size_t n, std::u16string& out)
{
    // Text is appended to out as it is decoded, so after a failure out still holds the part before
    // the bad sequence. Callers must go by the result, not by what out contains.
    size_t i = 0;
    while (i < n) {
        UInt8 b = p[i];
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        int extra;
        UInt32 cp;
        UInt32 min;
        // The lead byte gives the number of continuation bytes, its own payload bits and the
        // smallest value that needs this length. For E2 82 AC, extra is 2 and cp grows from 0x2 to
        // 0x82 to 0x20AC.
        if ((b & 0xE0) == 0xC0) { extra = 1; cp = b & 0x1F; min = 0x80; }
        else if ((b & 0xF0) == 0xE0) { extra = 2; cp = b & 0x0F; min = 0x800; }
        else if ((b & 0xF8) == 0xF0) { extra = 3; cp = b & 0x07; min = 0x10000; }
        else return false;
        // The last continuation byte, at i + extra, must lie inside the input. E2 82 alone has n =
        // 2 and extra = 2, so it is refused before the loop can read past the end.
        if (i + static_cast<size_t>(extra) >= n)
            return false;
        for (int k = 1; k <= extra; ++k) {
            UInt8 c = p[i + static_cast<size_t>(k)];
            if ((c & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        // The minimum catches overlong forms: C0 80 decodes to 0, below the 0x80 that a two-byte
        // form must reach.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        AppendCodePoint(out, cp);
        i += static_cast<size_t>(extra) + 1;
    }
    return true;
}

// Replaces the contents of out. External marks a form that may carry a byte-order mark; without
// it, mark bytes are decoded as ordinary text. An encoding outside the three groups handled below
// gives false.
bool Decode(const UInt8* bytes, size_t n, CFStringEncoding enc, bool external, std::u16string& out)
{
    out.clear();
    if (IsSingleByte(enc)) {
        out.reserve(n);
        for (size_t i = 0; i < n; ++i) {
            UniChar c;
            if (!DecodeByte(enc, bytes[i], c))
                return false;
            out.push_back(c);
        }
        return true;
    }
    if (enc == kCFStringEncodingUTF8) {
        // A byte-order mark at the start of an external form is not text.
        if (external && n >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
            bytes += 3;
            n -= 3;
        }
        return DecodeUTF8(bytes, n, out);
    }
    if (IsUTF16(enc)) {
        // A UTF-16 unit takes two bytes, so an odd count means a cut unit and the whole input is
        // refused.
        if (n % 2)
            return false;
        bool big = enc == kCFStringEncodingUTF16BE;
        if (enc == kCFStringEncodingUTF16) {
            big = false;  // host order
            if (external) {
                big = true;  // without a mark, external text is big-endian
                // A mark both chooses the byte order and is skipped: FF FE 41 00 gives the single
                // unit 0x0041. The explicit BE and LE encodings do not get here, so with them a
                // mark stays in the text as 0xFEFF.
                if (n >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
                    big = false;
                    bytes += 2;
                    n -= 2;
                } else if (n >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
                    bytes += 2;
                    n -= 2;
                }
            }
        }
        out.reserve(n / 2);
        // Units are taken as they come, without checking surrogates. A string can therefore hold a
        // lone half, which Encode has to deal with when it writes UTF-8.
        for (size_t i = 0; i + 1 < n; i += 2) {
            UniChar c = big ? static_cast<UniChar>((bytes[i] << 8) | bytes[i + 1])
                            : static_cast<UniChar>((bytes[i + 1] << 8) | bytes[i]);
            out.push_back(c);
        }
        return true;
    }
    return false;
}

// Converts chars[from, from+len) into the encoding. Stops at the first
// character without a form when lossByte is 0, or when maxBytes would be
// exceeded (when buffer is set). Returns the UTF-16 units converted.
CFIndex Encode(const std::u16string& chars, CFIndex from, CFIndex len, CFStringEncoding enc,
               UInt8 lossByte, bool external, UInt8* buffer, CFIndex maxBytes, CFIndex* usedBytes)
{
    CFIndex used = 0;
    // Adds the bytes of one character, or none of them if they do not fit, so the output never
    // ends inside a character. Without a buffer it only counts, which lets a caller measure the
    // size first.
    auto put = [&](const UInt8* b, CFIndex n) -> bool {
        if (buffer) {
            if (used + n > maxBytes)
                return false;
            std::memcpy(buffer + used, b, static_cast<size_t>(n));
        }
        used += n;
        return true;
    };
    CFIndex done = 0;
    bool utf16 = IsUTF16(enc);
    // Plain UTF-16 is written big-endian only in external form, where the FE FF mark goes in
    // front; otherwise the low byte comes first, matching what Decode expects for the same flag.
    bool big = enc == kCFStringEncodingUTF16BE || (enc == kCFStringEncodingUTF16 && external);
    if (utf16 && external && enc == kCFStringEncodingUTF16) {
        const UInt8 bom[2] = {0xFE, 0xFF};
        if (!put(bom, 2)) {
            // With no room even for the mark, nothing is converted. When the mark does fit, it
            // counts in the used bytes but not in the returned units.
            if (usedBytes)
                *usedBytes = used;
            return 0;
        }
    }
    while (done < len) {
        UniChar c = chars[static_cast<size_t>(from + done)];
        UInt8 tmp[4];
        CFIndex n = 0;
        CFIndex units = 1;
        bool ok = true;
        if (utf16) {
            tmp[0] = big ? static_cast<UInt8>(c >> 8) : static_cast<UInt8>(c & 0xFF);
            tmp[1] = big ? static_cast<UInt8>(c & 0xFF) : static_cast<UInt8>(c >> 8);
            n = 2;
        } else if (enc == kCFStringEncodingUTF8) {
            UInt32 cp = c;
            // A pair is joined only when both halves lie inside the range; a range that ends
            // between them leaves a lone half. D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600
            // and uses up two units.
            if (IsHigh(c) && done + 1 < len && IsLow(chars[static_cast<size_t>(from + done + 1)])) {
                cp = 0x10000 + ((static_cast<UInt32>(c) - 0xD800) << 10) +
                     (chars[static_cast<size_t>(from + done + 1)] - 0xDC00);
                units = 2;
            } else if (IsHigh(c) || IsLow(c)) {
                ok = false;  // a lone half of a pair has no UTF-8 form
            }
            if (ok) {
                std::string utf8;
                AppendUTF8(utf8, cp);
                std::memcpy(tmp + n, utf8.data(), utf8.size());
                n += static_cast<int>(utf8.size());
            }
        } else {
            // One byte per UTF-16 unit, so that a lossy conversion is exactly
            // as long as the string (callers size their text by it).
            ok = EncodeByte(enc, c, tmp[0]);
            n = 1;
        }
        if (!ok) {
            // A loss byte of 0 means that no substitute is allowed, so the conversion ends before
            // this character and the returned count shows where.
            if (lossByte == 0)
                break;
            tmp[0] = lossByte;
            n = 1;
        }
        if (!put(tmp, n))
            break;
        // Advances only after the bytes were accepted, so done and used describe the same stretch
        // of text. A surrogate pair written as UTF-8 moves done by 2 and used by 4.
        done += units;
    }
    if (usedBytes)
        *usedBytes = used;
    return done;
}

// Lowercases ASCII, the Latin 1 capitals and four further letters of Windows Latin 1; other
// characters come back unchanged. 0xD7 is left out because it is the multiplication sign, not a
// capital.
UniChar FoldCase(UniChar c)
{
    if (c >= 'A' && c <= 'Z')
        return static_cast<UniChar>(c + 32);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return static_cast<UniChar>(c + 32);
    if (c == 0x0152)
        return 0x0153;
    if (c == 0x0178)
        return 0x00FF;
    if (c == 0x0160 || c == 0x017D)
        return static_cast<UniChar>(c + 1);
    return c;
}

bool IsDigit(UniChar c) { return c >= '0' && c <= '9'; }

}  // namespace

namespace qycf {

UniChar MacRomanToUnicode(UInt8 b) { return b < 0x80 ? b : kMacRomanHigh[b - 0x80]; }

bool MacRomanFromUnicode(UniChar c, UInt8& out)
{
    if (c < 0x80) {
        out = static_cast<UInt8>(c);
        return true;
    }
    // The reverse table is built from kMacRomanHigh on the first call and kept, so the two
    // directions cannot drift apart. The language makes this initialization run once even when
    // several threads arrive together.
    static const std::map<UniChar, UInt8> sReverse = [] {
        std::map<UniChar, UInt8> m;
        for (int i = 0; i < 128; ++i)
            m[kMacRomanHigh[i]] = static_cast<UInt8>(0x80 + i);
        return m;
    }();
    auto it = sReverse.find(c);
    if (it == sReverse.end())
        return false;
    out = it->second;
    return true;
}

// On bad input the result may hold the text before the error, so a caller that cares has to pass
// ok.
std::u16string FromUTF8(const std::string& s, bool* ok)
{
    std::u16string out;
    bool good = DecodeUTF8(reinterpret_cast<const UInt8*>(s.data()), s.size(), out);
    if (ok)
        *ok = good;
    return out;
}

std::string ToUTF8(const std::u16string& s)
{
    std::string out;
    // Three bytes per unit is the worst case: a single unit needs at most three, and a pair needs
    // four for its two units. Encode therefore cannot run out of room, and the string is cut to
    // the used size afterwards. A lone surrogate becomes a question mark.
    out.resize(s.size() * 3);
    CFIndex used = 0;
    Encode(s, 0, static_cast<CFIndex>(s.size()), kCFStringEncodingUTF8, '?', false,
           reinterpret_cast<UInt8*>(out.data()), static_cast<CFIndex>(out.size()), &used);
    out.resize(static_cast<size_t>(used));
    return out;
}

CFStringRef MakeString(std::u16string s) { return new QYCFString(std::move(s)); }

}  // namespace qycf

bool QYCFString::Equals(const QYCFObject& other) const
{
    // The cast is unchecked, so other must already be known to be a string.
    return chars == static_cast<const QYCFString&>(other).chars;
}

CFHashCode QYCFString::Hash() const
{
    // Mixes in the units one by one, so that their order counts. It reads the same units that
    // Equals compares, which keeps equal strings on equal hashes; a change to one must be matched
    // in the other.
    UInt64 h = 1469598103934665603ULL;
    for (UniChar c : chars) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    return static_cast<CFHashCode>(h);
}

CFTypeID CFStringGetTypeID() { return kQYCFTypeIDString; }

CFStringEncoding CFStringGetSystemEncoding() { return kCFStringEncodingMacRoman; }

Boolean CFStringIsEncodingAvailable(CFStringEncoding encoding)
{
    return IsSingleByte(encoding) || IsUTF16(encoding) || encoding == kCFStringEncodingUTF8;
}

// An upper bound in bytes for a length in UTF-16 units, found without looking at any text: 10
// units need at most 10, 20 or 30 bytes. An encoding that is not supported gives kCFNotFound.
CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding)
{
    if (IsSingleByte(encoding))
        return length;
    if (IsUTF16(encoding))
        return length * 2;
    if (encoding == kCFStringEncodingUTF8)
        return length * 3;
    return kCFNotFound;
}

CFStringRef CFStringCreateWithBytes(CFAllocatorRef, const UInt8* bytes, CFIndex numBytes,
                                    CFStringEncoding encoding, Boolean isExternalRepresentation)
{
    // Null bytes are accepted only together with a count of 0. A negative count has to be stopped
    // here, before the cast to size_t turns it into a huge one.
    if (numBytes < 0 || (numBytes > 0 && !bytes))
        return nullptr;
    std::u16string s;
    if (!Decode(bytes, static_cast<size_t>(numBytes), encoding, isExternalRepresentation, s))
        return nullptr;
    return qycf::MakeString(std::move(s));
}

CFStringRef CFStringCreateWithCString(CFAllocatorRef alloc, const char* cStr,
                                      CFStringEncoding encoding)
{
    if (!cStr)
        return nullptr;
    return CFStringCreateWithBytes(alloc, reinterpret_cast<const UInt8*>(cStr),
                                   static_cast<CFIndex>(std::strlen(cStr)), encoding, false);
}

CFStringRef CFStringCreateWithCharacters(CFAllocatorRef, const UniChar* chars, CFIndex numChars)
{
    if (numChars < 0 || (numChars > 0 && !chars))
        return nullptr;
    return qycf::MakeString(std::u16string(chars, chars + numChars));
}

CFStringRef CFStringCreateWithPascalString(CFAllocatorRef alloc, ConstStr255Param pStr,
                                           CFStringEncoding encoding)
{
    if (!pStr)
        return nullptr;
    // The first byte of a Pascal string is its length and the text starts after it, so zero bytes
    // inside the text are kept, unlike with a C string.
    return CFStringCreateWithBytes(alloc, pStr + 1, pStr[0], encoding, false);
}

CFStringRef CFStringCreateCopy(CFAllocatorRef, CFStringRef theString)
{
    if (!theString)
        return nullptr;
    // Makes a separate object with its own characters, so later changes to the source do not show
    // in the copy.
    return qycf::MakeString(theString->chars);
}

CFStringRef CFStringCreateWithSubstring(CFAllocatorRef, CFStringRef str, CFRange range)
{
    // The range must lie wholly inside the string; it is not clipped. An empty range at the very
    // end is allowed and gives an empty string.
    if (!str || range.location < 0 || range.length < 0 ||
        range.location + range.length > static_cast<CFIndex>(str->chars.size()))
        return nullptr;
    return qycf::MakeString(str->chars.substr(static_cast<size_t>(range.location),
                                              static_cast<size_t>(range.length)));
}

// The maximum length argument is ignored here and in the mutable copy below, so the string can
// grow freely.
CFMutableStringRef CFStringCreateMutable(CFAllocatorRef, CFIndex) { return new QYCFString; }

CFMutableStringRef CFStringCreateMutableCopy(CFAllocatorRef, CFIndex, CFStringRef theString)
{
    return new QYCFString(theString ? theString->chars : std::u16string());
}

void CFStringAppend(CFMutableStringRef theString, CFStringRef appendedString)
{
    if (theString && appendedString)
        theString->chars += appendedString->chars;
}

void CFStringAppendCString(CFMutableStringRef theString, const char* cStr,
                           CFStringEncoding encoding)
{
    if (!theString || !cStr)
        return;
    // Decodes into a separate string first, because Decode clears its output and can fail halfway.
    // Bytes that are not valid in the encoding thus leave theString unchanged.
    std::u16string s;
    if (Decode(reinterpret_cast<const UInt8*>(cStr), std::strlen(cStr), encoding, false, s))
        theString->chars += s;
}

void CFStringAppendCharacters(CFMutableStringRef theString, const UniChar* chars, CFIndex numChars)
{
    if (theString && chars && numChars > 0)
        theString->chars.append(chars, chars + numChars);
}

CFIndex CFStringGetLength(CFStringRef theString)
{
    return theString ? static_cast<CFIndex>(theString->chars.size()) : 0;
}

UniChar CFStringGetCharacterAtIndex(CFStringRef theString, CFIndex idx)
{
    // An index outside the string gives 0, which a character of value 0 in the text gives as well.
    if (!theString || idx < 0 || idx >= static_cast<CFIndex>(theString->chars.size()))
        return 0;
    return theString->chars[static_cast<size_t>(idx)];
}

void CFStringGetCharacters(CFStringRef theString, CFRange range, UniChar* buffer)
{
    if (!theString || !buffer || range.location < 0 || range.length <= 0 ||
        range.location + range.length > static_cast<CFIndex>(theString->chars.size()))
        return;
    // Copies raw units without a terminator. The buffer must have room for range.length units; a
    // refused range leaves it untouched.
    std::memcpy(buffer, theString->chars.data() + range.location,
                static_cast<size_t>(range.length) * sizeof(UniChar));
}

Boolean CFStringGetCString(CFStringRef theString, char* buffer, CFIndex bufferSize,
                           CFStringEncoding encoding)
{
    if (!buffer || bufferSize <= 0)
        return false;
    buffer[0] = '\0';
    if (!theString)
        return false;
    CFIndex len = static_cast<CFIndex>(theString->chars.size());
    CFIndex used = 0;
    // All or nothing: the loss byte is 0, so a character without a form ends the conversion, and
    // one byte is held back for the terminator. Success is judged by units converted, not by
    // bytes, since the two differ in UTF-8.
    CFIndex done = Encode(theString->chars, 0, len, encoding, 0, false,
                          reinterpret_cast<UInt8*>(buffer), bufferSize - 1, &used);
    if (done != len) {
        buffer[0] = '\0';
        return false;
    }
    buffer[used] = '\0';
    return true;
}

Boolean CFStringGetPascalString(CFStringRef theString, StringPtr buffer, CFIndex bufferSize,
                                CFStringEncoding encoding)
{
    if (!buffer || bufferSize <= 0)
        return false;
    buffer[0] = 0;
    if (!theString)
        return false;
    // The length byte can count to 255 at most, and it takes one byte of the buffer itself: a size
    // of 256 leaves 255 for text, a size of 32 leaves 31.
    CFIndex room = std::min<CFIndex>(255, bufferSize - 1);
    CFIndex len = static_cast<CFIndex>(theString->chars.size());
    CFIndex used = 0;
    CFIndex done = Encode(theString->chars, 0, len, encoding, 0, false, buffer + 1, room, &used);
    // Some text may already be in the buffer, but the length byte is still 0, so it reads as an
    // empty string.
    if (done != len)
        return false;
    buffer[0] = static_cast<UInt8>(used);
    return true;
}

CFIndex CFStringGetBytes(CFStringRef theString, CFRange range, CFStringEncoding encoding,
                         UInt8 lossByte, Boolean isExternalRepresentation, UInt8* buffer,
                         CFIndex maxBufLen, CFIndex* usedBufLen)
{
    if (usedBufLen)
        *usedBufLen = 0;
    // The encoding is checked here because Encode sends an unknown one down its single-byte
    // branch, where characters below 0x80 would pass.
    if (!theString || range.location < 0 || range.length < 0 ||
        range.location + range.length > static_cast<CFIndex>(theString->chars.size()) ||
        !CFStringIsEncodingAvailable(encoding))
        return 0;
    // Returns units converted, with the byte count going to usedBufLen. A null buffer measures
    // without writing, so the limit of 0 passed along with it has no effect.
    return Encode(theString->chars, range.location, range.length, encoding, lossByte,
                  isExternalRepresentation, buffer, buffer ? maxBufLen : 0, usedBufLen);
}

// Orders by unit value, not by the rules of a language; null counts as an empty string. The first
// difference decides, and if there is none the shorter string comes first.
CFComparisonResult CFStringCompare(CFStringRef theString1, CFStringRef theString2,
                                   CFStringCompareFlags compareOptions)
{
    static const std::u16string sEmpty;
    const std::u16string& a = theString1 ? theString1->chars : sEmpty;
    const std::u16string& b = theString2 ? theString2->chars : sEmpty;
    bool caseless = compareOptions & kCFCompareCaseInsensitive;
    bool numeric = compareOptions & kCFCompareNumerically;
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        // Digit runs that meet at the same point are compared as numbers: in "file010" and "file9"
        // the runs are 10 and 9, so the first is greater, though its 0 sorts before 9. Comparing
        // digits instead of converting them means that long runs cannot overflow.
        if (numeric && IsDigit(a[i]) && IsDigit(b[j])) {
            size_t ie = i, je = j;
            while (ie < a.size() && IsDigit(a[ie]))
                ++ie;
            while (je < b.size() && IsDigit(b[je]))
                ++je;
            size_t is = i, js = j;
            // Skips leading zeros but keeps the last digit, so that "000" is compared as "0".
            while (is + 1 < ie && a[is] == '0')
                ++is;
            while (js + 1 < je && b[js] == '0')
                ++js;
            // Without leading zeros, the run with more digits is the larger number; only runs of
            // equal length need a look at the digits.
            if (ie - is != je - js)
                return ie - is < je - js ? kCFCompareLessThan : kCFCompareGreaterThan;
            for (size_t k = 0; k < ie - is; ++k) {
                if (a[is + k] != b[js + k])
                    return a[is + k] < b[js + k] ? kCFCompareLessThan : kCFCompareGreaterThan;
            }
            // Equal numbers move both positions past their whole runs, which may differ in length:
            // "a007b" and "a7b" go on at b and compare as equal.
            i = ie;
            j = je;
            continue;
        }
        UniChar ca = caseless ? FoldCase(a[i]) : a[i];
        UniChar cb = caseless ? FoldCase(b[j]) : b[j];
        if (ca != cb)
            return ca < cb ? kCFCompareLessThan : kCFCompareGreaterThan;
        ++i;
        ++j;
    }
    if (i == a.size() && j == b.size())
        return kCFCompareEqualTo;
    return i == a.size() ? kCFCompareLessThan : kCFCompareGreaterThan;
}

Boolean CFStringHasPrefix(CFStringRef theString, CFStringRef prefix)
{
    if (!theString || !prefix)
        return false;
    // The comparison uses at most the characters the string has, so a string shorter than the
    // prefix does not match. An empty prefix matches any string.
    return theString->chars.compare(0, prefix->chars.size(), prefix->chars) == 0 &&
           theString->chars.size() >= prefix->chars.size();
}

Boolean CFStringHasSuffix(CFStringRef theString, CFStringRef suffix)
{
    // The length check has to come before the subtraction below, which would otherwise wrap around
    // and make compare throw.
    if (!theString || !suffix || suffix->chars.size() > theString->chars.size())
        return false;
    return theString->chars.compare(theString->chars.size() - suffix->chars.size(),
                                    suffix->chars.size(), suffix->chars) == 0;
}

CFStringRef QYCFStringMakeConstantString(const char* cStr)
{
    static std::mutex sMutex;
    static auto* sTable = new std::map<std::string, CFStringRef>;  // lives to the end
    // Held across both lookup and insertion, so that two threads asking for the same new text get
    // one object and not two.
    std::lock_guard<std::mutex> lock(sMutex);
    // The key is the raw bytes, so the same literal gives the same pointer each time. Null shares
    // the entry of the empty string.
    std::string key(cStr ? cStr : "");
    auto it = sTable->find(key);
    if (it != sTable->end())
        return it->second;
    bool ok = false;
    std::u16string chars = qycf::FromUTF8(key, &ok);
    // Decode clears whatever the failed UTF-8 attempt left in chars, and it cannot fail here,
    // because every byte has a Mac Roman character.
    if (!ok)  // not UTF-8: take the bytes as Mac Roman
        Decode(reinterpret_cast<const UInt8*>(key.data()), key.size(), kCFStringEncodingMacRoman,
               false, chars);
    auto* s = new QYCFString(std::move(chars));
    // The table hands this object out again on later calls, so it is marked immortal before it is
    // stored or returned.
    s->immortal = true;
    sTable->emplace(key, s);
    return s;
}
