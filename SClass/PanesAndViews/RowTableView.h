#pragma once
// Panes that show a row string table in a scrolling view: the table is the
// view's model. RowTableView draws it, selects rows by click, Shift-click
// and Command-click, reports double clicks, can freeze row 0 as a header
// and can let the user reorder the selected rows by dragging them.
// EditRowTableView edits cells in place with a smart edit field;
// ListTableView takes the keys on a click and deletes rows by key.
#include "Platform/Framework/LBroadcaster.h"
#include "Platform/PowerPlant/LCommander.h"
#include "Platform/PowerPlant/LView.h"
#include "Platform/PowerPlant/UDragAndDrop.h"
#include "Platform/PowerPlant/UMouseTracking.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SStringTableByRow.h"
#include "SClass/TextClasses/SSmartEditor.h"

class RowTableView;
class SSmartEditField;

// Messages of the views (see each class).
enum : MessageT {
    msg_RTVRowsChanged = 'RChg',
    msg_RTVDoubleClickRecord = 'RTdb',
    msg_RTVDoubleClickCell = 'RTdc',
    msg_RTVDoubleClickRow = 'RTdr',
    msg_RTVDragInitiate = 'RTdi',
    msg_RTVDragOver = 'RTdd',
    msg_RTVRowDragged = 'RwDr',
    msg_ERTVNowPlacing = 'ERnp',
    msg_ERTVFilled = 'ERfl',
    msg_ERTVFinishing = 'ERfe',
    msg_ERTVPreChange = 'ERpc',
    msg_ERTVCellChanged = 'ERfc',
    msg_ERTVAboutToEdit = 'ERae',
    msg_ERTVSelectionChanged = 'ERsc',
    msg_ERTVNeedStrings = 'ERns',
    msg_LTVSelectionChanged = 'SelD',
};

struct RTVDoubleClickRecord {
    SInt32 row;
    SInt32 paneID;
    SInt32 column;
};

struct RTVCell {
    SInt32 row;
    SInt32 column;
};

struct RTVRowMove {
    SInt32 from;
    SInt32 to;
};

// Windows that draw a table their own way.
class RTVDrawer {
public:
    virtual ~RTVDrawer() = default;
    virtual void DrawRTVTable(RowTableView* inView, Rect& inFrame) = 0;
};

class RowTableView : public LView, public SStringTableByRow, public LBroadcaster {
public:
    enum { class_ID = 'RTVu' };
    explicit RowTableView(LStream* inStream);
    RowTableView(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo);
    ~RowTableView() override;

    using SStringTableByRow::Clear;

    void SetDrawer(RTVDrawer* inDrawer) { fDrawer = inDrawer; }
    virtual void DrawSelfNatural(Rect& inFrame);
    virtual void DoubleClick(SInt32 inRow, SInt32 inColumn);
    virtual RowTableView* AllowMultipleSelect(bool inAllow);
    void DimensionsChanged() override;

    void ScrollImageBy(SInt32 inLeftDelta, SInt32 inTopDelta, Boolean inRefresh) override;
    // With a fixed header, the first row's band at the top of the visible
    // area is row 0.
    bool PixelToRow(SInt32 inY, SInt32& outRow) const;
    void RowsChanged();
    void ScrollToRow(SInt32 inRow);
    // A line across the frame at the top of the row; the same row again
    // removes it.
    void DrawInsertionLine(SInt32 inRow);
    SInt32 GetInsertionLine() const { return fInsertionRow; }

    void SetSelectOnClick(bool inOn) { fSelectOnClick = inOn; }
    bool GetSelectOnClick() const { return fSelectOnClick; }
    void SetAllowRowDrags(bool inOn) { fAllowRowDrags = inOn; }
    void SetFixedHeader(bool inOn) { fFixedHeader = inOn; }
    bool GetFixedHeader() const { return fFixedHeader; }
    void SetResizeImage(bool inOn) { fResizeImage = inOn; }
    bool GetResizeImage() const { return fResizeImage; }
    SInt32 GetLastDoubleClickedRow() const { return fLastDoubleClickRow; }

    // Local coordinates are the image's less a base that keeps the visible
    // part within 16 bits, however tall the table.
    void LocalToPortPoint(Point& ioPoint) const override;
    void PortToLocalPoint(Point& ioPoint) const override;
    SInt32 LocalToImageV(SInt32 inLocalV) const { return inLocalV + fLocalBaseV; }
    SInt32 ImageToLocalV(SInt32 inImageV) const { return inImageV - fLocalBaseV; }
    // The visible part of the image, vertically.
    void GetVisibleImageRange(SInt32& outTop, SInt32& outBottom) const;

protected:
    void ClickSelf(const SMouseDownEvent& inMouseDown) override;
    void DrawSelf() override;
    // The selection and double-click part of a click on a row.
    void ClickOnRow(const SMouseDownEvent& inMouseDown, SInt32 inRow, SPoint32 inImage);
    void TrackDrag(SInt32 inStartRow);
    // Whether this click follows the last one closely enough to double it.
    SInt32 CountClick(const SMouseDownEvent& inMouseDown);
    void UpdateLocalBase();
    void ImagePointOf(const SMouseDownEvent& inMouseDown, SPoint32& outImage) const;

