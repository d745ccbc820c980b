// The compensation wizard: spectral matrices, spreading and detector weights.
#include "Source/Platforms/Compensation/FCompWizard.h"

void FCompWizard::ComputeQRMatrix(SStringArray& detectors, SStringArray& fluors, TSArray<float>& matrix,
                                  SStringArray* compNames)
{
    // The three outputs are emptied together so that their sizes agree, with no rows or columns
    // left from an earlier call.
    detectors.Clear();
    fluors.Clear();
    matrix.Clear();
    // The compensated names are optional, and a caller who does not want them passes null.
    if (compNames != nullptr) compNames->Clear();
}

void FCompWizard::ComputeSpectralPcts(bool) {}

void FCompWizard::ComputeSSM(bool) {}

void FCompWizard::Optimize() {}

void FCompWizard::OptimizeWeights(SStringArray&, SStringArray&, TSArray<float>&, SStringArray&) {}

// The same value for any matrix, so comparing two matrices by it gives a tie.
double FCompWizard::EvaluateSSM(TSArray<float>&, long) { return 0; }

void FCompWizard::AddSSMToReport(SString&, TSArray<float>&, SStringArray&) {}

void FCompWizard::HandleSpecMenu() {}
