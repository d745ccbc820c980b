#pragma once
// A statistic table placed on a layout page ('StTb', "StatisticsTable"):
// rows are populations of samples, columns QYML commands, titles an optional
// header row. The statistic-table model computes the cells into the table's
// render table, which draws them as a formatted grid and keeps the row
// heights and column widths saved with the table. The table reads and
// writes its records, style and sizes in the layout stream's binary form
// and in XML (FLEStatTableStorage.cpp); it draws, takes the mouse on its
// row and column lines and makes batch pictures in FLEStatTableDraw.cpp.
#include "Platform/Framework/UServices.h"
#include "Platform/Toolbox/MacException.h"
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/ListsAndIterators/SwappableArrays.h"
#include "SClass/ObjectDrawing/ObDraw.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SStringTable.h"
#include "SClass/Strings/SStringTableRender.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Documents/LayoutEditor/StatTables/FLEStatTableLists.h"
#include "Source/Documents/LayoutEditor/StatTables/FQYMLTable.h"

#include <vector>

class FLEStatTable;
class FLEStatTableInfo;
class FWorkspace;
class GenericPreferences;
class LArray;
class MultiTaskProcessor;
class SXMLElement;

// "Text", "Key", "Statistic", "Property" (the QYML piece types 0 to 3).
extern XMLNameList XMLValue_QYML_Types;
// "Default", "Left", "Center", "Right" (stored justification + 1).
extern XMLNameList XMLValue_JU_Horizontals;
// "Default", "Top", "Middle", "Bottom" (stored justification + 1).
extern XMLNameList XMLValue_JU_Verticals;

// Stream version from which a table stores its static texts.
constexpr SInt32 kStatTableStaticVersion = 112;

// Display attributes of the table beyond the common ones (one byte each).
enum : SInt32 {
    kStatTableAttrFirstRowHeader = 15,
    kStatTableAttrFirstColHeader = 16,
    kStatTableAttrHorizJustification = 22,
    kStatTableAttrVertJustification = 23
};

// The table's info window (the statistic table dialog), as the table asks
// for it. The headless default makes none.
class IStatTableDialogs {
public:
    virtual ~IStatTableDialogs() = default;
    // A new window editing table, or null.
    virtual FLEStatTableInfo* CreateDialog(FLEStatTable* table, FWorkspace* workspace) = 0;
    virtual void ShowAndSelect(FLEStatTableInfo* dialog) = 0;
    // Closes and deletes the window without writing into the table.
    virtual void CloseDialog(FLEStatTableInfo* dialog) = 0;
    // Switches a new window to the panes of a graph-attached table.
    virtual void SetGateTable(FLEStatTableInfo* dialog) = 0;
};
using StatTableDialogService = ServiceSlot<IStatTableDialogs>;

class FLEStatTable : public ObDraw, public FStatTable {
public:
    // An empty table of a view; in a layout view whose workspace has a
    // sample its dialog opens at once.
    FLEStatTable(GenericPreferences* prefs, ObDrawView* view);
    // The table editor's form: takes over the records of rows and columns
    // (emptying the lists) and the titles; placed at topLeft, filled and
    // sized at once.
    FLEStatTable(GenericPreferences* prefs, ObDrawView* view, LArray& rows, LArray& columns,
                 const SStringArray& titles, Point topLeft);
    // The binary form after the type code's common part.
    FLEStatTable(GenericPreferences* prefs, SHandleStream& stream, ObDrawView* view);
    // A copy of another table's content and sizes (not its static texts).
    FLEStatTable(GenericPreferences* prefs, const FLEStatTable& other);
    ~FLEStatTable() override;
    FLEStatTable(const FLEStatTable&) = delete;
    FLEStatTable& operator=(const FLEStatTable&) = delete;

    // ---- the table's own operations ----
    SStringTable* GetCacheTable() override { return &fRenderTable; }
    // Reads the binary form after the drawing-object part; bad data 10001.
    virtual void ReadSelf(SHandleStream& stream);
    SInt32 DoInfoDlog(SInt32 dialogID) override;
    void RefreshTable() override;
    // Its dialog is closing: a table without rows or columns leaves its view.
    virtual void EditorClosing();
    virtual void UseStaticTable(const SStringTable& table);
    virtual bool IsLive() const { return fUseStaticTable == 0; }
    virtual void BecomeLive();

