#pragma once
// Adaptive Gaussian kernel smoothing of counts: a cell spreads its count over
// its neighbours with a kernel that narrows as the count grows. Kernels for
// counts 1 .. 256 at three resolutions are computed once and shared.
#include "Platform/Toolbox/MacTypes.h"

inline constexpr SInt16 resolution64 = 64;
inline constexpr SInt16 resolution128 = 128;
inline constexpr SInt16 resolution256 = 256;

// 4 below 64, 6 below 128, 9 below 256, else 13.
float MaxRadius(SInt16 resolution);
// ceil(MaxRadius / count^(1/4)).
SInt16 SmoothingMatrixSize(float count, SInt16 resolution);
// Weights of offsets 0 .. size of the kernel of a count (sum over -size ..
// size is 1).
void SmoothingMatrix(SInt16 resolution, float count, float widthConstant, float* weights, SInt16 size);

// Builds the shared kernels unless built; the smoothers build them on first
// use too, so the calls at start-up and exit only fix their lifetime.
void BuildAllSmoothingMatrices();
void DeleteAllSmoothingMatrices();
bool SmoothingMatricesBuilt();

// The height one isolated event keeps after two-parameter smoothing.
float SmoothValue1(SInt16 resolution);

// Smooths a rows x columns grid (row by row) in place; the total is kept.
void Smooth(SInt16 resolution, float* grid, SInt32 rows, SInt32 columns);
// Smooths n counts into n floats; the sum is kept.
void SmoothHistogram(SInt16 resolution, const SInt32* counts, float* smoothed, SInt32 n);
// Folds the margins of a (rows + 2 margin) x (columns + 2 margin) scratch
// grid back inside, as mirror images at the edges.
void ReflectMargins(float* scratch, SInt32 rows, SInt32 columns, SInt32 margin);
