// The compensation wizard: spectral matrices and their origin, the
// spillover spreading matrix shown in the matrix table, the search for
// detector weights that lower the total spreading, and the normalised
// spectra the graphs draw.
#include "Source/Data/Platforms/Compensation/CompWizGraphicsRules.h"
#include "Source/UI/Platforms/Compensation/FCompWizard.h"

#include "Platform/Framework/UScrap.h"
#include "Platform/PowerPlant/LStdPopupMenu.h"
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/FunctionLibraries/SStdLib.h"
#include "SClass/Utilities/SAnimationCursor.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/UI/Platforms/Compensation/CompWizList.h"
#include "Source/Data/Platforms/Compensation/CompWizardMath.h"
#include "Source/Data/Sample/FCalcDimMgr.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// The explanatory notices, each shown once per run.
bool gWizSSMNotified = false;
// Optimize() sets both flags, so whoever has seen the optimising notice is not shown the spreading
// one afterwards, while ComputeSSM on its own sets only the first.
bool gWizOptNotified = false;
constexpr SInt16 kWizNoticeSSM = 62;
constexpr SInt16 kWizNoticeOptimize = 84;
constexpr SInt16 kWizConfirmStopOptimizing = 63;
// The optimisation report is a tool of pre-release builds.
constexpr bool kWizPreReleaseBuild = false;

// Returns a copy, and an empty string when the list is null or the cell is absent, so callers test
// the text with IsBlank instead of checking pointers.
SString WizSpecCell(CompWizList* list, UInt32 row, SInt32 col)
{
    const SString* cell = list != nullptr ? list->GetCell(SInt32(row), col) : nullptr;
    return cell != nullptr ? *cell : SString();
}

// Writes a cell at zero-based row and col, growing the table first. Writing row 5 of a 3-row table
// extends it to 6 rows, and std::max keeps the other dimension from shrinking.
void SetWizTableCell(SStringTable* table, SInt32 row, SInt32 col, const SString& text)
{
    if (table->GetNRows() <= row || table->GetNCols() <= col)
        table->ExpandTo(std::max(table->GetNRows(), row + 1), std::max(table->GetNCols(), col + 1));
    SStringArray* cells = table->GetRow(row);
    // The row keeps its own cell array, whose length is checked apart from the table's column
    // count, because the next statement dereferences the entry at col.
    if (cells->GetCount() <= col) cells->ExpandTo(col + 1);
    (*cells)[col]->Assign(text);
}

// Appends to detectors every measured fluorescence parameter of the sample
// not yet listed; a same-family parameter is listed once, in its area form.
void AppendSpectralDetectors(FSample* sample, SStringArray& detectors)
{
    if (sample == nullptr) return;
    for (SInt16 i = 0; i < sample->GetNParms(); ++i) {
        GParameter* parameter = sample->GetParm(i, false);
        if (parameter == nullptr || parameter->GetKind() != kParmMeasured) continue;
        const SString& name = parameter->Name();
        if (!GParameter::IsFluorescenceParameter(name, parameter)) continue;
        // An exact duplicate is dropped here, before the family search, so calling this again with
        // another sample only adds what is new.
        if (detectors.FindIndexOf(name) >= 0) continue;
        SInt32 family = -1;
        for (SInt32 j = detectors.GetCount() - 1; j >= 0; --j) {
            if (GParameter::IsSameFamily(*detectors[j], name)) {
                family = j;
                break;
            }
        }
        // With no family member listed the name goes to the end. Otherwise an area form overwrites
        // the listed member in place and any other form is dropped. Existing entries therefore
        // never change position, which ComputeQRMatrix needs because its first entries are matched
        // to controls by index.
        if (family < 0)
            detectors.InsertItemAt(detectors.GetCount(), name);
        else if (GParameter::IsPulseArea(name))
            detectors[family]->Assign(name);
    }
}

std::vector<double> WizDoubles(const TSArray<double>& values)
{
    std::vector<double> out;
    for (SInt32 i = 0; i < values.GetCount(); ++i) out.push_back(values[i]);
    return out;
}

}  // namespace

// ---- the spectral matrix ------------------------------------------------------------------------

