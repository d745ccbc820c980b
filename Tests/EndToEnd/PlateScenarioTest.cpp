// A plate of wells gated at once, by hand in the real program: 96 copies of
// one well file (each its events shuffled and a few of them overwritten, so
// that every well has its own count) added through the file dialog, a gate
// typed on the first well's graph with limits that lie in gaps of the data,
// dropped on "All Samples" with a median under it, and a table of the plate.
// Every well's count and median and every cell of the table are checked
// against the files as this test reads them. While the plate loads and computes, events posted from another
// thread must be handled during the work and the progress must say which
// well of how many runs; a second run stopped with Escape and "Stop
// Calculating" keeps what was done.
#include "Tests/EndToEnd/EndToEndSupport.h"

#include "Platform/Framework/LPeriodical.h"
#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/PPQt.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/UI/GraphWindow/GraphingPanes/GGraphWindow.h"
#include "Source/UI/Tasks/TaskProgressWindow.h"
#include "Source/UI/Workspace/TwistWidgets/FGroupTwistWidget.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FGraphNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Analysis/Workspace/Nodes/FStatNode.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Tests/Support/IndependentFCSReader.h"
#include "Tests/Support/TestHelpers.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QtTest/QTest>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace e2e;

const char* const kWellFile = "HTS_BD_LSR_II_Mixed_Specimen_001_D6_D06.fcs";
// 96 wells; QY_PLATE_WELLS asks for a larger plate (384, 1536) when the
// answer of the windows is measured by hand.
int PlateWells()
{
    static const int sWells = []() {
        const char* asked = std::getenv("QY_PLATE_WELLS");
        const int n = asked != nullptr ? std::atoi(asked) : 0;
        return n > 96 ? std::min(n, 9999) : 96;
    }();
    return sWells;
}
const int kWells = PlateWells();

std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The well's tag, in its file name and its $FIL.
std::string Tag(int well)
{
    char tag[16];
    std::snprintf(tag, sizeof tag, kWells > 999 ? "W%04d" : "W%03d", well + 1);
    return tag;
}

// The gate: FSC-A and SSC-A, lower limits inclusive. The wells have no
// event within a factor kClear of a limit (WellCopy moves them out), so a
// limit lands in empty space whatever channel the axis gives it.
const char* const kX = "FSC-A";
const char* const kY = "SSC-A";
const double kLimits[4] = {12000, 100000, 700, 6000};
// The median under "Plate", of a parameter the gate does not bound (the
// file's fluorescence parameters are offered compensated only).
const char* const kMedianOf = "SSC-H";
// The second run's gate "Low", inside "Plate": SSC-A below this.
const double kLowUp = 2000;
constexpr double kClear = 1.5;

float Carved(float v, std::initializer_list<double> limits)
{
    for (double limit : limits) {
        if (v >= limit / kClear && v < limit) return float(limit / kClear / 1.01);
        if (v >= limit && v < limit * kClear) return float(limit * kClear * 1.01);
    }
    return v;
}

