#pragma once
// Barnes-Hut t-SNE of N points of D floats into a two-dimensional layout.
// Set up once with Initialize (input normalised in place, exact K nearest
// neighbours, one Gaussian kernel per point calibrated to the perplexity,
// symmetric normalised affinities, start layout), then advanced one or more
// gradient steps at a time with Iterate. The force passes run on the worker
// pool in fixed blocks of points whose partial sums are added in block
// order, so one input, seed and settings give one layout whatever the
// number of workers.
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/ListsAndIterators/TSArray.h"
#include "Source/Data/MultiProcessing/MPTaskFunctions.h"
#include "Source/Data/TSNE/SPTree.h"

#include <atomic>
#include <vector>

// A seeded generator of 31-bit values (0 to 2^31 - 1), one per engine, so
// that runs never share or disturb a process-wide sequence.
class TSNERandom {
public:
    explicit TSNERandom(UInt64 seed = 1) { Seed(seed); }
    void Seed(UInt64 seed);
    SInt32 Next31();

private:
    UInt64 fState = 0;
};

// The blocks of one pass of worker function 18, 19 or 21. Each slice takes
// blocks of kBlockPoints points from the shared counter until none is left,
// so the results do not depend on which slice did which block.
struct MP_tSNE_Blocks {
    std::atomic<long> next{0};
    std::atomic<long> done{0};  // blocks finished, counted by the force passes
    long blockCount = 0;
    long N = 0;
};

class VPTree;

// Work record of worker function 21, the neighbour and kernel pass of the
// set-up.
struct MP_tSNE_Affinities {
    MP_tSNE_Blocks* blocks = nullptr;
    long slice = 0;
    const VPTree* tree = nullptr;
    const float* X = nullptr;
    long D = 0;
    long K = 0;
    double logPerplexity = 0.0;
    UInt32* neighbour = nullptr;   // N x K, each row sorted by neighbour
    float* affinity = nullptr;
    bool failed = false;           // memory ran out in this slice
};

// Work record of worker function 18.
struct MP_tSNE_EdgeForces {
    MP_tSNE_Blocks* blocks = nullptr;
    long slice = 0;
    const UInt32* rowStart = nullptr;
    const UInt32* neighbour = nullptr;
    const float* affinity = nullptr;
    const float* Y = nullptr;
    float* attraction = nullptr;
    float exaggeration = 1.0f;  // factor of P in force
};

// Work record of worker function 19.
struct MP_tSNE_NonEdgeForces {
    MP_tSNE_Blocks* blocks = nullptr;
    long slice = 0;
    float* repulsion = nullptr;
    double* blockNormaliser = nullptr;   // one partial sum per block
    float theta = 0.0f;
    const SPTree* tree = nullptr;
};

class TSNE {
public:
    // Points per block of the parallel passes; fixed, so that sums never
    // depend on how blocks are shared among workers.
    static constexpr long kBlockPoints = 128;

    TSNE();
    ~TSNE();
    TSNE(const TSNE&) = delete;
    TSNE& operator=(const TSNE&) = delete;

    // X: N x D row-major input, centred and scaled to [0, 1] in place. Y: the
    // N x 2 layout, filled with the start unless pair is set (then it must
    // already hold 2N values). Start: random (Gaussian, wins over
    // principalComponents), principal components, pair, or with all three
    // false the rank start on the first two input columns.
    // Answers noErr, or paramErr without touching X or Y when the settings
    // cannot be run: perplexity <= 0, D < 1, N <= K (K = trunc(3 x
    // perplexity)) or K < 1, output dimensions other than 2, X holding fewer
    // than N x D values or a value that is not a finite number, theta not a
    // finite number, a given start shorter than 2N. Throws memFullErr (-108)
    // when memory runs out.
    OSErr Initialize(TSArray<float>& X, long N, long D, long outputDimensions, float theta,
                     float perplexity, long seed, TSArray<float>& Y, long iterations,
                     long exaggerationIteration, long momentumSwitchIteration, float initialMomentum,
                     float finalMomentum, float exaggerationFactor, float eta, bool random,
                     bool principalComponents, bool pair);

