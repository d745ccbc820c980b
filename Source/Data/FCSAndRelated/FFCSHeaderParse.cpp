// The keyword store's TEXT: delimiters found a word at a time, tokens, pairs
// recalled from the last parse of the same keywords, and the text written back.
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

// Where a TEXT's delimiters lie: a bit for each byte (bit i % 64 of word
// i / 64), set for a delimiter, found sixteen bytes a step. The same pass
// tells whether the TEXT holds a byte below 32 besides the delimiter, and
// whether any delimiter is doubled. Tokens are then read from the bits,
// which stay true for the bytes after a token even when reading a doubled
// delimiter moved the token's own bytes.
struct TextDelimiters {
    std::vector<UInt64> bits;
    bool control = false;
    bool doubled = false;
};

void MapTextDelimiters(const char* text, size_t n, char separator, TextDelimiters& map)
{
    const size_t words = (n + 63) / 64;
    map.bits.resize(words);
    UInt64* bits = map.bits.data();
#if defined(__SSE2__)
    const __m128i separators = _mm_set1_epi8(separator);
    const __m128i high = _mm_set1_epi8(static_cast<char>(0xE0));
    const __m128i zero = _mm_setzero_si128();
    __m128i control = zero;
    const auto mapSixteen = [&](const char* p) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i isSeparator = _mm_cmpeq_epi8(v, separators);
        // A byte below 32 has none of the three high bits.
        control = _mm_or_si128(control, _mm_andnot_si128(isSeparator, _mm_cmpeq_epi8(_mm_and_si128(v, high), zero)));
        return static_cast<UInt64>(static_cast<UInt32>(_mm_movemask_epi8(isSeparator)));
    };
    const auto mapBlock = [&](const char* p) {
        return mapSixteen(p) | mapSixteen(p + 16) << 16 | mapSixteen(p + 32) << 32 | mapSixteen(p + 48) << 48;
    };
#else
    bool control = false;
    const auto mapBlock = [&](const char* p) {
        UInt64 word = 0;
        for (int k = 0; k < 64; ++k) {
            const bool isSeparator = p[k] == separator;
            control = control || (!isSeparator && static_cast<unsigned char>(p[k]) < 32);
            word |= static_cast<UInt64>(isSeparator) << k;
        }
        return word;
    };
#endif
    // A delimiter whose next byte is one too.
    UInt64 doubled = 0;
    UInt64 previous = 0;
    size_t w = 0;
    for (; (w + 1) * 64 <= n; ++w) {
        const UInt64 word = mapBlock(text + w * 64);
        doubled |= previous & (previous >> 1 | word << 63);
        bits[w] = previous = word;
    }
    if (w < words) {
        // The last bytes, padded with delimiters (neither control bytes nor,
        // once masked, delimiters of the TEXT).
        char tail[64];
        const size_t rest = n - w * 64;
        std::memset(tail, separator, sizeof tail);
        std::memcpy(tail, text + w * 64, rest);
        const UInt64 word = mapBlock(tail) & ((1ull << rest) - 1);
        doubled |= previous & (previous >> 1 | word << 63);
        bits[w] = previous = word;
    }
    doubled |= previous & previous >> 1;
#if defined(__SSE2__)
    map.control = _mm_movemask_epi8(control) != 0;
#else
    map.control = control;
#endif
    map.doubled = doubled != 0;
}

// Whether the delimiters, ending a keyword and a value in turn, leave the
// last one ending a keyword with only blanks after it. A run of adjacent
// delimiters ends a token only when its length is odd (pairs stand for the
// character). A segment that stops inside its last value does not count:
// real files cut their TEXT that way.
bool EndsOnKeyword(const char* text, size_t n, const TextDelimiters& map)
{
    // The runs of odd length are odd in number exactly when the delimiters
    // are (the opening one left out): the map's words xor-ed, their bits
    // counted once.
    UInt64 parity = 0;
    for (size_t w = 0; w < map.bits.size(); ++w)
        parity ^= w == 0 ? map.bits[0] & ~UInt64{1} : map.bits[w];
    if ((std::popcount(parity) & 1) == 0)
        return false;
    // The last run of odd length, looked for from the end: mostly the
    // TEXT's last byte.
    const auto isDelimiter = [&map](SInt64 at) {
        return ((map.bits[static_cast<size_t>(at) >> 6] >> (at & 63)) & 1) != 0;
    };
    SInt64 last = -1;
    for (SInt64 at = static_cast<SInt64>(n) - 1; at >= 1;) {
        if (!isDelimiter(at)) {
            --at;
            continue;
        }
        const SInt64 runEnd = at;
        while (at >= 1 && isDelimiter(at))
            --at;
        if (((runEnd - at) & 1) != 0) {
            last = runEnd;
            break;
        }
    }
    if (last < 0)
        return false;
    for (size_t i = static_cast<size_t>(last) + 1; i < n; ++i)
        if (text[i] != ' ')
            return false;
    return true;
}

