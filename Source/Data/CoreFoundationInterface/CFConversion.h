#pragma once
// The CoreFoundation form of the application's scalar and record types.
//
// MakeCFType(value) creates a new CoreFoundation value that the caller
// releases (except the two shared booleans, which need no release).
// ConvertCFValue(cfValue, out) reads a value into an application value and
// returns true on success; it never throws. A null value, or one of another
// kind than expected, gives false and leaves out unchanged unless noted.
// Text crosses in the system encoding (Mac Roman).
#include "Platform/CoreFoundation/CoreFoundation.h"
#include "Platform/Toolbox/MacTypes.h"

class SString;
class SStringArray;
class SStringTable;
class SHandleArray;
struct SVColumn;
struct FSSpec;

// ---- names and keys ---------------------------------------------------------------

// The index of the first of count entries equal to name without regard to
// case, or notFound.
SInt32 FindInStringArray(const SString& name, const char* const* table, SInt32 count,
                         SInt32 notFound);

// The stored names of one enumerated value, each standing for a value:
// code(i) when the table has codes, else first + i. A name no entry has
// reads as the value of entry readDefault (-1: first - 1). A value no entry
// has writes entry writeDefault or, with kCFNearestName, the first or the
// last entry, whichever end the value lies beyond.
constexpr SInt32 kCFNearestName = -1;
struct CFEnumTable {
    const char* const* names;
    SInt32 count;
    SInt32 readDefault;
    SInt32 writeDefault = kCFNearestName;
    SInt32 first = 0;
    SInt64 (*code)(SInt32 index) = nullptr;
};

// The value of entry index.
SInt64 CFEnumValueAt(const CFEnumTable& table, SInt32 index);
// The value a stored name stands for, matched without regard to case.
SInt64 CFEnumValueOf(const CFEnumTable& table, const SString& name);
// The name stored for value.
const char* CFEnumNameOf(const CFEnumTable& table, SInt64 value);
// A new CFString of the name stored for value.
CFStringRef EnumToCFType(const CFEnumTable& table, SInt64 value);
// The value a CFString names; false (value unchanged) unless it is a string.
bool CFTypeToEnumValue(CFTypeRef name, const CFEnumTable& table, SInt64& value);
template <class T>
bool CFTypeToEnum(CFTypeRef name, const CFEnumTable& table, T& value)
{
    SInt64 read = 0;
    if (!CFTypeToEnumValue(name, table, read))
        return false;
    value = static_cast<T>(read);
    return true;
}

// A constant CFString of a key's text (made once, never released).
CFStringRef CFKey(const char* text);

// Rect: "Top", "Left", "Right", "Bottom".
constexpr SInt32 kCFNRectTags = 4;
extern const char* const kCFRectTags[kCFNRectTags];

// RGBColor: "Name", or "Red", "Green", "Blue".
extern const char* const kCFColorTag1;
extern const char* const kCFColorTag2;
extern const char* const kCFColorTag3;
extern const char* const kCFColorTag4;
constexpr SInt32 kCFNColors = 9;
extern const char* const kCFColor[kCFNColors];
extern const RGBColor kCFRGBColors[kCFNColors];

// TextTraitsRecord: "Size", "Style", "Justification", "Mode", "Color",
// "FontNumber", "FontName".
constexpr SInt32 kCFNTextTraitsTags = 7;
extern const char* const kCFTextTraitsTag[kCFNTextTraitsTags];
constexpr SInt32 kCFNTextJustifications = 4;
extern const char* const kCFTextJustification[kCFNTextJustifications];   // value = index - 2
constexpr SInt32 kCFNTextModes = 4;
extern const char* const kCFTextMode[kCFNTextModes];

