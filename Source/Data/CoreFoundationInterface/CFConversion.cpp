/*
 * Converts plain values, strings, handles, files and small records to CoreFoundation objects and
 * back. MakeCFType builds objects that the caller releases, except for booleans, which are shared
 * constants. ConvertCFValue checks the kind of the value first and returns false when it does not
 * fit or is null, so the result of a dictionary lookup can be passed on without a test. The record
 * and array forms are built from the scalar ones, and names of enumerated values go through a
 * CFEnumTable. Text crosses in the system encoding, and running out of memory while reading text
 * is reported as false.
 */
#include "Source/Data/CoreFoundationInterface/CFConversion.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/Files.h"
#include "Platform/Toolbox/MacErrors.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/ListsAndIterators/SHandleArray.h"
#include "SClass/ListsAndIterators/SwappableArrays.h"
#include "SClass/MemoryMgmt/SMemoryManager.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SStringTable.h"

#include <cstring>
#include <new>
#include <vector>

// ---- tables ---------------------------------------------------------------------------

const char* const kCFRectTags[kCFNRectTags] = {"Top", "Left", "Right", "Bottom"};

const char* const kCFColorTag1 = "Name";
const char* const kCFColorTag2 = "Red";
const char* const kCFColorTag3 = "Green";
const char* const kCFColorTag4 = "Blue";

// Runs parallel to kCFRGBColors: the index found for a name selects the colour.
const char* const kCFColor[kCFNColors] = {"Undefined", "White", "Black", "Blue", "Red",
                                          "Green", "Cyan", "Yellow", "Purple"};

// Index 0 is the colour that means "no fill".
const RGBColor kCFRGBColors[kCFNColors] = {{1, 0, 0}, kWhite, kBlack, kBlue, kRed,
                                           kGreen, kCyan, kYellow, kPurple};

const char* const kCFTextTraitsTag[kCFNTextTraitsTags] = {
    "Size", "Style", "Justification", "Mode", "Color", "FontNumber", "FontName"};
const char* const kCFTextJustification[kCFNTextJustifications] = {"Left", "Right", "Default",
                                                                   "Center"};
const char* const kCFTextMode[kCFNTextModes] = {"srcCopy", "srcOr", "srcXor", "srcBic"};

const char* const kCFSVColumnTags[kCFNSVColumnTags] = {"Tab Position", "Column Width",
                                                       "Justification", "Value Type", "Heading"};
const char* const kCFSVColumnJustification[kCFNSVColumnJustifications] = {"Left", "Center",
                                                                          "Right"};
const char* const kCFSVColumnTypes[kCFNSVColumnTypes] = {
    "IconRegion",  "Name",        "Statistic",       "Count",
    "Frequency",   "Keyword",     "Stain Match",     "Compensation Matrix Name",
    "Filename",    "Sample Time", "Annotation",      "Gate Parameters",
    "Gate Coordinates", "Magnetic Offset Vector", "Compensation Matrix", "File Path",
    "Indented Name", "FCS Version", "", ""};

namespace {

// The names read into text traits (justification is the index - 2) and
// columns.
constexpr CFEnumTable kTextJustificationNames = {kCFTextJustification, kCFNTextJustifications, 2,
                                                 kCFNearestName, -2};
constexpr CFEnumTable kTextModeNames = {kCFTextMode, kCFNTextModes, 1};
constexpr CFEnumTable kSVColumnJustificationNames = {kCFSVColumnJustification, kCFNSVColumnJustifications, 0};
// An unknown column type takes index 2, "Statistic".
constexpr CFEnumTable kSVColumnTypeNames = {kCFSVColumnTypes, kCFNSVColumnTypes, 2};

}  // namespace

const char* const kCFHandleArrayType = "Type";
const char* const kCFHandleArrayHandle = "Data";

