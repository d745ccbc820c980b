// The discriminant tool's window and the copy of a stored series'
// coefficients.
#include "Source/UI/PCALDA/LDADialog.h"

#include "Platform/Framework/LException.h"
#include "Platform/PowerPlant/LStdControl.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UTextTraits.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/PanesAndViews/SDragTask.h"
#include "SClass/Strings/SStringTable.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/PCALDA/EigenPlot.h"
#include "Source/Data/PCALDA/LDAAnalysis.h"
#include "Source/UI/PCALDA/LDANodeList.h"
#include "Source/Data/Platforms/DerivedParameters/ReductionSeriesNames.h"
#include "Source/Data/Platforms/DerivedParameters/DerivedParameterManager.h"
#include "Source/Data/Parameters/DerivedParameterRecords.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Analysis/Workspace/Nodes/ReductionPopulations.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

constexpr ResIDT kLDAListTraits = 143;
constexpr const char kLDASource[] = "Source/Data/PCALDA/LDADialog";
constexpr const char kLDAMoreEvents[] = "You need more events to compute.";

const ReductionToolKind kLDAToolKind{LDADialog::kLayout, EReductionKind::kLDA, EParmMenuTool::kLDA,
                                     330, 378, LDADialog::kHelpPage};

// The eigen plot's square side for c = min(m, 6) discriminants.
SInt32 LDAPlotSide(SInt32 c) { return c <= 2 ? 366 : c <= 4 ? 549 : 732; }

// Disables the window for a scope.
class StLDAWindowDisabled {
public:
    explicit StLDAWindowDisabled(LWindow* window) : fWindow(window)
    {
        if (fWindow != nullptr) fWindow->Disable();
    }
    ~StLDAWindowDisabled()
    {
        if (fWindow != nullptr) fWindow->Enable();
    }
    // A copy would enable the window when it died, while the first scope still needed it disabled.
    StLDAWindowDisabled(const StLDAWindowDisabled&) = delete;
    StLDAWindowDisabled& operator=(const StLDAWindowDisabled&) = delete;

private:
    LWindow* fWindow;
};

SString LDANodeName(TwistListNode* node)
{
    SString name;
    if (node != nullptr) node->GetName(name);
    return name;
}

}  // namespace

// ---- construction and the population list ----------------------------------------------------

LDADialog::LDADialog(FAnalysisNode** nodes, long count) : ReductionToolDialog(kLDAToolKind)
{
    LWindow* window = GetDialog();
    fList = window != nullptr ? dynamic_cast<LDANodeList*>(window->FindPaneByID(LDANodeList::class_ID)) : nullptr;
    if (fList == nullptr) AssertionFailed("fList", kLDASource, __LINE__);
    // The list reports drops and the delete key through this pointer, which the destructor sets
    // back to null; its handlers test it before use.
    fList->fDialog = this;
    fList->SetGrid(1, 1, kGray3);
    fList->SetSpacing(0, 0, 16, 2);
    fList->SetTableRowHeight(14);
    fList->AllowMultipleSelect(false);
    {
        StLDAWindowDisabled disabled(window);
        for (long i = 0; nodes != nullptr && i < count; ++i)
            if (auto* population = dynamic_cast<FPopulationNode*>(nodes[i])) AddNode(population);
    }
    fShowEigenvectors = true;
    fPointsSuppressed = false;
    fCloseRequested = false;
    fComputed = false;
    fOpen = !fPopulations.empty();
}

LDADialog::~LDADialog()
{
    if (fList != nullptr) fList->fDialog = nullptr;
}

void LDADialog::Open(FAnalysisNode** nodes, long count)
{
    LDADialog dialog(nodes, count);
    if (dialog.IsOpen()) dialog.Run();
}

void LDADialog::OpenForSelection(const TSArray<FAnalysisNode*>& selected)
{
    std::vector<FAnalysisNode*> nodes;
    for (SInt32 i = 0; i < selected.GetCount(); ++i) nodes.push_back(selected[i]);
    // An empty selection must stop here: SelectionCountToOpen turns 0 into 1, and Open would read
    // a node that is not there. For 3 nodes it gives 3, for 7 it gives 1.
    if (nodes.empty()) return;
    Open(nodes.data(), SelectionCountToOpen(long(nodes.size())));
}

void LDADialog::AddNode(FPopulationNode* population)
{
    if (population == nullptr) return;
    StLDAWindowDisabled disabled(GetDialog());
    // The old result describes the former classes, so it goes before the list changes.
    ClearAnalysis();
    population->ComputePopulationGates();
    // Listed twice, a population is two classes.
    fPopulations.push_back(population);
    // Both vectors keep one entry per class at the same index, so they must grow and shrink
    // together. The id lets DropGonePopulations ask whether a node still lives without touching
    // its pointer.
    fPopulationIDs.push_back(SLiveObjects::IdOf(static_cast<TwistListNode*>(population), SLiveObjects::kNode));
    FormatTable();
}

