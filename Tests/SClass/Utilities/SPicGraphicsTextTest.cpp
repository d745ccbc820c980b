// The readable listing of a picture's opcode record.
#include "SClass/Utilities/SPicGraphics.h"

#include "Platform/Framework/LException.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Copies by length rather than up to a NUL, so the comparison covers each byte the listing holds.
std::string ListingOf(SPicGraphObject& rec, Rect frame)
{
    SString out;
    rec.RenderAsText(frame, out);
    return std::string(out.Data(), static_cast<size_t>(out.Length()));
}

// Writes a code followed by a counted string: a 32-bit length, then the bytes without a
// terminating NUL. The length has to match the bytes, since the reader finds the next code by
// stepping over them.
void PutTitledCode(SPicGraphObject& rec, UInt16 code, const char* title)
{
    rec.PutCode(code);
    const SInt32 n = static_cast<SInt32>(std::strlen(title));
    rec << n;
    rec.PutBytes(title, n);
}

}  // namespace

TEST(SPicGraphicsText, EmptyRecordGivesTheHeaderOnly)
{
    SPicGraphObject rec;
    // Even with no entries the header ends in two carriage returns, which leaves a blank line
    // before the first entry.
    EXPECT_EQ(ListingOf(rec, Rect{0, 0, 100, 200}), "Picture render: Draw Rect = {0,0,100,200}\r\r");
}

TEST(SPicGraphicsText, GroupsIndentWhatTheyHold)
{
    SPicGraphObject rec;
    // The opening line is written before the indent grows and the closing line after it shrinks,
    // so both stand at the outer level and only the rectangle moves in by three spaces.
    rec.PutCode(spg_startGroup);
    rec.PutCode(spg_frameRect);
    rec << Rect{1, 2, 3, 4};
    rec.PutCode(spg_endGroup);
    EXPECT_EQ(ListingOf(rec, Rect{0, 0, 10, 10}),
              "Picture render: Draw Rect = {0,0,10,10}\r\r"
              "StartGroup\r"
              "   FrameRect {1,2,3,4}\r"
              "EndGroup\r");
}

