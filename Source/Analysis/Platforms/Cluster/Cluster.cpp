/*
 * Divides a population's events into clusters by recursive cuts along single parameters and turns
 * a chosen cluster into a tree gate. CreateClusters copies the events into a matrix of channels,
 * DivideTreeCluster cuts that matrix and records the cuts in fLeaves, and the terminal leaves that
 * hold events become bins and then groups. CreateSubsets must come after it, since it reads the
 * leaves, bins, groups, population and parameter names left there. Leaves, bins and groups refer
 * to each other by 1-based numbers, so 0 can mean none. A cancelled run leaves no groups, and so
 * nothing to make a gate from.
 */
#include "Source/Analysis/Platforms/Cluster/Cluster.h"

#include "Platform/Framework/LException.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/Utilities/SAnimationCursor.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/FTreeGate.h"
#include "Source/Data/Gates/GateMaskManager.h"
#include "Source/Data/Gates/GateNodeCreation.h"
#include "Source/Data/Gates/SMemberMgr.h"
#include "Source/Analysis/Platforms/Cluster/ClusterHistogram.h"
#include "Source/Analysis/Platforms/Comparison/MultiDimCompare.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

namespace {

constexpr const char* kClusterSource = "Source/Analysis/Platforms/Cluster/Cluster";
constexpr SInt16 kClusteringTitle = 74;
// Channel scale of the leaves given to a gate, whatever resolution the division ran at;
// MarkedGateLeaves converts to it.
constexpr SInt32 kGateChannels = 1024;
constexpr const char* kNoClusterGateSlotNotice =
    "The sample has no room for another gate; no cluster gate was made.";

}  // namespace

Cluster::Cluster() = default;

Cluster::~Cluster() { ClearClusters(); }

// Every setting arrives as a float: switches are on for any nonzero value, and whole numbers are
// cut toward zero, so 2.9 is stored as 2. New values take effect at the next CreateClusters.
void Cluster::SetAttribute(ClusterAttribute attribute, float value)
{
    const auto asInt = [value] { return SInt32(std::trunc(double(value))); };
    switch (attribute) {
    case kAttemptJoin: fAttemptJoin = value != 0.0f; break;
    case kMinClusters: fMinClusters = asInt(); break;
    case kSDSumFactor: fSDSumFactor = value; break;
    case kMaxSubsets: fMaxSubsets = asInt(); break;
    // Keeps the low 16 bits, so 65537 becomes 1. The limits are applied in CreateClusters, which
    // leaves this requested value as it is and works with fResolution.
    case kResolution: fRequestedResolution = SInt16(UInt16(UInt32(asInt()))); break;
    case kMinChannelDivision: fMinChannelDivision = value; break;
    case kShaveThreshold: fShaveThreshold = value; break;
    case kShaveMinimumChannels: fShaveMinimumChannels = value; break;
    case kSeparationValleyWeight: fSeparationValleyWeight = value; break;
    case kSeparationEventDivisionWeight: fSeparationEventDivisionWeight = value; break;
    case kSeparationMaxValleySize: fSeparationMaxValleySize = value; break;
    case kUniDivisionAttempt: fUniDivisionAttempt = value != 0.0f; break;
    case kUniDivisionPercentile: fUniDivisionPercentile = value; break;
    case kUniDivisionCount: fUniDivisionCount = value; break;
    case kFindSimplePeak: fFindSimplePeak = value != 0.0f; break;
    case kSPkMinMode: fSPkMinMode = value; break;
    case kSPkSlopeWidth: fSPkSlopeWidth = value; break;
    case kSPkTriggerSlope: fSPkTriggerSlope = value; break;
    case kSPkFireSlope: fSPkFireSlope = value; break;
    }
}

