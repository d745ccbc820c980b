#pragma once
// ObGroup ('Grup', "Group"): drawing objects held as one. The group owns its
// members (in drawing order) and is each member's container while it holds
// it; it is drawn, moved, resized, framed, stored, pictured and given
// attributes as a whole.
#include "SClass/ObjectDrawing/ObDraw.h"
#include "SClass/ObjectDrawing/ObDrawList.h"

class SStringArray;

class ObGroup : public ObDraw {
public:
    ObGroup();
    // Moves the objects (unselected) from the view into a new group, which
    // the view then holds, selected. The view is required.
    ObGroup(ObDrawList& objects, ObDrawView* view);
    // The binary form; a member the view cannot make fails the check.
    ObGroup(SHandleStream& stream, ObDrawView* view);
    ObGroup(const ObGroup&) = delete;
    // Takes its members with it.
    ~ObGroup() override;

    SInt32 MemberCt() override;
    // Drops the pointer of a member being destroyed.
    void ObjectDeleted(ObDraw* member) override;
    ObDraw* GetMember(SInt32 index) override;
    // A member is removed, its dependents deleted, and it deletes itself.
    void DeleteMember(ObDraw* member) override;
    void StreamSelfToXML(SXMLElement* element) override;
    void StreamSelfFromXML(SXMLElement* element, const SXMLReadContext& context) override;
    void DrawSelf(RGBColor* color, SInt16 penSize, SInt16 dh, SInt16 dv) override;
    void Frame(SInt16 dh, SInt16 dv, bool flag) override;
    Rect GetDrawBounds() const override;
    // Maps every member from the old bounds onto r; the bounds then enclose
    // the members.
    void SetBounds(Rect r) override;
    PicList* MakePicture(Rect& frame, MultiTaskProcessor* holder, bool flag) override;
    void PutSelf(SHandleStream* stream, Handle milestones) override;
    // The first member that answers fetches; the later ones compare.
    SInt16 GetAttribute(ObAttribute attribute, void* value, bool compare) override;
    // On every member; the OR of their answers.
    bool SetAttribute(ObAttribute attribute, void* value) override;

    // Gives the members back to the view, selected, and deletes the group.
    virtual void Ungroup();
    // Union of the members' bounds; (0, 0, 0, 0) without members.
    virtual Rect EnclosingRect();
    // Each member, in order, offered to the layout's parameter menu builder.
    virtual void IterateFillParameterMenu(SStringArray& names, SStringArray& stains, long& count);
    virtual void AddItem(ObDraw* member);
    virtual void AppendItem(ObDraw* member);
    // Takes the member out; it stays alive and uncontained.
    virtual void RemoveItem(ObDraw* member);

    const ObDrawList& Members() const { return fMembers; }

private:
    ObDrawList fMembers;
};
