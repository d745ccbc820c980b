/*
 * Keeps an item's layers, each a population path with a sample identity, and turns them into graph
 * nodes on demand. OriginalGraphNode searches the workspace directly, while CurrentGraphNode gets
 * the iteration's sample from the layout editor and then looks up the path under that sample's
 * node. The sample found is remembered by layer number in fSampleCache, so adding, removing or
 * re-binding layers has to clear that cache. ReplaceSample and ReplaceSampleAndNode write new
 * identities between ListenerMaintenance(false) and ListenerMaintenance(true).
 */
#include "Source/Documents/LayoutEditor/FLayout/FNodeListItem.h"

#include "Platform/Framework/LArray.h"
#include "SClass/ObjectDrawing/ObDrawView.h"
#include "SClass/Strings/SStringArray.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Documents/LayoutEditor/FLayout/FLegendItem.h"
#include "Source/Documents/LayoutEditor/LayoutHosts.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FGraphNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr UInt32 kTimeSeriesGraphType = 5533;
constexpr SInt32 kColorInUseDistance = 4999;

// A null node and a node without a sample both give the default identity, so callers can compare
// or store the result without a null check.
SampleIDT SampleIdentityOf(FGraphNode* node)
{
    FSample* sample = node != nullptr ? node->ParentSample() : nullptr;
    return sample != nullptr ? sample->GetSampleID() : SampleIDT{};
}

}  // namespace

FNodeListItem::FNodeListItem(ObDrawView* view) : SLayoutItem(view) {}

FNodeListItem::FNodeListItem(SHandleStream& stream, ObDrawView* view) : SLayoutItem(stream, view) {}

FNodeListItem::FNodeListItem(ObDrawView* view, SString& name, Rect& bounds) : SLayoutItem(view, name, bounds) {}

FNodeListItem::~FNodeListItem()
{
    if (fLegendData == nullptr)
        return;
    // The list holds bare pointers, so the layers must be deleted one by one while the list can
    // still be read.
    for (SInt32 i = 1; i <= static_cast<SInt32>(fLegendData->GetCount()); ++i)
        delete GetLayer(i);
    delete fLegendData;
}

void FNodeListItem::Init()
{
    // Init may run on an item that already has layers; these are freed first, because the pointer
    // to their list is overwritten below.
    if (fLegendData != nullptr) {
        for (SInt32 i = 1; i <= static_cast<SInt32>(fLegendData->GetCount()); ++i)
            delete GetLayer(i);
        delete fLegendData;
    }
    fLegendData = new LArray(sizeof(LegendSpec*));
    fWorkspace = nullptr;
    fSampleID = SampleIDT{};
    fSampleCache.clear();
}

// ---- layers ------------------------------------------------------------------------------

LegendSpec* FNodeListItem::GetLayer(SInt32 layer)
{
    LegendSpec* spec = nullptr;
    if (fLegendData == nullptr || layer < 1 || layer > static_cast<SInt32>(fLegendData->GetCount()))
        return nullptr;
    // FetchItemAt copies the stored pointer into spec; the layer itself stays owned by the list.
    fLegendData->FetchItemAt(layer, &spec);
    return spec;
}

void FNodeListItem::AddLayer(LegendSpec* layer)
{
    if (fLegendData == nullptr)
        fLegendData = new LArray(sizeof(LegendSpec*));
    // The list's items are pointers, hence the address of the pointer and its size, not those of
    // the LegendSpec.
    fLegendData->AddItem(&layer, sizeof layer);
    fSampleCache.clear();
}

LArray* FNodeListItem::GetLegendData() { return fLegendData; }

SInt32 FNodeListItem::GetLegendCount()
{
    return fLegendData != nullptr ? static_cast<SInt32>(fLegendData->GetCount()) : 0;
}

bool FNodeListItem::IsOverlay() { return GetLegendCount() > 1; }

FWorkspace* FNodeListItem::GetWorkspace() { return fWorkspace; }

SampleIDT FNodeListItem::GetSampleID() { return fSampleID; }

void FNodeListItem::SetSampleID(SampleIDT id) { fSampleID = id; }

void FNodeListItem::GetPopulationName(SString& out)
{
    // An item without layers also takes the else branch, so GetLayer(1) is read only when layer 1
    // exists.
    if (GetLegendCount() == 1)
        out = GetLayer(1)->name;
    else
        out = "Multiple Overlays";
}

