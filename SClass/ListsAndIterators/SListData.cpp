/*
 * Holds a list of named rows in the framework array, translating rows counted from 0 to its
 * indices counted from 1. Most edits copy a row out, change the copy and write it back through
 * WriteRow; handle values travel with these copies, so ownership rests on which call removes or
 * replaces a row. Name lookups go through Find, which searches by halves while the array reports
 * itself sorted and row by row otherwise, and InsertAlphabetically uses the row it returns as the
 * place to insert. Selection is a flag bit in each row, and the walking methods all build on
 * NextSelectedRow and PreviousSelectedRow.
 */
#include "SClass/ListsAndIterators/SListData.h"

#include "SClass/MemoryMgmt/SMemoryManager.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringFormat.h"
#include "SClass/Strings/StringUtilities.h"

#include <algorithm>
#include <cstring>

namespace {

// Names compare without case, runs of digits by value: both sides are
// upper-cased first, then compared component by component.
SInt32 CompareListNames(const unsigned char* upperKey, const unsigned char* name)
{
    // The key must already be in upper case, since only the row name is converted here. A positive
    // result means the key sorts after the name. The length is held to 63 both in the copy and in
    // the length byte, because Str63 has room for no more.
    Str63 upperName;
    std::memcpy(upperName, name, static_cast<size_t>(std::min<int>(name[0], 63)) + 1);
    upperName[0] = static_cast<unsigned char>(std::min<int>(name[0], 63));
    PStrAllUpper(upperName);
    return CompareComponents(reinterpret_cast<const char*>(upperKey + 1), upperKey[0],
                             reinterpret_cast<const char*>(upperName + 1), upperName[0], true);
}

// The searches upper-case their key in place, so they are given this copy and the caller's name
// stays as it was.
void ListNameKey(const unsigned char* name, Str255 key)
{
    std::memcpy(key, name, static_cast<size_t>(name[0]) + 1);
}

}  // namespace

void SetListElementName(DataListElement& e, const SString& text)
{
    // Bytes past the new length keep their old contents; the length byte alone marks where the
    // name ends.
    SInt32 n = std::min<SInt32>(text.Length(), 63);
    e.name[0] = static_cast<unsigned char>(n);
    if (n > 0)
        std::memcpy(e.name + 1, text.Data(), static_cast<size_t>(n));
}

SInt32 SListNameComparator::Compare(const void* inItemOne, const void* inItemTwo, UInt32, UInt32) const
{
    const auto* a = static_cast<const DataListElement*>(inItemOne);
    const auto* b = static_cast<const DataListElement*>(inItemTwo);
    return CompareComponents(reinterpret_cast<const char*>(a->name + 1), a->name[0],
                             reinterpret_cast<const char*>(b->name + 1), b->name[0], false);
}

Boolean SListNameComparator::IsEqualTo(const void* inItemOne, const void* inItemTwo, UInt32 inSizeOne,
                                       UInt32 inSizeTwo) const
{
    return Compare(inItemOne, inItemTwo, inSizeOne, inSizeTwo) == 0;
}

SListData::SListData() : LArray(sizeof(DataListElement), nullptr, false) {}

SListData::~SListData()
{
    // Indices here are the framework's, from 1 to the count inclusive. The handles are freed in
    // place without removing rows one at a time.
    for (UInt32 i = 1; i <= GetCount(); ++i) {
        auto* e = static_cast<DataListElement*>(GetItemPtr(static_cast<ArrayIndexT>(i)));
        if (e->payload)
            SMemoryManager::MyDisposeHandle(e->payload);
        if (e->milestones)
            SMemoryManager::MyDisposeHandle(e->milestones);
    }
}

void SListData::InitRecordBuffer(DataListElement& e)
{
    // All zero bytes give a row with an empty name and null handles, which the disposal code
    // skips.
    std::memset(&e, 0, sizeof e);
}

const DataListElement* SListData::RowAt(SInt32 row) const
{
    // The sign is tested first, so the cast to unsigned cannot turn a negative row into a large
    // index.
    if (row < 0 || static_cast<UInt32>(row) >= GetCount())
        return nullptr;
    return static_cast<const DataListElement*>(GetItemPtr(row + 1));
}

bool SListData::GetNthVisibleElement(SInt32 row, DataListElement& e) const
{
    if (row < 0)
        return false;
    // The upper bound is left to FetchItemAt. The copy carries the same handle values as the row,
    // not duplicates, so a caller must not dispose of them while the row remains.
    return FetchItemAt(row + 1, &e);
}

