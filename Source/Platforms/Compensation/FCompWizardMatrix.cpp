// The compensation wizard: the spillover matrix of the controls.
#include "Source/Platforms/Compensation/FCompWizard.h"

void FCompWizard::ComputeMatrix(SStringArray& names, TSArray<float>& matrix, bool)
{
    // Both are emptied together, so names and matrix agree in size and no values of an earlier
    // call remain.
    names.Clear();
    matrix.Clear();
}

void FCompWizard::CreateMatrix() {}

void FCompWizard::ApplyCurrentMatrixToControls(SStringArray&, SStringArray&, TSArray<float>&, const SString&) {}

// Consistent with ComputeMatrix, which gives back an empty matrix.
bool FCompWizard::MatrixComputable() { return false; }

void FCompWizard::ReconcilePosNegFailures() {}

void FCompWizard::RemoveCompFromControls(SString&) {}

void FCompWizard::RemoveCompFromControls() {}

float FCompWizard::ComputeUniNegCompStat(FPopulationNode*) { return 0; }

void FCompWizard::ComputeUniversalNegativeStats(UInt32) {}

void FCompWizard::ScheduleRecalc() {}

void FCompWizard::ExecuteTask(TaskInput&, TaskOutput&) {}

// The class name is needed: an unqualified call would find this method again and recurse without
// end.
SInt32 FCompWizard::SampleLoaded(TaskInput& input) { return TaskExecutor::SampleLoaded(input); }
