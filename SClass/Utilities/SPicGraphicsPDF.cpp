// The PDF rendering of an opcode record: one page, written directly as PDF
// 1.4 text and bytes. Object numbers are fixed by position (catalog 1, pages
// 2, procedure set 3, graphics state 4, content 5, page 6, then three objects
// per font and one per image), so that the cross-reference table can be
// written from the offsets alone.
#include "SClass/Utilities/SPicGraphics.h"
#include "SClass/Utilities/SPicGraphicsWalker.h"

#include "Platform/Geometry/QDPolygon.h"
#include "Platform/QuickDraw/Fonts.h"
#include "Platform/QuickDraw/QDFontMetrics.h"
#include "Platform/QuickDraw/QDOffscreen.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SStringTable.h"
#include "Platform/Toolbox/MacMemory.h"
#include "Platform/Framework/LException.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/UFailedCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr RGBColor kPdfBlack = {0, 0, 0};
constexpr RGBColor kPdfWhite = {0xFFFF, 0xFFFF, 0xFFFF};

// Widths of the Helvetica written when no installed face stands for a font.
constexpr SInt16 kPdfHelveticaWidths[256] = {
    0, 634, 634, 634, 634, 634, 634, 634, 0, 278, 634, 634, 634, 0, 634, 634,
    634, 634, 634, 634, 634, 634, 634, 634, 634, 634, 634, 634, 634, 0, 634, 634,
    278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278,
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556,
    1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778,
    667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556,
    333, 556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,
    556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584, 634,
    667, 667, 722, 667, 722, 778, 722, 556, 556, 556, 556, 556, 556, 500, 556, 556,
    556, 556, 278, 278, 278, 278, 556, 556, 556, 556, 556, 556, 556, 556, 556, 556,
    556, 400, 556, 556, 556, 350, 537, 611, 737, 737, 1000, 333, 333, 549, 1000, 778,
    713, 549, 549, 549, 556, 576, 494, 713, 823, 549, 274, 370, 365, 768, 889, 611,
    611, 333, 584, 549, 556, 549, 612, 556, 556, 1000, 278, 667, 667, 778, 1000, 944,
    556, 1000, 333, 333, 222, 222, 549, 494, 500, 667, 167, 744, 333, 333, 500, 500,
    556, 278, 222, 333, 1000, 667, 667, 667, 667, 667, 278, 278, 278, 278, 778, 778,
    790, 778, 722, 722, 722, 278, 333, 333, 333, 333, 333, 333, 333, 333, 333, 333};

// Curve coordinates: at most three decimals, no exponent, no trailing zeros.
void PdfAppendCoord(SString& out, double x)
{
    char buf[32];
    // Rounding first lets a tiny negative value collapse to zero, and the test for zero then drops
    // its sign: -0.0004 rounds to -0.0 and is written as "0", not "-0".
    const double r = std::round(x * 1000.0) / 1000.0;
    std::snprintf(buf, sizeof buf, "%.3f", r == 0 ? 0.0 : r);
    char* end = buf + std::strlen(buf);
    while (end > buf && end[-1] == '0') --end;
    // The three-decimal format always contains a point, so stripping zeros stops there and cannot
    // eat into the whole part: "100.000" becomes "100." and then "100", while "12.500" becomes
    // "12.5".
    if (end > buf && end[-1] == '.') --end;
    out.Append(buf, static_cast<SInt32>(end - buf));
}

// A float by the program's conversion; PDF has no exponent form, so a value
// the conversion writes with one is written in decimals instead.
void PdfAppendNumber(SString& out, float x, SInt32 sigFigs)
{
    SStringSt text;
    text.Assign(x, sigFigs);
    const std::string form = StdOfSString(text);
    if (form.find_first_of("eE") == std::string::npos) {
        out.Append(text);
        return;
    }
    const double a = std::fabs(static_cast<double>(x));
    const SInt32 figures = sigFigs > 0 ? sigFigs : 6;
    // Turns significant figures into decimals from the position of the leading digit. With 3
    // figures, 0.00125 has floor(log10) = -3, so 3 - 1 + 3 = 5 decimals are written. Large values
    // would give a negative count, which the clamp raises to 0. Zero is handled apart because it
    // has no logarithm.
    const int decimals = a > 0 ? std::clamp(figures - 1 - static_cast<int>(std::floor(std::log10(a))), 0, 12) : 0;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, static_cast<double>(x));
    char* end = buf + std::strlen(buf);
    // Zeros are stripped only behind a decimal point. With no decimals, 1500000 would otherwise
    // shrink to 15.
    if (std::strchr(buf, '.') != nullptr) {
        while (end > buf && end[-1] == '0') --end;
        if (end > buf && end[-1] == '.') --end;
    }
    out.Append(buf, static_cast<SInt32>(end - buf));
}

// Zero figures leaves the precision to the string conversion; if that yields an exponent,
// PdfAppendNumber counts zero as six figures.
void PdfAppendFloat(SString& out, float x) { PdfAppendNumber(out, x, 0); }

void PdfAppendInt(SString& out, SInt32 n) { out.Append(n); }

// The working state of one rendering.
struct PdfRendering {
    SString content;
    TSArray<Rect> embedded;   // A: rectangles the embedded pictures are drawn into
    TSArray<Rect> pages;      // B: page rectangles; the top maps v to bottom - v
    // The row index is the number in the content's /F name and also fixes the font's object
    // numbers, so rows must keep their place once text refers to them.
    SStringTable fonts;       // family, number, style, key
    // Image object bodies without their "N 0 obj" line. The numbers depend on how many fonts the
    // whole content uses, which is known only after the walk.
    SStringArray images;