TEST(SPicGraphicsText, EveryEntryHasItsLine)
{
    SPicGraphObject rec;
    // An origin change opens an indent level just as a group does, so the entries up to the
    // matching reset are listed three spaces in.
    rec.PutCode(spg_SetOrigin);
    rec.PutHV(-5, 7);
    rec.PutCode(spg_Line); rec.PutHV(3, -4);
    rec.PutCode(spg_LineTo); rec.PutHV(10, 20);
    rec.PutCode(spg_spgMove); rec.PutHV(1, 1);
    rec.PutCode(spg_spgMoveTo); rec.PutHV(2, 3);
    rec.PutCode(spg_InitiatePath);
    rec.PutCode(spg_EndPath);
    // Components are unsigned 16-bit values: 65535 must not be listed as -1, nor 32768 as a
    // negative number.
    rec.PutCode(spg_foreColor); rec << RGBColor{65535, 0, 32768};
    rec.PutCode(spg_backColor); rec << RGBColor{1, 2, 3};
    // Operands are a colour, a 32-bit count and that many points. The listing shows only the
    // count, yet the four points must still be read, or the next code would be taken from the
    // middle of them.
    rec.PutCode(spg_tintPolygon);
    rec << RGBColor{65535, 0, 0} << SInt32{4};
    rec.PutHV(0, 0); rec.PutHV(10, 0); rec.PutHV(10, 10); rec.PutHV(0, 0);
    rec.PutCode(spg_paintPoly);
    // Here the count is 16 bits wide and a bounding rectangle stands before the points. Each point
    // is listed with a space after it, which is why the expected line ends in one.
    rec << SInt16{2} << Rect{0, 1, 5, 6};
    rec.PutHV(1, 0); rec.PutHV(6, 5);
    rec.PutCode(spg_paintRect); rec << Rect{5, 6, 7, 8};
    rec.PutCode(spg_eraseRect); rec << Rect{5, 6, 7, 8};
    rec.PutCode(spg_frameOval); rec << Rect{0, 0, 9, 9};
    rec.PutCode(spg_paintOval); rec << Rect{0, 0, 9, 9};
    rec.PutCode(spg_eraseOval); rec << Rect{0, 0, 9, 9};
    // The two angles follow the rectangle with no space between, as the expected line shows.
    rec.PutCode(spg_paintArc); rec << Rect{0, 0, 20, 20} << SInt16{45} << SInt16{-90};
    rec.PutCode(spg_penNormal);
    rec.PutCode(spg_penSize); rec << SInt16{2} << SInt16{3};
    rec.PutCode(spg_penMode); rec << SInt16{8};
    rec.PutCode(spg_hairline); rec << 0.25f;
    // Five bytes: a, carriage return, b, 0x8A, c. The return is listed as a backslash and an n so
    // that the entry stays on one line, while the high byte passes through unchanged. The literal
    // is split because the hex escape would otherwise take in the c.
    rec.PutCode(spg_drawText); rec << SInt16{5}; rec.PutBytes("a\rb\x8A" "c", 5);
    rec.PutCode(spg_textFace); rec << SInt16{1};
    rec.PutCode(spg_textSize); rec << SInt16{9};
    rec.PutCode(spg_textMode); rec << SInt16{1};
    rec.PutCode(spg_textFont); rec << SInt16{3} << SInt16{5}; rec.PutBytes("Arial", 5);
    rec.PutCode(spg_startPolygon);
    rec.PutCode(spg_endPolygon);
    rec.PutCode(spg_rotatedText);
    // Zeroed first so that no field is left undefined. The font name is length-prefixed: byte 0
    // holds 3 and the letters start at byte 1.
    TextTraitsRecord traits{};
    traits.size = 10;
    traits.fontName[0] = 3;
    std::memcpy(&traits.fontName[1], "Foo", 3);
    // Four 16-bit values, the whole traits record, then a 32-bit text length. The listing shows
    // the four numbers and a fixed phrase; neither the traits nor the text "abc" appears.
    rec << SInt16{30} << SInt16{40} << SInt16{90} << SInt16{0} << traits << SInt32{3};
    rec.PutBytes("abc", 3);
    // Comments carry a kind, a 16-bit length and that many bytes. The block's own text form ends
    // in a return, so this line is followed by a blank one; the empty comment after it ends right
    // at its comma.
    rec.PutCode(spg_comment); rec << SInt16{200} << SInt16{2}; rec.PutBytes("hi", 2);
    rec.PutCode(spg_comment); rec << SInt16{201} << SInt16{0};
    // Debug text is listed at the left margin behind an asterisk, whatever the current indent.
    rec.PutCode(spg_debugText); rec << SInt32{4}; rec.PutBytes("note", 4);
    rec.PutCode(spg_embeddedPict); rec << Rect{0, 0, 1, 1} << SInt32{3}; rec.PutBytes("xyz", 3);
    rec.PutCode(spg_bitmap);
    // The first rectangle is one high and two wide, and two colours follow the fixed operands, one
    // for each pixel. None of it is listed, but all of it has to be passed over.
    rec << Rect{0, 0, 1, 2} << Rect{10, 10, 11, 12} << UInt8{1} << RGBColor{65535, 65535, 65535};
    rec << RGBColor{1, 2, 3} << RGBColor{4, 5, 6};
    rec.PutCode(spg_tintRegionByPic);
    rec << Rect{0, 0, 5, 5} << UInt8{1} << RGBColor{0, 0, 0} << SInt16{8} << SInt32{2};
    rec.PutBytes("NN", 2);
    // This line returns to the margin, and it can be read correctly only if each entry before it
    // consumed exactly its own operands.
    rec.PutCode(spg_ResetOrigin);
    rec.PutHV(0, 0);

    EXPECT_EQ(ListingOf(rec, Rect{0, 0, 50, 60}),
              "Picture render: Draw Rect = {0,0,50,60}\r\r"
              "SetOrigin -5,7\r"
              "   Line 3,-4\r"
              "   LineTo 10,20\r"
              "   Move 1,1\r"
              "   MoveTo 2,3\r"
              "   Initiate Path\r"
              "   End Path\r"
              "   ForeColor 65535,0,32768\r"
              "   BackColor 1,2,3\r"
              "   TintPolygon: 4 vertices.\r"
              "   PaintPoly 2 {0,1,5,6} 1,0 6,5 \r"
              "   PaintRect {5,6,7,8}\r"
              "   EraseRect {5,6,7,8}\r"
              "   FrameOval {0,0,9,9}\r"
              "   PaintOval {0,0,9,9}\r"
              "   EraseOval {0,0,9,9}\r"
              "   PaintArc {0,0,20,20}45,-90\r"
              "   NormalizePen\r"
              "   PenSize 2,3\r"
              "   PenMode 8\r"
              "   PenSizeF 0.25\r"
              "   DrawText a\\nb\x8A" "c\r"
              "   TextFace 1\r"
              "   TextSize 9\r"
              "   TextMode 1\r"
              "   TextFont 3; name = Arial\r"
              "   StartPolygon\r"
              "   EndPolygon\r"
              "   RotatedText 30,40,90,0,Record not dumped\r"
              "   Comment 200,2,*hi\r\r"   // the binary-to-text form of a printable block
              "   Comment 201,0,\r"
              "* note\r"
              "   EmbeddedPict\r"
              "   Bitmap (Not encoded)\r"
              "   TintedRegion (Not encoded)\r"
              "ResetOrigin 0,0\r");
}

