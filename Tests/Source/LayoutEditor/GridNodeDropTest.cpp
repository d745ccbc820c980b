// Analysis nodes dropped on a grid of a layout view, in a real (offscreen)
// window: the grid stamps and queues the node records with the layout
// editor, whose CheckForDrops hands them back to the grid, which makes
// layout items for graph nodes and text boxes for statistics.
#include "SClass/ObjectDrawing/ObTable.h"
#include "SClass/ObjectDrawing/ObTextBox.h"
#include "SClass/PanesAndViews/SDragTask.h"
#include "Platform/PowerPlant/UCursor.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutEditor.h"
#include "Source/Documents/LayoutEditor/FLayout/FLayoutItem.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutView.h"
#include "Tests/Source/LayoutEditor/LayoutPageFixture.h"
#include "Tests/Source/Workspace/Nodes/StatNodeTestSample.h"
#include "Source/Analysis/Workspace/Nodes/FStatNode.h"
#include "Tests/Support/FrameworkWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

class GndLayoutView : public FLayoutView {
public:
    using FLayoutView::FLayoutView;
    ~GndLayoutView() override { DeleteAllDrawObjects(); }
};

// An item that counts the node records handed to it.
class GndRecordTaker : public ObRectangle {
public:
    void ProcessDrop(DragInfoRec& record, SInt32 index) override { taken.emplace_back(record.fNode, index); }
    std::vector<std::pair<UInt32, SInt32>> taken;
};

class GridNodeDropTest : public stattree::StatTree {
protected:
    void SetUp() override
    {
        stattree::StatTree::SetUp();
        // Layout items find their populations through the workspace's samples.
        workspace.GetSampleMgr()->Add(sample);
        URegistrar::RegisterFrameworkClasses();
        mOldPump = EventPumpService::Install(nullptr);
        InstallQtEventPump();
        FlushEvents(everyEvent, 0);
        SetAlertSoundMuted(true);
        mWindow = layoutpage::OpenLayoutWindow("100,60,440,360");
        ASSERT_NE(mWindow, nullptr);
        mView = new GndLayoutView(PaneInfoAt('LyVw', 10, 10, 320, 280, mWindow), SViewInfo{});
        mView->SetSuperCommander(mWindow);
        mEditor = std::make_unique<FLayoutEditor>(nullptr, &workspace);
        mEditor->SetLayoutView(mView);
        NewGrid();
    }
    // A fresh 1 x 2 grid at (10, 10), unselected.
    void NewGrid()
    {
        if (mGrid != nullptr) mView->DeleteDrawObject(mGrid);
        mGrid = new ObTable(mView, Point{10, 10}, 1, 2, false);
        mView->AddDrawObject(mGrid);
        mView->UnselectAll();
    }
    void TearDown() override
    {
        layoutpage::CloseLayoutPage(mEditor, mOldPump);
        workspace.GetSampleMgr()->SampleNodeDeleted(sample);
        stattree::StatTree::TearDown();
    }
    Point CellGlobal(long row, long col)
    {
        const Rect r = mGrid->GetCellContentRect(row, col);
        Point p{static_cast<SInt16>(10 + (r.top + r.bottom) / 2), static_cast<SInt16>(10 + (r.left + r.right) / 2)};
        mView->LocalToPortPoint(p);
        mView->PortToGlobalPoint(p);
        return p;
    }
    // One item per node, each under its node flavour, as the workspace's
    // outline drags them; size is the record's length.
    static DragRef NodeDrag(const std::vector<TwistListNode*>& nodes, Size size = sizeof(DragInfoRec))
    {
        DragRef drag = nullptr;
        NewDrag(&drag);
        ItemReference ref = 1;
        for (TwistListNode* node : nodes) {
            SString name;
            UInt32 indent = 0, type = 0;
            node->GetInfo(name, indent, type);
            std::string bytes(size_t(size), '\0');
            DragInfoRec record{};
            InitDragInfoRec(record);
            record.fKind = 'Flv0' + type;
            SetDragNode(record, node);
            SetDragWorkspace(record, node->GetWorkspace());
            std::memcpy(bytes.data(), &record, std::min(bytes.size(), sizeof record));
            AddDragItemFlavor(drag, ref++, record.fKind, bytes.data(), size, 0);
        }
        return drag;
    }
    // Dropped over a cell, then the editor's queue carried out.
    OSErr DropOn(long row, long col, const std::vector<TwistListNode*>& nodes, Size size = sizeof(DragInfoRec),
                 bool process = true)
    {
        DragRef drag = NodeDrag(nodes, size);
        const OSErr err = DeliverDrop(drag, CellGlobal(row, col));
        DisposeDrag(drag);
        if (process) mEditor->CheckForDrops();
        return err;
    }
    FAnalysisNode* NodeOfItem(long row, long col)
    {
        auto* item = dynamic_cast<FLayoutItem*>(mGrid->GetObjectInCell(row, col, nullptr));
        return item != nullptr ? item->GetNode() : nullptr;
    }

