// The Compensation menu used by hand in the real program: a matrix made from
// parameters picked with the mouse in the new-matrix dialog, a value edited
// in the matrix editor.
#include "Tests/EndToEnd/EndToEndSupport.h"

#include "Platform/PowerPlant/PPQt.h"
#include "SClass/PanesAndViews/RowTableView.h"
#include "Source/Data/Parameters/StatisticTypes.h"
#include "Source/Data/Sample/FCalcDimMgr.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Tests/Support/ServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QWindow>
#include <QtTest/QTest>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace e2e;

// The visible window holding the pane inID (dialogs stack over the editor).
LWindow* WindowWithPane(PaneIDT inID)
{
    for (LWindow* w : LWindow::WindowList())
        if (w->IsVisible() && w->FindPaneByID(inID) != nullptr) return w;
    return nullptr;
}

// The middle of a list's row, on the screen.
Point ListRowPoint(RowTableView* inList, SInt32 inRow)
{
    const Rect r = inList->GetRowRect(inRow);
    return PanePoint(inList, 20, static_cast<SInt16>((r.top + r.bottom) / 2));
}

// A click with Control (the program's Command) held: one more row chosen.
void ClickAddingToSelection(Point inAt)
{
    const QPoint global(inAt.h, inAt.v);
    QWindow* w = QGuiApplication::topLevelAt(global);
    if (w == nullptr) return;
    QTest::mouseClick(w, Qt::LeftButton, Qt::ControlModifier, w->mapFromGlobal(global));
}

class CompensationMenuTest : public EndToEndTest {
protected:
    // File > New, the files added through the file dialog, one sample
    // selected with a click on its row.
    FWorkspace* WorkspaceWithSelected(const std::vector<std::string>& inFiles, const std::string& inSelect)
    {
        FWorkspace* ws = NewWorkspaceWithSamples(inFiles);
        if (ws == nullptr) return nullptr;
        const SInt32 row = RowNamed(SampleRows(ws), inSelect);
        if (row < 0) {
            ADD_FAILURE() << inSelect << " is not among the samples";
            return nullptr;
        }
        Hand(ClickSteps(RowPoint(ws->GetSampleWidget(), row, 130)));
        return ws;
    }
};

// With no matrix yet the editor opens on the new-matrix dialog: its list
// shows the sample's fluorescence parameters, two picked with the mouse
// enable Create, and the identity matrix over them is what the editor shows.
TEST_F(CompensationMenuTest, ParametersPickedWithTheMouseMakeANewMatrix)
{
    FWorkspace* ws = WorkspaceWithSelected({"Data001.fcs"}, "Data.001");
    if (ws == nullptr && !std::filesystem::exists(FCSPath("Data001.fcs")))
        QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs/Data001.fcs");
    ASSERT_NE(ws, nullptr);

    enum Stage { Opening, FirstPicked, SecondPicked, Created, Finished };
    Stage stage = Opening;
    std::vector<std::string> picked;
    std::string shot;
    bool createWasOff = false;
    int doneClicks = 0;
    QElapsedTimer doneClock;
    Whenever([&]() {
        LWindow* dialog = WindowWithPane('Cre8');
        auto* list = dialog != nullptr ? dynamic_cast<RowTableView*>(dialog->FindPaneByID('List')) : nullptr;
        switch (stage) {
        case Opening:
            if (list == nullptr || list->GetNRows() < 2) return false;
            for (SInt32 r : {0, 1}) picked.push_back(Str(*list->GetCell(r, 0)));
            shot = Shot(dialog, "new-matrix-dialog");
            PlayHand(ClickSteps(ListRowPoint(list, 0)));
            stage = FirstPicked;
            return false;
        case FirstPicked:
            if (!HandDone() || list == nullptr) return false;
            EXPECT_TRUE(list->GetRowSelected(0)) << "a click on the first row chose nothing";
            createWasOff = !dialog->FindPaneByID('Cre8')->IsEnabled();
            ClickAddingToSelection(ListRowPoint(list, 1));
            stage = SecondPicked;
            return false;
        case SecondPicked:
            if (list == nullptr) return false;
            EXPECT_EQ(list->SelectionCount(), 2);
            EXPECT_TRUE(dialog->FindPaneByID('Cre8')->IsEnabled()) << "two parameters chosen, Create still off";
            stage = Created;
            if (ClickButtonTitled(dialog, "Create")) return false;
            // Cancelled: with no matrix the editor goes with the dialog.
            stage = Finished;
            ClickButtonTitled(dialog, "Cancel");
            return true;
        case Created: {
            if (WindowWithPane('Cre8') != nullptr) return false;
            LWindow* editor = WindowWithPane('CTab');
            if (editor == nullptr) {
                stage = Finished;
                return true;
            }
            // One click, as a person gives it; another only after a long
            // wait, so that a lost click fails the test instead of hanging it.
            if (doneClicks == 0 || doneClock.elapsed() > 2000) {
                ++doneClicks;
                doneClock.restart();
                ClickButtonTitled(editor, "Done");
            }
            return false;
        }
        case Finished: return true;
        }
        return true;
    }, 30000);
    EXPECT_TRUE(ChooseMenu(ws->GetWindow(), "Compensation", "Edit Compensation Matrix…"));
    RunUntil([&stage]() { return stage == Finished && WindowWithPane('CTab') == nullptr; }, 20000);
    // The dialog as the person saw it: rows of text in the list.
    EXPECT_FALSE(shot.empty());
    EXPECT_TRUE(createWasOff) << "one parameter is not a matrix";
    EXPECT_EQ(doneClicks, 1) << "a click on Done was not taken";
    ASSERT_EQ(stage, Finished);
    ASSERT_EQ(picked.size(), 2u);
    ASSERT_EQ(ws->GetCalcDimMgr()->GetCount(), 1);
    SString text;
    ws->GetCalcDimMgr()->GetText(1, text);
    EXPECT_EQ(Str(text), "CompMatrix\r<\t>\r" + picked[0] + "\t" + picked[1] + "\r1\t0\r0\t1\r");
}

