/*
 * Holds the settings and last results of a comparison between the parent population and a control
 * population. The control is stored as a sample ID and a path, not as a pointer, and
 * GetControlPopulation looks it up afresh at each use. Changes to the control, the parameter list
 * or the bin count drop the results by clearing fValid, tell the window through TellWindow, and
 * call CheckGroupOwnership, which cuts the link to the group once the node differs from its
 * counterpart there. RecalculateSelf starts the statistics, SetResults stores an outcome and marks
 * it valid, and GetStats hands it out only while that mark stands.
 */
#include "Source/Analysis/Platforms/Comparison/FComparisonNode.h"
#include "Source/Data/Preferences/Preferences.h"

#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Data/Platforms/UPlatformWorkspace.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Analysis/Workspace/Nodes/FGroupNode.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/UFitNodeWindows.h"

#include <algorithm>

const char* const kComparisonNodeName = "Population Comparison";

// ---- construction ---------------------------------------------------------------------

FComparisonNode::FComparisonNode(FPopulationNode* parent) : TFitNode(kComparisonNodeName, kComparisonNode, parent)
{
    InitComparisonInfo();
}

FComparisonNode::FComparisonNode(UInt32 type) : TFitNode(type) { InitComparisonInfo(); }

FComparisonNode::FComparisonNode(SCommonStreamIO& stream, SInt16 type, FWorkspace* workspace)
    : TFitNode(stream, UInt32(type), workspace)
{
    // The setters' group check would drop the link while the node is half
    // read; the graph kind read with the graph part is the person's choice.
    FGroup* group = GetSource();
    // The graph kind must be taken before InitComparisonInfo, which sets the graph to a histogram.
    // Only the CDF kind is put back afterwards, so any other kind that was read ends as a
    // histogram.
    GraphSpec* spec = GetGraphSpec(1);
    const UInt32 kind = spec != nullptr ? spec->GetType() : UInt32(kGraphTypeHistogram);
    InitComparisonInfo();
    if (spec != nullptr && kind == kGraphTypeCDF) spec->SetType(kind);
    // Reads after the defaults are set, so that InitComparisonInfo cannot overwrite values taken
    // from the stream.
    ReadSelf(stream);
    SetSource(group, false);
}

FComparisonNode::FComparisonNode(FComparisonNode* source) : TFitNode(source)
{
    // Leaves the switches, the parameter list and the bin count at their starting values; only the
    // control and the dimensionality are taken from source below. DupSelf fills in the others with
    // CopySettingsFrom and its own assignment of fDesiredBins.
    InitComparisonInfo();
    SaveWindowPosition();
    if (source == nullptr) return;
    fControlSample = source->fControlSample;
    fControlPath = source->fControlPath;
    fMultiParameter = source->fMultiParameter;
}

FComparisonNode::~FComparisonNode() = default;

FComparisonNode* FComparisonNode::OpenForPopulation(FPopulationNode* population)
{
    return OpenUnder(population, kComparisonNodeName, true, [population](FComparisonNode* node) {
        node->SetDefaultXParm();
        population->ShowSublist(true);
    });
}

STreeNode* FComparisonNode::CopyNode() { return new FComparisonNode(this); }

FComparisonNode* FComparisonNode::Alias(SInt32) const { return AliasNode(); }

void FComparisonNode::InitComparisonInfo()
{
    fValid = 0;
    fMultiParameter = 0;
    fOwnSampleAsControl = 0;
    fComputing = 0;
    // Must be zeroed before the setters below, since each of them changes only its own bits and
    // keeps the others. Those setters also run CheckGroupOwnership, which can drop the group link,
    // so a caller that needs the link has to save and restore it.
    fFeatures = 0;
    fDesiredBins = kCompDefaultDesiredBins;
    SetKSActive(true);
    SetChiSquaredActive(true);
    SetOvertonActive(true);
    SetChiSquaredNBins(kCompDefaultChiSquaredBins);
    SetShowDifference(false);
    fControlPath.Clear();
    fControlSample.Clear();
    if (GraphSpec* spec = GetGraphSpec(1)) spec->SetType(kGraphTypeHistogram);
    SetDefaultXParm();
}

