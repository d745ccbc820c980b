#pragma once
// What the outline panes of a workspace (samples, groups) have in common:
// the rows of one tree of analysis nodes, indented by level, with twist
// triangles, icons and one cell per column of the workspace's column bar.
// Rows are numbered from 0, columns from 1.
#include "Platform/Framework/LBroadcaster.h"
#include "Platform/Framework/LListener.h"
#include "Platform/PowerPlant/LCommander.h"
#include "Platform/PowerPlant/LView.h"
#include "SClass/PanesAndViews/SDragTask.h"
#include "SClass/ListsAndIterators/SwappableArrays.h"
#include "SClass/ListsAndIterators/TSArray.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/TextClasses/SSmartEditor.h"
#include "Source/Analysis/Tables/FDatabaseTableMaker.h"
#include "Source/Analysis/Workspace/Nodes/FAnalysisNode.h"

#include <string>
#include <vector>

class FGroup;
class FWorkspace;
class LArray;
class SNodeList;
class SStringTable;
class STwistTriangle;
class TwistListRootNode;

// The drop-control word of the drag or paste in progress (ControlFlags.h).
extern UInt32 gDropControlFlags;

// Row-drawing flags.
constexpr UInt32 kTwistRowDropTarget = 1;
constexpr UInt32 kTwistRowEraseText = 2;
constexpr UInt32 kTwistRowEraseRight = 8;
// No row is drawn as drop target.
constexpr SInt32 kTwistNoDropRow = 0x0FFFFFFF;

// Click states.
enum : SInt16 {
    kTwistClickOutside = 0,
    kTwistClickTriangle = 2,
    kTwistClickSingle = 3,
    kTwistClickDouble = 4,
};
// Column kinds a cell may be edited in.
constexpr UInt8 kTwistColumnKeyword = 5;
constexpr UInt8 kTwistColumnStainMatch = 6;
constexpr UInt8 kTwistColumnAnnotation = 10;
// Broadcast when an annotation cell changed: parameter two pointers, the
// node and the column's heading.
constexpr MessageT msg_TwistAnnotationChanged = 9009;

// The settings of the field series, kept while the program runs.
struct TwistFieldSeriesSettings {
    float first = 1.0f;
    float increment = 1.0f;
    float multiplier = 1.0f;
    SInt32 replication = 1;
    SInt32 repeatUnit = -1;  // none
    SInt32 nValues = -1;     // all rows
};

