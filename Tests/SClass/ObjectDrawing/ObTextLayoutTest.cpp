/*
 * Lays text out into picture recordings and checks the result in two ways: by scanning the
 * recorded bytes for line entries, and by reading pixels back from an offscreen world. The fixture
 * makes a 400 by 400 world current for each test, and its Record helper runs DrawTextBox and keeps
 * the recording for the parsers. Expected positions are computed from the font metrics of that
 * port, so no font size is wired into the numbers. The later tests turn bitmaps directly, from
 * packed pixels below a byte up to very wide worlds, and check turned text by its ink.
 */
#include "SClass/ObjectDrawing/ObTextLayout.h"

#include "Platform/QuickDraw/QDOffscreen.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// A text line as the recording holds it: moved to (h, v), then drawn.
struct RecordedLine {
    SInt16 h, v;
    std::string text;
};

// The angle is 90 or -90 in each entry, because Rotated drops matches with another value.
struct RecordedRotated {
    SInt16 h, v, angle;
    std::string text;
};

// Tests share the traits in fTraits and the last recording in fLast. Record replaces fLast on each
// call, so whatever is parsed from a recording has to be read before the next Record.
class ObTextLayoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallServiceDoubles();
        const Rect r{0, 0, 400, 400};
        // The caller's port and device are saved before the new world becomes current, so that
        // TearDown can put them back.
        GetGWorld(&fSavedPort, &fSavedDevice);
        NewGWorld(&fWorld, 32, &r, nullptr, nullptr, 0);
        SetGWorld(fWorld, nullptr);
        fTraits = TextTraitsRecord{};
        fTraits.size = 12;
        fTraits.fontNumber = 0;
        fTraits.mode = srcOr;
    }
    void TearDown() override
    {
        // The saved port comes back before the world is disposed, otherwise the current port would
        // be the world just freed.
        SetGWorld(fSavedPort, fSavedDevice);
        DisposeGWorld(fWorld);
    }

    // Lays text out into a new recording; answers the recording's bytes.
    std::string Record(const std::string& text, Rect box, bool wrap, Rect& used, bool draw = true,
                       ERotation rotation = kRotationNone)
    {
        // A fresh Pic for each call keeps earlier entries out of the bytes. The inner scope ends
        // the StPicOpen before the record is copied.
        fLast = std::make_unique<Pic>("layout");
        {
            Rect frame{0, 0, 400, 400};
            StPicOpen open(fLast.get(), frame);
            DrawTextBox(SString(text.c_str()), box, fTraits, wrap, used, draw, true, false, rotation);
        }
        return std::string(fLast->GetRecord().Data(), size_t(fLast->GetRecord().Length()));
    }
    // Finds each "TD" that directly follows an "MT" h v entry. Counted from the position of "TD",
    // "MT" lies at -6, h at -4, v at -2, the length at +2 and the text at +4.
    static std::vector<RecordedLine> Lines(const std::string& rec)
    {
        std::vector<RecordedLine> lines;
        for (size_t at = rec.find("TD"); at != std::string::npos; at = rec.find("TD", at + 1)) {
            // The two letters can also turn up by chance inside other data. A match too near the
            // start, without "MT" before it or without room for a length is passed over, and the
            // search goes on one byte later.
            if (at < 6 || rec.compare(at - 6, 2, "MT") != 0 || at + 4 > rec.size()) continue;
            SInt16 h, v, n;
            // The values are copied out bytewise because they may lie at odd offsets in the
            // string.
            std::memcpy(&h, rec.data() + at - 4, 2);
            std::memcpy(&v, rec.data() + at - 2, 2);
            std::memcpy(&n, rec.data() + at + 2, 2);
            if (n < 0 || at + 4 + size_t(n) > rec.size()) continue;
            lines.push_back({h, v, rec.substr(at + 4, size_t(n))});
            // Steps to the last byte of the text, so that the loop's at + 1 starts just behind it
            // and a "TD" within the text is not taken for an entry. With "TD" at 6 and five
            // characters, the text fills 10 to 14, at becomes 14 and the search resumes at 15.
            at += 3 + size_t(n);
        }
        return lines;
    }
    // "CR" h v angle flip traits length text, read back from the last recording.
    std::vector<RecordedRotated> Rotated(const std::string& rec)
    {
        std::vector<RecordedRotated> out;
        for (size_t at = rec.find("CR"); at != std::string::npos; at = rec.find("CR", at + 1)) {
            // The fields are read through the Pic's own stream, not from rec, so rec has to be the
            // bytes of the current fLast. Moving the read position here is what ties the two
            // together.
            fLast->fPosition = SInt32(at + 2);
            SInt16 h, v, angle, flip;
            TextTraitsRecord traits{};
            // Starts negative so that a length which was never read fails the check below.
            SInt32 n = -1;
            *fLast >> h >> v >> angle >> flip >> traits >> n;
            if ((angle != 90 && angle != -90) || n < 0 || size_t(fLast->fPosition) + size_t(n) > rec.size()) continue;
            out.push_back({h, v, angle, rec.substr(size_t(fLast->fPosition), size_t(n))});
            // The stream now stands at the start of the text. One less than its end lets the
            // loop's at + 1 continue right behind it.
            at = size_t(fLast->fPosition) + size_t(n) - 1;
        }
        return out;
    }
    // Puts the font, size and plain face of fTraits into the current port before asking for its
    // metrics. The port keeps those settings, and Width measures with whatever the port holds at
    // that time.
    FontInfo Metrics()
    {
        FontInfo info{};
        ::TextFont(fTraits.fontNumber);
        ::TextSize(fTraits.size);
        ::TextFace(0);
        GetFontInfo(&info);
        return info;
    }
    static SInt32 Width(const std::string& s) { return ::TextWidth(s.data(), 0, SInt16(s.size())); }

    TextTraitsRecord fTraits{};
    std::unique_ptr<Pic> fLast;
    GWorldPtr fWorld = nullptr;
    CGrafPtr fSavedPort = nullptr;
    GDHandle fSavedDevice = nullptr;
};

