// The FCS reader's fix-ups after the TEXT: time ticks, mass-cytometry ranges, second data sets, and the identity check.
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
#include "Source/Data/Parameters/ParameterKinds.h"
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

namespace {

// The file's time ticks that make one channel of a time parameter of `bits`
// bits whose file states the range `r` (at least 1).
double TimeTicksPerChannel(SInt32 bits, double r)
{
    if (bits <= 16)
        return 1.0;
    return std::ldexp(1.0, std::max<SInt32>(StatedRangeBits(r) - kDefaultTimeBits, 0));
}

}  // namespace

double TimeChannels(SInt32 bits, double r) { return r / TimeTicksPerChannel(bits, r); }

double PriorRuleTimeStep(double t, double r, double range)
{
    return t * r / std::min(range, static_cast<double>(kDefaultTimeRange));
}

bool TimeStepAfterCut(const SString& step, SInt32 cut, SString& out)
{
    double value = 0;
    if (step.CopyTo(value) != 1 || !(value > 0) || !std::isfinite(value)) return false;
    TimeStepText(std::ldexp(value, -cut), out);
    return true;
}

void TimeStepText(double value, SString& out)
{
    // Files of one instrument give the same few steps (as read, after a
    // cut, by the earlier rule) read after read: formatting each anew cost
    // more than the rest of a small file's keywords.
    struct Kept {
        UInt64 bits = 0;
        bool valid = false;
        std::string text;
    };
    static thread_local std::array<Kept, 4> kept;
    static thread_local size_t next = 0;
    const UInt64 bits = std::bit_cast<UInt64>(value);
    for (const Kept& k : kept)
        if (k.valid && k.bits == bits) {
            out.Assign(k.text.data(), static_cast<SInt32>(k.text.size()));
            return;
        }
    out.Assign(value, 7);
    Kept& k = kept[next];
    next = (next + 1) % kept.size();
    k.text.assign(out.Data(), static_cast<size_t>(std::max<SInt32>(out.Length(), 0)));
    k.bits = bits;
    k.valid = true;
}

void FCSStream::HandleTimeTicks()
{
    if (fFCSHeader == nullptr)
        return;
    SStringSt text;
    const SStringSt timestep("$TIMESTEP");
    if (!fFCSHeader->GetKeywordValue(timestep, text, true))
        return;
    // Files of one instrument repeat the step read after read.
    struct LastStepValue {
        char text[32];
        size_t length = SIZE_MAX;
        double value = 0.0;
    };
    static thread_local LastStepValue lastValue;
    const std::string_view stepText = TextOf(text);
    double t;
    if (stepText.size() == lastValue.length && std::memcmp(stepText.data(), lastValue.text, stepText.size()) == 0) {
        t = lastValue.value;
    } else {
        t = ToReal(stepText);
        if (stepText.size() <= sizeof lastValue.text) {
            std::memcpy(lastValue.text, stepText.data(), stepText.size());
            lastValue.length = stepText.size();
            lastValue.value = t;
        }
    }
    // A step that is no positive number would make the gain infinite.
    if (!(t > 0.0) || !std::isfinite(t))
        return;
    for (SInt32 i = 0; i < fNParms; ++i) {
        GParameter* parm = ParmSlot(i);
        if (parm == nullptr || !parm->IsTime())
            continue;
        SStringSt rText;
        // "$PnR" put together on the stack.
        char key[16] = {'$', 'P'};
        char* end = std::to_chars(key + 2, key + 14, i + 1).ptr;
        *end++ = 'R';
        StoreValue(SStringSt(key, static_cast<SInt32>(end - key)), rText);
        double r = ToReal(TextOf(rText));
        const double range = static_cast<double>(parm->GetDataRange(false));
        if (r < 1.0)
            r = range;
        if (!(r >= 1.0))
            return;
        // D: the channels the file's range falls into. Values of 16 bits or
        // less are their channels; wider ones are shifted down to the time's
        // bits from the power of two that holds the range, as the decoder
        // does. Taking min(range, 32768) instead doubles the seconds of a
        // 16-bit time of range 65536 and stretches a range that is no power
        // of two.
        const double d = TimeChannels(parm->GetDataLength(), r);
        parm->SetGain(static_cast<float>(d / (t * r)));
        fFCSHeader->SetKeywordValue(SStringSt(sKeywordTimestepAsRead), text);
        const double stepValue = t * r / d;
        SStringSt step;
        TimeStepText(stepValue, step);
        fFCSHeader->SetKeywordValue(timestep, step);
        // Earlier versions took min(range, 32768) channels and stored the
        // step that gave; kept so that a workspace holding it can be told
        // from one whose step a person set.
        fPriorRuleTimestep.Clear();
        const double priorStep = PriorRuleTimeStep(t, r, range);
        if (priorStep != stepValue && priorStep > 0.0 && std::isfinite(priorStep)) {
            SStringSt prior;
            TimeStepText(priorStep, prior);
            if (!prior.IsEqual(step)) fPriorRuleTimestep.Assign(prior);
        }
        return;
    }
}