void SListData::WriteRow(SInt32 row, const DataListElement& e)
{
    if (row >= 0 && static_cast<UInt32>(row) < GetCount())
        SetItemAt(row + 1, &e);
}

void SListData::SetNthVisibleElement(SInt32 row, const DataListElement& e)
{
    WriteRow(row, e);
}

void SListData::DupElement(SInt32 from, SInt32 to)
{
    DataListElement source, target;
    // Both rows are read before anything changes, so a missing one leaves the list untouched.
    if (!GetNthVisibleElement(from, source) || !GetNthVisibleElement(to, target))
        return;
    target.kind = source.kind;
    std::memcpy(target.name, source.name, sizeof target.name);
    target.flags = source.flags;
    target.payloadLength = source.payloadLength;
    // Each row disposes of its own handles, so sharing one between two rows would free it twice. A
    // null handle stays null.
    target.payload = source.payload ? SMemoryManager::DupHandle(source.payload) : nullptr;
    target.milestones = source.milestones ? SMemoryManager::DupHandle(source.milestones) : nullptr;
    WriteRow(to, target);
}

bool SListData::GetNthName(SInt32 row, unsigned char* name) const
{
    const DataListElement* e = RowAt(row);
    if (!e)
        return false;
    // The caller's buffer needs room for 64 bytes, the length byte and up to 63 characters. It is
    // left unwritten when the row is missing.
    std::memcpy(name, e->name, static_cast<size_t>(e->name[0]) + 1);
    return true;
}

SString SListData::GetNthName(SInt32 row) const
{
    const DataListElement* e = RowAt(row);
    // A missing row and a row with an empty name both give an empty string.
    return e ? SString(e->name) : SString();
}

void SListData::SetNthName(SInt32 row, const SString& name)
{
    DataListElement e;
    if (!GetNthVisibleElement(row, e))
        return;
    // The row keeps its place whatever the new name is. SetSelectedName relies on this and calls
    // it only when Find gives that same row.
    SetListElementName(e, name);
    WriteRow(row, e);
}

// Renames the first selected row. In place (returning it) when the name
// belongs where the row already is; otherwise the row is taken out, renamed
// and inserted again at its place in name order (-1). A name already borne
// by another row leaves the list as it was (-1): taking the row out first
// would lose it, since no duplicate may be inserted.
SInt32 SListData::SetSelectedName(const SString& name)
{
    SInt32 sel = FirstSelectedRow();
    bool found = false;
    SInt32 r = Find(name, found);
    // With Apple, Fig, Pear sorted and Fig (row 1) selected, "Date" belongs before row 1, so Fig
    // is renamed in place. "Zoo" gives row 3, so Fig is taken out and "Zoo" goes in after Pear.
    if (r == sel && sel >= 0) {
        SetNthName(sel, name);
        return sel;
    }
    if (sel < 0)
        return -1;
    if (found && r != sel)
        return -1;
    DataListElement e;
    GetNthVisibleElement(sel, e);
    // Any other selected rows are cleared as well, so the renamed row ends up as the sole
    // selection.
    SelectNone();
    // Removes the row but not its handles, which live on in e and go back in with it. DeleteRecord
    // would free them and leave e holding dead handles.
    RemoveItemsAt(1, sel + 1);
    SetListElementName(e, name);
    e.flags |= kListSelected;
    InsertAlphabetically(e, false);
    return -1;
}

// ---- selection ---------------------------------------------------------------------------

void SListData::ClearSelected(SInt32 row)
{
    DataListElement e;
    if (!GetNthVisibleElement(row, e))
        return;
    // The complement is computed as an int, so it is cast back to the flag word's 16 bits. The
    // menu flag is kept.
    e.flags &= static_cast<UInt16>(~kListSelected);
    WriteRow(row, e);
}

void SListData::SetSelected(SInt32 row)
{
    DataListElement e;
    if (!GetNthVisibleElement(row, e))
        return;
    e.flags |= kListSelected;
    WriteRow(row, e);
}

void SListData::InvertSelected(SInt32 row)
{
    DataListElement e;
    if (!GetNthVisibleElement(row, e))
        return;
    // Flips the selection bit alone: a row with flags 2 becomes 3, and 2 again on the next call.
    e.flags ^= kListSelected;
    WriteRow(row, e);
}

bool SListData::TestSelected(SInt32 row) const
{
    const DataListElement* e = RowAt(row);
    return e && (e->flags & kListSelected) != 0;
}

void SListData::SelectAll()
{
    SelectRange(0, CountVisibleElements() - 1, true);
}

