#include "Source/Documents/LayoutEditor/SLayoutItem.h"

#include "Platform/PowerPlant/LWindow.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/FilesAndStreams/SHandleStream.h"
#include "SClass/ObjectDrawing/ObDrawFoundry.h"
#include "SClass/ObjectDrawing/ObDrawView.h"
#include "SClass/PanesAndViews/SDragTask.h"
#include "SClass/PanesAndViews/SPaneUtilities.h"

// The item's drop area: it follows the view's window (drops are found by
// window) and forwards the drop protocol to the item.
class SLayoutItemDropArea : public ObForwardingDropArea<SLayoutItem> {
public:
    // Without a view the item lives on the front window, as a new item
    // being placed does.
    SLayoutItemDropArea(SLayoutItem& item, ObDrawView* view)
        : ObForwardingDropArea(item, view, &LWindow::FrontWindow)
    {
    }
    void UnhiliteDropArea(DragReference drag) override
    {
        HideDragHilite(drag);
        mIsHilited = false;
    }
    void DoDragReceive(DragReference drag) override { fTarget.DoDragReceive(drag); }
};

void SLayoutItem::DropAreaDeleter::operator()(SLayoutItemDropArea* area) const { delete area; }

void SLayoutItem::MakeDropArea(ObDrawView* view)
{
    fDropArea.reset(new SLayoutItemDropArea(*this, view));
}

SLayoutItem::SLayoutItem(ObDrawView* view) : ObRectangle(view, kObLayoutItemType)
{
    MakeDropArea(view);
}

SLayoutItem::SLayoutItem(SHandleStream& stream, ObDrawView* view) : ObRectangle(stream)
{
    // Whatever type the stream held, this is a layout item.
    fType = kObLayoutItemType;
    ObRectangle::SetDrawView(view);
    MakeDropArea(view);
}

SLayoutItem::SLayoutItem(ObDrawView* view, SString& name, Rect bounds) : ObRectangle(view, kObLayoutItemType)
{
    MakeDropArea(view);
    SetName(name);
    ObDraw::SetBounds(bounds);
}

SLayoutItem::~SLayoutItem() = default;

void SLayoutItem::SetDrawView(ObDrawView* view)
{
    ObRectangle::SetDrawView(view);
    if (fDropArea)
        fDropArea->Attach(view);
}

LDropArea* SLayoutItem::GetDropArea() const { return fDropArea.get(); }

bool SLayoutItem::ItemIsAcceptable(DragReference drag, UInt32 /*item*/)
{
    return !CheckIfViewIsAlsoSender(drag);
}

void SLayoutItem::Move(SInt16 dh, SInt16 dv) { ObRectangle::Move(dh, dv); }

void SLayoutItem::StreamSelfToXML(SXMLElement* element) { ObRectangle::StreamSelfToXML(element); }

void SLayoutItem::StreamSelfFromXML(SXMLElement* element, const SXMLReadContext& context) { ObRectangle::StreamSelfFromXML(element, context); }

SInt32 SLayoutItem::DoInfoDlog(SInt32 /*dialogID*/) { return 0; }

void SLayoutItem::PutSelf(SHandleStream* stream) { ObRectangle::PutSelf(stream, nullptr); }

SInt32 SLayoutItem::AddIconRgn(RgnHandle /*region*/) { return 0; }

void SLayoutItem::FillListItemData(ListItemData& /*data*/) {}

FlavorType SLayoutItem::GetCustomFlavor() { return kLayoutItemFlavor; }

void SLayoutItem::AddSelectionToDrag(DragReference drag)
{
    DragInfoRec record{};
    record.fNode = GetDragToken();
    // The page it leaves names itself, so a drop back on it moves the item.
    if (fView != nullptr) SetDragSender(record, static_cast<ObDrawView*>(fView));
    AddDragItemFlavor(drag, static_cast<ItemReference>(GetDragToken()), GetCustomFlavor(), &record,
                      sizeof record, 0);
}

void SLayoutItem::DoDragReceive(DragReference /*drag*/) {}

void SLayoutItem::HiliteDropArea(DragReference drag)
{
    if (fView == nullptr)
        return;
    StFocusState focus;
    ShowScaledDragHilite(drag, GetBounds(), PosMagnification());
}

bool SLayoutItem::PointInDropArea(Point globalPoint)
{
    if (fView == nullptr)
        return false;
    Point p = globalPoint;
    fView->GlobalToPortPoint(p);
    fView->PortToLocalPoint(p);
    const float m = fView->GetPosMagnification();
    p.h = static_cast<SInt16>(static_cast<SInt32>(static_cast<float>(p.h) / m));
    p.v = static_cast<SInt16>(static_cast<SInt32>(static_cast<float>(p.v) / m));
    return Hit(p);
}

void SLayoutItem::DrawSelf()
{
    if (GetSelect())
        DrawHandles();
}

ObDrawView* SLayoutItem::GetParentView()
{
    if (!fDropArea)
        return nullptr;
    // Only layout views answer a layout link.
    auto* view = dynamic_cast<ObDrawView*>(fDropArea->GetDropPane());
    return view != nullptr && view->GetLayoutLink() != nullptr ? view : nullptr;
}
