// The sample's parameters: access, search, equivalents, lists, the
// event-number parameter, keyword-driven corrections and the time parameter.
#include "Source/Data/Sample/FSample.h"

#include "Platform/Framework/LException.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/MemoryMgmt/SMemoryManager.h"
#include "SClass/PanesAndViews/SListBox.h"
#include "SClass/Strings/SStringAVTable.h"
#include "Source/Data/FCSAndRelated/FFCSHeader.h"
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Sample/FCalcDimMgr.h"
#include "Source/Data/Preferences/PreferenceLookup.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/GEvNumParameter.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Sample/ParmKeywordMemo.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <typeinfo>
#include <vector>

namespace {

// SString::CopyTo(double) of a text that files of one instrument repeat
// read after read (the time parameter's range, the time step): the last
// short text and its outcome are kept per thread.
struct LastTimeRealText {
    char text[32];
    SInt32 length = -1;
    SInt32 result = 0;
    double value = 0.0;
};

SInt32 TimeRealOf(const SString& text, double& value, LastTimeRealText& last)
{
    const SInt32 length = text.Length();
    const bool keepable = length >= 0 && length <= static_cast<SInt32>(sizeof last.text);
    if (keepable && length == last.length && std::memcmp(text.Data(), last.text, static_cast<size_t>(length)) == 0) {
        value = last.value;
        return last.result;
    }
    const SInt32 result = text.CopyTo(value);
    if (keepable) {
        std::memcpy(last.text, text.Data(), static_cast<size_t>(length));
        last.length = length;
        last.result = result;
        last.value = value;
    }
    return result;
}

// The name without its first and last characters (empty for fewer than 3).
SString InnerName(const SString& name)
{
    SString inner;
    if (name.Length() > 2) name.Substring(inner, 1, name.Length() - 2);
    return inner;
}

bool IsMeasuredFluorescence(GParameter* p)
{
    return p != nullptr && p->GetKind() == kParmMeasured &&
           GParameter::IsFluorescenceParameter(p->Name(), p);
}

// The name cut before its last "-" when that "-" is not the first character;
// -1 when there is no such "-".
SInt32 LastHyphenAfterFirst(const SString& name)
{
    const SInt32 hyphen = name.FindReverse('-');
    return hyphen > 0 ? hyphen : -1;
}

}  // namespace

bool FSample::GetParmKeyword(SInt32 n, const char* letter, SString& value)
{
    if (fParmKeywords != nullptr) {
        const ParmKeywordMemo::Which which = ParmKeywordMemo::OfLetter(letter);
        if (which != ParmKeywordMemo::kKept) return ParmKeywordMemo::Get(*this, fParmKeywords, n, which, value);
    }
    return GetParmKeyword(n, letter, ParmKeywordMemo::TableKindOf(letter, static_cast<SInt32>(std::strlen(letter)), false),
                          value);
}

bool FSample::GetParmKeyword(SInt32 n, const char* letter, SInt32 kind, SString& value)
{
    // Not one of these names is computed: a tabled value that is no formula
    // is its own evaluation.
    FFCSHeader* store = fReadTarget.readKeywords != nullptr ? fReadTarget.readKeywords : fFCSHeader;
    if (store != nullptr && fLoading) {
        const SInt32 tabled = TabledParmKeyword(store, n, kind, value);
        const bool formula = tabled == 1 && HoldsFormula(value);
        if (tabled == 0 || (tabled == 1 && !formula)) return tabled == 1;
    }
    char text[32];
    const SStringSt key(text, ParmKeywordMemo::KeyName(text, n, letter));
    return GetKeywordValue(key, value, false);
}

// ---- access and search --------------------------------------------------------------------------

GParameter* FSample::GetParm(SInt16 index, bool load)
{
    if (index < 0 || index >= fSampleInfo.parameterCount || index >= fParameters.GetCount())
        return nullptr;
    Touch();
    GParameter* parameter = fParameters.GetData()[index];
    // Loading may replace the parameter object; the caller gets the new one.
    if (load) LoadParm(parameter);
    return parameter;
}

GParameter* FSample::GetParmNoLoad(SInt16 index) const
{
    if (index < 0 || index >= fSampleInfo.parameterCount || index >= fParameters.GetCount())
        return nullptr;
    return fParameters.GetData()[index];
}

SInt16 FSample::FindParmIndex(GParameter* parameter) const
{
    GParameter* const* p = fParameters.GetData();
    for (SInt32 i = 0; i < fParameters.GetCount(); ++i)
        if (p[i] == parameter) return static_cast<SInt16>(i);
    return -1;
}

SInt16 FSample::FindParmIndex(const SString& name)
{
    GParameter* p = FindParmByName(name, false);
    return p != nullptr ? FindParmIndex(p) : -1;
}

SInt16 FSample::NamedParmIndex(const SString& name) const
{
    const SInt16 n = GetNParms();
    for (SInt16 i = 0; i < n; ++i) {
        GParameter* p = GetParmNoLoad(i);
        if (p != nullptr && p->IsNamedNoCase(name)) return i;
    }
    for (SInt16 i = 0; i < n; ++i) {
        GParameter* p = GetParmNoLoad(i);
        if (p != nullptr && p->IsNamed(name)) return i;
    }
    return -1;
}

