// The SVG rendering of picture records: the document's bytes for the small
// cases, and real readers (QXmlStreamReader, xmllint, rsvg-convert) on a
// picture that holds every kind of entry.
#include "SClass/Utilities/SPicGraphics.h"

#include "Platform/Framework/LException.h"
#include "Platform/QuickDraw/QDOffscreen.h"
#include "Platform/QuickDraw/QDPicture.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/Strings/SStringTable.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Tests/Support/ExternalTools.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <QtCore/QXmlStreamReader>
#include <QtGui/QImage>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Lines of the document end in a carriage return, not a newline. The prefix stops before the
// viewBox, the first part that depends on the frame.
const char* const kSVGRootPrefix =
    "<?xml version=\"1.0\" standalone=\"no\"?>\r"
    "<svg version=\"1.1\" baseProfile=\"full\" xmlns=\"http://www.w3.org/2000/svg\" "
    "xmlns:xlink=\"http://www.w3.org/1999/xlink\" xmlns:ev=\"http://www.w3.org/2001/xml-events\" ";

// Renders the record and returns the bytes. Without a table from the caller the images go to a
// local one that is dropped, so tests interested in separate images must pass their own.
std::string SvgOf(SPicGraphObject& rec, Rect frame, bool separate = false, SStringTable* images = nullptr)
{
    SStringTable own;
    SString out("old text");   // replaced
    rec.RenderAsSVG(frame, out, separate, images != nullptr ? *images : own);
    // Built from pointer and length, so the result does not end early at a zero byte.
    return std::string(out.Data(), static_cast<size_t>(out.Length()));
}

// Titles have a 32-bit length, unlike drawn text, whose count has 16 bits. An empty title is just
// a zero length.
void PutTitled(SPicGraphObject& rec, UInt16 code, const char* title)
{
    rec.PutCode(code);
    const SInt32 n = static_cast<SInt32>(std::strlen(title));
    rec << n;
    rec.PutBytes(title, n);
}

// The frame stands between the code and the title, so PutTitled cannot serve here. The zero is the
// length of an empty title.
void PutOpen(SPicGraphObject& rec, Rect r)
{
    rec.PutCode(spg_openPict);
    rec << r << SInt32{0};
}

// Also used for arcs, where the caller must add the two angles right after it to complete the
// entry.
void PutRect(SPicGraphObject& rec, UInt16 code, Rect r)
{
    rec.PutCode(code);
    rec << r;
}

void PutColor(SPicGraphObject& rec, RGBColor c)
{
    rec.PutCode(spg_foreColor);
    rec << c;
}

void PutText(SPicGraphObject& rec, const char* text)
{
    const SInt16 n = static_cast<SInt16>(std::strlen(text));
    rec.PutCode(spg_drawText);
    rec << n;
    rec.PutBytes(text, n);
}

// The bounding rectangle is left empty on purpose of the format only: the expected outlines come
// from the points alone.
void PutPoly(SPicGraphObject& rec, UInt16 code, std::initializer_list<std::pair<SInt16, SInt16>> points)
{
    rec.PutCode(code);
    rec << static_cast<SInt16>(points.size()) << Rect{0, 0, 0, 0};
    for (auto [h, v] : points) rec.PutHV(h, v);
}

// The first point is written again at the end to close the outline, and the count includes it:
// three points are stored as 4. The list must not be empty, since its first element is read.
void PutTint(SPicGraphObject& rec, RGBColor c, std::initializer_list<std::pair<SInt16, SInt16>> points)
{
    rec.PutCode(spg_tintPolygon);
    rec << c << static_cast<SInt32>(points.size() + 1);
    for (auto [h, v] : points) rec.PutHV(h, v);
    rec.PutHV(points.begin()->first, points.begin()->second);
}

