// The FCS reader's parameter set-up: counts and widths, and the DATA length they describe.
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

// ---- parameters ------------------------------------------------------------------------------

SInt16 FCSStream::StoreBytesPerEvent()
{
    return static_cast<SInt16>(2 * fNParms);
}

SInt16 FCSStream::BitsPerEvent()
{
    SInt32 bits = 0;
    for (SInt32 i = 0; i < fNParms; ++i)
        bits += GetParmBits(i);
    return static_cast<SInt16>(std::clamp<SInt32>(bits, INT16_MIN, INT16_MAX));
}

SInt64 FCSStream::DescribedEventBits(bool fromStore, bool* packedOut)
{
    if (fSpecialKind != kFCSSpecialNone || fMode != kFCSModeList)
        return -1;
    std::vector<SInt32> widths;
    if (fromStore) {
        if (fFCSHeader == nullptr)
            return -1;
        SString value, keyCopy;
        StoreValue("$PAR", value);
        const SInt32 parameters = ToLong(value);
        if (parameters < 1 || parameters > kFCSMaxParameters)
            return -1;
        widths.assign(static_cast<size_t>(parameters), 0);
        // One pass over the store: a look-up per parameter would search it
        // once for each.
        const UInt32 count = fFCSHeader->GetCount();
        const bool clean = fFCSHeader->EntriesHoldNoControlBytes();
        for (UInt32 i = 1; i <= count; ++i) {
            std::string_view key, text;
            PairInPlace(fFCSHeader, clean, fFCSHeader->EntryAt(static_cast<ArrayIndexT>(i)), keyCopy, value, key, text);
            if (key.size() < 4 || !key.starts_with("$P") || key.back() != 'B')
                continue;
            size_t end = 0;
            const SInt32 n = DigitRun(key, 2, end);
            if (n >= 1 && n <= parameters && end == key.size() - 1)
                widths[static_cast<size_t>(n - 1)] = ToLong(text);
        }
    } else {
        widths.reserve(static_cast<size_t>(std::max<SInt16>(fNParms, 0)));
        for (SInt32 i = 0; i < fNParms; ++i)
            widths.push_back(GetParmBits(i));
    }
    if (widths.empty())
        return -1;
    // Only integer widths of 10 bits depend on the instrument.
    const bool integers = fDataType != kFCSDataTypeFloat && fDataType != kFCSDataTypeDouble &&
                          fDataType != kFCSDataTypeASCII;
    const bool tenBits = integers && std::find(widths.begin(), widths.end(), 10) != widths.end() &&
                         TenBitsInSixteen();
    SInt64 stored = 0, packedBits = 0;
    bool packed = false;
    for (SInt32 b : widths) {
        switch (fDataType) {
        case kFCSDataTypeFloat:
            stored += 32;   // whatever $PnB says
            break;
        case kFCSDataTypeDouble:
            if (b != 64)
                return -1;
            stored += 64;
            break;
        case kFCSDataTypeASCII:
            if (b < 1 || b > 20)
                return -1;
            stored += 8 * b;
            break;
        default: {
            if (tenBits && b == 10)
                b = 16;
            const SInt32 width = b < 1 ? 0 : b <= 8 ? 1 : b <= 16 ? 2 : b == 24 ? 3 : b == 32 ? 4 : 0;
            if (width == 0)
                return -1;
            packed = packed || (b != 8 && b != 16 && b != 24 && b != 32);
            stored += 8 * width;
            packedBits += b;
            break;
        }
        }
    }
    // Packed DATA is one bit stream: each value takes exactly its $PnB bits.
    if (packedOut != nullptr)
        *packedOut = packed;
    return packed ? packedBits : stored;
}

SInt16 FCSStream::CheckDataLength(bool fromStore, bool wholeOnly)
{
    if (!fHeaderRead || fNEvents <= 0 || fDataEnd < fDataBegin || (fDataBegin == 0 && fDataEnd == 0))
        return noErr;
    bool packed = false;
    const SInt64 bits = DescribedEventBits(fromStore, &packed);
    if (bits <= 0)
        return noErr;
    const SInt64 described = (static_cast<SInt64>(fNEvents) * bits + 7) / 8;
    const SInt64 segment = static_cast<SInt64>(fDataEnd) - fDataBegin + 1;
    const SInt64 extra = segment - described;
    const SInt64 event = (bits + 7) / 8;
    // Writers pad whole bytes after byte-aligned values; bit-packed values
    // fill their segment, and one bit off in a width shifts every value.
    const bool tooLong = extra > (packed ? 0 : kFCSDataPaddingAllowance) && extra >= event;
    // A DATA segment short of its events is read as far as it goes (notice
    // 193) unless the caller needs all of them.
    const bool tooShort = wholeOnly && extra < 0;
    if (!tooLong && !tooShort)
        return noErr;
    return FailWith(kFCSErrBadStructure,
                    "the TEXT segment describes " + std::to_string(fNEvents) + " events in " +
                        std::to_string(described) + " bytes, but the DATA segment (" +
                        FCSByteRange(fDataBegin, fDataEnd) + ") holds " + std::to_string(segment) + " bytes");
}

void FCSStream::SetNParms(SInt32 n)
{
    IncreaseParmCt(n);
}

void FCSStream::IncreaseParmCt(SInt32 n)
{
    n = std::clamp<SInt32>(n, 0, kFCSMaxParameters);
    const SInt32 before = fNParms;
    // Parameters taken into use add their names to the name counts below
    // (a TEXT that names parameters before $PAR adds them one at a time; a
    // rebuild each time would be quadratic); a cut count needs a rebuild.
    if (n < before)
        fNameCountsValid = false;
    // The new slots are counted (empty) at once, then filled in place.
    if (n > fParms.GetCount())
        fParms[n - 1] = nullptr;
    for (SInt32 i = fNParms; i < n; ++i) {
        // A slot left over from a count set back is used again.
        if (i < fParms.GetCount() && ParmSlot(i) != nullptr)
            continue;
        GParameter* parm = new GParameter(fSample);
        parm->SetIdx(i);
        ParmSlot(i) = parm;
    }
    fNParms = static_cast<SInt16>(n);
    if (fNameCountsValid) {
        fIndexNamed.resize(static_cast<size_t>(n), 0);
        for (SInt32 i = before; i < n; ++i)
            CountParameterName(i);
    }
}

void FCSStream::DecreaseParmCt(SInt32 n)
{
    n = std::max<SInt32>(n, 0);
    fNameCountsValid = false;
    for (SInt32 i = n; i < fNParms && i < fParms.GetCount(); ++i) {
        delete fParms[i];
        fParms[i] = nullptr;
    }
    if (n < fNParms)
        fNParms = static_cast<SInt16>(n);
}

GParameter* FCSStream::FindParmByOldName(const SString& name)
{
    if (fTarget == nullptr || fTarget->parameters == nullptr || fFCSHeader == nullptr)
        return nullptr;
    const TSArray<GParameter*>& parms = *fTarget->parameters;
    SString value;
    for (SInt32 i = 0; i < parms.GetCount(); ++i) {
        StoreValue(MakeParmKey(i + 1, 'N'), value);
        if (value.IsEqual(name))
            return parms.GetData()[i];
    }
    return nullptr;
}

GenericPreferences* FCSStream::SamplePreferences() const
{
    return fTarget != nullptr && fTarget->preferences != nullptr ? fTarget->preferences : PrefObj(nullptr);
}
