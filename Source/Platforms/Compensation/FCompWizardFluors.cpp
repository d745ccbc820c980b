// The compensation wizard: fluorochromes and detectors of the control rows.
#include "Source/Platforms/Compensation/FCompWizard.h"

// Each pair compares as equal, so a sort with this comparator sets no order between names.
SInt32 SStringParmComparator::Compare(const void*, const void*, UInt32, UInt32) const { return 0; }

SInt32 SStringParmComparator::FindLaserID(const SString&) { return 0; }

void FCompWizard::AssignFluorToRow(UInt32, SString) {}

void FCompWizard::MakeListOfAcceptableParms() {}

void FCompWizard::GuessParameter(UInt32) {}

void FCompWizard::AssignFluors() {}

void FCompWizard::HandleFluorNameOperation(UInt32, UInt32, SString&) {}

// The name is passed by reference but comes back unchanged along with false.
bool FCompWizard::LookForFluorName(SString&) { return false; }

void FCompWizard::SortParameterNames(SStringArray&, bool) {}
