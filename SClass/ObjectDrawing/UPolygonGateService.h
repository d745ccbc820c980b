#pragma once
// What a polygon object asks of the gate it outlines. Gates are the
// application's; it installs the service at start-up. Headless no polygon
// has a gate the service could read: nothing is referential or tethered and
// no graph takes the shape.
#include "Platform/Framework/UServices.h"

class FGate;
class GraphSpec;
class SString;

class IPolygonGateService {
public:
    virtual ~IPolygonGateService() = default;

    // How a graph check of the gate's shape is decided by transformed
    // parameters: a mismatch or match when the graph or the gate uses them;
    // otherwise kCompareAxisNames, with the graph's axis names in specX and
    // specY.
    enum ETransformMatch { kTransformMismatch, kTransformMatch, kCompareAxisNames };
    virtual ETransformMatch MatchTransforms(FGate* gate, GraphSpec* spec, SString& specX, SString& specY) = 0;

    // The vertex formulas of a referential gate ("x<TAB>y" lines).
    virtual bool IsReferential(FGate* gate) = 0;
    virtual void GetReferentialQYML(FGate* gate, SString& out) = 0;
    virtual void SetReferentialQYML(FGate* gate, SString& text) = 0;

    // A tethered polygon gate's tethering text and its own X and Y channel
    // names; false for any other gate.
    virtual bool GetTethering(FGate* gate, SString& text, SString& xName, SString& yName) = 0;
};
using PolygonGateService = ServiceSlot<IPolygonGateService>;
