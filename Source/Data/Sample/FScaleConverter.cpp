/*
 * Hands axis conversions on to a sample's parameter. The constructor copies the name, and Convert
 * looks it up in the sample, which must outlive the converter.
 */
#include "Source/Data/Sample/FScaleConverter.h"

#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"

#include <algorithm>

FScaleConverter::FScaleConverter(const SString& name, FSample* inSample) : fParentSample(inSample)
{
    // The first byte of a Str255 holds the length, so a name of 300 characters is cut to 255.
    const SInt32 n = std::min<SInt32>(name.Length(), 255);
    fParmName[0] = static_cast<unsigned char>(n);
    name.CopyTo(reinterpret_cast<char*>(fParmName + 1), 0, n);
    Assert_(inSample);
}

FScaleConverter::~FScaleConverter() = default;

void FScaleConverter::Convert(float& scale, float& fraction, bool toScale)
{
    Assert_(fParentSample);
    SampleIDT debugID = fParentSample->GetSampleID();
    AssertMsg_(debugID.reservedID == 0, "debugID.fReserved == 0");
    SString name(fParmName);
    GParameter* myParm = fParentSample->FindParmByName(name, false);
    Assert_(myParm);
    myParm->Convert(scale, fraction, toScale);
}
