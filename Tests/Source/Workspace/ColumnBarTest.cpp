// The column header bar as the user works it: finding borders, dragging
// them (live and with an outline), auto-fitting, keyword columns, the
// queries the outline panes draw from, and the button that forwards clicks.
#include "Platform/PowerPlant/UCursor.h"
#include "Platform/PowerPlant/UMouseTracking.h"
#include "Platform/Toolbox/MacMemory.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/UI/Workspace/TwistWidgets/FSplitViewCMgr.h"
#include "Tests/Source/Utilities/PicTestSupport.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Drives a column bar through its public calls and through played mouse input, then compares the
// resulting column positions and the messages sent to its split view. Helpers build column
// records, load them into the bar and read them back as "left/width" text, so a whole layout is
// checked in one comparison. A recording split view supplies cell widths and notes image widths,
// resizes and forwarded clicks. The window tests put the bar in a real window and replace the
// event pump and the preferences; those replacements have to be in place before a click and undone
// before the fixture goes away. Drawing is checked by reading pixels back.
SVColumn BarColumn(SInt16 tab, SInt16 width, UInt8 type, const char* heading, SInt8 justification = 0)
{
    return ColumnOfType(type, heading, tab, width, justification);
}

// Packs the columns end to end into a handle, the form SetColumnInfo takes. The handle belongs to
// this scope, so the checks in the callers read the bar after the block is gone.
void SetBarColumns(FSplitViewCMgr& bar, const std::vector<SVColumn>& columns)
{
    StHandleBlock h(static_cast<Size>(columns.size() * sizeof(SVColumn)));
    // An empty vector may return a null data pointer, which memcpy must not be given even for zero
    // bytes. The empty set still reaches the bar as a handle of size 0.
    if (!columns.empty()) std::memcpy(*h.Get(), columns.data(), columns.size() * sizeof(SVColumn));
    bar.SetColumnInfo(reinterpret_cast<SVColumn**>(h.Get()));
}

// "left/width" of every column.
std::vector<std::string> Edges(const FSplitViewCMgr& bar)
{
    std::vector<std::string> out;
    // The bar numbers its columns from 1 up to and including the count, unlike the vectors used to
    // fill it.
    for (SInt32 i = 1; i <= bar.GetColumnCount(); ++i)
        out.push_back(std::to_string(bar.GetColumnLeft(i)) + "/" + std::to_string(bar.GetColumnWidth(i)));
    return out;
}

// The three default columns: Name 57..234, Statistic 234..284, #Cells 284..334.
std::vector<SVColumn> ThreeColumns()
{
    // Each tab is the previous tab plus the previous width: 57 + 177 = 234 and 234 + 50 = 284. The
    // expected edges in the tests rest on columns that touch like this.
    return {BarColumn(57, 177, 1, "Name"), BarColumn(234, 50, 2, "Statistic", 2), BarColumn(284, 50, 3, "#Cells", 2)};
}

// A split view that records what the bar tells it and answers the widest
// cell per column.
class RecordingMaster : public FColumnBarMaster {
public:
    void SetImageWidths(SInt32 width) override { imageWidth = width; }
    void SetImageHeights(SInt32 g, SInt32 s) override
    {
        groupHeight = g;
        sampleHeight = s;
    }
    void GetImageHeights(SInt32& g, SInt32& s) override
    {
        g = liveGroupHeight;
        s = liveSampleHeight;
    }
    void ColumnsResized() override { ++resized; }
    SInt32 GetMinColumnWidth(SInt32 column) override
    {
        // Turns the bar's 1-based column into an index: column 2 reads widest[1]. A column without
        // an entry answers 0, so with an empty list no cell asks for any width.
        return column >= 1 && column <= static_cast<SInt32>(widest.size()) ? widest[static_cast<size_t>(column) - 1] : 0;
    }
    void MasterClick(const SMouseDownEvent&) override { ++clicks; }

    // -1 stands for "not told yet", which a reported width or height of 0 could not express.
    SInt32 imageWidth = -1, groupHeight = -1, sampleHeight = -1;
    SInt32 liveGroupHeight = 0, liveSampleHeight = 0;
    SInt32 resized = 0, clicks = 0;
    std::vector<SInt32> widest;
};

