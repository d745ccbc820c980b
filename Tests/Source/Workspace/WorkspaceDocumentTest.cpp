// The workspace document: construction and the list of open workspaces,
// naming, closing (blocked, long tasks, the save question), dependent
// windows and the order of destruction, its own preferences and the view
// options that follow them.
#include "Platform/Framework/LException.h"
#include "Platform/Framework/LListener.h"
#include "Platform/Toolbox/DateTimeUtils.h"
#include "Platform/Toolbox/Files.h"
#include "SClass/Strings/SStringFormat.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutEditor.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Preferences/WorkspaceColumns.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/UI/Tables/FTableEditor.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/UI/Workspace/Notebook/VavArerView.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/UI/Workspace/TwistWidgets/FGroupTwistWidget.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Source/UI/Workspace/TwistWidgets/FSplitViewCMgr.h"
#include "Tests/SClass/FilesAndStreams/StreamTestFiles.h"
#include "Tests/Source/Workspace/WorkspaceSampleBuilders.h"
#include "Tests/Support/ServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Compares addresses without following the pointer, so the tests can also ask about a workspace
// they have just deleted. For the same reason the answer says nothing about the state of the
// object, just whether the list still names it.
bool IsOpen(FWorkspace* workspace)
{
    const auto& list = FWorkspace::OpenWorkspaces();
    return std::find(list.begin(), list.end(), workspace) != list.end();
}

// The day in the form that default workspace names begin with. It is read anew at each call, so a
// test that makes a workspace before midnight and asks for this after it would compare two
// different days.
std::string Today()
{
    SString date;
    GetNumericDateStr(date);
    return Str(date);
}

// A made-up address that no object stands behind: 1 gives 0x10, 9 gives 0x90. Distinct numbers
// give distinct windows and any number but 0 gives a non-null one. These pointers may be stored
// and compared, but must not be followed.
LWindow* FakeWindow(uintptr_t n) { return reinterpret_cast<LWindow*>(n * 16); }

// Gives each test application preferences of its own by pointing the global gPrefsMgr at a member
// of the fixture, and starts it with fresh service doubles. The tests change appPrefs to play the
// application's settings and read the windows double to see what the workspace asked of its window
// service.
class WorkspaceDocumentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FreshDoubles();
        // The old pointer must be kept before the global is overwritten, since TearDown puts back
        // what is stored here.
        savedPrefs = gPrefsMgr;
        gPrefsMgr = &appPrefs;
    }
    // appPrefs is destroyed with the fixture right after this, so without the restore the global
    // would be left pointing at a destroyed object.
    void TearDown() override { gPrefsMgr = savedPrefs; }
    // Static and separate from SetUp because the table-driven tests call it again at the top of
    // their loops: they assert exact counts of notices and questions, which must start from
    // nothing in each case.
    static void FreshDoubles()
    {
        InstallServiceDoubles();
        TheNotificationDouble().Reset();
    }

    GenericPreferences appPrefs;
    GenericPreferences* savedPrefs = nullptr;
    // Bound when the fixture is constructed, before SetUp installs the doubles. It therefore
    // relies on the window double being one lasting object that a later install does not replace.
    WorkspaceWindowDouble& windows = TheWorkspaceWindowDouble();
};

// ---- construction, the open workspaces, finishing ---------------------------------------------

TEST_F(WorkspaceDocumentTest, NewWorkspaceIsFinishedRegisteredAndForgottenWhenDeleted)
{
    // The clock is read on both sides of the construction, and the creation date must lie between
    // the two readings, ends included. An exact comparison would fail whenever a second passed in
    // between.
    const UInt32 before = QyGetDateTime();
    // Made on the heap because the test itself ends its life halfway through and then looks at
    // what is left in the list of open workspaces.
    auto* ws = new FWorkspace();
    const UInt32 after = QyGetDateTime();

    EXPECT_TRUE(IsOpen(ws));
    // The creation time is the key by which an open workspace is found. It is copied now because
    // it can no longer be asked of the workspace after the delete.
    const UInt32 creation = ws->GetCreationTime();
    EXPECT_EQ(FWorkspace::FindOpenWorkspace(creation), ws);
    EXPECT_TRUE(ws->IsFinished());
    EXPECT_EQ(windows.windowsMade, 1);
    // The double counts the request for a window but supplies none, so a finished workspace has to
    // work with a null window throughout these tests.
    EXPECT_EQ(ws->GetWindow(), nullptr);
    EXPECT_NE(ws->GetSampleMgr(), nullptr);
    EXPECT_NE(ws->GetGroupMgr(), nullptr);
    EXPECT_NE(ws->GetCalcDimMgr(), nullptr);
    EXPECT_NE(ws->GetCalibrationMgr(), nullptr);
    EXPECT_NE(ws->GetTableEditor(), nullptr);
    EXPECT_NE(ws->GetLayoutEditor(), nullptr);
    EXPECT_NE(ws->GetVavArer(), nullptr);
    EXPECT_NE(ws->GetVavArerView(), nullptr);
    EXPECT_NE(ws->GetCMgr(), nullptr);
    EXPECT_NE(ws->GetSampleWidget(), nullptr);
    EXPECT_NE(ws->GetGroupWidget(), nullptr);
    // A new workspace gets its standard groups.
    EXPECT_NE(ws->GetGroupMgr()->AllSamplesGroup(), nullptr);
    EXPECT_EQ(ws->GetFileVersion(), kCurrentWorkspaceVersion);
    EXPECT_TRUE(ws->IsShowingStats());
    EXPECT_EQ(ws->GetLastRealiasIndex(), -1);
    EXPECT_EQ(ws->GetLastRealiasCriterion(), 0);
    EXPECT_GE(ws->GetCreationDate(), before);
    EXPECT_LE(ws->GetCreationDate(), after);
    // Both save times start from the creation date, so the time since the last save has a starting
    // point before anything was saved.
    EXPECT_EQ(ws->GetLastSaveTime(), ws->GetCreationDate());
    EXPECT_EQ(ws->GetLastAutoSaveTime(), ws->GetLastSaveTime());
    EXPECT_FALSE(ws->IsModified());
    EXPECT_FALSE(ws->IsSpecified());
    EXPECT_EQ(ws->GetFileStream(), nullptr);

    delete ws;
    EXPECT_FALSE(IsOpen(ws));
    EXPECT_EQ(FWorkspace::FindOpenWorkspace(creation), nullptr);
    EXPECT_EQ(FWorkspace::FindOpenWorkspace(0), nullptr);
}

