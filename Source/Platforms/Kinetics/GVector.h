#pragma once
// A curve of at most 4096 real values ("bins"), created zeroed. Minimal
// until the kinetics platform brings the rest of it (missing flags, the
// smoothed copy, statistics and plots).
#include "Platform/Toolbox/MacTypes.h"

class Pic;
struct SLayoutOptionRec;

#include <algorithm>
#include <vector>

class GVector {
public:
    static constexpr SInt32 kMaxItems = 4096;

    explicit GVector(SInt32 n) : fItems(static_cast<size_t>(std::clamp<SInt32>(n, 0, kMaxItems)), 0.0f) {}
    virtual ~GVector() = default;

    SInt32 GetNItems() const { return static_cast<SInt32>(fItems.size()); }
    // 0 outside the vector; a value set outside is ignored.
    float GetItem(SInt32 i) const { return i >= 0 && i < GetNItems() ? fItems[static_cast<size_t>(i)] : 0.0f; }
    void SetItem(SInt32 i, float value)
    {
        if (i >= 0 && i < GetNItems())
            fItems[static_cast<size_t>(i)] = value;
    }

    // Smooths the values in place; algorithm 1 is Gaussian, width 1..100.
    void Smooth(UInt8 algorithm, SInt16 width);
    // A picture of the values as a curve about the middle of frame, scaled
    // to the largest magnitude; the caller owns it.
    Pic* PlotDifference(Rect frame, SLayoutOptionRec* options) const;

protected:
    std::vector<float> fItems;
};