void SListData::SelectNone()
{
    SelectRange(0, CountVisibleElements() - 1, false);
}

void SListData::SelectRange(SInt32 from, SInt32 to, bool select)
{
    // The ends may come in either order and lie outside the list. In a list of 10 rows, 12 and 7
    // give rows 7 to 9. In an empty list the last row is -1, so the loop does not run, which is
    // what SelectAll and SelectNone count on.
    SInt32 first = std::max<SInt32>(std::min(from, to), 0);
    SInt32 last = std::min(std::max(from, to), CountVisibleElements() - 1);
    for (SInt32 row = first; row <= last; ++row) {
        // Only the flag word changes: the names, and with them the order,
        // stay as they are.
        auto* e = static_cast<DataListElement*>(GetItemPtr(row + 1));
        if (select)
            e->flags |= kListSelected;
        else
            e->flags &= static_cast<UInt16>(~kListSelected);
    }
}

bool SListData::AnySelected() const
{
    return FirstSelectedRow() >= 0;
}

SInt32 SListData::NSelected() const
{
    SInt32 n = 0;
    for (SInt32 row = 0, count = CountVisibleElements(); row < count; ++row)
        if (RowAt(row)->flags & kListSelected)
            ++n;
    return n;
}

// ---- removal -----------------------------------------------------------------------------

void SListData::DeleteRecord(SInt32 row)
{
    DataListElement e;
    if (!GetNthVisibleElement(row, e))
        return;
    // The handles are freed from the copy before the row goes, as nothing would refer to them
    // afterwards.
    if (e.payload)
        SMemoryManager::MyDisposeHandle(e.payload);
    if (e.milestones)
        SMemoryManager::MyDisposeHandle(e.milestones);
    RemoveItemsAt(1, row + 1);
}

void SListData::Clear()
{
    // One more than the count lets the first pass through. With 3 rows it starts at 4; if
    // DeleteRecord leaves 3 in place, the next test compares 3 with 3 and the loop ends.
    SInt32 before = CountVisibleElements() + 1;
    // A subclass's DeleteRecord that refuses row 0 must not hang us.
    while (CountVisibleElements() > 0 && CountVisibleElements() < before) {
        before = CountVisibleElements();
        DeleteRecord(0);
    }
}

// ---- walking the selection ---------------------------------------------------------------

SInt32 SListData::FirstSelectedRow() const
{
    return NextSelectedRow(-1);
}

SInt32 SListData::GetFirstSelection(DataListElement& e) const
{
    SInt32 row = FirstSelectedRow();
    // With nothing selected, e is left as the caller passed it.
    if (row >= 0)
        GetNthVisibleElement(row, e);
    return row;
}

SInt32 SListData::GetNextSelection(SInt32 row, DataListElement& e) const
{
    SInt32 next = NextSelectedRow(row);
    if (next >= 0)
        GetNthVisibleElement(next, e);
    return next;
}

SInt32 SListData::NextSelectedRow(SInt32 row) const
{
    // The search starts after the given row, so passing each result back in walks the selection
    // once. Passing -1 starts at row 0.
    for (SInt32 r = std::max<SInt32>(row + 1, 0), count = CountVisibleElements(); r < count; ++r)
        if (RowAt(r)->flags & kListSelected)
            return r;
    return -1;
}

SInt32 SListData::PreviousSelectedRow(SInt32 row) const
{
    // The given row is excluded here too, and one past the end is brought back to the last row.
    // LastSelectedRow passes the count to start there.
    for (SInt32 r = std::min(row - 1, CountVisibleElements() - 1); r >= 0; --r)
        if (RowAt(r)->flags & kListSelected)
            return r;
    return -1;
}

SInt32 SListData::LastSelectedRow() const
{
    return PreviousSelectedRow(CountVisibleElements());
}

SInt32 SListData::SelectedRows(SInt32 rows[], SInt16 max) const
{
    if (max <= 0)
        return 0;
    SInt32 n = 0;
    // Stops quietly when the buffer is full. A result equal to max does not tell whether more rows
    // are selected; NSelected does.
    for (SInt32 r = NextSelectedRow(-1); r >= 0 && n < max; r = NextSelectedRow(r))
        rows[n++] = r;
    return n;
}

// ---- names -------------------------------------------------------------------------------

SInt32 SListData::InsertAlphabetically(const SString& name, bool allowDuplicate)
{
    Str255 text;
    SInt32 n = std::min<SInt32>(name.Length(), 255);
    text[0] = static_cast<unsigned char>(n);
    if (n > 0)
        std::memcpy(text + 1, name.Data(), static_cast<size_t>(n));
    return InsertAlphabetically(text, allowDuplicate);
}

