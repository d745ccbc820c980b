// The PDF rendering of opcode records: the document's fixed byte forms, the
// content written per entry, and the documents checked by real PDF tools.
#include "Platform/QuickDraw/Fonts.h"
#include "Platform/QuickDraw/QDFontMetrics.h"
#include "Platform/QuickDraw/QDOffscreen.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/Strings/SString.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "Tests/SClass/Utilities/PaintedPicture.h"

#include "Tests/Support/ExternalTools.h"

#include <gtest/gtest.h>


#include <cstdlib>
#include <cstring>
#include <sstream>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace {

using PdfRecordWriter = std::function<void(SPicGraphObject&)>;

// Records through the callback, renders once and returns the document's bytes. Tests that search
// the page content pass compress = false, because a compressed stream would not hold the operators
// as readable text. Dictionaries and the cross-reference table lie outside the streams, so they
// can be searched either way.
std::string PdfTestRender(const PdfRecordWriter& write, Rect frame, bool compress = true)
{
    SPicGraphObject rec;
    write(rec);
    // The compression switch is a global shared by every rendering in the process, so the old
    // value is put back after the call for the tests that follow.
    const bool saved = fDontCompressPDFStream;
    fDontCompressPDFStream = !compress;
    SString out;
    rec.RenderAsPDF(frame, out);
    fDontCompressPDFStream = saved;
    return StdOfSString(out);
}

// The bytes between "stream\n" and "\nendstream" of object 5.
std::string PdfTestContent(const std::string& doc)
{
    // The search starts at object 5, so the first "stream\n" after it is the opening keyword and
    // not the tail of an "endstream". The 7 is the length of "stream\n". An empty stream gives
    // "stream\n\nendstream", where the end is found right at begin and the result is empty.
    const size_t at = doc.find("5 0 obj");
    const size_t begin = doc.find("stream\n", at) + 7;
    return doc.substr(begin, doc.find("\nendstream", begin) - begin);
}

// A text entry is its code, a 16-bit byte count and the bytes without a terminator. The count
// comes from strlen, so a text with a zero byte inside would be cut there.
void PdfPutText(SPicGraphObject& r, const char* text)
{
    r.PutCode(spg_drawText);
    const SInt16 n = static_cast<SInt16>(std::strlen(text));
    r << n;
    r.PutBytes(text, n);
}

// Only the opening entry carries a frame; for any other code the frame argument is ignored. Both
// forms end in a 32-bit zero, the length of an empty title.
void PdfPutPict(SPicGraphObject& r, UInt16 code, Rect frame)
{
    r.PutCode(code);
    if (code == spg_openPict) r << frame;
    r << static_cast<SInt32>(0);
}

// Checks every cross-reference entry against the object it names.
void PdfExpectXRefPointsAtObjects(const std::string& doc, int objects)
{
    // The newline in front of "xref" matters: "startxref\n" also ends in "xref\n", and without it
    // rfind would stop there. The ASSERT macros return from this helper only, so it must be void
    // and the calling test goes on.
    ASSERT_NE(doc.rfind("\nxref\n"), std::string::npos);
    // The + 1 steps over that newline, so xref is the offset of the letter x, the same number that
    // startxref has to give at the end of the document.
    const size_t xref = doc.rfind("\nxref\n") + 1;
    const std::string head = "xref\n0 " + std::to_string(objects) + "\n";
    ASSERT_EQ(doc.substr(xref, head.size()), head);
    // Entries have a fixed width of 20 bytes, so entry i is at entries + 20 * i. Entry 0 is the
    // head of the free list and names no object, which is why the loop begins at 1 and objects
    // counts one more than the real objects.
    const size_t entries = xref + head.size();
    EXPECT_EQ(doc.substr(entries, 20), "0000000000 65535 f \n");
    for (int i = 1; i < objects; ++i) {
        const std::string entry = doc.substr(entries + 20 * static_cast<size_t>(i), 20);
        // 10 offset digits, a space, 5 generation digits, a space, the letter n, a space and a
        // newline make the 20 bytes.
        ASSERT_TRUE(std::regex_match(entry, std::regex("[0-9]{10} 00000 n \n"))) << entry;
        // stoul reads in base 10 by default, so the leading zeros do not turn the number into
        // octal: "0000000015" is 15.
        const size_t offset = std::stoul(entry.substr(0, 10));
        const std::string number = std::to_string(i) + " 0 obj";
        EXPECT_EQ(doc.substr(offset, number.size()), number) << "object " << i;
    }
    // The trailer must follow the last expected entry directly, which catches a table with more
    // entries than its header announces.
    EXPECT_EQ(doc.substr(entries + 20 * static_cast<size_t>(objects), 8), "trailer\n");
    EXPECT_NE(doc.find("startxref\n" + std::to_string(xref) + "\n%%EOF\n"), std::string::npos);
}

