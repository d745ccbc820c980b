// Saving, opening and reverting a workspace: the save with its temporary
// file, numbered versions and upload; Save As, templates and remote
// addresses; requests from outside; opening a file; reverting; the names.
#include "Source/Documents/Workspace/IWorkspaceViews.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/UEventPump.h"
#include "Platform/Framework/UFileDialogService.h"
#include "Platform/PowerPlant/UFilesInUse.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/FunctionLibraries/SStdLib.h"
#include "SClass/Utilities/SAnimationCursor.h"
#include "Source/Data/FCSAndRelated/FCSStream.h"
#include "Source/Data/FCSAndRelated/FCSFileStream.h"
#include "SClass/Utilities/AppGlobals.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Tasks/TaskApplicationService.h"
#include "Source/Data/Tasks/TaskScopes.h"
#include "Source/Data/Utilities/FFileStream.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Documents/Workspace/FWorkspaceUndo.h"
#include "Source/Data/FTP/URemoteFilesService.h"
#include "Source/Documents/Workspace/UWorkspaceFileService.h"
#include "Source/Documents/Workspace/UWorkspaceQuestions.h"
#include "Source/Documents/Workspace/WorkspaceFileHeader.h"
#include "Source/Documents/Workspace/WorkspaceStore.h"
#include "Platform/Toolbox/ReportedException.h"
#include "SClass/FunctionLibraries/SFileNotices.h"
#include "Source/Documents/Workspace/WorkspaceCommandTable.h"

#include <cstring>
#include <memory>

