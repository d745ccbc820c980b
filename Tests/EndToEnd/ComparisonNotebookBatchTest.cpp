// Three errands done by hand in the real program: two populations compared
// in the comparison window, whose numbers are worked out here again from the
// data files; a text typed into the workspace's notebook, kept through a save
// and an open; and a layout batched over a group's samples into web pages.
#include "Tests/EndToEnd/EndToEndSupport.h"

#include "Platform/PowerPlant/LTextEditView.h"
#include "Platform/PowerPlant/PPQt.h"
#include "Platform/Toolbox/TextUtils.h"
#include "SClass/ObjectDrawing/ObDraw.h"
#include "SClass/PanesAndViews/RowTableView.h"
#include "Source/UI/GraphWindow/GraphingPanes/GGraphWindow.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutEditor.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutView.h"
#include "Source/UI/Platforms/Comparison/GComparisonWindow.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Tests/Support/ServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QTabBar>
#include <QWidget>
#include <QtTest/QTest>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {

using namespace e2e;

std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// ---- the comparison statistics, from their definitions ---------------------------------

constexpr int kBuckets = 256;

// Counts of events first..last (inclusive, 0-based) over 256 equal buckets of the channel range.
std::vector<double> Histogram256(const IntegerFCS& file, const std::string& parameter, size_t first, size_t last)
{
    std::vector<double> counts(kBuckets, 0.0);
    const std::vector<uint32_t> values = file.Values(parameter);
    const uint32_t range = file.Range(parameter);
    for (size_t e = first; e <= last && e < values.size(); ++e) counts[values[e] * kBuckets / range] += 1;
    return counts;
}

struct Expected {
    double d = 0;           // largest difference of the two cumulative fractions
    int bucket = 0;         // where it is (the lowest on ties)
    double lambda = 0;
    std::string band;       // the confidence band of lambda
    double chiSquared = 0;  // probability binning, bins cut on the test
    double t = 0, tMax = 0;
};

std::string ConfidenceBand(double lambda)
{
    const double critical[] = {1.0727, 1.2238, 1.3581, 1.5174, 1.6276, 1.7317, 1.8585, 1.9526};
    const char* percent[] = {"80", "90", "95", "98", "99", "99.5", "99.8", "99.9"};
    if (!(lambda != 0)) return "0%";
    if (lambda < critical[0]) return "less than 80%";
    for (int i = 1; i < 8; ++i)
        if (lambda < critical[i]) return std::string("between ") + percent[i - 1] + "% and " + percent[i] + "%";
    return "greater than 99.9%";
}

Expected Compare(const std::vector<double>& test, const std::vector<double>& control, int bins)
{
    Expected x;
    double nt = 0, nc = 0;
    for (int i = 0; i < kBuckets; ++i) {
        nt += test[static_cast<size_t>(i)];
        nc += control[static_cast<size_t>(i)];
    }
    double ct = 0, cc = 0;
    for (int i = 0; i < kBuckets; ++i) {
        ct += test[static_cast<size_t>(i)];
        cc += control[static_cast<size_t>(i)];
        const double diff = std::fabs(ct / nt - cc / nc);
        if (diff > x.d + 1e-12) {
            x.d = diff;
            x.bucket = i;
        }
    }
    x.lambda = std::sqrt(nt * nc / (nt + nc)) * x.d;
    x.band = ConfidenceBand(x.lambda);
    // Bins of at least nt/bins test events each, walked bucket by bucket.
    const double target = nt / bins;
    size_t s = 0;
    for (int k = 0; k < bins && s < kBuckets; ++k) {
        double p = 0, q = 0;
        while (s < kBuckets) {
            p += test[s];
            q += control[s];
            ++s;
            if (p >= target) break;
        }
        p /= nt;
        q /= nc;
        if (p + q > 0) x.chiSquared += (p - q) * (p - q) / (p + q);
    }
    const double m = std::min(nt, nc);
    x.t = std::max(0.0, (x.chiSquared - bins / m) / (std::sqrt(double(bins)) / m));
    x.tMax = (2 - bins / m) / (std::sqrt(double(bins)) / m);
    return x;
}

// A number as the window shows it, with as many figures as it shows: the
// shown text must be the value rounded to those figures (or lie within
// `absolute` of it, for a value of 0 reached through rounded fractions).
::testing::AssertionResult ShownAs(const std::string& shown, double value, double absolute = 0)
{
    if (shown.empty()) return ::testing::AssertionFailure() << "nothing shown for " << value;
    const double number = std::strtod(shown.c_str(), nullptr);
    size_t digits = 0, point = shown.find('.');
    std::string figures;
    for (char c : shown)
        if (std::isdigit(static_cast<unsigned char>(c))) figures += c;
    figures.erase(0, std::min(figures.find_first_not_of('0'), figures.size()));
    if (point == std::string::npos) figures.erase(figures.find_last_not_of('0') + 1);
    digits = std::max<size_t>(figures.size(), 1);
    const double magnitude = number != 0 ? std::floor(std::log10(std::fabs(number))) : 0;
    const double step = std::pow(10.0, magnitude - double(digits) + 1);
    if (std::fabs(number - value) <= std::max(absolute, step / 2 + std::fabs(value) * 1e-4))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "shown " << shown << ", worked out " << value;
}

// The first match of a pattern's group in a text; empty when none.
std::string Match(const std::string& text, const std::string& pattern)
{
    std::smatch m;
    return std::regex_search(text, m, std::regex(pattern)) ? m[1].str() : std::string();
}

// ---- probability binning over several parameters ---------------------------------------

// One row of values per event: each parameter's channel on a scale of 1024.
using EventRows = std::vector<std::vector<uint32_t>>;

EventRows ScaledRows(const IntegerFCS& file, const std::vector<std::string>& parameters, size_t first, size_t last)
{
    EventRows rows;
    for (size_t e = first; e <= last; ++e) {
        std::vector<uint32_t> row;
        for (const std::string& p : parameters)
            row.push_back(file.rows.at(e).at(static_cast<size_t>(file.Column(p))) * 1024 / file.Range(p) & 0xFFFF);
        rows.push_back(std::move(row));
    }
    return rows;
}

// A bin of the tree: a split (the parameter, the channel below which an
// event goes to the lower part, the two parts) or, with no parts, a leaf.
struct TreeBin {
    size_t parameter = 0;
    uint32_t channel = 0;
    int lower = -1, upper = -1;
};

// The control's events split again and again at the median of the
// parameter whose values spread most, until a part has fewer than
// maxEvents events or cannot be split; the index of the part's bin.
int DivideAtMedians(std::vector<TreeBin>& tree, const std::vector<const std::vector<uint32_t>*>& part,
                    size_t maxEvents)
{
    const size_t n = part.size(), parameters = part.empty() ? 0 : part[0]->size();
    size_t chosen = 0;
    double widest = -1;
    for (size_t p = 0; p < parameters; ++p) {
        double sum = 0, squares = 0;
        for (const auto* row : part) sum += std::min<uint32_t>((*row)[p], 1023);
        const double mean = sum / double(n);
        for (const auto* row : part) squares += std::pow(std::min<uint32_t>((*row)[p], 1023) - mean, 2);
        const double spread = n < 2 ? 0 : std::sqrt(squares / double(n - 1));
        if (spread > widest) {
            widest = spread;
            chosen = p;
        }
    }
    // The median: the first channel where the running count reaches (n + 1) / 2.
    std::vector<size_t> counts(1024, 0);
    for (const auto* row : part) ++counts[std::min<uint32_t>((*row)[chosen], 1023)];
    uint32_t median = 0;
    for (size_t run = 0, c = 0; n > 0 && c < 1024; ++c)
        if ((run += counts[c]) >= double(n + 1) / 2) {
            median = static_cast<uint32_t>(c);
            break;
        }
    TreeBin split{chosen, std::max<uint32_t>(median, 1), -1, -1};
    std::vector<const std::vector<uint32_t>*> lower, upper;
    for (const auto* row : part) ((*row)[chosen] < split.channel ? lower : upper).push_back(row);
    auto leaf = [&tree]() {
        tree.push_back(TreeBin{});
        return static_cast<int>(tree.size()) - 1;
    };
    if (lower.empty() || upper.empty()) return leaf();
    split.lower = lower.size() < maxEvents ? leaf() : DivideAtMedians(tree, lower, maxEvents);
    split.upper = upper.size() < maxEvents ? leaf() : DivideAtMedians(tree, upper, maxEvents);
    tree.push_back(split);
    return static_cast<int>(tree.size()) - 1;
}

