#pragma once
// The small disclosure triangle in its three looks, and a control that
// shows one and flips between collapsed (0) and expanded (1) when clicked.
#include "Platform/PowerPlant/LControl.h"

#include <string>
#include <vector>

enum ETriangleState : UInt8 {
    kTriangleCondensed = 0,
    kTriangleBeingFlipped = 1,
    kTriangleExpanded = 2,
};

// One small icon: 16 rows of 16 cells ('.' clear, 'X' outline, 'o' fill).
struct STwistIconSuite {
    std::vector<std::string> rows;
};

class STwistTriangle {
public:
    STwistTriangle();
    virtual ~STwistTriangle() = default;

    static SInt16 GetWidth() { return sWidthAdjust + 7; }
    static Rect GetIconRect(Point inWhere);
    // Erases the icon's rectangle and plots the icon of the state there,
    // darkened when hilited; a state without an icon draws nothing.
    static void DrawTriangle(ETriangleState inState, Point inWhere, bool inHilite, bool inExpanded);
    void DrawAt(ETriangleState inState, Point inWhere, bool inHilite);

    static STwistIconSuite* sIconHierCondensed;
    static STwistIconSuite* sIconHierExpanded;
    static STwistIconSuite* sIconHierBeingFlipped;

private:
    static constexpr SInt16 sWidthAdjust = 8;
    static void LoadIcons();
};

// A small icon from Resources/icns/<id>.txt; null when missing or damaged.
STwistIconSuite* SLoadTwistIconSuite(ResIDT inIconID);

class STwistControl : public LControl, public STwistTriangle {
public:
    enum { class_ID = 'CTri' };
    explicit STwistControl(LStream* inStream);
    STwistControl(const SPaneInfo& inPaneInfo, MessageT inValueMessage, SInt32 inValue);

    virtual Point GetTrianglePos();
    void Refresh() override;
    // The look drawn last, for tests: the state and whether hilited.
    ETriangleState GetShownState() const { return mShownState; }
    bool GetShownHilite() const { return mShownHilite; }

protected:
    void DrawSelf() override;
    void ClickSelf(const SMouseDownEvent& inMouseDown) override;
    virtual void HotSpotAction(ControlPartCode inHotSpot, Boolean inCurrInside, Boolean inPrevInside);
    void HotSpotResult(ControlPartCode inHotSpot) override;

private:
    // Draws a look now; it stays until the pane is refreshed.
    void ShowNow(ETriangleState inState, bool inHilite);
    ETriangleState ValueState() const { return mValue == 1 ? kTriangleExpanded : kTriangleCondensed; }

    bool mHasLook = false;
    ETriangleState mLookState = kTriangleCondensed;
    bool mLookHilite = false;
    ETriangleState mShownState = kTriangleCondensed;
    bool mShownHilite = false;
};
