// The reduction tools used by hand in the real program: principal components
// of a gated population of Data.001, discriminants of two populations, the
// second dragged from the outline into the tool's list, each table copied
// with its own button and checked against values worked out here from the
// file's channels (covariance, Jacobi rotations, Fisher's direction); and a
// short t-SNE of a sample compensated through its own spillover keyword.
#include "Tests/EndToEnd/EndToEndSupport.h"

#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/PPQt.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/PanesAndViews/RowTableView.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/UI/GraphWindow/GraphingPanes/GGraphWindow.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Tests/Support/TestHelpers.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QWidget>
#include <QtTest/QTest>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace e2e;
using Matrix = std::vector<std::vector<double>>;

// ---- the file's own values, read here ------------------------------------------------------

// A rectangle typed into the gate coordinates dialog: lower limits
// inclusive, upper ones exclusive, on the channels.
struct Box {
    const char* name;
    const char *xLow, *xUp, *yLow, *yUp;
    bool Holds(const std::vector<uint32_t>& row, size_t x, size_t y) const
    {
        return row.at(x) >= std::stod(xLow) && row.at(x) < std::stod(xUp) && row.at(y) >= std::stod(yLow) &&
               row.at(y) < std::stod(yUp);
    }
};

// The events of the box over the chosen parameters, in event order.
Matrix EventsIn(const IntegerFCS& file, const Box& box, const std::vector<std::string>& parameters)
{
    Matrix rows;
    const auto x = static_cast<size_t>(file.Column("FSC-H")), y = static_cast<size_t>(file.Column("SSC-H"));
    for (const auto& row : file.rows) {
        if (!box.Holds(row, x, y)) continue;
        std::vector<double> chosen;
        for (const std::string& p : parameters) chosen.push_back(row.at(static_cast<size_t>(file.Column(p))));
        rows.push_back(chosen);
    }
    return rows;
}

Matrix Covariance(const Matrix& rows)
{
    const size_t n = rows.size(), d = rows[0].size();
    std::vector<double> mean(d, 0.0);
    for (const auto& r : rows)
        for (size_t j = 0; j < d; ++j) mean[j] += r[j] / static_cast<double>(n);
    Matrix c(d, std::vector<double>(d, 0.0));
    for (const auto& r : rows)
        for (size_t a = 0; a < d; ++a)
            for (size_t b = 0; b < d; ++b) c[a][b] += (r[a] - mean[a]) * (r[b] - mean[b]) / static_cast<double>(n - 1);
    return c;
}

// Eigenvalues, largest first, and unit eigenvectors (vectors[k]) of a
// symmetric matrix by cyclic Jacobi rotations.
void Eigen(Matrix a, std::vector<double>& values, Matrix& vectors)
{
    const size_t d = a.size();
    Matrix v(d, std::vector<double>(d, 0.0));
    for (size_t i = 0; i < d; ++i) v[i][i] = 1.0;
    for (int sweep = 0; sweep < 100; ++sweep) {
        double off = 0.0;
        for (size_t p = 0; p < d; ++p)
            for (size_t q = p + 1; q < d; ++q) off += a[p][q] * a[p][q];
        if (off < 1e-22) break;
        for (size_t p = 0; p < d; ++p)
            for (size_t q = p + 1; q < d; ++q) {
                if (a[p][q] == 0.0) continue;
                const double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
                const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
                for (size_t k = 0; k < d; ++k) {
                    const double akp = a[k][p], akq = a[k][q];
                    a[k][p] = c * akp - s * akq;
                    a[k][q] = s * akp + c * akq;
                }
                for (size_t k = 0; k < d; ++k) {
                    const double apk = a[p][k], aqk = a[q][k];
                    a[p][k] = c * apk - s * aqk;
                    a[q][k] = s * apk + c * aqk;
                }
                for (size_t k = 0; k < d; ++k) {
                    const double vkp = v[k][p], vkq = v[k][q];
                    v[k][p] = c * vkp - s * vkq;
                    v[k][q] = s * vkp + c * vkq;
                }
            }
    }
    std::vector<size_t> order(d);
    for (size_t i = 0; i < d; ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t x, size_t y) { return a[x][x] > a[y][y]; });
    values.clear();
    vectors.clear();
    for (size_t k : order) {
        values.push_back(a[k][k]);
        std::vector<double> column;
        for (size_t i = 0; i < d; ++i) column.push_back(v[i][k]);
        vectors.push_back(column);
    }
}