namespace {

// The null test must come before CFGetTypeID, which cannot take null; a missing dictionary key
// therefore just fails the check.
bool IsKind(CFTypeRef value, CFTypeID kind)
{
    return value && CFGetTypeID(value) == kind;
}

// type must describe T exactly, since CFNumberGetValue writes through the raw address of out. When
// the number does not fit, it returns false but may still have stored an approximate value, so out
// can change on failure.
template <class T>
bool ReadNumber(CFTypeRef value, CFNumberType type, T& out)
{
    if (!IsKind(value, CFNumberGetTypeID()))
        return false;
    return CFNumberGetValue(static_cast<CFNumberRef>(value), type, &out);
}

CFDictionaryRef AsDictionary(CFTypeRef value)
{
    return IsKind(value, CFDictionaryGetTypeID()) ? static_cast<CFDictionaryRef>(value) : nullptr;
}

CFTypeRef Lookup(CFDictionaryRef dict, const char* key)
{
    return CFDictionaryGetValue(dict, CFKey(key));
}

// The characters of a CFString in the system encoding, '?' for the ones it
// lacks.
bool StringBytes(CFStringRef string, std::vector<UInt8>& bytes)
{
    CFIndex length = CFStringGetLength(string);
    bytes.resize(static_cast<size_t>(length));
    // An empty string is a success; without this exit, the 0 characters converted below would
    // count as a failure.
    if (length == 0)
        return true;
    CFIndex used = 0;
    CFIndex done = CFStringGetBytes(string, CFRangeMake(0, length), CFStringGetSystemEncoding(),
                                    '?', false, bytes.data(), length, &used);
    if (done == 0)
        return false;
    bytes.resize(static_cast<size_t>(used));
    return true;
}

// Tells lack of memory, which the readers report as false, from other exceptions, which they pass
// on.
bool IsMemoryFailure(const LException& e)
{
    return e.GetErrorCode() == memFullErr;
}

}  // namespace

// Compares without regard to case and gives the first match. notFound is returned as it is, so it
// can be a default index or -1.
SInt32 FindInStringArray(const SString& name, const char* const* table, SInt32 count,
                         SInt32 notFound)
{
    for (SInt32 i = 0; i < count; ++i) {
        SStringSt entry(table[i]);
        if (entry.IsEqualCaseless(name))
            return i;
    }
    return notFound;
}

// The table's code function maps the index when there is one; otherwise values run on from first.
// In the justification table first is -2, so index 3, "Center", has the value 1. A negative index
// skips the function and counts down from first.
SInt64 CFEnumValueAt(const CFEnumTable& table, SInt32 index)
{
    return table.code != nullptr && index >= 0 ? table.code(index) : static_cast<SInt64>(table.first) + index;
}

// An unknown name takes the value at readDefault: for text justification that is index 2,
// "Default", with the value 0.
SInt64 CFEnumValueOf(const CFEnumTable& table, const SString& name)
{
    return CFEnumValueAt(table, FindInStringArray(name, table.names, table.count, table.readDefault));
}

// Looks for an exact value first, then uses writeDefault. With kCFNearestName, a value below the
// first entry gives the first name and other values give the last: justification -7 writes "Left",
// 5 writes "Center".
const char* CFEnumNameOf(const CFEnumTable& table, SInt64 value)
{
    for (SInt32 i = 0; i < table.count; ++i)
        if (CFEnumValueAt(table, i) == value) return table.names[i];
    if (table.writeDefault != kCFNearestName) return table.names[table.writeDefault];
    return table.names[value < CFEnumValueAt(table, 0) ? 0 : table.count - 1];
}

CFStringRef EnumToCFType(const CFEnumTable& table, SInt64 value)
{
    return CFStringCreateWithCString(kCFAllocatorDefault, CFEnumNameOf(table, value), CFStringGetSystemEncoding());
}

bool CFTypeToEnumValue(CFTypeRef name, const CFEnumTable& table, SInt64& value)
{
    SStringSt text;
    if (!ConvertCFValue(name, text))
        return false;
    value = CFEnumValueOf(table, text);
    return true;
}

// Callers do not release a key, unlike the strings from MakeCFType.
CFStringRef CFKey(const char* text)
{
    return QYCFStringMakeConstantString(text);
}

// ---- scalars ------------------------------------------------------------------------

CFBooleanRef MakeCFType(bool value)
{
    return value ? kCFBooleanTrue : kCFBooleanFalse;
}

// Serves flags kept as bytes; a nonzero value such as 2 becomes true and reads back as 1.
CFBooleanRef MakeCFType(unsigned char flag)
{
    return flag ? kCFBooleanTrue : kCFBooleanFalse;
}

