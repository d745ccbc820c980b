// Kind 2 of the multi-population box: a population holding several
// single-stained controls together is taken apart by peak finding. Bright
// peaks are peeled off one parameter at a time, what is left becomes the
// negative, each positive goes to the parameter it is brightest on, and each
// result ends as one gate directly under the dropped population.
#include "Source/UI/Platforms/Compensation/FMultiDropBox.h"

#include "Platform/PowerPlant/LStdControl.h"
#include "Platform/PowerPlant/LView.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "Source/Data/Sample/FScaleConverter.h"
#include "Platform/Framework/LArray.h"
#include "SClass/ObjectDrawing/ObRangeMarker.h"
#include "SClass/Utilities/SAnimationCursor.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/FPolygonGate.h"
#include "Source/Data/Gates/FTreeGate.h"
#include "Source/Data/Gates/GateNodeCreation.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"
#include "Source/UI/Platforms/Compensation/FCompWindow.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/UI/Workspace/WorkspaceAccess.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"

#include <cmath>
#include <memory>
#include <vector>

namespace {

// The marker that CreateNewSubset makes has the same 256 steps, so the edges of a peak, which are
// in buckets, serve as gate edges without conversion.
constexpr SInt32 kMixedBuckets = 256;
constexpr UInt32 kPeelPeakFlags = 0x4F;
constexpr UInt32 kNarrowPeakFlags = 0x7F;
constexpr UInt32 kNegativePeakFlags = 0x51;
// A peak centred above bucket 250 of the 256 lies close to the top of the axis and is not split
// off; peeling steps down to the next lower peak of that parameter.
constexpr float kHighestUsablePeak = 250.0f;
// On every parameter still to be peeled, the largest peak of a candidate must hold more than this
// share of its peak events: 900 of 1000 passes, 700 of 1000 does not.
constexpr double kPurePeakShare = 0.8;
constexpr SInt16 kCreatingGatesTitle = 87;
constexpr SInt16 kComputingMediansTitle = 88;
constexpr SInt16 kAssigningTitle = 89;
constexpr ResIDT kCompParmsDialog = 171;
constexpr PaneIDT kCompParmsListID = 'PLis';
constexpr MessageT kCompParmsOK = 'Comp';
constexpr MessageT kCompParmsCancel = 'Canc';

// A 256-bucket histogram of a parameter over a population and its peaks,
// sorted by position (in buckets; the area is the peak's event count).
struct MixedPeaks {
    // Kept beside the peaks because the peeling score turns positions into scale values through
    // it. It is null when FindMixedPeaks stops early; peaks is then empty too, so test peaks
    // before using it.
    std::unique_ptr<GHistogram> histogram;
    std::vector<PeakInfoT> peaks;
};

// The node's full mask limits the histogram to the events of that population. Without a sample,
// gate manager or parameter the result has no peaks, which callers treat as nothing to split on.
MixedPeaks FindMixedPeaks(FPopulationNode* node, GParameter* parm, UInt32 flags)
{
    MixedPeaks out;
    FSample* sample = node->ParentSample();
    FGateMgr* gates = sample != nullptr ? sample->GetGateMgr() : nullptr;
    if (gates == nullptr || parm == nullptr) return out;
    sample->LoadParm(parm);
    StGetFullMask mask(node);
    out.histogram = std::make_unique<GHistogram>(parm, gates, SInt32(mask), kMixedBuckets, 0, -1, false, false);
    LArray* found = nullptr;
    out.histogram->BucketFindPeaks(found, flags);
    if (found != nullptr) {
        // LArray counts from 1. The peaks are copied out because the array is deleted below.
        for (ArrayIndexT i = 1; i <= ArrayIndexT(found->GetCount()); ++i) {
            PeakInfoT peak;
            if (found->FetchItemAt(i, &peak)) out.peaks.push_back(peak);
        }
        delete found;
    }
    return out;
}

// The fraction of the area is dropped, so peaks are compared with each other and with the limits
// as whole events.
SInt32 PeakEvents(const PeakInfoT& peak) { return SInt32(peak.area); }

// The first peak of the largest count.
size_t LargestPeak(const std::vector<PeakInfoT>& peaks)
{
    // An empty list also gives 0, so callers must make sure there is a peak before they index with
    // the result.
    size_t best = 0;
    for (size_t i = 1; i < peaks.size(); ++i) {
        if (PeakEvents(peaks[i]) > PeakEvents(peaks[best])) best = i;
    }
    return best;
}

SString MixedParmName(GParameter* parm)
{
    SString name;
    parm->GetName(name);
    return name;
}

SString MixedNodeName(GParameter* parm, const char* suffix)
{
    SString name = MixedParmName(parm);
    name.Append(suffix);
    return name;
}

// Compares pointers, so only the sample's own parameter object is found. The index counts from 0
// over all parameters, not just those chosen in the dialog, and is what RowBox is asked for.
SInt16 MixedIndexOf(FSample* sample, GParameter* parm)
{
    for (SInt16 i = 0; i < sample->GetNParms(); ++i) {
        if (sample->GetParm(i, false) == parm) return i;
    }
    return -1;
}

}  // namespace

