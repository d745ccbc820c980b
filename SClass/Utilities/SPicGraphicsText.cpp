// The readable listing of an opcode record: one line per entry, indented by
// nesting. A diagnostic view only.
#include "SClass/Utilities/SPicGraphics.h"
#include "SClass/Utilities/SPicGraphicsWalker.h"

#include "SClass/Utilities/UFailedCheck.h"

#include <algorithm>

namespace {

// The order is top, left, bottom, right, as in the Rect itself and not x before y: top 10, left
// 20, bottom 30, right 40 gives {10,20,30,40}.
void PicTextAppendRect(SString& out, const Rect& r)
{
    out.Append('{');
    out.Append(SInt32{r.top});
    out.Append(',');
    out.Append(SInt32{r.left});
    out.Append(',');
    out.Append(SInt32{r.bottom});
    out.Append(',');
    out.Append(SInt32{r.right});
    out.Append('}');
}

// The SInt32 parameters let signed coordinates and unsigned colour components share this helper
// without loss: a component of 65535 prints as 65535, not -1.
void PicTextAppendPair(SString& out, SInt32 a, SInt32 b)
{
    out.Append(a);
    out.Append(',');
    out.Append(b);
}

// Writes one line per entry into the listing.
class PicTextBackEnd : public SPicRenderBackEnd {
public:
    // Only a reference is kept, so the string must outlive the back end. Lines are added after
    // whatever it already holds.
    explicit PicTextBackEnd(SString& out) : fOut(out) {}

