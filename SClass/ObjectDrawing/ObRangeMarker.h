#pragma once
// ObRangeMarker ('Trng', "Range"): the range gate of a one-parameter graph,
// an interval of the parameter drawn as two end ticks joined by a bar at
// some level of the frame. It is a polygon of exactly two vertices, vertex 0
// the low end and vertex 1 the high end, both at the same level, so it is
// stored, scaled, tinted, selected and annotated like any gate outline.
// The kinetics platform's time slice ('Ttim') derives from it.
#include "SClass/ObjectDrawing/ObPolygon.h"

class ObRangeMarker : public ObPolygon {
public:
    // A selected marker for a frame of that size.
    ObRangeMarker(SDimension16 frameSize, bool vertical);
    // The orientation travels; the annotation is shown again.
    ObRangeMarker(const ObRangeMarker& other);
    // The older binary form (the polygon's).
    explicit ObRangeMarker(SHandleStream& stream);
    ObRangeMarker();
    ~ObRangeMarker() override = default;

    // Type code 'Trng', horizontal, annotated, at least two vertices.
    virtual void InitRangeMarker();
    using ObPolygon::IsEqual;
    // Same axis (Y for a vertical marker, else X) and the same two vertices.
    virtual bool IsEqual(ObRangeMarker* other);
    // The ticks and bar (outline: the I-beam outline) shifted by (h, v);
    // clip keeps them inside the frame.
    virtual void FrameMarker(SInt16 h, SInt16 v, bool clip, bool outline);
    // The raw horizontal channels (0...256) of the ends, with the offset,
    // lower first.
    virtual void GetGateRange(SInt16& low, SInt16& high);
    // The ends at raw low and high; level is a fraction of the frame's
    // height from the bottom.
    virtual void SetGateRange(SInt16 low, SInt16 high, float level);
    // The raw level of the bar, with the offset.
    virtual SInt16 GetGateYPosition();
    virtual bool GetVert() const { return fVert; }
    // Changes only how the marker is drawn; never stored.
    virtual void SetVert(bool on) { fVert = on; }
    // Never stored: a marker read back is annotated.
    virtual void SetShowAnnotation(bool on) { fShowAnnotation = on; }

    // ---- ObPolygon ---------------------------------------------------------------------
    // Keeps two vertices whatever the element held.
    void StreamSelfFromXML(SXMLElement* element, const SXMLReadContext& context) override;
    void DrawSelf(RGBColor* color, SInt16 penSize, SInt16 dh, SInt16 dv) override;
    void Frame(SInt16 dh, SInt16 dv, bool clip) override { FrameMarker(dh, dv, clip, true); }
    void DrawHandles() override;
    // 1 or 2 on an end's handle, 5 on the bar (between the ends, 6 pixels
    // above or below), else 0.
    SInt16 PtInDrawObjectHandle(Point p) override;
    // The box around the bar, whatever the flags; caller owns it.
    RgnHandle MakeRegion(bool framed, bool pinned) override;
    // Drags the end under where; the level follows the mouse.
    void Track(Point where, ObDrawView* view, SCaptionValueDisplayer* displayer,
               TSArray<ObPolygon*>* linked) override;
    // Exactly two points: the level is the second's, the lower end vertex 0.
    void SetVertices(Point* points, SInt32 n) override;
    // Above the bar, or below it when there is no room above.
    void GetAnnotationPosition(Point& position, SInt16& justification, SInt16 width, SInt16 height) override;
    bool ShowAnnotation() override;
    // The drag arrow and the tether's dashed arrow under the bar.
    void DrawOffsetLine() override;

    // The rubber band of a range from a to b across frame: lines over the
    // frame at both ends and a 2-pixel bar at b's level (turned when
    // vertical). The pen is 1 x 1 afterwards.
    static void DrawFigure(Point a, Point b, Rect frame, bool vertical, bool annotation);

protected:
    // For the kinds derived from it.
    explicit ObRangeMarker(UInt32 type);
    // The hit box is the region's box.
    Rect OutlineHitBox() override;

    bool fVert = false;
    bool fShowAnnotation = true;
};