void FComparisonNode::SetDefaultXParm()
{
    FSample* sample = ParentSample();
    if (sample == nullptr) return;
    // With four or more parameters the one at index 2 is the default, otherwise the first: a
    // sample of six gives index 2, a sample of three gives index 0. Without a sample or parameter
    // the axis name stays as it was.
    GParameter* p = sample->GetParm(sample->GetNParms() >= 4 ? 2 : 0, false);
    if (p == nullptr) return;
    SString name;
    p->GetName(name);
    if (GraphSpec* spec = GetGraphSpec(1)) spec->SetXAxisName(name);
}

// ---- copies ---------------------------------------------------------------------------

void FComparisonNode::CopySettingsFrom(FComparisonNode* source, SampleIDT control)
{
    // Fields are assigned directly, so no group check, window message or invalidation happens
    // here; CopyContentSelf does these itself afterwards. The control's sample ID is an argument
    // because the right one depends on where the copy goes, and fDesiredBins is left to the
    // callers.
    fOwnSampleAsControl = source->fOwnSampleAsControl;
    fControlSample = control;
    fControlPath = source->fControlPath;
    if (GraphSpec* mine = GetGraphSpec(1)) mine->CopyFromGraphSpec(source->GetGraphSpec(1));
    fFeatures = source->fFeatures;
    fMultiParameter = source->fMultiParameter;
    fParameters = source->fParameters;
}

TwistListNode* FComparisonNode::DupSelf(FGateOwner* owner)
{
    SaveWindowPosition();
    FComparisonNode* source = Alias(0);
    auto* dup = new FComparisonNode(source);
    auto* ownerSample = dynamic_cast<FSample*>(owner);
    // A node compared with its own sample must follow its new owner: if sample 5 is the control of
    // a node in sample 5, the copy placed in sample 9 gets sample 9. Any other control keeps its
    // sample ID.
    SampleIDT control = source->UsesOwnSampleAsControl() && ownerSample != nullptr ? ownerSample->GetSampleID()
                                                                                     : source->fControlSample;
    // A copy into another workspace keeps only the path: sample numbers are
    // the workspace's own.
    FWorkspace* target = ownerSample != nullptr ? ownerSample->GetWorkspace() : dup->GetWorkspace();
    // An own-sample control is exempt, because its ID was taken from the new owner when that owner
    // is a sample.
    if (!UsesOwnSampleAsControl() && target != GetWorkspace()) control.Clear();
    dup->CopySettingsFrom(source, control);
    dup->fDesiredBins = source->fDesiredBins;
    return dup;
}

void FComparisonNode::CopyContentSelf(TwistListNode* source)
{
    auto* from = dynamic_cast<FComparisonNode*>(source);
    FComparisonNode* other = from != nullptr ? from->Alias(0) : nullptr;
    if (other == nullptr) {
        AssertionFailed("srcComparison", __FILE__, __LINE__);
        return;
    }
    FSample* sample = ParentSample();
    CopySettingsFrom(other, other->UsesOwnSampleAsControl() && sample != nullptr ? sample->GetSampleID()
                                                                                 : other->fControlSample);
    SetDesiredBinCount(other->fDesiredBins);
    fValid = 0;
    FGraphNode::CopyContentSelf(source);
    TellPaneSettingsChanged();
    CheckGroupOwnership();
    InvalidateDataSelf();
}

// ---- control population ---------------------------------------------------------------

FPopulationNode* FComparisonNode::GetControlPopulation()
{
    // An empty sample ID means the control is sought by path under the parent group's node, and a
    // path not found there gives nil. Without a parent group the workspace lookup below is tried,
    // still with the empty ID.
    if (fControlSample.IsEmpty()) {
        if (FGroup* group = ParentGroup()) {
            FGroupNode* groupNode = group->GetNode();
            FPopulationNode* found = nullptr;
            if (groupNode == nullptr || !groupNode->HasPopulation(fControlPath, found)) return nullptr;
            return found;
        }
    }
    FWorkspace* workspace = GetWorkspace();
    return PlatformWorkspace::Get().FindPopulationByPath(workspace, fControlSample, fControlPath);
}