// Border 0 is the left edge of the first column, and border n is the right edge of column n. A hit
// may lie one pixel to either side, so 233 to 235 all give border 1, while 236 gives -1.
TEST(ColumnBarTest, WhichBarFindsBordersWithinOnePixel)
{
    FSplitViewCMgr bar;
    SetBarColumns(bar, ThreeColumns());
    const struct {
        SInt16 h;
        SInt32 border;
    } cases[] = {
        {55, -1}, {56, 0}, {57, 0}, {58, 0}, {59, -1},
        {233, 1}, {234, 1}, {235, 1},  // column 1's right edge is column 2's left one
        {236, -1}, {283, 2}, {285, 2}, {286, -1}, {333, 3}, {335, 3}, {336, -1}, {2000, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(bar.WhichBar(P(c.h, 5)), c.border) << "h " << c.h;

    // Two pixels past column 2's right edge is column 3's border when it ends there.
    SetBarColumns(bar, {BarColumn(57, 177, 1, "Name"), BarColumn(234, 50, 2, "S"), BarColumn(284, 2, 3, "C")});
    // Column 3 runs from 284 to 286, so 286 is exactly its right edge and two pixels away from
    // column 2's. The narrow column can therefore still be caught by its own border.
    EXPECT_EQ(bar.WhichBar(P(286, 5)), 3);

    SetBarColumns(bar, {});
    // With no columns there is no border 0 either, although an empty bar reports a total width of
    // 3.
    EXPECT_EQ(bar.WhichBar(P(3, 5)), -1);
}

TEST(ColumnBarTest, QueriesAnswerPerColumnAndQuietlyOutsideTheSet)
{
    FSplitViewCMgr bar;
    SetBarColumns(bar, {BarColumn(57, 177, 1, "Name"), BarColumn(234, 90, 5, "$FIL", 1)});
    EXPECT_EQ(bar.GetColumnCount(), 2);
    EXPECT_EQ(bar.GetColumnLeft(2), 234);
    EXPECT_EQ(bar.GetColumnRight(2), 324);
    EXPECT_EQ(bar.GetColumnType(2), 5);
    EXPECT_EQ(bar.GetColumnJustification(2), 1);
    EXPECT_EQ(Str(bar.GetColumnHeading(2)), "$FIL");
    // The values tried are the one just below the first column, the one just past the last of two,
    // and a negative one. Type 1 is also what a Name column has, so the type alone does not tell a
    // caller that the column is missing.
    for (SInt32 outside : {0, 3, -1}) {
        EXPECT_EQ(bar.GetColumnRight(outside), 0);
        EXPECT_EQ(bar.GetColumnType(outside), 1);
        EXPECT_EQ(Str(bar.GetColumnHeading(outside)), "");
    }
}

// The total is the right edge of the last column, 284 + 50 = 334, and not the sum of the widths,
// which would miss the 57 pixels before the first column.
TEST(ColumnBarTest, TotalWidthIsTheLastRightEdgeOrTheBarOffset)
{
    FSplitViewCMgr bar;
    SetBarColumns(bar, ThreeColumns());
    EXPECT_EQ(bar.GetTotalWidth(), 334);
    RecordingMaster master;
    bar.SetMasterView(&master);
    // No SetImageSizes call comes before this check: attaching the split view is enough to send it
    // the current width.
    EXPECT_EQ(master.imageWidth, 334);

    SetBarColumns(bar, {});
    EXPECT_EQ(bar.GetTotalWidth(), 3);
    // Sends the width again after the columns were replaced, so the master's value is known to
    // belong to the empty set.
    bar.SetImageSizes();
    EXPECT_EQ(master.imageWidth, 3);
    // A keyword column of an empty set starts at the bar offset.
    bar.AddKeywordToDisplay(SString("T"));
    EXPECT_EQ(Edges(bar), (std::vector<std::string>{"3/50"}));
}

TEST(ColumnBarTest, BorderDragsMoveLaterColumnsAndKeepEveryBorder)
{
    FSplitViewCMgr bar;
    SetBarColumns(bar, ThreeColumns());
    // Border 2 is column 2's right edge. Its width goes from 50 to 70 and column 3 shifts from 284
    // to 304 with its own width unchanged.
    bar.ApplyBorderDrag(2, 20);
    EXPECT_EQ(Edges(bar), (std::vector<std::string>{"57/177", "234/70", "304/50"}));
    // Border 0 has no column to its left and border 4 lies past the three columns, so both drags
    // must leave the layout alone.
    bar.ApplyBorderDrag(0, 20);
    bar.ApplyBorderDrag(4, 20);
    EXPECT_EQ(Edges(bar), (std::vector<std::string>{"57/177", "234/70", "304/50"}));

    // Far more columns than a fixed snapshot would hold.
    std::vector<SVColumn> many;
    // The columns are 40 wide and start at 3, so column n starts at 3 + 40 * (n - 1). The last
    // right edge is 3 + 40 * 80 = 3203, well within SInt16.
    for (SInt16 i = 0; i < 80; ++i) many.push_back(BarColumn(static_cast<SInt16>(3 + 40 * i), 40, 5, "K"));
    SetBarColumns(bar, many);
    bar.ApplyBorderDrag(70, -5);
    EXPECT_EQ(bar.GetColumnWidth(70), 35);
    // Column 71 started at 3 + 40 * 70 = 2803 and moves to 2798. The next check shows that the
    // same -5 reaches the last column, 80.
    EXPECT_EQ(bar.GetColumnLeft(71), 3 + 40 * 70 - 5);
    EXPECT_EQ(bar.GetColumnRight(80), 3 + 40 * 80 - 5);
}

// A fitted width is the widest cell plus 6, held between 30 and 1000: 200 gives 206, 10 would give
// 16 and becomes 30, and 2000 becomes 1000. Columns to the right move along, so fitting all three
// gives lefts of 57, 57 + 106 = 163 and 163 + 30 = 193.
TEST(ColumnBarTest, AutoFitUsesWidestCellOrHeadingWithinLimits)
{
    const struct {
        SInt32 column;
        std::vector<SInt32> widest;
        std::vector<std::string> edges;
        const char* why;
    } cases[] = {
        {2, {0, 10, 0}, {"57/177", "234/30", "264/50"}, "narrow cells and a short heading give 30"},
        {2, {0, 2000, 0}, {"57/177", "234/1000", "1234/50"}, "a 2000-pixel cell gives 1000"},
        {2, {0, 200, 0}, {"57/177", "234/206", "440/50"}, "cells plus 6"},
        {-1, {100, 10, 200}, {"57/106", "163/30", "193/206"}, "-1 fits every column"},
        {4, {100, 10, 200}, {"57/177", "234/50", "284/50"}, "outside the set nothing changes"},
        {0, {100, 10, 200}, {"57/177", "234/50", "284/50"}, "0 is no column"},
    };
    for (const auto& c : cases) {
        FSplitViewCMgr bar;
        // Empty headings on columns 1 and 3 leave the cell widths to decide there, and "S" is
        // short enough to fit in the 30-pixel minimum. The expected numbers thus do not depend on
        // font metrics.
        SetBarColumns(bar, {BarColumn(57, 177, 1, ""), BarColumn(234, 50, 2, "S"), BarColumn(284, 50, 3, "")});
        RecordingMaster master;
        master.widest = c.widest;
        bar.SetMasterView(&master);
        bar.SetColumnWidth(c.column);
        EXPECT_EQ(Edges(bar), c.edges) << c.why;
        // Fitting with -1 changes three columns but must report ColumnsResized once, after the
        // widths are settled. The two cases that name no column are checked for their edges alone.
        if (c.column == -1 || c.column == 2) {
            EXPECT_EQ(master.imageWidth, bar.GetTotalWidth()) << c.why;
            EXPECT_EQ(master.resized, 1) << c.why;
        }
    }
}

TEST(ColumnBarTest, KeywordColumnsAreAtLeastFiftyWideAndCutTo63Characters)
{
    FSplitViewCMgr bar;
    SetBarColumns(bar, ThreeColumns());
    // A new keyword column is appended at the current total width, 334, with type 5 and left
    // justification 0. "$P1N" needs less than the minimum, so the width is 50.
    bar.AddKeywordToDisplay(SString("$P1N"));
    SVColumn added{};
    ASSERT_TRUE(bar.GetColumn(4, added));
    EXPECT_EQ(added.tabPosition, 334);
    EXPECT_EQ(added.columnWidth, 50);
    EXPECT_EQ(added.justification, 0);
    EXPECT_EQ(added.columnType, 5);
    EXPECT_EQ(PStr(added.heading), "$P1N");

    // Longer than a heading can hold: 80 characters go in and 63 come back. The next tab, 384, is
    // the previous column's 334 + 50.
    const std::string longName(80, 'W');
    bar.AddKeywordToDisplay(SString(longName.c_str()));
    ASSERT_TRUE(bar.GetColumn(5, added));
    EXPECT_EQ(added.tabPosition, 384);
    EXPECT_GT(added.columnWidth, 50);  // as wide as its text
    EXPECT_EQ(PStr(added.heading), std::string(63, 'W'));
}

// Clicks and drags on a bar in a real window, the hand played on a
// headless pump.
class ColumnBarWindowTest : public AppWindowsTest {
protected:
    void SetUp() override
    {
        AppWindowsTest::SetUp();
        // Install hands back the pump it replaces. TearDown needs that pointer, because mHand is a
        // member and goes away with the fixture.
        mOld = EventPumpService::Install(&mHand);
        mHand.Reset();
        // Holds the tick count at 100, so elapsed time does not depend on how fast the test runs.
        mHand.FixTicks(100);
        mSavedPrefs = gPrefsMgr;
        // Lets a test switch preferences, such as live resizing, in its own record. The global
        // must be put back in TearDown, before mPrefs is destroyed.
        gPrefsMgr = &mPrefs;
        // The bar fills the top 18 pixels over the full 690-pixel width and starts at the window's
        // left edge, so the h values in these tests are also column positions. The 16-pixel button
        // sits below it.
        mWindow = dynamic_cast<LWindow*>(UReanimator::ReadObjectsFromText(
            "PPob 1\n'wind' bounds=10,60,700,300 {\n"
            "    'CMgr' id='CMgr' frame=0,0,690,18\n"
            "    'CMCt' id='MvSp' frame=0,18,16,16\n}\n"));
        // A fatal check, since the following lines use the pointer. The lookup of the bar below is
        // guarded in the same way.
        ASSERT_NE(mWindow, nullptr);
        mWindow->Show();
        mBar = dynamic_cast<FSplitViewCMgr*>(mWindow->FindPaneByID('CMgr'));
        ASSERT_NE(mBar, nullptr);
        SetBarColumns(*mBar, ThreeColumns());
        mBar->SetMasterView(&mMaster);
    }
    void TearDown() override
    {
        gPrefsMgr = mSavedPrefs;
        EventPumpService::Install(mOld);
        AppWindowsTest::TearDown();
    }
    // Turns a horizontal position in the bar into a screen point. The 8 pixels down land near the
    // middle of the 18-pixel bar.
    Point Global(SInt32 h)
    {
        Rect bounds;
        mWindow->GetGlobalBounds(bounds);
        return P(static_cast<SInt16>(bounds.left + h), static_cast<SInt16>(bounds.top + 8));
    }
    // Fills in the same position in global, port and local coordinates. The conversions work in
    // place, so the port point is made first and then copied before it is turned into the local
    // one.
    SMouseDownEvent Down(SInt32 h, EventModifiers modifiers = 0, UInt32 when = 0)
    {
        SMouseDownEvent e{};
        e.macEvent.what = mouseDown;
        e.macEvent.where = Global(h);
        e.macEvent.when = when;
        e.macEvent.modifiers = modifiers;
        e.wherePort = Global(h);
        mWindow->GlobalToPortPoint(e.wherePort);
        e.whereLocal = e.wherePort;
        mBar->PortToLocalPoint(e.whereLocal);
        return e;
    }
    // Presses at h0 and moves along the path, then lets go.
    void Drag(SInt32 h0, const std::vector<SInt32>& path)
    {
        std::vector<HeadlessEventPump::HandStep> steps;
        for (SInt32 h : path) steps.push_back({Global(h), true});
        // The button goes up where the path ends, or at the starting point if the path is empty,
        // so releasing adds no movement of its own.
        steps.push_back({Global(path.empty() ? h0 : path.back()), false});
        mHand.mouse = Global(h0);
        mHand.button = true;
        mHand.PlayHand(steps);
        mMostPanes = 0;
        // PlayHand has just put its script into onPump. It is kept and called first from a wrapper
        // that counts the bar's subpanes while the drag is running; wrapping before PlayHand would
        // lose the wrapper.
        auto hand = mHand.onPump;
        mHand.onPump = [this, hand](HeadlessEventPump& p) {
            hand(p);
            mMostPanes = std::max(mMostPanes, mBar->GetSubPanes().size());
        };
        mBar->ClickSelf(Down(h0));
        // Drops the finished script and its wrapper, so later pumping does not replay them.
        mHand.onPump = nullptr;
        EventRecord up;
        // The drag has to take the mouse-up out of the queue itself, otherwise the next click
        // would find a stale one.
        EXPECT_FALSE(mHand.FindEvent(mUpMask, up, false));
    }

    HeadlessEventPump mHand;
    IEventPump* mOld = nullptr;
    GenericPreferences mPrefs;
    GenericPreferences* mSavedPrefs = nullptr;
    LWindow* mWindow = nullptr;
    FSplitViewCMgr* mBar = nullptr;
    RecordingMaster mMaster;
    size_t mMostPanes = 0;
};

// Column 2 starts at 234 and its border at 284. Pulled to 200 it stops at 234 + 30 = 264; pulled
// to 1400 it stops at 284 + 1000 = 1284, which makes the width 1050. Both modes must end with the
// same edges and differ in what is shown meanwhile.
TEST_F(ColumnBarWindowTest, DraggingABorderResizesWithinItsLimits)
{
    const struct {
        bool live;
        std::vector<SInt32> path;  // from column 2's right edge at 284
        std::vector<std::string> edges;
        const char* why;
    } cases[] = {
        {true, {290, 304}, {"57/177", "234/70", "304/50"}, "+20 widens column 2 and moves column 3"},
        {true, {250, 200}, {"57/177", "234/30", "264/50"}, "leftwards it stops at 30 pixels"},
        {true, {700, 1400}, {"57/177", "234/1050", "1284/50"}, "rightwards it stops 1000 past the border"},
        {false, {300, 304}, {"57/177", "234/70", "304/50"}, "an outline, applied on release"},
        {false, {200}, {"57/177", "234/30", "264/50"}, "the outline keeps the limits"},
    };
    for (const auto& c : cases) {
        // Every case starts its drag at 284, so the border moved by the previous case has to be
        // put back first.
        SetBarColumns(*mBar, ThreeColumns());
        mPrefs.OwnRecord().QY_NoLiveWindowResizing = !c.live;
        mMaster.resized = 0;
        Drag(284, c.path);
        EXPECT_EQ(Edges(*mBar), c.edges) << c.why;
        EXPECT_GE(mMaster.resized, 1) << c.why;
        EXPECT_EQ(mMaster.imageWidth, mBar->GetTotalWidth()) << c.why;
        // Without live drags one line per moved border follows the mouse.
        EXPECT_EQ(mMostPanes, c.live ? 0u : 2u) << c.why;
        // Outline lines are subpanes of the bar and must be gone once the drag has ended.
        EXPECT_EQ(mBar->GetSubPanes().size(), 0u) << c.why;
    }
}

// Border 334 belongs to column 3, whose 200-pixel cell gives 206. With the option key the other
// two are fitted as well: 100 + 6 = 106, and 10 + 6 is raised to 30.
TEST_F(ColumnBarWindowTest, DoubleClickOnABorderFitsThatColumnOrAllWithOption)
{
    mMaster.widest = {100, 10, 200};
    const struct {
        EventModifiers modifiers;
        std::vector<std::string> edges;
    } cases[] = {
        {0, {"57/177", "234/50", "284/206"}},
        {optionKey, {"57/106", "163/30", "193/206"}},
    };
    // The two clicks of a pair are 5 ticks apart and the pairs 1000, so the first click of the
    // second case cannot pair up with the last click of the first.
    UInt32 when = 1000;
    for (const auto& c : cases) {
        // Headings shorter than any cell.
        SetBarColumns(*mBar, {BarColumn(57, 177, 1, ""), BarColumn(234, 50, 2, ""), BarColumn(284, 50, 3, "")});
        mHand.modifiers = c.modifiers;
        // The first click of the two drags the border by nothing.
        mHand.mouse = Global(334);
        mBar->ClickSelf(Down(334, c.modifiers, when));
        mBar->ClickSelf(Down(334, c.modifiers, when + 5));
        when += 1000;
        mHand.modifiers = 0;
        EXPECT_EQ(Edges(*mBar), c.edges) << c.modifiers;
    }
}

TEST_F(ColumnBarWindowTest, ClicksOffTheBordersGoToTheSplitView)
{
    // 150 lies inside column 1, far from its borders at 57 and 234, so the bar passes the click on
    // and changes no column.
    mBar->ClickSelf(Down(150, 0, 5000));
    EXPECT_EQ(mMaster.clicks, 1);
    EXPECT_EQ(Edges(*mBar), (std::vector<std::string>{"57/177", "234/50", "284/50"}));

    // The button hands its clicks to the bar: on a border they drag it.
    auto* button = dynamic_cast<FSplitViewCtrlBtn*>(mWindow->FindPaneByID('MvSp'));
    ASSERT_NE(button, nullptr);
    // The button has to know its bar before it is clicked, since it hands the click over to it.
    button->SetCMgr(mBar);
    // The time is far from the earlier click at 5000, so this counts as a new single click and the
    // master's count goes from 1 to 2.
    SMouseDownEvent e = Down(150, 0, 9000);
    button->Click(e);
    EXPECT_EQ(mMaster.clicks, 2);

    EventRecord none{};
    button->AdjustMouseSelf(P(0, 0), none, nullptr);
    EXPECT_EQ(UCursor::GetCurrentCursorID(), 1026);
    Point onBorder = e.wherePort;
    // Moves the point 84 pixels right, from inside column 1 to its right edge at 234. The cursor
    // must change there and go back to 0 at the old point.
    onBorder.h = static_cast<SInt16>(onBorder.h + (234 - 150));
    mBar->AdjustMouseSelf(onBorder, none, nullptr);
    EXPECT_EQ(UCursor::GetCurrentCursorID(), 1027);
    mBar->AdjustMouseSelf(e.wherePort, none, nullptr);
    EXPECT_EQ(UCursor::GetCurrentCursorID(), 0);
}

// The bar drawn into an offscreen world: grey, a separator at every right
// edge on screen, none when printed.
class DrawnColumnBar : public FSplitViewCMgr {
public:
    using FSplitViewCMgr::DrawSelf;
};

TEST(ColumnBarTest, SeparatorsStandAtRightEdgesExceptWhenPrinted)
{
    for (bool printing : {false, true}) {
        // The world is wider than the 400-pixel bar, and the bar is wider than its columns, which
        // end at 334. That leaves room to look at the fill beyond the last column.
        pictest::World world(420, 20);
        DrawnColumnBar bar;
        // This bar is built without a layout, so it is given its frame here before it draws.
        bar.ResizeFrameBy(400, 18, false);
        SetBarColumns(bar, ThreeColumns());
        bar.SetPrinting(printing);
        bar.DrawSelf();
        // Dark means that each channel is below a quarter of full scale, which tells a separator
        // from the grey fill.
        auto dark = [](SInt16 h, SInt16 v) {
            RGBColor c;
            GetCPixel(h, v, &c);
            return c.red < 0x4000 && c.green < 0x4000 && c.blue < 0x4000;
        };
        for (SInt16 edge : {234, 284, 334}) {
            EXPECT_EQ(dark(edge, 8), !printing) << edge << " printing " << printing;
            EXPECT_FALSE(dark(static_cast<SInt16>(edge - 3), 2)) << edge;
        }
        // Beyond the last column the fill stops when printed.
        RGBColor beyond;
        // 380 is past the last edge but inside the bar. Full red there means the white background
        // is still showing, which is expected in print; on screen the fill must have covered it.
        GetCPixel(380, 8, &beyond);
        EXPECT_EQ(beyond.red == 0xFFFF, printing);
    }
}

}  // namespace

namespace {

TEST_F(ColumnBarWindowTest, TheBarInAWindowIsPictured)
{
    SetBarColumns(*mBar, {BarColumn(57, 177, 1, "Name"), BarColumn(234, 50, 2, "Statistic", 2),
                          BarColumn(284, 50, 3, "#Cells", 2), BarColumn(334, 90, 5, "TUBE", 1)});
    mWindow->Refresh();
    // The hand's pump plays scripted input, so the usual pump is put back to process the window's
    // refresh before the picture is taken. The hand is installed again at the end, as the fixture
    // set it up.
    EventPumpService::Install(mOld);
    EventPumpService::Get().Pump(kEventPassNoInput);
    auto file = ScreenshotDir() / "column-bar.png";
    // Removes the picture of an earlier run, so a failed write cannot leave an old one that looks
    // current.
    std::filesystem::remove(file);
    EXPECT_TRUE(mWindow->WriteImagePNG(file.string().c_str()));
    EventPumpService::Install(&mHand);
}

}  // namespace
