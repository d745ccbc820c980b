// The parameter histogram button grid: which parameters get buttons, the
// grid's geometry, selection, the plot task, and the comparison variant's
// parameter list and control overlay.
#include "Source/UI/Platforms/Comparison/FHistoButtonView.h"

#include "Platform/Framework/LHandleStream.h"
#include "Platform/Framework/LListener.h"
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/Utilities/Pic.h"
#include "Source/Analysis/Platforms/Comparison/FComparisonNode.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Tests/Source/Sample/SampleGateSupport.h"
#include "Tests/Source/Workspace/WorkspaceSampleBuilders.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/ServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"
#include "Source/Documents/Workspace/FSampleHistograms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// A sample whose events are in memory already.
class HBVGivenSample : public FSample {
public:
    explicit HBVGivenSample(FWorkspace* workspace) : FSample(workspace) {}
    // Does nothing and reports 0, so the events a test has set stay as they are. The using line
    // keeps the base class's other overloads visible, which this override would otherwise hide.
    SInt16 Reload(bool) override { return 0; }
    using FSample::Reload;
};

// Records what a broadcaster sends.
struct HBVRecorder : public LListener {
    // Entry i here belongs with entry i of values, so a test that clears one must clear the other
    // too.
    std::vector<MessageT> messages;
    std::vector<SInt32> values;  // the pointed-to value, -1 for none
    void ListenToMessage(MessageT inMessage, void* ioParam) override
    {
        messages.push_back(inMessage);
        // Fits only broadcasters whose parameter points to an SInt32. A real value of -1 would
        // look the same as no parameter.
        values.push_back(ioParam != nullptr ? *static_cast<SInt32*>(ioParam) : -1);
    }
};

// A picture's stored bytes, to tell pictures apart.
std::string HBVPicBytes(Pic* picture)
{
    if (picture == nullptr) return {};
    LHandleStream stream;
    picture->StreamTo(stream);
    Handle h = stream.GetDataHandle();
    // The length is passed explicitly, so zero bytes inside the data don't cut the string short. A
    // null picture and an empty stream both give an empty string.
    return h != nullptr ? std::string(*h, size_t(stream.GetLength())) : std::string();
}

// Joins the names in list order with bare commas, so one comparison checks both content and order.
std::string HBVListText(const SStringArray& list)
{
    std::string text;
    for (SInt32 i = 0; i < list.GetCount(); ++i) text += (i > 0 ? "," : "") + Str(*list[i]);
    return text;
}

std::string HBVTitle(FHistogramButton* b) { return b != nullptr ? Str(b->GetTitle()) : std::string("<none>"); }