TEST(SPicGraphicsPDF, EmptyRecordGivesSixObjectsAndTheFreeEntry)
{
    // The frame is top, left, bottom, right, so this page is 100 wide and 50 high, and the media
    // box reads [0 50 100 0].
    const std::string doc = PdfTestRender([](SPicGraphObject&) {}, Rect{0, 0, 50, 100}, false);
    const std::string expected =
        "%PDF-1.4\n%\xC8\xD2\xDC\xE6\n"
        "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
        "2 0 obj\n<< /Type /Pages /Kids [6 0 R ] /Count 1 >>\nendobj\n"
        "3 0 obj \n[/PDF /Text /ImageB /ImageC /ImageI]\nendobj\n"
        "4 0 obj \n<< /Type /ExtGState /ca 0.25 >>\nendobj\n"
        "5 0 obj\n<< /Length 0 >>\nstream\n\nendstream\nendobj\n"
        "6 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 50 100 0] /Contents 5 0 R "
        "/Resources << /ProcSet 3 0 R /ExtGState << /GS1 4 0 R >>  >> >>\nendobj\n"
        "xref\n0 7\n"
        "0000000000 65535 f \n0000000015 00000 n \n0000000064 00000 n \n0000000122 00000 n \n"
        "0000000175 00000 n \n0000000223 00000 n \n0000000272 00000 n \n"
        "trailer\n<< /Size 7 /Root 1 0 R /ID [ <";
    EXPECT_EQ(doc.substr(0, expected.size()), expected);
    PdfExpectXRefPointsAtObjects(doc, 7);
    // Without text or images the resources must not even mention fonts or external objects.
    EXPECT_EQ(doc.find("/Font"), std::string::npos);
    EXPECT_EQ(doc.find("/XObject"), std::string::npos);
}

TEST(SPicGraphicsPDF, XRefEntryIsTwentyBytes)
{
    // Both calls append to the same string, so the comparison also shows that nothing is put
    // between entries. 1234567 is padded to ten digits and the generation to five.
    SString out;
    SPicGraphObject::AddPDFXRef(out, 1234567, 0, "n");
    SPicGraphObject::AddPDFXRef(out, 0, 65535, "f");
    EXPECT_EQ(StdOfSString(out), "0001234567 00000 n \n0000000000 65535 f \n");
}

