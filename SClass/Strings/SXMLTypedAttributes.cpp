// Typed attributes of SXMLElement: the text form of numbers, flags,
// rectangles, points, colours, justifications, validity states and text
// styles, with defaults that are not written; and the strict numbers and
// the record of dropped parts of SXMLDamage.h.
#include "SClass/Strings/SXMLElement.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacErrors.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SStringTable.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

// ParseColor compares these words byte for byte, so changing a spelling breaks the reading of text
// already written. A word it does not know is read as numbers and ends up as 0,0,0.
const char* const XMLValue_CO_Transparent = "Transparent";
const char* const XMLValue_CO_White = "White";
const char* const XMLValue_CO_Black = "Black";
const char* const XMLValue_CO_Red = "Red";
const char* const XMLValue_CO_Green = "Green";
const char* const XMLValue_CO_Blue = "Blue";
const char* const XMLValue_CO_Yellow = "Yellow";
const char* const XMLValue_CO_Cyan = "Cyan";
const char* const XMLValue_CO_Magenta = "Magenta";

namespace {
const char* const kValid = "Valid";
const char* const kInvalid = "Invalid";
const char* const kPending = "Pending";
const char* const kInvalidInternal = "InvalidInternal";
const char* const kFlushLeft = "FlushLeft";
const char* const kRight = "Right";
const char* const kDefault = "Default";
const char* const kCenter = "Center";
const char* const kLeft = "Left";
}  // namespace

// The position in this list is the enum value: Get casts the index of the matching word straight
// to ValidityFlag. Keep the order in step with the enum, and keep XMLTerminator last because it
// ends the search loop.
XMLNameList XMLValue_Validity_Flags = {&kValid, &kInvalid, &kPending, &kInvalidInternal,
                                       &XMLTerminator};
// Toolbox justification + 2: -2 flush left, -1 flush right, 0 default, 1 centre.
XMLNameList XMLValue_TE_Justifications = {&kFlushLeft, &kRight, &kDefault, &kCenter,
                                          &XMLTerminator};
XMLNameList XMLValue_Justifications = {&kLeft, &kCenter, &kRight, &XMLTerminator};

const char* const XMLAttr_TE_Size = "size";
const char* const XMLAttr_TE_Justification = "justification";
const char* const XMLAttr_TE_Bold = "bold";
const char* const XMLAttr_TE_Italic = "italic";
const char* const XMLAttr_TE_Underline = "underline";
const char* const XMLAttr_TE_Shadow = "shadow";
const char* const XMLAttr_TE_Condense = "condense";
const char* const XMLAttr_TE_Extend = "extend";
const char* const XMLAttr_TE_Mode = "mode";
const char* const XMLAttr_TE_Color = "color";
const char* const XMLAttr_TE_FontNumber = "macFontNumber";
const char* const XMLAttr_TE_FontName = "macFontName";