// x solved from m x = b by Gaussian elimination with partial pivoting.
std::vector<double> Solve(Matrix m, std::vector<double> b)
{
    const size_t d = b.size();
    for (size_t c = 0; c < d; ++c) {
        size_t pivot = c;
        for (size_t r = c + 1; r < d; ++r)
            if (std::fabs(m[r][c]) > std::fabs(m[pivot][c])) pivot = r;
        std::swap(m[c], m[pivot]);
        std::swap(b[c], b[pivot]);
        for (size_t r = c + 1; r < d; ++r) {
            const double f = m[r][c] / m[c][c];
            for (size_t k = c; k < d; ++k) m[r][k] -= f * m[c][k];
            b[r] -= f * b[c];
        }
    }
    std::vector<double> x(d, 0.0);
    for (size_t c = d; c-- > 0;) {
        double s = b[c];
        for (size_t k = c + 1; k < d; ++k) s -= m[c][k] * x[k];
        x[c] = s / m[c][c];
    }
    return x;
}

double SampleVariance(const std::vector<double>& v)
{
    double mean = 0.0;
    for (double x : v) mean += x / static_cast<double>(v.size());
    double s = 0.0;
    for (double x : v) s += (x - mean) * (x - mean);
    return s / static_cast<double>(v.size() - 1);
}

// The share of the variance along w that lies within the classes, over the
// first 10,000 events of each class: (sum of n_c s_c^2) / N / s^2.
double WithinShare(const std::vector<Matrix>& classes, const std::vector<double>& w)
{
    std::vector<double> all;
    double within = 0.0;
    for (const Matrix& rows : classes) {
        std::vector<double> projected;
        for (size_t r = 0; r < rows.size() && r < 10000; ++r) {
            double p = 0.0;
            for (size_t j = 0; j < w.size(); ++j) p += rows[r][j] * w[j];
            projected.push_back(p);
        }
        within += static_cast<double>(projected.size()) * SampleVariance(projected);
        all.insert(all.end(), projected.begin(), projected.end());
    }
    return within / static_cast<double>(all.size()) / SampleVariance(all);
}

// A value shown with 2 significant figures agrees with the exact one when
// it lies within half a unit of its second figure.
::testing::AssertionResult ShownAs(const std::string& shown, double exact)
{
    double value = 0.0;
    try {
        value = std::stod(shown);
    } catch (...) {
        return ::testing::AssertionFailure() << "\"" << shown << "\" is no number (expected " << exact << ")";
    }
    const double unit = exact == 0.0 ? 1e-12 : std::pow(10.0, std::floor(std::log10(std::fabs(exact))) - 1.0);
    if (std::fabs(value - exact) <= 0.5 * unit * 1.0001 + 1e-12) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "shown \"" << shown << "\", worked out " << exact;
}

// ---- the person's hand inside the tools' own loops -----------------------------------------

// Acts done one after the other from whichever loop runs (the tools run
// their own): each is tried every 20 ms until it answers true.
using Act = std::function<bool()>;

