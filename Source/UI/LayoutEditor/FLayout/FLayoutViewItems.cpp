// The layout view's serialised objects: copies written as layout streams,
// copies read back in selected, and the view's own objects dropped back on
// it.
#include "Source/UI/LayoutEditor/FLayout/FLayoutDropMessage.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutEditor.h"
#include "Source/Documents/LayoutEditor/FLayout/FLayoutStream.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutView.h"

#include "Platform/PowerPlant/LWindow.h"
#include "Platform/Framework/LException.h"
#include "Platform/Framework/UEventPump.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FilesAndStreams/SHandleStream.h"
#include "SClass/ObjectDrawing/ObDraw.h"
#include "SClass/PanesAndViews/SDragTask.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The view's drop area: it follows the view's window and hands the view its
// own objects wherever they land; other drags go to the object under the
// pointer that takes drops itself (a text box), if any.
class SLayoutViewDropArea : public LDragAndDrop {
public:
    explicit SLayoutViewDropArea(SLayoutView* view) : LDragAndDrop(nullptr, view), fView(view) { Attach(); }
    void Attach()
    {
        LWindow* window = fView->GetWindow();
        mMacWindow = window != nullptr ? WindowPtrOf(window) : nullptr;
    }
    Boolean ItemIsAcceptable(DragReference drag, ItemReference item) override
    {
        if (fView->ItemIsAcceptable(drag, item))
            return true;
        LDropArea* object = ObjectAreaUnder(drag);
        return object != nullptr && object->ItemIsAcceptable(drag, item);
    }
    void InsideDropArea(DragReference drag) override
    {
        fView->InsideDropArea(drag);
        // What the drag may do changes as it passes over objects that take drops.
        const Boolean acceptable = DragIsAcceptable(drag);
        if (acceptable == mCanAcceptCurrentDrag)
            return;
        mCanAcceptCurrentDrag = acceptable;
        if (acceptable)
            HiliteDropArea(drag);
        else if (mIsHilited)
            UnhiliteDropArea(drag);
    }
    void DoDragReceive(DragReference drag) override
    {
        UInt16 count = 0;
        ItemReference first = 0;
        if (CountDragItems(drag, &count) != noErr || count == 0 || GetDragItemReferenceNumber(drag, 1, &first) != noErr)
            return;
        // An object under the pointer that takes the drag itself (a grid,
        // a graph item, a text box) comes before the page.
        LDropArea* object = ObjectAreaUnder(drag);
        if (object != nullptr && object->ItemIsAcceptable(drag, first))
            object->DoDragReceive(drag);
        else if (fView->ItemIsAcceptable(drag, first))
            fView->DoDragReceive(drag);
    }

private:
    // The drop area of an object of this view under the drag's pointer.
    LDropArea* ObjectAreaUnder(DragReference drag)
    {
        Point global{};
        if (GetDragMouse(drag, &global, nullptr) != noErr)
            return nullptr;
        for (LDropArea* other : DropAreas()) {
            auto* area = dynamic_cast<LDragAndDrop*>(other);
            if (other == this || area == nullptr || area->GetDropPane() != fView)
                continue;
            if (other->GetMacWindow() == GetMacWindow() && other->PointInDropArea(global))
                return other;
        }
        return nullptr;
    }

    SLayoutView* fView;
};

// The item's record of the view's own flavour; false when it has none of
// the right size.
bool LayoutDropRecord(DragReference drag, ItemReference item, FlavorType flavor, DragInfoRec& record)
{
    Size size = 0;
    if (GetFlavorDataSize(drag, item, flavor, &size) != noErr || size != static_cast<Size>(sizeof record))
        return false;
    return GetFlavorData(drag, item, flavor, &record, &size, 0) == noErr && size == static_cast<Size>(sizeof record);
}

SInt16 LayoutUnmagnify(SInt16 coordinate, float magnification)
{
    return static_cast<SInt16>(static_cast<float>(coordinate) / magnification);
}

// The view's own objects dragged about on it, without an editor to queue
// drops: they move by the drop point less ObDrawView::fDragStartPoint, both unmagnified.
void LayoutMoveOwnDraggedObjects(SLayoutView& view, DragReference drag)
{
    UInt16 count = 0;
    Point p{};
    if (CountDragItems(drag, &count) != noErr || count == 0 || GetDragMouse(drag, &p, nullptr) != noErr)
        return;
    std::vector<ObDraw*> moved;
    for (UInt32 i = 1; i <= count; ++i) {
        ItemReference item = 0;
        GetDragItemReferenceNumber(drag, i, &item);
        DragInfoRec record{};
        if (!view.SLayoutView::ItemIsAcceptable(drag, item) || !LayoutDropRecord(drag, item, view.GetCustomFlavor(), record))
            continue;
        ObDraw* object = ObDraw::FindByDragToken(record.fNode);
        if (object != nullptr && view.Objects().ExistsInList(object) &&
            std::find(moved.begin(), moved.end(), object) == moved.end())
            moved.push_back(object);
    }
    view.GlobalToPortPoint(p);
    view.PortToLocalPoint(p);
    const float m = view.GetPosMagnification();
    const SInt16 dh = static_cast<SInt16>(LayoutUnmagnify(p.h, m) - LayoutUnmagnify(ObDrawView::fDragStartPoint.h, m));
    const SInt16 dv = static_cast<SInt16>(LayoutUnmagnify(p.v, m) - LayoutUnmagnify(ObDrawView::fDragStartPoint.v, m));
    if (moved.empty() || (dh == 0 && dv == 0))
        return;
    for (ObDraw* object : moved) {
        object->Move(dh, dv);
        view.DrawObjectChanged(object);
    }
    view.AdjustImageSize();
    view.Refresh();
}

}  // namespace

