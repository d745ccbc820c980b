// The compensation wizard: the spillover matrix of the controls, the
// off-scale warning, computability, Create, the temporary matrices applied
// to the controls, the choice of missing populations and the deferred
// recalculation.
#include "Source/UI/Platforms/Compensation/FCompWizard.h"

#include "Platform/PowerPlant/LStdPopupMenu.h"
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Gates/FGate.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "Source/UI/Platforms/Compensation/CompWizList.h"
#include "Source/Data/Platforms/Compensation/CompWizardMath.h"
#include "Source/Data/Sample/FCalcDimMgr.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// ScheduleRecalc stamps this code on the task it queues, and ExecuteTask ignores a task carrying
// any other code, so the two must stay in step.
constexpr UInt32 kWizRecalcTaskCode = 'CWzR';
constexpr SInt16 kWizRecalcTaskType = 3;   // "Recalculating node"
constexpr UInt32 kWizRecalcPriority = 1790;
constexpr SInt32 kWizUsageMatricesMade = 38;
constexpr SInt32 kWizUsageFluorsInMatrices = 39;
// Values of the Apply menu as CreateMatrix reads them. A value other than these two is taken as a
// group item, and the group is then found through the item's text.
constexpr SInt32 kWizApplyNowhere = 1;
constexpr SInt32 kWizApplyAllSamples = 2;
// The 84.13th percentile less the median is one robust standard deviation.
constexpr float kWizSpreadPercentile = 84.13f;

// Returns a copy of the cell's text. A missing list, row or cell reads as an empty string, so
// callers treat "not there" and "not filled in" alike.
SString WizCell(CompWizList* list, UInt32 row, SInt32 col)
{
    const SString* cell = list != nullptr ? list->GetCell(SInt32(row), col) : nullptr;
    return cell != nullptr ? *cell : SString();
}

// Writes one cell and does nothing when the list or the row is missing. A row may hold fewer cells
// than the column needs: with 2 cells and col 3 it is first expanded to 4, since indexing past the
// end would be invalid.
void SetWizCell(CompWizList* list, UInt32 row, SInt32 col, const SString& text)
{
    SStringArray* cells = list != nullptr ? list->GetRow(SInt32(row)) : nullptr;
    if (cells == nullptr) return;
    if (cells->GetCount() <= col) cells->ExpandTo(col + 1);
    (*cells)[col]->Assign(text);
}

// The count is clamped at 0 before the unsigned conversion. A negative count such as -1 would
// otherwise become 4294967295 and send the row loops far past the list.
UInt32 WizRowCount(CompWizList* list) { return list != nullptr ? UInt32(std::max<SInt32>(list->GetNRows(), 0)) : 0; }

// The scale value of the top channel of a parameter of the population's
// sample; 0 when the sample has no such parameter.
float WizTopOfScale(FPopulationNode* population, const SString& name)
{
    // Goes from the population to its sample, to the parameter, to the scale value of the highest
    // channel. Each link may be null, and a break anywhere ends in 0.
    FSample* sample = population != nullptr ? population->ParentSample() : nullptr;
    GParameter* parameter = sample != nullptr ? sample->FindParmByName(name, false) : nullptr;
    if (parameter == nullptr) return 0.0f;
    return float(parameter->ChannelToScale(SInt32(parameter->GetDataRange(true)), false, false));
}

}  // namespace

// ---- the spillover matrix ---------------------------------------------------------------------

float FCompWizard::PopulationValue(FPopulationNode* population, const SString& name, float percentile)
{
    // A control measured with other parameters, or a compensation that was
    // refused, leaves the value unavailable rather than failing a check.
    if (population == nullptr || name.IsEmpty() || !population->SampleHasParm(name))
        return std::numeric_limits<float>::quiet_NaN();
    // Filled in by the statistics calls but not consulted here, so the value is returned whatever
    // the flag says. NaN therefore stands only for a missing population, name or parameter, as far
    // as this method itself decides.
    bool enough = false;
    // Comparing floats for equality works because the callers pass the literal 50.0f, which is
    // represented exactly. Any other percentile takes the general route below.
    if (percentile == 50.0f) return float(population->Median(name, enough));
    return float(population->Percentile(name, percentile, enough));
}

