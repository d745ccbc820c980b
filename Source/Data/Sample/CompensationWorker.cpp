// The pool's worker function 1 (declared with the pool's own in
// MPTaskFunctions.h): a piece of a sample's events compensated through the
// LU factors or the least-squares solver that FSample::PreCompensate set up.
#include "Source/Data/MultiProcessing/MPTaskFunctions.h"

#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/FCSAndRelated/FCSDataDecoder.h"
#include "Source/Data/Platforms/Compensation/Compensation.h"
#include "Source/Data/Platforms/Compensation/QRSolver.h"
#include "Source/Data/Parameters/GParameter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

// ---- worker function 1: compensation ------------------------------------------------------------

namespace {

constexpr float kCompDitherStep = 0.0019646366f;   // 1/509
constexpr SInt32 kCompMaxSide = 256;
constexpr SInt32 kCompBlock = 8;   // least-squares events solved side by side

// A parameter's scale as one piece reads it, once.
struct CompScale {
    UInt16* data = nullptr;
    const double* table = nullptr;    // channel-to-scale values, one per stride channels
    const double* dither = nullptr;   // 256 factors of the table
    SInt32 stride = 1;
    UInt32 range = 1;
    double offset = 1.0;
    double decades = 1.0;
    double gain = 1.0;
    double logScale = 0.0;            // ln 10 x decades / range
    const double* logValues = nullptr;  // a log input's value of each channel, made per piece
    const double* logDither = nullptr;  // and its dither factor of each of the 509 steps
    // An output table searched through buckets of the values
    // (Compensation::OutputBucket): the first channel of each bucket, then
    // a short walk up.
    const UInt16* bucketFirst = nullptr;
    SInt64 bucketLow = 0;
    UInt64 bucketFold = 0;
    SInt32 tableLast = 0;
    bool log = false;
    bool custom = false;
};

void ReadCompScale(GParameter* p, CompScale& s, bool withCustom)
{
    s.data = p->GetDataPtr();
    s.range = p->GetDataRange(false);
    if (s.range < 1) s.range = 1;
    s.offset = p->GetLogOffset();
    s.decades = static_cast<double>(p->GetDecades());
    s.gain = static_cast<double>(p->GetGain());
    s.log = p->IsLog();
    s.custom = withCustom && p->HasCustomLookup();
    s.logScale = 2.302585092994045684 * s.decades / static_cast<double>(s.range);
    bool has = false;
    PCEEntry* e = p->GetPCETable(has);
    if (has && e != nullptr && e->pceValues != nullptr) {
        s.table = e->pceValues;
        s.dither = e->pceDither;
        s.stride = e->pceStride > 0 ? e->pceStride : 1;
    }
}

// The scales of a run's inputs and outputs, read once (TakeCompScales).
struct CompScales {
    std::vector<CompScale> in, out;
};

// The measured value of input p of event e in linear scale units; m509 and
// m256 are e x p modulo 509 and 256, kept by the caller from one input to
// the next.
[[gnu::always_inline]] inline double CompInputValue(const CompScale& s, SInt32 e, SInt32 p, bool randomize, UInt32 m509, UInt32 m256)
{
    UInt32 c = s.data[e];
    if (c > s.range - 1) c = s.range - 1;   // as GetShort pins
    const float delta = randomize && p != 0 ? static_cast<float>(m509) * kCompDitherStep : 0.0f;
    if (s.custom) {
        const float x = static_cast<float>(c) + delta;
        if (s.table != nullptr) {
            const double whole = std::floor(static_cast<double>(x));
            const SInt32 q = static_cast<SInt32>(whole) / s.stride;
            return s.table[q] + (static_cast<double>(x) - whole) * (s.table[q + 1] - s.table[q]);
        }
        // A custom lookup without a table of its own converts as a plain
        // scale would: its log offset alone would make every event equal.
        if (!s.log) return static_cast<double>(x) / s.gain;
        return s.offset * std::exp(static_cast<double>(x) * s.logScale);
    }
    if (s.table != nullptr) {
        const double f = randomize && s.dither != nullptr ? s.dither[m256] : 1.0;
        return s.table[s.stride == 1 ? c : c / static_cast<UInt32>(s.stride)] * f;
    }
    if (s.logValues != nullptr)
        return randomize && p != 0 ? s.logValues[c] * s.logDither[m509] : s.logValues[c];
    const double x = static_cast<double>(c) + static_cast<double>(delta);
    if (s.log) return s.offset * std::exp(x * s.logScale);
    return x / s.gain;
}

// How the solution values of an output on one scale become channels: its
// table's buckets when the table allows them (Compensation::
// MakeOutputBuckets), else the search; for outputs converted a block at
// once, the buckets widened for the gathers, whether a walk is ever longer
// than one step, and the table's log fit.
struct CompOutputPlan {
    UInt32 range = 0;
    SInt32 stride = 0;
    bool bucketed = false;
    Compensation::OutputBuckets buckets;
    std::vector<SInt64> wide;
    SInt32 steps = 0;   // most channels a walk goes up (1 or 2), 0: any
    bool fitted = false;
    Compensation::LogFit fit;