    IEventPump* mOldPump = nullptr;
    LWindow* mWindow = nullptr;
    GndLayoutView* mView = nullptr;
    std::unique_ptr<FLayoutEditor> mEditor;
    ObTable* mGrid = nullptr;
};

TEST_F(GridNodeDropTest, AGraphNodeBecomesALayoutItemInTheDropCell)
{
    ASSERT_EQ(DropOn(0, 1, {c}, sizeof(DragInfoRec), false), noErr);
    EXPECT_EQ(mEditor->QueuedDropCount(), 1u) << "queued, nothing placed yet";
    EXPECT_EQ(mGrid->GetObjectInCell(0, 1, nullptr), nullptr);
    // As when the workspace outline's drag ends: the workspace has its
    // layout editor carry the queue out.
    workspace.SetLayoutEditor(mEditor.get());
    workspace.CheckForDrops();
    workspace.SetLayoutEditor(nullptr);
    EXPECT_EQ(mEditor->QueuedDropCount(), 0u);
    EXPECT_EQ(NodeOfItem(0, 1), c);
    EXPECT_EQ(mGrid->GetObjectInCell(0, 0, nullptr), nullptr);
    EXPECT_EQ(mView->Objects().Count(), 1) << "the item is a member, not a free object";
    EXPECT_EQ(mGrid->GetObjectInCell(0, 1, nullptr)->GetType(), UInt32('T2dg'));
    EXPECT_EQ(mEditor->QueuedDropCount(), 0u);
}