void FCompWizard::ComputeQRMatrix(SStringArray& detectors, SStringArray& fluors, TSArray<float>& matrix,
                                  SStringArray* compNames)
{
    // A nested call while the wizard is busy returns before any output is cleared, so the caller's
    // arrays keep what they held on entry.
    if (fBusy) return;
    CompWizMath::StCompWizFlag busy(fBusy, true);
    const bool disallowNegatives = PaneIsOn(kCWPanePinZero);
    detectors.Clear();
    fluors.Clear();
    matrix.Clear();
    if (compNames != nullptr) compNames->Clear();
    fNoSignalControl.Clear();

    // Clamping at zero before the cast keeps a negative row count from becoming a huge unsigned
    // one. Row loops start at 1 because row 0 is not a control.
    const UInt32 count = fWizList != nullptr ? UInt32(std::max<SInt32>(fWizList->GetNRows(), 0)) : 0;
    std::vector<UInt32> rows;
    for (UInt32 row = 1; row < count; ++row) {
        if (!SampleIncluded(row) || IsUniversalNegative(row)) continue;
        const SString primary = WizSpecCell(fWizList, row, kCWColPrimaryColor);
        SString fluor = WizSpecCell(fWizList, row, kCWColCompName);
        if (fluor.IsBlank()) fluor = primary;
        // The meaning of fluors depends on compNames. With it, fluors holds the primary detector
        // and compNames the label; without it, fluors itself holds the label, which is the
        // compensation name or, if that is blank, the primary.
        if (compNames != nullptr) {
            compNames->InsertItemAt(compNames->GetCount(), fluor);
            fluors.InsertItemAt(fluors.GetCount(), primary);
        } else {
            fluors.InsertItemAt(fluors.GetCount(), fluor);
        }
        // Detector c is the primary of control c for the first m entries. All other detectors are
        // appended after these.
        detectors.InsertItemAt(detectors.GetCount(), primary);
        rows.push_back(row);
    }
    const SInt32 m = SInt32(rows.size());
    // With no usable control the outputs stay empty and the stored origin is not touched.
    if (m == 0) return;

    std::vector<FPopulationNode*> positives(rows.size()), negatives(rows.size());
    for (SInt32 c = 0; c < m; ++c) {
        positives[c] = GetPositiveGate(rows[c]);
        negatives[c] = GetNegativeGate(rows[c], true);
        AssertMsg_(positives[c] != nullptr, "posNode");
        AssertMsg_(negatives[c] != nullptr, "negNode");
        // One missing gate abandons the whole matrix. The name lists are emptied again so that a
        // caller never sees names without values.
        if (positives[c] == nullptr || negatives[c] == nullptr) {
            detectors.Clear();
            fluors.Clear();
            if (compNames != nullptr) compNames->Clear();
            return;
        }
    }
    // Only the first control's sample supplies the further detectors; the other samples are not
    // searched for more.
    AppendSpectralDetectors(positives[0]->ParentSample(), detectors);
    const SInt32 d = detectors.GetCount();

    // Both arrays run through the controls fastest: control c at detector k sits at c + k * m.
    // With 3 controls, control 1 at detector 2 is at 1 + 2 * 3 = 7. ComputeSpectralPcts uses the
    // opposite order.
    std::vector<float> pMed(size_t(m) * d), nMed(size_t(m) * d);
    for (SInt32 c = 0; c < m; ++c) {
        StEventInterceptor restricted(kQYEventsRestricted);
        for (SInt32 k = 0; k < d; ++k) {
            pMed[size_t(c) + size_t(k) * m] = PopulationValue(positives[c], *detectors[k], 50.0f);
            nMed[size_t(c) + size_t(k) * m] = PopulationValue(negatives[c], *detectors[k], 50.0f);
        }
    }
    fLastOffscaleMessage.Clear();

    // A result of zero or more is the index of the control that was refused; a negative one means
    // the matrix was filled.
    const SInt32 refused = CompWizMath::SpectralFromMedians(pMed, nMed, m, d, disallowNegatives, matrix);
    if (refused >= 0) {
        // No spectrum without signal: nothing infinite or meaningless is shown or stored.
        fNoSignalControl = compNames != nullptr ? *(*compNames)[refused] : *fluors[refused];
        // The refused control's name had to be copied before these lists are emptied. Callers
        // recognise the failure by the matrix count of zero.
        detectors.Clear();
        fluors.Clear();
        if (compNames != nullptr) compNames->Clear();
        matrix.Clear();
        return;
    }

    // Origin: the first included universal negative with a population, else
    // row 1's negative.
    FPopulationNode* originPopulation = nullptr;
    for (UInt32 row = 1; row < count && originPopulation == nullptr; ++row)
        if (SampleIncluded(row) && IsUniversalNegative(row)) originPopulation = GetNegativeGate(row, false);
    // Row 1 serves as fallback whether or not its sample is included. If it gives no population
    // either, the origin from before stays in force.
    if (originPopulation == nullptr && count > 1) originPopulation = GetNegativeGate(1, true);
    if (originPopulation != nullptr) {
        fOrigin.Clear();
        for (SInt32 k = 0; k < d; ++k) {
            // A detector its sample lacks has no origin: 0, never NaN in a matrix text.
            bool enough = false;
            fOrigin[k] = originPopulation->SampleHasParm(*detectors[k])
                             ? originPopulation->Median(*detectors[k], enough)
                             : 0.0;
        }
        fHasOrigin = true;
    }
}

