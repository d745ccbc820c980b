// The linear and least-squares kernels of compensation: solutions multiplied
// back, singular matrices refused, rank-deficient least squares, per-worker
// slots.
#include "Source/Data/Platforms/Compensation/Compensation.h"
#include "Source/Data/Platforms/Compensation/Linpack.h"
#include "Source/Data/Platforms/Compensation/QRSolver.h"
#include "Tests/Source/FCSAndRelated/FCSRealFileSupport.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>
#include "Tests/Support/TestHelpers.h"

namespace {

// A dense matrix by rows, the way the tests think of it.
struct SolverTestMatrix {
    int rows = 0, cols = 0;
    std::vector<double> v;
    double& at(int r, int c) { return v[size_t(r) * cols + c]; }
    double at(int r, int c) const { return v[size_t(r) * cols + c]; }
    std::vector<double> ByColumns() const
    {
        std::vector<double> out(v.size());
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                out[size_t(c) * rows + r] = at(r, c);
        return out;
    }
    std::vector<double> Times(const std::vector<double>& x) const
    {
        std::vector<double> y(rows, 0.0);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                y[r] += at(r, c) * x[c];
        return y;
    }
};

SolverTestMatrix MakeSolverMatrix(int rows, int cols, std::vector<double> values)
{
    SolverTestMatrix m;
    m.rows = rows;
    m.cols = cols;
    m.v = std::move(values);
    return m;
}

// Largest |a - b| over largest |b|.
double SolverRelativeError(const std::vector<double>& a, const std::vector<double>& b)
{
    double diff = 0, scale = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        diff = std::max(diff, std::fabs(a[i] - b[i]));
        scale = std::max(scale, std::fabs(b[i]));
    }
    return scale > 0 ? diff / scale : diff;
}

// A square system with infinity-norm condition number below 100: each row
// strictly diagonally dominant with margin d (|off-diagonal| sum <= (1 - d)
// |diagonal|, d >= 0.02 bounds the condition by 2 / d), then rows shuffled so
// that pivoting has work to do. Extra rows (spectral detectors) are small
// random combinations, which keep the least-squares problem as well posed.
SolverTestMatrix SolverWellConditioned(std::mt19937& rng, int n, int extraRows)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    SolverTestMatrix m = MakeSolverMatrix(n + extraRows, n, std::vector<double>(size_t(n + extraRows) * n));
    for (int r = 0; r < n; ++r) {
        const double diagonal = (0.5 + unit(rng)) * (unit(rng) < 0.5 ? -1 : 1);
        const double margin = 0.02 + 0.98 * unit(rng);
        std::vector<double> off(n);
        double sum = 0;
        for (int c = 0; c < n; ++c)
            if (c != r)
                sum += off[c] = unit(rng);
        for (int c = 0; c < n; ++c)
            m.at(r, c) = c == r ? diagonal
                                : (sum > 0 ? off[c] / sum * (1 - margin) * std::fabs(diagonal) : 0) *
                                      (unit(rng) < 0.3 ? -1 : 1);
    }
    for (int r = n; r < n + extraRows; ++r)
        for (int c = 0; c < n; ++c)
            m.at(r, c) = 0.2 * unit(rng);
    std::vector<int> order(n);
    for (int i = 0; i < n; ++i)
        order[i] = i;
    std::shuffle(order.begin(), order.end(), rng);
    SolverTestMatrix shuffled = m;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            shuffled.at(r, c) = m.at(order[r], c);
    return shuffled;
}

std::vector<double> SolverByLU(const SolverTestMatrix& a, const std::vector<double>& y)
{
    std::vector<double> lu = a.ByColumns();
    std::vector<short> pivots(a.rows);
    Compensation::LUDecomposeChecked(lu.data(), short(a.rows), pivots.data(), "test");
    std::vector<double> x = y;
    Compensation::LUBackSubstitute(lu.data(), short(a.rows), pivots.data(), x.data());
    return x;
}

std::vector<double> SolverByQR(const SolverTestMatrix& a, const std::vector<double>& y, double* weights = nullptr,
                            double* offsets = nullptr)
{
    std::vector<double> byColumns = a.ByColumns();
    QRSolver solver(a.rows, a.cols, byColumns.data(), 1, weights, offsets, "test");
    std::vector<double> x(a.cols), measured = y;
    solver.Solve(measured.data(), x.data(), 0);
    EXPECT_EQ(measured, y) << "the measured values are only read";
    return x;
}

// The refusal every unusable matrix gets.
void ExpectSolverRefused(const std::function<void()>& call, const char* what)
{
    try {
        call();
        ADD_FAILURE() << what << ": accepted";
    } catch (const LException& e) {
        EXPECT_EQ(e.GetErrorCode(), kCompensationRefusedErr) << what;
        EXPECT_NE(e.GetErrorString().find("\"CD4 panel\""), std::string::npos) << what << ": " << e.GetErrorString();
    }
}

} // namespace