// Switches read back as 1 or 0. The resolution is the requested one, not the possibly lower one
// used by the last division.
float Cluster::GetAttribute(ClusterAttribute attribute) const
{
    switch (attribute) {
    case kAttemptJoin: return fAttemptJoin ? 1.0f : 0.0f;
    case kMinClusters: return float(fMinClusters);
    case kSDSumFactor: return fSDSumFactor;
    case kMaxSubsets: return float(fMaxSubsets);
    case kResolution: return float(fRequestedResolution);
    case kMinChannelDivision: return fMinChannelDivision;
    case kShaveThreshold: return fShaveThreshold;
    case kShaveMinimumChannels: return fShaveMinimumChannels;
    case kSeparationValleyWeight: return fSeparationValleyWeight;
    case kSeparationEventDivisionWeight: return fSeparationEventDivisionWeight;
    case kSeparationMaxValleySize: return fSeparationMaxValleySize;
    case kUniDivisionAttempt: return fUniDivisionAttempt ? 1.0f : 0.0f;
    case kUniDivisionPercentile: return fUniDivisionPercentile;
    case kUniDivisionCount: return fUniDivisionCount;
    case kFindSimplePeak: return fFindSimplePeak ? 1.0f : 0.0f;
    case kSPkMinMode: return fSPkMinMode;
    case kSPkSlopeWidth: return fSPkSlopeWidth;
    case kSPkTriggerSlope: return fSPkTriggerSlope;
    case kSPkFireSlope: return fSPkFireSlope;
    }
    return 0.0f;
}

// Drops the results of a division but keeps the settings, the population and the parameter names.
// With fLeaves empty, CreateSubsets returns at once.
void Cluster::ClearClusters()
{
    fLeaves.clear();
    fClusterBins.clear();
    fGroups.clear();
    fMatrix.reset();
    fClusterCount = 0;
    fEventsAssigned = 0;
    fDepth = 0;
    fMaxDepth = 0;
}

// The channel of data value 0 at the working resolution, from the fraction stored by
// CreateClusters: 0.25 at 256 channels gives 64. A parameter number outside the list gives 0.
SInt32 Cluster::ZeroChannel(SInt32 parameter) const
{
    if (parameter < 0 || size_t(parameter) >= fZeroOffsets.size()) return 0;
    return SInt32(float(fResolution) * fZeroOffsets[size_t(parameter)]);
}

// Scales a data value to 0 .. resolution - 1, which DivideTreeCluster needs because it indexes its
// counts with the result. With range 1024 and resolution 256, value 512 gives 128, and value 1024
// would give 256 but is held at 255. The product is taken in 64 bits so that it can't overflow.
UInt16 Cluster::MatrixChannel(UInt16 value, UInt32 range, SInt16 resolution)
{
    if (range == 0 || resolution <= 0) return 0;
    const UInt64 channel = UInt64(value) * UInt64(resolution) / range;
    return UInt16(std::min<UInt64>(channel, UInt64(resolution - 1)));
}

// ---------------------------------------------------------------------------
// Division

