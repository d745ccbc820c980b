// The cell-cycle window used by hand on real DNA files: a file added to a
// workspace, its graph opened, Graph > Platforms > Add Cell Cycle Analysis,
// the DNA parameter chosen on the window's X axis. Left free on the default
// log display, Watson finds the sample's peaks in the linear values and a
// model that fails says why instead of showing numbers; with a range drawn
// on the sample's own G1 peak and chosen as G1's constraint, Watson shows
// on each file the G1 and G2 that the file's counts show, or says that it
// failed where they show no G2, whether the DNA parameter is kept linear in
// the preferences or left on its default log display.
#include "Tests/EndToEnd/EndToEndSupport.h"

#include "Platform/PowerPlant/PPQt.h"
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/UI/GraphWindow/FGraphTable.h"
#include "Source/UI/GraphWindow/GraphingPanes/GGraphWindow.h"
#include "Source/UI/Platforms/DNACellCycle/GCCWindow.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Tests/Source/Platforms/DNACellCycle/CCDNAFiles.h"
#include "Tests/Support/ServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QTabBar>
#include <QtTest/QTest>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace e2e;

class CellCycleWindowTest : public EndToEndTest {
protected:
    void SetUp() override
    {
        EndToEndTest::SetUp();
        AnswerNotices(120000);
    }
    // Notices (and the range's name) are read and closed with OK as they
    // come, for ms, and kept; the preferences are left to the test.
    void AnswerNotices(int ms)
    {
        auto told = mNotices;
        // A notice is kept once, however often it is seen before it closes,
        // and by whichever answerer sees it first.
        // Known by its widget while that lives: notices shown one after the
        // other may come at the address of the one just closed.
        auto answered = mAnswered;
        Whenever([told, answered]() {
            LWindow* notice = FrontModalWindow();
            if (notice == nullptr || notice->FindPaneByID('32Bt') != nullptr || notice->FindPaneByID('FLlg') != nullptr)
                return false;
            QWidget* widget = notice->GetWidget() != nullptr ? notice->GetWidget()->widget : nullptr;
            if (widget != nullptr && *answered == widget) return false;
            *answered = widget;
            if (LPane* message = notice->FindPaneByID('Mesg')) {
                Str255 text{};
                message->GetDescriptor(text);
                told->push_back(std::string(reinterpret_cast<const char*>(text + 1), text[0]));
            }
            ClickButtonTitled(notice, "OK");
            return false;
        }, ms);
    }
    void TearDown() override
    {
        // Tests share the stored preferences: a list left behind by a test
        // that stopped early goes here.
        if (mKeptLinear) KeepLinear("");
        EndToEndTest::TearDown();
    }
    std::shared_ptr<std::vector<std::string>> mNotices = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<QPointer<QWidget>> mAnswered = std::make_shared<QPointer<QWidget>>();
    bool mKeptLinear = false;

