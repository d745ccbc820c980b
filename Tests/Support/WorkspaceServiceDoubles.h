#pragma once
// Doubles of the workspace's services: its questions, group dialogs, files
// and window (see DataServiceDoubles.h).
#include "Tests/Support/DataServiceDoubles.h"

// Adds these doubles to those InstallServiceDoubles and ResetServiceDoubles
// handle (once; the application test main calls it).
void AddWorkspaceServiceDoubles();

// Confirmations while a workspace file opens: recorded; answered from the
// prepared answers.
#include "Source/Documents/Workspace/UWorkspaceQuestions.h"

#include <functional>

struct RecordedWorkspaceQuestion {
    std::string text;   // Mac Roman
    std::string confirmButton;
    std::string cancelButton;
};

class WorkspaceQuestionsDouble : public IWorkspaceQuestions {
public:
    bool Confirm(const SString& text, const char* confirmButton, const char* cancelButton) override;
    bool MayAskUnprompted() override { return mayAskUnprompted; }
    std::optional<bool> ConfirmUnprompted(SInt16 index, const SString& name, const char* confirmButton,
                                          const char* cancelButton, SInt32 dontRemember) override;
    void Reset() { *this = WorkspaceQuestionsDouble(); }
    bool mayAskUnprompted = true;
    // An unprompted question is recorded, then taken away unanswered.
    bool withdrawUnprompted = false;
    // Called as each question is asked, before it is recorded.
    std::function<void()> whenAsked;
    std::vector<RecordedWorkspaceQuestion> questions;
    PreparedAnswers<bool> answers{"WorkspaceQuestionsDouble.answers", false};
};

WorkspaceQuestionsDouble& TheWorkspaceQuestionsDouble();

// The workspace's group dialogs: the create-group dialog is counted (it
// answers nothing); the group-sort dialog answers the prepared hit and button.
#include "Source/Documents/Workspace/UWorkspaceGroupDialogs.h"

class WorkspaceGroupDialogsDouble : public IWorkspaceGroupDialogs {
public:
    void RunCreateGroupDialog(FWorkspace*) override { ++createDialogs; }
    struct SortAnswer {
        MessageT hit;
        MessageT button;
    };
    MessageT RunGroupSortDialog(SInt32 current, MessageT& buttonOn) override
    {
        sortDialogs.push_back(current);
        const SortAnswer answer = sortAnswers.Take();
        buttonOn = answer.button;
        return answer.hit;
    }
    void Reset() { *this = WorkspaceGroupDialogsDouble(); }
    SInt32 createDialogs = 0;
    std::vector<SInt32> sortDialogs;   // the order each was opened with
    PreparedAnswers<SortAnswer> sortAnswers{"WorkspaceGroupDialogsDouble.sortAnswers",
                                            SortAnswer{kGroupSortCancel, 0}};
};

WorkspaceGroupDialogsDouble& TheWorkspaceGroupDialogsDouble();


// What saving and reverting workspaces asks of the application: recent
// items, uploads and the workspaces closed and opened are recorded; a file
// reopens as a new workspace as the application would open it (no question).
#include "Source/Documents/Workspace/UWorkspaceFileService.h"

class WorkspaceFileDouble : public IWorkspaceFileService {
public:
    struct Upload {
        std::string path;
        std::string url;
        bool sftp;
    };
    void AddToRecentItems(const FSSpec& file) override;
    void AddToRecentItems(const SString& url) override;
    void ReplaceRecentItem(const FSSpec& oldFile, const FSSpec& newFile) override;
    bool MayInteract() override { return mayInteract; }
    OSErr UploadFile(const FSSpec& file, const SString& url, bool useSFTP) override;
    OSErr CreateNewCacheEntry(FSSpec& outFile) override;
    void CloseWorkspace(FWorkspace* workspace) override;
    FWorkspace* OpenWorkspaceFile(const FSSpec& file) override;
    FWorkspace* OpenWorkspaceRemoteFile(const SString& url) override;
    void Reset() { *this = WorkspaceFileDouble(); }
    std::vector<std::string> recentFiles;   // paths
    std::vector<std::string> recentURLs;
    std::vector<std::pair<std::string, std::string>> replacedRecent;
    std::vector<Upload> uploads;
    OSErr uploadResult = noErr;
    std::string cacheFile;                  // CreateNewCacheEntry's answer ("" refuses)
    bool mayInteract = true;
    SInt32 closed = 0;
    std::vector<std::string> openedFiles;
    std::vector<std::string> openedURLs;
    FWorkspace* lastOpened = nullptr;       // the test deletes it
};