// Fills names and an n by n matrix from the included controls that are not universal negatives.
// Uncompensated, it gives the spillover from medians; compensated, it gives the spreading from
// medians and 84.13th percentiles. The compensated case needs samples that already carry
// parameters named "<colour>", such as those ApplyCurrentMatrixToControls adds; without them
// PopulationValue yields NaN.
void FCompWizard::ComputeMatrix(SStringArray& names, TSArray<float>& matrix, bool compensated)
{
    // A nested call returns before the outputs are cleared, so the caller's names and matrix keep
    // whatever they held.
    if (fBusy) return;
    CompWizMath::StCompWizFlag busy(fBusy, true);
    const bool disallowNegatives = PaneIsOn(kCWPanePinZero);
    names.Clear();
    matrix.Clear();
    // Only the spillover pass can refuse a control, so only that pass resets the name. A spreading
    // pass leaves the last refusal in place for whoever reports it.
    if (!compensated) fNoSignalControl.Clear();

    const UInt32 count = WizRowCount(fWizList);
    std::vector<UInt32> rows;
    // Row 0 is never taken as a control, here or in the other loops over the list. names and rows
    // grow together, so index c means the same control in both, and all later arrays rely on that
    // order.
    for (UInt32 row = 1; row < count; ++row) {
        if (!SampleIncluded(row) || IsUniversalNegative(row)) continue;
        SString name = WizCell(fWizList, row, kCWColPrimaryColor);
        // Compensated parameters are looked up in angle brackets: colour "A" becomes "<A>". The
        // caller receives the names in this form too.
        if (compensated) name.Insert(0, "<").Append(">");
        names.InsertItemAt(names.GetCount(), name);
        rows.push_back(row);
    }
    const SInt32 n = SInt32(rows.size());
    if (n == 0) return;

    // Both populations of every control, checked before anything is measured.
    std::vector<FPopulationNode*> positives(rows.size()), negatives(rows.size());
    for (SInt32 c = 0; c < n; ++c) {
        positives[c] = GetPositiveGate(rows[c]);
        negatives[c] = GetNegativeGate(rows[c], true);
        AssertMsg_(positives[c] != nullptr, "posNode");
        AssertMsg_(negatives[c] != nullptr, "negNode");
        if (positives[c] == nullptr || negatives[c] == nullptr) {
            // The matrix is still empty at this point, so clearing the names leaves both outputs
            // empty. CreateMatrix takes an empty output as "no matrix", and a filled names array
            // beside an empty matrix would mislead other callers.
            names.Clear();
            return;
        }
    }

    std::vector<float> top(static_cast<size_t>(n));
    for (SInt32 i = 0; i < n; ++i) top[i] = WizTopOfScale(positives[i], *names[i]);

    // Widened before multiplying, so the product is not formed in 32 bits. The percentile arrays
    // get no elements in the uncompensated case and must not be indexed there.
    const size_t cells = size_t(n) * size_t(n);
    std::vector<float> pMed(cells), nMed(cells), p84(compensated ? cells : 0), n84(compensated ? cells : 0);
    for (SInt32 c = 0; c < n; ++c) {
        StEventInterceptor restricted(kQYEventsRestricted);
        for (SInt32 k = 0; k < n; ++k) {
            // Row k is the parameter measured and column c the control it is measured in. With n =
            // 3, parameter 2 in control 1 lands at 2 * 3 + 1 = 7. All four arrays share this
            // layout, which the functions in CompWizMath receive together with n.
            const size_t J = size_t(k) * n + c;
            pMed[J] = PopulationValue(positives[c], *names[k], 50.0f);
            nMed[J] = PopulationValue(negatives[c], *names[k], 50.0f);
            if (compensated) {
                p84[J] = PopulationValue(positives[c], *names[k], kWizSpreadPercentile);
                n84[J] = PopulationValue(negatives[c], *names[k], kWizSpreadPercentile);
            }
        }
    }

    if (compensated) {
        // The spreading pass ends here, so it neither raises the off-scale warning nor changes the
        // remembered message.
        CompWizMath::SpreadingFromPercentiles(pMed, nMed, p84, n84, n, disallowNegatives, matrix);
        return;
    }

    // Off scale: reported, not refused; the same warning is not shown twice
    // in a row.
    SString message;
    CompWizMath::OffscaleMessage(names, CompWizMath::OffscaleDetectors(pMed, nMed, top, n), message);
    if (!message.IsEmpty() && !message.IsEqual(fLastOffscaleMessage)) LongNotifyString(message);
    // Stored even when empty. A run with nothing off scale thus resets the memory, and the same
    // warning appears again if the condition returns later.
    fLastOffscaleMessage = message;

    // A result of 0 or more is the index of the control that was refused, in the order of names.
    // Its name has to be copied before names is cleared, because the index means nothing
    // afterwards.
    const SInt32 refused = CompWizMath::SpilloverFromMedians(pMed, nMed, n, disallowNegatives, matrix);
    if (refused >= 0) {
        // No matrix rather than infinite or sign-flipped values.
        fNoSignalControl = *names[refused];
        names.Clear();
        matrix.Clear();
    }
}