TEST_F(WorkspaceDocumentTest, ConstructionAloneMakesNoManagersUntilFinished)
{
    // The constructor that takes a commander just constructs; FinishCreateSelf has to follow. The
    // constructor without arguments does both, which is why the test before this one finds every
    // manager in place at once.
    std::unique_ptr<FWorkspace> ws(new FWorkspace(nullptr));
    EXPECT_TRUE(IsOpen(ws.get()));
    EXPECT_FALSE(ws->IsFinished());
    EXPECT_EQ(ws->GetSampleMgr(), nullptr);
    // Automatic compensation belongs to the construction itself, unlike the managers, which are
    // null until the workspace is finished.
    EXPECT_NE(ws->GetAutoCompensation(), nullptr);
    EXPECT_EQ(windows.windowsMade, 0);
    // What samples tell a workspace works before it is finished.
    ws->AddKeyword(SString("$CYT"), SString("X"));
    ws->AddStainChannelName(SString("CD4"));

    // With no file and an unknown file type the workspace finishes as a new, untitled one, so it
    // gets the default dated name checked below.
    ws->FinishCreateSelf(nullptr, kUnknownAppFile, kNoUndoRedoAction);
    EXPECT_TRUE(ws->IsFinished());
    EXPECT_EQ(windows.windowsMade, 1);
    EXPECT_EQ(Str(ws->GetDescriptor()), Today() + " Workspace.qn");
    // The keyword and the stain name added before finishing do not count as changes by the user:
    // finishing ends with the modified flag clear.
    EXPECT_FALSE(ws->IsModified());
}

// Steps run when a usage counter or statistic is added: construction adds
// counter 5, finishing the statistic "Workspaces analyzed" (after the file
// was read, before the template check).
class TaskApplicationHooks : public TaskApplicationDouble {
public:
    // The hook runs before the double records the call. A hook that throws therefore ends the step
    // with nothing counted, and the exception travels on into the workspace code that made the
    // call.
    void AddUsage(SInt32 counter, float value) override
    {
        if (onUsage) onUsage(counter);
        TaskApplicationDouble::AddUsage(counter, value);
    }
    void IncrementStatistic(const char* name, double value) override
    {
        if (onStatistic) onStatistic(name);
        TaskApplicationDouble::IncrementStatistic(name, value);
    }
    // Left empty, a hook does nothing and the class behaves as the plain double, so a test sets
    // just the one it needs.
    std::function<void(SInt32)> onUsage;
    std::function<void(const char*)> onStatistic;
};

// A step that throws during construction must also undo the entry in the list of open workspaces.
// The caller gets no object to delete, so an entry left behind would point at freed memory.
TEST_F(WorkspaceDocumentTest, AConstructorThatThrowsLeavesNoWorkspaceListed)
{
    struct Case {
        const char* what;
        // The counter whose report throws; 0 means that no counter fails, which works because the
        // construction step reports counter 5.
        SInt32 failUsage;
        // The statistic whose report throws, or null for none. The table fails one step per case,
        // so the exception is known to come from that step.
        const char* failStatistic;
        bool finished;
    };
    const Case cases[] = {
        {"construction, bare", 5, nullptr, false},
        {"construction, finished", 5, nullptr, true},
        {"finishing", 0, "Workspaces analyzed", true},
    };
    // The list is compared with its size at the start and not with zero, so the test does not
    // depend on what was open before it.
    const size_t open = FWorkspace::OpenWorkspaces().size();
    for (const Case& c : cases) {
        // A step that fails, as memory may.
        TaskApplicationHooks failing;
        failing.onUsage = [&](SInt32 counter) {
            if (counter == c.failUsage) Throw_(memFullErr);
        };
        failing.onStatistic = [&](const char* name) {
            if (c.failStatistic != nullptr && std::strcmp(name, c.failStatistic) == 0) Throw_(memFullErr);
        };
        // Declared after the hooks object, so it is destroyed first and the service does not
        // outlive the object it was given.
        ScopedService<TaskApplicationService> taskApplicationSwap(&failing);
        if (c.finished) {
            // The exception leaves from inside new, so delete is not reached. It is there for the
            // run in which nothing is thrown: the workspace is then freed and the expectation
            // alone reports the failure.
            EXPECT_THROW(delete new FWorkspace(), LException) << c.what;
        } else {
            EXPECT_THROW(delete new FWorkspace(nullptr), LException) << c.what;
        }
        EXPECT_EQ(FWorkspace::OpenWorkspaces().size(), open) << c.what;
    }
    // Naming looks at every listed workspace: none of them is a dead one.
    FWorkspace ws;
    EXPECT_EQ(Str(ws.GetDescriptor()), Today() + " Workspace.qn");
}

// Finishing a workspace that is already finished builds its managers anew and asks for a second
// window. The flag is set beforehand so that the last check shows finishing clearing it, not
// merely finding it clear.
TEST_F(WorkspaceDocumentTest, FinishingAgainRebuildsTheManagers)
{
    FWorkspace ws;
    ws.SetModified(true);
    ws.FinishCreateSelf(kUnknownAppFile, kNoUndoRedoAction);
    EXPECT_EQ(windows.windowsMade, 2);
    EXPECT_NE(ws.GetSampleMgr(), nullptr);
    EXPECT_NE(ws.GetGroupMgr()->AllSamplesGroup(), nullptr);
    EXPECT_EQ(ws.GetCurrentGroup(), ws.GetGroupMgr()->AllSamplesGroup());
    EXPECT_FALSE(ws.IsModified());
}

// The current group and the last selected pane are pointers into objects that finishing again
// replaces. Both have to be renewed or cleared at that point, or the workspace would go on using
// objects that are gone.
TEST_F(WorkspaceDocumentTest, FinishingAgainForgetsTheOldCurrentGroupAndPane)
{
    FWorkspace ws;
    SString name("Controls");
    FGroup* group = ws.CreateNewGroup(name);
    ASSERT_NE(group, nullptr);
    ws.SetCurrentGroup(group);
    ws.SetLastSelectedWidget(ws.GetGroupWidget());
    // Asserted before the rebuild, because the checks after it prove nothing unless the pane
    // really was remembered first.
    ASSERT_TRUE(ws.LastSelectedWidgetIsGroup());
    ws.FinishCreateSelf(kUnknownAppFile, kNoUndoRedoAction);
    // The group and the pane went with the old managers.
    EXPECT_EQ(ws.GetCurrentGroup(), ws.GetGroupMgr()->AllSamplesGroup());
    EXPECT_EQ(ws.GetLastSelectedWidget(), nullptr);
    EXPECT_FALSE(ws.LastSelectedWidgetIsGroup());
}

// ---- names ----------------------------------------------------------------------------------------

