/*
 * Turns CoreFoundation values into tagged text and back. ConvertToString calls AppendValue, which
 * picks a tag by the value's type ID and, for dictionaries and arrays, reaches itself again
 * through TextOf for each element before AppendBracketed encloses the result. In the other
 * direction ConvertToCFType sets a TextFormReader on the text; Read picks a method by the tag, and
 * Entry takes out each nested text, undoing one level of doubling, before ConvertToCFType runs on
 * it. The counts and lengths must be read in the order in which AppendValue writes them.
 */
#include "Source/Data/CoreFoundationInterface/CFTextForm.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacErrors.h"
#include "SClass/Strings/SString.h"
#include "Source/Data/CoreFoundationInterface/CFConversion.h"
#include "SClass/Utilities/UFailedCheck.h"

#include <charconv>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>
#include <vector>

// Each tag has exactly kTagLength characters: AppendTag copies that many without looking for the
// end, and Read compares that many.
const char* const kCF_Number = "Numb";
const char* const kCF_Bool = "Bool";
const char* const kCF_String = "Strg";
const char* const kCF_Data = "Data";
const char* const kCF_Dictionary = "Dict";
const char* const kCF_Array = "Aray";

namespace {

constexpr char kLessThan = '<';
constexpr char kGreaterThan = '>';
constexpr SInt32 kTagLength = 4;

// ---- writing ------------------------------------------------------------------------

void AppendTag(SString& out, const char* tag)
{
    out.Append(tag, kTagLength);
    out.Append(' ');
}

void AppendDecimal(SString& out, SInt64 n)
{
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, n);
    out.Append(buf, static_cast<SInt32>(r.ptr - buf));
}

// "<" text ">" with every ">" of the text doubled.
void AppendBracketed(SString& out, const SString& text)
{
    out.Append(kLessThan);
    const char* p = text.Data();
    SInt32 n = text.Length();
    SInt32 start = 0;
    for (SInt32 i = 0; i < n; ++i) {
        // Copies the run up to and including this ">", then adds the second one. For "a>b" this
        // appends "a>" and ">", start becomes 2, and the tail and closing mark complete "<a>>b>".
        if (p[i] == kGreaterThan) {
            out.Append(p + start, i + 1 - start);
            out.Append(kGreaterThan);
            start = i + 1;
        }
    }
    if (start < n)
        out.Append(p + start, n - start);
    out.Append(kGreaterThan);
}

void AppendNumber(SString& out, CFNumberRef number)
{
    char buf[40];
    std::to_chars_result r;
    if (CFNumberIsFloatType(number)) {
        // Seventeen significant digits bring back the same double.
        double d = 0;
        CFNumberGetValue(number, kCFNumberFloat64Type, &d);
        // The double 0.1 becomes "0.10000000000000001". The double 3.0 becomes "3", which reads
        // back as an integer number of equal value, so the number's type may change on a round
        // trip.
        r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, 17);
    } else {
        SInt64 n = 0;
        CFNumberGetValue(number, kCFNumberSInt64Type, &n);
        r = std::to_chars(buf, buf + sizeof buf, n);
    }
    out.Append(buf, static_cast<SInt32>(r.ptr - buf));
}

void AppendValue(SString& out, CFTypeRef value);

// A nested value is written to a string of its own first, because AppendBracketed must double each
// ">" of the finished text, deeper brackets included. Every level doubles again: a ">" in a string
// two arrays deep appears four times.
SString TextOf(CFTypeRef value)
{
    SString text;
    AppendValue(text, value);
    return text;
}