// ---- computability ------------------------------------------------------------------------------

bool FCompWizard::MatrixComputable()
{
    // One pass gathers all the conditions, and the verdict is drawn afterwards, so the advice
    // depends on the order of the tests below and not on the order of the rows.
    bool duplicate = false, positivesComplete = true, negativesComplete = true, universalFound = false;
    SStringArray colours;
    const UInt32 count = WizRowCount(fWizList);
    for (UInt32 row = 1; row < count; ++row) {
        if (!SampleIncluded(row)) continue;
        if (IsUniversalNegative(row)) {
            // Any universal negative with a population will serve.
            if (GetNegativeGate(row, false) != nullptr) universalFound = true;
            continue;
        }
        const SString colour = WizCell(fWizList, row, kCWColPrimaryColor);
        // Repeated colours are flagged but not added, so the array counts distinct colours.
        if (colours.FindIndexOf(colour) >= 0)
            duplicate = true;
        else
            colours.InsertItemAt(colours.GetCount(), colour);
        // The cell must have text and that text must lead to a population. A path left over from a
        // population that can no longer be found counts as incomplete, just like a blank cell.
        if (WizCell(fWizList, row, kCWColPositive).IsBlank() || GetPositiveGate(row) == nullptr)
            positivesComplete = false;
        if (WizCell(fWizList, row, kCWColNegative).IsBlank() || GetNegativeGate(row, true) == nullptr)
            negativesComplete = false;
    }
    SInt32 advice = kCompWizMsgComputable;
    bool computable = true;
    // The first failing test picks the advice. Colours A, A give one distinct colour and report
    // too few, while A, A, B pass this test and report a colour used twice. A missing positive
    // always blocks; a missing negative is excused when an included universal negative has a
    // population.
    if (colours.GetCount() < 2) {
        advice = kCompWizMsgTooFewColours;
        computable = false;
    } else if (duplicate) {
        advice = kCompWizMsgColourTwice;
        computable = false;
    } else if (!positivesComplete) {
        advice = kCompWizMsgNoPositive;
        computable = false;
    } else if (!negativesComplete && !universalFound) {
        advice = kCompWizMsgNoNegative;
        computable = false;
    }
    // Set on every call, success included, so asking whether the matrix is computable also updates
    // the advice on display.
    SetDesiredMessageID(advice);
    return computable;
}

// ---- Create -------------------------------------------------------------------------------------