TEST_F(GridNodeDropTest, NodesAndSubtreesFillTheNextEmptyCellsInRowOrder)
{
    struct Case {
        const char* what;
        std::vector<TwistListNode*> dropped;
        std::vector<FAnalysisNode*> cells;  // row by row from (0, 0)
    } cases[] = {
        {"two nodes together", {c, b}, {c, b}},
        {"a node with its subtree", {a}, {a, b}},
        {"a subtree then a node", {a, c}, {a, b, c}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        NewGrid();
        DropOn(0, 0, k.dropped);
        ASSERT_EQ(mGrid->RowCount(), long(k.cells.size() + 1) / 2);
        for (size_t i = 0; i < k.cells.size(); ++i) EXPECT_EQ(NodeOfItem(long(i / 2), long(i % 2)), k.cells[i]) << i;
        EXPECT_TRUE(mGrid->DropIntoEmptyCells());
    }
}

TEST_F(GridNodeDropTest, AStatisticBecomesATextBoxOfItsStatisticText)
{
    FStatNode* median = Stat(a, kStat_Median, "FL1-H");
    SString expected;
    median->GetQYMLStatText(SString(), SString(), expected, true);
    ASSERT_FALSE(expected.IsEmpty());
    DropOn(0, 0, {median});
    auto* box = dynamic_cast<ObTextBox*>(mGrid->GetObjectInCell(0, 0, nullptr));
    ASSERT_NE(box, nullptr);
    const SString text = box->GetText();
    EXPECT_EQ(std::string(text.Data(), size_t(text.Length())), std::string(expected.Data(), size_t(expected.Length())));
}

TEST_F(GridNodeDropTest, RecordsThatNoLongerFitAreSkipped)
{
    // The node dies between the drop and its processing.
    FStatNode* mean = Stat(c, kStat_Mean, "FL1-H");
    DropOn(0, 0, {mean}, sizeof(DragInfoRec), false);
    ASSERT_EQ(mEditor->QueuedDropCount(), 1u);
    mean->Delete();
    mEditor->CheckForDrops();
    EXPECT_EQ(mGrid->GetObjectInCell(0, 0, nullptr), nullptr);

    // A record of another length is not queued at all.
    DropOn(0, 0, {c}, sizeof(DragInfoRec) + 1, false);
    EXPECT_EQ(mEditor->QueuedDropCount(), 0u);

    // A layout of another workspace makes nothing of this one's nodes.
    FWorkspace other;
    FLayoutEditor otherEditor(nullptr, &other);
    otherEditor.SetLayoutView(mView);
    DropOn(0, 0, {c}, sizeof(DragInfoRec), false);
    ASSERT_EQ(otherEditor.QueuedDropCount(), 1u);
    otherEditor.CheckForDrops();
    EXPECT_EQ(mGrid->GetObjectInCell(0, 0, nullptr), nullptr);
    mEditor->SetLayoutView(mView);
}

TEST_F(GridNodeDropTest, NodeFlavoursFromTheGridsOwnWindowAreRefused)
{
    EXPECT_FALSE(mGrid->DropIntoEmptyCells()) << "no batch has decided yet";
    // The drag starts inside the layout's own window.
    DragRef drag = NodeDrag({c});
    EventRecord down{};
    down.what = mouseDown;
    Point start{200, 200};
    mView->LocalToPortPoint(start);
    mView->PortToGlobalPoint(start);
    down.where = start;
    TheDragTrackerDouble().drops.Push(CellGlobal(0, 0));
    ScopedService<DragTrackerService> dragTrackerSwap(&TheDragTrackerDouble());
    TrackDrag(drag, &down, nullptr);
    DisposeDrag(drag);
    // The page under the grid may take the node; the grid may not.
    for (size_t i = 1; i <= mEditor->QueuedDropCount(); ++i) {
        DragInfoRec queued{};
        mEditor->GetDropQueue()->FetchItemAt(static_cast<ArrayIndexT>(i), &queued);
        EXPECT_EQ(queued.fTargetID, 0u) << "a record for the page, not for the grid";
    }
    EXPECT_EQ(mGrid->GetObjectInCell(0, 0, nullptr), nullptr);
}

TEST_F(GridNodeDropTest, AnItemInTheDropCellTakesTheRecordOnce)
{
    auto* taker = new GndRecordTaker;
    taker->SetBounds(Rect{0, 0, 5, 5});
    ASSERT_EQ(mGrid->AssignItemToTable(taker, 0, 0), 0);
    // The drop area is the empty cells: the record reaches the occupied cell
    // through the editor's queue.
    DragInfoRec record{};
    InitDragInfoRec(record);
    SetDragNode(record, a);
    record.fTargetID = 77;
    mGrid->SetObjectID(77);
    record.fRow = 0;
    record.fColumn = 0;
    mEditor->QueueDragInfoRec('Flv1', record);
    mEditor->CheckForDrops();
    ASSERT_EQ(taker->taken.size(), 1u) << "once, not once per node of the subtree";
    EXPECT_EQ(taker->taken[0].second, 1);
    EXPECT_FALSE(mGrid->DropIntoEmptyCells());
    EXPECT_EQ(mGrid->GetObjectInCell(0, 1, nullptr), nullptr) << "no items made for the subtree";
}

TEST_F(GridNodeDropTest, TheEditorForgetsAViewThatGoes)
{
    EXPECT_EQ(mEditor->GetLayoutView(), mView);
    EXPECT_EQ(mView->GetLayoutEditor(), mEditor.get());
    delete mWindow;
    EXPECT_EQ(mEditor->GetLayoutView(), nullptr);
    mEditor->CheckForDrops();  // nothing to reach
}

}  // namespace
