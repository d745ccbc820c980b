/*
 * Builds in-memory samples, gate masks and tree definitions for the binning tests, and recomputes
 * leaf counts the slow, direct way for comparison. PBSample turns columns into parameters, then
 * sets the row count, creates the node and loads the gate manager, in that order; its masks live
 * as long as it does. The tree helpers share one convention: records are numbered from 1, the root
 * is last and a lowerLeaf of 0 marks a leaf. PlainLeafCounts sends each event through
 * PlainLeafRecord and maps the record reached to a leaf position through LeafIndexOfRecords.
 */
#pragma once
// Samples of given events in their own sample nodes for the probability-
// binning tests, and plain walks of a tree to check the counts against.
#include "SClass/Strings/SStringArray.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/GateMaskManager.h"
#include "Source/Analysis/Platforms/Comparison/MultiDimCompare.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace pbfixture {

// A gate manager with every membership slot taken.
class PBFullGateMgr : public FGateMgr {
public:
    using FGateMgr::FGateMgr;
    bool SlotAvailable() override { return false; }
};

// A sample whose events are in memory already.
class PBGivenSample : public FSample {
public:
    PBGivenSample() : FSample(nullptr) {}
    // Returns without touching the columns filled in by hand. This override would hide the base's
    // other overloads of the name, so the using line below brings them back.
    SInt16 Reload(bool) override { return 0; }
    using FSample::Reload;
    void MakeGateMgr() override
    {
        // The null check keeps a repeated call from replacing the manager. The row count is read
        // here, so SetNRows must have run before.
        if (noGateSlots && fGateMgr == nullptr) fGateMgr = new PBFullGateMgr(UInt32(GetNRows()), this);
        FSample::MakeGateMgr();
    }
    // Read only in MakeGateMgr, so it has to be set before that call.
    bool noGateSlots = false;
};

// A sample of the given columns in its own node (which owns the sample).
struct PBSample {
    PBGivenSample* sample = new PBGivenSample;
    std::unique_ptr<FSampleNode> node;
    FGateMgr* mgr = nullptr;
    // Masks handed out by MaskOf, which the destructor releases; callers must not release them.
    std::vector<SInt32> masks;

    // Needs a column for each name, all of one length, because the event count is taken from the
    // first column alone.
    PBSample(const std::vector<std::string>& names, const std::vector<std::vector<UInt16>>& columns,
             SInt32 range = 1024, bool noGateSlots = false)
    {
        sample->noGateSlots = noGateSlots;
        for (size_t p = 0; p < names.size(); ++p) {
            ParameterInfo info;
            info.bits = 16;
            info.range = range;
            info.gain = 1.0f;
            SString(names[p].c_str()).CopyTo(info.name);
            auto* parm = new GParameter(info, sample);
            parm->CreateDataArray(SInt32(columns[p].size()));
            for (size_t i = 0; i < columns[p].size(); ++i) parm->SetShort(SInt32(i), columns[p][i]);
            sample->AddParameter(parm, false);
        }
        const SInt32 events = columns.empty() ? 0 : SInt32(columns[0].size());
        sample->SetNRows(events);
        node = std::make_unique<FSampleNode>(sample, SString("S"), nullptr);
        sample->MakeGateMgr();
        mgr = sample->GetGateMgr();
        mgr->SetNewRowCount(UInt32(events));
        mgr->Load();
    }
    // Columns named P0, P1...
    explicit PBSample(const std::vector<std::vector<UInt16>>& columns, SInt32 range = 1024, bool noGateSlots = false);
    ~PBSample()
    {
        // The destructor body runs before the members are destroyed, so the masks are released
        // while the node still exists.
        for (SInt32 m : masks) GMM_ReleaseMask(m);
    }

    // A mask of a new gate bit holding the given events.
    SInt32 MaskOf(const std::vector<SInt32>& events)
    {
        const SInt16 bit = mgr->ReserveGateBit();
        // Clearing the bit for every event first makes the result independent of what the slot
        // held before. The listed events are zero-based rows, and repeats do no harm.
        for (SInt32 i = 0; i < sample->GetNRows(); ++i) mgr->Set(i, bit, 0);
        for (SInt32 e : events) mgr->Set(e, bit, 1);
        mgr->SetMemberValid(bit, true);
        const SInt32 m = GMM_NewMask(SInt16(mgr->GetMaskSize()));
        GMM_ModifyBit(m, bit, 1);
        masks.push_back(m);
        return m;
    }
    bool InGate(SInt32 event, SInt16 bit)
    {
        const SInt32 m = GMM_NewMask(SInt16(mgr->GetMaskSize()));
        GMM_ModifyBit(m, bit, 1);
        // The gate is computed for this one-bit mask before the event is tested, and the answer is
        // saved so that the mask can be released before returning.
        mgr->ComputeGate(m);
        const bool in = mgr->Test(event, m);
        GMM_ReleaseMask(m);
        return in;
    }
};

inline std::vector<std::string> ParameterNames(SInt32 n)
{
    std::vector<std::string> names;
    for (SInt32 p = 0; p < n; ++p) names.push_back("P" + std::to_string(p));
    return names;
}

// Defined outside the struct because it needs ParameterNames, which is declared after it.
inline PBSample::PBSample(const std::vector<std::vector<UInt16>>& columns, SInt32 range, bool noGateSlots)
    : PBSample(ParameterNames(SInt32(columns.size())), columns, range, noGateSlots)
{
}

