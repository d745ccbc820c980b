// The sample's cache of one-parameter histograms per population, and the
// style of a control population drawn over another graph.
#include "Source/Sample/FSample.h"

#include "Source/Gates/GatePopulationAccess.h"
#include "Source/GraphingAlgsAndObjs/GHistogram.h"
#include "Source/GraphingAlgsAndObjs/SLayoutOptionRec.h"
#include "Source/Platforms/Compensation/FCalcDimMgr.h"

SInt32 FSample::HistogramRowOfPath(const SString& path) const
{
    for (SInt32 i = 0; i < fHistogramPaths.GetCount(); ++i)
        if (fHistogramPaths[i]->IsEqual(path))
            return i;
    return -1;
}

void FSample::InvalidatePopulation(FAnalysisNode* node)
{
    if (node == nullptr)
        return;
    // The population's events may have changed under the whole-sample cache.
    GHistogram::ReleasePersistentHistogram();
    SString path;
    GatePopulationAccess::Get().PopulationPath(node, path);
    const SInt32 row = HistogramRowOfPath(path);
    if (row <= 0 || row >= fHistograms.GetUsedRows())
        return;
    for (SInt32 column = 0; column < fHistograms.GetUsedColumns(); ++column) {
        delete fHistograms.Cell(row, column);
        fHistograms.Cell(row, column) = nullptr;
    }
}

void FSample::ClearHistogramCache()
{
    for (SInt32 row = 0; row < fHistograms.GetUsedRows(); ++row)
        for (SInt32 column = 0; column < fHistograms.GetUsedColumns(); ++column) {
            delete fHistograms.Cell(row, column);
            fHistograms.Cell(row, column) = nullptr;
        }
}

FSample::HistogramCacheOwner::~HistogramCacheOwner()
{
    for (SInt32 row = 0; row < cache->GetUsedRows(); ++row)
        for (SInt32 column = 0; column < cache->GetUsedColumns(); ++column)
            delete cache->Cell(row, column);
}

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

bool FSample::HasBackgroundInfo() { return FCalcDimMgr::HasBackgroundInfo(GetCompensatorID()); }
