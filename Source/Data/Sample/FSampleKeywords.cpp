// The sample's keywords: reading (with the computed keyword and QYML
// values), changing (with the effect on parameters, workspace and
// listeners), attributes, and the corrections for some instruments' files.
#include "Source/Data/Sample/FSample.h"

#include "Source/Data/FCSAndRelated/FCSKeywords.h"
#include "Source/Data/FCSAndRelated/FFCSHeader.h"
#include "Source/Data/Gates/UReferentialQYML.h"
#include "Source/Data/Parser/Parser.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Parameters/ParameterKinds.h"
#include "Source/Data/Sample/ParmKeywordMemo.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <typeinfo>
#include <vector>

namespace {

constexpr const char* kQYMLPrefix = "QYML=";
constexpr SInt32 kQYMLPrefixLength = 5;

// Message of StatisticChanged.
constexpr MessageT kStatisticChangedMessage = 'SDel';

// As SString::CopyTo(double), with a range's usual text (a few digits and
// nothing else) read without strtod: such a whole number is exact either way.
// The text is given as bytes (those of a kept keyword are read in place).
SInt32 ReadReal(const char* d, SInt32 n, double& value)
{
    UInt64 whole = 0;
    bool plain = n > 0 && n <= 15;
    for (SInt32 i = 0; i < n && plain; ++i) {
        plain = d[i] >= '0' && d[i] <= '9';
        whole = whole * 10 + static_cast<UInt64>(d[i] - '0');
    }
    if (!plain) return SStringSt(d, n).CopyTo(value);
    value = static_cast<double>(whole);
    return 1;
}

// s begins with the n bytes of prefix (as SString::StartsWith, without its strlen).
bool HasPrefix(const SString& s, const char* prefix, SInt32 n)
{
    return s.Length() >= n && std::memcmp(s.Data(), prefix, static_cast<size_t>(n)) == 0;
}

// A maker's name as a prefix, its length known: every read tests a few.
struct MakerPrefix {
    const char* text;
    SInt32 length;
};

bool BeginsWithMaker(const SString& s, const MakerPrefix& p)
{
    return s.Length() >= p.length && s.Data()[0] == p.text[0] &&
           std::memcmp(s.Data(), p.text, static_cast<size_t>(p.length)) == 0;
}

template <size_t N>
bool StartsWithAny(const SString& a, const SString& b, const MakerPrefix (&prefixes)[N])
{
    for (const MakerPrefix& p : prefixes)
        if (BeginsWithMaker(a, p) || BeginsWithMaker(b, p)) return true;
    return false;
}

}  // namespace

// ---- a parameter's keywords kept for a pass over its attributes --------------------------------

ParmKeywordMemo::ParmKeywordMemo(FSample* sample, const GParameter* parameter)
    : fSample(sample), fOuter(sample->fParmKeywords), fName(&parameter->Name())
{
    sample->fParmKeywords = this;
}

ParmKeywordMemo::~ParmKeywordMemo() { fSample->fParmKeywords = fOuter; }

ParmKeywordMemo::Which ParmKeywordMemo::OfLetter(const char* letter)
{
    if (letter[0] == 'R' && letter[1] == '\0') return kRange;
    if (letter[0] == 'D' && letter[1] == '\0') return kDisplay;
    if (letter[0] == 'D' && std::strcmp(letter + 1, "ISPLAY") == 0) return kDisplayLong;
    return kKept;
}