    void ApplyTo(CompScale& s) const
    {
        if (!bucketed) return;
        s.bucketFirst = buckets.first.data();
        s.bucketLow = buckets.low;
        s.bucketFold = buckets.fold;
        s.tableLast = static_cast<SInt32>(range / static_cast<UInt32>(stride)) - 1;
    }
};

// The plans of a run's outputs, one per scale, and the table each output's
// was made or found for (a plan kept from an earlier run was made from an
// equal table elsewhere).
struct CompOutputPlans {
    std::vector<std::shared_ptr<const CompOutputPlan>> made;
    std::vector<const CompOutputPlan*> byOutput;
    std::vector<const double*> tables;

    const CompOutputPlan* For(SInt32 k, const CompScale& s) const
    {
        if (k < 0 || static_cast<size_t>(k) >= byOutput.size()) return nullptr;
        const CompOutputPlan* plan = byOutput[static_cast<size_t>(k)];
        return tables[static_cast<size_t>(k)] == s.table && plan->range == s.range && plan->stride == s.stride ? plan
                                                                                                                : nullptr;
    }
};

void MakeCompOutputPlan(const CompScale& s, bool widen, CompOutputPlan& plan)
{
    plan.range = s.range;
    plan.stride = s.stride;
    if (s.table == nullptr || s.stride < 1) return;
    const UInt32 n = s.range / static_cast<UInt32>(s.stride);
    if (static_cast<double>(s.range) / s.stride != static_cast<double>(n)) return;
    if (!Compensation::MakeOutputBuckets(s.table, n, plan.buckets)) return;
    plan.bucketed = true;
    if (!widen || s.range > 65536) return;
    const auto& narrow = plan.buckets.first;
    plan.wide.assign(narrow.begin(), narrow.end());
    // A value's channel lies between the first channels of its bucket and
    // of the next (the table's last but one for the top bucket).
    SInt32 most = static_cast<SInt32>(n) - 2 - static_cast<SInt32>(narrow.back());
    for (size_t b = 1; b < narrow.size() && most <= 2; ++b) most = std::max<SInt32>(most, narrow[b] - narrow[b - 1]);
    plan.steps = most <= 1 ? 1 : most == 2 ? 2 : 0;
    plan.fitted = Compensation::FitLogTable(s.table, static_cast<long>(n) - 1, plan.fit);
}

// The channel of solution value v on output s.
[[gnu::always_inline]] inline UInt16 CompOutputChannel(const CompScale& s, double v)
{
    double channel;
    if (s.bucketFirst != nullptr) {
        const double* T = s.table;
        if (!(v >= T[1])) {
            channel = 0.0;
        } else if (v >= T[s.tableLast]) {
            channel = static_cast<double>(s.tableLast) * s.stride;
        } else {
            SInt32 k = s.bucketFirst[Compensation::OutputBucket(v, s.bucketFold) - s.bucketLow];
            while (v >= T[k + 1]) ++k;
            channel = static_cast<double>(k) * s.stride;
        }
    } else if (s.table != nullptr) {
        const double* T = s.table;
        if (!(v >= T[1])) {
            channel = 0.0;
        } else {
            SInt32 k = static_cast<SInt32>(std::floor(static_cast<double>(s.range) / s.stride * 0.5));
            // Without branches: which way each step goes is data, and
            // mispredicted jumps cost more than the search itself.
            for (SInt32 step = k / 2; step > 0; step /= 2) {
                const SInt32 up = static_cast<SInt32>(v >= T[k]);
                k += (2 * up - 1) * step;
            }
            channel = v >= T[k] ? static_cast<double>(k) * s.stride : static_cast<double>(k - 1) * s.stride;
        }
    } else if (s.log) {
        channel = std::log10(v / s.offset) * s.range / s.decades;
    } else {
        channel = v * s.gain;
    }
    if (!(channel >= 0.0)) return 0;
    channel = std::floor(channel + 0.01);
    const double top = static_cast<double>(s.range) - 1.0;
    if (channel > top) channel = top;
    return static_cast<UInt16>(channel);
}

// Where a block keeps its values: parameter p of event b at b * eventStep +
// p * parmStep, for blocks of up to events events.
struct CompLayout {
    SInt32 events;
    SInt32 eventStep;
    SInt32 parmStep;
};

// A block of doubles on a 64-byte boundary, left uninitialised.
struct CompAlignedBlock {
    explicit CompAlignedBlock(size_t count)
        : data(static_cast<double*>(::operator new[](std::max<size_t>(count, 1) * sizeof(double), std::align_val_t{64})))
    {
    }
    ~CompAlignedBlock() { ::operator delete[](data, std::align_val_t{64}); }
    CompAlignedBlock(const CompAlignedBlock&) = delete;
    CompAlignedBlock& operator=(const CompAlignedBlock&) = delete;
    double* data;
};

// How input p converts a block of events laid out parameter by parameter:
// m509 and m256 hold k p modulo 509 and 256, so that event e of a block
// starting at e0 finds e p at index e0 % 509 (e0 % 256) + e - e0. Inputs
// that convert together keep their dither term of each such index.
struct CompInputPlan {
    std::vector<UInt16> m509, m256;
    bool together = false;
    const double* table = nullptr;   // null: linear, (c + term) / gain
    UInt32 shift = 0;                // table index c >> shift
    bool by509 = true;               // terms indexed like m509, else like m256
    std::vector<double> terms;       // empty: none
    // A custom lookup's table, interpolated at the channel plus its float
    // dither step (floatTerms, indexed like m509; empty: none).
    bool custom = false;
    std::vector<float> floatTerms;
};

void MakeCompInputPlan(const CompScale& s, SInt32 p, bool randomize, SInt32 block, CompInputPlan& plan)
{
    const UInt32 P = static_cast<UInt32>(p);
    plan.m509.resize(static_cast<size_t>(509 + block));
    plan.m256.resize(static_cast<size_t>(256 + block));
    for (size_t k = 0; k < plan.m509.size(); ++k) plan.m509[k] = static_cast<UInt16>(static_cast<UInt32>(k) * P % 509);
    for (size_t k = 0; k < plan.m256.size(); ++k) plan.m256[k] = static_cast<UInt16>(static_cast<UInt32>(k) * P & 255);
    if (s.range > 65536) return;
    const bool dithered = randomize && p != 0;
    if (s.custom) {
        // Without a table of its own a custom lookup converts as a plain
        // scale would, value by value.
        if (s.table == nullptr || (s.stride & (s.stride - 1)) != 0) return;
        plan.custom = true;
        plan.table = s.table;
        while ((1 << plan.shift) < s.stride) ++plan.shift;
        if (dithered)
            for (const UInt16 m : plan.m509) plan.floatTerms.push_back(static_cast<float>(m) * kCompDitherStep);
        plan.together = true;
        return;
    }
    if (s.table != nullptr) {
        if ((s.stride & (s.stride - 1)) != 0) return;
        plan.table = s.table;
        while ((1 << plan.shift) < s.stride) ++plan.shift;
        plan.by509 = false;
        if (randomize && s.dither != nullptr)
            for (const UInt16 m : plan.m256) plan.terms.push_back(s.dither[m]);
    } else if (s.logValues != nullptr) {
        plan.table = s.logValues;
        if (dithered)
            for (const UInt16 m : plan.m509) plan.terms.push_back(s.logDither[m]);
    } else if (s.log) {
        return;
    } else {
        for (const UInt16 m : plan.m509)
            plan.terms.push_back(dithered ? static_cast<double>(static_cast<float>(m) * kCompDitherStep) : 0.0);
    }
    plan.together = true;
}

// Outputs whose channels are their linear values times the gain.
bool CompLinearOutput(const CompScale& s)
{
    return s.table == nullptr && !s.log && s.range >= 1 && s.range <= 65536;
}

template <class Solve>
bool CompensatePiece(MP_CompData& r, MPProgress& progress, const CompLayout& layout, Solve solve)
{
    const SInt32 R = r.rows, C = r.columns;
    if (R < 1 || C < 1 || R > kCompMaxSide || C > kCompMaxSide || r.sourceParms == nullptr ||
        r.compParms == nullptr)
        return false;
    auto** inputs = static_cast<GParameter**>(r.sourceParms);
    auto** outputs = static_cast<GParameter**>(r.compParms);
    CompScale in[kCompMaxSide], out[kCompMaxSide];
    const auto* taken = static_cast<const CompScales*>(r.scales);
    if (taken != nullptr && (taken->in.size() != static_cast<size_t>(C) || taken->out.size() != static_cast<size_t>(R)))
        return false;
    for (SInt32 p = 0; p < C; ++p)
        if (taken != nullptr)
            in[p] = taken->in[static_cast<size_t>(p)];
        else
            ReadCompScale(inputs[p], in[p], true);
    // Plain log inputs convert through per-piece tables of their channels
    // and dither steps: one product per value instead of a power.
    std::vector<std::vector<double>> logTables;
    logTables.reserve(static_cast<size_t>(C));
    for (SInt32 p = 0; p < C; ++p) {
        CompScale& s = in[p];
        if (s.custom || s.table != nullptr || !s.log || s.range > 65536) continue;
        std::vector<double> t(s.range + 509);
        for (UInt32 c = 0; c < s.range; ++c) t[c] = s.offset * std::exp(static_cast<double>(c) * s.logScale);
        for (UInt32 k = 0; k < 509; ++k)
            t[s.range + k] = std::exp(static_cast<double>(static_cast<float>(k) * kCompDitherStep) * s.logScale);
        logTables.push_back(std::move(t));
        s.logValues = logTables.back().data();
        s.logDither = s.logValues + s.range;
    }
    for (SInt32 k = 0; k < R; ++k)
        if (taken != nullptr)
            out[k] = taken->out[static_cast<size_t>(k)];
        else
            ReadCompScale(outputs[k], out[k], false);
    for (SInt32 p = 0; p < C; ++p)
        if (in[p].data == nullptr) return false;
    for (SInt32 k = 0; k < R; ++k)
        if (out[k].data == nullptr) return false;
    const bool randomize = r.randomize != 0;
    const SInt32 es = layout.eventStep, ps = layout.parmStep;
    std::vector<CompInputPlan> plans;
    // The reference run converts value by value.
    const bool together = es == 1 && r.eventByEvent == 0;
    if (es == 1) {
        plans.resize(static_cast<size_t>(C));
        for (SInt32 p = 0; p < C; ++p) MakeCompInputPlan(in[p], p, randomize, layout.events, plans[static_cast<size_t>(p)]);
    }
    // Each output's conversion: the run's, else one of an output before it
    // on the same scale, else made here.
    const auto* runPlans = static_cast<const CompOutputPlans*>(r.outputPlans);
    std::vector<std::unique_ptr<CompOutputPlan>> ownPlans;
    std::vector<const CompOutputPlan*> outPlans(static_cast<size_t>(R), nullptr);
    for (SInt32 k = 0; k < R; ++k) {
        const CompOutputPlan* plan = runPlans != nullptr ? runPlans->For(k, out[k]) : nullptr;
        for (SInt32 j = 0; j < k && plan == nullptr; ++j)
            if (out[j].table == out[k].table && out[j].range == out[k].range && out[j].stride == out[k].stride)
                plan = outPlans[static_cast<size_t>(j)];
        if (plan == nullptr) {
            ownPlans.push_back(std::make_unique<CompOutputPlan>());
            MakeCompOutputPlan(out[k], together, *ownPlans.back());
            plan = ownPlans.back().get();
        }
        outPlans[static_cast<size_t>(k)] = plan;
        plan->ApplyTo(out[k]);
    }
    // Big enough for either side of the solve, and each event's whole stride;
    // a short last block leaves values of the block before in the lanes it
    // does not use.
    const size_t blockSize = static_cast<size_t>(
        std::max((layout.events - 1) * es + (std::max(R, C) - 1) * ps + 1, layout.events * es));
    CompAlignedBlock yBlock(blockSize), xBlock(blockSize);
    std::fill(yBlock.data, yBlock.data + blockSize, 0.0);
    const SInt32 first = r.fFirstEvent, last = r.fLastEvent;
    const float span = static_cast<float>(last - first + 1);
    for (SInt32 e0 = first; e0 <= last; e0 += layout.events) {
        // Polled in steps: a cancel ends the piece early.
        if (((e0 - first) & 1023) == 0) {
            progress = static_cast<float>(e0 - first) / span;
            if (MPStopRequested()) return true;
        }
        const SInt32 count = std::min<SInt32>(layout.events, last - e0 + 1);
        if (es == 1) {
            const UInt32 at509 = static_cast<UInt32>(e0 % 509), at256 = static_cast<UInt32>(e0 & 255);
            for (SInt32 p = 0; p < C; ++p) {
                const CompInputPlan& plan = plans[static_cast<size_t>(p)];
                double* y = yBlock.data + p * ps;
                if (plan.together && together && plan.custom) {
                    Compensation::CustomChannelsToValues(in[p].data + e0, count, in[p].range - 1, plan.table,
                                                         plan.shift,
                                                         plan.floatTerms.empty() ? nullptr : plan.floatTerms.data() + at509,
                                                         y);
                    continue;
                }
                if (plan.together && together) {
                    const double* terms = plan.terms.empty() ? nullptr : plan.terms.data() + (plan.by509 ? at509 : at256);
                    Compensation::ChannelsToValues(in[p].data + e0, count, in[p].range - 1, plan.table, plan.shift,
                                                   terms, terms, in[p].gain, y);
                    continue;
                }
                for (SInt32 b = 0; b < count; ++b)
                    y[b] = CompInputValue(in[p], e0 + b, p, randomize, plan.m509[at509 + static_cast<UInt32>(b)],
                                          plan.m256[at256 + static_cast<UInt32>(b)]);
            }
        } else {
            for (SInt32 b = 0; b < count; ++b) {
                const SInt32 e = e0 + b;
                double* y = yBlock.data + b * es;
                const UInt32 step509 = static_cast<UInt32>(e % 509), step256 = static_cast<UInt32>(e & 255);
                UInt32 m509 = 0, m256 = 0;
                for (SInt32 p = 0; p < C; ++p) {
                    y[p * ps] = CompInputValue(in[p], e, p, randomize, m509, m256);
                    m509 += step509;
                    if (m509 >= 509) m509 -= 509;
                    m256 = (m256 + step256) & 255;
                }
            }
        }
        const double* v = solve(yBlock.data, xBlock.data, count);
        for (SInt32 k = 0; k < R; ++k) {
            UInt16* to = out[k].data + e0;
            const double* x = v + k * ps;
            if (together && CompLinearOutput(out[k])) {
                Compensation::LinearValuesToChannels(x, count, out[k].gain, out[k].range - 1, to);
                continue;
            }
            if (const CompOutputPlan& plan = *outPlans[static_cast<size_t>(k)]; together && !plan.wide.empty()) {
                Compensation::TableValuesToChannels(x, count, out[k].table, out[k].tableLast, plan.wide.data(),
                                                    out[k].bucketLow, out[k].bucketFold, plan.steps, out[k].stride,
                                                    out[k].range - 1, plan.fitted ? &plan.fit : nullptr, to);
                continue;
            }
            for (SInt32 b = 0; b < count; ++b) to[b] = CompOutputChannel(out[k], x[b * es]);
        }
    }
    progress = 1.0f;
    return true;
}

}  // namespace

