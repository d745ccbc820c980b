// What the program does between the person and the work: the offer to save
// never takes a gesture's clicks and keys, an undo gives the windows back
// where they were, and new windows never open exactly over open ones.
#include "Tests/EndToEnd/EndToEndSupport.h"

#include "Platform/PowerPlant/PPQt.h"
#include "Platform/PowerPlant/UInstanceChannel.h"
#include "Platform/Toolbox/DateTimeUtils.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Preferences/PreferenceLookup.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Documents/Workspace/FWorkspaceUndo.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/UI/GraphWindow/FBackGateAnalysis.h"
#include "Source/UI/GraphWindow/GraphingPanes/GGraphWindow.h"
#include "Source/UI/HighLevelAppObjects/QyntelApp.h"
#include "Source/UI/Platforms/DNACellCycle/GCCWindow.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Tests/Support/TestHelpers.h"

#include <QElapsedTimer>
#include <QWidget>
#include <QtTest/QTest>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

using namespace e2e;

UInt32 sNow = 0;
UInt32 TestClock() { return sNow != 0 ? sNow : QyGetDateTime(); }

// The frame's top left of a window: its content lies below its bars.
Point FrameTopLeft(LWindow* window)
{
    Rect content{}, offsets{};
    window->GetGlobalBounds(content);
    window->GetStructureOffsets(offsets);
    return Point{SInt16(content.top - offsets.top), SInt16(content.left - offsets.left)};
}

std::string Title(LWindow* window) { return window->GetTitleUTF8(); }

class WindowsAndInterruptionsTest : public EndToEndTest {
protected:
    void SetUp() override
    {
        EndToEndTest::SetUp();
        mSaved = *gPrefsMgr->GetPreferenceSource(WS_AutoSave);
        mSavedUndo = gPrefsMgr->GetPreferenceSource(QY_EnableGeneralUndo)->QY_EnableGeneralUndo;
        mSavedThreshold = gPrefsMgr->GetPreferenceSource(GW_AxesEventsWarningThreshold)->GW_AxesEventsWarningThreshold;
        SetWorkspaceClock(TestClock);
    }
    void TearDown() override
    {
        gPrefsMgr->SetPreferenceSource(WS_AutoSave)->WS_AutoSave = mSaved.WS_AutoSave;
        gPrefsMgr->SetPreferenceSource(QY_EnableGeneralUndo)->QY_EnableGeneralUndo = mSavedUndo;
        gPrefsMgr->SetPreferenceSource(WS_AutoSaveMinutes)->WS_AutoSaveMinutes = mSaved.WS_AutoSaveMinutes;
        gPrefsMgr->SetPreferenceSource(GW_AxesEventsWarningThreshold)->GW_AxesEventsWarningThreshold = mSavedThreshold;
        SetWorkspaceClock(nullptr);
        sNow = 0;
        EndToEndTest::TearDown();
    }

    // The population of that name under the sample's node; null when none.
    // The sample's population of that name, at any depth of its tree.
    static FPopulationNode* Population(FWorkspace* ws, SInt32 sample, const std::string& name)
    {
        FSample* s = ws != nullptr ? ws->GetSampleMgr()->GetSample(sample) : nullptr;
        return s != nullptr ? PopulationBelow(s->GetNode(), name) : nullptr;
    }
    static FPopulationNode* PopulationBelow(STreeNode* node, const std::string& name)
    {
        for (STreeNode* child = node != nullptr ? node->Child() : nullptr; child != nullptr; child = child->Next()) {
            auto* population = dynamic_cast<FPopulationNode*>(child);
            SString shown;
            if (population != nullptr) population->GetName(shown);
            if (population != nullptr && Str(shown) == name) return population;
            if (FPopulationNode* below = PopulationBelow(child, name)) return below;
        }
        return nullptr;
    }

    // A rectangle dragged with the rectangle tool between two points of the
    // graph pane and named through the name dialog.
    bool DrawRectangle(GGraphWindow* graph, Point from, Point to, const std::string& name)
    {
        LPane* pane = graph->FindPaneByID('Ctnt');
        AnswerNameDialog(name);
        if (!Click(graph->FindPaneByID('Tpy4'))) return false;
        if (!Hand(DragSteps(PanePoint(pane, from.h, from.v), PanePoint(pane, to.h, to.v)))) return false;
        return RunUntil([&]() { return Population(FrontWorkspace(), 1, name) != nullptr; }, 8000);
    }

