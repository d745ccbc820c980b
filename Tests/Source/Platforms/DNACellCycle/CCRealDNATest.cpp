// The cell-cycle models on real DNA histograms (plant nuclei with a DNA
// standard, Tests/Data/dna) and on a bead histogram with no G2: a fit either
// finds the peaks an independent look at the histogram finds, or says it
// failed and why; it never reports an impossible share or a collapsed peak.
// The histograms are built from the files' bytes here, apart from the
// program's reader.
#include "Source/Analysis/Platforms/DNACellCycle/CCDeanJettFox.h"
#include "Source/Analysis/Platforms/DNACellCycle/CCTwoPopulation.h"
#include "Source/Analysis/Platforms/DNACellCycle/CCWatsonPragmatic.h"

#include "Tests/Source/Platforms/DNACellCycle/CCDNAFiles.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// The 1024-bucket histogram of a parameter (a range of 4096 channels is
// taken 4 to a bucket), as the node builds it.
std::unique_ptr<GHistogram> DNAFileHistogram(const std::string& relative, const std::string& parameter)
{
    const std::vector<SInt32> counts = ccdna::DNAFileCounts(RealDataDir() + "/" + relative, parameter);
    if (counts.empty()) return nullptr;
    const SInt32 range = SInt32(counts.size());
    auto h = std::make_unique<GHistogram>(std::min<SInt32>(range, 1024), range);
    for (SInt32 c = 0; c < range; ++c) h->AddCountAtValue(c, counts[size_t(c)]);
    return h;
}

// A peak's position in h's buckets worked out by hand.
double HalfHeightCentroid(GHistogram& h, SInt32 lo, SInt32 hi)
{
    std::vector<SInt32> counts(size_t(h.GetNBuckets()));
    for (SInt32 i = 0; i < h.GetNBuckets(); ++i) counts[size_t(i)] = h.EventsAt(i);
    return ccdna::HalfHeightCentroid(counts, lo, hi);
}

enum class DNAModel { kWatson, kDJF, kDJFSynch, kTwoPops, kTwoDividing };
const DNAModel kDNAModels[] = {DNAModel::kWatson, DNAModel::kDJF, DNAModel::kDJFSynch, DNAModel::kTwoPops,
                               DNAModel::kTwoDividing};

std::unique_ptr<CCModel> MakeDNAModel(DNAModel kind)
{
    switch (kind) {
        case DNAModel::kWatson: return std::make_unique<CCWatsonPragmatic>();
        case DNAModel::kDJF: return std::make_unique<CCFoxSynch>(false);
        case DNAModel::kDJFSynch: return std::make_unique<CCFoxSynch>(true);
        case DNAModel::kTwoPops: return std::make_unique<CCTwoPop>(false);
        case DNAModel::kTwoDividing: return std::make_unique<CCTwoPop>(true);
    }
    return nullptr;
}

std::string DNAText(CCModel& model, GHistogram* h, SInt16 code, bool split = false)
{
    SString text;
    model.GetModelAttribute(h, code, split, text);
    return Str(text);
}

// A model fitted to a copy of h (fits smooth their histogram); the copy
// stays with the model for its statistics.
struct DNAFit {
    std::unique_ptr<GHistogram> histogram;
    std::unique_ptr<CCModel> model;
    std::string Name() { return DNAText(*model, histogram.get(), kAttrModel); }
};

DNAFit FitDNA(GHistogram& h, DNAModel kind, const CCParameterOptions* given = nullptr)
{
    DNAFit fit{std::make_unique<GHistogram>(&h), MakeDNAModel(kind)};
    CCParameterOptions options[kCCOptionSlots];
    if (given != nullptr) std::copy(given, given + kCCOptionSlots, options);
    SString saved;
    fit.model->Compute(fit.histogram.get(), options, nullptr, saved);
    return fit;
}

// What a valid fit shows is possible: every share a number within 0-100 %,
// G2 above G1, CVs above 0 and below 100.
void ExpectPossibleResult(DNAFit& fit)
{
    GHistogram* h = fit.histogram.get();
    for (SInt16 code : {kAttrPctG1, kAttrPctS, kAttrPctG2}) {
        const std::string text = DNAText(*fit.model, h, code);
        const double v = std::atof(text.c_str());
        EXPECT_TRUE(std::isfinite(v) && v >= 0.0 && v <= 100.0) << fit.Name() << " code " << code << " " << text;
    }
    const double g1 = std::atof(DNAText(*fit.model, h, kAttrG1Mean).c_str());
    const double g2 = std::atof(DNAText(*fit.model, h, kAttrG2Mean).c_str());
    EXPECT_GT(g2, g1) << fit.Name();
    for (SInt16 code : {kAttrG1CV, kAttrG2CV}) {
        const double cv = std::atof(DNAText(*fit.model, h, code).c_str());
        EXPECT_TRUE(cv > 0.0 && cv < 100.0) << fit.Name() << " cv " << cv;
    }
    EXPECT_TRUE(std::isfinite(fit.model->GetRMS()) && fit.model->GetRMS() > 0.0f) << fit.Name();
}

// A failed fit says why and shows no number: its RMS cells carry the
// reason, its shares are empty.
void ExpectToldFailure(DNAFit& fit)
{
    GHistogram* h = fit.histogram.get();
    ASSERT_NE(fit.model->GetFailure(), CCFitFailure::kNone) << fit.Name();
    const std::string told = std::string("Failed (") + CCFitFailureReason(fit.model->GetFailure()) + ")";
    EXPECT_EQ(DNAText(*fit.model, h, kAttrRMSD), told);
    EXPECT_EQ(DNAText(*fit.model, h, kAttrRMSV), told);
    for (SInt16 code : {kAttrPctG1, kAttrPctS, kAttrPctG2, kAttrG1Mean, kAttrG1CV, kAttrPctBelowG1})
        EXPECT_EQ(DNAText(*fit.model, h, code), "") << fit.Name() << " code " << code;
}