TEST(SPicGraphicsPDF, ContentPerEntry)
{
    const RGBColor white = {0xFFFF, 0xFFFF, 0xFFFF};
    const RGBColor red = {0xFFFF, 0, 0};
    // Each case records some entries, renders them uncompressed and lists pieces of the content.
    // Other operators may stand between two pieces, but within one piece the bytes must be
    // contiguous.
    struct Case {
        const char* name;
        Rect frame;
        PdfRecordWriter write;
        std::vector<std::string> expected;   // in this order in the content
    };
    const Case cases[] = {
        {"left edge translates", Rect{0, 30, 100, 130}, [](SPicGraphObject&) {}, {"1 0 0 1 -30 0 cm\n"}},
        {"frame rect in white", Rect{0, 0, 100, 100},
         [&](SPicGraphObject& r) {
             r.PutCode(spg_foreColor);
             r << white;
             r.PutCode(spg_frameRect);
             // Page coordinates grow upwards, so v becomes 100 - v. Top 10, left 20, bottom 30,
             // right 60 gives the lower left corner 20, 100 - 30 = 70 and the size 40 by 20.
             r << Rect{10, 20, 30, 60};
         },
         {"1 1 1 RG\n", "q 20 70 40 20 re s Q\n"}},
        {"paint rect fills in the pen colour", Rect{0, 0, 100, 100},
         [&](SPicGraphObject& r) {
             // The colour entry sets only the stroke colour (RG). The paint operation sets the
             // fill colour (rg) itself, between q and Q, so the fill does not outlast the shape.
             r.PutCode(spg_foreColor);
             r << red;
             r.PutCode(spg_paintRect);
             r << Rect{10, 20, 30, 60};
         },
         {"1 0 0 RG\n", "q 1 0 0 rg\n20 70 40 20 re f Q\n"}},
        {"pen normal, sizes and lines", Rect{0, 0, 100, 100},
         [](SPicGraphObject& r) {
             r.PutCode(spg_penNormal);
             r.PutCode(spg_penSize);
             // A pen of 3 by 2 gives the single line width 3.
             r.PutHV(3, 2);
             r.PutCode(spg_spgMoveTo);
             r.PutHV(10, 10);
             r.PutCode(spg_LineTo);
             r.PutHV(50, 60);
             // Outside a path a line is stroked at once: 50,60 becomes "50 40 l s". Inside a path
             // the stroke waits for the end entry: the relative line of 5,0 writes "55 40 l" alone
             // and the " s" comes later.
             r.PutCode(spg_InitiatePath);
             r.PutCode(spg_Line);
             r.PutHV(5, 0);
             r.PutCode(spg_EndPath);
         },
         {"1 w 0 0 0 RG\n", "3 w\n", "10 90 m\n", "50 40 l s\n", "55 40 l\n", " s\n"}},
        {"tint uses the graphics state", Rect{0, 0, 100, 100},
         [&](SPicGraphObject& r) {
             r.PutCode(spg_tintPolygon);
             // A tint holds its colour, a 32-bit point count and the points, with the first point
             // repeated at the end and counted, hence 4 for a triangle. GS1 is the graphics state
             // with a fill opacity of 0.25.
             r << red << static_cast<SInt32>(4);
             r.PutHV(0, 0);
             r.PutHV(10, 0);
             r.PutHV(10, 10);
             r.PutHV(0, 0);
         },
         {"q /GS1 gs\n1 0 0 rg\n0 100 m\n10 100 l\n10 90 l\n0 100 l\nf Q\n"}},
        {"origin and groups", Rect{0, 0, 100, 100},
         [](SPicGraphObject& r) {
             r.PutCode(spg_startGroup);
             r.PutCode(spg_SetOrigin);
             // The vertical offset changes its sign on the way to page space, so -5,-7 becomes a
             // translation by -5 7. The q written here is matched by the Q of the reset entry,
             // which still carries two values.
             r.PutHV(-5, -7);
             r.PutCode(spg_ResetOrigin);
             r.PutHV(0, 0);
             r.PutCode(spg_endGroup);
         },
         {"/Group BMC\n", "q 1 0 0 1 -5 7 cm\n", "Q\n", "EMC\n"}},
        {"text escapes and does not move the pen", Rect{0, 0, 100, 100},
         [](SPicGraphObject& r) {
             r.PutCode(spg_spgMoveTo);
             // The pen at 10,40 puts the text at 10, 100 - 40 = 60. Parentheses and backslashes
             // delimit or escape PDF strings, so each gets a backslash in front.
             r.PutHV(10, 40);
             PdfPutText(r, "a(b)\\");
         },
         {"q 0 0 0 rg\nBT /F0 12 Tf \n10 60 Td\n(a\\(b\\)\\\\) Tj\nET\nQ \n"}},
        {"rotated text at 45 degrees has no transformation", Rect{0, 0, 100, 100},
         [](SPicGraphObject& r) {
             TextTraitsRecord traits{};
             traits.size = 12;
             traits.fontNumber = kFontIDHelvetica;
             r.PutCode(spg_rotatedText);
             // The fields are the two position values, the angle, a zero, the traits and a 32-bit
             // length. The expected piece runs unbroken from the colour to the text, so a matrix
             // between them would fail the case.
             r << static_cast<SInt16>(10) << static_cast<SInt16>(20) << static_cast<SInt16>(45)
               << static_cast<SInt16>(0) << traits << static_cast<SInt32>(2);
             r.PutBytes("Hi", 2);
         },
         {"q 0 0 0 rg\nBT /F0 12 Tf \n0 0 Td\n(Hi) Tj\nET\nQ \n"}},
        {"embedded picture scales onto its rectangle", Rect{0, 0, 100, 100},
         [](SPicGraphObject& r) {
             PdfPutPict(r, spg_openPict, Rect{0, 0, 100, 100});
             r.PutCode(spg_embeddedPic);
             // The target is 50 by 50 and the nested picture is 100 wide and 200 high, so the
             // scales are 50 / 100 = 0.5 and 50 / 200 = 0.25. The offset is left 10 and 100 -
             // bottom 100 = 0. The length field is 0 here, and the nested entries must be rendered
             // all the same.
             r << Rect{50, 10, 100, 60} << static_cast<SInt32>(0);
             PdfPutPict(r, spg_openPict, Rect{0, 0, 200, 100});
             PdfPutPict(r, spg_closePict, Rect{});
             r.PutCode(spg_embeddedPicEnd);
             PdfPutPict(r, spg_closePict, Rect{});
         },
         {"q\n", "q\n0.5 0 0 0.25 10 0 cm\n", "Q\n", "Q\n"}},
    };
    for (const Case& c : cases) {
        const std::string content = PdfTestContent(PdfTestRender(c.write, c.frame, false));
        size_t at = 0;
        for (const std::string& piece : c.expected) {
            const size_t found = content.find(piece, at);
            EXPECT_NE(found, std::string::npos) << c.name << ": missing " << piece << " in\n" << content;
            // The next search starts behind the piece just found, so two equal pieces, such as the
            // two closing "Q\n", need two separate places. After a miss the position stays, and
            // the remaining pieces are still checked.
            if (found != std::string::npos) at = found + piece.size();
        }
    }
}

