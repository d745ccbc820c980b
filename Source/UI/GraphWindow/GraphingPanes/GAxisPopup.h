#pragma once
// GAxisPopup: the label of a graph axis that is also the menu choosing the
// axis parameter. It shows the current item in a shadowed white box with a
// small triangle; the one beside the vertical axis reads bottom to top. A
// choice broadcasts 5505 (horizontal) or 5506 (vertical) with the pop-up
// as parameter, so one listener tells the X pop-up from the Y pop-up.
//
// The pop-up does not know its items: the provider attached to its menu
// (the sample, in a graph window) fills the menu before it drops down. It
// stays centred on the stretch of axis it was laid out over and shrinks or
// grows with its text, never below 64 pixels.
#include "SClass/MenuRelated/SPopupMenu.h"

enum : MessageT { msg_XAxisChosen = 5505, msg_YAxisChosen = 5506 };

class GAxisPopup : public SPopupMenu {
public:
    enum { class_ID = 'PAxs' };
    // Orientations; the vertical one is also the quarter turn of its text.
    enum : UInt8 { kAxisHorizontal = 0, kAxisVertical = 2 };

    explicit GAxisPopup(LStream* inStream);
    ~GAxisPopup() override;

    // Selects the item and fits the frame to its text.
    void SetValue(SInt32 inValue) override;
    void ResizeFrameBy(SInt16 inWidthDelta, SInt16 inHeightDelta, Boolean inRefresh) override;
    void MoveBy(SInt32 inHorizDelta, SInt32 inVertDelta, Boolean inRefresh) override;
    // Keeps the pop-up centred on the middle of its axis.
    void AdaptToSuperFrameSize(SInt32 inSurrWidthDelta, SInt32 inSurrHeightDelta, Boolean inRefresh) override;

    // The centre of the triangle for a frame rectangle.
    virtual Point GetTriangleLocation(Rect& inFrame);
    virtual void DrawYAxis(SString& inText);

    MessageT GetAxisMessage() const { return fAxisMessage; }
    UInt8 GetOrientation() const { return fOrientation; }
    const Rect& GetAxisFrame() const { return fAxisFrame; }

protected:
    void ClickSelf(const SMouseDownEvent& inMouseDown) override;
    void DrawSelf() override;
    // Drawn by the pane itself, not as the framework's combo box.
    void CreateWidgetSelf() override;
    void ValueChanged() override;

    SInt32 fAxisMessage = msg_XAxisChosen;
    UInt8 fOrientation = kAxisHorizontal;
    Rect fAxisFrame = {0, 0, 0, 0};   // the stretch of axis the pop-up may use
};
