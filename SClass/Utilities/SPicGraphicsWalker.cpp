// The walk over a picture's opcode record shared by its text, SVG and PDF
// renderings.
#include "SClass/Utilities/SPicGraphicsWalker.h"

#include "Platform/QuickDraw/Fonts.h"
#include "Platform/QuickDraw/QDOffscreen.h"
#include "Platform/QuickDraw/QDPicture.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/Utilities/CMultiPlotBitMap.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/UFailedCheck.h"

#include <algorithm>
#include <cstring>

// The condition is constant, so this call does not return: AssertionFailed throws or the reporter
// ends the process. An override that wants the walk to continue must return without calling it.
void SPicRenderBackEnd::Unknown(UInt16 /*code*/)
{
    AssertMsg_(false, "false");
}

void RequireWholePointList(SInt64 count, const SPicPointList& points)
{
    // A count of zero or less passes with an empty list, since the size is compared as a signed
    // 64-bit number.
    AssertMsg_(static_cast<SInt64>(points.size()) >= count, "fPosition + nBytes <= fRecord->Length()");
}

bool DrawEmbeddedPict(const Rect& r, const char* data, SInt32 count, TSArray<RGBColor>& pixels, Rect& bounds)
{
    // The subtraction is done in more than 16 bits, so a rectangle from -32768 to 32767 gives
    // 65535 and not a negative width.
    const SInt32 w = r.right - r.left;
    const SInt32 h = r.bottom - r.top;
    if (count <= 0 || w <= 0 || h <= 0)
        return false;
    // DrawPicture takes a handle, while the data is a plain stretch of the record, so the bytes
    // are copied into a block of their own.
    Handle copy = NewHandle(count);
    if (copy == nullptr)
        return false;
    std::memcpy(*copy, data, static_cast<size_t>(count));
    // Writing the last element first brings the array to its full size before the loop takes
    // addresses into it; for 4 by 3 pixels that is index 11.
    pixels[w * h - 1] = RGBColor{};
    // No object owns the handle, so it is disposed of on both ways out; the exception then goes on
    // to the caller.
    try {
        Rect size = r;
        PicBitmap bitmap(32, nullptr, nullptr, "SVG Renderer");
        bitmap.OpenPicture(size);
        bounds = bitmap.OriginalRect();
        ::DrawPicture(reinterpret_cast<PicHandle>(copy), &bounds);
        bitmap.Close();
        CMultiPlotBitMap* world = bitmap.GetBitMap();
        // GetCPixel reads from the current port, so the bitmap's world has to be current for the
        // whole loop and the former one is put back afterwards.
        world->SetAsCurrentGWorld();
        SInt32 i = 0;
        // Rows are stored top to bottom without gaps. With bounds at 0, 0 and a width of 4, the
        // pixel at x 1, v 2 lands at index 9.
        for (SInt16 v = bounds.top; v < bounds.bottom; ++v)
            for (SInt16 x = bounds.left; x < bounds.right; ++x) GetCPixel(x, v, &pixels[i++]);
        world->RestoreCurrentGWorld();
    } catch (...) {
        DisposeHandle(copy);
        throw;
    }
    DisposeHandle(copy);
    return true;
}

SInt32 MeasureTurnedText(const TextTraitsRecord& traits, const char* text, SInt32 length, SInt32* width)
{
    // QuickDraw measures with the current port's font, size and face, so these three are saved,
    // replaced by the traits and put back once both measurements are done.
    GrafPtr port = QyCurrentPort();
    const SInt16 savedFont = GetPortTextFont(port);
    const SInt16 savedSize = GetPortTextSize(port);
    const Style savedFace = GetPortTextFace(port);
    ::TextFont(traits.fontNumber);
    ::TextSize(traits.size);
    ::TextFace(static_cast<StyleParameter>(traits.style));
    if (width != nullptr)
        *width = ::TextWidth(text, 0, static_cast<SInt16>(std::min<SInt32>(length, 32767)));
    FontInfo info{};
    GetFontInfo(&info);
    ::TextFont(savedFont);
    ::TextSize(savedSize);
    ::TextFace(savedFace);
    return info.ascent + info.leading + info.descent;
}

