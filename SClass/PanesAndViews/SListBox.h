#pragma once
// The toolkit's owner-drawn, scrolling list of named rows over an SListData:
// click, modifier-click, arrow-key and type-ahead selection, row drags of
// its own flavour, drops with a per-row hilite, and broadcasts of
// selections (234), double clicks and drops (235). SColumnListBox shows an
// insertion line between rows while something is dragged over it.
#include "Platform/Framework/LBroadcaster.h"
#include "Platform/PowerPlant/LCommander.h"
#include "Platform/PowerPlant/LView.h"
#include "SClass/ListsAndIterators/SListData.h"
#include "SClass/PanesAndViews/SDragTask.h"
#include "SClass/Strings/SString.h"

class LListener;
class LStream;
class SFocusBox;

enum : MessageT {
    msg_ListSelectionChanged = 234,
    msg_ListDragReceived = 235
};

// Key character codes the list navigates with.
enum : UInt8 {
    kListHomeKey = 1,
    kListEndKey = 4,
    kListPageUpKey = 11,
    kListPageDownKey = 12,
    kListLeftArrowKey = 28,
    kListRightArrowKey = 29,
    kListUpArrowKey = 30,
    kListDownArrowKey = 31
};

// What 235 carries; it lives only for the broadcast.
struct DropRowInfoRec {
    DragReference drag;
    ItemReference item;
    UInt32 reserved1;
    SInt32 dropRow;   // a row; the row count after the last; -1 above, -2 below the visible rows
    SInt16 reserved2;
    Boolean optionDown;
};

// The port's text settings for the scope: a list's font and size, plain;
// the settings before come back at its end.
class StListTextState {
public:
    StListTextState(SInt16 font, SInt16 size);
    ~StListTextState();
    StListTextState(const StListTextState&) = delete;
    StListTextState& operator=(const StListTextState&) = delete;

private:
    SInt16 fFont, fSize;
    Style fFace;
};

