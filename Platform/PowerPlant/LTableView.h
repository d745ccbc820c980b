#pragma once
// A drawn table of cells (rows and columns from 1) in a scrolling view. The
// table hands its work to three exchangeable parts: a geometry (where cells
// lie), a selector (which cells are selected) and a storage (what each cell
// holds). A subclass draws the cells (DrawCell).
#include "Platform/PowerPlant/LView.h"

#include <memory>
#include <vector>

using TableIndexT = UInt32;

struct STableCell {
    UInt32 row;
    UInt32 col;
    bool operator==(const STableCell& o) const { return row == o.row && col == o.col; }
};

class LTableView;

// What the three components share: the table they serve, and rows and
// columns that go away under them.
class LTableComponent {
public:
    explicit LTableComponent(LTableView* inTableView) : mTableView(inTableView) {}
    virtual ~LTableComponent() = default;
    LTableComponent(const LTableComponent&) = delete;
    LTableComponent& operator=(const LTableComponent&) = delete;

    virtual void RemoveRows(UInt32 inHowMany, TableIndexT inFromRow) = 0;
    virtual void RemoveCols(UInt32 inHowMany, TableIndexT inFromCol) = 0;

protected:
    LTableView* mTableView;
};

// ---- geometry ---------------------------------------------------------------------
class LTableGeometry : public LTableComponent {
public:
    using LTableComponent::LTableComponent;

    // Image coordinates of the cell's edges (right and bottom exclusive).
    virtual void GetImageCellBounds(const STableCell& inCell, SInt32& outLeft, SInt32& outTop,
                                    SInt32& outRight, SInt32& outBottom) const = 0;
    // The cell under an image point; false outside every cell.
    virtual Boolean GetCellHitBy(const SPoint32& inImagePt, STableCell& outCell) const = 0;
    virtual void GetTableDimensions(UInt32& outWidth, UInt32& outHeight) const = 0;

    virtual UInt16 GetRowHeight(TableIndexT inRow) const = 0;
    virtual void SetRowHeight(UInt16 inHeight, TableIndexT inFromRow, TableIndexT inToRow) = 0;
    virtual UInt16 GetColWidth(TableIndexT inCol) const = 0;
    virtual void SetColWidth(UInt16 inWidth, TableIndexT inFromCol, TableIndexT inToCol) = 0;

    virtual void InsertRows(UInt32 inHowMany, TableIndexT inAfterRow) = 0;
    virtual void InsertCols(UInt32 inHowMany, TableIndexT inAfterCol) = 0;
};

// Every row and every column with its own size; new ones take the defaults.
class LTableMultiGeometry : public LTableGeometry {
public:
    LTableMultiGeometry(LTableView* inTableView, UInt16 inColWidth, UInt16 inRowHeight);

    void GetImageCellBounds(const STableCell& inCell, SInt32& outLeft, SInt32& outTop,
                            SInt32& outRight, SInt32& outBottom) const override;
    Boolean GetCellHitBy(const SPoint32& inImagePt, STableCell& outCell) const override;
    void GetTableDimensions(UInt32& outWidth, UInt32& outHeight) const override;
    UInt16 GetRowHeight(TableIndexT inRow) const override;
    void SetRowHeight(UInt16 inHeight, TableIndexT inFromRow, TableIndexT inToRow) override;
    UInt16 GetColWidth(TableIndexT inCol) const override;
    void SetColWidth(UInt16 inWidth, TableIndexT inFromCol, TableIndexT inToCol) override;
    void InsertRows(UInt32 inHowMany, TableIndexT inAfterRow) override;
    void InsertCols(UInt32 inHowMany, TableIndexT inAfterCol) override;
    void RemoveRows(UInt32 inHowMany, TableIndexT inFromRow) override;
    void RemoveCols(UInt32 inHowMany, TableIndexT inFromCol) override;

private:
    // Edge positions: mRowEdges[i] is the top of row i + 1 (one more than rows).
    static void InsertSizes(std::vector<SInt32>& ioEdges, UInt32 inHowMany, TableIndexT inAfter,
                            UInt16 inSize);
    static void RemoveSizes(std::vector<SInt32>& ioEdges, UInt32 inHowMany, TableIndexT inFrom);
    static void SetSizes(std::vector<SInt32>& ioEdges, UInt16 inSize, TableIndexT inFrom,
                         TableIndexT inTo);
    static Boolean FindIndex(const std::vector<SInt32>& inEdges, SInt32 inPos, TableIndexT& outIndex);