void FCompWizard::CreateMatrix()
{
    FCalcDimMgr* manager = fWorkspace != nullptr ? fWorkspace->GetCalcDimMgr() : nullptr;
    if (manager == nullptr) return;
    auto* apply = fWindow != nullptr ? dynamic_cast<LStdPopupMenu*>(fWindow->FindPaneByID(kCWPaneApply)) : nullptr;
    // Without a window or menu the choice falls back to applying nowhere, so the matrix is still
    // stored.
    const SInt32 applyItem = apply != nullptr ? apply->GetValue() : kWizApplyNowhere;
    const std::string applyText = apply != nullptr ? apply->GetMenuItemText(SInt16(applyItem)) : std::string();
    const bool spectral = SpectralMode();

    // The values first: a control without signal makes no matrix, before
    // the name is asked.
    SStringArray names, detectors;
    TSArray<float> matrix;
    if (spectral)
        ComputeQRMatrix(detectors, names, matrix, nullptr);
    else
        ComputeMatrix(names, matrix, false);
    if (matrix.GetCount() == 0 || names.GetCount() == 0) {
        // The refused control is named only when the computation recorded one. Other causes of an
        // empty result, such as no included controls, end quietly here.
        if (!fNoSignalControl.IsEmpty()) {
            SString text("No matrix was made: the control for ");
            text.Append(fNoSignalControl).Append(" has no measurable signal above its negative population.");
            NotifyPlainText(text);
        }
        return;
    }

    SString name(spectral ? "*Comp Matrix" : "Comp Matrix");
    SStringArray taken;
    manager->CreatePromptInfo(name, taken);
    if (!AskLimited(SString("Enter matrix name:"), name, taken, "A matrix with this name exists in this workspace.",
                    false))
        return;
    // The leading "*" marks a spectral matrix, and ApplyCurrentMatrixToControls chooses the text
    // format by it. The typed name is therefore made to agree with the mode: spectral "M" becomes
    // "*M", and square "*M" becomes "#M".
    if (spectral && !name.StartsWith('*')) {
        name.Insert(0, "*");
    } else if (!spectral && name.StartsWith('*')) {
        // A leading "*" would make the square matrix read as spectral.
        *name[0] = '#';
    }

    SString text;
    if (spectral) {
        std::vector<double> weights, origin;
        // The members are copied into double vectors for the text writer. A null pointer tells it
        // that there are no weights or no origin, which differs from passing an empty vector.
        for (SInt32 i = 0; i < fWeights.GetCount(); ++i) weights.push_back(fWeights[i]);
        for (SInt32 i = 0; i < fOrigin.GetCount(); ++i) origin.push_back(fOrigin[i]);
        CompWizMath::SpectralMatrixText(name, names, detectors, matrix, fHasWeights ? &weights : nullptr,
                                        fHasOrigin ? &origin : nullptr, text);
    } else {
        CompWizMath::SquareMatrixText(name, names, matrix, text);
    }
    bool notified = true;
    const SInt32 id = manager->Add(text, notified);
    if (id <= 0) return;
    // Cleared as soon as the manager has the matrix, so it counts as saved even when it is applied
    // nowhere or its group is missing.
    fChanged = false;
    if (applyItem == kWizApplyAllSamples) StopListening();
    if (applyItem == kWizApplyNowhere) return;

    FGroup* group = nullptr;
    if (applyItem == kWizApplyAllSamples) {
        group = fWorkspace->GetAllSamplesGroup();
    } else {
        SString groupName(applyText.c_str());
        // Group items carry the kApplyTo prefix in the menu. It is stripped so that the remainder
        // matches the group's own name in the lookup.
        if (groupName.StartsWith(kApplyTo)) groupName.Delete(0, SInt32(std::strlen(kApplyTo)));
        if (fWorkspace->GetGroupMgr() != nullptr) group = fWorkspace->GetGroupMgr()->FindByName(groupName);
    }
    if (group == nullptr) {
        // The group went away after the menu was built; the matrix stays.
        SString note("The matrix ");
        note.Append(name).Append(" was stored but not applied: its group no longer exists.");
        NotifyPlainText(note);
        return;
    }
    TaskApplicationService::Get().AddUsage(kWizUsageMatricesMade, 1.0f);
    TaskApplicationService::Get().AddUsage(kWizUsageFluorsInMatrices, float(names.GetCount()));
    SString stored;
    // The group gets the text the manager holds under this number, not the local string, so both
    // work from the same stored version.
    if (!manager->GetText(id, stored)) return;
    group->DoCompensation(id, stored);
    fWorkspace->Refresh();
    if (applyItem == kWizApplyAllSamples) AllowSubRemoval(nullptr);
}

