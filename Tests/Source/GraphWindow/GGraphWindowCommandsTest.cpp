// The graph window's commands on populations of real files: the picture
// and the counts copied to the clipboard (checked against a plain count
// over the decoded channels), printing into a PDF, the movie command's
// state, options spread with Option, the typed Y range, one look for every
// window, and the Graph menu of the menu bar reaching all of it.
// Skipped without the real test data.
#include "Source/UI/GraphWindow/GraphingPanes/GGraphWindow.h"

#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LMenuBar.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "Platform/PowerPlant/URegistrar.h"
#include "Platform/Toolbox/Files.h"
#include "Source/Data/Gates/FEventNumberGate.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/UI/GraphWindow/GatingLayerSupport/GatePane.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Analysis/GraphWindow/GraphingPanes/GGraphWindowService.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Data/Platforms/Calibration/UCalibrationDialogs.h"
#include "Source/UI/Platforms/Cluster/FCluster.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Analysis/Workspace/Nodes/UGraphWindowService.h"
#include "Source/Documents/Workspace/VavArer.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Tests/Source/GraphWindow/GraphPaneTestSupport.h"
#include "Tests/Source/Utilities/FPrintFixture.h"
#include "Tests/Source/Utilities/PicTestSupport.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/ServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Lines of a clipboard text (CR ends each), each split at tabs.
std::vector<std::vector<std::string>> GraphCmdTextRows(const std::string& text)
{
    // A CR at the very end of the text adds no empty row, because getline stops when nothing
    // follows it. A heading and n lines therefore give exactly n + 1 rows, which the size checks
    // in the tests rely on. An empty line in the middle still counts, as a row without cells.
    std::vector<std::vector<std::string>> rows;
    std::stringstream lines(text);
    std::string line;
    while (std::getline(lines, line, '\r')) {
        std::vector<std::string> cells;
        std::stringstream in(line);
        std::string cell;
        while (std::getline(in, cell, '\t')) cells.push_back(cell);
        rows.push_back(cells);
    }
    return rows;
}

// The tests build their document in steps that depend on each other: AddSample makes the workspace
// and a sample root, AddPopulation hangs an event gate's population under that root, and
// OpenPopulation adds the window and waits for its plot. A sample index means the position in the
// order of the AddSample calls.
class GGraphWindowCommandsTest : public graphpanetest::GraphWindowFixture {
protected:
    // The doubles, the prepared dialog answers and the export settings are shared by all windows
    // and outlive a test. Each test therefore starts from known values, here the matrix layout
    // with 64 channels.
    void SetUp() override
    {
        GraphWindowFixture::SetUp();
        TheClipboardDouble().Reset();
        ThePrintDialogDouble().Reset();
        StDialogHandler::ClearPreparedAnswers();
        GGraphWindow::ExportMatrix() = true;
        GGraphWindow::ExportChannels() = 64;
    }
    // The vector holds plain pointers, so clearing it deletes nothing. It is emptied first so that
    // no root pointer is left behind once the workspace is gone.
    void ReleaseDocuments() override
    {
        mRoots.clear();
        mWorkspace.reset();
    }
    // Answers left in the queue or a modifier key still set would otherwise act on the next test's
    // dialogs and commands.
    void RestoreServices() override
    {
        StDialogHandler::ClearPreparedAnswers();
        ThePrintDialogDouble().Reset();
        Pump().modifiers = 0;
    }

    // The file as a sample of one workspace (again for each call); false
    // without the data.
    bool AddSample(const char* file)
    {
        const std::string path = RealDataDir() + "/fcs/" + file;
        if (RealDataDir().empty() || !std::filesystem::exists(path)) return false;
        // The workspace is made once, by the first call, so that later calls put their samples
        // side by side in the same document.
        if (!mWorkspace) mWorkspace = std::make_unique<FWorkspace>();
        FSSpec spec;
        FSPathMakeFSSpec(path, &spec);
        auto* sample = new FSample(spec, mWorkspace.get());
        auto* root = new FSampleNode(sample, SString(file), mWorkspace.get());
        mWorkspace->GetSampleMgr()->Add(sample);
        // The root is stored before the data is read, so even a failed load takes up an index.
        // That does no harm as long as the caller ends the test on false.
        mRoots.push_back(root);
        // Reload reports success as 0. Two parameters are the minimum because the plots need both
        // an X and a Y axis.
        if (sample->Reload(true) != 0 || sample->GetNParms() < 2) return false;
        // The gate manager has to exist and be loaded before AddPopulation can ask it for an event
        // gate.
        sample->MakeGateMgr();
        return sample->GetGateMgr()->Load() == noErr;
    }
    // The events first..last of a sample as a population.
    FPopulationNode* AddPopulation(size_t sampleIndex, const char* name, SInt32 first, SInt32 last)
    {
        FSampleNode* root = mRoots[sampleIndex];
        FSample* sample = root->ParentSample();
        FEventNumberGate* gate = sample->GetGateMgr()->MakeEventGate();
        // Both bounds are zero-based row numbers and both belong to the population. For 1000 rows,
        // the tests' first half is 0..499, which is 500 events.
        gate->SetGateBounds(first, last);
        // The gate bit is what ties the new node to its gate. The node is then put into the tree
        // under the root, and only after that does the gate get its pointer back to the node.
        FPopulationNode* population = root->CreatePopulationNode(SString(name), root, gate->GetGateBit());
        root->AddPopulationNode(population, root);
        gate->SetPopulation(population);
        return population;
    }
    // The same with its window open and its plot drawn.
    GGraphWindow* OpenPopulation(size_t sampleIndex, const char* name, SInt32 first, SInt32 last)
    {
        FPopulationNode* population = AddPopulation(sampleIndex, name, first, last);
        population->Open();
        // The cast yields null when no window opened or it is of another kind. Callers assert on
        // the result before using it.
        auto* window = dynamic_cast<GGraphWindow*>(population->GetWindow(1));
        if (window != nullptr) Plotted(window);
        return window;
    }
    // Drawing is spread over tasks, so each round asks for an update and then runs the waiting
    // tasks. The loop ends early once the pane reports a finished plot and gives up after five
    // rounds without an error, so a plot that never finishes shows only in the checks that follow.
    static void Plotted(GGraphWindow* window)
    {
        for (int i = 0; i < 5 && window->GetGraphPane()->GetPlotState() != kGraphPlotted; ++i) {
            window->UpdatePort();
            gTaskManager->DoTasks(false);
        }
    }
    FSample* SampleOf(size_t i) { return mRoots[i]->ParentSample(); }
    static bool CommandEnabled(GGraphWindow* window, CommandT command)
    {
        // The values start as disabled and unmarked, so a command whose status the window leaves
        // untouched counts as disabled.
        Boolean enabled = false, usesMark = false;
        UInt16 mark = 0;
        Str255 name = {0};
        window->FindCommandStatus(command, enabled, usesMark, mark, name);
        return enabled;
    }