namespace {

// Usage counters.
constexpr SInt32 kUsageSaves = 6;
constexpr SInt32 kUsageUploads = 9;
constexpr SInt32 kUsageTemplateSaves = 11;

// Task title "Saving Workspace".
constexpr SInt16 kSavingWorkspaceTitle = 10;

// Notifications.
constexpr SInt16 kSaveFailedMessage = kSaveFailedNotice;
constexpr SInt16 kNoWritePermissionMessage = 27;
constexpr SInt16 kReadOnlyFolderMessage = 28;
constexpr SInt16 kTemplateOverWorkspaceMessage = 147;
constexpr SInt16 kMaximumVersionMessage = 158;
constexpr SInt16 kHigherVersionExistsMessage = 159;
constexpr SInt16 kRevertNotPossibleMessage = 216;
constexpr SInt16 kConfirmRevertQuestion = 76;

constexpr OSType kAnyFileType = '****';
constexpr OSType kXMLFileType = 'Sxml';
constexpr OSType kSaveTextFileType = 'TEXT';

constexpr const char* kTemplateExtension = ".qnt";
constexpr const char* kWriteTestSuffix = "XTMPX";
constexpr const char* kStreamLogSuffix = ".stones";
constexpr SInt32 kMaxFileNameLength = 63;
constexpr SInt32 kVersionDigits = 3;

void AddUsage(SInt32 counter)
{
    TaskApplicationService::Get().AddUsage(counter, 1.0f);
}

// A folder that refuses a new file: the file system's refusals of access.
bool IsAccessRefusal(OSErr err)
{
    return err == afpAccessDenied || err == permErr || err == wrPermErr || err == vLckdErr
           || err == wPrErr;
}

std::string ToStd(const SString& s)
{
    return std::string(s.Data(), static_cast<size_t>(s.Length()));
}

// The milestone log of a save: onto the clipboard and into a text file
// beside the workspace file named as it with ".stones".
void WriteStreamLog(SFileStream& stream)
{
    SString& log = stream.GetMilestones();
    log.PutOnClipboard('TEXT', true);

    FSSpec file;
    stream.GetSpecifier(file);
    SString name(file.name);
    name.Append(kStreamLogSuffix);
    FSSpec logSpec;
    const OSErr err = FSMakeFSSpec(file.vRefNum, file.parID, name.PStr(), &logSpec);
    if (err == noErr) FSpDelete(&logSpec);
    if (err == noErr || err == fnfErr) {
        SFileStream out(logSpec);
        out.CreateNewDataFile(kQyntelCreator, kSaveTextFileType);
        out.OpenDataFork(fsRdWrPerm);
        SInt32 count = log.Length();
        out.PutBytes(log.Data(), count);
        out.CloseDataFork();
    }
    Notify("Stream log copied to the clipboard AND saved to disk.");
    log.Clear();
}

// A temporary file whose name could not be looked up says only that; the
// workspace file's own place says why (its folder gone), in words a person
// can act on.
ExceptionCode SaveFailureCause(ExceptionCode inFailure, const FSSpec& inSaved)
{
    if (inFailure != kSafeSaveLookupErr) return inFailure;
    FSSpec probe;
    const OSErr err = FSMakeFSSpec(inSaved.vRefNum, inSaved.parID, inSaved.name, &probe);
    return err == noErr || err == fnfErr ? inFailure : err;
}

// The workspace is about to leave its file: the file's in-use mark goes
// (best effort). True when it was cleared, so a failed move can put it back.
bool ClearMarkBeforeLeaving(WorkspaceStore& store, FWorkspace& ws)
{
    if (!store.HoldsInUseMark() || !store.CanMarkInUse()) return false;
    try {
        ws.MarkAsNotOpen();
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

// ---- the headless service ---------------------------------------------------------------

namespace {
class HeadlessWorkspaceFileService : public IWorkspaceFileService {
public:
    void AddToRecentItems(const FSSpec&) override {}
    void AddToRecentItems(const SString&) override {}
    void ReplaceRecentItem(const FSSpec&, const FSSpec&) override {}
    bool MayInteract() override { return false; }
    OSErr UploadFile(const FSSpec&, const SString&, bool) override { return unimpErr; }
    OSErr CreateNewCacheEntry(FSSpec& outFile) override
    {
        FSSpec folder;
        OSErr err = FindFolderSpec(kCachedDataFolderType, kCreateFolder, &folder);
        if (err != noErr) return err;
        FSSpec made;
        err = FSpMakeUniqueTempFile(&folder, "Workspace-", &made);
        if (err != noErr) return err;
        // The caller creates the file itself.
        FSpDelete(&made);
        outFile = made;
        return noErr;
    }
    void CloseWorkspace(FWorkspace* workspace) override { delete workspace; }
    FWorkspace* OpenWorkspaceFile(const FSSpec& file) override
    {
        FSSpec spec = file;
        const SInt16 kind = FCSFileStream::GetQyntelFileType(spec);
        auto workspace = std::make_unique<FWorkspace>(nullptr);
        workspace->SetRecovering(false);
        workspace->FinishCreateSelf(&spec, static_cast<EAppFileType>(kind), kNoUndoRedoAction);
        return workspace.release();
    }
    FWorkspace* OpenWorkspaceRemoteFile(const SString&) override { return nullptr; }
};
}  // namespace

template <>
IWorkspaceFileService& ServiceSlot<IWorkspaceFileService>::Default()
{
    static HeadlessWorkspaceFileService sService;
    return sService;
}

// ---- names ------------------------------------------------------------------------------

bool WorkspaceStore::NextVersionName(SString& outName) const
{
    SString ext;
    SString stem;
    fWs.GetUnextendedName(stem, &ext);
    // The number and the extension put back both fit the file-name length.
    SInt32 room = kMaxFileNameLength - ext.Length();
    if (room <= kVersionDigits + 1) room = kVersionDigits + 2;
    if (!stem.IncrementName('.', kVersionDigits, room)) return false;
    stem.Append(ext);
    outName = stem;
    return true;
}

void WorkspaceStore::SetRemoteURL(const SString& inURL)
{
    SString url(inURL);
    StripURLCredentials(url);
    fWs.StoreRemoteURL(url);
    if (!fWs.GetRemoteURL().IsEmpty()) fWs.SetDescriptor(fWs.URLToDescriptor());
}

// ---- saving -----------------------------------------------------------------------------

void WorkspaceStore::DoSave()
{
    const bool versioning =
        fWs.WorkspacePreferences() != nullptr && fWs.WorkspacePreferences()->GetPreferenceSource(WS_FileVersioning)->WS_FileVersioning;
    fWs.SaveWorkspace(false, versioning);
}

void WorkspaceStore::SaveWorkspace(bool inTemplate, bool inFileVersioning)
{
    SaveWorkspaceToFile(inTemplate, inFileVersioning);
}

bool WorkspaceStore::SaveWorkspaceToFile(bool inTemplate, bool inFileVersioning)
{
    AddUsage(inTemplate ? kUsageTemplateSaves : kUsageSaves);
    const bool wantLog = OptionKeyDown() && alphaTestVersion;

    // The save command asks for a file first when there is none; a call
    // without one writes nothing and leaves the workspace open.
    if (fWs.GetFileStream() == nullptr) return false;
    if (fWs.IsReading()) return false;
    FWorkspace::StReading reading(fWs);
    StEventInterceptor restrict(kQYEventsRestricted);

    const bool remote = !fWs.GetRemoteURL().IsEmpty();

    // Numbered versions: the workspace moves to the next number's file,
    // and back to the present one when the save there fails.
    FFileStream* previous = nullptr;
    SString previousName;
    FSSpec present{};
    FSSpec numbered{};
    if (!remote && inFileVersioning && !fSavingAs) {
        SString next;
        if (!NextVersionName(next)) {
            Notify(kMaximumVersionMessage, "");
        } else {
            fWs.GetFileStream()->GetSpecifier(present);
            FSSpec target;
            const OSErr err = FSMakeFSSpec(present.vRefNum, present.parID, next.PStr(), &target);
            if (err == noErr) {
                Notify(kHigherVersionExistsMessage, "");
            } else if (err == fnfErr) {
                try {
                    previousName = fWs.GetDescriptor();
                    previous = MoveToFile(target, false);
                    numbered = target;
                    fWs.SetDescriptor(SString(target.name));
                    fWs.SetSpecified(true);
                } catch (const LException&) {
                    // The workspace keeps its present file and is saved there.
                }
            }
            // Any other answer: the name cannot be made here; the present
            // file is saved.
        }
    }

    bool written = false;
    bool refused = false;
    FSSpec saved;
    fWs.GetFileStream()->GetSpecifier(saved);
    try {
        if (wantLog) fWs.GetFileStream()->EnableMilestoneLogging();
        SAnimationCursor cursor(0, 0, 0, kSavingWorkspaceTitle);

        // The temporary file beside the workspace file takes the whole
        // save; the workspace file is untouched until the rename.
        fWs.GetFileStream()->CloseDataFork();
        FSSpec target = saved;
        const OSErr tempErr = fWs.GetFileStream()->MakeTempFileOld(target, kQyntelCreator, kWorkspaceFileType);
        if (IsAccessRefusal(tempErr)) {
            refused = true;
            NotifyFileError(kReadOnlyFolderMessage, saved, tempErr);
        } else {
            ThrowIfOSErr_(tempErr);
            fWs.GetFileStream()->OpenDataFork(fsRdWrPerm);
            // The editors commit the record being edited.
            fWs.GetViews().CommitEditorRecords();
            WriteWorkspaceFile(*fWs.GetFileStream(), inTemplate);
            fWs.GetFileStream()->CloseDataFork();
            fWs.GetFileStream()->SafeSaveCompletion();
            written = true;
        }
    } catch (...) {
        const ExceptionCode failure = CaughtExceptionCode();
        AssignStreamCompressions(false);
        // A save that stopped before the rename leaves the workspace file
        // as it was and drops the temporary file.
        fWs.GetFileStream()->AbandonSafeSave();
        if (fWs.GetFileStream()->IsLoggingMilestones()) fWs.GetFileStream()->GetMilestones().Clear();
        NotifyFileError(kSaveFailedMessage, saved, SaveFailureCause(failure, saved));
    }
    if (previous != nullptr) {
        if (written) {
            delete previous;
            WorkspaceFileService::Get().ReplaceRecentItem(present, numbered);
        } else {
            ReturnToFile(previous, true);
            fWs.SetDescriptor(previousName);
        }
    }
    if (!written) {
        // A refused temporary file ends the save with nothing else done.
        if (!refused) fWs.ResetUndoable();
        return false;
    }

    try {
        // Only now does the file hold this state.
        fWs.SetModified(false);
        if (!inTemplate) fWs.MarkAsOpen();
        fWs.SetLastSaveTime(WorkspaceNow());

        if (wantLog) {
            // The log is a diagnosis: its failure must not keep the upload back.
            try {
                WriteStreamLog(*fWs.GetFileStream());
            } catch (...) {
            }
        }

        // A template is never sent over the workspace's remote copy.
        if (remote && !inTemplate) {
            FSSpec spec;
            fWs.GetFileStream()->GetSpecifier(spec);
            const bool sftp =
                fWs.WorkspacePreferences() != nullptr && fWs.WorkspacePreferences()->GetPreferenceSource(QY_UseSFTP)->QY_UseSFTP;
            WorkspaceFileService::Get().UploadFile(spec, fWs.GetRemoteURL(), sftp);
            AddUsage(kUsageUploads);
        }
    } catch (...) {
        // The file is saved; what failed afterwards reported itself.
    }
    fWs.ResetUndoable();
    return true;
}


// ---- moving to another file ---------------------------------------------------------------

FFileStream* WorkspaceStore::MoveToFile(const FSSpec& inSpec, bool mayExist)
{
    auto stream = std::make_unique<FFileStream>(inSpec);
    bool created = false;
    if (!mayExist || !FSpExists(&inSpec)) {
        stream->SetDuplicateFileStatus(kDuplicateFileRefuse);
        stream->CreateNewDataFile(kQyntelCreator, kWorkspaceFileType);
        created = true;
    }
    try {
        stream->OpenDataFork(fsRdWrPerm);
    } catch (...) {
        if (created) stream->DeleteFile();
        throw;
    }
    // The new file is there and open: only now does the workspace let go of
    // its present one.
    fWs.ClearTemplate();
    FFileStream* previous = fWs.GetFileStream();
    fWs.ReplaceFileStream(stream.release());
    fWs.SetFSSpec(inSpec);
    return previous;
}

void WorkspaceStore::ReturnToFile(FFileStream* previous, bool removeNewFile)
{
    if (removeNewFile && fWs.GetFileStream() != nullptr) {
        try {
            fWs.GetFileStream()->CloseDataFork();
        } catch (...) {
        }
        fWs.GetFileStream()->DeleteFile();
    }
    delete fWs.GetFileStream();
    fWs.ReplaceFileStream(previous);
    FSSpec spec{};
    if (previous != nullptr) {
        spec = fWs.GetFSSpec();
        previous->GetSpecifier(spec);
    }
    fWs.SetFSSpec(spec);
}

bool WorkspaceStore::SaveIntoNewFile(const FSSpec& inSpec, bool mayExist, bool inFileVersioning)
{
    const bool existed = FSpExists(&inSpec);
    FFileStream* previous = nullptr;
    try {
        previous = MoveToFile(inSpec, mayExist);
    } catch (...) {
        // The new file could not be made or opened: nothing was written.
        RethrowFileError(kSaveFailedMessage, inSpec);
    }
    if (!SaveWorkspaceToFile(false, inFileVersioning)) {
        ReturnToFile(previous, !(mayExist && existed));
        return false;
    }
    delete previous;
    return true;
}

void WorkspaceStore::DoAESave(FSSpec& inSpec, OSType inFileType)
{
    if (inFileType == kXMLFileType) {
        fWs.SaveAsXML(inSpec, kDuplicateFileRefuse);
        return;
    }
    // The file asked for is written as it is named: a numbered version
    // would leave it behind empty.
    const bool unmarked = ClearMarkBeforeLeaving(*this, fWs);
    bool written = false;
    try {
        written = SaveIntoNewFile(inSpec, false, false);
    } catch (...) {
        if (unmarked) fWs.MarkAsOpen();
        throw;
    }
    if (!written) {
        if (unmarked) fWs.MarkAsOpen();
        return;
    }
    fWs.SetDescriptor(fWs.GetRemoteURL().IsEmpty() ? SString(inSpec.name) : fWs.URLToDescriptor());
    fWs.SetSpecified(true);
}

Boolean WorkspaceStore::AskSaveAs(FSSpec& outSpec, Boolean /*inRecordAE*/)
{
    StPreventAutoSave preventAutoSave;
    SString name;
    fWs.GetDescriptor(name);
    FSSpec chosen;
    bool replacing = false;
    if (!FileDialogService::Get().AskSaveFileReplacing(ToStd(name), chosen, replacing)) return false;
    if (RefuseAnotherWorkspacesFile(chosen)) return false;

    // The chosen folder must take a new file.
    FSSpec folder;
    FSSpec probe;
    SString stem(chosen.name);
    if (stem.Length() > 30) stem.Clear();
    stem.Append(kWriteTestSuffix);
    OSErr probeErr = FSpGetParentFolder(&chosen, &folder);
    if (probeErr == noErr) probeErr = FSpMakeUniqueTempFile(&folder, static_cast<const char*>(stem), &probe);
    if (probeErr != noErr) {
        NotifyFileError(kReadOnlyFolderMessage, chosen, probeErr);
        return false;
    }
    FSpDelete(&probe);

    try {
        fWs.MarkAsNotOpen();
    } catch (...) {
        // The workspace's own file refused the change of its in-use mark.
        NotifyFileError(kNoWritePermissionMessage, fWs.GetFSSpec(), CaughtExceptionCode());
        return false;
    }

    // No numbered version is made while Save As writes. A file replaced
    // stays until the new contents are renamed over it.
    struct StSavingAs {
        explicit StSavingAs(WorkspaceStore& store) : s(store), old(store.IsSavingAs()) { s.SetSavingAs(true); }
        ~StSavingAs() { s.SetSavingAs(old); }
        WorkspaceStore& s;
        bool old;
    } savingAs(*this);
    const SString remote = fWs.GetRemoteURL();
    fWs.StoreRemoteURL(SString());
    bool written = false;
    try {
        written = SaveIntoNewFile(chosen, replacing, false);
    } catch (const LException& e) {
        if (!IsSilentFailure(e)) NotifyFileError(kSaveFailedMessage, chosen, e.GetErrorCode());
    }
    if (!written) {
        // Still where it was: its file is marked in use again.
        fWs.StoreRemoteURL(remote);
        fWs.MarkAsOpen();
        return false;
    }
    fWs.SetDescriptor(SString(chosen.name));
    fWs.SetSpecified(true);
    outSpec = chosen;
    WorkspaceFileService::Get().AddToRecentItems(chosen);
    return true;
}

// ---- requests from outside --------------------------------------------------------------

void WorkspaceStore::HandleAESave(const WorkspaceSaveEvent& inEvent)
{
    if (inEvent.fileType == kXMLFileType) {
        if (inEvent.hasFile) {
            FSSpec file = inEvent.file;
            fWs.SaveAsXML(file, kDuplicateFileRefuse);
        } else {
            fWs.SaveAsXML();
        }
        return;
    }
    if (!WorkspaceFileService::Get().MayInteract()) Throw_(userCanceledErr);
    fWs.ClearTemplate();
    if (fWs.GetFileStream() != nullptr) {
        fWs.DoSave();
    } else {
        FSSpec chosen;
        fWs.AskSaveAs(chosen, false);
    }
}

void WorkspaceStore::DoAEClose(WorkspaceSaveEvent& inEvent)
{
    if (!WorkspaceFileService::Get().MayInteract()) inEvent.saveOption = 'no  ';
    if (inEvent.saveOption == 'no  ') {
        WorkspaceFileService::Get().CloseWorkspace(&fWs);
        return;
    }
    if (inEvent.saveOption == 'yes ') {
        if (fWs.IsModified()) {
            if (fWs.GetFileStream() != nullptr) {
                fWs.DoSave();
            } else {
                FSSpec chosen;
                if (!fWs.AskSaveAs(chosen, false)) return;
            }
        }
        // A save that failed keeps the workspace open.
        if (!fWs.IsModified()) WorkspaceFileService::Get().CloseWorkspace(&fWs);
        return;
    }
    fWs.AttemptClose(false);
}

// ---- templates and remote addresses -------------------------------------------------------

bool WorkspaceStore::RefuseAnotherWorkspacesFile(const FSSpec& inChosen)
{
    // The workspace's own file is what Save As may replace.
    return RefuseFileInUse(inChosen, &fWs);
}

void WorkspaceStore::SaveAsTemplate()
{
    SString name;
    fWs.GetUnextendedName(name, nullptr);
    name.Append(kTemplateExtension);
    FSSpec chosen;
    bool replacing = false;
    if (!FileDialogService::Get().AskSaveFileReplacing(ToStd(name), chosen, replacing)) return;
    if (RefuseAnotherWorkspacesFile(chosen)) return;
    if (replacing && fWs.GetFileStream() != nullptr && fWs.GetFileStream()->UsesSpecifier(chosen)) {
        Notify(kTemplateOverWorkspaceMessage, "");
        return;
    }

    // The template is written through a stream of its own; the workspace's
    // file, name and state are put back afterwards: its own file still
    // lacks whatever was not saved there.
    std::unique_ptr<FFileStream> stream;
    bool created = false;
    try {
        stream = std::make_unique<FFileStream>(chosen);
        if (!replacing || !FSpExists(&chosen)) {
            stream->SetDuplicateFileStatus(kDuplicateFileRefuse);
            stream->CreateNewDataFile(kQyntelCreator, kWorkspaceFileType);
            created = true;
        }
        stream->OpenDataFork(fsRdWrPerm);
    } catch (const LException& e) {
        if (created) stream->DeleteFile();
        NotifyFileError(kSaveFailedMessage, chosen, e.GetErrorCode());
        return;
    }

    // Put back on every way out, so the workspace never keeps the template's
    // stream once it is gone.
    struct StOwnFile {
        explicit StOwnFile(FWorkspace& ws)
            : w(ws), stream(ws.GetFileStream()), spec(ws.GetFSSpec()), remote(ws.GetRemoteURL()),
              modified(ws.IsModified()), lastSave(ws.GetLastSaveTime())
        {
        }
        ~StOwnFile()
        {
            w.ReplaceFileStream(stream);
            w.SetFSSpec(spec);
            w.StoreRemoteURL(remote);
            w.SetModified(modified);
            w.SetLastSaveTime(lastSave);
        }
        FWorkspace& w;
        FFileStream* stream;
        FSSpec spec;
        SString remote;
        bool modified;
        UInt32 lastSave;
    } own(fWs);
    fWs.ReplaceFileStream(stream.get());
    fWs.SetFSSpec(chosen);
    fWs.StoreRemoteURL(SString());
    if (SaveWorkspaceToFile(true, false)) {
        WorkspaceFileService::Get().AddToRecentItems(chosen);
    } else if (created) {
        // A file made for a template that was not written is no template.
        try {
            stream->CloseDataFork();
        } catch (...) {
        }
        stream->DeleteFile();
    }
}

void WorkspaceStore::SaveAsToRemoteURL()
{
    SString name;
    fWs.GetDescriptor(name);
    SStringArray list;
    name.GetTokens(list, "/", 0);
    if (list.GetCount() == 0) *list[0] = name;
    if (list.GetCount() > 1) *list[0] = SString(*list[list.GetCount() - 1]);
    if (!RemoteFilesService::Get().NavView(list, kRemoteBrowseSave)) return;

    const SString previous = fWs.GetRemoteURL();
    const bool unmarked = ClearMarkBeforeLeaving(*this, fWs);
    fWs.SetRemoteURL(*list[0]);
    FSSpec cacheFile;
    bool written = false;
    try {
        ThrowIfOSErr_(WorkspaceFileService::Get().CreateNewCacheEntry(cacheFile));
        written = SaveIntoNewFile(cacheFile, false, false);
    } catch (const LException& e) {
        if (!IsSilentFailure(e)) NotifyFileError(kSaveFailedMessage, cacheFile, e.GetErrorCode());
    }
    if (!written) {
        // The workspace stays where it was, and so does its address.
        fWs.StoreRemoteURL(previous);
        fWs.SetDescriptor(name);
        if (unmarked) fWs.MarkAsOpen();
        return;
    }
    fWs.SetDescriptor(fWs.URLToDescriptor());
    fWs.SetSpecified(true);
}

// ---- opening and reverting ----------------------------------------------------------------

SInt32 WorkspaceStore::OpenFile(FSSpec& inSpec)
{
    fWs.SetFileStream(new FFileStream(inSpec));
    fWs.SetFSSpec(inSpec);
    // Reading never needs to write; the in-use mark is written on its own.
    fWs.GetFileStream()->OpenDataFork(fsRdPerm);
    char first[10] = {0};
    SInt32 count = sizeof first;
    fWs.GetFileStream()->GetBytes(first, count);
    const SString firstBytes(first, static_cast<SInt32>(strnlen(first, static_cast<size_t>(count))));
    const SInt16 kind = FCSStream::GetQyntelFileType(firstBytes);
    fWs.GetFileStream()->SetMarker(0, streamFrom_Start);

    if (kind == kWorkspaceAppFile || kind == kXMLWorkspaceAppFile) {
        if (kind == kWorkspaceAppFile)
            fWs.ReadWorkspace();
        else
            fWs.ReadXML(&inSpec);
        if (!fWs.GetRemoteURL().IsEmpty())
            WorkspaceFileService::Get().AddToRecentItems(fWs.GetRemoteURL());
        else
            WorkspaceFileService::Get().AddToRecentItems(inSpec);
    } else {
        // Not a workspace: saving must never write over it.
        fWs.SetFileStream(nullptr);
        FSSpec none;
        FSClearSpec(&none);
        fWs.SetFSSpec(none);
    }
    fWs.SetDescriptor(fWs.GetRemoteURL().IsEmpty() ? SString(inSpec.name) : fWs.URLToDescriptor());
    fWs.SetSpecified(fWs.GetFileStream() != nullptr);
    fWs.SetModified(false);
    return 0;
}

void WorkspaceStore::DoRevert()
{
    if (fWs.GetFileStream() == nullptr) return;
    FSSpec spec;
    fWs.GetFileStream()->GetSpecifier(spec);
    const SString url = fWs.GetRemoteURL();
    // The workspace is closed before its file is read again: with no file
    // left to read (moved, deleted, its share gone) the work would vanish
    // without a word.
    if (url.IsEmpty()) {
        FSSpec saved;
        const OSErr err = FSMakeFSSpec(spec.vRefNum, spec.parID, spec.name, &saved);
        if (err != noErr) {
            NotifyFileError(kRevertNotPossibleMessage, spec, err);
            return;
        }
    }
    IWorkspaceFileService& service = WorkspaceFileService::Get();
    // This workspace is gone after the close: only the copies are used.
    service.CloseWorkspace(&fWs);
    if (!url.IsEmpty())
        service.OpenWorkspaceRemoteFile(url);
    else
        service.OpenWorkspaceFile(spec);
}

// ---- the save commands ----------------------------------------------------------------------------

void RegisterWorkspaceSaveCommands(WorkspaceCommandTable& table)
{
    using Status = WorkspaceCommandStatus;
    using Call = WorkspaceCommandCall;
    // Off while the workspace is read, saved or restored; else the framework's.
    constexpr WorkspaceStatusRule notWhileReading = [](Status& c) {
        return c.OffUnless(!c.workspace.IsReading());
    };
    table.Add(cmd_Open, notWhileReading, nullptr);
    table.Add(cmd_Save, notWhileReading, [](Call& c) {
        FWorkspace& ws = c.workspace;
        if (ws.IsSpecified() && ws.GetFileStream() != nullptr) {
            ws.DoSave();
        } else {
            FSSpec chosen{};
            ws.AskSaveAs(chosen, true);
        }
        return true;
    });
    table.Add(cmd_SaveAs, notWhileReading, [](Call& c) {
        FSSpec chosen{};
        c.workspace.AskSaveAs(chosen, true);
        return true;
    });
    table.Add(cmd_Revert, notWhileReading, [](Call& c) {
        // Every change since the save is thrown away: only on the person's word.
        if (WorkspaceQuestions::Get().ConfirmNumbered(kConfirmRevertQuestion, c.workspace.GetDescriptor(), "Revert",
                                                      "Cancel", 0))
            c.workspace.DoRevert();
        return true;
    });
    table.Add({'SvRm', 'SvTp'}, [](Status& c) { return c.Enable(!c.workspace.IsReading()); }, [](Call& c) {
        c.workspace.SaveAsToRemoteURL();
        return true;
    });
    table.Add('SvTm', Status::Always, [](Call& c) {
        c.workspace.SaveAsTemplate();
        return true;
    });
    table.Add('Sxml', Status::Always, [](Call& c) {
        c.workspace.SaveAsXML();
        return true;
    });
}