WorkspaceFileDouble& TheWorkspaceFileDouble();

// The workspace window: no window is made (the workspace makes its panes);
// what the workspace asked of its window is recorded; the close question and
// the preferences dialog answer as prepared. The open workspaces' names stand
// for the window titles.
#include "Source/Documents/Workspace/UWorkspaceWindowService.h"

class WorkspaceWindowDouble : public HeadlessWorkspaceWindowService {
public:
    WorkspaceWindowParts MakeWorkspaceWindow(FWorkspace* workspace) override;
    void CloseWindow(LWindow* window) override { closedWindows.push_back(window); }
    void ShowTimeSinceSave(FWorkspace*, bool show) override { timeSinceSaveShown.push_back(show); }
    FWorkspace* TopWorkspace() override { return top; }
    SaveChangesAnswer AskSaveChanges(FWorkspace* workspace, bool quitting) override;
    bool ModifyPreferences(const SString& title, GenericPreferences& edited, GenericPreferences& target) override;
    void Reset() { *this = WorkspaceWindowDouble(); }

    SInt32 windowsMade = 0;
    std::vector<LWindow*> closedWindows;
    std::vector<bool> timeSinceSaveShown;
    FWorkspace* top = nullptr;
    PreparedAnswers<SaveChangesAnswer> saveAnswers{"WorkspaceWindowDouble.saveAnswers", kCancelClose};
    SInt32 saveQuestions = 0;
    // The dialog: runs on the copy (it may change it), then answers whether
    // the person confirmed.
    PreparedAnswers<std::function<bool(GenericPreferences& edited)>> preferenceAnswers{
        "WorkspaceWindowDouble.preferenceAnswers", [](GenericPreferences&) { return false; }};
    std::vector<std::string> preferenceTitles;
    SInt32 preferenceDialogs = 0;
};

WorkspaceWindowDouble& TheWorkspaceWindowDouble();

// The workspace's window and the subsystems that carry out its commands, for
// a test that swaps this in: the window is active while `active`, the pane on
// duty is `onDuty`, and the commands in `available` (every one with
// allAvailable) are carried out by recording them. Handing on a command whose
// subsystem is not there fails the test.
#include "Source/Documents/Workspace/UWorkspaceCommandService.h"
#include <set>

class WorkspaceCommandDouble : public IWorkspaceCommandService {
public:
    struct Call {
        CommandT command;
        TwistWidget* pane;
        FAnalysisNode* first;   // the selection's first node
        SInt32 n;               // the n of 'Seln' and 'Sel2'...'Sel6', else 0
    };
    bool IsWindowActive(FWorkspace*) override { return active; }
    TwistWidget* OnDutyPane(FWorkspace*) override { return onDuty; }
    bool IsAvailable(FWorkspace*, CommandT command) override { return allAvailable || available.count(command) != 0; }
    void Obey(FWorkspace* workspace, CommandT command, TwistWidget* pane, const WorkspaceSelectionSummary& summary,
              void* param) override;
    // The commands carried out, in order.
    std::vector<CommandT> Obeyed() const;

    bool active = true;
    TwistWidget* onDuty = nullptr;
    std::set<CommandT> available;
    bool allAvailable = false;
    std::vector<Call> calls;
};

// The workspace's views where the windows layer is not linked (installed by
// the documents layer's test main; the application's tests have the real
// ones): the headless views, but keeping the samples pane's rows, so sample
// nodes hang under the outline's root and populations under their parents as
// the pane keeps them. The window's commands on the selection fail the test:
// a test that needs them needs the windows.
#include "Source/Documents/Workspace/IWorkspaceViews.h"

class WorkspaceViewsDouble : public IWorkspaceViewsFactory {
public:
    std::unique_ptr<IWorkspaceViews> MakeViews(FWorkspace& workspace) override;
};

WorkspaceViewsDouble& TheWorkspaceViewsDouble();