// Every route solves a's system for three amount vectors (one with leading
// zeros); multiplied back, each solution gives the measured values.
static void ExpectRoutesReproduceMeasured(const SolverTestMatrix& a, std::mt19937& rng)
{
    std::uniform_real_distribution<double> amount(-200.0, 5000.0);
    for (int trial = 0; trial < 3; ++trial) {
        std::vector<double> amounts(a.cols);
        for (double& v : amounts)
            v = amount(rng);
        if (trial == 2)
            std::fill(amounts.begin(), amounts.begin() + a.cols / 2, 0.0);
        const std::vector<double> measured = a.Times(amounts);
        std::vector<double> ones(a.rows, 1.0);
        const std::vector<double> byLU = SolverByLU(a, measured);
        const std::vector<double> byQR = SolverByQR(a, measured);
        const std::vector<double> byInverse = SolverByQR(a, measured, ones.data());
        EXPECT_LT(SolverRelativeError(a.Times(byLU), measured), 1e-9);
        EXPECT_LT(SolverRelativeError(a.Times(byQR), measured), 1e-9);
        EXPECT_LT(SolverRelativeError(a.Times(byInverse), measured), 1e-9);
        EXPECT_LT(SolverRelativeError(byQR, byLU), 1e-9);
    }
}

// Compensating with the spillover matrix computed from the real controls and
// applying the spillover again gives back what was measured.
TEST(CompensationSolvers, ReferenceMatrixSolutionsMultipliedBack)
{
    const std::string path = RealDataDir() + "/fcs/reference/compensation_spillover.json";
    if (!std::filesystem::exists(path))
        QY_FAIL_OR_SKIP_MISSING("reference matrix not present: " << path);
    FCSRealFiles::Json json;
    ASSERT_TRUE(FCSRealFiles::JsonReader(FCSRealFiles::ReadFile(path)).Read(json));
    const FCSRealFiles::Json* rows = json.Find("spillover_rows_stain_cols_channel");
    ASSERT_NE(rows, nullptr);
    const int n = int(rows->items.size());
    ASSERT_GE(n, 2);
    // Measured = spillover' . amounts: the system matrix is the transpose.
    SolverTestMatrix system = MakeSolverMatrix(n, n, std::vector<double>(size_t(n) * n));
    for (int stain = 0; stain < n; ++stain) {
        ASSERT_EQ(int(rows->items[stain].items.size()), n);
        for (int channel = 0; channel < n; ++channel)
            system.at(channel, stain) = rows->items[stain].items[channel].number;
    }
    std::mt19937 rng(1);
    ExpectRoutesReproduceMeasured(system, rng);
}

// The same for random matrices of 2 to 32 rows, condition number below 100.
TEST(CompensationSolvers, RandomMatrixSolutionsMultipliedBack)
{
    std::mt19937 rng(27);
    for (int n = 2; n <= 32; ++n) {
        SCOPED_TRACE(n);
        ExpectRoutesReproduceMeasured(SolverWellConditioned(rng, n, 0), rng);
    }
}

// Spectral systems (more detectors than unknowns), consistent and not: the
// QR and unit-weight inverse routes agree with each other, and a consistent
// system is reproduced.
TEST(CompensationSolvers, LeastSquaresRoutesAgreeOnSpectralSystems)
{
    std::mt19937 rng(1110);
    std::normal_distribution<double> noise(0.0, 5.0);
    for (auto [n, extra] : std::vector<std::pair<int, int>>{{2, 1}, {5, 3}, {20, 10}, {32, 16}}) {
        SCOPED_TRACE(n);
        const SolverTestMatrix a = SolverWellConditioned(rng, n, extra);
        std::vector<double> amounts(n);
        for (double& v : amounts)
            v = 1000 * (1 + noise(rng));
        const std::vector<double> measured = a.Times(amounts);
        std::vector<double> ones(a.rows, 1.0);
        EXPECT_LT(SolverRelativeError(a.Times(SolverByQR(a, measured)), measured), 1e-9);
        EXPECT_LT(SolverRelativeError(a.Times(SolverByQR(a, measured, ones.data())), measured), 1e-9);
        std::vector<double> noisy = measured;
        for (double& v : noisy)
            v += noise(rng);
        EXPECT_LT(SolverRelativeError(SolverByQR(a, noisy, ones.data()), SolverByQR(a, noisy)), 1e-9);
    }
}