    // Rebuilds every cell from the records (the sizes kept).
    void FillStatTable(bool force);
    // Applies the style to the render table.
    void FormatStatTable();
    // Fixes every measured size (growing rows by rowDelta and columns by
    // columnDelta when positive) and sizes the bounds to the table.
    void FreezeDimensions(SInt32 rowDelta, SInt32 columnDelta, bool refill);
    // Empties the titles and deletes every row and column record.
    void ClearRowsAndColumns();

    // ---- records ----
    SStringArray& HeaderTitles() { return fHeaderTitles; }
    const SStringArray& HeaderTitles() const { return fHeaderTitles; }
    // Row and column records (not the model's cells).
    SInt32 CountRows() const;
    SInt32 CountColumns() const;
    // 0-based; null outside.
    FLEStatTableRow* RowAt(SInt32 index) const;
    FLEStatTableColumn* ColumnAt(SInt32 index) const;
    // Takes ownership.
    void AppendRow(FLEStatTableRow* row);
    void AppendColumn(FLEStatTableColumn* column);
    void InsertColumn(SInt32 index, FLEStatTableColumn* column);
    void DeleteAllRows();
    LArray& Rows() { return *fRows; }
    LArray& Columns() { return *fColumns; }

    // ---- saved sizes: the render table's lists (-1 automatic, < -1
    // automatic with the complement of the last measure, >= 0 fixed) ----
    SwappableSInt32Array& RowHeights();
    SwappableSInt32Array& ColumnWidths();
    SStringTableRender& GetRenderTable() { return fRenderTable; }
    const SStringTable& StaticTable() const { return fStaticTable; }

    // ---- style ----
    struct Style {
        UInt8 firstRowHeader = 1;
        UInt8 firstColHeader = 0;
        UInt8 rowsAreSamples = 0;
        UInt8 createdByTableEditor = 0;
        TextTraitsRecord tableText{};
        TextTraitsRecord headerText{};
        RGBColor headerFillColor{0xFFFF, 0xFFFF, 0xFFFF};
        RGBColor headerBorderColor{0, 0, 0};
        RGBColor outerBorderColor{0, 0, 0};
        RGBColor stGridColor{0xBBBB, 0xBBBB, 0xBBBB};
        RGBColor stFillColor{0xFFFF, 0xFFFF, 0xFFFF};
        SInt16 headerBorderWidth = 2;
        SInt16 tableBorderWidth = 2;
        SInt16 tableGridWidth = 1;
        SInt16 horizontalMargin = 4;
        SInt16 verticalMargin = 0;
        SInt8 horizontalJustification = 1;
        SInt8 verticalJustification = 1;
    };
    Style& GetStyle() { return fStyle; }
    const Style& GetStyle() const { return fStyle; }
    bool GetAllowPlaceholder() const { return fAllowPlaceholder != 0; }
    FLEStatTableInfo* GetInfoDialog() const { return fInfoDialog; }

    // ---- model and listeners ----
    void ListenToMessage(MessageT message, void* parameter) override;
    void DeleteExec() override;
    void RequestCancel() override;
    void ListenerMaintenance(Boolean on) override;