namespace {

// Pairs a colour with the address of its name constant, so writing and reading share one spelling.
struct NamedColor {
    const char* const* name;
    RGBColor color;
};

// Tested in this order when writing and when reading.
const NamedColor kNamedColors[] = {
    {&XMLValue_CO_Transparent, {1, 0, 0}},
    {&XMLValue_CO_White, {65535, 65535, 65535}},
    {&XMLValue_CO_Black, {0, 0, 0}},
    {&XMLValue_CO_Red, {65535, 0, 0}},
    {&XMLValue_CO_Green, {0, 65535, 0}},
    {&XMLValue_CO_Blue, {0, 0, 65535}},
    {&XMLValue_CO_Yellow, {65535, 65535, 0}},
    {&XMLValue_CO_Cyan, {0, 65535, 65535}},
    {&XMLValue_CO_Magenta, {65535, 0, 65535}},
};

// Serves as the default when a text style's colour is written or read, and as the value a colour
// Get leaves when the attribute is missing.
constexpr RGBColor kBlackColor = {0, 0, 0};

// Number texts shorter than this are read from a copy on the stack.
constexpr SInt32 kShortNumberText = 63;

// Exact, case-sensitive comparison. The lengths are compared first, so a longer text that merely
// starts with the word, such as "Redder" against "Red", does not match.
bool Is(const SString& s, const char* text)
{
    size_t n = std::strlen(text);
    return static_cast<size_t>(s.Length()) == n && std::memcmp(s.Data(), text, n) == 0;
}

// A whole-number text: leading blanks and sign as strtol takes them; no
// number gives 0; values beyond 32 bits are clamped.
SInt32 ReadLong(const char* text)
{
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(text, &end, 10);
    // strtoll leaves end at the start when it finds no digits. Text after a number is ignored, so
    // "12px" gives 12.
    if (end == text)
        return 0;
    // strtoll itself stops at the 64-bit limits, so even longer digit strings still land in these
    // tests: "3000000000" and a thirty-digit number both give 2147483647.
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return static_cast<SInt32>(v);
}

// Unlike ReadLong, this keeps the low 16 bits instead of clamping: "65535" stays 65535, while
// "65537" becomes 1.
UInt16 ReadUShort(const char* text)
{
    char* end = nullptr;
    unsigned long long v = std::strtoull(text, &end, 10);
    if (end == text)
        return 0;
    return static_cast<UInt16>(v);
}

double ReadDouble(const char* text)
{
    char* end = nullptr;
    double v = std::strtod(text, &end);
    return end == text ? 0.0 : v;
}

// The pieces of a comma list, spaces and tabs trimmed from each.
void SplitCommas(const SString& text, SStringArray& pieces)
{
    text.GetTokens(pieces, ",", 3, " \t");
}

// A missing piece reads as an empty text, which the number readers turn into 0. The rectangle text
// "10,20" therefore gives top 10, left 20, bottom 0 and right 0.
const char* Piece(SStringArray& pieces, SInt32 i)
{
    if (i >= pieces.GetCount())
        return "";
    return static_cast<const char*>(*pieces[i]);
}

// An exact match with a table entry is written as its name, and anything else as decimal red,
// green and blue. {65535, 0, 0} becomes "Red", {65534, 0, 0} becomes "65534,0,0", and {1, 0, 0} is
// written as "Transparent".
void ColorText(const RGBColor& c, SString& out)
{
    for (const NamedColor& named : kNamedColors) {
        if (named.color == c) {
            out.Assign(*named.name, -1);
            return;
        }
    }
    out.Assign(static_cast<UInt32>(c.red));
    out.Append(',');
    out.Append(static_cast<UInt32>(c.green));
    out.Append(',');
    out.Append(static_cast<UInt32>(c.blue));
}

// Reverses ColorText: names are tried first, then three comma-separated components. There is no
// failure result, since missing or unreadable components become 0.
void ParseColor(const SString& text, RGBColor& c)
{
    for (const NamedColor& named : kNamedColors) {
        if (Is(text, *named.name)) {
            c = named.color;
            return;
        }
    }
    SStringArray pieces(0);
    SplitCommas(text, pieces);
    c.red = ReadUShort(Piece(pieces, 0));
    c.green = ReadUShort(Piece(pieces, 1));
    c.blue = ReadUShort(Piece(pieces, 2));
}

const char* ValidityText(ValidityFlag v)
{
    switch (v) {
    case Valid: return kValid;
    case Invalid: return kInvalid;
    case InvalidInternal: return kInvalidInternal;
    // Takes Pending together with any value outside the enum, so a text is returned in every case.
    default: return kPending;
    }
}

}  // namespace

// ---- writing ----------------------------------------------------------------------------------

void SXMLElement::Add(const char* name, const bool& value)
{
    AddAttribute(name, SStringSt(value ? XML_Boolean_True : XML_Boolean_False));
}

// The forms with a default remove the attribute rather than just skip it, because the element may
// hold a value from an earlier call that would otherwise be read back. A dropped value survives
// only if the reader passes the same default. kStreamDefaultValues turns the dropping off.
void SXMLElement::Add(const char* name, const bool& value, bool defaultValue)
{
    if (value == defaultValue && !kStreamDefaultValues) {
        RemoveAttribute(name);
        return;
    }
    Add(name, value);
}

