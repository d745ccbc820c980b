// The compensation set-up window driven offscreen: the five real controls
// dropped into it give the reference spillover matrix; refusals leave
// nothing stored; drops from another workspace are refused; the
// multi-population boxes fill rows; selection and Backspace; the command of
// the workspace's samples pane opens it. A picture of the window as
// <build>/screenshots/compensation-setup-window.png.
#include "Platform/PowerPlant/LApplication.h"
#include "Platform/PowerPlant/LStdControl.h"
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/PanesAndViews/SCaption.h"
#include "SClass/PanesAndViews/SDropBox.h"
#include "Source/Data/Sample/FCalcDimMgr.h"
#include "Source/UI/Platforms/Compensation/FCompWindow.h"
#include "Source/UI/Platforms/Compensation/FMultiDropBox.h"
#include "Source/Data/Platforms/Compensation/UCompensationWindows.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/DropBoxNodes.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Tests/Source/GraphWindow/GraphDialogsTestSupport.h"
#include "Tests/Source/Sample/SampleGateSupport.h"
#include "Tests/Source/Workspace/WorkspaceTreeBuilders.h"
#include "Tests/Support/NodeDragSupport.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/SharedSampleFile.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <sstream>
#include <string>
#include <vector>

using namespace graphdlgtest;

namespace {

std::string CompSetupStr(const SString& s) { return std::string(s.Data(), size_t(s.Length())); }

// The lines of a matrix text (carriage returns between lines), each split at tabs.
std::vector<std::vector<std::string>> CompSetupCells(const std::string& text)
{
    std::vector<std::vector<std::string>> out;
    std::stringstream lines(text);
    std::string line;
    while (std::getline(lines, line, '\r')) {
        std::vector<std::string> cells;
        std::stringstream fields(line);
        std::string cell;
        while (std::getline(fields, cell, '\t')) cells.push_back(cell);
        out.push_back(cells);
    }
    return out;
}

// The numbers of the reference file's "spillover_rows_stain_cols_channel".
std::vector<std::vector<double>> ReferenceSpillover()
{
    std::ifstream in(RealDataDir() + "/fcs/reference/compensation_spillover.json");
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    const size_t key = text.find("\"spillover_rows_stain_cols_channel\"");
    std::vector<std::vector<double>> rows;
    if (key == std::string::npos) return rows;
    size_t at = text.find('[', key) + 1;
    while (true) {
        const size_t open = text.find('[', at);
        const size_t close = text.find(']', at);
        if (open == std::string::npos || close < open) break;
        const size_t end = text.find(']', open);
        std::vector<double> row;
        std::stringstream values(text.substr(open + 1, end - open - 1));
        std::string v;
        while (std::getline(values, v, ',')) row.push_back(std::stod(v));
        rows.push_back(row);
        at = end + 1;
    }
    return rows;
}

// A sample whose events are in memory without a file behind them.
class CompSetupSample : public FSample {
public:
    explicit CompSetupSample(FWorkspace* workspace) : FSample(workspace) {}
    bool DataLoaded() const override { return true; }
    SInt16 Reload(bool) override { return 0; }
};

class CompSetupWindowTest : public AppWindowsTest {
protected:
    void SetUp() override
    {
        AppWindowsTest::SetUp();
        InstallServiceDoubles();
        InstallDropBoxNodeService();
        TheNotificationDouble().Reset();
        TheNameQuestionDouble().Reset();
        TheProgressDouble().Reset();
        StDialogHandler::ClearPreparedAnswers();
        mApp = std::make_unique<LApplication>();
        mWorkspace = std::make_unique<FWorkspace>();
        mOther = std::make_unique<FWorkspace>();
    }
    void TearDown() override
    {
        EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0);
        StDialogHandler::ClearPreparedAnswers();
        Pump().modifiers = 0;
        while (!LWindow::WindowList().empty()) delete LWindow::WindowList().front();
        for (FSampleNode* n : mNodes) n->Delete();
        mNodes.clear();
        mOther.reset();
        mWorkspace.reset();
        TheNotificationDouble().Reset();
        TheNameQuestionDouble().Reset();
        TheProgressDouble().Reset();
        AppWindowsTest::TearDown();
        mApp.reset();
    }

    // A control of the real test data in the workspace; null without the data.
    FSampleNode* LoadControl(const char* file)
    {
        FSampleNode* node = nullptr;
        const std::string path = std::string("compensation/") + file;
        FSample* sample = LoadSharedSampleFile(path.c_str(), *mWorkspace, node);
        if (node != nullptr) mNodes.push_back(node);
        return sample != nullptr ? node : nullptr;
    }

    // A synthetic sample: per parameter its events' channel values.
    FSampleNode* AddSynthetic(FWorkspace& ws, const char* name,
                              const std::vector<std::pair<const char*, std::vector<UInt16>>>& parms)
    {
        auto* sample = new CompSetupSample(&ws);
        const SInt32 events = parms.empty() ? 0 : SInt32(parms[0].second.size());
        sampletest::LoadEventsAndGates(*sample, events);
        for (const auto& [parm, values] : parms) {
            auto* p = new GParameter(SString(parm), SString(""), sample);
            p->SetDataLength(10);
            p->SetDataRange(1024);
            p->SetNumEvents(events);
            p->CreateDataArray(events);
            for (SInt32 i = 0; i < events; ++i) p->SetShort(i, values[size_t(i)]);
            sample->AddParameter(p, false);
        }
        auto* node = new FSampleNode(sample, SString(name), &ws);
        ws.GetSampleMgr()->Add(sample);
        mNodes.push_back(node);
        return node;
    }

