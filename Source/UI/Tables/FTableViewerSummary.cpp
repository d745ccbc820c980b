// Summary rows and T-scores of the table window.
#include "Source/UI/Tables/FTableViewer.h"

#include "Platform/Toolbox/MacMemory.h"
#include "Source/Analysis/QYML/QYML.h"
#include "Source/Analysis/Tables/FTableCalculations.h"
#include "Source/UI/Tables/FTableView.h"

#include <cstring>

namespace {

// The grid's cells as the summary reads them.
class ViewerSummaryCells : public FTableCellReader {
public:
    // Both pointers are borrowed, so a reader must not outlive the viewer or the grid. The grid
    // serves column labels alone and may be null.
    ViewerSummaryCells(FTableViewer& viewer, FTableView* grid) : fViewer(viewer), fGrid(grid) {}
    SInt32 DataRows() const override { return static_cast<SInt32>(fViewer.GetTableRows()); }
    SInt32 Columns() const override { return static_cast<SInt32>(fViewer.GetTableColumns()); }
    void CellText(SInt32 row, SInt32 column, SString& out) override
    {
        // Cleared first, so that a cell which yields no text reads as empty and not as the one
        // read before it.
        out.Clear();
        fViewer.GetCellString(STableCell{static_cast<UInt32>(row), static_cast<UInt32>(column)}, out);
    }
    void ColumnLabel(SInt32 column, SString& out) override
    {
        // With no grid the label comes back empty.
        out.Clear();
        if (fGrid)
            fGrid->GetColumnLabel(column, out);
    }

private:
    FTableViewer& fViewer;
    FTableView* fGrid;
};

// Appends text to a handle whose records point into it (offsets stay valid).
bool AppendToViewerText(Handle handle, const SString& text)
{
    // A locked block cannot move, which could make the resize fail, so the handle is unlocked for
    // it and its former state is put back on both outcomes. Pointers taken from the handle before
    // this call may be stale after it.
    const SInt8 state = HGetState(handle);
    HUnlock(handle);
    const Size old = GetHandleSize(handle);
    SetHandleSize(handle, old + text.Length());
    // MemError tells of the latest Memory Manager call, so it is read straight after the resize.
    const bool grown = MemError() == noErr;
    // The handle is dereferenced again here because growing may have moved the block.
    if (grown && text.Length() > 0)
        std::memcpy(*handle + old, text.Data(), static_cast<size_t>(text.Length()));
    HSetState(handle, state);
    return grown;
}

}  // namespace

void FTableViewer::AddSummaryStatRows()
{
    if (fTable == nullptr || fText == nullptr)
        return;
    // Summary numbers and their re-formatting use 8 figures unless the
    // column says otherwise.
    StQYMLSigFigs figures(8);
    std::vector<SInt32> sigFigs;
    for (SInt32 i = 0, n = fSigFigs.GetCount(); i < n; ++i)
        sigFigs.push_back(fSigFigs[i]);
    // The reader looks at the live table, so the summary is computed before its own rows are
    // added; otherwise they would count as data.
    ViewerSummaryCells cells(*this, fTable);
    FTableSummary summary;
    ComputeTableSummary(cells, fSummaryXML, sigFigs, summary);

    const SInt32 count = static_cast<SInt32>(summary.rowStarts.size());
    // The summary's row starts count from the start of its own text. Taking the old size before
    // the append turns them into offsets in fText: with 1200 bytes there, a start of 40 becomes
    // 1240.
    const Size base = GetHandleSize(fText);
    // If the text cannot grow, no rows are inserted, since they would have nothing to point at;
    // the statistics below are still set.
    if (count > 0 && AppendToViewerText(fText, summary.text)) {
        // The new rows go after the last data row: with fTableRows at 20, three summary rows
        // become 21, 22 and 23.
        fTable->InsertRows(static_cast<UInt32>(count), fTableRows, nullptr, 0, false);
        for (SInt32 s = 0; s < count; ++s) {
            SInt32 position = static_cast<SInt32>(base) + summary.rowStarts[static_cast<size_t>(s)];
            PutRowIntoTable(static_cast<SInt32>(fTableRows) + 1 + s, *fText, position);
        }
    }

    TSArray<double> means, deviations;
    // Indexes are carried over unchanged, and SetTableCellStatistics looks them up by table column
    // number, so entry 2 belongs to column 2.
    for (size_t c = 0; c < summary.means.size(); ++c) {
        means[static_cast<SInt32>(c)] = summary.means[c];
        deviations[static_cast<SInt32>(c)] = summary.deviations[c];
    }
    SetTableCellStatistics(means, deviations);
}

bool FTableViewer::RowPassesCriteria(SInt32 row, TSArray<SXMLElement*>& constraints)
{
    // The list holds the same element pointers as the array; nothing is copied or taken over.
    std::vector<SXMLElement*> list;
    for (SInt32 i = 0, n = constraints.GetCount(); i < n; ++i)
        list.push_back(constraints[i]);
    ViewerSummaryCells cells(*this, fTable);
    return TableRowMeetsConstraints(cells, row, list);
}

void FTableViewer::SetTableCellStatistics(TSArray<double>& means, TSArray<double>& standardDeviations)
{
    if (fTable == nullptr)
        return;
    SString text;
    // Column 1 is passed over and gets no T-scores.
    for (UInt32 c = 2; c <= fTableColumns; ++c) {
        const SInt32 column = static_cast<SInt32>(c);
        // A column beyond the end of either array is scored with 0 for the missing figure.
        const double mean = column < means.GetCount() ? means[column] : 0.0;
        const double deviation = column < standardDeviations.GetCount() ? standardDeviations[column] : 0.0;
        for (UInt32 r = 1; r <= fTableRows; ++r) {
            const STableCell cell{r, c};
            text.Clear();
            GetCellString(cell, text);
            // Cells whose text is not a number keep their record as it is.
            if (!text.IsNumericString())
                continue;
            FTableViewCellData record;
            // The record is read, changed in two fields and written back whole, so its other
            // fields survive.
            if (!GetCellRecord(cell, record))
                continue;
            float value = 0;
            // The value is parsed from the cell's text, so any rounding in that text carries into
            // the T-score.
            text.CopyTo(value);
            record.value = value;
            record.tScore = TableCellTScore(value, mean, deviation);
            fTable->SetCellRecord(cell, record);
        }
    }
}