    // Needs at least one entry. RenderAsPDF stores the first before the walk, and ClosePicture
    // leaves the last remaining one in place.
    Rect Page() { return pages[pages.GetCount() - 1]; }
    // QuickDraw's v grows downwards and PDF's y upwards, so with a page bottom of 200 a v of 30
    // becomes 170.
    float Y(float v) { return static_cast<float>(Page().bottom) - v; }
};

// Keeps the size and puts the top left corner at 0,0. The fields run top, left, bottom, right, so
// {10, 20, 110, 220} becomes {0, 0, 100, 200}.
Rect PdfMovedTo00(const Rect& r)
{
    return Rect{0, 0, static_cast<SInt16>(r.bottom - r.top), static_cast<SInt16>(r.right - r.left)};
}

// The font row for the number and style; added when missing.
SInt32 PdfFontIndex(PdfRendering& pdf, SInt16 number, SInt16 style)
{
    Str255 name;
    // The name comes back as a Pascal string: its first byte is the length and the characters
    // follow it, with no terminator to rely on.
    GetFontName(number, name);
    SString family(reinterpret_cast<const char*>(name + 1), name[0]);
    // The key is the family name followed by the style number, such as "Geneva1". Two font numbers
    // with the same name and style therefore share one row, which keeps the number it was first
    // added with.
    SString key(family);
    key.Append(static_cast<SInt32>(style));
    SInt32 i = pdf.fonts.FindFirstInColumn(3, key);
    if (i >= 0) return i;
    i = pdf.fonts.GetNRows();
    SStringArray& row = *pdf.fonts[i];
    *row[0] = family;
    *row[1] = SString(static_cast<SInt32>(number));
    *row[2] = SString(static_cast<SInt32>(style));
    *row[3] = key;
    return i;
}

// Writes a string operand and its show operator. Parentheses and backslashes have a meaning inside
// a PDF string, so they are escaped first. The caller must already have opened the text object,
// chosen a font and set the position.
void PdfAppendEscapedText(SString& out, const SString& text)
{
    SString escaped;
    text.Escape(escaped, "()\\");
    out.Append("(");
    out.Append(escaped);
    out.Append(") Tj\n");
}

// The oval's outline as four curves, from its rightmost point.
void PdfAppendOvalPath(SString& c, double cx, double cy, double rx, double ry)
{
    // The control point distance, as a fraction of the radius, with which one Bézier curve closely
    // follows a quarter circle: 4/3 * (sqrt(2) - 1). The last curve ends on the starting point, so
    // the outline meets without a closing operator.
    const double k = 0.5522847498;
    auto pt = [&c](double x, double y) {
        PdfAppendCoord(c, x);
        c.Append(' ');
        PdfAppendCoord(c, y);
        c.Append(' ');
    };
    pt(cx + rx, cy);
    c.Append("m\n");
    pt(cx + rx, cy + k * ry); pt(cx + k * rx, cy + ry); pt(cx, cy + ry); c.Append("c\n");
    pt(cx - k * rx, cy + ry); pt(cx - rx, cy + k * ry); pt(cx - rx, cy); c.Append("c\n");
    pt(cx - rx, cy - k * ry); pt(cx - k * rx, cy - ry); pt(cx, cy - ry); c.Append("c\n");
    pt(cx + k * rx, cy - ry); pt(cx + rx, cy - k * ry); pt(cx + rx, cy); c.Append("c\n");
}

// An arc of the oval from start through span degrees, clockwise from 12
// o'clock (negative spans run anticlockwise), as curves of at most 90
// degrees each. The pen is at the arc's first point when wedge is false.
void PdfAppendArcPath(SString& c, double cx, double cy, double rx, double ry, double start, double span,
                      bool wedge)
{
    const double pi = 3.14159265358979323846;
    // Angles count clockwise from the top, so sine drives x and cosine drives y. In PDF's upward
    // axis, 0 degrees gives (cx, cy + ry) and 90 degrees gives (cx + rx, cy).
    auto at = [&](double t, double& x, double& y) {
        x = cx + rx * std::sin(t);
        y = cy + ry * std::cos(t);
    };
    auto pt = [&c](double x, double y) {
        PdfAppendCoord(c, x);
        c.Append(' ');
        PdfAppendCoord(c, y);
        c.Append(' ');
    };
    double t = start * pi / 180.0;
    double x, y;
    at(t, x, y);
    if (wedge) {
        pt(cx, cy);
        c.Append("m\n");
        pt(x, y);
        c.Append("l\n");
    } else {
        pt(x, y);
        c.Append("m\n");
    }
    // A span of 200 gives ceil(2.22) = 3 pieces of about 66.7 degrees. The minimum of one keeps a
    // zero span from dividing by zero below. The step keeps the span's sign, so negative spans
    // advance the other way.
    const int pieces = std::max(1, static_cast<int>(std::ceil(std::fabs(span) / 90.0)));
    const double step = span / pieces * pi / 180.0;
    // The general form of the oval's constant: a 90 degree step gives 0.5523. For a negative step
    // it is negative too, which turns the control points round to match the direction of travel.
    const double k = 4.0 / 3.0 * std::tan(step / 4.0);
    for (int i = 0; i < pieces; ++i) {
        const double t2 = t + step;
        double x2, y2;
        at(t2, x2, y2);
        // The tangent at angle t is (rx cos t, -ry sin t). The first control point lies ahead of
        // the start along it, and the second lies behind the end, so neighbouring pieces join
        // without a corner.
        pt(x + k * rx * std::cos(t), y - k * ry * std::sin(t));
        pt(x2 - k * rx * std::cos(t2), y2 + k * ry * std::sin(t2));
        pt(x2, y2);
        c.Append("c\n");
        t = t2;
        x = x2;
        y = y2;
    }
    // Closing draws the second straight side back to the centre, where a wedge's path began.
    if (wedge) c.Append("h\n");
}

