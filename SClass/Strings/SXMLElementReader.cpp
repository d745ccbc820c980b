// The document reader of SXMLElement: a byte scanner that builds the tree and
// turns every fault into a row of the caller's error table.
#include "SClass/Strings/SXMLElement.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/LHandleStream.h"
#include "Platform/Framework/LStream.h"
#include "Platform/Toolbox/MacMemory.h"
#include "Platform/Toolbox/TextUtils.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SStringTable.h"
#include "SClass/Utilities/SAnimationCursor.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

inline bool IsWhiteSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Bytes that end a run of plain text content.
struct ContentStops {
    bool stop[256] = {};
    constexpr ContentStops()
    {
        stop[static_cast<unsigned char>('<')] = true;
        stop[static_cast<unsigned char>('>')] = true;
        stop[static_cast<unsigned char>('&')] = true;
    }
};
constexpr ContentStops kContentStops;

// Bytes after which ReadName has a decision to make, for an element's name
// (ended by white space) and for an attribute's (ended by '=').
struct NameStops {
    bool stop[256] = {};
    constexpr NameStops(bool elementName)
    {
        stop[static_cast<unsigned char>('>')] = true;
        stop[static_cast<unsigned char>('&')] = true;
        stop[static_cast<unsigned char>('\\')] = true;
        if (elementName) {
            stop[static_cast<unsigned char>(' ')] = true;
            stop[static_cast<unsigned char>('\t')] = true;
            stop[static_cast<unsigned char>('\r')] = true;
            stop[static_cast<unsigned char>('\n')] = true;
        } else {
            stop[static_cast<unsigned char>('=')] = true;
        }
    }
};
constexpr NameStops kElementNameStops(true);
constexpr NameStops kAttributeNameStops(false);

const char* const kEntityNames[5] = {"lt;", "gt;", "amp;", "quot;", "apos;"};
const SInt32 kEntityLengths[5] = {3, 3, 4, 5, 5};
const char kEntityChars[5] = {'<', '>', '&', '"', '\''};

bool EndsWithBytes(const SString& s, const SString& tail)
{
    SInt32 n = s.Length();
    SInt32 m = tail.Length();
    return m <= n && std::memcmp(s.Data() + n - m, tail.Data(), static_cast<size_t>(m)) == 0;
}

// Control bytes other than white space never belong to a document: one in
// a name is damage.
inline bool IsControl(unsigned char c) { return c < 0x20 && !IsWhiteSpace(c); }

// An attribute name holding a quote, a control byte or white space between
// its words is what is left of a broken quote (x="a y="b" z="c" reads x as
// `a y=` and then the name `b" z`) or of a damaged byte. Nothing is
// refused in a name, but the fault is told.
bool IsDamagedAttributeName(const char* name, SInt32 length)
{
    SInt32 first = 0;
    SInt32 last = length - 1;
    while (first <= last && IsWhiteSpace(static_cast<unsigned char>(name[first])))
        ++first;
    while (last >= first && IsWhiteSpace(static_cast<unsigned char>(name[last])))
        --last;
    if (first > last)
        return true;
    for (SInt32 i = first; i <= last; ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (IsWhiteSpace(c) || IsControl(c) || c == '"' || c == '\'')
            return true;
    }
    return false;
}

// Element names are never written with quotes, an equals sign, a '<' or a
// control byte.
bool IsDamagedElementName(const SString& name)
{
    const char* p = name.Data();
    for (SInt32 i = 0; i < name.Length(); ++i) {
        const unsigned char c = static_cast<unsigned char>(p[i]);
        if (IsControl(c) || c == '"' || c == '\'' || c == '=' || c == '<')
            return true;
    }
    return false;
}

}  // namespace

// The bytes of one read, held in memory: stream positions [fBase, fBase +
// fEnd). Line numbers count each CR once, also after a step back.
class SXMLElement::Scanner {
public:
    Scanner(const unsigned char* data, size_t length, SInt32 base)
        : fData(data), fEnd(length), fPos(0), fHigh(0), fBase(base)
    {
    }
    ~Scanner() { CountLines(); }
    Scanner(const Scanner&) = delete;
    Scanner& operator=(const Scanner&) = delete;

    bool AtEnd() const { return fPos >= fEnd; }
    SInt32 Marker() const { return fBase + static_cast<SInt32>(fPos); }
    SInt32 StreamLength() const { return fBase + static_cast<SInt32>(fEnd); }
    size_t Pos() const { return fPos; }
    void SetPos(size_t pos) { fPos = pos; }
    void Back(size_t n) { fPos = n > fPos ? 0 : fPos - n; }
    void ToEnd() { Advance(fEnd); }
    unsigned char Peek() const { return fData[fPos]; }
    unsigned char At(size_t pos) const { return fData[pos]; }
    const unsigned char* Data() const { return fData; }
    size_t End() const { return fEnd; }

    unsigned char Get()
    {
        unsigned char b = fData[fPos++];
        if (fPos > fHigh)
            fHigh = fPos;
        return b;
    }

    // Moves to pos (forwards).
    void Advance(size_t pos)
    {
        if (pos > fHigh)
            fHigh = pos;
        fPos = pos;
    }