// ---- normalised spectra for the graphs ----------------------------------------------------------

void FCompWizard::ComputeSpectralPcts(bool withPercentiles)
{
    // Collects one spectrum per table row, normalises them together and stores them for drawing.
    // The detectors come from the sample of the first row that has a population, its positive gate
    // being tried before its negative one. If no row has a population, the method returns before
    // clearing anything and the former spectra remain.
    const UInt32 count = fWizList != nullptr ? UInt32(std::max<SInt32>(fWizList->GetNRows(), 0)) : 0;
    FSample* display = nullptr;
    for (UInt32 row = 1; row < count && display == nullptr; ++row) {
        FPopulationNode* population = GetPositiveGate(row);
        if (population == nullptr) population = GetNegativeGate(row, false);
        if (population != nullptr) display = population->ParentSample();
    }
    if (display == nullptr) return;

    fSpecDetectors.Clear();
    AppendSpectralDetectors(display, fSpecDetectors);
    // Sorting has to come before the medians are read, since column k of every array below means
    // fSpecDetectors[k].
    if (fSpecSortDetectors) SortParameterNames(fSpecDetectors, fSpecSortLaser);
    const SInt32 rows = SInt32(count);
    const SInt32 cols = fSpecDetectors.GetCount();

    // Row 0 is kept as an unused row of zeros so that array rows equal list rows. Cells are stored
    // row by row: with 10 detectors, row 2 at detector 3 is at 2 * 10 + 3 = 23.
    std::vector<float> medians(size_t(rows) * cols, 0.0f), low(medians), high(medians);
    std::vector<bool> hasPopulation(size_t(rows), false), universal(size_t(rows), false);
    for (SInt32 r = 1; r < rows; ++r) {
        universal[r] = IsUniversalNegative(UInt32(r));
        FPopulationNode* population =
            universal[r] ? GetNegativeGate(UInt32(r), false) : GetPositiveGate(UInt32(r));
        // A row without a population keeps its zeros, and hasPopulation lets the normalisation
        // tell it from a row that really measured 0.
        if (population == nullptr) continue;
        hasPopulation[r] = true;
        StEventInterceptor restricted(kQYEventsRestricted);
        for (SInt32 k = 0; k < cols; ++k) {
            const size_t i = size_t(r) * cols + k;
            // A detector the row's sample lacks counts as 0.
            auto value = [&](float percentile) {
                const float v = PopulationValue(population, *fSpecDetectors[k], percentile);
                return std::isfinite(v) ? v : 0.0f;
            };
            medians[i] = value(50.0f);
            if (withPercentiles) {
                low[i] = value(5.0f);
                high[i] = value(95.0f);
            } else {
                // The normalisation still receives filled low and high arrays, though neither is
                // copied to the tables in this case.
                low[i] = high[i] = medians[i];
            }
        }
    }
    // Works in place on all rows at once, so it must wait until the loop above has visited each
    // row.
    CompWizMath::NormaliseSpectra(medians, low, high, hasPopulation, universal, rows, cols);

    fSpecMedians.Clear();
    fSpecLow.Clear();
    fSpecHigh.Clear();
    fSpecMedians.ExpandTo(rows, cols);
    fSpecLow.ExpandTo(rows, cols);
    fSpecHigh.ExpandTo(rows, cols);
    for (SInt32 r = 0; r < rows; ++r) {
        for (SInt32 k = 0; k < cols; ++k) {
            const size_t i = size_t(r) * cols + k;
            fSpecMedians.Cell(r, k) = medians[i];
            if (withPercentiles) {
                fSpecLow.Cell(r, k) = low[i];
                fSpecHigh.Cell(r, k) = high[i];
            }
        }
    }
}

