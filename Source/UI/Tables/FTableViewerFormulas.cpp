// Formula columns of the table window.
#include "Source/UI/Tables/FTableViewer.h"

#include "Source/Analysis/Tables/FTableCalculations.h"
#include "Source/UI/Tables/FTableView.h"

// Fills the formula columns by gathering the formulas, column flags, significant figures and sizes
// into a context for ComputeTableFormulas, which works on the given table. Without a grid or
// formulas the table stays as it is. Data rows and grid rows are passed separately, since the grid
// can hold more.
void FTableViewer::ComputeFormulas(SStringTable& table)
{
    if (fTable == nullptr || fFormulas.GetNRows() == 0)
        return;
    UInt32 gridRows = 0, gridColumns = 0;
    fTable->GetTableSize(gridRows, gridColumns);
    FTableFormulaContext context;
    context.formulas = &fFormulas;
    for (SInt32 i = 0, n = fStatisticColumns.GetCount(); i < n; ++i)
        context.statisticColumns.push_back(fStatisticColumns[i]);
    for (SInt32 i = 0, n = fSigFigs.GetCount(); i < n; ++i)
        context.sigFigs.push_back(fSigFigs[i]);
    context.dataRows = static_cast<SInt32>(fTableRows);
    context.gridRows = static_cast<SInt32>(gridRows);
    context.gridColumns = static_cast<SInt32>(gridColumns);
    ComputeTableFormulas(table, context);
}