TEST_F(WorkspaceDocumentTest, NewWorkspacesAreNamedByDateNumberedWhileTheNameIsTaken)
{
    const std::string date = Today();
    ASSERT_EQ(date.size(), 8u);
    // The first workspace is on the heap so that it can be closed while the second and third still
    // hold their numbered names.
    auto* first = new FWorkspace();
    // The two are constructed from left to right, which fixes who gets which number: second finds
    // the plain name taken and becomes -1, third finds both taken and becomes -2.
    FWorkspace second, third;
    EXPECT_EQ(Str(first->GetDescriptor()), date + " Workspace.qn");
    EXPECT_EQ(Str(second.GetDescriptor()), date + "-1 Workspace.qn");
    EXPECT_EQ(Str(third.GetDescriptor()), date + "-2 Workspace.qn");
    // The first name is free again once its workspace closed.
    delete first;
    // The lowest free name is given out, not the next number: with -1 and -2 still in use, the
    // fourth workspace gets the unnumbered name again and not -3.
    FWorkspace fourth;
    EXPECT_EQ(Str(fourth.GetDescriptor()), date + " Workspace.qn");

    Str255 counted;
    // The Str255 form is a Pascal string: byte 0 holds the length and the text starts at byte 1,
    // without a terminating zero to rely on.
    fourth.GetDescriptor(counted);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(counted + 1), counted[0]), date + " Workspace.qn");

    // The editors' and the notebook's windows are named after the stem.
    fourth.SetDescriptor(SString("Run 7.qn"));
    EXPECT_EQ(Str(fourth.GetTableEditor()->GetWindowTitle()), "Run 7 - Table Editor");
    EXPECT_EQ(Str(fourth.GetVavArerView()->GetWindowTitle()), "Run 7 VavArer");
}

// Extensions are matched without regard to case but returned as they were written. They come off
// from the end, and the one removed last is reported: "Run 1.ws.qn" loses ".qn", then ".ws", and
// gives the stem "Run 1" with ".ws". A template's ".qnt" stays on, and "qn" without a dot is no
// extension.
TEST_F(WorkspaceDocumentTest, UnextendedNameDropsTheWorkspaceExtensions)
{
    struct Case {
        const char* name;
        const char* stem;
        const char* extension;
    };
    const Case cases[] = {
        {"Run 1.qn", "Run 1", ".qn"},
        {"Run 1.QN", "Run 1", ".QN"},
        {"Run 1.qyntel", "Run 1", ".qyntel"},
        {"Run 1.ws", "Run 1", ".ws"},
        {"Run 1.ws.qn", "Run 1", ".ws"},
        {"Run 1.qnt", "Run 1.qnt", ""},
        {".qn", "", ".qn"},
        {"qn", "qn", ""},
    };
    FWorkspace ws;
    for (const Case& c : cases) {
        ws.SetDescriptor(SString(c.name));
        SString stem, extension;
        ws.GetUnextendedName(stem, &extension);
        EXPECT_EQ(Str(stem), c.stem) << c.name;
        EXPECT_EQ(Str(extension), c.extension) << c.name;
    }
}

// ---- closing --------------------------------------------------------------------------------------

TEST_F(WorkspaceDocumentTest, CloseRequestFollowsBlockingTasksAndTheSaveQuestion)
{
    using Answer = IWorkspaceWindowService::SaveChangesAnswer;
    // The table follows the order in which a close is decided: a block refuses silently, a long
    // task refuses with a notice, and the save question comes last and just for a modified
    // workspace. That is why the two refusals expect no question even where the workspace is
    // modified.
    struct Case {
        const char* what;
        // The number of BlockClose calls. Blocks are counted: with 2 calls and one UnblockClose a
        // block remains and the close is still refused.
        SInt32 blocks;
        bool longTask;
        bool modified;
        Answer answer;
        bool closes;
        bool notice;
        bool asked;
    };
    const Case cases[] = {
        {"blocked", 1, false, false, IWorkspaceWindowService::kDiscardChanges, false, false, false},
        {"blocked twice, unblocked once", 2, false, true, IWorkspaceWindowService::kDiscardChanges, false, false, false},
        {"long task queued", 0, true, true, IWorkspaceWindowService::kDiscardChanges, false, true, false},
        {"unmodified", 0, false, false, IWorkspaceWindowService::kCancelClose, true, false, false},
        {"modified, cancelled", 0, false, true, IWorkspaceWindowService::kCancelClose, false, false, true},
        {"modified, not saved", 0, false, true, IWorkspaceWindowService::kDiscardChanges, true, false, true},
    };
    for (const Case& c : cases) {
        FreshDoubles();
        TaskManager manager;
        TaskExecutor executor;
        if (c.longTask) {
            TaskInput input;
            // One above the limit is the lowest priority that keeps a workspace open; the other
            // branch queues a task exactly at the limit. Together they fix the comparison as
            // greater than, not greater or equal.
            manager.AddTask(1, kTaskBlockingPriority + 1, &executor, input, nullptr, 0);
        } else {
            // A task at the limit does not keep the workspace open.
            TaskInput input;
            manager.AddTask(1, kTaskBlockingPriority, &executor, input, nullptr, 0);
        }
        auto* ws = new FWorkspace();
        // Taken before the close, since an accepted close deletes the workspace and leaves the
        // number as the one way to ask about it.
        const UInt32 id = ws->GetCreationTime();
        for (SInt32 i = 0; i < c.blocks; ++i) ws->BlockClose();
        if (c.blocks > 1) ws->UnblockClose();
        ws->SetModified(c.modified);
        // An answer is queued even where no question is expected, so a question asked wrongly
        // shows up in the count below and does not stall the test for lack of an answer.
        windows.saveAnswers.Push(c.answer);

        const bool closed = ws->AttemptClose(false);
        EXPECT_EQ(closed, c.closes) << c.what;
        EXPECT_EQ(FWorkspace::FindOpenWorkspace(id) == nullptr, c.closes) << c.what;
        EXPECT_EQ(windows.saveQuestions, c.asked ? 1 : 0) << c.what;
        const auto& notices = TheNotificationDouble().notices;
        // An assertion, not an expectation, because the lines below read the first notice and must
        // not run on an empty list.
        ASSERT_EQ(notices.size(), c.notice ? 1u : 0u) << c.what;
        if (c.notice) {
            EXPECT_EQ(notices[0].message,
                      "You must wait until all tasks are finished before you can close a workspace window.");
        }
        if (!closed) {
            // The workspace may be touched in this branch alone: after an accepted close the
            // pointer refers to a deleted object. A refused close leaves the workspace to the
            // test, which deletes it directly without asking again.
            EXPECT_EQ(ws->IsBlocked(), c.blocks > 0) << c.what;
            delete ws;
        }
    }
}

