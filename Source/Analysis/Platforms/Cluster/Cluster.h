#pragma once
// Divides the events of one population into hyper-rectangular bins by a
// binary tree of histogram cuts, joins adjacent bins into clusters and makes
// tree gates of chosen clusters. A plain value held by the cluster window;
// main thread only, with a cancellable progress reporter.
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"

#include <memory>
#include <vector>

class ClusterHistogram;
class FPopulationNode;
class SAnimationCursor;

// One record of the division tree. A terminal leaf has parameter -1,
// lowerLeaf 0 and its event count in upperLeaf; a division sends channels
// below `channel` (resolution units) to lowerLeaf, the rest to upperLeaf.
// Records are numbered from 1, children before their parent, root last.
struct ClusterLeaf {
    SInt32 parameter;
    SInt32 channel;
    SInt32 lowerLeaf;
    SInt32 upperLeaf;
};
static_assert(sizeof(ClusterLeaf) == 16);
inline constexpr ClusterLeaf kTerminalClusterLeaf{-1, 0, 0, 0};

// A channel box along one parameter, both ends inclusive.
struct ShortPair {
    SInt16 low;
    SInt16 high;
};

struct ClusterBinParameter {
    float mean = 0.0f;   // mean channel of the bin's events
    SInt16 low = 0;      // inclusive channel range of the bin
    SInt16 high = 0;
};

// A terminal leaf holding events. Volumes are products of channel ranges,
// kept in double: from four parameters at resolution 256 they pass 2^31.
struct ClusterBin {
    SInt32 clusterLeaf = 0;   // index of its terminal leaf record
    SInt32 clusterID = 0;     // label of the cluster that owns it
    SInt32 nextBin = -1;      // next bin of the same cluster; <= 0 ends the chain
    SInt32 firstRow = 0;      // first row of its events in the matrix
    SInt32 eventCount = 0;
    double volume = 0.0;
    std::vector<ClusterBinParameter> parameters;
};

struct ClusterGroupParameter {
    float mean = 0.0f;     // event-weighted mean channel
    float center = 0.0f;   // volume-weighted centre channel
};

// One cluster: the chain of its bins from firstBin (0 once absorbed).
struct ClusterGroup {
    SInt32 firstBin = 0;
    SInt32 eventCount = 0;
    double volume = 0.0;
    std::vector<ClusterGroupParameter> parameters;

    double Density() const { return volume > 0.0 ? double(eventCount) / volume : 0.0; }
};

// Densest first; equal densities compare equal.
struct ClusterComparator {
    bool operator()(const ClusterGroup& a, const ClusterGroup& b) const
    {
        return float(a.Density()) > float(b.Density());
    }
};

// Percentile bins of one cluster along one parameter (-1 when undefined).
struct JoinStats {
    SInt32 lowPercentile = -1;
    SInt32 median = -1;
    SInt32 highPercentile = -1;
};

class Cluster {
public:
    enum ClusterAttribute : SInt32 {
        kAttemptJoin = 0,
        kMinClusters = 1,
        kSDSumFactor = 2,
        kMaxSubsets = 3,
        kResolution = 4,
        kMinChannelDivision = 5,
        kShaveThreshold = 6,
        kShaveMinimumChannels = 7,
        kSeparationValleyWeight = 8,
        kSeparationEventDivisionWeight = 9,
        kSeparationMaxValleySize = 10,
        kUniDivisionAttempt = 11,
        kUniDivisionPercentile = 12,
        kUniDivisionCount = 13,
        kFindSimplePeak = 14,
        kSPkMinMode = 15,
        kSPkSlopeWidth = 16,
        kSPkTriggerSlope = 17,
        kSPkFireSlope = 18,
    };
    static constexpr SInt32 kAttributeCount = 19;
    // The histograms of a division hold at most this many channels.
    static constexpr SInt16 kMinResolution = 2;
    static constexpr SInt16 kMaxResolution = 4096;
    // Branches deeper than this end as terminal leaves.
    static constexpr SInt32 kMaxDepth = 1000;

    Cluster();
    ~Cluster();
    Cluster(const Cluster&) = delete;
    Cluster& operator=(const Cluster&) = delete;

    // Bools take value != 0, ints the value truncated toward zero; numbers
    // above 18 are ignored.
    void SetAttribute(ClusterAttribute attribute, float value);
    float GetAttribute(ClusterAttribute attribute) const;

    // The division: on return the bins, one group per bin and the cluster
    // count describe the clusters (none when cancelled or without members).
    void CreateClusters(FPopulationNode* population, const SStringArray& parameterNames);
    // The joining passes (ClusterJoin.cpp).
    void JoinClusters();
    void ClearClusters();

    // False when index is outside 1..CountGroups() or the group was absorbed.
    bool GetClusterByIndex(SInt32 index, ClusterGroup& group, SInt32& clusterID) const;
    // The tree gate and population node of the cluster labelled clusterID,
    // when it ranks among the kMaxSubsets largest; newNode null otherwise.
    void CreateSubsets(SInt32 clusterID, FPopulationNode*& newNode, const SString& prefix);