namespace {

// Numbers of parameter keywords beyond this are looked up.
constexpr SInt32 kTabledLargest = 4096;

// The kind of a parameter keyword's letters (ParmKeywordMemo::TableKind),
// -1 for one the table does not hold. Letters match ignoring case.
inline SInt32 ParmKeywordSuffixKind(const char* letters, SInt32 length, bool bare)
{
    if (length == 1 && !bare) {
        switch (letters[0] | 0x20) {
            case 'r': return ParmKeywordMemo::kRange;
            case 'd': return ParmKeywordMemo::kDisplay;
            case 'n': return ParmKeywordMemo::kName;
            case 's': return ParmKeywordMemo::kStain;
            case 'e': return ParmKeywordMemo::kAmplifiers;
            case 'g': return ParmKeywordMemo::kGain;
            default: return -1;
        }
    }
    if (length != 7) return -1;
    // Clearing the case bit leaves the capital only of a letter.
    UInt32 head, tail;
    std::memcpy(&head, letters, 4);
    std::memcpy(&tail, letters + 3, 4);
    UInt32 wantHead, wantTail;
    std::memcpy(&wantHead, "DISP", 4);
    std::memcpy(&wantTail, "PLAY", 4);
    if ((head & ~0x20202020u) != wantHead || (tail & ~0x20202020u) != wantTail) return -1;
    return bare ? ParmKeywordMemo::kDisplayBare : ParmKeywordMemo::kDisplayLong;
}

// Reads key as the store matches it: "$P" (or "P") and a number, then
// letters of a kind the table holds (-1: another or none). False when the
// number is not read here as the store reads it (a point, many digits).
inline bool ParmKeywordParts(const char* key, SInt32 length, SInt32& number, SInt32& kind)
{
    kind = -1;
    number = 0;
    SInt32 at;
    if (length >= 3 && key[0] == '$' && (key[1] | 0x20) == 'p')
        at = 2;
    else if (length >= 2 && (key[0] | 0x20) == 'p')
        at = 1;
    else
        return true;
    if (static_cast<unsigned>(key[at] - '0') > 9) return true;
    const bool bare = at == 1;
    const SInt32 first = at;
    while (at < length && static_cast<unsigned>(key[at] - '0') <= 9) {
        if (at - first == 9) return false;
        number = number * 10 + (key[at] - '0');
        ++at;
    }
    if (at == length) return true;
    if (key[at] == '.') return false;
    if (number >= 1 && number <= kTabledLargest) kind = ParmKeywordSuffixKind(key + at, length - at, bare);
    return true;
}

// Where the parameter keywords of the last store gathered in full on this
// thread were, by the store's keyword stamp (0: none): a store stamped alike
// holds the same keywords in the same places (files of one instrument read
// in a row, each by a new sample).
struct LastParmKeywordGathering {
    struct Found {
        size_t slot;
        SInt32 position;
    };
    UInt64 keywordStamp = 0;
    UInt32 count = 0;
    size_t size = 0;   // of the table the gathering left
    std::vector<Found> found;

    static LastParmKeywordGathering& Get()
    {
        static thread_local LastParmKeywordGathering sLast;
        return sLast;
    }
};

// The store's entries in their current order, read in place: a read passes
// over all of them. Null when there are none or they are not plain entries.
// A plain keyword store searched by its own comparator: only that search
// is known to match keywords as ParmKeywordParts reads them.
bool SearchesByOwnKeywords(const FFCSHeader* store)
{
    const LComparator* comparator = store->GetComparator();
    return typeid(*store) == typeid(FFCSHeader) && comparator != nullptr &&
           typeid(*comparator) == typeid(FCSHeaderComparator) &&
           static_cast<const FCSHeaderComparator*>(comparator)->GetHeader() == store;
}

inline const char* ParmKeywordStoreEntries(const FFCSHeader* store)
{
    if (store->GetCount() == 0 || store->GetItemSize() != sizeof(KeyValueIndex) || store->GetItemsHandle() == nullptr)
        return nullptr;
    return *store->GetItemsHandle();
}

}  // namespace

SInt32 ParmKeywordMemo::TableKindOf(const char* letter, SInt32 length, bool bare)
{
    return ParmKeywordSuffixKind(letter, length, bare);
}

// Inline: every tabled look-up asks first (the only callers are here).
inline bool FSample::ParmKeywordTableHolds(const FFCSHeader* store) const
{
    const ParmKeywordTable& t = fParmKeywordTable;
    return store != nullptr && t.store == store && t.comparator == store->GetComparator() &&
           t.count == store->GetCount() && t.textLength == store->Text().Length() && t.text == store->TextData();
}

void FSample::ParmKeywordTableKeeps(const FFCSHeader* store, const SString& key)
{
    ParmKeywordTable& t = fParmKeywordTable;
    SInt32 number, kind;
    if (!ParmKeywordParts(key.Data(), key.Length(), number, kind)) {
        t.store = nullptr;
        return;
    }
    // The changed keyword is looked up from now on; the others stay where they were.
    if (kind >= 0) {
        const size_t slot = static_cast<size_t>(number) * ParmKeywordMemo::kTableKinds + static_cast<size_t>(kind);
        if (slot >= t.values.size()) t.values.resize((static_cast<size_t>(number) + 1) * ParmKeywordMemo::kTableKinds);
        t.values[slot] = {kAskStore, 0, t.stamp};
    }
    t.count = store->GetCount();
    t.textLength = store->Text().Length();
    t.text = store->TextData();
    t.plain = store->EntriesHoldNoControlBytes();
}