    UInt16 mDefaultColWidth;
    UInt16 mDefaultRowHeight;
    std::vector<SInt32> mColEdges{0};
    std::vector<SInt32> mRowEdges{0};
};

// ---- selection --------------------------------------------------------------------
class LTableSelector : public LTableComponent {
public:
    using LTableComponent::LTableComponent;

    virtual Boolean CellIsSelected(const STableCell& inCell) const = 0;
    virtual void SelectCell(const STableCell& inCell) = 0;
    virtual void SelectAllCells() = 0;
    virtual void UnselectCell(const STableCell& inCell) = 0;
    virtual void UnselectAllCells() = 0;
    // A click on a cell: shift adds the block from the anchor, command
    // toggles the cell, a plain click selects only the cell.
    virtual void ClickSelect(const STableCell& inCell, const SMouseDownEvent& inMouseDown) = 0;
    // A drag from the clicked cell to inCell.
    virtual void DragSelect(const STableCell& inCell, const SMouseDownEvent& inMouseDown) = 0;

    virtual void InsertRows(UInt32 inHowMany, TableIndexT inAfterRow) = 0;
    virtual void InsertCols(UInt32 inHowMany, TableIndexT inAfterCol) = 0;
};

// Any set of cells.
class LTableMultiSelector : public LTableSelector {
public:
    explicit LTableMultiSelector(LTableView* inTableView);

    Boolean CellIsSelected(const STableCell& inCell) const override;
    void SelectCell(const STableCell& inCell) override;
    void SelectAllCells() override;
    void UnselectCell(const STableCell& inCell) override;
    void UnselectAllCells() override;
    void ClickSelect(const STableCell& inCell, const SMouseDownEvent& inMouseDown) override;
    void DragSelect(const STableCell& inCell, const SMouseDownEvent& inMouseDown) override;
    void InsertRows(UInt32 inHowMany, TableIndexT inAfterRow) override;
    void InsertCols(UInt32 inHowMany, TableIndexT inAfterCol) override;
    void RemoveRows(UInt32 inHowMany, TableIndexT inFromRow) override;
    void RemoveCols(UInt32 inHowMany, TableIndexT inFromCol) override;

private:
    void SelectBlock(const STableCell& inFrom, const STableCell& inTo, Boolean inSelect);
    void Resize();

    UInt32 mRows = 0;
    UInt32 mCols = 0;
    std::vector<UInt8> mSelected;  // row by row
    STableCell mAnchor = {0, 0};
};

// ---- storage ----------------------------------------------------------------------
class LTableStorage : public LTableComponent {
public:
    using LTableComponent::LTableComponent;

    virtual void SetCellData(const STableCell& inCell, const void* inData, UInt32 inSize) = 0;
    // ioSize: room in outData on entry, size of the cell's data on return
    // (0 for a cell outside the table).
    virtual void GetCellData(const STableCell& inCell, void* outData, UInt32& ioSize) const = 0;
    virtual void InsertRows(UInt32 inHowMany, TableIndexT inAfterRow, const void* inData,
                            UInt32 inSize) = 0;
    virtual void InsertCols(UInt32 inHowMany, TableIndexT inAfterCol, const void* inData,
                            UInt32 inSize) = 0;
};

// One record of a fixed size per cell, zero until set.
class LTableArrayStorage : public LTableStorage {
public:
    LTableArrayStorage(LTableView* inTableView, UInt32 inDataSize);

    void SetCellData(const STableCell& inCell, const void* inData, UInt32 inSize) override;
    void GetCellData(const STableCell& inCell, void* outData, UInt32& ioSize) const override;
    void InsertRows(UInt32 inHowMany, TableIndexT inAfterRow, const void* inData,
                    UInt32 inSize) override;
    void InsertCols(UInt32 inHowMany, TableIndexT inAfterCol, const void* inData,
                    UInt32 inSize) override;
    void RemoveRows(UInt32 inHowMany, TableIndexT inFromRow) override;
    void RemoveCols(UInt32 inHowMany, TableIndexT inFromCol) override;
    UInt32 GetDataSize() const { return mDataSize; }

private:
    UInt32 mDataSize;
    UInt32 mRows = 0;
    UInt32 mCols = 0;
    std::vector<char> mData;
};

// ---- the table --------------------------------------------------------------------
class LTableView : public LView {
public:
    enum { class_ID = 'tabl' };

    LTableView(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo);
    explicit LTableView(LStream* inStream);
    ~LTableView() override;

