// The SVG rendering of an opcode record: vector shapes, text, nested groups
// for picture groups, origins and embedded pictures, and PNG images for
// bitmaps and embedded QuickDraw pictures. The document is UTF-8 and
// well-formed whatever bytes the record's texts hold.
#include "SClass/Utilities/SPicGraphics.h"
#include "SClass/Utilities/SPicGraphicsWalker.h"

#include "Platform/QuickDraw/Fonts.h"
#include "Platform/QuickDraw/QDOffscreen.h"
#include "Platform/QuickDraw/QDPicture.h"
#include "Platform/Toolbox/MacMemory.h"
#include "Platform/Toolbox/TextUtils.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SStringTable.h"
#include "SClass/Strings/SXMLElement.h"
#include "SClass/Utilities/CMultiPlotBitMap.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPNG.h"
#include "SClass/Utilities/UFailedCheck.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

// Renders one recorded picture as an SVG document. RenderAsSVG builds the root element, then has
// the shared walker replay the record into a back end, which turns each opcode into elements under
// the currently open group. Pen, colours, font and path data live in the record object and are
// read at the moment an element is made. Groups sit on a stack and join their parent only when
// closed, so opens and closes must pair up. Images are either embedded as base64 or put in a table
// under names numbered from this counter, which runs on across renderings.
UInt32 SPicGraphObject::kUniqueFileIdentifier = 1;

namespace {

const char* const kSVGPrologue = "<?xml version=\"1.0\" standalone=\"no\"?>";

SXMLElement* SVGNewElement(const char* name)
{
    // The raw pointer belongs to the caller until it is passed to AddElement or pushed on the
    // group stack, so each element made here must reach one of the two.
    return new SXMLElement(SString(name), 0);
}

SString SVGFloatText(double x)
{
    SString s;
    s.Assign(x, 0);
    return s;
}

// Mac Roman to UTF-8, with the control characters XML refuses made "_".
SString SVGTextFromMacRoman(const char* p, SInt32 n)
{
    // A negative count is treated as 0, giving empty text instead of a huge size_t.
    std::string bytes(p, static_cast<size_t>(std::max<SInt32>(n, 0)));
    for (char& c : bytes) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the "below 32"
        // test; the cast keeps accented letters from becoming "_". Tab, CR and LF stay because XML
        // allows them.
        const unsigned char b = static_cast<unsigned char>(c);
        if (b < 32 && b != '\t' && b != '\r' && b != '\n') c = '_';
    }
    // The replacement has to come before the conversion, while one byte is still one character;
    // afterwards a Mac Roman letter above 0x7F takes two or more bytes.
    const std::string utf8 = MacRomanToUTF8(bytes);
    return SString(utf8.data(), static_cast<SInt32>(utf8.size()));
}

// The drawn text of "TD": plain ASCII, the common Mac Roman signs spelled out.
SString SVGAsciiText(const char* p, SInt32 n)
{
    // One input byte may give several characters: CR or LF becomes a visible backslash and "n", so
    // "a", CR, "b" is drawn as four characters on one line. The switch works on unsigned values,
    // since labels such as 0xC9 would never match a negative char.
    SString out;
    for (SInt32 i = 0; i < n; ++i) {
        switch (static_cast<unsigned char>(p[i])) {
        case 13:
        case 10: out.Append("\\n", 2); break;
        case 0xC9: out.Append("...", 3); break;
        case 0xA5: out.Append('*'); break;
        case 0xD0: out.Append('-'); break;
        case 0xB2: out.Append("<=", 2); break;
        case 0xB3: out.Append(">=", 2); break;
        case 0xAD: out.Append("!=", 2); break;
        case 9: out.Append("    ", 4); break;
        default: out.Append(p[i]); break;
        }
    }
    // Runs last, so the signs spelled out above are already ASCII and only bytes without a
    // spelling of their own are left for the "_".
    out.ConvertToPureAscii('_');
    return out;
}

void SVGAddInt(SXMLElement* e, const char* name, SInt32 value)
{
    SString s;
    s.Append(value);
    e->AddAttribute(name, s);
}