void Cluster::CreateClusters(FPopulationNode* population, const SStringArray& parameterNames)
{
    fCancelled = false;
    SAnimationCursor progress(0, 0, 0, kClusteringTitle);
    // fProgress points at a local object, so it has to go back to null on every way out,
    // exceptions included. Being declared after progress, the scope ends before progress is
    // destroyed.
    struct ProgressScope {
        SAnimationCursor*& held;
        ProgressScope(SAnimationCursor*& h, SAnimationCursor* p) : held(h) { held = p; }
        ~ProgressScope() { held = nullptr; }
    } scope(fProgress, &progress);
    // Old results go first, so the early returns below leave an empty clustering rather than that
    // of an earlier population.
    ClearClusters();
    try {
        // Uni-modal cuts split single populations; only joining puts them back.
        if (fUniDivisionAttempt && !fAttemptJoin) AssertionFailed("fAttemptJoin", kClusterSource, __LINE__);

        const SInt16 requested = std::clamp(fRequestedResolution, kMinResolution, kMaxResolution);
        fResolution = requested;
        // The histogram settings are shared by all histograms, so they must be set before the
        // division starts. Two of them are fractions of the resolution and become channels here:
        // 0.05 at 256 channels is 12.8.
        ClusterHistogram::SetValues(fShaveThreshold, float(requested) * fShaveMinimumChannels, fSeparationValleyWeight,
                                    fSeparationEventDivisionWeight, fSeparationMaxValleySize, fUniDivisionAttempt,
                                    fUniDivisionPercentile, fUniDivisionCount, float(requested) * fMinChannelDivision,
                                    fSPkMinMode, fSPkSlopeWidth, fFindSimplePeak, fSPkTriggerSlope, fSPkFireSlope);

        fPopulation = population;
        FSample* sample = population != nullptr ? population->ParentSample() : nullptr;
        FGateMgr* gates = sample != nullptr ? sample->GetGateMgr() : nullptr;
        if (sample == nullptr || parameterNames.GetCount() == 0) return;
        // Without its events (an unreadable file) there is nothing to divide.
        if (sample->Reload(true) != 0) return;
        population->ComputePopulationGates();
        StGetFullMask mask(population);
        const bool allEvents = MaskSelectsAll(mask.Get());
        bool loopAll = allEvents;
        bool noData = false;
        SInt32 slot = -1;
        // Held outside the block below because LoopingTest needs the loop set up until the last
        // event is copied. It stays null when the population selects all events.
        std::unique_ptr<StLoopSetup> loop;
        if (!allEvents) {
            if (gates == nullptr) return;
            gates->ComputeGate(mask.Get());
            SMemberMgr::EnsureLoopingSlots();
            loop = std::make_unique<StLoopSetup>(gates, mask.Get(), loopAll, noData, slot);
            if (loop->Error() != noErr) Throw_(loop->Error());
            if (noData && !loopAll) return;
        }

        progress.SetTitle(SString("Initializing..."));
        fParameterNames = parameterNames;
        fNParms = parameterNames.GetCount();
        const SInt32 rows = sample->GetNRows();
        fNCells = population->Count(true);
        // A count not known yet comes from the member bits just computed.
        if (fNCells < 0 && !allEvents) fNCells = SInt32(gates->Count(mask.Get()));
        if (allEvents) fNCells = rows;
        // The matrix is sized by this count, so it may be neither negative nor above the number of
        // rows.
        fNCells = std::clamp<SInt32>(fNCells, 0, rows);

        std::vector<GParameter*> parms(size_t(fNParms), nullptr);
        std::vector<UInt32> ranges(size_t(fNParms), 0);
        fZeroOffsets.assign(size_t(fNParms), 0.0f);
        // Finds the parameters and their ranges. This loop must finish before any event is scaled,
        // since a later parameter can still lower fResolution, and the whole matrix has to use one
        // resolution.
        for (SInt32 p = 0; p < fNParms; ++p) {
            GParameter* parm = sample->FindParmByName(*fParameterNames[p], true);
            if (parm == nullptr) {
                // A parameter the sample lacks: nothing to cluster on.
                ClearClusters();
                return;
            }
            const UInt32 range = parm->GetDataRange(true);
            parms[size_t(p)] = parm;
            ranges[size_t(p)] = range;
            if (range > 0) {
                // Where data value 0 falls, as a fraction of the parameter's range, so that
                // ZeroChannel can apply it to whatever resolution results.
                const float offset = float(parm->ScaleToChannel(0.0, true)) / float(range);
                fZeroOffsets[size_t(p)] = std::clamp(offset, 0.0f, 1.0f);
            }
            // More channels than the data has would leave gaps in the histograms. A range of 128
            // lowers a resolution of 256 to 128, though never below kMinResolution.
            if (range < UInt32(fResolution)) fResolution = SInt16(std::max<UInt32>(range, UInt32(kMinResolution)));
        }

        try {
            // One row per event and one column per parameter, set to zero. At least one row is
            // allocated, even for an empty population.
            fMatrix.reset(new UInt16[size_t(std::max(fNCells, 1)) * size_t(fNParms)]());
        } catch (const std::bad_alloc&) {
            fMatrix.reset();
            Throw_(memFullErr);
        }

        // A member count unlike the population's fills only the rows there are.
        SInt32 written = 0;
        UInt16* row = fMatrix.get();
        for (SInt32 e = 0; e < rows && written < fNCells; ++e) {
            if (e % 10000 == 0) progress.DoTick(float(e) / float(std::max(rows, 1)));
            // Events outside the population are skipped without moving row, so the matrix has no
            // gaps and its row numbers are not event numbers.
            if (!loopAll && !gates->LoopingTest(e, slot)) continue;
            for (SInt32 p = 0; p < fNParms; ++p)
                row[p] = MatrixChannel(parms[size_t(p)]->GetShort(e), ranges[size_t(p)], fResolution);
            row += fNParms;
            ++written;
        }
        loop.reset();
        // Rows that were never filled hold zeros and would look like events in channel 0, so the
        // division is given just the written ones.
        fNCells = written;
        if (fNCells == 0) {
            ClearClusters();
            return;
        }

        // The starting box spans the full channel range of every parameter, both ends included: 0
        // to 255 at resolution 256.
        std::vector<ShortPair> box(size_t(fNParms), ShortPair{0, SInt16(fResolution - 1)});
        progress.SetTitle(SString("Dividing..."));
        DivideTreeCluster(0, fNCells, box.data());
        if (!fCancelled) CreateClusterGroups();
    } catch (...) {
        ClearClusters();
        throw;
    }
}

