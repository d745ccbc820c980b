#pragma once
// The one drawing layer of the program. Every call draws with the drawing
// port as its QuickDraw namesake does and, while a picture records, also
// appends a compact entry to that picture's opcode record: the
// device-independent description that the text, SVG and PDF renderings
// are made from. The record never leaves the process: multi-byte values are
// kept in the machine's own byte order.
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/ListsAndIterators/TSArray.h"
#include "SClass/Strings/SString.h"

#include <type_traits>

class Pic;
class PicItem;
class CMultiPlotBitMap;
struct FSSpec;

// Opcodes: two ASCII characters, first character in the high byte.
enum SPicGraphOpcode : UInt16 {
    spg_SetOrigin = 'QO',
    spg_ResetOrigin = 'QR',
    spg_Line = 'LI',
    spg_LineTo = 'LT',
    spg_InitiatePath = 'LP',
    spg_EndPath = 'LE',
    spg_spgMove = 'MV',
    spg_spgMoveTo = 'MT',
    spg_foreColor = 'XF',
    spg_backColor = 'XB',
    spg_tintPolygon = 'XT',
    spg_paintPoly = 'PP',
    spg_framePoly = 'PF',
    spg_erasePoly = 'PE',
    spg_fillPoly = 'PL',
    spg_paintRect = 'RP',
    spg_frameRect = 'RF',
    spg_eraseRect = 'RE',
    spg_fillRect = 'RL',
    spg_paintOval = 'OP',
    spg_frameOval = 'OF',
    spg_eraseOval = 'OE',
    spg_fillOval = 'OL',
    spg_paintArc = 'AP',
    spg_frameArc = 'AF',
    spg_eraseArc = 'AE',
    spg_fillArc = 'AL',
    spg_penNormal = 'NN',
    spg_penSize = 'NS',
    spg_penPat = 'NP',
    spg_penMode = 'NM',
    spg_hairline = 'NH',
    spg_drawText = 'TD',
    spg_textFace = 'TF',
    spg_textSize = 'TS',
    spg_textMode = 'TM',
    spg_textFont = 'TN',
    spg_startGroup = 'CS',
    spg_endGroup = 'CE',
    spg_startPolygon = 'CP',
    spg_endPolygon = 'CQ',
    spg_rotatedText = 'CR',
    spg_comment = 'CM',
    spg_debugText = 'CD',
    spg_openPict = 'GO',
    spg_closePict = 'GC',
    spg_embeddedPic = 'GP',
    spg_embeddedPicEnd = 'GE',
    spg_embeddedPict = 'GT',
    spg_bitmap = 'GB',
    spg_tintRegionByPic = 'GR'
};

// Picture comment kinds the layer turns into entries of their own.
enum {
    kPicCommentGroupBegin = 140,
    kPicCommentGroupEnd = 141,
    kPicCommentTextEnd = 151,
    kPicCommentPolyBegin = 160,
    kPicCommentPolyEnd = 161,
    kPicCommentLineWidth = 182
};

// The colour that drawing code passes to mean "no fill" (red 1, green 0,
// blue 0). The layer's colour setters draw and record black instead.
extern const RGBColor gColorOfNoFill;

// Diagnostic switches; nothing in the program turns them on.
extern bool fPutRenderedTextOnScrap;
extern bool fPutSVGOnScrapAsText;
extern bool fPutPDFOnScrapAsText;
extern bool fDontCompressPDFStream;

// The opcode record of one picture, with the state its renderers keep while
// they walk it.
class SStringTable;
class SStringArray;
class SXMLElement;

class SPicGraphObject {
public:
    // Nil makes the object own an empty record of its own.
    explicit SPicGraphObject(SString* record = nullptr);
    virtual ~SPicGraphObject();
    SPicGraphObject(const SPicGraphObject&) = delete;
    SPicGraphObject& operator=(const SPicGraphObject&) = delete;

    SString& GetRecord() const { return *fRecord; }

