/*
 * Cuts one population into bins by repeated median splits, then counts how events fall into those
 * bins. BuildComparisonTree copies the selected events, scaled to 1024 channels, into a matrix of
 * one row per event, and DivideTree splits that matrix in place while appending records to
 * cDef.divisions. Children are appended before their parent, so the root is the last record; links
 * are 1-based, and a lowerLeaf of 0 marks a leaf. FilterSampleThroughTree needs a finished tree
 * and walks events from the root down with the same scaling. PruneEquivalentLeaves and AddLeaf
 * work on record lists alone, merging leaves and copying what is still reachable.
 */
#include "Source/Analysis/Platforms/Comparison/MultiDimCompare.h"

#include "Platform/Framework/LException.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Utilities/SAnimationCursor.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/GateMaskManager.h"
#include "Source/Data/Gates/GateNodeCreation.h"
#include "Source/Data/Gates/SMemberMgr.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

namespace {

constexpr const char* kSourceName = "Source/Analysis/Platforms/Comparison/MultiDimCompare";
constexpr SInt16 kComputingChiSquaredTitle = 74;
constexpr SInt16 kBinningEventsTitle = 75;
constexpr SInt16 kConstructingBinsTitle = 76;
// Matches the factor 1024 in TreeScaledChannel, so a value below its data range lands in channels
// 0 to 1023.
constexpr SInt32 kChannels = 1024;

// The tree's parameters of one sample, with their data ranges; false when
// the sample lacks one or a range is unusable.
bool LookUpTreeParameters(FSample* sample, const SStringArray& names, std::vector<GParameter*>& parms,
                          std::vector<UInt64>& ranges)
{
    const SInt32 n = names.GetCount();
    parms.assign(size_t(n), nullptr);
    ranges.assign(size_t(n), 0);
    for (SInt32 i = 0; i < n; ++i) {
        GParameter* p = sample->FindParmByName(*names[i], true);
        if (p == nullptr) return false;
        const UInt32 range = p->GetDataRange(true);
        // A zero range has to stop here, because TreeScaleMultiplier divides by it.
        if (range == 0) return false;
        parms[size_t(i)] = p;
        // What goes into ranges is the fixed-point multiplier and not the range itself; callers
        // pass it straight to TreeScaledChannel.
        ranges[size_t(i)] = TreeScaleMultiplier(range);
    }
    return true;
}


// Calls each(e) for every event of the sample in mask, in order.
template <class Each>
void ForEachMaskedEvent(FSample* sample, SInt32 mask, Each&& each)
{
    FGateMgr* gates = sample->GetGateMgr();
    // The reload comes before the row count is taken and before each reads any values.
    sample->Reload(true);
    const SInt32 rows = sample->GetNRows();
    bool allEvents = MaskSelectsAll(mask);
    if (allEvents) {
        for (SInt32 e = 0; e < rows; ++e) each(e);
        return;
    }
    // A mask that selects less than everything cannot be tested without a gate manager, so no
    // event is visited.
    if (gates == nullptr) return;
    gates->ComputeGate(mask);
    SMemberMgr::EnsureLoopingSlots();
    bool noData = false;
    SInt32 slot = -1;
    StLoopSetup loop(gates, mask, allEvents, noData, slot);
    if (loop.Error() != noErr) Throw_(loop.Error());
    if (noData && !allEvents) return;
    for (SInt32 e = 0; e < rows; ++e)
        if (allEvents || gates->LoopingTest(e, slot)) each(e);
}

// An owned event matrix; allocation failure is the memory-full error.
std::unique_ptr<UInt16[]> AllocateMatrix(SInt64 rows, SInt32 columns)
{
    try {
        // At least one cell is allocated, so an empty population still gets a valid pointer. The
        // product is formed in size_t because rows times columns can exceed 32 bits.
        return std::unique_ptr<UInt16[]>(new UInt16[size_t(std::max<SInt64>(rows, 1)) * size_t(std::max(columns, 1))]);
    } catch (const std::bad_alloc&) {
        Throw_(memFullErr);
    }
}


}  // namespace

// The range must not be 0. For a range of 4096 the multiplier is 2^46; a value of 2048 becomes
// 2^21 after the factor 1024, the product is 2^67, and the shift by 58 leaves channel 512.
UInt64 TreeScaleMultiplier(UInt32 range)
{
    // ceil(2^58 / range): exact below for every 16-bit value times 1024
    // (under 2^26) and every range below 2^32.
    const unsigned __int128 one = static_cast<unsigned __int128>(1) << 58;
    // Rounding up matters where the quotient is a whole number. With a range of 1000 a value of
    // 125 belongs in channel 128; a multiplier rounded down would give a product just short of
    // that and yield 127.
    return UInt64((one + range - 1) / range);
}

