#pragma once
// Inside of the drawing port (Qt). Only Platform/QuickDraw and the framework
// over Qt (Platform/PowerPlant) include this: a window port supplies its own
// QyPortTarget and makes its port with QyNewPort.
#include "Platform/QuickDraw/QDOffscreen.h"
#include "Platform/QuickDraw/Quickdraw.h"

#include <QImage>
#include <QRect>

#include <memory>
#include <optional>

// Where a port's pixels live: an offscreen world's own image now, a
// window's backing image later.
class QyPortTarget {
public:
    virtual ~QyPortTarget() = default;
    virtual QImage& Image() = 0;
    // Global position of the image's top-left pixel.
    virtual Point GlobalTopLeft() const { return Point{0, 0}; }
};

// A picture being recorded on a port (QDPicture.cpp).
class QyPicRecorder;
struct QyPicRecorderDeleter {
    void operator()(QyPicRecorder* r) const;
};

// An 8 x 8 colour pattern of 32-bit pixels (row by row) that stands in for
// a one-bit pattern while set: the pixel patterns of played pictures.
struct QyColourPattern {
    uint32_t px[64];
};

struct GrafPort {
    QyPortTarget* target = nullptr;
    std::unique_ptr<QyPortTarget> ownedTarget;
    bool isGWorld = false;

    Rect portRect{0, 0, 0, 0};          // local coordinates of the image
    QDRegion clip;                      // local coordinates
    bool clipIsWide = true;             // the default, unlimited clip

    Point pnLoc{0, 0};
    Point pnSize{1, 1};
    SInt16 pnMode = patCopy;
    Pattern pnPat{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
    Pattern bkPat{{0, 0, 0, 0, 0, 0, 0, 0}};
    SInt16 pnVis = 0;                   // < 0: hidden

    RGBColor fgColor{0, 0, 0};
    RGBColor bgColor{0xFFFF, 0xFFFF, 0xFFFF};
    RGBColor opColor{0, 0, 0};

    SInt16 txFont = 0;
    Style txFace = 0;
    SInt16 txMode = srcOr;
    SInt16 txSize = 0;

    PixMap pixMap{};
    PixMapPtr pixMapPtr = &pixMap;
    CTabHandle ctab = nullptr;          // indexed worlds
    bool ownsCTab = false;
    GDHandle device = nullptr;

    PolyHandle polyRecording = nullptr;
    std::unique_ptr<QDRegionRecorder> rgnRecording;
    std::unique_ptr<QyPicRecorder, QyPicRecorderDeleter> picRecording;

    QRect dirty;                        // image pixels changed since last taken

    // Colour patterns of the pen, the background and shape fills; only a
    // picture being played sets them (none: the one-bit patterns in the
    // port's colours).
    std::shared_ptr<const QyColourPattern> pnColourPat, bkColourPat, fillColourPat;

    // Nearest-index lookup of indexed worlds, built on first use.
    std::unique_ptr<uint8_t[]> inverseTable;
    RGBColor lastColour{0, 0, 0};
    int lastIndex = -1;                 // index of lastColour; -1 none
};

// A port drawing into target's image; portRect gives the local coordinates
// of the image's top-left corner and its size.
GrafPtr QyNewPort(QyPortTarget* target, const Rect& portRect, bool ownsTarget);
void QyDisposePort(GrafPtr port);
// The image pixels changed since the last call (and forgets them).
QRect QyTakeDirtyRect(GrafPtr port);

// --- internal to the port ---------------------------------------------------------
namespace qd {

// What fills a span: the pen (pattern, mode, colours) or a fixed source.
struct FillSpec {
    SInt16 mode;          // transfer mode, normalised by MakePenSpec
    Pattern pat;
    bool solid;           // pattern all ones
    RGBColor fg, bg, op;
    // Copy and or modes take its pixels in place of pat in fg and bg.
    const QyColourPattern* colours = nullptr;
};

FillSpec PenSpec(const GrafPort& p);
FillSpec PatSpec(const GrafPort& p, const Pattern& pat, SInt16 mode);
FillSpec EraseSpec(const GrafPort& p);
FillSpec InvertSpec(const GrafPort& p);

// Fills a rectangle (local coordinates) through the port's clip.
void FillLocalRect(GrafPort& p, SInt32 left, SInt32 top, SInt32 right, SInt32 bottom,
                   const FillSpec& s);
// Fills a region (local coordinates) through the port's clip.
void FillLocalRegion(GrafPort& p, const QDRegion& rgn, const FillSpec& s);
// Fills device pixels [x0, x1) of image row y; clipping is the caller's.
void FillDeviceSpan(GrafPort& p, int y, int x0, int x1, const FillSpec& s);

// The visible part of the port in local coordinates (port rect, image, clip box).
QRect VisibleLocal(const GrafPort& p);

uint32_t ToPixel32(const RGBColor& c);
RGBColor FromPixel32(uint32_t px);
// One pixel through an arithmetic transfer mode (blend..adMin), 8 bits per
// component; op is the port's operation colour.
uint32_t ArithmeticTransfer(uint32_t dst, uint32_t src, SInt16 mode, uint32_t op);
int NearestIndex(GrafPort& p, const RGBColor& c);
RGBColor IndexColor(const GrafPort& p, int index);
void SyncImageColorTable(GrafPort& p);

GrafPort& Current();

// Picture recording hooks: each drawing call of the port calls its hook
// when PicRecords; the hook brings the picture's pen, colour, text, clip and
// origin state up to the port's and appends the call's opcode. The lines
// and shapes that define a polygon or region are not recorded.
inline bool PicRecords(const GrafPort& p) { return p.picRecording && !p.polyRecording && !p.rgnRecording; }
// verb: 0 frame, 1 paint, 2 erase, 3 invert, 4 fill (pat used only to fill).
void PicRecordLine(GrafPort& p, Point from, Point to);
void PicRecordRect(GrafPort& p, int verb, const Rect& r, const Pattern* pat);
void PicRecordRoundRect(GrafPort& p, int verb, const Rect& r, SInt16 ovalWidth, SInt16 ovalHeight,
                        const Pattern* pat);
void PicRecordOval(GrafPort& p, int verb, const Rect& r, const Pattern* pat);
void PicRecordArc(GrafPort& p, int verb, const Rect& r, SInt16 startAngle, SInt16 arcAngle, const Pattern* pat);
void PicRecordPoly(GrafPort& p, int verb, PolyHandle poly, const Pattern* pat);
void PicRecordRgn(GrafPort& p, int verb, const QDRegion& rgn, const Pattern* pat);
void PicRecordText(GrafPort& p, const UInt8* text, SInt32 n, Point at);
// Text turned a quarter (angle 90 or -90) about at: the text between the
// rotation comments (text begin 150 with the angle, text centre 154, text
// end 151), which the player turns back.
void PicRecordRotatedText(GrafPort& p, const UInt8* text, SInt32 n, Point at, SInt16 angle);
// CopyBits onto the recording port: srcRect of src's pixels (white outside
// its image), stored as a direct pixel map.
void PicRecordBits(GrafPort& dst, GrafPort& src, const Rect& srcRect, const Rect& dstRect, SInt16 mode,
                   const QDRegion* mask);

}  // namespace qd
