// The gate kinds' dialog commands: each asks the installed dialogs.
#include "Source/Data/Gates/UGateDialogs.h"

#include "Source/Data/Gates/FBackgroundGate.h"
#include "Source/Data/Gates/FBooleanGate.h"
#include "Source/Data/Gates/FDownSampleGate.h"
#include "Source/Data/Gates/FEventNumberGate.h"
#include "Source/Data/Gates/FListValueGate.h"
#include "Source/Data/Gates/GatePopulationAccess.h"

namespace {

// Stands in until real dialogs are installed. The commands do nothing, and BackgroundHistogram
// returns null and leaves the colour reference as it was, so callers must cope with a missing plot
// and an unchanged colour.
class NoGateDialogs : public IGateDialogs {
public:
    void EditBooleanGate(FAnalysisNode*, bool) override {}
    void CombineBooleanGates(TwistWidget*) override {}
    void EditDownSampleGate(FAnalysisNode*, bool) override {}
    void EditEventNumberGate(FAnalysisNode*, bool) override {}
    void AskForListValueGate(FAnalysisNode*) override {}
    void CreateBackgroundGates(FAnalysisNode*) override {}
    PicList* BackgroundHistogram(FPopulationNode*, GParameter*, RGBColor&) override { return nullptr; }
};

}  // namespace

// The function-local static is built on the first call and lives until the program ends, so the
// returned reference stays valid for callers that keep it.
template <>
IGateDialogs& ServiceSlot<IGateDialogs>::Default()
{
    static NoGateDialogs sNone;
    return sNone;
}

void FBooleanGate::CreateEditNewBooleanGate(FAnalysisNode* node, bool edit)
{
    GateDialogs::Get().EditBooleanGate(node, edit);
}

void FBooleanGate::CreateBooleanGateArray(TwistWidget* outline) { GateDialogs::Get().CombineBooleanGates(outline); }

void FDownSampleGate::CreateEditNewDSGate(FAnalysisNode* node, bool edit)
{
    GateDialogs::Get().EditDownSampleGate(node, edit);
}

void FEventNumberGate::CreateEditNewEventGate(FAnalysisNode* node, bool edit)
{
    GateDialogs::Get().EditEventNumberGate(node, edit);
}

// Goes to the population access instead of the dialogs, since this command makes populations in
// the tree. That service's base version makes none.
void FEventNumberGate::CreateIndexedGates(FAnalysisNode* node, bool organizeByRow)
{
    GatePopulationAccess::Get().CreateIndexedGates(node, organizeByRow);
}

void FListValueGate::AskForListValueGate(FAnalysisNode* node) { GateDialogs::Get().AskForListValueGate(node); }

void FBackgroundGate::CreateBackgroundGate(FAnalysisNode* node) { GateDialogs::Get().CreateBackgroundGates(node); }

// The colour travels by reference, so the installed dialogs can change the caller's value as well
// as return a plot.
PicList* FBackgroundGate::GetHistogramPlot(FPopulationNode* node, GParameter* parameter, RGBColor& colour)
{
    return GateDialogs::Get().BackgroundHistogram(node, parameter, colour);
}