SInt32 ClampComparisonBins(SInt32 bins) { return std::clamp(bins, kMinComparisonBins, kMaxComparisonBins); }

template <>
ICutoffDialog& ServiceSlot<ICutoffDialog>::Default()
{
    struct Headless : ICutoffDialog {
        SInt16 SelectCutoff(CutoffQuestion&) override { return kCutoffCancel; }
    };
    static Headless headless;
    return headless;
}

SInt32 MultiDimCompare::CountComputingGates(FPopulationNode* node)
{
    SInt32 n = node->Count(true);
    // A negative count means the gates have not been computed yet. If it is still negative
    // afterwards, the node counts as 0 events.
    if (n < 0) {
        node->ComputePopulationGates();
        n = node->Count(true);
    }
    return std::max<SInt32>(n, 0);
}

// ---------------------------------------------------------------------------
// Building

bool MultiDimCompare::BuildComparisonTree(FSample* sample, SInt32 mask, LeafComparison& cDef, bool alternate)
{
    // Cleared before any test, so a false return leaves an empty list, which
    // FilterSampleThroughTree refuses in turn.
    cDef.divisions.clear();
    if (cDef.divisionMethod != kDivisionSequential && cDef.divisionMethod != kDivisionMaxVariance)
        AssertionFailed("false", kSourceName, __LINE__);
    const SInt32 nParms = cDef.treeParameters.GetCount();
    std::vector<GParameter*> parms;
    std::vector<UInt64> ranges;
    if (sample == nullptr || nParms == 0 || !LookUpTreeParameters(sample, cDef.treeParameters, parms, ranges))
        return false;
    const SInt32 rows = sample->GetNRows();
    auto matrix = AllocateMatrix(rows, nParms);
    SInt64 written = 0;
    SInt64 ordinal = 0;
    ForEachMaskedEvent(sample, mask, [&](SInt32 e) {
        ++ordinal;
        // Ordinals start at 1 and count only masked events, so the 1st, 3rd and 5th build the
        // tree. FilterSampleThroughTree with alternate set and odd false counts the 2nd, 4th and
        // 6th, which gives two halves without overlap.
        if (alternate && ordinal % 2 == 0) return;
        // rows was taken before ForEachMaskedEvent reloads the sample, so this bound keeps the
        // writes inside the matrix should the count differ.
        if (written < rows) AppendMatrixRow(matrix.get(), written, parms, ranges, e);
    });
    DivideMatrix(matrix.get(), cDef, written, rows);
    return true;
}

bool MultiDimCompare::BuildComparisonTree(const std::vector<FPopulationNode*>& nodes, const bool* use,
                                          LeafComparison& cDef)
{
    cDef.divisions.clear();
    if (cDef.divisionMethod != kDivisionSequential && cDef.divisionMethod != kDivisionMaxVariance)
        AssertionFailed("false", kSourceName, __LINE__);
    const SInt32 nParms = cDef.treeParameters.GetCount();
    if (nParms == 0) return false;
    SInt64 total = 0;
    for (size_t i = 0; i < nodes.size(); ++i)
        if (use[i]) total += CountComputingGates(nodes[i]);
    // Every sample must carry the parameters before anything is copied.
    std::vector<GParameter*> parms;
    std::vector<UInt64> ranges;
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (!use[i]) continue;
        FSample* sample = nodes[i]->ParentSample();
        if (sample == nullptr || !LookUpTreeParameters(sample, cDef.treeParameters, parms, ranges)) return false;
    }
    auto matrix = AllocateMatrix(total, nParms);
    SInt64 written = 0;
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (!use[i]) continue;
        FSample* sample = nodes[i]->ParentSample();
        // Parameters and multipliers belong to one sample, and the checking loop above left those
        // of the last one, so they are looked up again for each node.
        LookUpTreeParameters(sample, cDef.treeParameters, parms, ranges);
        StGetFullMask mask(nodes[i]);
        ForEachMaskedEvent(sample, mask.Get(), [&](SInt32 e) {
            // The counts bound the matrix: a population that grew since is cut.
            if (written < total) AppendMatrixRow(matrix.get(), written, parms, ranges, e);
        });
    }
    DivideMatrix(matrix.get(), cDef, written, total);
    return true;
}

