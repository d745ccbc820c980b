#pragma once
// The vertex container of polygon-shaped drawing objects: vertices kept in
// the scale coordinates of the graph's two parameters. So far the storage
// and the accessors that the stored forms need.
#include "Platform/Toolbox/MacTypes.h"

#include <memory>

struct FloatPoint {
    float x;
    float y;
};
static_assert(sizeof(FloatPoint) == 8);

class ScalePointSet {
public:
    ScalePointSet() = default;
    ScalePointSet(const ScalePointSet& other);
    ScalePointSet& operator=(const ScalePointSet&) = delete;
    virtual ~ScalePointSet() = default;

    virtual SInt32 GetCount() const { return fNVertices; }
    // The stored scale points, GetCount() of them (null when there are none).
    const FloatPoint* GetPoints() const { return fPoints.get(); }
    virtual FloatPoint GetScalePoint(SInt32 index) const;

    // Replaces the vertices; with resize false the count stays and at most
    // that many points are taken.
    virtual void SetScalePoints(const FloatPoint* points, SInt32 count, bool resize);

    virtual void SetRawComputationalOffset(SInt16 h, SInt16 v)
    {
        fOffsetH = h;
        fOffsetV = v;
    }
    virtual void GetRawComputationalOffset(SInt16& h, SInt16& v) const
    {
        h = fOffsetH;
        v = fOffsetV;
    }
    virtual void GetScalers(float& x, float& y) const
    {
        x = fScaleX;
        y = fScaleY;
    }
    virtual void SetScalers(float x, float y)
    {
        fScaleX = x;
        fScaleY = y;
    }

private:
    SInt32 fNVertices = 0;
    std::unique_ptr<FloatPoint[]> fPoints;
    SInt16 fOffsetH = 0;
    SInt16 fOffsetV = 0;
    float fScaleX = 1.0f;
    float fScaleY = 1.0f;
};