// Walks the delimiters of a TEXT in order.
class DelimiterCursor {
public:
    explicit DelimiterCursor(const TextDelimiters& map)
        : fBits(map.bits.data()), fWords(map.bits.size()), fWord(0), fLeft(fWords > 0 ? fBits[0] : 0)
    {
    }
    // The first delimiter at or after position, or -1; the next call looks
    // after it.
    [[gnu::always_inline]] SInt32 Next()
    {
        while (fLeft == 0) {
            if (++fWord >= fWords) {
                fWord = fWords;
                return -1;
            }
            fLeft = fBits[fWord];
        }
        const auto at = static_cast<SInt32>(fWord * 64 + static_cast<size_t>(std::countr_zero(fLeft)));
        fLeft &= fLeft - 1;
        return at;
    }
    // The delimiters from position on are left.
    void Seek(SInt32 position)
    {
        fWord = static_cast<size_t>(position) >> 6;
        fLeft = fWord < fWords ? fBits[fWord] & (~0ull << (position & 63)) : 0;
    }
    bool IsDelimiterAt(SInt32 at) const { return (fBits[static_cast<size_t>(at) >> 6] >> (at & 63)) & 1; }

private:
    const UInt64* fBits;
    size_t fWords;
    size_t fWord;
    UInt64 fLeft;
};

// Counts of keyword hashes: open addressing over a power-of-two table of
// small slots (a TEXT holds thousands of keywords). One table per thread is
// kept between parses: opening a workspace parses many headers in a row.
class KeywordHashCounts {
public:
    void Reset(size_t expected)
    {
        size_t size = 64;
        while (size < expected + expected / 2)
            size *= 2;
        if (fSlots.size() < size || fSlots.size() > 4 * size)
            fSlots.assign(size, Slot{0, 0});
        else
            std::fill(fSlots.begin(), fSlots.end(), Slot{0, 0});
        fUsed = 0;
    }
    SInt32& operator[](UInt64 hash)
    {
        if ((fUsed + 1) * 4 >= fSlots.size() * 3)
            Grow();
        UInt64 spread = (hash ^ (hash >> 29)) * 0x9E3779B97F4A7C15ull;
        UInt32 key = static_cast<UInt32>(spread >> 32);
        return Find(key == 0 ? 1 : key);
    }

private:
    struct Slot {
        UInt32 key;    // 0: free
        SInt32 count;
    };
    SInt32& Find(UInt32 key)
    {
        size_t mask = fSlots.size() - 1;
        for (size_t i = key & mask;; i = (i + 1) & mask) {
            Slot& slot = fSlots[i];
            if (slot.key == key)
                return slot.count;
            if (slot.key == 0) {
                slot.key = key;
                ++fUsed;
                return slot.count;
            }
        }
    }
    void Grow()
    {
        std::vector<Slot> old;
        old.swap(fSlots);
        fSlots.assign(old.size() * 2, Slot{0, 0});
        fUsed = 0;
        for (const Slot& slot : old)
            if (slot.key != 0)
                Find(slot.key) = slot.count;
    }
    std::vector<Slot> fSlots;
    size_t fUsed = 0;
};

// The rest of a token that holds a doubled delimiter at at (a delimiter
// standing for one inside it): the rest moves down in place, one byte for
// each doubled delimiter. Its length. Only bytes before the next search's
// position move, so the delimiter bits hold for the rest.
SInt32 ReadEscapedToken(char* text, SInt32 length, char separator, DelimiterCursor& cursor, SInt32& position,
                        SInt32 start, SInt32 at)
{
    // The token so far ends in one delimiter.
    SInt32 write = at + 1;
    position = at + 2;
    while (position < length) {
        cursor.Seek(position);
        const SInt32 hit = cursor.Next();
        const SInt32 end = hit >= 0 ? hit : length;
        std::memmove(text + write, text + position, static_cast<size_t>(end - position));
        write += end - position;
        if (hit < 0) {
            position = length;
            break;
        }
        if (end + 1 < length && cursor.IsDelimiterAt(end + 1)) {
            text[write++] = separator;
            position = end + 2;
            continue;
        }
        position = end + 1;
        break;
    }
    cursor.Seek(position);
    return write - start;
}

