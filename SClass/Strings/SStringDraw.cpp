// Measuring text in the current port and drawing it through the recording
// drawing layer, so that what is drawn on screen is also recorded.
#include "SClass/Strings/SString.h"

#include "Platform/CoreFoundation/CFBase.h"
#include "Platform/CoreFoundation/CFString.h"
#include "Platform/QuickDraw/QDTextBox.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Measures text in the current QuickDraw port and draws it as single lines, blocks of lines or
// platform text boxes. The aligned single-line calls make a truncated copy of the range, measure
// it, place the pen and end in DrawRange, which hands the bytes to sPicGraph. Blocks are split at
// CR first, then each line is cut, measured and drawn on its own. Widths depend on the port's
// font, size and style, so these must be set before a call; only MultiLineDimensions sets and
// restores them itself. The two text-box calls at the end go straight to the platform, not through
// sPicGraph.
constexpr char kCR[] = "\r";
// QuickDraw's text calls count bytes in 16 bits.
constexpr SInt32 kTextChunk = 32767;
// Pieces short enough that their width fits in 16 bits at any text size.
constexpr SInt32 kMeasureChunk = 64;

// The characters from start (n < 0: the rest), clamped to the text; false for
// an empty range or start < 0.
bool TextRange(const SString& s, SInt32 start, SInt32& n)
{
    if (start < 0 || start >= s.Length()) return false;
    const SInt32 rest = s.Length() - start;
    // n is both input and result: callers use the clamped value afterwards, so start + n never
    // passes the end of the text.
    n = n < 0 ? rest : std::min(n, rest);
    return n > 0;
}

// Saturates instead of wrapping, so a coordinate beyond QuickDraw's 16-bit space stays at the edge
// on its own side: 40000 becomes 32767, not -25536.
SInt16 ToShort(SInt32 x)
{
    return static_cast<SInt16>(std::clamp<SInt32>(x, -32768, 32767));
}

// Needs a range already checked by TextRange. The pen is placed once by the caller; each piece
// starts where the one before left the pen, so no MoveTo may come between them.
void DrawRange(const SString& s, SInt32 start, SInt32 n)
{
    for (SInt32 done = 0; done < n; done += kTextChunk) {
        const SInt32 count = std::min(kTextChunk, n - done);
        sPicGraph.DrawText(s.Data() + start + done, 0, static_cast<short>(count));
    }
}

// The characters from start, truncated to width at truncWhere when width > 0.
SStringSt TruncatedCopy(const SString& s, short width, short truncWhere, SInt32 start, SInt32 n)
{
    SStringSt copy;
    if (!TextRange(s, start, n)) return copy;
    copy.Assign(s.Data() + start, n);
    // A width of 0 or less means no limit. The aligned calls rely on this when they pass 0 for
    // text that is already cut.
    if (width > 0) copy.TruncString(width, truncWhere);
    return copy;
}

// The text split into CR-separated lines, untrimmed.
SInt32 SplitLines(const SString& s, SStringArray& lines)
{
    return s.GetTokens(lines, kCR);
}

// A new CoreFoundation string of the text (up to its first NUL), in the
// system encoding; the caller releases it.
CFStringRef SStringDrawCFText(const SString& text)
{
    const char* data = text.Data();
    // The length bounds the scan, so no terminator is needed, and a null data pointer counts as
    // zero bytes rather than reaching strnlen.
    const size_t n = data ? strnlen(data, static_cast<size_t>(text.Length())) : 0;
    return CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(data),
                                   static_cast<CFIndex>(n), CFStringGetSystemEncoding(), false);
}

}  // namespace

// ---- measuring -------------------------------------------------------------------------------