// Copy `well` of the source: events in another order, the first `well`
// events overwritten with the source's first event, and the keywords that
// name a well ($FIL, TUBE NAME, WELL ID, SAMPLE ID, GUID) the well's own.
std::string WellCopy(const std::string& source, const fcsread::IndependentFCS& fcs, int well)
{
    const std::string tag = Tag(well);
    std::string text(1, '/');
    for (auto [key, value] : fcs.pairs) {
        std::string upper = key;
        for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
        if (upper == "$FIL") value = tag + ".fcs";
        if (upper == "TUBE NAME" || upper == "WELL ID" || upper == "SAMPLE ID") value = tag;
        if (upper == "GUID") value += "-" + tag;
        if (upper == "$BEGINDATA" || upper == "$ENDDATA") value = std::string(12, '0');  // filled below
        if (upper == "$NEXTDATA") value = "0";
        for (const std::string* part : {&key, &value}) {
            for (char c : *part) text += c == '/' ? std::string("//") : std::string(1, c);
            text += '/';
        }
    }
    const size_t bytes = fcs.parameters * 4 * fcs.events;
    const size_t textBegin = 58, dataBegin = textBegin + text.size() + 6;
    const size_t dataEnd = dataBegin + bytes - 1;
    auto place = [&text](const char* key, size_t v) {
        const size_t at = text.find(std::string("/") + key + "/");
        if (at == std::string::npos) return;
        char digits[16];
        std::snprintf(digits, sizeof digits, "%012zu", v);
        std::memcpy(text.data() + at + std::strlen(key) + 2, digits, 12);
    };
    place("$BEGINDATA", dataBegin);
    place("$ENDDATA", dataEnd);
    char header[64];
    std::snprintf(header, sizeof header, "FCS3.0    %8zu%8zu%8zu%8zu%8d%8d", textBegin, textBegin + text.size() - 1,
                  dataBegin, dataEnd, 0, 0);
    std::string out = header + text + std::string(6, ' ');
    const size_t row = fcs.parameters * 4;
    std::vector<size_t> order(fcs.events);
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::mt19937 random(static_cast<unsigned>(well + 1));
    std::shuffle(order.begin(), order.end(), random);
    const int x = fcs.Column(kX), y = fcs.Column(kY);
    auto carve = [&fcs, &out](size_t at, std::initializer_list<double> limits) {
        unsigned char b[4];
        std::memcpy(b, out.data() + at, 4);
        if (!fcs.littleEndian) std::reverse(b, b + 4);
        float v = 0;
        std::memcpy(&v, b, 4);
        v = Carved(v, limits);
        std::memcpy(b, &v, 4);
        if (!fcs.littleEndian) std::reverse(b, b + 4);
        std::memcpy(out.data() + at, b, 4);
    };
    for (size_t e = 0; e < fcs.events; ++e) {
        const size_t from = static_cast<size_t>(well) > e ? 0 : order[e];
        const size_t at = out.size();
        out.append(source, fcs.dataBegin + from * row, row);
        if (x >= 0 && y >= 0) {
            carve(at + size_t(x) * 4, {kLimits[0], kLimits[1]});
            carve(at + size_t(y) * 4, {kLimits[2], kLowUp, kLimits[3]});
        }
    }
    return out;
}

// An event posted from another thread, stamped when posted.
class ProbeEvent : public QEvent {
public:
    static QEvent::Type Kind()
    {
        static const int kind = QEvent::registerEventType();
        return static_cast<QEvent::Type>(kind);
    }
    explicit ProbeEvent(std::chrono::steady_clock::time_point posted) : QEvent(Kind()), mPosted(posted) {}
    std::chrono::steady_clock::time_point mPosted;
};

// Posts a probe every 25 ms and notes, for those handled while the task
// manager works, how long each waited.
class Probe : public QObject {
public:
    Probe()
    {
        mPoster = std::thread([this]() {
            while (!mStop) {
                QCoreApplication::postEvent(this, new ProbeEvent(std::chrono::steady_clock::now()));
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
            }
        });
    }
    ~Probe() override
    {
        mStop = true;
        mPoster.join();
        QCoreApplication::removePostedEvents(this);
    }
    bool event(QEvent* e) override
    {
        if (e->type() != ProbeEvent::Kind()) return QObject::event(e);
        const auto waited = std::chrono::steady_clock::now() - static_cast<ProbeEvent*>(e)->mPosted;
        if (gTaskManager != nullptr && gTaskManager->fBusy) {
            ++mDuringWork;
            const std::string title = gTaskManager->GetTitle();
            if (mTitles.empty() || mTitles.back() != title) mTitles.push_back(title);
            mLongest = std::max(mLongest, std::chrono::duration<double, std::milli>(waited).count());
        }
        return true;
    }
    int mDuringWork = 0;
    double mLongest = 0;                // ms
    std::vector<std::string> mTitles;  // the progress window's, as they changed

private:
    std::atomic<bool> mStop{false};
    std::thread mPoster;
};

