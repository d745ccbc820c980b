// Test entry point of the programs that link the whole application: installs
// the application's class-library services as the program does, and every
// service double.
#include "Source/UI/HighLevelAppObjects/ClassLibraryServices.h"
#include "Tests/Support/AnalysisServiceDoubles.h"
#include "Tests/Support/TestRun.h"
#include "Tests/Support/WorkspaceServiceDoubles.h"

int main(int argc, char** argv)
{
    AddAnalysisServiceDoubles();
    AddWorkspaceServiceDoubles();
    return RunTestsWithServiceDoubles(argc, argv, &InstallClassLibraryServices);
}