SInt32 SString::TextWidth(SInt32 start, SInt32 n) const
{
    if (!TextRange(*this, start, n)) return 0;
    // One call measures the text as drawn; QuickDraw's 16-bit width stops at
    // 32767, so longer texts are measured in pieces.
    if (n <= kTextChunk) {
        const SInt16 width = ::TextWidth(fCStr + start, 0, static_cast<SInt16>(n));
        // A result of 32767 may be the 16-bit ceiling rather than the true width, so it is not
        // returned but measured again in pieces.
        if (width < 32767) return width;
    }
    SInt32 width = 0;
    // The sum is kept in 32 bits while each call stays within 16: 40000 characters take 625 calls
    // of 64.
    for (SInt32 done = 0; done < n; done += kMeasureChunk) {
        const SInt32 count = std::min(kMeasureChunk, n - done);
        width += ::TextWidth(fCStr + start + done, 0, static_cast<SInt16>(count));
    }
    return width;
}

SInt32 SString::MultiLineTextWidth() const
{
    SStringArray lines;
    const SInt32 count = SplitLines(*this, lines);
    SInt32 widest = 0;
    for (SInt32 i = 0; i < count; ++i) widest = std::max(widest, lines[i]->TextWidth());
    return widest;
}

// Measures as if the port already had the given traits. Height counts ascent and descent but no
// leading: 3 lines with ascent 9 and descent 3 give 36.
void SString::MultiLineDimensions(const TextTraitsRecord& traits, SInt32& width, SInt32& height) const
{
    GrafPtr port = QyCurrentPort();
    // The port's own settings must be read before the traits replace them, because they are put
    // back at the end.
    const SInt16 font = GetPortTextFont(port);
    const SInt16 size = GetPortTextSize(port);
    const Style face = GetPortTextFace(port);

    sPicGraph.TextFont(traits.fontNumber);
    sPicGraph.TextSize(traits.size);
    sPicGraph.TextFace(traits.style);
    FontInfo info;
    // Reads the metrics of the font now set in the port, so it has to follow the three calls
    // above.
    GetFontInfo(&info);

    SStringArray lines;
    const SInt32 count = SplitLines(*this, lines);
    width = 0;
    for (SInt32 i = 0; i < count; ++i) width = std::max(width, lines[i]->TextWidth());
    height = count * (static_cast<SInt32>(info.ascent) + info.descent);

    sPicGraph.TextFont(font);
    sPicGraph.TextSize(size);
    sPicGraph.TextFace(face);
}

// ---- truncation ----------------------------------------------------------------------------

bool SString::TruncString(short width, short truncWhere)
{
    if (fLength == 0 || width == 0) return false;
    Str255 text;
    // A Str255 is a length byte followed by at most 255 characters, hence the limit and the copy
    // to text[1].
    const SInt32 n = std::min<SInt32>(fLength, 255);
    text[0] = static_cast<unsigned char>(n);
    std::copy(fCStr, fCStr + n, reinterpret_cast<char*>(&text[1]));
    const SInt16 result = ::TruncString(width, text, static_cast<TruncCode>(truncWhere));
    if (result == smTruncated) {
        Assign(reinterpret_cast<const char*>(&text[1]), text[0]);
        return true;
    }
    if (result < 0) {
        Clear();
        return true;
    }
    return false;
}

// ---- single lines ---------------------------------------------------------------------------

void SString::DrawText(SInt32 start, SInt32 n) const
{
    if (!TextRange(*this, start, n)) return;
    DrawRange(*this, start, n);
    // Added once after the last piece, and not at all for an empty range, since that returned
    // earlier.
    InsertPictComment(kPicCommentTextEnd, 0, nullptr);
}

void SString::DrawTextNoPictComment(SInt32 start, SInt32 n) const
{
    if (!TextRange(*this, start, n)) return;
    DrawRange(*this, start, n);
}

void SString::DrawText(short h, short v, short width, short truncWhere, SInt32 start, SInt32 n) const
{
    // The pen moves even when the range turns out empty and nothing is drawn.
    sPicGraph.MoveTo(h, v);
    if (width < 1) {
        DrawText(start, n);
        return;
    }
    TruncatedCopy(*this, width, truncWhere, start, n).DrawText();
}

