#include "Source/Data/FCSAndRelated/FKeywordList.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/LStream.h"
#include "Platform/Framework/UPopupMenuService.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringFormat.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Data/FCSAndRelated/FCSKeywords.h"
#include "Source/Data/FCSAndRelated/FFCSHeader.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

const char* const XMLElem_WS_Keywords_v3 = "KeywordInfo";
const char* const XMLElem_WS_Keywords_v2 = "Keywords";
const char* const XMLElem_FK_Keyword = "Keyword";
const char* const XMLAttr_FK_KeyName = "name";
const char* const XMLAttr_FK_Numeric = "numeric";

namespace {

UInt64 MixFormWord(UInt64 h, UInt64 w)
{
    h = (h ^ w) * 0xFF51AFD7ED558CCDull;
    return h ^ (h >> 32);
}

// The caseless form of n bytes at name, eight bytes a step: written to out
// (room for n rounded up to eight) unless out is null, and its hash. A form
// hashes the same as its own caseless form. below32 tells whether a byte
// below 32 was met.
UInt32 FoldName(const char* name, size_t n, char* out, bool& below32)
{
    using namespace KeywordWords;
    UInt64 h = 0x9E3779B97F4A7C15ull ^ n;
    UInt64 control = 0;
    const auto add = [&](UInt64 w, size_t at) {
        w = Upper(w);
        if (out)
            std::memcpy(out + at, &w, sizeof w);
        h = MixFormWord(h, w);
    };
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const UInt64 w = Load(name + i, 8);
        control |= BytesIn(w, 0, 31);
        add(w, i);
    }
    if (i < n) {
        const UInt64 w = Load(name + i, n - i);
        control |= BytesIn(w, 0, 31) & FirstBytes(n - i);
        add(w, i);
    }
    below32 = control != 0;
    h *= 0xC4CEB9FE1A85EC53ull;
    return static_cast<UInt32>(h ^ (h >> 29));
}

// The bytes of the n at p up to eight, the rest zero, as Load gives
// them: one load where the text goes on for eight bytes from p (room).
UInt64 LoadKeyWord(const char* p, size_t n, bool room)
{
    using namespace KeywordWords;
    if (room) {
        UInt64 w;
        std::memcpy(&w, p, sizeof w);
        return w & FirstBytes(n);
    }
    return Load(p, n < 8 ? n : 8);
}

// Whether the n bytes at text are digits and at most one point, the first
// byte maybe a sign: text that IsNumericText finds numeric, as it finds
// most numeric values of a TEXT, told eight bytes a step.
bool PlainNumberText(const char* text, size_t n)
{
    using namespace KeywordWords;
    if (n == 0)
        return false;
    int points = 0;
    for (size_t i = 0; i < n; i += 8) {
        const size_t bytes = n - i < 8 ? n - i : 8;
        const UInt64 w = Load(text + i, bytes);
        const UInt64 wanted = FirstBytes(bytes) & kHigh;
        const UInt64 point = BytesIn(w, '.', '.') & wanted;
        UInt64 taken = BytesIn(w, '0', '9') | point;
        if (i == 0 && (text[0] == '+' || text[0] == '-'))
            taken |= 0x80;
        if ((taken & wanted) != wanted)
            return false;
        points += std::popcount(point);
    }
    return points <= 1;
}

// PlainNumberText of a value at p of n bytes, read in one word where the
// text goes on for eight bytes from p (room) and the value is no longer.
bool PlainNumberAt(const char* p, size_t n, bool room)
{
    using namespace KeywordWords;
    if (!room || n > 8 || n == 0)
        return PlainNumberText(p, n);
    const UInt64 w = LoadKeyWord(p, n, true);
    const UInt64 wanted = FirstBytes(n) & kHigh;
    const UInt64 point = BytesIn(w, '.', '.') & wanted;
    UInt64 taken = BytesIn(w, '0', '9') | point;
    const auto first = static_cast<unsigned char>(w);
    if (first == '+' || first == '-')
        taken |= 0x80;
    // At most one point.
    return (taken & wanted) == wanted && (point & (point - 1)) == 0;
}

}  // namespace