void FCSStream::AlterRangeByPrefs()
{
    if (fFCSHeader == nullptr)
        return;
    SStringSt cyt;
    StoreValue("$CYT", cyt);
    cyt.ToUpper();
    if (cyt.Find("CYTOF") < 0)
        return;
    GenericPreferences* prefs = SamplePreferences();
    const float override = prefs ? prefs->GetPreferenceSource(DT_ParameterRangeOverride)->DT_ParameterRangeOverride
                                 : 0.0f;
    for (SInt32 i = 0; i < fNParms; ++i) {
        GParameter* parm = fParms[i];
        if (parm == nullptr || parm->IsTime() || IsKeptAsLinear(prefs, parm->Name()))
            continue;
        double r = override > 0.0f ? static_cast<double>(override)
                                   : static_cast<double>(parm->GetDataRange(false));
        UInt32 range = r <= 0.0 || !(r == r) ? 0u : r >= 4294967296.0 ? 4294967295u : static_cast<UInt32>(r);
        parm->SetDataRange(range);
        SString text;
        text.Assign(range);
        fFCSHeader->SetKeywordValue(MakeParmKey(i + 1, 'R'), text);
    }
}

// ---- second data sets and identity -------------------------------------------------------------

namespace {

struct DeleteHeader {
    void operator()(FFCSHeader* header) const { header->DeleteExec(); }
};

// Keywords that describe one data set: its layout, its time step, and
// anything said of its parameter n ("$Pn...", "#Pn...", "@Pn...", "Pn...").
bool DescribesDataSet(std::string_view key)
{
    const size_t at = !key.empty() && (key[0] == '$' || key[0] == '#' || key[0] == '@') ? 1 : 0;
    if (key.size() > at + 1 && UpperAscii(key[at]) == 'P' && IsDigitChar(key[at + 1]))
        return true;
    static constexpr std::string_view kLayout[] = {
        "$BYTEORD", "$DATATYPE", "$MODE", "$PAR", "$TOT", "$NEXTDATA", "$BEGINDATA", "$ENDDATA",
        "$BEGINANALYSIS", "$ENDANALYSIS", "$BEGINSTEXT", "$ENDSTEXT", "$BEGINTEXT", "$ENDTEXT",
        "$TIMESTEP", "QY_$TIMESTEP"};
    for (std::string_view layout : kLayout) {
        if (layout.size() != key.size()) continue;
        size_t i = 0;
        while (i < key.size() && UpperAscii(key[i]) == layout[i]) ++i;
        if (i == key.size()) return true;
    }
    return false;
}

// The notice's reason when a second data set is not read.
SString SecondSetNotRead(SInt32 offset, const std::string& why)
{
    const std::string text = "its second data set (at $NEXTDATA " + std::to_string(offset) + ") is not read: " +
                             why + "; the first data set is read";
    return SString(text.c_str());
}

}  // namespace