void SXMLElement::Add(const char* name, const SInt32& value)
{
    SStringSt text;
    text.Assign(value);
    AddAttribute(name, text);
}

void SXMLElement::Add(const char* name, const SInt32& value, SInt32 defaultValue)
{
    if (value == defaultValue && !kStreamDefaultValues) {
        RemoveAttribute(name);
        return;
    }
    Add(name, value);
}

void SXMLElement::Add(const char* name, const double& value)
{
    SStringSt text;
    text.Assign(value, 16);
    AddAttribute(name, text);
}

void SXMLElement::Add(const char* name, const double& value, double defaultValue)
{
    // Neither less nor greater means equal for ordinary numbers, but it also holds when either
    // side is NaN. A NaN value is thus treated as the default and its attribute is removed.
    if (!(value < defaultValue) && !(value > defaultValue) && !kStreamDefaultValues) {
        RemoveAttribute(name);
        return;
    }
    Add(name, value);
}

// The order top, left, bottom, right is fixed by the matching Get, which assigns the pieces by
// position.
void SXMLElement::Add(const char* name, const Rect& value)
{
    SStringSt text;
    text.Assign(static_cast<SInt32>(value.top));
    text.Append(',');
    text.Append(static_cast<SInt32>(value.left));
    text.Append(',');
    text.Append(static_cast<SInt32>(value.bottom));
    text.Append(',');
    text.Append(static_cast<SInt32>(value.right));
    AddAttribute(name, text);
}

void SXMLElement::Add(const char* name, const Rect& value, Rect defaultValue)
{
    if (value == defaultValue && !kStreamDefaultValues) {
        RemoveAttribute(name);
        return;
    }
    Add(name, value);
}

// Horizontal comes first here, whereas rectangle text starts with the vertical top. A point with h
// 30 and v 40 is written as "30,40".
void SXMLElement::Add(const char* name, const Point& value)
{
    SStringSt text;
    text.Assign(static_cast<SInt32>(value.h));
    text.Append(',');
    text.Append(static_cast<SInt32>(value.v));
    AddAttribute(name, text);
}

void SXMLElement::Add(const char* name, const Point& value, Point defaultValue)
{
    if (value == defaultValue && !kStreamDefaultValues) {
        RemoveAttribute(name);
        return;
    }
    Add(name, value);
}

void SXMLElement::Add(const char* name, const RGBColor& value)
{
    SStringSt text;
    ColorText(value, text);
    AddAttribute(name, text);
}

void SXMLElement::Add(const char* name, const RGBColor& value, RGBColor defaultValue)
{
    if (value == defaultValue && !kStreamDefaultValues) {
        RemoveAttribute(name);
        return;
    }
    Add(name, value);
}

void SXMLElement::Add(const char* name, const EJustificationT& value)
{
    // Every value other than centre and right is written as "Left", which is also what Get falls
    // back to.
    const char* text = value == kJustifyCenter ? kCenter : (value == kJustifyRight ? kRight : kLeft);
    AddAttribute(name, SStringSt(text));
}

void SXMLElement::Add(const char* name, const ValidityFlag& value)
{
    // The third argument names the default text, so Pending is left out. The matching Get sets
    // Pending before it looks for the attribute, so the value survives although that Get returns
    // false.
    AddAttribute(name, SStringSt(ValidityText(value)), kPending);
}

void SXMLElement::Add(const char* name, const ValidityFlag& value, ValidityFlag defaultValue)
{
    // The explicit default decides alone: with a default other than
    // Pending, a Pending value must be written to read back as Pending.
    if (value == defaultValue && !kStreamDefaultValues) {
        RemoveAttribute(name);
        return;
    }
    AddAttribute(name, SStringSt(ValidityText(value)));
}