GParameter* FSample::FindParmByName(const SString& name, bool load)
{
    const SInt16 index = NamedParmIndex(name);
    if (index >= 0) return GetParm(index, load);
    if (SParameter::IsEventNumber(name)) {
        AddEventNumParm(true);
        return fEventNumParm;
    }
    return nullptr;
}

GParameter* FSample::FindParmByDescriptor(const SString& text, bool split, bool load)
{
    if (!split) return FindParmByName(text, load);
    for (SInt32 colon = text.Find(':'); colon >= 0; colon = text.Find(':', colon + 1)) {
        SString before;
        text.Substring(before, 0, colon);
        if (GParameter* p = FindParmByName(before, load)) return p;
    }
    if (GParameter* p = FindParmByName(text, load)) return p;
    return FindParmByChannelReagent(text, load);
}

GParameter* FSample::FindParmByChannelReagent(const SString& descriptor, bool load)
{
    for (SInt16 i = 0; i < GetNParms(); ++i) {
        GParameter* p = GetParm(i, load);
        if (p == nullptr) continue;
        SString d;
        p->GetDescriptor(d);
        if (d.IsEqualCaseless(descriptor)) return p;
    }
    return nullptr;
}

GParameter* FSample::FindParmByChannelReagent(const SString& name, const SString& stain, bool load)
{
    GParameter* p = FindParmByName(name, load);
    if (p != nullptr && !stain.IsEmpty() && !p->Stain().IsEmpty() && !p->Stain().IsEqual(stain))
        return nullptr;
    return p;
}

void FSample::TranslateParameterName(SString& name)
{
    // Only the measured list is searched: an event-number name must not add
    // that parameter here.
    for (SInt16 i = 0; i < GetNParms(); ++i) {
        GParameter* p = GetParmNoLoad(i);
        if (p != nullptr && p->IsNamed(name)) return;
    }
    if (GParameter* p = FindParmByChannelReagent(name, false)) name.Assign(p->Name());
}

bool FSample::HasParmsAndReagents(SStringArray& pairs, SInt16 n)
{
    for (SInt16 i = 0; i < n; ++i) {
        const SString* name = pairs[2 * i];
        const SString* stain = pairs[2 * i + 1];
        if (FindParmByChannelReagent(*name, *stain, false) == nullptr) return false;
    }
    return true;
}

bool FSample::HasParmsAndReagents(SStringAVTable& table)
{
    for (SInt32 row = 0; row < table.GetNRows(); ++row) {
        SString name, stain;
        table.GetPair(row, name, stain);
        if (FindParmByChannelReagent(name, stain, false) == nullptr) return false;
    }
    return true;
}

GParameter* FSample::FindTimeParm(bool load)
{
    const SInt16 count = GetNParms();   // asking changes no parameter
    for (SInt16 i = 0; i < count; ++i) {
        GParameter* p = GetParmNoLoad(i);
        if (p != nullptr && p->IsTime()) return GetParm(i, load);
    }
    return nullptr;
}

GParameter* FSample::FindTimeParameter() { return FindTimeParm(false); }

GParameter* FSample::FindEventParmInList()
{
    for (SInt16 i = 0; i < GetNParms(); ++i) {
        GParameter* p = GetParmNoLoad(i);
        if (p != nullptr && p->IsEventNumber()) return p;
    }
    return nullptr;
}

// ---- equivalents --------------------------------------------------------------------------------

GParameter* FSample::UncompensatedEquivalent(GParameter* p)
{
    if (p == nullptr || p->GetKind() == kParmMeasured) return nullptr;
    const SString inner = InnerName(p->Name());
    for (SInt16 i = 0; i < GetNParms(); ++i) {
        GParameter* q = GetParmNoLoad(i);
        if (q != nullptr && q->GetKind() == kParmMeasured && q->IsNamed(inner)) return q;
    }
    return nullptr;
}

GParameter* FSample::CompensatedEquivalent(GParameter* p)
{
    if (p == nullptr || p->GetKind() != kParmMeasured) return nullptr;
    for (SInt16 i = 0; i < GetNParms(); ++i) {
        GParameter* q = GetParmNoLoad(i);
        if (q != nullptr && q->GetKind() != kParmMeasured && InnerName(q->Name()).IsEqualCaseless(p->Name()))
            return q;
    }
    return nullptr;
}

GParameter* FSample::PulseAreaEquivalent(GParameter* p)
{
    if (p == nullptr || p->GetKind() != kParmMeasured) return nullptr;
    if (GParameter::IsPulseArea(p->Name())) return p;
    SString name(p->Name());
    const SInt32 hyphen = LastHyphenAfterFirst(name);
    if (hyphen >= 0) name.Delete(hyphen, name.Length() - hyphen);
    name.Append("-A");
    return FindParmByName(name, false);
}