void LDADialog::DeleteSelectedRows()
{
    SInt32 selected = -1, count = 0;
    // Row 0 holds the headings and row r shows population r - 1, so a selected row 3 erases index
    // 2. With none or several selected, or the heading among them, nothing is removed.
    for (SInt32 r = 1; r < fList->GetNRows(); ++r)
        if (fList->GetRowSelected(r)) {
            selected = r;
            ++count;
        }
    if (count != 1 || fList->GetRowSelected(0) || size_t(selected) > fPopulations.size()) return;
    fPopulations.erase(fPopulations.begin() + (selected - 1));
    fPopulationIDs.erase(fPopulationIDs.begin() + (selected - 1));
    fList->ListTableView::DeleteSelectedRows();
    ClearAnalysis();
    FormatTable();
}

bool LDADialog::DropGonePopulations()
{
    bool dropped = false;
    // Going down from the end, an erase moves only entries already checked. With three entries i
    // takes 2, 1 and 0, and the loop ends before the wrapped unsigned index is used.
    for (size_t i = fPopulations.size(); i-- > 0;) {
        if (SLiveObjects::Find(fPopulationIDs[i], SLiveObjects::kNode) != nullptr) continue;
        fPopulations.erase(fPopulations.begin() + std::ptrdiff_t(i));
        fPopulationIDs.erase(fPopulationIDs.begin() + std::ptrdiff_t(i));
        dropped = true;
    }
    if (!dropped) return false;
    // The first sample may have gone with them: its parameters no longer apply.
    if (fParmMenu != nullptr && fParmMenu->Sample() != FirstSample()) BuildParameterMenu();
    ClearAnalysis();
    FormatTable();
    return true;
}

void LDADialog::FormatTable()
{
    fList->Clear();
    // MenuSample drops gone populations and may thereby run FormatTable again inside this call.
    // The inner pass has only live populations left, so it nests no further.
    FSample* first = MenuSample();
    // The Sample column appears only when some population belongs to another sample than the
    // first. Two from sample A give Subset and Events; one from A and one from B give Sample,
    // Subset and Events.
    const bool withSamples = std::any_of(fPopulations.begin(), fPopulations.end(),
                                         [&](FPopulationNode* p) { return p->ParentSample() != first; });
    SInt32 column = 0;
    if (withSamples) *(*(*fList)[0])[column++] = SString("Sample");
    *(*(*fList)[0])[column++] = SString("Subset");
    *(*(*fList)[0])[column] = SString("Events");
    for (size_t i = 0; i < fPopulations.size(); ++i) {
        FPopulationNode* population = fPopulations[i];
        SStringArray& row = *(*fList)[SInt32(i) + 1];
        column = 0;
        if (withSamples) {
            FSample* sample = population->ParentSample();
            *row[column++] = LDANodeName(sample != nullptr ? sample->GetNode() : nullptr);
            *row[column++] = population->GetType() == kSampleNode ? SString() : LDANodeName(population);
        } else {
            *row[column++] = LDANodeName(population);
        }
        // column was left just past the names: 1 without the Sample column, 2 with it.
        row[column]->Assign(population->Count(true));
    }
    TextTraitsRecord traits;
    UTextTraits::LoadTextTraits(kLDAListTraits, traits);
    TextTraitsRecord header = traits;
    header.style = 1;
    fList->SetRowTextTraits(0, header);
    // Each row in the colour of its class in the eigen plot.
    for (SInt32 r = 1; r <= SInt32(fPopulations.size()); ++r) {
        TextTraitsRecord colored = traits;
        colored.color = kRGBColorSequence2[(r - 1) % RGBColorSequence2Ct];
        fList->SetRowTextTraits(r, colored);
    }
    fList->SizeWidthsToText(0);
    fList->RowsChanged();
    fList->Refresh();
}

// ---- what the shared window asks of the tool -------------------------------------------------

FSample* LDADialog::FirstSample() const
{
    // Reads the first pointer without asking whether its node still lives, so gone populations
    // must be dropped first. MenuSample does both; DropGonePopulations calls this one, since
    // MenuSample would call it back.
    return fPopulations.empty() ? nullptr : fPopulations.front()->ParentSample();
}

FSample* LDADialog::MenuSample()
{
    DropGonePopulations();
    return FirstSample();
}

bool LDADialog::CanCompute()
{
    DropGonePopulations();
    // fComputed keeps Compute from running twice on the same choice; ClearAnalysis resets it
    // whenever the classes change.
    return fSelectedParms.GetCount() >= 2 && !fComputed && fPopulations.size() >= 2;
}

