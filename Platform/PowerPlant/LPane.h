#pragma once
// Panes: rectangles in a tree of views. A pane's frame lies in its
// superview's image coordinates; its "local" coordinates are those of its
// superview's image (a view's own local coordinates are its image's). Port
// coordinates are the window's content; global ones the screen's. The tree
// is plain C++: a pane gets a widget only while it lives in a window.
#include "Platform/PowerPlant/LAttachment.h"

class LStream;
class LView;
class LWindow;
struct PPWidget;       // the pane's widget, private to the framework
struct LLayoutObject;
struct OpaqueRgnHandle;
typedef OpaqueRgnHandle* RgnHandle;

class LPane : public virtual LAttachable {
public:
    enum { class_ID = 'pane' };

    LPane();
    explicit LPane(const SPaneInfo& inInfo);
    // From a layout object (see UReanimator).
    explicit LPane(LStream* inStream);
    ~LPane() override;

    ClassIDT GetClassID() const { return mClassID; }
    void SetClassID(ClassIDT inID) { mClassID = inID; }
    PaneIDT GetPaneID() const { return mPaneID; }
    void SetPaneID(PaneIDT inID) { mPaneID = inID; }
    SInt32 GetUserCon() const { return mUserCon; }
    void SetUserCon(SInt32 inUserCon) { mUserCon = inUserCon; }
    virtual SInt32 GetValue() const { return 0; }
    virtual void SetValue(SInt32 /*inValue*/) {}
    virtual StringPtr GetDescriptor(Str255 outDescriptor) const;
    virtual void SetDescriptor(ConstStr255Param inDescriptor);

    // Finishing: after a whole layout was read, every pane (subpanes first).
    void FinishCreate();

    // The tree.
    LView* GetSuperView() const { return mSuperView; }
    virtual void PutInside(LView* inView, Boolean inOrient = true);
    LWindow* GetWindow() const;  // the window it lives in, or null
    virtual LPane* FindPaneByID(PaneIDT inID);
    static LView* GetDefaultView() { return sDefaultView; }
    static void SetDefaultView(LView* inView) { sDefaultView = inView; }

    // Geometry.
    void GetFrameSize(SDimension16& outSize) const;
    // Port coordinates of the frame's top-left.
    void GetFrameLocation(SPoint32& outLocation) const;
    // The frame in the superview's image coordinates.
    void GetFrameInSuperImage(SPoint32& outTopLeft, SDimension16& outSize) const;
    Boolean CalcLocalFrameRect(Rect& outRect) const;
    Boolean CalcPortFrameRect(Rect& outRect) const;
    virtual void ResizeFrameBy(SInt16 inWidthDelta, SInt16 inHeightDelta, Boolean inRefresh);
    void ResizeFrameTo(SInt16 inWidth, SInt16 inHeight, Boolean inRefresh);
    virtual void MoveBy(SInt32 inHorizDelta, SInt32 inVertDelta, Boolean inRefresh);
    void PlaceInSuperImageAt(SInt32 inHoriz, SInt32 inVert, Boolean inRefresh);
    void PlaceInSuperFrameAt(SInt32 inHoriz, SInt32 inVert, Boolean inRefresh);
    void GetFrameBinding(SBooleanRect& outBindings) const { outBindings = mFrameBinding; }
    void SetFrameBinding(const SBooleanRect& inBindings) { mFrameBinding = inBindings; }
    // Follows the superview's change of size by the bindings.
    virtual void AdaptToSuperFrameSize(SInt32 inSurrWidthDelta, SInt32 inSurrHeightDelta,
                                       Boolean inRefresh);
    virtual void AdaptToNewSurroundings();

    // Conversions. Local: the superview's image (truncated to 16 bits).
    virtual void LocalToPortPoint(Point& ioPoint) const;
    virtual void PortToLocalPoint(Point& ioPoint) const;
    void PortToGlobalPoint(Point& ioPoint) const;
    void GlobalToPortPoint(Point& ioPoint) const;
    // Whether the port point is inside the frame.
    virtual Boolean Contains(SInt32 inHorizPort, SInt32 inVertPort) const;
    virtual Boolean PointIsInFrame(SInt32 inHorizPort, SInt32 inVertPort) const;

