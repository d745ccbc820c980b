// Small things a person meets in a day's work, done by hand in the real
// program: a parameter derived with the pop-ups of the Derive Parameters
// dialog (no typing), quitting after only looking at graphs, and graph
// windows of different samples opening where each can be seen.
#include "Tests/EndToEnd/EndToEndSupport.h"

#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/PPQt.h"
#include "SClass/Utilities/SDecimalNumberField.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/UI/GraphWindow/GraphingPanes/GGraphWindow.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Tests/Support/TestHelpers.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace e2e;

std::string FieldText(LWindow* window, PaneIDT id)
{
    auto* field = window != nullptr ? dynamic_cast<LEditField*>(window->FindPaneByID(id)) : nullptr;
    return field != nullptr ? field->GetText() : "?";
}

bool PaneEnabled(LWindow* window, PaneIDT id)
{
    LPane* pane = window != nullptr ? window->FindPaneByID(id) : nullptr;
    return pane != nullptr && pane->IsEnabled();
}

// The number after the last "= " of a caption.
double NumberAfterEquals(const std::string& text)
{
    const size_t at = text.rfind("= ");
    return at == std::string::npos ? -1e30 : std::atof(text.c_str() + at + 2);
}

class SmallFaultsTest : public EndToEndTest {
protected:
    FWorkspace* WorkspaceWith(const std::vector<std::string>& files)
    {
        FWorkspace* ws = NewWorkspaceWithSamples(files);
        if (ws == nullptr && !std::filesystem::exists(FCSPath(files.front().c_str()))) {
            [&]() { QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs"); }();
            return nullptr;
        }
        EXPECT_NE(ws, nullptr) << "no workspace with the samples";
        return ws;
    }
    static LWindow* ModalTitled(const std::string& title)
    {
        LWindow* front = FrontModalWindow();
        if (front == nullptr) return nullptr;
        Str255 text;
        front->GetDescriptor(text);
        return std::string(reinterpret_cast<const char*>(text + 1), text[0]) == title ? front : nullptr;
    }
};

// The formula FSC-H + SSC-H made with the dialog's two pop-ups alone: once
// it has rested, Preview and Add work without a key typed; the preview
// shows the sums' lowest and highest, the new linear parameter's scale
// reaches to that highest sum and each event's value is its sum.
TEST_F(SmallFaultsTest, AFormulaMadeWithThePopupsIsPreviewedAndAddedWithTheRangeItShowed)
{
    const std::string file = FCSPath("Data001.fcs");
    FWorkspace* ws = WorkspaceWith({"Data001.fcs"});
    if (ws == nullptr) return;
    const IntegerFCS events = ReadIntegerFCS(file);
    const std::vector<uint32_t> fsc = events.Values("FSC-H"), ssc = events.Values("SSC-H");
    ASSERT_EQ(fsc.size(), 20949u);
    ASSERT_EQ(ssc.size(), 20949u);
    std::vector<double> sums;
    for (size_t i = 0; i < fsc.size(); ++i) sums.push_back(double(fsc[i]) + double(ssc[i]));
    std::vector<double> sorted = sums;
    std::sort(sorted.begin(), sorted.end());
    const double lowest = sorted.front(), highest = sorted.back(), median = sorted[sorted.size() / 2];

    const SInt32 row = RowNamed(SampleRows(ws), "Data.001");
    ASSERT_GE(row, 0);
    Hand(ClickSteps(RowPoint(ws->GetSampleWidget(), row, 60)));

    // The person's steps in the dialog, each once the one before has shown.
    struct Seen {
        int step = 0;
        std::string formula, low, high, help;
        bool previewOn = false, addOn = false, linearHidesLow = false, rested = false;
        std::string afterPreviewHigh;
    };
    auto seen = std::make_shared<Seen>();
    auto waitFrom = std::make_shared<QElapsedTimer>();
    auto click = [](LWindow* d, PaneIDT id) { PlayHand(ClickSteps(PaneCentre(d->FindPaneByID(id)))); };
    Whenever([seen, waitFrom, click]() {
        LWindow* d = ModalTitled("Derive Parameters");
        if (d == nullptr || !HandDone()) return false;
        Seen& s = *seen;
        switch (s.step) {
        case 0: click(d, 'AlLn'); s.step = 1; return false;
        case 1: click(d, 'AlgP'); s.step = 2; return false;
        case 2: if (ChoosePopupItem("FSC-H")) s.step = 3; return false;
        case 3: click(d, 'FxnP'); s.step = 4; return false;
        case 4: if (ChoosePopupItem("+ (Addition)")) s.step = 5; return false;
        case 5: click(d, 'AlgP'); s.step = 6; return false;
        case 6:
            if (ChoosePopupItem("SSC-H")) {
                s.step = 7;
                waitFrom->start();
            }
            return false;
        case 7:
            // Enabled after the formula rested (2 s): up to 6 s are given.
            s.formula = FieldText(d, 'Spec');
            s.previewOn = PaneEnabled(d, 'AlCm');
            s.addOn = PaneEnabled(d, 'AAlg');
            if (!(s.previewOn && s.addOn) && waitFrom->elapsed() < 6000) return false;
            s.rested = s.previewOn && s.addOn;
            s.help = PaneText(d, 'AHlp');
            if (!s.rested) {
                ClickButtonTitled(d, "Done");
                s.step = 99;
                return true;
            }
            click(d, 'AlCm');
            s.step = 8;
            return false;
        case 8:
            if (PaneText(d, 'HigV').empty()) return false;
            s.low = PaneText(d, 'LowV');
            s.high = PaneText(d, 'HigV');
            s.afterPreviewHigh = FieldText(d, 'AlgH');
            click(d, 'AAlg');
            s.step = 9;
            return false;
        case 9:
            // Added once the formula's field is emptied for the next one.
            if (!FieldText(d, 'Spec').empty()) return false;
            ClickButtonTitled(d, "Done");
            s.step = 10;
            return true;
        }
        return true;
    }, 30000);
    ASSERT_TRUE(ChooseMenu(ws->GetWindow(), "Parameters", "Derive Parameters…"));
    RunUntil([seen]() { return seen->step >= 10 || seen->step == 99; }, 30000);
    RunFor(200);

    EXPECT_EQ(seen->formula, "FSC-H + SSC-H");
    EXPECT_TRUE(seen->rested) << "Preview and Add stayed off for a formula made with the pop-ups; help: "
                              << seen->help;
    ASSERT_EQ(seen->step, 10) << "the dialog's steps stopped at " << seen->step;
    EXPECT_EQ(seen->low.rfind("For this sample, lowest = ", 0), 0u) << seen->low;
    EXPECT_DOUBLE_EQ(NumberAfterEquals(seen->low), lowest) << seen->low;
    EXPECT_DOUBLE_EQ(NumberAfterEquals(seen->high), highest) << seen->high;
    // The high end of the scale follows what the preview showed.
    EXPECT_DOUBLE_EQ(std::atof(seen->afterPreviewHigh.c_str()), highest) << seen->afterPreviewHigh;

    FSampleNode* sampleNode = ws->FirstSampleNode();
    FSample* sample = sampleNode != nullptr ? sampleNode->GetSample() : nullptr;
    ASSERT_NE(sample, nullptr);
    GParameter* derived = sample->FindParmByName(SString("Derived"), true);
    ASSERT_NE(derived, nullptr) << "no parameter Derived after Add";
    ASSERT_FALSE(derived->IsLog());
    const SInt32 range = static_cast<SInt32>(derived->GetDataRange(false));
    const double top = derived->ChannelToScale(range, false, false);
    EXPECT_NEAR(top, highest, highest * 1e-4) << "the scale does not reach the highest value the preview showed";
    const double channelWidth = top / range;
    ASSERT_EQ(derived->GetNumEvents(), static_cast<SInt32>(sums.size()));
    SInt32 off = 0, firstOff = -1;
    for (SInt32 i = 0; i < static_cast<SInt32>(sums.size()); ++i)
        if (std::abs(derived->GetScaleValue(i, false) - sums[static_cast<size_t>(i)]) > channelWidth) {
            if (firstOff < 0) firstOff = i;
            ++off;
        }
    EXPECT_EQ(off, 0) << "event " << firstOff << ": " << (firstOff >= 0 ? derived->GetScaleValue(firstOff, false) : 0)
                      << " for the sum " << (firstOff >= 0 ? sums[static_cast<size_t>(firstOff)] : 0);
    (void)median;
}

// Two samples' graphs open when the workspace is saved, then closed (and
// one opened and closed again): nothing worth saving changed, so Quit
// right after asks nothing.
TEST_F(SmallFaultsTest, QuittingAfterOnlyClosingGraphWindowsAsksNothing)
{
    FWorkspace* ws = WorkspaceWith({"Data001.fcs", "111.fcs"});
    if (ws == nullptr) return;
    std::vector<GGraphWindow*> graphs;
    for (const char* name : {"Data.001", "Untitled Sample"}) {
        SCOPED_TRACE(name);
        const SInt32 row = RowNamed(SampleRows(ws), name);
        ASSERT_GE(row, 0) << "no row " << name;
        GGraphWindow* graph = OpenGraphOfRow(ws, row);
        ASSERT_NE(graph, nullptr);
        graphs.push_back(graph);
        ws->GetWindow()->Select();
        RunFor(100);
    }
    const std::string saved = OutDir() + "/Looked.qn";
    ASSERT_TRUE(ChooseWithFile(ws->GetWindow(), "File", "Save As…", saved));
    ASSERT_TRUE(RunUntil([&saved]() { return std::filesystem::exists(saved); }, 10000)) << "nothing written";
    RunFor(300);
    ASSERT_FALSE(ws->IsModified()) << "changed right after the save";
    for (GGraphWindow* graph : graphs) {
        graph->Select();
        RunFor(100);
        ASSERT_TRUE(ChooseMenu(graph, "File", "Close"));
        RunUntil([graph]() { return LWindow::FrontWindow() != graph; }, 3000);
    }
    // Looked at once more, and closed.
    GGraphWindow* again = OpenGraphOfRow(ws, RowNamed(SampleRows(ws), "Data.001"));
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(ChooseMenu(again, "File", "Close"));
    RunUntil([again]() { return LWindow::FrontWindow() != again; }, 3000);
    EXPECT_FALSE(ws->IsModified()) << "opening and closing graph windows marked the workspace changed";

    auto asked = std::make_shared<int>(0);
    AnswerDontSave(asked, 5000);
    ASSERT_TRUE(ChooseMenu(ws->GetWindow(), "File", "Quit"));
    EXPECT_TRUE(RunUntil([this]() { return mApp->GetWorkspaceList().empty(); }, 5000)) << "Quit left the workspace open";
    EXPECT_EQ(*asked, 0) << "Quit asked to save a workspace in which only windows were closed";
}

// Graph windows of two samples, and two new workspaces, each open where
// the one before does not hide it.
TEST_F(SmallFaultsTest, NewWindowsDoNotOpenExactlyOnTopOfEachOther)
{
    FWorkspace* ws = WorkspaceWith({"Data001.fcs", "111.fcs"});
    if (ws == nullptr) return;
    const SInt32 rowA = RowNamed(SampleRows(ws), "Data.001"), rowB = RowNamed(SampleRows(ws), "Untitled Sample");
    ASSERT_GE(rowA, 0);
    ASSERT_GE(rowB, 0) << ::testing::PrintToString(SampleRows(ws));
    GGraphWindow* first = OpenGraphOfRow(ws, rowA);
    ASSERT_NE(first, nullptr);
    // Back to the outline, as a person clicks its window.
    ws->GetWindow()->Select();
    RunFor(200);
    GGraphWindow* second = OpenGraphOfRow(ws, rowB);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second, first);
    Rect a{}, b{};
    first->GetGlobalBounds(a);
    second->GetGlobalBounds(b);
    EXPECT_FALSE(a.top == b.top && a.left == b.left)
        << "both graph windows at " << a.left << "," << a.top;
    Shot(second, "two-graphs");

    const size_t before = mApp->GetWorkspaceList().size();
    ASSERT_TRUE(ChooseMenu(nullptr, "File", "New"));
    ASSERT_TRUE(RunUntil([this, before]() { return mApp->GetWorkspaceList().size() == before + 1; }, 5000));
    ASSERT_TRUE(ChooseMenu(nullptr, "File", "New"));
    ASSERT_TRUE(RunUntil([this, before]() { return mApp->GetWorkspaceList().size() == before + 2; }, 5000));
    RunFor(200);
    const std::vector<FWorkspace*> list = mApp->GetWorkspaceList();
    Rect w1{}, w2{};
    list[list.size() - 2]->GetWindow()->GetGlobalBounds(w1);
    list.back()->GetWindow()->GetGlobalBounds(w2);
    EXPECT_FALSE(w1.top == w2.top && w1.left == w2.left) << "both new workspaces at " << w1.left << "," << w1.top;
}

}  // namespace
