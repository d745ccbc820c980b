/*
 * Keeps named attribute values in three forms: a table searched by name, NUL-separated pairs
 * packed into one memory handle, and the text of an XML attribute list. The table holds its pairs
 * in fPairs while fDeferred is true; MaterializeDeferred turns them into two-cell rows in fRows,
 * and the accessors choose between the two forms by that flag. Flags in fAccessed go by row
 * number, so whatever moves rows must move them too. Going to and from XML, names are escaped and
 * unescaped around AddItem and GetPair.
 */
#include "SClass/Strings/SStringAVTable.h"

#include "Platform/Toolbox/MacMemory.h"
#include "SClass/MemoryMgmt/SMemoryManager.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SXMLElement.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <memory>

namespace {

const char* const kAttributesName = "Attributes";

// Caseless for a to z only; two null texts match.
bool CaselessCmp(const char* a, const char* b)
{
    // True means the texts match, the reverse of strcmp's zero. One null text matches nothing, not
    // even an empty text.
    if (a == nullptr || b == nullptr)
        return a == b;
    for (;; ++a, ++b) {
        char ca = *a;
        char cb = *b;
        if (ca >= 'a' && ca <= 'z')
            ca = static_cast<char>(ca - 32);
        if (cb >= 'a' && cb <= 'z')
            cb = static_cast<char>(cb - 32);
        if (ca != cb)
            return false;
        // The bytes are equal here, so a zero ends both texts. "ab" against "abc" has already left
        // the loop, with 0 against 'C'.
        if (ca == 0)
            return true;
    }
}

// With this default, GetUnaccessedAttributes leaves out no name on account of its element.
class NoIgnoredAttributes : public IIgnoredAttributes {
public:
    bool IsIgnored(const SString&, const SString&) override { return false; }
};

}  // namespace

template <>
IIgnoredAttributes& ServiceSlot<IIgnoredAttributes>::Default()
{
    static NoIgnoredAttributes sDefault;
    return sDefault;
}

// ---- SStringAVTable ---------------------------------------------------------------

SStringAVTable::SStringAVTable() : SStringTable(0), fAccessed(0) { fDeferred = true; }

// The base is built empty rather than copied, so CopyArray does the whole copy, access flags
// included.
SStringAVTable::SStringAVTable(const SStringAVTable& other) : SStringTable(0), fAccessed(0)
{
    fDeferred = true;
    CopyArray(other);
}

SStringAVTable& SStringAVTable::operator=(const SStringAVTable& other)
{
    if (this != &other)
        CopyArray(other);
    return *this;
}

SStringAVTable::~SStringAVTable() = default;

// Pairs are appended in their old order, so a row number, and the fAccessed flag stored under it,
// still means the same pair afterwards.
void SStringAVTable::MaterializeDeferred()
{
    fDeferred = false;
    std::vector<Pair> pairs;
    // Swapping empties fPairs at once and leaves the old pairs to be freed when this local vector
    // goes.
    pairs.swap(fPairs);
    for (Pair& pair : pairs) {
        std::unique_ptr<SStringArray> row(new SStringArray(2));
        row->SetCaseSensitive(fCaseSensitive);
        (*row)[0]->Assign(pair.name);
        (*row)[1]->Assign(pair.value);
        SStringArray* r = row.get();
        fRows.AddItem(&r);
        row.release();
    }
}

SInt32 SStringAVTable::GetNRows() const
{
    return fDeferred ? static_cast<SInt32>(fPairs.size()) : SStringTable::GetNRows();
}

// While deferred, the result points into fPairs, so adding or deleting a pair, or materializing,
// can leave it dangling. Copy the text if it must last.
const SString* SStringAVTable::GetCell(SInt32 row, SInt32 column) const
{
    if (!fDeferred)
        return SStringTable::GetCell(row, column);
    if (row < 0 || row >= static_cast<SInt32>(fPairs.size()) || column < 0 || column > 1)
        return nullptr;
    const Pair& pair = fPairs[static_cast<size_t>(row)];
    return column == 0 ? &pair.name : &pair.value;
}

SInt32 SStringAVTable::GetSize() const
{
    if (!fDeferred)
        return SStringTable::GetSize();
    SInt32 total = 0;
    for (const Pair& pair : fPairs)
        total += pair.name.Length() + pair.value.Length();
    return total;
}

