/*
 * Holds the settings, x parameter, range markers and fitted models of a graph node under a
 * population, and opens its window. The x parameter is kept as a length-prefixed name and looked
 * up in the parent sample when needed, so it can be chosen anew if the sample lacks it. Changes to
 * the models, options or axis end in CheckGroupOwnership, which takes the node out of its group
 * once its settings differ from the group's node. Copies take their content from the node that
 * Alias answers, and the window, in slot 1, may be absent at any time.
 */
#include "Source/Platforms/Proliferation/FProlifNode.h"

#include "SClass/ListsAndIterators/FScaleConverter.h"
#include "SClass/ObjectDrawing/ObRangeMarker.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/GraphWindow/GraphSpec.h"
#include "Source/GraphingAlgsAndObjs/GHistogram.h"
#include "Source/Groups/FGroup.h"
#include "Source/Platforms/DNACellCycle/CCModels.h"
#include "Source/UI/Platforms/Proliferation/GProlifWindow.h"
#include "Source/Sample/FSample.h"
#include "Source/Sample/GParameter.h"
#include "Source/Workspace/FWorkspace.h"
#include "Source/Workspace/Nodes/FGroupNode.h"
#include "Source/Workspace/Nodes/FPopulationNode.h"
#include "Source/Workspace/Nodes/UGraphWindowService.h"

#include <algorithm>
#include <cstring>

// Also the key by which OpenForPopulation recognises an existing child.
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

FProlifNode::FProlifNode(UInt32 type) : FGraphNode(type) { InitProlifInfo(); }

// A null population is accepted and gives indent 0 and no workspace.
FProlifNode::FProlifNode(FPopulationNode* population)
    : FGraphNode(SString(kProlifNodeName), population != nullptr ? population->GetIndent() + 1 : 0,
                 kProliferationNode, population != nullptr ? population->GetWorkspace() : nullptr)
{
    InitProlifInfo();
}

FProlifNode::FProlifNode(SCommonStreamIO& stream, UInt32 type, FWorkspace* workspace)
    : FGraphNode(stream, type, workspace)
{
    // Set before reading, so that ReleaseOwned meets a known state if the read fails early.
    InitProlifInfo();
    try {
        ReadSelf(stream);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so whatever ReadSelf
        // had already allocated is freed here.
        ReleaseOwned();
        throw;
    }
}

// Copies the axis record, models and model options only; DupSelf adds the generation settings and
// range markers afterwards. A null source leaves the defaults.
FProlifNode::FProlifNode(FProlifNode* other) : FGraphNode(other)
{
    InitProlifInfo();
    if (other == nullptr) return;
    SaveWindowPosition();
    SetGInfo(other->GetGInfo());
    SetModelsInfo(other->GetModelsInfo());
    SetModelsOptions(other->GetModelsOptions());
}

FProlifNode::~FProlifNode() { ReleaseOwned(); }

// Reopens the population's existing node when there is one, so that repeated calls do not add
// further children.
FProlifNode* FProlifNode::OpenForPopulation(FPopulationNode* population)
{
    if (population == nullptr) return nullptr;
    const SString name(kProlifNodeName);
    for (FAnalysisNode* child = population->Child(); child != nullptr; child = child->Next()) {
        SString held;
        child->GetName(held);
        if (!held.IsEqual(name)) continue;
        if (auto* existing = dynamic_cast<FProlifNode*>(child)) {
            existing->Open();
            return existing;
        }
        // The first child with the name decides: if it is of another type the search ends and a
        // new node is made.
        break;
    }
    auto* node = new FProlifNode(population);
    // Inserted before the next two calls, because both of them start from the parent sample.
    population->InsertChild(node, false);
    node->SetDefaultXParm();
    node->Open();
    return node;
}

void FProlifNode::ReleaseOwned()
{
    delete fModels.histogram;
    for (SInt32 i = 0; i < fModels.nModels; ++i) delete fModels.models[i];
    // Resetting the record drops the pointers just deleted, so a second call does not free them
    // again. The generation nodes are only forgotten below, not deleted.
    InitializeModelInfo();
    RemoveAllRanges();
    fGenerationNodes.clear();
}

