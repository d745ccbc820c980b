// Drags in the workspace window and to the table editor as a person makes
// them: the button pressed on a row, the mouse moved a few pixels, carried
// to the target in a fifth of a second and let go, all through Qt's input
// of the real windows. The drop lands on the first try, the target shows
// that it takes the drag, and the drag image follows the mouse.
#include "App/AppWorkspaceWindows.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UDragAndDrop.h"
#include "Platform/PowerPlant/UQtServices.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/UI/Tables/FTableColumnListBox.h"
#include "Source/UI/Tables/FTableEditor.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FGroupNode.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Analysis/Workspace/Nodes/FStatNode.h"
#include "Source/UI/Workspace/TwistWidgets/FGroupTwistWidget.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "SClass/SRecListWindow/SRecListWindow.h"
#include "SClass/Strings/SXMLElement.h"

#include "Tests/Platform/Shell/QyntelAppFixture.h"
#include "Tests/Source/Workspace/WorkspaceTreeBuilders.h"
#include "Tests/Support/TestHelpers.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <filesystem>
#include <string>
#include <vector>

namespace {

std::filesystem::path HandDragScreenshotDir()
{
    auto dir = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "screenshots";
    std::filesystem::create_directories(dir);
    return dir;
}

// A hand on the real mouse: presses at the start, moves five pixels at
// 30 ms, reaches the end in eight steps by 180 ms and lets go from 200 ms,
// once it has rested on the end (and seen the watched pane's hilite).
// It acts whenever Qt runs its timers, as the window system would, while
// the program's own loops poll the mouse.
class OrdinaryHand {
public:
    // watched: a pane whose drag hilite the hand looks for on the way.
    OrdinaryHand(Point from, Point to, LPane* watched = nullptr) : mFrom(from), mTo(to), mWatched(watched)
    {
        mWindow = QGuiApplication::topLevelAt(QPoint(from.h, from.v));
        QCursor::setPos(from.h, from.v);
        QTest::mousePress(mWindow, Qt::LeftButton, Qt::NoModifier, Local(from));
        mClock.start();
        mTimer.setInterval(4);
        QObject::connect(&mTimer, &QTimer::timeout, [this] { Step(); });
        mTimer.start();
    }
    ~OrdinaryHand()
    {
        if (!mReleased) QTest::mouseRelease(mWindow, Qt::LeftButton, Qt::NoModifier, Local(mTo));
    }
    bool Done() const { return mReleased; }
    // Whether a drag image was on the screen next to the mouse on the way.
    bool SawDragImage() const { return mSawImage; }
    bool SawHilite() const { return mSawHilite; }

private:
    QPoint Local(Point global) const { return mWindow->mapFromGlobal(QPoint(global.h, global.v)); }
    void Step()
    {
        if (mReleased || mWindow == nullptr) return;
        const qint64 ms = mClock.elapsed();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "qyntel-drag-image" && w->isVisible() && !mSawImage) {
                mSawImage = true;
                // For a person to look at: the outline of the dragged row.
                w->grab().save(QString::fromStdString((HandDragScreenshotDir() / "workspace-drag-image.png").string()));
            }
        if (PaneShowsDragHilite(mWatched)) mSawHilite = true;
        // A busy machine runs the timer late: the hand rests on the target
        // for a few steps before letting go, as a person's hand does, so
        // that the program's loop sees the mouse there at least once.
        if (mAt.h == mTo.h && mAt.v == mTo.v) ++mStepsAtTarget;
        const bool rested = mStepsAtTarget >= 3 && (mWatched == nullptr || mSawHilite);
        if (ms >= 200 && (rested || ms >= 2000)) {
            QCursor::setPos(mTo.h, mTo.v);
            QTest::mouseRelease(mWindow, Qt::LeftButton, Qt::NoModifier, Local(mTo));
            mReleased = true;
            mTimer.stop();
            return;
        }
        Point at = mFrom;
        if (ms >= 200) {
            at = mTo;
        } else if (ms >= 30) {
            const double f = std::min(1.0, double(std::min<qint64>(ms, 180) - 30) / 150.0);
            const int steps = int(f * 8) ;
            at.h = static_cast<SInt16>(mFrom.h + 5 + (mTo.h - mFrom.h - 5) * steps / 8);
            at.v = static_cast<SInt16>(mFrom.v + (mTo.v - mFrom.v) * steps / 8);
        }
        if (at.h != mAt.h || at.v != mAt.v) {
            mAt = at;
            QCursor::setPos(at.h, at.v);
        }
    }

