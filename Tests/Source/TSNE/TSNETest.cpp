/*
 * Tests the t-SNE engine stage by stage: neighbour search, affinities, gradient, whole runs,
 * refused settings and the quadtree behind the approximate gradient. Several stages are held
 * against a slow reference worked out here in double, such as sorted distances to all points or a
 * gradient over all pairs. TsneSetUp calls Initialize, after which a test runs Iterate on the same
 * Y or asks ComputeGradient about a layout. Affinities are read as compressed rows: row i takes
 * the entries from RowStart()[i] up to, but not including, RowStart()[i + 1] in both Neighbours
 * and Affinities. Fixed seeds make the data repeat from run to run.
 */
#include "Source/Data/TSNE/TSNE.h"

#include "Platform/Toolbox/MacErrors.h"
#include "Platform/Toolbox/MacException.h"
#include "Source/Data/TSNE/SPTree.h"
#include "Source/Data/TSNE/VPTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

TSArray<float> TsneArrayOf(const std::vector<float>& v)
{
    TSArray<float> a;
    a.ExpandTo(static_cast<SInt32>(v.size()));
    // The last element is touched so that the array reaches over all values before the raw copy;
    // an empty vector has no last element, hence the test.
    if (!v.empty()) (void)a[static_cast<SInt32>(v.size() - 1)];
    std::copy(v.begin(), v.end(), a.GetData());
    return a;
}

std::vector<float> TsneVectorOf(const TSArray<float>& a) { return std::vector<float>(a.GetData(), a.GetData() + a.GetCount()); }

// Blobs well apart in D dimensions, perBlob points each; rows in blob order.
std::vector<float> TsneBlobs(int blobs, int perBlob, int D, float spread, unsigned seed)
{
    std::mt19937 rng(seed);
    // Blob b is centred at 10 * (1 + b / D) on axis b % D and at 0 on the others. With D = 2, blob
    // 3 lies at 20 on axis 1. Rows come blob by blob, so row i belongs to blob i / perBlob, which
    // the separation test relies on.
    std::normal_distribution<float> g(0.0f, spread);
    std::vector<float> x;
    for (int b = 0; b < blobs; ++b)
        for (int i = 0; i < perBlob; ++i)
            for (int d = 0; d < D; ++d) x.push_back(g(rng) + (d == b % D ? 10.0f * static_cast<float>(1 + b / D) : 0.0f));
    return x;
}

// Whole channel values: many exact ties and some duplicate rows.
std::vector<float> TsneChannels(int N, int D, int levels, unsigned seed)
{
    std::mt19937 rng(seed);
    // Both bounds are included, so this gives exactly the whole numbers 0 to levels - 1. Few
    // levels and few columns make equal distances and repeated rows likely.
    std::uniform_int_distribution<int> u(0, levels - 1);
    std::vector<float> x(static_cast<size_t>(N * D));
    for (float& v : x) v = static_cast<float>(u(rng));
    return x;
}

// The default perplexity of 10 asks for 30 neighbours, so a test using it needs at least 31
// points. Perplexity has to stay the first member, because the refusal test writes
// TsneSettings{30.0f}.
struct TsneSettings {
    float perplexity = 10.0f;
    float theta = 0.5f;
    float exaggeration = 12.0f;
    long exaggerationEnd = 100;
    long momentumSwitch = 100;
    // These three choose the start: pair keeps the layout already in Y, pc takes principal
    // components, and with all three false the points are placed by rank.
    bool random = true;
    bool pc = false;
    bool pair = false;
    long seed = 42;
};

// The output always has two dimensions, so Y holds 2N values, x and y of each point in turn. The
// momenta 0.5 and 0.8 are fixed here, and the momentum test expects just these.
OSErr TsneSetUp(TSNE& engine, std::vector<float> x, long N, long D, TSArray<float>& Y, const TsneSettings& s = {})
{
    // X is destroyed when this function returns, so the engine must have taken what it needs from
    // it during Initialize.
    TSArray<float> X = TsneArrayOf(x);
    return engine.Initialize(X, N, D, 2, s.theta, s.perplexity, s.seed, Y, 1000, s.exaggerationEnd, s.momentumSwitch,
                             0.5f, 0.8f, s.exaggeration, 200.0f, s.random, s.pc, s.pair);
}

float TsneAffinity(const TSNE& e, UInt32 i, UInt32 j)
{
    // A linear search of row i. A pair that is not stored reads as 0, so in the symmetry test a
    // missing mirror entry shows up as an inequality with any positive affinity.
    const auto& rs = e.RowStart();
    for (UInt32 k = rs[i]; k < rs[i + 1]; ++k)
        if (e.Neighbours()[k] == j) return e.Affinities()[k];
    return 0.0f;
}