// Positions of the names by their upper-case form: open addressing over
// the forms kept end to end, so that a look-up (one for every keyword of
// every file read) allocates nothing and follows no node.
struct FKeywordList::NameIndex {
    struct Slot {
        UInt32 offset = 0;   // of the form in forms
        UInt32 length = 0;
        UInt32 hash = 0;
        SInt32 position = -1;   // -1: free
    };
    std::vector<Slot> slots;
    std::string forms;
    size_t used = 0;
    bool valid = false;
    // The keywords of the last header added, end to end, each in words of
    // eight bytes as Load gives them (the last zero-filled), their lengths
    // and the position each came to (-1: none, its name being empty).
    // Samples read one after the other mostly hold the same keywords in the
    // same order; the positions hold while the index does.
    std::vector<UInt64> lastWords;
    std::vector<UInt32> lastLengths;
    std::vector<SInt32> lastPositions;
    // The keyword stamp of the last header when it had one and these are
    // all of its keywords: a header of the same stamp holds them as they are.
    UInt64 lastStamp = 0;
    // While lastStamp holds: the keywords (their place among the last
    // header's) whose names were numeric then, with their positions. A
    // name's flag only ever falls while the index holds, so the others
    // need no look.
    // The value each was last looked at with, when it was eight bytes or
    // fewer (lengthPlusOne 0: none): the same bytes again leave its flag as
    // that look did, which kept it.
    struct Checked {
        UInt32 entry;
        SInt32 position;
        UInt64 word = 0;
        UInt32 lengthPlusOne = 0;
    };
    std::vector<Checked> lastChecked;

    void Clear()
    {
        slots.clear();
        forms.clear();
        used = 0;
        lastWords.clear();
        lastLengths.clear();
        lastPositions.clear();
        lastStamp = 0;
        lastChecked.clear();
    }
    static UInt32 Hash(std::string_view form)
    {
        bool below32 = false;
        return FoldName(form.data(), form.size(), nullptr, below32);
    }
    // The slot holding form, or the free slot where it would go.
    Slot& SlotOf(std::string_view form, UInt32 hash)
    {
        const size_t mask = slots.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            Slot& slot = slots[i];
            if (slot.position < 0 ||
                (slot.hash == hash && std::string_view(forms).substr(slot.offset, slot.length) == form))
                return slot;
        }
    }
    SInt32 Find(std::string_view form) { return Find(form, Hash(form)); }
    SInt32 Find(std::string_view form, UInt32 hash)
    {
        return slots.empty() ? -1 : SlotOf(form, hash).position;
    }
    // A form present already keeps its first position.
    void Add(std::string_view form, SInt32 position)
    {
        if ((used + 1) * 2 > slots.size())
            Grow();
        const UInt32 hash = Hash(form);
        Slot& slot = SlotOf(form, hash);
        if (slot.position >= 0)
            return;
        slot = Slot{static_cast<UInt32>(forms.size()), static_cast<UInt32>(form.size()), hash, position};
        forms.append(form);
        ++used;
    }
    void Grow()
    {
        std::vector<Slot> old;
        old.swap(slots);
        slots.assign(std::max<size_t>(16, old.size() * 2), Slot{});
        const size_t mask = slots.size() - 1;
        for (const Slot& from : old) {
            if (from.position < 0)
                continue;
            size_t i = from.hash & mask;
            while (slots[i].position >= 0)
                i = (i + 1) & mask;
            slots[i] = from;
        }
    }
};