    // ---- read by the window, the joining passes and tests ----
    SInt32 GetClusterCount() const { return fClusterCount; }
    // The clusters that are populations rather than scattered events: those
    // holding at least sqrt(N) of the N events clustered. A smaller one
    // changes the population's count by less than its counting error
    // (Poisson, sqrt(N)): outliers that the division shaves off one by one.
    SInt32 CountPopulationClusters() const;
    static bool IsPopulationSized(SInt64 events, SInt64 clustered);
    SInt32 CountGroups() const { return SInt32(fGroups.size()); }
    SInt32 CountBins() const { return SInt32(fClusterBins.size()); }
    SInt32 CountLeaves() const { return SInt32(fLeaves.size()); }
    SInt32 GetNParms() const { return fNParms; }
    SInt32 GetNCells() const { return fNCells; }
    // The resolution the last division used (clamped to 2..4096 and to the
    // smallest data range of its parameters).
    SInt16 GetResolution() const { return fResolution; }
    SInt32 GetMaxDepth() const { return fMaxDepth; }
    bool WasCancelled() const { return fCancelled; }
    FPopulationNode* GetPopulation() const { return fPopulation; }
    const SStringArray& GetParameterNames() const { return fParameterNames; }
    // 1-based, as the records link to each other.
    const ClusterLeaf& GetLeaf(SInt32 index) const { return fLeaves[size_t(index - 1)]; }
    const ClusterBin& GetBin(SInt32 index) const { return fClusterBins[size_t(index - 1)]; }
    const ClusterGroup& GetGroup(SInt32 index) const { return fGroups[size_t(index - 1)]; }
    // Row r, parameter p at r * GetNParms() + p.
    const UInt16* GetMatrix() const { return fMatrix.get(); }
    // The resolution channel of the parameter's scale value 0.
    SInt32 ZeroChannel(SInt32 parameter) const;

    // The matrix channel of a 16-bit data value: value x resolution / range,
    // truncated, kept below the resolution.
    static UInt16 MatrixChannel(UInt16 value, UInt32 range, SInt16 resolution);
    // "Cluster #" and the rank, zero-padded to the digits of the largest
    // rank, after the prefix and a blank when there is a prefix.
    static SString SubsetName(const SString& prefix, SInt32 rank, SInt32 ranks);
    // The gate's pre-pruning copy of the leaf records for the cluster labelled
    // label: channels on the 1024-channel scale, bins of that cluster -1.
    std::vector<ClusterLeaf> MarkedGateLeaves(SInt32 label) const;

private:
    friend class ClusterJoinProbe;   // tests lay out bins by hand

    ClusterBin& Bin(SInt32 index) { return fClusterBins[size_t(index - 1)]; }
    ClusterGroup& Group(SInt32 index) { return fGroups[size_t(index - 1)]; }

    SInt32 DivideTreeCluster(SInt32 firstRow, SInt32 rowCount, ShortPair* box);
    SInt32 SortPartition(const ClusterLeaf& leaf, SInt32 firstRow, SInt32 rowCount);
    void AssignLeafToBin(const ClusterLeaf& leaf, SInt32 leafIndex, SInt32 firstRow, const ShortPair* box);
    void CreateClusterGroups();
    SInt32 AppendLeaf(const ClusterLeaf& leaf);
    void Abandon();

    // ---- joining (ClusterJoin.cpp) ----
    bool AttemptClusterJoin(SInt32 binA, SInt32 position, SInt32 binB, const std::vector<SInt32>& rank);
    bool FindNextAdjacentBin(SInt32 binA, SInt32& position, SInt32& binB, const std::vector<SInt32>& order,
                             const std::vector<SInt32>& rank) const;
    static bool BinsAdjacent(const ClusterBin& a, const ClusterBin& b);
    void ComputeJoinCriteria(SInt32 label, const ClusterGroup& group, SInt32 parameter);
    void CreateOneHistogramForCluster(ClusterHistogram& histogram, const ClusterGroup& group, SInt32 parameter);
    bool ParameterJoinAllowed(SInt32 labelA, SInt32 labelB, SInt32 parameter) const;

    FPopulationNode* fPopulation = nullptr;
    SStringArray fParameterNames;
    std::unique_ptr<UInt16[]> fMatrix;
    SInt32 fNCells = 0;
    SInt32 fNParms = 0;
    std::vector<ClusterLeaf> fLeaves;
    std::vector<ClusterBin> fClusterBins;
    std::vector<ClusterGroup> fGroups;
    SInt32 fClusterCount = 0;
    SInt16 fResolution = 256;
    std::vector<float> fZeroOffsets;

    // Run state.
    SAnimationCursor* fProgress = nullptr;
    SInt64 fEventsAssigned = 0;
    SInt32 fDepth = 0;
    SInt32 fMaxDepth = 0;
    bool fCancelled = false;
    bool fAbandoned = false;

    // Join work tables, indexed (label - 1) x fNParms + parameter; only
    // while JoinClusters runs.
    std::vector<UInt8> fJoinComputed;
    std::vector<JoinStats> fJoinStats;

    // Attributes.
    bool fAttemptJoin = true;
    SInt32 fMinClusters = 1;
    float fSDSumFactor = 6.0f;
    SInt32 fMaxSubsets = 30;
    SInt16 fRequestedResolution = 256;
    float fMinChannelDivision = 8.0f;
    float fShaveThreshold = 0.1f;
    float fShaveMinimumChannels = 16.0f;
    float fSeparationValleyWeight = 10.0f;
    float fSeparationEventDivisionWeight = 1.0f;
    float fSeparationMaxValleySize = 0.5f;
    bool fUniDivisionAttempt = false;
    float fUniDivisionPercentile = 0.8f;
    float fUniDivisionCount = 100.0f;
    bool fFindSimplePeak = false;
    float fSPkMinMode = 100.0f;
    float fSPkSlopeWidth = 5.0f;
    float fSPkTriggerSlope = 0.1f;
    float fSPkFireSlope = 0.1f;
};