// ---- temporary matrices on the controls ---------------------------------------------------------

namespace {

// The populations of a row whose samples take a temporary matrix: the
// negative first, then the positive unless it is the same node.
void WizRowPopulations(FCompWizard& wizard, UInt32 row, std::vector<FPopulationNode*>& out)
{
    // Callers reuse one vector across rows, so the previous row's populations must go first. The
    // result holds zero, one or two nodes, none of them null.
    out.clear();
    if (wizard.IsUniversalNegative(row)) {
        if (FPopulationNode* negative = wizard.GetNegativeGate(row, false)) out.push_back(negative);
        return;
    }
    FPopulationNode* positive = wizard.GetPositiveGate(row);
    FPopulationNode* negative = wizard.GetNegativeGate(row, true);
    if (negative != nullptr) out.push_back(negative);
    if (positive != nullptr && positive != negative) out.push_back(positive);
}

}  // namespace

// Stores the matrix under a fixed name, applies it to the samples of the included controls and
// sets up a transformation for each compensated parameter. The name decides the format: with a
// leading "*" the detectors go into a spectral text, otherwise they serve only the parameter
// lookup further down.
void FCompWizard::ApplyCurrentMatrixToControls(SStringArray& detectors, SStringArray& names, TSArray<float>& matrix,
                                               const SString& matrixName)
{
    FCalcDimMgr* manager = fWorkspace != nullptr ? fWorkspace->GetCalcDimMgr() : nullptr;
    if (manager == nullptr || names.GetCount() == 0) return;
    SString text;
    if (matrixName.StartsWith('*')) {
        std::vector<double> weights, origin;
        for (SInt32 i = 0; i < fWeights.GetCount(); ++i) weights.push_back(fWeights[i]);
        for (SInt32 i = 0; i < fOrigin.GetCount(); ++i) origin.push_back(fOrigin[i]);
        CompWizMath::SpectralMatrixText(matrixName, names, detectors, matrix, fHasWeights ? &weights : nullptr,
                                        fHasOrigin ? &origin : nullptr, text);
    } else {
        CompWizMath::SquareMatrixText(matrixName, names, matrix, text);
    }
    // A matrix already stored under this name is replaced in place and keeps its number. Repeated
    // recalculation thus reuses one entry instead of adding another each time.
    SInt32 id = manager->FindByName(matrixName);
    if (id > 0) {
        manager->Replace(id, text);
    } else {
        bool notified = true;
        id = manager->Add(text, notified);
        if (id <= 0) return;
    }
    fCurrentMatrixID = id;

    FSample* first = nullptr;
    std::vector<FPopulationNode*> populations;
    const UInt32 count = WizRowCount(fWizList);
    for (UInt32 row = 1; row < count; ++row) {
        if (!SampleIncluded(row)) continue;
        WizRowPopulations(*this, row, populations);
        for (FPopulationNode* population : populations) {
            FSample* sample = population->ParentSample();
            if (sample == nullptr) continue;
            if (first == nullptr) first = sample;
            // A replaced text under the same number is applied afresh.
            if (sample->GetCompensatorID() == id) {
                sample->RemoveCompensationParms();
                sample->SetCompensatorID(0);
            }
            // Each sample gets its own copy, so nothing the call does to its argument can alter
            // the text for the samples that follow.
            SString copy(text);
            sample->AddCompensationParms(id, copy, false);
        }
    }

    if (first != nullptr) {
        GParameter* parameter = nullptr;
        // The range of the transformations is read from one uncompensated parameter of the first
        // sample. The first detector is tried, then the uncompensated equivalent of "<first
        // name>", and last the plain first name, because not every caller has detectors to pass.
        if (detectors.GetCount() > 0) parameter = first->FindParmByName(*detectors[0], false);
        if (parameter == nullptr) {
            SString compensated("<");
            compensated.Append(*names[0]).Append(">");
            parameter = first->FindParmByName(compensated, false);
            if (parameter != nullptr) parameter = first->UncompensatedEquivalent(parameter);
        }
        if (parameter == nullptr) parameter = first->FindParmByName(*names[0], false);
        AssertMsg_(parameter != nullptr, "parm");
        if (parameter != nullptr) {
            const SInt32 channels = SInt32(parameter->GetDataRange(true));
            const float top = float(parameter->ChannelToScale(channels, false, false));
            for (SInt32 i = 0; i < names.GetCount(); ++i) {
                // One transformation for each name, called after the matrix and the parameter
                // together: matrix "M" and colour "A" give "M <A>". All of them share the channel
                // count and top value taken from the first sample.
                SString transformName(matrixName);
                transformName.Append(" <").Append(*names[i]).Append(">");
                FSample::CreateDefaultTransformation(fWorkspace, channels, top, 1.0f, -300.0f, 4.5f, 1.0f,
                                                     transformName);
            }
        }
    }
    fWorkspace->Refresh();
}

