// The readable listing of an opcode record: one line per entry, indented by
// nesting. A diagnostic view only.
#include "SClass/Utilities/SPicGraphics.h"
#include "SClass/Utilities/SPicGraphicsBitmapBlock.h"

#include "SClass/Utilities/UFailedCheck.h"

#include <algorithm>

namespace {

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

void PicTextAppendPair(SString& out, SInt32 a, SInt32 b)
{
    out.Append(a);
    out.Append(',');
    out.Append(b);
}

void PicTextReadPair(SPicGraphObject& rec, SString& line)
{
    SInt16 h = 0, v = 0;
    rec >> h >> v;
    PicTextAppendPair(line, h, v);
}

}  // namespace

void SPicGraphObject::RenderAsText(Rect& frame, SString& out)
{
    fPosition = 0;
    out.Append("Picture render: Draw Rect = ");
    PicTextAppendRect(out, frame);
    out.Append("\r\r");

    SInt32 level = 0;
    SString line;
    while (fPosition < fRecord->Length()) {
        line.Assign("", 0);
        bool indent = true;
        SInt32 levelAfter = 0;   // change after the line
        UInt8 first = 0, second = 0;
        *this >> first;
        *this >> second;
        const UInt16 code = static_cast<UInt16>((first << 8) | second);
        if (first == 'Q' && second != 'O' && second != 'R') continue;
        switch (code) {
        case spg_SetOrigin:
            line.Append("SetOrigin ");
            PicTextReadPair(*this, line);
            levelAfter = 1;
            break;
        case spg_ResetOrigin:
            --level;
            line.Append("ResetOrigin ");
            PicTextReadPair(*this, line);
            break;
        case spg_Line: line.Append("Line "); PicTextReadPair(*this, line); break;
        case spg_LineTo: line.Append("LineTo "); PicTextReadPair(*this, line); break;
        case spg_spgMove: line.Append("Move "); PicTextReadPair(*this, line); break;
        case spg_spgMoveTo: line.Append("MoveTo "); PicTextReadPair(*this, line); break;
        case spg_InitiatePath: line.Append("Initiate Path"); break;
        case spg_EndPath: line.Append("End Path"); break;
        case spg_foreColor:
        case spg_backColor: {
            RGBColor c{};
            *this >> c;
            line.Append(code == spg_foreColor ? "ForeColor " : "BackColor ");
            line.Append(SInt32{c.red});
            line.Append(',');
            PicTextAppendPair(line, c.green, c.blue);
            break;
        }
        case spg_tintPolygon: {
            RGBColor c{};
            SInt32 n = 0;
            *this >> c >> n;
            line.Append("TintPolygon: ");
            line.Append(n);
            line.Append(" vertices.");
            if (n > 0) SkipBytes(n > INT32_MAX / 4 ? INT32_MAX : n * 4);
            break;
        }
        case spg_framePoly:
        case spg_paintPoly:
        case spg_erasePoly: {
            SInt16 n = 0;
            Rect box{};
            *this >> n >> box;
            line.Append(code == spg_framePoly ? "FramePoly " : code == spg_paintPoly ? "PaintPoly " : "ErasePoly ");
            line.Append(SInt32{n});
            line.Append(' ');
            PicTextAppendRect(line, box);
            line.Append(' ');
            for (SInt32 i = 0; i < n && fPosition < fRecord->Length(); ++i) {
                PicTextReadPair(*this, line);
                line.Append(' ');
            }
            break;
        }
        case spg_frameRect:
        case spg_paintRect:
        case spg_eraseRect:
        case spg_frameOval:
        case spg_paintOval:
        case spg_eraseOval: {
            Rect r{};
            *this >> r;
            const char* name = code == spg_frameRect   ? "FrameRect "
                               : code == spg_paintRect ? "PaintRect "
                               : code == spg_eraseRect ? "EraseRect "
                               : code == spg_frameOval ? "FrameOval "
                               : code == spg_paintOval ? "PaintOval "
                                                       : "EraseOval ";
            line.Append(name);
            PicTextAppendRect(line, r);
            break;
        }
        case spg_frameArc:
        case spg_paintArc:
        case spg_eraseArc: {
            Rect r{};
            SInt16 start = 0, arc = 0;
            *this >> r >> start >> arc;
            line.Append(code == spg_frameArc ? "FrameArc " : code == spg_paintArc ? "PaintArc " : "EraseArc ");
            PicTextAppendRect(line, r);
            PicTextAppendPair(line, start, arc);
            break;
        }
        case spg_penNormal: line.Append("NormalizePen"); break;
        case spg_penSize: line.Append("PenSize "); PicTextReadPair(*this, line); break;
        case spg_penMode: {
            SInt16 mode = 0;
            *this >> mode;
            line.Append("PenMode ");
            line.Append(SInt32{mode});
            break;
        }
        case spg_hairline: {
            float width = 0;
            *this >> width;
            line.Append("PenSizeF ");
            line.Append(SString(width));
            break;
        }
        case spg_drawText: {
            SInt16 n = 0;
            *this >> n;
            line.Append("DrawText ");
            const SInt32 start = fPosition;
            SkipBytes(n);
            for (SInt32 i = start; i < fPosition; ++i) {
                const char c = fRecord->Data()[i];
                if (c == '\r') line.Append("\\n", 2);
                else line.Append(c);
            }
            break;
        }
        case spg_textFace:
        case spg_textSize:
        case spg_textMode: {
            SInt16 value = 0;
            *this >> value;
            line.Append(code == spg_textFace ? "TextFace " : code == spg_textSize ? "TextSize " : "TextMode ");
            line.Append(SInt32{value});
            break;
        }
        case spg_textFont: {
            SInt16 number = 0, n = 0;
            *this >> number >> n;
            line.Append("TextFont ");
            line.Append(SInt32{number});
            line.Append("; name = ");
            const SInt32 start = fPosition;
            SkipBytes(n);
            line.Append(fRecord->Data() + start, fPosition - start);
            break;
        }
        case spg_startGroup: line.Append("StartGroup"); levelAfter = 1; break;
        case spg_endGroup: --level; line.Append("EndGroup"); break;
        case spg_startPolygon: line.Append("StartPolygon"); break;
        case spg_endPolygon: line.Append("EndPolygon"); break;
        case spg_rotatedText: {
            SInt16 h = 0, v = 0, angle = 0, flip = 0;
            TextTraitsRecord traits{};
            SInt32 n = 0;
            *this >> h >> v >> angle >> flip >> traits >> n;
            SkipBytes(n);
            line.Append("RotatedText ");
            PicTextAppendPair(line, h, v);
            line.Append(',');
            PicTextAppendPair(line, angle, flip);
            line.Append(",Record not dumped");
            break;
        }
        case spg_comment: {
            SInt16 kind = 0, size = 0;
            *this >> kind >> size;
            line.Append("Comment ");
            PicTextAppendPair(line, kind, size);
            line.Append(',');
            if (size > 0) {
                const SInt32 start = fPosition;
                SkipBytes(size);
                SString encoded;
                encoded.EncodeBinary(fRecord->Data() + start, fPosition - start);
                line.Append(encoded);
            }
            break;
        }
        case spg_debugText: {
            SInt32 n = 0;
            *this >> n;
            indent = false;
            line.Append("* ");
            const SInt32 start = fPosition;
            SkipBytes(n);
            line.Append(fRecord->Data() + start, fPosition - start);
            break;
        }
        case spg_openPict: {
            Rect r{};
            SInt32 n = 0;
            *this >> r >> n;
            SkipBytes(n);
            line.Append("OpenPicture ");
            PicTextAppendRect(line, r);
            levelAfter = 1;
            break;
        }
        case spg_closePict: {
            SInt32 n = 0;
            *this >> n;
            SkipBytes(n);
            --level;
            line.Append("ClosePicture");
            break;
        }
        case spg_embeddedPic: {
            // The embedded record follows in place and is listed entry by entry.
            Rect r{};
            SInt32 n = 0;
            *this >> r >> n;
            line.Append("EmbeddedPic");
            PicTextAppendRect(line, r);
            break;
        }
        case spg_embeddedPicEnd: line.Append("EndEmbeddedPic"); break;
        case spg_embeddedPict: {
            Rect r{};
            SInt32 n = 0;
            *this >> r >> n;
            SkipBytes(n);
            line.Append("EmbeddedPict");
            break;
        }
        case spg_bitmap: {
            ReadPicBitmapBlock(*this, nullptr);
            line.Append("Bitmap (Not encoded)");
            break;
        }
        case spg_tintRegionByPic: {
            Rect r{};
            UInt8 inside = 0;
            RGBColor c{};
            SInt16 mode = 0;
            SInt32 n = 0;
            *this >> r >> inside >> c >> mode >> n;
            SkipBytes(n);
            line.Append("TintedRegion (Not encoded)");
            break;
        }
        default:
            // Fill patterns and unknown codes have no listing.
            AssertMsg_(false, "false");
            continue;
        }
        level = std::max<SInt32>(level, 0);
        if (indent)
            for (SInt32 i = 0; i < level; ++i) out.Append("   ", 3);
        out.Append(line);
        out.Append('\r');
        level += levelAfter;
    }
}
