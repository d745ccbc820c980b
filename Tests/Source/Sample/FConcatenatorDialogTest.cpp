// The concatenation dialog driven with prepared answers: counts and the
// information text, batches over the current group, remembered choices,
// keywords picked without disturbing the inputs, and two real files
// concatenated from the outline through the dialog. The keyword picker on
// real files shows exactly the values of the files' text segments.
#include "Source/UI/Sample/FConcatenatorDialog.h"

#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LScrollBar.h"
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/PanesAndViews/RowTableView.h"
#include "Source/Data/FCSAndRelated/DataFileUnitConstants.h"
#include "Source/Data/FCSAndRelated/FCSKeywords.h"
#include "Source/Data/FCSAndRelated/FFCSHeader.h"
#include "Source/Data/Gates/GatePopulationAccess.h"
#include "Source/Analysis/Workspace/Nodes/ConcatenationRecord.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/UI/Sample/FSamplePickKeywordDialog.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Tests/SClass/FilesAndStreams/StreamTestFiles.h"
#include "Tests/Source/Sample/SampleFileSupport.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/ServiceDoubles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "Tests/Support/TestHelpers.h"

namespace {

// A sample whose events, if any, were read by the test.
class ConcatDlgSample : public FSample {
public:
    explicit ConcatDlgSample(FWorkspace* workspace) : FSample(workspace) {}
    // Reports success without reading a file, so whatever events the test has already put into the
    // sample stay as they are and only the loaded flag changes.
    SInt16 Reload(bool) override
    {
        fDataLoaded = 1;
        return 0;
    }
};

// The descriptor comes back as a Pascal string: the length is in byte 0 and the characters start
// at byte 1, so at most 255 of them. Zeroing the length first gives an empty string if the pane
// writes nothing.
std::string ConcatDlgText(LWindow& d, PaneIDT id)
{
    Str255 text;
    text[0] = 0;
    d.FindPaneByID(id)->GetDescriptor(text);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// These helpers dereference the found pane directly, so the id must belong to a pane of the dialog
// that is currently answering.
bool ConcatDlgShown(LWindow& d, PaneIDT id) { return d.FindPaneByID(id)->IsVisible(); }
bool ConcatDlgEnabled(LWindow& d, PaneIDT id) { return d.FindPaneByID(id)->IsEnabled(); }
SInt32 ConcatDlgValue(LWindow& d, PaneIDT id) { return d.FindPaneByID(id)->GetValue(); }
// The id must name an edit field, since the cast result is used at once.
void ConcatDlgSetText(LWindow& d, PaneIDT id, const std::string& text)
{
    dynamic_cast<LEditField*>(d.FindPaneByID(id))->SetText(text);
}

// The dialog starts from these globals and writes them back even after a cancel, so they outlive a
// single run. Resetting them in both SetUp and TearDown keeps one test's choices out of the next.
void ConcatDlgResetChoices()
{
    gCon_AllEventFlag = true;
    // -1 means that no event number is remembered, which is also what a run leaves behind when the
    // number stays at the minimum.
    gCon_NumberEvents = -1;
    gCon_RandomizeFlag = true;
    gCon_BatchNumberFlag = true;
    gCon_BatchCount = 2;
    gCon_Prefix = SString("Concatenate_");
    gCon_Keywords.Clear();
    gCon_BatchKeyword.Clear();
}

class ConcatenationDialogTest : public AnsweredDialogsTest {
protected:
    void SetUp() override
    {
        AnsweredDialogsTest::SetUp();
        InstallServiceDoubles();
        RegisterFCSWorkerFunctions();
        // Install hands back the previous service, which is kept so that TearDown can restore it.
        mSavedService = ConcatenationDialogService::Install(&mService);
        mSavedAccess = GatePopulationAccess::Install(&mPopulations);
        ConcatDlgResetChoices();
    }
    void TearDown() override
    {
        // The installed doubles are members of this fixture and die with it, so the earlier
        // services have to be back in place before the fixture goes away.
        GatePopulationAccess::Install(mSavedAccess);
        ConcatenationDialogService::Install(mSavedService);
        ConcatDlgResetChoices();
        AnsweredDialogsTest::TearDown();
    }
    // A sample of the workspace (and so of its All Samples group) with
    // keywords and no events.
    ConcatDlgSample* AddSample(const char* name, const std::vector<std::pair<const char*, const char*>>& keywords)
    {
        auto* sample = new ConcatDlgSample(&mWorkspace);
        auto* header = new FFCSHeader;
        for (const auto& [k, v] : keywords) header->SetKeywordValue(SString(k), SString(v));
        sample->SetFCSHeader(header);
        // The result is not kept because the node ties itself to the sample; tests fetch it later
        // through GetNode().
        new FSampleNode(sample, SString(name), &mWorkspace);
        mWorkspace.GetSampleMgr()->Add(sample);
        // The workspace has a keyword list separate from the sample headers, so the same pairs are
        // entered there as well.
        for (const auto& [k, v] : keywords) mWorkspace.GetKeywordList().AddKeyword(SString(k), SString(v));
        return sample;
    }
    // A sample of the workspace read from a real test data file.
    ConcatDlgSample* LoadShared(const std::string& relative)
    {
        auto* sample = new ConcatDlgSample(&mWorkspace);
        const std::string path = RealDataDir() + "/fcs/" + relative;
        FSSpec spec;
        FSPathMakeFSSpec(path, &spec);
        sample->SetSpecAndAlias(spec);
        // A non-fatal check, because gtest's ASSERT macros cannot be used in a function that
        // returns a value. A failed read is reported with the file name and the sample is still
        // returned.
        EXPECT_EQ(sampletest::ReadIntoSample(sample, path), 0) << relative;
        // Reading the file does not go through the sample's own loading, so this call marks the
        // events as loaded.
        sample->Reload(true);
        new FSampleNode(sample, SString(relative.c_str()), &mWorkspace);
        mWorkspace.GetSampleMgr()->Add(sample);
        return sample;
    }
    // Runs the dialog as the outline does, through the remembering wrapper.
    bool Run(std::vector<FSample*> samples, std::vector<FAnalysisNode*> nodes, ConcatenationSettings* out = nullptr)
    {
        // The dialog gets its own TSArray copies, filled by inserting at the current count, which
        // appends. The loop at the end compares them with the caller's vectors to detect any
        // reordering.
        TSArray<FSample*> s;
        TSArray<FAnalysisNode*> n;
        for (FSample* x : samples) s.InsertItem(s.GetCount(), x);
        for (FAnalysisNode* x : nodes) n.InsertItem(n.GetCount(), x);
        FConcatenator dialog(&mWorkspace, s, n);
        // The loop consumes the answers queued with PrepareAnswer before this call. It yields true
        // when the run ends with an enabled 'Conc' and false when it ends with 'Cncl'.
        const bool go = dialog.DlogLoop();
        // Settings are read whatever the outcome, so a caller that passes a target gets them after
        // a cancel too.
        if (out != nullptr)
            dialog.GetSettings(out->allEvents, out->eventCount, out->keywords, out->batchByNumber, out->batchCount,
                               out->batchKeyword, out->prefix, out->randomize);
        // The inputs are never reordered by the dialog.
        for (size_t i = 0; i < samples.size(); ++i) EXPECT_EQ(s[SInt32(i)], samples[i]) << i;
        return go;
    }
    static void Screenshot(LWindow& d, const char* name)
    {
        EXPECT_TRUE(d.WriteImagePNG((ScreenshotDir() / name).string().c_str())) << name;
    }

    // Declared first and therefore destroyed last, after the populations double that was given its
    // samples.
    FWorkspace mWorkspace;
    ConcatenationWindowService mService;
    PopulationsDouble mPopulations;
    IConcatenationDialogService* mSavedService = nullptr;
    IGatePopulationAccess* mSavedAccess = nullptr;
};

TEST_F(ConcatenationDialogTest, SeveralPopulationsCountEventsAndWarnAboveTheSmallest)
{
    std::vector<FSample*> samples;
    std::vector<FAnalysisNode*> nodes;
    // A count of -1 marks a gate that has not been computed. It adds nothing to the sum and is
    // ignored for the minimum, but it brings up the note: 1000 + 5000 gives 6000, with 1000 as the
    // smallest.
    const SInt32 counts[] = {1000, 5000, -1};
    for (SInt32 count : counts) {
        samples.push_back(AddSample("S", {}));
        nodes.push_back(mPopulations.Add(samples.back(), "Cells", -1, count));
    }
    std::vector<std::string> infos;
    // The first answer checks the opening state, then changes controls. Returning msg_Nothing
    // keeps the dialog running, so the next answer sees the text and enabling worked out from
    // those changes.
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        EXPECT_TRUE(ConcatDlgShown(d, 'FPrm'));
        EXPECT_TRUE(ConcatDlgShown(d, 'BHt1'));
        EXPECT_FALSE(ConcatDlgShown(d, 'BPrm'));
        EXPECT_FALSE(ConcatDlgEnabled(d, 'Btch'));
        EXPECT_TRUE(ConcatDlgEnabled(d, 'Conc'));
        EXPECT_EQ(ConcatDlgValue(d, '#Evt'), 1000);
        EXPECT_FALSE(ConcatDlgEnabled(d, '#Evt'));
        EXPECT_FALSE(ConcatDlgShown(d, 'EWrn'));
        EXPECT_FALSE(ConcatDlgEnabled(d, 'Rand'));   // no keywords yet
        EXPECT_EQ(ConcatDlgText(d, 'Keys'), "No keywords chosen");
        infos.push_back(ConcatDlgText(d, 'Info'));
        d.FindPaneByID('EvCt')->SetValue(1);
        // 1500 lies above the smallest known count of 1000, which is what makes the warning 'EWrn'
        // appear in the next answer.
        ConcatDlgSetText(d, '#Evt', "1500");
        return MessageT(msg_Nothing);
    });
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        EXPECT_TRUE(ConcatDlgEnabled(d, '#Evt'));
        EXPECT_TRUE(ConcatDlgShown(d, 'EWrn'));
        infos.push_back(ConcatDlgText(d, 'Info'));
        Screenshot(d, "concatenate-dialog-populations.png");
        return MessageT('Cncl');
    });
    EXPECT_FALSE(Run(samples, nodes));
    const std::string note = "  [Note: since not all gates were computed, the actual count will be greater than this.]";
    // With a fixed number the total is that number times the populations, 3 x 1500 = 4500. Neither
    // the population of 1000 nor the uncomputed one lowers it.
    EXPECT_EQ(infos, (std::vector<std::string>{"Concatenated file will have 6000 events." + note,
                                               "Concatenated file will have 4500 events." + note}));
    // Cancelled, yet remembered.
    EXPECT_FALSE(gCon_AllEventFlag);
    EXPECT_EQ(gCon_NumberEvents, 1500);
}

