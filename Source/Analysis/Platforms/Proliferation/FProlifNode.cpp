/*
 * Gives the proliferation fit node its life cycle and its choice of plotted parameter, and turns
 * changes into notices for its window. The constructors shown run InitProlifInfo first and then
 * lay read or copied data over those defaults. Copying goes in two stages: the copy constructor
 * takes graph info, model and options, and DupSelf or CopyContentSelf adds settings and ranges
 * from the aliased node. The X parameter is kept by name and looked up in the parent sample on
 * each request, with a fresh default chosen when the name is empty or unknown there.
 */
#include "Source/Analysis/Platforms/Proliferation/FProlifNode.h"
#include "Source/Data/Preferences/Preferences.h"

#include "Source/Data/Sample/FScaleConverter.h"
#include "SClass/ObjectDrawing/ObRangeMarker.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/GraphWindow/GraphTypes.h"
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Analysis/Platforms/DNACellCycle/CCModels.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Analysis/Workspace/Nodes/FGroupNode.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/UFitNodeWindows.h"
#include "Source/Analysis/Workspace/Nodes/UGraphWindowService.h"

#include <algorithm>
#include <cstring>

const char* const kProlifNodeName = "Proliferation";

namespace {


bool ProlifIsLogScaled(GParameter* p)
{
    UInt8 log = 0;
    double offset = 0;
    float decades = 0, range = 0;
    p->GetAxisValues(log, offset, decades, range);
    return log != 0;
}

}  // namespace

// ---- construction ---------------------------------------------------------------------

FProlifNode::FProlifNode(UInt32 type) : TFitNode(type) { InitProlifInfo(); }

FProlifNode::FProlifNode(FPopulationNode* population) : TFitNode(kProlifNodeName, kProliferationNode, population)
{
    InitProlifInfo();
}

FProlifNode::FProlifNode(SCommonStreamIO& stream, UInt32 type, FWorkspace* workspace,
                         const FAnalysisReadContext& context)
    : TFitNode(stream, type, workspace)
{
    // The defaults must be in place before the read, because fields that came with later stream
    // versions are absent from older records. The second callback is the cleanup: a constructor
    // left by an exception does not run this class's destructor.
    InitProlifInfo();
    ReadOwnRecord([&] { ReadSelf(stream, context.sample); }, [this] { ReleaseOwned(); });
}

FProlifNode::FProlifNode(FProlifNode* other) : TFitNode(other)
{
    InitProlifInfo();
    // A null source leaves the node with the defaults just set.
    if (other == nullptr) return;
    SaveWindowPosition();
    SetGInfo(other->GetGInfo());
    SetModelsInfo(other->GetModelsInfo());
    SetModelsOptions(other->GetModelsOptions());
}

FProlifNode::~FProlifNode() { ReleaseOwned(); }

FProlifNode* FProlifNode::OpenForPopulation(FPopulationNode* population)
{
    return OpenUnder(population, kProlifNodeName, false, [](FProlifNode* node) { node->SetDefaultXParm(); });
}

void FProlifNode::ReleaseOwned()
{
    ReleaseModels();
    RemoveAllRanges();
    // Only the pointers are dropped. The tree owns the populations, so deleting them here would
    // free them twice.
    fGenerationNodes.clear();
}

STreeNode* FProlifNode::CopyNode() { return new FProlifNode(this); }

FProlifNode* FProlifNode::Alias(SInt32) const { return AliasNode(); }

void FProlifNode::CopySettingsFrom(FProlifNode* source)
{
    // The values go through the setters, so their rules apply: a stored -1 leaves the target's own
    // value, and a changed fixed value can invalidate the target's fit.
    SetNGenerations(source->fGenerations);
    SetFixedRatio(source->fFixedRatio != 0, source->fRatio);
    SetFixedCV(source->fFixedCV != 0, source->fCV);
    SetConstrained(source->fConstrained != 0);
    SetFixedBackground(source->fFixedBackground != 0, source->fBackground);
    bool components = false, sum = false, fill = false, annotations = false;
    source->GetModelDrawOptions(components, sum, fill, annotations);
    SetModelDrawOptions(components, sum, fill, annotations);
}