    // Edit > Preferences..., the Tables tab's "Floating-Point Data..."
    // button, the "Keep linear" list typed over with names (one a line;
    // empty to clear it), OK in both dialogs. Wide data of those names are
    // then shown on a linear scale in samples added afterwards.
    void KeepLinear(const std::string& names)
    {
        auto step = std::make_shared<int>(0);
        Whenever([step, names]() {
            LWindow* dialog = FrontModalWindow();
            if (dialog == nullptr || !HandDone()) return false;
            QWidget* top = dialog->GetWidget()->widget->window();
            if (dialog->FindPaneByID('FLlg') != nullptr) {
                switch (*step) {
                case 2:
                    PlayHand(ClickSteps(PaneCentre(dialog->FindPaneByID('Edit'))));
                    break;
                case 3:
                    QTest::keyClick(top, Qt::Key_A, Qt::ControlModifier);
                    QTest::keyClick(top, Qt::Key_Backspace);
                    TypeInto(top, names);
                    break;
                case 4: ClickButtonTitled(dialog, "OK"); break;
                default: return false;
                }
                ++*step;
                return false;
            }
            if (dialog->FindPaneByID('32Bt') == nullptr) return false;
            switch (*step) {
            case 0:
                for (QTabBar* bar : top->findChildren<QTabBar*>())
                    for (int t = 0; t < bar->count(); ++t)
                        if (bar->tabText(t) == "Tables")
                            QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(t).center());
                break;
            case 1: PlayHand(ClickSteps(PaneCentre(dialog->FindPaneByID('32Bt')))); break;
            case 5: return ClickButtonTitled(dialog, "OK");
            default: return false;
            }
            ++*step;
            return false;
        }, 20000);
        mKeptLinear = !names.empty();
        // Open cell-cycle windows fit again on the new scale, and may say so.
        AnswerNotices(20000);
        ASSERT_TRUE(ChooseMenu(nullptr, "Edit", "Preferences..."));
        ASSERT_TRUE(RunUntil([]() { return FrontModalWindow() == nullptr; }, 20000)) << "the preferences stayed open";
        EXPECT_EQ(*step, 5) << "the floating-point options were not filled in";
        RunFor(200);
    }

    static std::string DNAFile(const char* name) { return FCSPath((std::string("../dna/") + name).c_str()); }

    // The file alone in a new workspace, its graph opened with a double
    // click, and its cell-cycle window from the graph's Graph > Platforms.
    GCCWindow* CellCycleWindowOf(const char* file)
    {
        if (!std::filesystem::exists(DNAFile(file))) {
            [&]() { QY_FAIL_OR_SKIP_MISSING(std::string("Tests/Data/dna/") + file); }();
            return nullptr;
        }
        FWorkspace* ws = NewWorkspaceWithSamples({std::string("../dna/") + file});
        EXPECT_NE(ws, nullptr) << "no workspace with " << file;
        if (ws == nullptr) return nullptr;
        const std::vector<std::string> rows = SampleRows(ws);
        EXPECT_GE(rows.size(), 2u) << "the sample is not in the outline";
        if (rows.size() < 2) return nullptr;
        // The file's acquisition matrix is singular: the sample opens
        // uncompensated, with its measured DNA parameter.
        GGraphWindow* graph = OpenGraphOfRow(ws, 0);
        EXPECT_NE(graph, nullptr) << "a double click on the sample opened no graph window";
        if (graph == nullptr) return nullptr;
        graph->Select();
        RunFor(100);
        EXPECT_TRUE(ChooseMenu(graph, "Graph", "Platforms", "Add Cell Cycle Analysis"));
        GCCWindow* window = nullptr;
        EXPECT_TRUE(RunUntil([&window]() {
            window = dynamic_cast<GCCWindow*>(LWindow::FrontWindow());
            return window != nullptr;
        }, 8000)) << "no cell-cycle window in front";
        RunFor(300);
        return window;
    }

    // The X axis pop-up clicked and the DNA signal's item chosen: the
    // integral of FL3, "FL3 INT LIN" in the file's first data set, which the
    // program reads from the second as FL3-A with that stain. The item's
    // text; empty when the menu names that stain on no item or on several.
    // `offered` gets the items that name it.
    std::string ChooseDNAParameter(GCCWindow* window, std::string* offered = nullptr)
    {
        auto chosen = std::make_shared<std::string>();
        auto items = std::make_shared<std::string>();
        Whenever([chosen, items]() {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr || !menu->isVisible()) return false;
            std::vector<QAction*> named;
            for (QAction* a : menu->actions()) {
                const std::string text = a->text().remove(QLatin1Char('&')).toStdString();
                if (text.find("FL3 INT LIN") == std::string::npos) continue;
                named.push_back(a);
                *items += "[" + text + "]";
            }
            if (named.size() != 1) {
                QTest::keyClick(menu, Qt::Key_Escape);
                return true;
            }
            *chosen = named[0]->text().remove(QLatin1Char('&')).toStdString();
            QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(named[0]).center());
            return true;
        }, 5000);
        Click(window->FindPaneByID('pop1'));
        WaitForFit(window);
        if (offered != nullptr) *offered = *items;
        return *chosen;
    }

    // The statistics table as shown: the cell of a row under the first
    // heading that heads accepts; "?" when there is none.
    static std::string TableCell(GCCWindow* window, UInt32 row, const std::function<bool(const std::string&)>& heads)
    {
        FGraphTable* table = window->Table();
        if (table == nullptr) return "?";
        UInt32 rows = 0, cols = 0;
        table->GetTableSize(rows, cols);
        for (UInt32 c = 1; c <= cols; ++c) {
            SString head;
            table->GetCell(STableCell{1, c}, head);
            if (!heads(Str(head))) continue;
            if (row > rows) return "?";
            SString text;
            table->GetCell(STableCell{row, c}, text);
            return Str(text);
        }
        return "?";
    }
    static std::string TableCell(GCCWindow* window, UInt32 row, const std::string& heading)
    {
        return TableCell(window, row, [&heading](const std::string& head) { return head == heading; });
    }
    // The table's row whose first cell is the model's name; 0 when none.
    static UInt32 ModelRow(GCCWindow* window, const std::string& model)
    {
        FGraphTable* table = window->Table();
        if (table == nullptr) return 0;
        UInt32 rows = 0, cols = 0;
        table->GetTableSize(rows, cols);
        for (UInt32 r = 2; r <= rows; ++r) {
            SString first;
            table->GetCell(STableCell{r, 1}, first);
            if (Str(first) == model) return r;
        }
        return 0;
    }
    // The whole table as lines of cells, for failure messages.
    static std::string TableText(GCCWindow* window)
    {
        FGraphTable* table = window->Table();
        if (table == nullptr) return "(no table)";
        UInt32 rows = 0, cols = 0;
        table->GetTableSize(rows, cols);
        std::string out;
        for (UInt32 r = 1; r <= rows; ++r) {
            for (UInt32 c = 1; c <= cols; ++c) {
                SString text;
                table->GetCell(STableCell{r, c}, text);
                out += Str(text) + " | ";
            }
            out += "\n";
        }
        return out;
    }
    // The model check boxes of names ticked, then Apply, and time to fit.
    void FitModels(GCCWindow* window, const std::vector<PaneIDT>& boxes)
    {
        for (PaneIDT box : boxes) {
            LPane* pane = window->FindPaneByID(box);
            ASSERT_NE(pane, nullptr);
            if (pane->GetValue() == 0) Click(pane);
        }
        ASSERT_TRUE(Click(window->FindPaneByID(kCCPaneCalc)));
        WaitForFit(window);
    }
    // The fit the window started, done: its models out of date for a moment
    // (unless the fit ended within the same pass), then valid again.
    void WaitForFit(GCCWindow* window)
    {
        FCCNode* node = window->GetCCNode();
        ASSERT_NE(node, nullptr);
        RunUntil([node]() { return !node->GetModelsInfo()->valid; }, 500);
        EXPECT_TRUE(RunUntil([node]() { return node->GetModelsInfo()->valid; }, 20000)) << "the fit never ended";
        RunFor(200);
    }
};

