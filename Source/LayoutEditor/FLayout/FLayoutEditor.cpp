/*
 * Ties a layout document to its workspace and its view. Editor and view point at each other:
 * SetLayoutView makes both links and the destructor undoes the view's. Record, stream and dirty
 * handling pass to SLayoutEditor, while the other hooks do nothing or return null, false or a
 * fixed number.
 */
#include "Source/LayoutEditor/FLayout/FLayoutEditor.h"

#include "Platform/Framework/LArray.h"
#include "SClass/ObjectDrawing/ObDraw.h"
#include "Source/LayoutEditor/FLayout/FLayoutView.h"

FLayoutEditor::FLayoutEditor(LCommander* super, FWorkspace* workspace) : SLayoutEditor(super), fWorkspace(workspace) {}

FLayoutEditor::~FLayoutEditor()
{
    // The view's pointer is cleared only while it names this editor. A view since given to another
    // editor keeps that link.
    if (fLayoutView != nullptr && fLayoutView->GetLayoutEditor() == this) fLayoutView->SetLayoutEditor(nullptr);
}

void FLayoutEditor::FinishCreateSelf() {}
bool FLayoutEditor::EnsureWindows() { return false; }
void FLayoutEditor::Select() {}
void FLayoutEditor::Show() {}

// Goes to LDocument by name, past any version in SLayoutEditor.
StringPtr FLayoutEditor::GetDescriptor(Str255 outDescriptor) const { return LDocument::GetDescriptor(outDescriptor); }

void FLayoutEditor::SetWindowName(const SString& name) { SLayoutEditor::SetWindowName(name); }

FLayoutView* FLayoutEditor::GetLayoutView() const { return fLayoutView; }

void FLayoutEditor::SetLayoutView(FLayoutView* view)
{
    fLayoutView = view;
    // The view learns its editor here; the destructor later compares against that pointer.
    if (view != nullptr) view->SetLayoutEditor(this);
}

LView* FLayoutEditor::GetScrollView() { return nullptr; }

// The class name is needed in these forwarding calls: without it each would call itself without
// end.
void FLayoutEditor::SetDirty(bool dirty) { SLayoutEditor::SetDirty(dirty); }
SInt32 FLayoutEditor::UpdateRecord(bool) { return -1; }
void FLayoutEditor::SetData(Handle data) { SLayoutEditor::SetData(data); }
void FLayoutEditor::PackRecord(Handle) {}
// The buffer is not read; the result depends on the length alone, so 96 gives 100.
SInt32 FLayoutEditor::UnpackRecord(char*, SInt32 length) { return length + 4; }
void FLayoutEditor::AddRecord(bool isNew, SInt16 kind) { SLayoutEditor::AddRecord(isNew, kind); }
void FLayoutEditor::InitializeRecord() {}
void FLayoutEditor::DeleteRecord(SInt32 row) { SLayoutEditor::DeleteRecord(row); }
void FLayoutEditor::WriteFields(bool clear) { SLayoutEditor::WriteFields(clear); }
void FLayoutEditor::ReadFields() { SLayoutEditor::ReadFields(); }
void FLayoutEditor::LinkTextFieldsToEditList(SEditListView* list) { SLayoutEditor::LinkTextFieldsToEditList(list); }
void FLayoutEditor::ClearUndoBuffer() {}

void FLayoutEditor::Write(SCommonStreamIO& stream) { SLayoutEditor::Write(stream); }
void FLayoutEditor::Read(SCommonStreamIO& stream) { SLayoutEditor::Read(stream); }
SXMLElement* FLayoutEditor::StreamToXML() { return nullptr; }
// Only the presence of an element decides the result; null gives false.
bool FLayoutEditor::StreamFromXML(SXMLElement* element) { return element != nullptr; }
SXMLElement* FLayoutEditor::GetSingleLayoutAsXML(SInt32) { return nullptr; }
void FLayoutEditor::AddReferencedSamples(SampleIDTArray&) {}
void FLayoutEditor::AddReferencedSamples(SInt16, SampleIDTArray&) {}
SXMLElement* FLayoutEditor::GetLayoutAsXML(SInt16) { return nullptr; }
SInt32 FLayoutEditor::MakeRecordFromXML(SXMLElement*) { return -1; }
void FLayoutEditor::AddNewLayoutFromXML(SXMLElement*) {}

// The record is left untouched, so after false the caller must not rely on values it did not set
// itself.
bool FLayoutEditor::GetState(const SString&, LayoutInfoRec&) { return false; }
void FLayoutEditor::SetState(const SString&, LayoutInfoRec&) {}
void FLayoutEditor::SetState(const SString&, LayoutInfoRec&, bool) {}

// This and the two creators below return null, so test the result before attaching it to a chart
// item.
FLegendItem* FLayoutEditor::CreateOverlayLegend(FChartItem*) { return nullptr; }
FAnnotationItem* FLayoutEditor::CreateAnnotationItem(FChartItem*) { return nullptr; }
FLEItemStatTable* FLayoutEditor::CreateStatTableItem(FChartItem*) { return nullptr; }

void FLayoutEditor::StatisticChanged(FAnalysisNode*) {}
void FLayoutEditor::NodesAddedToWS() {}
void FLayoutEditor::CompensationChanged(FSample*) {}
void FLayoutEditor::GroupChanged() {}

void FLayoutEditor::ChangeMagnification(SInt32, void*) {}
void FLayoutEditor::SetPageBreaks(SInt32) {}
void FLayoutEditor::SetScaleToPage(bool) {}
bool FLayoutEditor::GetForcePlaceholders() { return SLayoutEditor::GetForcePlaceholders(); }
void FLayoutEditor::ForcePlaceHolders(bool force) { SLayoutEditor::ForcePlaceHolders(force); }

void FLayoutEditor::ExecuteTask(TaskInput&, TaskOutput&) {}
SInt32 FLayoutEditor::SampleLoaded(TaskInput&) { return kTaskNeedsNoEvents; }
void FLayoutEditor::ExecutorSamples(TaskInput&, TSArray<FSample*>&) {}
// Takes over the handle and disposes of it at once. The caller must neither use it nor dispose of
// it after this call.
void FLayoutEditor::PostEditorTask(UInt32, Handle data) { DisposeHandle(data); }

// Neither the constructor nor the destructor calls the editor, so a null pointer is accepted and
// the editor may go first.
StForcePlaceHolder::StForcePlaceHolder(FLayoutEditor* editor) : fEditor(editor), fWasForced(0) {}
StForcePlaceHolder::~StForcePlaceHolder() = default;