GParameter* FSample::PulseHeightEquivalent(GParameter* p)
{
    if (p == nullptr || p->GetKind() != kParmMeasured) return nullptr;
    SString name(p->Name());
    const SInt32 hyphen = LastHyphenAfterFirst(name);
    if (hyphen < 0) return p;
    name.Delete(hyphen, name.Length() - hyphen);
    name.Append("-H");
    return FindParmByName(name, false);
}

// ---- lists and counts ---------------------------------------------------------------------------

void FSample::ParameterCounts(SInt32& all, SInt32& fluorescence, SInt32& area)
{
    all = GetNParms();
    fluorescence = area = 0;
    for (SInt16 i = 0; i < GetNParms(); ++i) {
        GParameter* p = GetParmNoLoad(i);
        if (!IsMeasuredFluorescence(p)) continue;
        ++fluorescence;
        if (PulseAreaEquivalent(p) == p) ++area;
    }
}

void FSample::GetParameterList(SStringArray& out, bool withStain, GenericPreferences* prefs,
                               UInt32 options)
{
    out.Clear();
    if (prefs != nullptr) {
        // Uncompensated fluorescence is hidden unless the preference shows it.
        if (prefs->GetPreferenceSource(QY_ShowUncompensatedParameters)->QY_ShowUncompensatedParameters)
            options &= ~0x10u;
        else
            options |= 0x10u;
    }
    if (options & 0x1) options = 0x1;
    if (options & 0x20) options &= ~0x10u;
    if (options & 0x2) options &= ~0x30u;
    // Rows of name and stain.
    SStringTable listed;
    for (SInt16 i = 0; i < GetNParms(); ++i) {
        GParameter* p = GetParmNoLoad(i);
        if (p == nullptr) continue;
        SString key("QY_P"), type;
        key.Append(static_cast<SInt32>(i + 1));
        key.Append("TYPE");
        const bool keep = GetKeywordValue(key, type, false) && type.StartsWith('K');
        if (!keep) {
            const bool fluor = GParameter::IsFluorescenceParameter(p->Name(), p);
            if ((options & 0x80) && !fluor) continue;
            if ((options & 0x40) && p->IsEventNumber()) continue;
            if ((options & 0x200) && p->GetKind() == kParmDerived) continue;
            if ((options & 0x20) && p->IsCompensated()) continue;
            if ((options & 0x10) && IsCompensated() && p->GetKind() == kParmMeasured && fluor) continue;
        }
        SStringArray* row = listed[SStringArray::NextNewElement];
        *(*row)[0] = p->Name();
        *(*row)[1] = p->Stain();
    }
    // The person's parameter-list preferences hide and order what is listed.
    if (prefs != nullptr) prefs->ModifyParameterList(listed, (options & 0x1) != 0, (options & 0x100) != 0);
    for (SInt32 r = 0; r < listed.GetNRows(); ++r) {
        SString entry(*listed.GetCell(r, 0));
        const SString* stain = listed.GetCell(r, 1);
        if (withStain && stain != nullptr && !stain->IsBlank()) {
            entry.Append(": ");
            entry.Append(*stain);
        }
        out.InsertItemAt(out.GetCount(), entry);
    }
}

void FSample::ReagentString(SString& out)
{
    out.Clear();
    for (SInt16 i = 0; i < GetNParms(); ++i) {
        GParameter* p = GetParmNoLoad(i);
        if (!IsMeasuredFluorescence(p)) continue;
        if (p->Stain().IsEmpty())
            out.Append('\xC9');   // the ellipsis in Mac Roman
        else
            out.Append(p->Stain());
        out.Append(",\t");
    }
    if (out.Length() >= 2) out.Delete(out.Length() - 2, 2);
}

bool FSample::ReagentsMatch(const SString& text)
{
    SString reagents;
    ReagentString(reagents);
    if (text.IsEmpty()) return reagents.IsEmpty();
    return reagents.IsEqualCaseless(text);
}

void FSample::PutReagentsIntoListSelf(SListBox* list)
{
    SListData* data = list != nullptr ? list->GetDataList() : nullptr;
    if (data == nullptr) return;
    SString reagents;
    ReagentString(reagents);
    // Samples stained alike share one row.
    for (SInt32 row = 0; row < data->CountVisibleElements(); ++row) {
        SString shown;
        if (list->RowText(row, shown) && shown.IsEqualCaseless(reagents)) return;
    }
    SString name(data->CountVisibleElements() + 1);
    name.Append(": SListPayloadName");
    DataListElement row;
    SListData::InitRecordBuffer(row);
    SetListElementName(row, name);
    row.payload = SMemoryManager::MyNewHandle(reagents.Length());
    if (reagents.Length() > 0) std::memcpy(*row.payload, reagents.Data(), static_cast<size_t>(reagents.Length()));
    row.payloadLength = static_cast<UInt32>(reagents.Length());
    data->InsertItemsAt(1, LArray::index_Last, &row);
}

void FSample::LoadStainNames(ISampleWorkspace* workspace)
{
    if (workspace == nullptr) return;
    for (SInt16 i = 0; i < GetNParms(); ++i) {
        GParameter* p = GetParmNoLoad(i);
        if (IsMeasuredFluorescence(p)) workspace->AddStainChannelName(p->Name());
    }
}

// ---- changing the list --------------------------------------------------------------------------

