/*
 * Runs a linear discriminant analysis over gated populations and stores the resulting directions
 * as derived parameters. GatherLDAEvents builds a matrix with one row per event and the class
 * number in the last column; ComputeLDADiscriminants turns it into directions, and
 * LDAVarianceReduction rates them on the same matrix. CreateLDAParameters then projects the events
 * again and writes one specification per direction. Gathering and projecting share
 * ForEachLDAPopulationEvent and Get4096, so both see the same events on the same scale. The order
 * of the names must stay the same throughout, since matrix column j and coefficient j belong to
 * name j.
 */
#include "Source/PCALDA/LDAAnalysis.h"

#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Gates/FGateMgr.h"
#include "Source/Gates/GateMaskManager.h"
#include "Source/Gates/SMemberMgr.h"
#include "Source/PCALDA/PCADialog.h"
#include "Source/Platforms/DerivedParameters/DerivedParameterManager.h"
#include "Source/Platforms/DerivedParameters/DerivedParameterRecords.h"
#include "Source/Sample/FSample.h"
#include "Source/Sample/GParameter.h"
#include "Source/Workspace/Nodes/FPopulationNode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>

#include <dataanalysis.h>

namespace {

constexpr const char kLDAAnalysisSource[] = "Source/PCALDA/LDAAnalysis";

// The sample's parameters of the names, loaded; a missing one is a failed check.
std::vector<GParameter*> LDAParametersOf(FSample* sample, const SStringArray& names)
{
    std::vector<GParameter*> parms(static_cast<size_t>(names.GetCount()));
    for (SInt32 i = 0; i < names.GetCount(); ++i) {
        parms[size_t(i)] = sample->FindParmByName(*names[i], true);
        if (parms[size_t(i)] == nullptr) AssertionFailed("parms[i]", kLDAAnalysisSource, __LINE__);
    }
    return parms;
}

// Events a parameter can give: a parameter shorter than its sample stops the
// loop there instead of reading past its values.
SInt32 LDAReadableEvents(FSample* sample, const std::vector<GParameter*>& parms)
{
    SInt32 events = sample->GetNRows();
    for (GParameter* p : parms) events = std::min(events, p->GetNumEvents());
    return events;
}

// 17 significant digits bring back any double exactly and 9 any float, which is why the callers
// pass 17 for offset and coefficients but 9 for the scale. The longest result, with sign, point
// and exponent, fits easily in 40 characters.
std::string LDANumberText(double x, int digits)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.*g", digits, x);
    return text;
}

}  // namespace

// Writes the tab-separated layout that ComputeFromSpecification parses: version 1, count, offset,
// scale, then name and coefficient pairs. Names A and B with offset 0, scale 1 and coefficients
// 0.5 and 0.25 give the fields 1, 2, 0, 1, A, 0.5, B, 0.25. A missing coefficient becomes 0, so
// the pairs still match the count.
SString LDASpecification(const LDAScaling& scaling, const SStringArray& names, const std::vector<double>& coefficients)
{
    std::string spec = "1\t" + std::to_string(names.GetCount()) + "\t" + LDANumberText(scaling.offset, 17) + "\t" +
                       LDANumberText(scaling.scale, 9);
    for (SInt32 j = 0; j < names.GetCount(); ++j) {
        spec += '\t';
        spec.append(names[j]->Data(), size_t(names[j]->Length()));
        spec += '\t';
        spec += LDANumberText(j < SInt32(coefficients.size()) ? coefficients[size_t(j)] : 0.0, 17);
    }
    return SString(spec.c_str(), SInt32(spec.size()));
}