void SVGAddFloat(SXMLElement* e, const char* name, double value)
{
    e->AddAttribute(name, SVGFloatText(value));
}

void SVGAddRectAttributes(SXMLElement* e, const Rect& r)
{
    // Rect fields are 16 bits wide but subtract as int, so even 32767 - (-32768) = 65535 does not
    // overflow. A rectangle with left 10 and right 4 gets width 0.
    SVGAddInt(e, "x", r.left);
    SVGAddInt(e, "y", r.top);
    // A negative size is an error that stops some renderers; QuickDraw draws
    // nothing for an empty rectangle, and neither does a size of 0.
    SVGAddInt(e, "width", std::max(0, r.right - r.left));
    SVGAddInt(e, "height", std::max(0, r.bottom - r.top));
}

// The "points" text: "h,v " for each point.
SString SVGPointsText(const SPicPointList& list)
{
    // h goes before v to give SVG's x,y order. The space after the last pair is harmless, since
    // the attribute allows trailing white space.
    SString points;
    for (const Point& p : list) {
        points.Append(SInt32{p.h});
        points.Append(',');
        points.Append(SInt32{p.v});
        points.Append(' ');
    }
    return points;
}

// The point at a QuickDraw angle (degrees clockwise from 12 o'clock) on the
// ellipse inscribed in r.
void SVGArcPoint(const Rect& r, double degrees, double& x, double& y)
{
    // Sine drives x and cosine drives y because 0 degrees is at the top, and cosine is subtracted
    // because y grows downward. For a rectangle 0..100 both ways, 0 degrees gives (50, 0) and 90
    // degrees gives (100, 50).
    const double cx = (r.left + r.right) / 2.0;
    const double cy = (r.top + r.bottom) / 2.0;
    const double a = degrees * M_PI / 180.0;
    x = cx + (r.right - r.left) / 2.0 * std::sin(a);
    y = cy - (r.bottom - r.top) / 2.0 * std::cos(a);
    // No "-0" and no noise digits in the document.
    x = std::round(x * 1000.0) / 1000.0;
    y = std::round(y * 1000.0) / 1000.0;
}

void SVGAppendNumber(SString& d, double x)
{
    d.Append(SVGFloatText(x));
}

// An ellipse, or for |arc| below 360 the arc path: a wedge from the centre
// when painted, the curve alone when framed.
SXMLElement* SVGOvalOrArc(const Rect& r, bool isArc, SInt16 start, SInt16 arc, bool wedge)
{
    const double rx = std::max(0, r.right - r.left) / 2.0;
    const double ry = std::max(0, r.bottom - r.top) / 2.0;
    // A full turn must not become a path: its two end points would coincide, and SVG leaves out an
    // arc segment whose ends are equal. A span of 360 or more either way is therefore drawn as an
    // ellipse, and wedge is ignored.
    if (!isArc || arc >= 360 || arc <= -360) {
        SXMLElement* e = SVGNewElement("ellipse");
        SVGAddFloat(e, "cx", (r.left + r.right) / 2.0);
        SVGAddFloat(e, "cy", (r.top + r.bottom) / 2.0);
        SVGAddFloat(e, "rx", rx);
        SVGAddFloat(e, "ry", ry);
        return e;
    }
    double x0, y0, x1, y1;
    SVGArcPoint(r, start, x0, y0);
    // The sum is taken in double, so start plus arc cannot overflow 16 bits; angles past 360 are
    // fine because sine and cosine repeat. With start 0 and arc 90 in a 100 by 100 rectangle at
    // the origin, the curve runs from (50, 0) to (100, 50).
    SVGArcPoint(r, static_cast<double>(start) + arc, x1, y1);
    SString d;
    // A wedge starts at the centre, goes by line to the first arc point and is closed by the final
    // Z. A framed arc starts on the curve itself, so no radii are stroked.
    if (wedge) {
        d.Append('M');
        SVGAppendNumber(d, (r.left + r.right) / 2.0);
        d.Append(' ');
        SVGAppendNumber(d, (r.top + r.bottom) / 2.0);
        d.Append('L');
    } else {
        d.Append('M');
    }
    SVGAppendNumber(d, x0);
    d.Append(' ');
    SVGAppendNumber(d, y0);
    d.Append('A');
    SVGAppendNumber(d, rx);
    d.Append(' ');
    SVGAppendNumber(d, ry);
    // Clockwise on the screen is SVG's positive sweep.
    d.Append(std::abs(arc) > 180 ? " 0 1 " : " 0 0 ");
    // The last flag is the sweep direction. Together with the large-arc flag it picks one of the
    // four arcs that join the same two points: arc 270 gives "0 1 1", arc -90 gives "0 0 0".
    d.Append(arc > 0 ? "1 " : "0 ");
    SVGAppendNumber(d, x1);
    d.Append(' ');
    SVGAppendNumber(d, y1);
    if (wedge) d.Append('Z');
    SXMLElement* e = SVGNewElement("path");
    e->AddAttribute("d", d);
    return e;
}