    // Adds the CRs up to the furthest byte read that were not counted yet to
    // the line number. The count is brought up to date only where it is
    // looked at (an error row, the end of the read), not at every step.
    void CountLines()
    {
        if (fHigh <= fCounted)
            return;
        const unsigned char* p = fData + fCounted;
        const unsigned char* e = fData + fHigh;
        SInt32 lines = 0;
        while ((p = static_cast<const unsigned char*>(std::memchr(p, '\r', static_cast<size_t>(e - p)))) != nullptr) {
            ++lines;
            ++p;
        }
        SXMLElement::fCurrentLineNumber += lines;
        fCounted = fHigh;
    }

    // First position at or after the marker holding a content stop, or the end.
    size_t ScanContent() const
    {
        size_t i = fPos;
        while (i < fEnd && !kContentStops.stop[fData[i]])
            ++i;
        return i;
    }

    // First position at or after the marker holding a or b, or the end.
    size_t ScanFor(unsigned char a, unsigned char b) const
    {
        size_t i = fPos;
        while (i < fEnd && fData[i] != a && fData[i] != b)
            ++i;
        return i;
    }

    SInt32 progressNext = 0;   // stream position of the next progress report
    // Children read but not yet stored, as a stack over the open elements.
    std::vector<SXMLElement*> pending;

    // The attributes of the element being read, stored in one piece when
    // its start tag ends. The rows and their copies are kept for the next
    // element.
    void ClearAttributes() { fAttributeCount = 0; }
    // A name already there (ASCII case ignored) takes the new spelling and
    // value in its place, as the attribute table does. A text that lies in
    // the data read is kept where it is (it outlives the element's start
    // tag); any other is copied.
    void AddAttribute(const char* name, SInt32 nameLength, bool nameInData, const char* value,
                      SInt32 valueLength, bool valueInData)
    {
        size_t row = 0;
        while (row < fAttributeCount && !SameAttributeName(row, name, nameLength))
            ++row;
        if (row == fRows.size())
            fRows.emplace_back();
        Held& held = fRows[row];
        // A copy is found through its row when stored (growing the rows
        // moves the copies).
        held.nameCopied = !nameInData;
        held.valueCopied = !valueInData;
        if (!nameInData)
            held.nameCopy.assign(name, static_cast<size_t>(nameLength));
        if (!valueInData)
            held.valueCopy.assign(value, static_cast<size_t>(valueLength));
        held.name = name;
        held.nameLength = nameLength;
        held.value = value;
        held.valueLength = valueLength;
        if (row == fAttributeCount)
            ++fAttributeCount;
    }
    void StoreAttributes(SXMLElement& element)
    {
        if (fAttributeCount == 0)
            return;
        fTexts.clear();
        fLengths.clear();
        for (size_t i = 0; i < fAttributeCount; ++i) {
            const Held& held = fRows[i];
            fTexts.push_back(held.Name());
            fLengths.push_back(held.nameLength);
            fTexts.push_back(held.Value());
            fLengths.push_back(held.valueLength);
        }
        element.SetReadAttributes(fTexts.data(), fLengths.data(), static_cast<SInt32>(fAttributeCount));
        fAttributeCount = 0;
    }

private:
    const unsigned char* fData;
    size_t fEnd;
    size_t fPos;
    size_t fHigh;
    size_t fCounted = 0;
    SInt32 fBase;
    // One attribute of the start tag being read.
    struct Held {
        const char* name = nullptr;
        SInt32 nameLength = 0;
        const char* value = nullptr;
        SInt32 valueLength = 0;
        std::string nameCopy;
        std::string valueCopy;
        bool nameCopied = false;
        bool valueCopied = false;

        const char* Name() const { return nameCopied ? nameCopy.data() : name; }
        const char* Value() const { return valueCopied ? valueCopy.data() : value; }
    };

    // As CaselessAsciiCompare(held name, name) == 0, the first bytes told
    // apart before any call.
    bool SameAttributeName(size_t row, const char* name, SInt32 length) const
    {
        const Held& held = fRows[row];
        if (static_cast<SInt16>(held.nameLength - length) != 0)
            return false;
        const char* heldName = held.Name();
        if (held.nameLength > 0 && length > 0 &&
            (static_cast<unsigned char>(heldName[0]) | 0x20) != (static_cast<unsigned char>(name[0]) | 0x20))
            return false;
        return SString::CaselessAsciiCompare(heldName, name, held.nameLength, length) == 0;
    }

    std::vector<Held> fRows;
    size_t fAttributeCount = 0;
    std::vector<const char*> fTexts;
    std::vector<SInt32> fLengths;
};