// Two ways to get a view: NewView makes one without a window and records it in view, for TearDown
// to delete; ViewInWindow builds one inside a window and leaves view null. ShownNames reads view,
// so it works only after NewView.
class HistoButtonViewTest : public AppWindowsTest {
protected:
    void SetUp() override
    {
        AppWindowsTest::SetUp();
        InstallServiceDoubles();
    }
    void TearDown() override
    {
        AppWindowsTest::TearDown();
        // Runs before the fixture's members are destroyed, so the workspace and its nodes still
        // exist when the view goes. Deleting null does nothing for tests that used ViewInWindow.
        delete view;
    }
    // A sample of the named parameters, 400 events spread over each.
    HBVGivenSample* NewSample(const char* name, SInt32 number, const std::vector<std::string>& names,
                              SInt32 shift = 0)
    {
        auto* s = wssample::AddBareSample<HBVGivenSample>(workspace, name);
        s->SetSampleID(0, 0, number);
        const SInt32 events = 400;
        for (size_t p = 0; p < names.size(); ++p) {
            ParameterInfo info;
            info.bits = 16;
            info.range = 1024;
            info.gain = 1.0f;
            SString(names[p].c_str()).CopyTo(info.name);
            auto* parm = new GParameter(info, s);
            // The array has to exist before SetShort fills it.
            parm->CreateDataArray(events);
            // 37 and 300 share no factor, so the first 300 events take each offset from 0 to 299
            // once and the last 100 repeat some. Event 10 of parameter 1 without shift gets 200 +
            // 40 + 70 = 310. The 40 per parameter and the shift make the histograms differ. The
            // largest value in these tests is 949, for parameter 5 with shift 250, so nothing
            // wraps at 1024.
            for (SInt32 i = 0; i < events; ++i)
                parm->SetShort(i, UInt16((200 + 40 * SInt32(p) + shift + (i * 37) % 300) % 1024));
            s->AddParameter(parm, false);
        }
        // Comes after the loop, when each parameter has been filled and added to the sample.
        sampletest::LoadEventsAndGates(*s, events);
        return s;
    }
    static FPopulationNode* AddPopulation(FAnalysisNode* parent, const char* name)
    {
        auto* node = new FPopulationNode(SString(name));
        parent->InsertChild(node, false);
        return node;
    }
    // The view of class classID in a shown window, drawn once.
    template <class View>
    View* ViewInWindow(const char* classID, SInt16 width, SInt16 height)
    {
        const std::string w = std::to_string(width + 20), h = std::to_string(height + 20);
        window = BuildShownWindow(std::string("PPob 1\n'wind' title=\"Grid\" bounds=100,100,") + w + "," + h +
                                  " { '" + classID + "' id='Grid' frame=10,10," + std::to_string(width) + "," +
                                  std::to_string(height) + " }");
        // classID has to name the class given as View: with a mismatch the cast gives null, just
        // as a window that was not built does. Callers assert on the result.
        return window != nullptr ? dynamic_cast<View*>(window->FindPaneByID('Grid')) : nullptr;
    }
    // Paints the window as the screen would.
    void PaintWindow()
    {
        // The pixels are thrown away. Grabbing them makes the panes draw, and drawing is what
        // makes the view queue its plot task.
        std::vector<UInt32> pixels;
        SInt32 w = 0, h = 0;
        window->UpdatePort();
        window->GrabPixels(pixels, w, h);
    }
    template <class View>
    View* NewView(SInt16 width, SInt16 height)
    {
        SPaneInfo info;
        info.paneID = 'Grid';
        info.width = width;
        info.height = height;
        auto* v = new View(info, SViewInfo{});
        // Overwrites the earlier pointer without deleting it, so a test that makes several views
        // deletes each one first.
        view = v;
        return v;
    }
    std::vector<std::string> ShownNames()
    {
        std::vector<std::string> names;
        // Relies on GetButton returning null past the last button. The button's number is turned
        // into the sample's parameter index, as hidden parameters make the two differ; a negative
        // index shows as "?".
        for (SInt32 k = 0; view->GetButton(k) != nullptr; ++k) {
            const SInt32 index = view->ParmIndexOfButton(k);
            names.push_back(index >= 0 ? Str(view->GetSample()->GetParm(SInt16(index), false)->Name()) : "?");
        }
        return names;
    }

    // Members are destroyed in reverse order, so the manager declared first outlives the
    // workspace.
    TaskManager manager;
    FWorkspace workspace;
    FHistoButtonView* view = nullptr;
    LWindow* window = nullptr;
};

std::vector<std::string> HBVNumbered(int n)
{
    std::vector<std::string> names;
    for (int i = 1; i <= n; ++i) names.push_back("FL" + std::to_string(i) + "-H");
    return names;
}

TEST_F(HistoButtonViewTest, GridSizeFollowsTheViewsShape)
{
    struct Case {
        SInt32 n;
        SInt16 w, h;
        SInt32 columns, width, height;
    };
    // The sizes follow from a gap of 4 between buttons, with fractions dropped. Twelve in 400 by
    // 300 make 4 columns and 3 rows: (400 - 12) / 4 = 97 and (300 - 8) / 3 = 97. Ten in 600 by 100
    // give (600 - 28) / 8 = 71 and (100 - 4) / 2 = 48. With no height, three rows leave (0 - 8) /
    // 3, which truncates to -2.
    const Case cases[] = {
        {12, 400, 300, 4, 97, 97},   // sqrt(12 / 0.75) = 4
        {1, 400, 300, 1, 400, 300},  // one button fills the view
        {5, 100, 400, 1, 100, 76},   // tall: one column of five
        {10, 600, 100, 8, 71, 48},   // wide: trunc(sqrt(60) + 0.5) = 8 columns, 2 rows
        {3, 0, 300, 1, 0, 97},       // no width: one column
        {3, 300, 0, 1, 300, -2},     // no height: one column, no finite ratio
    };
    for (const Case& c : cases) {
        auto* v = NewView<FHistoButtonView>(c.w, c.h);
        SInt32 columns = 0, width = 0, height = 0;
        // The results come back as width, height, columns, while the table lists columns first.
        v->CalcButtonSize(c.n, width, height, columns);
        EXPECT_EQ(columns, c.columns) << c.n << " in " << c.w << "x" << c.h;
        EXPECT_EQ(width, c.width) << c.n << " in " << c.w << "x" << c.h;
        EXPECT_EQ(height, c.height) << c.n << " in " << c.w << "x" << c.h;
        delete v;
        // Cleared so that TearDown doesn't delete the same view again.
        view = nullptr;
    }
}

