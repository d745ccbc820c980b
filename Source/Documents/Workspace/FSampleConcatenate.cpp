// Concatenation: the events of several populations written into one new FCS
// file. The job names its populations by sample identity and population
// path; they are found again here, and those that are gone are left out and
// reported.
#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/DateTimeUtils.h"
#include "Platform/Toolbox/Files.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FilesAndStreams/SafeFileName.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/FunctionLibraries/SFileNotices.h"
#include "SClass/FunctionLibraries/StatisticsFunctions.h"
#include "SClass/Strings/SStringFormat.h"
#include "SClass/Utilities/SAnimationCursor.h"
#include "Source/Data/FCSAndRelated/FCSKeywords.h"
#include "Source/Data/FCSAndRelated/FFCSHeader.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/GateMaskManager.h"
#include "Source/Data/Gates/SMemberMgr.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Analysis/Workspace/Nodes/ConcatenationRecord.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleWrite.h"
#include "Source/Data/Sample/USampleConcatenation.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Documents/Workspace/FSampleConcatenate.h"
#include "Source/Analysis/Workspace/Nodes/IAnalysisHost.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr SInt16 kNoticeFileTooLarge = 195;
constexpr SInt16 kTaskTitleExportingData = 2;
constexpr double kMaxConcatenatedWords = 2000000000.0;
// The file streams address their files with 32-bit offsets.
constexpr double kMaxConcatenatedBytes = 2147483647.0 - 65536.0;
// Time is written in ticks of the finest time channel of the parts
// (ChooseTimeStep).
constexpr double kTimeRange = 32768.0;
// Ticks a 32-bit real holds exactly.
constexpr double kRealTimeTicks = 16777216.0;
constexpr double kLinearKeywordRange = 4096.0;
constexpr unsigned char kDelimiter = '\\';

// A population found again: its sample, its node (null for the whole
// sample) and its event counts.
struct ResolvedPopulation {
    FSample* sample = nullptr;
    FPopulationNode* node = nullptr;
    SInt32 members = 0;   // the population's whole count
    SInt32 count = 0;     // what it gives: members, or at most maxEvents
    std::vector<float> keywordValues;
    double startOffset = 0.0;   // its start, seconds after the file's
    double lastTime = 0.0;      // its latest time value, seconds after its own start
};

struct KeywordParameter {
    SString name;
    float maximum = 0.0f;
    float minimum = 0.0f;
    bool log = false;
    double step = 0.0;
};

// An open data fork, closed on every path.
class StOpenFork {
public:
    explicit StOpenFork(const FSSpec& file)
    {
        ThrowIfOSErr_(FSpOpenDF(&file, fsRdWrPerm, &fRef));
    }
    ~StOpenFork()
    {
        if (fRef != 0) FSClose(fRef);
    }
    // Closes the fork; raises the error of a close that lost data.
    void Close()
    {
        const SInt16 ref = fRef;
        fRef = 0;
        ThrowIfOSErr_(FSClose(ref));
    }
    StOpenFork(const StOpenFork&) = delete;
    StOpenFork& operator=(const StOpenFork&) = delete;
    void WriteAt(SInt64 offset, const void* data, size_t n)
    {
        ThrowIfOSErr_(SetFPos64(fRef, fsFromStart, offset));
        Write(data, n);
    }
    void Write(const void* data, size_t n)
    {
        SInt32 count = static_cast<SInt32>(n);
        ThrowIfOSErr_(FSWrite(fRef, &count, data));
    }

private:
    SInt16 fRef = 0;
};


SString RightJustified(SInt64 value)
{
    SString out;
    out.Append(static_cast<SInt32>(value));
    out.RightJustify(kFCSOffsetValueWidth);
    return out;
}

bool KeywordAsFloat(FSample* sample, const SString& keyword, float& value)
{
    SString text;
    value = 0.0f;
    if (!sample->GetKeywordValue(keyword, text, false)) return false;
    text.CopyTo(value);
    return true;
}