void FComparisonNode::StopListeningToControl()
{
    // Finds the control through fControlSample and fControlPath, so this has to run before either
    // is changed. Afterwards the old control could no longer be found and would keep this node as
    // a listener.
    FPopulationNode* previous = GetControlPopulation();
    if (previous != nullptr && previous->HasListener(this)) previous->RemoveListener(this);
}

void FComparisonNode::SetControlPopulation(FPopulationNode* control, bool ownSample)
{
    StopListeningToControl();
    if (control != nullptr) {
        FAnalysisNode* master = control->Alias(0);
        FSample* controlSample = master->ParentSample();
        if (controlSample != nullptr)
            fControlSample = controlSample->GetSampleID();
        else
            fControlSample.Clear();
        master->PopulationPath(fControlPath);
        control->AddListener(this);
        FSample* sample = ParentSample();
        // The flag needs all three: the caller asked for it, the control is not the parent
        // population itself, and both lie in the same sample. Without a parent sample the former
        // flag stays.
        if (sample != nullptr)
            fOwnSampleAsControl = ownSample && control != Parent() && controlSample == sample ? 1 : 0;
    } else {
        fControlPath.Clear();
    }
    TellWindowControlChanged();
    InvalidateDataSelf();
    NodeModified();
    CheckGroupOwnership();
}

// ---- switches and lists ---------------------------------------------------------------

void FComparisonNode::SetFeatureBit(UInt32 bit, bool on)
{
    // Leaves fValid alone, so results already computed survive the turning of a switch.
    fFeatures = on ? (fFeatures | bit) : (fFeatures & ~bit);
    CheckGroupOwnership();
}

void FComparisonNode::SetKSActive(bool active) { SetFeatureBit(kCompFeatureKS, active); }
void FComparisonNode::SetShowDifference(bool show) { SetFeatureBit(kCompFeatureShowDifference, show); }
void FComparisonNode::SetChiSquaredActive(bool active) { SetFeatureBit(kCompFeatureChiSquared, active); }
void FComparisonNode::SetOvertonActive(bool active) { SetFeatureBit(kCompFeatureOverton, active); }

void FComparisonNode::SetChiSquaredNBins(UInt8 bins)
{
    // The old count is masked out before the new one is put in, or the bits of both would mix: 10
    // followed by 20 would read as 30. The switches outside this byte are kept.
    fFeatures = (fFeatures & ~(UInt32(0xFF) << kCompFeatureBinsShift)) | (UInt32(bins) << kCompFeatureBinsShift);
    CheckGroupOwnership();
}

void FComparisonNode::IncludeParameter(UInt32 index, bool include)
{
    FSample* sample = ParentSample();
    // An index beyond the sample's parameters is ignored; a negative number passed as UInt32
    // becomes very large and is ignored too.
    GParameter* p = sample != nullptr && index < UInt32(sample->GetNParms()) ? sample->GetParm(SInt16(index), false)
                                                                             : nullptr;
    if (p == nullptr) return;
    SString name;
    p->GetName(name);
    if (include) {
        // Names are kept unique and sorted because CheckGroupOwnership compares two lists position
        // by position. Adding B and then A must give the same list as adding A and then B.
        if (fParameters.FindIndexOf(name) < 0) {
            fParameters.InsertItemAt(fParameters.GetCount(), name);
            fParameters.Sort();
        }
    } else {
        fParameters.Delete(name);
    }
    fValid = 0;
    NodeModified();
    CheckGroupOwnership();
    TellWindowParametersChanged();
    InvalidateStats();
}

void FComparisonNode::SetDimensionality(bool oneParameter)
{
    // Going to one parameter empties the list, while going to several keeps whatever it holds.
    if (oneParameter) fParameters.Clear();
    InvalidateData(false);
    fMultiParameter = oneParameter ? 0 : 1;
    NodeModified();
}

void FComparisonNode::SetDesiredBinCount(SInt32 n)
{
    // Clamping comes before the comparison, so a request out of range that clamps to the present
    // count changes nothing and keeps the results.
    n = ClampComparisonBins(n);
    if (n == fDesiredBins) return;
    fDesiredBins = n;
    NodeModified();
    CheckGroupOwnership();
    TellWindowBinCountChanged();
    InvalidateStats();
}

