// Whole-workspace undo and redo through snapshots, and the periodic offer to
// save a modified workspace.
#include "Platform/CoreFoundation/CFString.h"
#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/Strings/SString.h"
#include "Source/Data/Gates/FBooleanGate.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/FPolygonGate.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutEditor.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/UI/Tables/FTableEditor.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Data/Utilities/FFileStream.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Documents/Workspace/FWorkspaceUndo.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/UI/Workspace/TwistWidgets/FGroupTwistWidget.h"
#include "Source/Documents/Workspace/WorkspaceFileHeader.h"
#include "Tests/Source/Workspace/WorkspaceSampleBuilders.h"
#include "Tests/Source/Workspace/WorkspaceTreeBuilders.h"
#include "Tests/Support/ServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// The sample outline as text: each sample with its nodes, indented by depth.
void DumpNode(FAnalysisNode* node, int depth, std::string& out)
{
    // Siblings are walked in this loop and children by recursion, so a node's whole subtree is
    // printed before its next sibling. A null node, as a childless parent passes, ends the
    // recursion without output.
    for (; node != nullptr; node = node->Next(0)) {
        SString name;
        node->GetName(name);
        out += std::string(size_t(depth) * 2, ' ') + Str(name) + "\n";
        DumpNode(node->Child(0), depth + 1, out);
    }
}

std::string NameOf(FAnalysisNode* node)
{
    SString name;
    node->GetName(name);
    return Str(name);
}

// The text is what the tests compare before and after a step. The fixture's workspace gives "A:",
// "  Lymph", "    CD4", "B:", "  Lymph" and a last line with the group count. Groups enter by
// number alone, so a renamed group would not show up here.
std::string Tree(FWorkspace& ws)
{
    std::string out;
    FSampleMgr* samples = ws.GetSampleMgr();
    // Samples are numbered from 1, so the bound is inclusive. Deleted samples can still be
    // counted, which is why they are skipped inside the loop.
    for (SInt32 i = 1; i <= samples->SampleCount(); ++i) {
        FSample* sample = samples->GetSample(i);
        if (sample->WasDeleted()) continue;
        out += Str(sample->GetInfo().name) + ":\n";
        // The sample node itself is not printed, since the line above already names the sample.
        // Its children start at depth 1, which is two spaces of indent.
        if (FSampleNode* node = sample->GetNode()) DumpNode(node->Child(0), 1, out);
    }
    out += "groups " + std::to_string(ws.GetGroupMgr()->GetCount());
    return out;
}

// Writing the layouts fails: a snapshot cannot be completed.
class FailingLayoutEditor : public FLayoutEditor {
public:
    // Throws before a byte is written, so the snapshot fails partway through the document rather
    // than at its start or end.
    void Write(SCommonStreamIO&) override { Throw_(ioErr); }
};

// Seconds returned by the clock below. The fixture does not reset it, so a test that installs the
// clock must also set this value.
UInt32 sUndoNow = 0;
UInt32 UndoTestClock() { return sUndoNow; }

// Holds one workspace with samples A (Lymph above CD4) and B (Lymph), general undo on and the
// modified flag clear. Undo and redo destroy the workspace they start from, so ws must be moved to
// the rebuilt one each time; Step does that for the direct calls.
class WorkspaceUndoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallServiceDoubles();
        // The global manager is remembered before it is replaced. Calling SetUp twice without
        // TearDown between would remember the fixture's own manager, which the next line then
        // destroys.
        savedPrefs = gPrefsMgr;
        prefs = std::make_unique<GenericPreferences>();
        gPrefsMgr = prefs.get();
        // Undo has to be on before a test takes its first snapshot, and the preference can be set
        // only once gPrefsMgr points at the new manager.
        SetGeneralUndo(true);
        ws = new FWorkspace();
        AddSample(*ws, "A", {"Lymph", "CD4"});
        AddSample(*ws, "B", {"Lymph"});
        // Cleared last, after the samples are in, so that a snapshot taken straight away records
        // an unmodified workspace.
        ws->SetModified(false);
    }
    // Table-driven tests also call this by hand to start a row afresh. It leaves ws pointing at
    // the deleted workspace, so SetUp must follow at once; otherwise the framework's own call at
    // the end would delete it a second time.
    void TearDown() override
    {
        // The workspace goes first, while the preferences it was built with are still installed.
        delete ws;
        SetWorkspaceClock(nullptr);
        gPreventAutoSave = 0;
        gPrefsMgr = savedPrefs;
    }

    static void SetGeneralUndo(bool on) { gPrefsMgr->SetPreferenceSource(QY_EnableGeneralUndo)->QY_EnableGeneralUndo = on; }

    // A sample whose node holds a chain of populations, each below the last.
    static FSample* AddSample(FWorkspace& w, const char* name, std::initializer_list<const char*> chain)
    {
        FSample* s = wssample::AddBareSample(w, name, {}, wssample::kBareSampleFileName);
        FAnalysisNode* parent = s->GetNode();
        // Each new node becomes the parent of the next, so {"Lymph", "CD4"} puts CD4 below Lymph
        // instead of beside it.
        for (const char* population : chain) {
            auto* node = new FPopulationNode(SString(population));
            parent->InsertChild(node, false);
            parent = node;
        }
        return s;
    }

    // The sample number counts from 1: 1 is A and 2 is B. The node belongs to the workspace's
    // tree, so look it up again after a Step rather than keeping the pointer.
    static FAnalysisNode* FirstPopulation(FWorkspace& w, SInt32 sample)
    {
        return w.GetSampleMgr()->GetSample(sample)->GetNode()->Child(0);
    }

    // Counts every snapshot on the stack, including the present state that an undo saves so that
    // it can be redone.
    static SInt32 Count(FWorkspace& w) { return w.GetUndoStack().GetCount(); }

    // Auto-save on every ten minutes, the test's clock at now.
    static void AutoSaveEveryTenMinutesAt(UInt32 now)
    {
        SetWorkspaceClock(UndoTestClock);
        gPrefsMgr->SetPreferenceSource(WS_AutoSave)->WS_AutoSave = true;
        gPrefsMgr->SetPreferenceSource(WS_AutoSaveMinutes)->WS_AutoSaveMinutes = 10;
        sUndoNow = now;
    }

    // Call this before making the change: the snapshot is the state that undo returns to. The two
    // names are what Undoable and Redoable later report for that change.
    void Snapshot(const char* undo = "Undo Change", const char* redo = "Redo Change")
    {
        ws->SaveWorkspaceToHandle(false, false, QYCFStringMakeConstantString(undo),
                                  QYCFStringMakeConstantString(redo), false);
    }

    // Undo or redo; the workspace replaced is gone, ws is the new one.
    void Step(bool undo)
    {
        // The old pointer is kept when the result is null, so TearDown still has a workspace to
        // delete. A fatal assertion leaves just this function, hence the ASSERT_NO_FATAL_FAILURE
        // around the calls. Nodes, samples and groups fetched earlier are invalid after a
        // successful step.
        FWorkspace* next = undo ? ws->UndoLastChange() : ws->RedoLastChange();
        ASSERT_NE(next, nullptr);
        ws = next;
    }

    std::unique_ptr<GenericPreferences> prefs;
    GenericPreferences* savedPrefs = nullptr;
    // No test passes this to a workspace, yet the saves and undos they queue turn up in it. Queued
    // work runs when a test calls DoTasks.
    TaskManager manager;
    FWorkspace* ws = nullptr;
};

}  // namespace

