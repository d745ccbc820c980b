/*
 * Draws on the current port and, while a picture records, appends an entry, an opcode followed by
 * its operands, to that picture's record. The picture is the top of a stack; nil there means draw
 * only. Opening a picture, region, polygon or bitmap pushes an element and its close pops it, so
 * opens and closes must nest. The writers and readers of SPicGraphObject mirror each other field
 * by field, so a changed operand must change on both sides.
 */
#include "SClass/Utilities/SPicGraphics.h"

#include "Platform/Framework/LException.h"
#include "Platform/QuickDraw/QDOffscreen.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/ObjectDrawing/ObTextLayout.h"
#include "SClass/Utilities/CMultiPlotBitMap.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "SClass/Utilities/Pic.h"

#include <algorithm>
#include <cstring>
#include <vector>

// Both go into the record as raw memory, so padding would shift the operands behind them;
// CopyBitmap also counts on 6 bytes for each pixel of a row.
static_assert(sizeof(RGBColor) == 6 && sizeof(Rect) == 8, "record operands are copied from memory");

const RGBColor gColorOfNoFill = {1, 0, 0};

bool fPutRenderedTextOnScrap = false;
bool fPutSVGOnScrapAsText = false;
bool fPutPDFOnScrapAsText = false;
bool fDontCompressPDFStream = false;

SPicGraphics sPicGraph;

namespace {

constexpr RGBColor kBlack = {0, 0, 0};
constexpr RGBColor kWhite = {0xFFFF, 0xFFFF, 0xFFFF};

// All 16 bits of each component are compared: the high bytes of this colour are 0, as black's are,
// so a test on those alone would take black for no fill.
bool IsNoFill(const RGBColor& c)
{
    return c.red == gColorOfNoFill.red && c.green == gColorOfNoFill.green && c.blue == gColorOfNoFill.blue;
}

// A title as records carry it: at most 255 characters.
void PutTitle(SPicGraphObject& record, const Pic* pic)
{
    SStringSt title;
    if (pic != nullptr) pic->GetTitle(title);
    const SInt32 n = std::min<SInt32>(title.Length(), 255);
    record << n;
    record.PutBytes(title.Data(), n);
}

}  // namespace

// ---- SPicGraphObject ---------------------------------------------------------------

SPicGraphObject::SPicGraphObject(SString* record)
    : fOwnsRecord(record == nullptr),
      fRecord(record != nullptr ? record : new SString),
      fPosition(0),
      fPenH(0.0f),
      fPenV(0.0f),
      fPenWidth(1.0f),
      fPenMode(patCopy),
      fForeColor(kBlack),
      fBackColor(kWhite),
      fTextFace(normal),
      fTextSize(12),
      fTextMode(srcOr),
      fTextFont(0),
      fInPath(false)
{
}

SPicGraphObject::~SPicGraphObject()
{
    if (fOwnsRecord) delete fRecord;
}

// Appends raw bytes; the other writers end here. With 1000 bytes in the record and room for 10
// more, a block of 20 asks for 1000 extra rather than 20; while the record is smaller than the
// block, the block's size is asked for.
void SPicGraphObject::PutBytes(const void* data, SInt32 n)
{
    if (n <= 0 || data == nullptr) return;
    // A record grows by doubling: a large record is copied, and its fresh
    // pages touched, fewer times.
    if (fRecord->GetCurPtrSize() - 2 - fRecord->Length() < n)
        fRecord->ReserveExtra(std::max(n, std::min<SInt32>(fRecord->Length(), 0x3FFFFFFF)));
    fRecord->Append(static_cast<const char*>(data), n);
}

