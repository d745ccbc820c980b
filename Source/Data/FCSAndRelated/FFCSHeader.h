#pragma once
// The keywords of one FCS data file: the keyword/value pairs of its TEXT
// segment in file order, with the file's delimiter. Keywords and values lie
// in one text (a parsed TEXT is kept there whole, delimiters and all, a
// pair set later after it); each array item points into it and carries its
// sequence number in the TEXT, so that the TEXT can be written back in the
// order in which it was read. Look-ups are caseless and use the array sorted
// by keyword (digit runs compared as numbers); sorting a freshly parsed
// header is left to a task of the task manager.
#include "Platform/Framework/LArray.h"
#include "Platform/Framework/LComparator.h"
#include "SClass/Strings/SString.h"
#include "Source/Data/Tasks/TaskUtilities.h"

#include <bit>
#include <cstring>
#include <string_view>
#include <vector>

class FFCSHeader;
class SXMLElement;

// A keyword's bytes eight at a time, in a word whose lowest byte is the
// first: what the header's and the workspace list's keyword hashes share.
// Each byte lane is worked out on its low seven bits, which cannot carry
// into the next lane.
namespace KeywordWords {

static_assert(std::endian::native == std::endian::little, "keywords are read in little-endian words");

constexpr UInt64 kOnes = 0x0101010101010101ull;
constexpr UInt64 kLow7 = 0x7F7F7F7F7F7F7F7Full;
constexpr UInt64 kHigh = 0x8080808080808080ull;

// The n (at most 8) bytes at p, the rest zero: one load, two overlapping
// ones, or the first, middle and last byte.
inline UInt64 Load(const char* p, size_t n)
{
    if (n >= 8) {
        UInt64 w;
        std::memcpy(&w, p, sizeof w);
        return w;
    }
    if (n >= 4) {
        UInt32 head, tail;
        std::memcpy(&head, p, sizeof head);
        std::memcpy(&tail, p + n - 4, sizeof tail);
        return head | (static_cast<UInt64>(tail) << (8 * (n - 4)));
    }
    if (n == 0)
        return 0;
    const auto byte = [p](size_t k) { return static_cast<UInt64>(static_cast<unsigned char>(p[k])); };
    return byte(0) | (byte(n / 2) << (8 * (n / 2))) | (byte(n - 1) << (8 * (n - 1)));
}

// The high bit of each byte of w from lo to hi (both below 128).
inline UInt64 BytesIn(UInt64 w, unsigned char lo, unsigned char hi)
{
    const UInt64 low = w & kLow7;
    return (low + kOnes * (0x80u - lo)) & ~(low + kOnes * (0x7Fu - hi)) & ~w & kHigh;
}

// w with the ASCII letters in upper case: a lower-case one loses bit 5.
inline UInt64 Upper(UInt64 w)
{
    return w ^ (BytesIn(w, 'a', 'z') >> 2);
}

// All the bits of the first n (at most 8) bytes.
inline UInt64 FirstBytes(size_t n)
{
    return n >= 8 ? ~0ull : (1ull << (8 * n)) - 1;
}

// Whether any of the n bytes at text is below 32 (what the store drops
// from the names and values it hands out).
inline bool HasBytesBelow32(const char* text, size_t n)
{
    UInt64 control = 0;
    for (size_t i = 0; i < n; i += 8) {
        const size_t bytes = n - i < 8 ? n - i : 8;
        control |= BytesIn(Load(text + i, bytes), 0, 31) & FirstBytes(bytes);
    }
    return control != 0;
}

}  // namespace KeywordWords

// XML names of the header's form.
extern const char* const XMLElem_FH_Header_v2;      // "Keywords"
extern const char* const XMLElem_FH_Keyword;        // "Keyword"
extern const char* const XMLAttr_FH_KeywordName;    // "name"
extern const char* const XMLAttr_FH_KeywordValue;   // "value"

// Task code and type of the deferred sort.
constexpr UInt32 kFCSHeaderSortTaskCode = 'SFCS';
constexpr SInt16 kFCSHeaderSortTaskType = 71;     // "Processing FCS Header"
constexpr UInt32 kFCSHeaderSortTaskPriority = 100;

// Keywords of this length or longer are dropped when a TEXT is parsed.
constexpr SInt32 kFCSMaxKeywordLength = 128;

// One keyword/value pair: offsets into the header's text.
struct KeyValueIndex {
    SInt32 keyStart;     // offset of the keyword in the text
    SInt32 keyLength;
    SInt32 valueStart;   // offset of the value in the text
    SInt32 valueLength;  // 0 allowed
    UInt32 sequence;     // 0, 1, 2 ... in the order of the TEXT
};
static_assert(sizeof(KeyValueIndex) == 20, "KeyValueIndex is five 32-bit fields");