TEST_F(WorkspaceUndoTest, UndoAndRedoGiveBackTheTreeBeforeAndAfterTheChange)
{
    // Each row changes the tree in a different way, and all must survive the same round trip. The
    // stack holds 1 snapshot after Snapshot, gains the present state during undo, and is back to 1
    // after redo.
    const struct {
        const char* change;
        std::function<void(FWorkspace&)> apply;
    } cases[] = {
        {"population added", [](FWorkspace& w) { FirstPopulation(w, 2)->InsertChild(new FPopulationNode(SString("T")), false); }},
        {"population renamed", [](FWorkspace& w) { FirstPopulation(w, 1)->SetName(SString("Lymphocytes")); }},
        {"sample removed", [](FWorkspace& w) {
             FSampleNode* node = w.GetSampleMgr()->GetSample(1)->GetNode();
             node->SetDeleted(true);
             node->TakeOut();
         }},
        {"group made", [](FWorkspace& w) {
             SString name("New Group");
             w.CreateNewGroup(name);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        TearDown();
        SetUp();
        const std::string before = Tree(*ws);
        Snapshot();
        c.apply(*ws);
        // Set by hand so that the state saved for redo is known to be modified, whichever edit was
        // applied. The undone side must come back unmodified and the redone side modified.
        ws->SetModified(true);
        const std::string after = Tree(*ws);
        // Guards the comparisons below: if the edit did not show in the text, a restore that did
        // nothing would pass as well.
        ASSERT_NE(before, after);

        SString name;
        EXPECT_TRUE(ws->Undoable(name));
        EXPECT_EQ(Str(name), "Undo Change");
        EXPECT_FALSE(ws->Redoable(name));
        // The name is filled in even when the answer is no: it falls back to the plain word,
        // without the name given to the snapshot.
        EXPECT_EQ(Str(name), "Redo");

        ASSERT_NO_FATAL_FAILURE(Step(true));
        EXPECT_EQ(Tree(*ws), before);
        EXPECT_FALSE(ws->IsModified());  // as it was when the snapshot was taken
        EXPECT_TRUE(ws->Redoable(name));
        EXPECT_EQ(Str(name), "Redo Change");
        EXPECT_FALSE(ws->Undoable(name));

        ASSERT_NO_FATAL_FAILURE(Step(false));
        EXPECT_EQ(Tree(*ws), after);
        EXPECT_TRUE(ws->IsModified());
        // The present state saved for the redo has left the stack.
        EXPECT_EQ(Count(*ws), 1);
        EXPECT_FALSE(ws->Redoable(name));
        EXPECT_TRUE(ws->Undoable(name));
        EXPECT_FALSE(ws->IsReading());
    }
    // Two is the count for the last row alone, one workspace closed by its undo and one by its
    // redo. The count starts again with each SetUp; over all four rows it would be 8.
    EXPECT_EQ(TheWorkspaceFileDouble().closed, 2);
}

TEST_F(WorkspaceUndoTest, WithGeneralUndoOffNothingIsTakenOrUndone)
{
    SetGeneralUndo(false);
    Snapshot();
    EXPECT_EQ(Count(*ws), 0);
    // Starts with a text that is neither default name, so the checks show that the calls overwrite
    // it even when they answer false.
    SString name("x");
    EXPECT_FALSE(ws->Undoable(name));
    EXPECT_EQ(Str(name), "Undo");
    EXPECT_FALSE(ws->Redoable(name));
    EXPECT_EQ(Str(name), "Redo");
    EXPECT_EQ(ws->UndoLastChange(), nullptr);

    // A snapshot taken while undo was on is still not offered.
    SetGeneralUndo(true);
    Snapshot();
    // The preference is consulted when undo is asked for as well as when a snapshot is taken, so a
    // stack that already holds something must not be offered either.
    SetGeneralUndo(false);
    EXPECT_FALSE(ws->Undoable(name));
    EXPECT_EQ(ws->UndoLastChange(), nullptr);
}

TEST_F(WorkspaceUndoTest, ASnapshotThatCannotBeWrittenLeavesTheStackAsItWas)
{
    Snapshot("Undo First", "Redo First");
    FirstPopulation(*ws, 1)->SetName(SString("Renamed"));
    const std::string renamed = Tree(*ws);
    // Undoing first puts a redo entry on the stack. A successful new snapshot would discard it, so
    // its survival shows that a failed one changed nothing.
    ASSERT_NO_FATAL_FAILURE(Step(true));
    const SInt32 count = Count(*ws);
    const SInt32 undoIndex = ws->GetUndoStack().GetUndoIndex();
    const SInt32 redoIndex = ws->GetUndoStack().GetRedoIndex();
    ASSERT_GE(redoIndex, 0);

    // A lent editor stays the lender's.
    auto failing = std::make_unique<FailingLayoutEditor>();
    ws->SetLayoutEditor(failing.get());
    // Earlier notices are dropped so that the single one expected below must come from the failed
    // snapshot.
    TheNotificationDouble().Reset();
    Snapshot("Undo Broken", "Redo Broken");
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_EQ(TheNotificationDouble().notices[0].message, "Error during save.  Save was not executed.");
    // Nothing half-written went on the stack, and the redo chain survived.
    EXPECT_EQ(Count(*ws), count);
    EXPECT_EQ(ws->GetUndoStack().GetUndoIndex(), undoIndex);
    EXPECT_EQ(ws->GetUndoStack().GetRedoIndex(), redoIndex);
    SString name;
    EXPECT_TRUE(ws->Redoable(name));
    EXPECT_EQ(Str(name), "Redo First");
    // Taken back before the redo, so that nothing the redo writes goes through the failing editor,
    // and no workspace is left pointing at an editor that ends with this test.
    ws->SetLayoutEditor(nullptr);
    ASSERT_NO_FATAL_FAILURE(Step(false));
    EXPECT_EQ(Tree(*ws), renamed);
}

TEST_F(WorkspaceUndoTest, ANewChangeClearsTheRedoChain)
{
    Snapshot();
    FirstPopulation(*ws, 1)->SetName(SString("One"));
    // After this step the rename to "One" exists only as a redo entry. The next snapshot starts a
    // different history from the restored state, and that entry could no longer be applied to it.
    ASSERT_NO_FATAL_FAILURE(Step(true));
    SString name;
    ASSERT_TRUE(ws->Redoable(name));

    Snapshot("Undo Other", "Redo Other");
    FirstPopulation(*ws, 2)->SetName(SString("Two"));
    EXPECT_FALSE(ws->Redoable(name));
    EXPECT_EQ(ws->RedoLastChange(), nullptr);
    EXPECT_TRUE(ws->Undoable(name));
    EXPECT_EQ(Str(name), "Undo Other");
    // Undo goes back to the state before the second change.
    const std::string beforeSecond = "A:\n  Lymph\n    CD4\nB:\n  Lymph\ngroups " +
                                     std::to_string(ws->GetGroupMgr()->GetCount());
    // Sample A reads "Lymph" here and not "One", because the second snapshot was taken after the
    // first rename had been undone.
    ASSERT_NO_FATAL_FAILURE(Step(true));
    EXPECT_EQ(Tree(*ws), beforeSecond);
}

TEST_F(WorkspaceUndoTest, TwoWorkspacesKeepSeparateStacks)
{
    FWorkspace* other = new FWorkspace();
    AddSample(*other, "Other", {"P"});
    // Null names are allowed; the snapshot then reports the default "Undo" checked further down.
    other->SaveWorkspaceToHandle(false, false, nullptr, nullptr, false);
    const std::string otherBefore = Tree(*other);
    FirstPopulation(*other, 1)->SetName(SString("Q"));

    SString name;
    // The other workspace already holds a snapshot at this point, so a stack shared between the
    // two would make this answer true.
    EXPECT_FALSE(ws->Undoable(name));
    EXPECT_EQ(ws->UndoLastChange(), nullptr);
    const std::string mine = Tree(*ws);

    Snapshot();
    FirstPopulation(*ws, 1)->SetName(SString("Mine"));
    EXPECT_TRUE(other->Undoable(name));
    EXPECT_EQ(Str(name), "Undo");   // the default name of a snapshot
    // The other workspace is replaced here, so its old pointer must not be used again. The fixture
    // knows nothing of the rebuilt one, which is why the test deletes it itself.
    FWorkspace* restored = other->UndoLastChange();
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(Tree(*restored), otherBefore);
    // This workspace's own change and stack are untouched.
    EXPECT_NE(Tree(*ws), mine);
    ASSERT_NO_FATAL_FAILURE(Step(true));
    EXPECT_EQ(Tree(*ws), mine);
    // Checked after this workspace's own undo, to show that the step did not use up the other
    // one's redo entry.
    EXPECT_TRUE(restored->Redoable(name));
    delete restored;
}

TEST_F(WorkspaceUndoTest, AFailedRestoreLeavesTheWorkspaceOpenAndTheStackUnchanged)
{
    const struct {
        const char* damage;
        std::function<void(Handle)> apply;
    } cases[] = {
        {"bad magic", [](Handle h) { (*h)[0] = 'X'; }},
        {"cut short", [](Handle h) { SetHandleSize(h, GetHandleSize(h) / 2); }},
        {"cut after the header", [](Handle h) { SetHandleSize(h, kWorkspaceFileHeaderSize + 3); }},
        {"sections garbled", [](Handle h) {
             // The first 8 bytes after the header and the last 2 bytes of the snapshot keep their
             // values, so the header still reads well and the failure has to be found inside the
             // sections. The handle is dereferenced afresh for each byte.
             for (Size i = kWorkspaceFileHeaderSize + 8; i < GetHandleSize(h) - 2; ++i) (*h)[i] = char(0xFF);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.damage);
        TearDown();
        SetUp();
        Snapshot();
        FirstPopulation(*ws, 1)->SetName(SString("Changed"));
        const std::string changed = Tree(*ws);
        XUndoHandleStream* snapshot = ws->GetUndoStack()[0];
        // The data is taken out of the stream, damaged and put back. Resizing keeps the same
        // handle although its block may move, so the handle can be returned after any of the cuts.
        Handle data = snapshot->DetachDataHandle();
        c.apply(data);
        snapshot->SetDataHandle(data);
        const SInt32 undoIndex = ws->GetUndoStack().GetUndoIndex();
        const SInt32 redoIndex = ws->GetUndoStack().GetRedoIndex();

        // Zero stands for no exception, so a restore that wrongly succeeds fails the check on the
        // code.
        SInt16 code = 0;
        try {
            // Called directly and not through UndoLastChange, which would first save the present
            // state. The stack can therefore be compared with exactly what it was before the call.
            ws->DoUndoRedoWorkspace(kUndoAction);
        } catch (const LException& thrown) {
            code = static_cast<SInt16>(thrown.GetErrorCode());
        }
        EXPECT_EQ(code, 201);
        EXPECT_EQ(Tree(*ws), changed);
        EXPECT_FALSE(ws->IsReading());
        EXPECT_EQ(ws->GetUndoStack().GetUndoIndex(), undoIndex);
        EXPECT_EQ(ws->GetUndoStack().GetRedoIndex(), redoIndex);
        EXPECT_EQ(TheWorkspaceFileDouble().closed, 0);
        // The workspace must still be registered as open under its creation time, since the
        // automatic save finds its workspace from a number and not from a pointer.
        EXPECT_EQ(FWorkspace::FindOpenWorkspace(ws->GetCreationTime()), ws);
    }
}

TEST_F(WorkspaceUndoTest, AFailedUndoCommandTakesBackThePresentStateItSaved)
{
    Snapshot("Undo First", "Redo First");
    FirstPopulation(*ws, 1)->SetName(SString("One"));
    const std::string one = Tree(*ws);
    // The only snapshot cannot be read back.
    XUndoHandleStream* first = ws->GetUndoStack()[0];
    Handle data = first->DetachDataHandle();
    (*data)[0] = 'X';
    first->SetDataHandle(data);

    SInt16 code = 0;
    try {
        // Unlike DoUndoRedoWorkspace, this saves the present state for redo before it restores.
        // When the restore throws, that extra entry has to go again, leaving 1 snapshot, undo
        // index 0 and redo index -1.
        ws->UndoLastChange();
    } catch (const LException& thrown) {
        code = static_cast<SInt16>(thrown.GetErrorCode());
    }
    EXPECT_EQ(code, 201);
    EXPECT_EQ(Tree(*ws), one);
    EXPECT_EQ(Count(*ws), 1);
    EXPECT_EQ(ws->GetUndoStack().GetUndoIndex(), 0);
    EXPECT_EQ(ws->GetUndoStack().GetRedoIndex(), -1);

    // The next change undoes and redoes as any other.
    Snapshot("Undo Second", "Redo Second");
    FirstPopulation(*ws, 1)->SetName(SString("Two"));
    const std::string two = Tree(*ws);
    SString name;
    EXPECT_TRUE(ws->Undoable(name));
    EXPECT_EQ(Str(name), "Undo Second");
    // Uses the second snapshot, which is intact. The damaged first one stays beneath it and is not
    // read, so the undo succeeds and gives back "One".
    ASSERT_NO_FATAL_FAILURE(Step(true));
    EXPECT_EQ(Tree(*ws), one);
    EXPECT_TRUE(ws->Redoable(name));
    EXPECT_EQ(Str(name), "Redo Second");
    ASSERT_NO_FATAL_FAILURE(Step(false));
    EXPECT_EQ(Tree(*ws), two);
    // The two are the damaged first snapshot and the second one. The present state saved by the
    // undo made it 3 until the redo removed it.
    EXPECT_EQ(Count(*ws), 2);
}

TEST_F(WorkspaceUndoTest, PopulationsRestoredListenToThePopulationsTheirGatesName)
{
    // "Not Lymph" is a Boolean gate on its sibling "Lymph": a change of
    // Lymph must reach it after an undo, as before.
    FSample* sample = ws->GetSampleMgr()->GetSample(1);
    if (sample->GetGateMgr() == nullptr) sample->MakeGateMgr();
    FBooleanGate* notLymph = sample->GetGateMgr()->MakeBooleanGate();
    SStringArray paths;
    // The path at position 0 is what G0 in the specification refers to, so "!G0" means not in
    // Lymph. Changing the order of paths without the specification would change the gate.
    paths.InsertItemAt(0, SString("Lymph"));
    notLymph->SetPaths(paths);
    notLymph->SetSpecification(SString("!G0"));
    FSampleNode* root = sample->GetNode();
    wstree::AddPopulation(root, root, "Not Lymph", notLymph);
    // Copied as a plain value because the sample itself does not outlive the undo. The lookups
    // below find the rebuilt populations by this ID and their path.
    const SampleIDT id = sample->GetSampleID();
    // Checks the link before any snapshot, so that a failure further down points to the restore
    // and not to how the population was added.
    ASSERT_TRUE(ws->FindPopulationByPath(id, SString("Lymph"))->HasListener(
        ws->FindPopulationByPath(id, SString("Not Lymph"))));

    Snapshot();
    FirstPopulation(*ws, 2)->SetName(SString("Changed"));
    ASSERT_NO_FATAL_FAILURE(Step(true));
    // The first pass looks at the state the undo above has already produced; the second takes the
    // redo step first. Both rebuilds must connect the listeners again.
    for (bool redone : {false, true}) {
        SCOPED_TRACE(redone ? "redo" : "undo");
        if (redone) {
            ASSERT_NO_FATAL_FAILURE(Step(false));
        }
        FPopulationNode* lymph = ws->FindPopulationByPath(id, SString("Lymph"));
        FPopulationNode* other = ws->FindPopulationByPath(id, SString("Not Lymph"));
        ASSERT_NE(lymph, nullptr);
        ASSERT_NE(other, nullptr);
        EXPECT_TRUE(lymph->HasListener(other));
    }
}

TEST_F(WorkspaceUndoTest, TheGroupSelectedStaysCurrent)
{
    // Group commands and added files go to the current group: it must be the
    // one the groups pane shows selected after the restore.
    SString name("Controls");
    FGroup* controls = ws->CreateNewGroup(name);
    ASSERT_NE(controls, nullptr);
    ws->SetGroup(controls->GetID(), true);
    // The ID is kept because the group object is destroyed with its workspace; the restored group
    // is a new object with the same ID.
    const UInt32 id = controls->GetID();
    Snapshot();
    FirstPopulation(*ws, 1)->SetName(SString("Changed"));
    ASSERT_NO_FATAL_FAILURE(Step(true));
    ASSERT_NE(ws->GetCurrentGroup(), nullptr);
    EXPECT_EQ(ws->GetCurrentGroup()->GetID(), id);
    // Compares pointers, not IDs: the pane and the workspace must refer to the same rebuilt group
    // object.
    EXPECT_EQ(ws->GetGroupWidget()->GetCurrentGroup(), ws->GetCurrentGroup());
}

TEST_F(WorkspaceUndoTest, TheSnapshotCarriesTheFileWhileItExists)
{
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char folder[] = "/tmp/qy_undo_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/Undo Test.qn";
    for (bool deleted : {false, true}) {
        SCOPED_TRACE(deleted ? "file deleted" : "file kept");
        TearDown();
        SetUp();
        // An empty file is enough. It has to exist so that a file stream can be restored; the
        // workspace's content comes from the snapshot.
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
        FSSpec spec{};
        ASSERT_EQ(FSPathMakeFSSpec(path, &spec), noErr);
        ws->SetFileStream(new FFileStream(spec));
        ws->SetFSSpec(spec);
        ws->SetSpecified(true);
        Snapshot();
        FirstPopulation(*ws, 1)->SetName(SString("Changed"));
        // Removed between the snapshot and the undo. The restored workspace must then be without a
        // stream and unspecified, so that it does not claim a file that is gone.
        if (deleted) std::remove(path.c_str());

        ASSERT_NO_FATAL_FAILURE(Step(true));
        EXPECT_EQ(ws->GetFileStream() != nullptr, !deleted);
        EXPECT_EQ(ws->IsSpecified(), !deleted);
        if (!deleted) {
            EXPECT_EQ(std::string(ws->GetFSSpec().path), path);
            EXPECT_EQ(Str(ws->GetDescriptor()), "Undo Test.qn");
        }
        // In the deleted case there is nothing left to remove and the failure is ignored. The
        // folder has to be empty before rmdir can take it away.
        std::remove(path.c_str());
    }
    rmdir(folder);
}

TEST_F(WorkspaceUndoTest, SnapshotBytesHoldTheHeaderTheDocumentStateAndTheEditorWindows)
{
    ws->SetRemoteURL(SString("https://host/lab/ws.qn"));
    ws->SetModified(true);
    SRecListPersistanceRec table{};
    // The table editor has its editor window visible and the layout editor its list window, so the
    // two bytes at the end of the snapshot must differ. Equal settings would not show which editor
    // is written first.
    table.flags = SRecListDocument::kEditStateSet | SRecListDocument::kEditorWindowVisible;
    ws->GetTableEditor()->SetSRecListPersistanceRec(table, false);
    SRecListPersistanceRec layout{};
    layout.flags = SRecListDocument::kEditStateSet | SRecListDocument::kListWindowVisible;
    ws->GetLayoutEditor()->SetSRecListPersistanceRec(layout, false);
    Snapshot();
    ASSERT_EQ(Count(*ws), 1);
    Handle h = ws->GetUndoStack()[0]->GetDataHandle();
    // Copied out with its length, because the data contains zero bytes and the handle goes away
    // with the stack's entry.
    const std::string bytes(*h, static_cast<size_t>(GetHandleSize(h)));
    // Reads four bytes with the highest first, so 00 00 00 7D gives 125. Each goes through UInt8
    // before it is widened; a signed char of 0x80 or more would otherwise spill ones into the
    // higher bytes.
    auto be32 = [&](size_t at) {
        return (UInt32(UInt8(bytes[at])) << 24) | (UInt32(UInt8(bytes[at + 1])) << 16) |
               (UInt32(UInt8(bytes[at + 2])) << 8) | UInt32(UInt8(bytes[at + 3]));
    };
    EXPECT_EQ(bytes.substr(0, 8), std::string("Qyntel\0\0", 8));
    EXPECT_EQ(be32(8), 125u);
    // The size stored at offset 88 covers the whole snapshot, header included.
    EXPECT_EQ(be32(88), bytes.size());
    EXPECT_EQ(be32(92), ws->GetCreationDate());
    // Sample identity, in-use mark and minimum version are left empty.
    EXPECT_EQ(bytes.substr(28, 12), std::string(12, '\0'));
    EXPECT_EQ(bytes.substr(100, 76), std::string(76, '\0'));
    // After the header: the address, no file, not specified, modified.
    const std::string url = "https://host/lab/ws.qn";
    // The address is stored as a four-byte length followed by its characters. With 22 characters
    // at 1028, the three one-byte flags begin at 1050.
    EXPECT_EQ(be32(1024), url.size());
    EXPECT_EQ(bytes.substr(1028, url.size()), url);
    EXPECT_EQ(bytes.substr(1028 + url.size(), 3), std::string("\0\0\1", 3));
    // At the end: the layout editor's list window is not the one shown in
    // its edit state; the table editor's editor window is.
    EXPECT_EQ(bytes.substr(bytes.size() - 2), std::string("\0\1", 2));

    FirstPopulation(*ws, 1)->SetName(SString("Changed"));
    // The table editor's flags are cleared after the snapshot, so a visible editor window after
    // the undo can only have come from the snapshot.
    ws->GetTableEditor()->SetSRecListPersistanceRec(SRecListPersistanceRec{}, false);
    ASSERT_NO_FATAL_FAILURE(Step(true));
    EXPECT_EQ(Str(ws->GetRemoteURL()), url);
    EXPECT_TRUE(ws->IsModified());
    EXPECT_FALSE(ws->IsSpecified());
    SRecListPersistanceRec restored{};
    ws->GetTableEditor()->GetSRecListPersistanceRec(restored);
    EXPECT_EQ(restored.flags & SRecListDocument::kEditorWindowVisible, UInt32(SRecListDocument::kEditorWindowVisible));
}

TEST_F(WorkspaceUndoTest, AnUndoneStateSavedOverSinceIsModified)
{
    Snapshot();
    FirstPopulation(*ws, 1)->SetName(SString("Changed"));
    // A save happened after the change: the file now holds "Changed".
    ws->ResetUndoable();
    // The snapshot was taken unmodified, yet going back to it must give a modified workspace,
    // because the file now holds the later state. The flag stored in the snapshot cannot be used
    // as it stands after a save.
    ws->SetModified(false);
    ASSERT_NO_FATAL_FAILURE(Step(true));
    EXPECT_TRUE(ws->IsModified());
    // Redo comes back to what was saved.
    ASSERT_NO_FATAL_FAILURE(Step(false));
    EXPECT_FALSE(ws->IsModified());
}

TEST_F(WorkspaceUndoTest, TheSnapshotOfThePresentStateIsTakenOnlyOnce)
{
    Snapshot("Undo 1", "Redo 1");
    FirstPopulation(*ws, 1)->SetName(SString("One"));
    Snapshot("Undo 2", "Redo 2");
    FirstPopulation(*ws, 1)->SetName(SString("Two"));
    // The first undo saves the present state, raising the count from 2 to 3. The second adds
    // nothing, as the state it leaves is already on the stack. The two redos return to "Two" and
    // drop the extra entry, giving 2 again.
    ASSERT_NO_FATAL_FAILURE(Step(true));
    ASSERT_NO_FATAL_FAILURE(Step(true));
    EXPECT_EQ(Count(*ws), 3);
    EXPECT_EQ(NameOf(FirstPopulation(*ws, 1)), "Lymph");
    ASSERT_NO_FATAL_FAILURE(Step(false));
    ASSERT_NO_FATAL_FAILURE(Step(false));
    EXPECT_EQ(NameOf(FirstPopulation(*ws, 1)), "Two");
    EXPECT_EQ(Count(*ws), 2);
}

// Undo and redo rebuild the workspace: the rebuilt one goes on from the
// last save and the last offer to save, its offer not restarted.
TEST_F(WorkspaceUndoTest, UndoAndRedoKeepTheSaveAndOfferTimes)
{
    ws->SetLastSaveTime(1000);
    ws->SetLastAutoSaveTime(2000);
    Snapshot();
    FirstPopulation(*ws, 1)->SetName(SString("Two"));
    ASSERT_NO_FATAL_FAILURE(Step(true));
    EXPECT_EQ(ws->GetLastSaveTime(), 1000u);
    EXPECT_EQ(ws->GetLastAutoSaveTime(), 2000u);
    // Changed after the undo so that the two sources differ: the state saved for redo knew 2000,
    // the workspace being replaced has 3000. The redo must carry over the live value.
    ws->SetLastAutoSaveTime(3000);
    ASSERT_NO_FATAL_FAILURE(Step(false));
    EXPECT_EQ(ws->GetLastAutoSaveTime(), 3000u);
}

// ---- auto-save -------------------------------------------------------------------------------

TEST_F(WorkspaceUndoTest, AutoSaveIsOfferedOnceTheIntervalPassedSinceTheLaterSaveOrOffer)
{
    SetWorkspaceClock(UndoTestClock);
    // Larger than a signed 32-bit integer can hold (2,147,483,647), so the time arithmetic is
    // tested with values that would turn negative if it were signed.
    const UInt32 base = 3'000'000'000u;
    gPrefsMgr->SetPreferenceSource(WS_AutoSave)->WS_AutoSave = true;
    gPrefsMgr->SetPreferenceSource(WS_AutoSaveMinutes)->WS_AutoSaveMinutes = 10;
    // The interval is 10 minutes, 600 seconds, counted from the later of save and offer. With 600
    // and 700 seconds past it has just been reached; 599 for either one is too early, even if the
    // other lies 6000 seconds back. The remaining rows are long overdue and each has one other
    // reason for no offer.
    const struct {
        const char* situation;
        UInt32 sinceSave, sinceOffer;
        bool modified;
        std::function<void()> setup;
        bool offered;
    } cases[] = {
        {"modified, interval passed", 600, 700, true, [] {}, true},
        {"unmodified", 6000, 6000, false, [] {}, false},
        {"one second short", 599, 6000, true, [] {}, false},
        {"recent offer", 6000, 599, true, [] {}, false},
        {"auto-save off", 6000, 6000, true, [] { gPrefsMgr->SetPreferenceSource(WS_AutoSave)->WS_AutoSave = false; }, false},
        {"interval 0", 6000, 6000, true, [] { gPrefsMgr->SetPreferenceSource(WS_AutoSaveMinutes)->WS_AutoSaveMinutes = 0; }, false},
        {"prevented", 6000, 6000, true, [] { gPreventAutoSave = 1; }, false},
        {"no interaction", 6000, 6000, true, [] { TheWorkspaceFileDouble().mayInteract = false; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        TheWorkspaceQuestionsDouble().Reset();
        // An answer is queued only where a question is expected, so none is left over for a later
        // row. False is Cancel, which keeps the task list empty for the check at the end.
        if (c.offered) TheWorkspaceQuestionsDouble().answers.Push(false);
        // A row's setup changes shared state, so all of it is put back before the next row. The
        // setup runs last, after these defaults.
        TheWorkspaceFileDouble().mayInteract = true;
        gPrefsMgr->SetPreferenceSource(WS_AutoSave)->WS_AutoSave = true;
        gPrefsMgr->SetPreferenceSource(WS_AutoSaveMinutes)->WS_AutoSaveMinutes = 10;
        gPreventAutoSave = 0;
        sUndoNow = base;
        ws->SetLastSaveTime(base - c.sinceSave);
        ws->SetLastAutoSaveTime(base - c.sinceOffer);
        ws->SetModified(c.modified);
        c.setup();

        ws->SpendTime(EventRecord{});
        ASSERT_EQ(TheWorkspaceQuestionsDouble().questions.size(), c.offered ? 1u : 0u);
        if (c.offered) {
            const auto& q = TheWorkspaceQuestionsDouble().questions[0];
            // Searching backwards from position 0 can match only at the start, so this tests how
            // the text begins.
            EXPECT_EQ(q.text.rfind("Save workspace \"" + Str(ws->GetDescriptor()) + "\"?  (NOTE:", 0), 0u) << q.text;
            EXPECT_EQ(q.confirmButton, "Save");
            EXPECT_EQ(q.cancelButton, "Cancel");
            EXPECT_EQ(ws->GetLastAutoSaveTime(), base);
        }
        // Whatever the call does to the counter while it asks must be undone by its end: it stays
        // 0, or 1 in the row that set it.
        EXPECT_EQ(gPreventAutoSave, c.situation == std::string("prevented") ? 1 : 0);
    }
    gPreventAutoSave = 0;
    EXPECT_EQ(manager.TaskCount(), 0);
}

TEST_F(WorkspaceUndoTest, CancellingPostponesTheNextOfferByAnInterval)
{
    SetWorkspaceClock(UndoTestClock);
    gPrefsMgr->SetPreferenceSource(WS_AutoSave)->WS_AutoSave = true;
    gPrefsMgr->SetPreferenceSource(WS_AutoSaveMinutes)->WS_AutoSaveMinutes = 10;
    const UInt32 base = 3'000'000'000u;
    ws->SetLastSaveTime(base);
    ws->SetLastAutoSaveTime(base);
    ws->SetModified(true);
    TheWorkspaceQuestionsDouble().answers.Push(false, false);
    // The first offer comes at 600 seconds and is cancelled, which restarts the interval. At 1199
    // only 599 seconds have passed, and at 1200 the second offer is made. That makes two questions
    // for three calls.
    for (UInt32 t : {base + 600, base + 1199, base + 1200}) {
        sUndoNow = t;
        ws->AutoSave();
    }
    EXPECT_EQ(TheWorkspaceQuestionsDouble().questions.size(), 2u);
    EXPECT_EQ(ws->GetLastAutoSaveTime(), base + 1200);
    // While a guard lives no offer appears; it ends and the offer comes.
    sUndoNow = base + 2400;
    {
        StPreventAutoSave guard;
        {
            StPreventAutoSave nested;
        }
        // The guards count instead of setting a flag. The end of the nested one brings 2 down to
        // 1, so the outer guard still holds the offer back although 1200 seconds have passed since
        // the last.
        EXPECT_EQ(gPreventAutoSave, 1);
        ws->AutoSave();
    }
    EXPECT_EQ(gPreventAutoSave, 0);
    EXPECT_EQ(TheWorkspaceQuestionsDouble().questions.size(), 2u);
    // While the workspace is read neither.
    ws->SetReading(true);
    ws->AutoSave();
    ws->SetReading(false);
    EXPECT_EQ(TheWorkspaceQuestionsDouble().questions.size(), 2u);
}

// Workspaces due together are offered in one question naming each; a
// workspace not yet due waits for its own interval.
TEST_F(WorkspaceUndoTest, WorkspacesDueTogetherAreOfferedInOneQuestion)
{
    const UInt32 base = 3'000'000'000u;
    AutoSaveEveryTenMinutesAt(base);
    FWorkspace second;
    FWorkspace notYet;
    second.SetDescriptor(SString("Second"));
    notYet.SetDescriptor(SString("Not yet"));
    for (FWorkspace* w : {ws, &second, &notYet}) {
        w->SetModified(true);
        w->SetLastSaveTime(base - 6000);
        // The third workspace is unsaved for just as long, but its last offer was 10 seconds ago.
        // The later time decides, so it is left out of the question.
        w->SetLastAutoSaveTime(w == &notYet ? base - 10 : base - 6000);
    }
    TheWorkspaceQuestionsDouble().answers.Push(true);
    ws->SpendTime(EventRecord{});
    // The question asked by the first call also covered this workspace and moved its offer time to
    // now, so this call must not ask again.
    second.SpendTime(EventRecord{});
    notYet.SpendTime(EventRecord{});

    ASSERT_EQ(TheWorkspaceQuestionsDouble().questions.size(), 1u);
    const std::string& text = TheWorkspaceQuestionsDouble().questions[0].text;
    EXPECT_EQ(text.rfind("Save workspace \"" + Str(ws->GetDescriptor()) + "\", \"Second\"?", 0), 0u) << text;
    EXPECT_EQ(ws->GetLastAutoSaveTime(), base);
    EXPECT_EQ(second.GetLastAutoSaveTime(), base);
    EXPECT_EQ(notYet.GetLastAutoSaveTime(), base - 10);
    // Save: one task for each workspace named.
    ASSERT_EQ(manager.TaskCount(), 2);
    std::vector<UInt32> saved;
    for (const TaskItem* task : manager.QueuedTasks()) {
        ASSERT_NE(task->input.data, nullptr);
        const auto* p = reinterpret_cast<const unsigned char*>(*task->input.data);
        // The task data begins with the workspace's creation time, highest byte first. Both lists
        // are sorted before comparing, so the order of the tasks in the queue is not prescribed.
        saved.push_back((UInt32(p[0]) << 24) | (UInt32(p[1]) << 16) | (UInt32(p[2]) << 8) | UInt32(p[3]));
    }
    std::sort(saved.begin(), saved.end());
    std::vector<UInt32> named = {ws->GetCreationTime(), second.GetCreationTime()};
    std::sort(named.begin(), named.end());
    EXPECT_EQ(saved, named);
    // The tasks are dropped without being run; this test is about what was queued.
    manager.DeleteAllTasks();
}

// While the person is busy (a gesture, a text entry, a dialog) the offer
// waits, its time still due; clicks and keys made before it appears are
// taken away before it is asked, so that none of them answers it.
TEST_F(WorkspaceUndoTest, TheOfferWaitsWhileThePersonIsBusyAndTakesNoEarlierInput)
{
    const UInt32 base = 3'000'000'000u;
    AutoSaveEveryTenMinutesAt(base);
    ws->SetModified(true);
    ws->SetLastSaveTime(base - 6000);
    ws->SetLastAutoSaveTime(base - 6000);

    // Stands for a busy person. The offer is held back without touching the last offer time, so it
    // can come as soon as the person is free and not a full interval later.
    TheWorkspaceQuestionsDouble().mayAskUnprompted = false;
    ws->SpendTime(EventRecord{});
    EXPECT_TRUE(TheWorkspaceQuestionsDouble().questions.empty());
    EXPECT_EQ(ws->GetLastAutoSaveTime(), base - 6000);

    HeadlessEventPump& pump = TheEventPumpDouble();
    pump.Reset();
    pump.PostKey(13);
    pump.PostMouse(mouseDown, Point{40, 40});
    pump.PostMouse(mouseUp, Point{40, 40});
    // Starts as true so that the check also fails if the callback is never run.
    bool inputWaiting = true;
    TheWorkspaceQuestionsDouble().mayAskUnprompted = true;
    TheWorkspaceQuestionsDouble().whenAsked = [&inputWaiting]() {
        EventRecord e{};
        // EventAvail looks for an event without removing it, so the callback sees what is still
        // waiting at the moment of the question and does not empty the queue itself.
        inputWaiting = EventAvail(mDownMask | mUpMask | keyDownMask | autoKeyMask, &e);
    };
    TheWorkspaceQuestionsDouble().answers.Push(false);
    sUndoNow = base + 30;
    ws->SpendTime(EventRecord{});
    ASSERT_EQ(TheWorkspaceQuestionsDouble().questions.size(), 1u);
    EXPECT_FALSE(inputWaiting) << "a click or key made before the question could answer it";
    EXPECT_EQ(ws->GetLastAutoSaveTime(), base + 30);
    pump.Reset();
}

// An offer taken away unanswered (files handed over while it was up) saves
// nothing and stays due: it is asked again at the next idle moment.
TEST_F(WorkspaceUndoTest, AnOfferTakenAwayUnansweredStaysDue)
{
    const UInt32 base = 3'000'000'000u;
    AutoSaveEveryTenMinutesAt(base);
    ws->SetModified(true);
    ws->SetLastSaveTime(base - 6000);
    ws->SetLastAutoSaveTime(base - 6000);
    TheWorkspaceQuestionsDouble().withdrawUnprompted = true;
    ws->SpendTime(EventRecord{});
    ASSERT_EQ(TheWorkspaceQuestionsDouble().questions.size(), 1u);
    // The question counts as asked but not as answered. Unlike Cancel, which moves the offer time
    // to now, this leaves it alone, and one second later the offer is made again.
    EXPECT_EQ(ws->GetLastAutoSaveTime(), base - 6000);
    EXPECT_EQ(manager.TaskCount(), 0);

    TheWorkspaceQuestionsDouble().withdrawUnprompted = false;
    TheWorkspaceQuestionsDouble().answers.Push(false);
    sUndoNow = base + 1;
    ws->SpendTime(EventRecord{});
    EXPECT_EQ(TheWorkspaceQuestionsDouble().questions.size(), 2u);
    EXPECT_EQ(ws->GetLastAutoSaveTime(), base + 1);
}

TEST_F(WorkspaceUndoTest, SaveQueuesATaskThatSavesOnlyTheSameOpenWorkspace)
{
    SetWorkspaceClock(UndoTestClock);
    const UInt32 base = 3'000'000'000u;
    sUndoNow = base;
    ws->SetLastSaveTime(base - 6000);
    ws->SetLastAutoSaveTime(base - 6000);
    ws->SetModified(true);
    TheWorkspaceQuestionsDouble().answers.Push(true);
    ws->AutoSave();
    ASSERT_EQ(manager.TaskCount(), 1);
    const TaskItem* task = manager.QueuedTasks().front();
    EXPECT_EQ(task->input.code, kAutoSaveTaskCode);
    EXPECT_EQ(task->priority, 9000u);
    EXPECT_EQ(task->title, "Cleaning up...");
    EXPECT_EQ(task->scheduler, nullptr);
    ASSERT_NE(task->input.data, nullptr);
    // The data is the creation time twice, four bytes each with the highest first. It holds no
    // pointer, so a task can outlive its workspace.
    ASSERT_EQ(GetHandleSize(task->input.data), 8);
    const auto* bytes = reinterpret_cast<const unsigned char*>(*task->input.data);
    const UInt32 creation = ws->GetCreationTime();
    const unsigned char expected[8] = {UInt8(creation >> 24), UInt8(creation >> 16), UInt8(creation >> 8), UInt8(creation),
                                       UInt8(creation >> 24), UInt8(creation >> 16), UInt8(creation >> 8), UInt8(creation)};
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), 8), std::string(reinterpret_cast<const char*>(expected), 8));
    // Executing it: kept for later while auto-save is prevented; a
    // workspace closed meanwhile is not looked for.
    TaskInput input;
    MakeAutoSaveTaskInput(input, *ws);
    {
        StPreventAutoSave guard;
        // Retry keeps the save for later, whereas the two cases below report done: a workspace
        // that no longer exists, or a task without data, would gain nothing from another attempt.
        EXPECT_EQ(ExecuteAutoSaveTask(input), kTaskRetryLater);
    }
    TaskInput gone;
    {
        // The workspace is destroyed at the end of this block, before the task is executed, so its
        // creation time no longer belongs to an open workspace.
        FWorkspace closed;
        MakeAutoSaveTaskInput(gone, closed);
    }
    EXPECT_EQ(ExecuteAutoSaveTask(gone), kTaskDone);
    TaskInput empty;
    empty.code = kAutoSaveTaskCode;
    EXPECT_EQ(ExecuteAutoSaveTask(empty), kTaskDone);
    // These inputs were never given to the task manager, so the test disposes of their handles
    // itself.
    DisposeHandle(input.data);
    DisposeHandle(gone.data);
}

TEST_F(WorkspaceUndoTest, TheAutoSaveTaskSavesTheModifiedWorkspaceToItsFile)
{
    char folder[] = "/tmp/qy_autosave_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/Auto.qn";
    // The file starts out empty, so the magic bytes read back at the end must have been written by
    // the task.
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    FSSpec spec{};
    ASSERT_EQ(FSPathMakeFSSpec(path, &spec), noErr);
    ws->SetFileStream(new FFileStream(spec));
    ws->SetFSSpec(spec);
    ws->SetSpecified(true);
    ws->SetModified(true);

    TaskInput input;
    MakeAutoSaveTaskInput(input, *ws);
    EXPECT_EQ(ExecuteAutoSaveTask(input), kTaskDone);
    DisposeHandle(input.data);
    EXPECT_FALSE(ws->IsModified());
    FILE* saved = std::fopen(path.c_str(), "rb");
    ASSERT_NE(saved, nullptr);
    char magic[7] = {};
    EXPECT_EQ(std::fread(magic, 1, 7, saved), 7u);
    std::fclose(saved);
    // The length is given because the seventh byte is a zero, which would otherwise end the
    // literal after six letters.
    EXPECT_EQ(std::string(magic, 7), std::string("Qyntel\0", 7));
    std::remove(path.c_str());
    rmdir(folder);
}

TEST_F(WorkspaceUndoTest, TheUndoAndRedoCommandsReplaceTheWorkspaceOnlyAfterTheCommand)
{
    Snapshot("Undo Rename", "Redo Rename");
    const std::string before = Tree(*ws);
    FirstPopulation(*ws, 1)->SetName(SString("Renamed"));
    const std::string after = Tree(*ws);
    const struct {
        CommandT command;
        const char* want;
    } steps[] = {{cmd_Undo, "before"}, {28, "after"}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.want);
        FWorkspace* old = ws;
        const int closed = TheWorkspaceFileDouble().closed;
        // The command only queues the replacement. Its caller is still running in a method of this
        // workspace, which therefore must not be deleted before the call returns.
        EXPECT_TRUE(ws->ObeyCommand(step.command, nullptr));
        // The command itself leaves its workspace open and as it was.
        EXPECT_EQ(TheWorkspaceFileDouble().closed, closed);
        EXPECT_NE(std::find(FWorkspace::OpenWorkspaces().begin(), FWorkspace::OpenWorkspaces().end(), old),
                  FWorkspace::OpenWorkspaces().end());
        manager.DoTasks(false);
        EXPECT_EQ(TheWorkspaceFileDouble().closed, closed + 1);
        ASSERT_FALSE(FWorkspace::OpenWorkspaces().empty());
        // The rebuilt workspace is taken from the end of the open list. The fixture's pointer has
        // to move to it, because the old one was closed by the task and TearDown deletes whatever
        // ws holds.
        ws = FWorkspace::OpenWorkspaces().back();
        ASSERT_NE(ws, old);
        EXPECT_EQ(Tree(*ws), std::string(step.want) == "before" ? before : after);
    }
}

TEST_F(WorkspaceUndoTest, AScheduledUndoHandsOverTheRebuiltWorkspaceOrNothingWhenClosedMeanwhile)
{
    Snapshot();
    FirstPopulation(*ws, 1)->SetName(SString("Renamed"));
    FWorkspace* handed = nullptr;
    ws->ScheduleUndoRedo(kUndoAction, [&handed](FWorkspace* restored) { handed = restored; });
    // Scheduling must not run the step at once; the callback receives the rebuilt workspace when
    // the tasks are done.
    EXPECT_EQ(handed, nullptr);
    manager.DoTasks(false);
    ASSERT_NE(handed, nullptr);
    ws = handed;
    EXPECT_EQ(NameOf(FirstPopulation(*ws, 1)), "Lymph");

    // A workspace closed before its turn comes is left alone.
    handed = nullptr;
    bool called = false;
    ws->ScheduleUndoRedo(kRedoAction, [&called](FWorkspace*) { called = true; });
    FWorkspace* closing = ws;
    // The fixture gets a new workspace before the scheduled one is deleted, so ws is valid for
    // TearDown. The undo above left a redo entry, so it is the closing, not an empty stack, that
    // keeps the callback from being called.
    ws = new FWorkspace();
    delete closing;
    manager.DoTasks(false);
    EXPECT_FALSE(called);
}

TEST_F(WorkspaceUndoTest, NamedStepsAreTakenOnlyWithGeneralUndoOn)
{
    ws->SaveUndoStep("Undo Add Gate", "Redo Add Gate");
    SString name;
    EXPECT_TRUE(ws->Undoable(name));
    EXPECT_EQ(Str(name), "Undo Add Gate");
    SetGeneralUndo(false);
    ws->SaveUndoStep("Undo Deletion", "Redo Deletion");
    // The count stays at the one step taken while undo was on; the second call added nothing.
    EXPECT_EQ(Count(*ws), 1);
}
