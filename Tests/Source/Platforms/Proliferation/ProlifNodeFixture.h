#pragma once
// Proliferation nodes under population A of the statistics tree (FL1-H,
// linear, channel = scale value = 10 x event number, A = events 0..59), and
// fits set by hand so that gates and statistics can be checked against
// known peaks.
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"
#include "Source/Analysis/Platforms/Proliferation/CCProlif.h"
#include "Source/Analysis/Platforms/Proliferation/FProlifNode.h"
#include "Tests/Source/Platforms/FitNodeTestSupport.h"
#include "Tests/Source/Workspace/Nodes/StatNodeTestSample.h"

#include <algorithm>
#include <vector>

namespace prolifnodetest {

// The record of node made valid with one model of the given coefficients
// (position, width, ratio, background, then one height per generation) over
// a histogram of x with that many buckets.
inline CCProlif* SetFit(FProlifNode& node, GParameter* x, SInt32 buckets, const std::vector<float>& coefficients)
{
    node.DeleteModels();
    CCModelsInfo* record = node.GetModelsInfo();
    auto* model = new CCProlif(static_cast<SInt32>(coefficients.size()) - CCProlif::kFirstHeight);
    std::copy(coefficients.begin(), coefficients.end(), model->GetCoefficients());
    model->Validate();
    record->models[0] = model;
    record->nModels = 1;
    GHistogram::ReleasePersistentHistogram();
    record->histogram = new GHistogram(x, nullptr, -1, buckets, 0, -1, false, false);
    GHistogram::ReleasePersistentHistogram();
    record->nBuckets = buckets;
    record->valid = true;
    return model;
}

class ProlifTree : public stattree::StatTree {
protected:
    FProlifNode* AddProlif(FPopulationNode* parent)
    {
        auto* node = fitnode::AddUnder<FProlifNode>(parent);
        node->SetXParameter(parameter);
        return node;
    }
    // Peaks at 800, 400, 200 ... (ratio 0.5, no background) on 1024 buckets.
    CCProlif* HalvingFit(FProlifNode& node, SInt32 generations)
    {
        node.SetNGenerations(generations);
        std::vector<float> c = {800.0f, 20.0f, 0.5f, 0.0f};
        c.resize(static_cast<size_t>(CCProlif::kFirstHeight + generations), 100.0f);
        return SetFit(node, parameter, 1024, c);
    }
};

}  // namespace prolifnodetest
