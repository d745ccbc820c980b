/*
 * Turns gated populations into Fisher discriminants and writes these back as derived parameters.
 * GatherLDAEvents builds a table whose last column is the population's index,
 * ComputeLDADiscriminants solves it, and the variance functions judge how well a direction
 * separates the classes. CreateLDAParameters does not use that table: it reads the events from the
 * populations again, so its names must be in the same order as the rows of the discriminants. A
 * population that cannot be read adds no events, yet the others keep their index as class.
 */
#include "Source/Data/PCALDA/LDAAnalysis.h"

#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Platforms/DerivedParameters/PCASpec.h"
#include "Source/Data/PCALDA/PopulationEvents.h"
#include "Source/Data/Platforms/DerivedParameters/DerivedParameterManager.h"
#include "Source/Data/Parameters/DerivedParameterRecords.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include <dataanalysis.h>

namespace {

constexpr const char kLDAAnalysisSource[] = "Source/Data/PCALDA/LDAAnalysis";

// The population's events and its sample's parameters of the names (a
// missing one fails the check "parms[i]"); false when it has no sample or
// its gates could not be made.
bool LDAEventsAndParameters(const ReductionPopulation& population, const SStringArray& names,
                            std::vector<SInt32>& events, std::vector<GParameter*>& parms)
{
    // Cleared first so that each early return leaves events empty; the callers rely on that
    // instead of testing the result.
    events.clear();
    FSample* sample = population.sample;
    if (sample == nullptr || !population.gatesMade) return false;
    if (!FindSelectedParameters(sample, names, parms)) return false;
    PopulationEventIndices(population.mask, sample, events);
    // A parameter shorter than its sample ends the events there.
    SInt32 readable = sample->GetNRows();
    for (GParameter* p : parms) readable = std::min(readable, p->GetNumEvents());
    // The indices are ascending, so a binary search finds the cut: with 1000 rows and one
    // parameter of 900 events, indices 900 and up are dropped.
    events.erase(std::lower_bound(events.begin(), events.end(), readable), events.end());
    return true;
}

}  // namespace

SInt32 GatherLDAEvents(const std::vector<ReductionPopulation>& populations, const SStringArray& names,
                       alglib::real_2d_array& xy)
{
    const size_t width = size_t(names.GetCount()) + 1;
    std::vector<std::vector<SInt32>> events(populations.size());
    std::vector<std::vector<GParameter*>> parms(populations.size());
    size_t rows = 0;
    for (size_t k = 0; k < populations.size(); ++k) {
        LDAEventsAndParameters(populations[k], names, events[k], parms[k]);
        rows += events[k].size();
    }
    // One row is allocated even when no event was found, so users of the table must go by the
    // returned count and not by xy.rows().
    xy.setlength(static_cast<alglib::ae_int_t>(std::max<size_t>(rows, 1)), static_cast<alglib::ae_int_t>(width));
    SInt32 r = 0;
    for (size_t k = 0; k < populations.size(); ++k)
        for (SInt32 e : events[k]) {
            // parms[k] follows the order of names, so the channels fill the first columns and the
            // class lands in the last. A population whose lookup failed has no events and never
            // gets here.
            double* row = &xy[r++][0];
            for (GParameter* p : parms[k]) *row++ = static_cast<double>(p->Get4096(e));
            *row = static_cast<double>(k);
        }
    return r;
}

SInt32 LDADiscriminantCount(const alglib::real_2d_array& xy, SInt32 rows, SInt32 n)
{
    if (n < 1 || rows < 1 || xy.cols() != static_cast<alglib::ae_int_t>(n) + 1) return 0;
    std::vector<bool> seen;
    SInt32 classes = 0;
    for (SInt32 r = 0; r < rows && r < xy.rows(); ++r) {
        const double c = xy[r][n];
        // Written as a negation so that a NaN class is skipped too; the upper bound keeps the
        // index within SInt32.
        if (!(c >= 0.0) || c > double(std::numeric_limits<SInt32>::max())) continue;
        const size_t cls = size_t(c);
        if (cls >= seen.size()) seen.resize(cls + 1, false);
        if (!seen[cls]) {
            seen[cls] = true;
            ++classes;
        }
    }
    // Classes without events do not count: with classes 0 and 2 filled, class 1 empty and n = 5,
    // this gives min(2 - 1, 5) = 1.
    return std::max<SInt32>(0, std::min(classes - 1, n));
}

void ComputeLDADiscriminants(const alglib::real_2d_array& xy, SInt32 rows, SInt32 n, SInt32 classes,
                             T2DSArray<double>& discriminants)
{
    alglib::ae_int_t info = 0;
    alglib::real_2d_array w;
    // An exception is turned into status 0, so that both kinds of failure meet the one check
    // below.
    try {
        alglib::fisherldan(xy, rows, n, classes, info, w);
    } catch (const alglib::ap_error&) {
        info = 0;
    }
    if (info <= 0 || w.rows() != n || w.cols() != n) AssertionFailed("info > 0", kLDAAnalysisSource, __LINE__);
    // ALGLIB gives n columns; those past the count have no spread between
    // the classes and would only show as ratios of 100.
    const SInt32 count = LDADiscriminantCount(xy, rows, n);
    discriminants.SetSize(n, count);
    for (SInt32 i = 0; i < n; ++i)
        for (SInt32 k = 0; k < count; ++k) discriminants.At(i, k) = w[i][k];
}

