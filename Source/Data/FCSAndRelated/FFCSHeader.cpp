/*
 * Holds the keyword and value pairs of an FCS TEXT as fixed-size entries in an array, each entry
 * giving offsets and lengths into one shared text buffer that edits only append to. Look-ups go
 * through a hash table built on first need, or through the array's own search when there are few
 * keywords or a foreign comparator. Several marks (sorted, table valid, no bad keywords, greatest
 * sequence, stamps) record what is known of the entries; each method that changes entries must
 * clear the marks it breaks, and callers that know better put them back afterwards. The comparator
 * reads keywords through the header it points to, so a new keyword's text has to be in the buffer
 * before its entry is compared or inserted. Dates, XML and a background sort task are built on top
 * of these look-ups.
 */
#include "Source/Data/FCSAndRelated/FFCSHeader.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/DateTimeUtils.h"
#include "SClass/FilesAndStreams/SStreamBytes.h"
#include "SClass/ListsAndIterators/TSArray.h"
#include "SClass/MemoryMgmt/StThreadScratch.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SStringFormat.h"
#include "SClass/Strings/SXMLElement.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/FCSAndRelated/FFCSHeaderSupport.h"
#include "Source/Data/Tasks/TaskManager.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// StreamToXML writes these names and StreamFromXML looks for the keyword and attribute names
// again, so a changed spelling would make stored headers read back empty.
const char* const XMLElem_FH_Header_v2 = "Keywords";
const char* const XMLElem_FH_Keyword = "Keyword";
const char* const XMLAttr_FH_KeywordName = "name";
const char* const XMLAttr_FH_KeywordValue = "value";

