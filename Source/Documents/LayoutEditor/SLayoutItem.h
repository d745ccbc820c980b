#pragma once
// SLayoutItem: the base of layout items that stand for analysis results on a
// page ('T2dg'). A rectangle drawing object that is also a drop area, so that
// populations, samples or other items can be dropped onto one item rather
// than onto the page. Item kinds fill in the empty hooks.
#include "Platform/PowerPlant/UDragAndDrop.h"
#include "SClass/ObjectDrawing/ObRect.h"

#include <memory>

class SHandleStream;
class SLayoutItemDropArea;
class SString;
class SXMLElement;
struct ListItemData;

// The drag flavour of layout items; the record's node word holds the item's
// drag token (ObDraw::FindByDragToken), never its address.
constexpr FlavorType kLayoutItemFlavor = 'LOut';

class SLayoutItem : public ObRectangle {
public:
    explicit SLayoutItem(ObDrawView* view);
    SLayoutItem(SHandleStream& stream, ObDrawView* view);
    SLayoutItem(ObDrawView* view, SString& name, Rect bounds);
    ~SLayoutItem() override;

    // ---- drawing object -----------------------------------------------------
    // Refused when the drag started in the item's own window.
    bool ItemIsAcceptable(DragReference drag, UInt32 item) override;
    void Move(SInt16 dh, SInt16 dv) override;
    void StreamSelfToXML(SXMLElement* element) override;
    void StreamSelfFromXML(SXMLElement* element, const SXMLReadContext& context) override;
    SInt32 DoInfoDlog(SInt32 dialogID) override;
    // The drop area follows the view's window.
    void SetDrawView(ObDrawView* view) override;

    // ---- added --------------------------------------------------------------
    virtual void PutSelf(SHandleStream* stream);
    using ObRectangle::PutSelf;
    virtual SInt32 AddIconRgn(RgnHandle region);
    virtual void FillListItemData(ListItemData& data);
    virtual FlavorType GetCustomFlavor();
    // One item, referenced by this item, flavour 'LOut' with the record.
    virtual void AddSelectionToDrag(DragReference drag);
    virtual void DoDragReceive(DragReference drag);
    virtual void HiliteDropArea(DragReference drag);
    // The global point, in the view's unmagnified coordinates, hits the item.
    virtual bool PointInDropArea(Point globalPoint);
    // The selection handles when selected; the rectangle itself is drawn by
    // the four-argument DrawSelf.
    virtual void DrawSelf();
    using ObRectangle::DrawSelf;
    // The drop area's pane as a layout view; null when it is none.
    virtual ObDrawView* GetParentView();

    // The framework's drop area that forwards to the item.
    LDropArea* GetDropArea() const;

private:
    // An item cannot be a drop area itself (the drop protocol and the
    // container protocol share a name with different answers): it owns one.
    struct DropAreaDeleter {
        void operator()(SLayoutItemDropArea* area) const;
    };
    std::unique_ptr<SLayoutItemDropArea, DropAreaDeleter> fDropArea;
    void MakeDropArea(ObDrawView* view);
};
