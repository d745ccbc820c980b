#pragma once
// The keyword table of a sample (its information dialog). The GUI layer
// installs the window; the headless default shows nothing.
#include "Platform/Framework/UServices.h"

class FAnalysisNode;
class FSample;

class ISampleInfoService {
public:
    virtual ~ISampleInfoService() = default;
    // Opens the keyword table of sample for the node the person chose.
    virtual void InfoDialog(FSample* sample, FAnalysisNode* node) = 0;
};
using SampleInfoService = ServiceSlot<ISampleInfoService>;
