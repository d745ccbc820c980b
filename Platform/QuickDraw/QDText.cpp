// Fonts and text: font numbers mapped to installed families, integer
// per-character widths (the same for measuring and drawing), glyphs drawn
// unantialiased into a mask and transferred with the text mode.
#include "Platform/QuickDraw/Fonts.h"
#include "Platform/QuickDraw/QDPrivate.h"

#include "Platform/Toolbox/TextUtils.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QApplication>
#include <QGuiApplication>
#include <QPainter>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

using namespace qd;

// --- the application object ------------------------------------------------------------

void QyEnsureGuiApplication()
{
    // Any existing application object is accepted, so repeated calls cost nothing and never create
    // a second one.
    if (QCoreApplication::instance()) return;
    // Without a display, draw offscreen rather than fail to start.
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // QApplication keeps references to argc and argv for its whole life, so they must be static
    // and not locals.
    static int argc = 1;
    static char name[] = "qyntel";
    static char* argv[] = {name, nullptr};
    // A widget application, so that the window framework can use the same
    // object whichever side asks first.
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}

// --- font numbers --------------------------------------------------------------------------

namespace {

// One row of the font table. Both name and number are searched from the front, so the first of
// several matching rows wins.
struct FontName {
    SInt16 number;
    std::string name;     // Mac Roman
    std::string family;   // installed family, UTF-8
};

// The table is shared by all lookups and grows when GetFNum meets a new installed family. Row
// order matters, and adding a row can move the storage and invalidate pointers into it.
std::vector<FontName>& FontTable()
{
    static std::vector<FontName> table = {
        {systemFont, "Lucida Grande", "DejaVu Sans"},
        {kFontIDGeneva, "Geneva", "DejaVu Sans"},
        {applFont, "Geneva", "DejaVu Sans"},   // listed after 3: the name finds 3
        {kFontIDNewYork, "New York", "DejaVu Serif"},
        {kFontIDMonaco, "Monaco", "DejaVu Sans Mono"},
        {kFontIDTimes, "Times", "Liberation Serif"},
        {kFontIDHelvetica, "Helvetica", "Liberation Sans"},
        {kFontIDCourier, "Courier", "Liberation Mono"},
        {kFontIDSymbol, "Symbol", "DejaVu Sans"},
        {1024, "Arial", "Liberation Sans"},
        {1025, "Times New Roman", "Liberation Serif"},
        {1026, "Courier New", "Liberation Mono"},
        {1027, "Verdana", "DejaVu Sans"},
        {1028, "DejaVu Sans", "DejaVu Sans"},
        {1029, "DejaVu Serif", "DejaVu Serif"},
        {1030, "DejaVu Sans Mono", "DejaVu Sans Mono"},
        {1031, "Liberation Sans", "Liberation Sans"},
        {1032, "Liberation Serif", "Liberation Serif"},
        {1033, "Liberation Mono", "Liberation Mono"},
    };
    return table;
}

std::string Lower(std::string s)
{
    // The cast to UInt8 keeps bytes from 0x80 up from arriving as negative numbers where char is
    // signed.
    for (char& c : s) c = static_cast<char>(MacRomanToLower(static_cast<UInt8>(c)));
    return s;
}

// Returns a row inside the table, or null for an unknown number. The pointer holds only until
// GetFNum adds a row.
const FontName* FindNumber(SInt16 number)
{
    for (const FontName& f : FontTable())
        if (f.number == number) return &f;
    return nullptr;
}

}  // namespace