    RTVDrawer* fDrawer = nullptr;
    SInt32 fLastDoubleClickRow = -1;
    bool fSelectOnClick = true;
    bool fAllowMultipleSelect = true;
    bool fResizeImage = true;
    bool fAllowRowDrags = false;
    bool fFixedHeader = false;
    SInt32 fInsertionRow = -1;
    SInt32 fLocalBaseV = 0;
    UClickCounter fClicks;

    friend class StRTV_BlockImageResizes;
};

// Stops the view resizing its image for a scope; at its end the view
// resizes once.
class StRTV_BlockImageResizes {
public:
    explicit StRTV_BlockImageResizes(RowTableView* inView);
    ~StRTV_BlockImageResizes();
    StRTV_BlockImageResizes(const StRTV_BlockImageResizes&) = delete;
    StRTV_BlockImageResizes& operator=(const StRTV_BlockImageResizes&) = delete;

private:
    RowTableView* fView;
    UInt8 fWasResizing;
};

class EditRowTableView : public RowTableView, public SSmartEditor, public LCommander {
public:
    enum { class_ID = 'ERTV' };
    explicit EditRowTableView(LStream* inStream);
    EditRowTableView(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo);
    ~EditRowTableView() override;

    using RowTableView::GetNextUnselected;

    Boolean HandleKeyPress(const EventRecord& inKeyEvent) override;
    bool GetNextUnselected(SInt32 inStart, SInt32& outRow) override;
    void GetMenuStrings(long inColumn, SStringArray& outValues) override;
    void DeleteRow(UInt32 row) override;
    void InsertRow(UInt32 row) override;
    void CopyRow(UInt32 from, UInt32 to) override;
    void MoveRow(SInt32 from, SInt32 to) override;
    void Clear() override;
    void SelectionChanged() override;
    void DimensionsChanged() override;

    void TargetCell(SInt32 inRow, SInt32 inColumn);
    void StartEditing();
    void FinishEditing();
    void SelectNextField(bool inForward, bool inByRow);
    void RestoreCurrentValue();
    void GetCurrentEditValue(SString& outText) const;
    void SetCurrentEditValue(const SString& inText);

    SSmartEditField* GetEditField() const { return fEditField; }
    SInt32 GetEditedRow() const { return fEditedRow; }
    SInt32 GetEditedColumn() const { return fEditedColumn; }
    bool IsEditing() const { return fEditing; }
    SStringArray& GetMenuStringsArray() { return fMenuStrings; }

    // Settings (public fields of the view in spirit; set before use).
    bool fFirstRowFixed = false;
    bool fFirstColumnFixed = false;
    bool fSingleColumn = true;
    bool fKeepWidths = false;
    bool fMoveByRow = false;
    bool fWidenLastColumn = true;
    bool fReturnAdvances = true;
    bool fArrowsNavigate = true;
    bool fDeleteRowsByKey = false;
    bool fFollowDimensions = true;
    bool fEditOnActivate = true;
    SInt32 fTypeAheadColumn = -1;

    void SetEditedColumn(SInt32 inColumn) { fEditedColumn = inColumn; }
    // Edits through the smart edit field of that pane ID inside the table
    // (instead of 'Edit').
    void AttachEditField(PaneIDT inFieldID);

protected:
    void ClickSelf(const SMouseDownEvent& inMouseDown) override;
    void FinishCreateSelf() override;
    void ActivateSelf() override;
    void DeactivateSelf() override;
    void HandleNavigationKey(UInt8 inChar);
    // Places the editor over the edited cell.
    void PlaceEditor();
    SInt32 FirstEditableRow() const { return fFirstRowFixed ? 1 : 0; }
    SInt32 FirstEditableColumn() const { return fFirstColumnFixed ? 1 : 0; }

    SSmartEditField* fEditField = nullptr;
    SInt32 fEditedRow = -1;
    SInt32 fEditedColumn = 1;
    bool fBusy = false;
    bool fEditing = false;
    SString fTypeAhead;
    UInt32 fLastKeyTime = 0;
    SStringArray fMenuStrings;
};

class ListTableView : public RowTableView, public LDragAndDrop, public LCommander {
public:
    enum { class_ID = 'LisV' };
    explicit ListTableView(LStream* inStream);
    ListTableView(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo);
    ~ListTableView() override;

    Boolean HandleKeyPress(const EventRecord& inKeyEvent) override;
    Boolean ItemIsAcceptable(DragReference inDragRef, ItemReference inItemRef) override;
    void DoDragReceive(DragReference inDragRef) override;
    void DeleteSelectedRows() override;
    void SelectionChanged() override;
    Boolean PointInDropArea(Point inGlobalPt) override { return LDragAndDrop::PointInDropArea(inGlobalPt); }

    bool fAllowDeletion = true;

protected:
    void ClickSelf(const SMouseDownEvent& inMouseDown) override;
    void FinishCreateSelf() override;
};

// Lists whose column of marks chooses rows (the mark text or nothing): a
// double click on row inRow marks when that row's mark is blank, else
// unmarks, every selected row, or inRow alone when none is selected; then
// the view is refreshed. Rows outside the table do nothing.
void ToggleRowMarksFrom(RowTableView& ioList, SInt32 inRow, SInt32 inMarkColumn, const char* inMark);