// The open groups of one rendering; groups still open when it ends are
// deleted with it.
class SVGGroupStack {
public:
    explicit SVGGroupStack(SXMLElement* root) : fRoot(root) {}
    ~SVGGroupStack()
    {
        // Only groups never closed are still here; closed ones belong to their parent and must not
        // be deleted twice. The root is not the stack's to delete.
        for (SXMLElement* g : fGroups) delete g;
    }
    bool Empty() const { return fGroups.empty(); }
    SInt32 Count() const { return static_cast<SInt32>(fGroups.size()); }
    // New elements go to the innermost open group. Nothing can reach a parent while its child is
    // open, so adding the child at its close still keeps the drawing order.
    SXMLElement* Current() const { return fGroups.empty() ? fRoot : fGroups.back(); }
    void Add(SXMLElement* e) { Current()->AddElement(e); }
    void Push(SXMLElement* g) { fGroups.push_back(g); }
    // Adds the top group to the one below it (or the root) and pops it.
    void Close()
    {
        // A close without a matching open does nothing, so a stray end opcode cannot pop the root.
        if (fGroups.empty()) return;
        SXMLElement* top = fGroups.back();
        fGroups.pop_back();
        Current()->AddElement(top);
    }

private:
    SXMLElement* fRoot;
    std::vector<SXMLElement*> fGroups;
};

}  // namespace

SString SPicGraphObject::ColorToText(const RGBColor& color)
{
    // The no-fill colour is a marker compared in all 16 bits of each component, before the
    // reduction to 8 bits; a colour that differs only in the low bytes still comes out as rgb().
    if (color.red == gColorOfNoFill.red && color.green == gColorOfNoFill.green &&
        color.blue == gColorOfNoFill.blue)
        return SString("none");
    SString s("rgb(");
    // QuickDraw components are 16 bits and SVG's are 8, so the high byte is kept: 65535 gives 255
    // and 32768 gives 128.
    s.Append(SInt32{color.red >> 8});
    s.Append(',');
    s.Append(SInt32{color.green >> 8});
    s.Append(',');
    s.Append(SInt32{color.blue >> 8});
    s.Append(')');
    return s;
}

void SPicGraphObject::AddState(SXMLElement* element, unsigned long flags, const RGBColor& stroke,
                               const RGBColor& fill)
{
    // Each flag writes one attribute: 1 the pen width, 2 the stroke, 4 the fill, 0x80 a quarter
    // fill opacity. Without its flag a colour argument is ignored, and the attribute is left to
    // SVG's default.
    if (flags & 1) SVGAddFloat(element, "stroke-width", fPenWidth);
    if (flags & 2) element->AddAttribute("stroke", ColorToText(stroke));
    if (flags & 4) element->AddAttribute("fill", ColorToText(fill));
    if (flags & 0x80) element->AddAttribute("fill-opacity", SString("0.25"));
}