TEST(SPicGraphicsText, EmbeddedPictureIsListedInPlace)
{
    SPicGraphObject inner;
    // An opening entry holds the frame, a 32-bit title length and the title. The title is not
    // listed.
    inner.PutCode(spg_openPict);
    inner << Rect{0, 0, 10, 20} << SInt32{2};
    inner.PutBytes("in", 2);
    inner.PutCode(spg_frameRect);
    inner << Rect{1, 1, 2, 2};
    PutTitledCode(inner, spg_closePict, "in");

    SPicGraphObject rec;
    rec.PutCode(spg_startGroup);
    rec.PutCode(spg_embeddedPic);
    // The inner record goes in as a rectangle, a length and its raw bytes, so its codes can be
    // read by the same rules as the outer ones.
    rec << Rect{5, 5, 15, 25} << inner.GetRecord().Length();
    rec.PutBytes(inner.GetRecord().Data(), inner.GetRecord().Length());
    rec.PutCode(spg_embeddedPicEnd);
    rec.PutCode(spg_endGroup);

    // The embedding entry does not deepen the indent; the inner picture's own opening does. So
    // OpenPicture lines up with EmbeddedPic, and only the inner rectangle sits one level further
    // in.
    EXPECT_EQ(ListingOf(rec, Rect{0, 0, 30, 30}),
              "Picture render: Draw Rect = {0,0,30,30}\r\r"
              "StartGroup\r"
              "   EmbeddedPic{5,5,15,25}\r"
              "   OpenPicture {0,0,10,20}\r"
              "      FrameRect {1,1,2,2}\r"
              "   ClosePicture\r"
              "   EndEmbeddedPic\r"
              "EndGroup\r");
}

TEST(SPicGraphicsText, UnknownCodesFailTheCheck)
{
    struct Case {
        const char* what;
        UInt16 code;
    };
    // Each of these codes is written without operands, so a report can come only from the code
    // itself.
    const Case cases[] = {{"fill arc", spg_fillArc}, {"fill oval", spg_fillOval}, {"fill rect", spg_fillRect},
                          {"fill poly", spg_fillPoly}, {"pen pattern", spg_penPat}, {"unknown", 'ZZ'}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SPicGraphObject rec;
        rec.PutCode(c.code);
        // The double is shared and keeps its reports, so it is emptied on each pass; otherwise the
        // count of one below would include the previous case.
        TheFailedCheckDouble().reports.clear();
        SString out;
        Rect frame{0, 0, 1, 1};
        // The listing may return or throw after the failed check, and both are accepted. If it
        // throws, the error must be the assertion one.
        try {
            rec.RenderAsText(frame, out);
        } catch (const LException& e) {
            EXPECT_EQ(e.GetErrorCode(), kAssertionFailedException);
        }
        // Asserted rather than expected, because the next line indexes the first report.
        ASSERT_EQ(TheFailedCheckDouble().reports.size(), 1u);
        EXPECT_EQ(TheFailedCheckDouble().reports[0].expression, "false");
    }
}

TEST(SPicGraphicsText, OtherQCodesAreSkippedQuietly)
{
    SPicGraphObject rec;
    // Unlike 'ZZ' above, an unlisted code that starts with Q adds no line and no report. The pen
    // entry behind it is still found, so the skip takes the code alone and no operands.
    rec.PutCode('QZ');
    rec.PutCode(spg_penNormal);
    TheFailedCheckDouble().reports.clear();
    EXPECT_EQ(ListingOf(rec, Rect{0, 0, 1, 1}), "Picture render: Draw Rect = {0,0,1,1}\r\rNormalizePen\r");
    EXPECT_TRUE(TheFailedCheckDouble().reports.empty());
}

TEST(SPicGraphicsText, TruncatedBlockStopsAtTheEnd)
{
    // A text that claims more bytes than the record holds: the listing ends
    // there, after the check, without reading past the record.
    SPicGraphObject rec;
    // The count claims 3000 bytes but only two follow.
    rec.PutCode(spg_drawText);
    rec << SInt16{3000};
    rec.PutBytes("ab", 2);
    TheFailedCheckDouble().reports.clear();
    SString out;
    Rect frame{0, 0, 1, 1};
    try {
        rec.RenderAsText(frame, out);
    } catch (const LException&) {
    }
    ASSERT_EQ(TheFailedCheckDouble().reports.size(), 1u);
    // The report carries the failed condition as text, so rewording that condition in the reader
    // breaks this test.
    EXPECT_EQ(TheFailedCheckDouble().reports[0].expression, "fPosition + nBytes <= fRecord->Length()");
    // The position stops at the record's length instead of moving on by the claimed 3000.
    EXPECT_EQ(rec.fPosition, rec.GetRecord().Length());
}