// ---- the parameters to take apart on -----------------------------------------------------------

bool FMultiDropBox::GetCompParms(GParameter** parms, long& count)
{
    // The handler keeps the dialog and the check boxes in it alive, so the boxes have to be read
    // before this function returns.
    StDialogHandler handler(kCompParmsDialog, LCommander::GetTopCommander());
    LWindow* dialog = handler.GetDialog();
    auto* list = dialog != nullptr ? dynamic_cast<LView*>(dialog->FindPaneByID(kCompParmsListID)) : nullptr;
    AssertMsg_(list != nullptr, "containerList");
    if (list == nullptr) return false;
    SDimension16 size;
    list->GetFrameSize(size);
    std::vector<LStdCheckBox*> boxes;
    for (long i = 0; i < count; ++i) {
        SPaneInfo info;
        info.paneID = PaneIDT('Prn0' + i);
        info.width = size.width;
        info.height = 16;
        info.top = 18 * i;
        info.superView = list;
        SString name = MixedParmName(parms[i]);
        auto* box = new LStdCheckBox(info, MessageT('Prn0' + i), 1, name.PStr());
        box->AddListener(&handler);
        boxes.push_back(box);
    }
    // Rows are 18 apart, with 9 to spare at the end: three parameters need a height of 63.
    list->ResizeImageTo(size.width, 18 * SInt32(count) + 9, false);
    dialog->Show();
    for (;;) {
        const MessageT hit = handler.DoDialog();
        if (hit == kCompParmsCancel) return false;
        if (hit == kCompParmsOK) break;
    }
    long kept = 0;
    for (long i = 0; i < count; ++i) {
        // Packs the checked parameters to the front of the caller's array; kept never runs ahead
        // of i, so no unread entry is overwritten. Boxes on, off, on leave entries 0 and 2 in the
        // first two slots and a count of 2. Cancel leaves array and count as they were.
        if (boxes[size_t(i)]->GetValue() != 0) parms[kept++] = parms[i];
    }
    count = kept;
    return true;
}

// ---- gates made on the way ---------------------------------------------------------------------

FPopulationNode* FMultiDropBox::CreateNewSubset(FPopulationNode* parent, GParameter* parm, long low, long high,
                                                SString name)
{
    // Makes a child of parent that holds the events between low and high, in 256ths of the axis,
    // on one parameter. Its events are not computed here: callers run ComputePopulationGates on it
    // before they count it or look for peaks in it.
    FGateMgr* gates = nullptr;
    FSample* sample = GateSampleOf(parent, gates);
    FSampleNode* sampleNode = sample != nullptr ? sample->GetNode() : nullptr;
    if (gates == nullptr || sampleNode == nullptr || parm == nullptr) return nullptr;
    const SString parmName = MixedParmName(parm);
    auto* marker = new ObRangeMarker(SDimension16{256, 256}, false);
    marker->SetXAxisName(parmName);
    marker->SetName(name);
    marker->SetConverters(new FScaleConverter(parmName, sample), nullptr);
    FWorkspace* workspace = sample->GetWorkspace();
    GraphSpec spec(WorkspacePrefsOf(workspace));
    spec.SetGraphSpec(parmName, SString(), kGraphTypeHistogram, 0, 0);
    FPolygonGate* gate = gates->MakeGate(&spec, marker, parent);
    if (gate == nullptr) {
        // Without a gate nothing has taken over the marker, so it is freed here.
        delete marker;
        return nullptr;
    }
    marker->SetGateRange(SInt16(low), SInt16(high), 0.5f);
    // The range was set after the gate was made, so the membership bit is marked invalid and
    // cannot be taken for a result of the new range.
    gates->SetMemberValid(gate->GetGateBit(), false);
    FPopulationNode* node = sampleNode->CreatePopulationNode(name, parent, gate->GetGateBit());
    gate->SetPopulation(node);
    sampleNode->AddPopulationNode(node, parent);
    node->SetGraphSpec(&spec, true, 1);
    return node;
}