namespace {

constexpr RGBColor kWalkBlack = {0, 0, 0};
constexpr RGBColor kWalkWhite = {0xFFFF, 0xFFFF, 0xFFFF};

// Up to count pairs, stopping at the end of the record.
SPicPointList ReadPointList(SPicGraphObject& rec, SInt64 count)
{
    SPicPointList points;
    // A point takes 4 bytes, so this bounds the reservation by what the record can still supply,
    // and a damaged count cannot ask for huge memory. With 10 bytes left room is 3, even for a
    // count of a million; a negative count reserves nothing.
    const SInt64 room = (static_cast<SInt64>(rec.fRecord->Length()) - rec.fPosition) / 4 + 1;
    points.reserve(static_cast<size_t>(std::clamp<SInt64>(count, 0, room)));
    for (SInt64 i = 0; i < count && !rec.AtEnd(); ++i) {
        SInt16 h = 0, v = 0;
        rec >> h >> v;
        // The record holds h before v, but Point has v first, hence the swap.
        points.push_back(Point{v, h});
    }
    return points;
}

// Moves past a block of n bytes and answers where it starts.
const char* SkipBlock(SPicGraphObject& rec, SInt64 n)
{
    // The answer points into the record's own storage and is not a copy, so it holds only while
    // the record's data stays unchanged.
    const char* start = rec.fRecord->Data() + rec.fPosition;
    rec.SkipBytes(n);
    return start;
}

// The length of the block just skipped from start.
SInt32 BlockLength(const SPicGraphObject& rec, const char* start)
{
    // The length comes from the current position, so this must be called before anything more is
    // read: a block starting at 20 with the position now at 32 is 12 bytes long.
    return static_cast<SInt32>(rec.fRecord->Data() + rec.fPosition - start);
}

}  // namespace