// Events per leaf, by the leaf's index in the tree.
std::map<int, double> CountPerLeaf(const std::vector<TreeBin>& tree, int root, const EventRows& rows)
{
    std::map<int, double> counts;
    for (size_t i = 0; i < tree.size(); ++i)
        if (tree[i].lower < 0) counts[static_cast<int>(i)] = 0;
    for (const auto& row : rows) {
        int at = root;
        while (tree[static_cast<size_t>(at)].lower >= 0)
            at = row[tree[static_cast<size_t>(at)].parameter] < tree[static_cast<size_t>(at)].channel
                     ? tree[static_cast<size_t>(at)].lower
                     : tree[static_cast<size_t>(at)].upper;
        counts[at] += 1;
    }
    return counts;
}

// The middle of a row of a list, in global coordinates.
Point ListRowPoint(RowTableView* list, SInt32 row, SInt16 across = 40)
{
    SInt32 top = -1, bottom = -1;
    for (SInt32 y = 0; y < 4000; ++y) {
        SInt32 at = -1;
        if (!list->PixelToRow(y, at) || at != row) {
            if (top >= 0) break;
            continue;
        }
        if (top < 0) top = y;
        bottom = y;
    }
    return PanePoint(list, across, static_cast<SInt16>((top + bottom) / 2));
}

std::string ListCell(RowTableView* list, SInt32 row, SInt32 column)
{
    const SString* cell = list != nullptr ? list->GetCell(row, column) : nullptr;
    return cell != nullptr ? Str(*cell) : std::string();
}

