// Summary rows and T-scores of the table window.
#include "Source/Tables/FTableViewer.h"

void FTableViewer::AddSummaryStatRows() {}

bool FTableViewer::RowPassesCriteria(SInt32, TSArray<SXMLElement*>&)
{
    return true;
}

void FTableViewer::SetTableCellStatistics(TSArray<double>&, TSArray<double>&) {}
