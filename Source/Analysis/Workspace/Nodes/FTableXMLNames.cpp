/*
 * Defines the text of each XML name that the header declares, plus one builder that puts some of
 * them to use. The names come in families: the table itself, its columns, conditional formats, and
 * summary statistics with their groups and constraints. Three of the definitions are arrays whose
 * positions carry meaning, and their lengths are stated separately in the header.
 * NewTableStatisticColumn draws on the column family to assemble a finished element and hands it
 * over to its caller.
 */
#include "Source/Analysis/Workspace/Nodes/FTableXMLNames.h"

#include "SClass/Strings/SString.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Data/Parameters/SampleIDT.h"

#include <memory>

// A const at namespace scope is private to its source file unless an extern declaration comes
// first, so the header must stay included above these definitions or other files will fail to
// link.
const char* const XMLElem_TE_Table = "Table";
const char* const XMLAttr_TE_Name = "name";
const char* const XMLAttr_TE_Type = "type";
const char* const XMLAttr_TE_Flags = "flags";
const char* const XMLAttr_TE_Iterator = "iterator";
const char* const XMLAttr_TE_Discriminator = "discriminator";
const char* const XMLAttr_TE_Group = "iterationGroup";

const char* const XMLElem_TE_Column = "Column";
const char* const XMLAttr_TE_CO_Name = "name";
const char* const XMLAttr_TE_CO_ValueType = "valueType";
const char* const XMLValue_TE_CO_Keyword = "Keyword";
const char* const XMLValue_TE_CO_Statistic = "Statistic";
const char* const XMLValue_TE_CO_Attribute = "Attribute";
const char* const XMLValue_TE_CO_Formula = "Formula";
const char* const XMLValue_TE_CO_StatisticOfNode = "statistic";
// The position in this list is the kind's index, so "Keyword" is 0 and "Formula" is 3. The texts
// repeat the four capitalised XMLValue_TE_CO_ constants above; change both together, and
// kTableColumnValueTypeCount if the length changes.
const char* const XMLAttr_TE_CO_ValueTypes[] = {"Keyword", "Statistic", "Attribute", "Formula"};
const char* const XMLAttr_TE_CO_KeywordName = "keyword";
const char* const XMLAttr_TE_CO_Gate = "subset";
const char* const XMLAttr_TE_CO_Statistic = "statistic";
const char* const XMLAttr_TE_CO_Parameter = "parameter";
const char* const XMLAttr_TE_CO_Stain = "stain";
const char* const XMLAttr_TE_CO_AttributeName = "attribute";
const char* const XMLAttr_TE_CO_FormulaExpression = "expression";
const char* const XMLAttr_TE_CO_BlankInputIsError = "blankInputIsError";
const char* const XMLAttr_TE_CO_Hidden = "hidden";
const char* const XMLAttr_TE_CO_Control = "control";
const char* const XMLAttr_TE_CO_SigFigs = "signficantFigures";
const char* const XMLElem_TE_CO_Sample = "SampleID";
const char* const XMLElem_TE_CO_Formatting = "Formatting";

const char* const XMLElem_TE_CF_Specification = "Specification";
const char* const XMLAttr_TE_CF_BasisType = "BasisValue";
const char* const XMLValue_TE_CF_BasisTScore = "TScore";
const char* const XMLAttr_TE_CF_Comparator = "comparator";
// Indices 0 to 5 match the group constraint list below, but 6 and 7 mean "Between" and
// "NotBetween" here, so an index from one list must not be looked up in the other.
const char* const XMLValue_TE_CF_Comparators[] = {"Equal", "NotEqual", "Greater", "GreaterOrEqual",
                                                  "Less", "LessOrEqual", "Between", "NotBetween"};
const char* const XMLAttr_TE_CF_FirstValue = "firstValue";
const char* const XMLAttr_TE_CF_SecondValue = "secondValue";
const char* const XMLAttr_TE_CF_Bold = "useBold";
const char* const XMLAttr_TE_CF_Italic = "useItalic";
const char* const XMLAttr_TE_CF_TextColor = "textColor";
const char* const XMLAttr_TE_CF_CellColor = "backgroundColor";

const char* const XMLElem_TE_SS_SummaryStatistics = "SummaryStatistics";
const char* const XMLElem_TE_SS_Statistic = "Statistic";
const char* const XMLAttr_TE_SS_StatType = "type";
const char* const XMLAttr_TE_SS_StatName = "name";
const char* const XMLAttr_TE_SS_StatValue = "value";
const char* const XMLElem_TE_SS_Group = "Group";
const char* const XMLAttr_TE_SS_GroupName = "name";
const char* const XMLElem_TE_Gr_Constraint = "Constraint";
const char* const XMLAttr_TE_GC_ColumnName = "columnName";
const char* const XMLAttr_TE_GC_Comparator = "comparator";
// Index 6 is "Contains" in this list. Its length is kept by hand in kTableGroupComparatorCount.
const char* const XMLValue_TE_GC_Comparators[] = {"Equal", "NotEqual", "Greater", "GreaterOrEqual",
                                                  "Less", "LessOrEqual", "Contains", "NotContains"};
const char* const XMLAttr_TE_GC_Value = "value";

SXMLElement* NewTableStatisticColumn(const SampleIDT& id, const char* kind, const SString& subset,
                                     const SString& statistic, const SString& parameter)
{
    // The smart pointer frees the half-built element if one of the calls below throws.
    auto column = std::make_unique<SXMLElement>(SString(XMLElem_TE_Column), 1);
    id.StreamToXML(XMLElem_TE_CO_Sample, column.get());
    // The kind is written exactly as passed, with no check against the list of value types.
    column->AddAttribute(XMLAttr_TE_CO_ValueType, SString(kind));
    column->AddAttribute(XMLAttr_TE_CO_Gate, subset);
    column->AddAttribute(XMLAttr_TE_CO_Statistic, statistic);
    column->AddAttribute(XMLAttr_TE_CO_Parameter, parameter);
    // Gives up ownership without deleting, so the caller must free the element.
    return column.release();
}
