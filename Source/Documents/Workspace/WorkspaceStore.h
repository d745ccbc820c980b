#pragma once
// The stored forms of one workspace: the binary file, the XML document,
// the undo snapshots, and saving, opening and reverting. Its workspace owns
// it and forwards these operations to it; it reads and writes the
// workspace's members through its accessors, and calls the workspace's
// virtual operations (Read, Write, MarkAsOpen, ...) through the workspace,
// so that a workspace that overrides one is heard.
#include "Platform/Toolbox/Files.h"
#include "SClass/Strings/SStringArray.h"
#include "Source/Data/Parameters/SampleIDT.h"
#include "Source/Documents/Workspace/FWorkspace.h"

#include <functional>
#include <memory>
#include <string>

class FFileStream;
class LStream;
class SCommonStreamIO;
class SXMLElement;
class WorkspaceUndoState;
class XUndoHandleStream;
class XUndoStack;
struct QYCFString;
struct WorkspaceFileHeader;
struct WorkspaceSaveEvent;

class WorkspaceStore {
public:
    explicit WorkspaceStore(FWorkspace& workspace);
    ~WorkspaceStore();
    WorkspaceStore(const WorkspaceStore&) = delete;
    WorkspaceStore& operator=(const WorkspaceStore&) = delete;

    // ---- state of the stored forms ----
    // The code of the last failed read (0: none).
    SInt16 GetReadError() const { return fReadError; }
    void SetReadError(SInt16 error) { fReadError = error; }
    // The versions of the program that saved the workspace, "; " between them.
    const SString& GetVersionList() const { return fVersionList; }
    void SetVersionList(const SString& versions) { fVersionList = versions; }
    // Save As is writing: no numbered version is made.
    bool IsSavingAs() const { return fSavingAs; }
    void SetSavingAs(bool on) { fSavingAs = on; }
    UInt8 GetXMLVersion() const { return fXMLVersion; }
    void SetXMLVersion(UInt8 version) { fXMLVersion = version; }
    // The de-duplication tables lent to the file stream.
    SStringArray& GetGSDictionary() { return fGSDictionary; }
    SStringArray& GetBGDictionary() { return fBGDictionary; }
    // The snapshot being written or read (null: none).
    XUndoHandleStream* GetUndoStream() const { return fUndoStream; }
    void SetUndoStream(XUndoHandleStream* stream) { fUndoStream = stream; }

    // ---- binary workspace file (FWorkspaceBinary.cpp) ----
    // Reads the whole file of the file stream (open, at offset 0) into this
    // workspace. Returns the previous reading flag; fails by throwing the
    // read code (39, 88, 201, 205, 206, 208) as an SInt16, also kept as the
    // read error.
    bool ReadWorkspace();
    // Where a binary read has got to, for the notice of a file that cannot
    // be read: the part (with the record's 1-based number, 0 for none), the
    // record's name once read, and what of the record is being read.
    void NoteReadPlace(const char* inPart, SInt32 inNumber = 0);
    void NoteReadPlaceName(const SString& inName);
    void NoteReadPlaceDetail(const char* inDetail);
    // "sample 2 "a.fcs", its analysis tree"; empty before any part.
    SString DescribeReadPlace() const;
    // "Qyntel <inDone> <the record being read> of the workspace "<file>"
    // <inWhat>.", e.g. left out, with the reason.
    void NotifyAboutReadRecord(const char* inDone, const char* inWhat);
    // The name of the file being read, as the person sees it.
    SString ReadFileName() const;
    // "it is damaged in <place> at byte <n>" followed by inOutcome.
    SString DamageReason(const char* inOutcome) const;
    // The workspace section at the file stream's position, with the gates
    // of the file's version.
    void Read();
    // The workspace section at the stream's position; snapshot: the current
    // format without gates, zero-typed sort criteria kept and the
    // consistency-check preference untouched (undo snapshots).
    void ReadWorkspaceSection(SCommonStreamIO& stream, bool snapshot);
    // The workspace section (null: the file stream).
    void Write(SCommonStreamIO* stream);
    // Lends (true) or withdraws (false) the two de-duplication tables to
    // the stream (null: the file stream); they are emptied either way.
    void AssignStreamCompressions(bool assign, SCommonStreamIO* stream = nullptr);
    // The in-use mark of the file, kept only for a workspace with a file
    // stream, no remote address and file versioning off. MarkAsOpen is best
    // effort: false when the file could not be marked (read-only, no
    // workspace file). MarkAsNotOpen throws the file system's error; it
    // clears only a mark this workspace set (after a refused read the mark
    // is someone else's; a file that could not be marked holds none).
    bool CanMarkInUse() const;
    bool HoldsInUseMark() const { return fHoldsInUseMark; }
    bool MarkAsOpen();
    void MarkAsNotOpen();
    // Appends "; " and the application's version unless the list ends with it.
    void UpdateVersionList();
    // Pieces of a save or a snapshot. The header of now: magic, version,
    // window, editors' records, desktop size, dates; length and in-use 0.
    void FillWorkspaceFileHeader(WorkspaceFileHeader& header);
    // The samples the layout editor and then the table editor refer to.
    void GetReferencedSamples(SampleIDTArray& referenced);
    // Groups, samples, matrices, calibrations, table and layout editors.
    void WriteManagerSections(SCommonStreamIO& stream, bool inTemplate, SampleIDTArray& referenced);
    // Reads them back (progress from 0.05 to 1); a failure of the table or
    // layout editor only shows notification 189 (the layouts are not read
    // at all while recovering). True when every section was read, so that
    // the stream stands at their end.
    bool ReadManagerSections(SCommonStreamIO& stream);
    // A whole workspace file from offset 0 of the stream: header, workspace
    // section, the managers, the checksum record, then the length and the
    // header once more. The stream's version becomes the current one; the
    // de-duplication tables are lent for the duration.
    void WriteWorkspaceFile(SCommonStreamIO& stream, bool inTemplate);
    // After the last section of a file read whole: tells the person when
    // the sections end before (or after) the end the file gives, or when
    // the file's checksum record no longer matches its bytes.
    // The notice due when the sections do not end where the file says or
    // the checksum does not match (0 when none), its reason in reason.
    SInt16 CheckReadEnd(LStream& stream, const WorkspaceFileHeader& header, SString& reason);

