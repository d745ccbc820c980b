// The multi-picture view: cells from fractions, the item list and who owns
// its pictures, bitmaps made at once or by task, withdrawn tasks, and what
// the screen shows when pictures overlay or are highlighted.
#include "Source/UI/Platforms/MultigraphOverlay/GMultiPicView.h"

#include "Platform/Toolbox/MacMemory.h"
#include "SClass/Utilities/CMultiPlotBitMap.h"
#include "SClass/Utilities/Pic.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Tests/Source/Platforms/MultigraphOverlay/MultiPicTestSupport.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// A picture that counts how many of its kind are alive.
class MPVCountedPic : public Pic {
public:
    explicit MPVCountedPic(const char* title) : Pic(title) { ++alive; }
    ~MPVCountedPic() override { --alive; }
    static inline int alive = 0;
};

// A picture of w x h: white, with a filled rectangle in colour; extra lines
// make it larger than the size drawn at once.
MPVCountedPic* MPVPicture(const RGBColor& color, Rect fill, SInt16 w, SInt16 h, int extraLines = 0)
{
    auto* pic = new MPVCountedPic("cell");
    Rect frame{0, 0, h, w};
    StPicOpen open(pic, frame);
    sPicGraph.PaintRect(frame, RGBColor{65535, 65535, 65535});
    sPicGraph.PaintRect(fill, color);
    sPicGraph.RGBForeColor(&color);
    for (int i = 0; i < extraLines; ++i) {
        sPicGraph.MoveTo(SInt16(fill.left), SInt16(fill.top));
        sPicGraph.LineTo(SInt16(fill.left + (i % 3)), SInt16(fill.top + (i % 2)));
    }
    return pic;
}

class MPVTestView : public GMultiPicView {
public:
    MPVTestView(SInt16 w, SInt16 h) : GMultiPicView(MultiPicPaneInfo(w, h), SViewInfo{}) {}
    using GMultiPicView::DrawSelf;
    std::vector<SInt32> recreated;
    void RecreatePicItem(SInt32 index) override { recreated.push_back(index); }

    RenderedPicture Screen()
    {
        return RenderMultiPicScreen(*this, [this] { DrawSelf(); });
    }
};

std::vector<std::string> MPVTitles(const GMultiPicView& view)
{
    std::vector<std::string> out;
    for (SInt32 i = 1; i <= view.CountItems(); ++i) {
        SString title;
        if (const PicViewInfo* item = view.GetItem(i); item->pic != nullptr) item->pic->GetTitle(title);
        out.push_back(std::string(title.Data(), size_t(title.Length())));
    }
    return out;
}

bool MPVNear(const RGBColor& c, const RGBColor& want) { return MultiPicNearColor(c, want); }

constexpr RGBColor kMPVRed = {65535, 0, 0};
constexpr RGBColor kMPVBlue = {0, 0, 65535};
constexpr RGBColor kMPVWhite = {65535, 65535, 65535};

class GMultiPicViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallServiceDoubles();
        MPVCountedPic::alive = 0;
    }
    SInt32 QueuedBitmapTasks() const
    {
        SInt32 n = 0;
        for (TaskItem* t : manager.QueuedTasks()) n += t->input.code == kMultiPicBitmapTask ? 1 : 0;
        return n;
    }
    TaskManager manager;
};

}  // namespace

TEST_F(GMultiPicViewTest, CellsAreFractionsOfTheDrawingRectTruncated)
{
    struct Case {
        float h, v, height, width;
        Rect d;
        Rect want;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 1.0f, 1.0f, {0, 0, 100, 200}, {0, 0, 100, 200}},
        {0.5f, 0.25f, 0.5f, 0.5f, {0, 0, 100, 200}, {25, 100, 75, 200}},
        // Thirds of 100 truncate toward zero at each edge.
        {1.0f / 3, 1.0f / 3, 1.0f / 3, 1.0f / 3, {0, 0, 100, 100}, {33, 33, 66, 66}},
        // An offset rectangle moves the cell with it.
        {0.1f, 0.1f, 0.5f, 0.5f, {10, 20, 110, 220}, {20, 40, 70, 140}},
    };
    for (const Case& c : cases) {
        PicViewInfo item;
        item.hFraction = c.h;
        item.vFraction = c.v;
        item.heightFraction = c.height;
        item.widthFraction = c.width;
        const Rect r = GMultiPicView::CellRect(item, c.d);
        EXPECT_EQ((std::vector<int>{r.top, r.left, r.bottom, r.right}),
                  (std::vector<int>{c.want.top, c.want.left, c.want.bottom, c.want.right}));
    }
}

