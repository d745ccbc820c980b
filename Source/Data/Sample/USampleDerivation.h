#pragma once
// The work on a sample's derived parameters that the sample and the sample
// manager ask for. The sample keeps and stores the definitions; the
// derived-parameter manager, which includes the sample, does the work. Its
// answer is the slot's default (Source/Data/Platforms/DerivedParameters/
// SampleDerivation.cpp): every program and test computes derived parameters
// without installing anything.
#include "Platform/Framework/UServices.h"

class FSample;
class GParameter;
class SStringArray;

class ISampleDerivation {
public:
    virtual ~ISampleDerivation() = default;
    // A parameter made of each of the sample's definitions; all taken away.
    virtual void AddDerivedParms(FSample& sample) = 0;
    virtual void RemoveDerivedParms(FSample& sample) = 0;
    // The values of one derived parameter of the sample.
    virtual void ComputeParm(FSample& sample, GParameter* parameter) = 0;
    // The sample's QC parameter over its parameters but those in ignore.
    virtual void AddQCParm(FSample& sample, SStringArray& ignore) = 0;
};
using SampleDerivation = ServiceSlot<ISampleDerivation>;
