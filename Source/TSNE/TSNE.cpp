/*
 * Refuses every set-up with paramErr and gives fixed results nearly everywhere else, so a caller
 * that checks the OSErr stops before it iterates; the seed setter and the neighbour count are the
 * parts that depend on their input.
 */
#include "Source/TSNE/TSNE.h"

#include "Platform/Toolbox/MacErrors.h"

void TSNERandom::Seed(UInt64 seed) { fState = seed; }
SInt32 TSNERandom::Next31() { return 0; }

TSNE::TSNE() = default;
TSNE::~TSNE() = default;

OSErr TSNE::Initialize(TSArray<float>&, long, long, long, float, float, long, TSArray<float>&, long, long,
                       long, float, float, float, float, bool, bool, bool)
{
    return paramErr;
}

void TSNE::Iterate(TSArray<float>&, long, long) {}

// Three neighbours per unit of perplexity, fraction dropped: 40.0 gives 120 and 0.5 gives 1. Zero,
// negative and NaN values fail the comparison and give 0.
long TSNE::NeighbourCount(float perplexity) { return perplexity > 0.0f ? static_cast<long>(perplexity * 3.0) : 0; }
void TSNE::ComputeGradient(const float*, float*, float) {}
void TSNE::zeroMean(float*, long, long) {}
float TSNE::randn() { return 0.0f; }
void TSNE::computeGaussianPerplexity(const float*, long, long, float, long) {}
void TSNE::symmetrizeMatrix() {}
void TSNE::InitializeValues(float*, const float*, bool, bool) {}
long TSNE::ApproximateRank(const float*, long, float) { return 0; }
long TSNE::AvailableSlices() const { return 1; }
void TSNE::ReleaseStepMemory() {}

bool MP_tSNE_ComputeEdgeForces(void*, MPProgress&, SInt32) { return true; }
bool MP_tSNE_ComputeNonEdgeForces(void*, MPProgress&, SInt32) { return true; }