// What FetchIndexOf searches for: a keyword held outside the header's text.
struct FCSHeaderSearchKey {
    const char* text;
    SInt32 length;
};

// Orders the header's entries by keyword (ordering 1) or by sequence number
// (ordering 0). Items are KeyValueIndex; keys are FCSHeaderSearchKey.
class FCSHeaderComparator : public LComparator {
public:
    enum : UInt8 { kBySequence = 0, kByKeyword = 1 };

    explicit FCSHeaderComparator(FFCSHeader* header = nullptr);
    ~FCSHeaderComparator() override;

    SInt32 Compare(const void* inItemOne, const void* inItemTwo, UInt32 inSizeOne,
                   UInt32 inSizeTwo) const override;
    Boolean IsEqualTo(const void* inItemOne, const void* inItemTwo, UInt32 inSizeOne,
                      UInt32 inSizeTwo) const override;
    SInt32 CompareToKey(const void* inItem, UInt32 inSize, const void* inKey) const override;
    Boolean IsEqualToKey(const void* inItem, UInt32 inSize, const void* inKey) const override;

    // A new comparator bound to the same header, ordering by keyword.
    LComparator* Clone() override;
    // Changing the ordering marks the bound header's array unsorted.
    virtual void SetOrdering(UInt8 ordering);
    virtual void SetHeader(FFCSHeader* header);

    UInt8 GetOrdering() const { return fOrdering; }
    FFCSHeader* GetHeader() const { return fHeader; }

    // A new comparator bound to header, ordering by keyword.
    static FCSHeaderComparator* GetComparator(FFCSHeader* header);

private:
    SInt32 CompareKeyword(const KeyValueIndex& item, const char* key, SInt32 keyLength) const;

    UInt8 fOrdering = kByKeyword;
    FFCSHeader* fHeader = nullptr;
};

class FFCSHeader : public LArray, public TaskExecutor, public TaskScheduler {
public:
    // Empty, delimiter "\".
    FFCSHeader();
    // The pairs of a TEXT segment (its first byte is the delimiter).
    explicit FFCSHeader(SString& text);
    // The other's delimiter, text and entries in its current order.
    FFCSHeader(const FFCSHeader& other);
    // Makes this header what a copy of it would be, in place, for an owner
    // that takes it over instead of copying it: its queued sort dropped, bad
    // keywords removed, the order flag as a copy works it out. False (and
    // nothing done) when its comparator orders otherwise than a copy's.
    bool StandInForCopy();
    FFCSHeader& operator=(const FFCSHeader&) = delete;
    ~FFCSHeader() override;

    // ---- keywords ----
    // Adds the pairs of a TEXT segment; a keyword met again keeps the later
    // value. Queues the deferred sort.
    virtual void AddHeaderString(SString& text);
    // Room for a TEXT segment of n bytes at the end of the header's text,
    // for a reader to fill; then ParseTextInRoom with the bytes put there
    // parses them as the constructor from a TEXT does (into an empty
    // header), without copying them.
    char* TextRoom(SInt32 n);
    void ParseTextInRoom(SInt32 n);
    // The last TEXT parsed ends with a keyword that has no value, followed
    // by blanks at most: a delimiter of it was lost or one was added.
    bool LastTextEndsOnKeyword() const { return fEndsOnKeyword; }
    // A new element "Keywords"; the caller owns it.
    virtual SXMLElement* StreamToXML();
    virtual void StreamFromXML(SXMLElement* element);
    // Appends "yyyy-mm-dd hh:mm:ss" from $DATE and $BTIM.
    virtual void GetDateTimeString(SString& out);
    // Seconds since 1904 (local time) of the start and end of acquisition;
    // both 0 when $DATE, $BTIM or $ETIM is missing or empty.
    virtual void GetDateTimeValues(UInt32& start, UInt32& end);
    // Some value equals (exact) or contains text, ignoring case.
    virtual bool AnyKeywordHasValue(const SString& text, bool exact);
    // The same as SetKeywordValue.
    virtual bool AddKeywordValue(const SString& key, const SString& value);
    virtual void DeleteKeyword(const SString& key);
    // Deletes every pair whose keyword (as GetKeyVal gives it) doomed names,
    // leaving the others in their order.
    void DeleteKeywordsWhere(bool (*doomed)(std::string_view key));
    // False (value empty) when absent; the value loses its bytes below 32.
    virtual bool GetKeywordValue(const SString& key, SString& value, bool noSort = false);
    // False when the keyword was present (value replaced in place), true when
    // it was added (as the last pair of the TEXT) or the key is empty.
    virtual bool SetKeywordValue(const SString& key, const SString& value);
    virtual char GetSeparator() const;
    // The TEXT segment: delimiter, then key, delimiter, value, delimiter for
    // each pair in sequence order, delimiters inside doubled.
    virtual void GetHeader(SString& out);
    // index is 1-based in the array's current order.
    virtual void GetKeywordValueByIndex(SInt32 index, SString& key, SString& value);