// Stores the style as a child element named by the key. A justification outside -2 to 1 marks the
// record as bad: size, justification, font number and font name are then replaced by fixed values,
// while style bits, mode and colour are still taken from the record.
void SXMLElement::Add(const char* key, const TextTraitsRecord& traits)
{
    SInt16 j = traits.justification;
    bool bad = !(j >= -2 && j <= 1);
    // Adding 2 turns the justification into a list index: -1 picks entry 1, "Right". A bad record
    // uses 0 and so picks entry 2, "Default".
    SInt32 index = bad ? 0 : j;

    // The unique_ptr owns the child while it is being filled, so an exception from any of the
    // calls below frees it.
    std::unique_ptr<SXMLElement> child(new SXMLElement(SStringSt(key), 0));
    SInt32 size = bad ? 12 : traits.size;
    child->Add(XMLAttr_TE_Size, size);
    child->AddAttribute(XMLAttr_TE_Justification, SStringSt(*XMLValue_TE_Justifications[index + 2]),
                        kFlushLeft);
    // This table must agree with the one in the reading method. A style value of 5 sets bits 1 and
    // 4 and is written as bold and underline.
    static const struct {
        const char* const* name;
        SInt16 bit;
    } kStyles[] = {{&XMLAttr_TE_Bold, 1},     {&XMLAttr_TE_Italic, 2},   {&XMLAttr_TE_Underline, 4},
                   {&XMLAttr_TE_Shadow, 16},  {&XMLAttr_TE_Condense, 32}, {&XMLAttr_TE_Extend, 64}};
    for (const auto& style : kStyles) {
        bool set = (traits.style & style.bit) != 0;
        child->Add(*style.name, set, false);
    }
    SInt32 mode = traits.mode;
    // The defaults for mode and colour must equal those in the reading method, since a dropped
    // attribute is restored from there.
    child->Add(XMLAttr_TE_Mode, mode, 1);
    child->Add(XMLAttr_TE_Color, traits.color, kBlackColor);
    SInt32 fontNumber = bad ? 0 : traits.fontNumber;
    child->Add(XMLAttr_TE_FontNumber, fontNumber);
    child->AddAttribute(XMLAttr_TE_FontName, bad ? SStringSt() : SStringSt(traits.fontName));
    AddElement(child.get());
    // Ownership is given up only after AddElement has returned. Releasing earlier would leak the
    // child if that call threw, and not releasing would delete an element the parent now holds.
    child.release();
}

// ---- reading ----------------------------------------------------------------------------------------

bool SXMLElement::Get(const char* name, bool& value)
{
    // Set before the lookup, so the caller gets false rather than an old value when the attribute
    // is missing.
    value = false;
    const char* bytes = nullptr;
    SInt32 length = 0;
    if (FindReadAttribute(name, bytes, length)) {
        // A successful lookup with a null pointer means there is no value, so the string path
        // below is not tried.
        if (bytes == nullptr)
            return false;
        // Only the first character is compared, which agrees with the Is test below as long as
        // XML_Boolean_True is one character long. Any other text reads as false but still counts
        // as found.
        value = length == 1 && bytes[0] == XML_Boolean_True[0];
        return true;
    }
    SStringSt text;
    if (!GetAttributeValue(name, text))
        return false;
    value = Is(text, XML_Boolean_True);
    return true;
}

// The result tells whether the attribute was found, not whether its text made sense. The default
// is assigned after the plain Get because that call resets the value first.
bool SXMLElement::Get(const char* name, bool& value, bool defaultValue)
{
    if (Get(name, value))
        return true;
    value = defaultValue;
    return false;
}

// Accepts blanks around an optional minus and one to nine digits, and leaves out untouched on
// refusal. For " -42 " the blanks are trimmed, the minus is noted, two digits remain and the
// result is -42. A plus sign or trailing letters are refused.
bool XMLShortWholeNumber(const char* p, SInt32 n, SInt32& out)
{
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    SInt32 first = 0;
    while (first < n && space(p[first]))
        ++first;
    while (n > first && space(p[n - 1]))
        --n;
    const bool negative = first < n && p[first] == '-';
    if (negative)
        ++first;
    // Nine digits reach at most 999999999, so the sum below cannot overflow 32 bits. A ten-digit
    // number such as "2147483647" is refused here and left to ReadLong.
    if (n - first < 1 || n - first > 9)
        return false;
    SInt32 v = 0;
    for (SInt32 i = first; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return false;
        v = v * 10 + (p[i] - '0');
    }
    out = negative ? -v : v;
    return true;
}