TEST_F(ObTextLayoutTest, EmptyTextAndMeasuringLeaveTheRecordingAlone)
{
    // Four different values, so that a write to the rectangle by the empty text would show.
    Rect used{1, 2, 3, 4};
    Pic pic("layout");
    Rect frame{0, 0, 100, 100};
    {
        StPicOpen open(&pic, frame);
        // Taken once the recording is open, so that anything written by the opening itself is not
        // counted against the calls below.
        const SString before = pic.GetRecord();
        DrawTextBox(SString(""), Rect{0, 0, 50, 50}, fTraits, true, used, true, true, false, kRotationNone);
        EXPECT_EQ(used, (Rect{1, 2, 3, 4}));
        EXPECT_TRUE(pic.GetRecord().IsEqual(before)) << "an empty text records nothing";

        Rect measured{};
        DrawTextBox(SString("one two three"), Rect{0, 0, 50, 50}, fTraits, true, measured, false, true, false,
                    kRotationNone);
        EXPECT_TRUE(pic.GetRecord().IsEqual(before)) << "measuring records nothing";
        // The same call with drawing on has to answer the rectangle that measuring gave, since
        // callers may size things from a measurement first.
        Rect drawn{};
        DrawTextBox(SString("one two three"), Rect{0, 0, 50, 50}, fTraits, true, drawn, true, true, false,
                    kRotationNone);
        EXPECT_EQ(measured, drawn);
    }
}

