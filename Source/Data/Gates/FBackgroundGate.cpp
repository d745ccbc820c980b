/*
 * Holds a gate as three parallel lists, in which one index gives a parameter name, its threshold
 * and its side, and saves and restores them in binary and in XML. The rest deals with the n x n
 * break-point tables such gates are computed with. One routine measures a table from pairs of low
 * and high control populations, and another reads a table back out of a compensation matrix's
 * text. The functions that create gates for one or two parameters pack their arguments into arrays
 * and pass them to the general one, which obtains the gate from the gate manager and adds a
 * population for it.
 */
#include "Source/Data/Gates/FBackgroundGate.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacErrors.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/Strings/SXMLDamage.h"
#include "SClass/Strings/SXMLElement.h"
#include "SClass/Strings/StringUtilities.h"
#include "SClass/Utilities/SAnimationCursor.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/GateNodeCreation.h"
#include "Source/Data/Gates/GatePopulationAccess.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Sample/FCalcDimMgr.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/GraphWindow/GraphTypes.h"
#include "Source/Data/Parameters/GParameter.h"
#include "SClass/Utilities/Pic.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>

const char* const XMLElem_GT_BG_Basis = "BasisInformation";
const char* const XMLAttr_GT_BG_Parameter = "parameter";
const char* const XMLAttr_GT_BG_Value = "value";
const char* const XMLAttr_GT_BG_Positive = "positive";
const char* const kBackgroundInfoTag = "BackgroundInfo";

// The log ratio of two percentiles is divided by this, so 0.5 doubles it: a tenfold rise in the
// percentile lowers the break point a hundredfold.
const float kLogSlope = 0.5f;
// Used as a ratio, not a difference: the high percentile must be more than twice the low one
// before a break point is computed.
const float kMinSignificantDifference = 2.0f;

