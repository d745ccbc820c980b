/*
 * Places a recorded picture in a drawing and draws, stores and records it again. The object owns
 * one Pic, which comes from a handle, a binary stream or an XML element and may be null; drawing
 * and storing test for that. The picture is played into a rectangle made from the object's bounds,
 * so resizing the object scales it.
 */
#include "SClass/ObjectDrawing/ObPicture.h"

#include "Platform/Geometry/QDGeometry.h"
#include "SClass/FilesAndStreams/SHandleStream.h"
#include "SClass/ObjectDrawing/ObDrawFoundry.h"
#include "SClass/ObjectDrawing/ObDrawView.h"
#include "SClass/ObjectDrawing/ObRect.h"
#include "SClass/Strings/SXMLElement.h"
#include "SClass/Utilities/Pic.h"

#include <memory>

namespace {

const char* const kPictureElement = "Picture";
const char* const kPictureListElement = "PictureList";
const char* const kPictureBitmapElement = "PictureBitmap";

}  // namespace

// The element names of picture items.
XMLNameList XMLElem_PicTypes = {&kPictureElement, &kPictureListElement, &kPictureBitmapElement, &XMLTerminator};

ObPict::ObPict() : ObDraw(kObPictType) {}

ObPict::ObPict(ObDrawView* view, PicHandle picture) : ObDraw(view, kObPictType)
{
    Rect frame{};
    QDGetPictureBounds(picture, &frame);
    ObDraw::SetBounds(frame);
    fPicture = new Pic(picture, "ObPict Handle");
}

ObPict::ObPict(SHandleStream& stream, ObDrawView* view) : ObDraw(stream)
{
    // The base constructor gets only the stream, so view and preferences are attached here.
    SetPrefsSource(view != nullptr ? view->GetPreferences() : nullptr);
    SetDrawView(view);
    Handle h = nullptr;
    stream.ReadHandle(h);
    if (h != nullptr) fPicture = new Pic(reinterpret_cast<PicHandle>(h), "ObPict stream");
}

ObPict::~ObPict()
{
    delete fPicture;
}

void ObPict::StreamSelfToXML(SXMLElement* element)
{
    ObDraw::StreamSelfToXML(element);
    if (fPicture != nullptr) element->AddElement(fPicture->StreamToXML());
}

void ObPict::StreamSelfFromXML(SXMLElement* element, const SXMLReadContext& context)
{
    ObDraw::StreamSelfFromXML(element, context);
    SXMLElement* child = nullptr;
    if (element->GetNextUnreadElement(XMLElem_PicTypes, child) == nullptr) return;
    std::unique_ptr<PicItem> item(PicItem::StreamFromXML(child));
    // Only a recorded picture is kept; a list or bitmap gives no picture.
    if (item == nullptr || item->GetType() != 'Pic ') return;
    // The old picture goes only when a replacement of the right type is in hand; the returns above
    // leave it in place, and the smart pointer frees a rejected item.
    delete fPicture;
    fPicture = static_cast<Pic*>(item.release());
}

void ObPict::DrawSelf(RGBColor* /*color*/, SInt16 /*penSize*/, SInt16 dh, SInt16 dv)
{
    Rect r = fBounds;
    // The offset is added before the magnification and so counts in model units: left 10 with dh 5
    // at magnification 2 is drawn at 30.
    OffsetRect(&r, dh, dv);
    ScaleRect(r, PosMagnification(), r);
    if (fPicture != nullptr) fPicture->Draw(&r);
    if (GetSelect()) DrawHandles();
}

PicList* ObPict::MakePicture(Rect& frame, MultiTaskProcessor* /*holder*/, bool /*flag*/)
{
    if (GetSelect()) Select(false);
    frame = GetDrawBounds();
    auto* list = new PicList(frame, "ObPict PicList", 'PLst');
    list->SetGrouped(true);
    {
        StPicOpen open(list, frame);
        Rect where = frame;
        if (fPicture != nullptr) fPicture->Draw(&where);
    }
    list->SetBoundingRect(false);
    return list;
}

void ObPict::PutSelf(SHandleStream* stream, Handle milestones)
{
    LogDrawMilestone(stream, milestones, "Pict Item, item ID", this);
    ObDraw::PutSelf(stream, nullptr);
    PicHandle h = fPicture != nullptr ? fPicture->GetPicHandle() : nullptr;
    // A null handle is written too, because the reading constructor expects a handle in each
    // record.
    stream->Put(reinterpret_cast<Handle>(h));
}
