#pragma once
// The drawing port: QuickDraw's calls over our own rasteriser, with QuickDraw's
// integer pixel rules (the pen hangs below and to the right of its position,
// a line from a point to itself paints one pixel, no antialiasing).
// Qt-free: the port's target lives behind an opaque pointer.
#include "Platform/Toolbox/MacTypes.h"
#include "Platform/QuickDraw/QDGeometryTypes.h"

typedef OSErr QDErr;

// --- ports ---------------------------------------------------------------------
struct GrafPort;                 // opaque; defined in the implementation
typedef GrafPort* GrafPtr;
typedef GrafPtr CGrafPtr;
typedef CGrafPtr GWorldPtr;

struct GDevice;
typedef GDevice* GDPtr;
typedef GDPtr* GDHandle;

struct Pattern {
    UInt8 pat[8];
};
typedef const Pattern* ConstPatternParam;

struct PenState {
    Point pnLoc;
    Point pnSize;
    SInt16 pnMode;
    Pattern pnPat;
};

typedef unsigned char Style;
typedef SInt16 StyleParameter;
typedef Style StyleField;

// Transfer modes.
enum {
    srcCopy = 0, srcOr = 1, srcXor = 2, srcBic = 3,
    notSrcCopy = 4, notSrcOr = 5, notSrcXor = 6, notSrcBic = 7,
    patCopy = 8, patOr = 9, patXor = 10, patBic = 11,
    notPatCopy = 12, notPatOr = 13, notPatXor = 14, notPatBic = 15,
    blend = 32, addPin = 33, addOver = 34, subPin = 35, transparent = 36,
    addMax = 37, subOver = 38, adMin = 39,
    grayishTextOr = 49, hilite = 50, ditherCopy = 64
};

// Text faces.
enum {
    normal = 0, bold = 1, italic = 2, underline = 4, outline = 8, shadow = 16,
    condense = 32, extend = 64
};

// The eight classic colours of ForeColor/BackColor.
enum {
    whiteColor = 30, blackColor = 33, yellowColor = 69, magentaColor = 137,
    redColor = 205, cyanColor = 273, greenColor = 341, blueColor = 409
};

void GetPort(GrafPtr* port);
void SetPort(GrafPtr port);
// The current port; never nil (a small scratch world stands in when none was set).
GrafPtr QyCurrentPort();
Boolean QDIsPortBuffered(CGrafPtr port);

// The port rectangle in local coordinates.
Rect* GetPortBounds(CGrafPtr port, Rect* rect);
void SetOrigin(SInt16 h, SInt16 v);
void PortSize(SInt16 width, SInt16 height);
void ClipRect(const Rect* r);
void GetPortClipRect(CGrafPtr port, Rect* r);   // bounding box of the clip
void LocalToGlobal(Point* pt);
void GlobalToLocal(Point* pt);

// --- pen and colour --------------------------------------------------------------
void PenNormal();
void PenSize(SInt16 width, SInt16 height);
void PenMode(SInt16 mode);
void PenPat(const Pattern* pat);
void BackPat(const Pattern* pat);
void HidePen();
void ShowPen();
void GetPenState(PenState* state);
void SetPenState(const PenState* state);
void GetPen(Point* pt);
Point* GetPortPenLocation(CGrafPtr port, Point* pt);
Point* GetPortPenSize(CGrafPtr port, Point* pt);
SInt32 GetPortPenMode(CGrafPtr port);

Pattern* GetQDGlobalsBlack(Pattern* pat);
Pattern* GetQDGlobalsWhite(Pattern* pat);
Pattern* GetQDGlobalsGray(Pattern* pat);
Pattern* GetQDGlobalsLightGray(Pattern* pat);
Pattern* GetQDGlobalsDarkGray(Pattern* pat);

void RGBForeColor(const RGBColor* c);
void RGBBackColor(const RGBColor* c);
void GetForeColor(RGBColor* c);
void GetBackColor(RGBColor* c);
void ForeColor(SInt32 classicColor);
void BackColor(SInt32 classicColor);
void OpColor(const RGBColor* c);   // weight of blend, limit of addPin/subPin

// --- lines and shapes --------------------------------------------------------------
void MoveTo(SInt16 h, SInt16 v);
void Move(SInt16 dh, SInt16 dv);
void LineTo(SInt16 h, SInt16 v);
void Line(SInt16 dh, SInt16 dv);

void FrameRect(const Rect* r);
void PaintRect(const Rect* r);
void EraseRect(const Rect* r);
void InvertRect(const Rect* r);
void FillRect(const Rect* r, const Pattern* pat);

void FrameOval(const Rect* r);
void PaintOval(const Rect* r);
void EraseOval(const Rect* r);
void InvertOval(const Rect* r);
void FillOval(const Rect* r, const Pattern* pat);

void FrameRoundRect(const Rect* r, SInt16 ovalWidth, SInt16 ovalHeight);
void PaintRoundRect(const Rect* r, SInt16 ovalWidth, SInt16 ovalHeight);
void EraseRoundRect(const Rect* r, SInt16 ovalWidth, SInt16 ovalHeight);
void InvertRoundRect(const Rect* r, SInt16 ovalWidth, SInt16 ovalHeight);
void FillRoundRect(const Rect* r, SInt16 ovalWidth, SInt16 ovalHeight, const Pattern* pat);