// Tries the strict parser on the attribute's bytes first, then ReadLong on a terminated copy, and
// uses a string only for long values or when the direct lookup does not answer. The later steps
// handle what the strict parser refuses, such as "+5" or "12px".
bool SXMLElement::Get(const char* name, SInt32& value)
{
    value = 0;
    const char* bytes = nullptr;
    SInt32 length = 0;
    // The limit keeps the copy within the buffer: at most 62 bytes are copied into 64, which
    // leaves room for the terminating zero.
    if (FindReadAttribute(name, bytes, length) && (bytes == nullptr || length < kShortNumberText)) {
        if (bytes == nullptr)
            return false;
        if (XMLShortWholeNumber(bytes, length, value))
            return true;
        // A short value is terminated on the stack, not copied into a string.
        char terminated[kShortNumberText + 1];
        // strtoll needs a terminating zero, while these bytes are described only by a pointer and
        // a length.
        std::memcpy(terminated, bytes, static_cast<size_t>(length));
        terminated[length] = 0;
        value = ReadLong(terminated);
        return true;
    }
    SStringSt text;
    if (!GetAttributeValue(name, text))
        return false;
    value = ReadLong(text);
    return true;
}

// The default stands in for a missing attribute only. With a default of 5, the text "abc" gives 0
// and true, not 5.
bool SXMLElement::Get(const char* name, SInt32& value, SInt32 defaultValue)
{
    if (Get(name, value))
        return true;
    value = defaultValue;
    return false;
}

bool SXMLElement::Get(const char* name, double& value)
{
    value = 0.0;
    SStringSt text;
    if (!GetAttributeValue(name, text))
        return false;
    value = ReadDouble(text);
    return true;
}

bool SXMLElement::Get(const char* name, double& value, double defaultValue)
{
    if (Get(name, value))
        return true;
    value = defaultValue;
    return false;
}

bool SXMLElement::Get(const char* name, Rect& value)
{
    value = Rect{0, 0, 0, 0};
    SStringSt text;
    if (!GetAttributeValue(name, text))
        return false;
    SStringArray pieces(0);
    SplitCommas(text, pieces);
    value.top = static_cast<SInt16>(ReadLong(Piece(pieces, 0)));
    value.left = static_cast<SInt16>(ReadLong(Piece(pieces, 1)));
    value.bottom = static_cast<SInt16>(ReadLong(Piece(pieces, 2)));
    value.right = static_cast<SInt16>(ReadLong(Piece(pieces, 3)));
    return true;
}

bool SXMLElement::Get(const char* name, Rect& value, Rect defaultValue)
{
    if (Get(name, value))
        return true;
    value = defaultValue;
    return false;
}

bool SXMLElement::Get(const char* name, Point& value)
{
    value = Point{0, 0};
    SStringSt text;
    if (!GetAttributeValue(name, text))
        return false;
    SStringArray pieces(0);
    SplitCommas(text, pieces);
    value.h = static_cast<SInt16>(ReadLong(Piece(pieces, 0)));
    value.v = static_cast<SInt16>(ReadLong(Piece(pieces, 1)));
    return true;
}

bool SXMLElement::Get(const char* name, Point& value, Point defaultValue)
{
    if (Get(name, value))
        return true;
    value = defaultValue;
    return false;
}

bool SXMLElement::Get(const char* name, RGBColor& value)
{
    value = kBlackColor;
    SStringSt text;
    if (!GetAttributeValue(name, text))
        return false;
    ParseColor(text, value);
    return true;
}

bool SXMLElement::Get(const char* name, RGBColor& value, RGBColor defaultValue)
{
    if (Get(name, value))
        return true;
    value = defaultValue;
    return false;
}