// The gradient over all pairs, in double, of layout y with the engine's P;
// the norm of its repulsive part into repulsionNorm.
std::vector<double> TsneExactGradient(const TSNE& e, const std::vector<float>& y, double& repulsionNorm)
{
    const long N = e.GetN();
    std::vector<double> attr(static_cast<size_t>(2 * N), 0.0), rep(static_cast<size_t>(2 * N), 0.0);
    // One row of P spread out over all N columns, so that the inner loop can look up any j
    // directly. Only the entries that were set are cleared again after each point, which avoids
    // refilling N values.
    std::vector<double> row(static_cast<size_t>(N), 0.0);
    double Z = 0.0;
    for (long i = 0; i < N; ++i) {
        const auto& rs = e.RowStart();
        // Affinities() does not include the exaggeration, so this reference matches an engine
        // whose exaggeration is 1.
        for (UInt32 k = rs[i]; k < rs[i + 1]; ++k) row[e.Neighbours()[k]] = e.Affinities()[k];
        for (long j = 0; j < N; ++j) {
            // A point paired with itself would give q = 1 and add 1 to Z for each point without
            // exerting any force.
            if (i == j) continue;
            const double dx = y[2 * i] - y[2 * j], dy = y[2 * i + 1] - y[2 * j + 1];
            const double q = 1.0 / (1.0 + dx * dx + dy * dy);
            // Z runs over ordered pairs, so each pair counts twice. Two points at distance 1 have
            // q = 0.5 each way and Z = 1.
            Z += q;
            rep[2 * i] += q * q * dx;
            rep[2 * i + 1] += q * q * dy;
            attr[2 * i] += row[j] * q * dx;
            attr[2 * i + 1] += row[j] * q * dy;
        }
        for (UInt32 k = rs[i]; k < rs[i + 1]; ++k) row[e.Neighbours()[k]] = 0.0;
    }
    std::vector<double> g(static_cast<size_t>(2 * N));
    repulsionNorm = 0.0;
    for (size_t k = 0; k < g.size(); ++k) {
        // Z is complete only after all pairs, so the repulsion is divided here and not in the
        // loop. The factor 4 of the textbook gradient is left out, and ComputeGradient has to be
        // on this same scale.
        g[k] = attr[k] - rep[k] / Z;
        repulsionNorm += (rep[k] / Z) * (rep[k] / Z);
    }
    repulsionNorm = std::sqrt(repulsionNorm);
    return g;
}

// Installs pool workers for the scope when the test program has none.
class TsnePoolScope {
public:
    TsnePoolScope() : fSaved(gMPTaskController)
    {
        // An existing pool is left in place and used. Only without one are four workers started,
        // and they live as long as this object.
        if (gMPTaskController == nullptr) {
            fPool = std::make_unique<MPTaskController>(false);
            fPool->Initialize(true, 4);
            gMPTaskController = fPool.get();
        }
    }
    // The body runs before the members are destroyed, so the global lets go of the pool before
    // fPool deletes it.
    ~TsnePoolScope() { gMPTaskController = fSaved; }

private:
    MPTaskController* fSaved;
    std::unique_ptr<MPTaskController> fPool;
};

}  // namespace

// ---- nearest neighbours --------------------------------------------------------------------------