// Angles in degrees clockwise from 12 o'clock, relative to the rectangle
// (45 degrees passes through its corner).
void FrameArc(const Rect* r, SInt16 startAngle, SInt16 arcAngle);
void PaintArc(const Rect* r, SInt16 startAngle, SInt16 arcAngle);
void EraseArc(const Rect* r, SInt16 startAngle, SInt16 arcAngle);
void InvertArc(const Rect* r, SInt16 startAngle, SInt16 arcAngle);
void FillArc(const Rect* r, SInt16 startAngle, SInt16 arcAngle, const Pattern* pat);

// Polygons: the lines drawn between OpenPoly and ClosePoly make the outline
// (nothing is drawn meanwhile). PaintPoly fills by the even-odd rule;
// KillPoly, OffsetPoly and MapPoly are the geometry layer's.
PolyHandle OpenPoly();
void ClosePoly();
void FramePoly(PolyHandle poly);
void PaintPoly(PolyHandle poly);
void ErasePoly(PolyHandle poly);
void InvertPoly(PolyHandle poly);
void FillPoly(PolyHandle poly, const Pattern* pat);

// Regions (the region type is the Qt-free one of Platform/Geometry).
void SetClip(RgnHandle rgn);
void GetClip(RgnHandle rgn);
RgnHandle GetPortClipRegion(CGrafPtr port, RgnHandle clipRgn);
void SetPortClipRegion(CGrafPtr port, RgnHandle clipRgn);
// The port's pixels that exist (its rectangle).
RgnHandle GetPortVisibleRegion(CGrafPtr port, RgnHandle visRgn);
void FrameRgn(RgnHandle rgn);
void PaintRgn(RgnHandle rgn);
void EraseRgn(RgnHandle rgn);
void InvertRgn(RgnHandle rgn);
void FillRgn(RgnHandle rgn, const Pattern* pat);
// Region recording: the outlines of what is drawn between OpenRgn and
// CloseRgn become the region (nothing is drawn meanwhile).
void OpenRgn();
void CloseRgn(RgnHandle dstRgn);

// --- text ---------------------------------------------------------------------------
void TextFont(SInt16 font);
void TextFace(StyleParameter face);
void TextMode(SInt16 mode);
void TextSize(SInt16 size);
SInt16 GetPortTextFont(CGrafPtr port);
Style GetPortTextFace(CGrafPtr port);
SInt16 GetPortTextMode(CGrafPtr port);
SInt16 GetPortTextSize(CGrafPtr port);

void GetFontInfo(FontInfo* info);
SInt16 CharWidth(SInt16 ch);
SInt16 StringWidth(ConstStr255Param s);
SInt16 TextWidth(const void* textBuf, SInt16 firstByte, SInt16 byteCount);
// Text is Mac Roman; it is drawn on the baseline at the pen, which moves on.
void DrawChar(SInt16 ch);
void DrawString(ConstStr255Param s);
void DrawText(const void* textBuf, SInt16 firstByte, SInt16 byteCount);
// Text turned by a quarter turn about the pen: angle 90 reads upwards (left
// turn), -90 downwards (right turn). The pen does not move.
void QyDrawRotatedText(const void* textBuf, SInt32 byteCount, SInt16 angle);

// Truncation with the ellipsis (0xC9).
typedef SInt16 TruncCode;
enum { truncEnd = 0, truncMiddle = 0x4000, smTruncEnd = 0, smTruncMiddle = 0x4000 };
enum { notTruncated = 0, truncated = 1, truncErr = -1, smNotTruncated = 0, smTruncated = 1,
       smTruncErr = -1 };
// Shortens the string in place to fit width pixels; 1 when shortened.
SInt16 TruncString(SInt16 width, Str255 theString, TruncCode truncWhere);
SInt16 TruncText(SInt16 width, Ptr textPtr, SInt16* length, TruncCode truncWhere);

// Word-boundary line breaking: *textOffset receives the offset (from textPtr)
// after the last character that fits *textWidth (16.16 fixed); the width is
// reduced by what was used.
typedef SInt8 StyledLineBreakCode;
enum { smBreakWord = 0, smBreakChar = 1, smBreakOverflow = 2 };
StyledLineBreakCode StyledLineBreak(Ptr textPtr, SInt32 textLen, SInt32 textStart, SInt32 textEnd,
                                    SInt32 flags, Fixed* textWidth, SInt32* textOffset);

// Picture comments: recorded into an open picture, ignored otherwise.
void PicComment(SInt16 kind, SInt16 dataSize, Handle dataHandle);

// Pictures: recording (OpenCPicture ... ClosePicture) and playing (DrawPicture).
#include "Platform/QuickDraw/QDPicture.h"

// A QGuiApplication for fonts and images, made on first need when the
// program has none yet (tests, tools).
void QyEnsureGuiApplication();
