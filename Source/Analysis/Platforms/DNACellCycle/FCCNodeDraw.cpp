// The cell-cycle node's graph pictures: the fitted models over the
// histogram, the per-phase statistic on its own axis, and the Y scale that
// fits the model histogram.
#include "Source/Analysis/Platforms/DNACellCycle/FCCNode.h"

#include "SClass/Utilities/SPicGraphics.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Data/GraphingAlgsAndObjs/FMultiPlot.h"
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"
#include "Source/Analysis/Platforms/DNACellCycle/CCModels.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Sample/FSample.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr RGBColor kCCPhaseStatColor = {10000, 20000, 32000};
constexpr SInt16 kCCPhaseSymbolSize = 3;

SInt16 CCDrawCoordinate(double value)
{
    return SInt16(std::clamp(std::floor(value + 0.5), -32767.0, 32767.0));
}

}  // namespace

void FCCNode::DrawItems(GraphSpec* spec, SInt16 which, Rect& frame, bool a, bool b, bool baseOnly, SInt16 c)
{
    FGraphNode::DrawItems(spec, which, frame, a, b, baseOnly, c);
    if (baseOnly || spec == nullptr) return;
    CalcModels();
    GHistogram* histogram = fModels.histogram;
    if (histogram == nullptr) return;
    float yMin = 0.0f, yMax = 0.0f;
    spec->GetYAxisLimits(yMin, yMax);
    const SDimension16 size{SInt16(frame.right - frame.left), SInt16(frame.bottom - frame.top)};
    const float buckets = float(histogram->GetNBuckets());
    for (SInt32 m = 0; m < fModels.nModels; ++m)
        if (CCModel* model = fModels.models[m])
            model->Draw(size, 0.0f, buckets, yMin, yMax, histogram, (fFeatures & kCCDrawComponents) != 0,
                        (fFeatures & kCCDrawSum) != 0, (fFeatures & kCCFillModels) != 0);
    if (OverlayLineGraph() && ValidModelExists()) DrawPhaseStatistic(size);
}

void FCCNode::DrawPhaseStatistic(SDimension16 size, const RGBColor* lineColour)
{
    SInt16 count = 0;
    FloatPoint* points = nullptr;
    double min = 0.0, range = 0.0;
    GetPhaseStats(count, points, min, range);
    if (count <= 0 || points == nullptr) return;

    // The ±1 start keeps the axis open when every value is the same.
    double low = double(points[0].y) - 1.0, high = double(points[0].y) + 1.0;
    for (SInt16 i = 0; i < count; ++i) {
        low = std::min(low, double(points[i].y));
        high = std::max(high, double(points[i].y));
    }
    const double margin = 0.1 * (high - low);
    SetAltYInfo(low - margin, high + margin, GetPresentableStat());
    // Points go on the axis just labelled, never on a stale or empty one.
    GetPhaseStats(count, points, min, range);

    const double width = size.width, height = size.height;
    auto at = [&](SInt16 i) {
        return Point{CCDrawCoordinate(height - (double(points[i].y) - min) / range * height),
                     CCDrawCoordinate(width * double(points[i].x))};
    };
    sPicGraph.PenNormal();
    sPicGraph.RGBForeColor(lineColour != nullptr ? lineColour : &kCCPhaseStatColor);
    const Point first = at(0);
    sPicGraph.MoveTo(first.h, first.v);
    for (SInt16 i = 1; i < count; ++i) {
        const Point p = at(i);
        sPicGraph.LineTo(p.h, p.v);
    }
    const SymbolInfoRec symbol{2, kCCPhaseSymbolSize, 0, kCCPhaseStatColor};
    for (SInt16 i = 0; i < count; ++i) FGraphMaker::DrawSymbolAt(at(i), symbol);
}

void FCCNode::SetLimits(GraphSpec* spec)
{
    if (spec == nullptr) return;
    float yMin = 0.0f, yMax = 0.0f;
    spec->GetYAxisLimits(yMin, yMax);
    bool autoX = false, autoY = false;
    spec->GetAutoScaling(autoX, autoY);
    if (!autoY && yMax != 0.0f) return;
    CalcModels();
    GHistogram* histogram = fModels.histogram;
    float height = histogram != nullptr ? histogram->CentralPeakHeight() : 0.0f;
    if (height == 0.0f) height = 1.0f;
    // The real bucket ratio: as before for 256, 512 and 1024 buckets, right
    // for other counts.
    const float ratio = histogram != nullptr ? float(histogram->GetNBuckets()) / 256.0f : 1.0f;
    spec->SetYAxisLimits(yMin, GHistogram::GetScalerFactor() * height * ratio, true);
}

GParameter* FCCNode::GetGraphParameter(SInt32 index, bool load, GraphSpec* spec)
{
    GParameter* p = FGraphNode::GetGraphParameter(index, load, spec);
    return index == 0 && FitsLinearValues(p) ? LinearStandIn(p, load) : p;
}

GParameter* FCCNode::LinearStandIn(GParameter* x, bool load)
{
    const SInt32 range = SInt32(x->GetDataRange(true));
    const double top = x->ChannelToScaleF(float(range));
    if (range <= 1 || !(top > 0.0) || !std::isfinite(top)) return x;
    if (fLinearX == nullptr || fLinearOf != x) {
        ReleaseLinearStandIn();
        fLinearX = new GParameter(x->Name(), x->Stain(), x->GetSample());
        fLinearX->SetDataLength(16);
        fLinearX->SetAxisValues(0, 0.0, 0.0f, range);
        // Scale values as the parameter's own: channel / gain.
        fLinearX->SetGain(float(double(range) / top));
        fLinearOf = x;
    }
    if (load && !fLinearX->IsLoaded() && x->IsLoaded()) {
        const SInt32 n = x->GetNumEvents();
        fLinearX->CreateDataArray(n);
        const double perChannel = double(range) / top;
        for (SInt32 e = 0; e < n; ++e) {
            // Each event somewhere in its channel's interval, as the
            // parameter's own dithering places it; the events beyond the
            // scale stay piled up in the top channel, as in the fit.
            const SInt32 channel = x->GetShort(e);
            const double value = x->ChannelToScale(channel, true, true, e);
            const double linear = channel >= range - 1 ? double(range - 1) : value * perChannel;
            fLinearX->SetShort(e, UInt16(std::clamp(linear, 0.0, double(range - 1))));
        }
    }
    return fLinearX;
}

void FCCNode::ReleaseLinearStandIn()
{
    delete fLinearX;
    fLinearX = nullptr;
    fLinearOf = nullptr;
}
