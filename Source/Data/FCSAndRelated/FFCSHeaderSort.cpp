// The keyword store's sort by keyword: keywords written as bytes that order as
// the comparator does, and the order of the last sort taken again.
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
#include "Source/Data/FCSAndRelated/FFCSHeaderSupport.h"

namespace {

// Sort units of a keyword: the sequence of them orders keywords as the
// comparator does (caseless, digit runs by their value, a non-digit before
// a digit after the first character, a shorter keyword first), so that a
// sort compares plain bytes. Characters are 0..255 (their signed value
// + 128); a digit run is a run mark (0x200, above every character) then
// its value, or at the very start kLeadingRunUnit (where digits compare as
// characters, 176..185, with any other first character) then its value.
// Units are written as bytes that order as they do. A value is only ever
// compared with a value (the units before it are equal), so characters and
// run marks take one code and values another: a character below 255 is one
// byte, 255 and the run mark are 0xFF then 0 or 1; a value below 0xF0 is
// one byte, a larger one 0xF0 + n - 1 then its n bytes, high first. No code starts another of its kind, so
// the byte strings order as the unit sequences. -1 for a keyword the units
// cannot follow: a digit run of more than 9 digits or one with a point,
// which the comparator reads as a real number. At most 7 bytes a character.
constexpr unsigned char kLeadingRunUnit = 176;
constexpr SInt32 kMaxSortBytesPerChar = 7;

SInt32 WriteSortBytes(const char* key, SInt32 length, unsigned char* out)
{
    unsigned char* p = out;
    SInt32 i = 0;
    while (i < length) {
        const char c = key[i];
        if (c >= '0' && c <= '9') {
            SInt32 end = i;
            UInt32 value = 0;
            while (end < length && key[end] >= '0' && key[end] <= '9') {
                value = value * 10 + static_cast<UInt32>(key[end] - '0');
                ++end;
                if (end - i > 9)
                    return -1;
            }
            if (end < length && key[end] == '.')
                return -1;
            if (i == 0) {
                *p++ = kLeadingRunUnit;
            } else {
                *p++ = 0xFF;
                *p++ = 1;
            }
            if (value < 0xF0) {
                *p++ = static_cast<unsigned char>(value);
            } else {
                const int n = value < 0x100 ? 1 : value < 0x10000 ? 2 : value < 0x1000000 ? 3 : 4;
                *p++ = static_cast<unsigned char>(0xEF + n);
                for (int k = n; k-- > 0;)
                    *p++ = static_cast<unsigned char>(value >> (8 * k));
            }
            i = end;
            continue;
        }
        const char folded = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
        const UInt32 unit = static_cast<UInt32>(static_cast<SInt32>(static_cast<signed char>(folded)) + 128);
        if (unit < 0xFF) {
            *p++ = static_cast<unsigned char>(unit);
        } else {
            *p++ = 0xFF;
            *p++ = 0;
        }
        ++i;
    }
    return static_cast<SInt32>(p - out);
}

// A keyword's place in a sort: its sort bytes in a shared string, the
// first eight of them (high first, zeros past the end) deciding most
// comparisons at once.
struct SortKey {
    UInt64 head;
    UInt32 start;
    UInt32 length;
    UInt32 index;
};

bool SortsBefore(const SortKey& a, const SortKey& b, const char* bytes)
{
    if (a.head != b.head)
        return a.head < b.head;
    const UInt32 common = std::min(a.length, b.length);
    const int r = std::memcmp(bytes + a.start, bytes + b.start, common);
    return r != 0 ? r < 0 : a.length < b.length;
}

}  // namespace