void GetFNum(ConstStr255Param name, SInt16* familyID)
{
    if (!familyID) return;
    *familyID = 0;
    // The name is a Pascal string with its length in byte 0. For a null, empty or unknown name the
    // result stays 0.
    if (!name || name[0] == 0) return;
    const std::string key = Lower(std::string(reinterpret_cast<const char*>(name + 1), name[0]));
    std::vector<FontName>& table = FontTable();
    for (const FontName& f : table)
        if (Lower(f.name) == key) {
            *familyID = f.number;
            return;
        }
    // Another installed family gets the next number of its own.
    QyEnsureGuiApplication();
    // Mac Roman bytes must become UTF-8 before Qt can compare them with its family names.
    const QString wanted = QString::fromStdString(MacRomanToUTF8(key));
    const QStringList families = QFontDatabase::families();
    for (const QString& fam : families) {
        if (fam.compare(wanted, Qt::CaseInsensitive) != 0) continue;
        SInt16 next = 1024;
        // One more than the highest number in use, and at least 1024. With the table ending at
        // 1033, the first added family gets 1034.
        for (const FontName& f : table) next = std::max<SInt16>(next, static_cast<SInt16>(f.number + 1));
        // The row keeps the name as the caller spelled it, which GetFontName then returns, and the
        // family as Qt spells it. The next request finds the row in the table.
        table.push_back(FontName{next, std::string(reinterpret_cast<const char*>(name + 1), name[0]), fam.toStdString()});
        *familyID = next;
        return;
    }
}

void GetFontName(SInt16 familyID, Str255 name)
{
    if (!name) return;
    // An unknown number leaves this empty string as the result.
    name[0] = 0;
    if (const FontName* f = FindNumber(familyID)) StdToPString(f->name, name);
}

// Any size counts as real, since glyphs are scaled to the size asked for; only the number has to
// be in the table.
Boolean RealFont(SInt16 fontNum, SInt16) { return FindNumber(fontNum) != nullptr; }

// Falls back to a default family, so the result is never null. The string belongs to the table and
// must not be kept across a GetFNum that may add a row.
const char* QyFontFamilyOf(SInt16 familyID)
{
    const FontName* f = FindNumber(familyID);
    return f ? f->family.c_str() : "DejaVu Sans";
}

// --- font entries ----------------------------------------------------------------------------

namespace {

// Everything measured once for a font number, size and face. Measuring and drawing both read
// widths, which is what keeps them in agreement.
struct FontEntry {
    QFont font;
    // Indexed by Mac Roman byte, in pixels, with the style's extra already included.
    SInt16 widths[256];
    FontInfo info;
    int extraPerChar;   // outline and shadow widen every character
};

// Entries are built on first use and never removed. A std::map does not move its elements, so the
// returned reference stays valid while more fonts are added.
FontEntry& EntryFor(SInt16 number, SInt16 size, Style face)
{
    static std::map<std::tuple<SInt16, SInt16, Style>, FontEntry> cache;
    // Replaced before the key is made, so size 0 and size 12 share one entry.
    if (size <= 0) size = 12;
    const auto key = std::make_tuple(number, size, face);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;

    // Qt's font classes need the application object, so it must exist before the first QFont and
    // QFontMetrics.
    QyEnsureGuiApplication();
    QFont font(QString::fromUtf8(QyFontFamilyOf(number)));
    font.setPixelSize(size);
    font.setBold(face & bold);
    font.setItalic(face & italic);
    font.setUnderline(face & underline);
    // Kerning would make a character's advance depend on its neighbour, and a sum of single widths
    // would no longer match the text.
    font.setKerning(false);
    font.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::NoSubpixelAntialias | QFont::NoFontMerging));
    font.setHintingPreference(QFont::PreferFullHinting);

    FontEntry e;
    e.font = font;
    // Pixels added to each advance: outline with shadow gives 1 + 2 = 3, condense alone gives -1.
    e.extraPerChar = ((face & outline) ? 1 : 0) + ((face & shadow) ? 2 : 0) + ((face & extend) ? 1 : 0) -
                     ((face & condense) ? 1 : 0);
    const QFontMetrics fm(font);
    for (int b = 0; b < 256; ++b) {
        // Control characters, tab and return among them, and DEL take no room in any measurement.
        if (b < 0x20 || b == 0x7F) {
            e.widths[b] = 0;
            continue;
        }
        const char32_t cp = MacRomanToUnicode(static_cast<UInt8>(b));
        const QString s = QString::fromUcs4(&cp, 1);
        // Held at zero, so that condensing a very narrow glyph cannot move the pen backwards.
        e.widths[b] = static_cast<SInt16>(std::max(0, fm.horizontalAdvance(s) + e.extraPerChar));
    }
    e.info.ascent = static_cast<SInt16>(fm.ascent());
    e.info.descent = static_cast<SInt16>(fm.descent());
    e.info.leading = static_cast<SInt16>(std::max(0, fm.leading()));
    e.info.widMax = static_cast<SInt16>(fm.maxWidth() + std::max(0, e.extraPerChar));
    return cache.emplace(key, std::move(e)).first->second;
}

