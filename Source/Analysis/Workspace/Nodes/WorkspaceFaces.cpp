// A workspace pointer as the tree's host and the samples' workspace.
#include "Source/Analysis/Workspace/Nodes/IAnalysisHost.h"

#include "Source/Data/Preferences/PreferenceLookup.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"

namespace {

// No workspace was ever made: there is nothing to turn.
class NoWorkspaceFaces : public IWorkspaceFaces {
public:
    IAnalysisHost* HostOf(FWorkspace*) override { return nullptr; }
    SampleWorkspaceRef SampleWorkspaceOf(FWorkspace*) override { return nullptr; }
};

}  // namespace

template <>
IWorkspaceFaces& ServiceSlot<IWorkspaceFaces>::Default()
{
    static NoWorkspaceFaces faces;
    return faces;
}

IAnalysisHost* AnalysisHostOf(FWorkspace* workspace)
{
    return workspace != nullptr ? WorkspaceFaces::Get().HostOf(workspace) : nullptr;
}

SampleWorkspaceRef SampleWorkspaceOf(FWorkspace* workspace)
{
    return workspace != nullptr ? WorkspaceFaces::Get().SampleWorkspaceOf(workspace) : SampleWorkspaceRef();
}

SInt32 HostSigFigs(IAnalysisHost* host)
{
    GenericPreferences* prefs = PrefObj(host != nullptr ? host->AnalysisPreferences() : nullptr);
    return prefs != nullptr ? prefs->GetSigFigs() : SString::fFloatingPointSigFigs;
}