class ComparisonNotebookBatchTest : public EndToEndTest {
protected:
    // Samples of the repository's data in a new workspace; null (and the
    // test skipped or failed) when a file is missing.
    FWorkspace* WorkspaceWith(const std::vector<std::string>& files)
    {
        for (const std::string& f : files)
            if (!std::filesystem::exists(FCSPath(f.c_str()))) {
                [&]() { QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs/" + f); }();
                return nullptr;
            }
        FWorkspace* ws = NewWorkspaceWithSamples(files);
        EXPECT_NE(ws, nullptr) << "no workspace with the samples";
        if (ws != nullptr) {
            EXPECT_EQ(SampleRows(ws).size(), files.size() + 1) << "a heading and a row per file";
        }
        return ws;
    }
    // A click on a row of the samples pane, selecting it.
    void SelectRow(FWorkspace* ws, const std::string& name)
    {
        const SInt32 row = RowNamed(SampleRows(ws), name);
        ASSERT_GE(row, 0) << name << " is not in the outline";
        Hand(ClickSteps(RowPoint(ws->GetSampleWidget(), row, 130)));
    }
    // Workspace > Event Number Gate… on the sample's row, the dialog filled
    // in by typing: a population of the events first..last (counting from 1).
    void EventNumberGate(FWorkspace* ws, const std::string& sample, const std::string& name, int first, int last)
    {
        ASSERT_NO_FATAL_FAILURE(SelectRow(ws, sample));
        auto step = std::make_shared<int>(0);
        Whenever([=]() {
            LWindow* dialog = FrontModalWindow();
            if (dialog == nullptr || dialog->FindPaneByID('Frst') == nullptr) return false;
            if (!HandDone()) return false;
            QWidget* top = dialog->GetWidget()->widget->window();
            // Each field clicked, what it holds selected and typed over.
            const std::pair<PaneIDT, std::string> fields[] = {
                {'Name', name}, {'Frst', std::to_string(first)}, {'Last', std::to_string(last)}};
            const int s = (*step)++;
            if (s < 6) {
                const auto& [id, text] = fields[s / 2];
                if (s % 2 == 0) {
                    PlayHand(ClickSteps(PaneCentre(dialog->FindPaneByID(id))));
                } else {
                    QTest::keyClick(top, Qt::Key_A, Qt::ControlModifier);
                    TypeInto(top, text);
                }
                return false;
            }
            return s > 8 && ClickButtonTitled(dialog, "Create");
        }, 15000);
        ASSERT_TRUE(ChooseMenu(ws->GetWindow(), "Workspace", "Event Number Gate…"));
        ClickTriangle(ws->GetSampleWidget(), RowNamed(SampleRows(ws), sample));
        ASSERT_TRUE(RunUntil([ws, name]() { return RowNamed(SampleRows(ws), name) >= 0; }, 8000))
            << "no population " << name << " under " << sample;
    }
};

// ---- two populations compared ------------------------------------------------------------

class PopulationComparisonTest : public ComparisonNotebookBatchTest {
protected:
    // Data.001 and a second FACScan sample, read here and added to a new
    // workspace; "Early", the first 12,000 events of Data.001, and "Late",
    // the events from 3,001 on of the other, made with the event-number
    // gate dialog. Null when the files are missing.
    FWorkspace* EarlyAndLate()
    {
        FWorkspace* ws = WorkspaceWith({"Data001.fcs", "data1.fcs"});
        if (ws == nullptr) return nullptr;
        mTest = ReadIntegerFCS(FCSPath("Data001.fcs"));
        mControl = ReadIntegerFCS(FCSPath("data1.fcs"));
        EXPECT_EQ(mTest.Values("FL1-H").size(), 20949u);
        mControlEvents = mControl.Values("FL1-H").size();
        std::vector<std::string> rows = SampleRows(ws);
        std::string controlSample;
        for (size_t r = 1; r < rows.size(); ++r) {
            const std::string cell = rows[r].substr(0, rows[r].find('\t'));
            const std::string name = cell.substr(std::min(cell.find_first_not_of(' '), cell.size()));
            if (name != "Data.001") controlSample = name;
        }
        EXPECT_FALSE(controlSample.empty());
        EventNumberGate(ws, "Data.001", "Early", 1, 12000);
        EventNumberGate(ws, controlSample, "Late", 3001, static_cast<int>(mControlEvents));
        if (HasFatalFailure()) return nullptr;
        rows = SampleRows(ws);
        EXPECT_EQ(Cell(rows, RowNamed(rows, "Early"), "#Cells"), "12000");
        EXPECT_EQ(Cell(rows, RowNamed(rows, "Late"), "#Cells"), std::to_string(mControlEvents - 3000));
        return ws;
    }
    IntegerFCS mTest, mControl;
    size_t mControlEvents = 0;
};

// The first 12,000 events of Data.001 against the events from 3,001 on of a
// second FACScan sample: the window's Kolmogorov-Smirnov and chi-squared
// texts are those worked out here from the files' FL1-H channels, for each
// bin count chosen in its pop-up.
TEST_F(PopulationComparisonTest, TheWindowShowsTheStatisticsOfTheDroppedControl)
{
    FWorkspace* ws = nullptr;
    ASSERT_NO_FATAL_FAILURE(ws = EarlyAndLate());
    if (ws == nullptr) return;
    std::vector<std::string> rows = SampleRows(ws);
    const IntegerFCS& testFile = mTest;
    const IntegerFCS& controlFile = mControl;
    const size_t controlEvents = mControlEvents;

    // The population's graph, and the comparison from its Graph menu.
    GGraphWindow* graph = OpenGraphOfRow(ws, RowNamed(rows, "Early"));
    ASSERT_NE(graph, nullptr) << "a double click on the population opened no graph window";
    ASSERT_TRUE(ChooseMenu(graph, "Graph", "Platforms", "Add Comparison Analysis"));
    GComparisonWindow* window = nullptr;
    ASSERT_TRUE(RunUntil([&window]() {
        return (window = dynamic_cast<GComparisonWindow*>(LWindow::FrontWindow())) != nullptr;
    }, 8000)) << "no comparison window in front";
    RunFor(500);
    EXPECT_TRUE(RunUntil([window]() { return PaneText(window, 'Chi0') == "No control population assigned"; }, 5000))
        << PaneText(window, 'Chi0');

    // The control: "Late" dragged from the outline onto the window's drop box.
    rows = SampleRows(ws);
    Hand(DragSteps(RowPoint(ws->GetSampleWidget(), RowNamed(rows, "Late"), 110),
                   PaneCentre(window->FindPaneByID('Drop'))));
    EXPECT_TRUE(RunUntil([window]() { return PaneText(window, 'Func').find("KS:") != std::string::npos; }, 10000))
        << "no Kolmogorov-Smirnov text after the drop: " << PaneText(window, 'Func') << " / "
        << PaneText(window, 'Chi0');
    RunFor(300);
    Shot(window, "comparison-window");
    EXPECT_NE(PaneText(window, 'CtNm').find("Late"), std::string::npos) << PaneText(window, 'CtNm');

    const std::vector<double> test = Histogram256(testFile, "FL1-H", 0, 11999);
    const std::vector<double> control = Histogram256(controlFile, "FL1-H", 3000, controlEvents - 1);
    // The statistics for each bin count offered, chosen in the pop-up.
    struct Choice {
        const char* item;
        int bins;
    };
    for (const Choice& c : {Choice{nullptr, 50}, Choice{"20", 20}, Choice{"100", 100}}) {
        SCOPED_TRACE(c.bins);
        if (c.item != nullptr) {
            const std::string before = PaneText(window, 'Chi0');
            Whenever([item = std::string(c.item)]() { return ChoosePopupItem(item); }, 5000);
            Click(window->FindPaneByID('Bins'));
            RunUntil([window, before]() {
                const std::string now = PaneText(window, 'Chi0');
                return now != before && now.find("ChiSq") != std::string::npos;
            }, 8000);
            RunFor(300);
        }
        const Expected x = Compare(test, control, c.bins);
        const std::string ks = PaneText(window, 'Func'), chi = PaneText(window, 'Chi0');
        EXPECT_TRUE(ShownAs(Match(ks, R"(Max\. difference: ([-0-9.eE+]+)%)"), 100 * x.d)) << ks;
        // The intensity of the largest difference: FL1-H spans 4 decades over its 1024 channels.
        EXPECT_TRUE(ShownAs(Match(ks, R"(at intensity: ([-0-9.eE+]+))"), std::pow(10.0, 4.0 * (x.bucket * 4) / 1024)))
            << ks;
        EXPECT_EQ(Match(ks, "Probability: (.*)$"), x.band) << ks << " (lambda " << x.lambda << ")";
        EXPECT_TRUE(ShownAs(Match(chi, R"(T\(X\) = ([-0-9.eE+]+))"), x.t)) << chi << " (chi-squared " << x.chiSquared << ")";
        EXPECT_TRUE(ShownAs(Match(chi, R"(Max T Value = ([-0-9.eE+]+))"), x.tMax)) << chi;
    }

    // "Early" dropped on its own comparison: its events of even rank against
    // those of odd rank.
    rows = SampleRows(ws);
    Hand(DragSteps(RowPoint(ws->GetSampleWidget(), RowNamed(rows, "Early"), 110),
                   PaneCentre(window->FindPaneByID('Drop'))));
    EXPECT_TRUE(RunUntil([window]() { return PaneText(window, 'CtNm').find("Early") != std::string::npos; }, 8000))
        << PaneText(window, 'CtNm');
    RunFor(500);
    RunUntil([window]() { return PaneText(window, 'Func').find("KS:") != std::string::npos; }, 8000);
    Shot(window, "comparison-window-halves");
    std::vector<double> even(kBuckets, 0.0), odd(kBuckets, 0.0);
    const std::vector<uint32_t> fl1 = testFile.Values("FL1-H");
    for (size_t e = 0; e < 12000; ++e)
        (e % 2 == 1 ? even : odd)[fl1.at(e) * kBuckets / testFile.Range("FL1-H")] += 1;
    const Expected halves = Compare(even, odd, 100);
    const std::string ks = PaneText(window, 'Func'), chi = PaneText(window, 'Chi0');
    EXPECT_TRUE(ShownAs(Match(ks, R"(Max\. difference: ([-0-9.eE+]+)%)"), 100 * halves.d)) << ks;
    EXPECT_EQ(Match(ks, "Probability: (.*)$"), halves.band) << ks << " (lambda " << halves.lambda << ")";
    EXPECT_TRUE(ShownAs(Match(chi, R"(T\(X\) = ([-0-9.eE+]+))"), halves.t)) << chi;
    EXPECT_TRUE(ShownAs(Match(chi, R"(Max T Value = ([-0-9.eE+]+))"), halves.tMax)) << chi;

    // Saved in both forms and opened again: the comparison's row opens its
    // window with the same control and the same statistics.
    const std::string shown[] = {PaneText(window, 'CtNm'), ks, chi, PaneText(window, '%Pos'), PaneText(window, '%SED')};
    // File > Close in the window in front closes that window, first the
    // comparison's (the graph's stays), then the graph's.
    auto open = [](LWindow* w) {
        const std::vector<LWindow*> all = LWindow::WindowList();
        return std::find(all.begin(), all.end(), w) != all.end() && w->IsVisible();
    };
    // The comparison window brought to the front with a click on its path.
    Hand(ClickSteps(PaneCentre(window->FindPaneByID('Path'))));
    ASSERT_EQ(LWindow::FrontWindow(), window);
    ASSERT_TRUE(ChooseMenu(window, "File", "Close"));
    EXPECT_TRUE(RunUntil([&]() { return !open(window); }, 5000)) << "the comparison window stayed open";
    EXPECT_TRUE(open(graph)) << "File > Close in the comparison window closed the graph window behind it";
    if (open(graph)) {
        graph->Select();
        RunFor(100);
        ASSERT_TRUE(ChooseMenu(graph, "File", "Close"));
        EXPECT_TRUE(RunUntil([&]() { return !open(graph); }, 5000)) << "the graph window stayed open";
    }
    const std::string binary = OutDir() + "/Compared.qn", xml = OutDir() + "/Compared.xml";
    ws->GetWindow()->Select();
    RunFor(100);
    ASSERT_TRUE(ChooseWithFile(ws->GetWindow(), "File", "Save As…", binary));
    ASSERT_TRUE(RunUntil([&binary]() { return std::filesystem::exists(binary); }, 10000)) << "nothing written";
    ASSERT_TRUE(ChooseWithFile(ws->GetWindow(), "File", "Save As XML", xml));
    ASSERT_TRUE(RunUntil([&xml]() { return std::filesystem::exists(xml); }, 10000)) << "nothing written";
    RunFor(300);
    ASSERT_TRUE(CloseWorkspace(ws));
    for (const std::string& path : {binary, xml}) {
        SCOPED_TRACE(path);
        FWorkspace* opened = OpenWorkspaceFile(path, 2);
        ASSERT_NE(opened, nullptr);
        // Rows closed when saved are opened by hand down to the comparison.
        for (const char* parent : {"Data.001", "Early"})
            if (RowNamed(SampleRows(opened), "Population Comparison") < 0 && RowNamed(SampleRows(opened), parent) >= 0) {
                ClickTriangle(opened->GetSampleWidget(), RowNamed(SampleRows(opened), parent));
                RunFor(200);
            }
        const SInt32 row = RowNamed(SampleRows(opened), "Population Comparison");
        ASSERT_GE(row, 0) << "no comparison in the outline";
        Hand({{HandStep::DoubleClick, RowPoint(opened->GetSampleWidget(), row), 30}});
        GComparisonWindow* again = nullptr;
        ASSERT_TRUE(RunUntil([&again]() {
            return (again = dynamic_cast<GComparisonWindow*>(LWindow::FrontWindow())) != nullptr;
        }, 8000)) << "a double click on the comparison opened no window";
        RunUntil([again]() { return PaneText(again, 'Func').find("KS:") != std::string::npos; }, 8000);
        RunFor(300);
        const std::string now[] = {PaneText(again, 'CtNm'), PaneText(again, 'Func'), PaneText(again, 'Chi0'),
                                   PaneText(again, '%Pos'), PaneText(again, '%SED')};
        for (size_t i = 0; i < std::size(now); ++i) EXPECT_EQ(now[i], shown[i]);
        // Its File > Close closes it, not the workspace it was opened from.
        const size_t workspaces = mApp->GetWorkspaceList().size();
        ASSERT_TRUE(ChooseMenu(again, "File", "Close"));
        EXPECT_TRUE(RunUntil([&]() { return !open(again); }, 5000)) << "the comparison window stayed open";
        ASSERT_EQ(mApp->GetWorkspaceList().size(), workspaces) << "File > Close in the comparison closed the workspace";
        ASSERT_TRUE(CloseWorkspace(opened));
    }
}


// On the comparison window's second tab, FSC-H and SSC-H picked on the
// parameter grid: the probability-binning T(X) of "Early" against the
// dropped "Late" and the number of bins are those of a tree of the
// control's events built here.
TEST_F(PopulationComparisonTest, TheManyParametersTabComparesOnATreeOfTheControl)
{
    FWorkspace* ws = nullptr;
    ASSERT_NO_FATAL_FAILURE(ws = EarlyAndLate());
    if (ws == nullptr) return;
    GGraphWindow* graph = OpenGraphOfRow(ws, RowNamed(SampleRows(ws), "Early"));
    ASSERT_NE(graph, nullptr);
    ASSERT_TRUE(ChooseMenu(graph, "Graph", "Platforms", "Add Comparison Analysis"));
    GComparisonWindow* window = nullptr;
    ASSERT_TRUE(RunUntil([&window]() {
        return (window = dynamic_cast<GComparisonWindow*>(LWindow::FrontWindow())) != nullptr;
    }, 8000));
    RunFor(300);
    Hand(DragSteps(RowPoint(ws->GetSampleWidget(), RowNamed(SampleRows(ws), "Late"), 110),
                   PaneCentre(window->FindPaneByID('Drop'))));
    ASSERT_TRUE(RunUntil([window]() { return PaneText(window, 'CtNm').find("Late") != std::string::npos; }, 8000));
    // The second tab, then the first two parameters' buttons.
    QWidget* top = window->GetWidget()->widget->window();
    bool tabbed = false;
    for (QTabBar* bar : top->findChildren<QTabBar*>())
        for (int t = 0; t < bar->count(); ++t)
            if (bar->tabText(t) == "Many parameters") {
                QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(t).center());
                tabbed = true;
            }
    ASSERT_TRUE(tabbed) << "no tab Many parameters";
    RunFor(500);
    for (PaneIDT id : {PaneIDT('Btn0'), PaneIDT('Btn1')}) {
        LPane* button = window->FindPaneByID(id);
        ASSERT_NE(button, nullptr);
        Click(button);
        RunFor(200);
    }
    ASSERT_TRUE(RunUntil([window]() { return PaneText(window, 'Chi1').find("#Bins") != std::string::npos; }, 20000))
        << PaneText(window, 'Chi1');
    RunFor(300);
    Shot(window, "comparison-many-parameters");