// Weights and offsets of the inverse route: offsets o give the solution for
// y - o; the QR route ignores them; a detector weighted 0 plays no part.
TEST(CompensationSolvers, WeightsAndOffsets)
{
    std::mt19937 rng(7);
    const SolverTestMatrix a = SolverWellConditioned(rng, 4, 3);
    std::vector<double> y = {900, 120, 40, 700, 13, 55, 2};
    std::vector<double> offsets = {10, -3, 0.5, 20, 1, 2, 3};
    std::vector<double> ones(a.rows, 1.0), shifted(y.size());
    for (size_t i = 0; i < y.size(); ++i)
        shifted[i] = y[i] - offsets[i];
    EXPECT_LT(SolverRelativeError(SolverByQR(a, y, ones.data(), offsets.data()), SolverByQR(a, shifted, ones.data())), 1e-12);
    EXPECT_EQ(SolverByQR(a, y, nullptr, offsets.data()), SolverByQR(a, y));

    // A detector weighted 0 plays no part, whatever it measured.
    std::vector<double> weights(a.rows, 2.0);
    weights.back() = 0;
    const SolverTestMatrix six = MakeSolverMatrix(6, 4, std::vector<double>(a.v.begin(), a.v.begin() + 24));
    std::vector<double> ySix(y.begin(), y.begin() + 6), sixWeights(6, 2.0), yWithJunk = y;
    yWithJunk.back() = 1e9;
    EXPECT_LT(SolverRelativeError(SolverByQR(a, yWithJunk, weights.data()), SolverByQR(six, ySix, sixWeights.data())), 1e-12);
}

// Matrices that cannot be solved are refused with the code and a message
// naming the matrix, by the checked LU and by the weighted inverse; the QR
// route refuses values that are not finite.
TEST(CompensationSolvers, SingularMatricesAreRefused)
{
    const double nan = std::nan("");
    const double inf = HUGE_VAL;
    struct Case {
        const char* what;
        int n;
        std::vector<double> byRows;
    };
    const std::vector<Case> square = {
        {"row of zeros", 3, {1, 0.1, 0, 0, 0, 0, 0.2, 0.3, 1}},
        {"column of zeros", 3, {1, 0, 0.1, 0.2, 0, 0.3, 0.1, 0, 1}},
        {"two equal rows", 3, {1, 0.5, 0.2, 1, 0.5, 0.2, 0, 0.1, 1}},
        {"dependent rows", 3, {1, 2, 3, 2, 4, 6.5, 3, 6, 9.5}},
        {"not a number", 2, {1, nan, 0.1, 1}},
        {"infinite", 2, {1, 0.2, inf, 1}},
    };
    for (const Case& c : square) {
        const SolverTestMatrix a = MakeSolverMatrix(c.n, c.n, c.byRows);
        std::vector<double> lu = a.ByColumns();
        std::vector<short> pivots(c.n);
        ExpectSolverRefused([&] { Compensation::LUDecomposeChecked(lu.data(), short(c.n), pivots.data(), "CD4 panel"); },
                      c.what);
        std::vector<double> byColumns = a.ByColumns(), ones(c.n, 1.0);
        ExpectSolverRefused([&] { QRSolver(c.n, c.n, byColumns.data(), 2, ones.data(), nullptr, "CD4 panel"); }, c.what);
    }
    // Spectral: two equal fluorochrome columns, all weights 0, a weight or an
    // offset that is not finite.
    SolverTestMatrix twins = MakeSolverMatrix(3, 2, {1, 1, 0.2, 0.2, 0.1, 0.1});
    std::vector<double> cols = twins.ByColumns();
    std::vector<double> zero(3, 0.0), badWeight = {1, nan, 1}, ones(3, 1.0), badOffset = {0, inf, 0};
    ExpectSolverRefused([&] { QRSolver(3, 2, cols.data(), 1, ones.data(), nullptr, "CD4 panel"); }, "equal columns");
    SolverTestMatrix fine = MakeSolverMatrix(3, 2, {1, 0.1, 0.2, 1, 0.1, 0.3});
    std::vector<double> fineCols = fine.ByColumns();
    ExpectSolverRefused([&] { QRSolver(3, 2, fineCols.data(), 1, zero.data(), nullptr, "CD4 panel"); }, "weights 0");
    ExpectSolverRefused([&] { QRSolver(3, 2, fineCols.data(), 1, badWeight.data(), nullptr, "CD4 panel"); }, "weight NaN");
    ExpectSolverRefused([&] { QRSolver(3, 2, fineCols.data(), 1, ones.data(), badOffset.data(), "CD4 panel"); },
                  "offset inf");
    std::vector<double> nanCols = fineCols;
    nanCols[4] = nan;
    ExpectSolverRefused([&] { QRSolver(3, 2, nanCols.data(), 1, nullptr, nullptr, "CD4 panel"); }, "QR with NaN");
}

