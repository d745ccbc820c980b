#pragma once
// The vertices of a referential polygon gate are QYML expressions over the
// gate's sample. The QYML language sits above the gates; it answers here
// (Source/QYML/QYMLSingleSample.cpp).
#include "Platform/Framework/UServices.h"

class FSample;
class SString;

class IReferentialQYML {
public:
    virtual ~IReferentialQYML() = default;
    // QYMLSingleSample::Evaluate for the sample: true when the translation
    // completed, with it in result.
    virtual bool Evaluate(FSample* sample, SString& text, SString& result, bool computeNow) = 0;
};
using ReferentialQYML = ServiceSlot<IReferentialQYML>;