TEST_F(HistoButtonViewTest, ButtonsAreLaidOutThenShrunkWhenThePicturesArrive)
{
    FSample* s = NewSample("A", 1, HBVNumbered(12));
    auto* v = NewView<FHistoButtonView>(400, 300);
    v->SetUpButtons(s->GetNode());
    EXPECT_EQ(v->GetPictureState(), kHistoPicturesOutdated);
    for (SInt32 k = 0; k < 12; ++k) {
        FHistogramButton* b = v->GetButton(k);
        ASSERT_NE(b, nullptr) << k;
        SPoint32 at;
        SDimension16 size;
        b->GetFrameInSuperImage(at, size);
        // Buttons fill row by row, 97 wide plus the gap of 4. Button 6 is in column 2 of row 1, at
        // 202, 101.
        EXPECT_EQ(at.h, (k % 4) * 101) << k;
        EXPECT_EQ(at.v, (k / 4) * 101) << k;
        EXPECT_EQ(size.width, 97);
        EXPECT_EQ(size.height, 97);
        // Each button has its own message, offset by its place in the grid, which lets the view
        // tell them apart.
        EXPECT_EQ(b->GetValueMessage(), MessageT(kHistoButtonFirstID + k));
    }
    EXPECT_EQ(v->GetButton(12), nullptr);

    // Makes the pictures at once, without a task. Each button loses 4 each way while the gap stays
    // 4, so the step drops from 101 to 97 and button 6 moves to 194, 97.
    v->RecreateButtonViews(true);
    EXPECT_EQ(v->GetPictureState(), kHistoPicturesCurrent);
    for (SInt32 k = 0; k < 12; ++k) {
        FHistogramButton* b = v->GetButton(k);
        SPoint32 at;
        SDimension16 size;
        b->GetFrameInSuperImage(at, size);
        EXPECT_EQ(at.h, (k % 4) * 97) << k;
        EXPECT_EQ(at.v, (k / 4) * 97) << k;
        EXPECT_EQ(size.width, 93);
        EXPECT_EQ(size.height, 93);
        EXPECT_NE(b->GetTestPicture(), nullptr) << k;
        // The plain view has no control to overlay; only the comparison variant does.
        EXPECT_EQ(b->GetControlPicture(), nullptr) << k;
        EXPECT_EQ(HBVTitle(b), "FL" + std::to_string(k + 1) + "-H");
    }

    // A resize shows "Calculating..." everywhere until the next pictures.
    v->ResizeFrameBy(40, 0, false);
    EXPECT_EQ(v->GetPictureState(), kHistoPicturesOutdated);
    for (SInt32 k = 0; k < 12; ++k) {
        EXPECT_EQ(HBVTitle(v->GetButton(k)), "Calculating...");
        EXPECT_EQ(v->GetButton(k)->GetTestPicture(), nullptr);
    }
}

