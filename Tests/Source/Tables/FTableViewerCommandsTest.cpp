// The table window's commands and exports on a real window: deleting rows
// (sorted or not), groups from selected cells, a cell's graph, the layout
// copy on the clipboard, the command states, and the files it writes read
// back, with the dialogs, clipboard and workspace answered by doubles.
#include "Source/UI/Tables/FTableViewer.h"

#include "Platform/Framework/UScrap.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/Toolbox/MacMemory.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Analysis/QYML/QYML.h"
#include "Source/Data/Sample/FSampleList.h"
#include "Source/UI/Tables/FTableEditor.h"
#include "Source/UI/Tables/FTableView.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Documents/Workspace/VavArer.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "Platform/Framework/LHandleStream.h"
#include "Platform/PowerPlant/UPrinting.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Tests/Source/Workspace/WorkspaceSampleBuilders.h"
#include "Tests/Support/ExternalTools.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Keyword commands answer "K" at once.
class CommandsKeywordQYML : public QYML {
protected:
    // The value is translated and put out within this one call, so a keyword cell's text depends
    // neither on a sample's real keywords nor on a later task.
    bool ParseKeyToOutput(QYMLPieceInfo& piece, SInt32 n) override
    {
        SString value("K");
        TranslateResult(value);
        OutputPieceResult(piece, n, value);
        return true;
    }
};

// Hands out a population for every command piece that names one.
class CommandsPopulationEditor : public FTableEditor {
public:
    explicit CommandsPopulationEditor(FWorkspace* workspace) : FTableEditor(nullptr, workspace) {}
    // The population is cleared first, so a piece that holds none of the map's names leaves null.
    // A name is matched anywhere in the piece's text, as "$P1" is in "<Keyword $P1>". The loop
    // runs on after a match, so with two matches the later key wins; "$P1" would also match a
    // piece that says "$P10".
    void FillTextPieceInfo(QYMLPieceInfo& piece, char*& text, FTableViewer*, FPopulationNode*& population) override
    {
        population = nullptr;
        const std::string characters = Str(QYML::GetTextPiece(piece, text));
        for (auto& [name, node] : populations)
            if (characters.find(name) != std::string::npos)
                population = node;
    }
    // The editor does not own these nodes; the fixture's fLymph1 and fLymph2 do. While the map is
    // empty, as in tests that never call MadeWithTwoPopulations, every piece yields null.
    std::map<std::string, FPopulationNode*> populations;
};

// Stands in for a gated population: it answers the sample it was built with as its parent, and
// counts calls to Open so that a test can tell which cell's graph was asked for and how often.
class CommandsPopulation : public FPopulationNode {
public:
    CommandsPopulation(const char* name, FSample* sample) : FPopulationNode(SString(name)), fSample(sample) {}
    FSample* ParentSample() override { return fSample; }
    void Open() override { ++opened; }
    FSample* fSample;
    int opened = 0;
};

// Records the request for a group instead of making one. The count adds up over a test, while
// name, ask flag and samples describe the latest call only.
class CommandsRecordingWorkspace : public FWorkspace {
public:
    FGroup* CreateGroupFromSampleList(FSampleList& list, SString& name, bool askName) override
    {
        ++groups;
        groupName = Str(name);
        askedName = askName;
        samples.clear();
        // The list counts from 1, so the loop runs up to and including GetCount. Order and repeats
        // are kept, which lets a test see a sample listed twice.
        for (SInt32 i = 1; i <= SInt32(list.GetCount()); ++i)
            samples.push_back(list.Get(i));
        return nullptr;
    }
    int groups = 0;
    std::string groupName;
    bool askedName = false;
    std::vector<FSample*> samples;
};

