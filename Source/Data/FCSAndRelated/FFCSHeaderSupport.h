#pragma once
// Helpers shared by the files of the keyword store (FFCSHeader*.cpp): room
// kept for set pairs, keyword hashes and byte comparisons.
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

// Keyword and parse stamps are never given twice, on any thread.
inline std::atomic<UInt64> sLastKeywordStamp{0};

namespace {

// Room kept in a header for the pairs a read sets after the TEXT (the time
// step, gains), so that setting them moves neither the text nor the entries.
constexpr SInt32 kRoomForSetPairs = 256;
constexpr UInt32 kRoomForSetEntries = 8;

const char* const kDefaultFCSDate = "30-APR-1963";
const char* const kDefaultFCSTime = "08:00:00";

inline bool IsBlankKeyword(const char* key, SInt32 length)
{
    for (SInt32 i = 0; i < length; ++i) {
        char c = key[i];
        if (c != ' ' && c != '\t' && c != '\r')
            return false;
    }
    return true;
}

// An empty keyword, or one of a single byte below 32.
inline bool IsBadEntry(const KeyValueIndex& entry, const char* text)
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
inline UInt64 EqualityHash(const char* key, SInt32 length)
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
inline UInt64 LookupHash(const char* key, SInt32 length)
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

// Fewer entries than this are searched one by one.
constexpr UInt32 kKeywordTableMinimum = 8;

}  // namespace
