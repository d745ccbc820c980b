#pragma once
// Fisher's linear discriminants of several populations: the events of every
// population gathered into one table (a class per population), the analysis
// itself through ALGLIB, the share of each discriminant's variance that lies
// within the classes, and the derived parameters made from a discriminant,
// one specification written into every sample involved.
#include "SClass/ListsAndIterators/T2DSArray.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"
#include "Source/Data/PCALDA/PopulationEvents.h"

#include <vector>

#include <ap.h>

class FSample;

// Events of a class counted in the variance ratio.
constexpr SInt32 kLDAVarianceEventsPerClass = 10000;
// The suggested discriminant count never passes this.
constexpr SInt32 kLDASuggestLimit = 4;
// Ratios (in %) at or above this do not raise the suggestion.
constexpr double kLDASuggestRatio = 90.0;

// The table of the analysis: one row per event of every population in
// order, the named channels (at 4096-channel resolution, looked up by name in
// each population's own sample) then the population's index. A name that a
// sample lacks fails the internal check "parms[i]"; a population without a
// sample or whose gates could not be made adds no rows. Answers the rows
// filled.
SInt32 GatherLDAEvents(const std::vector<ReductionPopulation>& populations, const SStringArray& names,
                       alglib::real_2d_array& xy);

// How many discriminants the classes of the first rows of xy have over n
// parameters: k classes holding events have at most min(k - 1, n) (none
// below 2 classes); a direction beyond those separates no class from another.
SInt32 LDADiscriminantCount(const alglib::real_2d_array& xy, SInt32 rows, SInt32 n);

// fisherldan over the first rows of xy (n channel columns, then the class),
// with classes classes; discriminants becomes n x LDADiscriminantCount,
// column k the k-th discriminant (best first). A failed analysis, reported
// by its status or by ALGLIB's exception, fails the internal check "info > 0".
void ComputeLDADiscriminants(const alglib::real_2d_array& xy, SInt32 rows, SInt32 n, SInt32 classes,
                             T2DSArray<double>& discriminants);

// The share of the variance along direction (n values) that lies within the
// classes: sum over classes of n_c s_c^2 / N / s^2, from at most the first
// kLDAVarianceEventsPerClass events of each class. A class with fewer than 2
// counted events adds nothing; a total variance of 0 (or fewer than 2
// events) gives 1.
double LDAWithinClassShare(const alglib::real_2d_array& xy, SInt32 rows, const std::vector<double>& direction);
// The same along column d of discriminants.
double LDAVarianceReduction(const alglib::real_2d_array& xy, SInt32 rows, const T2DSArray<double>& discriminants,
                            SInt32 d);

// The discriminant count suggested by the ratios (in %), in order: starts at
// 1; row k (1-based) below kLDASuggestRatio takes it to k while it is at
// most kLDASuggestLimit.
SInt32 LDASuggestedCount(const std::vector<double>& ratiosPercent);

// "LDA " + base + " " + k + "/" + m.
SString LDAParameterName(const SString& base, SInt32 k, SInt32 m);

// Makes discriminants 1..m (m limited to the discriminants) as derived parameters of every
// distinct sample of the populations, in list order: the projections of all
// populations' events are pooled for one offset and scale, and every sample
// gets the same specification. The caller deletes earlier series first.
void CreateLDAParameters(const std::vector<ReductionPopulation>& populations, const SStringArray& names,
                         const T2DSArray<double>& discriminants, const SString& base, SInt32 m);

// The distinct samples of the populations, in list order.
std::vector<FSample*> LDASamplesOf(const std::vector<ReductionPopulation>& populations);