// Returns the leaf's 1-based number, which leaves 0 free to mark a terminal leaf in lowerLeaf.
// Leaves are linked by number, not by pointer, because growing the vector moves them.
SInt32 Cluster::AppendLeaf(const ClusterLeaf& leaf)
{
    if (fLeaves.size() == fLeaves.capacity()) fLeaves.reserve(fLeaves.size() + 500);
    fLeaves.push_back(leaf);
    return SInt32(fLeaves.size());
}

// Looks for the best cut of rowCount matrix rows within box, splits the rows there, and does the
// same with both sides. Returns the 1-based number of the leaf that heads this part. Children are
// appended before their parent, so the root of a completed division is the last leaf, which
// CreateSubsets relies on. After a cancel it returns 0 and the recursion unwinds.
SInt32 Cluster::DivideTreeCluster(SInt32 firstRow, SInt32 rowCount, ShortPair* box)
{
    if (fCancelled) return 0;
    struct DepthGuard {
        SInt32& depth;
        explicit DepthGuard(SInt32& d) : depth(d) { ++depth; }
        ~DepthGuard() { --depth; }
    } guard(fDepth);
    fMaxDepth = std::max(fMaxDepth, fDepth);

    // A terminal leaf has no children, so its upperLeaf carries the event count instead.
    // AssignLeafToBin reads it from there and takes the box as narrowed at this moment.
    const auto terminal = [&](SInt32 first, SInt32 count) {
        ClusterLeaf leaf = kTerminalClusterLeaf;
        leaf.upperLeaf = count;
        const SInt32 index = AppendLeaf(leaf);
        AssignLeafToBin(leaf, index, first, box);
        return index;
    };
    // Data this deep is not worth dividing further; the stack stays bounded.
    if (fDepth > kMaxDepth) return terminal(firstRow, rowCount);

    SInt32 bestParameter = -1;
    SInt32 bestChannel = 0;
    bool bestIsShave = false;
    bool bestEmptyBelow = false;
    {
        // The histograms live in this block so that they are freed before the recursion; otherwise
        // each level of depth would keep its own set.
        std::vector<std::unique_ptr<ClusterHistogram>> histograms(static_cast<size_t>(fNParms));
        std::vector<SInt32> counts(static_cast<size_t>(fResolution));
        for (SInt32 p = 0; p < fNParms; ++p) {
            std::fill(counts.begin(), counts.end(), 0);
            // Column p of the first row of this part; stepping by fNParms stays in that column.
            const UInt16* cell = fMatrix.get() + SInt64(firstRow) * fNParms + p;
            for (SInt32 r = 0; r < rowCount; ++r, cell += fNParms) ++counts[*cell];
            auto histogram = std::make_unique<ClusterHistogram>(fResolution, ZeroChannel(p));
            for (SInt32 c = box[p].low; c <= box[p].high; ++c)
                if (counts[size_t(c)] != 0) histogram->AddCountAtValue(c, counts[size_t(c)]);
            histograms[size_t(p)] = std::move(histogram);
        }

        // The first band that offers any cut wins; within it the best score,
        // the first parameter on ties.
        float threshold = ClusterHistogram::SeriesFirstValue;
        float best = threshold;
        do {
            best = threshold;
            for (SInt32 p = 0; p < fNParms; ++p) {
                SInt32 channel = 0;
                float score = 0.0f;
                bool isShave = false;
                bool emptyBelow = false;
                histograms[size_t(p)]->EvaluateDivision(box[p].low, box[p].high, channel, score, isShave, emptyBelow,
                                                        best);
                if (channel < 0) AssertionFailed("curDivision >= 0", kClusterSource, __LINE__);
                if (score > best) {
                    best = score;
                    bestParameter = p;
                    bestChannel = channel;
                    bestIsShave = isShave;
                    bestEmptyBelow = emptyBelow;
                }
            }
            // A cut above the band's threshold ends the search. Without one, the threshold drops
            // by a band and every parameter is tried again; if the last band offers nothing
            // either, bestParameter stays -1 and this part becomes a terminal leaf.
            if (best > threshold) break;
            threshold -= ClusterHistogram::SeriesRange;
        } while (threshold >= ClusterHistogram::SeriesLastValue);
    }

    if (bestParameter < 0) return terminal(firstRow, rowCount);

    ClusterLeaf node{bestParameter, bestChannel, 0, 0};
    SInt32 below = 0;
    // A shave cuts off an empty edge, so all rows lie on one side and none need moving. A real cut
    // reorders them and returns how many lie below the channel.
    if (bestIsShave)
        below = bestEmptyBelow ? 0 : rowCount;
    else
        below = SortPartition(node, firstRow, rowCount);

    ShortPair& side = box[bestParameter];
    const auto child = [&](SInt32 first, SInt32 count) {
        // Fewer than two events can't be divided. The empty side of a shave ends here too, as a
        // terminal leaf with count 0 that gets no bin.
        if (count < 2) return terminal(first, count);
        return DivideTreeCluster(first, count, box);
    };
    // The box is shared by the whole recursion, so each bound is narrowed for one child and then
    // put back. The cut channel belongs to the upper side: 0 to 255 cut at 100 gives 0 to 99 and
    // 100 to 255.
    const SInt16 savedHigh = side.high;
    side.high = SInt16(bestChannel - 1);
    node.lowerLeaf = child(firstRow, below);
    side.high = savedHigh;
    const SInt16 savedLow = side.low;
    side.low = SInt16(bestChannel);
    node.upperLeaf = child(firstRow + below, rowCount - below);
    side.low = savedLow;
    return AppendLeaf(node);
}