namespace {

// Compensation::LUBackSubstitute on the factors stored by rows ((i, j) at
// i * n + j): the same operations in the same order, reading memory in
// sequence.
inline void CompLUSolveByRows(const double* rowsOf, long n, const short* indx, double* b)
{
    long first = -1;
    for (long i = 0; i < n; ++i) {
        const long ip = indx[i];
        double s = b[ip];
        b[ip] = b[i];
        const double* row = rowsOf + i * n;
        if (first >= 0) {
            for (long j = first; j < i; ++j) s -= row[j] * b[j];
        } else if (s != 0.0 && !std::isnan(s)) {
            first = i;
        } else {
            s = 0.0;
        }
        b[i] = s;
    }
    for (long i = n - 1; i >= 0; --i) {
        const double* row = rowsOf + i * n;
        double s = b[i];
        for (long j = i + 1; j < n; ++j) s -= row[j] * b[j];
        b[i] = s / row[i];
    }
}

// LU events side by side: parameter p of event b at p * kCompLUBlock + b.
// Blocks of 256 call the conversions around the solve a quarter as often as
// blocks of 64 would.
constexpr SInt32 kCompLUBlock = 256;

}  // namespace

bool MP_CompensateLU(MP_CompData& r, MPProgress& progress)
{
    auto* a = static_cast<double*>(r.matrix);
    auto* pivots = static_cast<short*>(r.solver);
    if (a == nullptr || pivots == nullptr || r.rows != r.columns || r.rows < 1) return false;
    const long n = r.rows;
    // The piece's own copy of the factors by rows (the shared ones are by
    // columns).
    std::vector<double> rowsOf(static_cast<size_t>(n * n));
    for (long i = 0; i < n; ++i)
        for (long j = 0; j < n; ++j) rowsOf[static_cast<size_t>(i * n + j)] = a[i + j * n];
    // Factors that are not all finite could turn the added zeros into NaN:
    // those go event by event, as does the reference run.
    bool finite = true;
    for (const double f : rowsOf) finite = finite && std::isfinite(f);
    const bool sideBySide = finite && r.eventByEvent == 0;
    double one[kCompMaxSide];
    return CompensatePiece(r, progress, {kCompLUBlock, 1, kCompLUBlock}, [&](double* yBlock, double*, SInt32 count) -> const double* {
        if (sideBySide) {
            Compensation::LUSolveEvents(rowsOf.data(), n, pivots, yBlock, kCompLUBlock);
            return yBlock;
        }
        for (SInt32 b = 0; b < count; ++b) {
            for (long j = 0; j < n; ++j) one[j] = yBlock[j * kCompLUBlock + b];
            CompLUSolveByRows(rowsOf.data(), n, pivots, one);
            for (long j = 0; j < n; ++j) yBlock[j * kCompLUBlock + b] = one[j];
        }
        return yBlock;
    });
}