    // The population's row clicked in the outline, Delete pressed and the
    // deletion confirmed; false when the population is still there.
    bool DeleteRow(FWorkspace* ws, const std::string& name)
    {
        ws->GetWindow()->Select();
        RunFor(200);
        Whenever([]() {
            LWindow* question = FrontModalWindow();
            return question != nullptr && ClickButtonTitled(question, "Delete");
        });
        if (!Hand(ClickSteps(RowPoint(ws->GetSampleWidget(), RowNamed(SampleRows(ws), name))))) return false;
        QTest::keyClick(ws->GetWindow()->GetWidget()->widget->window(), Qt::Key_Delete);
        return RunUntil([&]() { return Population(ws, 1, name) == nullptr; }, 8000);
    }

    // The workspace an undo (the population back) or a redo (gone again)
    // of a deletion makes anew, once it is in front; null when none came.
    FWorkspace* AfterUndoOrRedo(FWorkspace* before, const std::string& population, bool back)
    {
        if (!RunUntil([&]() {
                return FrontWorkspace() != before && (Population(FrontWorkspace(), 1, population) != nullptr) == back;
            }, 10000))
            return nullptr;
        RunFor(1500);
        return FrontWorkspace();
    }

    // A window given back where it was, at its size.
    static void ExpectPlaceAndSize(LWindow* window, const Rect& was)
    {
        Rect now{};
        window->GetGlobalBounds(now);
        EXPECT_EQ(now.top, was.top);
        EXPECT_EQ(now.left, was.left);
        EXPECT_EQ(now.bottom - now.top, was.bottom - was.top);
        EXPECT_EQ(now.right - now.left, was.right - was.left);
    }

    // Visible document windows of the program.
    static std::vector<LWindow*> ShownWindows()
    {
        std::vector<LWindow*> shown;
        for (LWindow* w : LWindow::WindowList())
            if (w->IsVisible() && w->GetKind() == windowKind_Document && !w->HasAttribute(windAttr_Floating))
                shown.push_back(w);
        return shown;
    }

    // Auto-save every minute; the workspaces' last save and offer inAgo
    // seconds before now.
    static void OfferEveryMinute(std::initializer_list<FWorkspace*> inWorkspaces, UInt32 inAgo)
    {
        gPrefsMgr->SetPreferenceSource(WS_AutoSave)->WS_AutoSave = true;
        gPrefsMgr->SetPreferenceSource(WS_AutoSaveMinutes)->WS_AutoSaveMinutes = 1;
        sNow = QyGetDateTime();
        for (FWorkspace* ws : inWorkspaces) {
            ws->SetLastSaveTime(sNow - inAgo);
            ws->SetLastAutoSaveTime(sNow - inAgo);
        }
    }

    // From now on: each offer to save, told once with its text, is answered
    // Cancel.
    static void WatchSaveOffers(std::function<void(const std::string&)> inTold)
    {
        auto seen = std::make_shared<LWindow*>(nullptr);
        Whenever([seen, told = std::move(inTold)]() {
            LWindow* question = FrontModalWindow();
            if (question == nullptr || NoticeText(question).find("Save workspace") == std::string::npos) {
                *seen = nullptr;
                return false;
            }
            if (question != *seen) told(NoticeText(question));
            *seen = question;
            ClickButtonTitled(question, "Cancel");
            return false;
        }, 60000);
    }

    PreferencesRecord mSaved;
    SInt32 mSavedThreshold = 0;
    bool mSavedUndo = false;
};