void FSample::ParmKeywordTableFollows(const FFCSHeader* from, const FFCSHeader* copy)
{
    ParmKeywordTable& t = fParmKeywordTable;
    if (!fLoading || copy == nullptr || !t.usable || !ParmKeywordTableHolds(from)) return;
    const LComparator* comparator = copy->GetComparator();
    if (!SearchesByOwnKeywords(copy)) return;
    // The same keywords and values at the same places: checked, not assumed.
    if (copy->GetCount() != t.count || copy->Text().Length() != t.textLength ||
        std::memcmp(copy->TextData(), from->TextData(), static_cast<size_t>(t.textLength)) != 0)
        return;
    const char* a = ParmKeywordStoreEntries(from);
    const char* b = ParmKeywordStoreEntries(copy);
    if (t.count != 0 && (a == nullptr || b == nullptr ||
                         std::memcmp(a, b, static_cast<size_t>(t.count) * sizeof(KeyValueIndex)) != 0))
        return;
    t.store = copy;
    t.comparator = comparator;
    t.text = copy->TextData();
    t.plain = copy->EntriesHoldNoControlBytes();
}

bool FSample::HoldsFormula(const SString& value)
{
    return HasPrefix(value, kQYMLPrefix, kQYMLPrefixLength);
}

inline bool FSample::ParmKeywordTableAnswers(FFCSHeader* store, SInt32 n)
{
    if (!fLoading || n < 1 || n > kTabledLargest) return false;
    // An unsorted store is sorted by the look-up.
    if (!store->IsSorted()) return false;
    if (!ParmKeywordTableHolds(store)) GatherParmKeywordTable(store);
    return fParmKeywordTable.usable;
}

inline SInt32 FSample::TabledParmKeywordText(const FFCSHeader* store, SInt32 n, SInt32 kind, const char*& text,
                                             SInt32& length) const
{
    const ParmKeywordTable& t = fParmKeywordTable;
    const size_t slot = static_cast<size_t>(n) * ParmKeywordMemo::kTableKinds + static_cast<size_t>(kind);
    const TabledValue found = slot < t.values.size() ? t.values[slot] : TabledValue{};
    if (found.stamp != t.stamp) return 0;
    if (found.keyStart == kAskStore) return -1;
    // The value as the entry holds it now; an entry moved by a sort is looked up.
    const KeyValueIndex entry = store->EntryAt(found.position);
    if (entry.keyStart != found.keyStart) return -1;
    text = t.text + entry.valueStart;
    length = entry.valueLength;
    return 1;
}

SInt32 FSample::TabledParmKeyword(FFCSHeader* store, SInt32 n, SInt32 kind, SString& value)
{
    if (kind < 0 || !ParmKeywordTableAnswers(store, n)) return -1;
    const char* text = nullptr;
    SInt32 length = 0;
    const SInt32 tabled = TabledParmKeywordText(store, n, kind, text, length);
    if (tabled == 0) value.Clear();
    if (tabled != 1) return tabled;
    value.Assign(text, length);
    // A value is looked at only when the store may hold a byte below 32.
    if (!fParmKeywordTable.plain) value.StripNonPrintingCharacters();
    return 1;
}

bool FSample::TabledParmKeywordTexts(SInt32 n, const SInt32* kinds, const char** texts, SInt32* lengths, bool* found,
                                     SInt32 count)
{
    FFCSHeader* store = fReadTarget.readKeywords != nullptr ? fReadTarget.readKeywords : fFCSHeader;
    if (store == nullptr || !ParmKeywordTableAnswers(store, n) || !fParmKeywordTable.plain) return false;
    for (SInt32 k = 0; k < count; ++k) {
        texts[k] = nullptr;
        lengths[k] = 0;
        const SInt32 tabled = TabledParmKeywordText(store, n, kinds[k], texts[k], lengths[k]);
        if (tabled < 0) return false;
        found[k] = tabled == 1;
        if (lengths[k] >= kQYMLPrefixLength && std::memcmp(texts[k], kQYMLPrefix, kQYMLPrefixLength) == 0)
            return false;
    }
    return true;
}

