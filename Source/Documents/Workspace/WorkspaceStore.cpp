// The workspace's stored forms as a collaborator: its making, and the
// workspace's operations on its stored forms handed to it.
#include "Source/Documents/Workspace/WorkspaceStore.h"

#include "Source/Documents/Workspace/FWorkspaceUndo.h"

// Hands the workspace's reading, saving, XML, undo and autosave calls to the store object it holds
// in fStore. Each FWorkspace method here passes its arguments on unchanged and gives back the
// store's result, so behaviour is changed in the store and not in these bodies. The store in turn
// keeps a reference to its workspace, bound here and not used yet, so the workspace must outlive
// it. The methods use fStore without a test, so it has to be set before the first of them is
// called.
WorkspaceStore::WorkspaceStore(FWorkspace& workspace) : fWs(workspace) {}

// Defined after FWorkspaceUndo.h is included, so the types declared there are complete where the
// members are destroyed.
WorkspaceStore::~WorkspaceStore() = default;

// ---- FWorkspace: its stored forms are the store's ----

bool FWorkspace::ReadWorkspace() { return fStore->ReadWorkspace(); }
// The part name goes on as a bare pointer and is not copied here.
void FWorkspace::NoteReadPlace(const char* inPart, SInt32 inNumber) { fStore->NoteReadPlace(inPart, inNumber); }
void FWorkspace::NoteReadPlaceName(const SString& inName) { fStore->NoteReadPlaceName(inName); }
void FWorkspace::NoteReadPlaceDetail(const char* inDetail) { fStore->NoteReadPlaceDetail(inDetail); }
void FWorkspace::NotifyAboutReadRecord(const char* inDone, const char* inWhat)
{
    fStore->NotifyAboutReadRecord(inDone, inWhat);
}
void FWorkspace::Read() { fStore->Read(); }
void FWorkspace::ReadWorkspaceSection(SCommonStreamIO& stream, bool snapshot)
{
    fStore->ReadWorkspaceSection(stream, snapshot);
}
// The stream is passed as a pointer, null included; what null means is up to the store.
void FWorkspace::Write(SCommonStreamIO* stream) { fStore->Write(stream); }
void FWorkspace::AssignStreamCompressions(bool assign, SCommonStreamIO* stream)
{
    fStore->AssignStreamCompressions(assign, stream);
}
bool FWorkspace::MarkAsOpen() { return fStore->MarkAsOpen(); }
void FWorkspace::MarkAsNotOpen() { fStore->MarkAsNotOpen(); }
void FWorkspace::UpdateVersionList() { fStore->UpdateVersionList(); }
void FWorkspace::WriteWorkspaceFile(SCommonStreamIO& stream, bool inTemplate)
{
    fStore->WriteWorkspaceFile(stream, inTemplate);
}
void FWorkspace::SaveAsXML() { fStore->SaveAsXML(); }
// The argument picks the overload: a file spec with a duplicate status, an open stream, or nothing
// at all. Each reaches the store's overload of the same shape.
void FWorkspace::SaveAsXML(FSSpec& spec, DuplicateFileStatus status) { fStore->SaveAsXML(spec, status); }
void FWorkspace::SaveAsXML(SCommonStreamIO& stream) { fStore->SaveAsXML(stream); }
void FWorkspace::ReadXML(FSSpec* spec) { fStore->ReadXML(spec); }
// Shares its name with the setter that takes a UInt8. A bare 0 would convert equally well to
// either parameter and not compile, so a zero version has to be written as a UInt8.
void FWorkspace::SetXMLVersion(SXMLElement* root) { fStore->SetXMLVersion(root); }
void FWorkspace::SaveWorkspace(bool inTemplate, bool inFileVersioning)
{
    fStore->SaveWorkspace(inTemplate, inFileVersioning);
}
// Gives the caller a bool to act on, where SaveWorkspace returns nothing.
bool FWorkspace::SaveWorkspaceToFile(bool inTemplate, bool inFileVersioning)
{
    return fStore->SaveWorkspaceToFile(inTemplate, inFileVersioning);
}
void FWorkspace::DoSave() { fStore->DoSave(); }
Boolean FWorkspace::AskSaveAs(FSSpec& outSpec, Boolean inRecordAE) { return fStore->AskSaveAs(outSpec, inRecordAE); }
void FWorkspace::DoAESave(FSSpec& inSpec, OSType inFileType) { fStore->DoAESave(inSpec, inFileType); }
void FWorkspace::HandleAESave(const WorkspaceSaveEvent& inEvent) { fStore->HandleAESave(inEvent); }
void FWorkspace::DoAEClose(WorkspaceSaveEvent& inEvent) { fStore->DoAEClose(inEvent); }
void FWorkspace::SaveAsTemplate() { fStore->SaveAsTemplate(); }
void FWorkspace::SaveAsToRemoteURL() { fStore->SaveAsToRemoteURL(); }
void FWorkspace::SetRemoteURL(const SString& inURL) { fStore->SetRemoteURL(inURL); }
SInt32 FWorkspace::OpenFile(FSSpec& inSpec) { return fStore->OpenFile(inSpec); }
void FWorkspace::DoRevert() { fStore->DoRevert(); }
bool FWorkspace::NextVersionName(SString& outName) const { return fStore->NextVersionName(outName); }
// The two names are pointers and pass through as they are, null included.
void FWorkspace::SaveWorkspaceToHandle(bool inTemplate, bool inFileVersioning, const QYCFString* inUndoName,
                                       const QYCFString* inRedoName, bool inTopOfStack)
{
    fStore->SaveWorkspaceToHandle(inTemplate, inFileVersioning, inUndoName, inRedoName, inTopOfStack);
}
void FWorkspace::ReadWorkspaceFromHandle(UndoRedoActionType inAction) { fStore->ReadWorkspaceFromHandle(inAction); }
void FWorkspace::ReadFromHandle(SCommonStreamIO& inStream) { fStore->ReadFromHandle(inStream); }
// The prefix and suffix methods come in write and read pairs over a stream; a change to what one
// of a pair handles in the store needs the matching change in the other.
void FWorkspace::WriteHandleSpecificPrefixData(SCommonStreamIO& inStream)
{
    fStore->WriteHandleSpecificPrefixData(inStream);
}
void FWorkspace::ReadHandleSpecificPrefixData(SCommonStreamIO& inStream)
{
    fStore->ReadHandleSpecificPrefixData(inStream);
}
void FWorkspace::WriteHandleSpecificSuffixData(SCommonStreamIO& inStream)
{
    fStore->WriteHandleSpecificSuffixData(inStream);
}
void FWorkspace::ReadHandleSpecificSuffixData(SCommonStreamIO& inStream)
{
    fStore->ReadHandleSpecificSuffixData(inStream);
}
// The workspace returned is the store's answer, not necessarily this object, so a caller should go
// on with the returned pointer.
FWorkspace* FWorkspace::DoUndoRedoWorkspace(UndoRedoActionType inAction)
{
    return fStore->DoUndoRedoWorkspace(inAction);
}
void FWorkspace::SaveUndoStep(const char* inUndoKey, const char* inRedoKey)
{
    fStore->SaveUndoStep(inUndoKey, inRedoKey);
}
// The callable is taken by value and moved on, which spares a second copy of whatever it captured.
void FWorkspace::ScheduleUndoRedo(UndoRedoActionType inAction, std::function<void(FWorkspace*)> then)
{
    fStore->ScheduleUndoRedo(inAction, std::move(then));
}
FWorkspace* FWorkspace::UndoLastChange() { return fStore->UndoLastChange(); }
FWorkspace* FWorkspace::RedoLastChange() { return fStore->RedoLastChange(); }
bool FWorkspace::Undoable(SString& outName) { return fStore->Undoable(outName); }
bool FWorkspace::Redoable(SString& outName) { return fStore->Redoable(outName); }
void FWorkspace::ResetUndoable() { fStore->ResetUndoable(); }
// Hands out a modifiable reference, so a caller can change the stack directly without passing
// through the undo methods above.
XUndoStack& FWorkspace::GetUndoStack() { return fStore->GetUndoStack(); }
WorkspaceUndoState& FWorkspace::GetUndoState() { return fStore->GetUndoState(); }
void FWorkspace::AutoSave() { fStore->AutoSave(); }
bool FWorkspace::PerformAutoSave() { return fStore->PerformAutoSave(); }
SInt16 FWorkspace::GetReadError() const { return fStore->GetReadError(); }
// Returns a reference, not a copy; a caller that needs the list as it was before a later
// SetVersionList should copy it.
const SString& FWorkspace::GetVersionList() const { return fStore->GetVersionList(); }
void FWorkspace::SetVersionList(const SString& versions) { fStore->SetVersionList(versions); }
bool FWorkspace::IsSavingAs() const { return fStore->IsSavingAs(); }
UInt8 FWorkspace::GetXMLVersion() const { return fStore->GetXMLVersion(); }
void FWorkspace::SetXMLVersion(UInt8 version) { fStore->SetXMLVersion(version); }
bool FWorkspace::HoldsInUseMark() const { return fStore->HoldsInUseMark(); }