namespace {

// The names array compares ASCII letters without regard to case.
// The name with ASCII letters in upper case, in scratch.
std::string_view CaselessForm(const char* name, size_t length, std::string& scratch)
{
    scratch.assign(name, length);
    for (char& c : scratch)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    return scratch;
}

std::string_view CaselessForm(const SString& name, std::string& scratch)
{
    return CaselessForm(name.Data(), static_cast<size_t>(name.Length()), scratch);
}

// Bytes below 32 are stripped from names and values: a text with one is
// not taken as it stands.
bool IsBadName(const SString& name)
{
    return name.IsEmpty() ||
           (name.Length() == 1 && static_cast<unsigned char>(name.Data()[0]) < 32);
}

}  // namespace

FKeywordList::FKeywordList()
{
    InitMembers();
}

FKeywordList::FKeywordList(LStream& stream)
{
    InitMembers();
    if (!fNames.StreamFrom(stream))
        Throw_(readErr);
    SInt32 count = fNames.GetCount();
    for (SInt32 i = 0; i < count; ++i) {
        unsigned char flag = 0;
        stream.ReadBlock(&flag, 1);
        fNumeric[i] = flag != 0 ? 1 : 0;
    }
    RemoveBadKeywords();
    fSorted = 0;
}

FKeywordList::FKeywordList(char** items, UInt32** offsets)
{
    InitMembers();
    if (items && offsets && *items && *offsets) {
        Size itemsSize = GetHandleSize(items);
        Size offsetsSize = GetHandleSize(reinterpret_cast<Handle>(offsets));
        SInt64 count = offsetsSize / 4 - 1;
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(*items);
        const UInt32* starts = *offsets;
        SInt32 out = 0;
        for (SInt64 i = 0; i < count; ++i) {
            UInt32 begin = starts[i];
            UInt32 end = starts[i + 1];
            // Damaged offsets end the list instead of reading outside it.
            if (end < begin || static_cast<Size>(end) > itemsSize)
                break;
            if (end - begin < 2)
                continue;
            unsigned char flag = bytes[begin];
            UInt32 length = bytes[begin + 1];
            length = std::min<UInt32>(length, end - begin - 2);
            fNames[out]->Assign(reinterpret_cast<const char*>(bytes + begin + 2),
                                static_cast<SInt32>(length));
            fNumeric[out] = flag & 1;
            ++out;
        }
    }
    RemoveBadKeywords();
    fSorted = 0;
}

FKeywordList::~FKeywordList() = default;

void FKeywordList::InitMembers()
{
    fShowNames = 1;
    fIterationPosition = -1;
    fNames.SetCaseSensitive(false);
    fSorted = 0;
    fIndex = std::make_unique<NameIndex>();
}

void FKeywordList::InvalidateIndex()
{
    fIndex->valid = false;
    fIndex->Clear();
}

void FKeywordList::BuildIndexIfNeeded()
{
    if (fIndex->valid)
        return;
    std::string scratch;
    fIndex->Clear();
    SInt32 count = fNames.GetCount();
    const SStringArray& names = fNames;
    for (SInt32 i = 0; i < count; ++i)
        fIndex->Add(CaselessForm(*names[i], scratch), i);
    fIndex->valid = true;
}

SInt32 FKeywordList::FindName(const SString& name)
{
    BuildIndexIfNeeded();
    const auto length = static_cast<size_t>(name.Length());
    constexpr size_t kShortForm = 56;
    char shortForm[kShortForm + 8];
    std::string longForm;
    char* form = shortForm;
    if (length > kShortForm) {
        longForm.resize(length + 8);
        form = longForm.data();
    }
    bool below32 = false;
    const UInt32 hash = FoldName(name.Data(), length, form, below32);
    return fIndex->Find(std::string_view(form, length), hash);
}

// ---- adding ------------------------------------------------------------------------------

