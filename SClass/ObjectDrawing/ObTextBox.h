#pragma once
// ObTextBox ('Ttxt', "Text"): a rectangle that shows a text written in the
// analysis's text language. It shows the translation of its text, kept
// current as the analysis changes; it can be turned a quarter turn, resize
// itself to its text and take dropped text and statistics.
//
// The translation itself belongs to the application: it installs an
// ObTextTranslationService. Headless, a text translates to itself.
#include "Platform/Framework/UServices.h"
#include "Platform/PowerPlant/UDragAndDrop.h"
#include "SClass/ObjectDrawing/ObRect.h"
#include "SClass/ObjectDrawing/ObTextLayout.h"

#include <memory>
#include <vector>

class FAnalysisNode;
class FWorkspace;
class IObTextEditor;
class LBroadcaster;
class LStream;
class LWindow;
class MultiTaskProcessor;
class ObTextBox;
class ObTextBoxDropArea;
class PicList;
class SampleIDTArray;
struct DragInfoRec;
struct QYMLPieceInfo;

// XML names of a text box.
extern const char* const XMLElem_OX_TextTraits;    // "TextTraits"
extern const char* const XMLElem_OX_Contents;      // "Contents"
extern const char* const XMLAttr_OX_Rotation;      // "rotation"
extern const char* const XMLAttr_OX_ResizeToText;  // "resizeToText"
extern const char* const XMLValue_OX_RotateNone;   // "None"
extern const char* const XMLValue_OX_RotateLeft;   // "Left"
extern const char* const XMLValue_OX_RotateRight;  // "Right"
extern const char* const XMLValue_OX_Rotations[];  // the three, then null

// Text attributes of text boxes (ObDraw::GetAttribute / SetAttribute).
enum : SInt32 {
    kObAttrFontName = 8,       // SString
    kObAttrTextSize = 9,       // SInt16
    kObAttrTextStyle = 10,     // SInt16
    kObAttrJustification = 11, // SInt16: 0 default, 1 centre, -1 right, -2 left
    kObAttrTextColor = 12,     // RGBColor
    kObAttrRotation = 13,      // SInt16 holding an ERotation
    kObAttrResizeToText = 14   // SInt16, 0 or 1
};

// The flavours a text box accepts: text, and a dragged statistic node
// (a 40-byte drag record whose bytes 12-15 hold a live-object token).
constexpr FlavorType kObTextFlavor = 'TEXT';
constexpr FlavorType kObStatNodeFlavor = 'Flv5';

// An analysis node a box's translation depends on, and the broadcaster
// through which it tells of its changes (9001, 9008, 202).
struct ObTextDependency {
    FAnalysisNode* node;
    LBroadcaster* broadcaster;
};

// How text boxes reach the application's text language.
class IObTextTranslation {
public:
    // What Translate does with a statistic not yet known.
    enum Mode : UInt8 { kQueueTasks = 0, kComputeNow = 1, kGuess = 2, kPlaceholders = 3 };
    virtual ~IObTextTranslation() = default;
    // Translates length bytes of text for box. Answers the state: 0 complete
    // (out holds the translation), 1 must be translated again, 2 tasks pending.
    virtual UInt8 Translate(ObTextBox& box, const char* text, SInt32 length, Mode mode, SString& out) = 0;
    // The text command of the statistic node a dragged node record names;
    // false when it names no live statistic node of this process.
    virtual bool StatisticLayoutText(const DragInfoRec& record, SString& out) = 0;