void FSample::GatherParmKeywordTable(const FFCSHeader* store)
{
    constexpr SInt32 kKinds = ParmKeywordMemo::kTableKinds;
    ParmKeywordTable& t = fParmKeywordTable;
    const LComparator* comparator = store->GetComparator();
    const UInt32 count = store->GetCount();
    const char* text = store->TextData();
    // Claimed for this store only once filled: a fill cut short (out of
    // memory) must not read as complete.
    t.store = nullptr;
    t.comparator = comparator;
    t.count = count;
    t.textLength = store->Text().Length();
    t.text = text;
    t.plain = store->EntriesHoldNoControlBytes();
    // Slots of earlier gatherings read as absent.
    if (++t.stamp == 0) {
        t.values.clear();
        t.stamp = 1;
    }
    t.usable = SearchesByOwnKeywords(store);
    const char* entries = ParmKeywordStoreEntries(store);
    bool usable = t.usable && (entries != nullptr || count == 0);
    const UInt32 stamp = t.stamp;
    LastParmKeywordGathering& last = LastParmKeywordGathering::Get();
    const UInt64 keywordStamp = store->KeywordStamp();
    if (usable && keywordStamp != 0 && keywordStamp == last.keywordStamp && count == last.count) {
        // The same keywords at the same places as the last full gathering:
        // only where each keyword's text is now is read.
        if (t.values.size() < last.size) t.values.resize(last.size);
        for (const LastParmKeywordGathering::Found& f : last.found) {
            SInt32 keyStart;
            std::memcpy(&keyStart, entries + static_cast<size_t>(f.position - 1) * sizeof(KeyValueIndex),
                        sizeof keyStart);
            t.values[f.slot] = {keyStart, f.position, stamp};
        }
        t.store = store;
        return;
    }
    last.keywordStamp = 0;
    last.found.clear();
    // Room for the parameters' keywords at once (numbers beyond grow it).
    const SInt32 parameters = std::min<SInt32>(fReadTarget.readParameters != nullptr ? fReadTarget.readParameters->GetCount() : GetNParms(), kTabledLargest);
    const size_t room = (static_cast<size_t>(std::max<SInt32>(parameters, 0)) + 1) * kKinds;
    if (usable && t.values.size() < room) t.values.resize(room);
    // A keyword twice is left to the look-up (it finds the first).
    for (UInt32 i = 1; i <= count && usable; ++i) {
        // Only where the keyword is: most are no parameter's.
        SInt32 place[2];
        std::memcpy(place, entries + static_cast<size_t>(i - 1) * sizeof(KeyValueIndex), sizeof place);
        const char* key = text + place[0];
        if (place[1] < 2 || ((key[0] | 0x20) != 'p' && key[0] != '$')) continue;
        SInt32 number, which;
        if (!ParmKeywordParts(key, place[1], number, which)) usable = false;
        if (which < 0) continue;
        const size_t slot = static_cast<size_t>(number) * kKinds + static_cast<size_t>(which);
        // Numbers come in rising: the table grows by doubling, not once per number.
        if (slot >= t.values.size())
            t.values.resize(std::max((static_cast<size_t>(number) + 1) * kKinds, 2 * t.values.size()));
        TabledValue& v = t.values[slot];
        if (v.stamp == stamp) usable = false;
        v = {place[0], static_cast<SInt32>(i), stamp};
        last.found.push_back({slot, static_cast<SInt32>(i)});
    }
    t.usable = usable;
    t.store = store;
    if (usable) {
        last.keywordStamp = keywordStamp;
        last.count = count;
        last.size = t.values.size();
    }
}

// Inline into Get, its only caller: every first ask of a pass comes here.
__attribute__((always_inline)) inline bool ParmKeywordMemo::LookUp(FSample& sample, SInt32 n, Which which,
                                                                    SString& value, bool raw)
{
    static const char* const kLetters[] = {"R", "D", "DISPLAY", "DISPLAY"};
    // None of these names is computed: read raw, a value that is no
    // formula is its own evaluation.
    FFCSHeader* store = sample.fReadTarget.readKeywords != nullptr ? sample.fReadTarget.readKeywords : sample.fFCSHeader;
    if (store == nullptr) {
        value.Clear();
        return false;
    }
    const SInt32 tabled = sample.TabledParmKeyword(store, n, which, value);
    if (tabled >= 0 && (raw || tabled == 0 || !FSample::HoldsFormula(value))) return tabled == 1;
    // The name is needed only when the table cannot answer.
    char text[32];
    const SInt32 length = KeyName(text, n, kLetters[which]);
    // The bare spelling is the same name without its "$".
    const SInt32 skip = which == kDisplayBare ? 1 : 0;
    const SStringSt key(text + skip, length - skip);
    if (!raw) return sample.GetKeywordValue(key, value, false);
    return store->GetKeywordValue(key, value, false);
}

