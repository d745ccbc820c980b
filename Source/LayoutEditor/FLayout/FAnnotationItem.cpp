#include "Source/LayoutEditor/FLayout/FAnnotationItem.h"

#include "SClass/ObjectDrawing/ObDrawFoundry.h"

const char* const kAnnotationIndicator = "<Annotation>";

FAnnotationItem::FAnnotationItem(ObDrawView* view) : ObTextBox(view) { Init(); }

FAnnotationItem::FAnnotationItem(ObDrawView* view, Point*) : ObTextBox(view) { Init(); }

FAnnotationItem::FAnnotationItem(SHandleStream& stream, ObDrawView* view) : ObTextBox(stream, view) { Init(); }

FAnnotationItem::~FAnnotationItem() = default;

void FAnnotationItem::Init()
{
    fParent = nullptr;
    fParentStreamID = 0;
    SetType(SInt32(kObAnnotationType));
}

void FAnnotationItem::Move(SInt16 dh, SInt16 dv) { ObTextBox::Move(dh, dv); }
void FAnnotationItem::AddUnselectedDependentsToList(LArray*) {}
void FAnnotationItem::AssignDependentsFrom(LArray*) {}
ObDraw* FAnnotationItem::GetDependentsController() { return nullptr; }
void FAnnotationItem::StreamSelfToXML(SXMLElement* element) { ObTextBox::StreamSelfToXML(element); }
void FAnnotationItem::StreamSelfFromXML(SXMLElement* element) { ObTextBox::StreamSelfFromXML(element); }
TextTraitsRecord FAnnotationItem::GetTextTraits() { return ObTextBox::GetTextTraits(); }
void FAnnotationItem::SetTextTraits(TextTraitsRecord traits) { ObTextBox::SetTextTraits(traits); }
void FAnnotationItem::PutSelf(SHandleStream* stream, Handle milestones) { ObTextBox::PutSelf(stream, milestones); }
SInt16 FAnnotationItem::GetAttribute(ObAttribute attribute, void* value, bool compare)
{
    return ObTextBox::GetAttribute(attribute, value, compare);
}
bool FAnnotationItem::SetAttribute(ObAttribute attribute, void* value) { return ObTextBox::SetAttribute(attribute, value); }
SInt32 FAnnotationItem::OwnerStreamIdentifier() { return fParentStreamID; }