// The nested record goes in as its length and raw bytes, followed by an end code. The inner record
// should carry its own opening and closing entries, because its frame supplies the scale.
void PutEmbedded(SPicGraphObject& rec, Rect at, SPicGraphObject& inner)
{
    rec.PutCode(spg_embeddedPic);
    rec << at << inner.GetRecord().Length();
    rec.PutBytes(inner.GetRecord().Data(), inner.GetRecord().Length());
    rec.PutCode(spg_embeddedPicEnd);
}

// Rectangles are top, left, bottom, right, so the height comes before the width in the source
// bounds. After one byte and one colour follow exactly w * h pixels, all of the same fill.
void PutBitmap(SPicGraphObject& rec, Rect dst, int w, int h, RGBColor fill)
{
    rec.PutCode(spg_bitmap);
    rec << Rect{0, 0, static_cast<SInt16>(h), static_cast<SInt16>(w)} << dst << UInt8{0}
        << RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
    for (int i = 0; i < w * h; ++i) rec << fill;
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Parses the whole document; answers the error text, empty when well-formed.
std::string QtXmlError(const std::string& svg)
{
    // atEnd also becomes true after an error, so the loop stops at the first fault and the reader
    // still knows its text.
    QXmlStreamReader reader(QByteArray(svg.data(), static_cast<qsizetype>(svg.size())));
    while (!reader.atEnd()) reader.readNext();
    return reader.hasError() ? reader.errorString().toStdString() : std::string();
}

}  // namespace

TEST(SPicGraphicsSVG, EmptyRecordGivesTheRootOnly)
{
    SPicGraphObject rec;
    // Only the size of the frame shows in the root: 120 - 20 = 100 wide and 60 - 10 = 50 high. Its
    // corner at 20,10 leaves no trace.
    EXPECT_EQ(SvgOf(rec, Rect{10, 20, 60, 120}),
              std::string(kSVGRootPrefix) +
                  "viewBox=\"0 0 100 50\" x=\"0px\" y=\"0px\" width=\"100px\" height=\"50px\" />\r");
}

