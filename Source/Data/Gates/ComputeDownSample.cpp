/*
 * Fills one bit column of the member matrix with a chosen subset of a parent population's events.
 * The short entry reads the gate's values and the parent's mask and hands them to the long one,
 * which selects by position, at random or by density. The density forms copy the parameters into a
 * byte table, post worker pieces that compute a density or weight per list position, wait for
 * them, and pass list and weights to a random or deterministic selection. List and weights share
 * positions throughout, so whatever moves or drops an entry must do it in both. A cancel returns
 * false before the bit is marked valid.
 */
#include "Source/Data/Gates/ComputeDownSample.h"

#include "SClass/Utilities/SAnimationCursor.h"
#include "Source/Data/Gates/ComputeTreeBackgroundBoolean.h"
#include "Source/Data/Gates/FDownSampleGate.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/GateMaskManager.h"
#include "Source/Data/Gates/GatePieces.h"
#include "Source/Data/Gates/GatePopulationAccess.h"
#include "Source/Data/Gates/SMemberMgr.h"
#include "Source/Data/Parameters/GParameter.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace {

constexpr SInt16 kDownsamplingTitle = 106;  // "Downsampling..."
constexpr SInt32 kDistPassHereEvents = 999;
constexpr SInt32 kSPADESampleSize = 2000;
constexpr float kSPADEDensityLimit = 25.0f;
constexpr SInt32 kIndexEntries = 20;

// One generator lives in each thread, so seeding affects only the thread that calls the seed
// function; the selections draw their numbers on the thread that runs the computation, not in the
// workers.
std::mt19937& Generator()
{
    thread_local std::mt19937 generator{std::random_device{}()};
    return generator;
}

void SetProgress(MPProgress& progress, SInt32 position, SInt32 first, SInt32 last)
{
    // The added 1 keeps a one-event piece from dividing by zero and the value below 1 while the
    // last event is still being worked on.
    progress = static_cast<float>(position - first) / static_cast<float>(last - first + 1);
}

inline SInt32 SquaredDifference(const UInt8* a, const UInt8* b, SInt32 p)
{
    // Both bytes are widened to signed first, so the difference may be negative; its square is at
    // most 255 x 255 = 65025.
    const SInt32 d = static_cast<SInt32>(a[p]) - static_cast<SInt32>(b[p]);
    return d * d;
}

// Keeps events by weight without replacement until target are kept or the
// list is empty; the weights' sum is w.
void RandomSelection(SMemberMgr& matrix, SInt16 bit, std::vector<SInt32>& events,
                     std::vector<float>& weights, SInt32 target, double w, SAnimationCursor& cursor,
                     float start)
{
    // A coarse index over the cumulative weights spares each draw a walk from the start of the
    // list. The invariant is that sums[c] holds the weights of the positions before startAt[c],
    // which must stay true as events are taken out.
    SInt32 n = static_cast<SInt32>(events.size());
    SInt32 startAt[kIndexEntries];
    double sums[kIndexEntries + 1];
    {
        double running = 0;
        SInt32 x = 0;
        for (SInt32 c = 0; c < kIndexEntries; ++c) {
            // The levels lie a twentieth of the total weight apart (20 entries x 0.05 = 1); an
            // entry stops just before the weight that would reach its level.
            const double level = c * w * 0.05;
            while (x < n && running + weights[static_cast<size_t>(x)] < level)
                running += weights[static_cast<size_t>(x++)];
            startAt[c] = x;
            sums[c] = running;
        }
        sums[kIndexEntries] = w;
    }
    const float span = 1.0f - start;
    for (SInt32 s = 0; s < target && n > 0; ++s) {
        if ((s & 1023) == 0)
            cursor.DoTick(start + span * static_cast<float>(s) / static_cast<float>(target), 0.0f);
        // The remainder lies in 0 to 2147483646, so scaling by 2^-31 gives a fraction below 1, and
        // u is a point along the weight still in the list.
        const float u = static_cast<float>(static_cast<double>(DownSampleRandom() % 2147483647) *
                                           std::ldexp(1.0, -31) * w);
        SInt32 e = 0;
        // Finds the last index entry whose sum lies below u, or entry 0; the walk that follows
        // starts there.
        while (e < kIndexEntries - 1 && u > sums[e + 1])
            ++e;
        SInt32 position = startAt[e];
        double running = sums[e];
        // Adds weights until u is reached, which leaves position one past the chosen event. With
        // weights 1, 2, 3 and u = 2.5 the index leads to position 1 with sum 1; adding 2 gives 3,
        // position becomes 2 and y is 1. For u = 0 nothing is added, and the max turns -1 into 0.
        while (position < n && running < u)
            running += weights[static_cast<size_t>(position++)];
        const SInt32 y = std::max<SInt32>(position - 1, 0);
        matrix.Set(events[static_cast<size_t>(y)], bit, 1);
        --n;
        w -= weights[static_cast<size_t>(y)];
        // The last event will fill the gap at y, so sums that include y change by the difference
        // of the two weights. This has to be worked out before the weight at y is overwritten.
        const float moved = weights[static_cast<size_t>(n)] - weights[static_cast<size_t>(y)];
        for (SInt32 c = 0; c < kIndexEntries; ++c)
            if (startAt[c] > y)
                sums[c] += moved;
        weights[static_cast<size_t>(y)] = weights[static_cast<size_t>(n)];
        events[static_cast<size_t>(y)] = events[static_cast<size_t>(n)];
    }
    // Both lists are cut to the events that were not taken.
    events.resize(static_cast<size_t>(n));
    weights.resize(static_cast<size_t>(n));
}

