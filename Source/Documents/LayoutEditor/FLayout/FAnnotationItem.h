#pragma once
// The annotation of a graph item ('Tano', "Annotation"): a text box beside
// the graph whose text the graph item builds. It belongs to its graph item
// (the parent), reports its moves to it and finds it again by stream
// identifier when a layout is read.
#include "SClass/ObjectDrawing/ObTextBox.h"

class FChartItem;
class LArray;
class PicList;
class SHandleStream;
class SXMLElement;

// The annotation text a graph item made from a dropped population starts
// with; the graph node puts its own annotation in its place.
extern const char* const kAnnotationIndicator;   // "<Annotation>"

// Batch annotation pictures: the graph node's 'LAnn' task draws the text
// into item 1 of the list the picture-list reference names.
constexpr SInt16 kAnnotationTaskTitle = 54;           // "Creating Layout plot"
constexpr UInt32 kAnnotationTaskPriority = 1700;

// Lets the graph node's annotation tasks draw their text boxes (installed
// with the class library's services).
void InstallAnnotationBoxDrawing();

class FAnnotationItem : public ObTextBox {
public:
    explicit FAnnotationItem(ObDrawView* view);
    FAnnotationItem(ObDrawView* view, Point* point);
    // The binary form after the type code's common part.
    FAnnotationItem(SHandleStream& stream, ObDrawView* view);
    ~FAnnotationItem() override;

    // Detached, sized to its text, not editable, not wrapped, the traits of
    // the annotation preference.
    void Init();

    // Attached, it shows the graph item's annotation style. Detaching forgets
    // the owner read: after the page is renumbered that identifier may name
    // another graph item.
    virtual void SetParentItem(FChartItem* parent);
    virtual FChartItem* GetParentItem() const { return fParent; }
    virtual SInt32 GetParentStreamID() const { return fParentStreamID; }

    bool RecordBatchSampleID() override { return true; }
    void Move(SInt16 dh, SInt16 dv) override;
    void AddUnselectedDependentsToList(LArray* list) override;
    // Finds the parent by its stream identifier; an annotation whose parent
    // cannot be found stays detached.
    void AssignDependentsFrom(LArray* objects) override;
    bool IsADependent() override { return true; }
    ObDraw* GetDependentsController() override;
    void StreamSelfToXML(SXMLElement* element) override;
    void StreamSelfFromXML(SXMLElement* element, const SXMLReadContext& context) override;
    SInt16 PointToHandleIndex(Point) override { return -1; }
    // Marks the text for rebuilding by the parent when node is none or the
    // parent's first layer's node; false otherwise or without a parent.
    bool InvalidateText(FAnalysisNode* node) override;
    // Takes a rebuilt text from the parent first when the text is invalid.
    void DrawSelf(RGBColor* color, SInt16 penSize, SInt16 dh, SInt16 dv) override;
    TextTraitsRecord GetTextTraits() override;
    void SetTextTraits(TextTraitsRecord traits) override;
    void PutSelf(SHandleStream* stream, Handle milestones) override;
    SInt16 GetAttribute(ObAttribute attribute, void* value, bool compare) override;
    bool SetAttribute(ObAttribute attribute, void* value) override;
    // Commands of the text refer to the sample of the parent's first layer.
    void FillTextPieceInfo(QYMLPieceInfo& piece, char*& text) override;
    // The text as the parent's first layer's node makes it: drawn at once
    // without a job, else through the node's 'LAnn' task. Null without a
    // parent.
    PicList* MakePicture(Rect& outRect, MultiTaskProcessor* job, bool setFont) override;

private:
    SInt32 OwnerStreamIdentifier();
    // The box's traits as they are now, sized to its text once it has one.
    void TakeTextTraits(const TextTraitsRecord& traits);

    FChartItem* fParent = nullptr;
    SInt32 fParentStreamID = 0;
};