    // Runs iterations first .. first + count - 1 on Y (N x 2). Does nothing
    // before a successful Initialize. Throws memFullErr when the tree's node
    // pool cannot be had; the step's work memory is released then.
    void Iterate(TSArray<float>& Y, long first, long count);

    // K of a perplexity: trunc(3 x perplexity), 0 for perplexity <= 0.
    static long NeighbourCount(float perplexity);

    // At most this many workers share a pass (0: all the pool offers).
    void SetWorkerLimit(long workers) { fWorkerLimit = workers; }

    // The gradient of layout Y (N x 2) with the current affinities, into
    // gradient (N x 2); the step's own work, usable before any Iterate.
    void ComputeGradient(const float* Y, float* gradient, float theta);

    long GetN() const { return fN; }
    float GetMomentum() const { return fMomentum; }
    // The factor P is taken with in the attraction: the exaggeration until
    // its last iteration, then 1.
    float GetExaggeration() const { return fExaggerationFactor; }
    // The affinities P (summing to 1) in compressed rows: row n holds entries
    // RowStart()[n] .. RowStart()[n + 1] - 1, sorted by neighbour.
    const std::vector<UInt32>& RowStart() const { return fRowStart; }
    const std::vector<UInt32>& Neighbours() const { return fNeighbour; }
    const std::vector<float>& Affinities() const { return fAffinity; }

    // The inner steps, public for their own tests.
    static void zeroMean(float* X, long N, long D);
    float randn();
    // Row-normalised neighbour affinities (before symmetrisation) of the
    // scaled input: K exact neighbours per point, each row's kernel
    // calibrated to entropy ln(perplexity).
    void computeGaussianPerplexity(const float* X, long N, long D, float perplexity, long K);
    void symmetrizeMatrix();
    void InitializeValues(float* Y, const float* X, bool random, bool principalComponents);

    // Position of v in the ascending array a of length L: its rank where an
    // equal value is met, else within a few places of it.
    static long ApproximateRank(const float* a, long L, float v);

private:
    long AvailableSlices() const;
    // Runs function over all blocks of a pass, one record per slice: with one
    // slice here and now; else posted to the pool and, when posted is null,
    // waited for (this thread taking one slice), otherwise left for the
    // caller to wait for on posted.
    template <class Record>
    void RunBlocks(UInt32 function, MP_tSNE_Blocks& blocks, std::vector<Record>& records, const Record& prototype,
                   MPTaskList* posted);
    void ReleaseStepMemory();
    void ReleaseAll();

    std::vector<float> fGradient;
    std::vector<float> fUpdate;
    std::vector<float> fGains;
    long fIterations = 0;
    std::vector<UInt32> fRowStart;
    std::vector<UInt32> fNeighbour;
    std::vector<float> fAffinity;
    long fExaggerationIteration = 0;
    long fMomentumSwitchIteration = 0;
    float fMomentum = 0.0f;
    float fFinalMomentum = 0.0f;
    float fEta = 0.0f;
    float fTheta = 0.0f;
    long fOutputDimensions = 2;
    long fN = 0;
    long fInputDimensions = 0;
    float fExaggerationFactor = 1.0f;
    bool fReady = false;
    long fWorkerLimit = 0;
    TSNERandom fRandom;

    // Work of one gradient step, kept between steps.
    SPTree fTree;
    std::vector<float> fAttraction;
    std::vector<float> fRepulsion;
    std::vector<double> fBlockNormaliser;
    MP_tSNE_Blocks fEdgeBlocks;
    MP_tSNE_Blocks fNonEdgeBlocks;
    std::vector<MP_tSNE_EdgeForces> fEdgeRecords;
    std::vector<MP_tSNE_NonEdgeForces> fNonEdgeRecords;
};