// A linear search that gives the first match, or -1. When case is ignored, only ASCII letters are
// folded.
SInt32 SStringAVTable::FindPair(const SString& name) const
{
    for (size_t i = 0; i < fPairs.size(); ++i) {
        const SString& n = fPairs[i].name;
        bool equal = fCaseSensitive ? n.IsEqual(name) : SString::CaselessAsciiCompare(n, name) == 0;
        if (equal)
            return static_cast<SInt32>(i);
    }
    return -1;
}

SInt32 SStringAVTable::FindName(const SString& name) const
{
    return fDeferred ? FindPair(name) : FindFirstInColumn(0, name);
}

// A name already present is overwritten rather than added twice. Its spelling is replaced too: if
// case is ignored, "Width" = 1 followed by "WIDTH" = 2 leaves the single pair "WIDTH" = 2. The row
// keeps its place and its access flag.
void SStringAVTable::AddItem(const SString& name, const SString& value)
{
    SInt32 row = FindName(name);
    if (fDeferred) {
        if (row < 0) {
            if (fPairs.empty())
                fPairs.reserve(2);
            fPairs.emplace_back();
            row = static_cast<SInt32>(fPairs.size()) - 1;
        }
        Pair& pair = fPairs[static_cast<size_t>(row)];
        pair.name.Assign(name);
        pair.value.Assign(value);
        return;
    }
    SStringArray* r;
    if (row >= 0) {
        r = RowAt(row);
    } else {
        // The unique_ptr frees the new row if anything throws before fRows has taken the pointer;
        // release comes only after that, so the row never has two owners.
        std::unique_ptr<SStringArray> fresh(new SStringArray(2));
        r = fresh.get();
        r->SetCaseSensitive(fCaseSensitive);
        fRows.AddItem(&r);
        fresh.release();
    }
    (*r)[0]->Assign(name);
    (*r)[1]->Assign(value);
}

// Returns true for a name that is present even if its value is empty, so callers can tell an empty
// value from a missing one.
bool SStringAVTable::GetValue(const SString& name, SString& out) const
{
    // The output is emptied before the search, so name and out must not be the same string.
    out.Clear();
    SInt32 row = FindName(name);
    if (row < 0)
        return false;
    const SString* value = GetCell(row, 1);
    if (value != nullptr)
        out.Assign(*value);
    // A successful lookup marks the row even though the method is const; GetUnaccessedAttributes
    // relies on this to report the names nobody asked for.
    fAccessed[row] = 1;
    return true;
}

void SStringAVTable::DeleteItem(const SString& name)
{
    SInt32 row = FindName(name);
    if (row >= 0)
        DeleteRow(static_cast<UInt32>(row));
}

void SStringAVTable::SetAccessed(SInt32 row)
{
    if (row >= 0 && row < GetNRows())
        fAccessed[row] = 1;
}

void SStringAVTable::UnSetAccessed(SInt32 row)
{
    if (row >= 0 && row < GetNRows())
        fAccessed[row] = 0;
}

// fAccessed may be shorter than the table, as flags are stored only when needed. A row beyond its
// end counts as not accessed.
bool SStringAVTable::IsAccessed(SInt32 row) const
{
    if (row < 0 || row >= fAccessed.GetCount())
        return false;
    return static_cast<const TSArray<UInt8>&>(fAccessed)[row] != 0;
}

// Unlike GetValue, this leaves the access flag alone, so walking or writing out the table does not
// make its attributes look used.
bool SStringAVTable::GetPair(SInt32 row, SString& name, SString& value) const
{
    name.Clear();
    value.Clear();
    if (row < 0 || row >= GetNRows())
        return false;
    if (const SString* n = GetCell(row, 0))
        name.Assign(*n);
    if (const SString* v = GetCell(row, 1))
        value.Assign(*v);
    return true;
}

// Collects the names whose rows are not marked accessed, so call it after the reader has fetched
// what it knows. A null elementName skips the ignore test and reports them all.
void SStringAVTable::GetUnaccessedAttributes(SStringArray& names, SString* elementName)
{
    names.Clear();
    for (SInt32 row = 0, n = GetNRows(); row < n; ++row) {
        if (IsAccessed(row))
            continue;
        const SString* name = GetCell(row, 0);
        const SString& text = name ? *name : kBlank;
        if (elementName == nullptr || !IgnoredAttributes::Get().IsIgnored(text, *elementName))
            names.AddUnique(text);
    }
}