TEST_F(ObTextLayoutTest, WrappedLinesFollowEachOtherAndFitTheBox)
{
    const FontInfo fi = Metrics();
    const SInt16 lineHeight = SInt16(fi.ascent + fi.leading + fi.descent);
    const std::string text = "alpha beta gamma delta epsilon zeta eta theta";
    // Rect takes top, left, bottom, right. The width is that of the first three words plus two
    // pixels, so the first line must break after "gamma".
    const Rect box{10, 20, 390, SInt16(20 + Width("alpha beta gamma") + 2)};
    Rect used{};
    const auto lines = Lines(Record(text, box, true, used));
    ASSERT_GE(lines.size(), 3u);
    std::string joined;
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lines[i].h, box.left);
        // This comes to the box's top plus the ascent for the first line, and one line height more
        // for each further one. With ascent 12, leading 1 and descent 3 the line height is 16, and
        // a top of 10 gives 10 - 1 + 16 - 3 = 22, then 38.
        EXPECT_EQ(lines[i].v, box.top - fi.leading + lineHeight * SInt16(i + 1) - fi.descent);
        std::string visible = lines[i].text;   // a breaking space may hang past the edge
        while (!visible.empty() && visible.back() == ' ') visible.pop_back();
        EXPECT_LE(Width(visible), box.right - box.left);
        joined += lines[i].text;
    }
    EXPECT_EQ(lines[0].text.substr(0, 16), "alpha beta gamma");
    // Spaces are taken out of both sides because a space at a break may or may not be part of the
    // drawn line; only the words and their order count.
    std::string spaceless = text;
    std::erase(spaceless, ' ');
    std::erase(joined, ' ');
    EXPECT_EQ(joined, spaceless) << "every word is drawn once";
    EXPECT_EQ(used.top, box.top);
    // The used bottom lies two descents below the last baseline. With the metrics 12, 1 and 3 and
    // three lines it is 10 - 1 + 48 + 3 = 60, where the last baseline is 54.
    EXPECT_EQ(used.bottom, box.top - fi.leading + lineHeight * SInt16(lines.size()) + fi.descent);

    // A first word wider than the box still advances, a character at least per line.
    const auto narrow = Lines(Record("abcdefgh", Rect{0, 0, 390, 3}, true, used));
    EXPECT_GE(narrow.size(), 2u);
}

TEST_F(ObTextLayoutTest, UnwrappedParagraphsAreTruncatedWithAnEllipsis)
{
    const Rect box{0, 0, 200, 60};
    Rect used{};
    const auto lines = Lines(Record("a fairly long line of text\rshort", box, false, used));
    ASSERT_EQ(lines.size(), 2u);
    // 0xC9 is the ellipsis in the Mac Roman character set. The width check that follows includes
    // it, so room for it has to be found within the 60 pixels.
    EXPECT_EQ(lines[0].text.back(), '\xC9');
    EXPECT_LE(Width(lines[0].text), 60);
    EXPECT_EQ(lines[1].text, "short");
}