// Left free on the default log display, the models fit the linear values:
// Watson finds the sample's G1 (not the debris shoulder) and its G2 at
// twice G1; a model that fails says so and shows no share, no mean, no CV.
// Keep linear set and cleared in the preferences while the cell-cycle
// window is open: the DNA parameter changes scale at once (no restart, no
// new sample), and the window's Watson fit follows: its G1 mean lies on the
// sample's G1 (channels 380-410 of the file's 1024) in the units of the
// scale in force, the linear values kept (range over 1024, over the gain)
// or the log display's fitted linear values (range over 1024).
TEST_F(CellCycleWindowTest, KeepLinearChangedWithTheWindowOpenTakesEffect)
{
    GCCWindow* window = CellCycleWindowOf("188-15.LMD");
    if (window == nullptr) return;
    std::string offered;
    ASSERT_FALSE(ChooseDNAParameter(window, &offered).empty()) << "FL3 INT LIN offered as: " << offered;
    FitModels(window, {'MWat'});
    auto g1Mean = [&]() {
        const UInt32 row = ModelRow(window, "Watson Pragmatic");
        return std::atof(TableCell(window, row, [](const std::string& head) {
                             return head.rfind("G1", 0) == 0 && head.find("cv") == std::string::npos;
                         }).c_str());
    };
    auto expectOnG1 = [&](bool linear) {
        FCCNode* node = window->GetCCNode();
        ASSERT_NE(node, nullptr);
        GParameter* x = node->GetXParameter(false);
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(x->IsLog(), !linear);
        const double unit = double(x->GetDataRange(true)) / 1024.0 / (linear ? double(x->GetGain()) : 1.0);
        const double g1 = g1Mean();
        EXPECT_GT(g1, 380.0 * unit) << TableText(window);
        EXPECT_LT(g1, 410.0 * unit) << TableText(window);
    };
    expectOnG1(false);
    ASSERT_NO_FATAL_FAILURE(KeepLinear("FL3-A"));
    RunFor(1500);
    Shot(window, "cellcycle-kept-linear-while-open");
    expectOnG1(true);
    ASSERT_NO_FATAL_FAILURE(KeepLinear(""));
    RunFor(1500);
    expectOnG1(false);
}