STreeNode* FProlifNode::CopyNode() { return new FProlifNode(this); }

FProlifNode* FProlifNode::Alias(SInt32) const
{
    // Answers the node itself when there is no alias or the alias is of another type, so callers
    // can use the result unchecked. The argument is ignored.
    auto* master = dynamic_cast<FProlifNode*>(fAlias);
    return master != nullptr ? master : const_cast<FProlifNode*>(this);
}

// Each value is handed over together with its fixed flag, even when that flag is off.
void FProlifNode::CopySettingsFrom(FProlifNode* source)
{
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
    // The constructor has copied the models already; SetModelsInfo deletes what the duplicate
    // holds first, so this copy replaces that one.
    dup->SetModelsInfo(source->GetModelsInfo());
    dup->SetModelsOptions(source->GetModelsOptions());
    dup->CopySettingsFrom(source);
    // An owner that is not a sample becomes null here, and the copied markers then get no
    // converter.
    dup->CopyRangesFrom(source, SString(dup->fGInfo.xParameter), dynamic_cast<FSample*>(owner));
    dup->fPendingRanges = fPendingRanges;
    return dup;
}

void FProlifNode::CopyContentSelf(TwistListNode* source)
{
    auto* other = dynamic_cast<FProlifNode*>(source);
    if (other == nullptr) {
        // A source of another type changes nothing, and the base class's copy is not run either.
        AssertionFailed("srcCC", __FILE__, __LINE__);
        return;
    }
    other = other->Alias(0);
    fPendingRanges = other->fPendingRanges;
    SetGInfo(other->GetGInfo());
    DeleteModels();
    SetModelsInfo(other->GetModelsInfo());
    SetModelsOptions(other->GetModelsOptions());
    // CopyRangesFrom only appends, so the node's own markers have to go first or both sets would
    // remain.
    RemoveAllRanges();
    CopySettingsFrom(other);
    CopyRangesFrom(other, SString(other->fGInfo.xParameter), ParentSample());
    // An open window shows the old settings until it is told to take up the new fields and ranges.
    if (GProlifWindow* window = GetProliferationWindow()) {
        window->SetProlifFields();
        window->RangesChanged();
    }
    FGraphNode::CopyContentSelf(source);
}

void FProlifNode::CopyRangesFrom(const FProlifNode* source, const SString& xName, FSample* sample)
{
    for (ObRangeMarker* marker : source->fRanges) {
        auto* copy = new ObRangeMarker(*marker);
        copy->SetShowAnnotation(false);
        // Each copy gets its own converter, built for the target sample and the given x name, in
        // place of the source marker's.
        copy->SetConverters(sample != nullptr ? new FScaleConverter(xName, sample) : nullptr, nullptr);
        copy->SetMaskBit(1);
        SString name;
        marker->GetName(name);
        copy->SetName(name);
        fRanges.push_back(copy);
    }
}

// ---- records --------------------------------------------------------------------------

void FProlifNode::InitProlifInfo()
{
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
    // Reads fGInfo, so it must follow the reset above. False skips the group check while the node
    // is still being set up.
    SetGraphFromData(false);
    InitializeModelInfo();
    InitModelsOptions(fOptions);
}

void FProlifNode::InitModelsOptions(CCModelsOptions& options) { options = CCModelsOptions{}; }

// Overwrites the record without freeing anything, so models it owns must be deleted beforehand, as
// DeleteModels and ReleaseOwned do.
void FProlifNode::InitializeModelInfo() { fModels = CCModelsInfo{}; }

void FProlifNode::DeleteModels()
{
    NodeModified();
    CCDeleteModelsOf(fModels);
    InitializeModelInfo();
}

void FProlifNode::SetModelsInfo(CCModelsInfo* info)
{
    // The old models go first in either case; a null info therefore leaves the node without
    // models.
    DeleteModels();
    if (info != nullptr) CCCopyModelsInto(fModels, *info);
    CheckGroupOwnership();
}

void FProlifNode::SetModelsOptions(CCModelsOptions options)
{
    fOptions = options;
    // Takes no argument, so the options have to be stored before this call.
    CreateModelsFromOptions();
    CheckGroupOwnership();
}