namespace {

// No compensation matrix has more parameters than this.
constexpr size_t kMaxTableParameters = 4096;

// Accepts CR, LF and CR LF as line ends, mixed freely, and keeps empty lines, so that line
// positions stay meaningful to the parser. Empty text gives one empty line, and text ending in a
// line break gives an extra empty line at the end.
std::vector<std::string> SplitLines(const SString& text)
{
    std::vector<std::string> lines;
    const std::string s(text.Data(), static_cast<size_t>(text.Length()));
    size_t start = 0;
    while (start <= s.size()) {
        size_t end = s.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = s.size();
        lines.push_back(s.substr(start, end - start));
        // Steps over the LF of a CR LF pair; otherwise the pair would count as two breaks and put
        // a blank line between rows.
        if (end < s.size() && s[end] == '\r' && end + 1 < s.size() && s[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
    return lines;
}

}  // namespace

FBackgroundGate::FBackgroundGate() { Init(); }

// Both arrays must hold at least names.GetCount() entries, since the name count alone decides how
// much is copied.
FBackgroundGate::FBackgroundGate(const SStringArray& names, const float* thresholds,
                                 const unsigned char* positive)
    : fBackgroundParms(names)
{
    Init();
    const size_t n = static_cast<size_t>(names.GetCount());
    fThresholds.assign(thresholds, thresholds + n);
    fPositive.assign(positive, positive + n);
}

FBackgroundGate::FBackgroundGate(const FBackgroundGate& source, SInt16 gateBit,
                                 FPopulationNode* population)
    : FGate(source, gateBit, population),
      fBackgroundParms(source.fBackgroundParms),
      fThresholds(source.fThresholds),
      fPositive(source.fPositive)
{
    Init();
}

FBackgroundGate::FBackgroundGate(UInt32, SCommonStreamIO& stream, FSample* sample)
{
    Init();
    if (!fBackgroundParms.StreamFrom(stream))
        Throw_(err_BadStreamData);
    const SInt32 n = fBackgroundParms.GetCount();
    const SInt64 left = static_cast<SInt64>(stream.GetLength()) - stream.GetMarker();
    // An entry takes five bytes, a four-byte float and a one-byte side, so 100 names need 500
    // bytes still in the stream. Checking before the lists are sized keeps a damaged count from
    // causing a huge allocation, and the 64-bit product cannot overflow.
    if (static_cast<SInt64>(n) * 5 > left)
        Throw_(err_BadStreamData);
    fThresholds.assign(static_cast<size_t>(n), 0.0f);
    fPositive.assign(static_cast<size_t>(n), 0);
    for (SInt32 i = 0; i < n; ++i)
        stream >> fThresholds[static_cast<size_t>(i)] >> fPositive[static_cast<size_t>(i)];
    InitStainNames(sample);
}

FBackgroundGate::~FBackgroundGate() = default;

void FBackgroundGate::Init() { fGateType = kGateTypeBackground; }

// Hands out pointers into the gate's own storage, not copies. Writing through them changes the
// gate, and reading the gate from XML again can leave the two array pointers dangling.
void FBackgroundGate::GetComputeInfo(SStringArray*& names, float*& thresholds,
                                     unsigned char*& positive)
{
    names = &fBackgroundParms;
    thresholds = fThresholds.data();
    positive = fPositive.data();
}

void FBackgroundGate::GetParmNames(SStringArray& names)
{
    names = fBackgroundParms;
    FSample* sample = fPopulation ? GatePopulationAccess::Get().ParentSample(fPopulation) : nullptr;
    // Indexing at the current count appends an entry. The marker is added only when the population
    // has a parent sample whose matrix carries no background information, so callers can get one
    // name more than the gate has parameters.
    if (sample && !FCalcDimMgr::HasBackgroundInfo(sample->GetCompensatorID()))
        names[names.GetCount()]->Assign('\xD0');
}

// Stain names are looked up again from the sample and stored at the parameter's own index. A
// parameter the sample lacks is skipped without shifting the later ones.
void FBackgroundGate::InitStainNames(FSample* sample)
{
    fStainNames.Clear();
    if (!sample)
        return;
    const SInt32 n = fBackgroundParms.GetCount();
    for (SInt32 i = 0; i < n; ++i) {
        if (GParameter* p = sample->FindParmByName(*fBackgroundParms[i], false))
            p->GetStain(*fStainNames[i]);
    }
}

// The base comparison must pass before the cast, which expects a background gate. Lists are
// compared in order and thresholds exactly, so the same parameters in a different order do not
// count as equivalent.
bool FBackgroundGate::IsGateEquivalent(FGate* other)
{
    if (!FGate::IsGateEquivalent(other))
        return false;
    auto* gate = dynamic_cast<FBackgroundGate*>(other);
    AssertMsg_(gate, "comparator");
    return fBackgroundParms == gate->fBackgroundParms && fThresholds == gate->fThresholds &&
           fPositive == gate->fPositive;
}

void FBackgroundGate::WriteSelf(SCommonStreamIO& stream)
{
    FGate::WriteSelf(stream);
    if (!fBackgroundParms.StreamTo(stream))
        Throw_(writErr);
    // Threshold and side are written in alternation because the stream constructor reads them back
    // in pairs; writing one whole array after the other would break that.
    for (size_t i = 0; i < fThresholds.size(); ++i)
        stream << fThresholds[i] << fPositive[i];
}

void FBackgroundGate::StreamSelfToXML(SXMLElement* element)
{
    FGate::StreamSelfToXML(element);
    const SInt32 n = fBackgroundParms.GetCount();
    for (SInt32 i = 0; i < n; ++i) {
        auto basis = std::make_unique<SXMLElement>(SString(XMLElem_GT_BG_Basis), 0);
        basis->AddAttribute(XMLAttr_GT_BG_Parameter, *fBackgroundParms[i]);
        basis->Add(XMLAttr_GT_BG_Value, static_cast<double>(fThresholds[static_cast<size_t>(i)]));
        basis->Add(XMLAttr_GT_BG_Positive, fPositive[static_cast<size_t>(i)] != 0);
        // Until this point the unique_ptr frees the element if adding an attribute throws; release
        // gives up that ownership to the parent element.
        element->AddElement(basis.release());
    }
}

// Rejects NaN and infinite thresholds; a gate without parameters passes.
bool FBackgroundGate::HasValuesInRange() const
{
    return std::all_of(fThresholds.begin(), fThresholds.end(), [](float t) { return std::isfinite(t); });
}

void FBackgroundGate::StreamSelfFromXML(SXMLElement* element, const SXMLReadContext& context)
{
    if (!element)
        return;
    FGate::StreamSelfFromXML(element, context);
    // The three lists are emptied together and then grow by one entry per basis element, which
    // keeps their indices aligned and makes a repeated read replace the old contents.
    fBackgroundParms.Clear();
    fThresholds.clear();
    fPositive.clear();
    SXMLElement* basis = nullptr;
    while (element->GetNextUnreadElement(XMLElem_GT_BG_Basis, basis) && basis) {
        SString name;
        basis->GetAttributeValue(XMLAttr_GT_BG_Parameter, name);
        double value = 0;
        bool positive = false;
        GetWholeNumber(basis, XMLAttr_GT_BG_Value, value, 0.0);
        basis->Get(XMLAttr_GT_BG_Positive, positive, false);
        *fBackgroundParms[fBackgroundParms.GetCount()] = name;
        fThresholds.push_back(static_cast<float>(value));
        fPositive.push_back(positive ? 1 : 0);
    }
}

// ---- break-point tables ----------------------------------------------------------

void GetBackgroundSpec(FSample* sample, SStringArray& names, std::vector<float>& table)
{
    names.Clear();
    table.clear();
    SString spec;
    // With no sample the text stays empty, and the parser then throws err_BadStreamData.
    if (sample)
        FCalcDimMgr::FindByID(sample->GetCompensatorID(), spec, sample);
    ParseBackgroundSpec(spec, names, table);
}

// Expects a first line that is ignored, a line with prefix and suffix separated by a tab, a line
// of tab-separated names, and later a line starting with the background tag followed by n rows of
// n numbers. Anything short of that throws, and the output lists may then be partly filled.
void ParseBackgroundSpec(const SString& spec, SStringArray& names, std::vector<float>& table)
{
    names.Clear();
    table.clear();
    if (spec.IsEmpty())
        Throw_(err_BadStreamData);
    const std::vector<std::string> lines = SplitLines(spec);
    if (lines.size() < 3)
        Throw_(err_BadStreamData);
    const std::string& affixes = lines[1];
    const size_t tab = affixes.find('\t');
    const std::string prefix = affixes.substr(0, tab);
    const std::string suffix = tab == std::string::npos ? std::string() : affixes.substr(tab + 1);
    for (const std::string& name : SplitAt(lines[2], '\t')) {
        if (name.empty())
            continue;
        // With a prefix of "<" and a suffix of ">", the listed name "FL1" becomes "<FL1>". Without
        // a tab the whole line is the prefix and the suffix is empty.
        const std::string full = prefix + name + suffix;
        *names[names.GetCount()] = SString(full.data(), static_cast<SInt32>(full.size()));
    }
    const size_t n = static_cast<size_t>(names.GetCount());
    // Bounds n before n * n floats are allocated.
    if (n > kMaxTableParameters)
        Throw_(err_BadStreamData);
    size_t row = 3;
    while (row < lines.size() && lines[row].compare(0, 14, kBackgroundInfoTag) != 0)
        ++row;
    // The tag line must exist and have at least n lines after it, so the row indexing below stays
    // inside the list.
    if (row >= lines.size() || lines.size() - row - 1 < n)
        Throw_(err_BadStreamData);
    table.assign(n * n, 0.0f);
    for (size_t i = 0; i < n; ++i) {
        size_t j = 0;
        for (const std::string& cell : SplitAt(lines[row + 1 + i], '\t')) {
            // Blank cells, such as those left by doubled or trailing tabs, do not use up a column.
            // Cells beyond the nth are ignored, while a row with fewer than n numbers throws.
            if (cell.find_first_not_of(" ") == std::string::npos)
                continue;
            if (j == n)
                break;
            errno = 0;
            char* end = nullptr;
            const double v = std::strtod(cell.c_str(), &end);
            if (end == cell.c_str())
                Throw_(err_BadStreamData);
            table[i * n + j++] = static_cast<float>(v);
        }
        if (j != n)
            Throw_(err_BadStreamData);
    }
}

// Gives the larger of medHigh * (pLow / pHigh)^2 and medLow, worked out in logarithms. For pLow
// 10, pHigh 100, medHigh 10000 and medLow 5 the exponent is (1 - 2) / 0.5 + 4 = 2, so the result
// is 100; with medLow 500 it would be 500.
double ComputeBreakPoint(double pLow, double pHigh, double medLow, double medHigh)
{
    // Written as a negated comparison so that a NaN percentile also gives 0. Past this test a
    // positive pLow guarantees a positive pHigh, which is why only pLow is checked before the
    // logarithms.
    if (!(pHigh > static_cast<double>(kMinSignificantDifference) * pLow))
        return 0.0;
    // Compensated values can be 0 or negative; a logarithm that does not
    // exist drops its term instead of making the table NaN.
    const double none = -std::numeric_limits<double>::infinity();
    const double modelled = pLow > 0.0 && medHigh > 0.0
                                ? (std::log10(pLow) - std::log10(pHigh)) / static_cast<double>(kLogSlope) +
                                      std::log10(medHigh)
                                : none;
    const double floor = medLow > 0.0 ? std::log10(medLow) : none;
    const double exponent = std::max(modelled, floor);
    // If both terms were dropped the exponent is minus infinity, and the break point is 0.
    return std::isfinite(exponent) ? std::pow(10.0, exponent) : 0.0;
}

// Needs n control records and room for n * n doubles. Row i belongs to control pair i and column j
// to the parameter of record j. The table is written only after the last progress tick, so a
// cancelled run returns false and leaves it untouched.
bool ComputeBreakPoints(SInt32 matrixID, float percentile, SInt32 n, double* table, CompensatorRec* controls)
{
    constexpr SInt16 kComputingMatrixTitle = 41;
    if (n <= 0)
        return true;
    SAnimationCursor cursor(0, 0, 0, kComputingMatrixTitle);
    // One step per control pair compensated plus one per table cell: 3 parameters make 3 + 9 = 12
    // steps.
    const float steps = static_cast<float>(n) + static_cast<float>(n) * static_cast<float>(n);
    float done = 0.0f;
    auto tick = [&]() { return cursor.DoTick(done++ / steps, 1.0f / steps); };

    for (SInt32 i = 0; i < n; ++i) {
        if (tick())
            return false;
        // Every control is compensated before any statistic is taken, because the medians and
        // percentiles below are read from the compensated parameters.
        FCalcDimMgr::DoComp(matrixID, controls[i].low);
        FCalcDimMgr::DoComp(matrixID, controls[i].high);
    }
    // The compensated parameter of record i is "<name>".
    std::vector<SString> names(static_cast<size_t>(n));
    for (SInt32 i = 0; i < n; ++i) {
        names[static_cast<size_t>(i)].Assign("<");
        if (controls[i].name != nullptr)
            names[static_cast<size_t>(i)].Append(*controls[i].name);
        names[static_cast<size_t>(i)].Append(">");
    }
    std::vector<double> medLow(static_cast<size_t>(n)), medHigh(static_cast<size_t>(n));
    std::vector<double> pLow(static_cast<size_t>(n) * n), pHigh(static_cast<size_t>(n) * n);
    bool enough = false;
    IGatePopulationAccess& populations = GatePopulationAccess::Get();
    for (SInt32 i = 0; i < n; ++i) {
        FPopulationNode* low = controls[i].low;
        FPopulationNode* high = controls[i].high;
        Assert_(low != nullptr && high != nullptr);
        // Medians are taken in the control's own parameter, percentiles in the parameter of each
        // column.
        medLow[static_cast<size_t>(i)] = populations.Median(low, names[static_cast<size_t>(i)], enough);
        medHigh[static_cast<size_t>(i)] = populations.Median(high, names[static_cast<size_t>(i)], enough);
        for (SInt32 j = 0; j < n; ++j) {
            if (tick())
                return false;
            const size_t k = static_cast<size_t>(i) * n + j;
            pLow[k] = populations.Percentile(low, names[static_cast<size_t>(j)], percentile, enough);
            pHigh[k] = populations.Percentile(high, names[static_cast<size_t>(j)], percentile, enough);
        }
    }
    for (SInt32 i = 0; i < n; ++i)
        for (SInt32 j = 0; j < n; ++j) {
            const size_t k = static_cast<size_t>(i) * n + j;
            // A parameter sets no break point on itself, so the diagonal is 0.
            table[k] = i == j ? 0.0
                              : ComputeBreakPoint(pLow[k], pHigh[k], medLow[static_cast<size_t>(i)],
                                                  medHigh[static_cast<size_t>(i)]);
        }
    return true;
}

bool FBackgroundGate::CreateNewSingleBackgroundGate(FAnalysisNode* parent, SString parameter,
                                                    float threshold, unsigned char positive,
                                                    SString& prefix)
{
    SString name(prefix);
    name.Append(parameter);
    name.Append(positive ? '+' : '-');
    // The user is asked for a name only when no prefix was given, with a suggestion such as "CD4+"
    // for the positive side of CD4. Declining returns false before a gate is made.
    if (prefix.Length() == 0 && !GatePopulationAccess::Get().AskNewGateName(parent, name)) return false;
    SStringArray names;
    *names[0] = parameter;
    return CreateNewBackgroundGate(name, parent, names, &threshold, &positive) != nullptr;
}

// Both arrays need one entry per name. Without a gate manager for the parent, or if it returns no
// gate, the result is null and no population is added.
FPopulationNode* FBackgroundGate::CreateNewBackgroundGate(SString& name, FAnalysisNode* parent,
                                                          SStringArray& names, float* thresholds,
                                                          unsigned char* positive)
{
    FGateMgr* mgr = nullptr;
    GateSampleOf(parent, mgr);
    FBackgroundGate* gate = mgr ? mgr->MakeBackgroundGate(names, thresholds, positive) : nullptr;
    return gate ? AddGatePopulation(gate, parent, name) : nullptr;
}

FPopulationNode* FBackgroundGate::CreateNewDoubleBackgroundGate(
    SString& name, FAnalysisNode* parent, SString parameter1, float threshold1,
    unsigned char positive1, SString parameter2, float threshold2, unsigned char positive2)
{
    SStringArray names;
    *names[0] = parameter1;
    *names[1] = parameter2;
    float thresholds[2] = {threshold1, threshold2};
    unsigned char positive[2] = {positive1, positive2};
    return CreateNewBackgroundGate(name, parent, names, thresholds, positive);
}
