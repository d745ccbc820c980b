#pragma once
// The eigen plot of the PCA and LDA tools: a triangle of scatter panels, one
// per pair of the first m components, the events drawn as dots or as one
// ellipse per class, optionally with the variables' coefficient vectors.
// Recorded through the picture layer so it scales, copies and exports like
// every other picture.
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/ListsAndIterators/T2DSArray.h"

class Pic;
class SStringArray;

// vectors: element [v x columns + k] is the coefficient of variable v in
// component k. data: one row per event, element [i x columns + v] variable
// v of event i; with byClass, column nVars holds the class index.
// picture receives a new picture the caller owns, or null when m < 2,
// nEvents < 1 or the tables are too small for nVars and m (events beyond
// the rows of data are not drawn). A cancel of the progress cursor while dots are drawn ends the
// drawing: the picture then holds what was drawn so far.
void DisplayEigenPlot(long side, T2DSArray<double>& vectors, T2DSArray<double>& data, SStringArray& titles,
                      SStringArray& labels, long nEvents, long nVars, bool byClass, long m, bool showVectors,
                      bool showPoints, bool showNames, Pic*& picture);

// Layout numbers of the plot, shared with tests and the tools' panes.
namespace eigenplot {
constexpr SInt16 kTextTraits = 143;
constexpr SInt32 kMaxDotsPerClass = 10000;
constexpr SInt32 kProgressEvery = 10000;
constexpr double kMinVectorLength = 0.2;
// 5 - m, at least 1.
inline SInt32 DotSize(long m) { return m >= 4 ? 1 : static_cast<SInt32>(5 - m); }
}  // namespace eigenplot