    // ---- tasks ----
    SInt32 SampleLoaded(TaskInput& input) override;
    void ExecutorSamples(TaskInput& input, TSArray<FSample*>& samples) override;
    bool WeighsByItsSamples() override { return true; }
    void TaskFinished(TaskOutput& output) override;
    void ExecuteTask(TaskInput& input, TaskOutput& output) override;

    // Keyword and value of an entry, without bytes below 32.
    virtual void GetKeyVal(const KeyValueIndex& entry, SString& key, SString& value) const;
    // 1-based index of the keyword, or 0. (Hides the array's byte-wise
    // FetchIndexOf, which a keyword given as a C string would otherwise reach.)
    virtual ArrayIndexT FetchIndexOf(const SString& key) const;
    virtual void Init();
    virtual void ScheduleSort();
    // The order of the comparator, as the array's sort leaves it.
    void Sort() override;
    // Changes to the entries drop the keyword table (rebuilt on the next
    // look-up).
    ArrayIndexT InsertItemsAt(UInt32 inCount, ArrayIndexT inAtIndex, const void* inItem,
                              UInt32 inItemSize = 0) override;
    void RemoveItemsAt(UInt32 inCount, ArrayIndexT inAtIndex) override;
    ArrayIndexT SetItemAt(ArrayIndexT inIndex, const void* inItem, UInt32 inItemSize = 0) override;
    void SwapItems(ArrayIndexT inIndexA, ArrayIndexT inIndexB) override;
    void MoveItem(ArrayIndexT inFromIndex, ArrayIndexT inToIndex) override;
    // Drops entries whose keyword is empty or a single control byte.
    virtual void RemoveBadKeywords();

    // Ordering value of a date: (year - 1963) x 800 + 40 x month + day.
    static SInt32 ConvertDateToNumber(const SString& date);

    // ---- access for the comparator and tests ----
    const char* TextData() const { return fText.Data(); }
    const SString& Text() const { return fText; }
    // Whether no entry's keyword or value holds a byte below 32 (which
    // GetKeyVal drops): then they can be read in place in the text.
    bool EntriesHoldNoControlBytes() const
    {
        return !KeywordWords::HasBytesBelow32(fText.Data() + fPlainTextEnd,
                                              static_cast<size_t>(fText.Length() - fPlainTextEnd));
    }
    SInt32 TextLengthEstimate() const { return fTextLengthEstimate; }
    void MarkUnsorted() { mIsSorted = GetCount() < 2; }
    // Nonzero when a sort by keyword left the entries in this order: every
    // header stamped alike then holds the same keywords, byte for byte, in
    // the same order (headers of one instrument sorted in a row). Any
    // change to the entries other than a new value clears it.
    UInt64 KeywordStamp() const { return fKeywordStamp; }
    // Nonzero while the entries are those a TEXT was parsed into, in its
    // order: every header stamped alike holds the same keywords, byte for
    // byte, in the same order (TEXTs of one instrument parsed in a row).
    // Cleared by any change to the entries but a new value, and by any
    // sort. Pairs appended after them keep it for the sort, which then
    // compares only their keywords, but it reads 0 here meanwhile.
    UInt64 ParseStamp() const { return fParseCount == GetCount() ? fParseStamp : 0; }
    // The same for the first ParsedCount() entries alone, whatever pairs
    // were set after them.
    UInt64 ParsedStamp() const { return fParseCount <= GetCount() ? fParseStamp : 0; }
    UInt32 ParsedCount() const { return ParsedStamp() != 0 ? fParseCount : 0; }
    // Inline: every keyword pass reads its entries here. A bad index gives
    // a zeroed entry, as the array's fetch leaves it.
    KeyValueIndex EntryAt(ArrayIndexT index) const
    {
        KeyValueIndex entry{};
        if (index == index_Last)
            index = static_cast<ArrayIndexT>(GetCount());
        if (index >= 1 && static_cast<UInt32>(index) <= GetCount())
            std::memcpy(&entry, ItemAddress(index), sizeof entry);
        return entry;
    }

protected:
    // Appends key and value to the text and adds their entry.
    void AppendPair(const char* key, SInt32 keyLength, const char* value, SInt32 valueLength,
                    UInt32 sequence);
    void AddEstimate(const KeyValueIndex& entry, SInt32 sign);