// Reorders the matrix rows in place, those below the cut first, and returns their number. The rows
// of each child are then contiguous, so a first row and a count describe them.
SInt32 Cluster::SortPartition(const ClusterLeaf& leaf, SInt32 firstRow, SInt32 rowCount)
{
    const LeafDivision division{leaf.parameter, leaf.channel, 0, 0};
    return MultiDimCompare::SortPartition(division, fMatrix.get(), fNParms, firstRow, rowCount);
}

// Makes a bin from a terminal leaf. Its rows stay where they are afterwards, because later
// partitions work on other row ranges, so firstRow and eventCount remain valid. Leaves without
// events get no bin, which also keeps the mean from dividing by zero.
void Cluster::AssignLeafToBin(const ClusterLeaf& leaf, SInt32 leafIndex, SInt32 firstRow, const ShortPair* box)
{
    if (leaf.lowerLeaf != 0) AssertionFailed("inLeaf.lowerLeaf == 0", kClusterSource, __LINE__);
    if (leaf.upperLeaf <= 0 || fCancelled) return;

    ClusterBin bin;
    bin.clusterLeaf = leafIndex;
    // Labels are 1-based bin numbers, so a label is positive and unique.
    bin.clusterID = SInt32(fClusterBins.size()) + 1;
    bin.nextBin = -1;
    bin.firstRow = firstRow;
    bin.eventCount = leaf.upperLeaf;
    bin.volume = 1.0;
    bin.parameters.resize(size_t(fNParms));
    for (SInt32 p = 0; p < fNParms; ++p) {
        double sum = 0.0;
        const UInt16* cell = fMatrix.get() + SInt64(firstRow) * fNParms + p;
        for (SInt32 r = 0; r < leaf.upperLeaf; ++r, cell += fNParms) sum += *cell;
        ClusterBinParameter& bp = bin.parameters[size_t(p)];
        bp.mean = float(sum / double(leaf.upperLeaf));
        bp.low = box[p].low;
        bp.high = box[p].high;
        // The volume is the product of the box widths in channels, both ends counted: 0 to 99 by
        // 100 to 149 gives 100 * 50 = 5000.
        bin.volume *= double(bp.high - bp.low + 1);
    }
    if (fClusterBins.size() == fClusterBins.capacity()) fClusterBins.reserve(fClusterBins.size() + 500);
    fClusterBins.push_back(std::move(bin));

    fEventsAssigned += leaf.upperLeaf;
    if (fProgress != nullptr) {
        char title[64];
        std::snprintf(title, sizeof title, "Lvs/Ev: %d/%lld", int(fClusterBins.size()), (long long)fEventsAssigned);
        fProgress->SetTitle(SString(title));
        // The share of events placed so far drives the progress. A true result from DoTick means
        // cancel, which DivideTreeCluster checks on entry.
        if (fProgress->DoTick(float(double(fEventsAssigned) / double(std::max(fNCells, 1))))) fCancelled = true;
    }
}