// Every model on every histogram given.
std::vector<std::pair<DNAModel, GHistogram*>> DNAModelsOn(std::initializer_list<GHistogram*> histograms)
{
    std::vector<std::pair<DNAModel, GHistogram*>> pairs;
    for (DNAModel kind : kDNAModels)
        for (GHistogram* h : histograms) pairs.emplace_back(kind, h);
    return pairs;
}

using ccdna::kDNAFiles;
using ccdna::DNAFileCase;

// Without constraints the G1 the models start from is the first peak above
// bucket 5: on these files the debris shoulder at channels 55-95, or what
// is left of it above a debris cut at 10 % of the scale. No model may pass
// that off as a result; each fit is either a possible one on the sample's
// own G1 or a failure that says why.
TEST(CCRealDNA, UnconstrainedFitsOnDebrisFailAndSayWhy)
{
    for (const DNAFileCase& c : kDNAFiles) {
        SCOPED_TRACE(c.file);
        auto h = DNAFileHistogram(c.file, "FL3 INT LIN");
        if (!h) QY_FAIL_OR_SKIP_MISSING(c.file);
        const double g1 = HalfHeightCentroid(*h, c.g1Low, c.g1High);
        auto cut = std::make_unique<GHistogram>(h.get());
        cut->Chop(102, 921);
        for (const auto& [kind, histogram] : DNAModelsOn({h.get(), cut.get()})) {
            SCOPED_TRACE(histogram == cut.get() ? "debris cut" : "whole");
            DNAFit fit = FitDNA(*histogram, kind);
            SCOPED_TRACE(fit.Name());
            if (kind == DNAModel::kWatson) {
                EXPECT_FALSE(fit.model->IsValid());
            }
            if (!fit.model->IsValid()) {
                ExpectToldFailure(fit);
                continue;
            }
            ExpectPossibleResult(fit);
            const double found = std::atof(DNAText(*fit.model, fit.histogram.get(), kAttrG1Mean).c_str());
            EXPECT_NEAR(found, g1, 0.02 * g1) << "a valid fit on another G1 than the sample's";
        }
    }
}

// With the G1 mean kept within a range on the sample's peak, Watson finds
// the G1 and G2 that the histogram shows. On 222 the G2 search (1.75 to 2.25
// times G1) reaches the top channel, where over 800 off-scale events pile
// up: every model takes that pile for G2, and must fail rather than report it.
TEST(CCRealDNA, AG1RangeOnTheSamplesPeakFindsItsG1AndG2)
{
    for (const DNAFileCase& c : kDNAFiles) {
        SCOPED_TRACE(c.file);
        auto h = DNAFileHistogram(c.file, "FL3 INT LIN");
        if (!h) QY_FAIL_OR_SKIP_MISSING(c.file);
        CCParameterOptions options[kCCOptionSlots];
        options[kCCSlotG1Mean].kind = WithinRange;
        options[kCCSlotG1Mean].low = float(c.g1Low);
        options[kCCSlotG1Mean].high = float(c.g1High);
        const double g1 = HalfHeightCentroid(*h, c.g1Low, c.g1High);
        if (2.25 * g1 >= double(h->GetNBuckets() - 1)) {
            for (DNAModel kind : kDNAModels) {
                DNAFit fit = FitDNA(*h, kind, options);
                SCOPED_TRACE(fit.Name());
                EXPECT_FALSE(fit.model->IsValid());
                EXPECT_EQ(fit.model->GetFailure(), CCFitFailure::kPeakOffScale);
                ExpectToldFailure(fit);
            }
            continue;
        }
        const double g2 = HalfHeightCentroid(*h, c.g2Low, c.g2High);
        DNAFit fit = FitDNA(*h, DNAModel::kWatson, options);
        ASSERT_TRUE(fit.model->IsValid()) << CCFitFailureReason(fit.model->GetFailure());
        ExpectPossibleResult(fit);
        GHistogram* fitted = fit.histogram.get();
        EXPECT_NEAR(std::atof(DNAText(*fit.model, fitted, kAttrG1Mean).c_str()), g1, 0.01 * g1);
        EXPECT_NEAR(std::atof(DNAText(*fit.model, fitted, kAttrG2Mean).c_str()), g2, 0.01 * g2);
        // The other models either agree or say why they failed.
        for (DNAModel kind : kDNAModels) {
            DNAFit other = FitDNA(*h, kind, options);
            SCOPED_TRACE(other.Name());
            if (!other.model->IsValid()) {
                ExpectToldFailure(other);
                continue;
            }
            ExpectPossibleResult(other);
            EXPECT_NEAR(std::atof(DNAText(*other.model, other.histogram.get(), kAttrG1Mean).c_str()), g1, 0.02 * g1);
        }
    }
}

// Beads on forward scatter: one big narrow peak and a small one at 1.3
// times its position, nothing near twice it. There is no G2 to fit.
TEST(CCRealDNA, OneNarrowPeakHasNoG2)
{
    auto h = DNAFileHistogram("fcs/Partec_-_PAS.FCS", "FSC");
    if (!h) QY_FAIL_OR_SKIP_MISSING("fcs/Partec_-_PAS.FCS");
    for (DNAModel kind : kDNAModels) {
        DNAFit fit = FitDNA(*h, kind);
        SCOPED_TRACE(fit.Name());
        EXPECT_EQ(fit.model->GetFailure(), CCFitFailure::kNoG2Peak);
        ExpectToldFailure(fit);
    }
}

}  // namespace