void FCSStream::CheckCXPFileBullShit()
{
    GenericPreferences* prefs = SamplePreferences();
    if (prefs && prefs->GetPreferenceSource(DT_IgnoreCXPFCS3)->DT_IgnoreCXPFCS3)
        return;
    if (FFCSHeader* stored = fTarget ? fTarget->storedKeywords : nullptr) {
        SStringSt corrected;
        stored->GetKeywordValue(SStringSt(sKeywordCXPCorrection), corrected);
        if (!corrected.IsEqual(sKeywordValueCorrected))
            return;
    }
    if (fFCSHeader == nullptr || fSpecialKind != kFCSSpecialNone)
        return;
    SStringSt sys;
    StoreValue("$SYS", sys);
    if (!sys.StartsWith("CXP") && !sys.StartsWith("BCI"))
        return;
    SStringSt next;
    StoreValue(FCSKeywords[kFCS_NEXTDATA2], next);
    const SInt32 o = ToLong(next);
    if (!(o > 0 && o < GetLength()))
        return;
    // The first data set's offsets come back when the second one is bad.
    const SInt32 saved[] = {fTextBegin, fTextEnd, fDataBegin, fDataEnd, fAnalysisBegin,
                            fAnalysisEnd, fDataSetStart};
    const float savedVersion = fFCSVersion;
    auto restore = [&]() {
        fTextBegin = saved[0];
        fTextEnd = saved[1];
        fDataBegin = saved[2];
        fDataEnd = saved[3];
        fAnalysisBegin = saved[4];
        fAnalysisEnd = saved[5];
        fDataSetStart = saved[6];
        fFCSVersion = savedVersion;
    };
    SetMarker(o, streamFrom_Start);
    if (ReadFCSHeader(o) != noErr) {
        // The first set is as good a read, but not the one the file points to.
        std::string why(TextOf(fFailureReason));
        fFailureReason.Clear();
        restore();
        why = "its $NEXTDATA (" + std::to_string(o) + ") leads to no second data set" +
              (why.empty() ? std::string() : " (" + why + ")") + "; the first data set is read";
        NotifyAboutData(kNoticeInconsistentHeader, SString(why.c_str()));
        return;
    }
    // Pairs of a damaged TEXT would mix with the first set's in the store,
    // and the first set's description would decode the second set's DATA.
    std::vector<NextSetParameter> nextSet;
    std::string why;
    if (!NextTextIsSound(&nextSet, why)) {
        restore();
        NotifyAboutData(kNoticeInconsistentHeader, SecondSetNotRead(o, why));
        return;
    }
    std::vector<SString> names, stains, addresses;
    for (SInt32 i = 0; i < fNParms; ++i) {
        SString name(fParms[i]->Name());
        CutName(name);
        names.push_back(name);
        stains.emplace_back(fParms[i]->Stain());
        SString address;
        StoreValue(MakeParmAddressKey(i + 1), address);
        TrimBlanks(address);
        addresses.push_back(address);
    }
    // The first set's parameter that holds the signal of the second set's
    // parameter i, -1 when none. One signal may be written as height, area
    // and width ("FL3-H", "FL3-A", "FL3-W" against "FL3 PEAK LIN", "FL3 INT
    // LIN"...), which the cut names cannot tell apart: where both sets give
    // a parameter's address, the first set's parameter at that address.
    auto signalOf = [&](size_t i) -> SInt32 {
        const NextSetParameter& mine = nextSet[i];
        if (!mine.address.IsEmpty()) {
            SInt32 found = -1;
            for (size_t j = 0; j < addresses.size(); ++j) {
                if (!addresses[j].IsEqual(mine.address)) continue;
                found = found < 0 ? SInt32(j) : -2;   // two signals at one address: no answer
            }
            if (found >= 0) return found;
        }
        for (size_t j = 0; j < names.size(); ++j)
            if (names[j].IsEqual(mine.name)) return SInt32(j);
        return -1;
    };
    std::vector<SInt32> signal(nextSet.size());
    for (size_t i = 0; i < nextSet.size(); ++i) signal[i] = signalOf(i);
    // The first set's pairs stay in the store under their numbers, where
    // the second set's handlers would take them for another parameter's
    // (its gain, amplification, range, stain) or for its own layout (its
    // byte order): the second set is read with its own keywords alone.
    ForgetDataSetDescription();
    SInt16 second = ReadFCSText(true);
    if (second == noErr)
        second = CheckSegmentOffsets(true);
    // The first set is whole: a second one must hold every event it describes.
    if (second == noErr)
        second = CheckDataLength(false, true);
    if (second != noErr) {
        // The second TEXT has already changed the store and the parameters:
        // the first data set is read again from its own HEADER and TEXT, so
        // that no set's DATA is decoded with the other's description.
        const SString reason = FailureReasonFor(second);
        NotifyAboutData(kNoticeInconsistentHeader, SecondSetNotRead(o, std::string(TextOf(reason))));
        ForgetDescription();
        fTitle.Clear();
        fFileName.Clear();
        fSampleNumber.Clear();
        fCells.Clear();
        SetMarker(0, streamFrom_Start);
        if (ReadFCSHeader(0) == noErr)
            ReadFCSText(false);
        return;
    }
    // The stain names the signal: that of the first set's parameter that
    // holds it.
    for (SInt32 i = 0; i < fNParms && size_t(i) < signal.size(); ++i) {
        const SInt32 match = signal[size_t(i)];
        if (match < 0) continue;
        fFCSHeader->SetKeywordValue(MakeParmKey(i + 1, 'S'), stains[size_t(match)]);
        fParms[i]->SetStain(stains[size_t(match)]);
    }
    fFCSHeader->SetKeywordValue(sKeywordCXPCorrection, sKeywordValueCorrected);
}