void ParmKeywordMemo::Prime(FSample& sample, SInt32 n)
{
    fPrimed = true;
    // As TabledParmKeyword asks, once for all kinds; what it would not tell
    // plainly (a stripped value, a formula, a long one) is left to Get.
    FFCSHeader* store = sample.fReadTarget.readKeywords != nullptr ? sample.fReadTarget.readKeywords : sample.fFCSHeader;
    if (store == nullptr || !sample.ParmKeywordTableAnswers(store, n) || !sample.fParmKeywordTable.plain) return;
    for (SInt32 which = 0; which < kKept; ++which) {
        if (fState[which] != kNotAsked) continue;
        const char* text = nullptr;
        SInt32 length = 0;
        const SInt32 tabled = sample.TabledParmKeywordText(store, n, which, text, length);
        if (tabled == 0) {
            fN[which] = n;
            fState[which] = kAbsent;
            continue;
        }
        if (tabled < 0) continue;
        if (length > kKeptLength ||
            (length >= kQYMLPrefixLength && std::memcmp(text, kQYMLPrefix, kQYMLPrefixLength) == 0))
            continue;
        std::memcpy(fValue[which], text, static_cast<size_t>(length));
        fLength[which] = static_cast<UInt8>(length);
        fN[which] = n;
        fState[which] = kKeptValue;
    }
}

bool ParmKeywordMemo::GetTextAsked(FSample& sample, ParmKeywordMemo* memo, SInt32 n, Which which, SString& scratch,
                                   const char*& text, SInt32& length)
{
    if (memo != nullptr && !memo->fPrimed) {
        memo->Prime(sample, n);
        return GetText(sample, memo, n, which, scratch, text, length);
    }
    const bool found = Get(sample, memo, n, which, scratch);
    text = scratch.Data();
    length = scratch.Length();
    return found;
}

bool ParmKeywordMemo::AsksManualScale(FSample& sample, ParmKeywordMemo* memo, SInt32 n, SString& scratch)
{
    static const Which kOrder[] = {kDisplayBare, kDisplayLong, kDisplay};
    for (Which which : kOrder) {
        const char* text = nullptr;
        SInt32 length = 0;
        if (GetText(sample, memo, n, which, scratch, text, length)) return BeginsCapitalised(text, length, "MANUAL");
    }
    return false;
}

bool ParmKeywordMemo::Get(FSample& sample, ParmKeywordMemo* memo, SInt32 n, Which which, SString& value)
{
    if (memo == nullptr) return LookUp(sample, n, which, value, false);
    if (!memo->fPrimed) memo->Prime(sample, n);
    UInt8& state = memo->fState[which];
    // Another parameter's keyword (a twin name's) is not kept.
    if (state != kNotAsked && memo->fN[which] != n) return LookUp(sample, n, which, value, false);
    switch (state) {
    case kAbsent:
        value.Clear();
        return false;
    case kKeptValue:
        value.Assign(memo->fValue[which], memo->fLength[which]);
        return true;
    case kAskAgain:
        return LookUp(sample, n, which, value, false);
    default:
        break;
    }
    memo->fN[which] = n;
    // Raw: a value that is no formula is its own evaluation.
    if (!LookUp(sample, n, which, value, true)) {
        state = kAbsent;
        return false;
    }
    if (FSample::HoldsFormula(value)) {
        state = kAskAgain;
        return LookUp(sample, n, which, value, false);
    }
    if (value.Length() <= kKeptLength) {
        std::memcpy(memo->fValue[which], value.Data(), static_cast<size_t>(value.Length()));
        memo->fLength[which] = static_cast<UInt8>(value.Length());
        state = kKeptValue;
    } else {
        state = kAskAgain;
    }
    return true;
}

void ParmKeywordMemo::Forget()
{
    fIndexKept = false;
    fPrimed = false;
    for (UInt8& state : fState) state = kNotAsked;
}

// ---- reading ------------------------------------------------------------------------------------

bool FSample::GetKeywordValue(const SString& name, SString& value, bool raw)
{
    // The prefix tests are written out: every keyword a read asks for passes here.
    if (HasPrefix(name, "QY_", 3) && name.IsEqualCaseless(sQY_ParentDirectory)) {
        value.Clear();
        FSSpec parent;
        if (FileSpecNow().path[0] != '\0' && FSpGetParentFolder(&FileSpecNow(), &parent) == noErr)
            value.Assign(parent.name);
        return true;
    }
    // While a file is read its keywords are the reader's.
    FFCSHeader* store = fReadTarget.readKeywords != nullptr ? fReadTarget.readKeywords : fFCSHeader;
    if (store == nullptr) {
        value.Clear();
        return false;
    }
    const bool found = store->GetKeywordValue(name, value, false);
    if (raw || !found) return found;
    if (FSample::HoldsFormula(value)) {
        value.Delete(0, kQYMLPrefixLength);
        // Keyword values come from data files: the translator evaluates them
        // for this sample only and never reaches files, commands or the
        // network. Text it cannot finish now is kept as it is.
        SString evaluated;
        if (ReferentialQYML::Get().Evaluate(this, value, evaluated, false)) {
            GenericPreferences* prefs = SamplePreferences();
            const SInt32 sigFigs = prefs ? prefs->GetSigFigs() : 3;
            SString open(kOpenFormula), close(kCloseFormula), replaced;
            Parser::CompositeEvaluate(evaluated, open, close, sigFigs, replaced);
            value.Assign(replaced);
        }
    }
    return found;
}

