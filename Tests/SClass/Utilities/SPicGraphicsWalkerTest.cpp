// The walk over an opcode record: what a back end is handed, the shared
// drawing state at each call, and how damaged records end.
#include "SClass/Utilities/SPicGraphicsWalker.h"

#include "Platform/Framework/LException.h"
#include "Platform/Geometry/QDPolygon.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace pic_walk {

// Logs each call with the state the walker keeps, one line per entry.
class LogBackEnd : public SPicRenderBackEnd {
public:
    // Holds a reference to the same record that is being walked, because the walker keeps pen,
    // path, colour and font state in that record's fields. The record must outlive the log.
    explicit LogBackEnd(SPicGraphObject& rec) : fRec(rec) {}
    std::string log;

    // The start point comes in as arguments and the end point is read from the record, which shows
    // that the pen has already moved when the call arrives.
    void PenStep(UInt16, SInt16 h, SInt16 v, float fromH, float fromV) override
    {
        Add("step " + N(h) + "," + N(v) + " from " + N(fromH) + "," + N(fromV) + " to " + N(fRec.fPenH) + "," +
            N(fRec.fPenV) + (fRec.fInPath ? " in path" : ""));
    }
    // Logs the path flag as the call sees it: set before BeginPath and cleared only after EndPath,
    // so both calls find the path open.
    void BeginPath() override { Add(fRec.fInPath ? "begin open" : "begin closed"); }
    void EndPath() override { Add(fRec.fInPath ? "end open" : "end closed"); }
    void Comment(SInt16 kind, SInt16, const char*, SInt32 length) override
    {
        Add("comment " + N(kind) + " bytes " + N(length) + " width " + N(fRec.fPenWidth));
    }
    // The operands are ignored; what matters is the single width the walker derived from them.
    void PenSize(SInt16, SInt16) override { Add("size width " + N(fRec.fPenWidth)); }
    void PenNormal() override { Add("normal width " + N(fRec.fPenWidth) + " red " + N(fRec.fForeColor.red)); }
    void Color(UInt16, const RGBColor& c) override { Add("color " + N(c.red)); }
    // Logs the count the record claims beside the number of points really read. The two differ
    // when the record ends early.
    void Polygon(UInt16, SInt16 count, const Rect&, const SPicPointList& points) override
    {
        Add("poly " + N(count) + " got " + N(static_cast<double>(points.size())));
    }
    void TintPolygon(const RGBColor&, SInt32 count, const SPicPointList& points) override
    {
        Add("tint " + N(count) + " got " + N(static_cast<double>(points.size())));
    }
    // The name comes with a length and is copied by it, so no terminating NUL is relied on.
    void TextFont(SInt16 number, const char* name, SInt32 length) override
    {
        Add("font " + N(number) + " " + std::string(name, static_cast<size_t>(length)) + " now " + N(fRec.fTextFont));
    }
    // Splits the code into its two characters, high byte first, so 'QZ' is logged as QZ.
    void Unknown(UInt16 code) override { Add("unknown " + std::string{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)}); }

private:
    // std::to_string writes six decimals, so trailing zeros are trimmed and then a bare point: 10
    // goes from "10.000000" to "10." to "10". The point keeps the trimming from eating the zero of
    // 10.
    static std::string N(double x)
    {
        std::string s = std::to_string(x);
        s.erase(s.find_last_not_of('0') + 1);
        if (s.back() == '.') s.pop_back();
        return s;
    }
    void Add(const std::string& line) { log += line + "\n"; }
    SPicGraphObject& fRec;
};

// Returns the log of one walk. Calls logged before a failure stay in it, and the failure adds a
// last line with the text of the failed condition.
std::string Walk(SPicGraphObject& rec)
{
    LogBackEnd log(rec);
    try {
        WalkPicRecord(rec, log);
    } catch (const LException&) {
        // Takes the newest report, since earlier cases may have left theirs in the shared double.
        // A failed check must therefore report before it throws.
        log.log += "failed: " + TheFailedCheckDouble().reports.back().expression + "\n";
    }
    return log.log;
}

}  // namespace pic_walk

