// The pool's worker function 1 (declared with the pool's own in
// MPTaskFunctions.h): a piece of a sample's events compensated through the
// LU factors or the least-squares solver that FSample::PreCompensate set up.
#include "Source/Data/MultiProcessing/MPTaskFunctions.h"

#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/FCSAndRelated/FCSDataDecoder.h"
#include "Source/Data/Platforms/Compensation/Compensation.h"
#include "Source/Data/Platforms/Compensation/QRSolver.h"
#include "Source/Data/Sample/GParameter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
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
    // An output table searched through buckets of the values' leading bits:
    // the first channel of each bucket, then a short walk up.
    const UInt16* bucketFirst = nullptr;
    UInt64 bucketLow = 0;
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

constexpr int kCompBucketShift = 44;          // 8 bits of mantissa: 256 buckets per octave
constexpr UInt64 kCompMaxBuckets = 1u << 16;

inline UInt64 CompDoubleBits(double v)
{
    UInt64 b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// Buckets for output s when its table allows them: positive, never
// falling, and a power-of-two count of steps (the halving search then finds
// the last channel whose value is not above v, which the walk finds too).
// Otherwise s keeps the search.
void MakeCompOutputBuckets(CompScale& s, std::vector<UInt16>& store)
{
    if (s.table == nullptr || s.stride < 1) return;
    const UInt32 n = s.range / static_cast<UInt32>(s.stride);
    if (n < 4 || n > 65536 || (n & (n - 1)) != 0 ||
        static_cast<double>(s.range) / s.stride != static_cast<double>(n))
        return;
    const double* T = s.table;
    if (!(T[1] > 0.0) || !std::isfinite(T[n - 1])) return;
    for (UInt32 k = 2; k < n; ++k)
        if (!(T[k] >= T[k - 1])) return;
    const UInt64 low = CompDoubleBits(T[1]) >> kCompBucketShift;
    const UInt64 high = CompDoubleBits(T[n - 1]) >> kCompBucketShift;
    if (high - low + 1 > kCompMaxBuckets) return;
    store.resize(static_cast<size_t>(high - low + 1));
    UInt32 k = 1;
    for (UInt64 b = low; b <= high; ++b) {
        // The smallest value of the bucket.
        const UInt64 bits = b << kCompBucketShift;
        double v;
        std::memcpy(&v, &bits, sizeof v);
        while (k + 1 < n && v >= T[k + 1]) ++k;
        store[static_cast<size_t>(b - low)] = static_cast<UInt16>(k);
    }
    s.bucketFirst = store.data();
    s.bucketLow = low;
    s.tableLast = static_cast<SInt32>(n - 1);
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
            const UInt64 b = (CompDoubleBits(v) >> kCompBucketShift) - s.bucketLow;
            SInt32 k = s.bucketFirst[b];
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
};

void MakeCompInputPlan(const CompScale& s, SInt32 p, bool randomize, SInt32 block, CompInputPlan& plan)
{
    const UInt32 P = static_cast<UInt32>(p);
    plan.m509.resize(static_cast<size_t>(509 + block));
    plan.m256.resize(static_cast<size_t>(256 + block));
    for (size_t k = 0; k < plan.m509.size(); ++k) plan.m509[k] = static_cast<UInt16>(static_cast<UInt32>(k) * P % 509);
    for (size_t k = 0; k < plan.m256.size(); ++k) plan.m256[k] = static_cast<UInt16>(static_cast<UInt32>(k) * P & 255);
    if (s.custom || s.range > 65536) return;
    const bool dithered = randomize && p != 0;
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
    for (SInt32 p = 0; p < C; ++p) ReadCompScale(inputs[p], in[p], true);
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
    for (SInt32 k = 0; k < R; ++k) ReadCompScale(outputs[k], out[k], false);
    std::vector<std::vector<UInt16>> bucketTables(static_cast<size_t>(R));
    for (SInt32 k = 0; k < R; ++k) MakeCompOutputBuckets(out[k], bucketTables[static_cast<size_t>(k)]);
    for (SInt32 p = 0; p < C; ++p)
        if (in[p].data == nullptr) return false;
    for (SInt32 k = 0; k < R; ++k)
        if (out[k].data == nullptr) return false;
    const bool randomize = r.randomize != 0;
    const SInt32 es = layout.eventStep, ps = layout.parmStep;
    std::vector<CompInputPlan> plans;
    // Bucket tables of outputs converted a block at once, widened for the
    // gathers.
    std::vector<std::vector<SInt64>> wideBuckets(static_cast<size_t>(R));
    std::vector<UInt8> oneStep(static_cast<size_t>(R), 0);
    std::vector<Compensation::LogFit> fits(static_cast<size_t>(R));
    std::vector<UInt8> fitted(static_cast<size_t>(R), 0);
    // The reference run converts value by value.
    const bool together = es == 1 && r.eventByEvent == 0;
    if (es == 1) {
        plans.resize(static_cast<size_t>(C));
        for (SInt32 p = 0; p < C; ++p) MakeCompInputPlan(in[p], p, randomize, layout.events, plans[static_cast<size_t>(p)]);
    }
    if (together) {
        for (SInt32 k = 0; k < R; ++k)
            if (out[k].bucketFirst != nullptr && out[k].range <= 65536) {
                const auto& narrow = bucketTables[static_cast<size_t>(k)];
                wideBuckets[static_cast<size_t>(k)].assign(narrow.begin(), narrow.end());
                // A value's channel lies between the first channels of its
                // bucket and of the next (the table's last but one for the
                // top bucket).
                bool one = out[k].tableLast - 1 - static_cast<SInt32>(narrow.back()) <= 1;
                for (size_t b = 1; b < narrow.size() && one; ++b) one = narrow[b] - narrow[b - 1] <= 1;
                oneStep[static_cast<size_t>(k)] = one ? 1 : 0;
                // Outputs of one scale share their table, and so its fit.
                SInt32 same = 0;
                while (same < k && (out[same].table != out[k].table || out[same].tableLast != out[k].tableLast ||
                                    wideBuckets[static_cast<size_t>(same)].empty()))
                    ++same;
                if (same < k) {
                    fits[static_cast<size_t>(k)] = fits[static_cast<size_t>(same)];
                    fitted[static_cast<size_t>(k)] = fitted[static_cast<size_t>(same)];
                } else {
                    fitted[static_cast<size_t>(k)] =
                        Compensation::FitLogTable(out[k].table, out[k].tableLast, fits[static_cast<size_t>(k)]) ? 1 : 0;
                }
            }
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
            if (!wideBuckets[static_cast<size_t>(k)].empty()) {
                Compensation::TableValuesToChannels(x, count, out[k].table, out[k].tableLast,
                                                    wideBuckets[static_cast<size_t>(k)].data(), out[k].bucketLow,
                                                    oneStep[static_cast<size_t>(k)] != 0, out[k].stride,
                                                    out[k].range - 1,
                                                    fitted[static_cast<size_t>(k)] != 0 ? &fits[static_cast<size_t>(k)] : nullptr,
                                                    to);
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