void InTurn(std::vector<Act> acts, Act rescue, int ms = 90000)
{
    auto list = std::make_shared<std::vector<Act>>(std::move(acts));
    auto at = std::make_shared<size_t>(0);
    auto clock = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
    auto told = std::make_shared<bool>(false);
    Whenever([list, at, clock, told, rescue, ms]() {
        if (std::chrono::steady_clock::now() - *clock > std::chrono::milliseconds(ms)) {
            // Stuck: said once, then the tool closed so that the test ends.
            if (!*told) ADD_FAILURE() << "step " << *at << " of " << list->size() << " never came to pass";
            *told = true;
            return rescue();
        }
        while (*at < list->size() && (*list)[*at]()) ++*at;
        return *at >= list->size();
    }, ms + 30000);
}

// The window of that title, found when shown.
std::function<LWindow*()> Window(const std::string& title)
{
    return [title]() -> LWindow* {
        for (LWindow* w : LWindow::WindowList()) {
            Str255 text;
            w->GetDescriptor(text);
            if (w->IsVisible() && std::string(reinterpret_cast<const char*>(text + 1), text[0]) == title) return w;
        }
        return nullptr;
    };
}

LPane* PaneOf(LWindow* window, PaneIDT id) { return window != nullptr ? window->FindPaneByID(id) : nullptr; }

// A click on a pane of the window, once it is there and enabled.
std::vector<Act> ClickPane(std::function<LWindow*()> window, PaneIDT id)
{
    return {[window, id]() {
                LPane* pane = PaneOf(window(), id);
                if (pane == nullptr || !pane->IsVisible() || !pane->IsEnabled()) return false;
                PlayHand(ClickSteps(PaneCentre(pane)));
                return true;
            },
            []() { return HandDone(); }};
}

// The pop-up pane pressed and its item chosen from the menu that opens.
std::vector<Act> ChooseFromPopup(std::function<LWindow*()> window, PaneIDT id, const std::string& item)
{
    std::vector<Act> acts = ClickPane(window, id);
    acts.insert(acts.begin() + 1, [item]() { return ChoosePopupItem(item); });
    return acts;
}

// The way out of a tool that is stuck: a notice in front answered, else
// its Close button pressed, until the window is gone.
Act CloseTool(std::function<LWindow*()> window)
{
    return [window]() {
        LWindow* tool = window();
        if (tool == nullptr) return true;
        if (LWindow* notice = FrontModalWindow(); notice != nullptr && notice != tool) {
            ClickButtonTitled(notice, "OK");
            return false;
        }
        LPane* close = PaneOf(tool, 'Clos');
        if (close != nullptr && close->GetWidget() != nullptr && close->GetWidget()->widget)
            QTest::mouseClick(close->GetWidget()->widget, Qt::LeftButton);
        return false;
    };
}

// Text typed over a field's own, the field clicked first.
Act TypeField(std::function<LWindow*()> window, PaneIDT id, const std::string& text)
{
    // Passes of the loop since the last key; -1 before the first.
    auto waited = std::make_shared<int>(-1);
    return [window, id, text, waited]() {
        LPane* pane = PaneOf(window(), id);
        if (pane == nullptr || pane->GetWidget() == nullptr) return false;
        QWidget* widget = pane->GetWidget()->widget;
        auto* field = qobject_cast<QLineEdit*>(widget);
        if (field == nullptr) field = widget->findChild<QLineEdit*>();
        if (field == nullptr) return false;
        // A key at a time, each seen in the field before the next, as a
        // person types: every key redraws the tool's picture, and a key
        // that comes while a slow redraw runs may be lost.
        const std::string shown = field->text().toStdString();
        if (*waited >= 0 && shown == text) return true;
        if (*waited >= 0 && ++*waited < 5) return false;
        const bool onTheWay = *waited >= 0 && shown.size() < text.size() && text.compare(0, shown.size(), shown) == 0;
        if (!onTheWay || !field->hasFocus()) QTest::mouseClick(field, Qt::LeftButton);
        if (!onTheWay) QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        TypeInto(field, text.substr(onTheWay ? shown.size() : 0, 1));
        *waited = 0;
        return false;
    };
}

