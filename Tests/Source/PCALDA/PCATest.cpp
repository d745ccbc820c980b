// Principal components against covariance and eigenpairs computed plainly
// (cyclic Jacobi rotations), on small tables with a constant variable and a
// repeated eigenvalue.
#include "Source/Data/PCALDA/PCA.h"

#include "Platform/Framework/LException.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

namespace {

using PcaTestMatrix = std::vector<std::vector<double>>;

// Two passes: the column means first, then the products of deviations divided by n - 1. It needs
// at least two rows, since one row would divide zero by zero. For a single column 1, 2, 4, 5 the
// mean is 3, the squared deviations add up to 10, and the result is 10 / 3.
PcaTestMatrix PcaTestCovariance(const PcaTestMatrix& rows)
{
    const size_t n = rows.size(), d = rows[0].size();
    std::vector<double> mean(d, 0.0);
    for (const auto& r : rows)
        for (size_t j = 0; j < d; ++j)
            mean[j] += r[j] / n;
    PcaTestMatrix c(d, std::vector<double>(d, 0.0));
    for (const auto& r : rows)
        for (size_t a = 0; a < d; ++a)
            for (size_t b = 0; b < d; ++b)
                c[a][b] += (r[a] - mean[a]) * (r[b] - mean[b]) / (n - 1);
    return c;
}

// Eigenvalues (descending) and unit eigenvectors (vecs[k] is the k-th one).
void PcaTestJacobi(PcaTestMatrix a, std::vector<double>& vals, PcaTestMatrix& vecs)
{
    // The matrix is taken by value because the rotations overwrite it until only its diagonal
    // matters; the caller's covariance stays as it was. It must be symmetric, since the angle is
    // worked out from the upper triangle alone.
    const size_t d = a.size();
    PcaTestMatrix v(d, std::vector<double>(d, 0.0));
    for (size_t i = 0; i < d; ++i)
        v[i][i] = 1.0;
    // Each sweep visits every pair p < q once. A rotation that clears one entry can refill
    // another, so sweeps repeat until the squares above the diagonal sum to less than 1e-40; the
    // limit of 100 keeps the loop finite.
    for (int sweep = 0; sweep < 100; ++sweep) {
        double off = 0.0;
        for (size_t p = 0; p < d; ++p)
            for (size_t q = p + 1; q < d; ++q)
                off += a[p][q] * a[p][q];
        if (off < 1e-40)
            break;
        for (size_t p = 0; p < d; ++p)
            for (size_t q = p + 1; q < d; ++q) {
                // An entry that is already zero needs no rotation, and it would be a zero divisor
                // in theta.
                if (a[p][q] == 0.0)
                    continue;
                // t is the tangent of the rotation angle that makes a[p][q] zero, taken as the
                // smaller root so that the angle stays within 45 degrees. For the matrix 2, 1 / 1,
                // 2 theta is 0, t is 1 and c = s = 0.7071, and the diagonal becomes 1 and 3.
                // Counting theta = 0 as positive matters: a sign of 0 there would give no rotation
                // at all.
                const double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
                const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
                for (size_t k = 0; k < d; ++k) {   // columns p, q
                    // Both old values are saved first, because each of the two new ones needs
                    // both.
                    const double akp = a[k][p], akq = a[k][q];
                    a[k][p] = c * akp - s * akq;
                    a[k][q] = s * akp + c * akq;
                }
                // The row step works on the result of the column step. Only the two together keep
                // the matrix symmetric and its eigenvalues unchanged.
                for (size_t k = 0; k < d; ++k) {   // rows p, q
                    const double apk = a[p][k], aqk = a[q][k];
                    a[p][k] = c * apk - s * aqk;
                    a[q][k] = s * apk + c * aqk;
                }
                // The same column rotation is gathered in v, which starts as the identity, so
                // column k of v ends as the unit eigenvector for a[k][k].
                for (size_t k = 0; k < d; ++k) {
                    const double vkp = v[k][p], vkq = v[k][q];
                    v[k][p] = c * vkp - s * vkq;
                    v[k][q] = s * vkp + c * vkq;
                }
            }
    }
    std::vector<size_t> order(d);
    std::iota(order.begin(), order.end(), 0);
    // Indices are sorted rather than values, so each eigenvalue keeps its own column of v. The
    // stable sort leaves exactly equal eigenvalues in index order.
    std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) { return a[x][x] > a[y][y]; });
    vals.clear();
    vecs.clear();
    for (size_t k : order) {
        vals.push_back(a[k][k]);
        std::vector<double> col(d);
        for (size_t i = 0; i < d; ++i)
            col[i] = v[i][k];
        // Columns of v become rows here, so vecs[k] belongs to vals[k].
        vecs.push_back(col);
    }
}