SInt32 SListData::InsertAlphabetically(const unsigned char* name, bool allowDuplicate)
{
    DataListElement e;
    InitRecordBuffer(e);
    // The name is cut to 63 characters before the search, so a duplicate is judged by the name as
    // it would be stored.
    SInt32 n = std::min<int>(name[0], 63);
    e.name[0] = static_cast<unsigned char>(n);
    std::memcpy(e.name + 1, name + 1, static_cast<size_t>(n));
    return InsertAlphabetically(e, allowDuplicate);
}

SInt32 SListData::InsertAlphabetically(const DataListElement& e, bool allowDuplicate)
{
    bool found = false;
    // In an unsorted list Find gives 0 for an absent name, so the new row is put in at the front.
    SInt32 row = Find(e.name, found);
    if (found && !allowDuplicate)
        return 0;
    // The row is stored with the handle values in e, so the list becomes their owner. When a
    // duplicate is refused above, they stay with the caller. The result is also the new row's
    // index counted from 1, which leaves 0 free to mean refusal.
    InsertItemsAt(1, row + 1, &e);
    return row + 1;
}

void SListData::Append(const SString& name)
{
    DataListElement e;
    InitRecordBuffer(e);
    SetListElementName(e, name);
    // No order or duplicate check is made here or in Insert, whereas the binary search depends on
    // rows being in name order.
    InsertItemsAt(1, index_Last, &e);
}

SInt32 SListData::Insert(const SString& name, SInt32 row)
{
    DataListElement e;
    InitRecordBuffer(e);
    SetListElementName(e, name);
    InsertItemsAt(1, row + 1, &e);
    return row + 1;
}

SInt32 SListData::Find(const unsigned char* name, bool& found) const
{
    Str255 key;
    ListNameKey(name, key);
    // Both paths use the same comparison, so they differ in speed and in what they return for an
    // absent name.
    return IsSorted() ? BinaryStringSearch(key, found) : LinearStringSearch(key, found);
}

SInt32 SListData::Find(const SString& name, bool& found) const
{
    Str255 key;
    SInt32 n = std::min<SInt32>(name.Length(), 255);
    key[0] = static_cast<unsigned char>(n);
    if (n > 0)
        std::memcpy(key + 1, name.Data(), static_cast<size_t>(n));
    return IsSorted() ? BinaryStringSearch(key, found) : LinearStringSearch(key, found);
}

// The found row, or the row before which the key belongs. Row numbers are
// 32-bit: a list longer than 32767 rows must not wrap.
SInt32 SListData::BinaryStringSearch(unsigned char* key, bool& found) const
{
    PStrAllUpper(key);
    found = false;
    SInt32 low = 0, high = CountVisibleElements() - 1, middle = 0;
    // Remembers which side of the last probed row the key fell on. For A, C, E and key D, the
    // probes are row 1 (after) and row 2 (before), giving 2; key F falls after row 2 and gives 3.
    // An empty list is never probed and gives 0. Among equal names, whichever is probed first is
    // returned.
    SInt32 last = 0;
    while (low <= high && !found) {
        middle = (low + high) / 2;
        last = CompareListNames(key, RowAt(middle)->name);
        if (last > 0)
            low = middle + 1;
        else if (last < 0)
            high = middle - 1;
        else
            found = true;
    }
    return last > 0 ? middle + 1 : middle;
}

SInt32 SListData::LinearStringSearch(unsigned char* key, bool& found) const
{
    PStrAllUpper(key);
    found = false;
    for (SInt32 row = 0, count = CountVisibleElements(); row < count; ++row) {
        if (CompareListNames(key, RowAt(row)->name) == 0) {
            found = true;
            return row;
        }
    }
    // The same value as a match in row 0, so callers must look at found.
    return 0;
}

SInt32 SListData::CountEntries(const unsigned char* name) const
{
    Str255 key;
    ListNameKey(name, key);
    PStrAllUpper(key);
    SInt32 n = 0;
    // Visits each row, so it needs no sorted order. Names are compared here as whole upper-cased
    // strings, not component by component as the searches do.
    for (SInt32 row = 0, count = CountVisibleElements(); row < count; ++row) {
        Str63 upper;
        std::memcpy(upper, RowAt(row)->name, sizeof upper);
        PStrAllUpper(upper);
        if (PStrCmp(key, upper) == 0)
            ++n;
    }
    return n;
}