TEST_F(ObTextLayoutTest, ParagraphsTakeALineEachEvenWhenEmpty)
{
    const FontInfo fi = Metrics();
    const SInt16 lineHeight = SInt16(fi.ascent + fi.leading + fi.descent);
    const Rect box{0, 0, 300, 300};
    struct Case {
        const char* text;
        int lines;
    } cases[] = {{"one", 1}, {"one\rtwo", 2}, {"one\r\rtwo", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Rect used{};
        // Only measures: with no lines recorded, the used bottom is what tells how many line
        // heights were spent. An empty paragraph between two returns costs a full one.
        Record(c.text, box, true, used, false);
        EXPECT_EQ(used.bottom, -fi.leading + lineHeight * c.lines + fi.descent);
    }
}

TEST_F(ObTextLayoutTest, JustificationPlacesEachLine)
{
    // The box runs from 100 to 200 across. For a word 41 wide, 0 and -2 start it at 100, -1 at
    // 159, and 1 at 150 - 20 = 130, the half width being rounded down.
    const Rect box{0, 100, 300, 200};
    const std::string word = "middle";
    const SInt32 w = Width(word);
    struct Case {
        SInt16 justification;
        SInt32 left;
    } cases[] = {{0, 100}, {-2, 100}, {-1, 200 - w}, {1, 150 - w / 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.justification);
        fTraits.justification = c.justification;
        Rect used{};
        const auto lines = Lines(Record(word, box, true, used));
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].h, c.left);
        EXPECT_EQ(used.left, c.left);
    }
    // Centred lines of different widths keep the used rectangle about the centre.
    fTraits.justification = 1;
    // The widest line is neither first nor last here, so the rectangle has to cover all lines and
    // not just one end of the text. Left plus right is twice the centre, 100 for this box, with
    // one pixel allowed for rounding.
    Rect used{};
    Record("a\rmuch wider line\rmid", Rect{0, 0, 300, 100}, true, used, false);
    EXPECT_LE(std::abs((used.left + used.right) - 100), 1);

    // FindTextPosition directly: a box 0-100 and a text of width w.
    struct PosCase {
        SInt16 justification, a, b;
    } pos[] = {{0, 0, SInt16(w)}, {1, SInt16(50 - w / 2), SInt16(50 + w / 2)}, {-1, SInt16(100 - w), 100}};
    for (const auto& c : pos) {
        // Both values go in as the edges of the box and come back as the edges of the text.
        // Centred text is placed by half widths on either side of 50, so a width of 41 gives 30 to
        // 70, one pixel less than the text.
        SInt16 a = 0, b = 100;
        FindTextPosition(SString(word.c_str()), c.justification, a, b, 0, SInt32(word.size()));
        EXPECT_EQ(a, c.a);
        EXPECT_EQ(b, c.b);
    }
}

// Left turns clockwise: lines run down the box from its right edge leftwards,
// each recorded at (its right side + descent, the end of its extent), angle
// 90. Right turns counter-clockwise: lines run up the box from its left edge
// rightwards, each at (its right side - descent, the start of its extent),
// angle -90.
TEST_F(ObTextLayoutTest, RotatedLinesAreRecordedOnceWhereTheirLinesRun)
{
    const FontInfo fi = Metrics();
    const SInt32 lineHeight = fi.ascent + fi.leading + fi.descent;
    // Top 10, left 20, bottom 310, right 220. Hence the 160 below as the vertical middle, and 219
    // and 21 as the right and left edges moved in by one pixel.
    const Rect box{10, 20, 310, 220};
    const std::vector<std::string> words = {"up", "downwards"};
    for (ERotation rotation : {kRotationLeft, kRotationRight})
        for (SInt16 justification : {SInt16(0), SInt16(-1), SInt16(1)}) {
            SCOPED_TRACE(testing::Message() << "rotation " << int(rotation) << " justification " << justification);
            fTraits.justification = justification;
            const bool left = rotation == kRotationLeft;
            Rect used{};
            const std::string rec = Record(words[0] + "\r" + words[1], box, true, used, true, rotation);
            const auto rotated = Rotated(rec);
            ASSERT_EQ(rotated.size(), 2u);
            EXPECT_TRUE(Lines(rec).empty()) << "no plain text beside the rotated entries";
            EXPECT_EQ(rec.find("CM"), std::string::npos) << "no comments: the entry stands for them";
            // The edge where lines begin or end under this justification: the middle when centred,
            // 310 for left turned -1 or right turned 0, otherwise 10. The loop widens top and
            // bottom from there by each line's extent.
            SInt32 top = justification == 1 ? 160 : (justification == -1) == left ? 310 : 10;
            SInt32 bottom = top;
            for (size_t k = 0; k < 2; ++k) {
                const SInt32 w = Width(words[k]);
                EXPECT_EQ(rotated[k].text, words[k]);
                EXPECT_EQ(rotated[k].angle, left ? 90 : -90);
                SInt32 a, b;   // the extent: its start, then its end
                if (left) {
                    a = justification == 1 ? 160 - w / 2 : justification == -1 ? 310 - w : 10;
                    b = justification == 1 ? 160 + w / 2 : a + w;
                    // With ascent 12, leading 1 and descent 3, the lines stand at 223 and 207:
                    // each next line is one line height further left.
                    EXPECT_EQ(rotated[k].h, 219 + fi.leading + fi.descent - SInt32(k) * lineHeight);
                    EXPECT_EQ(rotated[k].v, b);
                } else {
                    a = justification == 1 ? 160 + w / 2 : justification == -1 ? 10 + w : 310;
                    b = justification == 1 ? 160 - w / 2 : a - w;
                    // With the same metrics the lines stand at 33 and 49, moving right. The
                    // recorded v is the larger end of the extent for both turns, which is b for
                    // left and a for right.
                    EXPECT_EQ(rotated[k].h, 21 - fi.leading + SInt32(k + 1) * lineHeight - fi.descent);
                    EXPECT_EQ(rotated[k].v, a);
                }
                top = std::min({top, a, b});
                bottom = std::max({bottom, a, b});
            }
            EXPECT_EQ(used.top, top);
            EXPECT_EQ(used.bottom, bottom);
            if (left) {
                EXPECT_EQ(used.right, 219);
                // Mirrors the used bottom of unturned text across the box. With the same metrics
                // two lines reach from 219 down to 219 + 1 - 32 - 3 = 185, and for the other turn
                // from 21 to 55.
                EXPECT_EQ(used.left, 219 + fi.leading - 2 * lineHeight - fi.descent);
            } else {
                EXPECT_EQ(used.left, 21);
                EXPECT_EQ(used.right, 21 - fi.leading + 2 * lineHeight + fi.descent);
            }
            // Exact, with no pixel of tolerance, because both ends are set off from 160 by the
            // same rounded half width.
            if (justification == 1) {
                EXPECT_EQ(used.top + used.bottom, 320) << "centred about the box's middle";
            }
            // Measuring gives the same rectangle.
            Rect measured{};
            Record(words[0] + "\r" + words[1], box, true, measured, false, rotation);
            EXPECT_EQ(measured, used);
        }
}

