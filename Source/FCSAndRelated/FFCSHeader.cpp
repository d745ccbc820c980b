#include "Source/FCSAndRelated/FFCSHeader.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/DateTimeUtils.h"
#include "SClass/FilesAndStreams/SStreamBytes.h"
#include "SClass/ListsAndIterators/TSArray.h"
#include "SClass/MemoryMgmt/StThreadScratch.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SStringFormat.h"
#include "SClass/Strings/SXMLElement.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Tasks/TaskManager.h"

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

const char* const XMLElem_FH_Header_v2 = "Keywords";
const char* const XMLElem_FH_Keyword = "Keyword";
const char* const XMLAttr_FH_KeywordName = "name";
const char* const XMLAttr_FH_KeywordValue = "value";

const char* const fcsMonths[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                   "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

namespace {

// Room kept in a header for the pairs a read sets after the TEXT (the time
// step, gains), so that setting them moves neither the text nor the entries.
constexpr SInt32 kRoomForSetPairs = 256;
constexpr UInt32 kRoomForSetEntries = 8;

// Keyword and parse stamps are never given twice, on any thread.
std::atomic<UInt64> sLastKeywordStamp{0};

const char* const kDefaultFCSDate = "30-APR-1963";
const char* const kDefaultFCSTime = "08:00:00";

bool IsBlankKeyword(const char* key, SInt32 length)
{
    for (SInt32 i = 0; i < length; ++i) {
        char c = key[i];
        if (c != ' ' && c != '\t' && c != '\r')
            return false;
    }
    return true;
}

// An empty keyword, or one of a single byte below 32.
bool IsBadEntry(const KeyValueIndex& entry, const char* text)
{
    return entry.keyLength == 0 ||
           (entry.keyLength == 1 && static_cast<unsigned char>(text[entry.keyStart]) < 32);
}

// A hash that every keyword the comparator calls equal to a given one
// shares: letters folded, each digit run by its value. The comparator reads
// a run as a whole number, or as a real one when it holds a point, is long,
// or meets a run with a point; either way equal runs have equal values, so
// the run is taken as its value as a real number (the digits and point the
// comparator takes). Characters and runs are mixed in one at a time, then
// the bits are spread.
UInt64 EqualityHash(const char* key, SInt32 length)
{
    constexpr UInt64 kCharFactor = 0x100000001B3ull;
    constexpr UInt64 kRunFactor = 0xFF51AFD7ED558CCDull;
    UInt64 h = 0x9E3779B97F4A7C15ull;
    SInt32 i = 0;
    bool pointTaken = false;   // later runs take digits only, as the comparator's
    while (i < length) {
        const char c = key[i];
        if (c >= '0' && c <= '9') {
            SInt32 end = i;
            bool point = false;
            UInt64 whole = 0;
            while (end < length && ((key[end] >= '0' && key[end] <= '9') || (key[end] == '.' && !point && !pointTaken))) {
                if (key[end] == '.')
                    point = true;
                else if (whole < 1000000000000000ull)
                    whole = whole * 10 + static_cast<UInt64>(key[end] - '0');
                ++end;
            }
            pointTaken = pointTaken || point;
            double value = static_cast<double>(whole);
            // Below 10^15 a whole number is exact; otherwise the run is read
            // as the comparator reads it.
            if (point || whole >= 1000000000000000ull)
                std::from_chars(key + i, key + end, value);
            UInt64 bits;
            std::memcpy(&bits, &value, sizeof bits);
            h = (h ^ 0x100) * kCharFactor;
            h = (h ^ bits) * kRunFactor;
            h ^= h >> 32;
            i = end;
            continue;
        }
        const char folded = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
        h = (h ^ static_cast<unsigned char>(folded)) * kCharFactor;
        ++i;
    }
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 29;
    return h;
}

// A keyword of up to kShortKeyword bytes in three words (zeros past its end).
constexpr SInt32 kShortKeyword = 24;

struct KeywordBytes {
    UInt64 words[3];
};

[[gnu::always_inline]] inline KeywordBytes LoadShortKeyword(const char* key, SInt32 length)
{
    const auto n = static_cast<size_t>(length);
    if (n <= 8)
        return KeywordBytes{{KeywordWords::Load(key, n), 0, 0}};
    const UInt64 first = KeywordWords::Load(key, 8);
    if (n <= 16)
        return KeywordBytes{{first, KeywordWords::Load(key + 8, n - 8), 0}};
    return KeywordBytes{{first, KeywordWords::Load(key + 8, 8), KeywordWords::Load(key + 16, n - 16)}};
}

// Whether the n bytes at a and b are the same; keywords are mostly short.
[[gnu::always_inline]] inline bool SameKeywordBytes(const char* a, const char* b, SInt32 n)
{
    const auto word = [](const char* p) {
        UInt64 w;
        std::memcpy(&w, p, sizeof w);
        return w;
    };
    if (n > kShortKeyword)
        return std::memcmp(a, b, static_cast<size_t>(n)) == 0;
    if (n < 8)
        return KeywordWords::Load(a, static_cast<size_t>(n)) == KeywordWords::Load(b, static_cast<size_t>(n));
    // The first eight, the last eight and (past 16) the middle eight bytes.
    const size_t last = static_cast<size_t>(n) - 8;
    return ((word(a) ^ word(b)) | (word(a + last) ^ word(b + last)) |
            (n > 16 ? word(a + 8) ^ word(b + 8) : 0)) == 0;
}

// EqualityHash of a keyword of up to kShortKeyword bytes through a small
// two-way table per thread: a read looks up the same hundred or so keywords
// in every file.
UInt64 LookupHash(const char* key, SInt32 length)
{
    const KeywordBytes b = LoadShortKeyword(key, length);
    struct Remembered {
        UInt64 words[3];
        SInt32 lengthPlusOne;   // 0: empty
        UInt64 hash;
    };
    static thread_local Remembered table[256][2] = {};
    const UInt64 mixed = (b.words[0] * 0x9E3779B97F4A7C15ull) ^ (b.words[1] * 0xC2B2AE3D27D4EB4Full) ^
                         (b.words[2] * 0x165667B19E3779F9ull) ^ static_cast<UInt64>(length);
    Remembered* set = table[(mixed ^ (mixed >> 29)) * 0xFF51AFD7ED558CCDull >> 56];
    const auto same = [&](const Remembered& r) {
        return r.lengthPlusOne == length + 1 && r.words[0] == b.words[0] && r.words[1] == b.words[1] &&
               r.words[2] == b.words[2];
    };
    if (same(set[0]))
        return set[0].hash;
    if (same(set[1]))
        return set[1].hash;
    // The newest first; the older one stays in the other way.
    set[1] = set[0];
    set[0] = Remembered{{b.words[0], b.words[1], b.words[2]}, length + 1, EqualityHash(key, length)};
    return set[0].hash;
}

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
    size_t ends = 0;
    SInt64 last = -1;
    SInt64 runStart = -1, runEnd = -2;
    auto closeRun = [&] {
        if (runStart >= 0 && ((runEnd - runStart) & 1) == 0) {
            ++ends;
            last = runEnd;
        }
    };
    for (size_t w = 0; w < map.bits.size(); ++w) {
        // The opening delimiter ends nothing.
        UInt64 word = w == 0 ? map.bits[0] & ~UInt64{1} : map.bits[w];
        if (!map.doubled) {
            ends += static_cast<size_t>(std::popcount(word));
            if (word != 0)
                last = static_cast<SInt64>(w * 64 + 63 - static_cast<size_t>(std::countl_zero(word)));
            continue;
        }
        for (; word != 0; word &= word - 1) {
            const auto at = static_cast<SInt64>(w * 64 + static_cast<size_t>(std::countr_zero(word)));
            if (at != runEnd + 1) {
                closeRun();
                runStart = at;
            }
            runEnd = at;
        }
    }
    closeRun();
    if ((ends & 1) == 0 || last < 0)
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

// Appends key and value to a header's text; their entry.
KeyValueIndex AppendText(SString& text, const char* key, SInt32 keyLength, const char* value,
                         SInt32 valueLength, UInt32 sequence)
{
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
    return static_cast<size_t>((hash ^ (hash >> 29)) * 0x9E3779B97F4A7C15ull >> 32);
}

UInt32 KeywordSlotTag(UInt64 hash)
{
    const UInt32 tag = static_cast<UInt32>(hash >> 32) ^ static_cast<UInt32>(hash);
    return tag == 0 ? 1 : tag;
}

// Fewer entries than this are searched one by one.
constexpr UInt32 kKeywordTableMinimum = 8;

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

void UpperCopy(const SString& in, SString& out)
{
    out.Assign(in);
    out.ToUpper();
}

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
    SInt32 value = 0;
    text.CopyTo(value);
    return value;
}

}  // namespace