bool MP_CompensateQR(MP_CompData& r, MPProgress& progress)
{
    auto* solver = static_cast<QRSolver*>(r.solver);
    if (solver == nullptr) return false;
    const int slot = r.iThread < 0 ? 0 : r.iThread;
    return CompensatePiece(r, progress, {kCompBlock, kCompMaxSide, 1}, [&](double* yBlock, double* xBlock, SInt32 count) -> const double* {
        solver->SolveBlock(yBlock, xBlock, kCompMaxSide, count, slot);
        return xBlock;
    });
}

bool MP_Compensate(void* record, MPProgress& progress, SInt32 workerNumber)
{
    auto* r = static_cast<MP_CompData*>(record);
    if (r == nullptr) return false;
    switch (r->mode) {
    case 2:
    case 1:
        // A worker never throws; the preparation has checked what could.
        try {
            return r->mode == 2 ? MP_CompensateQR(*r, progress) : MP_CompensateLU(*r, progress);
        } catch (...) {
            return false;
        }
    default:
        // A worker never throws: the check fails only on the calling thread.
        if (workerNumber == 0) AssertionFailed("false", "Source/Data/Platforms/Compensation/CompensationWorker", __LINE__);
        return false;
    }
}

namespace {

// Plans of the last scales met, with the values of their tables: the
// samples of a workspace mostly share their compensated scales, and a table
// equal to a kept one costs a comparison of its values instead of its
// buckets and fit.
struct KeptCompOutputPlan {
    std::vector<double> values;
    UInt32 range = 0;
    SInt32 stride = 0;
    std::shared_ptr<const CompOutputPlan> plan;
    UInt64 lastUse = 0;
};
constexpr size_t kKeptCompOutputPlans = 8;

std::shared_ptr<const CompOutputPlan> KeptCompOutputPlanFor(const CompScale& s)
{
    auto fresh = [&s] {
        auto plan = std::make_shared<CompOutputPlan>();
        MakeCompOutputPlan(s, true, *plan);
        return std::shared_ptr<const CompOutputPlan>(std::move(plan));
    };
    if (s.table == nullptr || s.stride < 1) return fresh();
    const size_t n = static_cast<size_t>(s.range / static_cast<UInt32>(s.stride));
    static std::mutex sMutex;
    static std::vector<KeptCompOutputPlan> sKept;
    static UInt64 sClock = 0;
    std::lock_guard<std::mutex> lock(sMutex);
    for (KeptCompOutputPlan& k : sKept)
        if (k.range == s.range && k.stride == s.stride && k.values.size() == n &&
            std::memcmp(k.values.data(), s.table, n * sizeof(double)) == 0) {
            k.lastUse = ++sClock;
            return k.plan;
        }
    KeptCompOutputPlan k;
    k.values.assign(s.table, s.table + n);
    k.range = s.range;
    k.stride = s.stride;
    k.plan = fresh();
    k.lastUse = ++sClock;
    if (sKept.size() >= kKeptCompOutputPlans)
        sKept.erase(std::min_element(sKept.begin(), sKept.end(),
                                     [](const auto& a, const auto& b) { return a.lastUse < b.lastUse; }));
    sKept.push_back(std::move(k));
    return sKept.back().plan;
}

}  // namespace

