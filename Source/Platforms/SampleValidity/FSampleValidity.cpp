/*
 * CheckDataConsistency has an empty body, so calling it changes nothing.
 */
#include "Source/Platforms/SampleValidity/FSampleValidity.h"

void FSampleValidity::CheckDataConsistency(FSample*) {}