CFNumberRef MakeCFType(SInt16 value)
{
    return CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt16Type, &value);
}

CFNumberRef MakeCFType(SInt32 value)
{
    return CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &value);
}

// CFNumber has no unsigned 32-bit type, so the value is widened: 4294967295 stored as SInt32 would
// become -1.
CFNumberRef MakeCFType(UInt32 value)
{
    SInt64 wide = value;
    return CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt64Type, &wide);
}

CFNumberRef MakeCFType(SInt64 value)
{
    return CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt64Type, &value);
}

// long long and SInt64 are distinct types here; the cast picks the SInt64 form, and without it the
// function would call itself.
CFNumberRef MakeCFType(long long value)
{
    return MakeCFType(static_cast<SInt64>(value));
}

CFNumberRef MakeCFType(float value)
{
    return CFNumberCreate(kCFAllocatorDefault, kCFNumberFloatType, &value);
}

CFNumberRef MakeCFType(double value)
{
    return CFNumberCreate(kCFAllocatorDefault, kCFNumberDoubleType, &value);
}

CFStringRef MakeCFType(const SString& text)
{
    const char* data = text.Data();
    // Stops at the first zero byte within Length(), so text after an embedded zero is not written.
    // Null data counts as length 0.
    size_t n = data ? strnlen(data, static_cast<size_t>(text.Length())) : 0;
    return CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(data),
                                   static_cast<CFIndex>(n), CFStringGetSystemEncoding(), false);
}

CFStringRef MakeCFType(const unsigned char* pstr)
{
    static const unsigned char kEmpty[1] = {0};
    return CFStringCreateWithPascalString(kCFAllocatorDefault, pstr ? pstr : kEmpty,
                                          CFStringGetSystemEncoding());
}

CFDataRef MakeCFType(char** handle)
{
    // A null handle, or one whose block is gone, gives empty data rather than null. In the other
    // case the bytes are copied, so the handle stays the caller's.
    if (!handle || !*handle)
        return CFDataCreate(kCFAllocatorDefault, nullptr, 0);
    return CFDataCreate(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(*handle),
                        GetHandleSize(handle));
}

// Goes from FSSpec to FSRef to path to URL, and returns null when one of the first two steps
// fails, so the caller must test the result.
CFURLRef MakeCFType(const FSSpec& spec)
{
    FSRef ref;
    if (FSpMakeFSRef(&spec, &ref) != noErr)
        return nullptr;
    UInt8 path[kQyPathMax];
    if (FSRefMakePath(&ref, path, sizeof path) != noErr)
        return nullptr;
    Boolean isFolder = false;
    FSpIsFolder(&spec, &isFolder);
    return CFURLCreateFromFileSystemRepresentation(
        kCFAllocatorDefault, path, static_cast<CFIndex>(strnlen(reinterpret_cast<char*>(path), sizeof path)),
        isFolder);
}

CFDictionaryRef MakeCFType(const Rect& rect)
{
    CFMutableDictionaryRef dict = CFDictionaryCreateMutable(
        kCFAllocatorDefault, 4, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    // Follows the order of kCFRectTags, where Right comes before Bottom; the order in the Rect
    // itself is different.
    const SInt16 coordinates[kCFNRectTags] = {rect.top, rect.left, rect.right, rect.bottom};
    for (SInt32 i = 0; i < kCFNRectTags; ++i) {
        CFNumberRef n = MakeCFType(coordinates[i]);
        CFDictionaryAddValue(dict, CFKey(kCFRectTags[i]), n);
        CFRelease(n);
    }
    return dict;
}

CFArrayRef MakeCFType(SStringArray& strings)
{
    CFMutableArrayRef array = CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks);
    const SStringArray& items = strings;
    for (SInt32 i = 0; i < items.GetCount(); ++i) {
        CFStringRef s = MakeCFType(*items[i]);
        CFArrayAppendValue(array, s);
        CFRelease(s);
    }
    return array;
}

// Accepts only a CFBoolean; a number 1 is refused.
bool ConvertCFValue(CFTypeRef value, bool& out)
{
    if (!IsKind(value, CFBooleanGetTypeID()))
        return false;
    out = CFBooleanGetValue(static_cast<CFBooleanRef>(value));
    return true;
}