// Rows lie one after another, n cells each, with column p holding tree parameter p; DivideTree and
// SortPartition rely on this layout. The function does not know the matrix size, so callers test
// written first.
void MultiDimCompare::AppendMatrixRow(UInt16* matrix, SInt64& written, const std::vector<GParameter*>& parms,
                                      const std::vector<UInt64>& multipliers, SInt32 event)
{
    const size_t n = parms.size();
    UInt16* row = matrix + size_t(written) * n;
    for (size_t p = 0; p < n; ++p) row[p] = TreeScaledChannel(parms[p]->GetShort(event), multipliers[p]);
    ++written;
}

void MultiDimCompare::DivideMatrix(UInt16* matrix, LeafComparison& cDef, SInt64 rows, SInt64 events)
{
    divisionCount = 0;
    // Only an estimate for the progress display: 10,000 events with at most 100 per leaf give 200.
    // The tree itself does not depend on it.
    expectedDivisions = std::max<SInt32>(1, SInt32(2 * events / std::max<SInt32>(cDef.maxLeafEvents, 1)));
    SAnimationCursor progress(0, 0, 0, kConstructingBinsTitle);
    cursor = &progress;
    // A last parameter of -1 makes the sequential method start with parameter 0.
    DivideTree(matrix, cDef, 0, SInt32(rows), -1);
    // progress is about to go out of scope, so the pointer is dropped. TickDivision tests it for
    // null, which lets DivideTree run without a cursor too.
    cursor = nullptr;
}

void MultiDimCompare::TickDivision()
{
    ++divisionCount;
    // Updates on every tenth division. With 200 expected, the 50th passes 0.25 as the position and
    // 0.05 as the step.
    if (cursor != nullptr && divisionCount % 10 == 0) {
        const float expected = float(std::max<SInt32>(expectedDivisions, 1));
        cursor->DoTick(float(divisionCount) / expected, 10.0f / expected);
    }
}

// Splits the rows from first to first + count at the median of one parameter and recurses into
// both parts. Eight rows in distinct channels with maxLeafEvents 5 part into four and four; both
// are leaves, so records 1 and 2 are terminal and record 3, the root, links to 1 and 2.
SInt32 MultiDimCompare::DivideTree(UInt16* matrix, LeafComparison& cDef, SInt32 first, SInt32 count,
                                   SInt32 lastParameter)
{
    TickDivision();
    const SInt32 nParms = cDef.treeParameters.GetCount();
    SInt32 firstCandidate = 0;
    SInt32 lastCandidate = nParms - 1;
    if (cDef.divisionMethod == kDivisionSequential) {
        // Parameters take turns by depth: with three of them, 1 is followed by 2 and 2 by 0.
        firstCandidate = lastCandidate = lastParameter + 1 >= nParms ? 0 : lastParameter + 1;
    } else if (cDef.divisionMethod != kDivisionMaxVariance) {
        AssertionFailed("false", kSourceName, __LINE__);
    }

    // One histogram at a time: only the chosen one's median is needed, so a
    // candidate's counts are dropped once its spread is known.
    std::vector<SInt32> histogram(kChannels);
    std::vector<SInt32> chosenHistogram;
    SInt32 chosen = firstCandidate;
    // Starts below zero so that even a candidate without spread is accepted, which ensures
    // chosenHistogram is filled before the median is read. The strict comparison below gives ties
    // to the lowest parameter index.
    double best = -1.0;
    for (SInt32 p = firstCandidate; p <= lastCandidate; ++p) {
        std::fill(histogram.begin(), histogram.end(), 0);
        const UInt16* cell = matrix + SInt64(first) * nParms + p;
        // A value at or above the data range scales past the last channel and is counted in
        // channel 1023, which keeps the index inside the histogram.
        for (SInt32 r = 0; r < count; ++r, cell += nParms) ++histogram[std::min<UInt16>(*cell, kChannels - 1)];
        // With a single candidate there is nothing to compare, so the spread is not computed.
        if (firstCandidate == lastCandidate) {
            chosenHistogram.swap(histogram);
            break;
        }
        double deviation = 0.0;
        if (count >= 2) {
            double sum = 0.0, sumSq = 0.0;
            for (SInt32 b = 0; b < kChannels; ++b) {
                sum += double(histogram[size_t(b)]) * b;
                sumSq += double(histogram[size_t(b)]) * b * b;
            }
            const double mean = sum / count;
            // Rounding can push the variance of nearly equal values slightly below zero, and the
            // floor keeps the square root defined.
            deviation = std::sqrt(std::max(0.0, (sumSq - mean * sum) / (count - 1)));
        }
        if (deviation > best) {
            best = deviation;
            chosen = p;
            chosenHistogram = histogram;
        }
    }
    SInt32 median = 0;
    if (count > 0) {
        // The rank of the median: 3 for five rows, 4.5 for eight. In the second case the running
        // count first reaches it at the fifth value, leaving four distinct lower values below.
        const double half = (double(count) + 1.0) / 2.0;
        SInt64 running = 0;
        for (SInt32 b = 0; b < kChannels; ++b) {
            running += chosenHistogram[size_t(b)];
            if (double(running) >= half) {
                median = b;
                break;
            }
        }
    }
    // Rows go to the lower side when they are below the channel, so channel 0 could never split
    // anything. With channels 0, 0, 0 and 5 the median is 0; raising it to 1 puts three rows below
    // and one above.
    LeafDivision division{chosen, std::max<SInt32>(median, 1), 0, 0};
    // Released before the recursion, as otherwise each level would hold two tables of 4 KB while
    // its children run.
    chosenHistogram.clear();
    chosenHistogram.shrink_to_fit();
    histogram.clear();
    histogram.shrink_to_fit();

    const SInt32 m = SortPartition(division, matrix, nParms, first, count);
    // When all rows fall on one side, for example because they are equal, the part becomes a leaf.
    // Past this test both parts are smaller than the whole, so the recursion ends.
    if (m == 0 || m == count) {
        cDef.divisions.push_back(kTerminalLeaf);
        return SInt32(cDef.divisions.size());
    }
    auto child = [&](SInt32 from, SInt32 n) {
        // A part of exactly maxLeafEvents rows is still divided; only a smaller one becomes a leaf
        // at once.
        if (n < cDef.maxLeafEvents) {
            cDef.divisions.push_back(kTerminalLeaf);
            return SInt32(cDef.divisions.size());
        }
        return DivideTree(matrix, cDef, from, n, chosen);
    };
    // Lower before upper fixes the order of the records, and with it the order in which
    // CleanUpLeafCounts lists the leaves.
    division.lowerLeaf = child(first, m);
    division.upperLeaf = child(first + m, count - m);
    cDef.divisions.push_back(division);
    return SInt32(cDef.divisions.size());
}

