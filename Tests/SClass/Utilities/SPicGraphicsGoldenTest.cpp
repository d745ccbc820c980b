// The text, SVG and PDF renderings of a set of pictures that together hold
// every kind of entry, compared byte for byte with the files under
// Tests/Data/PicRender. QY_WRITE_PIC_GOLDENS=1 writes those files instead.
#include "SClass/Utilities/SPicGraphics.h"

#include "Platform/Framework/LException.h"
#include "SClass/Strings/SStringTable.h"
#include "SClass/Utilities/Pic.h"
#include "Tests/SClass/Utilities/PaintedPicture.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>

namespace pic_golden {

using Points = std::initializer_list<std::pair<SInt16, SInt16>>;

// The length goes in as 32 bits, unlike PutText's 16. It comes from strlen, so the text can hold
// no zero byte.
void PutBytesBlock(SPicGraphObject& rec, UInt16 code, const char* text)
{
    rec.PutCode(code);
    const SInt32 n = static_cast<SInt32>(std::strlen(text));
    rec << n;
    rec.PutBytes(text, n);
}

// The count is a 16-bit value here, and an empty string leaves just the code and a zero count.
void PutText(SPicGraphObject& rec, const char* text)
{
    const SInt16 n = static_cast<SInt16>(std::strlen(text));
    rec.PutCode(spg_drawText);
    rec << n;
    rec.PutBytes(text, n);
}

// The rectangle is a fixed one, not worked out from the points, so it need not enclose them. An
// empty list still writes the count 0 and the rectangle.
void PutPoly(SPicGraphObject& rec, UInt16 code, Points points)
{
    rec.PutCode(code);
    rec << static_cast<SInt16>(points.size()) << Rect{1, 2, 30, 40};
    for (auto [h, v] : points) rec.PutHV(h, v);
}

// The layout differs from PutPoly: the colour comes first, the count is 32 bits wide and there is
// no bounding rectangle.
void PutTint(SPicGraphObject& rec, RGBColor c, Points points)
{
    rec.PutCode(spg_tintPolygon);
    rec << c << static_cast<SInt32>(points.size());
    for (auto [h, v] : points) rec.PutHV(h, v);
}

void PutRotated(SPicGraphObject& rec, SInt16 h, SInt16 v, SInt16 angle, const char* text, SInt16 style)
{
    // Value-initialised, so the fields not set below are zero and the record is the same on each
    // run.
    TextTraitsRecord traits{};
    traits.size = 14;
    traits.style = style;
    traits.fontNumber = 0;
    traits.color = RGBColor{0, 0, 0xFFFF};
    const char* family = "Helvetica";
    // The name is a Pascal string: byte 0 holds the length, 9 for "Helvetica", and the characters
    // follow from byte 1 without a terminator.
    traits.fontName[0] = static_cast<UInt8>(std::strlen(family));
    std::memcpy(&traits.fontName[1], family, traits.fontName[0]);
    rec.PutCode(spg_rotatedText);
    rec << h << v << angle << SInt16{0} << traits;
    const SInt32 n = static_cast<SInt32>(std::strlen(text));
    rec << n;
    rec.PutBytes(text, n);
}

// Lines, paths, pen and colour changes, every shape, groups and comments.
void WriteShapes(SPicGraphObject& rec)
{
    // The same pair is given again to spg_ResetOrigin near the end, with the group closed before
    // it, so the two nest properly. The last paintRect lies outside both.
    rec.PutCode(spg_SetOrigin); rec.PutHV(-5, 7);
    rec.PutCode(spg_startGroup);
    rec.PutCode(spg_foreColor); rec << RGBColor{0xFFFF, 0x8000, 0};
    rec.PutCode(spg_backColor); rec << RGBColor{0x1000, 0x2000, 0xF000};
    rec.PutCode(spg_spgMoveTo); rec.PutHV(10, 10);
    rec.PutCode(spg_LineTo); rec.PutHV(90, 15);
    // With QuickDraw's meaning of Line and Move as offsets, the pen goes from (90, 15) to (70,
    // 45), moves to (73, 49) and ends at (73, 61).
    rec.PutCode(spg_Line); rec.PutHV(-20, 30);
    rec.PutCode(spg_spgMove); rec.PutHV(3, 4);
    rec.PutCode(spg_Line); rec.PutHV(0, 12);
    rec.PutCode(spg_InitiatePath);
    rec.PutCode(spg_spgMoveTo); rec.PutHV(5, 50);
    rec.PutCode(spg_LineTo); rec.PutHV(40, 60);
    rec.PutCode(spg_Line); rec.PutHV(10, -5);
    rec.PutCode(spg_spgMove); rec.PutHV(2, 2);
    rec.PutCode(spg_LineTo); rec.PutHV(70, 80);
    rec.PutCode(spg_EndPath);
    rec.PutCode(spg_InitiatePath);   // an empty path draws nothing
    rec.PutCode(spg_EndPath);
    rec.PutCode(spg_penSize); rec << SInt16{2} << SInt16{3};
    rec.PutCode(spg_frameRect); rec << Rect{10, 20, 40, 60};
    rec.PutCode(spg_paintRect); rec << Rect{50, 20, 70, 60};
    rec.PutCode(spg_eraseRect); rec << Rect{5, 5, 8, 9};
    rec.PutCode(spg_frameRect); rec << Rect{30, 30, 20, 20};   // inverted
    rec.PutCode(spg_hairline); rec << 0.25f;
    rec.PutCode(spg_frameOval); rec << Rect{0, 0, 9, 9};
    rec.PutCode(spg_paintOval); rec << Rect{10, 10, 30, 50};
    rec.PutCode(spg_eraseOval); rec << Rect{0, 0, 5, 7};
    rec.PutCode(spg_penMode); rec << SInt16{patXor};
    // The two numbers are the start angle and the sweep. The three arcs take a negative sweep, one
    // of more than half a turn and one of more than a full turn.
    rec.PutCode(spg_paintArc); rec << Rect{0, 0, 20, 20} << SInt16{45} << SInt16{-90};
    rec.PutCode(spg_frameArc); rec << Rect{0, 0, 40, 30} << SInt16{10} << SInt16{200};
    rec.PutCode(spg_eraseArc); rec << Rect{5, 5, 25, 35} << SInt16{0} << SInt16{400};
    rec.PutCode(spg_comment); rec << SInt16{1003} << SInt16{0};
    // Four point lists follow: an open triangle, a ring that repeats its first point, a mere two
    // points, and none.
    PutPoly(rec, spg_paintPoly, {{1, 0}, {6, 5}, {3, 9}});
    PutPoly(rec, spg_framePoly, {{10, 10}, {60, 10}, {60, 40}, {10, 10}});
    PutPoly(rec, spg_erasePoly, {{0, 0}, {4, 4}});
    PutPoly(rec, spg_paintPoly, {});
    rec.PutCode(spg_penNormal);
    rec.PutCode(spg_startPolygon);
    PutTint(rec, RGBColor{0xFFFF, 0, 0}, {{0, 0}, {10, 0}, {10, 10}, {0, 0}});
    rec.PutCode(spg_endPolygon);
    // The size is passed as 4 because the data ends in a zero byte, which strlen would drop. The
    // comments with size 0 have no data after them.
    rec.PutCode(spg_comment); rec << SInt16{kPicCommentLineWidth} << SInt16{4}; rec.PutBytes("\x01\x02\xFF\x00", 4);
    rec.PutCode(spg_comment); rec << SInt16{1001} << SInt16{0};
    rec.PutCode(spg_Line); rec.PutHV(5, 5);
    PutBytesBlock(rec, spg_debugText, "a note");
    rec.PutCode(spg_endGroup);
    rec.PutCode(spg_ResetOrigin); rec.PutHV(-5, 7);
    rec.PutCode(spg_paintRect); rec << Rect{0, 0, 3, 3};
}

// Text with fonts, faces, sizes and modes; turned text.
void WriteText(SPicGraphObject& rec)
{
    // Font number, name length, name. The 9 must match the bytes put after it, or the reader would
    // take the next code from the wrong place.
    rec.PutCode(spg_textFont); rec << SInt16{0} << SInt16{9}; rec.PutBytes("Helvetica", 9);
    rec.PutCode(spg_textSize); rec << SInt16{10};
    rec.PutCode(spg_textMode); rec << SInt16{srcCopy};
    rec.PutCode(spg_spgMoveTo); rec.PutHV(5, 20);
    // Parentheses and the backslash delimit and escape strings in PDF, so they must be escaped
    // there.
    PutText(rec, "Plain (text) \\ one");
    rec.PutCode(spg_textFace); rec << SInt16{bold};
    rec.PutCode(spg_foreColor); rec << RGBColor{0, 0x8000, 0};
    rec.PutCode(spg_spgMove); rec.PutHV(0, 15);
    // A hex escape swallows any hex digits that follow it, so each one here is ended by a space or
    // another escape. The tab and the carriage return are part of the one text.
    PutText(rec, "Bold \xC9 \xA5 \xD0 \xB2 \xB3 \xAD\ttab\rline");
    rec.PutCode(spg_textFace); rec << SInt16{italic | bold};
    rec.PutCode(spg_textSize); rec << SInt16{18};
    rec.PutCode(spg_spgMoveTo); rec.PutHV(5, 60);
    PutText(rec, "Both \x8A\x01");
    rec.PutCode(spg_textFace); rec << SInt16{italic};
    PutText(rec, "");
    PutRotated(rec, 40, 150, -90, "Turned\rup", bold);
    // An angle of 0 goes through the same entry as turned text, and the markup characters need
    // escaping in SVG.
    PutRotated(rec, 60, 150, 0, "Flat <&> \x8E", italic);
}

// Opens a picture that the caller must end with a spg_closePict block; WriteNested gives that
// block the same title.
void PutOpen(SPicGraphObject& rec, Rect r, const char* title)
{
    rec.PutCode(spg_openPict);
    rec << r;
    const SInt32 n = static_cast<SInt32>(std::strlen(title));
    rec << n;
    rec.PutBytes(title, n);
}

// Pictures inside pictures, scaled; a tinted region with its picture.
void WriteNested(SPicGraphObject& rec)
{
    // Built as a complete record of its own, with its open and close entries, so that its bytes
    // can be copied whole into the outer record three times.
    SPicGraphObject inner;
    PutOpen(inner, Rect{0, 0, 50, 80}, "inner");
    inner.PutCode(spg_foreColor); inner << RGBColor{0, 0, 0xFFFF};
    inner.PutCode(spg_paintRect); inner << Rect{5, 5, 45, 75};
    inner.PutCode(spg_frameOval); inner << Rect{0, 0, 50, 80};
    PutBytesBlock(inner, spg_closePict, "inner");

    PutOpen(rec, Rect{0, 0, 200, 300}, "outer");
    rec.PutCode(spg_frameRect); rec << Rect{1, 1, 199, 299};
    rec.PutCode(spg_embeddedPic);
    // The inner frame is 50 high and 80 wide. This target is 100 by 160, so the picture doubles in
    // both directions; the second target, 50 by 80, keeps its size.
    rec << Rect{20, 30, 120, 190} << inner.GetRecord().Length();
    rec.PutBytes(inner.GetRecord().Data(), inner.GetRecord().Length());
    rec.PutCode(spg_embeddedPicEnd);
    rec.PutCode(spg_embeddedPic);
    rec << Rect{150, 10, 200, 90} << inner.GetRecord().Length();
    rec.PutBytes(inner.GetRecord().Data(), inner.GetRecord().Length());
    rec.PutCode(spg_embeddedPicEnd);
    rec.PutCode(spg_tintRegionByPic);
    // Unlike the embedded pictures above, this entry has no end code: the length alone tells where
    // the inner record stops.
    rec << Rect{0, 0, 50, 80} << UInt8{1} << RGBColor{0xFFFF, 0, 0xFFFF} << SInt16{srcOr}
        << inner.GetRecord().Length();
    rec.PutBytes(inner.GetRecord().Data(), inner.GetRecord().Length());
    PutBytesBlock(rec, spg_closePict, "outer");
}

// Bitmaps (opaque and keyed) and an embedded QuickDraw picture.
void WriteImages(SPicGraphObject& rec)
{
    rec.PutCode(spg_bitmap);
    // Two rows of three pixels, so exactly 6 colours must follow; fewer would cut the block short.
    // The target is 20 high and 30 wide, ten times the source.
    rec << Rect{0, 0, 2, 3} << Rect{10, 10, 30, 40} << UInt8{0} << RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
    // No two pixels are alike, so a misplaced one changes the output. Both products fit 16 bits:
    // at i = 5 red is 50000 and blue 65535 - 45000 = 20535.
    for (int i = 0; i < 6; ++i) rec << RGBColor{static_cast<UInt16>(i * 10000), 0x4000, static_cast<UInt16>(0xFFFF - i * 9000)};
    rec.PutCode(spg_bitmap);
    // The flag 1 turns the key on. The first and last of the four pixels equal the white key, the
    // middle two do not.
    rec << Rect{0, 0, 2, 2} << Rect{50, 50, 54, 54} << UInt8{1} << RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
    rec << RGBColor{0xFFFF, 0xFFFF, 0xFFFF} << RGBColor{0, 0, 0} << RGBColor{0xFFFF, 0, 0} << RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
    const std::string pict = PaintedPictBytes(Rect{0, 0, 8, 8}, RGBColor{0xFFFF, 0, 0xFFFF});
    rec.PutCode(spg_embeddedPict);
    rec << Rect{60, 5, 76, 21} << static_cast<SInt32>(pict.size());
    rec.PutBytes(pict.data(), static_cast<SInt32>(pict.size()));
}

// A picture made by the drawing layer itself.
void WriteRecorded(SPicGraphObject& rec)
{
    Pic pic;
    Rect frame = {0, 0, 120, 160};
    // From here to ClosePicture the calls on the shared sPicGraph are recorded into pic, so the
    // entries are the drawing layer's own choice and not spelled out by hand.
    sPicGraph.OpenPicForRecording(&pic, frame);
    sPicGraph.PenNormal();
    RGBColor blue = {0, 0, 0xFFFF};
    sPicGraph.RGBForeColor(&blue);
    Rect box = {10, 10, 60, 80};
    sPicGraph.FrameRect(&box);
    sPicGraph.PaintOval(&box);
    sPicGraph.MoveTo(5, 100);
    sPicGraph.LineTo(150, 110);
    sPicGraph.TextSize(9);
    sPicGraph.DrawText("count 42", 0, 8);
    TSArray<Point> points;
    // QuickDraw's Point lists v before h, the reverse of PutHV: the second point is 90 across and
    // 20 down.
    points[0] = Point{20, 20};
    points[1] = Point{20, 90};
    points[2] = Point{70, 50};
    sPicGraph.TintPolygon(RGBColor{0, 0xFFFF, 0}, points);
    sPicGraph.ClosePicture(&pic);
    rec.GetRecord().Assign(pic.GetRecord());
}

// Codes no renderer draws, skipped by all of them.
void WriteUnknown(SPicGraphObject& rec)
{
    rec.PutCode(spg_frameRect); rec << Rect{1, 2, 3, 4};
    // These codes are written without operands. A renderer that read operands for one would eat
    // into the paintRect at the end, which shows that the walk went on correctly.
    rec.PutCode('QZ');
    rec.PutCode(spg_penPat);
    rec.PutCode(spg_fillOval);
    rec.PutCode(spg_fillArc);
    rec.PutCode('ZZ');
    rec.PutCode(spg_paintRect); rec << Rect{5, 6, 7, 8};
}

// Records cut short inside a point list or a text.
void WriteCutPolygon(SPicGraphObject& rec)
{
    // A whole entry comes first, so there is output before the failure. The polygon then announces
    // 5 points and holds 2.
    rec.PutCode(spg_frameRect); rec << Rect{1, 2, 3, 4};
    rec.PutCode(spg_paintPoly);
    rec << SInt16{5} << Rect{0, 0, 9, 9};
    rec.PutHV(1, 2); rec.PutHV(3, 4);
}

// Announces 4 points and holds 2, this time with the 32-bit count of a tint.
void WriteCutTint(SPicGraphObject& rec)
{
    rec.PutCode(spg_paintRect); rec << Rect{1, 2, 3, 4};
    rec.PutCode(spg_tintPolygon);
    rec << RGBColor{0, 0xFFFF, 0} << SInt32{4};
    rec.PutHV(1, 2); rec.PutHV(3, 4);
}

// Announces 10 bytes of text and holds 3.
void WriteCutText(SPicGraphObject& rec)
{
    rec.PutCode(spg_eraseRect); rec << Rect{1, 2, 3, 4};
    rec.PutCode(spg_drawText);
    rec << SInt16{10};
    rec.PutBytes("abc", 3);
}

struct GoldenPicture {
    // Also the stem of the stored files' names, so renaming a picture means writing its files
    // again.
    const char* name;
    Rect frame;
    void (*write)(SPicGraphObject&);
    bool fonts;   // the PDF's font objects depend on the installed fonts
};

// "shapes-offset" has the same entries and frame size as "shapes", but its frame starts 10 down
// and 20 across, which brings the frame's origin into the output.
const GoldenPicture kGoldenPictures[] = {
    {"shapes", Rect{0, 0, 120, 160}, WriteShapes, false},
    {"shapes-offset", Rect{10, 20, 130, 180}, WriteShapes, false},
    {"text", Rect{0, 0, 200, 240}, WriteText, true},
    {"nested", Rect{0, 0, 200, 300}, WriteNested, false},
    {"images", Rect{0, 0, 80, 100}, WriteImages, false},
    {"recorded", Rect{0, 0, 120, 160}, WriteRecorded, true},
    {"unknown", Rect{0, 0, 10, 10}, WriteUnknown, false},
    {"cut-polygon", Rect{0, 0, 10, 10}, WriteCutPolygon, false},
    {"cut-tint", Rect{0, 0, 10, 10}, WriteCutTint, false},
    {"cut-text", Rect{0, 0, 10, 10}, WriteCutText, false},
};

// Takes the length from the string itself, so zero bytes inside a rendering are kept.
std::string Std(const SString& s)
{
    return std::string(s.Data(), static_cast<size_t>(s.Length()));
}

// Runs one rendering; a failed check (which throws) is noted after what
// the rendering had written by then.
std::string Rendered(const std::function<void(SString&)>& render)
{
    // Declared outside the try block so that what was written before the throw survives it. Only
    // LException is caught; any other exception fails the test.
    SString out;
    std::string failed;
    try {
        render(out);
    } catch (const LException& e) {
        failed = "\n[failed check " + std::to_string(e.GetErrorCode()) + "]";
    }
    return Std(out) + failed;
}

// The renderings of one picture, keyed by the golden file's extension.
std::vector<std::pair<std::string, std::string>> RenderAll(const GoldenPicture& p)
{
    // One record serves all four renderings, so each renderer must start from its beginning
    // wherever the one before stopped.
    SPicGraphObject rec;
    p.write(rec);
    std::vector<std::pair<std::string, std::string>> outs;
    Rect frame = p.frame;
    outs.emplace_back("txt", Rendered([&](SString& out) { rec.RenderAsText(frame, out); }));

    SStringTable images;
    outs.emplace_back("svg", Rendered([&](SString& out) { rec.RenderAsSVG(frame, out, false, images); }));
    // This counter outlives a rendering. Without the reset the image names would depend on what
    // ran earlier, and neither the stored files nor a second rendering would match.
    SPicGraphObject::kUniqueFileIdentifier = 1;
    SStringTable separate;
    std::string named = Rendered([&](SString& out) { rec.RenderAsSVG(frame, out, true, separate); });
    // With separate images asked for, each row of the table holds a name and the image data. Only
    // the name and the data's length are listed.
    for (SInt32 i = 0; i < separate.GetNRows(); ++i) {
        named += "\n" + Std(*separate.GetCell(i, 0)) + " " + std::to_string(separate.GetCell(i, 1)->Length());
    }
    outs.emplace_back("images.svg", named);

    // A global switch, put back afterwards. Rendered catches the failed check of a cut record, so
    // the restoring line is reached then too.
    const bool saved = fDontCompressPDFStream;
    fDontCompressPDFStream = true;
    std::string doc = Rendered([&](SString& out) { rec.RenderAsPDF(frame, out); });
    fDontCompressPDFStream = saved;
    // Drops everything from object 7 on for pictures with text. If the mark is absent, find gives
    // npos and the whole document is kept.
    if (p.fonts) doc = doc.substr(0, doc.find("7 0 obj"));
    outs.emplace_back("pdf", doc);
    return outs;
}

// Binary mode keeps line endings as stored. A file that cannot be opened reads as an empty string,
// so the caller tests for existence first.
std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The first differing byte, with a little of both sides, for the failure text.
std::string FirstDifference(const std::string& want, const std::string& got)
{
    size_t i = 0;
    while (i < want.size() && i < got.size() && want[i] == got[i]) ++i;
    // For a difference at byte 100 the excerpt starts at 60 and shows up to 100 bytes. The start
    // is never past the end of either string, so substr cannot throw; if one string is a prefix of
    // the other, i is the shorter length.
    const size_t from = i > 40 ? i - 40 : 0;
    return "at byte " + std::to_string(i) + "\nwant: " + want.substr(from, 100) + "\ngot:  " + got.substr(from, 100);
}

}  // namespace pic_golden

