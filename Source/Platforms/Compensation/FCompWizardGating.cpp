// The compensation wizard: gating of the controls.
#include "Source/Platforms/Compensation/FCompWizard.h"

#include "Source/Sample/GParameter.h"

// Null stands for no gate, here and in GetNegativeGate, so callers must test the result before
// using it as a population.
FPopulationNode* FCompWizard::GetPositiveGate(UInt32) { return nullptr; }

FPopulationNode* FCompWizard::GetNegativeGate(UInt32, bool) { return nullptr; }

void FCompWizard::FindPosNegGates(UInt32, bool) {}

void FCompWizard::CreateGatingHierarchy(UInt32, bool) {}

void FCompWizard::AddCleanups(SInt32, bool) {}

void FCompWizard::RemoveCleanups() {}

void FCompWizard::ChangeCleanups() {}

// The name is left as passed, so the null result alone tells the caller that there is no cleaned
// gate.
FPopulationNode* FCompWizard::CleanedGate(FPopulationNode*, SString&, bool) { return nullptr; }

FPopulationNode* FCompWizard::CreateCleanupGate(FPopulationNode*, GParameter*, long, long, SString)
{
    return nullptr;
}

FPopulationNode* FCompWizard::RemoveOtherCleanedGates(FPopulationNode*, SString&, bool) { return nullptr; }

void FCompWizard::GateChangedFor(FGraphNode*) {}

void FCompWizard::ChangeScatterGates() {}

bool FCompWizard::UseAreaParameters(FSample*) { return false; }

// Neither the sample nor the flag affects the answer. The null test has to come first, because
// IsCompensated is called on the parameter.
bool FCompWizard::UseParameter(FSample*, GParameter* parameter, bool)
{
    // Until the gating rules are in: any uncompensated fluorescence parameter.
    if (parameter == nullptr || parameter->IsCompensated()) return false;
    return GParameter::IsFluorescenceParameter(parameter->Name(), parameter);
}