TEST_F(ConcatenationDialogTest, TheMinimumIsTheSmallestKnownCountInAnyOrder)
{
    // Zero is a known count and -1 is not. So {1000, 0, 5000} has minimum 0 and total 6000, {-1,
    // 300, 200} skips the first entry for 200 and 500, and {-1, -1} has nothing known and shows 0
    // for both.
    struct Case {
        std::vector<SInt32> counts;
        SInt32 minimum;
        SInt32 total;
    } cases[] = {
        {{1000, 0, 5000}, 0, 6000},
        {{0, 1000}, 0, 1000},
        {{-1, 300, 200}, 200, 500},
        {{-1, -1}, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<FSample*> samples;
        std::vector<FAnalysisNode*> nodes;
        for (SInt32 count : c.counts) {
            // Samples pile up in the workspace from case to case. That does not disturb the
            // counts, because with several populations only those passed to Run are counted.
            samples.push_back(AddSample("S", {}));
            nodes.push_back(mPopulations.Add(samples.back(), "Cells", -1, count));
        }
        // A value no case expects, so the comparison fails if the answer is not run.
        SInt32 shownMinimum = -5;
        std::string info;
        StDialogHandler::PrepareAnswer([&](LWindow& d) {
            shownMinimum = ConcatDlgValue(d, '#Evt');
            info = ConcatDlgText(d, 'Info');
            return MessageT('Conc');
        });
        ConcatenationSettings chosen;
        EXPECT_TRUE(Run(samples, nodes, &chosen));
        EXPECT_EQ(shownMinimum, c.minimum) << c.counts[0];
        // rfind with position 0 can match only at the start, so this is a prefix test. It lets the
        // cases with uncomputed gates carry their extra note.
        EXPECT_EQ(info.rfind("Concatenated file will have " + std::to_string(c.total) + " events.", 0), 0u) << info;
        EXPECT_TRUE(chosen.allEvents);
        // Left at the minimum: nothing to remember.
        EXPECT_EQ(gCon_NumberEvents, -1);
    }
}

TEST_F(ConcatenationDialogTest, OnePopulationCutsTheCurrentGroupIntoBatches)
{
    std::vector<FSample*> group;
    // Ten samples: P1 five times, P2 three times and P3 twice, so batching by PLATE must give
    // three files.
    const char* plates[] = {"P1", "P2", "P1", "P3", "P2", "P1", "P1", "P2", "P3", "P1"};
    for (const char* plate : plates) group.push_back(AddSample("S", {{"PLATE", plate}}));
    // The chosen gate is on every sample but the last.
    FPopulationNode* chosen = nullptr;
    // Stopping one short leaves group[9] without the gate, which is what triggers the note about
    // missing gates.
    for (size_t i = 0; i + 1 < group.size(); ++i) {
        FPopulationNode* node = mPopulations.Add(group[i], "Cells", -1, 100);
        if (i == 0) chosen = node;
    }
    const std::string missing =
        "  [Note: Not all samples have the selected gate; these will not be included in the concatenation.]";

    // The file count is rounded up over all ten samples: size 3 gives 3 + 3 + 3 + 1, so 4 files.
    // Counting only the nine with the gate would give 3. A size of 0 is taken as 1 and gives 10.
    struct Case {
        const char* batchSize;
        std::string info;
    } cases[] = {
        {"3", "This operation will create 4 new data files." + missing},
        {"1", "This operation will create 10 new data files." + missing},
        {"0", "This operation will create 10 new data files." + missing},
    };
    for (const Case& c : cases) {
        std::string info;
        // Setting the text and reading the result need two answers, because the information text
        // is brought up to date between them.
        StDialogHandler::PrepareAnswer([&](LWindow& d) {
            ConcatDlgSetText(d, 'Con#', c.batchSize);
            return MessageT(msg_Nothing);
        });
        StDialogHandler::PrepareAnswer([&](LWindow& d) {
            info = ConcatDlgText(d, 'Info');
            return MessageT('Conc');
        });
        ConcatenationSettings settings;
        // Only one population is passed in; the dialog finds the other samples through the current
        // group.
        EXPECT_TRUE(Run({group[0]}, {chosen}, &settings));
        EXPECT_EQ(info, c.info) << c.batchSize;
        EXPECT_TRUE(settings.batchByNumber);
        // The correction of 0 to 1 must reach the returned settings, not just the displayed text.
        EXPECT_EQ(settings.batchCount, std::max(1, std::atoi(c.batchSize)));
    }

    // By keyword: 'Conc' waits for a keyword; then one file per value.
    std::vector<std::string> infos;
    // Starts as true so that the later check for false also fails if the answer that sets it is
    // skipped.
    bool concEnabledWithoutKeyword = true;
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        EXPECT_TRUE(ConcatDlgShown(d, 'BPrm'));
        EXPECT_TRUE(ConcatDlgShown(d, 'BHt2'));
        EXPECT_TRUE(ConcatDlgEnabled(d, 'Btch'));
        d.FindPaneByID('BKey')->SetValue(1);
        return MessageT(msg_Nothing);
    });
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        concEnabledWithoutKeyword = ConcatDlgEnabled(d, 'Conc');
        infos.push_back(ConcatDlgText(d, 'Info'));
        // An injected 'Conc' while it is disabled does nothing.
        return MessageT('Conc');
    });
    // This answer runs only if the dialog stayed open after the 'Conc' before it, so it also
    // proves that the disabled button was ignored.
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        auto* menu = dynamic_cast<SPopupMenu*>(d.FindPaneByID('KeyW'));
        SString first;
        menu->GetMenuItemText(1, first);
        EXPECT_EQ(StdOfSString(first), "Select...");
        const long item = menu->Find(SString("PLATE"));
        // Item 1 is the "Select..." entry, so a real keyword has to come after it.
        EXPECT_GT(item, 1);
        menu->SetValue(item);   // broadcasts 'KeyW'
        return MessageT(msg_Nothing);
    });
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        EXPECT_TRUE(ConcatDlgEnabled(d, 'Conc'));
        infos.push_back(ConcatDlgText(d, 'Info'));
        Screenshot(d, "concatenate-dialog-batches.png");
        return MessageT('Conc');
    });
    ConcatenationSettings settings;
    EXPECT_TRUE(Run({group[0]}, {chosen}, &settings));
    EXPECT_FALSE(concEnabledWithoutKeyword);
    // Without a keyword there are no values to split by, hence 0 files. With PLATE there is one
    // for each of P1, P2 and P3.
    EXPECT_EQ(infos, (std::vector<std::string>{"This operation will create 0 new data files." + missing,
                                               "This operation will create 3 new data files." + missing}));
    EXPECT_FALSE(settings.batchByNumber);
    EXPECT_EQ(StdOfSString(settings.batchKeyword), "PLATE");
    EXPECT_EQ(StdOfSString(gCon_BatchKeyword), "PLATE");

    // A whole sample, even the one without the gate: every sample has it.
    ConcatDlgResetChoices();
    // The reset just before matters: the remembered choice of PLATE would otherwise give 3 files
    // again. With the default of 2 samples per batch, ten samples make 5 files, and no note is
    // shown because a whole sample needs no gate.
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        infos.push_back(ConcatDlgText(d, 'Info'));
        return MessageT('Cncl');
    });
    EXPECT_FALSE(Run({group[9]}, {group[9]->GetNode()}));
    EXPECT_EQ(infos.back(), "This operation will create 5 new data files.");
}