    // A child population holding every event (a rectangle far beyond the
    // scatter plot's corners).
    static FPopulationNode* AllEvents(FSampleNode* node, FAnalysisNode* parent, const char* name,
                                      const char* x = "FSC-H", const char* y = "SSC-H")
    {
        return wstree::AddPopulation(
            node, parent, name,
            wstree::ShapeGate(node->GetSample()->GetGateMgr(), x, y,
                              {{-4000, -4000}, {-4000, 4000}, {4000, 4000}, {4000, -4000}}, false));
    }
    // A rectangle child on two parameters, in raw channel units.
    static FPopulationNode* Box(FSampleNode* node, FAnalysisNode* parent, const char* name, const char* x,
                                const char* y, short left, short top, short right, short bottom)
    {
        auto at = [](short h, short v) {
            Point p;
            p.h = h;
            p.v = v;
            return p;
        };
        return wstree::AddPopulation(
            node, parent, name,
            wstree::ShapeGate(node->GetSample()->GetGateMgr(), x, y,
                              {at(left, top), at(left, bottom), at(right, bottom), at(right, top)}, false));
    }

    // An unstained control and one bright control each for FL1-H and FL2-H.
    std::tuple<FSampleNode*, FSampleNode*, FSampleNode*> AddTwoColourControls()
    {
        const std::vector<UInt16> dim(6, 100), bright(6, 700);
        return {AddSynthetic(*mWorkspace, "neg", {{"FSC-H", dim}, {"FL1-H", dim}, {"FL2-H", dim}}),
                AddSynthetic(*mWorkspace, "p1", {{"FSC-H", dim}, {"FL1-H", bright}, {"FL2-H", dim}}),
                AddSynthetic(*mWorkspace, "p2", {{"FSC-H", dim}, {"FL1-H", dim}, {"FL2-H", bright}})};
    }
    FCompWindow* OpenWindow(FSample* sample)
    {
        FCompWindow* window = FCompWindow::NewCompWindow(mWorkspace.get());
        EXPECT_NE(window, nullptr);
        if (window == nullptr) return nullptr;
        window->AddSampleInfo(sample);
        window->Show();
        window->Select();
        return window;
    }

    // The node dropped onto the box as an outline pane drags it.
    static void DropOn(SDropBox* box, TwistListNode* node, FWorkspace* ws)
    {
        ASSERT_NE(box, nullptr);
        DropWorkspaceNode(*box, node, ws);
    }
    // The name dialog's answer: the name typed and OK, or Cancel.
    static void AnswerMatrixName(std::optional<std::string> name)
    {
        if (!name.has_value()) {
            StDialogHandler::PrepareAnswer([](LWindow&) { return MessageT('Cncl'); });
            return;
        }
        StDialogHandler::PrepareAnswer(GDlgLook([name](LWindow& d) { GDlgType(d, 'Edit', *name); }));
        StDialogHandler::PrepareAnswer([](LWindow&) { return MessageT('Okay'); });
    }
    static SDropBox* Pane(FCompWindow* w, PaneIDT id) { return dynamic_cast<SDropBox*>(w->FindPaneByID(id)); }

    static SInt16 IndexOf(FSample* sample, const char* name)
    {
        for (SInt16 i = 0; i < sample->GetNParms(); ++i) {
            SString n;
            sample->GetParm(i, false)->GetName(n);
            if (CompSetupStr(n) == name) return i;
        }
        return -1;
    }
    static FPopulationNode* Held(SDropBox* box)
    {
        if (box == nullptr || !box->HasContents()) return nullptr;
        return dynamic_cast<FPopulationNode*>(GetDragNode(box->GetContents()));
    }
    std::vector<std::string> Notices() const
    {
        std::vector<std::string> out;
        for (const RecordedNotice& n : TheNotificationDouble().notices) out.push_back(n.message);
        return out;
    }
    std::string StoredText(SInt32 id) const
    {
        SString text;
        if (!mWorkspace->GetCalcDimMgr()->GetText(id, text)) return "";
        return CompSetupStr(text);
    }

    // The five controls of the real test data, each with one child population
    // of all its events: the unstained one into the common-negative box,
    // every stained one into its parameter's high box. False without the data.
    bool DropRealControls(FCompWindow*& window)
    {
        window = nullptr;
        const std::map<std::string, std::string> stainOf = {{"060909.002", "FL1-H"},
                                                           {"060909.003", "FL2-H"},
                                                           {"060909.005", "FL3-H"},
                                                           {"060909.004", "FL4-H"}};
        FSampleNode* unstained = LoadControl("060909.001");
        if (unstained == nullptr) return false;
        std::map<std::string, FSampleNode*> controls;
        for (const auto& [file, stain] : stainOf) {
            controls[stain] = LoadControl(file.c_str());
            EXPECT_NE(controls[stain], nullptr) << file;
            if (controls[stain] == nullptr) return true;
        }
        window = OpenWindow(controls["FL1-H"]->GetSample());
        if (window == nullptr) return true;
        FSample* rowsSample = controls["FL1-H"]->GetSample();

        FPopulationNode* negative = AllEvents(unstained, unstained, "Unstained+");
        EXPECT_TRUE(negative->ComputePopulationGates());
        EXPECT_EQ(negative->Count(true), unstained->GetSample()->GetNRows());
        DropOn(Pane(window, FCompWindow::kNegativeBoxID), negative, mWorkspace.get());
        for (const auto& [stain, node] : controls) {
            FPopulationNode* positive = AllEvents(node, node, (stain + "+").c_str());
            EXPECT_TRUE(positive->ComputePopulationGates());
            EXPECT_EQ(positive->Count(true), node->GetSample()->GetNRows()) << stain;
            const SInt16 index = IndexOf(rowsSample, stain.c_str());
            EXPECT_GE(index, 0) << stain;
            if (index < 0) return true;
            DropOn(window->HighBox(index), positive, mWorkspace.get());
            EXPECT_EQ(Held(window->HighBox(index)), positive) << stain;
            EXPECT_EQ(Held(window->LowBox(index)), negative) << stain;
        }
        return true;
    }