void FKeywordList::AddHeader(FFCSHeader* header)
{
    if (header) {
        // Most names are known already: they are taken from the last
        // header's where the keyword is the same, or looked up straight from
        // the header's text, and a value that may still be numeric is tested
        // where it lies.
        BuildIndexIfNeeded();
        NameIndex& index = *fIndex;
        const char* text = header->TextData();
        const bool plain = header->EntriesHoldNoControlBytes();
        const UInt32 count = header->GetCount();
        // The leading keywords that are the last header's, as samples of one
        // instrument read in a row mostly have: only their values need a look.
        const size_t remembered = std::min<size_t>(count, index.lastLengths.size());
        const UInt64* lastWord = index.lastWords.data();
        const unsigned char* numeric = fNumeric.GetData();
        // Keywords and values are read a word at a time: in place where the
        // text goes on for eight more bytes.
        const SInt32 roomBefore = header->Text().Length() - 8;
        UInt32 i = 0;
        if (header->KeywordStamp() != 0 && header->KeywordStamp() == index.lastStamp &&
            index.lastLengths.size() == count) {
            // The same keywords as the last header's, which its stamp tells.
            const char* items = count > 0 && header->GetItemSize() == sizeof(KeyValueIndex)
                                    ? static_cast<const char*>(header->GetItemPtr(1))
                                    : nullptr;
            for (NameIndex::Checked& checked : index.lastChecked) {
                if (numeric[checked.position] == 0)
                    continue;
                KeyValueIndex entry;
                if (items != nullptr)
                    std::memcpy(&entry, items + static_cast<size_t>(checked.entry) * sizeof entry, sizeof entry);
                else
                    entry = header->EntryAt(static_cast<ArrayIndexT>(checked.entry + 1));
                const char* value = text + entry.valueStart;
                const auto length = static_cast<size_t>(entry.valueLength);
                const bool room = entry.valueStart <= roomBefore;
                if (room && length <= 8) {
                    const UInt64 word = LoadKeyWord(value, length, true);
                    if (checked.lengthPlusOne == length + 1 && checked.word == word)
                        continue;
                    // Remembered once looked at (a failure to look leaves
                    // nothing).
                    checked.lengthPlusOne = 0;
                    if (!PlainNumberAt(value, length, true))
                        UpdateNumeric(checked.position, value, entry.valueLength, plain);
                    checked.word = word;
                    checked.lengthPlusOne = static_cast<UInt32>(length + 1);
                    continue;
                }
                if (!PlainNumberAt(value, length, room))
                    UpdateNumeric(checked.position, value, entry.valueLength, plain);
            }
            fSorted = 0;
            return;
        }
        index.lastStamp = 0;
        for (; i < remembered; ++i) {
            const KeyValueIndex entry = header->EntryAt(static_cast<ArrayIndexT>(i + 1));
            const auto length = static_cast<size_t>(entry.keyLength);
            if (index.lastLengths[i] != length)
                break;
            const char* key = text + entry.keyStart;
            // An empty keyword has no word kept.
            if (length > 0 && length <= 8) {
                if (LoadKeyWord(key, length, entry.keyStart <= roomBefore) != *lastWord)
                    break;
            } else {
                size_t at = 0;
                while (at < length &&
                       LoadKeyWord(key + at, length - at, entry.keyStart + static_cast<SInt32>(at) <= roomBefore) ==
                           lastWord[at / 8])
                    at += 8;
                if (at < length)
                    break;
            }
            lastWord += (length + 7) / 8;
            const SInt32 position = index.lastPositions[i];
            if (position >= 0 && numeric[position] != 0 &&
                !PlainNumberAt(text + entry.valueStart, static_cast<size_t>(entry.valueLength),
                               entry.valueStart <= roomBefore))
                UpdateNumeric(position, text + entry.valueStart, entry.valueLength, plain);
        }
        if (i < index.lastLengths.size()) {
            // From here on the keywords are this header's.
            index.lastWords.resize(static_cast<size_t>(lastWord - index.lastWords.data()));
            index.lastLengths.resize(i);
            index.lastPositions.resize(i);
        }
        if (i < count)
            AddHeaderFrom(*header, i, plain);
        index.lastChecked.clear();
        if (index.lastLengths.size() == count && header->KeywordStamp() != 0) {
            const unsigned char* flags = fNumeric.GetData();
            for (UInt32 k = 0; k < count; ++k) {
                const SInt32 position = index.lastPositions[k];
                if (position >= 0 && flags[position] != 0)
                    index.lastChecked.push_back(NameIndex::Checked{k, position, 0, 0});
            }
            // Only with the whole list.
            index.lastStamp = header->KeywordStamp();
        }
    }
    fSorted = 0;
}