namespace {

using Scanner = SXMLElement::Scanner;

void Row(Scanner& in, SStringTable& errors, const SString& context, const char* message, SInt32 position)
{
    in.CountLines();
    SXMLElement::AddError(errors, context, SStringSt(message), position,
                          SXMLElement::fCurrentLineNumber);
}

// Reads up to and including the first byte that is no white space (c); c
// is the last byte read, or a space when none was left. A document's
// indentation is skipped as one run.
bool FirstAfterWhiteSpace(Scanner& in, unsigned char& c)
{
    const unsigned char* data = in.Data();
    const size_t start = in.Pos();
    size_t i = start;
    while (i < in.End() && IsWhiteSpace(data[i]))
        ++i;
    if (i >= in.End()) {
        c = i > start ? data[i - 1] : ' ';
        in.Advance(i);
        return false;
    }
    in.Advance(i);
    c = in.Get();
    return !in.AtEnd();
}

bool SkipToAfter(unsigned char target, Scanner& in)
{
    while (!in.AtEnd()) {
        if (in.Get() == target)
            break;
    }
    return !in.AtEnd();
}

// Whether the bytes at pos are text.
bool BytesAt(const Scanner& in, size_t pos, std::string_view text)
{
    return pos <= in.End() && in.End() - pos >= text.size() &&
           std::memcmp(in.Data() + pos, text.data(), text.size()) == 0;
}

// The position just after the first close at or after pos, or the end of
// the data when there is none.
size_t PositionAfter(const Scanner& in, size_t pos, std::string_view close)
{
    if (pos > in.End())
        return in.End();
    const std::string_view rest(reinterpret_cast<const char*>(in.Data()) + pos, in.End() - pos);
    const size_t at = rest.find(close);
    return at == std::string_view::npos ? in.End() : pos + at + close.size();
}

constexpr std::string_view kCommentOpen = "<!--";
constexpr std::string_view kCommentClose = "-->";
constexpr std::string_view kInstructionOpen = "<?";
constexpr std::string_view kInstructionClose = "?>";
constexpr std::string_view kCDataOpen = "<![CDATA[";
constexpr std::string_view kCDataClose = "]]>";

// The end of a comment or processing instruction starting at pos (at its
// '<'), or pos when none starts there. One never closed runs to the end.
size_t EndOfCommentOrInstruction(const Scanner& in, size_t pos)
{
    if (BytesAt(in, pos, kCommentOpen))
        return PositionAfter(in, pos + kCommentOpen.size(), kCommentClose);
    if (BytesAt(in, pos, kInstructionOpen))
        return PositionAfter(in, pos + kInstructionOpen.size(), kInstructionClose);
    return pos;
}

// Comments and processing instructions carry nothing the tree keeps: skips
// them with the white space around them, up to the first other byte.
void SkipCommentsAndInstructions(Scanner& in)
{
    for (;;) {
        size_t i = in.Pos();
        while (i < in.End() && IsWhiteSpace(in.At(i)))
            ++i;
        const size_t end = EndOfCommentOrInstruction(in, i);
        if (end == i)
            return;
        in.Advance(end);
    }
}

// A character XML 1.0 allows in a document.
bool IsXMLCharacter(UInt32 c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// A character reference ("#" digits ";" or "#x" hex digits ";") just after
// '&', as its Mac Roman byte. One that is malformed, names no character or
// a character Mac Roman lacks fails as an unknown entity does.
bool StreamCharacterReference(Scanner& in, char& out)
{
    const size_t pos = in.Pos();
    const size_t left = in.End() - pos;
    const unsigned char* p = in.Data() + pos;
    out = '&';
    size_t i = 1;
    const bool hex = i < left && p[i] == 'x';
    if (hex)
        ++i;
    const size_t digits = i;
    UInt32 value = 0;
    for (; i < left; ++i) {
        UInt32 digit;
        const unsigned char d = p[i];
        if (d >= '0' && d <= '9')
            digit = d - '0';
        else if (hex && d >= 'a' && d <= 'f')
            digit = d - 'a' + 10;
        else if (hex && d >= 'A' && d <= 'F')
            digit = d - 'A' + 10;
        else
            break;
        // Past the last code point the value stays invalid.
        value = std::min<UInt32>(value * (hex ? 16 : 10) + digit, 0x110000);
    }
    if (i == digits || i >= left || p[i] != ';' || !IsXMLCharacter(value))
        return false;
    const int macRoman = UnicodeToMacRoman(value);
    if (macRoman < 0)
        return false;
    in.Advance(pos + i + 1);
    out = static_cast<char>(macRoman);
    return true;
}

// Called just after '&'. On failure the marker goes back to just after the
// '&' and the result is '&' itself. No entity name is the start of another,
// so reading byte by byte until a name matches or no name can match any more
// comes to comparing each name with the bytes ahead (case matters).
bool StreamAmpersandQuotedCharacter(Scanner& in, char& out)
{
    const size_t pos = in.Pos();
    const size_t left = in.End() - pos;
    const unsigned char* p = in.Data() + pos;
    if (left > 0 && p[0] == '#')
        return StreamCharacterReference(in, out);
    for (int k = 0; k < 5; ++k) {
        const size_t n = static_cast<size_t>(kEntityLengths[k]);
        if (n > left)
            continue;
        const char* name = kEntityNames[k];
        size_t i = 0;
        while (i < n && p[i] == static_cast<unsigned char>(name[i]))
            ++i;
        if (i == n) {
            in.Advance(pos + n);
            out = kEntityChars[k];
            return true;
        }
    }
    out = '&';
    return false;
}

void ResolveAmpersand(Scanner& in, SStringTable& errors, const SString& context, SString& out)
{
    SInt32 position = in.Marker() - 1;
    char c;
    if (!StreamAmpersandQuotedCharacter(in, c))
        Row(in, errors, context, XMLError_BadAmpersand, position);
    out.Append(c);
}

// A quoted value up to the closing quote; false when the data ends first.
// rawLessThan tells whether a '<' stood in it as it is (never written so).
bool StreamValue(unsigned char quote, Scanner& in, SStringTable& errors, const SString& context,
                 SString& out, bool& rawLessThan)
{
    for (;;) {
        size_t stop = in.ScanFor(quote, '&');
        if (stop > in.Pos()) {
            const size_t n = stop - in.Pos();
            if (std::memchr(in.Data() + in.Pos(), '<', n) != nullptr)
                rawLessThan = true;
            out.Append(reinterpret_cast<const char*>(in.Data() + in.Pos()), static_cast<SInt32>(n));
            in.Advance(stop);
        }
        if (in.AtEnd())
            return false;
        unsigned char b = in.Get();
        if (b == quote)
            return true;
        ResolveAmpersand(in, errors, context, out);
    }
}

// A name up to the terminator (any white space when it is a space), or up to
// '>' while stopAtGreaterThan is set on entry (it then stays set).
bool ReadName(unsigned char terminator, Scanner& in, SStringTable& errors, const SString& context,
             SString& out, bool& stopAtGreaterThan, bool trim)
{
    bool afterBackslash = out.EndsWith('\\');
    bool ok = true;
    const unsigned char* data = in.Data();
    for (;;) {
        // Bytes that need no decision below go in as one piece.
        size_t stop = in.Pos();
        while (stop < in.End()) {
            const unsigned char x = data[stop];
            if (x == '>' || x == '&' || x == '\\' || x == terminator ||
                (terminator == ' ' && IsWhiteSpace(x)))
                break;
            ++stop;
        }
        if (stop > in.Pos()) {
            out.Append(reinterpret_cast<const char*>(data + in.Pos()), static_cast<SInt32>(stop - in.Pos()));
            in.Advance(stop);
            afterBackslash = false;
        }
        if (in.AtEnd()) {
            ok = false;
            break;
        }
        unsigned char b = in.Get();
        if (b == '>' && stopAtGreaterThan)
            break;
        bool ends = b == terminator || (terminator == ' ' && IsWhiteSpace(b));
        if (ends) {
            if (afterBackslash) {
                *out[out.Length() - 1] = static_cast<char>(b);
                afterBackslash = false;
                continue;
            }
            stopAtGreaterThan = false;
            break;
        }
        if (b == '&') {
            ResolveAmpersand(in, errors, context, out);
            afterBackslash = false;
            continue;
        }
        out.Append(static_cast<char>(b));
        afterBackslash = b == '\\';
    }
    if (trim)
        out.Trim(3, " \t");
    return ok;
}

}  // namespace

namespace {

// Whether the declaration at pos ("<!DOCTYPE") holds more than the root's
// name: an external identifier or an internal subset.
bool DeclaresMoreThanADocumentType(const Scanner& in, size_t pos)
{
    constexpr std::string_view kDocType = "<!DOCTYPE";
    if (!BytesAt(in, pos, kDocType))
        return false;
    size_t i = pos + kDocType.size();
    while (i < in.End() && IsWhiteSpace(in.At(i)))
        ++i;
    while (i < in.End() && !IsWhiteSpace(in.At(i)) && in.At(i) != '>' && in.At(i) != '[')
        ++i;
    while (i < in.End() && IsWhiteSpace(in.At(i)))
        ++i;
    return i < in.End() && in.At(i) != '>';
}

}  // namespace

// ---- one element -----------------------------------------------------------------------------

void SXMLElement::ReadElement(Scanner& in, SStringTable& errors, const SString& parentName,
                              SInt32 depth)
{
    Initialize();
    if (streamingWatch != nullptr && in.Marker() >= in.progressNext) {
        SInt32 length = in.StreamLength();
        if (length > 0) {
            streamingWatch->DoTick(static_cast<float>(in.Marker()) / static_cast<float>(length), 1.0f,
                                   false);
            // About a thousand reports per document are plenty.
            in.progressNext = in.Marker() + length / 1000 + 1;
        }
    }

    unsigned char c;
    for (;;) {
        SkipCommentsAndInstructions(in);
        SInt32 start = in.Marker();
        if (!FirstAfterWhiteSpace(in, c)) {
            Row(in, errors, kBlank, XMLError_EndOfStream, start);
            return;
        }
        if (c == '<' && BytesAt(in, in.Pos() - 1, kCDataOpen)) {
            // Character data outside an element's content is text between
            // elements.
            Row(in, errors, kBlank, XMLError_ExtraCharacters, in.Marker() - 1);
            in.Advance(PositionAfter(in, in.Pos(), kCDataClose));
            continue;
        }
        if (c != '<') {
            Row(in, errors, kBlank, XMLError_ExtraCharacters, in.Marker() - 1);
            SkipToAfter('<', in);
            if (EndOfCommentOrInstruction(in, in.Pos() - 1) != in.Pos() - 1 ||
                BytesAt(in, in.Pos() - 1, kCDataOpen)) {
                in.Back(1);
                continue;
            }
        }
        break;
    }

    SInt32 tagStart = in.Marker() - 1;
    bool stopAtGreaterThan = true;
    // A name of plain bytes ended by white space or '>' (nearly every one)
    // is shared straight from the data; any other is read aside by ReadName
    // and then shared.
    const size_t nameStart = in.Pos();
    size_t nameEnd = nameStart;
    while (nameEnd < in.End() && !kElementNameStops.stop[in.At(nameEnd)])
        ++nameEnd;
    if (nameEnd < in.End() && (in.At(nameEnd) == '>' || IsWhiteSpace(in.At(nameEnd)))) {
        stopAtGreaterThan = in.At(nameEnd) == '>';
        SetName(reinterpret_cast<const char*>(in.Data() + nameStart), static_cast<SInt32>(nameEnd - nameStart));
        in.Advance(nameEnd + 1);
    } else {
        SString32 name(*fName);
        if (!ReadName(' ', in, errors, kBlank, name, stopAtGreaterThan, true)) {
            SetName(name);
            Row(in, errors, kBlank, XMLError_BadName, tagStart);
            return;
        }
        SetName(name);
    }

    if (IsDamagedElementName(*fName)) {
        // Named as it will be: without the slash of an empty-element tag.
        SString32 context(*fName);
        if (stopAtGreaterThan && context.EndsWith('/'))
            context.Truncate(-1);
        Row(in, errors, context, XMLError_BadName, tagStart);
    }

    if (stopAtGreaterThan) {
        c = '>';
    } else if (!FirstAfterWhiteSpace(in, c) && c != '>') {
        // A '>' read as the last byte still closes the tag.
        Row(in, errors, *fName, XMLError_EndOfStream, tagStart);
        return;
    }

    if (c == '/') {
        if (in.Get() == '>')
            return;
        in.Back(1);
    } else if (c == '>' && in.Pos() >= 2 && in.At(in.Pos() - 2) == '/') {
        // An empty-element tag whose slash follows the name directly.
        if (fName->EndsWith('/')) {
            SString32 name(*fName);
            name.Truncate(-1);
            SetName(name);
        }
        return;
    }

    // What was read is the parent's end tag: the caller deals with it.
    if (!parentName.IsEmpty() && c == '>' && fName->StartsWith('/') && EndsWithBytes(*fName, parentName))
        return;

    // The attribute loop; false when the element ends with its start tag
    // (or the data does).
    auto readAttributes = [&]() -> bool {
        SStringSt attributeName;
        SStringSt value;
        for (;;) {
            SInt32 attributeStart = in.Marker() - 1;
            bool atGreaterThan = true;
            // A name of plain bytes up to '=' (c, its first byte, was just
            // read) is taken in place, trimmed as ReadName trims.
            const char* nameBytes = nullptr;
            SInt32 nameLength = 0;
            bool nameInData = false;
            const size_t from = in.Pos();
            size_t end = from;
            while (end < in.End() && !kAttributeNameStops.stop[in.At(end)])
                ++end;
            if (c != '\\' && from > 0 && in.At(from - 1) == c && end < in.End() && in.At(end) == '=') {
                size_t first = from - 1;
                size_t last = end;
                while (first < last && (in.At(first) == ' ' || in.At(first) == '\t'))
                    ++first;
                while (last > first && (in.At(last - 1) == ' ' || in.At(last - 1) == '\t'))
                    --last;
                nameBytes = reinterpret_cast<const char*>(in.Data() + first);
                nameLength = static_cast<SInt32>(last - first);
                nameInData = true;
                in.Advance(end + 1);
            } else {
                attributeName.Assign(static_cast<char>(c));
                if (!ReadName('=', in, errors, *fName, attributeName, atGreaterThan, true)) {
                    Row(in, errors, *fName, XMLError_BadAttribute, attributeStart);
                    return false;
                }
                if (atGreaterThan) {
                    Row(in, errors, *fName, XMLError_BadValue, attributeStart);
                    return true;
                }
                nameBytes = attributeName.Data();
                nameLength = attributeName.Length();
            }
            if (!FirstAfterWhiteSpace(in, c)) {
                Row(in, errors, *fName, XMLError_BadAttribute, attributeStart);
                return false;
            }
            SInt32 valueStart = in.Marker() - 1;
            value.Clear();
            const char* valueBytes = nullptr;
            SInt32 valueLength = 0;
            bool valueInData = false;
            size_t valueEnd = in.Pos();
            if (c == '"' || c == '\'') {
                // A value with no entity is taken in place.
                while (valueEnd < in.End() && in.At(valueEnd) != c && in.At(valueEnd) != '&')
                    ++valueEnd;
            }
            bool rawLessThan = false;
            if ((c == '"' || c == '\'') && valueEnd < in.End() && in.At(valueEnd) == c) {
                valueBytes = reinterpret_cast<const char*>(in.Data() + in.Pos());
                valueLength = static_cast<SInt32>(valueEnd - in.Pos());
                valueInData = true;
                rawLessThan = std::memchr(valueBytes, '<', static_cast<size_t>(valueLength)) != nullptr;
                in.Advance(valueEnd + 1);
            } else if (c == '"' || c == '\'') {
                if (!StreamValue(c, in, errors, *fName, value, rawLessThan)) {
                    // Data cut off inside a value must not read as a
                    // complete element.
                    Row(in, errors, *fName, XMLError_EndOfStream, valueStart);
                    return false;
                }
            } else {
                Row(in, errors, *fName, XMLError_BadValue, valueStart);
                value.Assign(static_cast<char>(c));
                atGreaterThan = true;
                if (!ReadName(' ', in, errors, *fName, value, atGreaterThan, true)) {
                    Row(in, errors, *fName, XMLError_BadValue, valueStart);
                    return false;
                }
                if (atGreaterThan) {
                    Row(in, errors, *fName, XMLError_BadValue, valueStart);
                    return true;
                }
            }
            if (!valueInData) {
                valueBytes = value.Data();
                valueLength = value.Length();
            }
            // A value running over a tag (its closing quote lost) holds a
            // '<' as it is; a writer always gives "&lt;".
            if (rawLessThan)
                Row(in, errors, *fName, XMLError_BadValue, valueStart);
            if (IsDamagedAttributeName(nameBytes, nameLength))
                Row(in, errors, *fName, XMLError_BadAttribute, attributeStart);
            in.AddAttribute(nameBytes, nameLength, nameInData, valueBytes, valueLength, valueInData);

            if (!FirstAfterWhiteSpace(in, c)) {
                Row(in, errors, *fName, XMLError_BadValue, in.Marker());
                return false;
            }
            if (c == '/') {
                SInt32 at = in.Marker() - 1;
                if (in.Get() != '>')
                    Row(in, errors, *fName, XMLError_BadValue, at);
                return false;
            }
            if (c == '>')
                return true;
        }
    };
    if (c != '>') {
        in.ClearAttributes();
        bool more = readAttributes();
        in.StoreAttributes(*this);
        if (!more)
            return;
    }

    // Content or children.
    SInt32 contentStart = in.Marker();
    SkipCommentsAndInstructions(in);
    if (!FirstAfterWhiteSpace(in, c)) {
        Row(in, errors, *fName, XMLError_BadContent, contentStart);
        return;
    }

    if (c == '<' && !BytesAt(in, in.Pos() - 1, kCDataOpen)) {
        in.Back(1);
        if (depth >= kXMLMaxNestingDepth) {
            // Deeper nesting is refused; the rest of the data is not read.
            Row(in, errors, *fName, XMLError_BadElements, in.Marker());
            in.ToEnd();
            return;
        }
        // Children are collected first and stored in one piece: growing the
        // list child by child would reallocate it again and again.
        std::vector<SXMLElement*>& pending = in.pending;
        const size_t base = pending.size();
        auto store = [&] {
            PreAllocate(static_cast<SInt32>(pending.size() - base));
            for (size_t i = base; i < pending.size(); ++i) {
                AddElement(pending[i]);
                pending[i] = nullptr;
            }
            pending.resize(base);
        };
        try {
            for (;;) {
                std::unique_ptr<SXMLElement> child(new SXMLElement());
                SInt32 rowsBefore = errors.GetNRows();
                SInt32 childStart = in.Marker();
                child->ReadElement(in, errors, *fName, depth + 1);
                bool endTag = child->fName->StartsWith('/') && EndsWithBytes(*child->fName, *fName);
                if (!endTag) {
                    if (child->fName->IsEmpty()) {
                        // A child needs a name: an unnamed one is dropped.
                        if (errors.GetNRows() == rowsBefore)
                            Row(in, errors, *fName, XMLError_BadName, childStart);
                    } else {
                        pending.push_back(child.get());
                        child.release();
                    }
                }
                // The end tag may be the last byte of the data.
                if (endTag) {
                    store();
                    return;
                }
                if (in.AtEnd()) {
                    store();
                    Row(in, errors, *fName, XMLError_BadElements, in.Marker());
                    return;
                }
            }
        } catch (...) {
            for (size_t i = base; i < pending.size(); ++i)
                delete pending[i];
            pending.resize(base);
            throw;
        }
    }

    // Text content up to the end tag. Tags inside it are kept as text, but
    // they must pair up: an end tag nobody opened (a damaged end tag of this
    // element, say) or a '<' that starts no tag is reported, once.
    SString& content = Content();
    const SInt32 nameLength = fName->Length();
    SInt32 tagAt = -1;        // where the open '<' stands in the content
    SInt32 tagPosition = 0;   // and in the data
    SInt32 openTags = 0;
    // The content before this came from references or character data: it
    // is text, never part of the end tag, and is not trimmed.
    SInt32 literalEnd = 0;
    bool reported = false;
    auto malformed = [&](SInt32 position) {
        if (!reported)
            Row(in, errors, *fName, XMLError_BadContent, position);
        reported = true;
    };
    unsigned char b = c;
    // b is always a byte already read, so an end tag closing the data is seen.
    for (;;) {
        if (b == '>') {
            const char* p = content.Data();
            SInt32 i = content.Length() - 1;
            while (i >= 0 && IsWhiteSpace(static_cast<unsigned char>(p[i])))
                --i;
            if (i >= nameLength + 2 &&
                std::memcmp(p + i - nameLength + 1, fName->Data(), static_cast<size_t>(nameLength)) == 0 &&
                p[i - nameLength] == '/') {
                SInt32 k = i - nameLength - 1;
                while (k >= 0 && IsWhiteSpace(static_cast<unsigned char>(p[k])))
                    --k;
                if (k >= literalEnd && p[k] == '<') {
                    if (openTags > 0)
                        malformed(tagPosition);
                    content.Truncate(k);
                    SInt32 n = content.Length();
                    const char* q = content.Data();
                    while (n > literalEnd && (q[n - 1] == ' ' || q[n - 1] == '\t'))
                        --n;
                    content.Truncate(n);
                    return;
                }
            }
            if (tagAt >= 0) {
                // The tag from tagAt ends here: an end tag closes one opened
                // in the text, a start tag opens one.
                SInt32 first = tagAt + 1;
                SInt32 last = content.Length() - 1;
                while (first <= last && IsWhiteSpace(static_cast<unsigned char>(p[first])))
                    ++first;
                while (last >= first && IsWhiteSpace(static_cast<unsigned char>(p[last])))
                    --last;
                if (first > last) {
                    malformed(tagPosition);
                } else if (p[first] == '/') {
                    if (openTags == 0)
                        malformed(tagPosition);
                    else
                        --openTags;
                } else if (p[first] != '!' && p[first] != '?' && p[last] != '/') {
                    ++openTags;
                }
                tagAt = -1;
            }
            content.Append(static_cast<char>(b));
        } else if (b == '&') {
            ResolveAmpersand(in, errors, *fName, content);
            literalEnd = content.Length();
        } else if (b == '<' && EndOfCommentOrInstruction(in, in.Pos() - 1) != in.Pos() - 1) {
            in.Advance(EndOfCommentOrInstruction(in, in.Pos() - 1));
        } else if (b == '<' && BytesAt(in, in.Pos() - 1, kCDataOpen)) {
            // Character data is taken as it stands; one never closed runs
            // to the end of the data.
            const size_t from = in.Pos() - 1 + kCDataOpen.size();
            const size_t after = PositionAfter(in, from, kCDataClose);
            const size_t to = after == in.End() && !BytesAt(in, after - kCDataClose.size(), kCDataClose)
                                  ? after
                                  : after - kCDataClose.size();
            content.Append(reinterpret_cast<const char*>(in.Data() + from), static_cast<SInt32>(to - from));
            literalEnd = content.Length();
            in.Advance(after);
        } else {
            if (b == '<') {
                if (tagAt >= 0)
                    malformed(tagPosition);
                tagAt = content.Length();
                tagPosition = in.Marker() - 1;
            }
            content.Append(static_cast<char>(b));
        }
        // Plain bytes in one piece.
        size_t stop = in.ScanContent();
        if (stop > in.Pos()) {
            content.Append(reinterpret_cast<const char*>(in.Data() + in.Pos()),
                            static_cast<SInt32>(stop - in.Pos()));
            in.Advance(stop);
        }
        if (in.AtEnd()) {
            Row(in, errors, *fName, XMLError_BadContent, contentStart);
            return;
        }
        b = in.Get();
    }
}

// ---- documents and fragments --------------------------------------------------------------------

void SXMLElement::ReadRoot(Scanner& in, SStringTable& errors)
{
    SAnimationCursor* saved = streamingWatch;
    std::unique_ptr<SAnimationCursor> reporter;
    if (!fQuiet) {
        reporter.reset(new SAnimationCursor(128, 95, 10, 100, false));
        streamingWatch = reporter.get();
    }
    try {
        ReadElement(in, errors, kBlank, 0);
    } catch (...) {
        streamingWatch = saved;
        throw;
    }
    SInt32 skipStart = in.Marker();
    SkipCommentsAndInstructions(in);
    while (!in.AtEnd() && IsWhiteSpace(in.Peek()))
        in.Get();
    if (!in.AtEnd())
        Row(in, errors, kBlank, XMLError_ExtraTextAtEnd, skipStart);
    streamingWatch = saved;
}

void SXMLElement::ReadDocument(Scanner& in, SStringTable& errors)
{
    // The end of the declaration: the first "?>".
    unsigned char previous = 0;
    unsigned char b = in.Get();
    while (!(previous == '?' && b == '>')) {
        if (in.AtEnd()) {
            Row(in, errors, kBlank, XMLError_NotXML, 0);
            return;
        }
        previous = b;
        b = in.Get();
    }
    for (;;) {
        if (in.AtEnd()) {
            Row(in, errors, kBlank, XMLError_NotXML, 0);
            return;
        }
        do {
            if (in.AtEnd()) {
                Row(in, errors, kBlank, XMLError_NotXML, 0);
                return;
            }
            b = in.Get();
        } while (b != '<');
        if (in.AtEnd()) {
            Row(in, errors, kBlank, XMLError_NotXML, 0);
            return;
        }
        const size_t tag = in.Pos() - 1;
        const size_t end = EndOfCommentOrInstruction(in, tag);
        if (end != tag) {
            // A comment or processing instruction; the end of the data is
            // caught above.
            in.Advance(end);
            continue;
        }
        b = in.Get();
        if (b != '!') {
            in.Back(2);
            ReadRoot(in, errors);
            return;
        }
        if (DeclaresMoreThanADocumentType(in, tag)) {
            // An external identifier would have a file or address read, an
            // internal subset declares entities: neither is taken.
            Row(in, errors, kBlank, XMLError_NotXML, in.Marker() - 2);
            return;
        }
        // A DOCTYPE line; the end of the data is caught above.
        SkipToAfter('>', in);
    }
}

namespace {

// The bytes from the stream's marker to its end, in place for a handle
// stream, else copied. A file is copied, not mapped: a file cut short or a
// network disk failing while it is read must give a read error, not a
// fault in the middle of parsing.
class StreamBytes {
public:
    explicit StreamBytes(LStream& stream) : fStream(stream)
    {
        fBase = stream.GetMarker();
        SInt32 length = stream.GetLength();
        fLength = length > fBase ? static_cast<size_t>(length - fBase) : 0;
        if (fLength == 0)
            return;
        if (LHandleStream* hs = dynamic_cast<LHandleStream*>(&stream)) {
            Handle h = hs->GetDataHandle();
            if (h != nullptr && *h != nullptr) {
                fLock.reset(new StHandleLocker(h));
                fData = reinterpret_cast<const unsigned char*>(*h) + fBase;
                return;
            }
        }
        fCopy.reset(new unsigned char[fLength]);
        stream.ReadBlock(fCopy.get(), static_cast<SInt32>(fLength));
        fData = fCopy.get();
    }
    StreamBytes(const StreamBytes&) = delete;
    StreamBytes& operator=(const StreamBytes&) = delete;