void FSample::AddParameter(GParameter* parameter, bool keepEventNumberLast)
{
    if (parameter == nullptr) return;
    const bool tookOut = keepEventNumberLast && RemoveEventNumParm();
    const SInt16 n = GetNParms();
    fHistograms.ExpandTo(fHistograms.GetUsedRows(), n + 1);
    fParameters.InsertItem(n, parameter);
    fSampleInfo.parameterCount = static_cast<SInt16>(n + 1);
    if (tookOut) AddEventNumParm(false);
}

void FSample::AddEventNumParm(bool force)
{
    if (FindEventParmInList() != nullptr) return;
    GenericPreferences* prefs = SamplePreferences();
    const bool wanted =
        force || (prefs && prefs->GetPreferenceSource(QY_AddEventNumberParameter)->QY_AddEventNumberParameter);
    if (!wanted) return;
    if (fEventNumParm == nullptr) fEventNumParm = new GEvNumParameter(this);
    AddParameter(fEventNumParm, false);
    if (fOwner != nullptr) fOwner->OwnerDimensionsChanged();
}

bool FSample::RemoveEventNumParm()
{
    for (SInt16 i = 0; i < GetNParms(); ++i) {
        GParameter* p = GetParmNoLoad(i);
        auto* ev = dynamic_cast<GEvNumParameter*>(p);
        if (ev == nullptr || !p->IsEventNumber()) continue;
        fParameters.DeleteItem(i);
        fSampleInfo.parameterCount = static_cast<SInt16>(fSampleInfo.parameterCount - 1);
        if (fHistograms.GetUsedColumns() > i) fHistograms.DeleteColumns(i, 1);
        // A second event-number object would be lost otherwise.
        if (fEventNumParm != nullptr && fEventNumParm != ev) delete fEventNumParm;
        fEventNumParm = ev;
        return true;
    }
    return false;
}

UInt16 FSample::RemoveCompensationParms()
{
    // A read ahead's worker may be compensating into them.
    DropReadAhead();
    SInt32 removed = 0;
    for (SInt16 i = static_cast<SInt16>(GetNParms() - 1); i >= 0; --i) {
        GParameter* p = GetParmNoLoad(i);
        if (p == nullptr || p->GetKind() != kParmCompensated) continue;
        fParameters.DeleteItem(i);
        fSampleInfo.parameterCount = static_cast<SInt16>(fSampleInfo.parameterCount - 1);
        // The cached histograms of the column go with it, not only the column.
        if (fHistograms.GetUsedColumns() > i) {
            for (SInt32 row = 0; row < fHistograms.GetUsedRows(); ++row) {
                delete fHistograms.Cell(row, i);
                fHistograms.Cell(row, i) = nullptr;
            }
            fHistograms.DeleteColumns(i, 1);
        }
        delete p;
        ++removed;
    }
    fCompensated = 0;
    return removed == 0 ? UInt16{0} : static_cast<UInt16>(GetNParms());
}

void FSample::RemoveComputedParms()
{
    RemoveDerivedParms();
    RemoveCompensationParms();
}

void FSample::AddComputedParms()
{
    if (GetCompensatorID() != 0) {
        SString text;
        FCalcDimMgr::FindByID(GetCompensatorID(), text, this);
        // Compensated parameters are made by the compensation code once it
        // exists (AddCompensationParms).
    }
    // The definitions read with the sample become its parameters again.
    AddDerivedParms();
}

// ---- keyword-driven corrections -----------------------------------------------------------------

namespace {

// Whether stain holds text as SetStain would keep it.
bool StainReadsAs(const SString& stain, const SString& text)
{
    const char* d = text.Data();
    SInt32 length = text.Length();
    while (length > 0 && (d[length - 1] == ' ' || d[length - 1] == '\t'))
        --length;
    return stain.Length() == length && std::memcmp(stain.Data(), d, static_cast<size_t>(length)) == 0;
}

}  // namespace

void FSample::ResynchHeaderAndParmInfo(SInt32 n, const std::vector<ReadParmKeywords>& read)
{
    // A fresh read whose keywords were fetched: its names are unique and as
    // read, and a settled parameter holds what the amplifier, name and gain
    // keywords gave it already (its attribute pass built on them).
    if (fFCSHeader == nullptr) return;
    GenericPreferences* prefs = SamplePreferences();
    const bool ignoreGain = prefs && prefs->GetPreferenceSource(QY_IgnorePnGKeyword)->QY_IgnorePnGKeyword;
    for (SInt32 i = 1; i <= n && i <= static_cast<SInt32>(read.size()); ++i) {
        GParameter* p = GetParmNoLoad(static_cast<SInt16>(i - 1));
        if (p == nullptr) continue;
        const ReadParmKeywords& k = read[static_cast<size_t>(i - 1)];
        if (k.hasAmplifiers && !k.settled) p->SetAmplifiers(k.amplifiers);
        if (k.hasName) {
            if (k.name.StartsWith('-'))
                fFCSHeader->DeleteKeyword(ParmKeyText(i, "N"));
            else if (!k.settled)
                p->SetName(k.name);
        }
        // The reader set the stain from the same keyword: it is set again
        // only when it reads otherwise (SetStain drops trailing blanks).
        if (k.hasStain && !StainReadsAs(p->Stain(), k.stain)) p->SetStain(k.stain);
        // Told apart first: one expression of both would copy the gain text.
        if (!k.settled && k.hasGain && !p->IsTime()) {
            if (ignoreGain)
                p->SetGain(SString("1."));
            else
                p->SetGain(k.gain);
        }
    }
}