// Binary mode keeps the '\r' row ends as they were written. A file that cannot be opened reads as
// an empty string, so a comparison with the expected text then fails instead of throwing.
std::string CommandsFileText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class TableCommandsTest : public AnsweredDialogsTest {
protected:
    // The task manager is swapped before the workspace and the editor are made, so they find the
    // test's own one in the global. The editor comes last because it takes the workspace pointer.
    void SetUp() override
    {
        AnsweredDialogsTest::SetUp();
        fSavedManager = gTaskManager;
        gTaskManager = new TaskManager;
        fWorkspace = std::make_unique<CommandsRecordingWorkspace>();
        fEditor = std::make_unique<CommandsPopulationEditor>(fWorkspace.get());
    }
    // Takes things down against the order of use: viewers go before the editor they were given,
    // the editor and the samples before the workspace, and the task manager after all of them. The
    // saved global is put back before the base class tears down.
    void TearDown() override
    {
        fLymph1.reset();
        fLymph2.reset();
        for (UInt32 id : fViewerIDs)
            delete FTableViewer::FindByID(id);
        fEditor.reset();
        for (FSample* s : fSamples)
            delete s;
        fWorkspace.reset();
        delete gTaskManager;
        gTaskManager = fSavedManager;
        AnsweredDialogsTest::TearDown();
    }

    // A table of the table editor's kind over text; hidden columns and
    // formula rows as given.
    FTableViewer* Made(const std::string& text, const std::vector<bool>& hidden = {}, SInt32 formulaRows = 0,
                       const char* tableName = "Stats")
    {
        TSArray<FTableColumnFormatSet> formats;
        TSArray<bool> hiddenColumns, isStatistic;
        TSArray<long> figures, valueTypes;
        // Entry 0 stands for column 2, as the first column has no entry: {false, true} over three
        // columns hides column 3.
        for (size_t i = 0; i < hidden.size(); ++i)
            hiddenColumns[SInt32(i)] = hidden[i];
        SString name(tableName), group;
        // Each formula row gets a "2" in its first cell, so that a table made with formulaRows of
        // 1 has a formula to offer. With 0 the table is empty, which is the case where a layout
        // copy has nothing to ask about.
        SStringTable formulas(formulaRows);
        for (SInt32 r = 0; r < formulaRows; ++r)
            *(*formulas[r])[0] = "2";
        // The text is copied without a terminating zero; its length is known only from the
        // handle's size, which is why Source reads it back with GetHandleSize.
        Handle source = NewHandle(Size(text.size()));
        std::memcpy(*source, text.data(), text.size());
        auto* viewer = new FTableViewer(source, formats, hiddenColumns, fEditor.get(), name, group, formulas,
                                        isStatistic, figures, SString(), valueTypes);
        fViewerIDs.push_back(viewer->GetViewerID());
        // The keyword translator can only be put in once the viewer exists, so it is replaced
        // here, before a test gets to use the table.
        viewer->ReplaceTranslator(new CommandsKeywordQYML);
        return viewer;
    }
    // Two samples' rows whose keyword cells name a population each: row 1's
    // sits in column 3, row 2's in column 2.
    FTableViewer* MadeWithTwoPopulations()
    {
        // The populations go into the editor's map before the table is made, so the editor can
        // answer for them from the first piece on. Calling this twice in one test would destroy
        // the first pair while the first table still exists.
        fLymph1 = std::make_unique<CommandsPopulation>("Lymph1", Sample("s1.fcs"));
        fLymph2 = std::make_unique<CommandsPopulation>("Lymph2", Sample("s2.fcs"));
        fEditor->populations = {{"$P1", fLymph1.get()}, {"$P2", fLymph2.get()}};
        return Made("Sample\tA\tB\rs1\tx\t<Keyword $P1>\rs2\t<Keyword $P2>\ty\r");
    }
    // The comparison platform's kind: no editor, no populations.
    FTableViewer* Compared(const std::string& text)
    {
        SString name("Compared");
        Handle source = NewHandle(Size(text.size()));
        std::memcpy(*source, text.data(), text.size());
        // This constructor takes the workspace directly and no editor, so nothing here can name a
        // population for a cell. The keyword translator is left as it is.
        auto* viewer = new FTableViewer(source, name, fWorkspace.get());
        fViewerIDs.push_back(viewer->GetViewerID());
        return viewer;
    }
    // The pointer is kept in fSamples because TearDown deletes the samples itself; callers must
    // not delete what they get.
    FSample* Sample(const char* name)
    {
        fSamples.push_back(wssample::NewBareSample(*fWorkspace, name));
        return fSamples.back();
    }
    static std::string Source(FTableViewer* viewer)
    {
        Handle h = viewer->GetSourceHandle();
        return h == nullptr ? std::string() : std::string(*h, size_t(GetHandleSize(h)));
    }
    // Replaces the selection instead of adding to it, so an empty list leaves nothing selected.
    // Cells are {row, column} as the grid shows them, counted from 1, with the header line outside
    // the count.
    static void Select(FTableViewer* viewer, const std::vector<STableCell>& cells)
    {
        viewer->GetTableView()->UnselectAllCells();
        for (const STableCell& cell : cells)
            viewer->GetTableView()->SelectCell(cell);
    }
    static std::string Cell(FTableViewer* viewer, UInt32 row, UInt32 col)
    {
        SString out;
        viewer->GetCellString({row, col}, out);
        return Str(out);
    }

    TaskManager* fSavedManager = nullptr;
    std::unique_ptr<CommandsRecordingWorkspace> fWorkspace;
    std::unique_ptr<CommandsPopulationEditor> fEditor;
    std::vector<FSample*> fSamples;
    std::vector<UInt32> fViewerIDs;
    std::unique_ptr<CommandsPopulation> fLymph1, fLymph2;
};

