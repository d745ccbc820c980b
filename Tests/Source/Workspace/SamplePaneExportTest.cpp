// The samples pane's groups from keyword values (the dialog over real data
// files), the parameter list of the selection, batch names of
// concatenation, a concatenation whose sample goes before its task runs,
// and export and database tables of the selection.
#include "Platform/PowerPlant/LControl.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "Source/Data/FCSAndRelated/FFCSHeader.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "Source/Analysis/Workspace/Nodes/ConcatenationRecord.h"
#include "Source/Data/Sample/ExportTaskRecord.h"
#include "Source/Data/Sample/FConcatenator.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleList.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Tests/SClass/FilesAndStreams/StreamTestFiles.h"
#include "Tests/Source/FCSAndRelated/FCSTestFiles.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A bad path or a refused file is recorded with EXPECT, because a gtest ASSERT cannot be used in a
// function that returns a value. The helper therefore goes on and may hand a null sample to its
// caller, so a test that dereferences the result should assert on it first.
FSample* AddDataFile(FWorkspace& workspace, const std::string& path)
{
    FSSpec spec{};
    EXPECT_EQ(FSPathMakeFSSpec(path, &spec), noErr) << path;
    FSample* sample = workspace.AddFSSpec(false, spec, nullptr);
    EXPECT_NE(sample, nullptr) << path;
    return sample;
}

std::string KeywordOf(FSample* s, const char* keyword)
{
    SString value;
    if (!s->GetKeywordValue(SString(keyword), value, false)) return "<none>";
    return Str(value);
}

// The groups' names, and for each the file names of its members in order.
std::vector<std::pair<std::string, std::vector<std::string>>> GroupsOf(FWorkspace& workspace)
{
    std::vector<std::pair<std::string, std::vector<std::string>>> out;
    FGroupMgr* groups = workspace.GetGroupMgr();
    for (SInt32 i = 0; i < groups->GetGroupCount(); ++i) {
        FGroup* g = groups->GetGroup(i);
        std::vector<std::string> members;
        for (SInt32 m = 0; m < g->GetCount(); ++m) {
            // Groups hold sample IDs, not pointers, so each member is looked up in the workspace.
            // An ID that no longer resolves adds an empty name, which keeps the member count right
            // and makes a comparison fail instead of crashing.
            FSample* s = workspace.FindSampleByID(g->GetMember(m));
            SString name;
            if (s != nullptr) s->GetFileName(name);
            members.push_back(Str(name));
        }
        out.emplace_back(Str(g->GetName()), members);
    }
    return out;
}

// ---- groups from keyword values: the dialog over real files --------------------------------