// Reads one token of a TEXT segment from position: up to the next
// delimiter, a doubled delimiter standing for one delimiter inside it. The
// token is where it lies (start); one with a doubled delimiter (rare) is
// made one byte shorter for each, in place. The cursor stands at position;
// doubled: the TEXT has a doubled delimiter somewhere.
[[gnu::always_inline]] inline void ReadTextToken(char* text, SInt32 length, char separator, DelimiterCursor& cursor,
                                                 bool doubled, SInt32& position, SInt32& start, SInt32& outLength,
                                                 bool& escaped)
{
    start = position;
    const SInt32 at = cursor.Next();
    if (at < 0) {
        outLength = length - start;
        position = length;
        return;
    }
    if (doubled && at + 1 < length && cursor.IsDelimiterAt(at + 1)) {
        // Through copies, so that the caller's cursor and position can stay
        // in registers.
        DelimiterCursor escapeCursor = cursor;
        SInt32 escapePosition = position;
        outLength = ReadEscapedToken(text, length, separator, escapeCursor, escapePosition, start, at);
        cursor = escapeCursor;
        position = escapePosition;
        escaped = true;
        return;
    }
    outLength = at - start;
    position = at + 1;
}

// Where a run of pairs whose keywords are the last parse's ended.
struct RecalledPairs {
    SInt32 position;        // after the last pair read
    size_t count = 0;       // entries written
    size_t recalledAt = 0;  // in the last parse's keywords
    SInt64 estimate = 0;    // their text length estimate
    bool escaped = false;   // a token held a doubled delimiter
    bool badKeyword = false;   // a keyword of a single byte below 32
    // The pair read last, when its keyword is not the next of the last
    // parse's (nor blank nor too long): the caller takes it from here.
    bool held = false;
    SInt32 keyStart = 0, keyLength = 0, valueStart = 0, valueLength = 0;
};

// Reads pairs from position on while their keywords are the next ones of
// the last parse's (lengths and bytes end to end), writing their entries to
// out from index 0 (room for all of them) with sequence numbers from
// sequence; blank and overlong keywords are passed over as the parse does.
// Apart from the parse, so that its state stays in registers.
[[gnu::noinline]] RecalledPairs RecallPairs(char* data, SInt32 length, char separator, DelimiterCursor& cursor, bool doubled,
                          SInt32 position, const char* memoryText, const UInt32* memoryLengths, size_t memoryCount,
                          KeyValueIndex* out, SInt32 base, UInt32 sequence)
{
    RecalledPairs r;
    DelimiterCursor at = cursor;
    size_t count = 0, recalledAt = 0;
    SInt64 estimate = 0;
    bool escaped = false, badKeyword = false;
    SInt32 keyStart = 0, keyLength = 0, valueStart = 0, valueLength = 0;
    while (position < length) {
        ReadTextToken(data, length, separator, at, doubled, position, keyStart, keyLength, escaped);
        ReadTextToken(data, length, separator, at, doubled, position, valueStart, valueLength, escaped);
        const char* key = data + keyStart;
        if (count < memoryCount && memoryLengths[count] == static_cast<UInt32>(keyLength) &&
            SameKeywordBytes(memoryText + recalledAt, key, keyLength)) {
            recalledAt += static_cast<size_t>(keyLength);
            badKeyword = badKeyword || (keyLength == 1 && static_cast<unsigned char>(key[0]) < 32);
            out[count] = KeyValueIndex{base + keyStart, keyLength, base + valueStart, valueLength,
                                       sequence + static_cast<UInt32>(count)};
            ++count;
            estimate += keyLength + valueLength + 2;
            continue;
        }
        if (keyLength >= kFCSMaxKeywordLength || IsBlankKeyword(key, keyLength))
            continue;
        r.held = true;
        r.keyStart = keyStart;
        r.keyLength = keyLength;
        r.valueStart = valueStart;
        r.valueLength = valueLength;
        break;
    }
    cursor = at;
    r.position = position;
    r.count = count;
    r.recalledAt = recalledAt;
    r.estimate = estimate;
    r.escaped = escaped;
    r.badKeyword = badKeyword;
    return r;
}