bool ConvertCFValue(CFTypeRef value, unsigned char& out)
{
    bool b;
    if (!ConvertCFValue(value, b))
        return false;
    out = b ? 1 : 0;
    return true;
}

bool ConvertCFValue(CFTypeRef value, SInt8& out)
{
    return ReadNumber(value, kCFNumberSInt8Type, out);
}

bool ConvertCFValue(CFTypeRef value, SInt16& out)
{
    return ReadNumber(value, kCFNumberSInt16Type, out);
}

// Reads into a wider signed type, since CFNumber has no unsigned kinds, and then checks the range:
// 65535 passes, while 65536 and -1 are refused with out unchanged. A number in range that
// CFNumberGetValue had to round is stored, but the result is false.
bool ConvertCFValue(CFTypeRef value, UInt16& out)
{
    SInt32 wide = 0;
    if (!IsKind(value, CFNumberGetTypeID()))
        return false;
    bool exact = CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberSInt32Type, &wide);
    if (wide < 0 || wide > 65535)
        return false;
    out = static_cast<UInt16>(wide);
    return exact;
}

bool ConvertCFValue(CFTypeRef value, SInt32& out)
{
    return ReadNumber(value, kCFNumberSInt32Type, out);
}

// Uses 64 bits so that values above 2147483647 survive; range and rounding are handled as for
// UInt16.
bool ConvertCFValue(CFTypeRef value, UInt32& out)
{
    SInt64 wide = 0;
    if (!IsKind(value, CFNumberGetTypeID()))
        return false;
    bool exact = CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberSInt64Type, &wide);
    if (wide < 0 || wide > 4294967295LL)
        return false;
    out = static_cast<UInt32>(wide);
    return exact;
}

bool ConvertCFValue(CFTypeRef value, SInt64& out)
{
    return ReadNumber(value, kCFNumberSInt64Type, out);
}

bool ConvertCFValue(CFTypeRef value, long long& out)
{
    SInt64 v = out;
    bool ok = ReadNumber(value, kCFNumberSInt64Type, v);
    out = v;
    return ok;
}

bool ConvertCFValue(CFTypeRef value, float& out)
{
    return ReadNumber(value, kCFNumberFloatType, out);
}

// Leaves out alone when the value is not a string, but clears it when the characters cannot be
// converted. Lack of memory, as bad_alloc or LException, gives false; other exceptions reach the
// caller.
bool ConvertCFValue(CFTypeRef value, SString& out)
{
    if (!IsKind(value, CFStringGetTypeID()))
        return false;
    try {
        std::vector<UInt8> bytes;
        if (!StringBytes(static_cast<CFStringRef>(value), bytes)) {
            out.Clear(0);
            return false;
        }
        out.Assign(reinterpret_cast<const char*>(bytes.data()), static_cast<SInt32>(bytes.size()));
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const LException& e) {
        if (!IsMemoryFailure(e))
            throw;
        return false;
    }
}

// Copies the bytes into a new handle that the caller must dispose of. out changes only on success,
// and the handle it held before is not disposed of here.
bool ConvertCFValue(CFTypeRef value, char**& out)
{
    if (!IsKind(value, CFDataGetTypeID()))
        return false;
    CFDataRef data = static_cast<CFDataRef>(value);
    CFIndex length = CFDataGetLength(data);
    if (length < 0 || length >= MoreMemoryThanWeCanConceiveOf)
        return false;
    Handle h = SMemoryManager::MyNewHandle(static_cast<SInt32>(length));
    if (!h)
        return false;
    if (length > 0)
        std::memcpy(*h, CFDataGetBytePtr(data), static_cast<size_t>(length));
    out = h;
    return true;
}

// The target needs room for 256 bytes, since its size is not known here. Text that does not fit a
// Str255 is refused, not cut as in the form with maxLength.
bool ConvertCFValue(CFTypeRef value, unsigned char* pstr)
{
    if (!pstr || !IsKind(value, CFStringGetTypeID()))
        return false;
    Str255 converted;
    if (!CFStringGetPascalString(static_cast<CFStringRef>(value), converted, sizeof converted,
                                 CFStringGetSystemEncoding()))
        return false;
    std::memcpy(pstr, converted, static_cast<size_t>(converted[0]) + 1);
    return true;
}