    // A plain count of the rows first..last over an n x n grid of the two
    // axes' decoded channels.
    static std::vector<SInt64> PlainGrid(FSample* sample, GraphSpec* spec, SInt32 first, SInt32 last, SInt32 n)
    {
        // The axes are looked up by the names in the graph's own spec, so the count follows
        // whatever parameters the window shows. If either is missing the grid stays all zero, and
        // the comparison with the copied text fails instead of crashing.
        GParameter* x = sample->FindParmByName(spec->GetXAxisName(), true);
        GParameter* y = sample->FindParmByName(spec->GetYAxisName(), true);
        std::vector<SInt64> grid(size_t(n) * size_t(n), 0);
        if (x == nullptr || y == nullptr) return grid;
        // Each axis is scaled by its own range, since the two parameters need not have the same
        // number of channels.
        const SInt64 xr = x->GetDataRange(true), yr = y->GetDataRange(true);
        for (SInt32 i = first; i <= last; ++i) {
            // Scales a channel down to one of n cells by integer division. With a range of 1024
            // and n = 4, channel 700 gives 700 * 4 / 1024 = 2. A value at or above the range, such
            // as 1024, would give 4 and is held in the last cell, 3. The product is formed in 64
            // bits so that it cannot overflow.
            const SInt64 c = std::min<SInt64>(SInt64(x->GetShort(i)) * n / xr, n - 1);
            const SInt64 r = std::min<SInt64>(SInt64(y->GetShort(i)) * n / yr, n - 1);
            // X runs fastest in the grid: the cell of column c and row r is c + r * n. The tests
            // index the expected counts in the same way.
            ++grid[size_t(c + r * n)];
        }
        return grid;
    }

    // The result of Fetch is not looked at. The string starts out empty, and the tests take an
    // empty result to mean that the type was not copied.
    static std::string Clipboard(ResType type)
    {
        std::string data;
        TheClipboardDouble().Fetch(type, data);
        return data;
    }

    // Empty until the first successful file lookup in AddSample, and given up in ReleaseDocuments
    // before the next document is built.
    std::unique_ptr<FWorkspace> mWorkspace;
    // One root per AddSample call, in call order. The pointers are only borrowed for lookups;
    // nothing here deletes them.
    std::vector<FSampleNode*> mRoots;
};

// A macro and not a function, so that the fail or skip takes place in the test body itself. The
// do/while wrapper makes it a single statement that needs its semicolon.
#define GWCMDS_SAMPLE_OR_SKIP(file)                                         \
    do {                                                                    \
        if (!AddSample(file)) QY_FAIL_OR_SKIP_MISSING("no FCS data " << file); \
    } while (0)

// Runs both copy commands through the same checks, then compares their menu texts, because the two
// pictures are not compared with each other here.
TEST_F(GGraphWindowCommandsTest, CopyPutsADrawnPictureOfTheGraphOnTheClipboard)
{
    GWCMDS_SAMPLE_OR_SKIP("Data001.fcs");
    GGraphWindow* window = OpenPopulation(0, "Half", 0, SampleOf(0)->GetNRows() / 2 - 1);
    ASSERT_NE(window, nullptr);
    for (CommandT command : {cmd_Copy, CommandT('CpyC')}) {
        SCOPED_TRACE(command);
        TheClipboardDouble().Reset();
        // An older text is planted so that the test can tell a cleared clipboard from one that
        // merely gained a picture.
        TheClipboardDouble().flavors['TEXT'] = "older";
        EXPECT_TRUE(window->ObeyCommand(command, nullptr));
        const std::string pict = Clipboard('PICT');
        ASSERT_FALSE(pict.empty()) << "no picture";
        EXPECT_FALSE(TheClipboardDouble().Has('TEXT')) << "the clipboard was not cleared";
        // The picture draws the plot: a good part of a 400 x 400 world is ink.
        Handle h = NewHandle(Size(pict.size()));
        // The handle was made with exactly the size of the copied data, so the whole picture fits
        // and can be played back like any other PicHandle.
        std::memcpy(*h, pict.data(), pict.size());
        pictest::World world(400, 400);
        Rect bounds = world.Bounds();
        ::DrawPicture(reinterpret_cast<PicHandle>(h), &bounds);
        // The world has 160000 pixels, so the limit of 2000 is 1.25 percent: low enough for a thin
        // plot, but out of reach of a blank picture.
        EXPECT_GT(world.CountMarked(), 2000);
        DisposeHandle(h);
    }
    // The menu names what each copy does.
    Boolean enabled = false, usesMark = false;
    // Both names come back as Pascal strings with the length in byte 0. The std::string built from
    // them therefore starts at byte 1 and takes that many characters.
    UInt16 mark = 0;
    Str255 copy = {0}, alternate = {0};
    window->FindCommandStatus(cmd_Copy, enabled, usesMark, mark, copy);
    EXPECT_TRUE(enabled);
    window->FindCommandStatus('CpyC', enabled, usesMark, mark, alternate);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(copy + 1), copy[0]), "Copy With gates");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(alternate + 1), alternate[0]), "Copy Without gates");
}