// Partitions in place from both ends, swapping whole rows so that the parameters of an event stay
// together. Order within each side is not kept.
SInt32 MultiDimCompare::SortPartition(const LeafDivision& division, UInt16* matrix, SInt32 nParameters,
                                      SInt32 first, SInt32 count)
{
    if (count <= 0) return 0;
    const SInt32 column = division.parameter;
    const SInt32 channel = division.channel1024;
    auto below = [&](SInt64 row) { return SInt32(matrix[row * nParameters + column]) < channel; };
    SInt64 i = first;
    SInt64 j = SInt64(first) + count - 1;
    while (i < j) {
        while (i < j && below(i)) ++i;
        while (i < j && !below(j)) --j;
        if (i < j) {
            std::swap_ranges(matrix + i * nParameters, matrix + (i + 1) * nParameters, matrix + j * nParameters);
            ++i;
            --j;
        }
    }
    // i and j met: the row there has not been classed yet.
    SInt64 lower = i - first;
    // After swapping neighbours the indices have passed each other and i - first is already right:
    // rows 7 and 3 at channel 5 swap, leaving i = 1, j = 0 and lower = 1.
    if (i == j && below(i)) ++lower;
    return SInt32(lower);
}

// ---------------------------------------------------------------------------
// Counting

bool MultiDimCompare::FilterSampleThroughTree(FSample* sample, SInt32 mask, const LeafComparison& cDef,
                                              std::vector<SInt32>& leafCounts, bool odd, bool alternate)
{
    leafCounts.clear();
    std::vector<GParameter*> parms;
    std::vector<UInt64> ranges;
    if (sample == nullptr || cDef.divisions.empty() ||
        !LookUpTreeParameters(sample, cDef.treeParameters, parms, ranges))
        return false;
    std::vector<SInt32> allLeafCounts(cDef.divisions.size(), 0);
    const SInt32 rows = sample->GetNRows();
    const SInt32 root = SInt32(cDef.divisions.size());
    const SInt32 nParms = SInt32(parms.size());
    SAnimationCursor progress(0, 0, 0, kBinningEventsTitle);
    const SInt32 tickEvery = std::max<SInt32>(rows / 10, 1);
    SInt32 lastTick = 0;
    SInt64 ordinal = 0;
    const SInt32 wanted = odd ? 1 : 0;
    // Events go in blocks: each parameter is read in one run over the
    // block, then every event of the block walks its row of scaled values.
    constexpr SInt32 kBlock = 4096;
    std::vector<SInt32> block;
    block.reserve(kBlock);
    std::vector<UInt16> values(size_t(kBlock) * size_t(nParms));
    // The records as 0-based steps; a leaf steps to itself.
    struct WalkStep {
        SInt32 parameter, channel, lower, upper;
    };
    std::vector<WalkStep> steps(cDef.divisions.size());
    for (size_t i = 0; i < steps.size(); ++i) {
        const LeafDivision& d = cDef.divisions[i];
        // A leaf gets parameter 0 in place of its own -1, so the walk can read a cell for it
        // without leaving the row. Both ways lead back to i, so the outcome of that comparison
        // does not matter.
        steps[i] = d.lowerLeaf == 0 ? WalkStep{0, 0, SInt32(i), SInt32(i)}
                                    : WalkStep{d.parameter, d.channel1024, d.lowerLeaf - 1, d.upperLeaf - 1};
    }
    SInt32* counts = allLeafCounts.data();
    auto flush = [&] {
        const SInt32 n = SInt32(block.size());
        for (SInt32 p = 0; p < nParms; ++p) {
            GParameter* parm = parms[size_t(p)];
            const UInt64 multiplier = ranges[size_t(p)];
            UInt16* cell = values.data() + p;
            for (SInt32 k = 0; k < n; ++k, cell += nParms)
                *cell = TreeScaledChannel(parm->GetShort(block[size_t(k)]), multiplier);
        }
        // Eight events walk side by side, without branches on the side taken
        // (it is as good as random); a leaf leads to itself, so a lane that
        // arrived waits there. Only the leaf reached is counted, since only
        // leaf counts are kept.
        constexpr SInt32 kLanes = 8;
        SInt32 k = 0;
        for (; k + kLanes <= n; k += kLanes) {
            SInt32 r[kLanes];
            for (SInt32 l = 0; l < kLanes; ++l) r[l] = root - 1;
            const UInt16* base = values.data() + size_t(k) * size_t(nParms);
            for (;;) {
                SInt32 moving = 0;
                for (SInt32 l = 0; l < kLanes; ++l) {
                    const WalkStep& w = steps[size_t(r[l])];
                    // Negating the comparison gives a mask of all ones or zero. With lower 3 and
                    // upper 7, a value at or above the channel yields 3 + 4 = 7, any other yields
                    // 3.
                    const SInt32 upper = -SInt32(base[l * nParms + w.parameter] >= w.channel);
                    const SInt32 next = w.lower + ((w.upper - w.lower) & upper);
                    // The exclusive or is zero for a lane that stayed put, so moving is zero only
                    // once all eight have reached their leaves.
                    moving |= next ^ r[l];
                    r[l] = next;
                }
                if (moving == 0) break;
            }
            for (SInt32 l = 0; l < kLanes; ++l) ++counts[r[l]];
        }
        // Takes the events left over from the groups of eight. A full block of 4096 divides
        // evenly, so only the last, partial block gets here.
        for (; k < n; ++k) {
            const UInt16* row = values.data() + size_t(k) * size_t(nParms);
            SInt32 r = root - 1;
            for (;;) {
                const WalkStep& w = steps[size_t(r)];
                const SInt32 next = row[w.parameter] >= w.channel ? w.upper : w.lower;
                if (next == r) break;
                r = next;
            }
            ++counts[r];
        }
        block.clear();
    };
    ForEachMaskedEvent(sample, mask, [&](SInt32 e) {
        if (e - lastTick > tickEvery) {
            progress.DoTick(float(e) / float(rows), 0.1f);
            lastTick = e;
        }
        ++ordinal;
        if (alternate && SInt32(ordinal % 2) != wanted) return;
        block.push_back(e);
        if (SInt32(block.size()) == kBlock) flush();
    });
    // Counts the last partial block, without which up to 4095 events would be missing. An empty
    // block adds nothing.
    flush();
    CleanUpLeafCounts(cDef, allLeafCounts, leafCounts);
    return true;
}