// Calls back in ascending event order. False means the events could not be determined; true with
// no callback at all is a valid empty population.
bool ForEachLDAPopulationEvent(FPopulationNode* population, const std::function<void(SInt32)>& each)
{
    FSample* sample = population != nullptr ? population->ParentSample() : nullptr;
    if (sample == nullptr || !population->ComputePopulationGates()) return false;
    const SInt32 events = sample->GetNRows();
    StGetFullMask mask(population);
    // An ungated population needs neither a gate manager nor a looping slot.
    if (MaskSelectsAll(mask.Get())) {
        for (SInt32 e = 0; e < events; ++e) each(e);
        return true;
    }
    FGateMgr* gates = sample->GetGateMgr();
    if (gates == nullptr) return false;
    bool allEvents = false, noData = false;
    SInt32 slot = -1;
    SMemberMgr::EnsureLoopingSlots();
    // Fills in allEvents, noData and slot. It has to stay in scope through the loop below, which
    // tests events against that slot.
    StLoopSetup loop(gates, mask.Get(), allEvents, noData, slot);
    if (loop.Error() != noErr) return false;
    if (noData && !allEvents) return true;
    for (SInt32 e = 0; e < events; ++e)
        if (allEvents || gates->LoopingTest(e, slot)) each(e);
    return true;
}

// The class number is the position in populations, so a population without a sample leaves a gap
// instead of shifting the others: with the middle one of three skipped, the classes are 0 and 2.
// An event lying in two populations yields two rows, one per class.
SInt32 GatherLDAEvents(const std::vector<FPopulationNode*>& populations, const SStringArray& names,
                       alglib::real_2d_array& xy)
{
    const SInt32 n = names.GetCount();
    const size_t width = size_t(n) + 1;
    std::vector<double> values;
    SInt32 rows = 0;
    for (size_t k = 0; k < populations.size(); ++k) {
        FSample* sample = populations[k]->ParentSample();
        if (sample == nullptr) continue;
        const std::vector<GParameter*> parms = LDAParametersOf(sample, names);
        const SInt32 readable = LDAReadableEvents(sample, parms);
        const SInt32 count = populations[k]->Count(true);
        // Only a reservation; the rows are counted as events arrive, so a differing count does no
        // harm.
        if (count > 0) values.reserve(values.size() + size_t(count) * width);
        ForEachLDAPopulationEvent(populations[k], [&](SInt32 e) {
            if (e >= readable) return;
            for (GParameter* p : parms) values.push_back(static_cast<double>(p->Get4096(e)));
            values.push_back(static_cast<double>(k));
            ++rows;
        });
    }
    // At least one row is allocated even when nothing was gathered, so callers must go by the
    // returned count and not by the matrix size.
    xy.setlength(std::max<SInt32>(rows, 1), static_cast<alglib::ae_int_t>(width));
    for (SInt32 r = 0; r < rows; ++r) {
        const double* from = values.data() + size_t(r) * width;
        std::copy(from, from + width, &xy[r][0]);
    }
    return rows;
}

// Column k of the result is direction k, with one weight per name. Class numbers in xy must lie in
// 0 to classes - 1, as ALGLIB requires.
void ComputeLDADiscriminants(const alglib::real_2d_array& xy, SInt32 rows, SInt32 n, SInt32 classes,
                             T2DSArray<double>& discriminants)
{
    alglib::ae_int_t info = 0;
    alglib::real_2d_array w;
    try {
        alglib::fisherldan(xy, rows, n, classes, info, w);
    } catch (const alglib::ap_error&) {
        // ALGLIB reports bad arguments by throwing and other failures through info; both end in
        // the one check below, which also makes sure that w is n by n before it is copied.
        info = 0;
    }
    if (info <= 0 || w.rows() != n || w.cols() != n) AssertionFailed("info > 0", kLDAAnalysisSource, __LINE__);
    discriminants.SetSize(n, n);
    for (SInt32 i = 0; i < n; ++i)
        for (SInt32 k = 0; k < n; ++k) discriminants.At(i, k) = w[i][k];
}