void SString::DrawTextCentered(short h, short v, short width, short truncWhere, SInt32 start,
                               SInt32 n) const
{
    const SStringSt copy = TruncatedCopy(*this, width, truncWhere, start, n);
    const SInt32 w = copy.TextWidth();
    // h is the middle of the text and the measured copy decides the offset, so truncation is taken
    // into account: h 100 and width 31 start at 85.
    sPicGraph.MoveTo(ToShort(h - w / 2), v);
    copy.DrawText();
}

void SString::DrawTextRight(short h, short v, short width, short truncWhere, SInt32 start, SInt32 n) const
{
    const SStringSt copy = TruncatedCopy(*this, width, truncWhere, start, n);
    const SInt32 w = copy.TextWidth();
    // h is the right edge here, so the pen starts one text width to its left.
    sPicGraph.MoveTo(ToShort(h - w), v);
    copy.DrawText();
}

// left and right come in as the space available and go out as the edges of the text drawn.
// Justification follows the TextEdit values: -1 right, 1 centre, 0 and -2 left; another value
// draws nothing and leaves both edges alone.
void SString::DrawTextJustified(short& left, short& right, short v, short justification, short truncWhere,
                                SInt32 start, SInt32 n) const
{
    const short width = ToShort(static_cast<SInt32>(right) - left);
    const SStringSt copy = TruncatedCopy(*this, width, truncWhere, start, n);
    const SInt32 w = copy.TextWidth();
    switch (justification) {
    case -1:
        copy.DrawTextRight(right, v, 0, truncWhere);
        left = ToShort(right - w);
        break;
    case 0:
    case -2:
        copy.DrawText(left, v, 0, truncWhere);
        right = ToShort(left + w);
        break;
    case 1: {
        // Taken before left is overwritten, as both new edges derive from it: edges 10 and 110
        // with a text 41 wide give centre 60, then 40 and 80.
        const SInt32 centre = (static_cast<SInt32>(left) + right) / 2;
        copy.DrawTextCentered(ToShort(centre), v, 0, truncWhere);
        left = ToShort(centre - w / 2);
        right = ToShort(centre + w / 2);
        break;
    }
    default:
        break;
    }
}

// ---- blocks of lines ------------------------------------------------------------------------