TEST_F(HistoButtonViewTest, CompensatedSamplesShowOnlyCompensatedFluorescenceAndNeverTimeOrEventNumber)
{
    const std::vector<std::string> names = {"FSC-A", "SSC-A", "FL1-A", "Comp-FL1-A", "tSNE1", "Time", "Event #"};
    struct Case {
        bool compensated;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {false, {"FSC-A", "SSC-A", "FL1-A", "Comp-FL1-A", "tSNE1"}},
        {true, {"FSC-A", "SSC-A", "Comp-FL1-A", "tSNE1"}},
    };
    SInt32 number = 1;
    for (const Case& c : cases) {
        FSample* s = NewSample(c.compensated ? "C" : "U", number++, names);
        // The parameter is marked compensated in both cases, so the sample's own state alone
        // decides whether the uncompensated FL1-A is hidden.
        s->GetParm(3, false)->SetKind(kParmCompensated);
        if (c.compensated) s->SetCompensatorID(-1);
        ASSERT_EQ(s->IsCompensated(), c.compensated);
        auto* v = NewView<FHistoButtonView>(400, 300);
        v->SetUpButtons(s->GetNode());
        EXPECT_EQ(ShownNames(), c.shown) << c.compensated;
        SInt32 total = 0, shown = 0;
        v->GetParmCt(total, shown);
        // The total counts the hidden parameters too, Time and Event # among them.
        EXPECT_EQ(total, 7);
        EXPECT_EQ(shown, SInt32(c.shown.size()));
        delete v;
        view = nullptr;
    }
}

TEST_F(HistoButtonViewTest, SelectionBroadcastsOnceAndStatesCountTheButtonsOn)
{
    FSample* s = NewSample("A", 1, HBVNumbered(4));
    auto* v = NewView<FHistoButtonView>(400, 300);
    // With no buttons there is no share to compute, so the result is not a number instead of 0.
    // Null is accepted when only the share is wanted.
    EXPECT_TRUE(std::isnan(v->GetButtonStates(nullptr)));
    v->SetUpButtons(s->GetNode());
    HBVRecorder recorder;
    v->AddListener(&recorder);

    // A click toggles the button and the view passes the new value on.
    v->GetButton(0)->SimulateHotSpotClick(kControlButtonPart);
    ASSERT_EQ(recorder.messages, std::vector<MessageT>{kHistoButtonsChanged});
    EXPECT_EQ(recorder.values, std::vector<SInt32>{1});
    v->GetButton(2)->SetValue(1);
    v->GetButton(3)->SetValue(1);
    // Filled with 9, a value no button state has here, so an entry left unwritten would show.
    // Buttons 0, 2 and 3 are on: 3 / 4 = 0.75.
    unsigned char states[4] = {9, 9, 9, 9};
    EXPECT_FLOAT_EQ(v->GetButtonStates(states), 0.75f);
    EXPECT_EQ(std::vector<int>(states, states + 4), (std::vector<int>{1, 0, 1, 1}));

    recorder.messages.clear();
    recorder.values.clear();
    v->SelectAll();
    // One message for the whole change, not one per button, and without a value, hence the
    // recorder's -1.
    EXPECT_EQ(recorder.messages, std::vector<MessageT>{kHistoButtonsChanged});
    EXPECT_EQ(recorder.values, std::vector<SInt32>{-1});
    EXPECT_FLOAT_EQ(v->GetButtonStates(nullptr), 1.0f);
    v->UnselectAll();
    EXPECT_EQ(recorder.messages.size(), 2u);
    EXPECT_FLOAT_EQ(v->GetButtonStates(nullptr), 0.0f);

    // Rebuilding keeps one set of pane IDs.
    v->ResetupButtons();
    EXPECT_FLOAT_EQ(v->GetButtonStates(nullptr), 0.0f);
    // Four again, not eight: the old buttons are replaced, not added to.
    EXPECT_EQ(ShownNames().size(), 4u);
    // The recorder is a local that dies before TearDown deletes the view, so it must leave the
    // view's listener list first.
    v->RemoveListener(&recorder);
}