    // ---- editing, dependencies, sample references and batch pictures ----
    // The defaults are those of a headless program: nothing depends on
    // anything, texts keep their samples, no editor window can be opened.
    enum SampleRewrite : UInt8 { kReplaceSample = 0, kRecordBatchSample = 1, kRemapSamples = 2 };
    // The analysis nodes the translation of text depends on (the box
    // listens to each).
    virtual void DependentNodes(ObTextBox& /*box*/, const char* /*text*/, SInt32 /*length*/,
                                std::vector<ObTextDependency>& /*out*/) {}
    // Whether a task of the box's translation is running just now.
    virtual bool IsExecuting(ObTextBox& /*box*/) { return false; }
    // out = text with the sample references of its commands rewritten: to
    // the sample each piece was given (kReplaceSample), to the batch sample
    // of the workspace's current group (kRecordBatchSample) or from oldIDs to
    // newIDs (kRemapSamples). Answers whether every command was rewritten.
    virtual bool RewriteSamples(ObTextBox& box, const char* text, SInt32 length, SampleRewrite how,
                                FWorkspace* workspace, SampleIDTArray* oldIDs, SampleIDTArray* newIDs,
                                SString& out);
    virtual void AddReferencedSamples(ObTextBox& /*box*/, const char* /*text*/, SInt32 /*length*/,
                                      SampleIDTArray& /*ids*/) {}
    // A drop took statistics, the last named by record: their workspace
    // releases the node lists it lent the drag.
    virtual void StatisticDropEnded(const DragInfoRec& /*record*/) {}
    // Opens the editor window of the box; null when none can be made.
    virtual IObTextEditor* OpenEditor(ObTextBox& /*box*/, FWorkspace* /*workspace*/) { return nullptr; }
    // Starts drawing the box's text into item 1 of list through the job's
    // tasks; false when it cannot (the caller then draws at once).
    virtual bool DrawForJob(ObTextBox& /*box*/, MultiTaskProcessor* /*job*/, const Rect& /*frame*/,
                            PicList* /*list*/, SInt16 /*penWidth*/, const RGBColor* /*back*/,
                            const RGBColor* /*border*/) { return false; }
};

// The open editor window of a text box.
class IObTextEditor {
public:
    virtual ~IObTextEditor() = default;
    virtual void ShowAndSelect() = 0;
    // Copies the edited text and options into the box.
    virtual void Update() = 0;
    // Deletes the window; its closing tells the box (EditorClosing).
    virtual void Close() = 0;
};
using ObTextTranslationService = ServiceSlot<IObTextTranslation>;

// The framework's text-traits stream form: size, style, justification,
// mode, colour, font number, then the 256-byte font name.
void TextBoxPutTraits(LStream& stream, const TextTraitsRecord& traits);
void TextBoxGetTraits(LStream& stream, TextTraitsRecord& traits);

class ObTextBox : public ObRectangle {
public:
    // For the reader of stored objects.
    explicit ObTextBox(ObDrawView* view = nullptr);
    // Spanned by a mouse drag (view-local corners); empty text.
    ObTextBox(ObDrawView* view, Point* corners);
    // The binary form (see PutSelf).
    ObTextBox(SHandleStream& stream, ObDrawView* view);
    ~ObTextBox() override;
    ObTextBox(const ObTextBox&) = delete;
    ObTextBox& operator=(const ObTextBox&) = delete;

    void InitTextBox(bool withDefaults);
    void InitTextTraits();
    // A new text box's style under the preferences source (null: the
    // application's); statistics tables start with it too.
    static TextTraitsRecord DefaultTextTraits(GenericPreferences* source);

    // ---- text ----------------------------------------------------------------------------------
    // length -1: text is NUL-terminated. No text or length 0: no text handle.
    void SetText(const char* text, SInt32 length);
    void SetText(Handle text);
    Handle GetTextHandle() const { return fText; }
    // The source text ("" without a handle).
    SString GetText() const;
    // The last complete translation ("" when none is kept).
    SString GetDisplayText() const;
    // Drops the translation; with a node, only when the box depends on it.
    // Answers whether it did.
    bool InvalidateText(FAnalysisNode* node) override;
    // Translates the box's own text now, every statistic computed; never
    // reads past the text handle, whatever length says.
    void TranslateQYMLNow(const char* text, SInt32 length, SString& out);

    // ---- style -------------------------------------------------------------------------------
    TextTraitsRecord GetTextTraits() override { return fTextTraits; }
    void SetTextTraits(TextTraitsRecord traits) override { fTextTraits = traits; }
    void SetWrapping(UInt8 wrap) { fWrapping = wrap; }
    UInt8 GetWrapping() const { return fWrapping; }
    ERotation GetRotation() const { return static_cast<ERotation>(fRotation); }
    void SetRotation(ERotation rotation) { fRotation = rotation; }
    // Keeps the top-left corner and exchanges width and height on a change.
    void ChangeRotation(ERotation rotation);
    UInt8 GetSizeToText() const { return fSizeToText; }
    void ChangeSizeToText(UInt8 on) { fSizeToText = on; }
    SInt16 MagnifiedTextSize();