TEST_F(GMultiPicViewTest, ItemListOrderIndexesAndOwnership)
{
    {
        MPVTestView view(100, 100);
        EXPECT_EQ(view.AddPicItem(new MPVCountedPic("a"), 0, 0, 1, 1), 1);
        EXPECT_EQ(view.AddPicItem(new MPVCountedPic("b"), 0, 0, 1, 1), 2);
        view.InsertPicItem(1, new MPVCountedPic("c"), 0, 0, 1, 1);
        EXPECT_EQ(MPVTitles(view), (std::vector<std::string>{"c", "a", "b"}));
        const PicViewInfo* added = view.GetItem(1);
        EXPECT_TRUE(added->visible);
        EXPECT_FALSE(added->highlighted);
        EXPECT_EQ(added->state, kPicItemInvalid);
        view.ChangeOrder(1, 3);
        EXPECT_EQ(MPVTitles(view), (std::vector<std::string>{"a", "b", "c"}));

        // Indexes that name no item change nothing.
        const SInt32 refreshes = view.GetRefreshCount();
        view.DeletePicItem(0);
        view.DeletePicItem(4);
        view.SetVisibility(9, false);
        view.ChangeOrder(0, 2);
        EXPECT_EQ(view.GetRefreshCount(), refreshes);
        EXPECT_EQ(MPVTitles(view), (std::vector<std::string>{"a", "b", "c"}));

        // Replacing keeps flags and fractions (or takes new ones), deletes
        // the old picture; a stale index still takes the picture over.
        view.SetVisibility(2, false);
        view.ReplacePicItem(new MPVCountedPic("d"), 2);
        EXPECT_FALSE(view.GetItem(2)->visible);
        view.ReplacePicItem(3, new MPVCountedPic("e"), 0.5f, 0.25f, 0.5f, 0.5f);
        EXPECT_FLOAT_EQ(view.GetItem(3)->hFraction, 0.5f);
        EXPECT_FLOAT_EQ(view.GetItem(3)->vFraction, 0.25f);
        view.ReplacePicItem(new MPVCountedPic("lost"), 7);
        EXPECT_EQ(MPVTitles(view), (std::vector<std::string>{"a", "d", "e"}));
        EXPECT_EQ(MPVCountedPic::alive, 3);
        view.DeletePicItem(1);
        EXPECT_EQ(MPVCountedPic::alive, 2);
    }
    // The view's end deletes what is left.
    EXPECT_EQ(MPVCountedPic::alive, 0);
}

TEST_F(GMultiPicViewTest, FlagsRefreshOnlyWhenTheyChange)
{
    MPVTestView view(100, 100);
    view.AddPicItem(nullptr, 0, 0, 1, 1);
    view.AddPicItem(nullptr, 0, 0, 1, 1);
    SInt32 refreshes = view.GetRefreshCount();
    view.SetHighlight(1, false);
    view.SetVisibility(1, true);
    EXPECT_EQ(view.GetRefreshCount(), refreshes);
    view.SetHighlight(1, true);
    view.SetHighlight(2, true);
    EXPECT_EQ(view.GetRefreshCount(), refreshes + 2);
    view.SetAllHighlightsOff();
    EXPECT_FALSE(view.GetItem(1)->highlighted);
    EXPECT_FALSE(view.GetItem(2)->highlighted);
    EXPECT_EQ(view.GetRefreshCount(), refreshes + 4);
}

TEST_F(GMultiPicViewTest, SmallPicturesAtOnceLargeOnesByTask)
{
    MPVTestView view(120, 80);
    view.AddPicItem(MPVPicture(kMPVRed, Rect{0, 0, 10, 10}, 60, 40), 0, 0, 1, 0.5f);
    view.AddPicItem(MPVPicture(kMPVBlue, Rect{0, 0, 10, 10}, 60, 40, 400), 0, 0.5f, 1, 0.5f);
    ASSERT_LE(view.GetItem(1)->pic->GetSize(), kMultiPicImmediateBytes);
    ASSERT_GT(view.GetItem(2)->pic->GetSize(), kMultiPicImmediateBytes);

    view.DrawSelf();
    const PicViewInfo* small = view.GetItem(1);
    EXPECT_EQ(small->state, kPicItemReady);
    ASSERT_NE(small->bitmap, nullptr);
    auto* bitmap = static_cast<PicBitmap*>(small->bitmap);
    EXPECT_EQ(bitmap->GetBitMap()->GetXferMode(), kMultiPicTransferMode);
    EXPECT_EQ((std::vector<int>{small->cellRect.top, small->cellRect.left, small->cellRect.bottom,
                                small->cellRect.right}),
              (std::vector<int>{0, 0, 80, 60}));

    // The large one waits for a task carrying its index.
    EXPECT_EQ(view.GetItem(2)->state, kPicItemScheduled);
    ASSERT_EQ(QueuedBitmapTasks(), 1);
    const TaskItem* task = manager.QueuedTasks().front();
    EXPECT_EQ(task->priority, kMultiPicBitmapPriority);
    ASSERT_NE(task->input.data, nullptr);
    ASSERT_EQ(GetHandleSize(task->input.data), 4);
    EXPECT_EQ(std::memcmp(*task->input.data, "\0\0\0\2", 4), 0);
    // Drawn again meanwhile: it is not scheduled twice.
    view.DrawSelf();
    EXPECT_EQ(QueuedBitmapTasks(), 1);
    manager.DoOneTask();
    EXPECT_EQ(view.GetItem(2)->state, kPicItemReady);
    EXPECT_EQ(QueuedBitmapTasks(), 0);

    // A new size remakes every bitmap on the next drawing.
    view.ResizeFrameTo(200, 80, false);
    view.DrawSelf();
    EXPECT_EQ(view.GetItem(1)->state, kPicItemReady);
    EXPECT_EQ(view.GetItem(1)->cellRect.right, 100);
    EXPECT_EQ(view.GetItem(2)->state, kPicItemScheduled);
    EXPECT_EQ(QueuedBitmapTasks(), 1);
}