// Turns the chain of range gates from node up to root into one tree gate directly under root, and
// points node at the new population. Each population on the way must carry a polygon gate with a
// range marker. The chain must still exist at this point, because its ranges are read from the
// parents.
void FMultiDropBox::ConvertGateType(FPopulationNode*& node, FPopulationNode* root, SString name)
{
    FGateMgr* gates = nullptr;
    FSample* sample = GateSampleOf(root, gates);
    if (sample == nullptr || gates == nullptr || node == nullptr) return;
    LeafComparison tree;
    tree.divisionMethod = kDivisionManual;
    tree.maxLeafEvents = -1;
    tree.divisions.push_back(LeafDivision{0, 0, 0, 0});   // outside the gate
    tree.divisions.push_back(LeafDivision{0, 0, 0, -1});  // inside it
    for (FAnalysisNode* at = node; at != nullptr && at != root; at = at->Parent()) {
        auto* population = dynamic_cast<FPopulationNode*>(at);
        AssertMsg_(population != nullptr, "currentNode");
        if (population == nullptr) return;
        auto* gate = dynamic_cast<FPolygonGate*>(population->GetGate());
        AssertMsg_(gate != nullptr, "polyGate");
        if (gate == nullptr) return;
        auto* range = dynamic_cast<ObRangeMarker*>(gate->GetPolygon());
        AssertMsg_(range != nullptr, "range");
        if (range == nullptr) return;
        SInt16 lo = 0, hi = 0;
        range->GetGateRange(lo, hi);
        SString parmName;
        gate->GetPolyXChannelName(parmName);
        // A parameter gated more than once along the chain gets a single entry, which all its cuts
        // share.
        SInt32 p = tree.treeParameters.FindIndexOf(parmName);
        if (p < 0) {
            p = tree.treeParameters.GetCount();
            tree.treeParameters.InsertItemAt(p, parmName);
        }
        // Links count from 1: 1 is the outside leaf, 2 the inside leaf, and k, the size before the
        // push, is the entry pushed last. A lower cut sends what is below it outside and the rest
        // on to k. A range that starts at 0 has nothing below it and needs no cut.
        if (lo > 0) {
            const SInt32 k = SInt32(tree.divisions.size());
            tree.divisions.push_back(LeafDivision{p, 4 * lo, 1, k});
        }
        const SInt32 k = SInt32(tree.divisions.size());
        // The upper cut mirrors this: below goes on, above goes outside. Cuts are in steps four
        // times finer than the marker's, so a lone range of 40 to 200 gives entry 3 as {0, 160, 1,
        // 2} and entry 4 as {0, 800, 3, 1}. The last entry is the one no other links to, the top
        // of the tree.
        tree.divisions.push_back(LeafDivision{p, 4 * hi, k, 1});
    }
    FTreeGate* gate = gates->MakeTreeGate();
    if (gate == nullptr) return;
    gate->SetLeafComparison(tree);
    FPopulationNode* made = AddGatePopulation(gate, root, name);
    if (made != nullptr) node = made;
}

// ---- taking the controls apart -----------------------------------------------------------------

