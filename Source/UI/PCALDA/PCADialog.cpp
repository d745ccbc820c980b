// The principal-component tool: the components of a population's events
// over the chosen parameters, their table and eigen plot, and derived
// parameters of the sample made of the first components.
#include "Source/UI/PCALDA/PCADialog.h"

#include "Platform/Framework/LException.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LStdControl.h"
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/MemoryMgmt/SPurgeableObject.h"
#include "SClass/Utilities/Pic.h"
#include "Source/Data/Gates/GateMaskManager.h"
#include "Source/Data/PCALDA/EigenPlot.h"
#include "Source/Data/PCALDA/PCA.h"
#include "Source/Data/PCALDA/PopulationEvents.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace {

// Turns one population's events into principal components and, on request, into derived parameters
// of its sample. Compute reads the selected parameters of the gated events into fData, solves for
// the eigenvalues and eigenvectors, then has DisplayMatrix and CreateGraphic show them; Create
// later projects the same population's events on the stored eigenvectors to find each new
// parameter's range. The base class decides when each step runs and holds the selection, the base
// name and the component count that all steps read. fPopulation and fSample must both be set
// before any step runs, which is what IsOpen stands for.
const ReductionToolKind kPCAToolKind{PCADialog::kLayout, EReductionKind::kPCA, EParmMenuTool::kPCA,
                                     370, 290, PCADialog::kHelpPage};

// The eigen plot's square side for m components.
SInt32 PCAPlotSide(SInt32 m)
{
    // Counts above 6 share the largest side: m = 2 gives 264, m = 3 or 4 gives 396, and m = 5 or 9
    // gives 600.
    const SInt32 c = std::min<SInt32>(m, 6);
    return c <= 2 ? 264 : c <= 4 ? 396 : 600;
}

}  // namespace

PCADialog::PCADialog(FAnalysisNode* node) : ReductionToolDialog(kPCAToolKind)
{
    auto* population = dynamic_cast<FPopulationNode*>(node);
    FSample* sample = population != nullptr ? population->ParentSample() : nullptr;
    // Leaving here keeps fPopulation null, so IsOpen is false. The two members are set only
    // together, which is why the other methods use fSample without a check.
    if (sample == nullptr) return;
    fPopulation = population;
    fSample = sample;
    fSample->Reload(true);
    {
        // The lock spans only the gate computation; it ends with this block.
        StObjectLocker lock(fSample);
        fPopulation->ComputePopulationGates();
    }
    fShowEigenvectors = true;
    fPointsSuppressed = false;
}

PCADialog::~PCADialog() = default;

void PCADialog::Open(FAnalysisNode* node)
{
    PCADialog dialog(node);
    // Run returns only when its loop has ended, so the dialog can live on the stack and goes away
    // with this call.
    if (dialog.IsOpen()) dialog.Run();
}

bool PCADialog::CanCompute() { return fSelectedParms.GetCount() >= 3 && !fComputed; }

SInt32 PCADialog::LimitComponentCount(SInt32 count) { return std::min<SInt32>(fSelectedParms.GetCount(), count); }

void PCADialog::ClearAnalysis()
{
    // The column count stays at least 1 even with nothing selected. The empty fData makes
    // CreateGraphic return early, and the cleared eigenvalues keep DisplayMatrix from building
    // summary rows.
    fData.SetSize(0, std::max<SInt32>(fSelectedParms.GetCount(), 1));
    fEigenvectors.SetSize(0, std::max<SInt32>(fSelectedParms.GetCount(), 1));
    fEigenvalues.Clear();
    ClearGraphic();
}

bool PCADialog::Compute()
{
    const SInt32 n = fSelectedParms.GetCount();
    const SInt32 events = fPopulation->Count(true);
    // A first test on the count alone, before any mask or row list is built; the list itself is
    // tested again below.
    if (events < n) {
        Notify("You need more events to compute.");
        return false;
    }
    std::vector<GParameter*> parms;
    if (!FindSelectedParameters(fSample, fSelectedParms, parms)) return false;
    std::vector<SInt32> rows;
    {
        StMask mask(fPopulation->GetFullMaskOrAll());
        PopulationEventIndices(mask, fSample, rows);
    }
    if (SInt32(rows.size()) < n) {
        Notify("You need more events to compute.");
        return false;
    }
    // One block for the whole table: it may be far larger than the array
    // grows by in one step.
    const SInt64 cells = SInt64(rows.size()) * n;
    // With 8-byte doubles the limit is 268,435,455 cells, so ten parameters allow 26,843,545
    // events. The product is taken in 64 bits so that it cannot wrap before the test. The throw
    // lies outside the try block below and therefore leaves Compute.
    if (cells > SInt64(0x7FFFFFFF) / SInt64(sizeof(double))) Throw_(memFullErr);
    fData.SetSize(0, n);
    fData.ExpandTo(SInt32(cells));
    fData.SetSize(SInt32(rows.size()), n);
    double* data = fData.GetData();
    // Rows are events and columns are parameters in selection order: with n = 3, parameter 1 of
    // row 2 lands in cell 7. Create must read the events through the same Get4096, or the
    // coefficients would not fit the values.
    for (size_t r = 0; r < rows.size(); ++r)
        for (SInt32 j = 0; j < n; ++j) data[r * size_t(n) + size_t(j)] = double(parms[size_t(j)]->Get4096(rows[r]));
    try {
        PCA pca(fData, SInt32(rows.size()), n);
        // Sorting comes before both copies, so that eigenvalue k and column k of the matrix are
        // taken in the same, sorted order.
        pca.SortEigenvectors();
        fEigenvalues.CopyFrom(pca.fEigenvalues);
        fEigenvectors.SetSize(0, n);
        fEigenvectors.SetSize(n, n);
        for (SInt32 i = 0; i < n * n; ++i) fEigenvectors[i] = pca.fMatrix[i];
    } catch (const LException&) {
        // The eigenvalues could not be found; nothing is shown.
        ClearAnalysis();
        Notify("The principal components could not be computed for these parameters.");
        return false;
    }
    // The table comes first because it sets the suggested component count, which CreateGraphic
    // then reads back from the field.
    DisplayMatrix(true, true);
    CreateGraphic();
    return true;
}

