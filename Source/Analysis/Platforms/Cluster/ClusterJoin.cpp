// Joining: after a division every bin is its own cluster. Passes over the
// bins in density order merge clusters whose bins touch and whose 20/50/80 %
// channels overlap along every parameter.
#include "Source/Analysis/Platforms/Cluster/Cluster.h"

#include "SClass/Utilities/SAnimationCursor.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Analysis/Platforms/Cluster/ClusterHistogram.h"
#include "Source/Data/Tasks/TaskManager.h"

#include <algorithm>
#include <set>
#include <string>
#include <utility>

namespace {

constexpr SInt16 kJoiningClustersTitle = 85;

// The progress bar shows the barber pole while a join run lasts: passes have
// no known length.
class StJoinBarberPole {
public:
    // Switching the pole in the constructor and back in the destructor restores the bar on every
    // way out of the join run, cancellation and exceptions included.
    StJoinBarberPole()
    {
        if (gTaskManager != nullptr)
            gTaskManager->SetBarberPole(true);
    }
    ~StJoinBarberPole()
    {
        if (gTaskManager != nullptr)
            gTaskManager->SetBarberPole(false);
    }
    // A copy would switch the pole off when it is destroyed, while the run still goes on.
    StJoinBarberPole(const StJoinBarberPole&) = delete;
    StJoinBarberPole& operator=(const StJoinBarberPole&) = delete;
};

// The density rank of a label's cluster in this pass; 0 for none.
SInt32 RankOfLabel(const std::vector<SInt32>& rank, SInt32 label)
{
    // Labels outside the table give 0, which AttemptClusterJoin refuses as a rank.
    return label >= 1 && size_t(label) < rank.size() ? rank[size_t(label)] : 0;
}

}   // namespace

// Repeats whole passes until one makes no join, the cluster count is down to the minimum or the
// user cancels. Each pass sorts the groups afresh, because joining changes densities. Cancelling
// keeps the joins already made, since each one is completed before the next check.
void Cluster::JoinClusters()
{
    SAnimationCursor progress(0, 0, 0, kJoiningClustersTitle);
    StJoinBarberPole barberPole;
    // One cell for each label and parameter. Absorbed groups stay in fGroups, so the table keeps
    // its size for the whole run.
    const size_t cells = size_t(CountGroups()) * size_t(std::max<SInt32>(fNParms, 0));
    fJoinComputed.assign(cells, 0);
    fJoinStats.assign(cells, JoinStats{});
    // The tables live only for this run, whatever ends it.
    struct FreeTables {
        Cluster& engine;
        ~FreeTables()
        {
            // Swapping with an empty vector gives the memory back, whereas clear would keep the
            // capacity.
            std::vector<UInt8>().swap(engine.fJoinComputed);
            std::vector<JoinStats>().swap(engine.fJoinStats);
        }
    } freeTables{*this};

    SInt32 joins = 0;
    bool changed = false;
    bool cancelled = false;
    do {
        progress.SetTitle(SString("Initiating next pass..."));
        if (SAnimationCursor::AnyTick()) {
            cancelled = true;
            break;
        }
        // Sorting moves groups away from the index their label suggests, which is why the rank
        // table is rebuilt below. Absorbed groups have no events, hence density 0, and sink to the
        // end. The stable sort keeps equal densities in their previous order, so results are
        // repeatable.
        std::stable_sort(fGroups.begin(), fGroups.end(), ClusterComparator());

        // Pass order: the bins cluster by cluster, densest first, each in chain
        // order; rank by label.
        std::vector<SInt32> order;
        order.reserve(fClusterBins.size());
        std::vector<SInt32> rank(fClusterBins.size() + 1, 0);
        for (SInt32 g = 1; g <= CountGroups(); ++g) {
            SInt32 bin = Group(g).firstBin;
            if (bin > 0 && bin <= CountBins()) {
                const SInt32 label = Bin(bin).clusterID;
                if (label >= 1 && size_t(label) < rank.size())
                    rank[size_t(label)] = g;
            }
            // A chain longer than the bins held loops; the count check below
            // reports it.
            while (bin > 0 && bin <= CountBins() && order.size() <= fClusterBins.size()) {
                order.push_back(bin);
                bin = Bin(bin).nextBin;
            }
        }
        // Each bin must hang in exactly one chain; a lost or repeated bin shows up as a wrong
        // count.
        AssertMsg_(order.size() == fClusterBins.size(), "binCt == fClusterBins.GetCount()");

        changed = false;
        // Remembers label pairs that failed, since two clusters often touch through several bins.
        // The set lasts one pass: a later pass tries the pair again, as either cluster may have
        // grown by then.
        std::set<std::pair<SInt32, SInt32>> refused;
        for (SInt32 p = 0; p + 1 < SInt32(order.size()) && !cancelled; ++p) {
            const SInt32 a = order[size_t(p)];
            SInt32 position = p + 1;
            SInt32 b = 0;
            while (FindNextAdjacentBin(a, position, b, order, rank)) {
                // The labels are read anew for each candidate, because an earlier join in this
                // pass may have relabelled either bin.
                const std::pair<SInt32, SInt32> pair{Bin(a).clusterID, Bin(b).clusterID};
                if (refused.count(pair) == 0) {
                    if (AttemptClusterJoin(a, position, b, rank)) {
                        // The percentiles of both labels are out of date after a join, so they are
                        // computed again on the next comparison. With 4 parameters, label 3 and
                        // parameter 1 use cell 2 x 4 + 1 = 9.
                        for (const SInt32 label : {pair.first, pair.second})
                            for (SInt32 parm = 0; parm < fNParms; ++parm) {
                                const size_t cell = size_t(label - 1) * size_t(fNParms) + size_t(parm);
                                if (cell < fJoinComputed.size())
                                    fJoinComputed[cell] = 0;
                            }
                        --fClusterCount;
                        // This decides whether another pass starts; the pass under way runs to its
                        // end.
                        changed = fClusterCount > fMinClusters;
                        ++joins;
                        progress.SetTitle(SString(("Joins: " + std::to_string(joins)).c_str()));
                    } else {
                        refused.insert(pair);
                    }
                }
                // Steps past the bin just handled, or the search would return it again.
                ++position;
                if (SAnimationCursor::AnyTick()) {
                    cancelled = true;
                    break;
                }
            }
        }
    } while (changed && !cancelled);
}