TEST_F(CellCycleWindowTest, FreeFitsOnTheDefaultLogDisplayFindTheSamplesPeaks)
{
    GCCWindow* window = CellCycleWindowOf("188-15.LMD");
    if (window == nullptr) return;
    std::string offered;
    ASSERT_FALSE(ChooseDNAParameter(window, &offered).empty()) << "FL3 INT LIN offered as: " << offered;
    FitModels(window, {'MWat', 'MDJF'});
    Shot(window, "cellcycle-free");
    for (const char* model : {"Watson Pragmatic", "Dean/Jett/Fox"}) {
        SCOPED_TRACE(model);
        const UInt32 row = ModelRow(window, model);
        ASSERT_GT(row, 1u) << TableText(window);
        if (TableCell(window, row, "RMSD").rfind("Failed (", 0) != 0) continue;
        for (const char* heading : {"%G1", "%S", "%G2", "G1 cv", "G2 cv", "%<G1", "%>G2"})
            EXPECT_EQ(TableCell(window, row, heading), "") << heading << "\n" << TableText(window);
    }
    const UInt32 watson = ModelRow(window, "Watson Pragmatic");
    ASSERT_EQ(TableCell(window, watson, "RMSD").find("Failed"), std::string::npos) << TableText(window);
    auto meanOf = [&](UInt32 row, const char* peak) {
        return std::atof(TableCell(window, row, [peak](const std::string& head) {
                             return head.rfind(peak, 0) == 0 && head.find("cv") == std::string::npos;
                         }).c_str());
    };
    auto mean = [&](const char* peak) { return meanOf(watson, peak); };
    // A model shown valid holds the sample's G2, at twice its G1.
    const UInt32 fox = ModelRow(window, "Dean/Jett/Fox");
    if (TableCell(window, fox, "RMSD").rfind("Failed", 0) != 0) {
        EXPECT_NEAR(meanOf(fox, "G2") / meanOf(fox, "G1"), 2.0, 0.2) << TableText(window);
    }
    // The fitted histogram spans the file's 1024 channels: its own G1
    // lies between channels 380 and 410.
    FCCNode* node = window->GetCCNode();
    ASSERT_NE(node, nullptr);
    GParameter* x = node->GetXParameter(false);
    ASSERT_NE(x, nullptr);
    const double unit = double(x->GetDataRange(true)) / 1024.0;
    EXPECT_GT(mean("G1"), 380.0 * unit) << TableText(window);
    EXPECT_LT(mean("G1"), 410.0 * unit) << TableText(window);
    EXPECT_NEAR(mean("G2") / mean("G1"), 2.0, 0.1) << TableText(window);
}