// The unchecked factorisation keeps its own rules: a zero pivot becomes
// 5e-10 and the work completes; a row of zeros is a failed internal check.
TEST(CompensationSolvers, PlainLUDecomposeReplacesZeroPivotsAndChecksZeroRows)
{
    // The leading 2 x 2 block is singular.
    const SolverTestMatrix a = MakeSolverMatrix(3, 3, {1, 2, 0, 2, 4, 0, 0, 0, 1});
    std::vector<double> lu = a.ByColumns();
    std::vector<short> pivots(3);
    Compensation::LUDecompose(lu.data(), 3, pivots.data());
    EXPECT_EQ(lu[1 + 3 * 1], 5e-10);
    for (double v : lu)
        EXPECT_TRUE(std::isfinite(v));

    TheFailedCheckDouble().Reset();
    const SolverTestMatrix zeroRow = MakeSolverMatrix(2, 2, {1, 0.5, 0, 0});
    lu = zeroRow.ByColumns();
    try {
        Compensation::LUDecompose(lu.data(), 2, pivots.data());
        ADD_FAILURE() << "no failed check";
    } catch (const LException& e) {
        EXPECT_EQ(e.GetErrorCode(), kAssertionFailedException);
    }
    ASSERT_EQ(TheFailedCheckDouble().reports.size(), 1u);
    EXPECT_EQ(TheFailedCheckDouble().reports[0].expression, "aamax != 0");
    TheFailedCheckDouble().Reset();
}

// Nearly singular but regular systems are solved, not refused: the residual
// stays at rounding level even where the solution itself is large.
TEST(CompensationSolvers, NearlySingularSystemsAreSolved)
{
    for (double eps : {1e-6, 1e-9, 1e-12}) {
        SCOPED_TRACE(eps);
        const SolverTestMatrix a = MakeSolverMatrix(3, 3, {1, 1, 0.2, 1, 1 + eps, 0.2, 0.1, 0.3, 1});
        const std::vector<double> y = {1000, 1001, 50};
        for (const std::vector<double>& x : {SolverByLU(a, y), SolverByQR(a, y)}) {
            double xScale = 0;
            for (double v : x) {
                EXPECT_TRUE(std::isfinite(v));
                xScale = std::max(xScale, std::fabs(v));
            }
            const std::vector<double> back = a.Times(x);
            for (int i = 0; i < 3; ++i)
                EXPECT_LE(std::fabs(back[i] - y[i]), 1e-12 * std::max(xScale, 1000.0));
        }
    }
}

// Rank-deficient least squares: a column of zeros is moved last and gets 0;
// a repeated column makes the rank drop by one and the fit stays exact.
TEST(CompensationSolvers, RankDeficientQRZeroesTheSurplusComponents)
{
    // Column 1 (of 0..2) is all zero.
    const SolverTestMatrix zeroColumn = MakeSolverMatrix(4, 3, {1, 0, 0.1, 0.2, 0, 1, 0.3, 0, 0.2, 0.1, 0, 0.4});
    std::vector<double> cols = zeroColumn.ByColumns();
    QRSolver solver(4, 3, cols.data(), 1, nullptr, nullptr);
    EXPECT_EQ(solver.GetRank(), 2);
    const std::vector<double> y = zeroColumn.Times({300, 999, -40});
    std::vector<double> x(3);
    std::vector<double> yCopy = y;
    solver.Solve(yCopy.data(), x.data(), 0);
    EXPECT_EQ(x[1], 0.0);
    EXPECT_NEAR(x[0], 300, 1e-9);
    EXPECT_NEAR(x[2], -40, 1e-9);

    // Columns 0 and 2 equal: rank 2, a fit that reproduces y.
    const SolverTestMatrix twins = MakeSolverMatrix(4, 3, {1, 0.2, 1, 0.3, 1, 0.3, 0.1, 0.5, 0.1, 0.2, 0.1, 0.2});
    cols = twins.ByColumns();
    QRSolver twinSolver(4, 3, cols.data(), 1, nullptr, nullptr);
    EXPECT_EQ(twinSolver.GetRank(), 2);
    const std::vector<double> yt = twins.Times({100, 50, 20});
    yCopy = yt;
    twinSolver.Solve(yCopy.data(), x.data(), 0);
    EXPECT_TRUE(x[0] == 0.0 || x[2] == 0.0);
    EXPECT_LT(SolverRelativeError(twins.Times(x), yt), 1e-12);

    // All zero: rank 0, solution 0.
    std::vector<double> zeros(6, 0.0);
    QRSolver none(3, 2, zeros.data(), 1, nullptr, nullptr);
    EXPECT_EQ(none.GetRank(), 0);
    std::vector<double> y3 = {1, 2, 3}, x2 = {7, 7};
    none.Solve(y3.data(), x2.data(), 0);
    EXPECT_EQ(x2, (std::vector<double>{0, 0}));
}