// The order matters: GetYMD takes the index plus one as the month number.
const char* const fcsMonths[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                   "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

namespace {

// Appends key and value to a header's text; their entry.
KeyValueIndex AppendText(SString& text, const char* key, SInt32 keyLength, const char* value,
                         SInt32 valueLength, UInt32 sequence)
{
    // Offsets are kept rather than pointers, because a later append may move the buffer. With 100
    // bytes in the text, "$TOT" and "5000" give keyStart 100 and valueStart 104, and leave 108
    // bytes; no delimiter goes between them.
    KeyValueIndex entry;
    entry.keyStart = text.Length();
    entry.keyLength = keyLength;
    text.Append(key, keyLength);
    entry.valueStart = text.Length();
    entry.valueLength = valueLength;
    text.Append(value, valueLength);
    entry.sequence = sequence;
    return entry;
}

// Where a keyword hash starts its probe in the keyword table, and the tag
// its slot keeps (never 0, which marks a free slot).
size_t KeywordSlotStart(UInt64 hash)
{
    // The product is formed first and its upper 32 bits are kept; the caller masks them down to
    // the table's size.
    return static_cast<size_t>((hash ^ (hash >> 29)) * 0x9E3779B97F4A7C15ull >> 32);
}

UInt32 KeywordSlotTag(UInt64 hash)
{
    // Folding 64 bits into 32 lets different hashes share a tag, so an equal tag only makes a slot
    // a candidate; FindKeyword still compares the text.
    const UInt32 tag = static_cast<UInt32>(hash >> 32) ^ static_cast<UInt32>(hash);
    return tag == 0 ? 1 : tag;
}


void UpperCopy(const SString& in, SString& out)
{
    out.Assign(in);
    out.ToUpper();
}

// Parts without a token are left empty and tokens after the third are dropped: "12:30" gives "12",
// "30" and an empty seconds string.
void SplitTime(const SString& time, SString& hours, SString& minutes, SString& seconds)
{
    SStringArray tokens;
    SInt32 count = time.GetTokens(tokens, ":");
    const SStringArray& found = tokens;
    hours.Clear();
    minutes.Clear();
    seconds.Clear();
    if (count > 0)
        hours.Assign(*found[0]);
    if (count > 1)
        minutes.Assign(*found[1]);
    if (count > 2)
        seconds.Assign(*found[2]);
}

SInt32 LeadingNumber(const SString& text)
{
    // Set beforehand, so that text which yields no number gives 0 if the conversion leaves its
    // target alone.
    SInt32 value = 0;
    text.CopyTo(value);
    return value;
}

}  // namespace

// ---- comparator ---------------------------------------------------------------------------

FCSHeaderComparator::FCSHeaderComparator(FFCSHeader* header) : fHeader(header) {}

FCSHeaderComparator::~FCSHeaderComparator() = default;

// The new object goes to the caller; Init hands it on to the array.
FCSHeaderComparator* FCSHeaderComparator::GetComparator(FFCSHeader* header)
{
    return new FCSHeaderComparator(header);
}

// The clone reads the same header's text, and starts with the default ordering, not with this
// object's.
LComparator* FCSHeaderComparator::Clone()
{
    return new FCSHeaderComparator(fHeader);
}

void FCSHeaderComparator::SetOrdering(UInt8 ordering)
{
    // Entries sorted under the old ordering are not known to be sorted under the new one. Nothing
    // is sorted here, only the mark goes, and setting the same ordering again costs nothing.
    if (ordering != fOrdering && fHeader)
        fHeader->MarkUnsorted();
    fOrdering = ordering;
}

void FCSHeaderComparator::SetHeader(FFCSHeader* header)
{
    fHeader = header;
}

SInt32 FCSHeaderComparator::CompareKeyword(const KeyValueIndex& item, const char* key,
                                           SInt32 keyLength) const
{
    const char* text = fHeader ? fHeader->TextData() : "";
    return CompareComponents(text + item.keyStart, item.keyLength, key, keyLength, false);
}

SInt32 FCSHeaderComparator::Compare(const void* inItemOne, const void* inItemTwo, UInt32,
                                    UInt32) const
{
    // Copied out by bytes, since the array hands over raw storage and not typed objects.
    KeyValueIndex a, b;
    std::memcpy(&a, inItemOne, sizeof a);
    std::memcpy(&b, inItemTwo, sizeof b);
    // Compared rather than subtracted: the numbers are unsigned 32-bit, and a difference such as 1
    // minus 4000000000 would wrap to a misleading sign.
    if (fOrdering == kBySequence)
        return a.sequence < b.sequence ? -1 : (a.sequence > b.sequence ? 1 : 0);
    const char* text = fHeader ? fHeader->TextData() : "";
    return CompareKeyword(a, text + b.keyStart, b.keyLength);
}

// Equality follows the ordering too: by sequence it means the same number, otherwise the same
// keyword, whatever the values are.
Boolean FCSHeaderComparator::IsEqualTo(const void* inItemOne, const void* inItemTwo,
                                       UInt32 inSizeOne, UInt32 inSizeTwo) const
{
    return Compare(inItemOne, inItemTwo, inSizeOne, inSizeTwo) == 0;
}

SInt32 FCSHeaderComparator::CompareToKey(const void* inItem, UInt32, const void* inKey) const
{
    // The search key carries only text and a length, so keywords are compared here even while the
    // ordering is by sequence.
    KeyValueIndex a;
    std::memcpy(&a, inItem, sizeof a);
    const FCSHeaderSearchKey* key = static_cast<const FCSHeaderSearchKey*>(inKey);
    return CompareKeyword(a, key->text, key->length);
}

Boolean FCSHeaderComparator::IsEqualToKey(const void* inItem, UInt32 inSize, const void* inKey) const
{
    return CompareToKey(inItem, inSize, inKey) == 0;
}

// ---- construction ------------------------------------------------------------------------

FFCSHeader::FFCSHeader() : LArray(sizeof(KeyValueIndex), nullptr, false)
{
    Init();
}

FFCSHeader::FFCSHeader(SString& text) : LArray(sizeof(KeyValueIndex), nullptr, false)
{
    // The comparator has to be in place before entries come in, and the bad ones can only be
    // looked for once the text is taken apart.
    Init();
    AddHeaderString(text);
    RemoveBadKeywords();
}

// The task bases start fresh, so tasks queued for the other header are not taken over.
FFCSHeader::FFCSHeader(const FFCSHeader& other)
    : LArray(sizeof(KeyValueIndex), nullptr, false), TaskExecutor(), TaskScheduler()
{
    Init();
    fSeparator = other.fSeparator;
    // Spare room up front lets the first keywords set on the copy be appended without moving the
    // whole text.
    fText.ReserveExtra(other.fText.Length() + kRoomForSetPairs);
    fText.Assign(other.fText);
    fPlainTextEnd = other.fPlainTextEnd;
    UInt32 n = other.GetCount();
    if (n > 0) {
        // The entries in one block; in order exactly when the other's are
        // (the texts are the same), which a known sorted header need not check.
        AdjustAllocation(n + kRoomForSetEntries);
        // This call clears the table and stamp marks, so the ones taken from the other header must
        // be copied after it.
        AppendEntries(static_cast<const KeyValueIndex*>(other.ItemAddress(1)), n);
        // Comparing neighbours is enough to prove the order: n entries take at most n - 1
        // comparisons, and a single entry counts as sorted.
        bool sorted = true;
        if (!other.IsSorted())
            for (UInt32 i = 2; i <= n && sorted; ++i)
                sorted = CompareItems(ItemAddress(static_cast<ArrayIndexT>(i - 1)),
                                      ItemAddress(static_cast<ArrayIndexT>(i))) <= 0;
        mIsSorted = sorted;
        // The entries sit where the other's do: its keyword table serves as
        // it is, unless a keyword goes below.
        if (other.fKeywordTableValid) {
            fKeywordSlots = other.fKeywordSlots;
            if (other.fUsedSlotsKnown) {
                // Room for the keywords a read sets, as for the entries.
                fUsedSlots.reserve(other.fUsedSlots.size() + kRoomForSetEntries);
                // Assigning into the reserved block keeps its spare capacity.
                fUsedSlots.assign(other.fUsedSlots.begin(), other.fUsedSlots.end());
                fUsedSlotsKnown = true;
            }
            fKeywordSlotsUsed = other.fKeywordSlotsUsed;
            fKeywordsDistinct = other.fKeywordsDistinct;
            fSlotPlacesMayLag = other.fSlotPlacesMayLag;
            fKeywordTableValid = true;
        }
    }
    fNoBadKeywords = other.fNoBadKeywords;
    fGreatestSequence = other.fGreatestSequence;
    // An empty copy has no greatest number to know.
    fGreatestSequenceKnown = other.fGreatestSequenceKnown && n > 0;
    // The same keywords in the same order (until one is dropped).
    fKeywordStamp = other.fKeywordStamp;
    fParseStamp = other.fParseStamp;
    fParseCount = other.fParseCount;
    // Returns at once when the other's mark was set. If it does drop an entry, RemoveItemsAt
    // clears the table and stamps copied above.
    RemoveBadKeywords();
    SetKeepSorted(false);
}

// Brings this header itself into the state the copy constructor would give a copy, so that it can
// serve in place of one. It returns false, with nothing changed, unless the entries are ordered by
// this header's own keywords.
bool FFCSHeader::StandInForCopy()
{
    if (!OrdersByOwnKeywords())
        return false;
    // A fresh copy has no queued tasks, so those of this header are asked to stop.
    if (QueuedTaskCount() > 0)
        RequestCancel();
    // The same neighbour check as in the copy constructor: entries that happen to lie in order are
    // marked sorted, and no sort is done if they do not.
    if (!IsSorted()) {
        const UInt32 n = GetCount();
        bool sorted = true;
        for (UInt32 i = 2; i <= n && sorted; ++i)
            sorted = CompareItems(ItemAddress(static_cast<ArrayIndexT>(i - 1)),
                                  ItemAddress(static_cast<ArrayIndexT>(i))) <= 0;
        mIsSorted = sorted;
    }
    RemoveBadKeywords();
    SetKeepSorted(false);
    return true;
}

FFCSHeader::~FFCSHeader() = default;

void FFCSHeader::Init()
{
    fTextLengthEstimate = 1;
    // The comparator points back to this header, so each header needs its own; one taken from
    // another header would apply the offsets to the wrong text.
    SetComparator(FCSHeaderComparator::GetComparator(this), true);
}

// Keeps a running length of the pairs with two extra bytes for each, on top of the 1 set by Init.
// "$PAR" with "8" makes it 1 + 4 + 1 + 2 = 8; a sign of -1 takes the pair out again.
void FFCSHeader::AddEstimate(const KeyValueIndex& entry, SInt32 sign)
{
    fTextLengthEstimate += sign * (entry.keyLength + entry.valueLength + 2);
}

// Does not look for an equal keyword first, so a repeated keyword gives a second entry;
// SetKeywordValue is the way to replace one.
void FFCSHeader::AppendPair(const char* key, SInt32 keyLength, const char* value,
                            SInt32 valueLength, UInt32 sequence)
{
    KeyValueIndex entry = AppendText(fText, key, keyLength, value, valueLength, sequence);
    InsertItemsAt(1, index_Last, &entry);
    AddEstimate(entry, 1);
}

void FFCSHeader::AppendEntries(const KeyValueIndex* entries, UInt32 count)
{
    if (count == 0)
        return;
    // The block copy below goes past InsertItemsAt, so the marks that method would clear are
    // cleared here. The entries' text must already be in the buffer at the offsets they name.
    fKeywordTableValid = false;
    fNoBadKeywords = false;
    fKeywordStamp = 0;
    fParseStamp = 0;
    fGreatestSequenceKnown = false;
    const UInt32 before = mItemCount;
    // Summed in 64 bits, because a 32-bit sum could wrap round and pass the test.
    if (static_cast<UInt64>(before) + count > 0x7FFFFFFE)
        Throw_(memFullErr);
    // Room is made before the block's address is read, since growing may move it.
    EnsureRoomFor(before + count);
    std::memcpy(*mItemsH + mDataStored, entries, static_cast<size_t>(count) * sizeof(KeyValueIndex));
    mItemCount += count;
    mDataStored += static_cast<UInt32>(static_cast<size_t>(count) * sizeof(KeyValueIndex));
    ItemsInserted(count, static_cast<ArrayIndexT>(before + 1));
}

// The exact class is asked for, because a derived comparator could order differently. The header
// test matters as well: a comparator that points to another header does not speak for this one's
// order. The null test comes first, as typeid of a null pointer's target throws.
bool FFCSHeader::OrdersByOwnKeywords() const
{
    const LComparator* comparator = GetComparator();
    return comparator != nullptr && typeid(*comparator) == typeid(FCSHeaderComparator) &&
           static_cast<const FCSHeaderComparator*>(comparator)->GetHeader() == this &&
           static_cast<const FCSHeaderComparator*>(comparator)->GetOrdering() == FCSHeaderComparator::kByKeyword;
}

// ---- keywords ------------------------------------------------------------------------------

void FFCSHeader::GetKeyVal(const KeyValueIndex& entry, SString& key, SString& value) const
{
    // Only the copies are stripped; the buffer keeps the bytes as they were read.
    const char* text = fText.Data();
    key.Assign(text + entry.keyStart, entry.keyLength);
    value.Assign(text + entry.valueStart, entry.valueLength);
    key.StripNonPrintingCharacters();
    value.StripNonPrintingCharacters();
}

ArrayIndexT FFCSHeader::FetchIndexOf(const SString& key) const
{
    return FindKeyword(key.Data(), key.Length());
}

// Though const, this may build the table and correct the places kept in its slots, so even
// look-ups write to the header.
ArrayIndexT FFCSHeader::FindKeyword(const char* key, SInt32 length) const
{
    const UInt32 count = GetCount();
    const LComparator* comparator = GetComparator();
    // The table follows the header's own comparator only.
    if (count < kKeywordTableMinimum || comparator == nullptr ||
        typeid(*comparator) != typeid(FCSHeaderComparator) ||
        static_cast<const FCSHeaderComparator*>(comparator)->GetHeader() != this) {
        FCSHeaderSearchKey searchKey{key, length};
        return FetchIndexOfKey(&searchKey);
    }
    if (!fKeywordTableValid)
        BuildKeywordTable();
    // The table is filled with EqualityHash, so LookupHash must give the same number for short
    // keywords, or they would not be found.
    const bool shortKey = length >= 0 && length <= kShortKeyword;
    const UInt64 hash = shortKey ? LookupHash(key, length) : EqualityHash(key, length);
    const UInt32 tag = KeywordSlotTag(hash);
    // The size is a power of two, so the mask keeps the probe within the table.
    const size_t mask = fKeywordSlots.size() - 1;
    const char* text = fText.Data();
    const bool distinct = fKeywordsDistinct;
    // The first equal entry in the array's order, as a search would find.
    ArrayIndexT found = index_Bad;
    // Walks slot by slot to the first free one. The walk ends because the table is never more than
    // three quarters full.
    for (size_t i = KeywordSlotStart(hash) & mask; fKeywordSlots[i].hash != 0; i = (i + 1) & mask) {
        KeywordSlot& slot = fKeywordSlots[i];
        if (slot.hash != tag)
            continue;
        auto entryAt = [this](ArrayIndexT at) {
            KeyValueIndex entry;
            std::memcpy(&entry, ItemAddress(at), sizeof entry);
            return entry;
        };
        ArrayIndexT at = slot.position;
        // A kept place is trusted only if it lies in the array and the entry there still starts at
        // the slot's offset; keyStart is what identifies an entry after a move.
        if (at < 1 || static_cast<UInt32>(at) > count || entryAt(at).keyStart != slot.keyStart) {
            // The entry moved (a sort): found again by its place in the text.
            at = index_Bad;
            for (UInt32 k = 1; k <= count; ++k)
                if (entryAt(static_cast<ArrayIndexT>(k)).keyStart == slot.keyStart) {
                    at = static_cast<ArrayIndexT>(k);
                    break;
                }
            // The corrected place is stored, so the next look-up of this keyword is spared the
            // walk through all entries.
            slot.position = at;
            if (at == index_Bad)
                continue;
        }
        // With equal keywords at places 12 and 5, the run may meet 12 first; 5 then replaces it,
        // while a place after the one found is passed over.
        if (found != index_Bad && at > found)
            continue;
        const KeyValueIndex entry = entryAt(at);
        // Most look-ups spell the keyword as the file does.
        const bool same = entry.keyLength == length && SameKeywordBytes(text + entry.keyStart, key, length);
        // The byte comparison is the cheap path. Only when it fails does the comparator's own rule
        // decide, so the table and a search agree on what is equal.
        if (same || CompareComponents(text + entry.keyStart, entry.keyLength, key, length, false) == 0) {
            found = at;
            // No two slots of a run share a tag here, so no second equal entry can follow.
            if (distinct)
                break;
        }
    }
    return found;
}

// Given hashes must be what EqualityHash would return, one for each entry in array order; without
// them they are computed here.
void FFCSHeader::BuildKeywordTable(const UInt64* hashes) const
{
    const UInt32 count = GetCount();
    // Every sample of a workspace keeps its header: the table stays small,
    // at most three quarters full.
    size_t size = 16;
    // Leaves room for one more keyword: 95 entries need 3 * size >= 384 and get 128 slots, while
    // 96 need 388 and get 256.
    while (size * 3 < 4 * (static_cast<size_t>(count) + 1))
        size *= 2;
    // Not trusted until filled: an allocation that fails leaves the
    // look-ups to the search.
    fKeywordTableValid = false;
    fUsedSlotsKnown = false;
    fKeywordSlots.assign(size, KeywordSlot{0, 0, 0});
    fKeywordSlotsUsed = 0;
    fSlotPlacesMayLag = false;
    fUsedSlots.clear();
    fUsedSlots.reserve(count + kRoomForSetEntries);
    fUsedSlotsKnown = true;
    // Assumed until PlaceInKeywordTable meets an equal tag.
    fKeywordsDistinct = true;
    for (UInt32 i = 1; i <= count; ++i) {
        KeyValueIndex entry;
        std::memcpy(&entry, ItemAddress(static_cast<ArrayIndexT>(i)), sizeof entry);
        // Array places count from 1 and the hashes from 0.
        PlaceInKeywordTable(hashes ? hashes[i - 1] : EqualityHash(fText.Data() + entry.keyStart, entry.keyLength),
                            entry.keyStart, static_cast<ArrayIndexT>(i));
    }
    fKeywordTableValid = true;
}

void FFCSHeader::AddToKeywordTable(const KeyValueIndex& entry, ArrayIndexT position) const
{
    // A fuller table is built again at twice the size.
    if ((static_cast<size_t>(fKeywordSlotsUsed) + 1) * 4 > fKeywordSlots.size() * 3) {
        // The entry is already in the array when this is called, so the new table includes it and
        // it must not be placed a second time.
        BuildKeywordTable();
        return;
    }
    PlaceInKeywordTable(EqualityHash(fText.Data() + entry.keyStart, entry.keyLength), entry.keyStart, position);
}

void FFCSHeader::PlaceInKeywordTable(UInt64 hash, SInt32 keyStart, ArrayIndexT position) const
{
    const size_t mask = fKeywordSlots.size() - 1;
    const UInt32 tag = KeywordSlotTag(hash);
    size_t i = KeywordSlotStart(hash) & mask;
    // An equal keyword's slot lies on this run, as it started here too.
    while (fKeywordSlots[i].hash != 0) {
        // Two different keywords with the same tag also end the mark. That only costs FindKeyword
        // its early stop, never a wrong answer.
        if (fKeywordSlots[i].hash == tag)
            fKeywordsDistinct = false;
        i = (i + 1) & mask;
    }
    fKeywordSlots[i] = KeywordSlot{tag, keyStart, position};
    ++fKeywordSlotsUsed;
    if (fUsedSlotsKnown) {
        // Unknown should the list fail to grow: a sort then walks every slot.
        fUsedSlotsKnown = false;
        try {
            fUsedSlots.push_back(static_cast<UInt32>(i));
            fUsedSlotsKnown = true;
        } catch (const std::bad_alloc&) {
        }
    }
}

ArrayIndexT FFCSHeader::InsertItemsAt(UInt32 inCount, ArrayIndexT inAtIndex, const void* inItem, UInt32 inItemSize)
{
    // Cleared before the base call, so they stay off if the insertion fails. SetKeywordValue saves
    // the marks it knows will hold and sets them again afterwards.
    fKeywordTableValid = false;
    fNoBadKeywords = false;
    fKeywordStamp = 0;
    fGreatestSequenceKnown = false;
    // Entries added after the last keep the parse's before them.
    if (IsKeptSorted() || (inAtIndex != index_Last && (inAtIndex < 1 || static_cast<UInt32>(inAtIndex) <= GetCount())))
        fParseStamp = 0;
    return LArray::InsertItemsAt(inCount, inAtIndex, inItem, inItemSize);
}

// The mark for bad keywords may stay, since removing entries cannot bring one in. The removed
// pair's bytes stay in the text, and the other entries' offsets remain right.
void FFCSHeader::RemoveItemsAt(UInt32 inCount, ArrayIndexT inAtIndex)
{
    fGreatestSequenceKnown = false;
    fKeywordTableValid = false;
    fKeywordStamp = 0;
    fParseStamp = 0;
    LArray::RemoveItemsAt(inCount, inAtIndex);
}

// The new entry may name another keyword or number, so all the marks go here.
ArrayIndexT FFCSHeader::SetItemAt(ArrayIndexT inIndex, const void* inItem, UInt32 inItemSize)
{
    fGreatestSequenceKnown = false;
    fKeywordTableValid = false;
    fNoBadKeywords = false;
    fKeywordStamp = 0;
    fParseStamp = 0;
    return LArray::SetItemAt(inIndex, inItem, inItemSize);
}

void FFCSHeader::SwapItems(ArrayIndexT inIndexA, ArrayIndexT inIndexB)
{
    // The table stays valid: entries keep their offsets in the text, and FindKeyword corrects a
    // slot whose place is out of date.
    fSlotPlacesMayLag = true;
    fKeywordStamp = 0;
    fParseStamp = 0;
    LArray::SwapItems(inIndexA, inIndexB);
}

void FFCSHeader::MoveItem(ArrayIndexT inFromIndex, ArrayIndexT inToIndex)
{
    // As for a swap, only the places change, here for the entries between the two positions as
    // well.
    fSlotPlacesMayLag = true;
    fKeywordStamp = 0;
    fParseStamp = 0;
    LArray::MoveItem(inFromIndex, inToIndex);
}

// Returns false with an empty value when the keyword is absent. With noSort the array is left in
// its present order, which decides which of several equal keywords counts as the first.
bool FFCSHeader::GetKeywordValue(const SString& key, SString& value, bool noSort)
{
    // Emptied first, so that a look-up that fails however it fails leaves
    // no old text behind.
    value.Clear();
    if (!noSort && !IsSorted())
        Sort();
    ArrayIndexT index = FetchIndexOf(key);
    if (index == index_Bad)
        return false;
    // If the plain text ends at 5000, a value at 4990 to 4998 is copied as it is, while one
    // appended later at 5200 is stripped.
    const KeyValueIndex entry = EntryAt(index);
    value.Assign(fText.Data() + entry.valueStart, entry.valueLength);
    // Where the text holds bytes below 32 only as delimiters, a value holds none.
    if (entry.valueStart + entry.valueLength > fPlainTextEnd)
        value.StripNonPrintingCharacters();
    return true;
}

// The entry's keyword must already be in the buffer, as the search compares through the entry's
// offsets; the key is the same keyword, used to recognise a repeat.
ArrayIndexT FFCSHeader::InsertPlaceOf(const KeyValueIndex& entry, const SString& key) const
{
    // Where a keyword goes among the keywords of one sort is theirs and its
    // own alone: reads of one instrument's files add the same keyword to
    // the same sorted keywords.
    struct LastInsertPlace {
        UInt64 stamp = 0;
        std::string key;
        ArrayIndexT place = index_Bad;
    };
    static thread_local LastInsertPlace last;
    // A place is only reusable while a stamp names these sorted keywords and they are ordered by
    // this header's own comparator.
    const bool stamped = fKeywordStamp != 0 && OrdersByOwnKeywords();
    const std::string_view name(key.Data(), static_cast<size_t>(std::max<SInt32>(key.Length(), 0)));
    if (stamped && last.stamp == fKeywordStamp && last.key == name)
        return last.place;
    const ArrayIndexT place = FetchInsertIndexOf(&entry);
    if (stamped) {
        // Zero matches no stamped header, so if copying the key throws, the half-changed record is
        // not used. The stamp goes back in last.
        last.stamp = 0;
        last.key.assign(name);
        last.place = place;
        last.stamp = fKeywordStamp;
    }
    return place;
}

// Replaces the value of a keyword found, and returns false; otherwise adds a pair and returns
// true. An empty keyword also returns true, but nothing is stored.
bool FFCSHeader::SetKeywordValue(const SString& key, const SString& value)
{
    ArrayIndexT index = FetchIndexOf(key);
    if (index != index_Bad) {
        KeyValueIndex entry = EntryAt(index);
        // Only the value's length changes: going from 3 to 8 characters adds 5.
        fTextLengthEstimate += value.Length() - entry.valueLength;
        // The new value goes to the end of the text and the entry is pointed at it; the old bytes
        // stay behind unused, so no other offset shifts.
        entry.valueStart = fText.Length();
        entry.valueLength = value.Length();
        fText.Append(value.Data(), value.Length());
        const LComparator* comparator = GetComparator();
        if (!IsKeptSorted() && comparator != nullptr && typeid(*comparator) == typeid(FCSHeaderComparator)) {
            // Only the value moved: the keyword and its number stay, and with
            // them the order (no ordering of the header's own comparator
            // looks at values), the table and every mark of the entries.
            std::memcpy(ItemAddress(index), &entry, sizeof entry);
            return false;
        }
        // The keyword stays where it is in the text: the table holds.
        const bool tableValid = fKeywordTableValid;
        const bool noBadKeywords = fNoBadKeywords;
        // An array that keeps itself sorted may place the entry anew, so the stamps are given up
        // in that case.
        const UInt64 stamp = IsKeptSorted() ? 0 : fKeywordStamp;
        const UInt64 parseStamp = IsKeptSorted() ? 0 : fParseStamp;
        const bool greatestKnown = fGreatestSequenceKnown;   // the sequence stays
        // This clears all the marks, which is why they were saved above and are put back below.
        SetItemAt(index, &entry);
        fGreatestSequenceKnown = greatestKnown;
        fKeywordTableValid = tableValid;
        fNoBadKeywords = noBadKeywords;
        fKeywordStamp = stamp;
        fParseStamp = parseStamp;
        return false;
    }
    if (key.IsEmpty())
        return true;

    // The new pair goes last in the TEXT, after every sequence number in
    // use (the count alone can repeat one once entries were removed).
    const UInt32 count = GetCount();
    // Entries numbered 0, 1 and 5 give count 3 and greatest 5, so the new pair gets 6; the count
    // alone would give 3, which falls before 5.
    UInt32 sequence = count;
    UInt32 greatest = 0;
    if (count > 0) {
        // Only the sequence field of each entry is read.
        const char* items = static_cast<const char*>(ItemAddress(1));
        auto sequenceAt = [items](UInt32 i) {
            UInt32 s;
            std::memcpy(&s, items + static_cast<size_t>(i) * sizeof(KeyValueIndex) + offsetof(KeyValueIndex, sequence), sizeof s);
            return s;
        };
        // One past the greatest, unless it is the greatest number, where
        // the walk below decides.
        if (fGreatestSequenceKnown) {
            greatest = fGreatestSequence;
        } else if (ParseStamp() != 0) {
            // A stamped store holds its entries in the order of the TEXT:
            // the last has the greatest number.
            greatest = sequenceAt(count - 1);
        } else {
            for (UInt32 i = 0; i < count; ++i)
                greatest = std::max(greatest, sequenceAt(i));
        }
        if (greatest != UINT32_MAX) {
            // The count wins when numbers repeat or run low: five entries with a greatest of 2
            // give 5.
            sequence = std::max(count, greatest + 1);
        } else {
            for (UInt32 i = 0; i < count; ++i)
                if (sequenceAt(i) >= sequence)
                    sequence = sequenceAt(i) + 1;
        }
    }
    // The order is asked for before the insertion, as it decides where the entry goes.
    bool wasSorted = IsSorted();
    // Comes before InsertPlaceOf and IsBadEntry, both of which read the keyword from the buffer.
    KeyValueIndex entry = AppendText(fText, key.Data(), key.Length(), value.Data(), value.Length(), sequence);
    // Saved here because InsertItemsAt clears it.
    const bool tableValid = fKeywordTableValid;
    const bool noBadKeywords = fNoBadKeywords && !IsBadEntry(entry, fText.Data());
    ArrayIndexT at;
    if (wasSorted)
        at = InsertItemsAt(1, InsertPlaceOf(entry, key), &entry);
    else
        at = InsertItemsAt(1, index_Last, &entry);
    fNoBadKeywords = noBadKeywords;
    // Only a successful insertion may set the greatest number, as otherwise no entry carries it.
    if (at != index_Bad && greatest != UINT32_MAX) {
        fGreatestSequence = std::max(greatest, sequence);
        fGreatestSequenceKnown = true;
    }
    if (tableValid && at != index_Bad) {
        // Entries after one put in their midst moved up a place.
        if (static_cast<UInt32>(at) != GetCount())
            fSlotPlacesMayLag = true;
        fKeywordTableValid = true;
        // Called after the insertion, since a table that is too full is rebuilt from the array.
        AddToKeywordTable(entry, at);
    }
    AddEstimate(entry, 1);
    // A header that was not sorted took the pair at its end and is sorted now, so adding a keyword
    // leaves it ready for look-ups.
    if (!IsSorted())
        Sort();
    return true;
}

// Despite the name, a keyword already present gets the new value and no second entry is made.
bool FFCSHeader::AddKeywordValue(const SString& key, const SString& value)
{
    return SetKeywordValue(key, value);
}

void FFCSHeader::DeleteKeyword(const SString& key)
{
    if (!IsSorted())
        Sort();
    ArrayIndexT index = FetchIndexOf(key);
    if (index == index_Bad)
        return;
    // The lengths are needed for the estimate, so this comes before the entry is removed. One
    // entry goes; a further equal keyword would stay.
    AddEstimate(EntryAt(index), -1);
    RemoveItemsAt(1, index);
}

void FFCSHeader::DeleteKeywordsWhere(bool (*doomed)(std::string_view key))
{
    SString key, value;
    // Runs backwards, so that a removal shifts only entries already looked at. The unsigned
    // counter stops at 0, also for an empty header.
    for (UInt32 i = GetCount(); i >= 1; --i) {
        const KeyValueIndex entry = EntryAt(static_cast<ArrayIndexT>(i));
        // The test is given the keyword without non-printing characters, not its raw bytes.
        GetKeyVal(entry, key, value);
        if (!doomed(std::string_view(key.Data(), static_cast<size_t>(key.Length()))))
            continue;
        AddEstimate(entry, -1);
        RemoveItemsAt(1, static_cast<ArrayIndexT>(i));
    }
}

void FFCSHeader::GetKeywordValueByIndex(SInt32 index, SString& key, SString& value)
{
    // The index counts from 1.
    GetKeyVal(EntryAt(index), key, value);
}

// Both sides are put in upper case, so case does not matter. With exact set the whole value must
// match; otherwise the text may stand anywhere in it, so "cyto" is found in "BD Cytometer".
bool FFCSHeader::AnyKeywordHasValue(const SString& text, bool exact)
{
    SString wanted, key, value, upper;
    UpperCopy(text, wanted);
    for (UInt32 i = 1; i <= GetCount(); ++i) {
        GetKeyVal(EntryAt(static_cast<ArrayIndexT>(i)), key, value);
        UpperCopy(value, upper);
        if (exact) {
            if (upper.IsEqual(wanted))
                return true;
        } else if (upper.Find(static_cast<const char*>(wanted)) >= 0) {
            return true;
        }
    }
    return false;
}

void FFCSHeader::RemoveBadKeywords()
{
    if (fNoBadKeywords)
        return;
    // Nearly always there is none: one look through the entries first.
    const UInt32 count = GetCount();
    const char* items = count > 0 ? static_cast<const char*>(ItemAddress(1)) : nullptr;
    const char* text = fText.Data();
    bool any = false;
    for (UInt32 i = 0; i < count && !any; ++i) {
        KeyValueIndex entry;
        std::memcpy(&entry, items + static_cast<size_t>(i) * sizeof entry, sizeof entry);
        // The first bad entry ends this look; the removal below then goes through all of them.
        any = IsBadEntry(entry, text);
    }
    if (!any) {
        fNoBadKeywords = true;
        return;
    }
    // Backwards, as each removal shifts the entries after it. The address is asked for anew each
    // time, while the text pointer holds because removals leave the buffer alone.
    for (UInt32 i = GetCount(); i >= 1; --i) {
        KeyValueIndex entry;
        std::memcpy(&entry, ItemAddress(static_cast<ArrayIndexT>(i)), sizeof entry);
        if (IsBadEntry(entry, text)) {
            AddEstimate(entry, -1);
            RemoveItemsAt(1, static_cast<ArrayIndexT>(i));
        }
    }
    // Set once more at the end, when no bad entry remains.
    fNoBadKeywords = true;
}

char FFCSHeader::GetSeparator() const
{
    return fSeparator;
}

// ---- dates ---------------------------------------------------------------------------------

void GetYMD(SString& date, SString& year, SString& month, SString& day)
{
    // Expects day-month-year: "13-MAR-98" gives day "13", month "03" and year "1998". Missing
    // parts start out empty.
    SStringArray tokens;
    SInt32 count = date.GetTokens(tokens, "-");
    const SStringArray& found = tokens;
    day.Clear();
    month.Clear();
    year.Clear();
    if (count > 0)
        day.Assign(*found[0]);
    if (count > 1)
        month.Assign(*found[1]);
    if (count > 2)
        year.Assign(*found[2]);

    // Stays 1 when no month name matches, so an unknown or missing month comes out as "01".
    SInt32 monthNumber = 1;
    for (SInt32 m = 0; m < 12; ++m) {
        if (SString::CaselessCompare(month.Data(), fcsMonths[m], month.Length(),
                                     static_cast<SInt32>(std::strlen(fcsMonths[m]))) == 0) {
            monthNumber = m + 1;
            break;
        }
    }
    month.Clear();
    month.Append(monthNumber);
    month.RightJustify(2, '0');

    if (year.Length() == 2) {
        // The first digit chooses the century: "60" becomes 1960 and "59" becomes 2059. Years of
        // other lengths are left as they are.
        char c = year.Data()[0];
        year.Insert(0, (c >= '6' && c <= '9') ? "19" : "20");
    }
}

SInt32 FFCSHeader::ConvertDateToNumber(const SString& date)
{
    SString copy(date), year, month, day;
    GetYMD(copy, year, month, day);
    // A day stays below 40 and month and day together below 800 (at most 12 * 40 + 31 = 511), so
    // later dates give greater numbers. 13-MAR-1998 gives 35 * 800 + 3 * 40 + 13 = 28133.
    float number = static_cast<float>(LeadingNumber(year) - 1963) * 800.0f +
                   40.0f * static_cast<float>(LeadingNumber(month)) +
                   static_cast<float>(LeadingNumber(day));
    // Absurd years in damaged files must not overflow the conversion.
    if (!(number < 2147483648.0f))
        return INT32_MAX;
    if (!(number > -2147483648.0f))
        return INT32_MIN;
    // The two tests above have kept the number within the range of the integer.
    return static_cast<SInt32>(number);
}

void FFCSHeader::GetDateTimeString(SString& out)
{
    SString date, time;
    // The default stands in only for an absent keyword; one that is present with an empty value is
    // used as it is.
    if (!GetKeywordValue(SStringSt("$DATE"), date))
        date.Assign(kDefaultFCSDate);
    if (!GetKeywordValue(SStringSt("$BTIM"), time))
        time.Assign(kDefaultFCSTime);
    SString year, month, day, hours, minutes, seconds;
    GetYMD(date, year, month, day);
    SplitTime(time, hours, minutes, seconds);
    hours.RightJustify(2, '0');
    minutes.RightJustify(2, '0');
    seconds.RightJustify(2, '0');
    // Appended to whatever the caller's string holds. "13-MAR-98" and "9:05:07" add "1998-03-13
    // 09:05:07".
    out.Append(year);
    out.Append('-');
    out.Append(month);
    out.Append('-');
    out.Append(day);
    out.Append(' ');
    out.Append(hours);
    out.Append(':');
    out.Append(minutes);
    out.Append(':');
    out.Append(seconds);
}

void FFCSHeader::GetDateTimeValues(UInt32& start, UInt32& end)
{
    // Both stay 0 when the date, the begin or the end time is missing or empty, so callers can
    // tell that no times are known.
    start = 0;
    end = 0;
    SString date, begin, finish;
    if (!GetKeywordValue(SStringSt("$DATE"), date) || date.IsEmpty())
        return;
    if (!GetKeywordValue(SStringSt("$BTIM"), begin) || begin.IsEmpty())
        return;
    if (!GetKeywordValue(SStringSt("$ETIM"), finish) || finish.IsEmpty())
        return;

    SString year, month, day, bh, bm, bs, eh, em, es;
    GetYMD(date, year, month, day);
    SplitTime(begin, bh, bm, bs);
    SplitTime(finish, eh, em, es);

    DateTimeRec record{};
    record.year = static_cast<SInt16>(LeadingNumber(year));
    record.month = static_cast<SInt16>(LeadingNumber(month));
    record.day = static_cast<SInt16>(LeadingNumber(day));
    record.hour = static_cast<SInt16>(LeadingNumber(bh));
    record.minute = static_cast<SInt16>(LeadingNumber(bm));
    record.second = static_cast<SInt16>(LeadingNumber(bs));
    DateToSeconds(&record, &start);

    // Acquisition ran past midnight only when the end time of day comes
    // before the start time of day (compared as numbers: "9" is before "10").
    SInt64 beginOfDay = static_cast<SInt64>(record.hour) * 3600 + record.minute * 60 + record.second;
    SInt32 endHour = LeadingNumber(eh), endMinute = LeadingNumber(em), endSecond = LeadingNumber(es);
    SInt64 endOfDay = static_cast<SInt64>(endHour) * 3600 + static_cast<SInt64>(endMinute) * 60 + endSecond;
    if (endOfDay < beginOfDay)
        record.day = static_cast<SInt16>(record.day + 1);
    // The record is used again for the end, so the year and month carry over from the start.
    record.hour = static_cast<SInt16>(endHour);
    record.minute = static_cast<SInt16>(endMinute);
    record.second = static_cast<SInt16>(endSecond);
    DateToSeconds(&record, &end);
}

// ---- XML -----------------------------------------------------------------------------------

SXMLElement* FFCSHeader::StreamToXML()
{
    // Done before the count is taken, so that it agrees with the children written below. The
    // caller receives the new element.
    RemoveBadKeywords();
    SXMLElement* element = new SXMLElement(SStringSt(XMLElem_FH_Header_v2), static_cast<SInt32>(GetCount()));
    SString key, value;
    SStringSt childName(XMLElem_FH_Keyword);
    for (UInt32 i = 1; i <= GetCount(); ++i) {
        GetKeyVal(EntryAt(static_cast<ArrayIndexT>(i)), key, value);
        SXMLElement* child = new SXMLElement(childName, 0);
        child->AddAttribute(XMLAttr_FH_KeywordName, key);
        child->AddAttribute(XMLAttr_FH_KeywordValue, value);
        // Children follow the array's present order, and the sequence numbers are not written;
        // reading them back numbers the pairs afresh.
        element->AddElement(child);
    }
    return element;
}

void FFCSHeader::StreamFromXML(SXMLElement* element)
{
    // Set even when there is no element to read.
    fSeparator = '\\';
    if (!element)
        return;
    SString key, value;
    SXMLElement* child = nullptr;
    while (element->GetNextUnreadElement(XMLElem_FH_Keyword, child)) {
        // Cleared for each child, so that a missing attribute cannot leave the previous child's
        // text in place.
        key.Clear();
        value.Clear();
        child->GetAttributeValue(XMLAttr_FH_KeywordName, key);
        child->GetAttributeValue(XMLAttr_FH_KeywordValue, value);
        // Pairs already in the header stay, and a keyword that comes twice ends up once, with its
        // last value.
        SetKeywordValue(key, value);
    }
}

// ---- tasks ---------------------------------------------------------------------------------

void FFCSHeader::ScheduleSort()
{
    // Without a task manager (tools, tests) the look-ups sort on demand.
    if (!gTaskManager)
        return;
    // The header is both executor and scheduler of the task and sorts itself, so the input needs
    // no data beyond the code.
    TaskInput input;
    input.code = kFCSHeaderSortTaskCode;
    input.data = nullptr;
    NewTask(kFCSHeaderSortTaskType, kFCSHeaderSortTaskPriority, this, input, kThisScheduler, 1);
}

void FFCSHeader::ExecuteTask(TaskInput& input, TaskOutput& output)
{
    if (input.code != kFCSHeaderSortTaskCode)
        AssertionFailed("false", __FILE__, __LINE__);
    // A look-up or a set since the read has mostly sorted the header already.
    if (!IsSorted())
        Sort();
    output.result = kTaskDone;
}

SInt32 FFCSHeader::SampleLoaded(TaskInput&)
{
    // The sort works on keywords alone, so no events have to be loaded first.
    return kTaskNeedsNoEvents;
}

void FFCSHeader::ExecutorSamples(TaskInput&, TSArray<FSample*>& samples)
{
    // The list is emptied so that the task names no samples.
    samples.Clear();
}

// Nothing to collect: the sorted order is already in the array.
void FFCSHeader::TaskFinished(TaskOutput&) {}
