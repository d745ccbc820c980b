/*
 * Stands in for the workspace's services in tests: calls are recorded in public fields, and
 * questions are answered from what the test prepared. The workspace reaches the question, group
 * dialog, file and window doubles through the pointers installed here, while tests reach the same
 * objects through the The...Double() functions. Each of those is one function-local static, so
 * prepared answers and records are shared by the whole process until a reset. The views double
 * instead hands out a new object per call.
 */
#include "Tests/Support/WorkspaceServiceDoubles.h"

#include <gtest/gtest.h>

namespace {

// The installed pointers outlive every reset, because Reset assigns a fresh value to the same
// static object and its address stays the same.
void InstallWorkspaceServiceDoubles()
{
    WorkspaceGroupDialogs::Install(&TheWorkspaceGroupDialogsDouble());
    WorkspaceQuestions::Install(&TheWorkspaceQuestionsDouble());
    WorkspaceFileService::Install(&TheWorkspaceFileDouble());
    WorkspaceWindowService::Install(&TheWorkspaceWindowDouble());
    TheWorkspaceGroupDialogsDouble().Reset();
    TheWorkspaceQuestionsDouble().Reset();
    TheWorkspaceFileDouble().Reset();
    TheWorkspaceWindowDouble().Reset();
}

void ResetWorkspaceServiceDoubles()
{
    TheWorkspaceQuestionsDouble().Reset();
    TheWorkspaceGroupDialogsDouble().Reset();
    TheWorkspaceFileDouble().Reset();
    TheWorkspaceWindowDouble().Reset();
}

}  // namespace

void AddWorkspaceServiceDoubles() { AddServiceDoubles(&InstallWorkspaceServiceDoubles, &ResetWorkspaceServiceDoubles); }

// ---- confirmations while a workspace file opens ------------------------------------------

bool WorkspaceQuestionsDouble::Confirm(const SString& text, const char* confirmButton, const char* cancelButton)
{
    // Runs before the recording, so during the first question the callback still sees an empty
    // list. An unset callback is skipped, since calling an empty std::function throws.
    if (whenAsked) whenAsked();
    questions.push_back({std::string(text.Data(), static_cast<size_t>(text.Length())), confirmButton, cancelButton});
    return answers.Take(questions.back().text);
}

std::optional<bool> WorkspaceQuestionsDouble::ConfirmUnprompted(SInt16 index, const SString& name,
                                                                const char* confirmButton, const char* cancelButton,
                                                                SInt32 dontRemember)
{
    // The qualified call runs the interface's own version; an unqualified one would come back here
    // without end.
    if (!withdrawUnprompted) return IWorkspaceQuestions::ConfirmUnprompted(index, name, confirmButton, cancelButton, dontRemember);
    // On this path the name is recorded as the text, and the index is not kept.
    questions.push_back({std::string(name.Data(), static_cast<size_t>(name.Length())), confirmButton, cancelButton});
    // An empty optional means no answer at all, which a caller can tell from false, a refusal.
    return std::nullopt;
}

WorkspaceQuestionsDouble& TheWorkspaceQuestionsDouble()
{
    static WorkspaceQuestionsDouble d;
    return d;
}

// ---- the workspace's group dialogs and remote files ----------------------------------------

WorkspaceGroupDialogsDouble& TheWorkspaceGroupDialogsDouble()
{
    static WorkspaceGroupDialogsDouble d;
    return d;
}


// ---- saving and reverting workspaces --------------------------------------------------------

#include "Source/Data/FCSAndRelated/FCSFileStream.h"
#include "Source/Documents/Workspace/FWorkspace.h"

void WorkspaceFileDouble::AddToRecentItems(const FSSpec& file) { recentFiles.push_back(FSSpecPath(file)); }

void WorkspaceFileDouble::AddToRecentItems(const SString& url)
{
    recentURLs.emplace_back(url.Data(), static_cast<size_t>(url.Length()));
}

void WorkspaceFileDouble::ReplaceRecentItem(const FSSpec& oldFile, const FSSpec& newFile)
{
    replacedRecent.emplace_back(FSSpecPath(oldFile), FSSpecPath(newFile));
}

OSErr WorkspaceFileDouble::UploadFile(const FSSpec& file, const SString& url, bool useSFTP)
{
    uploads.push_back({FSSpecPath(file), std::string(url.Data(), static_cast<size_t>(url.Length())), useSFTP});
    return uploadResult;
}

OSErr WorkspaceFileDouble::CreateNewCacheEntry(FSSpec& outFile)
{
    // With no path prepared the request fails and outFile is left untouched.
    if (cacheFile.empty()) return fnfErr;
    // Clears away a file left by an earlier run; the result is ignored because a missing file is
    // just as good.
    std::remove(cacheFile.c_str());
    const OSErr err = FSPathMakeFSSpec(cacheFile, &outFile);
    // The file was just removed, so fnfErr is the expected result for a spec naming a file yet to
    // be written, and counts as success. Other errors pass through.
    return err == fnfErr ? OSErr(noErr) : err;
}

void WorkspaceFileDouble::CloseWorkspace(FWorkspace* workspace)
{
    ++closed;
    // Takes ownership: the caller's pointer is dead after this call.
    delete workspace;
}

