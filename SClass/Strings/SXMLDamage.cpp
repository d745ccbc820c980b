// The record of damaged parts dropped while a document is read, and numbers
// read whole.
#include "SClass/Strings/SXMLDamage.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacErrors.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SStringTable.h"
#include "SClass/Strings/SXMLElement.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Head of a chain of live collectors: the constructor saves the old head in fOuter and the
// destructor puts it back, so nested collectors have to end in the reverse order of their making.
StXMLDroppedParts* gCollector = nullptr;

// SetAllRead leaves text content alone; a dropped part's is no unknown item.
void MarkContentRead(SXMLElement& element)
{
    // GetContent is called only for its side effect, the content-read mark; the copied text is
    // thrown away.
    SString content;
    if (!element.PeekContent().IsEmpty())
        element.GetContent(content);
    for (SInt32 i = 0; i < element.GetElementCount(); ++i)
        if (SXMLElement* child = element.GetElementAt(i))
            MarkContentRead(*child);
}

// The attribute's text without surrounding spaces; false when absent.
bool AttributeText(SXMLElement* element, const char* name, std::string& out)
{
    if (element == nullptr)
        return false;
    const char* bytes = nullptr;
    SInt32 length = 0;
    SString text;
    // A true result says only that the element keeps a read block. Whether the name is in it shows
    // in bytes, which stays null for an absent attribute.
    if (element->FindReadAttribute(name, bytes, length)) {
        if (bytes == nullptr)
            return false;
        out.assign(bytes, static_cast<size_t>(length));
    } else {
        if (!element->GetAttributeValue(name, text))
            return false;
        out.assign(text.Data(), static_cast<size_t>(text.Length()));
    }
    const size_t first = out.find_first_not_of(" \t\r\n");
    // Text of nothing but blanks becomes empty yet still counts as present, so the number readers
    // raise an error for it and do not use the fallback. For " 12 " first is 1 and the last match
    // 2, which keeps two characters.
    out = first == std::string::npos ? std::string() : out.substr(first, out.find_last_not_of(" \t\r\n") - first + 1);
    return true;
}

// The attribute's bytes in place when the element keeps a read block and
// the attribute is there.
bool ReadBytes(SXMLElement* element, const char* name, const char*& bytes, SInt32& length)
{
    return element != nullptr && element->FindReadAttribute(name, bytes, length) && bytes != nullptr;
}

}  // namespace

StXMLDroppedParts::StXMLDroppedParts() : fRows(new SStringTable(0)), fOuter(gCollector)
{
    gCollector = this;
}

StXMLDroppedParts::~StXMLDroppedParts()
{
    gCollector = fOuter;
    delete fRows;
}

SInt32 StXMLDroppedParts::Count() const { return fRows->GetNRows(); }

namespace {

constexpr const char* kKeptMark = "kept";

// The count is tested before cells[2] is looked at, because a row recorded without the mark may
// have no third cell.
bool IsKept(SStringArray& cells) { return cells.GetCount() > 2 && cells[2]->IsEqual(SString(kKeptMark)); }

// The lines of the rows that are kept (kept) or not, or of all (all).
SString RowLines(SStringTable& rows, bool all, bool kept)
{
    SString lines;
    bool first = true;
    for (SInt32 row = 0; row < rows.GetNRows(); ++row) {
        SStringArray& cells = *rows.GetRow(row);
        if (!all && IsKept(cells) != kept)
            continue;
        // The return goes before each line but the first, so the text does not end in an empty
        // line.
        if (!first)
            lines.Append("\r");
        first = false;
        lines.Append(*cells[1]);
        if (!cells[0]->IsEmpty()) {
            lines.Append(" (");
            lines.Append(*cells[0]);
            lines.Append(")");
        }
    }
    return lines;
}

}  // namespace

SString StXMLDroppedParts::Lines() const { return RowLines(*fRows, true, false); }

SInt32 StXMLDroppedParts::KeptCount() const
{
    SInt32 n = 0;
    for (SInt32 row = 0; row < fRows->GetNRows(); ++row)
        if (IsKept(*fRows->GetRow(row)))
            ++n;
    return n;
}

SString StXMLDroppedParts::KeptLines() const { return RowLines(*fRows, false, true); }