bool FSample::AnyKeywordHasValue(const SString& text, unsigned char exact)
{
    if (fFCSHeader == nullptr) return false;
    return fFCSHeader->AnyKeywordHasValue(text, exact != 0);
}

bool FSample::HasAttribute(const SString& name, SString& value)
{
    if (name.IsEmpty()) return true;
    if (name.IsEqualCaseless(kText_Sample)) {
        GetDescriptor(value);
        return true;
    }
    return GetKeywordValue(name, value, false);
}

void FSample::GetAttributeValue(const SString& name, SString& value)
{
    if (name.IsEqualCaseless(kText_Sample)) {
        GetDescriptor(value);
        return;
    }
    if (!GetKeywordValue(name, value, false)) value.Clear();
}

bool FSample::AttributeValueMatch(const SString& name, const SString& value)
{
    SString attribute;
    GetAttributeValue(name, attribute);
    // The attribute is held in a 257-byte string.
    if (attribute.Length() > 255) attribute.Delete(255, attribute.Length() - 255);
    return attribute.IsEqualCaseless(value);
}

bool FSample::CalculateQYML(SString& text, SString& result, SInt32, bool computeNow)
{
    result.Clear();
    SString translated;
    const bool done = ReferentialQYML::Get().Evaluate(this, text, translated, computeNow);
    if (done) result.Assign(translated);
    return done;
}

// ---- changing -----------------------------------------------------------------------------------

bool FSample::SetKeywordValue(const SString& name, const SString& value, bool quiet, bool keepNodeData)
{
    SStringSt current;
    if (GetKeywordValue(name, current, false) && current.IsEqual(value)) return true;
    return SetKnownKeywordValue(name, value, quiet, keepNodeData, IsParameterKeyword(name), true);
}

bool FSample::SetKnownKeywordValue(const SString& name, const SString& value, bool quiet, bool keepNodeData,
                                   SInt32 parmNumber, bool differs)
{
    if (!differs) {
        SStringSt current;
        if (GetKeywordValue(name, current, false) && current.IsEqual(value)) return true;
    }
    const SInt32 n = parmNumber;
    if (n > 0 && name.Length() > 0) {
        SStringSt parmName;
        GetParmKeyword(n, "N", parmName);
        GParameter* p = FindParmByName(parmName, false);
        if (p != nullptr) {
            const char letter = name.Data()[name.Length() - 1];
            const bool touchesData = letter == 'E' || letter == 'G' || letter == 'N' || letter == 'S';
            if (touchesData && !keepNodeData) TellNodeParmsInvalid(&p, 1);
            switch (letter) {
            case 'E':
                p->SetAmplifiers(value);
                break;
            case 'G': {
                GenericPreferences* prefs = SamplePreferences();
                const bool ignore = prefs && prefs->GetPreferenceSource(QY_IgnorePnGKeyword)->QY_IgnorePnGKeyword;
                p->SetGain(ignore ? SString("1.") : value);
                break;
            }
            case 'N':
                if (p->GetKind() == kParmMeasured && CompensatedEquivalent(p) == nullptr &&
                    UncompensatedEquivalent(p) == nullptr) {
                    p->SetName(value);
                    if (fWorkspaceHost != nullptr) fWorkspaceHost->AddStainChannelName(value);
                }
                break;
            case 'S': {
                p->SetStain(value);
                GParameter* other = CompensatedEquivalent(p);
                if (other == nullptr) other = UncompensatedEquivalent(p);
                if (other != nullptr) other->SetStain(value);
                break;
            }
            default:
                break;
            }
            if (touchesData && !keepNodeData) {
                TellNodeParmsInvalid(nullptr, 0);
                if (fWorkspaceHost != nullptr) fWorkspaceHost->LayoutStatisticChanged(nullptr);
            }
            if (letter != 'E' && letter != 'G' && fOwner != nullptr) fOwner->OwnerDimensionsChanged();
        }
    }

    if (fWorkspaceHost != nullptr) fWorkspaceHost->KeywordAdded(name, value);
    if (fParmKeywords != nullptr) fParmKeywords->Forget();
    if (name.IsEmpty()) return true;
    // Samples whose file has not been read have no store: nothing is kept.
    if (fFCSHeader == nullptr) return false;
    const bool tabled = fLoading && ParmKeywordTableHolds(fFCSHeader);
    const bool added = fFCSHeader->SetKeywordValue(name, value);
    if (tabled) ParmKeywordTableKeeps(fFCSHeader, name);

    if (fNode != nullptr && !WasDeleted() && !quiet) {
        if (fWorkspaceHost != nullptr) fWorkspaceHost->SampleAttributesModified(this);
        SampleChangeMessage message{fNode, name};
        BroadcastMessage(kSampleChangedMessage, &message);
        StatisticChanged(fNode);
    }
    return added;
}