// The offer to save falls due while a polygon is being clicked: the
// polygon's clicks, the name typed and the Return that ends the name dialog
// all go to the gate; the offer comes once, after the gesture.
TEST_F(WindowsAndInterruptionsTest, TheSaveOfferDueInAPolygonComesAfterTheGateIsNamed)
{
    FWorkspace* ws = NewWorkspaceWithSamples({"Data001.fcs"});
    if (ws == nullptr && !std::filesystem::exists(FCSPath("Data001.fcs")))
        QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs/Data001.fcs");
    ASSERT_NE(ws, nullptr);
    GGraphWindow* graph = OpenGraphOfRow(ws, RowNamed(SampleRows(ws), "Data.001"));
    ASSERT_NE(graph, nullptr);
    ASSERT_TRUE(ws->IsModified());

    // Auto-save every minute, the last offer just now.
    OfferEveryMinute({ws}, 0);

    // The offer, answered Cancel, noting whether the gate was there by then.
    auto offers = std::make_shared<int>(0);
    auto gateBeforeOffer = std::make_shared<bool>(false);
    WatchSaveOffers([this, offers, gateBeforeOffer](const std::string&) {
        if (++*offers == 1) *gateBeforeOffer = Population(FrontWorkspace(), 1, "Tight") != nullptr;
    });
    // The name typed and Return pressed, as a person ends the name dialog.
    Whenever([]() {
        LWindow* dialog = FrontModalWindow();
        if (dialog == nullptr || dialog->FindPaneByID('EBox') == nullptr) return false;
        QWidget* top = dialog->GetWidget()->widget->window();
        QTest::keyClick(top, Qt::Key_A, Qt::ControlModifier);
        TypeInto(top, "Tight");
        QTest::keyClick(top, Qt::Key_Return);
        return true;
    });
    // The interval passes after the second corner (the corners come a
    // quarter of a second apart, after the tool is chosen).
    QElapsedTimer started;
    started.start();
    Whenever([&started]() {
        if (started.elapsed() < 800) return false;
        sNow += 120;
        return true;
    });
    ASSERT_TRUE(DrawPolygon(graph, {{60, 60}, {200, 70}, {190, 200}, {70, 190}}));
    RunUntil([offers]() { return *offers > 0; }, 10000);
    RunFor(1500);

    FPopulationNode* gate = Population(FrontWorkspace(), 1, "Tight");
    ASSERT_NE(gate, nullptr) << "the polygon's gate is lost";
    EXPECT_EQ(*offers, 1) << "the offer to save came " << *offers << " times";
    EXPECT_TRUE(*gateBeforeOffer) << "the offer came before the gate was made and named";
    EXPECT_EQ(FrontWorkspace(), ws);
}

// The offer falls due while a dialog of the workspace waits for a number:
// the dialog keeps the keys typed into it and its Return, and the offer
// comes once it is closed.
TEST_F(WindowsAndInterruptionsTest, TheSaveOfferDueInADialogComesAfterIt)
{
    FWorkspace* ws = NewWorkspaceWithSamples({"Data001.fcs"});
    if (ws == nullptr && !std::filesystem::exists(FCSPath("Data001.fcs")))
        QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs/Data001.fcs");
    ASSERT_NE(ws, nullptr);
    OfferEveryMinute({ws}, 0);

    auto offers = std::make_shared<int>(0);
    auto dialogOpenAtOffer = std::make_shared<bool>(false);
    WatchSaveOffers([offers, dialogOpenAtOffer](const std::string&) {
        ++*offers;
        for (LWindow* w : LWindow::WindowList())
            if (w->IsVisible() && w->FindPaneByID('EBox') != nullptr) *dialogOpenAtOffer = true;
    });
    // Once the dialog is up the interval passes; a moment later the number
    // is typed and Return pressed.
    auto due = std::make_shared<QElapsedTimer>();
    auto answered = std::make_shared<bool>(false);
    Whenever([due, answered]() {
        LWindow* dialog = nullptr;
        for (LWindow* w : LWindow::WindowList())
            if (w->IsVisible() && w->FindPaneByID('EBox') != nullptr) dialog = w;
        if (dialog == nullptr) return false;
        if (!due->isValid()) {
            sNow += 120;
            due->start();
            return false;
        }
        if (due->elapsed() < 1000) return false;
        QWidget* top = dialog->GetWidget()->widget->window();
        QTest::keyClick(top, Qt::Key_A, Qt::ControlModifier);
        TypeInto(top, "3");
        QTest::keyClick(top, Qt::Key_Return);
        *answered = true;
        return true;
    });
    ASSERT_TRUE(ChooseMenu(ws->GetWindow(), "Workspace", "Select Every Nth Sample…"));
    ASSERT_TRUE(RunUntil([answered]() { return *answered; }, 10000));
    RunUntil([offers]() { return *offers > 0; }, 5000);
    RunFor(1000);
    EXPECT_EQ(*offers, 1);
    EXPECT_FALSE(*dialogOpenAtOffer) << "the offer came over the open dialog";
    for (LWindow* w : LWindow::WindowList())
        EXPECT_FALSE(w->IsVisible() && w->FindPaneByID('EBox') != nullptr) << "the dialog did not take its Return";
}

