#pragma once
// A real FCS file of the real test data read into a workspace of the test's
// own, as the root of its outline.
#include "Tests/Support/AnalysisServiceDoubles.h"

class FSample;
class FSampleNode;
class FWorkspace;

// The sample and its node, both the workspace's; null when the file is absent
// or does not read. The node is made before the read, so a sample that does
// not read is still the workspace's.
FSample* LoadSharedSampleFile(const char* file, FWorkspace& workspace, FSampleNode*& node);