// Keeps events at even steps of cumulative weight, heaviest first.
void DeterministicSelection(SMemberMgr& matrix, SInt16 bit, std::vector<SInt32>& events,
                            std::vector<float>& weights, SInt32 target)
{
    // A stable sort: the same order on every run, in n log n.
    std::vector<SInt32> order(events.size());
    // Sorts positions rather than the events, so that weights and events keep their pairing.
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<SInt32>(i);
    std::stable_sort(order.begin(), order.end(), [&](SInt32 a, SInt32 b) {
        return weights[static_cast<size_t>(a)] > weights[static_cast<size_t>(b)];
    });
    double v = 0;
    for (float x : weights)
        v += x;
    // The target may already be used up by the low-density events the caller kept beforehand; the
    // division below needs at least 1.
    if (target <= 0)
        return;
    // r is the weight not yet passed, and t the level it must fall to before the next event is
    // kept. Four weights of 1 with target 2 give t = 2: r goes 3, 2, and the second event is kept;
    // t becomes 2 - 2/1 = 0, r goes 1, 0, and the fourth is kept.
    double t = v - v / target;
    double r = v;
    for (size_t b = 0; b < order.size() && target > 0; ++b) {
        const size_t i = static_cast<size_t>(order[b]);
        r -= weights[i];
        if (t >= r) {
            matrix.Set(events[i], bit, 1);
            --target;
            // The step is recomputed from what is left of weight and target; after the last pick
            // there is nothing to divide by and the loop ends.
            if (target > 0)
                t -= r / target;
        }
    }
}

}  // namespace

// Dropping one of the generator's 32 bits leaves 0 to 2147483647, so the signed result cannot be
// negative and is fit for use with %.
SInt32 DownSampleRandom() { return static_cast<SInt32>(Generator()() >> 1); }

void SeedDownSampleRandom(UInt32 seed) { Generator().seed(seed); }

// ---- workers --------------------------------------------------------------------------

