/*
 * Supplies the fallback behind the population access slot, for use when there is no analysis tree.
 * Lookups give null, paths come back empty, and masks and counts are -1.
 */
#include "Source/Gates/GatePopulationAccess.h"

#include "SClass/Strings/SString.h"

namespace {

// Without the analysis tree no path names a population.
class NoPopulations final : public IGatePopulationAccess {
public:
    FPopulationNode* FindByPath(FPopulationNode*, const SString&, bool) override { return nullptr; }
    void PopulationPath(FAnalysisNode*, SString& out) override { out.Clear(); }
    void Path(FPopulationNode*, SString& out) override { out.Clear(); }
    void ComputePopulationGates(FPopulationNode*) override {}
    void ComputeNotGate(FPopulationNode*) override {}
    // Since -1 stands for no mask, the caller has nothing to release.
    SInt32 GetFullMask(FPopulationNode*) override { return -1; }
    SInt32 GetNotMask(FPopulationNode*) override { return -1; }
    FPopulationNode* ParentPopulation(FPopulationNode*) override { return nullptr; }
    SInt32 Count(FPopulationNode*, bool) override { return -1; }
    FSample* ParentSample(FPopulationNode*) override { return nullptr; }
};

}  // namespace

template <>
IGatePopulationAccess& ServiceSlot<IGatePopulationAccess>::Default()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static NoPopulations none;
    return none;
}