// Every slot holds its own factors: all slots solve alike, and workers on
// different slots at once do not disturb each other.
TEST(CompensationSolvers, SlotsSolveAlikeAndConcurrently)
{
    std::mt19937 rng(3);
    const SolverTestMatrix a = SolverWellConditioned(rng, 20, 10);
    std::vector<double> cols = a.ByColumns();
    constexpr int kSlots = 4;
    QRSolver solver(a.rows, a.cols, cols.data(), kSlots, nullptr, nullptr);
    std::vector<std::vector<double>> inputs(200, std::vector<double>(a.rows));
    std::uniform_real_distribution<double> value(0, 1000);
    for (auto& y : inputs)
        for (double& v : y)
            v = value(rng);
    std::vector<std::vector<double>> expected;
    for (auto& y : inputs) {
        std::vector<double> x(a.cols);
        solver.Solve(y.data(), x.data(), 0);
        expected.push_back(x);
    }
    std::vector<std::vector<std::vector<double>>> got(kSlots);
    std::vector<std::thread> workers;
    for (int s = 0; s < kSlots; ++s)
        workers.emplace_back([&, s] {
            for (int round = 0; round < 20; ++round)
                for (auto& y : inputs) {
                    std::vector<double> x(a.cols);
                    solver.Solve(y.data(), x.data(), s);
                    if (round == 19)
                        got[s].push_back(x);
                }
        });
    for (auto& t : workers)
        t.join();
    for (int s = 0; s < kSlots; ++s)
        EXPECT_EQ(got[s], expected) << "slot " << s;
}

// The single-precision inverse used for keyword matrices.
TEST(CompensationSolvers, InvertInPlace)
{
    std::vector<float> identity = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::vector<float> m = identity;
    EXPECT_TRUE(Compensation::Invert(m.data(), 3));
    EXPECT_EQ(m, identity);

    std::vector<float> zeroFirst = {0, 1, 1, 0};
    EXPECT_FALSE(Compensation::Invert(zeroFirst.data(), 2));
    for (float v : zeroFirst)
        EXPECT_TRUE(std::isfinite(v));

    const std::vector<float> spill = {1, 0.24f, 0.03f, 0.008f, 1, 0.14f, 0.015f, 0.18f, 1};
    m = spill;
    ASSERT_TRUE(Compensation::Invert(m.data(), 3));
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            double s = 0;
            for (int k = 0; k < 3; ++k)
                s += double(spill[r * 3 + k]) * m[k * 3 + c];
            EXPECT_NEAR(s, r == c ? 1 : 0, 1e-6);
        }
}

// The classic kernels' own conventions the solver relies on.
TEST(CompensationSolvers, LinpackConventions)
{
    double big[] = {3e300, 4e300};
    EXPECT_DOUBLE_EQ(dnrm2(2, big, 1), 5e300);   // no overflow
    double one[] = {-2.5};
    EXPECT_EQ(dnrm2(1, one, 1), 2.5);
    EXPECT_EQ(dnrm2(0, one, 1), 0.0);
    double strided[] = {3, 99, 4};
    EXPECT_DOUBLE_EQ(dnrm2(2, strided, 2), 5.0);

    // Column norms 1, 3, 2: pivoting takes them as 2, 3, 1 (one-based).
    double x[] = {1, 0, 0, 0, 3, 0, 0, 0, 2};
    int jpvt[3] = {0, 0, 0};
    double qraux[3], work[3];
    dqrdc(x, 3, 3, 3, qraux, jpvt, work, 1);
    EXPECT_EQ(std::vector<int>(jpvt, jpvt + 3), (std::vector<int>{2, 3, 1}));
    EXPECT_DOUBLE_EQ(std::fabs(x[0]), 3.0);

    // An initial column stays first whatever its norm; a final one last.
    double y[] = {1, 0, 0, 0, 3, 0, 0, 0, 2};
    int fixed[3] = {1, 0, -1};
    dqrdc(y, 3, 3, 3, qraux, fixed, work, 1);
    EXPECT_EQ(std::vector<int>(fixed, fixed + 3), (std::vector<int>{1, 2, 3}));

    // A zero diagonal met in the triangular solve is reported by index.
    double r[] = {2, 0, 0, 0};
    double q[2] = {0, 0}, rhs[2] = {1, 1}, qty[2], b[2];
    EXPECT_EQ(dqrsl(r, 2, 2, 2, q, rhs, nullptr, qty, b, nullptr, nullptr, 100), 2);
}

