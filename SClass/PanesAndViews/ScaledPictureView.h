#pragma once
// A view around a picture pane 'Pict' with a magnification menu: the bevel
// button 'PMag' whose items read "400%" ... "100%" (item 5) ... "25%", the
// last "Auto" (the picture fitted to the pane's frame), and the buttons
// 'bigr' and 'smlr' that step through the items.
#include "Platform/Framework/LListener.h"
#include "Platform/PowerPlant/LView.h"
#include "SClass/Strings/SString.h"

class LBevelButton;
class SPicture;

constexpr MessageT msg_ScaledPictureResized = 'DStB';
// The item that 'bigr' and 'smlr' count from while "Auto" is chosen.
constexpr SInt16 kScaledPicture100Item = 5;

// The magnification that fits a picture of inPicture's size into a frame
// of inFrameWidth by inFrameHeight (the picture's own size when either is
// 0): the frame's height over the picture's when the picture is no wider
// in proportion than the frame, else the widths. 1 for an empty picture.
float ScaledPictureFit(SInt32 inFrameWidth, SInt32 inFrameHeight, const Rect& inPicture);
// A magnification item's text as a factor: "200%" 2, "Auto" (any case) and
// texts without a number -1 (the automatic fit).
float ScaledPictureItemValue(const SString& inItem);

class ScaledPictureView : public LView, public LListener {
public:
    enum { class_ID = 'PVue' };
    explicit ScaledPictureView(LStream* inStream);
    ScaledPictureView(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo);

    void ListenToMessage(MessageT inMessage, void* ioParam) override;
    virtual void SetMagnification(float inMagnification) { fMagnification = inMagnification; }
    // Negative in the automatic fit.
    virtual float GetMagnification() const { return fMagnification; }
    // Applies a menu item's text to the pane: its magnification, image size
    // and scroll position; unchanged magnifications only when forced.
    virtual void MagnificationSettings(const SString& inItem, SPicture* inPicture, bool inForce);
    virtual float ComputeMagnification(const Rect& inPictureBounds);

    void ResizeFrameBy(SInt16 inWidthDelta, SInt16 inHeightDelta, Boolean inRefresh) override;

    SPicture* GetPicturePane();
    LBevelButton* GetMagnificationMenu();

protected:
    void FinishCreateSelf() override;
    // Makes inItem the menu's current item, its value and its title.
    void ShowItem(LBevelButton& inMenu, SInt16 inItem);

    float fMagnification = 1.0f;
};