void LDADialog::UpdateOwnPanes()
{
    DropGonePopulations();
    if (LPane* help = GetDialog() != nullptr ? GetDialog()->FindPaneByID('Htxt') : nullptr) {
        if (fPopulations.size() <= 1)
            help->Show();
        else
            help->Hide();
    }
}

bool LDADialog::Compute()
{
    DropGonePopulations();
    const SInt32 n = fSelectedParms.GetCount();
    // Classes may have left the list since the button was enabled.
    if (!CanCompute()) return false;
    SInt32 events = 0;
    for (FPopulationNode* population : fPopulations) {
        population->ComputePopulationGates();
        // A negative count adds nothing rather than lowering the sum. The total must reach the
        // number of parameters: with 4 chosen, 3 events are too few.
        events += std::max<SInt32>(population->Count(true), 0);
    }
    if (events < n) {
        Notify(kLDAMoreEvents);
        return false;
    }
    try {
        StReductionPopulations classes(fPopulations);
        fRows = GatherLDAEvents(classes.Get(), fSelectedParms, fXY);
        if (fRows < n) {
            ClearAnalysis();
            Notify(kLDAMoreEvents);
            return false;
        }
        ComputeLDADiscriminants(fXY, fRows, n, SInt32(fPopulations.size()), fDiscriminants);
    } catch (const LException&) {
        // The failed check was reported; the analysis is abandoned.
        ClearAnalysis();
        return false;
    }
    if (fDiscriminants.GetColumns() < 1) {
        // The events all lie in one population: nothing to tell apart.
        ClearAnalysis();
        Notify(kLDAMoreEvents);
        return false;
    }
    // The flag comes first because CreateGraphic returns at once without it. DisplayMatrix
    // precedes the plot because it sets the suggested component count, which CreateGraphic then
    // reads.
    fComputed = true;
    DisplayMatrix(true, true);
    CreateGraphic();
    return true;
}

double LDADialog::VarianceReduction(long discriminant)
{
    // Meaningful only while fXY, fRows and fDiscriminants come from the same run, which
    // ClearAnalysis ends by resetting all three.
    return LDAVarianceReduction(fXY, fRows, fDiscriminants, SInt32(discriminant));
}

void LDADialog::DisplayMatrix(bool setDimensions, bool withValues)
{
    const SInt32 n = fSelectedParms.GetCount();
    // The matrix must have one row per chosen parameter. After ClearAnalysis with none chosen both
    // numbers are 0 and would agree, which is why n > 0 is asked as well.
    withValues = withValues && n > 0 && fDiscriminants.GetRows() == n;
    std::vector<std::vector<double>> summary;
    std::vector<double> ratios;
    if (withValues)
        for (SInt32 k = 0; k < fDiscriminants.GetColumns(); ++k) {
            ratios.push_back(100.0 * VarianceReduction(k));
            summary.push_back({ratios.back()});
        }
    FillTable({"Disc #", "Var. Ratio"}, summary, withValues ? &fDiscriminants : nullptr, withValues);
    if (setDimensions && withValues) SetComponentCount(LDASuggestedCount(ratios));
}

void LDADialog::CreateGraphic()
{
    const SInt32 n = fSelectedParms.GetCount();
    if (!fComputed || fRows < 2 || fDiscriminants.GetRows() != n || n < 1) return;
    const SString base = ReadBase();
    const SInt32 discriminants = fDiscriminants.GetColumns();
    // No more components than there are discriminants: 5 asked for with 2 computed gives 2.
    const SInt32 m = std::min(ReadComponentCount(), discriminants);
    PointsRule(fRows);
    T2DSArray<double> copy(n + 1);
    copy.SetSize(fRows, n + 1);
    // Each row carries n + 1 values, so the copy is one column wider than the parameters. fXY
    // itself stays as it is for VarianceReduction.
    for (SInt32 r = 0; r < fRows; ++r) std::copy(&fXY[r][0], &fXY[r][0] + n + 1, &copy.At(r, 0));
    // c picks the picture's side and plotted the discriminants drawn. With 3 discriminants and 1
    // asked for, c is 1 and plotted is 2; with 8 of each, both are 6; with a single discriminant
    // plotted stays 1.
    const SInt32 c = std::min<SInt32>(m, 6);
    // A single discriminant has no pair to plot: no picture.
    const SInt32 plotted = std::min<SInt32>(std::max<SInt32>(c, 2), discriminants);
    SStringArray titles, labels;
    // A title for every panel drawn, even when fewer were asked for.
    AxisTitles(base, std::max(m, plotted), titles);
    ParameterLabels(MenuSample(), labels);
    Pic* picture = nullptr;
    {
        StLDAWindowDisabled disabled(GetDialog());
        DisplayEigenPlot(LDAPlotSide(c), fDiscriminants, copy, titles, labels, fRows, n, true, plotted,
                         fShowVectors->GetValue() != 0, fShowPoints->GetValue() != 0, fShowNames->GetValue() != 0,
                         picture);
    }
    ShowGraphic(picture);
    Refresh();
}