void PCADialog::DisplayMatrix(bool setDimensions, bool withValues)
{
    const SInt32 n = fSelectedParms.GetCount();
    std::vector<std::vector<double>> summary;
    SInt32 suggested = 1;
    // Without an eigenvalue for every selected parameter the summary stays empty and the
    // suggestion stays 1.
    if (withValues && fEigenvalues.GetCount() >= n && n > 0) {
        double sum = 0;
        for (SInt32 k = 0; k < n; ++k) sum += fEigenvalues[k];
        double cumulative = 0;
        // The suggestion is the smallest count that explains at least 70% of the variance.
        // Fractions 0.5, 0.15, 0.2 and 0.15 add up to 0.5 (suggest 2), 0.65 (suggest 3) and 0.85
        // (no change), so 3 is offered.
        for (SInt32 k = 0; k < n; ++k) {
            const double fraction = fEigenvalues[k] / sum;
            cumulative += fraction;
            summary.push_back({100.0 * fraction, 100.0 * cumulative});
            if (cumulative < 0.7) suggested = k + 2;
        }
        suggested = std::min(suggested, n);
    }
    FillTable({"Prin Comp", "%Variance", "Cumulative"}, summary, withValues ? &fEigenvectors : nullptr, withValues);
    // Only a fresh computation sets the count; a mere redisplay passes false and leaves the number
    // the person typed.
    if (setDimensions && withValues) SetComponentCount(suggested);
}

void PCADialog::CreateGraphic()
{
    // Checkbox, name and count messages also arrive before anything is computed; with no data they
    // draw nothing.
    if (fData.GetCount() == 0 || fSelectedParms.GetCount() == 0) return;
    const SInt32 n = fSelectedParms.GetCount();
    const SString base = ReadBase();
    // One component makes no panel: at least two are plotted, as in the
    // LDA tool, even when one is all the count asks to create.
    const SInt32 m = std::min<SInt32>(n, std::max<SInt32>(2, ReadComponentCount()));
    // Called for its effect: it may uncheck the points box, so it has to run before the box is
    // read for the plot.
    PointsRule(fPopulation->Count(true));
    SStringArray titles, labels;
    AxisTitles(base, m, titles);
    ParameterLabels(fSample, labels);
    Pic* picture = nullptr;
    GetDialog()->Disable();
    // The rows drawn are the rows the analysis filled.
    DisplayEigenPlot(PCAPlotSide(m), fEigenvectors, fData, titles, labels, fData.GetRows(), n, false, m,
                     fShowVectors->GetValue() != 0, fShowPoints->GetValue() != 0, fShowNames->GetValue() != 0,
                     picture);
    GetDialog()->Enable();
    // The picture is handed over here and must not be used or deleted afterwards.
    ShowGraphic(picture);
}

bool PCADialog::Create()
{
    const SString base = ReadBase();
    const SInt32 n = fSelectedParms.GetCount();
    const SInt32 m = std::min<SInt32>(n, ReadComponentCount());
    // Fewer eigenvector rows than selected parameters means there is no analysis to make
    // parameters from. Unlike the plot, a count of 1 is accepted here.
    if (m < 1 || fEigenvectors.GetRows() < n) return false;
    std::vector<GParameter*> parms;
    if (!FindSelectedParameters(fSample, fSelectedParms, parms)) return false;
    std::vector<SInt32> rows;
    {
        StMask mask(fPopulation->GetFullMaskOrAll());
        PopulationEventIndices(mask, fSample, rows);
    }
    std::vector<double> coefficients(static_cast<size_t>(n));
    for (SInt32 k = 1; k <= m; ++k) {
        // Row j is the parameter and column k - 1 the component, as FillTable reads them too.
        for (SInt32 j = 0; j < n; ++j) coefficients[size_t(j)] = fEigenvectors.At(j, k - 1);
        double lowest = std::numeric_limits<double>::infinity(), highest = -lowest;
        // Each event's value is the weighted sum of its parameters: coefficients 0.6, 0.8 and 0
        // with values 1000, 500 and 200 give 1000. The smallest and largest sums set the offset
        // and scale written into the specification.
        for (SInt32 e : rows) {
            double p = 0;
            for (SInt32 j = 0; j < n; ++j) p += double(parms[size_t(j)]->Get4096(e)) * coefficients[size_t(j)];
            lowest = std::min(lowest, p);
            highest = std::max(highest, p);
        }
        // With no events the bounds would still be infinite, and no usable scale could come from
        // them.
        if (rows.empty()) lowest = highest = 0;
        SString spec;
        WritePCAParameterSpec(fSelectedParms, coefficients, lowest, PCASpecScale(lowest, highest), spec);
        AddSpecParameter(fSample, spec, SeriesName(base, k, m));
    }
    return true;
}

void PCADialog::DeleteParameters(const SString& base)
{
    // The call needs an output array, but nothing here reads it. It also edits fSelectedParms in
    // place, so the selection may be shorter afterwards.
    TSArray<GParameter*> scratch;
    DeletePCAParameters(base, fSample, fParmsMenu, fSelectedParms, scratch);
}
