#pragma once
// A statistic table placed on a layout page ('StTb', "StatisticsTable"):
// rows are populations of samples, columns QYML commands, titles an optional
// header row. It keeps its row and column records, its style and its saved
// sizes, and reads and writes them in the layout stream's binary form and in
// XML. Filling the cells from the workspace and the table's dialog come with
// the statistic-table model; until then the table draws as a framed box.
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/ListsAndIterators/SwappableArrays.h"
#include "SClass/ObjectDrawing/ObDraw.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SStringTable.h"
#include "Source/LayoutEditor/StatTables/FLEStatTableLists.h"

class GenericPreferences;
class LArray;
class SXMLElement;

// "Text", "Key", "Statistic", "Property" (the QYML piece types 0 to 3).
extern XMLNameList XMLValue_QYML_Types;
// "Default", "Left", "Center", "Right" (stored justification + 1).
extern XMLNameList XMLValue_JU_Horizontals;
// "Default", "Top", "Middle", "Bottom" (stored justification + 1).
extern XMLNameList XMLValue_JU_Verticals;

// Stream version from which a table stores its static texts.
constexpr SInt32 kStatTableStaticVersion = 112;

class FLEStatTable : public ObDraw {
public:
    // An empty table of a view.
    FLEStatTable(GenericPreferences* prefs, ObDrawView* view);
    // The table editor's form: takes over the records of rows and columns
    // (emptying the lists) and the titles; placed at topLeft.
    FLEStatTable(GenericPreferences* prefs, ObDrawView* view, LArray& rows, LArray& columns,
                 const SStringArray& titles, Point topLeft);
    // The binary form after the type code's common part.
    FLEStatTable(GenericPreferences* prefs, SHandleStream& stream, ObDrawView* view);
    // A copy of another table's content (not its static texts).
    FLEStatTable(GenericPreferences* prefs, const FLEStatTable& other);
    ~FLEStatTable() override;
    FLEStatTable(const FLEStatTable&) = delete;
    FLEStatTable& operator=(const FLEStatTable&) = delete;

    // ---- the table's own operations ----
    // Reads the binary form after the drawing-object part; bad data 10001.
    virtual void ReadSelf(SHandleStream& stream);
    virtual void RefreshTable();
    // Its dialog is closing: a table without rows or columns leaves its view.
    virtual void EditorClosing();
    virtual void UseStaticTable(const SStringTable& table);
    virtual bool IsLive() const { return fUseStaticTable == 0; }
    virtual void BecomeLive();

    // Rebuilds the rendered lists from the records (the sizes kept).
    void FillStatTable(bool force);
    // Empties the titles and deletes every row and column record.
    void ClearRowsAndColumns();

    // ---- records ----
    SStringArray& HeaderTitles() { return fHeaderTitles; }
    const SStringArray& HeaderTitles() const { return fHeaderTitles; }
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

    // ---- saved sizes (-1 automatic, < -1 automatic with the complement of
    // the last measure, >= 0 fixed) ----
    SwappableSInt32Array& RowHeights() { return fRowHeights; }
    SwappableSInt32Array& ColumnWidths() { return fColumnWidths; }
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

    // ---- drawing object ----
    void DrawSelf(RGBColor* color, SInt16 penSize, SInt16 dh, SInt16 dv) override;
    void StreamSelfToXML(SXMLElement* element) override;
    void StreamSelfFromXML(SXMLElement* element) override;
    void PutSelf(SHandleStream* stream, Handle milestones) override;
    SInt32 DoInfoDlog(SInt32 dialogID) override;
    SInt32 DoDoubleClick(Point p) override;
    void StartEditing() override;
    void StopEditing() override;
    void MagnificationChanged() override;
    bool InvalidateText(FAnalysisNode* node) override;
    bool RecordBatchSampleID() override;
    void RemapSampleIDs(SampleIDTArray& oldIDs, SampleIDTArray& newIDs) override;
    bool ReplaceSample() override;
    void SetVertices(Point* points, SInt32 n) override;
    bool SizeToTableCell() override { return true; }
    bool HasMarkup() override { return true; }
    void SetDrawView(ObDrawView* view) override;
    SInt16 GetAttribute(ObAttribute attribute, void* value, bool compare) override;
    bool SetAttribute(ObAttribute attribute, void* value) override;

protected:
    // Milestone label written before the drawing-object part.
    virtual const char* MilestoneLabel() const { return "LE Stat Table, item ID"; }
    // Defaults of a new table (style, lists, placeholders allowed).
    void InitTable(GenericPreferences* prefs);

    SStringArray fHeaderTitles;
    LArray* fRows = nullptr;      // of FLEStatTableRow*, owned
    LArray* fColumns = nullptr;   // of FLEStatTableColumn*, owned
    SwappableSInt32Array fRowHeights;
    SwappableSInt32Array fColumnWidths;
    SStringTable fStaticTable;
    UInt8 fUseStaticTable = 0;
    UInt8 fAllowPlaceholder = 1;
    Style fStyle;
};

// Makes the factory of drawing objects know the layout's dependents and
// tables ('StTb', 'GStT', 'Tlgd', 'Tano'); harmless when repeated.
void RegisterLayoutDependentKinds();