// Centred text keeps the used rectangle symmetric about the box's centre
// line, whichever way it runs.
TEST_F(ObTextLayoutTest, CentredTextUsesARectangleSymmetricAboutTheCentre)
{
    fTraits.justification = 1;
    // The rotated boxes have their sides swapped, so that in each case the lines have 100 pixels
    // to run in and the centre lies at 50.
    struct Case {
        ERotation rotation;
        Rect box;
    } cases[] = {{kRotationNone, Rect{0, 0, 300, 100}}, {kRotationLeft, Rect{0, 0, 100, 300}},
                 {kRotationRight, Rect{0, 0, 100, 300}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.rotation));
        Rect used{};
        Record("a\rmuch wider line\rmid", c.box, true, used, true, c.rotation);
        if (c.rotation == kRotationNone)
            EXPECT_LE(std::abs((used.left + used.right) - 100), 1);
        else
            EXPECT_LE(std::abs((used.top + used.bottom) - 100), 1);
    }
}

// A picture of rotated text plays back as it was drawn: the turned text in
// its box, reading the way it turns (a run of tall glyphs first), and the
// text clipped away for other devices shows nowhere.
TEST_F(ObTextLayoutTest, RotatedTextPlaysBackFromItsPicture)
{
    fTraits.size = 18;
    const Rect frame{0, 0, 200, 100}, box{10, 30, 190, 70};
    for (ERotation rotation : {kRotationLeft, kRotationRight}) {
        SCOPED_TRACE(int(rotation));
        Rect used{};
        std::unique_ptr<Pic> pic(DrawTextBoxPic(SString("llllllll........"), frame, box, fTraits, true, used, 1,
                                                rotation, nullptr, nullptr));
        // The playback has to land in the world whose pixels are read, whatever port is current
        // after the picture was made.
        SetGWorld(fWorld, nullptr);
        const Rect all{0, 0, 400, 400};
        EraseRect(&all);
        pic->Draw(nullptr);
        int left = 400, right = -1, top = 400, bottom = -1;
        std::vector<std::pair<int, int>> ink;
        for (SInt16 y = 0; y < 400; ++y)
            for (SInt16 x = 0; x < 400; ++x) {
                RGBColor c;
                GetCPixel(x, y, &c);
                if (c.red > 0x8000) continue;
                ink.emplace_back(x, y);
                left = std::min<int>(left, x);
                right = std::max<int>(right, x);
                top = std::min<int>(top, y);
                bottom = std::max<int>(bottom, y);
            }
        // Stops here if there is too little ink, since the extremes would then still hold their
        // starting values and the checks below would mean nothing.
        ASSERT_GT(ink.size(), 30u);
        EXPECT_GE(left, box.left);
        EXPECT_LT(right, box.right);
        EXPECT_GE(top, box.top - 1);
        EXPECT_LE(bottom, box.bottom);
        // Once turned, a glyph's height lies across the page. The half holding the tall letters
        // therefore spreads wider in x than the half holding the dots, which tells which end the
        // text starts from.
        const int middle = (top + bottom) / 2;
        int lo[2] = {400, 400}, hi[2] = {-1, -1};
        for (auto [x, y] : ink) {
            const int half = y <= middle ? 0 : 1;
            lo[half] = std::min(lo[half], x);
            hi[half] = std::max(hi[half], x);
        }
        const int topSpread = hi[0] - lo[0], bottomSpread = hi[1] - lo[1];
        if (rotation == kRotationLeft)
            EXPECT_GT(topSpread, bottomSpread + 2) << "clockwise: starts at the top";
        else
            EXPECT_GT(bottomSpread, topSpread + 2) << "counter-clockwise: starts at the bottom";
    }
}