TEST_F(GGraphWindowCommandsTest, NotebookTakesThePictureUnderTheNameGiven)
{
    GWCMDS_SAMPLE_OR_SKIP("Data001.fcs");
    GGraphWindow* window = OpenPopulation(0, "Half", 0, SampleOf(0)->GetNRows() / 2 - 1);
    ASSERT_NE(window, nullptr);
    // A workspace may come without a notebook. One is made only if there is none, so an existing
    // one is never replaced.
    if (mWorkspace->GetVavArer() == nullptr) mWorkspace->MakeVavArer();
    VavArer* book = mWorkspace->GetVavArer();
    ASSERT_NE(book, nullptr);
    // Entries are numbered from 0, so the old count is also the index of the entry the command is
    // about to add.
    const SInt32 before = book->GetCount();
    // The name dialog offers the window's title.
    std::string offered;
    // The function runs while the dialog is up, reads what the name field holds at that moment and
    // then answers with the message of the adding button. It captures the string by reference,
    // which works because the dialog is over before the test leaves this scope.
    StDialogHandler::PrepareAnswer([&offered](LWindow& d) {
        offered = dynamic_cast<LEditField*>(d.FindPaneByID('Name'))->GetText();
        return MessageT('AddS');
    });
    EXPECT_TRUE(window->ObeyCommand('SciB', nullptr));
    ASSERT_EQ(book->GetCount(), before + 1);
    EXPECT_NE(offered.find("Half"), std::string::npos) << offered;
    VavArerEntry* entry = nullptr;
    ASSERT_TRUE(book->GetItem(before, entry));
    // A picture entry is expected, so it is enough that the type is not the one for text.
    EXPECT_NE(entry->GetType(), OSType('Text'));
    // Cancelled: nothing added.
    StDialogHandler::PrepareAnswer(MessageT('Cncl'));
    window->ObeyCommand('SciB', nullptr);
    EXPECT_EQ(book->GetCount(), before + 1);
}

// Copies the same plot as a matrix and as a list, at two resolutions, and compares every cell with
// PlainGrid. Afterwards it covers a cancelled dialog and a channel count beyond the data's range.
TEST_F(GGraphWindowCommandsTest, DataTextInBothLayoutsHoldsThePopulationsCounts)
{
    GWCMDS_SAMPLE_OR_SKIP("Data001.fcs");
    const SInt32 last = SampleOf(0)->GetNRows() / 2 - 1;
    GGraphWindow* window = OpenPopulation(0, "Half", 0, last);
    ASSERT_NE(window, nullptr);
    GraphSpec* spec = window->GetGraphSpec();
    // The dialog, the two layouts and PlainGrid all assume two axes, so a plot of another kind
    // must stop the test here.
    ASSERT_EQ(spec->Dimensions(), 2);
    spec->SetFlag(0x2, false);   // counts, not smoothed values
    const std::string xName = Str(spec->GetXAxisName()), yName = Str(spec->GetYAxisName());
    struct Case {
        bool matrix;
        SInt32 typed;   // channels typed into the dialog
        SInt32 n;       // channels a side copied
    };
    // A typed 2 is expected to come out as 4, the smallest count a side, while 16 is taken as it
    // is. Each resolution runs in both layouts, and the last case leaves the list layout with 16
    // channels, which the cancelled dialog below must preserve.
    const Case cases[] = {{true, 2, 4}, {false, 2, 4}, {true, 16, 16}, {false, 16, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.matrix ? "matrix " : "list ") << c.typed);
        TheClipboardDouble().Reset();
        // The function fills in the dialog's controls as a user would and then confirms. The
        // prepared answer serves one dialog, so each case prepares its own.
        StDialogHandler::PrepareAnswer([&c](LWindow& d) {
            d.FindPaneByID('Matr')->SetValue(c.matrix ? 1 : 0);
            d.FindPaneByID('Chan')->SetValue(c.typed);
            return MessageT('Okay');
        });
        EXPECT_TRUE(window->ObeyCommand('CpyT', nullptr));
        EXPECT_EQ(GGraphWindow::ExportMatrix(), c.matrix);
        // The setting keeps the corrected number and not the typed one, so it is compared with n.
        EXPECT_EQ(GGraphWindow::ExportChannels(), c.n);
        const auto rows = GraphCmdTextRows(Clipboard('TEXT'));
        const std::vector<SInt64> expected = PlainGrid(SampleOf(0), spec, 0, last, c.n);
        SInt64 total = 0;
        if (c.matrix) {
            // One heading line and then one line for each Y cell, for example 5 rows for n = 4.
            ASSERT_EQ(rows.size(), size_t(c.n) + 1);
            // The matrix heading has no tabs, so it arrives as a single cell. The list heading
            // further down splits into three.
            EXPECT_EQ(rows[0], (std::vector<std::string>{"X = " + xName + "; Y = " + yName + "; Z = Events"}));
            // The rows start with the lowest Y cell, so row y + 1 of the text matches row y of the
            // grid without any flipping.
            for (SInt32 y = 0; y < c.n; ++y) {
                ASSERT_EQ(rows[size_t(y) + 1].size(), size_t(c.n)) << "row " << y;
                for (SInt32 x = 0; x < c.n; ++x) {
                    EXPECT_EQ(std::stoll(rows[size_t(y) + 1][size_t(x)]), expected[size_t(x + y * c.n)])
                        << x << "," << y;
                    total += std::stoll(rows[size_t(y) + 1][size_t(x)]);
                }
            }
        } else {
            ASSERT_EQ(rows.size(), size_t(c.n) * size_t(c.n) + 1);
            EXPECT_EQ(rows[0], (std::vector<std::string>{xName, yName, "Events"}));
            // X changes slowest.
            for (SInt32 k = 0; k < c.n * c.n; ++k) {
                const auto& row = rows[size_t(k) + 1];
                ASSERT_EQ(row.size(), 3u);
                // Undoes the order of the list, in which Y runs fastest. With n = 4, line k = 6 is
                // x = 1 and y = 2, and its count is found in the grid at 1 + 2 * 4 = 9.
                const SInt32 x = k / c.n, y = k % c.n;
                EXPECT_EQ(row[0], std::to_string(x));
                EXPECT_EQ(row[1], std::to_string(y));
                EXPECT_EQ(std::stoll(row[2]), expected[size_t(x + y * c.n)]) << x << "," << y;
                total += std::stoll(row[2]);
            }
        }
        // Bounds are inclusive and start at 0, so the population has last + 1 events. A sum check
        // also catches an event dropped at the edge of the grid or counted in two cells.
        EXPECT_EQ(total, SInt64(last) + 1) << "every event of the population once";
    }

    // Cancelled: nothing copied, the settings as they were.
    TheClipboardDouble().Reset();
    // Both controls are changed before cancelling, so the test would notice if the values were
    // stored in spite of it.
    StDialogHandler::PrepareAnswer([](LWindow& d) {
        d.FindPaneByID('Matr')->SetValue(1);
        d.FindPaneByID('Chan')->SetValue(300);
        return MessageT('Cncl');
    });
    window->ObeyCommand('CpyT', nullptr);
    EXPECT_FALSE(TheClipboardDouble().Has('TEXT'));
    EXPECT_FALSE(GGraphWindow::ExportMatrix());
    EXPECT_EQ(GGraphWindow::ExportChannels(), 16);

    // More channels than the data has: the data's channels.
    GParameter* x = SampleOf(0)->FindParmByName(spec->GetXAxisName(), true);
    ASSERT_NE(x, nullptr);
    // Only the channel count is set. The layout stays the list from the last confirmed case, which
    // the line count below depends on.
    StDialogHandler::PrepareAnswer([](LWindow& d) {
        d.FindPaneByID('Chan')->SetValue(99999);
        return MessageT('Okay');
    });
    window->ObeyCommand('CpyT', nullptr);
    EXPECT_EQ(GGraphWindow::ExportChannels(), SInt32(x->GetDataRange(true)));
    const std::string big = Clipboard('TEXT');
    // Lines are counted by their CRs instead of being split into cells, because the list gets
    // large: a range of 1024 already gives 1024 * 1024 + 1 = 1048577 lines.
    EXPECT_EQ(size_t(std::count(big.begin(), big.end(), '\r')),
              size_t(x->GetDataRange(true)) * size_t(x->GetDataRange(true)) + 1);
}