// The 32-bit FNV-1a hash: each byte is mixed in before the multiplication, and overflow wraps
// because the type is unsigned. PdfWriteDocument uses it to build the file identifier.
UInt32 PdfDocumentHash(const SString& s)
{
    UInt32 h = 2166136261u;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s.Data());
    for (SInt32 i = 0; i < s.Length(); ++i) h = (h ^ p[i]) * 16777619u;
    return h;
}

}  // namespace

void SPicGraphObject::AddColorToPDFStream(SString& out, RGBColor& c, bool stroke)
{
    const UInt16 parts[3] = {c.red, c.green, c.blue};
    for (int i = 0; i < 3; ++i) {
        if (i > 0) out.Append(' ');
        // Maps 0 to 65535 onto PDF's 0 to 1, so 0x8000 comes out as 0.5 at three figures. Anything
        // below 0.001 is written as plain zero.
        const float x = static_cast<float>(parts[i]) / 65535.0f;
        PdfAppendNumber(out, x < 0.001f ? 0.0f : x, 3);
    }
    // PDF keeps separate colours for stroking (RG) and filling (rg). Setting one leaves the other
    // as it was.
    out.Append(stroke ? " RG\n" : " rg\n");
}

void SPicGraphObject::AddPDFXRef(SString& out, long offset, long generation, const char* type)
{
    char buf[32];
    // A cross-reference entry must be exactly 20 bytes, because readers find entries by
    // multiplying. Ten digits, a space, five digits, a space, the type letter, a space and a
    // newline make up that length: offset 1234 gives "0000001234 00000 n ". Only the first letter
    // of type counts, and a null or empty type means 'n'.
    std::snprintf(buf, sizeof buf, "%010ld %05ld %c \n", offset, generation, type != nullptr && *type ? *type : 'n');
    out.Append(buf, 20);
}

void SPicGraphObject::AddBitMapToPDFStream(SString& content, SStringArray& images, TSArray<RGBColor>& pixels,
                                           Rect& bounds, Rect& dst, Rect& page)
{
    // Taken before the image is stored, so it is both the new image's index and the number in its
    // /Im name, which PdfWriteDocument repeats in the page's resources.
    const SInt32 k = images.GetCount();
    const SInt32 n = pixels.GetCount();
    SString raw;
    raw.Clear(n * 3);
    {
        std::string bytes(static_cast<size_t>(n) * 3, '\0');
        for (SInt32 i = 0; i < n; ++i) {
            const RGBColor& p = pixels[i];
            // PDF gets 8 bits per component, so the high byte of each 16-bit part is kept (0xFFFF
            // becomes 0xFF), three bytes per pixel in red, green, blue order.
            bytes[static_cast<size_t>(i) * 3] = static_cast<char>(p.red >> 8);
            bytes[static_cast<size_t>(i) * 3 + 1] = static_cast<char>(p.green >> 8);
            bytes[static_cast<size_t>(i) * 3 + 2] = static_cast<char>(p.blue >> 8);
        }
        raw.Append(bytes.data(), static_cast<SInt32>(bytes.size()));
    }
    SString packed;
    raw.CompressZip(packed);

    SString object("<< /Type /XObject /Subtype /Image /Width ");
    PdfAppendInt(object, bounds.right - bounds.left);
    object.Append(" /Height ");
    PdfAppendInt(object, bounds.bottom - bounds.top);
    object.Append(" /ColorSpace /DeviceRGB /BitsPerComponent 8 /Length ");
    // The length is that of the compressed bytes, so packing has to come before the dictionary is
    // written.
    PdfAppendInt(object, packed.Length());
    object.Append(" /Filter /FlateDecode >>\nstream\n");
    object.Append(packed);
    object.Append("\nendstream\n");
    *images[k] = object;

    const SInt32 sw = bounds.right - bounds.left;
    const SInt32 dw = dst.right - dst.left;
    // A source without width gets a scale of 0 instead of a division by zero.
    const double scale = sw != 0 ? static_cast<double>(dw) / sw : 0.0;
    const SInt32 x = static_cast<SInt32>(dst.left - page.left - scale * bounds.left);
    // PDF draws an image into a unit square, so this matrix stretches the square to the
    // destination's width and height and sets its lower left corner. The surrounding q and Q keep
    // the scaling away from whatever is drawn next.
    content.Append("q ");
    PdfAppendInt(content, dw);
    content.Append(" 0 0 ");
    PdfAppendInt(content, dst.bottom - dst.top);
    content.Append(' ');
    PdfAppendInt(content, x);
    content.Append(' ');
    PdfAppendInt(content, page.bottom - dst.bottom);
    content.Append(" cm\n/Im");
    PdfAppendInt(content, k);
    content.Append(" Do Q\n");
}