namespace {

// Events solved side by side through LU factors hold the very bits of each
// event solved alone, on every instruction set this processor has (the
// baseline among them): sizes around the vector widths, spills of both
// signs, leading zeros and NaN (which start nothing), infinities later on.
TEST(CompensationSolvers, EventsSideBySideHoldTheBitsOfEventsAlone)
{
    constexpr long kWidth = 64;
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> spill(-0.2, 0.4), value(0.0, 5000.0);
    std::vector<int64_t> targets = hwy::SupportedAndGeneratedTargets();
    ASSERT_FALSE(targets.empty());
    for (const long n : {1L, 2L, 3L, 8L, 9L, 20L, 33L}) {
        SCOPED_TRACE(n);
        std::vector<double> a(static_cast<size_t>(n * n));
        for (long i = 0; i < n; ++i)
            for (long j = 0; j < n; ++j) a[size_t(i + j * n)] = i == j ? 1.0 + spill(rng) : spill(rng) / double(n);
        std::vector<short> indx(static_cast<size_t>(n));
        Compensation::LUDecompose(a.data(), short(n), indx.data());
        std::vector<double> rowsOf(static_cast<size_t>(n * n));
        for (long i = 0; i < n; ++i)
            for (long j = 0; j < n; ++j) rowsOf[size_t(i * n + j)] = a[size_t(i + j * n)];
        std::vector<double> events(static_cast<size_t>(n * kWidth));
        for (long b = 0; b < kWidth; ++b) {
            const long zeros = b % 4 == 0 ? b / 4 % (n + 1) : 0;
            for (long j = 0; j < n; ++j) {
                double x = j < zeros ? 0.0 : value(rng);
                if (j < zeros && b % 8 == 4) x = std::numeric_limits<double>::quiet_NaN();
                if (j == zeros + 1 && b % 16 == 12) x = std::numeric_limits<double>::infinity();
                events[size_t(j * kWidth + b)] = x;
            }
        }
        std::vector<double> expected(events.size());
        for (long b = 0; b < kWidth; ++b) {
            std::vector<double> one(static_cast<size_t>(n));
            for (long j = 0; j < n; ++j) one[size_t(j)] = events[size_t(j * kWidth + b)];
            Compensation::LUBackSubstitute(a.data(), short(n), indx.data(), one.data());
            for (long j = 0; j < n; ++j) expected[size_t(j * kWidth + b)] = one[size_t(j)];
        }
        for (const int64_t target : targets) {
            SCOPED_TRACE(hwy::TargetName(target));
            alignas(64) double got[33 * kWidth];
            std::copy(events.begin(), events.end(), got);
            hwy::SetSupportedTargetsForTest(target);
            hwy::GetChosenTarget().Update(hwy::SupportedTargets());
            Compensation::LUSolveEvents(rowsOf.data(), n, indx.data(), got, kWidth);
            hwy::SetSupportedTargetsForTest(0);
            hwy::GetChosenTarget().Update(hwy::SupportedTargets());
            int differ = 0;
            std::string first;
            for (long b = 0; b < kWidth; ++b)
                for (long j = 0; j < n; ++j) {
                    const size_t k = size_t(j * kWidth + b);
                    if (std::memcmp(&got[k], &expected[k], sizeof(double)) == 0) continue;
                    if (differ++ == 0)
                        first = "event " + std::to_string(b) + " value " + std::to_string(j) + ": " +
                                std::to_string(got[k]) + " instead of " + std::to_string(expected[k]);
                }
            EXPECT_EQ(differ, 0) << first;
        }
    }
}

}  // namespace