// A histogram has one axis to export, so the command copies at the data's full resolution and has
// nothing to ask. Two files are used so that the count is not tied to one set of parameters.
TEST_F(GGraphWindowCommandsTest, HistogramTextCountsEachChannelWithoutAsking)
{
    for (const char* file : {"Data001.fcs", "111.fcs"}) {
        SCOPED_TRACE(file);
        // The framework has already set up once before the body runs, so each file first tears
        // that document down and builds a fresh one. Index 0 then means the sample of the current
        // file.
        TearDown();
        SetUp();
        GWCMDS_SAMPLE_OR_SKIP(file);
        // The bound is inclusive, so the population holds last + 1 events, and the counting loop
        // below runs up to and including it.
        const SInt32 last = SampleOf(0)->GetNRows() / 3;
        GGraphWindow* window = OpenPopulation(0, "Third", 0, last);
        ASSERT_NE(window, nullptr);
        window->ObeyCommand(kGraphTypeHistogram, nullptr);
        GraphSpec* spec = window->GetGraphSpec();
        ASSERT_EQ(spec->GetType(), kGraphTypeHistogram);
        // Answers are required while none is prepared, so the command has to finish without
        // opening a dialog. The switch is turned off again at once because it is shared with other
        // code.
        StDialogHandler::SetRequireAnswers(true);
        window->ObeyCommand('CpyT', nullptr);   // no dialog for one parameter
        StDialogHandler::SetRequireAnswers(false);
        GParameter* x = SampleOf(0)->FindParmByName(spec->GetXAxisName(), true);
        ASSERT_NE(x, nullptr);
        const SInt64 range = x->GetDataRange(true);
        std::vector<SInt64> expected(size_t(range), 0);
        // Values above the range are counted in the last channel, the same rule PlainGrid uses for
        // its outermost cells.
        for (SInt32 i = 0; i <= last; ++i) ++expected[size_t(std::min<SInt64>(x->GetShort(i), range - 1))];
        const auto rows = GraphCmdTextRows(Clipboard('TEXT'));
        ASSERT_EQ(rows.size(), size_t(range) + 1);
        EXPECT_EQ(rows[0], (std::vector<std::string>{Str(spec->GetXAxisName()), "Fluorescence", "Events"}));
        for (SInt64 k = 0; k < range; ++k) {
            ASSERT_EQ(rows[size_t(k) + 1].size(), 3u);
            // Only the third column, the event count, is compared channel by channel. The other
            // two are covered by the heading and by the number of cells.
            EXPECT_EQ(std::stoll(rows[size_t(k) + 1][2]), expected[size_t(k)]) << "channel " << k;
        }
    }
}

// Prints through the real command with a prepared print dialog, then inspects the PDF with outside
// tools.
TEST_F(GGraphWindowCommandsTest, PrintWritesTheGraphOnOnePage)
{
    GWCMDS_SAMPLE_OR_SKIP("Data001.fcs");
    GGraphWindow* window = OpenPopulation(0, "Half", 0, SampleOf(0)->GetNRows() / 2 - 1);
    ASSERT_NE(window, nullptr);
    const std::filesystem::path file = exttools::OutputDir("graph-window") / "graph-print.pdf";
    // A file from an earlier run would make the existence check pass without any printing.
    std::filesystem::remove(file);
    // The answer is kept in a queue and called later from inside the print command, so it holds
    // its own copy of the path. Returning true stands for the confirmed dialog.
    ThePrintDialogDouble().answers.Push([file](PMPageFormat, PMPrintSettings settings) {
        QySetPrintSettingsFile(settings, file.string());
        return true;
    });
    EXPECT_TRUE(window->ObeyCommand(cmd_Print, nullptr));
    ASSERT_TRUE(std::filesystem::exists(file));
    // The tools are needed only to look inside the PDF. That the file was written has been checked
    // by now, with or without them.
    for (const char* tool : {"pdfinfo", "pdftoppm"})
        if (!exttools::HasTool(tool)) GTEST_SKIP() << tool << " not on PATH";
    std::string info;
    ASSERT_EQ(exttools::RunTool({"pdfinfo", file.string()}, info), 0);
    EXPECT_EQ(exttools::InfoField(info, "Pages:"), "1");
    const exttools::GrayPage page = exttools::RenderFirstPage(file);
    ASSERT_FALSE(page.isNull());
    // The top 60 rows of the page are left out, so dark pixels there alone cannot pass for a
    // graph.
    EXPECT_GT(page.DarkIn(0, 60, page.width, page.height - 60), 1000) << "no graph on the page";

    // A cancelled print dialog writes nothing.
    std::filesystem::remove(file);
    // The file was removed again just before, so its absence afterwards shows that refusing the
    // dialog wrote nothing.
    ThePrintDialogDouble().answers.Push([](PMPageFormat, PMPrintSettings) { return false; });
    window->ObeyCommand(cmd_Print, nullptr);
    EXPECT_FALSE(std::filesystem::exists(file));
}

