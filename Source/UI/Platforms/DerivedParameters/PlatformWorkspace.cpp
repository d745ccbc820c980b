/*
 * Answers the platforms' questions about the workspace by passing them on to the workspace's own
 * managers and methods. A missing workspace is tolerated throughout: lookups give null, the custom
 * lookup gives false and changes are dropped. The object keeps no state, so one instance handed to
 * PlatformWorkspace serves every workspace.
 */
#include "Source/UI/Platforms/DerivedParameters/PlatformWorkspace.h"

#include "Source/Analysis/Groups/FGroupMgr.h"
#include "Source/Data/Platforms/UPlatformWorkspace.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/SampleIDT.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"

namespace {

class WorkspaceForPlatforms final : public IPlatformWorkspace {
public:
    GenericPreferences* Preferences(FWorkspace* workspace) override
    {
        return workspace != nullptr ? workspace->WorkspacePreferences() : nullptr;
    }
    FCalibrationMgr* Calibrations(FWorkspace* workspace) override
    {
        return workspace != nullptr ? workspace->GetCalibrationMgr() : nullptr;
    }
    FSampleMgr* Samples(FWorkspace* workspace) override
    {
        return workspace != nullptr ? workspace->GetSampleMgr() : nullptr;
    }
    FPopulationNode* FindPopulationByPath(FWorkspace* workspace, SampleIDT id, const SString& path) override
    {
        return workspace != nullptr ? workspace->FindPopulationByPath(id, path) : nullptr;
    }
    bool AssignCustomLookup(FWorkspace* workspace, GParameter* source, GParameter* parameter,
                            const SString& name) override
    {
        return workspace != nullptr && workspace->AssignCustomLookup(source, parameter, name);
    }
    // The modified flag is set in either case; refresh only decides whether a Refresh follows it.
    void MarkModified(FWorkspace* workspace, bool refresh) override
    {
        if (workspace == nullptr) return;
        workspace->SetModified(true);
        if (refresh) workspace->Refresh();
    }
    void ReAddGroupAnalyses(FSample& sample) override
    {
        // A sample without a workspace, or a workspace without a group manager, is left as it is.
        if (FWorkspace* workspace = sample.GetWorkspace())
            if (FGroupMgr* groups = workspace->GetGroupMgr()) groups->ReAddAllGroupAnalyses(&sample, nullptr);
    }
};

}  // namespace

void InstallPlatformWorkspace()
{
    // Static because Install is given its address, which must outlive this call.
    static WorkspaceForPlatforms workspace;
    PlatformWorkspace::Install(&workspace);
}