// "Save" to the close question closes the workspace only once it was saved.
TEST_F(WorkspaceDocumentTest, AnsweringSaveClosesOnlyASavedWorkspace)
{
    // The close must hang on the outcome of the save, not on the answer. A save that fails and a
    // Save As that is cancelled both have to leave the workspace open with its changes.
    struct Case {
        const char* what;
        bool hasFile;
        bool folderGone;     // the save into the workspace's own file fails
        const char* chosen;  // Save As: the name chosen, "" cancels
        bool closes;
    };
    const Case cases[] = {
        {"own file", true, false, nullptr, true},
        {"own file, save fails", true, true, nullptr, false},
        {"no file, Save As answered", false, false, "Chosen.qn", true},
        {"no file, Save As cancelled", false, false, "", false},
    };
    TaskManager manager;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshDoubles();
        TheFileDialogDouble().Reset();
        ScratchFolder folder;
        // The workspace's file goes into a folder inside the scratch folder, so that a case can
        // remove the file's folder and leave the scratch folder itself in place.
        const std::string sub = folder.File("sub");
        ASSERT_EQ(::mkdir(sub.c_str(), 0700), 0);
        std::unique_ptr<FWorkspace> ws(new FWorkspace());
        const UInt32 id = ws->GetCreationTime();
        if (c.hasFile) {
            FSSpec own;
            FSPathMakeFSSpec(sub + "/Own.qn", &own);
            ws->DoAESave(own, '****');
            ASSERT_TRUE(ws->IsSpecified());
            // The folder goes after the first save has succeeded. The workspace then has a file of
            // its own, and the next save to it, the one under test, has nowhere to write.
            if (c.folderGone) std::filesystem::remove_all(sub);
        } else {
            TheFileDialogDouble().answerPaths.Push(*c.chosen ? sub + "/" + c.chosen : std::string());
        }
        // Set after the preparing save and needed for the case to mean anything: an unmodified
        // workspace closes without asking, and the queued answer would never be used.
        ws->SetModified(true);
        windows.saveAnswers.Push(IWorkspaceWindowService::kSaveChanges);

        const bool closed = ws->AttemptClose(false);
        // A closed workspace deleted itself.
        if (closed) ws.release();
        EXPECT_EQ(closed, c.closes);
        EXPECT_EQ(FWorkspace::FindOpenWorkspace(id) == nullptr, c.closes);
        if (!closed) {
            // After a save that did not happen the flag must stay set, or a second attempt to
            // close would drop the changes without a question.
            EXPECT_TRUE(ws->IsModified());
        }
        if (c.closes && c.chosen != nullptr) {
            EXPECT_TRUE(std::filesystem::exists(sub + "/" + c.chosen));
        }
    }
}

// ---- dependent windows and destruction ----------------------------------------------------------

// Hears the closing broadcast and what the workspace still had then.
class ClosingListener : public LListener {
public:
    explicit ClosingListener(FWorkspace* ws) : fWorkspace(ws) {}
    // Looks at the workspace from inside its destructor. At that moment it must still have its
    // managers, so that listeners can let go of what they hold, but must already be off the list
    // of open workspaces.
    void ListenToMessage(MessageT message, void*) override
    {
        if (message != msg_WorkspaceClosing) return;
        ++heard;
        hadManagers = fWorkspace->GetSampleMgr() != nullptr && fWorkspace->GetGroupMgr() != nullptr;
        wasOpen = IsOpen(fWorkspace);
    }
    FWorkspace* fWorkspace;
    SInt32 heard = 0;
    // Both flags start at the opposite of what the test expects, so a broadcast that is not heard
    // cannot pass for a good one.
    bool hadManagers = false;
    bool wasOpen = true;
};

// Adding a window twice keeps one entry, a null window is ignored, and removing an unknown one
// changes nothing. Of the calls for 1, 2, 1, null and 3, less 2 and 9, windows 1 and 3 remain, and
// they are asked to close in the order they were added.
TEST_F(WorkspaceDocumentTest, DependentWindowsAreListedOnceAndAskedToCloseWithTheWorkspace)
{
    auto* ws = new FWorkspace();
    ws->AddDependentWindow(FakeWindow(1));
    ws->AddDependentWindow(FakeWindow(2));
    ws->AddDependentWindow(FakeWindow(1));
    ws->AddDependentWindow(nullptr);
    ws->AddDependentWindow(FakeWindow(3));
    ws->RemoveDependentWindow(FakeWindow(2));
    ws->RemoveDependentWindow(FakeWindow(9));
    ASSERT_EQ(ws->GetDependentWindows().size(), 2u);

    // The listener lives on the stack and outlives the workspace, so the broadcast made during the
    // delete reaches a valid object and its findings can be read afterwards.
    ClosingListener listener(ws);
    ws->AddListener(&listener);
    delete ws;
    EXPECT_EQ(listener.heard, 1);
    EXPECT_TRUE(listener.hadManagers);
    EXPECT_FALSE(listener.wasOpen);
    EXPECT_EQ(windows.closedWindows, (std::vector<LWindow*>{FakeWindow(1), FakeWindow(3)}));
}

// Builds a workspace with something in each part: three samples with a node tree, an extra group,
// a current group and a remembered pane. These refer to one another, so deleting them in a wrong
// order would touch freed objects.
TEST_F(WorkspaceDocumentTest, ClosingAWorkspaceWithSamplesPopulationsAndGroups)
{
    TaskManager manager;
    auto* ws = new FWorkspace();
    for (SInt32 n = 1; n <= 3; ++n) {
        FSample* sample = wssample::NewBareSample(*ws, "S");
        sample->SetSampleID(0, 0, n);
        sample->AddParameter(new GParameter(SString("FSC-A"), SString(), sample), false);
        auto* node = new FSampleNode(sample, SString("S"), ws);
        ws->GetSampleMgr()->Add(sample);
        auto* lymph = new FPopulationNode(SString("Lymph"));
        node->InsertChild(lymph, false);
        lymph->InsertChild(new FPopulationNode(SString("CD4")), false);
    }
    SString name("Controls");
    FGroup* group = ws->CreateNewGroup(name);
    ASSERT_NE(group, nullptr);
    ws->SetCurrentGroup(group);
    ws->SetLastSelectedWidget(ws->GetGroupWidget());
    ws->MakeSampleValidity();
    EXPECT_EQ(ws->MakeSampleValidity(), ws->GetSampleValidity());
    // Read while the group manager still exists; the delete below takes it away. The double is
    // reset after this so that it holds just what the destruction reports.
    const float groups = static_cast<float>(ws->GetGroupMgr()->GetCount());
    TheTaskApplicationDouble().Reset();
    delete ws;   // a fault in the order of destruction shows under the sanitizers

    // The usage report counts what the workspace held.
    auto& usage = TheTaskApplicationDouble().usage;
    EXPECT_EQ(usage[15], 3.0f);
    EXPECT_EQ(usage[16], groups);
    // Nine agrees with the tree built above: three samples, each with its sample node, "Lymph" and
    // "CD4".
    EXPECT_EQ(usage[19], 9.0f);
}

TEST_F(WorkspaceDocumentTest, UsageIsCountedOnlyWhileUsageReportingIsOn)
{
    for (bool reporting : {true, false}) {
        // SetPreferenceSource makes this set define the named preference and returns the object
        // whose member of the same name is then written. GetPreferenceSource is its reading
        // counterpart. The same pair is used in all the preference tests below.
        appPrefs.SetPreferenceSource(QY_UsageReport)->QY_UsageReport = reporting;
        TheTaskApplicationDouble().Reset();
        delete new FWorkspace();
        auto& app = TheTaskApplicationDouble();
        EXPECT_EQ(app.usage[5], 1.0f);
        EXPECT_EQ(app.statistics["Workspaces analyzed"], 1.0);
        // Asks for the presence of the entry, as indexing would insert a zero and hide the
        // difference between a count of nothing and no report. Counter 5 and the statistic are
        // recorded with reporting on or off.
        EXPECT_EQ(app.usage.count(15), reporting ? 1u : 0u);
    }
}

