// The sample's keywords: reading (with the computed keyword and QYML
// values), changing (with the effect on parameters, workspace and
// listeners), attributes, and the corrections for some instruments' files.
#include "Source/Sample/FSample.h"

#include "Source/FCSAndRelated/FCSKeywords.h"
#include "Source/FCSAndRelated/FFCSHeader.h"
#include "Source/Gates/UReferentialQYML.h"
#include "Source/Parser/Parser.h"
#include "Source/Preferences/QyntelAppPreferences.h"
#include "Source/Sample/GParameter.h"
#include "Source/Sample/ParmKeywordMemo.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr const char* kQYMLPrefix = "QYML=";
constexpr SInt32 kQYMLPrefixLength = 5;

// Message of StatisticChanged.
constexpr MessageT kStatisticChangedMessage = 'SDel';

// As SString::CopyTo(double), with a range's usual text (a few digits and
// nothing else) read without strtod: such a whole number is exact either way.
SInt32 ReadReal(const SString& text, double& value)
{
    const SInt32 n = text.Length();
    if (n == 0 || n > 15) return text.CopyTo(value);
    const char* d = text.Data();
    UInt64 whole = 0;
    for (SInt32 i = 0; i < n; ++i) {
        if (d[i] < '0' || d[i] > '9') return text.CopyTo(value);
        whole = whole * 10 + static_cast<UInt64>(d[i] - '0');
    }
    value = static_cast<double>(whole);
    return 1;
}

// s begins with the n bytes of prefix (as SString::StartsWith, without its strlen).
bool HasPrefix(const SString& s, const char* prefix, SInt32 n)
{
    return s.Length() >= n && std::memcmp(s.Data(), prefix, static_cast<size_t>(n)) == 0;
}