namespace {

// The keywords of the last header sorted by keyword on this thread, end to
// end, with their lengths and their order after the sort. Headers read in a
// row mostly hold the same keywords in the same order (files of one
// instrument and panel); the order depends on the keywords alone.
struct LastSortedKeywords {
    std::string text;
    std::vector<UInt32> lengths;
    std::vector<UInt32> order;   // the entry that goes to each place
    std::vector<UInt32> moved;   // the place (from 1) each entry goes to
    UInt64 stamp = 0;   // of the headers sorted into this order
    // The sorted header's first parseCount keywords were those of the parse
    // stamped parseStamp (0: none).
    UInt64 parseStamp = 0;
    UInt32 parseCount = 0;
    size_t parseBytes = 0;   // of those keywords in text
};


LastSortedKeywords& LastSorted()
{
    static thread_local LastSortedKeywords last;
    return last;
}

// Takes the last order when the keywords are the same, byte for byte.
// parseStamp, parseCount: the first parseCount entries are those of the
// parse stamped so (0: none), which need no comparison when the last
// sorted header's were too.
bool SameKeywordsAsLastSorted(const char* text, const KeyValueIndex* entries, UInt32 count, UInt64 parseStamp,
                              UInt32 parseCount)
{
    const LastSortedKeywords& last = LastSorted();
    if (last.lengths.size() != count)
        return false;
    size_t at = 0;
    UInt32 first = 0;
    if (parseStamp != 0 && last.parseStamp == parseStamp && last.parseCount == parseCount && parseCount <= count) {
        first = parseCount;
        at = last.parseBytes;
    }
    for (UInt32 i = first; i < count; ++i) {
        const auto length = static_cast<UInt32>(entries[i].keyLength);
        if (last.lengths[i] != length ||
            !SameKeywordBytes(last.text.data() + at, text + entries[i].keyStart, static_cast<SInt32>(length)))
            return false;
        at += length;
    }
    return true;
}

void RememberSortedOrder(const char* text, const KeyValueIndex* entries, UInt32 count, const SortKey* keys,
                         UInt64 parseStamp, UInt32 parseCount)
{
    LastSortedKeywords& last = LastSorted();
    last.parseStamp = 0;
    // A memory left half-written (out of memory) would still match its old
    // stamp's count: it is emptied instead.
    try {
        last.text.clear();
        last.lengths.resize(count);
        last.order.resize(count);
        last.moved.resize(count);
        for (UInt32 i = 0; i < count; ++i) {
            last.text.append(text + entries[i].keyStart, static_cast<size_t>(entries[i].keyLength));
            last.lengths[i] = static_cast<UInt32>(entries[i].keyLength);
            last.order[i] = keys[i].index;
            last.moved[keys[i].index] = i + 1;
        }
    } catch (...) {
        last.stamp = 0;
        last.text.clear();
        last.lengths.clear();
        last.order.clear();
        last.moved.clear();
        throw;
    }
    last.stamp = ++sLastKeywordStamp;
    last.parseStamp = parseStamp;
    last.parseCount = parseCount;
    last.parseBytes = 0;
    for (UInt32 i = 0; i < parseCount && i < count; ++i)
        last.parseBytes += last.lengths[i];
}

}  // namespace

