// Character and length-prefixed string routines.
#include "SClass/Strings/StringUtilities.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacErrors.h"
#include "Platform/Toolbox/Resources.h"
#include "SClass/FunctionLibraries/SStdLib.h"
#include "SClass/MemoryMgmt/SMemoryManager.h"
#include "SClass/Utilities/UFailedCheck.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Upper and lower case lie 32 apart in ASCII, so 'a' (97) becomes 'A' (65). Bytes above 127 stay
// as they are, so accented letters must match exactly.
inline unsigned char Fold(unsigned char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c;
}

// Text of at most 255 characters into a length-prefixed string.
void SetPString(unsigned char* out, const char* text, size_t n)
{
    // The length byte can hold no more than 255, so longer text is cut here.
    n = std::min<size_t>(n, 255);
    std::memcpy(out + 1, text, n);
    out[0] = static_cast<unsigned char>(n);
}

}  // namespace

// ---- characters -------------------------------------------------------------------------

bool IsAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsSpace(char c)
{
    return c == ' ';
}

bool IsWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

char ToUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

// ---- C strings ----------------------------------------------------------------------------

bool CaselessCmp(const char* a, const char* b)
{
    if (!a || !b) return !a && !b;
    for (;; ++a, ++b) {
        // This test must come before the check for the end: a NUL folds to itself, so strings of
        // different length mismatch at the shorter one's NUL and neither is read past its end.
        if (Fold(static_cast<unsigned char>(*a)) != Fold(static_cast<unsigned char>(*b))) return false;
        if (*a == 0) return true;
    }
}

SInt32 CountTabsBeforeCR(const char* text, SInt32 n)
{
    SInt32 tabs = 0;
    // The index is tested before the character is read, so text need not end in a NUL within n
    // characters; n of zero or less gives 0.
    for (SInt32 i = 0; i < n && text[i] != '\r' && text[i] != 0; ++i)
        if (text[i] == '\t') ++tabs;
    return tabs;
}

SInt32 CountCRs(const char* text, SInt32 n)
{
    SInt32 crs = 0;
    for (SInt32 i = 0; i < n && text[i] != 0; ++i)
        if (text[i] == '\r') ++crs;
    return crs;
}

SInt32 CharsTilDelim(const char* text, char delimiter)
{
    if (!text) return 0;
    SInt32 n = 0;
    while (text[n] != 0 && text[n] != delimiter) ++n;
    return n;
}

// ---- length-prefixed strings ----------------------------------------------------------------

void StrCopy(const unsigned char* source, unsigned char* destination, short maximum)
{
    // A negative maximum counts as 0 and gives an empty string; otherwise the smaller of the
    // source length and maximum is copied.
    SInt32 n = std::min<SInt32>(source[0], std::max<SInt32>(maximum, 0));
    std::memmove(destination + 1, source + 1, static_cast<size_t>(n));
    destination[0] = static_cast<unsigned char>(n);
}

void C2PCopy(const char* source, unsigned char* destination, short maximum)
{
    AssertMsg_(destination, "destPstr");
    if (!source) {
        destination[0] = 0;
        return;
    }
    size_t limit = static_cast<size_t>(std::clamp<SInt32>(maximum, 0, 255));
    // strnlen looks at no more than limit characters, so the source needs a NUL only if it is
    // shorter than that.
    SetPString(destination, source, strnlen(source, limit));
}

void P2CCopy(const unsigned char* source, char* destination)
{
    // A null destination is tolerated only on this path; with text to copy, the assertion below
    // requires one.
    if (!source || source[0] == 0) {
        if (destination) destination[0] = 0;
        return;
    }
    AssertMsg_(destination, "outCstr");
    std::memmove(destination, source + 1, source[0]);
    destination[source[0]] = 0;
}

void PStrCat(short count, unsigned char* destination, ...)
{
    count = std::min<short>(count, 30);
    va_list args;
    va_start(args, destination);
    // Starting at 1 accounts for the destination, which count includes: a count of 3 reads two
    // further arguments. Passing a count larger than the real number would read arguments that do
    // not exist.
    for (short i = 1; i < count; ++i) {
        const unsigned char* s = va_arg(args, const unsigned char*);
        SInt32 room = 255 - destination[0];
        if (room <= 0) break;
        // With 250 characters present and 10 to add, room is 5, so five are copied and the next
        // pass leaves the loop.
        SInt32 n = std::min<SInt32>(s[0], room);
        std::memmove(destination + 1 + destination[0], s + 1, static_cast<size_t>(n));
        destination[0] = static_cast<unsigned char>(destination[0] + n);
    }
    va_end(args);
}

void PStrAllUpper(unsigned char* s)
{
    // The index is wider than a byte so that the loop can end when the length is 255; a byte
    // counter would wrap to 0.
    for (SInt32 i = 1; i <= s[0]; ++i) s[i] = Fold(s[i]);
}

bool PStrCaselessCmp(const unsigned char* a, const unsigned char* b)
{
    if (a[0] != b[0]) return false;
    for (SInt32 i = 1; i <= a[0]; ++i)
        if (Fold(a[i]) != Fold(b[i])) return false;
    return true;
}

SInt32 PStrCmp(const unsigned char* a, const unsigned char* b)
{
    SInt32 n = std::min(a[0], b[0]);
    // Bytes compare as unsigned, so those above 127 sort after all ASCII. When the shorter string
    // is a prefix, the lengths decide: "AB" against "ABC" gives -1.
    for (SInt32 i = 1; i <= n; ++i)
        if (a[i] != b[i]) return SInt32(a[i]) - SInt32(b[i]);
    return SInt32(a[0]) - SInt32(b[0]);
}