// When a sample's acquisition began and ended, in seconds since 1904, from
// $DATE, $BTIM and $ETIM (an end before the start ran past midnight). False
// without a date and start the calendar knows.
bool AcquisitionSpan(FSample* sample, SInt64& start, SInt64& end)
{
    SString date, begin, finish;
    if (!sample->GetKeywordValue(SString(FCSKeywords[kFCS_DATE]), date, false) ||
        !sample->GetKeywordValue(SString(FCSKeywords[kFCS_BTIM]), begin, false))
        return false;
    // "21 Dec 2010" is written with blanks by some instruments.
    date.Trim();
    for (SInt32 i = 0; i < date.Length(); ++i)
        if (date.Data()[i] == ' ' || date.Data()[i] == '/') date.Replace(i, 1, "-");
    SString year, month, day;
    GetYMD(date, year, month, day);
    SInt32 y = 0, m = 0, d = 0;
    year.CopyTo(y);
    month.CopyTo(m);
    day.CopyTo(d);
    SInt32 b = 0;
    if (y < 1904 || y > 2039 || m < 1 || m > 12 || d < 1 || d > 31 || !StringTimeToSeconds(begin, b)) return false;
    DateTimeRec when{};
    when.year = static_cast<SInt16>(y);
    when.month = static_cast<SInt16>(m);
    when.day = static_cast<SInt16>(d);
    UInt32 midnight = 0;
    DateToSeconds(&when, &midnight);
    start = static_cast<SInt64>(midnight) + b;
    SInt32 e = 0;
    end = start;
    if (sample->GetKeywordValue(SString(FCSKeywords[kFCS_ETIM]), finish, false) && StringTimeToSeconds(finish, e))
        end = static_cast<SInt64>(midnight) + e + (e < b ? 86400 : 0);
    return true;
}

// "yyyy-mm-ddThh:mm:ss" of seconds since 1904.
SString ISODateTime(SInt64 seconds)
{
    DateTimeRec d{};
    SecondsToDate(static_cast<UInt32>(seconds), &d);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", d.year, d.month, d.day, d.hour, d.minute,
                  d.second);
    return SString(text);
}

bool MatricesDiffer(FSample* a, FSample* b)
{
    if (a->GetCompensatorID() != b->GetCompensatorID()) return true;
    if (a->GetCompensatorID() != -1) return false;
    UInt32 ha = 0, hb = 0;
    a->GetMatrixHashValue(ha);
    b->GetMatrixHashValue(hb);
    return ha != hb;
}

// Whether a part's parameter lies on the receiving sample's scale, so that
// its channels mean there what they mean in the part.
bool ScalesAlike(GParameter* own, GParameter* stated)
{
    if (own == stated) return true;
    return own->GetDataRange(false) == stated->GetDataRange(false) && own->IsLog() == stated->IsLog() &&
           (own->IsLog() ? own->GetDecades() == stated->GetDecades() && own->GetLogOffset() == stated->GetLogOffset()
                         : own->GetGain() == stated->GetGain()) &&
           !own->HasCustomLookup() && !stated->HasCustomLookup();
}

// A normal deviate of the given spread, kept within ±limit.
double ClampedNormal(std::mt19937& random, double deviation, double limit)
{
    if (!(deviation > 0.0) || !std::isfinite(deviation)) return 0.0;
    std::normal_distribution<double> normal(0.0, deviation);
    return std::clamp(normal(random), -limit, limit);
}

void PutFloat(std::vector<char>& out, float value)
{
    const UInt32 bits = std::bit_cast<UInt32>(value);
    const char b[4] = {static_cast<char>(bits >> 24), static_cast<char>(bits >> 16), static_cast<char>(bits >> 8),
                       static_cast<char>(bits)};
    out.insert(out.end(), b, b + 4);
}

void PutShort(std::vector<char>& out, double value)
{
    const UInt16 v = static_cast<UInt16>(std::clamp(value, 0.0, 65535.0));
    out.push_back(static_cast<char>(v >> 8));
    out.push_back(static_cast<char>(v));
}

class ConcatenationWriter {
public:
    ConcatenationWriter(FSample& receiver, ConcatenationJob& job) : fReceiver(receiver), fJob(job) {}
    void Run();

private:
    void Resolve();
    void ChooseParameters();
    void KeywordRanges();
    // False when the file would be too large (nothing written).
    bool WriteFile();
    void WritePopulation(StOpenFork& fork, ResolvedPopulation& population, SInt64& written);
    void ChooseTimeStep();
    void Report();

