/*
 * Handles several drawing objects as one by forwarding drawing, resizing, attributes and streaming
 * to its member list. Grouping moves objects out of the view into that list and Ungroup moves them
 * back; in between the group owns them, and its destructor disposes of those still listed. The
 * group's own bounds are stored in the ObDraw base and recomputed from the members after grouping
 * and resizing. Loops over members walk a copy of the list, since the calls they make may alter
 * it.
 */
#include "SClass/ObjectDrawing/ObGroup.h"

#include "Platform/Geometry/QDGeometry.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/FilesAndStreams/SHandleStream.h"
#include "SClass/ObjectDrawing/ObDrawFoundry.h"
#include "SClass/ObjectDrawing/ObDrawView.h"
#include "SClass/ObjectDrawing/ObLayoutLink.h"
#include "SClass/ObjectDrawing/ObRect.h"
#include "SClass/Strings/SXMLElement.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "SClass/Utilities/Pic.h"

#include <vector>

namespace {

// The members as they are now: walks that hand members to the view or
// delete them must not walk the list they change.
std::vector<ObDraw*> Snapshot(const ObDrawList& list)
{
    std::vector<ObDraw*> out;
    for (ArrayIndexT i = 1; i <= static_cast<ArrayIndexT>(list.GetCount()); ++i) out.push_back(list.At(i));
    return out;
}

// Restores the current port when a scope ends.
class StPortKeeper {
public:
    // Held by MakePicture, so the caller's port comes back on every exit, exceptions included.
    StPortKeeper() { ::GetPort(&fPort); }
    ~StPortKeeper() { ::SetPort(fPort); }
    StPortKeeper(const StPortKeeper&) = delete;
    StPortKeeper& operator=(const StPortKeeper&) = delete;

private:
    GrafPtr fPort = nullptr;
};

}  // namespace

ObGroup::ObGroup() : ObDraw(kObGroupType) {}

ObGroup::ObGroup(ObDrawList& objects, ObDrawView* view) : ObDraw(view, kObGroupType)
{
    Assert_(view != nullptr);
    for (ObDraw* object : Snapshot(objects)) {
        if (object == nullptr) continue;
        object->Unselect();
        AddItem(object);
        view->RemoveDrawObject(object);
    }
    // The base version is called because ObGroup::SetBounds would rescale the members; here the
    // rectangle only has to be stored.
    ObDraw::SetBounds(EnclosingRect());
    Select(true);
    view->AddDrawObject(this);
}

// Reads in the order PutSelf writes: the base part, a long count, then the members. Both must
// change together. A count of zero or less gives an empty group.
ObGroup::ObGroup(SHandleStream& stream, ObDrawView* view) : ObDraw(stream)
{
    SetPrefsSource(view != nullptr ? view->GetPreferences() : nullptr);
    SetDrawView(view);
    SInt32 count = 0;
    stream.GetLong(count);
    try {
        for (SInt32 i = 0; i < count; ++i) {
            ObDraw* member = view != nullptr ? view->InstantiateFromStream(stream)
                                             : ObDrawFoundry::InstantiateFromStream(stream, nullptr);
            if (member == nullptr) AssertionFailed("false", __FILE__, __LINE__);
            member->SetPrefsSource(view != nullptr ? view->GetPreferences() : nullptr);
            member->SetDrawView(view);
            AppendItem(member);
        }
    } catch (...) {
        // No group is made: the members read so far go with it.
        for (ObDraw* member : Snapshot(fMembers)) {
            // The destructor does not run for an object whose constructor throws, so the members
            // must be freed here.
            member->Decontainerize();
            delete member;
        }
        fMembers.RemoveAll();
        throw;
    }
}

ObGroup::~ObGroup()
{
    for (ObDraw* member : Snapshot(fMembers)) {
        if (member == nullptr) continue;
        member->Decontainerize();
        member->DeleteDependents();
        member->DeleteExec();
    }
    fMembers.RemoveAll();
}

SInt32 ObGroup::MemberCt()
{
    return static_cast<SInt32>(fMembers.GetCount());
}

// Only drops the pointer; the member is neither decontainerized nor deleted here.
void ObGroup::ObjectDeleted(ObDraw* member)
{
    fMembers.Remove(&member);
}

ObDraw* ObGroup::GetMember(SInt32 index)
{
    return fMembers.At(index);
}

void ObGroup::DeleteMember(ObDraw* member)
{
    if (!fMembers.ExistsInList(member)) return;
    // Unlisted before it is disposed of, so the list never holds a dead pointer. An object that is
    // not a member is left alone.
    fMembers.Remove(&member);
    member->DeleteDependents();
    member->DeleteExec();
}

void ObGroup::AddItem(ObDraw* member)
{
    fMembers.Add(member);
    member->Containerize(this);
}

void ObGroup::AppendItem(ObDraw* member)
{
    fMembers.Append(member);
    member->Containerize(this);
}

// The member stays alive and passes to the caller, unlike in DeleteMember.
void ObGroup::RemoveItem(ObDraw* member)
{
    fMembers.Remove(&member);
    member->Decontainerize();
}

void ObGroup::Ungroup()
{
    ObDrawView* view = GetDrawView();
    if (view == nullptr) AssertionFailed("parent", __FILE__, __LINE__);
    for (ObDraw* member : Snapshot(fMembers)) {
        member->Select(true);
        view->AddDrawObject(member);
        RemoveItem(member);
    }
    view->RemoveDrawObject(this);
    // The list is empty by now, so the destructor finds no members to dispose of. Nothing may
    // touch the group after this call.
    DeleteExec();
}