TEST_F(WorkspaceDocumentTest, LentLayoutEditorStaysTheCallers)
{
    // Declared outside the block, so it is still alive after the workspace is destroyed. Were the
    // workspace to delete it, the calls after the block would touch a freed object and its own
    // destructor would run a second time.
    FLayoutEditor lent;
    {
        FWorkspace ws;
        ASSERT_NE(ws.GetLayoutEditor(), nullptr);
        ws.SetLayoutEditor(&lent);
        EXPECT_EQ(ws.GetLayoutEditor(), &lent);
    }
    // The workspace went without deleting it.
    lent.ForcePlaceHolders(true);
    EXPECT_TRUE(lent.GetForcePlaceholders());
}

TEST_F(WorkspaceDocumentTest, TopWorkspaceIsTheWindowServices)
{
    FWorkspace ws;
    EXPECT_EQ(FWorkspace::GetTopWorkspace(), nullptr);
    windows.top = &ws;
    EXPECT_EQ(FWorkspace::GetTopWorkspace(), &ws);
}

// ---- preferences and view options ------------------------------------------------------------

TEST_F(WorkspaceDocumentTest, TransformationPreferencesStayThoseTheWorkspaceWasMadeWith)
{
    // Two preferences of different kinds are set. The decades are adopted, so the workspace keeps
    // its 6.0 when the application changes to 3.0; the row lines are not, so the workspace sees
    // the application's change from false to true.
    appPrefs.SetPreferenceSource(DT_32BitAreaDecades)->DT_32BitAreaDecades = 6.0f;
    appPrefs.SetPreferenceSource(WS_HideRowLines)->WS_HideRowLines = false;
    FWorkspace ws;
    GenericPreferences* prefs = ws.WorkspacePreferences();
    // The list of adopted preference ids ends with a zero, which the loop relies on to stop.
    for (const UInt32* id = kWorkspaceAdoptedPreferences; *id != 0; ++id)
        EXPECT_TRUE(prefs->DefinesPreference(*id)) << *id;
    EXPECT_FALSE(prefs->DefinesPreference(WS_HideRowLines));

    appPrefs.SetPreferenceSource(DT_32BitAreaDecades)->DT_32BitAreaDecades = 3.0f;
    appPrefs.SetPreferenceSource(WS_HideRowLines)->WS_HideRowLines = true;
    // Read through the workspace's own set: what it defines itself wins, and anything else is
    // looked up in the application's preferences at the time of asking.
    EXPECT_EQ(prefs->GetPreferenceSource(DT_32BitAreaDecades)->DT_32BitAreaDecades, 6.0f);
    EXPECT_TRUE(prefs->GetPreferenceSource(WS_HideRowLines)->WS_HideRowLines);
}

TEST_F(WorkspaceDocumentTest, WorkspacePreferencesCommandOffersAllButTheApplicationWideOnes)
{
    for (bool confirm : {false, true}) {
        FreshDoubles();
        FWorkspace ws;
        std::vector<UInt32> offered, withheld;
        // Plays the user in the preferences dialog: it runs inside EditWorkspacePreferences, notes
        // which settings the edited set holds, changes one and returns whether the dialog was
        // confirmed. The change is made in both rounds, so the round that is cancelled shows that
        // the edits went to a copy.
        windows.preferenceAnswers.Push([&, confirm](GenericPreferences& edited) {
            for (UInt32 id : {WS_HideRowLines, WS_AutoSave, GW_DefaultGraphType, TE_DefaultStatistic})
                if (edited.DefinesPreference(id)) offered.push_back(id);
            for (UInt32 id : {QY_EmptyCacheOnQuit, QY_DialogAnswers, WS_ColumnInformation, WS_SortCriteria,
                              CW_ApplyMenuItem, DV_CheckConsistency, DV_MinimumEvents, QY_FCSFileBufferSize})
                if (!edited.DefinesPreference(id)) withheld.push_back(id);
            edited.SetPreferenceSource(WS_HideRowLines)->WS_HideRowLines = true;
            return confirm;
        });

        EXPECT_EQ(ws.EditWorkspacePreferences(), confirm);
        ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
        EXPECT_EQ(TheNotificationDouble().notices[0].message.rfind("This will define custom preferences only", 0),
                  0u);
        EXPECT_TRUE(TheNotificationDouble().notices[0].mayRemember);
        EXPECT_EQ(windows.preferenceTitles,
                  std::vector<std::string>{"These settings will only apply to the current workspace."});
        // The full counts matter: 4 and 8 are the lengths of the two id lists in the answer above,
        // so one setting on the wrong side makes a count fall short.
        EXPECT_EQ(offered.size(), 4u);
        EXPECT_EQ(withheld.size(), 8u);

        GenericPreferences* prefs = ws.WorkspacePreferences();
        EXPECT_EQ(ws.IsModified(), confirm);
        EXPECT_EQ(prefs->DefinesPreference(WS_HideRowLines), confirm);
        // After a cancel the workspace does not define the setting, so this reads the
        // application's value, which the edit must not have reached either.
        EXPECT_EQ(prefs->GetPreferenceSource(WS_HideRowLines)->WS_HideRowLines, confirm);
        EXPECT_FALSE(prefs->DefinesPreference(QY_EmptyCacheOnQuit));
    }
}

TEST_F(WorkspaceDocumentTest, ViewOptionsFollowTheWorkspacesPreferences)
{
    struct Case {
        bool hideRows, hideColumns, showTime;
    };
    const Case cases[] = {
        {true, false, true},
        {false, true, false},
        {true, true, true},
        {false, false, false},
    };
    // One workspace goes through all the cases, so each option is switched off again as well as
    // on; a fresh workspace per case would not show an option that sticks.
    FWorkspace ws;
    for (const Case& c : cases) {
        GenericPreferences* prefs = ws.WorkspacePreferences();
        prefs->SetPreferenceSource(WS_HideRowLines)->WS_HideRowLines = c.hideRows;
        prefs->SetPreferenceSource(WS_HideColumnLines)->WS_HideColumnLines = c.hideColumns;
        prefs->SetPreferenceSource(WS_ShowTimeSinceSave)->WS_ShowTimeSinceSave = c.showTime;
        // Cleared so that the comparison below sees exactly one report, the one from this call to
        // SetViewOptions.
        windows.timeSinceSaveShown.clear();
        ws.SetViewOptions();
        for (TwistWidget* pane : {static_cast<TwistWidget*>(ws.GetSampleWidget()),
                                  static_cast<TwistWidget*>(ws.GetGroupWidget())}) {
            // The preferences say what to hide while the panes say what they draw, hence the
            // negation.
            EXPECT_EQ(pane->DrawsRowLines(), !c.hideRows);
            EXPECT_EQ(pane->DrawsColumnLines(), !c.hideColumns);
        }
        EXPECT_EQ(windows.timeSinceSaveShown, std::vector<bool>{c.showTime});
    }
}

}  // namespace