void FKeywordList::AddHeaderFrom(FFCSHeader& header, UInt32 first, bool plain)
{
    NameIndex& index = *fIndex;
    SString name, value;
    std::string longForm;
    constexpr size_t kShortForm = 120;
    char shortForm[kShortForm + 8];
    const char* text = header.TextData();
    const UInt32 count = header.GetCount();
    for (UInt32 i = first; i < count; ++i) {
        const KeyValueIndex entry = header.EntryAt(static_cast<ArrayIndexT>(i + 1));
        const char* key = text + entry.keyStart;
        const auto length = static_cast<size_t>(entry.keyLength);
        char* form = shortForm;
        if (length > kShortForm) {
            longForm.resize(length + 8);
            form = longForm.data();
        }
        bool below32 = false;
        const UInt32 hash = FoldName(key, length, form, below32);
        SInt32 position = below32 ? -1 : index.Find(std::string_view(form, length), hash);
        if (position >= 0) {
            if (fNumeric.GetData()[position] != 0 &&
                !PlainNumberText(text + entry.valueStart, static_cast<size_t>(entry.valueLength)))
                UpdateNumeric(position, text + entry.valueStart, entry.valueLength, plain);
        } else {
            // New, or a name that loses bytes below 32.
            header.GetKeyVal(entry, name, value);
            if (!name.IsEmpty()) {
                AddKeyword(name, value);
                position = FindName(name);
            }
        }
        // AddKeyword keeps the index and these. The lengths grow last:
        // they say how much of the others a later header may match.
        const size_t words = index.lastWords.size();
        try {
            for (size_t at = 0; at < length; at += 8)
                index.lastWords.push_back(LoadKeyWord(key + at, length - at, false));
            index.lastPositions.push_back(position);
            index.lastLengths.push_back(static_cast<UInt32>(length));
        } catch (...) {
            index.lastWords.resize(words);
            index.lastPositions.resize(index.lastLengths.size());
            throw;
        }
    }
}

void FKeywordList::UpdateNumeric(SInt32 position, const char* value, SInt32 length, bool plain)
{
    // A keyword once met with text stays text: its value needs no look.
    unsigned char& numeric = fNumeric.GetData()[position];
    if (numeric == 0)
        return;
    if (plain || !KeywordWords::HasBytesBelow32(value, static_cast<size_t>(length))) {
        numeric = SString::IsNumericText(value, length, true) ? 1 : 0;
        return;
    }
    SString stripped(value, length);
    stripped.StripNonPrintingCharacters();
    numeric = stripped.IsNumericString(true) ? 1 : 0;
}

void FKeywordList::AddKeyword(const SString& name, const SString& value)
{
    SInt32 index = FindName(name);
    if (index < 0) {
        SInt32 at = fNames.GetCount();
        fNames[at]->Assign(name);
        fNumeric[at] = value.IsNumericString(true) ? 1 : 0;
        if (fIndex->valid) {
            std::string scratch;
            fIndex->Add(CaselessForm(name, scratch), at);
        }
    } else if (fNumeric[index] != 0) {
        // A keyword once met with text stays text: its value needs no look.
        fNumeric[index] = value.IsNumericString(true) ? 1 : 0;
    }
    fSorted = 0;
}

// ---- queries -------------------------------------------------------------------------------

bool FKeywordList::IsNumeric(SString name)
{
    SInt32 index = FindName(name);
    return index >= 0 && fNumeric[index] != 0;
}

