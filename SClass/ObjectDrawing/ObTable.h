#pragma once
// ObTable ('TTbl', "Grid"): a drawing object that holds other drawing objects
// in the cells of a table of rows and columns. While an object is a member
// the grid owns it (it is out of the view's lists, its container is the
// grid); it is handed back to the view as a free object when its cell, row,
// column or the whole grid goes away.
//
// Geometry is in model coordinates relative to the grid's top-left corner.
// fRowOffsets[r] is the divider below row r, fColumnOffsets[c] the divider
// right of column c; the last entries are the outer edges. A cell's content
// area runs from the previous offset + pen width + 2 to its own offset - 2.
#include "SClass/ObjectDrawing/ObDraw.h"
#include "SClass/Strings/SXMLElement.h"   // EJustificationT

#include <memory>
#include <vector>

// Vertical justification of members inside their cells.
enum EVertJustificationT : UInt8 { kObJustTop = 0, kObJustVCentre = 1, kObJustBottom = 2 };

// The grid's own attributes (beside the ObDraw ones).
enum : SInt32 {
    kObAttrFirstRowHeader = 15,
    kObAttrFirstColumnHeader = 16,
    kObAttrGridDash = 17,
    kObAttrRowCount = 18,
    kObAttrColumnCount = 19,
    kObAttrForceResize = 20,
    kObAttrDynamicSizing = 21,
    kObAttrHorizJustification = 22,
    kObAttrVertJustification = 23
};

// Row and column counts a user may ask for.
enum : SInt32 { kObTableMaxUserCount = 100 };

// Answers of the grid delete dialog.
enum : UInt8 {
    kObTableDeleteNothing = 0,
    kObTableDeleteContents = 1,
    kObTableDeleteRows = 2,
    kObTableDeleteColumns = 3,
    kObTableDeleteGrid = 6
};
enum : SInt32 { kObTableDeleteDialogID = 1007 };

struct ObTableCell {
    SInt32 fRow;
    SInt32 fCol;
    ObDraw* fObject;
};

class ObTable : public ObDraw {
public:
    // An empty grid; with centred the point is its centre, else its
    // top-left corner. Selected; the maker adds it to the view.
    ObTable(ObDrawView* view, Point p, long rows, long cols, unsigned char centred);
    // fromSelection: the view's selected objects become the members, each
    // in the cell nearest to where it lies. Otherwise an empty grid for the
    // stored form to fill.
    ObTable(ObDrawView* view, bool fromSelection);
    // The binary form; damaged data or a member that cannot be made raises
    // the bad-stream-data error, and nothing read so far is kept.
    ObTable(SHandleStream& stream, ObDrawView* view);
    ObTable(const ObTable&) = delete;
    ObTable& operator=(const ObTable&) = delete;
    // Deletes the members.
    ~ObTable() override;

    void Initialize();
    // Zero-filled offsets for the current counts.
    void CreateTableArrays();

    // ---- container --------------------------------------------------------------------
    SInt32 MemberCt() override;
    // The member is going away: its record goes, it is not decontainerized.
    void ObjectDeleted(ObDraw* member) override;
    ObDraw* GetMember(SInt32 index) override;
    void MemberChanged(ObDraw* member) override;
    void DeleteMember(ObDraw* member) override;

    // ---- drawing (ObTableDraw.cpp) --------------------------------------------------------
    // The background and lines, the selected cells' frames, then each member
    // clipped to its cell.
    void DrawSelf(RGBColor* color, SInt16 penSize, SInt16 dh, SInt16 dv) override;
    // Background and lines.
    void DrawGrid(SInt16 dh, SInt16 dv);
    // The outer frame and the lines closing header rows and columns solid,
    // the other inner lines dashed by the line style's pattern byte.
    void DrawGridLines(SInt16 dh, SInt16 dv);
    void DrawSelectedCells(SInt16 dh, SInt16 dv);
    // The grid alone, then each member's own picture; a selected grid is
    // pictured unselected and comes back selected without selected cells.
    PicList* MakePicture(Rect& frame, MultiTaskProcessor* holder, bool flag) override;
    // The frame of one cell as the selection and drop target show it.
    void FrameCell(long row, long col, const RGBColor& color);
    void Refresh() override;
    void Transpose() override;
    void Select(bool on) override;
    // Scales every cell's content by the change of the grid's content size.
    void SetBounds(Rect r) override;
    // A grid has no vertices.
    void SetVertices(Point* points, SInt32 n) override;
    bool HandleKeyPress(const EventRecord& event) override;
    bool ObeyCommand(SInt32 command, void* param) override;
    bool FindCommandStatus(SInt32 command, bool& enabled, bool& usesMark, UInt16& mark,
                           UInt8* name) override;
    SInt16 GetAttribute(ObAttribute attribute, void* value, bool compare) override;
    bool SetAttribute(ObAttribute attribute, void* value) override;