// The sample's own G1 peak and, where the histogram shows one, its G2, in
// the file's 1024 channels (the standard's peak lies elsewhere).
struct DNAFileCase {
    const char* file;
    SInt32 g1Low, g1High;
    SInt32 g2Low, g2High;   // 0: the G2 search window reaches the off-scale pile
};
const DNAFileCase kDNAFiles[] = {
    {"188-15.LMD", 380, 410, 770, 805},
    {"248+S.LMD", 295, 325, 595, 635},
    {"734.LMD", 185, 215, 380, 415},
    {"222.LMD", 465, 505, 0, 0},
};

// On every DNA file a range drawn over the sample's own G1 peak and chosen
// as G1's constraint: Watson shows the G1 and the G2 (twice G1, not the
// standard) that the file's own counts show, and shares within 0-100 %; on
// 222, whose G2 search reaches the events piled up in the top channel, it
// says that it failed and shows no share. Where the program puts the file's
// channels on its scale is read from the histogram it fits: its last
// occupied bucket holds the events piled up in the file's last channel.
// Kept linear in the preferences, the parameter is never said to be log;
// on the default log display the window says once that it takes the data
// as linear, fits and shows their linear values, and says it no more when
// the models are changed.
class CellCycleG1RangeTest : public CellCycleWindowTest {
protected:
    void FitOnEveryFile(bool keptLinear)
    {
        for (const DNAFileCase& c : kDNAFiles) {
            SCOPED_TRACE(c.file);
            const std::vector<SInt32> counts = ccdna::DNAFileCounts(DNAFile(c.file), "FL3 INT LIN");
            if (counts.size() != 1024u) QY_FAIL_OR_SKIP_MISSING(std::string("Tests/Data/dna/") + c.file);
            mNotices->clear();
            GCCWindow* window = CellCycleWindowOf(c.file);
            if (window == nullptr) return;
            std::string offered;
            const std::string chosen = ChooseDNAParameter(window, &offered);
            ASSERT_NE(chosen.find("FL3-A"), std::string::npos) << "FL3 INT LIN offered as: " << offered;
            FCCNode* node = window->GetCCNode();
            ASSERT_NE(node, nullptr);
            GParameter* x = node->GetXParameter(false);
            ASSERT_NE(x, nullptr);
            ASSERT_EQ(x->IsLog(), !keptLinear);
            // The graph shows the scale the models are fitted on.
            GParameter* shown = node->GetGraphParameter(0, false, node->GetGraphSpec(1));
            ASSERT_NE(shown, nullptr);
            EXPECT_FALSE(shown->IsLog()) << "the fitted linear values drawn on a log axis";
            GHistogram* binned = node->GetModelsInfo()->histogram;
            ASSERT_NE(binned, nullptr) << "the window made no histogram of the DNA parameter";
            const SInt32 buckets = binned->GetNBuckets();
            SInt32 top = buckets - 1;
            while (top > 0 && binned->EventsAt(top) == 0) --top;
            ASSERT_GE(binned->EventsAt(top), counts[1023]) << "the file's last channel is not the histogram's last bucket";
            // Buckets per file channel.
            const double perChannel = double(top + 1) / 1024.0;

            // The range tool is the pane's: a drag across the peak makes "CC
            // Range"; a range's ends stand for buckets in proportion across the pane.
            LPane* pane = window->FindPaneByID(kCCPaneGraph);
            ASSERT_NE(pane, nullptr);
            SDimension16 size{};
            pane->GetFrameSize(size);
            auto across = [&](double channel) { return SInt16(std::lround(channel * perChannel / buckets * size.width)); };
            const SInt16 v = SInt16(size.height / 2);
            ASSERT_TRUE(Hand(DragSteps(PanePoint(pane, across(c.g1Low), v), PanePoint(pane, across(c.g1High), v), 6)));
            RunFor(500);
            // The constraints group opened, the range chosen for G1's mean.
            ASSERT_TRUE(Click(window->FindPaneByID(kCCPaneTriangle2)));
            RunFor(300);
            Whenever([]() { return ChoosePopupItem("In CC Range"); }, 5000);
            ASSERT_TRUE(Click(window->FindPaneByID('G1MV')));
            RunFor(500);
            FitModels(window, {'MWat'});
            Shot(window, std::string(keptLinear ? "cellcycle-range-fitted-" : "cellcycle-log-range-fitted-") + c.file);

            const UInt32 row = ModelRow(window, "Watson Pragmatic");
            ASSERT_GT(row, 1u) << TableText(window);
            size_t logNotices = 0;
            for (const std::string& notice : *mNotices)
                if (notice.find("LOG scale") != std::string::npos) ++logNotices;
            EXPECT_EQ(logNotices, keptLinear ? 0u : 1u) << "notices about the log scale";
            const std::string rmsd = TableCell(window, row, "RMSD");
            if (c.g2Low == 0) {
                EXPECT_EQ(rmsd.rfind("Failed (", 0), 0u) << TableText(window);
                for (const char* heading : {"%G1", "%S", "%G2"})
                    EXPECT_EQ(TableCell(window, row, heading), "") << heading << "\n" << TableText(window);
                continue;
            }
            std::string told;
            for (const std::string& notice : *mNotices)
                if (told.find(notice) == std::string::npos) told += "notice: " + notice + "\n";
            ASSERT_EQ(rmsd.find("Failed"), std::string::npos) << TableText(window) << told;
            const double g1 = ccdna::HalfHeightCentroid(counts, c.g1Low, c.g1High);
            const double g2 = ccdna::HalfHeightCentroid(counts, c.g2Low, c.g2High);
            // Means are shown in the fitted scale's units: buckets times its
            // range over the bucket count, over the parameter's gain on a
            // linear display.
            const double gain = keptLinear ? double(x->GetGain()) : 1.0;
            const double unit = perChannel * double(x->GetDataRange(true)) / double(buckets) / gain;
            auto mean = [&](const char* peak) {
                return std::atof(TableCell(window, row, [peak](const std::string& head) {
                                     return head.rfind(peak, 0) == 0 && head.find("cv") == std::string::npos;
                                 }).c_str());
            };
            EXPECT_NEAR(mean("G1"), g1 * unit, 0.01 * g1 * unit) << TableText(window);
            EXPECT_NEAR(mean("G2"), g2 * unit, 0.01 * g2 * unit) << TableText(window);
            EXPECT_NEAR(mean("G2") / mean("G1"), 2.0, 0.1) << TableText(window);
            for (const char* heading : {"%G1", "%S", "%G2"}) {
                const std::string text = TableCell(window, row, heading);
                const double share = std::atof(text.c_str());
                EXPECT_TRUE(!text.empty() && share >= 0.0 && share <= 100.0) << heading << " " << text;
            }
            // Another model ticked fits again without another notice.
            FitModels(window, {'MDJF'});
            size_t after = 0;
            for (const std::string& notice : *mNotices)
                if (notice.find("LOG scale") != std::string::npos) ++after;
            EXPECT_EQ(after, logNotices) << "the log-scale notice came again in the same window";
            LPane* box = window->FindPaneByID('MDJF');
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->GetValue(), 1) << "the click on the model was lost";
        }
    }
};

TEST_F(CellCycleG1RangeTest, KeptLinearAG1RangeGivesTheSamplesG1AndG2)
{
    // DNA content is fitted on a linear scale: the file's DNA parameter is
    // wide (32-bit) data, which fluorescence preferences would show as log.
    ASSERT_NO_FATAL_FAILURE(KeepLinear("FL3-A"));
    FitOnEveryFile(true);
    KeepLinear("");
}

TEST_F(CellCycleG1RangeTest, OnTheDefaultLogDisplayTheLinearValuesGiveTheSameG1AndG2)
{
    FitOnEveryFile(false);
}

}  // namespace