// SVColumn: "Tab Position", "Column Width", "Justification", "Value Type",
// "Heading".
constexpr SInt32 kCFNSVColumnTags = 5;
extern const char* const kCFSVColumnTags[kCFNSVColumnTags];
constexpr SInt32 kCFNSVColumnJustifications = 3;
extern const char* const kCFSVColumnJustification[kCFNSVColumnJustifications];
constexpr SInt32 kCFNSVColumnTypes = 20;
extern const char* const kCFSVColumnTypes[kCFNSVColumnTypes];

// SHandleArray elements: "Type" and "Data".
extern const char* const kCFHandleArrayType;
extern const char* const kCFHandleArrayHandle;

// ---- scalars ------------------------------------------------------------------------

CFBooleanRef MakeCFType(bool value);              // shared constant, not owned
CFBooleanRef MakeCFType(unsigned char flag);      // non-zero is true; not owned
CFNumberRef MakeCFType(SInt16 value);
CFNumberRef MakeCFType(SInt32 value);
CFNumberRef MakeCFType(UInt32 value);             // 64-bit number, zero-extended
CFNumberRef MakeCFType(SInt64 value);
CFNumberRef MakeCFType(long long value);
CFNumberRef MakeCFType(float value);
CFNumberRef MakeCFType(double value);
CFStringRef MakeCFType(const SString& text);      // bytes up to the first NUL
CFStringRef MakeCFType(const unsigned char* pstr); // length-prefixed
CFDataRef MakeCFType(char** handle);              // null handle: empty data
CFURLRef MakeCFType(const FSSpec& spec);          // null when the file cannot be resolved
CFDictionaryRef MakeCFType(const Rect& rect);
CFArrayRef MakeCFType(SStringArray& strings);
// A C string would otherwise turn into a boolean or an untyped value.
void MakeCFType(const char*) = delete;

bool ConvertCFValue(CFTypeRef value, bool& out);
bool ConvertCFValue(CFTypeRef value, unsigned char& out);   // a boolean; 0 or 1
bool ConvertCFValue(CFTypeRef value, SInt8& out);
bool ConvertCFValue(CFTypeRef value, SInt16& out);
bool ConvertCFValue(CFTypeRef value, UInt16& out);          // only 0..65535
bool ConvertCFValue(CFTypeRef value, SInt32& out);
bool ConvertCFValue(CFTypeRef value, UInt32& out);          // only 0..4294967295
bool ConvertCFValue(CFTypeRef value, SInt64& out);
bool ConvertCFValue(CFTypeRef value, long long& out);
bool ConvertCFValue(CFTypeRef value, float& out);
bool ConvertCFValue(CFTypeRef value, SString& out);
// A new handle (memory manager) with a copy of the data; the caller owns it.
bool ConvertCFValue(CFTypeRef value, char**& out);
// Into a 256-byte length-prefixed target; false when it does not fit in 255.
bool ConvertCFValue(CFTypeRef value, unsigned char* pstr);
// Into a narrower length-prefixed target of maxLength characters (plus the
// length byte); a longer text is cut to maxLength.
bool ConvertCFValue(CFTypeRef value, unsigned char* pstr, SInt32 maxLength);

// ---- records ------------------------------------------------------------------------

bool ConvertCFValue(CFTypeRef value, Rect& out);            // in place, key by key
bool ConvertCFValue(CFTypeRef value, RGBColor& out);        // changed only on success
bool ConvertCFValue(CFTypeRef value, TextTraitsRecord& out); // changed only on success
bool ConvertCFValue(CFTypeRef value, SVColumn& out);        // in place, key by key
bool ConvertCFValue(CFTypeRef value, SHandleArray& out);    // cleared first, always
bool ConvertCFValue(CFTypeRef value, SStringArray& out);    // in place, not cleared
bool ConvertCFValue(CFTypeRef value, SStringTable& out);    // in place, not cleared

// ---- URLs ---------------------------------------------------------------------------

// A new URL from text; a text without "%" is percent-escaped first. Null
// when the text is no valid URL.
CFURLRef URLToCFType(const SString& text);
