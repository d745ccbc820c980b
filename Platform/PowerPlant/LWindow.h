#pragma once
// Windows: the top view of a pane tree and a commander, over a top-level
// widget. The framework keeps its own front-to-back list of windows.
#include "Platform/PowerPlant/LCommander.h"
#include "Platform/PowerPlant/LView.h"

#include <string>
#include <vector>

enum EWindowKind : UInt8 {
    windowKind_Document = 0,
    windowKind_Dialog = 1,      // movable modal
    windowKind_Modal = 2,
    windowKind_Floating = 3,
    windowKind_Plain = 4,
};

// Window attributes.
enum : UInt32 {
    windAttr_CloseBox = 0x0001,
    windAttr_Resizable = 0x0002,
    windAttr_Zoomable = 0x0004,
    windAttr_Modal = 0x0008,
    windAttr_Floating = 0x0010,
    windAttr_Targetable = 0x0020,
    windAttr_HideOnSuspend = 0x0040,
};

class LWindow : public LView, public LCommander {
public:
    enum { class_ID = 'wind' };

    LWindow();
    explicit LWindow(LStream* inStream);
    ~LWindow() override;

    // Builds window layout inWindowID with inSuper as its super-commander.
    static LWindow* CreateWindow(ResIDT inWindowID, LCommander* inSuper);

    // Global content bounds.
    void GetGlobalBounds(Rect& outBounds) const;
    virtual void DoSetBounds(const Rect& inBounds);
    void DoSetPosition(Point inTopLeft);
    void GetMinMaxSize(Rect& outMinMax) const { outMinMax = mMinMaxSize; }
    void SetMinMaxSize(const Rect& inMinMax) { mMinMaxSize = inMinMax; }
    // Hands the minimum and maximum size to the window manager, which then
    // keeps live resizing within them.
    void ApplySizeLimits();
    void GetStandardSize(SDimension16& outSize) const { outSize = mStandardSize; }
    void SetStandardSize(const SDimension16& inSize) { mStandardSize = inSize; }
    // Border offsets of the frame around the content (window-manager frame).
    void GetStructureOffsets(Rect& outOffsets) const;

    StringPtr GetDescriptor(Str255 outDescriptor) const override;
    void SetDescriptor(ConstStr255Param inDescriptor) override;
    std::string GetTitleUTF8() const;

    EWindowKind GetKind() const { return mKind; }
    Boolean HasAttribute(UInt32 inAttr) const { return (mAttributes & inAttr) != 0; }
    void SetAttribute(UInt32 inAttr) { mAttributes |= inAttr; }
    void ClearAttribute(UInt32 inAttr) { mAttributes &= ~inAttr; }

    // Windows cascade by this step: a document window shown for the first
    // time never opens with its frame on the corner of another window of
    // the program, it steps down and right past it (wrapping round within
    // its screen).
    static constexpr SInt16 kCascadeStep = 18;

    // On screen (Show/Hide) and in front (Select).
    void Show() override;
    void Hide() override;
    virtual void Select();
    Boolean IsFront() const;
    virtual void AttemptClose();
    virtual void DoClose();
    // The zoom box. The framework's zoom maximizes and restores, and the
    // window manager's maximize button does that by itself; a zoomable window
    // that zooms itself (to standard sizes of its own) gets that button's
    // presses in DoSetZoom instead and is never maximized.
    virtual void DoSetZoom(bool inZoomOut);
    virtual bool ZoomsItself() const { return false; }
    Boolean IsZoomed() const;
    virtual Boolean ObeyCommand(CommandT inCommand, void* ioParam) override;
    void FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark,
                           UInt16& outMark, Str255 outName) override;
    Boolean AllowBeTarget() override { return HasAttribute(windAttr_Targetable); }

    // Mouse-down in the content at a global point.
    virtual void ClickInContent(const EventRecord& inMacEvent);
    // A mouse wheel turned over the window (axis 0 horizontal, 1 vertical;
    // delta in notches, positive away from the person). True when handled;
    // false lets the system's handling go on.
    virtual Boolean WheelMoved(SInt16 /*inAxis*/, SInt32 /*inDelta*/) { return false; }
    // The pointer moved (or came) over the window, the event at its global
    // point: the pane under it sets the cursor, the arrow outside the content.
    virtual void AdjustCursor(const EventRecord& inMacEvent);
    // The deepest pane at a global point (the window itself when none).
    LPane* FindPaneAtGlobal(Point inGlobal) const;

    // Front-to-back list of windows (visible or not).
    static const std::vector<LWindow*>& WindowList();
    static LWindow* FrontWindow();  // the front visible one that does not float
    static LWindow* FindWindowAtGlobal(Point inGlobal);

    // The colour the content is filled with behind the panes.
    void SetContentColor(const RGBColor& inColor);

    // Renders the window (menu bar included) into a PNG file; false on failure.
    Boolean WriteImagePNG(const char* inPathUTF8);
    // The rendered content (the port) as 0xAARRGGBB pixels, row by row.
    Boolean GrabPixels(std::vector<UInt32>& outPixels, SInt32& outWidth, SInt32& outHeight);

    void RealizeWidget() override;
    void SyncWidgetGeometry() override;
    // A menu bar came or went on the top-level widget: the frame stays, the
    // content (the port) moves below the bar.
    void AdjustForMenuBar();
    // The width the window's menu bar needs to show every menu title without
    // folding some into its overflow button; 0 without a bar.
    SInt16 MenuBarWidthNeeded() const;

protected:
    void FinishCreateSelf() override;
    void CreateWidgetSelf() override;
    void PutOnDuty(LCommander* inNewTarget) override;
    void TakeOffDuty() override;

    EWindowKind mKind = windowKind_Document;
    UInt32 mAttributes = windAttr_CloseBox | windAttr_Targetable;
    Rect mGlobalBounds = {40, 40, 240, 340};  // top, left, bottom, right
    Rect mMinMaxSize = {50, 50, 32000, 32000};
    SDimension16 mStandardSize = {0, 0};
    Str255 mTitle = {0};
    PaneIDT mInitialTarget = 0;
    // Moved by code or shown once: a dialog then keeps its place.
    bool mPlaced = false;
    bool mShownOnce = false;

private:
    void CascadePastOpenWindows();

private:
    friend class PPWindowWidget;
    void PlaceTopWidget();
    void CentreOverFrontWindow();
    void WidgetGeometryChanged(SInt32 inLeft, SInt32 inTop, SInt32 inWidth, SInt32 inHeight);
};

// A dialog: Return and Enter click the default button, Esc and Ctrl+. the
// cancel button.
class LDialogBox : public LWindow {
public:
    enum { class_ID = 'dlog' };
    LDialogBox();
    explicit LDialogBox(LStream* inStream);
    Boolean HandleKeyPress(const EventRecord& inKeyEvent) override;
    PaneIDT GetDefaultButtonID() const { return mDefaultButtonID; }
    PaneIDT GetCancelButtonID() const { return mCancelButtonID; }
    void SetDefaultButton(PaneIDT inButtonID);
    void SetCancelButton(PaneIDT inButtonID) { mCancelButtonID = inButtonID; }

protected:
    void FinishCreateSelf() override;
    PaneIDT mDefaultButtonID = 0;
    PaneIDT mCancelButtonID = 0;
};
