// The export dialog, the file and folder naming of an export, and the
// queueing of export tasks from the outline's selection.
#include "Source/UI/Sample/FExporter.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/TextUtils.h"
#include "Source/Data/Gates/GateMaskManager.h"
#include "Source/Data/Gates/GatePopulationAccess.h"
#include "Source/Data/Sample/ExportTaskRecord.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/UI/Workspace/TwistWidgets/TwistWidget.h"
#include "Tests/SClass/FilesAndStreams/StreamTestFiles.h"
#include "Tests/Source/Sample/FSampleTestSupport.h"
#include "Tests/Support/ServiceDoubles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace sampletest;

namespace {

// An outline whose selection a test sets; it records what it is asked to
// export, or exports through the common code when passThrough is set.
class TestOutline : public TwistWidget {
public:
    void GetSelectedNodes(TSArray<FAnalysisNode*>& out) override
    {
        out.Clear();
        for (FAnalysisNode* n : selection) out.InsertItem(out.GetCount(), n);
    }
    // Either forwards or records, not both: with passThrough set it returns early, so exports and
    // the recorded fields keep their old values, and a test must look at the task queue instead.
    // Otherwise it copies names, delimiter and line end, which keeps them readable after the
    // caller's buffers are gone.
    void ExportData(SStringArray& parameters, bool headerRow, bool keywords, char* delimiter,
                    char* lineEnd, unsigned char format, SInt32 eventCount, bool keepUncompensated,
                    SStringArray& extra) override
    {
        if (passThrough) {
            TwistWidget::ExportData(parameters, headerRow, keywords, delimiter, lineEnd, format,
                                    eventCount, keepUncompensated, extra);
            return;
        }
        ++exports;
        names.clear();
        for (SInt32 i = 0; i < parameters.GetCount(); ++i) names.push_back(Str(*parameters[i]));
        this->headerRow = headerRow;
        this->keywords = keywords;
        this->delimiter = delimiter;
        this->lineEnd = lineEnd;
        this->format = format;
        this->eventCount = eventCount;
        this->keepUncompensated = keepUncompensated;
        extraCount = extra.GetCount();
    }
    std::vector<FAnalysisNode*> selection;
    bool passThrough = false;
    int exports = 0;
    std::vector<std::string> names;
    bool headerRow = false, keywords = false, keepUncompensated = false;
    std::string delimiter, lineEnd;
    int format = 0;
    // Starts at -1 so that a recorded 0, which stands for all events, can be told from no export
    // at all.
    SInt32 eventCount = -1;
    SInt32 extraCount = -1;
};

// Stands for a press with no edits: the panes stay as they are and the message goes back to the
// dialog's loop.
SInt32 Press(ExportDialogPanes&, SInt32 message) { return message; }

class FExporterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TheFailedCheckDouble().reports.clear();
        FExporter::kChooseButtonUncomp = true;
        f.MakeNode("Specimen_001");
        // 250 is the event count the tests expect, both as the start value of the dialog's event
        // field and as the upper limit in a queued task.
        f.sample->SetNRows(250);
        outline.selection = {f.node.get()};
    }
    // The flag is static and FExporter changes it when the choose button is pressed, so it is put
    // back for whichever test comes next.
    void TearDown() override { FExporter::kChooseButtonUncomp = true; }

    // FSC-A, FL1-A, its compensated form, Event #.
    void CompensatedSample()
    {
        f.Add("FSC-A");
        f.Add("FL1-A");
        f.Add("<FL1-A>", "", kParmCompensated);
        f.Add("Event #", "", kParmEventNumber);
        f.sample->GetInfo().compensationID = 3;
    }
    void Script(std::vector<SInt32> messages)
    {
        // Each message is one pass of the dialog, used in the order given. m is captured by value
        // because the steps run later, when the loop variable is gone.
        for (SInt32 m : messages)
            TheExportDialogDouble().steps.Push([m](ExportDialogPanes& p) { return Press(p, m); });
    }

    SampleFixture f;
    TestOutline outline;
};

}  // namespace

// ---- the dialog -----------------------------------------------------------------------------

