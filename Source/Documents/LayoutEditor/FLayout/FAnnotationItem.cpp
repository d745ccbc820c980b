/*
 * Keeps a text box in step with the graph item it annotates, and draws that item's annotation text
 * on the page or into a picture. While linked, the graph item supplies the text and its traits,
 * and style changes and moves are passed on to it. A stored annotation carries only its owner's
 * identifier, so after reading, AssignDependentsFrom has to turn that into a pointer. Page text is
 * fetched lazily: InvalidateText marks the content as needed and the next DrawSelf asks the graph
 * item for it. MakePicture goes its own way, drawing at once or queuing a task that finds its
 * target list by reference.
 */
#include "Source/Documents/LayoutEditor/FLayout/FAnnotationItem.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/LArray.h"
#include "Platform/Framework/LException.h"
#include "Platform/Framework/LHandleStream.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/FilesAndStreams/SHandleStream.h"
#include "SClass/ObjectDrawing/ObDrawFoundry.h"
#include "SClass/ObjectDrawing/ObDrawView.h"
#include "SClass/ObjectDrawing/ObTextLayout.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "SClass/Strings/SXMLDamage.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Documents/LayoutEditor/FLayout/FChartItem.h"
#include "Source/Documents/LayoutEditor/FLayout/FLEItemStatTable.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Documents/LayoutEditor/LayoutHosts.h"
#include "Source/Data/Preferences/PreferenceLookup.h"
#include "Source/Analysis/QYML/QYML.h"
#include "Source/Data/Tasks/MultiTaskProcessor.h"
#include "Source/Analysis/Workspace/Nodes/FGraphNode.h"
#include "Source/Data/Parameters/SampleTypes.h"

#include <cstring>
#include <memory>

const char* const kAnnotationIndicator = "<Annotation>";

namespace {

// The list a batch annotation's task draws into. The task finds it by a
// registered reference, withdrawn when the list goes, so a task that runs
// after the job discarded its pictures draws nothing.
class AnnotationTaskPicList : public PicList {
public:
    explicit AnnotationTaskPicList(Rect frame)
        : PicList(frame, "Anno ParentPict", 'PLst'), fReference(RegisterTaskReference<PicList>(this))
    {
    }
    ~AnnotationTaskPicList() override { WithdrawTaskReference(fReference); }
    AnnotationTaskPicList(const AnnotationTaskPicList&) = delete;
    AnnotationTaskPicList& operator=(const AnnotationTaskPicList&) = delete;
    SInt32 Reference() const { return fReference; }

private:
    SInt32 fReference;
};

// Joins the handle that collects the bytes with the typed output operators: MakePicture writes
// through the SCommonStreamIO side and then detaches the handle.
class AnnotationTaskStream : public LHandleStream, public SCommonStreamIO {
};

// Writes four 16-bit values in the order top, left, bottom, right; whoever reads the task's data
// has to take them in that order.
void AnnotationPutRect(SCommonStreamIO& out, const Rect& r)
{
    out << SInt16(r.top) << SInt16(r.left) << SInt16(r.bottom) << SInt16(r.right);
}

// A flag takes exactly one byte, 0 or 1, whatever the size of bool.
void AnnotationPutFlag(SCommonStreamIO& out, bool on)
{
    const UInt8 b = on ? 1 : 0;
    out.WriteBlock(&b, 1);
}

class AnnotationBoxDrawing : public IAnnotationBoxService {
public:
    PicItem* DrawTextBoxPic(const SString& text, const Rect& box, const Rect& secondBox,
                            const TextTraitsRecord& traits) override
    {
        Rect used = secondBox;
        return ::DrawTextBoxPic(text, box, secondBox, traits, false, used, 0, kRotationNone, nullptr, nullptr);
    }
};

bool AnnotationLacksAttribute(ObAttribute attribute)
{
    return SInt32(attribute) == kObAttrJustification || SInt32(attribute) == kObAttrRotation;
}

}  // namespace

