#pragma once
// ObPolygon: the drawing object of closed outlines and the base of every
// gate shape (four-point polygons, ellipses, range markers). Its vertices
// live in a ScalePointSet, so a gate drawn on one graph shows at the same
// data values on any other. Mac points are pixels of the plotting frame
// (v downwards); raw points lie on the 256-step grid of the frame (v
// upwards); "offset" points include the set's computational offset.
#include "Platform/Geometry/QDRegion.h"
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/ListsAndIterators/ScalePointSet.h"
#include "SClass/ListsAndIterators/TSArray.h"
#include "SClass/ObjectDrawing/ObDraw.h"
#include "SClass/ObjectDrawing/ObDrawFoundry.h"
#include "SClass/Strings/SString.h"

class FGate;
class ScaleConversion;
class GraphSpec;
class ObDrawView;
class SHandleStream;
class SXMLElement;

// The kinetics time slice (a range marker kind).
enum : UInt32 { kObKineticsType = 'Ttim' };

// A vertex and its index; an edge from one point to another.
struct PointIdx {
    Point pt;
    SInt16 index;
};
struct PointToPoint {
    Point from;
    Point to;
};

// The tether and drag arrows.
extern const SInt16 sPolyArrowRadius;     // 8
extern const SInt16 sPolyArrowAngle;      // 70 degrees
extern const SInt16 sPolyArrowLineWidth;  // 2

// The polygon's own XML names.
extern const char* const XMLAttr_OP_ColorDefined;      // "colorDefined"
extern const char* const XMLAttr_OP_AnnotationOffset;  // "annotationOffset"
extern const char* const XMLAttr_OP_ComputeOffsetH;    // "hComputeOffset"
extern const char* const XMLAttr_OP_ComputeOffsetV;    // "vComputeOffset"
extern const char* const XMLAttr_OP_ComputeScalerH;    // "hScaleFactor"
extern const char* const XMLAttr_OP_ComputeScalerV;    // "vScaleFactor"
extern const char* const XMLElem_OP_Polygon;           // "Polygon"
extern const char* const XMLElem_OP_Vertex;            // "Vertex"
extern const char* const XMLAttr_OP_VertexH;           // "x"
extern const char* const XMLAttr_OP_VertexV;           // "y"

// The distance of two points (single precision).
float PointDistance(Point& a, Point& b);
// The foot of the perpendicular from p on the line a-b in nearest; whether
// it lies on the segment.
bool FindNearestPointOnSegment(Point& a, Point& b, Point& p, Point& nearest);

class ObPolygon : public ObDraw {
public:
    ObPolygon();
    explicit ObPolygon(UInt32 type);
    // A selected two-point outline in a frame of that size (new gates).
    ObPolygon(SInt32 type, SDimension16 frame);
    explicit ObPolygon(ObDrawView* view);
    // The gate link and the converters are not copied.
    ObPolygon(const ObPolygon& other);
    // The older binary form.
    explicit ObPolygon(SHandleStream& stream);
    ~ObPolygon() override;

    // ---- ObDraw ------------------------------------------------------------------------
    void Move(SInt16 dh, SInt16 dv) override;
    void StreamSelfToXML(SXMLElement* element) override;
    void StreamSelfFromXML(SXMLElement* element, const SXMLReadContext& context) override;
    void DrawSelf(RGBColor* color, SInt16 penSize, SInt16 dh, SInt16 dv) override;
    void Frame(SInt16 dh, SInt16 dv, bool pinned) override;
    void DrawHandles() override;
    void DrawVertexInfo(RGBColor& color) override;
    bool Hit(Point p) override;
    SInt16 PtInDrawObjectHandle(Point p) override;
    SInt16 PointToHandleIndex(Point p) override;
    void Grow(SInt16 by) override;
    void Transpose() override;
    // A new region (caller owns) of the outline: framed on the frame's
    // pixels (pinned to the frame when asked), else on the raw grid with
    // the computational offset. Null when it cannot be built.
    RgnHandle MakeRegion(bool framed, bool pinned) override;
    // Drags the vertex under where (view-local) with the same vertex of every
    // linked polygon; with Shift a four-vertex outline is resized as a
    // rectangle. Nothing changes before the mouse goes up.
    void Track(Point where, ObDrawView* view, SCaptionValueDisplayer* displayer,
               TSArray<ObPolygon*>* linked) override;
    void PrepareForDrag() override;
    void SetFillColor(RGBColor color) override;
    void SetLineColor(RGBColor color) override;
    void SetVertices(Point* points, SInt32 n) override;
    void PutSelf(SHandleStream* stream, Handle milestones) override;
    void PutSelf(SHandleStream* stream) { PutSelf(stream, nullptr); }
    Handle GetVertexInfo() override;
    void SetVertexInfo(Handle info) override;
    using ObDraw::SetFillColor;
    using ObDraw::SetLineColor;

    // ---- own operations ----------------------------------------------------------------
    virtual bool IsEqual(ObPolygon* other);
    virtual void DoQDInstructions(Rect& /*r*/, bool /*flag*/) {}
    // Resizes a four-vertex outline as a rectangle by the corner under where.
    virtual void TrackRect(Point where, ObDrawView* view, SCaptionValueDisplayer* displayer);
    // The outline on the raw grid (offset raw points), no path bracket.
    virtual void FrameRaw();
    virtual Point Center();
    // Centroid (raw units) and area of the offset raw outline.
    virtual void GetInfo(float& cx, float& cy, float& area);
    virtual void UpdateBounds();
    virtual void MoveRaw(SInt16 dh, SInt16 dv);
    virtual void MoveUnscaledMac(SInt16 dh, SInt16 dv);
    virtual void GetDrawingList(TSArray<PointToPoint>& list);
    virtual void GetRawDrawingList(TSArray<Point>& list);
    // Whether this gate shape belongs on a graph of spec (transposing it
    // when the graph's axes are its own exchanged).
    virtual bool Displayable(GraphSpec* spec);
    virtual void ChangePolyFrameSize(SDimension16 frame);
    virtual void GetAnnotationPosition(Point& topLeft, SInt16& justification, SInt16 width, SInt16 height);
    virtual void DrawPoly(SInt16 dh, SInt16 dv, bool pinned);