bool SXMLElement::Get(const char* name, EJustificationT& value)
{
    value = kJustifyLeft;
    SStringSt text;
    if (!GetAttributeValue(name, text))
        return false;
    // Unknown text, including a different letter case, keeps the left justification set above and
    // still returns true.
    if (Is(text, kCenter))
        value = kJustifyCenter;
    else if (Is(text, kRight))
        value = kJustifyRight;
    return true;
}

bool SXMLElement::Get(const char* name, ValidityFlag& value)
{
    value = Pending;
    SStringSt text;
    if (!GetAttributeValue(name, text))
        return false;
    const char* t = text;
    // The loop ends at the entry whose text is empty. Case is ignored, so "invalid" matches at
    // index 1 and gives Invalid, while unknown text leaves Pending and still returns true.
    for (SInt32 k = 0; **XMLValue_Validity_Flags[k] != 0; ++k) {
        if (SString::CaselessCompare(t, *XMLValue_Validity_Flags[k]) == 0) {
            value = static_cast<ValidityFlag>(k);
            break;
        }
    }
    return true;
}

bool SXMLElement::Get(const char* name, ValidityFlag& value, ValidityFlag defaultValue)
{
    if (Get(name, value))
        return true;
    value = defaultValue;
    return false;
}

// Reads the first child with this key. Without one it returns false and leaves the record
// untouched; with one, each missing number, flag or colour gets its own fixed default.
bool SXMLElement::Get(const char* key, TextTraitsRecord& traits)
{
    SXMLElement* child = GetFirstElement(key);
    if (child == nullptr)
        return false;

    SInt32 size = 12;
    child->Get(XMLAttr_TE_Size, size, 12);
    traits.size = static_cast<SInt16>(size);

    // Files of older versions wrote flush right as "Left".
    SStringSt justification;
    // "Left" is not in the list of text style justifications, so it has to be caught before the
    // list lookup. Otherwise the list index minus 2 is the value: "Center" is entry 3 and gives 1.
    if (child->GetAttributeValue(XMLAttr_TE_Justification, justification) && Is(justification, kLeft))
        traits.justification = -1;
    else
        traits.justification = static_cast<SInt16>(
            child->MatchAttributeValueFromList(XMLAttr_TE_Justification, XMLValue_TE_Justifications, 0) - 2);

    static const struct {
        const char* const* name;
        SInt16 bit;
    } kStyles[] = {{&XMLAttr_TE_Bold, 1},     {&XMLAttr_TE_Italic, 2},   {&XMLAttr_TE_Underline, 4},
                   {&XMLAttr_TE_Shadow, 16},  {&XMLAttr_TE_Condense, 32}, {&XMLAttr_TE_Extend, 64}};
    SInt16 style = 0;
    // Collects the flags into one value, so bold and extend give 1 | 64 = 65. A missing flag reads
    // as false, which matches the writer leaving out unset flags.
    for (const auto& s : kStyles) {
        bool set = false;
        child->Get(*s.name, set, false);
        if (set)
            style = static_cast<SInt16>(style | s.bit);
    }
    traits.style = style;

    // Numbers are read into a 32-bit local because Get takes an SInt32 reference, and are then
    // narrowed for the record.
    SInt32 mode = 1;
    child->Get(XMLAttr_TE_Mode, mode, 1);
    traits.mode = static_cast<SInt16>(mode);
    child->Get(XMLAttr_TE_Color, traits.color, kBlackColor);
    SInt32 fontNumber = 0;
    child->Get(XMLAttr_TE_FontNumber, fontNumber, 0);
    traits.fontNumber = static_cast<SInt16>(fontNumber);

    SStringSt fontName;
    // The result is not checked: a child without a font name still counts as a text style that was
    // read.
    child->GetAttributeValue(XMLAttr_TE_FontName, fontName);
    fontName.CopyTo(traits.fontName, 0, 255);
    return true;
}

// The default record is used as a whole, and only when the child element is missing. It does not
// fill in single attributes missing from a child that exists.
bool SXMLElement::Get(const char* key, TextTraitsRecord& traits, const TextTraitsRecord& defaultTraits)
{
    if (Get(key, traits))
        return true;
    traits = defaultTraits;
    return false;
}
