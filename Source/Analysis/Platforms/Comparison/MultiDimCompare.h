#pragma once
// Multi-parameter probability binning: a tree cut from a control set by
// repeated median splits into bins of about equal control counts, the
// chi-squared of the per-bin fractions of two populations, and tree gates
// on the bins where a test differs most. Main thread only.
#include "Platform/Framework/UServices.h"
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/Strings/SString.h"
#include "Source/Data/Gates/FTreeGate.h"

#include <vector>

class FPopulationNode;
class FSample;
class GParameter;
class MultiDimCompare;
class SAnimationCursor;

// The leaf a build appends where a part cannot or need not be split.
inline constexpr LeafDivision kTerminalLeaf{-1, 0, 0, 0};

// The value on the tree's 1024-channel scale: value x 1024 / data range in
// unsigned arithmetic, low 16 bits. The division is done by multiplying
// with TreeScaleMultiplier(range), which is exact for every range.
UInt64 TreeScaleMultiplier(UInt32 range);
inline UInt16 TreeScaledChannel(UInt16 value, UInt64 multiplier)
{
    return UInt16((static_cast<unsigned __int128>(UInt32(value) * 1024u) * multiplier) >> 58);
}

// Requested bin counts are held to this range wherever they are set.
inline constexpr SInt32 kMinComparisonBins = 2;
inline constexpr SInt32 kMaxComparisonBins = 1'000'000;
SInt32 ClampComparisonBins(SInt32 bins);

// One question of the cutoff dialog: the ranking of the leaves of one test
// against its control. The dialog sets the cutoffs, the reuse flag and its
// position on compare, and may change name.
struct CutoffQuestion {
    MultiDimCompare* compare = nullptr;
    const float* cumulative = nullptr;     // per ranked leaf, ascending
    const SInt32* rankedCounts = nullptr;  // the sample's count per ranked leaf
    SInt32 sampleTotal = 0;
    SInt32 leaves = 0;
    SInt32 controlTotal = 0;
    SString* name = nullptr;
    bool higher = true;
    bool lower = true;
    FPopulationNode* node = nullptr;
};

// Answers of the cutoff dialog.
enum : SInt16 {
    kCutoffMakeGate = 0,       // make the gate and end
    kCutoffMakeAnother = 1,    // make the gate and ask again for the same node
    kCutoffCancel = 2,
};

class ICutoffDialog {
public:
    virtual ~ICutoffDialog() = default;
    virtual SInt16 SelectCutoff(CutoffQuestion& question) = 0;
};
// The headless default cancels: no gate is made without a person.
using CutoffDialogService = ServiceSlot<ICutoffDialog>;

// Orders leaf indices by their share of the chi-squared.
class MDCComparator {
public:
    MDCComparator(const SInt32* controlCounts, SInt32 controlTotal, const SInt32* sampleCounts,
                  SInt32 sampleTotal);
    float Contribution(SInt32 leaf) const;
    // -1 below (also when either is not a number), 0 equal, 1 above.
    SInt32 Compare(SInt32 a, SInt32 b) const;

private:
    float fControlTotal;
    float fSampleTotal;
    const SInt32* fControlCounts;
    const SInt32* fSampleCounts;
};

class MultiDimCompare {
public:
    bool multiSample = false;
    bool defaultDialogPosition = true;
    SInt32 expectedDivisions = 0;
    SInt32 divisionCount = 0;
    SAnimationCursor* cursor = nullptr;
    bool reuseCutoffs = false;
    float lowCutoff = 0.0f;
    float highCutoff = 0.0f;
    Point dialogPosition{0, 0};
    bool lastSample = false;

    // ---- the tree ----
    // Builds cDef.divisions from the sample's events in mask (with alternate
    // only the 1st, 3rd... of them). False, with no tree, when the sample
    // lacks one of the parameters. A matrix that cannot be allocated raises
    // memFullErr.
    bool BuildComparisonTree(FSample* sample, SInt32 mask, LeafComparison& cDef, bool alternate);
    // From the pooled events of the flagged population nodes (use[i] for
    // nodes[i]); false when a sample lacks a parameter.
    bool BuildComparisonTree(const std::vector<FPopulationNode*>& nodes, const bool* use, LeafComparison& cDef);
    // Splits count matrix rows from first; returns the 1-based subtree root.
    SInt32 DivideTree(UInt16* matrix, LeafComparison& cDef, SInt32 first, SInt32 count, SInt32 lastParameter);
    // Lower rows first; returns how many are below the division's channel.
    static SInt32 SortPartition(const LeafDivision& division, UInt16* matrix, SInt32 nParameters, SInt32 first,
                                SInt32 count);

    // ---- counting ----
    // One count per leaf into leafCounts; with alternate only the odd (or
    // even) ordinals of the masked events. False when a parameter is missing.
    bool FilterSampleThroughTree(FSample* sample, SInt32 mask, const LeafComparison& cDef,
                                 std::vector<SInt32>& leafCounts, bool odd, bool alternate);
    static void FilterEventThroughLeaf(SInt32* recordCounts, const LeafDivision* divisions, SInt32 event,
                                       GParameter* const* parameters, const UInt64* multipliers, SInt32 root);
    static void CleanUpLeafCounts(const LeafComparison& cDef, const std::vector<SInt32>& allLeafCounts,
                                  std::vector<SInt32>& leafCounts);

    // ---- tree surgery (also for trees other platforms build) ----
    static void PruneEquivalentLeaves(LeafDivisionList& divisions, SInt32 index);
    static SInt32 AddLeaf(const LeafDivisionList& source, LeafDivisionList& destination, SInt32 index);

    // ---- chi-squared and gates ----
    // bins: the target count in, the leaf count out (0 when no comparison
    // could be made: a parameter missing in either sample).
    float ChiSquare(FPopulationNode* test, FPopulationNode* control, const SStringArray& parameters, SInt32& bins,
                    SInt32& testEvents, SInt32& controlEvents, bool makeGate, bool higher, bool lower);
    // chiSquared[i] for nodes[i] against the pooled controls; false when
    // nothing was computed.
    bool MultiChiSquare(const std::vector<FPopulationNode*>& nodes, const bool* controls,
                        const SStringArray& parameters, SInt32& bins, float* chiSquared, SInt32& controlEvents,
                        bool makeGates, bool higher, bool lower);
    // False when the person cancelled the cutoff dialog.
    bool CreateGate(SString& name, const LeafComparison& cDef, FPopulationNode* node, SInt32 nLeaves,
                    const SInt32* controlCounts, SInt32 controlTotal, const SInt32* sampleCounts, SInt32 sampleTotal,
                    bool higher, bool lower);

    // The ranked positions lowCutoff <= cum < highCutoff select, as [first,
    // last]; first > last when none.
    static void SelectRankedBins(const float* cum, SInt32 n, float low, float high, SInt32& first, SInt32& last);

private:
    static void AppendMatrixRow(UInt16* matrix, SInt64& written, const std::vector<GParameter*>& parms,
                                const std::vector<UInt64>& multipliers, SInt32 event);
    // Divides the rows written; events (the expected count) sizes the progress.
    void DivideMatrix(UInt16* matrix, LeafComparison& cDef, SInt64 rows, SInt64 events);
    void TickDivision();
    // The node's count, its gates computed first when it has none yet.
    static SInt32 CountComputingGates(FPopulationNode* node);
    // Set once a sample had no free gate slot: no more gates this run.
    bool fGateSlotsExhausted = false;
};