    // ---- drawing object ----
    void DrawSelf(RGBColor* color, SInt16 penSize, SInt16 dh, SInt16 dv) override;
    void CopyAdditionalInformationToScrap() override;
    SInt16 GetDesiredCursor(Point p, bool flag) override;
    bool ClickSelf(const SMouseDownEvent& event, bool selected) override;
    void AdjustForGrid() override;
    void EnableInfoPanes(LWindow* window) override;
    void SetBoundsFromDragResize(Rect r, bool drawBounds) override;
    void StreamSelfToXML(SXMLElement* element) override;
    void StreamSelfFromXML(SXMLElement* element, const SXMLReadContext& context) override;
    void PutSelf(SHandleStream* stream, Handle milestones) override;
    SInt32 DoDoubleClick(Point p) override;
    void StartEditing() override;
    void StopEditing() override;
    void MagnificationChanged() override;
    bool InvalidateText(FAnalysisNode* node) override;
    bool RecordBatchSampleID() override;
    void RemapSampleIDs(SampleIDTArray& oldIDs, SampleIDTArray& newIDs) override;
    bool ReplaceSample() override;
    PicList* MakePicture(Rect& frame, MultiTaskProcessor* holder, bool flag) override;
    void SetVertices(Point* points, SInt32 n) override;
    bool SizeToTableCell() override { return true; }
    bool HasMarkup() override { return true; }
    void SetDrawView(ObDrawView* view) override;
    SInt16 GetAttribute(ObAttribute attribute, void* value, bool compare) override;
    bool SetAttribute(ObAttribute attribute, void* value) override;

    // ---- row and column lines (table coordinates, unmagnified) ----
    // The line under or over point: lines count from 1, line n being the
    // bottom (right) edge of rendered row (column) n - 1.
    bool CursorOnRowLine(Point point, SInt32& line);
    bool CursorOnColumnLine(Point point, SInt32& line);
    // Pixels within which the mouse is on a line.
    SInt32 LineTolerance() const;
    // Sets a rendered row's (column's) size as a drag does, and redraws.
    void SetDraggedSize(bool row, SInt32 index, SInt32 size);

protected:
    // Whether a table with columns but no rows stays when its dialog closes.
    virtual bool KeepsWithoutRows() const { return false; }
    // Milestone label written before the drawing-object part.
    virtual const char* MilestoneLabel() const { return "LE Stat Table, item ID"; }
    // Defaults of a new table (style, placeholders allowed).
    void InitTable(GenericPreferences* prefs);
    // The value logged with the first milestone.
    virtual SInt32 MilestoneValue() { return GetStreamIdentifier(); }
    // Titles, rows, columns, style, sizes and static texts.
    void PutTableContent(SHandleStream& stream, Handle milestones);
    // Header row (when there are titles) plus the rows.
    SInt32 RenderedRowCount() const;
    // The render table's sizes become the lists' entries (as far as both go).
    void SetSizeLists(const LArray& heights, const LArray& widths);
    bool ViewForcesPlaceholders() const;
    // Measured sizes (complements undone) of the rendered rows or columns.
    void MeasuredSizes(bool rows, std::vector<SInt32>& out);
    bool CursorOnLine(Point point, bool rows, SInt32& line);
    void DragLine(Point point, SInt32 line, bool rows);

    SStringArray fHeaderTitles;
    LArray* fRows = nullptr;      // of FLEStatTableRow*, owned
    LArray* fColumns = nullptr;   // of FLEStatTableColumn*, owned
    SStringTableRender fRenderTable;
    SStringTable fStaticTable;
    UInt8 fUseStaticTable = 0;
    UInt8 fAllowPlaceholder = 1;
    Style fStyle;
    FLEStatTableInfo* fInfoDialog = nullptr;
};

// A copy of a table made for batch output: it computes every cell through
// tasks and, once none is left, draws itself in place of the placeholder
// (item 1) of a picture list, tells the job one task is done and goes.
class FBatchedLEStatTable : public virtual FLEStatTable {
public:
    FBatchedLEStatTable(GenericPreferences* prefs, const FLEStatTable& table);
    ~FBatchedLEStatTable() override;

    // Counts itself into the job and listens to it.
    virtual void SetDrawIntoPict(PicList* list, MultiTaskProcessor* job, Rect rect);
    void StartTasks();
    void ListenToMessage(MessageT message, void* parameter) override;
    void RefreshTable() override;

private:
    PicList* fPicList = nullptr;
    MultiTaskProcessor* fJob = nullptr;   // null once the job has gone
    Rect fRect{};
    UInt8 fStarted = 0;
};

// Rethrows a failed read of a stored table or dependent: data that ends
// early is bad data (err_BadStreamData), other errors pass unchanged.
[[noreturn]] void ThrowLayoutDependentReadError(const LException& e);