TwistListNode* FProlifNode::DupSelf(FGateOwner* owner)
{
    SaveWindowPosition();
    FProlifNode* source = Alias(0);
    auto* dup = new FProlifNode(source);
    dup->SetModelsInfo(source->GetModelsInfo());
    dup->SetModelsOptions(source->GetModelsOptions());
    dup->CopySettingsFrom(source);
    // The range is placed by the copy's X parameter name in the sample that receives it; an owner
    // that is not a sample yields null here.
    dup->CopyRangesFrom(source, SString(dup->fGInfo.xParameter), dynamic_cast<FSample*>(owner));
    // Pending range text comes from this node, not from the alias that supplied the rest.
    dup->fPendingRanges = fPendingRanges;
    return dup;
}

void FProlifNode::CopyContentSelf(TwistListNode* source)
{
    auto* other = dynamic_cast<FProlifNode*>(source);
    // A source of another type fails the check and leaves this node unchanged.
    if (other == nullptr) {
        AssertionFailed("srcCC", __FILE__, __LINE__);
        return;
    }
    other = other->Alias(0);
    CopyRecordsFrom(other);
    // The old range has to go first, since the node keeps at most one.
    RemoveAllRanges();
    CopySettingsFrom(other);
    CopyRangesFrom(other, SString(other->fGInfo.xParameter), ParentSample());
    // Sent after settings and ranges are both in place, so that the window does not pick up a
    // half-copied state.
    TellWindowSettingsChanged();
    FGraphNode::CopyContentSelf(source);
}

// ---- records --------------------------------------------------------------------------

void FProlifNode::InitProlifInfo()
{
    // This function is virtual but runs during construction, so a derived class's override is not
    // reached from these constructors.
    fGenerationNodes.clear();
    fDrawComponents = 1;
    fDrawSum = 1;
    fFillModels = 0;
    fDrawAnnotations = 1;
    fGenerations = kProlifDefaultGenerations;
    fFixedRatio = fFixedCV = fFixedBackground = 0;
    fRatio = kProlifDefaultRatio;
    fCV = kProlifDefaultCV;
    fBackground = kProlifDefaultBackground;
    fConstrained = 0;
    fGInfo = CellCycleGInfo{};
    fComputing = 0;
    SetGraphFromData(false);
    InitializeModelInfo();
    InitModelsOptions(fOptions);
}

// ---- X parameter and graph ------------------------------------------------------------

GParameter* FProlifNode::GetXParameter()
{
    FSample* sample = ParentSample();
    if (sample == nullptr) return nullptr;
    // The result is ignored because the call stores the chosen name, which the next line looks up.
    if (fGInfo.xParameter[0] == 0) SetDefaultXParm();
    if (GParameter* p = sample->FindParmByName(SString(fGInfo.xParameter), false)) return p;
    // A stored name the sample does not know is replaced for good: the default overwrites it in
    // fGInfo.
    return SetDefaultXParm();
}