// Copies the rows into the table type that PCA takes. The test's own rows stay untouched, which
// matters because PCA centres the table it is given. Every row must be as long as the first.
T2DSArray<double> PcaTestTable(const PcaTestMatrix& rows)
{
    T2DSArray<double> t;
    t.SetSize(static_cast<SInt32>(rows.size()), static_cast<SInt32>(rows[0].size()));
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[0].size(); ++c)
            t.At(static_cast<SInt32>(r), static_cast<SInt32>(c)) = rows[r][c];
    return t;
}

// Eigenvector i is column i of fMatrix, with one entry per variable; it matches fEigenvalues[i].
std::vector<double> PcaTestColumn(const PCA& pca, int i)
{
    std::vector<double> v(pca.fColumns);
    for (int k = 0; k < pca.fColumns; ++k)
        v[k] = pca.fMatrix.At(k, i);
    return v;
}

// The length comes from a, so b must be at least as long.
double PcaTestDot(const std::vector<double>& a, const std::vector<double>& b)
{
    double s = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        s += a[i] * b[i];
    return s;
}

// Rows = base points turned by a fixed rotation (so no eigenvector lies on
// an axis), with a constant column inserted at index constantAt (-1: none).
PcaTestMatrix PcaTestRotated(const PcaTestMatrix& base, int constantAt)
{
    const size_t d = base[0].size();
    PcaTestMatrix q(d, std::vector<double>(d, 0.0));
    for (size_t i = 0; i < d; ++i)
        q[i][i] = 1.0;
    // Products of plane rotations over every pair of axes.
    double angle = 0.3;
    // The angle grows by 0.41 for each pair and carries on across p: with three variables the
    // pairs turn by 0.3, 0.71 and 1.12. A product of rotations is orthogonal, so the covariance of
    // the turned points keeps the eigenvalues of the base points.
    for (size_t p = 0; p < d; ++p)
        for (size_t r = p + 1; r < d; ++r, angle += 0.41) {
            const double c = std::cos(angle), s = std::sin(angle);
            for (size_t k = 0; k < d; ++k) {
                const double qp = q[k][p], qr = q[k][r];
                q[k][p] = c * qp - s * qr;
                q[k][r] = s * qp + c * qr;
            }
        }
    PcaTestMatrix rows;
    for (const auto& b : base) {
        std::vector<double> row(d, 0.0);
        for (size_t i = 0; i < d; ++i)
            for (size_t k = 0; k < d; ++k)
                row[i] += q[i][k] * b[k];
        for (auto& x : row)
            x += 5.0;   // an offset the centring must remove
        // The constant goes in after the rotation and the offset, so the column is exactly 7.25 in
        // every row and adds one zero eigenvalue. An index equal to the number of base columns,
        // such as 4 for the four-column spread, appends it at the end.
        if (constantAt >= 0)
            row.insert(row.begin() + constantAt, 7.25);
        rows.push_back(row);
    }
    return rows;
}

struct PcaTestCase {
    const char* name;
    PcaTestMatrix rows;
};

