// The cluster, kinetics and overlay platforms used by hand in the real
// program on real files: what their windows show is checked against values
// worked out here from the files' own events, read without the program.
#include "Tests/EndToEnd/EndToEndSupport.h"

#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/PPQt.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/PanesAndViews/RowTableView.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "Source/UI/GraphWindow/FGraphTable.h"
#include "Source/UI/Platforms/MultigraphOverlay/FMultiGraphOverlay.h"
#include "Source/UI/GraphWindow/GraphingPanes/GGraphWindow.h"
#include "Source/UI/Platforms/Cluster/FYbyYView.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Tests/Support/ServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <numeric>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace e2e;

// Cuts, in 256ths of a 1024-channel range, between the peaks of a box-
// smoothed histogram whose valley falls below half of the lower peak; peaks
// under 2 % of the highest are noise.
std::vector<SInt32> PeakValleys(const std::vector<uint32_t>& values)
{
    std::array<double, 256> h{}, s{};
    for (uint32_t v : values) h[std::min<size_t>(v / 4u, 255u)] += 1.0;
    for (SInt32 i = 0; i < 256; ++i) {
        for (SInt32 k = std::max(0, i - 2); k <= std::min(255, i + 2); ++k) s[size_t(i)] += h[size_t(k)];
        s[size_t(i)] /= 5.0;
    }
    const double top = *std::max_element(s.begin(), s.end());
    std::vector<SInt32> cuts, kept;
    for (SInt32 i = 0; i < 256; ++i) {
        const bool peak = (i == 0 || s[size_t(i)] >= s[size_t(i - 1)]) && (i == 255 || s[size_t(i)] > s[size_t(i + 1)]);
        if (!peak || s[size_t(i)] <= 0.02 * top) continue;
        if (kept.empty()) {
            kept.push_back(i);
            continue;
        }
        SInt32 valley = kept.back();
        for (SInt32 k = kept.back(); k <= i; ++k)
            if (s[size_t(k)] < s[size_t(valley)]) valley = k;
        if (s[size_t(valley)] < 0.5 * std::min(s[size_t(kept.back())], s[size_t(i)])) {
            cuts.push_back(valley);
            kept.push_back(i);
        } else if (s[size_t(i)] > s[size_t(kept.back())]) {
            kept.back() = i;
        }
    }
    return cuts;
}

SInt32 GroupOf(const std::vector<SInt32>& cuts, uint32_t value)
{
    return SInt32(std::upper_bound(cuts.begin(), cuts.end(), SInt32(value / 4u)) - cuts.begin());
}

// ---- the windows --------------------------------------------------------------------------------

std::string TableCell(RowTableView* table, SInt32 row, SInt32 column)
{
    const SString* cell = table != nullptr ? table->GetCell(row, column) : nullptr;
    return cell != nullptr ? std::string(cell->Data(), size_t(cell->Length())) : std::string();
}

// The middle of a table cell on the screen.
Point CellPoint(RowTableView* table, SInt32 row, SInt32 column)
{
    const Rect cell = table->GetCellRect(row, column);
    Point p{SInt16(table->ImageToLocalV((cell.top + cell.bottom) / 2)), SInt16((cell.left + cell.right) / 2)};
    table->LocalToPortPoint(p);
    table->PortToGlobalPoint(p);
    return p;
}