// Where a run of pairs whose keywords are the last parse's ended, read
// from a TEXT without a doubled delimiter.
struct PlainRecalledPairs {
    SInt32 position = 1;    // the start of the first pair not read
    size_t count = 0;       // entries written
    size_t recalledAt = 0;  // in the last parse's keywords
    SInt64 estimate = 0;    // their text length estimate
};

// RecallPairs for a TEXT without a doubled delimiter (no token holds one)
// and remembered keywords without a byte below 32 (none is bad), followed
// by eight more bytes: a keyword's delimiter must lie where its remembered
// length puts it. Stops at the start of the first pair whose keyword is
// not the next remembered one, where the cursor is left, for RecallPairs
// to read on.
[[gnu::noinline]] PlainRecalledPairs RecallPlainPairs(const char* data, SInt32 length, DelimiterCursor& cursor,
                                                      SInt32 position, const char* memoryText,
                                                      const UInt32* memoryLengths, size_t memoryCount,
                                                      KeyValueIndex* out, SInt32 base, UInt32 sequence)
{
    DelimiterCursor at = cursor;
    const UInt32* lengths = memoryLengths;
    const UInt32* const lengthsEnd = memoryLengths + memoryCount;
    const char* memoryKey = memoryText;
    KeyValueIndex* o = out;
    const SInt32 first = position;
    UInt32 index = 0;
    bool open = false;   // the last value runs to the TEXT's end
    while (lengths != lengthsEnd && position < length) {
        const auto keyLength = static_cast<SInt32>(*lengths);
        const SInt32 keyEnd = at.Next();
        if (keyEnd - position != keyLength)
            break;
        const char* const key = data + position;
        if (std::endian::native == std::endian::little && keyLength <= 8 && position + 8 <= length) {
            UInt64 a, b;
            std::memcpy(&a, key, sizeof a);
            std::memcpy(&b, memoryKey, sizeof b);
            // The keyword's bytes only (an empty keyword, never remembered,
            // compares eight and is read on by RecallPairs).
            if (((a ^ b) << ((64 - 8 * keyLength) & 63)) != 0)
                break;
        } else if (!SameKeywordBytes(memoryKey, key, keyLength)) {
            break;
        }
        const SInt32 valueStart = keyEnd + 1;
        SInt32 valueEnd = at.Next();
        open = valueEnd < 0;
        if (open)
            valueEnd = length;
        // Field by field: built as one they are gathered in a vector first.
        o->keyStart = position;
        o->keyLength = keyLength;
        o->valueStart = valueStart;
        o->valueLength = valueEnd - valueStart;
        o->sequence = index++;
        ++o;
        memoryKey += keyLength;
        ++lengths;
        position = open ? length : valueEnd + 1;
    }
    cursor = at;
    cursor.Seek(position);
    const size_t count = static_cast<size_t>(o - out);
    if (base != 0 || sequence != 0)
        for (size_t i = 0; i < count; ++i) {
            out[i].keyStart += base;
            out[i].valueStart += base;
            out[i].sequence += sequence;
        }
    PlainRecalledPairs r;
    r.position = position;
    r.count = count;
    r.recalledAt = static_cast<size_t>(memoryKey - memoryText);
    // Each pair read spans its keyword, value and two delimiters, but for a
    // last value without its delimiter.
    r.estimate = (position - first) + (count > 0 && open ? 1 : 0);
    return r;
}

}  // namespace

// ---- parsing and writing the TEXT ------------------------------------------------------------

// The keywords of the last TEXT parsed into an empty header on this thread
// when none repeated, end to end, with their hashes, the order flag they
// left and the keyword table they made. Files read in a row mostly hold the
// same keywords in the same order: a parse that meets them again takes
// these instead of working them out. A parse that finds it in use (nested)
// leaves it alone.
struct FFCSHeader::ParseMemory {
    std::string text;
    std::vector<UInt32> lengths;
    std::vector<UInt64> hashes;
    std::vector<KeywordSlot> slots;   // empty when no table was made
    std::vector<UInt32> usedSlots;    // where in slots an entry is
    UInt32 slotsUsed = 0;
    bool distinct = false;
    bool sorted = false;
    bool inUse = false;
    UInt64 stamp = 0;   // of the headers parsed into these keywords
    // A keyword holds a byte below 32 (text then ends with eight more
    // bytes, for reading keywords a word at a time).
    bool lowKeyBytes = false;
};

FFCSHeader::ParseMemory& FFCSHeader::LastParse()
{
    static thread_local ParseMemory memory;
    return memory;
}