class KeywordGroupsDialogTest : public AppWindowsTest {
protected:
    // The base set-up runs first, then the service doubles and the popup menu support that the
    // dialog's menus need. Prepared answers are static state, so what an earlier test left is
    // cleared before answers are made compulsory.
    void SetUp() override
    {
        AppWindowsTest::SetUp();
        InstallServiceDoubles();
        InstallPopupMenuControlService();
        StDialogHandler::ClearPreparedAnswers();
        StDialogHandler::SetRequireAnswers(true);
        // Leaving here means that the workspace is never made. gtest still calls TearDown, which
        // copes because resetting a null unique_ptr does nothing.
        if (RealDataDir().empty()) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
        workspace = std::make_unique<FWorkspace>();
        // $CYT: FACScan, FACSCalibur, FACScan, FACSCalibur, LSRII.
        for (const char* f : {"Data001.fcs", "data1.fcs", "3FITC_4PE_004.fcs", "0877408774.B08", "Yeast_B1_B01.fcs"})
            samples.push_back(AddDataFile(*workspace, RealDataDir() + "/fcs/" + f));
        // These checks guard the premise of the tests. If a data file were replaced by one from
        // another cytometer, the failure would show here and not as a puzzling difference in the
        // groups.
        ASSERT_EQ(KeywordOf(samples[0], "$CYT"), "FACScan");
        ASSERT_EQ(KeywordOf(samples[1], "$CYT"), "FACSCalibur");
        ASSERT_EQ(KeywordOf(samples[4], "$CYT"), "LSRII");
        // The pane shows a group without the LSRII sample.
        FSampleList shown;
        // Indexes 0 to 3 only: samples[4], the LSRII file, stays in the workspace but outside the
        // group. That lets the tests tell values gathered from the whole workspace from members
        // gathered from the shown group.
        for (size_t i = 0; i < 4; ++i) shown.Add(samples[i]);
        SString name("Shown");
        FGroup* group = workspace->CreateGroupFromSampleList(shown, name, false);
        ASSERT_NE(group, nullptr);
        // The keyword command is run on the pane, so the new group has to be the current one
        // before a test starts.
        workspace->SetGroup(group->GetID(), true);
    }
    void TearDown() override
    {
        // An answer left over means that the dialog closed earlier than the test planned, for
        // instance because a refused button was obeyed after all. The count must be read before
        // the answers are cleared.
        EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0);
        StDialogHandler::ClearPreparedAnswers();
        StDialogHandler::SetRequireAnswers(false);
        // The workspace goes before the base class takes down the environment in which it was
        // made, the reverse of the order in SetUp.
        workspace.reset();
        AppWindowsTest::TearDown();
    }
    // Gives null when the pane is absent or is not a popup menu. Choose checks for that; the other
    // callers use the result directly.
    static SPopupMenu* Menu(LWindow& d, PaneIDT id) { return dynamic_cast<SPopupMenu*>(d.FindPaneByID(id)); }
    static std::vector<std::string> Items(LWindow& d, PaneIDT id)
    {
        std::vector<std::string> out;
        SPopupMenu* m = Menu(d, id);
        // Menu items count from 1, so item 1 of the menu becomes element 0 of the vector.
        for (long i = 1; i <= m->GetCount(); ++i) {
            SString text;
            m->GetMenuItemText(static_cast<short>(i), text);
            out.push_back(Str(text));
        }
        return out;
    }
    static void Choose(LWindow& d, PaneIDT id, const char* item)
    {
        // A failed ASSERT leaves only this helper, not the answer that called it. The answer still
        // returns its message and the dialog goes on, with the failure recorded.
        SPopupMenu* m = Menu(d, id);
        ASSERT_NE(m, nullptr);
        const long n = m->Find(SString(item));
        ASSERT_GT(n, 0) << item;
        m->SetValue(n);
    }
    static std::string Text(LWindow& d, PaneIDT id)
    {
        // The descriptor is a Pascal string: text[0] holds the length and the characters start at
        // text + 1. For "$CYT = " the length byte is 7, and the trailing space is kept.
        Str255 text;
        d.FindPaneByID(id)->GetDescriptor(text);
        return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
    }
    static void SetText(LWindow& d, PaneIDT id, const char* text)
    {
        d.FindPaneByID(id)->SetDescriptor(SString(text).PStr());
    }
    static bool Shown(LWindow& d, PaneIDT id) { return d.FindPaneByID(id)->IsVisible(); }
    static bool Enabled(LWindow& d, PaneIDT id) { return d.FindPaneByID(id)->IsEnabled(); }

    std::unique_ptr<FWorkspace> workspace;
    // Plain pointers in the order the files were added. The tests use them by index and never
    // delete them.
    std::vector<FSample*> samples;
};

