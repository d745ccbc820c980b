// The FCS reader's keyword handling: what each keyword of a TEXT sets.
#include "Source/Data/FCSAndRelated/FCSStream.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacMemory.h"
#include "Platform/Toolbox/FileErrors.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/FunctionLibraries/SFileNotices.h"
#include "SClass/MemoryMgmt/SMemoryManager.h"
#include "SClass/MemoryMgmt/StThreadScratch.h"
#include "SClass/Utilities/SAnimationCursor.h"
#include "Source/Data/FCSAndRelated/FCSKeywords.h"
#include "Source/Data/FCSAndRelated/FFCSHeader.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/FCSAndRelated/FCSReadTarget.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Parameters/SampleInfo.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include "Source/Data/FCSAndRelated/FCSStreamSupport.h"

// ---- keyword handlers --------------------------------------------------------------------------

SInt16 FCSStream::HandleStdKey(const SString& key, const SString& value)
{
    const SInt16 result = StandardKeyword(TextOf(key), TextOf(value));
    // A standard keyword that sets nothing counts as handled.
    return result == kFCSErrKeywordNotHandled && FCSKeywordLookup(key) > 0 ? SInt16(noErr) : result;
}

SInt16 FCSStream::StandardKeyword(std::string_view key, std::string_view value)
{
    return FollowRoute(StandardRouteOf(key), value);
}

SInt16 FCSStream::StandardValue(SInt16 keyword, std::string_view value)
{
    const char first = value.empty() ? 0 : UpperAscii(value[0]);
    auto offset = [this, value]() -> SInt32 {
        // Offsets of a later data set count from its start.
        SInt64 o = static_cast<SInt64>(ToLong(value)) + fDataSetStart;
        return o > INT32_MAX ? INT32_MAX : static_cast<SInt32>(o);
    };
    switch (static_cast<EFCSKeyword>(keyword)) {
    case kFCS_DATATYPE:
        switch (first) {
        case 'A': fDataType = kFCSDataTypeASCII; return noErr;
        case 'D': fDataType = kFCSDataTypeDouble; return noErr;
        case 'F': fDataType = kFCSDataTypeFloat; return noErr;
        case 'I': fDataType = kFCSDataTypeInteger; return noErr;
        default: return kFCSErrBadStructure;
        }
    case kFCS_PAR: {
        const SInt32 v = ToLong(value);
        if (v < 0 || v > kFCSMaxParameters)
            return kFCSErrBadStructure;
        fParValue = v;
        SetNParms(v);
        return noErr;
    }
    case kFCS_MODE:
        switch (first) {
        case 'C': fMode = kFCSModeCorrelated; return noErr;
        case 'L': fMode = kFCSModeList; return noErr;
        case 'U': fMode = kFCSModeUncorrelated; return noErr;
        default: return kFCSErrBadStructure;
        }
    case kFCS_BYTEORD:
        return SetByteOrder(SStringSt(value.data(), static_cast<SInt32>(value.size())));
    case kFCS_FIL:
        fFileName.Assign(value.data(), static_cast<SInt32>(value.size()));
        return noErr;
    case kFCS_SMNO:
        fSampleNumber.Assign(value.data(), static_cast<SInt32>(value.size()));
        return noErr;
    case kFCS_CELLS:
        fCells.Assign(value.data(), static_cast<SInt32>(value.size()));
        return noErr;
    case kFCS_TOT: {
        const SInt32 v = ToLong(value);
        if (v < 0)
            return kFCSErrBadStructure;
        fNEvents = v;
        return noErr;
    }
    case kFCS_ENCRYPT:
        return NamedCaseless(value, "NONE", 4) ? SInt16(noErr) : SInt16(kFCSErrEncrypted);
    case kFCS_BEGINDATA:
        if (fDataBegin == 0)
            fDataBegin = offset();
        return noErr;
    case kFCS_ENDDATA:
        if (fDataEnd == 0)
            fDataEnd = offset();
        return noErr;
    case kFCS_BEGINANALYSIS:
        if (fAnalysisBegin == 0)
            fAnalysisBegin = offset();
        return noErr;
    case kFCS_ENDANALYSIS:
        if (fAnalysisEnd == 0)
            fAnalysisEnd = offset();
        return noErr;
    default:
        return kFCSErrKeywordNotHandled;
    }
}