void FSample::ResynchHeaderAndParmInfo(SInt32 n)
{
    if (fFCSHeader == nullptr) return;
    GenericPreferences* prefs = SamplePreferences();
    const bool ignoreGain = prefs && prefs->GetPreferenceSource(QY_IgnorePnGKeyword)->QY_IgnorePnGKeyword;
    // Names by keyword number (0 unused); empty for a missing parameter.
    std::vector<SStringSt> names(static_cast<size_t>(std::max<SInt32>(n, 0)) + 1);
    SStringSt value;   // on the stack: four keywords of every parameter
    for (SInt32 i = 1; i <= n; ++i) {
        GParameter* p = GetParmNoLoad(static_cast<SInt16>(i - 1));
        if (p == nullptr) continue;
        if (GetParmKeyword(i, "E", value)) p->SetAmplifiers(value);
        if (GetParmKeyword(i, "N", value)) {
            if (value.StartsWith('-'))
                fFCSHeader->DeleteKeyword(ParmKeyText(i, "N"));
            else
                p->SetName(value);
        }
        names[static_cast<size_t>(i)].Assign(p->Name());
        if (GetParmKeyword(i, "S", value)) p->SetStain(value);
        if (!p->IsTime() && GetParmKeyword(i, "G", value)) p->SetGain(ignoreGain ? SString("1.") : value);
    }
    auto taken = [&names](const SString& name) {
        return std::any_of(names.begin(), names.end(), [&name](const SStringSt& s) { return s.IsEqual(name); });
    };
    for (SInt32 i = 1; i < n; ++i) {
        const SString& first = names[static_cast<size_t>(i)];
        if (first.IsEmpty()) continue;
        for (SInt32 j = i + 1; j <= n; ++j) {
            if (!names[static_cast<size_t>(j)].IsEqual(first)) continue;
            SString unique(names[static_cast<size_t>(j)]);
            do {
                unique.IncrementName();
            } while (taken(unique));
            names[static_cast<size_t>(j)].Assign(unique);
            // Parameter j itself is renamed and its keyword stored directly:
            // SetKeywordValue would look the parameter up by the old, shared
            // name and rename parameter i instead.
            if (GParameter* p = GetParmNoLoad(static_cast<SInt16>(j - 1))) p->SetName(unique);
            const SString key = ParmKeyText(j, "N");
            if (fWorkspaceHost != nullptr) fWorkspaceHost->KeywordAdded(key, unique);
            fFCSHeader->SetKeywordValue(key, unique);
        }
    }
}

SString FSample::ParmKeyText(SInt32 n, const char* letter)
{
    SString key("$P");
    key.Append(n);
    key.Append(letter);
    return key;
}

void FSample::FixParmNames()
{
    bool unusable = false;
    SInt16 firstOther = GetNParms();
    for (SInt16 i = 0; i < GetNParms(); ++i) {
        GParameter* p = GetParmNoLoad(i);
        if (p == nullptr || p->GetKind() != kParmMeasured) {
            firstOther = i;
            // A parameter of another kind ends the whole operation.
            if (!unusable) return;
            break;
        }
        const SString& name = p->Name();
        if (name.Length() < 2 || name.Length() > 50) unusable = true;
        for (SInt32 k = 0; k < name.Length() && !unusable; ++k) {
            const UInt8 c = static_cast<UInt8>(name.Data()[k]);
            if (c <= 27 || c >= 128) unusable = true;
        }
        if (unusable) break;
    }
    if (!unusable) return;
    for (SInt16 i = 0; i < GetNParms() && i < firstOther; ++i) {
        GParameter* p = GetParmNoLoad(i);
        if (p == nullptr || p->GetKind() != kParmMeasured) break;
        SString value;
        if (GetParmKeyword(i + 1, "N", value)) p->SetName(value);
        if (GetParmKeyword(i + 1, "S", value)) p->SetStain(value);
    }
}