TEST(SPicGraphicsGolden, RenderingsMatchTheStoredFiles)
{
    using namespace pic_golden;
    const std::filesystem::path dir = std::filesystem::path(RealDataDir()) / "PicRender";
    // Only the presence of the variable counts: even a value of 0 turns writing on, and then
    // nothing is compared.
    const bool write = std::getenv("QY_WRITE_PIC_GOLDENS") != nullptr;
    if (write) std::filesystem::create_directories(dir);
    for (const GoldenPicture& p : kGoldenPictures) {
        SCOPED_TRACE(p.name);
        for (const auto& [ext, got] : RenderAll(p)) {
            const std::filesystem::path file = dir / (std::string(p.name) + "." + ext);
            if (write) {
                std::ofstream(file, std::ios::binary) << got;
                continue;
            }
            if (!std::filesystem::exists(file)) QY_FAIL_OR_SKIP_MISSING(file.string());
            const std::string want = ReadFile(file);
            // Compared inside EXPECT_TRUE so that a failure prints the short excerpt and not both
            // renderings in full.
            EXPECT_TRUE(want == got) << file << " " << FirstDifference(want, got);
        }
    }
}

// Rendering twice gives the same bytes: no state leaks from one rendering
// into the next.
TEST(SPicGraphicsGolden, SecondRenderingEqualsTheFirst)
{
    using namespace pic_golden;
    for (const GoldenPicture& p : kGoldenPictures) {
        SCOPED_TRACE(p.name);
        // Each call builds a new record, so a difference can only come from state outside it, such
        // as the file counter or sPicGraph. No stored files are needed.
        EXPECT_EQ(RenderAll(p), RenderAll(p));
    }
}