    Point mFrom, mTo, mAt = {0, 0};
    LPane* mWatched = nullptr;
    bool mSawHilite = false;
    QWindow* mWindow = nullptr;
    QElapsedTimer mClock;
    QTimer mTimer;
    bool mReleased = false;
    bool mSawImage = false;
    int mStepsAtTarget = 0;
};

class WorkspaceHandDragTest : public QyntelAppFixture {
protected:
    // The program's own drag tracking, not the test double.
    void SetUp() override
    {
        QyntelAppFixture::SetUp();
        mOldTracker = DragTrackerService::Install(nullptr);
        InstallQtDragTracker();
    }
    void TearDown() override
    {
        DragTrackerService::Install(mOldTracker);
        QyntelAppFixture::TearDown();
    }
    IDragTracker* mOldTracker = nullptr;

    // A rectangle on FSC-H and SSC-H (raw grid points) under the sample.
    static FPopulationNode* RectanglePopulation(FSample* s, const char* name)
    {
        FPopulationNode* node = wstree::AddSampleGate(s, s->GetNode(), name, "FSC-H", "SSC-H",
                                                      {{20, 30}, {20, 200}, {150, 200}, {150, 30}}, false);
        node->ComputePopulationGates();
        return node;
    }
    // The global point on a row's name.
    static Point OnRow(TwistWidget* pane, TwistListNode* node)
    {
        SString name;
        UInt32 level = 0, type = 0;
        node->GetInfo(name, level, type);
        Rect r;
        pane->GetTextRect(node, pane->RowOfNode(node), level, name, 20, r);
        Point p = {static_cast<SInt16>((r.top + r.bottom) / 2), static_cast<SInt16>(r.left + 8)};
        pane->LocalToPortPoint(p);
        pane->PortToGlobalPoint(p);
        return p;
    }
    static Point InPane(LPane* pane)
    {
        Rect r;
        pane->CalcLocalFrameRect(r);
        Point p = {static_cast<SInt16>(r.top + 12), static_cast<SInt16>((r.left + r.right) / 2)};
        pane->LocalToPortPoint(p);
        pane->PortToGlobalPoint(p);
        return p;
    }
    // The program's event loop while the hand works, then until the queued
    // work (drops, recalculations) is done.
    void RunWhile(OrdinaryHand& hand)
    {
        QElapsedTimer clock;
        clock.start();
        while (!hand.Done() && clock.elapsed() < 5000) mApp->ProcessNextEvent();
        for (int i = 0; i < 20; ++i) mApp->ProcessNextEvent();
        for (int pass = 0; pass < 50 && gTaskManager->TaskCount() > 0; ++pass) gTaskManager->DoTasks(false);
    }

    FSample* Sample(FWorkspace* ws, SInt32 row)
    {
        auto* node = dynamic_cast<FSampleNode*>(ws->GetSampleWidget()->NodeAtRow(row));
        return node != nullptr ? node->GetSample() : nullptr;
    }
};

}  // namespace

