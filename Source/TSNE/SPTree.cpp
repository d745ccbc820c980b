#include "Source/TSNE/SPTree.h"

void SPTree::PreAllocate(long) {}
void SPTree::Build(const float*, long) {}
void SPTree::ClearPreAllocation() {}
void SPTree::ComputeNonEdgeForces(long, float, float*, float&) const {}
void SPTree::ComputeEdgeForces(long, long, const UInt32*, const UInt32*, const float*, const float*, float*) {}