    const std::vector<std::string> parameters = {"FSC-H", "SSC-H"};
    const EventRows control = ScaledRows(mControl, parameters, 3000, mControlEvents - 1);
    const EventRows test = ScaledRows(mTest, parameters, 0, 11999);
    const double nc = double(control.size()), nt = double(test.size());
    const size_t desired = 300;  // a new comparison's bin count
    std::vector<const std::vector<uint32_t>*> all;
    for (const auto& row : control) all.push_back(&row);
    std::vector<TreeBin> tree;
    const int root = DivideAtMedians(tree, all, static_cast<size_t>(std::max(nc / desired, 5.0)));
    const std::map<int, double> c = CountPerLeaf(tree, root, control), t = CountPerLeaf(tree, root, test);
    double chi = 0;
    for (const auto& [leaf, count] : t) {
        const double a = count / nt, b = c.at(leaf) / nc;
        if (a + b > 0) chi += (a - b) * (a - b) / (a + b);
    }
    const double bins = double(c.size()), m = std::min(nt, nc);
    const double tx = std::max(0.0, (chi - bins / m) / (std::sqrt(bins) / m));
    const double tMax = (2 - bins / m) / (std::sqrt(bins) / m);
    const std::string text = PaneText(window, 'Chi1');
    EXPECT_EQ(Match(text, R"(#Bins = ([0-9]+))"), std::to_string(c.size())) << text;
    EXPECT_TRUE(ShownAs(Match(text, R"(T\(X\) = ([-0-9.eE+]+))"), tx)) << text << " (chi-squared " << chi << ")";
    EXPECT_TRUE(ShownAs(Match(text, R"(Max T Value = ([-0-9.eE+]+))"), tMax)) << text;
}

// "Early" and "Late" dropped into the multi-sample window's list, "Late"
// flagged as the control and FSC-H and FL1-H ticked: Compare shows each
// row's probability-binning chi-squared and T(X) against the control, as a
// tree of median splits worked out here from the files gives them.
TEST_F(PopulationComparisonTest, TheMultiSampleWindowComparesDroppedPopulationsWithTheControl)
{
    FWorkspace* ws = nullptr;
    ASSERT_NO_FATAL_FAILURE(ws = EarlyAndLate());
    if (ws == nullptr) return;
    ASSERT_TRUE(ChooseMenu(ws->GetWindow(), "Workspace", "Multi-Sample Comparison…"));
    LWindow* window = nullptr;
    ASSERT_TRUE(RunUntil([&window]() { return (window = WindowTitled("Multi-Sample Comparison")) != nullptr; }, 5000))
        << "no Multi-Sample Comparison window";
    RunFor(300);
    auto* list = dynamic_cast<RowTableView*>(window->FindPaneByID('Tabl'));
    ASSERT_NE(list, nullptr);
    for (const char* population : {"Early", "Late"}) {
        const std::vector<std::string> rows = SampleRows(ws);
        Hand(DragSteps(RowPoint(ws->GetSampleWidget(), RowNamed(rows, population), 110), PaneCentre(list)));
        RunFor(200);
    }
    ASSERT_NE(ListCell(list, 1, 0).find("Early"), std::string::npos) << "row 1: " << ListCell(list, 1, 0);
    ASSERT_NE(ListCell(list, 2, 0).find("Late"), std::string::npos) << "row 2: " << ListCell(list, 2, 0);
    EXPECT_EQ(ListCell(list, 3, 0), "") << "two rows";

    // "Late" selected and flagged; the two parameters' boxes ticked.
    Hand(ClickSteps(ListRowPoint(list, 2)));
    Click(window->FindPaneByID('SSel'));
    const std::vector<std::string> parameters = {"FSC-H", "FL1-H"};
    for (const std::string& name : parameters) {
        LPane* box = nullptr;
        for (PaneIDT id = 'Prm0'; id < 'Prm0' + 40 && box == nullptr; ++id)
            if (LPane* pane = window->FindPaneByID(id); pane != nullptr && PaneText(window, id).rfind(name, 0) == 0)
                box = pane;
        ASSERT_NE(box, nullptr) << "no box for " << name;
        Click(box);
    }
    LPane* compare = window->FindPaneByID('Comp');
    ASSERT_NE(compare, nullptr);
    EXPECT_TRUE(compare->IsEnabled()) << "Compare is off with a control and two parameters";
    Click(compare);
    ASSERT_TRUE(RunUntil([list]() { return !ListCell(list, 1, 1).empty() && !ListCell(list, 2, 2).empty(); }, 20000))
        << "no values after Compare";
    RunFor(200);
    Shot(window, "multi-sample-comparison");

    // The tree of the control's events, at least 5 events a bin on average.
    const size_t nc = mControlEvents - 3000;
    const size_t bins = std::min<size_t>(1000, nc / 5);
    const EventRows control = ScaledRows(mControl, parameters, 3000, mControlEvents - 1);
    std::vector<const std::vector<uint32_t>*> all;
    for (const auto& row : control) all.push_back(&row);
    std::vector<TreeBin> tree;
    const int root = DivideAtMedians(tree, all, nc / bins);
    const std::map<int, double> pooled = CountPerLeaf(tree, root, control);
    const double leaves = double(pooled.size());
    struct Row {
        SInt32 row;
        EventRows events;
    };
    const Row rows[] = {{1, ScaledRows(mTest, parameters, 0, 11999)}, {2, control}};
    for (const Row& r : rows) {
        SCOPED_TRACE(ListCell(list, r.row, 0));
        const std::map<int, double> counts = CountPerLeaf(tree, root, r.events);
        const double n = double(r.events.size());
        double chi = 0;
        for (const auto& [leaf, count] : counts) {
            const double a = count / n, b = pooled.at(leaf) / double(nc);
            if (a + b > 0) chi += (a - b) * (a - b) / (a + b);
        }
        const double m = std::min(n, double(nc));
        const double t = std::max(0.0, (chi - leaves / m) / (std::sqrt(leaves) / m));
        // The control against itself: its fractions, held in single
        // precision, are worked out two ways, so 0 may come out a hair above.
        EXPECT_TRUE(ShownAs(ListCell(list, r.row, 1), chi, 1e-9)) << leaves << " bins";
        EXPECT_TRUE(ShownAs(ListCell(list, r.row, 2), t)) << leaves << " bins";
    }

    // Copy Table: the rows as shown, cells between tabs, a return after each.
    LPane* copy = window->FindPaneByID('Copy');
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->IsEnabled()) << "Copy Table is off after Compare";
    QGuiApplication::clipboard()->clear();
    Click(copy);
    std::string expected;
    for (SInt32 row = 1; row <= 2; ++row)
        expected += ListCell(list, row, 0) + "\t" + ListCell(list, row, 1) + "\t" + ListCell(list, row, 2) + "\r";
    std::string copied;
    EXPECT_TRUE(RunUntil([&copied]() { return !(copied = QGuiApplication::clipboard()->text().toStdString()).empty(); }, 3000))
        << "nothing on the clipboard";
    std::replace(copied.begin(), copied.end(), '\n', '\r');
    EXPECT_EQ(copied, MacRomanToUTF8(expected));
}

