#pragma once
// An object that owns populations (a sample): its gate manager, its role as
// task executor and as purgeable object. Minimal form: the gate manager with
// its row count, the executor's fallback for unknown task codes and the hooks
// the sample overrides.
#include "SClass/MemoryMgmt/SPurgeableObject.h"
#include "Source/Tasks/TaskUtilities.h"

class FGateMgr;
class FSampleNode;
class SCommonStreamIO;

class FGateOwner : public TaskExecutor, public SPurgeableObject {
public:
    FGateOwner();
    ~FGateOwner() override;
    FGateOwner(const FGateOwner&) = delete;
    FGateOwner& operator=(const FGateOwner&) = delete;

    // Makes the gate manager when there is none.
    void MakeGateMgr();
    FGateMgr* GetGateMgr() const { return fGateMgr; }

    // Loads the owner's events; 0 on success.
    virtual SInt16 Load(bool full);
    virtual SInt32 GetNRows() const { return 0; }
    virtual SInt16 Reload() { return 0; }
    virtual bool IsSample() const { return false; }
    virtual FSampleNode* GetOwnerNode() const { return nullptr; }
    // The gate owner's part of the binary record (gates come with the gating
    // engine; nothing is written yet).
    virtual void ReadSelf(SCommonStreamIO& stream);
    virtual void WriteSelf(SCommonStreamIO& stream);

    // The gate owner's own task codes; an unknown code is an internal error.
    void ExecuteTask(TaskInput& input, TaskOutput& output) override;

protected:
    FGateMgr* fGateMgr = nullptr;
};
