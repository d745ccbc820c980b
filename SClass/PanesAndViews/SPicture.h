#pragma once
// A pane that shows one recorded picture at a magnification (or stretched
// to its frame when pinned) and tells its listeners about clicks: 'PSCl' a
// single click, 'PDCl' a double or later one, 'PAdM' the pointer over it,
// each with an SPictureClick; a change of frame size broadcasts 'SPRs'.
#include "Platform/Framework/LBroadcaster.h"
#include "Platform/PowerPlant/LPicture.h"
#include "Platform/PowerPlant/UMouseTracking.h"
#include "SClass/Strings/SString.h"
#include "SClass/Utilities/SPicGraphics.h"

class PicItem;
class SPicture;

constexpr MessageT msg_SPictureSingleClick = 'PSCl';
constexpr MessageT msg_SPictureDoubleClick = 'PDCl';
constexpr MessageT msg_SPictureAdjustMouse = 'PAdM';
constexpr MessageT msg_SPictureResized = 'SPRs';

// What listeners receive with the click and pointer messages. A listener
// that sets handled stops the pane's own handling.
struct SPictureClick {
    SPicture* picture;
    const SMouseDownEvent* mouseDown;  // null for 'PAdM'
    const EventRecord* macEvent;       // the pointer's event for 'PAdM'
    SString* information;
    bool handled;
    Rect image;  // (0, 0, height, width) of the image, of the frame when pinned
    float magnification;
};

class SPicture : public LPicture, public LBroadcaster {
public:
    enum { class_ID = 'Pict' };
    // The class ID older layouts name the pane by.
    static constexpr ClassIDT kOldClassID = 'SPct';
    explicit SPicture(LStream* inStream);
    SPicture(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo);
    ~SPicture() override;

    // With inOwns the pane deletes the picture when it is replaced or the
    // pane goes. Sizes the image to the picture (InitPicture).
    virtual void SetPicture(PicItem* inPicture, bool inOwns = true);
    virtual void DrawGraphic();
    virtual PicItem* GetPic() const { return fPicture; }
    PicItem* GetPicture() const { return fPicture; }
    // Prints the picture alone on a page, centred, enlarged to fit.
    virtual void Print();
    virtual void SetMagnification(float inMagnification) { fMagnification = inMagnification; }
    virtual float GetMagnification() const { return fMagnification; }
    // The picture's bounding rectangle; empty without a picture.
    virtual Rect GetPicBounds();
    virtual void SetBackgroundColor(const RGBColor& inColor) { fBackground = inColor; }
    virtual void SetInformation(const SString& inText) { fInformation = inText; }
    virtual SString GetInformation() const { return fInformation; }

    // The image becomes the picture's size at the magnification; a pane
    // without one takes 1, or that of the window's 'Tile' view.
    void InitPicture();
    // Draws the picture at the frame's size instead of the image's.
    void PinToFrame(bool inPinned = true) { fPinnedToFrame = inPinned; }
    bool IsPinnedToFrame() const { return fPinnedToFrame; }
    bool OwnsPicture() const { return fOwnsPicture; }

    void ResizeFrameBy(SInt16 inWidthDelta, SInt16 inHeightDelta, Boolean inRefresh) override;
    void AdaptToNewSurroundings() override;

protected:
    void DrawSelf() override;
    void ClickSelf(const SMouseDownEvent& inMouseDown) override;
    void AdjustMouseSelf(Point inPortPt, const EventRecord& inMacEvent, RgnHandle outMouseRgn) override;
    // The record the click messages carry, handled false.
    SPictureClick MakeClickRecord(const SMouseDownEvent* inMouseDown, const EventRecord* inMacEvent);

    PicItem* fPicture = nullptr;
    bool fOwnsPicture = true;
    // The no-fill colour (the initial one) paints white.
    RGBColor fBackground = gColorOfNoFill;
    float fMagnification = -1.0f;
    bool fPinnedToFrame = false;
    SString fInformation;
    UClickCounter fClicks;
};