// Takes the named matrix off the controls' samples but leaves it stored with the manager. An
// unknown name changes nothing.
void FCompWizard::RemoveCompFromControls(SString& matrixName)
{
    FCalcDimMgr* manager = fWorkspace != nullptr ? fWorkspace->GetCalcDimMgr() : nullptr;
    if (manager == nullptr) return;
    const SInt32 id = manager->FindByName(matrixName);
    if (id <= 0) return;
    std::vector<FPopulationNode*> populations;
    const UInt32 count = WizRowCount(fWizList);
    // Inclusion is not tested here, unlike when applying. A control excluded after the matrix was
    // applied would otherwise keep its temporary compensation.
    for (UInt32 row = 1; row < count; ++row) {
        WizRowPopulations(*this, row, populations);
        for (FPopulationNode* population : populations) {
            FSample* sample = population->ParentSample();
            // Only samples carrying this very matrix are touched, so compensation from elsewhere
            // survives. When both populations of a row share a sample, the second visit finds the
            // number already reset to 0 and skips it.
            if (sample == nullptr || sample->GetCompensatorID() != id) continue;
            sample->RemoveCompensationParms();
            sample->SetCompensatorID(0);
            sample->NewCompInvalidate();
        }
    }
    fWorkspace->Refresh();
}

// Clears both temporary matrices, whichever mode made them, so a switch between square and
// spectral leaves neither on the controls.
void FCompWizard::RemoveCompFromControls()
{
    SString square(kWizLUMatrixName), spectral(kWizQRMatrixName);
    RemoveCompFromControls(square);
    RemoveCompFromControls(spectral);
}

// ---- choosing missing populations ---------------------------------------------------------------