Act Pause(int passes)
{
    auto left = std::make_shared<int>(passes);
    return [left]() { return --*left <= 0; };
}

// The text a copy button put on the clipboard, once it holds heading.
Act CopiedTable(std::string heading, std::shared_ptr<std::string> into)
{
    return [heading, into]() {
        const std::string text = QGuiApplication::clipboard()->text().toStdString();
        if (text.find(heading) == std::string::npos) return false;
        *into = text;
        return true;
    };
}

std::vector<std::vector<std::string>> Cells(const std::string& text)
{
    std::vector<std::vector<std::string>> rows;
    std::string line;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\r' || text[i] == '\n') {
            if (!line.empty()) {
                std::vector<std::string> cells;
                std::stringstream in(line);
                for (std::string cell; std::getline(in, cell, '\t');) cells.push_back(cell);
                rows.push_back(cells);
            }
            line.clear();
        } else {
            line += text[i];
        }
    }
    return rows;
}

std::string FieldText(LWindow* window, PaneIDT id)
{
    auto* field = dynamic_cast<LEditField*>(PaneOf(window, id));
    return field != nullptr ? field->GetText() : "?";
}

template <typename T>
void Append(std::vector<T>& to, const std::vector<T>& more)
{
    to.insert(to.end(), more.begin(), more.end());
}

// ---- the fixture -----------------------------------------------------------------------------

const Box kCells{"Cells", "200", "700", "100", "600"};
const Box kGranular{"Granular", "100", "900", "600", "1000"};