SInt16 FSample::DisplayPreference(GParameter* parameter)
{
    GenericPreferences* prefs = SamplePreferences();
    if (prefs != nullptr && prefs->GetPreferenceSource(DT_IgnoreFileScaling)->DT_IgnoreFileScaling) return 0;
    // A measured parameter is its own uncompensated equivalent.
    GParameter* q = parameter == nullptr || parameter->GetKind() == kParmMeasured ? nullptr
                                                                                  : UncompensatedEquivalent(parameter);
    if (q == nullptr) q = parameter;
    if (q == nullptr) return 0;
    SInt16 index = -1;
    if (fReadTarget.readParameters != nullptr) index = KeywordParmIndex(q->Name());
    for (SInt16 i = 0; i < GetNParms() && index < 0 && fReadTarget.readParameters == nullptr; ++i) {
        GParameter* p = GetParmNoLoad(i);
        if (p != nullptr && p->IsNamedNoCase(q->Name())) index = i;
    }
    // The first exact name is what KeywordParmIndex finds too: the wide-data
    // factors of the same pass need not look again.
    if (index >= 0 && fReadTarget.readParameters == nullptr && fParmKeywords != nullptr) fParmKeywords->KeepIndex(q->Name(), index);
    if (index < 0 && fReadTarget.readParameters == nullptr) index = FindParmIndex(q);
    if (index < 0) return 0;
    const SInt32 n = index + 1;
    SStringSt scratch;
    const char* text = nullptr;
    SInt32 length = 0;
    // Older files spell the keyword out, some without the "$".
    // Asked of the memo directly, as GetParmKeyword would for these names.
    if (!ParmKeywordMemo::GetText(*this, fParmKeywords, n, ParmKeywordMemo::kDisplay, scratch, text, length) &&
        !ParmKeywordMemo::GetText(*this, fParmKeywords, n, ParmKeywordMemo::kDisplayLong, scratch, text, length) &&
        !ParmKeywordMemo::GetText(*this, fParmKeywords, n, ParmKeywordMemo::kDisplayBare, scratch, text, length))
        return 0;
    // The capitalised prefix, read in place: only a manual scale needs the
    // capitalised text itself.
    if (ParmKeywordMemo::BeginsCapitalised(text, length, "LIN")) return 1;
    if (ParmKeywordMemo::BeginsCapitalised(text, length, "LOG")) return 2;
    if (ParmKeywordMemo::BeginsCapitalised(text, length, "MANUAL")) {
        SStringSt value(text, length);
        value.ToUpper();
        const SInt32 open = value.Find('(');
        SStringSt inner;
        if (open >= 0 && value.Length() > open + 1) value.Substring(inner, open + 1, value.Length() - open - 2);
        // A linear scale from 0 up to a top value, over the channels of the
        // range or of the count given third: the gain is channels / top.
        // Without a usable top it is a manual scale like any other.
        if (value.StartsWith("MANUAL_LINEAR")) {
            double numbers[3] = {0.0, 0.0, 0.0};
            SInt32 count = 0;
            const char* p = inner.Data();
            const char* end = p + inner.Length();
            while (count < 3) {
                const auto [stop, error] = std::from_chars(p, end, numbers[count]);
                if (error != std::errc() || !std::isfinite(numbers[count])) break;
                ++count;
                p = stop;
                if (p == end || *p != ',') break;
                ++p;
            }
            const double channels = numbers[2];
            const bool whole = p == end && (count == 2 || (count == 3 && channels >= 1.0 && channels <= 2147483647.0 &&
                                                          channels == std::floor(channels)));
            if (whole && numbers[1] > 0.0) {
                parameter->SetAmplifiers(SStringSt("0,0"));
                if (count == 3) parameter->SetDataRange(static_cast<UInt32>(channels));
                SStringSt topText;
                topText.Append(numbers[1], 17);
                parameter->SetScaleHi(topText);
                return 2;
            }
        }
        parameter->SetAmplifiers(inner);
        return 2;
    }
    return 0;
}

void FSample::RescaleTimeParameter() { RescaleTimeParameter(FindTimeParameter()); }

void FSample::RescaleTimeParameter(GParameter* t)
{
    if (t == nullptr || !t->IsLoaded()) return;
    const SInt32 events = GetNRows();
    if (events <= 0) return;
    const UInt32 r = t->GetDataRange(true);
    const bool unpinned = t->GetShortUnPinned(0) <= r;
    auto value = [&](SInt32 i) -> SInt32 {
        return unpinned ? t->GetShortUnPinned(i) : t->GetShort(i);
    };
    // The new range holds every value: time need not grow to the last event,
    // and a value on the range's edge would read as another time.
    SInt32 top = 0;
    const UInt16* data = t->GetDataPtr();
    if (typeid(*t) == typeid(GParameter) && data != nullptr) {
        // A plain parameter's values are its array, and pinning keeps their
        // order: the largest is the value of the largest stored one. Its
        // place is found from the end, where growing times put it (any place
        // of it gives the same value).
        // Eight running maxima in one vector register.
        using Words8 = UInt16 __attribute__((vector_size(16)));
        Words8 lanes{};
        SInt32 i = 0;
        for (; i + 8 <= events; i += 8) {
            Words8 v;
            std::memcpy(&v, data + i, sizeof v);
            lanes = v > lanes ? v : lanes;
        }
        UInt16 largest = 0;
        for (; i < events; ++i)
            largest = std::max(largest, data[i]);
        for (SInt32 k = 0; k < 8; ++k)
            largest = std::max(largest, static_cast<UInt16>(lanes[k]));
        SInt32 at = events - 1;
        while (data[at] != largest)
            --at;
        top = value(at);
    } else {
        for (SInt32 i = 0; i < events; ++i) top = std::max(top, value(i));
    }
    UInt32 R = 1;
    while (R <= static_cast<UInt32>(top)) R *= 2;
    if (R == r) return;
    const SInt32 n = FindParmIndex(t) + 1;
    // The keys "QY_$PnR" and "$PnR" and the values on the stack.
    char name[40] = {'Q', 'Y', '_'};
    const SInt32 length = ParmKeywordMemo::KeyName(name + 3, n, "R");
    const SStringSt qyKey(name, length + 3);
    SStringSt existing;
    // The names say what SetKeywordValue would work out: "QY_" is no
    // parameter keyword and has no value yet; "$PnR" is parameter n's.
    if (!GetKeywordValue(qyKey, existing, true)) {
        SStringSt fileRange;
        GetParmKeyword(n, "R", fileRange);
        SetKnownKeywordValue(qyKey, fileRange, true, false, 0, true);
    }
    SStringSt text;
    text.Assign(R);
    SetKnownKeywordValue(SStringSt(name + 3, length), text, true, false, n, false);
    t->SetDataRange(R);
}