// Two workspaces due at once are offered in one question.
TEST_F(WindowsAndInterruptionsTest, TwoWorkspacesDueAreOfferedInOneQuestion)
{
    FWorkspace* first = NewWorkspaceWithSamples({"Data001.fcs"});
    if (first == nullptr && !std::filesystem::exists(FCSPath("Data001.fcs")))
        QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs/Data001.fcs");
    ASSERT_NE(first, nullptr);
    FWorkspace* second = NewWorkspaceWithSamples({"Data001.fcs"});
    ASSERT_NE(second, nullptr);
    ASSERT_NE(first, second);
    OfferEveryMinute({first, second}, 600);
    auto questions = std::make_shared<std::vector<std::string>>();
    WatchSaveOffers([questions](const std::string& text) { questions->push_back(text); });
    RunFor(3000);
    ASSERT_EQ(questions->size(), 1u);
    for (FWorkspace* ws : {first, second}) {
        EXPECT_NE(questions->front().find("\"" + Str(ws->GetDescriptor()) + "\""), std::string::npos)
            << questions->front();
        EXPECT_EQ(ws->GetLastAutoSaveTime(), sNow);
    }
}

// Files handed over by a later start while the offer to save is up: the
// offer steps aside unanswered, the files open at once, and the offer,
// still due, comes back after them.
TEST_F(WindowsAndInterruptionsTest, FilesHandedOverWhileTheOfferIsUpOpenAtOnce)
{
    FWorkspace* ws = NewWorkspaceWithSamples({"Data001.fcs"});
    if (ws == nullptr && !std::filesystem::exists(FCSPath("Data001.fcs")))
        QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs/Data001.fcs");
    ASSERT_NE(ws, nullptr);
    auto* app = dynamic_cast<QyntelApp*>(gApplication);
    ASSERT_NE(app, nullptr);
    const std::filesystem::path socket =
        std::filesystem::path(testing::TempDir()) / ("qy-offer-" + std::to_string(::getpid()) + ".sock");
    ASSERT_TRUE(app->ListenForLaterStarts(socket.string()));
    const size_t before = FWorkspace::OpenWorkspaces().size();

    // The first offer is left unanswered and a later start hands a file over
    // from a thread; the offer that comes next is looked at and cancelled.
    struct Seen {
        std::atomic<int> handed{-1};
        int offers = 0;
        size_t workspacesAtSecond = 0;
        UInt32 offeredAtSecond = 0;
        LWindow* last = nullptr;
        QElapsedTimer sinceHanded;
        bool stuck = false;
    };
    auto seen = std::make_shared<Seen>();
    std::thread later;
    const std::string file = FCSPath("3FITC_4PE_004.fcs");
    Whenever([&later, seen, socket, file, ws]() {
        LWindow* question = FrontModalWindow();
        if (question == nullptr || NoticeText(question).find("Save workspace") == std::string::npos) return false;
        if (question == seen->last) {
            // Still up long after the handover: answered, so that the test
            // fails instead of waiting for ever.
            if (seen->offers == 1 && seen->sinceHanded.isValid() && seen->sinceHanded.elapsed() > 5000) {
                seen->stuck = true;
                ClickButtonTitled(question, "Cancel");
            }
            return false;
        }
        seen->last = question;
        if (++seen->offers == 1) {
            seen->sinceHanded.start();
            later = std::thread([seen, socket, file]() {
                seen->handed = static_cast<int>(ForwardToRunningInstance(socket.string(), InstanceRequest{false, {file}}));
            });
            return false;
        }
        seen->workspacesAtSecond = FWorkspace::OpenWorkspaces().size();
        seen->offeredAtSecond = ws->GetLastAutoSaveTime();
        ClickButtonTitled(question, "Cancel");
        return true;
    }, 30000);
    OfferEveryMinute({ws}, 600);
    const bool offeredAgain = RunUntil([seen]() { return seen->offers >= 2; }, 20000);
    if (later.joinable()) later.join();
    EXPECT_EQ(seen->handed, static_cast<int>(EInstanceForward::Delivered));
    EXPECT_FALSE(seen->stuck) << "the offer held the handed-over file back until it was answered";
    ASSERT_TRUE(offeredAgain) << "the handed-over file waited behind the offer, or the offer did not come back";
    EXPECT_EQ(seen->workspacesAtSecond, before + 1) << "the file was not open before the offer came back";
    EXPECT_EQ(seen->offeredAtSecond, sNow - 600) << "an offer nobody answered counted as asked";
    RunFor(500);
    EXPECT_EQ(seen->offers, 2);
    EXPECT_EQ(ws->GetLastAutoSaveTime(), sNow);
}