    // States. Each one is latent while the superview is off.
    Boolean IsVisible() const { return mVisible == triState_On; }
    Boolean IsEnabled() const { return mEnabled == triState_On; }
    Boolean IsActive() const { return mActive == triState_On; }
    ETriState GetVisibleState() const { return mVisible; }
    ETriState GetEnabledState() const { return mEnabled; }
    ETriState GetActiveState() const { return mActive; }
    void SetVisible(Boolean inVisible) { inVisible ? Show() : Hide(); }
    virtual void Show();
    virtual void Hide();
    virtual void Enable();
    virtual void Disable();
    virtual void Activate();
    virtual void Deactivate();
    virtual void SuperShow();
    virtual void SuperHide();
    virtual void SuperEnable();
    virtual void SuperDisable();
    virtual void SuperActivate();
    virtual void SuperDeactivate();

    // Drawing: asks for a redraw of the frame on the next update.
    virtual void Refresh();
    void RefreshRect(const Rect& inLocalRect);
    // Draws now when visible (through attachments and DrawSelf).
    virtual void Draw();
    // Redraws whatever waits to be drawn in the pane's window at once.
    void UpdatePort();
    SInt32 GetRefreshCount() const { return mRefreshCount; }  // for tests

    // Clicks: the port point is in the frame.
    virtual void Click(SMouseDownEvent& inMouseDown);
    // The cursor for the pointer at a port point in the frame: through the
    // attachments (msg_AdjustCursor) to AdjustMouseSelf. outMouseRgn may be
    // null; none of the panes narrows it yet.
    virtual void AdjustMouse(Point inPortPt, const EventRecord& inMacEvent, RgnHandle outMouseRgn);
    // The pane's own cursor: the arrow unless a pane shows one of its own.
    virtual void AdjustMouseSelf(Point inPortPt, const EventRecord& inMacEvent, RgnHandle outMouseRgn);

    // Widget plumbing, for the framework.
    PPWidget* GetWidget() const { return mWidget; }
    // Makes the widget (and its subpanes') under the superview's widget.
    virtual void RealizeWidget();
    virtual void ReleaseWidget();
    // Places the widget where the frame is (after moves and scrolls).
    virtual void SyncWidgetGeometry();

protected:
    virtual void FinishCreateSelf() {}
    virtual void DrawSelf() {}
    virtual void ClickSelf(const SMouseDownEvent& /*inMouseDown*/) {}
    virtual void ShowSelf() {}
    virtual void HideSelf() {}
    virtual void EnableSelf() {}
    virtual void DisableSelf() {}
    virtual void ActivateSelf() {}
    virtual void DeactivateSelf() {}
    // Makes mWidget; the default is a plain widget whose paint calls
    // DrawSelf and whose clicks become mouse-down events.
    virtual void CreateWidgetSelf();
    virtual void FinishCreateChildren() {}
    // A pane put inside a window while it was being constructed got the
    // widget of the class under construction: a class with a widget of its
    // own calls this at the end of its constructors.
    void RebuildWidget();
    void ApplyStatesToWidget();
    void InitFromInfo(const SPaneInfo& inInfo);
    // The layout object the pane is being built from (stream constructors).
    static const LLayoutObject& LayoutOf(LStream* inStream);

    ClassIDT mClassID = 'pane';
    PaneIDT mPaneID = 0;
    SInt32 mUserCon = 0;
    LView* mSuperView = nullptr;
    SPoint32 mFrameLocation = {0, 0};  // superview's image coordinates
    SDimension16 mFrameSize = {0, 0};
    SBooleanRect mFrameBinding = {false, false, false, false};
    ETriState mVisible = triState_Off;
    ETriState mEnabled = triState_Off;
    ETriState mActive = triState_Latent;
    SInt32 mRefreshCount = 0;
    PPWidget* mWidget = nullptr;

    static LView* sDefaultView;

    friend class LView;
    friend class PPPaneWidget;
};