class PlateScenarioTest : public EndToEndTest {
protected:
    // The plate written to the test's folder; false when the well file is missing.
    bool WritePlate()
    {
        const std::string source = FileBytes(FCSPath(kWellFile));
        mSource = fcsread::ParseIndependentFCS(source);
        if (!mSource.Read()) return false;
        EXPECT_EQ(mSource.dataType, 'F');
        const std::string folder = OutDir() + "/Plate";
        std::filesystem::create_directories(folder);
        for (int w = 0; w < kWells; ++w) {
            const std::string path = folder + "/" + Tag(w) + ".fcs";
            std::ofstream(path, std::ios::binary) << WellCopy(source, mSource, w);
            mPaths.push_back(path);
            // What the test knows of the well comes from its file.
            mWells.push_back(fcsread::ReadIndependentFCS(path));
            EXPECT_TRUE(mWells.back().Read()) << path << ": " << mWells.back().error;
        }
        return true;
    }
    // The wells' events inside the rectangle, lower limits inclusive.
    int Inside(const fcsread::IndependentFCS& well, double yUp = kLimits[3]) const
    {
        const int x = well.Column(mX), y = well.Column(mY);
        int n = 0;
        for (size_t e = 0; e < well.events; ++e) {
            const double vx = well.columns[size_t(x)][e], vy = well.columns[size_t(y)][e];
            if (vx >= mLimits[0] && vx < mLimits[1] && vy >= mLimits[2] && vy < yUp) ++n;
        }
        return n;
    }
    // The row (as RowNamed counts them) of the well's copy of a gate: the
    // first row after the well's own that names the gate, before the next well.
    static SInt32 GateRowOf(const std::vector<std::string>& rows, const std::string& tag,
                            const std::string& gate = "Plate")
    {
        for (size_t r = 1; r < rows.size(); ++r) {
            if (rows[r].find(tag) == std::string::npos) continue;
            for (size_t g = r + 1; g < rows.size() && rows[g].find("\tW") == std::string::npos &&
                                   rows[g].rfind("W", rows[g].find_first_not_of(' ')) != rows[g].find_first_not_of(' ');
                 ++g)
                if (rows[g].find(gate) != std::string::npos) return SInt32(g) - 1;  // rows[0] is the heading
            return -1;
        }
        return -1;
    }
    // What each well's copy of the gate shows under "#Cells".
    static std::vector<std::string> ShownCounts(FWorkspace* ws, const std::string& gate = "Plate")
    {
        const std::vector<std::string> rows = SampleRows(ws);
        std::vector<std::string> shown;
        for (int w = 0; w < kWells; ++w) {
            const SInt32 r = GateRowOf(rows, Tag(w), gate);
            shown.push_back(r < 0 ? "(no row)" : Cell(rows, r, "#Cells"));
        }
        return shown;
    }
    // Wells whose gate row shows the expected count.
    int WellsShowingTheirCount(FWorkspace* ws, std::vector<std::string>* wrong = nullptr)
    {
        const std::vector<std::string> shown = ShownCounts(ws);
        int right = 0;
        for (int w = 0; w < kWells; ++w) {
            if (shown[size_t(w)] == std::to_string(mExpected[size_t(w)]))
                ++right;
            else if (wrong != nullptr)
                wrong->push_back(Tag(w) + " shows " + shown[size_t(w)] + ", file has " +
                                 std::to_string(mExpected[size_t(w)]));
        }
        return right;
    }
    // The values of parameter p of the well's events inside the rectangle.
    std::vector<double> InsideValues(const fcsread::IndependentFCS& well, const std::string& p) const
    {
        const int x = well.Column(mX), y = well.Column(mY), c = well.Column(p);
        std::vector<double> values;
        for (size_t e = 0; e < well.events && c >= 0; ++e) {
            const double vx = well.columns[size_t(x)][e], vy = well.columns[size_t(y)][e];
            if (vx >= mLimits[0] && vx < mLimits[1] && vy >= mLimits[2] && vy < mLimits[3])
                values.push_back(well.columns[size_t(c)][e]);
        }
        return values;
    }
    // Whether the shown text is a median of the values: a number, written
    // with three significant figures, with at most half of the values below
    // it and at most half above. The program takes its median from a
    // histogram, so the number may lie off by a bin of the parameter's
    // 1024 channels of its range, besides the rounding of its writing.
    static bool IsMedianOf(const std::string& shown, const std::vector<double>& values, double range, std::string* why)
    {
        std::string digits;
        for (char c : shown)
            if (c != ',') digits += c;
        char* end = nullptr;
        const double m = std::strtod(digits.c_str(), &end);
        if (digits.empty() || end == nullptr || *end != 0 || values.empty()) {
            *why = "shows \"" + shown + "\"";
            return false;
        }
        const double slack = std::fabs(m) * 0.005 + range / 1024;
        const auto below = std::count_if(values.begin(), values.end(), [&](double v) { return v < m - slack; });
        const auto above = std::count_if(values.begin(), values.end(), [&](double v) { return v > m + slack; });
        const double half = double(values.size()) / 2;
        if (double(below) <= half && double(above) <= half) return true;
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        *why = "shows " + shown + " where " + std::to_string(below) + " of " + std::to_string(values.size()) +
               " events lie below and " + std::to_string(above) + " above; the middle one is " +
               std::to_string(sorted[sorted.size() / 2]);
        return false;
    }
    // The median under the well's copy of "Plate" as its row shows it (the
    // copies' rows are closed after a drop); "(no median)" when there is none.
    static std::string ShownMedian(FWorkspace* ws, const std::string& tag)
    {
        FSampleMgr* samples = ws->GetSampleMgr();
        // The list counts from 1.
        for (SInt32 i = 1; samples != nullptr && i <= samples->SampleCount(); ++i) {
            FSample* sample = samples->GetSample(i);
            if (sample == nullptr) continue;
            SString file;
            sample->GetFileName(file);
            if (Str(file).find(tag) == std::string::npos || sample->GetNode() == nullptr) continue;
            FPopulationNode* gate = nullptr;
            if (!sample->GetNode()->HasPopulation(SString("Plate"), gate) || gate == nullptr) break;
            for (FAnalysisNode* c = gate->Child(); c != nullptr; c = c->Next())
                if (auto* stat = dynamic_cast<FStatNode*>(c); stat != nullptr && stat->GetStatType() == kStat_Median) {
                    SString value;
                    stat->GetInfo(value);
                    return Str(value);
                }
            break;
        }
        return "(no median)";
    }
    // Wells that show a median of their own events in the gate.
    int WellsShowingTheirMedian(FWorkspace* ws, std::vector<std::string>* wrong = nullptr)
    {
        int right = 0;
        for (int w = 0; w < kWells; ++w) {
            const fcsread::IndependentFCS& well = mWells[size_t(w)];
            const int c = well.Column(kMedianOf);
            const double range = c >= 0 ? well.ranges[size_t(c)] : 0;
            std::string why;
            if (IsMedianOf(ShownMedian(ws, Tag(w)), mInsideMedianOf[size_t(w)], range, &why))
                ++right;
            else if (wrong != nullptr)
                wrong->push_back(Tag(w) + "'s median " + why);
        }
        return right;
    }
    static TaskProgressWindow* ProgressWindow()
    {
        return gTaskManager != nullptr ? dynamic_cast<TaskProgressWindow*>(gTaskManager->GetProgressWindow()) : nullptr;
    }