// ---- calibration from a population's peaks ------------------------------------------------

// The known values of the peaks typed in a row, Tab between the fields, as
// a person fills a column of fields: each lands in its own peak's field.
TEST_F(ComparisonNotebookBatchTest, CalibrationValuesTypedWithTabReachEachPeak)
{
    FWorkspace* ws = WorkspaceWith({"Data001.fcs"});
    if (ws == nullptr) return;
    ASSERT_NO_FATAL_FAILURE(SelectRow(ws, "Data.001"));
    const std::vector<std::string> values = {"10", "250", "800"};
    auto typed = std::make_shared<std::vector<std::string>>();
    auto step = std::make_shared<int>(0);
    Whenever([=]() {
        LWindow* dialog = FrontModalWindow();
        if (dialog == nullptr || !HandDone()) return false;
        if (dialog->FindPaneByID('CPop') != nullptr) {
            ClickButtonTitled(dialog, "From Population Peaks…");
            return false;
        }
        if (dialog->FindPaneByID('Pek1') == nullptr) return false;
        QWidget* top = dialog->GetWidget()->widget->window();
        switch ((*step)++) {
        case 0: PlayHand(ClickSteps(PaneCentre(dialog->FindPaneByID('Pek1')))); return false;
        case 1:
            for (size_t i = 0; i < values.size(); ++i) {
                if (i > 0) QTest::keyClick(top, Qt::Key_Tab);
                TypeInto(top, values[i]);
            }
            return false;
        case 2: return false;
        default:
            for (PaneIDT id = 'Pek1'; id < 'Pek1' + static_cast<PaneIDT>(values.size()); ++id)
                typed->push_back(PaneText(dialog, id));
            return ClickButtonTitled(dialog, "Cancel");
        }
    }, 15000);
    ASSERT_TRUE(ChooseMenu(ws->GetWindow(), "Parameters", "Define Calibration…"));
    ASSERT_TRUE(RunUntil([typed]() { return !typed->empty() && FrontModalWindow() == nullptr; }, 15000))
        << "the peaks' dialog did not come";
    EXPECT_EQ(*typed, values);
}

// ---- the proliferation window ----------------------------------------------------------------

// The proliferation platform chosen from the outline's context menu: its
// window comes to the front and its File > Close closes it, leaving the
// workspace open.
TEST_F(ComparisonNotebookBatchTest, AProliferationWindowFromTheOutlineClosesByItself)
{
    FWorkspace* ws = WorkspaceWith({"Data001.fcs"});
    if (ws == nullptr) return;
    ASSERT_NO_FATAL_FAILURE(SelectRow(ws, "Data.001"));
    Whenever([]() { return ChoosePopupItem("Add Proliferation Analysis"); }, 5000);
    Hand({{HandStep::RightClick, RowPoint(ws->GetSampleWidget(), RowNamed(SampleRows(ws), "Data.001"), 130), 30}});
    LWindow* window = nullptr;
    ASSERT_TRUE(RunUntil([&window]() { return (window = WindowTitled("Data.001: Proliferation")) != nullptr; }, 8000))
        << "no proliferation window";
    RunFor(300);
    EXPECT_EQ(LWindow::FrontWindow(), window);
    const size_t workspaces = mApp->GetWorkspaceList().size();
    // Were the workspace asked to close instead, it is kept.
    auto asked = std::make_shared<int>(0);
    Whenever([asked]() {
        LWindow* question = FrontModalWindow();
        if (question == nullptr || question->FindPaneByID('DSav') == nullptr) return false;
        ++*asked;
        return ClickButtonTitled(question, "Cancel");
    }, 8000);
    ASSERT_TRUE(ChooseMenu(window, "File", "Close"));
    EXPECT_TRUE(RunUntil([]() { return WindowTitled("Data.001: Proliferation") == nullptr; }, 5000))
        << "the proliferation window stayed open";
    EXPECT_EQ(mApp->GetWorkspaceList().size(), workspaces) << "File > Close in the proliferation window closed the workspace";
    EXPECT_EQ(*asked, 0) << "File > Close in the proliferation window asked to save the workspace";
}

// ---- the notebook ------------------------------------------------------------------------

class NotebookTest : public ComparisonNotebookBatchTest {
protected:
    // The workspace window's Notebook button: the notebook's window, or null.
    LWindow* OpenNotebook(FWorkspace* ws)
    {
        LPane* button = ws->GetWindow()->FindPaneByID('PsiB');
        EXPECT_NE(button, nullptr) << "no Notebook button";
        if (button == nullptr) return nullptr;
        Click(button);
        LWindow* book = nullptr;
        RunUntil([&book, ws]() {
            book = LWindow::FrontWindow();
            return book != nullptr && book != ws->GetWindow() && book->FindPaneByID('BLst') != nullptr;
        }, 5000);
        RunFor(200);
        return book != nullptr && book->FindPaneByID('BLst') != nullptr ? book : nullptr;
    }
    static RowTableView* List(LWindow* book) { return dynamic_cast<RowTableView*>(book->FindPaneByID('BLst')); }
    static std::string ListCell(LWindow* book, SInt32 row, SInt32 column)
    {
        return ::ListCell(List(book), row, column);
    }
    static Point ListRowPoint(LWindow* book, SInt32 row) { return ::ListRowPoint(List(book), row); }
    // The entry's row clicked and its Save button pressed, the file dialog
    // answered with stem: the bytes of the file written (of whatever
    // extension the notebook gave it); empty when none was written.
    std::string SaveEntry(LWindow* book, SInt32 row, const std::string& stem)
    {
        Hand(ClickSteps(ListRowPoint(book, row)));
        RunFor(100);
        AnswerFileDialogAfterNotices(stem);
        Click(book->FindPaneByID('Save'));
        std::string written;
        RunUntil([&stem, &written]() {
            const std::filesystem::path folder = std::filesystem::path(stem).parent_path();
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                if (entry.path().string().rfind(stem, 0) == 0) written = entry.path().string();
            return !written.empty();
        }, 8000);
        RunFor(300);
        return written.empty() ? std::string() : FileBytes(written);
    }
};

// Keys typed one by one, those beyond ASCII as a keyboard with them sends
// them: the key of the character and its text.
void TypeKeys(QWidget* widget, const std::string& utf8)
{
    for (const QChar c : QString::fromStdString(utf8)) {
        if (c.unicode() < 0x80) {
            QTest::keyClicks(widget, QString(c));
        } else {
            const auto key = static_cast<Qt::Key>(c.toUpper().unicode());
            QTest::sendKeyEvent(QTest::Press, widget, key, QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, widget, key, QString(c), Qt::NoModifier);
        }
    }
}

std::string Lines(std::string text)
{
    std::replace(text.begin(), text.end(), '\r', '\n');
    return text;
}