TEST_F(KeywordGroupsDialogTest, OneGroupPerValueOfTheWholeWorkspaceFromTheShownSamples)
{
    // Every flag starts as the opposite of what is expected below. An answer that never ran would
    // leave its flags as they are and fail the test.
    bool valuesEnabledFirst = true, createFirst = true;
    std::vector<std::string> values;
    std::string proposed;
    bool prefixShown = false, nameShown = true, create = false;
    // Each prepared answer serves one round of the dialog: it gets the window, reads or sets
    // controls and returns the message to be handled. All answers must be queued before the
    // command is called, since the dialog uses them up during that call.
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        valuesEnabledFirst = Enabled(d, 'Valu');
        createFirst = Enabled(d, 'Cre8');
        EXPECT_EQ(Items(d, 'KeyW').front(), "Choose keyword");
        Choose(d, 'KeyW', "$CYT");
        // The message tells the dialog that the keyword menu has changed. Its effect on the other
        // controls can be read only in the next answer, after the dialog has handled it.
        return MessageT('KeyW');
    });
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        values = Items(d, 'Valu');
        proposed = Text(d, 'GrNm');
        prefixShown = Shown(d, 'Prfx');
        nameShown = Shown(d, 'Name');
        create = Enabled(d, 'Cre8');
        return MessageT('Cre8');
    });
    workspace->GetSampleWidget()->MakeGroupFromKeywordValue();

    EXPECT_FALSE(valuesEnabledFirst);
    EXPECT_FALSE(createFirst);
    // Values over every sample of the workspace, sorted.
    EXPECT_EQ(values, (std::vector<std::string>{"New group for each value", "-", "FACSCalibur", "FACScan", "LSRII"}));
    // With one group per value the field holds just the start of the names. The value is appended
    // to it, so "$CYT = " and "FACScan" give the group "$CYT = FACScan".
    EXPECT_EQ(proposed, "$CYT = ");
    EXPECT_TRUE(prefixShown);
    EXPECT_FALSE(nameShown);
    EXPECT_TRUE(create);
    // Members from the shown samples only, in row order; LSRII is not shown:
    // its group is empty.
    const auto groups = GroupsOf(*workspace);
    // Without three groups, groups.end() - 3 below would point before the start of the vector, so
    // this has to be an ASSERT.
    ASSERT_GE(groups.size(), 3u);
    const std::vector<std::pair<std::string, std::vector<std::string>>> made(groups.end() - 3, groups.end());
    EXPECT_EQ(made, (std::vector<std::pair<std::string, std::vector<std::string>>>{
                        {"$CYT = FACSCalibur", {"data1.fcs", "0877408774.B08"}},
                        {"$CYT = FACScan", {"Data001.fcs", "3FITC_4PE_004.fcs"}},
                        {"$CYT = LSRII", {}},
                    }));
    // The keyword that was used must now be among the favourites. The list comes back const, hence
    // the cast for the search; an index of 0 or more means that it was found.
    const SStringArray& favourites = FGroup::GetGlobalAttributeFavorites();
    EXPECT_GE(const_cast<SStringArray&>(favourites).FindIndexOf(SString("$CYT")), 0);
}