// Entries carry no common length field, so each case must consume exactly its own operands and
// blocks, in recorded order; otherwise the next ReadCode would start in the middle of an entry.
void WalkPicRecord(SPicGraphObject& rec, SPicRenderBackEnd& out)
{
    // The state lives in the record object and survives a walk, so all of it is reset here;
    // otherwise a second rendering would start with the pen, colours and text settings the first
    // one ended with.
    rec.fPosition = 0;
    rec.fPenH = rec.fPenV = 0.0f;
    rec.fPenWidth = 1.0f;
    rec.fPenMode = patCopy;
    rec.fForeColor = kWalkBlack;
    rec.fBackColor = kWalkWhite;
    rec.fTextFace = normal;
    rec.fTextSize = 12;
    rec.fTextMode = srcOr;
    rec.fTextFont = 0;
    rec.fPathData.Assign("", 0);
    rec.fInPath = false;

    while (!rec.AtEnd()) {
        const UInt16 code = rec.ReadCode();
        switch (code) {
        case spg_SetOrigin:
        case spg_ResetOrigin: {
            SInt16 a = 0, b = 0;
            rec >> a >> b;
            if (code == spg_SetOrigin) out.SetOrigin(a, b);
            else out.ResetOrigin(a, b);
            break;
        }
        case spg_spgMoveTo:
        case spg_spgMove:
        case spg_LineTo:
        case spg_Line: {
            SInt16 h = 0, v = 0;
            rec >> h >> v;
            // The old position is taken before the pen moves, since the back end needs both ends
            // of a line. From 10, 20 a spg_Line of 5, -3 moves the pen to 15, 17 and passes 5, -3
            // with 10, 20.
            const float fromH = rec.fPenH, fromV = rec.fPenV;
            if (code == spg_spgMoveTo || code == spg_LineTo) {
                rec.fPenH = h;
                rec.fPenV = v;
            } else {
                rec.fPenH += h;
                rec.fPenV += v;
            }
            out.PenStep(code, h, v, fromH, fromV);
            break;
        }
        case spg_InitiatePath:
            // The flag is set before BeginPath and cleared after EndPath, so a back end finds the
            // path open during both calls.
            rec.fInPath = true;
            out.BeginPath();
            break;
        case spg_EndPath:
            out.EndPath();
            rec.fInPath = false;
            break;
        case spg_foreColor:
        case spg_backColor: {
            // The reference makes the read store straight into the drawing state, so the colour
            // stays in force for later entries.
            RGBColor& c = code == spg_foreColor ? rec.fForeColor : rec.fBackColor;
            rec >> c;
            out.Color(code, c);
            break;
        }
        case spg_tintPolygon: {
            // The tint colour is local to this entry and leaves the foreground colour alone.
            RGBColor c{};
            SInt32 n = 0;
            rec >> c >> n;
            out.TintPolygon(c, n, ReadPointList(rec, n));
            break;
        }
        case spg_paintPoly:
        case spg_framePoly:
        case spg_erasePoly: {
            SInt16 n = 0;
            Rect box{};
            rec >> n >> box;
            out.Polygon(code, n, box, ReadPointList(rec, n));
            break;
        }
        case spg_paintRect:
        case spg_frameRect:
        case spg_eraseRect:
        case spg_paintOval:
        case spg_frameOval:
        case spg_eraseOval: {
            Rect r{};
            rec >> r;
            if (code == spg_paintOval || code == spg_frameOval || code == spg_eraseOval) out.Oval(code, r);
            else out.Rectangle(code, r);
            break;
        }
        case spg_paintArc:
        case spg_frameArc:
        case spg_eraseArc: {
            Rect r{};
            SInt16 start = 0, span = 0;
            rec >> r >> start >> span;
            out.Arc(code, r, start, span);
            break;
        }
        case spg_penNormal:
            // Both colours go back to black and white together with the width; fPenMode is not
            // touched here.
            rec.fPenWidth = 1.0f;
            rec.fForeColor = kWalkBlack;
            rec.fBackColor = kWalkWhite;
            out.PenNormal();
            break;
        case spg_penSize: {
            SInt16 h = 0, v = 0;
            rec >> h >> v;
            // The shared state has a single width, so the larger side is kept: 1 by 3 gives 3. The
            // back end still gets both.
            rec.fPenWidth = std::max(h, v);
            out.PenSize(h, v);
            break;
        }
        case spg_penMode:
            rec >> rec.fPenMode;
            out.PenMode(rec.fPenMode);
            break;
        case spg_hairline:
            // This width is read as a float, so it can hold fractions that spg_penSize cannot
            // express.
            rec >> rec.fPenWidth;
            out.Hairline(rec.fPenWidth);
            break;
        case spg_textFace:
        case spg_textSize:
        case spg_textMode: {
            SInt16& value = code == spg_textFace ? rec.fTextFace : code == spg_textSize ? rec.fTextSize : rec.fTextMode;
            rec >> value;
            out.TextSetting(code, value);
            break;
        }
        case spg_textFont: {
            SInt16 n = 0;
            rec >> rec.fTextFont >> n;
            const char* name = SkipBlock(rec, n);
            out.TextFont(rec.fTextFont, name, BlockLength(rec, name));
            break;
        }
        case spg_drawText: {
            SInt16 n = 0;
            rec >> n;
            const char* text = SkipBlock(rec, n);
            out.DrawText(text, BlockLength(rec, text));
            break;
        }
        case spg_startGroup:
        case spg_endGroup:
        case spg_startPolygon:
        case spg_endPolygon:
            out.Group(code);
            break;
        case spg_rotatedText: {
            SInt16 h = 0, v = 0, angle = 0, flip = 0;
            TextTraitsRecord traits{};
            SInt32 n = 0;
            rec >> h >> v >> angle >> flip >> traits >> n;
            const char* text = SkipBlock(rec, n);
            out.RotatedText(h, v, angle, flip, traits, text, BlockLength(rec, text));
            break;
        }
        case spg_comment: {
            SInt16 kind = 0, size = 0;
            rec >> kind >> size;
            const char* data = SkipBlock(rec, size);
            // The kind alone gives the width and the data is not consulted: 1003 sets 3. It is set
            // before the call so that the back end sees the new width.
            if (kind >= 1001 && kind <= 1004) rec.fPenWidth = static_cast<float>(kind - 1000);
            out.Comment(kind, size, data, BlockLength(rec, data));
            break;
        }
        case spg_debugText: {
            SInt32 n = 0;
            rec >> n;
            const char* text = SkipBlock(rec, n);
            out.DebugText(text, BlockLength(rec, text));
            break;
        }
        case spg_openPict: {
            Rect r{};
            SInt32 n = 0;
            rec >> r >> n;
            rec.SkipBytes(n);
            out.OpenPicture(r);
            break;
        }
        case spg_closePict: {
            SInt32 n = 0;
            rec >> n;
            rec.SkipBytes(n);
            out.ClosePicture();
            break;
        }
        case spg_embeddedPic: {
            Rect r{};
            SInt32 n = 0;
            // The count is read but its bytes are not skipped: the loop goes on into the embedded
            // entries, which share the pen, colours and text settings with the outer ones. Nothing
            // is saved here or restored at spg_embeddedPicEnd.
            rec >> r >> n;
            out.EmbeddedPic(r);
            break;
        }
        case spg_embeddedPicEnd: out.EmbeddedPicEnd(); break;
        case spg_embeddedPict: {
            Rect r{};
            SInt32 n = 0;
            rec >> r >> n;
            const char* data = SkipBlock(rec, n);
            // The recorded count is passed on, not the skipped length, so that DrawEmbeddedPict
            // can turn down zero or less.
            out.EmbeddedPict(r, data, n);
            break;
        }
        case spg_bitmap: {
            // The array lives only for this entry, so a back end that needs the pixels later must
            // copy them.
            TSArray<RGBColor> pixels;
            const SPicBitmapBlock block = ReadPicBitmapBlock(rec, &pixels);
            out.Bitmap(block, pixels);
            break;
        }
        case spg_tintRegionByPic: {
            Rect r{};
            UInt8 inside = 0;
            RGBColor c{};
            SInt16 mode = 0;
            SInt32 n = 0;
            // The first four values are read only to reach the count, which is needed to step over
            // the block.
            rec >> r >> inside >> c >> mode >> n;
            rec.SkipBytes(n);
            out.TintedRegion();
            break;
        }
        // Only the code has been consumed. If the back end returns, the bytes right after it are
        // taken as the next code.
        default: out.Unknown(code); break;
        }
    }
}