    // ---- stored form (ObTableStorage.cpp) --------------------------------------------------
    void StreamSelfToXML(SXMLElement* element) override;
    // A stored grid is checked: zero counts become 1, offsets that do not
    // grow get the smallest cell, and a member outside the grid or in a cell
    // already taken goes to the view as a free object.
    void StreamSelfFromXML(SXMLElement* element, const SXMLReadContext& context) override;
    void PutSelf(SHandleStream* stream, Handle milestones) override;
    // Grids read so far whose stored form had to be mended.
    static SInt32 RepairedGridCount() { return sRepairedGrids; }

    // Gives every member back to the view, selected, and deletes the grid.
    virtual void UnTable();
    // 0 placed, -1 cell outside the grid, -2 cell occupied (nothing changes
    // then). The object must already be out of the view's lists.
    virtual long AssignItemToTable(ObDraw* object, long row, long col);
    virtual void SetTableAttributes(unsigned char dynamicSizing, unsigned char forceResize,
                                    EJustificationT horiz, EVertJustificationT vert);
    virtual void SetHeaders(unsigned char firstRowHeader, unsigned char firstColumnHeader);

    // ---- geometry ----------------------------------------------------------------------
    Point TablePoint(Point p) const;
    // True when the point lies in a cell's content area; an axis that did
    // not match receives the count.
    bool PointToCell(Point tablePt, long& row, long& col) const;
    Rect GetCellRect(long row, long col) const;
    Rect GetCellContentRect(long row, long col) const;
    bool CursorOnColumnDivider(Point tablePt, long& col) const;
    bool CursorOnRowDivider(Point tablePt, long& row) const;
    SInt16 PenWidth() const;
    // Bounds from the offsets (top-left kept); tells the container and view.
    void CellsResized();
    // Cells sized afresh to their members (content at least 5).
    void SetCellDimensionsFromList(Point topLeft);
    // Counts below 1 become 1; a count is never raised past the user limit
    // by growth, and a grid stored with more keeps them. Members that no
    // longer fit go back to the view as free objects.
    void ResizeTableTo(long rows, long cols);
    // A count the user asked for, limited to 1..100.
    static long ClampUserCount(long n);

    // ---- members -----------------------------------------------------------------------
    void AddItem(ObTableCell& cell);
    void RemoveItem(ObTableCell& cell);
    bool GetTableCell(long row, long col, ObTableCell& cell) const;
    ObDraw* GetObjectInCell(long row, long col, Point* pt) const;
    void PositionObjectInCell(ObTableCell cell);
    void ReconcileObjectAndCell(ObTableCell cell);
    void RepositionCellItems();
    void ResizeSelectedCells();
    // The first empty cell from (row, col) on, row by row. With grow and no
    // empty cell a row is added, unless the grid already has the user limit
    // of rows or more: then false.
    bool GetNextEmptyCell(long& row, long& col, unsigned char grow);

    // ---- cell selection ----------------------------------------------------------------
    bool CellIsSelected(long row, long col) const;
    void SelectCell(long row, long col);
    void UnselectCell(long row, long col);
    void UnselectAll();
    void SelectCellRange(long row, long col);
    SInt32 SelectedCellCount() const { return static_cast<SInt32>(fSelectedCells.size()); }

    // ---- deleting ----------------------------------------------------------------------
    // Runs the delete dialog; one of the kObTableDelete answers.
    UInt8 AskDeleteAction();
    void DeleteSelection(unsigned char ask);
    void DeleteSelectedContents();
    void DeleteSelectedRows(unsigned char refresh);
    void DeleteSelectedColumns(unsigned char refresh);

    // ---- read access -------------------------------------------------------------------
    long RowCount() const { return fNRows; }
    long ColumnCount() const { return fNCols; }
    const std::vector<SInt32>& RowOffsets() const { return fRowOffsets; }
    const std::vector<SInt32>& ColumnOffsets() const { return fColumnOffsets; }
    bool FirstRowHeader() const { return fFirstRowHeader != 0; }
    bool FirstColumnHeader() const { return fFirstColumnHeader != 0; }
    bool DynamicSizing() const { return fDynamicSizing != 0; }
    bool ForceResize() const { return fForceResize != 0; }
    EJustificationT HorizJustification() const { return fHorizJustification; }
    EVertJustificationT VertJustification() const { return fVertJustification; }

