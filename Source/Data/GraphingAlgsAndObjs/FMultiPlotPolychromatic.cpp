// The polychromatic plot: dots coloured from up to three further
// parameters, one per colour channel, keeping in every cell of the plot only
// the dot whose colour has the highest channel priority.
#include "Source/Data/GraphingAlgsAndObjs/FMultiPlot.h"

#include "Platform/Framework/LException.h"
#include "SClass/ListsAndIterators/StPtrTNoCheck.h"
#include "SClass/MemoryMgmt/SPurgeableObject.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Data/GraphingAlgsAndObjs/PolychromaticColorMaps.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "SClass/Utilities/Pic.h"

#include <algorithm>
#include <array>
#include <memory>

namespace {

constexpr SInt32 kCells = 256;

// The best dot found so far for one cell; color and priority mean something only once occupied is
// set.
struct moodyPixel {
    RGBColor color;
    double priority;
    UInt8 occupied;
};

}  // namespace

// A weighted sum of the channel values, so black scores 0. With priorities 1, 2 and 0, a color of
// red 100, green 50, blue 900 scores 200. Without a specification every color ties at 0.
double FMultiPlot::MoodyPriority(const RGBColor& color) const
{
    if (fSpec == nullptr) return 0.0;
    return color.red * fSpec->GetPCPlotParameter(0).priority + color.green * fSpec->GetPCPlotParameter(1).priority +
           color.blue * fSpec->GetPCPlotParameter(2).priority;
}

// Works in two passes: the first visits the events and leaves one winner in each cell, the second
// paints the winners. Nothing can be drawn during the first pass, because a later event may still
// take the cell.
PicList* FMultiPlot::MoodyPlot(SInt64 eventsToDisplay)
{
    StPtrTNoCheck<GParameter*> parms;
    GetParmList(parms, true);
    if (!TwoLoadedParameters(parms)) return nullptr;
    FSample* sample = parms[0]->GetSample();
    StObjectLocker lock(sample);
    fPlotRect = Rect{0, 0, kCells, kCells};
    // The smaller count keeps every event index valid for both axis parameters.
    const SInt32 events = std::min(parms[0]->GetNumEvents(), parms[1]->GetNumEvents());
    if (events <= 0) return NewPlotList(fPlotRect, "NoDots Pict", nullptr);

    // Rows of channels without a parameter stay 0.
    SMatrix<unsigned short> generated(3, 256);
    GParameter* channels[3];
    GeneratePolychromaticColorMaps(fSpec, sample, generated, channels);
    std::array<std::array<UInt16, 256>, 3> maps;
    for (SInt32 c = 0; c < 3; ++c)
        for (SInt32 b = 0; b < 256; ++b) maps[size_t(c)][size_t(b)] = generated.Cell(c, b);
    // Dropping a channel that is unloaded or too short keeps GetByte(i) below within its events;
    // that color component then stays 0.
    for (GParameter*& channel : channels)
        if (channel != nullptr && (!channel->IsLoaded() || channel->GetNumEvents() < events)) channel = nullptr;
    const SInt64 target = DotTarget(eventsToDisplay, events);

    // Cells of every position 0..255 can reach (cell size at least 1).
    StPtrTNoCheck<moodyPixel> cells(kCells * kCells, true);
    ThrowIfNil_(cells.Get());

    Rect r = fPlotRect;
    auto pic = std::make_unique<Pic>("Moody Pict");
    SInt64 examined = 0;
    SInt64 onAxis = 0;
    {
        // The group is declared after the recording, so it closes first when the block ends, and
        // both are closed before the picture is handed on.
        StPicOpen recording(pic.get(), r);
        StPicGroup group(true);
        sPicGraph.PenNormal();
        const RGBColor black{0, 0, 0};
        sPicGraph.RGBForeColor(&black);
        const DotStyle style = DotStyleFor(kCells, kCells);
        const SInt32 l = style.factor;
        const SInt32 dot = style.width;

        examined = VisitDrawnEvents(parms, events, target, kCells, kCells, [&](SInt32 i, SInt32 u, SInt32 v) {
            // A transformed position may fall outside the plot square.
            u = std::clamp<SInt32>(u, 0, kCells - 1);
            v = std::clamp<SInt32>(v, 0, kCells - 1);
            // With factor 4, position (130, 9) gives column 32 and row 2, stored at 2 + 32 * 256 =
            // 8194. The drawing loop must use the same formula.
            const SInt32 k = u / l, m = v / l;
            // Counted before the priority contest, so dots that lose their cell count too.
            if (k == 0 || m == 0) ++onAxis;
            RGBColor color{0, 0, 0};
            UInt16* components[3] = {&color.red, &color.green, &color.blue};
            for (SInt32 c = 0; c < 3; ++c)
                if (channels[c] != nullptr)
                    *components[c] = maps[size_t(c)][std::clamp<SInt32>(channels[c]->GetByte(i), 0, 255)];
            moodyPixel& cell = cells[m + k * kCells];
            const double priority = MoodyPriority(color);
            // On equal priority the earlier dot stays. The return ends only this event's callback.
            if (cell.occupied && !(priority > cell.priority)) return;
            cell.color = color;
            cell.priority = priority;
            cell.occupied = 1;
        });

        // Stepping by the factor visits each cell once: x = 128, y = 8 leads back to index 8194.
        for (SInt32 x = 0; x < kCells; x += l)
            for (SInt32 y = 0; y < kCells; y += l) {
                const moodyPixel& cell = cells[y / l + (x / l) * kCells];
                if (!cell.occupied) continue;
                sPicGraph.RGBForeColor(&cell.color);
                // Plot positions grow upwards but picture coordinates downwards: y = 8 with a dot
                // of 4 puts the top at 244.
                DrawDot(r.left + x, r.bottom - y - dot, dot, dot, style.filled);
            }
        // DotStyleFor may have changed the pen for pen-point dots.
        sPicGraph.PenSize(1, 1);
    }
    // With no events examined the fraction is 0, which avoids dividing by zero.
    fFractionOnAxes = examined > 0 ? static_cast<float>(static_cast<double>(onAxis) / static_cast<double>(examined))
                                   : 0.0f;
    // Until this release, the unique_ptr frees the picture if anything above throws.
    return NewPlotList(fPlotRect, "MoodyPlot Parentpic", pic.release());
}