GParameter* FProlifNode::SetDefaultXParm()
{
    FSample* sample = ParentSample();
    // Without a sample or parameters there is nothing to choose.
    if (sample == nullptr || sample->GetNParms() <= 0) return nullptr;
    // Returns the first parameter in sample order that the test accepts, or null. Each call is one
    // pass, and the passes below go from strict to loose.
    auto first = [sample](auto&& accept) -> GParameter* {
        for (SInt16 i = 0; i < sample->GetNParms(); ++i) {
            GParameter* p = sample->GetParm(i, false);
            if (p == nullptr) continue;
            SString name;
            p->GetName(name);
            if (accept(p, name)) return p;
        }
        return nullptr;
    };
    const bool compensated = sample->IsCompensated();
    // In a compensated sample holding linear A, log fluorescence B and its compensated log twin C,
    // this pass picks C. Without C it finds nothing, and the next pass takes B merely for being
    // logarithmic. With only linear parameters, parameter 0 is used.
    GParameter* chosen = first([compensated](GParameter* p, const SString& name) {
        return GParameter::IsFluorescenceParameter(name, p) && ProlifIsLogScaled(p) &&
               (!compensated || p->IsCompensated());
    });
    if (chosen == nullptr) chosen = first([](GParameter* p, const SString&) { return ProlifIsLogScaled(p); });
    if (chosen == nullptr) chosen = sample->GetParm(0, false);
    // Returning here keeps the previously stored name.
    if (chosen == nullptr) return nullptr;
    SString name;
    chosen->GetName(name);
    CCCopyName(name, fGInfo.xParameter);
    SetGraphFromData(true);
    return chosen;
}

void FProlifNode::GetLayoutRect(Rect& r) { r = Rect{0, 0, 225, 309}; }

// Rect runs top, left, bottom, right, so the plot is 177 high and 261 wide inside the 225 by 309
// layout, with the wider margins at the left and bottom.
void FProlifNode::GetContentRect(Rect& r) { r = Rect{7, 45, 184, 306}; }

// ---- group ownership ------------------------------------------------------------------

void FProlifNode::CheckGroupOwnership()
{
    FGroup* group = GetSource();
    if (group == nullptr) return;
    FProlifNode* other = nullptr;
    if (FGroupNode* groupNode = group->GetNode()) other = dynamic_cast<FProlifNode*>(groupNode->FindEquivalentChild(this));
    // The fixed-CV flag and the constrained flag do not part a node from its group.
    const bool same = other != nullptr && fGenerations == other->fGenerations && fFixedRatio == other->fFixedRatio &&
                      fFixedBackground == other->fFixedBackground && fCV == other->fCV &&
                      (!fFixedRatio || fRatio == other->fRatio) &&
                      (!fFixedBackground || fBackground == other->fBackground);
    // Ratio and background count only while fixed: with both flags off, ratios of 0.5 and 0.45
    // still match, whereas CVs of 5 and 4 part the node whether or not the CV is fixed.
    if (!same) SetSource(nullptr, false);
}

// ---- the window, through the windows' service ----

void FProlifNode::Open() { Open(static_cast<Rect*>(nullptr)); }
bool FProlifNode::Open(Rect* bounds) { return OpenOwnWindow(bounds); }
void FProlifNode::RefreshProliferationWindow() { TellWindow(FitWindowNews::kRedraw); }
void FProlifNode::StatsIntoTable() { TellWindow(FitWindowNews::kStatistics); }
void FProlifNode::UpdateDimensionMenuSelf() { TellWindow(FitWindowNews::kDimensionMenu); }
void FProlifNode::TellWindowModelValid(bool valid)
{
    TellWindow(valid ? FitWindowNews::kModelValid : FitWindowNews::kModelInvalid);
}
void FProlifNode::TellWindowModelFailed() { TellWindow(FitWindowNews::kModelFailed); }
void FProlifNode::TellWindowRangesChanged() { TellWindow(FitWindowNews::kRangesChanged); }
void FProlifNode::TellWindowSettingsChanged() { TellWindow(FitWindowNews::kSettingsChanged); }

// With the workspace's LE_AddPlatformTables, the fit's table right of r.
void FProlifNode::AddAdditionalLayoutObjects(FLayoutView* view, Rect& r)
{
    // The null test comes first, so no preference is read without a view. On either early return r
    // keeps the caller's values.
    if (view == nullptr || !Preference(GetWorkspace(), LE_AddPlatformTables).LE_AddPlatformTables) return;
    FitNodeWindows::Get().AddLayoutObjects(*this, view, r);
}