// Looks from position onward for a bin that touches binA and belongs to a cluster of lower density
// rank. The strict rank test skips binA's own cluster and denser ones, so the denser cluster is
// the one that absorbs. A hit stores its place in position; a miss resets it to 0.
bool Cluster::FindNextAdjacentBin(SInt32 binA, SInt32& position, SInt32& binB, const std::vector<SInt32>& order,
                                  const std::vector<SInt32>& rank) const
{
    const ClusterBin& a = GetBin(binA);
    const SInt32 rankA = RankOfLabel(rank, a.clusterID);
    for (SInt32 p = std::max<SInt32>(position, 0); p < SInt32(order.size()); ++p) {
        const ClusterBin& b = GetBin(order[size_t(p)]);
        if (RankOfLabel(rank, b.clusterID) > rankA && BinsAdjacent(a, b)) {
            position = p;
            binB = order[size_t(p)];
            return true;
        }
    }
    position = 0;
    return false;
}

// Two boxes are adjacent when they meet face to face: touching along one parameter and overlapping
// along all others. Ranges 0 to 9 and 10 to 19 touch, as 9 + 1 = 10. If they do so along two
// parameters, the boxes meet only at an edge, and the second one fails the overlap test.
bool Cluster::BinsAdjacent(const ClusterBin& a, const ClusterBin& b)
{
    const size_t parms = std::min(a.parameters.size(), b.parameters.size());
    size_t contact = parms;
    for (size_t p = 0; p < parms && contact == parms; ++p) {
        const ClusterBinParameter& pa = a.parameters[p];
        const ClusterBinParameter& pb = b.parameters[p];
        if (pa.low == pb.high + 1 || pa.high + 1 == pb.low)
            contact = p;
    }
    if (contact == parms)
        return false;
    for (size_t p = 0; p < parms; ++p) {
        if (p == contact)
            continue;
        const ClusterBinParameter& pa = a.parameters[p];
        const ClusterBinParameter& pb = b.parameters[p];
        if (pa.low > pb.high || pb.low > pa.high)
            return false;
    }
    return true;
}