// Looked up from the port's current text fields on each call, so a change of font, size or face
// takes effect at the next measurement or drawing.
FontEntry& PortFont(const GrafPort& p) { return EntryFor(p.txFont, p.txSize, p.txFace); }

// Sums in 32 bits, so a long text does not overflow here; callers narrow the result when they
// return it.
SInt32 Width(const FontEntry& e, const UInt8* text, SInt32 n)
{
    SInt32 w = 0;
    for (SInt32 i = 0; i < n; ++i) w += e.widths[text[i]];
    return w;
}

// The room a glyph mask leaves around the text's advance and line height.
int MaskPad(const FontEntry& e) { return e.font.pixelSize() / 2 + 3; }

// The glyph pixels of a text as a mask: origin = pen position on the baseline.
struct GlyphMask {
    QImage image;      // Format_ARGB32_Premultiplied; glyph where alpha > 127
    int originX = 0;   // image position of the pen
    int originY = 0;   // image row of the baseline
    bool At(int x, int y) const { return (qAlpha(image.pixel(x, y)) > 127); }
};

// Draws the text once into a transparent image with padding on all sides, then derives outline or
// shadow from those pixels. The image carries no colour, only which pixels belong to glyphs.
GlyphMask RenderMask(const FontEntry& e, Style face, const UInt8* text, SInt32 n)
{
    GlyphMask m;
    const int width = Width(e, text, n);
    const int pad = MaskPad(e);
    m.originX = pad;
    m.originY = pad + e.info.ascent;
    // At 12 pixels the pad is 12 / 2 + 3 = 9. With ascent 11 and descent 3 the image is 11 + 3 +
    // 18 = 32 rows high and the baseline is at row 20.
    m.image = QImage(width + 2 * pad, e.info.ascent + e.info.descent + 2 * pad, QImage::Format_ARGB32_Premultiplied);
    m.image.fill(Qt::transparent);
    {
        // The painter lives in its own block so that it has finished with the image before the
        // pixels are read below.
        QPainter painter(&m.image);
        painter.setRenderHint(QPainter::TextAntialiasing, false);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setFont(e.font);
        painter.setPen(Qt::black);
        int x = m.originX;
        for (SInt32 i = 0; i < n; ++i) {
            const UInt8 b = text[i];
            if (e.widths[b] > 0 || b >= 0x20) {
                // Characters are drawn one at a time at positions taken from widths. A whole
                // string passed to Qt would be laid out by Qt's own advances and could drift from
                // the measured width.
                const char32_t cp = MacRomanToUnicode(b);
                painter.drawText(QPoint(x, m.originY), QString::fromUcs4(&cp, 1));
            }
            x += e.widths[b];
        }
    }
    if (face & (outline | shadow)) {
        // Outline: the glyphs grown by one pixel, minus the glyphs; shadow
        // adds the outline moved one pixel down and right.
        const QImage src = m.image;
        QImage out(src.size(), src.format());
        out.fill(Qt::transparent);
        // Positions outside the image count as empty, so the neighbour scans below need no edge
        // checks.
        auto on = [&](int x, int y) {
            return x >= 0 && y >= 0 && x < src.width() && y < src.height() && qAlpha(src.pixel(x, y)) > 127;
        };
        for (int y = 0; y < src.height(); ++y)
            for (int x = 0; x < src.width(); ++x) {
                // Glyph pixels themselves stay clear, which makes the letters hollow.
                if (on(x, y)) continue;
                bool grown = false;
                // A pixel joins the outline if any of its eight neighbours is a glyph pixel.
                for (int dy = -1; dy <= 1 && !grown; ++dy)
                    for (int dx = -1; dx <= 1 && !grown; ++dx) grown = on(x + dx, y + dy);
                if (!grown && (face & shadow)) {
                    // Looks up to two pixels left and up. A glyph pixel at (5, 5) has an outline
                    // within 4 to 6, and the shadow extends it to (7, 7). The padding of at least
                    // 3 leaves room for this.
                    for (int dy = 0; dy <= 2 && !grown; ++dy)
                        for (int dx = 0; dx <= 2 && !grown; ++dx) grown = on(x - dx, y - dy);
                }
                if (grown) out.setPixel(x, y, qRgba(0, 0, 0, 255));
            }
        m.image = out;
    }
    return m;
}