// A pixel map over memory of ours, for pixel sizes the worlds do not make.
struct TestPixMap {
    TestPixMap(SInt16 bits, SInt16 w, SInt16 h)
    {
        map.pixelSize = bits;
        // The high bit marks a pixel map rather than a plain bitmap. Rows are rounded up to four
        // bytes: 5 pixels of 4 bits are 20 bits, so one group of 32 bits. The 0x3FFF mask used to
        // read it back suits only small maps like these.
        map.rowBytes = SInt16(0x8000 | (((w * bits + 31) / 32) * 4));
        map.bounds = Rect{0, 0, h, w};
        bytes.assign(size_t((map.rowBytes & 0x3FFF) * h), 0);
        map.baseAddr = reinterpret_cast<Ptr>(bytes.data());
        // The object points into itself here and through baseAddr, so a copy would still refer to
        // the original's map and memory.
        ptr = &map;
    }
    // Pixels fill a byte from its high bits down. At 2 bits, column 5 lies in byte 1 as its second
    // pixel and is shifted down by 8 - 2 * 2 = 4. This holds for sizes that divide 8.
    UInt32 Get(SInt32 row, SInt32 col) const
    {
        const SInt32 rb = map.rowBytes & 0x3FFF, per = 8 / map.pixelSize;
        const UInt8 b = bytes[size_t(row * rb + col / per)];
        return (b >> (8 - map.pixelSize * (col % per + 1))) & ((1u << map.pixelSize) - 1);
    }
    // Clears the pixel's bits before setting them, leaving its neighbours alone. The value must
    // fit the pixel size, or it would spill into the pixel beside it.
    void Set(SInt32 row, SInt32 col, UInt32 v)
    {
        const SInt32 rb = map.rowBytes & 0x3FFF, per = 8 / map.pixelSize;
        const int shift = 8 - map.pixelSize * (col % per + 1);
        UInt8& b = bytes[size_t(row * rb + col / per)];
        b = UInt8((b & ~(((1u << map.pixelSize) - 1) << shift)) | (v << shift));
    }
    PixMapHandle Handle() { return &ptr; }
    PixMap map{};
    PixMapPtr ptr;
    std::vector<UInt8> bytes;
};