// Makes one group per bin, in bin order, with firstBin as the 1-based bin number.
void Cluster::CreateClusterGroups()
{
    fClusterCount = SInt32(fClusterBins.size());
    fGroups.clear();
    fGroups.reserve(fClusterBins.size());
    for (size_t i = 0; i < fClusterBins.size(); ++i) {
        const ClusterBin& bin = fClusterBins[i];
        ClusterGroup group;
        group.firstBin = SInt32(i) + 1;
        group.eventCount = bin.eventCount;
        group.volume = bin.volume;
        group.parameters.resize(bin.parameters.size());
        for (size_t p = 0; p < bin.parameters.size(); ++p) {
            group.parameters[p].mean = bin.parameters[p].mean;
            // Adding 1 counts the full width of the top channel: a box from 100 to 149 covers 100
            // up to 150 and has its center at 125.
            group.parameters[p].center = float(bin.parameters[p].low + bin.parameters[p].high + 1) * 0.5f;
        }
        fGroups.push_back(std::move(group));
    }
}

// The index is 1-based. On false, for an index out of range or a group without a valid first bin,
// group and clusterID are left unchanged.
bool Cluster::GetClusterByIndex(SInt32 index, ClusterGroup& group, SInt32& clusterID) const
{
    if (index < 1 || index > CountGroups()) return false;
    const ClusterGroup& g = fGroups[size_t(index - 1)];
    if (g.firstBin <= 0 || g.firstBin > CountBins()) return false;
    group = g;
    clusterID = GetBin(g.firstBin).clusterID;
    return true;
}

// True when events reaches the square root of clustered, tested by squaring to stay in whole
// numbers. Of 10000 clustered events, 100 are enough and 99 are not, as 99 * 99 = 9801.
bool Cluster::IsPopulationSized(SInt64 events, SInt64 clustered)
{
    return events > 0 && events * events >= clustered;
}

// Takes two passes because the size test needs the total over the groups that have a bin.
SInt32 Cluster::CountPopulationClusters() const
{
    SInt64 clustered = 0;
    for (const ClusterGroup& g : fGroups)
        if (g.firstBin > 0) clustered += g.eventCount;
    SInt32 populations = 0;
    for (const ClusterGroup& g : fGroups)
        if (g.firstBin > 0 && IsPopulationSized(g.eventCount, clustered)) ++populations;
    return populations;
}

// ---------------------------------------------------------------------------
// Gates

SString Cluster::SubsetName(const SString& prefix, SInt32 rank, SInt32 ranks)
{
    const int digits = ranks > 99 ? 3 : ranks >= 10 ? 2 : 1;
    char number[16];
    std::snprintf(number, sizeof number, "%0*d", digits, int(rank));
    SString name(prefix);
    if (prefix.Length() > 0) name.Append(' ');
    name.Append("Cluster #").Append(number);
    return name;
}