class ReductionWindowsTest : public EndToEndTest {
protected:
    // Data.001 with the gated populations, shown under the opened sample.
    FWorkspace* Data001With(const std::vector<Box>& boxes)
    {
        FWorkspace* ws = NewWorkspaceWithSamples({"Data001.fcs"});
        if (ws == nullptr && !std::filesystem::exists(FCSPath("Data001.fcs"))) {
            [&]() { QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs/Data001.fcs"); }();
            return nullptr;
        }
        EXPECT_NE(ws, nullptr) << "no workspace with the sample";
        if (ws == nullptr) return nullptr;
        GGraphWindow* graph = OpenGraphOfRow(ws, RowNamed(SampleRows(ws), "Data.001"));
        EXPECT_NE(graph, nullptr) << "a double click on the sample opened no graph window";
        if (graph == nullptr) return nullptr;
        for (const Box& box : boxes) {
            EXPECT_TRUE(TypeGateLimits(graph, box.xLow, box.xUp, box.yLow, box.yUp, box.name));
            RunFor(800);
        }
        EXPECT_TRUE(ChooseMenu(graph, "File", "Close"));
        RunUntil([]() { return dynamic_cast<GGraphWindow*>(LWindow::FrontWindow()) == nullptr; }, 3000);
        if (RowNamed(SampleRows(ws), boxes.front().name) < 0)
            ClickTriangle(ws->GetSampleWidget(), RowNamed(SampleRows(ws), "Data.001"));
        RunUntil([&]() { return RowNamed(SampleRows(ws), boxes.back().name) >= 0; }, 5000);
        return ws;
    }

    void SelectRow(FWorkspace* ws, const std::string& name)
    {
        Hand(ClickSteps(RowPoint(ws->GetSampleWidget(), RowNamed(SampleRows(ws), name), 130)));
    }

    // The sample's t-SNE by hand: 60 iterations, "Select all compensated",
    // Start, and Close once the run has finished; then the marks, the
    // settings' verdict and the new parameters of base checked.
    void RunTsne(FWorkspace* ws, const std::string& base)
    {
        const std::vector<std::string> rows = SampleRows(ws);
        ASSERT_EQ(rows.size(), 2u);
        std::string name = rows[1].substr(0, rows[1].find('\t'));
        name.erase(0, name.find_first_not_of(' '));
        FSample* sample = ws->GetSampleMgr() != nullptr ? ws->GetSampleMgr()->GetSample(SInt32(1)) : nullptr;
        ASSERT_NE(sample, nullptr);
        ASSERT_TRUE(sample->IsCompensated()) << "the spillover keyword did not compensate the sample";
        sample->Reload(true);
        std::vector<std::string> compensated;
        for (SInt16 i = 0; i < sample->GetNParms(); ++i) {
            GParameter* p = sample->GetParmNoLoad(i);
            const std::string n(p->Name().Data(), static_cast<size_t>(p->Name().Length()));
            if (n.size() > 2 && n.front() == '<' && n.back() == '>') compensated.push_back(n);
        }
        ASSERT_EQ(compensated.size(), 13u) << "one compensated twin per channel of the spillover matrix";

        const auto tsne = Window("tSNE");
        auto marked = std::make_shared<std::vector<std::string>>();
        auto problem = std::make_shared<std::string>("?");
        std::vector<Act> acts = {[tsne]() { return tsne() != nullptr; }, Pause(10)};
        acts.push_back(TypeField(tsne, 'MaxI', "60"));
        acts.push_back(Pause(5));
        acts.push_back(TypeField(tsne, 'PNam', base));
        acts.push_back(Pause(5));
        Append(acts, ChooseFromPopup(tsne, 'Parm', "Select all compensated"));
        acts.push_back(Pause(10));
        acts.push_back([tsne, marked, problem]() {
            auto* menu = dynamic_cast<SPopupMenu*>(PaneOf(tsne(), 'Parm'));
            if (menu == nullptr) return false;
            SMenuUtility* items = menu->GetMenuUtility();
            for (SInt32 i = 1; i <= items->GetCount(); ++i)
                if (items->IsItemChecked(i)) {
                    SString text;
                    items->GetItemText(i, text);
                    marked->push_back(std::string(text.Data(), static_cast<size_t>(text.Length())));
                }
            *problem = PaneText(tsne(), 'ErrM');
            return true;
        });
        Append(acts, ClickPane(tsne, 'Star'));
        // Finished: Start is offered again and the counter stands at the end.
        acts.push_back([tsne]() {
            return PaneText(tsne(), 'ItNm') == "60" && PaneOf(tsne(), 'Star')->IsEnabled();
        });
        acts.push_back([this, tsne, base]() {
            Shot(tsne(), "tsne-compensated-" + base);
            return true;
        });
        Append(acts, ClickPane(tsne, 'Clos'));
        InTurn(acts, CloseTool(tsne), 240000);
        SelectRow(ws, name);
        ASSERT_TRUE(ChooseMenu(ws->GetWindow(), "Workspace", "tSNE…"));
        RunFor(200);
        ASSERT_EQ(tsne(), nullptr) << "the tool did not close";

        std::sort(marked->begin(), marked->end());
        std::sort(compensated.begin(), compensated.end());
        EXPECT_EQ(*marked, compensated) << "\"Select all compensated\" marked these";
        EXPECT_EQ(*problem, "") << "the settings were refused";
        for (int k = 1; k <= 2; ++k) {
            const std::string made = "tSNE " + base + " " + std::to_string(k) + "/2";
            SCOPED_TRACE(made);
            GParameter* p = sample->FindParmByName(SString(made.c_str()), true);
            ASSERT_NE(p, nullptr) << "no new parameter";
            UInt16 low = 255, high = 0;
            for (SInt32 e = 0; e < sample->GetNRows(); ++e) {
                low = std::min(low, p->GetShort(e));
                high = std::max(high, p->GetShort(e));
            }
            // The lowest point reads 1 and the highest 255, or 254 where the
            // single-precision scaling rounds (max - min) x 254 / (max - min) down.
            EXPECT_EQ(low, 1);
            EXPECT_GE(high, 254);
            EXPECT_LE(high, 255);
        }
    }

    static FSample* SampleNamed(FWorkspace* ws, const char* name)
    {
        FSampleMgr* samples = ws->GetSampleMgr();
        for (SInt32 i = 1; samples != nullptr && i <= samples->SampleCount(); ++i) {
            FSample* s = samples->GetSample(i);
            SString descriptor;
            s->GetDescriptor(descriptor);
            if (std::string(descriptor.Data(), static_cast<size_t>(descriptor.Length())) == name) return s;
        }
        return nullptr;
    }
};

}  // namespace

