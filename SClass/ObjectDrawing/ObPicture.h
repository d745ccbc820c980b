#pragma once
// ObPict ('TPic', "Picture"): a recorded picture placed in a drawing (a PICT
// file, a pasted or a dropped picture). The bounds are the picture's frame
// in model coordinates.
#include "Platform/QuickDraw/QDPicture.h"
#include "SClass/ObjectDrawing/ObDraw.h"
#include "SClass/Strings/SXMLElement.h"

class Pic;

// "Picture", "PictureList", "PictureBitmap", then &XMLTerminator.
extern XMLNameList XMLElem_PicTypes;

class ObPict : public ObDraw {
public:
    ObPict();
    // The handle passes to the object's picture.
    ObPict(ObDrawView* view, PicHandle picture);
    ObPict(SHandleStream& stream, ObDrawView* view);
    ObPict(const ObPict&) = delete;
    ~ObPict() override;

    void StreamSelfToXML(SXMLElement* element) override;
    void StreamSelfFromXML(SXMLElement* element, const SXMLReadContext& context) override;
    void DrawSelf(RGBColor* color, SInt16 penSize, SInt16 dh, SInt16 dv) override;
    // Pictures have no information dialog.
    SInt32 DoInfoDlog(SInt32) override { return 0; }
    PicList* MakePicture(Rect& frame, MultiTaskProcessor* holder, bool flag) override;
    void PutSelf(SHandleStream* stream, Handle milestones) override;

    // Still owned by the object; null when it has none.
    Pic* GetPicture() const { return fPicture; }

private:
    Pic* fPicture = nullptr;
};
