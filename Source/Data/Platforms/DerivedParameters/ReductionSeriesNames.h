#pragma once
// The names of the parameter series the reduction tools make, and the one
// rule that says whether a name belongs to a series:
//   t-SNE:    "tSNE " + base + " 1/2" and "tSNE " + base + " 2/2"
//   PCA, LDA: "PCA " + base + " " + k + "/" + n (k and n decimal digits)
// Deleting base "P" must leave "tSNE Pop 1/2" and "PCA Pop 1/3" alone, so
// every deletion, the exists tests, the menu and selection clean-ups and the
// series of the coefficient copy go through these and never through a
// prefix test.
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/Strings/SString.h"

class FSample;
class SMenuUtility;
class SStringArray;

enum class EReductionKind { kPCA, kLDA, kTSNE };

// "PCA ", "LDA " or "tSNE ".
const char* ReductionPrefix(EReductionKind kind);

// prefix + base + " " + k + "/" + n.
SString ReductionSeriesName(EReductionKind kind, const SString& base, SInt32 k, SInt32 n);

// Whether name is a member of the series of this kind and base (exactly the
// base: "PCA AB 1/2" is not a member of base "A"; the base may be empty).
bool IsReductionSeriesMember(const SString& name, EReductionKind kind, const SString& base);

// The same with an empty base standing for every name that begins with the
// kind's prefix (the sample's "delete all of this kind").
bool IsReductionSeriesMemberOrAll(const SString& name, EReductionKind kind, const SString& base);

// Splits a member name of any kind into kind, base, k and n; false (outputs
// untouched) when the name is not one.
bool SplitReductionSeriesName(const SString& name, EReductionKind& kind, SString& base, SInt32& k, SInt32& n);

// The series a member belongs to: prefix + base ("PCA My base" for
// "PCA My base 2/5"); false when name is not a member of a PCA or LDA series.
bool ReductionSeriesOf(const SString& name, SString& series);
// Whether name is a member of the series prefix + base given whole.
bool IsMemberOfReductionSeries(const SString& name, const SString& series);

// A menu item or list text shows a parameter's descriptor: the name, then
// ": " and the stain when there is one.
bool ReductionDescriptorInSeries(const SString& descriptor, EReductionKind kind, const SString& base);

// Whether the sample has a parameter of the series.
bool SampleHasReductionSeries(FSample& sample, EReductionKind kind, const SString& base);
// Whether a menu item (any item) shows a member of the series.
bool MenuHasReductionSeries(const SMenuUtility& menu, EReductionKind kind, const SString& base);
// Removes the items showing members of the series, last to first; answers
// how many went.
SInt32 RemoveReductionSeriesFromMenu(SMenuUtility& menu, EReductionKind kind, const SString& base);
// Removes the selected names that are members of the series, last to first.
SInt32 RemoveReductionSeriesFromList(SStringArray& names, EReductionKind kind, const SString& base);
