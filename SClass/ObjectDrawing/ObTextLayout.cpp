/*
 * Lays text out in a rectangle line by line, upright or turned a quarter, and either draws it
 * through sPicGraph or just measures it. DrawTextBox sets up the guards that restore the graphics
 * state, then builds the engine, whose constructor selects the font and finds the starting edges.
 * LayOut splits the text at returns, and wrapping or truncation hands single lines to Place, which
 * aligns them, draws them and widens the used rectangle. Widths and metrics come from the current
 * font, so the font must be set before anything is measured. DrawTextBoxPic records the same
 * layout, over a background and border, into a new Pic.
 */
#include "SClass/ObjectDrawing/ObTextLayout.h"

#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/ObjectDrawing/ObArrow.h"  // StColorPenState, StClipRgnState
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "SClass/Utilities/StPicTextState.h"

#include <algorithm>
#include <memory>

namespace {

// Positions are computed in 32 bits and pinned here, because a bare cast would wrap: 40000 becomes
// 32767, not -25536.
SInt16 TextLayoutClamp(SInt32 x) { return static_cast<SInt16>(std::clamp<SInt32>(x, -32768, 32767)); }

bool TextLayoutIsNoFill(const RGBColor& c)
{
    return c.red == gColorOfNoFill.red && c.green == gColorOfNoFill.green && c.blue == gColorOfNoFill.blue;
}



// Sets the interval [a, b] to what length characters of text from start
// cover when aligned inside it.
void TextLayoutFindPosition(const SString& text, SInt16 justification, SInt32& a, SInt32& b, SInt32 start,
                      SInt32 length)
{
    SInt32 w = text.TextWidth(start, length);
    // When b lies before a the line runs towards smaller coordinates, as in text turned right.
    // With a negative width the same formulas serve: from 200 to 100 and 30 wide, default text
    // covers 200 to 170, and justification -1 covers 130 to 100.
    if (b < a) w = -w;
    if (justification == -1) {
        a = b - w;
    } else if (justification == 1) {
        // Halves are whole numbers, so an odd width loses one: 31 centred in 0 to 100 gives 35 to
        // 65.
        const SInt32 m = (a + b) / 2;
        a = m - w / 2;
        b = m + w / 2;
    } else {
        // Both 0 and -2 end here. Text wider than the interval runs past its far end.
        b = a + w;
    }
}

// Measuring must leave the recording as it was: the state changes and
// their restoring stay out of it.
class StTextLayoutRecordingPause {
public:
    explicit StTextLayoutRecordingPause(bool pause) : fActive(pause), fSaved(sPicGraph.fLastPic)
    {
        if (fActive) sPicGraph.fLastPic = nullptr;
    }
    ~StTextLayoutRecordingPause()
    {
        if (fActive) sPicGraph.fLastPic = fSaved;
    }
    StTextLayoutRecordingPause(const StTextLayoutRecordingPause&) = delete;
    StTextLayoutRecordingPause& operator=(const StTextLayoutRecordingPause&) = delete;

private:
    bool fActive;
    // Borrowed, never deleted here.
    Pic* fSaved;
};

// Serves one layout: the edges keep growing, so LayOut is meant to be called once. It changes the
// font and colour without restoring them; the caller's guards do that.
class TextLayoutEngine {
public:
    TextLayoutEngine(const Rect& box, const TextTraitsRecord& traits, Rect& used, bool draw, bool descentRoom,
                  bool omitDescent, ERotation rotation)
        : fBox(box), fTraits(traits), fUsed(used), fDraw(draw), fOmitDescent(omitDescent), fRotation(rotation)
    {
        sPicGraph.RGBForeColor(&traits.color);
        sPicGraph.TextFont(traits.fontNumber);
        sPicGraph.TextSize(traits.size);
        sPicGraph.TextFace(traits.style);
        // Reads the metrics of the current font, so it must follow the three font calls above.
        GetFontInfo(&fInfo);
        sPicGraph.TextMode(srcOr);
        // With ascent 9, descent 3 and leading 1 a line takes 13, or 10 without the descent.
        fLineHeight = fInfo.ascent + fInfo.leading + (omitDescent ? 0 : fInfo.descent);

        const SInt16 just = traits.justification;
        fClip = box;
        if (rotation == kRotationNone) {
            fAvailable = box.right - box.left;
            const SInt32 anchor = just == -1 ? box.right : just == 1 ? (box.left + box.right) / 2 : box.left;
            fTop = fBottom = box.top;
            // The used rectangle starts with no width at the point the text is aligned to, so
            // Place widens it from there: for centred text in 0 to 100, from 50.
            fLeft = fRight = anchor;
            // The first Advance adds a whole line height, so the leading is taken off beforehand
            // and none stands above the first line. With top 100 and the metrics 9, 3 and 1, the
            // edge goes from 99 to 112 and the baseline is 109, one ascent below the top.
            fBottom = box.top - fInfo.leading;
            // Only the clip grows. Place still tests against the box itself, so the extra room
            // lets no further line in.
            if (descentRoom && fClip.bottom <= 32749) fClip.bottom = TextLayoutClamp(fClip.bottom + fInfo.descent);
        } else {
            // Turned a quarter: lines run along the height and follow each
            // other across the width, the glyphs' tops towards the first line.
            // Left turns clockwise (reads downwards, the first line at the
            // right edge); right turns counter-clockwise (reads upwards, the
            // first line at the left edge).
            const bool left = rotation == kRotationLeft;
            fAvailable = box.bottom - box.top + 2;   // turned glyphs may touch both ends
            const SInt32 start = left ? box.right - 1 : box.left + 1;
            SInt32 anchor;
            if (just == 1)
                anchor = (box.top + box.bottom) / 2;
            else if (just == -1)
                anchor = left ? box.bottom : box.top;
            else
                anchor = left ? box.top : box.bottom;
            // Turned, the edges swap roles: top and bottom grow with the line lengths, left and
            // right with the number of lines.
            fTop = fBottom = anchor;
            fLeft = fRight = start;
            // The same leading correction across the width: with right edge 200, leading 1 and
            // line height 13, fLeft goes from 200 to 187 at the first Advance.
            if (left)
                fLeft = start + fInfo.leading;
            else
                fRight = start - fInfo.leading;
            if (descentRoom) {
                // The last line's descenders face the far side.
                if (!left && fClip.right <= 32749)
                    fClip.right = TextLayoutClamp(fClip.right + fInfo.descent);
                else
                    fClip.left = TextLayoutClamp(fClip.left - fInfo.descent);
            }
        }
    }

