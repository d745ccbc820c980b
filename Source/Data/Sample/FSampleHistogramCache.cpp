// The sample's cache of one-parameter histograms per population, and the
// style of a control population drawn over another graph.
#include "Source/Data/Sample/FSample.h"

#include "Source/Data/Gates/GateMaskManager.h"
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"
#include "Source/Data/GraphingAlgsAndObjs/SLayoutOptionRec.h"
#include "Source/Data/Sample/FCalcDimMgr.h"
#include "Source/Data/Sample/ISampleWorkspace.h"

#include <algorithm>

namespace {

// Populations smaller than this are drawn from the whole sample.
constexpr SInt32 kMinimumPopulationEvents = 50;
// Cells are found by population and parameter alone, so all histograms of the cache share this
// resolution.
constexpr SInt32 kParmHistogramBuckets = 256;

}  // namespace

// The position of a path is also its row in fHistograms. Row 0 belongs to the empty path, which
// means the whole sample; before the first GetParmHistogram even that is absent and gives -1.
SInt32 FSample::HistogramRowOfPath(const SString& path) const
{
    for (SInt32 i = 0; i < fHistogramPaths.GetCount(); ++i)
        if (fHistogramPaths[i]->IsEqual(path))
            return i;
    return -1;
}

// The cache keeps ownership of the returned histogram, so callers must not delete it or hold it
// across InvalidatePopulation or ClearHistogramCache. Null means an index out of range, or a
// parameter or population mask that could not be had.
GHistogram* FSample::GetParmHistogram(SInt32 parameterIndex, SString populationPath)
{
    if (fHistogramPaths.GetCount() == 0)
        fHistogramPaths.InsertItemAt(0, SString());
    if (parameterIndex < 0 || parameterIndex >= GetNParms())
        return nullptr;
    fHistograms.ExpandTo(std::max(fHistograms.GetUsedRows(), fHistogramPaths.GetCount()), GetNParms());

    SInt32 row = 0;
    SInt32 count = 0;
    // A path that names no population of the sample draws the whole sample.
    const bool found =
        !populationPath.IsEmpty() && fOwner != nullptr && fOwner->OwnerPopulation(populationPath, count, nullptr);
    if (found) {
        row = HistogramRowOfPath(populationPath);
        if (row <= 0) {
            row = fHistogramPaths.GetCount();
            fHistogramPaths.InsertItemAt(row, populationPath);
        }
        // Tested on every call with the present count: 49 events give row 0, 50 give the
        // population's own row. The path stays listed either way, so its row is ready if the
        // population grows.
        if (count < kMinimumPopulationEvents)
            row = 0;
    }

    if (fHistograms.Cell(row, parameterIndex) == nullptr) {
        GParameter* parameter = GetParm(static_cast<SInt16>(parameterIndex), true);
        if (parameter == nullptr)
            return nullptr;
        // The mask is asked for only here: a cached histogram needs none.
        SInt32 populationMask = -1;
        // A row other than 0 means the population was found above, which required fOwner, so the
        // pointer is not tested again. Row 0 keeps -1, the mask for every event.
        if (row != 0 && !fOwner->OwnerPopulation(populationPath, count, &populationMask))
            return nullptr;
        StMask mask(populationMask);
        auto* histogram =
            new GHistogram(parameter, GetGateMgr(), mask.Get(), kParmHistogramBuckets, 0, -1, false, false);
        // Stored only once built, so an exception from the constructor leaves the cell null and
        // the next request tries again.
        fHistograms.Cell(row, parameterIndex) = histogram;
    }
    return fHistograms.Cell(row, parameterIndex);
}

void FSample::InvalidatePopulation(const SString& populationPath)
{
    // The population's events may have changed under the whole-sample cache.
    GHistogram::ReleasePersistentHistogram();
    const SInt32 row = HistogramRowOfPath(populationPath);
    // The whole-sample row is left alone here, and a population never asked for has no row to
    // empty.
    if (row <= 0 || row >= fHistograms.GetUsedRows())
        return;
    // The path itself stays listed: removing it would shift the later paths away from their rows.
    for (SInt32 column = 0; column < fHistograms.GetUsedColumns(); ++column) {
        delete fHistograms.Cell(row, column);
        fHistograms.Cell(row, column) = nullptr;
    }
}

// Empties the whole-sample row as well. The cells must become null, since GetParmHistogram takes
// any other value for a finished histogram.
void FSample::ClearHistogramCache()
{
    for (SInt32 row = 0; row < fHistograms.GetUsedRows(); ++row)
        for (SInt32 column = 0; column < fHistograms.GetUsedColumns(); ++column) {
            delete fHistograms.Cell(row, column);
            fHistograms.Cell(row, column) = nullptr;
        }
}

// Unlike ClearHistogramCache this leaves the old pointers in the cells, so the table must not be
// read afterwards.
FSample::HistogramCacheOwner::~HistogramCacheOwner()
{
    for (SInt32 row = 0; row < cache->GetUsedRows(); ++row)
        for (SInt32 column = 0; column < cache->GetUsedColumns(); ++column)
            delete cache->Cell(row, column);
}

// Gives a full-strength blue line, at 16 bits a colour, with the fill turned off. Fields not set
// here keep the caller's values.
void FSample::FillOptionsForControl(SLayoutOptionRec& options)
{
    options.overlay = 1;
    options.layer = 1;
    options.layerCount = 2;
    options.lineColor = RGBColor{0, 0, 0xFFFF};
    options.fillColor = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
    options.filled = 0;
    options.penWidth = 1;
    options.dashLength = 0;
    options.timeStart = 0.0f;
    options.timeEnd = 1.0f;
    options.showFlags = 0;
    options.offset3D = 0;
    options.offsetOverlay = 0;
    options.automaticY = 0;
    options.angle = 0.0f;
    options.scale = 0.0f;
    options.remaining = 0.0f;
    options.xOffset = 0.0f;
    options.yOffset = 0.0f;
}

// The answer goes with the compensator now set, so it can change after SetCompensatorID.
bool FSample::HasBackgroundInfo() { return FCalcDimMgr::HasBackgroundInfo(GetCompensatorID()); }