FCSStream::KeywordRoute FCSStream::RouteOf(std::string_view key)
{
    KeywordRoute route;
    if (key.starts_with('$'))
        route = StandardRouteOf(key);
    else if (key.starts_with("#P"))   // as HandleUserKey decides
        route = HiLoRouteOf(key);
    else if (IsTitleKeyword(key))
        route.kind = KeywordRoute::kTitle;
    route.parameterPrefix = key.starts_with("$P");
    return route;
}

FCSStream::KeywordRoute FCSStream::StandardRouteOf(std::string_view key)
{
    // No standard keyword has a digit after "$P": parameter keywords, the
    // bulk of a TEXT, skip the table.
    if (key.size() >= 3 && key[1] == 'P' && IsDigitChar(key[2]))
        return ParameterRouteOf(key);
    KeywordRoute route;
    const EFCSKeyword handled = HandledStandardKeyword(key);
    if (handled != kFCS_ZEROTH) {
        route.kind = KeywordRoute::kStandard;
        route.number = handled;
        return route;
    }
    // Gates and regions of the TEXT are not read.
    switch (key.size() >= 2 ? key[1] : 0) {
    case 'G':
    case 'R':
        route.kind = KeywordRoute::kIgnored;
        return route;
    case 'P':
        return ParameterRouteOf(key);
    default:
        return route;
    }
}

FCSStream::KeywordRoute FCSStream::ParameterRouteOf(std::string_view key)
{
    KeywordRoute route;
    size_t end = 0;
    const SInt32 n = KeyParameterNumber(key, end);
    if (n == 0)
        return route;
    route.number = n;
    route.letter = end < key.size() ? key[end] : 0;
    switch (route.letter) {
    case 'B':
    case 'E':
    case 'G':
    case 'N':
    case 'R':
    case 'S':
        route.kind = KeywordRoute::kParameter;
        break;
    default:
        route.kind = KeywordRoute::kParameterCount;
        break;
    }
    return route;
}

FCSStream::KeywordRoute FCSStream::HiLoRouteOf(std::string_view key)
{
    KeywordRoute route;
    route.kind = KeywordRoute::kIgnored;
    size_t end = 0;
    const SInt32 n = KeyParameterNumber(key, end);
    if (n == 0)
        return route;
    route.kind = KeywordRoute::kHiLo;
    route.number = n;
    const std::string_view last2 = key.substr(key.size() - 2);
    route.letter = NamedCaseless(last2, "HI", 2) ? 'H' : NamedCaseless(last2, "LO", 2) ? 'L' : 0;
    return route;
}

SInt16 FCSStream::HandleUserKey(std::string_view key, std::string_view value)
{
    if (key.starts_with("#P")) {
        ReadHiLoUserKeywords(key, value);
        return noErr;
    }
    if (IsTitleKeyword(key)) {
        TitleValue(value);
        return noErr;
    }
    return kFCSErrKeywordNotHandled;
}

bool FCSStream::IsTitleKeyword(std::string_view key)
{
    // "#TITLE" and "SAMPLE ID" name the sample.
    static const size_t sTitleLength = std::strlen(ExtraKeywords[1]);
    static const size_t sSampleIDLength = std::strlen(ExtraKeywords[6]);
    return NamedCaseless(key, ExtraKeywords[1], sTitleLength) || NamedCaseless(key, ExtraKeywords[6], sSampleIDLength);
}

void FCSStream::TitleValue(std::string_view value)
{
    if (!SString::IsBlankText(value.data(), static_cast<SInt32>(value.size())))
        fTitle.Assign(value.data(), static_cast<SInt32>(value.size()));
}

void FCSStream::ReadHiLoUserKeywords(std::string_view key, std::string_view value)
{
    FollowRoute(HiLoRouteOf(key), value);
}

void FCSStream::HiLoValue(SInt32 n, char which, std::string_view value)
{
    if (n > fNParms)
        IncreaseParmCt(n);
    if (which == 'H')
        ParmSlot(n - 1)->SetScaleHi(SStringSt(value.data(), static_cast<SInt32>(value.size())));
    else if (which == 'L')
        ParmSlot(n - 1)->SetScaleLo(SStringSt(value.data(), static_cast<SInt32>(value.size())));
}

