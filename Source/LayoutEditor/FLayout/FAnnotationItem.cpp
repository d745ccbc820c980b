/*
 * A text box that belongs to a chart item and shows the text that item supplies. The link has two
 * forms: fParent once the item is known, and fParentStreamID as read from a stream or XML. After
 * reading, AssignDependentsFrom turns the ID into the pointer, so it must run once the chart items
 * exist. Text is made lazily: InvalidateText marks it as needed, and the next DrawSelf asks the
 * parent for it. While linked, text traits come from the parent and moves are reported to it.
 */
#include "Source/LayoutEditor/FLayout/FAnnotationItem.h"

#include "Platform/Framework/LArray.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/FilesAndStreams/SHandleStream.h"
#include "SClass/ObjectDrawing/ObDrawFoundry.h"
#include "SClass/ObjectDrawing/ObDrawView.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/LayoutEditor/FChartItem.h"
#include "Source/LayoutEditor/StatTables/FLEItemStatTable.h"
#include "Source/Preferences/QyntelAppPreferences.h"
#include "Source/Workspace/Nodes/FGraphNode.h"

const char* const kAnnotationIndicator = "<Annotation>";

FAnnotationItem::FAnnotationItem(ObDrawView* view) : ObTextBox(view)
{
    if (view != nullptr)
        SetPrefsSource(view->GetPreferences());
    Init();
}

FAnnotationItem::FAnnotationItem(ObDrawView* view, Point* point) : ObTextBox(view)
{
    if (view != nullptr)
        SetPrefsSource(view->GetPreferences());
    Init();
    if (point != nullptr)
        SetBounds(Rect{point->v, point->h, point->v, point->h});
}

// The try covers the base constructor too, so a failed read there also reaches the handler. The
// handler cannot swallow the error: a constructor's function try block rethrows if its end is
// reached.
FAnnotationItem::FAnnotationItem(SHandleStream& stream, ObDrawView* view) try : ObTextBox(stream, view) {
    if (view != nullptr)
        SetPrefsSource(view->GetPreferences());
    // Must come before the ID is read, since Init sets fParentStreamID to 0 and would wipe it.
    Init();
    stream.GetLong(fParentStreamID);
} catch (const LException& e) {
    ThrowLayoutDependentReadError(e);
}

FAnnotationItem::~FAnnotationItem()
{
    if (fParent != nullptr) {
        FChartItem* parent = fParent;
        // Unlinked before the parent is called, so anything that comes back to this item finds no
        // parent.
        fParent = nullptr;
        // The parent may hold another annotation by now; that one must not be cleared.
        if (parent->GetAnnotationItem() == this)
            parent->ClearAnnotation();
    }
}

void FAnnotationItem::Init()
{
    fParentStreamID = 0;
    fParent = nullptr;
    ChangeSizeToText(1);
    SetType(SInt32(kObAnnotationType));
    SetEditable(false);
    // The base version only, as this class's own SetTextTraits could also resize a box that
    // already has text.
    ObTextBox::SetTextTraits(PreferenceOrFactory(GetPrefsSource(), LE_AnnotationTraits).LE_AnnotationTraits);
    SetWrapping(0);
}

ObDraw* FAnnotationItem::GetDependentsController() { return fParent; }

SInt32 FAnnotationItem::OwnerStreamIdentifier()
{
    // A linked item reports its parent's current ID. An unlinked one reports the ID it was read
    // with, so saving it again keeps the reference.
    return fParent != nullptr ? fParent->GetStreamIdentifier() : fParentStreamID;
}

void FAnnotationItem::AssignDependentsFrom(LArray* objects)
{
    // An annotation whose graph item cannot be found stays on the page by itself.
    FChartItem* parent = FindChartItemByStreamID(objects, fParentStreamID);
    if (parent == nullptr)
        return;
    parent->AttachAnnotation(this);
    // Sets the link back unless there is one already, made by the attach or before it.
    if (fParent == nullptr)
        fParent = parent;
}

void FAnnotationItem::AddUnselectedDependentsToList(LArray* list)
{
    if (fParent != nullptr)
        fParent->AddUnselectedDependentsToList(list);
}