// A text entry typed key by key into the notebook's name dialog is in the
// notebook of the workspace saved as binary and as XML and opened again.
TEST_F(NotebookTest, ATextTypedIntoTheNotebookIsThereAfterSaveAndOpen)
{
    FWorkspace* ws = WorkspaceWith({"Data001.fcs"});
    if (ws == nullptr) return;
    LWindow* book = OpenNotebook(ws);
    ASSERT_NE(book, nullptr) << "the Notebook button opened no notebook window";
    EXPECT_EQ(ListCell(book, 0, 0), "") << "a new workspace's notebook is empty";

    const std::string name = "Observations", comments = "Day 3, tube 1";
    // Characters beyond ASCII and those XML marks up, as a scientist writes them.
    const std::string line1 = "Lymphocytes look tight: 7 µm, CV < 3% & café-au-lait.",
                      line2 = "Repeat FL1 with new gain.";
    // New Text: the name dialog, each field clicked and typed into, then Add.
    auto step = std::make_shared<int>(0);
    auto typing = std::make_shared<bool>(false);
    Whenever([=]() {
        LWindow* dialog = FrontModalWindow();
        // A slow machine can run this again from inside a key's handling:
        // the steps then raced ahead and Add took half a line.
        if (dialog == nullptr || dialog->FindPaneByID('Text') == nullptr || !HandDone() || *typing) return false;
        QWidget* top = dialog->GetWidget()->widget->window();
        struct Busy {
            bool& flag;
            ~Busy() { flag = false; }
        } busy{*typing = true};
        switch ((*step)++) {
        case 0: PlayHand(ClickSteps(PaneCentre(dialog->FindPaneByID('Name')))); return false;
        case 1:
            QTest::keyClick(top, Qt::Key_A, Qt::ControlModifier);
            TypeInto(top, name);
            return false;
        case 2: PlayHand(ClickSteps(PaneCentre(dialog->FindPaneByID('Comm')))); return false;
        case 3: TypeInto(top, comments); return false;
        case 4: PlayHand(ClickSteps(PaneCentre(dialog->FindPaneByID('Text')))); return false;
        case 5:
            TypeKeys(top, line1);
            QTest::keyClick(top, Qt::Key_Return);
            TypeInto(top, line2);
            return false;
        default: {
            // Typed keys reach the fields through the program's own queue:
            // Add waits until the whole text has landed.
            auto* text = dynamic_cast<LTextEditView*>(dialog->FindPaneByID('Text'));
            const bool landed = text != nullptr && Lines(MacRomanToUTF8(text->GetText())) == line1 + "\n" + line2;
            return *step > 8 && landed && ClickButtonTitled(dialog, "Add");
        }
        }
    }, 15000);
    Click(book->FindPaneByID('NTxt'));
    ASSERT_TRUE(RunUntil([book, &name]() { return ListCell(book, 0, 0) == name; }, 10000))
        << "no entry " << name << " in the list: " << ListCell(book, 0, 0);
    RunFor(300);
    Shot(book, "notebook-entry");
    EXPECT_TRUE(ws->IsModified());

    // Data.001's graph added from its window's Graph menu, the name accepted.
    GGraphWindow* graph = OpenGraphOfRow(ws, RowNamed(SampleRows(ws), "Data.001"));
    ASSERT_NE(graph, nullptr);
    Whenever([]() {
        LWindow* dialog = FrontModalWindow();
        return dialog != nullptr && dialog->FindPaneByID('AddS') != nullptr && ClickButtonTitled(dialog, "Add");
    }, 8000);
    ASSERT_TRUE(ChooseMenu(graph, "Graph", "Add to Notebook"));
    ASSERT_TRUE(RunUntil([book]() { return !ListCell(book, 1, 0).empty(); }, 8000)) << "no picture entry";
    const std::string pictureName = ListCell(book, 1, 0);
    ASSERT_TRUE(ChooseMenu(graph, "File", "Close"));
    RunUntil([graph]() { return LWindow::FrontWindow() != graph; }, 3000);
    // The picture as the notebook's Save writes it, to compare with the one read back.
    const std::string pictureBefore = SaveEntry(book, 1, OutDir() + "/picture-before");
    EXPECT_FALSE(pictureBefore.empty()) << "the notebook saved no picture";

    const std::string binary = OutDir() + "/Book.qn", xml = OutDir() + "/Book.xml";
    ws->GetWindow()->Select();
    RunFor(100);
    ASSERT_TRUE(ChooseWithFile(ws->GetWindow(), "File", "Save As…", binary));
    ASSERT_TRUE(RunUntil([&binary]() { return std::filesystem::exists(binary); }, 10000)) << "nothing written";
    ASSERT_TRUE(ChooseWithFile(ws->GetWindow(), "File", "Save As XML", xml));
    ASSERT_TRUE(RunUntil([&xml]() { return std::filesystem::exists(xml); }, 10000)) << "nothing written";
    RunFor(300);
    ASSERT_TRUE(CloseWorkspace(ws));

    for (const std::string& path : {binary, xml}) {
        SCOPED_TRACE(path);
        FWorkspace* opened = OpenWorkspaceFile(path, 1);
        ASSERT_NE(opened, nullptr) << "File > Open… opened no workspace";
        LWindow* again = OpenNotebook(opened);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(ListCell(again, 0, 0), name);
        EXPECT_EQ(ListCell(again, 1, 0), pictureName);
        EXPECT_EQ(ListCell(again, 2, 0), "") << "two entries, not more";
        const std::string stem = OutDir() + "/picture-" + std::filesystem::path(path).extension().string().substr(1);
        EXPECT_EQ(SaveEntry(again, 1, stem), pictureBefore) << "the picture came back changed";
        LPane* print = again->FindPaneByID('Prin');
        ASSERT_NE(print, nullptr);
        EXPECT_TRUE(print->IsEnabled()) << "a picture entry prints";
        Hand(ClickSteps(ListRowPoint(again, 0)));
        EXPECT_FALSE(print->IsEnabled()) << "a text entry does not print";
        // A double click on the row opens the entry for editing, with what was typed.
        auto seen = std::make_shared<std::vector<std::string>>();
        Whenever([seen]() {
            LWindow* dialog = FrontModalWindow();
            if (dialog == nullptr || dialog->FindPaneByID('Text') == nullptr) return false;
            auto* text = dynamic_cast<LTextEditView*>(dialog->FindPaneByID('Text'));
            auto* comm = dynamic_cast<LTextEditView*>(dialog->FindPaneByID('Comm'));
            // The fields hold the program's own Mac Roman bytes.
            *seen = {PaneText(dialog, 'Name'), comm != nullptr ? MacRomanToUTF8(comm->GetText()) : "?",
                     text != nullptr ? MacRomanToUTF8(text->GetText()) : "?"};
            return ClickButtonTitled(dialog, "Cancel");
        }, 8000);
        Hand({{HandStep::DoubleClick, ListRowPoint(again, 0), 30}});
        EXPECT_TRUE(RunUntil([seen]() { return !seen->empty() && FrontModalWindow() == nullptr; }, 8000))
            << "a double click on the entry opened no dialog";
        Shot(again, std::filesystem::path(path).extension().string().substr(1) + "-notebook-reopened");
        ASSERT_EQ(seen->size(), 3u);
        EXPECT_EQ((*seen)[0], name);
        EXPECT_EQ(Lines((*seen)[1]), comments);
        EXPECT_EQ(Lines((*seen)[2]), line1 + "\n" + line2);
        ASSERT_TRUE(CloseWorkspace(opened));
    }
}

// ---- a layout batched into web pages ------------------------------------------------------

// The width and height of a picture file read from its own header: PNG's
// IHDR chunk or a JPEG's start-of-frame segment; zeros when the file is
// neither kind.
std::pair<uint32_t, uint32_t> PictureSize(const std::string& path, const std::string& kind)
{
    const std::string bytes = FileBytes(path);
    auto byte = [&bytes](size_t at) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])); };
    auto be16 = [&byte](size_t at) { return byte(at) << 8 | byte(at + 1); };
    if (kind == "PNG") {
        if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || bytes.compare(12, 4, "IHDR") != 0)
            return {0, 0};
        return {be16(16) << 16 | be16(18), be16(20) << 16 | be16(22)};
    }
    if (bytes.size() < 4 || byte(0) != 0xFF || byte(1) != 0xD8) return {0, 0};
    for (size_t at = 2; at + 9 < bytes.size() && byte(at) == 0xFF;) {
        const uint32_t marker = byte(at + 1);
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return {be16(at + 7), be16(at + 5)};
        at += 2 + be16(at + 2);
    }
    return {0, 0};
}