// ---- the spillover spreading matrix ---------------------------------------------------------------

void FCompWizard::ComputeSSM(bool optimize)
{
    // Computes a compensation matrix, applies it to the controls, and replaces the matrix table
    // with the spreading measured under it. The conventional, plain spectral and optimising paths
    // differ only in how labels and m are obtained; the table is then written in one way.
    if (!gWizSSMNotified) {
        Notify(kWizNoticeSSM, "");
        gWizSSMNotified = true;
    }
    // The table is cleared further down, so its heading row has to be saved now to be repeated
    // below the spreading values.
    SStringTableByRow before;
    if (fMatrix != nullptr) before.CopyArray(*fMatrix);

    SStringArray names, labels, detectors;
    TSArray<float> m;
    if (!SpectralMode()) {
        ComputeMatrix(names, m, false);
        if (m.GetCount() == 0) return;
        SStringArray none;
        SString lu(kWizLUMatrixName);
        ApplyCurrentMatrixToControls(none, names, m, lu);
        // The spreading is computed from the controls as currently compensated, so this second
        // call must follow the application of the matrix. It replaces the contents of m.
        ComputeMatrix(labels, m, true);
    } else if (optimize) {
        // When weights already exist this returns at once with labels empty, and the check on n
        // below then leaves the table as it was.
        OptimizeWeights(detectors, names, m, labels);
    } else {
        ComputeQRMatrix(detectors, names, m, &labels);
        if (m.GetCount() == 0) return;
        SString qr(kWizQRMatrixName);
        ApplyCurrentMatrixToControls(detectors, names, m, qr);
        // The name list is rewritten by this call, so it gets names; labels keeps the compensation
        // names that head the table.
        ComputeMatrix(names, m, true);
    }
    const SInt32 n = labels.GetCount();
    if (fMatrix == nullptr || n == 0) return;

    fMatrix->Clear();
    SetWizTableCell(fMatrix, 0, 0, SString("SSM"));
    for (SInt32 b = 0; b < n; ++b) {
        SetWizTableCell(fMatrix, b + 1, 0, *labels[b]);
        SetWizTableCell(fMatrix, 0, b + 1, *labels[b]);
        for (SInt32 c = 0; c < n; ++c) {
            SString cell;
            // Values run down the rows first: with n = 3, row 2 and column 1 read m[2 + 1 * 3],
            // which is m[5]. An index past the end is shown as 0.
            const SInt32 index = b + c * n;
            CompWizMath::SSMCellText(index < m.GetCount() ? m[index] : 0.0f, cell);
            SetWizTableCell(fMatrix, b + 1, c + 1, cell);
        }
    }
    // Row n + 1 stays blank as a separator. With 4 fluorochromes the spreading fills rows 0 to 4
    // and the earlier headings land in row 6.
    if (fHasWeights) {
        if (before.GetNRows() > 0)
            for (SInt32 c = 0; c < before.GetNCols(); ++c)
                if (const SString* heading = before.GetCell(0, c)) SetWizTableCell(fMatrix, n + 2, c, *heading);
        if (kWizPreReleaseBuild) {
            SetWizTableCell(fMatrix, n + 3, 0, SString("Weights"));
            for (SInt32 k = 0; k < fWeights.GetCount(); ++k) {
                SString value;
                value.Assign(fWeights[k], 0);
                SetWizTableCell(fMatrix, n + 3, k + 1, value);
            }
            if (fHasOrigin) {
                SetWizTableCell(fMatrix, n + 4, 0, SString("Origin"));
                for (SInt32 k = 0; k < fOrigin.GetCount(); ++k) {
                    SString value;
                    value.Assign(fOrigin[k], 0);
                    SetWizTableCell(fMatrix, n + 4, k + 1, value);
                }
            }
        }
    }
    // Announced once, after the last cell is written, and before the graphs are rebuilt.
    fMatrix->RowsChanged();
    RecreateGraphs();
}