    // ---- mouse, dividers and drops (ObTableMouse.cpp, ObTableDrop.cpp) -----------------
    // 6 over a column divider, 7 over a row divider, 1204 inside elsewhere
    // (or the member's own cursor), 2 on a handle, 0 outside or unselected.
    SInt16 GetDesiredCursor(Point p, bool asSelected) override;
    // Selects cells, drags dividers and members; false leaves the click to
    // the view (which then drags the grid as a whole).
    bool ClickSelf(const SMouseDownEvent& event, bool selected) override;
    SInt32 DoDoubleClick(Point p) override;
    // Drags the members of the selected cells out (Option: copies of them).
    virtual void WaitAndDrag(const SMouseDownEvent& event);
    // p model; the divider's index. Columns after it keep their widths.
    virtual void DragColumnDivider(Point p, long col);
    virtual void DragRowDivider(Point p, long row);
    // The drop frame of a cell, drawn or erased.
    virtual void HiliteCell(DragReference drag, long row, long col, unsigned char on);
    bool ItemIsAcceptable(DragReference drag, UInt32 item) override;
    // Node flavours first, then 'Lout' and 'Tyle' from this window naming
    // another object than the grid; false and 0 when none.
    virtual bool FindGoodFlavor(DragReference drag, UInt32 item, FlavorType& flavor);
    virtual void InsideDropArea(DragReference drag);
    virtual void LeaveDropArea(DragReference drag);
    // True over empty cells only.
    virtual bool PointInDropArea(Point globalPt);
    // Same-window objects go into cells at once; node records are stamped
    // and queued with the layout editor, which hands them back to ProcessDrop.
    virtual void DoDragReceive(DragReference drag);
    // A queued node record: its node (and subtree) become items in cells. A
    // node gone or of another workspace makes nothing.
    void ProcessDrop(DragInfoRec& record, SInt32 index) override;
    void SetDrawView(ObDrawView* view) override;
    // The grid's drop area on its view's window.
    LDropArea* GetDropArea() const;
    // The cell framed as drop target, (-1, -1) when none.
    long HiliteRow() const { return fHiliteRow; }
    long HiliteColumn() const { return fHiliteColumn; }
    bool DropIntoEmptyCells() const { return fDropIntoEmptyCells != 0; }
    // The cell under a global point (model conversion through the view).
    bool GlobalPointToCell(Point globalPt, long& row, long& col);

    // ---- dialogs and text grids (ObTableDialogs.cpp, ObTableText.cpp) -----------------------
    // One selected cell with a member: the member's own dialog; otherwise
    // the grid's. 1 when something changed.
    SInt32 DoInfoDlog(SInt32 dialogID) override;
    // The grid's information dialog; counts are applied only when the user
    // changed them, and then limited to 1..100.
    virtual bool DoInfoDlogForTable();
    void EnableInfoPanes(LWindow* window) override;
    // A grid of text boxes, one per tab- or return-ended token; rows end
    // with a carriage return (one is appended when the text lacks it). The
    // grid is selected and added to the view. The clipboard is left alone.
    static ObTable* CreateTextTable(SString& text, ObDrawView* view, Point where,
                                    unsigned char boldFirstRow, unsigned char boldFirstColumn,
                                    unsigned char whereIsLocal);
    // The members of the selected cells (null for an empty one), in
    // selection order, offered to the layout's parameter menu.
    virtual void IterateFillParameterMenu(SStringArray& names, SStringArray& stains, long& count);

protected:
    struct SelectedCell {
        SInt32 row;
        SInt32 col;
    };
    // Hands a member back to the view (deleted when there is no view).
    void FreeMember(ObDraw* member);
    void DeleteRowOrColumn(bool rows, long index);
    void DeleteSelectedLines(bool rows);
    void ResizeAxis(std::vector<SInt32>& offsets, SInt32& count, long newCount, bool rows);
    SInt32 CellIndexOf(const ObDraw* member) const;

    UInt8 fDynamicSizing = 0;
    UInt8 fForceResize = 1;
    UInt8 fFirstRowHeader = 0;
    UInt8 fFirstColumnHeader = 0;
    SInt32 fHiliteRow = -1;
    SInt32 fHiliteColumn = -1;
    UInt8 fCellHilited = 0;
    EJustificationT fHorizJustification = kJustifyCenter;
    EVertJustificationT fVertJustification = kObJustVCentre;
    SInt32 fNRows = 0;
    SInt32 fNCols = 0;
    std::vector<SInt32> fRowOffsets;
    std::vector<SInt32> fColumnOffsets;
    std::vector<ObTableCell> fTableCells;
    std::vector<SelectedCell> fSelectedCells;
    SInt16 fChangeCount = 0;
    UInt8 fDropIntoEmptyCells = 0;

    // The drop area (ObTableDrop.cpp), made with the grid.
    class DropArea;
    struct DropAreaDeleter {
        void operator()(DropArea* area) const;
    };
    static DropArea* NewDropArea(ObTable* table);
    std::unique_ptr<DropArea, DropAreaDeleter> fDropArea{NewDropArea(this)};
    // Both divider drags (ObTableMouse.cpp); rows: the vertical axis.
    void DragDivider(Point p, long index, bool rows);

    // Mends counts and offsets of a stored grid; true when anything changed.
    bool RepairStoredAxes();
    static SInt32 sRepairedGrids;
};

