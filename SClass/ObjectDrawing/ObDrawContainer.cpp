/*
 * Gives a drawing object default behaviour that works on its members. Most operations walk the
 * members from 1 to MemberCt() through GetMember, skip null ones and make the same call on each,
 * so a request descends through nested containers. Queries combine the members' answers, while
 * searches test the object itself first and stop at the first hit. Selection runs the other way,
 * upward through fContainer, which Containerize and Decontainerize maintain.
 */
#include "SClass/ObjectDrawing/ObDrawContainer.h"

#include "SClass/ListsAndIterators/StPtrTNoCheck.h"
#include "SClass/ObjectDrawing/ObDraw.h"
#include "SClass/Utilities/UFailedCheck.h"

// Members are asked for their count again before each step: a member's
// answer may change the membership.

void ObDrawContainer::ListenToMessage(MessageT message, void* param)
{
    for (SInt32 i = 1; i <= MemberCt(); ++i)
        if (ObDraw* m = GetMember(i))
            m->ListenToMessage(message, param);
}

// Ends the object's own life, so it must have been created with new, and the caller may not touch
// it afterwards.
void ObDrawContainer::DeleteExec()
{
    delete this;
}

bool ObDrawContainer::ItemIsAcceptable(OpaqueDragRef*, UInt32)
{
    return false;
}

UInt8 ObDrawContainer::ValidityState()
{
    const SInt32 n = MemberCt();
    // The object's own validity byte counts only here; once there are members, their states alone
    // decide.
    if (n == 0)
        return fValidity;
    if (n < 0)
        return kObContentReady;
    SInt32 needed = 0, computing = 0, impossible = 0;
    for (SInt32 i = 1; i <= MemberCt(); ++i) {
        ObDraw* m = GetMember(i);
        if (!m)
            continue;
        // States are tallied first and ranked after the loop, so member order has no influence.
        // For example, needed, impossible and computing together give computing, and needed with
        // impossible gives impossible.
        switch (m->ValidityState()) {
            case kObContentReady: break;
            case kObContentNeeded: ++needed; break;
            case kObContentComputing: ++computing; break;
            case kObContentImpossible: ++impossible; break;
            default: AssertionFailed("false", __FILE__, __LINE__);
        }
    }
    if (computing)
        return kObContentComputing;
    if (impossible)
        return kObContentImpossible;
    return needed ? kObContentNeeded : kObContentReady;
}

bool ObDrawContainer::InvalidateText(FAnalysisNode* node)
{
    bool any = false;
    // The member call stands left of the || so that it runs even when an earlier member has
    // already answered true. With the operands swapped, later members would be skipped.
    for (SInt32 i = 1; i <= MemberCt(); ++i)
        if (ObDraw* m = GetMember(i))
            any = m->InvalidateText(node) || any;
    return any;
}

bool ObDrawContainer::InvalidateIfInvalidInternal()
{
    bool any = false;
    for (SInt32 i = 1; i <= MemberCt(); ++i)
        if (ObDraw* m = GetMember(i))
            any = m->InvalidateIfInvalidInternal() || any;
    return any;
}

void ObDrawContainer::ListenerMaintenance(Boolean flag)
{
    for (SInt32 i = 1; i <= MemberCt(); ++i)
        if (ObDraw* m = GetMember(i))
            m->ListenerMaintenance(flag);
}

void ObDrawContainer::ClearSampleListCache()
{
    for (SInt32 i = 1; i <= MemberCt(); ++i)
        if (ObDraw* m = GetMember(i))
            m->ClearSampleListCache();
}

bool ObDrawContainer::RecordBatchSampleID()
{
    // Starts as true, so an object without members reports success. The call stands before && so
    // that one failure does not keep the remaining members from recording.
    bool all = true;
    for (SInt32 i = 1; i <= MemberCt(); ++i)
        if (ObDraw* m = GetMember(i))
            all = m->RecordBatchSampleID() && all;
    return all;
}

void ObDrawContainer::RemapSampleIDs(SampleIDTArray& oldIDs, SampleIDTArray& newIDs)
{
    for (SInt32 i = 1; i <= MemberCt(); ++i)
        if (ObDraw* m = GetMember(i))
            m->RemapSampleIDs(oldIDs, newIDs);
}

void ObDrawContainer::AddReferencedSamples(SampleIDTArray& samples)
{
    for (SInt32 i = 1; i <= MemberCt(); ++i)
        if (ObDraw* m = GetMember(i))
            m->AddReferencedSamples(samples);
}

bool ObDrawContainer::HasObjectAsMember(ObDraw* object)
{
    // The pointer is converted to the base type before comparing, and an object therefore counts
    // as a member of itself.
    if (object && static_cast<ObDrawContainer*>(object) == this)
        return true;
    for (SInt32 i = 1; i <= MemberCt(); ++i)
        if (ObDraw* m = GetMember(i); m && m->HasObjectAsMember(object))
            return true;
    return false;
}