    FSample& fReceiver;
    ConcatenationJob& fJob;
    std::vector<ResolvedPopulation> fPopulations;
    SStringArray fMissing;
    bool fMixed = false;
    bool fFloat = false;
    std::vector<SString> fParameterNames;
    std::vector<SInt16> fParameterIndexes;
    SInt32 fTimeParameter = -1;
    std::vector<KeywordParameter> fKeywords;
    SInt64 fTotal = 0;
    SString fDATE, fBTIM, fETIM;
    SInt64 fSpanStart = 0, fSpanEnd = 0;
    bool fSpanKnown = false;
    SString fTimeStep;        // seconds per tick, as written
    SString fTimeRange;       // $PnR of the time parameter
    double fSecondsPerTick = 1.0;
    std::mt19937 fRandom{std::random_device{}()};
};

void ConcatenationWriter::Resolve()
{
    IAnalysisHost* host = AnalysisHostOf(fReceiver.GetWorkspace());
    for (const ConcatenationPopulation& p : fJob.populations) {
        ResolvedPopulation r;
        r.sample = host != nullptr ? host->SampleByID(p.sample) : nullptr;
        if (r.sample == nullptr && p.sample.sampleID == fReceiver.GetSampleID().sampleID) r.sample = &fReceiver;
        if (r.sample != nullptr && r.sample->WasDeleted()) r.sample = nullptr;
        if (r.sample != nullptr && !p.path.IsEmpty()) {
            r.node = FindConcatenationPopulation(r.sample->GetNode(), p.path);
            if (r.node == nullptr) r.sample = nullptr;
        }
        if (r.sample == nullptr) {
            SString name;
            SString number;
            p.sample.ConvertToString(number);
            name.Assign(p.path.IsEmpty() ? number : p.path);
            if (!p.path.IsEmpty()) {
                name.Append(" (");
                name.Append(number);
                name.Append(")");
            }
            fMissing.InsertItemAt(fMissing.GetCount(), name);
            continue;
        }
        if (r.node != nullptr) {
            if (r.node->Count(true) < 0) r.node->RecalculateSelf(true);
            r.count = r.node->Count(true);
        } else {
            if (r.sample->GetNRows() <= 0) r.sample->Reload(true);
            r.count = r.sample->GetNRows();
        }
        if (r.count < 0) r.count = 0;
        r.members = r.count;
        if (!fJob.allEvents) r.count = std::min(r.count, std::max<SInt32>(fJob.maxEvents, 0));
        fTotal += r.count;
        fPopulations.push_back(r);
    }
}

