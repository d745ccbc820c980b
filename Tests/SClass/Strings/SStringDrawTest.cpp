/*
 * Checks how strings are measured, truncated and drawn, either by the pixels left in a small
 * off-screen world or by the drawing commands recorded in a picture. Trace opens a picture, runs
 * the drawing code, closes the picture and turns its entries into one line of text to compare.
 * Text is set in a fixed-width face, so expected positions can be written as multiples of one
 * character width. That width is measured during set-up, after the world exists and the font is
 * chosen.
 */
#include "SClass/Strings/SString.h"

#include "Platform/QuickDraw/Fonts.h"
#include "SClass/Utilities/Pic.h"
#include "Tests/Source/Utilities/PicTestSupport.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using pictest::World;

namespace {

// Text in these tests is set in Courier 10 (a fixed-width face).
void SetTestFont()
{
    ::TextFont(kFontIDCourier);
    ::TextSize(10);
    ::TextFace(normal);
}

class SStringDrawTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallServiceDoubles();
        TheFailedCheckDouble().reports.clear();
        fWorld = std::make_unique<World>(200, 100);
        SetTestFont();
        // CharWidth answers for the font of the current port, so this must come after SetTestFont.
        fCharWidth = ::CharWidth('a');
    }
    void TearDown() override
    {
        // The world goes first; then a single entry may be left in the list of current pictures,
        // which shows that every picture opened by the test was closed again.
        fWorld.reset();
        EXPECT_EQ(sPicGraph.fCurrentPic.GetCount(), 1);
    }

    // What body records, as a readable trace of its entries: "MT h v",
    // "TD text", "CM kind", "XF r g b", "PP n h,v ...".
    static std::string Trace(const std::function<void()>& body)
    {
        // The inner block ends the life of StPicOpen, so the picture is complete before it is
        // read. Reading starts with the position set back to 0.
        Pic pic;
        {
            Rect frame{0, 0, 100, 200};
            StPicOpen open(&pic, frame, true);
            SetTestFont();
            body();
        }
        std::string out;
        pic.fPosition = 0;
        while (!pic.AtEnd()) {
            const UInt16 code = pic.ReadCode();
            SInt16 a = 0, b = 0;
            SInt32 n = 0;
            Rect r;
            RGBColor c;
            std::string item;
            switch (code) {
            // The opening entry is a rectangle and a byte count followed by that many bytes. They
            // are skipped, and continue keeps the entry out of the trace.
            case spg_openPict: pic >> r >> n; pic.fPosition += n; continue;
            case spg_closePict: pic >> n; pic.fPosition += n; continue;
            case spg_spgMoveTo: pic >> a >> b; item = "MT " + std::to_string(a) + " " + std::to_string(b); break;
            case spg_drawText: {
                pic >> a;
                // The count read before the text gives its length; there is no terminator to look
                // for.
                std::string text(static_cast<size_t>(a), '\0');
                pic.ReadBytes(text.data(), a);
                item = "TD " + text;
                break;
            }
            case spg_comment:
                pic >> a >> b;
                // The data of a comment is skipped by its size; a negative size counts as 0, so
                // the position cannot move backwards and read the same entry again.
                pic.fPosition += std::max<SInt16>(b, 0);
                item = "CM " + std::to_string(a);
                break;
            case spg_foreColor:
                pic >> c;
                item = "XF " + std::to_string(c.red) + " " + std::to_string(c.green) + " " + std::to_string(c.blue);
                break;
            case spg_paintPoly: {
                PolyHandle poly = nullptr;
                pic >> poly;
                const SInt32 count = GetPolyPointCount(poly);
                item = "PP " + std::to_string(count);
                for (SInt32 i = 0; i < count; ++i)
                    item += " " + std::to_string((*poly)->polyPoints[i].h) + "," + std::to_string((*poly)->polyPoints[i].v);
                // Reading the entry created this polygon, so it is released here after its points
                // have been copied.
                KillPoly(poly);
                break;
            }
            case spg_textFont: pic >> a >> b; pic.fPosition += b; item = "TN " + std::to_string(a); break;
            case spg_textSize: pic >> a; item = "TS " + std::to_string(a); break;
            case spg_textFace: pic >> a; item = "TF " + std::to_string(a); break;
            // The length of an unlisted entry is not known, so the ones after it cannot be found.
            // Its two-character code goes into the trace, and the jump to the end stops the loop.
            default: item = std::string(1, char(code >> 8)) + char(code & 0xFF); pic.fPosition = pic.GetRecord().Length(); break;
            }
            out += (out.empty() ? "" : "|") + item;
        }
        return out;
    }

    std::unique_ptr<World> fWorld;
    SInt16 fCharWidth = 0;
};

