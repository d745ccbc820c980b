#pragma once
// QYML texts evaluated for one sample: the vertices of referential polygon
// gates and keyword values beginning "QYML=". The QYML language sits above
// the gates and the sample; the analysis tree installs its evaluator
// (InstallAnalysisServices, Source/Analysis/Workspace/Nodes/AnalysisServices.h). The
// headless default translates nothing.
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
