#pragma once
// The root node of a sample's tree. Minimal form: it registers with its
// sample and counts as one of the sample's references, holds the shown name
// and the deleted flag.
#include "SClass/Strings/SString.h"
#include "Source/Workspace/Nodes/FAnalysisNode.h"

class FWorkspace;

class FSampleNode : public FAnalysisNode {
public:
    // Registers with the sample (SetNode) and adds one to its reference count.
    FSampleNode(FSample* sample, const SString& name, FWorkspace* workspace);
    // Removes one from the sample's reference count; the last reference
    // deletes the sample (after a task running for it).
    ~FSampleNode() override;

    FSample* GetSample() const { return fSample; }
    FSample* ParentSample() override { return fSample; }
    FWorkspace* GetWorkspace() const { return fWorkspace; }
    void SetDeleted(bool deleted) { fDeleted = deleted; }
    bool WasDeleted() const { return fDeleted; }
    // The text of the name column: the sample's shown name.
    void GetName(SString& out) const { out.Assign(fName); }
    void SetName(const SString& name) { fName.Assign(name); }

private:
    FSample* fSample;
    FWorkspace* fWorkspace;
    SString fName;
    bool fDeleted = false;
};