namespace {

// A log scale's table as the parameters make it: every stride-th channel of
// range channels over decades from offset.
std::vector<double> LogScaleTable(UInt32 range, float decades, double offset, SInt32 stride)
{
    std::vector<double> t;
    for (UInt32 c = 0; c <= range; c += static_cast<UInt32>(stride))
        t.push_back(offset * std::pow(10.0, double(float(c) * decades / float(range))));
    return t;
}

// The channel of v through table[0 .. last] by plain search: the last
// index whose value is not above v.
UInt16 SearchedChannel(const std::vector<double>& t, long last, SInt32 stride, UInt32 top, double v)
{
    double channel = 0.0;
    if (v >= t[size_t(last)])
        channel = double(last) * stride;
    else if (v >= t[1])
        channel = double(std::upper_bound(t.begin() + 1, t.begin() + last + 1, v) - t.begin() - 1) * stride;
    channel = std::floor(channel + 0.01);
    return static_cast<UInt16>(std::min(channel, double(top)));
}

// The fit's log2 stays within its stated error over whole octaves, below
// and above 1.
TEST(CompensationSolvers, LogFitLog2KeepsItsError)
{
    const Compensation::LogFit unit{1.0, 0.0, 0.0};
    double worst = 0.0;
    for (const double octave : {0.125, 1.0, 1024.0})
        for (int i = 0; i <= 1 << 18; ++i) {
            const double x = octave * (1.0 + double(i) / double(1 << 18));
            worst = std::max(worst, std::fabs(Compensation::LogFitIndex(unit, x) - std::log2(x)));
        }
    EXPECT_LE(worst, Compensation::kLogFitLog2Error);
}

// Values converted through a log fit take the channel a search of the table
// gives, on every instruction set: each table value, the values next to it
// both ways, values between, and those off either end, negative or not
// numbers. The fit goes through floats where the table's values are floats
// too. Tables that are not log-like get no fit.
TEST(CompensationSolvers, LogFitChannelsAreThoseOfTheTableSearch)
{
    const struct {
        UInt32 range;
        float decades;
        double offset;
        SInt32 stride;
        bool single;
    } scales[] = {{1024, 4.0f, 1.0, 1, true},     {1024, 4.5f, 10.0, 1, true}, {262144, 5.0f, 1.0, 64, true},
                  {65536, 4.0f, 1.0, 16, true},   {4096, 6.0f, 0.001, 1, true}, {1024, 4.0f, 1e-300, 1, false},
                  {1024, 4.0f, 1e35, 1, false}};
    std::vector<int64_t> targets = hwy::SupportedAndGeneratedTargets();
    ASSERT_FALSE(targets.empty());
    std::mt19937 rng(23);
    for (const auto& scale : scales) {
        SCOPED_TRACE(std::to_string(scale.range) + " channels, " + std::to_string(scale.decades) + " decades");
        const std::vector<double> t = LogScaleTable(scale.range, scale.decades, scale.offset, scale.stride);
        const long last = static_cast<long>(scale.range / UInt32(scale.stride)) - 1;
        const UInt32 top = std::min<UInt32>(scale.range, 65536) - 1;
        Compensation::LogFit fit;
        ASSERT_TRUE(Compensation::FitLogTable(t.data(), last, fit));
        EXPECT_EQ(fit.single, scale.single);
        std::vector<double> values = {0.0, -0.0, -1.0, t[0], std::numeric_limits<double>::quiet_NaN(),
                                      std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                      std::numeric_limits<double>::denorm_min(), t[size_t(last)] * 2, 1e300};
        for (long k = 1; k <= last; ++k) {
            const double v = t[size_t(k)];
            values.push_back(v);
            values.push_back(std::nextafter(v, 0.0));
            values.push_back(std::nextafter(v, 2 * v));
            values.push_back(std::uniform_real_distribution<double>(t[size_t(k - 1)], v)(rng));
            // Floats next to the step, which the single-precision fit may
            // round onto it, and anything from below the table to past it.
            values.push_back(double(std::nextafter(float(v), 0.0f)));
            values.push_back(double(std::nextafter(float(v), 3e38f)));
            values.push_back(std::uniform_real_distribution<double>(-t[size_t(last)], 2 * t[size_t(last)])(rng));
        }
        while (values.size() % 64 != 0) values.push_back(t[1]);   // no tail left to the search by buckets
        std::vector<UInt16> expected(values.size());
        for (size_t i = 0; i < values.size(); ++i) expected[i] = SearchedChannel(t, last, scale.stride, top, values[i]);
        for (const int64_t target : targets) {
            SCOPED_TRACE(hwy::TargetName(target));
            std::vector<UInt16> got(values.size(), 0xFFFF);
            hwy::SetSupportedTargetsForTest(target);
            hwy::GetChosenTarget().Update(hwy::SupportedTargets());
            Compensation::TableValuesToChannels(values.data(), long(values.size()), t.data(), last, nullptr, 0, 0, 0,
                                                scale.stride, top, &fit, got.data());
            hwy::SetSupportedTargetsForTest(0);
            hwy::GetChosenTarget().Update(hwy::SupportedTargets());
            size_t differ = 0, first = 0;
            for (size_t i = 0; i < values.size(); ++i)
                if (got[i] != expected[i] && differ++ == 0) first = i;
            EXPECT_EQ(differ, 0u) << "first at " << values[first] << ": " << got[first] << " instead of "
                                  << expected[first];
        }
    }
    Compensation::LogFit fit;
    std::vector<double> linear(1025), flat = LogScaleTable(1024, 4.0f, 1.0, 1);
    for (size_t c = 0; c < linear.size(); ++c) linear[c] = double(c) + 1.0;
    flat[500] = flat[501];
    EXPECT_FALSE(Compensation::FitLogTable(linear.data(), 1023, fit));
    EXPECT_FALSE(Compensation::FitLogTable(flat.data(), 1023, fit));
}

}  // namespace

namespace {

// Tables of 4096 steps an output may carry: log, biexponential (crossing
// zero, with a run of zeros in one), and spans so wide that the buckets
// must fold more than the least nonzero magnitude.
std::vector<double> BucketTestTable(int kind)
{
    std::vector<double> t(4097);
    for (size_t c = 0; c < t.size(); ++c) {
        const double x = double(c);
        switch (kind) {
        case 0: t[c] = std::pow(10.0, x * 4.5 / 4096.0); break;
        case 1: t[c] = 110.0 * std::sinh((x - 400.0) / 500.0) * (x > 400.0 ? 1.0 + (x - 400.0) / 800.0 : 1.0); break;
        case 2: t[c] = c >= 400 && c <= 410 ? 0.0 : 30.0 * std::sinh((x - 405.0) / 300.0); break;
        case 3: t[c] = x < 2048 ? -std::pow(10.0, (2048.0 - x) * 300.0 / 2048.0 - 300.0) : std::pow(10.0, (x - 2048.0) * 300.0 / 2048.0 - 300.0); break;
        default: t[c] = x < 1000 ? -1e-200 * (1000.0 - x) : 1e-200 + (x - 1000.0) * 50.0; break;
        }
    }
    return t;
}

}  // namespace