void FNodeListItem::ToggleControlFlag(UInt32 index)
{
    // GetLayer's range check also covers a wrapped index: 0xFFFFFFFF becomes -1, plus 1 gives 0,
    // which yields null.
    LegendSpec* spec = GetLayer(static_cast<SInt32>(index) + 1);
    if (spec == nullptr)
        return;
    spec->flags ^= kLayerControlFlag;
    // The control flag is an argument of the sample lookup in CurrentGraphNode, so a sample cached
    // under the old flag may no longer be the right one.
    fSampleCache.clear();
    if (fView != nullptr)
        fView->Refresh();
}

bool FNodeListItem::RemoveFromLegend(UInt32 index)
{
    // The cache is keyed by layer number, and a removal moves every later layer down by one.
    fSampleCache.clear();
    LegendSpec* spec = GetLayer(static_cast<SInt32>(index) + 1);
    if (spec == nullptr || fView == nullptr)
        return false;
    delete spec;
    fLegendData->RemoveItemsAt(1, static_cast<ArrayIndexT>(index) + 1);
    InvalidatePicture();
    fView->Refresh();
    return true;
}

bool FNodeListItem::ColorInUse(RGBColor c)
{
    for (SInt32 i = 1; i <= GetLegendCount(); ++i)
        if (ColorDistance(GetLayer(i)->lineColor, c) <= kColorInUseDistance)
            return true;
    return false;
}

void FNodeListItem::GetLayoutRect(FGraphNode* node, Rect& r)
{
    if (node != nullptr)
        node->GetLayoutRect(r);
}

void FNodeListItem::GetContentRect(FGraphNode* node, Rect& r)
{
    if (node != nullptr)
        node->GetContentRect(r);
}

void FNodeListItem::GetParameterNames(SStringArray& names)
{
    // Without a graph specification the list stays empty, so names from an earlier call never
    // remain.
    names.Clear();
    GraphSpec* spec = GetGraphSpec();
    if (spec == nullptr)
        return;
    *names[0] = spec->GetType() == kTimeSeriesGraphType ? spec->GetYAxisName() : spec->GetXAxisName();
    if (spec->Dimensions() > 1)
        *names[1] = spec->GetYAxisName();
}

// ---- the view ------------------------------------------------------------------------------

bool FNodeListItem::ViewIsBatchable()
{
    LayoutPageHost* view = LayoutPageOf(GetParentView());
    return view != nullptr && view->IsBatchable();
}

bool FNodeListItem::IsIterating()
{
    LayoutPageHost* view = LayoutPageOf(GetParentView());
    return view != nullptr && view->IsIterating();
}

// ---- finding nodes ---------------------------------------------------------------------------

FGraphNode* FNodeListItem::OriginalGraphNode(SInt32 layer)
{
    LegendSpec* spec = GetLayer(std::max<SInt32>(layer, 1));
    if (spec == nullptr)
        return nullptr;
    if (fWorkspace != nullptr)
        if (FGraphNode* node = fWorkspace->FindGraphNodeByPath(spec->sample, spec->name))
            return node;
    // Only a batchable page may fall back to a node of another sample, matched by path and axis
    // names.
    if (!ViewIsBatchable() || fWorkspace == nullptr)
        return nullptr;
    SStringArray names;
    GetParameterNames(names);
    FGraphNode* node = fWorkspace->FindGraphNodeByPathParms(spec->name, names);
    // During an iteration the stored identity is left alone; otherwise the match is kept, so the
    // next call can succeed by sample and path.
    if (node != nullptr && !IsIterating()) {
        const SampleIDT id = SampleIdentityOf(node);
        if (!id.IsEmpty())
            spec->sample = id;
    }
    return node;
}