    // ---- XML document, saving, undo (FWorkspaceXML.cpp, FWorkspaceSave.cpp, FWorkspaceUndo.cpp) ----
    // The menu command: beside the workspace file without interaction,
    // else in a file the person chooses.
    void SaveAsXML();
    // Into that file by way of a temporary file in its folder renamed over
    // it (status 1 or 2 replaces an existing file, any other refuses with
    // -48); the old file survives any failure.
    void SaveAsXML(FSSpec& spec, DuplicateFileStatus status);
    // The whole document (root "Workspace", version "3.0") into stream.
    void SaveAsXML(SCommonStreamIO& stream);
    // Reads the document of that file into this new, empty workspace;
    // failures are reported by notification and leave what was read. A
    // root other than "Workspace" is refused with a notification and fails
    // as the binary reader does (throws the framework exception with read code 39);
    // exceptions of the readers pass to the caller.
    void ReadXML(FSSpec* spec);
    // The version of the root's "version" (absent: 1).
    void SetXMLVersion(SXMLElement* root);

    // ---- saving, opening and reverting (FWorkspaceSave.cpp) ----
    // Every save writes a temporary file beside the workspace file and
    // renames it over the file: the old file survives any failure, and the
    // workspace is unmodified only once the rename succeeded. Nothing
    // happens without a file stream or while a read or save runs.
    void SaveWorkspace(bool inTemplate, bool inFileVersioning);
    // As SaveWorkspace; true when the file was written and renamed into
    // place.
    bool SaveWorkspaceToFile(bool inTemplate, bool inFileVersioning);
    // SaveWorkspace(false, preference WS_FileVersioning).
    void DoSave();
    // Asks for a new file and saves there; false when cancelled or refused.
    Boolean AskSaveAs(FSSpec& outSpec, Boolean inRecordAE);
    // Moves the workspace to a new file and saves (type 'Sxml': the XML
    // form, the workspace stays where it is). The file is created and
    // opened before the present one is let go; an existing file fails with
    // -48 and the workspace keeps its file.
    void DoAESave(FSSpec& inSpec, OSType inFileType);
    // Save and close requests from outside (UWorkspaceFileService.h).
    void HandleAESave(const WorkspaceSaveEvent& inEvent);
    void DoAEClose(WorkspaceSaveEvent& inEvent);
    // Writes a template (".qnt") to a chosen file; the workspace keeps its
    // own file, name and modified state.
    void SaveAsTemplate();
    // A file chosen to write that another open workspace stands for, or
    // that a sample of an open workspace reads its events from, is refused
    // with a notice naming it: true when so.
    bool RefuseAnotherWorkspacesFile(const FSSpec& inChosen);
    // Saves into the disk cache and uploads to an address chosen in the
    // remote-file browser.
    void SaveAsToRemoteURL();
    // Stores the address without user name or password; a non-empty one
    // names the workspace.
    void SetRemoteURL(const SString& inURL);
    // Opens the file as this workspace's (binary or XML); 0. Read failures
    // leave by exception. The file is opened for reading only.
    SInt32 OpenFile(FSSpec& inSpec);
    // Closes the workspace and opens its file (or address) again.
    void DoRevert();
    // The file name of the next numbered version of the descriptor
    // ("x.qn" -> "x.001.qn", "x.001.qn" -> "x.002.qn"); false when the
    // number passed 999.
    bool NextVersionName(SString& outName) const;
    // Makes the file (mayExist: an existing one is kept until the save
    // renames over it) and opens it, then makes it the workspace's file and
    // returns the previous file stream, which the caller owns. A failure
    // throws, and the workspace keeps its present file.
    FFileStream* MoveToFile(const FSSpec& inSpec, bool mayExist);
    // Puts the previous file stream back (removeNewFile: the file moved to
    // is deleted).
    void ReturnToFile(FFileStream* previous, bool removeNewFile);
    // Moves to the file and saves there; when the save fails the workspace
    // returns to its previous file (a file made for it is removed). True
    // when written; errors making or opening the file are thrown.
    bool SaveIntoNewFile(const FSSpec& inSpec, bool mayExist, bool inFileVersioning);