bool MP_ComputeDownSampleGateDist(void* record, MPProgress& progress, SInt32)
{
    // Computes a weight per list position that falls as the neighbourhood gets denser. The density
    // f starts at 1 for the event itself and gains 1/distance for each neighbour. Pieces write
    // separate positions of the shared weights, so no lock is needed; the piece's sum goes to the
    // record only at the end, so a cancelled piece leaves total at 0.
    auto* d = static_cast<MP_DownSampleGateDist*>(record);
    if (!d || !d->channels || !d->weights)
        return false;
    const SInt32 n = d->count;
    const SInt32 parms = d->parameterCount;
    const float limit = d->squaredDistance;
    float total = 0;
    for (SInt32 i = d->first; i <= d->last; ++i) {
        SetProgress(progress, i, d->first, d->last);
        if (FGateMgr::CancelRequested())
            return false;
        const UInt8* mine = d->channels + static_cast<size_t>(i) * parms;
        float f = 1.0f;
        SInt32 neighbours = 0;
        for (SInt32 k = 0; k < n; ++k) {
            if (k == i)
                continue;
            const UInt8* other = d->channels + static_cast<size_t>(k) * parms;
            SInt32 s = 0;
            bool near = true;
            for (SInt32 p = 0; p < parms; ++p) {
                const SInt32 q = SquaredDifference(mine, other, p);
                // The limit applies to each parameter on its own, so the neighbourhood is a box
                // and not a sphere, and one distant parameter ends the comparison early.
                if (static_cast<float>(q) > limit) {
                    near = false;
                    break;
                }
                s += q;
            }
            if (!near)
                continue;
            // Coinciding events would divide by zero; they count as a squared distance of 0.5,
            // which adds about 1.41.
            f += 1.0f / std::sqrt(s == 0 ? 0.5f : static_cast<float>(s));
            // Once enough neighbours are found, the sum is scaled up from the part of the list
            // scanned to the whole list. With n = 1000, the threshold met at k = 100 and f = 3, r
            // is 10 and f becomes 1 + 10 x 2 = 21. The count is at least 1 when compared, so a
            // threshold of 0 means a full scan.
            if (++neighbours == d->countThreshold) {
                const float r = static_cast<float>(n) / static_cast<float>(std::max<SInt32>(k, 1));
                f = 1.0f + r * (f - 1.0f);
                break;
            }
        }
        // A density f of 4 gives a weight of 1/2 in the linear form and 1/16 in the other, which
        // thins dense regions much harder.
        const float weight = d->algorithm == kDSDensityLinear ? 1.0f / std::sqrt(f) : 1.0f / (f * f);
        (*d->weights)[static_cast<size_t>(i)] = weight;
        total += weight;
    }
    d->total = total;
    return false;
}

bool MP_ComputeDownSampleGateSPADEPass1(void* record, MPProgress& progress, SInt32)
{
    // Fills rows first to last of the square table of squared distances between sample events.
    // Each pair is computed from both sides, so that a piece writes nothing but its own rows. The
    // diagonal is skipped and keeps the 0 the table was created with.
    auto* d = static_cast<MP_DownSampleGateSPADEPass1*>(record);
    if (!d || !d->channels || !d->distances)
        return false;
    const SInt32 x = d->sampleSize;
    const SInt32 parms = d->parameterCount;
    float* table = d->distances->data();
    for (SInt32 i = d->first; i <= d->last; ++i) {
        SetProgress(progress, i, d->first, d->last);
        if (FGateMgr::CancelRequested())
            return false;
        const UInt8* mine = d->channels + static_cast<size_t>(i) * parms;
        for (SInt32 j = 0; j < x; ++j) {
            if (j == i)
                continue;
            const UInt8* other = d->channels + static_cast<size_t>(j) * parms;
            float s = 0;
            // Each parameter adds at least 0.25, so two different sample events have a distance
            // above 0 even when their bytes are equal.
            for (SInt32 p = 0; p < parms; ++p)
                s += std::max(static_cast<float>(SquaredDifference(mine, other, p)), 0.25f);
            table[static_cast<size_t>(i) * x + j] = s;
        }
    }
    return false;
}

bool MP_ComputeDownSampleGateSPADEPass2(void* record, MPProgress& progress, SInt32)
{
    // Counts, for each list position, the events whose summed squared difference is within the
    // radius. The event itself is among them. The radius comes from the first pass and is already
    // a squared measure, so it is compared without a root.
    auto* d = static_cast<MP_DownSampleGateSPADEPass2*>(record);
    if (!d || !d->channels || !d->densities)
        return false;
    const SInt32 n = d->count;
    const SInt32 parms = d->parameterCount;
    for (SInt32 i = d->first; i <= d->last; ++i) {
        SetProgress(progress, i, d->first, d->last);
        if (FGateMgr::CancelRequested())
            return false;
        const UInt8* mine = d->channels + static_cast<size_t>(i) * parms;
        float density = 0;
        for (SInt32 j = 0; j < n; ++j) {
            const UInt8* other = d->channels + static_cast<size_t>(j) * parms;
            float s = 0;
            bool near = true;
            for (SInt32 p = 0; p < parms && near; ++p) {
                s += static_cast<float>(SquaredDifference(mine, other, p));
                near = !(s > d->radius);
            }
            if (!near)
                continue;
            density += 1.0f;
            // Stops at 25 neighbours and scales up by the share of the list scanned: with n =
            // 10000 and the 25th found at j = 499, the density is 10000 / 500 x 25 = 500.
            if (density >= kSPADEDensityLimit) {
                density = static_cast<float>(n) / static_cast<float>(j + 1) * density;
                break;
            }
        }
        (*d->densities)[static_cast<size_t>(i)] = density;
    }
    return false;
}