TEST(SPicGraphicsPDF, OvalsAndArcsAreDrawnAsCurves)
{
    const std::string content = PdfTestContent(PdfTestRender(
        [](SPicGraphObject& r) {
            r.PutCode(spg_paintOval);
            // The box is 40 wide and 20 high, so the rightmost point is at 40,10, which is 40 90
            // on the page.
            r << Rect{0, 0, 20, 40};
            r.PutCode(spg_paintArc);
            // The arc starts at 0 degrees and covers 90. A quarter circle of radius 10 has its
            // control points 5.523 from the ends of the curve: 10 + 5.523 = 15.523 across and 90 +
            // 5.523 = 95.523 up.
            r << Rect{0, 0, 20, 20} << static_cast<SInt16>(0) << static_cast<SInt16>(90);
        },
        Rect{0, 0, 100, 100}, false));
    // The oval: from its rightmost point, four curves back to it.
    EXPECT_NE(content.find("q 0 0 0 rg\n40 90 m\n"), std::string::npos) << content;
    EXPECT_NE(content.find("40 90 c\nf Q\n"), std::string::npos) << content;
    // The wedge: centre, 12 o'clock, one clockwise curve to 3 o'clock, closed.
    EXPECT_NE(content.find("10 90 m\n10 100 l\n15.523 100 20 95.523 20 90 c\nh\nf Q\n"), std::string::npos)
        << content;
}

