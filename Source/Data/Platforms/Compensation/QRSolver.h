#pragma once
// Least-squares solving of spectral compensation (more detectors than
// fluorochromes): pivoted Householder QR per event, or, with detector
// weights, one product with a precomputed weighted pseudo-inverse.
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/ListsAndIterators/StPtrTNoCheck.h"
#include "SClass/Strings/SString.h"

// Dense helpers on blocks stored by rows ((r, c) of an R x C matrix at
// r * C + c). No size checks.
// c (rowsA x colsB) = a (rowsA x colsA) . b (colsA x colsB).
void MatrixMultiply(StPtrTNoCheck<double>& a, StPtrTNoCheck<double>& b, StPtrTNoCheck<double>& c, int rowsA,
                    int colsA, int colsB);
// y (rows) = a (rows x cols) . x; returns y.
double* MatrixVectorMultiply(StPtrTNoCheck<double>& a, double* x, double* y, int rows, int cols);
// b (cols x rows) = transpose of a (rows x cols).
void MatrixTranspose(StPtrTNoCheck<double>& a, StPtrTNoCheck<double>& b, int rows, int cols);
// Gaussian elimination with scaled partial pivoting of a (n x n) in place;
// rows are not moved, order (n entries) receives the row order. A singular
// matrix gives values that are not finite.
void PartialPivotGaussian(StPtrTNoCheck<double>& a, int n, StPtrTNoCheck<int>& order);
// inv (n x n) = a^-1; a is overwritten by its elimination factors.
void MatrixInvertGaussian(StPtrTNoCheck<double>& a, int n, StPtrTNoCheck<double>& inv);

class QRSolver {
public:
    // matrix: the rows x cols system by columns (leading dimension rows),
    // copied. slots: how many workers may solve at once (at least 1).
    // weights (rows values) select the weighted pseudo-inverse, offsets (rows
    // values, with weights only) are subtracted from every measurement. A
    // system that cannot be solved (values that are not finite, a singular
    // weighted normal matrix) throws kCompensationRefusedErr naming
    // matrixName.
    QRSolver(int rows, int cols, double* matrix, long slots, double* weights, double* offsets,
             const SString& matrixName = SString());
    QRSolver(const QRSolver&) = delete;
    QRSolver& operator=(const QRSolver&) = delete;

    // x (cols values) = least-squares solution for the rows measured values
    // y, which are only read. In QR mode a slot's factors are scratch during
    // the call: concurrent calls need different slots (0 .. slots - 1).
    void Solve(double* y, double* x, int slot);
    // Solve for count events at once: event b's measured values at
    // y + b * stride, its solution at x + b * stride. The same results as
    // Solve event by event.
    void SolveBlock(double* y, double* x, int stride, int count, int slot);

    bool UsesInverse() const { return mUseInverse != 0; }
    int GetRank() const { return mRank; }

private:
    StPtrTNoCheck<double> mMatrix;   // per slot rows x cols QR factors; or P (cols x rows, by rows)
    StPtrTNoCheck<double> mQRAux;    // per slot cols
    StPtrTNoCheck<double> mResidual; // per slot rows
    StPtrTNoCheck<int> mPivots;      // per slot cols, one-based columns
    StPtrTNoCheck<double> mOffsetCorrection; // P . offsets
    int mRank;
    int mLeadingDim;
    int mRows;
    int mCols;
    UInt8 mUseInverse;
    UInt8 mSubtractOffset;
};