// ---- name counts ---------------------------------------------------------------------------

void FCSStream::NameCounts::Clear(size_t expected)
{
    size_t size = 16;
    while (size < expected + expected / 2)
        size *= 2;
    fSlots.clear();
    fSlots.resize(size);
    fNames.clear();
    // Room for names of a usual length, so that adding them seldom moves
    // the text.
    fNames.reserve(expected * 8);
    fUsed = 0;
}

UInt32 FCSStream::NameCounts::Hash(const char* name, size_t length)
{
    // Eight bytes a step: names are short, and a byte-wise hash chains a
    // multiplication per character.
    UInt64 h = 0x9E3779B97F4A7C15ull ^ length;
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        UInt64 w;
        std::memcpy(&w, name + i, 8);
        h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    }
    if (i < length) {
        // The last bytes: the final eight of a longer name (overlapping the
        // step before), else gathered one by one (no library copy of a
        // variable length).
        UInt64 w = 0;
        if (length >= 8) {
            std::memcpy(&w, name + length - 8, 8);
        } else {
            w = KeywordWords::Load(name, length);
        }
        h = (h ^ w) * 0xC4CEB9FE1A85EC53ull;
    }
    // The table uses the low bits: the high ones are folded in.
    h ^= h >> 29;
    h *= 0x85EBCA6Bu;
    h ^= h >> 32;
    return static_cast<UInt32>(h);
}

SInt32* FCSStream::NameCounts::Find(const char* name, size_t length)
{
    if (fSlots.empty())
        return nullptr;
    return FindHashed(name, length, Hash(name, length));
}

SInt32* FCSStream::NameCounts::FindHashed(const char* name, size_t length, UInt32 hash)
{
    if (fSlots.empty())
        return nullptr;
    const size_t mask = fSlots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        Slot& slot = fSlots[i];
        if (slot.state == 0)
            return nullptr;
        if (slot.state == 1 && slot.hash == hash && slot.length == length &&
            std::memcmp(fNames.data() + slot.offset, name, length) == 0)
            return &slot.count;
    }
}

SInt32& FCSStream::NameCounts::Add(const char* name, size_t length)
{
    return AddHashed(name, length, Hash(name, length));
}

SInt32& FCSStream::NameCounts::AddHashed(const char* name, size_t length, UInt32 hash)
{
    // One probe: the name's slot, else the first slot not in use on the way.
    if (!fSlots.empty()) {
        const size_t mask = fSlots.size() - 1;
        size_t reuse = fSlots.size();
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            Slot& slot = fSlots[i];
            if (slot.state == 0) {
                if (reuse == fSlots.size())
                    reuse = i;
                break;
            }
            if (slot.state == 1) {
                if (slot.hash == hash && slot.length == length &&
                    std::memcmp(fNames.data() + slot.offset, name, length) == 0)
                    return slot.count;
            } else if (reuse == fSlots.size()) {
                reuse = i;
            }
        }
        if ((fUsed + 1) * 4 < fSlots.size() * 3)
            return Place(reuse, name, length, hash);
    }
    Rehash();
    const size_t mask = fSlots.size() - 1;
    size_t i = hash & mask;
    while (fSlots[i].state == 1)
        i = (i + 1) & mask;
    return Place(i, name, length, hash);
}

SInt32& FCSStream::NameCounts::Place(size_t i, const char* name, size_t length, UInt32 hash)
{
    Slot& slot = fSlots[i];
    if (slot.state == 0)
        ++fUsed;
    slot.offset = static_cast<UInt32>(fNames.size());
    slot.length = static_cast<UInt32>(length);
    fNames.append(name, length);
    slot.count = 0;
    slot.hash = hash;
    slot.state = 1;
    return slot.count;
}

void FCSStream::NameCounts::Erase(SInt32* count)
{
    // The slot whose count this is.
    const size_t index = static_cast<size_t>(reinterpret_cast<char*>(count) -
                                              reinterpret_cast<char*>(fSlots.data())) / sizeof(Slot);
    Slot& slot = fSlots[index];
    slot.state = 2;
}

