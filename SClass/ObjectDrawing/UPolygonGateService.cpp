/*
 * Provides the default polygon gate service, which reports a transform mismatch, no referential
 * gate and no tethering. GetReferentialQYML clears its output; the other methods leave their
 * strings untouched. Callers share one static instance.
 */
#include "SClass/ObjectDrawing/UPolygonGateService.h"

#include "SClass/Strings/SString.h"

namespace {

class NoPolygonGates : public IPolygonGateService {
public:
    ETransformMatch MatchTransforms(FGate*, GraphSpec*, SString&, SString&) override { return kTransformMismatch; }
    bool IsReferential(FGate*) override { return false; }
    void GetReferentialQYML(FGate*, SString& out) override { out.Clear(); }
    void SetReferentialQYML(FGate*, SString&) override {}
    bool GetTethering(FGate*, SString&, SString&, SString&) override { return false; }
};

}  // namespace

template <>
IPolygonGateService& ServiceSlot<IPolygonGateService>::Default()
{
    static NoPolygonGates sDefault;
    return sDefault;
}