class TwistWidget : public LView,
                    public LCommander,
                    public LBroadcaster,
                    public LListener,
                    public SSmartEditor,
                    public LDragAndDrop,
                    public SAbstractDragItem,
                    public IDBTableWriter {
public:
    // A pane outside any window (a workspace without window makes these).
    TwistWidget();
    // From a window layout.
    explicit TwistWidget(LStream* inStream);
    ~TwistWidget() override;
    TwistWidget(const TwistWidget&) = delete;
    TwistWidget& operator=(const TwistWidget&) = delete;

    // The invisible root whose children are the top-level rows.
    virtual TwistListRootNode* GetTree() const { return nullptr; }
    // The selected nodes, in outline order.
    virtual void GetSelectedNodes(TSArray<FAnalysisNode*>& out) = 0;
    // The group shown as current (the groups pane only).
    virtual FGroup* GetCurrentGroup() { return nullptr; }
    // The parameter names and labels of the pane (the groups pane's own
    // list; the samples pane has none).
    virtual void GetDimensionList(SStringArray& names, SStringArray& labels);
    // Exports the selected sample and population nodes: one node through
    // FSample::ExportSingleNode, several into a new folder, one file each.
    virtual void ExportData(SStringArray& parameters, bool headerRow, bool keywords,
                            char* delimiter, char* lineEnd, unsigned char format,
                            SInt32 eventCount, bool keepUncompensated, SStringArray& extra);
    // Writes the database tables of the pane's selection (nothing here).
    void BuildDBTables() override {}

    // ---- set-up ----
    virtual void SetWorkspace(FWorkspace* workspace);
    FWorkspace* GetPaneWorkspace() const { return fWorkspace; }
    // Font and row height from the workspace's (or the application's)
    // outline text style.
    virtual void SetTextTraits();
    const TextTraitsRecord& GetTextTraits() const { return fTextTraits; }
    void ListenToMessage(MessageT message, void* parameter) override;
    virtual void SetRowHeight(SInt16 height);
    SInt16 GetRowHeight() const { return fRowHeight; }
    void SetPrinting(bool printing) { fPrinting = printing; }
    bool IsPrinting() const { return fPrinting; }
    // Lines drawn between rows and between columns (the workspace's view
    // options set them).
    void SetBorderAttributes(bool rowLines, bool columnLines)
    {
        fDrawRowLines = rowLines;
        fDrawColumnLines = columnLines;
    }
    bool DrawsRowLines() const { return fDrawRowLines; }
    bool DrawsColumnLines() const { return fDrawColumnLines; }
    // The columns of the workspace's column bar (none without workspace).
    virtual SInt32 GetColumCount();
    // Analysis nodes stop broadcasting (the workspace is going).
    virtual void ShutDownMessaging();

    // ---- rows and geometry ----
    SInt32 CountRows() const;
    // The node of a row; null beyond the rows.
    TwistListNode* NodeAtRow(SInt32 row) const;
    // The row of a node shown; -1 when hidden or not in this pane.
    SInt32 RowOfNode(TwistListNode* node) const;
    virtual void GetRowRect(SInt32 row, Rect& rect) const;
    virtual void GetButtonRect(SInt32 row, Rect& rect) const;
    // The rectangle of a node's name (row -1: the node's recorded row).
    virtual void GetTextRect(TwistListNode* node, SInt32 row, UInt32 level, const SString& text,
                             SInt16 extra, Rect& rect);
    virtual void GetIconRect(const Rect& textRect, Rect& iconRect) const;
    virtual SInt32 ImagePointToRow(const SPoint32& point) const;
    virtual SInt32 LocalPointToRow(Point point) const;
    virtual void GetVisibleRows(SInt32& first, SInt32& last) const;
    // The image height follows the row count.
    virtual void AdjustImageSize();
    // The indent of a node in pixels.
    SInt32 IndentOf(TwistListNode* node) const;
    virtual SInt32 GetMinColumnWidth(SInt32 column);
    // Column widths changed: an inline edit takes the new width.
    virtual void ColumnsResized();

    // ---- drawing ----
    virtual void DrawFromRow(SInt32 row);
    virtual void DrawRows(SInt32 first, SInt32 last);
    virtual void DrawRow(SInt32 row, UInt32 flags, TwistListNode* node);
    virtual void DrawButton(SInt32 row, UInt8 state, bool pressed);
    virtual void ClearSelectVisiblesAndRedraw();
    // The visible rows as tab-separated text, header first (CR line ends).
    virtual void GetRowsAsText(SString& text);

    // ---- clicks, keys and expansion ----
    virtual SInt16 GetClickState(const SMouseDownEvent& event, SInt32& row, bool& marquee, SInt32& column);
    // The column of a local h: 0 left of the first column, -1 beyond all.
    SInt32 ColumnAtH(SInt32 h);
    virtual bool HitTextOrIcon(Point point, SInt32 row);
    virtual void SelectOrDragCell(SInt32 row, const SMouseDownEvent& event);
    virtual void MarqueSelection(SInt32 row, const SMouseDownEvent& event);
    virtual void RowSelector(SInt32 first, SInt32 last, const Rect& marquee, bool growing, bool upward,
                             bool scrolled);
    virtual bool DoTwistDownClick(SInt32 row);
    // mode 0 toggles, 1 expands, 2 collapses.
    virtual void ExpandOrCollapse(SInt32 row, bool allDescendants, bool allSiblings, SInt16 mode);
    virtual void OpenSelectedElements(bool separate, bool inParent);
    virtual void AdjustSelectedRowNumbers(SInt32 fromRow, SInt32 delta);
    virtual void SetSelectedRowNumbers();
    Boolean HandleKeyPress(const EventRecord& inKeyEvent) override;
    virtual Boolean HandleKeyWhileEditing(const EventRecord& inKeyEvent);
    // The wheel: one row per notch (positive away from the person: up).
    virtual void WheelScroll(SInt32 notches);
    // Hooks of the panes.
    virtual void FinishClick() {}
    virtual void ClickBeyondRows() {}
    virtual void DoCommandClick(const SMouseDownEvent&) {}
    virtual void AfterDeselection(TwistListNode*) {}
    virtual void SelectionChanged() {}
    virtual void DeleteSelection(bool) {}
    virtual bool IsSampleTwistWidget() const { return false; }

    // ---- inline editing ----
    virtual PaneIDT GetColumnEditorFieldID() const { return 0; }
    virtual bool IsEditable(const SVColumn& column, TwistListNode* node);
    bool IsEditing() const { return fCurEditRow >= 0; }
    bool IsEditingAnnotation() const { return IsEditing() && fCurEditColumn.columnType == kTwistColumnAnnotation; }
    SInt32 GetEditRow() const { return fCurEditRow; }
    SInt32 GetEditColumnIndex() const { return fCurEditColumnIndex; }
    virtual void StartEditing(SInt32 row, const SVColumn& column, SInt32 columnIndex);
    // Ends the edit; tabs and returns in the text fill the cells to the
    // right and the visible siblings below.
    virtual void FinishEditing();
    virtual void MoveEditField(SInt32 dColumn, SInt32 dRow);
    virtual void SetCurEditValue(TwistListNode* node, const SString& text);
    virtual void CopyEditFieldToSibs();
    void GetMenuStrings(long inPaneID, SStringArray& outValues) override;
    // The text a number becomes through a replacement table (column 0
    // values, column 1 replacements, row 0 the default); a run of '#' in
    // the replacement takes the number, zero-padded to the run's length.
    static void EditRepTranslate(float value, const SStringTable& table, SString& text);
    // The numbers of a field series of count entries.
    static void MakeFieldSeries(const TwistFieldSeriesSettings& settings, SInt32 repeatUnit, SInt32 count,
                                std::vector<float>& out);
    static TwistFieldSeriesSettings& FieldSeriesSettings();
    // The field series over the edited cell and its visible siblings below.
    virtual void CreateFieldSeries();
    // Ends the edit and gives the edited cell and its visible siblings below
    // the series' numbers translated through the table.
    virtual void ApplyFieldSeries(const std::vector<float>& series, const SStringTable& table);
    // Ends the edit, keeping the edited column for the values that follow.
    void FinishEditingKeepingRow(TwistListNode* edited);
    void ApplyFieldSeriesFrom(TwistListNode* edited, const std::vector<float>& series, const SStringTable& table);
    // The text the edit ends with when the pane has no edit field.
    void SetPendingEditText(const SString& text) { fPendingEditText.Assign(text); }
    // The edit field (null outside a window).
    SSmartEditField* GetEditField() const;

    // ---- selection queries (null: from the first selected node) ----
    virtual bool AnySelected();
    virtual bool IsAnySelectedNodeAPopulation(TwistListNode* node = nullptr);
    virtual bool MultiplePopulationsSelected(TwistListNode* node = nullptr);
    virtual bool AnyGateSelected(TwistListNode* node = nullptr);
    virtual bool AnySelectedIsNotStat(TwistListNode* node = nullptr);
    virtual bool AnyAnalysisSelected(TwistListNode* node = nullptr);

    // Local coordinates are the image's less a base kept near the scroll
    // position, so that panes taller than 16-bit coordinates still draw.
    void LocalToPortPoint(Point& ioPoint) const override;
    void PortToLocalPoint(Point& ioPoint) const override;
    void ScrollImageBy(SInt32 inLeftDelta, SInt32 inTopDelta, Boolean inRefresh) override;
    SInt32 LocalToImageV(SInt32 v) const { return v + fLocalBaseV; }
    SInt32 ImageToLocalV(SInt32 v) const { return v - fLocalBaseV; }

    // Padding of the image below the last row.
    static constexpr SInt32 kImagePadding = 6;
    static constexpr SInt16 kIndentWidth = 24;
    static constexpr SInt16 kLeftMargin = 10;

protected:
    void DrawSelf() override;
    void ActivateSelf() override;
    void DeactivateSelf() override;
    void FinishCreateSelf() override;
    void ClickSelf(const SMouseDownEvent& inMouseDown) override;
    // Scrolls the image pinned and refreshes.
    void ScrollRowsBy(SInt32 dv);
    // Draws the visible rows (no erasing).
    void DrawVisibleRows();
    // The column records of the workspace's bar, refreshed per drawing.
    const std::vector<SVColumn>& Columns();
    SInt16 BarOffset() const;

    FWorkspace* fWorkspace = nullptr;
    bool fPrinting = false;
    SInt16 fIndentWidth = kIndentWidth;
    SInt16 fLeftMargin = kLeftMargin;
    SInt16 fRowHeight = 17;
    TextTraitsRecord fTextTraits{};
    STwistTriangle* fTriangle = nullptr;
    SInt16 fTriangleWidth = 15;
    bool fDrawRowLines = true;
    bool fDrawColumnLines = true;
    SInt32 fDropHiliteRow = kTwistNoDropRow;
    bool fBeenInside = false;
    SInt32 fCurEditRow = -1;
    SInt32 fCurEditColumnIndex = 0;
    SVColumn fCurEditColumn{};
    SInt32 fLocalBaseV = 0;
    SString fPendingEditText;
    // Set while the pane paints: a pane in a window draws only then, and
    // asks for a repaint of what changed otherwise.
    bool fPainting = false;
    bool DrawsNow() const { return fPainting || GetWindow() == nullptr; }

    // ---- the context menu (TwistWidgetSelect.cpp) ----
    // Ticks the button stays still on a selected row before the context
    // menu opens: preference QY_ClickDelayToMenu, 1 with only Control held.
    UInt32 ContextMenuDelay(EventModifiers held) const;
    // The workspace brings its menu state up to date, then the pane's
    // context menu opens.
    void OpenContextMenu(const SMouseDownEvent& event);
    // A right-button click: the row under it is selected as by a plain click
    // unless it is selected already, then the context menu opens.
    virtual void ContextClick(const SMouseDownEvent& event);

    // ---- printing the rows; image size while adding many rows (FWorkspaceWindowBehaviour.cpp) ----
public:
    // Draws rows first to last in printing mode into the current port, in
    // the pane's local coordinates, also while the window is not painting.
    void PrintRows(SInt32 first, SInt32 last);
    // While one lives, AdjustImageSize waits (counting the rows each time
    // made adding n samples cost n squared); the last one adjusts once.
    class StDeferImageSize {
    public:
        explicit StDeferImageSize(TwistWidget* pane);
        ~StDeferImageSize();
        StDeferImageSize(const StDeferImageSize&) = delete;
        StDeferImageSize& operator=(const StDeferImageSize&) = delete;

    private:
        TwistWidget* fPane;
    };

private:
    SInt32 fImageSizeDeferrals = 0;
    bool fImageSizePending = false;

    // ---- drag, drop and clipboard of nodes (TwistWidgetDrag.cpp) ----
public:
    // Drag source: one drag of the selection from a click on row.
    virtual void CreateDragEvent(SInt32 row, const EventRecord& macEvent);
    void BuildSelectionList() override;
    virtual void ReleaseNodeList();
    SNodeList* GetNodeList() const { return fNodeList; }
    void AddSelectionToDrag(DragReference drag) override;
    // Fills the flavour and record of one copied node; 0.
    virtual SInt32 GetCustomFlavor(DragReference drag, TwistListNode* node, FlavorType& flavor,
                                   DragInfoRec& record);
    FlavorType GetCustomFlavor() override { return 'CSTM'; }
    // Keeps the pane's frame in global coordinates as the drag's frame.
    void SetLocalFrame() override;
    const Rect& GetDragFrame() const { return fDragFrame; }
    void DoQDInstructions() override;
    bool AddIconRgn(RgnHandle region) override;
    void FillListItemData(ListItemData&) override {}

    // Drop receiver.
    Boolean DragIsAcceptable(DragReference drag) override;
    Boolean ItemIsAcceptable(DragReference drag, ItemReference item) override;
    void HiliteDropArea(DragReference drag) override;
    void InsideDropArea(DragReference drag) override;
    void LeaveDropArea(DragReference drag) override;
    void DoDragReceive(DragReference drag) override;
    // The dragged node type 1-13, 'hfs ' for a file, 0 for anything else.
    virtual UInt32 GetDragSourceFlavor(DragReference drag, ItemReference item);
    // The type of the node on the drag row; 0 when none.
    virtual UInt32 GetRowTypeFromDragReference(DragReference drag);
    // The row under the drag mouse: -1 above the visible rows, -2 below.
    virtual SInt32 GetDragRow(DragReference drag);
    virtual bool InScrollArea(DragReference drag);
    void SetBeenInside(bool inside) { fBeenInside = inside; }
    bool HasBeenInside() const { return fBeenInside; }

    // What the panes decide: whether a dragged type may land on a row of
    // targetType (0: no node there), and what one accepted record does. The
    // record's node word resolves through GetDragNode (null when the node
    // died since); target is null for a drop below the rows.
    virtual bool ItemTypeIsAcceptable(UInt32 draggedType, UInt32 targetType);
    // flags: the drop-control word of the whole drag or paste (ControlFlags.h).
    virtual void HandleDrop(DragInfoRec& item, FAnalysisNode* target, unsigned long& flags);
    virtual void DropNodeOntoNode(FAnalysisNode* source, FAnalysisNode* target, UInt32& flags);

    // Carries out and empties the waiting drops.
    virtual void CheckForDrops();
    // The waiting drop records (DragInfoRec items); null when none.
    LArray* GetDropList() const { return fDropList; }
    // Appends a waiting record (made when none waits).
    void QueueDrop(const DragInfoRec& record);
    // The pane and target node a waiting record names (null when gone).
    static TwistWidget* GetDropReceiver(const DragInfoRec& record);
    static FAnalysisNode* GetDropTarget(const DragInfoRec& record);
    static void SetDropReceiver(DragInfoRec& record, TwistWidget* pane);
    static void SetDropTarget(DragInfoRec& record, TwistListNode* target);
    // The path a waiting file record stands for; empty when none.
    std::string GetDropFilePath(const DragInfoRec& record) const;
    // The waiting records that carry nodes.
    SInt32 CountNodeRecords() const;
    // Waiting records are dropped unexecuted (and their delay stopped).
    void ForgetDrops();
    // Whether drops wait for their delay in a pane of that workspace (null:
    // of any).
    static bool AnyDropWaiting(FWorkspace* workspace);
    void PutInside(LView* inView, Boolean inOrient = true) override;

    // Clipboard.
    virtual void CopyToScrap(bool withDescendants, bool withAncestors);
    virtual void PasteFromScrap();

protected:
    SNodeList* fNodeList = nullptr;  // owned: the copies of the drag in progress
    Rect fDragFrame{};               // the frame of the last drag, global
    LArray* fDropList = nullptr;     // owned: waiting DragInfoRec records
    std::vector<std::string> fDropFiles;  // paths of waiting file records
    Point fScrollRestMouse = {-32768, -32768};

private:
    void InitTwistWidget();
    std::vector<SVColumn> fColumnCache;
};