bool SPicGraphObject::SVGPenStep(bool absolute, char letter, SInt16 h, SInt16 v)
{
    // False tells the caller that no path is open and the step must be drawn some other way. True
    // means the step was stored and will appear when EndSVGPath runs.
    if (!fInPath) return false;
    // SVG uses upper case for absolute coordinates and lower case for relative ones, so a line
    // step of 5,0 is stored as "L5 0" or "l5 0". The next letter ends the number, so no separator
    // is needed between steps.
    fPathData.Append(absolute ? letter : static_cast<char>(letter - 'A' + 'a'));
    fPathData.Append(SInt32{h});
    fPathData.Append(' ');
    fPathData.Append(SInt32{v});
    return true;
}

void SPicGraphObject::EndSVGPath(SXMLElement* group)
{
    if (!fInPath) return;
    fInPath = false;
    bool blank = true;
    // Path data that is empty or all spaces draws nothing, so no element is made for it.
    for (SInt32 i = 0; i < fPathData.Length() && blank; ++i) blank = fPathData.Data()[i] == ' ';
    if (!blank && group != nullptr) {
        SXMLElement* path = SVGNewElement("path");
        // The whole path gets one stroke, with the pen width and colour in force at its end;
        // changes made while it was open do not split it.
        SVGAddFloat(path, "stroke-width", fPenWidth);
        path->AddAttribute("stroke", ColorToText(fForeColor));
        path->AddAttribute("fill", SString("none"));
        path->AddAttribute("d", fPathData);
        group->AddElement(path);
    }
    // Cleared even when no element was made, so the next path does not begin with old steps.
    fPathData.Assign("", 0);
}

namespace {

// Builds the document's elements under root, entry by entry.
class SVGBackEnd : public SPicRenderBackEnd {
public:
    SVGBackEnd(SPicGraphObject& rec, SXMLElement* root, bool separateImages, SStringTable& images)
        : fRec(rec), fGroups(root), fSeparateImages(separateImages), fImages(images)
    {
    }

    bool AllGroupsClosed() const { return fGroups.Empty(); }