TEST_F(HistoButtonViewTest, DrawingQueuesOnePlotTaskAndTheTaskMakesThePictures)
{
    FSample* s = NewSample("A", 1, HBVNumbered(3));
    auto* v = ViewInWindow<FHistoButtonView>("HVue", 300, 100);
    ASSERT_NE(v, nullptr);
    // Unbound, drawing asks for nothing.
    PaintWindow();
    EXPECT_EQ(v->GetPictureState(), kHistoPicturesOutdated);
    EXPECT_EQ(v->QueuedTaskCount(), 0);

    v->SetUpButtons(s->GetNode());
    PaintWindow();
    // The second drawing finds the state already queued and must not add another task.
    PaintWindow();
    EXPECT_EQ(v->GetPictureState(), kHistoPicturesQueued);
    EXPECT_EQ(v->QueuedTaskCount(), 1);
    manager.DoTasks(false);
    EXPECT_EQ(v->GetPictureState(), kHistoPicturesCurrent);
    EXPECT_NE(v->GetButton(2)->GetTestPicture(), nullptr);

    // The population's data change: the pictures are outdated again.
    s->GetNode()->BroadcastMessage(kNodeDataInvalidatedMessage, s->GetNode());
    EXPECT_EQ(v->GetPictureState(), kHistoPicturesOutdated);
    EXPECT_EQ(HBVTitle(v->GetButton(0)), "Calculating...");

    // Hidden by the time the task runs: the next drawing queues it again.
    PaintWindow();
    EXPECT_EQ(v->GetPictureState(), kHistoPicturesQueued);
    // The task still runs but makes no pictures for a hidden view. The state falls back to
    // outdated, not queued; otherwise the drawing after Show would wait for a task that is already
    // gone.
    v->Hide();
    manager.DoTasks(false);
    EXPECT_EQ(v->GetPictureState(), kHistoPicturesOutdated);
    v->Show();
    PaintWindow();
    manager.DoTasks(false);
    EXPECT_EQ(v->GetPictureState(), kHistoPicturesCurrent);

    // Another task's end is only reported.
    TaskOutput other;
    // The code comes out as its four characters in the message checked below.
    other.code = 'Oops';
    TheNotificationDouble().notices.clear();
    v->TaskFinished(other);
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_EQ(TheNotificationDouble().notices[0].message, "FHistoButtonView::TaskFinished, id = Oops");
    EXPECT_EQ(v->GetPictureState(), kHistoPicturesCurrent);
}

TEST_F(HistoButtonViewTest, ComparisonButtonsFollowTheNodesListByName)
{
    // "Time" is hidden, so the third button shows the fourth parameter.
    FSample* s = NewSample("A", 1, {"FSC-H", "Time", "SSC-H", "FL1-H", "FL2-H"});
    FPopulationNode* lymph = AddPopulation(s->GetNode(), "Lymph");
    auto* node = new FComparisonNode(lymph);
    lymph->InsertChild(node, false);
    // The index counts the sample's parameters from 0, Time included, so parameter 4 is button 3.
    node->IncludeParameter(4, true);  // FL2-H

    auto* v = NewView<FCompHistoButtonView>(400, 300);
    HBVRecorder recorder;
    v->AddListener(&recorder);
    v->SetUpButtons(node);
    // Given a comparison node, the view takes its parent as the population to plot.
    EXPECT_EQ(v->GetPopulationNode(), lymph);
    EXPECT_EQ(ShownNames(), (std::vector<std::string>{"FSC-H", "SSC-H", "FL1-H", "FL2-H"}));
    unsigned char states[4] = {};
    v->GetButtonStates(states);
    EXPECT_EQ(std::vector<int>(states, states + 4), (std::vector<int>{0, 0, 0, 1}));

    v->GetButton(2)->SimulateHotSpotClick(kControlButtonPart);
    // FL1-H was added last but comes first: the list keeps the sample's order, not the order of
    // clicks.
    EXPECT_EQ(HBVListText(node->GetParameterList()), "FL1-H,FL2-H");
    // This button was already on through IncludeParameter, so the click turns it off and takes its
    // name out of the list.
    v->GetButton(3)->SimulateHotSpotClick(kControlButtonPart);
    EXPECT_EQ(HBVListText(node->GetParameterList()), "FL1-H");
    // The node is told instead of the view's listeners.
    EXPECT_TRUE(recorder.messages.empty());
    v->RemoveListener(&recorder);
}