TEST(SPicGraphicsSVG, EntriesBecomeTheirElements)
{
    // Each case fills a fresh record and names parts the document must contain and parts it must
    // not contain. Unlike the PDF table, the order of the parts is not checked.
    struct Case {
        const char* what;
        std::function<void(SPicGraphObject&)> record;
        std::vector<std::string> expected;
        std::vector<std::string> absent;
    };
    const Case cases[] = {
        {"framed rectangle",
         [](SPicGraphObject& r) {
             PutColor(r, {65535, 32768, 0});
             // Top 10, left 20, bottom 30, right 60 becomes x 20, y 10, width 40, height 20. SVG
             // grows downwards like the record, so nothing is flipped. The 16-bit component 32768
             // becomes 128.
             PutRect(r, spg_frameRect, {10, 20, 30, 60});
         },
         {"<rect x=\"20\" y=\"10\" width=\"40\" height=\"20\" stroke-width=\"1\" stroke=\"rgb(255,128,0)\" fill=\"none\" />"},
         {}},
        {"painted rectangle",
         [](SPicGraphObject& r) {
             PutColor(r, {0, 0, 65535});
             PutRect(r, spg_paintRect, {1, 2, 3, 4});
         },
         {"<rect x=\"2\" y=\"1\" width=\"2\" height=\"2\" stroke-width=\"1\" stroke=\"none\" fill=\"rgb(0,0,255)\" />"},
         {}},
        {"tint",
         [](SPicGraphObject& r) { PutTint(r, {65535, 0, 0}, {{0, 0}, {10, 0}, {10, 10}}); },
         {"<polygon points=\"0,0 10,0 10,10 0,0 \" stroke-width=\"1\" stroke=\"none\" fill=\"rgb(255,0,0)\" "
          "fill-opacity=\"0.25\" />"},
         {}},
        {"framed polygon",
         [](SPicGraphObject& r) { PutPoly(r, spg_framePoly, {{1, 2}, {3, 4}, {5, 2}}); },
         {"<polygon points=\"1,2 3,4 5,2 \" stroke-width=\"1\" stroke=\"rgb(0,0,0)\" fill=\"none\" />"},
         {}},
        {"path",
         [](SPicGraphObject& r) {
             // Between the start and end entries, moves and lines gather in one path element: M
             // and L are absolute, l is relative. No separate line element may appear.
             r.PutCode(spg_InitiatePath);
             r.PutCode(spg_spgMoveTo); r.PutHV(1, 2);
             r.PutCode(spg_LineTo); r.PutHV(3, 4);
             r.PutCode(spg_Line); r.PutHV(5, 6);
             r.PutCode(spg_EndPath);
         },
         {"<path stroke-width=\"1\" stroke=\"rgb(0,0,0)\" fill=\"none\" d=\"M1 2L3 4l5 6\" />"},
         {"<line"}},
        {"lines without a path",
         [](SPicGraphObject& r) {
             r.PutCode(spg_spgMoveTo); r.PutHV(1, 2);
             r.PutCode(spg_LineTo); r.PutHV(3, 4);
             // Without a path each line is its own element and starts at the pen. The relative
             // line runs from 3,4 to 3 + 5 = 8 and 4 + 6 = 10.
             r.PutCode(spg_Line); r.PutHV(5, 6);
         },
         {"<line x1=\"1\" y1=\"2\" x2=\"3\" y2=\"4\" stroke-width=\"1\" stroke=\"rgb(0,0,0)\" />",
          "<line x1=\"3\" y1=\"4\" x2=\"8\" y2=\"10\" stroke-width=\"1\" stroke=\"rgb(0,0,0)\" />"},
         {"<path"}},
        {"text signs",
         [](SPicGraphObject& r) {
             r.PutCode(spg_spgMoveTo); r.PutHV(7, 9);
             // The literal is split because a b directly after \xB2 would be read as another hex
             // digit. The less-or-equal sign becomes "<=" in escaped form, a tab four spaces, a
             // return a backslash and n, a control character an underscore, and the ellipsis three
             // dots.
             PutText(r, "a\xB2" "b\t\r&\x01\xC9");
         },
         {"x=\"7\" y=\"9\" fill=\"rgb(0,0,0)\"", "font-size=\"12\">a&lt;=b    \\n&amp;_...</text>"},
         {}},
        {"bold italic text",
         [](SPicGraphObject& r) {
             // Face 3 is the bold bit 1 and the italic bit 2 together.
             r.PutCode(spg_textFace); r << SInt16{3};
             r.PutCode(spg_textSize); r << SInt16{9};
             PutText(r, "x");
         },
         {"font-size=\"9\" font-style=\"italic\" font-weight=\"bold\">x</text>"},
         {}},
        {"pen sizes",
         [](SPicGraphObject& r) {
             // The three rectangles have the heights 1, 2 and 3 so that the expected parts can
             // tell them apart. The pen of 2 and 3 gives width 3, the hairline 0.5, and the
             // comment entry after it 2.
             r.PutCode(spg_penSize); r << SInt16{2} << SInt16{3};
             PutRect(r, spg_frameRect, {0, 0, 1, 1});
             r.PutCode(spg_hairline); r << 0.5f;
             PutRect(r, spg_frameRect, {0, 0, 2, 2});
             r.PutCode(spg_comment); r << SInt16{1002} << SInt16{0};
             PutRect(r, spg_frameRect, {0, 0, 3, 3});
         },
         {"height=\"1\" stroke-width=\"3\"", "height=\"2\" stroke-width=\"0.5\"", "height=\"3\" stroke-width=\"2\""},
         {}},
        {"origin and group",
         [](SPicGraphObject& r) {
             // The origin and the group each open an element, and their end entries close them in
             // reverse order. The leading spaces in the expected part grow by one per level.
             r.PutCode(spg_SetOrigin); r.PutHV(-5, 7);
             r.PutCode(spg_startGroup);
             PutRect(r, spg_paintRect, {0, 0, 1, 1});
             r.PutCode(spg_endGroup);
             r.PutCode(spg_ResetOrigin); r.PutHV(0, 0);
         },
         {" <g transform=\"translate(-5,7)\">\r  <g>\r   <rect "},
         {}},
        {"inverted shapes draw nothing",
         [](SPicGraphObject& r) {
             // Bottom 5 lies above top 10 and right 2 lies left of 10, which would give -8 and -5.
             // Negative sizes are not valid in SVG, so they become 0, and no attribute value may
             // start with a minus.
             PutRect(r, spg_paintRect, {10, 10, 5, 2});
             PutRect(r, spg_frameOval, {10, 10, 5, 2});
         },
         {"<rect x=\"10\" y=\"10\" width=\"0\" height=\"0\"", "rx=\"0\" ry=\"0\""},
         {"\"-"}},
        {"oval and arcs",
         [](SPicGraphObject& r) {
             // A box 20 wide and 10 high has its centre at 10,5 and the radii 10 and 5.
             PutRect(r, spg_paintOval, {0, 0, 10, 20});
             PutRect(r, spg_frameArc, {0, 0, 20, 20});
             // The two values are the start angle, with 0 at 12 o'clock, and the sweep, clockwise
             // when positive. This arc goes from 10,0 to 20,10.
             r << SInt16{0} << SInt16{90};
             PutRect(r, spg_paintArc, {0, 0, 20, 20});
             // Starts at 3 o'clock and runs 270 degrees anticlockwise: 90 - 270 = -180, so it ends
             // at 6 o'clock, at 10,20. More than half a turn sets the large-arc flag to 1, and the
             // direction sets the sweep flag to 0. Painting adds the centre and the closing Z.
             r << SInt16{90} << SInt16{-270};
         },
         {"<ellipse cx=\"10\" cy=\"5\" rx=\"10\" ry=\"5\" stroke-width=\"1\" stroke=\"none\" fill=\"rgb(0,0,0)\" />",
          "d=\"M10 0A10 10 0 0 1 20 10\"", "d=\"M10 10L20 10A10 10 0 1 0 10 20Z\""},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SPicGraphObject rec;
        c.record(rec);
        const std::string svg = SvgOf(rec, Rect{0, 0, 100, 100});
        for (const auto& part : c.expected) EXPECT_TRUE(Contains(svg, part)) << part << "\nin\n" << svg;
        for (const auto& part : c.absent) EXPECT_FALSE(Contains(svg, part)) << part;
        // Every case must also give a well-formed document, whatever its entries were.
        EXPECT_EQ(QtXmlError(svg), "");
    }
}

TEST(SPicGraphicsSVG, EmbeddedPictureIsMovedAndScaled)
{
    SPicGraphObject inner;
    PutOpen(inner, {0, 0, 100, 200});
    PutRect(inner, spg_paintRect, {0, 0, 100, 200});
    PutTitled(inner, spg_closePict, "");

    SPicGraphObject rec;
    PutOpen(rec, {0, 0, 200, 200});
    // The inner picture is 200 by 100 and its target 100 by 50, so both directions scale by 0.5.
    PutEmbedded(rec, {10, 20, 60, 120}, inner);
    PutTitled(rec, spg_closePict, "");
    const std::string svg = SvgOf(rec, Rect{0, 0, 200, 200});
    // The translation has to be the outer element. With the scale outside, the offset 20,10 would
    // be halved as well.
    EXPECT_TRUE(Contains(svg, " <g>\r  <g transform=\"translate(20,10)\">\r   <g transform=\"scale(0.5)\">\r    <rect "))
        << svg;
    EXPECT_EQ(QtXmlError(svg), "");
}

TEST(SPicGraphicsSVG, TextsBecomeUtf8AndStayWellFormed)
{
    SPicGraphObject rec;
    rec.PutCode(spg_rotatedText);
    TextTraitsRecord traits{};
    traits.size = 10;
    traits.style = 1;
    const char name[] = "Caf\x8E";   // Mac Roman e acute
    // The font name is a Pascal string: the length 4 in the first byte, then the characters
    // without a terminator.
    traits.fontName[0] = 4;
    std::memcpy(&traits.fontName[1], name, 4);
    const char text[] = "\x8A\x01<\r";   // a umlaut, a control character
    // Position 30,40, an angle of -90, a zero, the traits and the text length. The position is
    // also the centre of the rotation in the expected transform, so the text turns about its own
    // start.
    rec << SInt16{30} << SInt16{40} << SInt16{-90} << SInt16{0} << traits << SInt32{4};
    rec.PutBytes(text, 4);
    const std::string svg = SvgOf(rec, Rect{0, 0, 100, 100});
    EXPECT_TRUE(Contains(svg,
                         "<g transform=\"rotate(-90 30 40)\">\r  <text x=\"30\" y=\"40\" fill=\"rgb(0,0,0)\" "
                         "font-family=\"Caf\xC3\xA9\" font-size=\"10\" font-weight=\"bold\">\xC3\xA4_&lt;\\n</text>"))
        << svg;
    EXPECT_EQ(QtXmlError(svg), "");
}

TEST(SPicGraphicsSVG, TwoRenderingsGiveTheSameBytes)
{
    // The first rendering leaves a red pen, a wide pen and an open path behind.
    SPicGraphObject rec;
    // The shape and the text come before the state changes, so in a single rendering they use the
    // defaults. State that survived the first rendering would give them other attributes in the
    // second.
    PutRect(rec, spg_frameRect, {0, 0, 5, 5});
    PutText(rec, "t");
    PutColor(rec, {65535, 0, 0});
    rec.PutCode(spg_penSize); rec << SInt16{4} << SInt16{4};
    rec.PutCode(spg_InitiatePath);
    rec.PutCode(spg_spgMoveTo); rec.PutHV(1, 1);
    const std::string first = SvgOf(rec, Rect{0, 0, 10, 10});
    const std::string second = SvgOf(rec, Rect{0, 0, 10, 10});
    EXPECT_EQ(first, second);
    // Equal output alone could mean that both were wrong, so the default pen is checked as well.
    EXPECT_TRUE(Contains(first, "stroke-width=\"1\" stroke=\"rgb(0,0,0)\" fill=\"none\""));
}

TEST(SPicGraphicsSVG, SeparateImagesAreNumberedForTheWholeRun)
{
    SPicGraphObject rec;
    PutBitmap(rec, {0, 0, 2, 2}, 2, 2, {65535, 0, 0});
    PutBitmap(rec, {5, 5, 7, 8}, 3, 2, {0, 65535, 0});
    SStringTable images;
    // The counter is shared by the whole process and other tests may have advanced it. It is
    // therefore read before rendering, and the expected names are built from it.
    const UInt32 first = SPicGraphObject::kUniqueFileIdentifier;
    const std::string svg = SvgOf(rec, Rect{0, 0, 10, 10}, true, &images);
    const std::string name1 = "Image_" + std::to_string(first) + ".png";
    const std::string name2 = "Image_" + std::to_string(first + 1) + ".png";
    EXPECT_TRUE(Contains(svg, "<image x=\"0\" y=\"0\" width=\"2\" height=\"2\" xlink:href=\"" + name1 + "\" />"))
        << svg;
    EXPECT_TRUE(Contains(svg, "<image x=\"5\" y=\"5\" width=\"3\" height=\"2\" xlink:href=\"" + name2 + "\" />"));
    // Each image takes one row, with the file name in column 0 and the PNG data in column 1.
    ASSERT_EQ(images.GetNRows(), 2);
    EXPECT_EQ(StdOfSString(*images.GetCell(1, 0)), name2);
    const SString& png = *images.GetCell(1, 1);
    QImage image;
    ASSERT_TRUE(image.loadFromData(reinterpret_cast<const uchar*>(png.Data()), png.Length(), "PNG"));
    EXPECT_EQ(image.size(), QSize(3, 2));
    // 2,1 is the last pixel of the 3 by 2 image, so a short or wrongly ordered pixel run would
    // show here.
    EXPECT_EQ(image.pixel(2, 1), qRgb(0, 255, 0));

    SStringTable more;
    SvgOf(rec, Rect{0, 0, 10, 10}, true, &more);
    // The earlier rendering used two numbers, so the next one goes on at first + 2, even for the
    // same record. Restarting would let the files of one document overwrite those of another.
    EXPECT_EQ(StdOfSString(*more.GetCell(0, 0)), "Image_" + std::to_string(first + 2) + ".png");
}

TEST(SPicGraphicsSVG, EmbeddedQuickDrawPictureBecomesAnImage)
{
    // A 10 x 10 picture, red on its left half, drawn into 20 x 20.
    GWorldPtr world = nullptr;
    Rect bounds = {0, 0, 10, 10};
    ASSERT_EQ(NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), noErr);
    CGrafPtr savedPort = nullptr;
    GDHandle savedDevice = nullptr;
    // The current port is global state, so it is remembered before the offscreen world takes its
    // place.
    GetGWorld(&savedPort, &savedDevice);
    SetGWorld(world, nullptr);
    OpenCPicParams params{bounds, 0x00480000, 0x00480000, -2, 0, 0};
    PicHandle pic = OpenCPicture(&params);
    RGBColor red = {0xFFFF, 0, 0};
    ::RGBForeColor(&red);
    Rect left = {0, 0, 10, 5};
    ::PaintRect(&left);
    ::ClosePicture();
    // The old port must be current again before the world is disposed of, otherwise drawing would
    // still point to a world that is gone.
    SetGWorld(savedPort, savedDevice);
    DisposeGWorld(world);
    ASSERT_NE(pic, nullptr);
    const SInt32 size = GetHandleSize(reinterpret_cast<Handle>(pic));

    SPicGraphObject rec;
    rec.PutCode(spg_embeddedPict);
    rec << Rect{20, 30, 40, 50} << size;
    // The handle is dereferenced once to reach the picture's bytes. The entry stores its target
    // rectangle and the byte count before them.
    rec.PutBytes(*pic, size);
    KillPicture(pic);

    SStringTable images;
    const std::string svg = SvgOf(rec, Rect{0, 0, 100, 100}, true, &images);
    // Left 30 and top 20 become x and y. The file number is left open because it depends on the
    // shared counter.
    EXPECT_TRUE(Contains(svg, "<image x=\"30\" y=\"20\" width=\"20\" height=\"20\" xlink:href=\"Image_")) << svg;
    ASSERT_EQ(images.GetNRows(), 1);
    const SString& png = *images.GetCell(0, 1);
    QImage image;
    ASSERT_TRUE(image.loadFromData(reinterpret_cast<const uchar*>(png.Data()), png.Length(), "PNG"));
    // The picture is rendered at the size of its target, 20 by 20, and not at its own 10 by 10.
    ASSERT_EQ(image.size(), QSize(20, 20));
    // Scaled by two, the red half covers columns 0 to 9. The probes at 2 and 17 stay away from the
    // border between the halves, and the part that was never painted comes out white.
    EXPECT_EQ(image.pixel(2, 10), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(17, 10), qRgb(255, 255, 255));
}