    void OpenPicture(const Rect& r) override
    {
        // The outermost picture, or one with no embedding rectangle pending, gets a single plain
        // group. Otherwise the rectangle last given to EmbeddedPic says where the nested picture
        // goes, and two groups are pushed.
        if (fGroups.Empty() || fEmbedded.empty()) {
            fGroups.Push(SVGNewElement("g"));
            return;
        }
        const Rect& g = fEmbedded.back();
        const double sx = static_cast<double>(static_cast<float>(g.right - g.left) /
                                              static_cast<float>(r.right - r.left));
        const double sy = static_cast<double>(static_cast<float>(g.bottom - g.top) /
                                              static_cast<float>(r.bottom - r.top));
        SXMLElement* move = SVGNewElement("g");
        SString t("translate(");
        t.Append(SInt32{g.left - r.left});
        t.Append(',');
        t.Append(SInt32{g.top - r.top});
        t.Append(')');
        move->AddAttribute("transform", t);
        fGroups.Push(move);
        // The scale group lies inside the move group, so points are scaled first and moved after.
        // A picture framed 0..100 across and placed at 50..100 gets translate 50 and scale 0.5,
        // which takes x 100 to 50 + 50 = 100.
        SXMLElement* scale = SVGNewElement("g");
        t.Assign("scale(");
        t.Append(SVGFloatText(sx));
        // A single scale factor applies to both axes, so the second is written only when it
        // differs.
        if (sy != sx) {
            t.Append(' ');
            t.Append(SVGFloatText(sy));
        }
        t.Append(')');
        scale->AddAttribute("transform", t);
        fGroups.Push(scale);
    }
    void ClosePicture() override
    {
        // The count stands in for what OpenPicture pushed: the outermost picture alone leaves 1
        // group, while an embedded one leaves at least 3 and needs two closes, scale and then
        // move.
        if (fGroups.Count() > 1) fGroups.Close();
        fGroups.Close();
    }
    void EmbeddedPic(const Rect& r) override { fEmbedded.push_back(r); }
    void EmbeddedPicEnd() override
    {
        if (!fEmbedded.empty()) fEmbedded.pop_back();
    }
    void EmbeddedPict(const Rect& r, const char* data, SInt32 n) override
    {
        TSArray<RGBColor> pixels;
        Rect bounds{};
        // If the picture cannot be drawn to pixels or the PNG cannot be made, no element is added
        // and the rest of the record still renders.
        if (!DrawEmbeddedPict(r, data, n, pixels, bounds)) return;
        SString png;
        RGBColor key{};
        if (SPNG::ConstructPNG(pixels, bounds, png, false, key)) AddImage(r, png);
    }
    void Bitmap(const SPicBitmapBlock& block, TSArray<RGBColor>& pixels) override
    {
        // A block cut short gives no pixels, so no PNG and no image.
        Rect bounds = block.bounds;
        RGBColor key = block.key;
        SString png;
        if (SPNG::ConstructPNG(pixels, bounds, png, block.transparentFlag != 0, key)) AddImage(block.dst, png);
    }
    void Group(UInt16 code) override
    {
        if (code == spg_startGroup) fGroups.Push(SVGNewElement("g"));
        else if (code == spg_endGroup) fGroups.Close();
    }
    void RotatedText(SInt16 h, SInt16 v, SInt16 angle, SInt16, const TextTraitsRecord& traits, const char* text,
                     SInt32 length) override
    {
        std::string shown;
        for (SInt32 i = 0; i < length; ++i) {
            // A return inside the text is shown as a backslash and "n", since an SVG text element
            // does not break lines.
            if (text[i] == '\r') shown += "\\n";
            else shown += text[i];
        }
        SXMLElement* turn = SVGNewElement("g");
        SString t("rotate(");
        // SVG turns clockwise for positive angles, here about the point (h, v) and not about the
        // origin.
        t.Append(SInt32{angle});
        t.Append(' ');
        t.Append(SInt32{h});
        t.Append(' ');
        t.Append(SInt32{v});
        t.Append(')');
        turn->AddAttribute("transform", t);
        SXMLElement* e = SVGNewElement("text");
        SVGAddInt(e, "x", h);
        if (angle == 90) {
            // Turned clockwise the text ends at v, its baseline one line
            // height left of h, where the turned bitmap has it.
            SVGAddInt(e, "y", v + MeasureTurnedText(traits, nullptr, 0, nullptr));
            e->AddAttribute("text-anchor", SString("end"));
        } else {
            SVGAddInt(e, "y", v);
        }
        e->AddAttribute("fill", SPicGraphObject::ColorToText(fRec.fForeColor));
        // fontName is a Pascal string: byte 0 holds the length and the characters start at byte 1.
        e->AddAttribute("font-family",
                        SVGTextFromMacRoman(reinterpret_cast<const char*>(&traits.fontName[1]), traits.fontName[0]));
        SVGAddInt(e, "font-size", traits.size);
        if (traits.style & italic) e->AddAttribute("font-style", SString("italic"));
        if (traits.style & bold) e->AddAttribute("font-weight", SString("bold"));
        e->SetContent(SVGTextFromMacRoman(shown.data(), static_cast<SInt32>(shown.size())));
        turn->AddElement(e);
        fGroups.Add(turn);
    }
    void SetOrigin(SInt16 dx, SInt16 dy) override
    {
        SXMLElement* g = SVGNewElement("g");
        SString t("translate(");
        t.Append(SInt32{dx});
        t.Append(',');
        t.Append(SInt32{dy});
        t.Append(')');
        g->AddAttribute("transform", t);
        // The group stays open so that whatever is drawn next is shifted by it, until ResetOrigin
        // closes it. The reset needs no offsets of its own, because closing the group ends the
        // shift.
        fGroups.Push(g);
    }
    void ResetOrigin(SInt16, SInt16) override { fGroups.Close(); }
    void EndPath() override { fRec.EndSVGPath(fGroups.Current()); }
    void PenStep(UInt16 code, SInt16 h, SInt16 v, float fromH, float fromV) override
    {
        const bool absolute = code == spg_spgMoveTo || code == spg_LineTo;
        const bool move = code == spg_spgMoveTo || code == spg_spgMove;
        // SVGPenStep has to be called before move is tested, so that moves inside an open path are
        // stored too. Outside a path a move draws nothing and only a line goes on to make an
        // element.
        if (fRec.SVGPenStep(absolute, move ? 'M' : 'L', h, v) || move) return;
        SXMLElement* e = SVGNewElement("line");
        SVGAddFloat(e, "x1", fromH);
        SVGAddFloat(e, "y1", fromV);
        // The end point is read from the record's pen, so the pen must already have been moved
        // when this is called; the old position comes in as fromH and fromV.
        SVGAddFloat(e, "x2", fRec.fPenH);
        SVGAddFloat(e, "y2", fRec.fPenV);
        fRec.AddState(e, 1 | 2, fRec.fForeColor, gColorOfNoFill);
        fGroups.Add(e);
    }
    void Rectangle(UInt16 code, const Rect& r) override
    {
        SXMLElement* e = SVGNewElement("rect");
        SVGAddRectAttributes(e, r);
        AddShape(e, code == spg_frameRect, fRec.fForeColor);
    }
    void Polygon(UInt16 code, SInt16, const Rect&, const SPicPointList& points) override
    {
        // The polygon element closes itself, so the list need not repeat its first point.
        SXMLElement* e = SVGNewElement("polygon");
        e->AddAttribute("points", SVGPointsText(points));
        AddShape(e, code == spg_framePoly, fRec.fForeColor);
    }
    void TintPolygon(const RGBColor& c, SInt32, const SPicPointList& points) override
    {
        SXMLElement* e = SVGNewElement("polygon");
        e->AddAttribute("points", SVGPointsText(points));
        // The no-fill colour as stroke gives "none", so the tint has no outline, and the quarter
        // opacity lets what lies beneath show through.
        fRec.AddState(e, 1 | 2 | 4 | 0x80, gColorOfNoFill, c);
        fGroups.Add(e);
    }
    // Plot symbols, arrow heads and ellipses must not vanish from the
    // document: ovals and arcs are drawn as QuickDraw draws them.
    void Oval(UInt16 code, const Rect& r) override
    {
        // An erased oval is filled in the background colour, because an SVG document has nothing
        // to erase and can only paint over.
        AddShape(SVGOvalOrArc(r, false, 0, 0, code != spg_frameOval), code == spg_frameOval,
                 code == spg_eraseOval ? fRec.fBackColor : fRec.fForeColor);
    }
    void Arc(UInt16 code, const Rect& r, SInt16 start, SInt16 span) override
    {
        AddShape(SVGOvalOrArc(r, true, start, span, code != spg_frameArc), code == spg_frameArc,
                 code == spg_eraseArc ? fRec.fBackColor : fRec.fForeColor);
    }
    void DrawText(const char* text, SInt32 length) override
    {
        SXMLElement* e = SVGNewElement("text");
        // The pen position is the left end of the baseline in QuickDraw as in SVG, so it is used
        // unchanged.
        SVGAddFloat(e, "x", fRec.fPenH);
        SVGAddFloat(e, "y", fRec.fPenV);
        e->AddAttribute("fill", SPicGraphObject::ColorToText(fRec.fForeColor));
        Str255 fontName;
        // Set to length 0 first, so that a lookup that leaves the name alone gives an empty family
        // and not leftover stack bytes.
        fontName[0] = 0;
        GetFontName(fRec.fTextFont, fontName);
        e->AddAttribute("font-family", SVGTextFromMacRoman(reinterpret_cast<const char*>(&fontName[1]), fontName[0]));
        SVGAddInt(e, "font-size", fRec.fTextSize);
        if (fRec.fTextFace & italic) e->AddAttribute("font-style", SString("italic"));
        if (fRec.fTextFace & bold) e->AddAttribute("font-weight", SString("bold"));
        e->SetContent(SVGAsciiText(text, length));
        fGroups.Add(e);
    }

private:
    // A frame strokes in the pen colour; any other shape fills in fill.
    void AddShape(SXMLElement* e, bool frame, const RGBColor& fill)
    {
        // Both colours are always written, one of them as "none": SVG fills in black when fill is
        // left out, which would turn a frame into a solid shape.
        if (frame) fRec.AddState(e, 1 | 2 | 4, fRec.fForeColor, gColorOfNoFill);
        else fRec.AddState(e, 1 | 2 | 4, gColorOfNoFill, fill);
        fGroups.Add(e);
    }
    void AddImage(const Rect& at, SString& png)
    {
        SXMLElement* image = SVGNewElement("image");
        // The element takes its size from the destination rectangle, not from the pixels, so the
        // viewer scales the PNG to fit.
        SVGAddRectAttributes(image, at);
        if (fSeparateImages) {
            SString name("Image_");
            // The number is used and then raised, so images of one or several renderings get
            // different names: Image_1.png, Image_2.png and so on.
            name.Append(static_cast<UInt32>(SPicGraphObject::kUniqueFileIdentifier++));
            name.Append(".png");
            image->AddAttribute("xlink:href", name);
            // Asks for the row just past the last, so it relies on the table growing on access.
            // Column 0 takes the name and column 1 the PNG bytes, the layout PicFileWriteSVGFolder
            // reads back.
            SStringArray* row = fImages[fImages.GetNRows()];
            (*row)[0]->Assign(name);
            (*row)[1]->Assign(png);
        } else {
            SString href("data:image/png;base64,");
            SString base64;
            // Base64 turns each 3 bytes into 4 characters, so a 300-byte PNG adds 400 characters
            // to the document.
            base64.EncodeBase64(png.Data(), png.Length());
            href.Append(base64);
            image->AddAttribute("xlink:href", href);
        }
        fGroups.Add(image);
    }

