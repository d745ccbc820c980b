#pragma once
// What the platforms' code asks of the workspace and the analysis tree above
// it: the workspace's preferences, calibrations, samples and lookup tables,
// its modified flag, a population found by path, and telling a sample's
// groups that its parameters changed. The application installs the
// answers (InstallPlatformWorkspace,
// Source/UI/Platforms/DerivedParameters/PlatformWorkspace.h); the headless
// default knows no workspace and tells nobody.
#include "Platform/Framework/UServices.h"
#include "Platform/Toolbox/MacTypes.h"
#include "Source/Data/Parameters/SampleIDT.h"

class FCalibrationMgr;
class FPopulationNode;
class FSample;
class FSampleMgr;
class FWorkspace;
class GParameter;
class GenericPreferences;
class SString;

class IPlatformWorkspace {
public:
    virtual ~IPlatformWorkspace() = default;

    // Each is null for a null workspace.
    virtual GenericPreferences* Preferences(FWorkspace* workspace) = 0;
    virtual FCalibrationMgr* Calibrations(FWorkspace* workspace) = 0;
    virtual FSampleMgr* Samples(FWorkspace* workspace) = 0;
    virtual FPopulationNode* FindPopulationByPath(FWorkspace* workspace, SampleIDT id, const SString& path) = 0;
    // The workspace's custom lookup table called name goes to parameter (made
    // from source); false when there is none.
    virtual bool AssignCustomLookup(FWorkspace* workspace, GParameter* source, GParameter* parameter,
                                    const SString& name) = 0;
    // The document is modified; with refresh its outline is drawn again too.
    virtual void MarkModified(FWorkspace* workspace, bool refresh) = 0;

    // The analyses of the sample's groups are added to it again.
    virtual void ReAddGroupAnalyses(FSample& sample) = 0;
};
using PlatformWorkspace = ServiceSlot<IPlatformWorkspace>;