    TaskManager mManager;
    std::unique_ptr<LApplication> mApp;
    std::unique_ptr<FWorkspace> mWorkspace;
    std::unique_ptr<FWorkspace> mOther;
    std::vector<FSampleNode*> mNodes;
};

// Four fluorescence parameters and scatter; each stained control is bright
// on its own parameter and spills a known share into the next one.
struct SynthControls {
    FSampleNode* unstained;
    std::vector<FSampleNode*> stained;
};

}  // namespace

// The five controls of the real test data, each with one child population of
// all its events: the unstained one into the common-negative box, every
// stained one into its parameter's high box. The matrix stored is the
// reference spillover to its 5 significant figures, diagonal exactly 1.
TEST_F(CompSetupWindowTest, TheRealControlsGiveTheReferenceMatrix)
{
    FCompWindow* window = nullptr;
    if (!DropRealControls(window)) QY_FAIL_OR_SKIP_MISSING("compensation controls absent");
    if (HasFatalFailure()) return;
    ASSERT_NE(window, nullptr);

    AnswerMatrixName("Controls");
    EXPECT_TRUE(window->ComputeMatrix());
    EXPECT_TRUE(Notices().empty()) << ::testing::PrintToString(Notices());
    EXPECT_FALSE(window->IsComputing());
    ASSERT_EQ(mWorkspace->GetCalcDimMgr()->GetCount(), 1);
    const auto cells = CompSetupCells(StoredText(1));
    ASSERT_EQ(cells.size(), 7u) << StoredText(1);
    EXPECT_EQ(cells[0], (std::vector<std::string>{"Controls"}));
    EXPECT_EQ(cells[1], (std::vector<std::string>{"<", ">"}));
    EXPECT_EQ(cells[2], (std::vector<std::string>{"FL1-H", "FL2-H", "FL3-H", "FL4-H"}));

    const auto reference = ReferenceSpillover();
    ASSERT_EQ(reference.size(), 4u);
    for (size_t r = 0; r < 4; ++r) {
        ASSERT_EQ(cells[3 + r].size(), 4u);
        EXPECT_EQ(cells[3 + r][r], "1");
        for (size_t c = 0; c < 4; ++c) {
            const double got = std::stod(cells[3 + r][c]);
            const double want = reference[r][c];
            // Half a unit in the fifth significant figure, and a hair for
            // the value's rounding to single precision first.
            const double unit = std::pow(10.0, std::floor(std::log10(std::fabs(want))) - 4);
            EXPECT_LE(std::fabs(got - want), 0.5 * unit * (1 + 1e-6)) << r << "," << c << ": " << cells[3 + r][c];
        }
    }

    const auto shot = ScreenshotDir() / "compensation-setup-window.png";
    EXPECT_TRUE(window->WriteImagePNG(shot.string().c_str()));
}

// With the background option on, the matrix made from the real controls is
// applied to every control's sample and stored with its break points: the
// tag line with the percentile, then one row per parameter, 0 on the
// diagonal, finite and not negative elsewhere, some above 0 where a stain
// spills into another detector.
TEST_F(CompSetupWindowTest, BackgroundInfoStoresBreakPointsOfTheRealControls)
{
    FCompWindow* window = nullptr;
    if (!DropRealControls(window)) QY_FAIL_OR_SKIP_MISSING("compensation controls absent");
    if (HasFatalFailure()) return;
    ASSERT_NE(window, nullptr);
    auto* background = dynamic_cast<LControl*>(window->FindPaneByID('BckG'));
    ASSERT_NE(background, nullptr);
    background->SetValue(1);

    AnswerMatrixName("Background");
    EXPECT_TRUE(window->ComputeMatrix());
    EXPECT_TRUE(Notices().empty()) << ::testing::PrintToString(Notices());
    ASSERT_EQ(mWorkspace->GetCalcDimMgr()->GetCount(), 1);
    const std::string text = StoredText(1);
    const auto cells = CompSetupCells(text);
    ASSERT_EQ(cells.size(), 12u) << text;
    EXPECT_EQ(cells[0], (std::vector<std::string>{"Background"}));
    for (size_t r = 0; r < 4; ++r) EXPECT_EQ(cells[3 + r][r], "1") << text;
    EXPECT_EQ(cells[7], (std::vector<std::string>{"BackgroundInfo", "90"}));
    int spilling = 0;
    for (size_t i = 0; i < 4; ++i) {
        ASSERT_EQ(cells[8 + i].size(), 4u) << text;
        for (size_t j = 0; j < 4; ++j) {
            const double v = std::stod(cells[8 + i][j]);
            EXPECT_TRUE(std::isfinite(v) && v >= 0) << i << "," << j << ": " << cells[8 + i][j];
            if (i == j) {
                EXPECT_EQ(v, 0.0);
            }
            if (i != j && v > 0) ++spilling;
        }
    }
    EXPECT_GT(spilling, 0) << text;
    // The stored text still reads as the matrix, and every control's sample
    // carries it with computed compensated parameters.
    for (FSampleNode* node : mNodes) {
        FSample* sample = node->GetSample();
        SCOPED_TRACE(CompSetupStr(node->GetName()));
        ASSERT_NE(sample, nullptr);
        EXPECT_EQ(sample->GetCompensatorID(), 1);
        GParameter* compensated = sample->FindParmByName(SString("<FL2-H>"), true);
        ASSERT_NE(compensated, nullptr);
        EXPECT_TRUE(sample->HasBeenCompensated());
    }
}