void SStringAVTable::Clear()
{
    fPairs.clear();
    SStringTable::Clear();
    fAccessed.Clear();
    // An empty table starts compact again.
    fDeferred = true;
}

void SStringAVTable::DeleteRow(UInt32 row)
{
    // A negative row from a signed caller becomes a huge unsigned number and is refused here too.
    if (row >= static_cast<UInt32>(GetNRows()))
        return;
    if (fDeferred)
        fPairs.erase(fPairs.begin() + static_cast<std::ptrdiff_t>(row));
    else
        SStringTable::DeleteRow(row);
    // The flag goes with its row, or later flags would belong to the wrong names: flags 0,1,0
    // become 1,0 when row 0 is deleted.
    if (static_cast<SInt32>(row) < fAccessed.GetCount())
        fAccessed.DeleteItem(static_cast<SInt32>(row));
}

void SStringAVTable::InsertRow(UInt32 row)
{
    SStringTable::InsertRow(row);
    // Rows beyond the stored flags already read as not accessed, so only an insertion inside the
    // stored range has to shift anything.
    if (static_cast<SInt32>(row) < fAccessed.GetCount())
        fAccessed.InsertItem(static_cast<SInt32>(row), static_cast<UInt8>(0));
}

void SStringAVTable::MoveRow(SInt32 from, SInt32 to)
{
    SInt32 n = GetNRows();
    if (from < 0 || from >= n || to < 0 || to >= n || from == to)
        return;
    SStringTable::MoveRow(from, to);
    // The flag is lifted out and put back at the new place, as the row was: moving row 0 to 2
    // turns flags 1,0,0 first into 0,0 and then into 0,0,1.
    UInt8 flag = IsAccessed(from) ? 1 : 0;
    if (from < fAccessed.GetCount())
        fAccessed.DeleteItem(from);
    if (to <= fAccessed.GetCount())
        fAccessed.InsertItem(to, flag);
    else if (flag)
        fAccessed[to] = flag;
}

void SStringAVTable::CopyArray(const SStringTable& other)
{
    // Without this test, copying a table to itself would clear the flags it is about to copy.
    if (this == &other)
        return;
    SStringTable::CopyArray(other);
    fAccessed.Clear();
    // Only another table of this kind has flags to bring along; rows copied from a plain
    // SStringTable start as not accessed.
    if (const SStringAVTable* table = dynamic_cast<const SStringAVTable*>(&other))
        fAccessed.CopyFrom(table->fAccessed);
}

namespace {

// The cast matters for Mac Roman bytes above 127: as negative chars they would be outside what
// isxdigit accepts.
bool AVIsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// "_xHHHH_" at text[i] (a byte escaped by AVKeyToXMLName).
bool AVIsEscapeAt(const std::string& text, size_t i)
{
    // The length test comes first, so that the reads up to text[i + 6] stay inside the text.
    if (i + 7 > text.size() || text[i] != '_' || text[i + 1] != 'x' || text[i + 6] != '_')
        return false;
    for (size_t k = i + 2; k < i + 6; ++k)
        if (!AVIsHexDigit(text[k]))
            return false;
    return true;
}

// Keys such as "#Frames" are no XML names: a byte that may not stand where
// it is (and a "_" that would read as an escape) becomes "_xHHHH_", so the
// document stays well formed.
std::string AVKeyToXMLName(const std::string& key)
{
    std::string out;
    for (size_t i = 0; i < key.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(key[i]);
        const bool letter = std::isalpha(c) != 0 || (c == '_' && !AVIsEscapeAt(key, i));
        // Digits, '-' and '.' may not begin an XML name, so they are escaped in first place only:
        // "2nd" becomes "_x0032_nd", while "n2" stays as it is.
        const bool allowed = letter || (i > 0 && (std::isdigit(c) != 0 || c == '-' || c == '.'));
        if (allowed) {
            out += key[i];
        } else {
            // Exactly enough: a byte gives four hex digits, the escape is seven characters, and
            // the terminator is the eighth.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "_x%04X_", c);
            out += escaped;
        }
    }
    return out;
}

std::string AVKeyFromXMLName(const std::string& name)
{
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        if (AVIsEscapeAt(name, i)) {
            // AVIsEscapeAt has checked the four digits, so stoi cannot throw here. "_x0023_Frames"
            // gives '#' and then "Frames".
            out += static_cast<char>(std::stoi(name.substr(i + 2, 4), nullptr, 16) & 0xFF);
            // Skips six characters; the loop's own step passes the seventh.
            i += 6;
        } else {
            out += name[i];
        }
    }
    return out;
}

}  // namespace

