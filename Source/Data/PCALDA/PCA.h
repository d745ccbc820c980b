#pragma once
// Principal components of n observations of d variables, in double: the
// covariance of the mean-centred data, Householder reduction to tridiagonal
// form and implicit-shift QL. Stored PCA parameters rely on the order and
// signs of the eigenvectors these routines leave, so they are kept as they
// are rather than replaced by a library solver.
#include "SClass/ListsAndIterators/T2DSArray.h"
#include "SClass/ListsAndIterators/TSArray.h"

// Raised when the QL iterations do not converge for some eigenvalue.
constexpr ExceptionCode kPCANoConvergence = 'PCAc';

class PCA {
public:
    // Analyses the n x d row-major data, which is mean-centred in place and
    // stays the caller's. Throws an LException (kPCANoConvergence) when the
    // eigenvalues cannot be found.
    PCA(T2DSArray<double>& data, int n, int d);
    ~PCA() = default;
    PCA(const PCA&) = delete;
    PCA& operator=(const PCA&) = delete;

    // Largest eigenvalue first, moving the eigenvector columns along; equal
    // eigenvalues keep their order.
    void SortEigenvectors();

    // out[i] = coordinate of v on eigenvector i, for i < count.
    void ProjectVector_D2F(const double* v, long count, float* out) const;

    static void covcol(T2DSArray<double>& data, int n, int d, T2DSArray<double>& matrix);
    static void tred2(T2DSArray<double>& a, int d, TSArray<double>& D, TSArray<double>& E);
    static void tqli(TSArray<double>& D, TSArray<double>& E, int d, T2DSArray<double>& z);

    // Eigenvalue i belongs to column i of the matrix: component k of
    // eigenvector i is fMatrix[k * d + i].
    TSArray<double> fEigenvalues;
    TSArray<double> fOffDiagonal;
    T2DSArray<double> fMatrix;
    T2DSArray<double>* fData;
    int fRows;
    int fColumns;

private:
    void Precompute();
};
