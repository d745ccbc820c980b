/*
 * Gives the print headers' "#file" field an empty name for whatever workspace is asked about, null
 * included, until another service is installed.
 */
#include "Source/Data/Utilities/PrintWorkspaceName.h"

#include "SClass/Strings/SString.h"

namespace {

class NoWorkspaceName : public IPrintWorkspaceName {
public:
    void WorkspaceName(FWorkspace*, SString& out) override { out.Clear(); }
};

}  // namespace

template <>
IPrintWorkspaceName& ServiceSlot<IPrintWorkspaceName>::Default()
{
    static NoWorkspaceName sDefault;
    return sDefault;
}
