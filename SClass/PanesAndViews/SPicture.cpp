#include "SClass/PanesAndViews/SPicture.h"

#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"

SPicture::SPicture(LStream* inStream) : LView(inStream) { mClassID = class_ID; }

SPicture::SPicture(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo) : LView(inPaneInfo, inViewInfo)
{
    mClassID = class_ID;
}

SPicture::~SPicture() { delete fPicture; }

void SPicture::SetPicture(PicItem* inPicture)
{
    if (inPicture == fPicture) return;
    delete fPicture;
    fPicture = inPicture;
    Refresh();
}

void SPicture::ResizeFrameBy(SInt16 inWidthDelta, SInt16 inHeightDelta, Boolean inRefresh)
{
    LView::ResizeFrameBy(inWidthDelta, inHeightDelta, inRefresh);
    if (inWidthDelta != 0 || inHeightDelta != 0) BroadcastMessage(msg_SPictureResized, this);
}

void SPicture::DrawSelf()
{
    Rect frame;
    CalcLocalFrameRect(frame);
    sPicGraph.EraseRect(&frame);
    if (fPicture == nullptr) return;
    Point origin{};
    ImageToLocalPoint(SPoint32{0, 0}, origin);
    Rect bounds = fPicture->BoundingRect(false);
    Rect where{origin.v, origin.h, static_cast<SInt16>(origin.v + (bounds.bottom - bounds.top)),
               static_cast<SInt16>(origin.h + (bounds.right - bounds.left))};
    fPicture->Draw(&where);
}

void SPicture::ClickSelf(const SMouseDownEvent& inMouseDown)
{
    if (fClicks.Count(inMouseDown.macEvent.when, inMouseDown.wherePort) < 2) return;
    fClicks.Reset();
    BroadcastMessage(msg_SPictureDoubleClick, this);
}