void MultiDimCompare::FilterEventThroughLeaf(SInt32* recordCounts, const LeafDivision* divisions, SInt32 event,
                                             GParameter* const* parameters, const UInt64* multipliers, SInt32 root)
{
    SInt32 r = root;
    for (;;) {
        // Counts every record on the path, inner ones included, whereas FilterSampleThroughTree
        // counts only the leaf reached. Here r is 1-based like the links, hence the - 1.
        ++recordCounts[r - 1];
        const LeafDivision& d = divisions[r - 1];
        if (d.lowerLeaf == 0) return;
        const UInt16 v = TreeScaledChannel(parameters[d.parameter]->GetShort(event), multipliers[d.parameter]);
        r = SInt32(v) < d.channel1024 ? d.lowerLeaf : d.upperLeaf;
    }
}

void MultiDimCompare::CleanUpLeafCounts(const LeafComparison& cDef, const std::vector<SInt32>& allLeafCounts,
                                        std::vector<SInt32>& leafCounts)
{
    leafCounts.clear();
    if (cDef.divisions.size() != allLeafCounts.size())
        AssertionFailed("cDef.leafDivisions.GetCount() == allLeafCounts.GetCount()", kSourceName, __LINE__);
    leafCounts.reserve(allLeafCounts.size());
    // Keeps the counts of leaves in record order, so lists made with the same tree match index by
    // index. A tree of two leaves and a root with counts 40, 42 and 0 gives 40 and 42.
    for (size_t i = 0; i < cDef.divisions.size(); ++i)
        if (cDef.divisions[i].lowerLeaf == 0) leafCounts.push_back(allLeafCounts[i]);
    leafCounts.shrink_to_fit();
}