// ---- serialised objects in and out ---------------------------------------------------------

SHandleStream* FLayoutView::NewItemsStream()
{
    if (GenericPreferences* own = GetPreferences())
        return new FLayoutStream(*own, nullptr);
    GenericPreferences none;
    return new FLayoutStream(none, nullptr);
}

// ---- own objects dropped back on the view ----------------------------------------------------

std::unique_ptr<LDropArea> SLayoutView::NewLayoutViewDropArea(SLayoutView* view)
{
    return std::make_unique<SLayoutViewDropArea>(view);
}

void SLayoutView::PutInside(LView* inView, Boolean inOrient)
{
    ObDrawView::PutInside(inView, inOrient);
    if (auto* area = dynamic_cast<SLayoutViewDropArea*>(fDropArea.get()))
        area->Attach();
}

Boolean SLayoutView::ItemIsAcceptable(DragReference drag, ItemReference item)
{
    // Records of another process may name anything: refused.
    if (!DragIsFromThisApplication(drag))
        return false;
    DragInfoRec record{};
    return LayoutDropRecord(drag, item, GetCustomFlavor(), record) &&
           GetDragSender(record) == static_cast<void*>(static_cast<ObDrawView*>(this));
}

void SLayoutView::InsideDropArea(DragReference drag)
{
    Point p{};
    Rect frame{};
    if (GetDragMouse(drag, &p, nullptr) != noErr || !CalcLocalFrameRect(frame))
        return;
    GlobalToPortPoint(p);
    PortToLocalPoint(p);
    if (p.h < frame.left || p.h >= frame.right || p.v < frame.top || p.v >= frame.bottom)
        return;
    // Near an edge the page scrolls one unit towards the image beyond it.
    constexpr SInt32 kEdge = 5;
    SDimension32 image{};
    GetImageSize(image);
    SPoint32 unit{};
    GetScrollUnit(unit);
    SInt32 dh = 0, dv = 0;
    if (p.h - frame.left <= kEdge && frame.left > 0)
        dh = -unit.h;
    else if (frame.right - p.h <= kEdge && frame.right < static_cast<SInt32>(image.width))
        dh = unit.h;
    if (p.v - frame.top <= kEdge && frame.top > 0)
        dv = -unit.v;
    else if (frame.bottom - p.v <= kEdge && frame.bottom < static_cast<SInt32>(image.height))
        dv = unit.v;
    if (dh == 0 && dv == 0)
        return;
    if (fDropArea && fDropArea->IsHilited())
        fDropArea->UnhiliteDropArea(drag);
    ScrollPinnedImageBy(dh, dv, true);
}

void SLayoutView::DoDragReceive(DragReference drag)
{
    auto* editor = dynamic_cast<FLayoutEditor*>(fLayoutEditor);
    if (editor == nullptr) {
        LayoutMoveOwnDraggedObjects(*this, drag);
        return;
    }
    FocusDraw();
    if (fDropArea && fDropArea->IsHilited())
        fDropArea->UnhiliteDropArea(drag);
    UInt16 count = 0;
    Point mouse{};
    if (CountDragItems(drag, &count) != noErr || count == 0 || GetDragMouse(drag, &mouse, nullptr) != noErr)
        return;
    editor->SetDirty(true);
    ProcessTextItems(drag, count);
    SInt16 modifiers = 0;
    GetDragModifiers(drag, &modifiers, nullptr, nullptr);
    for (UInt32 i = 1; i <= count; ++i) {
        ItemReference item = 0;
        if (GetDragItemReferenceNumber(drag, i, &item) != noErr || !ItemIsAcceptable(drag, item))
            continue;
        // Items of one drag land side by side; the unacceptable ones keep
        // their place in the row.
        DropMessageRec message{drag, item, mouse.v, mouse.h + SInt32(i - 1) * kLayoutDropSpacing,
                               static_cast<SInt16>((modifiers & optionKey) != 0 ? 1 : 0)};
        BroadcastMessage(msg_LayoutDrop, &message);
    }
    AdjustImageSize();
}