bool FSample::GetElapsedTime(double& seconds)
{
    seconds = 0.0;
    if (fFCSHeader == nullptr) return false;
    UInt32 start = 0, end = 0;
    fFCSHeader->GetDateTimeValues(start, end);
    if (start == 0 && end == 0) return false;
    if (end < start) return false;
    seconds = static_cast<double>(end - start);
    return true;
}

void FSample::AdjustTimeParameterGain() { AdjustTimeParameterGain(FindTimeParameter()); }

void FSample::AdjustTimeParameterGain(GParameter* t)
{
    if (t == nullptr || t->GetKind() == kParmDerived) return;
    double R = static_cast<double>(t->GetDataRange(true));
    SStringSt name;
    const SInt32 timeLength = TimeParmName.Length();
    const SInt32 cytomationLength = CytomationTimeParmName.Length();
    for (SInt32 n = 1; n <= GetNParms(); ++n) {
        // The names read in place where the table has them: only one of a
        // time name's length is looked at further.
        static constexpr SInt32 kNameKind[1] = {ParmKeywordMemo::kName};
        const char* text = nullptr;
        SInt32 length = 0;
        bool found = false;
        if (TabledParmKeywordTexts(n, kNameKind, &text, &length, &found, 1)) {
            if (!found || (length != timeLength && length != cytomationLength)) continue;
            name.Assign(text, length);
            if (!SParameter::IsTime(name)) continue;
        } else if (!GetParmKeyword(n, "N", ParmKeywordMemo::kName, name) || !SParameter::IsTime(name)) {
            continue;
        }
        char key[40] = {'Q', 'Y', '_'};
        const SStringSt qyKey(key, ParmKeywordMemo::KeyName(key + 3, n, "R") + 3);
        SStringSt range;
        if (!GetKeywordValue(qyKey, range, false)) GetParmKeyword(n, "R", range);
        double fileRange = 0.0;
        static thread_local LastTimeRealText lastRange;
        if (!range.IsEmpty() && TimeRealOf(range, fileRange, lastRange) == 1) R = fileRange;
        break;
    }
    double D = 0.0;
    SStringSt text;
    double x = 0.0;
    static thread_local LastTimeRealText lastStep;
    if (GetKeywordValue(SStringSt("$TIMESTEP"), text, false) && TimeRealOf(text, x, lastStep) == 1) D = R * x;
    if (D <= 0.0) {
        SInt32 ticks = 0;
        if (GetKeywordValue(SStringSt("TimeTicks"), text, false) && text.CopyTo(ticks) == 1)
            D = static_cast<double>(ticks) * R * 0.001;
    }
    if (D <= 0.0) {
        if (GetKeywordValue(SStringSt("Time"), text, false) && text.CopyTo(x) == 1 && x > 0.0) D = x;
    }
    if (D <= 0.0) {
        double elapsed = 0.0;
        if (!GetElapsedTime(elapsed)) return;
        D = elapsed;
        const SInt32 events = GetNRows();
        if (events > 0 && t->IsLoaded()) {
            const SInt32 diff = static_cast<SInt32>(t->GetShort(events - 1)) - t->GetShort(0);
            if (diff > 0) D = R / diff * elapsed;
        }
        if (D <= 0.0) return;
    }
    t->SetGain(static_cast<float>(R / D));
}

float FSample::GetCXPCorrection()
{
    SString sys, cyt;
    GetKeywordValue(SString("$SYS"), sys, false);
    GetKeywordValue(SString("$CYT"), cyt, false);
    if (!sys.StartsWith("CXP") && !cyt.StartsWith("CXP")) return 1.0f;
    GenericPreferences* prefs = SamplePreferences();
    PreferencesRecord defaults;
    return prefs ? prefs->GetPreferenceSource(DT_DXPScalingFactor)->DT_DXPScalingFactor
                 : defaults.DT_DXPScalingFactor;
}

SString FSample::GetUncompTransformMatrix(GParameter* p, SInt32 fallbackIndex)
{
    // Put together on the stack: the name is made once, in a block of its size.
    SStringSt name;
    GetUncompTransformMatrix(p, fallbackIndex, name);
    return SString(static_cast<const SString&>(name));
}