TEST_F(ConcatenationDialogTest, ChoicesAreRememberedAfterCancelAndAFreshRunStartsFromTheDefaults)
{
    FSample* a = AddSample("A", {{"DOSE", "1"}});
    FSample* b = AddSample("B", {{"DOSE", "2"}});
    std::vector<FAnalysisNode*> nodes = {a->GetNode(), b->GetNode()};
    // The first run has to open with the values set by ConcatDlgResetChoices. It then changes them
    // and cancels, so the second run can pick them up only if cancelling stores them.
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        EXPECT_EQ(ConcatDlgValue(d, 'AllE'), 1);
        EXPECT_EQ(ConcatDlgValue(d, 'BNum'), 1);
        EXPECT_EQ(ConcatDlgValue(d, 'Con#'), 2);
        EXPECT_EQ(ConcatDlgValue(d, 'Rand'), 1);
        EXPECT_EQ(dynamic_cast<LEditField*>(d.FindPaneByID('Pref'))->GetText(), "Concatenate_");
        ConcatDlgSetText(d, 'Pref', "Run_");
        ConcatDlgSetText(d, 'Con#', "4");
        d.FindPaneByID('BKey')->SetValue(1);
        d.FindPaneByID('EvCt')->SetValue(1);
        d.FindPaneByID('Rand')->SetValue(0);
        return MessageT('Cncl');
    });
    EXPECT_FALSE(Run({a, b}, nodes));
    // Run builds a new dialog object, so these values can have come only from the gCon_ globals.
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        EXPECT_EQ(ConcatDlgValue(d, 'EvCt'), 1);
        EXPECT_EQ(ConcatDlgValue(d, 'BKey'), 1);
        EXPECT_EQ(ConcatDlgValue(d, 'Con#'), 4);
        EXPECT_EQ(ConcatDlgValue(d, 'Rand'), 0);
        EXPECT_EQ(dynamic_cast<LEditField*>(d.FindPaneByID('Pref'))->GetText(), "Run_");
        return MessageT('Conc');
    });
    ConcatenationSettings settings;
    EXPECT_TRUE(Run({a, b}, nodes, &settings));
    EXPECT_EQ(StdOfSString(settings.prefix), "Run_");
    EXPECT_EQ(settings.batchCount, 4);
    EXPECT_FALSE(settings.randomize);
}

