// The probability-binning chi-squared of populations against a control
// tree, and the tree gates made from the bins that differ most.
#include "Source/Analysis/Platforms/Comparison/MultiDimCompare.h"

#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Utilities/SAnimationCursor.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/GateNodeCreation.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

constexpr const char* kChiSquareSource = "Source/Analysis/Platforms/Comparison/MultiDimCompare";
constexpr SInt16 kChiSquaredTitle = 74;
constexpr const char* kDefaultGateName = "PB Difference";
constexpr const char* kSmallControlNotice =
    "The smallest control population has fewer than 5 events; no probability-binning comparison was made.";
constexpr const char* kNoGateSlotNotice =
    "The sample has no room for another gate; no more probability-binning gates are made in this run.";


// Sums (s - c)^2 / (s + c) over the bins, where s and c are the fractions of the two sides that
// fall in a bin. Counts {10, 30} of 40 against {20, 20} with scale 1/40 give 0.0625/0.75 +
// 0.0625/1.25, about 0.133. The sample total must not be zero, and the control vector must be at
// least as long as the sample's.
float ChiSquaredOfCounts(const std::vector<SInt32>& sample, float sampleTotal, const std::vector<SInt32>& control,
                         float controlScale)
{
    float chi = 0.0f;
    for (size_t j = 0; j < sample.size(); ++j) {
        const float s = float(sample[j]) / sampleTotal;
        const float c = float(control[j]) * controlScale;
        if (s + c > 0.0f) chi += (s - c) * (s - c) / (s + c);
    }
    return chi;
}

// The share of the progress bar for building the tree. It grows with the bin count but stays below
// 0.9, which leaves room for the counting passes. The integer division makes it 0 under 200 bins;
// 200 bins give q = 1.222 and a share of about 0.495.
float ProgressShare(SInt32 bins)
{
    const SInt32 a = bins / 200;
    const double q = a == 0 ? 0.0 : 1.2222222222222223 * std::sqrt(double(a));
    return float(0.9 * q / (q + 1.0));
}

}  // namespace

// ---------------------------------------------------------------------------

MDCComparator::MDCComparator(const SInt32* controlCounts, SInt32 controlTotal, const SInt32* sampleCounts,
                             SInt32 sampleTotal)
    : fControlTotal(float(controlTotal)), fSampleTotal(float(sampleTotal)), fControlCounts(controlCounts),
      fSampleCounts(sampleCounts)
{
}

float MDCComparator::Contribution(SInt32 leaf) const
{
    const float s = float(fSampleCounts[leaf]) / fSampleTotal;
    const float c = float(fControlCounts[leaf]) / fControlTotal;
    return s + c > 0.0f ? (s - c) * (s - c) / (s + c) : 0.0f;
}

SInt32 MDCComparator::Compare(SInt32 a, SInt32 b) const
{
    const float x = Contribution(a);
    const float y = Contribution(b);
    if (std::isnan(x) || std::isnan(y) || x < y) return -1;
    return x == y ? 0 : 1;
}

// ---------------------------------------------------------------------------

