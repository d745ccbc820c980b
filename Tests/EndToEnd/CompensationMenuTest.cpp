// The Compensation menu used by hand in the real program: a matrix made from
// parameters picked with the mouse in the new-matrix dialog, a value edited
// in the matrix editor.
#include "Tests/EndToEnd/EndToEndSupport.h"

#include "Platform/PowerPlant/PPQt.h"
#include "SClass/PanesAndViews/RowTableView.h"
#include "Source/Data/Sample/FCalcDimMgr.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Tests/Support/ServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QWindow>
#include <QtTest/QTest>
#include <filesystem>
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

}  // namespace