void FFCSHeader::Sort()
{
    const UInt32 count = GetCount();
    fKeywordStamp = 0;
    const UInt64 parseStamp = fParseStamp;
    const UInt32 parseCount = parseStamp != 0 && fParseCount <= count ? fParseCount : 0;
    fParseStamp = 0;
    auto* comparator = dynamic_cast<FCSHeaderComparator*>(GetComparator());
    if (comparator == nullptr || comparator->GetHeader() != this || count < 2) {
        fSlotPlacesMayLag = true;
        LArray::Sort();
        return;
    }
    // Scratch kept per thread: every read sorts a header.
    static thread_local std::vector<KeyValueIndex> entries;
    static thread_local std::vector<SortKey> keys;
    static thread_local std::string bytes;
    entries.resize(count);
    std::memcpy(entries.data(), ItemAddress(1), static_cast<size_t>(count) * sizeof(KeyValueIndex));
    keys.resize(count);
    // Where each entry goes: the last sort's order when the keywords are
    // the same.
    const UInt32* order = nullptr;
    const UInt32* moved = nullptr;
    if (comparator->GetOrdering() == FCSHeaderComparator::kBySequence) {
        for (UInt32 i = 0; i < count; ++i)
            keys[i] = SortKey{entries[i].sequence, 0, 0, i};
        std::stable_sort(keys.begin(), keys.end(),
                         [](const SortKey& a, const SortKey& b) { return a.head < b.head; });
        static thread_local std::vector<UInt32> bySequence, movedBySequence;
        bySequence.resize(count);
        movedBySequence.resize(count);
        for (UInt32 i = 0; i < count; ++i) {
            bySequence[i] = keys[i].index;
            movedBySequence[keys[i].index] = i + 1;
        }
        order = bySequence.data();
        moved = movedBySequence.data();
    } else if (!SameKeywordsAsLastSorted(fText.Data(), entries.data(), count, parseStamp, parseCount)) {
        // Each keyword's sort bytes once, then plain comparisons; a keyword
        // the units cannot follow leaves the sort to the comparator.
        size_t room = 8;
        for (UInt32 i = 0; i < count; ++i)
            room += static_cast<size_t>(entries[i].keyLength) * kMaxSortBytesPerChar;
        if (bytes.size() < room)
            bytes.resize(room);
        unsigned char* out = reinterpret_cast<unsigned char*>(bytes.data());
        const char* text = fText.Data();
        size_t start = 0;
        for (UInt32 i = 0; i < count; ++i) {
            const SInt32 length = WriteSortBytes(text + entries[i].keyStart, entries[i].keyLength, out + start);
            if (length < 0) {
                fSlotPlacesMayLag = true;
                LArray::Sort();
                return;
            }
            // Eight bytes high first; those past the end (room is left for
            // them) do not count.
            UInt64 head = BigEndianBytes::Get64(out + start);
            if (length < 8)
                head &= length == 0 ? 0 : ~0ull << (8 * (8 - length));
            keys[i] = SortKey{head, static_cast<UInt32>(start), static_cast<UInt32>(length), i};
            start += static_cast<size_t>(length);
        }
        const char* b = bytes.data();
        std::stable_sort(keys.begin(), keys.end(),
                         [b](const SortKey& x, const SortKey& y) { return SortsBefore(x, y, b); });
        RememberSortedOrder(text, entries.data(), count, keys.data(), parseCount != 0 ? parseStamp : 0, parseCount);
    }
    if (order == nullptr) {
        const LastSortedKeywords& last = LastSorted();
        order = last.order.data();
        moved = last.moved.data();
        fKeywordStamp = last.stamp;
    }
    char* items = static_cast<char*>(ItemAddress(1));
    // Held here: the stores would otherwise have the scratch's address read again.
    const KeyValueIndex* const from = entries.data();
    for (UInt32 i = 0; i < count; ++i)
        std::memcpy(items + static_cast<size_t>(i) * sizeof(KeyValueIndex), from + order[i], sizeof(KeyValueIndex));
    mIsSorted = true;
    // Entries only change places: the keyword table follows them, so that
    // no look-up has to search the array for a moved entry.
    if (fKeywordTableValid) {
        auto follow = [&](KeywordSlot& slot) {
            const UInt32 was = static_cast<UInt32>(slot.position) - 1;
            if (was < count && entries[was].keyStart == slot.keyStart)
                slot.position = static_cast<ArrayIndexT>(moved[was]);
        };
        if (fUsedSlotsKnown && !fSlotPlacesMayLag) {
            // Each used slot names its entry's place: nothing to check.
            KeywordSlot* slots = fKeywordSlots.data();
            for (const UInt32 used : fUsedSlots) {
                KeywordSlot& slot = slots[used];
                const UInt32 was = static_cast<UInt32>(slot.position) - 1;
                if (was < count)
                    slot.position = static_cast<ArrayIndexT>(moved[was]);
            }
        } else if (fUsedSlotsKnown) {
            KeywordSlot* slots = fKeywordSlots.data();
            for (const UInt32 used : fUsedSlots)
                follow(slots[used]);
        } else {
            // A free slot's position is 0, which no entry has.
            for (KeywordSlot& slot : fKeywordSlots)
                follow(slot);
        }
    }
}