void ConcatenationWriter::ChooseParameters()
{
    FSample* first = fPopulations.front().sample;
    for (size_t i = 1; i < fPopulations.size() && !fMixed; ++i) {
        FSample* s = fPopulations[i].sample;
        if (s != first && MatricesDiffer(first, s)) fMixed = true;
    }
    SString type;
    fReceiver.GetKeywordValue(SString(FCSKeywords[kFCS_DATATYPE]), type, false);
    type.ToUpper();
    fFloat = type.StartsWith('F');

    for (SInt16 i = 0; i < fReceiver.GetNParms(); ++i) {
        GParameter* p = fReceiver.GetParm(i, false);
        if (p == nullptr || p->IsEventNumber()) continue;
        SString name;
        p->GetName(name);
        if (GParameter::IsFluorescenceParameter(name, p) && p->IsCompensated() != fMixed) continue;
        bool everywhere = true;
        for (const ResolvedPopulation& r : fPopulations)
            if (r.sample->FindParmByName(name, false) == nullptr) everywhere = false;
        if (!everywhere) continue;
        if (p->IsTime()) fTimeParameter = static_cast<SInt32>(fParameterNames.size());
        fParameterNames.push_back(name);
        fParameterIndexes.push_back(i);
    }

    // Integer output writes channels on the receiving sample's scales: a part
    // whose parameter lies on another scale (another instrument's range,
    // gain or log scale), or a scale no standard keyword describes, would
    // give channels that read back as other values. Such a file holds reals.
    for (size_t i = 0; i < fParameterNames.size() && !fFloat; ++i) {
        if (static_cast<SInt32>(i) == fTimeParameter) continue;
        GParameter* stated = fReceiver.GetParm(fParameterIndexes[i], false);
        if (FCSChannelsNeedReals(stated)) fFloat = true;
        for (const ResolvedPopulation& r : fPopulations) {
            GParameter* own = r.sample->FindParmByName(fParameterNames[i], false);
            if (own != nullptr && !ScalesAlike(own, stated)) fFloat = true;
        }
    }

    // The span of acquisition, by calendar: the earliest start gives $DATE
    // and $BTIM, the latest end $ETIM, and each file's times count from the
    // earliest start. A file without a date and time starts with the span.
    FSample* s0 = fPopulations.front().sample;
    s0->GetKeywordValue(SString(FCSKeywords[kFCS_DATE]), fDATE, false);
    s0->GetKeywordValue(SString(FCSKeywords[kFCS_BTIM]), fBTIM, false);
    s0->GetKeywordValue(SString(FCSKeywords[kFCS_ETIM]), fETIM, false);
    std::vector<SInt64> starts(fPopulations.size(), 0);
    std::vector<bool> known(fPopulations.size(), false);
    for (size_t i = 0; i < fPopulations.size(); ++i) {
        FSample* s = fPopulations[i].sample;
        SInt64 start = 0, end = 0;
        if (!AcquisitionSpan(s, start, end)) continue;
        starts[i] = start;
        known[i] = true;
        if (!fSpanKnown || start < fSpanStart) {
            fSpanStart = start;
            s->GetKeywordValue(SString(FCSKeywords[kFCS_DATE]), fDATE, false);
            s->GetKeywordValue(SString(FCSKeywords[kFCS_BTIM]), fBTIM, false);
        }
        if (!fSpanKnown || end > fSpanEnd) {
            fSpanEnd = end;
            s->GetKeywordValue(SString(FCSKeywords[kFCS_ETIM]), fETIM, false);
        }
        fSpanKnown = true;
    }
    for (size_t i = 0; i < fPopulations.size(); ++i)
        if (known[i]) fPopulations[i].startOffset = static_cast<double>(starts[i] - fSpanStart);
    if (fTimeParameter >= 0) ChooseTimeStep();
}

// The ticks of the time written: the finest time channel of the parts, so
// that every part keeps its resolution. The parts' times count from the
// earliest start when that span fits the time range at this tick; parts far
// apart (other days) would need a coarser tick, so they are laid one after
// another instead, each a tick after the previous one ended (their dates and
// times stay in the keywords). Only a run that still does not fit takes a
// coarser tick.
void ConcatenationWriter::ChooseTimeStep()
{
    const SString& name = fParameterNames[static_cast<size_t>(fTimeParameter)];
    double perSecond = 0.0;
    for (ResolvedPopulation& r : fPopulations) {
        r.sample->Reload(true);
        GParameter* t = r.sample->FindParmByName(name, true);
        if (t == nullptr || t->GetDataPtr() == nullptr) continue;
        if (t->GetGain() > 0.0f) perSecond = std::max(perSecond, static_cast<double>(t->GetGain()));
        SInt32 top = 0;
        for (SInt32 j = 1; j < r.sample->GetNRows(); ++j)
            if (t->GetShort(j) > t->GetShort(top)) top = j;
        if (r.sample->GetNRows() > 0) r.lastTime = std::max(0.0, t->GetScaleValue(top, false));
    }
    if (!(perSecond > 0.0) || !std::isfinite(perSecond)) perSecond = 1.0;
    const double capacity = fFloat ? kRealTimeTicks : kTimeRange - 1.0;
    double latest = 0.0;
    for (const ResolvedPopulation& r : fPopulations) latest = std::max(latest, r.startOffset + r.lastTime);
    if (latest * perSecond > capacity) {
        // In the order they were acquired.
        std::vector<ResolvedPopulation*> order;
        for (ResolvedPopulation& r : fPopulations) order.push_back(&r);
        std::stable_sort(order.begin(), order.end(), [](const ResolvedPopulation* x, const ResolvedPopulation* y) {
            return x->startOffset < y->startOffset;
        });
        double next = 0.0;
        for (ResolvedPopulation* r : order) {
            r->startOffset = next;
            next += r->lastTime + 1.0 / perSecond;
        }
        latest = next;
        if (latest * perSecond > capacity) perSecond = capacity / latest;
    }
    // The step as the TEXT gives it is the one the ticks are counted in.
    fTimeStep.Clear();
    fTimeStep.Append(1.0 / perSecond, 9);
    double step = 0.0;
    fSecondsPerTick = fTimeStep.CopyTo(step) == 1 && step > 0.0 ? step : 1.0 / perSecond;
    // The range: the 16-bit channels, or the power of two that holds the
    // latest tick of reals.
    double range = kTimeRange;
    while (fFloat && range <= latest / fSecondsPerTick && range < kRealTimeTicks) range *= 2.0;
    fTimeRange.Clear();
    fTimeRange.Append(static_cast<SInt32>(range));
}