    // ---- writers (append to the record) ---------------------------------------
    void PutBytes(const void* data, SInt32 n);
    void PutCode(UInt16 code);
    template <class T>
        requires(std::is_arithmetic_v<T> || std::is_same_v<T, Rect> || std::is_same_v<T, RGBColor>)
    SPicGraphObject& operator<<(const T& value)
    {
        PutBytes(&value, sizeof(T));
        return *this;
    }
    // A point pair, horizontal first.
    void PutHV(SInt16 h, SInt16 v);
    // Picture block: int32 length of the other picture's record, then its bytes.
    SPicGraphObject& operator<<(Pic* pic);
    // Polygon block: int16 point count, the box, the points as (h, v).
    SPicGraphObject& operator<<(PolyHandle poly);
    // Text-traits block: size, style, justification, mode, colour, font
    // number, then the font name as a length byte and its characters.
    SPicGraphObject& operator<<(const TextTraitsRecord& traits);

    // ---- readers (at fPosition, which they advance) -----------------------------
    // Copies what remains when fewer than n bytes are left (zero-filling the
    // rest), advances by n and then fails the internal check.
    void ReadBytes(void* dst, SInt32 n);
    template <class T>
        requires(std::is_arithmetic_v<T> || std::is_same_v<T, Rect> || std::is_same_v<T, RGBColor>)
    SPicGraphObject& operator>>(T& value)
    {
        ReadBytes(&value, sizeof(T));
        return *this;
    }
    // Moves past n bytes without copying them; a block longer than what
    // remains stops at the end and fails the internal check, as reads do.
    void SkipBytes(SInt64 n);
    // The opcode at fPosition (two characters).
    UInt16 ReadCode();
    bool AtEnd() const { return fPosition >= fRecord->Length(); }
    // A new polygon block (the caller owns it); nil for an impossible count.
    SPicGraphObject& operator>>(PolyHandle& poly);
    SPicGraphObject& operator>>(TextTraitsRecord& traits);
    // A new untitled Pic holding the block's record (the caller owns it).
    SPicGraphObject& operator>>(Pic*& pic);

    bool fOwnsRecord;
    SString* fRecord;
    SInt32 fPosition;

    // Rendering state, kept by the walk every rendering makes
    // (SPicGraphicsWalker.h); starts as a fresh pen would.
    float fPenH;
    float fPenV;
    float fPenWidth;
    SInt16 fPenMode;
    RGBColor fForeColor;
    RGBColor fBackColor;
    SInt16 fTextFace;
    SInt16 fTextSize;
    SInt16 fTextMode;
    SInt16 fTextFont;
    SString fPathData;
    bool fInPath;

    // ---- renderings of the record (each reads it from its beginning) ----------
    // The listing, one line per entry (SPicGraphicsText.cpp).
    void RenderAsText(Rect& frame, SString& out);
    // An SVG document; images inline as base64 PNG, or (separateImages) named
    // into images for the caller to write beside it (SPicGraphicsSVG.cpp).
    void RenderAsSVG(Rect& frame, SString& out, bool separateImages, SStringTable& images);
    // A one-page PDF document (SPicGraphicsPDF.cpp).
    void RenderAsPDF(Rect& frame, SString& out);

    // ---- pieces of the PDF rendering (SPicGraphicsPDF.cpp) ----------------------
    static void AddColorToPDFStream(SString& out, RGBColor& c, bool stroke);
    static void AddBitMapToPDFStream(SString& content, SStringArray& images, TSArray<RGBColor>& pixels,
                                     Rect& bounds, Rect& dst, Rect& page);
    static void AddPDFXRef(SString& out, long offset, long generation, const char* type);
    // An installed face of the family in the style (bold 1, italic 2), 0 when none.
    static SInt32 FindFont(const SString& family, long style);

    // ---- SVG rendering helpers (SPicGraphicsSVG.cpp) ----------------------------
    // "none" for the no-fill colour, else "rgb(r,g,b)" of the high bytes.
    static SString ColorToText(const RGBColor& color);
    // Style attributes by flag: 1 stroke-width, 2 stroke, 4 fill, 0x80 fill-opacity.
    void AddState(SXMLElement* element, unsigned long flags, const RGBColor& stroke, const RGBColor& fill);
    // Adds the path collected since "LP" to group, when there is one.
    void EndSVGPath(SXMLElement* group);
    // Inside a path adds the pen's step to (h, v) (absolute) or by it, with
    // letter (lower case when relative), and answers true.
    bool SVGPenStep(bool absolute, char letter, SInt16 h, SInt16 v);
    // The number of the next separate image, "Image_n.png": 1 at start, never reset.
    static UInt32 kUniqueFileIdentifier;
};