void MakeCompOutputPlans(MP_CompData& r)
{
    ReleaseCompOutputPlans(r);
    if (r.rows < 1 || r.rows > kCompMaxSide || r.compParms == nullptr) return;
    auto** outputs = static_cast<GParameter**>(r.compParms);
    auto plans = std::make_unique<CompOutputPlans>();
    std::vector<CompScale> scales(static_cast<size_t>(r.rows));
    for (SInt32 k = 0; k < r.rows; ++k) {
        if (outputs[k] == nullptr) return;
        CompScale& s = scales[static_cast<size_t>(k)];
        ReadCompScale(outputs[k], s, false);
        const CompOutputPlan* plan = nullptr;
        for (SInt32 j = 0; j < k && plan == nullptr; ++j) {
            const CompScale& o = scales[static_cast<size_t>(j)];
            if (o.table == s.table && o.range == s.range && o.stride == s.stride)
                plan = plans->byOutput[static_cast<size_t>(j)];
        }
        if (plan == nullptr) {
            plans->made.push_back(KeptCompOutputPlanFor(s));
            plan = plans->made.back().get();
        }
        plans->byOutput.push_back(plan);
        plans->tables.push_back(s.table);
    }
    r.outputPlans = plans.release();
}

void ReleaseCompOutputPlans(MP_CompData& r)
{
    delete static_cast<const CompOutputPlans*>(r.outputPlans);
    r.outputPlans = nullptr;
}

void TakeCompScales(MP_CompData& r)
{
    ReleaseCompScales(r);
    if (r.rows < 1 || r.rows > kCompMaxSide || r.columns < 1 || r.columns > kCompMaxSide || r.sourceParms == nullptr ||
        r.compParms == nullptr)
        return;
    auto** inputs = static_cast<GParameter**>(r.sourceParms);
    auto** outputs = static_cast<GParameter**>(r.compParms);
    auto scales = std::make_unique<CompScales>();
    scales->in.resize(static_cast<size_t>(r.columns));
    scales->out.resize(static_cast<size_t>(r.rows));
    for (SInt32 p = 0; p < r.columns; ++p) {
        if (inputs[p] == nullptr) return;
        ReadCompScale(inputs[p], scales->in[static_cast<size_t>(p)], true);
    }
    for (SInt32 k = 0; k < r.rows; ++k) {
        if (outputs[k] == nullptr) return;
        ReadCompScale(outputs[k], scales->out[static_cast<size_t>(k)], false);
    }
    r.scales = scales.release();
}

void ReleaseCompScales(MP_CompData& r)
{
    delete static_cast<const CompScales*>(r.scales);
    r.scales = nullptr;
}
