/*
 * Defines the XML names used for table definitions and the document methods of the table editor.
 * Commands, messages, descriptors and the dirty state go straight on to SRecListDocument. The
 * record, drag and XML methods answer with fixed values, so a caller has to test for them: null
 * for no element or view, -1 for no record made, 0 for no columns. Where a method has output
 * strings or arrays and no result, it may leave them exactly as they were passed in.
 */
#include "Source/Tables/FTableEditor.h"

#include "SClass/Strings/SXMLElement.h"

// The header declares this constant extern, which gives it external linkage. A namespace-scope
// const without such a declaration stays local to this source file, so using one elsewhere needs
// an extern line in a header as well.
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
// Holds the same four words as the single constants above, in the same order, so an index and a
// word can stand for each other: index 2 is "Attribute". Reordering the entries changes the
// meaning of every index in use.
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
// The first six entries agree with XMLValue_TE_GC_Comparators, but the last two do not. Keep the
// order, since a position in the array is what ties a number to its word.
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
// Indexes 0 to 5 mean the same as in XMLValue_TE_CF_Comparators. Index 6 is "Contains" here but
// "Between" there, and 7 is "NotContains" against "NotBetween", so an index from one list must not
// be used on the other.
const char* const XMLValue_TE_GC_Comparators[] = {"Equal", "NotEqual", "Greater", "GreaterOrEqual",
                                                  "Less", "LessOrEqual", "Contains", "NotContains"};
const char* const XMLAttr_TE_GC_Value = "value";

const char* const XMLElem_TE_TableAsScrap = "TableAsScrap";

// Unlike the character pointers above, these two are objects constructed during static
// initialisation. A static initialiser in another source file may run earlier and must not depend
// on them.
const SString kColumnNameID("<Column");
const SString kColumnIdentifier("Column_");

// One flag shared by all editors rather than one per document, so setting it for one table is seen
// by every other editor.
bool FTableEditor::sTableIsBuilding = false;

// The element is not read, so null is accepted and the answer does not depend on its attributes.
SInt16 GetTableColumnValueType(SXMLElement*) { return kTableColumnKeyword; }

// The workspace is kept as a plain pointer and is not deleted with the editor. It has to stay
// alive for as long as the editor uses it.
FTableEditor::FTableEditor(LCommander* super, FWorkspace* workspace)
    : SRecListDocument(super), fWorkspace(workspace)
{
}

FTableEditor::~FTableEditor() = default;

