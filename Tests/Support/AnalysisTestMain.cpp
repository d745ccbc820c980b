// Test entry point of test_analysis: the doubles of the data and analysis
// layers' services; nothing of a higher layer is installed.
#include "Tests/Support/AnalysisServiceDoubles.h"
#include "Tests/Support/TestRun.h"

int main(int argc, char** argv)
{
    AddAnalysisServiceDoubles();
    return RunTestsWithServiceDoubles(argc, argv, nullptr);
}
