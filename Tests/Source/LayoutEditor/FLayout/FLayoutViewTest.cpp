// The layout page: page breaks over the frame, the page corner and its
// dragging, fitting the page to the objects, moving objects off the breaks,
// the page written and read back, a layout that does not load, and the
// editor's notifications reaching every object.
#include "Source/UI/LayoutEditor/FLayout/FLayoutView.h"

#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/LBevelButton.h"
#include "Platform/PowerPlant/URegistrar.h"
#include "Platform/PowerPlant/UReanimator.h"
#include "Platform/PowerPlant/UTrackingPort.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FilesAndStreams/SHandleStream.h"
#include "SClass/ObjectDrawing/ObGroup.h"
#include "SClass/ObjectDrawing/ObRect.h"
#include "SClass/Strings/SString.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutEditor.h"
#include "Source/Documents/LayoutEditor/FLayout/FLayoutItem.h"
#include "Source/Documents/LayoutEditor/FLayout/FLegendItem.h"
#include "Source/Data/Utilities/FPrinting.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Tests/Source/Utilities/PicTestSupport.h"
#include "Tests/Support/FrameworkWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Gives the tests direct access to the layout record and clears the page while the view is still
// whole. Values written through Info() skip the view's own setters, so no fitting or control
// update comes with them.
struct LvtView : FLayoutView {
    using FLayoutView::FLayoutView;
    // Objects are handed to the view as raw pointers from new. Deleting them here makes sure they
    // go before the FLayoutView part of the view is destroyed.
    ~LvtView() override { DeleteAllDrawObjects(); }
    LayoutInfoRec& Info() { return fLayoutInfo; }
};

// A rectangle that records what the page asks of it.
struct LvtProbe : ObRectangle {
    // Probes on one page share this vector, so it shows the order between objects as well as the
    // calls. Null keeps a probe silent, as in the tests that only need its answers.
    std::vector<std::string>* log = nullptr;
    int id = 0;
    bool invalidates = false;
    // The answer to RecordBatchSampleID. False makes the page treat the sample as one this object
    // cannot record, which can raise a notice.
    bool records = true;
    // The state handed back to the page. ValidityOfThePage pins the meanings: 0 is valid, 1 and 2
    // count as computing, and 3 is neither valid nor computing.
    UInt8 validity = 0;
    void Note(const std::string& what)
    {
        // The id goes last, so probe 2 asked to invalidate its text logs "text2". The expected
        // lists depend on this exact form.
        if (log != nullptr) log->push_back(what + std::to_string(id));
    }
    bool InvalidateText(FAnalysisNode*) override
    {
        Note("text");
        return invalidates;
    }
    bool InvalidateIfInvalidInternal() override
    {
        Note("internal");
        return false;
    }
    void RequestCancel() override { Note("cancel"); }
    void ListenerMaintenance(Boolean on) override { Note(on ? "link" : "unlink"); }
    // The colon keeps the message number apart from the id that Note appends: message 9001 at
    // probe 3 reads "msg9001:3".
    void ListenToMessage(MessageT message, void*) override { Note("msg" + std::to_string(message) + ":"); }
    bool RecordBatchSampleID() override
    {
        Note("record");
        return records;
    }
    UInt8 ValidityState() override { return validity; }
};

std::string LvtBytes(Handle h);

// Adds a plain rectangle to the page and returns it for later checks. The page deletes it in
// DeleteAllDrawObjects, so the pointer must not be used after that. A Rect lists top, left,
// bottom, right.
ObRectangle* LvtRect(FLayoutView& view, Rect bounds)
{
    auto* r = new ObRectangle;
    r->SetBounds(bounds);
    view.AddDrawObject(r);
    return r;
}

// Columns (vertical) or rows holding ink anywhere.
std::vector<int> LvtInkLines(const pictest::World& world, bool columns)
{
    const Rect b = world.Bounds();
    const int w = b.right - b.left, h = b.bottom - b.top;
    const std::vector<UInt16> px = world.Pixels();
    std::vector<int> out;
    // The outer index runs over the lines asked for and the inner one across them. The inner loop
    // stops at the first ink, since one pixel is enough to count the line.
    for (int i = 0; i < (columns ? w : h); ++i) {
        bool ink = false;
        for (int j = 0; j < (columns ? h : w) && !ink; ++j) {
            const int x = columns ? i : j, y = columns ? j : i;
            // Pixels are stored row by row with three 16-bit components each. In a world 640 wide,
            // the pixel at x = 10, y = 2 starts at 3 * (2 * 640 + 10) = 3870.
            const size_t at = 3 * static_cast<size_t>(y * w + x);
            // White has the three components at 0xFFFF, so any lower component counts as ink,
            // however pale.
            ink = px[at] != 0xFFFF || px[at + 1] != 0xFFFF || px[at + 2] != 0xFFFF;
        }
        if (ink) out.push_back(i);
    }
    return out;
}

// Sets up a 540 by 756 page in a 640 by 480 view with breaks shown, and swaps in a notification
// double so that notices can be counted instead of shown. Tests that change the page inside a loop
// must put these values back themselves.
class FLayoutViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mView.ResizeFrameTo(640, 480, false);
        mView.PlaceInSuperFrameAt(0, 0, false);
        mView.Show();
        mView.Info().singlePageBodyWidth = 540;
        mView.Info().singlePageBodyHeight = 756;
        mView.Info().pageBreaks = 2;
        // The double is shared between tests, so it is emptied before use. Otherwise a notice left
        // by an earlier test would upset the counts.
        TheNotificationDouble().Reset();
        mOldNotices = NotificationService::Install(&TheNotificationDouble());
    }
    void TearDown() override
    {
        // The previous service goes back first, so the double is no longer in use when it is
        // emptied.
        NotificationService::Install(mOldNotices);
        TheNotificationDouble().Reset();
        TheFailedCheckDouble().Reset();
    }
    INotificationService* mOldNotices = nullptr;
    LvtView mView;
};