void FTableEditor::FinishCreateSelf() {}
void FTableEditor::SetWindowName(const SString&) {}
StringPtr FTableEditor::GetDescriptor(Str255 outDescriptor) const
{
    return SRecListDocument::GetDescriptor(outDescriptor);
}
// True lets the quit go ahead. No question about saving is asked here, whatever save option is
// passed.
Boolean FTableEditor::AttemptQuitSelf(SInt32) { return true; }
void FTableEditor::SetDirty(bool dirty) { SRecListDocument::SetDirty(dirty); }
void FTableEditor::CheckDirty() {}
// No command is taken here; the result of SRecListDocument tells the caller whether the command
// was handled.
Boolean FTableEditor::ObeyCommand(CommandT command, void* param)
{
    return SRecListDocument::ObeyCommand(command, param);
}
void FTableEditor::FindCommandStatus(CommandT command, Boolean& outEnabled, Boolean& outUsesMark,
                                     UInt16& outMark, Str255 outName)
{
    SRecListDocument::FindCommandStatus(command, outEnabled, outUsesMark, outMark, outName);
}
void FTableEditor::ListenToMessage(MessageT message, void* param)
{
    SRecListDocument::ListenToMessage(message, param);
}
void FTableEditor::DoIt() {}
void FTableEditor::DoIt(SInt32) {}
void FTableEditor::DoOptions() {}
void FTableEditor::KeywordDialog() {}
void FTableEditor::PackRecord(Handle) {}
// The result is the given length plus 4, so a length of 20 gives 24. The bytes themselves are not
// read, and the length must be at least 4 below the SInt32 maximum for the sum to fit.
SInt32 FTableEditor::UnpackRecord(char*, SInt32 length) { return length + 4; }
void FTableEditor::AddRecord(bool blank, SInt16 position) { SRecListDocument::AddRecord(blank, position); }
void FTableEditor::InitializeRecord() {}
// Replaces whatever the string held. The name is the same on each call, so a caller that needs
// distinct row names has to make them distinct itself.
void FTableEditor::GetDefaultRowName(SString& name) { name.Assign("Table"); }
void FTableEditor::WriteFields(bool) {}
void FTableEditor::ReadFields() {}
void FTableEditor::LinkTextFieldsToEditList(SEditListView*) {}
LView* FTableEditor::GetScrollView() { return nullptr; }
void FTableEditor::PostCheckForDrops() {}
void FTableEditor::AddDragInfo(SInt32, DragReference, ItemReference) {}
// Refuses each dragged item without looking at its contents; the two drop handlers below likewise
// take nothing from a drag.
bool FTableEditor::ListItemIsAcceptable(DragReference, ItemReference) { return false; }
void FTableEditor::ListDragReceive(DragReference) {}
void FTableEditor::HandleDrop(void*) {}
void FTableEditor::Write(SCommonStreamIO&) {}
void FTableEditor::Read(SCommonStreamIO&) {}
// Each call allocates a separate element with no children or attributes added here, so deleting
// one result does not affect another.
SXMLElement* FTableEditor::StreamToXML() { return new SXMLElement(SStringSt("TableEditor"), 0); }
// The element is only compared with null. It is neither read nor kept, so the caller may delete it
// straight after the call.
SInt32 FTableEditor::StreamFromXML(SXMLElement* element) { return element != nullptr ? 1 : 0; }
void FTableEditor::ConvertOldRecord(Handle&) {}
SXMLElement* FTableEditor::GetRecordAsXML(DataListElement&, bool) { return nullptr; }
SXMLElement* FTableEditor::GetRecordAsXML(SInt32, bool, bool) { return nullptr; }
// The array is not cleared. If it already held two pointers it still holds them afterwards, so the
// returned 0 is the number to go by, not the size of the array.
SInt32 FTableEditor::GetPointersToColumns(SXMLElement*, TSArray<SXMLElement*>&) { return 0; }
// -1 means that no record was made, so the result must be tested before it is used as a row.
SInt32 FTableEditor::MakeRecordFromXML(SXMLElement*) { return -1; }
SXMLElement* FTableEditor::GetTableAsXML(SInt16) { return nullptr; }
void FTableEditor::AddNewTableFromXML(SXMLElement*) {}
void FTableEditor::AddReferencedSamples(SampleIDTArray&) {}
void FTableEditor::AddReferencedSamples(SInt16, SampleIDTArray&) {}
void FTableEditor::FactoryDefaultFormatting(SString& text) { text.Assign(""); }
void FTableEditor::AddDefaultColumnFormatting(SXMLElement*, FTableEditor*) {}
// This marker, the discriminator "1" below and the null group with n = 1 from
// GetIterationByNthInfo describe one and the same default. Change them together, or callers that
// combine them get answers that disagree.
void FTableEditor::GetIterationAttribute(SString& iterator) { iterator.Assign("*IterateByNth*"); }
void FTableEditor::GetDiscriminator(SString& discriminator) { discriminator.Assign("1"); }
void FTableEditor::SetIterationAttribute(const SString&) {}
void FTableEditor::SetDiscriminator(const SString&) {}
// None of the four strings is assigned, so the caller should give them their starting values
// before the call.
void FTableEditor::GetAdditionalTableInformation(SString&, SString&, SString&, SString&) {}
void FTableEditor::SetAdditionalTableInformation(SString&, SString&, SString&) {}
void FTableEditor::SetSummaryStats(SString&) {}
// Both outputs are assigned on every call, so the caller need not initialise them. The null group
// has to be tested before use.
void FTableEditor::GetIterationByNthInfo(FGroup*& group, SInt32& n)
{
    group = nullptr;
    n = 1;
}
void FTableEditor::GetLayoutText(SInt32, LArray&, LArray&, SStringArray&) {}