FGraphNode* FNodeListItem::CurrentGraphNode(SInt32 layer)
{
    const SInt32 n = std::max<SInt32>(layer, 1);
    LegendSpec* spec = GetLayer(n);
    if (spec == nullptr)
        return nullptr;
    // Index 0 is unused, so layer 3 needs a size of 4.
    if (fSampleCache.size() <= static_cast<size_t>(n))
        fSampleCache.resize(static_cast<size_t>(n) + 1, nullptr);
    FSample* sample = fSampleCache[static_cast<size_t>(n)];
    // A failed lookup leaves null in the cache and is therefore tried again on the next call.
    if (sample == nullptr) {
        LayoutEditorHost* editor = WorkspaceLayoutEditor(fWorkspace);
        if (editor == nullptr)
            return nullptr;
        SStringArray names;
        GetParameterNames(names);
        SampleArray found;
        editor->GetBatchSamples(spec->sample, spec->IsControl(), spec->name, names, found, 1);
        sample = found.GetCount() > 0 ? found[0] : nullptr;
        fSampleCache[static_cast<size_t>(n)] = sample;
        // A stored identity the workspace still knows is kept; only one it cannot find is replaced
        // by the sample found.
        if (sample != nullptr && fWorkspace->FindSampleByID(spec->sample) == nullptr)
            spec->sample = sample->GetSampleID();
    }
    if (sample == nullptr || sample->GetNode() == nullptr)
        return nullptr;
    FAnalysisNode* found = nullptr;
    // Only the sample is cached; the path is resolved on each call, and a population that is not a
    // graph node ends as null in the cast.
    if (!sample->GetNode()->HasPopulation(spec->name, found))
        return nullptr;
    return dynamic_cast<FGraphNode*>(found);
}

FSample* FNodeListItem::OriginalSample()
{
    if (fWorkspace != nullptr)
        if (FSample* sample = fWorkspace->FindSampleByID(fSampleID))
            return sample;
    FGraphNode* node = OriginalGraphNode(1);
    if (node == nullptr)
        return nullptr;
    auto* sampleNode = dynamic_cast<FSampleNode*>(node->FindAncestorOfType(kSampleNodeType));
    FSample* sample = sampleNode != nullptr ? sampleNode->GetSample() : nullptr;
    if (sample == nullptr)
        return nullptr;
    // Storing the identity lets the next call find the sample by ID without searching for the node
    // again.
    fSampleID = sample->GetSampleID();
    if (LegendSpec* first = GetLayer(1))
        first->sample = fSampleID;
    return sample;
}

void FNodeListItem::OpenCurrentNode()
{
    if (FGraphNode* node = CurrentGraphNode(1))
        node->Open(GetGraphSpec(), false, false, false);
}

bool FNodeListItem::IsHomosampular()
{
    FGraphNode* first = CurrentGraphNode(1);
    if (first == nullptr)
        return true;
    // Only sampleID is compared, so differing batchID values do not matter.
    const UInt32 number = SampleIdentityOf(first).sampleID;
    // Starts at layer 1 although that is the reference, because its control flag must be tested
    // too.
    for (SInt32 i = 1; i <= GetLegendCount(); ++i) {
        FGraphNode* node = CurrentGraphNode(i);
        if (node == nullptr)
            continue;
        if (SampleIdentityOf(node).sampleID != number || GetLayer(i)->IsControl())
            return false;
    }
    return true;
}

void FNodeListItem::CompensationChanged(FSample* sample)
{
    for (SInt32 i = 1; i <= GetLegendCount(); ++i) {
        FGraphNode* node = CurrentGraphNode(i);
        if (node != nullptr && node->ParentSample() == sample) {
            // One matching layer is enough, since the picture belongs to the whole item.
            InvalidatePicture();
            return;
        }
    }
}

// ---- batch and identity ------------------------------------------------------------------------

bool FNodeListItem::ReplaceSample()
{
    FGraphNode* node = CurrentGraphNode(1);
    if (node == nullptr)
        return true;
    ListenerMaintenance(false);
    fSampleID = SampleIdentityOf(node);
    InvalidatePicture();
    SetDepth(static_cast<SInt16>(node->Depth()));
    // Each layer is looked up with its old identity before that is overwritten, control layers
    // included. A layer without a current node gets the default identity.
    for (SInt32 i = 1; i <= GetLegendCount(); ++i)
        GetLayer(i)->sample = SampleIdentityOf(CurrentGraphNode(i));
    ListenerMaintenance(true);
    // Cleared only after the loop, which still uses the samples cached under the old identities.
    fSampleCache.clear();
    return false;
}