    const Rect& Clip() const { return fClip; }

    void LayOut(const SString& text, bool wrap)
    {
        SInt32 start = 0;
        // The test includes the text's end, so a closing return yields a last empty line: "A\r"
        // makes two paragraphs.
        while (start <= text.Length()) {
            SInt32 end = text.Find('\r', start);
            if (end < 0) end = text.Length();
            const SString paragraph(text.Data() + start, end - start);
            // Place works from the edge already moved, so the step comes first; empty paragraphs
            // take up a line too.
            Advance();
            if (wrap)
                Wrap(paragraph);
            else
                Truncated(paragraph);
            start = end + 1;
        }
        const SInt32 descent = fOmitDescent ? 0 : fInfo.descent;
        if (fRotation == kRotationNone)
            fBottom += descent;
        else if (fRotation == kRotationLeft)
            fLeft -= descent;
        else
            fRight += descent;
        fUsed = Rect{TextLayoutClamp(fTop), TextLayoutClamp(fLeft), TextLayoutClamp(fBottom), TextLayoutClamp(fRight)};
    }

private:
    void Advance()
    {
        if (fRotation == kRotationNone)
            fBottom += fLineHeight;
        else if (fRotation == kRotationLeft)
            fLeft -= fLineHeight;
        else
            fRight += fLineHeight;
    }

    void Wrap(const SString& paragraph)
    {
        SInt32 offset = 0;
        for (;;) {
            SInt32 length = paragraph.Length() - offset;
            bool more = false;
            if (paragraph.TextWidth(offset, length) > fAvailable) {
                // StyledLineBreak takes the width as 16.16 fixed point, so 100 is passed as
                // 6553600. A negative room counts as zero.
                Fixed width = static_cast<Fixed>(std::max<SInt32>(fAvailable, 0) << 16);
                SInt32 breakAt = offset;
                StyledLineBreak(const_cast<char*>(paragraph.Data()), paragraph.Length(), offset,
                                paragraph.Length(), 0, &width, &breakAt);
                // breakAt counts from the start of the paragraph, not from offset.
                length = breakAt - offset;
                more = true;
            }
            Place(SString(paragraph.Data() + offset, std::max<SInt32>(length, 0)));
            // Moving on by at least one character ends the loop even when the break yields no
            // length.
            offset += std::max<SInt32>(length, 1);
            // Returning before Advance keeps a break at the paragraph's very end from adding an
            // empty line.
            if (!more || offset >= paragraph.Length()) return;
            Advance();
        }
    }

    void Truncated(const SString& paragraph)
    {
        // TruncString shortens the string in place, so it works on a copy.
        SString line(paragraph);
        line.TruncString(TextLayoutClamp(fAvailable), truncEnd);
        Place(line);
    }