TEST(SPicGraphicsPDF, FontsAndImagesTakeTheirObjectNumbers)
{
    const RGBColor grey = {0x8000, 0x8000, 0x8000};
    // Objects 1 to 6 are the fixed ones of the empty document. Each font then takes three numbers,
    // so F0 has 7 to 9, F1 has 10 to 12, and the image gets 13.
    const std::string doc = PdfTestRender(
        [&](SPicGraphObject& r) {
            r.PutCode(spg_textFont);
            r << static_cast<SInt16>(kFontIDHelvetica) << static_cast<SInt16>(0);
            PdfPutText(r, "plain");
            r.PutCode(spg_textFace);
            r << static_cast<SInt16>(bold);
            PdfPutText(r, "bold");
            r.PutCode(spg_textFace);
            // Going back to the plain face must reuse F0. A third font would move the image to
            // object 16 and break the numbers below.
            r << static_cast<SInt16>(0);
            PdfPutText(r, "plain again");
            r.PutCode(spg_bitmap);
            // A bitmap entry is its source bounds, the target rectangle, one byte, one colour and
            // then one colour per pixel, here 2 * 2 = 4.
            r << Rect{0, 0, 2, 2} << Rect{10, 10, 30, 30} << static_cast<UInt8>(0) << grey;
            for (int i = 0; i < 4; ++i) r << grey;
        },
        Rect{0, 0, 100, 100});
    EXPECT_NE(doc.find("/Font << /F0 7 0 R /F1 10 0 R >>"), std::string::npos);
    EXPECT_NE(doc.find("/XObject << /Im0 13 0 R >>"), std::string::npos);
    EXPECT_NE(doc.find("13 0 obj\n<< /Type /XObject /Subtype /Image /Width 2 /Height 2 "), std::string::npos);
    EXPECT_NE(doc.find("8 0 obj\n[ "), std::string::npos);
    EXPECT_NE(doc.find("12 0 obj\n<< /Type /FontDescriptor /FontName /"), std::string::npos);
    // Thirteen objects and the free entry make 14.
    PdfExpectXRefPointsAtObjects(doc, 14);
}

TEST(SPicGraphicsPDF, TwoRenderingsGiveTheSameBytes)
{
    SPicGraphObject rec;
    rec.PutCode(spg_textSize);
    rec << static_cast<SInt16>(30);
    rec.PutCode(spg_penSize);
    rec.PutHV(4, 4);
    PdfPutText(rec, "x");
    Rect frame{0, 0, 40, 40};
    SString first, second;
    rec.RenderAsPDF(frame, first);
    // The same record is rendered again, compressed as it is by default. Equal bytes mean that
    // neither the ID nor anything else in the document may depend on the time or on a counter that
    // runs on.
    rec.RenderAsPDF(frame, second);
    EXPECT_EQ(StdOfSString(first), StdOfSString(second));
    // The state of the first rendering does not leak into the second.
    const std::string content = PdfTestContent(PdfTestRender([](SPicGraphObject& r) { PdfPutText(r, "x"); }, frame, false));
    // 12 is the size used when a record sets none. 30 would mean that the text size of the earlier
    // record was still in force.
    EXPECT_NE(content.find("BT /F0 12 Tf"), std::string::npos) << content;
}

// ---- checks by real PDF tools ----------------------------------------------------------

std::filesystem::path PdfTestOutputDir()
{
    auto dir = exttools::OutputDir("picture_exports") / "pdf";
    std::filesystem::create_directories(dir);
    return dir;
}

// Gives the empty string when the tool is not installed, which the test below uses to skip.
std::string PdfTestFindTool(const std::string& tool) { return exttools::FindTool(tool); }

// The tool's standard output and error; ok tells whether it ended with status 0.
std::string PdfTestRunTool(const std::string& tool, const std::vector<std::string>& args, bool& ok)
{
    // The first argument is the tool's path, so callers must have made sure that the tool was
    // found. Output and errors come back in one string, which serves as the failure message.
    std::vector<std::string> argv{PdfTestFindTool(tool)};
    argv.insert(argv.end(), args.begin(), args.end());
    const exttools::ToolRun run = exttools::RunTool(argv, exttools::ToolOutput::kStdoutAndStderr);
    ok = run.exitCode == 0;
    return run.output;
}