void FFCSHeader::RememberParse(ParseMemory& memory, const std::vector<UInt64>& hashes) const
{
    // A memory left half-written (out of memory) would be matched against
    // the next parse: it is emptied instead.
    try {
        const UInt32 count = GetCount();
        memory.stamp = 0;
        memory.text.clear();
        memory.lengths.resize(count);
        memory.lowKeyBytes = false;
        for (UInt32 i = 0; i < count; ++i) {
            const KeyValueIndex entry = EntryAt(static_cast<ArrayIndexT>(i + 1));
            memory.text.append(fText.Data() + entry.keyStart, static_cast<size_t>(entry.keyLength));
            memory.lengths[i] = static_cast<UInt32>(entry.keyLength);
        }
        memory.lowKeyBytes = KeywordWords::HasBytesBelow32(memory.text.data(), memory.text.size());
        memory.text.append(8, '\0');
        memory.hashes.assign(hashes.begin(), hashes.end());
        memory.sorted = IsSorted();
        memory.stamp = ++sLastKeywordStamp;
        if (fKeywordTableValid) {
            memory.slots = fKeywordSlots;
            memory.slotsUsed = fKeywordSlotsUsed;
            memory.usedSlots.clear();
            for (size_t i = 0; i < fKeywordSlots.size(); ++i)
                if (fKeywordSlots[i].hash != 0)
                    memory.usedSlots.push_back(static_cast<UInt32>(i));
            memory.distinct = fKeywordsDistinct;
        } else {
            memory.slots.clear();
            memory.usedSlots.clear();
            memory.slotsUsed = 0;
        }
    } catch (...) {
        memory.text.clear();
        memory.lengths.clear();
        memory.hashes.clear();
        memory.slots.clear();
        memory.usedSlots.clear();
        memory.slotsUsed = 0;
        memory.stamp = 0;
        throw;
    }
}

void FFCSHeader::AddHeaderString(SString& text)
{
    const SInt32 length = text.Length();
    if (length < 1)
        return;
    // The TEXT is copied to the end of the header's text whole, where its
    // tokens are read and stay: entries point at them there.
    const SInt32 base = fText.Length();
    fText.ReserveExtra(length + kRoomForSetPairs);
    fText.Append(text.Data(), length);
    ParseTextAt(base, length);
}

char* FFCSHeader::TextRoom(SInt32 n)
{
    fText.ReserveExtra(std::max<SInt32>(n, 0) + kRoomForSetPairs);
    return fText[0] + fText.Length();
}

void FFCSHeader::ParseTextInRoom(SInt32 n)
{
    if (n >= 1) {
        const SInt32 base = fText.Length();
        fText.SetLength(base + n);
        ParseTextAt(base, n);
    }
    RemoveBadKeywords();
}

namespace {

// A TEXT delimited by NUL is rewritten so that byte 1 delimits (NUL cannot
// delimit C strings) and the 1s that were there become 2; the delimiter.
char DelimiterOfText(char* data, SInt32 length)
{
    if (data[0] != 0)
        return data[0];
    for (SInt32 i = 0; i < length; ++i) {
        if (data[i] == 1)
            data[i] = 2;
        else if (data[i] == 0)
            data[i] = 1;
    }
    return 1;
}

// The run of pairs from the start of a TEXT whose keywords are the last
// parse's (text, lengths and count of them): the plain way as far as it
// goes when plainFirst, then token by token. The counts are the run's.
RecalledPairs RecallRun(char* data, SInt32 length, char separator, DelimiterCursor& cursor, bool doubled,
                        bool plainFirst, const char* text, const UInt32* lengths, size_t count, KeyValueIndex* out,
                        SInt32 base, UInt32 sequence)
{
    SInt32 position = 1;
    size_t written = 0, recalledAt = 0;
    SInt64 estimate = 0;
    if (plainFirst) {
        const PlainRecalledPairs k =
            RecallPlainPairs(data, length, cursor, position, text, lengths, count, out, base, sequence);
        position = k.position;
        written = k.count;
        recalledAt = k.recalledAt;
        estimate = k.estimate;
        sequence += static_cast<UInt32>(k.count);
    }
    RecalledPairs r = position >= length
                          ? RecalledPairs{position}
                          : RecallPairs(data, length, separator, cursor, doubled, position, text + recalledAt,
                                        lengths + written, count - written, out + written, base, sequence);
    r.count += written;
    r.recalledAt += recalledAt;
    r.estimate += estimate;
    return r;
}

}  // namespace