TEST_F(ConcatenationDialogTest, PickedKeywordsBecomeTheChoiceAndTheInputsKeepTheirOrder)
{
    FSample* a = AddSample("A", {{"DOSE", "1"}, {"DONOR", "D1"}});
    FSample* b = AddSample("B", {{"DOSE", "2"}, {"DONOR", "D2"}, {"TUBE", "7"}});
    std::vector<FAnalysisNode*> nodes = {a->GetNode(), b->GetNode()};
    std::string keys;
    bool randEnabled = false;
    // The queued answers serve two dialogs in turn. 'Keyw' goes to the concatenation dialog and
    // opens the picker, the next two answers go to the picker, and after 'Okay' control returns to
    // the first dialog.
    StDialogHandler::PrepareAnswer(MessageT('Keyw'));
    // The picker: show the second sample, choose every row, confirm.
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        EXPECT_NE(d.FindPaneByID('Samp'), nullptr);
        EXPECT_NE(ConcatDlgText(d, 'Inst').find("New parameters will be created"), std::string::npos);
        // Sample items count from 1, so 2 is sample b. The 'Samp' message is returned as well so
        // that the picker handles the change before the next answer looks at the table.
        d.FindPaneByID('Samp')->SetValue(2);
        return MessageT('Samp');
    });
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        auto* t = dynamic_cast<RowTableView*>(d.FindPaneByID('Keys'));
        // Sample b has three keywords and sample a only two, so three rows show that the table
        // really switched.
        EXPECT_EQ(t->GetNRows(), 3);
        // Rows 0 and 2 are selected and the middle one is left out, which is why two keywords are
        // expected at the end.
        for (SInt32 row : {0, 2}) t->SetRowSelected(row, true, false);
        return MessageT('Okay');
    });
    // A second pick cancelled keeps the first choice.
    StDialogHandler::PrepareAnswer(MessageT('Keyw'));
    StDialogHandler::PrepareAnswer(MessageT('Cncl'));
    // By now the second picker has been cancelled, so this reads what the concatenation dialog
    // still holds from the first pick.
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        keys = ConcatDlgText(d, 'Keys');
        randEnabled = ConcatDlgEnabled(d, 'Rand');
        return MessageT('Conc');
    });
    ConcatenationSettings settings;
    EXPECT_TRUE(Run({a, b}, nodes, &settings));   // checks a, b still in order
    // Fatal, because the next check indexes both entries.
    ASSERT_EQ(settings.keywords.GetCount(), 2);
    // The expected text is built from the returned keywords, so the test does not depend on the
    // order in which the picker lists them.
    EXPECT_EQ(keys, StdOfSString(*settings.keywords[0]) + "+" + StdOfSString(*settings.keywords[1]));
    EXPECT_TRUE(randEnabled);
    EXPECT_EQ(gCon_Keywords.GetCount(), 2);
}