void FCSStream::NameCounts::Rehash()
{
    // At most half full afterwards; erased slots are dropped.
    size_t live = 0;
    for (const Slot& slot : fSlots)
        live += slot.state == 1 ? 1 : 0;
    size_t size = 16;
    while ((live + 1) * 2 > size)
        size *= 2;
    std::vector<Slot> old;
    old.swap(fSlots);
    fSlots.resize(size);
    fUsed = 0;
    const size_t mask = size - 1;
    for (Slot& from : old) {
        if (from.state != 1)
            continue;
        size_t i = from.hash & mask;
        while (fSlots[i].state != 0)
            i = (i + 1) & mask;
        fSlots[i] = from;
        ++fUsed;
    }
}

SInt16 FCSStream::ParameterKeyword(std::string_view key, std::string_view value)
{
    return FollowRoute(ParameterRouteOf(key), value);
}

SInt16 FCSStream::ParameterValue(SInt32 n, char letter, std::string_view value)
{
    if (n > fNParms)
        IncreaseParmCt(n);
    GParameter* parm = ParmSlot(n - 1);
    switch (letter) {
    case 'B': {
        SInt32 bits = ToLong(value);
        parm->SetDataLength(static_cast<SInt16>(std::clamp<SInt32>(bits, INT16_MIN, INT16_MAX)));
        break;
    }
    case 'E':
        parm->SetAmplifiers(value.data(), static_cast<SInt32>(value.size()));
        break;
    case 'G': {
        const bool ignore = fIgnorePnG >= 0 ? fIgnorePnG != 0 : PrefsIgnorePnG();
        SInt32 whole = 0;
        if (ignore)
            parm->SetGain(SString("1."));
        else if (PlainDigits(WithoutZeroFraction(value), whole))
            parm->SetGain(static_cast<float>(whole));   // 0 becomes 1 as from the text
        else
            parm->SetGain(SStringSt(value.data(), static_cast<SInt32>(value.size())));
        break;
    }
    case 'N':
        ParameterName(n - 1, parm, value);
        break;
    case 'R': {
        const double r = ToReal(value);
        if (r >= 4000000000.0)
            parm->SetDataRangeMax32();
        // A range of 2^31 or more must stay that wide (2^32 and above held
        // as the widest): its value mask keeps all 32 bits.
        if (r >= 2147483648.0)
            parm->SetDataRange(r >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<UInt32>(r));
        else if (r >= 1.0)
            parm->SetDataRange(static_cast<UInt32>(r));   // "1.5E3" is 1500, not 1
        else
            parm->SetDataRange(static_cast<UInt32>(ToLong(value)));
        break;
    }
    case 'S':
        parm->SetStain(value.data(), static_cast<SInt32>(value.size()));
        break;
    default:
        break;
    }
    return noErr;
}

bool FCSStream::PrefsIgnorePnG() const
{
    GenericPreferences* prefs = SamplePreferences();
    return prefs && prefs->GetPreferenceSource(QY_IgnorePnGKeyword)->QY_IgnorePnGKeyword;
}

// The k of a name "Pk" as a new parameter k is named (digits without a
// leading zero), else 0.
static SInt32 IndexNameNumber(const char* name, SInt32 length)
{
    if (length < 2 || length > 10 || name[0] != 'P' || name[1] < '1' || name[1] > '9')
        return 0;
    SInt64 k = 0;
    for (SInt32 i = 1; i < length; ++i) {
        if (!IsDigitChar(name[i]))
            return 0;
        k = k * 10 + (name[i] - '0');
    }
    return k <= INT32_MAX ? static_cast<SInt32>(k) : 0;
}

void FCSStream::CountParameterName(SInt32 i)
{
    GParameter* p = ParmSlot(i);
    if (p == nullptr)
        return;
    const SString& name = p->Name();
    if (IndexNameNumber(name.Data(), name.Length()) == i + 1)
        fIndexNamed[static_cast<size_t>(i)] = 1;
    else
        ++fNameCounts.Add(name.Data(), static_cast<size_t>(name.Length()));
}