TEST_F(ObTextLayoutTest, RotateBitmapTurnsSubBytePixelsOneByOne)
{
    for (SInt16 bits : {SInt16(1), SInt16(2), SInt16(4)}) {
        SCOPED_TRACE(bits);
        // Three pixels to a turned row take 3, 6 or 12 bits, so at each depth the row ends within
        // a byte and leaves bits over to check.
        const SInt16 w = 5, h = 3;
        TestPixMap src(bits, w, h), left(bits, h, w), right(bits, h, w), back(bits, w, h);
        const UInt32 top = (1u << bits) - 1;
        for (SInt32 i = 0; i < h; ++i)
            for (SInt32 j = 0; j < w; ++j) src.Set(i, j, UInt32(i * w + j) % (top + 1));
        // Bits around the target pixels survive.
        std::fill(left.bytes.begin(), left.bytes.end(), UInt8(0xFF));
        for (SInt32 i = 0; i < h; ++i)
            for (SInt32 j = 0; j < w; ++j) left.Set(j, h - 1 - i, 0);
        const Rect area{0, 0, h, w};
        RotateBitmap(kRotationLeft, &area, src.Handle(), left.Handle());
        RotateBitmap(kRotationRight, &area, src.Handle(), right.Handle());
        for (SInt32 i = 0; i < h; ++i)
            for (SInt32 j = 0; j < w; ++j) {
                // Source row 0, column 4 goes to row 4, column 2 when turned left, and to row 0,
                // column 0 when turned right.
                EXPECT_EQ(left.Get(j, h - 1 - i), src.Get(i, j));
                EXPECT_EQ(right.Get(w - 1 - j, i), src.Get(i, j));
            }
        // The bits after a row's last pixel in its byte, and the padding bytes, keep their ones.
        const SInt32 usedBits = h * bits;
        // A mask of the low bits behind the last pixel: 3 used bits give 31, 6 give 3, and 12 give
        // 15 in the second byte.
        const UInt8 spare = UInt8((1u << (8 - usedBits % 8)) - 1);
        for (SInt32 row = 0; row < w; ++row) {
            const UInt8 b = left.bytes[size_t(row * (left.map.rowBytes & 0x3FFF) + usedBits / 8)];
            EXPECT_EQ(b & spare, spare) << "row " << row;
        }
        EXPECT_EQ(left.bytes.back(), 0xFF);
        const Rect turned{0, 0, w, h};
        // A right turn over the turned bounds undoes the left one, so the source has to come back
        // pixel for pixel.
        RotateBitmap(kRotationRight, &turned, left.Handle(), back.Handle());
        for (SInt32 i = 0; i < h; ++i)
            for (SInt32 j = 0; j < w; ++j) EXPECT_EQ(back.Get(i, j), src.Get(i, j));
    }
}