TEST_F(ConcatenationDialogTest, TwoRealFilesGiveTheAnnouncedSumOfEvents)
{
    if (RealDataDir().empty()) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
    ConcatDlgSample* a = LoadShared("compensation/060909.001");
    ConcatDlgSample* b = LoadShared("compensation/060909.002");
    const SInt32 sum = a->GetNRows() + b->GetNRows();
    // ConcatenateFiles takes no arguments; the two samples reach it through their selection in the
    // outline.
    a->GetNode()->SetSelected(true);
    b->GetNode()->SetSelected(true);
    std::string info;
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        info = ConcatDlgText(d, 'Info');
        return MessageT('Conc');
    });
    ScratchFolder folder;
    TheFileDialogDouble().Reset();
    // The output path must be queued before ConcatenateFiles runs, since the file dialog double
    // answers from this list.
    TheFileDialogDouble().answerPaths.Push(folder.File("both.fcs"));
    TaskManager* saved = gTaskManager;
    TaskManager manager;
    // A local manager takes the place of the global one, so the queued task can be examined and
    // run by hand. The global is restored right after the call and before the first ASSERT, which
    // could leave the test early and leave it pointing at a dead local.
    gTaskManager = &manager;
    mWorkspace.GetSampleWidget()->ConcatenateFiles();
    gTaskManager = saved;
    EXPECT_EQ(info, "Concatenated file will have " + std::to_string(sum) + " events.");
    ASSERT_EQ(manager.QueuedTasks().size(), 1u);
    TaskItem* item = manager.QueuedTasks().front();
    ConcatenationJob job;
    // The task carries its job as a raw record. Reading it and building it again before running
    // sends the record through both conversions, as well as testing the concatenation itself.
    ASSERT_TRUE(ReadConcatenationRecord(item->input.data, job));
    static_cast<FSample*>(item->executor)->Concatenate(BuildConcatenationRecord(job));
    // The task belongs to the manager, so item must not be used beyond this point.
    manager.DeleteAllTasks();
    const sampletest::ReadBack r = sampletest::ReadBackFile(folder.File("both.fcs"));
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.events, sum);
    // Fixed numbers guard against both sides being wrong in the same way, for instance two samples
    // that loaded no events. The expected total is 18805.
    EXPECT_EQ(sum, 10000 + 8805);
}