TEST_F(KeywordGroupsDialogTest, OneValueNamesOneGroupAndATakenNameIsRefused)
{
    // The starting values are again the opposite of the expected ones. The eight answers below
    // form one session: keyword, value, separator, value again, taken name, refused Create, free
    // name, Create.
    std::string afterValue, afterSeparator;
    bool nameShown = false, prefixShown = true, hintShown = false, createTaken = true, createUnique = false;
    SInt32 separatorValue = 0;
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        Choose(d, 'KeyW', "$CYT");
        return MessageT('KeyW');
    });
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        Choose(d, 'Valu', "FACScan");
        return MessageT('Valu');
    });
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        afterValue = Text(d, 'GrNm');
        nameShown = Shown(d, 'Name');
        prefixShown = Shown(d, 'Prfx');
        // Item 1 is "New group for each value" and item 2 the separator. The dialog must not stay
        // on the separator: the next answer reads the value 1, so it has gone back to the first
        // item.
        Menu(d, 'Valu')->SetValue(2);   // the separator
        return MessageT('Valu');
    });
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        separatorValue = Menu(d, 'Valu')->GetValue();
        // The fall back to item 1 means one group per value again, so a single value has to be
        // chosen anew before a whole group name can be typed.
        Choose(d, 'Valu', "FACScan");
        return MessageT('Valu');
    });
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        // "Shown" is the name of the group made in SetUp. The answer returns msg_Nothing, so no
        // command follows the typing, and the hint and the button are looked at in the next round.
        SetText(d, 'GrNm', "Shown");   // taken
        return MessageT(msg_Nothing);
    });
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        hintShown = Shown(d, 'Hint');
        createTaken = Enabled(d, 'Cre8');
        // Create is sent although the button is disabled. The dialog must stay open: if it closed
        // here, the two answers below would remain unused and TearDown would report them.
        return MessageT('Cre8');   // refused while disabled
    });
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        SetText(d, 'GrNm', "Scan only");
        return MessageT(msg_Nothing);
    });
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        createUnique = Enabled(d, 'Cre8');
        // The hint goes away once the name is free, in the same round in which Create becomes
        // available.
        EXPECT_FALSE(Shown(d, 'Hint'));
        const auto path = ScreenshotDir() / "keyword-groups-dialog.png";
        EXPECT_TRUE(d.WriteImagePNG(path.string().c_str()));
        return MessageT('Cre8');
    });
    // Counted before the command, so the check does not depend on how many groups a new workspace
    // starts with.
    const size_t before = GroupsOf(*workspace).size();
    workspace->GetSampleWidget()->MakeGroupFromKeywordValue();

    EXPECT_EQ(afterValue, "$CYT = FACScan");
    EXPECT_TRUE(nameShown);
    EXPECT_FALSE(prefixShown);
    EXPECT_EQ(separatorValue, 1);
    EXPECT_TRUE(hintShown);
    EXPECT_FALSE(createTaken);
    EXPECT_TRUE(createUnique);
    const auto groups = GroupsOf(*workspace);
    // Exactly one more group shows that neither the refused name nor the earlier switch to one
    // group per value left anything behind. The new group holds the two FACScan samples and goes
    // by the typed name, not the proposed one.
    ASSERT_EQ(groups.size(), before + 1);
    EXPECT_EQ(groups.back(),
              (std::pair<std::string, std::vector<std::string>>{"Scan only", {"Data001.fcs", "3FITC_4PE_004.fcs"}}));
}

TEST_F(KeywordGroupsDialogTest, CancelMakesNoGroup)
{
    // A keyword is chosen first, so that the dialog already has what it needs to make groups when
    // Cancel arrives.
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        Choose(d, 'KeyW', "$CYT");
        return MessageT('KeyW');
    });
    // An answer that touches no control can be given as the bare message.
    StDialogHandler::PrepareAnswer(MessageT('Cncl'));
    const size_t before = GroupsOf(*workspace).size();
    workspace->GetSampleWidget()->MakeGroupFromKeywordValue();
    EXPECT_EQ(GroupsOf(*workspace).size(), before);
}

// ---- the parameter list of the selection ---------------------------------------------------

class SamplePaneFilesTest : public ::testing::Test {
protected:
    void SetUp() override { InstallServiceDoubles(); }
    // A small data file: parameters as (name, stain) pairs.
    FSample* AddMadeFile(const std::string& file, const std::vector<std::pair<std::string, std::string>>& parameters,
                         const KeywordPairs& extra = {})
    {
        FCSFixture f;
        // The keywords describe 4 events of 16 bits each, low byte first. The data block built
        // below has to agree with these numbers.
        f.keywords = ListModeKeywords(static_cast<int>(parameters.size()), 4, 16, "1,2");
        for (size_t i = 0; i < parameters.size(); ++i) {
            // FCS numbers parameters from 1, so element 0 is $P1. The name replaces the value of a
            // $PnN keyword that is already in the list; nothing is added if there is none.
            const std::string p = "$P" + std::to_string(i + 1);
            for (auto& k : f.keywords)
                if (k.first == p + "N") k.second = parameters[i].first;
            // An empty stain writes no $PnS keyword at all, so the parameter has no stain instead
            // of a blank one.
            if (!parameters[i].second.empty()) f.keywords.push_back({p + "S", parameters[i].second});
        }
        for (const auto& k : extra) f.keywords.push_back(k);
        // 4 events times the number of parameters times 2 bytes: three parameters give 24 bytes.
        // With all bytes 1, each value reads as 257 in either byte order.
        f.data.assign(4 * parameters.size() * 2, '\x01');
        const std::string path = data.File(file);
        // The stream is a temporary, destroyed at the end of this statement. The file is thus
        // flushed and closed before AddDataFile opens it.
        std::ofstream(path, std::ios::binary) << BuildFCS(f);
        return AddDataFile(workspace, path);
    }
    FSampleTwistWidget* Pane() { return workspace.GetSampleWidget(); }