void AppendValue(SString& out, CFTypeRef value)
{
    // Null gets kind 0 without a call to CFGetTypeID and fails each test below, so it ends in the
    // failed check like an unsupported type.
    CFTypeID kind = value ? CFGetTypeID(value) : 0;
    if (value && kind == CFNumberGetTypeID()) {
        AppendTag(out, kCF_Number);
        AppendNumber(out, static_cast<CFNumberRef>(value));
    } else if (value && kind == CFBooleanGetTypeID()) {
        AppendTag(out, kCF_Bool);
        out.Append(CFBooleanGetValue(static_cast<CFBooleanRef>(value)) ? 'T' : 'F');
    } else if (value && kind == CFStringGetTypeID()) {
        AppendTag(out, kCF_String);
        SString text;
        ConvertCFValue(value, text);
        out.Append(text);
    } else if (value && kind == CFDataGetTypeID()) {
        CFDataRef data = static_cast<CFDataRef>(value);
        CFIndex n = CFDataGetLength(data);
        // The encoded text is longer than the bytes and its length is an SInt32, so larger data is
        // refused before the cast.
        if (n > INT32_MAX / 2)
            Throw_(memFullErr);
        AppendTag(out, kCF_Data);
        AppendDecimal(out, n);
        out.Append(' ');
        // The encoding goes to its own string because its length must stand in front of it:
        // ReadData uses that length to find where the encoding ends.
        SString encoded;
        if (!encoded.EncodeBinary(CFDataGetBytePtr(data), static_cast<SInt32>(n)))
            Throw_(memFullErr);
        AppendDecimal(out, encoded.Length());
        out.Append(' ');
        out.Append(encoded);
    } else if (value && kind == CFDictionaryGetTypeID()) {
        CFDictionaryRef dict = static_cast<CFDictionaryRef>(value);
        CFIndex n = CFDictionaryGetCount(dict);
        AppendTag(out, kCF_Dictionary);
        AppendDecimal(out, n);
        out.Append(' ');
        // Pairs come in whatever order the dictionary returns them, so equal dictionaries can give
        // different texts.
        std::vector<const void*> keys(static_cast<size_t>(n)), values(static_cast<size_t>(n));
        CFDictionaryGetKeysAndValues(dict, keys.data(), values.data());
        for (CFIndex i = 0; i < n; ++i) {
            AppendBracketed(out, TextOf(keys[static_cast<size_t>(i)]));
            AppendBracketed(out, TextOf(values[static_cast<size_t>(i)]));
        }
    } else if (value && kind == CFArrayGetTypeID()) {
        CFArrayRef array = static_cast<CFArrayRef>(value);
        CFIndex n = CFArrayGetCount(array);
        AppendTag(out, kCF_Array);
        AppendDecimal(out, n);
        out.Append(' ');
        for (CFIndex i = 0; i < n; ++i)
            AppendBracketed(out, TextOf(CFArrayGetValueAtIndex(array, i)));
    } else {
        AssertionFailed("false", __FILE__, __LINE__);
    }
}

// ---- reading ------------------------------------------------------------------------

[[noreturn]] void BadText()
{
    Throw_(err_BadStreamData);
}

// Numbers are read the same whatever locale the process runs in.
locale_t CLocale()
{
    // Made on the first call and kept for the life of the process. Under a locale with a decimal
    // comma, plain strtod would read "2.5" as 2.
    static locale_t sLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    return sLocale;
}

// Reads one value from a text it neither copies nor owns, so the text must outlive the reader.
// fPos only moves forward and stays within 0 to fLength.
class TextFormReader {
public:
    TextFormReader(const char* text, SInt32 length) : fText(text), fLength(length), fPos(0) {}

    CFTypeRef Read();

private:
    SInt32 Remaining() const { return fLength - fPos; }
    // The text up to the next space; the position moves past the space.
    // False when no space follows.
    bool Field(const char*& start, SInt32& n);
    // A decimal count or length up to the next space, 0 or more.
    SInt64 Count();
    // The next bracketed entry, its doubled ">" made single again.
    void Entry(SString& out);

    CFTypeRef ReadNumber();
    CFTypeRef ReadData();
    CFTypeRef ReadDictionary();
    CFTypeRef ReadArray();

