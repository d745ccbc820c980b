#pragma once
// The inner loops of the principal-component covariance (PCA::covcol).

// sums[j] = the sum of column j of the n x columns row-major table, rows in
// order.
void PCAColumnSums(const double* x, long n, long columns, double* sums);

// Centres the n x columns row-major table in place (x[r][j] - mean[j]) and
// writes, for every j2 >= j1, the sum over the rows, in order, of the
// products of the centred values of columns j1 and j2 into
// sums[j1 * columns + j2]; the lower triangle is left as it was. Each sum is
// the one a row-by-row scalar loop makes, bit for bit.
void PCACentreAndSumProducts(double* x, long n, long columns, const double* mean, double* sums);