// Returns a position in the installed font names counted from 1, with 0 meaning that neither the
// family nor the Arial and Helvetica substitutes exist. A family found without the wanted style
// still yields its first face.
SInt32 SPicGraphObject::FindFont(const SString& family, long style)
{
    std::string found = QyFontFamilyFindFromName(StdOfSString(family));
    if (found.empty()) found = QyFontFamilyFindFromName("Arial");
    if (found.empty()) found = QyFontFamilyFindFromName("Helvetica");
    if (found.empty()) return 0;
    auto upper = [](std::string s) {
        for (char& c : s)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return s;
    };
    const std::string familyName = upper(found);
    // The compound words come before BOLD on purpose: removing BOLD first would leave "DEMI"
    // behind and the stem would no longer equal the family name.
    static const char* const kStyleWords[] = {"DEMIBOLD", "EXTRABOLD", "EXTRABLACK", "BOLD", "ITALIC", "LIGHT",
                                              "MEDIUM", "OBLIQUE", "INCLINED", "REGULAR", "PLAIN"};
    const std::vector<std::string>& names = QyInstalledFontNames();
    SInt32 first = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string name = upper(names[i]);
        // Reduces a face name to its family by cutting out the style words and the trailing
        // spaces: "ARIAL BOLD ITALIC" loses BOLD, then ITALIC, and ends as "ARIAL". The full name
        // is kept to read the style from.
        std::string stem = name;
        for (const char* word : kStyleWords) {
            const size_t len = std::strlen(word);
            // The search resumes at the same position because erasing moves the rest of the text
            // down to it.
            for (size_t at = stem.find(word); at != std::string::npos; at = stem.find(word, at)) stem.erase(at, len);
        }
        while (!stem.empty() && stem.back() == ' ') stem.pop_back();
        if (stem != familyName) continue;
        const bool plain = name.find("REGULAR") != std::string::npos || name.find("PLAIN") != std::string::npos;
        const bool isItalic = !plain && (name.find("ITALIC") != std::string::npos ||
                                         name.find("OBLIQUE") != std::string::npos ||
                                         name.find("INCLINED") != std::string::npos);
        // MEDIUM and EXTRA count as bold here, while a light face counts as neither bold nor
        // italic. REGULAR or PLAIN in the name overrules the other words.
        const bool isBold = !plain && (name.find("BOLD") != std::string::npos ||
                                       name.find("MEDIUM") != std::string::npos ||
                                       name.find("EXTRA") != std::string::npos);
        bool match = false;
        // The style uses QuickDraw's bits, 1 for bold and 2 for italic. Any value outside 0 to 3,
        // such as 4 for underline, matches no face and falls back to the first one of the family.
        switch (style) {
        case 0: match = !isBold && !isItalic; break;
        case 1: match = isBold && !isItalic; break;
        case 2: match = isItalic && !isBold; break;
        case 3: match = isBold && isItalic; break;
        default: break;
        }
        if (first == 0) first = static_cast<SInt32>(i + 1);
        if (match) return static_cast<SInt32>(i + 1);
    }
    return first;
}

namespace {

// The document being written, with each object's offset for the
// cross-reference table.
struct PdfDocument {
    SString doc;
    // Indexed by object number, so it must be sized before the first Begin. Entry 0 belongs to no
    // object, as PDF reserves that number.
    std::vector<SInt32> offsets;

