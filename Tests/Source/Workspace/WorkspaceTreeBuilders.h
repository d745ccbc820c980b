#pragma once
// Small builders the workspace file tests share: a gated population under a
// sample node, and a polygon or four-point rectangle gate on two parameters.
#include "SClass/ObjectDrawing/ObDrawFoundry.h"
#include "SClass/ObjectDrawing/ObPoly4.h"
#include "SClass/ObjectDrawing/ObPolygon.h"
#include "Source/Gates/FGate.h"
#include "Source/Gates/FGateMgr.h"
#include "Source/GraphWindow/GraphSpec.h"
#include "Source/Workspace/Nodes/FPopulationNode.h"
#include "Source/Workspace/Nodes/FSampleNode.h"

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
inline FGate* ShapeGate(FGateMgr* gates, const char* x, const char* y, std::vector<Point> shape, bool polygon)
{
    GraphSpec spec;
    spec.SetXAxisName(SString(x));
    spec.SetYAxisName(SString(y));
    auto* outline = polygon ? new ObPolygon(kObPolygonType) : new ObPoly4(kObPoly4Type);
    outline->SetRawPoints(shape.data(), SInt32(shape.size()));
    outline->SetXAxisName(SString(x));
    outline->SetYAxisName(SString(y));
    return gates->MakeGate(&spec, outline, nullptr);
}

}  // namespace wstree