// The spread points have column means of 0 and squares adding up to 18, 2, 2 and 0.5 over 8 rows,
// so their eigenvalues are 18/7, 2/7 twice and 0.5/7. Rotation keeps these, and the repeated pair
// leaves its two eigenvectors free to turn within a plane.
std::vector<PcaTestCase> PcaTestCases()
{
    // Axis-aligned spreads 3, 1, 1 (a repeated eigenvalue) and a fourth 0.5.
    const PcaTestMatrix spread = {
        {3, 0, 0, 0}, {-3, 0, 0, 0}, {0, 1, 0, 0}, {0, -1, 0, 0},
        {0, 0, 1, 0}, {0, 0, -1, 0}, {0, 0, 0, 0.5}, {0, 0, 0, -0.5},
    };
    const PcaTestMatrix general = {
        {1.0, 2.0, 0.5}, {2.5, 1.0, -1.0}, {0.3, 4.0, 2.2}, {-1.2, 0.7, 1.9},
        {3.3, -2.0, 0.1}, {0.9, 1.1, -0.4}, {2.2, 3.5, 1.4},
    };
    PcaTestMatrix threeVars = {{1, 2, 3}, {4, 1, 0}, {2, 2, 5}, {0, 3, 1}, {5, 0, 2}};
    return {
        {"three variables", threeVars},
        {"four with a constant at 2", PcaTestRotated(general, 2)},
        {"five with a repeated eigenvalue and a constant at 4", PcaTestRotated(spread, 4)},
        {"four with a repeated eigenvalue", PcaTestRotated(spread, -1)},
    };
}

}  // namespace

TEST(PCATest, EigenpairsAgreeWithPlainJacobi)
{
    for (const auto& tc : PcaTestCases()) {
        SCOPED_TRACE(tc.name);
        const int n = static_cast<int>(tc.rows.size()), d = static_cast<int>(tc.rows[0].size());
        T2DSArray<double> table = PcaTestTable(tc.rows);
        const auto clipboardBefore = TheClipboardDouble().flavors;
        PCA pca(table, n, d);
        EXPECT_EQ(TheClipboardDouble().flavors, clipboardBefore) << "construction must not touch the clipboard";

        // Computed from the test's rows, not from the table, which the constructor has already
        // changed.
        const PcaTestMatrix cov = PcaTestCovariance(tc.rows);
        // The caller's data comes back mean-centred.
        for (int c = 0; c < d; ++c) {
            double mean = 0.0;
            for (int r = 0; r < n; ++r)
                mean += tc.rows[r][c] / n;
            for (int r = 0; r < n; ++r)
                EXPECT_NEAR(table.At(r, c), tc.rows[r][c] - mean, 1e-12);
        }

        std::vector<double> vals;
        PcaTestMatrix vecs;
        PcaTestJacobi(cov, vals, vecs);

        // Unsorted, the eigenvalues are the same multiset.
        std::vector<double> raw(pca.fEigenvalues.GetData(), pca.fEigenvalues.GetData() + d);
        std::sort(raw.begin(), raw.end(), std::greater<>());
        // The raw eigenvalues were copied before this call, since it reorders fEigenvalues and the
        // columns of fMatrix. All checks by index below need the descending order.
        pca.SortEigenvectors();
        const double top = vals[0];
        for (int i = 0; i < d; ++i) {
            // The tolerance is relative to the eigenvalue but never falls below 1e-13 of the
            // largest, because a zero eigenvalue from a constant column would otherwise allow no
            // rounding error.
            const double tol = 1e-10 * std::max(std::fabs(vals[i]), 1e-3 * top);
            EXPECT_NEAR(pca.fEigenvalues[i], vals[i], tol) << "eigenvalue " << i;
            EXPECT_NEAR(raw[i], vals[i], tol);
            if (i > 0) {
                EXPECT_GE(pca.fEigenvalues[i - 1], pca.fEigenvalues[i]);
            }
        }

        // Eigenvectors up to sign; within a group of equal eigenvalues, in
        // the plane the group spans.
        for (int i = 0; i < d; ++i) {
            const std::vector<double> v = PcaTestColumn(pca, i);
            EXPECT_NEAR(PcaTestDot(v, v), 1.0, 1e-10);
            // Sums the squared components of v along the reference vectors that share its
            // eigenvalue. A unit vector lying in their span gives 1. For an eigenvalue that stands
            // alone this is the square of one dot product, so an opposite sign passes as well.
            double inGroup = 0.0;
            for (int k = 0; k < d; ++k)
                if (std::fabs(vals[k] - vals[i]) <= 1e-9 * top) {
                    const double p = PcaTestDot(v, vecs[k]);
                    inGroup += p * p;
                }
            EXPECT_NEAR(inGroup, 1.0, 1e-9) << "eigenvector " << i;
            // Two equal columns within a repeated group would both pass the check above, so each
            // pair is also tested for being perpendicular.
            for (int j = 0; j < i; ++j)
                EXPECT_NEAR(PcaTestDot(v, PcaTestColumn(pca, j)), 0.0, 1e-10);
        }

        // Projections of the centred points on the leading components.
        std::vector<float> out(d);
        for (int r = 0; r < n; ++r) {
            // Rows lie one after another with d values each, so row r starts at r * d. The table
            // was centred by the constructor, and these are the values projected.
            const double* point = table.GetData() + static_cast<size_t>(r) * d;
            pca.ProjectVector_D2F(point, d, out.data());
            for (int i = 0; i < d; ++i) {
                const double expected = PcaTestDot(std::vector<double>(point, point + d), PcaTestColumn(pca, i));
                // The output is float, so the allowance is far wider than for the double results
                // and grows with the size of the projection.
                EXPECT_NEAR(out[i], expected, 1e-5 * (1.0 + std::fabs(expected)));
            }
        }
    }
}

