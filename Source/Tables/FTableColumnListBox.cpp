/*
 * Hands resizing, scrolling, key presses, row drawing, clicks and deactivation to SListBox
 * unchanged. Its setters store the editor, the popup and two strings, while requests for column
 * data are answered with null, false, 0 or an empty string. Callers should therefore test the
 * result before they use an output argument, as some of these are left as they were passed in.
 */
#include "Source/Tables/FTableColumnListBox.h"

#include "SClass/Strings/SXMLElement.h"

// Has no closing bracket, so it matches just the beginning of an element's tag, not a whole one.
const char* const kColumnNameID = "<Column";

FTableColumnListBox::FTableColumnListBox(LStream* inStream) : SListBox(inStream) { InitColumnList(); }

FTableColumnListBox::FTableColumnListBox(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo)
    : SListBox(inPaneInfo, inViewInfo)
{
    InitColumnList();
}

FTableColumnListBox::~FTableColumnListBox() = default;

// Both constructors run this after the base is built, so boxes read from a stream and boxes made
// in code start with the same double-click message.
void FTableColumnListBox::InitColumnList() { fDblClickMsg = 0; }
// Stores the pointer it is given and makes no copy of the editor; the popup setter below does
// likewise.
void FTableColumnListBox::SetParent(FTableEditor* editor) { fParent = editor; }
void FTableColumnListBox::SetAttributePopup(SPopupMenu* popup) { fAttributePopup = popup; }
void FTableColumnListBox::SetData(SXMLElement*) {}
// Overwrites the caller's pointer with null, so anything it pointed to must be held elsewhere
// before the call.
void FTableColumnListBox::GetData(SXMLElement*& table) { table = nullptr; }
void FTableColumnListBox::SetIterationAttribute(const SString& attribute) { fIterationAttribute = attribute; }
void FTableColumnListBox::SetDiscriminator(const SString& discriminator) { fDiscriminator = discriminator; }
void FTableColumnListBox::InsertKeyword(SString&, FSample*) {}
void FTableColumnListBox::InsertNodeAt(FAnalysisNode*, short) {}
void FTableColumnListBox::InsertRowXML(SXMLElement&) {}
// Flavour 0 stands for no match, in line with ItemIsAcceptable, which turns down every dragged
// item.
FlavorType FTableColumnListBox::FindGoodNodeFlavor(DragReference, ItemReference) { return 0; }
// Row numbers are not negative, so -1 marks that no insertion row is set.
void FTableColumnListBox::CleanInsertionLine() { fInsertionRow = -1; }
void FTableColumnListBox::StartEditing(SInt32) {}
void FTableColumnListBox::FinishEditing() {}
void FTableColumnListBox::UpdateEditField() {}
void FTableColumnListBox::PositionEditField() {}
void FTableColumnListBox::DeleteSelection() {}
void FTableColumnListBox::DoContextualMenu(const SMouseDownEvent&, long) {}
SInt16 FTableColumnListBox::GetColWidth(SInt16) { return 0; }
SString FTableColumnListBox::GetColumnLabel(SInt16) { return SString(); }
void FTableColumnListBox::ComputeTabStops() {}
void FTableColumnListBox::ConvertStatName(SString&) {}
// Leaves the element untouched, unlike the pointer overload below, which sets its output to null;
// in both, false says there is nothing to read.
bool FTableColumnListBox::GetNthElementAsXML(SInt32, SXMLElement&) { return false; }
bool FTableColumnListBox::GetNthElementAsXML(SInt32, SXMLElement*& out)
{
    out = nullptr;
    return false;
}
void FTableColumnListBox::SetNthElementFromXML(SInt32, SXMLElement*) {}
// The string keeps its earlier content, so only the return value tells that no attribute was
// delivered.
bool FTableColumnListBox::GetAttributeForNthRow(SInt32, const char*, SString&) { return false; }
void FTableColumnListBox::SetAttributeForNthRow(SInt32, const char*, SString) {}
void FTableColumnListBox::ItemChanged() {}
// Takes the number from RowCount on each call, so there is no second count to keep up to date.
SInt32 FTableColumnListBox::CountRows() const { return RowCount(); }
void FTableColumnListBox::ExtractIdentifiers(SXMLElement&, SString&, SString&, SString&, SString&, SString&) {}
void FTableColumnListBox::ReferencedColumns(const SString&, SStringArray&) {}
void FTableColumnListBox::ColumnsReferringTo(SString&, SStringArray&) {}
void FTableColumnListBox::AllDependents(SStringArray&, SString&) {}
void FTableColumnListBox::UniqueUnreferencedColumnNames(SStringArray&, SString&) {}
// This and the other forwarding overrides add nothing of their own; code added to one should keep
// the SListBox call, or the box loses that behaviour.
void FTableColumnListBox::ResizeFrameBy(SInt16 w, SInt16 h, Boolean r) { SListBox::ResizeFrameBy(w, h, r); }
void FTableColumnListBox::ScrollImageBy(SInt32 l, SInt32 t, Boolean r) { SListBox::ScrollImageBy(l, t, r); }
Boolean FTableColumnListBox::ItemIsAcceptable(DragReference, ItemReference) { return false; }
void FTableColumnListBox::InsideDropArea(DragReference) {}
void FTableColumnListBox::AddSelectionToDrag(DragReference) {}
Boolean FTableColumnListBox::HandleKeyPress(const EventRecord& e) { return SListBox::HandleKeyPress(e); }
void FTableColumnListBox::DoTypeSelection(const EventRecord&) {}
void FTableColumnListBox::DrawRow(SInt32 r, SInt16 m) { SListBox::DrawRow(r, m); }
void FTableColumnListBox::UnhiliteDropArea(DragReference d) { SListBox::UnhiliteDropArea(d); }
void FTableColumnListBox::ClickSelf(const SMouseDownEvent& e) { SListBox::ClickSelf(e); }
void FTableColumnListBox::DeactivateSelf() { SListBox::DeactivateSelf(); }
void FTableColumnListBox::DrawSelf() { SListBox::DrawSelf(); }
void FTableColumnListBox::WriteRow(DataListElement&, SXMLElement*) {}
void FTableColumnListBox::RefreshTitleBar() {}
