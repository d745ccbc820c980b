#include "SClass/ListsAndIterators/ScalePointSet.h"

#include "Source/HighLevelAppObjects/FErrMgr.h"

#include <algorithm>

ScalePointSet::ScalePointSet(const ScalePointSet& other)
    : fNVertices(other.fNVertices), fOffsetH(other.fOffsetH), fOffsetV(other.fOffsetV),
      fScaleX(other.fScaleX), fScaleY(other.fScaleY)
{
    if (fNVertices > 0) {
        fPoints = std::make_unique<FloatPoint[]>(fNVertices);
        std::copy_n(other.fPoints.get(), fNVertices, fPoints.get());
    }
}

FloatPoint ScalePointSet::GetScalePoint(SInt32 index) const
{
    Assert_(index < fNVertices);
    return fPoints[index];
}

void ScalePointSet::SetScalePoints(const FloatPoint* points, SInt32 count, bool resize)
{
    if (resize) {
        if (count != fNVertices) {
            fPoints = count > 0 ? std::make_unique<FloatPoint[]>(count) : nullptr;
            fNVertices = std::max<SInt32>(count, 0);
        }
    } else {
        AssertMsg_(count <= fNVertices, "inNPts <= fNVertices");
    }
    if (count > 0)
        std::copy_n(points, count, fPoints.get());
}