void LDADialog::ClearAnalysis()
{
    fRender.Clear();
    // Zero rows make CreateGraphic and DisplayMatrix treat the analysis as absent; the column
    // count is held at 1 or more even with no parameters chosen.
    fDiscriminants.SetSize(0, std::max<SInt32>(fSelectedParms.GetCount(), 1));
    fXY.setlength(1, 1);
    fRows = 0;
    fComputed = false;
    ClearGraphic();
    // Redrawn last, from the emptied matrix; the first false leaves the component count the user
    // sees unchanged.
    DisplayMatrix(false, false);
}

bool LDADialog::Create()
{
    StReductionPopulations classes(fPopulations);
    CreateLDAParameters(classes.Get(), fSelectedParms, fDiscriminants, ReadBase(), ReadComponentCount());
    return true;
}

void LDADialog::DeleteParameters(const SString& base)
{
    DropGonePopulations();
    for (FPopulationNode* population : fPopulations) {
        TSArray<GParameter*> scratch;
        DeleteLDAParameters(base, population->ParentSample(), fParmsMenu, fSelectedParms, scratch);
    }
}

bool DeleteLDAParameters(const SString& base, FSample* sample, SPopupMenu* parmMenu, SStringArray& selected,
                         TSArray<GParameter*>& outParms)
{
    return DeleteReductionParameters(EReductionKind::kLDA, base, sample, parmMenu, selected, outParms);
}

// ---- the coefficients of a stored series -----------------------------------------------------

namespace {

// The name and specification text of a PCA-kind record; false for another
// kind or a record too short for the text it claims.
bool LDARecordSpecification(const char* record, SString& name, SString& text)
{
    const UInt32 size = DPRecordBlockSize(record);
    // The block must hold the fixed part before any field is read. That also keeps the subtraction
    // below from going under zero, so a claimed length is compared with the bytes that really
    // follow.
    if (size < DPRecordSize(kDPKindPCA)) return false;
    const auto* common = reinterpret_cast<const DerivedParameterCommon*>(record);
    if (common->kind != kDPKindPCA) return false;
    SInt32 length = 0;
    // Copied out because a char pointer promises no alignment for an SInt32.
    std::memcpy(&length, record + offsetof(PCAParameterInfo, length), sizeof length);
    if (length < 0 || UInt32(length) > size - DPRecordSize(kDPKindPCA)) return false;
    DPGetText(common->name, name);
    text = SString(record + offsetof(PCAParameterInfo, text), length);
    return true;
}

}  // namespace

void LDADialog::CopyEigenvector(FSample* sample)
{
    if (sample == nullptr) return;
    SStringArray series;
    for (SInt16 k = 0; k < sample->GetNParms(); ++k) {
        GParameter* p = sample->GetParm(k, false);
        SString one;
        // AddUnique keeps one entry per series however many of its parameters the sample holds, so
        // the count below is of series.
        if (p != nullptr && ReductionSeriesOf(p->Name(), one)) series.AddUnique(one);
    }
    if (series.GetCount() == 0) return;
    SInt32 chosen = 0;
    if (series.GetCount() > 1) {
        chosen = AskMenu(SString("Select parameter series to copy from"), series);
        if (chosen < 0 || chosen >= series.GetCount()) return;
    }
    const SString& wanted = *series[chosen];

    SStringTable table;
    *(*table[0])[0] = SString("Parameter #");
    DerivedParameterManager derived(*sample);
    SInt32 row = 0;
    for (SInt16 k = 1;; ++k) {
        // The record is released by the deleter on each turn, also when it is skipped by continue.
        std::unique_ptr<char, void (*)(char*)> record(derived.CopyDerivedParmSpec(k),
                                                      [](char* r) { DisposeDPRecord(r); });
        if (record == nullptr) break;
        SString name, text;
        PCAParameterSpec spec;
        // The order matters: each test fills what the next one reads, first name and text, then
        // spec.
        if (!LDARecordSpecification(record.get(), name, text) || !IsMemberOfReductionSeries(name, wanted) ||
            !ReadPCAParameterSpec(text, spec))
            continue;
        // Counted only for records that pass, so the rows have no gaps and the first accepted
        // record supplies the headings for all.
        ++row;
        (*table[row])[0]->Assign(row);
        for (size_t j = 0; j < spec.coefficientTexts.size(); ++j) {
            if (row == 1) *(*table[0])[SInt32(j) + 1] = spec.names[j];
            *(*table[row])[SInt32(j) + 1] = spec.coefficientTexts[j];
        }
    }
    // Tabs part the columns and returns the rows. With no matching record the heading cell alone
    // is put there.
    table.PutOnClipboard(SString("\t"), SString("\r"));
}
