#pragma once
// Ellipses as polygons with a fixed number of vertices, kept in the
// polygon's scale point set, so that they serve as gate outlines like any
// polygon.
//
// ObTrueEllipse ('Ttel', "Ellipse"): an ellipse of any orientation, held
// as the two ends of its major axis (vertices 0 and 1) and of its minor axis
// (2 and 3), drawn as a closed outline of 60 segments.
// ObEllipse ('Telp', "MacEllipse"): the axis-parallel oval inscribed in the
// rectangle of two diagonal vertices.
#include "SClass/ObjectDrawing/ObPolygon.h"

// The minor to major ratio of a newly drawn ellipse.
constexpr float kDefaultAspectRatio = 0.5f;

class ObTrueEllipse : public ObPolygon {
public:
    ObTrueEllipse();
    explicit ObTrueEllipse(ObDrawView* view);
    // Refuses (err_BadStreamData) a record without four vertices.
    explicit ObTrueEllipse(SHandleStream& stream);
    ObTrueEllipse(const ObTrueEllipse& other) = default;
    ~ObTrueEllipse() override = default;

    void StreamSelfToXML(SXMLElement* element) override;
    // Refuses (err_BadStreamData) an element without four vertices.
    void StreamSelfFromXML(SXMLElement* element, const SXMLReadContext& context) override;
    // The rectangle enclosing the ellipse, in offset raw coordinates.
    Rect GetBounds() const override;
    // Scales the ellipse about its centre into r; the bounds become r.
    // Nothing changes when the present bounds have no width or height.
    void SetBounds(Rect r) override;
    // An ellipse has no arrow (4).
    SInt16 GetAttribute(ObAttribute attribute, void* value, bool compare) override;
    void FrameRaw() override;
    // The middle of the major axis (Mac points, no offset).
    Point Center() override;
    // Centre of the major axis and area pi x A/2 x B/2, in raw units.
    void GetInfo(float& cx, float& cy, float& area) override;
    void UpdateBounds() override;
    void GetDrawingList(TSArray<PointToPoint>& list) override;
    void GetRawDrawingList(TSArray<Point>& list) override;
    void DrawPoly(SInt16 dh, SInt16 dv, bool pinned) override;
    // Resizes and turns the ellipse by the handle at where (a Mac point),
    // with a rubber band inside the view's frame (see TrackedAxes).
    void Track(Point where, ObDrawView* view, SCaptionValueDisplayer* displayer,
               TSArray<ObPolygon*>* linked) override;
    // Offers the dash pattern.
    void EnableInfoPanes(LWindow* window) override;

    virtual void InitObTrueEllipse();
    using ObPolygon::GetNVertices;
    virtual SInt32 GetNVertices() { return 4; }
    virtual bool IsPointInEllipse(const Point& p) const;
    virtual void GetLineOptions(SInt16& penWidth, SInt16& penHeight, SInt16& dash) const;

    // Major length A, minor length B, angle of the major axis and centre,
    // from the offset raw points (raw) or the offset Mac points moved by
    // (dh, dv). All zero without four vertices.
    void ComputeAxisValues(float& major, float& minor, float& theta, FloatPoint& centre, bool raw, SInt16 dh,
                           SInt16 dv) const;
    Rect PointsToRect() const;
    // The same rectangle from the offset Mac points: where the ellipse lies
    // in its view. The stored bounds are raw (v upwards), so a rubber band
    // and alignment, which work on the screen, take this one.
    Rect ScreenBounds() const;
    bool IntersectsRect(Rect r, bool whole) override;
    Rect GetAlignmentBounds(bool option) const override;

    // The outline of an ellipse (61 points from the end of the major axis
    // round to it); points outside clip (when given) are moved to, not drawn
    // to. The axes are taken larger first; an ellipse without both axes, or
    // with values that are not numbers, draws nothing.
    static void DrawTrueEllipse(const Point& centre, float minor, float major, float theta, Rect* clip);
    static void DrawTrueEllipse(const FloatPoint& centre, float minor, float major, float theta, Rect* clip);
    // The rubber band of a new ellipse dragged from p to q.
    static void DrawDefaultEllipse(const Point& p, const Point& q, Rect* clip);
    // Completes pts[0..1] (the major axis) with the minor ends pts[2..3].
    static void AddMinorVertices(Point* pts);

    // Turning and resizing by a handle, for the view's tracking: the four
    // Mac points after handle (0 .. 3) of start went to pt. The axis not
    // grabbed keeps its length and stays perpendicular; whichever axis is
    // longer becomes the major one (vertices 0 and 1).
    static void TrackedAxes(const FloatPoint start[4], SInt16 handle, FloatPoint pt, FloatPoint out[4]);
    // Ends a drag of the handle at where (a Mac point): the points are
    // stored truncated, coinciding minor ends a pixel apart, and the bounds
    // updated. Nothing for a handle that is not a vertex.
    void FinishHandleDrag(SInt16 handle, Point where);

protected:
    // Stores the Mac points of a drag, truncated, coinciding minor ends a
    // pixel apart, and updates the bounds.
    void StoreTrackedAxes(const FloatPoint pts[4]);
    // A turned ellipse reaches past its axis ends: the circle of its larger
    // axis around the centre.
    Rect OutlineHitBox() override;

private:
    // The enclosing rectangle of the offset raw (raw) or Mac points.
    Rect EnclosingRect(bool raw) const;
};

class ObEllipse : public ObPolygon {
public:
    ObEllipse();
    explicit ObEllipse(ObDrawView* view);
    // Refuses (err_BadStreamData) a record without two vertices.
    explicit ObEllipse(SHandleStream& stream);
    ObEllipse(const ObEllipse& other) = default;
    ~ObEllipse() override = default;

    // Refuses (err_BadStreamData) an element without two vertices.
    void StreamSelfFromXML(SXMLElement* element, const SXMLReadContext& context) override;
    void FrameRaw() override;
    // The oval is never clipped to the frame.
    void DrawPoly(SInt16 dh, SInt16 dv, bool pinned) override;
    // Drags the corner at where (a Mac point) with a rubber-band oval inside
    // the view's frame (see FinishCornerDrag).
    void Track(Point where, ObDrawView* view, SCaptionValueDisplayer* displayer,
               TSArray<ObPolygon*>* linked) override;

    virtual void InitObEllipse();
    using ObPolygon::GetNVertices;
    virtual SInt32 GetNVertices() { return 2; }

    // Ends a drag of corner (0 or 1) at where (a Mac point): the oval's
    // rectangle spans it and the other corner, at least 4 pixels each way.
    void FinishCornerDrag(SInt16 corner, Point where);
};