void FProlifNode::SetGInfo(CellCycleGInfo info)
{
    fGInfo = info;
    // The first byte is the name's length. It is held to the limit because GetXParameter trusts it
    // for the number of bytes to copy.
    if (fGInfo.xParameter[0] > kCCMaxNameLength) fGInfo.xParameter[0] = kCCMaxNameLength;
    SetGraphFromData(true);
}

// ---- X parameter and graph ------------------------------------------------------------

GParameter* FProlifNode::GetXParameter()
{
    FSample* sample = ParentSample();
    if (sample == nullptr) return nullptr;
    if (fGInfo.xParameter[0] == 0) SetDefaultXParm();
    if (GParameter* p = sample->FindParmByName(SString(fGInfo.xParameter), false)) return p;
    // A stored name that the sample lacks is replaced by the default choice, which also overwrites
    // the name in fGInfo.
    return SetDefaultXParm();
}

void FProlifNode::GetXParameter(unsigned char* out)
{
    // Copies the length byte and the characters, so a name of 5 takes 6 bytes; the caller's buffer
    // must have room for that.
    std::memcpy(out, fGInfo.xParameter, fGInfo.xParameter[0] + 1u);
}

void FProlifNode::SetXParameter(GParameter* parameter)
{
    if (parameter == nullptr) return;
    SString name;
    parameter->GetName(name);
    CCCopyName(name, fGInfo.xParameter);
    // Reads the name just stored, so it comes after the copy. False leaves the group check to the
    // last line, where it runs once, after the data are invalidated.
    SetGraphFromData(false);
    InvalidateData(false);
    CheckGroupOwnership();
}

GParameter* FProlifNode::SetDefaultXParm()
{
    FSample* sample = ParentSample();
    // Without a sample or parameters there is nothing to choose.
    if (sample == nullptr || sample->GetNParms() <= 0) return nullptr;
    // Answers the accepted parameter with the lowest index, or null; missing parameters are
    // skipped.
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
    // Three tries, each wider than the last: a log-scaled fluorescence parameter, then any
    // log-scaled one, then parameter 0. In a compensated sample the first try takes compensated
    // parameters only, so if just uncompensated ones are log-scaled, the second try finds them.
    GParameter* chosen = first([compensated](GParameter* p, const SString& name) {
        return GParameter::IsFluorescenceParameter(name, p) && ProlifIsLogScaled(p) &&
               (!compensated || p->IsCompensated());
    });
    if (chosen == nullptr) chosen = first([](GParameter* p, const SString&) { return ProlifIsLogScaled(p); });
    if (chosen == nullptr) chosen = sample->GetParm(0, false);
    if (chosen == nullptr) return nullptr;
    SString name;
    chosen->GetName(name);
    CCCopyName(name, fGInfo.xParameter);
    SetGraphFromData(true);
    return chosen;
}

void FProlifNode::SetGraphFromData(bool check)
{
    // Without a graph spec there is nothing to update, but the group check below still runs when
    // asked for.
    if (GraphSpec* spec = GetGraphSpec(1)) {
        spec->SetXAxisName(SString(fGInfo.xParameter));
        spec->SetYAxisLimits(float(fGInfo.minimum), float(fGInfo.maximum), fGInfo.maximum == 0);
        SetGraphSpec(spec, false, 1);
    }
    if (check) CheckGroupOwnership();
}

bool FProlifNode::NewParmInvalidateDataSelf(GParameter** changed, SInt16 count)
{
    FSample* sample = ParentSample();
    if (sample == nullptr) return false;
    GParameter* x = sample->FindParmByName(SString(fGInfo.xParameter), false);
    if (x == nullptr) {
        // Here a missing x parameter ends the node, unlike in GetXParameter, which picks another.
        // No member is used after the call, and true is answered on this path alone.
        Delete();
        return true;
    }
    for (SInt16 i = 0; i < count; ++i)
        if (changed != nullptr && changed[i] == x) {
            // Only a change to the x parameter itself matters, and one invalidation is enough,
            // hence the break.
            InvalidateData(false);
            break;
        }
    return false;
}