// A binary PPM (P6, maxval 255) as rows of RGB bytes.
struct PdfTestPixmap {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
    // Allows a difference of 8 per channel for rounding in colour conversion. There is no range
    // check, so x and y must lie in the image. At width 300 the pixel 10,2 starts at byte (2 * 300
    // + 10) * 3 = 1830.
    bool Near(int x, int y, int r, int g, int b) const
    {
        const unsigned char* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        return std::abs(p[0] - r) <= 8 && std::abs(p[1] - g) <= 8 && std::abs(p[2] - b) <= 8;
    }
    // The three channels must add up to less than 240, an average below 80. A pure red, green or
    // blue already has 255, so the coloured shapes do not count as dark.
    bool Dark(int x, int y) const
    {
        const unsigned char* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        return p[0] + p[1] + p[2] < 240;
    }
};

bool PdfTestReadPPM(const std::string& file, PdfTestPixmap& pm)
{
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    int maxval = 0;
    in >> magic >> pm.width >> pm.height >> maxval;
    // Exactly one whitespace byte separates the header from the pixels. Skipping whitespace freely
    // would also swallow leading pixel bytes that happen to have the value of a space or newline.
    in.get();
    if (!in || magic != "P6" || maxval != 255 || pm.width <= 0 || pm.height <= 0) return false;
    pm.rgb.resize(static_cast<size_t>(pm.width) * pm.height * 3);
    in.read(reinterpret_cast<char*>(pm.rgb.data()), static_cast<std::streamsize>(pm.rgb.size()));
    // A file shorter than the header promises sets the stream's fail state, so this gives false.
    return static_cast<bool>(in);
}

