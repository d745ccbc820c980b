#pragma once
// The name of the workspace a printout comes from, as its documents show it,
// for the "#file" field of page headers and footers. The application installs
// the answer (InstallPrintWorkspaceName, Source/UI/Utilities/PrintWorkspaceName.h);
// the headless default knows no workspace and gives an empty name.
#include "Platform/Framework/UServices.h"

class FWorkspace;
class SString;

class IPrintWorkspaceName {
public:
    virtual ~IPrintWorkspaceName() = default;
    // Empty for a null workspace.
    virtual void WorkspaceName(FWorkspace* workspace, SString& out) = 0;
};
using PrintWorkspaceName = ServiceSlot<IPrintWorkspaceName>;