// ---- invalidation and recalculation ---------------------------------------------------

void FComparisonNode::InvalidateDataSelf()
{
    // Goes further than InvalidateStats, which leaves the graph data and the grid alone and drops
    // only the statistics.
    fValid = 0;
    FGraphNode::InvalidateDataSelf();
    TellGridErase();
    InvalidateStats();
}

void FComparisonNode::InvalidateStats()
{
    fValid = 0;
    TellWindowStatsInvalid();
}

void FComparisonNode::ListenToMessage(MessageT message, void* param)
{
    switch (message) {
        // A broadcaster's death is handled like changed data: no pointer to the control is stored,
        // so dropping what was computed is enough, and the next lookup decides whether a control
        // still exists.
        case msg_BroadcasterDied:
        case kNodeDataInvalidatedMessage:
            InvalidateDataSelf();
            return;
        default:
            FGraphNode::ListenToMessage(message, param);
    }
}

void FComparisonNode::RecalculateSelf(bool force)
{
    if (IsLocked()) return;
    FPopulationNode* control = GetControlPopulation();
    if (control == nullptr) return;
    {
        // Both lockers last for the invalidation and the statistics; the closing brace ends them
        // before FGraphNode::RecalculateSelf runs.
        StNodeLocker lockSelf(this);
        StNodeLocker lockControl(control);
        InvalidateDataSelf();
        FSample* sample = ParentSample();
        FSample* controlSample = control->ParentSample();
        // Unless forced, statistics are computed only when both samples have their data loaded.
        // Otherwise the node stays invalid, as InvalidateDataSelf has just left it.
        if (force || (sample != nullptr && controlSample != nullptr && sample->DataLoaded() &&
                      controlSample->DataLoaded()))
            RecalcStats(false, false, false);
    }
    FGraphNode::RecalculateSelf(force);
}

void FComparisonNode::SetResults(const ComparisonResults& results, const SString& confidence)
{
    fResults = results;
    fConfidence = confidence;
    fValid = 1;
}

void FComparisonNode::GetStats(SInt32& bins, float& scaleAtMaximum, float& maximumDifference, float& lambda,
                               float& probability, float& chiSquared, float& chiT, float& maximumChiT, float& overton,
                               float& sed, SString& confidence, SString* shortConfidence)
{
    // While fValid is 0 the caller gets default figures and an empty confidence text, so results
    // of earlier settings are not shown as current.
    const ComparisonResults r = fValid != 0 ? fResults : ComparisonResults{};
    bins = r.bins;
    scaleAtMaximum = r.scale;
    maximumDifference = r.maxDifference;
    lambda = r.lambda;
    probability = r.probability;
    chiSquared = r.chiSquared;
    chiT = r.chiT;
    maximumChiT = r.maxChiT;
    overton = r.overton;
    sed = r.sed;
    confidence = fValid != 0 ? fConfidence : SString();
    if (shortConfidence == nullptr) return;
    // Only these two exact texts have a short form; any other, the empty one included, is passed
    // on unchanged. A change to the wording where the confidence is produced must be repeated
    // here.
    if (confidence.IsEqual(SString("less than 80%")))
        *shortConfidence = SString("<80%");
    else if (confidence.IsEqual(SString("greater than 99.9%")))
        *shortConfidence = SString(">99.9%");
    else
        *shortConfidence = confidence;
}

bool FComparisonNode::NewParmInvalidateDataSelf(GParameter** changed, SInt16 count)
{
    FSample* sample = ParentSample();
    if (sample == nullptr) return false;
    GraphSpec* spec = GetGraphSpec(1);
    GParameter* x = spec != nullptr ? sample->FindParmByName(spec->GetXAxisName(), false) : nullptr;
    // A true answer returns at once, so the parameter list is then not pruned.
    if (FitNodeParametersChanged(*this, x, changed, count)) return true;
    bool removed = false;
    // Runs from the end because a deletion moves the later names down: going forwards, deleting
    // index 1 would put the old index 2 there and skip it.
    for (SInt32 i = fParameters.GetCount() - 1; i >= 0; --i)
        if (sample->FindParmByName(*fParameters[i], false) == nullptr) {
            fParameters.Delete(i);
            removed = true;
        }
    if (removed) InvalidateData(false);
    TellGridParametersChanged();
    return false;
}

