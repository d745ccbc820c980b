#pragma once
// The standard controls: push buttons, check boxes and static captions.
#include "Platform/PowerPlant/LControl.h"

#include <string>

// A button; a click broadcasts its message with no value change.
class LStdButton : public LControl {
public:
    enum { class_ID = 'pbut' };
    LStdButton(const SPaneInfo& inPaneInfo, MessageT inMessage, ConstStr255Param inTitle);
    explicit LStdButton(LStream* inStream);
    StringPtr GetDescriptor(Str255 outDescriptor) const override;
    void SetDescriptor(ConstStr255Param inDescriptor) override;
    // Draws the button pressed (or not) without clicking it.
    void SetPressedLook(Boolean inPressed);
    // Width in pixels of inTitle (Mac Roman) in the button's own font.
    SInt16 MeasureTitleWidth(const std::string& inTitle) const;
    // The default button of a dialog draws its ring.
    void SetDefaultButton(Boolean inDefault);
    Boolean IsDefaultButton() const { return mIsDefault; }

protected:
    void HotSpotResult(ControlPartCode inHotSpot) override;
    void CreateWidgetSelf() override;
    std::string mTitle;  // Mac Roman
    Boolean mIsDefault = false;
};

class LPushButton : public LStdButton {
public:
    enum { class_ID = 'push' };
    using LStdButton::LStdButton;
};

// A check box: a click toggles the value and broadcasts it.
class LStdCheckBox : public LControl {
public:
    enum { class_ID = 'cbox' };
    LStdCheckBox(const SPaneInfo& inPaneInfo, MessageT inMessage, SInt32 inValue,
                 ConstStr255Param inTitle);
    explicit LStdCheckBox(LStream* inStream);
    StringPtr GetDescriptor(Str255 outDescriptor) const override;
    void SetDescriptor(ConstStr255Param inDescriptor) override;
    // The title's colour (black until set).
    void SetTextColor(const RGBColor& inColor);
    RGBColor GetTextColor() const { return mTextColor; }

protected:
    void HotSpotResult(ControlPartCode inHotSpot) override;
    void ValueChanged() override;
    void CreateWidgetSelf() override;
    void ApplyTextColor();
    std::string mTitle;
    Boolean mRadioStyle = false;  // drawn as a radio button
    Boolean mHasTextColor = false;
    RGBColor mTextColor{0, 0, 0};
};

// A standard control of the kind its layout names (kind=button, checkbox or
// radio; default button) with its title (text): a button broadcasts its
// message on a click, a check box toggles its value, a radio button turns
// on. The kind-specific classes above are the usual way to these controls;
// this one serves layouts that name the kind.
class LStdControl : public LControl {
public:
    enum { class_ID = 'sctl' };
    enum EStdControlKind : SInt16 { kStdButton = 0, kStdCheckBox = 1, kStdRadioButton = 2 };
    LStdControl(const SPaneInfo& inPaneInfo, EStdControlKind inKind, MessageT inMessage, SInt32 inValue,
                ConstStr255Param inTitle);
    explicit LStdControl(LStream* inStream);
    EStdControlKind GetKind() const { return mKind; }
    StringPtr GetDescriptor(Str255 outDescriptor) const override;
    void SetDescriptor(ConstStr255Param inDescriptor) override;

protected:
    void HotSpotResult(ControlPartCode inHotSpot) override;
    void ValueChanged() override;
    void CreateWidgetSelf() override;
    EStdControlKind mKind = kStdButton;
    std::string mTitle;  // Mac Roman
};

// Static text.
class LCaption : public LPane {
public:
    enum { class_ID = 'capt' };
    LCaption(const SPaneInfo& inPaneInfo, ConstStr255Param inText);
    explicit LCaption(LStream* inStream);
    StringPtr GetDescriptor(Str255 outDescriptor) const override;
    void SetDescriptor(ConstStr255Param inDescriptor) override;

protected:
    void CreateWidgetSelf() override;
    std::string mText;  // Mac Roman
};
typedef LCaption LStaticText;