// The keyword=value pairs of a file's text segment, read plainly: the
// offsets in the header, the first byte the delimiter, no doubled ones.
std::map<std::string, std::string> ConcatDlgTextSegment(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // In an FCS header, bytes 10 to 17 and 18 to 25 hold the first and last offsets of the text
    // segment as padded decimal text; stoul skips the leading blanks.
    const size_t begin = std::stoul(bytes.substr(10, 8)), end = std::stoul(bytes.substr(18, 8));
    // The end offset is inclusive, hence the + 1: offsets 256 to 1023 make 768 bytes.
    const std::string text = bytes.substr(begin, end - begin + 1);
    const char delimiter = text[0];
    std::vector<std::string> words;
    // Begins after the opening delimiter, which would otherwise produce an empty first word and
    // shift keywords and values against each other.
    size_t at = 1;
    // "/A/1/B/2/" yields A, 1, B, 2. The closing delimiter moves the position to the end of the
    // text, so no empty word follows; if it is absent, the last word runs to the end.
    while (at < text.size()) {
        size_t next = text.find(delimiter, at);
        if (next == std::string::npos) next = text.size();
        words.push_back(text.substr(at, next - at));
        at = next + 1;
    }
    std::map<std::string, std::string> out;
    // Words are taken in pairs. A trailing keyword without a value is dropped, and a repeated
    // keyword keeps its last value.
    for (size_t i = 0; i + 1 < words.size(); i += 2) out[words[i]] = words[i + 1];
    return out;
}