// What each incomplete or contradictory set-up shows, and that none of them
// stores a matrix. Controls are synthetic: stained events bright on their
// own parameter with a fixed share spilt into the others.
TEST_F(CompSetupWindowTest, RefusedSetUpsStoreNothing)
{
    const std::vector<UInt16> dim(6, 100), dimToo(6, 100), bright(6, 700), half(6, 400);
    FSampleNode* neg = AddSynthetic(*mWorkspace, "neg", {{"FSC-H", dim}, {"FL1-H", dim}, {"FL2-H", dim}, {"FL3-H", dim}});
    FSampleNode* p1 = AddSynthetic(*mWorkspace, "p1", {{"FSC-H", dim}, {"FL1-H", bright}, {"FL2-H", half}, {"FL3-H", dim}});
    FSampleNode* p2 = AddSynthetic(*mWorkspace, "p2", {{"FSC-H", dim}, {"FL1-H", dim}, {"FL2-H", bright}, {"FL3-H", dim}});
    FSampleNode* twin = AddSynthetic(*mWorkspace, "twin", {{"FSC-H", dim}, {"FL1-H", dimToo}, {"FL2-H", dim}, {"FL3-H", dim}});
    FSampleNode* lacking = AddSynthetic(*mWorkspace, "lacking", {{"FSC-H", dim}, {"FL1-H", bright}});
    auto all = [&](FSampleNode* n) { return AllEvents(n, n, "All+", "FSC-H", "FL1-H"); };
    FPopulationNode *nNeg = all(neg), *nP1 = all(p1), *nP2 = all(p2), *nTwin = all(twin), *nLack = all(lacking);

    struct Case {
        const char* name;
        // (parameter index, low, high) of the sample fl1/fl2/fl3 = 1, 2, 3
        std::vector<std::tuple<SInt16, FPopulationNode*, FPopulationNode*>> rows;
        std::optional<std::string> answer;  // the matrix name; none: cancelled
        std::string notice;                 // within the one notice, "" none
        bool stored;
    };
    const std::vector<Case> cases = {
        {"no complete row", {{1, nNeg, nullptr}}, std::nullopt, "You must define high & low populations", false},
        {"one complete row", {{1, nNeg, nP1}}, std::nullopt, "You must define high & low populations", false},
        {"a high box alone", {{1, nNeg, nP1}, {2, nullptr, nP2}}, std::nullopt,
         "You must define a negative compensation control", false},
        {"the same population twice", {{1, nNeg, nP1}, {2, nP2, nP2}}, std::nullopt,
         "You have the same population in both", false},
        {"equal medians on the own parameter", {{1, nTwin, nNeg}, {2, nNeg, nP2}}, std::string("M"),
         "Two populations with equal medians", false},
        {"a control without a row parameter", {{1, nNeg, nLack}, {2, nNeg, nP2}}, std::nullopt,
         "does not have the parameter FL2-H", false},
        {"the name dialog cancelled", {{1, nNeg, nP1}, {2, nNeg, nP2}}, std::optional<std::string>(), "", false},
        {"two rows and a lone low box", {{1, nNeg, nP1}, {2, nNeg, nP2}, {3, nNeg, nullptr}}, std::string("M"), "",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FCompWindow* window = OpenWindow(neg->GetSample());
        ASSERT_NE(window, nullptr);
        for (const auto& [index, low, high] : c.rows) {
            if (low != nullptr) DropOn(window->LowBox(index), low, mWorkspace.get());
            if (high != nullptr) DropOn(window->HighBox(index), high, mWorkspace.get());
        }
        if (c.answer.has_value() || std::string(c.name) == "the name dialog cancelled")
            AnswerMatrixName(c.answer);
        const SInt32 before = mWorkspace->GetCalcDimMgr()->GetCount();
        TheNotificationDouble().Reset();
        EXPECT_EQ(window->ComputeMatrix(), c.stored);
        EXPECT_FALSE(window->IsComputing());
        const auto notices = Notices();
        if (c.notice.empty()) {
            EXPECT_TRUE(notices.empty()) << ::testing::PrintToString(notices);
        } else {
            ASSERT_EQ(notices.size(), 1u);
            EXPECT_NE(notices[0].find(c.notice), std::string::npos) << notices[0];
        }
        EXPECT_EQ(mWorkspace->GetCalcDimMgr()->GetCount(), before + (c.stored ? 1 : 0));
        if (c.stored) {
            const auto cells = CompSetupCells(StoredText(before + 1));
            ASSERT_EQ(cells.size(), 5u);
            EXPECT_EQ(cells[2], (std::vector<std::string>{"FL1-H", "FL2-H"}));
            // Row FL1-H: (400 - 100) / (700 - 100) spilt into FL2-H.
            EXPECT_EQ(cells[3], (std::vector<std::string>{"1", "0.5"}));
            EXPECT_EQ(cells[4], (std::vector<std::string>{"0", "1"}));
        }
        delete window;
    }
}

// A cancel in the progress of the medians stores nothing and says nothing;
// closing is refused while the computation runs.
TEST_F(CompSetupWindowTest, CancelledMediansStoreNothingAndCloseWaits)
{
    const auto [neg, p1, p2] = AddTwoColourControls();
    FCompWindow* window = OpenWindow(neg->GetSample());
    ASSERT_NE(window, nullptr);
    FPopulationNode* negative = AllEvents(neg, neg, "n+", "FSC-H", "FL1-H");
    DropOn(window->LowBox(1), negative, mWorkspace.get());
    DropOn(window->HighBox(1), AllEvents(p1, p1, "p+", "FSC-H", "FL1-H"), mWorkspace.get());
    DropOn(window->LowBox(2), negative, mWorkspace.get());
    DropOn(window->HighBox(2), AllEvents(p2, p2, "p+", "FSC-H", "FL1-H"), mWorkspace.get());
    AnswerMatrixName("M");
    TheProgressDouble().stopAnswers.Push(false, false, true);
    bool closeTried = false;
    TheProgressDouble().onTick = [&] {
        if (closeTried) return;
        closeTried = true;
        window->AttemptClose();
    };
    EXPECT_FALSE(window->ComputeMatrix());
    TheProgressDouble().onTick = nullptr;
    EXPECT_EQ(mWorkspace->GetCalcDimMgr()->GetCount(), 0);
    ASSERT_EQ(Notices().size(), 1u);
    EXPECT_EQ(Notices()[0].rfind("You cannot close this window until", 0), 0u);
    EXPECT_FALSE(window->IsComputing());
    EXPECT_EQ(LWindow::WindowList().size(), 1u);
}

// Drops of another workspace's nodes change no box, neither a row's nor a
// multi-population box's.
TEST_F(CompSetupWindowTest, DropsFromAnotherWorkspaceAreRefused)
{
    const std::vector<UInt16> v(4, 100);
    FSampleNode* mine = AddSynthetic(*mWorkspace, "mine", {{"FSC-H", v}, {"FL1-H", v}, {"FL2-H", v}});
    FSampleNode* theirs = AddSynthetic(*mOther, "theirs", {{"FSC-H", v}, {"FL1-H", v}, {"FL2-H", v}});
    FPopulationNode* foreign = AllEvents(theirs, theirs, "All+", "FSC-H", "FL1-H");
    FCompWindow* window = OpenWindow(mine->GetSample());
    ASSERT_NE(window, nullptr);
    DropOn(window->HighBox(1), foreign, mOther.get());
    DropOn(window->HighBox(1), foreign, mWorkspace.get());  // a record naming the wrong workspace
    DropOn(Pane(window, FCompWindow::kNegativeBoxID), foreign, mOther.get());
    for (SInt16 i : {1, 2}) {
        EXPECT_FALSE(window->LowBox(i)->HasContents()) << i;
        EXPECT_FALSE(window->HighBox(i)->HasContents()) << i;
    }
    FPopulationNode* own = AllEvents(mine, mine, "All+", "FSC-H", "FL1-H");
    DropOn(window->HighBox(1), own, mWorkspace.get());
    EXPECT_EQ(Held(window->HighBox(1)), own);
}

// Rows: measured fluorescence parameters only, or every measured one with
// Option held; the boxes' IDs follow the parameter index, gaps included.
TEST_F(CompSetupWindowTest, RowsFollowTheSampleParametersAndTheOptionKey)
{
    const std::vector<UInt16> v(4, 100);
    FSampleNode* node = AddSynthetic(*mWorkspace, "s", {{"FSC-H", v}, {"FL1-H", v}, {"Time", v}, {"FL3-H", v}});
    FCompWindow* plain = OpenWindow(node->GetSample());
    ASSERT_NE(plain, nullptr);
    std::vector<bool> rows;
    for (SInt16 i = 0; i < 4; ++i) rows.push_back(plain->LowBox(i) != nullptr && plain->HighBox(i) != nullptr);
    EXPECT_EQ(rows, (std::vector<bool>{false, true, false, true}));
    auto* caption = dynamic_cast<SCaption*>(plain->FindPaneByID(FCompWindow::GetBasePaneID(3)));
    ASSERT_NE(caption, nullptr);
    SString text;
    caption->GetDescriptor(text);
    EXPECT_EQ(CompSetupStr(text), "FL3-H");
    for (PaneIDT id : {FCompWindow::kPairedBoxID, FCompWindow::kMixedBoxID, FCompWindow::kNegativeBoxID})
        EXPECT_NE(dynamic_cast<FMultiDropBox*>(plain->FindPaneByID(id)), nullptr) << id;

    Pump().modifiers = optionKey;
    FCompWindow* every = OpenWindow(node->GetSample());
    Pump().modifiers = 0;
    ASSERT_NE(every, nullptr);
    for (SInt16 i = 0; i < 4; ++i) EXPECT_NE(every->LowBox(i), nullptr) << i;
    Rect a, b;
    plain->GetGlobalBounds(a);
    every->GetGlobalBounds(b);
    EXPECT_EQ((b.bottom - b.top) - (a.bottom - a.top), 2 * 22);
}

// Clicks select one box, Shift adds one; the caption names the one selected
// population and is empty for two; Backspace empties the selected boxes.
TEST_F(CompSetupWindowTest, SelectionCaptionAndBackspace)
{
    const std::vector<UInt16> v(4, 100);
    FSampleNode* node = AddSynthetic(*mWorkspace, "tube", {{"FSC-H", v}, {"FL1-H", v}, {"FL2-H", v}});
    FPopulationNode* pop = AllEvents(node, node, "All+", "FSC-H", "FL1-H");
    FCompWindow* window = OpenWindow(node->GetSample());
    ASSERT_NE(window, nullptr);
    DropOn(window->HighBox(1), pop, mWorkspace.get());
    DropOn(window->HighBox(2), pop, mWorkspace.get());
    auto caption = [&] {
        SString text;
        dynamic_cast<SCaption*>(window->FindPaneByID('Popu'))->GetDescriptor(text);
        return CompSetupStr(text);
    };
    window->ListenToMessage(SDropBox::msg_DropBoxClicked, reinterpret_cast<void*>(intptr_t(window->HighBox(1)->GetPaneID())));
    EXPECT_TRUE(window->HighBox(1)->GetSelect());
    EXPECT_FALSE(window->HighBox(2)->GetSelect());
    SString path;
    pop->Path(path);
    std::string want = CompSetupStr(path);
    if (!want.empty() && want.back() == '/') want.pop_back();
    EXPECT_EQ(caption(), want);

    Pump().modifiers = shiftKey;
    window->ListenToMessage(SDropBox::msg_DropBoxClicked, reinterpret_cast<void*>(intptr_t(window->HighBox(2)->GetPaneID())));
    Pump().modifiers = 0;
    EXPECT_TRUE(window->HighBox(1)->GetSelect());
    EXPECT_TRUE(window->HighBox(2)->GetSelect());
    EXPECT_EQ(caption(), "");

    EventRecord key{};
    key.what = keyDown;
    key.message = 8;
    EXPECT_TRUE(window->HandleKeyPress(key));
    EXPECT_FALSE(window->HighBox(1)->HasContents());
    EXPECT_FALSE(window->HighBox(2)->HasContents());
    EXPECT_TRUE(Notices().empty()) << ::testing::PrintToString(Notices());
}

// Kind 1: one or two gated children fill their parameter's row; kind 3 puts
// its population into every low box, over what was there.
TEST_F(CompSetupWindowTest, PairedAndCommonNegativeBoxesFillRows)
{
    const std::vector<UInt16> v(4, 100);
    FSampleNode* node =
        AddSynthetic(*mWorkspace, "tube", {{"SSC-H", v}, {"FL1-H", v}, {"FL2-H", v}, {"FL3-H", v}});
    FPopulationNode* root = AllEvents(node, node, "root", "SSC-H", "FL1-H");
    struct Child {
        const char* x;
        const char* y;
        short left, top, right, bottom;
    };
    struct Case {
        const char* name;
        std::vector<Child> children;
        SInt16 row;       // -1: nothing fills
        int highChild;    // index of the child in the high box
        int lowChild;     // -1: low box left empty
    };
    const std::vector<Case> cases = {
        {"two ranges along FL1-H, dim first", {{"FL1-H", "FL2-H", 10, 10, 50, 40}, {"FL1-H", "FL2-H", 150, 12, 200, 42}}, 1, 1, 0},
        {"two ranges along FL1-H, bright first", {{"FL1-H", "FL2-H", 150, 12, 200, 42}, {"FL1-H", "FL2-H", 10, 10, 50, 40}}, 1, 0, 1},
        {"two along FL2-H", {{"FL1-H", "FL2-H", 10, 10, 50, 40}, {"FL1-H", "FL2-H", 12, 150, 52, 200}}, 2, 1, 0},
        {"different parameters", {{"FL1-H", "FL2-H", 10, 10, 50, 40}, {"FL1-H", "FL3-H", 150, 12, 200, 42}}, -1, 0, 0},
        {"three children", {{"FL1-H", "FL2-H", 1, 1, 5, 5}, {"FL1-H", "FL2-H", 6, 6, 9, 9}, {"FL1-H", "FL2-H", 10, 10, 15, 15}}, -1, 0, 0},
        {"one on scatter and FL3-H", {{"SSC-H", "FL3-H", 100, 150, 150, 200}}, 3, 0, -1},
        {"one further out along FL2-H", {{"FL1-H", "FL2-H", 40, 150, 60, 200}}, 2, 0, -1},
        {"one further out along FL1-H", {{"FL1-H", "FL2-H", 150, 40, 200, 60}}, 1, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FCompWindow* window = OpenWindow(node->GetSample());
        ASSERT_NE(window, nullptr);
        FPopulationNode* parent = AllEvents(node, root, c.name, "SSC-H", "FL1-H");
        std::vector<FPopulationNode*> made;
        int n = 0;
        for (const Child& ch : c.children)
            made.push_back(Box(node, parent, (std::string("c") + std::to_string(n++)).c_str(), ch.x, ch.y, ch.left,
                               ch.top, ch.right, ch.bottom));
        DropOn(Pane(window, FCompWindow::kPairedBoxID), parent, mWorkspace.get());
        for (SInt16 i = 1; i <= 3; ++i) {
            FPopulationNode* wantHigh = i == c.row ? made[size_t(c.highChild)] : nullptr;
            FPopulationNode* wantLow = i == c.row && c.lowChild >= 0 ? made[size_t(c.lowChild)] : nullptr;
            EXPECT_EQ(Held(window->HighBox(i)), wantHigh) << i;
            EXPECT_EQ(Held(window->LowBox(i)), wantLow) << i;
            EXPECT_FALSE(window->HighBox(i)->GetSelect());
        }
        delete window;
    }

    FCompWindow* window = OpenWindow(node->GetSample());
    FPopulationNode* first = AllEvents(node, root, "first", "SSC-H", "FL1-H");
    FPopulationNode* common = AllEvents(node, root, "common", "SSC-H", "FL1-H");
    DropOn(window->LowBox(2), first, mWorkspace.get());
    DropOn(Pane(window, FCompWindow::kNegativeBoxID), common, mWorkspace.get());
    for (SInt16 i = 1; i <= 3; ++i) {
        EXPECT_EQ(Held(window->LowBox(i)), common) << i;
        EXPECT_EQ(Held(window->HighBox(i)), nullptr) << i;
    }
}

// The samples pane's command opens the window for the sample of the node;
// Help shows its page; Cancel closes it.
TEST_F(CompSetupWindowTest, TheWorkspaceCommandOpensItForTheSample)
{
    InstallCompSetupWindow();
    ICompensationWindows& windows = CompensationWindows::Get();
    EXPECT_TRUE(windows.IsAvailable(ICompensationWindows::kCompensationWindow));
    const std::vector<UInt16> v(4, 100);
    FSampleNode* node = AddSynthetic(*mWorkspace, "tube", {{"FSC-H", v}, {"FL1-H", v}, {"FL2-H", v}});
    LWindow* opened = windows.NewCompWindow(mWorkspace.get(), node->GetSample());
    auto* window = dynamic_cast<FCompWindow*>(opened);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetSample(), node->GetSample());
    EXPECT_EQ(window->GetWorkspace(), mWorkspace.get());
    EXPECT_NE(window->HighBox(2), nullptr);
    TheURLOpenDouble().Reset();
    window->ListenToMessage(FCompWindow::msg_CompHelp, nullptr);
    ASSERT_EQ(TheURLOpenDouble().opened.size(), 1u);
    EXPECT_NE(TheURLOpenDouble().opened[0].find("compdialog.html"), std::string::npos);
    // Cancel closes it once its broadcast has returned.
    window->ListenToMessage(FCompWindow::msg_CompCancel, nullptr);
    EXPECT_EQ(LWindow::WindowList().size(), 1u);
    IdleOnce();
    EXPECT_TRUE(LWindow::WindowList().empty());
}

// Kind 2 on synthetic mixed controls: groups of events, each bright (channel
// 800) on at most one parameter with a spill into another, the rest at 300.
// What stays under the dropped population and which rows are filled.
TEST_F(CompSetupWindowTest, MixedControlsAreTakenApartByPeaks)
{
    struct Group {
        SInt32 events;
        std::vector<UInt16> centre;  // FL1-H .. FL4-H
    };
    struct Case {
        const char* name;
        std::vector<Group> groups;
        std::vector<PaneIDT> unchecked;     // parameters left out in the dialog
        std::vector<std::string> children;  // sorted names under the dropped population
        std::vector<SInt16> highRows;       // parameter indexes whose high box is filled
        bool negative;                      // the low boxes of those rows hold "Negative"
    };
    const std::vector<Case> cases = {
        {"three stains and unstained events",
         {{300, {300, 300, 300, 300}}, {300, {800, 450, 300, 300}}, {300, {300, 800, 450, 300}},
          {300, {300, 300, 800, 300}}},
         {},
         {"FL1-H+ Comp", "FL2-H+ Comp", "FL3-H+ Comp", "Negative"},
         {1, 2, 3},
         true},
        // The unstained events split in two on FL4-H: the negative keeps
        // half of them, fewer than the small-peak limit.
        {"too few negative events left",
         {{80, {300, 300, 300, 300}}, {80, {300, 300, 300, 700}}, {300, {800, 450, 300, 300}},
          {300, {300, 800, 300, 300}}},
         {'Prn2', 'Prn3'},
         {"FL1-H+ Comp", "FL2-H+ Comp"},
         {1, 2},
         false},
        {"no parameter with two peaks", {{600, {300, 300, 300, 300}}}, {}, {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<UInt16>> values(5);
        for (const Group& g : c.groups) {
            for (SInt32 e = 0; e < g.events; ++e) {
                const UInt16 jitter = UInt16((e * 7) % 25);  // a peak some channels wide
                values[0].push_back(UInt16(200 + jitter));
                for (size_t p = 0; p < 4; ++p) values[p + 1].push_back(UInt16(g.centre[p] - 12 + jitter));
            }
        }
        FSampleNode* node = AddSynthetic(*mWorkspace, c.name,
                                         {{"FSC-H", values[0]}, {"FL1-H", values[1]}, {"FL2-H", values[2]},
                                          {"FL3-H", values[3]}, {"FL4-H", values[4]}});
        FPopulationNode* mixed = AllEvents(node, node, "Mixed", "FSC-H", "FL1-H");
        FCompWindow* window = OpenWindow(node->GetSample());
        ASSERT_NE(window, nullptr);
        StDialogHandler::PrepareAnswer(GDlgLook([&c](LWindow& d) {
            for (PaneIDT id : {PaneIDT('Prn0'), PaneIDT('Prn1'), PaneIDT('Prn2'), PaneIDT('Prn3')})
                EXPECT_EQ(GDlgValue(d, id), 1);
            EXPECT_EQ(d.FindPaneByID('Prn4'), nullptr);
            for (PaneIDT id : c.unchecked) GDlgPane(d, id)->SetValue(0);
        }));
        StDialogHandler::PrepareAnswer([](LWindow&) { return MessageT('Comp'); });
        DropOn(Pane(window, FCompWindow::kMixedBoxID), mixed, mWorkspace.get());

        std::vector<std::string> children;
        for (auto* child = dynamic_cast<FAnalysisNode*>(mixed->Child(0)); child != nullptr; child = child->Next()) {
            SString name;
            child->GetName(name);
            children.push_back(CompSetupStr(name));
        }
        std::sort(children.begin(), children.end());
        EXPECT_EQ(children, c.children);
        for (SInt16 i = 1; i <= 4; ++i) {
            const bool high = std::find(c.highRows.begin(), c.highRows.end(), i) != c.highRows.end();
            FPopulationNode* held = Held(window->HighBox(i));
            EXPECT_EQ(held != nullptr, high) << i;
            if (held != nullptr) {
                SString name;
                held->GetName(name);
                SString parm;
                node->GetSample()->GetParm(i, false)->GetName(parm);
                EXPECT_EQ(CompSetupStr(name), CompSetupStr(parm) + "+ Comp") << i;
            }
            FPopulationNode* low = Held(window->LowBox(i));
            if (high && c.negative) {
                ASSERT_NE(low, nullptr) << i;
                SString name;
                low->GetName(name);
                EXPECT_EQ(CompSetupStr(name), "Negative");
            } else {
                EXPECT_EQ(low, nullptr) << i;
            }
        }
        // Each positive holds its own group's events only.
        for (SInt16 i : c.highRows) {
            FPopulationNode* held = Held(window->HighBox(i));
            if (held == nullptr) continue;
            ASSERT_TRUE(held->ComputePopulationGates());
            EXPECT_EQ(held->Count(true), 300) << i;
        }
        delete window;
    }
}

// Cancelling the parameter dialog changes nothing.
TEST_F(CompSetupWindowTest, MixedControlsCancelledLeaveTheTree)
{
    std::vector<UInt16> a, b;
    for (SInt32 e = 0; e < 200; ++e) {
        a.push_back(UInt16(e < 100 ? 300 : 800));
        b.push_back(300);
    }
    FSampleNode* node = AddSynthetic(*mWorkspace, "s", {{"FSC-H", b}, {"FL1-H", a}, {"FL2-H", b}});
    FPopulationNode* mixed = AllEvents(node, node, "Mixed", "FSC-H", "FL1-H");
    FCompWindow* window = OpenWindow(node->GetSample());
    ASSERT_NE(window, nullptr);
    StDialogHandler::PrepareAnswer([](LWindow&) { return MessageT('Canc'); });
    DropOn(Pane(window, FCompWindow::kMixedBoxID), mixed, mWorkspace.get());
    EXPECT_EQ(mixed->Child(0), nullptr);
    EXPECT_FALSE(window->HighBox(1)->HasContents());
}

// Kind 1 with range gates (as the mixed-controls box makes them): the range
// further right goes to the high box; one range on a scatter parameter
// fills nothing, one on a fluorescence parameter only its high box.
TEST_F(CompSetupWindowTest, PairedBoxTakesRangeGates)
{
    std::vector<UInt16> v;
    for (SInt32 e = 0; e < 40; ++e) v.push_back(UInt16(e * 25));
    FSampleNode* node = AddSynthetic(*mWorkspace, "tube", {{"SSC-H", v}, {"FL1-H", v}, {"FL2-H", v}});
    FCompWindow* window = OpenWindow(node->GetSample());
    ASSERT_NE(window, nullptr);
    auto* paired = dynamic_cast<FMultiDropBox*>(window->FindPaneByID(FCompWindow::kPairedBoxID));
    ASSERT_NE(paired, nullptr);
    GParameter* ssc = node->GetSample()->GetParm(0, false);
    GParameter* fl2 = node->GetSample()->GetParm(2, false);

    FPopulationNode* two = AllEvents(node, node, "two", "SSC-H", "FL1-H");
    FPopulationNode* bright = paired->CreateNewSubset(two, fl2, 150, 200, SString("bright"));
    FPopulationNode* dim = paired->CreateNewSubset(two, fl2, 10, 60, SString("dim"));
    ASSERT_NE(bright, nullptr);
    ASSERT_NE(dim, nullptr);
    ASSERT_TRUE(dim->ComputePopulationGates());
    // Channels 40 .. 239 of the 1024: events 2 .. 9.
    EXPECT_EQ(dim->Count(true), 8);
    DropOn(paired, two, mWorkspace.get());
    EXPECT_EQ(Held(window->HighBox(2)), bright);
    EXPECT_EQ(Held(window->LowBox(2)), dim);
    EXPECT_EQ(Held(window->HighBox(1)), nullptr);

    FPopulationNode* scatter = AllEvents(node, node, "scatter", "SSC-H", "FL1-H");
    paired->CreateNewSubset(scatter, ssc, 100, 200, SString("big"));
    FPopulationNode* one = AllEvents(node, node, "one", "SSC-H", "FL1-H");
    FPopulationNode* pos = paired->CreateNewSubset(one, node->GetSample()->GetParm(1, false), 100, 200,
                                                   SString("pos"));
    DropOn(paired, scatter, mWorkspace.get());
    DropOn(paired, one, mWorkspace.get());
    EXPECT_EQ(Held(window->HighBox(1)), pos);
    EXPECT_EQ(Held(window->LowBox(1)), nullptr);
    EXPECT_EQ(Held(window->HighBox(2)), bright);
}

// Create leaves the window open; Create+Close closes it only once a matrix
// was stored; a control deleted after its drop is reported when the matrix
// is computed and its box then counts as empty.
TEST_F(CompSetupWindowTest, CreateAndCloseAndAControlThatWentAway)
{
    const auto [neg, p1, p2] = AddTwoColourControls();
    FCompWindow* window = OpenWindow(neg->GetSample());
    ASSERT_NE(window, nullptr);
    FPopulationNode* negative = AllEvents(neg, neg, "n+", "FSC-H", "FL1-H");
    FPopulationNode* second = AllEvents(p2, p2, "p+", "FSC-H", "FL1-H");
    DropOn(Pane(window, FCompWindow::kNegativeBoxID), negative, mWorkspace.get());
    DropOn(window->HighBox(1), AllEvents(p1, p1, "p+", "FSC-H", "FL1-H"), mWorkspace.get());
    DropOn(window->HighBox(2), second, mWorkspace.get());

    AnswerMatrixName("First");
    window->ListenToMessage(FCompWindow::msg_CompCompute, nullptr);
    IdleOnce();
    EXPECT_EQ(mWorkspace->GetCalcDimMgr()->GetCount(), 1);
    ASSERT_EQ(LWindow::WindowList().size(), 1u);

    AnswerMatrixName(std::nullopt);
    window->ListenToMessage(FCompWindow::msg_CompComputeAndClose, nullptr);
    IdleOnce();
    EXPECT_EQ(mWorkspace->GetCalcDimMgr()->GetCount(), 1);
    ASSERT_EQ(LWindow::WindowList().size(), 1u);

    second->Delete();
    TheNotificationDouble().Reset();
    EXPECT_FALSE(window->ComputeMatrix());
    ASSERT_EQ(Notices().size(), 2u);
    EXPECT_EQ(Notices()[0], "The population associated with this compensation is gone!");
    EXPECT_EQ(Notices()[1].rfind("You must define high & low populations", 0), 0u);
    EXPECT_EQ(Held(window->HighBox(2)), nullptr);
    EXPECT_EQ(Notices().size(), 2u);  // reported once

    DropOn(window->HighBox(2), AllEvents(p2, p2, "again+", "FSC-H", "FL1-H"), mWorkspace.get());
    AnswerMatrixName("Second");
    window->ListenToMessage(FCompWindow::msg_CompComputeAndClose, nullptr);
    EXPECT_EQ(mWorkspace->GetCalcDimMgr()->GetCount(), 2);
    IdleOnce();
    EXPECT_TRUE(LWindow::WindowList().empty());
}
