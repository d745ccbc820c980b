// Test entry point of test_analysis: the doubles of the data and analysis
// layers' services and the analysis layer's own answers to the data layer's
// questions (as every program has them); nothing of a higher layer.
#include "Source/Analysis/Workspace/Nodes/AnalysisServices.h"
#include "Tests/Support/AnalysisServiceDoubles.h"
#include "Tests/Support/TestRun.h"

int main(int argc, char** argv)
{
    AddAnalysisServiceDoubles();
    return RunTestsWithServiceDoubles(argc, argv, [] { InstallAnalysisServices(); });
}
