#pragma once
// Householder QR with column pivoting and the level-1 vector routines it runs
// on, kept with their classic argument lists, job codes and results so that
// least-squares compensation gives the classic pivot order and rank. Arrays
// are indexed from 0; pivot arrays hold one-based column numbers. Matrices are
// stored by columns: element (r, c) at c * ld + r.

// dy += da * dx.
void daxpy(int n, double da, double* dx, int incx, double* dy, int incy);
// dx . dy.
double ddot(int n, double* dx, int incx, double* dy, int incy);
// Euclidean norm by a scaled sum of squares (no overflow for large entries);
// 0 for n < 1 or incx < 1.
double dnrm2(int n, double* x, int incx);
void dswap(int n, double* dx, int incx, double* dy, int incy);
// dx *= da.
void dscal(int n, double da, double* dx, int incx);

// QR factors of the n x p matrix x in place (R on and above the diagonal,
// the Householder vectors below, their leading parts in qraux). job != 0
// pivots by column norms: on entry jpvt > 0 marks initial, < 0 final and 0
// free columns; on exit jpvt[k] is the original number of column k.
void dqrdc(double* x, int ldx, int n, int p, double* qraux, int* jpvt, double* work, int job);
// Applies dqrdc's factors of the first k columns. job = abcde: a computes
// Q y, b Q'y, c the least-squares coefficients b, d the residual, e X b.
// Returns the one-based index of a zero diagonal of R met computing b, else 0.
// The diagonal of x is written and restored during the call.
int dqrsl(double* x, int ldx, int n, int k, double* qraux, double* y, double* qy, double* qty, double* b,
          double* rsd, double* xb, int job);

// Pivoted QR of the m x n matrix a and its numerical rank kr: the count of
// leading diagonal entries of R above tol * |R(0, 0)|.
void dqrank(double* a, int lda, int m, int n, double tol, int* kr, int* jpvt, double* qraux);
// Basic least-squares solution x (n values, original column order) of
// a x = b from dqrank's output; components beyond the rank are 0. b is only
// read; rsd (m values) is work. jpvt is changed during the call and restored.
void dqrlss(double* a, int lda, int m, int n, int kr, double* b, double* x, double* rsd, int* jpvt,
            double* qraux);
// dqrlss's last step: x (n values) from the pivoted column order back to the
// original one; jpvt is changed during the call and restored.
void dqrlssUnpivot(double* x, int* jpvt, int n);
