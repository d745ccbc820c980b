#pragma once
// The member protocol every drawing object carries: operations that reach an
// object's members (a group's, a grid's cells, a layout item's parts) without
// the caller knowing which objects have members, plus object IDs, stream
// identifiers, dependents and the validity state of computed content.
#include "Platform/Framework/LListener.h"
#include "Platform/Toolbox/MacTypes.h"

class FAnalysisNode;
class LArray;
class ObDraw;
class SampleIDTArray;
struct OpaqueDragRef;

// Validity states of an object's content.
enum : UInt8 {
    kObContentReady = 0,
    kObContentNeeded = 1,
    kObContentComputing = 2,
    kObContentImpossible = 3
};

class ObDrawContainer : public LListener {
public:
    ObDrawContainer() = default;
    ObDrawContainer(const ObDrawContainer&) = default;
    ObDrawContainer& operator=(const ObDrawContainer&) = delete;
    ~ObDrawContainer() override = default;

    // Passes the message to every member.
    void ListenToMessage(MessageT message, void* param) override;
    // Deletes the object (a deletion postponed to a task ends here).
    virtual void DeleteExec();
    virtual void RequestCancel() {}
    virtual bool ItemIsAcceptable(OpaqueDragRef* drag, UInt32 itemRef);

    // Members are numbered from 1; the base has none.
    virtual SInt32 MemberCt() { return 0; }
    // A member being destroyed tells its container.
    virtual void ObjectDeleted(ObDraw* /*member*/) {}
    virtual ObDraw* GetMember(SInt32 /*index*/) { return nullptr; }
    virtual void MemberChanged(ObDraw* /*member*/) {}
    virtual void DeleteMember(ObDraw* /*member*/) {}

    // The own validity byte without members; with members the strongest of
    // theirs (computing > impossible > needed > ready).
    virtual UInt8 ValidityState();
    virtual bool InvalidateText(FAnalysisNode* node);
    virtual bool InvalidateIfInvalidInternal();
    virtual void ListenerMaintenance(Boolean flag);
    virtual void ClearSampleListCache();
    virtual bool RecordBatchSampleID();
    virtual void RemapSampleIDs(SampleIDTArray& oldIDs, SampleIDTArray& newIDs);
    virtual void AddReferencedSamples(SampleIDTArray& samples);
    virtual bool HasObjectAsMember(ObDraw* object);
    virtual void MagnificationChanged();
    virtual void Move(SInt16 dh, SInt16 dv);
    virtual void AddUnselectedDependentsToList(LArray* list);
    virtual ObDrawContainer* FindObjectByID(UInt32 id);
    virtual SInt32 GetStreamIdentifier() { return fStreamIdentifier; }
    // Takes the counter's value, advances it, then numbers the members.
    virtual void SetStreamIdentifier(SInt32& counter);
    virtual ObDrawContainer* FindByStreamIdentifier(SInt32 identifier);
    virtual void AssignDependentsFrom(LArray* objects);
    // True when the object is to be deleted after a sample replacement.
    virtual bool ReplaceSample();
    virtual void SetObjectID(UInt32 id) { fObjectID = id; }
    virtual UInt32 GetObjectID() { return fObjectID; }
    // Selected itself or inside a selected container.
    virtual bool IsContainerSelected();
    virtual void Containerize(ObDrawContainer* container);
    virtual void Decontainerize();
    virtual ObDrawContainer* GetContainer() { return fContainer; }
    virtual void DisassociateDependencies() { fDependencyState = 0; }
    virtual void AssociateDependencies() { fDependencyState = 1; }
    virtual UInt8 GetDependencyState() { return fDependencyState; }
    virtual bool IsADependent() { return false; }
    virtual ObDraw* GetDependentsController() { return nullptr; }

    // 1 for the object plus its members' deep counts.
    SInt32 DeepMemberCt();
    // The n-th object of a depth-first walk, parents first (1 = this one);
    // null out of range or when the object found is not an ObDraw.
    ObDraw* GetDeepMember(SInt32 n);

    UInt8 GetValidityByte() const { return fValidity; }
    void SetValidityByte(UInt8 state) { fValidity = state; }

protected:
    UInt8 fValidity = kObContentReady;
    ObDrawContainer* fContainer = nullptr;
    UInt8 fDependencyState = 1;
    SInt32 fStreamIdentifier = 0;
    UInt32 fObjectID = 0;
};