// ---- group ownership ------------------------------------------------------------------

void FComparisonNode::CheckGroupOwnership()
{
    // Can only cut the link, never restore it: a node set back to the group's settings stays on
    // its own. A node without a source has nothing to check.
    FGroup* group = GetSource();
    if (group == nullptr) return;
    FComparisonNode* other = nullptr;
    if (FGroupNode* groupNode = group->GetNode())
        other = dynamic_cast<FComparisonNode*>(groupNode->FindEquivalentChild(this));
    // Captures other as it is now, so it must be defined after the search above. It reads other
    // without a test and is called only behind the nil check in the condition below.
    auto sameParameters = [this, other] {
        if (fParameters.GetCount() != other->fParameters.GetCount()) return false;
        for (SInt32 i = 0; i < fParameters.GetCount(); ++i)
            if (!fParameters[i]->IsEqual(*other->fParameters[i])) return false;
        return true;
    };
    auto xName = [](FComparisonNode* node) {
        GraphSpec* spec = node->GetGraphSpec(1);
        return spec != nullptr ? spec->GetXAxisName() : SString();
    };
    // The statistics switches and the chi-squared bin count do not part a
    // node from its group.
    const bool same = other != nullptr && fOwnSampleAsControl == other->fOwnSampleAsControl &&
                      (fOwnSampleAsControl != 0 || fControlSample.sampleID == other->fControlSample.sampleID) &&
                      fControlPath.IsEqual(other->fControlPath) && xName(this).IsEqual(xName(other)) &&
                      fMultiParameter == other->fMultiParameter &&
                      (fMultiParameter == 0 || (sameParameters() && fDesiredBins == other->fDesiredBins));
    // Also reached when the group has no matching comparison node. For own-sample controls the
    // sample IDs are not compared, since nodes in samples 5 and 9 each name their own sample and
    // still agree. Parameter list and bin count matter only in multi-parameter mode.
    if (!same) SetSource(nullptr, false);
}

// ---- the window, through the windows' service ----

void FComparisonNode::Open() { Open(static_cast<Rect*>(nullptr)); }
bool FComparisonNode::Open(Rect* frame) { return OpenOwnWindow(frame); }
void FComparisonNode::RefreshComparisonWindow() { TellWindow(FitWindowNews::kRedraw); }
void FComparisonNode::UpdateDimensionMenuSelf() { TellWindow(FitWindowNews::kDimensionMenu); }
void FComparisonNode::RefreshWindowStats() { TellWindow(FitWindowNews::kStatsRefresh); }
void FComparisonNode::TellWindowControlChanged() { TellWindow(FitWindowNews::kControlChanged); }
void FComparisonNode::TellWindowParametersChanged() { TellWindow(FitWindowNews::kParametersChanged); }
void FComparisonNode::TellWindowBinCountChanged() { TellWindow(FitWindowNews::kBinCountChanged); }
void FComparisonNode::TellWindowStatsInvalid() { TellWindow(FitWindowNews::kStatsInvalid); }
void FComparisonNode::TellGridErase() { TellWindow(FitWindowNews::kGridErase); }
void FComparisonNode::TellGridParametersChanged() { TellWindow(FitWindowNews::kGridParametersChanged); }
void FComparisonNode::TellPaneSettingsChanged() { TellWindow(FitWindowNews::kPaneSettingsChanged); }

// With the workspace's LE_AddPlatformTables, the fit's table right of r.
void FComparisonNode::AddAdditionalLayoutObjects(FLayoutView* view, Rect& r)
{
    // The view is tested first, so the preference is read only when there is a view to add to.
    if (view == nullptr || !Preference(GetWorkspace(), LE_AddPlatformTables).LE_AddPlatformTables) return;
    FitNodeWindows::Get().AddLayoutObjects(*this, view, r);
}