void FCSStream::ParameterName(SInt32 index, GParameter* parm, std::string_view value)
{
    auto hashOf = [](const char* text, SInt32 length) {
        return NameCounts::Hash(text, static_cast<size_t>(length));
    };
    if (!fNameCountsValid) {
        // The names $PnN gives (parameters mostly keep no other).
        fNameCounts.Clear(static_cast<size_t>(std::max<SInt16>(fNParms, 0)));
        fIndexNamed.assign(static_cast<size_t>(std::max<SInt16>(fNParms, 0)), 0);
        for (SInt32 i = 0; i < fNParms; ++i)
            CountParameterName(i);
        fNameCountsValid = true;
    }
    // How many parameters carry a name: those counted by name, and the one
    // whose index name it is while it keeps that.
    auto inUse = [this](const SInt32* count, const char* text, SInt32 length) {
        if (count != nullptr && *count > 0)
            return true;
        const SInt32 k = IndexNameNumber(text, length);
        const bool indexNamed = k >= 1 && static_cast<size_t>(k) <= fIndexNamed.size() && fIndexNamed[static_cast<size_t>(k - 1)];
        return (count != nullptr ? *count : 0) + (indexNamed ? 1 : 0) > 0;
    };
    // Names never repeat within a file: a name in use by another parameter
    // is incremented until it is free.
    // A name no parameter carries any longer leaves the table (a missing
    // name counts as 0), so that the next name takes its place.
    if (static_cast<size_t>(index) < fIndexNamed.size() && fIndexNamed[static_cast<size_t>(index)]) {
        fIndexNamed[static_cast<size_t>(index)] = 0;
    } else {
        const SString& old = parm->Name();
        if (SInt32* count = fNameCounts.Find(old.Data(), static_cast<size_t>(old.Length())); count == nullptr)
            fNameCounts.Add(old.Data(), static_cast<size_t>(old.Length())) = -1;
        else if (--*count == 0)
            fNameCounts.Erase(count);
    }
    const char* text = value.data();
    const auto length = static_cast<SInt32>(value.size());
    UInt32 hash = hashOf(text, length);
    SInt32* count = fNameCounts.FindHashed(text, value.size(), hash);
    SInt32 named = length;
    if (!inUse(count, text, length)) {
        // Free as it is (nearly always): set from the text where it lies.
        parm->SetName(text, length);
    } else {
        SStringSt name(text, length);
        do {
            name.IncrementName();
            hash = hashOf(name.Data(), name.Length());
            count = fNameCounts.FindHashed(name.Data(), static_cast<size_t>(name.Length()), hash);
        } while (inUse(count, name.Data(), name.Length()));
        parm->SetName(name);
        named = name.Length();
    }
    // SetName trims the end: at an unchanged length the bytes are
    // unchanged, and so is the hash.
    const SString& kept = parm->Name();
    ++fNameCounts.AddHashed(kept.Data(), static_cast<size_t>(kept.Length()),
                            kept.Length() == named ? hash : hashOf(kept.Data(), kept.Length()));
}

SInt16 FCSStream::SetByteOrder(const SString& value)
{
    const SString& v = value;
    fUnknownByteOrder.Clear();
    // The two usual four-byte orders, before the general reading.
    if (Is(v, "1,2,3,4") || Is(v, "4,3,2,1")) {
        fByteOrder = v.Data()[0] == '1' ? orderLittleEndian : orderBigEndian;
        return noErr;
    }
    if (NamesPlainOrder(v, false)) {
        fByteOrder = orderLittleEndian;
        return noErr;
    }
    if (Is(v, "3,4,1,2") || Is(v, "3412")) {
        fByteOrder = orderPDP11;
        return kFCSErrPDP11;
    }
    fByteOrder = orderBigEndian;
    if (!NamesPlainOrder(v, true))
        fUnknownByteOrder.Assign(v);
    return noErr;
}

void FCSStream::NoticeUnknownByteOrder()
{
    if (fUnknownByteOrder.IsEmpty())
        return;
    // The value comes from the file: shown as it is, never read for markers.
    SString text("This FCS file's byte order ($BYTEORD \"");
    text.Append(fUnknownByteOrder);
    text.Append("\") is not one that Qyntel knows; its values are read most significant byte first.");
    NotifyPlainText(text);
}