    // Editing and quadrant shapes.
    virtual bool MoldPolygonTo(ObPolygon* other);
    virtual SInt32 FindPointOnSegment(Point p);
    virtual void CreateVertex(SInt32 edge, Point p);
    virtual bool PossibleQuad(ObPolygon* other);
    virtual bool PolysWithThisAreQuads(TSArray<ObPolygon*>* others);
    virtual void AdjustQuadToEdges();
    virtual void AdjustQuadBeyondEdges();
    virtual Point FindIntersectionWithFrame(Point inside, Point outside);
    virtual Point ExtrapolateToOriginal(Point a, Point b, Point c);

    // Vertices (the vertex set's).
    virtual SInt32 GetNVertices() const;
    virtual void AddVertex(float x, float y);
    virtual FloatPoint GetOffsetScalePoint(SInt32 i);
    virtual FloatPoint GetScalePoint(SInt32 i);
    virtual void SetScalePoint(SInt32 i, FloatPoint pt);
    virtual bool SetScalePoints(const FloatPoint* pts, SInt32 n, bool mayResize);
    // True when every stored vertex is finite, not subnormal and no farther
    // than limit from 0 on either axis.
    bool VerticesWithin(double limit) const;
    virtual void SetFrameSize(SDimension16 frame);
    virtual void SetRawComputationalOffset(SInt16 h, SInt16 v);
    virtual void GetRawComputationalOffset(SInt16& h, SInt16& v);
    virtual void GetMacComputationalOffset(SInt16& h, SInt16& v);
    virtual Point GetMacPoint(SInt32 i);
    virtual SInt16 GetRawScaleRange() { return 256; }
    virtual void SetRawPoints(const Point* pts, SInt32 n);
    virtual void SetMacPoints(const Point* pts, SInt32 n);
    virtual Point GetRawPoint(SInt32 i);
    virtual Point GetOffsetRawPoint(SInt32 i);
    virtual const FloatPoint* GetBlock() const;
    virtual void SetScalers(float& x, float& y);
    virtual void GetScalers(float& x, float& y);
    virtual bool IsRectangular();
    virtual void SetConverters(ScaleConversion* x, ScaleConversion* y);
    // A copy of the vertex set (without converters); the caller owns it.
    virtual ScalePointSet* GetPointSet() const;
    // The vertex set itself.
    ScalePointSet& PointSet() { return fPoints; }

    // Colours.
    virtual void SetColor(RGBColor& color);
    virtual bool ColorDefined() { return fColorDefined; }
    virtual void UndefineColor() { fColorDefined = false; }

    // Annotation (the gate's name and frequency beside the shape).
    virtual bool ShowAnnotation();
    virtual Point GetAnnotationOffset() const;
    virtual void SetAnnotationOffset(Point p);
    virtual void ResetAnnotationOffset() { fAnnotationOffset = Point{0, 0}; }
    virtual bool NoAnnotationOffset() { return fAnnotationOffset.h == 0 && fAnnotationOffset.v == 0; }
    virtual void MoveAnnotationOffset(SDimension16 shown, SInt16 dh, SInt16 dv);
    virtual bool PointInAnnotation(SDimension16 shown, Point p, Rect& box);
    virtual void SetAnnotationPosition(SInt32 position);
    virtual void SetAnnotatable(bool on) { fAnnotatable = on; }
    // The stored offset, in 1/256 of the frame.
    Point GetStoredAnnotationOffset() const { return fAnnotationOffset; }

    // Gate link.
    virtual FGate* GetGate() { return fGate; }
    virtual void SetGate(FGate* gate) { fGate = gate; }
    virtual void SetTempAnnoSize(SInt16 width, SInt16 height);

    // Pinned outline drawing.
    virtual void DrawOffsetLine();
    virtual Point FindPinnedPoint(Point p);
    virtual void MovePinned(Point p);
    virtual void DrawPinned(Point p1, Point p2);
    // The part of the segment inside the frame; false when none is.
    virtual bool GetPinned(Point p1, Point p2, Point& out1, Point& out2);
    // Where the line p1-p2 meets a frame edge (0, 1: v = value; 2, 3:
    // h = value); (15000, 15000) when parallel.
    virtual Point FindIntersection(Point p1, Point p2, SInt16 edge, SInt16 value);

protected:
    void Init();
    // The frame's pixel size.
    SDimension16 FrameSize() const;
    // A box (offset Mac points) that holds the whole framed outline; Hit
    // tests it before building a region.
    virtual Rect OutlineHitBox();

    FGate* fGate = nullptr;
    ScalePointSet fPoints;
    bool fColorDefined = false;
    bool fColorOverridden = false;
    Point fAnnotationOffset{0, 0};
    bool fAnnotatable = true;
    SInt16 fTempAnnoWidth = 20;
    SInt16 fTempAnnoHeight = 12;
};

// The fixed-vertex kinds live in their own files; the gates reach them
// through this header.
#include "SClass/ObjectDrawing/ObEllipse.h"
#include "SClass/ObjectDrawing/ObPoly4.h"
#include "SClass/ObjectDrawing/ObRangeMarker.h"