// ---- page breaks ----------------------------------------------------------------------------

TEST_F(FLayoutViewTest, PageBreaksFallOnEveryPageEdgeAtTheMagnification)
{
    // The expected columns and rows are pixel positions in the frame. Break n lies at n * page
    // side * magnification - 1: at 0.75 a width of 540 becomes 405, giving 404 and 809 in a frame
    // 900 wide, while the third, at 1214, falls outside. A side that is zero, or shrinks below one
    // unit, gives no lines at all.
    struct Case {
        const char* what;
        SInt32 width, height, breaks;
        float magnification;
        SInt16 frameW, frameH;
        std::vector<int> columns, rows;
    } cases[] = {
        {"one page and a bit", 540, 756, 2, 1.0f, 1200, 800, {539, 1079}, {755}},
        {"shown for every stored value from 2", 540, 756, 6, 1.0f, 600, 800, {539}, {755}},
        {"half size", 540, 756, 2, 0.5f, 600, 800, {269, 539}, {377, 755}},
        {"three quarters", 540, 756, 2, 0.75f, 900, 1200, {404, 809}, {566, 1133}},
        {"hidden", 540, 756, 1, 1.0f, 1200, 800, {}, {}},
        {"never drawn", 540, 756, 0, 1.0f, 1200, 800, {}, {}},
        {"no page width", 0, 756, 2, 1.0f, 600, 800, {}, {}},
        {"page under one unit", 1, 100, 2, 0.5f, 600, 800, {}, {}},
        {"small page", 100, 50, 2, 1.0f, 250, 120, {99, 199}, {49, 99}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The world must have the frame's size, because inkAt below uses the frame width as the
        // length of a pixel row.
        pictest::World world(c.frameW, c.frameH);
        mView.ResizeFrameTo(c.frameW, c.frameH, false);
        mView.Info().singlePageBodyWidth = c.width;
        mView.Info().singlePageBodyHeight = c.height;
        mView.Info().pageBreaks = c.breaks;
        mView.PokeMagnification(c.magnification);
        mView.DrawSelf();
        // Nothing else is drawn on an empty page.
        EXPECT_EQ(LvtInkLines(world, true).empty(), c.columns.empty() && c.rows.empty());
        // The lines themselves: a column with ink on every row is a break.
        const std::vector<UInt16> px = world.Pixels();
        auto inkAt = [&](int x, int y) {
            const size_t at = 3 * static_cast<size_t>(y * c.frameW + x);
            return px[at] != 0xFFFF || px[at + 1] != 0xFFFF || px[at + 2] != 0xFFFF;
        };
        std::vector<int> fullColumns, fullRows;
        // A column counts only when it is inked from top to bottom. A horizontal break touches
        // each column in a single pixel, so it does not turn the columns it crosses into breaks.
        for (int x = 0; x < c.frameW; ++x) {
            bool full = true;
            for (int y = 0; y < c.frameH && full; ++y) full = inkAt(x, y);
            if (full) fullColumns.push_back(x);
        }
        for (int y = 0; y < c.frameH; ++y) {
            bool full = true;
            for (int x = 0; x < c.frameW && full; ++x) full = inkAt(x, y);
            if (full) fullRows.push_back(y);
        }
        // Comparing whole lists also catches a surplus line, such as one drawn at the origin.
        EXPECT_EQ(fullColumns, c.columns);
        EXPECT_EQ(fullRows, c.rows);
    }
}

TEST_F(FLayoutViewTest, SuspendedDrawingShowsOnlyTheWhitePage)
{
    pictest::World world(640, 480);
    LvtRect(mView, Rect{10, 10, 50, 50});
    {
        // Two nested guards check that each one restores the state it found. If the inner guard
        // simply switched drawing on at its end, the outer scope would draw too early.
        StPreventViewUpdates outer(&mView, true);
        {
            StPreventViewUpdates inner(&mView, true);
        }
        // The inner guard found drawing off and leaves it off.
        EXPECT_FALSE(mView.IsDrawingEnabled());
        mView.DrawSelf();
        EXPECT_TRUE(LvtInkLines(world, true).empty());
    }
    // The outer guard found drawing on, so leaving its scope brings it back and the next DrawSelf
    // leaves ink.
    EXPECT_TRUE(mView.IsDrawingEnabled());
    mView.DrawSelf();
    EXPECT_FALSE(LvtInkLines(world, true).empty());
}

// ---- the page corner ------------------------------------------------------------------------

TEST_F(FLayoutViewTest, PageCornersTakeThePointerWithinSixUnits)
{
    // A corner is a point where a vertical and a horizontal break meet, at whole multiples of the
    // magnified page sides. Both coordinates must be within six units, with six included: 534 and
    // 546 hit the corner at 540, while 533 and 547 miss it. The origin and the points on the
    // frame's own edges are not corners, so (-4,-4) on a 10 by 10 page misses although it lies
    // close to (0,0).
    struct Case {
        SInt32 width, height;
        float magnification;
        SInt16 h, v;
        bool corner;
    } cases[] = {
        {540, 756, 1.0f, 540, 756, true},   {540, 756, 1.0f, 534, 750, true},
        {540, 756, 1.0f, 546, 762, true},   {540, 756, 1.0f, 547, 756, false},
        {540, 756, 1.0f, 533, 756, false},  {540, 756, 1.0f, 540, 763, false},
        {540, 756, 1.0f, 0, 756, false},    {540, 756, 1.0f, 540, 0, false},
        {540, 756, 1.0f, 1080, 756, true},  {540, 756, 1.0f, 1080, 1512, true},
        {540, 756, 1.0f, 270, 378, false},  {540, 756, 0.5f, 270, 378, true},
        {540, 756, 0.5f, 540, 756, true},   {540, 756, 2.0f, 540, 756, false},
        {0, 756, 1.0f, 0, 756, false},      {540, 0, 1.0f, 540, 0, false},
        {1, 1, 0.5f, 0, 0, false},          {10, 10, 1.0f, -4, -4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at " +
                     std::to_string(c.magnification) + " (" + std::to_string(c.h) + "," + std::to_string(c.v) + ")");
        mView.Info().singlePageBodyWidth = c.width;
        mView.Info().singlePageBodyHeight = c.height;
        mView.PokeMagnification(c.magnification);
        // Point takes v before h, while the cases list h first, so the two are swapped here.
        EXPECT_EQ(mView.IsOnPageCorner(Point{c.v, c.h}), c.corner);
    }
}

// Adds scripted mouse input. The event pump double plays a drag step by step, so tracking inside
// ClickSelf runs to its end without a real mouse.
class FLayoutViewTrackTest : public FLayoutViewTest {
protected:
    void SetUp() override
    {
        FLayoutViewTest::SetUp();
        mPump = &TheEventPumpDouble();
        mPump->Reset();
        mOldPump = EventPumpService::Install(mPump);
        mPump->FixTicks(1000);
        // The frame has to hold the furthest drag points, which reach h = 1600, and the corner at
        // 1512.
        mView.ResizeFrameTo(1700, 1700, false);
    }
    void TearDown() override
    {
        EventPumpService::Install(mOldPump);
        mPump->Reset();
        FLayoutViewTest::TearDown();
    }
    // Presses at the local point, moves through the others and lets go at
    // the last; then the view takes the click.
    void DragCorner(Point from, std::vector<Point> through)
    {
        // The script is the press, one held step for each point, then a release at the last one.
        // Two points in through therefore make four steps.
        std::vector<HeadlessEventPump::HandStep> steps{{from, true}};
        for (const Point& p : through) steps.push_back({p, true});
        // Reads the last element, so callers must pass at least one point.
        steps.push_back({through.back(), false});
        // The pump's current state has to agree with the press, so that tracking finds the button
        // down before it takes the first step.
        mPump->mouse = from;
        mPump->button = true;
        mPump->PlayHand(steps);
        SMouseDownEvent e{};
        e.macEvent.what = mouseDown;
        e.macEvent.when = 100;
        // One point serves as port, local and event position, because SetUp placed the view at 0,
        // 0.
        e.wherePort = from;
        e.macEvent.where = from;
        e.whereLocal = from;
        // Tracking has finished when this returns, so callers can check the page size straight
        // away.
        mView.ClickSelf(e);
    }
    HeadlessEventPump* mPump = nullptr;
    IEventPump* mOldPump = nullptr;
};

TEST_F(FLayoutViewTrackTest, DraggingACornerSizesThePageInItsOrientation)
{
    // Each ratio is height over width. A landscape page takes its width from the pointer and gets
    // height = ratio * width; a portrait page takes its height and gets width = height / ratio.
    const float landscape = FPrinting::GetAspectRatio(false, false, false);
    const float portrait = FPrinting::GetAspectRatio(true, false, false);
    // The dragged side is divided by the page number of the corner and by the magnification. For
    // the second page across, the corner is at 2 * 756 = 1512 and a pointer at 1600 gives 1600 / 2
    // = 800. At 200 % the first corner is also at 1512, and 1600 is again stored as 800. In the
    // turned case the pointer ends further across (900) than down (600), so the page becomes
    // landscape.
    struct Case {
        const char* what;
        SInt32 width, height;
        float magnification;
        Point corner;                 // local, (v, h)
        std::vector<Point> through;   // local
        SInt32 expectWidth, expectHeight;
    } cases[] = {
        // The second page across: the width follows half the pointer.
        {"landscape, second page across", 756, 540, 1.0f, {540, 1512}, {{560, 1600}},
         800, static_cast<SInt32>(landscape * 800.0f)},
        {"never below 100", 756, 540, 1.0f, {540, 756}, {{300, 500}, {20, 30}},
         100, static_cast<SInt32>(landscape * 100.0f)},
        // Portrait is driven by the height.
        {"portrait", 540, 756, 1.0f, {756, 540}, {{900, 500}},
         static_cast<SInt32>(900.0f / portrait), 900},
        {"turned to landscape", 540, 756, 1.0f, {756, 540}, {{600, 900}},
         900, static_cast<SInt32>(landscape * 900.0f)},
        // Stored at 100 %.
        {"magnified", 756, 540, 2.0f, {1080, 1512}, {{1100, 1600}},
         800, static_cast<SInt32>(landscape * 1600.0f / 2.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pictest::World world(1700, 1700);
        mView.Info().singlePageBodyWidth = c.width;
        mView.Info().singlePageBodyHeight = c.height;
        mView.Info().pageBreaks = 2;
        mView.PokeMagnification(c.magnification);
        DragCorner(c.corner, c.through);
        EXPECT_EQ(mView.Info().singlePageBodyWidth, c.expectWidth);
        // The expected height is cut to a whole number after a float calculation, so a difference
        // of one is allowed. The width is compared exactly.
        EXPECT_NEAR(mView.Info().singlePageBodyHeight, c.expectHeight, 1);
        // Every feedback line was taken off again.
        EXPECT_TRUE(LvtInkLines(world, true).empty());
    }
}

TEST_F(FLayoutViewTrackTest, AClickAwayFromACornerLeavesThePage)
{
    pictest::World world(1700, 1700);
    // (300, 300) is far from the corner at (540, 756), so the press does not start a drag. The
    // later move to (900, 900) would change the page if it did.
    DragCorner(Point{300, 300}, {Point{900, 900}});
    EXPECT_EQ(mView.Info().singlePageBodyWidth, 540);
    EXPECT_EQ(mView.Info().singlePageBodyHeight, 756);
}

// ---- fitting the page and avoiding breaks ---------------------------------------------------

TEST_F(FLayoutViewTest, PageBreakCommandsFitThePageToTheObjects)
{
    // Command 2 only shows the breaks, 3 fits the width, 4 the height and 5 both. Fitting measures
    // to the right and bottom edges of the objects from the page origin, not to their own size.
    // The stored side is one above the quotient: an object reaching 1080 across gives 540 / 1080 =
    // 0.5, so 540 / 0.5 = 1080 is stored as 1081 and 1512 as 1513. With both sides fitted, the one
    // needing the larger page decides.
    struct Case {
        const char* what;
        SInt32 command;
        std::vector<Rect> objects;
        SInt32 width, height;
    } cases[] = {
        // Both sides divided by 756 / 900, in single precision.
        {"fit the height", 4, {Rect{100, 100, 900, 600}}, 643, 901},
        {"fit the width", 3, {Rect{100, 100, 900, 600}}, 601, 841},
        {"fit both", 5, {Rect{100, 100, 900, 600}}, 643, 901},
        {"fit both, width decides", 5, {Rect{0, 0, 100, 1080}}, 1081, 1513},
        {"no objects", 3, {}, 540, 756},
        {"objects ending at the origin", 5, {Rect{-50, -50, 0, 0}}, 540, 756},
        {"show only", 2, {Rect{100, 100, 900, 600}}, 540, 756},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The view is shared by the cases, and a fit changes the stored page, so objects and size
        // are both put back first.
        mView.DeleteAllDrawObjects();
        mView.Info().singlePageBodyWidth = 540;
        mView.Info().singlePageBodyHeight = 756;
        for (const Rect& r : c.objects) LvtRect(mView, r);
        mView.SetPageBreaks(c.command);
        EXPECT_EQ(mView.Info().singlePageBodyWidth, c.width);
        EXPECT_EQ(mView.Info().singlePageBodyHeight, c.height);
        // The command is stored even when there was nothing to fit.
        EXPECT_EQ(mView.Info().pageBreaks, c.command);
    }
}

TEST_F(FLayoutViewTest, ObjectsMoveOffThePageBreaks)
{
    // An object crossing a break moves until its near edge lies on the break, and objects further
    // along move by the same distance. With the break at 540, left 500 becomes 540, and the
    // neighbour at 620 moves the same 40 to 660. Across the break at 756, top 700 moves by 56 and
    // 760 becomes 816. In the wide case 1000 * 1.05 = 1050, and the height keeps the page's
    // proportions: 756 * 1050 / 540 = 1470.
    struct Case {
        const char* what;
        std::vector<Rect> before;   // top, left, bottom, right
        std::vector<Rect> after;
        SInt32 width, height;
    } cases[] = {
        {"across a vertical break, with the later one beside it",
         {Rect{10, 500, 60, 600}, Rect{10, 620, 60, 700}, Rect{100, 10, 150, 100}},
         {Rect{10, 540, 60, 640}, Rect{10, 660, 60, 740}, Rect{100, 10, 150, 100}}, 540, 756},
        {"across a horizontal break",
         {Rect{700, 10, 800, 100}, Rect{760, 200, 780, 300}},
         {Rect{756, 10, 856, 100}, Rect{816, 200, 836, 300}}, 540, 756},
        {"clear of the breaks", {Rect{10, 10, 60, 60}}, {Rect{10, 10, 60, 60}}, 540, 756},
        // Wider than the page: the page grows to 105 % of it first.
        {"wider than the page", {Rect{0, 0, 100, 1000}}, {Rect{0, 0, 100, 1000}}, 1050, 1470},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mView.DeleteAllDrawObjects();
        mView.Info().singlePageBodyWidth = 540;
        mView.Info().singlePageBodyHeight = 756;
        std::vector<ObRectangle*> objects;
        // The pointers are kept in the order of the case table, so the check below does not depend
        // on how the page orders its objects.
        for (const Rect& r : c.before) objects.push_back(LvtRect(mView, r));
        // Command 6 does the moving, and enlarges the page first when an object is wider than it.
        mView.SetPageBreaks(6);
        for (size_t i = 0; i < objects.size(); ++i) {
            const Rect b = objects[i]->GetBounds();
            EXPECT_EQ(b.left, c.after[i].left) << i;
            EXPECT_EQ(b.top, c.after[i].top) << i;
        }
        EXPECT_EQ(mView.Info().singlePageBodyWidth, c.width);
        EXPECT_EQ(mView.Info().singlePageBodyHeight, c.height);
    }
}

// ---- the page stored and loaded -------------------------------------------------------------

class FLayoutViewDataTest : public FLayoutViewTest {
protected:
    void SetUp() override
    {
        FLayoutViewTest::SetUp();
        // Writing a page needs an editor, so the fixture joins the two here. TearDown cuts the
        // link from both sides.
        mEditor.SetLayoutView(&mView);
    }
    void TearDown() override
    {
        // The page's items know the workspace, which goes before the page.
        mView.DeleteAllDrawObjects();
        mEditor.SetLayoutView(nullptr);
        // The editor is a member of this class and the view belongs to the base class, so the
        // editor is destroyed first. The view must not keep a pointer to it.
        mView.SetLayoutEditor(nullptr);
        FLayoutViewTest::TearDown();
    }
    FWorkspace mWorkspace;
    // Declared after the workspace because it takes the workspace's address, and because it is
    // then destroyed before it.
    FLayoutEditor mEditor{nullptr, &mWorkspace};
};

std::string LvtBytes(Handle h)
{
    // Copies by the handle's size, so zero bytes inside the data are kept. The handle must not be
    // null.
    return std::string(*h, static_cast<size_t>(GetHandleSize(h)));
}

TEST_F(FLayoutViewDataTest, APageComesBackAsItWasWritten)
{
    LvtRect(mView, Rect{10, 20, 110, 220});
    // Added last and selected, so the copy can be checked for both order and selection.
    LvtRect(mView, Rect{300, 40, 340, 90})->Select(true);
    mView.Info().singlePageBodyWidth = 600;
    mView.Info().pageBreaks = 3;
    mView.Info().SetDiscriminator(SString("4"));
    mView.Info().SetIterator(SString("$CYT"));
    mView.PokeMagnification(1.5f);
    Handle data = mView.GetData(nullptr);
    ASSERT_NE(data, nullptr);

    LvtView back;
    FLayoutEditor editor(nullptr, &mWorkspace);
    editor.SetLayoutView(&back);
    // Read after the second view is built, so the check below covers SetData alone.
    LCommander* defaultCommander = LCommander::GetDefaultCommander();
    back.SetData(data);
    // The view is not left as the default commander it may outlive.
    EXPECT_EQ(LCommander::GetDefaultCommander(), defaultCommander);
    EXPECT_FALSE(back.IsPageUnreadable());
    LayoutInfoRec info{};
    back.GetLayoutInfo(info);
    // The record holds a percentage, so a view at 1.5 reports 150.
    EXPECT_EQ(info.magnification, 150.0f);
    EXPECT_EQ(info.singlePageBodyWidth, 600);
    EXPECT_EQ(info.pageBreaks, 3);
    EXPECT_EQ(StdOfSString(info.GetDiscriminator()), "4");
    EXPECT_EQ(StdOfSString(info.GetIterator()), "$CYT");
    // Same objects in the same order, the selected one selected.
    ASSERT_EQ(back.Objects().Count(), 2);
    EXPECT_EQ(back.Objects().At(1)->GetBounds().top, 300);
    EXPECT_TRUE(back.Objects().At(1)->GetSelect());
    EXPECT_EQ(back.Objects().At(2)->GetBounds().left, 20);
    EXPECT_FALSE(back.Objects().At(2)->GetSelect());
    EXPECT_EQ(back.NSelected(), 1);
    // Written again, the page is the same bytes.
    Handle again = back.GetData(nullptr);
    ASSERT_NE(again, nullptr);
    // The first page was written at 1.5, so the copy is set to 1.5 before the write whose bytes
    // are compared.
    back.PokeMagnification(1.5f);
    DisposeHandle(again);
    again = back.GetData(nullptr);
    EXPECT_EQ(LvtBytes(again), LvtBytes(data));
    DisposeHandle(again);

    // A layout without an iteration attribute iterates by sample.
    mView.Info().SetIterator(SString());
    Handle plain = mView.GetData(nullptr);
    back.SetData(plain);
    back.GetLayoutInfo(info);
    EXPECT_EQ(StdOfSString(info.GetIterator()), "Sample");
    DisposeHandle(plain);
    // The local editor is destroyed before the view declared above it, so both links are cut while
    // the two still exist.
    editor.SetLayoutView(nullptr);
    back.SetLayoutEditor(nullptr);
    // The test still owns the handle after SetData, which reads it without taking it over.
    DisposeHandle(data);
}

TEST_F(FLayoutViewDataTest, WithoutAnEditorNothingIsWritten)
{
    // SetUp joined the view to an editor, so both directions are undone. GetData then returns null
    // although the page holds an object.
    mEditor.SetLayoutView(nullptr);
    mView.SetLayoutEditor(nullptr);
    LvtRect(mView, Rect{10, 20, 110, 220});
    EXPECT_EQ(mView.GetData(nullptr), nullptr);
}

TEST_F(FLayoutViewDataTest, AnUnreadableLayoutKeepsItsBytesAndIsNeverWrittenBack)
{
    LvtRect(mView, Rect{10, 20, 110, 220});
    Handle good = mView.GetData(nullptr);
    ASSERT_NE(good, nullptr);
    // An item of a kind nobody makes, after the good one.
    std::string bytes = LvtBytes(good);
    // The good item comes first, so the reader succeeds once before it meets the unknown tag. This
    // shows that a half-read page is thrown away and not kept in part.
    bytes += std::string("Zzz?") + std::string(40, '\x01');
    Handle bad = NewHandle(static_cast<Size>(bytes.size()));
    std::memcpy(*bad, bytes.data(), bytes.size());

    // An extra object on the old page, to show that a failed load also clears what was there
    // before.
    LvtRect(mView, Rect{0, 0, 5, 5});
    mView.SetData(bad);
    EXPECT_TRUE(mView.IsPageUnreadable());
    EXPECT_EQ(mView.Objects().Count(), 0);
    EXPECT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_EQ(LvtBytes(bad), bytes);
    // Null gives a caller nothing to store, so the unreadable layout cannot be replaced by an
    // empty page.
    EXPECT_EQ(mView.GetData(nullptr), nullptr);

    // The next layout loads as usual.
    mView.SetData(good);
    EXPECT_FALSE(mView.IsPageUnreadable());
    EXPECT_EQ(mView.Objects().Count(), 1);
    Handle written = mView.GetData(nullptr);
    EXPECT_NE(written, nullptr);
    DisposeHandle(written);
    DisposeHandle(good);
    DisposeHandle(bad);
}

TEST_F(FLayoutViewDataTest, AnEmptyHandleLeavesAnEmptyPage)
{
    LvtRect(mView, Rect{10, 20, 110, 220});
    Handle empty = NewHandle(0);
    mView.SetData(empty);
    EXPECT_EQ(mView.Objects().Count(), 0);
    EXPECT_FALSE(mView.IsPageUnreadable());
    // A null handle is treated like one of length zero: an empty page, no notice and no unreadable
    // state.
    mView.SetData(nullptr);
    EXPECT_EQ(mView.Objects().Count(), 0);
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
    DisposeHandle(empty);
}

TEST_F(FLayoutViewDataTest, LegendsWithoutTheirGraphAreFoundButStay)
{
    auto* legend = new FLegendItem(&mView);
    legend->SetBounds(Rect{0, 0, 20, 40});
    mView.AddDrawObject(legend);
    LvtRect(mView, Rect{10, 20, 110, 220});
    TSArray<ObDraw*> orphans;
    // The call only gathers the orphans. The page still holds both objects, so the pointers in the
    // array must not be deleted by the caller.
    mView.DeleteOrphans(orphans);
    ASSERT_EQ(orphans.GetCount(), 1);
    EXPECT_EQ(orphans[0], legend);
    EXPECT_EQ(mView.Objects().Count(), 2);
}

// ---- notifications reaching the objects -----------------------------------------------------

TEST_F(FLayoutViewTest, NotificationsReachEveryObject)
{
    std::vector<std::string> log;
    std::vector<LvtProbe*> probes;
    for (int i = 1; i <= 3; ++i) {
        auto* p = new LvtProbe;
        p->log = &log;
        p->id = i;
        p->SetBounds(Rect{0, 0, 10, 10});
        mView.AddDrawObject(p);
        probes.push_back(p);
    }
    // The cases run in order on one view, and each expected list is the complete log of its
    // action. Ids follow the order of adding, so 1 is the oldest object and lists running from 3
    // to 1 go newest first.
    struct Case {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> expect;
    } cases[] = {
        {"statistic changed, oldest first", [&] { mView.StatisticChanged(nullptr); }, {"text1", "text2", "text3"}},
        {"tasks cancelled", [&] { mView.CancelTasks(); }, {"cancel1", "cancel2", "cancel3"}},
        {"nodes added, then again before a drawing",
         [&] {
             // Two calls give a single round: the text of each object first, then the internal
             // check of each. The second call is held back until the page has been drawn.
             mView.NodesAddedToWS();
             mView.NodesAddedToWS();
         },
         {"text1", "text2", "text3", "internal1", "internal2", "internal3"}},
        {"iteration value: unlink, tell, relink, newest first",
         [&] {
             // The probes are unlinked as a group before the first one is told. After that each is
             // told and linked again before the next one hears the message.
             SString v("Tube 2");
             mView.SetIterationValue(v);
         },
         {"unlink3", "unlink2", "unlink1", "msg9001:3", "link3", "msg9001:2", "link2", "msg9001:1", "link1"}},
        {"iteration value without relinking",
         [&] {
             // With relinking off, the new value reaches none of the probes. The setting is
             // switched back on because the next cases use the same view.
             mView.SetRelinkOnIteration(false);
             SString v("Tube 3");
             mView.SetIterationValue(v);
             mView.SetRelinkOnIteration(true);
         },
         {}},
        {"batch samples, every object asked", [&] { mView.RecordBatchIDs(SString("1")); },
         {"record3", "record2", "record1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        c.act();
        EXPECT_EQ(log, c.expect);
    }
    // A drawing lets the next notice of new nodes through.
    pictest::World world(64, 64);
    mView.DrawSelf();
    log.clear();
    mView.NodesAddedToWS();
    // Three text calls and three internal checks, one full round for the three probes.
    EXPECT_EQ(log.size(), 6u);
}

TEST_F(FLayoutViewTest, IterationValueAndBatchSamples)
{
    auto* p = new LvtProbe;
    // Stands for an object whose sample cannot be recorded, which is what leads to the notice
    // below.
    p->records = false;
    mView.AddDrawObject(p);
    SString tube("Tube 2");
    mView.SetIterationValue(tube);
    EXPECT_TRUE(mView.IsIterating());
    // An empty value keeps the current one.
    SString empty;
    mView.SetIterationValue(empty);
    SString now;
    mView.GetIterationValue(now);
    EXPECT_EQ(StdOfSString(now), "Tube 2");
    SString off("Off");
    // "Off" is a value with its own meaning: it ends the iteration, while an empty value changes
    // nothing.
    mView.SetIterationValue(off);
    EXPECT_FALSE(mView.IsIterating());

    // Samples outside the group are told about once, and only for N > 1.
    mView.RecordBatchIDs(SString("1"));
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
    // The notices add up over the test. "1" raises none and "3" raises the first, so the count
    // still being 1 at the end means the last call, with the sample recorded, added nothing.
    mView.RecordBatchIDs(SString("3"));
    EXPECT_EQ(TheNotificationDouble().notices.size(), 1u);
    p->records = true;
    mView.RecordBatchIDs(SString("3"));
    EXPECT_EQ(TheNotificationDouble().notices.size(), 1u);
}

TEST_F(FLayoutViewTest, ValidityOfThePage)
{
    // The page is valid only when its objects are all in state 0, which an empty page meets. One
    // object in state 1 or 2 makes the page computing, even beside one in state 3; state 3 alone
    // makes it invalid without computing.
    struct Case {
        std::vector<UInt8> states;
        bool valid, computing;
    } cases[] = {
        {{}, true, false},          {{0, 0}, true, false},    {{0, 1}, false, true},
        {{2, 0}, false, true},      {{3, 0}, false, false},   {{3, 2}, false, true},
    };
    for (const Case& c : cases) {
        mView.DeleteAllDrawObjects();
        for (UInt8 s : c.states) {
            auto* p = new LvtProbe;
            p->validity = s;
            mView.AddDrawObject(p);
        }
        EXPECT_EQ(mView.AllObjectsValid(), c.valid);
        EXPECT_EQ(mView.AnyObjectsComputing(), c.computing);
    }
}

TEST_F(FLayoutViewTest, BatchResultsAreNotBatchable)
{
    mView.SetBatchFlag(true);
    EXPECT_TRUE(mView.IsBatchable());
    EXPECT_EQ(mView.Info().layoutFlags & kLayoutBatchResult, 0u);
    // Marking the page as a batch result clears the batch flag set above. The last lines show that
    // the flag can be set again afterwards.
    mView.SetBatchResult(true);
    EXPECT_FALSE(mView.GetBatchFlag());
    mView.SetBatchFlag(true);
    EXPECT_TRUE(mView.GetBatchFlag());
}

}  // namespace

namespace {

class FLayoutViewShotTest : public QtWindowsTest {};

// A page at half size with a few objects and its page breaks, for a person
// to look at.
TEST_F(FLayoutViewShotTest, PageWithObjectsAndPageBreaks)
{
    // The window is built from a text description. Its bounds, from 100,60 to 700,560, leave 600
    // by 500, the size given to the view below.
    auto* window = dynamic_cast<LWindow*>(UReanimator::ReadObjectsFromText(
        "PPob 1\n'wind' title=\"Layout\" bounds=100,60,700,560 { }\n"));
    ASSERT_NE(window, nullptr);
    auto* view = new LvtView;
    view->PutInside(window);
    view->ResizeFrameTo(600, 500, false);
    view->PlaceInSuperFrameAt(0, 0, false);
    view->Info().singlePageBodyWidth = 540;
    view->Info().singlePageBodyHeight = 756;
    view->Info().pageBreaks = 2;
    view->PokeMagnification(0.5f);
    const RGBColor fills[] = {{0xC000, 0x2000, 0x2000}, {0x2000, 0x8000, 0x2000}, {0x2000, 0x2000, 0xC000}};
    // Page units, halved on the screen: the right edge at 1000 lands at 500, inside the 600 wide
    // window.
    const Rect places[] = {Rect{40, 40, 300, 400}, Rect{350, 600, 700, 1000}, Rect{800, 100, 900, 1050}};
    for (int i = 0; i < 3; ++i) {
        auto* r = new ObRectangle(view);
        r->SetBounds(places[i]);
        r->SetFillColor(fills[i]);
        view->AddDrawObject(r);
    }
    window->Show();
    view->Show();
    window->UpdatePort();
    std::vector<UInt32> pixels;
    SInt32 w = 0, h = 0;
    ASSERT_TRUE(window->GrabPixels(pixels, w, h));
    // The first vertical break at x = 269 shows in grey over the white page.
    ASSERT_GT(w, 280);
    ASSERT_GT(h, 10);
    // Row 5 is above the objects, the highest of which starts at 40 * 0.5 = 20, so only the break
    // can leave ink there. The mask drops the top byte, leaving the colour.
    EXPECT_NE(pixels[static_cast<size_t>(5 * w + 269)] & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(pixels[static_cast<size_t>(5 * w + 271)] & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_TRUE(window->WriteImagePNG((ScreenshotDir() / "layout-page-breaks.png").string().c_str()));
    view->DeleteAllDrawObjects();
}

}  // namespace

namespace {

// Builds a real window holding the tool, menu and step buttons together with the layout view, so
// the tests can see the view find its controls by pane ID and keep them up to date.
class FLayoutViewWindowTest : public QtWindowsTest {
protected:
    void SetUp() override
    {
        QtWindowsTest::SetUp();
        // Must come before the description is read, because the 'LOut' entry in it is turned into
        // an object through the registered class.
        TRegistrar<FLayoutView>::Register(FLayoutView::class_ID);
        mWindow = dynamic_cast<LWindow*>(UReanimator::ReadObjectsFromText(
            "PPob 1\n'wind' title=\"Layout\" bounds=100,60,700,560 {\n"
            "  'bbut' id='Tarw' frame=0,0,20,20 text=\"A\"\n"
            "  'bbut' id='Trct' frame=20,0,20,20 text=\"R\"\n"
            "  'bbut' id='Tlin' frame=40,0,20,20 text=\"L\"\n"
            "  'bbut' id='Ttxt' frame=60,0,20,20 text=\"T\"\n"
            "  'bbut' id='TTbl' frame=80,0,20,20 text=\"G\"\n"
            "  'bbut' id='PBrk' frame=100,0,40,20 text=\"Breaks\" items=\"Hide\rShow\rFit Width\rFit Height\rFit Both\rAvoid\"\n"
            "  'bbut' id='PgSt' frame=140,0,40,20 text=\"Setup\" items=\"Hide Header\rHide Footer\rPrint Down Then Across\r-\rPage Setup\"\n"
            "  'bbut' id='Next' frame=180,0,20,20 text=\">\"\n"
            "  'bbut' id='Prev' frame=200,0,20,20 text=\"<\"\n"
            "  'LOut' id='LyVw' frame=0,30,600,400\n"
            "}\n"));
        ASSERT_NE(mWindow, nullptr);
        mLayout = dynamic_cast<FLayoutView*>(mWindow->FindPaneByID('LyVw'));
    }
    void TearDown() override
    {
        // The page is null when SetUp stopped early. Its objects go first, while the window and
        // its panes still exist.
        if (mLayout != nullptr) mLayout->DeleteAllDrawObjects();
        delete mWindow;
        QtWindowsTest::TearDown();
    }
    // Yields null when no bevel button has this ID. The tests use the result directly, so the ID
    // has to be in the description above.
    LBevelButton* Button(PaneIDT id) { return dynamic_cast<LBevelButton*>(mWindow->FindPaneByID(id)); }
    LWindow* mWindow = nullptr;
    FLayoutView* mLayout = nullptr;
};

TEST_F(FLayoutViewWindowTest, TheWindowsControlsFollowThePage)
{
    ASSERT_NE(mLayout, nullptr);
    // The tool buttons are heard.
    EXPECT_TRUE(Button('Tarw')->HasListener(mLayout));
    EXPECT_TRUE(Button('TTbl')->HasListener(mLayout));

    // The page-breaks menu is a command menu: nothing stays chosen.
    Button('PBrk')->SetCurrentMenuItem(3);
    mLayout->SetPageBreaks(2);
    EXPECT_EQ(Button('PBrk')->GetValue(), 0);

    // Hiding the header keeps the body's scale, so the body grows.
    LayoutInfoRec info{};
    mLayout->GetLayoutInfo(info);
    // Zero means the header is shown, so the first PageSetup(1) hides it and the menu entry
    // changes to "Show Header". The body takes over the header's room: the width stays as it was
    // and the height grows.
    info.singlePageHideHeader = 0;
    const SDimension32 body = FPrinting::GetBodySize(1.0f, true, false, false);
    info.singlePageBodyWidth = body.width;
    info.singlePageBodyHeight = body.height;
    mLayout->SetLayoutInfo(info);
    mLayout->PageSetup(1);
    mLayout->GetLayoutInfo(info);
    EXPECT_EQ(info.singlePageHideHeader, 1);
    EXPECT_EQ(info.singlePageBodyWidth, body.width);
    EXPECT_GT(info.singlePageBodyHeight, body.height);
    EXPECT_EQ(Button('PgSt')->GetMenuItemText(1), "Show Header");
    EXPECT_EQ(Button('PgSt')->GetMenuItemText(2), "Hide Footer");
    // Item 3 works as a switch in the same way: its text changes to the print order that the next
    // choice would bring.
    mLayout->PageSetup(3);
    EXPECT_EQ(Button('PgSt')->GetMenuItemText(3), "Print Across Then Down");
    // Item 0 and item 4 change nothing.
    LayoutInfoRec before{};
    mLayout->GetLayoutInfo(before);
    mLayout->PageSetup(0);
    mLayout->PageSetup(4);
    mLayout->GetLayoutInfo(info);
    EXPECT_EQ(std::memcmp(&info, &before, sizeof info), 0);

    // A batch result cannot be stepped through.
    mLayout->SetBatchResult(true);
    EXPECT_FALSE(Button('Next')->IsEnabled());
    EXPECT_FALSE(Button('Prev')->IsEnabled());
    mLayout->SetBatchResult(false);
    EXPECT_TRUE(Button('Next')->IsEnabled());
}

}  // namespace

namespace {

TEST_F(FLayoutViewTest, IterationKeysBelongToTheEditor)
{
    // Home, End, Page Up and Page Down step the iteration, also without an
    // editor to hear them.
    for (char code : {1, 4, 11, 12}) {
        SCOPED_TRACE(int(code));
        EventRecord e{};
        e.what = keyDown;
        // The character sits in the low byte of the message. Going through UInt8 keeps a signed
        // char from spreading its sign into the upper bytes.
        e.message = static_cast<UInt32>(static_cast<UInt8>(code));
        // True means the key was handled. This fixture joins no editor to the view, so the answer
        // cannot depend on one.
        EXPECT_TRUE(mView.HandleKeyPress(e));
    }
}

}  // namespace

namespace {

// A graph item that counts the compensation changes it hears of.
struct LvtCompItem : FLayoutItem {
    using FLayoutItem::FLayoutItem;
    // Counts the calls, so a test can tell an item that was missed from one that was told twice.
    void CompensationChanged(FSample*) override { ++heard; }
    int heard = 0;
};

TEST_F(FLayoutViewDataTest, CompensationChangesReachGraphsInsideGroups)
{
    auto* loose = new LvtCompItem(&mView, &mWorkspace);
    loose->SetBounds(Rect{0, 0, 50, 50});
    mView.AddDrawObject(loose);
    auto* inner = new LvtCompItem(&mView, &mWorkspace);
    inner->SetBounds(Rect{100, 100, 150, 150});
    auto* group = new ObGroup;
    // The inner item is not added to the page itself and can only be reached by going into the
    // group.
    group->AddItem(inner);
    mView.AddDrawObject(group);
    // A plain rectangle is no layout item. It is here to show that the notice passes over other
    // kinds of object.
    LvtRect(mView, Rect{200, 200, 220, 220});
    mView.CompensationChanged(nullptr);
    EXPECT_EQ(loose->heard, 1);
    EXPECT_EQ(inner->heard, 1);
}

}  // namespace

namespace {

TEST_F(FLayoutViewTest, ItemsAreMadeByTheirTag)
{
    ObRectangle rect;
    rect.SetBounds(Rect{1, 2, 30, 40});
    SHandleStream rectStream;
    // PutSelf writes the object's tag in front of its data, which gives real bytes for the last
    // case.
    rect.PutSelf(&rectStream, nullptr);
    // The first four bytes pick the kind of object. Three bytes hold no tag, and the graph item is
    // refused because this view has no editor to lead it to a workspace. In both cases the result
    // is null.
    struct Case {
        const char* what;
        std::string bytes;
        bool made;
    } cases[] = {
        {"fewer than four bytes", "T2d", false},
        {"a graph item without a workspace", std::string("T2dg") + std::string(64, '\0'), false},
        {"a drawing object", LvtBytes(rectStream.GetDataHandle()), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Handle h = NewHandle(static_cast<Size>(c.bytes.size()));
        std::memcpy(*h, c.bytes.data(), c.bytes.size());
        SHandleStream in(h);
        ObDraw* made = mView.InstantiateFromStream(in);
        EXPECT_EQ(made != nullptr, c.made);
        if (made != nullptr) {
            EXPECT_EQ(made->GetBounds().right, 40);
            // The new object was not added to the page, so the test has to delete it.
            delete made;
        }
    }
}

}  // namespace
