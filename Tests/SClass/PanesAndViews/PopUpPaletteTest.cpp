/*
 * Checks the colour palette from its lookup functions up to the pop-up grid. The plain tests turn
 * indices into colours and back, and place the grid on a screen. The window tests then build a
 * swatch from a text layout, reading its value, its broadcasts and its drawn pixels, and run the
 * grid's tracking loop with scripted mouse and key input. That script replaces the shared event
 * pump, which the fixture puts back after the test. Colours are mostly compared as hex text, so a
 * failure shows the value.
 */
#include "Platform/Framework/LListener.h"
#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UReanimator.h"
#include "SClass/PanesAndViews/SPopUpPalette.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "Source/UI/HighLevelAppObjects/RegisterClasses.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

bool SPPaletteSame(const RGBColor& a, const RGBColor& b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

std::string PaletteHex(const RGBColor& c)
{
    // Each 16-bit part takes four digits, so the text is 14 characters and fits with room to
    // spare.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04X %04X %04X", c.red, c.green, c.blue);
    return buf;
}

TEST(PaletteColorTest, IndexToColorAndBackRoundTrips)
{
    // Every entry of the grid comes back to its own index, except where an
    // earlier entry holds the same colour (the first exact match wins).
    int roundTrips = 0;
    for (long i = 1; i < 130; ++i) {
        RGBColor c = IndexToColor(i, 129);
        // 13 rows of 10 give 130 cells, so the search covers entries up to 129, the same range as
        // this loop.
        long back = ColorToIndex(c, 13, 10, 129);
        EXPECT_TRUE(SPPaletteSame(IndexToColor(back, 129), c)) << i;
        // With equal colours the earlier entry wins, so the index can only stay or go down. Pure
        // red lies at 60 and again at 120, so 120 comes back as 60.
        EXPECT_LE(back, i) << i;
        if (back == i) ++roundTrips;
    }
    EXPECT_GT(roundTrips, 100);
}

TEST(PaletteColorTest, IndicesOutsideThePaletteGiveBlackWithoutAFailedCheck)
{
    const struct {
        long index;
        short palette;
        const char* expected;
    } cases[] = {
        {-1, 129, "0000 0000 0000"},    // undefined
        {-2, 129, "0000 0000 0000"},
        {157, 129, "0000 0000 0000"},   // past the range
        {100000, 129, "0000 0000 0000"},
        {0, 129, "FFFF FFFF FFFF"},     // entry 0 of the resource
        {1, 129, "0000 0000 0000"},
        {60, 129, "FFFF 0000 0000"},
        {156, 129, "DDDD DDDD DDDD"},   // the last entry there is
        {60, 0, "0000 0000 0000"},      // no palette named: black
        {60, 4242, "0000 0000 0000"},   // a missing palette: black
    };
    for (const auto& c : cases) EXPECT_EQ(PaletteHex(IndexToColor(c.index, c.palette)), c.expected) << c.index;
    // The colour starts as something other than black, so the black expected next shows that the
    // call really wrote to it.
    RGBColor out{1, 2, 3};
    GetAppColor(0, &out, 129);
    EXPECT_EQ(PaletteHex(out), "0000 0000 0000");  // index 0 is black here, not the entry
    GetAppColor(2, &out, 129);
    EXPECT_EQ(PaletteHex(out), "2222 2222 2222");
    GetAppColor(-1, &out, 129);
    EXPECT_EQ(PaletteHex(out), "0000 0000 0000");
}

TEST(PaletteColorTest, ColorToIndexPicksNearestAndGreysPickGreys)
{
    // Rows times columns limits which entries are searched. With 6 rows of 10 only entries 1 to 59
    // count, so the exact red at 60 is out of reach and 50 is found. One cell leaves no entry to
    // search and gives 0. Three equal parts count as grey and match only greys, which is why 5E00
    // 5E00 5E00 and 5E00 5E00 5E01 land on different entries.
    const struct {
        RGBColor color;
        short rows, cols, palette;
        long expected;
        const char* why;
    } cases[] = {
        {{1, 0, 0}, 13, 10, 129, 0, "the no-fill colour"},
        {{0xFFFF, 0, 0}, 13, 10, 129, 60, "pure red: its first entry, not the later copy at 120"},
        {{0, 0xFFFF, 0xFFFF}, 13, 10, 129, 65, "cyan: first of two"},
        {{0xFFFF, 0xFFFF, 0xFFFF}, 13, 10, 129, 9, "white: the grey entry"},
        {{0x8000, 0x8000, 0x8000}, 13, 10, 129, 5, "mid grey: the grey 8888"},
        {{0x2222, 0x2222, 0x2222}, 13, 10, 129, 2, "an exact grey"},
        {{0xFFFF, 0x0100, 0}, 13, 10, 129, 60, "nearly red"},
        {{0x1000, 0x2000, 0x3000}, 1, 1, 129, 0, "a grid of one cell"},
        {{0x1000, 0x2000, 0x3000}, 13, 10, 4242, 0, "no palette"},
        {{0xFFFF, 0, 0}, 6, 10, 129, 50, "entries 1 to 59 only: the next red down"},
        {{0x5E00, 0x5E00, 0x5E00}, 13, 10, 128, 17, "a grey takes the nearest grey though entry 84 is nearer"},
        {{0x5E00, 0x5E00, 0x5E01}, 13, 10, 128, 84, "not quite grey: the nearest of any kind"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ColorToIndex(c.color, c.rows, c.cols, c.palette), c.expected) << c.why;
    }
    // Among entries 1 to 29 (greys and two dark rows of hues) pure red finds
    // the brighter dark red.
    long within = ColorToIndex(RGBColor{0xFFFF, 0, 0}, 3, 10, 129);
    EXPECT_EQ(within, 20);
}

TEST(PaletteColorTest, GridStaysOnItsScreen)
{
    const Rect screen = {0, 0, 768, 1024};
    const Rect second = {0, 1024, 900, 2464};
    // P takes the horizontal coordinate first, while Rect starts with top and left. The grid is 13
    // × 16 = 208 high and 10 × 16 = 160 wide, placed so that the centre of the indexed cell lies
    // on the point. For index 37 at (500, 400), top is 400 - 3 × 16 - 8 = 344 and left is 500 - 7
    // × 16 - 8 = 380. The later rows start from the same sum and are then moved onto the screen.
    const struct {
        Point centre;
        long index;
        Rect onScreen;
        Rect expected;
        const char* why;
    } cases[] = {
        {P(500, 400), 0, screen, {392, 492, 600, 652}, "cell 0 centred on the point"},
        {P(500, 400), 37, screen, {344, 380, 552, 540}, "row 3, column 7"},
        {P(500, 5), 0, screen, {20, 492, 228, 652}, "near the top: 20 below the screen's top"},
        {P(1020, 400), 0, screen, {392, 864, 600, 1024}, "near the right edge: meets it"},
        {P(2, 400), 9, screen, {392, 0, 600, 160}, "near the left edge"},
        {P(500, 760), 0, screen, {560, 492, 768, 652}, "near the bottom"},
        {P(1030, 5), 0, second, {20, 1024, 228, 1184}, "on a second screen its own top and left"},
    };
    for (const auto& c : cases) {
        Rect r = GetPositionOnScreen(c.centre, c.index, 16, 13, 10, c.onScreen);
        EXPECT_EQ(r.top, c.expected.top) << c.why;
        EXPECT_EQ(r.left, c.expected.left) << c.why;
        EXPECT_EQ(r.bottom, c.expected.bottom) << c.why;
        EXPECT_EQ(r.right, c.expected.right) << c.why;
    }
    // Larger than the screen: the last rule (the bottom) wins.
    Rect small = {0, 0, 100, 100};
    Rect r = GetPositionOnScreen(P(50, 50), 0, 16, 13, 10, small);
    // The grid keeps its full size and meets the bottom and right edges, so it extends past the
    // top and left: 100 - 208 = -108 and 100 - 160 = -60.
    EXPECT_EQ(r.bottom, 100);
    EXPECT_EQ(r.right, 100);
}

class SwatchValueLog : public LListener {
public:
    void ListenToMessage(MessageT inMessage, void* ioParam) override
    {
        // A different message, or one without a value, is logged as -999, which lies outside the
        // swatch's range and so spoils the comparison with the expected list.
        values.push_back(inMessage == 'Colr' && ioParam ? *static_cast<SInt32*>(ioParam) : -999);
    }
    std::vector<SInt32> values;
};

class PaletteWindowTest : public AppWindowsTest {
protected:
    void TearDown() override
    {
        // The pump goes back before the base class tears down. A test that did not replace the
        // pump leaves mOldForTest null, and the current pump is simply installed again.
        EventPumpService::Install(mOldForTest != nullptr ? mOldForTest : &EventPumpService::Get());
        AppWindowsTest::TearDown();
    }
    // Holds the pump that Install returned when a test put in its own. Any test here that swaps
    // the pump must store the old one in this field.
    IEventPump* mOldForTest = nullptr;
};

TEST_F(PaletteWindowTest, SwatchValueColourAndDrawing)
{
    auto* w = dynamic_cast<LWindow*>(UReanimator::ReadObjectsFromText(
        "PPob 1\n'wind' title=\"Swatch\" bounds=200,200,120,60 { "
        "'PUCP' id='Swat' frame=10,10,40,30 message='Colr' }"));
    ASSERT_NE(w, nullptr);
    w->Show();
    w->Select();
    auto* swatch = dynamic_cast<SPopUpColorPalette*>(w->FindPaneByID('Swat'));
    ASSERT_NE(swatch, nullptr);
    EXPECT_EQ(swatch->GetValue(), 1);
    EXPECT_EQ(swatch->GetMinValue(), 0);
    EXPECT_EQ(swatch->GetMaxValue(), 130);
    SwatchValueLog log;
    swatch->AddListener(&log);
    // Values are held to the range 0 to 130: 500 becomes 130, and the -1 below becomes 0.
    swatch->SetValue(500);
    EXPECT_EQ(swatch->GetValue(), 130);
    swatch->SetValue(-1);
    EXPECT_EQ(swatch->GetValue(), 0);
    // At value 0 the swatch answers with the no-fill colour, not with entry 0 of the palette,
    // which is white.
    EXPECT_EQ(PaletteHex(swatch->GetColor()), "0001 0000 0000");
    swatch->SetColor(RGBColor{0xFFFF, 0, 0});
    EXPECT_EQ(swatch->GetValue(), 60);
    swatch->SetColor(gColorOfNoFill);
    EXPECT_EQ(swatch->GetValue(), 0);
    // The listener hears the value after it was limited, once for each change. The starting value
    // 1 is missing because the listener was added later.
    const std::vector<SInt32> expected = {130, 0, 60, 0};
    EXPECT_EQ(log.values, expected);

    // Drawn: the colour inside a black frame; at 0 white with the stroke.
    auto pixel = [&](int x, int y) {
        // The window is grabbed afresh on every call, so each check sees the latest drawing.
        // Pixels lie row after row, hence y * width + x, and the mask drops the top byte.
        std::vector<UInt32> px;
        SInt32 width = 0, height = 0;
        EXPECT_TRUE(w->GrabPixels(px, width, height));
        return px[static_cast<size_t>(y) * width + x] & 0xFFFFFF;
    };
    swatch->SetValue(60);
    // The swatch covers 10 to 50 across and 10 to 40 down, so (30, 25) is its middle and x = 10 is
    // its left edge.
    EXPECT_EQ(pixel(30, 25), 0xFF0000u);
    EXPECT_EQ(pixel(10, 25), 0x000000u);  // the frame
    swatch->SetValue(0);
    EXPECT_EQ(pixel(30, 20), 0xFFFFFFu);
    // The owner may allow -1: the undefined look, a bar across the middle.
    swatch->SetMinValue(-1);
    // The minimum had to be lowered first. With the minimum at 0 the same call gave 0, as checked
    // above.
    swatch->SetValue(-1);
    EXPECT_EQ(pixel(30, 16), 0xFFFFFFu);
    EXPECT_EQ(pixel(30, 25), 0x000000u);
    swatch->Disable();
    swatch->SetValue(60);
    // Disabled: the colour dithered with the background.
    int red = 0, white = 0;
    // These 32 pixels lie on one row inside the frame. More than 8 of each colour shows a mixture
    // without tying the test to one dither pattern.
    for (int x = 14; x < 46; ++x) {
        UInt32 p = pixel(x, 24);
        red += p == 0xFF0000u;
        white += p == 0xFFFFFFu;
    }
    EXPECT_GT(red, 8);
    EXPECT_GT(white, 8);
}

TEST_F(PaletteWindowTest, GridTracksPressesDragsAndKeys)
{
    // The person's hand is scripted on a headless pump; windows still draw.
    HeadlessEventPump hand;
    // The old pump is stored for TearDown, which runs even when an assertion ends the test early.
    mOldForTest = EventPumpService::Install(&hand);
    const Point centre = P(400, 300);
    // Index 37 under the centre: row 3, column 7 of the 16-pixel cells.
    const Rect grid = GetPosition(centre, 37, 16, 13, 10);
    auto cellCentre = [&](long i) {
        // The remainder by 10 is the column and the quotient is the row, and 8 is half a cell.
        // Cell 52 is row 5, column 2, so its centre is 40 right of and 88 below the grid's corner.
        return P(static_cast<SInt16>(grid.left + (i % 10) * 16 + 8), static_cast<SInt16>(grid.top + (i / 10) * 16 + 8));
    };
    const Point outside = P(static_cast<SInt16>(grid.right + 40), centre.v);
    struct Step {
        Point mouse;
        bool button;
        UInt32 ticks;  // ticks passing with this step
        bool key;
    };
    // Ticks are sixtieths of a second, so 40 of them are about two thirds of a second. A press
    // held that long and released in place ends the tracking with the old value, while a release
    // after 1 tick leaves the grid up for a second press. Points outside the grid and key presses
    // keep the starting index, 37.
    const struct {
        const char* name;
        std::vector<Step> steps;
        long expected;
    } cases[] = {
        {"drag to a cell and release", {{centre, true, 1, false}, {cellCentre(52), true, 1, false},
                                        {cellCentre(52), false, 1, false}}, 52},
        {"quick click leaves the grid up; the next press picks",
         {{centre, true, 1, false}, {centre, false, 1, false}, {centre, false, 5, false}, {cellCentre(3), false, 1, false},
          {cellCentre(3), true, 1, false}},
         3},
        {"released outside keeps the value", {{centre, true, 1, false}, {outside, true, 1, false},
                                              {outside, false, 1, false}}, 37},
        {"a key keeps the value", {{centre, true, 1, false}, {cellCentre(80), true, 1, true}}, 37},
        {"held still past half a second", {{centre, true, 40, false}, {centre, false, 1, false}}, 37},
        {"held still then released over another cell", {{centre, true, 40, false}, {cellCentre(0), true, 1, false},
                                                        {cellCentre(0), false, 1, false}}, 0},
    };
    // Set once the picture is written, so the grid is captured a single time over all cases.
    bool shot = false;
    for (const auto& c : cases) {
        hand.Reset();
        hand.FixTicks(100);
        hand.mouse = centre;
        // The button is already down when tracking starts, since the call stands for the handling
        // of a mouse press.
        hand.button = true;
        size_t next = 0;
        // Each pump call from the tracking loop plays one step. The function holds references to
        // next and to the current case, so it is removed again after the tracking call, before
        // they go out of scope.
        hand.onPump = [&](HeadlessEventPump& p) {
            if (next >= c.steps.size()) {
                // Letting go here keeps a short script from leaving the tracking loop waiting on a
                // button that stays down.
                if (p.button) {  // a script that ran out lets go where it is
                    p.button = false;
                    p.PostMouse(mouseUp, p.mouse);
                }
                return;
            }
            const Step& s = c.steps[next++];
            // The changes have to be worked out before p.button takes its new state, or no press
            // or release would be seen.
            const bool released = p.button && !s.button, pressed = !p.button && s.button;
            p.mouse = s.mouse;
            p.button = s.button;
            p.AdvanceTicks(s.ticks);
            if (released) p.PostMouse(mouseUp, s.mouse);
            if (pressed) p.PostMouse(mouseDown, s.mouse);
            if (s.key) p.PostKey('x');
            // next has already moved on, so 2 means the second step is being played. In the first
            // case that step has the mouse over cell 52.
            if (!shot && next == 2) {
                for (LWindow* win : LWindow::WindowList())
                    if (win->FindPaneByID('Grid') != nullptr) {
                        shot = win->WriteImagePNG((ScreenshotDir() / "colour-grid.png").string().c_str());
                        std::vector<UInt32> px;
                        SInt32 width = 0, height = 0;
                        ASSERT_TRUE(win->GrabPixels(px, width, height));
                        // Cell 52's colour lies at its centre; a grey line separates cells.
                        RGBColor c52 = IndexToColor(52, 129);
                        // Each 16-bit part keeps its high byte, and the three are packed as red,
                        // green, blue. FFFF 0000 0000 becomes 0xFF0000.
                        UInt32 expect = (UInt32{c52.red} >> 8 << 16) | (UInt32{c52.green} >> 8 << 8) | (c52.blue >> 8);
                        // The pixel is at x = 2 × 16 + 8 = 40 and y = 5 × 16 + 8 = 88, which works
                        // because the grid starts at the window's own corner.
                        EXPECT_EQ(px[static_cast<size_t>(5 * 16 + 8) * width + 2 * 16 + 8] & 0xFFFFFF, expect);
                    }
            }
        };
        long got = TrackMouseDown(centre, 37, 16, 13, 10);
        hand.onPump = nullptr;
        EXPECT_EQ(got, c.expected) << c.name;
        // The grid window is gone.
        for (LWindow* win : LWindow::WindowList()) EXPECT_EQ(win->FindPaneByID('Grid'), nullptr) << c.name;
    }
    // Fails if no window with a 'Grid' pane was up at a second step, or if the image could not be
    // written. Without it the pixel check could be skipped unnoticed.
    EXPECT_TRUE(shot);
}

}  // namespace