bool FCSStream::NextTextIsSound(std::vector<NextSetParameter>* described, std::string& why)
{
    SString text;
    ReadTextBytes(text);
    const SInt32 length = text.Length();
    if (length < 2 || length != std::min(fTextEnd + 1, GetLength()) - fTextBegin) {
        why = "its TEXT segment is cut short";
        return false;
    }
    const char* d = text.Data();
    const char delimiter = d[0];
    SInt32 last = length - 1;
    while (last > 0 && d[last] == ' ' && delimiter != ' ')
        --last;
    if (d[last] != delimiter || last == 0) {
        why = "its TEXT segment does not end with its delimiter";
        return false;
    }
    std::unique_ptr<FFCSHeader, DeleteHeader> keywords(new FFCSHeader(text));
    if (keywords->LastTextEndsOnKeyword()) {
        why = "its TEXT segment ends with a keyword that has no value";
        return false;
    }
    SString value;
    auto present = [&](const SString& key) {
        if (!keywords->GetKeywordValue(key, value))
            return false;
        TrimBlanks(value);
        return !value.IsEmpty();
    };
    auto number = [&](const SString& key, SInt32& n) {
        if (!present(key))
            return false;
        size_t end = 0;
        n = DigitRun(TextOf(value), 0, end);
        return n >= 0 && end == static_cast<size_t>(value.Length());
    };
    auto missing = [&](const SString& key, const std::string& what) {
        SString given;
        const char* readable = keywords->GetKeywordValue(key, given) ? "readable " : "";
        why = "its TEXT segment gives no " + (readable + std::string(TextOf(key))) + " (" + what + ")";
        return false;
    };
    SInt32 parameters = 0, n = 0;
    if (!number(SString("$PAR"), parameters) || parameters < 1 || parameters > kFCSMaxParameters)
        return missing(SString("$PAR"), "the number of parameters");
    if (!number(SString("$TOT"), n))
        return missing(SString("$TOT"), "the number of events");
    for (SInt32 i = 1; i <= parameters; ++i) {
        if (!number(MakeParmKey(i, 'B'), n))
            return missing(MakeParmKey(i, 'B'), "the bits of each value of parameter " + std::to_string(i));
        // A range the set leaves out would be taken from the first set's
        // parameter of the same number: the values' mask and scale with it.
        double range = 0.0;
        if (!present(MakeParmKey(i, 'R')) || value.CopyTo(range) != 1 || !(range >= 0.0) || !std::isfinite(range))
            return missing(MakeParmKey(i, 'R'), "the range of parameter " + std::to_string(i));
    }
    // Offsets the HEADER leaves to the keywords must come from this TEXT,
    // not from the first set's pairs in the store.
    if (fDataBegin == 0 && !number(SString("$BEGINDATA"), n))
        return missing(SString("$BEGINDATA"), "where its DATA segment begins");
    if (fDataEnd == 0 && !number(SString("$ENDDATA"), n))
        return missing(SString("$ENDDATA"), "where its DATA segment ends");
    if (described != nullptr) {
        described->assign(size_t(parameters), NextSetParameter{});
        for (SInt32 i = 1; i <= parameters; ++i) {
            NextSetParameter& p = (*described)[size_t(i - 1)];
            keywords->GetKeywordValue(MakeParmKey(i, 'N'), p.name);
            TrimBlanks(p.name);
            CutName(p.name);
            if (keywords->GetKeywordValue(MakeParmAddressKey(i), p.address)) TrimBlanks(p.address);
        }
    }
    return true;
}

