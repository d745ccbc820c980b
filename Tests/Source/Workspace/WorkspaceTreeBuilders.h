#pragma once
// Small builders the workspace file tests share: a gated population under a
// sample node, a polygon or four-point rectangle gate on two parameters, and
// the gated pair the file tests analyse each sample with.
#include "SClass/ObjectDrawing/ObDrawFoundry.h"
#include "SClass/ObjectDrawing/ObPoly4.h"
#include "Source/Data/Sample/FScaleConverter.h"
#include "SClass/ObjectDrawing/ObPolygon.h"
#include "Source/Data/Gates/FGate.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/FPolygonGate.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"

#include <vector>

namespace wstree {

inline FPopulationNode* AddPopulation(FSampleNode* root, FAnalysisNode* parent, const char* name, FGate* gate)
{
    FPopulationNode* node = root->CreatePopulationNode(SString(name), parent, gate->GetGateBit());
    root->AddPopulationNode(node, parent);
    gate->SetPopulation(node);
    return node;
}

// A rectangle is drawn as a four-point polygon, as the gate tools make it.
// On a sample with both parameters the outline reads its points through
// the sample's scales, as a shape drawn on a graph does (and as every gate
// read back from a file does).
inline FGate* ShapeGate(FGateMgr* gates, const char* x, const char* y, std::vector<Point> shape, bool polygon)
{
    GraphSpec spec;
    spec.SetXAxisName(SString(x));
    spec.SetYAxisName(SString(y));
    auto* outline = polygon ? new ObPolygon(kObPolygonType) : new ObPoly4(kObPoly4Type);
    auto* sample = dynamic_cast<FSample*>(gates->GetGateOwner());
    if (sample != nullptr && sample->FindParmByName(SString(x), false) != nullptr &&
        sample->FindParmByName(SString(y), false) != nullptr)
        outline->SetConverters(new FScaleConverter(SString(x), sample), new FScaleConverter(SString(y), sample));
    outline->SetRawPoints(shape.data(), SInt32(shape.size()));
    outline->SetXAxisName(SString(x));
    outline->SetYAxisName(SString(y));
    return gates->MakeGate(&spec, outline, nullptr);
}

// A gate made on a sample with events, its parameter converters attached as
// the gate tools leave them, and its population under parent.
inline FPopulationNode* AddSampleGate(FSample* sample, FAnalysisNode* parent, const char* name, const char* x,
                                      const char* y, std::vector<Point> shape, bool polygon)
{
    if (sample->GetGateMgr() == nullptr) sample->MakeGateMgr();
    FGate* gate = ShapeGate(sample->GetGateMgr(), x, y, shape, polygon);
    gate->AttachConverters(sample);
    // The points again, now read through the sample's scales.
    if (auto* polygonGate = dynamic_cast<FPolygonGate*>(gate))
        if (ObPolygon* outline = polygonGate->GetPolygon()) outline->SetRawPoints(shape.data(), SInt32(shape.size()));
    return AddPopulation(sample->GetNode(), parent, name, gate);
}

// The child of parent with that name, or null.
inline FAnalysisNode* ChildNamed(FAnalysisNode* parent, const char* name)
{
    for (FAnalysisNode* c = parent->Child(); c != nullptr; c = c->Next()) {
        SString own;
        c->GetName(own);
        if (own.IsEqual(SString(name))) return c;
    }
    return nullptr;
}

// The gated pair both file tests analyse each sample with: "Lymphocytes" (a
// polygon on the scatter parameters) and below it "CD4+" (a rectangle).
struct LymphAndCD4 {
    FPopulationNode* lymph;
    FPopulationNode* cd4;
};
inline LymphAndCD4 AddLymphAndCD4(FSampleNode* root, FGateMgr* gates)
{
    FPopulationNode* lymph = AddPopulation(
        root, root, "Lymphocytes",
        ShapeGate(gates, "FSC-H", "SSC-H", {{20, 30}, {40, 200}, {150, 220}, {180, 60}}, true));
    FPopulationNode* cd4 = AddPopulation(
        root, lymph, "CD4+", ShapeGate(gates, "FL1-H", "FL2-H", {{10, 60}, {10, 250}, {200, 250}, {200, 60}}, false));
    return {lymph, cd4};
}

}  // namespace wstree