bool Cluster::AttemptClusterJoin(SInt32 binA, SInt32 /*position*/, SInt32 binB, const std::vector<SInt32>& rank)
{
    // The labels are copied first, because relabelling below overwrites the one in binB.
    const SInt32 labelA = GetBin(binA).clusterID;
    const SInt32 labelB = GetBin(binB).clusterID;
    const SInt32 rankA = RankOfLabel(rank, labelA);
    const SInt32 rankB = RankOfLabel(rank, labelB);
    if (rankA < 1 || rankB < 1 || rankA > CountGroups() || rankB > CountGroups() || rankA == rankB)
        return false;
    // All parameters are tested before anything is changed, so a refusal leaves both clusters as
    // they were and stops at the first parameter that fails.
    for (SInt32 p = 0; p < fNParms; ++p) {
        ComputeJoinCriteria(labelA, Group(rankA), p);
        ComputeJoinCriteria(labelB, Group(rankB), p);
        if (!ParameterJoinAllowed(labelA, labelB, p))
            return false;
    }

    ClusterGroup& groupA = Group(rankA);
    ClusterGroup& groupB = Group(rankB);
    // Link B's chain behind A's last bin, then relabel B's bins.
    SInt32 last = groupA.firstBin;
    // The step limit ends the walk even if the chain loops.
    for (SInt32 steps = 0; Bin(last).nextBin > 0 && steps < CountBins(); ++steps)
        last = Bin(last).nextBin;
    Bin(last).nextBin = groupB.firstBin;
    SInt32 bin = groupB.firstBin;
    for (SInt32 steps = 0; bin > 0 && bin <= CountBins() && steps < CountBins(); ++steps) {
        Bin(bin).clusterID = labelA;
        bin = Bin(bin).nextBin;
    }

    const double countA = groupA.eventCount, countB = groupB.eventCount;
    const double volumeA = groupA.volume, volumeB = groupB.volume;
    for (size_t p = 0; p < groupA.parameters.size() && p < groupB.parameters.size(); ++p) {
        ClusterGroupParameter& pa = groupA.parameters[p];
        const ClusterGroupParameter& pb = groupB.parameters[p];
        // Means are weighted by events and centres by volume, using the values from before the
        // merge. 300 events at mean 40 and 100 at mean 80 give 20000 / 400 = 50.
        if (countA + countB > 0.0)
            pa.mean = float((countA * pa.mean + countB * pb.mean) / (countA + countB));
        if (volumeA + volumeB > 0.0)
            pa.center = float((volumeA * pa.center + volumeB * pb.center) / (volumeA + volumeB));
    }
    groupA.eventCount += groupB.eventCount;
    groupA.volume += groupB.volume;
    // An empty chain marks the group as absorbed, and the zero count gives it density 0 for the
    // next sort.
    groupB.firstBin = 0;
    groupB.eventCount = 0;
    return true;
}

// Results are cached by label rather than by group index, because sorting changes the index but
// not the label.
void Cluster::ComputeJoinCriteria(SInt32 label, const ClusterGroup& group, SInt32 parameter)
{
    const size_t cell = size_t(label - 1) * size_t(fNParms) + size_t(parameter);
    // For label 0 the cell index above has wrapped around; the label test rejects it before the
    // table is read.
    if (label < 1 || cell >= fJoinComputed.size() || fJoinComputed[cell] != 0)
        return;
    ClusterHistogram histogram(fResolution, ZeroChannel(parameter));
    CreateOneHistogramForCluster(histogram, group, parameter);
    JoinStats& stats = fJoinStats[cell];
    histogram.ComputeJoinPercentiles(stats.lowPercentile, stats.median, stats.highPercentile);
    fJoinComputed[cell] = 1;
}

void Cluster::CreateOneHistogramForCluster(ClusterHistogram& histogram, const ClusterGroup& group, SInt32 parameter)
{
    const UInt16* matrix = fMatrix.get();
    if (matrix == nullptr || parameter < 0 || parameter >= fNParms)
        return;
    SInt32 bin = group.firstBin;
    for (SInt32 steps = 0; bin > 0 && bin <= CountBins() && steps < CountBins(); ++steps) {
        const ClusterBin& b = GetBin(bin);
        // A bin's events lie in consecutive rows. The 64-bit sum cannot overflow, and the limits
        // keep the reads within the matrix.
        const SInt64 first = std::max<SInt64>(b.firstRow, 0);
        const SInt64 end = std::min<SInt64>(SInt64(b.firstRow) + b.eventCount, fNCells);
        for (SInt64 r = first; r < end; ++r)
            histogram.AddDataValue(matrix[size_t(r) * size_t(fNParms) + size_t(parameter)]);
        bin = b.nextBin;
    }
}

// Compares the distance between the medians with the spreads on the sides facing each other.
// Medians 60 and 40, with a 20 % channel of 50 in the upper cluster and an 80 % channel of 48 in
// the lower, give gap 20 and spread 10 + 8 = 18; at factor 6 the limit is 108 and the join is
// allowed.
bool Cluster::ParameterJoinAllowed(SInt32 labelA, SInt32 labelB, SInt32 parameter) const
{
    const size_t cellA = size_t(labelA - 1) * size_t(fNParms) + size_t(parameter);
    const size_t cellB = size_t(labelB - 1) * size_t(fNParms) + size_t(parameter);
    if (labelA < 1 || labelB < 1 || cellA >= fJoinStats.size() || cellB >= fJoinStats.size())
        return false;
    const JoinStats& a = fJoinStats[cellA];
    const JoinStats& b = fJoinStats[cellB];
    SInt32 gap = 0, spread = 0;
    if (a.median > b.median) {
        gap = a.median - b.median;
        // Each side counts at least one channel, so clusters confined to a single channel can
        // still join: at factor 6 their medians may lie up to 12 channels apart.
        spread = std::max(a.median - a.lowPercentile, 1) + std::max(b.highPercentile - b.median, 1);
    } else {
        gap = b.median - a.median;
        spread = std::max(a.highPercentile - a.median, 1) + std::max(b.median - b.lowPercentile, 1);
    }
    return float(gap) <= float(spread) * fSDSumFactor;
}
