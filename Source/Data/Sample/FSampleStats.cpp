/*
 * Hands a statistic request to the named parameter along with the sample's gate manager; an
 * unknown name clears the result.
 */
#include "Source/Data/Sample/FSample.h"

#include "Source/Data/Parameters/GParameter.h"

void FSample::ComputeStat(EStatType kind, SString& parameterName, SInt32 a, SInt32 b, SString& result)
{
    GParameter* parameter = FindParmByName(parameterName, true);
    if (parameter == nullptr) {
        result.Clear();
        return;
    }
    parameter->ComputeStat(kind, GetGateMgr(), a, b, result);
}