// Undo from the workspace window after a deletion, with the sample's graph
// and a population's graph open: both stay open where they were, the
// workspace window keeps its frame, and the offer's timer runs on. The
// graphs' warning about events on the axes, told once, is not told again
// by the undo nor by the redo.
TEST_F(WindowsAndInterruptionsTest, UndoKeepsTheGraphWindowsAndTheWorkspaceWindowsFrame)
{
    // Any event on an axis is warned of.
    gPrefsMgr->SetPreferenceSource(GW_AxesEventsWarningThreshold)->GW_AxesEventsWarningThreshold = 0;
    auto told = std::make_shared<std::vector<std::string>>();
    KeepNotices(told, std::make_shared<LWindow*>(nullptr));
    auto axisWarnings = [told]() {
        size_t n = 0;
        for (const std::string& text : *told) n += text.find("many cells on the axis") != std::string::npos ? 1 : 0;
        return n;
    };
    FWorkspace* ws = NewWorkspaceWithSamples({"Data001.fcs"});
    if (ws == nullptr && !std::filesystem::exists(FCSPath("Data001.fcs")))
        QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs/Data001.fcs");
    ASSERT_NE(ws, nullptr);
    gPrefsMgr->SetPreferenceSource(QY_EnableGeneralUndo)->QY_EnableGeneralUndo = true;
    GGraphWindow* sampleGraph = OpenGraphOfRow(ws, RowNamed(SampleRows(ws), "Data.001"));
    ASSERT_NE(sampleGraph, nullptr);
    ASSERT_TRUE(DrawRectangle(sampleGraph, Point{190, 70}, Point{90, 170}, "Kept"));
    ASSERT_TRUE(DrawRectangle(sampleGraph, Point{60, 20}, Point{20, 60}, "Gone"));
    RunFor(500);

    // The population's graph, opened from its row.
    std::vector<std::string> rows = SampleRows(ws);
    if (RowNamed(rows, "Kept") < 0) ClickTriangle(ws->GetSampleWidget(), RowNamed(rows, "Data.001"));
    RunUntil([&]() { return RowNamed(SampleRows(ws), "Kept") >= 0; }, 5000);
    GGraphWindow* keptGraph = OpenGraphOfRow(ws, RowNamed(SampleRows(ws), "Kept"));
    ASSERT_NE(keptGraph, nullptr);
    ASSERT_NE(keptGraph, sampleGraph);

    struct Was {
        std::string title;
        Rect bounds;
    };
    std::vector<Was> graphs;
    for (GGraphWindow* g : {sampleGraph, keptGraph}) {
        Rect b{};
        g->GetGlobalBounds(b);
        graphs.push_back({Title(g), b});
    }

    // "Gone" deleted from the outline: selected and Delete, confirmed.
    ASSERT_TRUE(DeleteRow(ws, "Gone")) << "Gone was not deleted";
    RunFor(300);
    ASSERT_TRUE(sampleGraph->IsVisible());
    ASSERT_TRUE(keptGraph->IsVisible());

    const size_t warned = axisWarnings();
    EXPECT_GT(warned, 0u) << "the graphs gave no warning about events on the axes";

    Rect frame{};
    ws->GetWindow()->GetGlobalBounds(frame);
    const UInt32 offered = ws->GetLastAutoSaveTime() - 1234;
    ws->SetLastAutoSaveTime(offered);

    ws->GetWindow()->Select();
    RunFor(200);
    ASSERT_TRUE(ChooseMenu(ws->GetWindow(), "Edit", "Undo Deletion"));
    FWorkspace* restored = AfterUndoOrRedo(ws, "Gone", true);
    ASSERT_NE(restored, nullptr) << "the deletion was not undone";

    Rect now{};
    restored->GetWindow()->GetGlobalBounds(now);
    EXPECT_EQ(now.top, frame.top);
    EXPECT_EQ(now.left, frame.left);
    EXPECT_EQ(now.bottom, frame.bottom);
    EXPECT_EQ(now.right, frame.right);
    EXPECT_EQ(LWindow::FrontWindow(), restored->GetWindow()) << "the workspace window is no longer in front";
    EXPECT_EQ(restored->GetLastAutoSaveTime(), offered) << "the undo restarted the offer's timer";

    for (const Was& was : graphs) {
        SCOPED_TRACE(was.title);
        GGraphWindow* again = nullptr;
        for (LWindow* w : ShownWindows())
            if (auto* g = dynamic_cast<GGraphWindow*>(w); g != nullptr && Title(g) == was.title) again = g;
        ASSERT_NE(again, nullptr) << "the graph window did not stay open";
        ExpectPlaceAndSize(again, was.bounds);
    }

    // Redone: the graphs still open, no warning told again.
    ASSERT_TRUE(ChooseMenu(restored->GetWindow(), "Workspace", "Redo Deletion"));
    ASSERT_NE(AfterUndoOrRedo(restored, "Gone", false), nullptr) << "the deletion was not redone";
    size_t graphsOpen = 0;
    for (LWindow* w : ShownWindows()) graphsOpen += dynamic_cast<GGraphWindow*>(w) != nullptr ? 1 : 0;
    EXPECT_EQ(graphsOpen, 2u);
    EXPECT_EQ(axisWarnings(), warned) << "the undo or the redo told the warning again";
}

