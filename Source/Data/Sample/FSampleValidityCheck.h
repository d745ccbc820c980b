#pragma once
// The check of a sample's acquisition: levels, drift and event rate over the
// run. The results stay with the sample; the report goes to whoever shows
// it (the workspace's sample-validity window, when the program has windows).
#include "Platform/Framework/UServices.h"
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/Strings/SStringArray.h"

class FSample;
class SString;
class SStringTable;

// The settings of one check, as the workspace's preferences give them.
struct ValiditySettings {
    bool kinetic = true;
    bool trend = true;
    bool rate = true;
    bool scatterOnly = false;
    float kineticSD = 4.0f;
    float trendThreshold = 0.1f;
    float rateThreshold = 5.0f;
    SStringArray excluded;
};

// Where a finished check's report goes. The headless default keeps nothing:
// the sample's three results are all a program without windows has.
class ISampleValidityReports {
public:
    virtual ~ISampleValidityReports() = default;
    // A non-empty report may make the place that shows it; an empty one only
    // tells an existing one.
    virtual void AddToSampleValidityReport(FSample* sample, SString& text, SStringTable& details) = 0;
};
using SampleValidityReports = ServiceSlot<ISampleValidityReports>;

class FSampleValidityCheck {
public:
    // Checks the sample and hands the report on (SampleValidityReports).
    static void CheckDataConsistency(FSample* sample);
    // The check alone: sets the sample's three results and fills the report
    // text (empty: every check that ran passed) and the detail table.
    static void RunConsistencyCheck(FSample* sample, SString& report, SStringTable& details);
    static SInt32 SliceCount(SInt32 events);
    static SInt32 RateTrim(SInt32 events);
};
