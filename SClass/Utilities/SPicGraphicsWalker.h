#pragma once
// One reading of a picture's opcode record for all its renderings. The walker
// decodes each entry, keeps the drawing state the renderings share (pen
// position, width and mode, colours, text settings, whether a path is open)
// in the record object's fields, and hands the entry to a back end: the
// text, SVG and PDF renderings are back ends.
//
// Reading rules: every entry's operands are read whole before its back-end
// call; a block (text, name, comment data, picture, pixels) that the record
// holds fewer bytes of fails the internal check. Point lists stop quietly
// at the end of the record, so a back end gets at most the recorded count
// and decides what a short list means.
#include "SClass/ListsAndIterators/TSArray.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "SClass/Utilities/SPicGraphicsBitmapBlock.h"

#include <vector>

// The (h, v) pairs of a polygon or tint entry, as many as the record holds.
using SPicPointList = std::vector<Point>;

class SPicRenderBackEnd {
public:
    virtual ~SPicRenderBackEnd() = default;

    // "QO", "QR": the two values as recorded.
    virtual void SetOrigin(SInt16 /*a*/, SInt16 /*b*/) {}
    virtual void ResetOrigin(SInt16 /*a*/, SInt16 /*b*/) {}
    // "MT", "MV", "LT", "LI": the recorded operands; the pen has moved already,
    // from (fromH, fromV).
    virtual void PenStep(UInt16 /*code*/, SInt16 /*h*/, SInt16 /*v*/, float /*fromH*/, float /*fromV*/) {}
    // "LP" comes after the path is opened, "LE" before it is closed.
    virtual void BeginPath() {}
    virtual void EndPath() {}
    // "XF", "XB", after the colour is taken.
    virtual void Color(UInt16 /*code*/, const RGBColor& /*c*/) {}
    // "XT": count as recorded, points as far as the record holds them.
    virtual void TintPolygon(const RGBColor& /*c*/, SInt32 /*count*/, const SPicPointList& /*points*/) {}
    // "PP", "PF", "PE".
    virtual void Polygon(UInt16 /*code*/, SInt16 /*count*/, const Rect& /*box*/, const SPicPointList& /*points*/) {}
    // "RP", "RF", "RE".
    virtual void Rectangle(UInt16 /*code*/, const Rect& /*r*/) {}
    // "OP", "OF", "OE".
    virtual void Oval(UInt16 /*code*/, const Rect& /*r*/) {}
    // "AP", "AF", "AE".
    virtual void Arc(UInt16 /*code*/, const Rect& /*r*/, SInt16 /*start*/, SInt16 /*span*/) {}
    // "NN", "NS", "NM", "NH", after the pen state is changed.
    virtual void PenNormal() {}
    virtual void PenSize(SInt16 /*h*/, SInt16 /*v*/) {}
    virtual void PenMode(SInt16 /*mode*/) {}
    virtual void Hairline(float /*width*/) {}
    // "TF", "TS", "TM", "TN", after the text state is changed.
    virtual void TextSetting(UInt16 /*code*/, SInt16 /*value*/) {}
    virtual void TextFont(SInt16 /*number*/, const char* /*name*/, SInt32 /*length*/) {}
    // "TD".
    virtual void DrawText(const char* /*text*/, SInt32 /*length*/) {}
    // "CS", "CE", "CP", "CQ".
    virtual void Group(UInt16 /*code*/) {}
    // "CR".
    virtual void RotatedText(SInt16 /*h*/, SInt16 /*v*/, SInt16 /*angle*/, SInt16 /*flip*/,
                             const TextTraitsRecord& /*traits*/, const char* /*text*/, SInt32 /*length*/) {}
    // "CM": a line-width comment (1001 to 1004) has set the pen width already.
    virtual void Comment(SInt16 /*kind*/, SInt16 /*size*/, const char* /*data*/, SInt32 /*length*/) {}
    // "CD".
    virtual void DebugText(const char* /*text*/, SInt32 /*length*/) {}
    // "GO", "GC": the title is skipped.
    virtual void OpenPicture(const Rect& /*r*/) {}
    virtual void ClosePicture() {}
    // "GP" (the embedded record's entries follow in place), "GE".
    virtual void EmbeddedPic(const Rect& /*r*/) {}
    virtual void EmbeddedPicEnd() {}
    // "GT": the QuickDraw picture's bytes; count as recorded (may be 0 or less).
    virtual void EmbeddedPict(const Rect& /*r*/, const char* /*data*/, SInt32 /*count*/) {}
    // "GB": pixels are empty when the record holds fewer than the block's.
    virtual void Bitmap(const SPicBitmapBlock& /*block*/, TSArray<RGBColor>& /*pixels*/) {}
    // "GR": drawn by no rendering.
    virtual void TintedRegion() {}
    // Codes no rendering draws (the fills with a pattern, "RL", "PL", "OL",
    // "AL", and the pattern "NP") and unknown codes: no operands are read.
    // Fails the internal check unless a back end knows better.
    virtual void Unknown(UInt16 code);
};

// Fails the internal check when the record held fewer points than count:
// for the back ends that treat a short list as a damaged block.
void RequireWholePointList(SInt64 count, const SPicPointList& points);

// The pixels of an embedded QuickDraw picture ("GT") drawn at the size of r,
// row by row, with their bounds (r's size at 0, 0). False, with nothing
// drawn, for an empty block or rectangle, or when no copy of the block can
// be made.
bool DrawEmbeddedPict(const Rect& r, const char* data, SInt32 count, TSArray<RGBColor>& pixels, Rect& bounds);

// The line height (ascent + leading + descent) of turned text ("CR") under
// its traits, as QuickDraw measures it, and with width the width of the
// text; the port's text settings are kept.
SInt32 MeasureTurnedText(const TextTraitsRecord& traits, const char* text, SInt32 length, SInt32* width);

// Walks rec's record from its beginning, starting from a fresh pen, and
// hands every entry to backEnd.
void WalkPicRecord(SPicGraphObject& rec, SPicRenderBackEnd& backEnd);