void SString::DrawMultiLineText(short h, short v, short width, short lineHeight, short justification,
                                short truncWhere, short margin, short ascent,
                                const RGBColor* background) const
{
    if (fLength == 0) return;
    SStringArray lines;
    const SInt32 count = SplitLines(*this, lines);
    if (count <= 0) return;

    // Each line's text, width and left edge.
    std::vector<SInt32> lefts(static_cast<size_t>(count)), widths(static_cast<size_t>(count));
    for (SInt32 i = 0; i < count; ++i) {
        SString& line = *lines[i];
        // Cuts the line held in the local array, so the measuring, the background and the drawing
        // below all see the same shortened text.
        if (width > 0) line.TruncString(width, truncWhere);
        const SInt32 w = line.TextWidth();
        SInt32 x = h;
        if (width != 0) {
            if (justification == 1) x = h + (width - w) / 2;
            else if (justification == -1) x = h + width - w;
        }
        lefts[static_cast<size_t>(i)] = x;
        widths[static_cast<size_t>(i)] = w;
    }

    if (background != nullptr) {
        // The outline runs margin pixels around each line's text, stepping
        // from line to line, margin - 1 above the first line and below the last.
        auto boxLeft = [&](SInt32 i) { return ToShort(lefts[static_cast<size_t>(i)] - margin); };
        auto boxRight = [&](SInt32 i) {
            return ToShort(lefts[static_cast<size_t>(i)] + widths[static_cast<size_t>(i)] + margin);
        };
        // For v 20, margin 3 and two lines of height 12, top is 18, the boundary between the lines
        // is 32 and bottom is 46.
        const short top = ToShort(static_cast<SInt32>(v) - (margin - 1));
        const short bottom = ToShort(static_cast<SInt32>(v) + count * lineHeight + (margin - 1));
        auto boundary = [&](SInt32 i) {   // below line i
            return i == count - 1 ? bottom : ToShort(static_cast<SInt32>(v) + (i + 1) * lineHeight);
        };

        // Corners only: repeated points and points between two in line are dropped.
        std::vector<Point> outline;
        auto add = [&outline](short h, short vv) {
            // A QuickDraw Point holds v before h, so the order here is the reverse of the
            // parameters.
            const Point p{vv, h};
            if (!outline.empty() && outline.back() == p) return;
            const size_t n = outline.size();
            if (n >= 2 && ((outline[n - 2].h == outline[n - 1].h && outline[n - 1].h == h) ||
                           (outline[n - 2].v == outline[n - 1].v && outline[n - 1].v == vv)))
                outline.back() = p;
            else
                outline.push_back(p);
        };
        // Runs along the top, down the right edges, across the bottom and back up the left edges.
        // Both sides step at the same boundaries, so the two loops must keep using boundary in the
        // same way.
        add(boxLeft(0), top);
        add(boxRight(0), top);
        for (SInt32 i = 0; i < count; ++i) {
            add(boxRight(i), boundary(i));
            if (i + 1 < count) add(boxRight(i + 1), boundary(i));
        }
        add(boxLeft(count - 1), bottom);
        for (SInt32 i = count - 1; i > 0; --i) {
            add(boxLeft(i), boundary(i - 1));
            add(boxLeft(i - 1), boundary(i - 1));
        }
        add(boxLeft(0), top);

        PolyHandle poly = sPicGraph.OpenPoly();
        sPicGraph.MoveTo(outline[0].h, outline[0].v);
        for (size_t i = 1; i < outline.size(); ++i) sPicGraph.LineTo(outline[i].h, outline[i].v);
        sPicGraph.ClosePoly();

        // Pen and colour are saved so that the text drawn next has the caller's colour and not the
        // background's. The polygon is painted first because the text must lie on top of it.
        PenState pen;
        RGBColor fore;
        GetPenState(&pen);
        GetForeColor(&fore);
        sPicGraph.RGBForeColor(background);
        sPicGraph.PaintPoly(poly);
        ::SetPenState(&pen);
        sPicGraph.RGBForeColor(&fore);
        KillPoly(poly);
    }

    // A negative ascent stands for "not given" and puts the first baseline a full line height
    // below v.
    SInt32 baseline = static_cast<SInt32>(v) + (ascent < 0 ? lineHeight : ascent);
    for (SInt32 i = 0; i < count; ++i, baseline += lineHeight) {
        sPicGraph.MoveTo(ToShort(lefts[static_cast<size_t>(i)]), ToShort(baseline));
        lines[i]->DrawText();
    }
}

// ---- platform text boxes --------------------------------------------------------------------

void SString::DrawTextQuartz(Rect box, short truncWhere, short justification) const
{
    if (fLength == 0) return;
    SStringSt copy(*this);
    if (truncWhere != -1) copy.TruncString(ToShort(static_cast<SInt32>(box.right) - box.left), truncWhere);
    if (justification == -1 && (GetPortTextFace(QyCurrentPort()) & italic) != 0) {
        // Italic text set flush right by the box overhangs it: place it instead.
        box.left = ToShort(box.right - copy.TextWidth());
        justification = teFlushDefault;
    }
    OffsetRect(&box, 0, 1);
    if (static_cast<SInt32>(box.right) - box.left <= 4) return;
    CFStringRef text = SStringDrawCFText(copy);
    StCFRelease release(text);
    DrawThemeTextBox(text, kThemeCurrentPortFont, kThemeStateActive, truncWhere == -1, &box, justification,
                     nullptr);
}

void SString::NewDrawRotated(SString text, Rect box)
{
    CFStringRef cfText = SStringDrawCFText(text);
    StCFRelease release(cfText);
    TXNTextBoxOptionsData options = {};
    options.optionTags = kTXNRotateTextMask;
    // Fixed is 16.16, so the angle in degrees is scaled by 65536; optionTags tells the platform
    // that the rotation field is set.
    options.rotation = static_cast<Fixed>(-90 * 65536);
    TXNDrawCFStringTextBox(cfText, &box, nullptr, &options);
}