// Fills one local pixel run through the clip.
void FillLocalRun(GrafPort& p, const QRect& vis, int y, int x0, int x1, const FillSpec& s)
{
    // x1 is exclusive, while vis.right() is the last visible column, so the two limits differ by
    // one in the clamping below.
    if (y < vis.top() || y > vis.bottom()) return;
    x0 = std::max(x0, vis.left());
    x1 = std::min(x1, vis.right() + 1);
    if (x1 <= x0) return;
    const int dx = -p.portRect.left, dy = -p.portRect.top;
    // With a rectangular clip, vis already describes the whole clip and the run can be filled at
    // once.
    if (p.clipIsWide || p.clip.IsRectangular()) {
        FillDeviceSpan(p, y + dy, x0 + dx, x1 + dx, s);
        return;
    }
    // An irregular clip is tested pixel by pixel, since it may cut the run in several places.
    for (int x = x0; x < x1; ++x)
        if (p.clip.Contains(x, y)) FillDeviceSpan(p, y + dy, x + dx, x + 1 + dx, s);
}

FillSpec TextSpec(const GrafPort& p)
{
    // A pattern with all bits set makes every pixel of a run count as black source, so the runs
    // alone give the glyph's shape.
    FillSpec s = PatSpec(p, Pattern{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}, p.txMode);
    // Glyph pixels are the source's black bits: copy and or paint them in
    // the fore colour, bic in the back colour, xor inverts.
    if (s.mode == srcCopy) s.mode = srcOr;
    if (s.mode == notSrcCopy) s.mode = notSrcOr;
    return s;
}