// Worlds wider than 4,095 pixels of 32 bits have rows of 16,384 bytes and more.
TEST_F(ObTextLayoutTest, RotateBitmapUsesTheFullRowBytesOfWideWorlds)
{
    // A row of 5000 pixels of 32 bits takes 20,000 bytes. Cut to 14 bits that would be 3,616, and
    // pixels would be fetched from the wrong rows.
    const SInt16 w = 5000, h = 3;
    GWorldPtr wide = nullptr, tall = nullptr, back = nullptr;
    const Rect wideBounds{0, 0, h, w}, tallBounds{0, 0, w, h};
    ASSERT_EQ(NewGWorld(&wide, 32, &wideBounds, nullptr, nullptr, 0), noErr);
    ASSERT_EQ(NewGWorld(&tall, 32, &tallBounds, nullptr, nullptr, 0), noErr);
    ASSERT_EQ(NewGWorld(&back, 32, &wideBounds, nullptr, nullptr, 0), noErr);
    ASSERT_GE(GetPixRowBytes(GetGWorldPixMap(wide)), 20000);
    SetGWorld(wide, nullptr);
    const RGBColor red{0xFFFF, 0, 0}, blue{0, 0, 0xFFFF}, green{0, 0xFFFF, 0};
    // The marks sit at the far end of the last row, at the start of a middle row and beyond column
    // 4,095 in the first, so wrong row lengths show in several places.
    SetCPixel(4999, 2, &red);
    SetCPixel(0, 1, &blue);
    SetCPixel(4500, 0, &green);
    RotateBitmap(kRotationLeft, &wideBounds, GetGWorldPixMap(wide), GetGWorldPixMap(tall));
    RotateBitmap(kRotationRight, &tallBounds, GetGWorldPixMap(tall), GetGWorldPixMap(back));
    RGBColor c;
    SetGWorld(tall, nullptr);
    GetCPixel(0, 4999, &c);   // row 4999, column h - 1 - 2
    EXPECT_EQ(c.red, 0xFFFF);
    EXPECT_EQ(c.blue, 0);
    GetCPixel(1, 0, &c);
    EXPECT_EQ(c.blue, 0xFFFF);
    GetCPixel(2, 4500, &c);
    EXPECT_EQ(c.green, 0xFFFF);
    SetGWorld(back, nullptr);
    for (auto [h0, v0, colour] : {std::tuple{4999, 2, red}, {0, 1, blue}, {4500, 0, green}}) {
        GetCPixel(SInt16(h0), SInt16(v0), &c);
        EXPECT_TRUE(c.red == colour.red && c.green == colour.green && c.blue == colour.blue) << h0;
    }
    // The world back is still current and must not be when it is disposed.
    SetGWorld(fWorld, nullptr);
    DisposeGWorld(wide);
    DisposeGWorld(tall);
    DisposeGWorld(back);
}

TEST_F(ObTextLayoutTest, TurnedTextDrawsItsBitmapInsideItsAreaAndRecordsNothing)
{
    const FontInfo fi = Metrics();
    const SString text("Turned");
    const SInt32 w = Width("Turned");
    for (SInt16 angle : {SInt16(90), SInt16(-90)}) {
        SCOPED_TRACE(angle);
        Rect all{0, 0, 400, 400};
        SetGWorld(fWorld, nullptr);
        EraseRect(&all);
        Pic pic("turned");
        std::string before, after;
        {
            StPicOpen open(&pic, all);
            before = std::string(pic.GetRecord().Data(), size_t(pic.GetRecord().Length()));
            SetGWorld(fWorld, nullptr);   // draw where the pixels can be seen
            PicDrawRotatedText(200, 300, angle, 0, text, fTraits);
            after = std::string(pic.GetRecord().Data(), size_t(pic.GetRecord().Length()));
        }
        EXPECT_EQ(after, before) << "the caller's record stands for the turned text";
        // The baseline where a device turning the text about its start has
        // it: one line height left of h turning clockwise (90), along h
        // turning counter-clockwise (-90).
        const SInt16 lineHeight = SInt16(fi.ascent + fi.leading + fi.descent);
        const SInt16 baseline = angle > 0 ? SInt16(200 - lineHeight) : SInt16(200);
        // Turned clockwise, the ascent points right of the baseline; turned the other way, it
        // points left. With line height 16, ascent 12 and descent 3, the area spans 181 to 196 for
        // 90 and 188 to 203 for -90. Both end at 300 downwards.
        const Rect area = angle > 0 ? Rect{SInt16(300 - w), SInt16(baseline - fi.descent), 300,
                                           SInt16(baseline + fi.ascent)}
                                    : Rect{SInt16(300 - w), SInt16(baseline - fi.ascent), 300,
                                           SInt16(baseline + fi.descent)};
        SetGWorld(fWorld, nullptr);
        int inside = 0, outside = 0;
        for (SInt16 y = 0; y < 400; ++y)
            for (SInt16 x = 0; x < 400; ++x) {
                RGBColor c;
                GetCPixel(x, y, &c);
                if (c.red > 0x8000) continue;
                // Point takes v before h, hence y first.
                const Point p{y, x};
                (PtInRect(p, &area) ? inside : outside)++;
            }
        EXPECT_GT(inside, 20);
        EXPECT_EQ(outside, 0) << "the text clipped away shows nowhere";
    }
}

}  // namespace