void ConcatenationWriter::KeywordRanges()
{
    for (SInt32 k = 0; k < fJob.keywords.GetCount(); ++k) {
        KeywordParameter kp;
        kp.name.Assign(*fJob.keywords[k]);
        TSArray<float> distinct;
        for (size_t i = 0; i < fPopulations.size(); ++i) {
            float v = 0.0f;
            KeywordAsFloat(fPopulations[i].sample, kp.name, v);
            fPopulations[i].keywordValues.push_back(v);
            if (i == 0) kp.maximum = kp.minimum = v;
            kp.maximum = std::max(kp.maximum, v);
            kp.minimum = std::min(kp.minimum, v);
            bool seen = false;
            for (SInt32 d = 0; d < distinct.GetCount(); ++d) seen = seen || distinct[d] == v;
            if (!seen) distinct.InsertItem(distinct.GetCount(), v);
        }
        float gap = 0.0f, ratio = 0.0f;
        const bool linear = DistributedLinearLog(distinct, gap, ratio);
        // A log scale needs positive values.
        kp.log = fFloat && !linear && kp.minimum > 0.0f;
        kp.step = kp.log ? ratio : gap;
        if (kp.maximum == kp.minimum) kp.maximum += 1.0f;
        if (kp.log) {
            if (fJob.randomize && kp.step > 1.0) {
                kp.maximum = static_cast<float>(kp.maximum * kp.step);
                kp.minimum = static_cast<float>(kp.minimum / kp.step);
            } else if (!fJob.randomize) {
                kp.maximum = static_cast<float>(std::pow(10.0, 1.05 * std::log10(kp.maximum)));
                kp.minimum = static_cast<float>(std::pow(10.0, std::log10(kp.minimum) * 0.9523809523809523));
            }
        } else {
            if (fJob.randomize) kp.maximum = static_cast<float>(kp.maximum + kp.step);
            else kp.maximum *= 1.05f;
            if (kp.minimum > 0.0f) kp.minimum = 0.0f;
        }
        fKeywords.push_back(kp);
    }
}

