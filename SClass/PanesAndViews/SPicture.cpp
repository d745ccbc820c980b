/*
 * Shows one PicItem, sized by a magnification or stretched to the frame, and turns clicks and
 * pointer moves into broadcasts. SetPicture replaces the picture and lets InitPicture derive the
 * image size, which DrawGraphic later uses to place it. Clicks and pointer moves travel in a
 * record on the stack; listeners run during the broadcast, and the handled flag they leave decides
 * whether LPicture gets its turn.
 */
#include "SClass/PanesAndViews/SPicture.h"

#include "SClass/PanesAndViews/ScaledPictureView.h"
#include "SClass/Utilities/Pic.h"

SPicture::SPicture(LStream* inStream) : LPicture(inStream) { mClassID = class_ID; }

SPicture::SPicture(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo) : LPicture(inPaneInfo, inViewInfo)
{
    mClassID = class_ID;
}

SPicture::~SPicture()
{
    if (fOwnsPicture) delete fPicture;
}

void SPicture::SetPicture(PicItem* inPicture, bool inOwns)
{
    // The ownership flag still describes the old picture here, so this must run before it is
    // overwritten. Setting the same picture again only updates the flag and the size.
    if (inPicture != fPicture && fOwnsPicture) delete fPicture;
    fPicture = inPicture;
    fOwnsPicture = inOwns;
    InitPicture();
    Refresh();
}

void SPicture::InitPicture()
{
    if (fPicture == nullptr) return;
    // The magnification starts at -1, meaning not chosen yet. Once it is positive, later calls
    // keep it and only recompute the size.
    if (fMagnification <= 0) {
        fMagnification = 1.0f;
        // A pane inside a scaled view starts at the view's magnification.
        LView* top = GetSuperView();
        while (top != nullptr && top->GetSuperView() != nullptr) top = top->GetSuperView();
        if (top != nullptr) {
            if (auto* tile = dynamic_cast<ScaledPictureView*>(top->FindPaneByID('Tile')))
                fMagnification = tile->GetMagnification();
        }
    }
    const Rect bounds = fPicture->BoundingRect(false);
    // The product is cut to whole pixels: a picture 101 wide at 0.5 gives 50.
    ResizeImageTo(static_cast<SInt32>((bounds.right - bounds.left) * fMagnification),
                  static_cast<SInt32>((bounds.bottom - bounds.top) * fMagnification), false);
}

Rect SPicture::GetPicBounds()
{
    if (fPicture == nullptr) return Rect{0, 0, 0, 0};
    return fPicture->BoundingRect(false);
}

void SPicture::ResizeFrameBy(SInt16 inWidthDelta, SInt16 inHeightDelta, Boolean inRefresh)
{
    LPicture::ResizeFrameBy(inWidthDelta, inHeightDelta, inRefresh);
    // Zero deltas stay silent, so listeners hear only of real changes through this path.
    if (inWidthDelta != 0 || inHeightDelta != 0) BroadcastMessage(msg_SPictureResized, this);
}

void SPicture::AdaptToNewSurroundings()
{
    LPicture::AdaptToNewSurroundings();
    BroadcastMessage(msg_SPictureResized, this);
    if (fPinnedToFrame) Refresh();
}

void SPicture::DrawSelf() { DrawGraphic(); }

void SPicture::DrawGraphic()
{
    Rect frame;
    CalcLocalFrameRect(frame);
    if (fBackground == gColorOfNoFill)
        sPicGraph.EraseRect(&frame);
    else
        sPicGraph.PaintRect(frame, fBackground);
    if (fPicture == nullptr) return;
    Point origin{};
    SInt32 width = mImageSize.width, height = mImageSize.height;
    if (fPinnedToFrame) {
        origin.v = frame.top;
        origin.h = frame.left;
        width = frame.right - frame.left;
        height = frame.bottom - frame.top;
    } else {
        // The image's top left corner is converted to local coordinates, so a scrolled image is
        // drawn shifted.
        ImageToLocalPoint(SPoint32{0, 0}, origin);
    }
    // Rect lists its members as top, left, bottom, right, hence v before h.
    Rect where{origin.v, origin.h, static_cast<SInt16>(origin.v + height), static_cast<SInt16>(origin.h + width)};
    fPicture->Draw(&where);
}

SPictureClick SPicture::MakeClickRecord(const SMouseDownEvent* inMouseDown, const EventRecord* inMacEvent)
{
    // The record points at fInformation instead of copying it, so a listener can change the pane's
    // text through it.
    SPictureClick click{this, inMouseDown, inMacEvent, &fInformation, false, Rect{0, 0, 0, 0}, fMagnification};
    if (fPinnedToFrame) {
        click.image.bottom = static_cast<SInt16>(mFrameSize.height);
        click.image.right = static_cast<SInt16>(mFrameSize.width);
    } else {
        click.image.bottom = static_cast<SInt16>(mImageSize.height);
        click.image.right = static_cast<SInt16>(mImageSize.width);
    }
    return click;
}

void SPicture::ClickSelf(const SMouseDownEvent& inMouseDown)
{
    // A third quick click counts above 2 and is sent as a double click again.
    const SInt16 count = fClicks.Count(inMouseDown.macEvent.when, inMouseDown.wherePort, this);
    SPictureClick click = MakeClickRecord(&inMouseDown, &inMouseDown.macEvent);
    BroadcastMessage(count >= 2 ? msg_SPictureDoubleClick : msg_SPictureSingleClick, &click);
    if (!click.handled) LPicture::ClickSelf(inMouseDown);
}

void SPicture::AdjustMouseSelf(Point inPortPt, const EventRecord& inMacEvent, RgnHandle outMouseRgn)
{
    SPictureClick click = MakeClickRecord(nullptr, &inMacEvent);
    BroadcastMessage(msg_SPictureAdjustMouse, &click);
    if (!click.handled) LPicture::AdjustMouseSelf(inPortPt, inMacEvent, outMouseRgn);
}