void FSample::GetUncompTransformMatrix(GParameter* p, SInt32 fallbackIndex, SString& name)
{
    if (fDefaultUncompTransform == 0 && p != nullptr && GParameter::IsFluorescenceParameter(p->Name(), p)) {
        name.Assign(kInputTransformGain1Offset1BigWidth);
        return;
    }
    SInt32 idx = FindParmIndex(p);
    if (idx < 0) idx = fallbackIndex;
    if (idx < 0) AssertionFailed("idx >= 0", __FILE__, __LINE__);
    // The range as GetParmKeyword reads it, kept bytes in place.
    SStringSt range;
    const char* text = nullptr;
    SInt32 length = 0;
    if (fParmKeywords != nullptr) {
        ParmKeywordMemo::GetText(*this, fParmKeywords, idx + 1, ParmKeywordMemo::kRange, range, text, length);
    } else {
        GetParmKeyword(idx + 1, "R", range);
        text = range.Data();
        length = range.Length();
    }
    name.Assign(kInputTransformGain1Offset1);
    name.Append(text, length);
}

void FSample::TellNodeParmsInvalid(GParameter** parameters, SInt16 count)
{
    if (fOwner != nullptr) fOwner->OwnerParametersChanged(parameters, count);
}

void FSample::NewCompInvalidate()
{
    std::vector<GParameter*> compensated;
    for (SInt16 i = 0; i < GetNParms(); ++i) {
        GParameter* p = GetParmNoLoad(i);
        if (p != nullptr && p->GetKind() == kParmCompensated) compensated.push_back(p);
    }
    TellParametersChanged(compensated);
}

void FSample::TellParametersChanged(std::vector<GParameter*>& parameters)
{
    TellNodeParmsInvalid(parameters.empty() ? nullptr : parameters.data(), static_cast<SInt16>(parameters.size()));
    // The layouts redraw the sample's items as for a new compensation.
    if (fWorkspaceHost != nullptr) fWorkspaceHost->LayoutCompensationChanged(this);
    if (fWorkspaceHost != nullptr) fWorkspaceHost->SampleAttributesModified(this);
    SampleChangeMessage message{fNode, SString()};
    BroadcastMessage(kSampleChangedMessage, &message);
    StatisticChanged(fNode);
}

bool FSample::FollowWideDataScale()
{
    const WideDataScale now = WideDataScaleOf(SamplePreferences());
    if (SameWideDataScale(now, fWideScale)) return false;
    // The list also keeps a read from widening the range of the names in
    // it; the flags decide only what the file's display keyword leaves open.
    auto differs = [this, &now](GParameter* p) {
        if (IsNameInList(fWideScale.keptLinear, p->Name()) != IsNameInList(now.keptLinear, p->Name())) return true;
        return p->GetDataLength() >= 32 &&
               p->ScaleSettingsSayLog(fWideScale.keptLinear, fWideScale.logFlags) !=
                   p->ScaleSettingsSayLog(now.keptLinear, now.logFlags) &&
               DisplayPreference(p) == 0;
    };
    std::vector<GParameter*> changed;
    bool compensated = false;
    for (SInt16 i = 0; i < GetNParms(); ++i) {
        GParameter* p = GetParmNoLoad(i);
        if (p == nullptr) continue;
        compensated = compensated || p->GetKind() == kParmCompensated;
        if (p->GetKind() == kParmMeasured && p->GetDataLength() > 16 && differs(p)) changed.push_back(p);
    }
    fWideScale = now;
    if (changed.empty()) return false;
    // Compensated values are made from the measured ones.
    for (SInt16 i = 0; compensated && i < GetNParms(); ++i)
        if (GParameter* p = GetParmNoLoad(i); p != nullptr && p->GetKind() == kParmCompensated) changed.push_back(p);
    // Every value and histogram was made on the old scale. A sample not
    // loaded is set up afresh by its next read.
    const bool loaded = DataLoaded();
    Purge(0);
    ClearHistogramCache();
    GHistogram::ReleasePersistentHistogram();
    if (loaded) Reload(true);
    TellParametersChanged(changed);
    return true;
}

// ---- loading one parameter ----------------------------------------------------------------------

bool FSample::LoadParm(GParameter*& parameter)
{
    if (parameter == nullptr)
        return false;
    if (parameter->IsLoaded())
        return true;
    const SInt16 index = FindParmIndex(parameter);
    if (index < 0)
        return false;
    Reload(true);
    // The reload may have made new parameter objects.
    parameter = GetParmNoLoad(index);
    if (parameter == nullptr)
        return false;
    switch (parameter->GetKind()) {
    case kParmDerived: ComputeParm(parameter); break;
    case kParmTSNE: parameter->BlobToSNEData(); break;
    case kParmCompensated:
        // A compensation that cannot run leaves the parameter without values.
        try {
            CalcCompensation(false);
        } catch (const LException& e) {
            // A matrix that cannot be applied says so; a cancel says nothing.
            if (!e.GetErrorString().empty()) NotifyPlainText(SString(e.GetErrorString().c_str()));
        }
        parameter = GetParmNoLoad(index);
        return parameter != nullptr && parameter->IsLoaded();
    default: break;
    }
    return true;
}