// ---- comparator ---------------------------------------------------------------------------

FCSHeaderComparator::FCSHeaderComparator(FFCSHeader* header) : fHeader(header) {}

FCSHeaderComparator::~FCSHeaderComparator() = default;

FCSHeaderComparator* FCSHeaderComparator::GetComparator(FFCSHeader* header)
{
    return new FCSHeaderComparator(header);
}

LComparator* FCSHeaderComparator::Clone()
{
    return new FCSHeaderComparator(fHeader);
}

void FCSHeaderComparator::SetOrdering(UInt8 ordering)
{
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
    KeyValueIndex a, b;
    std::memcpy(&a, inItemOne, sizeof a);
    std::memcpy(&b, inItemTwo, sizeof b);
    if (fOrdering == kBySequence)
        return a.sequence < b.sequence ? -1 : (a.sequence > b.sequence ? 1 : 0);
    const char* text = fHeader ? fHeader->TextData() : "";
    return CompareKeyword(a, text + b.keyStart, b.keyLength);
}

Boolean FCSHeaderComparator::IsEqualTo(const void* inItemOne, const void* inItemTwo,
                                       UInt32 inSizeOne, UInt32 inSizeTwo) const
{
    return Compare(inItemOne, inItemTwo, inSizeOne, inSizeTwo) == 0;
}