Rect ObGroup::EnclosingRect()
{
    Rect r{0, 0, 0, 0};
    for (ObDraw* member : Snapshot(fMembers)) {
        const Rect b = member->GetBounds();
        // An empty r is replaced, not united, or the zero start would pull the result to the
        // origin. As top, left, bottom, right, members (10,10,20,20) and (30,5,40,15) give
        // (10,5,40,20). Without members the result is all zero.
        if (EmptyRect(&r))
            r = b;
        else
            UnionRect(&r, &b, &r);
    }
    return r;
}

Rect ObGroup::GetDrawBounds() const
{
    Rect r{0, 0, 0, 0};
    for (ObDraw* member : Snapshot(fMembers)) {
        const Rect d = member->GetDrawBounds();
        if (r.bottom - r.top == 0)
            r = d;
        else
            UnionRect(&r, &d, &r);
    }
    return r;
}

void ObGroup::SetBounds(Rect r)
{
    // Taken once before the loop, so that all members are mapped from the same rectangle. With old
    // (0,0,100,100) and r (0,0,200,50), a member at (10,20,30,40) goes to (20,10,60,20).
    const Rect old = GetBounds();
    for (ObDraw* member : Snapshot(fMembers)) {
        Rect b = member->GetBounds();
        MapRect(&b, &old, &r);
        member->SetBounds(b);
    }
    // Recomputed rather than set to r, since rounding or a member's own SetBounds may leave the
    // members slightly off it.
    ObDraw::SetBounds(EnclosingRect());
}

void ObGroup::DrawSelf(RGBColor* color, SInt16 penSize, SInt16 dh, SInt16 dv)
{
    {
        // A picture group is opened only for two or more members. The inner block closes it before
        // the handles are drawn, which keeps them outside it.
        StPicGroup group(MemberCt() > 1);
        for (ObDraw* member : Snapshot(fMembers)) {
            StObjectClip clip(member, fClipRect, fClipping);
            member->Draw(color, penSize, dh, dv);
        }
    }
    if (GetSelect()) DrawHandles();
}

void ObGroup::Frame(SInt16 dh, SInt16 dv, bool flag)
{
    for (ObDraw* member : Snapshot(fMembers)) member->Frame(dh, dv, flag);
}

SInt16 ObGroup::GetAttribute(ObAttribute attribute, void* value, bool /*compare*/)
{
    bool answered = false;
    for (ObDraw* member : Snapshot(fMembers)) {
        // The compare flag stays false until a member has answered, so the first answer fills
        // value and later members compare with it. Results 0, 1, 1 pass false, false, true and
        // return 1; a 2 ends the walk at once.
        const SInt16 result = member->GetAttribute(attribute, value, answered);
        if (result == 0) continue;
        if (result == 2) return 2;
        answered = true;
    }
    return answered ? 1 : 0;
}

bool ObGroup::SetAttribute(ObAttribute attribute, void* value)
{
    bool any = false;
    // The |= does not short-circuit, so every member gets the attribute even after one has
    // accepted it.
    for (ObDraw* member : Snapshot(fMembers)) any |= member->SetAttribute(attribute, value);
    return any;
}

PicList* ObGroup::MakePicture(Rect& frame, MultiTaskProcessor* holder, bool flag)
{
    StPortKeeper port;
    frame = GetBounds();
    auto* list = new PicList(frame, "ObGroup PicList", 'PLst');
    list->SetGrouped(true);
    for (ObDraw* member : Snapshot(fMembers)) {
        Rect memberRect;
        PicList* picture = member->MakePicture(memberRect, holder, flag);
        // The position is the present count plus one, which puts each picture after those already
        // in the list and keeps the member order.
        list->AddPic(picture, memberRect, static_cast<SInt32>(list->GetCount()) + 1);
    }
    list->SetBoundingRect(false);
    return list;
}

void ObGroup::PutSelf(SHandleStream* stream, Handle milestones)
{
    LogDrawMilestone(stream, milestones, "Group, item ID", this);
    // The base gets no milestones handle; the group logs its own pair around the whole record, and
    // members log theirs between.
    ObDraw::PutSelf(stream, nullptr);
    stream->PutLong(static_cast<SInt32>(fMembers.GetCount()));
    for (ObDraw* member : Snapshot(fMembers)) member->PutSelf(stream, milestones);
    LogDrawMilestone(stream, milestones, "End of Group, item ID", this);
}

void ObGroup::StreamSelfToXML(SXMLElement* element)
{
    ObDraw::StreamSelfToXML(element);
    for (ObDraw* member : Snapshot(fMembers)) element->AddElement(ObDrawFoundry::StreamToXML(member));
}

void ObGroup::StreamSelfFromXML(SXMLElement* element, const SXMLReadContext& context)
{
    ObDraw::StreamSelfFromXML(element, context);
    LArray read(sizeof(ObDraw*));
    SXMLElement* child = nullptr;
    while (element->GetNextUnreadElement(XMLElem_OD_Objects, child) != nullptr) {
        ObDraw* member = ObDrawFoundry::StreamFromXML(child, GetDrawView(), context);
        if (member == nullptr) continue;
        AppendItem(member);
        read.AddItem(&member);
    }
    // Runs after the loop, when all members read here exist, and gets only these, not members the
    // group already had.
    ObDrawView::AssignDependents(&read);
}

void ObGroup::IterateFillParameterMenu(SStringArray& names, SStringArray& stains, long& count)
{
    ObLayoutViewLink* layout = fView != nullptr ? fView->GetLayoutLink() : nullptr;
    // Without a view or layout link, the names, stains and count stay as they were.
    if (layout == nullptr) return;
    for (ObDraw* member : Snapshot(fMembers)) layout->AddItemToMenu(names, stains, member, count);
}