    const unsigned char* Data() const { return fData; }
    size_t Length() const { return fLength; }
    SInt32 Base() const { return fBase; }
    void Finish(SInt32 marker) { fStream.SetMarker(marker, streamFrom_Start); }

private:
    LStream& fStream;
    SInt32 fBase = 0;
    size_t fLength = 0;
    const unsigned char* fData = nullptr;
    std::unique_ptr<unsigned char[]> fCopy;
    std::unique_ptr<StHandleLocker> fLock;
};

}  // namespace

void SXMLElement::CreateXMLTreeFromDocument(LStream& stream, SStringTable& errors, const char*,
                                            const char*)
{
    fCurrentLineNumber = 0;
    fQuiet = false;
    StreamBytes bytes(stream);
    if (bytes.Length() == 0) {
        // The first byte is read before any end test: an empty stream
        // fails with the stream's own end-of-data error.
        char c;
        stream.ReadBlock(&c, 1);
        Throw_(stream.ShortReadError());
    }
    Scanner in(bytes.Data(), bytes.Length(), bytes.Base());
    try {
        ReadDocument(in, errors);
    } catch (...) {
        bytes.Finish(in.Marker());
        throw;
    }
    bytes.Finish(in.Marker());
}

void SXMLElement::CreateXMLTreeFromStream(LStream& stream, SStringTable& errors)
{
    StreamBytes bytes(stream);
    Scanner in(bytes.Data(), bytes.Length(), bytes.Base());
    try {
        ReadRoot(in, errors);
    } catch (...) {
        bytes.Finish(in.Marker());
        throw;
    }
    bytes.Finish(in.Marker());
}

void SXMLElement::StreamFrom(LStream& stream, SStringTable& errors, const SString& parentName)
{
    StreamBytes bytes(stream);
    Scanner in(bytes.Data(), bytes.Length(), bytes.Base());
    try {
        ReadElement(in, errors, parentName, 0);
    } catch (...) {
        bytes.Finish(in.Marker());
        throw;
    }
    bytes.Finish(in.Marker());
}

bool SXMLElement::ReadFragment(const char* data, SInt32 length)
{
    SStringTable errors(0);
    Scanner in(reinterpret_cast<const unsigned char*>(data), length > 0 ? static_cast<size_t>(length) : 0, 0);
    ReadElement(in, errors, kBlank, 0);
    ConvertAttributes();
    return errors.GetNRows() == 0;
}

bool SXMLElement::StreamFrom(SString& text)
{
    // The text is copied so that the element never points into it.
    SString copy(text);
    return ReadFragment(copy.Data(), copy.Length());
}

bool SXMLElement::StreamFrom(Handle data)
{
    if (data == nullptr || *data == nullptr)
        return ReadFragment(nullptr, 0);
    StHandleLocker lock(data);
    return ReadFragment(*data, GetHandleSize(data));
}