TEST_F(ConcatenationDialogTest, KeywordPickerShowsTheValuesOfRealFiles)
{
    if (RealDataDir().empty()) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
    const std::vector<std::string> files = {"Data001.fcs", "compensation/060909.001"};
    TSArray<FSample*> samples;
    for (const std::string& f : files) samples.InsertItem(samples.GetCount(), LoadShared(f));
    std::vector<std::map<std::string, std::string>> shown(files.size());
    // Column 0 holds the keyword and column 1 its value. The index selects the file's map, so the
    // tables of both samples can be compared after the picker has closed.
    auto readTable = [&](LWindow& d, size_t index) {
        auto* t = dynamic_cast<RowTableView*>(d.FindPaneByID('Keys'));
        for (SInt32 row = 0; row < t->GetNRows(); ++row)
            shown[index][StdOfSString(*t->GetCell(row, 0))] = StdOfSString(*t->GetCell(row, 1));
    };
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        readTable(d, 0);
        d.FindPaneByID('Samp')->SetValue(2);
        return MessageT('Samp');
    });
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        readTable(d, 1);
        // Every row can be scrolled to.
        auto* t = dynamic_cast<RowTableView*>(d.FindPaneByID('Keys'));
        SDimension32 image;
        SDimension16 frame;
        t->GetImageSize(image);
        t->GetFrameSize(frame);
        // The table must be taller than its frame, or the scroll bar check below would have
        // nothing to prove.
        EXPECT_GT(image.height, frame.height);
        auto* scroller = dynamic_cast<LScroller*>(t->GetSuperView());
        EXPECT_TRUE(scroller != nullptr && scroller->GetVerticalBar()->GetMaxValue() > 0);
        Screenshot(d, "keyword-pick-dialog.png");
        return MessageT('Cncl');
    });
    SStringArray chosen;
    FSamplePickKeywordDialog picker(samples, chosen, SString("Choose keywords."), false);
    // The result is ignored because the run is cancelled; the test needs only what the answers
    // collected.
    picker.DlogLoop();
    // The expected values come from the plain parser above, not from the sample's header object,
    // so a reading error there would show up as a difference.
    for (size_t i = 0; i < files.size(); ++i) {
        std::map<std::string, std::string> expected;
        for (const auto& [k, v] : ConcatDlgTextSegment(RealDataDir() + "/fcs/" + files[i]))
            if (KeywordInterestingToUsers(SString(k.c_str()), true)) expected[k] = v;
        // Two empty maps would compare equal, so the expected one must contain something.
        EXPECT_FALSE(expected.empty()) << files[i];
        EXPECT_EQ(shown[i], expected) << files[i];
    }
}

}  // namespace
