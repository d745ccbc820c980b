#pragma once
// The grid of the table window: one FTableViewCellData record per cell, the
// text read from the viewer. Draws conditional formats, borders, pending
// values and summary rows through the recording drawing layer.
#include "Platform/PowerPlant/LCommander.h"
#include "Platform/PowerPlant/LTableView.h"
#include "SClass/ListsAndIterators/TSArray.h"
#include "SClass/Strings/SString.h"
#include "Source/Analysis/Tables/FTableFormats.h"

class FTableViewer;
class FTableViewTitles;

// The string list of default column labels.
constexpr ResIDT kTableDefaultLabelsID = 201;
// The viewer's command that opens the graph of the selected cell's population.
constexpr CommandT kCmdOpenGraphForCell = 'OGFV';

class FTableView : public LTableView, public LCommander {
public:
    enum { class_ID = 'KeyT' };

    explicit FTableView(LStream* inStream);
    FTableView(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo);
    ~FTableView() override = default;

    virtual void SetBorders(bool horizontal, bool vertical);
    virtual void GetBorders(bool& horizontal, bool& vertical) const;
    virtual void GetColumnLabel(SInt32 column, SString& out) const;
    virtual void SetColumnLabel(SInt32 column, const SString& text);
    virtual FTableViewTitles* GetTitleBar();
    virtual void InitializeColumns(const SString* text);
    virtual void SetController(FTableViewer* controller);
    virtual bool AnySelectedCells() const;
    virtual bool SingleCellSelected() const;
    virtual void SelectColumn(SInt32 column, UInt32 modifiers);
    virtual void SortClick(SInt32 column, bool descending);
    virtual SInt32 GetSortIndex() const;
    virtual void CopySelection();
    virtual SInt32 CumulativeWidth(SInt32 first, SInt32 last) const;
    virtual bool IsPrinting() const { return fPrinting; }
    virtual void SetPrinting(bool printing) { fPrinting = printing; }
    virtual SInt32 MaxColumnContentWidth(SInt32 column);
    virtual void SetColumnFormats(const TSArray<FTableColumnFormatSet>& formats,
                                  const TSArray<bool>& hidden);
    virtual bool IsHidden(SInt32 column) const;
    virtual SInt32 NColumns() const;
    virtual void SetNDataRows(SInt32 n) { fNDataRows = n; }
    // 0-based row and column.
    virtual void GetCellString(SInt32 row, SInt32 column, SString& out) const;
    virtual void DrawCellBorders(const STableCell& cell, const Rect& rect);
    virtual void GetCellFormat(const FTableViewCellData& cellData, SInt32 column, SInt16& style,
                               bool& hidden, RGBColor* textColor, RGBColor* cellColor) const;

    // Framework overrides.
    void ScrollImageBy(SInt32 inLeftDelta, SInt32 inTopDelta, Boolean inRefresh) override;
    void AdjustImageSize(Boolean inRefresh) override;
    Boolean GetLocalCellRect(const STableCell& inCell, Rect& outRect) const override;
    // Printing draws each page's cells itself.
    using LTableView::DrawCellRange;

    FTableViewer* GetController() const { return fController; }
    SInt32 GetNDataRows() const { return fNDataRows; }
    // The record of a cell; false (record untouched) without one.
    bool GetCellRecord(const STableCell& cell, FTableViewCellData& out) const;
    void SetCellRecord(const STableCell& cell, const FTableViewCellData& record);

protected:
    void ClickSelf(const SMouseDownEvent& inMouseDown) override;
    void ClickCell(const STableCell& inCell, const SMouseDownEvent& inMouseDown) override;
    void DrawCell(const STableCell& inCell, const Rect& inLocalRect) override;

private:
    SString fLabels;
    TSArray<FTableColumnFormatSet> fColumnFormats;
    TSArray<bool> fHidden;
    FTableViewer* fController = nullptr;
    bool fHorizontalBorders = true;
    bool fVerticalBorders = true;
    bool fPrinting = false;
    SInt32 fNDataRows = 0;
};