void ObDrawContainer::MagnificationChanged()
{
    for (SInt32 i = 1; i <= MemberCt(); ++i)
        if (ObDraw* m = GetMember(i))
            m->MagnificationChanged();
}

void ObDrawContainer::Move(SInt16 dh, SInt16 dv)
{
    for (SInt32 i = 1; i <= MemberCt(); ++i)
        if (ObDraw* m = GetMember(i))
            m->Move(dh, dv);
}

void ObDrawContainer::AddUnselectedDependentsToList(LArray* list)
{
    for (SInt32 i = 1; i <= MemberCt(); ++i)
        if (ObDraw* m = GetMember(i))
            m->AddUnselectedDependentsToList(list);
}

ObDrawContainer* ObDrawContainer::FindObjectByID(UInt32 id)
{
    // The object is tested before its members, so when IDs repeat, the first in depth-first order
    // is returned.
    if (GetObjectID() == id)
        return this;
    for (SInt32 i = 1; i <= MemberCt(); ++i)
        if (ObDraw* m = GetMember(i))
            if (ObDrawContainer* found = m->FindObjectByID(id))
                return found;
    return nullptr;
}

void ObDrawContainer::SetStreamIdentifier(SInt32& counter)
{
    // Numbers run parents first: with the counter at 5 and two members without members of their
    // own, this object takes 5, the members 6 and 7, and the counter ends at 8.
    fStreamIdentifier = counter++;
    for (SInt32 i = 1; i <= MemberCt(); ++i)
        if (ObDraw* m = GetMember(i))
            m->SetStreamIdentifier(counter);
}

ObDrawContainer* ObDrawContainer::FindByStreamIdentifier(SInt32 identifier)
{
    if (GetStreamIdentifier() == identifier)
        return this;
    for (SInt32 i = 1; i <= MemberCt(); ++i)
        if (ObDraw* m = GetMember(i))
            if (ObDrawContainer* found = m->FindByStreamIdentifier(identifier))
                return found;
    return nullptr;
}

void ObDrawContainer::AssignDependentsFrom(LArray* objects)
{
    for (SInt32 i = 1; i <= MemberCt(); ++i)
        if (ObDraw* m = GetMember(i))
            m->AssignDependentsFrom(objects);
}

bool ObDrawContainer::ReplaceSample()
{
    const SInt32 n = MemberCt();
    // Without members the answer is false, so this default never asks for a memberless object's
    // deletion.
    if (n <= 0)
        return false;
    // Members that ask to go are deleted after the walk, never during it.
    StPtrTNoCheck<ObDraw*> doomed(n, true);
    SInt32 count = 0;
    bool result = true;
    for (SInt32 i = 1; i <= MemberCt(); ++i) {
        ObDraw* m = GetMember(i);
        if (!m)
            continue;
        const bool remove = m->ReplaceSample();
        // The array was sized from the count at the start, so the bound matters if the membership
        // grows during the walk. Pointers are kept rather than indexes, because a deletion could
        // shift the member numbers.
        if (remove && doomed.Get() && count < doomed.GetCount())
            doomed[count++] = m;
        // True only if every member asked to go. With answers true, false, true, the first and
        // third are deleted and this object stays.
        result = result && remove;
    }
    for (SInt32 k = 0; k < count; ++k)
        DeleteMember(doomed[k]);
    return result;
}

bool ObDrawContainer::IsContainerSelected()
{
    // The selection flag is asked of ObDraw, not of this base, so the climb ends with false at a
    // container that is not an ObDraw.
    ObDraw* self = dynamic_cast<ObDraw*>(this);
    if (!self)
        return false;
    if (self->GetSelect())
        return true;
    return fContainer ? fContainer->IsContainerSelected() : false;
}

void ObDrawContainer::Containerize(ObDrawContainer* container)
{
    // Runs while fContainer still has its former value, so an override of the dependency call sees
    // the state before the change. Decontainerize keeps the same order.
    DisassociateDependencies();
    fContainer = container;
}

void ObDrawContainer::Decontainerize()
{
    AssociateDependencies();
    fContainer = nullptr;
}

SInt32 ObDrawContainer::DeepMemberCt()
{
    SInt32 n = 1;
    for (SInt32 i = 1; i <= MemberCt(); ++i)
        if (ObDraw* m = GetMember(i))
            n += m->DeepMemberCt();
    return n;
}

ObDraw* ObDrawContainer::GetDeepMember(SInt32 n)
{
    if (n < 1)
        return nullptr;
    if (n == 1)
        return dynamic_cast<ObDraw*>(this);
    // Takes this object off the count, then passes over whole subtrees. With member A holding two
    // leaves (deep count 3) followed by leaf B, n = 5 leaves 4, A uses up 3, and B is asked for
    // its number 1.
    SInt32 remaining = n - 1;
    for (SInt32 i = 1; i <= MemberCt(); ++i) {
        ObDraw* m = GetMember(i);
        if (!m)
            continue;
        const SInt32 count = m->DeepMemberCt();
        if (count >= remaining)
            return m->GetDeepMember(remaining);
        remaining -= count;
    }
    return nullptr;
}
