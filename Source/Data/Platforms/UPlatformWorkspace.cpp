/*
 * Supplies the workspace answers used when the application has installed none. Lookups give null
 * or false and notifications do nothing, so callers must be ready for a null result.
 */
#include "Source/Data/Platforms/UPlatformWorkspace.h"

#include "SClass/Strings/SString.h"

namespace {

// Without the application there is no workspace to ask or to tell.
class NoPlatformWorkspace final : public IPlatformWorkspace {
public:
    GenericPreferences* Preferences(FWorkspace*) override { return nullptr; }
    FCalibrationMgr* Calibrations(FWorkspace*) override { return nullptr; }
    FSampleMgr* Samples(FWorkspace*) override { return nullptr; }
    FPopulationNode* FindPopulationByPath(FWorkspace*, SampleIDT, const SString&) override { return nullptr; }
    bool AssignCustomLookup(FWorkspace*, GParameter*, GParameter*, const SString&) override { return false; }
    void MarkModified(FWorkspace*, bool) override {}
    void ReAddGroupAnalyses(FSample&) override {}
};

}  // namespace

template <>
IPlatformWorkspace& ServiceSlot<IPlatformWorkspace>::Default()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static NoPlatformWorkspace none;
    return none;
}