SInt32 FCSHeaderComparator::CompareToKey(const void* inItem, UInt32, const void* inKey) const
{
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
    Init();
    AddHeaderString(text);
    RemoveBadKeywords();
}

FFCSHeader::FFCSHeader(const FFCSHeader& other)
    : LArray(sizeof(KeyValueIndex), nullptr, false), TaskExecutor(), TaskScheduler()
{
    Init();
    fSeparator = other.fSeparator;
    fText.ReserveExtra(other.fText.Length() + kRoomForSetPairs);
    fText.Assign(other.fText);
    fPlainTextEnd = other.fPlainTextEnd;
    UInt32 n = other.GetCount();
    if (n > 0) {
        // The entries in one block; in order exactly when the other's are
        // (the texts are the same), which a known sorted header need not check.
        AdjustAllocation(n + kRoomForSetEntries);
        AppendEntries(static_cast<const KeyValueIndex*>(other.ItemAddress(1)), n);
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
    fGreatestSequenceKnown = other.fGreatestSequenceKnown && n > 0;
    // The same keywords in the same order (until one is dropped).
    fKeywordStamp = other.fKeywordStamp;
    fParseStamp = other.fParseStamp;
    fParseCount = other.fParseCount;
    RemoveBadKeywords();
    SetKeepSorted(false);
}

bool FFCSHeader::StandInForCopy()
{
    if (!OrdersByOwnKeywords())
        return false;
    if (QueuedTaskCount() > 0)
        RequestCancel();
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
    SetComparator(FCSHeaderComparator::GetComparator(this), true);
}

void FFCSHeader::AddEstimate(const KeyValueIndex& entry, SInt32 sign)
{
    fTextLengthEstimate += sign * (entry.keyLength + entry.valueLength + 2);
}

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
    fKeywordTableValid = false;
    fNoBadKeywords = false;
    fKeywordStamp = 0;
    fParseStamp = 0;
    fGreatestSequenceKnown = false;
    const UInt32 before = mItemCount;
    if (static_cast<UInt64>(before) + count > 0x7FFFFFFE)
        Throw_(memFullErr);
    EnsureRoomFor(before + count);
    std::memcpy(*mItemsH + mDataStored, entries, static_cast<size_t>(count) * sizeof(KeyValueIndex));
    mItemCount += count;
    mDataStored += static_cast<UInt32>(static_cast<size_t>(count) * sizeof(KeyValueIndex));
    ItemsInserted(count, static_cast<ArrayIndexT>(before + 1));
}