bool SameColor(const RGBColor& a, const RGBColor& b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

class ClusterKineticsOverlayTest : public EndToEndTest {
protected:
    // One file alone in a new workspace, its graph window opened with a
    // double click on its row.
    GGraphWindow* GraphOf(const char* file, const char* row, FWorkspace*& ws)
    {
        ws = NewWorkspaceWithSamples({file});
        if (ws == nullptr && !std::filesystem::exists(FCSPath(file))) {
            [&]() { QY_FAIL_OR_SKIP_MISSING(std::string("Tests/Data/fcs/") + file); }();
            return nullptr;
        }
        EXPECT_NE(ws, nullptr) << "no workspace with " << file;
        if (ws == nullptr) return nullptr;
        const SInt32 r = RowNamed(SampleRows(ws), row);
        EXPECT_GE(r, 0) << row << " is not in the outline";
        if (r < 0) return nullptr;
        GGraphWindow* graph = OpenGraphOfRow(ws, r);
        EXPECT_NE(graph, nullptr) << "a double click on " << row << " opened no graph window";
        return graph;
    }
    // The visible window holding a pane of that ID.
    static LWindow* WindowWithPane(PaneIDT id)
    {
        for (LWindow* w : LWindow::WindowList())
            if (w->IsVisible() && w->FindPaneByID(id) != nullptr) return w;
        return nullptr;
    }
};

// Beads of eight brightnesses in Data.001: six peaks in FL2, the brightest
// (saturated in FL2) parted by three peaks in FL1. Clustered on FL1-FL3 from
// the graph window's menu with the window's own settings, the eight largest
// clusters hold the eight beads' events, each gated cluster is drawn in its
// row's colour in the Y-by-Y matrix.
TEST_F(ClusterKineticsOverlayTest, ClusterAnalysisFindsTheBeadsAndDrawsThemInTheirColours)
{
    FWorkspace* ws = nullptr;
    GGraphWindow* graph = GraphOf("Data001.fcs", "Data.001", ws);
    if (graph == nullptr) return;

    // The reference, from the file's events.
    const IntegerFCS fcs = ReadIntegerFCS(FCSPath("Data001.fcs"));
    const SInt32 fl1 = fcs.Column("FL1-H"), fl2 = fcs.Column("FL2-H");
    ASSERT_GE(fl1, 0);
    ASSERT_GE(fl2, 0);
    std::vector<uint32_t> fl2Values, topFl1;
    for (const auto& e : fcs.rows) fl2Values.push_back(e[size_t(fl2)]);
    const std::vector<SInt32> fl2Cuts = PeakValleys(fl2Values);
    ASSERT_EQ(fl2Cuts.size(), 5u) << "six FL2 peaks";
    for (const auto& e : fcs.rows)
        if (GroupOf(fl2Cuts, e[size_t(fl2)]) == 5) topFl1.push_back(e[size_t(fl1)]);
    const std::vector<SInt32> fl1Cuts = PeakValleys(topFl1);
    ASSERT_EQ(fl1Cuts.size(), 2u) << "three FL1 peaks among the saturated beads";
    std::vector<SInt32> beadSizes(8, 0);
    for (const auto& e : fcs.rows) {
        SInt32 g = GroupOf(fl2Cuts, e[size_t(fl2)]);
        if (g == 5) g += GroupOf(fl1Cuts, e[size_t(fl1)]);
        ++beadSizes[size_t(g)];
    }
    std::sort(beadSizes.begin(), beadSizes.end());
    const SInt32 events = SInt32(fcs.Events());

    // Graph > Platforms > Cluster Analysis.
    ASSERT_TRUE(ChooseMenu(graph, "Graph", "Platforms", "Cluster Analysis"));
    LWindow* window = nullptr;
    ASSERT_TRUE(RunUntil([&]() { return (window = WindowWithPane('Clus')) != nullptr; }, 8000))
        << "no cluster window";
    RunFor(500);
    auto* table = dynamic_cast<RowTableView*>(window->FindPaneByID('Clus'));
    auto* ybyy = dynamic_cast<FYbyYView*>(window->FindPaneByID('Grfs'));
    ASSERT_NE(table, nullptr);
    ASSERT_NE(ybyy, nullptr);

    // Off with the scatter and time buttons: FL1-FL3 stay chosen.
    std::vector<std::string> chosen;
    for (SInt32 k = 0; k < 16; ++k) {
        LPane* button = window->FindPaneByID(PaneIDT('Btn0' + k));
        if (button == nullptr) break;
        const std::string title = PaneText(window, PaneIDT('Btn0' + k));
        if (title.rfind("FL", 0) != 0) {
            ASSERT_TRUE(Click(button)) << title;
            RunFor(100);
        }
        if (button->GetValue() != 0) chosen.push_back(title);
    }
    EXPECT_EQ(chosen, (std::vector<std::string>{"FL1-H", "FL2-H", "FL3-H"}));

    ASSERT_TRUE(Click(window->FindPaneByID('Comp')));
    ASSERT_TRUE(RunUntil([&]() { return table->GetNRows() > 2; }, 20000)) << "clustering made no rows";
    const SInt32 divided = std::stoi(PaneText(window, 'NClu'));
    EXPECT_GE(divided, 8);
    ASSERT_TRUE(Click(window->FindPaneByID('Join')));
    RunFor(500);
    Shot(window, "cluster-joined");

    // The eight largest rows: the beads' event counts, nearly all events.
    ASSERT_GE(table->GetNRows(), 10);
    std::vector<SInt32> shown;
    for (SInt32 row = 2; row < 10; ++row) shown.push_back(std::stoi(TableCell(table, row, 2)));
    EXPECT_TRUE(std::is_sorted(shown.rbegin(), shown.rend())) << "rows not largest first";
    std::sort(shown.begin(), shown.end());
    for (size_t k = 0; k < shown.size(); ++k)
        EXPECT_NEAR(shown[k], beadSizes[k], 0.06 * beadSizes[k]) << "the " << k + 1 << "th smallest bead";
    EXPECT_GE(std::accumulate(shown.begin(), shown.end(), 0), SInt32(0.93 * events));
    if (table->GetNRows() > 10) {
        EXPECT_LT(std::stoi(TableCell(table, 10, 2)), events / 100) << "a ninth cluster of real size";
    }

    // Each bead's row clicked and made a gate: the matrix gets its population
    // in the row's colour, and that colour is drawn.
    for (SInt32 row = 2; row < 10; ++row) {
        ASSERT_TRUE(Hand(ClickSteps(CellPoint(table, row, 2))));
        RunFor(700);   // no double click with the next press
        ASSERT_TRUE(table->GetRowSelected(row)) << "row " << row;
        ASSERT_TRUE(Click(window->FindPaneByID('Cre8')));
        RunFor(200);
        EXPECT_EQ(TableCell(table, row, 0), "\xA5") << "row " << row << " not gated";
    }
    EXPECT_EQ(ybyy->GetNPopulations(), 9) << "the parent and eight clusters";
    RunUntil([&]() { return !ybyy->IsExecuting(); }, 20000);
    RunFor(1000);
    const std::string shot = Shot(window, "cluster-gated");
    QImage image(QString::fromStdString(shot));
    ASSERT_FALSE(image.isNull());
    std::map<QRgb, SInt32> pixels;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ++pixels[image.pixel(x, y) | 0xFF000000u];
    std::set<std::string> colours;
    for (SInt32 p = 2; p <= ybyy->GetNPopulations(); ++p) {
        // The parent is population 1, the gated rows follow in order.
        const RGBColor c = ybyy->GetPopulationColor(p);
        EXPECT_TRUE(SameColor(c, table->GetRowTextTraits(p).color)) << "population " << p << " not in its row's colour";
        const QRgb rgb = qRgb(c.red >> 8, c.green >> 8, c.blue >> 8);
        colours.insert(std::to_string(rgb));
        EXPECT_GT(pixels[rgb], 20) << "population " << p << " colour " << std::hex << rgb << " is not drawn";
        EXPECT_FALSE(SameColor(c, gColorOfNoFill));
    }
    EXPECT_EQ(colours.size(), 8u) << "clusters share a colour";

    // The gates in the outline hold their clusters' events.
    if (RowNamed(SampleRows(ws), TableCell(table, 2, 3)) < 0)
        ClickTriangle(ws->GetSampleWidget(), RowNamed(SampleRows(ws), "Data.001"));
    for (SInt32 row = 2; row < 10; ++row) {
        const std::string name = TableCell(table, row, 3), events = TableCell(table, row, 2);
        EXPECT_EQ(name.rfind("Cluster #", 0), 0u) << name;
        std::vector<std::string> rows;
        EXPECT_TRUE(RunUntil([&]() { rows = SampleRows(ws); return Cell(rows, RowNamed(rows, name), "#Cells") == events; }, 5000))
            << name << " shows " << Cell(rows, RowNamed(rows, name), "#Cells") << " cells, its cluster " << events;
    }
}

// Kinetics of Data.001 from the graph window's menu: the mean of FL1 per
// time bin, and the "All Events" row of the window's table against the
// bins worked out here from the file's events.
TEST_F(ClusterKineticsOverlayTest, KineticsShowsTheMeanOverTimeBins)
{
    FWorkspace* ws = nullptr;
    GGraphWindow* graph = GraphOf("Data001.fcs", "Data.001", ws);
    if (graph == nullptr) return;
    ASSERT_TRUE(ChooseMenu(graph, "Graph", "Platforms", "Add Kinetics Analysis"));
    LWindow* window = nullptr;
    ASSERT_TRUE(RunUntil([&]() { return (window = WindowTitled("Data.001: Kinetics")) != nullptr; }, 8000));
    RunFor(1500);
    auto* table = dynamic_cast<FGraphTable*>(window->FindPaneByID('Tabl'));
    ASSERT_NE(table, nullptr);
    // The statistic is among the options, folded away at first.
    ASSERT_TRUE(Click(window->FindPaneByID('OptT')));
    RunFor(500);
    ASSERT_TRUE(window->FindPaneByID('Disp')->IsVisible());
    Whenever([]() { return ChoosePopupItem("Mean"); }, 5000);
    ASSERT_TRUE(Click(window->FindPaneByID('Disp')));
    ASSERT_TRUE(RunUntil([&]() { return PaneText(window, 'Func').rfind("Mean of FL1-H", 0) == 0; }, 5000))
        << "the window still says " << PaneText(window, 'Func');
    RunFor(2000);
    Shot(window, "kinetics-mean");

    // The bins from the file: a time channel is 200 ms (TIMETICKS), so the
    // events span 0 .. 74.8 s in bins of 1 s; FL1 is four decades over
    // 1024 channels. The table's "All Events" runs from the first bin up to,
    // not including, the last one.
    const IntegerFCS fcs = ReadIntegerFCS(FCSPath("Data001.fcs"));
    ASSERT_EQ(fcs.keywords.at("TIMETICKS"), "200");
    const SInt32 time = fcs.Column("Time"), fl1 = fcs.Column("FL1-H");
    ASSERT_GE(time, 0);
    ASSERT_GE(fl1, 0);
    uint32_t lastTick = 0;
    for (const auto& e : fcs.rows) lastTick = std::max(lastTick, e[size_t(time)]);
    const double end = lastTick * 0.2;
    const SInt32 bins = SInt32(end + 1.0);
    std::vector<double> sum(size_t(bins), 0.0);
    std::vector<SInt32> count(size_t(bins), 0);
    for (const auto& e : fcs.rows) {
        const SInt32 bin = std::min(SInt32(e[size_t(time)] * 0.2), bins - 1);
        sum[size_t(bin)] += std::pow(10.0, e[size_t(fl1)] * 4.0 / 1024.0);
        ++count[size_t(bin)];
    }
    std::vector<double> means;
    for (SInt32 b = 0; b < SInt32(end); ++b)
        if (count[size_t(b)] > 0) means.push_back(sum[size_t(b)] / count[size_t(b)]);
    ASSERT_FALSE(means.empty());
    const double meanY = std::accumulate(means.begin(), means.end(), 0.0) / double(means.size());
    const auto peak = std::max_element(means.begin(), means.end());
    double si = 0, sv = 0, siv = 0, sii = 0;
    for (size_t i = 0; i < means.size(); ++i) {
        si += double(i);
        sv += means[i];
        siv += double(i) * means[i];
        sii += double(i * i);
    }
    const double k = double(means.size());
    const double slope = (k * siv - si * sv) / (k * sii - si * si);

    const auto cell = [&](UInt32 column) {
        SString text;
        table->GetCell(STableCell{2, column}, text);
        return std::string(text.Data(), size_t(text.Length()));
    };
    ASSERT_EQ(cell(1), "All Events");
    const auto near = [&](UInt32 column, double expected, const char* what) {
        const std::string shown = cell(column);
        ASSERT_FALSE(shown.empty()) << what;
        EXPECT_NEAR(std::stod(shown), expected, std::max(0.006 * std::fabs(expected), 1e-9)) << what << ": " << shown;
    };
    near(2, 0.0, "Start t");
    near(3, end, "End t");
    near(4, double(peak - means.begin()), "Peak t");
    near(5, *peak, "Peak");
    near(6, meanY, "Mean Y");
    near(7, slope, "Slope");
    near(8, meanY * end, "AUC");
    near(9, end, "dt");
}

// Two populations of Data.001 in an overlay: a gate typed by its limits,
// made an overlay from the outline's context menu, and the ungated sample
// dragged from the outline into the overlay's list. The list sorts them by
// their event counts, worked out from the file, and the graph draws both in
// their own colours.
TEST_F(ClusterKineticsOverlayTest, OverlayListsDroppedPopulationsAndDrawsThemInTheirColours)
{
    FWorkspace* ws = nullptr;
    GGraphWindow* graph = GraphOf("Data001.fcs", "Data.001", ws);
    if (graph == nullptr) return;
    const IntegerFCS fcs = ReadIntegerFCS(FCSPath("Data001.fcs"));
    const SInt32 fsc = fcs.Column("FSC-H"), ssc = fcs.Column("SSC-H");
    ASSERT_GE(fsc, 0);
    ASSERT_GE(ssc, 0);
    SInt32 inBox = 0;
    for (const auto& e : fcs.rows)
        if (e[size_t(fsc)] >= 300 && e[size_t(fsc)] < 400 && e[size_t(ssc)] >= 400 && e[size_t(ssc)] < 500) ++inBox;
    const SInt32 all = SInt32(fcs.Events());

    // The gate "Dim": FSC-H 300-400, SSC-H 400-500, typed in by its limits.
    ASSERT_TRUE(TypeGateLimits(graph, "300", "400", "400", "500", "Dim"));
    RunFor(800);
    ASSERT_TRUE(ChooseMenu(graph, "File", "Close"));
    RunFor(500);
    if (RowNamed(SampleRows(ws), "Dim") < 0) ClickTriangle(ws->GetSampleWidget(), RowNamed(SampleRows(ws), "Data.001"));
    std::vector<std::string> rows;
    ASSERT_TRUE(RunUntil([&]() { rows = SampleRows(ws); return Cell(rows, RowNamed(rows, "Dim"), "#Cells") == std::to_string(inBox); }, 5000))
        << "Dim shows " << Cell(rows, RowNamed(rows, "Dim"), "#Cells") << " cells, the file has " << inBox;

    // The context menu of the gate's row makes the overlay.
    Whenever([]() { return ChoosePopupItem("Add Multigraph Overlay"); }, 5000);
    ASSERT_TRUE(Hand({{HandStep::RightClick, RowPoint(ws->GetSampleWidget(), RowNamed(SampleRows(ws), "Dim"), 110), 30}}));
    LWindow* window = nullptr;
    ASSERT_TRUE(RunUntil([&]() { return (window = WindowWithPane('Dady')) != nullptr; }, 8000))
        << "no overlay window";
    RunFor(1000);
    auto* list = dynamic_cast<RowTableView*>(window->FindPaneByID('Tabl'));
    auto* overlay = dynamic_cast<FMultiGraphOverlay*>(window->FindPaneByID('Grfs'));
    ASSERT_NE(list, nullptr);
    ASSERT_NE(overlay, nullptr);
    ASSERT_EQ(list->GetNRows(), 1);
    EXPECT_EQ(TableCell(list, 0, 1), "Dim");

    // The sample's row dragged from the outline into the list.
    InstallPointerDragTracker();
    ASSERT_TRUE(Hand(DragSteps(RowPoint(ws->GetSampleWidget(), RowNamed(SampleRows(ws), "Data.001"), 110),
                               PaneCentre(list))));
    ASSERT_TRUE(RunUntil([&]() { return list->GetNRows() == 2; }, 5000)) << "the dropped sample is not listed";
    EXPECT_EQ(overlay->GetNPopulations(), 2);

    // Sort: the larger population first, as the file counts them.
    ASSERT_TRUE(Click(window->FindPaneByID('Sort')));
    RunFor(300);
    const std::string first = TableCell(list, 0, 1), second = TableCell(list, 1, 1);
    EXPECT_EQ(second, "Dim") << "first " << first << " (" << all << " events), then Dim (" << inBox << ")";
    EXPECT_NE(first, "Dim");

    RunUntil([&]() { return !overlay->IsExecuting(); }, 20000);
    RunFor(1500);
    const std::string shot = Shot(window, "overlay-two-populations");
    QImage image(QString::fromStdString(shot));
    ASSERT_FALSE(image.isNull());
    std::map<QRgb, SInt32> pixels;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ++pixels[image.pixel(x, y) | 0xFF000000u];
    ASSERT_FALSE(SameColor(overlay->GetPopulationColor(1), overlay->GetPopulationColor(2)));
    for (SInt32 p = 1; p <= 2; ++p) {
        const RGBColor c = overlay->GetPopulationColor(p);
        EXPECT_GT(pixels[qRgb(c.red >> 8, c.green >> 8, c.blue >> 8)], 20) << "population " << p << " is not drawn";
    }
    // Along FSC-H the sample's dots span the whole range (0 to 1023), and
    // Dim's dots fill 300 to 400 of it.
    const auto spanOf = [&](SInt32 p) {
        const RGBColor c = overlay->GetPopulationColor(p);
        const QRgb rgb = qRgb(c.red >> 8, c.green >> 8, c.blue >> 8);
        Rect frame;
        overlay->CalcPortFrameRect(frame);
        int left = image.width(), right = -1;
        for (int y = frame.top; y < std::min<int>(frame.bottom, image.height()); ++y)
            for (int x = frame.left; x < std::min<int>(frame.right, image.width()); ++x)
                if ((image.pixel(x, y) | 0xFF000000u) == rgb) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        return std::pair<int, int>{left, right};
    };
    const SInt32 dimRow = first == "Dim" ? 1 : 2;
    const auto whole = spanOf(3 - dimRow);
    const auto dim = spanOf(dimRow);
    ASSERT_GT(whole.second, whole.first);
    const double width = whole.second - whole.first + 1;
    EXPECT_NEAR((dim.first - whole.first) / width, 300.0 / 1024.0, 0.02);
    EXPECT_NEAR((dim.second + 1 - whole.first) / width, 400.0 / 1024.0, 0.02);
}

}  // namespace