void FAnnotationItem::Move(SInt16 dh, SInt16 dv)
{
    ObTextBox::Move(dh, dv);
    if (fParent != nullptr)
        fParent->AnnotationMoved(dh, dv);
}

TextTraitsRecord FAnnotationItem::GetTextTraits()
{
    return fParent != nullptr ? fParent->GetAnnotationTextTraits() : ObTextBox::GetTextTraits();
}

void FAnnotationItem::SetTextTraits(TextTraitsRecord traits)
{
    // The parent gets the traits as well, because GetTextTraits reads them from there while the
    // item is linked.
    if (fParent != nullptr)
        fParent->SetAnnotationTextTraits(traits);
    ObTextBox::SetTextTraits(traits);
    // A new annotation is a point until its graph item places it; it is
    // sized once it has a text or an extent.
    const Rect b = GetBounds();
    const Handle text = GetTextHandle();
    if (b.right > b.left || (text != nullptr && GetHandleSize(text) > 0)) SizeToText();
}

void FAnnotationItem::PutSelf(SHandleStream* stream, Handle milestones)
{
    if (stream == nullptr)
        return;
    if (milestones != nullptr) {
        SString id;
        id.Assign(fParentStreamID);
        SCommonStreamIO::LogMilestone(*stream, milestones, SString("Annotation Item, parent item ID"), id);
    }
    ObTextBox::PutSelf(stream, milestones);
    // Written after the base data, the order in which the stream constructor reads it back.
    stream->PutLong(OwnerStreamIdentifier());
}

void FAnnotationItem::StreamSelfToXML(SXMLElement* element)
{
    if (element == nullptr)
        return;
    ObTextBox::StreamSelfToXML(element);
    element->Add(XMLAttr_OD_ParentIdentifier, OwnerStreamIdentifier());
}

void FAnnotationItem::StreamSelfFromXML(SXMLElement* element)
{
    if (element == nullptr)
        return;
    ObTextBox::StreamSelfFromXML(element);
    // Set again after the base has read the element, so the type holds whatever was stored there.
    SetType(SInt32(kObAnnotationType));
    fParentStreamID = 0;
    element->Get(XMLAttr_OD_ParentIdentifier, fParentStreamID, 0);
}

// The annotation's text is laid out by its graph item: no justification or
// rotation of its own.
SInt16 FAnnotationItem::GetAttribute(ObAttribute attribute, void* value, bool compare)
{
    if (attribute == 11 || attribute == 13)
        return 0;
    return ObTextBox::GetAttribute(attribute, value, compare);
}

bool FAnnotationItem::SetAttribute(ObAttribute attribute, void* value)
{
    if (attribute == 11 || attribute == 13)
        return false;
    return ObTextBox::SetAttribute(attribute, value);
}

bool FAnnotationItem::InvalidateText(FAnalysisNode* node)
{
    if (fParent == nullptr)
        return false;
    // A null node matches any parent; otherwise only the parent's current graph node concerns this
    // annotation.
    if (node != nullptr && node != static_cast<FAnalysisNode*>(fParent->CurrentGraphNode(1)))
        return false;
    // A text being translated right now is left to finish.
    if (!ObTextTranslationService::Get().IsExecuting(*this)) {
        SetValidityByte(kObContentNeeded);
        ObTextBox::InvalidateText(nullptr);
    }
    // Also true when a running translation was left alone: the result says that the node concerns
    // this item, not that its text was dropped.
    return true;
}

void FAnnotationItem::DrawSelf(RGBColor* color, SInt16 penSize, SInt16 dh, SInt16 dv)
{
    if (fParent != nullptr && GetValidityByte() == kObContentNeeded) {
        SString text;
        const bool made = fParent->GetAnnotations(text);
        SetText(text.Data(), text.Length());
        // The drawing holds the item locked, so the new text's purge would
        // wait for the unlock and throw away the translation made below,
        // leaving the item valid with nothing to show. The old translation
        // is gone already.
        fPurgePending = false;
        // Without this an annotation with no text would stay marked as needed and ask its parent
        // again at the next draw.
        if (!made)
            SetValidityByte(kObContentReady);
    }
    ObTextBox::DrawSelf(color, penSize, dh, dv);
}