TEST_F(HistoButtonViewTest, ControlOverlayTakesTheControlsParameterOfTheSameName)
{
    FSample* test = NewSample("T", 1, {"FSC-H", "FL1-H", "FL2-H"});
    // The control orders its parameters differently and lacks FL2-H.
    FSample* control = NewSample("C", 2, {"FL1-H", "FSC-H", "FL3-H"}, 300);
    FPopulationNode* testPop = AddPopulation(test->GetNode(), "Lymph");
    FPopulationNode* controlPop = AddPopulation(control->GetNode(), "Lymph");
    auto* node = new FComparisonNode(testPop);
    testPop->InsertChild(node, false);
    node->SetControlPopulation(controlPop, false);
    ASSERT_EQ(node->GetControlPopulation(), controlPop);

    auto* v = NewView<FCompHistoButtonView>(300, 100);
    v->SetUpButtons(node);
    v->RecreateButtonViews(true);
    ASSERT_NE(v->GetButton(2), nullptr);
    EXPECT_NE(v->GetButton(0)->GetControlPicture(), nullptr);
    EXPECT_NE(v->GetButton(1)->GetControlPicture(), nullptr);
    // Without a match the button goes without an overlay, but keeps its own histogram and title,
    // as checked next.
    EXPECT_EQ(v->GetButton(2)->GetControlPicture(), nullptr);
    for (SInt32 k = 0; k < 3; ++k) EXPECT_NE(v->GetButton(k)->GetTestPicture(), nullptr) << k;
    EXPECT_EQ(HBVTitle(v->GetButton(2)), "FL2-H");

    // The control's FL1-H (its first parameter), not its second, lies over
    // the test's FL1-H (the test's second).
    SInt32 columns = 0, width = 0, height = 0;
    // The view draws its pictures at the size computed here, before the buttons are shrunk, so the
    // reference pictures need the same size for their bytes to match. Three buttons in 300 by 100
    // make one row, each (300 - 8) / 3 = 97 wide and 100 high.
    v->CalcButtonSize(3, width, height, columns);
    auto controlPicture = [&](SInt16 index) {
        HistogramArray array;
        AddToHistogramArray(*control, array, controlPop, control->GetParm(index, true), SInt16(width),
                                     SInt16(height), true, false);
        // Anything but exactly one picture gives an empty string, which the assertion on fl1
        // catches. The bytes are copied before the loop below deletes the pictures, which belong
        // to the caller.
        std::string bytes = array.GetCount() == 1 ? HBVPicBytes(array[0].picture) : std::string();
        for (SInt32 i = 0; i < array.GetCount(); ++i) delete array[i].picture;
        return bytes;
    };
    const std::string fl1 = controlPicture(0);
    ASSERT_FALSE(fl1.empty());
    // If the control's two histograms looked alike, a match below could not show which parameter
    // was taken.
    ASSERT_NE(fl1, controlPicture(1));
    EXPECT_EQ(HBVPicBytes(v->GetButton(1)->GetControlPicture()), fl1);
    EXPECT_EQ(HBVPicBytes(v->GetButton(0)->GetControlPicture()), controlPicture(1));
}

TEST_F(HistoButtonViewTest, TheGridInAWindowIsLeftAsAPicture)
{
    FSample* test = NewSample("T", 1, HBVNumbered(6));
    FSample* control = NewSample("C", 2, HBVNumbered(6), 250);
    FPopulationNode* testPop = AddPopulation(test->GetNode(), "Lymph");
    FPopulationNode* controlPop = AddPopulation(control->GetNode(), "Lymph");
    auto* node = new FComparisonNode(testPop);
    testPop->InsertChild(node, false);
    node->SetControlPopulation(controlPop, false);
    // Turns on one button, so that the image holds both a selected button and unselected ones.
    node->IncludeParameter(1, true);

    auto* v = ViewInWindow<FCompHistoButtonView>("MCmp", 460, 300);
    ASSERT_NE(v, nullptr);
    v->SetUpButtons(node);
    PaintWindow();
    manager.DoTasks(false);
    // The first drawing queued the task and the task made the pictures; this one puts them on
    // screen before the image is written.
    PaintWindow();
    EXPECT_EQ(v->GetPictureState(), kHistoPicturesCurrent);
    const auto png = ScreenshotDir() / "histogram-button-grid.png";
    // Checks only that the file could be written. How the grid looks is left to whoever opens the
    // image.
    EXPECT_TRUE(window->WriteImagePNG(png.string().c_str()));
}

}  // namespace