void InstallAnnotationBoxDrawing()
{
    // Static because the service slot is given its address, which must stay valid after this
    // function returns.
    static AnnotationBoxDrawing service;
    AnnotationBoxService::Install(&service);
}

// The preference source is set before Init, which looks up the annotation traits through it. A
// null view skips that step.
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
    // The box starts without extent: a point at v 40, h 100 gives top and bottom 40, left and
    // right 100.
    if (point != nullptr)
        SetBounds(Rect{point->v, point->h, point->v, point->h});
}

// The function-level try also covers the base class reading its part of the stream. The owner's
// identifier follows that part, as PutSelf writes it.
FAnnotationItem::FAnnotationItem(SHandleStream& stream, ObDrawView* view) try : ObTextBox(stream, view) {
    if (view != nullptr)
        SetPrefsSource(view->GetPreferences());
    // Must come before the identifier is read, because Init sets fParentStreamID to 0.
    Init();
    stream.GetLong(fParentStreamID);
} catch (const LException& e) {
    ThrowLayoutDependentReadError(e);
}

FAnnotationItem::~FAnnotationItem()
{
    if (fParent != nullptr) {
        // The link is cut before the graph item is called, so nothing reached from ClearAnnotation
        // finds a parent here. The graph item is told only if it still holds this annotation,
        // since it may have another by now.
        FChartItem* parent = fParent;
        fParent = nullptr;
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
    // The base class's setter is called directly, so the traits are stored without the sizing that
    // TakeTextTraits may do.
    ObTextBox::SetTextTraits(PreferenceOrFactory(GetPrefsSource(), LE_AnnotationTraits).LE_AnnotationTraits);
    SetWrapping(0);
}

ObDraw* FAnnotationItem::GetDependentsController() { return fParent; }

SInt32 FAnnotationItem::OwnerStreamIdentifier()
{
    // A linked graph item's present identifier wins; the one read from the file counts only while
    // there is no link.
    return fParent != nullptr ? fParent->GetStreamIdentifier() : fParentStreamID;
}

void FAnnotationItem::AssignDependentsFrom(LArray* objects)
{
    // An annotation whose graph item cannot be found stays on the page by
    // itself and names no owner when written.
    FChartItem* parent = FindChartItemByStreamID(objects, fParentStreamID);
    if (parent == nullptr) {
        if (fParent == nullptr)
            fParentStreamID = 0;
        return;
    }
    parent->AttachAnnotation(this);
    // Covers the case where AttachAnnotation has not set the link itself.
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

// Changes this side of the link only. Unlinking also forgets the stored identifier, so a detached
// annotation is written with owner 0.
void FAnnotationItem::SetParentItem(FChartItem* parent)
{
    fParent = parent;
    if (parent == nullptr) {
        fParentStreamID = 0;
        return;
    }
    // An annotation read from a layout has the preference's traits; the box
    // draws with its own, so it takes the graph item's now.
    TakeTextTraits(parent->GetAnnotationTextTraits());
}

// Updates both copies of the traits, the graph item's and the box's. SetParentItem uses
// TakeTextTraits instead, which does not write back to the graph item.
void FAnnotationItem::SetTextTraits(TextTraitsRecord traits)
{
    if (fParent != nullptr)
        fParent->SetAnnotationTextTraits(traits);
    TakeTextTraits(traits);
}

void FAnnotationItem::TakeTextTraits(const TextTraitsRecord& traits)
{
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
    // Stays last, after the base class's data, because the stream constructor reads it there.
    stream->PutLong(OwnerStreamIdentifier());
}

void FAnnotationItem::StreamSelfToXML(SXMLElement* element)
{
    if (element == nullptr)
        return;
    ObTextBox::StreamSelfToXML(element);
    element->Add(XMLAttr_OD_ParentIdentifier, OwnerStreamIdentifier());
}

void FAnnotationItem::StreamSelfFromXML(SXMLElement* element, const SXMLReadContext& context)
{
    if (element == nullptr)
        return;
    ObTextBox::StreamSelfFromXML(element, context);
    // Set again after the base class has read the element, so the item remains an annotation
    // whatever type was read.
    SetType(SInt32(kObAnnotationType));
    // An element without the attribute thus names no owner. The pointer itself is left to
    // AssignDependentsFrom.
    fParentStreamID = 0;
    GetWholeNumber(element, XMLAttr_OD_ParentIdentifier, fParentStreamID, 0);
}

// The annotation's text is laid out by its graph item: no justification or
// rotation of its own.
SInt16 FAnnotationItem::GetAttribute(ObAttribute attribute, void* value, bool compare)
{
    if (AnnotationLacksAttribute(attribute))
        return 0;
    return ObTextBox::GetAttribute(attribute, value, compare);
}

bool FAnnotationItem::SetAttribute(ObAttribute attribute, void* value)
{
    if (AnnotationLacksAttribute(attribute))
        return false;
    if (!ObTextBox::SetAttribute(attribute, value))
        return false;
    // The page's text menus change the box's traits alone; the graph item
    // keeps the annotation's style for batch pictures and the stored layout.
    const SInt32 which = SInt32(attribute);
    const bool style = which == kObAttrFontName || which == kObAttrTextSize || which == kObAttrTextStyle ||
                       which == kObAttrTextColor;
    if (style && fParent != nullptr) {
        // The box's own traits are read here. This class's GetTextTraits would answer the graph
        // item's old ones, and the change just made would never reach it.
        TextTraitsRecord traits = ObTextBox::GetTextTraits();
        fParent->SetAnnotationTextTraits(traits);
    }
    return true;
}

// True means the annotation belongs to the node, not that it was marked: a text under translation
// also answers true. A null node matches any linked annotation; one without a graph item answers
// false.
bool FAnnotationItem::InvalidateText(FAnalysisNode* node)
{
    if (fParent == nullptr)
        return false;
    if (node != nullptr && node != static_cast<FAnalysisNode*>(fParent->CurrentGraphNode(1)))
        return false;
    // A text being translated right now is left to finish.
    if (!ObTextTranslationService::Get().IsExecuting(*this)) {
        SetValidityByte(kObContentNeeded);
        ObTextBox::InvalidateText(nullptr);
    }
    return true;
}

void FAnnotationItem::DrawSelf(RGBColor* color, SInt16 penSize, SInt16 dh, SInt16 dv)
{
    if (fParent != nullptr) {
        LayoutPageHost* view = LayoutPageOf(GetDrawView());
        // Only linked annotations become placeholders, and this happens before any text is
        // fetched, so the content stays marked as needed for a later full draw.
        if (view != nullptr && view->GetForcePlaceholders()) {
            DrawPlaceholder(nullptr, nullptr);
            if (GetSelect())
                DrawHandles();
            return;
        }
    }
    if (fParent != nullptr && GetValidityByte() == kObContentNeeded) {
        SString text;
        const bool made = fParent->GetAnnotations(text);
        SetText(text.Data(), text.Length());
        // The drawing holds the item locked, so the new text's purge would
        // wait for the unlock and throw away the translation made below,
        // leaving the item valid with nothing to show. The old translation
        // is gone already.
        fPurgePending = false;
        // Without this a graph item that cannot make its text would be asked again at every draw;
        // now it is asked after the next InvalidateText.
        if (!made)
            SetValidityByte(kObContentReady);
    }
    ObTextBox::DrawSelf(color, penSize, dh, dv);
}

// Without a graph item or a current node the piece keeps the sample it came with.
void FAnnotationItem::FillTextPieceInfo(QYMLPieceInfo& piece, char*& /*text*/)
{
    if (fParent == nullptr)
        return;
    if (FGraphNode* node = fParent->CurrentGraphNode(1))
        piece.sample = node->ParentSample();
}

// The caller owns the returned list. Null comes back only without a graph item, and outRect is
// then left unset; a missing node still gives a list, holding an empty named picture.
PicList* FAnnotationItem::MakePicture(Rect& outRect, MultiTaskProcessor* job, bool /*setFont*/)
{
    if (fParent == nullptr)
        return nullptr;
    outRect = GetTextBounds(true);
    FGraphNode* node = fParent->CurrentGraphNode(1);
    const UInt32 showFlags = fParent->GetShowFlags();
    const bool oneSample = fParent->IsHomosampular();
    const bool overlay = fParent->IsOverlay();

    // Held by a unique_ptr so that an exception further down deletes the list, which also
    // withdraws its task reference.
    auto list = std::make_unique<AnnotationTaskPicList>(outRect);
    list->SetGrouped(true);
    if (node == nullptr) {
        auto* missing = new Pic("Missing anno graphnode");
        {
            Rect frame = outRect;
            StPicOpen open(missing, frame);
        }
        list->AddPic(missing, outRect, 0x7FFFFFFF);
        return list.release();
    }

    // An invisible frame takes no room from the text. With a visible line of width 2, a box of 0,
    // 0, 50, 100 leaves 2, 2, 48, 98 for it.
    const SInt16 frameWidth = GetLineColor() == gColorOfNoFill ? SInt16(0) : SInt16(LineWidth());
    Rect inner = outRect;
    InsetRect(&inner, frameWidth, frameWidth);
    const TextTraitsRecord traits = GetTextTraits();
    SString descriptor;
    if (GraphSpec* spec = fParent->GetGraphSpec())
        spec->GetDescriptor(descriptor, true, overlay);
    SString annotation;
    fParent->GetAnnotation(annotation);

    PicItem* picture = nullptr;
    if (job == nullptr) {
        SString text;
        node->GetLayoutAnnotations(text, false, showFlags, oneSample, true, true, overlay, annotation, descriptor);
        // The node's text, not the box's own: translated as the box would be.
        SString translated;
        ObTextTranslationService::Get().Translate(*this, text.Data(), text.Length(), IObTextTranslation::kComputeNow,
                                                  translated);
        Rect used = inner;
        picture = ::DrawTextBoxPic(translated, outRect, inner, traits, false, used, 0, kRotationNone, nullptr,
                                   nullptr);
    } else {
        picture = Pic::PlaceholderPict("Annotation Text", outRect);
        list->AddPic(picture, outRect, 0x7FFFFFFF);
        // The list owns the placeholder now. The task is given the list's reference, not this
        // picture.
        picture = nullptr;
        Handle traitsData = NewHandle(SInt32(sizeof(TextTraitsRecord)));
        ThrowIfMemFail_(traitsData);
        std::memcpy(*traitsData, &traits, sizeof(TextTraitsRecord));
        AnnotationTaskStream stream;
        SCommonStreamIO& out = stream;
        try {
            // The order of these writes is the task's input format: outer rectangle, list
            // reference, show flags, one-sample flag, traits, inner rectangle, overlay flag,
            // annotation, descriptor. The code behind kDrawAnnotationBoxTask has to read them the
            // same way.
            AnnotationPutRect(out, outRect);
            out << list->Reference() << showFlags;
            AnnotationPutFlag(out, oneSample);
            out.WriteHandle(traitsData);
        } catch (...) {
            // A raw handle is not released by unwinding, so it is freed here before the exception
            // goes on. After the last use it is disposed of at once, and the later writes need no
            // guard.
            DisposeHandle(traitsData);
            throw;
        }
        DisposeHandle(traitsData);
        AnnotationPutRect(out, inner);
        AnnotationPutFlag(out, overlay);
        out << annotation << descriptor;
        TaskInput input;
        input.code = kDrawAnnotationBoxTask;
        // Detached so that the data outlives the local stream.
        input.data = stream.DetachDataHandle();
        // Queued while the unique_ptr still owns the list: if AddTask throws, the list is deleted
        // and its reference goes with it.
        job->AddTask(kAnnotationTaskTitle, kAnnotationTaskPriority, node, input);
        return list.release();
    }
    list->AddPic(picture, outRect, 0x7FFFFFFF);
    return list.release();
}
