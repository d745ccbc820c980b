/*
 * Lays out N rows of D values in two dimensions by gradient descent. Initialize checks its
 * arguments, rescales the input in place, turns each row's nearest neighbours into affinities,
 * makes these symmetric with a total of 1 and sets the starting layout. Iterate then moves the
 * layout, taking one gradient per step from ComputeGradient. The long passes are cut into blocks
 * whose numbers the worker functions draw from a shared counter, with RunBlocks starting and
 * awaiting them. Gains, last updates, momentum and exaggeration persist between calls of Iterate,
 * which does nothing until Initialize has succeeded.
 */
#include "Source/Data/TSNE/TSNE.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacErrors.h"
#include "SClass/ListsAndIterators/T2DSArray.h"
#include "SClass/Utilities/SAnimationCursor.h"
#include "Source/Data/MultiProcessing/MPTaskController.h"
#include "Source/Data/PCALDA/PCA.h"
#include "Source/Data/TSNE/SMPSortableSNEArray.h"
#include "Source/Data/TSNE/VPTree.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <new>
#include <thread>

// ---- generator ----------------------------------------------------------------------------------

void TSNERandom::Seed(UInt64 seed) { fState = seed; }

// The state moves by a fixed step and the mixing works on a copy, so the sequence depends on the
// seed alone.
SInt32 TSNERandom::Next31()
{
    // SplitMix64, top 31 bits.
    UInt64 z = (fState += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    // Shifting by 33 leaves 31 bits, so the result lies in 0 .. 2147483647 and the cast cannot
    // turn it negative.
    return static_cast<SInt32>(z >> 33);
}

// ---- worker functions ---------------------------------------------------------------------------

namespace {

// Titles of the progress window during set-up.
constexpr SInt16 kTSNEPerplexityTitle = 107;     // "tSNE: Computing perplexity..."
constexpr SInt16 kTSNESymmetrizingTitle = 109;   // "tSNE: Symmetrizing..."
constexpr SInt16 kTSNERankStartTitle = 110;      // "tSNE: Dtrm Initialization..."

// The next block of a pass, or false when all are taken.
inline bool TSNETakeBlock(MP_tSNE_Blocks& blocks, long& first, long& last, long& block)
{
    // The atomic add hands out each number once. Relaxed order is enough because the number
    // carries no other data with it. Every caller that finds nothing left still raises the
    // counter, so next may end above blockCount.
    block = blocks.next.fetch_add(1, std::memory_order_relaxed);
    if (block >= blocks.blockCount) return false;
    first = block * TSNE::kBlockPoints;
    // last is inclusive, and the final block may be shorter: with blocks of 100 points and N =
    // 250, block 2 would cover 200 .. 249.
    last = std::min(first + TSNE::kBlockPoints, blocks.N) - 1;
    return true;
}

// Waits, without sleeping, until every block of a force pass is finished:
// the workers' completions are then taken without waking anyone, which
// costs less than the pool's wait between the short passes of a step.
void TSNEAwaitBlocks(const MP_tSNE_Blocks& blocks)
{
    // The acquire load pairs with the release add at the end of each force block, so once the
    // count is full the forces written by the workers are visible here. The first 256 rounds spin,
    // the later ones yield the processor.
    for (int spin = 0; blocks.done.load(std::memory_order_acquire) < blocks.blockCount; ++spin)
        if (spin >= 256) std::this_thread::yield();
}

// Entropy of the kernel e^(-beta d2) over the distances, the weights
// left in p (not normalised) and their sum in S. Distances are taken from
// the nearest so that no weight underflows; the normalised kernel and the
// entropy do not change by that shift.
double TSNEKernelEntropy(const double* d2, long K, double beta, double* p, double& S)
{
    // This needs K of at least 1 and the nearest distance in front. That entry then has weight 1,
    // so S is at least 1 and both the division and the logarithm at the end are defined.
    const double base = d2[0];
    S = 0.0;
    double H = 0.0;
    for (long m = 0; m < K; ++m) {
        const double t = d2[m] - base;
        p[m] = std::exp(-beta * t);
        S += p[m];
        H += beta * t * p[m];
    }
    // With weights p / S the entropy, -sum of (p / S) ln(p / S), reduces to this form. Two equal
    // distances give p = 1, 1, S = 2, H = 0 and so ln 2, the entropy of perplexity 2.
    return H / S + std::log(S);
}

// One row of conditional affinities: beta of e^(-beta d^2) is searched by
// bisection (doubling or halving while a side is open) until the entropy is
// within 1e-5 of ln(perplexity), at most 200 rounds; the last round's
// weights are used.
void TSNECalibrateRow(const double* d2, long K, double logPerplexity, double* p)
{
    constexpr double kTolerance = 1e-5;
    double beta = 1.0, low = -std::numeric_limits<double>::infinity(),
           high = std::numeric_limits<double>::infinity(), S = 1.0;
    // The limit matters when the target cannot be met. If all K distances are equal, the entropy
    // stays ln K for any beta; with perplexity 30 and K = 90 it never comes down to ln 30, and the
    // row ends with equal weights of 1/90.
    for (int round = 0; round < 200; ++round) {
        const double H = TSNEKernelEntropy(d2, K, beta, p, S);
        const double diff = H - logPerplexity;
        if (std::fabs(diff) < kTolerance) break;
        if (diff > 0) {
            low = beta;
            // Too much entropy means the kernel is too wide, so beta must rise. If 1 and 2 are
            // both too wide, beta goes 1, 2, 4; if 4 is too narrow, the next try is (4 + 2) / 2 =
            // 3.
            beta = std::isinf(high) ? beta * 2.0 : (beta + high) / 2.0;
        } else {
            high = beta;
            beta = std::isinf(low) ? beta / 2.0 : (beta + low) / 2.0;
        }
    }
    // S belongs to the same round as p, so the row sums to 1 apart from rounding.
    for (long m = 0; m < K; ++m) p[m] /= S;
}

}  // namespace

// Each row n fills its own K slots from n * K on, so the threads need no lock for the results. It
// returns true even after an exception; the failure is reported only through the record's flag.
bool MP_tSNE_ComputeAffinities(void* record, MPProgress& progress, SInt32)
{
    auto* r = static_cast<MP_tSNE_Affinities*>(record);
    if (r == nullptr || r->blocks == nullptr || r->tree == nullptr) return false;
    const long K = r->K;
    try {
        std::vector<VPNeighbour> found, scratch;
        std::vector<double> d2(static_cast<size_t>(K)), p(static_cast<size_t>(K));
        std::vector<std::pair<UInt32, float>> row(static_cast<size_t>(K));
        long first, last, block;
        while (TSNETakeBlock(*r->blocks, first, last, block)) {
            // Rows in the tree's order: queries one after the other then
            // visit mostly the same items.
            for (long position = first; position <= last; ++position) {
                const long n = r->tree->RowAt(position);
                // One result more than needed is asked for, since the row itself is expected among
                // them. Initialize admits only N > K, so there are K + 1 rows to find.
                r->tree->Search(r->X + n * r->D, K + 1, found, scratch);
                // The point itself is no neighbour of its own; when exact
                // duplicates hide it, the farthest result goes instead.
                auto self = std::find_if(found.begin(), found.end(),
                                         [n](const VPNeighbour& f) { return f.index == static_cast<UInt32>(n); });
                found.erase(self != found.end() ? self : found.end() - 1);
                for (long m = 0; m < K; ++m) d2[static_cast<size_t>(m)] = found[static_cast<size_t>(m)].distance2;
                TSNECalibrateRow(d2.data(), K, r->logPerplexity, p.data());
                for (long m = 0; m < K; ++m)
                    row[static_cast<size_t>(m)] = {found[static_cast<size_t>(m)].index, static_cast<float>(p[static_cast<size_t>(m)])};
                // Neighbours are put in ascending row number because the merge in symmetrizeMatrix
                // relies on that order. The distances have been used by now, so their order may be
                // lost.
                std::sort(row.begin(), row.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
                for (long m = 0; m < K; ++m) {
                    r->neighbour[n * K + m] = row[static_cast<size_t>(m)].first;
                    r->affinity[n * K + m] = row[static_cast<size_t>(m)].second;
                }
            }
            progress = static_cast<float>(block + 1) / static_cast<float>(r->blocks->blockCount);
        }
    } catch (...) {
        // The exception ends here and this thread takes no more blocks. computeGaussianPerplexity
        // reads the flag after the wait and throws in its own thread.
        r->failed = true;
    }
    return true;
}

bool MP_tSNE_BuildTree(void* record, MPProgress&, SInt32)
{
    auto* r = static_cast<MP_tSNE_TreePieces*>(record);
    if (r == nullptr || r->tree == nullptr || r->next == nullptr || r->done == nullptr) return false;
    r->tree->BuildPlannedPieces(*r->next, *r->done);
    return true;
}

bool MP_tSNE_ComputeEdgeForces(void* record, MPProgress&, SInt32)
{
    auto* r = static_cast<MP_tSNE_EdgeForces*>(record);
    if (r == nullptr || r->blocks == nullptr) return false;
    long first, last, block;
    while (TSNETakeBlock(*r->blocks, first, last, block)) {
        SPTree::ComputeEdgeForces(first, last, r->rowStart, r->neighbour, r->affinity, r->exaggeration, r->Y,
                                  r->attraction);
        // Counted only after the block's forces are written; the release order makes them visible
        // to the thread that sees the full count in TSNEAwaitBlocks.
        r->blocks->done.fetch_add(1, std::memory_order_release);
    }
    return true;
}

bool MP_tSNE_ComputeNonEdgeForces(void* record, MPProgress&, SInt32)
{
    auto* r = static_cast<MP_tSNE_NonEdgeForces*>(record);
    if (r == nullptr || r->blocks == nullptr || r->tree == nullptr) return false;
    long first, last, block;
    while (TSNETakeBlock(*r->blocks, first, last, block)) {
        double sum = 0.0;
        // p is a position in the tree's leaf order, not a row of the layout. Points go in groups
        // of four, the last group of a block possibly smaller; its unused entries of z are not
        // summed.
        for (long p = first; p <= last; p += 4) {
            float z[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            const long count = std::min(4L, last - p + 1);
            r->tree->ComputeNonEdgeForces(p, count, r->theta, r->repulsion, z);
            for (long l = 0; l < count; ++l) sum += z[l];
        }
        // One slot per block, not per thread, lets ComputeGradient add the partial sums in block
        // order, so rounding does not depend on which thread took which block.
        r->blockNormaliser[block] = sum;
        r->blocks->done.fetch_add(1, std::memory_order_release);
    }
    return true;
}

// ---- engine -------------------------------------------------------------------------------------

TSNE::TSNE() = default;
TSNE::~TSNE() = default;

// Three times the perplexity, truncated: 30 gives 90, while 0.3 gives 0, which Initialize refuses.
// Written as a negated comparison, the first test also catches a value that is not a number.
long TSNE::NeighbourCount(float perplexity)
{
    if (!(perplexity > 0.0f) || !std::isfinite(perplexity)) return 0;
    const double k = std::trunc(static_cast<double>(perplexity) * 3.0);
    // The cap is applied before the cast, since a large float could exceed the range of long.
    return k > 1e9 ? 1000000000L : static_cast<long>(k);
}

// At least 1 unless a limit applies, and only a limit above 0 counts, so the result is never below
// 1.
long TSNE::AvailableSlices() const
{
    long slices = gMPTaskController != nullptr ? std::max<long>(1, gMPTaskController->GetAvailableTaskCount()) : 1;
    if (fWorkerLimit > 0) slices = std::min(slices, fWorkerLimit);
    return slices;
}

// Runs one pass over all blocks with up to one record per available slice. Without posted it
// returns after the pass is finished. With posted the tasks may still be running on return, so
// blocks, records and the buffers they point to must stay in place until the caller has waited.
template <class Record>
void TSNE::RunBlocks(UInt32 function, MP_tSNE_Blocks& blocks, std::vector<Record>& records,
                     const Record& prototype, MPTaskList* posted)
{
    // Both counters are reset before any task is queued; a block number left from the last pass
    // would make workers skip work.
    blocks.next.store(0, std::memory_order_relaxed);
    blocks.done.store(0, std::memory_order_relaxed);
    const long slices = std::max<long>(1, std::min(AvailableSlices(), blocks.blockCount));
    // The vector gets its full size here because the tasks keep pointers to its elements, and
    // growing it later could move them.
    records.assign(static_cast<size_t>(slices), prototype);
    for (long s = 0; s < slices; ++s) records[static_cast<size_t>(s)].slice = s;
    MPProgress progress;
    if (slices == 1 || gMPTaskController == nullptr) {
        // A single call draws every block itself. Nothing is added to posted then, and
        // ComputeGradient recognises this case by its empty list.
        MPDoFunctionCall(function, &records[0], progress, 0);
        return;
    }
    // All slices go to workers when the caller waits later; otherwise this
    // thread takes one itself and waits for the others.
    MPTaskList own;
    MPTaskList& list = posted != nullptr ? *posted : own;
    StWaitForTasks wait(own);
    for (long s = posted != nullptr ? 0 : 1; s < slices; ++s) {
        MPTaskData item;
        item.function = function;
        item.record = &records[static_cast<size_t>(s)];
        gMPTaskController->DoTask(item, list, false, true);
    }
    if (posted == nullptr) {
        MPDoFunctionCall(function, &records[0], progress, 0);
        // The affinity workers never add to done, so waiting for the count in that pass would not
        // end.
        if (function != kMP_tSNE_ComputeAffinities) TSNEAwaitBlocks(blocks);
        gMPTaskController->WaitForTasks(own, -1);
    }
}

// Refuses unusable arguments with paramErr before X or Y is changed; running out of memory is
// thrown as memFullErr instead. X does not keep its values: it is centred and scaled in place.
OSErr TSNE::Initialize(TSArray<float>& X, long N, long D, long outputDimensions, float theta,
                       float perplexity, long seed, TSArray<float>& Y, long iterations,
                       long exaggerationIteration, long momentumSwitchIteration, float initialMomentum,
                       float finalMomentum, float exaggerationFactor, float eta, bool random,
                       bool principalComponents, bool pair)
{
    // Cleared first and set again only at the very end, so after a refused or failed call Iterate
    // does nothing.
    fReady = false;
    const long K = NeighbourCount(perplexity);
    const double cells = static_cast<double>(N) * static_cast<double>(D);
    // The products are formed in double so that they cannot overflow. Symmetrizing can double the
    // N x K entries, and row starts are UInt32: with K = 90, N may be at most 23860929. Layout
    // positions up to 2N must also fit in SInt32.
    if (K < 1 || D < 1 || N <= K || outputDimensions != 2 || cells > static_cast<double>(X.GetCount()) ||
        2.0 * static_cast<double>(N) * static_cast<double>(K) > static_cast<double>(std::numeric_limits<UInt32>::max()) ||
        2.0 * static_cast<double>(N) > static_cast<double>(std::numeric_limits<SInt32>::max()) ||
        (pair && Y.GetCount() < 2 * N) || !std::isfinite(theta))
        return paramErr;
    // Values that are not numbers would leave the neighbour search without
    // an order.
    const float* input = X.GetData();
    for (size_t i = 0, count = static_cast<size_t>(N) * static_cast<size_t>(D); i < count; ++i)
        if (!std::isfinite(input[i])) return paramErr;
    try {
        // The one generator serves first the neighbour tree and then a random start, so changing
        // how many numbers the tree draws changes that start as well.
        fRandom.Seed(static_cast<UInt64>(seed));
        // With pair set, Y already holds the starting layout and its size was checked above, so it
        // is not extended here.
        if (Y.GetCount() < 2 * N) {
            Y.ExpandTo(static_cast<SInt32>(2 * N));
            (void)Y[static_cast<SInt32>(2 * N - 1)];
        }
        fN = N;
        fInputDimensions = D;
        fOutputDimensions = outputDimensions;
        fTheta = theta;
        fIterations = iterations;
        fExaggerationIteration = exaggerationIteration;
        fMomentumSwitchIteration = momentumSwitchIteration;
        fMomentum = initialMomentum;
        fFinalMomentum = finalMomentum;
        fExaggerationFactor = exaggerationFactor;
        fEta = eta;
        fGradient.assign(static_cast<size_t>(2 * N), 0.0f);
        fUpdate.assign(static_cast<size_t>(2 * N), 0.0f);
        fGains.assign(static_cast<size_t>(2 * N), 1.0f);

        float* x = X.GetData();
        zeroMean(x, N, D);
        // One range for all values; a range of 0 leaves the centred values.
        const size_t count = static_cast<size_t>(N) * static_cast<size_t>(D);
        float lo = FLT_MAX, hi = -FLT_MAX;
        for (size_t i = 0; i < count; ++i) {
            lo = std::min(lo, x[i]);
            hi = std::max(hi, x[i]);
        }
        const float range = hi - lo > 0.0f ? hi - lo : 1.0f;
        // All columns share lo and range, which shrinks all distances by one factor and keeps the
        // columns' relative spread. With lo = -2 and hi = 6, a value of 0 becomes 0.25.
        for (size_t i = 0; i < count; ++i) x[i] = (x[i] - lo) / range;

        computeGaussianPerplexity(x, N, D, perplexity, K);
        symmetrizeMatrix();
        double sum = 0.0;
        for (const float v : fAffinity) sum += v;
        // Each calibrated row sums to 1 and symmetrizing keeps the total, so the sum is about N
        // and the scale about 1 / N.
        const float scale = sum > 0.0 ? static_cast<float>(1.0 / sum) : 1.0f;
        for (float& v : fAffinity) v *= scale;

        if (!pair) InitializeValues(Y.GetData(), x, random, principalComponents);
        fTree.PreAllocate(N);
    } catch (const std::bad_alloc&) {
        ReleaseAll();
        Throw_(memFullErr);
    } catch (...) {
        ReleaseAll();
        throw;
    }
    fReady = true;
    return noErr;
}

// Swapping with an empty vector gives the storage back, which clear() would not promise. With the
// affinities gone fReady must be false, or Iterate would run on empty arrays.
void TSNE::ReleaseAll()
{
    ReleaseStepMemory();
    std::vector<UInt32>().swap(fRowStart);
    std::vector<UInt32>().swap(fNeighbour);
    std::vector<float>().swap(fAffinity);
    fReady = false;
}

// The affinities and fReady are left alone: ComputeGradient sizes these vectors anew at each step,
// and the tree's Build makes its pool when it is too small.
void TSNE::ReleaseStepMemory()
{
    fTree.ClearPreAllocation();
    std::vector<float>().swap(fAttraction);
    std::vector<float>().swap(fRepulsion);
    std::vector<double>().swap(fBlockNormaliser);
}

// Sums in double, so that many small floats are not lost in a large total. The input and the
// layout both pass through here; forces depend only on differences between points, so shifting the
// layout does not alter them.
void TSNE::zeroMean(float* X, long N, long D)
{
    if (N < 1) return;
    for (long d = 0; d < D; ++d) {
        double sum = 0.0;
        for (long n = 0; n < N; ++n) sum += X[n * D + d];
        const float mean = static_cast<float>(sum / static_cast<double>(N));
        for (long n = 0; n < N; ++n) X[n * D + d] -= mean;
    }
}

// Polar method: draws a point in the square -1 .. 1 until it falls inside the unit circle, then
// scales x to a normal deviate. For x = y = 0.5, r is 0.5 and the result about 0.83. The second
// deviate, from y, is not kept. r = 0 is rejected because of the logarithm and the division.
float TSNE::randn()
{
    constexpr double kScale = 1.0 / 1073741824.0;  // 2^-30
    float x, y, r;
    do {
        x = static_cast<float>(fRandom.Next31() * kScale - 1.0);
        y = static_cast<float>(fRandom.Next31() * kScale - 1.0);
        r = x * x + y * y;
    } while (r >= 1.0f || r == 0.0f);
    return x * std::sqrt(-2.0f * std::log(r) / r);
}

void TSNE::computeGaussianPerplexity(const float* X, long N, long D, float perplexity, long K)
{
    fRowStart.resize(static_cast<size_t>(N + 1));
    // Every row has exactly K entries at this stage, so the starts are evenly spaced;
    // symmetrizeMatrix replaces them with uneven ones.
    for (long n = 0; n <= N; ++n) fRowStart[static_cast<size_t>(n)] = static_cast<UInt32>(n * K);
    fNeighbour.assign(static_cast<size_t>(N * K), 0);
    fAffinity.assign(static_cast<size_t>(N * K), 0.0f);
    SAnimationCursor cursor(0, 0, 0, kTSNEPerplexityTitle);
    cursor.DoTick(0.0f);
    VPTree tree;
    tree.Build(X, N, D, fRandom);
    MP_tSNE_Blocks blocks;
    blocks.N = N;
    blocks.blockCount = (N + kBlockPoints - 1) / kBlockPoints;
    MP_tSNE_Affinities prototype;
    prototype.blocks = &blocks;
    prototype.tree = &tree;
    prototype.X = X;
    prototype.D = D;
    prototype.K = K;
    prototype.logPerplexity = std::log(static_cast<double>(perplexity));
    prototype.neighbour = fNeighbour.data();
    prototype.affinity = fAffinity.data();
    std::vector<MP_tSNE_Affinities> records;
    // The tree, the block counters and the records are all local, which works because no list is
    // passed and the call returns only when the workers are done.
    RunBlocks(kMP_tSNE_ComputeAffinities, blocks, records, prototype, nullptr);
    for (const MP_tSNE_Affinities& r : records)
        if (r.failed) throw std::bad_alloc();
    cursor.DoTick(1.0f);
}

// Replaces the matrix by the mean of itself and its transpose. The transpose is built by counting,
// then each row is merged twice: once to learn its length and once to write it.
void TSNE::symmetrizeMatrix()
{
    const long N = fN;
    if (N < 1 || fRowStart.size() != static_cast<size_t>(N + 1)) return;
    SAnimationCursor cursor(0, 0, 0, kTSNESymmetrizingTitle);
    cursor.DoTick(0.0f);
    const UInt32* rs = fRowStart.data();
    const UInt32* col = fNeighbour.data();
    const float* val = fAffinity.data();
    // The transpose, its rows sorted by source since rows are taken in order.
    std::vector<UInt32> tStart(static_cast<size_t>(N + 1), 0);
    // Counts go one slot higher so that the running sum turns them into row starts. Columns with
    // 2, 0 and 1 entries give 0, 2, 0, 1 and then 0, 2, 2, 3.
    for (UInt32 e = 0; e < rs[N]; ++e) ++tStart[col[e] + 1];
    for (long n = 0; n < N; ++n) tStart[static_cast<size_t>(n + 1)] += tStart[static_cast<size_t>(n)];
    std::vector<UInt32> tSource(rs[N]);
    std::vector<float> tValue(rs[N]);
    {
        // Write positions advance in a copy, because mergeRow still needs the untouched starts in
        // tStart.
        std::vector<UInt32> fill(tStart.begin(), tStart.end() - 1);
        for (long n = 0; n < N; ++n)
            for (UInt32 e = rs[n]; e < rs[n + 1]; ++e) {
                const UInt32 at = fill[col[e]]++;
                tSource[at] = static_cast<UInt32>(n);
                tValue[at] = val[e];
            }
    }
    // Row n of the result is the union of row n and column n, each pair's
    // value the mean of its two directions (a missing one counts 0).
    auto mergeRow = [&](long n, UInt32* outCol, float* outVal) -> UInt32 {
        UInt32 a = rs[n], aEnd = rs[n + 1], b = tStart[static_cast<size_t>(n)], bEnd = tStart[static_cast<size_t>(n + 1)];
        UInt32 k = 0;
        while (a < aEnd || b < bEnd) {
            UInt32 j;
            float v = 0.0f;
            // Both lists ascend, so the smaller column number goes out first and equal ones are
            // joined. Row 2: 0.4, 5: 0.6 merged with column 5: 0.2 gives 2: 0.2 and 5: 0.4.
            if (b >= bEnd || (a < aEnd && col[a] < tSource[b])) {
                j = col[a];
                v = val[a++];
            } else if (a >= aEnd || tSource[b] < col[a]) {
                j = tSource[b];
                v = tValue[b++];
            } else {
                j = col[a];
                v = val[a++] + tValue[b++];
            }
            // Without an output the row is only counted, so both passes follow the same path and
            // the lengths must agree.
            if (outCol != nullptr) {
                outCol[k] = j;
                outVal[k] = v * 0.5f;
            }
            ++k;
        }
        return k;
    };
    std::vector<UInt32> newStart(static_cast<size_t>(N + 1), 0);
    for (long n = 0; n < N; ++n)
        newStart[static_cast<size_t>(n + 1)] = newStart[static_cast<size_t>(n)] + mergeRow(n, nullptr, nullptr);
    std::vector<UInt32> newCol(newStart[static_cast<size_t>(N)]);
    std::vector<float> newVal(newStart[static_cast<size_t>(N)]);
    for (long n = 0; n < N; ++n)
        mergeRow(n, newCol.data() + newStart[static_cast<size_t>(n)], newVal.data() + newStart[static_cast<size_t>(n)]);
    fRowStart.swap(newStart);
    fNeighbour.swap(newCol);
    fAffinity.swap(newVal);
}

// Searches an ascending array with a step that is halved down to 1, so the loop ends even when v
// is absent. For the values 0 .. 7 and v = 6 it looks at place 4, steps by 2 and finds place 6.
// Equal values get the same place, and the result stays within 0 .. L - 1.
long TSNE::ApproximateRank(const float* a, long L, float v)
{
    if (L <= 0) return 0;
    long mid = L / 2;
    long step = mid > 3 ? L / 4 : 1;
    for (;;) {
        if (a[mid] == v) {
            while (mid > 0 && a[mid - 1] == v) --mid;
            return mid;
        }
        if (step == 1) {
            // The limit on mid keeps mid + 2 at L - 1 or below.
            if (v > a[mid]) return (mid < L - 2 && v > a[mid + 1]) ? mid + 2 : std::min(L - 1, mid + 1);
            return (mid == 0 || v >= a[mid - 1]) ? mid : mid - 1;
        }
        mid += v > a[mid] ? step : -step;
        mid = std::clamp(mid, 0L, L - 1);
        if (step >= 2) step /= 2;
    }
}

// Writes one of three starting layouts; random takes precedence over principalComponents, and the
// rank start is used when neither is set.
void TSNE::InitializeValues(float* Y, const float* X, bool random, bool principalComponents)
{
    const long N = fN, D = fInputDimensions;
    if (random) {
        for (long i = 0; i < 2 * N; ++i) Y[i] = static_cast<float>(static_cast<double>(randn()) * 0.0001);
        return;
    }
    if (principalComponents) {
        T2DSArray<double> data(static_cast<SInt32>(D));
        data.SetSize(static_cast<SInt32>(N), static_cast<SInt32>(D));
        for (long n = 0; n < N; ++n)
            for (long d = 0; d < D; ++d) data.At(static_cast<SInt32>(n), static_cast<SInt32>(d)) = X[n * D + d];
        PCA pca(data, static_cast<int>(N), static_cast<int>(D));
        pca.SortEigenvectors();
        // With one input column there is one component; the other stays 0.
        const long components = std::min(2L, D);
        for (long n = 0; n < N; ++n) {
            float out[2] = {0.0f, 0.0f};
            pca.ProjectVector_D2F(&data.At(static_cast<SInt32>(n), 0), components, out);
            Y[2 * n] = out[0];
            Y[2 * n + 1] = out[1];
        }
        return;
    }
    // Rank start: each of the first two columns by the place of its values
    // among all points (a single column leaves the second coordinate 0).
    SAnimationCursor cursor(0, 0, 0, kTSNERankStartTitle);
    for (long d = 0; d < 2; ++d) {
        cursor.DoTick(static_cast<float>(d) * 0.4f);
        if (d >= D) {
            for (long n = 0; n < N; ++n) Y[2 * n + d] = 0.0f;
            continue;
        }
        SMPSortableSNEArray sorted;
        sorted.ExpandTo(static_cast<SInt32>(N));
        (void)sorted[static_cast<SInt32>(N - 1)];
        float* a = sorted.GetData();
        // The values are sorted in a copy because X must keep its row order for the lookups below.
        for (long n = 0; n < N; ++n) a[n] = X[n * D + d];
        sorted.SortAll(true);
        a = sorted.GetData();
        for (long n = 0; n < N; ++n)
            Y[2 * n + d] = static_cast<float>(ApproximateRank(a, N, X[n * D + d])) / static_cast<float>(N);
    }
}

// Computes the attraction minus the repulsion divided by the sum of q over all pairs. That sum is
// known only when every block has finished, so the division waits until the end.
void TSNE::ComputeGradient(const float* Y, float* gradient, float theta)
{
    const long N = fN;
    const long blockCount = (N + kBlockPoints - 1) / kBlockPoints;
    try {
        // Both force passes add to their rows, so these must start from zero at every step.
        fAttraction.assign(static_cast<size_t>(2 * N), 0.0f);
        fRepulsion.assign(static_cast<size_t>(2 * N), 0.0f);
        fBlockNormaliser.assign(static_cast<size_t>(blockCount), 0.0);
    } catch (const std::bad_alloc&) {
        ReleaseStepMemory();
        Throw_(memFullErr);
    }
    // The attraction needs no tree: it runs on the workers while this
    // thread builds it.
    fEdgeBlocks.N = N;
    fEdgeBlocks.blockCount = blockCount;
    MP_tSNE_EdgeForces edge;
    edge.blocks = &fEdgeBlocks;
    edge.rowStart = fRowStart.data();
    edge.neighbour = fNeighbour.data();
    edge.affinity = fAffinity.data();
    edge.Y = Y;
    edge.attraction = fAttraction.data();
    edge.exaggeration = fExaggerationFactor;
    MPTaskList edgeList;
    {
        StWaitForTasks waitForEdges(edgeList);
        // Y is read by these workers and by the tree build at the same time, so it must not change
        // before both are over.
        RunBlocks(kMP_tSNE_ComputeEdgeForces, fEdgeBlocks, fEdgeRecords, edge, &edgeList);
        try {
            fTree.Build(Y, N, AvailableSlices());
            // The scope waits for the count first; an empty list means the pass has already run on
            // this thread.
            if (edgeList.GetCount() > 0) TSNEAwaitBlocks(fEdgeBlocks);
        } catch (...) {
            // The workers may still be writing to fAttraction, so they must finish before
            // ReleaseStepMemory frees it.
            if (gMPTaskController != nullptr && edgeList.GetCount() > 0) gMPTaskController->WaitForTasks(edgeList, -1);
            ReleaseStepMemory();
            throw;
        }
    }

    fNonEdgeBlocks.N = N;
    fNonEdgeBlocks.blockCount = blockCount;
    MP_tSNE_NonEdgeForces nonEdge;
    nonEdge.blocks = &fNonEdgeBlocks;
    nonEdge.repulsion = fRepulsion.data();
    nonEdge.blockNormaliser = fBlockNormaliser.data();
    nonEdge.theta = theta;
    nonEdge.tree = &fTree;
    RunBlocks(kMP_tSNE_ComputeNonEdgeForces, fNonEdgeBlocks, fNonEdgeRecords, nonEdge, nullptr);

    double sumQ = 0.0;
    for (const double z : fBlockNormaliser) sumQ += z;
    const float inverse = sumQ > 0.0 ? static_cast<float>(1.0 / sumQ) : 0.0f;
    for (long i = 0; i < 2 * N; ++i) gradient[i] = fAttraction[static_cast<size_t>(i)] - inverse * fRepulsion[static_cast<size_t>(i)];
}

// Step numbers are absolute: running 0 .. 49 and then 50 .. 99 meets the two switch steps just as
// one run of 100 would.
void TSNE::Iterate(TSArray<float>& Y, long first, long count)
{
    if (!fReady || Y.GetCount() < 2 * fN) return;
    const long N = fN;
    float* y = Y.GetData();
    for (long it = first; it < first + count; ++it) {
        ComputeGradient(y, fGradient.data(), fTheta);
        const float momentum = fMomentum, eta = fEta;
        for (long i = 0; i < 2 * N; ++i) {
            const size_t k = static_cast<size_t>(i);
            const float g = fGradient[k], u = fUpdate[k];
            // Opposite signs of gradient and last update mean the point keeps moving the same way,
            // so its gain grows by 0.2; otherwise it shrinks to 0.8 of its size. Zero counts as a
            // sign of its own, so a first step with a nonzero gradient raises the gain from 1 to
            // 1.2.
            const bool differ = (g > 0.0f) - (g < 0.0f) != (u > 0.0f) - (u < 0.0f);
            double gain = differ ? static_cast<double>(fGains[k]) + 0.2 : static_cast<double>(fGains[k]) * 0.8;
            if (gain < 0.01) gain = 0.01;
            fGains[k] = static_cast<float>(gain);
            // With momentum 0.5, u = 0.2, eta = 200, g = 0.001 and an old gain of 1.25, the signs
            // agree, the gain falls to 1 and the update is 0.1 - 0.2 = -0.1.
            fUpdate[k] = momentum * u - eta * fGains[k] * g;
            y[i] += fUpdate[k];
        }
        zeroMean(y, N, 2);
        // Tested after the move, so the step with this number still uses the exaggerated
        // attraction and the next one is the first without it. The momentum below changes in the
        // same way.
        if (it == fExaggerationIteration) {
            fExaggerationFactor = 1.0f;
        }
        if (it == fMomentumSwitchIteration) fMomentum = fFinalMomentum;
    }
}
