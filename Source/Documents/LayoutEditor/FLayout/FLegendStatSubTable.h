#pragma once
// The texts of a legend's rows: a by-node statistic table whose rows are the
// legend's layers (each bound to its layer's current graph node) and whose
// columns are the legend's QYML columns. It keeps the column headings,
// measures the columns in the current font and draws the header and the
// rows into the legend on the page.
//
// FBatchedLegendSubTable is the short-lived copy a batch makes while a
// layout is produced: every cell goes through a task, and when the last one
// has finished the whole table is drawn as one picture in place of the
// placeholder the legend left in its picture list; then it releases its
// share of the job and deletes itself.
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SStringTable.h"
#include "Source/Documents/LayoutEditor/StatTables/FQYMLTable.h"

#include <vector>

class FLegendItem;
class MultiTaskProcessor;
class PicList;

class FLegendStatSubTable : public FStatTableByNode {
public:
    // An empty table without workspace (the legend gives it its parent's).
    FLegendStatSubTable(GenericPreferences* prefs, FLegendItem* legend);
    // The same row nodes and own copies of the columns, with the other
    // table's legend; texts, widths and headings start empty.
    FLegendStatSubTable(GenericPreferences* prefs, const FLegendStatSubTable& other);
    ~FLegendStatSubTable() override;

    SStringTable* GetCacheTable() override { return &fCacheTable; }
    void StreamTo(LStream& stream) override;
    void StreamFrom(LStream& stream) override;
    // Asks the legend to redraw.
    void RefreshTable() override;
    // Headings follow their columns.
    void DeleteColumn(SInt32 column) override;
    void MoveColumn(SInt32 from, SInt32 to) override;

    // Texts of one row (or the headings, in bold) from left at baseline, and
    // the grid lines unless grid is the no-fill colour. The caller sets the
    // port's font, size, style and colour first.
    virtual void DrawRow(SInt32 row, SInt32 left, SInt32 baseline, SInt16 rowHeight, const RGBColor& grid,
                         bool boxes);
    virtual void DrawHeader(SInt32 left, SInt32 baseline, SInt16 rowHeight, const RGBColor& grid, bool boxes);
    // Per column the widest of its texts and its bold heading, + trunc(6 x m).
    virtual void ComputeColumnWidths(float magnification);
    virtual SInt32 GetTableDrawWidth() const;
    virtual void ClearCachedTable();
    using FStatTableByNode::AddQYMLAt;
    // A blank heading shows the command instead.
    virtual void AddQYMLAt(SInt32 column, QYMLPieceType type, const SString& command, const SString& heading);
    using FStatTableByNode::GetContents;
    // heading: the explicit one, empty when the column has none.
    virtual void GetContents(SInt32 column, QYMLPieceType& type, SString& command, SString& heading);
    virtual void GetHeader(SStringArray& out) const;

    void SetWorkspace(FWorkspace* workspace) { fWorkspace = workspace; }
    FLegendItem* GetLegend() const { return fLegend; }
    // The legend is going: nothing is redrawn any more.
    void ForgetLegend() { fLegend = nullptr; }
    SInt32 ColumnWidth(SInt32 column) const;

protected:
    // Draws the strings from left, each column at its width; the final x.
    SInt32 DrawTexts(const SStringArray* texts, SInt32 left, SInt32 baseline);
    void DrawGrid(SInt32 left, SInt32 right, SInt32 baseline, SInt16 rowHeight, const RGBColor& grid, bool boxes,
                  bool horizontal);

    FLegendItem* fLegend = nullptr;  // not owned
    SStringTable fCacheTable;
    std::vector<SInt32> fColumnWidths;
    SStringArray fHeadings;
    std::vector<UInt8> fHasHeading;
};

// Where one row of a batched legend is drawn: the left and baseline of its
// texts and its flag (a layer row: the control layer's italics; the header
// record, last: whether colour boxes are shown).
struct LegendRowRecord {
    SInt32 left = 0;
    SInt32 baseline = 0;
    UInt8 flag = 0;
    UInt8 pad[3] = {0, 0, 0};
};
static_assert(sizeof(LegendRowRecord) == 12);

class FBatchedLegendSubTable : public FLegendStatSubTable {
public:
    // The copy above with the other table's headings; every cell is computed
    // by a task.
    FBatchedLegendSubTable(GenericPreferences* prefs, const FLegendStatSubTable& other);
    ~FBatchedLegendSubTable() override;

    // Where and how the table picture is drawn (rowRecords: LegendRowRecord
    // items, owned from now on); counts as one more task of the job.
    virtual void SetDrawIntoPict(LArray* rowRecords, TextTraitsRecord& traits, PicList* list, Rect& pictureRect,
                                 MultiTaskProcessor* job, RGBColor& frameColour, Rect& margins, SInt32 rowHeight,
                                 RGBColor& gridColour, bool colourLineShown);
    // All rows are added: draws at once when no task is left.
    void SetReady();
    bool IsReady() const { return fReady != 0; }
    // 202 from the job's broadcaster: the job has gone, so the table goes.
    void ListenToMessage(MessageT message, void* parameter) override;
    // Once ready and without tasks: draws the picture, releases the job, goes.
    void RefreshTable() override;

private:
    void DrawPicture();

    LArray* fRowRecords = nullptr;  // owned
    TextTraitsRecord fTraits{};
    PicList* fList = nullptr;              // not owned
    MultiTaskProcessor* fJob = nullptr;  // not owned; null once the job has gone
    RGBColor fFrameColour{};
    RGBColor fGridColour{};
    Rect fPictureRect{};
    Rect fMargins{};
    SInt32 fRowHeight = 0;
    UInt8 fReady = 0;
    UInt8 fColourLineShown = 0;
    UInt8 fDone = 0;
};