float MultiDimCompare::ChiSquare(FPopulationNode* test, FPopulationNode* control, const SStringArray& parameters,
                                 SInt32& bins, SInt32& testEvents, SInt32& controlEvents, bool makeGate, bool higher,
                                 bool lower)
{
    SString name(kDefaultGateName);
    fGateSlotsExhausted = false;
    SAnimationCursor progress(0, 0, 0, kChiSquaredTitle);
    testEvents = controlEvents = 0;
    bins = ClampComparisonBins(bins);
    // The clamped request is kept here because bins is also an output: zeroing it now makes the
    // early returns report no bins.
    const SInt32 requested = bins;
    bins = 0;
    if (test == nullptr || control == nullptr || parameters.GetCount() == 0) return 0.0f;
    const bool same = test == control;

    control->ComputePopulationGates();
    float nc = float(std::max<SInt32>(control->Count(true), 0));
    // A population compared with itself is treated as two halves, so both totals are halved and
    // the tree build and both passes are told of it.
    if (same) nc /= 2.0f;
    LeafComparison cDef;
    cDef.divisionMethod = kDivisionMaxVariance;
    cDef.treeParameters = parameters;
    // A leaf may average no fewer than 5 control events. 10000 events in 100 bins allow 100 per
    // leaf, while 200 events in 100 bins would allow 2 and are raised to 5.
    cDef.maxLeafEvents = SInt32(std::max(nc / float(requested), 5.0f));

    StGetFullMask testMask(test);
    StGetFullMask controlMask(control);
    FSample* testSample = test->ParentSample();
    FSample* controlSample = control->ParentSample();
    const float treeShare = ProgressShare(requested);
    const float passShare = (0.9f - treeShare) / 2.0f;
    progress.DoTick(0.05f, treeShare);
    if (!BuildComparisonTree(controlSample, controlMask.Get(), cDef, same)) return 0.0f;
    std::vector<SInt32> controlCounts, testCounts;
    progress.DoTick(0.05f + treeShare, passShare);
    if (!FilterSampleThroughTree(controlSample, controlMask.Get(), cDef, controlCounts, true, same)) return 0.0f;
    progress.DoTick(0.05f + treeShare + passShare, passShare);
    if (!FilterSampleThroughTree(testSample, testMask.Get(), cDef, testCounts, false, same)) return 0.0f;
    progress.DoTick(0.95f, 0.05f);

    test->ComputePopulationGates();
    float nt = float(std::max<SInt32>(test->Count(true), 0));
    if (same) nt /= 2.0f;
    // An empty side has no fractions; nothing is compared.
    float chi = 0.0f;
    if (nt > 0.0f && nc > 0.0f)
        for (size_t j = 0; j < testCounts.size(); ++j) {
            const float t = float(testCounts[j]) / nt;
            const float u = float(controlCounts[j]) / nc;
            if (t + u > 0.0f) chi += (t - u) * (t - u) / (t + u);
        }
    // The result is not needed: cancelling the cutoff question leaves chi as computed.
    if (makeGate && nt > 0.0f && nc > 0.0f)
        CreateGate(name, cDef, test, SInt32(testCounts.size()), controlCounts.data(), SInt32(nc), testCounts.data(),
                   SInt32(nt), higher, lower);
    // With an empty side chi is 0 but the bin and event counts are still reported, unlike the
    // early returns, which leave all three at 0. Halved odd totals lose their fraction here: 101
    // events are compared as 50.5 and reported as 50.
    bins = SInt32(testCounts.size());
    controlEvents = SInt32(nc);
    testEvents = SInt32(nt);
    return chi;
}