// The counts are in neither rising nor falling order, so sorting by column 2 really moves rows.
// The header is not a table row: GetTableRows gives 4.
const char* const kCommandsFourRows = "Sample\tCount\rA\t30\rB\t10\rC\t40\rD\t20\r";

}  // namespace

TEST_F(TableCommandsTest, DeletingRowsRemovesTheRowsShownOnceEach)
{
    struct Case {
        const char* name;
        // Columns count from 1, which leaves 0 free to mean that the table is not sorted.
        SInt32 sortColumn;
        bool descending;
        std::vector<STableCell> selected;
        uint32_t answer;
        const char* source;
        std::vector<std::string> firstColumn;
    };
    // In the first case rows 1 and 3 are A and C, and the second cell in row 3 must not take
    // another row along. In the sorted case grid rows 1 and 4 are C and B, so A and D stay; using
    // the same numbers on the source order would have removed A and D instead.
    const Case cases[] = {
        {"cells of two rows, one row twice", 0, false, {{1, 1}, {3, 1}, {3, 2}}, 'Conf',
         "Sample\tCount\rB\t10\rD\t20\r", {"B", "D"}},
        // Sorted by Count descending the grid shows C, A, D, B.
        {"sorted", 2, true, {{1, 2}, {4, 1}}, 'Conf', "Sample\tCount\rA\t30\rD\t20\r", {"A", "D"}},
        {"cancelled", 0, false, {{1, 1}}, 'Canc', kCommandsFourRows, {"A", "B", "C", "D"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FTableViewer* v = Made(kCommandsFourRows);
        if (c.sortColumn != 0)
            v->SortClick(c.sortColumn, c.descending);
        // Selecting comes after sorting because the cells mean the rows then on screen.
        Select(v, c.selected);
        TheNotificationDouble().confirmAnswers.Push(c.answer);
        TheNotificationDouble().rememberAnswers.AllowUnused();
        v->ObeyCommand(cmd_Clear, nullptr);
        // The source text is checked as well as the grid, since a deletion has to reach the text
        // that copies and saves are made from. The source keeps its own row order even when the
        // grid is sorted.
        EXPECT_EQ(Source(v), c.source);
        std::vector<std::string> shown;
        for (UInt32 r = 1; r <= v->GetTableRows(); ++r)
            shown.push_back(Cell(v, r, 1));
        EXPECT_EQ(shown, c.firstColumn);
        // The sort column must survive the deletion, and a cancelled one too.
        EXPECT_EQ(v->GetSortIndex(), c.sortColumn);
    }
}

TEST_F(TableCommandsTest, BackspaceWithoutSelectionAsksAndKeepsTheSource)
{
    FTableViewer* v = Made(kCommandsFourRows);
    TheNotificationDouble().confirmations.clear();
    // The question is answered with yes, so what keeps the rows is the empty selection and not a
    // refusal.
    TheNotificationDouble().confirmAnswers.Push('Conf');
    TheNotificationDouble().rememberAnswers.AllowUnused();
    EventRecord key{};
    key.what = keyDown;
    // 8 is the character code of backspace.
    key.message = 8;
    // The key counts as handled even though no row goes away.
    EXPECT_TRUE(v->HandleKeyPress(key));
    EXPECT_EQ(TheNotificationDouble().confirmations.size(), 1u);
    EXPECT_EQ(Source(v), kCommandsFourRows);
    EXPECT_EQ(v->GetTableRows(), 4u);
}

TEST_F(TableCommandsTest, GroupAndGraphComeFromTheCellsPopulations)
{
    FTableViewer* v = MadeWithTwoPopulations();
    FSample* s1 = fLymph1->fSample;
    FSample* s2 = fLymph2->fSample;

    // Neither selected cell of row 1 holds a population itself; both lead to the one in column 3.
    // Cell {2, 3} holds "y", and the search past the row's end comes round to column 2.
    Select(v, {{1, 1}, {1, 2}, {2, 3}});
    v->ActionsVisible(true);
    EXPECT_TRUE(v->GetWindow()->FindPaneByID('Grup')->IsEnabled());
    ASSERT_TRUE(v->GetWindow()->WriteImagePNG((ScreenshotDir() / "table-window-selection.png").string().c_str()));
    v->ListenToMessage('Grup', nullptr);
    EXPECT_EQ(fWorkspace->groups, 1);
    // The suggested name is built from the table's name, "Stats" by default in Made.
    EXPECT_EQ(fWorkspace->groupName, "Selected from Table Stats");
    EXPECT_TRUE(fWorkspace->askedName);
    // A sample met twice is listed twice; row 2's cell wraps to column 2.
    EXPECT_EQ(fWorkspace->samples, (std::vector<FSample*>{s1, s1, s2}));

    Select(v, {{2, 3}});
    // Both flags start as the opposite of what is expected, so the checks pass only if
    // FindCommandStatus really writes them.
    Boolean enabled = false, usesMark = true;
    UInt16 mark = 0;
    Str255 name{};
    v->FindCommandStatus('OGFV', enabled, usesMark, mark, name);
    EXPECT_TRUE(enabled);
    EXPECT_FALSE(usesMark);
    v->ObeyCommand('OGFV', nullptr);
    EXPECT_EQ(fLymph2->opened, 1);
    EXPECT_EQ(fLymph1->opened, 0);

    // Without a selection neither a group nor a graph.
    Select(v, {});
    // Both counters stand at 1 from the steps above and must stay there, which shows that neither
    // command does anything with nothing selected.
    v->ListenToMessage('Grup', nullptr);
    v->ObeyCommand('OGFV', nullptr);
    EXPECT_EQ(fWorkspace->groups, 1);
    EXPECT_EQ(fLymph2->opened, 1);
}

TEST_F(TableCommandsTest, AComparedTableHasNoGroupButtonAndNoGraphs)
{
    FTableViewer* v = Compared("Sample\tCount\rs1\t1\rs2\t2\r");
    Select(v, {{1, 2}});
    // The button's state is worked out by this call, so it has to come before the visibility
    // check.
    v->CheckGroupButton();
    EXPECT_FALSE(v->GetWindow()->FindPaneByID('Grup')->IsVisible());
    EXPECT_EQ(v->GetPopulationForCell({1, 2}, false), nullptr);
    v->ObeyCommand('OGFV', nullptr);
    // Sent directly, the message still reaches the workspace even though the button is hidden: one
    // group is asked for, with an empty sample list, because the selected cell leads to no
    // population.
    v->ListenToMessage('Grup', nullptr);
    EXPECT_EQ(fWorkspace->groups, 1);
    EXPECT_TRUE(fWorkspace->samples.empty());
}

TEST_F(TableCommandsTest, CommandStatesFollowActionsAndSelection)
{
    FTableViewer* v = Made(kCommandsFourRows);
    struct Case {
        bool actions;
        bool selected;
        CommandT command;
        bool enabled;
    };
    // The table pins down what each command depends on. Save follows the actions flag, printing
    // and page setup need nothing, Copy needs the actions or a selection, and Clear needs both at
    // once.
    const Case cases[] = {
        {true, false, cmd_Save, true},   {false, false, cmd_Save, false}, {false, false, cmd_SaveAs, false},
        {false, false, cmd_Print, true}, {false, false, cmd_PageSetup, true},
        {false, true, cmd_Copy, true},   {false, false, cmd_Copy, false}, {true, false, cmd_Copy, true},
        {true, true, cmd_Clear, true},   {true, false, cmd_Clear, false}, {false, true, cmd_Clear, false},
    };
    for (const Case& c : cases) {
        v->ActionsVisible(c.actions);
        Select(v, c.selected ? std::vector<STableCell>{{2, 2}} : std::vector<STableCell>{});
        // Starting from the wrong value makes a command that is left unanswered fail its case.
        Boolean enabled = !c.enabled, usesMark = true;
        UInt16 mark = 0;
        Str255 name{};
        v->FindCommandStatus(c.command, enabled, usesMark, mark, name);
        EXPECT_EQ(bool(enabled), c.enabled) << c.command << " actions " << c.actions << " selected " << c.selected;
        EXPECT_FALSE(usesMark);
        if (c.command == cmd_Copy) {
            EXPECT_EQ(PStr(name), "Copy");
        }
    }
    // The last case leaves a cell selected, so this also shows that the buttons follow the actions
    // flag alone: the Copy button is off in the very state where cmd_Copy is enabled.
    v->ActionsVisible(false);
    for (PaneIDT id : {PaneIDT('SciB'), PaneIDT('Save'), PaneIDT('Copy'), PaneIDT('Exec'), PaneIDT('Prin')})
        EXPECT_FALSE(v->GetWindow()->FindPaneByID(id)->IsEnabled());
    v->ActionsVisible(true);
    for (PaneIDT id : {PaneIDT('SciB'), PaneIDT('Save'), PaneIDT('Copy'), PaneIDT('Exec'), PaneIDT('Prin')})
        EXPECT_TRUE(v->GetWindow()->FindPaneByID(id)->IsEnabled());
}

TEST_F(TableCommandsTest, LayoutCopyPutsTextAndATableNamingItsWorkspace)
{
    struct Case {
        const char* name;
        MessageT message;
        SInt32 formulaRows;
        int questions;
        bool objects;
    };
    // A question comes up only when the layout copy meets a table with formulas. The plain copy of
    // the same table stays silent, and so does the layout copy of a table without them.
    const Case cases[] = {
        {"plain copy never asks", 'Copy', 1, 0, true},
        {"layout copy with formulas asks", 'CpLE', 1, 1, true},
        {"layout copy without formulas", 'CpLE', 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TheClipboardDouble().Reset();
        TheNotificationDouble().confirmations.clear();
        FTableViewer* v = Made(kCommandsFourRows, {}, c.formulaRows);
        v->ActionsVisible(true);
        // An answer is queued only where a question is expected.
        if (c.questions > 0)
            TheNotificationDouble().confirmAnswers.Push('Conf');
        v->ListenToMessage(c.message, nullptr);
        EXPECT_EQ(TheNotificationDouble().confirmations.size(), size_t(c.questions));
        EXPECT_TRUE(v->TableUsed());
        ASSERT_EQ(TheClipboardDouble().flavors.count('TEXT'), 1u);
        EXPECT_EQ(TheClipboardDouble().flavors['TEXT'], "Sample\tCount\rA\t30\rB\t10\rC\t40\rD\t20\r");
        // The count is checked before the flavor is read, because operator[] on the map would add
        // an empty entry of its own.
        ASSERT_EQ(TheClipboardDouble().flavors.count('Objs'), size_t(c.objects ? 1 : 0));
        const std::string& objects = TheClipboardDouble().flavors['Objs'];
        // Guards the next line, where size() - 16 would wrap round to a huge position if the data
        // were shorter than 16 bytes.
        ASSERT_GT(objects.size(), 16u);
        const std::string trailer = objects.substr(objects.size() - 16);
        std::string expected;
        // Each value is spelled out as four bytes with the highest first, so 0x01020304 becomes 01
        // 02 03 04. The token's bytes and then the creation time's make up the eight compared; the
        // trailer's other eight are not looked at.
        for (UInt32 value : {fWorkspace->GetIdentityToken(), fWorkspace->GetCreationTime()})
            for (int shift = 24; shift >= 0; shift -= 8)
                expected.push_back(char((value >> shift) & 0xFF));
        EXPECT_EQ(trailer.substr(0, 8), expected);
        // A zero token would not tell one workspace from another, so matching bytes alone are not
        // enough.
        EXPECT_NE(fWorkspace->GetIdentityToken(), 0u);
    }
}

TEST_F(TableCommandsTest, CopiesGiveTheSelectionOrTheWholeTableTransposed)
{
    FTableViewer* v = Made(kCommandsFourRows);
    struct Case {
        std::vector<STableCell> selected;
        bool transpose;
        const char* text;
    };
    // A partial selection is copied without the header, and row 4 gives just "20" with no tab for
    // its unselected first cell. With nothing selected the whole table is taken; transposed, the
    // first column becomes the header line and the corner reads "Statistic" in place of "Sample".
    const Case cases[] = {
        {{{2, 1}, {2, 2}, {4, 2}}, false, "B\t10\r20\r"},
        {{}, true, "Statistic\tA\tB\tC\tD\rCount\t30\t10\t40\t20\r"},
    };
    for (const Case& c : cases) {
        TheClipboardDouble().Reset();
        Select(v, c.selected);
        v->Copy(c.transpose, false);
        EXPECT_EQ(TheClipboardDouble().flavors['TEXT'], c.text);
        EXPECT_EQ(TheClipboardDouble().flavors.count('Objs'), 1u);
    }
}

TEST_F(TableCommandsTest, ALargeTableIsCopiedAsTextOnly)
{
    std::string text = "Sample\tCount\r";
    // Sixty rows are enough for the object flavor to be left out, where the four-row tables keep
    // it. The test does not fix where between the two the limit lies.
    for (int i = 0; i < 60; ++i)
        text += "s" + std::to_string(i) + "\t" + std::to_string(i) + "\r";
    FTableViewer* v = Made(text);
    TheClipboardDouble().Reset();
    v->Copy(false, false);
    EXPECT_EQ(TheClipboardDouble().flavors.count('TEXT'), 1u);
    EXPECT_EQ(TheClipboardDouble().flavors.count('Objs'), 0u);
    // The clipboard is not reset in between: the flavor was absent a moment ago, so it can only
    // come from this call, whose second argument asks for it whatever the size.
    v->Copy(false, true);
    EXPECT_EQ(TheClipboardDouble().flavors.count('Objs'), 1u);
}

TEST_F(TableCommandsTest, TextAndXMLFilesReadBackWithoutHiddenColumnsOrPadding)
{
    const auto dir = exttools::OutputDir("table-exports");
    const auto textPath = dir / "viewer-table.txt";
    const auto xmlPath = dir / "viewer-table.xml";
    // Files of an earlier run are removed so that the texts read back can only have been written
    // now.
    std::filesystem::remove(textPath);
    std::filesystem::remove(xmlPath);
    // Column 3 hidden; the numbers carry the six-space pad on screen.
    FTableViewer* v = Made("Sample\tLymph,Count\tSecret\rs1\t12\tx\rs2\t7.5\ty\r", {false, true}, 0, "CD4/../CD8");

    // The paths are used up in the order of the saves, text first and XML second.
    TheFileDialogDouble().answerPaths.Push(textPath.string(), xmlPath.string());
    v->ObeyCommand('Save', nullptr);
    // The values come out as "12" and "7.5" without their screen padding, and the hidden third
    // column is gone from the header and from both rows.
    EXPECT_EQ(CommandsFileText(textPath), "Sample\tLymph,Count\rs1\t12\rs2\t7.5\r");
    v->ObeyCommand('Sxml', nullptr);
    const std::string xml = CommandsFileText(xmlPath);
    // The column header "Lymph,Count" is split at the comma into population and statistic, and the
    // first column supplies the sample.
    EXPECT_NE(xml.find("<Entry sample=\"s1\" population=\"Lymph\" statistic=\"Count\" value=\"12\" />"),
              std::string::npos)
        << xml;
    EXPECT_EQ(xml.find("Secret"), std::string::npos);
    EXPECT_TRUE(v->TableUsed());
    // The suggested names are single file names.
    ASSERT_EQ(TheFileDialogDouble().asked.size(), 2u);
    // The table is called "CD4/../CD8". Each slash becomes a hyphen, giving "CD4-..-CD8", so the
    // name cannot lead into another folder.
    for (const std::string& asked : TheFileDialogDouble().asked) {
        EXPECT_EQ(asked.find('/'), std::string::npos) << asked;
        EXPECT_NE(asked.find("CD4-..-CD8"), std::string::npos) << asked;
    }
    EXPECT_EQ(TheFileDialogDouble().asked[1].substr(TheFileDialogDouble().asked[1].size() - 4), ".xml");
}

TEST_F(TableCommandsTest, CancelledOrFailedSavesLeaveTheTableUnused)
{
    // The folder is never created, so the file cannot be opened for writing.
    const auto missingFolder = exttools::OutputDir("table-exports") / "no-such-folder" / "t.txt";
    struct Case {
        const char* name;
        std::string path;
        size_t notices;
    };
    // Cancelling is the user's own choice and brings no notice, while a failed write brings
    // exactly one. In both cases nothing was saved, so the table must not count as used.
    const Case cases[] = {{"cancelled", "", 0}, {"unwritable", missingFolder.string(), 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FTableViewer* v = Made(kCommandsFourRows);
        TheNotificationDouble().notices.clear();
        TheFileDialogDouble().answerPaths.Push(c.path);
        v->Save(false);
        EXPECT_FALSE(v->TableUsed());
        ASSERT_EQ(TheNotificationDouble().notices.size(), c.notices);
        EXPECT_FALSE(std::filesystem::exists(missingFolder));
        // The save is said to have failed, for the file's own reason: no
        // file stood there to be deleted.
        for (const RecordedNotice& notice : TheNotificationDouble().notices) {
            EXPECT_NE(notice.message.find("Save was not executed"), std::string::npos) << notice.message;
            EXPECT_NE(notice.message.find("File \"t.txt\": "), std::string::npos) << notice.message;
            EXPECT_EQ(notice.message.find("previously-existing"), std::string::npos) << notice.message;
        }
    }
}

TEST_F(TableCommandsTest, TheNotebookEntryKeepsTheDisplayedText)
{
    // Numbers keep the room the window leaves after them; an answered name
    // makes the table used, a cancelled one does not.
    struct Case {
        MessageT answer;
        SInt32 entries;
        bool used;
    };
    // The cancelled case has to come first: both tables share the workspace's notebook, so its
    // count carries over from one case to the next.
    const Case cases[] = {{'Cncl', 0, false}, {'AddS', 1, true}};
    VavArer* notebook = fWorkspace->GetVavArer();
    ASSERT_NE(notebook, nullptr);
    for (const Case& c : cases) {
        FTableViewer* v = Made("Sample\tCount\rs1\t12\r");
        // The answer must be waiting before the command runs, because the dialog is opened and
        // closed inside ObeyCommand.
        StDialogHandler::PrepareAnswer(c.answer);
        v->ObeyCommand('SciB', nullptr);
        EXPECT_EQ(notebook->GetCount(), c.entries);
        EXPECT_EQ(v->TableUsed(), c.used);
    }
    VavArerEntry* entry = nullptr;
    ASSERT_TRUE(notebook->GetItem(0, entry));
    EXPECT_EQ(entry->GetType(), OSType('Tabl'));
    SStringTable table;
    LHandleStream stream(nullptr);
    // The stream is given a copy of the data, so reading it leaves the notebook entry's own handle
    // alone.
    Handle copy = NewHandle(GetHandleSize(entry->GetData()));
    std::memcpy(*copy, *entry->GetData(), size_t(GetHandleSize(copy)));
    stream.SetDataHandle(copy);
    ASSERT_TRUE(table.StreamFrom(stream));
    // The stored table includes the header as row 0, so one data row makes two. Cells count from 0
    // here, unlike on the grid.
    ASSERT_EQ(table.GetNRows(), 2);
    EXPECT_EQ(Str(*table.GetCell(0, 1)), "Count");
    // The six spaces after the number are kept here, whereas the exported files drop them.
    EXPECT_EQ(Str(*table.GetCell(1, 1)), "12      ");
}

TEST_F(TableCommandsTest, OpeningInATableProgramNeedsOneChosen)
{
    // Without a program the preferences ask; declining writes nothing.
    FTableViewer* v = Made(kCommandsFourRows);
    TheNotificationDouble().confirmations.clear();
    TheNotificationDouble().confirmAnswers.Push('Canc');
    TheNotificationDouble().rememberAnswers.AllowUnused();
    v->ListenToMessage('Exec', nullptr);
    EXPECT_EQ(TheNotificationDouble().confirmations.size(), 1u);
    // The refusal comes before any file name is asked for, so there is nothing to write and the
    // table stays unused.
    EXPECT_TRUE(TheFileDialogDouble().asked.empty());
    EXPECT_FALSE(v->TableUsed());
}

TEST_F(TableCommandsTest, PrintingCutsTheRowsIntoPagesAndOnlyAPrintedTableIsUsed)
{
    for (const char* tool : {"qpdf", "pdfinfo"})
        if (!exttools::HasTool(tool))
            GTEST_SKIP() << tool << " not on PATH";
    std::string text = "Sample\tCount\tName\r";
    for (int i = 0; i < 120; ++i)
        text += "sample " + std::to_string(i) + "\t" + std::to_string(i * 7) + "\tname\r";
    FTableViewer* v = Made(text);
    ScopedService<PrintDialogService> printDialogSwap(&ThePrintDialogDouble());
    ThePrintDialogDouble().Reset();

    // Returning false from the print dialog is a cancel, and a cancelled print must not mark the
    // table as used.
    ThePrintDialogDouble().answers.Push([](PMPageFormat, PMPrintSettings) { return false; });
    v->ObeyCommand('Prin', nullptr);
    EXPECT_FALSE(v->TableUsed());

    const auto pdf = exttools::OutputDir("table-exports") / "table-print.pdf";
    // An old PDF would let the checks below pass without anything being printed.
    std::filesystem::remove(pdf);
    const std::string path = pdf.string();
    // Accepting sends the output to a file instead of a printer, which gives the two tools
    // something to examine. The path is captured by value, so the stored answer holds its own
    // copy.
    ThePrintDialogDouble().answers.Push([path](PMPageFormat, PMPrintSettings s) {
        QySetPrintSettingsFile(s, path);
        return true;
    });
    v->ObeyCommand(cmd_Print, nullptr);
    EXPECT_TRUE(v->TableUsed());
    std::string report;
    EXPECT_EQ(exttools::RunTool({"qpdf", "--check", path}, report), 0) << report;
    ASSERT_EQ(exttools::RunTool({"pdfinfo", path}, report), 0);
    // 120 rows of 16 pixels do not fit one page.
    EXPECT_GT(std::stoi(exttools::InfoField(report, "Pages:")), 1);
}

TEST_F(TableCommandsTest, OpeningInTheTableProgramWritesFirstAndReportsAFailedLaunch)
{
    // A code no program is recorded for: the desktop's default opens the file.
    fWorkspace->WorkspacePreferences()->SetPreferenceSource(TE_DefaultApplication)->TE_DefaultApplication = 'Qz9T';
    const auto path = exttools::OutputDir("table-exports") / "opened-table.txt";
    struct Case {
        OSStatus browser;
        size_t notices;
    };
    const Case cases[] = {{noErr, 0}, {-1, 1}};
    for (const Case& c : cases) {
        // Removing the file in each round proves that the second round writes it again.
        std::filesystem::remove(path);
        FTableViewer* v = Made(kCommandsFourRows);
        TheURLOpenDouble().Reset();
        TheURLOpenDouble().status = c.browser;
        TheNotificationDouble().notices.clear();
        TheFileDialogDouble().answerPaths.Push(path.string());
        v->ListenToMessage('Exec', nullptr);
        // The file is complete even when the launch fails: writing comes first, and the failure
        // only adds a notice. That is also why the table counts as used in both cases.
        EXPECT_EQ(CommandsFileText(path), kCommandsFourRows);
        ASSERT_EQ(TheURLOpenDouble().opened.size(), 1u);
        // Searching backwards from position 0 can only match at the very start, so this checks the
        // prefix.
        EXPECT_EQ(TheURLOpenDouble().opened[0].rfind("file://", 0), 0u);
        EXPECT_EQ(TheNotificationDouble().notices.size(), c.notices);
        EXPECT_TRUE(v->TableUsed());
    }
}

// Clicks on the grid as the framework delivers them: the same spot twice in
// quick succession is a double click, which opens the cell's graph.
TEST_F(TableCommandsTest, DoubleClickOnADataCellOpensItsGraph)
{
    FTableViewer* v = MadeWithTwoPopulations();
    v->ActionsVisible(true);
    FTableView* grid = v->GetTableView();

    // One clock runs through all the cases, and every click moves it forward.
    UInt32 when = 100000;
    auto clickCell = [&](STableCell cell, UInt32 delay) {
        SInt32 left = 0, top = 0, right = 0, bottom = 0;
        grid->GetImageCellBounds(cell, left, top, right, bottom);
        SPoint32 port;
        // The cell's bounds are in image coordinates while a mouse event carries port coordinates.
        // Five pixels in from the corner keeps the spot inside the cell and off its border.
        grid->ImageToPortPoint(SPoint32{left + 5, top + 5}, port);
        when += delay;
        SMouseDownEvent down{};
        // A Point takes the vertical part first, the reverse of the SPoint32 above.
        down.wherePort = Point{SInt16(port.v), SInt16(port.h)};
        down.macEvent.what = mouseDown;
        down.macEvent.when = when;
        down.macEvent.where = down.wherePort;
        grid->Click(down);
    };
    struct Case {
        const char* what;
        STableCell cell;
        UInt32 secondDelay;  // 0: a single click
        int fLymph1, fLymph2;
    };
    // The open counts add up from case to case, so the last row expects 2 and 1. A second click
    // after 5 ticks makes a double click, while one after 300 does not.
    const Case cases[] = {
        {"a single click opens nothing", {2, 2}, 0, 0, 0},
        {"two slow clicks are two single clicks", {2, 2}, 300, 0, 0},
        {"a double click on row 2's population", {2, 2}, 5, 0, 1},
        {"a double click on row 1's population", {1, 3}, 5, 1, 1},
        {"another cell of the row finds the row's population", {1, 2}, 5, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The long gap keeps a case's first click from pairing with the last click of the case
        // before, which may have hit the same cell.
        clickCell(c.cell, 600);
        if (c.secondDelay != 0)
            clickCell(c.cell, c.secondDelay);
        EXPECT_TRUE(grid->SingleCellSelected());
        EXPECT_EQ(fLymph1->opened, c.fLymph1);
        EXPECT_EQ(fLymph2->opened, c.fLymph2);
    }
}