TEST_F(WorkspaceHandDragTest, APopulationDraggedOntoASampleRowAndOntoAllSamplesIsCopiedThere)
{
    FWorkspace* ws = OpenFiles({"Data001.fcs", "3FITC_4PE_004.fcs", "compensation/060909.002"});
    if (ws == nullptr) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
    FSampleTwistWidget* samples = ws->GetSampleWidget();
    FSample* source = Sample(ws, 0);
    ASSERT_NE(source, nullptr);
    FPopulationNode* lymph = RectanglePopulation(source, "Lymphocytes");
    source->GetNode()->ShowSublist(true);
    samples->AdjustImageSize();
    ws->GetWindow()->UpdatePort();
    const SInt32 total = samples->CountRows();

    // Onto the last sample's row.
    FSample* last = Sample(ws, total - 1);
    ASSERT_NE(last, source);
    {
        OrdinaryHand hand(OnRow(samples, lymph), OnRow(samples, last->GetNode()));
        RunWhile(hand);
        EXPECT_TRUE(hand.SawDragImage());
    }
    auto* copy = dynamic_cast<FPopulationNode*>(wstree::ChildNamed(last->GetNode(), "Lymphocytes"));
    ASSERT_NE(copy, nullptr) << "the drop on the sample row was not carried out";
    EXPECT_GT(copy->Count(false), 0);

    // Onto "All Samples" in the groups pane: every sample takes it.
    FGroupTwistWidget* groups = ws->GetGroupWidget();
    FGroupNode* all = ws->GetAllSamplesGroup()->GetNode();
    {
        OrdinaryHand hand(OnRow(samples, lymph), OnRow(groups, all), groups);
        RunWhile(hand);
        EXPECT_TRUE(hand.SawHilite()) << "the groups pane never showed that it takes the drag";
        EXPECT_FALSE(PaneShowsDragHilite(groups));
    }
    ASSERT_NE(wstree::ChildNamed(all, "Lymphocytes"), nullptr) << "the drop on All Samples was not carried out";
    for (SInt32 row = 0; row < samples->CountRows(); ++row)
        if (auto* node = dynamic_cast<FSampleNode*>(samples->NodeAtRow(row))) {
            auto* member = dynamic_cast<FPopulationNode*>(wstree::ChildNamed(node, "Lymphocytes"));
            ASSERT_NE(member, nullptr);
            EXPECT_GT(member->Count(false), 0);
        }
}

TEST_F(WorkspaceHandDragTest, AStatisticDraggedIntoTheTableEditorBecomesAColumn)
{
    FWorkspace* ws = OpenFiles({"Data001.fcs"});
    if (ws == nullptr) QY_FAIL_OR_SKIP_MISSING("real FCS file Data001.fcs in Tests/Data/fcs");
    FSampleTwistWidget* samples = ws->GetSampleWidget();
    FSample* source = Sample(ws, 0);
    FPopulationNode* lymph = RectanglePopulation(source, "Lymphocytes");
    auto* median = new FStatNode(SString("Median"), lymph->GetIndent() + 1, kStat_Median, SString("FSC-H"), SString(), 0, ws);
    lymph->InsertChild(median, false);
    median->RecalculateSelf(true);
    source->GetNode()->ShowSublist(true);
    lymph->ShowSublist(true);
    samples->AdjustImageSize();

    FTableEditor* editor = ws->GetTableEditor();
    ASSERT_TRUE(ws->ObeyCommand(2026, nullptr));
    ASSERT_NE(editor->GetEditorWindow(), nullptr);
    FTableColumnListBox* columns = editor->GetColumnListBox();
    ASSERT_NE(columns, nullptr);
    // Side by side, so that the hand can reach both.
    Rect bounds;
    ws->GetWindow()->GetGlobalBounds(bounds);
    editor->GetEditorWindow()->DoSetPosition(Point{bounds.top, static_cast<SInt16>(bounds.right + 20)});
    ws->GetWindow()->Select();
    ws->GetWindow()->UpdatePort();
    // With no table chosen the editor takes the drop and ignores it; the
    // pane's next drag must still start.
    editor->SelectNone();
    {
        OrdinaryHand hand(OnRow(samples, median), InPane(columns));
        RunWhile(hand);
    }
    EXPECT_EQ(columns->CountRows(), 0);

    SXMLElement table;
    ASSERT_TRUE(ParseTableXMLText(table, SString("<Table name=\"Medians\"></Table>")));
    editor->SetSelected(editor->MakeRecordFromXML(&table));
    ws->GetWindow()->Select();
    const SInt32 before = columns->CountRows();
    {
        OrdinaryHand hand(OnRow(samples, median), InPane(columns));
        RunWhile(hand);
        EXPECT_TRUE(hand.SawDragImage());
    }
    EXPECT_EQ(columns->CountRows(), before + 1) << "the statistic did not become a column";
}