// Checks the same window twice, first over its real population and then over a node whose sample
// has no parameters.
TEST_F(GGraphWindowCommandsTest, MovieCommandNeedsASampleWithParameters)
{
    GWCMDS_SAMPLE_OR_SKIP("Data001.fcs");
    GGraphWindow* window = OpenPopulation(0, "Half", 0, SampleOf(0)->GetNRows() / 2 - 1);
    ASSERT_NE(window, nullptr);
    Boolean enabled = false, usesMark = false;
    UInt16 mark = 0;
    Str255 name = {0};
    window->FindCommandStatus('Moov', enabled, usesMark, mark, name);
    EXPECT_TRUE(enabled);
    // The same window over a node of a sample without parameters.
    FSSpec none{};
    // This sample gets an empty file spec and is never loaded, which is what leaves it with no
    // parameters. It still joins the sample manager like a normal one.
    auto* empty = new FSample(none, mWorkspace.get());
    auto* emptyRoot = new FSampleNode(empty, SString("empty"), mWorkspace.get());
    mWorkspace->GetSampleMgr()->Add(empty);
    ASSERT_EQ(empty->GetNParms(), 0);
    // The pane is pointed at another node only for the middle part. The real node is kept and put
    // back at the end, so that the window is closed with the node it was opened for.
    FGraphNode* real = window->GetGraphNode();
    window->GetGraphPane()->SetTwistNode(emptyRoot);
    window->FindCommandStatus('Moov', enabled, usesMark, mark, name);
    EXPECT_FALSE(enabled);
    StDialogHandler::SetRequireAnswers(true);
    // The command still reports that it was handled although it is disabled. Required answers,
    // with none prepared, check that it opens no dialog on the way.
    EXPECT_TRUE(window->ObeyCommand('Moov', nullptr));   // asks nothing, makes nothing
    StDialogHandler::SetRequireAnswers(false);
    window->GetGraphPane()->SetTwistNode(real);
}

// The window that receives the command decides the new state: its own flag is inverted and every
// window is set to the result. The test begins with the two windows in opposite states, because
// only then does setting differ from toggling each one.
TEST_F(GGraphWindowCommandsTest, OptionSpreadsTheFirstWindowsToggleToEveryWindow)
{
    GWCMDS_SAMPLE_OR_SKIP("Data001.fcs");
    const SInt32 rows = SampleOf(0)->GetNRows();
    // Density plots take smoothing.
    GGraphWindow* smoothed = OpenPopulation(0, "Low", 0, rows / 2 - 1);
    // Together the two populations cover every row once, also for an odd count: 5 rows give 0..1
    // and 2..4.
    GGraphWindow* plain = OpenPopulation(0, "High", rows / 2, rows - 1);
    ASSERT_TRUE(smoothed != nullptr && plain != nullptr);
    for (GGraphWindow* w : {smoothed, plain}) w->ObeyCommand(kGraphTypeDensity, nullptr);
    // Flag 0x2 is the smoothing option that command 5551 switches. Setting it directly gives a
    // known start without going through the command.
    smoothed->GetGraphSpec()->SetFlag(0x2, true);
    plain->GetGraphSpec()->SetFlag(0x2, false);
    // With Option, from the smoothed window: every window ends unsmoothed.
    Pump().modifiers = optionKey;
    // The smoothed window goes from on to off, so both must end off. If each window toggled for
    // itself, the plain one would now be on.
    smoothed->ObeyCommand(5551, nullptr);
    Pump().modifiers = 0;
    EXPECT_FALSE(smoothed->GetGraphSpec()->TestFlag(0x2));
    EXPECT_FALSE(plain->GetGraphSpec()->TestFlag(0x2));
    // From an unsmoothed window every window ends smoothed.
    Pump().modifiers = optionKey;
    // Both windows are off at this point, so the result must be on everywhere, whichever window
    // gets the command.
    plain->ObeyCommand(5551, nullptr);
    Pump().modifiers = 0;
    EXPECT_TRUE(smoothed->GetGraphSpec()->TestFlag(0x2));
    EXPECT_TRUE(plain->GetGraphSpec()->TestFlag(0x2));
    // Without Option only the window's own option toggles, and its menu item shows it.
    smoothed->ObeyCommand(5551, nullptr);
    EXPECT_FALSE(smoothed->GetGraphSpec()->TestFlag(0x2));
    EXPECT_TRUE(plain->GetGraphSpec()->TestFlag(0x2));
    Boolean enabled = false, usesMark = false;
    UInt16 mark = 0;
    Str255 name = {0};
    plain->FindCommandStatus(5551, enabled, usesMark, mark, name);
    EXPECT_TRUE(enabled && usesMark);
    // The mark follows the window's own flag: this window is still smoothed, while the other was
    // just switched off and must show a mark of 0.
    EXPECT_EQ(mark, 0x12);
    smoothed->FindCommandStatus(5551, enabled, usesMark, mark, name);
    EXPECT_EQ(mark, 0);
    // A dot plot offers no smoothing.
    plain->ObeyCommand(kGraphTypeDotPlot, nullptr);
    // The flag itself may still be set from before. What counts is that the command is disabled
    // for this type of plot.
    plain->FindCommandStatus(5551, enabled, usesMark, mark, name);
    EXPECT_FALSE(enabled);
}

// Types limits into the window's two fields and checks that the graph takes them only as a valid
// pair, without disturbing unrelated display flags.
TEST_F(GGraphWindowCommandsTest, TypedYRangeBecomesFixedLimitsAndKeepsTheOtherFlags)
{
    GWCMDS_SAMPLE_OR_SKIP("Data001.fcs");
    GGraphWindow* window = OpenPopulation(0, "Half", 0, SampleOf(0)->GetNRows() / 2 - 1);
    ASSERT_NE(window, nullptr);
    window->ObeyCommand(kGraphTypeHistogram, nullptr);
    GraphSpec* spec = window->GetGraphSpec();
    // These bits are set beforehand so that storing fixed limits by overwriting the whole flag
    // word would be noticed.
    const UInt32 kept = kGraphFlagHideXTicks | kGraphFlagHideYLabel | kGraphFlagDrawGrid | kGraphFlagDrawAllEvents;
    spec->SetFlag(kept, true);
    auto* minField = dynamic_cast<LEditField*>(window->FindPaneByID('MinS'));
    auto* maxField = dynamic_cast<LEditField*>(window->FindPaneByID('MaxS'));
    ASSERT_TRUE(minField != nullptr && maxField != nullptr);
    struct Case {
        const char* lo;
        const char* hi;
        bool takes;
    };
    // The first pair is valid, so the three bad ones after it (an empty field, a reversed range, a
    // text that is no number) have known limits of 0 and 250 to preserve. The last pair shows that
    // a negative lower limit is allowed, and its values are the ones expected in the fields at the
    // end.
    const Case cases[] = {
        {"0", "250", true}, {"10", "", false}, {"300", "200", false}, {"abc", "400", false}, {"-5", "500", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lo) + " .. " + c.hi);
        float before0 = 0, before1 = 0;
        // The limits are read before the fields change, since a refused pair must leave exactly
        // these.
        spec->GetYAxisLimits(before0, before1);
        minField->SetText(c.lo);
        maxField->SetText(c.hi);
        // The test delivers the field's message itself. Both fields are filled before it, so the
        // window sees the complete pair.
        window->ListenToMessage('MaxS', maxField);
        float lo = 0, hi = 0;
        spec->GetYAxisLimits(lo, hi);
        if (c.takes) {
            EXPECT_FALSE(spec->GetAutoY());
            EXPECT_FLOAT_EQ(lo, std::stof(c.lo));
            EXPECT_FLOAT_EQ(hi, std::stof(c.hi));
        } else {
            EXPECT_FLOAT_EQ(lo, before0);
            EXPECT_FLOAT_EQ(hi, before1);
        }
        EXPECT_EQ(spec->GetFlags() & kept, kept);
    }
    // After the replot the fields show the graph's fixed limits.
    minField->SetText("");
    maxField->SetText("");
    // The fields were emptied first, so the values found afterwards can only have come from the
    // graph's limits.
    window->GraphReady();
    EXPECT_EQ(minField->GetText(), "-5");
    EXPECT_EQ(maxField->GetText(), "500");
}