TEST(SPicGraphicsPDF, RealToolsAcceptAndDrawTheDocument)
{
    for (const char* tool : {"qpdf", "pdfinfo", "pdffonts", "pdftoppm"})
        if (PdfTestFindTool(tool).empty()) GTEST_SKIP() << tool << " is not installed";
    const RGBColor red = {0xFFFF, 0, 0};
    const RGBColor blue = {0, 0, 0xFFFF};
    const RGBColor green = {0, 0xFFFF, 0};
    const RGBColor black = {0, 0, 0};
    const Rect frame{0, 0, 200, 300};
    const std::string doc = PdfTestRender(
        [&](SPicGraphObject& r) {
            PdfPutPict(r, spg_openPict, frame);
            r.PutCode(spg_foreColor);
            r << red;
            r.PutCode(spg_paintRect);
            r << Rect{20, 20, 80, 100};
            r.PutCode(spg_foreColor);
            r << blue;
            r.PutCode(spg_paintPoly);
            // Unlike a tint, a painted polygon has a 16-bit count and a bounding rectangle before
            // its points, and the first point is not repeated.
            r << static_cast<SInt16>(3) << Rect{20, 120, 80, 180};
            r.PutHV(120, 20);
            r.PutHV(180, 20);
            r.PutHV(150, 80);
            r.PutCode(spg_tintPolygon);
            r << red << static_cast<SInt32>(5);
            r.PutHV(200, 20);
            r.PutHV(280, 20);
            r.PutHV(280, 80);
            r.PutHV(200, 80);
            r.PutHV(200, 20);
            r.PutCode(spg_foreColor);
            r << green;
            r.PutCode(spg_paintOval);
            r << Rect{110, 200, 190, 280};
            r.PutCode(spg_foreColor);
            r << black;
            r.PutCode(spg_textFont);
            r << static_cast<SInt16>(kFontIDHelvetica) << static_cast<SInt16>(0);
            r.PutCode(spg_textSize);
            r << static_cast<SInt16>(30);
            r.PutCode(spg_spgMoveTo);
            r.PutHV(20, 150);
            // The last byte lies outside ASCII, so the tools also see a text with such a
            // character.
            PdfPutText(r, "HHHH \xA5");
            r.PutCode(spg_textFace);
            r << static_cast<SInt16>(bold);
            r.PutCode(spg_spgMoveTo);
            r.PutHV(20, 190);
            PdfPutText(r, "HHHH");
            const std::string pict = PaintedPictBytes(Rect{0, 0, 10, 10}, RGBColor{0xFFFF, 0, 0xFFFF});
            r.PutCode(spg_embeddedPict);
            // The picture is 10 by 10 and is stretched to 40 by 20. Its byte count must precede
            // the data.
            r << Rect{100, 150, 120, 190} << static_cast<SInt32>(pict.size());
            r.PutBytes(pict.data(), static_cast<SInt32>(pict.size()));
            PdfPutPict(r, spg_closePict, Rect{});
        },
        frame);
    EXPECT_NE(doc.find("/XObject << /Im0 13 0 R >>"), std::string::npos);
    const auto dir = PdfTestOutputDir();
    const std::string pdf = (dir / "picture.pdf").string();
    // The temporary stream is destroyed at the end of this statement, which writes out and closes
    // the file before the first tool opens it.
    std::ofstream(pdf, std::ios::binary) << doc;

    bool ok = false;
    std::string said = PdfTestRunTool("qpdf", {"--check", pdf}, ok);
    EXPECT_TRUE(ok) << said;
    said = PdfTestRunTool("pdfinfo", {pdf}, ok);
    EXPECT_TRUE(ok) << said;
    EXPECT_TRUE(std::regex_search(said, std::regex("Pages:\\s+1\n"))) << said;
    EXPECT_TRUE(std::regex_search(said, std::regex("Page size:\\s+300 x 200 pts"))) << said;
    said = PdfTestRunTool("pdffonts", {pdf}, ok);
    EXPECT_TRUE(ok) << said;
    std::vector<std::string> fontLines;
    std::istringstream lines(said);
    // Drops the heading and the dashed rule of the table, which leaves one line per font.
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line.rfind("name", 0) != 0 && line.rfind("----", 0) != 0) fontLines.push_back(line);
    // This has to be an ASSERT, since the next check indexes both lines. The first word of a line
    // is the font's name, and plain and bold must not have ended up with the same one.
    ASSERT_EQ(fontLines.size(), 2u) << said;
    EXPECT_NE(fontLines[0].substr(0, fontLines[0].find(' ')), fontLines[1].substr(0, fontLines[1].find(' ')))
        << said;

    const std::string prefix = (dir / "picture").string();
    // At 72 dots per inch one point is one pixel, so the probes below use the coordinates of the
    // record directly. The tool adds ".ppm" to the prefix.
    said = PdfTestRunTool("pdftoppm", {"-r", "72", "-singlefile", pdf, prefix}, ok);
    ASSERT_TRUE(ok) << said;
    PdfTestPixmap image;
    ASSERT_TRUE(PdfTestReadPPM(prefix + ".ppm", image));
    ASSERT_EQ(image.width, 300);
    ASSERT_EQ(image.height, 200);
    // The samples start one pixel inside the rectangle, to keep clear of blended edges.
    for (int y = 21; y < 79; y += 7)
        for (int x = 21; x < 99; x += 7) EXPECT_TRUE(image.Near(x, y, 255, 0, 0)) << "red rect at " << x << "," << y;
    EXPECT_TRUE(image.Near(150, 30, 0, 0, 255)) << "blue polygon";
    // A quarter of red over white leaves 255 * 0.75, about 191, in green and blue.
    EXPECT_TRUE(image.Near(240, 50, 255, 191, 191)) << "red tint";
    EXPECT_TRUE(image.Near(240, 150, 0, 255, 0)) << "green oval";
    // This point is inside the oval's bounding box but outside its curve, so an oval drawn as a
    // rectangle would fail.
    EXPECT_TRUE(image.Near(202, 112, 255, 255, 255)) << "outside the oval";
    for (int y = 101; y < 119; y += 4)
        for (int x = 151; x < 189; x += 6) EXPECT_TRUE(image.Near(x, y, 255, 0, 255)) << "picture at " << x << "," << y;
    EXPECT_TRUE(image.Near(148, 110, 255, 255, 255)) << "left of the picture";
    // Counts dark pixels with right and bottom excluded. Text is judged by such a count because
    // the exact glyph shapes depend on the installed fonts.
    auto darkIn = [&image](int left, int top, int right, int bottom) {
        int dark = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) dark += image.Dark(x, y);
        return dark;
    };
    EXPECT_GT(darkIn(20, 125, 120, 150), 100) << "plain text";
    EXPECT_GT(darkIn(20, 165, 120, 190), 100) << "bold text";
    // The red rectangle must hold no dark pixel, which also shows that the counts above come from
    // text and not from coloured shapes.
    EXPECT_EQ(darkIn(20, 20, 100, 80), 0);
}

}  // namespace