    void Begin(SInt32 number, const char* rest)
    {
        // The offset has to be taken before the number is appended, since the cross-reference
        // table must point at the first digit of "N 0 obj".
        offsets[static_cast<size_t>(number)] = doc.Length();
        PdfAppendInt(doc, number);
        doc.Append(rest);
    }
};

// The font object, its widths and its descriptor for font row i, as
// objects 7 + 3i to 9 + 3i.
void PdfAppendFont(PdfDocument& d, PdfRendering& pdf, SInt32 i)
{
    SString& doc = d.doc;
    auto begin = [&d](SInt32 number, const char* rest) { d.Begin(number, rest); };
    // Row 0 takes objects 7, 8 and 9, row 1 takes 10, 11 and 12. The page's font dictionary and
    // the image numbers use the same formula, so all of them have to change together.
    const SInt32 n = 7 + 3 * i;
    const SString& family = *pdf.fonts.GetCell(i, 0);
    SInt32 number = 0, style = 0;
    pdf.fonts.GetCell(i, 1)->CopyTo(number);
    pdf.fonts.GetCell(i, 2)->CopyTo(style);
    // The port keeps the last font written, at size 1000.
    ::TextFace(static_cast<StyleParameter>(style));
    ::TextSize(1000);
    ::TextFont(static_cast<SInt16>(number));
    SInt32 face = SPicGraphObject::FindFont(family, style);
    if (face == 0) face = SPicGraphObject::FindFont(SString("Helvetica"), style);
    QyHorizontalMetrics m;
    // Both a face and its metrics are needed. Without either, the built-in Helvetica numbers are
    // written, again as three objects, so that the numbering holds.
    if (face != 0 && QyFontGetHorizontalMetrics(face, m)) {
        const std::string psName = QyFontGetPostScriptName(face);
        Fixed widths[256];
        QyFontWidthTable(static_cast<SInt16>(number), static_cast<SInt16>(style), widths);
        begin(n, " 0 obj\n<< /Type /Font /Subtype /TrueType /FirstChar 0 /LastChar 255 /Widths ");
        PdfAppendInt(doc, n + 1);
        doc.Append(" 0 R /FontDescriptor ");
        PdfAppendInt(doc, n + 2);
        doc.Append(" 0 R  /BaseFont /");
        doc.Append(psName.c_str());
        doc.Append(" /Encoding /MacRomanEncoding >>\nendobj\n");
        begin(n + 1, " 0 obj\n[ ");
        for (int b = 0; b < 256; ++b) {
            // The widths are 16.16 fixed point, rounded here to the nearest whole number: 556.5
            // becomes 557. PDF reads them as thousandths of the font size.
            PdfAppendInt(doc, static_cast<SInt32>(std::floor(widths[b] / 65536.0 + 0.5)));
            doc.Append(' ');
        }
        doc.Append(" ]\nendobj\n");
        // Scales to thousandths of the font size and cuts towards zero: 0.75 gives 750, -0.2197
        // gives -219.
        auto milli = [](float x) { return static_cast<SInt32>(x * 1000.0f); };
        begin(n + 2, " 0 obj\n<< /Type /FontDescriptor /FontName /");
        doc.Append(psName.c_str());
        doc.Append(" /Flags ");
        // Flag 32 marks a font with the standard Latin characters and 64 an italic one, so 96 is
        // both.
        PdfAppendInt(doc, (style & italic) ? 96 : 32);
        doc.Append(" /FontBBox [");
        PdfAppendInt(doc, milli(m.minLeftSideBearing));
        doc.Append(' ');
        PdfAppendInt(doc, milli(m.minRightSideBearing));
        doc.Append(' ');
        PdfAppendInt(doc, milli(m.maxAdvanceWidth));
        doc.Append(' ');
        PdfAppendInt(doc, milli(m.ascent) + milli(m.descent));
        doc.Append("] /ItalicAngle ");
        PdfAppendInt(doc, static_cast<SInt32>(m.italicAngle));
        doc.Append(" /Ascent ");
        PdfAppendInt(doc, milli(m.ascent));
        doc.Append(" /Descent ");
        PdfAppendInt(doc, milli(m.descent));
        doc.Append(" /CapHeight ");
        PdfAppendInt(doc, milli(m.capHeight));
        doc.Append(" /StemV ");
        PdfAppendInt(doc, milli(m.stemWidth));
        doc.Append(" >>\nendobj\n");
    } else {
        begin(n, " 0 obj\n<< /Type /Font /Subtype /TrueType /FirstChar 0 /LastChar 255 /Widths ");
        PdfAppendInt(doc, n + 1);
        doc.Append(" 0 R /FontDescriptor ");
        PdfAppendInt(doc, n + 2);
        doc.Append(" 0 R  /BaseFont /Helvetica /Encoding /MacRomanEncoding >>\nendobj\n");
        begin(n + 1, " 0 obj\n[ ");
        for (int b = 0; b < 256; ++b) {
            if (b > 0) doc.Append(' ');
            PdfAppendInt(doc, kPdfHelveticaWidths[b]);
        }
        doc.Append(" ]\nendobj\n");
        begin(n + 2, " 0 obj\n<< /Type /FontDescriptor /FontName /Helvetica /Flags 32 /FontBBox [-950 -384 1500 541] "
                     "/ItalicAngle 0 /Ascent 770 /Descent -229 /CapHeight 727 /StemV 79 >>\nendobj\n");
    }
}

// The document around the content: catalog, pages, procedure set, graphics
// state, content, page, fonts, images, cross-reference table and trailer.
void PdfWriteDocument(PdfRendering& pdf, SInt32 width, SInt32 height, SString& out)
{
    SString& c = pdf.content;
    const SInt32 nFonts = pdf.fonts.GetNRows();
    const SInt32 nImages = pdf.images.GetCount();
    // Counts object 0 as well, so the highest number in use is one less. With 2 fonts and 1 image
    // this is 14: the fonts take 7 to 12 and the image takes 13.
    const SInt32 nObjects = 7 + 3 * nFonts + nImages;
    PdfDocument d;
    d.offsets.assign(static_cast<size_t>(nObjects), 0);
    SString& doc = d.doc;
    auto begin = [&d](SInt32 number, const char* rest) { d.Begin(number, rest); };
    // The second line is a comment with four bytes above 127, the customary sign to transfer
    // programs that the file is binary.
    doc.Append("%PDF-1.4\n%\xC8\xD2\xDC\xE6\n");
    begin(1, " 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
    begin(2, " 0 obj\n<< /Type /Pages /Kids [6 0 R ] /Count 1 >>\nendobj\n");
    begin(3, " 0 obj \n[/PDF /Text /ImageB /ImageC /ImageI]\nendobj\n");
    // A fill opacity of one quarter. The page names this state GS1, and TintPolygon selects it
    // under that name.
    begin(4, " 0 obj \n<< /Type /ExtGState /ca 0.25 >>\nendobj\n");

    // Either flag is enough to leave the content stream as readable text. Images are packed in
    // both cases.
    const bool compress = !fDontCompressPDFStream && !fPutPDFOnScrapAsText;
    SString packed;
    if (compress) c.CompressZip(packed);
    const SString& stored = compress ? packed : c;
    begin(5, " 0 obj\n<< /Length ");
    // Must count the bytes as stored, after any packing. The newline before endstream is not part
    // of the length.
    PdfAppendInt(doc, stored.Length());
    if (compress) doc.Append(" /Filter /FlateDecode");
    doc.Append(" >>\nstream\n");
    doc.Append(stored);
    doc.Append("\nendstream\nendobj\n");

    // The box gives the upper left and lower right corners, as in [0 100 200 0] for a page 200
    // wide and 100 high. PDF accepts any two opposite corners.
    begin(6, " 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 ");
    PdfAppendInt(doc, height);
    doc.Append(' ');
    PdfAppendInt(doc, width);
    doc.Append(" 0] /Contents 5 0 R /Resources << /ProcSet 3 0 R /ExtGState << /GS1 4 0 R >> ");
    if (nFonts > 0) {
        doc.Append("\n/Font <<");
        for (SInt32 i = 0; i < nFonts; ++i) {
            doc.Append(" /F");
            PdfAppendInt(doc, i);
            doc.Append(' ');
            PdfAppendInt(doc, 7 + 3 * i);
            doc.Append(" 0 R");
        }
        doc.Append(" >>");
    }
    if (nImages > 0) {
        doc.Append("\n/XObject <<");
        for (SInt32 k = 0; k < nImages; ++k) {
            doc.Append(" /Im");
            PdfAppendInt(doc, k);
            doc.Append(' ');
            PdfAppendInt(doc, 7 + 3 * nFonts + k);
            doc.Append(" 0 R");
        }
        doc.Append(" >>");
    }
    doc.Append(" >> >>\nendobj\n");

    for (SInt32 i = 0; i < nFonts; ++i) PdfAppendFont(d, pdf, i);
    for (SInt32 k = 0; k < nImages; ++k) {
        begin(7 + 3 * nFonts + k, " 0 obj\n");
        doc.Append(*pdf.images[k]);
        doc.Append("endobj\n");
    }

    // Remembered before the table is written, because startxref at the end of the file must give
    // the offset of the word "xref".
    const SInt32 xref = doc.Length();
    doc.Append("xref\n0 ");
    PdfAppendInt(doc, nObjects);
    doc.Append('\n');
    // Entry 0 is the head of the free list and by rule has generation 65535. The loop after it
    // relies on every number from 1 up having been begun, since an object left out would keep
    // offset 0.
    SPicGraphObject::AddPDFXRef(doc, 0, 65535, "f");
    for (SInt32 i = 1; i < nObjects; ++i) SPicGraphObject::AddPDFXRef(doc, d.offsets[static_cast<size_t>(i)], 0, "n");

    // The identifier comes from the document itself rather than the clock,
    // so that one record always gives the same file.
    SString id("QyntelPDF:");
    id.Append(xref);
    id.Append(':');
    // The hash covers everything up to and including the cross-reference table. It has to be taken
    // before the trailer is added, as the trailer contains it.
    id.Append(PdfDocumentHash(doc));
    SString hexID;
    id.ConverToHex(hexID);
    doc.Append("trailer\n<< /Size ");
    PdfAppendInt(doc, nObjects);
    doc.Append(" /Root 1 0 R /ID [ <");
    doc.Append(hexID);
    doc.Append("> <");
    doc.Append(hexID);
    doc.Append("> ] >>\nstartxref\n");
    PdfAppendInt(doc, xref);
    doc.Append("\n%%EOF\n");
    out = doc;
}


// Writes the content stream, entry by entry.
class PdfBackEnd : public SPicRenderBackEnd {
public:
    // Holds references to the record and the rendering, so both must outlive this object.
    PdfBackEnd(SPicGraphObject& rec, PdfRendering& pdf) : fRec(rec), fPdf(pdf), c(pdf.content) {}

    // Takes the colour from the record's state, not from the argument. The foreground sets just
    // the stroking colour and the background the filling one, which is why painted shapes and text
    // set the foreground as their fill themselves.
    void Color(UInt16 code, const RGBColor&) override
    {
        if (code == spg_foreColor) SPicGraphObject::AddColorToPDFStream(c, fRec.fForeColor, true);
        else SPicGraphObject::AddColorToPDFStream(c, fRec.fBackColor, false);
    }
    void PenNormal() override { c.Append("1 w 0 0 0 RG\n"); }
    void PenSize(SInt16 h, SInt16 v) override
    {
        // A PDF line has a single width, so a pen of 1 by 3 is written as 3.
        PdfAppendInt(c, std::max(h, v));
        c.Append(" w\n");
    }
    void Hairline(float width) override
    {
        PdfAppendFloat(c, width);
        c.Append(" w\n");
    }
    // The point comes from the record's current pen position; the step's own arguments are
    // ignored. Inside a path a line is merely added and EndPath strokes the whole, while outside
    // one it is stroked at once.
    void PenStep(UInt16 code, SInt16, SInt16, float, float) override
    {
        if (code == spg_spgMoveTo || code == spg_spgMove) Pen(" m\n");
        else Pen(fRec.fInPath ? " l\n" : " l s\n");
    }
    void EndPath() override { c.Append(" s\n"); }
    void Rectangle(UInt16 code, const Rect& r) override
    {
        c.Append("q ");
        if (code == spg_paintRect) SPicGraphObject::AddColorToPDFStream(c, fRec.fForeColor, false);
        PdfAppendInt(c, r.left);
        c.Append(' ');
        // PDF rectangles start at the lower left corner and grow upwards. On a page with bottom
        // 200, a rectangle from 20 to 50 starts at y 150 with height 30.
        PdfAppendInt(c, fPdf.Page().bottom - r.bottom);
        c.Append(' ');
        PdfAppendInt(c, r.right - r.left);
        c.Append(' ');
        PdfAppendInt(c, r.bottom - r.top);
        c.Append(code == spg_frameRect ? " re s Q\n" : " re f Q\n");
    }
    void Polygon(UInt16 code, SInt16 count, const Rect&, const SPicPointList& points) override
    {
        // Reading a polygon takes every recorded point.
        RequireWholePointList(count, points);
        // A count no polygon can hold draws nothing (and opens no state
        // that would stay open).
        if (count < 0 || count > kMaxPolygonPoints) return;
        c.Append("q ");
        if (code == spg_paintPoly) SPicGraphObject::AddColorToPDFStream(c, fRec.fForeColor, false);
        Path(points);
        // The frame is stroked with S, which adds no closing line, so an outline closes only if
        // the points return to the start. Filling closes the shape implicitly.
        c.Append(code == spg_framePoly ? " S Q\n" : " f Q\n");
    }
    void TintPolygon(const RGBColor& tint, SInt32, const SPicPointList& points) override
    {
        c.Append("q /GS1 gs\n");
        // Copied because AddColorToPDFStream takes its colour by non-const reference.
        RGBColor colour = tint;
        SPicGraphObject::AddColorToPDFStream(c, colour, false);
        Path(points);
        c.Append("f Q\n");
    }
    void Oval(UInt16 code, const Rect& r) override
    {
        OvalOrArc(r, code == spg_frameOval, code == spg_eraseOval, false, 0, 360);
    }
    void Arc(UInt16 code, const Rect& r, SInt16 start, SInt16 span) override
    {
        OvalOrArc(r, code == spg_frameArc, code == spg_eraseArc, true, start, span);
    }
    // Opens a graphics state that ResetOrigin closes, so the two must come in pairs. The vertical
    // shift changes sign with the axis: 10 and 20 write a move of 10 and -20.
    void SetOrigin(SInt16 a, SInt16 b) override
    {
        c.Append("q 1 0 0 1 ");
        PdfAppendInt(c, a);
        c.Append(' ');
        PdfAppendInt(c, -b);
        c.Append(" cm\n");
    }
    void ResetOrigin(SInt16, SInt16) override { c.Append("Q\n"); }
    void Group(UInt16 code) override
    {
        if (code == spg_startGroup) c.Append("/Group BMC\n");
        else if (code == spg_endGroup) c.Append("EMC\n");
    }
    void Comment(SInt16 kind, SInt16, const char*, SInt32) override
    {
        // Comment kinds 1001 to 1004 set line widths 1 to 4; other kinds write nothing.
        if (kind >= 1001 && kind <= 1004) {
            PdfAppendInt(c, kind - 1000);
            c.Append(" w\n");
        }
    }
    void DrawText(const char* text, SInt32 length) override
    {
        c.Append("q ");
        SPicGraphObject::AddColorToPDFStream(c, fRec.fForeColor, false);
        BeginText(fRec.fTextFont, fRec.fTextFace);
        Pen(" Td\n");
        PdfAppendEscapedText(c, SString(text, length));
        c.Append("ET\nQ \n");
    }
    void RotatedText(SInt16 h, SInt16 v, SInt16 angle, SInt16, const TextTraitsRecord& traits, const char* text,
                     SInt32 length) override
    {
        const SString s(text, length);
        SInt32 w = 0;
        // The width is needed to place text turned by 90, and the line height to shift its
        // baseline left.
        const SInt32 lineHeight = MeasureTurnedText(traits, s.Data(), s.Length(), &w);
        c.Append("q ");
        SPicGraphObject::AddColorToPDFStream(c, fRec.fForeColor, false);
        const SInt32 y = fPdf.Page().bottom - v;
        // The baseline lies where the turned bitmap's does: along h from
        // v upwards at -90; one line height left of h, from v - width
        // down to v at 90.
        if (angle == -90) {
            // This matrix turns the text's x axis to point up the page, so the text runs upwards
            // from (h, y).
            c.Append("0 1 -1 0 ");
            PdfAppendInt(c, h);
            c.Append(' ');
            PdfAppendInt(c, y);
            c.Append(" cm\n");
        } else if (angle == 90) {
            // Here the x axis points down. With a page bottom of 300, v 200 and a width of 40, y
            // is 100: the text starts at 140 and runs down to 100.
            c.Append("0 -1 1 0 ");
            PdfAppendInt(c, h - lineHeight);
            c.Append(' ');
            PdfAppendInt(c, y + w);
            c.Append(" cm\n");
        }
        BeginText(traits.fontNumber, static_cast<SInt16>(traits.style));
        c.Append("0 0 Td\n");
        PdfAppendEscapedText(c, s);
        c.Append("ET\nQ \n");
    }
    // Maps the picture's own frame onto the last rectangle given by EmbeddedPic, or onto the one
    // RenderAsPDF stored for the outermost picture. The q is written even when no matrix is
    // needed, because ClosePicture always writes its Q.
    void OpenPicture(const Rect& r) override
    {
        const Rect g = fPdf.embedded[fPdf.embedded.GetCount() - 1];
        const Rect p = fPdf.Page();
        // An empty rectangle keeps the scale rather than divide by zero.
        const float sx = r.right != r.left ? static_cast<float>(g.right - g.left) / static_cast<float>(r.right - r.left) : 1.0f;
        const float sy = r.bottom != r.top ? static_cast<float>(g.bottom - g.top) / static_cast<float>(r.bottom - r.top) : 1.0f;
        // Takes off the scaled left edge, since points inside are written with their full h. A
        // frame from 10 to 110 placed at 50 to 250 has scale 2 and shift 50 - 20 = 30, so h 10
        // lands on 50.
        const SInt32 tx = static_cast<SInt32>(g.left - r.left * sx);
        const SInt32 ty = p.bottom - g.bottom;
        // From here on Page() returns this entry, so the enclosing page had to be read beforehand.
        // The picture's bottom becomes the new zero line of y.
        fPdf.pages[fPdf.pages.GetCount()] = Rect{r.top, 0, r.bottom, static_cast<SInt16>(r.right - r.left)};
        c.Append("q\n");
        if (ty != 0 || tx != 0 || sx != 1 || sy != 1) {
            PdfAppendFloat(c, sx);
            c.Append(" 0 0 ");
            PdfAppendFloat(c, sy);
            c.Append(' ');
            PdfAppendInt(c, tx);
            c.Append(' ');
            PdfAppendInt(c, ty);
            c.Append(" cm\n");
        }
    }
    void ClosePicture() override
    {
        // The first page stays even if closings outnumber openings, because PdfWriteDocument and
        // the drawing methods aside, Page() always indexes the last entry.
        if (fPdf.pages.GetCount() > 1) fPdf.pages.DeleteItem(fPdf.pages.GetCount() - 1);
        c.Append("Q\n");
    }
    void EmbeddedPic(const Rect& r) override { fPdf.embedded[fPdf.embedded.GetCount()] = r; }
    void EmbeddedPicEnd() override
    {
        if (fPdf.embedded.GetCount() > 1) fPdf.embedded.DeleteItem(fPdf.embedded.GetCount() - 1);
    }
    void Bitmap(const SPicBitmapBlock& block, TSArray<RGBColor>& pixels) override
    {
        // Never more pixels than the record holds.
        Rect s = block.bounds, d = block.dst;
        Rect page = fPdf.Page();
        SPicGraphObject::AddBitMapToPDFStream(c, fPdf.images, pixels, s, d, page);
    }
    void EmbeddedPict(const Rect& at, const char* bytes, SInt32 n) override
    {
        // The picture becomes an image of its rectangle.
        Rect r = at;
        // Empty data or an empty rectangle draws nothing, whereas a picture that cannot be drawn
        // ends the whole rendering with an exception.
        if (n <= 0 || r.right <= r.left || r.bottom <= r.top) return;
        TSArray<RGBColor> pixels;
        Rect bounds{};
        if (!DrawEmbeddedPict(r, bytes, n, pixels, bounds)) Throw_('nilP');
        Rect page = fPdf.Page();
        SPicGraphObject::AddBitMapToPDFStream(c, fPdf.images, pixels, bounds, r, page);
    }

private:
    void PathPoint(SInt32 h, SInt32 v, const char* op)
    {
        PdfAppendInt(c, h);
        c.Append(' ');
        PdfAppendInt(c, static_cast<SInt32>(fPdf.Page().bottom) - v);
        c.Append(op);
    }
    void Path(const SPicPointList& points)
    {
        for (size_t i = 0; i < points.size(); ++i) PathPoint(points[i].h, points[i].v, i == 0 ? " m\n" : " l\n");
    }
    void Pen(const char* op)
    {
        PdfAppendFloat(c, fRec.fPenH);
        c.Append(' ');
        PdfAppendFloat(c, fPdf.Y(fRec.fPenV));
        c.Append(op);
    }
    // Leaves the text object open: the caller sets the position, shows the text and writes ET. The
    // first use of a font and style also adds its row, which puts it into the document.
    void BeginText(SInt16 font, SInt16 face)
    {
        const SInt32 i = PdfFontIndex(fPdf, font, face);
        c.Append("BT /F");
        PdfAppendInt(c, i);
        c.Append(' ');
        PdfAppendInt(c, fRec.fTextSize);
        c.Append(" Tf \n");
    }
    // Plot symbols and arrow heads are ovals and arcs: they must not vanish
    // from the page.
    void OvalOrArc(const Rect& r, bool frameIt, bool erase, bool arc, SInt16 start, SInt16 span)
    {
        RGBColor& colour = erase ? fRec.fBackColor : fRec.fForeColor;
        c.Append("q ");
        SPicGraphObject::AddColorToPDFStream(c, colour, frameIt);
        if (frameIt) {
            PdfAppendFloat(c, fRec.fPenWidth);
            c.Append(" w\n");
        }
        // A frame lies inside the rectangle, as on the screen.
        const double inset = frameIt ? fRec.fPenWidth / 2.0 : 0.0;
        const double cx = (r.left + r.right) / 2.0;
        const double cy = fPdf.Page().bottom - (r.top + r.bottom) / 2.0;
        const double rx = std::max(0.0, (r.right - r.left) / 2.0 - inset);
        const double ry = std::max(0.0, (r.bottom - r.top) / 2.0 - inset);
        // A full turn is drawn as an oval, so a filled one has no needless sides to the centre.
        // Below that, a filled arc is a wedge and a framed one just the curve.
        if (!arc || std::abs(span) >= 360)
            PdfAppendOvalPath(c, cx, cy, rx, ry);
        else
            PdfAppendArcPath(c, cx, cy, rx, ry, start, span, !frameIt);
        c.Append(frameIt ? "S Q\n" : "f Q\n");
    }

    SPicGraphObject& fRec;
    PdfRendering& fPdf;
    SString& c;   // the content stream
};

}  // namespace

void SPicGraphObject::RenderAsPDF(Rect& frame, SString& out)
{
    PdfRendering pdf;
    // Keeps the frame's horizontal position but moves its top to 0: {10, 20, 110, 220} gives {0,
    // 20, 100, 220}, while the page itself becomes {0, 0, 100, 200}.
    Rect a0 = PdfMovedTo00(frame);
    a0.left = static_cast<SInt16>(a0.left + frame.left);
    a0.right = static_cast<SInt16>(a0.right + frame.left);
    pdf.embedded[0] = a0;
    pdf.pages[0] = PdfMovedTo00(frame);
    // Shifts all content left by the frame's left edge, so that the edge falls on x 0 of the page.
    // No q precedes it, so it stays in force to the end of the stream.
    if (frame.left != 0) {
        pdf.content.Append("1 0 0 1 ");
        PdfAppendInt(pdf.content, -frame.left);
        pdf.content.Append(" 0 cm\n");
    }
    // Every rendering starts from the same state, so that two renderings of
    // one record give the same bytes.
    PdfBackEnd content(*this, pdf);
    WalkPicRecord(*this, content);
    // Has to follow the walk, which fills the content and collects the fonts and images whose
    // counts decide the object numbers.
    PdfWriteDocument(pdf, frame.right - frame.left, frame.bottom - frame.top, out);
}
