// The sample's side of its derived parameters: the definitions live in the
// sample (fDerivationSpecs, stored with it); the derived-parameter manager
// does the work on them.
#include "Source/Data/Sample/FSample.h"

#include "Source/Data/Platforms/DerivedParameters/DerivedParameterManager.h"
#include "Source/Data/Parameters/DerivedParameterRecords.h"

void FSample::AddDerivedParms() { DerivedParameterManager(*this).AddDerivedParms(); }

void FSample::RemoveDerivedParms() { DerivedParameterManager(*this).RemoveDerivedParms(); }

void FSample::StreamDerivedParametersToXML(SXMLElement* element)
{
    if (fDerivationSpecs != nullptr)
        DPStreamToXML(*fDerivationSpecs, element);
}

void FSample::StreamDerivedParametersFromXML(SXMLElement* element)
{
    if (fDerivationSpecs != nullptr)
        DPStreamFromXML(*fDerivationSpecs, element);
}

void FSample::ComputeParm(GParameter* parameter) { DerivedParameterManager(*this).ComputeParm(parameter); }