// ---- measuring ------------------------------------------------------------------------------

TEST_F(SStringDrawTest, FixedFaceHasOneWidthForEveryCharacter)
{
    // The other tests compute widths as a character count times fCharWidth. That works only if a
    // wide letter and the ellipsis, which truncation adds, are exactly as wide as an 'a'.
    ASSERT_GT(fCharWidth, 3);
    EXPECT_EQ(::CharWidth('M'), fCharWidth);
    EXPECT_EQ(::CharWidth(0xC9), fCharWidth) << "the ellipsis";
}

TEST_F(SStringDrawTest, TextWidthOfARange)
{
    struct Case {
        SInt32 start, n, chars;
    };
    const SString text("Hello world");
    // A count of -1 means up to the end, and a count that is too large is cut there: from 6, both
    // give the five letters of "world". A start that is negative, at the end or beyond it gives 0.
    const Case cases[] = {{0, -1, 11}, {6, -1, 5}, {6, 100, 5}, {2, 3, 3}, {-1, 3, 0}, {11, -1, 0}, {20, 3, 0}, {0, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(text.TextWidth(c.start, c.n), c.chars * fCharWidth) << c.start << "," << c.n;

    // 40,000 characters exceed the 32,767 that a signed 16-bit count can hold, so the text has to
    // be measured in pieces and added up in 32 bits.
    std::string longText(40000, 'x');   // past QuickDraw's 16-bit counts
    EXPECT_EQ(SString(longText.c_str()).TextWidth(), 40000 * fCharWidth);
}

TEST_F(SStringDrawTest, MultiLineWidthIsTheWidestLine)
{
    struct Case {
        const char* text;
        SInt32 chars;
    };
    // Lines end at a return, and the widest one counts: 2, 5 and 1 characters give 5. A final
    // return adds no width.
    const Case cases[] = {{"", 0}, {"abc", 3}, {"ab\rabcde\rx", 5}, {"\r\r", 0}, {"abcd\r", 4}};
    for (const Case& c : cases) EXPECT_EQ(SString(c.text).MultiLineTextWidth(), c.chars * fCharWidth) << c.text;
}

TEST_F(SStringDrawTest, MultiLineDimensionsUseTheTraitsAndKeepThePortState)
{
    TextTraitsRecord traits{};
    traits.size = 20;
    traits.fontNumber = kFontIDCourier;
    ::TextFont(kFontIDTimes);
    ::TextSize(9);
    // The expected line height is taken in Courier 20, then the port goes back to Times 9. The
    // port therefore differs from the traits when the call is made, and the checks at the end can
    // tell whether it was restored.
    FontInfo info{};
    {
        ::TextFont(kFontIDCourier);
        ::TextSize(20);
        GetFontInfo(&info);
        ::TextFont(kFontIDTimes);
        ::TextSize(9);
    }
    SInt32 width = 0, height = 0;
    // Four lines, the third one empty. The widest has 6 characters, and the empty line still takes
    // its full height; the font's leading is not added.
    SString("abc\rabcdef\r\rx").MultiLineDimensions(traits, width, height);
    EXPECT_EQ(width, 6 * 12);   // Courier 20 is twice as wide as Courier 10
    EXPECT_EQ(height, 4 * (info.ascent + info.descent));
    EXPECT_EQ(GetPortTextFont(QyCurrentPort()), kFontIDTimes);
    EXPECT_EQ(GetPortTextSize(QyCurrentPort()), 9);
}

// ---- truncation -------------------------------------------------------------------------------

TEST_F(SStringDrawTest, TruncStringTable)
{
    // Stops here if the font gives another width, because the pixel widths in the table hold for 6
    // only.
    ASSERT_EQ(fCharWidth, 6) << "the table below is laid out for 6-pixel characters";
    const std::string e = "\xC9";
    struct Case {
        std::string text;
        short width;
        short where;
        bool changed;
        std::string result;
    };
    const std::string longText(300, 'a');
    // The ellipsis takes 6 pixels of the width and whole letters fill the rest: 59 leaves 53, room
    // for 8 letters, and both 36 and 41 leave room for 5. With 0x4000 the cut is in the middle and
    // an odd letter goes to the front: 5 letters split into 3 and 2.
    const Case cases[] = {
        {"abcdefghij", 60, 0, false, "abcdefghij"},             // fits exactly
        {"abcdefghij", 59, 0, true, "abcdefgh" + e},
        {"abcdefghij", 36, 0, true, "abcde" + e},
        {"abcdefghij", 41, 0, true, "abcde" + e},
        {"abcdefghij", 42, 0, true, "abcdef" + e},
        {"abcdefghij", 36, 0x4000, true, "abc" + e + "ij"},
        {"abcdefghij", 30, 0x4000, true, "ab" + e + "ij"},
        {"abc", 0, 0, false, "abc"},                               // width 0: left alone
        {"", 30, 0, false, ""},
        {"abc", 5, 0, true, ""},                                   // not even the ellipsis fits
        {longText, 10000, 0, false, longText},                     // longer than 255, fits
        {longText, 60, 0, true, std::string(9, 'a') + e},
    };
    for (const Case& c : cases) {
        SString s(c.text.c_str(), static_cast<SInt32>(c.text.size()));
        EXPECT_EQ(s.TruncString(c.width, c.where), c.changed) << c.text << " " << c.width;
        EXPECT_EQ(Str(s), c.result) << c.text << " " << c.width;
        // A changed string must fit the width. An unchanged one is measured against its own width
        // too, since width 0 leaves "abc" at 18 pixels.
        EXPECT_LE(s.TextWidth(), std::max<SInt32>(c.width, c.changed ? 0 : s.TextWidth()));
    }
}

// ---- single lines -----------------------------------------------------------------------------

TEST_F(SStringDrawTest, DrawTextRecordsTheTextAndTheTextEndComment)
{
    const SString text("abcdef");
    // DrawText adds a picture comment of kind 151 after the text, and DrawTextNoPictComment leaves
    // it out. The arguments are start and count, so 2, 2 draws "cd". When there is nothing to
    // draw, the comment is missing as well.
    EXPECT_EQ(Trace([&] { text.DrawText(); }), "TD abcdef|CM 151");
    EXPECT_EQ(Trace([&] { text.DrawText(2, 2); }), "TD cd|CM 151");
    EXPECT_EQ(Trace([&] { text.DrawTextNoPictComment(4, -1); }), "TD ef");
    EXPECT_EQ(Trace([&] { text.DrawText(-1, 2); }), "");
    EXPECT_EQ(Trace([&] { SString().DrawText(); }), "");
}

TEST_F(SStringDrawTest, DrawTextPaintsWhatQuickDrawPaints)
{
    const char text[] = "Qyntel";
    ::MoveTo(10, 40);
    ::DrawText(text, 0, 6);
    // The pixels of a direct QuickDraw call serve as the reference. The world is then erased and
    // the pen set back, because drawing has moved it.
    const std::vector<UInt16> expected = fWorld->Pixels();
    const Rect all = fWorld->Bounds();
    ::EraseRect(&all);
    ::MoveTo(10, 40);
    SString(text).DrawText();
    EXPECT_EQ(fWorld->Pixels(), expected);
    // Two empty worlds would be equal too, so this makes sure that something was painted.
    EXPECT_GT(fWorld->CountMarked(), 10);
}

TEST_F(SStringDrawTest, PlacedLinesMoveThePenByTheirWidth)
{
    const int w = fCharWidth;
    const SString text("abcdefghij");   // 10 characters
    struct Case {
        const char* name;
        std::function<void()> draw;
        std::string trace;
    };
    // The arguments are position, width limit, place of the cut, start and count; a limit of 0
    // means none. The text is cut before it is placed: centred at 100 with a limit of 4
    // characters, "abc" and the ellipsis start 2 characters to the left of 100, not 5.
    const Case cases[] = {
        {"left", [&] { text.DrawText(20, 50, 0, 0, 0, -1); }, "MT 20 50|TD abcdefghij|CM 151"},
        {"left, truncated", [&] { text.DrawText(20, 50, 6 * w, 0, 0, -1); }, "MT 20 50|TD abcde\xC9|CM 151"},
        {"centred", [&] { text.DrawTextCentered(100, 50, 0, 0, 0, -1); },
         "MT " + std::to_string(100 - 10 * w / 2) + " 50|TD abcdefghij|CM 151"},
        {"centred part", [&] { text.DrawTextCentered(100, 50, 0, 0, 2, 3); },
         "MT " + std::to_string(100 - 3 * w / 2) + " 50|TD cde|CM 151"},
        {"centred, truncated", [&] { text.DrawTextCentered(100, 50, 4 * w, 0, 0, -1); },
         "MT " + std::to_string(100 - 2 * w) + " 50|TD abc\xC9|CM 151"},
        {"right", [&] { text.DrawTextRight(100, 50, 0, 0, 0, -1); },
         "MT " + std::to_string(100 - 10 * w) + " 50|TD abcdefghij|CM 151"},
        {"right, middle truncated", [&] { text.DrawTextRight(100, 50, 5 * w, 0x4000, 0, -1); },
         "MT " + std::to_string(100 - 5 * w) + " 50|TD ab\xC9ij|CM 151"},
    };
    for (const Case& c : cases) EXPECT_EQ(Trace(c.draw), c.trace) << c.name;
}

TEST_F(SStringDrawTest, JustifiedTextReturnsItsExtent)
{
    const int w = fCharWidth;
    const SString text("abcdefghij");   // 10 characters
    struct Case {
        short justification;
        short left, right;     // in
        short outLeft, outRight;
        std::string trace;
    };
    const short textWidth = static_cast<short>(10 * w);
    // With 6-pixel characters the text is 60 wide and the box runs from 10 to 110. Centred, it
    // covers 30 to 90; right-aligned, 50 to 110. Both 0 and -2 align left. In a box of 4
    // characters the text is truncated and the extent is that of the shortened text. The value 7
    // draws nothing and leaves both edges alone.
    const Case cases[] = {
        {1, 10, 110, static_cast<short>(60 - textWidth / 2), static_cast<short>(60 + textWidth / 2),
         "MT " + std::to_string(60 - textWidth / 2) + " 30|TD abcdefghij|CM 151"},
        {-1, 10, 110, static_cast<short>(110 - textWidth), 110,
         "MT " + std::to_string(110 - textWidth) + " 30|TD abcdefghij|CM 151"},
        {0, 10, 110, 10, static_cast<short>(10 + textWidth), "MT 10 30|TD abcdefghij|CM 151"},
        {-2, 10, 110, 10, static_cast<short>(10 + textWidth), "MT 10 30|TD abcdefghij|CM 151"},
        {0, 10, static_cast<short>(10 + 4 * w), 10, static_cast<short>(10 + 4 * w), "MT 10 30|TD abc\xC9|CM 151"},
        {7, 10, 110, 10, 110, ""},
    };
    for (const Case& c : cases) {
        // The call overwrites both edges with the extent of the text, so it gets copies and the
        // table keeps its input.
        short left = c.left, right = c.right;
        EXPECT_EQ(Trace([&] { text.DrawTextJustified(left, right, 30, c.justification, 0, 0, -1); }), c.trace)
            << c.justification;
        EXPECT_EQ(left, c.outLeft) << c.justification;
        EXPECT_EQ(right, c.outRight) << c.justification;
    }
}

// ---- blocks of lines --------------------------------------------------------------------------

TEST_F(SStringDrawTest, MultiLineTextPlacesEachLine)
{
    const int w = fCharWidth;
    const SString text("a\rbbb\rcc");
    auto mt = [](int h, int v) { return "MT " + std::to_string(h) + " " + std::to_string(v); };
    struct Case {
        const char* name;
        short width, justification, ascent;
        std::string trace;
    };
    // The first baseline is the top plus the ascent, 20 + 8 = 28, and each further line is 12
    // lower. A negative ascent uses the line height instead: 20 + 12 = 32. In a box of 6
    // characters, centring "a" leaves 5 characters of space, half on each side. In the box of 2,
    // "bbb" is cut while "cc" fits exactly.
    const Case cases[] = {
        {"width 0 ignores centring", 0, 1, 8,
         mt(10, 28) + "|TD a|CM 151|" + mt(10, 40) + "|TD bbb|CM 151|" + mt(10, 52) + "|TD cc|CM 151"},
        {"negative ascent starts a line lower", 0, 0, -1,
         mt(10, 32) + "|TD a|CM 151|" + mt(10, 44) + "|TD bbb|CM 151|" + mt(10, 56) + "|TD cc|CM 151"},
        {"centred", static_cast<short>(6 * w), 1, 8,
         mt(10 + 5 * w / 2, 28) + "|TD a|CM 151|" + mt(10 + 3 * w / 2, 40) + "|TD bbb|CM 151|" + mt(10 + 2 * w, 52) +
             "|TD cc|CM 151"},
        {"right", static_cast<short>(6 * w), -1, 8,
         mt(10 + 5 * w, 28) + "|TD a|CM 151|" + mt(10 + 3 * w, 40) + "|TD bbb|CM 151|" + mt(10 + 4 * w, 52) +
             "|TD cc|CM 151"},
        {"truncated to the width", static_cast<short>(2 * w), 0, 8,
         mt(10, 28) + "|TD a|CM 151|" + mt(10, 40) + "|TD b\xC9|CM 151|" + mt(10, 52) + "|TD cc|CM 151"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Trace([&] { text.DrawMultiLineText(10, 20, c.width, 12, c.justification, 0, 3, c.ascent, nullptr); }),
                  c.trace)
            << c.name;
    // Empty text records nothing at all, not even a pen move.
    EXPECT_EQ(Trace([&] { SString().DrawMultiLineText(10, 20, 0, 12, 0, 0, 3, 8, nullptr); }), "");
}

TEST_F(SStringDrawTest, MultiLineBackgroundStepsAroundTheLines)
{
    const int w = fCharWidth;
    const RGBColor back{0xEEEE, 0xDDDD, 0xCCCC};
    const SString text("aaaa\rbb");
    auto pt = [](int h, int v) { return " " + std::to_string(h) + "," + std::to_string(v); };
    // Left-aligned, margin 3: boxes run from h - 3 to h + width + 3; the top
    // is 2 above v, the bottom 2 below the last line.
    const int l = 10 - 3, r0 = 10 + 4 * w + 3, r1 = 10 + 2 * w + 3;
    // With 6-pixel characters the left edge is 7 and the right edges are 37 and 25. The path runs
    // down the right side, steps in at 32, where the second line begins, and returns on the left.
    // Six corners make 7 points because the last repeats the first.
    const std::string outline =
        "PP 7" + pt(l, 18) + pt(r0, 18) + pt(r0, 32) + pt(r1, 32) + pt(r1, 46) + pt(l, 46) + pt(l, 18);
    const std::string got =
        Trace([&] { text.DrawMultiLineText(10, 20, 0, 12, 0, 0, 3, 8, &back); });
    // The background is painted before the text, and the colour is back to black in between. Just
    // the start of the trace is compared, up to the first line of text.
    const std::string expectedStart = "XF 61166 56797 52428|" + outline + "|XF 0 0 0|MT 10 28|TD aaaa";
    EXPECT_EQ(got.substr(0, expectedStart.size()), expectedStart) << got;
}

TEST_F(SStringDrawTest, CentredBackgroundStepsOnBothSides)
{
    const RGBColor back{0xEEEE, 0xDDDD, 0xCCCC};
    const SString text("aaaa\rbb");
    const int w = fCharWidth;
    const std::string got = Trace([&] {
        text.DrawMultiLineText(10, 20, static_cast<short>(6 * w), 12, 1, 0, 3, 8, &back);
    });
    // Line 0 starts at 10 + w, line 1 at 10 + 2w: both sides step by w.
    auto pt = [](int h, int v) { return " " + std::to_string(h) + "," + std::to_string(v); };
    // Centred in 6 characters, the lines have 1 and 2 characters of space at the left. With
    // 6-pixel characters the first box runs from 13 to 43 and the second from 19 to 37. The left
    // side now has a step too, which makes eight corners and 9 points.
    const int l0 = 10 + w - 3, r0 = 10 + 5 * w + 3, l1 = 10 + 2 * w - 3, r1 = 10 + 4 * w + 3;
    const std::string outline = "PP 9" + pt(l0, 18) + pt(r0, 18) + pt(r0, 32) + pt(r1, 32) + pt(r1, 46) +
                                pt(l1, 46) + pt(l1, 32) + pt(l0, 32) + pt(l0, 18);
    EXPECT_NE(got.find(outline), std::string::npos) << got;
}

// ---- platform text boxes ------------------------------------------------------------------------

TEST_F(SStringDrawTest, TextBoxDrawsNothingInANarrowBox)
{
    const SString text("Some text");
    // Rect takes top, left, bottom, right, so this box is 4 pixels wide and the next one 5: the
    // narrowest that still gets text.
    text.DrawTextQuartz(Rect{10, 10, 40, 14}, -1, 0);
    EXPECT_EQ(fWorld->CountMarked(), 0);
    text.DrawTextQuartz(Rect{10, 10, 40, 15}, -1, 0);
    EXPECT_GT(fWorld->CountMarked(), 0);
    // Text boxes leave no entry in an open picture, unlike the other drawing calls tested here.
    EXPECT_EQ(Trace([&] { text.DrawTextQuartz(Rect{10, 10, 40, 100}, 0, 0); }), "") << "not recorded";
}

TEST_F(SStringDrawTest, TextBoxTruncatesUnlessAskedToWrap)
{
    const SString text("word word word word word word");
    const Rect box{0, 0, 60, 60};
    // 0 as the second argument gives one truncated line, and -1 wraps the text in the box.
    text.DrawTextQuartz(box, 0, 0);   // one truncated line
    int rowsTruncated = 0, rowsWrapped = 0;
    // Counts the rows of the world that hold some ink. Each pixel has three values, of which the
    // first is tested against white; 200 and 100 are the size of the world made in SetUp.
    auto inkRows = [this] {
        const std::vector<UInt16> p = fWorld->Pixels();
        int rows = 0;
        for (int v = 0; v < 100; ++v) {
            bool ink = false;
            for (int h = 0; h < 200; ++h)
                if (p[(v * 200 + h) * 3] != 0xFFFF) ink = true;
            rows += ink;
        }
        return rows;
    };
    rowsTruncated = inkRows();
    // Without erasing, the rows of the first drawing would be counted again with the second.
    const Rect all = fWorld->Bounds();
    ::EraseRect(&all);
    text.DrawTextQuartz(box, -1, 0);
    rowsWrapped = inkRows();
    EXPECT_GT(rowsTruncated, 0);
    EXPECT_GT(rowsWrapped, rowsTruncated * 2);
}

TEST_F(SStringDrawTest, RotatedTextBoxReadsDownwards)
{
    SString::NewDrawRotated(SString("Rotated text"), Rect{0, 0, 100, 40});
    const std::vector<UInt16> p = fWorld->Pixels();
    // The limits start outside the world, so the first inked pixel sets all four. Without ink
    // bottom stays at -1, and the assertion below stops the test before the sizes are compared.
    int top = 1000, bottom = -1, left = 1000, right = -1;
    for (int v = 0; v < 100; ++v)
        for (int h = 0; h < 200; ++h)
            if (p[(v * 200 + h) * 3] != 0xFFFF) {
                top = std::min(top, v);
                bottom = std::max(bottom, v);
                left = std::min(left, h);
                right = std::max(right, h);
            }
    ASSERT_GE(bottom, 0);
    // Unrotated text is wider than it is high. Ink more than twice as high as wide shows the turn,
    // and right must stay inside the box, which is 40 wide.
    EXPECT_GT(bottom - top, 2 * (right - left));
    EXPECT_LT(right, 40);
}

}  // namespace