// A cell-cycle window open on the sample's graph, moved by the person:
// undo by its key in the workspace window and redo from the Workspace menu
// each give it back at its place and size, one of it, and neither tells a
// notice again.
TEST_F(WindowsAndInterruptionsTest, UndoAndRedoKeepTheCellCycleWindowWhereItWas)
{
    auto told = std::make_shared<std::vector<std::string>>();
    KeepNotices(told, std::make_shared<LWindow*>(nullptr));
    FWorkspace* ws = NewWorkspaceWithSamples({"Data001.fcs"});
    if (ws == nullptr && !std::filesystem::exists(FCSPath("Data001.fcs")))
        QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs/Data001.fcs");
    ASSERT_NE(ws, nullptr);
    gPrefsMgr->SetPreferenceSource(QY_EnableGeneralUndo)->QY_EnableGeneralUndo = true;
    GGraphWindow* graph = OpenGraphOfRow(ws, RowNamed(SampleRows(ws), "Data.001"));
    ASSERT_NE(graph, nullptr);
    ASSERT_TRUE(DrawRectangle(graph, Point{60, 20}, Point{20, 60}, "Gone"));

    graph->Select();
    RunFor(200);
    ASSERT_TRUE(ChooseMenu(graph, "Graph", "Platforms", "Add Cell Cycle Analysis"));
    GCCWindow* cellCycle = nullptr;
    ASSERT_TRUE(RunUntil([&cellCycle]() {
        cellCycle = dynamic_cast<GCCWindow*>(LWindow::FrontWindow());
        return cellCycle != nullptr;
    }, 8000)) << "no cell-cycle window in front";
    RunFor(500);
    // Moved and widened, as the person drags its title bar and its corner.
    Rect was{};
    cellCycle->GetGlobalBounds(was);
    was.top = SInt16(was.top + 41);
    was.left = SInt16(was.left + 67);
    was.bottom = SInt16(was.bottom + 41);
    was.right = SInt16(was.right + 67 + 30);
    cellCycle->DoSetBounds(was);
    RunFor(300);
    cellCycle->GetGlobalBounds(was);
    const std::string title = Title(cellCycle);
    Shot(cellCycle, "undo-cellcycle-before");

    ASSERT_TRUE(DeleteRow(ws, "Gone")) << "Gone was not deleted";
    RunFor(300);
    const size_t notices = told->size();

    auto backInPlace = [&](const std::string& shot) {
        std::vector<LWindow*> found;
        for (LWindow* w : ShownWindows())
            if (dynamic_cast<GCCWindow*>(w) != nullptr && Title(w) == title) found.push_back(w);
        ASSERT_EQ(found.size(), 1u) << "the cell-cycle window is not open once";
        Shot(found.front(), shot);
        ExpectPlaceAndSize(found.front(), was);
    };

    // Undo by its key in the workspace window.
    ws->GetWindow()->Select();
    RunFor(200);
    QTest::keyClick(ws->GetWindow()->GetWidget()->widget->window(), Qt::Key_Z, Qt::ControlModifier);
    FWorkspace* restored = AfterUndoOrRedo(ws, "Gone", true);
    ASSERT_NE(restored, nullptr) << "the deletion was not undone";
    {
        SCOPED_TRACE("undone");
        backInPlace("undo-cellcycle-undone");
    }

    // Redo from the Workspace menu.
    ASSERT_TRUE(ChooseMenu(restored->GetWindow(), "Workspace", "Redo Deletion"));
    ASSERT_NE(AfterUndoOrRedo(restored, "Gone", false), nullptr) << "the deletion was not redone";
    {
        SCOPED_TRACE("redone");
        backInPlace("undo-cellcycle-redone");
    }
    EXPECT_EQ(told->size(), notices) << "the undo or the redo told a notice again: " << told->back();
}