bool FKeywordList::KeywordExists(SString& name)
{
    return FindName(name) >= 0;
}

SInt32 FKeywordList::GetCount()
{
    return fNames.GetCount();
}

bool FKeywordList::GetKeyword(SInt32 index, SString& name, unsigned char& numeric,
                              unsigned char* interesting)
{
    name.Clear();
    numeric = 0;
    bool found = index >= 0 && index < fNames.GetCount();
    if (found) {
        const SStringArray& names = fNames;
        name.Assign(*names[index]);
        numeric = fNumeric[index];
    }
    if (interesting)
        *interesting = found && KeyWordIsInteresting(name) ? 1 : 0;
    return found;
}

bool FKeywordList::KeyWordIsInteresting(SString& name)
{
    return KeywordInterestingToUsers(name, fShowNames != 0);
}

bool FKeywordList::NextKeyword(SString& name)
{
    name.Clear();
    ++fIterationPosition;
    if (fIterationPosition < 0 || fIterationPosition >= fNames.GetCount()) {
        fIterationPosition = fNames.GetCount();
        return false;
    }
    const SStringArray& names = fNames;
    name.Assign(*names[fIterationPosition]);
    return true;
}

void FKeywordList::ResetIteration()
{
    fIterationPosition = -1;
}

// ---- filling menus and lists -----------------------------------------------------------------

void FKeywordList::FillArray(SStringArray& out)
{
    Sort();
    const SStringArray& names = fNames;
    for (SInt32 i = 0, n = fNames.GetCount(); i < n; ++i) {
        SString& name = const_cast<SString&>(*names[i]);
        if (KeyWordIsInteresting(name))
            out.InsertItemAt(out.GetCount(), name);
    }
}

void FKeywordList::FillArrayAll(SStringArray& out)
{
    Sort();
    const SStringArray& names = fNames;
    for (SInt32 i = 0, n = fNames.GetCount(); i < n; ++i)
        out.InsertItemAt(out.GetCount(), *names[i]);
}

SInt32 FKeywordList::FillPopup(SPopupMenu* menu, SStringArray& leading)
{
    Sort();
    IPopupMenuService& menus = PopupMenuService::Get();
    menus.RemoveAllItems(menu);
    const SStringArray& lead = leading;
    SInt32 items = 0;
    for (SInt32 i = 0, n = leading.GetCount(); i < n; ++i, ++items) {
        const SString& text = *lead[i];
        menus.AppendItem(menu, std::string(text.Data(), static_cast<size_t>(text.Length())));
    }
    SInt32 added = 0;
    const SStringArray& names = fNames;
    for (SInt32 i = 0, n = fNames.GetCount(); i < n; ++i) {
        SString& name = const_cast<SString&>(*names[i]);
        if (!KeyWordIsInteresting(name))
            continue;
        menus.AppendItem(menu, std::string(name.Data(), static_cast<size_t>(name.Length())));
        ++added;
        ++items;
    }
    menus.SetMaxValue(menu, items);
    return added;
}

// ---- order ---------------------------------------------------------------------------------

SInt32 FKeywordList::KeywordPriority(SString& name)
{
    char first = name.IsEmpty() ? 0 : name.Data()[0];
    if (first == '#' || first == '@')
        return 100;
    if (first == '&')
        return 80;
    if (!KeywordInterestingToUsers(name, true))
        return 60;
    if (name.StartsWith("$P"))
        return 40;
    if (first == '$')
        return 20;
    if (KeywordMoreInterestingToUsers(name))
        return 0;
    return 10;
}

bool FKeywordList::KeywordSwap(SString& a, SString& b)
{
    SInt32 pa = KeywordPriority(a);
    SInt32 pb = KeywordPriority(b);
    if (pb < pa)
        return true;
    if (pa < pb)
        return false;
    return CompareComponents(a.Data(), a.Length(), b.Data(), b.Length(), false) > 0;
}

