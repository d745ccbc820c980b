#pragma once
// A view that shows one recorded picture at its image's top-left, at the
// picture's own size; its image is sized by its user. A double click
// broadcasts 'PDCl', a change of frame size 'SPRs'.
#include "Platform/Framework/LBroadcaster.h"
#include "Platform/PowerPlant/LView.h"
#include "Platform/PowerPlant/UMouseTracking.h"

class PicItem;

constexpr MessageT msg_SPictureDoubleClick = 'PDCl';
constexpr MessageT msg_SPictureResized = 'SPRs';

class SPicture : public LView, public LBroadcaster {
public:
    enum { class_ID = 'SPct' };
    explicit SPicture(LStream* inStream);
    SPicture(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo);
    ~SPicture() override;

    // Takes the picture over (null: none); the old one is deleted.
    void SetPicture(PicItem* inPicture);
    PicItem* GetPicture() const { return fPicture; }
    void ResizeFrameBy(SInt16 inWidthDelta, SInt16 inHeightDelta, Boolean inRefresh) override;

protected:
    void DrawSelf() override;
    void ClickSelf(const SMouseDownEvent& inMouseDown) override;

    PicItem* fPicture = nullptr;
    UClickCounter fClicks;
};