namespace {

// Sample variance (divisor count - 1) of values first..last.
double LDASampleVariance(const double* first, const double* last)
{
    const auto count = last - first;
    if (count < 2) return 0.0;
    double mean = 0.0;
    for (const double* v = first; v != last; ++v) mean += *v;
    mean /= double(count);
    double sum = 0.0;
    for (const double* v = first; v != last; ++v) sum += (*v - mean) * (*v - mean);
    return sum / double(count - 1);
}

}  // namespace

// Projects each event on the direction, then compares the spread inside the classes with the
// spread of all counted events. Projections {0, 2} and {10, 12} have class variances of 2 and 2,
// so within is 2 x 2 + 2 x 2 = 8 and 8 / 4 = 2; the total variance is 104 / 3, and the share is
// about 0.058. Near 0 the classes are well apart. rows must not exceed the rows of xy.
double LDAWithinClassShare(const alglib::real_2d_array& xy, SInt32 rows, const std::vector<double>& direction)
{
    const size_t n = direction.size();
    if (rows <= 0 || xy.cols() != static_cast<alglib::ae_int_t>(n) + 1) return 1.0;
    // Projections per class, in the order the classes first appear.
    std::vector<std::vector<double>> byClass;
    for (SInt32 r = 0; r < rows; ++r) {
        const double c = xy[r][n];
        if (!(c >= 0.0) || c > double(std::numeric_limits<SInt32>::max())) continue;
        const size_t cls = size_t(c);
        if (cls >= byClass.size()) byClass.resize(cls + 1);
        // The limit is per class, so a full class is passed over while the scan goes on:
        // GatherLDAEvents stores the classes one after another, and stopping here would lose the
        // later ones.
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
    if (!(total > 0.0)) return 1.0;
    return within / double(all.size()) / total;
}

// Copies column d into a plain vector for LDAWithinClassShare. An index outside the columns
// answers 1.0, the same as a direction without any spread.
double LDAVarianceReduction(const alglib::real_2d_array& xy, SInt32 rows, const T2DSArray<double>& discriminants,
                            SInt32 d)
{
    const SInt32 n = discriminants.GetRows();
    if (d < 0 || d >= discriminants.GetColumns()) return 1.0;
    std::vector<double> direction(size_t(n) > 0 ? size_t(n) : 0);
    for (SInt32 j = 0; j < n; ++j) direction[size_t(j)] = discriminants.At(j, d);
    return LDAWithinClassShare(xy, rows, direction);
}

SInt32 LDASuggestedCount(const std::vector<double>& ratiosPercent)
{
    SInt32 suggested = 1;
    // A high ratio does not end the search: 50, 95, 80 gives 3, since the third ratio is low
    // enough again.
    for (size_t k = 0; k < ratiosPercent.size(); ++k)
        if (suggested <= kLDASuggestLimit && ratiosPercent[k] < kLDASuggestRatio) suggested = SInt32(k) + 1;
    return suggested;
}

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

std::vector<FSample*> LDASamplesOf(const std::vector<ReductionPopulation>& populations)
{
    std::vector<FSample*> samples;
    for (const ReductionPopulation& p : populations) {
        FSample* s = p.sample;
        if (s != nullptr && std::find(samples.begin(), samples.end(), s) == samples.end()) samples.push_back(s);
    }
    return samples;
}

void CreateLDAParameters(const std::vector<ReductionPopulation>& populations, const SStringArray& names,
                         const T2DSArray<double>& discriminants, const SString& base, SInt32 m)
{
    const SInt32 n = names.GetCount();
    if (n < 1 || discriminants.GetRows() != n) return;
    // Limited before the names are built, so the number after the slash matches the series really
    // made.
    m = std::min(m, discriminants.GetColumns());
    std::vector<std::vector<SInt32>> events(populations.size());
    std::vector<std::vector<GParameter*>> parms(populations.size());
    // Gathered once and reused for every discriminant. Where events[i] is not empty, parms[i]
    // holds exactly n entries, which the indexing by j below needs.
    for (size_t i = 0; i < populations.size(); ++i) LDAEventsAndParameters(populations[i], names, events[i], parms[i]);
    const std::vector<FSample*> samples = LDASamplesOf(populations);
    for (SInt32 k = 1; k <= m; ++k) {
        std::vector<double> coefficients(static_cast<size_t>(n));
        for (SInt32 j = 0; j < n; ++j) coefficients[size_t(j)] = discriminants.At(j, k - 1);
        // One pool over every listed population, so that equal events get
        // equal channels in every sample.
        double lowest = std::numeric_limits<double>::infinity();
        double highest = -std::numeric_limits<double>::infinity();
        for (size_t i = 0; i < populations.size(); ++i)
            for (SInt32 e : events[i]) {
                double p = 0.0;
                for (SInt32 j = 0; j < n; ++j)
                    p += static_cast<double>(parms[i][size_t(j)]->Get4096(e)) * coefficients[size_t(j)];
                lowest = std::min(lowest, p);
                highest = std::max(highest, p);
            }
        // With no event projected the bounds are still plus and minus infinity; both become 0 so
        // that the specification gets finite numbers.
        if (!(lowest <= highest)) lowest = highest = 0.0;
        SString spec, name = LDAParameterName(base, k, m), label;
        WritePCAParameterSpec(names, coefficients, lowest, PCASpecScale(lowest, highest), spec);
        for (FSample* sample : samples) {
            DerivedParameterManager manager(*sample);
            // The record belongs to this scope and is disposed of at the end of each pass, after
            // AddNewDerivedParm has used it.
            std::unique_ptr<char, void (*)(char*)> record(
                manager.CreatePCAParameterSpec(spec, name, label, false, 4096, 0.0, 0.0f, 1.0f),
                [](char* r) { DisposeDPRecord(r); });
            manager.AddNewDerivedParm(record.get());
        }
    }
}
