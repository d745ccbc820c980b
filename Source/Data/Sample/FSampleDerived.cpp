// The sample's side of its derived parameters: the definitions live in the
// sample (fDerivationSpecs, stored with it); the derived-parameter manager
// does the work on them, asked through SampleDerivation.
#include "Source/Data/Sample/FSample.h"

#include "Source/Data/Parameters/DerivedParameterRecords.h"
#include "Source/Data/Sample/USampleDerivation.h"

void FSample::AddDerivedParms() { SampleDerivation::Get().AddDerivedParms(*this); }

void FSample::RemoveDerivedParms() { SampleDerivation::Get().RemoveDerivedParms(*this); }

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

void FSample::ComputeParm(GParameter* parameter) { SampleDerivation::Get().ComputeParm(*this, parameter); }