// A back-gating window, opened by the Back-gate button of a gated
// population's graph and moved by the person, belongs to no node: undo by its key in the
// workspace window and redo from the Workspace menu each give it back once,
// at its place and size, on the population that takes the place of the one
// it showed.
TEST_F(WindowsAndInterruptionsTest, UndoAndRedoKeepTheBackGatingWindowOnItsPopulation)
{
    FWorkspace* ws = NewWorkspaceWithSamples({"Data001.fcs"});
    if (ws == nullptr && !std::filesystem::exists(FCSPath("Data001.fcs")))
        QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs/Data001.fcs");
    ASSERT_NE(ws, nullptr);
    gPrefsMgr->SetPreferenceSource(QY_EnableGeneralUndo)->QY_EnableGeneralUndo = true;
    GGraphWindow* sampleGraph = OpenGraphOfRow(ws, RowNamed(SampleRows(ws), "Data.001"));
    ASSERT_NE(sampleGraph, nullptr);
    ASSERT_TRUE(DrawRectangle(sampleGraph, Point{190, 70}, Point{90, 170}, "Kept"));
    ASSERT_TRUE(DrawRectangle(sampleGraph, Point{60, 20}, Point{20, 60}, "Gone"));
    RunFor(500);
    std::vector<std::string> rows = SampleRows(ws);
    if (RowNamed(rows, "Kept") < 0) ClickTriangle(ws->GetSampleWidget(), RowNamed(rows, "Data.001"));
    RunUntil([&]() { return RowNamed(SampleRows(ws), "Kept") >= 0; }, 5000);
    GGraphWindow* keptGraph = OpenGraphOfRow(ws, RowNamed(SampleRows(ws), "Kept"));
    ASSERT_NE(keptGraph, nullptr);
    // Back-gating needs a gate below a gate.
    ASSERT_TRUE(DrawRectangle(keptGraph, Point{190, 70}, Point{90, 170}, "Inner"));
    RunFor(500);
    rows = SampleRows(ws);
    if (RowNamed(rows, "Inner") < 0) ClickTriangle(ws->GetSampleWidget(), RowNamed(rows, "Kept"));
    RunUntil([&]() { return RowNamed(SampleRows(ws), "Inner") >= 0; }, 5000);
    GGraphWindow* innerGraph = OpenGraphOfRow(ws, RowNamed(SampleRows(ws), "Inner"));
    ASSERT_NE(innerGraph, nullptr);

    innerGraph->Select();
    RunFor(200);
    LPane* button = innerGraph->FindPaneByID('BGat');
    ASSERT_TRUE(button != nullptr && button->IsVisible()) << "the graph of a gate below a gate offers no Back-gate";
    ASSERT_TRUE(Click(button));
    FBackGateAnalysis* backGate = nullptr;
    ASSERT_TRUE(RunUntil([&backGate]() {
        backGate = dynamic_cast<FBackGateAnalysis*>(LWindow::FrontWindow());
        return backGate != nullptr;
    }, 8000)) << "no back-gating window in front";
    RunFor(500);
    Rect was{};
    backGate->GetGlobalBounds(was);
    was.top = SInt16(was.top + 37);
    was.left = SInt16(was.left + 53);
    was.bottom = SInt16(was.bottom + 37);
    was.right = SInt16(was.right + 53);
    backGate->DoSetBounds(was);
    RunFor(300);
    backGate->GetGlobalBounds(was);

    ASSERT_TRUE(DeleteRow(ws, "Gone")) << "Gone was not deleted";
    RunFor(300);

    auto backInPlace = [&](FWorkspace* now, const std::string& shot) {
        std::vector<FBackGateAnalysis*> found;
        for (LWindow* w : ShownWindows())
            if (auto* b = dynamic_cast<FBackGateAnalysis*>(w)) found.push_back(b);
        ASSERT_EQ(found.size(), 1u) << "the back-gating window is not open once";
        Shot(found.front(), shot);
        EXPECT_EQ(found.front()->GetPopulation(), Population(now, 1, "Inner"))
            << "the back-gating window does not show the population at the place of the one it showed";
        ExpectPlaceAndSize(found.front(), was);
    };

    ws->GetWindow()->Select();
    RunFor(200);
    QTest::keyClick(ws->GetWindow()->GetWidget()->widget->window(), Qt::Key_Z, Qt::ControlModifier);
    FWorkspace* restored = AfterUndoOrRedo(ws, "Gone", true);
    ASSERT_NE(restored, nullptr) << "the deletion was not undone";
    {
        SCOPED_TRACE("undone");
        backInPlace(restored, "undo-backgate-undone");
    }

    ASSERT_TRUE(ChooseMenu(restored->GetWindow(), "Workspace", "Redo Deletion"));
    FWorkspace* redone = AfterUndoOrRedo(restored, "Gone", false);
    ASSERT_NE(redone, nullptr) << "the deletion was not redone";
    {
        SCOPED_TRACE("redone");
        backInPlace(redone, "undo-backgate-redone");
    }
}