void FCompWizard::ReconcilePosNegFailures()
{
    // Held for the whole pass: ScheduleRecalc drops requests while the flag is set, so cells
    // filled in here do not each queue a recalculation.
    CompWizMath::StCompWizFlag busy(fBusy, true);
    const UInt32 count = WizRowCount(fWizList);
    bool anyUniversal = false;
    SStringArray colours;
    for (UInt32 row = 1; row < count; ++row) {
        // The whole list is scanned before anything is chosen, because one universal negative in a
        // late row changes how the negatives of earlier rows are treated.
        if (IsUniversalNegative(row)) {
            anyUniversal = true;
            continue;
        }
        if (SampleIncluded(row)) colours.AddUnique(WizCell(fWizList, row, kCWColPrimaryColor));
    }
    for (UInt32 row = 1; row < count; ++row) {
        FSampleNode* sampleNode = ControlNode(row);
        if (sampleNode == nullptr || sampleNode->ChildPopulation() == nullptr) continue;
        FPopulationNode* at = sampleNode->ChildPopulation();
        while (at->NextPopulation() == nullptr && at->ChildPopulation() != nullptr) at = at->ChildPopulation();
        // The walk above goes down through populations without a next sibling until it meets a
        // branch or a leaf. With Cells > Single > (P, N), it stops at P and the candidates are P
        // and N. There is always at least one.
        std::vector<FPopulationNode*> candidates;
        for (FPopulationNode* p = at; p != nullptr; p = p->NextPopulation()) candidates.push_back(p);
        const size_t k = candidates.size();
        StEventInterceptor restricted(kQYEventsRestricted);
        const bool universal = IsUniversalNegative(row);
        const SString colour = WizCell(fWizList, row, kCWColPrimaryColor);

        // Only an empty cell is filled, so an existing choice stays. With a single candidate
        // nothing is chosen, since there is no other population to tell it apart from.
        if (!universal && WizCell(fWizList, row, kCWColPositive).IsEmpty() && k > 1) {
            // Among the candidates gated on the primary colour, if any.
            std::vector<FPopulationNode*> pool;
            for (FPopulationNode* p : candidates) {
                FGate* gate = p->GetGate();
                if (gate == nullptr) continue;
                SStringArray parms;
                gate->GetParmNames(parms);
                if (parms.FindIndexOf(colour) >= 0) pool.push_back(p);
            }
            // If no candidate is gated on the colour, all of them compete, so the cell can still
            // be filled from the medians alone.
            if (pool.empty()) pool = candidates;
            FPopulationNode* best = nullptr;
            double bestMedian = -1000.0;
            for (FPopulationNode* p : pool) {
                const double median = PopulationValue(p, colour, 50.0f);
                // The brightest candidate wins, and the earlier one on a tie. A NaN median fails
                // the comparison and is passed over; if no median exceeds -1000, the cell stays
                // empty.
                if (median > bestMedian) {
                    bestMedian = median;
                    best = p;
                }
            }
            if (best != nullptr) {
                SString path;
                best->PopulationPath(path);
                SetWizCell(fWizList, row, kCWColPositive, path);
            }
        }

        if (!WizCell(fWizList, row, kCWColNegative).IsEmpty()) continue;
        FPopulationNode* chosen = nullptr;
        // Without universal negatives, the dimmest candidate in the row's own colour becomes its
        // negative, and NaN is again passed over. Where universal negatives exist, an ordinary row
        // keeps its empty cell.
        if (!anyUniversal && k != 1) {
            double bestMedian = 1e8;
            for (FPopulationNode* p : candidates) {
                const double median = PopulationValue(p, colour, 50.0f);
                if (median < bestMedian) {
                    bestMedian = median;
                    chosen = p;
                }
            }
        } else if (anyUniversal && universal) {
            FPopulationNode* parent = candidates.front()->ParentPopulation();
            // A candidate is small when it holds fewer than a twentieth of the parent's events:
            // for a parent of 10000, fewer than 500. If all are small, the parent itself serves as
            // the negative. Without a parent, or with fewer than 20 events in it, the limit is 0,
            // no candidate counts as small and the comparison below decides.
            const SInt32 parentCount = parent != nullptr ? parent->Count(true) : 0;
            bool allSmall = true;
            for (FPopulationNode* p : candidates)
                if (p->Count(true) >= parentCount / 20) allSmall = false;
            if (allSmall && parent != nullptr) {
                chosen = parent;
            } else {
                double bestSum = 0.0;
                for (size_t i = 0; i < k; ++i) {
                    double sum = 0.0;
                    for (SInt32 c = 0; c < colours.GetCount(); ++c) {
                        const double median = PopulationValue(candidates[i], *colours[c], 50.0f);
                        // Squaring keeps negative medians from cancelling positive ones. Over two
                        // colours, medians 3 and 4 give 25 and medians 5 and 1 give 26, so the
                        // first candidate is chosen. Colours without a finite median are left out,
                        // as one NaN would spoil the sum.
                        if (std::isfinite(median)) sum += median * median;
                    }
                    // The first candidate sets the starting sum, so this branch always chooses
                    // one.
                    if (i == 0 || sum < bestSum) {
                        bestSum = sum;
                        chosen = candidates[i];
                    }
                }
            }
        }
        if (chosen != nullptr) {
            SString path;
            chosen->PopulationPath(path);
            SetWizCell(fWizList, row, kCWColNegative, path);
        }
    }
}