void FSample::StatisticChanged(FSampleNode* node)
{
    BroadcastMessage(kStatisticChangedMessage, node);
    if (fWorkspaceHost != nullptr) fWorkspaceHost->LayoutStatisticChanged(node);
}

// ---- corrections --------------------------------------------------------------------------------

void FSample::FixKeywords()
{
    SStringSt sys, cyt;
    GetKeywordValue(SStringSt(FCSKeywords[kFCS_SYS]), sys, false);
    GetKeywordValue(SStringSt(FCSKeywords[kFCS_CYT]), cyt, false);

    static const MakerPrefix kTenBitMakers[] = {{"Cytomics", 8}, {"EXPO V2", 7}, {"BCI", 3}, {"CXP", 3}};
    if (StartsWithAny(sys, cyt, kTenBitMakers)) {
        for (SInt16 i = 0; i < GetNParms(); ++i) {
            GParameter* p = GetParm(i, false);
            if (p == nullptr || p->GetDataLength() != 10) continue;
            p->SetDataLength(16);
            SetKeywordValue(ParmKeyText(i + 1, "B"), SString("16"), true, false);
        }
    }

    GenericPreferences* prefs = SamplePreferences();
    // The factory record is large: made once, not on every read.
    static const PreferencesRecord sDefaults;
    const float F = prefs ? prefs->GetPreferenceSource(DT_DXPScalingFactor)->DT_DXPScalingFactor
                          : sDefaults.DT_DXPScalingFactor;
    static const MakerPrefix kScaledMakers[] = {{"CXP", 3}, {"Gallios", 7}, {"Navios", 6}};
    if (F == 1.0f || !StartsWithAny(sys, cyt, kScaledMakers)) return;
    // A file this system wrote carries the corrected scale already: a second
    // correction would divide its offsets by F once more.
    // A read of the whole file says whether the file carries the mark.
    SString done;
    if (fFileScaleMark == 1 ||
        (fFileScaleMark < 0 && GetKeywordValue(sQY_CXPScaleCorrection, done, true) && done.IsEqual(SString("Yes"))))
        return;

    const float correction = GetCXPCorrection();
    // Measured parameters are set up afresh by every read; compensated ones
    // outlive it and take the corrected scale of their measured equivalent,
    // never a second correction of their own.
    for (const bool compensated : {false, true}) {
        for (SInt16 i = 0; i < GetNParms(); ++i) {
            GParameter* p = GetParm(i, false);
            if (p == nullptr) continue;
            GParameter* u = UncompensatedEquivalent(p);
            if (p->GetDataLength() <= 16 && (u == nullptr || u->GetDataLength() <= 16)) continue;
            const bool follows = p->GetKind() == kParmCompensated && u != nullptr && u != p;
            if (follows != compensated) continue;
            if (follows) {
                // Values compensated while the file was read were made from
                // the measured channels on their scale as read, which this
                // correction changes (it also drops their lookup tables, so
                // a channel converts otherwise, dither included): they are
                // made again, on the corrected scale, when asked.
                CompensatedTakesGainOf(p, u);
                p->SetLogDecadesOffset(p->GetDecades(), static_cast<float>(u->GetLogOffset()), false);
            } else {
                p->SetGain(p->GetGain() * correction);
                p->SetLogDecadesOffset(p->GetDecades(), static_cast<float>(p->GetLogOffset()) / F, false);
            }
            if (p->HasCustomLookup()) SetNewCustomDefaultTransform(p);
        }
    }
    SetKeywordValue(sQY_CXPScaleCorrection, SString("Yes"), false, false);
}

// ---- wide data ----------------------------------------------------------------------------------