    // ---- undo snapshots and auto-save (FWorkspaceUndo.cpp) ----
    // Each workspace has its own undo stack; the workspace rebuilt by an
    // undo or redo takes it over. Nothing is done while preference
    // QY_EnableGeneralUndo is off.
    // Pushes a snapshot of the whole workspace named by the menu texts
    // (null: "Undo", "Redo"); inTopOfStack: the state saved before the first
    // undo. inFileVersioning is not used. A snapshot that could not be
    // written completely is removed again (notification 24).
    void SaveWorkspaceToHandle(bool inTemplate, bool inFileVersioning, const QYCFString* inUndoName,
                               const QYCFString* inRedoName, bool inTopOfStack);
    // Restores the snapshot of the action (1 undo, 2 redo) into this
    // workspace, just made by FinishCreateSelf; other actions or no
    // snapshot: nothing. Fails by throwing the SInt16 201; the stack then
    // stays as it was.
    void ReadWorkspaceFromHandle(UndoRedoActionType inAction);
    // The workspace section of a snapshot.
    void ReadFromHandle(SCommonStreamIO& inStream);
    // Before the workspace section: remote address, file reference,
    // specified and modified; after the layout editor: whether the layout
    // and table editors' windows were visible.
    void WriteHandleSpecificPrefixData(SCommonStreamIO& inStream);
    void ReadHandleSpecificPrefixData(SCommonStreamIO& inStream);
    void WriteHandleSpecificSuffixData(SCommonStreamIO& inStream);
    void ReadHandleSpecificSuffixData(SCommonStreamIO& inStream);
    // Rebuilds the workspace from the snapshot of the action: a new
    // workspace is made and restored first, then this one closes (it is
    // deleted). Returns the new workspace, or null when there was nothing
    // to restore. A failed restore throws; this workspace stays open and
    // the stack unchanged.
    FWorkspace* DoUndoRedoWorkspace(UndoRedoActionType inAction);
    // A snapshot before a change made through the model's own commands,
    // named by the English keys of the localized undo and redo texts;
    // nothing while general undo is off.
    void SaveUndoStep(const char* inUndoKey, const char* inRedoKey);
    // The undo and redo commands: undo first saves the present state
    // ("Undo", "Redo Last State", top of stack) when the stack needs it.
    FWorkspace* UndoLastChange();
    FWorkspace* RedoLastChange();
    // The undo (1) or redo (2) command as a task of the next loop pass: the
    // workspace and its windows are replaced, which must not happen inside
    // a command of one of them. then, when given, receives the rebuilt
    // workspace. Without a task manager it runs at once.
    void ScheduleUndoRedo(UndoRedoActionType inAction, std::function<void(FWorkspace*)> then);
    // Whether general undo is on and the stack can undo (redo), with the
    // snapshot's menu text; else false and "Undo" ("Redo").
    bool Undoable(SString& outName);
    bool Redoable(SString& outName);
    // The newest snapshot is no longer "taken after the last save".
    void ResetUndoable();
    XUndoStack& GetUndoStack();
    WorkspaceUndoState& GetUndoState();
    // At an idle moment (SpendTime): offers to save a modified workspace
    // once the auto-save interval has passed since the later of the last
    // save and the last offer; "Save" queues a 'WSSv' task. One question
    // names every workspace due, and waits while the person is busy.
    void AutoSave();
    // Runs the save command when modified; false (try later) while
    // auto-save is prevented.
    bool PerformAutoSave();

private:
    // Modified, not being read, and the interval passed at now.
    bool AutoSaveDue(UInt32 now);
    static void OfferAutoSave();

    FWorkspace& fWs;
    SString fVersionList;
    SInt16 fReadError = 0;
    // Where a binary read has got to (NoteReadPlace).
    std::string fReadPart;
    SInt32 fReadNumber = 0;
    SString fReadName;
    std::string fReadDetail;
    bool fHoldsInUseMark = false;   // the file's in-use mark is this workspace's
    bool fSavingAs = false;
    SStringArray fGSDictionary;
    SStringArray fBGDictionary;
    UInt8 fXMLVersion = 0;
    XUndoHandleStream* fUndoStream = nullptr;
    std::shared_ptr<WorkspaceUndoState> fUndoState;
    // Set while DoUndoRedoWorkspace drives the restore: the stack is moved
    // only once the new workspace is complete.
    bool fUndoCommitDeferred = false;
    // The modified state of the snapshot last restored.
    bool fRestoredModified = false;
};
