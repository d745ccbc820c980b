/*
 * Fills one row of 256 intensities per colour channel, spreading a parameter's distribution over
 * the display values. The background colour first fixes a floor shared by all three channels. Each
 * channel then resolves its parameter, takes that parameter's histogram for the source path, and
 * maps every display value through either a cumulative curve or a straight ramp between
 * percentiles. A channel that drops out early leaves its row untouched, so the caller must have
 * set up the matrix beforehand.
 */
#include "Source/Data/GraphingAlgsAndObjs/PolychromaticColorMaps.h"

#include "SClass/Strings/SString.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"

#include <cmath>
#include <memory>

namespace {

constexpr SInt32 kColorMapEntries = 256;
// All buckets of a histogram, for the cumulative curves.
constexpr SInt32 kColorMapAllBuckets = 99999999;

// trunc(x x 65535) as a 16-bit component.
unsigned short ColorMapComponent(float fraction)
{
    const SInt32 v = static_cast<SInt32>(static_cast<double>(fraction) * 65535.0);
    // Rounding can carry 0.9 plus the 0.1 floor just past one; without the cap, 65536 would wrap
    // to 0 and turn the brightest entry black.
    return static_cast<unsigned short>(v > 65535 ? 65535 : v);
}

}  // namespace

void GeneratePolychromaticColorMaps(GraphSpec* spec, FSample* sample, SMatrix<unsigned short>& maps,
                                    GParameter** parms)
{
    // Cleared before the early return, so the caller can read all three entries even when spec or
    // sample is null.
    for (SInt32 c = 0; c < 3; ++c) parms[c] = nullptr;
    if (spec == nullptr || sample == nullptr) return;

    // A light background keeps the darkest colours; a dark one starts at 10 %
    // so that the dimmest events still show.
    RGBColor background = spec->GetBackColor();
    const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF}, black{0, 0, 0};
    if (background.red == gColorOfNoFill.red && background.green == gColorOfNoFill.green &&
        background.blue == gColorOfNoFill.blue)
        background = white;
    const SInt32 d = ColorDistance(background, black);
    const SInt32 full = ColorDistance(white, black);
    const float floor = static_cast<double>(d) >= 0.33 * full ? 0.0f : 0.1f;

    const SString sourcePath(spec->GetPCPlotSourcePath());

    for (SInt32 c = 0; c < 3; ++c) {
        const PCPlotParameter& setup = spec->GetPCPlotParameter(c);
        const SInt32 kind = setup.scalingType;
        if (kind > 0) parms[c] = sample->FindParmByDescriptor(setup.name, true, true);
        if (parms[c] == nullptr) continue;
        // A kind above 6 still reports its parameter but gets no row.
        if (kind > kPCScalingClusteredReversed) continue;

        GHistogram* h = sample->GetParmHistogram(sample->FindParmIndex(parms[c]), sourcePath);
        if (h == nullptr) continue;
        const float resolution = static_cast<float>(h->GetResolution());
        // Percentile channels are rescaled to the 256 display values: channel 512 at resolution
        // 1024 becomes 128.
        const float hi = h->ChannelPercentile(99.0f, false) / resolution * 256.0f;
        const float lo = h->ChannelPercentile(1.0f, false) / resolution * 256.0f;

        // Owns the cumulative curve for this channel; it stays null for the uniform kinds, which
        // use only lo and hi.
        std::unique_ptr<GHistogram> curve;
        float total = 0.0f;
        if (kind == kPCScalingPercentile || kind == kPCScalingPercentileReversed) {
            curve.reset(h->CDF(0, kColorMapAllBuckets));
            total = static_cast<float>(h->GetTotal());
        } else if (kind == kPCScalingClustered || kind == kPCScalingClusteredReversed) {
            std::unique_ptr<GHistogram> profile(h->InvertHistogramLog(3.0f));
            profile->Chop(static_cast<SInt32>(h->ChannelPercentile(1.0f, false)),
                          static_cast<SInt32>(h->ChannelPercentile(99.0f, false)));
            curve.reset(profile->CDFSmooth(0, kColorMapAllBuckets));
            // The total comes from the curve's own last entry, because the inverted and chopped
            // profile no longer sums to the histogram's event count.
            total = curve->EventsAtSmoothed(kColorMapEntries - 1);
        }

        for (SInt32 j = 0; j < kColorMapEntries; ++j) {
            unsigned short value = 0;
            switch (kind) {
            case kPCScalingPercentile:
            case kPCScalingPercentileReversed:
            case kPCScalingClustered:
            case kPCScalingClusteredReversed: {
                // Nothing to spread over: the channel stays dark.
                if (!(total > 0.0f)) break;
                const float below = kind <= kPCScalingPercentileReversed ? static_cast<float>(curve->EventsAt(j))
                                                                        : curve->EventsAtSmoothed(j);
                const bool reversed = kind == kPCScalingPercentileReversed || kind == kPCScalingClusteredReversed;
                // With 250 of 1000 events below, forward gives 0.225 and reversed 0.675, before
                // the floor.
                const float f = 0.9f * (reversed ? total - below : below) / total;
                value = ColorMapComponent(f + floor);
                break;
            }
            case kPCScalingUniform:
            case kPCScalingUniformReversed: {
                const float jf = static_cast<float>(j);
                float o = kind == kPCScalingUniform ? (jf - lo) / (hi - lo) : (hi - jf) / (hi - lo);
                // When hi equals lo, the division yields NaN at that value and infinities
                // elsewhere; NaN becomes 0 here and the clamps turn the ramp into a step.
                if (o < 0.0f || std::isnan(o)) o = 0.0f;
                if (o > 1.0f) o = 1.0f;
                value = ColorMapComponent(floor + 0.9f * o);
                break;
            }
            default:
                break;
            }
            maps.Cell(c, j) = value;
        }
    }
}