SString StXMLDroppedParts::LeftOutLines() const { return RowLines(*fRows, false, false); }

void StXMLDroppedParts::Add(const SString& what, const SString& where, bool kept)
{
    if (gCollector == nullptr)
        return;
    // Indexing at the row count, one past the last row, is how a new row is made.
    SStringArray* row = (*gCollector->fRows)[gCollector->fRows->GetNRows()];
    (*row)[0]->Assign(where);
    (*row)[1]->Assign(what);
    if (kept)
        (*row)[2]->Assign(kKeptMark);
}

void StXMLDroppedParts::Record(const SString& what, const SString& where) { Add(what, where, false); }

void StXMLDroppedParts::RecordKept(const SString& what, const SString& where) { Add(what, where, true); }

void DropDamagedElement(SXMLElement& element, const char* nameAttribute, const SString& where)
{
    SString what(element.GetName());
    SString name;
    if (nameAttribute != nullptr && element.GetAttributeValue(nameAttribute, name) && !name.IsEmpty()) {
        what.Append(" \"");
        what.Append(name);
        what.Append("\"");
    }
    // Marks are set even when nobody collects; only Record depends on a collector. SetAllRead
    // covers elements and attributes, MarkContentRead the text.
    element.SetAllRead();
    MarkContentRead(element);
    StXMLDroppedParts::Record(what, where);
}

bool GetWholeNumber(SXMLElement* element, const char* name, double& value, double fallback)
{
    const char* bytes = nullptr;
    SInt32 length = 0;
    SInt32 whole = 0;
    if (ReadBytes(element, name, bytes, length) && XMLShortWholeNumber(bytes, length, whole)) {
        // strtod keeps the sign of "-0".
        value = whole == 0 && std::memchr(bytes, '-', static_cast<size_t>(length)) != nullptr ? -0.0 : double(whole);
        return true;
    }
    std::string text;
    if (!AttributeText(element, name, text)) {
        value = fallback;
        return false;
    }
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // "12x" stops the parse at the x, short of the end, and raises. Empty text needs its own test,
    // because there the start and the end are the same place. Fractions pass, and so do "inf" and
    // "nan", which GetFiniteNumber refuses.
    if (text.empty() || end != text.c_str() + text.size())
        Throw_(err_BadStreamData);
    value = v;
    return true;
}

bool GetFiniteNumber(SXMLElement* element, const char* name, double& value, double fallback, bool asFloat)
{
    double v = fallback;
    const bool present = GetWholeNumber(element, name, v, fallback);
    // The fallback is checked too, so a NaN fallback raises when the attribute is absent. With
    // asFloat, 1e39 is refused although a double holds it. The caller's value is still untouched
    // when this throws.
    if (!std::isfinite(v) || (asFloat && std::fabs(v) > double(FLT_MAX)))
        Throw_(err_BadStreamData);
    value = v;
    return present;
}

bool GetWholeNumber(SXMLElement* element, const char* name, SInt32& value, SInt32 fallback)
{
    const char* bytes = nullptr;
    SInt32 length = 0;
    if (ReadBytes(element, name, bytes, length) && XMLShortWholeNumber(bytes, length, value))
        return true;
    std::string text;
    if (!AttributeText(element, name, text)) {
        value = fallback;
        return false;
    }
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise fail a good number.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    // "3000000000" fits a long long but exceeds 2147483647, so it raises and is not cut down to 32
    // bits. "1.5" raises here too, unlike in the double version.
    if (text.empty() || end != text.c_str() + text.size() || errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
        Throw_(err_BadStreamData);
    value = static_cast<SInt32>(v);
    return true;
}

void GetRequiredNumber(SXMLElement* element, const char* name, double& value)
{
    // An absent attribute stores 0.0 in value before the throw, so a caller that catches the
    // exception must not use value.
    if (!GetWholeNumber(element, name, value, 0.0))
        Throw_(err_BadStreamData);
}

void GetRequiredNumber(SXMLElement* element, const char* name, SInt32& value)
{
    if (!GetWholeNumber(element, name, value, SInt32(0)))
        Throw_(err_BadStreamData);
}

bool MayDropAsDamaged(const LException& e) { return gCollector != nullptr && e.GetErrorCode() == err_BadStreamData; }