// In the order top, left, bottom, right: 309 wide and 225 high. The content rectangle below lies
// inside it, 261 wide and 177 high.
void FProlifNode::GetLayoutRect(Rect& r) { r = Rect{0, 0, 225, 309}; }

void FProlifNode::GetContentRect(Rect& r) { r = Rect{7, 45, 184, 306}; }

// ---- window ---------------------------------------------------------------------------

GProlifWindow* FProlifNode::GetProliferationWindow()
{
    // Null both when slot 1 has no valid window and when its window is of another type; callers
    // test for it.
    return ValidWindow(1) ? dynamic_cast<GProlifWindow*>(GetWindow(1)) : nullptr;
}

void FProlifNode::RefreshProliferationWindow()
{
    if (GProlifWindow* window = GetProliferationWindow()) window->InvalidateGraph();
}

void FProlifNode::UpdateDimensionMenuSelf()
{
    if (GProlifWindow* window = GetProliferationWindow()) window->UpdateDimensionMenu();
}

void FProlifNode::Open() { Open(static_cast<Rect*>(nullptr)); }

bool FProlifNode::Open(Rect* bounds)
{
    IGraphWindowService& windows = GraphWindowService::Get();
    // A window that is already open is resized if bounds are given and brought forward; no second
    // one is made.
    if (LWindow* window = ValidWindow(1) ? GetWindow(1) : nullptr) {
        if (bounds != nullptr) {
            if (GraphSpec* spec = GetGraphSpec(1)) spec->SetGraphSizesInfo(*bounds);
            windows.ObeyCommand(window, kGraphSpecChangedCommand, nullptr);
        }
        windows.Select(window);
        return true;
    }
    FSample* sample = ParentSample();
    // True is answered on every path, so it does not tell the caller that a window exists.
    if (sample == nullptr) return true;
    InvalidateModels();
    // Called for its effect: it settles a usable x parameter name before the window is built.
    GetXParameter();
    GProlifWindow* window = GProlifWindow::CreateProlifWindow(sample, GetWorkspace(), Alias(0), false);
    if (window == nullptr) return true;
    SetWindow(window, 1);
    GraphSpec* spec = GetGraphSpec(1);
    // Bounds passed in win over the ones stored in the graph spec; with neither the rectangle is
    // empty.
    const Rect place = bounds != nullptr ? *bounds : spec != nullptr ? spec->GetGraphSizesInfo() : Rect{};
    // A top of 0 or a width of 0 counts as no stored place, and the workspace then positions the
    // window. Top 40, left 10 and right 319 would be used as they are.
    if (spec != nullptr && place.top != 0 && place.right - place.left != 0) {
        spec->SetGraphSizesInfo(place);
        SetGraphSpec(spec, true, 1);
    } else if (FWorkspace* workspace = GetWorkspace()) {
        workspace->ShoulderToShoulder(window, false);
    }
    window->Show();
    // A stored fit is fitted again from its coefficients.
    if (fSaved.GetCount() > 0) window->ObeyGraphCommand(kProlifPaneCalc, nullptr, 0);
    return true;
}

// ---- group ownership ------------------------------------------------------------------

void FProlifNode::CheckGroupOwnership()
{
    FGroup* group = GetSource();
    if (group == nullptr) return;
    FProlifNode* other = nullptr;
    // The node is measured against its counterpart under the group's node. Where there is none,
    // other stays null and the node leaves the group.
    if (FGroupNode* groupNode = group->GetNode()) other = dynamic_cast<FProlifNode*>(groupNode->FindEquivalentChild(this));
    // The fixed-CV flag and the constrained flag do not part a node from its group.
    const bool same = other != nullptr && fGenerations == other->fGenerations && fFixedRatio == other->fFixedRatio &&
                      fFixedBackground == other->fFixedBackground && fCV == other->fCV &&
                      (!fFixedRatio || fRatio == other->fRatio) &&
                      (!fFixedBackground || fBackground == other->fBackground);
    // Works one way only: a node whose settings match again is not put back in its group here.
    if (!same) SetSource(nullptr, false);
}