TEST(SPicGraphicsWalker, BackEndsSeeTheSharedState)
{
    using pic_walk::Walk;
    // A case is a function that fills an empty record, and the exact log the walk must give.
    struct Case {
        const char* what;
        std::function<void(SPicGraphObject&)> record;
        const char* log;
    };
    const Case cases[] = {
        {"steps move the pen before the call",
         [](SPicGraphObject& r) {
             // MoveTo and LineTo take absolute points, Line and Move take offsets: 10,20 plus 5,-5
             // gives 15,15, plus 1,1 gives 16,16, and the last LineTo goes straight to 0,0.
             r.PutCode(spg_spgMoveTo); r.PutHV(10, 20);
             r.PutCode(spg_Line); r.PutHV(5, -5);
             r.PutCode(spg_spgMove); r.PutHV(1, 1);
             r.PutCode(spg_LineTo); r.PutHV(0, 0);
         },
         "step 10,20 from 0,0 to 10,20\nstep 5,-5 from 10,20 to 15,15\nstep 1,1 from 15,15 to 16,16\n"
         "step 0,0 from 16,16 to 0,0\n"},
        {"a path is open from its start to its end",
         [](SPicGraphObject& r) {
             // The same line is drawn inside and after the path. Only the first is marked as in
             // the path, while the pen keeps adding up across the end: 1,2 and then 2,4.
             r.PutCode(spg_InitiatePath);
             r.PutCode(spg_Line); r.PutHV(1, 2);
             r.PutCode(spg_EndPath);
             r.PutCode(spg_Line); r.PutHV(1, 2);
         },
         "begin open\nstep 1,2 from 0,0 to 1,2 in path\nend open\nstep 1,2 from 1,2 to 2,4\n"},
        {"pen width from sizes and line-width comments; a normal pen resets it",
         [](SPicGraphObject& r) {
             // Sizes 2 and 5 give a width of 5. Comment 1003 with its two bytes brings it to 3
             // before the back end is called, and the empty comment 1005 leaves it there. The
             // normal pen resets the colour as well as the width, so red falls from 9 to 0.
             r.PutCode(spg_penSize); r << SInt16{2} << SInt16{5};
             r.PutCode(spg_comment); r << SInt16{1003} << SInt16{2}; r.PutBytes("ab", 2);
             r.PutCode(spg_comment); r << SInt16{1005} << SInt16{0};
             r.PutCode(spg_foreColor); r << RGBColor{9, 0, 0};
             r.PutCode(spg_penNormal);
         },
         "size width 5\ncomment 1003 bytes 2 width 3\ncomment 1005 bytes 0 width 3\ncolor 9\n"
         "normal width 1 red 0\n"},
        {"a font's name is handed over",
         [](SPicGraphObject& r) {
             r.PutCode(spg_textFont); r << SInt16{21} << SInt16{5}; r.PutBytes("Times", 5);
         },
         "font 21 Times now 21\n"},
        {"point lists stop at the end of the record",
         [](SPicGraphObject& r) {
             // Three points are claimed and one is present. Ending on a whole pair is no failure:
             // the back end gets the claimed count with a shorter list.
             r.PutCode(spg_paintPoly); r << SInt16{3} << Rect{}; r.PutHV(1, 1);
         },
         "poly 3 got 1\n"},
        {"a pair cut in two fails the check",
         [](SPicGraphObject& r) {
             // Two of the last pair's four bytes are present, so the read fails, and the polygon
             // is never handed over, not even with its first point.
             r.PutCode(spg_tintPolygon); r << RGBColor{} << SInt32{2}; r.PutHV(1, 1); r << SInt16{4};
         },
         "failed: fPosition + nBytes <= fRecord->Length()\n"},
        {"fills and patterns read no operands",
         [](SPicGraphObject& r) {
             // Casting each code gives the list one element type. As the codes stand back to back,
             // a walk that took operands for one of them would swallow the next.
             for (UInt16 code : {UInt16(spg_fillRect), UInt16(spg_fillPoly), UInt16(spg_fillOval),
                                 UInt16(spg_fillArc), UInt16(spg_penPat), UInt16('QZ')})
                 r.PutCode(code);
         },
         "unknown RL\nunknown PL\nunknown OL\nunknown AL\nunknown NP\nunknown QZ\n"},
        {"a block longer than the record fails the check",
         [](SPicGraphObject& r) {
             // The name claims nine bytes and three follow, so the walk fails before the font call
             // and the log holds only the failure.
             r.PutCode(spg_textFont); r << SInt16{1} << SInt16{9}; r.PutBytes("Tim", 3);
         },
         "failed: fPosition + nBytes <= fRecord->Length()\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SPicGraphObject rec;
        c.record(rec);
        EXPECT_EQ(Walk(rec), c.log);
        // A second walk starts from a fresh pen.
        EXPECT_EQ(Walk(rec), c.log);
    }
}

// A polygon whose count no polygon can hold leaves nothing in the PDF's
// content, not an unclosed graphics state.
TEST(SPicGraphicsWalker, PdfDrawsNothingForAnImpossiblePolygon)
{
    SPicGraphObject rec;
    rec.PutCode(spg_paintPoly);
    // The cast matters, as the reader expects a 16-bit count.
    rec << static_cast<SInt16>(kMaxPolygonPoints + 1) << Rect{};
    // The loop includes its limit and so writes kMaxPolygonPoints + 1 points, as many as claimed.
    // The record is complete, and only the size of the count can make the polygon undrawable.
    for (SInt32 i = 0; i <= kMaxPolygonPoints; ++i) rec.PutHV(1, 1);
    // A plain rectangle after the polygon shows that the points were passed over and that drawing
    // goes on.
    rec.PutCode(spg_frameRect);
    rec << Rect{0, 0, 5, 5};
    // The flag is global, so its old value is put back for other tests. With compression off, the
    // page content can be searched as text.
    const bool saved = fDontCompressPDFStream;
    fDontCompressPDFStream = true;
    SString out;
    Rect frame{0, 0, 10, 10};
    rec.RenderAsPDF(frame, out);
    fDontCompressPDFStream = saved;
    const std::string doc(out.Data(), static_cast<size_t>(out.Length()));
    // Finds object 5, then its stream keyword; 7 is the length of "stream" and its newline. PDF
    // measures y upwards, so a rectangle 5 high at the top of a frame 10 high starts at y = 10 - 5
    // = 5.
    const size_t begin = doc.find("stream\n", doc.find("5 0 obj")) + 7;
    EXPECT_EQ(doc.substr(begin, doc.find("\nendstream", begin) - begin), "q 0 5 5 5 re s Q\n");
}