namespace {

TEST(SPicGraphicsPDF, FindFontMatchesStyleAndFallsBack)
{
    const auto& names = QyInstalledFontNames();
    // Font references are positions in the list of installed names counted from 1, and 0 means
    // that no font was found. Hence the - 1, and the empty name for 0.
    auto nameOf = [&names](SInt32 ref) { return ref > 0 ? names[static_cast<size_t>(ref - 1)] : std::string(); };
    if (QyFontFamilyFindFromName("Liberation Sans").empty()) GTEST_SKIP() << "Liberation Sans is not installed";
    struct Case {
        const char* family;
        // Style bits: 1 is bold, 2 is italic, 3 is both.
        long style;
        const char* face;
    } const cases[] = {
        {"Liberation Sans", 0, "Liberation Sans Regular"},
        {"Liberation Sans", 1, "Liberation Sans Bold"},
        {"Liberation Sans", 2, "Liberation Sans Italic"},
        {"Liberation Sans", 3, "Liberation Sans Bold Italic"},
        {"DejaVu Sans", 2, "DejaVu Sans Oblique"},
        {"Helvetica", 1, "Liberation Sans Bold"},
        // Unknown family: "Arial" stands in.
        {"No Such Family", 0, "Liberation Sans Regular"},
    };
    for (const Case& c : cases) EXPECT_EQ(nameOf(SPicGraphObject::FindFont(SString(c.family), c.style)), c.face)
        << c.family << " " << c.style;
    // A style no face has gives the family's first face rather than none.
    EXPECT_NE(SPicGraphObject::FindFont(SString("Liberation Sans"), 9), 0);
}

}  // namespace

namespace {

// PDF numbers have no exponent form: small components and widths are
// written in decimals.
TEST(SPicGraphicsPDF, ColoursAndWidthsAreWrittenWithoutExponents)
{
    struct Case {
        RGBColor colour;
        bool stroke;
        const char* expected;
    } const cases[] = {
        {{0xFFFF, 0, 0}, true, "1 0 0 RG\n"},
        {{0x8000, 0x4000, 0xFFFF}, false, "0.5 0.25 1 rg\n"},
        {{30, 300, 6000}, true, "0 0.00458 0.0916 RG\n"},
    };
    for (const Case& c : cases) {
        SString out;
        RGBColor colour = c.colour;
        SPicGraphObject::AddColorToPDFStream(out, colour, c.stroke);
        EXPECT_EQ(StdOfSString(out), c.expected);
    }
    const std::string content = PdfTestContent(PdfTestRender(
        [](SPicGraphObject& r) {
            r.PutCode(spg_hairline);
            r << 0.005f;
        },
        Rect{0, 0, 10, 10}, false));
    // Looking for any letter e works only because this record draws no rectangle, whose operator
    // "re" contains one.
    EXPECT_EQ(content.find('e'), std::string::npos) << content;
    EXPECT_NE(content.find("0.005 w\n"), std::string::npos) << content;
}

}  // namespace
