/*
 * Empties the result list on each search, whatever it held, and measures every distance as 0.
 */
#include "Source/TSNE/VPTree.h"

void VPTree::Build(const float*, long, long, TSNERandom&) {}
void VPTree::Search(const float*, long, std::vector<VPNeighbour>& out, std::vector<VPNeighbour>&) const { out.clear(); }
double VPTree::Distance2(const float*, const float*, long) { return 0.0; }