// ---------------------------------------------------------------------------
// Tree surgery

void MultiDimCompare::PruneEquivalentLeaves(LeafDivisionList& divisions, SInt32 index)
{
    // index must name a split record; a leaf or an index outside the list is reported here.
    if (index < 1 || index > SInt32(divisions.size()) || divisions[size_t(index - 1)].lowerLeaf <= 0)
        AssertionFailed("ourLeaf.lowerLeaf > 0", kSourceName, __LINE__);
    const LeafDivision record = divisions[size_t(index - 1)];
    auto inRange = [&](SInt32 i) { return i >= 1 && i <= SInt32(divisions.size()); };
    if (!inRange(record.lowerLeaf) || !inRange(record.upperLeaf))
        AssertionFailed("srcLeaf.upperLeaf > 0", kSourceName, __LINE__);
    // Children are pruned first so that merges can travel upward: two leaves of mark 1 turn their
    // parent into a leaf of mark 1, which may then match its own sibling.
    if (divisions[size_t(record.lowerLeaf - 1)].lowerLeaf > 0) PruneEquivalentLeaves(divisions, record.lowerLeaf);
    if (divisions[size_t(record.upperLeaf - 1)].lowerLeaf > 0) PruneEquivalentLeaves(divisions, record.upperLeaf);
    const LeafDivision& lower = divisions[size_t(record.lowerLeaf - 1)];
    const LeafDivision& upper = divisions[size_t(record.upperLeaf - 1)];
    // In a leaf, upperLeaf is not a link but a mark, and two leaves count as equivalent when their
    // marks are equal.
    if (lower.lowerLeaf <= 0 && upper.lowerLeaf <= 0 && lower.upperLeaf == upper.upperLeaf) {
        const SInt32 mark = lower.upperLeaf;
        LeafDivision& ours = divisions[size_t(index - 1)];
        // The record becomes a leaf in place and its old children stay in the list, unreferenced,
        // so no other link shifts. Copying the tree with AddLeaf leaves them out.
        ours.lowerLeaf = 0;
        ours.upperLeaf = mark;
    }
}

SInt32 MultiDimCompare::AddLeaf(const LeafDivisionList& source, LeafDivisionList& destination, SInt32 index)
{
    if (index < 1 || index > SInt32(source.size())) AssertionFailed("false", kSourceName, __LINE__);
    LeafDivision copy = source[size_t(index - 1)];
    if (copy.lowerLeaf > 0) {
        if (copy.upperLeaf <= 0) AssertionFailed("srcLeaf.upperLeaf > 0", kSourceName, __LINE__);
        const SInt32 upper = copy.upperLeaf;
        // Links are renumbered from the position each child receives in destination, so the copy
        // also works when destination already holds records. For a pruned tree whose root became a
        // leaf, just one record is copied.
        copy.lowerLeaf = AddLeaf(source, destination, copy.lowerLeaf);
        copy.upperLeaf = AddLeaf(source, destination, upper);
    }
    destination.push_back(copy);
    return SInt32(destination.size());
}