    // Members are destroyed in reverse order, so the workspace, declared last, goes while both
    // folders still exist.
    ScratchFolder data;
    ScratchFolder out;
    FWorkspace workspace;
};

TEST_F(SamplePaneFilesTest, DimensionListMarksANameWhoseStainsDiffer)
{
    // Three situations in two files: FL1-A has the stain CD3 in one and CD4 in the other, FL2-A
    // has CD8 in both, and FL3-A exists only in the second file.
    FSample* a = AddMadeFile("a.fcs", {{"FSC-A", ""}, {"FL1-A", "CD3"}, {"FL2-A", "CD8"}});
    FSample* b = AddMadeFile("b.fcs", {{"FSC-A", ""}, {"FL1-A", "CD4"}, {"FL2-A", "CD8"}, {"FL3-A", "CD19"}});
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    SStringArray aLabels;
    // The expected labels are asked of the sample under the workspace's own preferences, so the
    // test does not fix how a label is put together.
    a->GetParameterList(aLabels, true, workspace.WorkspacePreferences(), 2);
    a->GetNode()->SetSelected(true);
    b->GetNode()->SetSelected(true);

    SStringArray names, labels;
    Pane()->GetDimensionList(names, labels);
    std::vector<std::string> n, l;
    for (SInt32 i = 0; i < names.GetCount(); ++i) n.push_back(Str(*names[i]));
    for (SInt32 i = 0; i < labels.GetCount(); ++i) l.push_back(Str(*labels[i]));
    // The names are the union of both samples, each once: those of the first sample in order, then
    // FL3-A from the second. Both size checks are ASSERTs because the labels are indexed below.
    ASSERT_EQ(n, (std::vector<std::string>{"FSC-A", "FL1-A", "FL2-A", "FL3-A"}));
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(l[0], Str(*aLabels[0]));
    EXPECT_EQ(l[1], "FL1-A : *");
    EXPECT_EQ(l[2], Str(*aLabels[2]));   // the same stain keeps its label
    EXPECT_NE(l[3].find("CD19"), std::string::npos) << l[3];
}

// ---- concatenation: batch names and a sample that goes before the task --------------------------