// ---- the scatter statistic of universal negatives -----------------------------------------------

float FCompWizard::ComputeUniNegCompStat(FPopulationNode* population)
{
    FSample* sample = population != nullptr ? population->ParentSample() : nullptr;
    if (sample == nullptr || sample->GetNParms() < 1) return 0.0f;
    GParameter* taken = sample->GetParm(0, false);
    if (taken == nullptr || !GParameter::IsForwardScatter(taken->Name())) {
        for (SInt16 i = 1; i < sample->GetNParms(); ++i) {
            GParameter* parameter = sample->GetParm(i, false);
            if (parameter == nullptr) continue;
            GParameter* area = sample->PulseAreaEquivalent(parameter);
            // A parameter with a separate pulse area equivalent is passed over, so the area
            // version is the one considered when its turn comes.
            if (area != nullptr && area != parameter) continue;
            if (GParameter::IsForwardScatter(parameter->Name())) {
                taken = parameter;
                break;
            }
            // Does not end the search, because a later forward scatter should still win. Without
            // one, the last side scatter found is kept.
            if (GParameter::IsSideScatter(parameter->Name(), parameter)) taken = parameter;
        }
    }
    if (taken == nullptr) return 0.0f;
    return PopulationValue(population, taken->Name(), 50.0f);
}

void FCompWizard::ComputeUniversalNegativeStats(UInt32 row)
{
    // Zeroed first, so a row whose negative population has gone does not keep its old statistic.
    fUniNegStats[SInt32(row)] = 0.0f;
    if (FPopulationNode* negative = GetNegativeGate(row, false))
        fUniNegStats[SInt32(row)] = ComputeUniNegCompStat(negative);
}

// ---- deferred recalculation ---------------------------------------------------------------------

void FCompWizard::ScheduleRecalc()
{
    // Several changes before the task runs share one recalculation, because the pending flag turns
    // away the later requests. Requests made while the wizard is itself computing are dropped, not
    // postponed.
    if (fBusy || fRecalcPending || gTaskManager == nullptr) return;
    fRecalcPending = true;
    TaskInput input;
    input.code = kWizRecalcTaskCode;
    try {
        gTaskManager->AddTask(kWizRecalcTaskType, kWizRecalcPriority, this, input, nullptr, 0);
    } catch (...) {
        // No task was queued, so the flag must not stay set: every later request would be turned
        // away and no task would ever run to clear it.
        fRecalcPending = false;
        throw;
    }
}

void FCompWizard::ExecuteTask(TaskInput& input, TaskOutput&)
{
    if (input.code != kWizRecalcTaskCode) return;
    // Cleared first: a refresh that fails still lets the next change queue one.
    fRecalcPending = false;
    CompDefChanged();
}

SInt32 FCompWizard::SampleLoaded(TaskInput&)
{
    // The controls' events are the workspace's concern; the task is always ready.
    return kTaskNeedsNoEvents;
}