// Draws text with its baseline start at local (h, v); angle 0, 90 or -90.
void DrawMaskedText(GrafPort& p, const UInt8* text, SInt32 n, SInt32 h, SInt32 v, SInt16 angle)
{
    // Takes the glyph mask row by row and fills each run of set pixels through the clip, turning
    // it cell by cell if the text is rotated. The pen is left to the callers.
    if (n <= 0) return;
    const FontEntry& e = PortFont(p);
    const QRect vis = VisibleLocal(p);
    if (vis.isEmpty()) return;
    const SInt32 width = Width(e, text, n);
    if (angle == 0) {
        // Nothing of the glyphs reaches past their mask's padding: text
        // wholly outside the visible area (a picture recorded through a
        // one-pixel world) needs no mask.
        const int pad = MaskPad(e);
        // The box is exactly the area of the mask RenderMask would build, so the two size
        // calculations must change together.
        const QRect box(h - pad, v - e.info.ascent - pad, width + 2 * pad, e.info.ascent + e.info.descent + 2 * pad);
        if (!box.intersects(vis)) return;
    }
    // The background box, as wide as the advance and from ascent to descent, must be erased before
    // the glyphs are drawn or it would wipe them out.
    if (p.txMode == srcCopy && angle == 0) {
        const FillSpec back = EraseSpec(p);
        for (int y = v - e.info.ascent; y < v + e.info.descent; ++y) FillLocalRun(p, vis, y, h, h + width, back);
    }
    const GlyphMask m = RenderMask(e, p.txFace, text, n);
    const FillSpec s = TextSpec(p);
    for (int my = 0; my < m.image.height(); ++my) {
        // The mask has 32 bits per pixel, so a scan line can be read directly as QRgb values, much
        // faster than pixel().
        const QRgb* row = reinterpret_cast<const QRgb*>(m.image.constScanLine(my));
        int mx = 0;
        while (mx < m.image.width()) {
            if (qAlpha(row[mx]) <= 127) {
                ++mx;
                continue;
            }
            int end = mx;
            while (end < m.image.width() && qAlpha(row[end]) > 127) ++end;
            // Offsets from the pen: dy is negative above the baseline, and dx0 can be negative
            // where a glyph reaches left of its origin.
            const int dx0 = mx - m.originX, dx1 = end - m.originX, dy = my - m.originY;
            if (angle == 0) {
                FillLocalRun(p, vis, v + dy, h + dx0, h + dx1, s);
            } else {
                // A quarter turn: a mask cell (dx, dy) goes to (h + dy, v - dx - 1)
                // turning left and to (h - dy - 1, v + dx) turning right.
                for (int dx = dx0; dx < dx1; ++dx) {
                    // With the pen at (100, 50), the cell dx 3, dy -2 goes to (98, 46) turning
                    // left and to (101, 53) turning right. The - 1 is needed because a cell covers
                    // a whole pixel: reversing an axis makes its far edge the near one.
                    const int x = angle > 0 ? h + dy : h - dy - 1;
                    const int y = angle > 0 ? v - dx - 1 : v + dx;
                    FillLocalRun(p, vis, y, x, x + 1, s);
                }
            }
            mx = end;
        }
    }
}

}  // namespace

// --- text state -----------------------------------------------------------------------------

void TextFont(SInt16 font) { Current().txFont = font; }
// Keeps the low seven bits, one for each style from bold to extend.
void TextFace(StyleParameter face) { Current().txFace = static_cast<Style>(face & 0x7F); }
void TextMode(SInt16 mode) { Current().txMode = mode; }
// Stored as given, so the getter returns 0 after TextSize(0), while EntryFor treats such sizes as
// 12.
void TextSize(SInt16 size) { Current().txSize = size; }
SInt16 GetPortTextFont(CGrafPtr port) { return port->txFont; }
Style GetPortTextFace(CGrafPtr port) { return port->txFace; }
SInt16 GetPortTextMode(CGrafPtr port) { return port->txMode; }
SInt16 GetPortTextSize(CGrafPtr port) { return port->txSize; }

// The metrics belong to the current port's font, size and face; a null info is ignored.
void GetFontInfo(FontInfo* info)
{
    if (info) *info = PortFont(Current()).info;
}

// Only the low byte of ch counts, read as a Mac Roman character.
SInt16 CharWidth(SInt16 ch) { return PortFont(Current()).widths[static_cast<UInt8>(ch)]; }

SInt16 StringWidth(ConstStr255Param s)
{
    if (!s) return 0;
    return static_cast<SInt16>(Width(PortFont(Current()), s + 1, s[0]));
}

// firstByte is an offset into the buffer. Null buffers and counts of zero or less measure 0.
SInt16 TextWidth(const void* textBuf, SInt16 firstByte, SInt16 byteCount)
{
    if (!textBuf || byteCount <= 0) return 0;
    const SInt32 w = Width(PortFont(Current()), static_cast<const UInt8*>(textBuf) + firstByte, byteCount);
    // Limited to the largest SInt16: 2000 characters of 20 pixels make 40000, which would
    // otherwise turn negative.
    return static_cast<SInt16>(std::min<SInt32>(w, 32767));
}

// --- drawing ------------------------------------------------------------------------------------