    SPicGraphObject& fRec;
    SVGGroupStack fGroups;
    // Destination rectangles of the embedded pictures now open, innermost last. EmbeddedPic
    // pushes, OpenPicture reads the last and EmbeddedPicEnd pops.
    std::vector<Rect> fEmbedded;
    bool fSeparateImages;
    SStringTable& fImages;
};

}  // namespace

void SPicGraphObject::RenderAsSVG(Rect& frame, SString& out, bool separateImages, SStringTable& images)
{
    // Only the size of the frame enters the document, as viewBox, width and height; its left and
    // top are not used.
    const SInt32 width = frame.right - frame.left;
    const SInt32 height = frame.bottom - frame.top;
    // Owned here so that the tree is freed if the walk throws. It is declared before the back end,
    // which points to it and so has to go first.
    std::unique_ptr<SXMLElement> root(SVGNewElement("svg"));
    root->AddAttribute("version", SString("1.1"));
    root->AddAttribute("baseProfile", SString("full"));
    root->AddAttribute("xmlns", SString("http://www.w3.org/2000/svg"));
    root->AddAttribute("xmlns:xlink", SString("http://www.w3.org/1999/xlink"));
    root->AddAttribute("xmlns:ev", SString("http://www.w3.org/2001/xml-events"));
    SString viewBox("0 0 ");
    viewBox.Append(width);
    viewBox.Append(' ');
    viewBox.Append(height);
    root->AddAttribute("viewBox", viewBox);
    root->AddAttribute("x", SString("0px"));
    root->AddAttribute("y", SString("0px"));
    SString px;
    px.Append(width);
    px.Append("px");
    root->AddAttribute("width", px);
    px.Assign("", 0);
    px.Append(height);
    px.Append("px");
    root->AddAttribute("height", px);

    {
        // Every rendering starts from a normal pen, so two renderings of one
        // record give the same document.
        SVGBackEnd svg(*this, root.get(), separateImages, images);
        WalkPicRecord(*this, svg);
        // A group left open was never added to the tree, so its contents are missing from the
        // document. The back end deletes such groups at the end of this block, before root is
        // streamed.
        if (!svg.AllGroupsClosed()) Notify("SVG translation fail.");
    }

    SString tree;
    root->StreamTo(tree);
    out.Assign(kSVGPrologue);
    out.Append('\r');
    out.Append(tree);
}