TEST_F(GMultiPicViewTest, WithdrawnTasksLeaveNoBlankCell)
{
    MPVTestView view(100, 100);
    view.AddPicItem(MPVPicture(kMPVBlue, Rect{0, 0, 50, 50}, 100, 100, 400), 0, 0, 1, 1);
    view.DrawSelf();
    ASSERT_EQ(view.GetItem(1)->state, kPicItemScheduled);
    view.WithdrawQueuedTasks();
    EXPECT_EQ(QueuedBitmapTasks(), 0);
    EXPECT_EQ(view.GetItem(1)->state, kPicItemInvalid);
    // The subclass is asked for it again, and the next drawing queues it.
    view.RescheduleInvalidPics();
    EXPECT_EQ(view.recreated, (std::vector<SInt32>{1}));
    view.DrawSelf();
    EXPECT_EQ(QueuedBitmapTasks(), 1);
    manager.DoTasks(false);
    const RenderedPicture screen = view.Screen();
    EXPECT_TRUE(MPVNear(screen.At(10, 10), kMPVBlue));
}

TEST_F(GMultiPicViewTest, AnEmptyCellIsNeitherDrawnNorScheduledUntilItGetsAPicture)
{
    MPVTestView view(60, 60);
    view.AddPicItem(nullptr, 0, 0, 1, 1);
    view.DrawSelf();
    EXPECT_EQ(view.GetItem(1)->bitmap, nullptr);
    EXPECT_EQ(QueuedBitmapTasks(), 0);
    EXPECT_TRUE(MPVNear(view.Screen().At(30, 30), kMPVWhite));
    view.ReplacePicItem(MPVPicture(kMPVRed, Rect{0, 0, 60, 60}, 60, 60), 1);
    EXPECT_TRUE(MPVNear(view.Screen().At(30, 30), kMPVRed));
    // No picture at all: failed, not retried.
    view.MakeNewBitmap(1, false);
    view.ReplacePicItem(nullptr, 1);
    view.MakeNewBitmap(1, false);
    EXPECT_EQ(view.GetItem(1)->state, kPicItemFailed);
}

TEST_F(GMultiPicViewTest, OverlaidCellsShowThroughWhiteAndHighlightsComeLast)
{
    MPVTestView view(80, 80);
    // A red square at the left, a blue one over the middle; both cells
    // cover the whole view.
    view.AddPicItem(MPVPicture(kMPVRed, Rect{0, 0, 80, 40}, 80, 80), 0, 0, 1, 1);
    view.AddPicItem(MPVPicture(kMPVBlue, Rect{20, 20, 60, 60}, 80, 80), 0, 0, 1, 1);
    RenderedPicture screen = view.Screen();
    EXPECT_TRUE(MPVNear(screen.At(5, 5), kMPVRed));     // white of the later one lets red show
    EXPECT_TRUE(MPVNear(screen.At(30, 40), kMPVBlue));  // the later one on top
    EXPECT_TRUE(MPVNear(screen.At(70, 5), kMPVWhite));
    screen.WritePNG("multi-picture-overlay.png");

    // A highlighted red goes over the blue and is a pixel thicker.
    view.SetHighlight(1, true);
    screen = view.Screen();
    EXPECT_TRUE(MPVNear(screen.At(30, 40), kMPVRed));
    EXPECT_TRUE(MPVNear(screen.At(40, 5), kMPVRed));
    EXPECT_TRUE(MPVNear(screen.At(45, 40), kMPVBlue));
    view.SetHighlight(1, false);
    EXPECT_TRUE(MPVNear(view.Screen().At(30, 40), kMPVBlue));

    // Hidden: not drawn.
    view.SetVisibility(2, false);
    EXPECT_TRUE(MPVNear(view.Screen().At(50, 40), kMPVWhite));

    // A picture of the view draws the same, without scheduling.
    view.SetVisibility(2, true);
    view.Screen();
    Pic recorded("view");
    Rect frame{0, 0, 80, 80};
    {
        StPicOpen open(&recorded, frame);
        view.DrawForPic();
    }
    RenderedPicture picture(&recorded, 80, 80);
    EXPECT_TRUE(MPVNear(picture.At(5, 5), kMPVRed));
    EXPECT_TRUE(MPVNear(picture.At(30, 40), kMPVBlue));
}