TEST(TSNEVPTree, NeighboursEqualBruteForce)
{
    struct Case {
        const char* name;
        std::vector<float> x;
        long N, D, k;
    };
    // The cases cover distances that are nearly all different, heavy ties, the smallest k, and k =
    // N, where the search has to return the whole set including the query point itself.
    const std::vector<Case> cases = {
        {"continuous 3-D, k 10", TsneBlobs(3, 100, 3, 2.0f, 1), 300, 3, 10},
        {"channels with ties 4-D, k 31", TsneChannels(400, 4, 6, 2), 400, 4, 31},
        {"channels with ties 10-D, k 91", TsneChannels(300, 10, 3, 3), 300, 10, 91},
        {"k 1", TsneBlobs(2, 50, 2, 1.0f, 4), 100, 2, 1},
        {"k as large as N", TsneBlobs(1, 20, 2, 1.0f, 5), 20, 2, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSNERandom rng(7);
        VPTree tree;
        tree.Build(c.x.data(), c.N, c.D, rng);
        // Both buffers are reused for all queries of a case, so results left from the previous
        // point must not leak into the next; the size check below would notice extra entries.
        std::vector<VPNeighbour> found, scratch;
        for (long n = 0; n < c.N; ++n) {
            std::vector<std::pair<double, UInt32>> all;
            // j = n is not left out, since the tree is also asked about a point it contains and
            // finds it at distance 0.
            for (long j = 0; j < c.N; ++j) {
                double s = 0.0;
                for (long d = 0; d < c.D; ++d) {
                    // Each value is widened to double before the subtraction and the squares are
                    // added in column order, because the tree's distance2 is compared for exact
                    // equality.
                    const double t = double(c.x[n * c.D + d]) - double(c.x[j * c.D + d]);
                    s += t * t;
                }
                all.push_back({s, static_cast<UInt32>(j)});
            }
            // Pairs sort by distance and then by index. This fixes the order the tree must give to
            // ties: of points 9 and 3 at the same distance, 3 comes first.
            std::sort(all.begin(), all.end());
            tree.Search(&c.x[n * c.D], c.k, found, scratch);
            ASSERT_EQ(found.size(), static_cast<size_t>(c.k));
            for (long m = 0; m < c.k; ++m) {
                ASSERT_EQ(found[m].index, all[m].second) << "point " << n << " rank " << m;
                ASSERT_EQ(found[m].distance2, all[m].first);
            }
        }
    }
}

// ---- affinities ----------------------------------------------------------------------------------

TEST(TSNEAffinities, EachRowHasTheEntropyOfThePerplexity)
{
    const long N = 400, D = 5;
    std::vector<float> x = TsneBlobs(4, 100, D, 1.5f, 11);
    for (const float perplexity : {5.0f, 10.0f, 30.0f}) {
        SCOPED_TRACE(perplexity);
        TSNE engine;
        const long K = TSNE::NeighbourCount(perplexity);
        // This is called directly, without Initialize, so the rows are read before they are made
        // symmetric. Each has exactly K entries, and row n starts at n * K.
        engine.computeGaussianPerplexity(x.data(), N, D, perplexity, K);
        ASSERT_EQ(engine.RowStart()[N], static_cast<UInt32>(N * K));
        for (long n = 0; n < N; ++n) {
            // The perplexity is e to the power of the entropy H, taken with the natural logarithm.
            // For perplexity 10 each row must reach ln 10, about 2.3026.
            double H = 0.0, sum = 0.0;
            for (long m = 0; m < K; ++m) {
                const double p = engine.Affinities()[n * K + m];
                sum += p;
                // An affinity that underflows to 0 adds nothing to the entropy; without the test,
                // 0 times the logarithm of 0 would turn H into NaN.
                if (p > 0) H -= p * std::log(p);
                ASSERT_NE(engine.Neighbours()[n * K + m], static_cast<UInt32>(n)) << "a point is its own neighbour";
            }
            ASSERT_NEAR(sum, 1.0, 1e-5);
            ASSERT_NEAR(H, std::log(perplexity), 1e-4) << "row " << n;
        }
    }
}

TEST(TSNEAffinities, KernelIsGaussianOnSquaredDistance)
{
    // Point 0 and four neighbours at distances 1, 2, 3, 4 on a line:
    // p_j / p_1 = e^(-beta (d_j^2 - 1)), so ln(p_1/p_j) / (d_j^2 - 1) is one
    // beta for all j.
    std::vector<float> x = {0, 1, -2, 3, -4, 40, 41, 42, 43, 44, 45};
    TSNE engine;
    // The points from 40 upwards are far away, so the 4 nearest to point 0 are points 1 to 4. Only
    // row 0, the first four entries, is read.
    engine.computeGaussianPerplexity(x.data(), 11, 1, 1.5f, 4);
    std::map<UInt32, double> row;
    // Keyed by point number, so the test does not depend on the order of neighbours within the
    // row. Four keys also show that no neighbour is listed twice.
    for (int m = 0; m < 4; ++m) row[engine.Neighbours()[m]] = engine.Affinities()[m];
    ASSERT_EQ(row.size(), 4u);
    // Dividing two affinities of one row cancels its normalising sum. The divisors are 3, 8 and
    // 15; a kernel on plain distance would give logarithms in the ratio 1 : 2 : 3, and so 1/3, 1/4
    // and 1/5 instead of one constant.
    const double beta2 = std::log(row[1] / row[2]) / (4.0 - 1.0);
    const double beta3 = std::log(row[1] / row[3]) / (9.0 - 1.0);
    const double beta4 = std::log(row[1] / row[4]) / (16.0 - 1.0);
    EXPECT_NEAR(beta3 / beta2, 1.0, 1e-3);
    EXPECT_NEAR(beta4 / beta2, 1.0, 1e-3);
}

TEST(TSNEAffinities, SymmetricAndSummingToOne)
{
    struct Case {
        const char* name;
        std::vector<float> x;
        long N, D;
    };
    const std::vector<Case> cases = {
        {"blobs", TsneBlobs(3, 80, 4, 1.0f, 21), 240, 4},
        {"channels with duplicates", TsneChannels(300, 3, 4, 22), 300, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSNE engine;
        TSArray<float> Y;
        TsneSettings s;
        s.exaggeration = 1.0f;
        ASSERT_EQ(TsneSetUp(engine, c.x, c.N, c.D, Y, s), noErr);
        const auto& rs = engine.RowStart();
        double sum = 0.0;
        for (long i = 0; i < c.N; ++i)
            for (UInt32 k = rs[i]; k < rs[i + 1]; ++k) {
                const UInt32 j = engine.Neighbours()[k];
                sum += engine.Affinities()[k];
                ASSERT_NE(j, static_cast<UInt32>(i));
                // Column numbers must strictly increase within a row, which also rules out the
                // same neighbour appearing twice.
                if (k > rs[i]) {
                    ASSERT_LT(engine.Neighbours()[k - 1], j);
                }
                // Exact equality, not nearness: both directions of a pair must hold the very same
                // float.
                ASSERT_EQ(engine.Affinities()[k], TsneAffinity(engine, j, static_cast<UInt32>(i))) << i << "," << j;
            }
        EXPECT_NEAR(sum, 1.0, 1e-5);
    }
}

// ---- gradient ------------------------------------------------------------------------------------

TEST(TSNEGradient, AgreesWithTheGradientOverAllPairs)
{
    const long N = 600, D = 4;
    std::vector<float> x = TsneBlobs(3, 200, D, 1.0f, 31);
    struct Case {
        const char* name;
        float theta;
        float spread;      // of the Gaussian start layout
        long iterations;   // run before the gradient is taken
        double tolerance;  // of the error's norm over the repulsion's
    };
    // Near convergence the repulsion of a cluster's inner points mostly
    // cancels while the summary's error does not, hence the wider bound.
    for (const Case c : {Case{"exact, spread start", 0.0f, 6.0f, 0, 1e-4}, Case{"exact, after a run", 0.0f, 1.0f, 150, 1e-4},
                         Case{"theta 0.5, spread start", 0.5f, 1.0f, 0, 0.04},
                         Case{"theta 0.5, after a run", 0.5f, 1.0f, 150, 0.12}}) {
        SCOPED_TRACE(c.name);
        // The start, with a few exactly repeated points.
        std::mt19937 rng(32);
        std::normal_distribution<float> g(0.0f, c.spread);
        std::vector<float> y(2 * N);
        for (float& v : y) v = g(rng);
        // Points 100, 200 and 300 are put exactly on point 0, so the quadtree has to deal with
        // coincident points and the gradient with pairs at distance 0.
        for (int k = 1; k <= 3; ++k) {
            y[2 * (100 * k)] = y[0];
            y[2 * (100 * k) + 1] = y[1];
        }
        TSNE engine;
        TSArray<float> Y = TsneArrayOf(y);
        TsneSettings s;
        // With exaggeration 1 the engine's attraction uses the plain affinities, as the reference
        // does.
        s.exaggeration = 1.0f;
        s.pair = true;
        s.random = false;
        s.theta = c.theta;
        ASSERT_EQ(TsneSetUp(engine, x, N, D, Y, s), noErr);
        // Only without iterations can Y still be compared with the start; afterwards it has moved.
        if (c.iterations == 0) {
            ASSERT_EQ(TsneVectorOf(Y), y) << "a given start is kept";
        }
        engine.Iterate(Y, 0, c.iterations);
        const std::vector<float> layout = TsneVectorOf(Y);
        std::vector<float> got(2 * N);
        // The gradient is taken from a copy of the layout, so engine and reference see exactly the
        // same coordinates.
        engine.ComputeGradient(layout.data(), got.data(), c.theta);
        double repulsionNorm = 0.0;
        const std::vector<double> exact = TsneExactGradient(engine, layout, repulsionNorm);
        double err = 0.0;
        // The error is measured against the repulsion and not the whole gradient: near convergence
        // attraction and repulsion nearly cancel, and dividing by their small difference would
        // inflate the ratio. At theta 0 the bound of 1e-4 leaves room for float rounding only.
        for (size_t k = 0; k < exact.size(); ++k) err += (got[k] - exact[k]) * (got[k] - exact[k]);
        EXPECT_LT(std::sqrt(err) / repulsionNorm, c.tolerance);
    }
}

// ---- runs ----------------------------------------------------------------------------------------

TEST(TSNERun, SeparatedBlobsStaySeparated)
{
    const int blobs = 3, per = 150, D = 5;
    const long N = blobs * per;
    TSNE engine;
    TSArray<float> Y;
    ASSERT_EQ(TsneSetUp(engine, TsneBlobs(blobs, per, D, 1.0f, 41), N, D, Y), noErr);
    // The default settings end the exaggeration and switch the momentum at iteration 100, so the
    // run covers both phases.
    engine.Iterate(Y, 0, 300);
    const float* y = Y.GetData();
    long good = 0;
    for (long i = 0; i < N; ++i) {
        std::vector<std::pair<float, long>> d;
        for (long j = 0; j < N; ++j)
            if (j != i) d.push_back({std::hypot(y[2 * i] - y[2 * j], y[2 * i + 1] - y[2 * j + 1]), j});
        // Only the ten nearest points need to be in order, so the remaining ones are left
        // unsorted.
        std::partial_sort(d.begin(), d.begin() + 10, d.end());
        // Integer division gives the blob number, and the comparison adds 1 or 0. For i = 160,
        // neighbour 299 counts, since both give 1, while neighbour 310 gives 2 and does not.
        for (int m = 0; m < 10; ++m) good += d[m].second / per == i / per;
    }
    // There are 450 points with 10 neighbours each, so at least 4275 of the 4500 must lie in the
    // same blob.
    EXPECT_GE(static_cast<double>(good) / (10.0 * N), 0.95);
}

TEST(TSNERun, OneTwoAndAllWorkersGiveTheSameLayout)
{
    TsnePoolScope pool;
    const long N = 1500, D = 6;
    const std::vector<float> x = TsneBlobs(5, 300, D, 2.0f, 51);
    std::vector<std::vector<float>> layouts;
    // A limit of 0 means all workers of the pool.
    for (const long workers : {1L, 2L, 0L}) {
        TSNE engine;
        engine.SetWorkerLimit(workers);
        TSArray<float> Y;
        TsneSettings s;
        // Both changes come at iteration 10 of 30, so the layouts are compared after work in both
        // phases.
        s.exaggerationEnd = 10;
        s.momentumSwitch = 10;
        ASSERT_EQ(TsneSetUp(engine, x, N, D, Y, s), noErr);
        engine.Iterate(Y, 0, 30);
        layouts.push_back(TsneVectorOf(Y));
    }
    // The layouts are compared bit for bit up to float equality. Float sums depend on the order of
    // addition, so that order must not vary with the number of workers.
    EXPECT_EQ(layouts[0], layouts[1]);
    EXPECT_EQ(layouts[0], layouts[2]);
}

TEST(TSNERun, ExaggerationAndMomentumChangeOnlyAtTheirIteration)
{
    struct Case {
        const char* name;
        float factor;
        long first, count, exaggerationEnd, momentumSwitch;
        float expectedExaggeration, expectedMomentum;
    };
    // A change takes effect when its iteration is itself run. Starting at 0, three iterations are
    // 0, 1 and 2 and do not reach 3, while four do. Starting at 5, iteration 3 is passed over and
    // the first values remain. The factor 0 must also return to 1, which dividing by the factor
    // could not achieve.
    const std::vector<Case> cases = {
        {"both at iteration 0", 4.0f, 0, 1, 0, 0, 1.0f, 0.8f},
        {"before them", 4.0f, 0, 3, 3, 3, 4.0f, 0.5f},
        {"reached", 4.0f, 0, 4, 3, 3, 1.0f, 0.8f},
        {"skipped over", 4.0f, 5, 2, 3, 3, 4.0f, 0.5f},
        {"factor 0, taken back", 0.0f, 0, 6, 3, 3, 1.0f, 0.8f},
    };
    const std::vector<float> x = TsneBlobs(2, 40, 3, 1.0f, 61);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSNE engine;
        TSArray<float> Y;
        TsneSettings s;
        s.exaggeration = c.factor;
        s.exaggerationEnd = c.exaggerationEnd;
        s.momentumSwitch = c.momentumSwitch;
        ASSERT_EQ(TsneSetUp(engine, x, 80, 3, Y, s), noErr);
        engine.Iterate(Y, c.first, c.count);
        EXPECT_EQ(engine.GetExaggeration(), c.expectedExaggeration);
        EXPECT_EQ(engine.GetMomentum(), c.expectedMomentum);
        // The affinities sum to 1 whether or not the factor is still in force, so the exaggeration
        // must be kept apart from them.
        double sum = 0.0;
        for (const float v : engine.Affinities()) sum += v;
        EXPECT_NEAR(sum, 1.0, 1e-5);
        for (const float v : TsneVectorOf(Y)) ASSERT_TRUE(std::isfinite(v));
    }
}

TEST(TSNEGradient, ExaggerationScalesTheAttractionOnly)
{
    const long N = 200, D = 3;
    const std::vector<float> x = TsneBlobs(2, 100, D, 1.0f, 62);
    std::mt19937 rng(63);
    std::normal_distribution<float> g(0.0f, 3.0f);
    std::vector<float> y(2 * N);
    for (float& v : y) v = g(rng);
    std::vector<std::vector<float>> gradients;
    // Factor 0 removes the attraction and leaves the negated repulsion, which the comparison below
    // subtracts from the other two gradients.
    for (const float factor : {1.0f, 3.0f, 0.0f}) {
        TSNE engine;
        TSArray<float> Y = TsneArrayOf(y);
        TsneSettings s;
        s.exaggeration = factor;
        s.pair = true;
        ASSERT_EQ(TsneSetUp(engine, x, N, D, Y, s), noErr);
        std::vector<float> got(2 * N);
        // Theta 0 keeps the error of the tree summary out, so the three gradients differ only
        // through the factor.
        engine.ComputeGradient(y.data(), got.data(), 0.0f);
        gradients.push_back(got);
    }
    // g(f) = f x attraction - repulsion: g(3) - g(0) = 3 (g(1) - g(0)).
    for (long k = 0; k < 2 * N; ++k)
        EXPECT_NEAR(gradients[1][k] - gradients[2][k], 3.0f * (gradients[0][k] - gradients[2][k]),
                    1e-4f * (std::fabs(gradients[1][k]) + std::fabs(gradients[2][k])) + 1e-9f);
}

TEST(TSNERun, StartsAndDegenerateInputsGiveFiniteLayouts)
{
    struct Case {
        const char* name;
        std::vector<float> x;
        long N, D;
        bool random, pc;
    };
    // With random and pc both false the rank start is used. The last case makes every distance 0,
    // so neither the affinities nor the start may divide by a spread of the data without regard to
    // zero.
    const std::vector<Case> cases = {
        {"rank start", TsneBlobs(2, 50, 3, 1.0f, 71), 100, 3, false, false},
        {"principal components", TsneBlobs(2, 50, 3, 1.0f, 72), 100, 3, false, true},
        {"one column, rank start", TsneBlobs(2, 50, 1, 1.0f, 73), 100, 1, false, false},
        {"one column, principal components", TsneBlobs(2, 50, 1, 1.0f, 74), 100, 1, false, true},
        {"all values equal", std::vector<float>(100 * 3, 7.0f), 100, 3, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSNE engine;
        TSArray<float> Y;
        TsneSettings s;
        s.random = c.random;
        s.pc = c.pc;
        ASSERT_EQ(TsneSetUp(engine, c.x, c.N, c.D, Y, s), noErr);
        ASSERT_EQ(Y.GetCount(), 2 * c.N);
        // With a single input column there is nothing to fill the second coordinate from, so the
        // start must set it to 0 for each point.
        if (c.D == 1) {
            for (long n = 0; n < c.N; ++n) EXPECT_EQ(Y[static_cast<SInt32>(2 * n + 1)], 0.0f);
        }
        engine.Iterate(Y, 0, 20);
        for (const float v : TsneVectorOf(Y)) ASSERT_TRUE(std::isfinite(v));
    }
}

TEST(TSNERun, RankStartPlacesEachPointByItsRank)
{
    // Distinct values: the start is about rank / N in each of the first two
    // columns (the third is not used).
    const long N = 64;
    std::vector<float> x(N * 3);
    for (long n = 0; n < N; ++n) {
        // 37 and 64 share no factor, so this column holds each of 0 to 63 once and a value is its
        // own rank. Point 2 has 74 % 64 = 10 and should start near 10 / 64.
        x[3 * n] = static_cast<float>((n * 37) % N);
        // Falls from 64 to 1, so the rank of point n is N - 1 - n: point 0 starts near 63 / 64 and
        // the last point at about 0.
        x[3 * n + 1] = static_cast<float>(N - n);
        // Only five different values. If the start used this column by mistake, the expected
        // places would not come out.
        x[3 * n + 2] = static_cast<float>(n % 5);
    }
    TSNE engine;
    TSArray<float> Y;
    TsneSettings s;
    s.random = false;
    ASSERT_EQ(TsneSetUp(engine, x, N, 3, Y, s), noErr);
    // The rank search may miss by a place or two where it meets no equal value.
    for (long n = 0; n < N; ++n) {
        EXPECT_NEAR(Y[static_cast<SInt32>(2 * n)], static_cast<float>((n * 37) % N) / N, 2.0f / N);
        EXPECT_NEAR(Y[static_cast<SInt32>(2 * n + 1)], static_cast<float>(N - 1 - n) / N, 2.0f / N);
    }
}

TEST(TSNERun, ApproximateRank)
{
    const std::vector<float> a = {1, 2, 2, 2, 5, 7, 7, 9, 12, 15, 15, 15, 20, 30, 31, 40};
    const long L = static_cast<long>(a.size());
    struct Case {
        float v;
        long lowest, highest;  // where the rank may lie
    };
    // For a repeated value the lowest place counts: 2 stands at places 1 to 3 and gives 1, and 15
    // at places 9 to 11 gives 9. Values beyond the end stop at the last place, 15. A value that is
    // absent, such as 10 between places 7 and 8, may land a little to either side.
    for (const Case c : {Case{2, 1, 1}, Case{15, 9, 9}, Case{7, 5, 5}, Case{1, 0, 1}, Case{40, 15, 15},
                         Case{0, 0, 1}, Case{99, 15, 15}, Case{10, 6, 9}, Case{25, 12, 14}}) {
        SCOPED_TRACE(c.v);
        const long r = TSNE::ApproximateRank(a.data(), L, c.v);
        EXPECT_GE(r, c.lowest);
        EXPECT_LE(r, c.highest);
    }
    // With length 0 the answer is 0 and no element counts.
    EXPECT_EQ(TSNE::ApproximateRank(a.data(), 0, 3.0f), 0);
}

// ---- refusals ------------------------------------------------------------------------------------

TEST(TSNESetUp, RefusesSettingsItCannotRun)
{
    struct Case {
        const char* name;
        long N, D, outputDimensions, xCount;
        float perplexity;
        bool pair;
        long yCount;
    };
    // Each row breaks one condition. Perplexity 30 needs K = 90 neighbours besides the point
    // itself, so 90 points are refused and 91 are accepted at the end of the test. Perplexity 0.3
    // gives 0.9, which truncates to no neighbour. 200 points in 3 columns need 600 values, and a
    // given start needs 400.
    const std::vector<Case> cases = {
        {"perplexity 0", 200, 3, 2, 600, 0.0f, false, 0},
        {"negative perplexity", 200, 3, 2, 600, -5.0f, false, 0},
        {"perplexity not a number", 200, 3, 2, 600, NAN, false, 0},
        {"perplexity below one neighbour", 200, 3, 2, 600, 0.3f, false, 0},
        {"no input dimension", 200, 0, 2, 600, 10.0f, false, 0},
        {"N equal to K", 90, 3, 2, 270, 30.0f, false, 0},
        {"N below K", 50, 3, 2, 150, 30.0f, false, 0},
        {"X shorter than N x D", 200, 3, 2, 599, 10.0f, false, 0},
        {"three output dimensions", 200, 3, 3, 600, 10.0f, false, 0},
        {"given start too short", 200, 3, 2, 600, 10.0f, true, 399},
        {"input not a number", 200, 3, 2, 600, 10.0f, false, 0},
        {"theta not a number", 200, 3, 2, 600, 10.0f, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> x(static_cast<size_t>(c.xCount));
        for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(i % 17);
        // The bad value goes to row 41, column 0. It is chosen by the case's name, so renaming the
        // case without changing this line would leave the input valid; the same holds for theta
        // below.
        if (std::string(c.name) == "input not a number") x[123] = NAN;
        const float theta = std::string(c.name) == "theta not a number" ? NAN : 0.5f;
        TSArray<float> X = TsneArrayOf(x);
        TSArray<float> Y = TsneArrayOf(std::vector<float>(static_cast<size_t>(c.yCount), 0.25f));
        TSNE engine;
        EXPECT_EQ(engine.Initialize(X, c.N, c.D, c.outputDimensions, theta, c.perplexity, 1, Y, 100, 10, 10, 0.5f,
                                    0.8f, 12.0f, 200.0f, true, false, c.pair),
                  paramErr);
        const std::vector<float> after = TsneVectorOf(X);
        // Compared as bytes, because NaN is unequal to itself and would make a comparison of
        // values fail on untouched input.
        EXPECT_EQ(std::memcmp(after.data(), x.data(), x.size() * sizeof(float)), 0) << "input untouched";
        EXPECT_EQ(Y.GetCount(), c.yCount);
        // After a refusal the engine holds no problem, so Iterate must return without touching Y,
        // even when Y is empty.
        engine.Iterate(Y, 0, 2);  // nothing to run
        EXPECT_EQ(TsneVectorOf(Y), std::vector<float>(static_cast<size_t>(c.yCount), 0.25f));
    }
    // One more point than K is enough.
    TSNE engine;
    TSArray<float> Y;
    // The braces set only the perplexity, and the other settings keep their defaults.
    EXPECT_EQ(TsneSetUp(engine, TsneBlobs(1, 91, 3, 1.0f, 81), 91, 3, Y, TsneSettings{30.0f}), noErr);
}

TEST(TSNESetUp, NeighbourCountTruncates)
{
    EXPECT_EQ(TSNE::NeighbourCount(30.0f), 90);
    // Three times the perplexity with the fraction dropped: 33.4 gives 100.2 and so 100.
    EXPECT_EQ(TSNE::NeighbourCount(33.4f), 100);
    EXPECT_EQ(TSNE::NeighbourCount(0.0f), 0);
}

// ---- the quadtree --------------------------------------------------------------------------------

TEST(TSNESPTree, DuplicatesShareALeafAndEveryPointIsInTheTree)
{
    // Points 0, 3 and 5 coincide; 1 and 4 differ by one float step.
    const std::vector<float> y = {1, 1, 2, 3, -1, 0.5f, 1, 1, 2, std::nextafter(3.0f, 4.0f), 1, 1, 9, 9};
    SPTree tree;
    tree.Build(y.data(), 7);
    ASSERT_EQ(tree.PointCount(), 7);
    const SPTreeQuad* quads = tree.Quads();
    // Entry 0 of group 0 stands for the whole tree, so its count is the number of points.
    EXPECT_EQ(quads[0].count[0], 7.0f);
    std::map<UInt32, UInt32> leafOf;
    // Points() is in the tree's own order, not in row order, so the leaves are first collected by
    // row number.
    for (long p = 0; p < 7; ++p) leafOf[tree.Points()[p].index] = tree.Points()[p].leaf;
    EXPECT_EQ(leafOf[0], leafOf[3]);
    EXPECT_EQ(leafOf[0], leafOf[5]);
    EXPECT_NE(leafOf[1], leafOf[4]);
    // A leaf number joins group and entry as 4 * group + entry: leaf 13 would be entry 1 of group
    // 3. The shared leaf counts three points, and its x is their common value.
    EXPECT_EQ(quads[leafOf[0] / 4].count[leafOf[0] % 4], 3.0f);
    EXPECT_EQ(quads[leafOf[0] / 4].x[leafOf[0] % 4], 1.0f);
    // Every point is in exactly one leaf; every group below the root is
    // linked once.
    float leafPoints = 0;
    std::vector<int> linked(static_cast<size_t>(tree.QuadCount()), 0);
    for (long g = 0; g < tree.QuadCount(); ++g)
        for (int l = 0; l < 4; ++l) {
            // A link of 0 or more is the number of the group holding the four children; a negative
            // one marks a leaf. Empty leaves add 0 to the sum, so the total still has to come to
            // 7.
            if (quads[g].link[l] >= 0) {
                ++linked[static_cast<size_t>(quads[g].link[l])];
                EXPECT_GT(quads[g].width2[l], 0.0f);
            } else {
                leafPoints += quads[g].count[l];
            }
        }
    EXPECT_EQ(leafPoints, 7.0f);
    // Starts at 1 because group 0 holds the root and has no parent. A count of 0 would be an
    // unreachable group, and 2 a shared one.
    for (long g = 1; g < tree.QuadCount(); ++g) EXPECT_EQ(linked[static_cast<size_t>(g)], 1) << g;
}

TEST(TSNESPTree, PoolThatCannotBeHadRaisesMemFull)
{
    SPTree tree;
    try {
        // A pool for 10 to the 15th points is too large to allocate, so the call has to end in an
        // exception.
        tree.PreAllocate(1000000000000000L);
        FAIL() << "no exception";
    } catch (const LException& e) {
        EXPECT_EQ(e.GetErrorCode(), memFullErr);
    }
    // After the failure the tree must not claim room it did not get.
    EXPECT_EQ(tree.Capacity(), 0);
}

TEST(TSNESPTree, BuiltInPiecesOnWorkersItIsTheTreeOfOneThread)
{
    TsnePoolScope pool;
    const long N = 40000;
    std::mt19937 rng(91);
    std::normal_distribution<float> g(0.0f, 20.0f);
    std::vector<float> y(2 * N);
    for (float& v : y) v = g(rng);
    // Rows 1000 to 1499 join row 0, so 501 points end in one leaf, which no further splitting
    // could separate.
    for (long n = 0; n < 500; ++n) {  // a clump of repeated points
        y[2 * (n + 1000)] = y[0];
        y[2 * (n + 1000) + 1] = y[1];
    }
    SPTree alone, pieces;
    // The last argument is the number of workers to build with: 1 here and 4 for the other tree,
    // on the same layout.
    alone.Build(y.data(), N, 1);
    pieces.Build(y.data(), N, 4);
    // And again from the order the last build left.
    y[5] += 0.5f;
    // Point 2 has moved by 0.5, so this is a true rebuild. Each tree starts from its own earlier
    // order, and any difference left by the first build could surface here.
    alone.Build(y.data(), N, 1);
    pieces.Build(y.data(), N, 4);
    ASSERT_EQ(alone.QuadCount(), pieces.QuadCount());
    ASSERT_LE(alone.QuadCount(), N);
    for (long g = 0; g < alone.QuadCount(); ++g)
        for (int l = 0; l < 4; ++l) {
            const SPTreeQuad &a = alone.Quads()[g], &b = pieces.Quads()[g];
            // Exact equality of the floats as well: the pieces have to add up their positions in
            // the order a single thread does. Equal links mean that the groups are also numbered
            // alike.
            ASSERT_TRUE(a.x[l] == b.x[l] && a.y[l] == b.y[l] && a.count[l] == b.count[l] &&
                        a.width2[l] == b.width2[l] && a.link[l] == b.link[l])
                << g << "/" << l;
        }
    for (long p = 0; p < N; ++p) {
        ASSERT_EQ(alone.Points()[p].index, pieces.Points()[p].index);
        ASSERT_EQ(alone.Points()[p].leaf, pieces.Points()[p].leaf);
    }
}

TEST(TSNESPTree, WalkStaysInTheTreeWhenALayoutValueIsNotANumber)
{
    std::vector<float> y = TsneBlobs(1, 40, 2, 3.0f, 95);
    // Value 7 is the y of row 3. NaN compares false with everything, so such a point fits none of
    // the usual tests for a quadrant.
    y[7] = NAN;
    SPTree tree;
    tree.Build(y.data(), 40);

    // Every row is in the tree once, in a leaf the tree has.
    ASSERT_EQ(tree.PointCount(), 40);
    std::vector<int> seen(40, 0);
    for (long i = 0; i < tree.PointCount(); ++i) {
        const SPTreePoint& point = tree.Points()[i];
        ASSERT_LT(point.index, 40u);
        ++seen[point.index];
        // Dividing by 4 gives the group of the leaf, which must be one the tree has built.
        EXPECT_LT(point.leaf / 4, static_cast<UInt32>(tree.QuadCount())) << "row " << point.index;
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 40);

    // The walks write only the rows and sums they were given: guards on both
    // sides of each buffer keep their values.
    constexpr float kGuard = 12345.0f;
    constexpr long kPad = 16;
    // 80 values for the 40 rows, with 16 guard values before and after; the walk is given the
    // address just past the first guards.
    std::vector<float> repulsion(80 + 2 * kPad, kGuard);
    std::fill(repulsion.begin() + kPad, repulsion.end() - kPad, 0.0f);
    float z[4 + 2 * kPad];
    std::fill(std::begin(z), std::end(z), kGuard);
    for (float theta : {0.5f, NAN}) {
        // Each call handles four points in tree order and has one sum in z for each. 40 is a
        // multiple of 4, so the last call, from 36, is still full.
        for (long p = 0; p < 40; p += 4) {
            // The sums start at 0 for each call, while the repulsion is left to run on. With NaN
            // in the layout the results are not checked, only where they are written.
            std::fill(z + kPad, z + kPad + 4, 0.0f);
            tree.ComputeNonEdgeForces(p, 4, theta, repulsion.data() + kPad, z + kPad);
        }
    }
    for (long i = 0; i < kPad; ++i) {
        EXPECT_EQ(repulsion[i], kGuard);
        EXPECT_EQ(repulsion[repulsion.size() - 1 - i], kGuard);
        EXPECT_EQ(z[i], kGuard);
        EXPECT_EQ(z[4 + kPad + i], kGuard);
    }
}