// Covers the command that asks first (5513) and the one that does not (5519), which otherwise have
// the same effect on the other windows.
TEST_F(GGraphWindowCommandsTest, OneLookForEveryOtherGraphWindow)
{
    GWCMDS_SAMPLE_OR_SKIP("Data001.fcs");
    const SInt32 rows = SampleOf(0)->GetNRows();
    GGraphWindow* source = OpenPopulation(0, "Low", 0, rows / 2 - 1);
    GGraphWindow* other = OpenPopulation(0, "High", rows / 2, rows - 1);
    ASSERT_TRUE(source != nullptr && other != nullptr);
    source->ObeyCommand(kGraphTypeContour, nullptr);
    // The other window must start with a different type, or the later checks would pass without
    // anything being copied.
    ASSERT_NE(other->GetGraphSpec()->GetType(), UInt32(kGraphTypeContour));
    // Asked and refused: nothing changes.
    TheNotificationDouble().Reset();
    // Answers are queued before the command, which takes one for each question. This one refuses.
    TheNotificationDouble().confirmAnswers.Push('Canc');
    source->ObeyCommand(5513, nullptr);
    ASSERT_EQ(TheNotificationDouble().confirmations.size(), 1u);
    EXPECT_NE(other->GetGraphSpec()->GetType(), UInt32(kGraphTypeContour));
    // Asked and confirmed: the other window takes the look.
    TheNotificationDouble().confirmAnswers.Push('Conf');
    source->ObeyCommand(5513, nullptr);
    EXPECT_EQ(other->GetGraphSpec()->GetType(), UInt32(kGraphTypeContour));
    // The other window is moved away from the contour look again, so that the command without the
    // question has something to change.
    other->ObeyCommand(kGraphTypeDotPlot, nullptr);
    // Without the question likewise; the source keeps its own.
    source->ObeyCommand(5519, nullptr);
    // Still two, the refused and the confirmed question, so the last command did not ask.
    EXPECT_EQ(TheNotificationDouble().confirmations.size(), 2u);
    EXPECT_EQ(other->GetGraphSpec()->GetType(), UInt32(kGraphTypeContour));
    EXPECT_EQ(source->GetGraphSpec()->GetType(), UInt32(kGraphTypeContour));
}

// Goes through the menu bar instead of calling the window, which shows that the items are present,
// take their state from the window and lead back to its commands.
TEST_F(GGraphWindowCommandsTest, GraphMenuReachesTheFrontWindowsCommands)
{
    GWCMDS_SAMPLE_OR_SKIP("Data001.fcs");
    LMenuBar bar(128);
    GGraphWindow* window = OpenPopulation(0, "Half", 0, SampleOf(0)->GetNRows() / 2 - 1);
    ASSERT_NE(window, nullptr);
    // The bar has to be attached and the window chosen before its menu can be shown. The item
    // states are read only after that.
    bar.AttachToWindow(window);
    window->Select();
    ASSERT_TRUE(LMenuBar::ShowWindowMenu(window, 136, 0));
    LMenuBar::SItemState state;
    struct Row {
        CommandT command;
        bool enabled;
        bool checked;
    };
    const UInt32 type = window->GetGraphSpec()->GetType();
    // The item of the current plot type is the only one expected to be checked. Whether 5521 or
    // 5522 is looked up depends on whether the plot is a dot plot, so the table holds for either
    // starting type.
    const Row rows[] = {
        {'CpyT', true, false}, {'Moov', true, false}, {CommandT(type), true, true},
        {type == kGraphTypeDotPlot ? 5522 : 5521, true, false}, {5511, true, false}, {'ExGt', false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.command);
        ASSERT_TRUE(LMenuBar::GetWindowItemState(window, r.command, state));
        EXPECT_EQ(bool(state.enabled), r.enabled);
        EXPECT_EQ(bool(state.checked), r.checked);
    }
    // Choosing an item obeys it in the window.
    ASSERT_TRUE(LMenuBar::TriggerWindowItem(window, kGraphTypeHistogram));
    EXPECT_EQ(window->GetGraphSpec()->GetType(), UInt32(kGraphTypeHistogram));
    // The menu is shown again because the plot type has changed since the last time, and the
    // states should be those for the histogram.
    ASSERT_TRUE(LMenuBar::ShowWindowMenu(window, 136, 0));
    ASSERT_TRUE(LMenuBar::GetWindowItemState(window, 5511, state));
    EXPECT_FALSE(state.enabled) << "no transposing a histogram";
    // Help opens the graph window's own page.
    TheURLOpenDouble().Reset();
    ASSERT_TRUE(LMenuBar::ShowWindowMenu(window, 134, 0));
    ASSERT_TRUE(LMenuBar::TriggerWindowItem(window, 'Help'));
    // The double records the address instead of opening it, so the test can count the requests and
    // look for the page's name.
    ASSERT_EQ(TheURLOpenDouble().opened.size(), 1u);
    EXPECT_NE(TheURLOpenDouble().opened[0].find("gwdefault"), std::string::npos) << TheURLOpenDouble().opened[0];
}

}  // namespace