// Principal components of "Cells" over three parameters: the copied table's
// share of the variance per component, its cumulative share and the
// coefficients against the eigenpairs of the population's covariance, and
// the count of components to create set to the smallest count that
// explains 70 % of the variance.
TEST_F(ReductionWindowsTest, PrincipalComponentsOfAPopulationMatchTheCovariancesEigenpairs)
{
    FWorkspace* ws = Data001With({kCells});
    if (ws == nullptr) return;
    const std::vector<std::string> parameters = {"FSC-H", "SSC-H", "FL1-H"};
    const IntegerFCS file = ReadIntegerFCS(FCSPath("Data001.fcs"));
    ASSERT_FALSE(file.rows.empty()) << "the file's channels were not read";
    const Matrix events = EventsIn(file, kCells, parameters);
    std::vector<std::string> rows = SampleRows(ws);
    ASSERT_EQ(Cell(rows, RowNamed(rows, "Cells"), "#Cells"), std::to_string(events.size()));

    const auto pca = Window("Principal Component Analysis");
    auto table = std::make_shared<std::string>();
    auto components = std::make_shared<std::string>();
    std::vector<Act> acts = {[pca]() { return pca() != nullptr; }, Pause(10)};
    for (const std::string& p : parameters) Append(acts, ChooseFromPopup(pca, 'Parm', p));
    Append(acts, ClickPane(pca, 'Comp'));
    acts.push_back([pca]() { return PaneOf(pca(), 'Cre8') != nullptr && PaneOf(pca(), 'Cre8')->IsEnabled(); });
    Append(acts, ClickPane(pca, 'Copy'));
    acts.push_back(CopiedTable("Prin Comp", table));
    acts.push_back([this, pca, components]() {
        *components = FieldText(pca(), 'NDim');
        Shot(pca(), "pca-cells");
        return true;
    });
    Append(acts, ClickPane(pca, 'Clos'));
    InTurn(acts, CloseTool(pca));
    SelectRow(ws, "Cells");
    ASSERT_TRUE(ChooseMenu(ws->GetWindow(), "Workspace", "Principal Component Analysis…"));
    RunFor(200);
    ASSERT_EQ(pca(), nullptr) << "the tool did not close";

    std::vector<double> values;
    Matrix vectors;
    Eigen(Covariance(events), values, vectors);
    double total = 0.0;
    for (double v : values) total += v;
    const auto shown = Cells(*table);
    ASSERT_EQ(shown.size(), parameters.size() + 1) << *table;
    ASSERT_EQ(shown[0].size(), 3 + parameters.size()) << *table;
    EXPECT_EQ(shown[0][1], "%Variance");
    EXPECT_EQ(shown[0][2], "Cumulative");
    double cumulative = 0.0;
    size_t suggested = 0;
    for (size_t k = 0; k < values.size(); ++k) {
        SCOPED_TRACE("component " + std::to_string(k + 1));
        cumulative += values[k] / total;
        if (suggested == 0 && cumulative >= 0.7) suggested = k + 1;
        EXPECT_EQ(shown[k + 1][0], std::to_string(k + 1));
        EXPECT_TRUE(ShownAs(shown[k + 1][1], 100.0 * values[k] / total));
        EXPECT_TRUE(ShownAs(shown[k + 1][2], 100.0 * cumulative));
        // Eigenvectors are known up to their sign.
        for (size_t i = 0; i < parameters.size(); ++i) {
            const std::string& coefficient = shown[k + 1][3 + i];
            EXPECT_TRUE(ShownAs(coefficient.substr(coefficient[0] == '-' ? 1 : 0), std::fabs(vectors[k][i])))
                << parameters[i];
        }
    }
    EXPECT_EQ(*components, std::to_string(suggested));
}

