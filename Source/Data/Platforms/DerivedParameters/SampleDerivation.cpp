// The derived-parameter manager's answer to the sample's asks (the default
// of the SampleDerivation slot, declared beside the sample).
#include "Source/Data/Sample/USampleDerivation.h"

#include "Source/Data/Platforms/DerivedParameters/DerivedParameterManager.h"

namespace {

class ManagerDerivation final : public ISampleDerivation {
public:
    void AddDerivedParms(FSample& sample) override { DerivedParameterManager(sample).AddDerivedParms(); }
    void RemoveDerivedParms(FSample& sample) override { DerivedParameterManager(sample).RemoveDerivedParms(); }
    void ComputeParm(FSample& sample, GParameter* parameter) override
    {
        DerivedParameterManager(sample).ComputeParm(parameter);
    }
    void AddQCParm(FSample& sample, SStringArray& ignore) override
    {
        DerivedParameterManager(sample).AddQCParm(ignore);
    }
};

}  // namespace

template <>
ISampleDerivation& ServiceSlot<ISampleDerivation>::Default()
{
    static ManagerDerivation sManager;
    return sManager;
}