void DrawText(const void* textBuf, SInt16 firstByte, SInt16 byteCount)
{
    if (!textBuf || byteCount <= 0) return;
    GrafPort& p = Current();
    const UInt8* text = static_cast<const UInt8*>(textBuf) + firstByte;
    const SInt32 width = Width(PortFont(p), text, byteCount);
    // The picture needs the pen position from before the text, so this comes ahead of the pen's
    // move below.
    if (PicRecords(p)) PicRecordText(p, text, byteCount, p.pnLoc);
    if (!p.polyRecording && !p.rgnRecording && p.pnVis >= 0)
        DrawMaskedText(p, text, byteCount, p.pnLoc.h, p.pnLoc.v, 0);
    // The pen advances by the measured width even if the text was hidden, clipped away or dropped
    // by a recording, so following text keeps its place.
    p.pnLoc.h = static_cast<SInt16>(p.pnLoc.h + width);
}

void DrawString(ConstStr255Param s)
{
    // The characters start at byte 1, after the length, so the offset 1 skips it.
    if (s) DrawText(s, 1, s[0]);
}

void DrawChar(SInt16 ch)
{
    const UInt8 b = static_cast<UInt8>(ch);
    DrawText(&b, 0, 1);
}

// Draws at the pen without moving it. Unlike DrawText, it leaves no trace in a picture while a
// polygon or region is being recorded.
void QyDrawRotatedText(const void* textBuf, SInt32 byteCount, SInt16 angle)
{
    if (!textBuf || byteCount <= 0) return;
    GrafPort& p = Current();
    if (p.polyRecording || p.rgnRecording) return;
    // Only the sign of the angle counts: 45 turns the text by 90, -10 by -90.
    const SInt16 turn = angle > 0 ? 90 : (angle < 0 ? -90 : 0);
    if (PicRecords(p)) PicRecordRotatedText(p, static_cast<const UInt8*>(textBuf), byteCount, p.pnLoc, turn);
    if (p.pnVis < 0) return;
    DrawMaskedText(p, static_cast<const UInt8*>(textBuf), byteCount, p.pnLoc.h, p.pnLoc.v, turn);
}

// --- truncation and line breaks ----------------------------------------------------------

namespace {

// A single byte in Mac Roman, so replacing at least one character with it never lengthens the
// text.
constexpr UInt8 kEllipsis = 0xC9;

// The truncated form of text in out; 0 unchanged, 1 truncated.
SInt16 Truncate(const FontEntry& e, const UInt8* text, SInt32 n, SInt32 width, TruncCode where,
                std::vector<UInt8>& out)
{
    out.assign(text, text + n);
    if (Width(e, text, n) <= width) return smNotTruncated;
    // Any shortened form ends up holding the ellipsis, so its width is reserved first.
    const SInt32 room = width - e.widths[kEllipsis];
    out.clear();
    if (room < 0) return smTruncated;   // not even the ellipsis fits
    if (where == smTruncMiddle) {
        // Keep as many characters as fit, the odd one on the left.
        SInt32 keep = 0;
        // At least one character has to go, so the search starts at n - 1. Widths are never
        // negative, so the first k that fits is the largest. For k = 5, three characters stay on
        // the left and two on the right; if none fit, the ellipsis stands alone.
        for (SInt32 k = n - 1; k >= 0; --k) {
            const SInt32 left = (k + 1) / 2, right = k / 2;
            if (Width(e, text, left) + Width(e, text + n - right, right) <= room) {
                keep = k;
                break;
            }
        }
        const SInt32 left = (keep + 1) / 2, right = keep / 2;
        out.assign(text, text + left);
        out.push_back(kEllipsis);
        out.insert(out.end(), text + n - right, text + n);
    } else {
        // Takes characters from the front while they fit. The whole text is wider than room, so k
        // stops short of n and there is space for the ellipsis.
        SInt32 k = 0, w = 0;
        while (k < n && w + e.widths[text[k]] <= room) w += e.widths[text[k++]];
        out.assign(text, text + k);
        out.push_back(kEllipsis);
    }
    return smTruncated;
}

}  // namespace

SInt16 TruncString(SInt16 width, Str255 theString, TruncCode truncWhere)
{
    if (!theString) return smTruncErr;
    std::vector<UInt8> out;
    const SInt16 r = Truncate(PortFont(Current()), theString + 1, theString[0], width, truncWhere, out);
    if (r == smTruncated) {
        // The result is at most as long as the original, so it fits both the length byte and the
        // caller's storage.
        theString[0] = static_cast<UInt8>(out.size());
        std::memcpy(theString + 1, out.data(), out.size());
    }
    return r;
}