// ---- the computation ----------------------------------------------------------------------

bool ComputeDownSampleGate(SMemberMgr& matrix, FDownSampleGate* gate,
                           StPtrTNoCheck<GParameter*>& parameters)
{
    SInt32 target = 0, parentCount = 0, algorithm = 0, countThreshold = 0;
    FPopulationNode* parent = nullptr;
    float distance = 0;
    gate->GetDSValues(target, parentCount, algorithm, parent, distance, countThreshold);
    IGatePopulationAccess& access = GatePopulationAccess::Get();
    // Without a parent the mask is -1, which the long form takes as every event. held stays in
    // scope until the call below has returned.
    const SInt32 mask = parent ? access.GetFullMask(parent) : -1;
    StMask held(mask);
    return ComputeDownSampleGate(matrix, gate->GetGateBit(), target, parentCount, algorithm,
                                 distance, countThreshold, mask, parameters);
}

bool ComputeDownSampleGate(SMemberMgr& matrix, SInt16 bit, SInt32 target, SInt32 parentCount,
                           SInt32 algorithm, float distance, SInt32 countThreshold,
                           SInt32 parentMask, StPtrTNoCheck<GParameter*>& parameters)
{
    RegisterGateComputationWorkers();
    const SInt32 events = matrix.GetTotalCount();
    SMemberMgr::EnsureLoopingSlots();
    bool allEvents = false, noData = false;
    SInt32 slot = -1;
    // setup must live until the function ends, because inParent tests events through the slot it
    // obtained. On an error the bit is not marked valid.
    StLoopSetup setup(&matrix, parentMask, allEvents, noData, slot);
    if (setup.Error() != noErr)
        return false;
    if (noData || algorithm < 0 || algorithm > kDSDeterministicSPADE) {
        matrix.SetMemberValid(bit, true);
        return true;
    }
    auto inParent = [&](SInt32 e) { return allEvents || matrix.LoopingTest(e, slot); };
    target = std::max<SInt32>(target, 0);
    const SInt16 b = bit;

    switch (algorithm) {
        // The loop runs on after the target is met, since the rest of the column must be written
        // as 0; testing kept first spares those events the parent test.
        case kDSFirstN: {
            SInt32 kept = 0;
            for (SInt32 e = 0; e < events; ++e) {
                const bool in = kept < target && inParent(e);
                matrix.Set(e, b, in ? 1 : 0);
                kept += in;
            }
            break;
        }
        case kDSLastN: {
            SInt32 kept = 0;
            for (SInt32 e = events - 1; e >= 0; --e) {
                const bool in = kept < target && inParent(e);
                matrix.Set(e, b, in ? 1 : 0);
                kept += in;
            }
            break;
        }
        case kDSFirstAndLast: {
            SInt32 kept = 0, e = 0;
            // The front gets half the target rounded down and the back the rest: a target of 5
            // takes 2 first and 3 last. The backward loop stops at e, so no event is counted
            // twice, and it clears the ones in between.
            for (; e < events && kept < target / 2; ++e) {
                const bool in = inParent(e);
                matrix.Set(e, b, in ? 1 : 0);
                kept += in;
            }
            for (SInt32 back = events - 1; back >= e; --back) {
                const bool in = kept < target && inParent(back);
                matrix.Set(back, b, in ? 1 : 0);
                kept += in;
            }
            break;
        }
        case kDSSelected: {
            // Spreads the picks evenly over the parent. With 10 parent events and target 4 the
            // step is 2.5, and the parent events numbered 1, 3, 6 and 8 are kept. A step of at
            // least 1 keeps them all when the parent is smaller than the target. For target 0 the
            // kept test fails before step is used.
            const float step = std::max(static_cast<float>(parentCount) / static_cast<float>(target), 1.0f);
            SInt32 met = 0, kept = 0;
            for (SInt32 e = 0; e < events; ++e) {
                bool in = false;
                if (inParent(e)) {
                    ++met;
                    in = kept < target && static_cast<float>(met) > static_cast<float>(kept) * step;
                }
                matrix.Set(e, b, in ? 1 : 0);
                kept += in;
            }
            break;
        }
        default: {
            // The remaining forms clear the column first and then set only the kept events,
            // working on a list of the parent's events.
            std::vector<SInt32> list;
            for (SInt32 e = 0; e < events; ++e) {
                matrix.Set(e, b, 0);
                if (inParent(e))
                    list.push_back(e);
            }
            SInt32 n = static_cast<SInt32>(list.size());
            target = std::min(target, n);
            // Shuffling makes the head of the list a random sample, which the random subset, the
            // SPADE sample and the scaled-up neighbour counts depend on. The deterministic form
            // keeps event order, so that it repeats exactly.
            if (algorithm != kDSDeterministicSPADE) {
                for (SInt32 w = 0; w < n; ++w)
                    std::swap(list[static_cast<size_t>(w)],
                              list[static_cast<size_t>(DownSampleRandom() % n)]);
            }
            if (algorithm == kDSRandomSubset) {
                for (SInt32 i = 0; i < target; ++i)
                    matrix.Set(list[static_cast<size_t>(i)], b, 1);
                break;
            }
            // Nothing to keep: the column is already clear, and the ranks and divisions below need
            // at least one event.
            if (n == 0 || target == 0)
                break;
            SAnimationCursor cursor(0, 0, 0, kDownsamplingTitle);
            // The part of the progress display given to the density work; the random selection
            // continues from there to 1.
            const float share = algorithm == kDSDensitySPADE ? 0.9f : 0.4f;
            cursor.DoTick(0.0f, share);
            const SInt32 parms = parameters.GetCount();
            // Holds one row of bytes per list position, so the workers index by position in the
            // list and not by event number.
            std::vector<UInt8> channels(static_cast<size_t>(n) * static_cast<size_t>(std::max(parms, 0)));
            for (SInt32 i = 0; i < n; ++i)
                for (SInt32 p = 0; p < parms; ++p)
                    channels[static_cast<size_t>(i) * parms + p] = parameters[p]->GetByte(list[static_cast<size_t>(i)]);
            std::vector<float> weights(static_cast<size_t>(n), 0.0f);
            double w = 0;

            if (algorithm == kDSDensityLinear || algorithm == kDSDensityLog) {
                const EventCut cut = MakeEventCut(n, events <= kDistPassHereEvents ? n : -1);
                // Sized once, because the pieces keep pointers to its elements; it is declared
                // before pieces and so outlives it.
                std::vector<MP_DownSampleGateDist> records(static_cast<size_t>(cut.pieces));
                StGatePieces pieces;
                for (SInt32 k = 0; k < cut.pieces; ++k) {
                    MP_DownSampleGateDist& d = records[static_cast<size_t>(k)];
                    d.first = cut.First(k);
                    d.last = cut.Last(k, n);
                    d.events = &list;
                    d.weights = &weights;
                    d.parameters = &parameters;
                    d.channels = channels.data();
                    d.parameterCount = parms;
                    d.algorithm = algorithm;
                    d.count = n;
                    d.squaredDistance = distance * distance;
                    d.countThreshold = countThreshold;
                    pieces.Post(kMP_ComputeDownSampleGateDist, &d, cut.runHere);
                }
                pieces.Monitor(cursor, false, 0.0f);
                pieces.Wait();
                // Checked before the totals are used, since a cancelled piece has left its weights
                // incomplete.
                if (FGateMgr::CancelRequested())
                    return false;
                for (const MP_DownSampleGateDist& d : records)
                    w += d.total;
            } else {
                // The distance table grows with the square of the sample: 2000 events already need
                // 4,000,000 floats.
                const SInt32 x = std::min(n, kSPADESampleSize);
                // Divides the share by the rows each pass handles: with n = 18000 and x = 2000 the
                // first pass gets a tenth of it.
                const float firstShare = share * static_cast<float>(x) / static_cast<float>(n + x);
                if (cursor.DoTick(0.0f, firstShare))
                    return false;
                std::vector<float> distances(static_cast<size_t>(x) * static_cast<size_t>(x), 0.0f);
                {
                    const EventCut cut = MakeEventCut(x, -1);
                    std::vector<MP_DownSampleGateSPADEPass1> records(static_cast<size_t>(cut.pieces));
                    StGatePieces pieces;
                    for (SInt32 k = 0; k < cut.pieces; ++k) {
                        MP_DownSampleGateSPADEPass1& d = records[static_cast<size_t>(k)];
                        d.distances = &distances;
                        d.first = cut.First(k);
                        d.last = cut.Last(k, x);
                        d.events = &list;
                        d.parameters = &parameters;
                        d.channels = channels.data();
                        d.parameterCount = parms;
                        d.sampleSize = x;
                        pieces.Post(kMP_ComputeDownSampleGateSPADEPass1, &d, false);
                    }
                    if (pieces.Monitor(cursor, true, 0.0f))
                        return false;
                    pieces.Wait();
                }
                if (FGateMgr::CancelRequested())
                    return false;
                const size_t sorted = distances.size() - 1;
                std::sort(distances.begin(), distances.begin() + static_cast<std::ptrdiff_t>(sorted));
                // Takes the distance a twentieth of the way up the sorted table, position 200,000
                // of 4,000,000 for x = 2000. The zeros of the diagonal count among the smallest.
                const float radius = distances[static_cast<size_t>(x) * static_cast<size_t>(x) / 20];
                if (cursor.DoTick(firstShare, share - firstShare))
                    return false;
                {
                    const EventCut cut = MakeEventCut(n, -1);
                    std::vector<MP_DownSampleGateSPADEPass2> records(static_cast<size_t>(cut.pieces));
                    StGatePieces pieces;
                    for (SInt32 k = 0; k < cut.pieces; ++k) {
                        MP_DownSampleGateSPADEPass2& d = records[static_cast<size_t>(k)];
                        d.first = cut.First(k);
                        d.last = cut.Last(k, n);
                        d.events = &list;
                        d.parameters = &parameters;
                        d.channels = channels.data();
                        d.parameterCount = parms;
                        // For now weights holds densities; the loop after the pass turns those of
                        // the remaining events into weights.
                        d.densities = &weights;
                        d.radius = radius;
                        d.count = n;
                        pieces.Post(kMP_ComputeDownSampleGateSPADEPass2, &d, false);
                    }
                    if (pieces.Monitor(cursor, true, 0.0f))
                        return false;
                    pieces.Wait();
                }
                if (FGateMgr::CancelRequested())
                    return false;
                // The ranks are read from a sorted copy, because weights must stay in step with
                // list.
                std::vector<float> s(weights);
                std::sort(s.begin(), s.end());
                // Here distance is a percentage of outliers, held to 0 to 10: a value of 2 with n
                // = 1000 gives rank 20. The clamp keeps the rank inside the list.
                const SInt32 o = std::clamp<SInt32>(
                    static_cast<SInt32>(std::min(std::max(distance, 0.0f), 10.0f) * n * 0.01), 0, n - 1);
                const float outlierDensity = std::trunc(s[static_cast<size_t>(o)]);
                // The target density is read a fifth of the target above the outlier rank: target
                // 200 and o = 20 give rank 60.
                const SInt32 at = static_cast<SInt32>(std::min(0.2 * target + o, static_cast<double>(n - 1)));
                const float targetDensity = std::trunc(s[static_cast<size_t>(at)]);
                for (SInt32 pos = 0; pos < n;) {
                    float& l = weights[static_cast<size_t>(pos)];
                    // Sparse events are settled here: those above the outlier density are kept
                    // while the target lasts, the others are dropped. Either way the last entry
                    // takes the place of the settled one, and pos stays put because that entry has
                    // not been looked at yet.
                    if (l <= targetDensity) {
                        if (l > outlierDensity && target > 0) {
                            matrix.Set(list[static_cast<size_t>(pos)], b, 1);
                            --target;
                        }
                        --n;
                        weights[static_cast<size_t>(pos)] = weights[static_cast<size_t>(n)];
                        list[static_cast<size_t>(pos)] = list[static_cast<size_t>(n)];
                    } else {
                        // Thins a dense event down to the target density: 5 over a density of 20
                        // gives a weight of 0.25. l is above targetDensity here, so it is not 0.
                        l = targetDensity / l;
                        w += l;
                        ++pos;
                    }
                }
                // The selections take their event count from the list's size, so the settled
                // entries at the end must go.
                weights.resize(static_cast<size_t>(n));
                list.resize(static_cast<size_t>(n));
            }
            if (algorithm == kDSDeterministicSPADE)
                DeterministicSelection(matrix, b, list, weights, target);
            else
                RandomSelection(matrix, b, list, weights, target, w, cursor, share);
            break;
        }
    }
    // Catches a cancel made during the selection too, so a partly written column is not marked
    // valid.
    if (FGateMgr::CancelRequested())
        return false;
    matrix.SetMemberValid(bit, true);
    return true;
}