// Graphs of two samples, a platform window over its graph, a second
// workspace: each opens where no window of the program has its corner.
TEST_F(WindowsAndInterruptionsTest, NewWindowsNeverOpenOnAnOpenWindowsCorner)
{
    FWorkspace* ws = NewWorkspaceWithSamples({"Data001.fcs", "compensation/060909.001"});
    if (ws == nullptr && (!std::filesystem::exists(FCSPath("Data001.fcs")) ||
                          !std::filesystem::exists(FCSPath("compensation/060909.001"))))
        QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs");
    ASSERT_NE(ws, nullptr);
    GGraphWindow* first = OpenGraphOfRow(ws, RowNamed(SampleRows(ws), "Data.001"));
    ASSERT_NE(first, nullptr);
    ws->GetWindow()->Select();
    RunFor(200);
    GGraphWindow* second = OpenGraphOfRow(ws, RowNamed(SampleRows(ws), "NA"));
    ASSERT_NE(second, nullptr);
    ASSERT_NE(first, second);

    first->Select();
    RunFor(200);
    ASSERT_TRUE(ChooseMenu(first, "Graph", "Platforms", "Add Kinetics Analysis"));
    ASSERT_TRUE(RunUntil([]() { return WindowTitled("Data.001: Kinetics") != nullptr; }, 8000));
    ASSERT_TRUE(ChooseMenu(nullptr, "File", "New"));
    ASSERT_TRUE(RunUntil([this]() { return mApp->GetWorkspaceList().size() == 2; }, 5000));
    ASSERT_TRUE(ChooseMenu(nullptr, "File", "New"));
    ASSERT_TRUE(RunUntil([this]() { return mApp->GetWorkspaceList().size() == 3; }, 5000));
    RunFor(500);

    const std::vector<LWindow*> shown = ShownWindows();
    ASSERT_GE(shown.size(), 6u);
    for (size_t i = 0; i < shown.size(); ++i)
        for (size_t j = i + 1; j < shown.size(); ++j) {
            const Point a = FrameTopLeft(shown[i]), b = FrameTopLeft(shown[j]);
            EXPECT_FALSE(a.h == b.h && a.v == b.v)
                << "\"" << Title(shown[i]) << "\" and \"" << Title(shown[j]) << "\" both at " << a.h << "," << a.v;
        }
}

}  // namespace