bool FFCSHeader::OrdersByOwnKeywords() const
{
    const LComparator* comparator = GetComparator();
    return comparator != nullptr && typeid(*comparator) == typeid(FCSHeaderComparator) &&
           static_cast<const FCSHeaderComparator*>(comparator)->GetHeader() == this &&
           static_cast<const FCSHeaderComparator*>(comparator)->GetOrdering() == FCSHeaderComparator::kByKeyword;
}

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

void FFCSHeader::ParseTextAt(SInt32 base, SInt32 length)
{
    char* data = fText[0] + base;
    char separator = data[0];
    if (separator == 0) {
        // NUL cannot delimit C strings: byte 1 takes its place, and the 1s
        // that were there become 2.
        for (SInt32 i = 0; i < length; ++i) {
            if (data[i] == 1)
                data[i] = 2;
            else if (data[i] == 0)
                data[i] = 1;
        }
        separator = 1;
    }
    fSeparator = separator;
    SetKeepSorted(false);
    // The delimiters' map is kept per thread between parses (a nested parse
    // finds it taken and uses its own).
    static thread_local TextDelimiters sharedDelimiters;
    StThreadScratch<TextDelimiters> borrowedDelimiters(sharedDelimiters);
    TextDelimiters& delimiters = borrowedDelimiters.Get();
    MapTextDelimiters(data, static_cast<size_t>(length), separator, delimiters);
    fEndsOnKeyword = EndsOnKeyword(data, static_cast<size_t>(length), delimiters);
    const bool doubled = delimiters.doubled;
    DelimiterCursor cursor(delimiters);
    // The first byte is the delimiter that opens the TEXT.
    cursor.Seek(1);
    // Whether every byte below 32 of this TEXT delimits a token (so far: a
    // doubled delimiter puts one inside a token).
    bool plain = fPlainTextEnd == base && !delimiters.control;
    // No bad keyword after the parse when none was there and none is read
    // (a blank keyword is never taken).
    bool noBadKeywords = fNoBadKeywords || GetCount() == 0;
    auto markPlain = [this, &plain, &noBadKeywords, end = base + length]() {
        if (plain)
            fPlainTextEnd = end;
        fNoBadKeywords = noBadKeywords;
    };

    // A TEXT holds a pair in some 20 bytes or more: room for that many at
    // once (a parse that meets the last one's keywords knows their count).
    ParseMemory& memory = LastParse();
    const bool startsEmpty = GetCount() == 0;
    const bool recall = startsEmpty && !memory.inUse && OrdersByOwnKeywords();
    bool recalling = recall && !memory.lengths.empty();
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

    // Pairs read into a header that already holds some follow them in the
    // TEXT order, so that writing never has to order equal numbers.
    UInt32 sequence = 0;
    for (UInt32 i = 1; i <= GetCount(); ++i) {
        const KeyValueIndex entry = EntryAt(static_cast<ArrayIndexT>(i));
        if (entry.sequence >= sequence)
            sequence = entry.sequence + 1;
    }

    // New entries are gathered and put into the array in one go: before a
    // search for a repeat, and at the end.
    // The list is kept per thread between parses, as the counts are (a
    // nested parse finds it taken and uses its own).
    static thread_local std::vector<KeyValueIndex> sharedPending;
    static thread_local std::vector<UInt64> sharedHashes;
    StThreadScratch<std::vector<KeyValueIndex>> borrowedPending(sharedPending);
    StThreadScratch<std::vector<UInt64>> borrowedHashes(sharedHashes);
    std::vector<KeyValueIndex>& pending = borrowedPending.Get();
    std::vector<UInt64>& hashes = borrowedHashes.Get();   // of the keywords added, in their order
    hashes.clear();
    hashes.reserve(expectedPairs);
    // The new entries are written through a plain pointer, count and room
    // (the list's own fields would be read again after every call).
    pending.resize(std::max<size_t>(expectedPairs, 16));
    KeyValueIndex* out = pending.data();
    size_t outCount = 0;

    // Hashes of the keywords present, so that only a likely repeat pays for
    // a search. While the keywords are the last parse's, none repeats and
    // they are not counted; counting starts where they differ.
    static thread_local KeywordHashCounts present;
    auto startCounting = [this, &hashes, expectedPairs]() {
        present.Reset(static_cast<size_t>(GetCount()) + expectedPairs);
        for (UInt32 i = 1; i <= GetCount(); ++i) {
            const KeyValueIndex entry = EntryAt(static_cast<ArrayIndexT>(i));
            ++present[EqualityHash(fText.Data() + entry.keyStart, entry.keyLength)];
        }
        for (UInt64 hash : hashes)
            ++present[hash];
    };
    if (!recalling)
        startCounting();

    // Into an empty header without repeats, the entries stand in the array
    // as their hashes do, which then make the keyword table.
    bool hashesFollowEntries = startsEmpty;
    auto flush = [this](const KeyValueIndex* entries, size_t count) {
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
    };

    SInt32 keyStart = 0, valueStart = 0, keyLength = 0, valueLength = 0;
    SInt32 position = 1;
    size_t recalledAt = 0;   // in the memory's text
    // While the keywords are the memory's, the pairs are read apart; a pair
    // that ends that run is held for the loop below.
    bool held = false;
    if (recalling) {
        // Without a doubled delimiter (mostly), the run goes the plain way
        // as far as it can.
        if (!doubled && !memory.lowKeyBytes) {
            const PlainRecalledPairs k =
                RecallPlainPairs(data, length, cursor, position, memory.text.data(), memory.lengths.data(),
                                 memory.lengths.size(), out, base, sequence);
            position = k.position;
            outCount = k.count;
            recalledAt = k.recalledAt;
            sequence += static_cast<UInt32>(k.count);
            fTextLengthEstimate += static_cast<SInt32>(k.estimate);
        }
        const RecalledPairs r =
            position >= length ? RecalledPairs{position}
                 : RecallPairs(data, length, separator, cursor, doubled, position, memory.text.data() + recalledAt,
                               memory.lengths.data() + outCount, memory.lengths.size() - outCount, out + outCount,
                               base, sequence);
        position = r.position;
        outCount += r.count;
        recalledAt += r.recalledAt;
        sequence += static_cast<UInt32>(r.count);
        fTextLengthEstimate += static_cast<SInt32>(r.estimate);
        if (r.escaped && static_cast<unsigned char>(separator) < 32)
            plain = false;
        if (r.badKeyword)
            noBadKeywords = false;
        held = r.held;
        keyStart = r.keyStart;
        keyLength = r.keyLength;
        valueStart = r.valueStart;
        valueLength = r.valueLength;
    }
    while (held || position < length) {
        if (held) {
            held = false;
        } else {
            bool escaped = false;
            ReadTextToken(data, length, separator, cursor, doubled, position, keyStart, keyLength, escaped);
            ReadTextToken(data, length, separator, cursor, doubled, position, valueStart, valueLength, escaped);
            if (escaped && static_cast<unsigned char>(separator) < 32)
                plain = false;
        }
        const char* key = data + keyStart;
        // A keyword the last parse took is neither blank nor too long. While
        // recalling, the hashes are the memory's (as many new entries as
        // were recalled).
        const size_t recalled = outCount;
        if (recalling && recalled < memory.lengths.size() && memory.lengths[recalled] == static_cast<UInt32>(keyLength) &&
            SameKeywordBytes(memory.text.data() + recalledAt, key, keyLength)) {
            recalledAt += static_cast<size_t>(keyLength);
        } else {
            if (keyLength >= kFCSMaxKeywordLength || IsBlankKeyword(key, keyLength))
                continue;
            if (recalling) {
                recalling = false;
                hashes.assign(memory.hashes.begin(), memory.hashes.begin() + static_cast<std::ptrdiff_t>(recalled));
                startCounting();
            }
            const UInt64 hash = EqualityHash(key, keyLength);
            SInt32& seen = present[hash];
            if (seen > 0) {
                hashesFollowEntries = false;
                flush(out, outCount);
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
            hashes.push_back(hash);
        }
        if (keyLength == 1 && static_cast<unsigned char>(key[0]) < 32)
            noBadKeywords = false;
        if (outCount == pending.size()) {
            pending.resize(2 * outCount);
            out = pending.data();
        }
        out[outCount] = KeyValueIndex{base + keyStart, keyLength, base + valueStart, valueLength, sequence++};
        AddEstimate(out[outCount++], 1);
    }

    // The same keywords as the last parse: the order flag and the keyword
    // table they left serve again (the table's slots pointed at by place).
    if (recalling && outCount == memory.lengths.size()) {
        AppendEntries(out, static_cast<UInt32>(outCount));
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
    if (recalling)
        hashes.assign(memory.hashes.begin(), memory.hashes.begin() + static_cast<std::ptrdiff_t>(outCount));
    flush(out, outCount);
    if (hashesFollowEntries && GetCount() == hashes.size() && GetCount() >= kKeywordTableMinimum)
        BuildKeywordTable(hashes.data());
    if (recall && hashesFollowEntries && !hashes.empty()) {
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

// ---- keywords ------------------------------------------------------------------------------

void FFCSHeader::GetKeyVal(const KeyValueIndex& entry, SString& key, SString& value) const
{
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
    const bool shortKey = length >= 0 && length <= kShortKeyword;
    const UInt64 hash = shortKey ? LookupHash(key, length) : EqualityHash(key, length);
    const UInt32 tag = KeywordSlotTag(hash);
    const size_t mask = fKeywordSlots.size() - 1;
    const char* text = fText.Data();
    const bool distinct = fKeywordsDistinct;
    // The first equal entry in the array's order, as a search would find.
    ArrayIndexT found = index_Bad;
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
        if (at < 1 || static_cast<UInt32>(at) > count || entryAt(at).keyStart != slot.keyStart) {
            // The entry moved (a sort): found again by its place in the text.
            at = index_Bad;
            for (UInt32 k = 1; k <= count; ++k)
                if (entryAt(static_cast<ArrayIndexT>(k)).keyStart == slot.keyStart) {
                    at = static_cast<ArrayIndexT>(k);
                    break;
                }
            slot.position = at;
            if (at == index_Bad)
                continue;
        }
        if (found != index_Bad && at > found)
            continue;
        const KeyValueIndex entry = entryAt(at);
        // Most look-ups spell the keyword as the file does.
        const bool same = entry.keyLength == length && SameKeywordBytes(text + entry.keyStart, key, length);
        if (same || CompareComponents(text + entry.keyStart, entry.keyLength, key, length, false) == 0) {
            found = at;
            if (distinct)
                break;
        }
    }
    return found;
}

void FFCSHeader::BuildKeywordTable(const UInt64* hashes) const
{
    const UInt32 count = GetCount();
    // Every sample of a workspace keeps its header: the table stays small,
    // at most three quarters full.
    size_t size = 16;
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
    fKeywordsDistinct = true;
    for (UInt32 i = 1; i <= count; ++i) {
        KeyValueIndex entry;
        std::memcpy(&entry, ItemAddress(static_cast<ArrayIndexT>(i)), sizeof entry);
        PlaceInKeywordTable(hashes ? hashes[i - 1] : EqualityHash(fText.Data() + entry.keyStart, entry.keyLength),
                            entry.keyStart, static_cast<ArrayIndexT>(i));
    }
    fKeywordTableValid = true;
}

void FFCSHeader::AddToKeywordTable(const KeyValueIndex& entry, ArrayIndexT position) const
{
    // A fuller table is built again at twice the size.
    if ((static_cast<size_t>(fKeywordSlotsUsed) + 1) * 4 > fKeywordSlots.size() * 3) {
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
    fKeywordTableValid = false;
    fNoBadKeywords = false;
    fKeywordStamp = 0;
    fGreatestSequenceKnown = false;
    // Entries added after the last keep the parse's before them.
    if (IsKeptSorted() || (inAtIndex != index_Last && (inAtIndex < 1 || static_cast<UInt32>(inAtIndex) <= GetCount())))
        fParseStamp = 0;
    return LArray::InsertItemsAt(inCount, inAtIndex, inItem, inItemSize);
}

void FFCSHeader::RemoveItemsAt(UInt32 inCount, ArrayIndexT inAtIndex)
{
    fGreatestSequenceKnown = false;
    fKeywordTableValid = false;
    fKeywordStamp = 0;
    fParseStamp = 0;
    LArray::RemoveItemsAt(inCount, inAtIndex);
}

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
    fSlotPlacesMayLag = true;
    fKeywordStamp = 0;
    fParseStamp = 0;
    LArray::SwapItems(inIndexA, inIndexB);
}

void FFCSHeader::MoveItem(ArrayIndexT inFromIndex, ArrayIndexT inToIndex)
{
    fSlotPlacesMayLag = true;
    fKeywordStamp = 0;
    fParseStamp = 0;
    LArray::MoveItem(inFromIndex, inToIndex);
}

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
    const KeyValueIndex entry = EntryAt(index);
    value.Assign(fText.Data() + entry.valueStart, entry.valueLength);
    // Where the text holds bytes below 32 only as delimiters, a value holds none.
    if (entry.valueStart + entry.valueLength > fPlainTextEnd)
        value.StripNonPrintingCharacters();
    return true;
}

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
    const bool stamped = fKeywordStamp != 0 && OrdersByOwnKeywords();
    const std::string_view name(key.Data(), static_cast<size_t>(std::max<SInt32>(key.Length(), 0)));
    if (stamped && last.stamp == fKeywordStamp && last.key == name)
        return last.place;
    const ArrayIndexT place = FetchInsertIndexOf(&entry);
    if (stamped) {
        last.stamp = 0;
        last.key.assign(name);
        last.place = place;
        last.stamp = fKeywordStamp;
    }
    return place;
}

bool FFCSHeader::SetKeywordValue(const SString& key, const SString& value)
{
    ArrayIndexT index = FetchIndexOf(key);
    if (index != index_Bad) {
        KeyValueIndex entry = EntryAt(index);
        fTextLengthEstimate += value.Length() - entry.valueLength;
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
        const UInt64 stamp = IsKeptSorted() ? 0 : fKeywordStamp;
        const UInt64 parseStamp = IsKeptSorted() ? 0 : fParseStamp;
        const bool greatestKnown = fGreatestSequenceKnown;   // the sequence stays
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
            sequence = std::max(count, greatest + 1);
        } else {
            for (UInt32 i = 0; i < count; ++i)
                if (sequenceAt(i) >= sequence)
                    sequence = sequenceAt(i) + 1;
        }
    }
    bool wasSorted = IsSorted();
    KeyValueIndex entry = AppendText(fText, key.Data(), key.Length(), value.Data(), value.Length(), sequence);
    const bool tableValid = fKeywordTableValid;
    const bool noBadKeywords = fNoBadKeywords && !IsBadEntry(entry, fText.Data());
    ArrayIndexT at;
    if (wasSorted)
        at = InsertItemsAt(1, InsertPlaceOf(entry, key), &entry);
    else
        at = InsertItemsAt(1, index_Last, &entry);
    fNoBadKeywords = noBadKeywords;
    if (at != index_Bad && greatest != UINT32_MAX) {
        fGreatestSequence = std::max(greatest, sequence);
        fGreatestSequenceKnown = true;
    }
    if (tableValid && at != index_Bad) {
        // Entries after one put in their midst moved up a place.
        if (static_cast<UInt32>(at) != GetCount())
            fSlotPlacesMayLag = true;
        fKeywordTableValid = true;
        AddToKeywordTable(entry, at);
    }
    AddEstimate(entry, 1);
    if (!IsSorted())
        Sort();
    return true;
}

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
    AddEstimate(EntryAt(index), -1);
    RemoveItemsAt(1, index);
}