// The caller owns the returned element; until the release, the unique_ptr frees it if adding an
// attribute throws.
SXMLElement* SStringAVTable::StreamToXML()
{
    SInt32 n = GetNRows();
    std::unique_ptr<SXMLElement> element(new SXMLElement(SStringSt(kAttributesName), n));
    SStringSt name;
    SStringSt value;
    for (SInt32 row = 0; row < n; ++row) {
        GetPair(row, name, value);
        const std::string key(name.Data(), static_cast<size_t>(name.Length()));
        element->AddAttribute(AVKeyToXMLName(key).c_str(), value);
    }
    return element.release();
}

// The old content is gone even when element is null and the result is false. Attributes go through
// AddItem, so of two with matching names the later value stays.
bool SStringAVTable::StreamFromXML(SXMLElement* element)
{
    Clear();
    if (element == nullptr)
        return false;
    SStringSt name;
    SStringSt value;
    for (SInt32 index = 0; element->GetAttributeValue(index, name, value); ++index) {
        const std::string key = AVKeyFromXMLName(std::string(name.Data(), static_cast<size_t>(name.Length())));
        SStringSt decoded;
        // The length is passed because a decoded key may contain a NUL byte, from "_x0000_", which
        // would otherwise end it early.
        decoded.Assign(key.data(), static_cast<SInt32>(key.size()));
        AddItem(decoded, value);
    }
    return true;
}

// ---- SAttribValueSet -------------------------------------------------------------------

SAttribValueSet::SAttribValueSet() : fData(SMemoryManager::MyNewHandle(0, __FILE__, __LINE__, kStreamValueUntagged)) {}

SAttribValueSet::~SAttribValueSet()
{
    if (fData != nullptr)
        SMemoryManager::MyDisposeHandle(fData, __FILE__, __LINE__, kStreamValueUntagged);
}

// Appends name, NUL, value, NUL: "id" and "7" add 2 + 1 + 2 = 5 bytes. A null text is stored as
// empty, and an existing name is not replaced.
void SAttribValueSet::AddAttribute(const char* name, const char* value)
{
    if (fData == nullptr)
        return;
    SInt32 nameLength = name ? static_cast<SInt32>(std::strlen(name)) : 0;
    SInt32 valueLength = value ? static_cast<SInt32>(std::strlen(value)) : 0;
    SInt32 old = GetHandleSize(fData);
    SMemoryManager::MySetHandleSize(fData, old + nameLength + valueLength + 2, __FILE__, __LINE__,
                                    kStreamValueUntagged);
    // The address is taken only after the resize, since growing a handle may move its block.
    char* p = *fData + old;
    if (nameLength > 0)
        std::memcpy(p, name, static_cast<size_t>(nameLength));
    p[nameLength] = 0;
    p += nameLength + 1;
    if (valueLength > 0)
        std::memcpy(p, value, static_cast<size_t>(valueLength));
    p[valueLength] = 0;
}

// The first pair with a matching name wins. The result points into the handle's block, so use or
// copy it before the set changes or the block can move.
char* SAttribValueSet::FindAttribute(const char* name)
{
    if (fData == nullptr)
        return nullptr;
    StHandleLocker lock(fData);
    const char* base = *fData;
    size_t size = static_cast<size_t>(GetHandleSize(fData));
    size_t offset = 0;
    while (offset < size) {
        const char* pairName = base + offset;
        // strnlen is bounded by the bytes left, so a text without its NUL ends the walk instead of
        // running past the block.
        offset += strnlen(pairName, size - offset) + 1;
        if (offset > size)
            break;
        char* value = *fData + offset;
        offset += strnlen(value, size - offset) + 1;
        if (CaselessCmp(pairName, name))
            return value;
    }
    return nullptr;
}