    const char* fText;
    SInt32 fLength;
    SInt32 fPos;
};

bool TextFormReader::Field(const char*& start, SInt32& n)
{
    start = fText + fPos;
    const void* space = std::memchr(start, ' ', static_cast<size_t>(Remaining()));
    if (!space) {
        // Without a space the rest of the text is the field. Read accepts that, so "Strg" alone
        // gives an empty string; Count rejects it.
        n = Remaining();
        fPos = fLength;
        return false;
    }
    n = static_cast<SInt32>(static_cast<const char*>(space) - start);
    fPos += n + 1;
    return true;
}

SInt64 TextFormReader::Count()
{
    const char* start;
    SInt32 n;
    if (!Field(start, n) || n == 0)
        BadText();
    SInt64 value = -1;
    // from_chars skips no blanks and takes no "+". The end check refuses "3x", and a number too
    // large for SInt64 sets ec.
    auto r = std::from_chars(start, start + n, value);
    if (r.ec != std::errc() || r.ptr != start + n || value < 0)
        BadText();
    return value;
}

void TextFormReader::Entry(SString& out)
{
    if (fPos >= fLength)
        BadText();   // the text ends where an entry should begin
    AssertMsg_(fText[fPos] == kLessThan, "inString[position++] == kLessThan");
    ++fPos;
    out.Clear(0);
    SInt32 start = fPos;
    while (fPos < fLength) {
        if (fText[fPos] != kGreaterThan) {
            ++fPos;
            continue;
        }
        // A pair stands for one ">". In "<a>>b>" the pair appends "a>" and start moves to "b"; the
        // last ">" has no partner and closes the entry. This is unambiguous because a closing mark
        // is followed by "<" or by the end of the text.
        if (fPos + 1 < fLength && fText[fPos + 1] == kGreaterThan) {
            out.Append(fText + start, fPos + 1 - start);
            fPos += 2;
            start = fPos;
            continue;
        }
        out.Append(fText + start, fPos - start);
        ++fPos;
        return;
    }
    BadText();   // no closing ">"
}

CFTypeRef TextFormReader::Read()
{
    const char* tag;
    SInt32 tagLength;
    Field(tag, tagLength);
    auto is = [&](const char* name) {
        return tagLength == kTagLength && std::memcmp(tag, name, kTagLength) == 0;
    };
    if (is(kCF_Number))
        return ReadNumber();
    if (is(kCF_Bool)) {
        // Anything but a "T" directly after the space, even no text at all, reads as false.
        bool on = fPos < fLength && fText[fPos] == 'T';
        return MakeCFType(on);
    }
    // The whole rest is the string, spaces and ">" included; for a nested string Entry has already
    // undone the doubling.
    if (is(kCF_String))
        return MakeCFType(SString(fText + fPos, Remaining()));
    if (is(kCF_Data))
        return ReadData();
    if (is(kCF_Dictionary))
        return ReadDictionary();
    if (is(kCF_Array))
        return ReadArray();
    AssertionFailed("false", __FILE__, __LINE__);
}

CFTypeRef TextFormReader::ReadNumber()
{
    // Whatever follows the number is ignored; no number at all reads as 0.
    std::string body(fText + fPos, static_cast<size_t>(Remaining()));
    const char* p = body.c_str();
    const char* end = p + body.size();
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n'))
        ++p;
    // An integer keeps every digit; anything else is read as a double.
    const char* q = (p < end && *p == '+') ? p + 1 : p;
    SInt64 whole = 0;
    bool integer = false;
    // from_chars takes no "+", so q has stepped over it. The second test keeps "+-5" from being
    // read as -5.
    if (q < end && (*q != '-' || q == p)) {
        auto r = std::from_chars(q, end, whole);
        // Stopping at one of these characters means the digits only begin a fraction, exponent or
        // hexadecimal form: "2.5" stops after 2 and goes to strtod_l, while "12 abc" stays 12. An
        // integer beyond SInt64 sets ec and becomes a double too. Zero is tested apart because
        // strchr also matches its string's terminator.
        integer = r.ec == std::errc() &&
                  !(r.ptr < end && *r.ptr != '\0' && std::strchr(".eExXpP", *r.ptr));
    }
    // "-0" is the text of the double -0.0; no integer has that sign.
    if (integer && !(whole == 0 && *q == '-'))
        return MakeCFType(whole);
    double d = strtod_l(p, nullptr, CLocale());
    return MakeCFType(d);
}