// Compares each node with the pooled counts of the nodes flagged in controls. That array and
// chiSquared run parallel to nodes. A false return means the run stopped before any chi-squared
// was written, though bins may already have changed.
bool MultiDimCompare::MultiChiSquare(const std::vector<FPopulationNode*>& nodes, const bool* controls,
                                     const SStringArray& parameters, SInt32& bins, float* chiSquared,
                                     SInt32& controlEvents, bool makeGates, bool higher, bool lower)
{
    multiSample = true;
    fGateSlotsExhausted = false;
    SString name(kDefaultGateName);
    SAnimationCursor progress(0, 0, 0, kChiSquaredTitle);
    if (progress.DoTick(0.0f, 0.05f)) return false;
    bins = ClampComparisonBins(bins);

    // The sum is 64-bit because several 32-bit counts can exceed 32 bits together; nmin is -1
    // until the first control is counted.
    SInt64 nc = 0;
    SInt32 nmin = -1;
    SInt32 controlNodes = 0;
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (!controls[i]) continue;
        const SInt32 n = CountComputingGates(nodes[i]);
        nc += n;
        nmin = nmin < 0 ? n : std::min(nmin, n);
        ++controlNodes;
    }
    if (parameters.GetCount() == 0 || controlNodes == 0) return false;
    // The smallest control must average 5 events a bin.
    if (nmin < 5) {
        Notify(kSmallControlNotice);
        return false;
    }
    controlEvents = SInt32(std::min<SInt64>(nc, 0x7FFFFFFF));
    // The check above keeps nmin / 5 at 1 or more. With controls of 120, 500 and 1000 events, at
    // most 24 bins are used, and a leaf may hold 1620 / 24 = 67 events.
    bins = std::min(bins, nmin / 5);
    LeafComparison cDef;
    cDef.divisionMethod = kDivisionMaxVariance;
    cDef.treeParameters = parameters;
    cDef.maxLeafEvents = SInt32(nc / bins);

    // Only control nodes feed the tree, so its share shrinks with their proportion; the passes
    // divide what remains of 0.9 equally.
    const float treeShare = ProgressShare(bins) * float(controlNodes) / float(std::max<size_t>(nodes.size(), 1));
    const float passShare = (0.9f - treeShare) / float(std::max<size_t>(nodes.size(), 1));
    if (progress.DoTick(0.05f, treeShare)) return false;
    if (!BuildComparisonTree(nodes, controls, cDef)) return false;

    std::vector<std::vector<SInt32>> counts(nodes.size());
    std::vector<float> totals(nodes.size(), 0.0f);
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (progress.DoTick(0.05f + treeShare + passShare * float(i), passShare)) return false;
        StGetFullMask mask(nodes[i]);
        if (!FilterSampleThroughTree(nodes[i]->ParentSample(), mask.Get(), cDef, counts[i], false, false))
            return false;
        totals[i] = float(CountComputingGates(nodes[i]));
    }
    if (progress.DoTick(0.95f, 0.05f)) return false;

    // At least one control was found, so nodes is not empty and front() is valid.
    const size_t leaves = cDef.divisions.empty() ? 0 : counts.front().size();
    std::vector<SInt32> pooled(leaves, 0);
    for (size_t i = 0; i < nodes.size(); ++i)
        if (controls[i])
            for (size_t j = 0; j < leaves; ++j) pooled[j] += counts[i][j];

    // Uses the 64-bit total rather than controlEvents, which is capped at the 32-bit maximum.
    const float controlScale = 1.0f / float(nc);
    for (size_t i = 0; i < nodes.size(); ++i) {
        lastSample = i + 1 == nodes.size();
        chiSquared[i] = totals[i] > 0.0f ? ChiSquaredOfCounts(counts[i], totals[i], pooled, controlScale) : 0.0f;
        // Once CreateGate has found no free slot, the flag skips further gates while the
        // chi-squared values of the remaining nodes are still computed.
        if (makeGates && totals[i] > 0.0f && !fGateSlotsExhausted &&
            !CreateGate(name, cDef, nodes[i], SInt32(leaves), pooled.data(), controlEvents, counts[i].data(),
                        SInt32(totals[i]), higher, lower))
            break;
    }
    bins = SInt32(leaves);
    return true;
}

// Finds the ranks whose cumulative value lies in [low, high). It scans down from the top, so cum
// must not decrease. For cum {0.1, 0.3, 0.6, 1.0}, low 0.3 and high 1.0, f stops at 2 and k at 0,
// giving ranks 1 to 2. No match leaves first 0 and last -1, so a loop from first to last does
// nothing.
void MultiDimCompare::SelectRankedBins(const float* cum, SInt32 n, float low, float high, SInt32& first,
                                       SInt32& last)
{
    first = 0;
    last = -1;
    if (n <= 0) return;
    // The scan stops at rank 0 even if that value reaches high, so rank 0 can still be selected
    // when it is not below low.
    SInt32 f = n - 1;
    while (f > 0 && cum[f] >= high) --f;
    if (cum[f] < low) return;
    SInt32 k = f - 1;
    while (k >= 0 && cum[k] >= low) --k;
    first = k + 1;
    last = f;
}