TEST(SamplePaneBatchNameTest, ThePrefixIsShortenedNeverTheNumberOrValue)
{
    // A name has 28 characters before ".FCS", and the tail is served first. "001" leaves 25 for
    // the prefix, which is cut to "a_prefix_much_longer_than"; "CD3 stained tube" takes 16 and
    // leaves 12, "a_prefix_muc". A tail longer than 28 is kept whole and the prefix disappears.
    struct Case {
        const char* prefix;
        const char* tail;
        const char* name;
    } cases[] = {
        {"run", "001", "run001.FCS"},
        {"a_prefix_much_longer_than_allowed_", "001", "a_prefix_much_longer_than001.FCS"},
        {"a_prefix_much_longer_than_allowed_", "CD3 stained tube", "a_prefix_muc" "CD3 stained tube.FCS"},
        {"pre", "a keyword value longer than twenty-eight", "a keyword value longer than twenty-eight.FCS"},
        {"", "", ".FCS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SString name;
        FSampleTwistWidget::MakeBatchFileName(SString(c.prefix), SString(c.tail), name);
        EXPECT_EQ(Str(name), c.name);
        // The bound is 28 characters plus the 4 of ".FCS". It cannot hold for a longer tail, since
        // that is never cut.
        if (std::string(c.tail).size() <= 28) {
            EXPECT_LE(name.Length(), 28 + 4);
        }
    }
}

// Runs ConcatenateFiles with the dialog's answers; the jobs queued.
std::vector<std::pair<FSample*, ConcatenationJob>> QueueConcatenation(FSampleTwistWidget* pane)
{
    std::vector<std::pair<FSample*, ConcatenationJob>> out;
    // A local manager catches the jobs, so nothing is run and tasks from elsewhere do not mix in.
    // The global pointer is put back right after the call; otherwise it would point to a destroyed
    // object once this function returns.
    TaskManager* saved = gTaskManager;
    TaskManager manager;
    gTaskManager = &manager;
    pane->ConcatenateFiles();
    gTaskManager = saved;
    for (TaskItem* item : manager.QueuedTasks()) {
        ConcatenationJob job;
        // The queued task carries its job as a record. It is decoded into a value here because the
        // tasks are deleted below, while the callers go on using the jobs.
        EXPECT_TRUE(ReadConcatenationRecord(item->input.data, job));
        // The executor is null in the result if the task belongs to something other than a sample.
        out.emplace_back(dynamic_cast<FSample*>(item->executor), job);
    }
    manager.DeleteAllTasks();
    return out;
}

TEST_F(SamplePaneFilesTest, BatchNamesFromUnsafeKeywordValuesStayInTheFolderAndNeverRepeat)
{
    // Five samples but four different values. "../x" must become "..-x", both "a/b" samples share
    // the file "a-b", the real "a-b" has to move to "a-b 2", and "ok" meets a file that exists
    // already.
    const char* plates[] = {"../x", "a/b", "a-b", "ok", "a/b"};
    std::vector<FSample*> samples;
    for (int i = 0; i < 5; ++i)
        samples.push_back(AddMadeFile("s" + std::to_string(i) + ".fcs", {{"FSC-A", ""}}, {{"PLATE", plates[i]}}));
    // Only one sample is selected, yet all five end up in the jobs: batching covers more than the
    // selection.
    samples[0]->GetNode()->SetSelected(true);
    // This file takes the name that the value "ok" would get, so its batch must choose another.
    std::ofstream(out.File("ok.FCS")) << "there before";
    // The answer fills in the settings as a user would, and true accepts the dialog. With an empty
    // prefix the keyword value alone makes up the file name.
    TheConcatenationDialogDouble().answers.Push([](ConcatenationSettings& s) {
        s.batchByNumber = false;
        s.batchKeyword = SString("PLATE");
        s.prefix = SString("");
        return true;
    });
    TheConcatenationDialogDouble().folderAnswers.Push(out.Path());
    // Adding the files may have counted uses as well, so the counters start from nothing just
    // before the command.
    TheTaskApplicationDouble().usage.clear();
    const auto jobs = QueueConcatenation(Pane());

    std::vector<std::string> files;
    std::vector<size_t> counts;
    for (const auto& [executor, job] : jobs) {
        const fs::path path(job.file.path);
        // Comparing the parent folder shows that no separator or ".." from a keyword value
        // survived as part of the path.
        EXPECT_EQ(path.parent_path(), fs::path(out.Path()));
        files.push_back(path.filename().string());
        counts.push_back(job.populations.size());
    }
    // "a/b" and "a-b" become the same safe name: the second is numbered;
    // "ok.FCS" exists and is not taken.
    EXPECT_EQ(files, (std::vector<std::string>{"..-x.FCS", "a-b.FCS", "a-b 2.FCS", "ok 2.FCS"}));
    // The counts follow the file order above. The 2 belongs to "a-b.FCS", where the two "a/b"
    // samples are joined, and the sum 5 is the number of samples.
    EXPECT_EQ(counts, (std::vector<size_t>{1, 2, 1, 1}));
    EXPECT_EQ(TheTaskApplicationDouble().usage[44], 1 + 4);   // the command, then each file
    EXPECT_EQ(TheTaskApplicationDouble().usage[45], 5);
    // The folder still holds just the file put there beforehand. The jobs have only been queued,
    // so names were settled without creating any output.
    EXPECT_EQ(std::distance(fs::directory_iterator(out.Path()), fs::directory_iterator()), 1);
}

TEST_F(SamplePaneFilesTest, ASampleRemovedBeforeTheTaskRunsIsLeftOutAndReported)
{
    if (RealDataDir().empty()) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
    FSample* first = AddDataFile(workspace, RealDataDir() + "/fcs/compensation/060909.001");
    FSample* second = AddDataFile(workspace, RealDataDir() + "/fcs/compensation/060909.002");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    first->GetNode()->SetSelected(true);
    second->GetNode()->SetSelected(true);
    // The settings stay as the command proposes them, and the dialog is accepted. Both samples
    // then go into one file, whose path comes from the file dialog.
    TheConcatenationDialogDouble().answers.Push([](ConcatenationSettings&) { return true; });
    TheFileDialogDouble().answerPaths.Push(out.File("both.fcs"));
    TheTaskApplicationDouble().usage.clear();
    const auto jobs = QueueConcatenation(Pane());
    // One use for the command alone. The batch test above gets an additional one for each file.
    EXPECT_EQ(TheTaskApplicationDouble().usage[44], 1);
    EXPECT_EQ(TheTaskApplicationDouble().usage[45], 2);
    ASSERT_EQ(jobs.size(), 1u);
    ASSERT_EQ(jobs[0].second.populations.size(), 2u);

    // The second sample goes while the job waits.
    const SampleIDT gone = second->GetSampleID();
    // The ID has to be read before this call, since the pointer must not be used afterwards. The
    // queued job still lists the sample, which is the situation under test.
    second->GetNode()->Delete();
    ASSERT_EQ(workspace.FindSampleByID(gone), nullptr);

    // Cleared so that the single notice expected below can come only from running the job.
    TheNotificationDouble().Reset();
    // The test does by hand what the task would do: it turns the job back into a record and passes
    // it to the sample that was to execute it.
    jobs[0].first->Concatenate(BuildConcatenationRecord(jobs[0].second));
    FSSpec written{};
    ASSERT_EQ(FSPathMakeFSSpec(out.File("both.fcs"), &written), noErr);
    FSample* back = AddDataFile(workspace, out.File("both.fcs"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetNRows(), 10000);   // the first file's events only
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    SString id;
    // The notice has to identify the sample by its ID: the sample is gone and can no longer be
    // found in the workspace.
    gone.ConvertToString(id);
    EXPECT_NE(TheNotificationDouble().notices[0].message.find(Str(id)), std::string::npos)
        << TheNotificationDouble().notices[0].message;
}

// ---- export and database tables of the selection -----------------------------------------------

TEST_F(SamplePaneFilesTest, ExportOfOneNodeAsksForTheFileOfSeveralForAFolder)
{
    FSample* a = AddMadeFile("a.fcs", {{"FSC-A", ""}, {"SSC-A", ""}});
    FSample* b = AddMadeFile("b.fcs", {{"FSC-A", ""}, {"SSC-A", ""}});
    // A node name that would lead out of the folder if it were used in a path unchanged. The node
    // hangs below the second sample and is selected in the second half.
    auto* unsafe = new FPopulationNode(SString("../up"));
    b->GetNode()->InsertChild(unsafe, false);
    SStringArray parameters, extra;
    parameters.InsertItemAt(0, SString("FSC-A"));
    char delimiter[] = "\t", lineEnd[] = "\n";
    TaskManager* saved = gTaskManager;

    // One node: the sample's own save dialog, no folder.
    a->GetNode()->SetSelected(true);
    TheFileDialogDouble().answerPaths.Push(out.File("one.txt"));
    {
        // This manager lives only inside the braces, so the second half starts with an empty
        // queue. The global is restored before the checks.
        TaskManager manager;
        gTaskManager = &manager;
        Pane()->ExportData(parameters, true, false, delimiter, lineEnd, 1, 0, true, extra);
        gTaskManager = saved;
        EXPECT_EQ(manager.QueuedTasks().size(), 1u);
        // With a single node the question for a folder name must not come up at all.
        EXPECT_TRUE(TheNameQuestionDouble().prompts.empty());
        manager.DeleteAllTasks();
    }

    // Several: a new folder, one file each, all inside it.
    b->GetNode()->SetSelected(true);
    unsafe->SetSelected(true);
    // The typed name is made harmless in the same way as a batch name: "../Exported" becomes the
    // folder "..-Exported" inside the chosen one.
    TheNameQuestionDouble().answers.Push(std::string("../Exported"));
    TheExportDialogDouble().folderAnswers.Push(out.Path());
    TaskManager manager;
    gTaskManager = &manager;
    Pane()->ExportData(parameters, true, false, delimiter, lineEnd, 1, 0, true, extra);
    gTaskManager = saved;
    ASSERT_EQ(TheNameQuestionDouble().prompts.size(), 1u);
    EXPECT_EQ(TheNameQuestionDouble().prompts[0], "Enter the name of new folder");
    ASSERT_EQ(manager.QueuedTasks().size(), 3u);
    const fs::path folder = fs::path(out.Path()) / "..-Exported";
    // The folder exists although no task has run, so the command itself creates it.
    EXPECT_TRUE(fs::is_directory(folder));
    for (TaskItem* item : manager.QueuedTasks()) {
        // Each queued record is decoded to see where its file would go. The node called "../up"
        // must land in the same folder as the two samples.
        ExportTaskRecord r;
        r.FromHandle(item->input.data);
        EXPECT_EQ(fs::path(r.file.path).parent_path(), folder) << r.file.path;
    }
    manager.DeleteAllTasks();
}

TEST_F(SamplePaneFilesTest, DatabaseTablesGoIntoANewFolderOrNowhere)
{
    FSample* a = AddMadeFile("a.fcs", {{"FSC-A", ""}});
    FSample* b = AddMadeFile("b.fcs", {{"FSC-A", ""}});
    a->GetNode()->SetSelected(true);
    b->GetNode()->SetSelected(true);
    // The cases depend on their order, because they share one output folder: the second makes
    // "..-Tables", and the third gives the same name again and must find it there.
    struct Case {
        const char* what;
        const char* answer;   // null: cancelled
        const char* folder;   // made below out; null: none
    } cases[] = {
        {"cancelled", nullptr, nullptr},
        {"unsafe name kept inside", "../Tables", "..-Tables"},
        {"the folder exists: nothing", "../Tables", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both doubles are reset on each turn, so the one prompt checked below belongs to the
        // current case.
        TheNameQuestionDouble().Reset();
        TheNotificationDouble().Reset();
        // Counting before and after shows whether anything was created. In the third case the
        // count is 1 both times, the folder from the second.
        const size_t entries = static_cast<size_t>(
            std::distance(fs::directory_iterator(out.Path()), fs::directory_iterator()));
        if (c.answer != nullptr) {
            TheNameQuestionDouble().answers.Push(std::string(c.answer));
            TheExportDialogDouble().folderAnswers.Push(out.Path());
        } else {
            // An empty optional stands for Cancel. No folder answer is queued with it, as the
            // command should end before it asks for a place.
            TheNameQuestionDouble().answers.Push(std::nullopt);
        }
        Pane()->BuildDBTables();
        ASSERT_EQ(TheNameQuestionDouble().prompts.size(), 1u);
        EXPECT_EQ(TheNameQuestionDouble().prompts[0], "Enter the name of the folder to contain the tables:");
        const size_t now = static_cast<size_t>(
            std::distance(fs::directory_iterator(out.Path()), fs::directory_iterator()));
        if (c.folder == nullptr) {
            EXPECT_EQ(now, entries);
            continue;
        }
        const fs::path folder = fs::path(out.Path()) / c.folder;
        ASSERT_TRUE(fs::is_directory(folder));
        std::vector<std::string> files;
        for (const auto& e : fs::directory_iterator(folder)) files.push_back(e.path().filename().string());
        // A directory iterator gives its entries in no particular order, so the names are sorted
        // before they are compared.
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, (std::vector<std::string>{"boundary", "gating", "statistics"}));
        // A row for each selected sample.
        std::ifstream gating(folder / "gating");
        // Reads the whole table, white space included. The extra parentheses around the first
        // argument keep the line from being parsed as a function declaration.
        std::string text((std::istreambuf_iterator<char>(gating)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find("a.fcs"), std::string::npos) << text;
        EXPECT_NE(text.find("b.fcs"), std::string::npos) << text;
    }
}

}  // namespace