inline LeafComparison TreeDefinition(const std::vector<std::string>& names, UInt8 method, SInt32 maxLeafEvents)
{
    LeafComparison cDef;
    cDef.divisionMethod = method;
    // A name's position in this list is the number that LeafDivision::parameter refers to, so the
    // order of names matters.
    for (const auto& n : names) *cDef.treeParameters[SStringArray::NextNewElement] = SString(n.c_str());
    cDef.maxLeafEvents = maxLeafEvents;
    return cDef;
}

// Clamping comes before the conversion because a negative double has no defined value as an
// unsigned integer. -3.2 gives 0, 412.9 gives 412 and 1500 gives 1023.
inline UInt16 PBClampChannel(double v) { return UInt16(std::clamp(v, 0.0, 1023.0)); }

// Normal events spread over most of the 1024 channels, parameter p's mean
// moved by shift[p] standard deviations.
inline std::vector<std::vector<UInt16>> RandomColumns(SInt32 nParms, SInt32 events, UInt32 seed,
                                                      const std::vector<double>& shift = {})
{
    // One generator feeds the columns in turn, so changing the number of events also changes every
    // later column. The same seed may give other values under another standard library.
    std::mt19937 random(seed);
    std::vector<std::vector<UInt16>> columns(static_cast<size_t>(nParms), std::vector<UInt16>(static_cast<size_t>(events)));
    for (SInt32 p = 0; p < nParms; ++p) {
        const double sd = 90.0 + 10.0 * p;
        // Parameters beyond the end of shift are not moved. A shift of 0.5 on parameter 0 moves
        // its mean from 400 to 445.
        const double mean = 400.0 + 20.0 * p + (size_t(p) < shift.size() ? shift[size_t(p)] * sd : 0.0);
        std::normal_distribution<double> d(mean, sd);
        for (SInt32 i = 0; i < events; ++i) columns[size_t(p)][size_t(i)] = PBClampChannel(d(random));
    }
    return columns;
}

inline SInt32 LeafCount(const LeafDivisionList& divisions)
{
    return SInt32(std::count_if(divisions.begin(), divisions.end(), [](const LeafDivision& d) { return d.lowerLeaf == 0; }));
}

inline SInt32 MaxDepth(const LeafDivisionList& divisions, SInt32 r)
{
    // Depth counts splits, so a lone leaf has depth 0.
    const LeafDivision& d = divisions[size_t(r - 1)];
    if (d.lowerLeaf == 0) return 0;
    return 1 + std::max(MaxDepth(divisions, d.lowerLeaf), MaxDepth(divisions, d.upperLeaf));
}

// The record an event ends in, walked plainly: value * 1024 / range.
inline SInt32 PlainLeafRecord(const LeafComparison& cDef, FSample* sample, SInt32 event)
{
    // Starts at the root, so the tree must hold at least one record.
    SInt32 r = SInt32(cDef.divisions.size());
    for (;;) {
        const LeafDivision& d = cDef.divisions[size_t(r - 1)];
        if (d.lowerLeaf == 0) return r;
        GParameter* p = sample->FindParmByName(*cDef.treeParameters[d.parameter], false);
        // Keeps the low 16 bits, to match the UInt16 channel that the tree compares. The range
        // must not be 0.
        const UInt32 v = (UInt32(p->GetShort(event)) * 1024u / p->GetDataRange(true)) & 0xFFFFu;
        // A value equal to the channel goes upper, as in SortPartition.
        r = SInt32(v) < d.channel1024 ? d.lowerLeaf : d.upperLeaf;
    }
}

// The leaf index (leaves counted in record order) of each record.
inline std::vector<SInt32> LeafIndexOfRecords(const LeafDivisionList& divisions)
{
    // Split records keep -1. Leaf, leaf, split, leaf, split gives 0, 1, -1, 2, -1.
    std::vector<SInt32> index(divisions.size(), -1);
    SInt32 n = 0;
    for (size_t i = 0; i < divisions.size(); ++i)
        if (divisions[i].lowerLeaf == 0) index[i] = n++;
    return index;
}

inline std::vector<SInt32> PlainLeafCounts(const LeafComparison& cDef, FSample* sample,
                                           const std::function<bool(SInt32)>& take = nullptr)
{
    const auto index = LeafIndexOfRecords(cDef.divisions);
    std::vector<SInt32> counts(size_t(LeafCount(cDef.divisions)), 0);
    // An empty take counts every event; otherwise it chooses by zero-based event number.
    for (SInt32 e = 0; e < sample->GetNRows(); ++e)
        if (!take || take(e)) ++counts[size_t(index[size_t(PlainLeafRecord(cDef, sample, e) - 1)])];
    return counts;
}

// The chi-squared of two sets of leaf counts, in double precision.
inline double PlainChiSquared(const std::vector<SInt32>& test, double nt, const std::vector<SInt32>& control,
                              double nc)
{
    double chi = 0.0;
    for (size_t j = 0; j < test.size(); ++j) {
        // Counts become fractions of nt and nc, so samples of different sizes can be compared.
        // Both lists must come from the same tree, leaf for leaf.
        const double t = test[j] / nt, u = control[j] / nc;
        // A leaf empty on both sides would give 0 / 0, so it is skipped. Fractions 0.3 and 0.7
        // against 0.5 and 0.5 add 0.04 / 0.8 and 0.04 / 1.2, about 0.083.
        if (t + u > 0.0) chi += (t - u) * (t - u) / (t + u);
    }
    return chi;
}

}  // namespace pbfixture