void FSample::Get32BitConversionFactors(const SString& name, float& gain, float& areaDecades,
                                        float& otherDecades, SInt16& shift, bool* manual,
                                        bool& roundedUp)
{
    gain = static_cast<float>(f32BitFirstChannel);
    areaDecades = f32BitAreaDecades;
    otherDecades = f32BitOtherDecades;
    shift = 18;
    if (manual != nullptr) *manual = false;
    roundedUp = false;
    auto keyword = [this](const SString& key, SString& value) { return GetKeywordValue(key, value, false); };
    const SInt32 index = KeywordParmIndex(name);
    if (index >= 0) {
        const SInt32 n = index + 1;
        SStringSt rangeText;
        double real = 0;
        const bool stated = StatedRange(n, name, rangeText, real);
        if (stated) shift = static_cast<SInt16>(StatedRangeBits(real, &roundedUp));
        const bool area = GParameter::IsPulseArea(name);
        float& d = area ? areaDecades : otherDecades;
        if (f32BitLogScaleTopEnd) {
            gain = static_cast<float>(std::ldexp(1.0, shift) * std::pow(10.0, -(d + f32BitTopDecadeOffset)));
        } else if (stated && static_cast<double>(gain) > 0 &&
                   static_cast<double>(gain) * std::pow(10.0, d) < std::ldexp(1.0, shift)) {
            // A scale from the first channel that ends below the stated range
            // would pin every larger value to its top channel (20-bit data
            // hold values 3.5 times the top of 5 decades from 3): it takes the
            // decades up to the range, keeping its first channel for the
            // values far below the range that some instruments write.
            d = static_cast<float>(std::log10(std::ldexp(1.0, shift) / static_cast<double>(gain)));
        }
        if (manual != nullptr) *manual = ParmKeywordMemo::AsksManualScale(*this, fParmKeywords, n, rangeText);
    }
    // Only a 31-bit range is fixed for this cytometer.
    if (shift != 31) return;
    SStringSt cyt;
    if (keyword(SString("$CYT"), cyt)) {
        cyt.ToUpper();
        if (cyt.StartsWith("YETI")) {
            gain = 1.0f;
            areaDecades = otherDecades = static_cast<float>(std::log10(std::ldexp(1.0, 31)));
        }
    }
}

bool FSample::StatedRange(SInt32 n, const SString& name, SStringSt& scratch, double& range)
{
    const char* text = nullptr;
    SInt32 length = 0;
    bool found = false;
    if (SParameter::IsTime(name)) {
        // A time range a read rewrote keeps the file's aside.
        SStringSt qyKey("QY_$P");
        qyKey.Append(n);
        qyKey.Append("R");
        found = GetKeywordValue(qyKey, scratch, false);
        text = scratch.Data();
        length = scratch.Length();
    }
    if (!found) found = ParmKeywordMemo::GetText(*this, fParmKeywords, n, ParmKeywordMemo::kRange, scratch, text, length);
    return found && ReadReal(text, length, range) == 1 && range >= 1;
}

bool FSample::StatedParmRange(const SString& name, double& range)
{
    const SInt32 index = KeywordParmIndex(name);
    SStringSt scratch;
    return index >= 0 && StatedRange(index + 1, name, scratch, range);
}

SInt16 FSample::KeywordParmIndex(const SString& name)
{
    SInt16 index = -1;
    if (fParmKeywords != nullptr && fParmKeywords->IndexOf(name, index)) return index;
    index = [&]() -> SInt16 {
        if (fReadTarget.readParameters == nullptr) {
            // The index alone: fetching the parameter would also touch the sample.
            const SInt16 named = NamedParmIndex(name);
            if (named >= 0) return named;
            GParameter* parameter = FindParmByName(name, false);
            return parameter ? FindParmIndex(parameter) : -1;
        }
        // During a read: the reader's parameters, the exact name first.
        // Read in place: every parameter of a read asks.
        GParameter* const* parms = fReadTarget.readParameters->GetData();
        const SInt32 count = fReadTarget.readParameters->GetCount();
        const SInt32 length = name.Length();
        const char* bytes = name.Data();
        for (SInt32 i = 0; i < count; ++i) {
            const GParameter* p = parms[i];
            if (p == nullptr || p->Name().Length() != length) continue;
            // The parameter's own name, asked for with its own string, is found without comparing.
            if (length <= 0 || &p->Name() == &name) return static_cast<SInt16>(i);
            // Names of one instrument tend to differ at their ends ("-A", "-H").
            const char* other = p->Name().Data();
            if (other[length - 1] == bytes[length - 1] && other[0] == bytes[0] &&
                std::memcmp(other, bytes, static_cast<size_t>(length)) == 0)
                return static_cast<SInt16>(i);
        }
        for (SInt32 i = 0; i < count; ++i) {
            const GParameter* p = parms[i];
            if (p != nullptr && p->Name().IsEqualCaseless(name)) return static_cast<SInt16>(i);
        }
        return -1;
    }();
    if (fParmKeywords != nullptr) fParmKeywords->KeepIndex(name, index);
    return index;
}