// Values through the buckets of a table take the channel a search of the
// table gives, on every instruction set, whether the table stays above zero
// or reaches below it: each table value, the values next to it both ways,
// values between, zeros of either sign, and values off either end or not
// numbers. Tables the buckets cannot serve are refused.
TEST(CompensationSolvers, BucketedChannelsAreThoseOfTheTableSearch)
{
    const char* kinds[] = {"log", "biexponential", "biexponential with a run of zeros", "300 octaves either side of zero",
                           "tiny magnitudes below zero"};
    std::vector<int64_t> targets = hwy::SupportedAndGeneratedTargets();
    ASSERT_FALSE(targets.empty());
    std::mt19937 rng(29);
    for (int kind = 0; kind < 5; ++kind) {
        SCOPED_TRACE(kinds[kind]);
        const std::vector<double> t = BucketTestTable(kind);
        for (size_t k = 2; k < 4096; ++k) ASSERT_GE(t[k], t[k - 1]) << k;
        const long last = 4095;
        const UInt32 top = 4095;
        Compensation::OutputBuckets buckets;
        ASSERT_TRUE(Compensation::MakeOutputBuckets(t.data(), 4096, buckets));
        EXPECT_LE(buckets.first.size(), 65536u);
        const std::vector<SInt64> wide(buckets.first.begin(), buckets.first.end());
        // The most channels a walk from a bucket goes up.
        SInt64 most = last - 1 - wide.back();
        for (size_t b = 1; b < wide.size(); ++b) most = std::max(most, wide[b] - wide[b - 1]);
        std::vector<double> values = {0.0, -0.0, -1.0, t[0], std::numeric_limits<double>::quiet_NaN(),
                                      std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                      std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::denorm_min(),
                                      t[size_t(last)] * 2, -1e300, 1e300};
        for (long k = 1; k <= last; ++k) {
            const double v = t[size_t(k)];
            values.push_back(v);
            values.push_back(std::nextafter(v, -1e308));
            values.push_back(std::nextafter(v, 1e308));
            values.push_back(std::uniform_real_distribution<double>(t[size_t(k - 1)], v)(rng));
            values.push_back(std::uniform_real_distribution<double>(t[1] * 1.5 - 1.0, t[size_t(last)] * 1.5)(rng));
        }
        std::vector<UInt16> expected(values.size());
        for (size_t i = 0; i < values.size(); ++i) expected[i] = SearchedChannel(t, last, 1, top, values[i]);
        for (const int64_t target : targets) {
            for (const SInt32 steps : {0, 1, 2}) {
                if (steps != 0 && most > steps) continue;
                SCOPED_TRACE(std::string(hwy::TargetName(target)) + " steps " + std::to_string(steps));
                std::vector<UInt16> got(values.size(), 0xFFFF);
                hwy::SetSupportedTargetsForTest(target);
                hwy::GetChosenTarget().Update(hwy::SupportedTargets());
                Compensation::TableValuesToChannels(values.data(), long(values.size()), t.data(), last, wide.data(),
                                                    buckets.low, buckets.fold, steps, 1, top, nullptr, got.data());
                hwy::SetSupportedTargetsForTest(0);
                hwy::GetChosenTarget().Update(hwy::SupportedTargets());
                size_t differ = 0, first = 0;
                for (size_t i = 0; i < values.size(); ++i)
                    if (got[i] != expected[i] && differ++ == 0) first = i;
                EXPECT_EQ(differ, 0u) << "first at " << values[first] << ": " << got[first] << " instead of "
                                      << expected[first];
            }
        }
    }
    // Refused: a count of steps that is not a power of two, a falling step,
    // a value that is not finite, a table of zeros.
    std::vector<double> falling = BucketTestTable(1), infinite = BucketTestTable(1), zeros(4097, 0.0);
    falling[2000] = falling[1998];
    infinite[4095] = std::numeric_limits<double>::infinity();
    Compensation::OutputBuckets buckets;
    EXPECT_FALSE(Compensation::MakeOutputBuckets(BucketTestTable(1).data(), 3000, buckets));
    EXPECT_FALSE(Compensation::MakeOutputBuckets(falling.data(), 4096, buckets));
    EXPECT_FALSE(Compensation::MakeOutputBuckets(infinite.data(), 4096, buckets));
    EXPECT_FALSE(Compensation::MakeOutputBuckets(zeros.data(), 4096, buckets));
}