// %XX of a link back to the byte it stands for.
std::string Unescaped(const std::string& link)
{
    std::string out;
    for (size_t i = 0; i < link.size(); ++i) {
        if (link[i] == '%' && i + 2 < link.size()) {
            out += static_cast<char>(std::stoi(link.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += link[i];
        }
    }
    return out;
}

// The text an HTML text stands for: character references back to UTF-8.
std::string HtmlText(const std::string& html)
{
    static const std::map<std::string, std::string> named = {
        {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"#39", "'"}};
    std::string out;
    for (size_t i = 0; i < html.size(); ++i) {
        const size_t end = html[i] == '&' ? html.find(';', i) : std::string::npos;
        if (end == std::string::npos) {
            out += html[i];
            continue;
        }
        const std::string name = html.substr(i + 1, end - i - 1);
        if (auto it = named.find(name); it != named.end()) {
            out += it->second;
        } else if (name.size() > 1 && name[0] == '#') {
            out += QString(QChar(static_cast<char16_t>(std::stoi(name.substr(1))))).toStdString();
        } else {
            out += html.substr(i, end - i + 1);
        }
        i = end;
    }
    return out;
}

class BatchToWebPagesTest : public ComparisonNotebookBatchTest {
protected:
    // Three FACScan samples in a new workspace and Data.001's graph copied
    // and pasted on the layout editor's page: the editor's window, or null.
    // Keeps the samples' names in the outline's order, the workspace's
    // title and the bounds of all the page's items (the graph and its
    // legend: a panel is as large as all of it).
    LWindow* LayoutWithGraph()
    {
        FWorkspace* ws = WorkspaceWith({"Data001.fcs", "data1.fcs", "3FITC_4PE_004.fcs"});
        if (ws == nullptr) return nullptr;
        mWorkspace = ws;
        for (const std::string& row : SampleRows(ws)) {
            const std::string name = row.substr(0, row.find('\t'));
            mSamples.push_back(name.substr(std::min(name.find_first_not_of(' '), name.size())));
        }
        mSamples.erase(mSamples.begin());  // the heading
        Str255 title;
        ws->GetWindow()->GetDescriptor(title);
        mWorkspaceTitle.assign(reinterpret_cast<const char*>(title + 1), title[0]);

        GGraphWindow* graph = OpenGraphOfRow(ws, RowNamed(SampleRows(ws), "Data.001"));
        EXPECT_NE(graph, nullptr);
        if (graph == nullptr) return nullptr;
        EXPECT_TRUE(ChooseMenu(graph, "Edit", "Copy With gates"));
        EXPECT_TRUE(ChooseMenu(graph, "File", "Close"));
        RunUntil([]() { return dynamic_cast<GGraphWindow*>(LWindow::FrontWindow()) == nullptr; }, 3000);
        Click(ws->GetWindow()->FindPaneByID('Layo'));
        LWindow* layout = nullptr;
        if (!RunUntil([ws, &layout]() {
                layout = LWindow::FrontWindow();
                return layout != nullptr && layout != ws->GetWindow() && layout->FindPaneByID('Btch') != nullptr;
            }, 5000)) {
            ADD_FAILURE() << "the Layout Editor button opened no window";
            return nullptr;
        }
        Hand(ClickSteps(PanePoint(layout, 400, 300)));
        EXPECT_TRUE(ChooseMenu(layout, "Edit", "Paste"));
        RunFor(500);
        ObDrawList& items = ws->GetLayoutEditor()->GetLayoutView()->Objects();
        EXPECT_GE(items.Count(), 1) << "the graph did not reach the page";
        if (items.Count() < 1) return nullptr;
        mBounds = items.At(1)->GetBounds();
        for (ArrayIndexT i = 2; i <= items.Count(); ++i) {
            const Rect r = items.At(i)->GetBounds();
            mBounds = Rect{std::min(mBounds.top, r.top), std::min(mBounds.left, r.left),
                           std::max(mBounds.bottom, r.bottom), std::max(mBounds.right, r.right)};
        }
        return layout;
    }
    FWorkspace* mWorkspace = nullptr;
    std::vector<std::string> mSamples;
    std::string mWorkspaceTitle;
    Rect mBounds{};

    // Edit > Preferences...: on the Graphs tab the web pictures' format chosen, then OK.
    void ChooseWebPictureFormat(const std::string& item)
    {
        auto step = std::make_shared<int>(0);
        Whenever([step, item]() {
            LWindow* dialog = FrontModalWindow();
            if (dialog == nullptr || dialog->FindPaneByID('HFmt') == nullptr || !HandDone()) return false;
            QWidget* top = dialog->GetWidget()->widget->window();
            switch ((*step)++) {
            case 0:
                for (QTabBar* bar : top->findChildren<QTabBar*>())
                    for (int t = 0; t < bar->count(); ++t)
                        if (bar->tabText(t) == "Graphs")
                            QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(t).center());
                return false;
            case 1:
                Whenever([item]() { return ChoosePopupItem(item); }, 5000);
                PlayHand(ClickSteps(PaneCentre(dialog->FindPaneByID('HFmt'))));
                return false;
            default: return *step > 4 && ClickButtonTitled(dialog, "OK");
            }
        }, 15000);
        ASSERT_TRUE(ChooseMenu(nullptr, "Edit", "Preferences..."));
        ASSERT_TRUE(RunUntil([]() { return FrontModalWindow() == nullptr; }, 15000)) << "the preferences stayed open";
        RunFor(200);
    }
    // The layout's Batch… button, Web pages chosen and the folder's name
    // typed in the options, then the parent folder chosen: the new folder.
    std::string BatchToWebPages(LWindow* layout, const std::string& name)
    {
        auto step = std::make_shared<int>(0);
        const std::string parent = OutDir();
        Whenever([step, name, parent]() {
            if (LWindow* dialog = FrontModalWindow(); dialog != nullptr && dialog->FindPaneByID('Html') != nullptr) {
                if (!HandDone()) return false;
                QWidget* top = dialog->GetWidget()->widget->window();
                switch ((*step)++) {
                case 0: PlayHand(ClickSteps(PaneCentre(dialog->FindPaneByID('Html')))); return false;
                case 1: PlayHand(ClickSteps(PaneCentre(dialog->FindPaneByID('Name')))); return false;
                case 2:
                    QTest::keyClick(top, Qt::Key_A, Qt::ControlModifier);
                    TypeKeys(top, name);
                    return false;
                default:
                    if (*step > 5) ClickButtonTitled(dialog, "Create");
                    return false;
                }
            }
            return *step > 5 && AnswerFileDialog(parent);
        }, 20000);
        std::vector<std::filesystem::path> before;
        for (const auto& entry : std::filesystem::directory_iterator(parent)) before.push_back(entry.path());
        Click(layout->FindPaneByID('Btch'));
        // The folder the batch made: the one new in the parent.
        std::string folder;
        EXPECT_TRUE(RunUntil([&]() {
            for (const auto& entry : std::filesystem::directory_iterator(parent))
                if (std::find(before.begin(), before.end(), entry.path()) == before.end()) folder = entry.path().string();
            return !folder.empty() && FileBytes(folder + "/index.html").find("</html>") != std::string::npos;
        }, 30000)) << "no finished index.html in a new folder of " << parent;
        RunFor(300);
        return folder;
    }
};

// A page with Data.001's graph, batched over the samples of All Samples to
// web pages, once in JPEG and twice in PNG: a folder with index.html
// showing one picture per sample in the outline's order, each named after
// its sample and as large as the page's items.
TEST_F(BatchToWebPagesTest, ALayoutBatchedToWebPagesWritesAPicturePerSample)
{
    LWindow* layout = nullptr;
    ASSERT_NO_FATAL_FAILURE(layout = LayoutWithGraph());
    if (layout == nullptr) return;
    const std::vector<std::string>& samples = mSamples;
    const std::string& workspaceTitle = mWorkspaceTitle;
    const Rect bounds = mBounds;

    struct Format {
        const char* menuItem;  // chosen in the preferences first; null keeps the format as it is
        const char* kind;
        const char* extension;
        const char* folder;    // the name typed for the output
    };
    const Format formats[] = {
        // Chosen each time: the preferences outlive a test within the run.
        {"JPEG", "JPEG", ".jpg", "Pages"},
        {"PNG", "PNG", ".png", "PNG Pages"},
        // A name with letters beyond ASCII and characters HTML marks up.
        {nullptr, "PNG", ".png", "Résumé & <Day 3>"},
    };
    for (const Format& f : formats) {
        SCOPED_TRACE(f.folder);
        if (f.menuItem != nullptr) {
            ASSERT_NO_FATAL_FAILURE(ChooseWebPictureFormat(f.menuItem));
        }
        const std::string folder = BatchToWebPages(layout, f.folder);
        ASSERT_FALSE(folder.empty());
        Shot(layout, std::string("batch-layout-") + f.kind);
        const std::string page = FileBytes(folder + "/index.html");
        EXPECT_EQ(HtmlText(Match(page, "<title>(.*)</title>")), workspaceTitle + " - " + f.folder) << page;
        // The pictures in the page's order, each a file of the folder.
        std::vector<std::string> pictures;
        const std::regex tag(R"re(<IMG src = "([^"]+)")re");
        for (auto it = std::sregex_iterator(page.begin(), page.end(), tag); it != std::sregex_iterator(); ++it)
            pictures.push_back(Unescaped((*it)[1].str()));
        ASSERT_EQ(pictures.size(), samples.size()) << page;
        size_t written = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) written += entry.is_regular_file() ? 1 : 0;
        EXPECT_EQ(written, samples.size() + 1) << "index.html and a picture per sample";
        for (size_t i = 0; i < pictures.size(); ++i) {
            SCOPED_TRACE(pictures[i]);
            // Named after the panel: the sample's place in the group and its name.
            EXPECT_EQ(pictures[i].rfind(std::to_string(i + 1), 0), 0u);
            EXPECT_NE(pictures[i].find(samples[i]), std::string::npos) << "not named after " << samples[i];
            EXPECT_EQ(std::filesystem::path(pictures[i]).extension(), f.extension);
            const auto [width, height] = PictureSize(folder + "/" + pictures[i], f.kind);
            EXPECT_EQ(width, static_cast<uint32_t>(bounds.right - bounds.left)) << "not a " << f.kind << " of the page's size";
            EXPECT_EQ(height, static_cast<uint32_t>(bounds.bottom - bounds.top));
            // A graph on white compresses well without loss: far fewer bytes than its pixels.
            if (std::string(f.kind) == "PNG") {
                EXPECT_LT(FileBytes(folder + "/" + pictures[i]).size(), size_t(width) * height * 3 / 4)
                    << "the picture is hardly compressed";
            }
        }
        // Each panel shows its own sample: no two pictures are the same.
        for (size_t i = 0; i < pictures.size(); ++i)
            for (size_t j = i + 1; j < pictures.size(); ++j)
                EXPECT_NE(FileBytes(folder + "/" + pictures[i]), FileBytes(folder + "/" + pictures[j]))
                    << pictures[i] << " and " << pictures[j] << " are the same picture";
    }
}

// The same batch to the batch output window, then out of that window: its
// HTML button writes a page of the three panels, and its Notebook button
// keeps them as one entry whose frames the notebook steps through.
TEST_F(BatchToWebPagesTest, TheBatchOutputWindowWritesWebPagesAndANotebookEntry)
{
    LWindow* layout = nullptr;
    ASSERT_NO_FATAL_FAILURE(layout = LayoutWithGraph());
    if (layout == nullptr) return;
    auto step = std::make_shared<int>(0);
    Whenever([step]() {
        LWindow* dialog = FrontModalWindow();
        if (dialog == nullptr || dialog->FindPaneByID('Tile') == nullptr || !HandDone()) return false;
        QWidget* top = dialog->GetWidget()->widget->window();
        switch ((*step)++) {
        case 0: PlayHand(ClickSteps(PaneCentre(dialog->FindPaneByID('Tile')))); return false;
        case 1: PlayHand(ClickSteps(PaneCentre(dialog->FindPaneByID('Name')))); return false;
        case 2:
            QTest::keyClick(top, Qt::Key_A, Qt::ControlModifier);
            TypeInto(top, "Frames");
            return false;
        default: return *step > 5 && ClickButtonTitled(dialog, "Create");
        }
    }, 20000);
    Click(layout->FindPaneByID('Btch'));
    LWindow* output = nullptr;
    ASSERT_TRUE(RunUntil([&output]() {
        output = LWindow::FrontWindow();
        return output != nullptr && output->FindPaneByID('PMVw') != nullptr && output->FindPaneByID('Html') != nullptr;
    }, 30000)) << "no batch output window";
    RunFor(500);
    Shot(output, "batch-output-window");

    // HTML: the folder named after the output, in the folder chosen.
    std::vector<std::filesystem::path> before;
    for (const auto& entry : std::filesystem::directory_iterator(OutDir())) before.push_back(entry.path());
    Whenever([this]() { return AnswerFileDialog(OutDir()); }, 10000);
    Click(output->FindPaneByID('Html'));
    std::string folder;
    ASSERT_TRUE(RunUntil([&]() {
        for (const auto& entry : std::filesystem::directory_iterator(OutDir()))
            if (std::find(before.begin(), before.end(), entry.path()) == before.end()) folder = entry.path().string();
        return !folder.empty() && FileBytes(folder + "/index.html").find("</html>") != std::string::npos;
    }, 20000)) << "no web pages from the batch output window";
    EXPECT_EQ(std::filesystem::path(folder).filename(), "Frames");
    const std::string page = FileBytes(folder + "/index.html");
    EXPECT_EQ(HtmlText(Match(page, "<title>(.*)</title>")), mWorkspaceTitle + " - Frames") << page;
    std::vector<std::string> pictures;
    const std::regex tag(R"re(<IMG src = "([^"]+)")re");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), tag); it != std::sregex_iterator(); ++it)
        pictures.push_back(Unescaped((*it)[1].str()));
    ASSERT_EQ(pictures.size(), mSamples.size()) << page;
    for (size_t i = 0; i < pictures.size(); ++i) {
        SCOPED_TRACE(pictures[i]);
        EXPECT_NE(pictures[i].find(mSamples[i]), std::string::npos) << "not named after " << mSamples[i];
        // In whichever format the preferences name (another test of the run may have changed it).
        const std::string kind = std::filesystem::path(pictures[i]).extension() == ".png" ? "PNG" : "JPEG";
        const auto [width, height] = PictureSize(folder + "/" + pictures[i], kind);
        EXPECT_EQ(width, static_cast<uint32_t>(mBounds.right - mBounds.left));
        EXPECT_EQ(height, static_cast<uint32_t>(mBounds.bottom - mBounds.top));
    }

    // Notebook: one entry of the batch, its frames stepped through.
    Whenever([]() {
        LWindow* dialog = FrontModalWindow();
        return dialog != nullptr && dialog->FindPaneByID('AddS') != nullptr && ClickButtonTitled(dialog, "Add");
    }, 8000);
    output->Select();
    RunFor(100);
    Click(output->FindPaneByID('SciB'));
    RunUntil([]() { return FrontModalWindow() == nullptr; }, 8000);
    LPane* button = mWorkspace->GetWindow()->FindPaneByID('PsiB');
    ASSERT_NE(button, nullptr);
    mWorkspace->GetWindow()->Select();
    RunFor(100);
    Click(button);
    LWindow* book = nullptr;
    ASSERT_TRUE(RunUntil([&book]() {
        book = LWindow::FrontWindow();
        return book != nullptr && book->FindPaneByID('BLst') != nullptr;
    }, 5000)) << "no notebook window";
    auto* list = dynamic_cast<RowTableView*>(book->FindPaneByID('BLst'));
    ASSERT_NE(list, nullptr);
    ASSERT_FALSE(ListCell(list, 0, 0).empty()) << "no entry in the notebook";
    EXPECT_EQ(ListCell(list, 1, 0), "") << "one entry";
    Hand(ClickSteps(ListRowPoint(list, 0)));
    RunFor(300);
    Shot(book, "notebook-batch-entry");
    LPane* frames = book->FindPaneByID('FrCt');
    ASSERT_NE(frames, nullptr);
    EXPECT_TRUE(frames->IsVisible()) << "no frame controls for a batch entry";
    EXPECT_EQ(PaneText(book, 'StFr'), "1");
    // Next twice, then next from the last frame comes back to the first.
    for (const char* expected : {"2", "3", "1"}) {
        Click(book->FindPaneByID('NxFr'));
        RunFor(100);
        EXPECT_EQ(PaneText(book, 'StFr'), expected);
    }
}

}  // namespace