// The covariance is the one the plain loops make (each mean and each sum
// over the rows in order, a product rounded before it is added), to the
// last bit, on every instruction set: stored PCA parameters keep all the
// digits of the coefficients that come from it.
TEST(PCATest, CovarianceIsThePlainLoopsToTheLastBit)
{
    struct Shape {
        int n, d;
    };
    // Widths around the vectors and tiles, and row counts around the blocks.
    const Shape shapes[] = {{2, 1}, {5, 3}, {63, 4}, {64, 5}, {65, 8}, {200, 10}, {1000, 13}, {129, 20}};
    // Limited to the instruction sets that are both compiled in and supported by this processor,
    // so each one can really be run.
    std::vector<int64_t> targets = hwy::SupportedAndGeneratedTargets();
    ASSERT_FALSE(targets.empty());
    // A fixed seed gives the same table on each run, so a difference in the last bit can be
    // reproduced.
    std::mt19937 random(7);
    // The draws are scaled by powers of two from 2^0 to 2^18 in steps of 2^3, following the
    // position in the table, and added to a column base of 1000, 2000 and so on.
    std::uniform_real_distribution<double> spread(-1.0, 1.0);
    for (const Shape& shape : shapes) {
        const int n = shape.n, d = shape.d;
        std::vector<double> values(static_cast<size_t>(n) * d);
        // Values of many magnitudes, far from their means: the rounding of
        // each step shows in the result.
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = 1000.0 * static_cast<double>(i % static_cast<size_t>(d) + 1) + std::ldexp(spread(random), int(i % 7) * 3);
        // Here the mean is a full sum divided once at the end, unlike PcaTestCovariance, which
        // divides each term. The two orders round differently, and only the exact order will do
        // for a comparison of bits.
        std::vector<double> mean(d, 0.0), centred = values, expected(static_cast<size_t>(d) * d);
        for (int r = 0; r < n; ++r)
            for (int j = 0; j < d; ++j)
                mean[j] += values[static_cast<size_t>(r) * d + j];
        for (int j = 0; j < d; ++j)
            mean[j] /= n;
        for (int r = 0; r < n; ++r)
            for (int j = 0; j < d; ++j)
                centred[static_cast<size_t>(r) * d + j] -= mean[j];
        for (int a = 0; a < d; ++a)
            for (int b = a; b < d; ++b) {
                // Product and sum are two rounding steps. A fused multiply-add rounds once and can
                // change the last bit, which the memcmp below would show.
                double sum = 0.0;
                for (int r = 0; r < n; ++r) {
                    const double product = centred[static_cast<size_t>(r) * d + a] * centred[static_cast<size_t>(r) * d + b];
                    sum += product;
                }
                // Only b >= a is computed and then mirrored, so both triangles are identical to
                // the bit.
                expected[static_cast<size_t>(a) * d + b] = expected[static_cast<size_t>(b) * d + a] = sum / (n - 1);
            }
        for (const int64_t target : targets) {
            SCOPED_TRACE(std::to_string(n) + " x " + std::to_string(d) + " on " + hwy::TargetName(target));
            // Narrowing the supported set is not enough by itself; the chosen target has to be
            // updated from it so that the next dispatched call takes this instruction set. Passing
            // 0 after the call lifts the restriction, and the second update lets later code choose
            // freely again.
            hwy::SetSupportedTargetsForTest(target);
            hwy::GetChosenTarget().Update(hwy::SupportedTargets());
            T2DSArray<double> table(d), matrix(d);
            table.SetSize(n, d);
            // The values are copied afresh for each target, because covcol centres the table in
            // place and the next target must start from the same input.
            std::copy(values.begin(), values.end(), table.GetData());
            matrix.SetSize(d, d);
            PCA::covcol(table, n, d, matrix);
            hwy::SetSupportedTargetsForTest(0);
            hwy::GetChosenTarget().Update(hwy::SupportedTargets());
            // Comparing bytes is stricter than comparing doubles: even 0.0 and -0.0 count as
            // different.
            EXPECT_EQ(std::memcmp(table.GetData(), centred.data(), centred.size() * sizeof(double)), 0)
                << "the table comes back centred";
            EXPECT_EQ(std::memcmp(matrix.GetData(), expected.data(), expected.size() * sizeof(double)), 0);
        }
    }
}

