#pragma once
// The XML vocabulary of a table definition: the "Table" element, its
// "Column"s with their formats, the summary statistics and their group
// constraints. The table editor reads and writes it; the analysis nodes
// write the columns they hand the editor; made tables read the summaries.
#include "Platform/Toolbox/MacTypes.h"

class SString;
class SXMLElement;
struct SampleIDT;

extern const char* const XMLElem_TE_Table;                  // "Table"
extern const char* const XMLAttr_TE_Name;                   // "name"
extern const char* const XMLAttr_TE_Type;                   // "type"
extern const char* const XMLAttr_TE_Flags;                  // "flags"
extern const char* const XMLAttr_TE_Iterator;               // "iterator"
extern const char* const XMLAttr_TE_Discriminator;          // "discriminator"
extern const char* const XMLAttr_TE_Group;                  // "iterationGroup"

extern const char* const XMLElem_TE_Column;                 // "Column"
extern const char* const XMLAttr_TE_CO_Name;                // "name"
extern const char* const XMLAttr_TE_CO_ValueType;           // "valueType"
extern const char* const XMLAttr_TE_CO_ValueTypes[];        // the four kinds, in index order
extern const char* const XMLValue_TE_CO_Keyword;            // "Keyword"
extern const char* const XMLValue_TE_CO_Statistic;          // "Statistic"
extern const char* const XMLValue_TE_CO_Attribute;          // "Attribute"
extern const char* const XMLValue_TE_CO_Formula;            // "Formula"
// The statistic kind as the analysis nodes' columns spell it (kinds are
// read without regard to case).
extern const char* const XMLValue_TE_CO_StatisticOfNode;    // "statistic"
extern const char* const XMLAttr_TE_CO_KeywordName;         // "keyword"
extern const char* const XMLAttr_TE_CO_Gate;                // "subset"
extern const char* const XMLAttr_TE_CO_Statistic;           // "statistic"
extern const char* const XMLAttr_TE_CO_Parameter;           // "parameter"
extern const char* const XMLAttr_TE_CO_Stain;               // "stain"
extern const char* const XMLAttr_TE_CO_AttributeName;       // "attribute"
extern const char* const XMLAttr_TE_CO_FormulaExpression;   // "expression"
extern const char* const XMLAttr_TE_CO_BlankInputIsError;   // "blankInputIsError"
extern const char* const XMLAttr_TE_CO_Hidden;              // "hidden"
extern const char* const XMLAttr_TE_CO_Control;             // "control"
extern const char* const XMLAttr_TE_CO_SigFigs;             // "signficantFigures" (sic)
// The sample's identity: a child element, or an attribute of a node's column.
extern const char* const XMLElem_TE_CO_Sample;              // "SampleID"
extern const char* const XMLElem_TE_CO_Formatting;          // "Formatting"

extern const char* const XMLElem_TE_CF_Specification;       // "Specification"
extern const char* const XMLAttr_TE_CF_BasisType;           // "BasisValue"
extern const char* const XMLValue_TE_CF_BasisTScore;        // "TScore"
extern const char* const XMLAttr_TE_CF_Comparator;          // "comparator"
extern const char* const XMLValue_TE_CF_Comparators[];      // "Equal" ... "NotBetween"
extern const char* const XMLAttr_TE_CF_FirstValue;          // "firstValue"
extern const char* const XMLAttr_TE_CF_SecondValue;         // "secondValue"
extern const char* const XMLAttr_TE_CF_Bold;                // "useBold"
extern const char* const XMLAttr_TE_CF_Italic;              // "useItalic"
extern const char* const XMLAttr_TE_CF_TextColor;           // "textColor"
extern const char* const XMLAttr_TE_CF_CellColor;           // "backgroundColor"

extern const char* const XMLElem_TE_SS_SummaryStatistics;   // "SummaryStatistics"
extern const char* const XMLElem_TE_SS_Statistic;           // "Statistic"
extern const char* const XMLAttr_TE_SS_StatType;            // "type"
extern const char* const XMLAttr_TE_SS_StatName;            // "name"
extern const char* const XMLAttr_TE_SS_StatValue;           // "value"
extern const char* const XMLElem_TE_SS_Group;               // "Group"
extern const char* const XMLAttr_TE_SS_GroupName;           // "name"
extern const char* const XMLElem_TE_Gr_Constraint;          // "Constraint"
extern const char* const XMLAttr_TE_GC_ColumnName;          // "columnName"
extern const char* const XMLAttr_TE_GC_Comparator;          // "comparator"
extern const char* const XMLValue_TE_GC_Comparators[];      // "Equal" ... "NotContains"
extern const char* const XMLAttr_TE_GC_Value;               // "value"

// Number of entries of the lists above.
constexpr SInt32 kTableColumnValueTypeCount = 4;
constexpr SInt32 kTableFormatComparatorCount = 8;
constexpr SInt32 kTableGroupComparatorCount = 8;

// A new "Column" of a statistic for the sample id (a "SampleID" attribute),
// kind, subset, statistic and parameter in that order; the caller owns it.
SXMLElement* NewTableStatisticColumn(const SampleIDT& id, const char* kind, const SString& subset,
                                     const SString& statistic, const SString& parameter);