FWorkspace* WorkspaceFileDouble::OpenWorkspaceFile(const FSSpec& file)
{
    openedFiles.push_back(FSSpecPath(file));
    // FinishCreateSelf takes a pointer it could write through, so it gets a copy of the const
    // argument.
    FSSpec spec = file;
    const SInt16 kind = FCSFileStream::GetQyntelFileType(spec);
    auto* workspace = new FWorkspace(nullptr);
    // If loading throws, the partly built workspace is deleted and the exception goes on to the
    // caller. The path is already in openedFiles by then, but lastOpened keeps its earlier value.
    try {
        workspace->FinishCreateSelf(&spec, static_cast<EAppFileType>(kind), kNoUndoRedoAction);
    } catch (...) {
        delete workspace;
        throw;
    }
    lastOpened = workspace;
    return workspace;
}

FWorkspace* WorkspaceFileDouble::OpenWorkspaceRemoteFile(const SString& url)
{
    openedURLs.emplace_back(url.Data(), static_cast<size_t>(url.Length()));
    // Nothing is fetched: the caller gets null and lastOpened does not change.
    return nullptr;
}

WorkspaceFileDouble& TheWorkspaceFileDouble()
{
    static WorkspaceFileDouble d;
    return d;
}

// ---- the workspace window -------------------------------------------------------------------

WorkspaceWindowParts WorkspaceWindowDouble::MakeWorkspaceWindow(FWorkspace*)
{
    ++windowsMade;
    return {};
}

IWorkspaceWindowService::SaveChangesAnswer WorkspaceWindowDouble::AskSaveChanges(FWorkspace*, bool)
{
    ++saveQuestions;
    return saveAnswers.Take();
}

bool WorkspaceWindowDouble::ModifyPreferences(const SString& title, GenericPreferences& edited,
                                              GenericPreferences&)
{
    ++preferenceDialogs;
    preferenceTitles.emplace_back(title.Data(), title.Length());
    // The prepared answer is itself a function: it may edit the copy, and its result is returned
    // as the person's choice. With the default one the copy stays unchanged and the answer is
    // false.
    return preferenceAnswers.Take(preferenceTitles.back())(edited);
}

WorkspaceWindowDouble& TheWorkspaceWindowDouble()
{
    static WorkspaceWindowDouble d;
    return d;
}

void WorkspaceCommandDouble::Obey(FWorkspace* workspace, CommandT command, TwistWidget* pane,
                                  const WorkspaceSelectionSummary& summary, void* param)
{
    // ADD_FAILURE does not stop the test, so the call is still recorded below.
    if (!IsAvailable(workspace, command))
        ADD_FAILURE() << "command " << command << " handed on while its subsystem is not there";
    // Only these commands have param read as an SInt32; for the rest n is 0. The codes differ in
    // their last character, so the range covers 'Sel2' to 'Sel6': 'Sel3' with param pointing to 3
    // records 3, while 'Sel7' records 0.
    const bool counted = command == 'Seln' || (command >= 'Sel2' && command <= 'Sel6');
    calls.push_back({command, pane, summary.first, counted && param != nullptr ? *static_cast<SInt32*>(param) : 0});
}

std::vector<CommandT> WorkspaceCommandDouble::Obeyed() const
{
    std::vector<CommandT> out;
    for (const Call& c : calls) out.push_back(c.command);
    return out;
}

// ---- the views without the windows layer ---------------------------------------------------

#include "Source/Documents/Workspace/HeadlessWorkspaceViews.h"
#include "Source/Analysis/Workspace/Nodes/TwistListRootNode.h"

namespace {

// Each object has its own root for the sample rows. The destructor empties it first, as fRoot is
// destroyed only after the destructor's body has run.
class SampleRowsViews : public HeadlessWorkspaceViews {
public:
    SampleRowsViews() = default;
    SampleRowsViews(const SampleRowsViews&) = delete;
    SampleRowsViews& operator=(const SampleRowsViews&) = delete;
    // The nodes belong to their samples: they leave the rows, not the tree.
    ~SampleRowsViews() override
    {
        while (FAnalysisNode* node = fRoot.Child(0)) node->TakeOut();
    }

    TwistListRootNode* SampleRows() const override { return &fRoot; }

    void RunSortEditor() override { WindowCommand("the sort editor"); }
    void Rename() override { WindowCommand("Rename"); }
    void Clone() override { WindowCommand("Clone"); }
    void Export() override { WindowCommand("Export"); }
    bool DoPrint() override
    {
        WindowCommand("Print");
        // Reports that nothing was printed, as the caller carries on after the recorded failure.
        return false;
    }
    void AddKeywordToList() override { WindowCommand("Add Keyword to List"); }
    void CopySamplesAsList() override { WindowCommand("Copy Samples as List"); }
    void StartWorkspaceDrag() override { WindowCommand("a drag"); }

private:
    static void WindowCommand(const char* what) { ADD_FAILURE() << what << " needs the workspace's window"; }

    // Mutable because SampleRows is const yet hands out a pointer through which rows are added and
    // removed.
    mutable TwistListRootNode fRoot;
};

}  // namespace

std::unique_ptr<IWorkspaceViews> WorkspaceViewsDouble::MakeViews(FWorkspace&)
{
    return std::make_unique<SampleRowsViews>();
}

WorkspaceViewsDouble& TheWorkspaceViewsDouble()
{
    static WorkspaceViewsDouble d;
    return d;
}
