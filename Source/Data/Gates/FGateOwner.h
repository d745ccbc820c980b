#pragma once
// The part of a sample or a group that owns a gate manager: it makes the
// manager on demand, loads and purges its membership data, and keeps the
// owner's clone gates (populations of one name kept identical across the
// owner's analysis tree). Changes to a clone are recorded and copied into
// its namesakes later, by the owner's own task.
#include "Platform/Framework/UServices.h"
#include "SClass/MemoryMgmt/SPurgeableObject.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SStringTable.h"
#include "Source/Data/Tasks/TaskUtilities.h"

class FAnalysisNode;
class FGateMgr;
class FSampleNode;
class SCommonStreamIO;
class SString;
class SXMLElement;

// The task type and input code of clone propagation.
constexpr SInt16 kCloneTaskType = 57;
constexpr UInt32 kClonePropagationPriority = 6900;
constexpr OSType kClonePropagationCode = 'PrpC';

// What clone propagation asks of the analysis tree. The analysis nodes
// install their answers (AnalysisTreeCloneAccess, by InstallAnalysisServices);
// without a tree there are no nodes. Tests install their own.
class ICloneTreeAccess {
public:
    virtual ~ICloneTreeAccess() = default;
    // Every analysis node below root (all depths, root excluded), in order.
    virtual void AllNodes(FAnalysisNode* root, TSArray<FAnalysisNode*>& out) = 0;
    virtual void GetName(FAnalysisNode* node, SString& out) = 0;
    virtual void PopulationPath(FAnalysisNode* node, SString& out) = 0;
    // The population at path below root; null when none.
    virtual FAnalysisNode* HasPopulation(FAnalysisNode* root, const SString& path) = 0;
    // CopyContentSelf, then SetSource(changed->GetSource(), false).
    virtual void CopyContent(FAnalysisNode* to, FAnalysisNode* changed) = 0;
    // The sample node as the root of its tree; null for null.
    virtual FAnalysisNode* TreeRoot(FSampleNode* node) = 0;
};
using CloneTreeAccess = ServiceSlot<ICloneTreeAccess>;

class FGateOwner : public TaskExecutor, public SPurgeableObject {
public:
    FGateOwner();
    ~FGateOwner() override;
    FGateOwner(const FGateOwner&) = delete;
    FGateOwner& operator=(const FGateOwner&) = delete;

    // Runs the owner's own task ('PrpC'); any other code is an internal error.
    void ExecuteTask(TaskInput& input, TaskOutput& output) override;

    // Makes the gate manager for GetNRows() events when there is none.
    virtual void MakeGateMgr();
    // Makes the manager when needed and, when asked, loads its membership
    // data; its error code, else 0.
    virtual SInt16 Load(bool withMembership);
    // Purges the manager's membership data; 0.
    using SPurgeableObject::Purge;
    virtual SInt16 Purge();
    virtual FGateMgr* GetGateMgr() const { return fGateMgr; }
    virtual SInt32 GetNRows() const { return 0; }
    // Brings the owner's events into memory; 0 on success. The form without
    // argument is kept for the sample's callers.
    virtual SInt16 Reload() { return 0; }
    virtual SInt16 Reload(bool) { return Reload(); }
    virtual bool IsSample() const { return false; }
    virtual FSampleNode* GetOwnerNode() const { return nullptr; }

    // Clones.
    virtual void UpdateClones(FAnalysisNode* node);
    virtual bool IsClone(FAnalysisNode* node);
    virtual bool IsClone(const SString& name);
    virtual void Clone(FAnalysisNode* node, bool propagate);
    virtual void Unclone(FAnalysisNode* node);
    virtual void CloneDeleted(FAnalysisNode* node);

    // The clone list in the binary record (streams above version 114) and
    // in XML ("CloneGateList").
    virtual void ReadSelf(SCommonStreamIO& stream);
    virtual void WriteSelf(SCommonStreamIO& stream);
    virtual void StreamGOFromXML(SXMLElement* element);
    virtual void StreamGOToXML(SXMLElement* element);

    // Copies each changed clone into its namesakes and clears the changes.
    virtual void PropagateCloneChanges();

    const SStringArray& GetCloneGateNames() const { return fCloneGateNames; }
    SInt32 PendingCloneChanges() const { return fCloneChanges.GetNRows(); }

protected:
    SStringArray fCloneGateNames;
    UInt8 fPropagating = 0;
    SStringTable fCloneChanges;
    FGateMgr* fGateMgr = nullptr;
};