void FFCSHeader::GetKeywordValueByIndex(SInt32 index, SString& key, SString& value)
{
    GetKeyVal(EntryAt(index), key, value);
}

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
        any = IsBadEntry(entry, text);
    }
    if (!any) {
        fNoBadKeywords = true;
        return;
    }
    for (UInt32 i = GetCount(); i >= 1; --i) {
        KeyValueIndex entry;
        std::memcpy(&entry, ItemAddress(static_cast<ArrayIndexT>(i)), sizeof entry);
        if (IsBadEntry(entry, text)) {
            AddEstimate(entry, -1);
            RemoveItemsAt(1, static_cast<ArrayIndexT>(i));
        }
    }
    fNoBadKeywords = true;
}

char FFCSHeader::GetSeparator() const
{
    return fSeparator;
}

// ---- dates ---------------------------------------------------------------------------------

void GetYMD(SString& date, SString& year, SString& month, SString& day)
{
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
        char c = year.Data()[0];
        year.Insert(0, (c >= '6' && c <= '9') ? "19" : "20");
    }
}

SInt32 FFCSHeader::ConvertDateToNumber(const SString& date)
{
    SString copy(date), year, month, day;
    GetYMD(copy, year, month, day);
    float number = static_cast<float>(LeadingNumber(year) - 1963) * 800.0f +
                   40.0f * static_cast<float>(LeadingNumber(month)) +
                   static_cast<float>(LeadingNumber(day));
    // Absurd years in damaged files must not overflow the conversion.
    if (!(number < 2147483648.0f))
        return INT32_MAX;
    if (!(number > -2147483648.0f))
        return INT32_MIN;
    return static_cast<SInt32>(number);
}