void ConcatenationWriter::WritePopulation(StOpenFork& fork, ResolvedPopulation& population, SInt64& written)
{
    FSample* sample = population.sample;
    sample->Reload(true);
    std::vector<GParameter*> parameters;
    for (SString& name : fParameterNames) {
        GParameter* p = sample->FindParmByName(name, true);
        if (p == nullptr) AssertionFailed("parmsToConcat[iPar]", __FILE__, __LINE__);
        parameters.push_back(p);
    }
    // Channels are written only when every part lies on the receiving
    // sample's scales (ChooseParameters); reals are what the file measured.
    std::optional<FCSMeasuredReals> measured;
    if (fFloat) measured.emplace(*sample, parameters);
    std::vector<double> keywordValues;
    for (size_t k = 0; k < fKeywords.size(); ++k) {
        double v = population.keywordValues[k];
        if (!fKeywords[k].log) v = v / (fKeywords[k].maximum - fKeywords[k].minimum) * kLinearKeywordRange;
        keywordValues.push_back(v);
    }
    const double offset = population.startOffset;

    FGateMgr* gates = sample->GetGateMgr();
    const SInt32 mask = population.node != nullptr ? population.node->GetFullMask() : -1;
    StMask heldMask(mask);
    bool allEvents = population.node == nullptr;
    bool noData = false;
    SInt32 slot = -1;
    std::unique_ptr<StLoopSetup> loop;
    if (!allEvents) {
        if (gates == nullptr || mask < 0) return;
        loop = std::make_unique<StLoopSetup>(gates, mask, allEvents, noData, slot);
        if (loop->Error() != noErr || noData) return;
    }

    const SInt32 n = population.count;
    const SInt32 members = population.members;
    const double step = n > 0 && static_cast<double>(members) / n > 1.0 ? static_cast<double>(members) / n : 1.0;
    const size_t width = fFloat ? 4 : 2;
    std::vector<char> onEdge(parameters.size(), 0);
    for (size_t i = 0; i < parameters.size(); ++i) onEdge[i] = fFloat && FCSRealKeptOnChannel(parameters[i]);
    std::vector<char> buffer;
    buffer.reserve((parameters.size() + fKeywords.size()) * width * 4096);
    SInt32 done = 0;
    SInt64 c = 0;
    for (SInt32 j = 0; j < sample->GetNRows() && done < n; ++j) {
        if (!allEvents && !gates->LoopingTest(j, slot)) continue;
        ++c;
        if (!(static_cast<double>(c) > done * step)) continue;
        for (size_t i = 0; i < parameters.size(); ++i) {
            const bool time = static_cast<SInt32>(i) == fTimeParameter;
            if (time) {
                // Seconds since the file's time began, in ticks of $TIMESTEP
                // (each part's values lie on ticks of it, less rounding).
                const double ticks = (parameters[i]->GetScaleValue(j, false) + offset) / fSecondsPerTick;
                if (fFloat)
                    PutFloat(buffer, static_cast<float>(ticks));
                else
                    PutShort(buffer, std::min(std::floor(ticks + 1e-6), kTimeRange - 1.0));
            } else if (fFloat) {
                float m = 0.0f;
                if (measured->Value(i, j, m)) {
                    PutFloat(buffer, m);
                } else {
                    const double v = parameters[i]->GetScaleValue(j, false);
                    PutFloat(buffer, onEdge[i] ? FCSRealOnItsChannel(parameters[i], v, parameters[i]->GetShort(j))
                                               : static_cast<float>(v));
                }
            } else {
                PutShort(buffer, parameters[i]->GetShort(j));
            }
        }
        for (size_t k = 0; k < fKeywords.size(); ++k) {
            double v = keywordValues[k];
            const KeywordParameter& kp = fKeywords[k];
            if (fJob.randomize) {
                if (kp.log) {
                    const double spread = kp.step > 1.0 ? std::log10(kp.step) : 0.0;
                    if (v > 0.0) v = std::pow(10.0, std::log10(v) + 0.25 * ClampedNormal(fRandom, spread / 3.0, spread));
                } else {
                    const double w = kLinearKeywordRange * kp.step / (kp.maximum - kp.minimum);
                    v = std::clamp(v + 0.25 * ClampedNormal(fRandom, w / 3.0, w), 0.0, kLinearKeywordRange - 1.0);
                }
            }
            if (fFloat) PutFloat(buffer, static_cast<float>(v));
            else PutShort(buffer, std::trunc(v));
        }
        ++done;
        if (buffer.size() >= 1 << 20) {
            fork.Write(buffer.data(), buffer.size());
            buffer.clear();
        }
    }
    if (!buffer.empty()) fork.Write(buffer.data(), buffer.size());
    written += done;
}