// One TEXT's parse as ReadParsedPairs goes: the pending entries, the hashes
// of the keywords added, whether they are still the last parse's.
struct FFCSHeader::TextParse {
    char* data;
    SInt32 base, length;
    char separator;
    bool doubled;
    DelimiterCursor& cursor;
    ParseMemory& memory;
    std::vector<KeyValueIndex>& pending;
    std::vector<UInt64>& hashes;
    KeywordHashCounts& present;
    UInt32 expectedPairs;
    bool recalling;
    bool plain;
    bool noBadKeywords;
    bool hashesFollowEntries;
    SInt32 position = 1;
    size_t outCount = 0;
    size_t recalledAt = 0;   // in the memory's text
    UInt32 sequence = 0;
    // The pair that ended a recalled run, for the loop to take first.
    bool held = false;
    SInt32 keyStart = 0, keyLength = 0, valueStart = 0, valueLength = 0;
};

UInt32 FFCSHeader::NextSequenceNumber() const
{
    UInt32 sequence = 0;
    for (UInt32 i = 1; i <= GetCount(); ++i) {
        const KeyValueIndex entry = EntryAt(static_cast<ArrayIndexT>(i));
        if (entry.sequence >= sequence)
            sequence = entry.sequence + 1;
    }
    return sequence;
}

void FFCSHeader::CountPresentKeywords(TextParse& p) const
{
    p.present.Reset(static_cast<size_t>(GetCount()) + p.expectedPairs);
    for (UInt32 i = 1; i <= GetCount(); ++i) {
        const KeyValueIndex entry = EntryAt(static_cast<ArrayIndexT>(i));
        ++p.present[EqualityHash(fText.Data() + entry.keyStart, entry.keyLength)];
    }
    for (UInt64 hash : p.hashes)
        ++p.present[hash];
}

void FFCSHeader::AppendParsedEntries(const KeyValueIndex* entries, size_t count)
{
    if (count == 0)
        return;
    const UInt32 before = GetCount();
    const bool wasSorted = IsSorted();
    AppendEntries(entries, static_cast<UInt32>(count));
    // The order flag as adding the entries one by one leaves it.
    bool sorted = wasSorted;
    for (UInt32 i = before + 1; i <= GetCount(); ++i)
        sorted = i < 2 || (sorted && CompareItems(ItemAddress(static_cast<ArrayIndexT>(i - 1)),
                                                  ItemAddress(static_cast<ArrayIndexT>(i))) <= 0);
    mIsSorted = sorted;
}

void FFCSHeader::ParseTextAt(SInt32 base, SInt32 length)
{
    char* data = fText[0] + base;
    const char separator = DelimiterOfText(data, length);
    fSeparator = separator;
    SetKeepSorted(false);
    // The delimiters' map is kept per thread between parses (a nested parse
    // finds it taken and uses its own).
    static thread_local TextDelimiters sharedDelimiters;
    StThreadScratch<TextDelimiters> borrowedDelimiters(sharedDelimiters);
    TextDelimiters& delimiters = borrowedDelimiters.Get();
    MapTextDelimiters(data, static_cast<size_t>(length), separator, delimiters);
    fEndsOnKeyword = EndsOnKeyword(data, static_cast<size_t>(length), delimiters);
    DelimiterCursor cursor(delimiters);
    // The first byte is the delimiter that opens the TEXT.
    cursor.Seek(1);

    // A TEXT holds a pair in some 20 bytes or more: room for that many at
    // once (a parse that meets the last one's keywords knows their count).
    ParseMemory& memory = LastParse();
    const bool startsEmpty = GetCount() == 0;
    const bool recall = startsEmpty && !memory.inUse && OrdersByOwnKeywords();
    const bool recalling = recall && !memory.lengths.empty();
    const UInt32 expectedPairs =
        recalling ? static_cast<UInt32>(memory.lengths.size()) : static_cast<UInt32>(length / 16 + 1);
    AdjustAllocation(expectedPairs + kRoomForSetEntries);
    struct Release {
        ParseMemory& memory;
        bool held;
        ~Release()
        {
            if (held)
                memory.inUse = false;
        }
    } release{memory, recall};
    if (recall)
        memory.inUse = true;

    // New entries are gathered and put into the array in one go: before a
    // search for a repeat, and at the end.
    // The list is kept per thread between parses, as the counts are (a
    // nested parse finds it taken and uses its own).
    static thread_local std::vector<KeyValueIndex> sharedPending;
    static thread_local std::vector<UInt64> sharedHashes;
    StThreadScratch<std::vector<KeyValueIndex>> borrowedPending(sharedPending);
    StThreadScratch<std::vector<UInt64>> borrowedHashes(sharedHashes);
    // Hashes of the keywords present, so that only a likely repeat pays for
    // a search. While the keywords are the last parse's, none repeats and
    // they are not counted; counting starts where they differ.
    static thread_local KeywordHashCounts present;
    TextParse p{data, base, length, separator, delimiters.doubled, cursor, memory, borrowedPending.Get(),
                borrowedHashes.Get(), present, expectedPairs, recalling,
                // Whether every byte below 32 of this TEXT delimits a token
                // (so far: a doubled delimiter puts one inside a token).
                fPlainTextEnd == base && !delimiters.control,
                // No bad keyword after the parse when none was there and
                // none is read (a blank keyword is never taken).
                fNoBadKeywords || GetCount() == 0,
                // Into an empty header without repeats, the entries stand in
                // the array as their hashes do, which then make the keyword table.
                startsEmpty};
    p.hashes.clear();
    p.hashes.reserve(expectedPairs);
    p.pending.resize(std::max<size_t>(expectedPairs, 16));
    // Pairs read into a header that already holds some follow them in the
    // TEXT order, so that writing never has to order equal numbers.
    p.sequence = NextSequenceNumber();
    if (!recalling)
        CountPresentKeywords(p);
    else
        RecallLastParse(p);
    ReadParsedPairs(p);
    FinishParse(p, recall);
}

