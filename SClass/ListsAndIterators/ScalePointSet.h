#pragma once
// The vertex container of polygon-shaped drawing objects (polygons,
// ellipses, four-point polygons, range markers). Vertices are kept in the
// scale coordinates of the graph's two parameters, so a gate shows at the
// same data values on graphs of any size and scaling; the other systems are
// computed on demand:
//   unit   fractions 0..1 of the frame, y upwards
//   raw    the 256-step grid over the frame, v upwards
//   Mac    pixels of a W x H frame, origin top-left, v downwards
// and the "offset" forms add the temporary computational offset of a drag.
#include "Platform/PowerPlant/PP_Types.h"
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/ListsAndIterators/FloatPoint.h"

class ScaleConversion;
class LStream;
class SHandleStream;


// Adds dh to h and dv to v; returns the point.
Point OffsetPt(Point& pt, SInt16 dh, SInt16 dv);

class ScalePointSet {
public:
    ScalePointSet();
    // Two zero vertices in a frame of the given size.
    explicit ScalePointSet(SDimension16 frame);
    // Copies vertices, frame, offset and scalers; never the converters.
    ScalePointSet(const ScalePointSet& other);
    // The binary form PutSelf writes; raises err_BadStreamData for a count
    // the stream cannot hold.
    explicit ScalePointSet(SHandleStream& stream);
    ScalePointSet& operator=(const ScalePointSet&) = delete;
    virtual ~ScalePointSet();

    virtual void PutSelf(LStream& stream) const;

    // ---- vertices --------------------------------------------------------------
    virtual void SetUnitPoint(SInt32 index, FloatPoint unit);
    virtual FloatPoint GetUnitPoint(SInt32 index) const;
    // Frame pixels per raw unit, x and y.
    virtual void GetMacPtScaling(float& x, float& y) const;
    virtual void SetMacPoint(SInt32 index, Point pt);
    virtual void SetMacPoint(SInt32 index, SInt16 h, SInt16 v);
    virtual void SetMacPoints(const Point* pts, SInt32 n);
    virtual Point GetMacPoint(SInt32 index) const;
    virtual Point GetOffsetMacPoint(SInt32 index) const;
    virtual Point GetOffsetMacPoint(SInt32 index, SInt16 dh, SInt16 dv) const;
    virtual void SetRawPoint(SInt32 index, Point pt);
    virtual void SetRawPoint(SInt32 index, SInt16 h, SInt16 v);
    virtual void SetRawPoints(const Point* pts, SInt32 n);
    virtual Point GetRawPoint(SInt32 index) const;
    virtual Point GetOffsetRawPoint(SInt32 index) const;
    virtual void SetScalePoint(SInt32 index, FloatPoint pt);
    // Range gates keep their two ends as points 0 and 1 (x only).
    virtual void SetRange(double a, double b);
    virtual void GetRange(double& low, double& high) const;
    virtual void GetChannelRange(SInt16& low, SInt16& high) const;
    // Replaces the vertices by n points (the count follows n); without
    // mayResize n must not exceed the count. True when anything changed.
    virtual bool SetScalePoints(const FloatPoint* pts, SInt32 n, bool mayResize);
    virtual FloatPoint GetScalePoint(SInt32 index) const;
    virtual FloatPoint GetOffsetScalePoint(SInt32 index) const;

    // ---- frame, offset, scalers ---------------------------------------------------
    virtual void SetRawComputationalOffset(SInt16 h, SInt16 v);
    virtual void GetRawComputationalOffset(SInt16& h, SInt16& v) const;
    virtual void GetMacComputationalOffset(SInt16& h, SInt16& v) const;
    virtual void GetScalers(float& x, float& y) const;
    virtual void SetScalers(float x, float y);
    // Makes the computational offset part of the vertices.
    virtual void ImbueComputationalOffset();
    virtual void SetFrameSize(SDimension16 frame);
    virtual void GetFrameSize(SDimension16& frame) const;

    // ---- geometry ----------------------------------------------------------------
    virtual bool IsRectangular();
    virtual SInt32 GetCount() const;
    // Makes the set the axis-parallel rectangle spanned by a and b, keeping
    // each index's corner role.
    virtual void SetFourFromTwoMacPoints(Point a, Point b);
    virtual void Transpose();
    // The first vertex whose offset Mac point is within 2 pixels of pt; -1.
    virtual SInt32 PointToHandleIndex(Point pt);
    virtual Point Center() const;
    virtual FloatPoint ScaleCenter() const;
    virtual void Grow(SInt16 by);
    virtual Rect EnclosingMacRect();
    virtual void Move(SInt16 dh, SInt16 dv);
    virtual void MoveRaw(SInt16 dh, SInt16 dv);

    // ---- storage ------------------------------------------------------------------
    // The stored scale points, GetCount() of them (null when there are none).
    virtual const FloatPoint* GetBlock() const;
    const FloatPoint* GetPoints() const { return fVertices; }
    virtual void CreateBuffer(const void* src, SInt32 n);
    virtual void CreateBuffer(SInt32 n);
    virtual void AddVertex(float x, float y);
    // Grows to n (> count) vertices; the new ones are (0, 0).
    virtual void IncreaseCount(SInt32 n);
    // Adopts both (either may be null), deleting those held.
    virtual void SetConverters(ScaleConversion* x, ScaleConversion* y);
    virtual void GetConverters(ScaleConversion*& x, ScaleConversion*& y) const;
    // A new handle (the caller's): the count, then the points, host order.
    virtual Handle GetVertexInfo();
    // Restores a GetVertexInfo snapshot; a handle whose size is not
    // 4 + 8 x its count is ignored.
    virtual void SetVertexInfo(Handle info);

private:
    void ReleaseBuffer();
    // Grows to n vertices when shorter, then sets the first n with set.
    void SetPointsWith(const Point* pts, SInt32 n, void (ScalePointSet::*set)(SInt32, Point));
    FloatPoint UnitToScale(FloatPoint unit) const;

    SInt32 fNVertices = 0;
    FloatPoint* fVertices = nullptr;
    SDimension16 fFrame = {256, 256};
    SInt16 fOffsetH = 0;
    SInt16 fOffsetV = 0;
    float fScaleX = 1.0f;
    float fScaleY = 1.0f;
    ScaleConversion* fXConverter = nullptr;
    ScaleConversion* fYConverter = nullptr;
};