bool ConcatenationWriter::WriteFile()
{
    const SInt32 parameterCount = static_cast<SInt32>(fParameterNames.size() + fKeywords.size());
    const SInt32 width = fFloat ? 4 : 2;
    const double bitsPerEvent = static_cast<double>(parameterCount) * width * 8.0;
    // Beyond the 32-bit offsets the file could not be read back: refused as
    // too large as well.
    if (bitsPerEvent * static_cast<double>(fTotal) / 16.0 > kMaxConcatenatedWords ||
        bitsPerEvent * static_cast<double>(fTotal) / 8.0 > kMaxConcatenatedBytes) {
        Notify(kNoticeFileTooLarge, "");
        return false;
    }

    // One safe name in the chosen folder, never over an existing file.
    FSSpec folder;
    ThrowIfOSErr_(FSpGetParentFolder(&fJob.file, &folder));
    std::string path(fJob.file.path);
    const std::string leaf = path.substr(path.find_last_of('/') + 1);
    FSSpec file;
    ThrowIfOSErr_(SafeCreateFileInFolder(folder, leaf, file));
    // The name is taken; the bytes go through a temporary file that takes it
    // once complete, and both go when the writing fails.
    StSafeNewFile safe(file);

    StRealSigFigs figures(7);
    // TEXT is UTF-8; the name is the file's own, whole.
    SString fileName(FSSpecLeafName(file).c_str());
    SString text;
    text.Append(static_cast<char>(kDelimiter));
    // Parts with different matrices: no matrix describes the file, and none
    // is written (an empty matrix keyword is none of the standard's).
    fReceiver.CreateFCSInfo(kDelimiter, static_cast<SInt32>(fTotal), static_cast<SInt16>(parameterCount), fileName,
                            text, fFloat, fMixed);
    for (size_t i = 0; i < fParameterNames.size(); ++i) {
        GParameter* p = fReceiver.GetParm(fParameterIndexes[i], false);
        SString bits;
        const std::string key = "$P" + std::to_string(fParameterIndexes[i] + 1) + "B";
        fReceiver.GetKeywordValue(SString(key.c_str()), bits, false);
        SInt32 b = 0;
        bits.CopyTo(b);
        p->CreateFCSInfo(static_cast<char>(kDelimiter), static_cast<SInt16>(i + 1), text, false, b, fFloat, &fReceiver);
        if (static_cast<SInt32>(i) == fTimeParameter) {
            const std::string n = "$P" + std::to_string(i + 1);
            SString one("1");
            FSample::ReplaceFCSInfo(kDelimiter, text, (n + "R").c_str(), fTimeRange);
            FSample::ReplaceFCSInfo(kDelimiter, text, (n + "G").c_str(), one);
            FSample::ReplaceFCSInfo(kDelimiter, text, FCSKeywords[kFCS_TIMESTEP], fTimeStep);
        }
    }
    for (size_t k = 0; k < fKeywords.size(); ++k) {
        KeywordParameter& kp = fKeywords[k];
        FSample::CreateKeywordParmFCSInfo(fFloat, text, kDelimiter, static_cast<SInt32>(fParameterNames.size() + k + 1),
                                          kp.name, kp.minimum, kp.maximum, kp.log);
    }
    // A time no part gave is left out, not written blank.
    auto setOrDrop = [&](SInt32 key, SString& value) {
        if (value.IsBlank())
            RemoveFCSKeyword(kDelimiter, text, FCSKeywords[key]);
        else
            FSample::ReplaceFCSInfo(kDelimiter, text, FCSKeywords[key], value);
    };
    if (!fDATE.IsEmpty()) FSample::ReplaceFCSInfo(kDelimiter, text, FCSKeywords[kFCS_DATE], fDATE);
    setOrDrop(kFCS_BTIM, fBTIM);
    // $ETIM is a time of day: one before $BTIM reads as the next day's, and
    // a span of a day or more it cannot tell at all. Then the date-time pair
    // says the span, and no $ETIM misleads; a pair copied from the receiving
    // file would give that file's span.
    const bool daysLong = fSpanKnown && fSpanEnd - fSpanStart >= 86400;
    SString none;
    setOrDrop(kFCS_ETIM, daysLong ? none : fETIM);
    if (fSpanKnown) {
        const bool copied = text.Find("\\$BEGINDATETIME\\") >= 0 || text.Find("\\$ENDDATETIME\\") >= 0;
        if (copied || daysLong) {
            SString begin = ISODateTime(fSpanStart), end = ISODateTime(fSpanEnd);
            FSample::ReplaceFCSInfo(kDelimiter, text, "$BEGINDATETIME", begin);
            FSample::ReplaceFCSInfo(kDelimiter, text, "$ENDDATETIME", end);
        }
    }
    // Fixed widths: the TEXT keeps its length when the counts are known.
    SString placeholder = RightJustified(0);
    SString total = RightJustified(fTotal);
    for (SInt32 key : {kFCS_BEGINDATA, kFCS_ENDDATA})
        FSample::ReplaceFCSInfo(kDelimiter, text, FCSKeywords[key], placeholder);
    FSample::ReplaceFCSInfo(kDelimiter, text, FCSKeywords[kFCS_TOT], total);
    const SInt64 eventBytes = static_cast<SInt64>(width) * parameterCount;
    FCSWriteLayout layout = ComputeFCSWriteLayout(text.Length(), eventBytes * fTotal);
    // Sets the counts of events in the TEXT and the HEADER's layout.
    auto describe = [&](SInt64 events) {
        layout = ComputeFCSWriteLayout(text.Length(), eventBytes * events);
        SString begin = RightJustified(layout.dataBegin);
        SString end = RightJustified(layout.dataEnd);
        SString tot = RightJustified(events);
        const SInt32 before = text.Length();
        FSample::ReplaceFCSInfo(kDelimiter, text, FCSKeywords[kFCS_BEGINDATA], begin);
        FSample::ReplaceFCSInfo(kDelimiter, text, FCSKeywords[kFCS_ENDDATA], end);
        FSample::ReplaceFCSInfo(kDelimiter, text, FCSKeywords[kFCS_TOT], tot);
        Assert_(text.Length() == before);
    };
    describe(fTotal);
    if (!layout.valid) Throw_(fsDataTooBigErr);

    StOpenFork fork(safe.Temporary());
    std::string header = FCSWriteHeader(layout);
    fork.WriteAt(0, header.data(), header.size());
    fork.Write(text.Data(), static_cast<size_t>(text.Length()));
    std::string pad(static_cast<size_t>(layout.dataBegin - layout.textEnd - 1), ' ');
    if (!pad.empty()) pad[0] = static_cast<char>(255);
    fork.Write(pad.data(), pad.size());

    SInt64 written = 0;
    {
        SAnimationCursor cursor(128, 95, 10, kTaskTitleExportingData, false);
        const float n = static_cast<float>(fPopulations.size());
        for (size_t i = 0; i < fPopulations.size(); ++i) {
            if (cursor.DoTick(static_cast<float>(i) / n, 1.0f / n)) break;
            WritePopulation(fork, fPopulations[i], written);
        }
    }

    // What was written: a cancel leaves a file that describes its events.
    describe(written);
    header = FCSWriteHeader(layout);
    fork.WriteAt(0, header.data(), header.size());
    fork.Write(text.Data(), static_cast<size_t>(text.Length()));
    fork.Close();
    safe.Commit();
    return true;
}