    fcsread::IndependentFCS mSource;
    std::vector<std::string> mPaths;
    std::vector<fcsread::IndependentFCS> mWells;
    std::string mX, mY;
    double mLimits[4] = {};
    std::vector<int> mExpected;
    std::vector<std::vector<double>> mInsideMedianOf;  // per well, kMedianOf's values in the gate
};

TEST_F(PlateScenarioTest, APlateGatedOnAllSamplesShowsEveryWellsCountAndTableWhileTheWindowsAnswer)
{
    if (!std::filesystem::exists(FCSPath(kWellFile))) {
        QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs");
        return;
    }
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(WritePlate());
    std::fprintf(stderr, "[plate] written in %lld ms\n", static_cast<long long>(clock.restart()));
    ASSERT_TRUE(ChooseMenu(nullptr, "File", "New"));
    ASSERT_TRUE(RunUntil([this]() { return FrontWorkspace() != nullptr; }, 5000));
    FWorkspace* ws = FrontWorkspace();
    // As a person adds a plate: the folder typed, then every file in it
    // selected with Ctrl+A in the dialog's list and opened.
    const std::string folder = std::filesystem::path(mPaths.front()).parent_path().string();
    auto step = std::make_shared<int>(0);
    Whenever([folder, step]() {
        auto* dialog = qobject_cast<QFileDialog*>(ActiveModalQtWidget());
        if (dialog == nullptr || !dialog->isVisible()) return false;
        if (*step == 0) {
            if (AnswerFileDialog(folder)) *step = 1;
            return false;
        }
        if (std::filesystem::path(dialog->directory().absolutePath().toStdString()) != std::filesystem::path(folder))
            return false;
        QAbstractItemView* list = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
        if (list == nullptr || !list->isVisible()) list = dialog->findChild<QAbstractItemView*>(QStringLiteral("treeView"));
        if (list == nullptr || list->model() == nullptr || list->model()->rowCount(list->rootIndex()) < kWells)
            return false;
        list->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
        if (auto* box = dialog->findChild<QDialogButtonBox*>())
            for (QAbstractButton* b : box->buttons())
                if (box->buttonRole(b) == QDialogButtonBox::AcceptRole && b->isEnabled()) {
                    QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(b->width() / 2, b->height() / 2));
                    return true;
                }
        return false;
    });
    ASSERT_TRUE(ChooseMenu(ws->GetWindow(), "File", "Add Samples…"));
    EXPECT_TRUE(RunUntil([ws]() { return SampleRows(ws).size() > size_t(kWells); }, 30000 * kWells / 96))
        << SampleRows(ws).size() - 1 << " of " << kWells << " wells added; missing: " << [&]() {
               std::string missing;
               const std::vector<std::string> shown = SampleRows(ws);
               for (int w = 0; w < kWells; ++w)
                   if (std::none_of(shown.begin(), shown.end(),
                                    [&](const std::string& r) { return r.find(Tag(w)) != std::string::npos; }))
                       missing += " " + Tag(w);
               return missing + "; first row: " + (shown.size() > 1 ? shown[1] : "");
           }();
    std::fprintf(stderr, "[plate] added in %lld ms\n", static_cast<long long>(clock.restart()));

    // The first well's graph; the limits in gaps of the axes' data.
    const std::vector<std::string> rows = SampleRows(ws);
    // The well at the top of the pane (the pane shows only some of them).
    const SInt32 first = 0;
    int firstWell = -1;
    for (int w = 0; w < kWells && rows.size() > 1; ++w)
        if (rows[1].find(Tag(w)) != std::string::npos) firstWell = w;
    ASSERT_GE(firstWell, 0) << "the first row names no well: " << rows[1];
    // The graph tells of events piled on its axes in a notice, which a
    // person reads and closes.
    auto graphOpen = std::make_shared<bool>(true);
    const auto closeAxisNotice = [graphOpen]() {
        LWindow* notice = FrontModalWindow();
        if (notice != nullptr && PaneText(notice, 'Mesg').find("cells on the axis") != std::string::npos)
            ClickButtonTitled(notice, "OK");
        return !*graphOpen;
    };
    Whenever(closeAxisNotice, 30000);
    GGraphWindow* graph = OpenGraphOfRow(ws, first);
    ASSERT_NE(graph, nullptr) << "a double click on the well opened no graph window";
    GraphSpec* spec = graph->GetGraphNode()->GetGraphSpec();
    ASSERT_NE(spec, nullptr);
    mX = Str(spec->GetXAxisName());
    mY = Str(spec->GetYAxisName());
    ASSERT_EQ(mX, kX) << "the graph opens on other axes than the wells were written for";
    ASSERT_EQ(mY, kY);
    std::copy(std::begin(kLimits), std::end(kLimits), mLimits);
    for (const auto& w : mWells) mExpected.push_back(Inside(w));
    // Taken from the files here: the program's loop would wait while they are.
    for (const auto& w : mWells) mInsideMedianOf.push_back(InsideValues(w, kMedianOf));
    std::fprintf(stderr, "[plate] %s %g..%g, %s %g..%g; gated well %d events inside\n", mX.c_str(), mLimits[0], mLimits[1],
                mY.c_str(), mLimits[2], mLimits[3], mExpected[size_t(firstWell)]);
    auto text = [](double v) { return std::to_string(static_cast<long long>(v)); };
    ASSERT_TRUE(TypeGateLimits(graph, text(mLimits[0]), text(mLimits[1]), text(mLimits[2]), text(mLimits[3]), "Plate"));
    RunFor(800);
    Shot(graph, "plate-gate");
    ASSERT_TRUE(ChooseMenu(graph, "File", "Close"));
    RunUntil([]() { return dynamic_cast<GGraphWindow*>(LWindow::FrontWindow()) == nullptr; }, 3000);
    *graphOpen = false;
    if (GateRowOf(SampleRows(ws), Tag(firstWell)) < 0) ClickTriangle(ws->GetSampleWidget(), first);
    ASSERT_TRUE(RunUntil([&]() { return GateRowOf(SampleRows(ws), Tag(firstWell)) >= 0; }, 3000)) << "no gate row";
    const SInt32 gateRow = GateRowOf(SampleRows(ws), Tag(firstWell));
    EXPECT_EQ(Cell(SampleRows(ws), gateRow, "#Cells"), std::to_string(mExpected[size_t(firstWell)])) << "the gated well's own count";

    // A median under the gate.
    ASSERT_TRUE(AddMedianOf(ws, gateRow, kMedianOf, "plate-stats"));
    {
        std::string why;
        EXPECT_TRUE(IsMedianOf(ShownMedian(ws, Tag(firstWell)), mInsideMedianOf[size_t(firstWell)],
                               mWells[size_t(firstWell)].ranges[size_t(mWells[size_t(firstWell)].Column(kMedianOf))],
                               &why))
            << "the gated well's own median " << why;
    }

    // Dropped with Alt held, which carries the median along, on "All
    // Samples": every well loads and computes while probes posted from
    // another thread are handled.
    clock.restart();
    {
        Probe probe;
        const std::vector<HandStep> drag = DragSteps(RowPoint(ws->GetSampleWidget(), gateRow, 110),
                                                     RowPoint(ws->GetGroupWidget(), RowNamed(GroupRows(ws), "All Samples"), 110),
                                                     12, true);
        int dragMs = 0;  // the hand's own pace, press to release
        for (const HandStep& s : drag) dragMs += s.afterMs;
        Hand(drag);
        const bool all = RunUntil([&]() { return WellsShowingTheirCount(ws) == kWells; }, 60000 * kWells / 96);
        const long long counted = clock.elapsed();
        const bool medians = RunUntil([&]() { return WellsShowingTheirMedian(ws) == kWells; }, 60000 * kWells / 96);
        std::fprintf(stderr, "[plate] a drag of %d ms; counts in %lld ms, medians in %lld ms; %d probes "
                     "handled during the work, longest wait %.0f ms\n",
                     dragMs, counted, static_cast<long long>(clock.elapsed()), probe.mDuringWork, probe.mLongest);
        std::vector<std::string> wrong;
        EXPECT_TRUE(all) << WellsShowingTheirCount(ws, &wrong) << " of " << kWells << " wells show their count";
        EXPECT_TRUE(medians) << WellsShowingTheirMedian(ws, &wrong) << " of " << kWells << " wells show their median";
        for (size_t i = 0; i < wrong.size() && i < 5; ++i) ADD_FAILURE() << wrong[i];
        EXPECT_GT(probe.mDuringWork, 0) << "nothing was handled while the plate worked";
        // Handled during the work, not after it: well under a second even on
        // a loaded machine, where 100 ms is the aim.
        EXPECT_LT(probe.mLongest, 700) << "the longest a posted event waited while the plate worked, ms";
        // The progress told which well of how many was being computed (a
        // fast run may be looked at only once while it works).
        int told = 0;
        for (const std::string& t : probe.mTitles) {
            unsigned k = 0, n = 0;
            if (std::sscanf(t.c_str(), "Recalculating node %u of %u", &k, &n) == 2 && k >= 1 && k <= n &&
                n + 1 >= unsigned(kWells))  // the gated well has its own already
                ++told;
        }
        std::string seen;
        for (const std::string& t : probe.mTitles) seen += "\n  " + t;
        EXPECT_GE(told, 1) << "the progress never said which well of the plate it computed:" << seen;
    }
    Shot(ws->GetWindow(), "plate-computed");

    // A table of the plate: the gate's row dropped in the Table Editor,
    // Create Table, and the table saved as text.
    Click(ws->GetWindow()->FindPaneByID('Tabl'));
    LWindow* editor = nullptr;
    ASSERT_TRUE(RunUntil([&editor, ws]() {
        editor = LWindow::FrontWindow();
        return editor != nullptr && editor != ws->GetWindow();
    }, 5000)) << "the Table Editor button opened no window";
    RunFor(300);
    Hand(DragSteps(RowPoint(ws->GetSampleWidget(), GateRowOf(SampleRows(ws), Tag(firstWell)), 130),
                   PaneCentre(editor->FindPaneByID(2))));
    RunFor(300);
    Click(editor->FindPaneByID('TVuw'));
    LWindow* table = nullptr;
    ASSERT_TRUE(RunUntil([&]() {
        table = LWindow::FrontWindow();
        return table != nullptr && table != editor && table != ws->GetWindow();
    }, 10000)) << "Create Table opened no window";
    RunFor(500);
    Shot(table, "plate-table");
    const std::string saved = OutDir() + "/Plate.txt";
    AnswerFileDialogAfterNotices(saved);
    ASSERT_TRUE(ClickButtonTitled(table, "Save"));
    ASSERT_TRUE(RunUntil([&saved]() { return std::filesystem::exists(saved); }, 10000)) << "no text written";
    RunFor(300);
    const std::string tableText = FileBytes(saved);
    int rowsRight = 0;
    for (int w = 0; w < kWells; ++w) {
        const size_t at = tableText.find(Tag(w));
        if (at == std::string::npos) {
            ADD_FAILURE() << Tag(w) << " has no row in the table";
            continue;
        }
        const size_t end = tableText.find_first_of("\r\n", at);
        const std::string line = tableText.substr(at, end == std::string::npos ? std::string::npos : end - at);
        // The frequency of the well's events in the gate, as the outline
        // shows it (three significant figures), from the file's own counts.
        char frequency[32];
        std::snprintf(frequency, sizeof frequency, "%.3g", 100.0 * mExpected[size_t(w)] / double(mWells[size_t(w)].events));
        const size_t tab = line.find('\t');
        const std::string cell = tab == std::string::npos ? "" : line.substr(tab + 1, line.find('\t', tab + 1) - tab - 1);
        if (cell == frequency)
            ++rowsRight;
        else if (rowsRight + 5 > w)
            ADD_FAILURE() << "row of " << Tag(w) << ": " << line << " (expected " << frequency << ")";
    }
    EXPECT_EQ(rowsRight, kWells) << "table rows with the well's own number";
    // Back to the workspace, as its title bar would bring it.
    ws->GetWindow()->Select();
    RunFor(200);

    // A second run, stopped: a gate "Low" inside "Plate" on the same well,
    // dropped on "All Samples", and Escape pressed once a fifth of the plate
    // is computed, answered "Stop Calculating".
    std::vector<int> expectedLow;
    for (const auto& w : mWells) expectedLow.push_back(Inside(w, kLowUp));
    *graphOpen = true;
    Whenever(closeAxisNotice, 30000);
    GGraphWindow* inner = OpenGraphOfRow(ws, GateRowOf(SampleRows(ws), Tag(firstWell)));
    ASSERT_NE(inner, nullptr) << "a double click on the gate opened no graph window";
    ASSERT_TRUE(TypeGateLimits(inner, text(mLimits[0]), text(mLimits[1]), text(mLimits[2]), text(kLowUp), "Low"));
    RunFor(800);
    ASSERT_TRUE(ChooseMenu(inner, "File", "Close"));
    RunUntil([]() { return dynamic_cast<GGraphWindow*>(LWindow::FrontWindow()) == nullptr; }, 3000);
    *graphOpen = false;
    if (GateRowOf(SampleRows(ws), Tag(firstWell), "Low") < 0)
        ClickTriangle(ws->GetSampleWidget(), GateRowOf(SampleRows(ws), Tag(firstWell)));
    ASSERT_TRUE(RunUntil([&]() { return GateRowOf(SampleRows(ws), Tag(firstWell), "Low") >= 0; }, 3000));
    const SInt32 lowRow = GateRowOf(SampleRows(ws), Tag(firstWell), "Low");
    EXPECT_EQ(Cell(SampleRows(ws), lowRow, "#Cells"), std::to_string(expectedLow[size_t(firstWell)]));

    // Escape pressed once, from the computation's own event pass (a key
    // taken there used to go to the front window): it is the cancel.
    struct EscapeInThePass : LPeriodical {
        explicit EscapeInThePass(QWidget* w) : widget(w) { StartRepeating(); }
        void SpendTime(const EventRecord&) override
        {
            if (pressed || gTaskManager == nullptr || !gTaskManager->fBusy) return;
            if (UEventPump::PassDepth() == 0 || UEventPump::CurrentLevel() != kEventPassFull) return;
            if (FrontModalWindow() != nullptr || ActiveModalQtWidget() != nullptr) return;
            unsigned k = 0, n = 0;
            if (std::sscanf(gTaskManager->GetTitle().c_str(), "Recalculating node %u of %u", &k, &n) != 2 || k * 5 < n)
                return;
            QTest::keyClick(widget, Qt::Key_Escape);
            pressed = true;
        }
        QWidget* widget;
        bool pressed = false;
    } escape(ws->GetWindow()->GetWidget()->widget);
    // The computation's passes come after every task, as while a person
    // drags, not only every half second.
    const UInt32 tickInterval = std::exchange(gTaskManager->fTickInterval, 1u);
    auto stopped = std::make_shared<bool>(false);
    Whenever([stopped]() {
        if (LWindow* confirm = FrontModalWindow(); confirm != nullptr && ClickButtonTitled(confirm, "Stop Calculating")) {
            *stopped = true;
            return true;
        }
        if (QWidget* confirm = ActiveModalQtWidget(); confirm != nullptr && ClickQtButtonTitled(confirm, "Stop Calculating")) {
            *stopped = true;
            return true;
        }
        return false;
    }, 60000 * kWells / 96);
    // The wells' events let go, as the memory manager lets them go when
    // memory runs short: the run reads the files again and lasts long
    // enough to be stopped (on events in memory it is over at once).
    for (SInt32 i = 1; i <= ws->GetSampleMgr()->SampleCount(); ++i)
        if (FSample* sample = ws->GetSampleMgr()->GetSample(i)) sample->Purge(0);
    // Taken by its name, one level further in than "Plate".
    Hand(DragSteps(RowPoint(ws->GetSampleWidget(), lowRow, 145),
                   RowPoint(ws->GetGroupWidget(), RowNamed(GroupRows(ws), "All Samples"), 110)));
    ASSERT_TRUE(RunUntil([]() { return gTaskManager->TaskCount() == 0 && !gTaskManager->fBusy; }, 60000 * kWells / 96));
    gTaskManager->fTickInterval = tickInterval;
    RunFor(500);
    Shot(ws->GetWindow(), "plate-stopped");
    EXPECT_TRUE(escape.pressed) << "the run ended before Escape was pressed";
    EXPECT_TRUE(*stopped) << "no \"Stop Calculating\" was asked";
    // What was computed stays and is right; what was not shows no number.
    const std::vector<std::string> low = ShownCounts(ws, "Low");
    int kept = 0, empty = 0;
    for (int w = 0; w < kWells; ++w) {
        const std::string& shown = low[size_t(w)];
        if (shown == std::to_string(expectedLow[size_t(w)]))
            ++kept;
        else if (shown.empty())
            ++empty;
        else
            ADD_FAILURE() << Tag(w) << "'s Low shows " << shown << ", file has " << expectedLow[size_t(w)];
    }
    std::fprintf(stderr, "[plate] stopped: %d wells computed, %d not\n", kept, empty);
    EXPECT_GT(kept, 1) << "the wells done before the stop were not kept";
    EXPECT_GT(empty, 0) << "the stop stopped nothing";
    std::vector<std::string> wrong;
    EXPECT_EQ(WellsShowingTheirCount(ws, &wrong), kWells) << "the first run's counts changed";
}

}  // namespace