namespace {

TEST_F(WorkspaceDocumentTest, NewWorkspaceTakesTheColumnsOfThePreferencesElseTheStandardSet)
{
    {
        // With no columns in the preferences the workspace falls back on the standard set of
        // three.
        FWorkspace ws;
        EXPECT_EQ(ws.GetCMgr()->GetCount(), 3u);
        EXPECT_EQ(ws.GetCMgr()->GetWorkspace(), &ws);
    }
    SVColumn** standard = MakeDefaultColumnSet();
    // The set is a handle to SVColumn records lying one after another. Cutting it to the size of
    // one record keeps the first column, so a count of 1 below cannot come from the standard set.
    SetHandleSize(reinterpret_cast<Handle>(standard), sizeof(SVColumn));
    appPrefs.SetPreferenceSource(WS_ColumnInformation)->WS_ColumnInformation.Reset(reinterpret_cast<Handle>(standard));
    FWorkspace ws;
    ASSERT_EQ(ws.GetCMgr()->GetCount(), 1u);
    SVColumn first;
    ASSERT_TRUE(ws.GetCMgr()->GetColumn(1, first));
    // Columns are numbered from 1. The record is compared byte for byte with the one in the
    // handle, which must therefore still be valid after it was given to the preferences.
    EXPECT_EQ(std::memcmp(&first, *standard, sizeof(SVColumn)), 0);
}

}  // namespace

namespace {

// A summary or desk summary file makes a new workspace whose samples are in
// a group named after the file, shown once in the groups pane and current.
TEST_F(WorkspaceDocumentTest, SummaryFilesMakeANewWorkspaceWithTheirGroupCurrent)
{
    // A keyword text whose first character sets the separator, here a slash. It describes one
    // parameter, ten events and the file name a.fcs, and so yields exactly one sample.
    const std::string text = "/$PAR/1/$TOT/10/$P1N/FSC/$P1E/0,0/$P1R/1024/$FIL/a.fcs/";
    struct Case {
        EAppFileType type;
        const char* file;
        std::string bytes;
    };
    const Case cases[] = {
        {kSummaryAppFile, "Run 7.sum", "SUMMARY_FILE 1\rftp://h/a.fcs\r" + text + "\r"},
        {kDeskSummaryAppFile, "desk.txt", "EXPORT_II\rftp://h/a.fcs\r" + text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ScratchFolder folder;
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the workspace reads it. Binary mode keeps the carriage returns that
        // end the lines as they are.
        std::ofstream(folder.File(c.file), std::ios::binary) << c.bytes;
        FSSpec spec = folder.Spec(c.file);
        FWorkspace ws(nullptr);
        ws.FinishCreateSelf(&spec, c.type, kNoUndoRedoAction);

        EXPECT_EQ(Str(ws.GetDescriptor()), Today() + " Workspace.qn");
        // The summary is a source of samples, not the workspace's own file. Were it taken as such,
        // a plain Save would write over it.
        EXPECT_FALSE(ws.IsSpecified());
        EXPECT_EQ(ws.GetFileStream(), nullptr);
        EXPECT_FALSE(ws.IsFromTemplate());
        // Finishing ends unmodified, as for any workspace just made.
        EXPECT_FALSE(ws.IsModified());
        FGroup* group = ws.GetCurrentGroup();
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(Str(group->GetName()), c.file);
        EXPECT_EQ(group->GetCount(), 1);
        EXPECT_TRUE(group->GetNode()->IsSelected());
        std::vector<FAnalysisNode*> rows;
        // Walks the top row of the groups pane from its first child through the siblings. Two rows
        // are expected, the standard group of all samples and the new one, and the new one must
        // not appear twice.
        for (FAnalysisNode* row = ws.GetGroupWidget()->GetListHead()->Child(0); row != nullptr; row = row->Next(0))
            rows.push_back(row);
        EXPECT_EQ(rows.size(), 2u);
        EXPECT_EQ(std::count(rows.begin(), rows.end(), group->GetNode()), 1);
        EXPECT_EQ(ws.GetSampleMgr()->SampleCount(), 1);
    }
}

struct TemplateOpenCase {
    const char* file;
    bool withSample;
    // The name the workspace must have after it is opened again, which differs from the file's
    // name when it opens as a template.
    const char* name;
    bool fromTemplate;
};

// Saves a workspace under the case's name (with one sample from data when the
// case asks) and opens it again.
void CheckTemplateNamedOpen(const TemplateOpenCase& c, const std::string& data)
{
    SCOPED_TRACE(c.file);
    InstallServiceDoubles();
    TheNotificationDouble().Reset();
    ScratchFolder folder;
    FSSpec spec = folder.Spec(c.file);
    {
        // The workspace that writes the file lives in this block alone, so it is closed before the
        // same file is opened again below.
        FWorkspace ws;
        if (c.withSample) {
            FSSpec fcs;
            ASSERT_EQ(FSPathMakeFSSpec(data + "/fcs/3FITC_4PE_004.fcs", &fcs), noErr);
            FSample* sample = nullptr;
            ASSERT_EQ(ws.AddFile(fcs, sample, nullptr), 1);
        }
        ws.DoAESave(spec, '****');
        ASSERT_TRUE(ws.IsSpecified());
    }
    FWorkspace opened(nullptr);
    opened.FinishCreateSelf(&spec, kWorkspaceAppFile, kNoUndoRedoAction);
    EXPECT_EQ(Str(opened.GetDescriptor()), c.name);
    EXPECT_EQ(opened.IsFromTemplate(), c.fromTemplate);
    // The next three checks go together: a workspace made from a template has no file and no open
    // stream but remembers the template's path, while a plain one has its file and stream and an
    // empty template path.
    EXPECT_EQ(opened.IsSpecified(), !c.fromTemplate);
    EXPECT_EQ(opened.GetFileStream() == nullptr, c.fromTemplate);
    EXPECT_EQ(FSSpecPath(opened.GetTemplateSpec()), c.fromTemplate ? folder.File(c.file) : std::string());
    EXPECT_FALSE(opened.IsModified());
    EXPECT_EQ(opened.GetCurrentGroup(), opened.GetGroupMgr()->AllSamplesGroup());
}

// A workspace file named as a template opens unnamed and without file when
// it holds no samples, named after the stem; with samples it opens as is.
TEST_F(WorkspaceDocumentTest, TemplateNamedFilesWithoutSamplesOpenAsUnnamedWorkspaces)
{
    // The word "template" is recognised in any case and dropped from the name with the space
    // before it: "Panel TEMPLATE.qn" opens as "Panel.qn". The extension ".qnt" is matched exactly,
    // so "Panel.QNT" opens as an ordinary file under its full name.
    const TemplateOpenCase cases[] = {
        {"Panel template.qn", false, "Panel.qn", true},
        {"Panel TEMPLATE.qn", false, "Panel.qn", true},
        {"Panel.qnt", false, "Panel", true},
        {"Panel.QNT", false, "Panel.QNT", false},
        {"Panel.qn", false, "Panel.qn", false},
    };
    TaskManager manager;
    for (const TemplateOpenCase& c : cases) CheckTemplateNamedOpen(c, std::string());
}

TEST_F(WorkspaceDocumentTest, TemplateNamedFileWithSamplesOpensAsItIs)
{
    const std::string data = RealDataDir();
    if (data.empty()) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
    TaskManager manager;
    // The name alone does not make a template: with a sample inside, the file stays the
    // workspace's own and keeps its full name.
    CheckTemplateNamedOpen({"Panel template.qn", true, "Panel template.qn", false}, data);
}

}  // namespace

namespace {

// Clearing a template's in-use mark is best effort, as setting it is.
TEST_F(WorkspaceDocumentTest, ATemplateWhoseMarkCannotBeClearedStillOpens)
{
    struct Case {
        const char* what;
        bool readOnly;
        bool removedOnceRead;
    };
    const Case cases[] = {
        {"read-only file", true, false},
        {"file gone once read", false, true},
    };
    TaskManager manager;
    for (const Case& c : cases) {
        // Permissions do not stop the superuser from writing, so the mark would be cleared after
        // all and the case would test nothing.
        if (c.readOnly && ::geteuid() == 0) continue;   // the superuser writes any file
        SCOPED_TRACE(c.what);
        FreshDoubles();
        ScratchFolder folder;
        const std::string path = folder.File("Panel template.qn");
        FSSpec spec = folder.Spec("Panel template.qn");
        {
            FWorkspace ws;
            ws.DoAESave(spec, '****');
            ASSERT_TRUE(ws.IsSpecified());
        }
        if (c.readOnly) {
            ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
        }
        TaskApplicationHooks app;
        // This statistic is reported after the file was read and before the template handling, so
        // removing the file here leaves a workspace that is fully loaded but whose file is gone
        // when the mark is to be cleared.
        app.onStatistic = [&](const char* name) {
            if (c.removedOnceRead && std::strcmp(name, "Workspaces analyzed") == 0) std::remove(path.c_str());
        };
        ITaskApplication* previous = TaskApplicationService::Install(&app);
        FWorkspace opened(nullptr);
        EXPECT_NO_THROW(opened.FinishCreateSelf(&spec, kWorkspaceAppFile, kNoUndoRedoAction));
        // Put back by hand before the checks. The expectation above catches anything thrown, so
        // this line is reached even when opening fails, and the service is not left pointing at
        // the local hooks.
        TaskApplicationService::Install(previous);
        EXPECT_TRUE(opened.IsFromTemplate());
        EXPECT_EQ(Str(opened.GetDescriptor()), "Panel.qn");
        EXPECT_EQ(opened.GetFileStream(), nullptr);
        EXPECT_FALSE(opened.IsSpecified());
    }
}

// ---- the workspace as the framework's document ---------------------------------------------------

// The framework finds a workspace among its documents by the file it was
// saved to, and what it asks of a document reaches the workspace's own.
TEST_F(WorkspaceDocumentTest, TheFrameworkFindsAndAsksTheWorkspaceAsADocument)
{
    ScratchFolder folder;
    FSSpec own = folder.Spec("Own.qn");
    FSSpec other = folder.Spec("Other.qn");
    auto* ws = new FWorkspace();
    // The calls below go through the base class pointer on purpose: they reach the workspace's own
    // versions just as long as those override the framework's.
    LDocument* doc = ws;
    // A reference to the live list, not a copy, so the same name serves for the check after the
    // close.
    const auto& docs = LDocument::GetDocumentList();
    EXPECT_NE(std::find(docs.begin(), docs.end(), doc), docs.end());
    // Without a file it stands for none, not even an empty one.
    EXPECT_EQ(LDocument::FindByFileSpec(FSSpec{}), nullptr);

    ws->DoAESave(own, '****');
    EXPECT_EQ(LDocument::FindByFileSpec(own), doc);
    EXPECT_EQ(LDocument::FindByFileSpec(other), nullptr);
    EXPECT_TRUE(doc->IsSpecified());

    doc->SetModified(true);
    EXPECT_TRUE(ws->IsModified());
    Str255 name;
    doc->GetDescriptor(name);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(name + 1), name[0]), "Own.qn");