namespace {

// Sample variance (divisor count - 1) of values first..last.
double LDASampleVariance(const double* first, const double* last)
{
    const auto count = last - first;
    // The divisor would be zero for one value.
    if (count < 2) return 0.0;
    double mean = 0.0;
    for (const double* v = first; v != last; ++v) mean += *v;
    mean /= double(count);
    double sum = 0.0;
    for (const double* v = first; v != last; ++v) sum += (*v - mean) * (*v - mean);
    return sum / double(count - 1);
}

}  // namespace

// Share of the projected variance left inside the classes; near 0 means well separated.
// Projections 0, 2 in one class and 10, 12 in the other have variance 2 each, so within is 8 / 4 =
// 2 against a total of 34.67, giving about 0.058. Fully overlapping small classes can pass 1: 0, 2
// in both gives 2 / 1.33 = 1.5. Unusable input answers 1.0, meaning no gain.
double LDAWithinClassShare(const alglib::real_2d_array& xy, SInt32 rows, const std::vector<double>& direction)
{
    const size_t n = direction.size();
    if (rows <= 0 || xy.cols() != static_cast<alglib::ae_int_t>(n) + 1) return 1.0;
    // Projections per class, in the order the classes first appear.
    std::vector<std::vector<double>> byClass;
    for (SInt32 r = 0; r < rows; ++r) {
        const double c = xy[r][n];
        // The negated test also drops NaN, which would fail a plain comparison with 0 either way;
        // the upper bound keeps the cast to an index defined.
        if (!(c >= 0.0) || c > double(std::numeric_limits<SInt32>::max())) continue;
        // The class number itself is the index, so meeting class 2 first creates entries 0 to 2;
        // entries left empty add nothing to the sums below.
        const size_t cls = size_t(c);
        if (cls >= byClass.size()) byClass.resize(cls + 1);
        // Only the first rows of each class up to this limit count, which bounds time and memory
        // for large populations.
        if (byClass[cls].size() >= size_t(kLDAVarianceEventsPerClass)) continue;
        double p = 0.0;
        for (size_t j = 0; j < n; ++j) p += xy[r][j] * direction[j];
        byClass[cls].push_back(p);
    }
    std::vector<double> all;
    double within = 0.0;
    for (const auto& values : byClass) {
        all.insert(all.end(), values.begin(), values.end());
        // A class of fewer than 2 events has no spread of its own.
        if (values.size() >= 2)
            within += double(values.size()) * LDASampleVariance(values.data(), values.data() + values.size());
    }
    const double total = LDASampleVariance(all.data(), all.data() + all.size());
    // Also true for NaN, so the division below never sees a zero or undefined total.
    if (!(total > 0.0)) return 1.0;
    return within / double(all.size()) / total;
}

// The answer is the share that remains, so a smaller value marks a better direction. A column
// outside the matrix counts as no gain.
double LDAVarianceReduction(const alglib::real_2d_array& xy, SInt32 rows, const T2DSArray<double>& discriminants,
                            SInt32 d)
{
    const SInt32 n = discriminants.GetRows();
    if (d < 0 || d >= discriminants.GetColumns()) return 1.0;
    std::vector<double> direction(size_t(n) > 0 ? size_t(n) : 0);
    for (SInt32 j = 0; j < n; ++j) direction[size_t(j)] = discriminants.At(j, d);
    return LDAWithinClassShare(xy, rows, direction);
}

// Takes the position of the last ratio under the threshold, not the length of an unbroken run:
// low, high, low gives 3. An empty list, or one with no low ratio, gives 1.
SInt32 LDASuggestedCount(const std::vector<double>& ratiosPercent)
{
    SInt32 suggested = 1;
    for (size_t k = 0; k < ratiosPercent.size(); ++k)
        if (suggested <= kLDASuggestLimit && ratiosPercent[k] < kLDASuggestRatio) suggested = SInt32(k) + 1;
    return suggested;
}