    // The table owns its parts; setting one replaces (and deletes) the old.
    // A new geometry, selector or storage learns the current table size.
    void SetTableGeometry(LTableGeometry* inGeometry);
    void SetTableSelector(LTableSelector* inSelector);
    void SetTableStorage(LTableStorage* inStorage);
    LTableGeometry* GetTableGeometry() const { return mTableGeometry.get(); }
    LTableSelector* GetTableSelector() const { return mTableSelector.get(); }
    LTableStorage* GetTableStorage() const { return mTableStorage.get(); }
    void SetUseDragSelect(Boolean inUse) { mUseDragSelect = inUse; }
    // While deferred, AdjustImageSize leaves the image alone.
    void SetDeferAdjustment(Boolean inDefer) { mDeferAdjustment = inDefer; }
    Boolean GetDeferAdjustment() const { return mDeferAdjustment; }

    void GetTableSize(UInt32& outRows, UInt32& outCols) const { outRows = mRows; outCols = mCols; }
    Boolean IsValidCell(const STableCell& inCell) const;
    void InsertRows(UInt32 inHowMany, TableIndexT inAfterRow, const void* inData = nullptr,
                    UInt32 inSize = 0, Boolean inRefresh = false);
    void InsertCols(UInt32 inHowMany, TableIndexT inAfterCol, const void* inData = nullptr,
                    UInt32 inSize = 0, Boolean inRefresh = false);
    void RemoveRows(UInt32 inHowMany, TableIndexT inFromRow, Boolean inRefresh = false);
    void RemoveCols(UInt32 inHowMany, TableIndexT inFromCol, Boolean inRefresh = false);
    void RemoveAllRows(Boolean inRefresh = false) { RemoveRows(mRows, 1, inRefresh); }

    // Sizes (0 without a geometry).
    UInt16 GetRowHeight(TableIndexT inRow) const;
    void SetRowHeight(UInt16 inHeight, TableIndexT inFromRow, TableIndexT inToRow);
    UInt16 GetColWidth(TableIndexT inCol) const;
    void SetColWidth(UInt16 inWidth, TableIndexT inFromCol, TableIndexT inToCol);

    // Cell data through the storage (nothing without one).
    void SetCellData(const STableCell& inCell, const void* inData, UInt32 inSize);
    void GetCellData(const STableCell& inCell, void* outData, UInt32& ioSize) const;

    // Selection through the selector.
    Boolean CellIsSelected(const STableCell& inCell) const;
    void SelectCell(const STableCell& inCell);
    void UnselectCell(const STableCell& inCell);
    void SelectAllCells();
    void UnselectAllCells();
    // Walks the selection row by row. Starting from {0, 0} gives the first
    // (or, backwards, the last) selected cell; false when there is none.
    Boolean GetNextSelectedCell(STableCell& ioCell) const;
    Boolean GetPreviousSelectedCell(STableCell& ioCell) const;
    // The first selected cell, {0, 0} when none.
    STableCell GetFirstSelectedCell() const;

    // Where a cell lies.
    void GetImageCellBounds(const STableCell& inCell, SInt32& outLeft, SInt32& outTop,
                            SInt32& outRight, SInt32& outBottom) const;
    // The cell's rectangle in local coordinates; false (and an empty
    // rectangle) when the cell does not meet the frame.
    virtual Boolean GetLocalCellRect(const STableCell& inCell, Rect& outRect) const;
    Boolean GetCellHitBy(const SPoint32& inImagePt, STableCell& outCell) const;
    // The cells that meet a local rectangle; false when none does.
    Boolean FetchIntersectingCells(const Rect& inLocalRect, STableCell& outTopLeft,
                                   STableCell& outBotRight) const;
    void RefreshCell(const STableCell& inCell);

    // Sizes the image to the table; nothing while adjustment is deferred.
    virtual void AdjustImageSize(Boolean inRefresh);

protected:
    void DrawSelf() override;
    void ClickSelf(const SMouseDownEvent& inMouseDown) override;
    virtual void DrawCellRange(const STableCell& inTopLeft, const STableCell& inBottomRight);
    virtual void DrawCell(const STableCell& /*inCell*/, const Rect& /*inLocalRect*/) {}
    virtual void ClickCell(const STableCell& /*inCell*/, const SMouseDownEvent& /*inMouseDown*/) {}
    virtual Boolean ClickSelect(const STableCell& inCell, const SMouseDownEvent& inMouseDown);

    UInt32 mRows = 0;
    UInt32 mCols = 0;
    std::unique_ptr<LTableGeometry> mTableGeometry;
    std::unique_ptr<LTableSelector> mTableSelector;
    std::unique_ptr<LTableStorage> mTableStorage;
    Boolean mUseDragSelect = false;
    Boolean mDeferAdjustment = false;
};