    // Save through the document writes the workspace's file.
    doc->DoSave();
    EXPECT_FALSE(ws->IsModified());

    // Closing deletes the workspace. From here doc and ws are addresses to compare and must not be
    // followed.
    doc->Close();
    EXPECT_EQ(std::find(docs.begin(), docs.end(), doc), docs.end());
    EXPECT_EQ(LDocument::FindByFileSpec(own), nullptr);
}

// Quitting asks each workspace by the save option; the workspace decides
// but stays open (the quit closes it afterwards).
TEST_F(WorkspaceDocumentTest, QuittingFollowsTheSaveOptionAndLeavesTheWorkspaceOpen)
{
    struct Case {
        const char* what;
        bool modified;
        bool hasFile;
        bool blocked;
        SInt32 option;
        IWorkspaceWindowService::SaveChangesAnswer answer;
        const char* saveAsName;   // Save As: the name chosen, "" cancels
        bool mayQuit;
        bool asked;
        bool modifiedAfter;
    };
    const auto kAsk = kSaveOptionAsk, kYes = kSaveOptionYes, kNo = kSaveOptionNo;
    const auto kSave = IWorkspaceWindowService::kSaveChanges, kDiscard = IWorkspaceWindowService::kDiscardChanges,
               kCancel = IWorkspaceWindowService::kCancelClose;
    // A discard lets the quit go on but leaves the workspace modified, since nothing was saved and
    // the closing comes later. "Yes" saves without asking, and without a file it depends on Save
    // As, whose cancel stops the quit. A block stops it even for an unmodified workspace with the
    // option "no".
    const Case cases[] = {
        {"unmodified, ask", false, false, false, kAsk, kCancel, nullptr, true, false, false},
        {"modified, ask, cancelled", true, true, false, kAsk, kCancel, nullptr, false, true, true},
        {"modified, ask, discarded", true, true, false, kAsk, kDiscard, nullptr, true, true, true},
        {"modified, ask, saved", true, true, false, kAsk, kSave, nullptr, true, true, false},
        {"modified, yes, own file", true, true, false, kYes, kCancel, nullptr, true, false, false},
        {"modified, yes, Save As answered", true, false, false, kYes, kCancel, "Chosen.qn", true, false, false},
        {"modified, yes, Save As cancelled", true, false, false, kYes, kCancel, "", false, false, true},
        {"modified, no", true, true, false, kNo, kCancel, nullptr, true, false, true},
        {"blocked", false, false, true, kNo, kCancel, nullptr, false, false, false},
    };
    TaskManager manager;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshDoubles();
        TheFileDialogDouble().Reset();
        ScratchFolder folder;
        auto ws = std::make_unique<FWorkspace>();
        FSSpec own = folder.Spec("Own.qn");
        if (c.hasFile) ws->DoAESave(own, '****');
        if (c.saveAsName != nullptr)
            TheFileDialogDouble().answerPaths.Push(*c.saveAsName ? folder.File(c.saveAsName) : std::string());
        if (c.blocked) ws->BlockClose();
        ws->SetModified(c.modified);
        // Here an answer is queued just where a question is expected; the count of questions below
        // shows one asked without need.
        if (c.asked) windows.saveAnswers.Push(c.answer);

        LDocument* doc = ws.get();
        EXPECT_EQ(doc->AttemptQuitSelf(c.option) != 0, c.mayQuit);
        EXPECT_EQ(windows.saveQuestions, c.asked ? 1 : 0);
        EXPECT_EQ(ws->IsModified() != 0, c.modifiedAfter);
        // Holds in all the cases, also where the quit may go on: the method gives its consent and
        // closes nothing.
        EXPECT_TRUE(IsOpen(ws.get()));
        if (c.saveAsName != nullptr && *c.saveAsName) {
            EXPECT_TRUE(std::filesystem::exists(folder.File(c.saveAsName)));
        }
    }
}

