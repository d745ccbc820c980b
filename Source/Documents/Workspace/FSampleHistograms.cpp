// Pictures of the one-parameter histograms of a sample's populations.
#include "Source/Documents/Workspace/FSampleHistograms.h"

#include "Source/Data/Sample/FSample.h"

#include "Source/Data/Gates/GateMaskManager.h"
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"
#include "Source/Data/GraphingAlgsAndObjs/SLayoutOptionRec.h"
#include "Source/Analysis/Platforms/MultigraphOverlay/FOverlayNode.h"
#include "Source/Data/Parameters/GParameter.h"
#include "SClass/Utilities/Pic.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"

#include <algorithm>
#include <memory>

namespace {

// Counts the characters without the length byte that item.label starts with, so a full label takes
// 32 bytes of that array.
constexpr SInt32 kMaxHistogramLabel = 31;

using StPoolMask = StMask;

}  // namespace

// ---- histogram pictures -------------------------------------------------------------------------

HistogramArray BuildHistogramArray(FSample& sample, FAnalysisNode* node, SInt16 width, SInt16 height,
                                   bool isControl, bool allParameters, bool stainOnly)
{
    HistogramArray array;
    try {
        for (SInt16 i = 0; i < sample.GetNParms(); ++i) {
            GParameter* p = sample.GetParm(i, true);
            if (p == nullptr || p->IsEventNumber())
                continue;
            // A compensated sample shows its fluorescence compensated only.
            if (allParameters || !sample.IsCompensated() || !GParameter::IsFluorescenceParameter(p->Name(), p) ||
                p->IsCompensated())
                AddToHistogramArray(sample, array, node, p, width, height, isControl, stainOnly);
        }
    } catch (...) {
        // The items hold plain pointers to pictures that nothing else deletes, so the pictures
        // already made are freed here before the error goes on to the caller.
        for (SInt32 i = 0; i < array.GetCount(); ++i)
            delete array[i].picture;
        throw;
    }
    return array;
}

void AddToHistogramArray(FSample& sample, HistogramArray& array, FAnalysisNode* node, GParameter* parameter,
                         SInt16 width, SInt16 height, bool isControl, bool stainOnly)
{
    if (parameter == nullptr)
        return;
    // The nearest population at or above the node, found by its path in
    // the sample's own tree (the node may stand in a group's).
    FSampleNode* owner = sample.GetNode();
    FPopulationNode* root = owner != nullptr ? owner->RootPopulation() : nullptr;
    FPopulationNode* population = nullptr;
    // Each step takes the path of n and looks it up from this sample's root. When the path leads
    // to no population, the parent is tried next, so a gate missing from this sample falls back to
    // its nearest ancestor found there. An empty path stands for the root itself. If nothing
    // matches up to the top, population stays null.
    for (FAnalysisNode* n = node; n != nullptr && population == nullptr; n = n->Parent()) {
        SString path;
        n->PopulationPath(path);
        if (path.IsEmpty()) {
            population = root;
        } else if (root != nullptr) {
            FAnalysisNode* found = root->FindByPath(path, false);
            population = found != nullptr && found->IsPopulation() ? dynamic_cast<FPopulationNode*>(found) : nullptr;
        }
    }
    // The root and a failed search both end as -1 here, and only a population below the root asks
    // for its mask. The mask object must outlive histogram, which is given mask.Get().
    StPoolMask mask(population != nullptr && population != root ? population->GetFullMaskOrAll() : -1);

    HistogramArrayItem item{};
    SString label(parameter->Name());
    if (!parameter->Stain().IsBlank()) {
        if (stainOnly) {
            label.Assign(parameter->Stain());
        } else {
            label.Append(": ");
            label.Append(parameter->Stain());
        }
    }
    label.TruncMiddle(kMaxHistogramLabel);
    // The length is bounded again after the truncation, because it is written into one byte and
    // sets how much is copied into the fixed label array.
    const SInt32 n = std::min<SInt32>(label.Length(), kMaxHistogramLabel);
    item.label[0] = static_cast<unsigned char>(n);
    std::copy(label.Data(), label.Data() + n, reinterpret_cast<char*>(item.label + 1));

    sample.LoadParm(parameter);
    // One bin per pixel of width, but no more than the parameter has distinct data values and at
    // least one. A width of 200 with a range of 1024 gives 200 bins, a range of 128 gives 128, and
    // a width of 0 or below gives 1.
    const SInt32 bins = std::max<SInt32>(
        1, static_cast<SInt32>(std::min<UInt32>(static_cast<UInt32>(std::max<SInt16>(width, 1)),
                                                parameter->GetDataRange(true))));
    GHistogram histogram(parameter, sample.GetGateMgr(), mask.Get(), bins, 0, -1, false, false);
    histogram.Smooth(-1, 0, 99999999);

    SLayoutOptionRec options;
    if (isControl)
        FSample::FillOptionsForControl(options);
    Rect frame = {0, 0, height, width};
    auto picture = std::make_unique<Pic>();
    {
        // The inner block ends the recording before the picture is handed to the array.
        StPicOpen recording(picture.get(), frame);
        histogram.Plot(0, height, width, height, 0, 0, isControl ? &options : nullptr);
    }
    item.picture = picture.get();
    array.InsertItem(array.GetCount(), item);
    // The array takes the picture over only once the insertion has succeeded. If InsertItem
    // throws, the unique_ptr still owns the picture and deletes it, and item holds just a plain
    // copy of the pointer.
    picture.release();
}

SInt32 AllHistograms(FAnalysisNode* node)
{
    // A null node, a node without a population to depend on and an overlay that could not be
    // opened all give 0.
    FPopulationNode* population = node != nullptr ? node->FindDependentGateNode() : nullptr;
    if (population == nullptr) return 0;
    FPopulationNode* populations[] = {population};
    FOverlayNode* overlay = FOverlayNode::OpenNewOverlayNode(populations, 1, population);
    return overlay != nullptr ? SInt32(overlay->SetViewSetup(14)) : 0;
}