// Discriminants of "Cells" and "Granular": the tool opened on one, the other
// dragged by hand from the outline into its list; the one discriminant two
// classes have, its within-class share of the variance against Fisher's
// direction worked out here, and the parameter made.
TEST_F(ReductionWindowsTest, DiscriminantsOfTwoPopulationsDraggedIntoTheListMatchFishersDirection)
{
    FWorkspace* ws = Data001With({kCells, kGranular});
    if (ws == nullptr) return;
    const std::vector<std::string> parameters = {"FSC-H", "SSC-H", "FL1-H"};
    const IntegerFCS file = ReadIntegerFCS(FCSPath("Data001.fcs"));
    ASSERT_FALSE(file.rows.empty()) << "the file's channels were not read";
    const std::vector<Matrix> classes = {EventsIn(file, kCells, parameters), EventsIn(file, kGranular, parameters)};
    std::vector<std::string> rows = SampleRows(ws);
    ASSERT_EQ(Cell(rows, RowNamed(rows, "Granular"), "#Cells"), std::to_string(classes[1].size()));

    // The workspace's window set beside where the tool opens, so that both
    // are in sight.
    Rect bounds{};
    ws->GetWindow()->GetGlobalBounds(bounds);
    ws->GetWindow()->DoSetBounds(Rect{bounds.top, 980, bounds.bottom, static_cast<SInt16>(980 + bounds.right - bounds.left)});
    RunFor(300);
    const auto lda = Window("Linear Discriminant Analysis");
    const Point granular = RowPoint(ws->GetSampleWidget(), RowNamed(rows, "Granular"), 110);
    auto table = std::make_shared<std::string>();
    auto listed = std::make_shared<std::vector<std::string>>();
    std::vector<Act> acts = {[lda]() { return lda() != nullptr; }, Pause(10)};
    // The drag from the outline, at a person's pace, into the list.
    acts.push_back([lda, granular]() {
        LPane* list = PaneOf(lda(), 'LDAL');
        if (list == nullptr) return false;
        PlayHand(DragSteps(granular, PaneCentre(list)));
        return true;
    });
    acts.push_back([]() { return HandDone(); });
    acts.push_back([lda, listed]() {
        auto* list = dynamic_cast<RowTableView*>(PaneOf(lda(), 'LDAL'));
        if (list == nullptr || list->GetNRows() < 3) return false;
        for (SInt32 r = 1; r < list->GetNRows(); ++r) {
            const SString* name = list->GetCell(r, 0);
            listed->push_back(name != nullptr ? std::string(name->Data(), static_cast<size_t>(name->Length())) : "?");
        }
        return true;
    });
    for (const std::string& p : parameters) Append(acts, ChooseFromPopup(lda, 'Parm', p));
    Append(acts, ClickPane(lda, 'Comp'));
    acts.push_back([lda]() { return PaneOf(lda(), 'Cre8') != nullptr && PaneOf(lda(), 'Cre8')->IsEnabled(); });
    Append(acts, ClickPane(lda, 'Copy'));
    acts.push_back(CopiedTable("Disc #", table));
    acts.push_back([this, lda]() {
        Shot(lda(), "lda-cells-granular");
        return true;
    });
    acts.push_back(TypeField(lda, 'PNam', "Drag"));
    acts.push_back(Pause(10));
    Append(acts, ClickPane(lda, 'Cre8'));
    acts.push_back([lda]() { return PaneOf(lda(), 'Cre8') != nullptr && !PaneOf(lda(), 'Cre8')->IsEnabled(); });
    Append(acts, ClickPane(lda, 'Clos'));
    InTurn(acts, CloseTool(lda));
    SelectRow(ws, "Cells");
    ASSERT_TRUE(ChooseMenu(ws->GetWindow(), "Workspace", "Linear Discriminant Analysis…"));
    RunFor(200);
    ASSERT_EQ(lda(), nullptr) << "the tool did not close";
    EXPECT_EQ(*listed, (std::vector<std::string>{"Cells", "Granular"})) << "the dropped population is not listed";

    // Fisher's direction: the within-class scatter solved against the
    // difference of the class means.
    const size_t d = parameters.size();
    Matrix within(d, std::vector<double>(d, 0.0));
    std::vector<double> difference(d, 0.0);
    for (size_t c = 0; c < classes.size(); ++c) {
        const Matrix cov = Covariance(classes[c]);
        for (size_t a = 0; a < d; ++a) {
            double mean = 0.0;
            for (const auto& r : classes[c]) mean += r[a] / static_cast<double>(classes[c].size());
            difference[a] += c == 0 ? mean : -mean;
            for (size_t b = 0; b < d; ++b) within[a][b] += cov[a][b] * static_cast<double>(classes[c].size() - 1);
        }
    }
    const std::vector<double> fisher = Solve(within, difference);
    const auto shown = Cells(*table);
    // Two classes have one discriminant, whatever the number of parameters.
    ASSERT_EQ(shown.size(), 2u) << *table;
    EXPECT_EQ(shown[0][0], "Disc #");
    EXPECT_EQ(shown[0][1], "Var. Ratio");
    EXPECT_TRUE(ShownAs(shown[1][1], 100.0 * WithinShare(classes, fisher))) << "the discriminant";

    // One discriminant suggested, made in the sample.
    FSample* sample = SampleNamed(ws, "Data.001");
    ASSERT_NE(sample, nullptr);
    const bool made = RunUntil([sample]() { return sample->FindParmByName(SString("LDA Drag 1/1"), false) != nullptr; }, 5000);
    std::string names;
    for (SInt16 i = 0; i < sample->GetNParms(); ++i)
        if (GParameter* p = sample->GetParmNoLoad(i)) names += " \"" + std::string(p->Name().Data(), size_t(p->Name().Length())) + "\"";
    EXPECT_TRUE(made) << "the sample's parameters:" << names;
    EXPECT_EQ(sample->FindParmByName(SString("LDA Drag 1/2"), false), nullptr);
}