void FKeywordList::Sort()
{
    if (fSorted)
        return;
    // Ascending priority, then natural order of the names. The priority of
    // each name is worked out once.
    SInt32 count = fNames.GetCount();
    struct Item {
        SInt32 priority;
        SInt32 position;
    };
    std::vector<Item> order(static_cast<size_t>(count));
    const SStringArray& names = fNames;
    for (SInt32 i = 0; i < count; ++i)
        order[static_cast<size_t>(i)] = {KeywordPriority(const_cast<SString&>(*names[i])), i};
    std::stable_sort(order.begin(), order.end(), [&names](const Item& x, const Item& y) {
        if (x.priority != y.priority)
            return x.priority < y.priority;
        const SString& a = *names[x.position];
        const SString& b = *names[y.position];
        return CompareComponents(a.Data(), a.Length(), b.Data(), b.Length(), false) < 0;
    });

    bool moved = false;
    for (SInt32 i = 0; i < count && !moved; ++i)
        moved = order[static_cast<size_t>(i)].position != i;
    if (moved) {
        SStringArray sorted;
        sorted.SetCaseSensitive(false);
        TSArray<unsigned char> flags;
        for (SInt32 i = 0; i < count; ++i) {
            SInt32 from = order[static_cast<size_t>(i)].position;
            sorted[i]->Assign(*names[from]);
            flags[i] = fNumeric[from];
        }
        fNames = sorted;
        fNames.SetCaseSensitive(false);
        fNumeric = flags;
        InvalidateIndex();
    }
    fSorted = 1;
}

void FKeywordList::RemoveBadKeywords()
{
    bool removed = false;
    for (SInt32 i = fNames.GetCount() - 1; i >= 0; --i) {
        const SStringArray& names = fNames;
        if (IsBadName(*names[i])) {
            fNames.Delete(i);
            fNumeric.DeleteItem(i);
            removed = true;
        }
    }
    if (removed) {
        InvalidateIndex();
        fSorted = 0;
    }
}

// ---- stored forms --------------------------------------------------------------------------

SXMLElement* FKeywordList::StreamToXML()
{
    RemoveBadKeywords();
    Sort();
    SInt32 count = fNames.GetCount();
    SXMLElement* element = new SXMLElement(SStringSt(XMLElem_WS_Keywords_v3), count);
    SStringSt childName(XMLElem_FK_Keyword);
    const SStringArray& names = fNames;
    for (SInt32 i = 0; i < count; ++i) {
        SXMLElement* child = new SXMLElement(childName, 0);
        child->AddAttribute(XMLAttr_FK_KeyName, *names[i]);
        bool numeric = fNumeric[i] != 0;
        child->Add(XMLAttr_FK_Numeric, numeric, false);
        element->AddElement(child);
    }
    return element;
}

bool FKeywordList::StreamFromXML(SXMLElement* element)
{
    if (!element)
        return false;
    SXMLElement* child = nullptr;
    SString name, numeric;
    SInt32 i = 0;
    while (element->GetNextUnreadElement(XMLElem_FK_Keyword, child)) {
        name.Clear();
        numeric.Clear();
        child->GetAttributeValue(XMLAttr_FK_KeyName, name);
        child->GetAttributeValue(XMLAttr_FK_Numeric, numeric);
        fNames[i]->Assign(name);
        fNumeric[i] = numeric.IsEqual(SStringSt("1")) ? 1 : 0;
        ++i;
    }
    InvalidateIndex();
    fSorted = 0;
    return true;
}

void FKeywordList::StreamTo(LStream& stream)
{
    if (!fNames.StreamTo(stream))
        Throw_(writErr);
    SInt32 count = fNames.GetCount();
    for (SInt32 i = 0; i < count; ++i) {
        unsigned char flag = fNumeric[i] != 0 ? 1 : 0;
        stream.WriteBlock(&flag, 1);
    }
}