class SListBox : public LView, public LCommander, public LBroadcaster, public LDragAndDrop,
                 public SAbstractDragItem {
public:
    enum { class_ID = 'LIST' };
    // Typing pauses longer than this start a new type-ahead text.
    static constexpr UInt32 kTypeAheadTicks = 90;

    explicit SListBox(LStream* inStream);
    SListBox(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo);
    ~SListBox() override;

    // ---- set-up and accessors ----
    virtual void InitListBox(LListener* inListener);
    virtual void SetDataList(SListData* inList);
    virtual void RecomputeSizes();
    virtual void AdjustImageSize();
    virtual SListBox* SetDontBeTarget(bool inNever);
    virtual bool GetDontBeTarget() const { return fNeverTarget; }
    virtual SListData* GetDataList() const { return fDataList; }
    virtual bool GetListItemString(SString& outText) const;
    virtual void SetSelectedName(const SString& inName);
    virtual SInt32 FirstSelectedRow() const;
    virtual SInt32 NextSelectedRow(SInt32 inRow) const;
    virtual SInt32 LastSelectedRow() const;
    virtual SInt32 GetFirstSelection(DataListElement& outElement) const;
    virtual void UnselectAll();
    virtual bool AnySelected() const;
    virtual bool MultipleSelected() const;
    virtual void EraseSelectedRows();
    void BeTarget() override;
    void DontBeTarget() override;
    Boolean ObeyCommand(CommandT inCommand, void* ioParam) override;
    virtual void MoveRow(SInt32 inFrom, SInt32 inTo);

    // ---- drags and drops ----
    virtual bool CreateDragEvent(SInt32 inRow, const EventRecord& inEvent);
    Boolean ItemIsAcceptable(DragReference inDragRef, ItemReference inItemRef) override;
    virtual SInt16 GetDragSourceFlavor(DragReference inDragRef);
    virtual SInt16 GetRowTypeFromDragReference(DragReference inDragRef);
    virtual SInt32 GetDragRow(DragReference inDragRef);
    void InsideDropArea(DragReference inDragRef) override;
    void LeaveDropArea(DragReference inDragRef) override;
    void DoDragReceive(DragReference inDragRef) override;
    void ReceiveDragItem(DragReference inDragRef, DragAttributes inDragAttrs, ItemReference inItemRef,
                         Rect& inItemBounds) override;
    void HiliteDropArea(DragReference inDragRef) override;
    void DoQDInstructions() override;
    bool AddIconRgn(RgnHandle inIconRgn) override;
    void AddSelectionToDrag(DragReference inDragRef) override;
    void SetLocalFrame() override;
    void FillListItemData(ListItemData& ioData) override;
    FlavorType GetCustomFlavor() override;
    virtual FlavorType GetCustomFlavor(DragReference inDragRef, FlavorType& outFlavor, DragInfoRec& outInfo);
    virtual FlavorType GetCustomFlavor(DragReference inDragRef);

    // ---- keys ----
    Boolean HandleKeyPress(const EventRecord& inKeyEvent) override;
    virtual void DoNavigationKey(const EventRecord& inKeyEvent);
    virtual void DoTypeSelection(const EventRecord& inKeyEvent);
    virtual SListBox* SetFirstNavigatableRow(SInt32 inRow);
    virtual void MakeCellVisible(SInt32 inRow);

    // ---- settings ----
    virtual SListBox* SetDropFlavor(FlavorType inFlavor);
    virtual SListBox* SetDropFlavorS(FlavorType f1, FlavorType f2 = 0, FlavorType f3 = 0, FlavorType f4 = 0);
    virtual FlavorType GetDropFlavor() const { return fDropFlavor; }
    virtual SListBox* SetDragFlavor(FlavorType inFlavor);
    virtual FlavorType GetDragFlavor() const { return fDragFlavor; }
    virtual SListBox* SetAllowDrags(bool inAllow);
    virtual SListBox* SetDblClickMsg(MessageT inMessage);
    virtual SListBox* RetainFirst(bool inRetain);
    virtual SListBox* SetCellHeight(SInt16 inHeight);
    virtual bool IsDragging() const { return fDragging; }

    // ---- clicks and geometry (image coordinates) ----
    // 0 no row, 4 one click, 5 a double click, 1 other counts.
    virtual SInt16 GetClickState(const SMouseDownEvent& inMouseDown, SInt32& outRow);
    virtual bool SelectOrDragCell(SInt32 inRow, const EventRecord& inEvent);
    virtual void DrawFromRow(SInt32 inRow);
    virtual void GetVisibleRows(SInt32& outFirst, SInt32& outLast) const;
    virtual void GetRowRect(SInt32 inRow, Rect& outRect) const;
    virtual void GetTextRect(SInt32 inRow, const SString& inText, Rect& outRect);
    // 0 normal, 1 drop hilite, 2 erase first.
    virtual void DrawRow(SInt32 inRow, SInt16 inMode);

    void ResizeFrameBy(SInt16 inWidthDelta, SInt16 inHeightDelta, Boolean inRefresh) override;
    // Local coordinates are the image's less a base that keeps the frame
    // within 16 bits however far down a long list is scrolled.
    void LocalToPortPoint(Point& ioPoint) const override;
    void PortToLocalPoint(Point& ioPoint) const override;
    SInt32 LocalBase() const;
    void PutInside(LView* inView, Boolean inOrient = true) override;
    Boolean AutoScrollImage(Point inLocalPt);

    // For tests and owners.
    SFocusBox* GetFocusBox() const { return fFocusBox; }
    SInt32 GetAnchorRow() const { return fAnchorRow; }
    SInt32 GetDropRow() const { return fDropRow; }
    SInt32 GetDragRowNumber() const { return fDragRow; }
    SInt32 GetWidestText() const { return fWidestText; }
    bool GetShowDropHilite() const { return fShowDropHilite; }
    const SString& GetTypeAheadText() const { return fTypeAhead; }
    SInt16 GetCellHeight() const { return fCellHeight; }
    // The text a row shows: its name, or its payload's text for a payload name.
    bool RowText(SInt32 inRow, SString& outText);

protected:
    void DrawSelf() override;
    void ClickSelf(const SMouseDownEvent& inMouseDown) override;
    void ActivateSelf() override;
    void DeactivateSelf() override;
    void FinishCreateSelf() override;
    // Plots the small icon of that ID (Resources/icns) into the square,
    // aligned left and centred vertically; nothing for an ID without art.
    virtual void PlotRowIcon(SInt16 inIconID, const Rect& inSquare);
    // The square the icon of a row with text rectangle inText goes into.
    static Rect IconSquare(const Rect& inText);
    // The image's vertical position of the frame's top (32 bits).
    SInt32 FrameTopInImage() const;
    // A vertical image position as the paint port's coordinate.
    SInt32 ImageToDrawV(SInt32 inImageV) const;
    void InitFields();
    void AttachDropWindow();
    void SelectOnly(SInt32 inRow);
    SInt32 RowCount() const;

    Rect fGlobalFrame = {0, 0, 0, 0};
    bool fDragging = false;
    SListData* fDataList = nullptr;
    SInt16 fTextFont = 1;
    SInt16 fTextSize = 9;
    SInt16 fCellHeight = 17;
    MessageT fDblClickMsg = 'DoIt';
    SFocusBox* fFocusBox = nullptr;  // owned; only with bit 0 of the user constant
    SInt32 fDragRow = 0;
    SInt32 fDropRow = 0;
    bool fDropRowHilited = false;  // the drop row is drawn with the drop hilite
    FlavorType fDropFlavor = 0;
    FlavorType fDragFlavor = 0;
    bool fShowDropHilite = false;
    SInt16 fDropFlavorCount = 1;
    FlavorType fDropFlavorList[4] = {'TEXT', 0, 0, 0};
    SInt32 fAnchorRow = -1;
    bool fAllowDrags = true;
    bool fNeverTarget = false;
    bool fRetainFirst = false;
    SInt32 fFirstNavigableRow = 1;
    bool fHasPayloadNames = false;
    SInt32 fWidestText = 0;
    SString fTypeAhead;
    UInt32 fLastKeyTime = 0;
};

// While something is dragged over it, a line between rows shows where the
// drop goes; the list scrolls when the drag nears its top or bottom.
class SColumnListBox : public SListBox {
public:
    enum { class_ID = 'PJLB' };
    explicit SColumnListBox(LStream* inStream);
    SColumnListBox(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo);

    void InsideDropArea(DragReference inDragRef) override;
    void UnhiliteDropArea(DragReference inDragRef) override;
    // A drag that leaves takes its insertion line along.
    void LeaveDropArea(DragReference inDragRef) override;
    SInt32 GetInsertionRow() const { return fInsertionRow; }

protected:
    void DrawSelf() override;

    SInt32 fInsertionRow = -1;  // 32-bit: lists may be longer than 16 bits count
};