TEST(SPicGraphicsSVG, UnclosedGroupIsReported)
{
    SPicGraphObject rec;
    rec.PutCode(spg_startGroup);
    PutRect(rec, spg_paintRect, {0, 0, 1, 1});
    // The double collects notices from all tests, so it is emptied before the rendering for the
    // count of one to mean anything.
    TheNotificationDouble().notices.clear();
    const std::string svg = SvgOf(rec, Rect{0, 0, 10, 10});
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_EQ(TheNotificationDouble().notices[0].message, "SVG translation fail.");
    // Even though the group was never ended in the record, the document must still parse, so its
    // element has to be closed.
    EXPECT_EQ(QtXmlError(svg), "");
}

TEST(SPicGraphicsSVG, CodesWithoutAnSvgFormFailTheCheck)
{
    for (UInt16 code : {UInt16(spg_fillArc), UInt16(spg_fillOval), UInt16(spg_penPat), UInt16('ZZ')}) {
        SCOPED_TRACE(code);
        SPicGraphObject rec;
        rec.PutCode(code);
        TheFailedCheckDouble().reports.clear();
        SStringTable images;
        SString out;
        Rect frame{0, 0, 1, 1};
        // The failed check may throw or return, and both are accepted here. What counts is the
        // single report that the double collects, while an exception must carry the assertion's
        // error code.
        try {
            rec.RenderAsSVG(frame, out, false, images);
        } catch (const LException& e) {
            EXPECT_EQ(e.GetErrorCode(), kAssertionFailedException);
        }
        ASSERT_EQ(TheFailedCheckDouble().reports.size(), 1u);
        EXPECT_EQ(TheFailedCheckDouble().reports[0].expression, "false");
    }
}