void FFCSHeader::RecallLastParse(TextParse& p)
{
    // While the keywords are the memory's, the pairs are read apart; a pair
    // that ends that run is held for the loop. Without a doubled delimiter
    // (mostly), the run goes the plain way as far as it can.
    const RecalledPairs r =
        RecallRun(p.data, p.length, p.separator, p.cursor, p.doubled, !p.doubled && !p.memory.lowKeyBytes,
                  p.memory.text.data(), p.memory.lengths.data(), p.memory.lengths.size(), p.pending.data(), p.base,
                  p.sequence);
    p.position = r.position;
    p.outCount = r.count;
    p.recalledAt = r.recalledAt;
    p.sequence += static_cast<UInt32>(r.count);
    fTextLengthEstimate += static_cast<SInt32>(r.estimate);
    if (r.escaped && static_cast<unsigned char>(p.separator) < 32)
        p.plain = false;
    if (r.badKeyword)
        p.noBadKeywords = false;
    p.held = r.held;
    p.keyStart = r.keyStart;
    p.keyLength = r.keyLength;
    p.valueStart = r.valueStart;
    p.valueLength = r.valueLength;
}

void FFCSHeader::ReadParsedPairs(TextParse& p)
{
    // The new entries are written through a plain pointer, count and room
    // (the list's own fields would be read again after every call).
    char* const data = p.data;
    const SInt32 length = p.length;
    const char separator = p.separator;
    const bool doubled = p.doubled;
    KeyValueIndex* out = p.pending.data();
    size_t outCount = p.outCount;
    SInt32 position = p.position;
    SInt32 keyStart = p.keyStart, keyLength = p.keyLength, valueStart = p.valueStart, valueLength = p.valueLength;
    bool held = p.held;
    while (held || position < length) {
        if (held) {
            held = false;
        } else {
            bool escaped = false;
            ReadTextToken(data, length, separator, p.cursor, doubled, position, keyStart, keyLength, escaped);
            ReadTextToken(data, length, separator, p.cursor, doubled, position, valueStart, valueLength, escaped);
            if (escaped && static_cast<unsigned char>(separator) < 32)
                p.plain = false;
        }
        const char* key = data + keyStart;
        // A keyword the last parse took is neither blank nor too long. While
        // recalling, the hashes are the memory's (as many new entries as
        // were recalled).
        const size_t recalled = outCount;
        if (p.recalling && recalled < p.memory.lengths.size() &&
            p.memory.lengths[recalled] == static_cast<UInt32>(keyLength) &&
            SameKeywordBytes(p.memory.text.data() + p.recalledAt, key, keyLength)) {
            p.recalledAt += static_cast<size_t>(keyLength);
        } else {
            if (keyLength >= kFCSMaxKeywordLength || IsBlankKeyword(key, keyLength))
                continue;
            if (p.recalling) {
                p.recalling = false;
                p.hashes.assign(p.memory.hashes.begin(),
                                p.memory.hashes.begin() + static_cast<std::ptrdiff_t>(recalled));
                CountPresentKeywords(p);
            }
            const UInt64 hash = EqualityHash(key, keyLength);
            SInt32& seen = p.present[hash];
            if (seen > 0) {
                p.hashesFollowEntries = false;
                AppendParsedEntries(out, outCount);
                outCount = 0;
                FCSHeaderSearchKey searchKey{key, keyLength};
                ArrayIndexT index = FetchIndexOfKey(&searchKey);
                if (index != index_Bad) {
                    AddEstimate(EntryAt(index), -1);
                    RemoveItemsAt(1, index);
                    --seen;
                }
            }
            ++seen;
            p.hashes.push_back(hash);
        }
        if (keyLength == 1 && static_cast<unsigned char>(key[0]) < 32)
            p.noBadKeywords = false;
        if (outCount == p.pending.size()) {
            p.pending.resize(2 * outCount);
            out = p.pending.data();
        }
        out[outCount] = KeyValueIndex{p.base + keyStart, keyLength, p.base + valueStart, valueLength, p.sequence++};
        AddEstimate(out[outCount++], 1);
    }
    p.outCount = outCount;
    p.position = position;
}