    char fSeparator = '\\';
    SInt32 fTextLengthEstimate = 1;
    SString fText;
    // Up to here the text holds bytes below 32 only as delimiters between
    // tokens of a parsed TEXT (a TEXT delimited by a control byte).
    SInt32 fPlainTextEnd = 0;
    // No entry has a keyword RemoveBadKeywords drops (set by it and by a
    // parse that met none; any other added or changed entry clears it).
    bool fNoBadKeywords = false;
    bool fEndsOnKeyword = false;

private:
    // The keywords of the last TEXT parsed on this thread (FFCSHeader.cpp).
    struct ParseMemory;
    // Parses the length bytes of a TEXT at base in the text (its end).
    void ParseTextAt(SInt32 base, SInt32 length);
    // The steps of a parse (FFCSHeaderParse.cpp): the pairs the last parse
    // knew, the others one by one, then the entries into the array.
    struct TextParse;
    UInt32 NextSequenceNumber() const;
    void CountPresentKeywords(TextParse& parse) const;
    void AppendParsedEntries(const KeyValueIndex* entries, size_t count);
    void RecallLastParse(TextParse& parse);
    void ReadParsedPairs(TextParse& parse);
    void FinishParse(TextParse& parse, bool recall);
    static ParseMemory& LastParse();
    // Keeps this header's keywords (just parsed into it, none repeated),
    // their hashes, order flag and keyword table.
    void RememberParse(ParseMemory& memory, const std::vector<UInt64>& hashes) const;
    // Appends count entries after the last one, as inserting them there
    // would, but without working out the order flag.
    void AppendEntries(const KeyValueIndex* entries, UInt32 count);
    // Whether the array orders by keyword under the header's own comparator.
    bool OrdersByOwnKeywords() const;
    // The place in the sorted array where entry (its keyword key) goes.
    ArrayIndexT InsertPlaceOf(const KeyValueIndex& entry, const SString& key) const;
    // The index of the entry equal to the keyword under the comparator (the
    // first in the array's order when several are), or index_Bad.
    ArrayIndexT FindKeyword(const char* key, SInt32 length) const;
    // hashes: the keywords' hashes in the array's order, when known.
    void BuildKeywordTable(const UInt64* hashes = nullptr) const;
    void AddToKeywordTable(const KeyValueIndex& entry, ArrayIndexT position) const;
    void PlaceInKeywordTable(UInt64 hash, SInt32 keyStart, ArrayIndexT position) const;

    // Keyword look-ups through a table of keyword hashes (equal keywords
    // share one), so that a look-up compares with one entry instead of
    // searching the array. Each slot names its entry by the keyword's offset
    // in the text and remembers where in the array it was last seen.
    struct KeywordSlot {
        UInt32 hash;       // high bits of the keyword's hash; 0: free
        SInt32 keyStart;
        ArrayIndexT position;
    };
    mutable std::vector<KeywordSlot> fKeywordSlots;
    mutable UInt32 fKeywordSlotsUsed = 0;
    // While known, where in the table the used slots are (a sort moves
    // their entries without walking the free ones).
    mutable std::vector<UInt32> fUsedSlots;
    mutable bool fUsedSlotsKnown = false;
    mutable bool fKeywordTableValid = false;
    // Some used slot may name a place its entry has left (entries moved
    // while the table was kept): a sort then checks each slot's entry.
    mutable bool fSlotPlacesMayLag = false;
    // No two slots of the table hold the same tag on one probe run, so no
    // two entries hold equal keywords: a look-up stops at the first equal one.
    mutable bool fKeywordsDistinct = false;
    UInt64 fKeywordStamp = 0;
    // The first fParseCount entries are those of the parse stamped so
    // (pairs set later stand after them).
    UInt64 fParseStamp = 0;
    UInt32 fParseCount = 0;
    // While known, the greatest sequence number of the entries: a new pair
    // goes after it without a walk through all of them.
    UInt32 fGreatestSequence = 0;
    bool fGreatestSequenceKnown = false;
};

// Splits an FCS date "dd-mmm-yyyy" (or "dd-mmm-yy") into year, two-digit
// month number and day.
void GetYMD(SString& date, SString& year, SString& month, SString& day);

// Month names of FCS dates, "JAN" to "DEC".
extern const char* const fcsMonths[12];