    void Place(const SString& segment)
    {
        if (fRotation == kRotationNone) {
            SInt32 a = fBox.left, b = fBox.right;
            // Lines beyond the box are not drawn but still measured, so the used rectangle covers
            // the whole text. With box bottom 120 and ascent 9, a line ending at 125 is drawn
            // (116) and one ending at 138 is not (129).
            const bool inside = fBottom - fInfo.ascent < fBox.bottom;
            TextLayoutFindPosition(segment, fTraits.justification, a, b, 0, segment.Length());
            if (fDraw && inside && !segment.IsEmpty()) {
                sPicGraph.MoveTo(TextLayoutClamp(a), TextLayoutClamp(fBottom - fInfo.descent));
                sPicGraph.DrawText(segment.Data(), 0, TextLayoutClamp(segment.Length()));
            }
            fLeft = std::min({fLeft, a, b});
            fRight = std::max({fRight, a, b});
            return;
        }
        // Along the line: top to bottom turning left, bottom to top turning right.
        const bool left = fRotation == kRotationLeft;
        SInt32 a = left ? fBox.top : fBox.bottom, b = left ? fBox.bottom : fBox.top;
        TextLayoutFindPosition(segment, fTraits.justification, a, b, 0, segment.Length());
        const bool inside = left ? fLeft + fInfo.ascent > fBox.left : fRight - fInfo.ascent < fBox.right;
        if (fDraw && inside && !segment.IsEmpty()) {
            SString text(segment);
            TextTraitsRecord traits = fTraits;
            if (left)
                sPicGraph.DrawRotatedText(TextLayoutClamp(fLeft + fInfo.descent + fLineHeight), TextLayoutClamp(b),
                                          90, 0, text, traits);
            else
                sPicGraph.DrawRotatedText(TextLayoutClamp(fRight - fInfo.descent), TextLayoutClamp(a), -90, 0, text,
                                          traits);
        }
        // Turned right, a is the lower end and b the upper, so both ends go into both comparisons.
        fTop = std::min({fTop, a, b});
        fBottom = std::max({fBottom, a, b});
    }

    Rect fBox;
    // References to the caller's records: both must outlive the engine.
    const TextTraitsRecord& fTraits;
    Rect& fUsed;
    bool fDraw;
    bool fOmitDescent;
    ERotation fRotation;
    FontInfo fInfo{};
    SInt32 fLineHeight = 0;
    // Room along a line: the box's width, or its height plus 2 when turned.
    SInt32 fAvailable = 0;
    Rect fClip{};
    SInt32 fTop = 0, fLeft = 0, fBottom = 0, fRight = 0;  // the used rectangle so far
};

}  // namespace

void DrawTextBox(const SString& text, const Rect& box, const TextTraitsRecord& traits, bool wrap, Rect& used,
                 bool draw, bool descentRoom, bool omitDescent, ERotation rotation)
{
    // Empty text leaves used untouched, so a caller must give it a value beforehand.
    if (text.IsEmpty()) return;
    // Declared first and so destroyed last: the guards below restore their state while the
    // recording is still off.
    StTextLayoutRecordingPause measuring(!draw);
    StColorPenState penState;
    StPicTextState textState;
    TextLayoutEngine layout(box, traits, used, draw, descentRoom, omitDescent, rotation);
    StPicGroup group(draw);
    StClipRgnState clip;
    // Measuring needs no clip and leaves the current one alone.
    if (draw) clip.ClipToIntersection(layout.Clip());
    layout.LayOut(text, wrap);
}

// The caller owns the returned Pic.
Pic* DrawTextBoxPic(const SString& text, Rect frame, const Rect& box, const TextTraitsRecord& traits, bool wrap,
                    Rect& used, SInt16 penSize, ERotation rotation, const RGBColor* back, const RGBColor* border)
{
    auto picture = std::make_unique<Pic>("DrawTextBox");
    {
        // The inner block ends the recording before the picture is handed out.
        StPicOpen open(picture.get(), frame);
        StColorPenState penState;
        // Background, border and text are recorded in this order, each over the one before.
        if (back != nullptr && !TextLayoutIsNoFill(*back)) sPicGraph.PaintRect(frame, *back);
        if (border != nullptr && !TextLayoutIsNoFill(*border)) {
            sPicGraph.RGBForeColor(border);
            sPicGraph.PenSize(penSize, penSize);
            sPicGraph.FrameRect(&frame);
        }
        DrawTextBox(text, box, traits, wrap, used, true, true, false, rotation);
    }
    return picture.release();
}


// a and b bring the interval in and take the covered stretch out, measured in the current font.
// The sums are done in 32 bits, as 20000 + 20000 would not fit in 16.
void FindTextPosition(const SString& text, SInt16 justification, SInt16& a, SInt16& b, SInt32 start, SInt32 length)
{
    SInt32 a32 = a, b32 = b;
    TextLayoutFindPosition(text, justification, a32, b32, start, length);
    a = TextLayoutClamp(a32);
    b = TextLayoutClamp(b32);
}

// The settings stay in force afterwards; a caller that needs the old ones must save them.
void SetTextMode(SInt16 font, SInt16 size, SInt16 style, FontInfo* info)
{
    sPicGraph.TextFont(font);
    sPicGraph.TextSize(size);
    sPicGraph.TextFace(style);
    if (info != nullptr) GetFontInfo(info);
}

void SetTextMode(const TextTraitsRecord& traits, FontInfo* info)
{
    // Colour and justification in traits are not applied.
    SetTextMode(traits.fontNumber, traits.size, traits.style, info);
}

void DoTrapTextFont(SInt16 font)
{
    sPicGraph.TextFont(font);
}

// Answers the ascent of the current font, not its point size.
SInt16 GetFontSize(FontInfo* info)
{
    FontInfo metrics{};
    GetFontInfo(&metrics);
    if (info != nullptr) *info = metrics;
    return metrics.ascent;
}