// maxLength does not count the length byte, so a 64-byte field passes 63, and 100 characters are
// then cut to 63. It is also held to 255, the most a length byte can tell.
bool ConvertCFValue(CFTypeRef value, unsigned char* pstr, SInt32 maxLength)
{
    if (!pstr || maxLength < 0 || !IsKind(value, CFStringGetTypeID()))
        return false;
    std::vector<UInt8> bytes;
    try {
        if (!StringBytes(static_cast<CFStringRef>(value), bytes))
            return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Cut to the target, never past it.
    size_t n = std::min<size_t>(bytes.size(), static_cast<size_t>(std::min<SInt32>(maxLength, 255)));
    pstr[0] = static_cast<unsigned char>(n);
    if (n > 0)
        std::memcpy(pstr + 1, bytes.data(), n);
    return true;
}

// ---- records ------------------------------------------------------------------------

bool ConvertCFValue(CFTypeRef value, Rect& out)
{
    CFDictionaryRef dict = AsDictionary(value);
    if (!dict)
        return false;
    // Must follow the order of kCFRectTags. Fields are written one by one, so a failure can leave
    // out partly changed.
    SInt16* fields[kCFNRectTags] = {&out.top, &out.left, &out.right, &out.bottom};
    for (SInt32 i = 0; i < kCFNRectTags; ++i) {
        CFTypeRef v = Lookup(dict, kCFRectTags[i]);
        if (!v || !ConvertCFValue(v, *fields[i]))
            return false;
    }
    return true;
}

bool ConvertCFValue(CFTypeRef value, RGBColor& out)
{
    CFDictionaryRef dict = AsDictionary(value);
    if (!dict)
        return false;
    SStringSt name;
    CFTypeRef nameValue = Lookup(dict, kCFColorTag1);
    if (nameValue && ConvertCFValue(nameValue, name)) {
        // -1 marks an unknown name, which is not an error: the components are tried next.
        SInt32 index = FindInStringArray(name, kCFColor, kCFNColors, -1);
        if (index >= 0) {
            out = kCFRGBColors[index];
            return true;
        }
    }
    // Collected aside, so out changes only once all three components have been read.
    RGBColor color;
    if (!ConvertCFValue(Lookup(dict, kCFColorTag2), color.red) ||
        !ConvertCFValue(Lookup(dict, kCFColorTag3), color.green) ||
        !ConvertCFValue(Lookup(dict, kCFColorTag4), color.blue))
        return false;
    out = color;
    return true;
}

bool ConvertCFValue(CFTypeRef value, TextTraitsRecord& out)
{
    CFDictionaryRef dict = AsDictionary(value);
    if (!dict)
        return false;
    // Works on a copy, so an entry that fails to convert leaves out unchanged.
    TextTraitsRecord traits = out;
    if (!ConvertCFValue(Lookup(dict, kCFTextTraitsTag[0]), traits.size) ||
        !ConvertCFValue(Lookup(dict, kCFTextTraitsTag[1]), traits.style))
        return false;
    if (!CFTypeToEnum(Lookup(dict, kCFTextTraitsTag[2]), kTextJustificationNames, traits.justification) ||
        !CFTypeToEnum(Lookup(dict, kCFTextTraitsTag[3]), kTextModeNames, traits.mode))
        return false;
    if (!ConvertCFValue(Lookup(dict, kCFTextTraitsTag[4]), traits.color) ||
        !ConvertCFValue(Lookup(dict, kCFTextTraitsTag[5]), traits.fontNumber) ||
        !ConvertCFValue(Lookup(dict, kCFTextTraitsTag[6]), traits.fontName))
        return false;
    out = traits;
    return true;
}

// Fills out directly, unlike the text traits: after false, the fields before the failing one hold
// new values.
bool ConvertCFValue(CFTypeRef value, SVColumn& out)
{
    CFDictionaryRef dict = AsDictionary(value);
    if (!dict)
        return false;
    if (!ConvertCFValue(Lookup(dict, kCFSVColumnTags[0]), out.tabPosition) ||
        !ConvertCFValue(Lookup(dict, kCFSVColumnTags[1]), out.columnWidth))
        return false;
    if (!CFTypeToEnum(Lookup(dict, kCFSVColumnTags[2]), kSVColumnJustificationNames, out.justification) ||
        !CFTypeToEnum(Lookup(dict, kCFSVColumnTags[3]), kSVColumnTypeNames, out.columnType))
        return false;
    return ConvertCFValue(Lookup(dict, kCFSVColumnTags[4]), out.heading,
                          static_cast<SInt32>(sizeof out.heading) - 1);
}

bool ConvertCFValue(CFTypeRef value, SHandleArray& out)
{
    // Cleared before the check, so a value that is not an array still empties out. A later failure
    // leaves the elements assigned so far.
    out.Clear();
    if (!IsKind(value, CFArrayGetTypeID()))
        return false;
    CFArrayRef array = static_cast<CFArrayRef>(value);
    CFIndex count = CFArrayGetCount(array);
    for (CFIndex i = 0; i < count; ++i) {
        CFDictionaryRef dict = AsDictionary(CFArrayGetValueAtIndex(array, i));
        if (!dict)
            return false;
        UInt32 type = 0;
        Handle h = nullptr;
        // The type is read first, so no handle has been made when it fails; if the data fails, h
        // is still null. Nothing needs disposing of either way.
        if (!ConvertCFValue(Lookup(dict, kCFHandleArrayType), type) ||
            !ConvertCFValue(Lookup(dict, kCFHandleArrayHandle), h))
            return false;
        try {
            out.Assign(static_cast<SInt32>(i), h, type);
        } catch (const LException& e) {
            // The array did not take the handle, so it is disposed of here, before the exception
            // is turned into false or passed on.
            SMemoryManager::MyDisposeHandle(h);
            if (!IsMemoryFailure(e))
                throw;
            return false;
        }
    }
    return true;
}

// Element i of a CoreFoundation array of itemKind values into out[i], in
// place; stops with false at the first element that does not convert.
template <class Container>
static bool ConvertArrayElements(CFTypeRef value, CFTypeID itemKind, Container& out)
{
    // out is not cleared, unlike the handle array: entries beyond the count stay as they were, and
    // so do the changes made before a failure.
    if (!IsKind(value, CFArrayGetTypeID()))
        return false;
    CFArrayRef array = static_cast<CFArrayRef>(value);
    CFIndex count = CFArrayGetCount(array);
    for (CFIndex i = 0; i < count; ++i) {
        CFTypeRef item = CFArrayGetValueAtIndex(array, i);
        if (!IsKind(item, itemKind))
            return false;
        try {
            if (!ConvertCFValue(item, *out[static_cast<SInt32>(i)]))
                return false;
        } catch (const LException& e) {
            if (!IsMemoryFailure(e))
                throw;
            return false;
        }
    }
    return true;
}

bool ConvertCFValue(CFTypeRef value, SStringArray& out)
{
    return ConvertArrayElements(value, CFStringGetTypeID(), out);
}

// Each element must itself be an array, so a plain string among the rows ends the conversion with
// false.
bool ConvertCFValue(CFTypeRef value, SStringTable& out)
{
    return ConvertArrayElements(value, CFArrayGetTypeID(), out);
}

// ---- URLs ---------------------------------------------------------------------------

CFURLRef URLToCFType(const SString& text)
{
    CFStringRef string = MakeCFType(text);
    if (!string)
        return nullptr;
    CFURLRef url = nullptr;
    // Text with a percent sign is taken as already escaped. Otherwise characters not allowed in a
    // URL are escaped: "a b" becomes "a%20b". Escaping that again would turn the percent sign into
    // "%25" and change the address.
    if (text.Find('%') < 0) {
        CFStringRef escaped = CFURLCreateStringByAddingPercentEscapes(
            kCFAllocatorDefault, string, nullptr, nullptr, kCFStringEncodingUTF8);
        url = CFURLCreateWithString(kCFAllocatorDefault, escaped ? escaped : string, nullptr);
        CFRelease(escaped);
    } else {
        url = CFURLCreateWithString(kCFAllocatorDefault, string, nullptr);
    }
    // The URL does not depend on this reference, so it is dropped after both branches; the caller
    // owns the URL, which is null if the text makes none.
    CFRelease(string);
    return url;
}
