/*
 * Keeps an ordered, growable list of heap-allocated SString objects that the array owns; fArray
 * stores just their pointers. Callers index from 0 while fArray counts from 1, so calls into it
 * add one. Construction and copying go through Initialize, which resets contents, case mode and
 * comparator. The comparator installed in fArray is shared state: it sets the sort order and also
 * decides which strings FindIndexOf, AddUnique and Delete by value treat as equal. Contents can be
 * written to and read from a binary stream or XML elements.
 */
#include "SClass/Strings/SStringArray.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/LStream.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringFormat.h"
#include "SClass/Strings/SXMLElement.h"
#include "SClass/Utilities/UFailedCheck.h"

#include <cstring>
#include <memory>

const char* const XMLElem_StringArray = "StringArray";

namespace {

// Comparators receive the address of an array slot, and the slot holds an SString pointer, hence
// the double dereference.
const SString& Item(const void* slot) { return **static_cast<SString* const*>(slot); }

// Reduces a result of whatever magnitude to -1, 0 or 1, so negating it for a descending sort
// cannot overflow.
SInt32 Sign(SInt32 v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

}  // namespace

// ---- comparators ----------------------------------------------------------------------

SInt32 SStringComparator::Compare(const void* a, const void* b, UInt32, UInt32) const
{
    const SString& sa = Item(a);
    const SString& sb = Item(b);
    SInt32 r = fCaseSensitive ? SString::Compare(sa.Data(), sb.Data(), sa.Length(), sb.Length())
                              : Sign(SString::CaselessAsciiCompare(sa, sb));
    return fAscending ? r : -r;
}

SInt32 SStringNumComparator::Compare(const void* a, const void* b, UInt32, UInt32) const
{
    // Both start at 0, so a string from which CopyTo stored nothing would rank as zero.
    float va = 0;
    float vb = 0;
    Item(a).CopyTo(va);
    Item(b).CopyTo(vb);
    // Compared rather than subtracted: 1.25 against 1.5 must give -1, while the difference -0.25
    // would truncate to 0 and read as equal.
    SInt32 r = va > vb ? 1 : (va < vb ? -1 : 0);
    return fAscending ? r : -r;
}

SInt32 SStringLengthComparator::Compare(const void* a, const void* b, UInt32, UInt32) const
{
    SInt32 la = Item(a).Length();
    SInt32 lb = Item(b).Length();
    SInt32 r = la > lb ? 1 : (la < lb ? -1 : 0);
    return fAscending ? r : -r;
}

SInt32 SStringComponentComparator::Compare(const void* a, const void* b, UInt32, UInt32) const
{
    const SString& sa = Item(a);
    const SString& sb = Item(b);
    SInt32 r = CompareComponents(sa.Data(), sa.Length(), sb.Data(), sb.Length(), fCaseSensitive);
    return fAscending ? r : -r;
}

// Constant-initialised, so that arrays built during other units' static
// initialisation already find them; never deleted before exit.
namespace {
constinit SStringComparator sAscendingCI(true, false);
constinit SStringComparator sDescendingCI(false, false);
constinit SStringComparator sAscendingCS(true, true);
constinit SStringComparator sDescendingCS(false, true);
constinit SStringNumComparator sAscendingAsNumeric(true);
constinit SStringNumComparator sDescendingAsNumeric(false);
constinit SStringLengthComparator sIncreasingLength(true);
constinit SStringLengthComparator sDecreasingLength(false);
constinit SStringComponentComparator sCompAscendingCI(true, false);
constinit SStringComponentComparator sCompDescendingCI(false, false);
constinit SStringComponentComparator sCompAscendingCS(true, true);
constinit SStringComponentComparator sCompDescendingCS(false, true);
}  // namespace

// Addresses of static objects are constants, so these pointers too are set before other units'
// dynamic initialisation, when SetCaseSensitive may already need them.
SStringComparator* const SStringArray::CompareAscendingCI = &sAscendingCI;
SStringComparator* const SStringArray::CompareDescendingCI = &sDescendingCI;
SStringComparator* const SStringArray::CompareAscendingCS = &sAscendingCS;
SStringComparator* const SStringArray::CompareDescendingCS = &sDescendingCS;
SStringNumComparator* const SStringArray::CompareAscendingAsNumeric = &sAscendingAsNumeric;
SStringNumComparator* const SStringArray::CompareDescendingAsNumeric = &sDescendingAsNumeric;
SStringLengthComparator* const SStringArray::CompareIncreasingLength = &sIncreasingLength;
SStringLengthComparator* const SStringArray::CompareDecreasingLength = &sDecreasingLength;
SStringComponentComparator* const SStringArray::CompareCompAscendingCI = &sCompAscendingCI;
SStringComponentComparator* const SStringArray::CompareCompDescendingCI = &sCompDescendingCI;
SStringComponentComparator* const SStringArray::CompareCompAscendingCS = &sCompAscendingCS;
SStringComponentComparator* const SStringArray::CompareCompDescendingCS = &sCompDescendingCS;

// ---- construction and copying -------------------------------------------------------------

SStringArray::SStringArray(SInt32 n) : fArray(sizeof(SString*))
{
    Initialize(n);
}

// The slots hold pointers, so copying fArray itself would leave two arrays deleting the same
// strings; CopyArray makes new ones.
SStringArray::SStringArray(const SStringArray& other) : fArray(sizeof(SString*))
{
    Initialize(0);
    CopyArray(other);
}

SStringArray::SStringArray(char** handle, char delimiter) : fArray(sizeof(SString*))
{
    Initialize(0);
    if (!handle || !*handle)
        return;
    // The text pointer below goes straight into the block, and Assign may allocate memory; an
    // unlocked block could move meanwhile.
    StHandleLocker lock(handle);
    const char* text = *handle;
    SInt32 size = GetHandleSize(handle);
    SInt32 start = 0;
    for (SInt32 i = 0; i < size; ++i) {
        // Each delimiter closes one string, possibly empty: "a,,b" split at commas gives "a", ""
        // and "b".
        if (text[i] == delimiter) {
            (*this)[NextNewElement]->Assign(text + start, i - start);
            start = i + 1;
        }
    }
    // Text after the last delimiter forms a final string. A trailing delimiter adds none: "a,b,"
    // ends with start equal to size, 4, and gives two strings.
    if (start < size)
        (*this)[NextNewElement]->Assign(text + start, size - start);
}

SStringArray& SStringArray::operator=(const SStringArray& other)
{
    CopyArray(other);
    return *this;
}

SStringArray::~SStringArray()
{
    // fArray knows nothing of the objects behind its pointers, so they must be deleted here first.
    Clear();
}

// Returns the array to its default state with n empty strings. A custom comparator is dropped and
// case-sensitive ascending order installed.
void SStringArray::Initialize(SInt32 n)
{
    Clear();
    ExpandTo(n);
    fHasCustomComparator = false;
    SetCaseSensitive(true);
    // No real count equals -1, so the first ContentChanged call reports a change even for an empty
    // array.
    fLastCount = -1;
}

void SStringArray::CopyArray(const SStringArray& other)
{
    // Initialize deletes the current strings, which would destroy the source when copying onto
    // itself.
    if (&other == this)
        return;
    SInt32 count = other.GetCount();
    Initialize(count);
    for (SInt32 i = 0; i < count; ++i)
        ItemAt(i)->Assign(*other.ItemAt(i));
    // Must follow Initialize, which resets the mode to case-sensitive. A custom comparator of the
    // source is not carried over.
    SetCaseSensitive(other.fCaseSensitive);
}

// ---- access ----------------------------------------------------------------------------

SString* SStringArray::ItemAt(SInt32 index) const
{
    // No range check here; callers must pass 0 to count - 1. The returned string stays owned by
    // the array.
    return *static_cast<SString**>(fArray.GetItemPtr(index + 1));
}

SInt32 SStringArray::GetCount() const
{
    return static_cast<SInt32>(fArray.GetCount());
}

SString* SStringArray::operator[](SInt32 index)
{
    SInt32 count = GetCount();
    // Tested before the range assertion because NextNewElement is a marker, not a position.
    if (index == NextNewElement) {
        ExpandTo(count + 1);
        return ItemAt(count);
    }
    AssertMsg_(index >= 0, "idx >= 0 or idx == NextNewElement");
    if (index >= count) {
        SInt32 arrayIndex = index;
        SInt32 ct = count;
        // Writing past the end grows the array, within a limit on the gap. With 3 strings, index 5
        // has a gap of 2 and expands to 6, leaving 3 and 4 empty.
        Assert_(arrayIndex - ct < kMaxStringsToAddByImplication);
        ExpandTo(index + 1);
    }
    return ItemAt(index);
}

const SString* SStringArray::operator[](SInt32 index) const
{
    // The const form cannot grow the array, so the index must already exist.
    AssertMsg_(index >= 0 && index < GetCount(), "index >= 0 and index < GetCount()");
    return ItemAt(index);
}

void SStringArray::ExpandTo(SInt32 n)
{
    // Grows only; an n at or below the current count changes nothing.
    while (GetCount() < n) {
        // The unique_ptr owns the string until its pointer is stored, so an exception during
        // insertion does not leak it.
        auto s = std::make_unique<SString>();
        SString* p = s.get();
        fArray.InsertItemsAt(1, LArray::index_Last, &p);
        s.release();
    }
}

// Clamps the position instead of rejecting it and returns the one used: index 10 in an array of 3
// appends and returns 3.
SInt32 SStringArray::InsertItemAt(SInt32 index, const SString& s)
{
    SInt32 count = GetCount();
    if (index > count)
        index = count;
    if (index < 0)
        index = 0;
    // Copied before insertion, so s may be one of this array's own strings.
    auto copy = std::make_unique<SString>(s);
    SString* p = copy.get();
    fArray.InsertItemsAt(1, index + 1, &p);
    copy.release();
    return index;
}

void SStringArray::MoveItem(SInt32 from, SInt32 to)
{
    SInt32 count = GetCount();
    // Positions outside the array make the call do nothing; they are not clamped as in
    // InsertItemAt.
    if (from < 0 || from >= count || to < 0 || to >= count || from == to)
        return;
    fArray.MoveItem(from + 1, to + 1);
}

void SStringArray::Swap(SInt32 a, SInt32 b)
{
    SInt32 count = GetCount();
    if (a < 0 || a >= count || b < 0 || b >= count || a == b)
        return;
    fArray.SwapItems(a + 1, b + 1);
}

void SStringArray::Delete(SInt32 index)
{
    if (index < 0 || index >= GetCount())
        return;
    // Fetched before the slot goes, and deleted after, so the array never holds a pointer to a
    // deleted string.
    SString* s = ItemAt(index);
    fArray.RemoveItemsAt(1, index + 1);
    delete s;
}

void SStringArray::Delete(const SString& s)
{
    // Removes the first match only. When nothing matches, the index is -1, which Delete ignores.
    // The order is left alone.
    Delete(FindIndexOf(s, false));
}

void SStringArray::Clear()
{
    // Index -1 means no string is kept.
    RemoveItemsAfter(-1);
}

// Keeps the strings up to and including index: with 4 strings and index 1, strings 2 and 3 are
// deleted.
void SStringArray::RemoveItemsAfter(SInt32 index)
{
    if (index < -1)
        index = -1;
    SInt32 count = GetCount();
    if (index + 1 >= count)
        return;
    for (SInt32 i = index + 1; i < count; ++i)
        delete ItemAt(i);
    // The zero-based index plus one is the one-based position of the last kept slot, or 0 when
    // none is kept.
    fArray.RemoveAllItemsAfter(index + 1);
}

void SStringArray::RemoveBlankStrings(bool trailingOnly)
{
    // Runs backwards so that a deletion shifts only strings already visited. With trailingOnly it
    // stops at the first non-blank string from the end.
    for (SInt32 i = GetCount() - 1; i >= 0; --i) {
        if (ItemAt(i)->IsBlank())
            Delete(i);
        else if (trailingOnly)
            break;
    }
}

void SStringArray::RemoveEmptyStrings()
{
    // Backwards again, for the same reason. Strings of spaces have a length and stay.
    for (SInt32 i = GetCount() - 1; i >= 0; --i)
        if (ItemAt(i)->Length() == 0)
            Delete(i);
}

// Removes comment strings and, on request, blank ones. Leading spaces and tabs are skipped, so "
// # x" with '#' is a comment; a commentChar of 0 turns that test off.
void SStringArray::RemoveStrings(bool removeBlank, char commentChar)
{
    for (SInt32 i = GetCount() - 1; i >= 0; --i) {
        const SString* s = ItemAt(i);
        const char* text = s->Data();
        SInt32 n = s->Length();
        SInt32 first = 0;
        while (first < n && (text[first] == ' ' || text[first] == '\t'))
            ++first;
        // No other character was found: the string is empty or holds just spaces and tabs.
        if (first >= n) {
            if (removeBlank)
                Delete(i);
        } else if (commentChar != 0 && text[first] == commentChar) {
            Delete(i);
        }
    }
}

// Reverses the inclusive range; -1 stands for the first or last string. With 5 strings, the range
// 1 to 3 swaps 1 with 3 and leaves 2 in place.
void SStringArray::ReverseOrder(SInt32 first, SInt32 last)
{
    SInt32 count = GetCount();
    if (first == -1)
        first = 0;
    if (last == -1 || last >= count)
        last = count - 1;
    if (count < 2 || first < 0 || last < first)
        return;
    for (SInt32 a = first, b = last; a < b; ++a, --b)
        fArray.SwapItems(a + 1, b + 1);
}

void SStringArray::Append(const SStringArray& other)
{
    // Must be taken before the loop: when appending to itself, a live count would grow with each
    // pass and the loop would never end.
    SInt32 count = other.GetCount();   // an array may append itself
    for (SInt32 i = 0; i < count; ++i)
        InsertItemAt(GetCount(), *other.ItemAt(i));
}

// ---- queries ----------------------------------------------------------------------------

SInt32 SStringArray::FindIndexOf(const SString& s, bool sortFirst)
{
    // This reorders the array for good, and the index returned refers to the new order.
    if (sortFirst)
        Sort(true);
    LComparator* comparator = fArray.GetComparator();
    // The comparator expects the address of a pointer, as in a slot, so the key needs a pointer
    // variable of its own.
    const SString* key = &s;
    SInt32 count = GetCount();
    for (SInt32 i = 0; i < count; ++i) {
        SString* item = ItemAt(i);
        // The search is linear and does not rely on sorting. Equality is the comparator's: with
        // the caseless one, "ABC" finds "abc".
        SInt32 r = comparator ? comparator->Compare(&item, &key, sizeof(SString*), sizeof(SString*))
                              : (item->IsEqual(s) ? 0 : 1);
        if (r == 0)
            return i;
    }
    return -1;
}

bool SStringArray::AddUnique(const SString& s, bool sortFirst)
{
    if (FindIndexOf(s, sortFirst) >= 0)
        return false;
    // Appended at the end even after sorting, so the order may not hold until the next sort.
    InsertItemAt(GetCount(), s);
    return true;
}

void SStringArray::AddUnique(const SStringArray& other, bool sortFirst)
{
    SInt32 count = other.GetCount();
    // Strings repeated within other also collapse, since each is checked against those just added.
    for (SInt32 i = 0; i < count; ++i)
        AddUnique(*other.ItemAt(i), sortFirst);
}

SInt32 SStringArray::FirstItemStartingWith(const SString& s) const
{
    SInt32 n = s.Length();
    SInt32 count = GetCount();
    for (SInt32 i = 0; i < count; ++i) {
        const SString* item = ItemAt(i);
        // Compares bytes, whatever comparator is installed. The length test keeps memcmp inside
        // the item; an empty s matches the first string.
        if (item->Length() >= n &&
            std::memcmp(item->Data(), s.Data(), static_cast<size_t>(n)) == 0)
            return i;
    }
    return -1;
}

SInt32 SStringArray::MembershipCount(const SString& s) const
{
    SInt32 found = 0;
    SInt32 count = GetCount();
    // Counts by IsEqual and not by the comparator, so the result can differ from what FindIndexOf
    // matches.
    for (SInt32 i = 0; i < count; ++i)
        if (ItemAt(i)->IsEqual(s))
            ++found;
    return found;
}

// The same strings must stand in the same order; case mode and comparator play no part.
bool SStringArray::operator==(const SStringArray& other) const
{
    SInt32 count = GetCount();
    if (count != other.GetCount())
        return false;
    for (SInt32 i = 0; i < count; ++i)
        if (!ItemAt(i)->IsEqual(*other.ItemAt(i)))
            return false;
    return true;
}

// An array without strings counts as blank.
bool SStringArray::IsBlank() const
{
    SInt32 count = GetCount();
    for (SInt32 i = 0; i < count; ++i)
        if (!ItemAt(i)->IsBlank())
            return false;
    return true;
}

// Adds up the text lengths, without separators or storage overhead; it is not the number of
// strings.
SInt32 SStringArray::GetSize() const
{
    SInt32 size = 0;
    SInt32 count = GetCount();
    for (SInt32 i = 0; i < count; ++i)
        size += ItemAt(i)->Length();
    return size;
}

void SStringArray::Concatenate(SString& out, const SString& separator) const
{
    // Cleared before the strings are read, so out must not be one of this array's own strings.
    out.Clear();
    SInt32 count = GetCount();
    for (SInt32 i = 0; i < count; ++i) {
        // Separators go between strings, so "a", "" and "b" give "a,,b" with a comma.
        if (i > 0)
            out.Append(separator);
        out.Append(*ItemAt(i));
    }
}

// Reports whether the count or a string's changed flag differs since the last call, and resets
// both, so asking consumes the answer. Reordering alone sets neither.
bool SStringArray::ContentChanged()
{
    SInt32 count = GetCount();
    bool changed = count != fLastCount;
    // No early exit on the first change: the remaining flags must be cleared too, or the next call
    // would report them again.
    for (SInt32 i = 0; i < count; ++i) {
        SString* s = ItemAt(i);
        if (s->IsChanged()) {
            changed = true;
            s->SetChanged(false);
        }
    }
    fLastCount = count;
    return changed;
}

// ---- comparators and sorting --------------------------------------------------------------

void SStringArray::InstallComparator(LComparator* comparator, bool owned)
{
    fArray.SetComparator(comparator, owned);
}

void SStringArray::SetCaseSensitive(bool caseSensitive)
{
    fCaseSensitive = caseSensitive;
    // The built-in comparators are shared static objects, so the array must not own, and later
    // delete, them.
    InstallComparator(caseSensitive ? CompareAscendingCS : CompareAscendingCI, false);
}

void SStringArray::SetComparator(LComparator* comparator, bool owned)
{
    if (comparator) {
        InstallComparator(comparator, owned);
        fHasCustomComparator = true;
    } else {
        // Null returns to the built-in comparator for the current case mode.
        fHasCustomComparator = false;
        SetCaseSensitive(fCaseSensitive);
    }
}

void SStringArray::Sort(bool ascending)
{
    // Uses whatever comparator is installed, including a custom one.
    fArray.Sort();
    // The installed comparators sort ascending; a descending text sort is
    // the ascending one reversed.
    if (!ascending)
        ReverseOrder(-1, -1);
}

void SStringArray::SortComponents(bool ascending)
{
    fHasCustomComparator = false;
    LComparator* c;
    if (fCaseSensitive)
        c = ascending ? CompareCompAscendingCS : CompareCompDescendingCS;
    else
        c = ascending ? CompareCompAscendingCI : CompareCompDescendingCI;
    // The direction is part of the comparator, so no reversal follows. It stays installed
    // afterwards and so also decides what FindIndexOf matches.
    InstallComparator(c, false);
    fArray.Sort();
}

void SStringArray::SortLength(bool increasing)
{
    // A custom comparator takes precedence; the increasing argument then has no effect.
    if (!fHasCustomComparator)
        InstallComparator(increasing ? CompareIncreasingLength : CompareDecreasingLength, false);
    fArray.Sort();
}

void SStringArray::SortAsNumbers(bool ascending)
{
    SInt32 count = GetCount();
    for (SInt32 i = 0; i < count; ++i) {
        // One non-numeric string sends the whole array to Sort. "10" and "9" sort numerically as
        // 9, 10, but as case-sensitive text "10" comes first.
        if (!ItemAt(i)->IsNumericString(true)) {
            Sort(ascending);
            return;
        }
    }
    // The caller's comparator (and, when owned, its object) is replaced.
    fHasCustomComparator = false;
    InstallComparator(ascending ? CompareAscendingAsNumeric : CompareDescendingAsNumeric, false);
    fArray.Sort();
}

// ---- stream form ---------------------------------------------------------------------------

bool SStringArray::StreamTo(LStream& stream) const
{
    SInt32 count = GetCount();
    // The count is written high byte first, independent of the machine's byte order: 258 becomes
    // 0, 0, 1, 2.
    unsigned char bytes[4] = {static_cast<unsigned char>(count >> 24),
                              static_cast<unsigned char>(count >> 16),
                              static_cast<unsigned char>(count >> 8),
                              static_cast<unsigned char>(count)};
    if (stream.WriteData(bytes, 4) != 4)
        return false;
    for (SInt32 i = 0; i < count; ++i)
        if (!ItemAt(i)->StreamTo(stream))
            return false;
    return true;
}

bool SStringArray::StreamFrom(LStream& stream)
{
    unsigned char bytes[4];
    if (stream.ReadData(bytes, 4) != 4)
        return false;
    SInt32 count = static_cast<SInt32>((static_cast<UInt32>(bytes[0]) << 24) |
                                       (static_cast<UInt32>(bytes[1]) << 16) |
                                       (static_cast<UInt32>(bytes[2]) << 8) | bytes[3]);
    // A zero or negative count means no records follow, which is not an error.
    if (count <= 0)
        return true;
    // Every record takes at least its 4-byte length: a larger count is
    // damage, not a list.
    SInt32 remaining = stream.GetLength() - stream.GetMarker();
    // Dividing avoids the overflow that count * 4 could cause. With 10 bytes left, at most 2
    // records are accepted.
    if (count > remaining / 4)
        return false;
    // Index i never exceeds the current count, so the array grows by at most one string per pass.
    // On failure the strings read so far remain.
    for (SInt32 i = 0; i < count; ++i)
        if (!(*this)[i]->StreamFrom(stream))
            return false;
    return true;
}

// ---- XML forms ------------------------------------------------------------------------------

SXMLElement* SStringArray::StreamToXML()
{
    SInt32 count = GetCount();
    // Held by a unique_ptr until complete, so an exception while adding children frees it; the
    // caller then owns the result.
    auto element = std::make_unique<SXMLElement>(SString(XMLElem_StringArray), count);
    for (SInt32 i = 0; i < count; ++i)
        element->AddElement(ItemAt(i)->StreamToXML());
    return element.release();
}

bool SStringArray::StreamFromXML(SXMLElement* element)
{
    // Cleared before the null check, so a failed call also leaves the array empty.
    Clear();
    if (!element)
        return false;
    SXMLElement* child = nullptr;
    while (element->GetNextUnreadElement(XMLElem_StringTypes, child) && child)
        (*this)[NextNewElement]->StreamFromXML(child);
    return true;
}

SXMLElement* SStringArray::StreamToXML(SXMLElement* parent, const char* elementName,
                                       const char* attributeName)
{
    // A null parent comes back as null and nothing is written.
    if (!parent)
        return parent;
    SInt32 count = GetCount();
    // Unlike the form without arguments, this adds no enclosing list element: each string becomes
    // a direct child of parent, held in one attribute.
    for (SInt32 i = 0; i < count; ++i)
        parent->AddElement(new SXMLElement(SString(elementName), attributeName, *ItemAt(i)));
    return parent;
}

bool SStringArray::StreamFromXML(SXMLElement* element, const char* elementName,
                                 const char* attributeName)
{
    Clear();
    if (!element)
        return false;
    SXMLElement* child = nullptr;
    // The new string is created before the attribute is looked up, so each matching child has its
    // own entry, in the order found.
    while (element->GetNextUnreadElement(elementName, child) && child)
        child->GetAttributeValue(attributeName, *(*this)[NextNewElement]);
    return true;
}
