// Making a table window from a table definition.
#include "Source/Tables/FTableEditor.h"

void FTableEditor::MakeTable(SInt32) {}

// The null result means that no sample was found for the iteration; the six strings keep what the
// caller put in them.
FSample* FTableEditor::GetIterationSample(SampleIDT, bool, SString&, SString&, SString&, SString&,
                                          SString&, SString&)
{
    return nullptr;
}

void FTableEditor::RecordBatchIDs(SInt32) {}

// Only the flag is written. The string is left alone, so its contents count as a column name only
// when the flag is true.
void FTableEditor::GetColumnName(SXMLElement*, SString&, bool& named)
{
    named = false;
}

void FTableEditor::FillTextPieceInfo(QYMLPieceInfo&, char*&, FTableViewer*,
                                     FPopulationNode*& population)
{
    population = nullptr;
}

// 0 ranks any two elements as equal, so a sort using this comparator has no order to impose.
SInt32 FTableFormulaComparator::Compare(const void*, const void*, UInt32, UInt32) const
{
    return 0;
}
