// The comparison node's computation: one parameter by Kolmogorov-Smirnov,
// Overton, SED and chi-squared on 256-bucket histograms; several parameters
// by probability binning; and the difference curve of the two histograms.
#include "Source/Analysis/Platforms/Comparison/FComparisonNode.h"

#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"
#include "Source/Data/GraphingAlgsAndObjs/GVector.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Statistics/KolmogorovSmirnoff/KolmogorovSmirnoff.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"

#include <algorithm>
#include <memory>

namespace {

// Compares the node's parent population with its control and stores the outcome in the node.
// RecalcStats is the way in: it finds the control, registers as its listener, takes the parent's
// gate mask and picks the one- or multi-parameter computation. Both fill a local result set that
// reaches the node only at the end, so a cancelled run leaves the earlier results in place.
// GetDifference stands apart: it builds its histograms anew on every call and reads none of the
// stored results.
constexpr SInt32 kCompHistogramBuckets = 256;
constexpr UInt8 kCompGaussianSmoothing = 1;
constexpr SInt16 kCompDifferenceSmoothing = 5;

// The X parameter's name of graph 1; empty without one.
SString CompXName(FComparisonNode& node)
{
    GraphSpec* spec = node.GetGraphSpec(1);
    return spec != nullptr ? spec->GetXAxisName() : SString();
}

}  // namespace

// Does nothing while results are valid, unless makeGate asks for a gate, which forces a new run.
// fComputing turns away calls that arrive during a computation.
void FComparisonNode::RecalcStats(bool makeGate, bool higher, bool lower)
{
    if ((fValid != 0 && !makeGate) || fComputing != 0) return;
    FSample* sample = ParentSample();
    if (sample == nullptr) return;
    const UInt8 was = fComputing;
    // Every path from here must reach the reset at the end. An early return in between would leave
    // the flag set and block all later computations.
    fComputing = 1;

    ComparisonResults results;
    SString confidence;
    bool compared = false;
    if (FPopulationNode* control = GetControlPopulation()) {
        // Recalculation runs many times over the node's life, so the check keeps the node from
        // registering twice.
        if (!control->HasListener(this)) control->AddListener(this);
        FGateMgr* gateMgr = sample->GetGateMgr();
        auto* test = dynamic_cast<FPopulationNode*>(Parent());
        if (gateMgr != nullptr && test != nullptr) {
            StGetFullMask mask(test);
            if (mask.Get() >= 0) {
                compared = IsMultiDimensional()
                               ? ComputeMultiParameter(test, control, makeGate, higher, lower, results)
                               : ComputeOneParameter(test, control, gateMgr, mask.Get(), results, confidence);
            }
        }
    }
    // A failed comparison still counts as a finished one: zeros are stored as valid and
    // fNoComparison is set, so reports can tell it from a measured zero.
    if (!compared) {
        results = ComparisonResults{};
        confidence.Clear();
    }

    if (gTaskManager == nullptr || !gTaskManager->CancelRequested()) {
        SetResults(results, confidence);
        fNoComparison = compared ? 0 : 1;
        NodeModified();
        RefreshWindowStats();
        sample->StatisticChanged(ParentSampleNode());
    }
    fComputing = was;
}

bool FComparisonNode::ComputeMultiParameter(FPopulationNode* test, FPopulationNode* control, bool makeGate,
                                            bool higher, bool lower, ComparisonResults& results)
{
    if (fParameters.GetCount() == 0) return false;
    // A copy, because ChiSquare takes the desired count in and gives back the number of bins used.
    // fDesiredBins keeps the request.
    SInt32 bins = fDesiredBins;
    SInt32 testEvents = 0, controlEvents = 0;
    MultiDimCompare compare;
    const float chi =
        compare.ChiSquare(test, control, fParameters, bins, testEvents, controlEvents, makeGate, higher, lower);
    if (bins == 0) return false;
    results.bins = bins;
    results.chiSquared = chi;
    // The smaller population sets the event count for the T score: with 1200 test and 800 control
    // events, 800 is passed.
    const ChiSquaredTScore t = ChiSquaredT(chi, bins, std::min(testEvents, controlEvents));
    results.chiT = t.t;
    results.maxChiT = t.tMax;
    return true;
}