void FCompWizard::Optimize()
{
    if (!gWizOptNotified) {
        Notify(kWizNoticeOptimize, "");
        gWizOptNotified = true;
        gWizSSMNotified = true;
    }
    ComputeSSM(true);
    if (fWindow != nullptr) {
        if (LPane* button = fWindow->FindPaneByID(kCWPaneOptimize)) {
            // Once weights are stored OptimizeWeights does nothing, so the button is disabled; a
            // search that gave none leaves it enabled for another try.
            if (fHasWeights)
                button->Disable();
            else
                button->Enable();
        }
    }
}

// ---- the weight search --------------------------------------------------------------------------

void FCompWizard::OptimizeWeights(SStringArray& detectors, SStringArray& fluors, TSArray<float>& ssm,
                                  SStringArray& compNames)
{
    // Finds detector weights by trying them for real: each trial is written into the temporary
    // matrix, the data are recompensated and the spreading is measured again. On success fWeights,
    // fHasWeights and ssm describe the same weights. With weights already present the arguments
    // are left untouched.
    if (fHasWeights) return;
    FCalcDimMgr* manager = fWorkspace != nullptr ? fWorkspace->GetCalcDimMgr() : nullptr;
    if (manager == nullptr) return;
    const bool withReport = kWizPreReleaseBuild && OptionKeyDown();
    // The recompensations would otherwise start refreshes of the wizard.
    struct StWizDeaf {
        // The earlier listening state is remembered so that a wizard that was not listening is not
        // switched on. This guard is declared before trialText and so destroyed after it, which
        // keeps the wizard deaf while the original text is being restored.
        explicit StWizDeaf(LListener& l) : listener(l), was(l.IsListening()) { listener.StopListening(); }
        ~StWizDeaf()
        {
            if (was) listener.StartListening();
        }
        LListener& listener;
        bool was;
    } deaf(*this);

    TSArray<float> m;
    ComputeQRMatrix(detectors, fluors, m, &compNames);
    if (m.GetCount() == 0) return;
    SString qrName(kWizQRMatrixName);
    ApplyCurrentMatrixToControls(detectors, fluors, m, qrName);
    // The matrix can be looked up only after it was applied under this name; the id then addresses
    // it in each trial.
    const SInt32 id = manager->FindByName(qrName);
    if (id <= 0) return;
    SString untried;
    // This text is what trialText puts back. The guard holds a reference to it, so the string must
    // be declared before the guard.
    manager->GetText(id, untried);
    const SInt32 d = detectors.GetCount();
    const SInt32 n = fluors.GetCount();
    // Must follow ComputeQRMatrix, which fills fOrigin.
    const std::vector<double> origin = WizDoubles(fOrigin);

    // Trial weights travel in the temporary matrix's own text, for this
    // matrix only. A search that ends abnormally leaves the text as applied.
    struct StWizTrialText {
        FCompWizard& wizard;
        FCalcDimMgr& manager;
        SInt32 id;
        const SString& original;
        bool done = false;
        ~StWizTrialText()
        {
            // The destructor runs when an exception leaves the search. Its own calls are wrapped
            // because an exception escaping during unwinding would terminate the program.
            if (done) return;
            try {
                manager.Replace(id, original);
                if (wizard.fWorkspace != nullptr) wizard.fWorkspace->ForceRecompensation(id, 0, false);
            } catch (...) {
                // Already unwinding from the failure that ended the search.
            }
        }
    } trialText{*this, *manager, id, untried};

    // The spreading computation rewrites its name list: the fluorochromes
    // stay as the temporary matrix names them.
    SStringArray spreadNames;
    // The order is essential: the new text must be in place before the recompensation, and the
    // recompensation done before the spreading is read. Otherwise the value returned would belong
    // to the previous weights.
    auto evaluate = [&](const std::vector<double>& weights, TSArray<float>& result) {
        SString text;
        CompWizMath::SpectralMatrixText(qrName, fluors, detectors, m, &weights, fHasOrigin ? &origin : nullptr,
                                        text);
        manager->Replace(id, text);
        fWorkspace->ForceRecompensation(id, 0, false);
        ComputeMatrix(spreadNames, result, true);
        return float(CompWizMath::EvaluateSSM(result, n));
    };

    SString report;
    const std::vector<double> ones(size_t(d), 1.0);
    TSArray<float> initialSSM;
    // Equal weights of 1 give the baseline that the search receives as its starting value.
    const float v0 = evaluate(ones, initialSSM);
    if (withReport) {
        report.Append("Initial setting\tValuation\t").Append(v0, 0).Append('\r');
        CompWizMath::AppendSSMReport(report, initialSSM, n);
        report.Append('\r');
    }

    SAnimationCursor cursor(321, 16, 10, 30);
    CompWizMath::WeightSearchHooks hooks;
    hooks.evaluate = evaluate;
    hooks.passBegins = [&](SInt32 pass, double gain) {
        SString title("Iteration# ");
        title.Append(pass + 1);
        // Passes count from 0 and are shown from 1. A negative or non-finite gain is left out of
        // the title.
        if (gain >= 0.0 && std::isfinite(gain)) title.Append("; gain=").Append(gain, 3).Append("%");
        cursor.SetTitle(title);
    };
    hooks.tick = [&](float fraction) {
        // False from DoTick simply lets the search go on; true brings up the question, and only a
        // confirmed stop ends the search. The task manager's cancelled state is reset after either
        // answer, so work that follows is not taken as cancelled.
        if (!cursor.DoTick(fraction)) return false;
        const bool stop = ConfirmButtonNames(kWizConfirmStopOptimizing, "Stop", "Continue", 0);
        if (gTaskManager != nullptr) gTaskManager->SetCancelled(false);
        return stop;
    };
    const CompWizMath::WeightSearchResult result =
        CompWizMath::SearchDetectorWeights(d, v0, n, hooks, withReport ? &report : nullptr);

    // The last trial need not have used the weights returned, so they are evaluated once more.
    // This leaves the matrix text, the compensated data and ssm in agreement with result.weights.
    const float final = evaluate(result.weights, ssm);
    // The temporary matrix keeps the weights found: they are now the wizard's.
    trialText.done = true;
    // Stored only after the final evaluation succeeded; if that throws, the guard restores the
    // text and the wizard still has no weights. A search stopped by the person also arrives here
    // and its result is adopted.
    fWeights.Clear();
    for (SInt32 k = 0; k < d; ++k) fWeights[k] = result.weights[k];
    fHasWeights = true;

    if (withReport) {
        report.Append("Final ").Append(result.lastPass + 1).Append("\tValuation\t").Append(final, 0).Append('\r');
        CompWizMath::AppendSSMReport(report, ssm, n);
        report.Append("Weights");
        for (double w : result.weights) report.Append('\t').Append(w, 0);
        report.Append('\r');
        UScrap::SetData('TEXT', report.Data(), report.Length(), true);
        Notify("Optimization report on clipboard.");
    }
}

double FCompWizard::EvaluateSSM(TSArray<float>& ssm, long n) { return CompWizMath::EvaluateSSM(ssm, SInt32(n)); }

void FCompWizard::AddSSMToReport(SString& report, TSArray<float>& ssm, SStringArray& names)
{
    // Only the number of names is used, as the dimension of the square matrix.
    CompWizMath::AppendSSMReport(report, ssm, names.GetCount());
}

// ---- the spectral display menu ------------------------------------------------------------------

void FCompWizard::HandleSpecMenu() { CompWizHandleSpecMenu(*this); }
