// Test entry point of test_documents: the doubles of the data, analysis and
// documents layers' services, the analysis layer's answers and the documents
// layer's own services (as every program has them); nothing of the windows,
// whose views of a workspace a double stands in for.
#include "Source/Documents/DocumentsServices.h"
#include "Source/Analysis/Workspace/Nodes/AnalysisServices.h"
#include "Tests/Support/AnalysisServiceDoubles.h"
#include "Tests/Support/TestRun.h"
#include "Tests/Support/WorkspaceServiceDoubles.h"

int main(int argc, char** argv)
{
    AddAnalysisServiceDoubles();
    AddWorkspaceServiceDoubles();
    return RunTestsWithServiceDoubles(argc, argv, [] {
        InstallDocumentsServices();
        InstallAnalysisServices();
        WorkspaceViewsService::Install(&TheWorkspaceViewsDouble());
    });
}