void ConcatenationWriter::Report()
{
    if (fMissing.GetCount() == 0) return;
    SString message("These populations no longer exist and were left out of the concatenated file: ");
    for (SInt32 i = 0; i < fMissing.GetCount(); ++i) {
        if (i > 0) message.Append(", ");
        message.Append(*fMissing[i]);
    }
    // Names are the person's text, and the list may run past the message field.
    NotifyPlainText(message);
}

void ConcatenationWriter::Run()
{
    Resolve();
    if (fPopulations.empty()) {
        Report();
        return;
    }
    ChooseParameters();
    KeywordRanges();
    // At most one message.
    if (WriteFile()) Report();
}

// The concatenation task's work for the samples of workspaces.
class WorkspaceSampleConcatenation : public ISampleConcatenation {
public:
    void Concatenate(FSample& receiver, char** record) override
    {
        ConcatenationJob job;
        const bool ok = ReadConcatenationRecord(record, job);
        // The task handed the record over.
        if (record != nullptr) DisposeHandle(record);
        // A record that does not read names nothing to write.
        if (!ok) return;
        if (receiver.DataStatus() == 0) receiver.Reload(true);
        try {
            ConcatenationWriter(receiver, job).Run();
        } catch (const LException&) {
            // The task manager swallows what a task throws: without this notice
            // a failed concatenation would look like one that never ran. The
            // error still ends the task as failed.
            RethrowFileError(kNoticeExportFailed, job.file);
        }
    }
};

}  // namespace

void InstallSampleConcatenation()
{
    static WorkspaceSampleConcatenation sConcatenation;
    SampleConcatenation::Install(&sConcatenation);
}
