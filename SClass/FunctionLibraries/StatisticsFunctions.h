#pragma once
// Descriptive and inferential statistics outside the gating engine. The two
// line fits compute in single precision, everything else in double.
#include "SClass/ListsAndIterators/FloatPoint.h"
#include "SClass/ListsAndIterators/TSArray.h"

// Least-squares line through n points and its coefficient of determination;
// false when n is 1 or the x values do not vary.
bool LinearLeastSquares(const FloatPoint* points, SInt32 n, float& slope, float& intercept, float& r2);
// Slope of n values against x = 1..n, and their mean.
bool LLSSlope(const float* values, SInt32 n, float& slope, float& mean);

// Sorts the values ascending in place and returns seven descriptive values;
// lower and upper are the quartiles (see the .cpp for the rule).
void DistributionStatistics(double* values, SInt32 n, double& mean, double& sd, double& median,
                            double& min, double& max, double& lower, double& upper);
// Mean and sample standard deviation (values not sorted). Returns n - 1 for n >= 2.
SInt32 DistributionStatistics(const double* values, SInt32 n, double& mean, double& sd);

double NormalPointPercentFunction(double p);
double TPointPercentFunction(double p, SInt32 df);
double ChiSquarePointPercentFunction(double p, SInt32 df);

// Upper-tail probabilities found by bisection on the quantile functions.
double StudentsPValue(SInt32 df, double t, double precision, bool refine);
double ChiSquarePValue(SInt32 df, double x, double precision, bool refine);

double StudentsTTest(const TSArray<double>& a, const TSArray<double>& b, bool twoSided, bool welch,
                     double precision, bool refine);
double WilcoxonRankTest(const TSArray<double>& a, const TSArray<double>& b, bool twoSided,
                        double precision, bool refine);

// Whether a sample is better described on a linear than on a log scale. The
// values are sorted in place.
bool DistributedLinearLog(TSArray<float>& values, float& minGap, float& minRatio);

void ShellSort(float* values, SInt32 n);

class StatisticsArray : public TSortableSArray<double> {
public:
    StatisticsArray();
    explicit StatisticsArray(SInt32 capacity);

    void AddValue(double x);
    SInt32 Count();
    double Mean();
    double StdDev();
    double Min();
    double Max();
    double Percentile(double p);
    double TTest(const StatisticsArray& other);
    double Wilcoxon(const StatisticsArray& other);
    void Sort();

    // Whether the last statistic asked for had enough values.
    bool IsResultValid() const { return fResultValid; }

private:
    bool fResultValid;
    bool fSorted;
    bool fMeanCached;
    double fMean;
};