// Reads text such as a="1" b=2 and adds its pairs after those already held; nothing is cleared
// first.
void SAttribValueSet::SetAttributeList(const SString& text)
{
    SString work(text);
    work.Trim(3, " \t");
    SInt32 length = work.Length();
    SInt32 position = 0;
    SString name;
    SString value;
    while (position < length) {
        // The search starts one past the name's first character, so a name taken from here has at
        // least one character.
        SInt32 equals = work.Find('=', position + 1);
        // No further pair: the rest is no pair at all.
        if (equals < 0)
            break;
        work.Substring(name, position, equals - position);
        SInt32 next;
        char quote = equals + 1 < length ? *work[equals + 1] : 0;
        if (quote == '\'' || quote == '"') {
            SInt32 close = work.Find(quote, equals + 2);
            if (close < 0) {
                // An unclosed quote takes the rest of the text.
                work.Substring(value, equals + 2, -1);
                next = length;
            } else {
                work.Substring(value, equals + 2, close - equals - 2);
                // Steps over the closing quote and the one separator after it. In a="1" b=2 the
                // quote closes at 4, so the next name starts at 6.
                next = close + 2;
            }
        } else {
            SInt32 space = work.Find(' ', equals + 1);
            if (space < 0) {
                work.Substring(value, equals + 1, -1);
                next = length;
            } else {
                work.Substring(value, equals + 1, space - equals - 1);
                next = space + 1;
            }
        }
        AddAttribute(static_cast<const char*>(name), static_cast<const char*>(value));
        position = next;
    }
}

// Only a byte offset is kept between calls and the block's address is read afresh, so pairs
// appended in the meantime are still reached.
bool SAttribValueSetIterator::Next(SString& name, SString& value)
{
    name.Clear();
    value.Clear();
    if (fSet == nullptr || fSet->fData == nullptr)
        return false;
    size_t size = static_cast<size_t>(GetHandleSize(fSet->fData));
    if (fOffset >= size)
        return false;
    const char* base = *fSet->fData;
    size_t n = strnlen(base + fOffset, size - fOffset);
    name.Assign(base + fOffset, static_cast<SInt32>(n));
    fOffset += static_cast<UInt32>(n + 1);
    // A name at the very end of the data with no value after it is still returned, with value left
    // empty.
    if (fOffset < size) {
        n = strnlen(base + fOffset, size - fOffset);
        value.Assign(base + fOffset, static_cast<SInt32>(n));
        fOffset += static_cast<UInt32>(n + 1);
    }
    return true;
}

// ---- XMLAttributeList ---------------------------------------------------------------------

void XMLAttributeList::AppendPair(const char* name, const char* value, SInt32 n, bool quoteSelf)
{
    // Only later pairs need a separating space, so two calls build id="7" on="1" with no blank at
    // either end.
    if (!IsEmpty())
        Append(' ');
    Append(name);
    Append("=\"", 2);
    // Text values pass through QuoteSelf in a temporary, leaving the caller's value untouched;
    // numbers and flags contain nothing to quote and go in directly.
    if (quoteSelf) {
        SStringSt quoted(value, n);
        quoted.QuoteSelf('"');
        Append(quoted);
    } else {
        Append(value, n);
    }
    Append('"');
}

// An empty SString is still written, as name="", whereas the two pointer forms below leave out an
// attribute whose value is empty or null.
void XMLAttributeList::AddAttribute(const char* name, const SString& value)
{
    if (name == nullptr || *name == 0)
        return;
    AppendPair(name, value.Data(), value.Length(), true);
}

void XMLAttributeList::AddAttribute(const char* name, const char* value)
{
    if (name == nullptr || *name == 0 || value == nullptr || *value == 0)
        return;
    AppendPair(name, value, static_cast<SInt32>(std::strlen(value)), true);
}

void XMLAttributeList::AddAttribute(const char* name, const unsigned char* value)
{
    if (name == nullptr || *name == 0 || value == nullptr || value[0] == 0)
        return;
    // A Pascal string: byte 0 is the length and the characters start at byte 1.
    AppendPair(name, reinterpret_cast<const char*>(value + 1), value[0], true);
}

void XMLAttributeList::AddAttribute(const char* name, SInt32 value)
{
    if (name == nullptr || *name == 0)
        return;
    SStringSt text;
    text.Assign(value);
    AppendPair(name, text.Data(), text.Length(), false);
}

void XMLAttributeList::AddAttribute(const char* name, bool value)
{
    if (name == nullptr || *name == 0)
        return;
    AppendPair(name, value ? "1" : "0", 1, false);
}

void XMLAttributeList::AddAttribute(const char* name, float value)
{
    if (name == nullptr || *name == 0)
        return;
    SStringSt text;
    text.Append(value, 0);
    AppendPair(name, text.Data(), text.Length(), false);
}