    // ---- geometry -----------------------------------------------------------------------------
    // The rectangle the text covers (forSizing: laid out freely).
    Rect GetTextBounds(bool forSizing);
    Rect GetDrawBounds() const override;
    void SizeToText();
    // A box resized by hand keeps its size.
    void SetBoundsFromDragResize(Rect r, bool drawBounds) override;
    void AdjustForGrid() override { SetLineWeight(0); }
    bool SizeToTableCell() override { return true; }
    bool HasMarkup() override { return true; }
    SInt16 GetDesiredCursor(Point p, bool flag) override;

    // ---- drawing and storage ------------------------------------------------------------------------
    void DrawSelf(RGBColor* color, SInt16 penSize, SInt16 dh, SInt16 dv) override;
    void StreamSelfToXML(SXMLElement* element) override;
    void StreamSelfFromXML(SXMLElement* element, const SXMLReadContext& context) override;
    void PutSelf(SHandleStream* stream, Handle milestones) override;
    SInt16 GetAttribute(ObAttribute attribute, void* value, bool compare) override;
    // The text translated at once, every statistic computed, with the box's
    // fill and frame. (Batch jobs drawing through tasks come later.)
    PicList* MakePicture(Rect& frame, MultiTaskProcessor* job, bool flag) override;
    // The translation goes to the clipboard as text beside the object.
    void CopyAdditionalInformationToScrap() override;
    bool SetAttribute(ObAttribute attribute, void* value) override;

    // ---- drops (the box's drop area in its view's window forwards here) --------------------------------
    bool ItemIsAcceptable(DragReference drag, UInt32 item) override;
    bool PointInDropArea(Point globalPoint);
    // The box's magnified bounds are the drag's hilite.
    void HiliteDropArea(DragReference drag);
    void UnhiliteDropArea(DragReference drag);
    // Text and statistics are appended, each on a line of its own; a box
    // without text gets one.
    void DoDragReceive(DragReference drag);
    LDropArea* GetDropArea() const;
    // The drop area moves to the new view and its window.
    void SetDrawView(ObDrawView* view) override;

    // ---- editing, dependencies and samples (ObTextBoxEditing.cpp, ObTextBoxSamples.cpp) ----
    // Opens the box's editor window (layout views only) and brings it to front.
    void StartEditing(bool sizeOnNextDraw);
    // A box the view has just made: edited at once in a layout, sized to
    // its text when next drawn; elsewhere left alone.
    void StartEditing() override;
    // Takes the editor's text back and closes it.
    void StopEditing() override;
    // The editor window is going: an empty box leaves its view and is deleted.
    void EditorClosing();
    IObTextEditor* GetEditor() const { return fEditor; }
    void MagnificationChanged() override;
    SInt32 DoInfoDlog(SInt32 dialogID) override;
    void EnableInfoPanes(LWindow* window) override;
    void PurgeUnlocked() override;
    void ListenToMessage(MessageT message, void* param) override;
    // Completes a piece of the box's text from its view's context.
    virtual void FillTextPieceInfo(QYMLPieceInfo& piece, char*& text);
    bool DependsOn(const FAnalysisNode* node) const;
    bool ReplaceSample() override;
    bool RecordBatchSampleID() override;
    void RemapSampleIDs(SampleIDTArray& oldIDs, SampleIDTArray& newIDs) override;
    void AddReferencedSamples(SampleIDTArray& ids) override;

private:
    // The workspace of the layout showing the box (internal check "editor").
    FWorkspace* EditingWorkspace();
    void ClearDependentNodes();
    void CollectDependentNodes();
    std::vector<ObTextDependency> fDependentNodes;
    IObTextEditor* fEditor = nullptr;
    bool fDestroying = false;

    // The text laid out for measuring (statistics guessed).
    SString MeasuringText();
    void DropTranslation();

    std::unique_ptr<ObTextBoxDropArea> fDropArea;

    Handle fText = nullptr;         // owned; none means empty
    Handle fDisplayText = nullptr;  // owned; the last complete translation
    TextTraitsRecord fTextTraits{};
    UInt8 fWrapping = 1;
    UInt8 fRotation = kRotationNone;
    UInt8 fSizeOnNextDraw = 0;
    UInt8 fSizeToText = 1;
};
