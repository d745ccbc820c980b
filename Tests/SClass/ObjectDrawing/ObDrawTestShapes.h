#pragma once
// Small drawing objects for the tests of the base, containers, lists and
// views: a plain shape that frames its bounds, and a group that owns
// members.
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/FilesAndStreams/SHandleStream.h"
#include "SClass/ObjectDrawing/ObDraw.h"
#include "SClass/ObjectDrawing/ObDrawView.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "Tests/Support/TestHelpers.h"

#include <algorithm>
#include <vector>

namespace obtest {

inline Rect R(SInt16 top, SInt16 left, SInt16 bottom, SInt16 right) { return Rect{top, left, bottom, right}; }

class Shape : public ObDraw {
public:
    explicit Shape(UInt32 type = 'Trct') : ObDraw(type) {}
    Shape(ObDrawView* view, UInt32 type) : ObDraw(view, type) {}
    explicit Shape(SHandleStream& stream) : ObDraw(stream) {}
    Shape(const Shape& other) : ObDraw(other) {}

    // Frames the bounds, offset; notes whether it was selected then.
    void DrawSelf(RGBColor*, SInt16, SInt16 dh, SInt16 dv) override
    {
        ++draws;
        selectedWhileDrawn = GetSelect();
        lockedWhileDrawn = IsLocked();
        Rect r = GetBounds();
        OffsetRect(&r, dh, dv);
        sPicGraph.FrameRect(&r);
    }
    // Asked by containers for their validity and sample replacement.
    bool ReplaceSample() override
    {
        replaceAsked = true;
        return replaceAnswer;
    }

    int draws = 0;
    bool selectedWhileDrawn = false;
    bool lockedWhileDrawn = false;
    bool replaceAsked = false;
    bool replaceAnswer = false;
};

// A group that owns its members and drops them when they die.
class Group : public Shape {
public:
    Group() : Shape('Grup') {}
    ~Group() override
    {
        std::vector<ObDraw*> members;
        members.swap(fMembers);
        for (ObDraw* m : members) delete m;
    }
    void Adopt(ObDraw* m)
    {
        fMembers.push_back(m);
        m->Containerize(this);
    }
    SInt32 MemberCt() override { return static_cast<SInt32>(fMembers.size()); }
    ObDraw* GetMember(SInt32 i) override
    {
        return i >= 1 && i <= MemberCt() ? fMembers[static_cast<size_t>(i - 1)] : nullptr;
    }
    void ObjectDeleted(ObDraw* m) override
    {
        fMembers.erase(std::remove(fMembers.begin(), fMembers.end(), m), fMembers.end());
    }
    void DeleteMember(ObDraw* m) override
    {
        ObjectDeleted(m);
        delete m;
    }
    // Through the container's walk, not the shape's own answer.
    bool ReplaceSample() override { return ObDrawContainer::ReplaceSample(); }

private:
    std::vector<ObDraw*> fMembers;
};

inline Shape* NewShape(Rect bounds, UInt32 type = 'Trct')
{
    Shape* s = new Shape(type);
    s->SetBounds(bounds);
    return s;
}

}  // namespace obtest