bool FNodeListItem::ReplaceSampleAndNode(FGraphNode* node)
{
    if (node == nullptr || !node->AcceptableGSpec(GetGraphSpec()) || node->ParentSample() == nullptr)
        return false;
    // Saved before fSampleID changes, because the loop below uses it to tell which layers followed
    // the item's former sample.
    const UInt32 remembered = fSampleID.sampleID;
    ListenerMaintenance(false);
    fSampleID = node->ParentSample()->GetSampleID();
    InvalidatePicture();
    const bool overlay = IsOverlay();
    if (!overlay)
        SetDepth(static_cast<SInt16>(node->Depth()));
    SString path;
    node->PopulationPath(path);
    for (SInt32 i = 1; i <= GetLegendCount(); ++i) {
        LegendSpec* spec = GetLayer(i);
        // With the item on sample 7 and a node of sample 9 dropped, layer 1 and other layers on 7
        // move to 9, while a layer on 4 and any control layer stay.
        if (spec->IsControl() || (i != 1 && spec->sample.sampleID != remembered))
            continue;
        spec->sample = fSampleID;
        // An overlay keeps each layer's own path; only a single layer takes over the path of the
        // dropped node.
        if (!overlay)
            spec->name = path;
    }
    ListenerMaintenance(true);
    fSampleCache.clear();
    return false;
}

bool FNodeListItem::RecordBatchSampleID()
{
    if (fWorkspace == nullptr)
        return false;
    FSample* own = fWorkspace->FindSampleByID(fSampleID);
    // A deleted own sample ends the call with success, before any position is recorded or layer
    // dropped.
    if (own != nullptr && own->WasDeleted())
        return true;
    FGroup* group = fWorkspace->GetCurrentGroup();
    bool all = true;
    const auto positionIn = [&](FSample* sample, SampleIDT& id) {
        // A missing group or sample counts as position 0, which records batchID 0 and makes the
        // method answer false.
        const SInt32 index = group != nullptr && sample != nullptr ? group->GetIndexOf(sample) : 0;
        if (index <= 0) {
            id.batchID = 0;
            all = false;
        } else {
            id.batchID = static_cast<UInt32>(index);
        }
    };
    positionIn(own, fSampleID);
    // The index advances only when a layer stays: after layer 2 of 3 is dropped, the former layer
    // 3 is at 2 and is examined next.
    for (SInt32 i = 1; i <= GetLegendCount();) {
        LegendSpec* spec = GetLayer(i);
        FSample* sample = fWorkspace->FindSampleByID(spec->sample);
        if (sample == nullptr) {
            // A layer whose sample left the workspace is dropped, never left dangling.
            delete spec;
            fLegendData->RemoveItemsAt(1, static_cast<ArrayIndexT>(i));
            fSampleCache.clear();
            continue;
        }
        // A deleted sample keeps its layer and its recorded batchID, and does not affect the
        // answer.
        if (!sample->WasDeleted())
            positionIn(sample, spec->sample);
        ++i;
    }
    return all;
}

void FNodeListItem::RemapSampleIDs(SampleIDTArray& from, SampleIDTArray& to)
{
    const auto remap = [&](SampleIDT& id) {
        for (SInt32 k = 0; k < from.GetCount(); ++k) {
            if (from[k].sampleID != id.sampleID)
                continue;
            if (k < to.GetCount())
                id = to[k];
            // Stopping at the first match keeps replacements from chaining: with from 1, 2 and to
            // 2, 3, identity 1 becomes 2, not 3. A match beyond the end of to leaves the identity
            // unchanged.
            return;
        }
    };
    remap(fSampleID);
    for (SInt32 i = 1; i <= GetLegendCount(); ++i)
        remap(GetLayer(i)->sample);
    fSampleCache.clear();
}

void FNodeListItem::AddReferencedSamples(SampleIDTArray& list)
{
    // Skips the zero identity and samples already listed by sampleID, so list may arrive filled by
    // other items and keeps its first entry for each sample.
    const auto add = [&](const SampleIDT& id) {
        if (id.sampleID == 0)
            return;
        for (SInt32 k = 0; k < list.GetCount(); ++k)
            if (list[k].sampleID == id.sampleID)
                return;
        list[list.GetCount()] = id;
    };
    add(fSampleID);
    for (SInt32 i = 1; i <= GetLegendCount(); ++i)
        add(GetLayer(i)->sample);
}

void FNodeListItem::ClearSampleListCache() { fSampleCache.clear(); }