void RemoveSurroundingWhitespace(unsigned char* s)
{
    SInt32 first = 1;
    SInt32 last = s[0];
    while (first <= last && IsWhiteSpace(static_cast<char>(s[first]))) ++first;
    while (last >= first && IsWhiteSpace(static_cast<char>(s[last]))) --last;
    // Two spaces, "ab" and one space have length 5: first stops at 3 and last at 4, so n is 2. In
    // a string that is all blanks, first ends one past last and n is 0.
    SInt32 n = last - first + 1;
    if (n > 0 && first > 1) std::memmove(s + 1, s + first, static_cast<size_t>(n));
    s[0] = static_cast<unsigned char>(std::max<SInt32>(n, 0));
}

// ---- reading from a memory cursor ---------------------------------------------------------------

void LoadFieldFromStream(char*& cursor, unsigned char* field, char delimiter)
{
    SInt32 ct = 0;
    const char* p = cursor;
    while (*p != delimiter && *p != 0) {
        // Check before writing: the field holds at most 255 characters.
        AssertMsg_(ct < 255, "ct < 256");
        field[++ct] = static_cast<unsigned char>(*p++);
    }
    field[0] = static_cast<unsigned char>(ct);
    cursor = const_cast<char*>(p) + 1;
}

void LoadFieldFromStream(char** cursor, unsigned char* field, char delimiter)
{
    LoadFieldFromStream(*cursor, field, delimiter);
}

SInt32 LoadHandleFromStream(char*& cursor, char**& handle, SInt32* limit)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(cursor);
    // Joining the bytes by shifts makes the result independent of the machine's byte order: 0, 0,
    // 1, 2 gives 258. A set top bit makes n negative, which the tests below handle.
    SInt32 n = static_cast<SInt32>((UInt32(p[0]) << 24) | (UInt32(p[1]) << 16) | (UInt32(p[2]) << 8) | UInt32(p[3]));
    cursor += 4;
    if (limit) {
        // The limit is compared with the data length alone; the four length bytes are not counted
        // in it.
        if (n < 0 || n > *limit) {
            handle = SMemoryManager::MyNewHandle(0, __FILE__, __LINE__, kStreamValueUntagged);
            *limit = -1;
            return 0;
        }
    } else if (n < 0) {
        handle = nullptr;
        return 0;
    }
    // Tested before allocating, so an absurd length is reported as bad data and not as a lack of
    // memory.
    if (n >= MoreMemoryThanWeCanConceiveOf) Throw_(err_BadStreamData);
    handle = SMemoryManager::MyNewHandle(n, __FILE__, __LINE__, kStreamValueUntagged);
    if (!handle) Throw_(memFullErr);
    if (n > 0) std::memcpy(*handle, cursor, static_cast<size_t>(n));
    cursor += n;
    return n;
}

// ---- points and rectangles ------------------------------------------------------------------------

void PointToString(Point pt, char* out)
{
    // The horizontal value is written first, and out must have room for 256 bytes.
    std::snprintf(out, 256, "( %ld, %ld )", static_cast<long>(pt.h), static_cast<long>(pt.v));
}

void PointToString(Point pt, unsigned char* out)
{
    char text[256];
    PointToString(pt, text);
    SetPString(out, text, std::strlen(text));
}

void RectToString(Rect r, char* out)
{
    // The text goes left, top, right, bottom: top 10, left 20, bottom 110, right 220 gives "( 20,
    // 10, 220, 110 )".
    std::snprintf(out, 256, "( %ld, %ld, %ld, %ld )", static_cast<long>(r.left), static_cast<long>(r.top),
                  static_cast<long>(r.right), static_cast<long>(r.bottom));
}

void RectToString(Rect r, unsigned char* out)
{
    char text[256];
    RectToString(r, text);
    SetPString(out, text, std::strlen(text));
}

void StringToRect(unsigned char*, Rect&)
{
    TBDAlert();
}

// ---- system strings ------------------------------------------------------------------------------------

void GetSystemString(unsigned char* out, ESystemString kind)
{
    static const SInt16 kResourceIDs[] = {-16096, -16413, -16395, -8192};
    out[0] = 0;
    if (kind >= 1 && kind <= 4) {
        std::string text;
        // A missing resource and an empty one are treated alike: both fall back to string 8 of
        // list 143.
        if (!QyGetStringResource(kResourceIDs[kind - 1], text) || text.empty())
            QyGetIndString(143, 8, text);
        SetPString(out, text.data(), text.size());
        return;
    }
    if (kind == kSystemStringVersion) {
        // The running kernel's release, its first three numbers.
        long major = 0, minor = 0, patch = 0;
        struct utsname names;
        // Numbers that cannot be read keep their 0, so a release "6.5-rc1" gives "6.5.0", and a
        // failing uname gives "0.0.0".
        if (uname(&names) == 0) std::sscanf(names.release, "%ld.%ld.%ld", &major, &minor, &patch);
        char text[96];
        std::snprintf(text, sizeof text, "%ld.%ld.%ld", major, minor, patch);
        SetPString(out, text, std::strlen(text));
        return;
    }
    // A kind outside 1 to 5 gets visible text instead of an empty string.
    SetPString(out, "Huh?", 4);
}

std::vector<std::string> SplitAt(std::string_view text, char separator)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        // "a,,b" split at the comma gives "a", "" and "b". After a trailing separator, start
        // equals the text's size, which substr accepts, and a last empty field is added.
        fields.emplace_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos)
            return fields;
        start = at + 1;
    }
}