// Variable 2 is 9 in every row and the other three are independent, so exactly one eigenvalue is
// zero and sorting puts it last, at index 3. Its vector has all its length, of either sign, on
// variable 2, and the other vectors have nothing there.
TEST(PCATest, ConstantVariableGivesZeroEigenvalueOnItsAxis)
{
    const PcaTestMatrix rows = {{1, 2, 9, 4}, {3, 1, 9, 0}, {2, 5, 9, 1}, {0, 0, 9, 3}, {4, 2, 9, 2}};
    T2DSArray<double> table = PcaTestTable(rows);
    PCA pca(table, 5, 4);
    pca.SortEigenvectors();
    EXPECT_NEAR(pca.fEigenvalues[3], 0.0, 1e-12);
    EXPECT_NEAR(std::fabs(pca.fMatrix.At(2, 3)), 1.0, 1e-12);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(pca.fMatrix.At(2, i), 0.0, 1e-12);
}

// The mean is 3 and the squared deviations are 4, 1, 1 and 4, so the variance is 10 / 3 and the
// only eigenvector is 1. Projecting -2 gives -2, which also shows that ProjectVector_D2F does not
// subtract the mean: it expects a point already centred.
TEST(PCATest, SingleVariable)
{
    const PcaTestMatrix rows = {{1}, {2}, {4}, {5}};
    T2DSArray<double> table = PcaTestTable(rows);
    PCA pca(table, 4, 1);
    pca.SortEigenvectors();
    EXPECT_DOUBLE_EQ(pca.fEigenvalues[0], 10.0 / 3.0);
    EXPECT_DOUBLE_EQ(pca.fMatrix.At(0, 0), 1.0);
    float out = 0;
    const double v = -2.0;
    pca.ProjectVector_D2F(&v, 1, &out);
    EXPECT_EQ(out, -2.0f);
}

TEST(PCATest, NonConvergenceIsAnErrorNotACrash)
{
    // A NaN never passes the convergence test, so the QL iterations give up.
    PcaTestMatrix rows = {{1, 2, 3}, {4, 1, 0}, {2, 2, 5}, {0, 3, 1}};
    // One NaN is enough: it makes the mean of column 1 NaN, and with it that column's whole row
    // and column in the covariance.
    rows[2][1] = std::numeric_limits<double>::quiet_NaN();
    T2DSArray<double> table = PcaTestTable(rows);
    try {
        // The error has to come out of the constructor itself. Returning normally reaches FAIL,
        // and an LException with another code fails the comparison in the handler.
        PCA pca(table, 4, 3);
        FAIL() << "expected an error";
    } catch (const LException& e) {
        EXPECT_EQ(e.GetErrorCode(), kPCANoConvergence);
    }
}