bool FComparisonNode::ComputeOneParameter(FPopulationNode* test, FPopulationNode* control, FGateMgr* gateMgr,
                                          SInt32 mask, ComparisonResults& results, SString& confidence)
{
    GParameter* x = GetXParm(true, GetGraphSpec(1));
    if (x == nullptr) return false;
    SString name;
    x->GetName(name);
    // The halves of a self-comparison: the test takes the even ranks, the
    // control the odd ones.
    const bool self = control == test;
    std::unique_ptr<GHistogram> testHist(
        new GHistogram(x, gateMgr, mask, kCompHistogramBuckets, 0, -1, self, false));
    // The control looks the parameter up by name, since it may belong to another sample. Without a
    // histogram of equal bucket count there is nothing to compare bucket by bucket.
    std::unique_ptr<GHistogram> controlHist(control->Histogram(name, self));
    if (controlHist == nullptr || controlHist->GetNBuckets() != testHist->GetNBuckets()) return false;

    const SInt32 last = kCompHistogramBuckets - 1;
    std::unique_ptr<GHistogram> testCDF(testHist->CDF(0, last));
    std::unique_ptr<GHistogram> controlCDF(controlHist->CDF(0, last));
    SInt32 bucket = 0;
    KolmogorovSmirnoff::Calculate(controlCDF.get(), testCDF.get(), bucket, results.maxDifference, results.lambda,
                                  results.probability, confidence);
    results.bins = bucket;
    // Turns the bucket into a channel before scaling: bucket 64 with a data range of 1024 gives 64
    // * 1024 / 256 = channel 256.
    const double channel = double(bucket) * double(x->GetDataRange(true)) / double(kCompHistogramBuckets);
    results.scale = float(x->ChannelToScaleF(float(channel)));

    results.overton = testHist->OvertonPositive(controlHist.get());
    results.sed = SEDPercentPositive(*controlHist, *testHist);

    // The count comes from the top byte of the feature word, so it lies in 0..255: 0x32000000
    // gives 50.
    const SInt32 nBins = GetChiSquaredNBins();
    results.chiSquared = KolmogorovSmirnoff::ChiSquared(*testHist, *controlHist, nBins);
    const ChiSquaredTScore t =
        ChiSquaredT(results.chiSquared, nBins, std::min(testHist->GetTotal(), controlHist->GetTotal()));
    results.chiT = t.t;
    results.maxChiT = t.tMax;
    return true;
}

// Returns null when the control, gate manager, parent population, mask or X parameter is missing,
// so callers must check before drawing.
GVector* FComparisonNode::GetDifference()
{
    FPopulationNode* control = GetControlPopulation();
    FSample* sample = ParentSample();
    auto* test = dynamic_cast<FPopulationNode*>(Parent());
    FGateMgr* gateMgr = sample != nullptr ? sample->GetGateMgr() : nullptr;
    if (control == nullptr || gateMgr == nullptr || test == nullptr) return nullptr;
    StGetFullMask mask(test);
    if (mask.Get() < 0) return nullptr;
    GParameter* x = GetXParm(true, GetGraphSpec(1));
    if (x == nullptr) return nullptr;
    const SString name = CompXName(*this);
    // Both histograms take their populations whole here, without the even and odd split that
    // ComputeOneParameter uses for a self-comparison.
    std::unique_ptr<GHistogram> testHist(
        new GHistogram(x, gateMgr, mask.Get(), kCompHistogramBuckets, 0, -1, false, false));
    std::unique_ptr<GHistogram> controlHist(control->Histogram(name, false));
    if (controlHist == nullptr) return nullptr;
    GVector* difference = testHist->Difference(controlHist.get(), false, 0, kCompHistogramBuckets - 1);
    if (difference != nullptr) difference->Smooth(kCompGaussianSmoothing, kCompDifferenceSmoothing);
    return difference;
}