SInt16 TruncText(SInt16 width, Ptr textPtr, SInt16* length, TruncCode truncWhere)
{
    // *length is read as the input size and rewritten only when the text was shortened.
    if (!textPtr || !length || *length < 0) return smTruncErr;
    std::vector<UInt8> out;
    const SInt16 r = Truncate(PortFont(Current()), reinterpret_cast<UInt8*>(textPtr), *length, width, truncWhere, out);
    if (r == smTruncated) {
        std::memcpy(textPtr, out.data(), out.size());   // never longer than the input
        *length = static_cast<SInt16>(out.size());
    }
    return r;
}

// Finds where a line of the current port's font must break. textOffset and textWidth carry values
// both ways: in, whether this run starts the line and the room available; out, the break position
// and the room left.
StyledLineBreakCode StyledLineBreak(Ptr textPtr, SInt32 textLen, SInt32 textStart, SInt32 textEnd, SInt32 flags,
                                    Fixed* textWidth, SInt32* textOffset)
{
    (void)flags;
    if (!textPtr || !textWidth || !textOffset) return smBreakOverflow;
    textStart = std::max<SInt32>(0, textStart);
    textEnd = std::min(textEnd, textLen);
    const FontEntry& e = PortFont(Current());
    const UInt8* t = reinterpret_cast<const UInt8*>(textPtr);
    // Must be read before textOffset is overwritten with the result. A nonzero value means nothing
    // precedes this text on the line.
    const bool firstOnLine = *textOffset != 0;
    const SInt64 avail = *textWidth;   // 16.16
    SInt64 used = 0;
    SInt32 lastBreak = -1;   // offset after a run of spaces
    for (SInt32 i = textStart; i < textEnd; ++i) {
        const bool space = t[i] == ' ' || t[i] == '\t';
        // Pixel widths are shifted to 16.16 to match textWidth, in 64 bits so that long runs
        // cannot overflow.
        const SInt64 w = static_cast<SInt64>(e.widths[t[i]]) << 16;
        // A character that fits exactly stays. With 6 pixels per character and 24 available, "ab
        // cd" overflows at d (30 > 24), breaks at offset 3 after the space and reports 24 - 18 = 6
        // pixels left.
        if (!space && used + w > avail) {
            SInt32 breakAt;
            StyledLineBreakCode code = smBreakWord;
            if (lastBreak > textStart) {
                breakAt = lastBreak;
            } else if (firstOnLine) {
                // Without a space to break at, the word is split before the character that
                // overflowed. Taking at least one character guarantees progress even when the line
                // is narrower than that character.
                breakAt = std::max(i, textStart + 1);   // at least one character per line
                code = smBreakChar;
            } else {
                // Other text already stands on this line, so nothing is taken from this run and
                // the whole word can go to the next line.
                breakAt = textStart;
            }
            *textOffset = breakAt;
            *textWidth = static_cast<Fixed>(avail - static_cast<SInt64>(Width(e, t + textStart, breakAt - textStart)) * 65536);
            return code;
        }
        // Spaces hang past the edge: they never force a break.
        used += w;
        if (space) {
            // The whole run of spaces and tabs stays on this line, so a break never leaves spaces
            // at the start of the next one.
            SInt32 j = i + 1;
            while (j < textEnd && (t[j] == ' ' || t[j] == '\t')) used += static_cast<SInt64>(e.widths[t[j++]]) << 16;
            lastBreak = j;
            // Set to the run's last character, because the loop's ++i then moves on to the first
            // one after it.
            i = j - 1;
        }
    }
    *textOffset = textEnd;
    *textWidth = static_cast<Fixed>(avail - used);
    // Everything up to textEnd fits. The room left can be negative here, since trailing spaces are
    // counted although they may hang past the edge.
    return smBreakOverflow;
}
