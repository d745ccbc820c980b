#pragma once
// The window of a record-list document: the record list (pane 1) with its
// buttons on the left, a placeholder (pane 4) on the right for the content
// view of the shown record type, and a divider (pane 'LSep') between them.
// It switches between browse and edit mode and passes its buttons'
// messages to the document as commands.
#include "SClass/PanesAndViews/SPolylog.h"
#include "SClass/PanesAndViews/SSeparatorBar.h"

class SEditListView;
class SRecListDocument;

class SRecListWindow : public SPolylog, public SRecListDragResizer {
public:
    enum { class_ID = 'TRcW' };
    static constexpr PaneIDT kListPaneID = 1;
    static constexpr PaneIDT kSeparatorID = 'LSep';
    static constexpr CommandT cmd_ToggleMode = 8202;
    static constexpr CommandT cmd_ModalRecordDialog = 8203;
    // Where the divider may be dragged, in window coordinates, and the
    // widths the list may take.
    static constexpr SInt16 kDividerMin = 40;
    static constexpr SInt16 kDividerMax = 400;
    static constexpr SInt16 kListWidthMin = 20;
    static constexpr SInt16 kListWidthMax = 700;
    static constexpr SInt16 kWheelStep = 18;

    explicit SRecListWindow(LStream* inStream);
    ~SRecListWindow() override;

    // Builds window layout inWindowID with inNViews content views (layouts
    // inWindowID + 1 ...). A missing layout throws 'nilP'.
    static SRecListWindow* CreateWindow(SInt16 inWindowID, SInt16 inNViews, LCommander* inSuper);

    virtual void Init(SRecListDocument* inDocument, SInt16 inID);
    virtual void Close();
    virtual bool WantsDrops(Point, Rect*) { return false; }
    virtual void HiliteTarget(Point) {}
    virtual void Zoom(SInt16) {}
    virtual void ChangeMode(bool inEdit);
    virtual void ToggleMode();
    virtual void SetEditMode();
    virtual void SetBrowseMode();
    virtual void SetListWidth(SInt16 inWidth);
    // Drags the divider from the mouse's present position until the button
    // goes up.
    virtual void DragResizer();
    // The divider bar hands its clicks here.
    void DragResizer(const SMouseDownEvent&) override { DragResizer(); }
    virtual void SetContentType(SInt16 inType);
    virtual void ChangeRecordIdx(SInt16 inIndex);
    virtual void ClearFields();
    virtual void EnableContentView(bool inEnable) { EnablePlaceholder(inEnable); }
    virtual Handle GetDropText() { return nullptr; }
    virtual void GetNameFromListBox(SString& outName);
    virtual SInt16 GetCurType() const { return fCurType; }
    virtual void SetCurType(SInt16 inType) { fCurType = inType; }
    virtual SInt16 GetCurIdx() const { return static_cast<SInt16>(fCurType - fBaseType); }
    virtual void SetCurIdx(SInt16 inIndex) { fCurType = static_cast<SInt16>(fBaseType + inIndex); }
    virtual void SetBaseType(SInt16 inType) { fBaseType = inType; }
    virtual SInt16 GetBaseType() const { return fBaseType; }
    virtual SEditListView* GetEditListView() const { return fEditList; }
    virtual bool ConstrainedWidth() const { return fConstrainedWidth; }
    virtual void SetConstrainedWidth(bool inOn);
    virtual SRecListDocument* GetDoc() const { return fDocument; }

    // The close box only hides: the document keeps its windows.
    void AttemptClose() override { Close(); }
    void ChangeContentView(SInt16 inIndex) override;
    Boolean ObeyCommand(CommandT inCommand, void* ioParam) override;
    void ListenToMessage(MessageT inMessage, void* ioParam) override;
    Boolean HandleKeyPress(const EventRecord& inKeyEvent) override;
    // The zoomed bounds, limited to the window's minimum and maximum size
    // with the top-left corner kept.
    virtual void CalcStandardBounds(Rect& ioStdBounds) const;
    virtual void CalcStandardBoundsForScreen(const Rect& inScreenBounds, Rect& ioStdBounds) const;
    virtual void GetForeAndBackColors(RGBColor* outFore, RGBColor* outBack) const;
    // One wheel event over the window: axis 0 horizontal, 1 vertical; scrolls
    // the document's scroll view 18 pixels against the delta's sign. Never
    // consumes the event (false), so the system's handling goes on.
    bool HandleMouseWheel(SInt16 inAxis, SInt32 inDelta);
    Boolean WheelMoved(SInt16 inAxis, SInt32 inDelta) override { return HandleMouseWheel(inAxis, inDelta); }

    bool IsEditMode() const { return fEditMode; }

protected:
    void FinishCreateSelf() override;

    SRecListDocument* fDocument = nullptr;
    SEditListView* fEditList = nullptr;
    SInt16 fCurType = 0;
    SInt16 fBaseType = 0;
    bool fEditMode = false;
    bool fConstrainedWidth = false;
};