TEST_F(FExporterTest, PreselectionFollowsTheChooseButtonAcrossDialogs)
{
    CompensatedSample();
    // Two messages make two passes: the first records the opening state and then presses the
    // choose button, the second records what the press changed and confirms. So seen holds two
    // entries.
    Script({'Chuz', kExportDialogOK});
    FExporter first(&outline, false, false);
    auto& seen = TheExportDialogDouble().seen;
    ASSERT_EQ(seen.size(), 2u);
    // The title names what a press would select, not what is selected now: it offers the
    // uncompensated set while <FL1-A> is selected, and the reverse after the press.
    EXPECT_EQ(Str(seen[0].chooseTitle), "Select All Uncompensated");
    EXPECT_TRUE(seen[0].chooseVisible);
    // Listed as FSC-A, <FL1-A>, FL1-A, Event #: the parameter-list
    // preferences put a compensated form ahead of its measured one.
    EXPECT_EQ(seen[0].selected, (std::vector<bool>{true, true, false, false}));
    EXPECT_EQ(Str(seen[1].chooseTitle), "Select All Compensated");
    // FSC-A has no compensated form and stays selected in both sets; only FL1-A and <FL1-A> trade
    // places. Event # belongs to neither.
    EXPECT_EQ(seen[1].selected, (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(outline.exports, 1);
    EXPECT_EQ(outline.names, (std::vector<std::string>{"FSC-A", "FL1-A"}));
    EXPECT_EQ(outline.extraCount, 0);
    EXPECT_EQ(seen[0].rows, 250);   // the sample node's events

    // The flag survives into the next dialog.
    EXPECT_FALSE(FExporter::kChooseButtonUncomp);
    // Drops the first dialog's passes and closings, so the counts below belong to the second
    // alone. The static flag is not touched by this, which is what the test is after.
    TheExportDialogDouble().Reset();
    Script({kExportDialogOK});
    FExporter second(&outline, true, false);
    ASSERT_EQ(TheExportDialogDouble().seen.size(), 1u);
    EXPECT_EQ(Str(TheExportDialogDouble().seen[0].chooseTitle), "Select All Compensated");
    EXPECT_EQ(TheExportDialogDouble().seen[0].rows, 0);   // several nodes
    EXPECT_EQ(TheExportDialogDouble().closes, 1);
}

TEST_F(FExporterTest, NoRowSelectedExportsEveryListedParameter)
{
    CompensatedSample();
    TheExportDialogDouble().steps.Push([](ExportDialogPanes& p) {
        // assign keeps the number of rows and clears each one, so the list is full but nothing is
        // selected. The dialog treats that as a choice of all four parameters, with Event # among
        // them.
        p.selected.assign(p.selected.size(), false);
        p.formatItem = kExportScaleText;
        // Menu items count from 1: delimiter item 2 gives "," and line end item 3 gives "\n". Item
        // 1 gives a tab and "\r", as the index-sorted test shows.
        p.delimiterItem = 2;
        p.lineEndItem = 3;
        p.headerRow = true;
        p.keywords = true;
        p.rows = 40;
        return kExportDialogOK;
    });
    FExporter exporter(&outline, false, false);
    EXPECT_EQ(outline.names, (std::vector<std::string>{"FSC-A", "<FL1-A>", "FL1-A", "Event #"}));
    EXPECT_EQ(outline.format, kExportScaleText);
    EXPECT_EQ(outline.delimiter, ",");
    EXPECT_EQ(outline.lineEnd, "\n");
    EXPECT_TRUE(outline.headerRow);
    EXPECT_TRUE(outline.keywords);
    EXPECT_EQ(outline.eventCount, 40);
    EXPECT_TRUE(outline.keepUncompensated);   // no 'Comp' box in this layout
}

TEST_F(FExporterTest, WithoutCompensatedParametersTheChooseButtonIsHidden)
{
    f.Add("FSC-A");
    f.Add("FL1-A");
    f.Add("Event #", "", kParmEventNumber);
    // The layout must have the box before the dialog opens. Ticked in the first pass, it makes
    // keepUncompensated false at the end, so the tick also has to last through the two later
    // passes.
    TheExportDialogDouble().layout.hasComp = true;
    TheExportDialogDouble().steps.Push([](ExportDialogPanes& p) {
        p.compChecked = true;
        return SInt32('Help');
    });
    // 'Help' above, then a message the dialog has no use for, then OK: three passes, three entries
    // in seen. One help page is opened, and the unknown message leaves the dialog open.
    Script({'xxxx', kExportDialogOK});
    FExporter exporter(&outline, false, false);
    const auto& seen = TheExportDialogDouble().seen;
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_FALSE(seen[0].chooseVisible);
    EXPECT_FALSE(seen[0].chooseEnabled);
    EXPECT_EQ(seen[0].selected, (std::vector<bool>{true, true, false}));
    EXPECT_FALSE(seen[0].formatItem4Enabled);
    EXPECT_EQ(TheExportDialogDouble().helpPages, (std::vector<SInt16>{12}));
    EXPECT_FALSE(outline.keepUncompensated);
    EXPECT_EQ(outline.names, (std::vector<std::string>{"FSC-A", "FL1-A"}));
}

TEST_F(FExporterTest, IndexSortedSamplesStartWithFormat4AndItsFixedSettings)
{
    f.Add("FSC-A");
    f.Key("INDEXSORTLOCATIONS", "0,0;1,2;");
    // Edits two settings that the format fixes and returns a message unrelated to them. The second
    // pass still shows keywords off and the line end back from item 3 to item 1, so the fixing
    // does not wait for the format menu to change.
    TheExportDialogDouble().steps.Push([](ExportDialogPanes& p) {
        p.keywords = true;   // the person's ticks are overruled on the next pass
        p.lineEndItem = 3;
        return SInt32('xxxx');
    });
    Script({kExportDialogOK});
    FExporter exporter(&outline, false, false);
    const auto& seen = TheExportDialogDouble().seen;
    ASSERT_EQ(seen.size(), 2u);
    for (const auto& p : seen) {
        EXPECT_EQ(p.formatItem, kExportIndexedText);
        EXPECT_FALSE(p.textGroupEnabled);
        EXPECT_FALSE(p.keywords);
        EXPECT_TRUE(p.headerRow);
        EXPECT_EQ(p.lineEndItem, 1);
        EXPECT_EQ(p.delimiterItem, 1);
        EXPECT_EQ(p.rows, 0);
        EXPECT_FALSE(p.rowsEnabled);
    }
    EXPECT_EQ(outline.format, kExportIndexedText);
    EXPECT_EQ(outline.delimiter, "\t");
    EXPECT_EQ(outline.lineEnd, "\r");
    EXPECT_EQ(outline.eventCount, 0);
}

TEST_F(FExporterTest, CancelExportsNothingAndMissingPanesAreInternalErrors)
{
    f.Add("FSC-A");
    Script({kExportDialogCancel});
    FExporter cancelled(&outline, false, false);
    EXPECT_EQ(outline.exports, 0);

    struct Case {
        const char* expression;
        bool ExportDialogPanes::*pane;
    };
    const Case cases[] = {
        {"window", &ExportDialogPanes::hasWindow},     {"listBox", &ExportDialogPanes::hasList},
        {"fChooseComp", &ExportDialogPanes::hasChoose}, {"checkBox", &ExportDialogPanes::hasHeaderRow},
        {"keyBox", &ExportDialogPanes::hasKeywords},    {"rowMenu", &ExportDialogPanes::hasLineEnd},
        {"colMenu", &ExportDialogPanes::hasDelimiter},  {"dtMenu", &ExportDialogPanes::hasFormat},
        {"format", &ExportDialogPanes::hasTextGroup},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        // Reset brings back the pane that the previous case removed. Without it, the second case
        // would still lack a window and report "window" instead of "listBox".
        TheExportDialogDouble().Reset();
        TheFailedCheckDouble().reports.clear();
        TheExportDialogDouble().layout.*c.pane = false;
        // The exception leaves the constructor, so there is no FExporter object whose destructor
        // could tidy up; closes must still be 1, which shows that the dialog is closed on the way
        // out.
        EXPECT_THROW(FExporter(&outline, false, false), LException);
        ASSERT_EQ(TheFailedCheckDouble().reports.size(), 1u);
        EXPECT_EQ(TheFailedCheckDouble().reports[0].expression, c.expression);
        EXPECT_EQ(TheExportDialogDouble().closes, 1);
    }
    TheFailedCheckDouble().reports.clear();
    outline.selection.clear();
    EXPECT_THROW(FExporter(&outline, false, false), LException);
    ASSERT_EQ(TheFailedCheckDouble().reports.size(), 1u);
    EXPECT_EQ(TheFailedCheckDouble().reports[0].expression, "firstSample");
    TheFailedCheckDouble().reports.clear();
}

// ---- names ----------------------------------------------------------------------------------

TEST_F(FExporterTest, ExportFileNamesFromPartsDescriptorsAndPopulations)
{
    f.Key("$FIL", "run7.fcs");
    struct Case {
        const char* what;
        const char* descriptor;
        std::vector<const char*> parts;
        const char* population;   // null: the whole sample
        UInt8 format;
        std::string expected;
    };
    // In MacRoman the ellipsis is the single byte 0xC9, so it takes up one character of the file
    // name's length.
    const std::string ellipsis(1, char(0xC9));
    // The long cases show the cuts. A 20-letter name with a 10-digit population keeps 16 and 7, so
    // 16 + 1 for the ellipsis + 7 + 4 for ".txt" gives 28 characters. Without a population, 30
    // digits are cut to 23, which gives 27 with the ending. A numbered ending such as .001 is kept
    // and moves behind the population name; a lettered one such as .lmd is replaced by the
    // format's.
    const std::vector<Case> cases = {
        {"keyword then text, text format", "x", {"<$FIL>", "_cut"}, nullptr, kExportChannelText, "run7.fcs_cut.txt"},
        {"keyword then text, FCS", "x", {"<$FIL>", "_cut"}, nullptr, kExportFCS, "run7.fcs_cut.fcs"},
        {"numbered descriptor kept whole", "tube.001", {}, nullptr, kExportFCS, "tube.001"},
        {"lettered ending replaced", "tube.lmd", {}, nullptr, kExportChannelText, "tube.txt"},
        {"long name and population", "ABCDEFGHIJKLMNOPQRST", {}, "0123456789", kExportChannelText,
         "ABCDEFGHIJKLMNOP" + ellipsis + "0123456.txt"},
        {"short name and population", "Tube", {}, "CD4+", kExportFCS, "Tube" + ellipsis + "CD4+.fcs"},
        {"numbered ending kept after the population", "tube.001", {}, "T cells", kExportFCS,
         "tube" + ellipsis + "T cells.001"},
        {"long name cut", "", {"123456789012345678901234567890"}, nullptr, kExportChannelText,
         "12345678901234567890123.txt"},
        {"colons", "a:b", {}, "c:d", kExportChannelText, "a-b" + ellipsis + "c-d.txt"},
        {"missing keyword gives the descriptor", "Tube 3", {"<NOSUCH>"}, nullptr, kExportFCS, "Tube 3.fcs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The node is shared by all cases, so each sets the descriptor anew. It counts when parts
        // is empty or yields no text; with {"<$FIL>", "_cut"} the "x" does not show up in the
        // result.
        f.node->SetName(SString(c.descriptor));
        SStringArray parts;
        for (const char* p : c.parts) parts.InsertItemAt(parts.GetCount(), SString(p));
        std::unique_ptr<FPopulationNode> population;
        if (c.population) population = std::make_unique<FPopulationNode>(SString(c.population));
        SString name;
        f.sample->MakeExportFilename(name, population.get(), c.format, parts);
        EXPECT_EQ(Str(name), c.expected);
    }
}

TEST_F(FExporterTest, ExportFoldersAreMadeOnceInsideTheChosenFolder)
{
    ScratchFolder parent;
    SString name("Exported Data");
    FSSpec folder;
    TheExportDialogDouble().folderAnswers.Push("");
    // Here 0 means that there is no folder to export into, unlike functions in which 0 stands for
    // success; a nonzero result means the folder was made.
    EXPECT_EQ(FSample::MakeExportFolder(name, folder), 0);   // cancelled: nothing asked back

    TheExportDialogDouble().folderAnswers.Push(parent.Path(), parent.Path(), parent.Path());
    EXPECT_NE(FSample::MakeExportFolder(name, folder), 0);
    EXPECT_EQ(FSSpecPath(folder), parent.File("Exported Data"));
    EXPECT_TRUE(std::filesystem::is_directory(parent.File("Exported Data")));
    EXPECT_TRUE(TheNotificationDouble().notices.empty());

    EXPECT_EQ(FSample::MakeExportFolder(name, folder), 0);
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_EQ(TheNotificationDouble().notices[0].message,
              "A folder \"Exported Data\" already exists in this folder; no data will be exported.");

    // The slash becomes a hyphen, so the folder "..-escape" lands inside the chosen one rather
    // than beside it. The last check lists the names in the parent to prove that.
    SString hostile("../escape");
    EXPECT_NE(FSample::MakeExportFolder(hostile, folder), 0);
    EXPECT_EQ(parent.Names(), (std::vector<std::string>{"..-escape", "Exported Data"}));
}

// ---- queueing -------------------------------------------------------------------------------

TEST_F(FExporterTest, OneSelectedNodeAsksForTheFileAndQueuesOneTask)
{
    TaskManager manager;
    ScratchFolder out;
    f.Add("FSC-A");
    WriteFileBytes(out.File("old.txt"), BytesOf("old"));
    // Two answers for two calls: a cancelled save dialog, then the path of the file that already
    // exists. Both calls offer the same name, built from the node's name and the ending of the
    // format.
    TheFileDialogDouble().answerPaths.Push("", out.File("old.txt"));
    outline.passThrough = true;
    SStringArray names, extra;
    names.InsertItemAt(0, SString("FSC-A"));
    char delimiter[] = ",";
    char lineEnd[] = "\r\n";
    outline.ExportData(names, true, false, delimiter, lineEnd, kExportChannelText, 0, true, extra);
    EXPECT_EQ(manager.TaskCount(), 0);   // the save dialog was cancelled
    // 9999 is more than the sample has, so the record holds 250.
    outline.ExportData(names, true, false, delimiter, lineEnd, kExportChannelText, 9999, true, extra);
    EXPECT_EQ(TheFileDialogDouble().asked, (std::vector<std::string>{"Specimen_001.txt", "Specimen_001.txt"}));
    // Replaced, as the person chose, but only by the task's complete file.
    EXPECT_EQ(ReadFileBytes(out.File("old.txt")), BytesOf("old"));
    ASSERT_EQ(manager.TaskCount(), 1);
    const TaskItem* item = manager.QueuedTasks().front();
    EXPECT_EQ(item->input.code, static_cast<UInt32>('XPrt'));
    EXPECT_EQ(item->priority, 1500u);
    EXPECT_EQ(item->executor, f.sample);
    ExportTaskRecord r;
    r.FromHandle(item->input.data);
    EXPECT_EQ(FSSpecPath(r.file), out.File("old.txt"));
    EXPECT_TRUE(r.replace);
    ASSERT_EQ(r.parameters.GetCount(), 1);
    EXPECT_EQ(Str(*r.parameters[0]), "FSC-A");
    EXPECT_EQ(Str(r.delimiter), ",");
    EXPECT_EQ(Str(r.lineEnd), "\r\n");
    EXPECT_TRUE(r.headerRow);
    EXPECT_EQ(r.eventCount, 250);   // at most the sample's events
    EXPECT_EQ(r.mask, kExportNoMask);
    EXPECT_EQ(r.format, kExportChannelText);
    manager.DeleteAllTasks();
}

TEST_F(FExporterTest, SeveralNodesGoIntoANewFolderOneFileEach)
{
    TaskManager manager;
    ScratchFolder parent;
    SampleFixture other;
    other.MakeNode("Specimen/002");
    outline.selection = {f.node.get(), other.node.get()};
    outline.passThrough = true;
    // Both lists hold two answers, one per ExportData call: the second call goes through the same
    // questions before it finds the folder.
    TheNameQuestionDouble().answers.Push("Run 1", "Run 1");
    TheExportDialogDouble().folderAnswers.Push(parent.Path(), parent.Path());
    SStringArray names, extra;
    char delimiter[] = "\t";
    char lineEnd[] = "\r";
    outline.ExportData(names, false, false, delimiter, lineEnd, kExportFCS, 0, true, extra);
    EXPECT_EQ(TheNameQuestionDouble().prompts, (std::vector<std::string>{"Enter the name of new folder"}));
    ASSERT_EQ(manager.TaskCount(), 2);
    std::vector<std::string> files;
    for (const TaskItem* item : manager.QueuedTasks()) {
        ExportTaskRecord r;
        r.FromHandle(item->input.data);
        files.push_back(FSSpecPath(r.file));
    }
    EXPECT_EQ(files, (std::vector<std::string>{parent.File("Run 1/Specimen_001.fcs"),
                                               parent.File("Run 1/Specimen-002.fcs")}));
    manager.DeleteAllTasks();

    // The folder exists now: nothing more is queued.
    outline.ExportData(names, false, false, delimiter, lineEnd, kExportFCS, 0, true, extra);
    EXPECT_EQ(manager.TaskCount(), 0);
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
}

// ---- populations ----------------------------------------------------------------------------

TEST_F(FExporterTest, PopulationsShowTheirCountAndHandTheirMaskToTheTask)
{
    PopulationsDouble access;   // each counts 17 and its masks hold bit 3
    ScopedService<GatePopulationAccess> accessSwap(&access);
    TaskManager manager;
    ScratchFolder parent;
    f.Add("FSC-A");
    auto* population = new FPopulationNode(SString("Lymphocytes"));
    f.node->InsertChild(population, false);
    // ParentSample() is asked after InsertChild, once the population has a place under the node.
    // The entry gives bit 3 and a count of 17.
    access.populations[population] = {population->ParentSample(), 3, 17, ""};
    outline.selection = {population};

    Script({kExportDialogOK});
    FExporter exporter(&outline, false, false);
    ASSERT_EQ(TheExportDialogDouble().seen.size(), 1u);
    // The event field starts at the population's 17, not at the 250 of its sample, and the count
    // is computed once for the dialog.
    EXPECT_EQ(TheExportDialogDouble().seen[0].rows, 17);
    EXPECT_EQ(access.computed, 1);

    // Two populations into a folder: each task holds its own copy of the mask.
    auto* other = new FPopulationNode(SString("Monocytes"));
    f.node->InsertChild(other, false);
    access.populations[other] = access.populations[population];
    outline.selection = {population, other};
    outline.passThrough = true;
    TheNameQuestionDouble().answers.Push("Pops");
    TheExportDialogDouble().folderAnswers.Push(parent.Path());
    SStringArray names, extra;
    char delimiter[] = "\t";
    char lineEnd[] = "\r";
    outline.ExportData(names, false, false, delimiter, lineEnd, kExportChannelText, 0, true, extra);
    ASSERT_EQ(access.masks.size(), 2u);
    ASSERT_EQ(manager.TaskCount(), 2);
    std::vector<std::string> files;
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_FALSE(GMM_MaskValid(access.masks[i]));   // the caller's reference is released
        ExportTaskRecord r;
        r.FromHandle(manager.QueuedTasks()[i]->input.data);
        files.push_back(FSSpecPath(r.file));
        ASSERT_TRUE(GMM_MaskValid(r.mask));
        EXPECT_TRUE(GMM_TestBit(r.mask, 3));
        // The record's mask is still valid after the caller let go of its own, so the test, which
        // takes the place of the task here, releases it.
        GMM_ReleaseMask(r.mask);
    }
    // The ellipsis byte is MacRoman, while the paths taken from the records are compared as UTF-8,
    // so it is converted before it is put into the expected path.
    const std::string e(1, char(0xC9));
    EXPECT_EQ(files, (std::vector<std::string>{parent.File("Pops/Specimen_001" + MacRomanToUTF8(e) + "Lymphocytes.txt"),
                                               parent.File("Pops/Specimen_001" + MacRomanToUTF8(e) + "Monocytes.txt")}));
    manager.DeleteAllTasks();
}