bool StartsWithAny(const SString& a, const SString& b, const char* const* prefixes)
{
    for (const char* const* p = prefixes; *p != nullptr; ++p)
        if (a.StartsWith(*p) || b.StartsWith(*p)) return true;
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

bool ParmKeywordMemo::LookUp(FSample& sample, SInt32 n, Which which, SString& value, bool raw)
{
    static const char* const kLetters[] = {"R", "D", "DISPLAY", "DISPLAY"};
    char text[32];
    const SInt32 length = KeyName(text, n, kLetters[which]);
    // The bare spelling is the same name without its "$".
    const SInt32 skip = which == kDisplayBare ? 1 : 0;
    const SStringSt key(text + skip, length - skip);
    if (!raw) return sample.GetKeywordValue(key, value, false);
    // Raw, as GetKeywordValue reads it: none of these names is computed.
    FFCSHeader* store = sample.fReadKeywords != nullptr ? sample.fReadKeywords : sample.fFCSHeader;
    if (store == nullptr) {
        value.Clear();
        return false;
    }
    return store->GetKeywordValue(key, value, false);
}

bool ParmKeywordMemo::Get(FSample& sample, ParmKeywordMemo* memo, SInt32 n, Which which, SString& value)
{
    if (memo == nullptr) return LookUp(sample, n, which, value, false);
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
    if (HasPrefix(value, kQYMLPrefix, kQYMLPrefixLength)) {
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

bool ParmKeywordMemo::IndexOf(const SString& name, SInt16& index) const
{
    if (!fIndexKept || &name != fName) return false;
    index = fIndex;
    return true;
}

void ParmKeywordMemo::KeepIndex(const SString& name, SInt16 index)
{
    if (&name != fName) return;
    fIndex = index;
    fIndexKept = true;
}

void ParmKeywordMemo::Forget()
{
    fIndexKept = false;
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
    FFCSHeader* store = fReadKeywords != nullptr ? fReadKeywords : fFCSHeader;
    if (store == nullptr) {
        value.Clear();
        return false;
    }
    const bool found = store->GetKeywordValue(name, value, false);
    if (raw || !found) return found;
    if (HasPrefix(value, kQYMLPrefix, kQYMLPrefixLength)) {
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
    SString current;
    if (GetKeywordValue(name, current, false) && current.IsEqual(value)) return true;

    const SInt32 n = IsParameterKeyword(name);
    if (n > 0 && name.Length() > 0) {
        SString parmName;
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
    const bool added = fFCSHeader->SetKeywordValue(name, value);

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
    SString sys, cyt;
    GetKeywordValue(SString(FCSKeywords[kFCS_SYS]), sys, false);
    GetKeywordValue(SString(FCSKeywords[kFCS_CYT]), cyt, false);

    static const char* const kTenBitMakers[] = {"Cytomics", "EXPO V2", "BCI", "CXP", nullptr};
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
    static const char* const kScaledMakers[] = {"CXP", "Gallios", "Navios", nullptr};
    if (F == 1.0f || !StartsWithAny(sys, cyt, kScaledMakers)) return;
    // A file this system wrote carries the corrected scale already: a second
    // correction would divide its offsets by F once more.
    SString done;
    if (GetKeywordValue(sQY_CXPScaleCorrection, done, true) && done.IsEqual(SString("Yes"))) return;

    const float correction = GetCXPCorrection();
    for (SInt16 i = 0; i < GetNParms(); ++i) {
        GParameter* p = GetParm(i, false);
        if (p == nullptr) continue;
        GParameter* u = UncompensatedEquivalent(p);
        if (p->GetDataLength() <= 16 && (u == nullptr || u->GetDataLength() <= 16)) continue;
        p->SetGain(p->GetGain() * correction);
        p->SetLogDecadesOffset(p->GetDecades(), static_cast<float>(p->GetLogOffset()) / F, false);
        if (p->HasCustomLookup()) SetNewCustomDefaultTransform(p);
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
        bool found = false;
        if (SParameter::IsTime(name)) {
            SStringSt qyKey("QY_$P");
            qyKey.Append(n);
            qyKey.Append("R");
            found = keyword(qyKey, rangeText);
        }
        if (!found) found = GetParmKeyword(n, "R", rangeText);
        double real = 0;
        if (found && ReadReal(rangeText, real) == 1) {
            if (real > 4000000000.0) {
                shift = 32;
            } else if (real >= 1) {
                const UInt32 R = static_cast<UInt32>(real);
                shift = static_cast<SInt16>(std::floor(std::log2(static_cast<double>(R))));
                if (static_cast<UInt64>(R) > (UInt64{1} << shift)) {
                    ++shift;
                    roundedUp = true;
                }
            }
        }
        if (f32BitLogScaleTopEnd) {
            const float d = GParameter::IsPulseArea(name) ? areaDecades : otherDecades;
            gain = static_cast<float>(std::ldexp(1.0, shift) * std::pow(10.0, -(d + f32BitTopDecadeOffset)));
        }
        if (manual != nullptr) {
            // The first display keyword present, in this order, asks for a manual scale or not.
            static const ParmKeywordMemo::Which kOrder[] = {ParmKeywordMemo::kDisplayBare, ParmKeywordMemo::kDisplayLong,
                                                            ParmKeywordMemo::kDisplay};
            SStringSt display;
            for (ParmKeywordMemo::Which which : kOrder) {
                if (!ParmKeywordMemo::Get(*this, fParmKeywords, n, which, display)) continue;
                display.ToUpper();
                *manual = display.StartsWith("MANUAL");
                break;
            }
        }
    }
    // Only a 31-bit range is fixed for this cytometer.
    SStringSt cyt;
    if (shift == 31 && keyword(SString("$CYT"), cyt)) {
        cyt.ToUpper();
        if (cyt.StartsWith("YETI")) {
            gain = 1.0f;
            areaDecades = otherDecades = static_cast<float>(std::log10(std::ldexp(1.0, 31)));
        }
    }
}

SInt16 FSample::KeywordParmIndex(const SString& name)
{
    SInt16 index = -1;
    if (fParmKeywords != nullptr && fParmKeywords->IndexOf(name, index)) return index;
    index = [&]() -> SInt16 {
        if (fReadParms == nullptr) {
            // The index alone: fetching the parameter would also touch the sample.
            const SInt16 named = NamedParmIndex(name);
            if (named >= 0) return named;
            GParameter* parameter = FindParmByName(name, false);
            return parameter ? FindParmIndex(parameter) : -1;
        }
        // During a read: the reader's parameters, the exact name first.
        for (int pass = 0; pass < 2; ++pass) {
            for (SInt32 i = 0; i < fReadParms->GetCount(); ++i) {
                GParameter* p = (*fReadParms)[i];
                if (p != nullptr && (pass == 0 ? p->IsNamedNoCase(name) : p->Name().IsEqualCaseless(name)))
                    return static_cast<SInt16>(i);
            }
        }
        return -1;
    }();
    if (fParmKeywords != nullptr) fParmKeywords->KeepIndex(name, index);
    return index;
}