class SPicGraphics {
public:
    SPicGraphics();
    SPicGraphics(const SPicGraphics&) = delete;
    SPicGraphics& operator=(const SPicGraphics&) = delete;

    // ---- recording control -------------------------------------------------------
    void AddPic(Pic* pic);
    Pic* RemovePic();
    void OpenPicForRecording(Pic* pic, Rect& r);
    PicHandle OpenPicture(Pic* pic, OpenCPicParams& params);
    void ClosePicture(Pic* pic);
    // Building a region, polygon or bitmap suspends recording until its close.
    void OpenRgn();
    PolyHandle OpenPoly();
    void OpenBitmap();
    void CloseRgn(RgnHandle rgn);
    void ClosePoly();
    void CloseBitmap();
    static bool BlockRecording() { return false; }
    void AddDebuggingText(const SString& text);
    // The picture receiving records, nil when nothing records.
    Pic* GetRecordingPic() const { return fLastPic; }
    bool IsRecording() const { return fLastPic != nullptr; }

    // ---- drawing -------------------------------------------------------------------
    void PenNormal();
    void PenSize(short width, short height);
    void PenMode(short mode);
    void PenPat(const Pattern* pat);
    void MoveTo(short h, short v);
    void Line(short dh, short dv);
    void LineTo(short h, short v);
    void RGBForeColor(const RGBColor* color);
    void RGBBackColor(const RGBColor* color);

    void FrameRect(const Rect* r);
    void PaintRect(const Rect* r);
    void EraseRect(const Rect* r);
    void FillRect(const Rect* r, const Pattern* pat);
    // Paints in the colour with the port's pen and colours kept.
    void PaintRect(const Rect& r, const RGBColor& color);
    void FrameOval(const Rect* r);
    void PaintOval(const Rect* r);
    void PaintArc(const Rect* r, short startAngle, short arcAngle);
    void FramePoly(PolyHandle poly);
    void PaintPoly(PolyHandle poly);

    void TextFont(short number);
    void TextFace(short style);
    void TextSize(short size);
    void TextMode(short mode);
    void DrawText(const void* buf, short first, short count);

    // The vertical coordinate comes first.
    void SetOrigin(short v, short h);
    void ResetOrigin(short v, short h);
    void InitiatePath();
    void EndPath();
    void PicComment(short kind, short size, Handle data);

    void DrawPicture(PicHandle picture, const Rect* r);
    // Embeds the picture's whole record; while recording, a right edge of 0
    // in r becomes 1.
    void DrawPicture(Pic* pic, Rect& r);
    void CopyBitmap(CMultiPlotBitMap* bitmap, Rect& dst);
    void TintRegionBasedOnPic(Pic* pic, Rect& r, bool inside, const RGBColor& color, short mode);
    // Recorded only: the translucent fill exists in the SVG and PDF renderings.
    void TintPolygon(const RGBColor& color, TSArray<Point>& points);
    void DrawRotatedText(short h, short v, short angle, short flip, SString& text,
                         TextTraitsRecord& traits);

    // ---- the picture clipboard and vector files (SPicGraphicsScrap.cpp) ----
    // A PicList or PicBitmap is first recorded into a temporary Pic of its
    // own rectangle. The clipboard gets 'PICT' when the picture has one, and
    // 'svg ' and 'PDF ' as the preferences ask; clearFirst empties it first.
    static void PutScrap(PicItem* item, bool clearFirst);
    // 'svg ': images inline; 'svgi': images as PNG files in a folder named
    // after the file, which then holds the document too. False when that
    // folder cannot be made (nothing written). Write errors are raised; the
    // old file survives them and a folder made here is removed.
    static bool CopySVGToFile(PicItem* item, FSSpec& spec, OSType format);
    // True once written; write errors are raised, the old file survives them.
    static bool CopyPDFToFile(PicItem* item, FSSpec& spec, OSType creator);

    // The stack of open recordings: element 0 is always nil.
    TSArray<Pic*> fCurrentPic;
    // The last element of fCurrentPic.
    Pic* fLastPic;

private:
    SPicGraphObject* Record() const;
};

extern SPicGraphics sPicGraph;