// Opens the tool from the graph window and identifies it by its title, which has to be read while
// the dialog is still up.
TEST_F(GGraphWindowCommandsTest, PrincipalComponentsRunForTheGraphsPopulation)
{
    GWCMDS_SAMPLE_OR_SKIP("111.fcs");
    GGraphWindow* window = OpenPopulation(0, "Half", 0, SampleOf(0)->GetNRows() / 2 - 1);
    ASSERT_NE(window, nullptr);
    Boolean enabled = false, usesMark = false;
    UInt16 mark = 0;
    Str255 name = {0};
    window->FindCommandStatus('PCAd', enabled, usesMark, mark, name);
    EXPECT_TRUE(enabled);
    // The tool is modal: it has closed again when the command returns.
    std::string title;
    // With answers required and a single one prepared, the command may open one dialog and no
    // more.
    StDialogHandler::SetRequireAnswers(true);
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        Str255 text = {0};
        d.GetDescriptor(text);
        title.assign(reinterpret_cast<const char*>(text + 1), text[0]);
        return MessageT('Clos');
    });
    EXPECT_TRUE(window->ObeyCommand('PCAd', nullptr));
    StDialogHandler::SetRequireAnswers(false);
    EXPECT_EQ(title, "Principal Component Analysis");
    // An empty queue shows that the prepared answer was used, and so that the dialog really ran.
    EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0);
}

namespace {

// Every graph window showing a node.
std::vector<GGraphWindow*> GWNodeCmdWindowsOf(FGraphNode* node)
{
    // The list of all graph windows may hold other kinds of window as well. The cast passes over
    // those, and the rest are compared by node, so two windows on one node both appear.
    std::vector<GGraphWindow*> out;
    for (GParentGraphWindow* w : GParentGraphWindow::AllGraphWindows())
        if (auto* g = dynamic_cast<GGraphWindow*>(w); g != nullptr && g->GetGraphNode() == node) out.push_back(g);
    return out;
}

// The children of a node of one type.
std::vector<FAnalysisNode*> GWNodeCmdChildrenOfType(FAnalysisNode* parent, UInt32 type)
{
    // Looks only at the direct children, not deeper. An empty result means that there is none of
    // that type.
    std::vector<FAnalysisNode*> out;
    for (FAnalysisNode* child = parent->Child(); child != nullptr; child = child->Next())
        if (child->GetType() == type) out.push_back(child);
    return out;
}

// Records the calibration the window asks for.
class GWNodeCmdCalibrations : public ICalibrationDialogs {
public:
    // Always available, so the calibration command is not held back for lack of a dialog.
    bool IsAvailable() override { return true; }
    // Only notes the request and returns at once, without a dialog. The pointers are kept for
    // comparison and are not owned.
    void DefineCalibration(FSample& sample, FAnalysisNode* node) override { asked.push_back({&sample, node}); }
    std::vector<std::pair<FSample*, FAnalysisNode*>> asked;
};

}  // namespace