void FMultiDropBox::DoPolyCompDrop(DragInfoRec& record)
{
    FPopulationNode* dropped = DroppedPopulation(record);
    FSample* sample = dropped != nullptr ? dropped->ParentSample() : nullptr;
    if (sample == nullptr) return;

    std::vector<GParameter*> list;
    SInt32 fluorescence = 0;
    for (SInt16 i = 0; i < sample->GetNParms(); ++i) {
        GParameter* parm = sample->GetParm(i, false);
        if (parm == nullptr || !GParameter::IsFluorescenceParameter(MixedParmName(parm), parm)) continue;
        // Counts all uncompensated fluorescence parameters, while only measured ones are offered
        // in the dialog; the difference to the chosen number later sets the threshold for the
        // negative peak.
        if (!parm->IsCompensated()) ++fluorescence;
        if (parm->GetKind() == kParmMeasured) list.push_back(parm);
    }
    long count = long(list.size());
    // The last test reads the count as GetCompParms has lowered it: OK with no box checked ends
    // here, before the division by n.
    if (count == 0 || !GetCompParms(list.data(), count) || count == 0) return;
    list.resize(size_t(count));
    const size_t n = list.size();

    if (!dropped->ComputePopulationGates()) return;
    const SInt32 total = dropped->Count(true);
    // Peaks with fewer events than a third of an even share are ignored: 9000 events on 3
    // parameters give a limit of 1000. The negative has to reach the same size.
    const SInt32 small = total / SInt32(3 * n);
    SAnimationCursor progress(0, 0, 0, kCreatingGatesTitle);

    // Peeling: one positive population per pass, then the step that keeps
    // the events below its peak for the next pass.
    FPopulationNode* current = dropped;
    std::vector<bool> done(n, false);
    std::vector<FPopulationNode*> positives;
    FPopulationNode* firstPositive = nullptr;
    FPopulationNode* firstNegative = nullptr;
    for (;;) {
        std::vector<MixedPeaks> peaks(n);
        for (size_t i = 0; i < n; ++i) {
            if (done[i]) continue;
            // Parameters already peeled keep an empty entry and are not split on again. As every
            // completed pass marks one parameter done, there are at most n passes.
            peaks[i] = FindMixedPeaks(current, list[i], kPeelPeakFlags);
            std::vector<PeakInfoT> kept;
            for (const PeakInfoT& peak : peaks[i].peaks) {
                if (PeakEvents(peak) >= small) kept.push_back(peak);
            }
            peaks[i].peaks = kept;
        }
        // Parameters whose candidate failed in this pass only; the next pass works on fewer events
        // and may try them again.
        std::vector<bool> tried(n, false);
        FPopulationNode* candidate = nullptr;
        size_t chosen = 0, chosenPeak = 0;
        for (;;) {
            double bestScore = 0;
            bool any = false;
            for (size_t i = 0; i < n; ++i) {
                if (done[i] || tried[i] || peaks[i].peaks.size() < 2) continue;
                const std::vector<PeakInfoT>& pk = peaks[i].peaks;
                // Finds the highest peak within the limit that has another below it. Peaks at 40,
                // 120 and 252 leave j at 2, so the peak at 120 is taken and the one at 40 is its
                // lower neighbour.
                size_t j = pk.size();
                while (j > 0 && pk[j - 1].position > kHighestUsablePeak) --j;
                if (j < 2) continue;  // none at or below the limit, or only the first
                const size_t at = j - 1;
                GHistogram& h = *peaks[i].histogram;
                // Favours a bright peak well clear of the one below: scale values 10000 over 100
                // score 1000, and 10000 over 400 score 500.
                const double score = h.BinToScale(pk[at].position) / std::sqrt(h.BinToScale(pk[at - 1].position));
                if (score > bestScore) {
                    bestScore = score;
                    chosen = i;
                    chosenPeak = at;
                    any = true;
                }
            }
            if (!any) break;
            const PeakInfoT& peak = peaks[chosen].peaks[chosenPeak];
            candidate = CreateNewSubset(current, list[chosen], long(peak.leftEdge), long(peak.rightEdge),
                                        MixedNodeName(list[chosen], "+"));
            bool pure = candidate != nullptr && candidate->ComputePopulationGates();
            // The candidate should hold one control only. A second sizeable peak on any parameter
            // not yet peeled, the chosen one included, means that controls are still mixed in it.
            for (size_t q = 0; pure && q < n; ++q) {
                if (done[q]) continue;
                const MixedPeaks over = FindMixedPeaks(candidate, list[q], kPeelPeakFlags);
                if (over.peaks.empty()) {
                    pure = false;
                    break;
                }
                SInt32 sum = 0;
                for (const PeakInfoT& p : over.peaks) sum += PeakEvents(p);
                pure = PeakEvents(over.peaks[LargestPeak(over.peaks)]) > kPurePeakShare * sum;
            }
            if (pure) break;
            // The rejected gate is removed before the next best parameter is tried on the same
            // peaks, so that it does not stay in the tree.
            if (candidate != nullptr) candidate->Delete();
            candidate = nullptr;
            tried[chosen] = true;
        }
        if (candidate == nullptr) break;

        done[chosen] = true;
        FPopulationNode* latest = candidate;
        // Narrows the positive to its main peak on every other parameter, those already peeled
        // included. Each step is a child of the one before, so latest is the end of a chain that
        // starts at candidate.
        for (size_t q = 0; q < n; ++q) {
            if (q == chosen) continue;
            const MixedPeaks over = FindMixedPeaks(latest, list[q], kNarrowPeakFlags);
            if (over.peaks.size() <= 1) continue;
            const PeakInfoT& main = over.peaks[LargestPeak(over.peaks)];
            FPopulationNode* narrowed = CreateNewSubset(latest, list[q], long(main.leftEdge), long(main.rightEdge),
                                                        MixedNodeName(list[q], "-"));
            if (narrowed == nullptr || !narrowed->ComputePopulationGates()) break;
            latest = narrowed;
        }
        latest->SetName(MixedNodeName(list[chosen], "+ Comp"));
        positives.push_back(latest);
        // The first positive and the first negative are the tops of all intermediate populations:
        // later candidates are made under current, which by then lies below the first negative.
        // Deleting these two at the end therefore covers them all.
        if (firstPositive == nullptr) firstPositive = candidate;

        const PeakInfoT& below = peaks[chosen].peaks[chosenPeak - 1];
        const PeakInfoT& peak = peaks[chosen].peaks[chosenPeak];
        // Halfway through the gap between the two peaks: edges at 90 and 121 give 105.
        const long split = long(below.rightEdge + peak.leftEdge) / 2;
        FPopulationNode* next = CreateNewSubset(current, list[chosen], 0, split, MixedNodeName(list[chosen], " -"));
        if (next == nullptr || !next->ComputePopulationGates()) break;
        current = next;
        if (firstNegative == nullptr) firstNegative = current;
        firstPositive->ShowSublist(false);
        firstNegative->ShowSublist(false);
        // A true result ends the peeling early, but the positives found so far are still used.
        if (progress.DoTick(0.33f * float(positives.size()) / float(n))) break;
    }
    if (positives.empty()) {
        if (firstNegative != nullptr) firstNegative->Delete();
        return;
    }

    // The negative: what is left, narrowed to the main low peak of every
    // fluorescence parameter.
    progress.SetTitle(kComputingMediansTitle);
    progress.DoTick(0.33f);
    FPopulationNode* negative = current;
    const SInt32 left = negative->Count(true);
    const SInt32 others = fluorescence - SInt32(n);
    for (SInt16 i = 0; i < sample->GetNParms(); ++i) {
        GParameter* parm = sample->GetParm(i, false);
        if (parm == nullptr || parm->IsCompensated() ||
            !GParameter::IsFluorescenceParameter(MixedParmName(parm), parm))
            continue;
        const MixedPeaks over = FindMixedPeaks(negative, parm, kNegativePeakFlags);
        if (over.peaks.empty()) continue;
        size_t pick = LargestPeak(over.peaks);
        // The first peak from the low end with enough events wins over a larger one further up; if
        // none has enough, the largest stays picked. With 8000 events left and 2 parameters
        // outside the choice the limit is 2000, so peaks of 1500, 2500 and 4000 give the second.
        SInt32 largest = -1;
        for (size_t j = 0; j < over.peaks.size(); ++j) {
            const SInt32 events = PeakEvents(over.peaks[j]);
            if (events > largest) {
                largest = events;
                if (events > left / (others + 2)) {
                    pick = j;
                    break;
                }
            }
        }
        FPopulationNode* narrowed = CreateNewSubset(negative, parm, long(over.peaks[pick].leftEdge),
                                                    long(over.peaks[pick].rightEdge), MixedNodeName(parm, "-"));
        if (narrowed == nullptr || !narrowed->ComputePopulationGates()) break;
        negative = narrowed;
    }
    // If nothing was split off or narrowed, negative is still the dropped population itself, which
    // must not be used as a result.
    const bool hasNegative = negative->Count(true) >= small && negative != dropped;

    const size_t f = positives.size();
    // One row for each positive, one column for each chosen parameter.
    std::vector<std::vector<double>> medians(f, std::vector<double>(n, 0.0));
    for (size_t i = 0; i < n; ++i) {
        progress.DoTick(0.33f + 0.57f * float(i) / float(n));
        for (size_t g = 0; g < f; ++g) {
            bool enough = false;
            medians[g][i] = positives[g]->Median(list[i], enough);
        }
    }

    progress.SetTitle(kAssigningTitle);
    // The negative lies inside the chain that is deleted below, so it needs its own gate under the
    // dropped population first. The same holds for each positive.
    if (hasNegative) ConvertGateType(negative, dropped, SString("Negative"));
    std::vector<std::pair<FPopulationNode*, SString>> finalNames;
    std::vector<bool> used(f, false), assigned(n, false);
    std::vector<FPopulationNode*> assignedTo(n, nullptr);
    // Each step settles the clearest pair. A free positive is scored on its brightest free
    // parameter by the sum of its other free medians over that one, lowest first: 1000, 50, 30
    // scores 0.08 and goes before 400, 200, 10 with 0.525. Scores are worked out anew each time
    // because assigned parameters drop out. There are never more positives than parameters.
    for (size_t step = 0; step < f; ++step) {
        progress.DoTick(0.9f + 0.1f * float(step) / float(f));
        long best = -1;
        size_t bestParm = 0;
        double bestScore = 0;
        for (size_t g = 0; g < f; ++g) {
            if (used[g]) continue;
            long bright = -1;
            for (size_t i = 0; i < n; ++i) {
                if (!assigned[i] && (bright < 0 || medians[g][i] > medians[g][size_t(bright)])) bright = long(i);
            }
            if (bright < 0) continue;
            double score = 0;
            for (size_t k = 0; k < n; ++k) {
                if (!assigned[k] && k != size_t(bright)) score += medians[g][k] / medians[g][size_t(bright)];
            }
            if (best < 0 || score < bestScore) {
                best = long(g);
                bestParm = size_t(bright);
                bestScore = score;
            }
        }
        AssertMsg_(best >= 0, "bestVectorPopulation >= 0");
        if (best < 0) break;
        FPopulationNode* positive = positives[size_t(best)];
        // The end of the first chain may still hold the name under the
        // dropped population; the new one takes it once the chain is gone.
        const SString name = MixedNodeName(list[bestParm], "+ Comp");
        ConvertGateType(positive, dropped, name);
        finalNames.emplace_back(positive, name);
        used[size_t(best)] = true;
        assigned[bestParm] = true;
        assignedTo[bestParm] = positive;
    }

    // The intermediate populations go before the rows take the results:
    // a box finds its population again by its path.
    firstPositive->Delete();
    if (firstNegative != nullptr) firstNegative->Delete();
    for (auto& [node, name] : finalNames) {
        SString now;
        node->GetName(now);
        if (!now.IsEqual(name)) node->SetName(name);
    }

    FWorkspace* workspace = GetDragWorkspace(record);
    for (size_t i = 0; i < n; ++i) {
        // A parameter that received no positive keeps its row as it was.
        if (assignedTo[i] == nullptr) continue;
        const SInt16 index = MixedIndexOf(sample, list[i]);
        SDropBox* low = RowBox(index, 1);
        SDropBox* high = RowBox(index, 2);
        if (index < 0 || low == nullptr || high == nullptr) continue;
        high->SetContents(RowRecord(workspace, assignedTo[i]));
        if (hasNegative) low->SetContents(RowRecord(workspace, negative));
        high->SetSelect(false);
    }
}