// A quit of the commander chain reaches the workspaces under it.
TEST_F(WorkspaceDocumentTest, AQuitOfTheChainAsksTheWorkspacesUnderIt)
{
    LCommander top(nullptr);
    // Hanging the workspace under the commander makes it part of the chain that AttemptQuit walks.
    // It also makes the commander its owner, so the test must not delete it.
    auto* ws = new FWorkspace(&top);
    ws->FinishCreateSelf(nullptr, kUnknownAppFile, kNoUndoRedoAction);
    ws->SetModified(true);
    windows.saveAnswers.Push(IWorkspaceWindowService::kCancelClose);
    EXPECT_FALSE(top.AttemptQuit(kSaveOptionAsk));
    EXPECT_EQ(windows.saveQuestions, 1);
    EXPECT_TRUE(IsOpen(ws));
    // Once unmodified, the workspace has nothing to ask, so the second quit succeeds without
    // another queued answer.
    ws->SetModified(false);
    EXPECT_TRUE(top.AttemptQuit(kSaveOptionAsk));
    // The top commander deletes the workspace with itself.
}

// The document commands: which are offered, and Save without a file asks
// for one.
TEST_F(WorkspaceDocumentTest, DocumentCommandsFollowTheFileAndTheModifiedState)
{
    struct Case {
        const char* what;
        bool hasFile;
        bool modified;
        bool save;
        bool revert;
    };
    // Save is offered for a workspace without a file even when nothing changed, since it then
    // serves to choose one. Revert needs both a file to go back to and changes to drop.
    const Case cases[] = {
        {"new, unmodified", false, false, true, false},
        {"new, modified", false, true, true, false},
        {"saved, unmodified", true, false, false, false},
        {"saved, modified", true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder folder;
        FWorkspace ws;
        FSSpec own = folder.Spec("Own.qn");
        if (c.hasFile) ws.DoAESave(own, '****');
        ws.SetModified(c.modified);
        // Wraps the framework's query, which answers through its reference parameters; just the
        // enabled flag is used. It starts out false, so a command that the workspace does not
        // handle reads as disabled.
        auto enabled = [&](CommandT command) {
            Boolean on = false, usesMark = false;
            UInt16 mark = 0;
            Str255 name{};
            ws.FindCommandStatus(command, on, usesMark, mark, name);
            return on != 0;
        };
        EXPECT_EQ(enabled(cmd_Save), c.save);
        EXPECT_EQ(enabled(cmd_Revert), c.revert);
        EXPECT_TRUE(enabled(cmd_SaveAs));
        EXPECT_TRUE(enabled(cmd_Close));
    }

    // Emptied first, because the checks below count the dialogs from zero: one for the first Save,
    // and still one after the second.
    TheFileDialogDouble().Reset();
    ScratchFolder folder;
    FWorkspace ws;
    ws.SetModified(true);
    TheFileDialogDouble().answerPaths.Push(folder.File("Chosen.qn"));
    EXPECT_TRUE(ws.ObeyCommand(cmd_Save, nullptr));
    EXPECT_EQ(TheFileDialogDouble().asked.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(folder.File("Chosen.qn")));
    EXPECT_FALSE(ws.IsModified());
    // With its file now, Save asks no more.
    ws.SetModified(true);
    EXPECT_TRUE(ws.ObeyCommand(cmd_Save, nullptr));
    EXPECT_EQ(TheFileDialogDouble().asked.size(), 1u);
    EXPECT_FALSE(ws.IsModified());
}

// The time-since-save display: hours only when there is one, seconds by
// fives; an unmodified workspace counts as saved now.
TEST_F(WorkspaceDocumentTest, TimeSinceSaveReadsAsTheWindowShowsIt)
{
    // The hour part appears from 3600 seconds on and the seconds are rounded down to a multiple of
    // five. 3727 seconds are 1 hour, 2 minutes and 7 seconds and read "1:02:05"; 57 seconds read
    // "00:55".
    struct Case {
        UInt32 elapsed;
        bool modified;
        const char* text;
    };
    // Elapsed times away from a multiple of five, so a second passing
    // while the case runs does not change the text.
    const Case cases[] = {
        {3727, true, "1:02:05"}, {57, true, "00:55"},  {2, true, "00:00"},
        {36601, true, "10:10:00"}, {3602, true, "1:00:00"}, {3727, false, "00:00"},
    };
    FWorkspace ws;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elapsed);
        ws.SetModified(c.modified);
        // Sets the clock back instead of waiting. It has to be done anew in each case because time
        // goes on, and because reading the caption of an unmodified workspace changes this value.
        ws.SetLastSaveTime(QyGetDateTime() - c.elapsed);
        SString text;
        ws.GetCaptionValue('SvTm', text, Point{});
        EXPECT_EQ(Str(text), c.text);
        if (!c.modified) {
            // Reading the caption has moved the last save time forward to the present; it was 3727
            // seconds back a moment ago. The two seconds allow for the clock ticking between the
            // read and this check.
            EXPECT_GE(ws.GetLastSaveTime() + 2, QyGetDateTime());
        }
    }
    // Other panes read empty.
    SString other("x");
    // The string starts with text in it, so the check shows that the call empties it for a pane it
    // does not know, not that it leaves it alone.
    ws.GetCaptionValue('Sort', other, Point{});
    EXPECT_EQ(Str(other), "");
}

}  // namespace