// The median of a parameter over a sample's events, as its statistic shows
// it; NaN when the sample has no such parameter.
double MedianOf(FSample* sample, const std::string& parameter)
{
    SString name(parameter.c_str()), result;
    sample->ComputeStat(kStat_Median, name, 0, 50, result);
    return result.IsEmpty() ? std::nan("") : std::atof(Str(result).c_str());
}

// Every control's medians of the compensated channels, by file name.
std::map<std::string, std::map<std::string, double>> CompensatedMedians(FWorkspace* ws,
                                                                        const std::vector<std::string>& channels)
{
    std::map<std::string, std::map<std::string, double>> out;
    FSampleMgr* samples = ws->GetSampleMgr();
    for (SInt32 i = 1; i <= samples->SampleCount(); ++i) {
        FSample* sample = samples->GetSample(i);
        SString path;
        sample->GetFileName(path);
        auto& medians = out[std::filesystem::path(Str(path)).filename().string()];
        for (const std::string& c : channels) medians[c] = MedianOf(sample, "<" + c + ">");
    }
    return out;
}

// Compensation > Load Compensation Matrix… with the controls selected: a
// spillover file in another program's layout (quoted names, spaces, LF) is
// refused with a notice naming the file and nothing joins the workspace;
// the same spillover as a matrix text written with LF line ends loads and
// compensates every control, so that a single stain's median in the other
// channels comes down to the unstained control's, and the numbers come
// back when the saved workspace is opened again.
TEST_F(CompensationMenuTest, AMatrixFileLoadsAndAForeignLayoutIsRefusedNamingTheFile)
{
    const std::vector<std::string> files = {"060909.001", "060909.002", "060909.003", "060909.004", "060909.005"};
    std::vector<std::string> paths;
    for (const std::string& f : files) paths.push_back("compensation/" + f);
    FWorkspace* ws = WorkspaceWithSelected(paths, "NA");
    if (ws == nullptr && !std::filesystem::exists(FCSPath("compensation/060909.001")))
        QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs/compensation");
    ASSERT_NE(ws, nullptr);
    // The controls are the only rows: each added to the selection.
    const std::vector<std::string> rows = SampleRows(ws);
    ASSERT_EQ(rows.size(), files.size() + 1);
    for (SInt32 r = 1; r < SInt32(files.size()); ++r) {
        ClickAddingToSelection(RowPoint(ws->GetSampleWidget(), r, 130));
        RunFor(60);
    }
    auto notices = std::make_shared<std::vector<std::string>>();
    auto last = std::make_shared<LWindow*>(nullptr);
    Whenever([notices, last]() {
        LWindow* notice = FrontModalWindow();
        if (notice == nullptr) return false;
        // Counted once: the click takes a few passes to land.
        if (notice != *last) notices->push_back(NoticeText(notice));
        *last = notice;
        ClickButtonTitled(notice, "OK");
        return false;
    }, 60000);
    FCalcDimMgr* matrices = ws->GetCalcDimMgr();

    // The reference spillover as it is published: refused, named, nothing kept.
    const std::string foreign = FCSPath("compensation/compref1");
    Whenever([foreign]() { return AnswerFileDialog(foreign); });
    ASSERT_TRUE(ChooseMenu(ws->GetWindow(), "Compensation", "Load Compensation Matrix…"));
    RunUntil([notices]() { return !notices->empty(); }, 5000);
    RunFor(300);
    ASSERT_EQ(notices->size(), 1u) << "a file that holds no matrix was taken without a word";
    EXPECT_NE(notices->front().find("File \"compref1\": it holds no compensation matrix"), std::string::npos)
        << notices->front();
    EXPECT_EQ(matrices->GetCount(), 0) << "the file's text joined the workspace as a matrix";

    // The same values as a matrix text, with the line ends of this system.
    std::ifstream in(foreign);
    std::string line, header;
    std::getline(in, header);
    std::vector<std::string> channels;
    std::ostringstream text;
    text << "Published\n<\t>\n";
    std::istringstream names(header);
    for (std::string n; names >> n;) channels.push_back(n.substr(1, n.size() - 2));
    ASSERT_EQ(channels.size(), 4u);
    for (size_t i = 0; i < channels.size(); ++i) text << (i ? "\t" : "") << channels[i];
    text << "\n";
    while (std::getline(in, line)) {
        std::istringstream cells(line);
        std::string cell;
        cells >> cell;  // the row's name
        for (size_t i = 0; cells >> cell; ++i) text << (i ? "\t" : "") << cell;
        text << "\n";
    }
    const std::string matrixFile = OutDir() + "/Published.txt";
    std::ofstream(matrixFile) << text.str();
    notices->clear();
    *last = nullptr;
    Whenever([matrixFile]() { return AnswerFileDialog(matrixFile); });
    ASSERT_TRUE(ChooseMenu(ws->GetWindow(), "Compensation", "Load Compensation Matrix…"));
    RunUntil([matrices]() { return matrices->GetCount() == 1; }, 5000);
    RunFor(500);
    EXPECT_EQ(*notices, std::vector<std::string>{});
    ASSERT_EQ(matrices->GetCount(), 1);
    FSampleMgr* samples = ws->GetSampleMgr();
    for (SInt32 i = 1; i <= samples->SampleCount(); ++i) EXPECT_EQ(samples->GetSample(i)->GetCompensatorID(), 1);

    // Which control stains which channel, from the controls' own list.
    std::map<std::string, std::string> stainOf;
    std::ifstream match(FCSPath("compensation/comp_match"));
    std::getline(match, line);
    while (std::getline(match, line))
        if (const size_t comma = line.find(','); comma != std::string::npos)
            stainOf[line.substr(0, comma)] = line.substr(comma + 1);
    const auto medians = CompensatedMedians(ws, channels);
    std::string unstained;
    for (const auto& [file, stain] : stainOf)
        if (stain == "unstained") unstained = file;
    ASSERT_EQ(medians.count(unstained), 1u);
    for (const auto& [file, stain] : stainOf) {
        if (file == unstained) continue;
        SCOPED_TRACE(file + " " + stain);
        FSample* sample = nullptr;
        for (SInt32 i = 1; i <= samples->SampleCount(); ++i) {
            SString path;
            samples->GetSample(i)->GetFileName(path);
            if (std::filesystem::path(Str(path)).filename() == file) sample = samples->GetSample(i);
        }
        ASSERT_NE(sample, nullptr);
        for (const std::string& c : channels) {
            const double compensated = medians.at(file).at(c);
            ASSERT_FALSE(std::isnan(compensated)) << "no compensated " << c;
            if (c == stain) {
                // The stain's own channel keeps its signal.
                EXPECT_NEAR(compensated, MedianOf(sample, c), 0.05 * MedianOf(sample, c)) << c;
                continue;
            }
            // Spillover removed: the median lies by the unstained control's,
            // however far the raw one was above it.
            const double spill = MedianOf(sample, c) - medians.at(unstained).at(c);
            EXPECT_NEAR(compensated, medians.at(unstained).at(c), 1.0 + 0.1 * std::max(spill, 0.0))
                << c << " raw " << MedianOf(sample, c);
        }
    }

    // Saved and opened again: the same numbers.
    const std::string saved = OutDir() + "/Compensated.qn";
    ASSERT_TRUE(ChooseWithFile(ws->GetWindow(), "File", "Save As…", saved));
    ASSERT_TRUE(RunUntil([&saved]() { return std::filesystem::exists(saved); }, 10000)) << "nothing written";
    RunFor(300);
    ASSERT_TRUE(CloseWorkspace(ws));
    FWorkspace* opened = OpenWorkspaceFile(saved, files.size());
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(CompensatedMedians(opened, channels), medians);
    EXPECT_EQ(*notices, std::vector<std::string>{});
    EXPECT_TRUE(CloseWorkspace(opened));
}

}  // namespace