void FCSStream::ForgetDataSetDescription()
{
    if (fFCSHeader != nullptr)
        fFCSHeader->DeleteKeywordsWhere(DescribesDataSet);
    for (SInt32 i = 0; i < fParms.GetCount(); ++i) {
        delete ParmSlot(i);
        ParmSlot(i) = nullptr;
    }
    fNParms = 0;
    fNameCountsValid = false;
    fParValue = 0;
    fNEvents = 0;
    fByteOrder = orderUndefined;
    fDataType = kFCSDataTypeNone;
    fMode = kFCSModeList;
    fTextEndsOnKeyword = false;   // the next TEXT was found whole
    fUnknownByteOrder.Clear();
    fPriorRuleTimestep.Clear();
}

bool FCSStream::IdentityMatchesSample()
{
    FFCSHeader* stored = fTarget ? fTarget->storedKeywords : nullptr;
    if (stored == nullptr || stored->GetCount() == 0)
        return true;
    static const char* const kIdentity[] = {"$TOT", "$DATE", "$BTIM"};
    for (const char* key : kIdentity) {
        SString mine, theirs;
        StoreValue(key, mine);
        stored->GetKeywordValue(key, theirs);
        if (!mine.IsEqual(theirs))
            return false;
    }
    return true;
}

bool FCSStream::CheckIdentity()
{
    SInt16 result = ReadFCSHeader(0);
    if (result == noErr)
        result = ReadFCSText(false);
    if (result != noErr)
        return false;
    CheckCXPFileBullShit();
    return IdentityMatchesSample();
}

void FCSStream::CompareFCSHeaderToSample(bool& match, bool& relocated)
{
    match = IdentityMatchesSample();
    relocated = false;
    // A read ahead of need asks nobody: the file that is not the sample's
    // is looked for when the sample is read for good.
    if (!match && !fReadAhead)
        relocated = RelocateFile();
}

bool FCSStream::RelocateFile()
{
    IFCSRelocationService& service = FCSRelocationService::Get();
    bool result = service.MatchAgainstRealiases(fSample);
    if (!result) {
        SString fil;
        if (FFCSHeader* stored = fTarget ? fTarget->storedKeywords : nullptr)
            stored->GetKeywordValue("$FIL", fil);
        Notify(kNoticeLocateDataFile, static_cast<const char*>(fil));
        result = service.BrowseNewFile(fSample);
    }
    Close();
    FSSpec spec;
    FSClearSpec(&spec);
    if (service.GetFSSpec(fSample, spec))
        Open(spec);
    DeleteFCSHeader();
    return result;
}