    // The line itself stands at the current level and the lines after it go one deeper;
    // ResetOrigin steps back before it prints, so the two line up.
    void SetOrigin(SInt16 a, SInt16 b) override { Pair("SetOrigin ", a, b, 0, 1); }
    void ResetOrigin(SInt16 a, SInt16 b) override { Pair("ResetOrigin ", a, b, -1, 0); }
    // The operands are listed as recorded, so Line and Move show offsets while LineTo and MoveTo
    // show positions. The starting point is not needed for that and is ignored.
    void PenStep(UInt16 code, SInt16 h, SInt16 v, float, float) override
    {
        Pair(code == spg_Line     ? "Line "
             : code == spg_LineTo ? "LineTo "
             : code == spg_spgMove ? "Move "
                                   : "MoveTo ",
             h, v);
    }
    void BeginPath() override { Line("Initiate Path"); }
    void EndPath() override { Line("End Path"); }
    void Color(UInt16 code, const RGBColor& c) override
    {
        Start(code == spg_foreColor ? "ForeColor " : "BackColor ");
        fLine.Append(SInt32{c.red});
        fLine.Append(',');
        PicTextAppendPair(fLine, c.green, c.blue);
        Emit();
    }
    void TintPolygon(const RGBColor&, SInt32 count, const SPicPointList& points) override
    {
        // The listing counts the vertices without reading them; a list cut
        // short is a damaged block.
        RequireWholePointList(count, points);
        Start("TintPolygon: ");
        fLine.Append(count);
        fLine.Append(" vertices.");
        Emit();
    }
    // The count is the recorded one and is not compared with the points: a count of 5 with three
    // points left in the record lists 5 followed by three pairs. The box is written vertical
    // first, the points horizontal first.
    void Polygon(UInt16 code, SInt16 count, const Rect& box, const SPicPointList& points) override
    {
        Start(code == spg_framePoly ? "FramePoly " : code == spg_paintPoly ? "PaintPoly " : "ErasePoly ");
        fLine.Append(SInt32{count});
        fLine.Append(' ');
        PicTextAppendRect(fLine, box);
        fLine.Append(' ');
        for (const Point& p : points) {
            PicTextAppendPair(fLine, p.h, p.v);
            fLine.Append(' ');
        }
        Emit();
    }
    void Rectangle(UInt16 code, const Rect& r) override
    {
        Shape(code == spg_frameRect ? "FrameRect " : code == spg_paintRect ? "PaintRect " : "EraseRect ", r);
    }
    void Oval(UInt16 code, const Rect& r) override
    {
        Shape(code == spg_frameOval ? "FrameOval " : code == spg_paintOval ? "PaintOval " : "EraseOval ", r);
    }
    // Nothing separates the rectangle from the angles: FrameArc {0,0,10,10}0,90.
    void Arc(UInt16 code, const Rect& r, SInt16 start, SInt16 span) override
    {
        Start(code == spg_frameArc ? "FrameArc " : code == spg_paintArc ? "PaintArc " : "EraseArc ");
        PicTextAppendRect(fLine, r);
        PicTextAppendPair(fLine, start, span);
        Emit();
    }
    void PenNormal() override { Line("NormalizePen"); }
    void PenSize(SInt16 h, SInt16 v) override { Pair("PenSize ", h, v); }
    void PenMode(SInt16 mode) override { Number("PenMode ", mode); }
    void Hairline(float width) override
    {
        Start("PenSizeF ");
        fLine.Append(SString(width));
        Emit();
    }
    void TextSetting(UInt16 code, SInt16 value) override
    {
        Number(code == spg_textFace ? "TextFace " : code == spg_textSize ? "TextSize " : "TextMode ", value);
    }
    void TextFont(SInt16 number, const char* name, SInt32 length) override
    {
        Start("TextFont ");
        fLine.Append(SInt32{number});
        fLine.Append("; name = ");
        // The name is a stretch of the record with no terminator to rely on, so its length must go
        // with it.
        fLine.Append(name, length);
        Emit();
    }
    void DrawText(const char* text, SInt32 length) override
    {
        Start("DrawText ");
        for (SInt32 i = 0; i < length; ++i) {
            // A carriage return ends a listing line, so one inside the text is spelled as a
            // backslash and an n to keep the entry on a single line. Other characters pass
            // unchanged.
            if (text[i] == '\r') fLine.Append("\\n", 2);
            else fLine.Append(text[i]);
        }
        Emit();
    }
    // Only groups change the nesting; the polygon marks stay at the current level. The walker
    // sends four codes here, so the default case is spg_endPolygon.
    void Group(UInt16 code) override
    {
        switch (code) {
        case spg_startGroup: Line("StartGroup", 0, 1); break;
        case spg_endGroup: Line("EndGroup", -1, 0); break;
        case spg_startPolygon: Line("StartPolygon"); break;
        default: Line("EndPolygon"); break;
        }
    }
    void RotatedText(SInt16 h, SInt16 v, SInt16 angle, SInt16 flip, const TextTraitsRecord&, const char*,
                     SInt32) override
    {
        Start("RotatedText ");
        PicTextAppendPair(fLine, h, v);
        fLine.Append(',');
        PicTextAppendPair(fLine, angle, flip);
        fLine.Append(",Record not dumped");
        Emit();
    }
    void Comment(SInt16 kind, SInt16 size, const char* data, SInt32 length) override
    {
        Start("Comment ");
        PicTextAppendPair(fLine, kind, size);
        fLine.Append(',');
        // The recorded size is signed. With zero or less the line ends after the comma and no data
        // is encoded.
        if (size > 0) {
            SString encoded;
            encoded.EncodeBinary(data, length);
            fLine.Append(encoded);
        }
        Emit();
    }
    void DebugText(const char* text, SInt32 length) override
    {
        Start("* ");
        fLine.Append(text, length);
        // Debug text starts at the left margin whatever the nesting, and leaves the level as it
        // was. Its carriage returns are not spelled out, so one entry can take several lines.
        Emit(0, 0, false);
    }
    void OpenPicture(const Rect& r) override
    {
        Start("OpenPicture ");
        PicTextAppendRect(fLine, r);
        Emit(0, 1);
    }
    void ClosePicture() override { Line("ClosePicture", -1, 0); }
    // Unlike OpenPicture this adds no nesting, so the entries of the embedded record are listed at
    // the same level as this line.
    void EmbeddedPic(const Rect& r) override { Shape("EmbeddedPic", r); }
    void EmbeddedPicEnd() override { Line("EndEmbeddedPic"); }
    void EmbeddedPict(const Rect&, const char*, SInt32) override { Line("EmbeddedPict"); }
    void Bitmap(const SPicBitmapBlock&, TSArray<RGBColor>&) override { Line("Bitmap (Not encoded)"); }
    void TintedRegion() override { Line("TintedRegion (Not encoded)"); }
    void Unknown(UInt16 code) override
    {
        // Codes of the origin family without a listing are passed over.
        if ((code >> 8) == 'Q') return;
        SPicRenderBackEnd::Unknown(code);
    }

private:
    // Every line must begin here: Emit does not clear fLine, and Assign is what drops the previous
    // entry's text.
    void Start(const char* text) { fLine.Assign(text); }
    // Appends the line, indented by the nesting level after levelBefore is
    // added; levelAfter is added for the lines that follow.
    void Emit(SInt32 levelBefore = 0, SInt32 levelAfter = 0, bool indent = true)
    {
        // The floor of 0 keeps an end without a start from driving the level negative, which would
        // swallow the indent of later groups. From level 0, StartGroup prints at 0 and leaves 1,
        // the next line gets three spaces, and EndGroup returns to 0 before it prints.
        fLevel = std::max<SInt32>(fLevel + levelBefore, 0);
        if (indent)
            for (SInt32 i = 0; i < fLevel; ++i) fOut.Append("   ", 3);
        fOut.Append(fLine);
        fOut.Append('\r');
        fLevel += levelAfter;
    }
    void Line(const char* text, SInt32 levelBefore = 0, SInt32 levelAfter = 0)
    {
        Start(text);
        Emit(levelBefore, levelAfter);
    }
    void Pair(const char* text, SInt32 a, SInt32 b, SInt32 levelBefore = 0, SInt32 levelAfter = 0)
    {
        Start(text);
        PicTextAppendPair(fLine, a, b);
        Emit(levelBefore, levelAfter);
    }
    void Number(const char* text, SInt32 n)
    {
        Start(text);
        fLine.Append(n);
        Emit();
    }
    void Shape(const char* text, const Rect& r)
    {
        Start(text);
        PicTextAppendRect(fLine, r);
        Emit();
    }

    SString& fOut;
    SString fLine;
    // Nesting carried from one entry to the next; it starts at 0 with each new back end, so each
    // listing needs its own.
    SInt32 fLevel = 0;
};

}  // namespace

// The frame is only printed in the heading and neither clips nor scales the entries. The listing
// is appended to out, and the walk resets this object's read position and drawing state.
void SPicGraphObject::RenderAsText(Rect& frame, SString& out)
{
    out.Append("Picture render: Draw Rect = ");
    PicTextAppendRect(out, frame);
    out.Append("\r\r");
    PicTextBackEnd listing(out);
    WalkPicRecord(*this, listing);
}