// A short t-SNE of 111.fcs, which its spillover keyword compensates when it
// is added, and again once the workspace is saved and opened: "Select all
// compensated" takes exactly the compensated fluorescence parameters, and
// the run leaves the two new parameters in the sample, spread over
// channels 1 to 255.
TEST_F(ReductionWindowsTest, TsneOfACompensatedSampleUsesItsCompensatedParameters)
{
    FWorkspace* ws = NewWorkspaceWithSamples({"111.fcs"});
    if (ws == nullptr && !std::filesystem::exists(FCSPath("111.fcs"))) QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs/111.fcs");
    ASSERT_NE(ws, nullptr) << "no workspace with the sample";
    RunTsne(ws, "P");
    if (HasFatalFailure()) return;
    const std::string saved = OutDir() + "/Tsne.qn";
    ASSERT_TRUE(ChooseWithFile(ws->GetWindow(), "File", "Save As…", saved));
    ASSERT_TRUE(RunUntil([&saved]() { return std::filesystem::exists(saved); }, 10000)) << "nothing written";
    ASSERT_TRUE(CloseWorkspace(ws));
    FWorkspace* opened = OpenWorkspaceFile(saved, 1);
    ASSERT_NE(opened, nullptr) << "File > Open… opened no workspace";
    SCOPED_TRACE("opened again");
    RunTsne(opened, "Q");
}