// Kinetics, cell cycle and comparison from the graph window's menu: the
// platform node goes under the window's population, whatever the outline
// has selected, and a second request opens the same node again.
TEST_F(GGraphWindowCommandsTest, PlatformCommandsMakeTheirNodeUnderTheGraphsOwnPopulation)
{
    GWCMDS_SAMPLE_OR_SKIP("Data001.fcs");
    const SInt32 rows = SampleOf(0)->GetNRows();
    GGraphWindow* window = OpenPopulation(0, "Half", 0, rows / 2 - 1);
    ASSERT_NE(window, nullptr);
    auto* population = dynamic_cast<FPopulationNode*>(window->GetGraphNode());
    ASSERT_NE(population, nullptr);
    // This population gets no window. It serves only as the wrong target, selected in the outline
    // while the graph shows another one.
    FPopulationNode* other = AddPopulation(0, "Other", rows / 2, rows - 1);
    FSampleTwistWidget* outline = mWorkspace->GetSampleWidget();
    ASSERT_NE(outline, nullptr);
    // The old selection is dropped first so that the other population is the only one selected.
    // The row numbers are refreshed last, to match the new selection.
    outline->GetListHead()->SelectNone();
    other->SetSelected(0);
    outline->SetSelectedRowNumbers();
    // Cleared here because building the document may already have marked it. The check at the end
    // then speaks for the platform commands alone.
    mWorkspace->SetModified(false);
    LMenuBar bar(128);
    bar.AttachToWindow(window);
    struct Case {
        CommandT command;
        UInt32 type;
        const char* name;
    };
    const Case cases[] = {
        {2041, kKineticsNode, "Kinetics"},
        {2047, kCellCycleNode, "Cell Cycle"},
        {2048, kComparisonNode, "Population Comparison"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each platform's window comes to the front: the graph is chosen again.
        window->Select();
        ASSERT_TRUE(LMenuBar::ShowWindowMenu(window, 136, 0));
        LMenuBar::SItemState state;
        ASSERT_TRUE(LMenuBar::GetWindowItemState(window, c.command, state));
        EXPECT_TRUE(state.enabled);
        ASSERT_TRUE(LMenuBar::TriggerWindowItem(window, c.command));
        const auto made = GWNodeCmdChildrenOfType(population, c.type);
        // Exactly one node of this type may lie under the graph's population, and it is remembered
        // in order to compare it after the second request.
        ASSERT_EQ(made.size(), 1u);
        SString name;
        made[0]->GetName(name);
        EXPECT_EQ(Str(name), c.name);
        EXPECT_TRUE(GWNodeCmdChildrenOfType(other, c.type).empty()) << "the outline's selection was taken";
        window->Select();
        EXPECT_TRUE(window->ObeyCommand(c.command, nullptr));
        // The lists are compared by pointer, so this fails both for an additional node and for one
        // that replaced the first.
        EXPECT_EQ(GWNodeCmdChildrenOfType(population, c.type), made) << "a second node was made";
    }
    EXPECT_TRUE(mWorkspace->IsModified());
}

// The cluster window, the bivariate difference and the calibration take the
// graph's population; the commands need a sample's or a population's graph.
TEST_F(GGraphWindowCommandsTest, ClusterBivariateAndCalibrationTakeTheGraphsPopulation)
{
    GWCMDS_SAMPLE_OR_SKIP("Data001.fcs");
    GGraphWindow* window = OpenPopulation(0, "Half", 0, SampleOf(0)->GetNRows() / 2 - 1);
    ASSERT_NE(window, nullptr);
    FGraphNode* population = window->GetGraphNode();
    for (CommandT command : {CommandT('Clus'), CommandT('BivG'), CommandT(2045)})
        EXPECT_TRUE(CommandEnabled(window, command)) << command;

    // The cluster window of the population; it owns itself.
    const size_t before = LWindow::WindowList().size();
    EXPECT_TRUE(window->ObeyCommand('Clus', nullptr));
    // The cluster object is not returned by the command. It is found through the open windows, as
    // the commander above one of them.
    FCluster* cluster = nullptr;
    for (LWindow* w : LWindow::WindowList())
        if (auto* c = dynamic_cast<FCluster*>(w->GetSuperCommander())) cluster = c;
    ASSERT_NE(cluster, nullptr);
    EXPECT_EQ(LWindow::WindowList().size(), before + 1);
    EXPECT_EQ(static_cast<FGraphNode*>(cluster->GetPopulation()), population);
    // Nothing else here would close it, so the test deletes it before going on to the dialogs.
    delete cluster;

    // The bivariate dialog starts with the population as its first (shown
    // after the dialog's first pass).
    std::string first;
    // The dialog takes one answer on each pass. The first does nothing and lets the pass finish,
    // and the second reads the caption and closes.
    StDialogHandler::PrepareAnswer(MessageT(msg_Nothing));
    StDialogHandler::PrepareAnswer([&first](LWindow& d) {
        Str255 name = {0};
        // Without the caption the name stays empty, and the check for "Half" fails instead of
        // reading through a null pane.
        if (LPane* caption = d.FindPaneByID('ANam')) caption->GetDescriptor(name);
        first.assign(reinterpret_cast<const char*>(name + 1), name[0]);
        return MessageT('Clos');
    });
    window->Select();
    EXPECT_TRUE(window->ObeyCommand('BivG', nullptr));
    EXPECT_NE(first.find("Half"), std::string::npos) << first;

    // The calibration of the graph's sample, with the population's peaks.
    GWNodeCmdCalibrations calibrations;
    // The recorder stands in for the real dialogs until the end of the scope. It is declared
    // before the swap, so it is destroyed after the swap has been undone and is never left
    // registered once dead.
    ScopedService<CalibrationDialogs> calibrationDialogsSwap(&calibrations);
    EXPECT_TRUE(window->ObeyCommand(2045, nullptr));
    ASSERT_EQ(calibrations.asked.size(), 1u);
    EXPECT_EQ(calibrations.asked[0].first, SampleOf(0));
    EXPECT_EQ(calibrations.asked[0].second, population);
}

// New windows, the defining gate, all histograms and the group's plots open
// further windows from the graph window's node.
TEST_F(GGraphWindowCommandsTest, WindowCommandsOpenFurtherWindowsForTheGraphsNode)
{
    GWCMDS_SAMPLE_OR_SKIP("Data001.fcs");
    // The same file is added a second time on purpose. The two samples have equal data, so the
    // second can hold a population equivalent to the first one's.
    GWCMDS_SAMPLE_OR_SKIP("Data001.fcs");
    const SInt32 rows = SampleOf(0)->GetNRows();
    GGraphWindow* window = OpenPopulation(0, "Half", 0, rows / 2 - 1);
    ASSERT_NE(window, nullptr);
    FGraphNode* population = window->GetGraphNode();
    // The name and bounds match those of the graph's population, but no window is opened, so that
    // any window found on it later comes from the group command.
    FPopulationNode* twin = AddPopulation(1, "Half", 0, rows / 2 - 1);
    FSampleNode* root = mRoots[0];
    FGroup* group = mWorkspace->GetCurrentGroup();
    ASSERT_NE(group, nullptr);
    // The current group may already contain the samples. Only the ones it lacks are added, so
    // neither becomes a member twice.
    for (size_t i = 0; i < 2; ++i)
        if (group->GetIndexOf(SampleOf(i)) < 0) group->Add(SampleOf(i)->GetSampleID());

    // The menu offers each on a population's graph; the defining gate not on a sample's.
    LMenuBar bar(128);
    bar.AttachToWindow(window);
    window->Select();
    ASSERT_TRUE(LMenuBar::ShowWindowMenu(window, 136, 0));
    for (CommandT command : {CommandT('NuGW'), CommandT('ShDG'), CommandT(5510), CommandT(5512)}) {
        LMenuBar::SItemState state;
        ASSERT_TRUE(LMenuBar::GetWindowItemState(window, command, state)) << command;
        EXPECT_TRUE(state.enabled) << command;
    }
    // A sample's root has no gate that defines it, so its window serves as the counterexample for
    // the defining gate command.
    root->Open();
    auto* rootWindow = dynamic_cast<GGraphWindow*>(root->GetWindow(1));
    ASSERT_NE(rootWindow, nullptr);
    EXPECT_FALSE(CommandEnabled(rootWindow, 'ShDG'));
    EXPECT_TRUE(CommandEnabled(rootWindow, 'NuGW'));
    // The root's window is closed again and pending tasks are run. Otherwise the later check for a
    // parent window could find this one instead of the one the command opens.
    rootWindow->AttemptClose();
    gTaskManager->DoTasks(false);

    // A second window on the same node.
    window->Select();
    ASSERT_TRUE(LMenuBar::TriggerWindowItem(window, 'NuGW'));
    EXPECT_EQ(GWNodeCmdWindowsOf(population).size(), 2u);

    // The defining gate: the parent's graph opens.
    window->Select();
    EXPECT_TRUE(window->ObeyCommand('ShDG', nullptr));
    EXPECT_NE(dynamic_cast<GGraphWindow*>(root->GetWindow(1)), nullptr);

    // All histograms: an overlay of the population.
    EXPECT_TRUE(window->ObeyCommand(5510, nullptr));
    EXPECT_EQ(GWNodeCmdChildrenOfType(population, kOverlayNode).size(), 1u);

    // The group's plots: asked and refused, nothing; without asking, the
    // other member's equivalent population opens in this window's look.
    window->ObeyCommand(kGraphTypeContour, nullptr);
    // Refuses the one question 5512 asks. Command 5518 below has no answer prepared, since it
    // opens the plots without asking.
    TheAnalysisNodeQuestionsDouble().confirms.Push(false);
    EXPECT_TRUE(window->ObeyCommand(5512, nullptr));
    EXPECT_TRUE(GWNodeCmdWindowsOf(twin).empty());
    EXPECT_TRUE(window->ObeyCommand(5518, nullptr));
    const auto opened = GWNodeCmdWindowsOf(twin);
    // One window for the twin: the group command must open the equivalent population of the other
    // member, and open it only once.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0]->GetGraphSpec()->GetType(), UInt32(kGraphTypeContour));
}
