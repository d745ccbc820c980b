/*
 * Draws a proliferation node's fitted models over its histogram and creates the pane's range
 * objects. The node lives in the range pane base class and may be missing, so the methods that use
 * it test it first. Draw options are held by the node, not here, and DrawModels reads them afresh
 * on each call.
 */
#include "Source/UI/Platforms/Proliferation/GProlifPane.h"

#include "SClass/Utilities/SPicGraphics.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Analysis/Platforms/DNACellCycle/CCModels.h"
#include "Source/UI/Platforms/DNACellCycle/CCRangePaneImpl.h"
#include "Source/Analysis/Platforms/Proliferation/FProlifNode.h"
#include "Source/Analysis/Platforms/Proliferation/FProlifNodeStats.h"

// Explicit instantiation puts all the template's members into this file, which is why the Impl
// header with their bodies is included.
template class TCCRangePane<FProlifNode>;

GProlifPane::GProlifPane(LStream* stream) : TCCRangePane<FProlifNode>(stream) {}

FProlifNode* GProlifPane::GetProlifNode() { return GetRangeNode(); }

void GProlifPane::SetProlifNode(FProlifNode* node) { SetRangeNode(node); }

void GProlifPane::SetModelDrawOptions(bool components, bool sum, bool fill, bool labels)
{
    if (FProlifNode* node = GetProlifNode()) node->SetModelDrawOptions(components, sum, fill, labels);
}

void GProlifPane::GetModelDrawOptions(bool& components, bool& sum, bool& fill, bool& labels)
{
    // Cleared first so that the caller gets four defined values even when the pane has no node.
    components = sum = fill = labels = false;
    if (FProlifNode* node = GetProlifNode()) node->GetModelDrawOptions(components, sum, fill, labels);
}

ObDraw* GProlifPane::CreateNewDrawObject(Point* points, SInt32 n, SInt32 type, const SString&)
{
    // The caller's name is ignored: each object made here is named kProlifRangeName.
    return GObjectPane::CreateNewDrawObject(points, n, type, SString(kProlifRangeName));
}

// ---- plotting ----------------------------------------------------------------------------------

void GProlifPane::DrawModels(bool compute)
{
    FProlifNode* node = GetProlifNode();
    if (node == nullptr) return;
    bool components = false, sum = false, fill = false, labels = false;
    node->GetModelDrawOptions(components, sum, fill, labels);
    // Labels alone draw nothing; they need the components or the sum switched on.
    if (!components && !sum) return;
    // Must come before GetModelsInfo(), so that the info tested and drawn below is that of the new
    // calculation.
    if (compute) node->CalcModels();
    CCModelsInfo* info = node->GetModelsInfo();
    if (info == nullptr || !info->valid || info->histogram == nullptr) return;
    float yLow = 0, yHigh = 0;
    GetYAxisLimits(yLow, yHigh);
    const SDimension16 size = GetFrameSize();
    // The second bound keeps the index below kCCMaxModels even if the stored count is larger, and
    // empty slots are skipped.
    for (SInt32 i = 0; i < info->nModels && i < kCCMaxModels; ++i)
        if (CCModel* model = info->models[i])
            model->Draw(size, 0.0f, float(info->nBuckets), yLow, yHigh, info->histogram, components, sum, fill);
    if (!labels) return;
    const GraphSpec* spec = GetGraphSpec();
    ProlifDrawGenerationLabels(*node, GetFrameSize().width, spec != nullptr ? spec->GetBackColor() : gColorOfNoFill);
}
