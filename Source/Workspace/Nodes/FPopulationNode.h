#pragma once
// A population of a sample's analysis tree. Minimal form: its name and the
// operations the export asks of it; its membership and count come through
// the gates' population access until the analysis tree gives them.
#include "SClass/Strings/SString.h"
#include "Source/Workspace/Nodes/FAnalysisNode.h"

class FPopulationNode : public FAnalysisNode {
public:
    explicit FPopulationNode(const SString& name);
    ~FPopulationNode() override;

    // The population's shown name.
    virtual void GetInfo(SString& name) const { name.Assign(fName); }
    void SetName(const SString& name) { fName.Assign(name); }
    // The sample of the nearest sample node above.
    FSample* ParentSample() override;
    // A new mask the caller releases; -1 when there is none.
    virtual SInt32 GetFullMask();
    // Negative while unknown.
    virtual SInt32 Count(bool compute);
    virtual void RecalculateSelf(bool force);

private:
    SString fName;
};