CFTypeRef TextFormReader::ReadData()
{
    SInt64 byteCount = Count();
    SInt64 encodedLength = Count();
    // A valid encoding of n bytes is longer than n characters.
    if (encodedLength > Remaining() || byteCount > encodedLength)
        BadText();
    // Both numbers are now within the remaining length, an SInt32, so the casts lose nothing and a
    // huge count in a short text allocates nothing.
    std::vector<UInt8> bytes(static_cast<size_t>(byteCount));
    // Starts as the expected byte count and is compared with it after decoding. For a count of 0
    // nothing is decoded and it stays 0.
    SInt32 decoded = static_cast<SInt32>(byteCount);
    if (byteCount > 0) {
        SString encoded(fText + fPos, static_cast<SInt32>(encodedLength));
        encoded.DecodeBinary(bytes.data(), decoded);
    }
    fPos += static_cast<SInt32>(encodedLength);
    if (decoded != byteCount)
        BadText();
    return CFDataCreate(kCFAllocatorDefault, bytes.data(), static_cast<CFIndex>(byteCount));
}

CFTypeRef TextFormReader::ReadDictionary()
{
    SInt64 count = Count();
    // Every pair takes at least "<>" twice.
    if (count > Remaining() / 4)
        BadText();
    // Owns the dictionary until Release hands it to the caller, so a throw from a nested text in
    // the loop still frees it.
    StCFRelease dict(CFDictionaryCreateMutable(kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks,
                                               &kCFTypeDictionaryValueCallBacks));
    SString keyText, valueText;
    for (SInt64 i = 0; i < count; ++i) {
        Entry(keyText);
        Entry(valueText);
        StCFRelease key(ConvertToCFType(keyText));
        StCFRelease value(ConvertToCFType(valueText));
        // A pair is dropped if its key is not a string or either part is null.
        // CFDictionaryAddValue keeps an existing entry, so the first of two equal keys wins. The
        // dictionary retains what it stores; key and value release their own references after each
        // pass.
        if (key.Get() && CFGetTypeID(key.Get()) == CFStringGetTypeID() && value.Get())
            CFDictionaryAddValue(
                static_cast<CFMutableDictionaryRef>(const_cast<void*>(dict.Get())), key.Get(),
                value.Get());
    }
    return dict.Release();
}

CFTypeRef TextFormReader::ReadArray()
{
    SInt64 count = Count();
    // Every item takes at least "<>".
    if (count > Remaining() / 2)
        BadText();
    StCFRelease array(CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks));
    SString itemText;
    for (SInt64 i = 0; i < count; ++i) {
        Entry(itemText);
        StCFRelease item(ConvertToCFType(itemText));
        // A null item is skipped, so the array can hold fewer than count elements.
        if (item.Get())
            CFArrayAppendValue(static_cast<CFMutableArrayRef>(const_cast<void*>(array.Get())),
                               item.Get());
    }
    return array.Release();
}

}  // namespace

void ConvertToString(CFTypeRef value, SString& out)
{
    // A failed check leaves out empty, never half written.
    out.Clear(0);
    SString text;
    AppendValue(text, value);
    out.Assign(text);
}

CFTypeRef ConvertToCFType(const SString& text)
{
    TextFormReader reader(text.Data(), text.Length());
    // Text left over after the value is ignored: "Aray 0 xyz" gives an empty array.
    return reader.Read();
}