// Returns false only when the cutoff question is cancelled. Having nothing to gate or no free slot
// counts as true, so a multi-sample run goes on to its next node.
bool MultiDimCompare::CreateGate(SString& name, const LeafComparison& cDef, FPopulationNode* node, SInt32 nLeaves,
                                 const SInt32* controlCounts, SInt32 controlTotal, const SInt32* sampleCounts,
                                 SInt32 sampleTotal, bool higher, bool lower)
{
    if (!higher && !lower) AssertionFailed("false", kChiSquareSource, __LINE__);
    if (nLeaves <= 0 || node == nullptr || controlTotal <= 0 || sampleTotal <= 0) return true;

    const MDCComparator comparator(controlCounts, controlTotal, sampleCounts, sampleTotal);
    std::vector<SInt32> ranking(static_cast<size_t>(nLeaves));
    std::iota(ranking.begin(), ranking.end(), 0);
    std::vector<float> contribution(static_cast<size_t>(nLeaves));
    for (SInt32 j = 0; j < nLeaves; ++j) {
        const float d = comparator.Contribution(j);
        // NaN has no place in the strict ordering that stable_sort requires, so it becomes -1,
        // below every real contribution.
        contribution[size_t(j)] = std::isnan(d) ? -1.0f : d;
    }
    // Ranks the leaves from least to most different, with ties in leaf order. Contributions {0.05,
    // 0, 0.08} give ranking {1, 0, 2} and cumulative values {0, 0.05, 0.13}.
    std::stable_sort(ranking.begin(), ranking.end(),
                     [&](SInt32 a, SInt32 b) { return contribution[size_t(a)] < contribution[size_t(b)]; });
    std::vector<SInt32> rankedCounts(static_cast<size_t>(nLeaves));
    std::vector<float> cum(static_cast<size_t>(nLeaves));
    float running = 0.0f;
    for (SInt32 k = 0; k < nLeaves; ++k) {
        rankedCounts[size_t(k)] = sampleCounts[ranking[size_t(k)]];
        // The -1 marks count as 0 here, which keeps cum from decreasing as SelectRankedBins needs.
        running += std::max(contribution[size_t(ranking[size_t(k)])], 0.0f);
        cum[size_t(k)] = running;
    }
    if (cum.back() == 0.0f) return true;

    // Another round follows only the answer kCutoffMakeAnother; with reused cutoffs the answer
    // stays kCutoffMakeGate and one gate is made.
    for (;;) {
        SInt16 answer = kCutoffMakeGate;
        if (!reuseCutoffs) {
            CutoffQuestion question;
            question.compare = this;
            question.cumulative = cum.data();
            question.rankedCounts = rankedCounts.data();
            question.sampleTotal = sampleTotal;
            question.leaves = nLeaves;
            question.controlTotal = controlTotal;
            // This points at the caller's string, so a name changed through it carries over to
            // later gates of the same run.
            question.name = &name;
            question.higher = higher;
            question.lower = lower;
            question.node = node;
            answer = CutoffDialogService::Get().SelectCutoff(question);
            if (answer == kCutoffCancel) return false;
        }

        SInt32 first = 0, last = -1;
        SelectRankedBins(cum.data(), nLeaves, lowCutoff, highCutoff, first, last);
        std::vector<bool> selected(static_cast<size_t>(nLeaves), false);
        for (SInt32 k = first; k <= last; ++k) selected[size_t(ranking[size_t(k)])] = true;

        // Each round marks a fresh copy, so one gate's selection does not leak into the next.
        LeafDivisionList marked = cDef.divisions;
        SInt32 leaf = 0;
        for (LeafDivision& record : marked) {
            // Records with lowerLeaf 0 are the leaves, numbered in storage order. There must be no
            // more of them than nLeaves, and their order must match that of the counts.
            if (record.lowerLeaf != 0) continue;
            const float s = float(sampleCounts[leaf]) / float(sampleTotal);
            const float c = float(controlCounts[leaf]) / float(controlTotal);
            // Without higher, bins where the sample's fraction exceeds the control's are dropped;
            // without lower, those where it is smaller. With higher alone, s 0.2 against c 0.1
            // stays and the reverse goes.
            const bool inside = selected[size_t(leaf)] && (higher || !(s > c)) && (lower || !(s < c));
            record.upperLeaf = inside ? -1 : 0;
            ++leaf;
        }
        // Leaf references are one-based and the root is the last record, hence root - 1. A tree
        // that is a single leaf has nothing to prune.
        const SInt32 root = SInt32(marked.size());
        if (marked[size_t(root - 1)].lowerLeaf > 0) PruneEquivalentLeaves(marked, root);

        FGateMgr* mgr = nullptr;
        GateSampleOf(node, mgr);
        FTreeGate* gate = mgr != nullptr ? mgr->MakeTreeGate() : nullptr;
        if (gate == nullptr) {
            // Every membership slot is taken: the rest of the run makes none.
            fGateSlotsExhausted = true;
            Notify(kNoGateSlotNotice);
            return true;
        }
        LeafComparison gateTree;
        gateTree.divisionMethod = cDef.divisionMethod;
        gateTree.treeParameters = cDef.treeParameters;
        gateTree.maxLeafEvents = -1;
        AddLeaf(marked, gateTree.divisions, root);
        // The tree is set before the population is added, so the population starts with a gate
        // that already has its divisions.
        gate->SetLeafComparison(gateTree);
        AddGatePopulation(gate, node, name);
        if (answer != kCutoffMakeAnother) return true;
    }
}