// Copies the tree for a gate that selects the cluster with this label. Interior leaves keep their
// child numbers; in terminal leaves upperLeaf changes from an event count to a mark, -1 inside the
// cluster and 0 outside. fLeaves itself is untouched, so gates for other clusters can follow.
std::vector<ClusterLeaf> Cluster::MarkedGateLeaves(SInt32 label) const
{
    // Maps a leaf number to its 1-based bin, with 0 for a leaf without events. Two bins on one
    // leaf would make the marks ambiguous, hence the check.
    std::vector<SInt32> binOfLeaf(fLeaves.size() + 1, 0);
    for (size_t b = 0; b < fClusterBins.size(); ++b) {
        const SInt32 leaf = fClusterBins[b].clusterLeaf;
        if (leaf < 1 || size_t(leaf) > fLeaves.size() || binOfLeaf[size_t(leaf)] != 0)
            AssertionFailed("binLookup[bin.clusterLeaf] == 0", kClusterSource, __LINE__);
        binOfLeaf[size_t(leaf)] = SInt32(b) + 1;
    }
    std::vector<ClusterLeaf> marked(fLeaves);
    for (size_t i = 0; i < marked.size(); ++i) {
        ClusterLeaf& leaf = marked[i];
        // Moves the cut from the division's resolution to the gate's scale: channel 100 of 256
        // becomes 400 of 1024.
        leaf.channel = leaf.channel * kGateChannels / std::max<SInt32>(fResolution, 1);
        if (leaf.lowerLeaf != 0) continue;
        const SInt32 bin = binOfLeaf[i + 1];
        leaf.upperLeaf = bin != 0 && GetBin(bin).clusterID == label ? -1 : 0;
    }
    return marked;
}

// Makes the gate and population node for one cluster, provided it ranks among the fMaxSubsets
// largest. newNode stays null when the label is not among them, the person cancels or no gate can
// be made.
void Cluster::CreateSubsets(SInt32 clusterID, FPopulationNode*& newNode, const SString& prefix)
{
    SAnimationCursor progress(0, 0, 0, kClusteringTitle);
    newNode = nullptr;
    // Labels start at 1; absorbed groups rank with label -1 and make no gate.
    if (fPopulation == nullptr || fLeaves.empty() || clusterID <= 0) return;

    // Largest first: {events, label}; absorbed groups rank last.
    std::vector<std::pair<SInt32, SInt32>> sizes;
    sizes.reserve(fGroups.size());
    for (const ClusterGroup& g : fGroups) {
        if (g.firstBin > 0 && g.firstBin <= CountBins())
            sizes.emplace_back(g.eventCount, GetBin(g.firstBin).clusterID);
        else
            sizes.emplace_back(-1, -1);
    }
    // The stable sort keeps groups of equal size in bin order, so ranks, and the names built from
    // them, come out the same on each call.
    std::stable_sort(sizes.begin(), sizes.end(), [](const auto& a, const auto& b) { return a.first > b.first; });

    const SInt32 n = std::min<SInt32>(fMaxSubsets, SInt32(sizes.size()));
    for (SInt32 rank = 1; rank <= n; ++rank) {
        if (sizes[size_t(rank - 1)].second != clusterID) continue;
        char title[32];
        std::snprintf(title, sizeof title, "Creating gate #%d", int(rank));
        progress.SetTitle(SString(title));
        if (progress.DoTick(0.0f)) return;

        const std::vector<ClusterLeaf> marked = MarkedGateLeaves(clusterID);
        FGateMgr* mgr = nullptr;
        GateSampleOf(fPopulation, mgr);
        FTreeGate* gate = mgr != nullptr ? mgr->MakeTreeGate() : nullptr;
        if (gate == nullptr) {
            Notify(kNoClusterGateSlotNotice);
            return;
        }

        LeafDivisionList copy;
        copy.reserve(marked.size());
        for (size_t i = 0; i < marked.size(); ++i) {
            if (i % 100 == 0) progress.DoTick(float(i) / float(marked.size()));
            copy.push_back(LeafDivision{marked[i].parameter, marked[i].channel, marked[i].lowerLeaf,
                                        marked[i].upperLeaf});
        }
        // The root is the last leaf and numbers are 1-based, so the size of the list is the root's
        // number.
        const SInt32 root = SInt32(copy.size());
        // A tree that is a single terminal leaf has nothing to prune. Pruning comes before AddLeaf
        // so that the gate receives the reduced tree.
        if (copy.back().lowerLeaf != 0) MultiDimCompare::PruneEquivalentLeaves(copy, root);

        LeafComparison tree;
        tree.divisionMethod = kDivisionVariableCluster;
        tree.treeParameters = fParameterNames;
        tree.maxLeafEvents = -1;
        MultiDimCompare::AddLeaf(copy, tree.divisions, root);
        gate->SetLeafComparison(tree);
        newNode = AddGatePopulation(gate, fPopulation, SubsetName(prefix, rank, n));
        return;
    }
}