// The high byte goes first whatever the machine's byte order, so 'TD' (0x5444) lies in the record
// as T, D and ReadCode can rebuild it from two single bytes.
void SPicGraphObject::PutCode(UInt16 code)
{
    const char chars[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    PutBytes(chars, 2);
}

void SPicGraphObject::PutHV(SInt16 h, SInt16 v)
{
    *this << h << v;
}

SPicGraphObject& SPicGraphObject::operator<<(Pic* pic)
{
    const SString* other = pic != nullptr ? &pic->GetRecord() : nullptr;
    const SInt32 n = other != nullptr ? other->Length() : 0;
    *this << n;
    if (n > 0) {
        // The block may be this very record (a picture drawn into itself):
        // copy it first, the append may move the bytes.
        if (other == fRecord) {
            SString copy(*other);
            // The length just written has made the record 4 bytes longer than n: a record of 100
            // bytes gives a copy of 104, of which the first 100 belong to the block.
            PutBytes(copy.Data(), n);
        } else {
            PutBytes(other->Data(), n);
        }
    }
    return *this;
}

SPicGraphObject& SPicGraphObject::operator<<(PolyHandle poly)
{
    // A missing polygon still gets a count and a box, since the reader takes both before it looks
    // at the count.
    if (poly == nullptr || *poly == nullptr) {
        const Rect empty = {0, 0, 0, 0};
        *this << static_cast<SInt16>(0) << empty;
        return *this;
    }
    const SInt32 n = GetPolyPointCount(poly);
    *this << static_cast<SInt16>(n) << (*poly)->polyBBox;
    for (SInt32 i = 0; i < n; ++i) {
        const Point pt = (*poly)->polyPoints[i];
        PutHV(pt.h, pt.v);
    }
    return *this;
}

SPicGraphObject& SPicGraphObject::operator<<(const TextTraitsRecord& traits)
{
    *this << traits.size << traits.style << traits.justification << traits.mode << traits.color
          << traits.fontNumber;
    // The name is a Pascal string with its length in byte 0. Only the used characters are written,
    // so the block varies in size and a reader has to take the length byte first.
    const UInt8 n = traits.fontName[0];
    *this << n;
    PutBytes(&traits.fontName[1], n);
    return *this;
}

void SPicGraphObject::SkipBytes(SInt64 n)
{
    if (n <= 0) return;
    const SInt32 length = fRecord->Length();
    // The test subtracts from the length instead of adding to the position, so a large n cannot
    // overflow. At position 90 of 100, a skip of 20 ends at 100, and only then does the check
    // fail.
    const bool whole = n <= static_cast<SInt64>(length) - fPosition;
    fPosition = whole ? fPosition + static_cast<SInt32>(n) : length;
    AssertMsg_(whole, "fPosition + nBytes <= fRecord->Length()");
}

void SPicGraphObject::ReadBytes(void* dst, SInt32 n)
{
    if (n <= 0) return;
    const SInt32 length = fRecord->Length();
    // With 2 bytes left and n = 4, two are copied and two zeroed, so the caller's value is filled
    // in full before the check below fails.
    const SInt32 available = std::clamp<SInt32>(length - fPosition, 0, n);
    if (available > 0) std::memcpy(dst, fRecord->Data() + fPosition, static_cast<size_t>(available));
    if (available < n) std::memset(static_cast<char*>(dst) + available, 0, static_cast<size_t>(n - available));
    // Past the end the position stays at the end, so a reader stops there.
    fPosition = available < n ? length : fPosition + n;
    AssertMsg_(available == n, "fPosition + nBytes <= fRecord->Length()");
}

UInt16 SPicGraphObject::ReadCode()
{
    UInt8 first = 0;
    UInt8 second = 0;
    *this >> first >> second;
    return static_cast<UInt16>((first << 8) | second);
}

SPicGraphObject& SPicGraphObject::operator>>(PolyHandle& poly)
{
    poly = nullptr;
    SInt16 n = 0;
    Rect box;
    *this >> n >> box;
    const SInt32 count = n;
    // A negative count skips nothing; one above the limit has its points read away, 4 bytes each,
    // so that the position lands on the next entry. Either way poly stays nil.
    if (count < 0 || count > kMaxPolygonPoints) {
        // Not a polygon this program can hold: skip its points.
        if (count > 0) {
            for (SInt32 i = 0; i < count; ++i) {
                SInt16 h, v;
                *this >> h >> v;
            }
        }
        return *this;
    }
    TSArray<Point> points(count);
    for (SInt32 i = 0; i < count; ++i) {
        SInt16 h = 0, v = 0;
        *this >> h >> v;
        // The record holds h first, a Point v first.
        points[i] = Point{v, h};
    }
    Point none = {0, 0};
    // An empty array may have no data to point at, so a count of 0 passes the address of a dummy
    // point.
    poly = NewPolyFromPoints(count > 0 ? points.GetData() : &none, count);
    if (poly == nullptr) Throw_(memFullErr);
    (*poly)->polyBBox = box;
    return *this;
}

SPicGraphObject& SPicGraphObject::operator>>(TextTraitsRecord& traits)
{
    *this >> traits.size >> traits.style >> traits.justification >> traits.mode >> traits.color
        >> traits.fontNumber;
    UInt8 n = 0;
    *this >> n;
    traits.fontName[0] = n;
    ReadBytes(&traits.fontName[1], n);
    return *this;
}

SPicGraphObject& SPicGraphObject::operator>>(Pic*& pic)
{
    SInt32 n = 0;
    *this >> n;
    pic = new Pic(nullptr);
    if (n <= 0) return *this;
    // A block said to be 100 bytes with 60 left gives a record of those 60, and the position goes
    // to the end.
    const SInt32 available = std::clamp<SInt32>(fRecord->Length() - fPosition, 0, n);
    pic->GetRecord().Append(fRecord->Data() + fPosition, available);
    fPosition = available < n ? fRecord->Length() : fPosition + n;
    AssertMsg_(available == n, "fPosition + nBytes <= fRecord->Length()");
    return *this;
}

// ---- SPicGraphics: recording control ------------------------------------------------

SPicGraphics::SPicGraphics() : fLastPic(nullptr)
{
    // The nil at the bottom gives fLastPic a value to fall back on when the last picture closes.
    AddPic(nullptr);
}

SPicGraphObject* SPicGraphics::Record() const
{
    return fLastPic;
}

void SPicGraphics::AddPic(Pic* pic)
{
    fCurrentPic[fCurrentPic.GetCount()] = pic;
    fLastPic = pic;
}

Pic* SPicGraphics::RemovePic()
{
    const bool ok = fCurrentPic.GetCount() > 0;
    if (ok) fCurrentPic.DeleteItem(fCurrentPic.GetCount() - 1);
    fLastPic = fCurrentPic.GetCount() > 0 ? fCurrentPic[fCurrentPic.GetCount() - 1] : nullptr;
    AssertMsg_(ok, "fCurrentPic.GetCount() > 0");
    return fLastPic;
}

void SPicGraphics::OpenPicForRecording(Pic* pic, Rect& r)
{
    AddPic(pic);
    if (pic == nullptr) return;
    // The opening entry is the code, the rectangle and the title with its length. From here on
    // entries go to this picture alone, not to those beneath it on the stack.
    pic->PutCode(spg_openPict);
    *pic << r;
    PutTitle(*pic, pic);
}

PicHandle SPicGraphics::OpenPicture(Pic* pic, OpenCPicParams& params)
{
    // Two pictures run side by side until ClosePicture: the entries in pic and QuickDraw's own,
    // whose handle is returned.
    OpenPicForRecording(pic, params.srcRect);
    return OpenCPicture(&params);
}

void SPicGraphics::ClosePicture(Pic* pic)
{
    ::ClosePicture();
    // Judged before RemovePic changes the top. When another element lies above pic, such as a
    // region still open, no closing entry is written.
    const bool ok = fLastPic == pic && fCurrentPic.GetCount() > 1;
    if (ok && pic != nullptr) {
        pic->PutCode(spg_closePict);
        PutTitle(*pic, pic);
    }
    RemovePic();
    AssertMsg_(ok, "fLastPic == item and fCurrentPic.GetCount() > 1");
}

// The lines that follow only shape the region, so the nil on the stack keeps them out of the
// record until CloseRgn.
void SPicGraphics::OpenRgn()
{
    AddPic(nullptr);
    ::OpenRgn();
}

PolyHandle SPicGraphics::OpenPoly()
{
    AddPic(nullptr);
    return ::OpenPoly();
}

void SPicGraphics::OpenBitmap()
{
    AddPic(nullptr);
}

namespace {
const char* const kCloseBuildingCheck = "fLastPic == nil and fCurrentPic.GetCount() > 1";
}

void SPicGraphics::CloseRgn(RgnHandle rgn)
{
    // The condition needs the stack as it was, so it is taken before the pop, but the check is
    // raised only after the port's region is closed.
    const bool ok = fLastPic == nullptr && fCurrentPic.GetCount() > 1;
    RemovePic();
    ::CloseRgn(rgn);
    AssertMsg_(ok, kCloseBuildingCheck);
}

void SPicGraphics::ClosePoly()
{
    const bool ok = fLastPic == nullptr && fCurrentPic.GetCount() > 1;
    RemovePic();
    ::ClosePoly();
    AssertMsg_(ok, kCloseBuildingCheck);
}

void SPicGraphics::CloseBitmap()
{
    const bool ok = fLastPic == nullptr && fCurrentPic.GetCount() > 1;
    RemovePic();
    AssertMsg_(ok, kCloseBuildingCheck);
}

void SPicGraphics::AddDebuggingText(const SString& text)
{
    if (fLastPic == nullptr || !fPutRenderedTextOnScrap) return;
    fLastPic->PutCode(spg_debugText);
    *fLastPic << text.Length();
    fLastPic->PutBytes(text.Data(), text.Length());
}

// ---- SPicGraphics: drawing --------------------------------------------------------------

void SPicGraphics::PenNormal()
{
    if (SPicGraphObject* r = Record()) r->PutCode(spg_penNormal);
    ::PenNormal();
}

void SPicGraphics::PenSize(short width, short height)
{
    if (SPicGraphObject* r = Record()) {
        r->PutCode(spg_penSize);
        *r << width << height;
    }
    ::PenSize(width, height);
}

void SPicGraphics::PenMode(short mode)
{
    if (SPicGraphObject* r = Record()) {
        r->PutCode(spg_penMode);
        *r << mode;
    }
    ::PenMode(mode);
}

void SPicGraphics::PenPat(const Pattern* pat)
{
    ::PenPat(pat);
}

void SPicGraphics::MoveTo(short h, short v)
{
    if (SPicGraphObject* r = Record()) {
        r->PutCode(spg_spgMoveTo);
        r->PutHV(h, v);
    }
    ::MoveTo(h, v);
}

void SPicGraphics::Line(short dh, short dv)
{
    if (SPicGraphObject* r = Record()) {
        r->PutCode(spg_Line);
        r->PutHV(dh, dv);
    }
    ::Line(dh, dv);
}

void SPicGraphics::LineTo(short h, short v)
{
    if (SPicGraphObject* r = Record()) {
        r->PutCode(spg_LineTo);
        r->PutHV(h, v);
    }
    ::LineTo(h, v);
}

void SPicGraphics::RGBForeColor(const RGBColor* color)
{
    const RGBColor c = IsNoFill(*color) ? kBlack : *color;
    if (SPicGraphObject* r = Record()) {
        r->PutCode(spg_foreColor);
        *r << c;
    }
    ::RGBForeColor(&c);
}

void SPicGraphics::RGBBackColor(const RGBColor* color)
{
    const RGBColor c = IsNoFill(*color) ? kBlack : *color;
    if (SPicGraphObject* r = Record()) {
        r->PutCode(spg_backColor);
        *r << c;
    }
    ::RGBBackColor(&c);
}

namespace {
void RecordRect(SPicGraphObject* record, UInt16 code, const Rect* rect)
{
    if (record == nullptr) return;
    record->PutCode(code);
    *record << *rect;
}
}  // namespace

void SPicGraphics::FrameRect(const Rect* r)
{
    RecordRect(Record(), spg_frameRect, r);
    ::FrameRect(r);
}

void SPicGraphics::PaintRect(const Rect* r)
{
    RecordRect(Record(), spg_paintRect, r);
    ::PaintRect(r);
}

void SPicGraphics::EraseRect(const Rect* r)
{
    RecordRect(Record(), spg_eraseRect, r);
    ::EraseRect(r);
}

void SPicGraphics::FillRect(const Rect* r, const Pattern* pat)
{
    ::FillRect(r, pat);
    // Patterns have no record form.
    AssertMsg_(fLastPic == nullptr, "false");
}

void SPicGraphics::PaintRect(const Rect& r, const RGBColor& color)
{
    PenState pen;
    RGBColor fore, back;
    GetPenState(&pen);
    GetForeColor(&fore);
    GetBackColor(&back);
    // The unqualified calls are this class's own, so a recording picture gets 'XF', 'RP', 'XF' and
    // 'XB': the last two put the old colours back for whoever walks the record. The pen state is
    // put back in the port alone.
    RGBForeColor(&color);
    PaintRect(&r);
    ::SetPenState(&pen);
    RGBForeColor(&fore);
    RGBBackColor(&back);
}

void SPicGraphics::FrameOval(const Rect* r)
{
    RecordRect(Record(), spg_frameOval, r);
    ::FrameOval(r);
}

void SPicGraphics::PaintOval(const Rect* r)
{
    RecordRect(Record(), spg_paintOval, r);
    ::PaintOval(r);
}

void SPicGraphics::PaintArc(const Rect* r, short startAngle, short arcAngle)
{
    if (SPicGraphObject* rec = Record()) {
        RecordRect(rec, spg_paintArc, r);
        *rec << startAngle << arcAngle;
    }
    ::PaintArc(r, startAngle, arcAngle);
}

void SPicGraphics::FramePoly(PolyHandle poly)
{
    if (SPicGraphObject* r = Record()) {
        r->PutCode(spg_framePoly);
        *r << poly;
    }
    ::FramePoly(poly);
}

void SPicGraphics::PaintPoly(PolyHandle poly)
{
    if (SPicGraphObject* r = Record()) {
        r->PutCode(spg_paintPoly);
        *r << poly;
    }
    ::PaintPoly(poly);
}

void SPicGraphics::TextFont(short number)
{
    if (SPicGraphObject* r = Record()) {
        r->PutCode(spg_textFont);
        *r << number << static_cast<SInt16>(0);
    }
    ::TextFont(number);
}

void SPicGraphics::TextFace(short style)
{
    if (SPicGraphObject* r = Record()) {
        r->PutCode(spg_textFace);
        *r << style;
    }
    ::TextFace(style);
}

void SPicGraphics::TextSize(short size)
{
    if (SPicGraphObject* r = Record()) {
        r->PutCode(spg_textSize);
        *r << size;
    }
    ::TextSize(size);
}

void SPicGraphics::TextMode(short mode)
{
    if (SPicGraphObject* r = Record()) {
        r->PutCode(spg_textMode);
        *r << mode;
    }
    ::TextMode(mode);
}

void SPicGraphics::DrawText(const void* buf, short first, short count)
{
    if (SPicGraphObject* r = Record()) {
        const SInt16 n = std::max<SInt16>(count, 0);
        r->PutCode(spg_drawText);
        *r << n;
        r->PutBytes(static_cast<const char*>(buf) + first, n);
    }
    ::DrawText(buf, first, count);
}

void SPicGraphics::SetOrigin(short v, short h)
{
    if (SPicGraphObject* r = Record()) {
        r->PutCode(spg_SetOrigin);
        // An origin at h 20, v 10 moves what is drawn by -20 and -10, and the entry holds that
        // shift, h first, although the parameters come v first.
        r->PutHV(static_cast<SInt16>(-h), static_cast<SInt16>(-v));
    }
    ::SetOrigin(h, v);
}

void SPicGraphics::ResetOrigin(short v, short h)
{
    if (SPicGraphObject* r = Record()) {
        r->PutCode(spg_ResetOrigin);
        r->PutHV(static_cast<SInt16>(-h), static_cast<SInt16>(-v));
    }
    ::SetOrigin(h, v);
}

void SPicGraphics::InitiatePath()
{
    if (SPicGraphObject* r = Record()) r->PutCode(spg_InitiatePath);
}

void SPicGraphics::EndPath()
{
    if (SPicGraphObject* r = Record()) r->PutCode(spg_EndPath);
}

void SPicGraphics::PicComment(short kind, short size, Handle data)
{
    bool lineWidthOk = true;
    if (SPicGraphObject* r = Record()) {
        switch (kind) {
        case kPicCommentGroupBegin: r->PutCode(spg_startGroup); break;
        case kPicCommentGroupEnd: r->PutCode(spg_endGroup); break;
        case kPicCommentPolyBegin: r->PutCode(spg_startPolygon); break;
        case kPicCommentPolyEnd: r->PutCode(spg_endPolygon); break;
        case kPicCommentLineWidth:
            // The data must be exactly one Point; a v of 1 over an h of 4 is recorded as the width
            // 0.25. Bad data leaves out the entry, yet the comment still reaches the port before
            // the check fails.
            lineWidthOk = size == static_cast<short>(sizeof(Point)) && data != nullptr && *data != nullptr &&
                          GetHandleSize(data) >= static_cast<Size>(sizeof(Point));
            if (lineWidthOk) {
                SInt16 v, h;
                std::memcpy(&v, *data, 2);
                std::memcpy(&h, *data + 2, 2);
                r->PutCode(spg_hairline);
                *r << static_cast<float>(static_cast<float>(v) / static_cast<float>(h));
            }
            break;
        default: {
            r->PutCode(spg_comment);
            *r << kind << size;
            if (size > 0) {
                // Never read past the data's block; a short block records zeros.
                const SInt32 have = (data != nullptr && *data != nullptr)
                                        ? std::min<SInt32>(GetHandleSize(data), size) : 0;
                // With size 8 and a handle of 5 bytes, 5 are copied and 3 zeros follow, so the
                // entry has as many bytes as it says.
                r->PutBytes(have > 0 ? *data : nullptr, have);
                for (SInt32 i = have; i < size; ++i) *r << static_cast<UInt8>(0);
            }
            break;
        }
        }
    }
    ::PicComment(kind, size, data);
    AssertMsg_(lineWidthOk, "dataSize == sizeof(Point)");
}

void SPicGraphics::DrawPicture(PicHandle picture, const Rect* r)
{
    if (SPicGraphObject* rec = Record()) {
        const SInt32 n = picture != nullptr && *picture != nullptr
                             ? GetHandleSize(reinterpret_cast<Handle>(picture)) : 0;
        RecordRect(rec, spg_embeddedPict, r);
        *rec << n;
        if (n > 0) rec->PutBytes(*picture, n);
    }
    ::DrawPicture(picture, r);
}

void SPicGraphics::DrawPicture(Pic* pic, Rect& r)
{
    if (SPicGraphObject* rec = Record()) {
        RecordRect(rec, spg_embeddedPic, &r);
        *rec << pic;
        rec->PutCode(spg_embeddedPicEnd);
        // The entry above was recorded with the edge still 0; the 1 holds for the drawing below
        // and for the caller, whose rectangle this is.
        if (r.right == 0) r.right = 1;
    }
    if (pic != nullptr && pic->GetPicHandle() != nullptr) ::DrawPicture(pic->GetPicHandle(), &r);
}

void SPicGraphics::CopyBitmap(CMultiPlotBitMap* bitmap, Rect& dst)
{
    if (bitmap == nullptr) return;
    if (SPicGraphObject* rec = Record()) {
        // GetCPixel reads the current port, so the bitmap's world is made current while its rows
        // are read, and the former one is put back on the error path too.
        bitmap->SetAsCurrentGWorld();
        try {
            const Rect b = bitmap->GetBounds();
            RecordRect(rec, spg_bitmap, &b);
            *rec << dst << static_cast<UInt8>(bitmap->GetXferMode() == transparent ? 1 : 0) << kWhite;
            const SInt32 width = std::max(0, b.right - b.left);
            std::vector<RGBColor> row(static_cast<size_t>(width));
            for (SInt16 v = b.top; v < b.bottom; ++v) {
                for (SInt32 i = 0; i < width; ++i)
                    GetCPixel(static_cast<SInt16>(b.left + i), v, &row[static_cast<size_t>(i)]);
                // Rows go in from the top at 6 bytes per pixel: a 10 x 4 bitmap adds 240 bytes.
                rec->PutBytes(row.data(), width * static_cast<SInt32>(sizeof(RGBColor)));
            }
        } catch (...) {
            bitmap->RestoreCurrentGWorld();
            throw;
        }
        bitmap->RestoreCurrentGWorld();
    }
    bitmap->CopyFromRect(dst, -99, nullptr);
}

void SPicGraphics::TintRegionBasedOnPic(Pic* pic, Rect& r, bool inside, const RGBColor& color, short mode)
{
    if (SPicGraphObject* rec = Record()) {
        RecordRect(rec, spg_tintRegionByPic, &r);
        *rec << static_cast<UInt8>(inside ? 1 : 0) << color << mode << pic;
    }
    RgnHandle rgn = NewRgn();
    RgnHandle area = NewRgn();
    try {
        OpenRgn();
        try {
            if (pic != nullptr) pic->Draw(nullptr);
        } catch (...) {
            // Closing the region here also pops the nil that OpenRgn pushed, without which
            // recording would stay off.
            CloseRgn(rgn);
            throw;
        }
        CloseRgn(rgn);
        RectRgn(area, &r);
        SectRgn(rgn, area, rgn);
        // After SectRgn the region lies within the area, so the XOR leaves the area minus the
        // region: the part outside the shape.
        if (!inside) XorRgn(rgn, area, rgn);
        // These two go through the layer, so their entries follow the tint's own, and the port
        // keeps the mode and colour afterwards. The painting itself calls QuickDraw directly, as
        // the tint entry already stands for it.
        PenMode(mode);
        RGBForeColor(&color);
        ::PaintRgn(rgn);
    } catch (...) {
        DisposeRgn(area);
        DisposeRgn(rgn);
        throw;
    }
    DisposeRgn(area);
    DisposeRgn(rgn);
}

void SPicGraphics::TintPolygon(const RGBColor& color, TSArray<Point>& points)
{
    SPicGraphObject* rec = Record();
    if (rec == nullptr) return;
    const SInt32 n = points.GetCount();
    // The outline is closed by repeating the first point, and the count includes it: a triangle is
    // recorded as 4 points.
    rec->PutCode(spg_tintPolygon);
    *rec << color << static_cast<SInt32>(n + 1);
    for (SInt32 i = 0; i < n; ++i) rec->PutHV(points[i].h, points[i].v);
    if (n > 0) rec->PutHV(points[0].h, points[0].v);
}

void SPicGraphics::DrawRotatedText(short h, short v, short angle, short flip, SString& text,
                                   TextTraitsRecord& traits)
{
    // The entry carries its own text traits, and the text behind its length, so it does not lean
    // on earlier font, size or face entries.
    if (SPicGraphObject* rec = Record()) {
        rec->PutCode(spg_rotatedText);
        *rec << h << v << angle << flip << traits << text.Length();
        rec->PutBytes(text.Data(), text.Length());
    }
    // The entry above stands for the drawing: the rotated-text routine draws
    // without recording (comments and hidden text for devices that turn
    // text, the turned bitmap for the rest). The pen stays where it was, as
    // the entry does not move it.
    Point pen;
    GetPen(&pen);
    PicDrawRotatedText(h, v, angle, flip, text, traits);
    ::MoveTo(pen.h, pen.v);
}
