#pragma once
// Views: panes holding subpanes over an image that may be larger than the
// frame and scroll under it. The scroll position is the image point shown
// at the frame's top-left.
#include "Platform/PowerPlant/LPane.h"

#include <vector>

class LView : public LPane {
public:
    enum { class_ID = 'view' };

    LView();
    LView(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo);
    explicit LView(LStream* inStream);
    ~LView() override;  // deletes the subpanes

    const std::vector<LPane*>& GetSubPanes() const { return mSubPanes; }
    SInt32 CountSubPanes() const { return static_cast<SInt32>(mSubPanes.size()); }
    virtual void AddSubPane(LPane* inSub);
    virtual void RemoveSubPane(LPane* inSub);
    void DeleteAllSubPanes();
    LPane* FindPaneByID(PaneIDT inID) override;
    // The topmost visible direct subpane at the port point, or null.
    LPane* FindSubPaneHitBy(SInt32 inHorizPort, SInt32 inVertPort) const;
    // The deepest visible subpane at the port point, or null.
    LPane* FindDeepSubPaneContaining(SInt32 inHorizPort, SInt32 inVertPort) const;

    // Image.
    void GetImageSize(SDimension32& outSize) const { outSize = mImageSize; }
    virtual void ResizeImageTo(SInt32 inWidth, SInt32 inHeight, Boolean inRefresh);
    void ResizeImageBy(SInt32 inWidthDelta, SInt32 inHeightDelta, Boolean inRefresh);
    void GetScrollPosition(SPoint32& outPosition) const { outPosition = mScrollPosition; }
    void GetScrollUnit(SPoint32& outUnit) const { outUnit = mScrollUnit; }
    void SetScrollUnit(const SPoint32& inUnit) { mScrollUnit = inUnit; }
    // Port coordinates of the image's top-left.
    void GetImageLocation(SPoint32& outLocation) const;
    virtual void ScrollImageBy(SInt32 inLeftDelta, SInt32 inTopDelta, Boolean inRefresh);
    void ScrollImageTo(SInt32 inLeftLocation, SInt32 inTopLocation, Boolean inRefresh);
    // Scrolls, but no further than keeps the image covering the frame (or,
    // for an image smaller than the frame, its top-left at the frame's);
    // answers whether it moved.
    Boolean ScrollPinnedImageBy(SInt32 inLeftDelta, SInt32 inTopDelta, Boolean inRefresh);
    void ScrollPinnedImageTo(SInt32 inLeftLocation, SInt32 inTopLocation, Boolean inRefresh);
    // Scrolls one unit toward a local point outside the frame.
    Boolean AutoScrollImage(Point inLocalPt);
    // Brings the image rect into view (scrolls by units, pinned).
    Boolean ScrollToPanel(const SPoint32& inTopLeft, const SDimension16& inSize);

    // A view's local coordinates are its image's.
    void LocalToPortPoint(Point& ioPoint) const override;
    void PortToLocalPoint(Point& ioPoint) const override;
    void ImageToLocalPoint(const SPoint32& inImagePt, Point& outLocalPt) const;
    void LocalToImagePoint(const Point& inLocalPt, SPoint32& outImagePt) const;
    void PortToImagePoint(Point inPortPt, SPoint32& outImagePt) const;
    void ImageToPortPoint(const SPoint32& inImagePt, SPoint32& outPortPt) const;

    void ResizeFrameBy(SInt16 inWidthDelta, SInt16 inHeightDelta, Boolean inRefresh) override;
    void MoveBy(SInt32 inHorizDelta, SInt32 inVertDelta, Boolean inRefresh) override;

    void Show() override;
    void Hide() override;
    void Enable() override;
    void Disable() override;
    void Activate() override;
    void Deactivate() override;
    void SuperShow() override;
    void SuperHide() override;
    void SuperEnable() override;
    void SuperDisable() override;
    void SuperActivate() override;
    void SuperDeactivate() override;
    void Draw() override;
    void Click(SMouseDownEvent& inMouseDown) override;
    // The top visible, enabled subpane under the point decides the cursor
    // (and hands it further down); with none the view does.
    void AdjustMouse(Point inPortPt, const EventRecord& inMacEvent, RgnHandle outMouseRgn) override;

    void RealizeWidget() override;
    void ReleaseWidget() override;
    void SyncWidgetGeometry() override;

protected:
    void FinishCreateChildren() override;
    virtual void ScrollBits(SInt32 inLeftDelta, SInt32 inTopDelta);
    void InitView(const SViewInfo& inViewInfo);

    std::vector<LPane*> mSubPanes;  // back to front
    SDimension32 mImageSize = {0, 0};
    SPoint32 mScrollPosition = {0, 0};
    SPoint32 mScrollUnit = {1, 1};
    SInt16 mReconcileOverhang = 0;
};