void FFCSHeader::GetDateTimeString(SString& out)
{
    SString date, time;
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
    record.hour = static_cast<SInt16>(endHour);
    record.minute = static_cast<SInt16>(endMinute);
    record.second = static_cast<SInt16>(endSecond);
    DateToSeconds(&record, &end);
}

// ---- XML -----------------------------------------------------------------------------------

SXMLElement* FFCSHeader::StreamToXML()
{
    RemoveBadKeywords();
    SXMLElement* element = new SXMLElement(SStringSt(XMLElem_FH_Header_v2), static_cast<SInt32>(GetCount()));
    SString key, value;
    SStringSt childName(XMLElem_FH_Keyword);
    for (UInt32 i = 1; i <= GetCount(); ++i) {
        GetKeyVal(EntryAt(static_cast<ArrayIndexT>(i)), key, value);
        SXMLElement* child = new SXMLElement(childName, 0);
        child->AddAttribute(XMLAttr_FH_KeywordName, key);
        child->AddAttribute(XMLAttr_FH_KeywordValue, value);
        element->AddElement(child);
    }
    return element;
}

void FFCSHeader::StreamFromXML(SXMLElement* element)
{
    fSeparator = '\\';
    if (!element)
        return;
    SString key, value;
    SXMLElement* child = nullptr;
    while (element->GetNextUnreadElement(XMLElem_FH_Keyword, child)) {
        key.Clear();
        value.Clear();
        child->GetAttributeValue(XMLAttr_FH_KeywordName, key);
        child->GetAttributeValue(XMLAttr_FH_KeywordValue, value);
        SetKeywordValue(key, value);
    }
}

// ---- tasks ---------------------------------------------------------------------------------

void FFCSHeader::ScheduleSort()
{
    // Without a task manager (tools, tests) the look-ups sort on demand.
    if (!gTaskManager)
        return;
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
    return kTaskNeedsNoEvents;
}

void FFCSHeader::ExecutorSamples(TaskInput&, TSArray<FSample*>& samples)
{
    samples.Clear();
}

void FFCSHeader::TaskFinished(TaskOutput&) {}