void FFCSHeader::FinishParse(TextParse& p, bool recall)
{
    ParseMemory& memory = p.memory;
    const KeyValueIndex* out = p.pending.data();
    auto markPlain = [this, &p]() {
        if (p.plain)
            fPlainTextEnd = p.base + p.length;
        fNoBadKeywords = p.noBadKeywords;
    };
    // The same keywords as the last parse: the order flag and the keyword
    // table they left serve again (the table's slots pointed at by place).
    if (p.recalling && p.outCount == memory.lengths.size()) {
        AppendEntries(out, static_cast<UInt32>(p.outCount));
        mIsSorted = memory.sorted;
        if (!memory.slots.empty()) {
            fUsedSlotsKnown = false;
            fKeywordSlots = memory.slots;
            fUsedSlots.reserve(memory.usedSlots.size() + kRoomForSetEntries);
            fUsedSlots.assign(memory.usedSlots.begin(), memory.usedSlots.end());
            fUsedSlotsKnown = true;
            for (UInt32 used : memory.usedSlots) {
                KeywordSlot& slot = fKeywordSlots[used];
                slot.keyStart = out[static_cast<size_t>(slot.position) - 1].keyStart;
            }
            fKeywordSlotsUsed = memory.slotsUsed;
            fKeywordsDistinct = memory.distinct;
            fKeywordTableValid = true;
        }
        fParseStamp = memory.stamp;
        fParseCount = GetCount();
        markPlain();
        ScheduleSort();
        return;
    }
    std::vector<UInt64>& hashes = p.hashes;
    if (p.recalling)
        hashes.assign(memory.hashes.begin(), memory.hashes.begin() + static_cast<std::ptrdiff_t>(p.outCount));
    AppendParsedEntries(out, p.outCount);
    if (p.hashesFollowEntries && GetCount() == hashes.size() && GetCount() >= kKeywordTableMinimum)
        BuildKeywordTable(hashes.data());
    if (recall && p.hashesFollowEntries && !hashes.empty()) {
        RememberParse(memory, hashes);
        fParseStamp = memory.stamp;
        fParseCount = GetCount();
    }
    markPlain();
    ScheduleSort();
}

void FFCSHeader::GetHeader(SString& out)
{
    FCSHeaderComparator* comparator = dynamic_cast<FCSHeaderComparator*>(GetComparator());
    if (comparator)
        comparator->SetOrdering(FCSHeaderComparator::kBySequence);
    Sort();

    out.Clear();
    out.ReserveExtra(fTextLengthEstimate > 0 ? fTextLengthEstimate : 1);
    out.Assign(fSeparator);
    SString key, value;
    for (UInt32 i = 1; i <= GetCount(); ++i) {
        GetKeyVal(EntryAt(static_cast<ArrayIndexT>(i)), key, value);
        key.QuoteSelf(fSeparator);
        value.QuoteSelf(fSeparator);
        if (value.IsEmpty())
            value.Assign(' ');
        if (!key.IsEmpty()) {
            out.Append(key);
            out.Append(fSeparator);
            out.Append(value);
            out.Append(fSeparator);
        }
    }

    if (comparator)
        comparator->SetOrdering(FCSHeaderComparator::kByKeyword);
}
