/*
 * Fills in a workspace's name from its descriptor for whoever asks through PrintWorkspaceName; a
 * null workspace gives an empty name, and the installed object is static so that it lives on.
 */
#include "Source/UI/Utilities/PrintWorkspaceName.h"

#include "SClass/Strings/SString.h"
#include "Source/Data/Utilities/PrintWorkspaceName.h"
#include "Source/Documents/Workspace/FWorkspace.h"

namespace {

class WorkspaceDescriptor final : public IPrintWorkspaceName {
public:
    void WorkspaceName(FWorkspace* workspace, SString& out) override
    {
        out.Clear();
        if (workspace != nullptr) workspace->GetDescriptor(out);
    }
};

}  // namespace

void InstallPrintWorkspaceName()
{
    static WorkspaceDescriptor name;
    PrintWorkspaceName::Install(&name);
}