// A picture holding the main kinds of entry, rendered by rsvg-convert and
// checked pixel by pixel.
TEST(SPicGraphicsSVG, RealRendererDrawsTheShapes)
{
    // The tools are looked up first, but a missing one skips the test only at the step that needs
    // it, so the Qt parser's check runs on every machine.
    const std::string xmllint = exttools::FindTool("xmllint");
    const std::string rsvg = exttools::FindTool("rsvg-convert");

    SPicGraphObject inner;
    PutOpen(inner, {0, 0, 40, 40});
    PutColor(inner, {0, 0, 65535});
    PutRect(inner, spg_paintRect, {0, 0, 40, 40});
    PutTitled(inner, spg_closePict, "inner");

    SPicGraphObject rec;
    PutOpen(rec, {0, 0, 200, 300});
    rec.PutCode(spg_startGroup);
    PutColor(rec, {0, 65535, 0});
    PutRect(rec, spg_paintRect, {10, 10, 50, 60});                       // green rectangle
    PutColor(rec, {65535, 0, 65535});
    PutPoly(rec, spg_paintPoly, {{100, 10}, {160, 10}, {160, 50}, {100, 50}});   // magenta square
    PutTint(rec, {65535, 0, 0}, {{200, 10}, {280, 10}, {280, 50}, {200, 50}});    // red tint over white
    rec.PutCode(spg_endGroup);
    PutColor(rec, {0, 0, 0});
    rec.PutCode(spg_penSize); rec << SInt16{3} << SInt16{3};
    rec.PutCode(spg_spgMoveTo); rec.PutHV(10, 70);
    rec.PutCode(spg_LineTo); rec.PutHV(290, 70);                          // black line
    // Returns to the normal pen after the line of width 3.
    rec.PutCode(spg_penNormal);
    rec.PutCode(spg_SetOrigin); rec.PutHV(10, 100);
    PutColor(rec, {65535, 32768, 0});
    PutRect(rec, spg_paintOval, {0, 0, 40, 60});                          // orange oval at (10, 100)
    // Ends the shifted origin before the remaining entries, whose coordinates count from the
    // page's corner. Without it they would all land 10 to the right and 100 lower.
    rec.PutCode(spg_ResetOrigin); rec.PutHV(0, 0);
    // The inner picture is 40 by 40, so it is drawn at scale 0.5.
    PutEmbedded(rec, {100, 100, 120, 120}, inner);                        // blue, scaled to 20 x 20
    PutBitmap(rec, {100, 150, 120, 170}, 20, 20, {0, 65535, 65535});      // cyan bitmap
    PutColor(rec, {0, 0, 0});
    rec.PutCode(spg_textSize); rec << SInt16{24};
    rec.PutCode(spg_spgMoveTo); rec.PutHV(200, 180);
    PutText(rec, "MMMM");
    PutTitled(rec, spg_closePict, "");

    const std::string svg = SvgOf(rec, Rect{0, 0, 200, 300});
    ASSERT_EQ(QtXmlError(svg), "");
    const auto svgPath = exttools::WriteOutputFile(exttools::OutputDir("picture_exports") / "svg_shapes.svg",
        svg.data(), svg.size());
    if (xmllint.empty()) GTEST_SKIP() << "xmllint is not installed";
    const auto lint = exttools::RunTool({xmllint, "--noout", svgPath.string()}, exttools::ToolOutput::kStdoutAndStderr);
    EXPECT_EQ(lint.exitCode, 0) << lint.output;
    if (rsvg.empty()) GTEST_SKIP() << "rsvg-convert is not installed";
    const auto pngPath = exttools::OutputDir("picture_exports") / "svg_shapes.png";
    // The document paints no background of its own. The white one given here is what the tint
    // blends with and what the probes of empty places expect.
    const auto run = exttools::RunTool({rsvg, "-b", "white", "-o", pngPath.string(), svgPath.string()},
        exttools::ToolOutput::kStdoutAndStderr);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    QImage image(QString::fromStdString(pngPath.string()));
    ASSERT_FALSE(image.isNull());
    // One unit of the frame is one pixel, so the probes use the coordinates of the record. The
    // size also shows that width and height are not exchanged.
    ASSERT_EQ(image.size(), QSize(300, 200));

    auto near = [](QRgb p, int r, int g, int b, int tolerance) {
        return std::abs(qRed(p) - r) <= tolerance && std::abs(qGreen(p) - g) <= tolerance &&
               std::abs(qBlue(p) - b) <= tolerance;
    };
    // A tolerance of 0 asks for the exact colour, which works because these points avoid blended
    // edges. The tint gets 2, since 255 * 0.75 = 191.25 may be rounded differently.
    struct Probe {
        const char* what;
        int x, y;
        int r, g, b;
        int tolerance;
    };
    // Most shapes are probed just inside two opposite corners. 125,125 would be blue if the
    // embedded picture had kept its own size of 40, and 11,101 would be orange if the oval had
    // been drawn as its box.
    const Probe probes[] = {
        {"rectangle", 11, 11, 0, 255, 0, 0},
        {"rectangle", 58, 48, 0, 255, 0, 0},
        {"polygon", 101, 11, 255, 0, 255, 0},
        {"polygon", 158, 48, 255, 0, 255, 0},
        {"tint", 240, 30, 255, 191, 191, 2},
        {"line", 150, 70, 0, 0, 0, 0},
        {"oval centre", 40, 120, 255, 128, 0, 0},
        {"outside the oval's corner", 11, 101, 255, 255, 255, 0},
        {"embedded picture", 101, 101, 0, 0, 255, 0},
        {"embedded picture", 118, 118, 0, 0, 255, 0},
        {"beyond the scaled picture", 125, 125, 255, 255, 255, 0},
        {"bitmap", 151, 101, 0, 255, 255, 0},
        {"bitmap", 168, 118, 0, 255, 255, 0},
        {"background", 290, 110, 255, 255, 255, 0},
    };
    for (const auto& p : probes) {
        SCOPED_TRACE(std::string(p.what) + " at " + std::to_string(p.x) + "," + std::to_string(p.y));
        const QRgb pixel = image.pixel(p.x, p.y);
        EXPECT_TRUE(near(pixel, p.r, p.g, p.b, p.tolerance))
            << qRed(pixel) << "," << qGreen(pixel) << "," << qBlue(pixel);
    }
    // The box surrounds the text that starts at 200,180. The limit of 50 is low because the glyphs
    // depend on the installed fonts, and it only has to show that text was drawn.
    int dark = 0;
    for (int y = 160; y < 185; ++y)
        for (int x = 200; x < 290; ++x)
            if (qGray(image.pixel(x, y)) < 100) ++dark;
    EXPECT_GT(dark, 50) << "no text drawn";
}