// Maps smallest to 0 and largest to 4096 through (value - offset) * scale. For -2 to 6 the span is
// 8 and the scale 512, so a value of 2 lands at 2048.
LDAScaling LDAScalingOf(double smallest, double largest)
{
    LDAScaling s;
    s.offset = smallest;
    const double span = largest - smallest;
    // Equal projections would divide by zero.
    s.scale = span > 0.0 && std::isfinite(span) ? static_cast<float>(4096.0 / span) : 1.0f;
    return s;
}

// Base X with k 1 and m 3 gives "LDA X 1/3".
SString LDAParameterName(const SString& base, SInt32 k, SInt32 m)
{
    SString name("LDA ");
    name.Append(base);
    name.Append(' ');
    name.Append(k);
    name.Append('/');
    name.Append(m);
    return name;
}

// Keeps first-seen order and lists each sample once, so two populations of one sample do not give
// it the same parameter twice.
std::vector<FSample*> LDASamplesOf(const std::vector<FPopulationNode*>& populations)
{
    std::vector<FSample*> samples;
    for (FPopulationNode* p : populations) {
        FSample* s = p != nullptr ? p->ParentSample() : nullptr;
        if (s != nullptr && std::find(samples.begin(), samples.end(), s) == samples.end()) samples.push_back(s);
    }
    return samples;
}

// For each direction a first pass finds the range of the projections over all populations, and a
// second adds a parameter to each sample. The range is shared, so equal projections get equal
// values in every sample.
void CreateLDAParameters(const std::vector<FPopulationNode*>& populations, const SStringArray& names,
                         const T2DSArray<double>& discriminants, const SString& base, SInt32 m)
{
    const SInt32 n = names.GetCount();
    if (n < 1 || discriminants.GetRows() != n || discriminants.GetColumns() != n) return;
    // There are only n columns to take directions from; the capped value also appears in the
    // names.
    m = std::min(m, n);
    const std::vector<FSample*> samples = LDASamplesOf(populations);
    for (SInt32 k = 1; k <= m; ++k) {
        std::vector<double> coefficients(static_cast<size_t>(n));
        // k counts from 1 for the parameter names, the matrix columns from 0.
        for (SInt32 j = 0; j < n; ++j) coefficients[size_t(j)] = discriminants.At(j, k - 1);
        double smallest = std::numeric_limits<double>::infinity();
        double largest = -std::numeric_limits<double>::infinity();
        for (FPopulationNode* population : populations) {
            FSample* sample = population->ParentSample();
            if (sample == nullptr) continue;
            // Looked up inside the loop, so no parameter pointer is kept across the
            // AddNewDerivedParm calls of an earlier direction.
            const std::vector<GParameter*> parms = LDAParametersOf(sample, names);
            const SInt32 readable = LDAReadableEvents(sample, parms);
            ForEachLDAPopulationEvent(population, [&](SInt32 e) {
                if (e >= readable) return;
                double p = 0.0;
                for (SInt32 j = 0; j < n; ++j) p += static_cast<double>(parms[size_t(j)]->Get4096(e)) * coefficients[size_t(j)];
                smallest = std::min(smallest, p);
                largest = std::max(largest, p);
            });
        }
        // With no event visited the limits are still infinite and reversed; 0 and 0 lead to offset
        // 0 and scale 1.
        if (!(smallest <= largest)) smallest = largest = 0.0;
        const LDAScaling scaling = LDAScalingOf(smallest, largest);
        SString spec = LDASpecification(scaling, names, coefficients);
        SString name = LDAParameterName(base, k, m);
        for (FSample* sample : samples) {
            SString label;
            DerivedParameterManager manager(*sample);
            // The record is released through DisposeDPRecord at the end of each round, also when
            // adding it throws.
            std::unique_ptr<char, void (*)(char*)> record(
                manager.CreatePCAParameterSpec(spec, name, label, false, 4096, 0.0, 0.0f, 1.0f),
                [](char* r) { DisposeDPRecord(r); });
            manager.AddNewDerivedParm(record.get());
        }
    }
}
